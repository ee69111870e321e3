// Diary entries: the bytes of a line, masking, the console-line tags and what one entry feeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/relato_falha.hpp"
#include "principal/diario/diario.hpp"
#include "apoio/captura.hpp"

using namespace principal;
using teste::T_BASE;

namespace {

struct CasoLinha {
  double t;
  bool flag;
  std::optional<long long> ev;
  std::string tag;
  std::string texto;
  std::size_t limite;
  std::string esperado;
};

}  // namespace

class LinhaDiario : public teste::AmbienteDiario {};

TEST_F(LinhaDiario, BytesDaEntrada) {
  const std::vector<CasoLinha> casos = {
      {T_BASE + 0.2155, false, {}, "INFO", "olá", 4000, "22:13:20.215    INFO        olá\n"},
      {T_BASE + 0.2155, true, 12, "CMD", "x", 4000, "22:13:20.215 !! #12 CMD         x\n"},
      {T_BASE, false, {}, "INFO", "", 4000, "22:13:20.000    INFO        \n"},
      {T_BASE + 0.0078125, false, {}, "ABCDEFGHIJK", "t", 4000, "22:13:20.007    ABCDEFGHIJK t\n"},
      {T_BASE + 0.9999, false, {}, "CRASH-PROGRAMA", "t", 4000, "22:13:20.999    CRASH-PROGRAMA t\n"},
      {T_BASE, false, {}, "INFO", "a\nb", 4000, "22:13:20.000    INFO        a\n      b\n"},
      {T_BASE, false, {}, "INFO", "a\n\nb\n", 4000,
       "22:13:20.000    INFO        a\n      \n      b\n      \n"},
      // The continuation blanks count toward the limit; the cut goes by characters, not bytes.
      {T_BASE, false, {}, "INFO", "ab\ncd", 5, "22:13:20.000    INFO        ab\n  \n"},
      {T_BASE, false, {}, "INFO", "ããããã", 3, "22:13:20.000    INFO        ããã\n"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(compor_entrada(c.t, c.flag, c.ev, c.tag, c.texto, c.limite), c.esperado) << c.texto;

  std::string longo(5000, 'x');
  auto linha = compor_entrada(T_BASE, false, {}, "INFO", longo);
  EXPECT_EQ(linha.size(), 28u + 4000u + 1u);

  EXPECT_EQ(compor_timeline(T_BASE, false, "MORTE", "  caiu\n\t no  void "),
            "22:13:20    MORTE     caiu no void");
  EXPECT_EQ(compor_timeline(T_BASE, true, "CRASH-PROGRAMA", "x"), "22:13:20 !! CRASH-PROGRAMA x");
  EXPECT_EQ(compor_timeline(T_BASE, false, "INFO", longo).size(), 22u + 170u);
}

TEST_F(LinhaDiario, OcultarSegredos) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"livepix segredo abc123 ok", "livepix segredo *** ok"},
      {"LIVEPIX  SECRET Zz9 fim", "LIVEPIX  SECRET *** fim"},
      {R"({"client_secret": "s3cr3t", "x": 1})", R"({"client_secret": "***", "x": 1})"},
      {"client secret=abc,def", "client secret=***,def"},
      {"client_secret abc", "client_secret abc"},        // no ':' or '=': left alone
      {"livepix segredo \"abc\"", "livepix segredo \"abc\""},  // a quote right after the label
      {"nada de mais aqui", "nada de mais aqui"},
      {"ação Client SeCrEt=abc,def", "ação Client SeCrEt=***,def"},  // any case, after accents
      {"pix LivePix SeGrEdO é1", "pix LivePix SeGrEdO ***"},
  };
  for (const auto& [entrada, saida] : casos) {
    EXPECT_EQ(_ocultar(entrada), saida) << entrada;
    EXPECT_EQ(_ocultar(_ocultar(entrada)), saida) << entrada;
  }
  // The words are found at every place of the first blocks of a long entry, behind letters that
  // look like their start ("r", "eg", "ecre").
  for (std::size_t k = 0; k <= 40; ++k) {
    const std::string antes = std::string("rReg ecre RRr").substr(0, std::min<std::size_t>(k, 13)) + std::string(k > 13 ? k - 13 : 0, 'r');
    for (const auto& [entrada, saida] : casos) EXPECT_EQ(_ocultar(antes + entrada), antes + saida) << k << ": " << entrada;
  }
  registrar_segredo("teste_chave", "chave-do-mod-42");
  registrar_segredo("teste_curto", "ab");
  EXPECT_EQ(_ocultar("key=chave-do-mod-42 e ab"), "key=*** e ab");
  registrar_segredo("teste_chave", "nova-chave-77");
  EXPECT_EQ(_ocultar("chave-do-mod-42 nova-chave-77"), "chave-do-mod-42 ***");
  registrar_segredo("teste_chave", "");
  EXPECT_EQ(_ocultar("nova-chave-77"), "nova-chave-77");
}

