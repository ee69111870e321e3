/*
 * Shows follow and gift notices on Minecraft boss bars that are kept and reused, one for each
 * kind. A notice takes its kind's lock, renames or rebuilds the bar, shows it, waits and hides it.
 * The start-up routine removes old bars and mounts the current ones hidden, and a watcher hides a
 * bar that a notice left behind. They share tables of what each bar was mounted for, whether it
 * may be on screen, and its lock.
 */
#include "principal/jogo/canal_jogo.hpp"
#include "principal/comemoracoes/barras.hpp"

#include <map>
#include <algorithm>
#include <stdexcept>
#include <memory>
#include <set>
#include <vector>

#include "nucleo/de_fora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/texto.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

const std::map<std::string, std::string>& COR_BARRA() {
  static const std::map<std::string, std::string> t = {{"seguir", "green"}, {"presente", "yellow"}};
  return t;
}

constexpr const char* BARRA_APOSENTADA = "tf:aviso";
constexpr std::size_t BARRAS_FIXAS = 2;

// Loop-only tables.
std::map<std::string, std::pair<std::string, std::string>> _BARRA_PRONTA;
// True means "may be on screen": it is set before the show command is sent, and a delivered hide
// sets it back to false.
std::map<std::string, bool> _BARRA_VISIVEL;
std::map<std::string, std::unique_ptr<nucleo::Trava>> _BARRA_LOCKS;

const nucleo::Regex& BARRA_VELHA() {
  static const nucleo::Regex re("tf:[a-z0-9_.+/-]+");
  return re;
}
// Reads the count from the listing reply: "There are 3 custom bossbar(s) active" gives 3. A reply
// without a number does not match.
const nucleo::Regex& CONTAGEM_BARRAS() {
  static const nucleo::Regex re(R"((\d+)\s+custom bossbar)");
  return re;
}

bool diz_barra_desconhecida(const std::string& texto) {
  return nucleo::minusculas(texto).find("unknown bossbar") != std::string::npos;
}

// Reports through a pointer because the grouped coroutines return void. The bool must outlive the
// await; _barra_montar keeps its array in its own frame until the group is done.
nucleo::awaitable<void> quieto_em(std::shared_ptr<const json> cfg, std::string cmd, int tentativas, bool* entregue) {
  RespostaQuieta r = co_await _mc_quiet(std::move(cfg), std::move(cmd), false, tentativas);
  *entregue = r.entregue;
}

// The listing reply: "" when empty, none when sending it failed.
nucleo::awaitable<std::optional<std::string>> listar(std::shared_ptr<const json> cfg) {
  // The job holds its own share of the snapshot, so the settings stay alive while the pool runs
  // the send.
  auto job = [cfg] { return enviar_decoracao(*cfg, "bossbar list"); };
  try {
    co_return co_await nucleo::in_pool(std::move(job));
  } catch (...) {
    // Cancellation has to travel on to stop the task; other failures just mean there is no
    // listing.
    if (nucleo::e_cancelamento(std::current_exception())) throw;
  }
  co_return std::nullopt;
}

}  // namespace

std::string id_barra(const std::string& tipo) {
  for (const auto& [k, id] : BARRAS_ID)
    if (tipo == k) return id;
  throw std::out_of_range("tipo de barra desconhecido: " + tipo);
}

std::string cor_barra(const std::string& tipo) { return COR_BARRA().at(tipo); }

// Creates the lock at first use. The reference stays valid while other kinds are added, until
// _barras_esquecer clears the table.
nucleo::Trava& _barra_lock(const std::string& tipo) {
  auto& t = _BARRA_LOCKS[tipo];
  if (!t) t = std::make_unique<nucleo::Trava>();
  return *t;
}

bool barra_pronta(const std::string& tipo) { return _BARRA_PRONTA.count(tipo) > 0; }
bool barra_visivel(const std::string& tipo) {
  auto it = _BARRA_VISIVEL.find(tipo);
  return it != _BARRA_VISIVEL.end() && it->second;
}
// Destroys the locks too, so no notice may be holding or awaiting one when this is called.
void _barras_esquecer() {
  _BARRA_PRONTA.clear();
  _BARRA_VISIVEL.clear();
  _BARRA_LOCKS.clear();
}

