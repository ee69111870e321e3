// Launch lines and settings replies of any bytes, read the way the window processes read them: the
// address either is empty or is a panel address on this computer, the geometry keeps its minimum
// size, and a reply of any kind ends as a known background mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "programa/janelas/janela_painel.hpp"
#include "programa/janelas/janela_vidro.hpp"

namespace {

bool local_ou_vazio(const std::string& url) {
  return url.empty() || url.rfind("http://127.0.0.1:", 0) == 0 || url.rfind("http://localhost:", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), n);
  // The first byte picks what the rest is: a launch line (arguments split at NUL) or a reply body.
  if (n > 0 && (dados[0] & 1)) {
    std::vector<std::string> argv{"vantiro"};
    std::string atual;
    for (char c : bytes.substr(1)) {
      if (c == '\0') {
        argv.push_back(atual);
        atual.clear();
      } else {
        atual += c;
      }
    }
    argv.push_back(atual);
    auto [url, pasta] = programa::janela_painel::ler_argumentos(argv);
    if (!local_ou_vazio(url)) std::abort();
    auto v = programa::janela_vidro::ler_argumentos(argv);
    if (!local_ou_vazio(v.url)) std::abort();
    if (v.geo[2] < programa::janela_vidro::LARG_MIN || v.geo[3] < programa::janela_vidro::ALT_MIN) std::abort();
    if (programa::janela_vidro::titulo(v.idioma).empty()) std::abort();
    auto tela = programa::janela_vidro::geometria_na_tela(v.geo, 1.25, {0, 0, 1920, 1032});
    if (tela[2] < 1 || tela[3] < 1 || tela[0] < 0 || tela[0] + tela[2] > 1920) std::abort();
  } else {
    programa::janela_vidro::EstadoVidro e;
    programa::janela_vidro::ler_resposta_config(bytes.substr(n > 0 ? 1 : 0), e);
    const auto modo = programa::janela_vidro::nome(e.quer);
    if (modo != "acrilico" && modo != "transparente" && modo != "nada") std::abort();
  }
  return 0;
}
