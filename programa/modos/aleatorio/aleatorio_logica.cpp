#include "programa/modos/aleatorio/aleatorio_logica.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/texto.hpp"

namespace programa::aleatorio_logica {

namespace DL = drops_logica;
using nucleo::json;

// --- tables ---------------------------------------------------------------------------------------

const std::array<std::string_view, 5> MOBS_PROIBIDOS_FIXOS = {"ender_dragon", "wither", "warden", "elder_guardian",
                                                              "witch"};
const std::array<std::string_view, 6> MOBS_PROIBIDOS_PADRAO = {"ender_dragon", "wither", "warden",
                                                               "elder_guardian", "witch", "giant"};
const std::array<NbtMob, 5> NBT_MOB = {{{"slime", "Size:1"},
                                        {"magma_cube", "Size:1"},
                                        {"piglin", "IsImmuneToZombification:1b"},
                                        {"piglin_brute", "IsImmuneToZombification:1b"},
                                        {"hoglin", "IsImmuneToZombification:1b"}}};

const std::array<std::string_view, 10> SORTEIO_FORA = {"tipped_arrow",   "potion",          "bundle",
                                                       "lingering_potion", "splash_potion", "suspicious_stew",
                                                       "firework_star",  "enchanted_book",  "writable_book",
                                                       "music_disc_nope"};

const std::array<Essencial, 20> ESSENCIAIS = {{{"oak_planks", 3},     {"stick", 3},       {"cobblestone", 3},
                                               {"coal", 3},           {"flint", 3},       {"crafting_table", 2},
                                               {"furnace", 2},        {"iron_ingot", 3},  {"raw_iron", 2},
                                               {"bucket", 2},         {"water_bucket", 2}, {"flint_and_steel", 2},
                                               {"diamond", 3},        {"obsidian", 2},    {"gold_ingot", 2},
                                               {"bow", 2},            {"arrow", 2},       {"bread", 2},
                                               {"ender_pearl", 2},    {"blaze_rod", 2}}};

const std::array<std::string_view, 55> BLOCOS_DE_MAO = {
    "oak_leaves",     "spruce_leaves", "birch_leaves",  "jungle_leaves",  "acacia_leaves",  "dark_oak_leaves",
    "mangrove_leaves", "cherry_leaves", "azalea_leaves", "flowering_azalea_leaves", "dirt", "grass_block",
    "coarse_dirt",    "podzol",        "mycelium",      "sand",           "red_sand",       "gravel",
    "clay",           "grass",         "tall_grass",    "fern",           "large_fern",     "dandelion",
    "poppy",          "azure_bluet",   "oxeye_daisy",   "cornflower",     "sugar_cane",     "bamboo",
    "vine",           "oak_log",       "spruce_log",    "birch_log",      "jungle_log",     "acacia_log",
    "dark_oak_log",   "mangrove_log",  "cherry_log",    "oak_wood",       "spruce_wood",    "birch_wood",
    "jungle_wood",    "acacia_wood",   "dark_oak_wood", "hay_block",      "pumpkin",        "melon",
    "cactus",         "brown_mushroom", "red_mushroom", "dead_bush",      "sweet_berry_bush", "moss_block",
    "mud"};

const std::array<std::pair<std::string_view, std::string_view>, 3> RENOMEADOS_26 = {
    {{"chain", "iron_chain"}, {"grass", "short_grass"}, {"scute", "turtle_scute"}}};

namespace {

bool eh_id(std::string_view s, bool barra = false) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (barra && c == '/'))) return false;
  return true;
}

template <class T>
bool em(const T& t, std::string_view s) {
  return std::find(t.begin(), t.end(), s) != t.end();
}

std::string texto_de(const json& v) { return v.is_string() ? v.get<std::string>() : nucleo::str_python(v); }

}  // namespace

std::string_view nbt_do_mob(std::string_view mob_id) {
  for (const auto& n : NBT_MOB)
    if (n.mob == mob_id) return n.nbt;
  return {};
}

std::string_view id_26(std::string_view id) {
  for (const auto& [velho, novo] : RENOMEADOS_26)
    if (velho == id) return novo;
  return id;
}

