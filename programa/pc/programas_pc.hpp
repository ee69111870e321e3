// The program finder: is Streamer.bot or TikFinity on this computer, which version, in which folder,
// running now, and how was it found. It asks, most certain first, the running processes (tasklist
// and each process's image path), Windows' list of installed programs (the Uninstall keys) and a
// scan of the folders where people leave a downloaded program, bounded in time, folders, depth and
// by a skip list, for the programs still missing. It only reads: names, listings and executables'
// version resources; it never starts or opens what it finds.
//
//   programa::programas_pc::Resultado r = programa::programas_pc::procurar();   // sb, then tf
//
// `Busca` runs that search on a thread of its own and keeps its outcome for the panel; between runs
// it remembers in a small JSON file where each program was found and when the disks were last
// scanned, so later searches look in the remembered folders first and scan at most once a day.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "nucleo/regex.hpp"
#include "plataforma/comando.hpp"
#include "plataforma/sondas_pc.hpp"

namespace programa::programas_pc {

// ---- the known programs and their versions

struct Programa {
  std::string id;                             // "sb" or "tf"
  std::function<bool(std::string_view)> exe;  // takes a lower-case file name without folder
  std::string reg;                            // occurs in the lower-cased name of its installed entry
  nucleo::Regex pasta;                        // searched (any case) in a folder's own name
};

// The two programs, always in this order: "sb" (Streamer.bot), "tf" (TikFinity).
const std::vector<Programa>& PROGRAMAS();
// The entry of an id; nullptr for any other text.
const Programa* programa_de(std::string_view id);

// The version pattern: two to four runs of (Unicode) decimal digits joined by dots.
const nucleo::Regex& _VERSAO_NOME();

// The first version number in `v`, a fourth part "0" dropped, at most 20 characters; "" for none.
std::string _limpar_versao(std::string_view v);
// The version written in the nearest of the last four components of a path (either slash) that
// names one of the programs; "" for none.
std::string versao_do_nome(std::string_view caminho);
// The product version (words 4 and 5) of a VS_FIXEDFILEINFO block, cleaned; "" for a block shorter
// than its 13 words.
std::string versao_do_bloco(const std::vector<std::uint32_t>& palavras);
// The product version of an executable's version resource, cleaned; "" on any failure and where
// the system has no version resources.
std::string versao_do_exe(const std::string& caminho);

// ---- running processes and the installed-programs list

// (image name lower-cased, full path of its executable or "").
using EntradaAberta = std::pair<std::string, std::string>;

struct OpcoesTasklist {
  std::vector<std::string> comando{"tasklist", "/FO", "CSV", "/NH"};
  double limite_s = 8.0;
  std::function<std::string(std::int64_t pid)> caminho;  // empty: _caminho_do_processo
};
// The entries of tasklist's CSV lines (any line ends) whose image name a program accepts.
std::vector<EntradaAberta> ler_tasklist(std::string_view saida,
                                        const std::function<std::string(std::int64_t)>& caminho);
// Runs tasklist; an empty list when it cannot be run or does not end in time.
std::vector<EntradaAberta> processos_abertos(const OpcoesTasklist& op = {});
// The programs' entries among the Windows programs running under Wine (plataforma::programas_no_wine
// over `kernel`): image name lower-cased, the Windows path as Wine shows it.
std::vector<EntradaAberta> processos_no_wine(const std::filesystem::path& kernel);
// The running programs as this system tells them: tasklist on Windows; elsewhere nothing is
// started (a program named tasklist on the path could answer anything) and Wine's processes are read.
// A test's machine (plataforma::ler_processos_de) is read as Wine's processes are, on either system.
std::vector<EntradaAberta> processos_do_sistema();
// The executable path of a running process; "" when it cannot be asked. Never throws.
std::string _caminho_do_processo(std::int64_t pid);

struct Instalado {
  std::string nome;    // DisplayName as stored, never empty
  std::string versao;  // DisplayVersion, or ""
  std::string pasta;   // InstallLocation, else the folder of DisplayIcon's file, else ""
  bool operator==(const Instalado&) const = default;
};
// A registry value as the finder reads it: text as stored; a number in decimal, 0 as ""; absent "".
std::string texto_do_valor(const plataforma::ValorDoRegistro& v);
// The folder part of a path under Windows' rules: before the last \ or /, without trailing
// separators; a drive's root keeps its separator; "" when there is neither separator nor drive.
std::string pasta_windows(std::string_view caminho);
// The folder of the file a DisplayIcon value names ("path",index).
std::string pasta_do_icone(std::string_view icone);

using AbrirChave =
    std::function<std::unique_ptr<plataforma::ChaveDoRegistro>(plataforma::RaizRegistro, const std::string&)>;
// Every entry with a display name of the user's, the machine's and the machine's 32-bit Uninstall
// keys (at most 3000 subkeys each), in that order; empty without a registry.
std::vector<Instalado> instalados_no_registro(const AbrirChave& abrir = plataforma::abrir_chave_do_registro,
                                              bool ha_registro = plataforma::ha_registro());

// ---- the bounded folder scan

inline constexpr double LIMITE_SEGUNDOS = 12.0;
inline constexpr std::int64_t LIMITE_PASTAS = 60000;
// Most entries read of one folder's listing.
inline constexpr std::size_t LIMITE_ENTRADAS = 50000;
// Whether a lower-case folder name is one the walk never enters.
bool PULAR(std::string_view nome_minusculo);

struct Raiz {
  std::string pasta;  // UTF-8
  int prof = 0;       // greatest depth below it
  bool operator==(const Raiz&) const = default;
};

// Roots "A:\" to "Z:\" of the fixed drives, in letter order.
std::vector<std::string> _discos_fixos(const std::function<std::uint32_t()>& mascara = plataforma::mascara_de_discos,
                                       const std::function<int(const std::string&)>& tipo = plataforma::tipo_de_disco);

// Where pastas_para_olhar looks; empty members take the system's.
struct OrigemPastas {
  std::string casa;                                         // the home folder
  std::function<std::string(const std::string&)> variavel;  // an environment variable, "" when unset
  std::function<std::vector<std::string>()> discos;         // _discos_fixos
};
// The roots of the scan, most likely first.
std::vector<Raiz> pastas_para_olhar(const OrigemPastas& origem = {});

// Program id -> candidate executables in the order found, for every id of `faltam`.
using Achados = std::vector<std::pair<std::string, std::vector<std::string>>>;
Achados _varrer(const std::vector<Raiz>& raizes, const std::vector<std::string>& faltam,
                const std::function<double()>& relogio, double parar_em, std::int64_t limite_pastas);
// The newest of the files by modification time (the first on a tie); "" for none.
std::string _escolher(const std::vector<std::string>& caminhos);

// ---- the search

struct Ficha {
  bool achado = false;
  std::string versao;
  std::string pasta;
  bool rodando = false;
  std::string como;  // "", "aberto", "instalado" or "pasta"
  bool operator==(const Ficha&) const = default;
};
// Program id -> its ficha.
using Resultado = std::vector<std::pair<std::string, Ficha>>;
// The ficha of an id, or nullptr.
const Ficha* ficha_de(const Resultado& r, std::string_view id);
Ficha* ficha_de(Resultado& r, std::string_view id);

using LerVersao = std::function<std::string(const std::string& caminho)>;
// A found program's ficha from its executable's path ("" when none).
Ficha _ficha(const std::string& caminho, const std::string& versao_reg = "", bool rodando = false,
             const std::string& como = "", const LerVersao& ler_versao = {});
// The program's executable directly inside the folder (first accepted name), or "".
std::string _exe_na_pasta(std::string_view i, const std::string& pasta);

struct OpcoesProcura {
  std::function<std::vector<EntradaAberta>()> abertos;  // empty: processos_abertos
  std::function<std::vector<Instalado>()> registro;     // empty: instalados_no_registro
  std::optional<std::vector<Raiz>> raizes;              // absent: pastas_para_olhar, when needed
  std::function<double()> relogio;                      // empty: the monotonic clock
  double limite_s = LIMITE_SEGUNDOS;
  std::int64_t limite_pastas = LIMITE_PASTAS;
  LerVersao ler_versao;  // empty: versao_do_exe
};
// One search: a ficha for every program, "sb" then "tf".
Resultado procurar(const OpcoesProcura& op = {});

// ---- the background search and its memory file

inline constexpr double VARREDURA_A_CADA_S = 86400;

struct EstadoBusca {
  bool pronto = false;
  bool buscando = false;
  double ts = 0.0;       // when the last search ended, shown as a date
  double ts_mono = 0.0;  // the same moment on the monotonic clock, for the least age between searches
  double dur = 0.0;
  std::string erro;
  Resultado fichas;  // one per program id, in order
};
// {pronto, buscando, ts, dur, erro, sb, tf}.
nlohmann::ordered_json para_json(const EstadoBusca& e);
nlohmann::ordered_json para_json(const Ficha& f);

// The memory file: the object it holds (an empty one when it is missing, unreadable, past 1 MiB
// or no JSON object), written in one step (".tmp", then a rename) or not at all, silently.
nlohmann::ordered_json _ler_memoria(const std::string& caminho);
void _gravar_memoria(const std::string& caminho, const nlohmann::ordered_json& m);
// (id, executable) for each program whose remembered folder still holds its executable.
std::vector<std::pair<std::string, std::string>> _lembrados(const nlohmann::ordered_json& mem);
// The last scan's time as a number: 0 when missing or empty; nothing when it is no number.
std::optional<double> _ts_varredura(const nlohmann::ordered_json& mem);

// The search a Busca runs: called with nothing (it may scan) or with an empty list of roots (it
// must not scan).
using FuncaoBusca = std::function<Resultado(const std::optional<std::vector<Raiz>>& raizes)>;

class Busca {
 public:
  // Without `funcao`, procurar; `memoria` is the memory file's path (UTF-8; empty: none).
  explicit Busca(FuncaoBusca funcao = {}, std::string memoria = {});
  Busca(const Busca&) = delete;
  Busca& operator=(const Busca&) = delete;

  // Set by the owner before the first search starts.
  void definir_memoria(std::string caminho);
  std::string memoria() const;

  // Starts a search on the thread "procurar-programas" unless one runs or, with `minimo_s`, the last
  // one ended less than `minimo_s` seconds ago. Returns at once.
  bool iniciar(double minimo_s = 0.0, bool completo = false);
  // A copy of the state.
  EstadoBusca copia() const;
  // Waits until no search runs, at most `segundos` (for a caller that must see the outcome).
  bool esperar(double segundos) const;

  struct Interno;

 private:
  std::shared_ptr<Interno> _in;
};

// The panel's view of a search: its state without any program's folder; "nao_iniciou" while none
// ran or runs; without a search, {pronto: true, buscando: false, erro: "indisponivel"}.
nlohmann::ordered_json estado_para_painel(const Busca* busca);

}  // namespace programa::programas_pc
