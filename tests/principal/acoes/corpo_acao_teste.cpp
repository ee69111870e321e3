// The action runner against the scripted fake game mod, on the manual clock: line order and pacing,
// repetitions, waits, titles, the cage (also cancelled in the middle), refusals and the report.
#include <gtest/gtest.h>
#include <algorithm>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/de_fora.hpp"
#include "tests/principal/apoio/apoio_acao.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "programa/modos/jaula/jaula_logica.hpp"
#include "principal/acoes/jaula.hpp"
#include "principal/jogo/marcador.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace {

using namespace teste_acao;
using principal::EntradaRelatorio;

// The router's engine hooks as the live road plugs them: the runner and the cage-line test (the
// router takes the exclusive hand-over on the State's engine itself).
principal::GanchosAoVivo ganchos_do_motor(principal::State& st) {
  principal::GanchosAoVivo g;
  g.corpo_acao = principal::corpo_acao_ao_vivo(st);
  g.ehjaula = [](std::string_view l) { return programa::jaula_logica::ehjaula(l); };
  return g;
}

std::shared_ptr<const Acao> registro(const Acao& a) { return std::make_shared<const Acao>(a); }

TEST(CorpoAcao, LinhasEmOrdemComEsperaTituloEPlaceholders) {
  Mundo w;
  auto rel = std::make_shared<Relatorio>();
  const Acao a = acao("Rosa Show", {"say oi {nickname} ({quantidade}x {presente})", "@esperar 2,5",
                                    "title @a title {\"text\":\"{presente} de {nickname}\"}", "@ESPERAR 1",
                                    "!give @s minecraft:apple {moedas}"});
  EXPECT_EQ(w.rodar(a, "Ana", 1, rel), json(true));

  const auto c = w.cmds();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].second, "say oi Ana (1x Rosa)");
  EXPECT_EQ(c[1].second, "title @a title {\"text\":\"Rosa de Ana\"}");
  EXPECT_EQ(c[2].second, "execute as Streamer01 at @s run give @s minecraft:apple 1");
  // The waits separate the lines; nothing else holds them back.
  EXPECT_NEAR(c[1].first - c[0].first, 2.5, 0.05);
  EXPECT_NEAR(c[2].first - c[1].first, 1.0, 0.05);

  EXPECT_EQ(rel->total, 3);
  EXPECT_TRUE(rel->falhas.empty());
  EXPECT_EQ(rel->motivo, "");
  ASSERT_TRUE(rel->respostas);
  EXPECT_EQ(*rel->respostas, (std::vector<EntradaRelatorio>{{a.linhas[0], "OK"}, {a.linhas[2], "OK"}, {a.linhas[4], "OK"}}));

  ASSERT_GE(w.console.size(), 4u);
  EXPECT_EQ(w.console[0], "   [Rosa Show] as próximas linhas rodam em 2s");
  EXPECT_EQ(w.console[1], "   [Rosa Show] as próximas linhas rodam em 1s");
  EXPECT_EQ(w.console[2], "   [Rosa Show] 3 de 3 comandos sem erro");
  EXPECT_EQ(w.console[3].rfind("AÇÃO 'Rosa Show' de Ana concluída em 3.5", 0), 0u) << w.console[3];
  EXPECT_EQ(w.st->run_uid, 1);
}

