/*
 * Asks the running game where its Strongholds are, by sending locate commands from several points,
 * and registers the positions as automatic protected zones. A search takes each answer from the
 * command's reply or, failing that, from the game's log, and merges positions that lie close
 * together. The console command and the endless watch loop both go through the same search, whose
 * `buscando` flag in the shared state lets one run at a time. The watch also notices a change of
 * world, drops zones of the previous one and spaces out its retries. A second loop keeps the
 * configured player name in step with the one the game logs.
 */
#include "principal/mundo/stronghold.hpp"

#include <algorithm>
#include <limits>
#include <cmath>
#include <set>

#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "principal/jogo/guarda.hpp"
#include "programa/minecraft/nome_jogador.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "principal/comum/segundos.hpp"
#include "principal/comum/texto_falha.hpp"

namespace principal {

namespace {

nucleo::awaitable<void> pausa(const AmbienteMundo& a, double s) {
  if (a.dormir)
    co_await a.dormir(s);
  else
    co_await nucleo::dormir(s);
}
std::string sh_n(long long v) { return std::to_string(v); }

bool cfg_liga(const json& cfg, const char* k, bool padrao) {
  auto it = cfg.find(k);
  return it == cfg.end() ? padrao : nucleo::verdadeiro(*it);
}

// Six points 60 degrees apart on a circle of radius 2000 around the origin: 1000² + 1732² is about
// 2000².
const std::vector<PontoXZ> SH_ANEL = {{2000, 0}, {1000, 1732}, {-1000, 1732}, {-2000, 0}, {-1000, -1732}, {1000, -1732}};
// Seconds to wait after each failed automatic search. The list's length is also the limit on
// failed attempts, so adding an entry adds a try.
const std::vector<double> SH_ATRASOS = {20, 40, 80, 160};

double distancia(const PontoXZ& a, double x, double z) { return std::hypot(static_cast<double>(a.first) - x, static_cast<double>(a.second) - z); }

std::string frase_vivo(const json& cfg) {
  return "Stronghold protegida ao vivo (barra a menos de " + sh_n(sh_raio_vivo(cfg)) + " blocos dela)";
}

// The automatic zones (records with a true `auto`) of the list, every world.
std::vector<json> automaticas(const json& cfg) {
  std::vector<json> r;
  auto it = cfg.find("zonas_protegidas");
  if (it == cfg.end() || !it->is_array()) return r;
  for (const auto& e : *it)
    if (e.is_object() && e.contains("auto") && nucleo::verdadeiro(e["auto"])) r.push_back(e);
  return r;
}

nucleo::awaitable<void> silenciar(const AmbienteMundo& a, std::shared_ptr<const json> cfg) {
  if (!cfg_liga(*cfg, "silenciar_comandos", true)) co_return;
  // Both rules stop the game from showing command output in the chat; procurar_strongholds turns
  // the first one back on while it needs the answers.
  co_await a.run(cfg, "gamerule sendCommandFeedback false", 0);
  co_await a.run(cfg, "gamerule logAdminCommands false", 0);
}

std::string dec(double d) { return d == std::floor(d) ? sh_n(static_cast<long long>(d)) : nucleo::repr_real(d); }

// No position came back, neither in the reply nor in the log.
bool sem_posicao(std::string_view m) { return m == "vazia" || m == "estranha" || m == "cortada" || m == "tempo"; }

}  // namespace

// One instance, built on first use and shared by the command and the watch; several changes that
// belong together go in a single `mudar`.
RegistroSH& SH() {
  static RegistroSH r;
  return r;
}

// Tries the patterns from the strictest to the loosest and takes the first whose two numbers are
// both in range. "[1234, ~, -567]" gives X 1234 and Z -567; the height, "~" or a number, is
// skipped.
std::optional<PontoXZ> _parse_locate(std::string_view texto) {
  static const nucleo::Regex P[] = {
      nucleo::Regex(R"(\[\s*(-?\d+)\s*,\s*~\s*,\s*(-?\d+)\s*\])"),
      nucleo::Regex(R"(\[\s*(-?\d+)\s*,\s*-?\d+\s*,\s*(-?\d+)\s*\])"),
      nucleo::Regex(R"(x\s*[=:]\s*(-?\d+)[^\d\-]{1,30}z\s*[=:]\s*(-?\d+))", nucleo::Regex::IGNORAR_CAIXA),
      nucleo::Regex(R"((-?\d+)[^\d\-~]{1,60}~[^\d\-~]{1,60}(-?\d+))"),
  };
  // A coordinate is read only when it fits: more than eight digits can never be below 30000000.
  auto ler = [](const std::string& g) -> std::optional<long long> {
    // The sign and leading zeros go before the length test, so "-0001732" counts as four digits
    // and gives -1732.
    std::string_view d = g;
    const bool neg = !d.empty() && d[0] == '-';
    if (neg) d.remove_prefix(1);
    while (d.size() > 1 && d[0] == '0') d.remove_prefix(1);
    if (d.empty() || d.size() > 8) return std::nullopt;
    long long v = 0;
    for (char c : d) {
      if (c < '0' || c > '9') return std::nullopt;  // \d may be a digit of another script
      v = v * 10 + (c - '0');
    }
    // Eight digits can still exceed the limit, as 30000000 itself does, so the value is tested as
    // well as the length.
    if (v >= 30000000) return std::nullopt;
    return neg ? -v : v;
  };
  for (const auto& re : P) {
    auto m = re.search(texto);
    if (!m) continue;
    auto x = ler(m->grupo(1)), z = ler(m->grupo(2));
    if (x && z) return PontoXZ{*x, *z};
  }
  return std::nullopt;
}

// Asks from one point and returns a position with its source ("resposta" or "log"), or no position
// with a reason code. The callers branch on these exact codes, so a new one needs a place in
// procurar_strongholds and _sh_texto_falha.
nucleo::awaitable<Locate> _locate_ponto(const AmbienteMundo& a, std::shared_ptr<const json> cfg, long long cx, long long cz) {
  // On the monotonic clock, as the log's locate lines are: a change of the computer's time
  // neither stretches the wait nor hides the answer.
  const double t0 = segundos::monotonico();
  // `positioned` makes the game search from this point rather than from where the command runs,
  // and the dimension is fixed because Strongholds generate in the Overworld.
  const auto r = co_await a.run(cfg, "execute in minecraft:overworld positioned " + sh_n(cx) + " 64 " + sh_n(cz) +
                                         " run locate structure minecraft:stronghold", 0);
  if (!r) co_return Locate{std::nullopt, "sem-mod"};
  // A refusal (a world without cheats, the mod's error) is no answer the log could bring later, and
  // its numbers (the command's own, in its "<--[HERE]" line) are no position. A cut reply or a
  // time-out is no refusal: the game took the search, and its answer may still reach the log.
  const auto rec = programa::minecraft::recusa_do_jogo(*r);
  const bool talvez = ::modulos::modo_fila::pode_ter_rodado(r);
  const bool cortada = talvez && rec->de == programa::minecraft::DeQuem::canal;
  if (rec && !talvez) co_return Locate{std::nullopt, "recusou:" + rec->frase()};
  // A page (a proxy's, a router's) is not the game's: its numbers are no position either; the
  // game's answer may still reach the log.
  // A bare "[x, ~, z]" is the answer in a mod's short form, not a document.
  const std::string_view t = programa::minecraft::detalhe::sem_marcas(*r);
  const bool do_jogo = !talvez && (!programa::minecraft::detalhe::interno(t) ||
                                    (t.starts_with('[') && !programa::minecraft::detalhe::interno(t.substr(1))));
  if (do_jogo)
    if (auto p = _parse_locate(*r)) co_return Locate{p, "resposta"};
  // The first letter is left out so that both "Could not find" and "could not find" match.
  if (do_jogo && (r->find("ould not find") != std::string::npos ||
                  nucleo::minusculas(*r).find("não encontr") != std::string::npos))
    co_return Locate{std::nullopt, "nao-existe"};
  // The reply held no usable position, so the log is polled every 0.4 s for up to 4.5 s.
  const double prazo = segundos::monotonico() + 4.5;
  while (segundos::monotonico() < prazo) {
    const auto linhas = a.linhas_locate ? a.linhas_locate() : std::deque<std::pair<double, std::string>>{};
    for (const auto& l : linhas) {
      // Half a second of slack admits a line stamped just before t0; older lines answer an earlier
      // search.
      if (l.first < t0 - 0.5) continue;
      if (auto p = _parse_locate(l.second)) {
        // The used line is handed back to be consumed: the next point is asked after only 0.25 s,
        // inside the half second of slack, and could otherwise take this line as its own answer.
        if (a.consumir_locate) a.consumir_locate(l);
        co_return Locate{p, "log"};
      }
    }
    // When the log is not being followed no new line will come, so a single look is enough.
    if (!a.segue_log || !a.segue_log()) break;
    co_await pausa(a, 0.4);
  }
  // The order matters: a reply that was cut or timed out is named as such first, because the
  // search may have run; only then is the reply judged by being empty or not.
  co_return Locate{std::nullopt, cortada ? "cortada" : talvez ? "tempo" : r->empty() ? "vazia" : "estranha"};
}

// Turns a reason code into the sentence for the panel and the console. A refusal carries the
// game's own words after "recusou:", whose eight characters substr(8) skips; an absent or unlisted
// code gets the general sentence.
std::string _sh_texto_falha(const std::optional<std::string>& motivo) {
  const std::string m = motivo.value_or("");
  if (sem_posicao(m))
    return std::string(m == "cortada" ? "A resposta do jogo à busca da Stronghold veio cortada: a busca pode ter rodado."
                       : m == "tempo" ? "O jogo demorou demais para responder à busca da Stronghold: a busca pode ter rodado."
                                      : "O jogo não devolveu a posição da Stronghold.") +
           " No jogo aperte T e role o chat: a resposta do /locate pode ter "
           "aparecido lá agora. Anote o 1º e o último número (X e Z) e digite no console (aba Painel): proteger X Z 128";
  if (m == "nao-existe") return "Este mundo não tem Stronghold por perto (ou não tem estruturas).";
  if (m.starts_with("recusou:"))
    return "A busca da Stronghold não rodou: " + m.substr(8) +
           ". Ligue os cheats do mundo (ou dê permissão de operador ao jogador) e procure de novo, ou digite no console "
           "(aba Painel): proteger X Z 128";
  if (m == "sem-mod") return "O Minecraft não respondeu à busca.";
  return "Não consegui achar a Stronghold.";
}

// Runs one whole search: claims the flag, asks from each point, restores the chat rule, frees the
// flag, then registers what was found. `so_perto` limits it to the player's position. An empty
// `achadas` means failure, with the reason in `motivo` when one is known.
nucleo::awaitable<Busca> procurar_strongholds(const AmbienteMundo& a, bool so_perto, std::optional<long long> raio_dado) {
  Busca b;
  const auto cfg = a.config->ler();
  // Busy test and set with no waiting point between them: two searches never overlap.
  long long raio;
  // A given radius of 0 counts as none and the configured one is used. An unreadable setting
  // throws here, before the flag is claimed, so the flag is not left set.
  if (raio_dado && *raio_dado != 0) {
    raio = *raio_dado;
  } else {
    auto r = nucleo::para_inteiro(cfg->value("raio_stronghold", json(128)));
    if (!r) throw std::invalid_argument("raio_stronghold inválido no config.json");
    raio = *r;
  }
  const bool ocupado = SH().mudar([](EstadoSH& s) {
    if (s.buscando) return true;
    s.buscando = true;
    s.estado = "procurando";
    s.msg = "Procurando a Stronghold...";
    return false;
  });
  if (ocupado) {
    b.motivo = "ocupado";
    co_return b;
  }
  const bool silenciado = cfg_liga(*cfg, "silenciar_comandos", true);
  int sem_resposta = 0;
  std::set<std::string> fontes;
  std::exception_ptr falha;
  try {
    // The answer to locate is command feedback, which silenciar switched off, so the rule must be
    // on while the points are asked.
    if (silenciado) co_await a.run(cfg, "gamerule sendCommandFeedback true", 0);
    std::vector<PontoXZ> pontos;
    // The position is read on the pool so that the loop does not wait for it; the lambda holds its
    // own copies of the function and the configuration.
    auto ler = [p = a.posicao, cfg]() -> std::optional<std::array<double, 3>> { return p ? p(*cfg) : std::nullopt; };
    // Rounding down keeps negative coordinates in their own block: -0.5 becomes -1, where a plain
    // cast would give 0.
    if (auto pos = co_await nucleo::in_pool(std::move(ler)))
      pontos.emplace_back(static_cast<long long>(std::floor((*pos)[0])), static_cast<long long>(std::floor((*pos)[2])));
    if (!so_perto) {
      pontos.emplace_back(0, 0);
      pontos.insert(pontos.end(), SH_ANEL.begin(), SH_ANEL.end());
    }
    // These points are remembered so that _sh_passo can tell when the player has gone far from
    // them. A full search starts the list anew, a near one adds to it.
    SH().mudar([&](EstadoSH& s) {
      if (so_perto)
        s.pontos.insert(s.pontos.end(), pontos.begin(), pontos.end());
      else
        s.pontos = pontos;
    });
    for (const auto& [cx, cz] : pontos) {
      const Locate l = co_await _locate_ponto(a, cfg, cx, cz);
      // Without the mod or with a refusal the remaining points are not asked.
      if (l.fonte_ou_motivo == "sem-mod" || l.fonte_ou_motivo.starts_with("recusou:")) {
        b.motivo = l.fonte_ou_motivo;
        break;
      }
      if (sem_posicao(l.fonte_ou_motivo)) {
        // The count covers the whole search, not a streak. Two silent points end it while nothing
        // is found; after a find, silent points are merely skipped.
        if (++sem_resposta >= 2 && b.achadas.empty()) {
          b.motivo = l.fonte_ou_motivo;
          break;
        }
        continue;
      }
      // The reason is kept but the other points are still asked, since one of them may find a
      // Stronghold.
      if (l.fonte_ou_motivo == "nao-existe") {
        b.motivo = "nao-existe";
        continue;
      }
      fontes.insert(l.fonte_ou_motivo);
      // The codes without a position were all handled above, so `pos` is set here.
      const PontoXZ p = *l.pos;
      // Neighbouring points often lead to the same Stronghold. Positions less than 96 blocks apart
      // count as one: (1200, -300) and (1210, -290) are about 14 apart, so the second is dropped.
      const bool mesma = std::any_of(b.achadas.begin(), b.achadas.end(), [&](const PontoXZ& q) {
        return distancia(q, static_cast<double>(p.first), static_cast<double>(p.second)) < 96;
      });
      if (!mesma) b.achadas.push_back(p);
      co_await pausa(a, 0.25);
    }
  } catch (...) {
    // C++ does not allow co_await inside a handler, so the failure is kept and thrown again after
    // the chat rule and the flag are restored.
    falha = std::current_exception();
  }
  // Restored whichever way the search ended; a failure of this command itself is ignored.
  std::exception_ptr parada;
  if (silenciado) {
    try {
      co_await a.run(cfg, "gamerule sendCommandFeedback false", 0);
    } catch (...) {
      // A request to stop is no ordinary failure and must still reach the caller.
      if (nucleo::falha_de_parada(std::current_exception())) parada = std::current_exception();
    }
  }
  // Cleared before anything is thrown again; otherwise every later search would answer "ocupado".
  SH().mudar([](EstadoSH& s) { s.buscando = false; });
  if (falha) std::rethrow_exception(falha);
  if (parada) std::rethrow_exception(parada);

  if (b.achadas.empty()) {
    // A refused search counts as a silent one: the automatic search gives up after two.
    const bool mudo = b.motivo && (sem_posicao(*b.motivo) || b.motivo->starts_with("recusou:"));
    SH().mudar([&](EstadoSH& s) {
      if (mudo) ++s.mudo;
      ++s.tentativas;
    });
    co_return b;
  }
  auto ler_mundo = [f = a.mundo_atual] { return f ? f() : ChaveMundo{}; };
  const ChaveMundo mundo = co_await nucleo::in_pool(std::move(ler_mundo));
  // With no key the world cannot be identified, so its Strongholds serve instead: if none found
  // lies within 96 blocks of an automatic zone, the zones are taken to belong to another world and
  // are removed. This must come before the new zones are registered, which would match themselves.
  if (SH().copia().verificar && !mundo.chave) {
    const auto autos = automaticas(*a.config->ler());
    bool alguma_perto = false;
    for (const auto& z : autos)
      for (const auto& p : b.achadas) {
        const auto zx = nucleo::para_inteiro(z.value("x", json(0))).value_or(0);
        const auto zz = nucleo::para_inteiro(z.value("z", json(0))).value_or(0);
        alguma_perto |= distancia(p, static_cast<double>(zx), static_cast<double>(zz)) < 96;
      }
    if (!autos.empty() && !alguma_perto) {
      const int tiradas = _sh_limpar_automaticas(a);
      a.log("Mundo diferente do último: tirei " + sh_n(tiradas) + " proteção(ões) de Stronghold que não valem aqui.");
    }
  }
  b.novas = _sh_registrar(a, b.achadas, raio, mundo.chave);
  const std::size_t nz = _sh_zonas_do_mundo(*a.config->ler(), mundo.chave).size();
  // When no zone is listed for this world, the message counts the positions just found.
  const std::size_t total = nz ? nz : b.achadas.size();
  // Success clears both failure counters and the pending check, and `t_ok` holds off another
  // automatic search for 30 s.
  SH().mudar([&](EstadoSH& s) {
    s.estado = "ok";
    s.tentativas = 0;
    s.mudo = 0;
    s.verificar = false;
    s.t_ok = segundos::monotonico();
    s.mundo = mundo.nome;
    s.chave = mundo.chave;
    s.msg = "Stronghold protegida (" + sh_n(static_cast<long long>(total)) + " " + (total == 1 ? "local" : "locais") + ")";
  });
  std::string fs_txt, pos_txt;
  for (const auto& f : fontes) fs_txt += (fs_txt.empty() ? "" : "/") + f;
  for (const auto& [x, z] : b.achadas) pos_txt += (pos_txt.empty() ? "" : ", ") + ("X=" + sh_n(x) + " Z=" + sh_n(z));
  if (a.diario)
    a.diario("STRONGHOLD",
             "protegidas " + sh_n(static_cast<long long>(b.achadas.size())) + " strongholds (" + sh_n(b.novas) +
                 " novas) lidas por " + fs_txt + ": " + pos_txt,
             false);
  co_return b;
}

nucleo::awaitable<void> cmd_proteger_stronghold(const AmbienteMundo& a, std::vector<std::string> args) {
  std::optional<long long> raio;
  if (args.size() >= 2) {
    const auto v = nucleo::ler_inteiro(args[1]);
    if (!v) {
      a.imprimir("Use: proteger stronghold   ou   proteger stronghold 150");
      co_return;
    }
    // The radius is brought into 8 to 2000: 5 becomes 8 and 5000 becomes 2000.
    raio = std::clamp<long long>(*v, 8, 2000);
  }
  const auto cfg = a.config->ler();
  // In live mode nothing is searched or stored, so the command only measures, when it can, and
  // explains.
  if (cfg_liga(*cfg, "stronghold_ao_vivo", false)) {
    if (a.medir_vivo) co_await a.medir_vivo(cfg);
    const std::string r = sh_n(sh_raio_vivo(*cfg));
    SH().mudar([&](EstadoSH& s) {
      s.estado = "ok";
      s.msg = frase_vivo(*cfg);
    });
    a.log("A Stronghold já é protegida AO VIVO: antes de cada pedido o Minecraft mede a distância até a mais próxima e "
          "barra quando está a menos de " + r +
          " blocos (mundo novo também). Digite 'verificar' para ver no chat do jogo se aqui pode ou não. (Para usar o "
          "jeito antigo, de procurar e anotar a posição, ponha \"stronghold_ao_vivo\": false no config.json.)");
    co_return;
  }
  // This test only gives a quick message; the one that decides is inside procurar_strongholds,
  // where testing and setting are a single step.
  if (SH().copia().buscando) {
    a.log("Já estou procurando a Stronghold, aguarde alguns segundos...");
    co_return;
  }
  a.log("Procurando a Stronghold (no Overworld; pode ser de qualquer lugar do mundo)...");
  const Busca b = co_await procurar_strongholds(a, false, raio);
  if (!b.achadas.empty()) {
    if (b.novas == 0) a.log("As Strongholds achadas já estavam protegidas.");
    if (a.diario) a.diario("STRONGHOLD", "protegida pelo botão/comando", false);
    co_return;
  }
  const std::string frase = _sh_texto_falha(b.motivo);
  // "falhou" also stops the automatic retries, until the game stops answering, the world changes
  // or a later search succeeds.
  SH().mudar([&](EstadoSH& s) {
    s.estado = "falhou";
    s.msg = frase;
  });
  a.log(frase);
  // The errors board shows this line: the reason in words, not the search's own codes.
  const std::string m = b.motivo.value_or("");
  const std::string curto = m.starts_with("recusou:")          ? m.substr(8)
                            : m == "nao-existe"                ? "o mundo não tem Stronghold por perto"
                            : m == "sem-mod"                   ? "o Minecraft não respondeu à busca"
                            : m == "cortada"                   ? "a resposta do jogo veio cortada e a posição não apareceu no log"
                            : m == "tempo"                     ? "o jogo demorou demais para responder e a posição não apareceu no log"
                            : m == "vazia" || m == "estranha" ? "o jogo não devolveu a posição"
                                                               : "o jogo não deu a posição";
  if (a.diario) a.diario("STRONGHOLD", "não consegui achar a Stronghold (" + curto + ")", true);
}

// One round of the watch. It goes through the game's presence, live mode, the first round after
// opening, a change of world, and then whether a search is wanted and due. It returns early at
// each point where there is nothing more to do, and auto_stronghold calls it again.
nucleo::awaitable<void> _sh_passo(const AmbienteMundo& a) {
  // The step's waits are durations, on the monotonic clock: a change of the computer's time neither
  // holds a new world's search off for an hour nor skips the wait while the world loads.
  const double t = segundos::monotonico();
  const auto cfg = a.config->ler();
  if (!a.jogo_responde || !a.jogo_responde()) {
    SH().mudar([](EstadoSH& s) {
      // Clearing `vivo_desde` makes the next answer count as a fresh opening, with its waiting
      // time and a new check of the world.
      s.vivo_desde.reset();
      s.estado = "esperando";
      s.msg = "Esperando o mundo abrir no Minecraft";
      s.verificar = true;
    });
    co_return;
  }
  if (cfg_liga(*cfg, "stronghold_ao_vivo", false)) {
    const bool primeira = SH().mudar([&](EstadoSH& s) {
      // True on every live round after the first, so the silencing commands are not sent again
      // each time.
      if (s.estado == "ok" && s.vivo_desde) return false;
      s.vivo_desde = t;
      s.estado = "ok";
      s.tentativas = 0;
      s.mudo = 0;
      s.msg = frase_vivo(*cfg);
      return true;
    });
    if (primeira) co_await silenciar(a, cfg);
    co_return;
  }
  const bool primeira = SH().mudar([&](EstadoSH& s) {
    if (s.vivo_desde) return false;
    s.vivo_desde = t;
    s.verificar = true;
    s.tentativas = 0;
    s.mudo = 0;
    s.prox = 0.0;
    return true;
  });
  if (primeira) co_await silenciar(a, cfg);
  auto ler_mundo = [f = a.mundo_atual] { return f ? f() : ChaveMundo{}; };
  const ChaveMundo mundo = co_await nucleo::in_pool(std::move(ler_mundo));
  // A key without a seed for the world whose seeded key we hold is the same world read while the
  // game was saving it: never a change of world.
  const auto antes = SH().copia();
  // With the name "Mundo", the key "Mundo" matches a held "Mundo:123". `rfind` at position 0 is a
  // prefix test, and the colon keeps a held "Mundo2:123" from matching.
  const bool mesma_sem_semente = mundo.chave && antes.chave && mundo.nome && *mundo.chave == *mundo.nome &&
                                 antes.chave->rfind(*mundo.nome + ":", 0) == 0;
  if (mundo.chave && mundo.chave != antes.chave && !mesma_sem_semente) {
    const int tiradas = _sh_limpar_automaticas(a, mundo.chave);
    // The first world seen is announced only if zones were removed for it.
    if (antes.chave || tiradas > 0)
      a.log("Mundo '" + mundo.nome.value_or("") + "': " +
            (tiradas > 0 ? "tirei " + sh_n(tiradas) + " proteção(ões) de Stronghold do mundo anterior; " : std::string()) +
            "vou procurar a Stronghold deste.");
    SH().mudar([&](EstadoSH& s) {
      s.chave = mundo.chave;
      s.mundo = mundo.nome;
      s.tentativas = 0;
      s.mudo = 0;
      s.prox = 0.0;
      s.estado = "esperando";
      // Minus infinity makes the time since the last success infinite, so the 30 s hold cannot
      // delay the new world's search.
      s.t_ok = -std::numeric_limits<double>::infinity();
    });
  }
  // Copied again because the key may have changed just above. The zones are looked up by the held
  // key, so a key read without its seed does not make them seem absent.
  const auto sh = SH().copia();
  const auto zonas = _sh_zonas_do_mundo(*a.config->ler(), sh.chave);
  if (sh.buscando) co_return;
  const bool recente = t - sh.t_ok < 30;
  // A search is wanted when the world has no zones, or when it has no key and a check is still
  // pending.
  const bool quer = !recente && (zonas.empty() || (sh.verificar && !mundo.chave));
  if (!quer) {
    if (!zonas.empty() && sh.estado != "ok")
      SH().mudar([&](EstadoSH& s) {
        s.estado = "ok";
        s.msg = "Stronghold protegida (" + sh_n(static_cast<long long>(zonas.size())) + " " +
                (zonas.size() == 1 ? "local" : "locais") + ")";
      });
    // The world is already protected, so at most every 30 s the player's position is compared with
    // the points asked so far. More than 1500 blocks from all of them, a near search looks for
    // another Stronghold.
    if (!zonas.empty() && t - sh.t_pos > 30 && !sh.pontos.empty()) {
      SH().mudar([&](EstadoSH& s) { s.t_pos = t; });
      auto ler = [p = a.posicao, cfg]() -> std::optional<std::array<double, 3>> { return p ? p(*cfg) : std::nullopt; };
      const auto pos = co_await nucleo::in_pool(std::move(ler));
      if (pos && std::all_of(sh.pontos.begin(), sh.pontos.end(),
                             [&](const PontoXZ& q) { return distancia(q, (*pos)[0], (*pos)[2]) > 1500; })) {
        const Busca b = co_await procurar_strongholds(a, true);
        if (!b.achadas.empty() && b.novas > 0) a.log("Achei mais uma Stronghold perto de onde você está e protegi.");
        SH().mudar([&](EstadoSH& s) {
          s.t_ok = segundos::monotonico();
          // A place that gave nothing is noted as asked, so it is not searched again until the
          // player has gone more than 1500 blocks away.
          if (b.achadas.empty())
            s.pontos.emplace_back(static_cast<long long>(std::floor((*pos)[0])),
                                  static_cast<long long>(std::floor((*pos)[2])));
        });
      }
    }
    co_return;
  }
  if (sh.estado == "falhou") co_return;
  if (t < sh.prox) co_return;
  // The world gets time to load: an unreadable setting gives 20 s, and anything below 5 is raised
  // to 5.
  const double espera = std::max(5.0, nucleo::para_real(cfg->value("espera_stronghold_segundos", json(20))).value_or(20.0));
  if (sh.vivo_desde && t - *sh.vivo_desde < espera) {
    SH().mudar([](EstadoSH& s) {
      s.estado = "esperando";
      s.msg = "Mundo aberto. Vou procurar a Stronghold em instantes...";
    });
    co_return;
  }
  a.log("Procurando a Stronghold para proteger sozinho (tentativa " + sh_n(sh.tentativas + 1) + ")...");
  const Busca b = co_await procurar_strongholds(a);
  if (!b.achadas.empty()) co_return;
  // The game answered that there is none, so waiting would not help and no retry is planned.
  if (b.motivo == std::optional<std::string>("nao-existe")) {
    SH().mudar([&](EstadoSH& s) {
      s.estado = "falhou";
      s.msg = _sh_texto_falha(b.motivo);
    });
    co_return;
  }
  std::vector<double> atrasos = SH_ATRASOS;
  // A configured list replaces the whole default, including the number of attempts; an empty list
  // or another type leaves the default. An entry that is no number throws, and auto_stronghold
  // logs it and goes on.
  if (auto it = cfg->find("stronghold_atrasos"); it != cfg->end() && it->is_array() && !it->empty()) {
    atrasos.clear();
    for (const auto& v : *it) {
      auto d = nucleo::para_real(v);
      if (!d) throw std::invalid_argument("stronghold_atrasos deve ser uma lista de segundos");
      atrasos.push_back(*d);
    }
  }
  const auto depois = SH().copia();
  // Two mute searches lower the limit to two. With the default list, failures of other kinds wait
  // 20, 40 and 80 s, and the fourth one gives up.
  const std::size_t limite = depois.mudo >= 2 ? 2 : atrasos.size();
  if (static_cast<std::size_t>(std::max(0, depois.tentativas)) >= limite) {
    const std::string frase = _sh_texto_falha(b.motivo);
    SH().mudar([&](EstadoSH& s) {
      s.estado = "falhou";
      s.msg = frase;
    });
    a.log(frase);
    if (a.diario) a.diario("STRONGHOLD", "não consegui achar a Stronghold sozinho (" + b.motivo.value_or("None") + ")", true);
    co_return;
  }
  // The first failure uses index 0. A search turned away as "ocupado" adds no attempt, so the
  // count may still be 0, and `max` keeps the index from going below the list.
  const double d = atrasos[std::min<std::size_t>(static_cast<std::size_t>(std::max(1, depois.tentativas) - 1), atrasos.size() - 1)];
  SH().mudar([&](EstadoSH& s) {
    s.estado = "esperando";
    s.prox = segundos::monotonico() + d;
    s.msg = "Ainda não achei a Stronghold. Tento de novo em " + dec(d) + " s...";
  });
}

nucleo::awaitable<void> auto_stronghold(const AmbienteMundo& a) {
  // The switch is read once, on entry; when it is off the watch ends here.
  if (!cfg_liga(*a.config->ler(), "proteger_stronghold_ao_iniciar", false)) {
    SH().mudar([](EstadoSH& s) {
      s.estado = "desligado";
      s.msg = "Proteção automática desligada (config.json)";
    });
    co_return;
  }
  co_await pausa(a, 2);
  for (;;) {
    bool falhou = false;
    try {
      co_await _sh_passo(a);
    } catch (...) {
      if (nucleo::falha_de_parada(std::current_exception())) throw;
      // Only a note is taken, since co_await is not allowed in a handler; the extra 10 s pause
      // comes after it.
      falhou = true;
      if (a.diario) diario_da_falha(a.diario, "EXCECAO", "vigia da Stronghold: ");
    }
    if (falhou) co_await pausa(a, 10);
    co_await pausa(a, 3);
  }
}

// ---- the player's nick

nucleo::awaitable<bool> _jogador_conferir(const AmbienteMundo& a, std::string nome, bool local) {
  // True means this name is settled and need not be asked again; false means the game gave no
  // reply, and the caller tries later.
  const auto cfg = a.config->ler();
  auto it = cfg->find("jogador");
  const std::string atual = it == cfg->end() ? "" : it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
  // Both names go to the game in the one command form; a name that cannot be written safely is
  // never sent (the configured one then counts as not in the game) and a logged one is never saved.
  const std::string alvo_novo = programa::minecraft::nome_no_comando(nome);
  if (alvo_novo.empty()) co_return true;
  // Starts as an empty reply, so a configured name that cannot be sent is treated like one the
  // game said nothing about.
  std::optional<std::string> r1 = std::string();
  if (const std::string alvo = programa::minecraft::nome_no_comando(atual); !alvo.empty()) {
    r1 = co_await a.run(cfg, "execute if entity " + alvo, 0);
    if (!r1) co_return false;
    // The configured player is in the world, so the name stays even though the log shows another.
    if (nucleo::minusculas(*r1).find("passed") != std::string::npos) co_return true;
  }
  const auto r2 = co_await a.run(cfg, "execute if entity " + alvo_novo, 0);
  if (!r2) co_return false;
  // With command feedback off both replies can be empty and prove nothing; `local` then decides
  // whether the logged name is accepted.
  const bool vazias = nucleo::strip(*r1).empty() && nucleo::strip(*r2).empty();
  if (nucleo::minusculas(*r2).find("passed") != std::string::npos || (vazias && local)) {
    auto nova = a.config->alterar([&](json& c) { c["jogador"] = nome; });
    a.salvar(*nova);
    a.log("Nome do jogador atualizado: " + atual + " -> " + nome + " (é o nome que o seu Minecraft está usando agora).");
    if (a.diario) a.diario("JOGADOR", "nome do jogador trocado de '" + atual + "' para '" + nome + "' (lido do jogo)", false);
  }
  co_return true;
}

nucleo::awaitable<void> vigia_jogador(const AmbienteMundo& a) {
  co_await pausa(a, 3);
  std::optional<std::pair<std::string, double>> tentado;
  for (;;) {
    try {
      const auto cfg = a.config->ler();
      const auto jl = a.jogador_log ? a.jogador_log() : std::nullopt;
      if (a.jogo_responde && a.jogo_responde() && jl && cfg_liga(*cfg, "jogador_automatico", true)) {
        // The number logged beside the name is part of the pair, so the same name with a new
        // number is checked again.
        const auto par = std::pair(std::get<0>(*jl), std::get<1>(*jl));
        auto it = cfg->find("jogador");
        const bool difere = it == cfg->end() || !it->is_string() || it->get<std::string>() != par.first;
        // The check runs last, only for a name that differs and was not settled before. `tentado`
        // is set only on true, so a missing reply is retried in the next round.
        if (difere && par != tentado && co_await _jogador_conferir(a, par.first, std::get<2>(*jl))) tentado = par;
      }
    } catch (...) {
      if (nucleo::falha_de_parada(std::current_exception())) throw;
      if (a.diario) diario_da_falha(a.diario, "EXCECAO", "vigia do nome do jogador: ");
    }
    co_await pausa(a, 3);
  }
}

}  // namespace principal
