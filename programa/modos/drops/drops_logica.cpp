/*
 * Turns a chat text into an item and a count, then builds the game commands and the data pack that
 * swap freshly dropped items for that choice. A request goes from entender through
 * separar_quantidade to Catalogo::achar, whose lookups compare text only in the form norm gives
 * it. The chosen id and count become stacks in pilhas, and comandos_ativar stores them where the
 * pack's functions read them on each tick. Commands and pack share score and storage names, so a
 * name changed on one side must change on the other. Installation runs under a lock per world and
 * writes the version marker last, which pacote_instalado_ok relies on.
 */
#include "programa/modos/drops/drops_logica.hpp"
#include "programa/modos/drops/pilhas_mc.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <system_error>

#include "plataforma/motivo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/semelhanca.hpp"
#include "nucleo/texto.hpp"
#include "programa/dados/caminhos.hpp"
#include "programa/minecraft/linguas_jogo.hpp"
#include "programa/minecraft/nome_jogador.hpp"

namespace programa::drops_logica {

// --- tables ---------------------------------------------------------------------------------------

const std::array<std::string_view, 19> NUNCA = {
    "air",         "barrier",         "bedrock",        "chain_command_block",     "command_block",
    "command_block_minecart", "debug_stick", "end_portal_frame", "filled_map",  "jigsaw",
    "knowledge_book", "light",        "player_head",    "reinforced_deepslate",    "repeating_command_block",
    "spawner",     "structure_block", "structure_void", "written_book"};

// Regular expressions searched in the id, unlike NUNCA, which holds whole ids. The "$" ties the
// text to the end, so "zombie_spawn_egg" is refused without naming each creature.
const std::array<std::string_view, 1> NUNCA_PADRAO = {"_spawn_egg$"};

// Words achar drops from both ends of a request. Entries must be lower case and without accents,
// since they are compared with words norm has already reduced, and must stay in byte order, since
// na_tabela does a binary search on this array type: a word added out of place could be missed,
// and could hide others.
const std::array<std::string_view, 61> FILLER = {
    "a",      "agora",  "already", "an",     "apenas", "da",       "dame",   "das",   "de",      "do",
    "dos",    "drop",   "dropa",   "dropar", "drops",  "el",       "eu",     "favor", "gimme",   "give",
    "i",      "ja",     "la",      "las",    "los",    "me",       "now",    "of",    "para",    "pf",
    "pfv",    "pfvr",   "please",  "pls",    "plz",    "por",      "porfavor", "pra", "queremos", "queria",
    "quero",  "quiero", "so",      "soh",    "some",   "somente",  "tem",    "ter",   "the",     "um",
    "uma",    "umas",   "un",      "una",    "unas",   "unos",     "uns",    "vc",    "voce",    "vou",
    "want"};

// Words dropped only from the end of a request; at the start they stay and count as part of the
// item name. The same byte order and the same reduced spelling as in FILLER are required.
const std::array<std::string_view, 20> FILLER_FIM = {"ai", "haha", "hahaha", "hehe", "kk",  "kkk", "kkkk",
                                                     "kkkkk", "la", "lol",  "mesmo",  "ne",   "oh",  "ok",
                                                     "rs",  "rsrs", "ta",  "tambem", "tb",  "vai"};

// Nicknames are added after the catalogue's own names and the first owner of a key keeps it, so an
// entry here cannot take over a real item name, and between two equal nicknames the earlier one
// wins. Spellings that norm reduces to one key, such as "carvao" and "carvão", count as one. An
// entry whose id the catalogue lacks is skipped.
const std::array<Apelido, 192> APELIDOS = {{
    {"iron_ingot", "ferro"}, {"iron_ingot", "barra de ferro"}, {"iron_ingot", "iron"},
    {"iron_ingot", "hierro"}, {"gold_ingot", "ouro"}, {"gold_ingot", "gold"}, {"gold_ingot", "oro"},
    {"gold_ingot", "barra de ouro"}, {"copper_ingot", "cobre"}, {"copper_ingot", "copper"},
    {"netherite_ingot", "netherite"}, {"netherite_ingot", "netherita"}, {"netherite_ingot", "neth"},
    {"tnt", "dinamite"}, {"coal", "carvao"}, {"coal", "carvão"}, {"egg", "ovo"}, {"lapis_lazuli", "lapis"},
    {"lapis_lazuli", "lapis lazuli"}, {"lapis_lazuli", "lazuli"}, {"redstone", "redstone"},
    {"stone", "pedra"}, {"cobblestone", "pedregulho"}, {"cobblestone", "cobble"}, {"cobblestone", "roca"},
    {"oak_log", "madeira"}, {"oak_planks", "tabua"}, {"oak_planks", "tabuas"},
    {"oak_planks", "tabuas de madeira"}, {"stick", "graveto"}, {"stick", "gravetos"}, {"apple", "maca"},
    {"golden_apple", "maca dourada"}, {"golden_apple", "gapple"}, {"golden_apple", "gapples"},
    {"golden_apple", "golden apple"}, {"golden_apple", "manzana dorada"}, {"golden_apple", "maca de ouro"},
    {"cooked_beef", "carne"}, {"cooked_beef", "bife"}, {"cooked_beef", "steak"}, {"cooked_beef", "filet"},
    {"cooked_beef", "comida"}, {"cooked_beef", "food"}, {"bread", "pao"}, {"potion", "pocao"},
    {"ender_pearl", "perola"}, {"ender_pearl", "perola do ender"}, {"ender_pearl", "perola do end"},
    {"ender_pearl", "perola do fim"}, {"ender_pearl", "perolas do fim"}, {"ender_pearl", "pearl"},
    {"ender_pearl", "pearls"}, {"ender_pearl", "ender pearl"}, {"ender_pearl", "perla"},
    {"ender_pearl", "perlas"}, {"ender_pearl", "perla de ender"}, {"totem_of_undying", "totem"},
    {"totem_of_undying", "totem da imortalidade"}, {"elytra", "elytra"}, {"elytra", "elitro"},
    {"elytra", "asa"}, {"elytra", "alas"}, {"elytra", "wings"}, {"elytra", "elitra"}, {"elytra", "elitry"},
    {"elytra", "elaytra"}, {"elytra", "elytras"}, {"elytra", "asas"}, {"torch", "tocha"},
    {"snowball", "bola de neve"}, {"diamond", "diamond"}, {"diamond", "diamante"}, {"diamond", "dima"},
    {"diamond", "dimas"}, {"diamond", "diamas"}, {"diamond", "diamantes"}, {"diamond", "diamonds"},
    {"diamond", "dimante"}, {"emerald", "esmeralda"}, {"emerald", "emerald"}, {"emerald", "esmera"},
    {"emerald", "esmeraldas"}, {"red_bed", "bed"}, {"red_bed", "cama"}, {"red_bed", "cama vermelha"},
    {"firework_rocket", "foguete"}, {"firework_rocket", "foguetes"}, {"firework_rocket", "fogos"},
    {"firework_rocket", "fogos de artificio"}, {"firework_rocket", "fogo de artificio"},
    {"firework_rocket", "foquete"}, {"firework_rocket", "foguente"}, {"firework_rocket", "rojao"},
    {"firework_rocket", "cohete"}, {"firework_rocket", "cohetes"}, {"firework_rocket", "fireworks"},
    {"firework_rocket", "firework"}, {"firework_rocket", "rockets"}, {"firework_rocket", "rocket"},
    {"firework_rocket", "fuegos artificiales"}, {"ender_eye", "olho do fim"}, {"ender_eye", "olho do end"},
    {"ender_eye", "olho do ender"}, {"ender_eye", "olho de ender"}, {"ender_eye", "olhos do fim"},
    {"ender_eye", "olho"}, {"ender_eye", "eye"}, {"ender_eye", "eyes"}, {"ender_eye", "eye of ender"},
    {"ender_eye", "ojo de ender"}, {"ender_eye", "ojos de ender"}, {"ender_eye", "ojo del end"},
    {"milk_bucket", "leite"}, {"milk_bucket", "balde de leite"}, {"milk_bucket", "balde com leite"},
    {"milk_bucket", "baldes de leite"}, {"milk_bucket", "milk"}, {"milk_bucket", "leche"},
    {"milk_bucket", "cubo de leche"}, {"milk_bucket", "milk bucket"}, {"water_bucket", "balde de agua"},
    {"water_bucket", "balde com agua"}, {"water_bucket", "agua"}, {"water_bucket", "water bucket"},
    {"water_bucket", "cubo de agua"}, {"lava_bucket", "lava"}, {"lava_bucket", "balde de lava"},
    {"lava_bucket", "lava bucket"}, {"lava_bucket", "cubo de lava"}, {"iron_shovel", "pa"},
    {"iron_shovel", "pas"}, {"iron_shovel", "pala"}, {"iron_shovel", "shovel"}, {"iron_hoe", "enxada"},
    {"iron_hoe", "enchada"}, {"iron_hoe", "azada"}, {"iron_hoe", "hoe"}, {"iron_pickaxe", "picareta"},
    {"iron_pickaxe", "pico"}, {"iron_pickaxe", "pickaxe"}, {"iron_pickaxe", "pick"},
    {"iron_sword", "espada"}, {"iron_sword", "sword"}, {"iron_axe", "machado"}, {"iron_axe", "hacha"},
    {"iron_axe", "axe"}, {"iron_helmet", "capacete"}, {"iron_helmet", "casco"}, {"iron_helmet", "helmet"},
    {"iron_chestplate", "peitoral"}, {"iron_chestplate", "peto"}, {"iron_chestplate", "chestplate"},
    {"iron_chestplate", "armadura de ferro"}, {"iron_leggings", "calca"}, {"iron_leggings", "calcas"},
    {"iron_leggings", "pantalones"}, {"iron_leggings", "leggings"}, {"iron_boots", "bota"},
    {"iron_boots", "botas"}, {"iron_boots", "boots"}, {"bow", "arco"}, {"arrow", "flecha"},
    {"arrow", "flechas"}, {"shield", "escudo"}, {"flint_and_steel", "isqueiro"}, {"saddle", "sela"},
    {"saddle", "cela"}, {"saddle", "silla de montar"}, {"enchanted_book", "livro encantado"},
    {"enchanted_book", "livro de encantamento"}, {"enchanted_book", "livro com encantamento"},
    {"enchanted_book", "libro encantado"}, {"potato", "batata"}, {"potato", "batats"},
    {"mushroom_stew", "ensopado"}, {"mushroom_stew", "ensopados"}, {"experience_bottle", "garrafa de xp"},
    {"experience_bottle", "frasco de xp"}, {"experience_bottle", "xp bottle"},
    {"experience_bottle", "bottle o enchanting"}, {"experience_bottle", "botella de experiencia"},
    {"enchanted_golden_apple", "notch apple"}, {"enchanted_golden_apple", "god apple"},
    {"enchanted_golden_apple", "maca encantada"}, {"enchanted_golden_apple", "maca dourada encantada"},
    {"enchanted_golden_apple", "manzana encantada"}, {"obsidian", "obsi"}, {"obsidian", "obsidiana"},
    {"leather_chestplate", "armadura de couro"}, {"diamond_chestplate", "armadura de diamante"},
    {"netherite_chestplate", "armadura de netherite"}
}};

namespace {

// Stack sizes of ids the 1.20.1 item data does not hold (items of newer versions), as patterns
// searched in the id, the one-unit pattern tried first. They agree with that data for every
// 1.20.1 item they name: a minecart, a shulker box, a decorated pot and the banner patterns
// stack to 1, an empty bucket to 16, pottery sherds and smithing templates to 64.
const nucleo::Regex& pilha_1() {
  // Compiled once, on the first call. Pieces without "^" or "$" match anywhere in the id:
  // "_bucket" takes "axolotl_bucket" but not plain "bucket", which has no underscore and is left
  // for the 16-unit pattern.
  static const nucleo::Regex re(
      "(_sword|_pickaxe|_axe|_shovel|_hoe|_helmet|_chestplate|_leggings|_boots|_horse_armor|_bed|_boat|_chest_boat|"
      "_raft|_minecart|^minecart$|shulker_box$|_bucket|_music_disc|^music_disc|_banner_pattern$|^decorated_pot$|"
      "^potion$|^splash_potion$|^lingering_potion$|^enchanted_book$|^writable_book$|^shield$|^bow$|"
      "^crossbow$|^trident$|^elytra$|^fishing_rod$|^flint_and_steel$|^shears$|^saddle$|^carrot_on_a_stick$|"
      "^warped_fungus_on_a_stick$|^totem_of_undying$|^cake$|^mushroom_stew$|^rabbit_stew$|^beetroot_soup$|"
      "^suspicious_stew$|^milk_bucket$|^brush$|^spyglass$|^goat_horn$|bundle$|^debug_stick$|"
      "^knowledge_book$|^turtle_helmet$|^mace$|^wolf_armor$|_harness$)");
  return re;
}

// Tried only after pilha_1 has failed, so an id that fits both patterns stacks to 1. The "$" after
// "_banner" keeps ids that merely contain that word, such as the banner patterns, from matching
// here.
const nucleo::Regex& pilha_16() {
  static const nucleo::Regex re(
      "(^ender_pearl$|^snowball$|^egg$|_egg$|^honey_bottle$|^armor_stand$|^written_book$|^bucket$|_sign$|"
      "_hanging_sign$|_banner$)");
  return re;
}

// Binary search, so the table must be sorted by bytes. This overload is more specialized than the
// generic one below and is therefore the one chosen for NUNCA, FILLER and FILLER_FIM; an unsorted
// table would compile and then miss entries silently.
template <std::size_t N>
bool na_tabela(const std::array<std::string_view, N>& t, std::string_view id) {
  return std::binary_search(t.begin(), t.end(), id);
}

// Builds the expressions from NUNCA_PADRAO on the first call and keeps them, so checking an id
// does not compile them again.
const std::vector<nucleo::Regex>& nunca_padrao() {
  static const std::vector<nucleo::Regex> v = [] {
    std::vector<nucleo::Regex> r;
    for (auto p : NUNCA_PADRAO) r.emplace_back(p);
    return r;
  }();
  return v;
}

// Fallback for tables of another type than an array of string_view. It scans from start to end, so
// it needs no order.
template <class Tabela>
bool na_tabela(const Tabela& t, std::string_view s) {
  return std::find(t.begin(), t.end(), s) != t.end();
}

// Gate for ids that get pasted into commands and function files. Only a-z, 0-9 and "_" pass, so a
// quote, a space or a brace cannot end the surrounding text early. A prefixed id such as
// "minecraft:stone" fails because of the colon, and the empty text fails too.
bool eh_id(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Splits at spaces and yields no empty word: a run of spaces moves i forward without adding
// anything, so "a  b" gives two words.
std::vector<std::string> palavras(std::string_view k) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < k.size()) {
    const auto j = k.find(' ', i);
    const auto fim = j == std::string_view::npos ? k.size() : j;
    if (fim > i) r.emplace_back(k.substr(i, fim - i));
    i = fim + 1;
  }
  return r;
}

std::string juntar(const std::vector<std::string>& v, std::string_view sep) {
  std::string r;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) r += sep;
    r += v[i];
  }
  return r;
}