TEST_F(LinhaDiario, EtiquetaDaLinhaDoConsole) {
  struct Caso {
    std::string linha;
    std::optional<std::pair<std::string, bool>> esperado;
    std::string contador;
  };
  using P = std::pair<std::string, bool>;
  const std::vector<Caso> casos = {
      {"[mc] say oi", std::nullopt, ""},
      {"[debug] x erro", std::nullopt, ""},
      {"fulano: pedra -> nao e um bloco", P{"CHAT-IGN", false}, "chat_nao_bloco"},
      {"fulano não segue você", P{"CHAT-IGN", false}, "chat_nao_segue"},
      {"espere 5s (ignorado)", P{"CHAT-IGN", false}, "chat_espera"},
      {"espere um pouco erro", P{"AVISO", true}, ""},
      {"fulano já tem pedido", P{"CHAT-IGN", false}, "chat_ja_tem"},
      {"stone foi pedido há pouco", P{"CHAT-IGN", false}, "chat_repetido"},
      {"fila cheia e expirou", P{"CHAT-IGN", true}, "chat_cheia"},
      {"Fila cheia", P{"INFO", false}, ""},
      {"bloco proibido: tnt", P{"CHAT-IGN", false}, "chat_proibido"},
      {"comentario de x ignorado", P{"CHAT-IGN", false}, "chat_outro"},
      {"FILA +1 stone", P{"FILA", false}, "chat_aceito"},
      {"ok FILA +1 stone", P{"INFO", false}, ""},
      {"EXECUTANDO stone", P{"FILA", false}, ""},
      {"pedido expirou", P{"EXPIROU", true}, "expirados"},
      {"terminou sem erro", P{"INFO", false}, ""},
      {"ERRO ao falar com o jogo", P{"AVISO", true}, ""},
      {"NÃO RESPONDEU", P{"AVISO", true}, ""},
      {"Exceção no painel", P{"AVISO", true}, ""},
      {"tudo certo", P{"INFO", false}, ""},
      // The game refusing the program's own commands is the streamer's to mend, in any of its words.
      {"CÃES: o jogo recusou os comandos dos cães (“…”); não mando de novo", P{"AVISO", true}, ""},
      {"PROTEÇÃO: o mod do jogo recusou os comandos da proteção (…)", P{"AVISO", true}, ""},
      {"Pedido de … (…) NÃO concluído: o jogo recusou os comandos (…)", P{"AVISO", true}, ""},
      // The dictionary's start-up lines are information, not problems.
      {"Dicionário: pt: lista de reserva embutida (142 blocos) + es: es_es.json indisponível. 462 formas",
       P{"INFO", false}, ""},
      {"Aviso: sem nomes de blocos em 'es' (es_es.json indisponível); esse idioma não vai funcionar.",
       P{"INFO", false}, ""},
      {"Aviso: o jogo não respondeu", P{"AVISO", true}, ""},
      // A repeated follow shows the top's notice again: nothing failed.
      {"SEGUIU DE NOVO: Ana (@ana) — aviso do topo repetido", P{"INFO", false}, ""},
      {"ok SEGUIU DE NOVO: aviso", P{"AVISO", true}, ""},
      {"Ana: 'obisidiana' entendido como 'Obsidiana' (erro de digitação)", P{"INFO", false}, ""},
      // The companion mod's notices are no warning, on either edition; a failure after it still is.
      {"Mod Vantiro 1.2.0 conectado: troca da chunk dentro do jogo e avisos em tempo real.", P{"INFO", false}, ""},
      {"Mod Vantiro bedrock-0.4.0 conectado: troca da chunk dentro do jogo e avisos em tempo real.",
       P{"INFO", false}, ""},
      {"Mod Vantiro 1.2.0 conectado: troca da chunk dentro do jogo e avisos em tempo real. Erro: x",
       P{"AVISO", true}, ""},
      {"ok Mod Vantiro 1.2.0 conectado: troca da chunk dentro do jogo e avisos em tempo real.", P{"AVISO", true}, ""},
      {"Ana: 'obisidiana' (erro de digitação) entendido como", P{"AVISO", true}, ""},
      // A lost change is a problem whatever words the system has for the failure.
      {"Não consegui salvar o config.json (não consegui criar 'config.json.tmp': sem espaço no disco). A "
       "mudança já vale, mas se perde quando o programa fechar.",
       P{"AVISO", true}, ""},
  };
  for (const auto& c : casos) {
    EST.zerar();
    EXPECT_EQ(_classificar_log(c.linha), c.esperado) << c.linha;
    auto tudo = EST.copia();
    if (c.contador.empty()) {
      EXPECT_TRUE(tudo.empty()) << c.linha;
    } else {
      EXPECT_EQ(tudo.size(), 1u) << c.linha;
      EXPECT_EQ(EST.ler(c.contador), 1) << c.linha;
    }
  }
}

