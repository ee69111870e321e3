// TikFinity frames through the live router, one frame per line, over the tests' live fixture (a
// real State, every outside service faked, a hand-driven clock; one second passes between frames).
// Whatever the frames: the router never throws (a throw loses the event) and never reports a
// failure of its own, every action it starts runs to its end, and every numbered event it opens is
// closed once its actions have ended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/principal/apoio/ao_vivo_apoio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  teste::AoVivoFalso f;
  (*f.cfg)["foguetes_compartilhar"] = 3;
  (*f.cfg)["combo_repetir"] = true;
  (*f.cfg)["avisar_seguir_repetido"] = true;
  f.acao("seguir", {{"linhas", {"say oi"}}});
  f.acao("rosa", {{"linhas", {"say oi"}}});
  f.acao("5655", {{"nome", "rosa"}, {"linhas", {"say oi"}}});
  f.acao("leão", {{"segurar_fila", 2}, {"linhas", {"!chunk lava"}}});
  f.acao("tnt", {{"rotulo", " TNT "}, {"linhas", {"say x"}}, {"opcoes", {{{"linhas", {"@jaula 3"}}}}}});
  f.demora = 0.5;

  std::string_view resto(reinterpret_cast<const char*>(dados), tamanho);
  while (!resto.empty()) {
    const std::size_t fim = resto.find('\n');
    const std::string quadro(resto.substr(0, fim));
    resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 1);
    f.lm.no_laco([&] {
      try {
        f.av->handle_message(quadro);
      } catch (...) {
        std::abort();
      }
    });
    f.lm.avancar(1.0);
  }
  f.lm.avancar(200.0, 1.0);
  if (!f.excecoes.empty()) std::abort();
  for (const auto& e : f.execucoes)
    if (e.fim < 0) std::abort();
  for (const auto& e : f.eventos)
    if (e->abertos != 0) std::abort();
  return 0;
}
