// The block-request worker (every request taken is closed and its viewer's counters settled,
// whatever happens) and the celebration queues (at most 100 waiting, one notice at a time).
#include <gtest/gtest.h>

#include <atomic>

#include "nucleo/de_fora.hpp"
#include "apoio/espera.hpp"
#include "tests/principal/apoio/apoio_diario.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/tarefas.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/rodada/trabalhadores.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using principal::Json;

struct CenarioTrabalhadores {
  teste_state::Ambiente a;
  nucleo::Laco laco;
  std::unique_ptr<principal::State> s;
  CenarioTrabalhadores() {
    a.mudar([](Json& c) {
      Json base = programa::DEFAULT_CONFIG();
      for (auto& [k, v] : c.items()) base[k] = v;
      base["jogador"] = "Streamer01";
      base["stronghold_ao_vivo"] = false;
      base["segundos_entre_pedidos"] = 0;
      base["segundos_entre_comemoracoes"] = 0;
      c = base;
    });
    principal::definir_enviador([](const Json&, const std::string&) { return std::string("OK 1"); });
    s = a.state();
  }
  ~CenarioTrabalhadores() { principal::definir_enviador(nullptr); }
  void pedir(const std::string& user, const std::string& bid, double esperou = 0.0) {
    s->pending[user] += 1;
    s->last_ok[user] = a.mono;
    s->queue.put_nowait(principal::PedidoBloco{user, "Nick " + user, bid, false, a.mono - esperou});
  }
  // Runs the worker until `pronto` holds (at most 30 s), then stops it.
  void trabalhar(std::function<bool()> pronto) {
    nucleo::rodar_ate(laco, [](CenarioTrabalhadores* c, std::function<bool()> pronto) -> nucleo::awaitable<void> {
      nucleo::Tarefa t = nucleo::spawn(principal::worker(*c->s));
      for (int i = 0; i < 3000 && !pronto(); ++i) {
        auto d = nucleo::dormir(0.01);
        co_await std::move(d);
      }
      t.cancelar();
      auto fim = t.aguardar_fim();
      co_await std::move(fim);
    }(this, std::move(pronto)));
  }
  void trabalhar(std::size_t n) {
    trabalhar([this, n] { return a.painel.size() >= n; });
  }
};

TEST(Trabalhador, FechaCadaPedidoQueTomou) {
  CenarioTrabalhadores c;
  c.pedir("ana", "stone");
  c.pedir("bia", "stone", 500.0);  // waited past validade_pedido_segundos (180)
  c.pedir("caio", "dirt");
  c.trabalhar(3);
  ASSERT_EQ(c.a.painel.size(), 3u);
  EXPECT_EQ(c.a.painel[0].second["ok"], true);
  EXPECT_EQ(c.a.painel[1].second["ok"], false);
  EXPECT_EQ(c.a.painel[1].second["motivo"], "expirou na fila");
  EXPECT_EQ(c.a.painel[2].second["ok"], true);
  for (auto u : {"ana", "bia", "caio"}) EXPECT_EQ(c.s->pending[u], 0) << u;
  // Only the request that did not run gives the viewer's cooldown back.
  EXPECT_TRUE(c.s->last_ok.count("ana"));
  EXPECT_FALSE(c.s->last_ok.count("bia"));
  EXPECT_TRUE(c.s->queue.empty());
}

