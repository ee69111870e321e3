// A program that only records how it was started, for the tests of the program's restart: its
// arguments, its whole environment, its working folder, where its standard files lead, which other
// files it has open and whether it leads a session of its own. The record is a JSON file at the
// path REGISTRA_EXEC_SAIDA names (written whole, then renamed into place). With
// REGISTRA_EXEC_ESPERAR=1 it first waits, at most 30 s, for the process LUMASTREX_ESPERAR_PID
// names to end, as the program's new copy does.
#include <sys/syscall.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string destino(int fd) {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : p.string();
}

bool esperar(const char* texto) {
  if (!texto || !*texto) return false;
  const long pid = std::strtol(texto, nullptr, 10);
  if (pid <= 0) return false;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < fim) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 500);
    ::close(fd);
    if (r != 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* saida = std::getenv("REGISTRA_EXEC_SAIDA");
  if (!saida) return 2;
  nlohmann::json r;
  const auto t0 = std::chrono::steady_clock::now();
  const char* quer = std::getenv("REGISTRA_EXEC_ESPERAR");
  if (quer && std::string(quer) == "1") r["esperou"] = esperar(std::getenv("LUMASTREX_ESPERAR_PID"));
  r["espera_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r["argv"] = nlohmann::json::array();
  for (int i = 0; i < argc; ++i) r["argv"].push_back(argv[i]);
  r["env"] = nlohmann::json::object();
  for (char** e = environ; *e; ++e) {
    std::string l = *e;
    auto igual = l.find('=');
    if (igual != std::string::npos) r["env"][l.substr(0, igual)] = l.substr(igual + 1);
  }
  std::error_code ec;
  r["pasta"] = fs::current_path(ec).string();
  r["entrada"] = destino(0);
  r["saida"] = destino(1);
  r["erros"] = destino(2);
  r["outros_abertos"] = nlohmann::json::array();
  for (const auto& d : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string nome = d.path().filename().string();
    if (nome == "0" || nome == "1" || nome == "2") continue;
    const std::string alvo = destino(std::stoi(nome));
    if (alvo.rfind("/proc/", 0) == 0 && alvo.find("/fd") != std::string::npos) continue;  // the listing itself
    r["outros_abertos"].push_back(alvo);
  }
  r["sessao_propria"] = ::getsid(0) == ::getpid();
  const std::string tmp = std::string(saida) + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << r.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  fs::rename(tmp, saida, ec);
  return ec ? 3 : 0;
}
