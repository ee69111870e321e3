#include "principal/blocos/dicionario_blocos.hpp"

#include <algorithm>
#include <mutex>

#include "principal/blocos/normalizar.hpp"
#include "nucleo/texto.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

using Json = nlohmann::ordered_json;

namespace {

constexpr auto PT = ClasseApelido::pt;
constexpr auto EN = ClasseApelido::en;
constexpr auto QQ = ClasseApelido::neutro;

// Fixed built-in aliases, grouped by the id they give.
constexpr Apelido BASE_FIXOS[] = {
    {"terra", "dirt", PT}, {"dirt", "dirt", EN},
    {"grama", "grass_block", PT}, {"grass", "grass_block", EN},
    {"pedra", "stone", PT},
    {"areia", "sand", PT}, {"sand", "sand", EN},
    {"cascalho", "gravel", PT},
    {"vidro", "glass", PT}, {"glass", "glass", EN},
    {"ouro", "gold_block", PT}, {"gold", "gold_block", EN},
    {"ferro", "iron_block", PT}, {"iron", "iron_block", EN}, {"fero", "iron_block", PT},
    {"diamante", "diamond_block", PT}, {"diamond", "diamond_block", EN},
    {"esmeralda", "emerald_block", PT}, {"emerald", "emerald_block", EN},
    {"redstone", "redstone_block", QQ}, {"pedra vermelha", "redstone_block", PT},
    {"carvao", "coal_block", PT}, {"coal", "coal_block", EN},
    {"lapis", "lapis_block", PT}, {"lapis lazuli", "lapis_block", EN},
    {"netherita", "netherite_block", PT}, {"nederite", "netherite_block", PT},
    {"nederita", "netherite_block", PT}, {"netherite", "netherite_block", EN},
    {"netherik", "netherite_block", PT}, {"netherick", "netherite_block", PT},
    {"cobre", "copper_block", PT}, {"copper", "copper_block", EN},
    {"obsidiana", "obsidian", PT}, {"obsidian", "obsidian", EN},
    {"tnt", "tnt", QQ},
    {"gelo", "ice", PT}, {"ice", "ice", EN},
    {"neve", "snow_block", PT}, {"snow", "snow_block", EN},
    {"abobora", "pumpkin", PT},
    {"melancia", "melon", PT},
    {"esponja", "sponge", PT},
    {"slime", "slime_block", QQ}, {"gosma", "slime_block", PT},
    {"magma", "magma_block", QQ},
    {"ardosia", "deepslate", PT},
    {"bedrock", "bedrock", QQ}, {"rocha mae", "bedrock", PT}, {"bloco inquebravel", "bedrock", PT},
    {"inquebravel", "bedrock", PT}, {"rocha matriz", "bedrock", PT},
    {"pedregulho", "cobblestone", PT}, {"cobblestone", "cobblestone", EN},
    {"paralelepipedo", "cobblestone", PT},
    {"estante", "bookshelf", PT},
    {"ametista", "amethyst_block", PT}, {"amethyst", "amethyst_block", EN},
    {"musgo", "moss_block", PT},
    {"lama", "mud", PT},
    {"quartzo", "quartz_block", PT}, {"quartz", "quartz_block", EN},
    {"lava", "lava", QQ},
    {"ar", "air", PT},
    {"wool", "white_wool", EN}, {"la", "white_wool", PT},
    {"glowstone", "glowstone", QQ}, {"pedra luminosa", "glowstone", PT},
    {"pedra brilhante", "glowstone", PT},
    {"clay", "clay", EN}, {"barro", "clay", PT}, {"argila", "clay", PT},
    {"honey", "honey_block", EN}, {"mel", "honey_block", PT},
    {"cerca", "oak_fence", PT}, {"cerca de madeira", "oak_fence", PT}, {"cercado", "oak_fence", PT},
    {"portao", "oak_fence_gate", PT}, {"portao de cerca", "oak_fence_gate", PT},
    {"portao de madeira", "oak_fence_gate", PT},
    {"bloco de notas", "note_block", PT},
    {"ancora", "respawn_anchor", PT},
    {"escada", "oak_stairs", PT}, {"stairs", "oak_stairs", PT},
    {"laje", "oak_slab", PT}, {"slab", "oak_slab", PT},
    {"escada de mao", "ladder", PT}, {"escada mao", "ladder", PT},
    {"muro", "cobblestone_wall", PT}, {"wall", "cobblestone_wall", PT},
    {"cabeca do wither", "wither_skeleton_skull", PT},
    {"cabeca wither", "wither_skeleton_skull", PT},
    {"cabeca de esqueleto wither", "wither_skeleton_skull", PT},
    {"cabeca do esqueleto wither", "wither_skeleton_skull", PT},
    {"caveira wither", "wither_skeleton_skull", PT},
    {"cranio wither", "wither_skeleton_skull", PT},
    {"teia", "cobweb", PT},
    {"estalactite", "pointed_dripstone", PT}, {"estalactite pontiaguda", "pointed_dripstone", PT},
    {"pedra lisa", "smooth_stone", PT},
    {"madeira", "oak_planks", PT}, {"tabua", "oak_planks", PT}, {"tabuas", "oak_planks", PT},
    {"tronco", "oak_log", PT},
    {"mesa", "crafting_table", PT}, {"mesa de trabalho", "crafting_table", PT},
    {"bancada", "crafting_table", PT},
    {"concreto", "white_concrete", PT}, {"concrete", "white_concrete", EN},
    {"feno", "hay_block", PT}, {"trigo", "hay_block", PT}, {"fardo de trigo", "hay_block", PT},
    {"osso", "bone_block", PT}, {"ossos", "bone_block", PT},
    {"pedra do nether", "netherrack", PT},
    {"neve em po", "powder_snow", PT}, {"neve fofa", "powder_snow", PT},
    {"powder snow", "powder_snow", EN},
    {"agua", "water", PT}, {"water", "water", EN},
    {"tijolo", "bricks", PT}, {"tijolos", "bricks", PT},
};

// The wither-skull keys: head word, linking word, wither form.
constexpr std::string_view CABECAS[] = {"cabeca", "cranio", "caveira", "cabeca de esqueleto",
                                        "cranio de esqueleto", "caveira de esqueleto"};
constexpr std::string_view LIGACOES[] = {"", "do", "de", "da"};
constexpr std::string_view WITHERS[] = {
    "wither", "whiter", "witer", "whicter", "wicter", "wither esqueleto", "whiter esqueleto",
    "witer esqueleto", "esqueleto wither", "esqueleto whiter", "esqueleto witer",
    "esqueleto do wither", "esqueleto do whiter", "esqueleto de wither", "esqueleto de whiter"};

constexpr Apelido ES_FIXOS[] = {
    {"tierra", "dirt", PT},
    {"hierba", "grass_block", PT}, {"cesped", "grass_block", PT},
    {"piedra", "stone", PT},
    {"arena", "sand", PT},
    {"grava", "gravel", PT},
    {"madera", "oak_planks", PT}, {"tablones", "oak_planks", PT},
    {"tronco", "oak_log", PT},
    {"vidrio", "glass", PT}, {"cristal", "glass", PT},
    {"oro", "gold_block", PT},
    {"hierro", "iron_block", PT},
    {"diamante", "diamond_block", PT},
    {"esmeralda", "emerald_block", PT},
    {"carbon", "coal_block", PT},
    {"lapislazuli", "lapis_block", PT}, {"lapiz lazuli", "lapis_block", PT},
    {"cobre", "copper_block", PT},
    {"netherita", "netherite_block", PT},
    {"obsidiana", "obsidian", PT},
    {"hielo", "ice", PT},
    {"nieve", "snow_block", PT},
    {"arcilla", "clay", PT},
    {"ladrillo", "bricks", PT}, {"ladrillos", "bricks", PT},
    {"calabaza", "pumpkin", PT},
    {"sandia", "melon", PT},
    {"esponja", "sponge", PT},
    {"miel", "honey_block", PT},
    {"heno", "hay_block", PT},
    {"pizarra", "deepslate", PT},
    {"lana", "white_wool", PT},
    {"hormigon", "white_concrete", PT},
    {"cuarzo", "quartz_block", PT},
    {"agua", "water", PT},
    {"musgo", "moss_block", PT},
    {"barro", "mud", PT},
    {"hueso", "bone_block", PT},
    {"telarana", "cobweb", PT},
    {"amatista", "amethyst_block", PT},
    {"mesa de trabajo", "crafting_table", PT}, {"mesa de crafteo", "crafting_table", PT},
    {"adoquin", "cobblestone", PT},
    {"roca madre", "bedrock", PT},
    {"piedra lisa", "smooth_stone", PT},
    {"estanteria", "bookshelf", PT},
};

constexpr std::string_view CORES_TINTA[] = {"white", "orange", "magenta", "light_blue", "yellow",
                                            "lime",  "pink",   "gray",    "light_gray", "cyan",
                                            "purple", "blue",  "brown",   "green",      "red",
                                            "black"};
constexpr std::string_view SUFIXOS_TINTA[] = {"_carpet", "_candle", "_candle_cake", "_bed",
                                              "_stained_glass", "_stained_glass_pane"};
constexpr std::string_view NAO_COBERTOS_FIXOS[] = {
    "air", "allium", "azure_bluet", "bamboo_sapling", "barrier", "beacon", "bedrock", "blue_orchid",
    "brain_coral", "brain_coral_fan", "brain_coral_wall_fan", "bubble_column", "bubble_coral",
    "bubble_coral_fan", "bubble_coral_wall_fan", "cactus", "cake", "candle", "candle_cake",
    "cave_air", "chain_command_block", "cobweb", "command_block", "comparator", "cornflower",
    "creeper_head", "creeper_wall_head", "crimson_roots", "dandelion", "decorated_pot",
    "dragon_egg", "dragon_head", "dragon_wall_head", "end_gateway", "end_portal",
    "end_portal_frame", "end_rod", "fire", "fire_coral", "fire_coral_fan", "fire_coral_wall_fan",
    "flower_pot", "frogspawn", "frosted_ice", "glass", "glass_pane", "glowstone", "honey_block",
    "honeycomb_block", "horn_coral", "horn_coral_fan", "horn_coral_wall_fan", "jigsaw", "kelp",
    "kelp_plant", "lever", "light", "lilac", "lily_of_the_valley", "moving_piston",
    "nether_portal", "nether_sprouts", "ochre_froglight", "ominous_banner", "orange_tulip",
    "oxeye_daisy", "pearlescent_froglight", "peony", "piglin_head", "piglin_wall_head",
    "pink_tulip", "pitcher_crop", "pitcher_plant", "player_head", "player_wall_head", "poppy",
    "potted_acacia_sapling", "potted_allium", "potted_azalea_bush", "potted_azure_bluet",
    "potted_bamboo", "potted_birch_sapling", "potted_blue_orchid", "potted_brown_mushroom",
    "potted_cactus", "potted_cherry_sapling", "potted_cornflower", "potted_crimson_fungus",
    "potted_crimson_roots", "potted_dandelion", "potted_dark_oak_sapling", "potted_dead_bush",
    "potted_fern", "potted_flowering_azalea_bush", "potted_jungle_sapling",
    "potted_lily_of_the_valley", "potted_mangrove_propagule", "potted_oak_sapling",
    "potted_orange_tulip", "potted_oxeye_daisy", "potted_pink_tulip", "potted_poppy",
    "potted_red_mushroom", "potted_red_tulip", "potted_spruce_sapling", "potted_torchflower",
    "potted_warped_fungus", "potted_warped_roots", "potted_white_tulip", "potted_wither_rose",
    "powder_snow", "red_tulip", "redstone_lamp", "redstone_torch", "redstone_wall_torch",
    "redstone_wire", "reinforced_deepslate", "repeater", "repeating_command_block", "rose_bush",
    "sea_lantern", "sea_pickle", "seagrass", "skeleton_skull", "skeleton_wall_skull",
    "slime_block", "sniffer_egg", "soul_fire", "soul_torch", "soul_wall_torch", "structure_block",
    "structure_void", "sunflower", "tall_seagrass", "tinted_glass", "tnt", "torch", "torchflower",
    "torchflower_crop", "tripwire", "tripwire_hook", "tube_coral", "tube_coral_fan",
    "tube_coral_wall_fan", "turtle_egg", "verdant_froglight", "void_air", "wall_torch",
    "warped_roots", "white_tulip", "wither_rose", "wither_skeleton_skull",
    "wither_skeleton_wall_skull", "zombie_head", "zombie_wall_head"};

// Normalised prefixes after which the rest of a name is also a key.
struct Prefixos {
  std::string_view idioma;
  std::array<std::string_view, 4> lista;
};
constexpr Prefixos PREFIXOS[] = {
    {"pt", {"bloco de ", "bloco da ", "bloco do ", "blocos de "}},
    {"es", {"bloque de ", "bloques de ", "", ""}},
    {"en", {"block of ", "", "", ""}},
};

std::mutex mutex_nomes;
std::shared_ptr<const NomesPorIdioma> nomes_atuais = std::make_shared<NomesPorIdioma>();

bool tem_nome(const std::vector<std::string>& v, std::string_view x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

const TabelaNomes& tabela_de(const NomesPorIdioma& n, std::string_view idioma) {
  static const TabelaNomes vazia;
  auto it = n.find(idioma);
  return it == n.end() ? vazia : it->second;
}

// Whole-text removal of every "minecraft:" (user aliases and typed ids may carry it).
std::string sem_namespace(std::string s) {
  static constexpr std::string_view NS = "minecraft:";
  for (auto p = s.find(NS); p != std::string::npos; p = s.find(NS, p)) s.erase(p, NS.size());
  return s;
}

}  // namespace

const std::vector<Apelido>& BASE_ALIASES() {
  static const std::vector<Apelido> tabela = [] {
    std::vector<Apelido> t(std::begin(BASE_FIXOS), std::end(BASE_FIXOS));
    // The generated keys need storage that outlives the table of views.
    static std::vector<std::string> geradas;
    std::unordered_set<std::string> vistas;
    for (const auto& a : t) vistas.emplace(a.chave);
    std::vector<std::string> novas;
    for (auto c : CABECAS)
      for (auto l : LIGACOES)
        for (auto w : WITHERS) {
          std::string k(c);
          if (!l.empty()) k += " " + std::string(l);
          k += " " + std::string(w);
          if (vistas.insert(k).second) novas.push_back(std::move(k));
        }
    geradas = std::move(novas);
    for (const auto& k : geradas) t.push_back({k, "wither_skeleton_skull", PT});
    return t;
  }();
  return tabela;
}

const std::vector<Apelido>& ALIASES_ES() {
  static const std::vector<Apelido> tabela(std::begin(ES_FIXOS), std::end(ES_FIXOS));
  return tabela;
}

const std::unordered_set<std::string>& NAO_COBERTOS() {
  static const std::unordered_set<std::string> conjunto = [] {
    std::unordered_set<std::string> s;
    for (auto c : CORES_TINTA)
      for (auto suf : SUFIXOS_TINTA) s.insert(std::string(c) + std::string(suf));
    for (auto id : NAO_COBERTOS_FIXOS) s.emplace(id);
    return s;
  }();
  return conjunto;
}

std::shared_ptr<const NomesPorIdioma> nomes_idiomas() {
  std::lock_guard lk(mutex_nomes);
  return nomes_atuais;
}
void definir_nomes_idiomas(std::shared_ptr<const NomesPorIdioma> n) {
  std::lock_guard lk(mutex_nomes);
  nomes_atuais = std::move(n);
}

Dicionario montar_dicionario(const Json& cfg, const std::vector<std::string>& ativos,
                             const NomesPorIdioma& n) {
  // 5.
  Dicionario d;
  const std::string principal_ = ativos.empty() ? "pt" : ativos.front();
  const TabelaNomes& tab_pt = tabela_de(n, "pt");
  const TabelaNomes& tab_main = tabela_de(n, principal_);
  d.names = tab_main.empty() ? tab_pt : tab_main;
  for (const auto& [id, nome] : tab_pt) d.names.inserir(id, nome);

  // 6. names already holds every Portuguese id, so its order is the walk order of universo.
  const TabelaNomes& universo = d.names;
  auto& mapping = d.mapping;
  auto add = [&](std::string_view chave, const std::string& id) {
    std::string k = norm(chave);
    if (k.empty() || !universo.contem(id)) return;
    mapping.inserir(std::move(k), id);
  };

  const bool com_en = tem_nome(ativos, "en"), com_pt = tem_nome(ativos, "pt"), com_es = tem_nome(ativos, "es");

  // 7-8. Full names, main language first.
  const std::vector<std::string>& ordem = ativos;
  for (const auto& l : ordem)
    for (const auto& [id, nome] : tabela_de(n, l)) add(nome, id);

  // 9. Ids as words.
  if (com_en)
    for (const auto& [id, nome] : universo) add(id, id);

  // 10. Names without a block prefix.
  for (const auto& l : ordem)
    for (const auto& pref : PREFIXOS) {
      if (pref.idioma != l) continue;
      for (const auto& [id, nome] : tabela_de(n, l)) {
        std::string k = norm(nome);
        for (auto p : pref.lista)
          if (!p.empty() && k.size() >= p.size() && std::string_view(k).substr(0, p.size()) == p)
            add(std::string_view(k).substr(p.size()), id);
      }
    }

  // 11. Ids without "_block".
  if (com_en)
    for (const auto& [id, nome] : universo)
      if (id.size() > 6 && id.compare(id.size() - 6, 6, "_block") == 0) add(id.substr(0, id.size() - 6), id);

  // 12-13. Built-in and Spanish aliases are written over names.
  auto especial = [](std::string_view id, bool com_ar) {
    return id == "water" || id == "lava" || (com_ar && id == "air");
  };
  for (const auto& a : BASE_ALIASES()) {
    bool vale = a.classe == ClasseApelido::neutro || (a.classe == ClasseApelido::en && com_en) ||
                (a.classe == ClasseApelido::pt && com_pt);
    if (vale && (universo.contem(a.id) || especial(a.id, true)))
      mapping.definir(std::string(a.chave), std::string(a.id));
  }
  if (com_es)
    for (const auto& a : ALIASES_ES())
      if (universo.contem(a.id) || especial(a.id, false))
        mapping.definir(std::string(a.chave), std::string(a.id));

  // 14. The streamer's own aliases win over everything.
  if (auto ap = cfg.find("apelidos"); ap != cfg.end() && ap->is_object())
    for (const auto& [nome, valor] : ap->items()) {
      if (!valor.is_string() && !valor.is_number()) continue;
      std::string k = norm(nome);
      if (k.empty()) continue;
      mapping.definir(std::move(k), sem_namespace(texto_valor(valor)));
    }

  // 15. Loose keys, only where free; the key that entered first decides.
  const std::size_t antes = mapping.size();
  for (std::size_t i = 0; i < antes; ++i) {
    const auto& [chave, id] = mapping.itens()[i];
    std::string solta = loose_key(chave);
    if (!solta.empty() && !mapping.contem(solta)) {
      std::string copia_id = id;  // inserting may move the items
      mapping.inserir(std::move(solta), std::move(copia_id));
    }
  }

  return d;
}

Dicionario build_dictionary(const Json& cfg) {
  // 1-2. Languages and their names (English and Spanish are loaded whatever is active).
  const std::vector<std::string> ativos = idiomas_ativos(cfg);
  auto [pt, origem_pt] = load_block_names(cfg);
  auto [en, origem_en] = carregar_nomes(cfg, "en");
  auto [es, origem_es] = carregar_nomes(cfg, "es");
  auto tabelas = std::make_shared<NomesPorIdioma>();
  (*tabelas)["pt"] = std::move(pt);
  (*tabelas)["en"] = std::move(en);
  (*tabelas)["es"] = std::move(es);
  const std::map<std::string, std::string, std::less<>> origens = {
      {"pt", origem_pt}, {"en", origem_en}, {"es", origem_es}};

  // 3. The program-wide tables are swapped whole, so readers never see a half-built one.
  definir_nomes_idiomas(tabelas);
  const NomesPorIdioma& n = *tabelas;

  // 4.
  for (const auto& l : ativos)
    if (tabela_de(n, l).empty())
      log_blocos("Aviso: sem nomes de blocos em '" + l + "' (" + origens.at(l) +
                 "); esse idioma não vai funcionar.");

  Dicionario d = montar_dicionario(cfg, ativos, n);
  // 16.
  for (const auto& l : ativos) {
    if (!d.origem.empty()) d.origem += " + ";
    d.origem += l + ": " + origens.at(l);
  }
  return d;
}

namespace vocabulario {

namespace {
bool so_id(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}
std::optional<std::string> texto_opcional(const std::string* v) {
  if (v && !v->empty()) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> resolver_bloco(const TabelaOrdenada& mapping, const TabelaNomes& names,
                                          std::string_view texto,
                                          const ReparoDigitacao& fuzzy_block) {
  std::string bruto = sem_namespace(nucleo::minusculas(nucleo::strip(texto)));
  std::string chave = norm(bruto);
  if (chave.empty()) return std::nullopt;
  if (so_id(bruto) && names.contem(bruto)) return bruto;
  if (auto r = texto_opcional(mapping.achar(chave))) return r;
  if (auto r = texto_opcional(mapping.achar(loose_key(bruto)))) return r;
  if (fuzzy_block) {
    auto r = fuzzy_block(chave);
    if (r && !r->empty()) return r;
  }
  return std::nullopt;
}

}  // namespace vocabulario

}  // namespace principal
