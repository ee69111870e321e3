// The panel's view of the live in the real program: TikFinity's frames from the fake become the live
// block, the counters, the events column, the queue and the block results of GET /api/estado; the
// fake going away ends the live; the demo fills the column without counting; a game that stops
// answering puts a line in words on the error board.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The run starts by itself, with the panel on `porta`; `extra` adds settings.
teste::OpcoesProgramaReal com_painel(int porta, const Json& extra) {
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}, {"iniciar_ao_abrir", true}};
  for (auto& [k, v] : extra.items()) o.extra[k] = v;
  // An actions file of its own: a gift here meets no action (a new folder gets the ready-made ones).
  o.acoes = "# nenhuma ação\n";
  return o;
}

struct LiveNoPainel : teste::ProgramaReal {
  int porta;
  LiveNoPainel(int p, const Json& extra) : ProgramaReal(com_painel(p, extra)), porta(p) {}

  Json estado() const {
    const std::string corpo = teste::bruto(porta, teste::pedido("GET", "/api/estado")).corpo;
    return Json::parse(corpo, nullptr, false);
  }
  // Polls the snapshot until `pronto` holds; the last one read either way. The cap only bounds a
  // test gone wrong.
  Json esperar(const std::function<bool(const Json&)>& pronto, std::chrono::seconds limite = 60s) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    Json f = estado();
    while (!(f.is_object() && !f.empty() && pronto(f)) && std::chrono::steady_clock::now() < fim) {
      std::this_thread::sleep_for(100ms);
      f = estado();
    }
    return f;
  }
  Json post(const std::string& rota, const std::string& corpo) const {
    return Json::parse(teste::bruto(porta, teste::pedido("POST", rota, "X-Painel: 1\r\n", corpo)).corpo, nullptr, false);
  }
};

// The newest record of `lista` whose `chave` is `valor`; null when none.
Json achar_item(const Json& lista, const char* chave, const Json& valor) {
  if (lista.is_array())
    for (const auto& r : lista)
      if (r.is_object() && r.contains(chave) && r[chave] == valor) return r;
  return nullptr;
}

TEST(DadosLiveReal, LiveFilaFimEDemoNoEstadoDoPainel) {
  // A long interval keeps the second request waiting in the queue after the first one ran.
  LiveNoPainel v(pares::porta_livre(), Json{{"segundos_entre_pedidos", 600}});
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
  Json f = v.esperar([](const Json& f) { return f["status"]["tikfinity"] == true && f["inicio"]["iniciado"] == true; });
  ASSERT_EQ(f["status"]["tikfinity"], true) << f.dump() << v.contexto();
  EXPECT_EQ(f["live"]["ativo"], false);
  EXPECT_EQ(f["live"]["espectadores"], nullptr);
  EXPECT_EQ(f["contadores"], (Json{{"presentes", 0}, {"seguidores", 0}, {"blocos", 0}, {"livepix", 0}}));

  // The live's frames: viewers, a gift, a follow and a viewer's block request.
  ASSERT_TRUE(v.tf.enviar_evento("roomUser", {{"viewerCount", 37}}));
  ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"giftName", "Rose"},
                                          {"giftId", 5655}, {"repeatCount", 3}, {"diamondCount", 1}}));
  ASSERT_TRUE(v.tf.enviar_evento("follow", {{"uniqueId", "bia"}, {"nickname", "Bia"}}));
  ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "caio"}, {"nickname", "Caio"}, {"comment", "pedra"},
                                          {"followRole", 1}}));
  f = v.esperar([](const Json& f) { return !achar_item(f["blocos_feitos"], "nick", "Caio").is_null(); });
  ASSERT_FALSE(achar_item(f["blocos_feitos"], "nick", "Caio").is_null()) << f.dump() << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "dani"}, {"nickname", "Dani"}, {"comment", "terra"},
                                          {"followRole", 1}}));
  f = v.esperar([](const Json& f) { return f["fila"]["itens"].size() == 1; });

  EXPECT_EQ(f["live"]["ativo"], true) << f["live"].dump();
  EXPECT_EQ(f["live"]["espectadores"], 37);
  EXPECT_EQ(f["live"]["presentes"], 1);
  EXPECT_EQ(f["live"]["seguidores"], 1);
  const Json presente = achar_item(f["eventos"], "tipo", "presente");
  ASSERT_TRUE(presente.is_object()) << f["eventos"].dump();
  EXPECT_EQ(presente["nick"], "Ana");
  EXPECT_EQ(presente["raw"], "Rose");
  EXPECT_EQ(presente["x"], 3);
  EXPECT_EQ(presente["moedas"], 1);
  EXPECT_EQ(presente["acao_ok"], "sem");
  EXPECT_EQ(achar_item(f["eventos"], "tipo", "seguir")["nick"], "Bia") << f["eventos"].dump();
  EXPECT_EQ(achar_item(f["blocos_feitos"], "nick", "Caio")["ok"], true) << f["blocos_feitos"].dump();
  ASSERT_EQ(f["fila"]["itens"].size(), 1u) << f["fila"].dump();
  EXPECT_EQ(f["fila"]["itens"][0]["nick"], "Dani");
  EXPECT_GT(f["fila"]["itens"][0]["em"].get<double>(), 0.0) << f["fila"].dump();
  const Json contadores{{"presentes", 1}, {"seguidores", 1}, {"blocos", 1}, {"livepix", 0}};
  EXPECT_EQ(f["contadores"], contadores);
  // No demo over a real live.
  EXPECT_EQ(v.post("/api/demo", "{}"), (Json{{"ok", false}, {"erro", "ao_vivo"}}));

  // TikFinity goes away: the live ends at the next look, long before its 120 s of silence.
  v.tf.parar();
  f = v.esperar([](const Json& f) { return f["live"]["ativo"] == false; });
  EXPECT_EQ(f["live"]["ativo"], false) << f["live"].dump() << v.contexto();
  EXPECT_EQ(f["status"]["tikfinity"], false);

  // The demo fills the events column with its own records; the counters stay as they were.
  EXPECT_EQ(v.post("/api/demo", "{}")["ok"], true);
  f = v.esperar([](const Json& f) { return !achar_item(f["eventos"], "demo", true).is_null(); });
  const Json demo = achar_item(f["eventos"], "demo", true);
  ASSERT_TRUE(demo.is_object()) << f["eventos"].dump() << v.contexto();
  EXPECT_EQ(f["demo"], true);
  EXPECT_EQ(f["contadores"], contadores);
  EXPECT_EQ(f["live"]["ativo"], false);
  EXPECT_EQ(v.post("/api/demo", "{\"parar\": true}")["ok"], true);
}

