// The live road end to end with the real program: a fresh data folder whose settings point the
// game at the fake game mod and TikFinity at the fake TikFinity; the run is started, then viewers'
// comments arrive over the live and their blocks reach the game.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/espera.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Relogio = std::chrono::steady_clock;

bool eh_comando_fill(const std::string& c) { return c.find(" run fill ") != std::string::npos; }

// The run starts by itself at the opening.
teste::OpcoesProgramaReal ao_abrir(const Json& extra) {
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"iniciar_ao_abrir", true}};
  for (auto& [k, v] : extra.items()) o.extra[k] = v;
  return o;
}

struct ProgramaAoVivo : teste::ProgramaReal {
  explicit ProgramaAoVivo(const Json& extra = Json::object())
      : ProgramaReal(ao_abrir(extra)) {}

  void comentar(const std::string& user, const std::string& texto, int follow = 1) {
    ASSERT_TRUE(tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", "Nick_" + user},
                                          {"comment", texto}, {"followRole", follow}}));
  }
  // Waits until a fill of `bid` arrives among the commands from `desde` on; the time it took.
  // `limite` only bounds a test that went wrong.
  std::optional<Relogio::duration> fill_de(const std::string& bid, std::size_t desde,
                                           std::chrono::milliseconds limite = 60s) {
    const auto t0 = Relogio::now();
    while (Relogio::now() - t0 < limite) {
      auto cs = jogo.comandos();
      for (std::size_t i = desde; i < cs.size(); ++i)
        if (eh_comando_fill(cs[i].comando) && cs[i].comando.find("minecraft:" + bid + " ") != std::string::npos)
          return cs[i].quando - t0;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
  // Waits until the game has heard nothing for `calma`.
  void ate_calar(std::chrono::milliseconds calma = 300ms) {
    std::size_t n = jogo.textos().size();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(calma);
      std::size_t m = jogo.textos().size();
      if (m == n) return;
      n = m;
    }
  }
};

// The marker of a request is summoned before its fills, and every fill is guarded and stands on it.
void conferir_pedido(const std::vector<std::string>& cs, std::size_t desde, const std::string& bid) {
  std::size_t marcador = cs.size(), primeiro = cs.size();
  std::string tag;
  for (std::size_t i = desde; i < cs.size(); ++i) {
    auto a = cs[i].find("\"tfq");
    if (marcador == cs.size() && cs[i].find("summon minecraft:marker") != std::string::npos &&
        a != std::string::npos) {
      marcador = i;
      tag = cs[i].substr(a + 1, cs[i].find('"', a + 1) - a - 1);
    }
    if (primeiro == cs.size() && eh_comando_fill(cs[i])) primeiro = i;
  }
  ASSERT_LT(marcador, primeiro) << bid;
  ASSERT_FALSE(tag.empty()) << cs[marcador];
  for (std::size_t i = primeiro; i < cs.size(); ++i) {
    if (!eh_comando_fill(cs[i]) || cs[i].find("minecraft:" + bid + " ") == std::string::npos) continue;
    EXPECT_EQ(cs[i].rfind("execute ", 0), 0u) << cs[i];
    EXPECT_NE(cs[i].find(tag), std::string::npos) << cs[i];
  }
}

