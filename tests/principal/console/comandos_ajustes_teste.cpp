// Settings words: each key with a valid value, an out-of-range one and a value of the wrong type,
// checked on the stored value, the saved settings and the exact confirmation line.
#include <gtest/gtest.h>

#include <filesystem>


#include "tests/principal/apoio/apoio_comandos.hpp"
#include "tests/principal/apoio/falhas_do_sistema.hpp"

namespace {

using principal::Json;
using principal::LinhaResposta;

// Adds nothing to Mesa. Calling the fixture like a function types one console line: afterwards
// saida holds the answers to that line alone, while salvos keeps growing through the test with one
// saved configuration per successful save. That is why the tests compare saida whole but count
// salvos against an earlier size.
class Ajustes : public teste_cmd::Mesa {};

// One typed line and its expected outcome. A null valor turns the row into a refusal, which the
// loop in CadaChave checks along a separate path.
struct CasoAjuste {
  std::string linha;
  std::string chave;
  // The number's type counts as well as its value: decimal settings are written 10.0 or 0.0, whole
  // ones 16 or 0.
  Json valor;          // stored and saved; null: nothing may change
  std::string texto;   // logged confirmation, or the printed usage text when `valor` is null
};

// All rows run in order on one configuration, so each starts from what the rows before it left.
// "profundidade 500" stores 128, and "profundidade dez" must then leave that 128 in place without
// a save. The text for "bedrock nao" quotes 128 blocks, which matches the depth stored by then, so
// look at it when moving the depth rows.
TEST_F(Ajustes, CadaChave) {
  const std::string uso_prof = "Use um número, ex.: profundidade 16";
  // A number outside the range is pulled to the nearest limit and saved, even one with 23 digits
  // or 1e30, while words, "inf" and "nan" are refused. Decimal settings take a comma or a point;
  // whole-number ones refuse both "2.5" and "1,5". The cooldown is rounded only in the text, with
  // halves going to the even number: 2.5 reads as 2 and 3.5 as 4, yet 2.5 and 3.5 are what gets
  // stored.
  const std::vector<CasoAjuste> casos = {
      // profundidade_abaixo: 1..128
      {"profundidade 16", "profundidade_abaixo", 16,
       "Profundidade agora: 16 blocos (vale já no próximo pedido, e fica salvo)"},
      {"profundidade 0", "profundidade_abaixo", 1,
       "Profundidade agora: 1 blocos (vale já no próximo pedido, e fica salvo)"},
      {"profundidade 500", "profundidade_abaixo", 128,
       "Profundidade agora: 128 blocos (vale já no próximo pedido, e fica salvo)"},
      {"profundidade 99999999999999999999999", "profundidade_abaixo", 128,
       "Profundidade agora: 128 blocos (vale já no próximo pedido, e fica salvo)"},
      {"profundidade dez", "profundidade_abaixo", nullptr, uso_prof},
      {"profundidade 2.5", "profundidade_abaixo", nullptr, uso_prof},
      // ate_a_bedrock
      {"bedrock nao", "ate_a_bedrock", false,
       "Trocar tudo até a bedrock (Overworld): NÃO: só 128 blocos para baixo (menos peso no jogo)"},
      {"fundo Ligar", "ate_a_bedrock", true,
       "Trocar tudo até a bedrock (Overworld): SIM (vale já no próximo pedido)"},
      // modo_blocos
      {"modo COLUNA", "modo_blocos", "coluna",
       "Modo: COLUNA (bloco reto do pé para baixo, enche até o ar)"},
      {"modo relevo", "modo_blocos", "relevo",
       "Modo: RELEVO (só troca os blocos que já existem; o formato do terreno fica)"},
      // altura_relevo_acima: 0..255
      {"acima 15", "altura_relevo_acima", 15, "Altura para cima agora: 15 blocos (modo relevo; fica salvo)"},
      {"acima -3", "altura_relevo_acima", 0, "Altura para cima agora: 0 blocos (modo relevo; fica salvo)"},
      {"acima 300", "altura_relevo_acima", 255,
       "Altura para cima agora: 255 blocos (modo relevo; fica salvo)"},
      {"acima x", "altura_relevo_acima", nullptr, "Use um número, ex.: acima 15"},
      // blocos_repetidos_apos: 0..100000, the range the queue reads it in
      {"repetidos 1000", "blocos_repetidos_apos", 1000,
       "Bloco repetido: só depois de 1000 outros blocos (fica salvo)"},
      {"repetidos 99999999", "blocos_repetidos_apos", 100000,
       "Bloco repetido: só depois de 100000 outros blocos (fica salvo)"},
      {"repeticao -3", "blocos_repetidos_apos", 0, "Bloco repetido: LIBERADO (sem regra)"},
      {"repetidos 1,5", "blocos_repetidos_apos", nullptr,
       "Use um número, ex.: repetidos 10   (0 = pode repetir o bloco à vontade)"},
      // cooldown_por_pessoa_segundos: decimal, at least 0, shown rounded
      {"cooldown 2,5", "cooldown_por_pessoa_segundos", 2.5,
       "Cooldown por pessoa agora: 2 segundos (fica salvo)"},
      {"cooldown 3.5", "cooldown_por_pessoa_segundos", 3.5,
       "Cooldown por pessoa agora: 4 segundos (fica salvo)"},
      {"cooldown -4", "cooldown_por_pessoa_segundos", 0.0,
       "Cooldown por pessoa agora: 0 segundos (fica salvo)"},
      {"cooldown 1e30", "cooldown_por_pessoa_segundos", 604800.0,
       "Cooldown por pessoa agora: 604800 segundos (fica salvo)"},
      {"cooldown inf", "cooldown_por_pessoa_segundos", nullptr, "Use um número, ex.: cooldown 60"},
      {"cooldown muito", "cooldown_por_pessoa_segundos", nullptr, "Use um número, ex.: cooldown 60"},
      // segundos_entre_pedidos: decimal, 0..600, shown with a decimal point
      {"intervalo 10", "segundos_entre_pedidos", 10.0, "Intervalo agora: 10.0 segundos (fica salvo)"},
      {"intervalo 0,75", "segundos_entre_pedidos", 0.75, "Intervalo agora: 0.75 segundos (fica salvo)"},
      {"intervalo -1", "segundos_entre_pedidos", 0.0,
       "Intervalo agora: 0.0 segundos (fica salvo) (o valor pedido estava fora da faixa de 0 a 600)"},
      {"intervalo 1e30", "segundos_entre_pedidos", 600.0,
       "Intervalo agora: 600.0 segundos (fica salvo) (o valor pedido estava fora da faixa de 0 a 600)"},
      {"intervalo nan", "segundos_entre_pedidos", nullptr, "Use um número, ex.: intervalo 10"},
      // exigir_presente
      {"exigir true", "exigir_presente", true, "Presente obrigatório: SIM"},
      {"exigir não", "exigir_presente", false, "Presente obrigatório: NÃO (liberado para todo o chat)"},
      {"exigir talvez", "exigir_presente", nullptr, "Use: exigir sim   ou   exigir nao"},
      // limpar_fila_ao_morrer
      {"morte reiniciar", "limpar_fila_ao_morrer", true, "Reiniciar a fila quando você morre: SIM"},
      {"aomorrer off", "limpar_fila_ao_morrer", false, "Reiniciar a fila quando você morre: NÃO"},
      {"morte", "limpar_fila_ao_morrer", nullptr,
       "Use: morte sim   (reinicia a fila quando você morre)   ou   morte nao"},
      // bloquear_end
      {"end bloquear", "bloquear_end", true, "End: BLOQUEADO (nenhum pedido troca blocos no End)"},
      {"end LIBERAR", "bloquear_end", false, "End: LIBERADO (pedidos funcionam no End)"},
      // combo_repetir
      {"combo off", "combo_repetir", false,
       "Repetir ações nos combos: DESLIGADO (a ação roda uma vez por envio, não importa a "
       "quantidade) (fica salvo)"},
      {"combo s", "combo_repetir", true,
       "Repetir ações nos combos: LIGADO (100 rosas = a ação 100 vezes, uma depois da outra) (fica "
       "salvo)"},
      // kit_ao_nascer
      {"kit nao", "kit_ao_nascer", false, "Kit ao renascer / entrar no mundo: NÃO"},
      {"kit on", "kit_ao_nascer", true, "Kit ao renascer / entrar no mundo: SIM"},
      // caes_seguem
      {"caes false", "caes_seguem", false, "Cachorros acompanham você (End/Nether/morte): NÃO"},
      {"cachorros ligar", "caes_seguem", true, "Cachorros acompanham você (End/Nether/morte): SIM"},
      {"caes talvez", "caes_seguem", nullptr,
       "Use: caes sim   (os cachorros do Duviv Ir vão com você ao End/Nether e voltam quando você "
       "morre)   ou   caes nao"},
  };
  for (const auto& c : casos) {
    // A copy taken before the command runs, so a refusal can be compared with the value left by
    // earlier rows rather than with a default.
    Json antes = cfg()[c.chave];
    std::size_t n = salvos.size();
    (*this)(c.linha);
    // A refused line gives one usage text marked false (printed, not logged), adds no save and
    // leaves the key alone. The continue skips the checks below, which expect a save.
    if (c.valor.is_null()) {
      EXPECT_EQ(saida, (std::vector<LinhaResposta>{{false, c.texto}})) << c.linha;
      EXPECT_EQ(salvos.size(), n) << c.linha;
      EXPECT_EQ(cfg()[c.chave], antes) << c.linha;
      continue;
    }
    // Comparing the whole vector also fails on an extra line or on a confirmation that is not
    // marked as logged.
    EXPECT_EQ(saida, (std::vector<LinhaResposta>{{true, c.texto}})) << c.linha;
    // ASSERT, because back() on an empty vector is undefined. It ends the whole test, so the
    // remaining rows do not run after a failure here.
    ASSERT_EQ(salvos.size(), n + 1) << c.linha;
    EXPECT_EQ(salvos.back()[c.chave], c.valor) << c.linha;
    // JSON equality treats 10 and 10.0 as the same number. Only the type check notices "intervalo
    // 10" being saved as an integer instead of a decimal.
    EXPECT_EQ(salvos.back()[c.chave].type(), c.valor.type()) << c.linha;
    // The running configuration must agree with the saved one, since the confirmation promises
    // both an immediate effect and a lasting one.
    EXPECT_EQ(cfg()[c.chave], c.valor) << c.linha;
  }
}

// Switching either rule on switches the other off, so both are never on together; switching one
// off touches nothing else. The steps build on each other: priority on, followers-only off,
// followers-only on (priority drops), priority off.
TEST_F(Ajustes, SeguirEPrioridadeSeExcluem) {
  (*this)("prioridade seguidor sim");
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Seguidor passa na frente da fila: SIM (e 'só seguidores' foi desligado)"});
  EXPECT_EQ(cfg()["prioridade_seguidor"], true);
  EXPECT_EQ(cfg()["exigir_seguir"], false);
  (*this)("exigir seguir nao");  // the off form leaves the other rule alone
  EXPECT_EQ(textos(),
            std::vector<std::string>{"Só seguidores: NÃO (qualquer pessoa do chat pode pedir)"});
  // Still true from the first command. It would be false if the off form cleared both rules.
  EXPECT_EQ(cfg()["prioridade_seguidor"], true);
  (*this)("exigir seguir SIM");
  EXPECT_EQ(textos(),
            std::vector<std::string>{"Só seguidores: SIM (a prioridade de seguidor foi desligada)"});
  EXPECT_EQ(cfg()["exigir_seguir"], true);
  EXPECT_EQ(cfg()["prioridade_seguidor"], false);
  (*this)("prioridade seguidores n");
  EXPECT_EQ(textos(), std::vector<std::string>{"Seguidor passa na frente da fila: NÃO"});
  EXPECT_EQ(cfg()["exigir_seguir"], true);
  // Four commands, four saves: changing both keys at once is a single save, and the last command
  // saves although priority was already off.
  EXPECT_EQ(salvos.size(), 4u);
  EXPECT_EQ(salvos.back()["prioridade_seguidor"], false);

  // A missing word and an unknown one get the same usage text; neither is read as a no.
  for (std::string linha : {"exigir seguir", "exigir seguir talvez"}) {
    (*this)(linha);
    EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                         {false, "Use: exigir seguir sim   ou   exigir seguir nao"}}));
  }
  (*this)("prioridade seguidor 1");
  // "1" does not count as a yes here, although "mundo opcao" accepts it.
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {false, "Use: prioridade seguidor sim   ou   prioridade seguidor nao"}}));
  EXPECT_EQ(salvos.size(), 4u);
}

