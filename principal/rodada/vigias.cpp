// Environment upkeep, the death watch, the dogs that follow the player and the spawn kit.
#include "principal/rodada/vigias.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include "modulos/serie_recusas.hpp"

#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/texto.hpp"
#include "principal/config/jogador.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/leitura_cfg.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace principal {

RegistroCaes CAES;

namespace {

// One command straight to the game; the reply is not judged.
boost::asio::awaitable<std::string> enviar(std::shared_ptr<const json> c, std::string cmd) {
  auto aw = enviar_jogo_no_laco(std::move(c), std::move(cmd));
  co_return co_await std::move(aw);
}

boost::asio::awaitable<void> dormir(double s) {
  auto aw = nucleo::dormir(s);
  co_await std::move(aw);
}

// The player's name as the setting spells it (a missing setting is an error of the task); commands
// take jogador_cmd.
std::string jogador(const json& cfg) { return texto_valor(cfg.at("jogador")); }

bool cancelamento(const std::exception_ptr& e) { return nucleo::e_cancelamento(e); }

void substituir(std::string& s, std::string_view de, std::string_view por) {
  if (de.empty()) return;
  for (std::size_t i = 0; (i = s.find(de, i)) != std::string::npos; i += por.size())
    s.replace(i, de.size(), por);
}

// The mod's codes for the game's state (no world, no player, too slow) and its busy statuses are
// not refusals of the command: the watch goes on at its own pace, so that it acts as soon as the
// world is open again.
bool recusa_de_verdade(const std::string& resposta) {
  using namespace std::string_view_literals;
  for (std::string_view estado : {"SEM_JOGADOR"sv, "SEM_MUNDO"sv, "TEMPO"sv, programa::minecraft::RESPOSTA_CORTADA, "HTTP 429"sv, "HTTP 503"sv})
    if (resposta.starts_with(estado)) return false;
  return programa::minecraft::recusa_do_jogo(resposta).has_value();
}

// Thrown by `RecusasDaVigia::mandar` when the game refused the command: the round stops there.
struct Recusado {};
// Thrown by `RecusasDaVigia::mandar` when the mod answered busy (HTTP 429 or 503): the round stops
// there, as at a command that got no answer.
struct Ocupado {};

// A watch whose command a Java game answers but refuses (a world without cheats, a player without
// permission, the mod's own error): the streak is told once in the game's words, and while it lasts
// only the refused command goes again, quietly, at the series' pace, instead of the whole round; an
// answer in other words brings the round back at the watch's own pace. A game that does not answer
// is no refusal (the game watch tells that).
// A Java game whose probe answers while its command route does not (the connection dropped, a reply
// that is no HTTP, the mod busy) keeps the game watch's word "up": the watch's own commands tell it,
// and while they get no answer its rounds back off from 2 s, doubling up to a minute, instead of
// knocking at their pace (and the dogs' half second); the first command answered brings the pace back.
class RecusasDaVigia {
 public:
  static constexpr double RODADA_SEM_JOGO_S = 60.0;
  static constexpr double SEM_RESPOSTA_INICIAL_S = 2.0;

  RecusasDaVigia(State& state, std::string_view modulo, std::string_view de_que, std::string_view o_que)
      : state_(state), modulo_(modulo), de_que_(de_que), o_que_(o_que) {}

