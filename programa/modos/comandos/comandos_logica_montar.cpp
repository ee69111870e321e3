// The command builder of the Commands mode (an understood request into game command lines) and the
// four lists the panel shows. The record comes back from the queue as JSON, so every id and number
// in it is checked again here: an id must be a key of a table or catalogue, a number is printed from
// its value, and nothing else of the record reaches a line.
#include <cmath>
#include <limits>
#include <random>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/minecraft/nome_jogador.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"

namespace programa::comandos_logica {

namespace DL = drops_logica;
namespace AL = aleatorio_logica;

// --- random sources ----------------------------------------------------------------------------------

namespace {

// Both methods lock m_ because fonte_padrao() hands one shared instance to its callers, and an
// unguarded std::mt19937_64 would be a data race between threads. The seed comes from
// std::random_device, so picks are not meant to repeat from run to run; FonteSemente is the source
// for that.
class FontePadrao final : public FonteAleatoria {
 public:
  FontePadrao() : g_(std::random_device{}()) {}
  std::size_t escolher(std::size_t n) override {
    std::lock_guard<std::mutex> t(m_);
    // n must be at least 1. With 0, n - 1 wraps to the largest size_t and the index would point
    // past any list, so callers test for an empty list first.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_);
  }
  std::int64_t inteiro(std::int64_t a, std::int64_t b) override {
    std::lock_guard<std::mutex> t(m_);
    // Both ends are included, and the distribution requires a <= b.
    return std::uniform_int_distribution<std::int64_t>(a, b)(g_);
  }