nucleo::awaitable<bool> _barra_montar(std::shared_ptr<const json> cfg, std::string tipo, std::string nome_json) {
  const std::string id = id_barra(tipo);
  const std::string jogador = jogador_cmd(*cfg);
  const std::string cor = cor_barra(tipo);
  std::string cmd_criar = "bossbar add " + id + " " + nome_json;
  // Must come first, as the "set" commands need an existing bar. If the bar already exists the
  // game refuses the "add", and the name command below is what puts the new text on it.
  RespostaQuieta criar = co_await _mc_quiet(cfg, std::move(cmd_criar), false, 2);
  std::string cmd_nomear = "bossbar set " + id + " name " + nome_json;
  RespostaQuieta nomear = co_await _mc_quiet(cfg, std::move(cmd_nomear), false, 2);
  bool entregues[3] = {false, false, false};
  std::vector<nucleo::awaitable<void>> juntos;
  juntos.push_back(quieto_em(cfg, "bossbar set " + id + " players " + jogador, 2, &entregues[0]));
  juntos.push_back(quieto_em(cfg, "bossbar set " + id + " color " + cor, 2, &entregues[1]));
  juntos.push_back(quieto_em(cfg, "bossbar set " + id + " value 100", 2, &entregues[2]));
  co_await nucleo::reunir(std::move(juntos));
  // One undelivered command out of the five is enough to drop the record, so the next notice
  // mounts the bar again.
  const bool ok = criar.entregue && nomear.entregue && entregues[0] && entregues[1] && entregues[2];
  if (ok)
    _BARRA_PRONTA[tipo] = {jogador, cor};
  else
    _BARRA_PRONTA.erase(tipo);
  co_return ok;
}

nucleo::awaitable<bool> _barra_esconder(std::shared_ptr<const json> cfg, std::string tipo) {
  const std::string id = id_barra(tipo);
  std::string esconder = "bossbar set " + id + " visible false";
  RespostaQuieta r = co_await _mc_quiet(std::move(cfg), std::move(esconder), true, 2);
  // The game no longer has this bar, so the record goes and the next notice mounts it anew instead
  // of renaming it.
  if (diz_barra_desconhecida(r.texto)) _BARRA_PRONTA.erase(tipo);
  // An undelivered hide leaves the bar marked visible, which is what makes vigia_barras try again.
  _BARRA_VISIVEL[tipo] = !r.entregue;
  co_return r.entregue;
}

std::string nome_do_aviso(const std::string& nome, const std::string& texto, const std::string& cor_nome) {
  json partes = json::array();
  partes.push_back({{"text", nome}, {"bold", true}, {"color", cor_nome}});
  partes.push_back({{"text", "  " + texto}, {"color", "white"}});
  return nucleo::dumps(partes);
}

nucleo::awaitable<void> mostrar_topo(std::shared_ptr<const json> cfg, std::string nome, std::string texto,
                                     std::string /*cor_barra*/, std::string cor_nome, std::string tipo,
                                     std::optional<double> segundos) {
  const std::string jogador = jogador_cmd(*cfg);
  // Any type other than "seguir" uses the gift bar, so an unknown type does not reach the lookups
  // that throw.
  const std::string kind = tipo == "seguir" ? "seguir" : "presente";
  const std::string id = id_barra(kind);
  double x = 4.0;
  if (segundos) {
    x = *segundos;
  } else if (auto it = cfg->find("segundos_aviso_topo"); it != cfg->end()) {
    auto v = nucleo::para_real(*it);
    if (!v) throw std::invalid_argument("segundos_aviso_topo não é um número: " + it->dump());
    x = *v;
  }
  // A notice stays at least one second: 0.2 becomes 1.0.
  const double seg = std::max(1.0, x);
  const std::string nome_json = nome_do_aviso(nome, texto, cor_nome);

  // Held until the hide is done, so notices of one kind follow each other on their shared bar,
  // while the other kind has its own lock. The settings were read before this, so a bad value
  // raises without touching a bar.
  nucleo::Trava::Posse posse = co_await _barra_lock(kind).trancar();
  auto pronta_para = _BARRA_PRONTA.find(kind);
  // The record must match the current player as well; after a change of player the bar is mounted
  // again for the new one.
  bool pronta = pronta_para != _BARRA_PRONTA.end() &&
                pronta_para->second == std::make_pair(jogador, cor_barra(kind));
  if (pronta) {
    std::string renomear = "bossbar set " + id + " name " + nome_json;
    RespostaQuieta r = co_await _mc_quiet(cfg, std::move(renomear), false, 3);
    if (diz_barra_desconhecida(r.texto) || !r.entregue) pronta = false;
  }
  if (!pronta) {
    auto montar = _barra_montar(cfg, kind, nome_json);
    (void)co_await std::move(montar);
  }
  // Set before the show: if this task dies before its hide, the watcher still hides the bar.
  _BARRA_VISIVEL[kind] = true;
  const std::string mostrar = "bossbar set " + id + " visible true";
  std::string cmd_mostrar = mostrar;
  RespostaQuieta r = co_await _mc_quiet(cfg, std::move(cmd_mostrar), false, 4);
  // One rebuild and one more show are tried. If that fails too, it is logged, and the wait and the
  // hide below still run.
  if (diz_barra_desconhecida(r.texto) || !r.entregue) {
    _BARRA_PRONTA.erase(kind);
    auto remontar = _barra_montar(cfg, kind, nome_json);
    (void)co_await std::move(remontar);
    std::string cmd_de_novo = mostrar;
    RespostaQuieta de_novo = co_await _mc_quiet(cfg, std::move(cmd_de_novo), false, 4);
    if (diz_barra_desconhecida(de_novo.texto) || !de_novo.entregue)
      diario("BARRA",
             "o aviso do topo ('" + kind + "') NÃO chegou ao jogo mesmo refazendo a barra: " +
                 nucleo::de_fora(nucleo::cortar(nome, 30)),
             true);
  }
  // The exception is kept for later because C++ does not allow co_await inside a catch handler,
  // and the bar must be hidden before a cancelled task ends.
  std::exception_ptr cancelado;
  try {
    co_await nucleo::dormir(seg);
  } catch (...) {
    cancelado = std::current_exception();
  }
  auto esconder = _barra_esconder(cfg, kind);
  (void)co_await std::move(esconder);
  if (cancelado) std::rethrow_exception(cancelado);
}