  // True while the streak lasts: this round sends nothing but the quiet look, when it is due.
  // `rodada` names what the round would send (its commands, the player): once it is not what was
  // refused (a setting turned off, another player), the refused command is not sent again and the
  // round runs.
  boost::asio::awaitable<bool> segue(std::shared_ptr<const json> cfg, std::string rodada) {
    parou_ = false;
    rodada_ = std::move(rodada);
    if (!jogo_no_bedrock() && espera_sem_resposta_ > 0.0 && nucleo::relogio().monotonico() < proxima_sem_resposta_)
      co_return true;
    // A Java game that has not answered yet, or has stopped answering: the game watch's probe
    // knocks for it at its own pace, and the round waits for its word instead of knocking at the
    // watch's; once a minute it goes anyway, for a game whose probe route hangs while it serves
    // commands (a command it answers brings the watch's pace back).
    if (!jogo_no_bedrock() && !MCV().mc_ok()) {
      const double agora = nucleo::relogio().monotonico();
      if (agora < proxima_sem_jogo_) co_return true;
      proxima_sem_jogo_ = agora + RODADA_SEM_JOGO_S;
    }
    if (!serie_.ativa()) co_return false;
    if (jogo_no_bedrock() || rodada_ != rodada_recusada_) {
      serie_.ok();
      co_return false;
    }
    if (nucleo::relogio().monotonico() < proxima_) co_return true;
    std::optional<std::string> r;
    std::exception_ptr falha;
    try {
      auto aw = enviar(std::move(cfg), olhar_);
      r = nucleo::strip(co_await std::move(aw));
    } catch (...) {
      falha = std::current_exception();
    }
    if (falha && cancelamento(falha)) std::rethrow_exception(falha);
    if (r && !_transient(*r, nullptr)) espera_sem_resposta_ = 0.0;
    if (serie_.mesma(r)) {
      // The same words again: the next look waits longer (up to the series' longest wait).
      if (r) serie_.recusou(*r);
      proxima_ = nucleo::relogio().monotonico() + serie_.espera();
      co_return true;
    }
    if (serie_.dizer_mudanca()) state_.ganchos().log(modulos::linha_mudou(modulo_, *r, o_que_));
    co_return false;
  }

  // The round's command `cmd` was answered `resposta`: true when the game refused it (the streak
  // starts or goes on, its line told once).
  bool recusou(const std::string& cmd, const std::string& resposta) {
    if (jogo_no_bedrock()) return false;
    const std::string r = nucleo::strip(resposta);
    if (!recusa_de_verdade(r)) return false;
    if (serie_.recusou(r)) state_.ganchos().log(modulos::linha_recusa(modulo_, r, de_que_));
    olhar_ = cmd;
    rodada_recusada_ = rodada_;
    proxima_ = nucleo::relogio().monotonico() + serie_.espera();
    return true;
  }

  // One command of the round; a refusal stops the round (`Recusado`), and so does no answer (what
  // the channel threw, or `Ocupado`), which starts or extends the streak without one. `julgar`
  // false: the reply is not judged as a refusal.
  boost::asio::awaitable<std::string> mandar(std::shared_ptr<const json> cfg, std::string cmd, bool julgar = true) {
    std::string r;
    try {
      auto aw = enviar(std::move(cfg), cmd);
      r = co_await std::move(aw);
    } catch (...) {
      if (!cancelamento(std::current_exception())) sem_resposta(texto_da_falha(std::current_exception()));
      throw;
    }
    if (!jogo_no_bedrock() && _transient(nucleo::strip(r), nullptr)) {
      sem_resposta(nucleo::cortar(nucleo::strip(r), 80));
      throw Ocupado{};
    }
    espera_sem_resposta_ = 0.0;
    if (julgar && recusou(cmd, r)) {
      parou_ = true;
      throw Recusado{};
    }
    co_return r;
  }
  // This round stopped at a refusal (what `mandar` threw was `Recusado`).
  bool parou() const { return parou_; }

  // The round went through: the series is over.
  void ok() { serie_.ok(); }

 private:
  State& state_;
  std::string modulo_, de_que_, o_que_;
  modulos::SerieRecusas serie_;
  std::string olhar_, rodada_, rodada_recusada_;
  double proxima_ = 0.0;
  double proxima_sem_jogo_ = 0.0;
  double espera_sem_resposta_ = 0.0;  // 0: the last command was answered
  double proxima_sem_resposta_ = 0.0;
  bool parou_ = false;

  void sem_resposta(const std::string& motivo) {
    if (jogo_no_bedrock()) return;
    // The game watch says up while this watch's commands get no answer (its probe answers, its
    // command route does not): nothing else would tell why the watch slowed, so the diary keeps the
    // reason, once a streak.
    if (espera_sem_resposta_ <= 0.0 && MCV().mc_ok())
      state_.ganchos().diario(modulo_,
                              "o Minecraft não atendeu o comando de " + o_que_ + " (" + motivo +
                                  "); a vigia espera de 2s até 60s entre as rodadas até ele responder",
                              false);
    espera_sem_resposta_ = espera_sem_resposta_ > 0.0 ? std::min(RODADA_SEM_JOGO_S, espera_sem_resposta_ * 2)
                                                      : SEM_RESPOSTA_INICIAL_S;
    proxima_sem_resposta_ = nucleo::relogio().monotonico() + espera_sem_resposta_;
  }
};

}  // namespace

