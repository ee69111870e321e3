// The live numbers and their join with the chat, the queue reset timer, the platform-only lives,
// the close of a live, the demo and the streamer card.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <future>
#include <mutex>

#include "apoio/espera.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/card.hpp"
#include "principal/dados_live/demo.hpp"
#include "principal/dados_live/numeros_live.hpp"
#include "principal/dados_live/plataformas_live.hpp"
#include "principal/dados_live/reset_fila.hpp"
#include "principal/dados_live/resumo_live.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "pares/servidor_http.hpp"

namespace {

using json = nlohmann::ordered_json;
using namespace principal;

class DadosLive : public teste::AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    PN.n_presentes = PN.n_seguidores = PN.n_blocos = PN.n_livepix = 0;
    PN.espectadores = PN.curtidas = PainelEstado::SEM_NUMERO;
    LIVE.definir_t(std::nullopt);
    LIVE.definir_inicio(std::nullopt);
    LIVE.definir_base({0, 0});
    definir_resumo_ultimo_id(std::nullopt);
    {
      std::lock_guard lk(PN.PN_LOCK);
      PN.eventos = json::array();
      PN.por_ev = json::object();
    }
  }
  void TearDown() override {
    chat_resumo_live.desligar();
    // The summary's last id is the process's: later tests of the same run read it in their snapshot.
    definir_resumo_ultimo_id(std::nullopt);
    AmbienteDiario::TearDown();
  }
};

TEST_F(DadosLive, JuntarComOChatTabela) {
  const json st = {{"ao_vivo", false}, {"ha", 0}, {"espectadores", 5}, {"curtidas", nullptr},
                   {"presentes", 9}, {"seguidores", 2}};
  struct Caso {
    json chat;
    long long presentes, seguidores;
    bool ao_vivo;
    long long ha;
  };
  const Caso casos[] = {
      {json{{"presentes", 12}, {"seguidores", 1}}, 12, 2, false, 0},
      {json{{"presentes", "abc"}, {"seguidores", "7"}}, 9, 7, false, 0},
      {json{{"presentes", 3.9}, {"seguidores", nullptr}}, 9, 2, false, 0},
      {json{{"ao_vivo", true}, {"ha", 40.7}}, 9, 2, true, 40},
      {json{{"ao_vivo", true}}, 9, 2, true, 0},
  };
  for (const auto& c : casos) {
    json r = live_juntar(st, c.chat);
    EXPECT_EQ(r["presentes"], c.presentes) << c.chat.dump();
    EXPECT_EQ(r["seguidores"], c.seguidores) << c.chat.dump();
    EXPECT_EQ(r["ao_vivo"], c.ao_vivo) << c.chat.dump();
    EXPECT_EQ(r["ha"], c.ha) << c.chat.dump();
    EXPECT_EQ(r["espectadores"], 5);
  }
  EXPECT_EQ(live_juntar(st, json("nada")), st);
}

TEST_F(DadosLive, NumerosDaLiveEBlocoDoPainel) {
  PN.n_presentes = 3;
  LIVE.ativo = true;
  LIVE.definir_inicio(agora);
  LIVE.definir_t(agora);
  LIVE.definir_base({3, 0});
  PN.n_presentes = 10;
  PN.n_seguidores = 1;
  agora += 100.6;
  mono += 100.6;
  json st = live_stats();
  EXPECT_EQ(st, json::parse(R"({"ao_vivo": true, "ha": 100, "espectadores": null, "curtidas": null,
                                "presentes": 7, "seguidores": 1})"));
  // Silent past 120 s: off at once, before any live check ended it.
  agora += 20;
  mono += 20;
  EXPECT_FALSE(live_stats()["ao_vivo"]);
  // A base above the counters never gives a negative count.
  LIVE.definir_base({50, 50});
  EXPECT_EQ(live_stats()["presentes"], 0);
  // The chat sees a live on another platform.
  chat_resumo_live.ligar([] { return json{{"ao_vivo", true}, {"ha", 33}, {"presentes", 4}}; });
  definir_resumo_ultimo_id(1699990000);
  json b = _live_painel({false, 0.0});
  EXPECT_EQ(b, json::parse(R"({"ativo": true, "ha": 33, "resumo": 1699990000, "espectadores": null,
                               "presentes": 4, "seguidores": 0})"));
  EXPECT_EQ(_live_painel({true, 2.5})["ha"], 2);  // half to even
  chat_resumo_live.ligar([]() -> json { throw std::runtime_error("x"); });
  EXPECT_EQ(_live_painel({false, 0.0})["ativo"], false);
  LIVE.ativo = false;
}

