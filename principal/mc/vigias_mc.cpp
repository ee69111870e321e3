#include "principal/mc/vigias_mc.hpp"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <exception>
#include <fstream>
#include <limits>
#include <tuple>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/arquivo_id.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/par_local.hpp"
#include "nucleo/sincronia.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/diario_cmd.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/mc/pasta_jogo.hpp"
#include "principal/mc/pedidos.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "plataforma/motivo.hpp"

namespace principal {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr double BUSCA = 30.0, BUSCA_SEM_LOG_MIN = 1.0;
constexpr double ANTIGO = 120.0;
constexpr double ERRO_LEITURA = 60.0;
constexpr double PING = 5.0, PING_TEMPO = 6.0, ALERTA = 20.0, LEMBRETE = 60.0;
// A probe that failed after this long waited for an answer (else its route failed at once).
constexpr double ESPERA_DA_SONDA = 1.0;

// The probe and the environment lines run apart from the game-command pool.
nucleo::PoolTrabalho& pool_vigias() {
  static auto* p = new nucleo::PoolTrabalho(4, "vigia-mc");
  return *p;
}

std::string ajuste_texto(const json& cfg, const char* k) {
  if (!cfg.is_object() || !cfg.contains(k) || !nucleo::verdadeiro(cfg[k])) return "";
  return texto_ou_vazio(cfg[k]);
}

double mtime_do_arquivo(const fs::path& p) {
  return std::chrono::duration<double>(std::chrono::file_clock::to_sys(fs::last_write_time(p)).time_since_epoch())
      .count();
}

std::string arredondado(double x) { return std::to_string(nucleo::arredondar(x)); }

bool eh_arquivo_sumiu() {
  try {
    throw;
  } catch (const fs::filesystem_error& e) {
    return e.code() == std::errc::no_such_file_or_directory;
  } catch (...) {
    return false;
  }
}

bool eh_erro_arquivo() {
  try {
    throw;
  } catch (const fs::filesystem_error&) {
    return true;
  } catch (const std::system_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

// A newly found log: followed from its end on, its world and player, its environment, its tail
// when the game seems closed, and the crashes left from before this run.
nucleo::awaitable<void> log_novo(const FontesVigiaMC& f, PastaMC achado, double agora) {
  const bool tinha = MCV().ler(&DadosMCV::log).has_value();
  MCV().mudar([&](DadosMCV& m) {
    m.raiz = achado.raiz;
    m.log = achado.log;
    m.estado = "ok";
  });
  const auto tam = fs::file_size(achado.log);
  const std::uint64_t id = plataforma::identidade_arquivo(achado.log);
  const double mtime = mtime_do_arquivo(achado.log);
  MCV().mudar([&](DadosMCV& m) {
    m.pos = tam;
    m.ino = id ? std::optional(id) : std::nullopt;
  });
  const fs::path log = achado.log;
  auto j_mundo = [log] { return _mc_mundo_no_log(log); };
  if (auto mundo = co_await nucleo::in_pool(std::move(j_mundo))) MCV().por(&DadosMCV::mundo, *mundo);
  auto j_jog = [log] { return _mc_jogador_no_log(log); };
  if (auto jog = co_await nucleo::in_pool(std::move(j_jog)))
    MCV().por(&DadosMCV::jogador_log, JogadorLog{jog->first, nucleo::relogio().parede(), jog->second});
  const double idade = agora - mtime;
  f.diario("MC-PASTA",
           std::string(tinha ? "MUDEI para " : "") + "pasta do Minecraft: " + achado.raiz.string() +
               " (latest.log mexido há " + arredondado(idade / 60.0) + " min)",
           false, 4000);
  auto j_amb = [log] { return _mc_ambiente(log); };
  for (const auto& t : co_await nucleo::in_pool(std::move(j_amb))) f.diario("MC-AMBIENTE", t, false, 4000);
  if (idade > ANTIGO) {
    auto j_fim = [log] {
      std::string b;
      try {
        b = nucleo::ler_fim(log, 6000);
      } catch (const nucleo::ErroArquivo&) {
        // The log went away meanwhile: no lines to show.
      }
      auto linhas = nucleo::splitlines(nucleo::utf8_substituir(b));
      if (linhas.size() > 15) linhas.erase(linhas.begin(), linhas.end() - 15);
      return linhas;
    };
    std::string texto = "o Minecraft NÃO parece estar aberto agora. Últimas linhas do latest.log dele:\n";
    bool primeira = true;
    for (const auto& l : co_await nucleo::in_pool(std::move(j_fim))) {
      texto += (primeira ? "" : "\n") + std::string("   ") + nucleo::cortar(l, 200);
      primeira = false;
    }
    f.diario("MC-ANTES", texto, false, 4000);
  }
  double desde = agora - 10800;
  if (f.prev_havia) desde = f.prev_limpo ? agora + 10 : f.prev_inicio;
  auto olhar = mc_ver_crashes(true, desde);
  co_await std::move(olhar);
}

}  // namespace

FontesVigiaMC fontes_vigia_padrao() {
  FontesVigiaMC f;
  f.cfg = [] { return CFG().ler(); };
  f.diario = [](std::string_view tag, std::string_view texto, bool flag, std::size_t limite) {
    diario(tag, texto, flag, std::nullopt, limite);
  };
  f.diario_excecao = [](std::string_view onde) { diario_excecao(onde); };
  f.contar = [](std::string_view c) { EST.mais_um(c); };
  f.escrever_problemas = [] { escrever_problemas(); };
  f.depois_da_sonda = [](const json& cfg) { renovar_mod_vantiro(cfg); };
  f.no_bedrock = [] {
    const auto cfg = CFG().ler();
    return nucleo::minusculas(ajuste_texto(*cfg, "minecraft_edicao")) == "bedrock" || jogo_no_bedrock();
  };
  f.ponte_com_jogo = [] { return jogo_no_bedrock(); };
  f.ponte_calada_desde = [] { return jogo_bedrock_calado_desde(); };
  const Anterior& a = PREV();
  f.prev_havia = a.havia;
  f.prev_limpo = a.limpo;
  f.prev_inicio = a.inicio;
  return f;
}

namespace {

// The folder settings the search reads: a change asks for a search at once.
std::string pastas_pedidas(const json& cfg) {
  return ajuste_texto(cfg, "pasta_logs_minecraft") + "\n" + ajuste_texto(cfg, "pasta_minecraft");
}

}  // namespace

nucleo::awaitable<void> vigia_mc_log(FontesVigiaMC f) {
  co_await nucleo::dormir(1.5);
  // The search's pace is on the monotonic clock: a change of the computer's time must not hold the
  // next search off (a game opened meanwhile would go unseen).
  double ultima_busca = -std::numeric_limits<double>::infinity();
  // While no log is followed, each fruitless search doubles the pause before the next one (every
  // launcher's folders are read again on each), up to the rhythm of a followed log's check.
  double pausa_sem_log = BUSCA_SEM_LOG_MIN;
  std::string pastas = pastas_pedidas(*f.cfg());
  int falhas = 0;
  SaidaLogMC saida;
  saida.diario = f.diario;
  saida.contar = f.contar;
  saida.contexto = [](double ref) { return contexto_curto(ref); };
  bool no_bedrock = false;
  for (;;) {
    double espera = 1.0;
    std::exception_ptr falha;
    try {
      if (f.no_bedrock()) {
        // A Java log in the game folder (another player's, an old world's) is not this live's:
        // none of its deaths, players or crashes count. Back on Java, the search starts at once.
        if (!no_bedrock) {
          no_bedrock = true;
          const bool seguia = MCV().ler(&DadosMCV::log).has_value();
          MCV().mudar([](DadosMCV& m) {
            m.log.reset();
            m.raiz.reset();
            m.jogador_log.reset();
            m.mundo.reset();
            m.estado = "procurando";
            m.force = true;
          });
          f.diario("MC-PASTA",
                   std::string("live no Bedrock: o latest.log do Minecraft Java não é lido") +
                       (seguia ? " (deixei de seguir o que estava aberto)" : ""),
                   false, 4000);
        }
        co_await nucleo::dormir(espera);
        continue;
      }
      no_bedrock = false;
      const double agora = nucleo::relogio().parede();
      const double mono = nucleo::relogio().monotonico();
      auto d = MCV().copia();
      const auto cfg_agora = f.cfg();
      if (std::string p = pastas_pedidas(*cfg_agora); p != pastas) {
        pastas = std::move(p);
        d.force = true;
      }
      if (d.force) pausa_sem_log = BUSCA_SEM_LOG_MIN;
      const double desde = mono - ultima_busca;
      if (d.force || (d.log ? desde > BUSCA : desde >= pausa_sem_log)) {
        MCV().por(&DadosMCV::force, false);
        ultima_busca = mono;
        // The settings as they are now (mclog may have just named another folder).
        auto job = [cfg = cfg_agora] { return mc_achar(*cfg); };
        PastaMC achado = co_await nucleo::in_pool(std::move(job));
        pausa_sem_log = achado.achou() ? BUSCA_SEM_LOG_MIN : std::min(BUSCA, pausa_sem_log * 2);
        if (achado.achou() && (!d.log || achado.log.string() != d.log->string())) {
          co_await log_novo(f, achado, agora);
        } else if (!achado.achou() && d.estado == "procurando") {
          MCV().por(&DadosMCV::estado, std::string("avisado"));
          f.diario("MC-PASTA",
                   "NÃO achei a pasta de logs do Minecraft (logs/latest.log). Sem ela não leio os erros do jogo "
                   "nem os crash-reports. Escreva a pasta do jogo (a que tem a pasta 'logs') no painel, aba Conexão, "
                   "\"Pasta do jogo\" (ou digite no console: mclog <pasta>)",
                   true, 4000);
        }
      }
      if (MCV().ler(&DadosMCV::log)) {
        std::optional<LeituraMC> lida;
        std::exception_ptr erro_leitura;
        try {
          auto job = [] { return _mc_ler_novas(); };
          lida = co_await nucleo::in_pool(std::move(job));
        } catch (...) {
          if (nucleo::e_cancelamento(std::current_exception())) throw;
          erro_leitura = std::current_exception();
        }
        if (erro_leitura) {
          bool sumiu = false, de_arquivo = false;
          std::string texto;
          try {
            std::rethrow_exception(erro_leitura);
          } catch (...) {
            sumiu = eh_arquivo_sumiu();
            de_arquivo = eh_erro_arquivo();
            texto = nucleo::descrever_excecao_atual();
          }
          if (sumiu) {
            f.diario("MC-PASTA", "o latest.log sumiu (o jogo foi fechado ou a pasta mudou); vou procurar de novo",
                     false, 4000);
            MCV().por(&DadosMCV::log, std::optional<fs::path>());
            co_await nucleo::dormir(3.0);
            continue;
          }
          if (!de_arquivo) std::rethrow_exception(erro_leitura);
          const double t = nucleo::relogio().monotonico();
          if (t - MCV().ler(&DadosMCV::t_err) > ERRO_LEITURA) {
            MCV().por(&DadosMCV::t_err, t);
            f.diario("MC-PASTA", "não consegui ler o latest.log agora (" + texto + "); tento de novo", true, 4000);
          }
          co_await nucleo::dormir(5.0);
          continue;
        }
        if (lida->pulados)
          f.diario("MC-LOG",
                   "pulei " + std::to_string(lida->pulados) +
                       " bytes do latest.log sem nenhuma quebra de linha (uma linha grande demais)",
                   false, 4000);
        if (lida->reabriu) {
          f.diario("MC-ABRIU", "o latest.log recomeçou: o Minecraft foi aberto de novo", false, 4000);
          fs::path log = *MCV().ler(&DadosMCV::log);
          auto j_amb = [log] { return _mc_ambiente(log); };
          for (const auto& t : co_await nucleo::in_pool(std::move(j_amb))) f.diario("MC-AMBIENTE", t, false, 4000);
        }
        if (!lida->linhas.empty()) MCV().por(&DadosMCV::ultima, nucleo::relogio().monotonico());
        MCV().por(&DadosMCV::nick, ajuste_texto(*f.cfg(), "jogador"));
        _mc_processar(lida->linhas, saida);
        auto olhar = mc_ver_crashes(false, std::nullopt);
        co_await std::move(olhar);
      }
      falhas = 0;
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      falha = std::current_exception();
    }
    if (falha) {
      ++falhas;
      if (falhas <= 3) {
        try {
          std::rethrow_exception(falha);
        } catch (...) {
          f.diario_excecao("vigia do latest.log");
        }
      }
      co_await nucleo::dormir(falhas > 3 ? 10.0 : 1.0);
    }
    co_await nucleo::dormir(espera);
  }
}

std::pair<bool, std::string> _mc_ping(const json& cfg) {
  try {
    std::string base = cfg.is_object() && cfg.contains("minecraft_api") ? texto_ou_vazio(cfg["minecraft_api"])
                                                                         : std::string("http://127.0.0.1:4567");
    while (!base.empty() && base.back() == '/') base.pop_back();
    plataforma::PedidoHttp p;
    p.url = base + "/v1/server";
    if (std::string k = ajuste_texto(cfg, "minecraft_api_key"); !k.empty()) p.cabecalhos.emplace_back("key", k);
    p.tempo_conexao = p.tempo_sem_dados = std::chrono::milliseconds(static_cast<long long>(PING_TEMPO * 1000));
    p.limite_corpo = 1u << 20;
    plataforma::http_executar(p);  // any status is an answer
    return {true, ""};
  } catch (...) {
    return {false, nucleo::cortar(plataforma::motivo_atual(), 110)};
  }
}

namespace {

// A refused command wakes the running watch (its own event, in its frame: none while no watch
// runs): the game on this computer is then probed every half second. Loop thread only.
nucleo::Evento* ACORDAR_VIGIA_MC = nullptr;
// Points a watch's wake-up at its own event for as long as the watch runs.
class Acordavel {
 public:
  Acordavel(nucleo::Evento*& ponteiro, nucleo::Evento& e) : p_(ponteiro), antes_(std::exchange(ponteiro, &e)) {}
  ~Acordavel() { p_ = antes_; }
  Acordavel(const Acordavel&) = delete;
  Acordavel& operator=(const Acordavel&) = delete;

 private:
  nucleo::Evento*& p_;
  nucleo::Evento* antes_;
};

// The departure of the last command that told a freeze: the same waiting command tells it once,
// so a game whose probe answers while one command hangs is not taken down again at every probe.
double PRESO_CONTADO = -1.0;
// How long the game may stay silent while a command waits before it is taken for frozen, learnt
// from a game that answered after a longer silence: one that takes 1.7 s for each big fill is
// slow, not frozen, and is not taken down at each of them. At most the probe's own time-out.
double PRESO_APRENDIDO = 0.0;

// A threshold below zero counts as zero (every command slow); a hand-written "nan" or "inf" is no
// threshold, and leaves the default: neither switches the freeze watch off.
double limite_preso(const json& cfg) {
  double lento = limite_lento(cfg);
  if (!std::isfinite(lento)) lento = 1.0;
  return std::max(std::max(lento, 0.0) + 0.5, PRESO_APRENDIDO);
}

void aprender_lentidao(const FontesVigiaMC& f, double silencio) {
  if (silencio <= 0.5) return;  // no freeze limit is below it: the common answer reads no setting
  const auto cfg = f.cfg ? f.cfg() : nullptr;
  static const json SEM_AJUSTES = json::object();
  if (silencio > limite_preso(cfg ? *cfg : SEM_AJUSTES)) PRESO_APRENDIDO = std::min(PING_TEMPO, 2.0 * silencio);
}

// The game answered at `t` (a probe, or any command: `comando`) a request that left at `saiu`: the
// outage, when there was one, ends with its line, unless the request left before it began (an
// answer the game gave as it stopped, or a probe's word held back, tells nothing of a return).
// Nearly every call finds the game answering already: one look under the lock.
void mc_voltou(const FontesVigiaMC& f, double t, bool comando, double saiu) {
  struct Antes {
    bool ja_respondeu = true;
    std::optional<double> fora_desde;
    bool sem_log = false;
    bool velha = false;
    double respondeu_antes = 0.0;
    bool calada = false;
  };
  const Antes a = MCV().mudar([t, comando, saiu](DadosMCV& m) {
    Antes r{m.ja_respondeu, m.fora_desde, !m.log, false, m.respondeu_em, false};
    if (comando) m.respondeu_em = std::max(m.respondeu_em, t);
    m.resposta_em = std::max(m.resposta_em, t);
    if (m.ja_respondeu && !m.fora_desde) return r;
    if (m.fora_desde && saiu < *m.fora_desde) {
      r.velha = true;
      return r;
    }
    // A wait taken for a freeze that the game answers past: it was busy, and nothing was told.
    r.calada = !m.queda_a_confirmar.empty();
    m.queda_a_confirmar.clear();
    // A game that starts answering has just written its log: the follower looks at once.
    if (r.sem_log) m.force = true;
    m.ja_respondeu = true;
    m.fora_desde.reset();
    m.alertado = false;
    return r;
  });
  // The game's silence this answer ended: since the command left, or since its previous answer.
  if (comando) aprender_lentidao(f, t - std::max(saiu, a.respondeu_antes));
  if (a.velha || a.calada) return;
  if (a.fora_desde && a.ja_respondeu)
    f.diario("MC-CONEXAO",
             "o Minecraft VOLTOU a responder depois de " + arredondado(t - *a.fora_desde) +
                 "s sem resposta. Na hora em que parou: " + contexto_curto(nucleo::na_parede(*a.fora_desde)),
             false, 4000);
}

// The game did not answer since `t0` (a failed probe, or a refused command): the outage's start,
// set with its line by the first sign of it. A failed probe is old news when a command answered
// since the previous probe left (`sonda_anterior`): a probe route that hangs, or fails at once,
// while the game serves commands tells nothing, and nothing changes nor is returned. A refused
// connection tells at once on its own. A command left waiting (`a_confirmar`) starts the outage at
// once too, its line held until the next failure confirms it (the probe it woke): a game whose
// probe answers then was busy, and gets neither a fall nor a return line.
std::optional<double> mc_nao_respondeu(const FontesVigiaMC& f, double t0, const std::string& motivo,
                                       std::optional<double> sonda_anterior = std::nullopt,
                                       bool a_confirmar = false) {
  struct Antes {
    bool ja_respondeu = false;
    std::optional<double> fora_desde;
    bool velha = false;
    std::string confirmada;
  };
  const Antes a = MCV().mudar([t0, sonda_anterior, a_confirmar, &motivo](DadosMCV& m) {
    Antes r{m.ja_respondeu, m.fora_desde, false, std::string()};
    if (sonda_anterior && !m.fora_desde && m.respondeu_em > *sonda_anterior) {
      r.velha = true;
      return r;
    }
    if (!m.fora_desde) {
      m.fora_desde = t0;
      if (a_confirmar && m.ja_respondeu) m.queda_a_confirmar = motivo;
    } else if (!a_confirmar) {
      r.confirmada = std::exchange(m.queda_a_confirmar, std::string());
    }
    return r;
  });
  if (a.velha) return std::nullopt;
  const std::string& dita = a.fora_desde ? a.confirmada : (a_confirmar ? std::string() : motivo);
  if (a.ja_respondeu && !dita.empty())
    f.diario("MC-CONEXAO",
             "o mod não respondeu (" + dita + "); vou continuar tentando. Agora: " + contexto_curto(0), false, 4000);
  return a.fora_desde ? *a.fora_desde : t0;
}

// The departure of the oldest waiting command, while its wait can tell something: the game is taken
// for answering, and the commands go to it (the bridge's commands are not the Java game's).
std::optional<double> espera_que_conta(const FontesVigiaMC& f) {
  if (f.ponte_com_jogo && f.ponte_com_jogo()) return std::nullopt;
  if (!MCV().mc_ok()) return std::nullopt;
  // Past the one that told a freeze already: a command that hangs for good hides no later freeze.
  return espera_mais_antiga(PRESO_CONTADO);
}

// A command has waited past the freeze limit while the game was taken for answering, and the game
// answered no command in that time: the game froze, and the outage starts at the command's
// departure. A game that answers others while one waits (one command at a time, each slow) is
// busy, not frozen. True when so.
bool comando_preso(const FontesVigiaMC& f, double limite) {
  const auto saiu = espera_que_conta(f);
  if (!saiu) return false;
  const double agora = nucleo::relogio().monotonico();
  // The silence starts at the game's last answer when it answered others while this one waited.
  const double ultima = MCV().ler(&DadosMCV::respondeu_em);
  const double desde = std::max(*saiu, ultima);
  if (agora - desde < limite) return false;
  const double esperou = agora - *saiu;
  PRESO_CONTADO = *saiu;
  mc_nao_respondeu(f, desde,
                   ultima > *saiu ? "nenhum comando teve resposta por " + nucleo::fixo(agora - desde, 1) +
                                        "s; um deles espera há " + nucleo::fixo(esperou, 1) + "s"
                                  : "um comando esperou " + nucleo::fixo(esperou, 1) + "s sem resposta do jogo",
                   std::nullopt, true);
  return true;
}

// Woken when a command goes out while none waited (the watch of the waits, while it runs).
nucleo::Evento* ACORDAR_ESPERAS = nullptr;

// The wait before the next probe: half a second in the first minutes of an outage of a game of this
// computer that has answered (it is back on the panel within a second of its return), else 5 s,
// ended early by a command the game refused or by a command that waited too long.
nucleo::awaitable<void> esperar_proxima_sonda(const FontesVigiaMC& f, nucleo::Evento& acordar) {
  const double agora = nucleo::relogio().monotonico();
  const bool em_queda = MCV().mudar([agora](DadosMCV& m) {
    return m.ja_respondeu && m.fora_desde.has_value() && agora - *m.fora_desde <= plataforma::JANELA_PAR_LOCAL_S;
  });
  auto cfg = f.cfg();
  const bool deste_pc =
      plataforma::endereco_deste_pc(cfg && cfg->contains("minecraft_api") ? ajuste_texto(*cfg, "minecraft_api")
                                                                           : std::string("http://127.0.0.1:4567"));
  if (em_queda && deste_pc) {
    co_await nucleo::dormir(plataforma::PAUSA_PAR_LOCAL_S);
    co_return;
  }
  try {
    auto espera = nucleo::com_prazo(acordar.esperar(), PING);
    co_await std::move(espera);
  } catch (const nucleo::TempoEsgotado&) {
    // The usual rhythm.
  }
}

}  // namespace

void mc_resultado_comando(const FontesVigiaMC& f, bool respondeu, const std::string& motivo,
                          std::optional<double> saiu) {
  const double t = nucleo::relogio().monotonico();
  if (respondeu) {
    mc_voltou(f, t, true, saiu.value_or(t));
    return;
  }
  // Refused while the game has just answered (a command, or the probe): it serves the links it
  // keeps while new ones are refused (its listen queue full, its acceptor gone). The outage starts,
  // its line held until a failure with no answer beside it confirms it; an answer to a request sent
  // since ends it with neither line.
  const bool respondendo = saiu && MCV().ler(&DadosMCV::resposta_em) > *saiu - plataforma::PAUSA_PAR_LOCAL_S;
  mc_nao_respondeu(f, t, motivo, std::nullopt, respondendo);
  if (ACORDAR_VIGIA_MC) ACORDAR_VIGIA_MC->definir();
}

void mc_comando_saiu() {
  if (ACORDAR_ESPERAS) ACORDAR_ESPERAS->definir();
}

nucleo::awaitable<void> vigia_mc_esperas(FontesVigiaMC f) {
  nucleo::Evento acordar;
  const Acordavel acordavel(ACORDAR_ESPERAS, acordar);
  // What an earlier watch learnt is of its own game and clock.
  PRESO_CONTADO = -1.0;
  PRESO_APRENDIDO = 0.0;
  for (;;) {
    bool falhou = false;
    try {
      acordar.limpar();
      const auto saiu = espera_que_conta(f);
      std::optional<double> falta;
      const auto cfg = f.cfg();
      // Both sides lvalues: the settings are read in place, not copied on every command that goes out.
      static const json SEM_AJUSTES = json::object();
      const double limite = limite_preso(cfg ? *cfg : SEM_AJUSTES);
      if (saiu) {
        falta = std::max(*saiu, MCV().ler(&DadosMCV::respondeu_em)) + limite - nucleo::relogio().monotonico();
      } else if (espera_mais_antiga()) {
        falta = 1.0;  // commands wait while the game is already down (or on Bedrock): look again
      }
      if (falta && *falta <= 0) {
        // The probe, at its half-second pace from now on, tells when the game is back.
        if (comando_preso(f, limite) && ACORDAR_VIGIA_MC) ACORDAR_VIGIA_MC->definir();
        continue;
      }
      if (falta) {
        try {
          auto espera = nucleo::com_prazo(acordar.esperar(), *falta);
          co_await std::move(espera);
        } catch (const nucleo::TempoEsgotado&) {
          // The oldest command is due.
        }
      } else {
        auto espera = acordar.esperar();  // nothing waits: until a command goes out
        co_await std::move(espera);
      }
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      f.diario_excecao("vigia das esperas do Minecraft");
      falhou = true;
    }
    if (falhou) co_await nucleo::dormir(1.0);
  }
}

namespace {
// A probe whose connection the game refused (nothing listens on its port): no answer to a command
// makes that old news, as a command's refused connection starts the outage at once.
bool sonda_recusada(std::string_view motivo) {
  return motivo.starts_with("não consegui conectar") || motivo.starts_with("não achei o endereço");
}
}  // namespace

nucleo::awaitable<void> vigia_mc_ping(FontesVigiaMC f, std::function<std::pair<bool, std::string>(const json&)> sondar) {
  if (!sondar) sondar = _mc_ping;
  nucleo::Evento acordar;
  const Acordavel acordavel(ACORDAR_VIGIA_MC, acordar);
  // The first probe's "previous" is the watch's start: commands answered before it count.
  double anterior = nucleo::relogio().monotonico();
  // A frozen Bedrock game this watch told: its return is told once, when it answers again.
  bool ponte_calada = false;
  co_await nucleo::dormir(3.0);
  for (;;) {
    // While a Bedrock game is in, the bridge tells the game's state: the silence of a Java API the
    // commands do not go to is not the game's, and its port is not knocked at. Once it leaves, the
    // commands take the Java road again, and so does the probe: a game gone is told. Looked at
    // every half second, so the panel does not say "ok" for a game gone for a probe's pace. A game
    // that keeps its link open and answers none of the bridge's polls is down as a frozen Java game is.
    std::optional<double> calada;
    if (f.ponte_com_jogo && f.ponte_com_jogo()) {
      calada = f.ponte_calada_desde ? f.ponte_calada_desde() : std::nullopt;
      if (!calada) {
        if (std::exchange(ponte_calada, false)) {
          const double t = nucleo::relogio().monotonico();
          mc_voltou(f, t, false, t);
        }
        co_await nucleo::dormir(plataforma::PAUSA_PAR_LOCAL_S);
        continue;
      }
    } else {
      ponte_calada = false;
    }
    try {
      // A refusal or a frozen command from now on wakes the next wait, also while this probe is out.
      acordar.limpar();
      double t0 = 0.0, desde = 0.0;
      bool vivo = false;
      std::string motivo;
      if (calada) {
        t0 = desde = *calada;
        motivo = "o Minecraft Bedrock parou de responder aos comandos, com a conexão aberta";
        ponte_calada = true;
      } else {
        t0 = nucleo::relogio().monotonico();
        desde = std::exchange(anterior, t0);
        // What follows an answered probe rides on the probe's own worker: no second hop every 5 s.
        auto job = [sondar, depois = f.depois_da_sonda, cfg = f.cfg()] {
          auto r = sondar(*cfg);
          if (r.first && depois) depois(*cfg);
          return r;
        };
        std::tie(vivo, motivo) = co_await nucleo::in_pool_em(pool_vigias(), std::move(job));
      }
      const double t = nucleo::relogio().monotonico();
      if (vivo) {
        mc_voltou(f, t, false, t0);
      } else if (const bool recusada = sonda_recusada(motivo);
                 const auto quando = mc_nao_respondeu(
                     f, t0, motivo,
                     // A probe that waited is excused only by answers given while it waited: the
                     // game that froze right after its last answer is told at this probe's end.
                     recusada ? std::nullopt : std::optional(t - t0 >= ESPERA_DA_SONDA ? t0 : desde),
                     // refused while the game answered since the last probe left (that probe, or
                     // a command): held, as a command's
                     recusada && MCV().ler(&DadosMCV::resposta_em) > desde)) {
        const double fora = *quando;
        auto d = MCV().copia();
        const double silencio = t - fora;
        const double fora_na_parede = nucleo::na_parede(fora);
        if (d.ja_respondeu && silencio >= ALERTA && !d.alertado) {
          // The alert is the outage's first reminder: the next comes a minute after it.
          MCV().mudar([t](DadosMCV& m) {
            m.alertado = true;
            m.ult_aviso = t;
          });
          f.contar("mc_queda");
          std::vector<std::string> ultimas(d.ultimas.end() - std::min<std::ptrdiff_t>(8, d.ultimas.size()),
                                           d.ultimas.end());
          std::string texto = "O MINECRAFT ESTÁ SEM RESPOSTA HÁ " + arredondado(silencio) +
                              "s (fechou, travou, crashou ou você saiu do mundo). Quando parou: " + contexto_curto(fora_na_parede) +
                              "\n";
          bool primeira = true;
          for (const auto& l : linha_do_tempo(fora_na_parede, 60.0)) {
            texto += (primeira ? "" : "\n") + std::string("   ") + l;
            primeira = false;
          }
          if (!ultimas.empty()) {
            texto += "\núltimas linhas do latest.log:";
            for (const auto& l : ultimas) texto += "\n   " + nucleo::cortar(l, 200);
          }
          f.diario("MC-CONEXAO", texto, false, 12000);
          auto escrever = f.escrever_problemas;
          if (escrever) co_await nucleo::in_pool_em(pool_vigias(), std::move(escrever));
          // The crash reports looked for are the Java game's.
          if (!calada) nucleo::spawn([]() -> nucleo::awaitable<void> {
            co_await nucleo::dormir(4.0);
            auto primeira = mc_ver_crashes(false, std::nullopt);
            co_await std::move(primeira);
            co_await nucleo::dormir(12.0);
            auto segunda = mc_ver_crashes(false, std::nullopt);
            co_await std::move(segunda);
          }(), nullptr, "_depois");
        } else if (d.alertado && t - d.ult_aviso > LEMBRETE) {
          MCV().por(&DadosMCV::ult_aviso, t);
          f.diario("MC-CONEXAO", "o Minecraft continua sem responder (" + arredondado(silencio) + "s)", false, 4000);
        }
      }
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      f.diario_excecao("vigia da conexão com o Minecraft");
    }
    if (calada) {
      co_await nucleo::dormir(plataforma::PAUSA_PAR_LOCAL_S);
      continue;
    }
    auto espera = esperar_proxima_sonda(f, acordar);
    co_await std::move(espera);
  }
}

}  // namespace principal
