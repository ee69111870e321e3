// The PC probes in the real program: the snapshot's system meter (memory at once, processor shares
// from the second reading on) and the search for the companion programs started from the panel,
// finding a Streamer.bot unpacked in Downloads and a TikFinity running on the test's machine, and
// remembering their folders in the data folder. What runs on the machine that runs the tests is
// never seen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "nucleo/json.hpp"
#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "tests/principal/apoio/navegador_apoio.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

namespace sondas_pc_real {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The variable that names the user's own folder, where Downloads is.
#ifdef _WIN32
constexpr const char* VARIAVEL_DA_CASA = "USERPROFILE";
#else
constexpr const char* VARIAVEL_DA_CASA = "HOME";
#endif

struct ProgramaComCasa {
  apoio::PastaTemporaria casa;
  fs::path pasta_sb() const { return casa.caminho() / "Downloads" / "Streamer.bot-0.2.5"; }
  // Outside every folder the search walks: only its process tells where it is.
  fs::path exe_tf() const { return apoio::maquina_do_teste().raiz() / "Programas" / "TikFinity 1.4" / "TikFinity.exe"; }
  ProgramaComCasa() {
    fs::create_directories(pasta_sb());
    std::ofstream(pasta_sb() / "Streamer.bot.exe") << "MZ";
    fs::create_directories(exe_tf().parent_path());
    std::ofstream(exe_tf()) << "MZ";
    apoio::maquina_do_teste().processo(4242, "TikFinity.exe", {exe_tf().string(), "--minimizado"});
  }
};

struct SondasNoPainel : ProgramaComCasa, teste::ProgramaReal {
  int porta;
  explicit SondasNoPainel(int p)
      : ProgramaReal({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", p}},
                      .ambiente = {{VARIAVEL_DA_CASA, casa.caminho().string()}, {"TF_EVENTS", "1"}}}),
        porta(p) {}
  Json estado(const std::function<bool(const Json&)>& pronto) const {
    return teste::get_ate(porta, "/api/estado", [&](const Json& f) { return !f.empty() && pronto(f); });
  }
  Json procurar() const {
    const auto r = teste::bruto(porta, teste::pedido("POST", "/api/programas/procurar", "X-Painel: 1\r\n", "{}"));
    return Json::parse(r.corpo, nullptr, false);
  }
};

TEST(SondasPcReal, MedidorEProcuraPeloPainel) {
  SondasNoPainel v(pares::porta_livre());
  // The meter: the computer's memory from the first reading; the processor shares from a reading
  // at least 2 s later.
  Json f = v.estado([](const Json& f) { return f.contains("sistema"); });
  ASSERT_TRUE(f.contains("sistema")) << v.contexto();
  const Json& s = f["sistema"];
  ASSERT_TRUE(s["ram_total_mb"].is_number_integer()) << s.dump();
  EXPECT_GT(s["ram_total_mb"].get<long long>(), 0);
  EXPECT_TRUE(s["ram_usada_mb"].is_number_integer());
  EXPECT_TRUE(s["ram_pct"].is_number_integer());
  EXPECT_GT(s["ram_app_mb"].get<long long>(), 0);
  f = v.estado([](const Json& f) { return f["sistema"]["cpu"].is_number(); });
  ASSERT_TRUE(f["sistema"]["cpu"].is_number_integer()) << f["sistema"].dump();
  for (const char* k : {"cpu", "cpu_app"}) {
    EXPECT_GE(f["sistema"][k].get<long long>(), 0) << k;
    EXPECT_LE(f["sistema"][k].get<long long>(), 100) << k;
  }

  // TF_EVENTS kept the panel's start from searching; the button starts one, and a second press
  // right after starts nothing.
  EXPECT_EQ(f["programas_pc"]["erro"], "nao_iniciou") << f["programas_pc"].dump();
  EXPECT_EQ(v.procurar(), (Json{{"ok", true}, {"comecou", true}})) << v.contexto();
  EXPECT_EQ(v.procurar(), (Json{{"ok", true}, {"comecou", false}}));

  f = v.estado(
      [](const Json& f) { return f["programas_pc"]["pronto"] == true && f["programas_pc"]["buscando"] == false; });
  const Json& pc = f["programas_pc"];
  ASSERT_EQ(pc["pronto"], true) << pc.dump() << v.contexto();
  EXPECT_EQ(pc["erro"], "");
  EXPECT_EQ(pc["sb"], (Json{{"achado", true}, {"versao", "0.2.5"}, {"rodando", false}, {"como", "pasta"}}))
      << pc.dump();
  EXPECT_EQ(pc["tf"], (Json{{"achado", true}, {"versao", "1.4"}, {"rodando", true}, {"como", "aberto"}})) << pc.dump();
  EXPECT_FALSE(pc["tf"].contains("pasta"));

  const Json memoria = nucleo::ler_json(apoio::ler_arquivo(v.dados.caminho() / "programas_pc.json"));
  EXPECT_EQ(memoria["pastas"], (Json{{"sb", v.pasta_sb().string()}, {"tf", v.exe_tf().parent_path().string()}}))
      << memoria.dump();
  EXPECT_TRUE(memoria["ts_varredura"].is_number());
}

// "Testar" with the search on, Streamer.bot away from its set port: the search tries the usual
// ports of the test's machine (its `portas_streamerbot`), a closed one and the fake's, finds the fake
// and sets its port; the machine's own 8080 and neighbours are never the ones tried.
TEST(SondasPcReal, ProcuraDoStreamerbotNasPortasDaMaquinaDoTeste) {
  pares::StreamerbotFalso sb;
  const fs::path lista = apoio::maquina_do_teste().raiz() / "portas_streamerbot";
  std::ofstream(lista) << apoio::porta_fechada() << "\n" << sb.porta() << "\n";
  struct Apagar {
    fs::path p;
    ~Apagar() { fs::remove(p); }
  } apagar{lista};
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}}});
  ASSERT_TRUE(v.p->esperar_saida("Painel de controle: http://127.0.0.1:" + std::to_string(porta), 60s))
      << v.contexto();
  const auto r = teste::bruto(porta, teste::pedido("POST", "/api/modulos/streamerbot/testar", "X-Painel: 1\r\n",
                                                   R"({"procurar": true})"));
  EXPECT_EQ(r.status, 200) << r.corpo;
  EXPECT_TRUE(v.p->esperar_saida("Streamer.bot: achei o Streamer.bot na porta " + std::to_string(sb.porta()) +
                                     " e já ajustei.", 60s))
      << v.contexto();
}

// The same in the panel page: the meter card in Painel and the Ajustes card with its button.
TEST(SondasPcReal, PaginaNoChromium) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  SondasNoPainel v(pares::porta_livre());
  ASSERT_FALSE(v.estado([](const Json& f) { return f.contains("programas_pc"); }).empty()) << v.contexto();
  apoio::Processo::Opcoes o = teste::opcoes_do_roteiro();
  o.argumentos = {(teste::pasta_roteiros() / "programas_pc_navegador.mjs").string(),
                  "http://127.0.0.1:" + std::to_string(v.porta) + "/"};
  o.pasta = teste::pasta_roteiros();
  apoio::Processo node(apoio::node_da_maquina(), o);
  const auto fim = node.esperar(120s);
  EXPECT_EQ(fim, std::optional<int>(0)) << node.saida() << node.erros() << v.contexto();
  EXPECT_EQ(node.saida().find("FALHA"), std::string::npos) << node.saida();
  std::cout << node.saida();
}

}  // namespace sondas_pc_real