class Entrada : public teste::AmbienteDiario {
 protected:
  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    GANCHOS.caixa_marcar = [this](std::string_view tipo, const nlohmann::ordered_json& c) {
      caixa.push_back(std::string(tipo) + " " + c.dump());
    };
    GANCHOS.relatos_registrar = [this](std::string_view tag, std::string_view texto) {
      relatos.push_back(std::string(tag) + "|" + std::string(texto));
      return tag == "EXCECAO" || tag == "CONEXAO";
    };
    GANCHOS.painel_erro = [this](std::string_view tag, std::string_view msg, const Evento* ev) {
      painel.push_back(std::string(tag) + "|" + std::string(msg) + "|" +
                       (ev ? std::to_string(ev->id) : "-"));
    };
    GANCHOS.resumo_ativo = [this] { return live; };
  }
  std::vector<std::string> caixa, relatos, painel;
  bool live = false;
};

TEST_F(Entrada, CombinacoesDeMarcaEContagem) {
  USO.abrir_prob();
  diario("INFO", "nota simples");
  diario("AVISO", "problema livepix segredo abc", true);
  diario("LENTO", "marcado sem contar", true, false);
  diario("CMD", "conta sem marca", false, true);
  diario("AVISO", "fora dos problemas", true, std::nullopt, 4000, false);
  diario("MORTE", "morreu");

  EXPECT_EQ(corpo(),
            "22:13:20.000    INFO        nota simples\n"
            "22:13:20.000 !! AVISO       problema livepix segredo ***\n"
            "22:13:20.000 !! LENTO       marcado sem contar\n"
            "22:13:20.000    CMD         conta sem marca\n"
            "22:13:20.000 !! AVISO       fora dos problemas\n"
            "22:13:20.000    MORTE       morreu\n");
  auto tl = TIMELINE.copia();
  ASSERT_EQ(tl.size(), 4u);
  EXPECT_EQ(tl[0], "22:13:20 !! AVISO     problema livepix segredo ***");
  EXPECT_EQ(tl[3], "22:13:20    MORTE     morreu");
  EXPECT_EQ(EST.ler("falhas"), 3);
  auto f = FALHAS.primeiras(10);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[1].tag, "CMD");
  EXPECT_EQ(f[1].quem, "geral");
  EXPECT_EQ(f[1].ev, 0);
  EXPECT_EQ(caixa, (std::vector<std::string>{R"(aviso {"tag":"AVISO"})", R"(aviso {"tag":"LENTO"})",
                                             R"(aviso {"tag":"AVISO"})"}));
  EXPECT_EQ(painel.size(), 3u);
  EXPECT_EQ(painel[0], "AVISO|problema livepix segredo ***|-");
  EXPECT_EQ(relatos.size(), 3u);
  auto prob = USO.prob();
  ASSERT_TRUE(prob);
  EXPECT_EQ(prob->at("AVISO"), 2);
  EXPECT_EQ(prob->at("LENTO"), 1);

  escrever_problemas();
  auto problemas = apoio::ler_texto(PROBLEMAS_PATH);
  EXPECT_NE(problemas.find("== PROBLEMAS (linhas com !!): 2 =="), std::string::npos) << problemas;
  auto secao = problemas.substr(0, problemas.find("== ÚLTIMAS 40 LINHAS"));
  EXPECT_EQ(secao.find("fora dos problemas"), std::string::npos) << secao;
  EXPECT_NE(secao.find("22:13:20.000 !! LENTO       marcado sem contar\n"), std::string::npos);
}