// Searches again from the start after each removal, so a prefix that only appears once another is
// cut out goes too: "mineminecraft:craft:stone" becomes "minecraft:stone" and then "stone". Each
// pass shortens the text by 10 bytes, so the loop ends.
std::string sem_minecraft(std::string s) {
  for (std::size_t p; (p = s.find("minecraft:")) != std::string::npos;) s.erase(p, 10);
  return s;
}

}  // namespace

// --- text and stacks ------------------------------------------------------------------------------

std::string tirar_acento(std::string_view t) { return nucleo::sem_mn(nucleo::nfd(t)); }

// Makes the key under which names are stored and looked up; both sides must pass through here or
// they will not meet. "Maçã-Dourada!!" is lowered, loses its accents and becomes "maca dourada".
// Text with no Latin letter or digit gives an empty key, which callers treat as no name.
std::string norm(std::string_view t) {
  const std::string s = tirar_acento(nucleo::minusculas(t));
  std::string r;
  r.reserve(s.size());
  // A separator is only remembered here and written before the next kept character. Runs therefore
  // shrink to one space, and none is left at either end.
  bool branco = false;
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (branco && !r.empty()) r.push_back(' ');
      branco = false;
      r.push_back(c);
    } else {
      branco = true;
    }
  }
  return r;
}

// The item data tables decide first; the patterns are consulted only for ids missing from all
// three tables, and an id that nothing recognizes stacks to 64. Changing this order would let a
// broad pattern override the exact data.
int max_pilha(std::string_view item_id) {
  if (na_tabela(PILHA_1_MC, item_id)) return 1;
  if (na_tabela(PILHA_16_MC, item_id)) return 16;
  if (na_tabela(PILHA_64_MC, item_id)) return 64;
  if (pilha_1().encontra(item_id)) return 1;
  if (pilha_16().encontra(item_id)) return 16;
  return 64;
}

