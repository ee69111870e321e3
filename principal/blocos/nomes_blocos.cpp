#include "principal/blocos/nomes_blocos.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "plataforma/pasta_minecraft.hpp"
#include "programa/dados/caminhos.hpp"
#include "programa/minecraft/linguas_jogo.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The Portuguese reserve list's fixed entries, before the dyed families.
constexpr std::array<std::pair<std::string_view, std::string_view>, 78> RESERVA = {{
    {"stone", "Pedra"},
    {"granite", "Granito"},
    {"diorite", "Diorito"},
    {"andesite", "Andesito"},
    {"grass_block", "Bloco de Grama"},
    {"dirt", "Terra"},
    {"coarse_dirt", "Terra Grossa"},
    {"podzol", "Podzol"},
    {"cobblestone", "Pedregulho"},
    {"oak_planks", "Tábuas de Carvalho"},
    {"spruce_planks", "Tábuas de Pinheiro"},
    {"birch_planks", "Tábuas de Bétula"},
    {"jungle_planks", "Tábuas da Selva"},
    {"acacia_planks", "Tábuas de Acácia"},
    {"dark_oak_planks", "Tábuas de Carvalho Escuro"},
    {"bedrock", "Bedrock"},
    {"sand", "Areia"},
    {"red_sand", "Areia Vermelha"},
    {"gravel", "Cascalho"},
    {"gold_ore", "Minério de Ouro"},
    {"iron_ore", "Minério de Ferro"},
    {"coal_ore", "Minério de Carvão"},
    {"diamond_ore", "Minério de Diamante"},
    {"emerald_ore", "Minério de Esmeralda"},
    {"oak_log", "Tronco de Carvalho"},
    {"glass", "Vidro"},
    {"sandstone", "Arenito"},
    {"gold_block", "Bloco de Ouro"},
    {"iron_block", "Bloco de Ferro"},
    {"diamond_block", "Bloco de Diamante"},
    {"emerald_block", "Bloco de Esmeralda"},
    {"lapis_block", "Bloco de Lápis-lazúli"},
    {"redstone_block", "Bloco de Redstone"},
    {"coal_block", "Bloco de Carvão"},
    {"netherite_block", "Bloco de Netherita"},
    {"copper_block", "Bloco de Cobre"},
    {"bookshelf", "Estante de Livros"},
    {"obsidian", "Obsidiana"},
    {"crying_obsidian", "Obsidiana Chorosa"},
    {"tnt", "TNT"},
    {"ice", "Gelo"},
    {"packed_ice", "Gelo Compacto"},
    {"blue_ice", "Gelo Azul"},
    {"snow_block", "Bloco de Neve"},
    {"clay", "Argila"},
    {"pumpkin", "Abóbora"},
    {"melon", "Melancia"},
    {"netherrack", "Netherrack"},
    {"soul_sand", "Areia das Almas"},
    {"glowstone", "Glowstone"},
    {"sea_lantern", "Lanterna do Mar"},
    {"end_stone", "Pedra do End"},
    {"bricks", "Tijolos"},
    {"stone_bricks", "Tijolos de Pedra"},
    {"nether_bricks", "Tijolos do Nether"},
    {"prismarine", "Prismarinho"},
    {"quartz_block", "Bloco de Quartzo"},
    {"slime_block", "Bloco de Slime"},
    {"honey_block", "Bloco de Mel"},
    {"hay_block", "Fardo de Feno"},
    {"sponge", "Esponja"},
    {"mycelium", "Micélio"},
    {"moss_block", "Bloco de Musgo"},
    {"deepslate", "Ardósia Profunda"},
    {"calcite", "Calcita"},
    {"amethyst_block", "Bloco de Ametista"},
    {"magma_block", "Bloco de Magma"},
    {"bone_block", "Bloco de Osso"},
    {"mud", "Lama"},
    {"sculk", "Sculk"},
    {"crafting_table", "Mesa de Trabalho"},
    {"furnace", "Fornalha"},
    {"note_block", "Bloco de Notas"},
    {"jukebox", "Jukebox"},
    {"beacon", "Sinalizador"},
    {"jack_o_lantern", "Lanterna de Abóbora"},
    {"shroomlight", "Luz de Cogumelo"},
    {"glass_pane", "Painel de Vidro"},
}};