TEST_F(Entrada, QuedaDeConexaoDuranteALive) {
  diario("AVISO", "TikFinity: caiu às 22h13 (tentativa 3)\nsegunda linha 9");
  EXPECT_TRUE(caixa.empty());
  EXPECT_TRUE(relatos.empty());

  live = true;
  diario("AVISO", "streamerbot: caiu às 22h13 (tentativa 3)\nsegunda linha 9");
  EXPECT_EQ(caixa, (std::vector<std::string>{R"(conexao {"qual":"streamerbot","estado":"caiu"})"}));
  EXPECT_EQ(relatos,
            (std::vector<std::string>{"CONEXAO|streamerbot caiu durante a live: streamerbot: caiu às "
                                      "#h# (tentativa #)"}));
  caixa.clear();
  relatos.clear();
  diario("AVISO", "Streamer.bot caiu", true);
  EXPECT_EQ(caixa, (std::vector<std::string>{R"(aviso {"tag":"AVISO"})",
                                             R"(conexao {"qual":"streamer.bot","estado":"caiu"})"}));
  // The black-box side (with its own report) runs before the entry is offered to the queue.
  EXPECT_EQ(relatos, (std::vector<std::string>{"CONEXAO|Streamer.bot caiu durante a live: Streamer.bot caiu",
                                               "AVISO|Streamer.bot caiu"}));
  caixa.clear();
  diario("INFO", "TikFinity caiu");
  EXPECT_TRUE(caixa.empty());
}

TEST_F(Entrada, AmbienteDoJogoELimites) {
  GANCHOS = Ganchos{};  // early start-up: no black box, no report queue
  for (int i = 0; i < 13; ++i) diario("MC-AMBIENTE", "achado " + std::to_string(i));
  auto amb = MC_AMB.copia();
  ASSERT_EQ(amb.size(), 12u);
  EXPECT_EQ(amb.front(), "achado 1");
  for (int i = 0; i < 401; ++i) diario("X", "f", false, true);
  EXPECT_EQ(EST.ler("falhas"), 401);
  EXPECT_EQ(FALHAS.tamanho(), 400u);
  EXPECT_EQ(FALHAS.primeiras(400).back().texto, "f");
}

TEST_F(Entrada, ExcecaoComTipoETexto) {
  try {
    throw std::runtime_error("deu ruim");
  } catch (...) {
    diario_excecao("tarefa do evento");
  }
  auto c = corpo();
  EXPECT_EQ(c.rfind("22:13:20.000 !! EXCECAO     erro de programa em tarefa do evento:\n      ", 0), 0u) << c;
  EXPECT_NE(c.find("std::runtime_error: deu ruim\n"), std::string::npos) << c;
  EXPECT_EQ(EST.ler("falhas"), 1);
  ASSERT_EQ(relatos.size(), 1u);
  EXPECT_EQ(relatos[0].rfind("EXCECAO|erro de programa em tarefa do evento:", 0), 0u);
}

// A failure handled deep down a chain of calls: the entry keeps the calls nearest the failure and
// the failure's own line, and says how many outer calls it left out.
[[gnu::noinline]] void falhar_no_fundo(int resta) {
  if (resta > 0) {
    falhar_no_fundo(resta - 1);
    asm volatile("");  // keeps the call a real frame
    return;
  }
  try {
    throw std::runtime_error("no fundo");
  } catch (...) {
    diario_excecao("cadeia funda");
  }
}

TEST_F(Entrada, ExcecaoNoFundoDeUmaCadeiaLongaGuardaAFalha) {
  falhar_no_fundo(400);
  auto c = corpo();
  EXPECT_NE(c.find("std::runtime_error: no fundo\n"), std::string::npos) << c;
  // Only calls with a name become lines; a build without names has none to leave out.
  if (c.find("  File \"") != std::string::npos) {
    EXPECT_NE(c.find(" chamadas mais de fora omitidas)\n"), std::string::npos) << c;
  }
  EXPECT_LE(c.size(), 4000u + 80u) << c;
}

