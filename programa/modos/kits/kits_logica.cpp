#include "programa/modos/kits/kits_logica.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace programa::kits_logica {

// --- tables ---------------------------------------------------------------------------------------

const std::array<std::string_view, 6> TIERS = {"wooden", "golden", "stone", "iron", "diamond", "netherite"};

const std::array<Grupo, 7> GRUPOS = {{
    {"armadura", {"Armadura", "Armor", "Armadura"}},
    {"arma", {"Espadas e armas", "Swords and weapons", "Espadas y armas"}},
    {"ferramenta", {"Ferramentas", "Tools", "Herramientas"}},
    {"arco", {"Arco e flechas", "Bow and arrows", "Arco y flechas"}},
    {"comida", {"Comida", "Food", "Comida"}},
    {"material", {"Minérios e materiais", "Ores and materials", "Minerales y materiales"}},
    {"util", {"Utilidades e blocos", "Utilities and blocks", "Utilidades y bloques"}},
}};

const std::array<Encanto, 37> ENCANTOS = {{
    {"protection", {"Proteção", "Protection", "Protección"}, 4},
    {"fire_protection", {"Proteção contra fogo", "Fire Protection", "Protección contra fuego"}, 4},
    {"blast_protection", {"Proteção contra explosões", "Blast Protection", "Protección contra explosiones"}, 4},
    {"projectile_protection", {"Proteção contra projéteis", "Projectile Protection", "Protección contra proyectiles"}, 4},
    {"feather_falling", {"Peso-pena", "Feather Falling", "Caída de pluma"}, 4},
    {"respiration", {"Respiração", "Respiration", "Respiración"}, 3},
    {"aqua_affinity", {"Afinidade aquática", "Aqua Affinity", "Afinidad acuática"}, 1},
    {"thorns", {"Espinhos", "Thorns", "Espinas"}, 3},
    {"depth_strider", {"Passos profundos", "Depth Strider", "Agilidad acuática"}, 3},
    {"frost_walker", {"Passos gelados", "Frost Walker", "Paso helado"}, 2},
    {"soul_speed", {"Velocidade da alma", "Soul Speed", "Velocidad de las almas"}, 3},
    {"swift_sneak", {"Furtividade veloz", "Swift Sneak", "Sigilo veloz"}, 3},
    {"sharpness", {"Afiação", "Sharpness", "Filo"}, 5},
    {"smite", {"Julgamento", "Smite", "Golpeo"}, 5},
    {"bane_of_arthropods", {"Ruína dos artrópodes", "Bane of Arthropods", "Perdición de los artrópodos"}, 5},
    {"knockback", {"Repulsão", "Knockback", "Retroceso"}, 2},
    {"fire_aspect", {"Aspecto flamejante", "Fire Aspect", "Aspecto ígneo"}, 2},
    {"looting", {"Saque", "Looting", "Botín"}, 3},
    {"sweeping", {"Varredura", "Sweeping Edge", "Filo barredor"}, 3},
    {"efficiency", {"Eficiência", "Efficiency", "Eficiencia"}, 5},
    {"silk_touch", {"Toque suave", "Silk Touch", "Toque de seda"}, 1},
    {"unbreaking", {"Inquebrável", "Unbreaking", "Irrompibilidad"}, 3},
    {"fortune", {"Fortuna", "Fortune", "Fortuna"}, 3},
    {"power", {"Força", "Power", "Poder"}, 5},
    {"punch", {"Impacto", "Punch", "Retroceso (arco)"}, 2},
    {"flame", {"Chama", "Flame", "Llama"}, 1},
    {"infinity", {"Infinidade", "Infinity", "Infinidad"}, 1},
    {"luck_of_the_sea", {"Sorte do mar", "Luck of the Sea", "Suerte marina"}, 3},
    {"lure", {"Isca", "Lure", "Atracción"}, 3},
    {"loyalty", {"Lealdade", "Loyalty", "Lealtad"}, 3},
    {"impaling", {"Empalamento", "Impaling", "Empalamiento"}, 5},
    {"riptide", {"Correnteza", "Riptide", "Propulsión acuática"}, 3},
    {"channeling", {"Condutividade", "Channeling", "Conductividad"}, 1},
    {"multishot", {"Tiro múltiplo", "Multishot", "Disparo múltiple"}, 1},
    {"quick_charge", {"Recarga rápida", "Quick Charge", "Carga rápida"}, 3},
    {"piercing", {"Perfuração", "Piercing", "Perforación"}, 4},
    {"mending", {"Remendo", "Mending", "Reparación"}, 1},
}};

const std::array<std::string_view, 4> MODOS = {"chunks", "drops", "aleatorio", "comandos"};

