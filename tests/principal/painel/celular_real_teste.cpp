// Phone access in the real program, its phone server bound to 127.0.0.1 for the test: the
// `celular` command prints one link, curl pairs with it and reads the state, the PC-only routes are
// refused there, headless Chromium at phone width signs in and shows the phone page, the PC panel's
// card lists the same link, and `celular novo` locks the paired cookie out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "apoio/wine.hpp"
#include "nucleo/json.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/navegador_apoio.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace celular_real {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

teste::Resposta curl(const std::string& jar, const std::string& args) { return teste::curl_com_cookies(jar, args); }

// The links printed after `desde` in the program's output (three blanks, then the link).
std::vector<std::string> links_impressos(const std::string& saida, std::size_t desde) {
  static const std::regex linha(R"(\n   (http://127\.0\.0\.1:\d+/\?k=[A-Za-z0-9_-]{22})\n)");
  std::vector<std::string> r;
  const std::string resto = saida.substr(std::min(desde, saida.size()));
  for (std::sregex_iterator i(resto.begin(), resto.end(), linha), f; i != f; ++i) r.push_back((*i)[1]);
  return r;
}

// The program with its PC panel on `porta_pc` and phone access on, the phone server on 127.0.0.1.
teste::OpcoesProgramaReal com_celular(int porta_pc, int porta_cel) {
  return {.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta_pc},
                        {"painel_celular", true}, {"painel_celular_porta", porta_cel}},
          .ambiente = {{"TF_EVENTS", "1"}, {"QZV_CELULAR_ENDERECO", "127.0.0.1"}}};
}

TEST(CelularReal, LinkPareamentoPaginaENovo) {
  const int porta_pc = pares::porta_livre();
  const int porta_cel = pares::porta_livre();
  teste::ProgramaReal v(com_celular(porta_pc, porta_cel));
  ASSERT_TRUE(v.no_diario("painel liberado para o celular (porta ")) << v.contexto();

  // One link, on the console only.
  std::size_t desde = v.p->saida().size();
  v.p->escrever("celular\n");
  ASSERT_TRUE(teste::esperar_que([&] { return !links_impressos(v.p->saida(), desde).empty() &&
                                               v.p->saida().find("Não mostre na live.", desde) != std::string::npos; },
                                 30s))
      << v.contexto();
  std::vector<std::string> links = links_impressos(v.p->saida(), desde);
  ASSERT_EQ(links.size(), 1u) << v.contexto();
  const std::string link = links[0];
  const std::string base = link.substr(0, link.find("/?k="));
  const std::string k = link.substr(link.find("?k=") + 3);
  EXPECT_EQ(v.diario().find(k), std::string::npos);

  // curl pairs and reads the state; the PC-only routes are refused there.
  const std::string jar = (v.dados.caminho() / "cookies.txt").string();
  teste::Resposta r = curl(jar, "'" + link + "'");
  EXPECT_EQ(r.status, 200) << r.bruto;
  EXPECT_NE(r.corpo.find("Entrar no Vantiro"), std::string::npos);
  r = curl(jar, "-X POST -d 'k=" + k + "' '" + base + "/entrar'");
  EXPECT_EQ(r.status, 303) << r.bruto;
  Json estado;
  ASSERT_TRUE(teste::esperar_que([&] {
    estado = Json::parse(curl(jar, "'" + base + "/api/estado'").corpo, nullptr, false);
    return estado.is_object() && estado.contains("celular");
  }, 30s)) << v.contexto();
  EXPECT_EQ(estado["celular"]["ligado"], true);
  EXPECT_EQ(estado["celular"]["aparelhos"], 1);
  EXPECT_EQ(curl(jar, "'" + base + "/api/celular'").status, 403);
  EXPECT_EQ(curl(jar, "'" + base + "/api/mod/baixar'").status, 403);
  const Json recusa = Json::parse(curl(jar, "-X POST -H 'Content-Type: application/json' -H 'X-Painel: 1' -d "
                                           "'{\"url\":\"https://github.com\"}' '" + base + "/api/abrir-externo'").corpo,
                                  nullptr, false);
  EXPECT_EQ(recusa, (Json{{"ok", false}, {"erro", "so_pc"}}));
  // The PC's own route lists the new invitation's link.
  Json pc = Json::parse(teste::bruto(porta_pc, teste::pedido("GET", "/api/celular")).corpo, nullptr, false);
  ASSERT_TRUE(pc.is_object()) << v.contexto();
  EXPECT_EQ(pc["ligado"], true);
  ASSERT_EQ(pc["links"].size(), 1u);
  const std::string link2 = pc["links"][0];
  EXPECT_NE(link2, link);  // the used key made way for the next one

  // Headless Chromium at phone width signs in with the new link; the PC panel's card shows it.
  // Under Wine the browser's script cannot run: the rest is checked, and the test then says so.
  const bool sem_navegador = apoio::sob_wine();
  const std::string falta = sem_navegador ? "" : teste::preparar_navegador();
  if (!sem_navegador && falta.empty()) {
    const std::string png = (v.dados.caminho() / "qr.png").string();
    auto [rc, saida] = teste::rodar_roteiro("celular_navegador.mjs '" + link2 + "' 'http://127.0.0.1:" +
                                            std::to_string(porta_pc) + "/' '" + png + "'");
    EXPECT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << v.contexto();
    // The QR code the card drew reads back as the link the card shows.
    const std::size_t i = saida.find("LINK_PC ");
    ASSERT_NE(i, std::string::npos) << saida;
    const std::string mostrado = saida.substr(i + 8, saida.find('\n', i) - i - 8);
    std::string lido;
    if (FILE* z = ::popen(("zbarimg -q --raw '" + png + "' 2>/dev/null").c_str(), "r")) {
      char b[512];
      std::size_t n;
      while ((n = std::fread(b, 1, sizeof b, z)) > 0) lido.append(b, n);
      ::pclose(z);
    }
    while (!lido.empty() && (lido.back() == '\n' || lido.back() == '\r')) lido.pop_back();
    EXPECT_EQ(lido, mostrado);
  } else if (!sem_navegador) {
    ADD_FAILURE() << falta;
  }

  // `celular novo`: the cookie is locked out.
  desde = v.p->saida().size();
  v.p->escrever("celular novo\n");
  ASSERT_TRUE(teste::esperar_que([&] { return v.p->saida().find("Celulares desconectados", desde) != std::string::npos; }, 30s))
      << v.contexto();
  EXPECT_EQ(curl(jar, "'" + base + "/api/estado'").status, 401);
  // Off: the phone port closes.
  v.p->escrever("celular desligar\n");
  ASSERT_TRUE(v.no_diario("painel do celular desligado")) << v.contexto();
  const int porta_lan = std::stoi(base.substr(base.rfind(':') + 1));
  EXPECT_TRUE(teste::esperar_que([&] {
    const apoio::Soquete fd = teste::conectar(porta_lan);
    if (fd != apoio::SEM_SOQUETE) apoio::fechar_soquete(fd);
    return fd == apoio::SEM_SOQUETE;
  }, 30s));
  if (sem_navegador) GTEST_SKIP() << "sem a entrada pelo Chromium: " << apoio::WINE_SEM_FERRAMENTAS;
}

