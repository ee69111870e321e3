// The OBS pages of the real program, fed by its fakes: a TikTok gift becomes an alert record and the
// streamer's uploaded sound is queued and served; the mod's death during the live raises the death
// counter; and the four pages and the panel's Overlays tab in Chromium against the same routes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "apoio/processo.hpp"
#include "tests/principal/apoio/navegador_apoio.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_mod_apoio.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const std::string NOME_HOSTIL = "<img src=x onerror=alert(1)>";

struct ObsReal : teste::ProgramaComMod {
  int porta;
  explicit ObsReal(int p) : ProgramaComMod(Json{{"painel_modo", "janela"}, {"painel_porta", p}}), porta(p) {}

  Json get(const std::string& alvo) {
    return Json::parse(teste::bruto(porta, teste::pedido("GET", alvo)).corpo, nullptr, false);
  }
  Json post(const std::string& alvo, const Json& corpo) {
    return Json::parse(teste::bruto(porta, teste::pedido("POST", alvo, "X-Painel: 1\r\n", corpo.dump())).corpo, nullptr, false);
  }
  // Ready: the panel answers, the run is on, TikFinity and the mod's notices are connected.
  void esperar_pronto() {
    ASSERT_TRUE(p->esperar_saida("Painel de controle: http://127.0.0.1:" + std::to_string(porta), 60s)) << contexto();
    ASSERT_TRUE(tf.esperar_conexao(1, 60s)) << contexto();
    ASSERT_TRUE(mod.esperar_conexoes(1, 60s)) << contexto();
  }
  // The streamer's sound, set as the TikTok gift's own.
  void preparar_som() {
    const std::string mp3 = nucleo::ler_bytes(fs::path(VANTIRO_TESTES_FIXTURES) / "overlays_sons" / "tom_id3.mp3");
    ASSERT_EQ(post("/api/modulos/sons/enviar", {{"nome", "Aplausos.mp3"}, {"dados", nucleo::base64_codificar(mp3)}}),
              (Json{{"ok", true}, {"nome", "aplausos.mp3"}}));
    ASSERT_EQ(post("/api/modulos/sons/salvar", {{"eventos", {{"tiktok_presente", {{"som", "aplausos.mp3"}, {"volume", 90}}}}}}),
              (Json{{"ok", true}}));
  }
  void presente() {
    ASSERT_TRUE(tf.enviar_evento("gift", {{"uniqueId", "hostil"}, {"nickname", NOME_HOSTIL}, {"giftName", "Rosa"},
                                          {"repeatCount", 3}, {"diamondCount", 5}}));
  }
  // The live has begun for the death counter too, then the mod tells of the player's death.
  void morte_na_live() {
    Json e = teste::get_ate(porta, "/api/modulos/mortes/estado", [](const Json& r) { return r.value("ao_vivo", false); });
    ASSERT_EQ(e.value("ao_vivo", false), true) << e.dump() << contexto();
    mod.avisar(Json{{"tipo", "morreu"}, {"nick", "Streamer01"}, {"causa", "lava"}});
  }
};

TEST(OverlaysReal, PresenteSomEMorteDaLive) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  ObsReal t(pares::porta_livre());
  t.esperar_pronto();
  t.preparar_som();
  // A page that opens now starts from the present.
  const Json antes = t.get("/api/modulos/overlays/dados");
  ASSERT_EQ(antes.value("ok", false), true) << antes.dump();
  EXPECT_TRUE(antes["eventos"].empty());
  t.presente();
  const Json d = teste::get_ate(t.porta, "/api/modulos/overlays/dados?desde=0",
                                [](const Json& r) { return r.value("seq", 0) >= 1; });
  ASSERT_EQ(d["eventos"].size(), 1u) << d.dump() << t.contexto();
  const Json& a = d["eventos"][0];
  EXPECT_EQ(a["tipo"], "tiktok_presente");
  EXPECT_EQ(a["nome"], NOME_HOSTIL);
  EXPECT_EQ(a["qtd"], 3);
  EXPECT_EQ(a["p"], "tiktok");
  // The gift's sound is queued for the sound page and served from the sound folder.
  const Json s = teste::get_ate(t.porta, "/api/modulos/sons/dados?desde=0", [](const Json& r) { return r.value("seq", 0) >= 1; });
  ASSERT_EQ(s["sons"].size(), 1u) << s.dump();
  EXPECT_EQ(s["sons"][0], (Json{{"id", 1}, {"som", "aplausos.mp3"}, {"volume", 90}, {"evento", "tiktok_presente"}, {"teste", false}}));
  const teste::Resposta som = teste::bruto(t.porta, teste::pedido("GET", "/overlay/som/aplausos.mp3"));
  EXPECT_EQ(som.status, 200);
  EXPECT_EQ(som.cab("Content-Type"), "audio/mpeg");
  EXPECT_EQ(som.corpo, nucleo::ler_bytes(fs::path(VANTIRO_TESTES_FIXTURES) / "overlays_sons" / "tom_id3.mp3"));
  EXPECT_EQ(teste::bruto(t.porta, teste::pedido("GET", "/overlay/som/../sons.json")).status, 404);
  // A file over the size limit put in the folder by hand: listed apart with why, never served.
  std::ofstream(t.dados.caminho() / "sons_meus" / "enorme.mp3", std::ios::binary) << "ID3" << std::string(5242880, 'x');
  const Json lista = t.get("/api/modulos/sons/lista");
  EXPECT_EQ(lista["fora"], (Json::array({{{"nome", "enorme.mp3"}, {"motivo", "passa de 5 MB, o limite de um som"}}})))
      << lista.dump();
  for (const auto& item : lista["sons"]) EXPECT_NE(item["nome"], "enorme.mp3");
  EXPECT_EQ(teste::bruto(t.porta, teste::pedido("GET", "/overlay/som/enorme.mp3")).status, 404);
  // The death during the live.
  t.morte_na_live();
  const Json m = teste::get_ate(t.porta, "/api/modulos/mortes/dados", [](const Json& r) { return r.value("n", 0) >= 1; });
  EXPECT_EQ(m, (Json{{"ok", true}, {"n", 1}, {"estilo", "transparente"}})) << t.contexto();
  EXPECT_EQ(Json::parse(nucleo::ler_bytes(t.dados.caminho() / "mortes.json"), nullptr, false).value("n", -1), 1);
  // The panel's snapshot carries the two modules' cards (at its next refresh).
  const Json dados = teste::get_ate(t.porta, "/api/estado", [](const Json& f) {
    return f.is_object() && f.value("modulos", Json::object()).value("dados", Json::object()).value("mortes", Json::object()).value("n", 0) == 1;
  })["modulos"]["dados"];
  EXPECT_EQ(dados["mortes"]["n"], 1) << dados["mortes"].dump();
  EXPECT_EQ(dados["sons"], (Json{{"n", 1}, {"url", "http://127.0.0.1:" + std::to_string(t.porta) + "/overlay/sons.html"}}));
}

