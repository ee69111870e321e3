#include "principal/diagnostico/reinicio.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "atualizador/troca.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/processos_java.hpp"
#include "programa/atualizacao/motor.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/config/config.hpp"
#include "principal/diagnostico/relatorio.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_resumo.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

// Callers pass whole seconds; they are written without a fraction.
std::string texto_da_espera(double espera) {
  if (std::isfinite(espera) && espera == std::floor(espera) && std::fabs(espera) < 1e15)
    return std::to_string(static_cast<long long>(espera));
  return nucleo::repr_real(espera);
}

#ifdef _WIN32
constexpr const char* TEXTO_ABRA_DE_NOVO = "). Abra o INICIAR.bat.";
#else
constexpr const char* TEXTO_ABRA_DE_NOVO = "). Abra o programa de novo.";
#endif



}  // namespace

std::string motivo_do_reinicio(std::string_view motivo) {
  std::string m = nucleo::cortar(nucleo::strip(nucleo::espacos_simples(motivo)), 90);
  return m.empty() ? std::string("correção rápida") : m;
}

AmbienteProcesso ambiente_do_reinicio(AmbienteProcesso env, long pid, const std::string& motivo, bool retomar,
                                      bool sem_janela) {
  env["LUMASTREX_ESPERAR_PID"] = std::to_string(pid);
  env["LUMASTREX_REINICIO_MOTIVO"] = motivo;
  if (retomar)
    env["LUMASTREX_RETOMAR"] = "1";
  else
    env.erase("LUMASTREX_RETOMAR");
  if (sem_janela)
    env["LUMASTREX_FUNDO"] = "1";
  else
    env["LUMASTREX_COM_JANELA"] = "1";
  return env;
}

DependenciasReinicio dependencias_reinicio(State& s) {
  DependenciasReinicio d;
  d.cfg = [&s] { return s.cfg(); };
  d.iniciado = [&s] { return s.iniciado.load(); };
  d.anunciar = [](std::shared_ptr<const json> cfg, std::string cmd) -> nucleo::awaitable<void> {
    auto envio = run_cmd(std::move(cfg), std::move(cmd), 0);
    co_await std::move(envio);
  };
  d.salvar = [](const json& cfg) { save_config(cfg); };
  d.log = [](std::string_view t) { log(t); };
  d.diario = [](std::string_view tag, std::string_view t, bool flag) { diario(tag, t, flag); };
  d.definir_fim = [](const std::string& m) { _FIM.definir(m); };
  d.relatorio_final = [] { escrever_relatorio(true); };
  d.diario_final = [] { diario_final(); };
  d.aviso_bandeja = [](const std::string& t) { aviso_bandeja(t); };
  d.fechar_janelas = [] { return fechar_janelas(); };
  d.iniciar = [](const std::vector<std::string>& cmd, const std::filesystem::path& pasta, const AmbienteProcesso& env) {
    plataforma::lancar_destacado(cmd, pasta, &env);
  };
  d.conferir_troca = [](const std::vector<std::string>& cmd) {
    atualizador::conferir_troca(cmd, programa::atualizacao::chave_do_fabricante());
  };
  // The process's own end at once: its flushes (which end the windows it started), the output
  // streams, and no exit-time writers.
  d.sair = [](int codigo) { nucleo::sair_agora(codigo); };
  d.comando_programa = [] { return std::vector<std::string>{plataforma::executavel_atual().string()}; };
  d.ambiente = [] { return plataforma::ambiente_do_processo(); };
  d.pid = plataforma::id_do_processo();
  d.sem_janela = SEM_JANELA;
  d.base = BASE_DIR;
#ifndef _WIN32
  if (plataforma::entrada_interativa())
    d.aviso_sem_terminal = "O programa reabriu sem este terminal (as mensagens dele não aparecem mais aqui): "
                           "acompanhe pelo painel e pelo diário em " + LOG_PATH.string() + ".";
#endif
  return d;
}