 private:
  std::mutex m_;
  std::mt19937_64 g_;
};

// Splits the seed into 32-bit words, lowest first, with no leading zero words: 0x100000002 gives
// {2, 1}, and 0 gives an empty list. Word order and count are part of the seeding, so changing
// either changes what a stored seed produces.
std::vector<std::uint32_t> palavras_semente(std::uint64_t s) {
  std::vector<std::uint32_t> r;
  while (s) {
    r.push_back(static_cast<std::uint32_t>(s & 0xffffffffu));
    s >>= 32;
  }
  return r;
}

}  // namespace

FonteAleatoria& fonte_padrao() {
  // A function-local static is built on the first call, and the language makes that first
  // construction thread-safe; the mutex inside covers later use.
  static FontePadrao f;
  return f;
}

FonteSemente::FonteSemente(std::uint64_t semente) : g_(palavras_semente(semente)) {}

std::size_t FonteSemente::escolher(std::size_t n) { return g_.abaixo_de(n); }

std::int64_t FonteSemente::inteiro(std::int64_t a, std::int64_t b) {
  // An inclusive range holds b - a + 1 values: -4 to 4 gives 9, so offsets 0 to 8 map back to -4
  // to 4, the same bounds FontePadrao uses.
  return a + static_cast<std::int64_t>(g_.abaixo_de(static_cast<std::size_t>(b - a + 1)));
}

// --- names in lines --------------------------------------------------------------------------------

bool jogador_valido(std::string_view nome) { return programa::minecraft::nome_valido(nome); }

// A name that fails the check is never written out. The selector takes its place and matches at
// most one player, so the line still parses.
std::string _alvo(std::string_view jogador) {
  return jogador_valido(jogador) ? programa::minecraft::nome_no_comando(jogador) : std::string("@a[limit=1]");
}

// Keeps only letters, digits, blank, '_', '-' and '.', so quotes, braces and backslashes cannot
// get through. Montagem::mob depends on this, as it puts the result inside quoted text without
// escaping.
std::string nome_seguro(std::string_view nick, std::size_t limite) {
  std::u32string r;
  for (char32_t c : nucleo::decodificar(nucleo::nome_limpo(nick))) {
    if (!(nucleo::eh_alfanumerico(c) || c == U' ' || c == U'_' || c == U'-' || c == U'.')) continue;
    // The test looks at what was kept, not at the input, so blanks around a dropped character also
    // merge: "a ! b" becomes "a b".
    if (c == U' ' && (r.empty() || r.back() == U' ')) continue;  // runs of blanks as one, none in front
    r.push_back(c);
  }
  while (!r.empty() && r.back() == U' ') r.pop_back();
  // Cut while still in code points, so limite counts characters and an accented letter is never
  // split in the middle of its UTF-8 bytes.
  if (r.size() > limite) r.resize(limite);
  return r.empty() ? std::string("Chat") : nucleo::codificar(r);
}

// The conditions of "limpar mobs" that spare a mob someone owns, named or made.
constexpr std::string_view POUPAR_DONO =
    " unless data entity @s CustomName unless data entity @s Owner unless data entity @s Leash"
    " unless entity @s[nbt={Tame:1b}] unless entity @s[nbt={PlayerCreated:1b}]"
    " unless data entity @s Brain.memories.\"minecraft:liked_player\" ";

// Gives the entity types that "limpar_mobs" turns into type=! filters. "player" has to stay in the
// list, since the line built from it ends in a kill.
std::vector<std::string> tipos_poupados() {
  static constexpr std::array<std::string_view, 14> TIPOS_1_20 = {
      "player", "item", "experience_orb", "marker", "armor_stand", "area_effect_cloud", "painting",
      "item_frame", "glow_item_frame", "boat", "chest_boat", "minecart", "villager", "wandering_trader"};
  const bool nova = versao_nova();
  std::vector<std::string> r;
  for (auto t : TIPOS_1_20) {
    if (nova && (t == "boat" || t == "chest_boat")) {
      // The new numbering has a kind per wood instead; an unknown kind would fail the whole line.
      if (t == "boat")
        for (const auto& b : _itens_versao().barcos_26) r.push_back(b);
      // "chest_boat" adds nothing of its own; the whole barcos_26 list already went in at "boat",
      // so each of its entries is added once.
      continue;
    }
    r.emplace_back(t);
  }
  return r;
}

// --- reading the record ----------------------------------------------------------------------------

namespace {

// Being [[noreturn]], this and tipo_errado let exigido and inteiro end on a failure path without a
// return value.
[[noreturn]] void falta(std::string_view chave) { throw ErroPar("KeyError", "falta '" + std::string(chave) + "'"); }
[[noreturn]] void tipo_errado(std::string_view chave) {
  throw ErroPar("TypeError", "tipo errado em '" + std::string(chave) + "'");
}

// An absent key and a JSON null both come back as a null pointer. Otherwise the pointer refers
// into par, so it is valid only while par lives unchanged.
const json* opcional(const json& par, std::string_view chave) {
  const auto it = par.find(std::string(chave));
  return it == par.end() || it->is_null() ? nullptr : &*it;
}

// Only absence is an error here. A JSON null is returned as it is, and the caller's type check
// then reports it as a wrong type.
const json& exigido(const json& par, std::string_view chave) {
  const auto it = par.find(std::string(chave));
  if (it == par.end()) falta(chave);
  return *it;
}

// A number as a whole value: reals cut toward zero, values past the 64-bit range at its ends.
std::int64_t inteiro(const json& v, std::string_view chave) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // This must come before the range tests: NaN fails both comparisons and would reach the cast,
    // which is undefined for it.
    if (!std::isfinite(d)) throw ErroPar("ValueError", "número sem valor inteiro em '" + std::string(chave) + "'");
    // 9.2e18 lies just under 2^63 (about 9.223e18), so whatever passes both tests fits the cast
    // below. Inside the range the fraction is dropped: -2.7 gives -2.
    if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
  }
  tipo_errado(chave);
}

// A whole number within the widest limits any settings allow.
std::int64_t numero(const json& par, std::string_view chave, std::int64_t mn, std::int64_t mx) {
  // An out-of-range number is moved to the nearest limit rather than refused: a "qtd" of 5000 with
  // limits 1 and 2304 counts as 2304. An absent key or a value that is not a number still throws.
  return _limitar(inteiro(exigido(par, chave), chave), mn, mx);
}

std::optional<std::string> texto_opcional(const json& par, std::string_view chave) {
  const json* v = opcional(par, chave);
  if (!v) return std::nullopt;
  if (!v->is_string()) tipo_errado(chave);
  return v->get<std::string>();
}

