// A settings file of any bytes on the disk, read the way the program reads its local JSON files:
// the load never crashes, keeps within the limits of outside input, and ends with one settings
// object (the good copy restored when the file is damaged).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "principal/config/config.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& pasta() {
  static const fs::path p = [] {
    fs::path d = fs::temp_directory_path() / ("vantiro-fuzz-json-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return p;
}

void gravar(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), n);
  const fs::path cfg = pasta() / "config.json";
  gravar(cfg, bytes);
  gravar(pasta() / "config.json.bak", "{\"versao_config\": 20}");
  // The shared reader: a value within the limits, or a clean refusal.
  try {
    const auto v = nucleo::ler_json_arquivo(cfg);
    if (!nucleo::conferir_limites_json(nucleo::dumps(v)).empty()) std::abort();
  } catch (const nucleo::ErroJson&) {
  } catch (const nucleo::ErroArquivo&) {
  }
  // The settings loader over it: restored from the good copy or read, always one object.
  static const principal::PadroesConfig padroes{programa::DEFAULT_CONFIG(), principal::Json::array(),
                                                principal::Json::array()};
  try {
    auto [c, criado] = principal::carregar_config(cfg, padroes, [](const principal::Json&) {}, [](std::string_view) {});
    if (!c.is_object() || criado) std::abort();
  } catch (const std::exception&) {
    std::abort();  // a good copy is always there: the load must not fail
  }
  for (const auto& e : fs::directory_iterator(pasta()))
    if (e.path().filename().string().rfind("config.json.quebrado-", 0) == 0) fs::remove(e.path());
  return 0;
}