// Cuts a quantity into full stacks and a remainder: 40 ender pearls, at 16 a stack, give 16, 16
// and 8. A quantity below 1 counts as 1. Once max_pilhas stacks exist the rest is dropped without
// notice, so with a limit of 2 the same request gives 16 and 16.
std::vector<int> pilhas(std::string_view item_id, std::int64_t qtd, std::int64_t max_pilhas) {
  std::int64_t resta = std::max<std::int64_t>(1, qtd);
  const int m = max_pilha(item_id);
  std::vector<int> r;
  while (resta > 0 && static_cast<std::int64_t>(r.size()) < max_pilhas) {
    const auto n = std::min<std::int64_t>(m, resta);
    r.push_back(static_cast<int>(n));
    resta -= n;
  }
  return r;
}

// --- the catalogue -------------------------------------------------------------------------------

Catalogo::Catalogo(Registros itens, std::string origem) : origem_(std::move(origem)) {
  // Fills itens_ and posicao_ together, so that posicao_ maps an id to its index in itens_. The
  // index entry is made first because it copies the id and takes the current size as the index;
  // the emplace_back after it moves the id away.
  for (auto& [id, nomes] : itens) {
    const auto it = posicao_.find(id);
    if (it != posicao_.end()) {
      itens_[it->second].second = std::move(nomes);  // a repeated id keeps its place, later names
      continue;
    }
    posicao_.emplace(id, itens_.size());
    itens_.emplace_back(std::move(id), std::move(nomes));
  }
  // Keys are granted in catalogue order and the first claim stands: an item's names, then its id
  // with spaces for underscores, then the next item. Reordering the catalogue can thus change
  // which item a shared name means.
  for (const auto& [id, nomes] : itens_) {
    for (const auto& n : nomes) adicionar_nome(n, id);
    std::string forma = id;
    std::replace(forma.begin(), forma.end(), '_', ' ');
    adicionar_nome(forma, id);
  }
  // Last of the name sources, so nicknames only fill keys still free. The position check keeps
  // achar from answering with an id that the catalogue does not hold.
  for (const auto& a : APELIDOS) {
    const auto it = posicao_.find(a.id);
    if (it != posicao_.end()) adicionar_nome(a.apelido, itens_[it->second].first);
  }
  // Must follow every adicionar_nome, because the sorted list, the word set and the approximate
  // search are all derived from por_nome_.
  recalcular();
}

Catalogo::~Catalogo() = default;

// Accepts an id mapped to a list of names or to a single name. A list element that is not text is
// converted to text, but any other kind of record rejects the whole catalogue, so a damaged file
// is reported instead of loading in part.
Catalogo::Registros Catalogo::registros_de_json(const nucleo::json& valor) {
  if (!valor.is_object()) throw ErroCatalogo("o catálogo não é um objeto JSON");
  Registros r;
  r.reserve(valor.size());
  for (const auto& [id, v] : valor.items()) {
    std::vector<std::string> nomes;
    if (v.is_array()) {
      for (const auto& n : v) nomes.push_back(n.is_string() ? n.get<std::string>() : nucleo::str_python(n));
    } else if (v.is_string()) {
      nomes.push_back(v.get<std::string>());
    } else {
      throw ErroCatalogo("registro inválido no catálogo: '" + id + "'");
    }
    r.emplace_back(id, std::move(nomes));
  }
  return r;
}

// try_emplace leaves an existing key alone, which is what gives the constructor's order its
// meaning. A name that norm empties is ignored: stored under the empty key it would stand for no
// item in particular.
void Catalogo::adicionar_nome(std::string_view nome, const std::string& id) {
  std::string k = norm(nome);
  if (k.empty()) return;
  por_nome_.try_emplace(std::move(k), id);
}

// Rebuilds from por_nome_ everything that the inexact lookups use. base_palavras_ collects the
// single words of all names, which the plural rule consults to tell whether a stem is a known
// word.
void Catalogo::recalcular() {
  lista_nomes_.clear();
  lista_nomes_.reserve(por_nome_.size());
  base_palavras_.clear();
  for (const auto& [k, id] : por_nome_) {
    lista_nomes_.push_back(k);
    for (auto& w : palavras(k)) base_palavras_.insert(std::move(w));
  }
  // Sorted before the search is built, so the order the matcher receives does not depend on how
  // the map iterates.
  std::sort(lista_nomes_.begin(), lista_nomes_.end());
  // No junk rule: a long chat text must not have its common letters left out of the match.
  busca_ = std::make_unique<nucleo::BuscaAproximada>(lista_nomes_, false);
}

bool Catalogo::tem(std::string_view id) const { return posicao_.find(id) != posicao_.end(); }

// The pointer refers into itens_ and is valid only while the catalogue lives; nullptr means an
// unknown id, which differs from a known id with an empty list.
const std::vector<std::string>* Catalogo::nomes_de(std::string_view id) const {
  const auto it = posicao_.find(id);
  return it == posicao_.end() ? nullptr : &itens_[it->second].second;
}

// Expects a key already reduced by norm. The second try exists because norm turns the colon into a
// space: "minecraft:stone" arrives as "minecraft stone" and is found as "stone" once the prefix is
// cut.
std::optional<std::string> Catalogo::_procurar(std::string_view k) const {
  if (k.empty()) return std::nullopt;
  if (const auto it = por_nome_.find(k); it != por_nome_.end()) return it->second;
  constexpr std::string_view PREFIXO = "minecraft ";
  if (k.substr(0, PREFIXO.size()) == PREFIXO) {
    if (const auto it = por_nome_.find(k.substr(PREFIXO.size())); it != por_nome_.end()) return it->second;
  }
  return std::nullopt;
}

// Goes from the strictest reading to the loosest: the whole text, the text without filler at its
// ends, singular forms, then a near match. The whole text comes first so that a name beginning or
// ending with a filler word is still found. "eu quero um diamante pfv" fails whole, is trimmed to
// "diamante" and gives diamond.
std::optional<std::string> Catalogo::achar(std::string_view texto) const {
  const std::string k = norm(texto);
  if (k.empty()) return std::nullopt;
  if (auto r = _procurar(k)) return r;
  auto ws = palavras(k);
  // ini and fim bound the words that remain. Only the ends shrink, so the "do" inside "perola do
  // fim" stays and the nickname still matches.
  std::size_t ini = 0, fim = ws.size();
  while (ini < fim && na_tabela(FILLER, ws[ini])) ++ini;
  while (fim > ini && (na_tabela(FILLER, ws[fim - 1]) || na_tabela(FILLER_FIM, ws[fim - 1]))) --fim;
  // A request made only of filler, such as "quero por favor", ends here. This also guarantees
  // singular_ou_parecido at least one word, which it needs because it calls back() and front().
  if (ini == fim) return std::nullopt;
  std::vector<std::string> resto(ws.begin() + static_cast<std::ptrdiff_t>(ini),
                                 ws.begin() + static_cast<std::ptrdiff_t>(fim));
  const std::string k2 = juntar(resto, " ");
  if (auto r = _procurar(k2)) return r;
  return singular_ou_parecido(resto, k2);
}

std::optional<std::string> Catalogo::singular_ou_parecido(const std::vector<std::string>& ws,
                                                          const std::string& k2) const {
  // Cuts "es" only when the stem is a word of some known name, otherwise just the "s". "totemes"
  // becomes "totem" if that word is known, while "axes" becomes "axe" because "ax" is not. Words
  // of one or two letters stay whole.
  auto singular = [&](const std::string& w) -> std::string {
    if (w.size() > 3 && w.ends_with("es") && base_palavras_.count(std::string_view(w).substr(0, w.size() - 2)))
      return w.substr(0, w.size() - 2);
    if (w.size() > 2 && w.ends_with("s")) return w.substr(0, w.size() - 1);
    return w;
  };
  // Three readings of a plural: only the last word ("golden apples"), only the first ("espadas de
  // ferro"), or each word. Trying them separately spares words whose final "s" belongs to the
  // name.
  std::vector<std::string> ult = ws, pri = ws, todas = ws;
  ult.back() = singular(ult.back());
  pri.front() = singular(pri.front());
  for (auto& w : todas) w = singular(w);
  std::vector<std::string> candidatos = {juntar(ult, " "), juntar(pri, " "), juntar(todas, " ")};
  // A one-word request yields the same candidate three times, so duplicates go. The sort needed
  // for that also sets the order of trial: if two candidates are names of different items, the
  // alphabetically first wins.
  std::sort(candidatos.begin(), candidatos.end());
  candidatos.erase(std::unique(candidatos.begin(), candidatos.end()), candidatos.end());
  for (const auto& c : candidatos) {
    if (c == k2) continue;
    if (auto r = _procurar(c)) return r;
  }
  // A text under four characters gets no near match, since one differing letter would already be a
  // large share of it. The byte count equals the letter count here because norm leaves only ASCII.
  if (k2.size() < 4) return std::nullopt;
  const auto achados = busca_->proximos(k2, 1, CORTE_PARECIDO);
  if (achados.empty()) return std::nullopt;
  // The result of find is used without a check because the matcher's entries come from
  // lista_nomes_, which holds exactly the keys of por_nome_. A name added without a later
  // recalcular, or one removed, would break that agreement.
  return por_nome_.find(achados.front())->second;
}