long long mortes_vistas() { return MCV().ler(&DadosMCV::morte_n); }

void contar_morte_do_placar(RegistroMCV& mcv) {
  const double agora = nucleo::relogio().monotonico();
  mcv.mudar([agora](DadosMCV& d) {
    if (agora - d.morte_t <= 8.0) return;
    d.morte_n += 1;
    d.morte_t = agora;
  });
}

// ---- environment upkeep

boost::asio::awaitable<void> manter_ambiente(State& state) {
  RecusasDaVigia recusas(state, "AMBIENTE", "da visão noturna e do dia sem fim", "manter o ambiente");
  for (;;) {
    auto cfg = state.cfg();
    const std::string p = jogador_cmd(*cfg);
    std::vector<std::string> cmds;
    if (ligado(*cfg, "visao_noturna_sempre"))
      cmds.push_back("effect give " + p + " minecraft:night_vision infinite 0 true");
    if (ligado(*cfg, "sempre_de_dia")) {
      cmds.push_back("gamerule doDaylightCycle false");
      cmds.push_back("time set 6000");
    }
    bool parar = false;
    if (!cmds.empty()) {
      std::string rodada;
      for (const auto& c : cmds) rodada += c + '\n';
      auto aw = recusas.segue(cfg, std::move(rodada));
      parar = co_await std::move(aw);
    }
    bool recusou = false;
    for (auto& c : cmds) {
      if (parar) break;
      std::exception_ptr falha;
      try {
        auto aw = recusas.mandar(cfg, c);
        co_await std::move(aw);
      } catch (...) {
        falha = std::current_exception();
      }
      if (falha && cancelamento(falha)) std::rethrow_exception(falha);
      if (falha && recusas.parou()) {
        recusou = true;
        break;
      }
      // A command without an answer ends the round: the next one sends them all.
      if (falha) break;
    }
    if (!parar && !recusou && !cmds.empty()) recusas.ok();
    const long long periodo =
        inteiro_exigido(cfg->value("ambiente_a_cada_segundos", json(20)), "ambiente_a_cada_segundos");
    co_await dormir(static_cast<double>(std::max<long long>(5, periodo)));
  }
}

// ---- death watch

namespace {
// The game's words for a player without a score yet: plain words, no number but in the names.
bool sem_contagem(std::string s, std::string_view jogador_, std::string_view objetivo) {
  if (programa::minecraft::detalhe::interno(programa::minecraft::detalhe::sem_marcas(s))) return false;
  substituir(s, jogador_, " ");
  substituir(s, objetivo, " ");
  return s.find_first_of("0123456789") == std::string::npos;
}
}  // namespace

std::optional<long long> _ler_numero(const std::optional<std::string>& out, std::string_view jogador_,
                                     std::string_view objetivo) {
  // Only the game's answer to the read carries the count: a refusal or a page (a proxy's, a
  // router's) may hold numbers that count nothing.
  if (!out || programa::minecraft::recusa_do_jogo(out)) return std::nullopt;
  std::string s(programa::minecraft::detalhe::sem_marcas(*out));
  if (programa::minecraft::detalhe::interno(s)) return std::nullopt;
  // "<player> has <n> [<objective>]", in the game's language: the count is the number right
  // before the objective's name, at the end.
  static const nucleo::Regex forma(R"((?:^|\s)(-?\d+)\s*\[[^\[\]]*\]\s*$)");
  substituir(s, jogador_, " ");
  substituir(s, objetivo, " ");
  if (auto m = forma.search(s)) return nucleo::ler_inteiro(m->grupo(1));
  return std::nullopt;
}

