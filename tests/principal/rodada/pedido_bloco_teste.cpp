// One block request against a scripted game: the order of what reaches the game, the refusals
// (dimension, zone, a game that took nothing), and the companion mod's swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "tests/principal/apoio/apoio_diario.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "tests/principal/apoio/comando_fill.hpp"
#include "nucleo/contexto.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/jogo/preenchimento.hpp"
#include "principal/rodada/pedido_bloco.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/minecraft/mod_vantiro.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "pares/servidor_http.hpp"

namespace {

using principal::Json;
using Regra = std::function<std::optional<std::string>(const std::string&)>;

// Every command the request sends, answered by the first rule that answers (else "OK"); a rule
// answering "!tempo" raises a time-out instead, "!grande" an answer over the size cap.
struct Jogo {
  std::mutex m;
  std::vector<std::string> recebidos;
  std::vector<Regra> regras;
  std::function<void(const std::string&)> antes;  // called first, outside the lock: it may wait
  Jogo() {
    principal::definir_enviador([this](const Json&, const std::string& cmd) -> std::string {
      if (antes) antes(cmd);
      std::lock_guard lk(m);
      recebidos.push_back(cmd);
      for (auto& r : regras)
        if (auto v = r(cmd)) {
          if (*v == "!tempo") throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::tempo, "timed out");
          if (*v == "!grande")
            throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::limite, plataforma::texto_limite(16u << 20));
          return *v;
        }
      return "OK";
    });
  }
  ~Jogo() {
    principal::definir_enviador(nullptr);
    principal::cliente_troca.desligar();
  }
  std::size_t indice(const std::function<bool(const std::string&)>& f) {
    for (std::size_t i = 0; i < recebidos.size(); ++i)
      if (f(recebidos[i])) return i;
    return recebidos.size();
  }
  std::size_t quantos(std::string_view trecho) {
    std::size_t n = 0;
    for (auto& c : recebidos) n += c.find(trecho) != std::string::npos;
    return n;
  }
};

struct CenarioPedido {
  teste_state::Ambiente a;
  Jogo jogo;
  nucleo::Laco laco;
  std::unique_ptr<principal::State> s;
  CenarioPedido() {
    a.mudar([](Json& c) {
      Json base = programa::DEFAULT_CONFIG();
      for (auto& [k, v] : c.items()) base[k] = v;
      base["jogador"] = "Streamer01";
      base["stronghold_ao_vivo"] = false;
      c = base;
    });
    s = a.state();
  }
  bool pedir(const std::string& bid = "stone") {
    return nucleo::rodar_ate(laco, principal::run_request(*s, "Ana", bid));
  }
};

TEST(PedidoBloco, AnuncioEMarcadorAntesDosFills) {
  CenarioPedido c;
  ASSERT_TRUE(c.pedir());
  EXPECT_EQ(c.s->mark_n, 1);
  const std::string tag = principal::tag_marcador(1);
  auto& r = c.jogo.recebidos;
  std::size_t primeiro_fill = c.jogo.indice(teste::eh_fill);
  ASSERT_LT(primeiro_fill, r.size());
  std::size_t titulo = c.jogo.indice([](const std::string& x) { return x.find(" title ") != std::string::npos; });
  std::size_t marcador = c.jogo.indice([&](const std::string& x) { return x.find("summon minecraft:marker") != std::string::npos; });
  EXPECT_LT(titulo, primeiro_fill);
  EXPECT_LT(marcador, primeiro_fill);
  for (std::size_t i = primeiro_fill; i < r.size(); ++i) {
    if (!teste::eh_fill(r[i])) continue;
    EXPECT_EQ(r[i].rfind("execute ", 0), 0u) << r[i];       // guarded
    EXPECT_NE(r[i].find("minecraft:stone"), std::string::npos) << r[i];
  }
  EXPECT_GT(c.jogo.quantos(tag), 0u);  // the fills stand on this request's own marker
  // The next request takes the next marker.
  ASSERT_TRUE(c.pedir("diamond_block"));
  EXPECT_EQ(c.s->mark_n, 2);
}

