#include "principal/comemoracoes/decoracao.hpp"

#include <array>
#include <exception>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/leitura_cfg.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/comum/texto_falha.hpp"

namespace principal {

namespace {

// Harmless refusals: the game got the command and had nothing to do.
constexpr std::array<std::string_view, 10> _BENIGNO = {
    "already exists", "unknown bossbar", "nothing changed", "já existe",   "ja existe",
    "nada mudou",     "desconhecid",     "nenhuma barra",   "não existe",  "nao existe",
};

const nucleo::Regex& padrao_ocupado() {
  static const nucleo::Regex re(R"(HTTP (429|5\d\d))");
  return re;
}
const nucleo::Regex& padrao_erro() {
  static const nucleo::Regex re("rror|nknown|nvalid|xpected|ncorrect");
  return re;
}

constexpr double PAUSA_TENTATIVA = 0.3;
std::mutex ganchos_m;
ExecutorComandos executor;
EnviadorBloqueante enviador;
ContagemComandos contagem;

// The program's command runner, with the settings snapshot held for the whole call.
nucleo::awaitable<std::optional<std::string>> executor_padrao(std::shared_ptr<const json> cfg, std::string cmd, int retries) {
  co_return co_await run_cmd(std::move(cfg), std::move(cmd), retries);
}

void contar_est(std::string_view nome) {
  std::function<void(std::string_view)> f;
  {
    std::lock_guard lk(ganchos_m);
    f = contagem.est;
  }
  if (f)
    f(nome);
  else
    EST.mais_um(nome);
}

void contar_evento() {
  std::function<void()> f;
  {
    std::lock_guard lk(ganchos_m);
    f = contagem.evento_cmd;
  }
  if (f)
    f();
  else if (auto ev = evento_atual())
    ++ev->cmds;
}

nucleo::awaitable<void> executar_e_esquecer(std::shared_ptr<const json> cfg, std::string cmd) {
  (void)co_await executar_comando(std::move(cfg), std::move(cmd), 1);
}

}  // namespace

void definir_executor_comandos(ExecutorComandos f) {
  std::lock_guard lk(ganchos_m);
  executor = std::move(f);
}

void definir_enviador_quiet(EnviadorBloqueante f) {
  std::lock_guard lk(ganchos_m);
  enviador = std::move(f);
}

void definir_contagem_comandos(ContagemComandos c) {
  std::lock_guard lk(ganchos_m);
  contagem = std::move(c);
}

nucleo::awaitable<std::optional<std::string>> executar_comando(std::shared_ptr<const json> cfg, std::string cmd, int retries) {
  ExecutorComandos f;
  {
    std::lock_guard lk(ganchos_m);
    f = executor;
  }
  if (f) co_return co_await f(*cfg, std::move(cmd), retries);
  co_return co_await executor_padrao(std::move(cfg), std::move(cmd), retries);
}

nucleo::PoolTrabalho& pool_enfeites() {
  // A frozen game holds each decoration command for the whole command wait: a burst of bars and
  // notices then waits in this pool's line instead of holding a thread each for nothing it shows.
  static auto* p = new nucleo::PoolTrabalho(3, "enfeite");
  return *p;
}

std::string enviar_decoracao(const json& cfg, const std::string& cmd) {
  EnviadorBloqueante f;
  {
    std::lock_guard lk(ganchos_m);
    f = enviador;
  }
  return f ? f(cfg, cmd) : mc_exec(cfg, cmd);
}

bool resposta_benigna(std::string_view texto) {
  const std::string low = nucleo::minusculas(texto);
  for (std::string_view m : _BENIGNO)
    if (low.find(m) != std::string::npos) return true;
  return false;
}

nucleo::awaitable<RespostaQuieta> _mc_quiet(std::shared_ptr<const json> cfg, std::string cmd, bool ignorar_tudo, int tentativas) {
  // The send may still be running on its worker after this task is gone: it holds the snapshot and
  // its own copy of the line.
  auto linha = std::make_shared<const std::string>(cmd);
  const int n = std::max(1, tentativas);
  std::string out;
  std::exception_ptr err;
  auto texto_de = [&] { return err ? texto_da_falha(err) : out; };
  for (int i = 0; i < n; ++i) {
    auto job = [cfg, linha] { return enviar_decoracao(*cfg, *linha); };
    const double saiu = nucleo::relogio().monotonico();
    // Counted among the waiting commands: a game that freezes while only celebrations go out is
    // told within the freeze limit, not at the probe's time-out.
    const EsperaDoJogo espera(saiu, *linha);
    try {
      out = co_await nucleo::in_pool_em(pool_enfeites(), std::move(job));
      err = nullptr;
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      out.clear();
      err = std::current_exception();
    }
    // The game's answer, or its refused connection, is news for the game watch from this road too.
    contar_ao_vigia(err, saiu);
    const std::string texto = texto_de();
    if (!err && !padrao_ocupado().match(texto)) break;
    if (resposta_benigna(texto)) break;
    if (i + 1 < n) co_await nucleo::dormir(PAUSA_TENTATIVA);
  }
  const std::string texto = texto_de();
  const bool benigno = resposta_benigna(texto);
  const bool entregue = !err && (benigno || !padrao_ocupado().match(texto));
  const bool ruim = err || texto.rfind("HTTP", 0) == 0 || padrao_erro().encontra(texto);
  contar_est("cmd_total");
  contar_evento();
  if (ruim && !benigno && !ignorar_tudo) {
    contar_est("cmd_falho");
    diario("CMD-TOPO", "FALHOU " + nucleo::cortar(cmd, 90) + " -> " + nucleo::cortar(texto, 120), true);
  }
  co_return RespostaQuieta{texto, entregue};
}


nucleo::awaitable<void> mostrar_titulo(std::shared_ptr<const json> cfg, std::string tit, std::string sub) {
  const std::string times = times_titulo(*cfg);
  const std::string jogador = jogador_cmd(*cfg);
  std::vector<nucleo::awaitable<void>> juntos;
  juntos.push_back(executar_e_esquecer(cfg, "title " + jogador + " times " + times));
  juntos.push_back(executar_e_esquecer(cfg, "title " + jogador + " subtitle " + sub));
  co_await nucleo::reunir(std::move(juntos));
  auto titulo = executar_e_esquecer(cfg, "title " + jogador + " title " + tit);
  co_await std::move(titulo);
  auto de_novo = executar_e_esquecer(cfg, "title " + jogador + " subtitle " + sub);
  co_await std::move(de_novo);
}

}  // namespace principal