TEST(EstradaReal, ComentariosViramBlocosRecusasEJogoQueNaoResponde) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  ProgramaAoVivo t;
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();

  // Portuguese, English and a typo, from three followers: each block reaches the game (how fast is
  // the benchmarks' business: a loaded machine would fail a timed check).
  struct Caso {
    std::string user, texto, bid;
  };
  const auto concluidos = [&] {
    const std::string s = t.p->saida();
    std::size_t n = 0;
    for (auto i = s.find("Pedido concluído em "); i != std::string::npos; i = s.find("Pedido concluído em ", i + 1)) ++n;
    return n;
  };
  for (const Caso& c : {Caso{"ana", "pedra", "stone"}, Caso{"bia", "oak planks", "oak_planks"},
                        Caso{"caio", "diamnte", "diamond_block"}}) {
    t.ate_calar();
    const std::size_t feitos = concluidos();
    const std::size_t desde = t.jogo.textos().size();
    t.comentar(c.user, c.texto);
    auto dt = t.fill_de(c.bid, desde);
    ASSERT_TRUE(dt.has_value()) << c.texto << t.contexto();
    // The request's end is told once every fill of it was answered: none of them comes later, into
    // the next request's commands.
    ASSERT_TRUE(teste::esperar_que([&] { return concluidos() > feitos; }, 60s)) << c.texto << t.contexto();
    conferir_pedido(t.jogo.textos(), desde, c.bid);
  }

  // A forbidden block, and the same viewer again inside the wait: refused, no fill.
  t.ate_calar();
  std::size_t desde = t.jogo.textos().size();
  t.comentar("dani", "bedrock");
  t.comentar("ana", "pedra");
  ASSERT_TRUE(t.p->esperar_saida("Nick_dani: 'bedrock' -> bloco proibido (bedrock), ignorado", 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("Nick_ana: 'pedra' -> espere ", 60s)) << t.contexto();
  t.ate_calar();
  for (std::size_t i = desde; i < t.jogo.textos().size(); ++i) EXPECT_FALSE(eh_comando_fill(t.jogo.textos()[i]));

  // The game stops answering the fills: the request ends unanswered, and the next one is served.
  pares::Resposta some;
  some.atraso = 300ms;
  some.fechar_sem_resposta = true;
  t.jogo.responder_com([some](const std::string& cmd) -> std::optional<pares::Resposta> {
    if (eh_comando_fill(cmd) && cmd.find("minecraft:gold_block ") != std::string::npos) return some;
    return std::nullopt;
  });
  t.comentar("eva", "ouro");
  ASSERT_TRUE(t.p->esperar_saida("Pedido de Nick_eva (", 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("NÃO concluído: o jogo não respondeu", 60s)) << t.contexto();
  t.ate_calar();
  desde = t.jogo.textos().size();
  t.comentar("fabi", "terra");
  EXPECT_TRUE(t.fill_de("dirt", desde).has_value()) << t.contexto();
  EXPECT_FALSE(t.p->esperar(0ms).has_value()) << t.contexto();  // still running

  // Ctrl+C ends the run: every task stops and the program leaves by itself.
  t.p->sinal(SIGINT);
  auto st = t.p->esperar(20s);
  ASSERT_TRUE(st.has_value()) << t.contexto();
  EXPECT_EQ(*st, 0) << t.contexto();
}

// Hostile frames: nesting that overflowed the loop's stack and an object whose keys took the loop
// for tens of seconds are dropped as bad frames before they become values; the next comment is
// served as usual.
TEST(EstradaReal, QuadrosHostisSaoDescartadosEOLacoSegue) {
  ProgramaAoVivo t;
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  const std::string fundo = "{\"event\": " + std::string(30000, '[') + std::string(30000, ']') + "}";
  std::string largo = "{\"event\": \"chat\", \"data\": {";
  for (int i = 0; i < 100000; ++i) largo += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  largo += "}}";
  ASSERT_TRUE(t.tf.enviar_texto(fundo));
  ASSERT_TRUE(t.tf.enviar_texto(largo));
  t.ate_calar();
  const std::size_t desde = t.jogo.textos().size();
  t.comentar("ana", "pedra");
  EXPECT_TRUE(t.fill_de("stone", desde, 30s).has_value()) << t.contexto();
  EXPECT_FALSE(t.p->esperar(0ms).has_value()) << t.contexto();

  std::ifstream f(t.dados.caminho() / "registro.txt", std::ios::binary);
  const std::string diario((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::size_t descartes = 0;
  for (auto p = diario.find("mensagem descartada ("); p != std::string::npos;
       p = diario.find("mensagem descartada (", p + 1))
    ++descartes;
  EXPECT_EQ(descartes, 2u) << diario;
}

// The gift catalog is fetched at the opening from the list address of the settings; Ctrl+C while
// a download hangs still ends the program cleanly (the download finishes on its own thread).
TEST(EstradaReal, CatalogoDePresentesNaAberturaECtrlCComDownloadPendurado) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  pares::ServidorHttp lista([](const pares::Pedido&) {
    pares::Resposta r;
    r.tipo = "application/json";
    r.corpo = R"({"data":{"gifts":[{"id":5655,"name":"Rosa","diamond_count":1}]}})";
    return r;
  });
  {
    ProgramaAoVivo t(Json{{"presentes_tiktok_host", lista.base()}});
    ASSERT_TRUE(t.p->esperar_saida("Catálogo de presentes: 1 presentes", 30s)) << t.contexto();
    EXPECT_EQ(lista.pedidos().size(), 3u);  // pt, en, es
    const auto cache = t.dados.caminho() / "catalogo_presentes.json";
    apoio::ate_que([&] { return fs::exists(cache); }, 50ms);
    EXPECT_TRUE(fs::exists(cache));
    t.p->sinal(SIGINT);
    auto st = t.p->esperar(20s);
    ASSERT_TRUE(st.has_value()) << t.contexto();
    EXPECT_EQ(*st, 0) << t.contexto();
  }

  pares::ServidorHttp mudo([](const pares::Pedido&) {
    pares::Resposta r;
    r.pendurar = true;
    return r;
  });
  ProgramaAoVivo t(Json{{"presentes_tiktok_host", mudo.base()}});
  ASSERT_TRUE(mudo.esperar_pedidos(1, 30s)) << t.contexto();
  t.p->sinal(SIGINT);
  auto st = t.p->esperar(60s);
  ASSERT_TRUE(st.has_value()) << t.contexto();
  EXPECT_EQ(*st, 0) << t.contexto();
  EXPECT_EQ(t.p->erros().find("erro fatal"), std::string::npos) << t.contexto();
  // Every task ended on the cancellation: the closing safety net (which would close anyway) was
  // not needed.
  std::ifstream f(t.dados.caminho() / "registro.txt");
  const std::string diario((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(diario.find("FIM DA SESSÃO"), std::string::npos) << diario;
  EXPECT_EQ(diario.find("o programa não terminou em 5 s"), std::string::npos) << diario;
}

// A game with the program's own mod on version 26.3 and the Bedrock edition chosen: the block
// lists switch to that version at the first contact, a gift runs the action of the Bedrock list,
// and the live's first event is noted in the diary.
TEST(EstradaReal, VersaoDoJogoListaDoBedrockELiveNoDiario) {
  teste::OpcoesProgramaReal o = ao_abrir(Json{{"minecraft_edicao", "bedrock"},
                                              {"presentes_tiktok_host", "http://127.0.0.1:1"}});
  o.acoes = "[Rosa]\nsay java\n";
  o.jogo_info = R"({"name": "Vantiro", "version": "26.3", "vantiro": "2.0"})";
  teste::ProgramaReal t(o);
  ASSERT_TRUE(t.p->esperar_saida("Minecraft 26.3: usando a lista de blocos dessa versão.", 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 30s)) << t.contexto();
  std::ofstream(t.dados.caminho() / "acoes_presentes_bedrock.txt") << "[Rosa]\nsay bedrock\n";
  ASSERT_TRUE(t.tf.esperar_conexao(1, 30s)) << t.contexto();
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"giftName", "Rosa"},
                                          {"repeatCount", 1}, {"diamondCount", 1}}));
  EXPECT_TRUE(apoio::ate_que([&] {
    for (const auto& c : t.jogo.textos())
      if (c == "say bedrock") return true;
    return false;
  })) << t.contexto();
  for (const auto& c : t.jogo.textos()) EXPECT_NE(c, "say java");
  EXPECT_TRUE(t.no_diario("ENTROU AO VIVO")) << t.diario();
  const std::string diario = t.diario();
  EXPECT_NE(diario.find("LIVE        ENTROU AO VIVO: chegaram eventos da live"), std::string::npos) << diario;
  // Parts of later versions are named once, as notes, not as problems.
  EXPECT_EQ(diario.find("!! GANCHO"), std::string::npos) << diario;
}

}  // namespace

