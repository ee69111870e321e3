// The error reports' hot paths: a repeated diary failure counted by the queue (the diary's own
// thread waits on it), and the cleaning of one diary-sized text.
#include <benchmark/benchmark.h>

#include <string>

#include "programa/relatorios/relatos.hpp"

namespace {

namespace rel = programa::relatos;

const std::string ERRO =
    "erro de programa em tarefa do evento:\nTraceback (most recent call last):\n"
    "  File \"vantiro\", line 0, in principal::rodar_evento\n"
    "  File \"vantiro\", line 0, in principal::disparar_acao\n"
    "Exception: std::runtime_error: o jogo não respondeu em C:\\Users\\Zephyrine\\AppData para 192.168.0.2\n";

// A repeat of a known signature (the common case during a bad live): summary, cleaning, count.
void BM_RegistrarRepetido(benchmark::State& estado) {
  rel::definir_nomes(rel::Json::array({"Zephyrine"}));
  rel::Relatos fila({}, [] { return true; }, [] { return rel::Json{{"ao_vivo", true}}; });
  fila.registrar("EXCECAO", ERRO);
  for (auto _ : estado) benchmark::DoNotOptimize(fila.registrar("EXCECAO", ERRO));
}
BENCHMARK(BM_RegistrarRepetido);

void BM_LimparTexto(benchmark::State& estado) {
  rel::definir_nomes(rel::Json::array({"Zephyrine", "zeph_live", "ZephYT"}));
  std::string texto;
  while (texto.size() < 4000) texto += ERRO + " token=abcd1234efgh e-mail zeph@exemplo.com.br ";
  for (auto _ : estado) benchmark::DoNotOptimize(rel::limpar_texto(texto));
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations()) * static_cast<std::int64_t>(texto.size()));
}
BENCHMARK(BM_LimparTexto);

}  // namespace