// The failure text the error reports read: frames as `File "<module>", line 0, in <function>`
// and the kinds that point at the computer by the names the reports know.
TEST(RelatoDaFalha, QuadrosETiposQueOsRelatosLeem) {
  struct Caso {
    std::function<void()> lancar;
    std::string tipo;
  };
  const std::vector<Caso> casos = {
      {[] { throw std::bad_alloc(); }, "MemoryError: "},
      {[] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "abrir"); }, "PermissionError: "},
      {[] { throw std::system_error(std::make_error_code(std::errc::connection_reset), "ler"); }, "ConnectionResetError: "},
      {[] { throw std::system_error(std::make_error_code(std::errc::timed_out), "esperar"); }, "TimeoutError: "},
      {[] { throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "x"); }, "Exception: "},
      {[] { throw std::runtime_error("deu ruim"); }, "Exception: std::runtime_error: deu ruim"},
  };
  for (const auto& c : casos) {
    std::string texto;
    try {
      c.lancar();
    } catch (...) {
      texto = relato_da_falha();
    }
    const auto linhas = nucleo::splitlines(texto);
    ASSERT_GE(linhas.size(), 2u) << texto;
    EXPECT_EQ(linhas.front(), "Traceback (most recent call last):");
    EXPECT_EQ(linhas.back().rfind(c.tipo, 0), 0u) << texto;
    for (std::size_t i = 1; i + 1 < linhas.size(); ++i) {
      const std::string& l = linhas[i];
      EXPECT_EQ(l.rfind("  File \"", 0), 0u) << l;
      const auto em = l.find("\", line 0, in ");
      ASSERT_NE(em, std::string::npos) << l;
      const std::string funcao = l.substr(em + 14);
      EXPECT_FALSE(funcao.empty()) << l;
      EXPECT_EQ(funcao.find(' '), std::string::npos) << l;
    }
  }
}

TEST_F(Entrada, LogImprimeGuardaEAnota) {
  apoio::capturar_saida();
  log("FILA +1 stone livepix segredo xyz");
  log(std::to_string(42));
  log("[mc] say oi");
  std::string saida = apoio::saida_capturada();
  EXPECT_EQ(saida,
            "[22:13:20] FILA +1 stone livepix segredo ***\n[22:13:20] 42\n[22:13:20] [mc] say oi\n");
  auto console = PN.console.copia();
  ASSERT_EQ(console.size(), 3u);
  EXPECT_EQ(console[0].second, "FILA +1 stone livepix segredo ***");
  EXPECT_EQ(corpo(),
            "22:13:20.000    FILA        FILA +1 stone livepix segredo ***\n"
            "22:13:20.000    INFO        42\n");
  EXPECT_EQ(EST.ler("chat_aceito"), 1);

  DEBUG = true;
  log_file("[debug] detalhe");
  EXPECT_NE(corpo().find("    DEBUG       [debug] detalhe\n"), std::string::npos);

  live = false;
  log_file("TikFinity indisponível");
  live = true;
  log_file("TikFinity indisponível de novo");
  auto c = corpo();
  EXPECT_NE(c.find("22:13:20.000    AVISO       TikFinity indisponível\n"), std::string::npos) << c;
  EXPECT_NE(c.find("22:13:20.000 !! AVISO       TikFinity indisponível de novo\n"), std::string::npos);
  EXPECT_EQ(EST.ler("falhas"), 1);
  for (int i = 0; i < 121; ++i) PN.console.push({0.0, std::to_string(i)});
  EXPECT_EQ(PN.console.tamanho(), 120u);
  EXPECT_EQ(PN.console.copia().front().second, "1");
}

