#include "principal/painel/partida_painel.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "nucleo/versao.hpp"
#include "plataforma/ambiente.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_porta.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/progs_pc.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "principal/diario/diario.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/handler_painel.hpp"
#include "principal/rodada/state.hpp"
#include "programa/pc/programas_pc.hpp"

namespace principal {

std::pair<bool, std::string> painel_executar_linha(const std::string& texto,
                                                   const std::function<void(const std::string&)>& rodar,
                                                   double espera) {
  if (!PN.state.load() || !PN.loop.load()) return {false, "programa ainda iniciando"};
  try {
    nucleo::no_loop(
        [texto, rodar] {
          try {
            PN.console.push({nucleo::relogio().parede(), "› " + _ocultar(texto)});
            diario("COMANDO", "pelo painel: " + nucleo::cortar(texto, 200));
            rodar(texto);
          } catch (...) {
            diario_excecao("comando do painel '" + nucleo::cortar(texto, 40) + "'");
            throw;
          }
        },
        espera);
    return {true, ""};
  } catch (const nucleo::TempoEsgotado&) {
    diario("PAINEL",
           "o comando '" + nucleo::cortar(texto, 60) +
               "' pedido pelo painel não terminou em 8 s (travou ou ainda está rodando)",
           true);
    return {false, "demorou demais para responder"};
  } catch (const std::exception&) {
    return {false, nucleo::cortar(tipo_e_texto_atual(), 200)};
  }
}

std::string foto_minima(const State* s, const nlohmann::ordered_json& cfg) {
  using J = nlohmann::ordered_json;
  double agora = nucleo::relogio().parede();
  J f = J::object();
  f["t"] = agora;
  f["jogador"] = cfg.contains("jogador") ? J(nucleo::str_python(cfg["jogador"])) : J("");
  f["programa_ha"] = static_cast<long long>(std::nearbyint(agora - LIVE_T0));
  f["precisa_nick"] = SETUP.nick();
  f["nick_sugerido"] = SETUP.nick() ? SETUP.sugestao() : std::string();
  f["versao"] = std::string(nucleo::VERSAO_PROGRAMA);
  bool iniciado = s && s->iniciado, iniciando = s && s->iniciando;
  f["inicio"] = {{"iniciado", iniciado},
                 {"iniciando", iniciando},
                 {"ha", iniciado && s->inicio_t > 0 ? static_cast<long long>(agora - s->inicio_t) : 0LL},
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

double painel_ritmo(double agora, std::optional<double> pedido_t) {
  return pedido_t && agora - *pedido_t < PAINEL_SEM_OLHAR_S ? 0.5 : PAINEL_RITMO_PARADO_S;
}

namespace {

std::optional<double> pedido_registrado() {
  const double p = PN.pedido_t.load();
  return p != 0.0 ? std::optional<double>(p) : std::nullopt;
}

}  // namespace

nucleo::awaitable<void> painel_loop(std::function<std::string()> montar) {
  for (;;) {
    bool falhou = false;
    try {
      std::string f = montar_foto_painel();
      if (f.empty()) f = montar();
      PN.snap.store(std::make_shared<const std::string>(std::move(f)));
    } catch (const std::exception&) {
      // The panel keeps the last good snapshot.
      _painel_falha("painel (foto do estado)");
      falhou = true;
    }
    if (falhou) co_await nucleo::dormir(5.0);
    const double agora = nucleo::relogio().monotonico();
    const double prazo = agora + painel_ritmo(agora, pedido_registrado());
    // Steps of 0.5 s: a panel that starts polling again gets its next build within one step.
    for (;;) {
      co_await nucleo::dormir(0.5);
      const double t = nucleo::relogio().monotonico();
      if (t >= prazo || painel_ritmo(t, pedido_registrado()) == 0.5) break;
    }
  }
}

namespace {

int primeira_porta(const nlohmann::ordered_json& cfg) {
  auto it = cfg.find("painel_porta");
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return PAINEL_PORTA_PADRAO;
  if (it->is_number_integer()) return it->get<int>();
  if (it->is_string()) {
    std::string t = nucleo::strip(it->get<std::string>());
    if (!t.empty() && t.size() < 7 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::stoi(t);
  }
  return PAINEL_PORTA_PADRAO;
}

}  // namespace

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
    return r;
  }
  PN.state = state;
  PN.loop = loop;
  int primeira = primeira_porta(cfg);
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
  log("Painel de controle: " + *PN.url.load() + "  (digite 'painel' para abrir de novo)");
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