nucleo::awaitable<void> vigia_barras(Palco palco) {
  for (;;) {
    co_await nucleo::dormir(3.0);
    for (const auto& [kind_c, id] : BARRAS_ID) {
      const std::string kind = kind_c;
      if (!barra_visivel(kind)) continue;
      nucleo::Trava& trava = _barra_lock(kind);
      if (!trava.tentar_adquirir()) continue;  // a notice is on it: it hides its own bar
      // Adopts the lock taken just above, so it is released on every way out of this round,
      // including a throw from the hide.
      nucleo::Trava::Posse posse(&trava);
      if (!barra_visivel(kind)) continue;
      const std::shared_ptr<const json> cfg = palco.cfg();
      if (co_await _barra_esconder(cfg, kind))
        diario("BARRA", "a barra '" + kind + "' tinha ficado na tela: escondida de novo", true, false);
    }
  }
}

nucleo::awaitable<void> preparar_barras(Palco palco) {
  const std::shared_ptr<const json> cfg = palco.cfg();
  auto pedir_lista = listar(cfg);
  std::optional<std::string> out = co_await std::move(pedir_lista);
  // Without a listing nothing is mounted here; the first notice finds no record and mounts its own
  // bar.
  if (!out) co_return;
  std::set<std::string> antigas;
  for (const std::string& id : BARRA_VELHA().findall(*out)) antigas.insert(id);
  antigas.insert(BARRA_APOSENTADA);
  // Comes after the inserts so that the bars in use are never among those removed, even when the
  // listing names them.
  for (const auto& [kind, id] : BARRAS_ID) antigas.erase(id);
  for (const std::string& id : antigas) {
    std::string remover = "bossbar remove " + id;
    (void)co_await _mc_quiet(cfg, std::move(remover), true, 1);
  }

  const std::string nome_vazio = nucleo::dumps(json{{"text", " "}});
  for (const auto& [kind_c, id] : BARRAS_ID) {
    const std::string kind = kind_c;
    nucleo::Trava::Posse posse = co_await _barra_lock(kind).trancar();
    auto montar = _barra_montar(cfg, kind, nome_vazio);
    // Hidden while the lock is still held, because a newly added bar is visible by default. The
    // first notice then only has to rename and show it.
    if (co_await std::move(montar)) (void)co_await _barra_esconder(cfg, kind);
  }

  auto pedir_de_novo = listar(cfg);
  const std::string depois = (co_await std::move(pedir_de_novo)).value_or("");
  long long n = 0;
  if (auto m = CONTAGEM_BARRAS().search(depois)) n = nucleo::ler_inteiro(m->grupo(1)).value_or(0);
  // Only the surplus over the two fixed bars is reported: a count of 5 gives 3. A failed listing
  // or one without a number leaves n at 0 and gives no warning.
  if (n > static_cast<long long>(BARRAS_FIXAS)) {
    const std::string k = std::to_string(n - static_cast<long long>(BARRAS_FIXAS));
    log("AVISO: há " + k +
        " barra(s) de chefe VELHA(S) presa(s) no seu mundo (sobras de versões antigas; ficam salvas no mundo). "
        "Para apagar, UMA vez só: no jogo aperte T, digite  /bossbar remove tf:  e aperte TAB. O Minecraft "
        "lista as barras que existem: escolha uma (menos tf:seguir e tf:presente), Enter, e repita até acabar.");
    diario("BARRA", k + " barra(s) velha(s) no mundo (ids desconhecidos)", true, false);
  }
}

}  // namespace principal
