// Block request execution and the swap by the companion mod.
#include "principal/rodada/pedido_bloco.hpp"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>
#include <mutex>

#include "nucleo/contexto.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/reunir.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/texto.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/leitura_cfg.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/jogo/preenchimento.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"
#include "principal/jogo/zonas.hpp"
#include "principal/comum/segundos.hpp"

namespace principal {

namespace {

// A companion-mod hook that fails has nothing to say: the blocking one then gives no client (the
// fills run), the one without waiting sends the question to the blocking one.
template <class Gancho>
auto sem_falha(const Gancho& gancho, const json& cfg) -> decltype(gancho(cfg)) {
  try {
    return gancho(cfg);
  } catch (...) {
    return std::nullopt;
  }
}


std::string ms(double s) { return nucleo::fixo(s * 1000.0, 0); }

struct ChamadaMaisLenta {
  double dt = 0.0;
  std::string cmd;
};

// The class of the guard probe's reply: what the game did with a guarded "seed".
std::string classe_sonda(const std::optional<std::string>& r) {
  if (!r) return "sem_resposta";
  std::string s = nucleo::strip(*r);
  if (s.rfind("ERRO", 0) == 0) return "erro";
  namespace d = programa::minecraft::detalhe;
  if (d::codigo(s, "SEM_JOGADOR")) return "sem_jogador";
  if (d::codigo(s, "SEM_MUNDO")) return "sem_mundo";
  if (d::codigo(s, "TEMPO")) return "sem_resposta";
  if (s.starts_with(programa::minecraft::RESPOSTA_CORTADA)) return "erro";  // what the game did is unknown
  static const nucleo::Regex padrao(R"(^OK\s+([\d,]+)$)");
  static const nucleo::Regex virgula(",");
  if (auto m = padrao.search(s)) {
    for (auto& n : virgula.split(m->grupo(1)))
      if (auto v = n ? nucleo::ler_inteiro(*n) : std::nullopt; v && *v > 0) return "aconteceu";
    return "nao_aconteceu";
  }
  return "ok";
}

using Foto = std::shared_ptr<const json>;

boost::asio::awaitable<void> um_comando(Foto cfg, std::string linha) {
  auto aw1 = run_cmd(std::move(cfg), std::move(linha));
  co_await std::move(aw1);
}

// Sends one group's commands at the same time, each guarded, and waits for all of them.
boost::asio::awaitable<void> enviar_grupo(Foto cfg, std::vector<std::string> grupo) {
  // One guard for the group: it depends only on the settings and the request's blocked dimensions.
  const std::string guarda = guard_prefix(cfg);
  // A group of one (the title, the tail's subtitle) is sent from here, without a task of its own.
  if (grupo.size() == 1) {
    auto so = run_cmd(cfg, guarda + grupo.front());
    co_await std::move(so);
    co_return;
  }
  std::vector<nucleo::awaitable<void>> itens;
  for (auto& c : grupo) itens.push_back(um_comando(cfg, guarda + c));
  auto aw2 = nucleo::reunir(std::move(itens));
  co_await std::move(aw2);
}

boost::asio::awaitable<void> enviar_grupos(Foto cfg, std::vector<std::vector<std::string>> grupos) {
  for (auto& g : grupos)
    if (!g.empty()) {
      auto aw3 = enviar_grupo(cfg, std::move(g));
      co_await std::move(aw3);
    }
}

// Runs a tail task to its end; its failure only reaches the diary.
boost::asio::awaitable<void> esperar_cauda(nucleo::Tarefa t) {
  std::exception_ptr falha;
  try {
    auto aw4 = t.esperar();
    co_await std::move(aw4);
  } catch (...) {
    falha = std::current_exception();
  }
  if (!falha) co_return;
  if (nucleo::e_cancelamento(falha) && nucleo::tarefa_cancelada()) std::rethrow_exception(falha);
  try {
    std::rethrow_exception(falha);
  } catch (...) {
    diario_excecao("descrição do título");
  }
}

boost::asio::awaitable<void> limpar_marcador(Foto cfg, long long n) {
  std::string linha = "kill @e[type=minecraft:marker,tag=" + tag_marcador(n) + "]";
  auto aw5 = run_cmd(cfg, std::move(linha), 0);
  co_await std::move(aw5);
}

// A request's announcement, written the first time it is needed. On the marker's road that is the
// head's task, which first runs once the marker's first command has left: writing it is no part
// of the wait for the request's first command.
struct AnuncioDoPedido {
  std::string nick, bloco;
  std::optional<DivisaoAnuncio> d;
  DivisaoAnuncio& partes(const json& cfg) {
    if (!d) {
      Anuncio a = build_announce_commands(cfg, nick, bloco);
      d = dividir_anuncio(std::move(a.stages), std::move(a.rest));
    }
    return *d;
  }
};

boost::asio::awaitable<void> avisos_corpo(std::shared_ptr<const json> cfg,
                                          std::shared_ptr<AnuncioDoPedido> anuncio,
                                          std::shared_ptr<double> titulo, double t0) {
  DivisaoAnuncio* partes = &anuncio->partes(*cfg);
  double atraso = nucleo::real_ou(cfg->value(std::string_view("atraso_aviso_ms"), json(0)), 0.0) / 1000.0;
  if (atraso > 0) {
    auto aw6 = nucleo::dormir(atraso);
    co_await std::move(aw6);
  }
  for (std::size_t i = 0; i < partes->nucleo.size(); ++i) {
    std::vector<std::string> grupo = partes->nucleo[i];
    // The loose commands are part of the head's last group: the fills wait for their answers too.
    if (i == partes->grupo_dos_soltos)
      grupo.insert(grupo.end(), partes->soltos.begin(), partes->soltos.end());
    if (grupo.empty()) continue;
    auto aw7 = enviar_grupo(cfg, std::move(grupo));
    co_await std::move(aw7);
  }
  *titulo = segundos::monotonico() - t0;
}

boost::asio::awaitable<void> cauda_corpo(std::shared_ptr<const json> cfg,
                                         std::shared_ptr<AnuncioDoPedido> anuncio) {
  auto grupos = anuncio->partes(*cfg).cauda;
  auto aw8 = enviar_grupos(std::move(cfg), std::move(grupos));
  co_await std::move(aw8);
}

// The fill commands written while the marker's height is clamped (its last three exchanges with the
// game), for the outcome that then follows: the marker made, the lava hold and the extra floors as
// they stood when it was made. Used only when all of that still holds when the fills start; else
// they are written again there.
struct FillsAdiantados {
  bool prontos = false;
  bool proteger = false;
  std::vector<std::string> extras;
  PlanoFills plano;
  std::exception_ptr falha;  // the writer's failure, raised where writing them would have raised it
};

// Once the marker is made: the fills are written on a later turn of the loop, in this task's
// context (the guard names the request's blocked dimensions), while the height step waits on the game.
std::function<void()> adiantar_fills(State& state, Foto cfg, std::string bid, std::string sel,
                                     std::shared_ptr<FillsAdiantados> f) {
  return [&state, cfg = std::move(cfg), bid = std::move(bid), sel = std::move(sel), f = std::move(f)] {
    nucleo::Laco* laco = nucleo::Laco::deste_thread();
    if (!laco) return;
    f->proteger = segundos::monotonico() < state.lava_ate;
    f->extras = state.extras;
    auto escrever = [cfg, bid, sel, f] {
      try {
        f->plano = plano_fills(cfg, bid, f->extras, false, sel, f->proteger);
      } catch (...) {
        f->falha = std::current_exception();
      }
      f->prontos = true;
    };
    try {
      laco->postar(nucleo::com_contexto(nucleo::copiar_contexto(), std::move(escrever)));
    } catch (...) {
      // The loop is closing: the fills are written where they are used.
    }
  };
}

boost::asio::awaitable<void> preparar_chunk(Foto cfg, std::vector<std::string> cmds, std::string sel,
                                            std::shared_ptr<bool> usar, std::function<void()> feito) {
  // The runner's own task takes the line and the snapshot: no task of this file's in between.
  EnviarComandoTarefa enviar = [cfg](std::string c) { return run_cmd(cfg, std::move(c), 0); };
  auto aw10 = preparar_marcador(*cfg, std::move(cmds), std::move(sel), enviar, std::move(feito));
  bool ok = co_await std::move(aw10);
  if (!ok) {
    log("Aviso: o mod não respondeu ao preparar a chunk. Neste pedido vou usar o quadrado "
        "16x16 em volta de você.");
    *usar = false;
  }
}

// The head announcement as a task, and the marker's chain right here, without a task of its own:
// the announcement's task first runs once this waits, when the marker's first command has
// already left, so the game sees the same order as with both as tasks and the chain is spared a
// task's start before its first command. Both have ended when this returns; a failure of the
// chain comes first, then the announcement's; cancelling the caller cancels the announcement too
// and waits for it.
boost::asio::awaitable<void> cabeca_e_marcador(nucleo::awaitable<void> cabeca, nucleo::awaitable<void> marcador) {
  nucleo::Tarefa t = nucleo::spawn(std::move(cabeca));
  std::exception_ptr falha;
  try {
    co_await std::move(marcador);
  } catch (...) {
    falha = std::current_exception();
  }
  std::exception_ptr parado;
  if (falha && nucleo::e_cancelamento(falha) && nucleo::tarefa_cancelada()) {
    parado = falha;
  } else {
    try {
      auto fim = t.aguardar_fim();
      co_await std::move(fim);
    } catch (...) {
      parado = std::current_exception();
    }
  }
  if (parado) {
    t.cancelar();
    auto fim = t.aguardar_fim();
    co_await std::move(fim);
    std::rethrow_exception(parado);
  }
  if (falha) std::rethrow_exception(falha);
  if (t.falha()) std::rethrow_exception(t.falha());
}

// One fill, started once its slot was taken (the caller holds it for this call). Its line is put
// together here, from the request's plan, which this call holds and nobody changes.
boost::asio::awaitable<void> um_fill(Foto cfg, std::shared_ptr<const PlanoFills> plano, std::size_t i,
                                     std::shared_ptr<ChamadaMaisLenta> lento,
                                     std::shared_ptr<std::vector<std::optional<std::string>>> fills) {
  const double t = segundos::monotonico();
  const std::string c = plano->comando(i);
  auto aw12 = run_cmd_no_lugar(std::move(cfg), c);
  (*fills)[i] = co_await std::move(aw12);
  const double dt = segundos::monotonico() - t;
  if (dt > lento->dt) *lento = ChamadaMaisLenta{dt, c};
}

// The swap order on a worker thread: the started action's record, or the mod's refusal as text.
// In a coroutine of its own: GCC 12 warns falsely (mismatched new/delete) on the caller's frame
// when the try block sits there.
struct RespostaTroca {
  json r;
  std::optional<std::string> recusa;
  bool cortada = false;  // the mod took the swap and its answer stopped halfway: it may be running
};

boost::asio::awaitable<RespostaTroca> pedir_troca(std::function<json(const json&)> acao, json pedido) {
  RespostaTroca out;
  try {
    auto job = [acao, pedido] { return acao(pedido); };
    auto aw = nucleo::in_pool(std::move(job));
    out.r = co_await std::move(aw);
  } catch (const ErroMod& e) {
    out.recusa = e.what();
    out.cortada = e.cortada();
  }
  co_return out;
}

// The swap's end on a worker thread; none when it did not come in time, `cortada` when the answer
// stopped halfway (the link ended before the result).
struct FimTroca {
  std::optional<json> fim;
  bool cortada = false;
};

boost::asio::awaitable<FimTroca> esperar_troca(std::function<std::optional<json>(const json&, double)> esperar,
                                               json id) {
  FimTroca out;
  try {
    auto job = [esperar, id] { return esperar(id, 30.0); };
    auto aw = nucleo::in_pool(std::move(job));
    out.fim = co_await std::move(aw);
  } catch (const ErroMod& e) {
    if (!e.cortada()) throw;
    out.cortada = true;
  }
  co_return out;
}

}  // namespace

DivisaoAnuncio dividir_anuncio(std::vector<std::vector<std::string>> stages, std::vector<std::string> rest) {
  DivisaoAnuncio d;
  d.soltos = std::move(rest);
  if (stages.size() >= 3) {
    d.nucleo.assign(std::make_move_iterator(stages.begin()), std::make_move_iterator(stages.begin() + 2));
    d.cauda.assign(std::make_move_iterator(stages.begin() + 2), std::make_move_iterator(stages.end()));
  } else {
    d.nucleo = std::move(stages);
    if (d.nucleo.empty()) d.nucleo.emplace_back();
  }
  d.grupo_dos_soltos = d.nucleo.size() - 1;
  return d;
}

boost::asio::awaitable<std::optional<bool>> _troca_pelo_mod(State& state, ClienteTroca cli,
                                                            std::string nick, std::string bid,
                                                            std::string block_name, Passo avisos,
                                                            Passo avisos_cauda, double* titulo,
                                                            double t0) {
  auto cfg_p = state.cfg();
  const json& cfg = *cfg_p;
  std::string sonda = guard_prefix(cfg) + "seed";
  auto aw13 = run_cmd(cfg_p, std::move(sonda), 0);
  auto guarda = co_await std::move(aw13);
  std::string tipo = classe_sonda(guarda);
  if (tipo == "erro" || tipo == "sem_resposta") co_return std::nullopt;

  auto aw14 = avisos();
  co_await std::move(aw14);

  if (tipo == "nao_aconteceu" || tipo == "sem_jogador" || tipo == "sem_mundo") {
    state.motivo_recusa = tipo == "nao_aconteceu" ? "protegido (End, zona ou Stronghold)"
                                                  : "sem jogador no mundo";
    log("PROTEGIDO: pedido de " + nucleo::de_fora(nick) + " (" + nucleo::de_fora(block_name) +
        ") NÃO executado aqui (End, zona protegida, Stronghold ou sem jogador)");
    co_return false;
  }

  const bool proteger = segundos::monotonico() < state.lava_ate;
  json pedido = cli.pedido_troca(cfg, bid, state.extras, proteger);
  const double t_prep = segundos::monotonico() - t0;

  auto aw15 = pedir_troca(cli.acao, std::move(pedido));
  RespostaTroca resposta = co_await std::move(aw15);
  // What was cut is never done again, neither by the fills: the summary says it may have run.
  const auto cortada = [&] {
    state.motivo_recusa = std::string(programa::minecraft::TEXTO_CORTADA);
    log("Pedido de " + nucleo::de_fora(nick) + " (" + nucleo::de_fora(block_name) + ") pode ter sido feito: " + *state.motivo_recusa);
    return false;
  };
  if (resposta.cortada) co_return cortada();
  if (resposta.recusa) {
    diario("MOD", "o mod Vantiro recusou a troca (" + *resposta.recusa + "); usando os fills", true);
    co_return std::nullopt;
  }
  const json& r = resposta.r;

  std::optional<nucleo::Tarefa> cauda_t;
  if (avisos_cauda) cauda_t = nucleo::spawn(avisos_cauda());

  json id = r.is_object() && r.contains("id") ? r["id"] : json();
  auto aw16 = esperar_troca(cli.esperar_acao, id);
  FimTroca fim_troca = co_await std::move(aw16);
  std::optional<json> fim = std::move(fim_troca.fim);

  if (cauda_t) {
    auto aw17 = esperar_cauda(*cauda_t);
    co_await std::move(aw17);
  }
  if (fim_troca.cortada) co_return cortada();

  std::string estado = fim && fim->is_object() ? fim->value("estado", std::string()) : "";
  // Only a finished swap changed the floor; a cancelled or failed one is a refusal.
  if (fim && estado != "feita") {
    std::string motivo = fim->is_object() && fim->contains("motivo") && (*fim)["motivo"].is_string()
                             ? (*fim)["motivo"].get<std::string>()
                             : "";
    log(nucleo::rstrip("Aviso: a troca terminou como '" + estado + "' " + motivo));
    state.motivo_recusa = "o mod não trocou os blocos (" + estado +
                          (motivo.empty() ? "" : ": " + motivo) + ")";
    co_return false;
  }

  state.note_placed(bid);
  const double total = segundos::monotonico() - t0;
  anotar_duracao_pedido(total);
  std::string trocados = "?";
  if (fim && fim->is_object() && fim->contains("trocados"))
    trocados = (*fim)["trocados"].is_string() ? (*fim)["trocados"].get<std::string>()
                                              : (*fim)["trocados"].dump();
  const double lento = nucleo::real_ou(cfg.value(std::string_view("lento_pedido_segundos"), json(3.0)), 3.0);
  diario("TEMPOS",
         "[mod] título enviado em " + ms(*titulo) + "ms | conferência " + ms(t_prep) +
             "ms | troca concluída em " + ms(total) + "ms | " + trocados + " blocos | bloco " + bid,
         !fim || total > lento, false);
  if (!fim) log("Aviso: o jogo ainda está trocando os blocos (passou de 30 s). Continua sozinho dentro do jogo.");
  log("Pedido concluído em " + nucleo::fixo(total, 2) + "s (" + trocados + " blocos trocados pelo mod)");
  co_return true;
}

namespace {

boost::asio::awaitable<bool> _run_request_corpo(State& state, std::string nick, std::string bid) {
  auto cfg_p = state.cfg();
  const json& cfg = *cfg_p;
  const double t0 = segundos::monotonico();
  const std::string block_name = state.nome_bloco(bid);
  const bool chunk = nucleo::minusculas(texto_valor(cfg.value(std::string_view("modo_area"), json("chunk")))) != "centro";

  // Position and protected zone.
  std::optional<Posicao> pos;
  if (!valid_zones(cfg).empty() && state.pos_works != false) {
    // A channel failure (no connection, time-out) raises and reaches the caller; an HTTP error of
    // the bridge says nothing about the mod either. Only a real reply without a position turns
    // the check off.
    auto aw18 = ler_posicao_no_laco(cfg_p);
    const PosicaoLida lida = co_await std::move(aw18);
    pos = lida.pos;
    const bool resposta_real = lida.real;
    if (resposta_real) state.pos_works = pos.has_value();
    if (!pos && resposta_real)
      log("Aviso: o mod não devolve a sua posição, então não consigo avisar aqui quando você está "
          "numa zona protegida. A proteção continua valendo: o próprio Minecraft barra o pedido "
          "dentro da zona e no End.");
  }
  if (auto z = zone_hit(cfg, pos)) {
    log("PROTEGIDO: pedido de " + nucleo::de_fora(nick) + " (" + nucleo::de_fora(block_name) + ") NÃO executado, você está na zona '" +
        z->nome + "'");
    state.motivo_recusa = "zona protegida (" + z->nome + ")";
    co_return false;
  }

  auto anuncio = std::make_shared<AnuncioDoPedido>(AnuncioDoPedido{nick, block_name, std::nullopt});
  auto titulo = std::make_shared<double>(0.0);
  const Foto& cfg_c = cfg_p;

  Passo avisos = [cfg_c, anuncio, titulo, t0] { return avisos_corpo(cfg_c, anuncio, titulo, t0); };
  // The tail, when the announcement has one (asked once the head has been written).
  const auto cauda_do_anuncio = [cfg_c, anuncio]() -> Passo {
    if (anuncio->partes(*cfg_c).cauda.empty()) return {};
    return [cfg_c, anuncio] { return cauda_corpo(cfg_c, anuncio); };
  };

  // The companion mod's swap, when a client is there.
  std::optional<ClienteTroca> cli;
  if (cliente_troca.pronto()) {
    if (auto ja = sem_falha(cliente_troca_sem_espera, cfg)) {
      cli = std::move(*ja);
    } else {
      auto job_cli = [cfg_c] { return sem_falha(cliente_troca, *cfg_c); };
      auto aw19 = nucleo::in_pool(std::move(job_cli));
      cli = co_await std::move(aw19);
    }
  }
  if (cli) {
    auto troca = _troca_pelo_mod(state, *cli, nick, bid, block_name, avisos, cauda_do_anuncio(),
                                 titulo.get(), t0);
    auto r = co_await std::move(troca);
    if (r) co_return *r;
  }

  // Head announcement and the request's own marker, at the same time. The marker's chain starts
  // first: it is the longer one, and the first fill waits for its last answer.
  auto usar_chunk = std::make_shared<bool>(chunk);
  std::string sel = MARCADOR;
  std::optional<long long> n_req;
  std::shared_ptr<FillsAdiantados> adiantados;
  {
    if (chunk) {
      n_req = ++state.mark_n;
      auto [cmds_m, sel_m] = build_marker_commands_fast(cfg, *n_req);
      sel = sel_m;
      adiantados = std::make_shared<FillsAdiantados>();
      auto feito = adiantar_fills(state, cfg_p, bid, sel_m, adiantados);
      auto aw20 = cabeca_e_marcador(avisos(), preparar_chunk(cfg_p, std::move(cmds_m), sel_m, usar_chunk, std::move(feito)));
      co_await std::move(aw20);
    } else {
      auto aw20 = avisos();
      co_await std::move(aw20);
    }
  }
  const double t_titulo = *titulo;
  const double t_prep = segundos::monotonico() - t0;

  const double agora = segundos::monotonico();
  const bool proteger = agora < state.lava_ate;
  if (proteger)
    diario("INFO", "lava de presente protegida: este pedido NÃO troca lava (restam " +
                       nucleo::fixo(state.lava_ate - agora, 0) + "s)");

  PlanoFills cmds;
  if (adiantados && adiantados->prontos && *usar_chunk && adiantados->proteger == proteger &&
      adiantados->extras == state.extras) {
    if (adiantados->falha) std::rethrow_exception(adiantados->falha);
    cmds = std::move(adiantados->plano);
  } else {
    cmds = plano_fills(cfg_p, bid, state.extras, !*usar_chunk, sel, proteger);
  }

  // Fills in parallel, at most `comandos_ao_mesmo_tempo` in flight, started in order.
  long long slots = 8;
  if (auto v = nucleo::para_inteiro(cfg.value(std::string_view("comandos_ao_mesmo_tempo"), json(8)))) slots = *v;
  const auto vagas = static_cast<std::size_t>(std::max<long long>(1, slots));
  auto lento = std::make_shared<ChamadaMaisLenta>();
  auto fills = std::make_shared<std::vector<std::optional<std::string>>>(cmds.size());

  std::optional<nucleo::Tarefa> cauda_t;
  if (Passo avisos_cauda = cauda_do_anuncio()) cauda_t = nucleo::spawn(avisos_cauda());
  const auto plano = std::make_shared<const PlanoFills>(std::move(cmds));
  {
    // Each fill is made when a slot frees, in order: the first leaves at once.
    nucleo::FabricaItem fazer = [cfg_p, plano, lento, fills](std::size_t i) {
      return um_fill(cfg_p, plano, i, lento, fills);
    };
    auto aw21 = nucleo::reunir_limitado(vagas, plano->size(), std::move(fazer));
    co_await std::move(aw21);
  }
  if (cauda_t) {
    auto aw22 = esperar_cauda(*cauda_t);
    co_await std::move(aw22);
  }
  const double t_fills = segundos::monotonico() - t0 - t_prep;

  std::size_t sem_mud = 0, sem_efeito = 0;
  std::optional<std::string> recusa_jogo;
  // A fill the game took whose reply stopped halfway, or whose time ran out while the game had
  // it: it may have run.
  bool cortada = false, demorou = false;
  for (std::size_t i = 0; i < fills->size(); ++i) {
    const auto& r = (*fills)[i];
    if (r && r->find("Could not set the block") != std::string::npos) ++sem_mud;
    const bool cortou = r && r->starts_with(programa::minecraft::RESPOSTA_CORTADA);
    const bool atrasou =
        r && !cortou && programa::minecraft::detalhe::codigo(programa::minecraft::detalhe::sem_marcas(*r), "TEMPO");
    cortada = cortada || cortou;
    demorou = demorou || atrasou;
    // Read once per reply; the fill's command is put together again only for a reply that reads
    // as failed, so that the names it holds tell no failure.
    const bool recusada = !cortou && !atrasou && r && classificar_resposta(*r).real() &&
                          classificar_resposta(*r, plano->comando(i)).real();
    if (!r || recusada || cortou || atrasou) ++sem_efeito;
    // A Bedrock world without the add-on: that is the reason to fix, whatever else was refused.
    using programa::minecraft::SEM_PACOTE_BEDROCK;
    if (recusada && (!recusa_jogo || (r->find(SEM_PACOTE_BEDROCK) != std::string::npos &&
                                      recusa_jogo->find(SEM_PACOTE_BEDROCK) == std::string::npos)))
      recusa_jogo = *r;
  }
  if (!fills->empty() && sem_mud == fills->size())
    diario("VERIFICAR",
           "NENHUM bloco mudou (" + std::to_string(fills->size()) +
               " fill(s) sem efeito). Normal se o chão já era '" + block_name +
               "'; senão pode ser filtro que não cobre o bloco atual ou jogador fora do mundo.",
           true, false);

  if (n_req) {
    auto limpar = limpar_marcador(cfg_p, *n_req);
    nucleo::spawn(std::move(limpar));
  }

  // No fill reached the game, or the game refused every one: the floor did not change. A fill whose
  // reply came cut short may have changed it: the summary says so, not that the game was silent.
  if (!fills->empty() && sem_efeito == fills->size()) {
    const auto falha = falha_do_canal_desde(t0);
    state.motivo_recusa = cortada     ? std::string(programa::minecraft::TEXTO_CORTADA)
                          : demorou     ? std::string(programa::minecraft::TEXTO_DEMOROU)
                          : recusa_jogo ? "o jogo recusou os comandos (" +
                                              nucleo::cortar(programa::minecraft::motivo_da_resposta(*recusa_jogo), 80) + ")"
                          : falha       ? "falha na resposta do jogo (" + *falha + ")"
                                        : std::string("o jogo não respondeu");
    // On the console line the game's words are marked: they decide nothing of how it is filed.
    const std::string na_linha = !cortada && !demorou && recusa_jogo
                                     ? "o jogo recusou os comandos (" +
                                           programa::minecraft::motivo_da_resposta(*recusa_jogo, 80, {}, true) + ")"
                                     : *state.motivo_recusa;
    log("Pedido de " + nucleo::de_fora(nick) + " (" + nucleo::de_fora(block_name) + (cortada || demorou ? ") pode ter sido feito: " : ") NÃO concluído: ") +
        na_linha);
    co_return false;
  }

  state.note_placed(bid);
  const double total = segundos::monotonico() - t0;
  anotar_duracao_pedido(total);
  const double lento_pedido = nucleo::real_ou(cfg.value(std::string_view("lento_pedido_segundos"), json(3.0)), 3.0);
  diario("TEMPOS",
         "título enviado em " + ms(t_titulo) + "ms | chunk pronta em " + ms(t_prep) +
             "ms | troca concluída em " + ms(total) + "ms | bloco " + bid,
         total > lento_pedido, false);
  std::string detalhe;
  if (total >= 1.5)
    detalhe = " (título " + nucleo::fixo(t_titulo, 1) + "s | chunk " + nucleo::fixo(t_prep, 1) +
              "s | troca " + nucleo::fixo(t_fills, 1) + "s)";
  if (sem_efeito)
    // Part of the floor did not change: the line says how much, and why.
    log("Pedido concluído com falhas em " + nucleo::fixo(total, 2) + "s: " + std::to_string(sem_efeito) + " de " +
        std::to_string(fills->size()) + " comando(s) da troca falharam (" +
        (cortada       ? std::string(programa::minecraft::TEXTO_CORTADA)
         : demorou     ? std::string(programa::minecraft::TEXTO_DEMOROU)
         : recusa_jogo ? "o jogo recusou: " + programa::minecraft::motivo_da_resposta(*recusa_jogo, 80, {}, true)
                       : std::string("o jogo não respondeu")) +
        ")" + detalhe);
  else
    log("Pedido concluído em " + nucleo::fixo(total, 2) + "s" + detalhe);
  if (total >= 3.0 && lento->dt >= 1.0) {
    std::string c = lento->cmd;
    auto cps = nucleo::fatia(c, -70, static_cast<long long>(c.size()));
    log("   o comando mais lento levou " + nucleo::fixo(lento->dt, 1) + "s: ..." + cps +
        "  (o jogo/mod está pesado: diminua 'profundidade' e 'acima')");
  }
  co_return true;
}

}  // namespace

boost::asio::awaitable<bool> run_request(State& state, std::string nick, std::string bid) {
  auto cfg_p = state.cfg();
  VeredictoDims ok = bloco_dims(cfg_p, bid);
  std::vector<std::string> bloq;
  for (auto d : DIMS) {
    bool vale = d == "overworld" ? ok.overworld : d == "nether" ? ok.nether : ok.end;
    if (!vale) bloq.emplace_back(d);
  }
  if (!bloq.empty()) {
    auto c = cfg_p;
    auto job = [c] {
      EnviarComando enviar = [c](const std::string& cmd) -> std::optional<std::string> {
        return enviar_jogo(*c, cmd);
      };
      return jogador_dimensao(*c, enviar);
    };
    auto aw23 = nucleo::in_pool(std::move(job));
    std::optional<std::string> dim = co_await std::move(aw23);
    if (dim && std::find(bloq.begin(), bloq.end(), *dim) != bloq.end()) {
      std::string nome_dim(DIM_NOME(*dim));
      state.motivo_recusa = "bloqueado no " + nome_dim;
      log("BLOQUEADO: pedido de " + nucleo::de_fora(nick) + " (" + nucleo::de_fora(state.nome_bloco(bid)) +
          ") NÃO executado: esse bloco não vale no " + nome_dim + " (config pelo painel ou 'bloco')");
      co_return false;
    }
  }
  auto escopo = nucleo::_DIMS_BLOQ.definir(bloq);
  auto aw24 = _run_request_corpo(state, std::move(nick), std::move(bid));
  co_return co_await std::move(aw24);
}

}  // namespace principal
