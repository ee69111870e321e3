/*
 * Holds the program's process-wide registers: counters, the live's times, the run's problem counts
 * and settings, failures, durations and slowest commands. The registers implemented here each
 * guard their data with their own mutex and hand out copies, so a caller may keep a result without
 * a lock. The counters are the exception: their atomics are also bumped without the mutex, through
 * pointers that each thread remembers.
 */
#include "principal/comum/compartilhado.hpp"

#include <algorithm>
#include <array>
#include <tuple>

#include "nucleo/relogio.hpp"

namespace principal {

nucleo::Instante instante(double t) {
  return nucleo::Instante(std::chrono::duration_cast<nucleo::Instante::duration>(
      std::chrono::duration<double>(t)));
}

Contadores EST;
PainelEstado PN;
MotivoFim _FIM;
RegistroLive LIVE;
RegistroUso USO;
RegistroSetup SETUP;
RegistroAdmin ADMIN;
Ganchos GANCHOS;
ListaFalhas FALHAS;
ListaDuracoes PED_T;
Anel<std::string> TIMELINE(300);
Anel<std::string> ULTIMOS(8);
Anel<std::string> MC_AMB(12);
Anel<ComandoRecente> ULT_CMDS(60);
ListaLentos LENTOS_TOP;

namespace {
// Constant-initialized, so the constructor of `EST` can already draw from it although `EST` is
// defined earlier. Starting at 1 leaves 0 free to mark an empty slot in `mais_um`.
std::atomic<std::uint64_t> proximo_contadores{1};
}  // namespace

Contadores::Contadores() : id_(proximo_contadores.fetch_add(1, std::memory_order_relaxed)) {}

// The mutex covers only the lookup. The reference is used after it is released, so an entry must
// never be erased or moved while its object lives.
std::atomic<long long>& Contadores::contador(std::string_view chave) {
  std::lock_guard g(m_);
  auto it = c_.find(chave);
  if (it == c_.end()) it = c_.try_emplace(std::string(chave), 0).first;
  return it->second;
}

// The counts are added and read in order (not relaxed): a reader that sees a command's second
// count moved also sees its first, so a failure count never reads ahead of its total.
void Contadores::mais_um(std::string_view chave) {
  // Plain bytes, nothing to destroy: a count made while the thread ends still finds its slots.
  struct Lembrado {
    std::uint64_t dono = 0;  // 0: empty
    std::uint8_t tamanho = 0;
    // The key's bytes are copied because the caller's text may be gone by the next call; 23 bytes
    // is the longest key that is remembered.
    char chave[23];
    std::atomic<long long>* n = nullptr;
  };
  // Each thread remembers its last 8 looked-up counters, so repeated counts of the same names take
  // no mutex.
  thread_local std::array<Lembrado, 8> lembrados{};
  thread_local std::uint8_t vez = 0;
  for (auto& l : lembrados) {
    // Slots are matched by the object's unique id, not its address, so a pointer into a destroyed
    // object is never followed for a new one at the same place.
    if (l.dono == id_ && std::string_view(l.chave, l.tamanho) == chave) {
      l.n->fetch_add(1);
      return;
    }
  }
  std::atomic<long long>& n = contador(chave);
  n.fetch_add(1);
  if (chave.size() > sizeof(Lembrado::chave)) return;  // a long key is looked up each time
  // Slots are replaced in rotation. The 8-bit turn wraps from 255 (slot 7) to 0 (slot 0), so the
  // rotation stays even.
  Lembrado& l = lembrados[vez++ % lembrados.size()];
  l.dono = id_;
  l.tamanho = static_cast<std::uint8_t>(chave.size());
  chave.copy(l.chave, chave.size());
  l.n = &n;
}

long long Contadores::ler(std::string_view chave) const {
  std::lock_guard g(m_);
  auto it = c_.find(chave);
  return it == c_.end() ? 0 : it->second.load();
}

// Counters at zero are left out, so after `zerar` the copy is empty until something counts again.
// Counts may still move while the copy is made, since `mais_um` can add without this mutex.
std::map<std::string, long long, std::less<>> Contadores::copia() const {
  std::lock_guard g(m_);
  std::map<std::string, long long, std::less<>> r;
  for (const auto& [chave, n] : c_)
    if (const long long v = n.load(); v != 0) r.emplace_hint(r.end(), chave, v);
  return r;
}

void Contadores::zerar() {
  std::lock_guard g(m_);
  // Stores zeros instead of clearing the map: the slots remembered by other threads still point at
  // these atomics.
  for (auto& [chave, n] : c_) n.store(0);
}

std::string MotivoFim::ler() const {
  std::lock_guard g(m_);
  return motivo_;
}

void MotivoFim::definir(std::string motivo) {
  std::lock_guard g(m_);
  motivo_ = std::move(motivo);
}

std::optional<double> RegistroLive::t() const {
  std::lock_guard g(m_);
  return t_;
}

void RegistroLive::definir_t(std::optional<double> v) {
  std::lock_guard g(m_);
  t_ = v;
  // The monotonic twin is derived under the same lock, so the two values change together; an empty
  // time clears both.
  t_mono_ = v ? std::optional<double>(nucleo::no_monotonico(*v)) : std::nullopt;
}

std::optional<double> RegistroLive::t_mono() const {
  std::lock_guard g(m_);
  return t_mono_;
}

std::optional<double> RegistroLive::inicio() const {
  std::lock_guard g(m_);
  return inicio_;
}

void RegistroLive::definir_inicio(std::optional<double> v) {
  std::lock_guard g(m_);
  inicio_ = v;
  inicio_mono_ = v ? std::optional<double>(nucleo::no_monotonico(*v)) : std::nullopt;
}

std::optional<double> RegistroLive::inicio_mono() const {
  std::lock_guard g(m_);
  return inicio_mono_;
}

std::pair<long long, long long> RegistroLive::base() const {
  std::lock_guard g(m_);
  return base_;
}

void RegistroLive::definir_base(std::pair<long long, long long> b) {
  std::lock_guard g(m_);
  base_ = b;
}

void RegistroUso::abrir_prob() {
  std::lock_guard g(m_);
  // Opening again starts from an empty map and drops the earlier counts.
  prob_.emplace();
}

void RegistroUso::limpar() {
  std::lock_guard g(m_);
  prob_.reset();
  cfg_.reset();
}

void RegistroUso::contar_problema(std::string_view tag) {
  std::lock_guard g(m_);
  // Problems count only between `abrir_prob` and `limpar`; outside that span they are ignored.
  if (!prob_) return;
  auto it = prob_->find(tag);
  if (it == prob_->end())
    prob_->emplace(std::string(tag), 1);
  else
    ++it->second;
}

// No value means counting is not open; an empty map means it is open with no problem so far.
std::optional<std::map<std::string, long long, std::less<>>> RegistroUso::prob() const {
  std::lock_guard g(m_);
  return prob_;
}

void RegistroUso::definir_cfg(std::shared_ptr<const nlohmann::ordered_json> cfg) {
  std::lock_guard g(m_);
  cfg_ = std::move(cfg);
}

// The returned pointer keeps the snapshot alive even if `limpar` or a new `definir_cfg` runs
// meanwhile.
std::shared_ptr<const nlohmann::ordered_json> RegistroUso::cfg() const {
  std::lock_guard g(m_);
  return cfg_;
}

std::string RegistroSetup::sugestao() const {
  std::lock_guard g(m_);
  return sugestao_;
}

void RegistroSetup::definir_sugestao(std::string s) {
  std::lock_guard g(m_);
  sugestao_ = std::move(s);
}

void ListaFalhas::anotar(Falha f) {
  std::lock_guard g(m_);
  // Once full, the list keeps the earliest failures and drops new ones silently.
  if (v_.size() < MAXIMO) v_.push_back(std::move(f));
}

std::vector<Falha> ListaFalhas::primeiras(std::size_t n) const {
  std::lock_guard g(m_);
  // Asking for more than there are is fine: 10 out of 3 gives 3.
  return {v_.begin(), v_.begin() + static_cast<std::ptrdiff_t>(std::min(n, v_.size()))};
}

std::size_t ListaFalhas::tamanho() const {
  std::lock_guard g(m_);
  return v_.size();
}

void ListaFalhas::limpar() {
  std::lock_guard g(m_);
  v_.clear();
}

void ListaDuracoes::anotar(double s) {
  std::lock_guard g(m_);
  v_.push_back(s);
}

std::vector<double> ListaDuracoes::copia() const {
  std::lock_guard g(m_);
  return v_;
}

void ListaDuracoes::limpar() {
  std::lock_guard g(m_);
  v_.clear();
}

void ListaLentos::anotar(Lento l) {
  std::lock_guard g(m_);
  v_.push_back(std::move(l));
  // Descending by whole entry: seconds, then the later time of day, then the larger command.
  std::stable_sort(v_.begin(), v_.end(), [](const Lento& a, const Lento& b) {
    return std::tie(a.segundos, a.hora, a.comando) > std::tie(b.segundos, b.hora, b.comando);
  });
  // The sort put the smallest entry last, so the cut drops it: after ten commands of 3 s, one of 2
  // s is not kept.
  if (v_.size() > 10) v_.resize(10);
}

std::vector<Lento> ListaLentos::copia() const {
  std::lock_guard g(m_);
  return v_;
}

void ListaLentos::limpar() {
  std::lock_guard g(m_);
  v_.clear();
}

}  // namespace principal