namespace {

constexpr std::array<std::string_view, 41> COMIDA = {
    "apple",          "baked_potato",    "beef",           "beetroot",      "beetroot_soup", "bread",
    "cake",           "carrot",          "chicken",        "chorus_fruit",  "cod",           "cooked_beef",
    "cooked_chicken", "cooked_cod",      "cooked_mutton",  "cooked_porkchop", "cooked_rabbit", "cooked_salmon",
    "cookie",         "dried_kelp",      "enchanted_golden_apple", "glow_berries", "golden_apple", "golden_carrot",
    "honey_bottle",   "melon_slice",     "milk_bucket",    "mushroom_stew", "mutton",        "porkchop",
    "potato",         "pufferfish",      "pumpkin_pie",    "rabbit",        "rabbit_stew",   "rotten_flesh",
    "salmon",         "spider_eye",      "suspicious_stew", "sweet_berries", "tropical_fish"};

constexpr std::array<std::string_view, 29> MATERIAL = {
    "amethyst_shard", "ancient_debris", "charcoal",        "coal",          "coal_block",    "copper_block",
    "copper_ingot",   "diamond",        "diamond_block",   "emerald",       "emerald_block", "gold_block",
    "gold_ingot",     "gold_nugget",    "iron_block",      "iron_ingot",    "iron_nugget",   "lapis_block",
    "lapis_lazuli",   "netherite_block", "netherite_ingot", "netherite_scrap", "quartz",      "quartz_block",
    "raw_copper",     "raw_gold",       "raw_iron",        "redstone",      "redstone_block"};

struct Slot {
  std::string_view palavra, nome;
  int numero;
};
constexpr std::array<Slot, 4> ARMADURA_SLOT = {{{"helmet", "armor.head", 103},
                                                {"chestplate", "armor.chest", 102},
                                                {"leggings", "armor.legs", 101},
                                                {"boots", "armor.feet", 100}}};

template <class T>
bool em(const T& t, std::string_view s) {
  return std::find(t.begin(), t.end(), s) != t.end();
}

std::string_view ultima_palavra(std::string_view s) {
  const auto p = s.rfind('_');
  return p == std::string_view::npos ? s : s.substr(p + 1);
}

std::string texto_de(const json& v) { return v.is_string() ? v.get<std::string>() : nucleo::str_python(v); }

// Lower case, every "minecraft:" out, then only a-z 0-9 _ kept.
std::string id_limpo(const json& v) {
  std::string s = nucleo::minusculas(texto_de(v));
  for (std::size_t p; (p = s.find("minecraft:")) != std::string::npos;) s.erase(p, 10);
  std::string r;
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') r.push_back(c);
  return r;
}

std::int64_t inteiro_exigido(const json& v) {
  if (const auto n = nucleo::para_inteiro(v)) return *n;
  throw std::invalid_argument("número inteiro inválido: " + nucleo::repr_python(v));
}

// A number read as a real and cut toward zero, or none (NaN, text that is no number, null, lists).
// Infinities come back as themselves, for the caller's bounds.
std::optional<double> real_cortado(const json& v) {
  const auto r = nucleo::para_real(v);
  if (!r || std::isnan(*r)) return std::nullopt;
  return std::isinf(*r) ? *r : std::trunc(*r);
}

json valor(const json& m, const char* chave, const json& padrao) {
  if (m.is_object()) {
    const auto it = m.find(chave);
    if (it != m.end()) return *it;
  }
  return padrao;
}

}  // namespace

std::optional<int> nivel_maximo(std::string_view encanto) {
  for (const auto& e : ENCANTOS)
    if (e.id == encanto) return e.max;
  return std::nullopt;
}

// --- item records ---------------------------------------------------------------------------------

json _ench(const json& ench) {
  json r = json::object();
  if (ench.is_null()) return r;
  if (!ench.is_object()) throw std::invalid_argument("encantamentos devem ser um mapa");
  for (const auto& [k, v] : ench.items()) r[k] = inteiro_exigido(v);
  return r;
}

json E(std::string_view iid, std::int64_t qtd, const json& ench, bool ligado) {
  json r = json::object();
  r["id"] = std::string(iid);
  r["qtd"] = qtd;
  r["ench"] = _ench(ench);
  r["ligado"] = ligado;
  return r;
}

json PROT(int n) { return json::object({{"protection", n}}); }

json _armadura(std::string_view material, const json& ench) {
  json r = json::array();
  for (const char* peca : {"_helmet", "_chestplate", "_leggings", "_boots"})
    r.push_back(E(std::string(material) + peca, 1, ench));
  return r;
}

std::string grupo_do_item(std::string_view iid) {
  const std::string_view ult = ultima_palavra(iid);
  if (iid == "shield") return "armadura";
  if (iid == "elytra" || iid == "turtle_helmet" || ult == "helmet" || ult == "chestplate" || ult == "leggings" ||
      ult == "boots")
    return "armadura";
  if (iid == "bow" || iid == "crossbow" || iid == "arrow" || iid == "spectral_arrow") return "arco";
  if (iid == "trident" || iid.ends_with("_sword")) return "arma";
  if (iid.ends_with("_pickaxe") || iid.ends_with("_axe") || iid.ends_with("_shovel") || iid.ends_with("_hoe") ||
      iid == "shears" || iid == "fishing_rod" || iid == "flint_and_steel" || iid == "carrot_on_a_stick" ||
      iid == "brush")
    return "ferramenta";
  if (em(COMIDA, iid) || iid.starts_with("cooked_")) return "comida";
  if (em(MATERIAL, iid) || iid.ends_with("_ingot") || iid.ends_with("_ore") || iid.ends_with("_nugget") ||
      iid.starts_with("raw_"))
    return "material";
  return "util";
}