TEST_F(DadosLive, ReinicioAutomaticoDaFila) {
  teste_state::Ambiente a;
  a.parede = agora;
  a.mudar([](Json& c) { c["limpar_fila_a_cada_minutos"] = 0.5; });
  auto s = a.state();
  // The queue's reset reference is the panel's.
  s->ganchos().marcar_reset = [](double t) { PN.reset_ref = t; };
  s->ganchos().relogio_parede = [this] { return agora; };
  s->ganchos().relogio_mono = [this] { return mono; };
  PN.reset_ref = mono;
  s->queue.put_nowait(PedidoBloco{"ana", "Ana", "stone", false, 0});
  // The computer's clock set forward an hour, then back two: the queue is emptied 30 s after the
  // last time, as time passes, not when the clock says so.
  agora += 3600;
  EXPECT_FALSE(reset_fila_tique(*s));
  agora -= 7200;
  mono += 29;
  EXPECT_FALSE(reset_fila_tique(*s));
  EXPECT_EQ(s->queue.qsize(), 1u);
  mono += 1;
  EXPECT_TRUE(reset_fila_tique(*s));
  EXPECT_EQ(s->queue.qsize(), 0u);
  EXPECT_EQ(PN.reset_ref, mono);
  EXPECT_FALSE(reset_fila_tique(*s));
  mono += 30;
  EXPECT_TRUE(reset_fila_tique(*s));  // an empty queue still writes both lines
  std::string d = corpo();
  EXPECT_NE(d.find("Fila reiniciada automaticamente (a cada 0.5 min): 1 pedido(s) descartado(s)."), std::string::npos) << d;
  EXPECT_NE(d.find("RESET       reinício automático da fila: 0 pedido(s) descartado(s)"), std::string::npos) << d;
  a.mudar([](Json& c) { c["limpar_fila_a_cada_minutos"] = 0; });
  mono += 3600;
  EXPECT_FALSE(reset_fila_tique(*s));
  a.mudar([](Json& c) { c["limpar_fila_a_cada_minutos"] = "dez"; });
  EXPECT_THROW(reset_fila_tique(*s), std::exception);
}