// The count and the on/off switch are separate keys, so switching off does not lose the count.
// Trace: 50 is cut to 20 and switched on, 3 is stored, 0 only switches off, "sim" brings back 3,
// "desligar" switches off with 3 still kept.
TEST_F(Ajustes, FoguetesGuardaAContagem) {
  (*this)("foguetes 50");
  EXPECT_EQ(cfg()["foguetes_compartilhar"], 20);
  EXPECT_EQ(cfg()["foguetes_compartilhar_ligado"], true);
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Cada compartilhamento da live solta agora 20 foguete(s) (vale já no "
                          "próximo; fica salvo)"});
  (*this)("foguetes 3");
  (*this)("foguetes 0");
  // The zero is not stored as a count. If it were, the "sim" below would switch on zero rockets.
  EXPECT_EQ(cfg()["foguetes_compartilhar"], 3);
  EXPECT_EQ(cfg()["foguetes_compartilhar_ligado"], false);
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Cada compartilhamento da live não solta mais foguete (desligado) (vale já "
                          "no próximo; fica salvo)"});
  (*this)("foguetes sim");
  EXPECT_EQ(cfg()["foguetes_compartilhar_ligado"], true);
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Foguetes por compartilhamento: LIGADOS (3 por compartilhamento) (vale "
                          "já no próximo; fica salvo)"});
  (*this)("foguetes desligar");
  EXPECT_EQ(cfg()["foguetes_compartilhar"], 3);
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Foguetes por compartilhamento: DESLIGADOS (vale já no próximo; fica salvo)"});
  EXPECT_EQ(salvos.size(), 5u);
}