// A request whose every fill the game took with a cut reply may have run: its feed record says so
// beside `ok` false; one the game refused is a plain failure.
TEST(Trabalhador, RespostaCortadaNoPainelPodeTerRodado) {
  struct Caso {
    const char* nome;
    std::string resposta_do_fill;
    std::string estado;  // the record's "estado", "" when it has none
  };
  const Caso casos[] = {
      {"cortada", "CORTADA a resposta veio cortada (partial message)", "pode_ter_rodado"},
      {"recusada", "Unknown block type 'minecraft:x'", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CenarioTrabalhadores c;
    principal::definir_enviador([&caso](const Json&, const std::string& cmd) {
      return cmd.find("fill ") != std::string::npos ? caso.resposta_do_fill : std::string("OK 1");
    });
    c.pedir("ana", "stone");
    c.trabalhar(1);
    ASSERT_EQ(c.a.painel.size(), 1u);
    const Json& r = c.a.painel[0].second;
    EXPECT_EQ(r["ok"], false) << r.dump();
    EXPECT_EQ(r.value("estado", ""), caso.estado) << r.dump();
  }
}

TEST(Trabalhador, FalhaOuPausaNaoDeixamContasAbertas) {
  CenarioTrabalhadores c;
  // A setting that makes the request fail inside: the worker reports it and goes on.
  c.a.mudar([](Json& cfg) { cfg.erase("blocos_proibidos"); });
  c.pedir("ana", "stone");
  c.trabalhar(1);
  ASSERT_EQ(c.a.painel.size(), 1u);
  EXPECT_EQ(c.a.painel[0].second["ok"], "erro");
  EXPECT_EQ(c.s->pending["ana"], 0);
  EXPECT_TRUE(c.s->last_ok.count("ana"));  // a failed request counts as executed
  // Paused: dropped with its reason, counters undone.
  c.a.mudar([](Json& cfg) { cfg["validade_pedido_segundos"] = 180; });
  c.a.painel.clear();
  c.s->paused = true;
  c.pedir("caio", "stone");
  c.pedir("caio", "dirt");
  c.trabalhar(2);
  ASSERT_EQ(c.a.painel.size(), 2u);
  EXPECT_EQ(c.a.painel[1].second["motivo"], "pausado");
  EXPECT_EQ(c.s->pending["caio"], 0);
  EXPECT_FALSE(c.s->last_ok.count("caio"));
}

// A request that fails inside: a game that did not answer (the position read, with a protected
// zone, meets a refused connection) is told as such and is no fault of the program's, so no
// program error goes to the diary (nor a problem report); a setting gone missing is one.
TEST(Trabalhador, JogoQueNaoRespondeNaoEhErroDePrograma) {
  struct Caso {
    const char* nome;
    bool jogo_fechado;
    bool erro_de_programa;
  };
  for (const auto& caso : {Caso{"jogo fechado", true, false}, Caso{"ajuste faltando", false, true}}) {
    SCOPED_TRACE(caso.nome);
    CenarioTrabalhadores c;
    c.a.mudar([&caso](Json& cfg) {
      cfg["zonas_protegidas"] = Json::array({Json{{"nome", "Vila"}, {"x", 0}, {"z", 0}, {"raio", 50}}});
      if (!caso.jogo_fechado) cfg.erase("blocos_proibidos");
    });
    principal::definir_enviador([&caso](const Json&, const std::string& cmd) -> std::string {
      if (caso.jogo_fechado && cmd.find(" Pos") != std::string::npos)
        throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::conexao, "não consegui conectar a 127.0.0.1:4567",
                                   "não consegui conectar a 127.0.0.1:4567 (Connection refused)");
      return "Streamer01 has the following entity data: [900.5d, 64.0d, -2.5d]";
    });
    apoio::CapturaDiario diario;
    c.pedir("ana", "stone");
    c.trabalhar(1);
    ASSERT_EQ(c.a.painel.size(), 1u);
    EXPECT_NE(c.a.painel[0].second["ok"], true);
    EXPECT_EQ(c.s->pending["ana"], 0);
    bool linha = false;
    for (const auto& l : c.a.linhas) linha = linha || l.texto.starts_with("ERRO ao falar com o Minecraft: ");
    EXPECT_TRUE(linha);
    EXPECT_EQ(diario.texto().find("erro de programa em pedido de bloco") != std::string::npos, caso.erro_de_programa)
        << diario.texto();
  }
}

// A timing setting of the wrong type is the settings' problem, not the game's: one warning, the
// default, and every request served (it once failed each request as "ERRO ao falar com o
// Minecraft", or made the worker fail and restart after each one).
TEST(Trabalhador, TempoComTipoErradoAvisaUmaVezEUsaOPadrao) {
  struct Caso {
    const char* chave;
    Json valor;
    std::string aviso;
  };
  const Caso casos[] = {
      {"validade_pedido_segundos", "abc",
       "Aviso: configuração 'validade_pedido_segundos' com valor inválido (\"abc\"), usando 180"},
      {"validade_pedido_segundos", Json::array({1}),
       "Aviso: configuração 'validade_pedido_segundos' com valor inválido ([1]), usando 180"},
      {"segundos_entre_pedidos", "abc",
       "Aviso: configuração 'segundos_entre_pedidos' com valor inválido (\"abc\"), usando 8"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.chave);
    CenarioTrabalhadores c;
    c.a.mudar([&](Json& cfg) {
      cfg[caso.chave] = caso.valor;
      // A long queue from the first request on: the pacing is read but the worker does not wait
      // the default 8 s between requests.
      cfg["fila_longa_a_partir_de"] = 1;
      cfg["intervalo_fila_longa"] = 0;
    });
    c.pedir("ana", "stone");
    c.pedir("bia", "stone");
    c.pedir("caio", "dirt", 500.0);  // past the default validity
    c.trabalhar(3);
    ASSERT_EQ(c.a.painel.size(), 3u);
    EXPECT_EQ(c.a.painel[0].second["ok"], true);
    EXPECT_EQ(c.a.painel[1].second["ok"], true);
    EXPECT_EQ(c.a.painel[2].second["motivo"], "expirou na fila");
    for (auto u : {"ana", "bia", "caio"}) EXPECT_EQ(c.s->pending[u], 0) << u;
    EXPECT_TRUE(c.s->last_ok.count("ana"));
    std::size_t avisos = 0;
    for (const auto& l : c.a.de("log")) {
      EXPECT_EQ(l.find("ERRO ao falar com o Minecraft"), std::string::npos) << l;
      avisos += l == caso.aviso;
    }
    EXPECT_EQ(avisos, 1u);
  }
}