std::optional<std::pair<std::string, int>> slot_do_item(std::string_view iid) {
  if (iid == "elytra") return std::pair<std::string, int>{"armor.chest", 102};
  if (iid == "turtle_helmet") return std::pair<std::string, int>{"armor.head", 103};
  if (iid == "shield") return std::pair<std::string, int>{"weapon.offhand", -106};
  const std::string_view ult = ultima_palavra(iid);
  for (const auto& s : ARMADURA_SLOT)
    if (s.palavra == ult) return std::pair<std::string, int>{std::string(s.nome), s.numero};
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> _tier_tipo(std::string_view iid) {
  static const nucleo::Regex re("(wooden|golden|stone|iron|diamond|netherite)_(sword|pickaxe|axe|shovel|hoe)");
  const auto m = re.fullmatch(iid);
  if (!m) return std::nullopt;
  return std::pair<std::string, std::string>{m->grupo(1), m->grupo(2)};
}

std::string _nbt_ench(const json& ench) {
  if (ench.is_null() || (ench.is_object() && ench.empty())) return {};
  if (!ench.is_object()) throw std::invalid_argument("encantamentos devem ser um mapa");
  std::string pecas;
  for (const auto& [k, v] : ench.items()) {
    if (!nivel_maximo(k)) continue;
    if (!pecas.empty()) pecas += ",";
    pecas += "{id:\"minecraft:" + k + "\",lvl:" + std::to_string(inteiro_exigido(v)) + "s}";
  }
  return "{Enchantments:[" + pecas + "]}";
}

// --- kits per mode ---------------------------------------------------------------------------------

json padrao_do_modo(std::string_view modo, const json& cfg) {
  json itens = json::array();
  bool ligado = true;
  if (modo == "chunks") {
    const json p = valor(cfg, "kit_protecao", 2);
    std::int64_t nivel = 2;
    if (p.is_number_float() && std::isinf(p.get<double>())) nivel = p.get<double>() > 0 ? 4 : 0;
    else if (const auto n = nucleo::para_inteiro(p)) nivel = *n;
    nivel = std::clamp<std::int64_t>(nivel, 0, 4);
    const json pv = valor(cfg, "kit_picareta", "stone_pickaxe");
    const std::string picareta = nucleo::verdadeiro(pv) ? id_limpo(pv) : std::string();
    itens = _armadura("leather", nivel > 0 ? PROT(static_cast<int>(nivel)) : json());
    if (!picareta.empty()) itens.push_back(E(picareta));
    ligado = nucleo::verdadeiro(valor(cfg, "kit_ao_nascer", true));
  } else if (modo == "drops") {
    itens.push_back(E("bread", 64));
    ligado = nucleo::verdadeiro(valor(cfg, "drops_pao_ao_entrar", true));
  } else if (modo == "aleatorio") {
    itens = _armadura("netherite", PROT(3));
    itens.push_back(E("netherite_sword", 1, json::object({{"sharpness", 4}, {"unbreaking", 3}, {"mending", 1}})));
    itens.push_back(E("netherite_pickaxe", 1, json::object({{"unbreaking", 3}, {"efficiency", 4}})));
    itens.push_back(E("bow", 1, ARCO_OP()));
    itens.push_back(E("arrow"));
    itens.push_back(E("golden_apple", 64));
    ligado = nucleo::verdadeiro(valor(cfg, "aleatorio_kit", true));
  }
  json r = json::object();
  r["ligado"] = ligado;
  r["itens"] = std::move(itens);
  return r;
}

std::int64_t max_qtd_item(std::string_view iid) {
  return std::min<std::int64_t>(MAX_QTD, MAX_PILHAS_GIVE * drops_logica::max_pilha(iid));
}

std::vector<std::string> avisos_de_limite(const json& raw, const json& limpo, const drops_logica::Catalogo* cat) {
  std::vector<std::string> r;
  if (!raw.is_object() || !limpo.is_object()) return r;
  const auto itens_raw = raw.find("itens");
  const auto itens_limpo = limpo.find("itens");
  if (itens_raw == raw.end() || !itens_raw->is_array() || itens_limpo == limpo.end()) return r;
  for (const auto& l : *itens_limpo) {
    const std::string id = l.value("id", "");
    const std::int64_t dado = l.value("qtd", std::int64_t{1});
    for (const auto& x : *itens_raw) {
      if (!x.is_object() || id_limpo(valor(x, "id", "")) != id) continue;
      const auto q = real_cortado(valor(x, "qtd", 1));
      const bool pelo_jogo = max_qtd_item(id) < MAX_QTD;  // the kit's own cap needs no word
      if (q && *q > static_cast<double>(dado) && pelo_jogo && dado == max_qtd_item(id) && !slot_do_item(id))
        r.push_back(nome_item(cat, id, "pt") + ": até " + std::to_string(dado) +
                    " (o Minecraft não entrega mais de " + std::to_string(MAX_PILHAS_GIVE) + " pilhas de uma vez)");
      break;
    }
  }
  return r;
}

std::optional<json> limpar_item(const json& x, const drops_logica::Catalogo* cat) {
  if (!x.is_object()) return std::nullopt;
  const std::string id = id_limpo(valor(x, "id", ""));
  std::shared_ptr<const drops_logica::Catalogo> compartilhado;
  if (!cat) {
    compartilhado = drops_logica::carregar_catalogo();
    cat = compartilhado.get();
  }
  if (id.empty() || !cat->tem(id) || cat->proibido(id)) return std::nullopt;

  std::int64_t qtd = 1;
  if (const auto q = real_cortado(valor(x, "qtd", 1))) {
    // An infinite count takes the bound on its side.
    qtd = std::isinf(*q) ? (*q > 0 ? MAX_QTD : 1)
                         : static_cast<std::int64_t>(std::clamp(*q, 1.0, static_cast<double>(MAX_QTD)));
  }
  json ench = json::object();
  const json bruto = valor(x, "ench", json());
  if (bruto.is_object()) {
    for (const auto& [k, v] : bruto.items()) {
      const auto maximo = nivel_maximo(k);
      const auto n = maximo ? real_cortado(v) : std::nullopt;
      if (!n || *n < 1) continue;  // unknown enchantment, unreadable level or below 1 (-inf too)
      ench[k] = static_cast<std::int64_t>(std::min(*n, static_cast<double>(*maximo)));
    }
  }
  if (slot_do_item(id)) qtd = 1;
  qtd = std::min(qtd, max_qtd_item(id));
  const json lv = valor(x, "ligado", true);
  const std::string t = nucleo::minusculas(texto_de(lv));
  const bool ligado = !((lv.is_boolean() && !lv.get<bool>()) || t == "false" || t == "0" || t == "não" || t == "nao");
  json r = json::object();
  r["id"] = id;
  r["qtd"] = qtd;
  r["ench"] = std::move(ench);
  r["ligado"] = ligado;
  return r;
}

json limpar_kit(const json& raw, const drops_logica::Catalogo* cat) {
  const json kit = raw.is_object() ? raw : json::object();
  std::shared_ptr<const drops_logica::Catalogo> compartilhado;
  if (!cat) {
    compartilhado = drops_logica::carregar_catalogo();
    cat = compartilhado.get();
  }
  json itens = json::array();
  const json lista = valor(kit, "itens", json::array());
  if (lista.is_array()) {
    std::vector<std::string> vistos;
    for (const auto& el : lista) {
      auto it = limpar_item(el, cat);
      if (!it) continue;
      const std::string id = (*it)["id"].get<std::string>();
      if (std::find(vistos.begin(), vistos.end(), id) != vistos.end()) continue;
      vistos.push_back(id);
      itens.push_back(std::move(*it));
    }
  }
  while (itens.size() > static_cast<std::size_t>(MAX_ITENS)) itens.erase(itens.end() - 1);
  const json lv = valor(kit, "ligado", true);
  const std::string t = nucleo::minusculas(texto_de(lv));
  json r = json::object();
  r["ligado"] = !((lv.is_boolean() && !lv.get<bool>()) || t == "false" || t == "0");
  r["itens"] = std::move(itens);
  return r;
}

json kit_do_modo(const json& cfg, std::string_view modo, const drops_logica::Catalogo* cat) {
  const json kits = valor(cfg, "kits", json::object());
  if (kits.is_object()) {
    const auto it = kits.find(std::string(modo));
    if (it != kits.end() && it->is_object()) return limpar_kit(*it, cat);
  }
  return limpar_kit(padrao_do_modo(modo, cfg), cat);
}

// --- delivery commands -----------------------------------------------------------------------------

std::string _nome_ok(std::string_view jogador) { return drops_logica::nome_jogador_ok(jogador); }

std::string _selecao(std::string_view jogador, std::string_view extra) {
  return drops_logica::selecao_jogador(jogador, extra);
}

std::vector<std::string> comandos_kit(const json& kit, std::string_view jogador, bool uma_vez) {
  std::vector<std::string> r;
  if (kit.is_null()) return r;
  if (!kit.is_object()) throw std::invalid_argument("o kit deve ser um mapa");
  const std::string nome = _nome_ok(jogador);
  const std::string alvo = nome.empty() ? "@a[limit=1]" : nome;
  const std::string vivo =
      _selecao(jogador, "nbt=!{Health:0.0f}" + (uma_vez ? ",tag=!" + std::string(TAG_KIT) : std::string()));
  const json itens = valor(kit, "itens", json());
  if (itens.is_null()) return r;
  if (!itens.is_array()) throw std::invalid_argument("os itens do kit devem ser uma lista");
  for (const auto& it : itens) {
    if (!it.is_object()) throw std::invalid_argument("item de kit inválido");
    if (!nucleo::verdadeiro(valor(it, "ligado", true))) continue;
    const json idv = valor(it, "id", json());
    if (!idv.is_string()) throw std::invalid_argument("item de kit sem id");
    const std::string id = idv.get<std::string>();
    if (id.empty() || id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
    const std::string ench = _nbt_ench(valor(it, "ench", json()));
    if (const auto slot = slot_do_item(id)) {
      const std::string sel = _selecao(jogador, "nbt={Inventory:[{Slot:" + std::to_string(slot->second) + "b}]}");
      r.push_back("execute if entity " + vivo + " unless entity " + sel + " run item replace entity " + alvo + " " +
                  slot->first + " with minecraft:" + id + ench);
      continue;
    }
    std::vector<std::string> procurar = {id};
    if (const auto tt = _tier_tipo(id)) {
      procurar.clear();
      const auto inicio = std::find(TIERS.begin(), TIERS.end(), tt->first);
      for (auto t = inicio; t != TIERS.end(); ++t) procurar.push_back(std::string(*t) + "_" + tt->second);
    }
    std::string linha = "execute if entity " + vivo + " ";
    for (const auto& i : procurar)
      linha += "unless entity " + _selecao(jogador, "nbt={Inventory:[{id:\"minecraft:" + i + "\"}]}") + " ";
    linha += "run give " + alvo + " minecraft:" + id + ench + " " + std::to_string(inteiro_exigido(valor(it, "qtd", 1)));
    r.push_back(std::move(linha));
  }
  if (uma_vez && !r.empty())
    r.push_back("execute if entity " + vivo + " run tag " + alvo + " add " + std::string(TAG_KIT));
  return r;
}

std::string comando_liberar_kit(std::string_view jogador) {
  const std::string nome = _nome_ok(jogador);
  return "tag " + (nome.empty() ? std::string("@a[limit=1]") : nome) + " remove " + std::string(TAG_KIT);
}

// --- presets and the panel catalogue --------------------------------------------------------------

namespace {

struct Linha {
  std::string_view id;
  int qtd;
  Nomes3 nomes;
};

constexpr std::array<std::pair<std::string_view, Nomes3>, 8> PRESET_CAT = {{
    {"armadura", {"Armaduras", "Armor sets", "Armaduras"}},
    {"ferramenta", {"Ferramentas", "Tools", "Herramientas"}},
    {"arma", {"Espadas e armas", "Swords and weapons", "Espadas y armas"}},
    {"arco", {"Arco e flechas", "Bow and arrows", "Arco y flechas"}},
    {"comida", {"Comida", "Food", "Comida"}},
    {"material", {"Minérios", "Ores", "Minerales"}},
    {"util", {"Utilidades e blocos", "Utilities and blocks", "Utilidades y bloques"}},
    {"tema", {"Kits completos", "Full kits", "Kits completos"}},
}};

constexpr std::array<std::pair<std::string_view, Nomes3>, 8> MAT_NOME = {{
    {"leather", {"Couro", "Leather", "Cuero"}},
    {"chainmail", {"Cota de malha", "Chainmail", "Cota de malla"}},
    {"iron", {"Ferro", "Iron", "Hierro"}},
    {"golden", {"Ouro", "Golden", "Oro"}},
    {"diamond", {"Diamante", "Diamond", "Diamante"}},
    {"netherite", {"Netherita", "Netherite", "Netherita"}},
    {"wooden", {"Madeira", "Wooden", "Madera"}},
    {"stone", {"Pedra", "Stone", "Piedra"}},
}};

constexpr std::array<Linha, 15> COMIDAS = {{
    {"bread", 64, {"Pão", "Bread", "Pan"}},
    {"cooked_beef", 64, {"Carne cozida", "Steak", "Filete"}},
    {"cooked_porkchop", 64, {"Costeleta cozida", "Cooked Porkchop", "Chuleta cocida"}},
    {"cooked_chicken", 64, {"Frango cozido", "Cooked Chicken", "Pollo cocido"}},
    {"cooked_mutton", 64, {"Carneiro cozido", "Cooked Mutton", "Cordero cocido"}},
    {"cooked_salmon", 64, {"Salmão cozido", "Cooked Salmon", "Salmón cocido"}},
    {"baked_potato", 64, {"Batata assada", "Baked Potato", "Patata asada"}},
    {"golden_carrot", 64, {"Cenoura dourada", "Golden Carrot", "Zanahoria dorada"}},
    {"apple", 64, {"Maçã", "Apple", "Manzana"}},
    {"golden_apple", 64, {"Maçã dourada", "Golden Apple", "Manzana dorada"}},
    {"enchanted_golden_apple", 8, {"Maçã dourada encantada", "Enchanted Golden Apple", "Manzana dorada encantada"}},
    {"pumpkin_pie", 64, {"Torta de abóbora", "Pumpkin Pie", "Pastel de calabaza"}},
    {"cookie", 64, {"Biscoito", "Cookie", "Galleta"}},
    {"melon_slice", 64, {"Fatia de melancia", "Melon Slice", "Rodaja de sandía"}},
    {"sweet_berries", 64, {"Frutinhas doces", "Sweet Berries", "Bayas dulces"}},
}};

constexpr std::array<Linha, 12> MINERIOS = {{
    {"coal", 64, {"Carvão", "Coal", "Carbón"}},
    {"iron_ingot", 64, {"Ferro", "Iron", "Hierro"}},
    {"copper_ingot", 64, {"Cobre", "Copper", "Cobre"}},
    {"gold_ingot", 64, {"Ouro", "Gold", "Oro"}},
    {"redstone", 64, {"Redstone", "Redstone", "Redstone"}},
    {"lapis_lazuli", 64, {"Lápis-lazúli", "Lapis Lazuli", "Lapislázuli"}},
    {"diamond", 64, {"Diamante", "Diamond", "Diamante"}},
    {"emerald", 64, {"Esmeralda", "Emerald", "Esmeralda"}},
    {"quartz", 64, {"Quartzo", "Quartz", "Cuarzo"}},
    {"amethyst_shard", 64, {"Ametista", "Amethyst", "Amatista"}},
    {"netherite_ingot", 64, {"Netherita", "Netherite", "Netherita"}},
    {"ancient_debris", 64, {"Detritos antigos", "Ancient Debris", "Restos antiguos"}},
}};

constexpr std::array<Linha, 25> UTIL = {{
    {"ender_pearl", 16, {"Pérolas do Ender", "Ender Pearls", "Perlas de Ender"}},
    {"water_bucket", 1, {"Balde de água", "Water Bucket", "Cubo de agua"}},
    {"torch", 64, {"Tochas", "Torches", "Antorchas"}},
    {"crafting_table", 1, {"Bancada de trabalho", "Crafting Table", "Mesa de crafteo"}},
    {"furnace", 1, {"Fornalha", "Furnace", "Horno"}},
    {"chest", 1, {"Baú", "Chest", "Cofre"}},
    {"red_bed", 1, {"Cama", "Bed", "Cama"}},
    {"oak_boat", 1, {"Barco", "Boat", "Bote"}},
    {"shears", 1, {"Tesoura", "Shears", "Tijeras"}},
    {"flint_and_steel", 1, {"Isqueiro", "Flint and Steel", "Mechero"}},
    {"fishing_rod", 1, {"Vara de pescar", "Fishing Rod", "Caña de pescar"}},
    {"spyglass", 1, {"Luneta", "Spyglass", "Catalejo"}},
    {"compass", 1, {"Bússola", "Compass", "Brújula"}},
    {"clock", 1, {"Relógio", "Clock", "Reloj"}},
    {"ladder", 64, {"Escadas de mão", "Ladders", "Escaleras"}},
    {"cobweb", 64, {"Teias", "Cobwebs", "Telarañas"}},
    {"ender_chest", 1, {"Baú do Ender", "Ender Chest", "Cofre de Ender"}},
    {"totem_of_undying", 1, {"Totem da imortalidade", "Totem of Undying", "Tótem de la inmortalidad"}},
    {"obsidian", 14, {"Obsidiana (portal)", "Obsidian (portal)", "Obsidiana (portal)"}},
    {"cobblestone", 64, {"Pedregulho", "Cobblestone", "Roca"}},
    {"oak_planks", 64, {"Tábuas de carvalho", "Oak Planks", "Tablones de roble"}},
    {"dirt", 64, {"Terra", "Dirt", "Tierra"}},
    {"glass", 64, {"Vidro", "Glass", "Vidrio"}},
    {"oak_log", 64, {"Troncos de carvalho", "Oak Logs", "Troncos de roble"}},
    {"scaffolding", 64, {"Andaimes", "Scaffolding", "Andamios"}},
}};

const Nomes3& mat(std::string_view m) {
  for (const auto& [k, n] : MAT_NOME)
    if (k == m) return n;
  throw std::out_of_range("material sem nome");
}

json nomes3(std::string_view pt, std::string_view en, std::string_view es) {
  json r = json::object();
  r["pt"] = std::string(pt);
  r["en"] = std::string(en);
  r["es"] = std::string(es);
  return r;
}

json ench(std::initializer_list<std::pair<const char*, int>> v) {
  json r = json::object();
  for (const auto& [k, n] : v) r[k] = n;
  return r;
}

json mais(json lista, std::initializer_list<json> itens) {
  for (const auto& i : itens) lista.push_back(i);
  return lista;
}

const std::string VEZES = "\xC3\x97";  // ×

}  // namespace

json ESPADA_OP() { return ench({{"sharpness", 5}, {"unbreaking", 3}, {"mending", 1}, {"fire_aspect", 2}}); }
json PIC_OP() { return ench({{"efficiency", 5}, {"unbreaking", 3}, {"mending", 1}, {"fortune", 3}}); }
json ARCO_OP() {
  return ench({{"power", 5}, {"punch", 2}, {"flame", 1}, {"infinity", 1}, {"unbreaking", 3}, {"mending", 1}});
}

json presets() {
  json r = json::array();
  auto add = [&](const std::string& id, std::string_view cat, const std::string& pt, const std::string& en,
                 const std::string& es, json itens) {
    json p = json::object();
    p["id"] = id;
    p["cat"] = std::string(cat);
    p["nome"] = nomes3(pt, en, es);
    p["itens"] = std::move(itens);
    r.push_back(std::move(p));
  };
  auto um = [](json item) { return json::array({std::move(item)}); };
  const json ESCUDO_BOM = ench({{"unbreaking", 3}, {"mending", 1}});

  for (const std::string m : {"leather", "chainmail", "iron", "golden", "diamond", "netherite"}) {
    const auto& n = mat(m);
    const std::string pt = "Armadura de " + std::string(n.pt), en = std::string(n.en) + " armor",
                      es = "Armadura de " + std::string(n.es);
    add("armadura_" + m, "armadura", pt, en, es, _armadura(m));
    add("armadura_" + m + "_p3", "armadura", pt + " (Proteção III)", en + " (Protection III)", es + " (Protección III)",
        _armadura(m, PROT(3)));
  }
  add("armadura_netherite_p4", "armadura", "Armadura de Netherita (Proteção IV)", "Netherite armor (Protection IV)",
      "Armadura de Netherita (Protección IV)", _armadura("netherite", PROT(4)));
  add("escudo", "armadura", "Escudo", "Shield", "Escudo", um(E("shield")));
  add("escudo_remendo", "armadura", "Escudo (Inquebrável III + Remendo)", "Shield (Unbreaking III + Mending)",
      "Escudo (Irrompibilidad III + Reparación)", um(E("shield", 1, ESCUDO_BOM)));
  add("elytra", "armadura", "Elytra + 64 foguetes", "Elytra + 64 rockets", "Elytra + 64 cohetes",
      json::array({E("elytra", 1, ESCUDO_BOM), E("firework_rocket", 64)}));
  add("botas_pena", "armadura", "Botas de Netherita (Peso-pena IV)", "Netherite boots (Feather Falling IV)",
      "Botas de Netherita (Caída de pluma IV)",
      um(E("netherite_boots", 1,
           ench({{"feather_falling", 4}, {"protection", 4}, {"unbreaking", 3}, {"depth_strider", 3}, {"mending", 1}}))));

  for (const std::string m : {"wooden", "stone", "golden", "iron", "diamond", "netherite"}) {
    const auto& n = mat(m);
    add("ferramentas_" + m, "ferramenta", "Picareta, machado e pá de " + std::string(n.pt),
        std::string(n.en) + " pickaxe, axe and shovel", "Pico, hacha y pala de " + std::string(n.es),
        json::array({E(m + "_pickaxe"), E(m + "_axe"), E(m + "_shovel")}));
    add("espada_" + m, "arma", "Espada de " + std::string(n.pt), std::string(n.en) + " sword",
        "Espada de " + std::string(n.es), um(E(m + "_sword")));
  }
  for (const std::string m : {"iron", "diamond", "netherite"}) {
    const auto& n = mat(m);
    add("picareta_" + m + "_op", "ferramenta", "Picareta de " + std::string(n.pt) + " (Eficiência V, Fortuna III)",
        std::string(n.en) + " pickaxe (Efficiency V, Fortune III)",
        "Pico de " + std::string(n.es) + " (Eficiencia V, Fortuna III)", um(E(m + "_pickaxe", 1, PIC_OP())));
    add("espada_" + m + "_op", "arma", "Espada de " + std::string(n.pt) + " (Afiação V, Chamas)",
        std::string(n.en) + " sword (Sharpness V, Fire Aspect)", "Espada de " + std::string(n.es) + " (Filo V, Aspecto ígneo)",
        um(E(m + "_sword", 1, ESPADA_OP())));
  }
  add("machado_netherite_op", "ferramenta", "Machado de Netherita (Eficiência V)", "Netherite axe (Efficiency V)",
      "Hacha de Netherita (Eficiencia V)",
      um(E("netherite_axe", 1, ench({{"efficiency", 5}, {"unbreaking", 3}, {"mending", 1}, {"sharpness", 5}}))));
  add("tesoura_vara", "ferramenta", "Tesoura, vara de pescar e isqueiro", "Shears, fishing rod and flint & steel",
      "Tijeras, caña y mechero", json::array({E("shears"), E("fishing_rod"), E("flint_and_steel")}));
  add("arco", "arco", "Arco + 64 flechas", "Bow + 64 arrows", "Arco + 64 flechas",
      json::array({E("bow"), E("arrow", 64)}));
  add("arco_op", "arco", "Arco OP (Força V, Infinidade...)", "OP bow (Power V, Infinity...)",
      "Arco OP (Poder V, Infinidad...)", json::array({E("bow", 1, ARCO_OP()), E("arrow")}));
  add("besta", "arco", "Besta + 64 flechas", "Crossbow + 64 arrows", "Ballesta + 64 flechas",
      json::array({E("crossbow"), E("arrow", 64)}));
  add("besta_op", "arco", "Besta OP (Recarga III, Perfuração IV)", "OP crossbow (Quick Charge III, Piercing IV)",
      "Ballesta OP (Carga rápida III, Perforación IV)",
      json::array({E("crossbow", 1, ench({{"quick_charge", 3}, {"piercing", 4}, {"unbreaking", 3}, {"mending", 1}})),
                   E("arrow", 64)}));
  add("flechas", "arco", "64 flechas", "64 arrows", "64 flechas", um(E("arrow", 64)));
  add("flechas_espectrais", "arco", "64 flechas espectrais", "64 spectral arrows", "64 flechas espectrales",
      um(E("spectral_arrow", 64)));
  add("tridente", "arma", "Tridente (Lealdade III, Empalamento V)", "Trident (Loyalty III, Impaling V)",
      "Tridente (Lealtad III, Empalamiento V)",
      um(E("trident", 1, ench({{"loyalty", 3}, {"impaling", 5}, {"unbreaking", 3}, {"mending", 1}}))));

  for (const auto& l : COMIDAS) {
    const std::string c = " " + VEZES + std::to_string(l.qtd);
    add("comida_" + std::string(l.id), "comida", std::string(l.nomes.pt) + c, std::string(l.nomes.en) + c,
        std::string(l.nomes.es) + c, um(E(l.id, l.qtd)));
  }
  add("comida_variada", "comida", "Comida variada", "Mixed food", "Comida variada",
      json::array({E("bread", 32), E("cooked_beef", 32), E("golden_carrot", 32), E("golden_apple", 16)}));
  json todos = json::array();
  for (const auto& l : MINERIOS) {
    const std::string c = " " + VEZES + "64";
    add("minerio_" + std::string(l.id), "material", std::string(l.nomes.pt) + c, std::string(l.nomes.en) + c,
        std::string(l.nomes.es) + c, um(E(l.id, 64)));
    todos.push_back(E(l.id, 64));
  }
  add("minerios_todos", "material", "Todos os minérios (64 de cada)", "Every ore (64 each)",
      "Todos los minerales (64 de cada)", todos);
  add("minerios_basicos", "material", "Minérios básicos (carvão, ferro, ouro, diamante)",
      "Basic ores (coal, iron, gold, diamond)", "Minerales básicos (carbón, hierro, oro, diamante)",
      json::array({E("coal", 64), E("iron_ingot", 64), E("gold_ingot", 64), E("diamond", 64)}));
  for (const auto& l : UTIL) {
    const std::string c = l.qtd > 1 ? " " + VEZES + std::to_string(l.qtd) : std::string();
    add("util_" + std::string(l.id), "util", std::string(l.nomes.pt) + c, std::string(l.nomes.en) + c,
        std::string(l.nomes.es) + c, um(E(l.id, l.qtd)));
  }
  add("util_sobrevivencia", "util", "Sobrevivência básica", "Basic survival", "Supervivencia básica",
      json::array({E("crafting_table"), E("furnace"), E("torch", 64), E("water_bucket"), E("bread", 32),
                   E("oak_planks", 64)}));

  add("tema_mineiro", "tema", "Kit mineiro", "Miner kit", "Kit minero",
      json::array({E("iron_pickaxe", 1, ench({{"efficiency", 3}, {"unbreaking", 2}})), E("torch", 64),
                   E("water_bucket"), E("cooked_beef", 32), E("ladder", 64)}));
  add("tema_arqueiro", "tema", "Kit arqueiro", "Archer kit", "Kit arquero",
      mais(_armadura("leather", PROT(2)), {E("bow", 1, ARCO_OP()), E("arrow"), E("cooked_beef", 32)}));
  add("tema_nether", "tema", "Kit Nether", "Nether kit", "Kit Nether",
      mais(_armadura("golden"), {E("flint_and_steel"), E("obsidian", 14), E("cooked_porkchop", 64), E("iron_sword")}));
  add("tema_tanque", "tema", "Kit tanque (Netherita IV + escudo)", "Tank kit (Netherite IV + shield)",
      "Kit tanque (Netherita IV + escudo)",
      mais(_armadura("netherite", PROT(4)),
           {E("shield", 1, ESCUDO_BOM), E("netherite_sword", 1, ESPADA_OP()), E("golden_apple", 64)}));
  add("tema_explorador", "tema", "Kit explorador", "Explorer kit", "Kit explorador",
      json::array({E("elytra", 1, ESCUDO_BOM), E("firework_rocket", 64), E("golden_carrot", 64), E("iron_pickaxe"),
                   E("spyglass"), E("compass")}));
  add("tema_sobrevivencia", "tema", "Kit sobrevivência de ferro", "Iron survival kit", "Kit supervivencia de hierro",
      mais(_armadura("iron"), {E("iron_sword"), E("iron_pickaxe"), E("iron_axe"), E("iron_shovel"), E("shield"),
                               E("cooked_beef", 64), E("torch", 64)}));
  add("tema_netherite", "tema", "Kit netherite completo", "Full netherite kit", "Kit netherita completo",
      mais(_armadura("netherite", PROT(4)),
           {E("netherite_sword", 1, ESPADA_OP()), E("netherite_pickaxe", 1, PIC_OP()), E("netherite_axe"),
            E("netherite_shovel"), E("bow", 1, ARCO_OP()), E("arrow"), E("shield", 1, ESCUDO_BOM),
            E("golden_apple", 64)}));
  return r;
}

json catalogo_painel(const drops_logica::Catalogo*) {
  json r = json::object();
  r["presets"] = presets();
  json cats = json::object();
  for (const auto& [k, n] : PRESET_CAT) cats[std::string(k)] = nomes3(n.pt, n.en, n.es);
  r["preset_cats"] = std::move(cats);
  json encantos = json::object();
  for (const auto& e : ENCANTOS) {
    json x = nomes3(e.nomes.pt, e.nomes.en, e.nomes.es);
    x["max"] = e.max;
    encantos[std::string(e.id)] = std::move(x);
  }
  r["encantos"] = std::move(encantos);
  json grupos = json::object();
  for (const auto& g : GRUPOS) grupos[std::string(g.chave)] = nomes3(g.nomes.pt, g.nomes.en, g.nomes.es);
  r["grupos"] = std::move(grupos);
  r["max_itens"] = MAX_ITENS;
  r["max_qtd"] = MAX_QTD;
  return r;
}

std::string nome_item(const drops_logica::Catalogo* cat, std::string_view iid, std::string_view idioma) {
  if (!cat) return std::string(iid);
  try {
    return cat->nome(iid, idioma);
  } catch (const std::exception&) {
    return std::string(iid);
  }
}

}  // namespace programa::kits_logica