TEST_F(DadosLive, LivesSoDasPlataformas) {
  card_sessao_zerar();
  bool aberto = false;
  std::vector<std::string> feito;
  GANCHOS.resumo_ativo = [&] { return aberto; };
  GANCHOS.resumo_comecar = [&](double) {
    aberto = true;
    feito.push_back("comecar");
  };
  GANCHOS.resumo_numero = [&](std::string_view q, long long n) { feito.push_back(std::string(q) + " " + std::to_string(n)); };
  GANCHOS.resumo_fechar = [&](std::optional<double> t) {
    aberto = false;
    feito.push_back("fechar " + std::to_string(static_cast<long long>(*t - teste::T_BASE)));
  };
  RESUMO_PLAT().plataforma.ligar([&](const std::string& p) { feito.push_back("plat " + p); });
  RESUMO_PLAT().seguidor.ligar([&](const std::string& p) { feito.push_back("seg " + p); });
  RESUMO_PLAT().sub.ligar([&](const json& q, const std::string& p) { feito.push_back("sub " + q.dump() + " " + p); });
  json numeros = {{"twitch", 800}, {"youtube", 300}, {"kick", "muitos"}};
  espectadores_plat.ligar([&] { return numeros; });
  auto passar = [&](double s) {
    agora += s;
    mono += s;
  };
  card_vigia_plataformas();
  EXPECT_EQ(feito, (std::vector<std::string>{"comecar", "espectadores 800", "plat twitch", "espectadores 300",
                                             "plat youtube", "plat kick"}));
  feito.clear();
  numeros = json::object();
  passar(300);
  card_vigia_plataformas();  // exactly 300 s: still open
  EXPECT_TRUE(feito.empty());
  passar(1);
  card_vigia_plataformas();
  EXPECT_EQ(feito, (std::vector<std::string>{"fechar 0"}));
  // The computer's clock set forward an hour does not split the live, nor set back keep an ended
  // one open: the 300 s follow time as it passes; the end named is still the last look's time.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    numeros = {{"twitch", 10}};
    card_vigia_plataformas();
    const std::string fim = "fechar " + std::to_string(static_cast<long long>(agora - teste::T_BASE));
    feito.clear();
    numeros = json::object();
    agora += passo;
    passar(200);
    card_vigia_plataformas();
    EXPECT_TRUE(feito.empty());
    passar(101);
    card_vigia_plataformas();
    EXPECT_EQ(feito, (std::vector<std::string>{fim}));
  }
  EXPECT_NE(corpo().find("LIVE        live registrada pelas plataformas (Twitch/YouTube/Kick)"), std::string::npos);
  // A summary that never says it is open: the live is registered once, not at every look, and a
  // later live after the end is registered again.
  {
    GANCHOS.resumo_ativo = [] { return false; };
    auto registradas = [&] {
      const std::string d = corpo();
      std::size_t n = 0;
      for (auto i = d.find("live registrada pelas plataformas"); i != std::string::npos;
           i = d.find("live registrada pelas plataformas", i + 1))
        ++n;
      return n;
    };
    const std::size_t antes = registradas();
    numeros = {{"twitch", 10}};
    for (int i = 0; i < 5; ++i, passar(60)) card_vigia_plataformas();
    EXPECT_EQ(registradas(), antes + 1);
    numeros = json::object();
    passar(400);
    card_vigia_plataformas();
    numeros = {{"twitch", 10}};
    card_vigia_plataformas();
    EXPECT_EQ(registradas(), antes + 2);
    numeros = json::object();
    passar(400);
    card_vigia_plataformas();
    GANCHOS.resumo_ativo = [&] { return aberto; };
  }
  // Follows and subscriptions: test and demo events never count; gifted subs carry their count.
  feito.clear();
  card_evento_plataforma_contar(json{{"p", "Twitch"}, {"tipo", "seguir"}});
  card_evento_plataforma_contar(json{{"p", "kick"}, {"tipo", "sub"}, {"sub", "presenteou"}, {"qtd", 5}});
  card_evento_plataforma_contar(json{{"p", "kick"}, {"tipo", "sub"}, {"sub", "novo"}, {"qtd", 5}});
  card_evento_plataforma_contar(json{{"p", "kick"}, {"tipo", "seguir"}, {"teste", true}});
  card_evento_plataforma_contar(json{{"p", "kick"}, {"tipo", "seguir"}, {"demo", 1}});
  card_evento_plataforma_contar(json());
  EXPECT_EQ(feito, (std::vector<std::string>{"seg twitch", "sub 5 kick", "sub 1 kick"}));
  espectadores_plat.desligar();
  RESUMO_PLAT().plataforma.desligar();
  RESUMO_PLAT().seguidor.desligar();
  RESUMO_PLAT().sub.desligar();
}

TEST_F(DadosLive, FechamentoDaLiveGuardaEAnuncia) {
  std::vector<std::string> feito;
  GANCHOS.caixa_marcar = [&](std::string_view t, const json& c) { feito.push_back(std::string(t) + c.dump()); };
  json fechado;
  RESUMO_SERVICOS().terminar.ligar([&](std::optional<double>) { return fechado; });
  RESUMO_SERVICOS().guardar.ligar([&](const std::filesystem::path& p, const json&) { feito.push_back(p.filename().string()); });
  RESUMO_SERVICOS().guardar_historico.ligar([&](const std::filesystem::path&, const json&, const std::filesystem::path&) {
    throw std::runtime_error("disco cheio");
  });
  definir_caminhos_resumo({"/d/lives.json", "/d/historico_lives.json", ""});
  resumo_fechar(std::nullopt);  // no summary open: only the black box
  EXPECT_EQ(feito, (std::vector<std::string>{"live{\"estado\":\"acabou\"}"}));
  fechado = {{"id", 1700000000}, {"duracao", 7199}, {"pico", 40}, {"seguidores", 3}, {"presentes", 12}, {"doacoes", 1}};
  resumo_fechar(agora);
  EXPECT_NE(std::find(feito.begin(), feito.end(), "lives.json"), feito.end());
  EXPECT_EQ(resumo_ultimo_id(), 1700000000);
  std::string d = corpo();
  EXPECT_NE(d.find("resumo guardado: 119 min, pico 40, 3 seguidores, 12 presentes, 1 doações"), std::string::npos) << d;
  EXPECT_NE(d.find("histórico do Meu card"), std::string::npos) << d;
  RESUMO_SERVICOS().terminar.desligar();
  RESUMO_SERVICOS().guardar.desligar();
  RESUMO_SERVICOS().guardar_historico.desligar();
}