namespace {

// TikFinity's explicit end of the live takes "ao vivo" off the panel at once, also when the unified
// chat saw the live's lines a moment before: its 180 s of silence are for the platforms that never
// say the live ended. The chat reads TikFinity on a link of its own or, once the road is connected,
// on the road's, so the test waits for both readers to say they read, not for a count of links.
TEST(EstradaReal, FimAnunciadoPeloTikFinityTiraOAoVivoNaHora) {
  const int porta = pares::porta_livre();
  teste::OpcoesProgramaReal o =
      ao_abrir(Json{{"painel_modo", "janela"}, {"painel_porta", porta}, {"modulos_ativos", Json::object()}});
  o.tikfinity_todas = true;  // the live road's link and the chat's both get every message
  teste::ProgramaReal t(o);
  ASSERT_TRUE(t.p->esperar_saida("Conectado ao TikFinity (", 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("Chat: lendo o chat do TikFinity", 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  const auto ao_vivo = [](const Json& f) { return f.contains("live") && f["live"].value("ativo", false); };
  Json f;
  for (int i = 0; i < 100 && !ao_vivo(f); ++i) {
    ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"comment", "oi"}}));
    f = teste::get_ate(porta, "/api/estado", ao_vivo, 1s);
  }
  ASSERT_TRUE(ao_vivo(f)) << f.dump() << t.contexto();
  ASSERT_TRUE(t.tf.enviar_evento("streamEnd", Json::object()));
  f = teste::get_ate(porta, "/api/estado", [&](const Json& e) { return e.contains("live") && !ao_vivo(e); });
  EXPECT_FALSE(ao_vivo(f)) << f.value("live", Json()).dump();
  EXPECT_TRUE(t.no_diario("SAIU DA LIVE (o TikFinity avisou que a live acabou)")) << t.diario();
  // The floating chat's numbers and the overlays' counter read the same live numbers.
  const Json flutuante = teste::get_ate(porta, "/api/modulos/flutuante/config", [](const Json&) { return true; });
  EXPECT_EQ(flutuante["stats"]["ao_vivo"], false) << flutuante.dump();
}

}  // namespace
