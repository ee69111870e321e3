// The system meter: how busy the computer and the program are right now (processor share of the
// whole computer and of the program, the computer's memory in use and in total, the program's
// memory), for the panel's top bar. One reading serves for 2.0 s, so the snapshot may ask as often
// as it likes; processor shares come from the difference to the previous good reading, so the first
// reading has none.
//
//   programa::medidor_sistema::Leitura l = programa::medidor_sistema::ler();   // the module's meter
//   nlohmann::ordered_json j = programa::medidor_sistema::para_json(l);       // the six keys
//
// The raw counters come from three readers and a clock given to the constructor: on Windows the
// system's memory status, processor times and the program's processes (its own, their children -
// the WebView2 window - and other runs of the same executable); elsewhere the kernel's /proc files
// and the program's own process. A reader that fails only leaves its numbers out of that reading.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "plataforma/sondas_pc.hpp"

namespace programa::medidor_sistema {

// A reader's pair: (used, total) memory bytes; (idle, total) processor time; (memory bytes,
// processor time in 100 ns) of the program.
using Par = std::pair<std::int64_t, std::int64_t>;
// A reader answers its pair, nothing when it cannot read, or throws; an empty function is a reader
// that is absent.
using Leitor = std::function<std::optional<Par>()>;
// Seconds on a clock that never goes back.
using Relogio = std::function<double()>;

// How long a reading is reused, in seconds.
inline constexpr double _INTERVALO = 2.0;

// The reading record; each value is absent when this reading could not work it out.
struct Leitura {
  std::optional<std::int64_t> cpu;           // computer's processor use, 0-100 %
  std::optional<std::int64_t> cpu_app;       // program's processor use over all processors, 0-100 %
  std::optional<std::int64_t> ram_pct;       // computer's memory in use, % of its total (not clamped)
  std::optional<std::int64_t> ram_usada_mb;  // MiB
  std::optional<std::int64_t> ram_total_mb;  // MiB
  std::optional<std::int64_t> ram_app_mb;    // MiB
  bool operator==(const Leitura&) const = default;
};

// The six keys in their order, null for an absent value.
nlohmann::ordered_json para_json(const Leitura& l);

// Bytes to whole MiB, an exact half to the even neighbour.
std::int64_t _mb(std::int64_t n);

// The number of logical processors the meter divides by: the system's count, 1 when it cannot
// tell (0).
unsigned _contar_processadores(unsigned do_sistema);

class Medidor {
 public:
  // Without `memoria` the platform's readers fill in every reader not given; with it, the others
  // are taken as given (an absent one leaves its numbers out of every reading). Calls no reader.
  // `processadores` stands for the system's count of logical processors.
  explicit Medidor(Leitor memoria = {}, Leitor cpu_tempos = {}, Leitor processo = {}, Relogio relogio = {},
                   std::optional<unsigned> processadores = std::nullopt);
  Medidor(const Medidor&) = delete;
  Medidor& operator=(const Medidor&) = delete;

  // The latest reading, read anew when the cached one is 2.0 s old or more or `forcar`.
  Leitura ler(bool forcar = false);

 private:
  Leitor _memoria, _cpu, _proc;
  Relogio _rel;
  std::mutex _trava;
  std::optional<Leitura> _ult;
  double _t = -1000000000.0;
  std::optional<Par> _ant_cpu;
  std::optional<std::pair<std::int64_t, double>> _ant_proc;
  unsigned _n_cpu;
};

// The module's one meter, made at the first use and kept for the whole run.
Medidor& MEDIDOR();
// MEDIDOR().ler() without forcing.
Leitura ler();

// ---- which processes are the program (the Windows reader)

// Parent id -> its children's ids in snapshot order.
using Filhos = std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>;

// The tree below `raiz`, breadth first, `raiz` first, no id twice, at most 200 ids.
std::vector<std::uint32_t> arvore(std::uint32_t raiz, const Filhos& filhos);
// The trees of the roots joined in order without repeats, cut to 300 ids.
std::vector<std::uint32_t> arvores(const std::vector<std::uint32_t>& raizes, const Filhos& filhos);
// One process's memory figure: the private working set when reported (not 0), else the working set.
std::int64_t valor_ram(std::optional<std::int64_t> particular, std::optional<std::int64_t> conjunto);

// The program's processes from a snapshot: its own tree, then every other process whose executable
// file name (lower case) is `nome_eu`, with its tree. `nome_eu` is lower case; empty, or starting
// with "python", looks for no other run. Without a snapshot: `eu` alone.
std::vector<std::uint32_t> pids_do_programa(
    std::uint32_t eu, std::string nome_eu,
    const std::optional<std::vector<plataforma::EntradaDeProcesso>>& instantaneo);
// The same from the system's snapshot, this process and its executable's name.
std::vector<std::uint32_t> _win_pids_do_programa();

using ContasDe = std::function<std::optional<plataforma::ContasDeProcesso>(std::uint32_t pid)>;
// (memory, processor time) summed over the processes; nothing when no process's memory was read.
std::optional<Par> somar_processos(const std::vector<std::uint32_t>& pids, const ContasDe& contas);

// The Windows readers.
std::optional<Par> _win_memoria();
std::optional<Par> _win_cpu_tempos();
std::optional<Par> _win_processo();

// ---- the kernel's files (Linux readers); each throws ErroLeituraKernel on bad text

struct ErroLeituraKernel : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bytes read as ASCII: every byte past 0x7F becomes U+FFFD.
std::string ascii_substituido(std::string_view bytes);
// (used, total) bytes from the text of meminfo.
Par ler_meminfo(std::string_view texto);
// (idle, total) ticks from the first line of stat.
Par ler_stat(std::string_view primeira_linha);
// Resident pages from the text of statm (bytes past 0x7F are an error).
std::int64_t ler_statm(std::string_view texto);
// User + kernel seconds as 100-ns units, cut toward zero.
std::int64_t tempo_em_unidades(double usuario, double kernel);

// The readers on the files under `raiz` (the kernel's folder by default).
std::optional<Par> _lin_memoria(const std::filesystem::path& raiz = plataforma::pasta_do_kernel());
std::optional<Par> _lin_cpu_tempos(const std::filesystem::path& raiz = plataforma::pasta_do_kernel());
std::optional<Par> _lin_processo(const std::filesystem::path& raiz = plataforma::pasta_do_kernel());

}  // namespace programa::medidor_sistema