// Closing a live with a central service set: the usage id the package gives the installation goes
// into the settings store and onto disk, and the package goes to that base; switched off, nothing.
TEST_F(DadosLive, UsoGuardaOIdPelaConfiguracao) {
  CFG().trocar(json{{"jogador", "Ana"}});
  USO.definir_cfg(CFG().ler());
  RESUMO_SERVICOS().terminar.ligar([](std::optional<double>) { return json{{"id", 1700000000}, {"duracao", 600}}; });
  RESUMO_SERVICOS().guardar.ligar([](const std::filesystem::path&, const json&) {});
  RESUMO_SERVICOS().guardar_historico.ligar([](const std::filesystem::path&, const json&, const std::filesystem::path&) {});
  json info_vista, chat_visto;
  RESUMO_SERVICOS().montar.ligar([&](const json& r, const json& info, json& cfg, const json& chat) {
    info_vista = info;
    chat_visto = chat;
    if (!cfg.contains("uso_id")) cfg["uso_id"] = "id-da-instalacao";
    return json{{"uid", cfg["uso_id"]}, {"live", r["id"]}};
  });
  RESUMO_SERVICOS().chat_plataformas.ligar([] { return std::vector<std::string>{"tiktok", "twitch"}; });
  RESUMO_SERVICOS().chat_mensagens.ligar([] { return json::array({json{{"texto", "oi"}}}); });
  long long desde_visto = -1;
  RESUMO_SERVICOS().amostra_chat.ligar([&](const json& msgs, long long desde) {
    desde_visto = desde;
    return json::array({msgs[0]["texto"]});
  });
  std::vector<std::pair<std::string, json>> enviados;
  RESUMO_SERVICOS().enviar.ligar([&](const std::string& base, const json& pacote) {
    enviados.emplace_back(base, pacote);
    return true;
  });
  definir_caminhos_resumo({pasta.caminho() / "lives.json", pasta.caminho() / "historico_lives.json",
                           "https://central.exemplo"});
  resumo_fechar(agora);
  ASSERT_EQ(enviados.size(), 1u) << corpo();
  EXPECT_EQ(enviados[0].first, "https://central.exemplo");
  EXPECT_EQ(enviados[0].second, (json{{"uid", "id-da-instalacao"}, {"live", 1700000000}}));
  EXPECT_EQ(CFG().ler()->value("uso_id", ""), "id-da-instalacao");
  EXPECT_EQ(CFG().ler()->value("jogador", ""), "Ana");
  // What the package tells of the program; without `uso_chat` no chat sample is taken.
  for (const char* k : {"versao", "minecraft", "mc_versao", "modo", "plataformas", "problemas"})
    EXPECT_TRUE(info_vista.contains(k)) << k << " " << info_vista.dump();
  EXPECT_EQ(info_vista["plataformas"], json::array({"tiktok", "twitch"}));
  EXPECT_TRUE(chat_visto.is_null()) << chat_visto.dump();
  EXPECT_EQ(desde_visto, -1);
  // With it, the sample of the messages since the live's start (in milliseconds) goes along.
  CFG().alterar([](json& c) { c["uso_chat"] = true; });
  USO.definir_cfg(CFG().ler());
  RESUMO_SERVICOS().terminar.ligar(
      [](std::optional<double>) { return json{{"id", 1700000000}, {"inicio", 1700000000}, {"duracao", 600}}; });
  resumo_fechar(agora);
  ASSERT_EQ(enviados.size(), 2u);
  EXPECT_EQ(chat_visto, json::array({"oi"}));
  EXPECT_EQ(desde_visto, 1700000000000LL);
  const json salvo = json::parse(teste::ler(CONFIG_PATH), nullptr, false);
  EXPECT_TRUE(salvo.is_object() && salvo.value("uso_id", "") == "id-da-instalacao") << teste::ler(CONFIG_PATH);

  CFG().alterar([](json& c) { c["uso_ligado"] = false; });
  USO.definir_cfg(CFG().ler());
  resumo_fechar(agora);
  EXPECT_EQ(enviados.size(), 2u);
  RESUMO_SERVICOS().chat_plataformas.desligar();
  RESUMO_SERVICOS().chat_mensagens.desligar();
  RESUMO_SERVICOS().amostra_chat.desligar();
  definir_caminhos_resumo({});
  RESUMO_SERVICOS().terminar.desligar();
  RESUMO_SERVICOS().guardar.desligar();
  RESUMO_SERVICOS().guardar_historico.desligar();
  RESUMO_SERVICOS().montar.desligar();
  RESUMO_SERVICOS().enviar.desligar();
}

