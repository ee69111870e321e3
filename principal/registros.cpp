// The viewer records kept in the data folder: gift credits (creditos.json), followers
// (seguidores.txt) and learned special floors (chao_especial.txt).
#include <algorithm>
#include <array>
#include <exception>
#include <fstream>
#include <unordered_set>

#include "principal/provisorio.hpp"
#include "principal/state.hpp"

namespace principal {

namespace {

#ifdef _WIN32
// Spelled out by hand because add_follower opens its file in binary mode, where the stream does no
// line-ending translation of its own. The credit and floor writers build their text with the same
// constant.
constexpr std::string_view FIM_LINHA = "\r\n";
#else
constexpr std::string_view FIM_LINHA = "\n";
#endif

// The leading '#' matters: _load_extras skips lines that start with it, so the header written on
// each save is never read back as a block id.
const std::string CABECALHO_EXTRAS =
    "# blocos colocados que o filtro padrão não substitui (automático)";

// Blocks that are never replaced, so never learned as a special floor.
constexpr std::array<std::string_view, 4> INTOCAVEIS = {"bedrock", "end_portal_frame",
                                                         "end_portal", "end_gateway"};

// Exact comparison with the bare ids. All four ids are also in the nao_cobertos() set, so
// belonging to that set is not enough for a block to be learned; this check has to come on top of
// it.
bool intocavel(std::string_view bid) {
  return std::find(INTOCAVEIS.begin(), INTOCAVEIS.end(), bid) != INTOCAVEIS.end();
}

// Placed floor blocks that the relief filter does not name (mostly not whole cubes).
std::unordered_set<std::string> montar_nao_cobertos() {
  // The colour loop alone yields 16 x 6 = 96 ids, such as "light_blue_candle_cake". A set makes an
  // id that is produced twice harmless.
  std::unordered_set<std::string> s;
  for (const char* cor : {"white", "orange", "magenta", "light_blue", "yellow", "lime", "pink",
                          "gray", "light_gray", "cyan", "purple", "blue", "brown", "green", "red",
                          "black"})
    for (const char* tipo :
         {"bed", "candle", "candle_cake", "carpet", "stained_glass", "stained_glass_pane"})
      s.insert(std::string(cor) + "_" + tipo);
  for (const char* planta :
       {"acacia_sapling", "allium", "azalea_bush", "azure_bluet", "bamboo", "birch_sapling",
        "blue_orchid", "brown_mushroom", "cactus", "cherry_sapling", "cornflower",
        "crimson_fungus", "crimson_roots", "dandelion", "dark_oak_sapling", "dead_bush", "fern",
        "flowering_azalea_bush", "jungle_sapling", "lily_of_the_valley", "mangrove_propagule",
        "oak_sapling", "orange_tulip", "oxeye_daisy", "pink_tulip", "poppy", "red_mushroom",
        "red_tulip", "spruce_sapling", "torchflower", "warped_fungus", "warped_roots",
        "white_tulip", "wither_rose"})
    s.insert(std::string("potted_") + planta);
  for (const char* coral : {"brain", "bubble", "fire", "horn", "tube"})
    for (const char* forma : {"_coral", "_coral_fan", "_coral_wall_fan"})
      s.insert(std::string(coral) + forma);
  for (const char* id :
       {"air", "allium", "azure_bluet", "bamboo_sapling", "barrier", "beacon", "bedrock",
        "blue_orchid", "bubble_column", "cactus", "cake", "candle", "candle_cake", "cave_air",
        "chain_command_block", "cobweb", "command_block", "comparator", "cornflower",
        "creeper_head", "creeper_wall_head", "crimson_roots", "dandelion", "decorated_pot",
        "dragon_egg", "dragon_head", "dragon_wall_head", "end_gateway", "end_portal",
        "end_portal_frame", "end_rod", "fire", "flower_pot", "frogspawn", "frosted_ice", "glass",
        "glass_pane", "glowstone", "honey_block", "honeycomb_block", "jigsaw", "kelp",
        "kelp_plant", "lever", "light", "lilac", "lily_of_the_valley", "moving_piston",
        "nether_portal", "nether_sprouts", "ochre_froglight", "ominous_banner", "orange_tulip",
        "oxeye_daisy", "pearlescent_froglight", "peony", "piglin_head", "piglin_wall_head",
        "pink_tulip", "pitcher_crop", "pitcher_plant", "player_head", "player_wall_head",
        "poppy", "powder_snow", "red_tulip", "redstone_lamp", "redstone_torch",
        "redstone_wall_torch", "redstone_wire", "reinforced_deepslate", "repeater",
        "repeating_command_block", "rose_bush", "sea_lantern", "sea_pickle", "seagrass",
        "skeleton_skull", "skeleton_wall_skull", "slime_block", "sniffer_egg", "soul_fire",
        "soul_torch", "soul_wall_torch", "structure_block", "structure_void", "sunflower",
        "tall_seagrass", "tinted_glass", "tnt", "torch", "torchflower", "torchflower_crop",
        "tripwire", "tripwire_hook", "turtle_egg", "verdant_froglight", "void_air", "wall_torch",
        "warped_roots", "white_tulip", "wither_rose", "wither_skeleton_skull",
        "wither_skeleton_wall_skull", "zombie_head", "zombie_wall_head"})
    s.insert(id);
  return s;
}

// Works only inside a catch handler, where it rethrows the active exception to get at its message.
// With no active exception, or one not derived from std::exception, the fixed text at the end is
// the answer.
std::string erro_atual() {
  try {
    if (auto e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "erro desconhecido";
}

std::string tirar_arrobas(std::string s) {
  // For an empty text or one made only of '@', the search gives npos, which min() turns into the
  // full length: "@@ana" becomes "ana" and "@@" becomes "".
  s.erase(0, std::min(s.find_first_not_of('@'), s.size()));
  return s;
}

}  // namespace

const std::unordered_set<std::string>& nao_cobertos() {
  // Built on the first call and then shared; the reference handed out stays valid until the
  // program ends.
  static const std::unordered_set<std::string> s = montar_nao_cobertos();
  return s;
}

// ---- creditos.json

void State::_load_credits() {
  // Cleared before anything is read, so the early returns below leave no credits rather than stale
  // ones.
  credits.limpar();
  std::optional<std::string> bytes;
  try {
    bytes = provisorio::ler_arquivo(caminhos_.creditos);
  } catch (...) {
    g_.log("Aviso: não li creditos.json (" + erro_atual() + ")");
    return;
  }
  if (!bytes) return;
  std::string problema;
  // The last argument switches parse exceptions off: bad text comes back as a discarded value.
  // This matters because the call stands outside the try block.
  Json dados = Json::parse(provisorio::sem_bom(*bytes), nullptr, false);
  if (dados.is_discarded()) {
    problema = "não é um JSON válido";
  } else if (!dados.is_object()) {
    problema = "não é um objeto JSON";
  } else {
    // Members that are not whole numbers are dropped one by one; the rest is kept.
    for (const auto& [user, valor] : dados.items()) {
      // Only the first rejected member is named in the warning. Later ones are dropped without
      // being listed, while the valid members around them still count.
      auto n = provisorio::ler_int(valor);
      if (n)
        credits.definir(user, *n);
      else if (problema.empty())
        problema = "valor inválido para '" + user + "': " + valor.dump();
    }
  }
  if (problema.empty()) return;
  // The next save rewrites the file, so what could not be read is kept aside first.
  std::filesystem::path aside = caminhos_.creditos;
  aside += ".quebrado-" + provisorio::carimbo_local(g_.relogio_parede());
  std::string onde;
  try {
    // A copy, not a move, so creditos.json stays in place until the next save. If the target name
    // is already taken it is overwritten instead of raising an error.
    std::filesystem::copy_file(caminhos_.creditos, aside,
                               std::filesystem::copy_options::overwrite_existing);
    onde = aside.string();
  } catch (...) {
    // A failed copy does not undo the load: the credits already read are kept, and the reason
    // takes the place of the path in the warning.
    onde = "(não consegui guardar o arquivo quebrado: " + erro_atual() + ")";
  }
  g_.log("Aviso: creditos.json com defeito (" + problema + "). Guardei uma cópia em " + onde +
         "; " + std::to_string(credits.size()) + " pessoa(s) com créditos foram lidas.");
}

// Rewrites the whole file from memory. A failure is logged and swallowed, so callers carry on with
// the credits in memory and the next successful save writes them all.
void State::_save_credits() {
  try {
    std::string txt;
    if (credits.size() == 0) {
      txt = "{}";
    } else {
      txt = "{";
      bool primeiro = true;
      for (const auto& [user, n] : credits.em_ordem()) {
        // The comma goes before each entry except the first, so none trails before the closing
        // brace, which JSON would not accept.
        txt += primeiro ? "" : ",";
        primeiro = false;
        txt += FIM_LINHA;
        // The replace handler swaps invalid UTF-8 in a name for the replacement character. With
        // the default handler dump() would throw, and one bad name would stop the save for
        // everyone.
        txt += " " + Json(user).dump(-1, ' ', false, Json::error_handler_t::replace) + ": " +
               std::to_string(n);
      }
      txt += FIM_LINHA;
      txt += "}";
    }
    provisorio::escrever_atomico(caminhos_.creditos, txt);
  } catch (...) {
    g_.log("Aviso: não salvei créditos (" + erro_atual() + ")");
  }
}

// ---- seguidores.txt

void State::_load_followers() {
  // Names are added to those already in the set, which is not cleared first. If something fails
  // midway, the names inserted up to then remain.
  try {
    auto bytes = provisorio::ler_arquivo(caminhos_.seguidores);
    if (!bytes) return;
    for (const auto& linha : provisorio::linhas(provisorio::sem_bom(*bytes))) {
      // Trimming comes before the '@' removal, since a leading space would hide the sign: "  @Ana"
      // ends up as "ana". The '#' test then sees the cleaned name.
      std::string u = tirar_arrobas(provisorio::minusculas(provisorio::aparar(linha)));
      if (u.empty() || u[0] == '#') continue;
      followers.insert(std::move(u));
    }
  } catch (...) {
    g_.log("Aviso: não li seguidores.txt (" + erro_atual() + ")");
  }
}

// The answer tells whether the name was new in memory, not whether it reached the disk: a failed
// write is logged and still gives true.
bool State::add_follower(std::string_view user) {
  std::string u = tirar_arrobas(provisorio::minusculas(user));
  if (u.empty() || followers.count(u)) return false;
  // Memory first, so the person counts as a follower for this run even if the file cannot be
  // written.
  followers.insert(u);
  try {
    // A hand-edited file may lack its final line break; the new name still gets a line of its own.
    std::string linha;
    auto atual = provisorio::ler_arquivo(caminhos_.seguidores);
    // Either '\n' or '\r' counts as a finished line. A missing or empty file gets no leading
    // break, so it does not start with a blank line.
    if (atual && !atual->empty() && atual->back() != '\n' && atual->back() != '\r')
      linha += FIM_LINHA;
    linha += u;
    linha += FIM_LINHA;
    // Appending leaves existing lines, handwritten remarks included, untouched. Binary mode keeps
    // "\r\n" from being written as "\r\r\n" on Windows.
    std::ofstream f(caminhos_.seguidores, std::ios::binary | std::ios::app);
    if (!f) throw std::runtime_error("não consegui abrir " + caminhos_.seguidores.string());
    f.write(linha.data(), static_cast<std::streamsize>(linha.size()));
    // Pushes the buffered bytes out now so that a write error shows in the check below; left to
    // the destructor, it would go unnoticed.
    f.flush();
    if (!f) throw std::runtime_error("erro ao escrever " + caminhos_.seguidores.string());
  } catch (...) {
    g_.log("Aviso: não salvei seguidores.txt (" + erro_atual() + ")");
  }
  return true;
}

// ---- chao_especial.txt

namespace {

// `maximo_filtros_automaticos` as a whole number, at least 1; nothing when it is not a number.
std::optional<std::size_t> limite_extras(const Json& cfg) {
  auto it = cfg.find("maximo_filtros_automaticos");
  long long n = 6;
  if (it != cfg.end()) {
    auto v = provisorio::ler_int(*it);
    // A missing key keeps the six set above; only a key that is present but unreadable gives no
    // value. The callers treat the two cases differently.
    if (!v) return std::nullopt;
    n = *v;
  }
  // The maximum is taken while the number is still signed. Cast first, -1 would turn into a huge
  // limit instead of 1.
  return static_cast<std::size_t>(std::max(1LL, n));
}

void manter_ultimos(std::vector<std::string>& v, std::size_t n) {
  // Cuts from the front, so the newest entries, at the end, survive: with 8 entries and a limit of
  // 6, the first two go.
  if (v.size() > n) v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(n));
}

}  // namespace

void State::_load_extras() {
  try {
    auto bytes = provisorio::ler_arquivo(caminhos_.extras);
    if (!bytes) return;
    // Collected apart from extras, so an error while reading leaves the current list as it was.
    std::vector<std::string> lidos;
    for (const auto& linha : provisorio::linhas(provisorio::sem_bom(*bytes))) {
      std::string t = provisorio::aparar(linha);
      // The empty test has to come first: a line with something left after trimming surely has a
      // first character to look at.
      if (t.empty() || linha[0] == '#' || intocavel(t)) continue;
      lidos.push_back(std::move(t));
    }
    auto lim = limite_extras(*cfg());
    if (!lim) {
      // With no usable limit the list is kept whole. The assignment must precede the throw, which
      // serves to reach the warning in the handler below.
      extras = std::move(lidos);
      throw std::invalid_argument("maximo_filtros_automaticos não é um número");
    }
    manter_ultimos(lidos, *lim);
    extras = std::move(lidos);
  } catch (...) {
    g_.log("Aviso: não li chao_especial.txt (" + erro_atual() + ")");
  }
}

void State::note_placed(std::string_view bid) {
  const std::string b(bid);
  if (!nao_cobertos().count(b) || intocavel(b)) return;
  // Removing and appending moves a known block to the end without a duplicate: [cake, torch,
  // lever] becomes [torch, lever, cake] when cake is placed. The order therefore runs from oldest
  // to latest placement, which manter_ultimos relies on.
  extras.erase(std::remove(extras.begin(), extras.end(), b), extras.end());
  extras.push_back(b);
  // A limit that is not a number keeps the default of six.
  manter_ultimos(extras, limite_extras(*cfg()).value_or(6));
  escrever_extras();
}

void State::escrever_extras() {
  try {
    std::string txt = CABECALHO_EXTRAS;
    txt += FIM_LINHA;
    for (std::size_t i = 0; i < extras.size(); ++i) {
      // The break goes between entries, and one more closes the file. An empty list leaves a blank
      // line after the header, which _load_extras skips.
      if (i) txt += FIM_LINHA;
      txt += extras[i];
    }
    txt += FIM_LINHA;
    provisorio::escrever_atomico(caminhos_.extras, txt);
  } catch (...) {
    g_.log("Aviso: não salvei chao_especial.txt (" + erro_atual() + ")");
  }
}

}  // namespace principal