// Accepts lower-case ASCII letters, '_' and, unless com_digitos is false, digits. Blanks, colons,
// quotes and braces all fail, so an accepted id cannot add syntax to a command line.
bool eh_id(std::string_view s, bool com_digitos = true) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || c == '_' || (com_digitos && c >= '0' && c <= '9'))) return false;
  return true;
}

// An item this module can name: in the catalogue, an alias of ours, or an item of the version tables.
bool item_conhecido(std::string_view iid, const Catalogo& cat) {
  // The shape test comes first so that no later lookup, the alias one included, can let through an
  // id with characters outside eh_id's set.
  if (!eh_id(iid)) return false;
  if (cat.tem(iid) || iid == "tipped_arrow" || iid == "enchanted_book") return true;
  const auto& t = _itens_versao();
  if (t.so_26.count(std::string(iid))) return true;
  // Either spelling of a renamed item passes; item_na_versao picks the one to print later.
  for (const auto& [velho, novo] : t.trocados_26)
    if (velho == iid || novo == iid) return true;
  return item_de_alias(iid);
}

// The enchantments of a record's map that this module knows, with their levels.
MapaEnc encantamentos(const json* mapa, std::string_view chave) {
  // Unknown enchantments are skipped without an error, while a known one with a level that is not
  // a number throws. Levels are clamped, so 0 becomes 1 and 300 becomes 255. A null map gives an
  // empty result, which callers read as "no enchantments".
  MapaEnc r;
  if (!mapa) return r;
  if (!mapa->is_object()) tipo_errado(chave);
  for (const auto& [eid, nivel] : mapa->items()) {
    if (!eh_id(eid, false) || !encantamento(eid)) continue;
    r.emplace_back(eid, _limitar(inteiro(nivel, chave), 1, 255));
  }
  return r;
}

// Sorting by id fixes what each random index means regardless of catalogue order, so a seeded
// source picks the same entry for the same set of ids. It serves both the item and the mob
// catalogue.
std::vector<std::string> ids_ordenados(const Catalogo& cat) {
  std::vector<std::string> r;
  for (const auto& [id, nomes] : cat.itens()) r.push_back(id);
  std::sort(r.begin(), r.end());
  return r;
}

// Working state of one comandos_para call. The references point at that call's arguments and
// locals, so an object must not outlive it. It is filled by position with braces, so reordering
// the fields means changing that initialiser too.
struct Montagem {
  const json& par;
  const Estado& est;
  const Catalogo& cat_itens;
  const CatalogoMobs& cat_mobs;
  FonteAleatoria& rng;
  // p is the target as written in lines. em is a full "execute ... run " prefix, ready for a
  // command; ex stops before "run", so a condition can be added and "run" must then be written by
  // the caller.
  std::string p, em, ex;
  std::vector<std::string> out;

  void dar_soltar(bool dar);
  void mob(std::string_view nick);
  void tp();
};