// The slow-request notice: only against an interval there is, and with figures that tell the two
// apart. The request's first fill takes the case's time on the worker's clock.
TEST(Trabalhador, AvisoDePedidoLentoSoContraUmIntervaloDeVerdade) {
  struct Caso {
    double intervalo, demora;
    std::string aviso;  // empty: none
    double passo = 0;   // the computer's clock set this far during the request: no change to its time
  };
  const Caso casos[] = {
      {0, 0.04, ""},
      {8, 3.0, "", 3600},
      {8, 3.0, "", -3600},
      {8, 3.0, ""},
      {2, 2.04, "Aviso: este pedido levou 2.04s, mais que o intervalo de 2s."},
      {0.5, 3.46, "Aviso: este pedido levou 3.5s, mais que o intervalo de 0.5s."},
      {1.25, 1.3, "Aviso: este pedido levou 1.3s, mais que o intervalo de 1.25s."},
      {0.03, 0.04, "Aviso: este pedido levou 0.04s, mais que o intervalo de 0.03s."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.intervalo);
    CenarioTrabalhadores c;
    c.a.mudar([&](Json& cfg) { cfg["segundos_entre_pedidos"] = caso.intervalo; });
    auto relogio = std::make_shared<std::atomic<double>>(1000.0);
    auto parede = std::make_shared<std::atomic<double>>(1'700'000'000.0);
    auto g = c.a.ganchos();
    g.relogio_mono = [relogio] { return relogio->load(); };
    g.relogio_parede = [parede] { return parede->load(); };
    c.s = std::make_unique<principal::State>([&c] { return c.a.cfg; }, teste_state::dicionario(teste_state::nomes_padrao()),
                                             principal::CaminhosRegistros::na_pasta(c.a.pasta.caminho()), std::move(g));
    auto primeira = std::make_shared<std::atomic<bool>>(true);
    principal::definir_enviador([relogio, parede, primeira, d = caso.demora, passo = caso.passo](const Json&,
                                                                                               const std::string& cmd) {
      if (cmd.find(" run fill ") != std::string::npos && primeira->exchange(false)) {
        relogio->store(relogio->load() + d);
        parede->store(parede->load() + d + passo);
      }
      return std::string("OK 1");
    });
    c.pedir("ana", "stone");
    c.trabalhar(1);
    ASSERT_EQ(c.a.painel.size(), 1u);
    EXPECT_EQ(c.a.painel[0].second["ok"], true);
    EXPECT_EQ(c.a.painel[0].second["seg"], nucleo::arredondar(caso.demora, 1));
    std::vector<std::string> avisos;
    for (const auto& l : c.a.de("log"))
      if (l.find("mais que o intervalo") != std::string::npos) avisos.push_back(l.substr(0, l.find("s. O jogo") + 2));
    EXPECT_EQ(avisos, caso.aviso.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.aviso});
  }
}

TEST(Trabalhador, ParadoNoPortaoComUmPedidoNaMaoDesfazOPedido) {
  CenarioTrabalhadores c;
  c.s->queue_gate.limpar();  // an exclusive action holds the game
  c.s->credits.definir("ana", 2);
  c.s->pending["ana"] += 1;
  c.s->last_ok["ana"] = c.a.mono;
  c.s->recentes.push_back("stone");
  c.s->queue.put_nowait(principal::PedidoBloco{"ana", "Ana", "stone", true, c.a.mono});
  // Stopped (program closing) once it has taken the request and waits at the gate.
  c.trabalhar([&] { return c.s->queue.empty(); });
  EXPECT_TRUE(c.a.painel.empty());  // it never ran
  EXPECT_EQ(c.s->pending["ana"], 0);
  EXPECT_FALSE(c.s->last_ok.count("ana"));
  EXPECT_TRUE(c.s->recentes.empty());
  EXPECT_EQ(c.s->credits.valor("ana"), 3);  // the spent credit came back
}

