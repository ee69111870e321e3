// Any bytes as the game's latest.log growing in pieces: each step appends a piece, cuts the file
// shorter or puts a new file in its place, then the reader takes what is new, the classifier its
// lines and the head scan the file's start. The read position only moves forward (back to 0 only
// when the file shrank or was replaced), stays within the file and after a line end or a skipped
// stretch; lines hold no line end; the head gives at most 12 bounded texts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "nucleo/texto.hpp"
#include "principal/mc/log_mc.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& pasta() {
  static const fs::path p = [] {
    fs::path d = fs::temp_directory_path() / ("vantiro-fuzz-mc-log-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return p;
}

void exigir(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n > 65536) return 0;
  const fs::path log = pasta() / "latest.log";
  std::ofstream(log, std::ios::binary | std::ios::trunc).close();
  principal::RegistroMCV mcv;
  mcv.por(&principal::DadosMCV::log, std::optional<fs::path>(log));
  mcv.por(&principal::DadosMCV::nick, std::string("Zed"));
  principal::SaidaLogMC saida;
  saida.diario = [](std::string_view, std::string_view, bool, std::size_t) {};
  saida.contar = [](std::string_view) {};
  saida.contexto = [](double) { return std::string(); };
  std::string conteudo;  // what the file holds
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t op = dados[i++] % 8;
    const std::size_t tam = i < n ? dados[i++] : 0;
    const std::string_view peca(reinterpret_cast<const char*>(dados) + std::min(i, n), std::min(tam, n - std::min(i, n)));
    i += peca.size();
    if (op == 6) {  // the same file, cut
      conteudo.resize(conteudo.size() / 2);
      std::ofstream(log, std::ios::binary | std::ios::out | std::ios::trunc) << conteudo;
    } else if (op == 7) {  // a new file under the name
      conteudo.assign(peca);
      const fs::path novo = pasta() / "latest.novo";
      std::ofstream(novo, std::ios::binary | std::ios::trunc) << conteudo;
      fs::rename(novo, log);
    } else {
      conteudo += peca;
      std::ofstream(log, std::ios::binary | std::ios::app) << peca;
    }
    const std::uint64_t antes = mcv.ler(&principal::DadosMCV::pos);
    principal::LeituraMC l;
    try {
      l = principal::_mc_ler_novas(mcv);
    } catch (const fs::filesystem_error&) {
      continue;
    }
    const std::uint64_t pos = mcv.ler(&principal::DadosMCV::pos);
    exigir(pos <= conteudo.size());
    exigir(l.reabriu || pos >= antes);
    exigir(pos == 0 || l.pulados > 0 || conteudo[pos - 1] == '\n' || pos == antes);
    for (const auto& linha : l.linhas) exigir(linha.find('\n') == std::string::npos);
    principal::_mc_processar(l.linhas, saida, mcv);
  }
  const auto cabeca = principal::_mc_ambiente(log);
  exigir(cabeca.size() <= 12);
  for (const auto& t : cabeca) exigir(nucleo::tamanho(t) <= 1506);
  return 0;
}
