// Any bytes as `lives.json` and as the history: reading, saving a live and the card's totals must
// never crash, and a save always leaves a file that reads back with the saved live first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "programa/relatorios/resumo_live.hpp"

namespace rl = programa::resumo_live;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static const std::filesystem::path pasta = [] {
    auto d = std::filesystem::temp_directory_path() / ("fuzz_lives_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  std::filesystem::remove_all(pasta);
  std::filesystem::create_directories(pasta);
  const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
  const auto lives = pasta / "lives.json", hist = pasta / "historico_lives.json";
  std::ofstream(lives, std::ios::binary) << texto;
  std::ofstream(hist, std::ios::binary) << texto;
  rl::carregar(lives);
  try {
    rl::totais(hist, lives);
  } catch (const std::exception&) {
    // A stored value that cannot be read: the card shows its fallback.
  }
  const rl::Json r{{"id", 1700000000}, {"inicio", 1700000000}, {"fim", 1700000600}, {"duracao", 600}};
  try {
    rl::guardar(lives, r);
  } catch (const std::exception&) {
    return 0;
  }
  const auto l = rl::carregar(lives);
  if (l.empty() || l.front()["id"] != 1700000000) std::abort();
  try {
    rl::guardar_historico(hist, r, lives);
  } catch (const std::exception&) {
  }
  return 0;
}