// Lines held back on the loop's thread go out at the loop's next turn, all of them, in their order
// and with their own times, among the entries of other threads; the closing lines take the ones
// still held, so the session's end never loses them.
TEST_F(Entrada, EscritasAdiadasSaemNaVoltaSeguinteEmOrdem) {
  nucleo::Laco laco;
  apoio::capturar_saida();
  laco.postar([&] {
    adiar_escritas();
    log("FILA +1: Ana pediu Pedra (posição 1)");
    agora += 0.5;
    diario("PEDIDO", "Ana | Pedra");
    // Another thread's entry meanwhile: written at once, with whatever was held before it.
    std::thread([] { diario("OUTRA", "de outra thread"); }).join();
    log("EXECUTANDO: Ana -> Pedra");
  });
  laco.rodar_pendentes();
  EXPECT_EQ(apoio::saida_capturada(),
            "[22:13:20] FILA +1: Ana pediu Pedra (posição 1)\n[22:13:20] EXECUTANDO: Ana -> Pedra\n");
  EXPECT_EQ(corpo(),
            "22:13:20.000    FILA        FILA +1: Ana pediu Pedra (posição 1)\n"
            "22:13:20.500    PEDIDO      Ana | Pedra\n"
            "22:13:20.500    OUTRA       de outra thread\n"
            "22:13:20.500    FILA        EXECUTANDO: Ana -> Pedra\n");

  // Game commands' lines held for one turn: written once the answers of that wake-up were handled.
  laco.postar([&] {
    adiar_escritas_nesta_volta();
    diario("CMD", "primeiro");
  });
  laco.postar([&] { diario("CMD", "segundo"); });
  laco.rodar_pendentes();
  const std::string depois = corpo();
  EXPECT_NE(depois.find("CMD         primeiro\n22:13:20.500    CMD         segundo\n"), std::string::npos) << depois;

  // Held when the session ends, before the loop turned again (the handlers that would write them
  // never run: the loop goes first).
  {
    nucleo::Laco outro;
    outro.postar([&] {
      adiar_escritas();
      diario("CMD", "ultimo comando");
      outro.postar([] { diario_final(); });
    });
    outro.rodar_pendentes();
  }
  const std::string c = corpo();
  const auto cmd = c.find("CMD         ultimo comando\n"), fim = c.find("== FIM DA SESSÃO ==");
  ASSERT_NE(cmd, std::string::npos) << c;
  ASSERT_NE(fim, std::string::npos) << c;
  EXPECT_LT(cmd, fim);

  // A loop that stops before the turn that would write them: the thread's next line, outside any
  // loop, takes them first; the next loop on the thread holds and writes its own again.
  for (int rodada = 0; rodada < 2; ++rodada) {
    apoio::capturar_saida();
    {
      nucleo::Laco curto;
      bool feito = false;
      curto.postar([&] {
        adiar_escritas();
        log("retido " + std::to_string(rodada));
        feito = true;
      });
      curto.rodar_ate([&] { return feito; });
    }
    log("fora do laco " + std::to_string(rodada));
    const std::string n = std::to_string(rodada);
    EXPECT_EQ(apoio::saida_capturada(), "[22:13:20] retido " + n + "\n[22:13:20] fora do laco " + n + "\n");
  }
  std::string durante;
  apoio::capturar_saida();
  laco.postar([&] {
    adiar_escritas();
    log("de novo no laco");
    durante = apoio::saida_capturada();
    apoio::capturar_saida();
  });
  laco.rodar_pendentes();
  EXPECT_EQ(durante, "");  // held again, not written at once
  EXPECT_EQ(apoio::saida_capturada(), "[22:13:20] de novo no laco\n");
}

// A viewer's nick or comment with an escape sequence or a line break: one clean console line, one
// diary entry whose own line breaks stay indented under it.
TEST_F(Entrada, TextoDeEspectadorSemSequenciasNemLinhasForjadas) {
  apoio::capturar_saida();
  log("comentario de Ana\x1b[2J\x1b[H: 'pedra\n[22:13:21] RODANDO. Pode ir ao vivo.' -> nao e um bloco");
  std::string saida = apoio::saida_capturada();
  EXPECT_EQ(saida,
            "[22:13:20] comentario de Ana: 'pedra [22:13:21] RODANDO. Pode ir ao vivo.' -> nao e um "
            "bloco\n");
  diario("TIKFINITY", "quadro: \x1b]0;oi\x07nick\r\n22:13:20.000    INFO        forjada");
  EXPECT_EQ(corpo().find('\x1b'), std::string::npos) << corpo();
  EXPECT_NE(corpo().find("TIKFINITY   quadro: nick\n      22:13:20.000    INFO        forjada\n"),
            std::string::npos)
      << corpo();
}