// The give starts at once and its line comes with the game's answer: a refusal never reads as given.
TEST_F(Ajustes, KitSemPalavraEntregaAgora) {
  // The first member is the game's refusal, with nullopt meaning that it accepted. The refusal
  // text is placed unchanged inside the "Kit NÃO saiu" sentence.
  const std::pair<std::optional<std::string>, std::string> casos[] = {
      {std::nullopt, "Kit entregue agora (só o que estava faltando). Para ligar/desligar o automático: kit sim | kit nao"},
      {"o jogo recusou: o jogador não está no mundo", "Kit NÃO saiu: o jogo recusou: o jogador não está no mundo."},
  };
  for (const auto& [recusa, frase] : casos)
    for (std::string linha : {"kit", "kit agora"}) {
      SCOPED_TRACE(linha + " " + frase);
      // Set before the command and before its task runs, so the answer in this round is the one
      // the row expects.
      kit_recusa = recusa;
      std::size_t n = tarefas.size();
      (*this)(linha);
      // The command must have started exactly one task. ASSERT stops here otherwise, before
      // corpos.back() is used.
      ASSERT_EQ(tarefas.size(), n + 1);
      // Nothing may be said yet, because the game has not answered.
      EXPECT_TRUE(textos().empty());
      nucleo::Laco laco;
      // The task body runs only here, on a loop made for this round, and is moved because running
      // it takes ownership. The answer line appears once it finishes.
      nucleo::rodar_ate(laco, std::move(corpos.back()));
      EXPECT_EQ(textos(), std::vector<std::string>{frase});
    }
  // Giving the kit now is an action, not a setting: only "kit sim" and "kit nao" change the
  // configuration.
  EXPECT_TRUE(salvos.empty());
}

