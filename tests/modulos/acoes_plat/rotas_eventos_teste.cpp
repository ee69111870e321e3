// The panel's routes and the platform events: what is handed to the action runner, and the
// window of at most 5 hand-overs in 10 seconds (also with events arriving on several threads).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "apoio/processo.hpp"
#include "modulos/acoes_plat/acoes_plat.hpp"
#include "modulos/apoio_contexto.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/relogio.hpp"

namespace {

namespace ap = modulos::acoes_plat;
using json = nlohmann::ordered_json;

struct Rodada {
  json acao;
  std::string nick, user, gift;
  long long qtd;
};

struct AcoesPlat : ::testing::Test {
  apoio::PastaTemporaria pasta;
  teste::ContextoTeste t{json::object(), pasta.caminho()};
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  std::mutex m_rodadas;
  std::vector<Rodada> rodadas;
  std::atomic<bool> iniciado{true};
  bool aceita = true;
  std::unique_ptr<ap::Modulo> m;

  void SetUp() override {
    t.ctx->servicos.por<ap::ServicoIniciado>("iniciado", [this] { return iniciado.load(); });
    t.ctx->servicos.por<ap::ServicoAcaoRodar>(
        "acao_rodar", [this](const json& a, const std::string& n, const std::string& u, const std::string& g, long long q) {
          std::lock_guard lk(m_rodadas);
          rodadas.push_back({a, n, u, g, q});
          return aceita;
        });
    m = std::make_unique<ap::Modulo>(*t.ctx);
  }

  json post(const std::string& caminho, const json& corpo) { return *m->api_post(caminho, corpo); }
  json lista() { return (*m->api("lista", {}))["acoes"]; }
  std::string salvar(json corpo) {
    json r = post("salvar", corpo);
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r.value("id", "");
  }
  json acao(const std::string& nome, const std::string& plat = "twitch", const std::string& ev = "seguir") {
    return {{"plataforma", plat}, {"evento", ev}, {"nome", nome}, {"linhas", {"say " + nome}}};
  }
  void emitir(json ev) { t.ctx->emitir("evento_plataforma", {{"evento", std::move(ev)}}); }
  std::vector<std::string> rodados() {
    std::lock_guard lk(m_rodadas);
    std::vector<std::string> r;
    for (const auto& x : rodadas) r.push_back(x.acao["nome"]);
    return r;
  }
};

TEST_F(AcoesPlat, ListaSalvaRemoveECopia) {
  EXPECT_EQ(*m->api("lista", {}), (json{{"ok", true},
                                        {"acoes", json::array()},
                                        {"plataformas", {"twitch", "youtube", "kick"}},
                                        {"eventos", {"seguir", "sub", "renovou", "presente"}},
                                        {"jogos", {"minecraft"}}}));
  for (const char* caminho : {"Lista", "lista/", ""}) EXPECT_FALSE(m->api(caminho, {}).has_value());
  EXPECT_FALSE(m->api_post("outra", json::object()).has_value());

  const std::string a = salvar(acao("A"));
  const std::string b = salvar(acao("B"));
  EXPECT_EQ(post("salvar", json{{"id", "sumiu"}, {"plataforma", "twitch"}}),
            (json{{"ok", false}, {"erro", "Essa ação mudou; feche e abra a janela de novo."}}));
  EXPECT_EQ(post("salvar", json::array({1})), (json{{"ok", false}, {"erro", "Plataforma inválida."}}));

  json editada = acao("A2");
  editada["id"] = a;
  EXPECT_EQ(salvar(editada), a);
  EXPECT_EQ(lista()[0]["nome"], "A2");  // in its place

  json copia = post("copiar", json{{"id", a}, {"para", "kick"}, {"evento", "follow"}});
  ASSERT_EQ(copia["ok"], true);
  json l = lista();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[2]["plataforma"], "kick");
  EXPECT_EQ(l[2]["evento"], "seguir");  // an unknown event keeps the source's
  EXPECT_EQ(l[2]["id"], copia["id"]);
  EXPECT_NE(copia["id"], a);
  EXPECT_EQ(post("copiar", json{{"id", a}, {"para", "Twitch"}}), (json{{"ok", false}, {"erro", "Escolha Twitch, YouTube ou Kick."}}));
  EXPECT_EQ(post("copiar", json{{"id", "x"}, {"para", "kick"}}), (json{{"ok", false}, {"erro", "Não achei a ação para copiar."}}));

