// The phone server as the `celular` command runs it, bound to 127.0.0.1 for the test: its words,
// the ports it tries, the invitation's life on the test's clock, and a phone pairing with curl.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "principal/comum/compartilhado.hpp"
#include "principal/painel/servidor_celular.hpp"
#include "tests/principal/apoio/falhas_do_sistema.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "apoio/espera.hpp"
#include "apoio/wine.hpp"
#include "pares/servidor_http.hpp"

namespace {

using namespace teste;

// Ten consecutive free ports of 127.0.0.1, held from other test processes (pares::porta_livre's
// walk): a run drawn anywhere and let go before the program binds it could be taken in between, by
// another test or as the local end of any connection, and the program would answer on another port.
// With `ocupar`, listening sockets on them, closed at the end.
struct Portas {
  int primeira = 0;
  std::vector<apoio::Soquete> fds;
  explicit Portas(bool ocupar) {
    for (int tentativa = 0; tentativa < 200 && primeira == 0; ++tentativa) {
      const int base = pares::portas_livres_seguidas(10);
      if (base == 0) break;
      if (!ocupar) {
        primeira = base;
        break;
      }
      std::vector<apoio::Soquete> abertos;
      for (int p = base; p < base + 10; ++p) {
        const apoio::Soquete fd = apoio::escutar_na_porta(p, 4);
        if (fd == apoio::SEM_SOQUETE) break;
        abertos.push_back(fd);
      }
      if (abertos.size() == 10) {
        primeira = base;
        fds = abertos;
      } else {
        for (apoio::Soquete fd : abertos) apoio::fechar_soquete(fd);
      }
    }
  }
  void soltar() {
    for (apoio::Soquete fd : fds) apoio::fechar_soquete(fd);
    fds.clear();
  }
  ~Portas() { soltar(); }
};

class CelularComando : public PainelTeste {
 protected:
  void SetUp() override {
    PainelTeste::SetUp();
    deps = std::make_shared<principal::DependenciasCelular>();
    deps->produtores = produtores;
    deps->endereco = "127.0.0.1";
    deps->log = [this](std::string_view t) { registro("log", t); };
    deps->imprimir = [this](std::string_view t) { registro("imprimir", t); };
    deps->imprimir_so_console = [this](std::string_view t) { registro("console", t); };
    principal::definir_celular(deps);
    principal::PN.porta = 0;
    principal::CEL.erro.clear();
    principal::CEL.fw.clear();
  }
  void TearDown() override {
    principal::celular_desligar();
    principal::definir_celular(nullptr);
    PainelTeste::TearDown();
  }
  void registro(const char* onde, std::string_view t) {
    std::lock_guard g(mm);
    saida.push_back(std::string(onde) + ": " + std::string(t));
  }
  std::vector<std::string> tirar() {
    std::lock_guard g(mm);
    return std::exchange(saida, {});
  }
  void usar_portas(int primeira) {
    std::lock_guard g(m);
    nucleo::json c = *cfg;
    c["painel_celular_porta"] = primeira;
    cfg = std::make_shared<const nucleo::json>(c);
  }
  teste::Resposta curl(const std::string& jar, const std::string& args) { return teste::curl_com_cookies(jar, args); }
  long long seq() {
    std::lock_guard g(principal::CEL.CEL_LOCK);
    return principal::CEL.seq;
  }