// Resolves the item, then takes one of three forms: a give line per piece for a list, a single
// give, or item entities dropped at the player. A list or any enchantment leads to give even when
// dar is false.
void Montagem::dar_soltar(bool dar) {
  const json& item = exigido(par, "item");
  if (!item.is_string()) tipo_errado("item");
  std::optional<std::string> iid = item.get<std::string>();
  if (*iid == "aleatorio") {
    // Only what the connected game has: the game refuses any other id and the request would
    // still count as done.
    std::vector<std::string> candidatos;
    for (auto& id : ids_ordenados(cat_itens))
      if (!cat_itens.proibido(id) && est.item_ligado(id) && item_na_versao(id)) candidatos.push_back(std::move(id));
    // With no candidate left, iid becomes empty and the next test returns without adding a line.
    iid = candidatos.empty() ? std::nullopt : std::optional(candidatos[rng.escolher(candidatos.size())]);
  }
  if (!iid || !item_conhecido(*iid, cat_itens)) return;
  const std::int64_t n = numero(par, "qtd", 1, 2304);
  const auto poc_lido = texto_opcional(par, "pocao");
  // An unknown potion is dropped and the item goes out plain, instead of the whole request
  // failing.
  const std::optional<std::string> poc = poc_lido && eh_pocao(*poc_lido) ? poc_lido : std::nullopt;
  const MapaEnc enc = encantamentos(opcional(par, "enc"), "enc");
  std::vector<std::string> varios;
  // Unknown ids in the list are skipped, but an entry that is not a string throws. "item" has to
  // be known even when a list is present, because the test above has already returned otherwise.
  if (const json* lista = opcional(par, "itens")) {
    if (!lista->is_array()) tipo_errado("itens");
    for (const auto& e : *lista) {
      if (!e.is_string()) tipo_errado("itens");
      if (item_conhecido(e.get<std::string>(), cat_itens)) varios.push_back(e.get<std::string>());
    }
  }
  // Counts what survived the filter. With zero or one piece left the code goes on with "item" and
  // ignores the list: "item" a and "itens" [b] yields a.
  if (varios.size() > 1) {
    const json* por = opcional(par, "enc_por");
    if (por && !por->is_object()) tipo_errado("enc_por");
    for (const auto& peca : varios) {
      const auto pv = item_na_versao(peca);
      if (!pv) continue;
      MapaEnc e_peca;
      if (por && por->contains(peca)) e_peca = encantamentos(&(*por)[peca], "enc_por");
      // A piece without usable entries of its own in "enc_por" takes the shared enchantments. The
      // quantity n is likewise applied to every piece, not divided among them.
      if (e_peca.empty()) e_peca = enc;
      out.push_back("give " + p + " minecraft:" + *pv + (e_peca.empty() ? "" : _snbt_encantamentos(e_peca, false)) +
                    " " + std::to_string(n));
    }
    return;
  }
  const std::string id = item_na_versao(*iid).value_or(*iid);
  // Enchantments take precedence over a potion, which is looked at only when enc is empty. Past
  // this block enc is therefore known to be empty, and the drop form only has the potion to write.
  if (dar || !enc.empty()) {
    std::string extra;
    if (!enc.empty()) {
      const json* livro = opcional(par, "livro");
      extra = _snbt_encantamentos(enc, (livro && nucleo::verdadeiro(*livro)) || id == "enchanted_book");
    } else if (poc) {
      extra = _snbt_pocao(*poc);
    }
    out.push_back("give " + p + " minecraft:" + id + extra + " " + std::to_string(n));
    return;
  }
  const bool nova = versao_nova();
  for (int pilha : DL::pilhas(id, n, 36)) {
    // The Item compound is left open here so that count and potion can be added; the "}" that
    // starts the closing text ends it. A result reads
    // {Item:{id:"minecraft:dirt",count:64},PickupDelay:20s}, where 20 ticks are one second before
    // pickup.
    std::string linha = em + "summon minecraft:item ~ ~1 ~ {Item:{id:\"minecraft:" + id + "\",";
    if (nova) {
      // The item-component form: the old Count and tag are ignored there.
      linha += "count:" + std::to_string(pilha);
      if (poc) linha += ",components:{\"minecraft:potion_contents\":{potion:\"minecraft:" + *poc + "\"}}";
    } else {
      linha += "Count:" + std::to_string(pilha) + "b";
      if (poc) linha += ",tag:{Potion:\"minecraft:" + *poc + "\"}";
    }
    out.push_back(linha + "},PickupDelay:20s}");
  }
}