// Names are stored by position: 0 English, 1 Portuguese, 2 Spanish, and a language other than "en"
// or "es" reads Portuguese. A blank name gives way to the English one, and a blank English name to
// the id, so the viewer still sees something readable.
std::string Catalogo::nome(std::string_view id, std::string_view idioma) const {
  const auto* nomes = nomes_de(id);
  if (!nomes || nomes->empty()) return std::string(id);
  const std::size_t pos = idioma == "en" ? 0 : idioma == "es" ? 2 : 1;
  const std::string& n = nomes->at(pos);
  if (!n.empty()) return n;
  return (*nomes)[0].empty() ? std::string(id) : (*nomes)[0];
}

// The fixed table and patterns come before the configured list, and that list can only add to
// them: no entry in extra makes a fixed refusal go away.
bool Catalogo::proibido(std::string_view id, const std::vector<std::string>& extra) const {
  if (na_tabela(NUNCA, id)) return true;
  for (const auto& re : nunca_padrao())
    if (re.encontra(id)) return true;
  return extra_proibe(id, extra);
}

// Entries are typed by people, so each is trimmed, lowered and freed of its prefix before
// comparing: " Minecraft:TNT " forbids "tnt" and "*_sword" forbids "iron_sword". Blank entries are
// skipped, and a lone "*" forbids every id.
bool extra_proibe(std::string_view id, const std::vector<std::string>& extra) {
  for (const auto& e : extra) {
    const std::string t = sem_minecraft(nucleo::minusculas(nucleo::strip(e)));
    if (!t.empty() && entrada_casa(t, id)) return true;
  }
  return false;
}

// A setting that is not a list counts as an empty list. Elements that are not text are converted
// instead of dropped, so a number in the list still becomes an entry.
std::vector<std::string> textos_da_lista(const nucleo::json& lista) {
  std::vector<std::string> r;
  if (!lista.is_array()) return r;
  for (const auto& v : lista) r.push_back(v.is_string() ? v.get<std::string>() : nucleo::str_python(v));
  return r;
}

