// Any bytes as new text of the game's latest.log (the first line is the configured player): the
// classifier never throws, what it keeps of the game stays bounded and comes from the lines read,
// and the diary gets a bounded number of entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/texto.hpp"
#include "principal/mc/log_mc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n > 65536) return 0;
  auto exigir = [](bool ok) {
    if (!ok) __builtin_trap();
  };
  // Decoded as the log reader decodes what it reads.
  const std::string texto = nucleo::utf8_substituir(std::string_view(reinterpret_cast<const char*>(dados), n));
  const std::vector<std::string> linhas = nucleo::splitlines(texto);
  if (linhas.empty()) return 0;
  principal::RegistroMCV mcv;
  mcv.por(&principal::DadosMCV::nick, linhas.front());
  std::size_t entradas = 0;
  principal::SaidaLogMC saida;
  saida.diario = [&](std::string_view, std::string_view, bool, std::size_t) { ++entradas; };
  saida.contar = [](std::string_view) {};
  saida.contexto = [](double) { return std::string("nada"); };
  // Two passes, so that what one pass leaves (a stack trace open, repeats counted) meets the next.
  const auto meio = linhas.begin() + static_cast<std::ptrdiff_t>(1 + (linhas.size() - 1) / 2);
  const std::vector<std::string> a(linhas.begin() + 1, meio), b(meio, linhas.end());
  principal::_mc_processar(a, saida, mcv);
  principal::_mc_processar(b, saida, mcv);

  const std::size_t total = a.size() + b.size();
  const principal::DadosMCV d = mcv.copia();
  exigir(d.ultimas.size() == std::min(total, principal::MCV_ULTIMAS));
  exigir(d.locate.size() <= principal::MCV_LOCATE);
  exigir(d.dedupe.size() <= total);
  exigir(static_cast<std::size_t>(d.morte_n) <= total && static_cast<std::size_t>(d.entrou_n) <= total);
  // Each line makes at most a held-back summary and an entry; the windows still open add theirs.
  exigir(entradas <= 3 * total);
  if (d.mundo) exigir(texto.find(*d.mundo) != std::string::npos);
  if (d.jogador_log) exigir(d.jogador_log->nome.size() >= 3 && d.jogador_log->nome.size() <= 16);
  return 0;
}
