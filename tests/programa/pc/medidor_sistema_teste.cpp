// The system meter on fake readers and a manual clock (cache, shares, failures), the program's
// processes picked from a snapshot, and the /proc readers on small fixture files and on this
// machine against `free -b`.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "programa/auxiliar.hpp"
#include "programa/pc/medidor_sistema.hpp"

namespace medidor_teste {

namespace ms = programa::medidor_sistema;
using ms::Par;
using Opt = std::optional<std::int64_t>;

// Readers whose answers the test sets, counting their calls; a clock the test moves.
struct Fontes {
  std::optional<Par> mem{Par{4294967296, 17179869184}};  // 4 GiB of 16 GiB
  std::optional<Par> cpu{Par{0, 0}};
  std::optional<Par> proc{Par{2621440, 0}};
  bool falhar_cpu = false;
  int chamadas = 0;
  double t = 100.0;

  ms::Leitor memoria() {
    return [this] { return ++chamadas, mem; };
  }
  ms::Leitor cpu_tempos() {
    return [this]() -> std::optional<Par> {
      ++chamadas;
      if (falhar_cpu) throw std::runtime_error("leitor quebrado");
      return cpu;
    };
  }
  ms::Leitor processo() {
    return [this] { return ++chamadas, proc; };
  }
  ms::Relogio relogio() {
    return [this] { return t; };
  }
};

TEST(MedidorSistema, CacheDeDoisSegundosEPrimeiraLeituraSemProcessador) {
  Fontes f;
  ms::Medidor m(f.memoria(), f.cpu_tempos(), f.processo(), f.relogio(), 4);
  const ms::Leitura primeira = m.ler();
  EXPECT_EQ(primeira, (ms::Leitura{std::nullopt, std::nullopt, 25, 4096, 16384, 2}));
  EXPECT_EQ(f.chamadas, 3);

  // 1.0 s later, and with different counters: the cached record, no reader called.
  f.t += 1.0;
  f.cpu = Par{875, 1000};
  f.proc = Par{2621440, 5000000};
  EXPECT_EQ(m.ler(), primeira);
  f.t += 0.999;
  EXPECT_EQ(m.ler(), primeira);
  EXPECT_EQ(f.chamadas, 3);

  // 2.0 s after the first reading it reads again: 12.5 % busy -> 12; 0.5 s of 4 CPUs over 2 s -> 6.
  f.t = 102.0;
  const ms::Leitura segunda = m.ler();
  EXPECT_EQ(f.chamadas, 6);
  EXPECT_EQ(segunda.cpu, Opt(12));
  EXPECT_EQ(segunda.cpu_app, Opt(6));

  // A forced reading 0.1 s later reads and renews the cache with its own clock value.
  f.t = 102.1;
  f.mem = Par{8589934592, 17179869184};
  EXPECT_EQ(m.ler(true).ram_pct, Opt(50));
  EXPECT_EQ(f.chamadas, 9);
  f.t = 104.0;  // 1.9 s after the forced reading: still cached
  EXPECT_EQ(m.ler().ram_pct, Opt(50));
  EXPECT_EQ(f.chamadas, 9);

  EXPECT_EQ(ms::para_json(segunda).dump(),
            R"({"cpu":12,"cpu_app":6,"ram_pct":25,"ram_usada_mb":4096,"ram_total_mb":16384,"ram_app_mb":2})");
  EXPECT_EQ(ms::para_json(primeira)["cpu"], nullptr);
}

TEST(MedidorSistema, ParcelaDoComputadorEntreDuasLeituras) {
  struct Caso {
    std::int64_t d_ocioso, d_total;
    Opt cpu;
  };
  const Caso casos[] = {
      {25, 100, 75},
      {875, 1000, 12},                        // 12.5 -> 12, half to even
      {865, 1000, 14},                        // 13.5 -> 14
      {875 * 100000LL, 1000 * 100000LL, 12},  // the same counters in 100-ns units
      {0, 100, 100},
      {150, 100, 0},           // idle grew more than the total: held at 0
      {0, 0, std::nullopt},    // no time passed
      {0, -10, std::nullopt},  // counters went back
  };
  for (const auto& c : casos) {
    Fontes f;
    f.cpu = Par{1000, 5000};
    ms::Medidor m(f.memoria(), f.cpu_tempos(), f.processo(), f.relogio(), 4);
    m.ler();
    f.cpu = Par{1000 + c.d_ocioso, 5000 + c.d_total};
    f.t += 2.0;
    EXPECT_EQ(m.ler().cpu, c.cpu) << c.d_ocioso << "/" << c.d_total;
    // The baseline is replaced even when no share came out: the next span starts here.
    f.cpu = Par{1000 + c.d_ocioso + 50, 5000 + c.d_total + 100};
    f.t += 2.0;
    EXPECT_EQ(m.ler().cpu, Opt(50)) << c.d_ocioso << "/" << c.d_total;
  }
}

TEST(MedidorSistema, ParcelaDoProgramaSobreTodosOsProcessadores) {
  struct Caso {
    std::int64_t d_tempo;
    double dt;
    unsigned n_cpu;
    Opt cpu_app;
  };
  const Caso casos[] = {
      {5000000, 2.0, 4, 6},             // 6.25
      {5000000, 2.0, 0, 25},            // the system could not tell: 1 processor
      {-1000, 2.0, 4, 0},               // a counted process ended: the sum fell
      {40000000, 1.0, 2, 100},          // above the capacity: held at 100
      {5000000, 0.0, 4, std::nullopt},  // a forced reading at the same instant
  };
  for (const auto& c : casos) {
    Fontes f;
    f.proc = Par{0, 10000000};
    ms::Medidor m(f.memoria(), f.cpu_tempos(), f.processo(), f.relogio(), c.n_cpu);
    m.ler();
    f.proc = Par{0, 10000000 + c.d_tempo};
    f.t += c.dt;
    EXPECT_EQ(m.ler(true).cpu_app, c.cpu_app) << c.d_tempo << " em " << c.dt;
  }
  EXPECT_EQ(ms::_contar_processadores(0), 1u);
  EXPECT_EQ(ms::_contar_processadores(8), 8u);
}

TEST(MedidorSistema, LeitorQueFalhaSoTiraOsSeusNumeros) {
  Fontes f;
  ms::Medidor m(f.memoria(), f.cpu_tempos(), f.processo(), f.relogio(), 1);
  m.ler();
  // The processor reader fails once between two good readings; memory reads nothing.
  f.falhar_cpu = true;
  f.mem.reset();
  f.cpu = Par{500, 1000};
  f.proc = Par{1048576, 10000000};
  f.t += 2.0;
  const ms::Leitura sem = m.ler();
  EXPECT_EQ(sem, (ms::Leitura{std::nullopt, 50, std::nullopt, std::nullopt, std::nullopt, 1}));
  // The next good reading measures from the first good one: (1000 - 750) idle of 2000.
  f.falhar_cpu = false;
  f.mem = Par{0, 0};  // a total of 0 leaves the three memory keys out
  f.cpu = Par{750, 2000};
  f.t += 2.0;
  const ms::Leitura depois = m.ler();
  EXPECT_EQ(depois.cpu, Opt(62));
  EXPECT_EQ(depois.ram_pct, std::nullopt);
  EXPECT_EQ(depois.ram_total_mb, std::nullopt);
  EXPECT_EQ(depois.ram_app_mb, Opt(1));

  // Only a memory reader given: the other two are absent, not the platform's.
  Fontes g;
  ms::Medidor so_memoria(g.memoria(), {}, {}, g.relogio());
  so_memoria.ler();
  g.t += 2.0;
  EXPECT_EQ(so_memoria.ler(), (ms::Leitura{std::nullopt, std::nullopt, 25, 4096, 16384, std::nullopt}));
  EXPECT_EQ(g.chamadas, 2);
}

TEST(MedidorSistema, BytesEmMiB) {
  EXPECT_EQ(ms::_mb(1572864), 2);  // 1.5
  EXPECT_EQ(ms::_mb(2621440), 2);  // 2.5 goes to the even neighbour
  EXPECT_EQ(ms::_mb(3670016), 4);  // 3.5
  EXPECT_EQ(ms::_mb(0), 0);
  EXPECT_EQ(ms::_mb(17179869184), 16384);
}

// ---- the program's processes

TEST(ProcessosDoPrograma, ArvoreIrmaosEPython) {
  using E = plataforma::EntradaDeProcesso;
  const std::vector<E> foto = {
      {0, 0, "System Idle Process"},  // its own parent: no child list
      {4, 0, "System"},
      {100, 4, "Vantiro.exe"},  // this process
      {101, 100, "msedgewebview2.exe"},
      {200, 50, "VANTIRO.EXE"},  // another run, other letter case
      {102, 101, "msedgewebview2.exe"},
      {103, 100, "vantiro.exe"},  // another run that is also our child: once, in our tree
      {201, 200, "msedgewebview2.exe"},
      {300, 4, "vantiro.exe.bak"},  // another file name
  };
  EXPECT_EQ(ms::pids_do_programa(100, "vantiro.exe", foto), (std::vector<std::uint32_t>{100, 101, 103, 102, 200, 201}));
  EXPECT_EQ(ms::pids_do_programa(100, "python3.11.exe", foto), (std::vector<std::uint32_t>{100, 101, 103, 102}));
  EXPECT_EQ(ms::pids_do_programa(100, "", foto), (std::vector<std::uint32_t>{100, 101, 103, 102}));
  EXPECT_EQ(ms::pids_do_programa(100, "vantiro.exe", std::nullopt), (std::vector<std::uint32_t>{100}));
  // Parent links in a loop end the walk; our id leads even when no entry has it.
  EXPECT_EQ(ms::pids_do_programa(10, "", std::vector<E>{{10, 11, "a"}, {11, 10, "b"}}),
            (std::vector<std::uint32_t>{10, 11}));
  EXPECT_EQ(ms::pids_do_programa(7, "", std::vector<E>{}), (std::vector<std::uint32_t>{7}));
}

TEST(ProcessosDoPrograma, LimitesDasArvores) {
  ms::Filhos filhos;
  for (std::uint32_t i = 1; i <= 250; ++i) filhos[1].push_back(1000 + i);
  const auto uma = ms::arvore(1, filhos);
  ASSERT_EQ(uma.size(), 200u);
  EXPECT_EQ(uma.front(), 1u);
  EXPECT_EQ(uma.back(), 1199u);  // breadth first: the first 199 children

  // Our tree of 150 and another run's of 200 new ids: the 150, then the other's first 150.
  ms::Filhos dois;
  for (std::uint32_t i = 1; i < 150; ++i) dois[1].push_back(10 + i);
  for (std::uint32_t i = 1; i < 200; ++i) dois[2].push_back(5000 + i);
  const auto juntas = ms::arvores({1, 2}, dois);
  ASSERT_EQ(juntas.size(), 300u);
  EXPECT_EQ(juntas[149], 159u);
  EXPECT_EQ(juntas[150], 2u);
  EXPECT_EQ(juntas[299], 5149u);
}

TEST(ProcessosDoPrograma, MemoriaETempoSomados) {
  EXPECT_EQ(ms::valor_ram(std::nullopt, std::nullopt), 0);
  EXPECT_EQ(ms::valor_ram(0, 4096), 4096);
  EXPECT_EQ(ms::valor_ram(8192, 4096), 8192);
  EXPECT_EQ(ms::valor_ram(std::nullopt, 0), 0);

  using C = plataforma::ContasDeProcesso;
  auto contas = [](std::map<std::uint32_t, std::optional<C>> t) {
    return [t](std::uint32_t pid) { return t.at(pid); };
  };
  // Every process fails to open; memory fails for every one while the times are read.
  EXPECT_EQ(ms::somar_processos({1, 2}, contas({{1, std::nullopt}, {2, std::nullopt}})), std::nullopt);
  EXPECT_EQ(ms::somar_processos({1, 2}, contas({{1, C{false, 0, 0, 100}}, {2, C{false, 0, 0, 200}}})), std::nullopt);
  // One process's memory (the working set after the basic record) and both times.
  EXPECT_EQ(ms::somar_processos({1, 2}, contas({{1, C{true, 0, 4096, 100}}, {2, C{false, 0, 0, 200}}})),
            (Par{4096, 300}));
  EXPECT_EQ(ms::somar_processos({1, 2}, contas({{1, C{true, 8192, 4096, std::nullopt}}, {2, C{true, 0, 1, 5}}})),
            (Par{8193, 5}));

  EXPECT_EQ(plataforma::contagem_filetime(1, 5), 4294967301u);
  EXPECT_EQ(plataforma::contagem_filetime(1, 0), 4294967296u);
  EXPECT_EQ(plataforma::contagem_filetime(0, 4294967295u), 4294967295u);
  EXPECT_EQ(plataforma::contagem_filetime(1, 4294967295u), 8589934591u);
}

// ---- the kernel's files

TEST(LeitoresKernel, Meminfo) {
  const std::string base = "MemTotal:       16326516 kB\nMemFree:         1000000 kB\n";
  EXPECT_EQ(ms::ler_meminfo(base + "MemAvailable:    8000000 kB\nHugePages_Total:       0\n"),
            (Par{8526352384, 16718352384}));
  EXPECT_EQ(ms::ler_meminfo(base), (Par{16718352384 - 1024000000, 16718352384}));        // MemFree in its place
  EXPECT_EQ(ms::ler_meminfo("MemTotal: 4 kB\r\nBuffers: 1 kB\r\n"), (Par{4096, 4096}));  // neither: all in use
  // Each line read in place: the blanks the words are split on, every line end, the last of a
  // repeated key, MemAvailable before MemTotal, a name outside ASCII on a line not wanted.
  const std::pair<const char*, Par> casos[] = {
      {"MemTotal:\t8\tkB\nMemAvailable:\x1c" "2 kB\n", Par{6144, 8192}},
      {"MemAvailable: 2 kB\rMemTotal: 8 kB\r", Par{6144, 8192}},
      {"MemTotal: 4 kB\nMemTotal: 8 kB\nMemFree: 1 kB\n", Par{7168, 8192}},
      {"MemTotal: 8 kB\nMemFree: 1 kB\nMemAvailable: 3 kB\nMemFree: 7 kB", Par{5120, 8192}},
      {"Mem\xc3\xa9: 5 kB\nMemTotal:  +8 kB\nMemAvailable: 0 kB\n", Par{8192, 8192}},
      {"MemTotal: 0008 kB\nMemAvailable: 1_0 kB\n", Par{-2048, 8192}},
      {"MemTotal: 0000000000000000008 kB\nMemFree: 000000000000000001 kB\n", Par{7168, 8192}},
  };
  for (const auto& [texto, par] : casos) EXPECT_EQ(ms::ler_meminfo(texto), par) << texto;
  for (const char* ruim : {"MemFree: 1 kB\n",                                            // no MemTotal
                           "MemTotal: 4 kB\nSem dois pontos\n",                          // a line without a number
                           "MemTotal: 4 kB\nX: muitos kB\n",                             // a word that is no number
                           "MemTotal: 4\xc3\xa9 kB\n",  // a byte outside ASCII inside the number
                           "MemTotal: 4 kB\n\nMemFree: 1 kB\n",       // an empty line
                           "MemTotal:\n",                              // a name without its number
                           "MemTotal: 9223372036854775807 kB\n"})       // more bytes than 64 bits hold
    EXPECT_THROW(ms::ler_meminfo(ruim), ms::ErroLeituraKernel) << ruim;
}

TEST(LeitoresKernel, StatStatmETempos) {
  EXPECT_EQ(ms::ler_stat("cpu  10 20 30 400 50 6 7 8 9 10"), (Par{450, 531}));
  EXPECT_EQ(ms::ler_stat("cpu 1 2 3 4"), (Par{4, 10}));
  EXPECT_THROW(ms::ler_stat("cpu 1 2 3"), ms::ErroLeituraKernel);
  EXPECT_THROW(ms::ler_stat("cpu 1 2 x 4"), ms::ErroLeituraKernel);
  EXPECT_THROW(ms::ler_stat(""), ms::ErroLeituraKernel);

  EXPECT_EQ(ms::ler_statm("1234 678 100 1 0 200 0\n"), 678);
  EXPECT_THROW(ms::ler_statm("1234"), ms::ErroLeituraKernel);
  EXPECT_THROW(ms::ler_statm("1234 67\xc3\xa9"), ms::ErroLeituraKernel);
  EXPECT_EQ(ms::tempo_em_unidades(1.5, 0.25), 17500000);
}

TEST(LeitoresKernel, ArquivosDeUmaPasta) {
  apoio::PastaTemporaria raiz;
  const auto& r = raiz.caminho();
  teste::escrever(r / "meminfo", "MemTotal: 16326516 kB\nMemAvailable: 8000000 kB\n");
  teste::escrever(r / "stat", "cpu 10 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4\nintr 5 6\n");
  teste::escrever(r / "self" / "statm", "1234 678 100 1 0 200 0\n");
  EXPECT_EQ(ms::_lin_memoria(r), (Par{8526352384, 16718352384}));
  EXPECT_EQ(ms::_lin_cpu_tempos(r), (Par{450, 531}));
  const auto pagina = plataforma::tamanho_da_pagina();
  ASSERT_TRUE(pagina);
  const auto proc = ms::_lin_processo(r);
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->first, 678 * *pagina);
  if (*pagina == 4096) { EXPECT_EQ(proc->first, 2777088); }
  EXPECT_GE(proc->second, 0);
  EXPECT_THROW(ms::_lin_memoria(r / "nada"), std::exception);
  EXPECT_THROW(ms::_lin_cpu_tempos(r / "nada"), std::exception);
}