// True when another thread finds the live summary's mutex taken.
bool resumo_trancado() {
  return std::async(std::launch::async, [] {
           std::unique_lock<std::mutex> lk(trava_resumo(), std::try_to_lock);
           return !lk.owns_lock();
         }).get();
}

// The summary is reached from the loop, the platform-events reader and the exit: every call the
// program makes into it holds the summary's own mutex, and it is free again afterwards.
TEST_F(DadosLive, ResumoAtendeUmChamadorPorVez) {
  std::vector<std::string> dentro;
  auto anotar = [&](const char* o) { dentro.push_back(std::string(o) + (resumo_trancado() ? "" : " SEM TRAVA")); };
  GANCHOS.resumo_comecar = [&](double) { anotar("comecar"); };
  GANCHOS.resumo_ativo = [&] {
    anotar("ativo");
    return false;
  };
  GANCHOS.resumo_numero = [&](std::string_view, long long) { anotar("numero"); };
  RESUMO_PLAT().plataforma.ligar([&](const std::string&) { anotar("plataforma"); });
  RESUMO_PLAT().seguidor.ligar([&](const std::string&) { anotar("seguidor"); });
  RESUMO_PLAT().sub.ligar([&](const json&, const std::string&) { anotar("sub"); });
  resumo_evento_painel.ligar([&](const json&) { anotar("presente"); });
  RESUMO_SERVICOS().terminar.ligar([&](std::optional<double>) {
    anotar("terminar");
    return json();
  });
  live_evento("roomuser");
  live_numeros("roomuser", json{{"viewerCount", 7}});
  painel_evento("presente", std::nullopt, json{{"nick", "Ana"}, {"user", "ana"}});
  card_evento_plataforma_contar(json{{"p", "twitch"}, {"tipo", "seguir"}});
  card_evento_plataforma_contar(json{{"p", "kick"}, {"tipo", "sub"}});
  resumo_fechar(agora);
  diario_final();
  EXPECT_EQ(dentro, (std::vector<std::string>{"comecar", "numero", "plataforma", "presente", "seguidor", "sub",
                                              "terminar", "ativo"}));
  EXPECT_FALSE(resumo_trancado());
  RESUMO_PLAT().plataforma.desligar();
  RESUMO_PLAT().seguidor.desligar();
  RESUMO_PLAT().sub.desligar();
  resumo_evento_painel.desligar();
  RESUMO_SERVICOS().terminar.desligar();
}

TEST_F(DadosLive, DemoSoMostraENaoConta) {
  std::vector<json> chat;
  demo_chat_adicionar.ligar([&](const json& m) {
    chat.push_back(m);
    return true;
  });
  std::vector<std::string> modulos;
  modulos_evento_painel.ligar([&](std::string_view e, const json&) { modulos.emplace_back(e); });
  for (double r : {0.1, 0.6, 0.8, 0.95}) demo_turno(r);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0]["teste"], true);
  EXPECT_EQ(chat[0]["u"], nucleo::minusculas(chat[0]["n"].get<std::string>()));
  json ev;
  {
    std::lock_guard lk(PN.PN_LOCK);
    ev = PN.eventos;
  }
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0]["tipo"], "presente");
  EXPECT_EQ(ev[1]["tipo"], "seguir");
  EXPECT_EQ(ev[2]["tipo"], "livepix");
  for (const auto& e : ev) EXPECT_EQ(e["demo"], true);
  EXPECT_EQ(PN.n_presentes, 0);
  EXPECT_EQ(PN.n_seguidores, 0);
  EXPECT_EQ(PN.n_livepix, 0);
  EXPECT_TRUE(modulos.empty());
  demo_chat_adicionar.desligar();
  modulos_evento_painel.desligar();
}