  EXPECT_EQ(post("remover", json{{"id", b}}), (json{{"ok", true}}));
  EXPECT_EQ(post("remover", json::object()), (json{{"ok", false}, {"erro", "Não achei essa ação."}}));
  EXPECT_EQ(lista().size(), 2u);
}

TEST_F(AcoesPlat, LimiteDe200SoParaNovas) {
  json acoes = json::array();
  for (int i = 0; i < 200; ++i) acoes.push_back(ap::validar(acao("N" + std::to_string(i)), "id" + std::to_string(i)));
  {
    std::lock_guard g(m->lock);
    m->_gravar(acoes);
  }
  const json limite = {{"ok", false}, {"erro", "Limite de 200 ações."}};
  EXPECT_EQ(post("salvar", acao("nova")), limite);
  EXPECT_EQ(post("copiar", json{{"id", "id0"}, {"para", "kick"}}), limite);
  json edicao = acao("editada");
  edicao["id"] = "id7";
  EXPECT_EQ(post("salvar", edicao)["ok"], true);
}

TEST_F(AcoesPlat, TesteSoComORodeioIniciadoERodaAteDesligada) {
  json desligada = acao("Off");
  desligada["ativa"] = false;
  const std::string id = salvar(desligada);
  iniciado = false;
  EXPECT_EQ(post("testar", json{{"id", id}}),
            (json{{"ok", false}, {"erro", "Clique em Iniciar antes: o teste roda no jogo de verdade."}}));
  iniciado = true;
  EXPECT_EQ(post("testar", json{{"id", id}}), (json{{"ok", true}, {"erro", ""}}));
  ASSERT_EQ(rodadas.size(), 1u);
  EXPECT_EQ(rodadas[0].nick, "Teste");
  EXPECT_EQ(rodadas[0].user, "teste");
  EXPECT_EQ(rodadas[0].gift, "Twitch seguir");
  EXPECT_EQ(rodadas[0].qtd, 1);
  aceita = false;
  EXPECT_EQ(post("testar", json{{"id", id}}), (json{{"ok", false}, {"erro", "O programa ainda está abrindo."}}));
  EXPECT_EQ(post("testar", json{{"id", "x"}}), (json{{"ok", false}, {"erro", "Não achei essa ação."}}));
  // Tests never count in the window.
  for (int i = 0; i < 8; ++i) post("testar", json{{"id", id}});
  EXPECT_TRUE(m->_permitir());
}