std::mutex mutex_globais;
std::string versao_em_uso{VERSAO_1_20_1};
std::optional<PastasBlocos> pastas_em_uso;
SaidaLog saida_log = [](std::string_view l) { principal::log(l); };

std::string texto_json_ou_vazio(const Json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

std::string texto_cfg_ou_vazio(const Json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  if (it == cfg.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

bool eh_arquivo(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// Each word with its first letter in upper case ("azul claro" → "Azul Claro").
std::string capitalizar(std::string_view s) {
  std::string r(s);
  bool inicio = true;
  for (char& c : r) {
    if (inicio && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    inicio = (c == ' ');
  }
  return r;
}

// Reads a language file and keeps its block names; a failure is reported and gives nothing.
std::optional<TabelaNomes> ler_lingua(const fs::path& p) {
  try {
    return parse_lang(programa::minecraft::ler_lingua(p));
  } catch (const std::exception& e) {
    diario("BLOCOS", "Não consegui ler " + texto_caminho(p) + ": " + e.what());
    log_blocos("Não consegui ler " + texto_caminho(p) + ": " + motivo_da_falha(std::current_exception()));
    return std::nullopt;
  }
}

// A source wins when it holds more than 100 names.
std::optional<TabelaNomes> fonte_valida(const fs::path& p) {
  auto t = ler_lingua(p);
  if (t && t->size() > 100) return t;
  return std::nullopt;
}

const LinguaArquivo* lingua_de(std::string_view idioma) {
  for (const auto& l : _LANG_ARQ)
    if (l.idioma == idioma) return &l;
  return nullptr;
}

}  // namespace

std::string mc_versao() {
  std::lock_guard lk(mutex_globais);
  return versao_em_uso;
}
void definir_mc_versao(std::string classe) {
  std::lock_guard lk(mutex_globais);
  versao_em_uso = std::move(classe);
}
void definir_pastas_blocos(PastasBlocos p) {
  std::lock_guard lk(mutex_globais);
  pastas_em_uso = std::move(p);
}
PastasBlocos pastas_blocos() {
  std::lock_guard lk(mutex_globais);
  if (!pastas_em_uso) pastas_em_uso = PastasBlocos{programa::pasta_programa(), programa::pasta_dados()};
  return *pastas_em_uso;
}
SaidaLog trocar_saida_log_blocos(SaidaLog nova) {
  std::lock_guard lk(mutex_globais);
  std::swap(saida_log, nova);
  return nova;
}
void log_blocos(std::string_view linha) {
  SaidaLog s;
  {
    std::lock_guard lk(mutex_globais);
    s = saida_log;
  }
  if (s) s(linha);
}

std::string texto_caminho(const fs::path& p) {
  auto u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

std::string classe_versao(std::string_view versao) {
  return std::string(versao.substr(0, 3) == "26." ? VERSAO_26_3 : VERSAO_1_20_1);
}
std::string classe_versao_json(const Json& versao) { return classe_versao(texto_json_ou_vazio(versao)); }

std::vector<std::string> idiomas_ativos(const Json&) { return {"pt", "en", "es"}; }

fs::path default_mc_dir() { return plataforma::pasta_minecraft_padrao(); }

fs::path pasta_minecraft(const Json& cfg) {
  std::string p = texto_cfg_ou_vazio(cfg, "pasta_minecraft");
  return p.empty() ? default_mc_dir() : fs::path(p);
}

fs::path arq_blocos(std::string_view cod) {
  std::string classe = classe_versao(mc_versao());
  fs::path base = pastas_blocos().programa;
  fs::path candidato = base / ("blocos_" + std::string(cod) + "_" + classe + ".json");
  if (eh_arquivo(candidato)) return candidato;
  return base / ("blocos_" + std::string(cod) + "_1.20.1.json");
}

TabelaNomes parse_lang(const Json& data) {
  static constexpr std::string_view PREFIXO = "block.minecraft.";
  TabelaNomes t;
  if (!data.is_object()) return t;
  for (const auto& [chave, valor] : data.items()) {
    std::string_view k(chave);
    if (k.size() <= PREFIXO.size() || k.substr(0, PREFIXO.size()) != PREFIXO) continue;
    std::string_view id = k.substr(PREFIXO.size());
    bool ok = std::all_of(id.begin(), id.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!ok || id == "set_spawn" || !valor.is_string()) continue;
    t.definir(std::string(id), valor.get<std::string>());
  }
  return t;
}

std::optional<fs::path> _lang_nos_assets(const fs::path& mc, std::string_view codigo) {
  return programa::minecraft::lingua_nos_assets(mc, codigo);
}

std::optional<fs::path> find_pt_br_file(const Json& cfg) {
  std::string escolhido = texto_cfg_ou_vazio(cfg, "arquivo_pt_br");
  if (!escolhido.empty() && eh_arquivo(fs::path(escolhido))) return fs::path(escolhido);
  fs::path dados = pastas_blocos().dados / "pt_br.json";
  if (eh_arquivo(dados)) return dados;
  return _lang_nos_assets(pasta_minecraft(cfg), "pt_br");
}

std::optional<fs::path> arquivo_lingua(const Json& cfg, std::string_view codigo) {
  if (codigo == "pt_br") return find_pt_br_file(cfg);
  fs::path dados = pastas_blocos().dados / (std::string(codigo) + ".json");
  if (eh_arquivo(dados)) return dados;
  return _lang_nos_assets(pasta_minecraft(cfg), codigo);
}

TabelaNomes fallback_names() {
  TabelaNomes t;
  for (const auto& [id, nome] : RESERVA) t.inserir(std::string(id), std::string(nome));
  for (const auto& c : _COLORS) {
    std::string id(c.id), m = capitalizar(c.masculino), f = capitalizar(c.feminino);
    t.inserir(id + "_wool", "Lã " + f);
    t.inserir(id + "_concrete", "Concreto " + m);
    t.inserir(id + "_terracotta", "Terracota " + f);
    t.inserir(id + "_stained_glass", "Vidro " + m);
  }
  return t;
}

NomesEOrigem load_block_names(const Json& cfg) {
  const std::string versao = mc_versao();
  const fs::path base = pastas_blocos().programa;
  // The shipped lists are optional (no Portuguese list ships today): a missing one is no news.
  if (versao != VERSAO_1_20_1) {
    fs::path p = arq_blocos("pt_br");
    if (eh_arquivo(p))
      if (auto t = fonte_valida(p)) {
        std::string d = "nomes que vêm com o programa (" + std::to_string(t->size()) + " blocos da " + versao + ")";
        return {std::move(*t), std::move(d)};
      }
  }
  if (auto p = find_pt_br_file(cfg))
    if (auto t = fonte_valida(*p)) {
      std::string d = "pt_br.json do jogo (" + std::to_string(t->size()) + " blocos)";
      return {std::move(*t), std::move(d)};
    }
  if (fs::path p = base / "blocos_pt_br_1.20.1.json"; eh_arquivo(p))
    if (auto t = fonte_valida(p)) {
      std::string d = "nomes que vêm com o programa (" + std::to_string(t->size()) + " blocos da 1.20.1)";
      return {std::move(*t), std::move(d)};
    }
  TabelaNomes r = fallback_names();
  std::string d = "lista de reserva embutida (" + std::to_string(r.size()) + " blocos) - veja o README";
  return {std::move(r), std::move(d)};
}

NomesEOrigem carregar_nomes(const Json& cfg, std::string_view idioma) {
  if (idioma == "pt") return load_block_names(cfg);
  const LinguaArquivo* l = lingua_de(idioma);
  if (!l) throw std::invalid_argument("idioma de blocos desconhecido: " + std::string(idioma));
  const std::string codigo(l->codigo);
  const PastasBlocos pastas = pastas_blocos();
  fs::path enviado(l->lista_1_20_1);
  const bool nova = mc_versao() != VERSAO_1_20_1;
  if (nova) enviado = arq_blocos(codigo).filename();

  std::vector<std::function<std::optional<fs::path>()>> candidatos = {
      [&]() -> std::optional<fs::path> { return pastas.dados / (codigo + ".json"); },
      [&]() { return _lang_nos_assets(pasta_minecraft(cfg), codigo); },
      [&]() -> std::optional<fs::path> { return pastas.programa / enviado; },
  };
  if (nova) std::rotate(candidatos.begin(), candidatos.begin() + 2, candidatos.end());

  for (const auto& candidato : candidatos) {
    auto p = candidato();
    if (!p || !eh_arquivo(*p)) continue;
    if (auto t = fonte_valida(*p)) {
      std::string d = codigo + ".json (" + std::to_string(t->size()) + " blocos)";
      return {std::move(*t), std::move(d)};
    }
  }
  return {TabelaNomes{}, codigo + ".json indisponível"};
}

}  // namespace principal