void Montagem::mob(std::string_view nick) {
  // Built once, since all mobs of the request carry the same name. It goes into the NBT unescaped,
  // so it must come from nome_seguro and not from nick directly.
  const std::string nomes = nome_seguro(nick);
  const json& mob = exigido(par, "mob");
  if (!mob.is_string()) tipo_errado("mob");
  const std::string pedido = mob.get<std::string>();
  // Only the upper end is limited. Zero or a negative quantity skips the loop and gives no lines,
  // unlike numero, which would raise it to a minimum.
  const std::int64_t qtd = std::min<std::int64_t>(inteiro(exigido(par, "qtd"), "qtd"), 200);
  const json* bebe = opcional(par, "bebe");
  const json* carregado = opcional(par, "carregado");
  const bool nova = versao_nova();
  // Filled at the first random pick and reused for the rest, so the catalogue is sorted and
  // filtered at most once. The pick itself happens per mob, so one request can mix kinds.
  std::optional<std::vector<std::string>> candidatos;
  for (std::int64_t i = 0; i < qtd; ++i) {
    std::string mid = pedido;
    if (mid == "aleatorio") {
      if (!candidatos) {
        candidatos.emplace();
        for (auto& id : ids_ordenados(cat_mobs))
          if (!cat_mobs.proibido(id) && est.mob_ligado(id)) candidatos->push_back(std::move(id));
      }
      // The list cannot change during the loop, so later rounds would find it empty too.
      if (candidatos->empty()) break;
      mid = (*candidatos)[rng.escolher(candidatos->size())];
    }
    if (!eh_id(mid) || !cat_mobs.tem(mid)) continue;
    std::int64_t dx = rng.inteiro(-4, 4);
    std::int64_t dz = rng.inteiro(-4, 4);
    // Keeps mobs off the player's own block and its direct neighbours: (1, -1) moves to (3, -3),
    // while (0, 2) stays because one offset already reaches 2.
    if (std::abs(dx) < 2 && std::abs(dz) < 2) {
      dx = 3;
      dz = -3;
    }
    std::string extra(AL::nbt_do_mob(mid));
    // Puts a comma only between parts, so extra may start empty or already filled by nbt_do_mob.
    auto juntar = [&extra](std::string_view s) {
      if (!extra.empty()) extra += ',';
      extra += s;
    };
    if (bebe && nucleo::verdadeiro(*bebe)) juntar("IsBaby:1b");
    if (carregado && nucleo::verdadeiro(*carregado) && mid == "creeper") juntar("powered:1b");
    // The new numbering reads the name as a text component itself; a JSON text there would show
    // its braces.
    std::string nbt = nova ? "{CustomName:\"" + nomes + "\",CustomNameVisible:1b"
                           : "{CustomName:'{\"text\":\"" + nomes + "\"}',CustomNameVisible:1b";
    if (!extra.empty()) nbt += "," + extra;
    nbt += "}";
    out.push_back(em + "summon minecraft:" + mid + " ~" + std::to_string(dx) + " ~ ~" + std::to_string(dz) + " " + nbt);
  }
}

// Each mode adds its own lines, and an unknown mode adds none. Coordinates are read from the
// record and clamped, while the radius of the random mode comes from the settings in est.
void Montagem::tp() {
  const json& modo = exigido(par, "modo");
  if (!modo.is_string()) tipo_errado("modo");
  const std::string m = modo.get<std::string>();
  if (m == "aleatorio") {
    out.push_back(ex + "if dimension minecraft:overworld run spreadplayers 0 0 1 " +
                  std::to_string(est.num("comandos_tp_raio", 100, 29999)) + " false @s");
  } else if (m == "xz") {
    const std::string x = std::to_string(numero(par, "x", -29999999, 29999999));
    const std::string z = std::to_string(numero(par, "z", -29999999, 29999999));
    // The two lines exclude each other by dimension, so only one takes effect. In the overworld
    // spreadplayers finds ground near x and z; elsewhere the player keeps the current height
    // through "~".
    out.push_back(ex + "if dimension minecraft:overworld run spreadplayers " + x + " " + z + " 0 1 false @s");
    out.push_back(ex + "unless dimension minecraft:overworld run tp @s " + x + " ~ " + z);
  } else if (m == "xyz") {
    const std::string x = std::to_string(numero(par, "x", -29999999, 29999999));
    const std::string y = std::to_string(numero(par, "y", -64, 318));
    const std::string z = std::to_string(numero(par, "z", -29999999, 29999999));
    out.push_back(em + "tp @s " + x + " " + y + " " + z);
  } else if (m == "frente") {
    // "^ ^ ^n" follows the direction the player is looking, which "at @s" in em supplies. Looking
    // up or down therefore changes height as well, and -10 moves ten blocks backwards.
    out.push_back(em + "tp @s ^ ^ ^" + std::to_string(numero(par, "n", -5000, 5000)));
  }
}

}  // namespace