TEST_F(AcoesPlat, EventoRodaAsAcoesLigadasDaquelaPlataformaETipo) {
  salvar(acao("Seguiu"));
  json off = acao("Desligada");
  off["ativa"] = false;
  salvar(off);
  salvar(acao("Outra plataforma", "kick"));
  salvar(acao("Presente", "twitch", "presente"));

  emitir({{"p", "twitch"}, {"tipo", "seguir"}, {"n", "  Zé Gamer  "}, {"teste", true}});
  emitir({{"p", "twitch"}, {"tipo", "sub"}, {"sub", "presenteou"}, {"qtd", 0}});
  emitir({{"p", "twitch"}, {"tipo", "sub"}, {"sub", "presenteou"}, {"qtd", "3"}});
  emitir({{"p", "tiktok"}, {"tipo", "seguir"}});
  emitir({{"p", "twitch"}, {"tipo", "sub"}, {"sub", "talvez"}});
  t.ctx->emitir("evento_plataforma", json::object());  // no record: ignored
  t.ctx->emitir("evento_plataforma", {{"evento", "texto"}});

  ASSERT_EQ(rodadas.size(), 3u);
  EXPECT_EQ(rodadas[0].acao, ap::montar_acao(lista()[0]));
  EXPECT_EQ(rodadas[0].nick, "Zé Gamer");
  EXPECT_EQ(rodadas[0].user, "zgamer");
  EXPECT_EQ(rodadas[0].gift, "Twitch seguir");
  EXPECT_EQ(rodadas[1].nick, "Alguém");
  EXPECT_EQ(rodadas[1].user, "algum");
  EXPECT_EQ(rodadas[1].gift, "Twitch presente");
  EXPECT_EQ(rodadas[1].qtd, 1);
  EXPECT_EQ(rodadas[2].qtd, 3);
  EXPECT_TRUE(t.linhas().empty());

  emitir({{"p", "twitch"}, {"tipo", "seguir"}, {"qtd", "muitos"}});
  EXPECT_EQ(t.textos("ACOES_PLAT"),
            (std::vector<std::string>{"erro ao tratar um evento: quantidade inválida: muitos",
                                      "erro ao tratar um evento: ValorInvalido: quantidade inválida: muitos"}));
}

TEST_F(AcoesPlat, ParadoDescartaComUmaLinhaSeAlgumaAcaoCombina) {
  salvar(acao("Renovou", "kick", "renovou"));
  iniciado = false;
  emitir({{"p", "kick"}, {"tipo", "sub"}, {"sub", "renovou"}});
  emitir({{"p", "kick"}, {"tipo", "seguir"}});  // nothing matches: nothing written
  EXPECT_TRUE(rodadas.empty());
  const auto linhas = t.linhas("ACOES_PLAT");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].msg, "evento kick/renovou ignorado: o programa ainda não foi iniciado");
  EXPECT_FALSE(linhas[0].problema);
}

TEST_F(AcoesPlat, SeteAcoesDeUmEventoRodamCinco) {
  for (int i = 1; i <= 7; ++i) salvar(acao("A" + std::to_string(i)));
  emitir({{"p", "twitch"}, {"tipo", "seguir"}});
  EXPECT_EQ(rodados(), (std::vector<std::string>{"Twitch: A1", "Twitch: A2", "Twitch: A3", "Twitch: A4", "Twitch: A5"}));
  EXPECT_EQ(t.console_(),
            (std::vector<std::string>{
                "Ações por plataforma: muitas ações em poucos segundos; 'A6' ficou de fora (proteção).",
                "Ações por plataforma: muitas ações em poucos segundos; 'A7' ficou de fora (proteção)."}));
}

TEST_F(AcoesPlat, JanelaDeslizanteDeDezSegundos) {
  double agora = 0;
  auto em = [&](double s) {
    relogio->avancar(s - agora);
    agora = s;
    return m->_permitir();
  };
  for (double s : {0.0, 0.5, 1.0, 2.0, 3.0}) EXPECT_TRUE(em(s)) << s;
  EXPECT_FALSE(em(8.0));
  EXPECT_FALSE(em(10.0));  // the entry at 0 is exactly 10 s old: it stays
  EXPECT_TRUE(em(10.5));   // 0 leaves, 0.5 (exactly 10 s old) stays: four remain
  EXPECT_FALSE(em(10.5));
  EXPECT_TRUE(em(11.01));  // the refusals at 8 and 10 did not extend the block
}

TEST_F(AcoesPlat, EventosSimultaneosRespeitamOLimite) {
  salvar(acao("Um"));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 4; ++j) emitir({{"p", "twitch"}, {"tipo", "seguir"}, {"n", "x"}});
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(rodados().size(), ap::JANELA_MAX);
  EXPECT_EQ(t.console_().size(), 32 - ap::JANELA_MAX);
}

}  // namespace
