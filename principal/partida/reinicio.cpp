#include "principal/partida/reinicio.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/processos_java.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_resumo.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

// The program's own panel and floating-chat windows; the part that opens them plugs this in.
nucleo::Gancho<int()> fechar_janelas_proprias{"fechar_janelas", "janelas_proprias", 0};

// The wait as the caller gave it: whole seconds without a fraction.
std::string texto_da_espera(double espera) {
  if (std::isfinite(espera) && espera == std::floor(espera) && std::fabs(espera) < 1e15)
    return std::to_string(static_cast<long long>(espera));
  std::ostringstream o;
  o << espera;
  return o.str();
}

}  // namespace

std::string motivo_do_reinicio(std::string_view motivo) {
  std::string m = nucleo::cortar(nucleo::espacos_simples(motivo), 90);
  return m.empty() ? std::string("correção rápida") : m;
}

std::string anuncio_do_reinicio(const std::string& espera, const std::string& motivo) {
  // dump() keeps non-ASCII text as it stands and escapes only what JSON must.
  auto txt = [](const std::string& t) { return nlohmann::json(t).dump(); };
  const std::string aviso = "O programa vai reiniciar em " + espera + " segundos (" + motivo +
                            "). Os pedidos de bloco na fila serão descartados.";
  return "tellraw @a [{\"text\": " + txt("⚙ ") + ", \"color\": \"gold\"}, {\"text\": " + txt(aviso) +
         ", \"color\": \"yellow\"}]";
}

nucleo::awaitable<void> executar_reinicio(PecasReinicio p, std::string motivo_bruto, double espera,
                                           bool salvar, std::optional<std::vector<std::string>> comando) {
  const std::string motivo = motivo_do_reinicio(motivo_bruto);
  const std::string s = texto_da_espera(espera);
  p.diario("REINICIO", "reiniciando em " + s + "s: " + motivo, false);
  p.log("REINICIANDO em " + s + " segundos: " + motivo);
  try {
    co_await p.anunciar(anuncio_do_reinicio(s, motivo));
  } catch (...) {
  }
  if (espera > 0) co_await p.esperar(espera);
  if (salvar) {
    try {
      p.salvar_config();
    } catch (...) {
    }
  }
  Ambiente extra{{"LUMASTREX_ESPERAR_PID", std::to_string(p.pid)}, {"LUMASTREX_REINICIO_MOTIVO", motivo}};
  if (!p.iniciado || p.iniciado()) extra["LUMASTREX_RETOMAR"] = "1";
  extra[p.sem_janela ? "LUMASTREX_FUNDO" : "LUMASTREX_COM_JANELA"] = "1";

  // From here on there is no way back: the process ends with 77 whatever happens.
  try {
    p.definir_fim("reiniciado: " + motivo);
    p.fechar_registros();
  } catch (...) {
  }
  if (comando && !comando->empty()) {
    try {
      if (p.fechar_janelas() > 0) p.pausar(1.5);
    } catch (...) {
    }
    try {
      p.lancar(*comando, std::filesystem::path(comando->front()).parent_path(), extra);
      p.sair(CODIGO_REINICIO);
      co_return;
    } catch (const std::exception& e) {
      p.log(std::string("Não consegui abrir o trocador da atualização (") + e.what() + "); reabrindo a versão atual.");
    }
  }
  try {
    p.lancar(p.comando_programa, p.base, extra);
  } catch (const std::exception& e) {
    p.log(std::string("Não consegui abrir o programa de novo (") + e.what() + "). Abra o INICIAR.bat.");
  }
  p.sair(CODIGO_REINICIO);
}

PecasReinicio pecas_de_reinicio_do_programa() {
  PecasReinicio p;
  p.log = [](std::string_view t) { log(t); };
  p.diario = [](std::string_view tag, std::string_view m, bool problema) { diario(tag, m, problema); };
  p.anunciar = [](std::string cmd) -> nucleo::awaitable<void> {
    State* s = estado_da_partida();
    if (!s) co_return;
    auto cfg = s->cfg();
    co_await run_cmd(*cfg, std::move(cmd), 0);
  };
  p.esperar = [](double segundos) { return nucleo::dormir(segundos); };
  p.pausar = [](double segundos) { std::this_thread::sleep_for(std::chrono::duration<double>(segundos)); };
  p.salvar_config = [] { save_config(*CFG().ler()); };
  p.iniciado = [] {
    State* s = estado_da_partida();
    return !s || s->iniciado.load();
  };
  p.sem_janela = SEM_JANELA;
  p.pid = plataforma::id_do_processo();
  p.definir_fim = [](std::string m) { _FIM.definir(std::move(m)); };
  // The closing lines end with the final live report.
  p.fechar_registros = [] { diario_final(); };
  p.fechar_janelas = [] { return fechar_janelas_proprias(); };
  p.lancar = [](const std::vector<std::string>& cmd, const std::filesystem::path& pasta, const Ambiente& extra) {
    for (const auto& [k, v] : extra) plataforma::definir_variavel(k, v);
    plataforma::lancar_destacado(cmd, pasta);
  };
  p.comando_programa = {plataforma::executavel_atual().string()};
  p.base = BASE_DIR;
  p.sair = [](int codigo) {
    std::fflush(nullptr);
    std::_Exit(codigo);
  };
  return p;
}

}  // namespace principal