bool entrada_casa(std::string_view p, std::string_view s) {
  if (p == s) return true;
  if (p.find('*') == std::string_view::npos) return false;
  // Whole-text match where each "*" stands for any run, the empty one included.
  std::size_t i = 0, j = 0, estrela = std::string_view::npos, volta = 0;
  // On a mismatch the text goes back to the last "*", which takes one more character. For "*ab" on
  // "aab", the star first takes nothing, "a" matches and "b" fails on the second "a"; the star
  // then takes one "a" and "ab" matches the rest. Only the last star needs retrying, because
  // whatever stands before it has already matched.
  while (j < s.size()) {
    if (i < p.size() && p[i] == '*') {
      estrela = i++;
      volta = j;
    } else if (i < p.size() && p[i] == s[j]) {
      ++i;
      ++j;
    } else if (estrela != std::string_view::npos) {
      i = estrela + 1;
      j = ++volta;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  // The text is used up here, so the match holds only if the pattern is too: "iron*x" fails on
  // "iron" because "x" is left over.
  return i == p.size();
}

// --- request reading and loading --------------------------------------------------------------------

std::pair<std::optional<std::int64_t>, std::string> separar_quantidade(std::string_view texto) {
  // Accepts "10", "x10", "10x" and "10 x". The guards on both sides keep digits that belong to a
  // word out, as in "mp3", and refuse a run of seven or more digits entirely instead of reading
  // its first six. In "10 xp" the "x" is not taken, because a letter follows it, so "xp" survives
  // as the item text.
  static const nucleo::Regex NUM("(?<![a-z0-9])(?:x\\s*)?(\\d{1,6})(?:\\s*x)?(?![a-z0-9])",
                                 nucleo::Regex::IGNORAR_CAIXA);
  const std::string t = nucleo::strip(texto);
  const auto m = NUM.search(t);
  if (!m) return {std::nullopt, t};
  std::int64_t n = 0;
  // Digits are read as code points through valor_decimal, not by subtracting '0', so a digit
  // outside ASCII would count by its value. Six digits at most keep n at 999999 or below, far from
  // overflow.
  for (char32_t c : nucleo::decodificar(m->grupo(1))) n = n * 10 + nucleo::valor_decimal(c);
  // The space keeps the words on either side of the number from fusing into one; norm later
  // collapses the extra spaces. Only the first number is removed, so a second one stays in the
  // item text.
  std::string resto = t.substr(0, m->inicio()) + " " + t.substr(m->fim());
  return {n, nucleo::strip(resto)};
}

// Looks for the item with the number taken out first, so "5 dimas" means five diamonds. If that
// finds nothing the whole text is tried, and a hit there means the number belonged to the name, so
// the quantity falls back to 1.
Pedido entender(std::string_view texto, const Catalogo& catalogo, std::int64_t max_qtd) {
  auto [qtd, resto] = separar_quantidade(texto);
  auto item = catalogo.achar(resto);
  if (!item && qtd) {
    item = catalogo.achar(texto);
    if (item) qtd.reset();
  }
  if (!item) return {std::nullopt, 0, std::string(NAO_E_ITEM)};
  // Brings the count into 1..max_qtd: "0 tnt" gives 1, and "999 tnt" with a maximum of 64 gives
  // 64. A maximum below 1 is read as 1, so an item that was found comes with at least one unit.
  const std::int64_t n = (!qtd || *qtd < 1) ? 1 : *qtd;
  const std::int64_t limite = max_qtd < 1 ? 1 : max_qtd;
  return {std::move(item), std::min(n, limite), {}};
}

fs::path AQUI() { return programa::pasta_programa() / "programa"; }
fs::path ARQ_ITENS() { return AQUI() / "itens_mc.json"; }
fs::path ARQ_BLOCOS() { return AQUI() / "blocos_mc.json"; }

// Turns a bad encoding or bad JSON into an ErroCatalogo that names the file; an error while
// reading the bytes passes through as it is. The BOM has its own test because it is valid UTF-8
// and would get past the next check, ending as a less clear JSON error.
nucleo::json ler_json_enviado(const fs::path& caminho) {
  const std::string bytes = nucleo::ler_bytes(caminho);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
    throw ErroCatalogo(caminho.string() + ": começa com a marca BOM (o arquivo deve ser UTF-8 sem BOM)");
  if (!nucleo::utf8_valido(bytes)) throw ErroCatalogo(caminho.string() + ": não é texto UTF-8");
  try {
    return nucleo::ler_json_limitado(bytes);
  } catch (const nucleo::ErroJson& e) {
    throw ErroCatalogo(caminho.string() + ": JSON inválido (" + e.what() + ")");
  }
}

// Tries the item key and then the block key, because the game's language files list many placeable
// things only as blocks. A name refused under the first key does not end the search, so the second
// can still supply one.
std::optional<std::string> nome_no_arquivo_lingua(const nucleo::json& lingua, std::string_view id) {
  if (!lingua.is_object()) return std::nullopt;
  for (const char* prefixo : {"item.minecraft.", "block.minecraft."}) {
    const auto it = lingua.find(prefixo + std::string(id));
    if (it == lingua.end() || !it->is_string()) continue;
    const std::string& n = it->get_ref<const std::string&>();
    // A display name is one short line; anything else is not taken from a file from outside.
    constexpr std::size_t MAXIMO = 120;
    // The cast matters: where char is signed, the bytes of accented letters are negative and would
    // compare below 0x20, so every accented name would be refused.
    const auto controle = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    // The length is in bytes, so accented letters count twice. The last condition refuses names
    // holding the section sign, which the game reads as the start of a formatting code.
    const bool linha = !n.empty() && n.size() <= MAXIMO && nucleo::utf8_valido(n) &&
                       std::none_of(n.begin(), n.end(), controle) && n.find("\xC2\xA7") == std::string::npos;
    if (linha) return n;
  }
  return std::nullopt;
}

// Puts the game's own name in the given position and returns how many records received one,
// including those whose name was already the same. A displaced name is appended to the record, so
// a viewer who types the old one still finds the item.
std::size_t por_nomes_do_jogo(Catalogo::Registros& registros, const nucleo::json& lingua, std::size_t posicao) {
  std::size_t n = 0;
  for (auto& [id, nomes] : registros) {
    if (nomes.empty()) continue;  // a record without names has no place for one
    auto novo = nome_no_arquivo_lingua(lingua, id);
    if (!novo) continue;
    // Makes room for the position. Any gap is filled with empty names, which adicionar_nome
    // ignores and Catalogo::nome replaces with the English one.
    if (nomes.size() <= posicao) nomes.resize(posicao + 1);
    std::string antigo = std::exchange(nomes[posicao], std::move(*novo));
    if (!antigo.empty() && antigo != nomes[posicao]) nomes.push_back(std::move(antigo));
    ++n;
  }
  return n;
}

namespace {

// posicao is the place of the language inside a record and must agree with the positions
// Catalogo::nome reads. English, at 0, is absent because it comes from the program's own list.
struct LinguaDosItens {
  std::string_view codigo, nome;
  std::size_t posicao;
};
constexpr std::array<LinguaDosItens, 2> LINGUAS_DOS_ITENS = {{{"pt_br", "português", 1}, {"es_es", "espanhol", 2}}};

}  // namespace

// Reads the program's list, lays the game's names over it, and only then builds the catalogue, so
// that lookups know both. A failure in the program's list goes up to the caller, while an
// unreadable game language file just leaves that language with the list's names and adds the cause
// to origem.
std::shared_ptr<const Catalogo> ler_catalogo_com_linguas(
    const fs::path& caminho, const std::function<std::optional<fs::path>(std::string_view codigo)>& achar) {
  Catalogo::Registros r = Catalogo::registros_de_json(ler_json_enviado(caminho));
  std::string origem;
  for (const auto& l : LINGUAS_DOS_ITENS) {
    std::string fonte;
    std::size_t do_jogo = 0;
    if (auto arq = achar ? achar(l.codigo) : std::nullopt) {
      try {
        do_jogo = por_nomes_do_jogo(r, minecraft::ler_lingua(*arq), l.posicao);
      } catch (const std::exception&) {
        fonte = "; não consegui ler " + std::string(l.codigo) + ".json do jogo: " + plataforma::motivo_atual();
      }
    }
    // Counted after the game's names are in place, so it covers both sources. With 1000 named
    // items of which 980 came from the game, the text says 980 from the game and 20 from the
    // program's list; the min in that subtraction keeps the unsigned result from wrapping.
    std::size_t com_nome = 0;
    for (const auto& [id, nomes] : r)
      if (nomes.size() > l.posicao && !nomes[l.posicao].empty()) ++com_nome;
    if (!origem.empty()) origem += "; ";
    std::string de_onde;
    if (do_jogo > 0) de_onde = std::to_string(do_jogo) + " do " + std::string(l.codigo) + ".json do jogo";
    if (const std::size_t da_lista = com_nome - std::min(com_nome, do_jogo); da_lista > 0 || do_jogo == 0)
      de_onde += (de_onde.empty() ? "" : ", ") + std::to_string(da_lista) + " da lista do programa";
    origem += std::string(l.nome) + ": " + std::to_string(com_nome) + " de " + std::to_string(r.size()) + " itens (" +
              de_onde + fonte + ")";
  }
  origem += "; um item sem nome num idioma aparece com o nome em inglês";
  return std::make_shared<const Catalogo>(std::move(r), std::move(origem));
}

std::shared_ptr<const Catalogo> ler_catalogo(const fs::path& caminho) {
  return ler_catalogo_com_linguas(caminho, [](std::string_view codigo) { return lingua_dos_itens(codigo); });
}

namespace {
CargaUnica<Catalogo>& cache_catalogo() {
  static CargaUnica<Catalogo> c(ARQ_ITENS, ler_catalogo);
  return c;
}
}  // namespace

std::shared_ptr<const Catalogo> carregar_catalogo(const std::optional<fs::path>& caminho) {
  if (!caminho) return cache_catalogo().obter();
  return cache_catalogo().novo(*caminho);
}

// A file that cannot be read or parsed gives an empty list, and the pack is then built without its
// block counters. Valid JSON of an unexpected kind, such as a number, throws instead. The order of
// the list matters to the pack, which numbers its objectives by position.
std::vector<std::string> carregar_blocos(const fs::path& caminho) {
  nucleo::json v;
  try {
    v = ler_json_enviado(caminho.empty() ? ARQ_BLOCOS() : caminho);
  } catch (const std::exception&) {
    return {};
  }
  std::vector<std::string> r;
  // Entries that are not plain ids are left out, because each one is written into function lines
  // and the game rejects a whole function when one of its lines does not parse.
  auto talvez = [&](std::string s) {
    if (eh_id(s)) r.push_back(std::move(s));
  };
  if (v.is_array()) {
    for (const auto& e : v)
      if (e.is_string()) talvez(e.get<std::string>());
  } else if (v.is_object()) {
    for (const auto& [k, _] : v.items()) talvez(k);
  } else if (v.is_string()) {
    // A bare JSON text is walked character by character, each tried as an id of its own; it is not
    // read as one block name.
    for (char32_t c : nucleo::decodificar(v.get<std::string>())) {
      std::string um;
      nucleo::anexar_utf8(um, c);
      talvez(std::move(um));
    }
  } else {
    throw ErroCatalogo("a lista de blocos não é uma lista JSON");
  }
  return r;
}

// --- game commands and the liveness probe -----------------------------------------------------------

std::int64_t ticks(double segundos) {
  // Infinity and NaN are refused before any arithmetic, since converting them to an integer has no
  // defined result.
  if (!std::isfinite(segundos)) throw std::invalid_argument("segundos inválidos");
  // The game keeps scores as 32-bit numbers; a longer time would make it refuse the command.
  constexpr double MAXIMO = static_cast<double>(INT32_MAX);
  // The game runs 20 ticks a second, and 10 more add half a second of slack: 30 seconds give 610.
  // The cap is applied while the value is still a double, so the conversion cannot overflow. Very
  // short or negative times rise to 20 ticks, one second: 0.1 gives 2 + 10 = 12 and so 20.
  const double t = std::min(std::trunc(segundos * 20.0) + 10.0, MAXIMO);
  return std::max<std::int64_t>(20, static_cast<std::int64_t>(t));
}

// Writes the stacks as the list the pack's pilha function consumes from the front. 20 ender pearls
// give one entry with Count:16b and one with Count:4b. The suffix marks a byte, which holds at
// most 127, so stacks of up to 64 fit. The id is checked first because it goes between quotes.
std::string snbt_pilhas(std::string_view item_id, std::int64_t qtd) {
  if (!eh_id(item_id)) throw std::invalid_argument("id de item inválido");
  std::string r = "[";
  bool primeiro = true;
  for (int n : pilhas(item_id, qtd)) {
    if (!primeiro) r += ",";
    primeiro = false;
    r += "{id:\"minecraft:" + std::string(item_id) + "\",Count:" + std::to_string(n) + "b}";
  }
  return r + "]";
}

// The commands must run in this order. The stacks are stored before #ativo becomes 1, so the first
// active tick already finds them, and zerar clears the block counters so that blocks mined before
// the choice earn nothing. Invalid input throws before a command is returned, so a half-made
// activation is not sent.
std::vector<std::string> comandos_ativar(std::string_view item_id, std::int64_t qtd, double segundos) {
  const std::string snbt = snbt_pilhas(item_id, qtd);
  const std::int64_t t = ticks(segundos);
  const std::string obj(OBJETIVO);
  return {"data modify storage qzv:cfg pilhas set value " + snbt,
          "execute as @a run function " + std::string(NOME_PACOTE) + ":zerar",
          "scoreboard players set #restante " + obj + " " + std::to_string(t),
          "scoreboard players set #ativo " + obj + " 1"};
}

// Resets only the countdown, leaving the stored stacks and the counters as they are. It does not
// touch #ativo, so a choice that has already run out stays off.
std::string comando_renovar(double segundos) {
  return "scoreboard players set #restante " + std::string(OBJETIVO) + " " + std::to_string(ticks(segundos));
}

// Only lowers the flag. The pack's own tick then sees #ativo at 0 and removes its marker through
// limpar.
std::vector<std::string> comandos_desativar() {
  return {"scoreboard players set #ativo " + std::string(OBJETIVO) + " 0"};
}

namespace {
// Exactly six lower-case hexadecimal digits, so the code can be placed in a say command and
// searched in the log as plain text.
bool codigo_ok(std::string_view c) {
  if (c.size() != 6) return false;
  for (char x : c)
    if (!((x >= '0' && x <= '9') || (x >= 'a' && x <= 'f'))) return false;
  return true;
}
}  // namespace

// The first command clears a flag that the pack's tick function sets again, and the second speaks
// only if it is set. The answer therefore proves that the pack ticked in between, so the two must
// be sent at least one tick apart. The code tells this answer from older ones in the log.
std::pair<std::string, std::string> comandos_sonda(std::string_view codigo) {
  if (!codigo_ok(codigo)) throw std::invalid_argument("código inválido");
  return {"data modify storage qzv:cfg vivo set value 0b",
          "execute if data storage qzv:cfg {vivo:1b} run say " + marca_sonda(codigo)};
}

// Shared text of the probe: what the say command prints and what log_tem should be asked for must
// be identical.
std::string marca_sonda(std::string_view codigo) { return "[QZV] ok " + std::string(codigo); }

// Reads only the end of the log, so a large file costs little; an answer older than ultimos_bytes
// is not seen. A log that is missing, empty or unreadable counts as not containing the text.
bool log_tem(const fs::path& caminho_log, std::string_view texto, std::int64_t ultimos_bytes) {
  std::string bytes;
  try {
    std::ifstream f(caminho_log, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    const std::streamoff tamanho = f.tellg();
    if (tamanho < 0) return false;
    const std::streamoff inicio = std::max<std::streamoff>(0, tamanho - static_cast<std::streamoff>(ultimos_bytes));
    if (inicio >= tamanho) return false;
    f.seekg(inicio);
    bytes.resize(static_cast<std::size_t>(tamanho - inicio));
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Keeps just what was really read, in case the file shrank after its size was taken; otherwise
    // the buffer would end in zero bytes.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, f.gcount())));
  } catch (const std::exception&) {
    return false;
  }
  // A log may repeat the command itself, which contains the marker too. Lines with "say " right
  // before the text, or with "Received command", are skipped, so only the spoken answer counts and
  // not the request for it.
  const std::string eco = "say " + std::string(texto);
  for (const auto& linha : nucleo::splitlines(nucleo::utf8_substituir(bytes)))
    if (linha.find(texto) != std::string::npos && linha.find(eco) == std::string::npos &&
        linha.find("Received command") == std::string::npos)
      return true;
  return false;
}

// --- the data pack ----------------------------------------------------------------------------------

const nucleo::json& FORMATO_PACOTE() {
  // States the same range, 15 to 999, under several keys, because game versions differ in which
  // key they read. The high upper end keeps newer games from treating the pack as made for an
  // older one.
  static const nucleo::json f = [] {
    nucleo::json j = nucleo::json::object();
    j["pack_format"] = 15;
    j["supported_formats"] = nucleo::json::array({15, 999});
    j["min_format"] = 15;
    j["max_format"] = 999;
    return j;
  }();
  return f;
}

// Works on a copy, so the shared format object stays unchanged. The description carries the
// version in the form pacote_instalado_ok searches for; changing that wording in one place only
// would make each install look outdated.
std::string texto_pack_mcmeta(std::string_view descricao) {
  nucleo::json pack = FORMATO_PACOTE();
  pack["description"] = std::string(descricao);
  nucleo::json raiz = nucleo::json::object();
  raiz["pack"] = std::move(pack);
  return nucleo::dumps(raiz, nucleo::EstiloJson{1, ",", ": ", true, false, true});
}

std::string texto_tag(const std::vector<std::string>& valores) {
  nucleo::json j = nucleo::json::object();
  j["values"] = valores;
  return nucleo::dumps(j);
}

namespace {

std::string linhas(const std::vector<std::string>& v) {
  std::string r;
  for (const auto& l : v) r += l + "\n";
  return r;
}

}  // namespace

// Builds the whole pack in memory, as relative paths with their contents, and writes nothing.
// Without blocks the pack still replaces dropped items, but the functions that count mined blocks
// and pay for those that dropped nothing are left out.
Arquivos arquivos_pacote(const std::vector<std::string>& blocos) {
  const bool com_blocos = !blocos.empty();
  const std::string ns(NOME_PACOTE);
  const std::string obj(OBJETIVO);
  const std::string vobj = std::to_string(VERSAO_OBJETIVOS);
  // Objectives are named by position in the list, blocos[3] giving number 3. The world keeps these
  // objectives, so reordering the list changes which block a number is supposed to count.
  auto qzm = [](std::size_t i) { return std::string(PREFIXO_BLOCO) + std::to_string(i); };
  Arquivos r;
  r.emplace_back("pack.mcmeta", texto_pack_mcmeta("Vantiro - Drops (v" + std::string(VERSAO_PACOTE) + ")"));
  r.emplace_back("LEIA-ME.txt",
                 "Pacote de dados do modo DROPS do programa Vantiro.\n"
                 "Só age enquanto o programa tem uma escolha do chat valendo. Para tirar: apague esta pasta e use "
                 "/reload.\n"
                 "(Os contadores de blocos quebrados qzm0, qzm1... ficam no mundo; para apagar também: /function "
                 "qzv_drops:remover antes de apagar a pasta.)\n");

  std::vector<std::pair<std::string, std::vector<std::string>>> f;
  // Runs on each load, so it must keep what is still valid. An unset score fails every "matches"
  // test, which makes the "unless" lines set a first value in a new world but leave a running
  // choice alone after a reload. objetivos runs only when the version number stored in #obj
  // differs from the pack's.
  f.push_back({"carregar",
               {"scoreboard objectives add " + obj + " dummy",
                "execute unless score #ativo " + obj + " matches 0..1 run scoreboard players set #ativo " + obj + " 0",
                "execute unless score #restante " + obj + " matches 0.. run scoreboard players set #restante " + obj +
                    " 0",
                "execute unless score #obj " + obj + " matches " + vobj + " run function " + ns + ":objetivos",
                "data modify storage qzv:cfg versao set value \"" + std::string(VERSAO_PACOTE) + "\""}});
  // Sets the flag that the probe looks for, whether or not a choice is active. limpar comes after
  // ativo because ativo may run out its countdown and set #ativo to 0; the marker is then removed
  // in that same tick.
  f.push_back({"tick",
               {"data modify storage qzv:cfg vivo set value 1b",
                "execute if score #ativo " + obj + " matches 1 run function " + ns + ":ativo",
                "execute if score #ativo " + obj + " matches 0 if score #marc " + obj + " matches 1 run function " +
                    ns + ":limpar"}});
  // Work of one active tick. #lotes limits how many items are handled and #m counts the drops
  // replaced; both restart at 0 here. perto must come before lote, since it tags the items that
  // lote goes through.
  std::vector<std::string> ativo = {"scoreboard players set #lotes " + obj + " 0",
                                    "scoreboard players set #m " + obj + " 0",
                                    "execute as @a at @s run function " + ns + ":perto",
                                    "execute if entity @e[type=item,tag=qzv_f,limit=1] run function " + ns + ":lote"};
  // Pays for mined blocks that dropped nothing: #n is the blocks mined by all players less the
  // drops already replaced, so 5 mined and 3 replaced leave 2 extras. The extras use the marker
  // left by the previous tick's ray, set while the block still stood; only after that is the
  // marker killed and a new ray cast. #marc records that there may be a marker to clean up.
  if (com_blocos) {
    const std::vector<std::string> mais = {
        "scoreboard players set #n " + obj + " 0",
        "execute as @a run function " + ns + ":minerado",
        "scoreboard players operation #n " + obj + " -= #m " + obj,
        "execute if score #n " + obj + " matches 1.. run function " + ns + ":extras_inicio",
        "kill @e[type=marker,tag=qzv_alvo]",
        "scoreboard players set #r " + obj + " 0",
        "scoreboard players set #marc " + obj + " 1",
        "execute as @a[limit=1] at @s anchored eyes positioned ^ ^ ^ anchored feet run function " + ns + ":raio"};
    ativo.insert(ativo.end(), mais.begin(), mais.end());
  }
  // Counted down at the end, so the tick that reaches 0 has still done its full work before the
  // choice is switched off.
  ativo.push_back("scoreboard players remove #restante " + obj + " 1");
  ativo.push_back("execute if score #restante " + obj + " matches ..0 run scoreboard players set #ativo " + obj + " 0");
  f.push_back({"ativo", ativo});
  // Recognizes fresh drops by two values that move together: an ordinary drop starts with a pickup
  // delay of 10 that falls as its age rises, so age 2 goes with delay 8. Items with a Thrower were
  // thrown by someone; they get the qzv tag, which keeps them out of this selection from then on,
  // and lose qzv_f.
  std::vector<std::string> perto;
  for (int a = 0; a <= 3; ++a)
    perto.push_back("tag @e[type=item,distance=..24,tag=!qzv,nbt={Age:" + std::to_string(a) +
                    "s,PickupDelay:" + std::to_string(10 - a) + "s}] add qzv_f");
  perto.push_back("execute as @e[type=item,tag=qzv_f] if data entity @s Thrower run tag @s add qzv");
  perto.push_back("tag @e[type=item,tag=qzv_f,tag=qzv] remove qzv_f");
  f.push_back({"perto", perto});
  // Calls itself once per item, up to 40 in a tick. Items beyond that keep their qzv_f tag, so the
  // next active tick takes them up.
  f.push_back({"lote",
               {"scoreboard players add #lotes " + obj + " 1",
                "execute if score #lotes " + obj + " matches ..40 as @e[type=item,tag=qzv_f,limit=1] at @s run function " +
                    ns + ":um",
                "execute if score #lotes " + obj + " matches ..40 if entity @e[type=item,tag=qzv_f,limit=1] run function " +
                    ns + ":lote"}});
  // Treats all fresh items inside one block space as a single drop: #m rises once, the others are
  // killed, and qzv_este shields the one being kept. Without this a block that drops several items
  // would be replaced several times. The stacks are copied to qzv:tmp because pilha uses its list
  // up.
  f.push_back({"um",
               {"scoreboard players add #m " + obj + " 1", "tag @s add qzv_este",
                "execute align xyz run kill @e[type=item,tag=qzv_f,tag=!qzv_este,dx=0,dy=0,dz=0]",
                "data modify storage qzv:tmp pilhas set from storage qzv:cfg pilhas", "function " + ns + ":pilha",
                "tag @s remove qzv_este"}});
  // Puts the first stack of the list into the current item, removes it from the list, and summons
  // a new item for the next one, on which it calls itself. Three stacks thus end as the original
  // item and two new ones. The stone is only a carrier that the next call overwrites. qzv_novo is
  // removed first so the nearest new item is the one just summoned, and qzv keeps perto from
  // replacing the results again.
  f.push_back({"pilha",
               {"data modify entity @s Item set from storage qzv:tmp pilhas[0]",
                "data remove storage qzv:tmp pilhas[0]", "tag @s remove qzv_f", "tag @s remove qzv_novo",
                "tag @s add qzv",
                "execute if data storage qzv:tmp pilhas[0] run summon item ~ ~ ~ {Item:{id:\"minecraft:stone\",Count:1b},"
                "Tags:[\"qzv\",\"qzv_novo\"],PickupDelay:10s,Motion:[0.0d,0.25d,0.0d]}",
                "execute if data storage qzv:tmp pilhas[0] as @e[type=item,tag=qzv_novo,limit=1,sort=nearest,distance=..1] "
                "run function " + ns + ":pilha"}});
  if (com_blocos) {
    std::vector<std::string> objetivos, zerar, minerado = {"scoreboard players set @s " + obj + " 0"}, remover;
    remover.push_back("kill @e[type=marker,tag=qzv_alvo]");
    // Each block adds one line or more to every list. minerado adds a counter to the player's
    // total and clears it at once, so a block is paid for only once. The "matches 1.." test skips
    // players who have no score for that block.
    for (std::size_t i = 0; i < blocos.size(); ++i) {
      const std::string q = qzm(i);
      objetivos.push_back("scoreboard objectives add " + q + " minecraft.mined:minecraft." + blocos[i]);
      zerar.push_back("execute if score @s " + q + " matches 1.. run scoreboard players set @s " + q + " 0");
      minerado.push_back("execute if score @s " + q + " matches 1.. run scoreboard players operation @s " + obj +
                         " += @s " + q);
      minerado.push_back("execute if score @s " + q + " matches 1.. run scoreboard players set @s " + q + " 0");
      remover.push_back("scoreboard objectives remove " + q);
    }
    // Written at the end of objetivos to note the version, so carregar does not run it again until
    // VERSAO_OBJETIVOS changes.
    objetivos.push_back("scoreboard players set #obj " + obj + " " + vobj);
    // Runs once per player and adds that player's total to #n, which ativo has set to 0 just
    // before.
    minerado.push_back("scoreboard players operation #n " + obj + " += @s " + obj);
    remover.push_back("scoreboard objectives remove " + obj);
    f.push_back({"objetivos", objetivos});
    f.push_back({"zerar", zerar});
    f.push_back({"minerado", minerado});
    // Chooses where the extras appear: at the marked block if there is a marker, otherwise just in
    // front of a player who mined something this tick. "rotated ~ 0" levels the view, so looking
    // down does not put the items in the floor.
    f.push_back({"extras_inicio",
                 {"scoreboard players set #x " + obj + " 0",
                  "execute as @e[type=marker,tag=qzv_alvo,limit=1] at @s align xyz positioned ~0.5 ~0.15 ~0.5 run "
                  "function " + ns + ":extras",
                  "execute unless entity @e[type=marker,tag=qzv_alvo,limit=1] as @a[scores={" + obj +
                      "=1..},limit=1] at @s rotated ~ 0 positioned ^ ^0.4 ^0.9 run function " + ns + ":extras"}});
    // Calls itself while blocks are owed and #x is below the limit. #x is raised first, so
    // comparing with the limit less one allows exactly MAX_EXTRAS_POR_TICK rounds. What is still
    // owed after that is dropped, since #n starts at 0 in the next tick.
    f.push_back({"extras",
                 {"scoreboard players add #x " + obj + " 1", "function " + ns + ":extra1",
                  "scoreboard players remove #n " + obj + " 1",
                  "execute if score #n " + obj + " matches 1.. if score #x " + obj + " matches .." +
                      std::to_string(MAX_EXTRAS_POR_TICK - 1) + " run function " + ns + ":extras"}});
    f.push_back({"extra1",
                 {"data modify storage qzv:tmp pilhas set from storage qzv:cfg pilhas",
                  "summon item ~ ~ ~ {Item:{id:\"minecraft:stone\",Count:1b},Tags:[\"qzv\",\"qzv_novo\"],PickupDelay:10s,"
                  "Motion:[0.0d,0.2d,0.0d]}",
                  "execute as @e[type=item,tag=qzv_novo,limit=1,sort=nearest,distance=..2] run function " + ns +
                      ":pilha"}});
    // Steps along the player's line of sight 0.2 blocks at a time and marks the first block that
    // is not in the passa tag. It stops there, or once #r passes ALCANCE_PASSOS; 25 steps, for
    // example, would reach 5 blocks. The test for an existing marker keeps it to one.
    f.push_back({"raio",
                 {"scoreboard players add #r " + obj + " 1",
                  "execute unless block ~ ~ ~ #" + ns + ":passa unless entity @e[type=marker,tag=qzv_alvo,limit=1] run "
                  "summon marker ~ ~ ~ {Tags:[\"qzv_alvo\"]}",
                  "execute if block ~ ~ ~ #" + ns + ":passa if score #r " + obj + " matches .." +
                      std::to_string(ALCANCE_PASSOS) + " positioned ^ ^ ^0.2 run function " + ns + ":raio"}});
    // Setting #marc to 0 makes this run once after a choice ends, instead of searching for markers
    // on each idle tick.
    f.push_back({"limpar", {"kill @e[type=marker,tag=qzv_alvo]", "scoreboard players set #marc " + obj + " 0"}});
    f.push_back({"remover", remover});

    const std::string passa =
        texto_tag({"minecraft:air", "minecraft:cave_air", "minecraft:void_air", "minecraft:water", "minecraft:lava",
                   "minecraft:bubble_column", "minecraft:light", "minecraft:structure_void"});
    // The same tag goes to a plural and a singular folder, because game versions differ in which
    // one they read.
    r.emplace_back("data/" + ns + "/tags/blocks/passa.json", passa);
    r.emplace_back("data/" + ns + "/tags/block/passa.json", passa);
  }
  // Functions and their tags are likewise written under both folder names, from the same lines, so
  // the two copies cannot differ. The tick and load tags are what make the game call tick and
  // carregar by itself.
  for (const char* pasta : {"functions", "function"}) {
    for (const auto& [nome, ls] : f) r.emplace_back("data/" + ns + "/" + pasta + "/" + nome + ".mcfunction", linhas(ls));
    r.emplace_back(std::string("data/minecraft/tags/") + pasta + "/tick.json", texto_tag({ns + ":tick"}));
    r.emplace_back(std::string("data/minecraft/tags/") + pasta + "/load.json", texto_tag({ns + ":carregar"}));
  }
  return r;
}

Arquivos arquivos_pacote() { return arquivos_pacote(carregar_blocos()); }

// --- installing ---------------------------------------------------------------------------------------

bool eh_mundo(const fs::path& pasta) {
  if (pasta.empty()) return false;
  std::error_code ec;
  // With the error code, a folder that is missing or unreadable answers false instead of throwing.
  return fs::is_directory(pasta, ec) && fs::is_regular_file(pasta / "level.dat", ec);
}

// The caller must keep the returned object for as long as it works on the world; letting it go
// ends the hold. The locks are static, so every caller in the program shares the same set.
nucleo::TravasPorChave::Posse trancar_mundo(const fs::path& pasta_mundo) {
  static nucleo::TravasPorChave travas;
  // One key per folder however it is written (relative, "..", a trailing separator, a link).
  std::error_code ec;
  fs::path chave = fs::weakly_canonical(fs::absolute(pasta_mundo, ec), ec);
  // When links cannot be resolved, the path is only tidied as text. Calls still agree on ordinary
  // spellings, though two links to one folder may then get different keys.
  if (ec) chave = fs::absolute(pasta_mundo, ec).lexically_normal();
  std::string s = chave.string();
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return travas.trancar(s);
}

// relativo uses "/" on every platform and is joined piece by piece, with empty pieces skipped so
// that a doubled or leading slash cannot change the destination.
void gravar_arquivo_pacote(const fs::path& pasta_pacote, std::string_view relativo, std::string_view texto) {
  fs::path destino = pasta_pacote;
  for (const auto& parte : nucleo::split(relativo, "/"))
    if (!parte.empty()) destino /= fs::u8path(parte);
  // A world is outside input: never write through a link in the pack, nor out of it.
  nucleo::criar_pastas(pasta_pacote, destino.parent_path());
  nucleo::escrever_atomico(destino, texto, {.fsync = false, .modo_texto = false, .raiz = pasta_pacote});
}

// An error with no system code has only its message to show; one with a code goes to the other
// overload, so both kinds read alike.
std::string falha_gravacao(const nucleo::ErroArquivo& e) {
  if (!e.codigo) return "não consegui gravar o pacote (OSError: " + std::string(e.what()) + ")";
  return falha_gravacao(fs::filesystem_error(e.what(), e.caminho, e.codigo));
}

std::string falha_gravacao(const fs::filesystem_error& e) {
  const auto c = e.code();
  const char* tipo = "OSError";
  // Compares with portable conditions, not raw numbers, so a Windows code and a POSIX one for the
  // same failure get the same name. What matches none of them stays "OSError".
  if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted) tipo = "PermissionError";
  else if (c == std::errc::no_such_file_or_directory) tipo = "FileNotFoundError";
  else if (c == std::errc::file_exists) tipo = "FileExistsError";
  else if (c == std::errc::is_a_directory) tipo = "IsADirectoryError";
  else if (c == std::errc::not_a_directory) tipo = "NotADirectoryError";
  // A Windows error keeps its own number, named as Python names it there: Errno 5 would be EIO.
#ifdef _WIN32
  const char* numero = c.category() == std::system_category() ? "[WinError " : "[Errno ";
#else
  const char* numero = "[Errno ";
#endif
  std::string texto = numero + std::to_string(c.value()) + "] " + nucleo::texto_do_erro(c);
  if (!e.path1().empty()) texto += ": '" + e.path1().string() + "'";
  return "não consegui gravar o pacote (" + std::string(tipo) + ": " + texto + ")";
}

// Looks only at pack.mcmeta, which is enough because instalar_arquivos writes that file last. The
// parentheses are part of the search so that version 1 is not found inside "(v12)". Another
// version also answers false, which leads to a new install.
bool pacote_instalado_ok(const fs::path& pasta_mundo) {
  try {
    const std::string t = nucleo::ler_bytes(pasta_mundo / "datapacks" / PASTA_PACOTE / "pack.mcmeta");
    // A file that is not UTF-8 was not written by us: reinstalling repairs it.
    return nucleo::utf8_valido(t) && t.find("(v" + std::string(VERSAO_PACOTE) + ")") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

// Checks the world before taking the lock or creating folders, so a wrong path leaves no trace on
// disk. File errors come back as text in the result; other exceptions pass to the caller. Files
// already in the pack folder but absent from arquivos are left there.
Instalacao instalar_arquivos(const fs::path& pasta_mundo, const Arquivos& arquivos) {
  if (!eh_mundo(pasta_mundo)) return {false, std::string(SEM_MUNDO)};
  const fs::path destino = pasta_mundo / "datapacks" / PASTA_PACOTE;
  const auto posse = trancar_mundo(pasta_mundo);
  try {
    // The version marker goes first and comes back last: an install that stops midway reads as
    // not installed, and the next check repairs it.
    const std::string MARCA = "pack.mcmeta";
    nucleo::criar_pastas(pasta_mundo, destino);
    nucleo::remover_entrada(destino / MARCA);
    // Points into arquivos, which outlives the loop. If the list holds no pack.mcmeta nothing is
    // written at the end, and the pack reads as not installed.
    const std::string* marca = nullptr;
    for (const auto& [rel, texto] : arquivos) {
      if (rel == MARCA) {
        marca = &texto;
        continue;
      }
      gravar_arquivo_pacote(destino, rel, texto);
    }
    if (marca) gravar_arquivo_pacote(destino, MARCA, *marca);
  } catch (const fs::filesystem_error& e) {
    return {false, falha_gravacao(e)};
  } catch (const nucleo::ErroArquivo& e) {
    return {false, falha_gravacao(e)};
  }
  return {true, destino.string()};
}

Instalacao instalar_pacote(const fs::path& pasta_mundo) {
  // Checked here as well, so the block list is not read nor the pack built for a folder that is
  // not a world.
  if (!eh_mundo(pasta_mundo)) return {false, std::string(SEM_MUNDO)};
  return instalar_arquivos(pasta_mundo, arquivos_pacote());
}

// Picks the folder with a level.dat whose session.lock or level.dat changed last. The game touches
// the first when a world is opened and the second when it is saved, so the newer of the two
// reflects the latest use. A saves folder that cannot be listed gives nullopt.
std::optional<fs::path> mundo_mais_recente(const fs::path& pasta_saves) {
  std::error_code ec;
  std::vector<fs::path> nomes;
  fs::directory_iterator it(pasta_saves, ec), fim;
  if (ec) return std::nullopt;
  for (; it != fim; it.increment(ec)) {
    if (ec) return std::nullopt;
    nomes.push_back(it->path().filename());
  }
  std::optional<fs::path> melhor;
  // Starts below 0 so that a world whose times cannot be read, and which therefore keeps t at 0,
  // can still be chosen when there is nothing better. On a tie the first one listed stays.
  double melhor_t = -1.0;
  for (const auto& nome : nomes) {
    const fs::path candidato = pasta_saves / nome;
    if (!fs::is_regular_file(candidato / "level.dat", ec)) continue;
    double t = 0.0;
    for (const char* arq : {"session.lock", "level.dat"}) {
      const auto quando = nucleo::hora_de_modificacao(candidato / arq, ec);
      if (ec) continue;
      const auto sis = std::chrono::file_clock::to_sys(quando);
      t = std::max(t, std::chrono::duration<double>(sis.time_since_epoch()).count());
    }
    if (t > melhor_t) {
      melhor_t = t;
      melhor = candidato;
    }
  }
  return melhor;
}

// --- player name ----------------------------------------------------------------------------------

std::string nome_jogador_ok(std::string_view jogador) {
  std::string s = nucleo::strip(jogador);
  // The settings' placeholder text would pass for a name, so it is treated as no name given. An
  // empty result means "no usable name" to the callers.
  if (s == "SEU_NICK_AQUI") return {};
  // The one rule every road that sets the name checks: a shorter or longer name the console took
  // must not turn into whichever player here.
  return programa::minecraft::nome_no_comando(s);
}

// Without a usable name the selector takes one player, whichever the game gives. extra is appended
// as written and must already be valid selector arguments: with "Ana_1" accepted as the name and
// "distance=..5", the result is "@a[name=Ana_1,limit=1,distance=..5]".
std::string selecao_jogador(std::string_view jogador, std::string_view extra) {
  const std::string nome = nome_jogador_ok(jogador);
  std::string r = "@a[" + (nome.empty() ? std::string("limit=1") : "name=" + nome + ",limit=1");
  if (!extra.empty()) r += "," + std::string(extra);
  return r + "]";
}

// Reads the name from settings, where it may have another type: values that verdadeiro takes as
// false give no name, and a number is turned into text first, so a nickname made only of digits
// still goes through the same rule as the others.
std::string nome_jogador_de(const nucleo::json& jogador) {
  if (!nucleo::verdadeiro(jogador)) return {};
  return nome_jogador_ok(jogador.is_string() ? jogador.get<std::string>() : nucleo::str_python(jogador));
}

}  // namespace programa::drops_logica