boost::asio::awaitable<void> vigia_morte(State& state) {
  const std::string obj = "tfmortes";
  bool preparado = false;
  std::optional<long long> ultimo;
  long long visto_log = mortes_vistas();
  // On the monotonic clock, as the deaths' count: a computer's clock set back hides no death.
  double ult_morte = -std::numeric_limits<double>::infinity();
  auto& g = state.ganchos();

  auto reiniciar = [&](const std::string& texto) {
    const std::size_t n = state.clear_queue("morte");
    g.log("VOCÊ MORREU: fila de blocos reiniciada (" + std::to_string(n) +
          " pedido(s) descartado(s)). Quem estava esperando já pode pedir de novo.");
    std::string t = texto;
    substituir(t, "{n}", std::to_string(n));
    diario("MORTE", t);
  };

  RecusasDaVigia recusas(state, "MORTE", "da vigia de mortes", "ler as mortes no placar");
  for (;;) {
    auto cfg = state.cfg();
    auto periodo = nucleo::para_real(cfg->value("vigia_morte_a_cada_segundos", json(2)));
    if (!periodo) throw std::invalid_argument("vigia_morte_a_cada_segundos não é um número");
    co_await dormir(std::max(1.0, *periodo));
    cfg = state.cfg();
    if (!ligado(*cfg, "limpar_fila_ao_morrer")) {
      visto_log = mortes_vistas();
      continue;
    }
    const long long mn = mortes_vistas();
    if (mn > visto_log) {
      visto_log = mn;
      const double agora = nucleo::relogio().monotonico();
      if (agora - ult_morte > 8.0) {
        ult_morte = agora;
        reiniciar(jogo_no_bedrock() ? "morte (avisada pelo pacote Vantiro no Bedrock): fila de blocos reiniciada, {n} "
                                      "pedido(s) descartado(s)"
                                    : "morte (lida no latest.log): fila de blocos reiniciada, {n} pedido(s) descartado(s)");
      }
    }
    // On Bedrock a death arrives as the add-on's tag (counted above); its score reads answer a
    // score test, not a death count, and the objective it makes counts nothing.
    if (jogo_no_bedrock()) {
      preparado = false;
      ultimo.reset();
      continue;
    }
    const std::string p = jogador_cmd(*cfg);
    std::string resposta;
    std::exception_ptr falha;
    try {
      auto olhar = recusas.segue(cfg, p);
      if (co_await std::move(olhar)) continue;
      if (!preparado) {
        auto aw = recusas.mandar(cfg, "scoreboard objectives add " + obj + " deathCount");
        co_await std::move(aw);
        preparado = true;
      }
      // A refused read carries no count (its words may hold numbers, as a position in the command).
      auto aw = recusas.mandar(cfg, "scoreboard players get " + p + " " + obj);
      resposta = co_await std::move(aw);
    } catch (...) {
      falha = std::current_exception();
    }
    if (falha) {
      if (cancelamento(falha)) std::rethrow_exception(falha);
      continue;
    }
    recusas.ok();
    // The reply names the player as the game spells it, without the quotes.
    const auto lido = _ler_numero(resposta, jogador(*cfg), obj);
    // No count in the reply: a player without a score yet has none ("none is set"); a page or
    // words with other numbers in them tell nothing, and the last count stays.
    if (!lido && !sem_contagem(resposta, jogador(*cfg), obj)) continue;
    const long long n = lido.value_or(0);
    if (ultimo && n > *ultimo) {
      const double agora = nucleo::relogio().monotonico();
      if (agora - ult_morte > 8.0) {
        ult_morte = agora;
        reiniciar("morte #" + std::to_string(n) +
                  ": fila de blocos reiniciada, {n} pedido(s) descartado(s)");
      }
      // Told to the game watch; the count it adds for this death is already handled here.
      const long long antes = mortes_vistas();
      morte_vista_no_placar();
      if (visto_log == antes) visto_log = mortes_vistas();
    }
    ultimo = n;
  }
}

// ---- dogs

std::string _caes_sel(const json& cfg) {
  std::string tag;
  auto it = cfg.find("caes_tag");
  if (it != cfg.end() && nucleo::verdadeiro(*it))
    for (char c : texto_valor(*it))
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '.' || c == '+' || c == '-')
        tag += c;
  if (tag.empty()) tag = "tf_cao";
  return "@e[type=minecraft:wolf,tag=" + tag + "]";
}

