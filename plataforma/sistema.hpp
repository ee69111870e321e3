// Facts about the computer and this process for the diary's header and the freeze watchdog.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plataforma {

// Name, release, version and machine of the operating system, joined by hyphens.
std::string descricao_do_sistema();

// The operating system's name ("Windows", "Linux"), release ("10", "6.1.0-18-amd64") and full
// version, as the system gives them; none when it does not say.
struct NomeDoSistema {
  std::string nome;
  std::string lancamento;
  std::string versao;
};
std::optional<NomeDoSistema> nome_do_sistema();

// Seconds since the computer started; nothing when the system does not say.
std::optional<double> segundos_desde_que_ligou();

// The build number of the running Windows (22000 and up is Windows 11); nothing elsewhere or when
// it cannot be read.
std::optional<int> build_do_windows();

// A stable identifier of this computer, the same on every run and after every update (the
// system's machine id); throws std::runtime_error when the system gives none. Blocking.
std::string identificador_do_computador();

// One thread of this process as the system lists it.
struct FioDoProcesso {
  long tid = 0;            // the system's id of the thread
  std::string nome;        // empty when it has none
  bool principal = false;  // the process's first thread
  std::string estado;      // the system's word for what it is doing
};
// The process's threads, the first thread first.
std::vector<FioDoProcesso> fios_do_processo();

// Gives the calling thread its name in the system's own list (what fios_do_processo and a debugger
// show); Linux keeps only the first 15 bytes, cut at a whole character. Failures are ignored.
void nomear_fio_atual(const std::string& nome);

}  // namespace plataforma
