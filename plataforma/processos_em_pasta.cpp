// Processes read from a folder laid out as Linux's /proc, the same on both systems: only files and
// folders are read, through the standard library.
#include "plataforma/processos_em_pasta.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "plataforma/processos_java.hpp"
#include "plataforma/sondas_pc.hpp"

namespace plataforma {

namespace {

// A process's file, up to one byte past `limite` (so a longer one shows); nothing when it cannot be
// opened or its read fails midway (the process ended meanwhile: the kernel refuses the rest).
std::optional<std::string> ler_do_processo(const std::filesystem::path& arquivo, std::size_t limite) {
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) return std::nullopt;
  std::string r;
  char buf[4096];
  while (r.size() <= limite) {
    f.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, limite + 1 - r.size())));
    r.append(buf, static_cast<std::size_t>(f.gcount()));
    if (f.bad()) return std::nullopt;
    if (!f) break;
  }
  return r;
}

// A command line is at most a few MB (the kernel's limit on arguments); a longer file is no game's.
constexpr std::size_t MAX_LINHA_JAVA = 8u << 20;

bool nome_de_java(std::string_view nome) {
  std::string n(nome);
  for (auto& c : n) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return n == "java" || n == "javaw" || n == "java.exe" || n == "javaw.exe";
}

std::mutex& trava_da_pasta() {
  static std::mutex m;
  return m;
}
std::filesystem::path& pasta_de_teste() {
  static std::filesystem::path p;
  return p;
}

}  // namespace

std::vector<ProcessoDaPasta> processos_da_pasta(const std::filesystem::path& pasta, std::size_t limite, bool inteira,
                                                const std::function<bool(std::string_view nome)>& aceitar) {
  std::vector<ProcessoDaPasta> r;
  if (pasta.empty()) return r;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessoDaPasta p;
    p.pid = std::stol(id);
    if (p.pid <= 0) continue;
    p.nome = ler_do_processo(it->path() / "comm", 4096).value_or(std::string());
    while (!p.nome.empty() && (p.nome.back() == '\n' || p.nome.back() == '\r')) p.nome.pop_back();
    if (aceitar && !aceitar(p.nome)) continue;
    std::optional<std::string> linha = ler_do_processo(it->path() / "cmdline", limite);
    if (!linha || linha->empty()) continue;
    if (linha->size() > limite) {
      if (inteira) continue;
      linha->resize(limite);
    }
    for (std::size_t i = 0; i < linha->size();) {
      std::size_t z = linha->find('\0', i);
      if (z == std::string::npos) z = linha->size();
      p.args.emplace_back(*linha, i, z - i);
      i = z + 1;
    }
    r.push_back(std::move(p));
  }
  std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return r;
}

void ler_processos_de(std::filesystem::path pasta) {
  std::lock_guard g(trava_da_pasta());
  pasta_de_teste() = std::move(pasta);
}

bool processos_de_teste() {
  std::lock_guard g(trava_da_pasta());
  return !pasta_de_teste().empty();
}

std::filesystem::path pasta_dos_processos() {
  {
    std::lock_guard g(trava_da_pasta());
    if (!pasta_de_teste().empty()) return pasta_de_teste();
  }
  return pasta_do_kernel();
}

std::vector<std::string> programas_no_wine(const std::filesystem::path& kernel) {
  std::vector<std::string> r;
  for (const ProcessoDaPasta& p : processos_da_pasta(kernel, 4096, false)) {
    const std::string& primeira = p.args.front();
    if (primeira.size() < 5) continue;
    std::string fim_minusculo = primeira.substr(primeira.size() - 4);
    for (auto& c : fim_minusculo) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (fim_minusculo == ".exe") r.push_back(primeira);
  }
  return r;
}

std::optional<std::vector<ProcessoJava>> processos_java_da_pasta(const std::filesystem::path& pasta) {
  std::error_code ec;
  if (pasta.empty() || !std::filesystem::is_directory(pasta, ec)) return std::nullopt;
  std::vector<ProcessoJava> out;
  // comm is the name the program was started by (a link named java counts as java).
  for (ProcessoDaPasta& p : processos_da_pasta(pasta, MAX_LINHA_JAVA, true, nome_de_java))
    out.push_back({p.pid, std::move(p.args)});
  return out;
}

}  // namespace plataforma
