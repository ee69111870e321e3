// The game-log watch's pass over 10,000 new lines of latest.log: the reader takes them from the
// file, the classifier updates the game-watch record and picks the diary entries (written to a
// counter here), as the follower does about once a second while the game writes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "principal/mc/log_mc.hpp"

namespace {

namespace fs = std::filesystem;

std::string dez_mil_linhas() {
  std::string t;
  for (int i = 0; i < 10000; ++i) {
    const std::string h = "[" + std::to_string(10 + i / 3600 % 10) + ":" + std::to_string(10 + i / 60 % 50) + ":" +
                          std::to_string(10 + i % 50) + "] ";
    switch (i % 10) {
      case 0: t += h + "[Server thread/WARN]: Can't keep up! Is the server overloaded? Running 2049ms or 40 ticks behind\n"; break;
      case 1: t += h + "[Render thread/ERROR]: Failed to load texture minecraft:block/stone_" + std::to_string(i) + "\n"; break;
      case 2: t += h + "[Server thread/INFO]: Streamer01 was slain by Zombie\n"; break;
      case 3: t += "\tat net.minecraft.class_" + std::to_string(i) + ".method(class.java:12)\n"; break;
      default: t += h + "[Server thread/INFO]: [Streamer01: Filled " + std::to_string(i) + " block(s)]\n"; break;
    }
  }
  return t;
}

void leitura_e_classificacao(benchmark::State& st) {
  const fs::path pasta = fs::temp_directory_path() / ("vantiro-bench-mc-log-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path log = pasta / "latest.log";
  const std::string texto = dez_mil_linhas();
  std::size_t entradas = 0;
  principal::SaidaLogMC saida;
  saida.diario = [&](std::string_view, std::string_view, bool, std::size_t) { ++entradas; };
  saida.contar = [](std::string_view) {};
  saida.contexto = [](double) { return std::string("nada rodando"); };
  for (auto _ : st) {
    st.PauseTiming();
    std::ofstream(log, std::ios::binary | std::ios::trunc) << texto;
    principal::RegistroMCV mcv;
    mcv.por(&principal::DadosMCV::log, std::optional<fs::path>(log));
    mcv.por(&principal::DadosMCV::nick, std::string("Streamer01"));
    st.ResumeTiming();
    auto l = principal::_mc_ler_novas(mcv);
    principal::_mc_processar(l.linhas, saida, mcv);
    benchmark::DoNotOptimize(l.linhas.size());
  }
  st.counters["linhas"] = 10000;
  st.counters["entradas_por_passe"] = static_cast<double>(entradas) / static_cast<double>(st.iterations());
  fs::remove_all(pasta);
}
BENCHMARK(leitura_e_classificacao)->Unit(benchmark::kMillisecond);

}  // namespace