// The pages in headless Chromium: what the script waits for is sent once it says the pages polled.
TEST(OverlaysReal, PaginasEAbaNoChromium) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  const char* pular = std::getenv("VANTIRO_NAVEGADOR");
  if (pular && std::string(pular) == "0") GTEST_SKIP() << "VANTIRO_NAVEGADOR=0";
  const fs::path roteiros = fs::path(VANTIRO_FONTES) / "tests" / "navegador";
  ASSERT_TRUE(fs::exists(roteiros / "node_modules" / "playwright-core")) << "rode scripts/dependencias.sh (ou VANTIRO_NAVEGADOR=0 para pular)";
  ObsReal t(pares::porta_livre());
  t.esperar_pronto();
  t.preparar_som();
  apoio::Processo::Opcoes o = teste::opcoes_do_roteiro();
  o.argumentos = {(roteiros / "overlays_navegador.mjs").string(), "http://127.0.0.1:" + std::to_string(t.porta) + "/"};
  o.pasta = roteiros;
  apoio::Processo node(apoio::node_da_maquina(), o);
  auto etapa = [&](const std::string& pronto) {
    const bool ok = node.esperar_saida(pronto, 90s);
    EXPECT_TRUE(ok) << node.saida() << node.erros() << t.contexto();
    return ok;
  };
  if (etapa("PRONTO 1\n")) {
    t.presente();
    ASSERT_TRUE(t.tf.enviar_evento("roomUser", {{"viewerCount", 1234}}));
    t.morte_na_live();
    node.escrever("SEGUE\n");
  }
  if (etapa("PRONTO 2\n")) {
    EXPECT_EQ(t.post("/api/modulos/overlays/salvar",
                     {{"cfg", {{"contador", {{"modo", "separados"}, {"rotulo", NOME_HOSTIL}, {"plataformas", {"tiktok", "kick"}}}}}}}),
              (Json{{"ok", true}}));
    EXPECT_EQ(t.post("/api/modulos/mortes/estilo", {{"estilo", "cartao"}})["ok"], true);
    node.escrever("SEGUE\n");
  }
  if (etapa("PRONTO 3\n")) {
    const std::string mp3 = nucleo::ler_bytes(fs::path(VANTIRO_TESTES_FIXTURES) / "overlays_sons" / "tom_id3.mp3");
    EXPECT_EQ(t.post("/api/modulos/sons/enviar", {{"nome", "ção é bom.mp3"}, {"dados", nucleo::base64_codificar(mp3)}}),
              (Json{{"ok", true}, {"nome", "ção_é_bom.mp3"}}));
    EXPECT_EQ(t.post("/api/modulos/sons/testar", {{"som", "ção_é_bom.mp3"}}), (Json{{"ok", true}, {"erro", ""}}));
    node.escrever("SEGUE\n");
  }
  const auto fim = node.esperar(120s);
  EXPECT_EQ(fim, std::optional<int>(0)) << node.saida() << node.erros();
  EXPECT_EQ(node.saida().find("FALHA"), std::string::npos) << node.saida();
  std::cout << node.saida();
}

}  // namespace