// --- loot lists and the mob catalogue ------------------------------------------------------------

fs::path ARQ_LOOT() { return DL::AQUI() / "loot_mc.json"; }
fs::path ARQ_MOBS() { return DL::AQUI() / "mobs_mc.json"; }

namespace {

// The loot file parsed, or null when it cannot be read or parsed (every use gives up quietly).
json ler_loot(const fs::path& caminho) {
  try {
    return DL::ler_json_enviado(caminho.empty() ? ARQ_LOOT() : caminho);
  } catch (const std::exception&) {
    return json();
  }
}

std::vector<std::string> lista_de_ids(const json& loot, const char* chave) {
  std::set<std::string> ids;
  if (loot.is_object()) {
    const auto it = loot.find(chave);
    if (it != loot.end() && it->is_array())
      for (const auto& e : *it)
        if (e.is_string() && eh_id(e.get<std::string>(), true)) ids.insert(e.get<std::string>());
  }
  return {ids.begin(), ids.end()};
}

}  // namespace

std::pair<std::vector<std::string>, std::vector<std::string>> carregar_loot(const fs::path& caminho) {
  const json loot = ler_loot(caminho);
  return {lista_de_ids(loot, "blocos"), lista_de_ids(loot, "mobs")};
}

Catalogo::Registros CatalogoMobs::registros(const json& mobs) {
  if (!mobs.is_object()) throw DL::ErroCatalogo("o catálogo de mobs não é um objeto JSON");
  json nomes = json::object();
  for (const auto& [id, e] : mobs.items()) {
    if (!e.is_object() || !e.contains("nomes")) throw DL::ErroCatalogo("mob sem nomes no catálogo: '" + id + "'");
    nomes[id] = e["nomes"];
  }
  return registros_de_json(nomes);
}

CatalogoMobs::CatalogoMobs(const json& mobs) : Catalogo(registros(mobs)) {
  for (const auto& [id, e] : mobs.items()) {
    const auto it = e.find("apelidos");
    if (it == e.end() || !it->is_array()) continue;
    for (const auto& a : *it) adicionar_nome(texto_de(a), id);
  }
  recalcular();
}

bool CatalogoMobs::proibido(std::string_view mob_id, const std::vector<std::string>& extra) const {
  return em(MOBS_PROIBIDOS_FIXOS, mob_id) || DL::extra_proibe(mob_id, extra);
}

std::shared_ptr<const CatalogoMobs> ler_mobs(const fs::path& caminho) {
  return std::make_shared<const CatalogoMobs>(DL::ler_json_enviado(caminho));
}

std::shared_ptr<const CatalogoMobs> carregar_mobs(const std::optional<fs::path>& caminho) {
  static DL::CargaUnica<CatalogoMobs> cache(ARQ_MOBS, ler_mobs);
  if (!caminho) return cache.obter();
  return cache.novo(*caminho);
}

std::optional<std::string> entender(std::string_view texto, const Catalogo& catalogo) {
  auto p = DL::entender(texto, catalogo, 1);
  if (!p.item || p.item->empty()) return std::nullopt;
  return std::move(p.item);
}

// --- the generator ----------------------------------------------------------------------------------

GeradorPython::GeradorPython(const std::vector<std::uint32_t>& palavras) {
  const std::vector<std::uint32_t> chave = palavras.empty() ? std::vector<std::uint32_t>{0} : palavras;
  constexpr std::size_t N = 624;
  mt_[0] = 19650218u;
  for (std::size_t k = 1; k < N; ++k)
    mt_[k] = 1812433253u * (mt_[k - 1] ^ (mt_[k - 1] >> 30)) + static_cast<std::uint32_t>(k);
  std::size_t i = 1, j = 0;
  for (std::size_t k = std::max(N, chave.size()); k; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + chave[j] + static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= N) {
      mt_[0] = mt_[N - 1];
      i = 1;
    }
    if (j >= chave.size()) j = 0;
  }
  for (std::size_t k = N - 1; k; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= N) {
      mt_[0] = mt_[N - 1];
      i = 1;
    }
  }
  mt_[0] = 0x80000000u;
  i_ = N;
}