TEST(CorpoAcao, RepeticoesDoComboEIntervalos) {
  struct Caso {
    const char* nome;
    std::vector<std::string> linhas;
    double segurar;
    bool combo;
    long long repeat;
    long long vezes;
    double intervalo_min;  // smallest gap between the first commands of two repetitions
    double intervalo_max;
  };
  const std::vector<Caso> casos = {
      {"combo de 5 colado", {"say {id}"}, 0, true, 5, 5, 0.0, 0.05},
      {"combo com segurar_fila", {"say {id}"}, 1.5, true, 3, 3, 1.5, 1.6},
      {"dano espaça o combo", {"damage @p 1", "say {id}"}, 0, true, 3, 3, 0.55, 0.6},
      {"combo desligado", {"say {id}"}, 0, false, 4, 1, 0, 0},
      {"repeat zero conta um", {"say {id}"}, 0, true, 0, 1, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Mundo w;
    w.config([&](json& j) { j["combo_repetir"] = c.combo; });
    EXPECT_EQ(w.rodar(acao("Combo", c.linhas, {}, c.segurar), "Bia", c.repeat), json(true));
    std::vector<double> t;
    std::vector<std::string> ids;
    for (const auto& [q, cmd] : w.cmds())
      if (cmd.rfind("say ", 0) == 0) {
        t.push_back(q);
        ids.push_back(cmd.substr(4));
      }
    ASSERT_EQ(static_cast<long long>(t.size()), c.vezes);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], std::to_string(i + 1));  // one run id each
    for (std::size_t i = 1; i < t.size(); ++i) {
      EXPECT_GE(t[i] - t[i - 1], c.intervalo_min - 0.011);
      EXPECT_LE(t[i] - t[i - 1], c.intervalo_max);
    }
    const std::string fim = w.console.back();
    EXPECT_EQ(tem(fim, "(" + std::to_string(c.vezes) + " vezes)"), c.vezes > 1) << fim;
  }
}

TEST(CorpoAcao, PausaNoMeioDoComboParaAntesDaProxima) {
  Mundo w;
  w.mod.responder("say 2", ModJogo::erro("sem permissão"));
  w.iniciar(acao("Combo", {"say {id}", "@esperar 1"}), "Bia", 5);
  teste::conduzir(w.l, [&] { return w.contar("say 2") == 1; });
  w.st->paused = true;  // paused while the second repetition waits
  w.ate_o_fim();
  EXPECT_EQ(w.contar("say "), 2);
  EXPECT_EQ(w.resultado, json("erro"));  // the last repetition that ran had a failing line
  const auto& cs = w.console;
  EXPECT_NE(std::find(cs.begin(), cs.end(), "   [Combo] combo parado na 2ª de 5 vezes: o programa foi pausado"), cs.end());
  EXPECT_TRUE(tem(cs.back(), "rodou com falhas em") && tem(cs.back(), "(5 vezes): 1 de 2 comandos falharam")) << cs.back();
}