// An unknown command, or an id that fails its table check, generally yields an empty list, while
// an absent required field or a wrong type throws ErroPar. Callers have to handle both. Null
// pointers select defaults: the shared random source, an Estado built here and the loaded
// catalogues.
std::vector<std::string> comandos_para(std::string_view cmd, const json& par, std::string_view jogador,
                                       std::string_view nick, const Estado* est, const Catalogo* cat_itens,
                                       const CatalogoMobs* cat_mobs, FonteAleatoria* rng) {
  if (!rng) rng = &fonte_padrao();
  std::optional<Estado> est_vazio;
  if (!est) est = &est_vazio.emplace();
  // These hold ownership of a loaded catalogue until the function returns; the raw pointers and
  // the references in Montagem refer to the same object.
  std::shared_ptr<const Catalogo> itens_compartilhados;
  std::shared_ptr<const CatalogoMobs> mobs_compartilhados;
  if (!cat_itens) cat_itens = (itens_compartilhados = DL::carregar_catalogo()).get();
  if (!cat_mobs) cat_mobs = (mobs_compartilhados = AL::carregar_mobs()).get();
  if (!par.is_object()) throw ErroPar("TypeError", "o pedido não é um objeto");

  Montagem m{par, *est, *cat_itens, *cat_mobs, *rng, _alvo(jogador), {}, {}, {}};
  // Set after construction because both prefixes contain m.p.
  m.em = "execute as " + m.p + " at @s run ";
  m.ex = "execute as " + m.p + " at @s ";
  const std::string& p = m.p;
  auto& out = m.out;

  if (cmd == "dar" || cmd == "soltar") {
    m.dar_soltar(cmd == "dar");
  } else if (cmd == "mob") {
    m.mob(nick);
  } else if (cmd == "tp") {
    m.tp();
  } else if (cmd == "efeito") {
    const json& eid = exigido(par, "efeito");
    if (!eid.is_string()) tipo_errado("efeito");
    if (efeito(eid.get<std::string>())) {
      const std::int64_t seg = numero(par, "segundos", 1, 3600);
      // The game counts amplifiers from zero, so "nivel" 1 is written as 0 and 255 as 254.
      const std::int64_t amp = numero(par, "nivel", 1, 255) - 1;
      out.push_back("effect give " + p + " minecraft:" + eid.get<std::string>() + " " + std::to_string(seg) + " " +
                    std::to_string(amp) + " false");
    }
  } else if (cmd == "xp") {
    out.push_back("xp add " + p + " " + std::to_string(numero(par, "niveis", 1, 1000)) + " levels");
  } else if (cmd == "limpar_itens") {
    out.push_back(m.em + "kill @e[type=minecraft:item,distance=..128]");
  } else if (cmd == "limpar_mobs") {
    std::string nao;
    // Yields "type=!minecraft:player,type=!minecraft:item,...": the selector accepts several
    // negated types together, and an entity must pass all of them. After "as @e[...]", @s is the
    // candidate mob, so the conditions in POUPAR_DONO test that mob and not the player.
    for (const auto& t : tipos_poupados()) nao += (nao.empty() ? "" : ",") + std::string("type=!minecraft:") + t;
    // The streamer's animals stay: tamed, named, leashed or player-made mobs (and snow golems, which
    // only a player builds) are left out one by one inside the game.
    out.push_back(m.ex + "as @e[" + nao + ",type=!minecraft:snow_golem,distance=..64,tag=!tf_cao]" +
                  std::string(POUPAR_DONO) + "run kill @s");
  } else if (cmd == "tempo") {
    const auto v = texto_opcional(par, "valor");
    // The value is compared with fixed words before being printed, so other text gives no line.
    // The weather and game mode branches work the same way.
    if (v && (*v == "day" || *v == "noon" || *v == "night" || *v == "midnight")) out.push_back("time set " + *v);
  } else if (cmd == "clima") {
    const auto v = texto_opcional(par, "valor");
    if (v && (*v == "clear" || *v == "rain" || *v == "thunder")) out.push_back("weather " + *v + " 600");
  } else if (cmd == "curar") {
    out.push_back("effect give " + p + " minecraft:instant_health 1 10 true");
    out.push_back("effect give " + p + " minecraft:saturation 1 10 true");
  } else if (cmd == "comida") {
    out.push_back("effect give " + p + " minecraft:saturation 1 20 true");
  } else if (cmd == "raio") {
    out.push_back(m.em + "summon minecraft:lightning_bolt ~ ~ ~");
  } else if (cmd == "fogo") {
    // The air test keeps setblock from replacing whatever block occupies the player's position.
    out.push_back(m.ex + "if block ~ ~ ~ minecraft:air run setblock ~ ~ ~ minecraft:fire");
  } else if (cmd == "gamemode") {
    const auto v = texto_opcional(par, "modo");
    if (v && (*v == "creative" || *v == "survival" || *v == "adventure" || *v == "spectator"))
      out.push_back("gamemode " + *v + " " + p);
  } else if (cmd == "limpar_inventario") {
    out.push_back("clear " + p);
  } else if (cmd == "void") {
    // Clears a 3 by 3 shaft from just below the feet to the bottom, which is -64 in the overworld
    // and 0 in the Nether and the End, hence the two lines. From y 64 that is 128 layers of 9, or
    // 1152 blocks, well under the default fill limit of 32768.
    out.push_back(m.ex + "if dimension minecraft:overworld run fill ~-1 -64 ~-1 ~1 ~-1 ~1 minecraft:air");
    out.push_back(m.ex + "unless dimension minecraft:overworld run fill ~-1 0 ~-1 ~1 ~-1 ~1 minecraft:air");
  } else if (cmd == "matar") {
    out.push_back("kill " + p);
  } else if (cmd == "explodir") {
    out.push_back(m.em + "summon minecraft:tnt ~ ~ ~ {Fuse:30}");
  } else if (cmd == "tirar_efeito") {
    const auto eid = texto_opcional(par, "efeito");
    // Without an effect, or with an unknown one, the line clears every effect on the player.
    out.push_back(eid && efeito(*eid) ? "effect clear " + p + " minecraft:" + *eid : "effect clear " + p);
  } else if (cmd == "tirar_item") {
    // The id the connected game knows; without one the game would refuse the line.
    const auto iid = texto_opcional(par, "item");
    if (iid && item_conhecido(*iid, *cat_itens))
      if (const auto pv = item_na_versao(*iid)) out.push_back("clear " + p + " minecraft:" + *pv);
  } else if (cmd == "dimensao") {
    // An empty optional equals none of the names, so an absent "dim" gives no line. The Nether
    // form adds "under 110" to keep the landing spot below the bedrock roof.
    const auto d = texto_opcional(par, "dim");
    if (d == "nether")
      out.push_back("execute in minecraft:the_nether as " + p + " run spreadplayers 0 0 1 300 under 110 false @s");
    else if (d == "end")
      out.push_back("execute in minecraft:the_end as " + p + " run spreadplayers 0 0 1 40 false @s");
    else if (d == "overworld")
      out.push_back("execute in minecraft:overworld as " + p + " run spreadplayers 0 0 1 " +
                    std::to_string(est->num("comandos_tp_raio", 100, 29999)) + " false @s");
  }
  // out is a member of a local, which a plain return would copy; std::move avoids that.
  return std::move(m.out);
}