std::uint32_t GeradorPython::proximo32() {
  constexpr std::size_t N = 624, M = 397;
  constexpr std::uint32_t SUP = 0x80000000u, INF = 0x7fffffffu, MAG = 0x9908b0dfu;
  if (i_ >= N) {
    std::size_t k = 0;
    for (; k < N - M; ++k) {
      const std::uint32_t y = (mt_[k] & SUP) | (mt_[k + 1] & INF);
      mt_[k] = mt_[k + M] ^ (y >> 1) ^ ((y & 1u) ? MAG : 0u);
    }
    for (; k < N - 1; ++k) {
      const std::uint32_t y = (mt_[k] & SUP) | (mt_[k + 1] & INF);
      mt_[k] = mt_[k + M - N] ^ (y >> 1) ^ ((y & 1u) ? MAG : 0u);
    }
    const std::uint32_t y = (mt_[N - 1] & SUP) | (mt_[0] & INF);
    mt_[N - 1] = mt_[M - 1] ^ (y >> 1) ^ ((y & 1u) ? MAG : 0u);
    i_ = 0;
  }
  std::uint32_t y = mt_[i_++];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  return y;
}

std::uint32_t GeradorPython::getrandbits(int k) { return proximo32() >> (32 - k); }

std::size_t GeradorPython::abaixo_de(std::size_t n) {
  int k = 0;
  while (k < 32 && (std::size_t{1} << k) <= n) ++k;  // n.bit_length()
  std::size_t r = getrandbits(k);
  while (r >= n) r = getrandbits(k);
  return r;
}

