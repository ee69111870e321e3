#include "principal/partida/contexto_modulos.hpp"

#include "principal/mc/pasta_jogo.hpp"

#include "nucleo/pool.hpp"
#include "nucleo/versao.hpp"
#include "principal/partida/bandeja.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

std::vector<std::string> Servicos::nomes() const {
  std::vector<std::string> r;
  for (const auto& [n, f] : itens_) r.push_back(n);
  return r;
}

namespace {
// One game command on a worker thread; its failure reaches the awaiting module.
nucleo::awaitable<std::string> mc_exec_no_pool(std::shared_ptr<const nlohmann::ordered_json> cfg, std::string cmd) {
  auto fazer = [cfg, cmd] { return mc_exec(*cfg, cmd); };
  co_return co_await nucleo::in_pool(std::move(fazer));
}
}  // namespace

std::shared_ptr<ContextoModulos> contexto_modulos(State& estado) {
  auto ctx = std::make_shared<ContextoModulos>();
  State* s = &estado;
  ctx->cfg = [s] { return s->cfg(); };
  ctx->base = BASE_DIR;
  ctx->versao = nucleo::VERSAO_PROGRAMA;
  ctx->log = [](std::string_view m) { log(m); };
  ctx->diario = [](std::string_view tag, std::string_view m, bool flag) { diario(tag, m, flag); };
  ctx->ao_vivo = [] { return LIVE.ativo.load(); };
  ctx->spawn = [](nucleo::awaitable<void> aw) { return nucleo::spawn(std::move(aw)); };
  ctx->salvar_config = [s] { save_config(*s->cfg()); };
  ctx->dados = DADOS_DIR;

  // The services of this build, in the table's order; the others belong to parts not built yet
  // (LivePix, the world tools, the game watch, the panel, the Bedrock bridge, the action engine).
  auto& t = ctx->servicos;
  t.por<nucleo::awaitable<std::string>(std::string)>(
      "mc_exec", [s](std::string cmd) { return mc_exec_no_pool(s->cfg(), std::move(cmd)); });
  t.por<nucleo::awaitable<std::optional<std::string>>(std::string, int)>(
      "mc_cmd", [s](std::string cmd, int retries) { return run_cmd(*s->cfg(), std::move(cmd), retries); });
  t.por<bool()>("mc_ok", [] { return MCV().mc_ok(); });
  t.por<long long()>("mc_entrou", [] { return MCV().ler(&DadosMCV::entrou_n); });
  t.por<bool()>("pausado", [s] { return s->paused; });
  t.por<void(std::string)>("pendente_menos", [s](std::string u) { s->pendente_menos(u); });
  t.por<bool()>("iniciado", [s] { return s->iniciado; });
  t.por<double()>("inicio_t", [s] { return s->inicio_t; });
  t.por<void(std::string)>("aviso_windows", [](std::string texto) { bandeja_aviso(texto, true); });
  t.por<long long()>("mc_mortes", [] { return MCV().ler(&DadosMCV::morte_n); });
  t.por<std::pair<std::string, std::string>()>("mc_achar", [s] {
    PastaMC a = mc_achar(*s->cfg());
    return std::pair(a.raiz.string(), a.log.string());
  });
  t.por<std::optional<int>()>("painel_porta", []() -> std::optional<int> {
    int p = PN.porta.load();
    return p > 0 ? std::optional<int>(p) : std::nullopt;
  });
  return ctx;
}

bool _modulos_iniciar(State& estado) {
  try {
    auto ctx = contexto_modulos(estado);
    (void)ctx;
  } catch (...) {
    diario_excecao("carregar os módulos");
  }
  return false;
}

}  // namespace principal
