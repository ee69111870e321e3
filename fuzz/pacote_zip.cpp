// Unpacking an update package: any bytes give the program root or a refusal, and nothing is ever
// written outside the target folder (checked after every run), never more than the limits allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

#include "atualizador/pacote.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static const fs::path pai = [] {
    fs::path p = fs::temp_directory_path() / ("fuzz_pacote_zip_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  const fs::path destino = pai / "destino";
  atualizador::_rmtree(destino);
  try {
    atualizador::extrair_seguro(std::string_view(reinterpret_cast<const char*>(dados), tamanho), destino, "vantiro",
                                64, 1 << 20);
  } catch (const std::exception&) {
  }
  for (const auto& e : fs::directory_iterator(pai))
    if (e.path() != destino) std::abort();  // written beside the target
  std::uintmax_t total = 0;
  if (!fs::exists(destino)) return 0;
  for (const auto& e : fs::recursive_directory_iterator(destino, fs::directory_options::none)) {
    if (e.is_symlink()) std::abort();
    if (e.is_regular_file()) total += e.file_size();
  }
  if (total > (1u << 20)) std::abort();
  return 0;
}
