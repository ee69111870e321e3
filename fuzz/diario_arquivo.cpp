// The diary a previous run left behind, read and archived at this run's first entry. Whatever its
// bytes: it is archived unchanged (nothing of it is lost), what the run learns of it is readable
// text with at most 25 lines, and the new diary starts with its own header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "nucleo/arquivos.hpp"
#include "nucleo/texto.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/comum/pastas.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC", 1);
  std::string modelo = (fs::temp_directory_path() / "fuzz_diario_XXXXXX").string();
  if (!mkdtemp(modelo.data())) std::abort();
  principal::definir_pastas(modelo, modelo);
  principal::PROGRAMA_VERSAO = "Vantiro 0.0.0";
  // As the copy that holds the single-instance lock: only that one archives the previous diary.
  principal::definir_diario_arquiva(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string anterior(reinterpret_cast<const char*>(dados), tamanho);
  std::error_code ec;
  fs::remove_all(principal::REGISTROS_DIR, ec);
  principal::reiniciar_diario_arquivo();
  {
    std::ofstream f(principal::LOG_PATH, std::ios::binary | std::ios::trunc);
    f.write(anterior.data(), static_cast<std::streamsize>(anterior.size()));
  }
  principal::_reg_write("12:00:00.000    INFO        primeira");

  const principal::Anterior& p = principal::PREV();
  if (p.havia != !anterior.empty()) std::abort();
  if (p.havia) {
    if (nucleo::ler_bytes(p.arquivo) != anterior) std::abort();
    if (!nucleo::utf8_valido(p.cauda)) std::abort();
    std::size_t linhas = 0;
    for (char c : p.cauda) linhas += c == '\n';
    if (linhas > 24) std::abort();
    if (!(p.inicio == p.inicio)) std::abort();  // NaN
  }
  if (nucleo::ler_bytes(principal::LOG_PATH).rfind("SESSÃO INICIADA") == std::string::npos) std::abort();
  principal::reiniciar_diario_arquivo();  // closes the diary handle before the next input
  return 0;
}
