// What the PC probes ask of the system: the computer's memory and processor time, the process list
// with each process's memory and time, the path of a running program, the Windows list of installed
// programs (Uninstall keys of the registry), the fixed drives and an executable's version resource.
//
// Most of these are Windows facilities. Where the system has none, each answers its empty value
// (nothing, an empty list, empty text) and the probes go on with what they have; on Linux the meter
// reads the kernel's /proc files instead (pasta_do_kernel).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plataforma {

// A Windows FILETIME (its two 32-bit halves) as one count of 100-ns units.
constexpr std::uint64_t contagem_filetime(std::uint32_t alto, std::uint32_t baixo) {
  return (static_cast<std::uint64_t>(alto) << 32) | baixo;
}

// ---- the computer

// The meter reads the Windows counters (true) or the kernel's /proc files (false); fixed per build.
bool medidas_do_windows();

struct MemoriaDoComputador {
  std::uint64_t total = 0;       // physical memory, bytes
  std::uint64_t disponivel = 0;  // available now, bytes
};
// GlobalMemoryStatusEx; nothing when it fails or the system has no such call.
std::optional<MemoriaDoComputador> memoria_do_computador();

struct TemposDoComputador {
  std::uint64_t ocioso = 0, kernel = 0, usuario = 0;  // 100 ns over all processors; kernel holds idle
};
// GetSystemTimes; nothing when it fails or the system has no such call.
std::optional<TemposDoComputador> tempos_do_computador();

// The folder of the kernel's process and system files ("/proc"); empty where there is none.
std::filesystem::path pasta_do_kernel();
// The memory page size in bytes; nothing when the system refuses to tell.
std::optional<std::int64_t> tamanho_da_pagina();
// This process's processor time in user and kernel mode, in seconds; nothing when refused.
std::optional<std::pair<double, double>> tempos_deste_processo();

// ---- processes

std::uint32_t id_deste_processo();

struct EntradaDeProcesso {
  std::uint32_t pid = 0;
  std::uint32_t pai = 0;
  std::string exe;  // the executable's file name, without folder (UTF-8)
};
// One snapshot of the running processes in the system's order; nothing when it cannot be taken
// (or the system offers none: on Linux the meter counts its own process only).
std::optional<std::vector<EntradaDeProcesso>> processos_do_computador();

struct ContasDeProcesso {
  bool memoria = false;                // the memory counters were read
  std::uint64_t particular = 0;        // private working set, bytes (0 when the system gave only the basic record)
  std::uint64_t conjunto = 0;          // working set, bytes
  std::optional<std::uint64_t> tempo;  // kernel + user time, 100 ns; nothing when it could not be read
};
// The counters of one process; nothing when it cannot be opened. Throws std::runtime_error when the
// system has no memory-counter function at all.
std::optional<ContasDeProcesso> contas_do_processo(std::uint32_t pid);

// The full path of a running process's executable (QueryFullProcessImageNameW); empty text when
// the process cannot be opened or asked, or the system has no such call. Never throws.
std::string caminho_do_processo(std::uint32_t pid);

// The Windows programs running under Wine: of every process in `kernel` (the kernel's process
// folder, pasta_do_kernel()) whose command line begins with a word ending in ".exe" in any case,
// that word, the program's Windows path as Wine shows it. Reads at most 4 KiB of each command
// line; starts nothing. Windows lists its processes by their image names: there only a test's
// folder (plataforma/processos_em_pasta.hpp) is read this way.
std::vector<std::string> programas_no_wine(const std::filesystem::path& kernel);

// ---- the registry

struct ErroRegistro : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class RaizRegistro { usuario_atual, maquina_local };

struct ValorDoRegistro {
  enum class Tipo { nenhum, texto, numero, outro };
  Tipo tipo = Tipo::nenhum;
  std::string texto;         // Tipo::texto as stored, variables unexpanded; Tipo::outro: a list's texts joined by "\n"
  std::uint64_t numero = 0;  // Tipo::numero: a DWORD or QWORD
};

// One open key, read only; closed when it goes.
class ChaveDoRegistro {
 public:
  virtual ~ChaveDoRegistro() = default;
  // The number of subkeys. Throws ErroRegistro.
  virtual std::size_t subchaves() = 0;
  // The name of the subkey at that index. Throws ErroRegistro (the index no longer exists).
  virtual std::string nome_da_subchave(std::size_t indice) = 0;
  // Opens a subkey for reading. Throws ErroRegistro.
  virtual std::unique_ptr<ChaveDoRegistro> abrir(const std::string& nome) = 0;
  // A named value; `nenhum` when it does not exist or cannot be read. Never throws.
  virtual ValorDoRegistro valor(const std::string& nome) = 0;
};

// Whether this system has a Windows registry.
bool ha_registro();
// Opens a key for reading in its default view. Throws ErroRegistro when it cannot be opened or the
// system has no registry.
std::unique_ptr<ChaveDoRegistro> abrir_chave_do_registro(RaizRegistro raiz, const std::string& caminho);

// ---- drives and files

// Paths name the same file whatever their letter case and slashes (Windows).
bool caminhos_sem_caixa();

// GetLogicalDrives: bit i set for the drive letter 'A' + i; 0 where there are no drive letters.
std::uint32_t mascara_de_discos();
// GetDriveTypeW of a root such as "C:\" (3: a fixed drive); 0 where there are no drive letters.
int tipo_de_disco(const std::string& raiz);

// The root block of an executable's version resource as 32-bit words (VS_FIXEDFILEINFO: 13 words
// when whole); nothing when the file has none, on any failure, and where the system's version
// library cannot be loaded. Never throws.
std::optional<std::vector<std::uint32_t>> bloco_de_versao(const std::string& caminho);

}  // namespace plataforma
