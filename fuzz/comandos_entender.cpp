// Chat text, a viewer name and a game version through the whole Commands mode: entender on the
// fixture catalogues with every switch on, then comandos_para with a seeded source. Every line must
// have one of the builder's shapes (the allow-list beside this target), hold no control character,
// and name only ids of the catalogues and tables; nothing may hang or crash.
// Input: byte 0 picks the version (bit 0) and the seed; then the text, a 0xFF byte, the nick.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/comandos_linhas.hpp"
#include "nucleo/json.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"

namespace {

namespace CL = programa::comandos_logica;
namespace fs = std::filesystem;
using nucleo::json;

const fs::path FIXTURES = fs::path(VANTIRO_TESTES_FIXTURES) / "comandos";

const CL::Catalogo& itens() {
  static const auto c = programa::drops_logica::ler_catalogo(FIXTURES / "itens.json");
  return *c;
}
const CL::CatalogoMobs& mobs() {
  static const auto c = programa::aleatorio_logica::ler_mobs(FIXTURES / "mobs.json");
  return *c;
}

// Every switch on: commands, types, mobs, items and effects.
const CL::Estado& tudo_ligado() {
  static const CL::Estado est = [] {
    json cfg{{"comandos_max_encantados", 64}, {"comandos_max_itens", 2304}, {"comandos_max_mobs", 200}};
    for (const auto& c : CL::COMANDOS) cfg["comandos_ligados"][std::string(c.chave)] = true;
    for (const auto& [id, n] : mobs().itens()) cfg["comandos_mobs"][id] = true;
    for (const auto& [id, n] : itens().itens()) cfg["comandos_itens"][id] = true;
    for (const auto& e : CL::EFEITOS) cfg["comandos_efeitos"][std::string(e.id)] = true;
    return CL::Estado(cfg);
  }();
  return est;
}

// The ids a line may name after "minecraft:".
const std::set<std::string>& ids_conhecidos() {
  static const std::set<std::string> ids = [] {
    std::set<std::string> r = {"item", "lightning_bolt", "tnt", "fire", "air", "overworld", "the_nether",
                               "the_end", "tipped_arrow", "enchanted_book", "player", "experience_orb", "marker",
                               "armor_stand", "area_effect_cloud", "painting", "item_frame", "glow_item_frame",
                               "boat", "chest_boat", "minecart", "villager", "wandering_trader",
                               // not an id but the key of a brain memory ("limpar mobs" spares an allay's player)
                               "liked_player", "snow_golem"};
    for (const auto& t : CL::tipos_poupados()) r.insert(t);
    for (const auto& [id, n] : itens().itens()) r.insert(id);
    for (const auto& [id, n] : mobs().itens()) r.insert(id);
    for (const auto& e : CL::EFEITOS) r.emplace(e.id);
    for (const auto& e : CL::ENCANTAMENTOS) r.emplace(e.id);
    for (const auto& p : CL::POCAO_DE) r.emplace(p.pocao);
    const auto& t = CL::_itens_versao();
    r.insert(t.so_26.begin(), t.so_26.end());
    for (const auto& [velho, novo] : t.trocados_26) r.insert(novo);
    r.insert(t.barcos_26.begin(), t.barcos_26.end());
    return r;
  }();
  return ids;
}

[[noreturn]] void falha() { __builtin_trap(); }

void conferir(const std::string& linha) {
  if (!comandos_linhas::permitida(linha)) falha();
  for (unsigned char c : linha)
    if (c < 0x20 || c == 0x7f) falha();
  // Ids only: a data component's key ("[minecraft:enchantments=...]", the newer item syntax) is
  // followed by "=" and is not an id.
  static const nucleo::Regex id("minecraft:([a-z0-9_]++)(?!=)");
  // An item our own alias table names ("cristais" -> end_crystal) need not be in the catalogue.
  for (const auto& m : id.finditer(linha))
    if (!ids_conhecidos().count(m.grupo(1)) && !CL::item_de_alias(m.grupo(1))) falha();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  static const bool fixado = CL::fixar_itens_versao(FIXTURES / "itens_versao.json");
  (void)fixado;
  CL::VERSAO().escrever(dados[0] & 1 ? "26.1" : "1.20.1");
  const std::string_view resto(reinterpret_cast<const char*>(dados + 1), n - 1);
  const std::size_t corte = resto.find('\xff');
  const std::string_view texto = resto.substr(0, corte);
  const std::string_view nick = corte == std::string_view::npos ? std::string_view() : resto.substr(corte + 1);

  const CL::Resultado r = CL::entender(texto, tudo_ligado(), &itens(), &mobs());
  if (!r.aceito()) {
    if (r.texto.empty()) falha();
    return 0;
  }
  if (!CL::comando(*r.cmd) || !r.par.is_object()) falha();
  CL::FonteSemente rng(dados[0] >> 1);
  for (const char* jogador : {"Steve_99", "", "x\"y"})
    for (const auto& linha : CL::comandos_para(*r.cmd, r.par, jogador, nick, &tudo_ligado(), &itens(), &mobs(), &rng))
      conferir(linha);
  return 0;
}