namespace {
const std::string MARCA_SEL = "@e[type=minecraft:marker,tag=" + std::string(CAES_MARCA) + "]";
const std::string SOLTAR = " at @s run forceload remove ~-32 ~-32 ~32 ~32";
}  // namespace

namespace {
// The markers a death left: their chunks let go, then the markers themselves, in every dimension.
std::vector<std::string> caes_comandos_limpar() {
  std::vector<std::string> r;
  for (auto d : DIMS) {
    std::string D(DIM_ID(d));
    r.push_back("execute in " + D + " as " + MARCA_SEL + SOLTAR);
    r.push_back("execute in " + D + " run kill " + MARCA_SEL);
  }
  return r;
}
}  // namespace

boost::asio::awaitable<void> _caes_limpar_marcas(const json& cfg) {
  auto c = std::make_shared<const json>(cfg);
  for (auto& cmd : caes_comandos_limpar()) {
    auto a = enviar(c, cmd);
    co_await std::move(a);
  }
}

boost::asio::awaitable<void> vigia_caes(State& state) {
  long long visto_morte = mortes_vistas();
  bool precisa_limpar = true;
  double pend_ate = 0.0, ult_pend = 0.0;
  auto& rel = nucleo::relogio();
  RecusasDaVigia recusas(state, "CÃES", "dos cachorros que seguem você", "trazer os cachorros");
  for (;;) {
    // The first two minutes after the program opens and the chunk's hold are on the monotonic
    // clock: a computer's clock set back prolongs neither.
    const bool rapido = CAES.visto || rel.monotonico() - LIVE_T0 < 120.0 || rel.monotonico() < pend_ate;
    co_await dormir(rapido ? 0.5 : 2.0);
    auto cfg = state.cfg();
    if (!ligado(*cfg, "caes_seguem")) {
      visto_morte = mortes_vistas();
      precisa_limpar = true;
      continue;
    }
    const std::string p = jogador_cmd(*cfg);
    const std::string sel = _caes_sel(*cfg);
    const std::string sel_dim = sel.substr(0, sel.size() - 1) + ",distance=0..]";
    const std::string vivo = "@a[name=" + p + ",nbt={DeathTime:0s}]";
    // Bedrock has no markers, no forceload and no NBT tests: only the follow line is sent there,
    // and the chores after a death wait for a Java game.
    const bool bedrock = jogo_no_bedrock();
    if (bedrock) {
      visto_morte = mortes_vistas();
      pend_ate = 0.0;
      precisa_limpar = true;
    }
    // Only the round's first command is judged: a later one answers "No entity was found" when
    // there is no marker to remove, which is no refusal.
    bool julgar = true;
    auto mandar = [&](std::string cmd) {
      const bool j = std::exchange(julgar, false);
      return recusas.mandar(cfg, std::move(cmd), j);
    };
    std::exception_ptr falha;
    try {
      auto olhar = recusas.segue(cfg, p + '\n' + sel);
      if (co_await std::move(olhar)) continue;
      if (precisa_limpar && !bedrock) {
        for (auto& c : caes_comandos_limpar()) {
          auto aw = mandar(c);
          co_await std::move(aw);
        }
        precisa_limpar = false;
      }
      const long long mn = mortes_vistas();
      if (!bedrock && mn > visto_morte) {
        visto_morte = mn;
        auto a = mandar("execute as " + p + " at @s run summon minecraft:marker ~ ~ ~ {Tags:[\"" +
                                  std::string(CAES_MARCA) + "\"]}");
        co_await std::move(a);
        auto b = mandar("execute as " + p + " at @s run forceload add ~-32 ~-32 ~32 ~32");
        co_await std::move(b);
        pend_ate = rel.monotonico() + 300.0;
        ult_pend = 0.0;
        diario("CAES", "você morreu: segurei a chunk onde os cachorros ficaram; eles voltam quando você renascer");
      }
      for (auto d : DIMS) {
        auto a = mandar("execute in " + std::string(DIM_ID(d)) + " unless entity @a[name=" + p +
                                  ",distance=0..] as " + sel_dim + " run tp @s " + p);
        co_await std::move(a);
      }
      const double agora = rel.monotonico();
      if (!bedrock && agora < pend_ate && agora - ult_pend >= 1.5) {
        ult_pend = agora;
        for (auto d : DIMS) {
          auto a = mandar("execute in " + std::string(DIM_ID(d)) + " if entity " + vivo +
                                    " if entity " + MARCA_SEL + " run tp " + sel + " " + p);
          co_await std::move(a);
        }
        for (auto d : DIMS) {
          std::string D(DIM_ID(d));
          auto a = mandar("execute in " + D + " if entity " + vivo + " as " + MARCA_SEL + SOLTAR);
          co_await std::move(a);
          auto b = mandar("execute in " + D + " if entity " + vivo + " run kill " + MARCA_SEL);
          co_await std::move(b);
        }
      }
      recusas.ok();
    } catch (...) {
      falha = std::current_exception();
    }
    // A refused round waits for the series' look; one the game did not answer cleans again.
    if (falha && !recusas.parou()) {
      if (cancelamento(falha)) std::rethrow_exception(falha);
      precisa_limpar = true;
      co_await dormir(2.0);
    }
  }
}

