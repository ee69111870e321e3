/*
 * Builds the run's counter summary and writes the closing lines of the diary. diario_resumo reads
 * the counters in EST, the request durations in PED_T and, in its final form, the failures in
 * FALHAS, and returns the text whether or not it also goes to the diary. diario_final stops the
 * hooked parts, then writes the final summary, the end line with the reason held in _FIM, the
 * problems file and the report. The order matters: the summary must be in the diary before the
 * diary is told that its next line is the last.
 */
#include "principal/diario/diario_resumo.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/comum/pastas.hpp"

namespace principal {

namespace {
// Claimed with an exchange, so when several threads reach diario_final, one of them writes the
// closing lines.
std::atomic<bool> resumo_feito{false};

std::string dois(double v) { return nucleo::fixo(v, 2); }

std::string contagem_em_texto(std::string_view chave) { return std::to_string(EST.ler(chave)); }

// Nearest whole number, ties to even, like the original's rounding of the minutes.
std::string minutos(double m) { return nucleo::fixo(m, 0); }
}  // namespace

std::vector<std::string> diario_resumo(bool final, bool emitir) {
  double mins = (nucleo::relogio().monotonico() - LIVE_T0) / 60.0;
  auto ped = PED_T.copia();
  double media = 0.0, maior = 0.0;
  // With no finished request both figures stay at 0, which also avoids a division by zero.
  // Durations of 2, 3 and 7 seconds give a mean of 4.00 and a longest of 7.00.
  if (!ped.empty()) {
    double soma = 0;
    for (double d : ped) soma += d;
    media = soma / static_cast<double>(ped.size());
    maior = *std::max_element(ped.begin(), ped.end());
  }
  std::string titulo = final ? "RESUMO FINAL" : "resumo parcial";
  std::vector<std::string> linhas;
  // ev_new raises these counters under "ev_" plus the event's kind, so a kind renamed at its
  // caller must be renamed here too.
  linhas.push_back(titulo + " | live há " + minutos(mins) + " min | eventos: seguir=" + contagem_em_texto("ev_SEGUIR") +
                   " presente=" + contagem_em_texto("ev_PRESENTE") + " pedidos=" + contagem_em_texto("ev_PEDIDO"));
  linhas.push_back("comentários: entraram na fila=" + contagem_em_texto("chat_aceito") +
                   " | ignorados: não é bloco=" + contagem_em_texto("chat_nao_bloco") + ", não segue=" +
                   contagem_em_texto("chat_nao_segue") + ", espera=" + contagem_em_texto("chat_espera") + ", repetido=" +
                   contagem_em_texto("chat_repetido") + ", já tem pedido=" + contagem_em_texto("chat_ja_tem") + ", fila cheia=" +
                   contagem_em_texto("chat_cheia") + ", proibido=" + contagem_em_texto("chat_proibido") + ", outros=" +
                   contagem_em_texto("chat_outro") + " | expirados=" + contagem_em_texto("expirados"));
  linhas.push_back("comandos: total=" + contagem_em_texto("cmd_total") + " falhos=" + contagem_em_texto("cmd_falho") + " lentos=" +
                   contagem_em_texto("cmd_lento") + " sem-mudança=" + contagem_em_texto("cmd_semmud") +
                   " | pedidos de bloco concluídos=" + std::to_string(ped.size()) + " (média " +
                   dois(media) + "s, maior " + dois(maior) + "s) | linhas marcadas com !!: " +
                   contagem_em_texto("falhas"));
  linhas.push_back("Minecraft: erros no latest.log=" + contagem_em_texto("mc_erro") + " | avisos=" + contagem_em_texto("mc_aviso") +
                   " | crashes=" + contagem_em_texto("mc_crash") + " | quedas de conexão com o mod=" + contagem_em_texto("mc_queda"));
  if (final) {
    auto falhas = FALHAS.primeiras(80);
    if (!falhas.empty()) {
      linhas.push_back("LISTA DE FALHAS (número do evento | tipo | quem | o quê):");
      for (const auto& f : falhas)
        linhas.push_back("  #" + std::to_string(f.ev) + " | " + f.tag + " | " + f.quem + " | " +
                         f.texto);
    }
  }
  if (emitir)
    for (const auto& l : linhas) diario("RESUMO", l);
  return linhas;
}

void diario_final() {
  // Each group of steps has its own try, so a hook that throws here does not keep the later groups
  // from running.
  try {
    GANCHOS.bandeja_parar();
  } catch (...) {
  }
  try {
    GANCHOS.caixa_marcar("evento", nlohmann::ordered_json{{"tag", "FIM"}});
    GANCHOS.caixa_salvar();
  } catch (...) {
  }
  // The hooks above run at every call, the steps below at the first one only.
  if (resumo_feito.exchange(true)) return;
  try {
    bool resumo_aberto = GANCHOS.resumo_ativo();
    if (LIVE.ativo.load() || resumo_aberto) GANCHOS.resumo_fechar(LIVE.t());
  } catch (...) {
  }
  try {
    diario_resumo(true, true);
    // The end line is the file's last, even with another thread writing in the same instant.
    fechar_diario_apos_a_proxima();
    diario("FIM", "== FIM DA SESSÃO == " + _FIM.ler());
    descarregar_escritas();
    fechar_diario_arquivo();
    // This can follow the closing of the diary file because it adds no diary line: it takes the
    // summary with `emitir` false.
    escrever_problemas(true);
    GANCHOS.escrever_relatorio(true);
  } catch (...) {
  }
}

void reiniciar_diario_final() { resumo_feito = false; }

}  // namespace principal
