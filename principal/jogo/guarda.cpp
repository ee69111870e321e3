#include "principal/jogo/guarda.hpp"

#include <exception>
#include <limits>
#include <stdexcept>

#include "nucleo/contexto.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/leitura_cfg.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/jogo/zonas.hpp"

namespace principal {

const std::string& dim_id(std::string_view chave) {
  static const std::string OVERWORLD = "minecraft:overworld", NETHER = "minecraft:the_nether",
                           END = "minecraft:the_end";
  if (chave == "overworld") return OVERWORLD;
  if (chave == "nether") return NETHER;
  if (chave == "end") return END;
  throw std::out_of_range("dimensão desconhecida: " + std::string(chave));
}

std::string guard_prefix(const json& cfg) { return guard_prefix(cfg, nucleo::_DIMS_BLOQ.get()); }

namespace {
std::string montar_guarda(const json& cfg, const std::vector<std::string>& dims_bloq, const Alcance& alcance);
}

std::string guard_prefix(const json& cfg, const std::vector<std::string>& dims_bloq) {
  return montar_guarda(cfg, dims_bloq, {});
}

std::string guard_prefix(const std::shared_ptr<const json>& cfg) {
  // The memo holds its snapshot, so an equal pointer means the same settings.
  struct Memo {
    std::shared_ptr<const json> cfg;
    std::vector<std::string> dims;
    std::string prefixo;
  };
  thread_local Memo memo;
  const std::vector<std::string>& dims = nucleo::_DIMS_BLOQ.ref();
  if (!memo.cfg || memo.cfg != cfg || memo.dims != dims) {
    std::string prefixo = guard_prefix(*cfg, dims);  // a failure keeps nothing
    memo.cfg = cfg;
    memo.dims = dims;
    memo.prefixo = std::move(prefixo);
  }
  return memo.prefixo;
}

std::string guard_prefix_alcance(const json& cfg, const Alcance& alcance) {
  return montar_guarda(cfg, nucleo::_DIMS_BLOQ.get(), alcance);
}

namespace {
std::string montar_guarda(const json& cfg, const std::vector<std::string>& dims_bloq, const Alcance& alcance) {
  const std::string jogador = jogador_cmd(cfg);  // missing name: raised before anything is built
  const bool bloquear_end = ligado(cfg, "bloquear_end");
  std::string g = "execute";
  if (bloquear_end) g += " in minecraft:the_end unless entity @a[distance=0..]";
  for (const std::string& d : dims_bloq) {
    const std::string& id = dim_id(d);
    if (d == "end" && bloquear_end) continue;
    g += " in " + id + " unless entity @a[distance=0..]";
  }
  g += " as " + jogador + " at @s";
  if (ligado(cfg, "stronghold_ao_vivo"))
    g += " unless score #tfsh tfsh matches 1.." + std::to_string(sh_raio_vivo(cfg));
  for (const Zona& z : valid_zones(cfg)) g += " unless entity " + zone_selector(z, alcance);
  g += " run ";
  return g;
}
}  // namespace

std::string guarded(const json& cfg, std::string_view command) {
  return guard_prefix(cfg) + std::string(command);
}

long long sh_raio_vivo(const json& cfg) {
  try {
    auto it = cfg.find(std::string_view("raio_stronghold"));
    auto r = it == cfg.end() ? std::optional<std::int64_t>(128) : nucleo::para_inteiro(*it);
    return r ? std::max<long long>(16, *r) + 16 : 144;
  } catch (const std::exception&) {
    return 144;
  }
}

std::vector<std::string> sh_comandos_atualizar(const json& cfg) {
  return {"scoreboard objectives add tfsh dummy",
          "execute as " + jogador_cmd(cfg) +
              " at @s store result score #tfsh tfsh run locate structure minecraft:stronghold"};
}

namespace {

// The last completed refresh (monotonic: a change of the computer's time must not hold the next
// refresh off) and the refresh now talking to the game; used on the loop's thread only.
struct EstadoStronghold {
  double t = -std::numeric_limits<double>::infinity();
  nucleo::Tarefa em_curso;
};

EstadoStronghold& SHV() {
  static EstadoStronghold e;
  return e;
}

constexpr double INTERVALO_STRONGHOLD = 1.2;

bool cedo_demais() { return nucleo::relogio().monotonico() - SHV().t < INTERVALO_STRONGHOLD; }

nucleo::awaitable<void> medir_stronghold(std::shared_ptr<const json> cfg) {
  std::exception_ptr falha;
  try {
    std::vector<std::string> comandos = sh_comandos_atualizar(*cfg);
    for (const std::string& comando : comandos) {
      // The reply is not read (an "ERRO" is still an answer); the game watch hears of it.
      auto envio = enviar_jogo_no_laco(cfg, comando);
      co_await std::move(envio);
    }
  } catch (...) {
    falha = std::current_exception();
  }
  if (falha) {
    // A game that did not answer leaves `t` old, so the next guarded command tries again.
    if (nucleo::e_cancelamento(falha)) std::rethrow_exception(falha);
    co_return;
  }
  SHV().t = nucleo::relogio().monotonico();
}

}  // namespace

void sh_vivo_esquecer() { SHV().t = -std::numeric_limits<double>::infinity(); }

nucleo::awaitable<void> sh_vivo_atualizar(std::shared_ptr<const json> cfg) {
  if (cedo_demais()) co_return;
  EstadoStronghold& e = SHV();
  // One refresh talks to the game at a time: wait for the one under way, then look again (it
  // may have measured already, or failed and left the turn to the next caller).
  while (e.em_curso.valida() && !e.em_curso.terminou()) {
    nucleo::Tarefa atual = e.em_curso;
    auto fim = atual.aguardar_fim();
    co_await std::move(fim);
    if (cedo_demais()) co_return;
  }
  auto medir = medir_stronghold(std::move(cfg));
  e.em_curso = nucleo::spawn(std::move(medir), nullptr, "stronghold");
  nucleo::Tarefa minha = e.em_curso;
  auto fim = minha.esperar();
  co_await std::move(fim);
}

nucleo::awaitable<void> sh_vivo_atualizar(const json& cfg) {
  if (cedo_demais()) co_return;
  // Copied before any wait: the caller's table may be swapped meanwhile.
  auto aw = sh_vivo_atualizar(std::make_shared<const json>(cfg));
  co_await std::move(aw);
}

}  // namespace principal
