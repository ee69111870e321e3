#include "plataforma/sistema.hpp"

#include <pthread.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace plataforma {

std::string descricao_do_sistema() {
  struct utsname u {};
  if (::uname(&u) != 0) return "?";
  return std::string(u.sysname) + "-" + u.release + "-" + u.version + "-" + u.machine;
}

std::optional<NomeDoSistema> nome_do_sistema() {
  struct utsname u {};
  if (::uname(&u) != 0) return std::nullopt;
  return NomeDoSistema{u.sysname, u.release, u.version};
}

std::optional<double> segundos_desde_que_ligou() {
  struct sysinfo si {};
  if (::sysinfo(&si) != 0) return std::nullopt;
  return static_cast<double>(si.uptime);
}

// Not Windows: no build number to tell.
std::optional<int> build_do_windows() { return std::nullopt; }

std::string identificador_do_computador() {
  for (const char* arquivo : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream f(arquivo, std::ios::binary);
    std::string linha(128, '\0');
    f.read(linha.data(), static_cast<std::streamsize>(linha.size()));
    linha.resize(static_cast<std::size_t>(f.gcount()));
    const auto ini = linha.find_first_not_of(" \t\r\n");
    if (ini == std::string::npos) continue;
    const auto fim = linha.find_last_not_of(" \t\r\n");
    return linha.substr(ini, fim - ini + 1);
  }
  throw std::runtime_error("o sistema não tem identificador do computador (machine-id)");
}

std::vector<FioDoProcesso> fios_do_processo() {
  namespace fs = std::filesystem;
  const std::string primeiro = std::to_string(::getpid());
  std::vector<FioDoProcesso> r;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("/proc/self/task", ec)) {
    FioDoProcesso f;
    const std::string id = d.path().filename().string();
    f.principal = id == primeiro;
    try {
      f.tid = std::stol(id);
    } catch (...) {
      continue;
    }
    std::ifstream c(d.path() / "comm");
    std::getline(c, f.nome);
    std::ifstream st(d.path() / "status");
    for (std::string l; std::getline(st, l);) {
      if (l.rfind("State:", 0) != 0) continue;
      auto p = l.find_first_not_of(" \t", 6);
      f.estado = p == std::string::npos ? std::string() : l.substr(p);
    }
    r.push_back(std::move(f));
  }
  std::stable_partition(r.begin(), r.end(), [](const FioDoProcesso& f) { return f.principal; });
  return r;
}

void nomear_fio_atual(const std::string& nome) {
  // The kernel takes at most 15 bytes; a cut in the middle of a UTF-8 character is moved back.
  std::size_t n = std::min<std::size_t>(nome.size(), 15);
  while (n > 0 && n < nome.size() && (static_cast<unsigned char>(nome[n]) & 0xC0) == 0x80) --n;
  (void)::pthread_setname_np(::pthread_self(), nome.substr(0, n).c_str());
}

}  // namespace plataforma