// The run's closing line says what the game did with its lines, from each reply's reason: done,
// not run (and why) when every line failed, may have run when the replies came cut or late, ran with
// failures (how many) when only some failed.
TEST(CorpoAcao, LinhaDoFimDizOQueOJogoFez) {
  pares::Resposta cortada;
  cortada.cabecalhos = {{"Content-Length", "40"}};
  cortada.fluxo = [](pares::Fluxo& f) { f.escrever("Gave 1 [Apple] to Str"); };  // closed on return
  pares::Resposta calado;
  calado.fechar_sem_resposta = true;
  const pares::Resposta recusa = ModJogo::texto("Unknown or incomplete command, see below for error");
  const pares::Resposta chave = ModJogo::texto("unauthorized", 401);
  const pares::Resposta tempo = ModJogo::texto("TEMPO");
  const std::string CORTADA(programa::minecraft::TEXTO_CORTADA);
  const struct {
    const char* nome;
    std::optional<pares::Resposta> a, b;  // none: "OK"
    std::string inicio, fim;
  } casos[] = {
      {"aceitas", {}, {}, "AÇÃO 'T' de Ana concluída em ", "s"},
      {"recusadas pelo jogo", recusa, recusa, "AÇÃO 'T' de Ana não rodou: Unknown or incomplete command, see below for error", ""},
      {"chave recusada pelo mod", chave, chave,
       "AÇÃO 'T' de Ana não rodou: o mod do jogo não aceitou a chave da API (HTTP 401): confira a chave na aba Conexão", ""},
      {"cortadas", cortada, cortada, "AÇÃO 'T' de Ana pode ter rodado: " + CORTADA, ""},
      // The game had the lines when its time ran out: it may have run them.
      {"tempo esgotado", tempo, tempo, "AÇÃO 'T' de Ana pode ter rodado: o jogo demorou demais para responder", ""},
      {"uma cortada, outra no tempo esgotado", cortada, tempo, "AÇÃO 'T' de Ana pode ter rodado: " + CORTADA, ""},
      {"sem resposta", calado, calado, "AÇÃO 'T' de Ana não rodou: sem resposta", ""},
      {"uma recusada", {}, recusa, "AÇÃO 'T' de Ana rodou com falhas em ", "s: 1 de 2 comandos falharam"},
      {"uma cortada", {}, cortada, "AÇÃO 'T' de Ana rodou com falhas em ",
       "s: 1 de 2 comandos falharam (1 com a resposta cortada: pode ter rodado)"},
      {"uma no tempo esgotado", {}, tempo, "AÇÃO 'T' de Ana rodou com falhas em ",
       "s: 1 de 2 comandos falharam (1 com o tempo esgotado: pode ter rodado)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Mundo w;
    if (c.a) w.mod.responder("say a", *c.a);
    if (c.b) w.mod.responder("say b", *c.b);
    w.rodar(acao("T", {"say a", "say b"}));
    ASSERT_FALSE(w.console.empty());
    const std::string& linha = w.console.back();
    EXPECT_EQ(linha.rfind(c.inicio, 0), 0u) << linha;
    EXPECT_TRUE(linha.ends_with(c.fim)) << linha;
  }
}

TEST(CorpoAcao, JaulaEntreLinhasEUmaVezSoSemCombo) {
  Mundo w;
  w.config([](json& j) { j["combo_repetir"] = false; });
  auto rel = std::make_shared<Relatorio>();
  const Acao a = acao("Castigo", {"say antes", "@JAULA 2", "@jaula 3", "say depois"});
  EXPECT_EQ(w.rodar(a, "Ana", 3, rel), json(true));
  const std::string tag = "qzvj" + principal::SESSAO() + "n" + std::to_string(principal::_jaula_n());
  const auto textos = w.textos();
  ASSERT_GE(textos.size(), 10u);
  EXPECT_EQ(textos.front(), "say antes");
  EXPECT_EQ(textos.back(), "say depois");
  EXPECT_TRUE(tem(textos[1], "qzv_jaula") && tem(textos[1], tag + "v"));
  // The player is put back before the cage goes, and the free notice ends the cage.
  const auto indice = [&textos](const std::string& p) {
    for (std::size_t i = 0; i < textos.size(); ++i)
      if (tem(textos[i], p)) return static_cast<long>(i);
    return -1L;
  };
  const long volta = indice("tag=" + tag + "v,limit=1] run tp Streamer01");
  EXPECT_GE(w.quando("tag=" + tag + "v,limit=1] run tp Streamer01"), 2.0);  // after the 2 s hold
  EXPECT_GT(volta, 0);
  EXPECT_GT(indice("minecraft:air replace minecraft:bedrock"), volta);
  EXPECT_TRUE(tem(textos[textos.size() - 2], "actionbar"));
  EXPECT_EQ(w.contar("run summon minecraft:marker ~ ~ ~ {Tags:[\"qzv_jaula\""), 2);  // the second cage line skipped
  ASSERT_TRUE(rel->respostas);
  EXPECT_EQ(*rel->respostas, (std::vector<EntradaRelatorio>{{"say antes", "OK"}, {"@JAULA 2", "OK 1"}, {"say depois", "OK"}}));
  const auto& cs = w.console;
  EXPECT_NE(std::find(cs.begin(), cs.end(), "   [Castigo] a jaula roda uma vez só (repetir nos combos está desligado)"),
            cs.end());
  EXPECT_FALSE(w.st->_jaula_trava.travada());
}

TEST(CorpoAcao, CancelarDuranteAJaulaAindaSolta) {
  Mundo w;
  principal::GanchosAoVivo g = ganchos_do_motor(*w.st);
  auto porta = principal::porta_motor(*w.st);
  const Acao a = acao("Castigo", {"say antes", "@jaula 30", "say depois"});
  // The action goes through the router's hooks: exclusive (a cage line), then the runner.
  w.tarefa = w.l.iniciar([&]() -> nucleo::awaitable<void> {
    auto entrar = principal::entrar_exclusivo(porta, true, a.nome, "Ana");
    co_await std::move(entrar);
    std::exception_ptr falha;
    try {
      auto ref = registro(a);
      auto corpo = g.corpo_acao(ref, "Ana", "ana", "Rosa", 1, 0, nullptr);
      w.resultado = co_await std::move(corpo);
    } catch (...) {
      falha = std::current_exception();
    }
    principal::sair_exclusivo(porta, true);
    if (falha) std::rethrow_exception(falha);
  });
  // Into the hold: the countdown is showing.
  teste::conduzir(w.l, [&] { return w.contar("PRESO") > 0 && w.contar("title Streamer01 title") > 2; });
  EXPECT_FALSE(porta.queue_gate->definido());
  EXPECT_TRUE(porta.engine_lock->travada());
  w.tarefa.cancelar();
  const std::string tag = "qzvj" + principal::SESSAO() + "n" + std::to_string(principal::_jaula_n());
  teste::conduzir(w.l, [&] { return w.tarefa.terminou() && w.contar("kill @e[type=minecraft:marker,tag=" + tag + "v]") > 0; });
  EXPECT_TRUE(nucleo::e_cancelamento(w.tarefa.falha()));
  EXPECT_GT(w.contar("tag=" + tag + "v,limit=1] run tp Streamer01"), 0);
  EXPECT_GT(w.contar("minecraft:air replace minecraft:bedrock"), 0);
  EXPECT_EQ(w.contar("say depois"), 0);
  EXPECT_EQ(w.contar("actionbar"), 0);  // no free notice after a cancellation
  EXPECT_EQ(w.resultado, json("nada"));
  EXPECT_FALSE(w.st->_jaula_trava.travada());
  EXPECT_FALSE(porta.engine_lock->travada());
  EXPECT_TRUE(porta.queue_gate->definido());
  EXPECT_EQ(*porta.prio_waiting, 0);
}

TEST(CorpoAcao, RelatorioDeLinhasQueFalham) {
  Mundo w;
  w.mod.responder("say erro", ModJogo::erro("proibido"));
  w.mod.responder("say nada", ModJogo::ok("0"));
  w.mod.responder("say desconhecido", ModJogo::texto("Unknown or incomplete command"));
  w.mod.responder("say semjogador", ModJogo::texto("SEM_JOGADOR"));
  w.mod.responder("say ninguem", ModJogo::texto("No player was found"));
  auto rel = std::make_shared<Relatorio>();
  rel->total = 99;
  rel->motivo = "velho";
  rel->falhas = {{"x", std::nullopt}};
  rel->respostas = std::vector<EntradaRelatorio>{{"antiga", "OK"}};
  const Acao a = acao("Falhas", {"say ok", "say erro", "say nada", "@jaula dez", "@programa sumiu",
                                 "say desconhecido", "say semjogador", "say ninguem"});
  EXPECT_EQ(w.rodar(a, "Ana", 1, rel), json("erro"));
  EXPECT_EQ(rel->total, 8);
  EXPECT_EQ(rel->motivo, "");
  EXPECT_EQ(rel->falhas,
            (std::vector<EntradaRelatorio>{{"say erro", "ERRO proibido"},
                                           {"@jaula dez", "ERRO linha @jaula mal escrita"},
                                           {"@programa sumiu", std::nullopt},
                                           {"say desconhecido", "Unknown or incomplete command"},
                                           {"say semjogador", "SEM_JOGADOR"},
                                           {"say ninguem", "No player was found"}}));
  ASSERT_TRUE(rel->respostas);
  ASSERT_EQ(rel->respostas->size(), 9u);  // the old entry kept, the new ones appended
  EXPECT_EQ(rel->respostas->front().linha, "antiga");
  EXPECT_EQ((*rel->respostas)[3], (EntradaRelatorio{"say nada", "OK 0"}));  // "OK 0" is not a failure
  const std::vector<std::string> esperado = {
      "   [Falhas] FALHOU: linha mal escrita: '@jaula dez' (use: @jaula 30)",
      "   [Falhas] FALHOU: '@programa sumiu' não existe (ou o módulo está desligado)",
      "   [Falhas] 2 de 8 comandos sem erro",
      "   [Falhas] FALHOU: say erro -> ERRO proibido",
      "   [Falhas] FALHOU: @jaula dez -> ERRO linha @jaula mal escrita",
      "   [Falhas] FALHOU: @programa sumiu -> sem resposta",
  };
  ASSERT_GE(w.console.size(), esperado.size());
  EXPECT_EQ(std::vector<std::string>(w.console.begin(), w.console.begin() + 6), esperado);
}

// A line whose command word a viewer's name would fill never reaches the game, whatever the draw:
// the runner names it, counts it as failing and goes on with the next line.
TEST(CorpoAcao, LinhaComNomeNoLugarDoComandoNuncaRoda) {
  Mundo w;
  auto rel = std::make_shared<Relatorio>();
  const Acao a = acao("Rosa", {"{nickname} {username}", "say antes", "execute run {rnd:,}{nickname} x",
                               "!{username} y", "say obrigado {nickname}"},
                      {Opcao{1.0, "opção 1", {"execute as @s run {presente} z"}}});
  EXPECT_EQ(w.rodar(a, "op", 1, rel), json("erro"));
  const std::vector<std::string> enviados = w.textos();
  EXPECT_EQ(enviados, (std::vector<std::string>{"say antes", "say obrigado op"}));
  const std::string recusadas[] = {"{nickname} {username}", "execute run {rnd:,}{nickname} x", "!{username} y",
                                    "execute as @s run {presente} z"};
  ASSERT_EQ(rel->falhas.size(), std::size(recusadas));
  for (std::size_t i = 0; i < std::size(recusadas); ++i) {
    SCOPED_TRACE(recusadas[i]);
    EXPECT_EQ(rel->falhas[i].linha, recusadas[i]);
    ASSERT_TRUE(rel->falhas[i].resposta);
    EXPECT_TRUE(rel->falhas[i].resposta->starts_with("ERRO linha recusada: a linha \"" + recusadas[i] + "\""))
        << *rel->falhas[i].resposta;
    EXPECT_TRUE(std::any_of(w.console.begin(), w.console.end(), [&](const std::string& l) {
      return l.starts_with("   [Rosa] RECUSADA: a linha \"" + recusadas[i] + "\"");
    })) << recusadas[i];
  }
}

TEST(CorpoAcao, RecusasAntesDeRodar) {
  const std::string morto = "127.0.0.1:" + std::to_string(pares::porta_livre());
  struct Caso {
    const char* nome;
    std::function<void(Mundo&)> preparar;
    Acao acao;
    std::string motivo;
    std::string console;
  };
  const std::vector<Caso> casos = {
      {"pausado", [](Mundo& w) { w.st->paused = true; }, acao("A", {"say x"}), "pausado",
       "Ação 'A' de Ana ignorada: o programa está em pausa."},
      {"vazia", [](Mundo&) {}, acao("A", {}), "vazia", "Ação 'A' está vazia no acoes_presentes.txt."},
      {"zona protegida",
       [](Mundo& w) {
         w.config([](json& j) { j["zonas_protegidas"] = json::array({{{"nome", "Casa"}, {"x", 0}, {"z", 0}, {"raio", 50}}}); });
         w.mod.responder("data get entity", ModJogo::texto("Streamer01 has the following entity data: [10.5d, 64.0d, -3.2d]"));
       },
       acao("A", {"!fill ~ ~ ~ ~ ~ ~ minecraft:tnt"}), "", "PROTEGIDO: ação 'A' de Ana NÃO executada, você está na zona 'Casa'"},
      // The game refuses the position read: no program error, and with the zones unchecked nothing runs.
      {"zona protegida sem jogo",
       [&morto](Mundo& w) {
         w.config([&morto](json& j) {
           j["zonas_protegidas"] = json::array({{{"nome", "Casa"}, {"x", 0}, {"z", 0}, {"raio", 50}}});
           j["minecraft_api"] = "http://" + morto;
         });
       },
       acao("A", {"!fill ~ ~ ~ ~ ~ ~ minecraft:tnt", "say x"}), "sem_minecraft",
       "Ação 'A' de Ana NÃO executada: o Minecraft não respondeu ao ler a sua posição (não consegui conectar a " + morto +
           "), então não deu para conferir as zonas protegidas."},
      {"sem jogo para o marcador",
       [](Mundo& w) { w.config([](json& j) { j["minecraft_api"] = "http://127.0.0.1:" + std::to_string(pares::porta_livre()); }); },
       acao("A", {"!chunk fill ~0 -1 ~0 ~15 -1 ~15 minecraft:lava"}), "sem_minecraft",
       "Ação 'A': o mod não respondeu ao preparar a chunk."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Mundo w;
    c.preparar(w);
    auto rel = std::make_shared<Relatorio>();
    EXPECT_EQ(w.rodar(c.acao, "Ana", 1, rel), json(false));
    EXPECT_EQ(rel->motivo, c.motivo);
    EXPECT_EQ(rel->total, 0);
    ASSERT_FALSE(w.console.empty());
    EXPECT_EQ(w.console.back(), c.console);
    EXPECT_EQ(w.contar("say x") + w.contar("fill"), 0);
  }
}

TEST(CorpoAcao, ChunkComMarcadorLavaEConferencia) {
  Mundo w;
  w.mod.responder_com([](const std::string& cmd) -> std::optional<pares::Resposta> {
    if (tem(cmd, " if block ~8 ")) return ModJogo::texto("Test passed");
    return std::nullopt;
  });
  auto rel = std::make_shared<Relatorio>();
  w.st->mark_n = 6;
  const Acao a = acao("Lava", {"!chunk fill ~0 -1 ~0 ~15 -1 ~15 minecraft:lava"});
  EXPECT_EQ(w.rodar(a, "Ana", 1, rel), json(true));
  const std::string tag = principal::tag_marcador(7);
  const auto textos = w.textos();
  ASSERT_FALSE(textos.empty());
  EXPECT_TRUE(tem(textos.front(), "tag=" + tag) || tem(textos.front(), tag));
  EXPECT_EQ(textos.back(), "kill @e[type=minecraft:marker,tag=" + tag + "]");
  EXPECT_EQ(w.contar("run fill ~0 -1 ~0 ~15 -1 ~15 minecraft:lava"), 1);
  EXPECT_EQ(w.contar("if block ~8 -1 ~8 minecraft:lava"), 1);
  // Ninety seconds on the monotonic clock: a change of the computer's time neither ends nor prolongs it.
  EXPECT_GT(w.st->lava_ate, nucleo::relogio().monotonico() + 80);
  EXPECT_LT(w.st->lava_ate, nucleo::relogio().monotonico() + 91);
  EXPECT_EQ(w.diario.front(), "Ação 'Lava' põe lava: pedidos do chat não trocam lava por 90s");
  const auto& cs = w.console;
  EXPECT_NE(std::find(cs.begin(), cs.end(), "   [Lava] CONFIRMADO: o meio da chunk (-1) virou LAVA."), cs.end());
  EXPECT_EQ(rel->total, 1);
}

TEST(CorpoAcao, SorteioPassosDeModuloECaes) {
  Mundo w;
  std::vector<double> sorteios = {0.9, 0.1};
  std::size_t i_sorteio = 0;
  principal::ServicosAcao sv;
  sv.aleatorio = [&] { return sorteios[i_sorteio++ % sorteios.size()]; };
  sv.passo_modulo = [](const std::string& nome) -> std::optional<principal::PassoModulo> {
    if (nome == "acao_embaralhar") return principal::PassoModulo([]() -> nucleo::awaitable<bool> { co_return true; });
    if (nome == "acao_quebrar")
      return principal::PassoModulo([]() -> nucleo::awaitable<bool> {
        throw std::runtime_error("sem dados");
        co_return true;
      });
    return std::nullopt;
  };
  principal::definir_servicos_acao(sv);
  auto rel = std::make_shared<Relatorio>();
  const Acao a = acao("Sorte", {"@programa Embaralhar", "@programa quebrar", "summon wolf ~ ~ ~ {Tags:[\"tf_cao\"]}"},
                      {{1.0, "coelho", {"say {sorteado}"}}, {0.0, "nunca", {"say nunca"}}, {3.0, "porco", {"say {sorteado}"}}});
  EXPECT_EQ(w.rodar(a, "Ana", 2, rel), json("erro"));
  EXPECT_EQ(w.contar("say nunca"), 0);
  const auto textos = w.textos();
  std::vector<std::string> says;
  for (const auto& t : textos)
    if (t.rfind("say ", 0) == 0) says.push_back(t);
  EXPECT_EQ(says, (std::vector<std::string>{"say porco", "say coelho"}));  // 0.9 -> weight 3, 0.1 -> weight 1
  EXPECT_TRUE(principal::CAES.visto);
  ASSERT_TRUE(rel->respostas);
  EXPECT_EQ((*rel->respostas)[0], (EntradaRelatorio{"@programa Embaralhar", "OK"}));
  EXPECT_EQ((*rel->respostas)[1], (EntradaRelatorio{"@programa quebrar", std::nullopt}));
  const auto& cs = w.console;
  EXPECT_NE(std::find(cs.begin(), cs.end(), "Sorteio 'Sorte': saiu porco"), cs.end());
  EXPECT_NE(std::find(cs.begin(), cs.end(), "   [Sorte] FALHOU: @programa quebrar: sem dados"), cs.end());

  // Weights that sum to 0: only the own lines run and {sorteado} is empty.
  Mundo w2;
  const Acao b = acao("Zero", {"say [{sorteado}]"}, {{0.0, "x", {"say x"}}});
  EXPECT_EQ(w2.rodar(b), json(true));
  EXPECT_EQ(w2.textos(), std::vector<std::string>{"say []"});
}

TEST(CorpoAcao, PeloRoteadorUmaAcaoExclusivaSeguraOPedidoNoPortao) {
  Mundo w;
  principal::GanchosAoVivo g = ganchos_do_motor(*w.st);
  g.log = [&w](std::string_view t) { w.console.push_back(nucleo::sem_marcas_de_fora(t)); };
  principal::AoVivo av(*w.st, g);
  auto porta = principal::porta_motor(*w.st);

  // A block request already taken from the queue: the worker stops at the gate, then holds the lock.
  double pedido_em = -1;
  auto worker = [&]() -> nucleo::awaitable<void> {
    co_await nucleo::dormir(0.5);
    co_await porta.queue_gate->esperar();
    co_await porta.engine_lock->adquirir();
    pedido_em = w.l.relogio->monotonico() - 1000.0;
    porta.engine_lock->soltar();
  };
  auto ref = registro(acao("Queda", {"say cai", "@esperar 2", "say fim"}, {}, 1.0));
  w.tarefa = w.l.iniciar([&]() -> nucleo::awaitable<void> { co_await av.run_action(ref, "Ana", "ana", "Rosa", 1, 0); });
  auto t_worker = w.l.iniciar(worker);
  teste::conduzir(w.l, [&] { return w.tarefa.terminou() && t_worker.terminou(); });
  EXPECT_EQ(w.textos(), (std::vector<std::string>{"say cai", "say fim"}));
  // The request waits for the lines (2 s) and the queue hold (1 s) of the exclusive action.
  EXPECT_NEAR(pedido_em, 3.0, 0.05);
  EXPECT_TRUE(porta.queue_gate->definido());
  EXPECT_EQ(*porta.prio_waiting, 0);
  const auto& cs = w.console;
  EXPECT_NE(std::find(cs.begin(), cs.end(), "   [Queda] a fila de blocos espera 1s (você está caindo)"), cs.end());
}

}  // namespace

namespace {

}  // namespace
