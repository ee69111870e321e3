// The action runner.
#include "principal/acoes/corpo_acao.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <random>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/area_blocos.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/acoes/conferir_fill.hpp"
#include "principal/jogo/dano.hpp"
#include "principal/acoes/linha_acao.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/rodada/motor.hpp"
#include "principal/jogo/respostas_mod.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/rodada/vigias.hpp"
#include "principal/jogo/zonas.hpp"
#include "programa/modos/comandos/comandos_proibidos.hpp"
#include "programa/modos/jaula/jaula_logica.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "plataforma/motivo.hpp"

namespace principal {

namespace JL = programa::jaula_logica;
namespace CL = programa::comandos_logica;

namespace {

std::mutex m_servicos;

ServicosAcao servicos_atuais() {
  std::lock_guard lk(m_servicos);
  return SERVICOS_ACAO();
}


const nucleo::Regex& re_esperar() {
  static const nucleo::Regex re("^@esperar\\s+(\\d+(?:[.,]\\d+)?)$", nucleo::Regex::IGNORAR_CAIXA);
  return re;
}

const nucleo::Regex& re_programa() {
  static const nucleo::Regex re("^@programa\\s+([a-z_]+)$", nucleo::Regex::IGNORAR_CAIXA);
  return re;
}

double aleatorio_padrao() {
  static std::mt19937_64 gerador{std::random_device{}()};  // used on the loop's thread only
  return std::uniform_real_distribution<double>(0.0, 1.0)(gerador);
}

// The lava hold's seconds and their text as the setting is written (90 when missing or not a number).
std::pair<double, std::string> segundos_lava(const json& cfg) {
  auto it = cfg.find("protecao_lava_segundos");
  if (it != cfg.end() && it->is_number())
    if (auto v = nucleo::para_real(*it)) return {*v, texto_de_valor(*it)};
  return {90.0, "90"};
}

std::string tag_caes(const json& cfg) {
  auto it = cfg.find("caes_tag");
  std::string t = it == cfg.end() || it->is_null() ? "" : texto_de_valor(*it);
  return t.empty() ? "tf_cao" : t;
}

// The option drawn with chances proportional to the weights; none when they sum to 0.
const Opcao* sortear_opcao(const std::vector<Opcao>& opcoes, double u) {
  double soma = 0;
  for (const auto& o : opcoes) soma += std::max(0.0, o.peso);
  if (!(soma > 0)) return nullptr;
  double alvo = u * soma;
  const Opcao* ultima = nullptr;
  for (const auto& o : opcoes) {
    if (!(o.peso > 0)) continue;
    ultima = &o;
    if (alvo < o.peso) return &o;
    alvo -= o.peso;
  }
  return ultima;  // rounding at the very top of the range
}

// The first six characters, lower-cased, are "@jaula" (all ASCII, so bytes will do).
bool eh_linha_de_jaula(std::string_view l) {
  static constexpr std::string_view J = "@jaula";
  if (l.size() < J.size()) return false;
  for (std::size_t i = 0; i < J.size(); ++i) {
    char c = l[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != J[i]) return false;
  }
  return true;
}

std::string prefixo(const std::string& nome) { return "   [" + nome + "] "; }

}  // namespace

ServicosAcao& SERVICOS_ACAO() {
  static auto* s = new ServicosAcao();  // its hooks are plugged from other threads' start-up
  return *s;
}

void definir_servicos_acao(ServicosAcao servicos) {
  std::lock_guard lk(m_servicos);
  SERVICOS_ACAO() = std::move(servicos);
}


bool entrada_falhou(const EntradaRelatorio& e, std::string_view comando) { return falha_na_acao(e.resposta, comando); }

namespace {

// Everything one run keeps, on the heap: the coroutines below hold only a reference to it, so
// their frames stay small.
struct Corrida {
  State& state;
  Acao acao;
  std::string nick, user, gift;
  long long repeat = 1, coins = 0;
  std::shared_ptr<Relatorio> rel;
  std::shared_ptr<const json> snap;  // the settings of this run, taken once
  std::string pre;                   // "   [nome] "
  ServicosAcao sv;
  ServicosJaula sv_jaula;
  EnviarComandoTarefa uma_vez;
  bool combo = true;
  bool jaula_feita = false;
  // Every repetition's entries: those that failed, those among them whose reply came cut or late
  // (the game took the line and may have run it), the cut ones alone, and the first failure's
  // reason.
  long long entradas = 0, falhas = 0, talvez = 0, cortadas = 0;
  std::string motivo_falha;