TEST_F(DadosLive, DemoTerminaAoPararComLiveOuNoTempo) {
  auto relogio = std::make_shared<nucleo::RelogioManual>(agora, mono);
  // The fixture's clock goes first: swapping in place would let its destructor put the system
  // clock back over this one.
  troca_.reset();
  troca_ = std::make_unique<nucleo::TrocaRelogio>(relogio);
  nucleo::Laco laco;
  nucleo::registrar_laco(&laco);
  // Tasks start from inside the loop, as the program starts them.
  auto iniciar = [&] {
    nucleo::Tarefa t;
    laco.postar([&] { t = nucleo::spawn(demo_rodar(45)); });
    laco.rodar_pendentes();
    return t;
  };
  auto rodar = [&](double passo, int vezes) {
    for (int i = 0; i < vezes; ++i) {
      relogio->avancar(passo);
      laco.rodar_pendentes();
    }
  };
  auto t = iniciar();
  EXPECT_TRUE(demo_ativo());
  demo_desligar();
  rodar(0.5, 6);
  EXPECT_FALSE(demo_ativo());
  EXPECT_TRUE(t.terminou());
  auto t2 = iniciar();
  LIVE.ativo = true;
  rodar(0.5, 6);
  EXPECT_FALSE(demo_ativo());
  EXPECT_TRUE(t2.terminou());
  LIVE.ativo = false;
  const double inicio = relogio->monotonico();
  auto t3 = iniciar();
  rodar(0.5, 80);
  EXPECT_TRUE(demo_ativo());
  rodar(0.5, 20);
  EXPECT_FALSE(demo_ativo());
  EXPECT_EQ(demo_ate(), inicio + 45);
  EXPECT_TRUE(t3.terminou());
  // The computer's clock set forward an hour does not end the 45 s, nor set back keep it running.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    auto t4 = iniciar();
    rodar(0.5, 2);
    relogio->acertar_parede(passo);
    rodar(0.5, 80);
    EXPECT_TRUE(demo_ativo());
    rodar(0.5, 20);
    EXPECT_FALSE(demo_ativo());
    EXPECT_TRUE(t4.terminou());
  }
  nucleo::registrar_laco(nullptr);
}

// Requests that arrive together (four clicks, two panels): one starts the demo, the rest are told
// one runs already; a stopped demo can be started again.
TEST_F(DadosLive, SoUmaDemoDeCadaVez) {
  demo_desligar();
  std::atomic<int> reservas{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      if (demo_reservar()) ++reservas;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(reservas, 1);
  EXPECT_TRUE(demo_ativo());
  EXPECT_FALSE(demo_reservar());
  demo_desligar();
  EXPECT_TRUE(demo_reservar());
  demo_desligar();
}

// ---- the streamer card

class Card : public teste::AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    OpcoesCard o;
    o.dados = pasta.caminho();
    definir_opcoes_card(o);
    CFG().trocar(json::object());
  }
  void TearDown() override {
    card_publicar.desligar();
    AmbienteDiario::TearDown();
  }
  static std::string jpeg(std::size_t n) {
    std::string b(n, 'x');
    b[0] = '\xFF';
    b[1] = '\xD8';
    b[2] = '\xFF';
    return b;
  }
};

