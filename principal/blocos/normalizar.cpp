/*
 * Reduces free text to comparable names in two strengths. norm lowers plain ASCII itself and
 * passes other text through the nucleo helpers, and both paths end in juntar_em_brancos; loose_key
 * then works word by word on norm's result.
 */
#include "principal/blocos/normalizar.hpp"

#include <algorithm>

#include "nucleo/texto.hpp"

namespace principal {

namespace {

bool simples(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Steps 4 and 5 over text whose letters are already lower case.
std::string juntar_em_brancos(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  bool branco = false;
  for (unsigned char c : s) {
    if (simples(c)) {
      // The blank is only written once another kept character follows, so runs at either end leave
      // nothing: "--oak  log!" gives "oak log".
      if (branco && !r.empty()) r.push_back(' ');
      branco = false;
      r.push_back(static_cast<char>(c));
    } else {
      branco = true;
    }
  }
  return r;
}

}  // namespace

std::string norm(std::string_view texto) {
  // Chat is mostly ASCII: decomposition leaves it alone, so only the case needs folding.
  if (std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return c < 0x80; })) {
    std::string baixo(texto);
    for (char& c : baixo)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return juntar_em_brancos(baixo);
  }
  return juntar_em_brancos(nucleo::minusculas(nucleo::sem_acentos(texto)));
}

std::string loose_key(std::string_view texto) {
  std::string n = norm(texto);
  std::string r;
  std::size_t i = 0;
  while (i < n.size()) {
    std::size_t f = n.find(' ', i);
    if (f == std::string::npos) f = n.size();
    std::string_view palavra(n.data() + i, f - i);
    i = f + 1;
    if (std::find(STOPWORDS.begin(), STOPWORDS.end(), palavra) != STOPWORDS.end()) continue;
    // Runs after the stop-word test, on whole words: "blocos de pedras" gives "pedra", while "gas"
    // is too short to lose its "s".
    if (palavra.size() > 3 && palavra.back() == 's') palavra.remove_suffix(1);
    if (!r.empty()) r.push_back(' ');
    r.append(palavra);
  }
  return r;
}

}  // namespace principal