  Corrida(State& st, Acao a, std::string n, std::string u, std::string g, long long r, long long c,
          std::shared_ptr<Relatorio> rl)
      : state(st), acao(std::move(a)), nick(std::move(n)), user(std::move(u)), gift(std::move(g)), repeat(r),
        coins(c), rel(rl ? std::move(rl) : std::make_shared<Relatorio>()), snap(st.cfg()), pre(prefixo(acao.nome)) {}
  const json& cfg() const { return *snap; }
  const std::string& nome() const { return acao.nome; }
};

// One repetition: its lines, the drawn option, the chunk marker and the tally.
struct Vez {
  std::vector<std::string> linhas;
  std::string sorteado;
  std::optional<std::string> sel;
  std::optional<long long> n_marcador;
  long long uid = 0;
  std::vector<EntradaRelatorio> resultados;
  std::vector<std::string> enviados;  // each entry's command as it went out (empty: none went)
};

// One entry of the tally, with the command that went out for it.
void anotar(Vez& v, const std::string& linha, std::optional<std::string> resposta, std::string enviado = {}) {
  v.resultados.push_back({linha, std::move(resposta)});
  v.enviados.push_back(std::move(enviado));
}

nucleo::awaitable<void> linha_esperar(Corrida& c, const std::string& numero) {
  std::string t = numero;
  std::replace(t.begin(), t.end(), ',', '.');
  const double seg = nucleo::ler_real(t).value_or(0.0);
  saida_motor().log(c.pre + "as próximas linhas rodam em " + nucleo::fixo(seg, 0) + "s");
  co_await nucleo::dormir(seg);
}

nucleo::awaitable<void> linha_jaula(Corrida& c, Vez& v, const std::string& line) {
  const auto& s = saida_motor();
  auto lida = JL::ler_linha(line);
  if (!lida) {
    s.log(c.pre + "FALHOU: linha mal escrita: '" + nucleo::cortar(line, 60) + "' (use: @jaula 30)");
    anotar(v, line, std::string("ERRO linha @jaula mal escrita"));
    co_return;
  }
  if (c.jaula_feita && !c.combo) {
    s.log(c.pre + "a jaula roda uma vez só (repetir nos combos está desligado)");
    co_return;
  }
  c.jaula_feita = true;
  auto aw = _jaula_executar(c.cfg(), c.state._jaula_trava, c.sv_jaula, c.nome(), lida->first,
                            lida->second, c.nick, c.gift);
  std::string r = co_await std::move(aw);
  anotar(v, line, std::move(r));
}

nucleo::awaitable<void> linha_modulo(Corrida& c, Vez& v, const std::string& line, const std::string& palavra) {
  const auto& s = saida_motor();
  std::optional<PassoModulo> passo;
  passo = c.sv.passo_modulo("acao_" + nucleo::minusculas(palavra));
  if (!passo || !*passo) {
    s.log(c.pre + "FALHOU: '@programa " + palavra + "' não existe (ou o módulo está desligado)");
    anotar(v, line, std::nullopt);
    co_return;
  }
  bool feito = false;
  std::exception_ptr cancelado;
  try {
    auto aw = (*passo)();
    feito = co_await std::move(aw);
  } catch (...) {
    if (nucleo::e_cancelamento(std::current_exception())) cancelado = std::current_exception();
    else {
      s.log(c.pre + "FALHOU: @programa " + palavra + ": " + plataforma::motivo_atual());
      diario_falha("EXCECAO", "@programa " + palavra + ": ");
    }
  }
  if (cancelado) std::rethrow_exception(cancelado);
  anotar(v, line, feito ? std::optional<std::string>("OK") : std::nullopt);
}

nucleo::awaitable<void> linha_comando(Corrida& c, Vez& v, const std::string& line) {
  // A line whose command word a viewer's or donor's text would fill never reaches the game,
  // whichever road brought it (the file, a platform action, LivePix, a mode).
  if (auto recusa = CL::recusa_da_linha(line, false)) {
    const std::string motivo = CL::texto_da_recusa(line, *recusa);
    saida_motor().log(c.pre + "RECUSADA: " + motivo);
    anotar(v, line, "ERRO linha recusada: " + motivo);
    co_return;
  }
  std::string cmd = compile_action_line(c.cfg(), line, v.sel);
  cmd = fill_placeholders(c.cfg(), cmd, c.nick, c.user, c.gift, c.repeat, c.coins, v.sorteado, v.uid);
  // The command stays with its entry: the names it put in are no failure of its reply. The run's
  // own snapshot of the settings goes along, shared: not a copy of the whole table per command.
  auto aw = run_cmd(c.snap, cmd);
  std::optional<std::string> out = co_await std::move(aw);
  anotar(v, line, out, std::move(cmd));
  if ((" " + line + " ").find(" fill ") == std::string::npos) co_return;
  saida_motor().log(c.pre + "fill -> " +
                    nucleo::cortar(out ? nucleo::strip(*out) : std::string("SEM RESPOSTA do mod"), 100));
  auto conf = _conferir_fill(c.cfg(), c.nome(), line, v.sel.value_or(""), c.uma_vez);
  co_await std::move(conf);
}

// One line: the first rule that matches decides.
nucleo::awaitable<void> rodar_linha(Corrida& c, Vez& v, const std::string& line) {
  // Group texts are named before the co_await: no temporary with a destructor inside it. Both
  // directives begin with "@": any other line skips their patterns (a gift's first command waited
  // for both).
  const bool diretiva = line.starts_with('@');
  std::optional<nucleo::Casamento> m, p;
  if (diretiva && (m = re_esperar().fullmatch(line))) {
    const std::string numero = m->grupo(1);
    co_await linha_esperar(c, numero);
  } else if (eh_linha_de_jaula(line)) {
    co_await linha_jaula(c, v, line);
  } else if (diretiva && (p = re_programa().fullmatch(line))) {
    const std::string palavra = p->grupo(1);
    co_await linha_modulo(c, v, line, palavra);
  } else {
    co_await linha_comando(c, v, line);
  }
}

// Draw, lava hold and marker of one repetition; false when the marker could not be prepared.
nucleo::awaitable<bool> preparar_vez(Corrida& c, Vez& v) {
  const auto& s = saida_motor();
  v.linhas = c.acao.linhas;
  if (!c.acao.opcoes.empty()) {
    const double u = c.sv.aleatorio ? c.sv.aleatorio() : aleatorio_padrao();
    if (const Opcao* o = sortear_opcao(c.acao.opcoes, u)) {
      v.sorteado = o->nome;
      v.linhas.insert(v.linhas.end(), o->linhas.begin(), o->linhas.end());
      s.log("Sorteio '" + c.nome() + "': saiu " + v.sorteado);
    }
  }
  if (std::any_of(v.linhas.begin(), v.linhas.end(),
                  [](const std::string& l) { return l.find("minecraft:lava") != std::string::npos; })) {
    const auto [segundos, texto] = segundos_lava(c.cfg());
    c.state.lava_ate = nucleo::relogio().monotonico() + segundos;  // a duration: monotonic
    s.log_file("Ação '" + c.nome() + "' põe lava: pedidos do chat não trocam lava por " + texto + "s");
  }
  if (std::none_of(v.linhas.begin(), v.linhas.end(), [](const std::string& l) { return l.starts_with("!chunk "); }))
    co_return true;
  const long long n = ++c.state.mark_n;
  auto marcador = build_marker_commands_fast(c.cfg(), n);
  auto aw = preparar_marcador(c.cfg(), std::move(marcador.first), marcador.second, c.uma_vez);
  if (!co_await std::move(aw)) {
    s.log("Ação '" + c.nome() + "': o mod não respondeu ao preparar a chunk.");
    c.rel->motivo = "sem_minecraft";
    co_return false;
  }
  v.sel = marcador.second;
  v.n_marcador = n;
  co_return true;
}

// A failed entry's reason as the run's closing line says it; `comando`, the line as it went out,
// whose names (a viewer called "TEMPO") tell nothing of the reply.
std::string motivo_da_entrada(const EntradaRelatorio& e, std::string_view comando) {
  // The game's words are marked: they may repeat the command, and a viewer's name in it.
  return e.resposta ? programa::minecraft::motivo_da_resposta(*e.resposta, 100, comando, true) : std::string("sem resposta");
}

bool resposta_cortada(const EntradaRelatorio& e, std::string_view comando) {
  const auto r = programa::minecraft::recusa_do_jogo(e.resposta, comando);
  return r && r->de == programa::minecraft::DeQuem::canal;
}

bool pode_ter_rodado(const EntradaRelatorio& e, std::string_view comando) {
  return ::modulos::modo_fila::pode_ter_rodado(e.resposta, comando);
}

// The run's closing line: what the game really did with its lines.
std::string fim_da_corrida(const Corrida& c, double segundos, long long vezes) {
  const std::string quem = "AÇÃO '" + c.nome() + "' de " + nucleo::de_fora(c.nick);
  const std::string tempo =
      " em " + nucleo::fixo(segundos, 2) + "s" + (vezes > 1 ? " (" + std::to_string(vezes) + " vezes)" : std::string());
  if (c.falhas == 0) return quem + " concluída" + tempo;
  const bool nenhuma = c.falhas == c.entradas;
  if (nenhuma && c.talvez == 0) return quem + " não rodou: " + c.motivo_falha;
  // Every failed line was taken by the game: the first one's reason, a cut reply or a time-out.
  if (nenhuma && c.talvez == c.falhas) return quem + " pode ter rodado: " + c.motivo_falha;
  std::string r = quem + " rodou com falhas" + tempo + ": " + std::to_string(c.falhas) + " de " + std::to_string(c.entradas) +
                  " comandos falharam";
  if (c.cortadas) r += " (" + std::to_string(c.cortadas) + " com a resposta cortada: pode ter rodado)";
  // Lines whose time ran out while the game had them may have run as well.
  if (c.talvez > c.cortadas) r += " (" + std::to_string(c.talvez - c.cortadas) + " com o tempo esgotado: pode ter rodado)";
  return r;
}

// Adds one repetition's tally to the report and the console; true when an entry failed.
bool apurar(Corrida& c, const Vez& v) {
  const auto& s = saida_motor();
  Relatorio& rel = *c.rel;
  std::vector<std::size_t> falhas;  // the failed entries' places
  for (std::size_t i = 0; i < v.resultados.size(); ++i)
    if (entrada_falhou(v.resultados[i], v.enviados[i])) falhas.push_back(i);
  if (!rel.respostas) rel.respostas.emplace();
  const auto n_resp = static_cast<std::ptrdiff_t>(std::min(v.resultados.size(), MAX_RESPOSTAS_POR_VEZ));
  rel.respostas->insert(rel.respostas->end(), v.resultados.begin(), v.resultados.begin() + n_resp);
  rel.total += static_cast<long long>(v.resultados.size());
  for (std::size_t i = 0; i < falhas.size() && i < MAX_FALHAS_POR_VEZ; ++i) rel.falhas.push_back(v.resultados[falhas[i]]);
  if (!falhas.empty() && c.falhas == 0) c.motivo_falha = motivo_da_entrada(v.resultados[falhas.front()], v.enviados[falhas.front()]);
  c.entradas += static_cast<long long>(v.resultados.size());
  c.falhas += static_cast<long long>(falhas.size());
  c.cortadas += std::count_if(falhas.begin(), falhas.end(),
                              [&](std::size_t i) { return resposta_cortada(v.resultados[i], v.enviados[i]); });
  c.talvez += std::count_if(falhas.begin(), falhas.end(),
                            [&](std::size_t i) { return pode_ter_rodado(v.resultados[i], v.enviados[i]); });
  s.log(c.pre + std::to_string(v.resultados.size() - falhas.size()) + " de " + std::to_string(v.resultados.size()) +
        " comandos sem erro");
  for (std::size_t i = 0; i < falhas.size() && i < 3; ++i) {
    const auto& f = v.resultados[falhas[i]];
    s.log(c.pre + "FALHOU: " + nucleo::cortar(f.linha, 70) + " -> " +
          (f.resposta ? programa::minecraft::resposta_em_palavras(*f.resposta, v.enviados[falhas[i]], true, 100)
                      : std::string("sem resposta")));
  }
  return !falhas.empty();
}

// One repetition; none when the run must stop with false, else whether an entry failed.
nucleo::awaitable<std::optional<bool>> rodar_vez(Corrida& c, bool da_dano) {
  auto v = std::make_unique<Vez>();
  if (!co_await preparar_vez(c, *v)) co_return std::nullopt;
  if (da_dano) {
    auto aw = _esperar_vez_do_dano(c.state._trava_dano, c.state._ultimo_dano);
    co_await std::move(aw);
  }
  v->uid = ++c.state.run_uid;
  for (const std::string& line : v->linhas) co_await rodar_linha(c, *v, line);
  const bool falhou = apurar(c, *v);
  if (v->n_marcador) {
    auto aw = run_cmd(c.snap, "kill @e[type=minecraft:marker,tag=" + tag_marcador(*v->n_marcador) + "]", 0);
    co_await std::move(aw);
  }
  co_return falhou;
}

// Refusals before anything runs: a paused program, an empty action, a player in a protected zone.
nucleo::awaitable<bool> pode_rodar(Corrida& c) {
  const auto& s = saida_motor();
  if (c.state.paused) {
    s.log("Ação '" + c.nome() + "' de " + nucleo::de_fora(c.nick) + " ignorada: o programa está em pausa.");
    c.rel->motivo = "pausado";
    co_return false;
  }
  if (c.acao.linhas.empty() && c.acao.opcoes.empty()) {
    s.log("Ação '" + c.nome() + "' está vazia no acoes_presentes.txt.");
    c.rel->motivo = "vazia";
    co_return false;
  }
  std::vector<std::string> todas = c.acao.linhas;
  for (const auto& o : c.acao.opcoes) todas.insert(todas.end(), o.linhas.begin(), o.linhas.end());
  if (!CAES.visto) {
    const std::string tag = tag_caes(c.cfg());
    if (std::any_of(todas.begin(), todas.end(), [&](const std::string& l) { return l.find(tag) != std::string::npos; }))
      CAES.visto = true;
  }
  const bool destrutiva =
      std::any_of(todas.begin(), todas.end(), [](const std::string& l) { return l.starts_with("!"); });
  // Lines with or without "!" that change blocks are checked by the blocks they touch.
  const bool muda = std::any_of(todas.begin(), todas.end(), [](const std::string& l) {
    return area_da_linha(l.starts_with("!") ? std::string_view(l).substr(1) : std::string_view(l), std::nullopt).muda;
  });
  if ((!destrutiva && !muda) || valid_zones(c.cfg()).empty()) co_return true;
  std::optional<Posicao> pos;
  if (c.state.pos_works != false) {
    std::exception_ptr falha;
    try {
      auto aw = ler_posicao_no_laco(c.snap);
      const PosicaoLida lida = co_await std::move(aw);
      pos = lida.pos;
      if (lida.real) c.state.pos_works = pos.has_value();
    } catch (const plataforma::ErroHttp&) {
      falha = std::current_exception();
    }
    if (falha) {
      // A game that does not answer is no program error; with the zones unchecked nothing runs.
      s.log("Ação '" + c.nome() + "' de " + nucleo::de_fora(c.nick) +
            " NÃO executada: o Minecraft não respondeu ao ler a sua posição (" + motivo_da_falha(falha) +
            "), então não deu para conferir as zonas protegidas.");
      c.rel->motivo = "sem_minecraft";
      co_return false;
    }
  }
  if (destrutiva) {
    if (auto z = zone_hit(c.cfg(), pos)) {
      s.log("PROTEGIDO: ação '" + c.nome() + "' de " + nucleo::de_fora(c.nick) + " NÃO executada, você está na zona '" +
            z->nome + "'");
      co_return false;
    }
  }
  for (const std::string& l : todas) {
    const std::string_view linha = l.starts_with("!") ? std::string_view(l).substr(1) : std::string_view(l);
    if (auto z = zona_da_linha(c.cfg(), linha, pos)) {
      s.log("PROTEGIDO: ação '" + c.nome() + "' de " + nucleo::de_fora(c.nick) +
            " NÃO executada, ela mexe em blocos da zona '" + z->nome + "'");
      co_return false;
    }
  }
  co_return true;
}

nucleo::awaitable<json> executar(std::unique_ptr<Corrida> cp) {
  Corrida& c = *cp;
  c.rel->total = 0;
  c.rel->falhas.clear();
  c.rel->motivo.clear();
  if (!co_await pode_rodar(c)) co_return false;

  c.sv = servicos_atuais();
  c.sv_jaula = c.sv.jaula;
  if (!c.sv_jaula.run_cmd)
    c.sv_jaula.run_cmd = [](const json& cfg, std::string cmd, int r) { return run_cmd(cfg, std::move(cmd), r); };
  // The marker, the fill check and the marker's removal send each command once.
  c.uma_vez = [snap = c.snap](std::string cmd) { return run_cmd(snap, std::move(cmd), 0); };

  // The runner itself takes no lock; the exclusive use of the engine is its caller's.
  _SemTrava sem_trava;
  co_await sem_trava.entrar();

  c.combo = nucleo::verdadeiro(c.cfg().value("combo_repetir", json(true)));
  const long long vezes = c.combo ? std::max(1LL, c.repeat) : 1;
  std::vector<std::string> todas = c.acao.linhas;
  for (const auto& o : c.acao.opcoes) todas.insert(todas.end(), o.linhas.begin(), o.linhas.end());
  const bool da_dano = _da_dano_no_jogador(todas);
  double segurar_entre = c.acao.segurar_fila > 0 ? c.acao.segurar_fila : 0.0;
  if (vezes > 1 && da_dano) segurar_entre = std::max(segurar_entre, DANO_INTERVALO_S);
  const double t0 = nucleo::relogio().monotonico();
  bool ultima_falhou = false;

  for (long long vez = 0; vez < vezes; ++vez) {
    if (vez > 0) {
      if (c.state.paused) {
        saida_motor().log(c.pre + "combo parado na " + std::to_string(vez) + "ª de " + std::to_string(vezes) +
                          " vezes: o programa foi pausado");
        break;
      }
      if (segurar_entre > 0) co_await nucleo::dormir(segurar_entre);
    }
    const std::optional<bool> falhou = co_await rodar_vez(c, da_dano);
    if (!falhou) co_return false;
    ultima_falhou = *falhou;
  }

  saida_motor().log(fim_da_corrida(c, nucleo::relogio().monotonico() - t0, vezes));
  sem_trava.sair();
  if (ultima_falhou) co_return "erro";
  co_return true;
}

}  // namespace

nucleo::awaitable<json> _run_action_corpo(State& state, Acao acao, std::string nick, std::string user,
                                          std::string gift, long long repeat, long long coins,
                                          std::shared_ptr<Relatorio> relatorio) {
  // Not a coroutine itself: the run's values go to the heap before the first suspension.
  return executar(std::make_unique<Corrida>(state, std::move(acao), std::move(nick), std::move(user), std::move(gift),
                                            repeat, coins, std::move(relatorio)));
}

CorpoAcaoAoVivo corpo_acao_ao_vivo(State& state) {
  State* st = &state;
  return [st](const std::shared_ptr<const Acao>& acao, const std::string& nick, const std::string& user,
              const std::string& gift, long long repeat, long long coins,
              std::shared_ptr<Relatorio> relatorio) -> nucleo::awaitable<json> {
    return _run_action_corpo(*st, acao ? *acao : Acao{}, nick, user, gift, repeat, coins, std::move(relatorio));
  };
}

}  // namespace principal
