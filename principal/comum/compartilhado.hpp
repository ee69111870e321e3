// Records that many parts of the main program share: counters, bounded rings, the panel state,
// the end-of-run reason and the hooks through which later parts plug into the diary.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/hora.hpp"
#include "principal/comum/gancho_resumo.hpp"

namespace nucleo {
class Laco;
}

namespace principal {

struct Evento;
class State;

// A wall-clock reading (seconds since the epoch) as a time point for the local-time texts.
nucleo::Instante instante(double t);

// A bounded run of entries, oldest first, kept in place: once full, each new entry takes the
// oldest one's slot, so its texts keep their room and a full run allocates nothing per entry.
// Not locked: its owner guards it.
template <class T>
class AnelFixo {
 public:
  explicit AnelFixo(std::size_t capacidade) : cap_(capacidade) {}
  // `preencher(T&)` writes the new entry into a slot that may hold an old one (whose room it may
  // reuse). Should it throw, the slot's entry is dropped and the others stay in order.
  template <class F>
  void push_com(F&& preencher) {
    if (cap_ == 0) return;
    if (v_.size() < cap_) {
      T novo;
      preencher(novo);
      v_.push_back(std::move(novo));
      return;
    }
    try {
      preencher(v_[inicio_]);
    } catch (...) {
      v_.erase(v_.begin() + static_cast<std::ptrdiff_t>(inicio_));
      if (inicio_ < v_.size()) std::rotate(v_.begin(), v_.begin() + static_cast<std::ptrdiff_t>(inicio_), v_.end());
      inicio_ = 0;
      throw;
    }
    inicio_ = inicio_ + 1 == cap_ ? 0 : inicio_ + 1;
  }
  void push(T v) {
    push_com([&](T& slot) { slot = std::move(v); });
  }
  std::size_t tamanho() const { return v_.size(); }
  std::size_t capacidade() const { return cap_; }
  // The i-th entry from the oldest.
  const T& operator[](std::size_t i) const {
    const std::size_t j = inicio_ + i;
    return v_[j >= v_.size() ? j - v_.size() : j];
  }
  // The newest n entries, oldest first.
  std::vector<T> ultimos(std::size_t n) const {
    const std::size_t k = v_.size() > n ? v_.size() - n : 0;
    std::vector<T> r;
    r.reserve(v_.size() - k);
    for (std::size_t i = k; i < v_.size(); ++i) r.push_back((*this)[i]);
    return r;
  }
  void limpar() {
    v_.clear();
    inicio_ = 0;
  }

 private:
  std::vector<T> v_;
  std::size_t inicio_ = 0;  // the oldest entry's slot once full; 0 until then
  std::size_t cap_;
};

// A bounded queue shared between threads: the oldest entry drops out when it is full. Every push
// and every copy is one indivisible step.
template <class T>
class Anel {
 public:
  explicit Anel(std::size_t capacidade) : a_(capacidade) {}
  void push(T v) {
    std::lock_guard g(m_);
    a_.push(std::move(v));
  }
  // The new entry written into the slot it takes (see AnelFixo::push_com).
  template <class F>
  void push_com(F&& preencher) {
    std::lock_guard g(m_);
    a_.push_com(std::forward<F>(preencher));
  }
  std::vector<T> copia() const {
    std::lock_guard g(m_);
    return a_.ultimos(a_.tamanho());
  }
  // The newest n entries, oldest first.
  std::vector<T> ultimos(std::size_t n) const {
    std::lock_guard g(m_);
    return a_.ultimos(n);
  }
  // `ver(entry)` for each of the newest n entries, oldest first, with no copy made: pushes wait
  // meanwhile, so `ver` must be short and must not push here.
  template <class F>
  void ver_ultimos(std::size_t n, F&& ver) const {
    std::lock_guard g(m_);
    const std::size_t total = a_.tamanho();
    for (std::size_t i = total > n ? total - n : 0; i < total; ++i) ver(a_[i]);
  }
  std::size_t tamanho() const {
    std::lock_guard g(m_);
    return a_.tamanho();
  }
  std::size_t capacidade() const { return a_.capacidade(); }
  void limpar() {
    std::lock_guard g(m_);
    a_.limpar();
  }

 private:
  mutable std::mutex m_;
  AnelFixo<T> a_;
};

// The counter table `EST`: a key never counted reads as 0; every increase is by one and none is lost.
class Contadores {
 public:
  Contadores();
  void mais_um(std::string_view chave);
  long long ler(std::string_view chave) const;
  // Every key counted since the start (or the last zerar), with its count.
  std::map<std::string, long long, std::less<>> copia() const;
  void zerar();  // tests only: the program never resets it

 private:
  std::atomic<long long>& contador(std::string_view chave);