std::vector<std::uint32_t> palavras_da_semente(std::string_view semente) {
  std::string s = nucleo::strip(semente);
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
  if (s.empty() || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw std::invalid_argument("semente inválida");
  const auto p = s.find_first_not_of('0');
  s = p == std::string::npos ? std::string() : s.substr(p);
  std::vector<std::uint32_t> r;
  for (std::size_t fim = s.size(); fim > 0;) {
    const std::size_t ini = fim >= 8 ? fim - 8 : 0;
    r.push_back(static_cast<std::uint32_t>(std::stoul(s.substr(ini, fim - ini), nullptr, 16)));
    fim = ini;
  }
  return r;
}

// --- the draw ---------------------------------------------------------------------------------------

std::string nova_semente() { return nucleo::hex(nucleo::bytes_aleatorios(8)); }

std::vector<std::string> pool_itens(const Catalogo* catalogo) {
  std::shared_ptr<const Catalogo> compartilhado;
  if (!catalogo) {
    compartilhado = DL::carregar_catalogo();
    catalogo = compartilhado.get();
  }
  std::vector<std::string> r;
  for (const auto& [id, _] : catalogo->itens())
    if (!catalogo->proibido(id) && !em(SORTEIO_FORA, id)) r.push_back(id);
  std::sort(r.begin(), r.end());
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

Naturais carregar_naturais(const fs::path& caminho) {
  Naturais r;
  const json loot = ler_loot(caminho);
  if (!loot.is_object()) return r;
  const auto it = loot.find("naturais");
  if (it == loot.end() || !it->is_object()) return r;
  for (const auto& [bloco, itens] : it->items()) {
    if (!itens.is_array()) continue;
    auto& s = r[bloco];
    for (const auto& i : itens)
      if (i.is_string()) s.insert(i.get<std::string>());
  }
  return r;
}

Sorteio sortear(std::string_view semente, const std::optional<std::vector<std::string>>& blocos_dados,
                const std::optional<std::vector<std::string>>& itens_dados,
                const std::optional<Naturais>& naturais_dados) {
  // The seed is read before anything is loaded or drawn.
  GeradorPython g(palavras_da_semente(semente));
  const std::vector<std::string> blocos = blocos_dados ? *blocos_dados : carregar_loot().first;
  const std::vector<std::string> itens = itens_dados ? *itens_dados : pool_itens();
  const Naturais naturais = naturais_dados ? *naturais_dados : carregar_naturais();
  const std::unordered_set<std::string> no_pool(itens.begin(), itens.end());
  const std::set<std::string> distintos(blocos.begin(), blocos.end());
  static const std::set<std::string> vazio;
  auto natural = [&](const std::string& b) -> const std::set<std::string>& {
    const auto it = naturais.find(b);
    return it == naturais.end() ? vazio : it->second;
  };

  std::vector<std::string> mao;
  for (const auto& b : distintos)
    if (em(BLOCOS_DE_MAO, b)) mao.push_back(b);
  g.shuffle(mao);

  Sorteio r;
  std::unordered_set<std::string> essenciais;
  for (const auto& e : ESSENCIAIS) {
    const std::string item(e.item);
    if (!no_pool.count(item)) continue;
    essenciais.insert(item);
    for (int vez = 0; vez < e.blocos; ++vez) {
      const auto it = std::find_if(mao.begin(), mao.end(),
                                   [&](const std::string& b) { return b != item && !natural(b).count(item); });
      if (it == mao.end()) break;
      r[*it] = item;
      mao.erase(it);
    }
  }

  std::vector<std::string> sobra;
  for (const auto& i : itens)
    if (!essenciais.count(i)) sobra.push_back(i);
  g.shuffle(sobra);

  for (const auto& b : distintos) {
    if (r.count(b)) continue;
    const auto& nat = natural(b);
    const auto it = std::find_if(sobra.begin(), sobra.end(),
                                 [&](const std::string& i) { return i != b && !nat.count(i); });
    if (it != sobra.end()) {
      r[b] = *it;
      sobra.erase(it);
    } else {
      if (itens.empty()) throw std::out_of_range("sorteio sem itens para escolher");
      r[b] = g.choice(itens);
    }
  }
  return r;
}

std::string _tabela(std::string_view item) {
  json entrada = json::object();
  entrada["type"] = "minecraft:item";
  entrada["name"] = "minecraft:" + std::string(item);
  json pool = json::object();
  pool["rolls"] = 1;
  pool["entries"] = json::array({entrada});
  json t = json::object();
  t["type"] = "minecraft:block";
  t["pools"] = json::array({pool});
  return nucleo::dumps(t, nucleo::ESTILO_COMPACTO);
}

// --- mob and pack commands -------------------------------------------------------------------------

std::string _selecao(std::string_view jogador) { return DL::selecao_jogador(jogador); }

std::string comando_spawn(std::string_view mob_id, std::string_view jogador) {
  if (!eh_id(mob_id)) throw std::invalid_argument("mob inválido");
  return "execute as " + _selecao(jogador) + " at @s run function " + std::string(NOME_PACOTE) + ":m/" +
         std::string(mob_id);
}

std::string comando_nome(std::string_view nick) {
  std::u32string limpo;
  // Colour and format codes go with the unprintable: a viewer's name shows as written, never obfuscated.
  for (char32_t c : nucleo::decodificar(nucleo::nome_limpo(nick))) limpo.push_back(c);
  if (limpo.size() > 40) limpo.resize(40);  // the cut comes before the trim
  std::string nome = nucleo::strip(nucleo::codificar(limpo));
  if (nome.empty()) nome = "Chat";
  json j = json::object();
  j["text"] = nome;
  const std::string texto = nucleo::dumps(j);  // {"text": "..."}, ASCII with \u escapes
  std::string citado = "\"";
  for (char c : texto) {
    if (c == '\\' || c == '"') citado.push_back('\\');
    citado.push_back(c);
  }
  citado.push_back('"');
  return "data modify storage " + std::string(NOME_PACOTE) + ":cfg nome set value " + citado;
}

std::string comando_remover_mobs() { return "kill @e[type=!minecraft:player,tag=qzr_mob]"; }
std::string comando_ligar_pacote() { return "datapack enable \"file/" + std::string(NOME_PACOTE) + "\""; }
std::string comando_desligar_pacote() { return "datapack disable \"file/" + std::string(NOME_PACOTE) + "\""; }

std::pair<std::string, std::string> comandos_sonda(std::string_view codigo) {
  // The Drops pack's probe rule, on this pack's own storage.
  DL::comandos_sonda(codigo);
  const std::string ns(NOME_PACOTE);
  return {"data modify storage " + ns + ":cfg vivo set value 0b",
          "execute if data storage " + ns + ":cfg {vivo:1b} run say " + DL::marca_sonda(codigo)};
}

// --- the data pack ----------------------------------------------------------------------------------

std::string _funcoes_mob(std::string_view mob_id) {
  const std::string id(mob_id);
  std::string nbt = "{Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b";
  if (const auto extra = nbt_do_mob(mob_id); !extra.empty()) nbt += "," + std::string(extra);
  nbt += "}";
  const std::string S = "summon minecraft:" + id + " ~ ~ ~ " + nbt;
  const std::string G = "execute if score #n qzr matches .." + std::to_string(MAX_MOBS_PERTO - 1) +
                        " unless entity @e[tag=qzr_novo,limit=1] ";
  const std::string F = "if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre";
  std::string r = "execute store result score #n qzr if entity @e[type=!minecraft:player,tag=qzr_mob,distance=..64]\n";
  for (const char* pos : {"^ ^ ^3", "^3 ^ ^", "^-3 ^ ^", "^ ^ ^-3", "^ ^ ^5", "^4 ^ ^4", "^-4 ^ ^4"})
    r += G + "rotated ~ 0 positioned " + pos + " " + F + " run " + S + "\n";
  r += G + "run " + S + "\n";
  r += "execute as @e[type=!minecraft:player,tag=qzr_novo,distance=..8,limit=1] run data modify entity @s CustomName "
       "set from storage qzv_aleatorio:cfg nome\n";
  r += "tag @e[tag=qzr_novo,distance=..8] remove qzr_novo\n";
  return r;
}

std::string funcao_tnt_chunk() {
  std::string r;
  for (int x = 0; x < 16; ++x)
    for (int z = 0; z < 16; ++z)
      r += "summon minecraft:tnt ~" + std::to_string(x) + ".5 ~12 ~" + std::to_string(z) + ".5 {Fuse:80}\n";
  return r;
}

namespace {

// An insertion-ordered file set where a repeated path keeps its first place and takes the later text.
class Conjunto {
 public:
  void por(std::string caminho, std::string texto) {
    const auto it = onde_.find(caminho);
    if (it != onde_.end()) {
      arquivos_[it->second].second = std::move(texto);
      return;
    }
    onde_.emplace(caminho, arquivos_.size());
    arquivos_.emplace_back(std::move(caminho), std::move(texto));
  }
  Arquivos tirar() { return std::move(arquivos_); }

 private:
  Arquivos arquivos_;
  std::map<std::string, std::size_t> onde_;
};

}  // namespace

Arquivos arquivos_pacote(std::string_view semente, const FontesPacote& fontes, bool com_sorteio) {
  std::shared_ptr<const Catalogo> compartilhado;
  const Catalogo* cat = fontes.catalogo;
  if (!cat) {
    compartilhado = DL::carregar_catalogo();
    cat = compartilhado.get();
  }
  const Sorteio sorteio =
      sortear(semente, fontes.blocos, fontes.itens ? fontes.itens : std::optional(pool_itens(cat)),
              fontes.naturais ? fontes.naturais : std::optional(carregar_naturais()));
  const std::string ns(NOME_PACOTE);
  Conjunto c;
  c.por("pack.mcmeta", DL::texto_pack_mcmeta("Vantiro - Aleatorio (v" + std::string(VERSAO_PACOTE) + ")"));
  c.por("LEIA-ME.txt", "Pacote de dados do modo ALEATÓRIO do programa Vantiro.\n"
                       "Troca o que cada bloco solta (veja o sorteio deste mundo em " + std::string(ARQ_MAPA) +
                           "). Os mobs soltam o de sempre.\n"
                           "O programa liga e desliga este pacote sozinho. Para tirar de vez: apague esta pasta e use "
                           "/reload.\n");
  c.por(std::string(ARQ_SEMENTE), std::string(semente) + "\n");
  c.por(std::string(ARQ_SORTEIO), com_sorteio ? "sim\n" : "nao\n");
  std::string mapa = "SORTEIO DESTE MUNDO (cada bloco/mob solta o item ao lado). Não mostre na live se quiser "
                     "surpresa!\n\n";
  for (const auto& [bloco, item] : sorteio) {
    if (com_sorteio) {
      c.por("data/minecraft/loot_tables/blocks/" + bloco + ".json", _tabela(item));
      c.por("data/minecraft/loot_table/blocks/" + std::string(id_26(bloco)) + ".json", _tabela(id_26(item)));
    }
    mapa += cat->nome(bloco) + " -> " + cat->nome(item) + "\n";
  }
  c.por(std::string(ARQ_MAPA), mapa);
  std::vector<std::string> livre;
  for (const char* b : {"air", "cave_air", "void_air", "grass", "short_grass", "tall_grass", "fern", "large_fern"})
    livre.push_back(b);
  json valores = json::array();
  for (const auto& b : livre) valores.push_back(json::object({{"id", "minecraft:" + b}, {"required", false}}));
  const std::string tag_livre = nucleo::dumps(json::object({{"values", valores}}));
  c.por("data/" + ns + "/tags/blocks/livre.json", tag_livre);
  c.por("data/" + ns + "/tags/block/livre.json", tag_livre);

  std::vector<std::string> mobs;
  for (const auto& m : fontes.mobs)
    if (eh_id(m)) mobs.push_back(m);  // an id that could leave the pack folder gets no function
  std::sort(mobs.begin(), mobs.end());
  mobs.erase(std::unique(mobs.begin(), mobs.end()), mobs.end());
  std::vector<std::pair<std::string, std::string>> funcoes = {
      {"carregar", "scoreboard objectives add " + std::string(OBJETIVO) + " dummy\ndata modify storage " + ns +
                       ":cfg versao set value \"" + std::string(VERSAO_PACOTE) + "\"\n"},
      {"tick", "data modify storage " + ns + ":cfg vivo set value 1b\n"},
      {"tnt_chunk", funcao_tnt_chunk()}};
  for (const auto& m : mobs) funcoes.emplace_back("m/" + m, _funcoes_mob(m));
  for (const char* pasta : {"functions", "function"}) {
    for (const auto& [nome, texto] : funcoes) c.por("data/" + ns + "/" + pasta + "/" + nome + ".mcfunction", texto);
    c.por(std::string("data/minecraft/tags/") + pasta + "/tick.json", DL::texto_tag({ns + ":tick"}));
    c.por(std::string("data/minecraft/tags/") + pasta + "/load.json", DL::texto_tag({ns + ":carregar"}));
  }
  return c.tirar();
}

Arquivos arquivos_pacote(std::string_view semente, const std::optional<std::vector<std::string>>& mobs_ids,
                         bool com_sorteio) {
  FontesPacote f;
  f.blocos = carregar_loot().first;
  if (mobs_ids) {
    f.mobs = *mobs_ids;
  } else {
    for (const auto& [id, _] : carregar_mobs()->itens()) f.mobs.push_back(id);
  }
  return arquivos_pacote(semente, f, com_sorteio);
}

// --- installing and checking ----------------------------------------------------------------------

namespace {

fs::path pasta_pacote(const fs::path& mundo) { return mundo / "datapacks" / NOME_PACOTE; }

bool semente_valida(std::string_view s) {
  return !s.empty() && s.size() <= 32 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Every file ending in ".json" (case-sensitive) under the folder, at any depth, inside the world:
// the folder is refused when a link leads to it, and a link inside is removed, never entered.
void apagar_tabelas(const fs::path& mundo, const fs::path& pasta) {
  nucleo::exigir_sem_link(mundo, pasta);
  if (!nucleo::pasta_real(pasta)) return;
  std::vector<fs::path> apagar;
  for (auto it = fs::recursive_directory_iterator(pasta); it != fs::recursive_directory_iterator(); ++it) {
    const std::string nome = it->path().filename().string();
    if (!it->is_directory() && nome.size() >= 5 && nome.ends_with(".json")) apagar.push_back(it->path());
  }
  for (const auto& p : apagar) nucleo::remover_entrada(p);
}

}  // namespace

Instalacao instalar_pacote(const fs::path& pasta_mundo, const std::optional<std::string>& semente, bool com_sorteio,
                           const FontesPacote& fontes) {
  if (!DL::eh_mundo(pasta_mundo)) return {false, std::string(DL::SEM_MUNDO)};
  const auto posse = DL::trancar_mundo(pasta_mundo);
  std::string s;
  if (semente && !semente->empty()) s = *semente;
  else if (auto guardada = ler_semente(pasta_mundo)) s = *guardada;
  else s = nova_semente();
  const fs::path destino = pasta_pacote(pasta_mundo);
  try {
    // Built before anything is touched: a missing catalogue leaves the world's pack as it was.
    const Arquivos arquivos = arquivos_pacote(s, fontes, com_sorteio);
    // The map is the sign of a finished install: it goes first and comes back last.
    nucleo::criar_pastas(pasta_mundo, destino);
    nucleo::remover_entrada(destino / ARQ_MAPA);
    apagar_tabelas(pasta_mundo, destino / "data" / "minecraft" / "loot_tables");
    apagar_tabelas(pasta_mundo, destino / "data" / "minecraft" / "loot_table");
    const std::string* mapa = nullptr;
    for (const auto& [rel, texto] : arquivos) {
      if (rel == ARQ_MAPA) {
        mapa = &texto;
        continue;
      }
      DL::gravar_arquivo_pacote(destino, rel, texto);
    }
    if (mapa) DL::gravar_arquivo_pacote(destino, ARQ_MAPA, *mapa);
  } catch (const fs::filesystem_error& e) {
    return {false, DL::falha_gravacao(e)};
  } catch (const nucleo::ErroArquivo& e) {
    return {false, DL::falha_gravacao(e)};
  }
  return {true, destino.string()};
}

Instalacao instalar_pacote(const fs::path& pasta_mundo, const std::optional<std::string>& semente, bool com_sorteio) {
  if (!DL::eh_mundo(pasta_mundo)) return {false, std::string(DL::SEM_MUNDO)};
  FontesPacote f;
  try {
    f.blocos = carregar_loot().first;
    for (const auto& [id, _] : carregar_mobs()->itens()) f.mobs.push_back(id);
  } catch (const nucleo::ErroArquivo& e) {
    return {false, "não consegui gravar o pacote (OSError: " + std::string(e.what()) + ")"};
  }
  return instalar_pacote(pasta_mundo, semente, com_sorteio, f);
}

bool pacote_instalado_ok(const fs::path& pasta_mundo, std::optional<bool> com_sorteio) {
  const fs::path p = pasta_pacote(pasta_mundo);
  try {
    const std::string meta = nucleo::ler_bytes(p / "pack.mcmeta");
    if (!nucleo::utf8_valido(meta) || meta.find("(v" + std::string(VERSAO_PACOTE) + ")") == std::string::npos)
      return false;
    std::error_code ec;
    if (!fs::is_regular_file(p / ARQ_MAPA, ec)) return false;
    if (!com_sorteio) return true;
    const std::string flag = nucleo::strip(nucleo::ler_bytes(p / ARQ_SORTEIO));
    return (flag == "sim") == *com_sorteio;
  } catch (const nucleo::ErroArquivo&) {
    return false;
  }
}

bool pacote_existe(const fs::path& pasta_mundo) {
  std::error_code ec;
  return fs::is_directory(pasta_pacote(pasta_mundo), ec);
}

std::optional<std::string> ler_semente(const fs::path& pasta_mundo) {
  try {
    const std::string s = nucleo::strip(nucleo::ler_bytes(pasta_pacote(pasta_mundo) / ARQ_SEMENTE));
    if (semente_valida(s)) return s;
  } catch (const nucleo::ErroArquivo&) {
  }
  return std::nullopt;
}

}  // namespace programa::aleatorio_logica