// A save that fails (a full disk, a folder named config.json.tmp) is answered in Portuguese where
// the word was typed, instead of the confirmation, which would claim "fica salvo".
TEST_F(Ajustes, FalhaAoSalvarNaoConfirmaEDizPorque) {
  // Replaces the save hook with one that throws, so each line below reaches the failure after its
  // value has been accepted.
  m->salvar_config = [](const Json&) {
    throw std::runtime_error("não consegui criar 'config.json.tmp': sem espaço no disco (No space left on device)");
  };
  // A whole number, a decimal, a yes/no setting and resetfila: the failure must be answered the
  // same way whichever command was typed.
  for (const char* linha : {"acima 20", "intervalo 2.5", "exigir sim", "resetfila 5"}) {
    // The exception has to be caught inside the command; one that escaped would leave the person
    // typing without an answer.
    EXPECT_NO_THROW((*this)(linha)) << linha;
    ASSERT_EQ(saida.size(), 1u) << linha;
    // The exception's text goes between parentheses as it is, hence the double closing one after
    // "device".
    EXPECT_EQ(saida[0].texto,
              "Não consegui salvar o config.json (não consegui criar 'config.json.tmp': sem espaço no disco (No "
              "space left on device)). A mudança já vale, mas se perde quando o programa fechar.")
        << linha;
  }
  // The value is set before the save and is not rolled back when the save fails, which is what the
  // message tells the user.
  EXPECT_EQ(cfg()["altura_relevo_acima"], 20);  // changed in memory, as told
}

// A save the system refuses: its reason in Portuguese where the word was typed; the library's own
// words ("filesystem error: cannot ...", "Permission denied") never reach the console.
TEST_F(Ajustes, FalhaDoSistemaAoSalvarDizOMotivoEmPortugues) {
  for (const auto& c : teste::falhas_do_sistema(std::filesystem::u8path("/dados/config.json.tmp"))) {
    // The lambda holds c by reference, so the hook is valid only within this loop; each round
    // installs its own.
    m->salvar_config = [&](const Json&) { c.lancar(); };
    // From the second round on the value is already 30, and the save must still be tried for the
    // failure to show.
    EXPECT_NO_THROW((*this)("acima 30")) << c.caso;
    ASSERT_EQ(saida.size(), 1u) << c.caso;
    // The reason must equal c.motivo exactly, so any leftover library wording around it fails the
    // comparison.
    EXPECT_EQ(saida[0].texto, "Não consegui salvar o config.json (" + c.motivo +
                                  "). A mudança já vale, mas se perde quando o programa fechar.")
        << c.caso;
  }
}

}  // namespace
