#include "principal/painel/partida_painel.hpp"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "nucleo/anotar_tarefas.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "nucleo/versao.hpp"
#include "plataforma/ambiente.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_porta.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/progs_pc.hpp"
#include "principal/console/comandos.hpp"
#include "principal/diagnostico/reinicio.hpp"
#include "principal/diario/diario.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/handler_painel.hpp"
#include "principal/painel/servidor_celular.hpp"
#include "principal/rodada/state.hpp"
#include "programa/pc/programas_pc.hpp"
#include "plataforma/motivo.hpp"

namespace principal {

namespace {

// Watches, on the loop, the tasks one command started, and tells its capture when all have ended
// (or when the one waiting has gone). Polling leaves a task's failure to its usual report, which
// reaches the diary while the capture is still open.
nucleo::awaitable<void> vigiar_tarefas_do_comando(std::vector<nucleo::Tarefa> tarefas,
                                                  std::shared_ptr<CapturaConsole> captura) {
  while (!captura->fechada() &&
         std::any_of(tarefas.begin(), tarefas.end(), [](const nucleo::Tarefa& t) { return !t.terminou(); }))
    co_await nucleo::dormir(0.05);
  captura->terminar();
}

}  // namespace

ResultadoComando painel_executar_linha(const std::string& texto, const std::function<bool(const std::string&)>& rodar,
                                       double espera, bool esperar_tarefas) {
  if (!PN.state.load() || !PN.loop.load()) return {false, "programa ainda iniciando", {}, false};
  const auto inicio = std::chrono::steady_clock::now();
  auto captura = std::make_shared<CapturaConsole>();
  struct Fechar {
    std::shared_ptr<CapturaConsole> c;
    ~Fechar() { CapturaConsole::fechar(c); }
  } fechar{captura};
  ResultadoComando r;
  // Called on the loop's own thread, the tasks cannot run while this waits: only the line counts.
  const bool pode_esperar = esperar_tarefas && nucleo::Laco::deste_thread() == nullptr;
  auto com_tarefas = std::make_shared<std::atomic<bool>>(false);
  try {
    const bool entendido = nucleo::no_loop(
        [texto, rodar, captura, pode_esperar, com_tarefas] {
          bool tomou = false;
          std::vector<nucleo::Tarefa> tarefas;
          try {
            PN.console.push({nucleo::relogio().parede(), "› " + _ocultar(texto)});
            diario("COMANDO", "pelo painel: " + nucleo::cortar(texto, 200));
            // The tag goes with the line and the tasks it starts; other work on the loop meanwhile
            // (a gift's actions, a background check) writes outside it.
            auto marca = CapturaConsole::abrir(captura);
            nucleo::AnotarTarefas anotar(tarefas);
            tomou = rodar(texto);
          } catch (...) {
            captura->terminar();
            diario_excecao("comando do painel '" + nucleo::cortar(texto, 40) + "'");
            throw;
          }
          com_tarefas->store(!tarefas.empty());
          if (tarefas.empty() || !pode_esperar) captura->terminar();
          else nucleo::spawn(vigiar_tarefas_do_comando(std::move(tarefas), captura), nullptr, "vigia do comando do painel");
          return tomou;
        },
        espera);
    const double gasto = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    r.rodando = !captura->esperar(espera - gasto) || (!pode_esperar && com_tarefas->load());
    CapturaConsole::fechar(captura);
    r.linhas = captura->linhas();
    const std::string falha = captura->falha();
    r.ok = entendido && falha.empty();
    if (!entendido) r.erro = r.linhas.empty() ? std::string(NAO_ENTENDIDO) : r.linhas.back();
    else if (!falha.empty()) r.erro = falha;
    return r;
  } catch (const nucleo::TempoEsgotado&) {
    diario("PAINEL",
           "o comando '" + nucleo::cortar(texto, 60) +
               "' pedido pelo painel não terminou em 8 s (travou ou ainda está rodando)",
           true);
    r.erro = "demorou demais para responder";
  } catch (const std::exception&) {
    // The problem line gives the answer's own reason.
    r.erro = nucleo::cortar_no_meio(plataforma::motivo_atual(), 200);
    diario_falha("PAINEL", "o comando '" + nucleo::cortar(texto, 60) + "' pedido pelo painel falhou: ", r.erro);
  }
  CapturaConsole::fechar(captura);
  r.linhas = captura->linhas();
  return r;
}

std::string foto_minima(const State* s, const nlohmann::ordered_json& cfg) {
  using J = nlohmann::ordered_json;
  double agora = nucleo::relogio().parede();
  J f = J::object();
  f["t"] = agora;
  f["jogador"] = cfg.contains("jogador") ? J(nucleo::str_python(cfg["jogador"])) : J("");
  f["programa_ha"] = static_cast<long long>(std::nearbyint(nucleo::relogio().monotonico() - LIVE_T0));
  f["precisa_nick"] = SETUP.nick();
  f["nick_sugerido"] = SETUP.nick() ? SETUP.sugestao() : std::string();
  f["versao"] = std::string(nucleo::versao_programa());
  bool iniciado = s && s->iniciado, iniciando = s && s->iniciando;
  f["inicio"] = {{"iniciado", iniciado},
                 {"iniciando", iniciando},
                 {"ha", iniciado && s->inicio_t > 0
                            ? static_cast<long long>(nucleo::relogio().monotonico() - s->inicio_mono)
                            : 0LL},
                 {"auto", cfg.contains("iniciar_ao_abrir") && nucleo::verdadeiro(cfg["iniciar_ao_abrir"])}};
  f["pausado"] = s && s->paused;
  f["fila_n"] = s ? s->queue.qsize() : 0;
  {
    std::lock_guard g(PN.PN_LOCK);
    J erros = J::array();
    for (auto it = PN.erros.rbegin(); it != PN.erros.rend() && erros.size() < 80; ++it) erros.push_back(*it);
    f["erros"] = erros;
    f["erros_total"] = PN.erros.size();
  }
  J console = J::array();
  for (const auto& [t, m] : PN.console.ultimos(40)) console.push_back({{"t", t}, {"m", m}});
  f["console"] = console;
  // Says the panel that this is the stand-in snapshot, not the full one.
  f["minima"] = true;
  return nucleo::dumps(f, {-1, ", ", ": ", false, false, true});
}

namespace {

// The builds the request threads ask of the loop: at most one under way, awaited by every request
// that asks meanwhile. Never destroyed: request threads may still wait in it while the program ends.
struct Montagens {
  std::mutex m;
  std::function<std::string()> minima;  // set while painel_loop runs
  nucleo::Laco* laco = nullptr;         // the loop painel_loop runs on
  bool montando = false;
  std::uint64_t feitas = 0;  // builds ended, good or failed
  std::optional<double> feita_t, pausa_ate;  // monotonic: the latest good build; no build before
  // The callers waiting for the build under way, each with its own time-out on the program's clock.
  struct Espera {
    std::uint64_t id = 0;
    std::uint64_t relogio = 0;  // its timer
    EntregaFoto entregar;
  };
  std::vector<Espera> esperas;
  std::uint64_t proxima = 0;
};
Montagens& MONTAGENS() {
  static auto* m = new Montagens;
  return *m;
}

// One build on the loop: the snapshot's bytes replace the previous ones in one step.
void montar_no_laco() {
  Montagens& M = MONTAGENS();
  std::function<std::string()> minima;
  {
    std::lock_guard lk(M.m);
    minima = M.minima;
  }
  bool ok = false;
  try {
    std::string f = montar_foto_painel();
    if (f.empty() && minima) f = minima();
    PN.snap.store(std::make_shared<const std::string>(std::move(f)));
    ok = true;
  } catch (const std::exception&) {
    // The panel keeps the last good snapshot.
    _painel_falha("painel (foto do estado)");
  }
  const double t = nucleo::relogio().monotonico();
  std::vector<Montagens::Espera> prontas;
  {
    std::lock_guard lk(M.m);
    M.montando = false;
    ++M.feitas;
    if (ok)
      M.feita_t = t;
    else
      M.pausa_ate = t + PAINEL_PAUSA_FALHA_S;
    prontas.swap(M.esperas);
  }
  // Outside the lock: a manual clock fires its timers holding its own.
  for (auto& e : prontas) {
    nucleo::relogio().desmarcar(e.relogio);
    e.entregar(PN.snap.load());
  }
}

// A wait that ran out: the latest good bytes, unless the build came first.
void esperou_demais(std::uint64_t id) {
  Montagens& M = MONTAGENS();
  EntregaFoto entregar;
  {
    std::lock_guard lk(M.m);
    auto it = std::find_if(M.esperas.begin(), M.esperas.end(), [&](const auto& e) { return e.id == id; });
    if (it == M.esperas.end()) return;
    entregar = std::move(it->entregar);
    M.esperas.erase(it);
  }
  entregar(PN.snap.load());
}

}  // namespace

std::optional<std::shared_ptr<const std::string>> foto_pedida_ou_depois(EntregaFoto depois) {
  Montagens& M = MONTAGENS();
  const double agora = nucleo::relogio().monotonico();
  std::lock_guard lk(M.m);
  const bool fresca = M.feita_t && agora - *M.feita_t < PAINEL_RITMO_S;
  if (!M.laco || fresca || (M.pausa_ate && agora < *M.pausa_ate)) return PN.snap.load();
  if (!M.montando) {
    try {
      M.laco->postar(montar_no_laco);
    } catch (const std::exception&) {
      return PN.snap.load();
    }
    M.montando = true;
  }
  // A busy loop (the start of a run on a slow PC) may take more than a second over the first build.
  const double espera = M.feita_t ? PAINEL_ESPERA_FOTO_S : PAINEL_ESPERA_PRIMEIRA_FOTO_S;
  const std::uint64_t id = ++M.proxima;
  // Scheduled under the lock: neither clock calls a timer from within agendar.
  const std::uint64_t timer = nucleo::relogio().agendar(espera, [id] { esperou_demais(id); });
  M.esperas.push_back({id, timer, std::move(depois)});
  return std::nullopt;
}

std::shared_ptr<const std::string> foto_pedida() {
  struct Sinal {
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false;
    std::shared_ptr<const std::string> foto;
  };
  auto s = std::make_shared<Sinal>();
  auto ja = foto_pedida_ou_depois([s](std::shared_ptr<const std::string> f) {
    {
      std::lock_guard lk(s->m);
      s->foto = std::move(f);
      s->pronto = true;
    }
    s->cv.notify_all();
  });
  if (ja) return std::move(*ja);
  std::unique_lock lk(s->m);
  s->cv.wait(lk, [&] { return s->pronto; });
  return std::move(s->foto);
}

nucleo::awaitable<void> painel_loop(std::function<std::string()> montar) {
  Montagens& M = MONTAGENS();
  struct Servindo {
    Montagens& M;
    Servindo(Montagens& m, std::function<std::string()> montar) : M(m) {
      std::lock_guard lk(M.m);
      M.minima = std::move(montar);
      M.laco = nucleo::Laco::deste_thread();
      M.feita_t.reset();
      M.pausa_ate.reset();
    }
    ~Servindo() {
      std::lock_guard lk(M.m);
      M.minima = nullptr;
      M.laco = nullptr;
    }
    Servindo(const Servindo&) = delete;
    Servindo& operator=(const Servindo&) = delete;
  } servindo(M, std::move(montar));
  for (;;) {
    std::optional<double> feita;
    {
      std::lock_guard lk(M.m);
      feita = M.feita_t;
    }
    const double agora = nucleo::relogio().monotonico();
    if (!feita || agora - *feita >= PAINEL_RITMO_PARADO_S) {
      try {
        manter_foto_painel();
      } catch (const std::exception&) {
        _painel_falha("painel (foto do estado)");
      }
    }
    co_await nucleo::dormir(PAINEL_RITMO_PARADO_S);
  }
}

int porta_configurada(const nlohmann::ordered_json& cfg, const std::string& chave, int padrao) {
  auto it = cfg.find(chave);
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return padrao;
  if (it->is_number_integer()) return it->get<int>();
  if (it->is_string()) {
    std::string t = nucleo::strip(it->get<std::string>());
    if (!t.empty() && t.size() < 7 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::stoi(t);
  }
  return padrao;
}

ResultadoPainel painel_iniciar(State* state, nucleo::Laco* loop, const nlohmann::ordered_json& cfg,
                               std::shared_ptr<const ProdutoresPainel> produtores,
                               const std::filesystem::path& pasta_dados,
                               const std::function<void(std::string_view)>& log) {
  ResultadoPainel r;
  std::string modo = "app";
  if (auto it = cfg.find("painel_modo"); it != cfg.end()) modo = nucleo::str_python(*it);
  modo = nucleo::minusculas(nucleo::strip(modo));
  if (modo == "desligado" || modo == "nao" || modo == "não" || modo == "off" || modo == "false") {
    r.desligado = true;
    _confirmar_atualizacao();
    return r;
  }
  PN.state = state;
  PN.loop = loop;
  int primeira = porta_configurada(cfg, "painel_porta", PAINEL_PORTA_PADRAO);
  for (int porta = primeira; porta <= primeira + 9 && !r.servidor; ++porta) {
    if (porta < 1 || porta > 65535) continue;
    try {
      OpcoesServidorPainel op;
      op.porta = porta;
      r.servidor = std::make_shared<ServidorPainel>(op, produtores);
    } catch (const std::exception&) {
      r.servidor.reset();
    }
  }
  if (!r.servidor) {
    diario("PAINEL",
           "não consegui abrir o painel (portas " + std::to_string(primeira) + " a " + std::to_string(primeira + 9) +
               " ocupadas)",
           true);
    return r;
  }
  int porta = r.servidor->porta();
  PN.porta = porta;
  PN.url.store(std::make_shared<const std::string>("http://127.0.0.1:" + std::to_string(porta) + "/"));
  try {
    nucleo::escrever_atomico(pasta_dados / "painel_porta.txt", std::to_string(porta));
  } catch (...) {
    // A second copy then falls back to the configured port.
  }
  r.servidor->servir();
  // A copy an update has just installed tells the swapper it opened (only once its panel serves).
  _confirmar_atualizacao();
  log("Painel de controle: " + *PN.url.load() + "  (digite 'painel' para abrir de novo)");
  if (auto it = cfg.find("painel_celular"); it != cfg.end() && nucleo::verdadeiro(*it)) (void)celular_ligar();
  // The search for the companion programs, unless the program runs for a test or without a browser.
  if (programa::programas_pc::Busca* busca = PROGS_PC()) {
    auto cheia = [](const char* n) { return !plataforma::ler_variavel(n).value_or(std::string()).empty(); };
    if (!cheia("TF_EVENTS") && !cheia("LUMASTREX_SEM_NAVEGADOR")) busca->iniciar();
  }
  if (modo == "aba" || modo == "app")
    nucleo::iniciar_thread("painel-abrir", [modo] { painel_abrir(modo); }).detach();
  return r;
}

}  // namespace principal
