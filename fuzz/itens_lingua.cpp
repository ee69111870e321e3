// A language file from the game folder (any bytes) read within the reader's bounds and merged into
// the shipped item catalogue's records, as the program does with the installed game's pt_br.json.
// Whatever the file, the English names and the records stay, every name taken from it is one short
// clean line, and the catalogue built from the result finds each such name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "nucleo/texto.hpp"
#include "programa/minecraft/linguas_jogo.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace {

namespace DL = programa::drops_logica;

const DL::Catalogo::Registros& enviados() {
  static const auto r = [] {
    auto todos = DL::Catalogo::registros_de_json(
        DL::ler_json_enviado(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json"));
    todos.resize(std::min<std::size_t>(todos.size(), 200));
    return todos;
  }();
  return r;
}

bool linha_limpa(const std::string& n) {
  return !n.empty() && n.size() <= 120 && nucleo::utf8_valido(n) && n.find("\xC2\xA7") == std::string::npos &&
         std::none_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), n);
  nucleo::json lingua;
  try {
    lingua = nucleo::ler_json_limitado(texto, programa::minecraft::LIMITES_LINGUA);
  } catch (const nucleo::ErroJson&) {
    return 0;  // refused whole, as the program's reader does
  }
  DL::Catalogo::Registros r = enviados();
  const std::size_t postos = DL::por_nomes_do_jogo(r, lingua, 1);
  if (r.size() != enviados().size() || postos > r.size()) __builtin_trap();
  for (std::size_t i = 0; i < r.size(); ++i) {
    const auto& [id, nomes] = r[i];
    const auto& antes = enviados()[i].second;
    if (id != enviados()[i].first || nomes.size() < antes.size() || nomes[0] != antes[0]) __builtin_trap();
    const auto do_jogo = DL::nome_no_arquivo_lingua(lingua, id);
    if (do_jogo && (!linha_limpa(*do_jogo) || nomes[1] != *do_jogo)) __builtin_trap();
    if (!do_jogo && nomes != antes) __builtin_trap();
  }
  const DL::Catalogo cat(std::move(r));
  for (const auto& [id, nomes] : cat.itens())
    if (DL::nome_no_arquivo_lingua(lingua, id) && DL::norm(nomes[1]).size() > 0 && !cat.achar(nomes[1]))
      __builtin_trap();
  return 0;
}