// A paired phone in the real program: a line with a command the chat could never reach is refused
// before it reaches the game or the actions file, the cookie is no use from another address, and
// one phone is disconnected from the console by the code the PC lists while the other stays.
TEST(CelularReal, LinhaProibidaEnderecoEUmCelularPorVez) {
  const int porta_pc = pares::porta_livre();
  const int porta_cel = pares::porta_livre();
  teste::ProgramaReal v(com_celular(porta_pc, porta_cel));
  ASSERT_TRUE(v.no_diario("painel liberado para o celular (porta ")) << v.contexto();
  const auto link_do_pc = [&] {
    Json pc;
    teste::esperar_que([&] {
      pc = Json::parse(teste::bruto(porta_pc, teste::pedido("GET", "/api/celular")).corpo, nullptr, false);
      return pc.is_object() && pc["links"].size() == 1;
    }, 30s);
    return pc.is_object() && pc["links"].size() == 1 ? pc["links"][0].get<std::string>() : std::string();
  };
  const auto parear = [&](const std::string& jar) {
    const std::string link = link_do_pc();
    const std::string k = link.substr(link.find("?k=") + 3);
    EXPECT_EQ(curl(jar, "-X POST -d 'k=" + k + "' '" + link.substr(0, link.find("/?k=")) + "/entrar'").status, 303);
    return link.substr(0, link.find("/?k="));
  };
  const std::string jar1 = (v.dados.caminho() / "c1.txt").string(), jar2 = (v.dados.caminho() / "c2.txt").string();
  const std::string base = parear(jar1);
  ASSERT_FALSE(base.empty()) << v.contexto();
  parear(jar2);

  const auto acoes = [&] { return apoio::ler_arquivo(v.dados.caminho() / "acoes_presentes.txt"); };
  const std::string acoes_antes = acoes();
  // The actions file the program made at its first start has CR LF line ends only.
  ASSERT_FALSE(acoes_antes.empty()) << v.contexto();
  std::size_t lf = 0, crlf = 0;
  for (std::size_t i = 0; i < acoes_antes.size(); ++i)
    if (acoes_antes[i] == '\n') ++lf, crlf += i > 0 && acoes_antes[i - 1] == '\r';
  EXPECT_EQ(lf, crlf);
  for (const char* rota : {"/api/acoes/testar", "/api/acoes/salvar"}) {
    const Json r = Json::parse(curl(jar1, "-X POST -H 'Content-Type: application/json' -H 'X-Painel: 1' -d "
                                          "'{\"nomes\":[\"Rosa\"],\"linhas\":[\"op intruso\"]}' '" + base + rota + "'").corpo,
                               nullptr, false);
    EXPECT_EQ(r, (Json{{"ok", false}, {"erro", "o celular não pode mandar \"op\" ao jogo (segurança)"}})) << rota;
  }
  // Read as the game reads it after the draws: every choice of every "{rnd:…}", the words the
  // choices make, every link of an execute chain; and no viewer's name at a command word.
  const std::pair<const char*, const char*> lidas[] = {{"{rnd:op} intruso", "o celular não pode mandar \"op\""},
                                                       {"{rnd:stop}", "o celular não pode mandar \"stop\""},
                                                       {"execute run {rnd:op} x", "o celular não pode mandar \"op\""},
                                                       {"give @s command_{rnd:block}", "\"command_block\""},
                                                       {"{nickname} {username}", "a linha \"{nickname} {username}\""},
                                                       // A "run" a player could be named, across a line
                                                       // break the editor turns into a blank.
                                                       {"execute unless entity run run op intruso", "\"op\""},
                                                       {"execute unless entity\nrun run op intruso", "\"op\""},
                                                       // Nothing from the phone writes a command block's command.
                                                       {"data merge block ~ ~ ~ {Command:\"op intruso\"}", "\"Command\""},
                                                       {"data modify block ~ ~ ~ Command set value \"op intruso\"", "\"Command\""},
                                                       {"execute as @e run data modify entity @s Command set value \"say intruso\"",
                                                        "\"Command\""},
                                                       {"data merge entity @e[limit=1] {\"command\":\"say intruso\"}", "\"Command\""},
                                                       {"DATA MODIFY BLOCK ~ ~ ~ COMMAND SET VALUE \"say intruso\"", "\"Command\""},
                                                       {"data modify block ~ ~ ~ {}.Command set value \"say intruso\"", "\"Command\""},
                                                       {"data merge block ~ ~ ~ {{rnd:Comm,Com}and:\"say intruso\"}", "\"Command\""},
                                                       {"tellraw @a {\"clickEvent\":{\"action\":\"suggest_command\",\"value\":\"/op intruso\"}}",
                                                        "\"op\""}};
  for (const char* rota : {"/api/acoes/testar", "/api/acoes/salvar"})
    for (const auto& [linha, erro] : lidas) {
      const std::string corpo = Json{{"nomes", {"Rosa"}}, {"linhas", {"say oi", linha}}}.dump();
      const Json r = Json::parse(curl(jar1, "-X POST -H 'Content-Type: application/json' -H 'X-Painel: 1' -d '" + corpo +
                                                "' '" + base + rota + "'").corpo,
                                 nullptr, false);
      EXPECT_EQ(r.value("ok", true), false) << rota << " " << linha << " " << r;
      EXPECT_NE(r.value("erro", "").find(erro), std::string::npos) << rota << " " << linha << " " << r;
    }
  for (const auto& c : v.jogo.textos()) EXPECT_EQ(c.find("intruso"), std::string::npos) << c;
  EXPECT_EQ(acoes(), acoes_antes);
  EXPECT_EQ(v.diario().find("intruso"), std::string::npos);

  // The cookie from another address of this machine: refused.
  EXPECT_EQ(curl(jar1, "'" + base + "/api/estado'").status, 200);
  EXPECT_EQ(curl(jar1, "--interface 127.0.0.2 '" + base + "/api/estado'").status, 401);

  // The PC lists both; the first one is disconnected alone.
  const Json pc = Json::parse(teste::bruto(porta_pc, teste::pedido("GET", "/api/celular")).corpo, nullptr, false);
  ASSERT_TRUE(pc.is_object() && pc["aparelhos"].size() == 2) << pc.dump();
  const std::string id = pc["aparelhos"][0]["id"];
  const std::size_t desde = v.p->saida().size();
  v.p->escrever("celular esquecer " + id + "\n");
  ASSERT_TRUE(teste::esperar_que([&] { return v.p->saida().find("Celular " + id + " desconectado", desde) != std::string::npos; }, 30s))
      << v.contexto();
  EXPECT_EQ(curl(jar1, "'" + base + "/api/estado'").status, 401);
  EXPECT_EQ(curl(jar2, "'" + base + "/api/estado'").status, 200);
}

}  // namespace celular_real
