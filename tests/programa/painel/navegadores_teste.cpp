// The outside-link check, the browser order, the window command lines and this PC's addresses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "programa/painel/enderecos.hpp"
#include "programa/painel/navegadores.hpp"

namespace {

using nlohmann::ordered_json;
namespace pp = programa::painel;

TEST(LinksDeFora, TabelaDeCasos) {
  const std::string longo = "https://youtube.com/" + std::string(500 - 20, 'a');
  ASSERT_EQ(longo.size(), 500u);
  struct Caso {
    ordered_json url;
    bool ok;
  };
  const Caso casos[] = {
      {"https://www.youtube.com/watch?v=abc", true},
      {"HTTPS://www.twitch.tv/canal", true},             // the scheme in capitals
      {"https://WWW.TikTok.com/@nick", true},            // the host compared in lower case
      {"https://discord.gg:443/convite", true},          // a port is not looked at
      {"https://github.com", true},
      {"  https://kick.com/canal  ", true},              // blanks around are trimmed
      {"https://@kick.com/", true},                      // an empty user name is none
      {"https://m.youtube.com/watch", false},            // a sub-domain not in the list
      {"https://youtube.com.mal.site/", false},
      {"https://evil.com/?u=https://youtube.com", false},
      {"http://www.youtube.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://usuario@www.youtube.com/", false},
      {"https://usuario:senha@www.youtube.com/", false},
      {"https://:senha@www.youtube.com/", false},
      {"https://[::1]/", false},
      {"https://[nao-ipv6/", false},
      {longo, true},
      {longo + "a", false},
      {" " + longo, false},                              // blanks count towards the length
      {"https://youtube.com/a b", false},                // white space inside
      {"https://youtube.com/a\tb", false},
      {"https://youtube.com/\x01", false},
      {"https://youtube.com/\"onload=x", false},
      {"https://youtube.com/'x", false},
      {"https://youtube.com\\@evil.com/", false},
      {"", false},
      {nullptr, false},
      {42, false},
      {ordered_json::array({"https://youtube.com"}), false},
  };
  for (const Caso& c : casos) EXPECT_EQ(pp::url_externa_ok(c.url), c.ok) << c.url.dump();
  EXPECT_EQ(pp::HOSTS_EXTERNOS.size(), 20u);
}

TEST(Navegadores, OrdemPelaPreferencia) {
  const std::vector<std::string> instalados = {"C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe",
                                               "C:\\PF\\Google\\Chrome\\Application\\chrome.exe",
                                               "C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe",
                                               "/usr/bin/chromium"};
  const std::vector<std::string> edge_primeiro = {instalados[0], instalados[2], instalados[1], instalados[3]};
  const std::vector<std::string> chrome_primeiro = {instalados[1], instalados[3], instalados[0], instalados[2]};
  struct Caso {
    ordered_json cfg;
    const std::vector<std::string>& esperado;
  };
  const Caso casos[] = {
      {{{"navegador_preferido", "edge"}}, edge_primeiro},
      {{{"navegador_preferido", "  MsEdge "}}, edge_primeiro},
      {{{"navegador_preferido", "chrome"}}, chrome_primeiro},
      {{{"navegador_preferido", "firefox"}}, chrome_primeiro},
      {{{"navegador_preferido", ""}}, chrome_primeiro},
      {ordered_json::object(), chrome_primeiro},
      {nullptr, chrome_primeiro},
  };
  for (const Caso& c : casos) EXPECT_EQ(pp::ordenar_navegadores(instalados, c.cfg), c.esperado) << c.cfg.dump();
  EXPECT_TRUE(pp::ordenar_navegadores({}, ordered_json::object()).empty());
  EXPECT_EQ(pp::tipo_navegador("/opt/x/Microsoft-Edge"), pp::TipoNavegador::edge);
  EXPECT_EQ(pp::tipo_navegador("/usr/bin/chromium-browser"), pp::TipoNavegador::chrome);
  EXPECT_EQ(pp::tipo_navegador("/usr/bin/firefox"), pp::TipoNavegador::outro);
}

TEST(Navegadores, LinhasDasJanelasDeAplicativo) {
  EXPECT_EQ(pp::_comando_janela("/b/chromium", "http://127.0.0.1:47233/", "/d/perfil_janela"),
            (std::vector<std::string>{"/b/chromium", "--app=http://127.0.0.1:47233/", "--user-data-dir=/d/perfil_janela",
                                      "--window-size=1500,920", "--no-first-run", "--no-default-browser-check"}));
  EXPECT_EQ(pp::_comando_janela_chat("e", "u", "p"),
            (std::vector<std::string>{"e", "--app=u", "--user-data-dir=p", "--window-size=440,780",
                                      "--window-position=40,40", "--no-first-run", "--no-default-browser-check"}));
  // Integer parts, never rounded up; a negative position keeps its sign.
  EXPECT_EQ(pp::_comando_janela_flutuante("e", "u", "p", -10.9, 80.99, 400.7, 700.2),
            (std::vector<std::string>{"e", "--app=u", "--user-data-dir=p", "--window-size=400,700",
                                      "--window-position=-10,80", "--no-first-run", "--no-default-browser-check"}));
}

TEST(EnderecosDoPc, FaixasPrivadas) {
  const std::pair<const char*, bool> casos[] = {
      {"172.15.0.1", false}, {"172.16.0.1", true},  {"172.31.255.255", true}, {"172.32.0.1", false},
      {"192.168.1.1", true}, {"192.169.0.1", false}, {"10.0.0.1", true},      {"10", false},
      {"localhost", false},  {"10.x.0.1", false},    {"", false},             {"11.0.0.1", false},
  };
  for (const auto& [ip, privado] : casos) EXPECT_EQ(pp::_ip_privado(ip), privado) << ip;
}

TEST(EnderecosDoPc, SondasJuntadasSemRepetirPrivadosPrimeiro) {
  struct Caso {
    std::vector<std::optional<std::string>> saidas;  // one per probe target; none: no route
    std::vector<std::string> pelo_nome;
    bool nome_falha;
    std::vector<std::string> esperado;
  };
  const Caso casos[] = {
      {{"203.0.113.7", "192.168.0.20"}, {"10.0.0.5", "192.168.0.20", "203.0.113.7"}, false,
       {"192.168.0.20", "10.0.0.5", "203.0.113.7"}},
      {{"127.0.0.1", std::nullopt}, {"169.254.10.20", "127.0.1.1", "0.0.0.0"}, false, {}},
      {{"192.168.0.20", "192.168.0.20"}, {"192.168.0.20", "192.168.0.20"}, false, {"192.168.0.20"}},
      {{std::nullopt, std::nullopt}, {}, true, {}},
      {{"198.51.100.1", "10.1.1.1"}, {}, true, {"10.1.1.1", "198.51.100.1"}},
  };
  for (const Caso& c : casos) {
    pp::SondasEndereco s;
    std::vector<std::string> perguntados;
    s.saida = [&](const std::string& alvo, int porta) -> std::optional<std::string> {
      EXPECT_EQ(porta, 1);
      perguntados.push_back(alvo);
      auto r = c.saidas.at(perguntados.size() - 1);
      if (!r) throw std::runtime_error("sem rota");
      return r;
    };
    s.pelo_nome = [&]() -> std::vector<std::string> {
      if (c.nome_falha) throw std::runtime_error("sem nome");
      return c.pelo_nome;
    };
    EXPECT_EQ(pp::_cel_ips(s), c.esperado);
    EXPECT_EQ(perguntados, s.alvos);
  }
  EXPECT_EQ(pp::SondasEndereco{}.alvos.front(), "10.255.255.255");
}

}  // namespace
