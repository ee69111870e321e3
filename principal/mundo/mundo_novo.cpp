/*
 * Creates new Minecraft worlds in the saves folder and reports on them to the panel and the diary.
 * cmd_mundo runs criar_mundo on the pool, which picks a free name and a seed, builds the bytes of
 * level.dat from a template or from the settings, and only then touches the disk. The result goes
 * into the shared state behind MUNDO(), which mundo_info and mundo_msg use too, each time through
 * mudar. mundo_info builds the panel's card and keeps it there for 4 s; a successful creation
 * drops it.
 */
#include "principal/mundo/mundo_novo.hpp"

#include <chrono>
#include <limits>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/mundo/nomes_mundo.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "plataforma/motivo.hpp"

namespace principal {

namespace fs = std::filesystem;
namespace nbt = programa::nbt;
using json = nlohmann::ordered_json;

namespace {

// The default stands in only for an absent key. A key that is present with null, a number or a
// boolean goes through str_python, and an empty string stays empty.
std::string texto_de_chave_ou_padrao(const json& cfg, const char* chave, const char* padrao) {
  auto it = cfg.find(chave);
  if (it == cfg.end()) return padrao;
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

// A key that is present decides by its truth value, so `padrao` has a say only when the key is
// missing.
bool ligado(const json& cfg, const char* chave, bool padrao) {
  auto it = cfg.find(chave);
  return it == cfg.end() ? padrao : nucleo::verdadeiro(*it);
}

// A switch as the level file's byte: a truth value gives 1 or 0, a whole number stays.
nbt::Tag byte_de(const json& cfg, const char* chave, bool padrao) {
  auto it = cfg.find(chave);
  if (it == cfg.end()) return nbt::_b(padrao);
  if (it->is_boolean()) return nbt::_b(it->get<bool>());
  if (it->is_number_integer()) return nbt::_b(static_cast<std::int64_t>(it->get<long long>()));
  // Strings, decimals and null end here. nivel_dat_novo lets the exception pass, and criar_mundo
  // turns it into a failed result before any world folder is made.
  throw std::invalid_argument(std::string(chave) + " não é um número inteiro");
}

// A plain folder name: not empty, not "." or "..", no separator.
bool nome_simples(const std::string& s) {
  // Both slashes are refused on every platform. An embedded NUL is refused because system calls
  // end a path there, so the folder opened would not be the name tested.
  return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos &&
         s.find('\0') == std::string::npos;
}

// Wall-clock milliseconds, the unit of LastPlayed: 1.5 s becomes 1500, and any fraction of a
// millisecond is cut off.
std::int64_t agora_ms() { return static_cast<std::int64_t>(nucleo::relogio().parede() * 1000.0); }

// Copies a template's folder: real files and folders only; a link is never followed.
void copiar_sem_atalhos(const fs::path& de, const fs::path& para) {
  // Makes one level only, so the parent of `para` must exist already. A failure throws, as do the
  // copies below, and criar_mundo's handler then removes the half-made world.
  fs::create_directory(para);
  for (const auto& e : fs::directory_iterator(de)) {
    // symlink_status describes the entry itself. Plain status would describe a link's target, and
    // the test below would never see a link.
    const auto st = e.symlink_status();
    if (fs::is_symlink(st)) continue;
    const fs::path alvo = para / e.path().filename();
    // Anything that is neither folder nor regular file is skipped. copy_options::none makes a file
    // that already exists at the target an error instead of overwriting it.
    if (fs::is_directory(st))
      copiar_sem_atalhos(e.path(), alvo);
    else if (fs::is_regular_file(st))
      fs::copy_file(e.path(), alvo, fs::copy_options::none);
  }
}

// Exception type and text for the diary's detail line; the message shown to the user comes from
// `erro` instead.
std::string falha_de(const std::exception& e) { return nome_do_tipo(e) + ": " + e.what(); }

}  // namespace

// ---- seed

std::int64_t semente_de_texto(std::string_view texto) {
  // Turns the typed seed into the number Java would give: the value itself when the whole text
  // parses as a 64-bit integer, else the text's hash code. Both steps walk code points, not UTF-8
  // bytes.
  const std::u32string cps = nucleo::decodificar(texto);
  // Long.parseLong: an optional sign, then at least one decimal digit, within 64 bits.
  std::size_t i = 0;
  bool negativo = false;
  if (!cps.empty() && (cps[0] == U'-' || cps[0] == U'+')) {
    negativo = cps[0] == U'-';
    i = 1;
  }
  // A sign alone is no number: for "+", i and the size are both 1, so the text is hashed and gives
  // 43. Empty text hashes to 0.
  bool numero = i < cps.size();
  unsigned long long v = 0;
  // The negative side reaches one further, 2^63 against 2^63 - 1, so the smallest 64-bit value
  // still parses as a number.
  const unsigned long long limite = negativo ? (1ull << 63) : (1ull << 63) - 1;
  for (std::size_t k = i; numero && k < cps.size(); ++k) {
    const int d = nucleo::valor_decimal(cps[k]);
    // Tests for overflow before multiplying. With the positive limit 9223372036854775807 and v =
    // 922337203685477580, a last digit of 7 gives a bound equal to v and passes; 8 lowers the
    // bound to 922337203685477579, and the text is hashed instead.
    if (d < 0 || v > (limite - static_cast<unsigned>(d)) / 10) {
      numero = false;
      break;
    }
    v = v * 10 + static_cast<unsigned>(d);
  }
  // The negation is done unsigned, where it is defined for every value: v = 2^63 stays 2^63 and
  // converts to the smallest signed number.
  if (numero) return negativo ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  // String.hashCode over UTF-16 units.
  std::uint32_t h = 0;
  for (char32_t c : cps) {
    if (c > 0xFFFF) {
      // Java hashes UTF-16 units, so a code point above U+FFFF counts as its two surrogates.
      // U+1F600 leaves 0xF600, which gives 0xD83D and then 0xDE00.
      const char32_t u = c - 0x10000;
      h = 31u * h + static_cast<std::uint32_t>(0xD800 + (u >> 10));
      h = 31u * h + static_cast<std::uint32_t>(0xDC00 + (u & 0x3FF));
    } else {
      h = 31u * h + static_cast<std::uint32_t>(c);
    }
  }
  // The sum wraps at 32 bits and is then read as signed, as Java's int is. A hash with the top bit
  // set therefore becomes a negative 64-bit seed, not a large positive one.
  return static_cast<std::int32_t>(h);
}

// Seed for the next world: the configured one, trimmed, through semente_de_texto. A missing, falsy
// or blank setting leaves `t` empty and leads to a random seed.
std::int64_t _semente_nova(const json& cfg) {
  std::string t;
  if (auto it = cfg.find("mundo_novo_semente"); it != cfg.end() && nucleo::verdadeiro(*it))
    t = it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
  // String.trim: every character up to U+0020 at both ends.
  std::size_t a = 0, b = t.size();
  while (a < b && static_cast<unsigned char>(t[a]) <= 0x20) ++a;
  while (b > a && static_cast<unsigned char>(t[b - 1]) <= 0x20) --b;
  // Trimming by bytes cannot split a UTF-8 character, whose extra bytes are all 0x80 or above; the
  // unsigned cast keeps those from comparing as negative. " 42 " gives a = 1 and b = 3, so "42"
  // remains.
  t = t.substr(a, b - a);
  if (t.empty()) {
    const std::string r = nucleo::bytes_aleatorios(8);
    std::uint64_t v = 0;
    // Eight shifts of eight bits fill the whole word, the first random byte ending on top. The
    // work is unsigned so that no shift runs into a sign bit.
    for (unsigned char c : r) v = (v << 8) | c;
    return static_cast<std::int64_t>(v);
  }
  return semente_de_texto(t);
}

// ---- level file

std::vector<std::pair<std::string, std::string>> _gamerules_novos(const json& cfg) {
  // An ordered list with unique names. `por` replaces the value of a name already there and keeps
  // its place, so later sources win.
  std::vector<std::pair<std::string, std::string>> r;
  auto por = [&](const std::string& k, std::string v) {
    for (auto& e : r)
      if (e.first == k) {
        e.second = std::move(v);
        return;
      }
    r.emplace_back(k, std::move(v));
  };
  // Goes in before the explicit rules so that those can override it: with the switch on and
  // {"keepInventory": false} in mundo_novo_regras, the result is "false".
  if (ligado(cfg, "mundo_novo_manter_inventario", false)) por("keepInventory", "true");
  auto it = cfg.find("mundo_novo_regras");
  // Values become text because the level file stores game rules as strings: true gives "true", 3
  // gives "3". A setting that is not an object is ignored.
  if (it != cfg.end() && it->is_object())
    for (const auto& [k, v] : it->items())
      por(k, v.is_boolean() ? (v.get<bool>() ? "true" : "false") : v.is_string() ? v.get<std::string>() : nucleo::dumps(v));
  return r;
}

// Builds the whole level.dat tree for a world without a template, with no disk access. The time
// comes in as `agora`; a switch that byte_de refuses makes it throw.
nbt::Compound nivel_dat_novo(const std::string& nome, std::int64_t seed, const json& cfg, std::int64_t agora) {
  const std::string tipo = nucleo::minusculas(texto_de_chave_ou_padrao(cfg, "mundo_novo_tipo", "vasto"));
  const bool plano = tipo == "plano" || tipo == "flat" || tipo == "superplano";
  // Unknown values of the type keep large biomes. The flat type leaves this text unused, since its
  // overworld comes from dim_plana.
  std::string config_over = "minecraft:large_biomes";
  if (tipo == "normal" || tipo == "padrao" || tipo == "padrão") config_over = "minecraft:overworld";
  if (tipo == "amplificado" || tipo == "amplified") config_over = "minecraft:amplified";
  const std::string dif = nucleo::minusculas(texto_de_chave_ou_padrao(cfg, "mundo_novo_dificuldade", "normal"));
  // The same pattern serves difficulty and game mode: start from the default and let a recognised
  // word, English or Portuguese, replace it. An unknown word therefore means normal difficulty (2)
  // or survival (0), not an error.
  int dificuldade = 2;
  if (dif == "peaceful" || dif == "pacifico" || dif == "pacífico") dificuldade = 0;
  if (dif == "easy" || dif == "facil" || dif == "fácil") dificuldade = 1;
  if (dif == "hard" || dif == "dificil" || dif == "difícil") dificuldade = 3;
  const std::string mo = nucleo::minusculas(texto_de_chave_ou_padrao(cfg, "mundo_novo_modo", "survival"));
  int modo = 0;
  if (mo == "creative" || mo == "criativo") modo = 1;
  if (mo == "adventure" || mo == "aventura") modo = 2;
  if (mo == "spectator" || mo == "espectador") modo = 3;

  auto fonte = [](const char* t, const char* preset) {
    nbt::Compound c;
    c.definir("type", nbt::_s(t));
    // The End's biome source takes no preset, so a null pointer leaves the key out entirely.
    if (preset) c.definir("preset", nbt::_s(preset));
    return c;
  };
  auto dim = [](const char* tipo_dim, const std::string& cfg_gen, nbt::Compound f) {
    nbt::Compound g;
    g.definir("type", nbt::_s("minecraft:noise"));
    g.definir("settings", nbt::_s(cfg_gen));
    g.definir("biome_source", nbt::_c(std::move(f)));
    nbt::Compound d;
    d.definir("type", nbt::_s(tipo_dim));
    d.definir("generator", nbt::_c(std::move(g)));
    return d;
  };
  auto dim_plana = [] {
    auto camada = [](const char* bloco, int altura) {
      nbt::Compound c;
      c.definir("block", nbt::_s(bloco));
      c.definir("height", nbt::_i(altura));
      return nbt::Valor(std::move(c));
    };
    nbt::Compound s;
    s.definir("biome", nbt::_s("minecraft:plains"));
    s.definir("features", nbt::_b(false));
    s.definir("lakes", nbt::_b(false));
    // Layers run from the bottom up: one bedrock, two dirt, one grass, four blocks in all.
    // Reordering the list reorders the ground.
    s.definir("layers", nbt::_lista(nbt::COMPOUND, {camada("minecraft:bedrock", 1), camada("minecraft:dirt", 2),
                                                    camada("minecraft:grass_block", 1)}));
    s.definir("structure_overrides",
              nbt::_lista(nbt::STRING, {nbt::Valor("minecraft:strongholds"), nbt::Valor("minecraft:villages")}));
    nbt::Compound g;
    g.definir("type", nbt::_s("minecraft:flat"));
    g.definir("settings", nbt::_c(std::move(s)));
    nbt::Compound d;
    d.definir("type", nbt::_s("minecraft:overworld"));
    d.definir("generator", nbt::_c(std::move(g)));
    return d;
  };

  nbt::Compound regras;
  for (const auto& [k, v] : _gamerules_novos(cfg)) regras.definir(k, nbt::_s(v));
  nbt::Compound packs;
  packs.definir("Disabled", nbt::_lista(nbt::STRING, {}));
  packs.definir("Enabled", nbt::_lista(nbt::STRING, {nbt::Valor("vanilla")}));
  nbt::Compound dragao;
  dragao.definir("NeedsStateScanning", nbt::_b(true));
  dragao.definir("DragonKilled", nbt::_b(false));
  dragao.definir("PreviouslyKilled", nbt::_b(false));
  dragao.definir("IsRespawning", nbt::_b(false));
  nbt::Compound versao;
  // The same constant goes into DataVersion below. The game reads it to decide whether a world
  // needs upgrading, so both places and the version name must change together.
  versao.definir("Id", nbt::_i(MC_DATAVERSION));
  versao.definir("Name", nbt::_s("1.20.1"));
  versao.definir("Series", nbt::_s("main"));
  versao.definir("Snapshot", nbt::_b(false));
  nbt::Compound dims;
  // The flat type replaces only the overworld; the Nether and the End are generated alike for
  // every type.
  dims.definir("minecraft:overworld",
               nbt::_c(plano ? dim_plana() : dim("minecraft:overworld", config_over, fonte("minecraft:multi_noise", "minecraft:overworld"))));
  dims.definir("minecraft:the_nether",
               nbt::_c(dim("minecraft:the_nether", "minecraft:nether", fonte("minecraft:multi_noise", "minecraft:nether"))));
  dims.definir("minecraft:the_end", nbt::_c(dim("minecraft:the_end", "minecraft:end", fonte("minecraft:the_end", nullptr))));
  nbt::Compound wgs;
  wgs.definir("bonus_chest", byte_de(cfg, "mundo_novo_bau_bonus", false));
  wgs.definir("generate_features", byte_de(cfg, "mundo_novo_estruturas", true));
  wgs.definir("seed", nbt::_l(seed));
  wgs.definir("dimensions", nbt::_c(std::move(dims)));

  nbt::Compound d;
  d.definir("allowCommands", byte_de(cfg, "mundo_novo_cheats", true));
  d.definir("BorderCenterX", nbt::_d(0.0));
  d.definir("BorderCenterZ", nbt::_d(0.0));
  d.definir("BorderDamagePerBlock", nbt::_d(0.2));
  d.definir("BorderSafeZone", nbt::_d(5.0));
  d.definir("BorderSize", nbt::_d(59999968.0));
  d.definir("BorderSizeLerpTarget", nbt::_d(59999968.0));
  d.definir("BorderSizeLerpTime", nbt::_l(0));
  d.definir("BorderWarningBlocks", nbt::_d(5.0));
  d.definir("BorderWarningTime", nbt::_d(15.0));
  d.definir("clearWeatherTime", nbt::_i(0));
  d.definir("CustomBossEvents", nbt::_c({}));
  d.definir("DataPacks", nbt::_c(std::move(packs)));
  d.definir("DataVersion", nbt::_i(MC_DATAVERSION));
  d.definir("DayTime", nbt::_l(0));
  d.definir("DragonFight", nbt::_c(std::move(dragao)));
  d.definir("Difficulty", nbt::_b(dificuldade));
  d.definir("DifficultyLocked", nbt::_b(false));
  d.definir("GameRules", nbt::_c(std::move(regras)));
  d.definir("GameType", nbt::_i(modo));
  d.definir("hardcore", nbt::_b(false));
  // False makes the game set the world up on first load and choose a spawn point itself, so the
  // spawn coordinates below are only starting values.
  d.definir("initialized", nbt::_b(false));
  d.definir("LastPlayed", nbt::_l(agora));
  d.definir("LevelName", nbt::_s(nome));
  d.definir("raining", nbt::_b(false));
  d.definir("rainTime", nbt::_i(0));
  d.definir("thundering", nbt::_b(false));
  d.definir("thunderTime", nbt::_i(0));
  d.definir("SpawnAngle", nbt::_f(0.0));
  d.definir("SpawnX", nbt::_i(0));
  d.definir("SpawnY", nbt::_i(64));
  d.definir("SpawnZ", nbt::_i(0));
  d.definir("Time", nbt::_l(0));
  d.definir("version", nbt::_i(19133));
  d.definir("Version", nbt::_c(std::move(versao)));
  d.definir("WanderingTraderSpawnChance", nbt::_i(25));
  d.definir("WanderingTraderSpawnDelay", nbt::_i(24000));
  d.definir("WasModded", nbt::_b(false));
  d.definir("WorldGenSettings", nbt::_c(std::move(wgs)));
  // The game expects everything under a single "Data" compound, the same shape ajustar_modelo
  // looks for in a template.
  nbt::Compound raiz;
  raiz.definir("Data", nbt::_c(std::move(d)));
  return raiz;
}

// Turns a template's level tree into that of a fresh world, in place. Whatever is not touched
// here, such as game rules, difficulty and generator, carries over from the template.
void ajustar_modelo(nbt::Compound& raiz, const std::string& nome, std::int64_t seed, std::int64_t agora) {
  nbt::Tag& data = raiz.em("Data");
  if (data.tipo != nbt::COMPOUND) throw nbt::ErroNbt("NBT: Data não é um compound");
  nbt::Compound& d = data.compound();
  d.definir("LevelName", nbt::_s(nome));
  d.definir("LastPlayed", nbt::_l(agora));
  d.definir("initialized", nbt::_b(false));
  // State that belongs to the template's own play: the saved player with position and inventory,
  // the dragon fight, queued events and the trader's id. Left in, it would follow into the new
  // world.
  for (const char* k : {"Player", "DragonFight", "ScheduledEvents", "WanderingTraderId"}) d.apagar(k);
  // The clocks go back to zero only where the template has them; no key is added.
  for (const char* k : {"Time", "DayTime"})
    if (d.contem(k)) d.definir(k, nbt::_l(0));
  // Newer levels keep the seed inside WorldGenSettings, older ones in RandomSeed. The old key is
  // tried only when the first is absent or not a compound.
  if (nbt::Tag* w = d.achar("WorldGenSettings"); w && w->tipo == nbt::COMPOUND)
    w->compound().definir("seed", nbt::_l(seed));
  else if (d.contem("RandomSeed"))
    d.definir("RandomSeed", nbt::_l(seed));
}

// ---- creation

RegistroMundo& MUNDO() {
  // Built on first use and shared by the whole program; C++ guarantees a single initialisation
  // even when threads arrive together.
  static RegistroMundo r;
  return r;
}

ResultadoMundo criar_mundo(const json& cfg) {
  ResultadoMundo r;
  const auto saves = mundo_pasta_saves(cfg, true);
  std::error_code ec;
  // Only the parent of the saves folder must exist, since a game that has never had a world may
  // lack the folder itself. The code "pasta" is a marker that cmd_mundo turns into advice for the
  // user.
  if (!saves || !fs::is_directory(saves->parent_path().empty() ? fs::path(".") : saves->parent_path(), ec)) {
    r.erro = "pasta";
    return r;
  }
  // create_directories also returns false when the folder is already there, so the error code
  // decides, not the return value.
  if (fs::create_directories(*saves, ec); ec) {
    r.erro = "não consegui criar a pasta dos mundos '" + nucleo::texto_do_caminho(*saves) + "': " + nucleo::texto_do_erro(ec);
    return r;
  }
  // The suggested number is only a start: names already taken are stepped over. symlink_status
  // makes a broken link count as taken too.
  long long n = mundo_proximo_numero(*saves, &cfg);
  while (fs::exists(fs::symlink_status(*saves / fs::u8path(mundo_nome_para(cfg, n)), ec))) ++n;
  r.nome = mundo_nome_para(cfg, n);
  r.num = n;
  r.pasta = *saves / fs::u8path(r.nome);
  r.seed = _semente_nova(cfg);
  // The template counts only as one plain folder name inside the saves folder.
  const std::string nome_modelo = texto_de_chave_ou_padrao(cfg, "mundo_modelo", "modelo");
  // A name that is not plain leaves this empty, and the world is then built from the settings.
  const std::optional<fs::path> modelo_dir =
      nome_simples(nome_modelo) ? std::optional(*saves / fs::u8path(nome_modelo)) : std::nullopt;
  // Records that this call made the folder. The handler deletes only then, so a folder that
  // belongs to someone else survives a failure.
  bool criou = false;
  try {
    // The bytes are complete before the folder is created, so an unreadable template or a bad
    // setting fails with nothing left on disk.
    std::string bytes;
    // A template is a real folder of the saves folder: a link there is not followed.
    if (ligado(cfg, "mundo_usar_modelo", true) && modelo_dir && nucleo::pasta_real(*modelo_dir) &&
        nucleo::arquivo_real(*modelo_dir / "level.dat")) {
      const fs::path lv = *modelo_dir / "level.dat";
      nbt::Compound raiz = nbt::nbt_ler(nucleo::ler_bytes(lv, nbt::MAX_ARQUIVO));
      ajustar_modelo(raiz, r.nome, r.seed, agora_ms());
      bytes = nbt::nbt_escrever(raiz);
      r.modelo = true;
    } else {
      bytes = nbt::nbt_escrever(nivel_dat_novo(r.nome, r.seed, cfg, agora_ms()));
    }
    // mkdir is the test: a folder that already exists is never reused.
    if (!fs::create_directory(r.pasta, ec)) {
      // For a folder that already exists, create_directory returns false with no error set; this
      // supplies a reason for the exception.
      if (!ec) ec = std::make_error_code(std::errc::file_exists);
      throw fs::filesystem_error("criar a pasta do mundo", r.pasta, ec);
    }
    criou = true;
    nucleo::OpcoesEscrita op;
    op.modo_texto = false;
    nucleo::escrever_atomico(r.pasta / "level.dat", bytes, op);
    // r.modelo also guarantees that modelo_dir holds a value here. Besides the level file, only
    // the data packs come from the template; its terrain is not copied.
    if (r.modelo && fs::is_directory(fs::symlink_status(*modelo_dir / "datapacks", ec)))
      copiar_sem_atalhos(*modelo_dir / "datapacks", r.pasta / "datapacks");
  } catch (const std::exception& e) {
    // The error-code form keeps a failed clean-up from throwing out of the handler.
    if (criou) fs::remove_all(r.pasta, ec);
    // A fresh result, so that the caller does not receive the name, path or seed of a world that
    // was not made.
    ResultadoMundo f;
    f.erro = plataforma::motivo_atual();
    f.detalhe = falha_de(e);
    return f;
  }
  // The cached card still announces the number just used as the next one.
  MUNDO().mudar([](EstadoMundo& m) { m.cache.reset(); });
  r.ok = true;
  return r;
}

nucleo::awaitable<void> cmd_mundo(std::shared_ptr<const json> cfg, SaidaMundo saida) {
  // The lambda holds its own shared_ptr, which keeps the settings alive for as long as the pool
  // job runs.
  auto criar = [cfg] { return criar_mundo(*cfg); };
  const ResultadoMundo r = co_await nucleo::in_pool(std::move(criar));
  const double agora = nucleo::relogio().parede();
  if (!r.ok) {
    const std::string msg = r.erro == "pasta"
                                ? "Não achei a pasta do Minecraft. Abra o jogo uma vez (ou digite: mclog <pasta do "
                                  "jogo>, a que tem a pasta 'logs') e tente de novo."
                                : "Não consegui criar o mundo: " + r.erro + ".";
    MUNDO().mudar([&](EstadoMundo& m) {
      m.ok = false;
      m.msg = msg;
      m.quando = agora;
    });
    saida.log(msg);
    // The problem entry is what the panel's banner shows: the whole reason, in the user's words.
    saida.diario("MUNDO", msg, true);
    // The technical detail gets a line of its own, without the problem flag, so it stays out of
    // the message the user sees.
    if (!r.detalhe.empty()) saida.diario("MUNDO", "detalhe da falha ao criar o mundo: " + r.detalhe, false);
    co_return;
  }
  const std::string tipo = nucleo::minusculas(texto_de_chave_ou_padrao(*cfg, "mundo_novo_tipo", "vasto"));
  std::string tipo_txt = "mundo vasto";
  if (tipo == "plano") tipo_txt = "mundo plano";
  if (tipo == "normal") tipo_txt = "mundo normal";
  if (tipo == "amplificado") tipo_txt = "mundo amplificado";
  // With a template, the world type and switches from the settings were not applied, so the
  // message does not list them.
  std::string detalhe = r.modelo ? "com as configurações do seu mundo 'modelo'"
                                 : "(" + tipo_txt + (ligado(*cfg, "mundo_novo_cheats", true) ? ", cheats ligados" : "") +
                                       (ligado(*cfg, "mundo_novo_manter_inventario", false) ? ", mantém o inventário" : "") +
                                       ")";
  const std::string msg = "Mundo '" + r.nome + "' criado " + detalhe + ". No Minecraft: Um jogador, escolha '" + r.nome +
                          "'. Se a lista já estava aberta, saia dela e entre de novo.";
  // `ultimo` and `aguardando` are set only on success; after a failed attempt they still describe
  // the previous world.
  MUNDO().mudar([&](EstadoMundo& m) {
    m.ok = true;
    m.ultimo = r.nome;
    m.msg = msg;
    m.quando = agora;
    m.aguardando = true;
  });
  saida.log(msg);
  saida.diario("MUNDO",
               "mundo " + r.nome + " criado em " + nucleo::texto_do_caminho(r.pasta) + " (semente " +
                   std::to_string(r.seed) + ", " + (r.modelo ? "modelo" : "do zero") + ")",
               false);
  if (saida.anunciar && ligado(*cfg, "mundo_entrar_automatico", true))
    saida.anunciar(r.nome, nucleo::texto_do_caminho(r.pasta));
}

json mundo_info(const json& cfg, bool forcar) {
  // The card's 4 s cache follows time as it passes: a clock set back must not keep a stale card.
  const double agora = nucleo::relogio().monotonico();
  if (!forcar) {
    // The lambda needs its explicit return type because its two returns differ. A card stored at
    // 100.0 s is served at 103.9 and rebuilt at 104.0; until then changed settings show only with
    // `forcar`, which skips the lookup but still stores the new card.
    auto c = MUNDO().mudar([&](EstadoMundo& m) -> std::optional<json> {
      if (m.cache && agora - m.cache_t < 4.0) return m.cache;
      return std::nullopt;
    });
    if (c) return *c;
  }
  const auto saves = mundo_pasta_saves(cfg, false);
  std::error_code ec;
  const bool pasta_ok =
      saves && fs::is_directory(saves->parent_path().empty() ? fs::path(".") : saves->parent_path(), ec);
  json card = json::object();
  card["pasta_ok"] = pasta_ok;
  // These placeholders stay when the game folder is not found, so the card has the same keys
  // either way.
  card["proximo"] = nullptr;
  card["modelo"] = false;
  card["tipo"] = texto_de_chave_ou_padrao(cfg, "mundo_novo_tipo", "vasto");
  card["cheats"] = ligado(cfg, "mundo_novo_cheats", true);
  card["inventario"] = ligado(cfg, "mundo_novo_manter_inventario", false);
  card["usar_modelo"] = ligado(cfg, "mundo_usar_modelo", true);
  card["nome_proximo"] = "";
  card["entrar"] = ligado(cfg, "mundo_entrar_automatico", true);
  if (pasta_ok) {
    // A forecast, not a reservation: criar_mundo works the number out again and may move past it.
    const long long n = mundo_proximo_numero(*saves, &cfg);
    card["proximo"] = n;
    card["nome_proximo"] = mundo_nome_para(cfg, n);
    const std::string nome_modelo = texto_de_chave_ou_padrao(cfg, "mundo_modelo", "modelo");
    card["modelo"] = nome_simples(nome_modelo) && fs::is_regular_file(*saves / fs::u8path(nome_modelo) / "level.dat", ec);
  }
  MUNDO().mudar([&](EstadoMundo& m) {
    m.cache = card;
    m.cache_t = agora;
  });
  return card;
}

// Replaces the panel's message and its time, leaving `ok`, `ultimo` and `aguardando` as they were.
// The text is cut with a limit of 400.
void mundo_msg(const std::string& texto) {
  const double agora = nucleo::relogio().parede();
  MUNDO().mudar([&](EstadoMundo& m) {
    m.msg = nucleo::cortar(texto, 400);
    m.quando = agora;
  });
}

}  // namespace principal