nucleo::awaitable<void> reiniciar_programa(DependenciasReinicio d, std::string motivo_pedido, double espera,
                                           bool salvar, std::optional<std::vector<std::string>> comando) {
  // 1-2. The settings and the reason; the diary and the console say what is coming.
  std::shared_ptr<const json> cfg = d.cfg();
  const std::string motivo = motivo_do_reinicio(motivo_pedido);
  const std::string e = texto_da_espera(espera);
  d.diario("REINICIO", "reiniciando em " + e + "s: " + motivo, false);
  d.log("REINICIANDO em " + e + " segundos: " + motivo);
  // The command that asked for this (the panel's button) gets its answer now: the process ends
  // before the tasks it started do.
  CapturaConsole::responder_agora();
  // 3. The players are told; a game that does not answer changes nothing.
  try {
    const json anuncio = json::array(
        {json{{"text", "⚙ "}, {"color", "gold"}},
         json{{"text", "O programa vai reiniciar em " + e + " segundos (" + motivo +
                           "). Os pedidos de bloco na fila serão descartados."},
              {"color", "yellow"}}});
    nucleo::EstiloJson estilo;
    estilo.ascii = false;
    auto envio = d.anunciar(cfg, "tellraw @a " + nucleo::dumps(anuncio, estilo));
    co_await std::move(envio);
  } catch (...) {
    if (nucleo::e_cancelamento(std::current_exception())) throw;
  }
  // 4-5.
  co_await nucleo::dormir(espera);
  if (salvar) {
    try {
      if (cfg) d.salvar(*cfg);
    } catch (...) {
    }
  }
  // 6. What the new copy gets.
  const AmbienteProcesso env = ambiente_do_reinicio(d.ambiente(), d.pid, motivo, d.iniciado(), d.sem_janela);
  const std::vector<std::string> programa = d.comando_programa();
  // The new copy (or the swapper) starts first: the closing lines are written only once one runs.
  std::vector<std::string> falhas;
  std::string detalhes;  // the failures' own texts, for the diary only
  // One start; on failure the console line made of the failure's text between `antes` and `depois`.
  auto tentar = [&](const std::vector<std::string>& cmd, const std::filesystem::path& pasta, const char* antes,
                    const char* depois, bool troca) {
    try {
      if (troca) d.conferir_troca(cmd);
      d.iniciar(cmd, pasta, env);
      return true;
    } catch (...) {
      const auto falha = std::current_exception();
      const std::string motivo = motivo_da_falha(falha), completo = texto_da_falha(falha);
      if (completo != motivo) detalhes += "\n(" + completo + ")";
      falhas.push_back(antes + motivo + depois);
      d.log(falhas.back());
      return false;
    }
  };
  bool iniciou = false;
  if (comando && !comando->empty()) {
    int pedidas = 0;
    try {
      pedidas = d.fechar_janelas();
    } catch (...) {
    }
    if (pedidas > 0) co_await nucleo::dormir(1.5);
    iniciou = tentar(*comando, std::filesystem::path(comando->front()).parent_path(),
                     "Não consegui abrir o trocador da atualização (", "); reabrindo a versão atual.", true);
  }
  if (!iniciou)
    iniciou = tentar(programa, d.base, "Não consegui abrir o programa de novo (", TEXTO_ABRA_DE_NOVO, false);
  if (!iniciou) {
    // Nothing runs in this copy's place: it stays, and the streamer is told.
    std::string texto;
    for (const auto& f : falhas) texto += (texto.empty() ? "" : "\n") + f;
    d.diario("REINICIO", texto + detalhes + "\nO programa NÃO reiniciou e continua aberto.", true);
    try {
      d.aviso_bandeja("O programa não conseguiu reiniciar e continua aberto.");
    } catch (...) {
    }
    co_return;
  }
  if (!detalhes.empty()) d.diario("REINICIO", "a primeira tentativa falhou:" + detalhes, false);
  if (!d.aviso_sem_terminal.empty()) d.log(d.aviso_sem_terminal);
  // 7-8, 11. From here on there is no way back and nothing yields to other tasks.
  d.definir_fim("reiniciado: " + motivo);
  try {
    d.relatorio_final();
  } catch (...) {
  }
  try {
    d.diario_final();
  } catch (...) {
  }
  d.sair(77);
}

nucleo::awaitable<void> reiniciar_programa(State& state, std::string motivo, double espera, bool salvar,
                                           std::optional<std::vector<std::string>> comando) {
  auto r = reiniciar_programa(dependencias_reinicio(state), std::move(motivo), espera, salvar, std::move(comando));
  co_await std::move(r);
}

void _confirmar_atualizacao() {
  if (!_COMPILADO) return;
  try {
    if (confirmar_atualizacao(std::string(nucleo::versao_programa())))
      diario("ATUALIZACAO", "versão " + std::string(nucleo::versao_programa()) + " abriu direito depois da atualização");
  } catch (...) {
    diario_excecao("confirmar atualização");
  }
}

}  // namespace principal