// A viewer's words inside a line are shown as they are, and decide nothing of how the diary files
// it: the tag, the problem mark, the counters and a fallen connection come from the program's words.
TEST_F(Entrada, TextoDeForaNaoDecideEtiquetaNemMarca) {
  using nucleo::de_fora;
  struct Caso {
    std::string linha;        // as the program writes it
    std::string mostrada;     // console, console ring and diary
    std::string tag;
    bool marca;
    std::string contador;     // raised once, or none
  };
  const std::vector<Caso> casos = {
      {"FILA +1: " + de_fora("fila cheia") + " pediu Pedra (posição 1)",
       "FILA +1: fila cheia pediu Pedra (posição 1)", "FILA", false, "chat_aceito"},
      {"FILA +1: " + de_fora("já tem pedido") + " pediu Pedra", "FILA +1: já tem pedido pediu Pedra", "FILA",
       false, "chat_aceito"},
      {"SEGUIDOR NOVO: " + de_fora("Erro404") + " (@" + de_fora("avisogamer") + ") entrou na lista",
       "SEGUIDOR NOVO: Erro404 (@avisogamer) entrou na lista", "INFO", false, ""},
      {"PRESENTE: " + de_fora("Ana") + " mandou '" + de_fora("Falha Rose") + "' x1",
       "PRESENTE: Ana mandou 'Falha Rose' x1", "INFO", false, ""},
      {"comentario de " + de_fora("expirou") + ": " + de_fora("-> nao e um bloco sem erro"),
       "comentario de expirou: -> nao e um bloco sem erro", "INFO", false, ""},
      {"LivePix: " + de_fora("TikFinity indisponível") + " doou R$ 5", "LivePix: TikFinity indisponível doou R$ 5",
       "INFO", false, ""},
      // The program's own words still decide, with a viewer's text beside them.
      {de_fora("Bia") + ": " + de_fora("pedra") + " -> nao e um bloco", "Bia: pedra -> nao e um bloco", "CHAT-IGN",
       false, "chat_nao_bloco"},
      {"Aviso: não consegui dar o kit de " + de_fora("sem erro"), "Aviso: não consegui dar o kit de sem erro",
       "AVISO", true, ""},
      {"fila cheia: " + de_fora("FILA +1"), "fila cheia: FILA +1", "CHAT-IGN", true, "chat_cheia"},
      // Marked twice is marked once; a line break or an escape in it is cleaned as any other.
      {"FILA +1: " + de_fora(de_fora("Erro") + "x") + " pediu", "FILA +1: Errox pediu", "FILA", false,
       "chat_aceito"},
      {"FILA +1: " + de_fora("erro\x1b[2J\nEXECUTANDO") + " pediu", "FILA +1: erro EXECUTANDO pediu", "FILA",
       false, "chat_aceito"},
      // A secret is masked inside it too.
      {"nota: " + de_fora("livepix segredo abcdef") + " salvo", "nota: livepix segredo *** salvo", "INFO", false, ""},
      // The same private character written by a viewer is plain text: it hides nothing.
      {"nick \xEE\x80\x80" "abc< falhou", "nick \xEE\x80\x80" "abc< falhou", "AVISO", true, ""},
      // A nick shaped like a secret's label is masked inside itself: the words after it still count.
      {de_fora("client_secret=abc02") + ": fila cheia, ignorado", "client_secret=***: fila cheia, ignorado",
       "CHAT-IGN", true, "chat_cheia"},
      {"FILA +1: " + de_fora("client_secret=") + " pediu Areia (posição 1)", "FILA +1: client_secret= pediu Areia (posição 1)",
       "FILA", false, "chat_aceito"},
      {"[LivePix] " + de_fora("Client_Secret :") + " doou R$ 5,01: \"" + de_fora("oi") + "\"",
       "[LivePix] Client_Secret : doou R$ 5,01: \"oi\"", "INFO", false, ""},
      {"AÇÃO 'Rosa' de " + de_fora("livepix segredo q07") + " não rodou: falha no servidor",
       "AÇÃO 'Rosa' de livepix segredo *** não rodou: falha no servidor", "AVISO", true, ""},
      // An escape string a viewer left open ends with the viewer's text.
      {"AÇÃO 'T' de " + de_fora("Zed\x1b]0;") + " não rodou: falha", "AÇÃO 'T' de Zed não rodou: falha", "AVISO",
       true, ""},
      {"comentario de " + de_fora("Bia") + ": '" + de_fora("xyz\xC2\x9D zz") + "' -> nao e um bloco",
       "comentario de Bia: 'xyz' -> nao e um bloco", "CHAT-IGN", false, "chat_nao_bloco"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mostrada);
    EST.zerar();
    PN.console.limpar();
    apoio::capturar_saida();
    const std::size_t antes = corpo().size();
    log(c.linha);
    EXPECT_EQ(apoio::saida_capturada(), "[22:13:20] " + c.mostrada + "\n");
    auto console = PN.console.copia();
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].second, c.mostrada);
    EXPECT_EQ(corpo().substr(antes),
              std::string("22:13:20.000 ") + (c.marca ? "!! " : "   ") + nucleo::ljust(c.tag, 11) + " " + c.mostrada + "\n");
    auto contadores = EST.copia();
    if (c.marca) contadores.erase("falhas");
    if (c.contador.empty()) {
      EXPECT_TRUE(contadores.empty());
    } else {
      EXPECT_EQ(contadores.size(), 1u);
      EXPECT_EQ(EST.ler(c.contador), 1);
    }
  }

  // Straight to the diary, and as an entry of its own: the same, the line cleaned piece by piece.
  for (const std::string& l : {"comentario de " + de_fora("Cau") + ": '" + de_fora("xyz\x1b]0;t") + "' -> nao e um bloco",
                               "comentario de " + de_fora("Hugo") + ": '" + de_fora("x\xC2\x9D") + "' -> ignorado (muito longo)"}) {
    EST.zerar();
    const std::size_t antes = corpo().size();
    log_file(l);
    const std::string fim = l.find("Cau") != std::string::npos ? "'xyz' -> nao e um bloco\n" : "'x' -> ignorado (muito longo)\n";
    EXPECT_EQ(corpo().substr(antes).substr(13), "   CHAT-IGN    comentario de " +
                                                    std::string(l.find("Cau") != std::string::npos ? "Cau: " : "Hugo: ") + fim);
    EXPECT_EQ(EST.ler(l.find("Cau") != std::string::npos ? "chat_nao_bloco" : "chat_outro"), 1);
  }
  {
    const std::size_t antes = corpo().size();
    diario("AVISO", "AÇÃO 'T' de " + de_fora("Zed\x1b]0;") + " não rodou: falha no servidor", true);
    EXPECT_EQ(corpo().substr(antes).substr(13), "!! AVISO       AÇÃO 'T' de Zed não rodou: falha no servidor\n");
  }

  // A nick shaped like a connection line marks no connection as fallen, during a live too.
  live = true;
  caixa.clear();
  relatos.clear();
  diario("AVISO", "não consegui mandar o presente de " + de_fora("TikFinity caiu") + " ao jogo", true);
  EXPECT_EQ(caixa, (std::vector<std::string>{R"(aviso {"tag":"AVISO"})"}));
  EXPECT_EQ(relatos, (std::vector<std::string>{"AVISO|não consegui mandar o presente de TikFinity caiu ao jogo"}));
  EXPECT_NE(corpo().find("!! AVISO       não consegui mandar o presente de TikFinity caiu ao jogo\n"),
            std::string::npos);
  caixa.clear();
  diario("AVISO", "TikFinity caiu por " + de_fora("Ana"), true);
  EXPECT_EQ(caixa, (std::vector<std::string>{R"(aviso {"tag":"AVISO"})",
                                             R"(conexao {"qual":"tikfinity","estado":"caiu"})"}));
  // Nothing of a mark reaches the diary: the private character it holds is only the viewer's own.
  const std::string tudo = corpo();
  const std::size_t primeiro = tudo.find("\xEE\x80\x80");
  EXPECT_EQ(primeiro, tudo.find("\xEE\x80\x80" "abc< falhou"));
  EXPECT_EQ(tudo.find("\xEE\x80\x80", primeiro + 1), std::string::npos);
}

TEST_F(Entrada, VariasThreadsNaoPerdemLinhas) {
  GANCHOS = Ganchos{};
  std::vector<std::thread> ts;
  for (int k = 0; k < 4; ++k)
    ts.emplace_back([k] {
      for (int i = 0; i < 200; ++i) diario("T" + std::to_string(k), "linha", true);
    });
  for (auto& t : ts) t.join();
  auto c = corpo();
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 800);
  EXPECT_EQ(EST.ler("falhas"), 800);
  EXPECT_EQ(TIMELINE.tamanho(), 300u);
}