TEST(PedidoBloco, JogoQueNaoAceitaNadaDesfazOPedido) {
  struct Caso {
    const char* nome;
    std::string resposta_fill;
    bool esperado;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {"sem resposta", "!tempo", false, "o jogo não respondeu"},
      // The mod's code is not shown; the game's words are, and the mod's internals are not.
      {"todos com erro", "ERRO Unknown block", false, "o jogo recusou os comandos (Unknown block)"},
      {"recusa em minúsculas depois de uma linha", "Filled 0 blocks\nno player was found", false,
       "o jogo recusou os comandos (no player was found)"},
      {"exceção do mod", "HTTP 500 erro: {\"error\":\"java.lang.IllegalStateException\"}", false,
       "o jogo recusou os comandos (o mod do jogo deu erro (HTTP 500))"},
      {"nada mudou", "Could not set the block", true, ""},
      // An answer over 16 MiB is no silence of the game: it is told as what it is.
      {"resposta grande demais", "!grande", false,
       "falha na resposta do jogo (a resposta passou do limite de 16 MB (resposta maior que 16777216 bytes))"},
      // The game took the fills and their replies stopped halfway: no silence, and they may have run.
      {"respostas cortadas", "CORTADA a resposta veio cortada (partial message)", false,
       "a resposta do jogo veio cortada (o comando pode ter rodado)"},
      // The game's time ran out while it had the fills: they may have run too.
      {"o jogo demorou", "TEMPO", false, "o jogo demorou demais para responder (o comando pode ter rodado)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CenarioPedido c;
    principal::PN.console.limpar();
    c.jogo.regras.push_back([&](const std::string& x) -> std::optional<std::string> {
      if (teste::eh_fill(x)) return caso.resposta_fill;
      return std::nullopt;
    });
    EXPECT_EQ(c.pedir(), caso.esperado);
    EXPECT_EQ(c.s->motivo_recusa.value_or(""), caso.motivo);
    // The summary line: fills whose replies came cut may have changed the floor.
    if (caso.esperado) continue;
    const bool cortada =
        caso.motivo == programa::minecraft::TEXTO_CORTADA || caso.motivo == programa::minecraft::TEXTO_DEMOROU;
    const std::string resumo = "Pedido de Ana (" + c.s->nome_bloco("stone") +
                               (cortada ? ") pode ter sido feito: " : ") NÃO concluído: ") + caso.motivo;
    std::size_t n = 0;
    for (const auto& [t, l] : principal::PN.console.copia()) n += l == resumo;
    EXPECT_EQ(n, 1u) << resumo;
  }
  // One fill that changed something is enough; the line then says how many failed, and why,
  // never a clean "Pedido concluído em".
  const std::pair<std::string, std::string> parciais[] = {
      {"!tempo", "o jogo não respondeu"},
      {"Unknown block type 'minecraft:x'", "o jogo recusou: Unknown block type 'minecraft:x'"},
      // Cut replies: the game took those fills and may have run them.
      {"CORTADA a resposta veio cortada (partial message)", std::string(programa::minecraft::TEXTO_CORTADA)},
      {"TEMPO", std::string(programa::minecraft::TEXTO_DEMOROU)},
  };
  for (const auto& parcial : parciais) {
    // Named copies: a lambda below takes the reply, and not every compiler lets it take a binding.
    const std::string& resto = parcial.first;
    const std::string& motivo = parcial.second;
    SCOPED_TRACE(resto);
    CenarioPedido c;
    principal::PN.console.limpar();
    bool primeiro = true;
    c.jogo.regras.push_back([&](const std::string& x) -> std::optional<std::string> {
      if (!teste::eh_fill(x)) return std::nullopt;
      if (primeiro) {
        primeiro = false;
        return "OK 10";
      }
      return resto;
    });
    EXPECT_TRUE(c.pedir());
    std::size_t fills = 0;
    for (const auto& x : c.jogo.recebidos) fills += teste::eh_fill(x);
    ASSERT_GE(fills, 2u);
    const std::string esperado = ": " + std::to_string(fills - 1) + " de " + std::to_string(fills) +
                                 " comando(s) da troca falharam (" + motivo + ")";
    std::size_t com_falhas = 0, limpos = 0;
    std::vector<std::string> console;
    for (const auto& [t, l] : principal::PN.console.copia()) {
      console.push_back(l);
      com_falhas += l.find("Pedido concluído com falhas em ") != std::string::npos && l.find(esperado) != std::string::npos;
      limpos += l.find("Pedido concluído em ") != std::string::npos;
    }
    EXPECT_EQ(com_falhas, 1u) << testing::PrintToString(console);
    EXPECT_EQ(limpos, 0u);
  }
}

// The fills are written while the marker's height is clamped; what changes in the meantime (an
// extra floor, the lava hold, settings the fills cannot be written from) counts, as when they were
// written after the marker: the game gets the fills of the State as it stands once the marker is
// ready, or none, with the failure raised.
TEST(PedidoBloco, FillsDoEstadoQuandoOMarcadorFicaPronto) {
  struct Caso {
    const char* nome;
    std::function<void(principal::State&)> mudar;
    std::vector<std::string> extras;  // of the fills expected
    bool proteger;
    bool falha;
  };
  const Caso casos[] = {
      {"nada muda", [](principal::State&) {}, {}, false, false},
      {"um chão a mais", [](principal::State& s) { s.extras = {"mud"}; }, {"mud"}, false, false},
      {"lava protegida", [](principal::State& s) { s.lava_ate = 1e12; }, {}, true, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CenarioPedido c;
    std::mutex m;
    std::condition_variable cv;
    bool mudou = false;
    c.jogo.antes = [&](const std::string& cmd) {
      if (cmd.find("store result score @s tfy") == std::string::npos) return;
      c.laco.postar([&] {
        caso.mudar(*c.s);
        std::lock_guard lk(m);
        mudou = true;
        cv.notify_all();
      });
      std::unique_lock lk(m);
      cv.wait_for(lk, std::chrono::seconds(5), [&] { return mudou; });
    };
    ASSERT_TRUE(c.pedir());
    ASSERT_TRUE(mudou);
    auto esperado = principal::build_fill_commands(*c.s->cfg(), "stone", caso.extras, false,
                                                   principal::seletor_marcador(principal::tag_marcador(1)),
                                                   caso.proteger);
    std::vector<std::string> fills;
    for (const auto& r : c.jogo.recebidos)
      if (teste::eh_fill(r)) fills.push_back(r);
    std::sort(fills.begin(), fills.end());
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(fills, esperado);
  }
  // Settings the fills cannot be written from: the marker is made, no fill goes, the request fails.
  CenarioPedido c;
  c.a.mudar([](Json& cfg) { cfg["profundidade_abaixo"] = "fundo"; });
  EXPECT_ANY_THROW(c.pedir());
  EXPECT_EQ(c.jogo.indice(teste::eh_fill), c.jogo.recebidos.size());
  EXPECT_EQ(c.jogo.quantos("tfy matches"), 4u);
}

TEST(PedidoBloco, DimensaoBloqueadaEZonaProtegida) {
  {  // player in the Nether, block refused there: nothing but the dimension query
    CenarioPedido c;
    c.a.mudar([](Json& cfg) { principal::bloco_definir(cfg, "stone", {"nether"}, false); });
    c.jogo.regras.push_back([](const std::string& x) -> std::optional<std::string> {
      if (x.find(" Dimension") != std::string::npos)
        return "Streamer01 has the following entity data: \"minecraft:the_nether\"";
      return std::nullopt;
    });
    EXPECT_FALSE(c.pedir());
    EXPECT_EQ(c.s->motivo_recusa.value_or(""), "bloqueado no Nether");
    EXPECT_EQ(c.jogo.indice(teste::eh_fill), c.jogo.recebidos.size());
  }
  {  // dimension not told: the request goes on, the game keeps the Nether out
    CenarioPedido c;
    c.a.mudar([](Json& cfg) { principal::bloco_definir(cfg, "stone", {"nether"}, false); });
    c.jogo.regras.push_back([](const std::string& x) -> std::optional<std::string> {
      if (x.find("Dimension") != std::string::npos || x.find("if entity Streamer01") != std::string::npos)
        return "ERRO sem dados";
      return std::nullopt;
    });
    EXPECT_TRUE(c.pedir());
    std::size_t f = c.jogo.indice(teste::eh_fill);
    ASSERT_LT(f, c.jogo.recebidos.size());
    EXPECT_NE(c.jogo.recebidos[f].find("in minecraft:the_nether unless entity @a[distance=0..]"),
              std::string::npos);
    // The blocked dimensions belong to that request only.
    EXPECT_TRUE(nucleo::_DIMS_BLOQ.get().empty());
  }
  {  // standing inside a protected zone: refused before any announcement
    CenarioPedido c;
    c.a.mudar([](Json& cfg) {
      cfg["zonas_protegidas"] = Json::array({Json{{"nome", "Vila"}, {"x", 0}, {"z", 0}, {"raio", 50}}});
    });
    c.jogo.regras.push_back([](const std::string& x) -> std::optional<std::string> {
      if (x.find(" Pos") != std::string::npos)
        return "Streamer01 has the following entity data: [3.5d, 64.0d, -2.5d]";
      return std::nullopt;
    });
    EXPECT_FALSE(c.pedir());
    EXPECT_EQ(c.s->motivo_recusa.value_or(""), "zona protegida (Vila)");
    EXPECT_EQ(c.jogo.recebidos.size(), 1u);
  }
}

// Only a reply that really lacks the position turns the program-side zone check off; a channel
// failure reaches the caller and an HTTP error of the bridge leaves the check on.
TEST(PedidoBloco, PosicaoQueFalhaNaoDesligaAZona) {
  CenarioPedido c;
  c.a.mudar([](Json& cfg) {
    cfg["zonas_protegidas"] = Json::array({Json{{"nome", "Vila"}, {"x", 0}, {"z", 0}, {"raio", 50}}});
  });
  std::string resposta_pos = "!tempo";
  c.jogo.regras.push_back([&](const std::string& x) -> std::optional<std::string> {
    if (x.find(" Pos") != std::string::npos) return resposta_pos;
    return std::nullopt;
  });
  apoio::CapturaDiario diario;
  auto avisou = [&] { return diario.texto().find("o mod não devolve a sua posição") != std::string::npos; };
  EXPECT_THROW(c.pedir(), plataforma::ErroHttp);
  EXPECT_FALSE(c.s->pos_works.has_value());
  EXPECT_FALSE(avisou());

  resposta_pos = "HTTP 503 erro: ocupado";
  EXPECT_TRUE(c.pedir());
  EXPECT_FALSE(c.s->pos_works.has_value());
  EXPECT_FALSE(avisou());

  // Still asked, so a player inside the zone is still refused here.
  resposta_pos = "Streamer01 has the following entity data: [3.5d, 64.0d, -2.5d]";
  EXPECT_FALSE(c.pedir());
  EXPECT_EQ(c.s->pos_works, true);

  resposta_pos = "No entity was found";
  EXPECT_TRUE(c.pedir());
  EXPECT_EQ(c.s->pos_works, false);
  EXPECT_TRUE(avisou());
}

TEST(PedidoBloco, DivisaoDoAnuncio) {
  using G = std::vector<std::vector<std::string>>;
  const std::vector<std::string> rest = {"chat", "som"};
  struct Caso {
    G stages, nucleo, cauda;
    std::size_t grupo_dos_soltos;
  };
  const Caso casos[] = {
      {G{{"s1"}, {"t"}, {"s2"}}, G{{"s1"}, {"t"}}, G{{"s2"}}, 1},
      {G{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, G{{"a"}, {"b"}}, G{{"c"}, {"d"}, {"e"}}, 1},
      {G{{"a"}, {"b"}}, G{{"a"}, {"b"}}, G{}, 1},
      {G{{"a"}}, G{{"a"}}, G{}, 0},
      {G{}, G{{}}, G{}, 0},
  };
  for (const auto& c : casos) {
    auto d = principal::dividir_anuncio(c.stages, rest);
    EXPECT_EQ(d.nucleo, c.nucleo);
    EXPECT_EQ(d.cauda, c.cauda);
    EXPECT_EQ(d.soltos, rest);
    EXPECT_EQ(d.grupo_dos_soltos, c.grupo_dos_soltos);
  }
}

// The chat line and the sound go out with the title and are part of the head: each held back in
// turn, no fill may leave before its answer. A fill arriving while it is held ends the hold at once
// (and fails the test).
TEST(PedidoBloco, FillsEsperamAsLinhasSoltasDoAnuncio) {
  for (const char* segurado : {"tellraw ", "playsound "}) {
    SCOPED_TRACE(segurado);
    CenarioPedido c;
    std::mutex m;
    std::condition_variable cv;
    bool respondido = false, fill_antes = false, fill = false, titulo_junto = false;
    c.jogo.antes = [&](const std::string& cmd) {
      std::unique_lock lk(m);
      if (teste::eh_fill(cmd)) {
        if (!respondido) fill_antes = true;
        fill = true;
        cv.notify_all();
      }
      // Sent with the title, not after its answer.
      if (cmd.find(" title Streamer01 title ") != std::string::npos && !respondido) titulo_junto = true;
      if (cmd.find(segurado) != std::string::npos) {
        cv.wait_for(lk, std::chrono::milliseconds(300), [&] { return fill; });
        respondido = true;
      }
    };
    ASSERT_TRUE(c.pedir());
    EXPECT_TRUE(respondido);
    EXPECT_TRUE(fill);
    EXPECT_FALSE(fill_antes);
    EXPECT_TRUE(titulo_junto);
    EXPECT_EQ(c.jogo.quantos("tellraw "), 1u);
    EXPECT_EQ(c.jogo.quantos("playsound "), 1u);
  }
}

// The head's title held back well past the marker's chain (its four checks all in): no fill may
// leave before the title's answer, though the chain ended first. A fill arriving while the title
// is held ends the hold at once (and fails the test).
TEST(PedidoBloco, FillsEsperamOTituloQueAcabaDepoisDoMarcador) {
  CenarioPedido c;
  std::mutex m;
  std::condition_variable cv;
  int checagens = 0;
  bool titulo_respondido = false, fill_antes_do_titulo = false, fill = false;
  c.jogo.antes = [&](const std::string& cmd) {
    std::unique_lock lk(m);
    if (!teste::eh_fill(cmd) && cmd.find("distance=0..") != std::string::npos) ++checagens;
    if (teste::eh_fill(cmd)) {
      if (!titulo_respondido) fill_antes_do_titulo = true;
      fill = true;
      cv.notify_all();
    }
    if (cmd.find(" title Streamer01 title ") != std::string::npos) {
      cv.wait_for(lk, std::chrono::milliseconds(300), [&] { return fill; });
      titulo_respondido = true;
    }
  };
  ASSERT_TRUE(c.pedir());
  EXPECT_EQ(checagens, 4);
  EXPECT_TRUE(titulo_respondido);
  EXPECT_TRUE(fill);
  EXPECT_FALSE(fill_antes_do_titulo);
}

TEST(PedidoBloco, TrocaPeloMod) {
  struct Caso {
    const char* nome;
    std::string sonda;
    Json fim;  // null: the mod refused the order
    std::optional<bool> esperado;  // nothing: the fills ran
    std::string motivo;
    // The mod's own client over HTTP, its answer cut halfway: to the order ("/acao") or to the
    // question about its end ("/acoes"); empty: the scripted client above.
    std::string cortada_em = "";
  };
  const std::string cortada = "a resposta do jogo veio cortada (o comando pode ter rodado)";
  const std::vector<Caso> casos = {
      {"feita", "OK 1", Json{{"estado", "feita"}, {"trocados", 256}}, true, ""},
      {"erro do mod", "OK 1", Json{{"estado", "erro"}, {"motivo", "sem mundo"}}, false,
       "o mod não trocou os blocos (erro: sem mundo)"},
      {"cancelada", "OK 1", Json{{"estado", "cancelada"}}, false, "o mod não trocou os blocos (cancelada)"},
      {"protegido", "OK 0", Json{{"estado", "feita"}}, false, "protegido (End, zona ou Stronghold)"},
      {"sem mundo", "SEM_MUNDO", Json{{"estado", "feita"}}, false, "sem jogador no mundo"},
      {"sonda com erro", "ERRO x", Json{{"estado", "feita"}}, std::nullopt, ""},
      {"mod recusou a ordem", "OK 1", nullptr, std::nullopt, ""},
      {"ordem cortada", "OK 1", Json{{"estado", "feita"}}, false, cortada, "/vantiro/v1/acao"},
      {"fim cortado", "OK 1", Json{{"estado", "feita"}}, false, cortada, "/vantiro/v1/acoes"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Kept past the scenario, whose threads may still ask it.
    pares::ServidorHttp mod([&caso](const pares::Pedido& p) {
      pares::Resposta r;
      r.tipo = "application/json";
      if (p.alvo == caso.cortada_em) {
        r.cabecalhos = {{"Content-Length", "40"}};
        r.fluxo = [](pares::Fluxo& f) { f.escrever("{\"ok\": true, \"id\": 7"); };  // closes on return
      } else if (p.alvo == "/vantiro/v1/acao") {
        r.corpo = R"({"ok": true, "id": 7})";
      } else {
        r.corpo = R"({"acoes": [{"id": 7, "estado": "feita", "trocados": 256}]})";
      }
      return r;
    });
    const std::string base = mod.base();
    CenarioPedido c;
    principal::PN.console.limpar();
    c.jogo.regras.push_back([&](const std::string& x) -> std::optional<std::string> {
      if (x.size() >= 4 && x.compare(x.size() - 4, 4, "seed") == 0) return caso.sonda;
      return std::nullopt;
    });
    // The hook outlives nothing of this iteration but `caso`, which the whole test keeps: the
    // scenario's threads may still call it while the scenario is taken down.
    principal::cliente_troca.ligar([&caso, base](const Json&) -> std::optional<principal::ClienteTroca> {
      principal::ClienteTroca cli;
      cli.pedido_troca = [](const Json&, const std::string& bid, const std::vector<std::string>&, bool lava) {
        return Json{{"tipo", "trocar_chunk"}, {"bloco", bid}, {"proteger_lava", lava}};
      };
      cli.acao = [&caso](const Json&) -> Json {
        if (caso.fim.is_null()) throw principal::ErroMod("HTTP 500");
        return Json{{"id", 7}};
      };
      cli.esperar_acao = [&caso](const Json& id, double) -> std::optional<Json> {
        EXPECT_EQ(id, 7);
        return caso.fim;
      };
      if (!caso.cortada_em.empty()) {
        auto mod_cli = std::make_shared<programa::mod_vantiro::Cliente>(base, "chave");
        cli.acao = [mod_cli](const Json& pedido) { return mod_cli->acao(pedido); };
        cli.esperar_acao = [mod_cli](const Json& id, double limite) { return mod_cli->esperar_acao(id, limite); };
      }
      return cli;
    });
    bool r = c.pedir();
    const bool fills = c.jogo.indice(teste::eh_fill) < c.jogo.recebidos.size();
    if (caso.esperado) {
      EXPECT_EQ(r, *caso.esperado);
      EXPECT_FALSE(fills);
      EXPECT_EQ(c.s->motivo_recusa.value_or(""), caso.motivo);
    } else {
      EXPECT_TRUE(fills);
    }
    // What was cut went once, and the request's summary says so.
    std::size_t ordens = 0;
    for (const auto& p : mod.pedidos()) ordens += p.alvo == "/vantiro/v1/acao";
    EXPECT_EQ(ordens, caso.cortada_em.empty() ? 0u : 1u);
    if (!caso.cortada_em.empty()) {
      std::size_t resumo = 0;
      for (const auto& [t, l] : principal::PN.console.copia()) resumo += l == "Pedido de Ana (" + c.s->nome_bloco("stone") + ") pode ter sido feito: " + cortada;
      EXPECT_EQ(resumo, 1u);
    }
  }
}

// The client known without waiting is used as is; the blocking hook is asked only when it is not.
TEST(PedidoBloco, ClienteDaTrocaSemEsperaQuandoSeSabe) {
  struct Caso {
    const char* nome;
    int sem_espera;  // 0: unknown, 1: the mod's client, 2: known to be none
    bool troca;
    int bloqueantes;
  };
  const std::vector<Caso> casos = {
      {"desconhecido", 0, true, 1},
      {"cliente guardado", 1, true, 0},
      {"sem cliente, guardado", 2, false, 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CenarioPedido c;
    c.jogo.regras.push_back([](const std::string& x) -> std::optional<std::string> {
      if (x.size() >= 4 && x.compare(x.size() - 4, 4, "seed") == 0) return "OK 1";
      return std::nullopt;
    });
    int ordens = 0, bloqueantes = 0;
    principal::ClienteTroca cli;
    cli.pedido_troca = [](const Json&, const std::string& bid, const std::vector<std::string>&, bool) {
      return Json{{"tipo", "trocar_chunk"}, {"bloco", bid}};
    };
    cli.acao = [&](const Json&) -> Json {
      ++ordens;
      return Json{{"id", 7}};
    };
    cli.esperar_acao = [](const Json&, double) -> std::optional<Json> {
      return Json{{"estado", "feita"}, {"trocados", 256}};
    };
    principal::cliente_troca.ligar([&](const Json&) -> std::optional<principal::ClienteTroca> {
      ++bloqueantes;
      return cli;
    });
    principal::cliente_troca_sem_espera.ligar(
        [&](const Json&) -> std::optional<std::optional<principal::ClienteTroca>> {
          if (caso.sem_espera == 0) return std::nullopt;
          if (caso.sem_espera == 1) return std::optional<principal::ClienteTroca>(cli);
          return std::optional<principal::ClienteTroca>();
        });
    EXPECT_TRUE(c.pedir());
    principal::cliente_troca_sem_espera.desligar();
    EXPECT_EQ(bloqueantes, caso.bloqueantes);
    EXPECT_EQ(ordens, caso.troca ? 1 : 0);
    EXPECT_EQ(c.jogo.indice(teste::eh_fill) < c.jogo.recebidos.size(), !caso.troca);
  }
}

}  // namespace
