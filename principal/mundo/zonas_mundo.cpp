/*
 * Keeps the list of protected zones in the settings, both those typed by the player and the
 * automatic ones tied to a world, and asks the game whether a player stands in one. Changes go
 * through `config->alterar`, which edits the settings in memory, and the returned snapshot is then
 * passed to `salvar`. Automatic zones carry a world key built from the folder name and the seed in
 * the level file, and listing, cleaning and registering compare or write that key. The two in-game
 * checks build console commands and send them one after another through `run`, because later
 * commands depend on what earlier ones left in the game.
 */
#include "principal/mundo/zonas_mundo.hpp"

#include <cmath>
#include <stdexcept>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/jogo/zonas.hpp"
#include "programa/minecraft/nbt.hpp"

namespace principal {

namespace fs = std::filesystem;

namespace {

std::string numero_em_texto(long long v) { return std::to_string(v); }

// A missing or non-array entry is replaced with an empty array, so callers can append at once. The
// reference points into `cfg`: ordered_json keeps its keys in a vector, so adding another
// top-level key may move the entry and leave the reference dangling.
json& lista_de_zonas(json& cfg) {
  if (!cfg.contains("zonas_protegidas") || !cfg["zonas_protegidas"].is_array())
    cfg["zonas_protegidas"] = json::array();
  return cfg["zonas_protegidas"];
}

// A zone without the `auto` field counts as made by hand, which is what keeps it out of the
// cleaning below.
bool automatica(const json& e) {
  if (!e.is_object()) return false;
  auto it = e.find("auto");
  return it != e.end() && nucleo::verdadeiro(*it);
}

// The world key an automatic zone belongs to; none: every world.
std::optional<std::string> mundo_da_zona(const json& e) {
  // An absent field and a null one both mean every world. Other non-text values are turned into
  // text so they can still be compared with a key.
  auto it = e.find("mundo");
  if (it == e.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

// Goes by the name alone, ignoring case, so a zone made by hand and called "Stronghold norte"
// matches too.
bool zona_stronghold(const json& e) {
  if (!e.is_object()) return false;
  auto it = e.find("nome");
  std::string nome = it == e.end() ? "" : it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
  return nucleo::minusculas(nome).rfind("stronghold", 0) == 0;
}

// A missing coordinate reads as 0, but one that is present and unreadable throws, naming the field
// and its value.
long long coordenada(const json& e, const char* k) {
  auto it = e.find(k);
  if (it == e.end()) return 0;
  auto v = nucleo::para_inteiro(*it);
  if (!v) throw std::invalid_argument(std::string("coordenada ") + k + " inválida: " + nucleo::dumps(*it));
  return *v;
}

std::string faixa(const Quadrado& q) {
  return "X " + numero_em_texto(q.x1) + " a " + numero_em_texto(q.x2) + " e Z " + numero_em_texto(q.z1) + " a " + numero_em_texto(q.z2);
}

// A plain folder name: not empty, not "." or "..", no separator.
bool nome_de_pasta_simples(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find('\\') == std::string::npos && s.find('\0') == std::string::npos;
}

}  // namespace

// ---- zones

void show_zones(const AmbienteMundo& a, const json& cfg) {
  const auto zonas = valid_zones(cfg);
  auto it = cfg.find("bloquear_end");
  a.log(std::string("End bloqueado: ") + (it != cfg.end() && nucleo::verdadeiro(*it) ? "SIM" : "não"));
  if (zonas.empty()) {
    a.log("Nenhuma zona protegida. Fique perto da Stronghold e digite: proteger");
    return;
  }
  for (std::size_t i = 0; i < zonas.size(); ++i) {
    const Zona& z = zonas[i];
    const Quadrado q = zone_box(z);
    a.log("Zona " + numero_em_texto(static_cast<long long>(i + 1)) + ": '" + z.nome + "' centro X=" + numero_em_texto(z.x) + " Z=" + numero_em_texto(z.z) +
          " raio=" + numero_em_texto(z.raio) + " -> protege de X " + numero_em_texto(q.x1) + " a " + numero_em_texto(q.x2) + " e Z " + numero_em_texto(q.z1) + " a " + numero_em_texto(q.z2));
  }
}

nucleo::awaitable<void> cmd_proteger(const AmbienteMundo& a, std::vector<std::string> args) {
  if (!args.empty()) {
    const std::string w = nucleo::minusculas(args[0]);
    if (w == "stronghold" || w == "fortaleza") {
      // Calling an empty std::function would throw, so the missing search is answered with a hint
      // instead.
      if (!a.proteger_stronghold) {
        a.log("A busca da stronghold ainda não faz parte deste programa. Fique perto dela e digite: proteger");
        co_return;
      }
      co_await a.proteger_stronghold(std::move(args));
      co_return;
    }
  }
  std::vector<double> nums;
  for (const auto& w : args) {
    std::string t = w;
    // A comma is a decimal mark here, not a separator: "10,5" becomes 10.5, and X and Z must come
    // as two words.
    for (char& c : t)
      if (c == ',') c = '.';
    const auto v = nucleo::ler_real(t);
    // Infinite, not-a-number or absurd values give no centre or radius: the usage line.
    if (!v || !std::isfinite(*v) || std::fabs(*v) >= 1e15) {
      a.imprimir("Use: proteger   ou   proteger 150   ou   proteger <x> <z> [raio]");
      co_return;
    }
    nums.push_back(*v);
  }
  const auto cfg0 = a.config->ler();
  const auto padrao = nucleo::para_inteiro(cfg0->value("raio_padrao_protecao", json(120)));
  if (!padrao) throw std::invalid_argument("raio_padrao_protecao inválido no config.json");
  long long x, z, raio;
  // Two or more numbers are a centre with an optional radius. A single number is a radius around
  // the player, and none means the default radius there.
  if (nums.size() >= 2) {
    // floor gives the block that holds the point also below zero: -0.5 lies in block -1, where
    // truncation would give 0.
    x = static_cast<long long>(std::floor(nums[0]));
    z = static_cast<long long>(std::floor(nums[1]));
    raio = nums.size() >= 3 ? static_cast<long long>(std::trunc(nums[2])) : *padrao;
  } else {
    // The reader runs on a worker thread, so it owns a copy of the function and shares ownership
    // of the settings snapshot.
    auto ler = [p = a.posicao, cfg0] { return p ? p(*cfg0) : std::nullopt; };
    const auto pos = co_await nucleo::in_pool(std::move(ler));
    if (!pos) {
      a.log("Não consegui ler sua posição. Aperte F3 no jogo, anote X e Z e digite: proteger <x> <z>   (ex.: proteger "
            "-350 1200)");
      co_return;
    }
    x = static_cast<long long>(std::floor((*pos)[0]));
    z = static_cast<long long>(std::floor((*pos)[2]));
    raio = nums.empty() ? *padrao : static_cast<long long>(std::trunc(nums[0]));
  }
  // Applies to the configured default as well: 3 becomes 8 and 5000 becomes 2000.
  raio = std::clamp<long long>(raio, 8, 2000);
  std::string nome;
  auto nova = a.config->alterar([&](json& cfg) {
    json& lista = lista_de_zonas(cfg);
    // The number counts all stored entries, automatic ones included: with two in the list the new
    // one is "zona 3".
    nome = "zona " + numero_em_texto(static_cast<long long>(lista.size() + 1));
    lista.push_back(json{{"nome", nome}, {"x", x}, {"z", z}, {"raio", raio}});
  });
  a.salvar(*nova);
  const auto zonas = valid_zones(*nova);
  // The new zone was appended last, so this relies on `valid_zones` keeping the stored order.
  const Quadrado q = zone_box(zonas.back());
  a.log("PROTEGIDO: " + nome + " em X=" + numero_em_texto(x) + " Z=" + numero_em_texto(z) + ". Nenhum pedido troca blocos de " + faixa(q) +
        " (qualquer altura). Salvo no config.json.");
  a.log("Dica: faça isso no Overworld. No Nether, a mesma coordenada também fica travada.");
}

// ---- the world key

std::optional<long long> semente_do_level(std::string_view bytes) {
  try {
    const programa::nbt::Compound raiz = programa::nbt::nbt_ler(bytes);
    const auto* data = raiz.achar("Data");
    if (!data || data->tipo != programa::nbt::COMPOUND) return std::nullopt;
    const auto inteiro = [](const programa::nbt::Tag* t) -> std::optional<long long> {
      // Accepts the integer tags from byte to long; a text or floating-point tag gives no seed.
      if (!t || t->tipo < programa::nbt::BYTE || t->tipo > programa::nbt::LONG) return std::nullopt;
      return t->valor.inteiro();
    };
    // Once this compound holds a `seed`, its result is final: a seed of the wrong type gives none
    // and does not fall back to `RandomSeed`.
    if (const auto* wgs = data->compound().achar("WorldGenSettings");
        wgs && wgs->tipo == programa::nbt::COMPOUND && wgs->compound().contem("seed"))
      return inteiro(wgs->compound().achar("seed"));
    return inteiro(data->compound().achar("RandomSeed"));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An empty or absent name gives an empty record. Otherwise the key starts as the bare name and
// gains the seed only if the file can be read: "Mundo" with seed -42 becomes "Mundo:-42". Any
// failure leaves the bare name.
ChaveMundo chave_do_mundo(const std::optional<std::string>& nome, const std::optional<fs::path>& raiz) {
  if (!nome || nome->empty()) return {};
  ChaveMundo r{nome, nome};
  // The name becomes part of a path, so one with a separator or ".." must not lead the read
  // outside `saves`.
  if (!raiz || !nome_de_pasta_simples(*nome)) return r;
  try {
    const fs::path p = *raiz / "saves" / fs::u8path(*nome) / "level.dat";
    std::error_code ec;
    // A level file is a few kilobytes; anything huge is not one.
    const auto tam = fs::file_size(p, ec);
    if (ec || tam > (16u << 20)) return r;
    if (auto s = semente_do_level(nucleo::ler_bytes(p))) *r.chave += ":" + std::to_string(*s);
  } catch (const std::exception&) {
  }
  return r;
}

ChaveMundo _mundo_atual() {
  const auto d = MCV().copia();
  return chave_do_mundo(d.mundo, d.raiz);
}

// ---- automatic stronghold zones

std::vector<json> _sh_zonas_do_mundo(const json& cfg, const std::optional<std::string>& chave) {
  std::vector<json> r;
  auto it = cfg.find("zonas_protegidas");
  if (it == cfg.end() || !it->is_array()) return r;
  for (const auto& e : *it) {
    if (!automatica(e)) continue;
    const auto m = mundo_da_zona(e);
    // Without a current key, just the zones that belong to every world are returned.
    if (!m || (chave && *m == *chave)) r.push_back(e);
  }
  return r;
}

int _sh_limpar_automaticas(const AmbienteMundo& a, const std::optional<std::string>& so_de_outros) {
  int removidas = 0;
  auto nova = a.config->alterar([&](json& cfg) {
    json& lista = lista_de_zonas(cfg);
    json fica = json::array();
    for (auto& e : lista) {
      bool vai = automatica(e);
      if (vai && so_de_outros) {
        const auto m = mundo_da_zona(e);
        // A zone with no world belongs to every world, so it survives a cleaning limited to other
        // worlds.
        vai = m && *m != *so_de_outros;
      }
      if (vai)
        ++removidas;
      else
        fica.push_back(std::move(e));
    }
    // Kept entries were moved out of the old list one by one, so it must be replaced as a whole;
    // their order is unchanged.
    lista = std::move(fica);
  });
  if (removidas > 0) a.salvar(*nova);
  return removidas;
}

int _sh_registrar(const AmbienteMundo& a, const std::vector<std::pair<long long, long long>>& achadas, long long raio,
                  const std::optional<std::string>& chave) {
  int novas = 0;
  std::vector<std::string> linhas;
  std::exception_ptr falha;
  auto nova = a.config->alterar([&](json& cfg) {
    json& lista = lista_de_zonas(cfg);
    try {
      for (const auto& [X, Z] : achadas) {
        bool perto = false;
        // Zones added for earlier positions are already in the list, so two found positions close
        // together yield one zone.
        for (auto& e : lista) {
          if (!zona_stronghold(e)) continue;
          // Nearness is a square test on each axis: a zone at X=1000 matches a find at 1063 but
          // not at 1064, whatever Z says.
          if (std::llabs(coordenada(e, "x") - X) >= 64 || std::llabs(coordenada(e, "z") - Z) >= 64) continue;
          perto = true;
          // A zone made by hand, or one without a world, is taken over and tied to this world. An
          // automatic zone that already names a world keeps it, even if it is another one. The
          // centre and radius stay as they were.
          if (!automatica(e) || !mundo_da_zona(e)) {
            e["auto"] = true;
            e["mundo"] = chave ? json(*chave) : json(nullptr);
          }
        }
        if (perto) continue;
        // Counts the zones with a stronghold name: the first is plain "stronghold", and with one
        // present the next is "stronghold 2".
        long long k = 0;
        for (const auto& e : lista) k += zona_stronghold(e);
        const std::string nome = k == 0 ? "stronghold" : "stronghold " + numero_em_texto(k + 1);
        lista.push_back(json{{"nome", nome}, {"x", X}, {"z", Z}, {"raio", raio}, {"auto", true},
                             {"mundo", chave ? json(*chave) : json(nullptr)}});
        ++novas;
        // The line is written after the change: no console line while the settings are locked.
        const Quadrado q = zone_box(Zona{nome, X, Z, std::max<long long>(1, raio)});
        linhas.push_back("STRONGHOLD PROTEGIDA em X=" + numero_em_texto(X) + " Z=" + numero_em_texto(Z) + ": nenhum pedido troca blocos de " +
                         faixa(q) + ", em qualquer altura.");
      }
    } catch (...) {
      // What was added stays in memory; it reaches the file with the next save.
      falha = std::current_exception();
    }
  });
  // Zones added before a failure are still reported; the rethrow then skips the save.
  for (const auto& l : linhas) a.log(l);
  if (falha) std::rethrow_exception(falha);
  a.salvar(*nova);
  return novas;
}

// ---- checks in the game

nucleo::awaitable<void> cmd_verificar(const AmbienteMundo& a) {
  const auto cfg = a.config->ler();
  const std::string p = jogador_cmd(*cfg);  // a nick with a blank goes quoted
  // A failing read counts as no position, so the in-game part of the check still runs.
  auto ler = [pos = a.posicao, cfg]() -> std::optional<std::array<double, 3>> {
    try {
      return pos ? pos(*cfg) : std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  const auto pos = co_await nucleo::in_pool(std::move(ler));
  if (!pos) {
    a.log("Posição: o programa NÃO consegue ler (a proteção vale só pelas regras do jogo).");
  } else {
    const auto z = zone_hit(*cfg, *pos);
    a.log("Posição lida: X=" + numero_em_texto(nucleo::arredondar((*pos)[0])) + " Y=" + numero_em_texto(nucleo::arredondar((*pos)[1])) +
          " Z=" + numero_em_texto(nucleo::arredondar((*pos)[2])) + " -> " +
          (z ? "DENTRO da zona '" + z->nome + "'" : std::string("fora das zonas protegidas")));
  }
  // Serialising through JSON escapes quotes in a zone name, which would otherwise break the
  // command.
  auto msg = [](const std::string& texto, const char* cor) {
    return nucleo::dumps(json{{"text", "[Proteção] " + texto}, {"color", cor}});
  };
  std::vector<std::string> linhas;
  linhas.push_back(guard_prefix(*cfg) + "tellraw " + p + " " + msg("AQUI o programa PODE trocar blocos", "green"));
  // The `distance` argument limits the selector to players in the dimension where the command
  // runs; a bare `@a` would match players in every dimension.
  if (nucleo::verdadeiro(cfg->value("bloquear_end", json(false))))
    linhas.push_back("execute in minecraft:the_end if entity @a[distance=0..] run tellraw " + p + " " +
                     msg("você está no END: pedidos BLOQUEADOS", "red"));
  // The range starts at 1, so a score of 0 or an unset one prints nothing.
  if (nucleo::verdadeiro(cfg->value("stronghold_ao_vivo", json(false))))
    linhas.push_back("execute as " + p + " at @s if score #tfsh tfsh matches 1.." + numero_em_texto(sh_raio_vivo(*cfg)) +
                     " run tellraw " + p + " " + msg("Stronghold PERTO: pedidos BLOQUEADOS", "red"));
  // `at @s` moves the command to the player's own place and dimension before the zone's selector
  // is tested.
  for (const auto& zona : valid_zones(*cfg))
    linhas.push_back("execute as " + p + " at @s if entity " + zone_selector(zona) + " run tellraw " + p + " " +
                     msg("zona '" + zona.nome + "': pedidos BLOQUEADOS", "red"));
  for (auto& l : linhas) co_await a.run(cfg, std::move(l), 1);
  a.log("Olhe o chat do Minecraft: deve aparecer UMA mensagem (verde = pode trocar, vermelha = bloqueado).");
}

nucleo::awaitable<void> cmd_chunk(const AmbienteMundo& a) {
  const auto cfg = a.config->ler();
  const std::string p = jogador_cmd(*cfg);  // a nick with a blank goes quoted
  for (auto& c : build_marker_commands(*cfg)) {
    // Tests whether there was a reply, not its text: an empty reply still counts as an answer.
    if (!co_await a.run(cfg, std::move(c), 0)) {
      a.log("O mod não respondeu. O jogo está aberto, com o mundo carregado?");
      co_return;
    }
  }
  // The `nbt` parts are filled in by the game from the marker's position when the message is sent,
  // so the marker must exist by then.
  const json linha = json::array({
      {{"text", "[Chunk] ela começa em X="}, {"color", "green"}},
      {{"nbt", "Pos[0]"}, {"entity", MARCADOR}, {"color", "aqua"}},
      {{"text", "  Z="}, {"color", "green"}},
      {{"nbt", "Pos[2]"}, {"entity", MARCADOR}, {"color", "aqua"}},
      {{"text", "  e vai 16 blocos para + X e + Z"}, {"color", "green"}},
  });
  co_await a.run(cfg, "tellraw " + p + " " + nucleo::dumps(linha), 1);
  // Must follow the message, which reads the marker; removing it here keeps it from staying in the
  // world.
  co_await a.run(cfg, "kill @e[type=minecraft:marker,tag=tfchunk]", 0);
  a.log("Olhe o chat do Minecraft. Aperte F3+G no jogo: as linhas verdes mostram as bordas da chunk e o X/Z do canto "
        "deve bater com o que apareceu no chat.");
}

}  // namespace principal
