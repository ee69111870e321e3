#include "principal/diario/diario_resumo.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "nucleo/numeros.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/segundos.hpp"

namespace principal {

namespace {
std::atomic<bool> resumo_feito{false};

std::string dois(double v) { return nucleo::fixo(v, 2); }

std::string n(std::string_view chave) { return std::to_string(EST.ler(chave)); }

// Nearest whole number, ties to even, like the original's rounding of the minutes.
std::string minutos(double m) { return nucleo::fixo(m, 0); }
}  // namespace

std::vector<std::string> diario_resumo(bool final, bool emitir) {
  double mins = (segundos::agora() - LIVE_T0) / 60.0;
  auto ped = PED_T.copia();
  double media = 0.0, maior = 0.0;
  if (!ped.empty()) {
    double soma = 0;
    for (double d : ped) soma += d;
    media = soma / static_cast<double>(ped.size());
    maior = *std::max_element(ped.begin(), ped.end());
  }
  std::string titulo = final ? "RESUMO FINAL" : "resumo parcial";
  std::vector<std::string> linhas;
  linhas.push_back(titulo + " | live há " + minutos(mins) + " min | eventos: seguir=" + n("ev_SEGUIR") +
                   " presente=" + n("ev_PRESENTE") + " pedidos=" + n("ev_PEDIDO"));
  linhas.push_back("comentários: entraram na fila=" + n("chat_aceito") +
                   " | ignorados: não é bloco=" + n("chat_nao_bloco") + ", não segue=" +
                   n("chat_nao_segue") + ", espera=" + n("chat_espera") + ", repetido=" +
                   n("chat_repetido") + ", já tem pedido=" + n("chat_ja_tem") + ", fila cheia=" +
                   n("chat_cheia") + ", proibido=" + n("chat_proibido") + ", outros=" +
                   n("chat_outro") + " | expirados=" + n("expirados"));
  linhas.push_back("comandos: total=" + n("cmd_total") + " falhos=" + n("cmd_falho") + " lentos=" +
                   n("cmd_lento") + " sem-mudança=" + n("cmd_semmud") +
                   " | pedidos de bloco concluídos=" + std::to_string(ped.size()) + " (média " +
                   dois(media) + "s, maior " + dois(maior) + "s) | linhas marcadas com !!: " +
                   n("falhas"));
  linhas.push_back("Minecraft: erros no latest.log=" + n("mc_erro") + " | avisos=" + n("mc_aviso") +
                   " | crashes=" + n("mc_crash") + " | quedas de conexão com o mod=" + n("mc_queda"));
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
  try {
    GANCHOS.bandeja_parar();
  } catch (...) {
  }
  try {
    GANCHOS.caixa_marcar("evento", nlohmann::ordered_json{{"tag", "FIM"}});
    GANCHOS.caixa_salvar();
  } catch (...) {
  }
  if (resumo_feito.exchange(true)) return;
  try {
    bool resumo_aberto = GANCHOS.resumo_ativo();
    if (LIVE.ativo.load() || resumo_aberto) GANCHOS.resumo_fechar(LIVE.t());
  } catch (...) {
  }
  try {
    diario_resumo(true, true);
    diario("FIM", "== FIM DA SESSÃO == " + _FIM.ler());
    fechar_diario_arquivo();
    escrever_problemas(true);
    GANCHOS.escrever_relatorio(true);
  } catch (...) {
  }
}

void reiniciar_diario_final() { resumo_feito = false; }

}  // namespace principal