// The demo's chat lines reach the unified chat as test lines, beside its records in the events column.
TEST(DadosLiveReal, DemoPoeFalasNoChatUnificado) {
  LiveNoPainel v(pares::porta_livre(), Json{{"modulos_ativos", {{"chat", true}}}});
  Json f = v.esperar([](const Json& f) { return f["inicio"]["iniciado"] == true; });
  ASSERT_EQ(f["inicio"]["iniciado"], true) << v.contexto();
  auto mensagens = [&] {
    const std::string corpo = teste::bruto(v.porta, teste::pedido("GET", "/api/modulos/chat/mensagens")).corpo;
    return Json::parse(corpo, nullptr, false);
  };
  const Json antes = mensagens();
  ASSERT_TRUE(antes.is_object()) << antes.dump() << v.contexto();
  EXPECT_EQ(antes["msgs"], Json::array());

  ASSERT_EQ(v.post("/api/demo", "{}")["ok"], true) << v.contexto();
  const auto fim = std::chrono::steady_clock::now() + 60s;
  Json m = mensagens();
  while (m["msgs"].empty() && std::chrono::steady_clock::now() < fim) {
    std::this_thread::sleep_for(100ms);
    m = mensagens();
  }
  ASSERT_FALSE(m["msgs"].empty()) << m.dump() << v.contexto();
  const Json linha = m["msgs"][0];
  EXPECT_EQ(linha["teste"], true) << linha.dump();
  EXPECT_FALSE(linha["x"].get<std::string>().empty()) << linha.dump();
  EXPECT_FALSE(linha["n"].get<std::string>().empty()) << linha.dump();
  const std::string p = linha["p"].get<std::string>();
  EXPECT_TRUE(p == "tiktok" || p == "twitch" || p == "youtube" || p == "kick") << p;
  EXPECT_EQ(linha["id"], 1);
  EXPECT_EQ(v.post("/api/demo", "{\"parar\": true}")["ok"], true);
}

// The game takes the command and never answers: the viewer's request fails, and the error board
// shows it as a sentence for the streamer, with the raw line kept under it.
TEST(DadosLiveReal, JogoQueNaoRespondeVaiAoQuadroDeErros) {
  LiveNoPainel v(pares::porta_livre(), Json::object());
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
  Json f = v.esperar([](const Json& f) { return f["inicio"]["iniciado"] == true; });
  ASSERT_EQ(f["inicio"]["iniciado"], true) << v.contexto();
  pares::Resposta pendurar;
  pendurar.pendurar = true;
  v.jogo.rotas([pendurar](const pares::Pedido&) { return std::optional<pares::Resposta>(pendurar); });
  ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "eva"}, {"nickname", "Eva"}, {"comment", "pedra"},
                                          {"followRole", 1}}));
  // The first command gives up after the game channel's 15 s.
  f = v.esperar([](const Json& f) { return !achar_item(f["erros"], "tag", "CMD").is_null(); });
  ASSERT_TRUE(f.is_object()) << v.contexto();
  const Json linha = achar_item(f["erros"], "tag", "CMD");
  ASSERT_TRUE(linha.is_object()) << f["erros"].dump() << v.contexto();
  EXPECT_EQ(linha["titulo"], "O bloco pedido de Eva não foi: um comando falhou");
  EXPECT_EQ(linha["nivel"], "o");
  const std::string texto = linha["texto"].get<std::string>();
  EXPECT_EQ(texto.rfind("FALHOU ", 0), 0u) << texto;
  // The reason in the streamer's words, not the library's.
  EXPECT_NE(texto.find("o tempo acabou"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("timed out"), std::string::npos) << texto;
}

}  // namespace
