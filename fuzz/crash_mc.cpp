// Any bytes as a game crash report: the reading never fails, the crash moment is a number, the
// known blocks are at most 25, distinct, known and named in the text after "minecraft:", the
// focus blocks at most 10 and distinct, and the lines hold no line end.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "nucleo/texto.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/diagnostico/crash_mc.hpp"

namespace {

namespace fs = std::filesystem;

void exigir(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n > 200000) return 0;
  static const fs::path pasta = [] {
    fs::path d = fs::temp_directory_path() / ("vantiro-fuzz-crash-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  static const auto nomes = [] {
    auto d = std::make_shared<principal::Dicionario>();
    for (const char* id : {"stone", "hopper", "chest", "a", "tnt", "redstone_wire"}) d->names.inserir(id, id);
    return std::shared_ptr<const principal::Dicionario>(d);
  }();
  const std::string bytes(reinterpret_cast<const char*>(dados), n);
  // The name decides the JVM file's rule: the first byte picks one of the two kinds.
  const fs::path arq = pasta / (n > 0 && (dados[0] & 1) ? "hs_err_pid1.log" : "crash-x.txt");
  std::ofstream(arq, std::ios::binary | std::ios::trunc) << bytes;
  const principal::LeituraCrash l = principal::_mc_resumo_crash(nomes, arq.string());
  exigir(l.info.has_value() && l.falha.empty());
  exigir(std::isfinite(l.quando));
  const std::string texto = nucleo::utf8_substituir(bytes);
  const auto& info = *l.info;
  exigir(info.blocos.size() <= 25 && info.foco.size() <= 10);
  exigir(std::set<std::string>(info.blocos.begin(), info.blocos.end()).size() == info.blocos.size());
  exigir(std::set<std::string>(info.foco.begin(), info.foco.end()).size() == info.foco.size());
  for (const auto& b : info.blocos) exigir(nomes->names.contem(b) && texto.find("minecraft:" + b) != std::string::npos);
  for (const auto& f : info.foco) exigir(texto.find("minecraft:" + f) != std::string::npos);
  for (const auto& linha : info.linhas) exigir(linha.find('\n') == std::string::npos);
  exigir(std::isfinite(principal::_mc_data_crash(texto, 1.0)));
  return 0;
}