// ---- spawn kit

namespace {
struct PecaArmadura {
  int slot;
  const char* parte;
  const char* item;
};
constexpr PecaArmadura ARMADURA[] = {{103, "head", "leather_helmet"},
                                     {102, "chest", "leather_chestplate"},
                                     {101, "legs", "leather_leggings"},
                                     {100, "feet", "leather_boots"}};
constexpr const char* KIT_PICARETAS_MELHORES[] = {"iron_pickaxe", "diamond_pickaxe", "netherite_pickaxe"};
}  // namespace

std::vector<std::string> build_kit_commands(const json& cfg) {
  const std::string p = nick_para_comando(texto_valor(cfg.value("jogador", json("SEU_NICK_AQUI"))));
  const std::string vivo = "@a[name=" + p + ",nbt={DeathTime:0s}]";
  long long nivel = 2;
  if (auto v = nucleo::para_inteiro(cfg.value("kit_protecao", json(2)))) nivel = std::clamp<long long>(*v, 0, 10);
  const std::string ench = nivel > 0 ? "{Enchantments:[{id:\"minecraft:protection\",lvl:" +
                                           std::to_string(nivel) + "s}]}"
                                     : "";
  std::vector<std::string> cmds;
  for (auto& a : ARMADURA)
    cmds.push_back("execute if entity " + vivo + " unless entity @a[name=" + p +
                   ",nbt={Inventory:[{Slot:" + std::to_string(a.slot) + "b}]}] run item replace entity " +
                   p + " armor." + a.parte + " with minecraft:" + a.item + ench);
  json vp = cfg.value("kit_picareta", json("stone_pickaxe"));
  std::string pic = nucleo::verdadeiro(vp) ? nucleo::minusculas(texto_valor(vp)) : "";
  substituir(pic, "minecraft:", "");
  pic.erase(std::remove_if(pic.begin(), pic.end(),
                           [](char c) { return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'); }),
            pic.end());
  if (!pic.empty()) {
    std::vector<std::string> procurar{pic};
    if (pic == "stone_pickaxe")
      for (auto m : KIT_PICARETAS_MELHORES)
        if (std::find(procurar.begin(), procurar.end(), m) == procurar.end()) procurar.push_back(m);
    std::string tem;
    for (auto& id : procurar)
      tem += "unless entity @a[name=" + p + ",nbt={Inventory:[{id:\"minecraft:" + id + "\"}]}] ";
    cmds.push_back("execute if entity " + vivo + " " + tem + "run give " + p + " minecraft:" + pic);
  }
  return cmds;
}

boost::asio::awaitable<std::optional<std::string>> dar_kit(State& state) {
  auto cfg = state.cfg();
  std::optional<std::string> recusa;
  for (auto& c : build_kit_commands(*cfg)) {
    auto aw = enviar(cfg, c);
    const std::string r = co_await std::move(aw);
    if (!recusa && !::modulos::modo_fila::pode_ter_rodado(r, c))
      if (auto rec = programa::minecraft::recusa_do_jogo(r, c)) recusa = rec->frase();
  }
  co_return recusa;
}

}  // namespace principal