// --- panel lists --------------------------------------------------------------------------------------

namespace {

// Ids in the order of their display names normalised (code points; ties keep catalogue order).
template <class Nome>
std::vector<std::string> por_nome(std::vector<std::string> ids, Nome nome) {
  std::vector<std::pair<std::string, std::string>> chaves;
  // Each key is computed once instead of at every comparison. std::move(id) is only a cast here,
  // and the string is moved inside emplace_back, after nome(id) has been evaluated.
  for (auto& id : ids) chaves.emplace_back(DL::norm(nome(id)), std::move(id));
  // std::string compares bytes as unsigned values, which for UTF-8 gives code point order.
  std::stable_sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> r;
  for (auto& [k, id] : chaves) r.push_back(std::move(id));
  return r;
}

// Keeps catalogue order, unlike ids_ordenados, because por_nome's handling of ties relies on it.
std::vector<std::string> ids_de(const Catalogo& cat) {
  std::vector<std::string> r;
  for (const auto& [id, nomes] : cat.itens()) r.push_back(id);
  return r;
}

}  // namespace

// Rows follow the order of COMANDOS. "ligado" is the current setting from est, while "padrao" is
// the table's own default.
json lista_comandos(const Estado& est) {
  json r = json::array();
  for (const auto& c : COMANDOS)
    r.push_back(json{{"id", c.chave},
                     {"nome", c.titulo},
                     {"desc", c.descricao},
                     {"exemplo", c.exemplo},
                     {"perigo", c.risco},
                     {"ligado", est.comando_ligado(c.chave)},
                     {"padrao", c.padrao}});
  return r;
}

