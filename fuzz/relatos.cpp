// Any bytes through what the error reports read: the first byte picks the reader (the cleaning,
// the summary of an error, a game crash, the queue file, a central service's reply). None may
// crash, and a cleaned text never shows the streamer's name again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "nucleo/texto.hpp"
#include "programa/relatorios/conta.hpp"
#include "programa/relatorios/relatos.hpp"

namespace rel = programa::relatos;

namespace {

const std::filesystem::path& pasta() {
  static const std::filesystem::path p = [] {
    auto d = std::filesystem::temp_directory_path() / ("fuzz_relatos_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  if (tamanho == 0) return 0;
  static const bool nomes = (rel::definir_nomes(rel::Json::array({"Zephyrine"})), true);
  (void)nomes;
  const std::string texto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
  switch (dados[0] % 5) {
    case 0: {
      const std::string l = rel::limpar(texto);
      if (nucleo::utf8_valido(texto) && nucleo::minusculas(l).find("zephyrine") != std::string::npos) std::abort();
      break;
    }
    case 1: {
      const rel::Resumido r = rel::resumir("EXCECAO", texto);
      if (r.assinatura.size() != 16 || r.resumo.empty()) std::abort();
      break;
    }
    case 2: {
      rel::resumir_crash_minecraft(texto.substr(0, 200), nucleo::splitlines(texto), dados[0] & 8);
      break;
    }
    case 3: {
      std::ofstream(pasta() / rel::ARQUIVO_PENDENTES, std::ios::binary) << texto;
      rel::Relatos f(pasta());
      if (f.quantos() > rel::MAX_PENDENTES) std::abort();
      for (const auto& r : f.pendentes(rel::MAX_PENDENTES))
        if (r.ass.size() != 16 || r.n < 1 || r.g < 1 || r.g > 4) std::abort();
      break;
    }
    default: {
      programa::conta::Conta c;
      c._guardar_avisos(rel::Json::parse(texto, nullptr, false));
      if (c.avisos().size() > 3) std::abort();
      break;
    }
  }
  return 0;
}