TEST_F(Card, LimpezaDosCampos) {
  json mc = card_limpar(json::object(), json::parse(R"({
    "nick": "  Ana   Clara  ",
    "ats": {"tiktok": "@@ana.clara!", "kick": null},
    "mostrar": {"a": 0, "b": "sim"},
    "estilo": "Aurora", "banner": "nether",
    "cor": {"ativo": 1, "anel": {"modo": "x", "a": "#aBcDeF", "b": "red"}},
    "configurado": 1})"));
  EXPECT_EQ(mc["nick"], "Ana Clara");
  EXPECT_EQ(mc["ats"], json::parse(R"({"tiktok": "ana.clara", "twitch": "", "youtube": "", "kick": ""})"));
  EXPECT_EQ(mc["mostrar"], json::parse(R"({"a": false, "b": true})"));
  EXPECT_FALSE(mc.contains("estilo"));
  EXPECT_EQ(mc["banner"], "nether");
  EXPECT_EQ(mc["cor"], json::parse(R"({"ativo": true, "anel": {"modo": "degrade", "a": "#aBcDeF"}})"));
  EXPECT_FALSE(mc.contains("configurado"));
  // A list of handles leaves the stored ones; a 30-character nick is cut to 24; 25 switches keep 20.
  json corpo = {{"ats", json::array()}, {"nick", std::string(30, 'n')}, {"configurado", true}};
  json mostrar = json::object();
  for (int i = 0; i < 25; ++i) mostrar["k" + std::to_string(i)] = i;
  corpo["mostrar"] = mostrar;
  json mc2 = card_limpar(mc, corpo);
  EXPECT_EQ(mc2["ats"], mc["ats"]);
  EXPECT_EQ(mc2["nick"], std::string(24, 'n'));
  EXPECT_EQ(mc2["mostrar"].size(), 20u);
  EXPECT_EQ(mc2["configurado"], true);
  EXPECT_EQ(card_limpar(mc2, json{{"configurado", false}})["configurado"], true);
}

TEST_F(Card, DadosComConfiguracaoVaziaENickReserva) {
  json d = card_dados_cfg(json::object());
  EXPECT_EQ(d["card"], json::parse(R"({"nick": "", "ats": {"tiktok": "", "twitch": "", "youtube": "", "kick": ""},
      "mostrar": {}, "estilo": "aurora", "banner": "padrao", "cor": {}})"));
  EXPECT_EQ(d["totais"], json::parse(R"({"lives": 0, "desde": 0})"));
  EXPECT_EQ(d["link"], "");
  EXPECT_EQ(d["configurado"], false);
  json cfg = {{"jogador", "Steve"}, {"meu_card", {{"nick", "   "}, {"link", "https://x/c/1"}, {"link_ligado", false}}}};
  EXPECT_EQ(card_dados_cfg(cfg)["card"]["nick"], "Steve");
  EXPECT_EQ(card_dados_cfg(cfg)["link"], "");
  cfg["boas_vindas"] = {{"nick", " Bia "}};
  EXPECT_EQ(card_dados_cfg(cfg)["card"]["nick"], "Bia");
}

TEST_F(Card, ImagensLimitesETipo) {
  auto corpo = [](const std::string& tipo, const std::string& bytes, bool cabeca) {
    return json{{"tipo", tipo}, {"dados", (cabeca ? "data:image/jpeg;base64," : "") + nucleo::base64_codificar(bytes)}};
  };
  EXPECT_EQ(card_imagem_salvar_corpo(corpo("capa", jpeg(600), true))["erro"], "tipo");
  EXPECT_EQ(card_imagem_salvar_corpo(corpo("foto", jpeg(499), true))["erro"], "imagem");
  EXPECT_EQ(card_imagem_salvar_corpo(corpo("foto", jpeg(500), false))["ok"], true);
  EXPECT_EQ(card_imagem_salvar_corpo(corpo("foto", jpeg(4000000), true))["ok"], true);
  EXPECT_EQ(card_imagem_salvar_corpo(corpo("foto", jpeg(4000001), true))["erro"], "imagem");
  EXPECT_EQ(card_imagem_salvar_corpo(corpo("banner", "\x89PNG\r\n\x1a\n" + std::string(600, 'p'), true))["erro"], "imagem");
  EXPECT_EQ(card_imagem_salvar_corpo(json{{"tipo", "foto"}, {"dados", "!!!"}})["erro"], "imagem");
  EXPECT_EQ(teste::ler(pasta.caminho() / "meu_card_foto.jpg").size(), 4000000u);
  json r = card_imagem_salvar_corpo(json{{"tipo", "foto"}, {"dados", ""}});
  EXPECT_EQ(r["imagens"], json::parse(R"({"banner": 0, "foto": 0})"));
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "meu_card_foto.jpg"));
}

