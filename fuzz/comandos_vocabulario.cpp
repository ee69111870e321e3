// Viewer text through the readers of the Commands mode's vocabulary (typed game commands, numbers,
// effects, enchanted items), on the shipped catalogues. Whatever the text, nothing hangs or
// crashes, and every id that comes out is a key of a catalogue or of the module's tables: a typed
// command gives away only its first word, known ids and numbers.
// The first byte picks the game family (bit 0) and the enchantment ceiling (bits 1-2).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "nucleo/regex.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"

namespace {

namespace CL = programa::comandos_logica;
namespace fs = std::filesystem;

const CL::Catalogo& itens() {
  static const auto c = programa::drops_logica::ler_catalogo(fs::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return *c;
}
const CL::CatalogoMobs& mobs() {
  static const auto c = programa::aleatorio_logica::ler_mobs(fs::path(VANTIRO_FONTES) / "dados/programa/mobs_mc.json");
  return *c;
}

[[noreturn]] void falha() { __builtin_trap(); }

// An item a reader may name: catalogue key, an alias of the module, an armour piece, the book.
bool item_valido(const std::string& id) {
  static const nucleo::Regex peca(
      "(leather|chainmail|iron|golden|diamond|netherite|copper)_(helmet|chestplate|leggings|boots)");
  return itens().tem(id) || CL::item_de_alias(id) || id == "enchanted_book" || peca.fullmatch(id);
}

void conferir_mapa(const CL::MapaEnc& m) {
  for (const auto& [eid, nivel] : m)
    if (!CL::encantamento(eid) || nivel < 1 || nivel > 255) falha();
}

void conferir_resultado(const CL::Resultado& r) {
  if (!r.aceito()) return;
  if (*r.cmd != "dar" || !r.par.is_object()) falha();
  for (const auto& [k, v] : r.par["enc"].items())
    if (!CL::encantamento(k) || !v.is_number_integer()) falha();
  if (!item_valido(r.par["item"].get<std::string>())) falha();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  static const bool fixado = CL::fixar_itens_versao(fs::path(VANTIRO_FONTES) / "dados/programa/itens_versao.json");
  (void)fixado;
  CL::VERSAO().escrever(dados[0] & 1 ? "26.1" : "1.20.1");
  static const std::int64_t tetos[] = {0, 10, 255, 100000};
  const std::int64_t teto = tetos[(dados[0] >> 1) & 3];
  const std::string_view texto(reinterpret_cast<const char*>(dados + 1), n - 1);
  static const CL::Estado est(nucleo::json{{"comandos_max_encantados", 64}, {"comandos_max_itens", 2304}});

  static const nucleo::Regex frase_ok(
      "dia|noite|meio dia|meia noite|sol|chuva|tempestade|matar|limpar itens|limpar mobs|limpar inventario|"
      "tp -?[0-9]+ -?[0-9]+( -?[0-9]+)?|gamemode (survival|creative|adventure|spectator|[0-3])");
  if (const auto l = CL::comando_literal(texto, est, itens(), mobs())) {
    using T = CL::Literal::Tipo;
    switch (l->tipo) {
      case T::frase:
        if (!frase_ok.fullmatch(l->texto)) falha();
        break;
      case T::item:
      case T::tirar_item:
        if (!itens().tem(l->texto)) falha();
        break;
      case T::mob:
        if (!mobs().tem(l->texto) || l->qtd != 1) falha();
        break;
      case T::efeito:
        if (!CL::efeito(l->texto)) falha();
        break;
      case T::tirar_efeito:
        if (!l->texto.empty() && !CL::efeito(l->texto)) falha();
        break;
      case T::xp:
        if (l->qtd < 0) falha();
        break;
      case T::resultado:
        if (!l->resultado) falha();
        conferir_resultado(*l->resultado);
        break;
    }
  }

  const auto sep = CL::_separar_numeros(texto);
  for (char c : sep.resto)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')) falha();

  if (const auto e = CL::ler_efeito(texto)) {
    if (!CL::efeito(e->eid)) falha();
    if ((e->seg && *e->seg < 0) || (e->niv && *e->niv < 0)) falha();
  }

  if (const auto p = CL::ler_encantado(texto, itens(), teto)) {
    if (p->itens.empty() || p->enc_por.size() != p->itens.size() || p->enc.empty() || p->qtd < 0) falha();
    for (const auto& id : p->itens)
      if (!item_valido(id)) falha();
    for (const auto& [id, m] : p->enc_por) conferir_mapa(m);
    const CL::Estado padrao;
    if (const auto r = CL::_monta_encantado(p, padrao, itens())) conferir_resultado(*r);
  }
  return 0;
}
