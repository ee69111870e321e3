// Linux has none of the Windows facilities the PC probes ask for: each gives its empty value. The
// meter reads /proc instead, with the page size and this process's times from the C library.
#include "plataforma/sondas_pc.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace plataforma {

bool medidas_do_windows() { return false; }

std::optional<MemoriaDoComputador> memoria_do_computador() { return std::nullopt; }
std::optional<TemposDoComputador> tempos_do_computador() { return std::nullopt; }

std::filesystem::path pasta_do_kernel() { return "/proc"; }

std::optional<std::int64_t> tamanho_da_pagina() {
  const long n = ::sysconf(_SC_PAGESIZE);
  if (n <= 0) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

std::optional<std::pair<double, double>> tempos_deste_processo() {
  rusage u{};
  if (::getrusage(RUSAGE_SELF, &u) != 0) return std::nullopt;
  auto segundos = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return std::pair{segundos(u.ru_utime), segundos(u.ru_stime)};
}

std::uint32_t id_deste_processo() { return static_cast<std::uint32_t>(::getpid()); }

std::optional<std::vector<EntradaDeProcesso>> processos_do_computador() { return std::nullopt; }
std::optional<ContasDeProcesso> contas_do_processo(std::uint32_t) { return std::nullopt; }
std::string caminho_do_processo(std::uint32_t) { return std::string(); }

std::vector<std::string> programas_no_wine(const std::filesystem::path& kernel) {
  std::vector<std::string> r;
  if (kernel.empty()) return r;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(kernel, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(it->path() / "cmdline", std::ios::binary);
    std::string linha(4096, '\0');
    f.read(linha.data(), static_cast<std::streamsize>(linha.size()));
    linha.resize(static_cast<std::size_t>(f.gcount()));
    const std::string primeira = linha.substr(0, linha.find('\0'));
    if (primeira.size() < 5) continue;
    std::string fim_minusculo = primeira.substr(primeira.size() - 4);
    for (auto& c : fim_minusculo) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (fim_minusculo == ".exe") r.push_back(primeira);
  }
  return r;
}

bool ha_registro() { return false; }
std::unique_ptr<ChaveDoRegistro> abrir_chave_do_registro(RaizRegistro, const std::string&) {
  throw ErroRegistro("este sistema não tem registro do Windows");
}

bool caminhos_sem_caixa() { return false; }
std::uint32_t mascara_de_discos() { return 0; }
int tipo_de_disco(const std::string&) { return 0; }

std::optional<std::vector<std::uint32_t>> bloco_de_versao(const std::string&) { return std::nullopt; }

}  // namespace plataforma