  std::shared_ptr<principal::DependenciasCelular> deps;
  // What the fake firewall was asked (members: the stop in TearDown still reaches the fake).
  std::vector<std::pair<int, int>> liberadas;
  int removidas = 0;
  std::mutex mm;
  std::vector<std::string> saida;
};

const std::string DESLIGADO = "imprimir: Painel do celular: DESLIGADO. Para ligar: celular ligar (ou no painel, botão Celular).";
const std::string FECHO1 =
    "imprimir: Cada QR code/link vale para UM celular e expira em 10 minutos ou assim que alguém abrir (sai outro "
    "sozinho). Não mostre na live.";
const std::string FECHO2 =
    "imprimir: 'celular novo' desconecta todos os celulares. Se o celular não abrir: veja o Firewall do Windows (o "
    "programa tenta liberar sozinho quando está como administrador).";

TEST_F(CelularComando, PalavrasDoComando) {
  Portas portas(false);
  ASSERT_NE(portas.primeira, 0);
  usar_portas(portas.primeira);
  principal::cmd_celular({});
  EXPECT_EQ(tirar(), std::vector<std::string>{DESLIGADO});
  // Capitals count; the link goes to the console only, never to the diary.
  principal::cmd_celular({"LIGAR"});
  ASSERT_NE(principal::servidor_celular(), nullptr);
  const int porta = principal::servidor_celular()->porta();
  EXPECT_EQ(porta, portas.primeira);
  const std::string k = principal::_cel_convite();
  EXPECT_EQ(tirar(), (std::vector<std::string>{
                         "log: Painel do celular: LIGADO (celular e PC no mesmo Wi-Fi). O QR code e o link estão no "
                         "botão 'Celular' do painel.",
                         "console:    http://127.0.0.1:" + std::to_string(porta) + "/?k=" + k, FECHO1, FECHO2}));
  EXPECT_EQ(cfg_atual()["painel_celular"], true);
  EXPECT_EQ(salvos, 1);
  EXPECT_NE(corpo().find("painel liberado para o celular (porta " + std::to_string(porta) +
                         ", QR code de uso único; firewall: sem alteração)"),
            std::string::npos);
  EXPECT_EQ(corpo().find(k), std::string::npos);
  // On again ("sim"): the same invitation, no second diary line, no save.
  const long long s = seq();
  const std::string diario_antes = corpo();
  principal::cmd_celular({"sim"});
  EXPECT_EQ(seq(), s);
  EXPECT_EQ(corpo(), diario_antes);
  EXPECT_EQ(tirar().at(1), "console:    http://127.0.0.1:" + std::to_string(porta) + "/?k=" + k);
  EXPECT_EQ(salvos, 1);
  // A word outside the table: the usage line only.
  principal::cmd_celular({"xyz"});
  EXPECT_EQ(tirar(), std::vector<std::string>{
                         "imprimir: Use: celular | celular ligar | celular desligar | celular novo | celular esquecer <código>"});
  // A phone code no paired phone has: said so, nothing saved.
  principal::cmd_celular({"esquecer", "0123456789ab"});
  EXPECT_EQ(tirar(), std::vector<std::string>{
                         "imprimir: Não achei esse celular. Use: celular esquecer <código do celular no botão Celular>"});
  EXPECT_EQ(salvos, 1);
  // "não": off at once, the setting saved off, the port closed.
  principal::cmd_celular({"não"});
  EXPECT_EQ(tirar(), std::vector<std::string>{
                         "imprimir: Painel do celular DESLIGADO (os celulares perdem o acesso na hora)."});
  EXPECT_EQ(principal::CEL.srv.load(), nullptr);
  EXPECT_EQ(cfg_atual()["painel_celular"], false);
  EXPECT_NE(corpo().find("painel do celular desligado"), std::string::npos);
  EXPECT_FALSE(principal::_cel_convite_confere(k));
  EXPECT_TRUE(principal::cel_links_atuais().empty());
  auto aceita = [](int p) {
    const apoio::Soquete fd = conectar(p);
    if (fd != apoio::SEM_SOQUETE) apoio::fechar_soquete(fd);
    return fd != apoio::SEM_SOQUETE;
  };
  apoio::ate_que([&] { return !aceita(porta); });
  EXPECT_FALSE(aceita(porta));
  // "novo" while off: every phone forgotten, saved, a new key; then the off status.
  {
    std::lock_guard g(m);
    nucleo::json c = *cfg;
    c["painel_celular_aparelhos"] = nucleo::json::array({{{"h", std::string(64, 'a')}, {"t", 1}}});
    c["painel_celular_chave"] = "antiga";
    cfg = std::make_shared<const nucleo::json>(c);
  }
  principal::CEL.falhas["10.0.0.9"] = {3, 0};
  const long long s2 = seq();
  principal::cmd_celular({"novo"});
  EXPECT_EQ(tirar(), (std::vector<std::string>{
                         "log: Celulares desconectados: quem já tinha aberto perde o acesso. Escaneie o QR code novo.",
                         DESLIGADO}));
  EXPECT_EQ(cfg_atual()["painel_celular_aparelhos"], nucleo::json::array());
  EXPECT_EQ(cfg_atual()["painel_celular_chave"], "");
  EXPECT_EQ(seq(), s2 + 1);
  EXPECT_TRUE(principal::CEL.falhas.empty());
}

// A save the PC refuses (a folder where config.json goes, a full disk, no memory): the console
// says why in Portuguese, never the library's own words ("filesystem error: ...", "Is a directory").
TEST_F(CelularComando, SalvarQueFalhaDizPorqueEmPortugues) {
  for (const auto& c : falhas_do_sistema(std::filesystem::u8path("/dados/config.json"))) {
    prod()->alterar_cfg = [&](const std::function<void(nucleo::json&)>&) { c.lancar(); };
    principal::cmd_celular({"novo"});
    EXPECT_EQ(tirar(), std::vector<std::string>{"imprimir: Não consegui salvar o config.json: " + c.motivo}) << c.caso;
  }
}

TEST_F(CelularComando, PortasOcupadasPortaDoPcEFirewall) {
  {
    Portas ocupadas(true);
    ASSERT_NE(ocupadas.primeira, 0);
    usar_portas(ocupadas.primeira);
    const std::string p = std::to_string(ocupadas.primeira), u = std::to_string(ocupadas.primeira + 9);
    principal::cmd_celular({"on"});
    EXPECT_EQ(tirar(), std::vector<std::string>{"imprimir: Não consegui ligar: não consegui abrir as portas " + p + " a " +
                                                u + " (ocupadas ou bloqueadas)"});
    EXPECT_NE(corpo().find("!! PAINEL"), std::string::npos);
    EXPECT_NE(corpo().find("painel do celular: não consegui abrir as portas " + p + " a " + u), std::string::npos);
    EXPECT_FALSE(cfg_atual().contains("painel_celular"));
    EXPECT_EQ(salvos, 0);
    // The status afterwards: off, the failure kept for the panel.
    principal::cmd_celular({});
    EXPECT_EQ(tirar(), std::vector<std::string>{DESLIGADO});
    EXPECT_EQ(principal::_cel_estado(cfg_atual())["erro"], "não consegui abrir as portas " + p + " a " + u +
                                                               " (ocupadas ou bloqueadas)");
  }
  // The PC panel holds the first port: skipped; the firewall still opens the whole range.
  Portas livres(false);
  ASSERT_NE(livres.primeira, 0);
  usar_portas(livres.primeira);
  principal::PN.porta = livres.primeira;
  deps->e_windows = [] { return true; };
  deps->firewall_liberar = [&](int de, int ate) {
    liberadas.emplace_back(de, ate);
    return std::pair<bool, std::string>{false, "sem_admin"};
  };
  deps->firewall_remover = [&] {
    ++removidas;
    return std::pair<bool, std::string>{true, ""};
  };
  ASSERT_TRUE(principal::celular_ligar());
  EXPECT_EQ(principal::servidor_celular()->porta(), livres.primeira + 1);
  EXPECT_EQ(liberadas, (std::vector<std::pair<int, int>>{{livres.primeira, livres.primeira + 9}}));
  EXPECT_NE(corpo().find("firewall: sem_admin)"), std::string::npos);
  nucleo::json e = principal::_cel_estado(cfg_atual());
  EXPECT_EQ(e["ligado"], true);
  EXPECT_EQ(e["fw"], "sem_admin");
  EXPECT_EQ(e["erro"], "");
  EXPECT_EQ(e["expira_s"], 600);
  EXPECT_EQ(e["aparelhos"], 0);
  principal::celular_desligar();
  EXPECT_EQ(removidas, 1);
  EXPECT_EQ(principal::_cel_estado(cfg_atual())["fw"], "");
  principal::PN.porta = 0;
}

TEST_F(CelularComando, SemEstadoDaRodadaRecusaLigar) {
  com_estado = false;
  principal::cmd_celular({"ligar"});
  EXPECT_EQ(tirar(), std::vector<std::string>{"imprimir: Não consegui ligar: o painel do PC está desligado (painel_modo)"});
  EXPECT_EQ(principal::servidor_celular(), nullptr);
  EXPECT_EQ(principal::CEL.srv.load(), nullptr);
  EXPECT_EQ(salvos, 0);
}

TEST_F(CelularComando, ConviteVenceNoRelogioEExpiraS) {
  Portas portas(false);
  usar_portas(portas.primeira);
  // Off: no invitation is made by the snapshot.
  nucleo::json e = principal::_cel_estado(cfg_atual());
  EXPECT_EQ(e["ligado"], false);
  EXPECT_EQ(e["expira_s"], 0);
  EXPECT_FALSE(principal::CEL.convite.has_value());
  ASSERT_TRUE(principal::celular_ligar());
  const long long s = seq();
  const std::string k = principal::_cel_convite();
  // 599.5 s pass, and the computer's clock is set back an hour: the code still ends at its 600 s.
  mono += 599.5;
  agora -= 3600;
  e = principal::_cel_estado(cfg_atual());
  EXPECT_EQ(e["expira_s"], 0);
  EXPECT_EQ(e["seq"], s);
  EXPECT_TRUE(principal::_cel_convite_confere(k));
  // At `ate` it is dead: the snapshot makes the next one.
  mono += 0.5;
  EXPECT_FALSE(principal::_cel_convite_confere(k));
  e = principal::_cel_estado(cfg_atual());
  EXPECT_EQ(e["seq"], s + 1);
  EXPECT_EQ(e["expira_s"], 600);
  EXPECT_NE(principal::_cel_convite(), k);
  EXPECT_EQ(principal::cel_links_atuais(), nucleo::json::array({"http://127.0.0.1:" + std::to_string(principal::CEL.porta.load()) +
                                                        "/?k=" + principal::_cel_convite()}));
}

TEST_F(CelularComando, CelularPareiaComCurlENovoTrancaOCookie) {
  Portas portas(false);
  usar_portas(portas.primeira);
  ASSERT_TRUE(principal::celular_ligar());
  const std::string jar = (pasta.caminho() / "cookies.txt").string();
  const std::string link = principal::cel_links_atuais().at(0).get<std::string>();
  const std::string base = link.substr(0, link.find("/?k="));
  teste::Resposta r = curl(jar, "'" + link + "'");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.corpo.find("Entrar no Vantiro"), std::string::npos);
  const std::string k = link.substr(link.find("?k=") + 3);
  r = curl(jar, "-X POST -d 'k=" + k + "' '" + base + "/entrar'");
  EXPECT_EQ(r.status, 303);
  principal::PN.snap.store(std::make_shared<const std::string>("{\"x\": 2}"));
  EXPECT_EQ(curl(jar, "'" + base + "/api/estado'").corpo, "{\"x\": 2}");
  // The PC-only routes are refused to the phone.
  EXPECT_EQ(curl(jar, "'" + base + "/api/celular'").status, 403);
  EXPECT_EQ(curl(jar, "'" + base + "/api/mod/baixar'").status, 403);
  // The spent key: the invalid-link page.
  EXPECT_EQ(curl((pasta.caminho() / "outro.txt").string(), "-X POST -d 'k=" + k + "' '" + base + "/entrar'").status, 401);
  // A device paired more than 30 days ago (the cookie's life) no longer gets in.
  agora += principal::CEL_APARELHO_VALE_S - 1;
  EXPECT_EQ(curl(jar, "'" + base + "/api/estado'").status, 200);
  agora += 2;
  EXPECT_EQ(curl(jar, "'" + base + "/api/estado'").status, 401);
  // A record without its time never matches either.
  {
    std::lock_guard g(m);
    nucleo::json c = *cfg;
    for (auto& a : c["painel_celular_aparelhos"]) a.erase("t");
    cfg = std::make_shared<const nucleo::json>(c);
  }
  agora -= 2;
  EXPECT_EQ(curl(jar, "'" + base + "/api/estado'").status, 401);
  // Paired again, then "celular novo": the cookie is locked out.
  std::remove(jar.c_str());
  const std::string k2 = principal::_cel_convite();
  EXPECT_EQ(curl(jar, "-X POST -d 'k=" + k2 + "' '" + base + "/entrar'").status, 303);
  EXPECT_EQ(curl(jar, "'" + base + "/api/estado'").status, 200);
  principal::cmd_celular({"novo"});
  EXPECT_EQ(curl(jar, "'" + base + "/api/estado'").status, 401);
  EXPECT_FALSE(principal::_cel_convite_confere(k2));
}

TEST(CelularHash, IgualAoDoOpenssl) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  for (const std::string sid : {"abc", "tfp-valor_com-32-caracteres_xxxx", "ação"}) {
    FILE* p = ::popen(("printf '%s' '" + sid + "' | openssl dgst -sha256 -r").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char b[200] = {};
    std::size_t n = std::fread(b, 1, sizeof b - 1, p);
    ::pclose(p);
    const std::string linha(b, n);
    EXPECT_EQ(principal::_cel_hash(sid), linha.substr(0, 64)) << sid;
  }
}

}  // namespace