TEST(LeitoresKernel, EsteComputadorContraFree) {
#ifdef _WIN32
  GTEST_SKIP() << "compara o /proc/meminfo deste Linux com o free; no Windows a memória vem de GlobalMemoryStatusEx";
#endif
  const auto mem = ms::_lin_memoria();
  ASSERT_TRUE(mem);
  const auto free = teste::rodar("LC_ALL=C free -b");
  ASSERT_EQ(free.status, 0) << free.saida;
  std::istringstream linhas(free.saida);
  std::string linha;
  std::int64_t total = -1;
  while (std::getline(linhas, linha))
    if (linha.rfind("Mem:", 0) == 0) std::istringstream(linha.substr(4)) >> total;
  EXPECT_EQ(mem->second, total) << free.saida;
  EXPECT_GT(mem->first, 0);
  EXPECT_LE(mem->first, mem->second);

  const auto n = teste::rodar("env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc");
  ASSERT_EQ(n.status, 0);
  EXPECT_EQ(ms::_contar_processadores(std::thread::hardware_concurrency()), std::stoul(n.saida));

  // The real meter: memory at once, this process's share after a forced second reading.
  ms::Medidor m;
  const ms::Leitura l = m.ler();
  EXPECT_EQ(l.ram_total_mb, Opt(ms::_mb(total)));
  EXPECT_TRUE(l.ram_app_mb && *l.ram_app_mb > 0);
  EXPECT_FALSE(l.cpu.has_value());
  // The kernel counts in ticks of 10 ms: a share comes once one has passed.
  std::optional<std::int64_t> cpu;
  for (const auto limite_espera = apoio::prazo_longo(); !cpu && apoio::antes(limite_espera);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cpu = m.ler(true).cpu;
  }
  ASSERT_TRUE(cpu.has_value());
  EXPECT_GE(*cpu, 0);
  EXPECT_LE(*cpu, 100);
}

}  // namespace medidor_teste