// Forbidden mobs stay in the list and are marked through "fixo", whereas lista_itens leaves
// forbidden items out.
json lista_mobs(const Estado& est, const CatalogoMobs* cat_mobs) {
  std::shared_ptr<const CatalogoMobs> compartilhado;
  if (!cat_mobs) cat_mobs = (compartilhado = AL::carregar_mobs()).get();
  json r = json::array();
  for (const auto& id : por_nome(ids_de(*cat_mobs), [&](const std::string& i) { return cat_mobs->nome(i); }))
    r.push_back(json{{"id", id}, {"nome", cat_mobs->nome(id)}, {"ligado", est.mob_ligado(id)},
                     {"fixo", mob_fixo_proibido(id)}});
  return r;
}

json lista_itens(const Estado& est, const Catalogo* cat_itens) {
  std::shared_ptr<const Catalogo> compartilhado;
  if (!cat_itens) cat_itens = (compartilhado = DL::carregar_catalogo()).get();
  json r = json::array();
  for (const auto& id : por_nome(ids_de(*cat_itens), [&](const std::string& i) { return cat_itens->nome(i); })) {
    if (cat_itens->proibido(id)) continue;
    r.push_back(json{{"id", id}, {"nome", cat_itens->nome(id)}, {"ligado", est.item_ligado(id)}});
  }
  return r;
}

// Counts every catalogue entry, forbidden ones included, so the total matches the number of rows
// in lista_mobs.
Contagem contar_mobs(const Estado& est, const CatalogoMobs* cat_mobs) {
  std::shared_ptr<const CatalogoMobs> compartilhado;
  if (!cat_mobs) cat_mobs = (compartilhado = AL::carregar_mobs()).get();
  Contagem c;
  for (const auto& [id, nomes] : cat_mobs->itens()) {
    ++c.total;
    if (est.mob_ligado(id)) ++c.ligados;
  }
  return c;
}

Contagem contar_itens(const Estado& est, const Catalogo* cat_itens) {
  std::shared_ptr<const Catalogo> compartilhado;
  if (!cat_itens) cat_itens = (compartilhado = DL::carregar_catalogo()).get();
  Contagem c;
  for (const auto& [id, nomes] : cat_itens->itens()) {
    // The same filter as in lista_itens; changing only one of them would make the total disagree
    // with the rows shown.
    if (cat_itens->proibido(id)) continue;
    ++c.total;
    if (est.item_ligado(id)) ++c.ligados;
  }
  return c;
}

Contagem contar_efeitos(const Estado& est) {
  Contagem c;
  for (const auto& e : EFEITOS) {
    ++c.total;
    if (est.efeito_ligado(e.id)) ++c.ligados;
  }
  return c;
}

// The first entry of nomes serves as display name and sort key. The result of efeito() is
// dereferenced without a null test, which relies on it finding every id that EFEITOS holds.
json lista_efeitos(const Estado& est) {
  std::vector<std::string> ids;
  for (const auto& e : EFEITOS) ids.emplace_back(e.id);
  json r = json::array();
  for (const auto& id : por_nome(ids, [](const std::string& i) { return std::string(efeito(i)->nomes[0]); }))
    r.push_back(json{{"id", id}, {"nome", efeito(id)->nomes[0]}, {"ligado", est.efeito_ligado(id)}});
  return r;
}

}  // namespace programa::comandos_logica