  // Told apart from every other instance, also one made later at the same address: a thread's
  // remembered counters name their owner by it.
  const std::uint64_t id_;
  mutable std::mutex m_;  // guards the map's shape; the counts themselves are atomic
  // A key's counter, once made, stays where it is (zerar sets it back to 0, and a 0 is a key not
  // counted): each thread remembers the counters of the keys it counted last and adds to them
  // without the lock or the lookup (every game command counts a few).
  std::map<std::string, std::atomic<long long>, std::less<>> c_;
};

// The panel state `PN`. `PN_LOCK` guards only seq, listas_mudaram, eventos, blocos_ev, por_ev and
// erros; no diary problem entry may be written while it is held.
struct PainelEstado {
  std::mutex PN_LOCK;
  long long seq = 0;
  // Counts every change to eventos, blocos_ev and erros (a record added, changed or dropped), so
  // that a snapshot reuses the lists' bytes while none changed.
  std::uint64_t listas_mudaram = 0;
  nlohmann::ordered_json eventos = nlohmann::ordered_json::array();
  nlohmann::ordered_json blocos_ev = nlohmann::ordered_json::array();
  nlohmann::ordered_json por_ev = nlohmann::ordered_json::object();
  nlohmann::ordered_json erros = nlohmann::ordered_json::array();
  // The latest console lines: (wall-clock seconds, masked text without the printed prefix).
  Anel<std::pair<double, std::string>> console{120};
  std::atomic<std::shared_ptr<const std::string>> snap{std::make_shared<const std::string>("{}")};
  std::atomic<double> reset_ref{0.0};
  std::atomic<int> porta{0};
  std::atomic<long long> n_presentes{0}, n_seguidores{0}, n_blocos{0}, n_js{0}, n_livepix{0};
  // TikTok's latest viewer count and the live's likes; SEM_NUMERO while none is known.
  static constexpr long long SEM_NUMERO = -1;
  std::atomic<long long> espectadores{SEM_NUMERO}, curtidas{SEM_NUMERO};
  // The run and the loop the panel serves: recorded by the panel start before its server listens,
  // never while the panel is switched off.
  std::atomic<State*> state{nullptr};
  std::atomic<nucleo::Laco*> loop{nullptr};
  // The PC panel's address ("http://127.0.0.1:<porta>/"); empty while no panel listens.
  std::atomic<std::shared_ptr<const std::string>> url{std::make_shared<const std::string>()};
  // Throttles of the panel's refusal and failure lines.
  std::atomic<double> recusa_t{0.0};
  std::mutex falha_m;
  std::string falha_chave;
  double falha_t = 0.0;
};

// The reason the closing lines report.
class MotivoFim {
 public:
  std::string ler() const;
  void definir(std::string motivo);

 private:
  mutable std::mutex m_;
  std::string motivo_ = "normal (o programa foi fechado)";
};

// The live record `LIVE`: whether a TikTok live is on, since when, its latest live event and the
// panel's gift and follow totals when it started.
struct RegistroLive {
  std::atomic<bool> ativo{false};
  // Wall-clock time of the latest real live message; empty before the first.
  std::optional<double> t() const;
  void definir_t(std::optional<double> v);
  // When the current (or the last) live started; empty before the first.
  std::optional<double> inicio() const;
  void definir_inicio(std::optional<double> v);
  // The same two moments on the monotonic clock, as they were set: the live's silence and length
  // count the time that passed, whatever the computer's clock was set to since.
  std::optional<double> t_mono() const;
  std::optional<double> inicio_mono() const;
  // (n_presentes, n_seguidores) of the panel when the live started.
  std::pair<long long, long long> base() const;
  void definir_base(std::pair<long long, long long> b);

 private:
  mutable std::mutex m_;
  std::optional<double> t_, t_mono_;
  std::optional<double> inicio_, inicio_mono_;
  std::pair<long long, long long> base_{0, 0};
};

// The usage record `USO`: the diary counts problem entries by tag in `prob` while it exists.
class RegistroUso {
 public:
  void abrir_prob();  // a new live: an empty table
  void limpar();      // tests only: back to no table
  void contar_problema(std::string_view tag);  // skipped while the table is missing
  std::optional<std::map<std::string, long long, std::less<>>> prob() const;
  void definir_cfg(std::shared_ptr<const nlohmann::ordered_json> cfg);
  std::shared_ptr<const nlohmann::ordered_json> cfg() const;
  // Time of the error-report sender's last upload (monotonic); 0 makes the next check send at once.
  std::atomic<double> rel_t{0.0};