TEST_F(Card, SalvarELinkPassamPelaConfiguracao) {
  json d = card_salvar_corpo(json{{"nick", "Ana"}, {"estilo", "brasa"}});
  EXPECT_EQ(d["card"]["nick"], "Ana");
  EXPECT_EQ((*CFG().ler())["meu_card"]["estilo"], "brasa");
  // No central service: the publisher's refusal, nothing stored.
  json r = card_link_corpo(json{{"card", "x"}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["erro"], "sem_central");
  json pedido;
  card_publicar.ligar([&](const json& p) {
    pedido = p;
    return p.contains("desligar") ? json{{"ok", true}, {"desligado", true}}
                                  : json{{"ok", true}, {"url", "https://central/c/ana"}, {"desligado", false}};
  });
  r = card_link_corpo(json{{"card", "x"}, {"destaque", "oi"}});
  EXPECT_EQ(pedido["nick"], "Ana");
  EXPECT_EQ(r["link"], "https://central/c/ana");
  r = card_link_corpo(json{{"desligar", true}});
  EXPECT_EQ(r["link"], "");
  EXPECT_EQ((*CFG().ler())["meu_card"]["link"], "https://central/c/ana");
  EXPECT_EQ((*CFG().ler())["meu_card"]["link_ligado"], false);
  std::string dd = corpo();
  EXPECT_NE(dd.find("CARD        link do Meu card atualizado"), std::string::npos) << dd;
}

// The community counts come from a fake Discord, asked once per 900 s, the answer never waited for.
TEST_F(Card, ComunidadeBuscaUmaVezACada900s) {
  troca_.reset();  // the fetch thread times itself on the system clock
  pares::ServidorHttp discord([](const pares::Pedido&) {
    pares::Resposta r;
    r.corpo = R"({"approximate_presence_count": 12, "approximate_member_count": "345"})";
    r.tipo = "application/json";
    return r;
  });
  OpcoesCard o;
  o.dados = pasta.caminho();
  o.discord_base = discord.base();
  o.convite = "abc";
  definir_opcoes_card(o);
  comunidade_zerar();
  json r = comunidade_dados_cfg(json::object());
  EXPECT_EQ(r["online"], 0);
  EXPECT_EQ(r["balao_ate"], 0.0);
  EXPECT_EQ(r["clicou"], false);
  EXPECT_EQ(r["ao_vivo"], false);
  comunidade_zerar();  // waits for the fetch to end; the counts it read are put back to 0
  json r2;
  for (int i = 0; i < 2; ++i) r2 = comunidade_dados_cfg(json{{"comunidade", {{"balao_ate", 5}, {"clicou", 1}}}});
  apoio::ate_que([&] { return comunidade_dados_cfg(json::object())["membros"] == 345; });
  EXPECT_EQ(comunidade_dados_cfg(json::object())["online"], 12);
  EXPECT_EQ(r2["balao_ate"], 5.0);
  EXPECT_EQ(r2["clicou"], true);
  ASSERT_EQ(discord.pedidos().size(), 2u);  // one per zeroing: never two at once
  EXPECT_EQ(discord.pedidos()[0].alvo, "/api/v10/invites/abc?with_counts=true");
  EXPECT_EQ(discord.pedidos()[0].cabecalhos.at("user-agent"), "Vantiro");
  // The 900 s follow time as it passes: the computer's clock set back an hour does not hold the
  // next fetch off for that hour.
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  troca_ = std::make_unique<nucleo::TrocaRelogio>(relogio);
  comunidade_zerar();
  const std::size_t antes = discord.pedidos().size();
  comunidade_dados_cfg(json::object());
  ASSERT_TRUE(apoio::ate_que([&] { return comunidade_dados_cfg(json::object())["membros"] == 345; }));
  relogio->acertar_parede(-3600);
  relogio->avancar(901);
  EXPECT_TRUE(apoio::ate_que([&] {
    comunidade_dados_cfg(json::object());
    return discord.pedidos().size() == antes + 2;
  }));
  comunidade_zerar();
}

}  // namespace
