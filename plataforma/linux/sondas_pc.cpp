// Linux has none of the Windows facilities the PC probes ask for: each gives its empty value. The
// meter reads /proc instead, with the page size and this process's times from the C library.
#include "plataforma/sondas_pc.hpp"

#include <sys/resource.h>
#include <unistd.h>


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

bool ha_registro() { return false; }
std::unique_ptr<ChaveDoRegistro> abrir_chave_do_registro(RaizRegistro, const std::string&) {
  throw ErroRegistro("este sistema não tem registro do Windows");
}

bool caminhos_sem_caixa() { return false; }
std::uint32_t mascara_de_discos() { return 0; }
int tipo_de_disco(const std::string&) { return 0; }

std::optional<std::vector<std::uint32_t>> bloco_de_versao(const std::string&) { return std::nullopt; }

}  // namespace plataforma