 private:
  mutable std::mutex m_;
  std::optional<std::map<std::string, long long, std::less<>>> prob_;
  std::shared_ptr<const nlohmann::ordered_json> cfg_;
};

// First-use record: the panel asks for the nick while `nick` is true.
class RegistroSetup {
 public:
  bool nick() const { return nick_.load(); }
  void definir_nick(bool v) { nick_.store(v); }
  std::string sugestao() const;
  void definir_sugestao(std::string s);

 private:
  std::atomic<bool> nick_{false};
  mutable std::mutex m_;
  std::string sugestao_;
};

struct RegistroAdmin {
  std::atomic<bool> eh{false};
  std::atomic<bool> recusado{false};
};

// What other parts of the program plug into the diary and the closing (the composition root
// plugs them at start-up; each names the subsystem that owns the part). While a part is missing
// its hook answers its fallback, which skips that step, and says so once in the diary.
struct Ganchos {
  // The panel's error board (never lets a failure out).
  nucleo::Gancho<void(std::string_view tag, std::string_view msg, const Evento* ev)> painel_erro{"painel_erro",
                                                                                                 "dados_live"};
  // The black box: one record of a kind with named fields; and its immediate save.
  nucleo::Gancho<void(std::string_view tipo, const nlohmann::ordered_json& campos)> caixa_marcar{"caixa_marcar", "dados"};
  nucleo::Gancho<void()> caixa_salvar{"caixa_salvar", "dados"};
  // The error-report queue: true when the report entered it.
  nucleo::Gancho<bool(std::string_view tag, std::string_view texto)> relatos_registrar{"relatos_registrar", "relatos",
                                                                                      false};
  // The live summary `RESUMO`: open (a live started at `inicio`), whether one is open, the live's
  // numbers ("espectadores", "curtidas"), and its closing.
  GanchoResumo<void(double inicio)> resumo_comecar{"resumo_comecar", "relatos"};
  GanchoResumo<bool()> resumo_ativo{"resumo_ativo", "relatos", false};
  GanchoResumo<void(std::string_view qual, long long n)> resumo_numero{"resumo_numero", "relatos"};
  nucleo::Gancho<void(std::optional<double> agora)> resumo_fechar{"resumo_fechar", "relatos"};
  nucleo::Gancho<void()> bandeja_parar{"bandeja_parar", "processo"};
  nucleo::Gancho<void(bool final)> escrever_relatorio{"escrever_relatorio", "diagnostico"};
  // The text every guarded game command begins with.
  nucleo::Gancho<std::string(const nlohmann::ordered_json& cfg)> guard_prefix{"guard_prefix", "jogo"};
};

// A failure record of the run: event number (0 outside), tag, subject, text.
struct Falha {
  long long ev = 0;
  std::string tag;
  std::string quem;
  std::string texto;
};

// The run's failure list: the first 400 failures, nothing pushed out afterwards.
class ListaFalhas {
 public:
  static constexpr std::size_t MAXIMO = 400;
  void anotar(Falha f);
  std::vector<Falha> primeiras(std::size_t n) const;
  std::size_t tamanho() const;
  void limpar();  // tests only

 private:
  mutable std::mutex m_;
  std::vector<Falha> v_;
};

// Durations of completed block requests, never trimmed.
class ListaDuracoes {
 public:
  void anotar(double s);
  std::vector<double> copia() const;
  void limpar();  // tests only

 private:
  mutable std::mutex m_;
  std::vector<double> v_;
};

// One slow game command: seconds rounded to two decimals, time of day, command.
struct Lento {
  double segundos = 0;
  std::string hora;
  std::string comando;
};

// One recent game command.
struct ComandoRecente {
  double t = 0;  // the moment, for its name
  double m = 0;  // the same moment on the monotonic clock, for the timeline's windows
  double dt = 0;
  std::string comando;
  std::string resposta;
  bool falhou = false;
};

extern Contadores EST;
extern PainelEstado PN;
extern MotivoFim _FIM;
extern RegistroLive LIVE;
extern RegistroUso USO;
extern RegistroSetup SETUP;
extern RegistroAdmin ADMIN;
extern Ganchos GANCHOS;
extern ListaFalhas FALHAS;
extern ListaDuracoes PED_T;
extern Anel<std::string> TIMELINE;      // 300
extern Anel<std::string> ULTIMOS;       // 8
extern Anel<std::string> MC_AMB;        // 12
extern Anel<ComandoRecente> ULT_CMDS;   // 60

// The slowest game commands, at most 10, largest first.
class ListaLentos {
 public:
  void anotar(Lento l);
  std::vector<Lento> copia() const;
  void limpar();  // tests only

 private:
  mutable std::mutex m_;
  std::vector<Lento> v_;
};
extern ListaLentos LENTOS_TOP;

}  // namespace principal