// The "EXECUTANDO" line of a request: once, inside the request's own event, and before what the
// worker says after the request, also when the request failed before its first wait.
TEST(Trabalhador, LinhaExecutandoUmaVezNoEventoDoPedido) {
  struct Caso {
    const char* nome;
    bool falha_na_hora;  // a setting that makes the request fail before its first command
  };
  for (const Caso& caso : {Caso{"comum", false}, Caso{"falha antes de esperar", true}}) {
    SCOPED_TRACE(caso.nome);
    CenarioTrabalhadores c;
    if (caso.falha_na_hora) c.a.mudar([](Json& cfg) { cfg.erase("blocos_proibidos"); });
    struct Visto {
      std::string texto;
      std::string evento;
    };
    std::vector<Visto> vistos;
    c.s->ganchos().log = [&](std::string_view t) {
      principal::EventoPtr ev = principal::evento_atual();
      vistos.push_back({nucleo::sem_marcas_de_fora(t), ev ? ev->kind : ""});
    };
    c.pedir("ana", "stone");
    c.trabalhar(1);
    ASSERT_EQ(c.a.painel.size(), 1u);
    EXPECT_EQ(c.a.painel[0].second["ok"], caso.falha_na_hora ? Json("erro") : Json(true));
    std::vector<std::size_t> executando;
    std::size_t erro = vistos.size();
    for (std::size_t i = 0; i < vistos.size(); ++i) {
      if (vistos[i].texto.rfind("EXECUTANDO: Nick ana -> ", 0) == 0) executando.push_back(i);
      if (vistos[i].texto.rfind("ERRO ao falar com o Minecraft", 0) == 0 && erro == vistos.size()) erro = i;
    }
    ASSERT_EQ(executando.size(), 1u);
    EXPECT_EQ(vistos[executando[0]].evento, "PEDIDO");
    if (caso.falha_na_hora) {
      ASSERT_LT(erro, vistos.size());
      EXPECT_LT(executando[0], erro);
    }
  }
}

principal::FnAviso aviso_que(std::vector<std::string>* vistos, bool falha) {
  return [vistos, falha](principal::State&, const Json& args) -> nucleo::awaitable<void> {
    vistos->push_back(args[0].get<std::string>());
    if (falha) throw std::runtime_error("sem jogo");
    co_return;
  };
}

TEST(Comemoracao, NoMaximoCemEsperando) {
  CenarioTrabalhadores c;
  principal::reiniciar_numeracao_eventos();
  auto ev = principal::ev_new("PRESENTE", "ana", "rosa");
  auto anterior = principal::definir_evento(ev);
  std::vector<std::string> vistos;
  for (int i = 0; i < 101; ++i)
    principal::celebrar(*c.s, "PRESENTE rosa de ana", aviso_que(&vistos, false),
                        Json::array({"ana", "Rose", 1}));
  principal::restaurar_evento(anterior);
  EXPECT_EQ(c.s->comemoracoes.tamanho(), 100u);
  EXPECT_EQ(ev->abertos, 101);  // the opener's part and one per queued notice
  // The follow queue has its own room.
  principal::celebrar(*c.s, "SEGUIR de bia", aviso_que(&vistos, false), Json::array({"bia"}), &c.s->seguidores_q);
  EXPECT_EQ(c.s->seguidores_q.tamanho(), 1u);
}

TEST(Comemoracao, UmAvisoQueFalhaNaoParaAFila) {
  CenarioTrabalhadores c;
  principal::reiniciar_numeracao_eventos();
  auto ev = principal::ev_new("PRESENTE", "ana", "rosa");
  std::vector<std::string> vistos;
  {
    auto anterior = principal::definir_evento(ev);
    principal::celebrar(*c.s, "PRESENTE a", aviso_que(&vistos, true), Json::array({"ana", "Rose", 1}));
    principal::celebrar(*c.s, "PRESENTE b", aviso_que(&vistos, false), Json::array({"bia"}));
    principal::restaurar_evento(anterior);
  }
  EXPECT_EQ(ev->abertos, 3);
  // Until both notices came and closed their parts (the event's own part stays open).
  nucleo::rodar_ate(c.laco, [](CenarioTrabalhadores* c, std::vector<std::string>* vistos,
                               const decltype(ev)* ev) -> nucleo::awaitable<void> {
    nucleo::Tarefa t = nucleo::spawn(principal::worker_comemoracao(*c->s));
    for (const auto limite_espera = apoio::prazo_longo();
         (vistos->size() < 2 || (*ev)->abertos > 1) && apoio::antes(limite_espera);) {
      auto d = nucleo::dormir(0.01);
      co_await std::move(d);
    }
    t.cancelar();
    auto fim = t.aguardar_fim();
    co_await std::move(fim);
  }(&c, &vistos, &ev));
  EXPECT_EQ(vistos, (std::vector<std::string>{"ana", "bia"}));
  EXPECT_EQ(ev->abertos, 1);  // both notices closed their part, the failed one too
  EXPECT_FALSE(c.s->agora_com.contains("presente"));
}

}  // namespace
