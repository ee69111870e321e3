#include "modulos/mundo_automatico/mundo_automatico.hpp"

#include "plataforma/motivo.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace modulos::mundo_automatico {

namespace mp = programa::minecraft_processo;

Info INFO() {
  return {"mundo_automatico", "Mundo automático", "1.00",
          "Depois de criar o mundo, fecha o Minecraft com segurança e abre direto nele (Quick Play).", false};
}

Processos processos_do_sistema() {
  Processos p;
  p.listar = [] { return mp::listar_clientes(); };
  p.pids_java = [] { return mp::pids_java(); };
  p.fechar = [](long pid) { return mp::pedir_para_fechar(pid); };
  p.aberto = [](long pid) { return mp::ainda_aberto(pid); };
  p.lancar = [](const mp::Args& a, const std::optional<std::filesystem::path>& pasta) { return mp::lancar(a, pasta); };
  return p;
}

Definicao definicao() {
  return {"mundo_automatico", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx, processos_do_sistema());
          }};
}

namespace {

// The launch command's age is a duration: on the monotonic clock, a change of the computer's time
// neither reuses a stale command nor forgets a fresh one.
double agora() { return nucleo::relogio().monotonico(); }

// The type name of the failure being handled (a cancellation or an exit request goes on).
std::pair<std::string, std::string> falha_atual() {
  const auto e = std::current_exception();
  if (nucleo::falha_de_parada(e)) std::rethrow_exception(e);
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return {nucleo::nome_do_tipo(x), x.what()};
  } catch (...) {
    return {"Exception", ""};
  }
}

}  // namespace

Modulo::Modulo(Contexto& ctx, Processos p) : ctx_(ctx), p_(std::move(p)) {
  comandos = {"entrarmundo"};
  so_pc = {"entrarmundo"};
  std::string campo = "entrarmundo [nome]";
  campo.resize(32, ' ');
  ajuda = {"  " + campo + "fecha o Minecraft com segurança e abre direto no mundo (padrão: o último criado)"};
  ctx_.escutar("mundo_criado", [this](const json& d) { return ao_criar(d); });
}

template <class F>
nucleo::awaitable<std::invoke_result_t<F&>> Modulo::bloqueante(F f) {
  if (p_.em_linha) co_return f();
  co_return co_await nucleo::in_pool(std::move(f));
}

bool Modulo::automatico() const {
  const auto cfg = ctx_.cfg();
  auto it = cfg->find("mundo_entrar_automatico");
  return it == cfg->end() || nucleo::verdadeiro(*it);
}

void Modulo::_msg(const std::string& texto) {
  ctx_.log(texto);
  try {
    if (const auto* f = ctx_.servicos.achar<void(std::string)>("mundo_msg"); f && *f) (*f)(texto);
  } catch (const std::exception&) {
    // The world card is a courtesy: the console already has the line.
  }
}

bool Modulo::comando(const std::string&, const std::vector<std::string>& args) {
  std::string nome;
  for (const auto& a : args) nome += (nome.empty() ? "" : " ") + a;
  nome = nucleo::strip(nome);
  if (nome.empty()) nome = ultimo_mundo_;
  if (nome.empty()) {
    ctx_.log("Use:  entrarmundo <nome do mundo>   (ou crie um mundo pelo painel)");
    return true;
  }
  ctx_.spawn(entrar(nome));
  return true;
}

CorpoTarefa Modulo::ao_criar(const json& d) {
  auto it = d.find("nome");
  ultimo_mundo_ = it != d.end() && it->is_string() ? it->get<std::string>() : "";
  if (automatico()) return entrar(ultimo_mundo_);
  return []() -> CorpoTarefa { co_return; }();
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(vigia());
  return r;
}

nucleo::awaitable<void> Modulo::_ciclo_vigia() {
  if (!automatico() || ocupado_) co_return;
  std::optional<std::string> falha;
  try {
    const auto pids = co_await bloqueante([this] { return p_.pids_java ? p_.pids_java() : std::nullopt; });
    bool todos_vistos = pids.has_value();
    if (pids)
      for (long id : *pids) todos_vistos = todos_vistos && conferidos_.count(id);
    if (todos_vistos) {
      if (!pids->empty()) {
        if (ultimo_comando_) visto_em_ = agora();
      } else {
        conferidos_.clear();
      }
    } else {
      const auto lista = co_await bloqueante([this] { return p_.listar ? p_.listar() : std::vector<mp::Cliente>{}; });
      if (pids) conferidos_ = *pids;
      if (!lista.empty()) {
        ultimo_comando_ = std::pair(lista.front().args, mp::pasta_do_jogo(lista.front().args));
        visto_em_ = agora();
      }
    }
  } catch (...) {
    const auto [tipo, texto] = falha_atual();
    falha = tipo + ": " + texto;
  }
  if (falha) ctx_.diario("MUNDO", "vigia do Minecraft: " + *falha, false);
}

CorpoTarefa Modulo::vigia() {
  co_await nucleo::dormir(20);
  for (;;) {
    co_await _ciclo_vigia();
    co_await nucleo::dormir(30);
  }
}

nucleo::awaitable<bool> Modulo::_fechar_com_seguranca(long pid) {
  if (const auto* exec = ctx_.servicos.achar<nucleo::awaitable<std::string>(std::string)>("mc_exec"); exec && *exec) {
    try {
      co_await nucleo::com_prazo((*exec)("save-all flush"), 20.0);
    } catch (...) {
      // A save that fails or takes too long does not stop the close.
      if (nucleo::falha_de_parada(std::current_exception())) throw;
    }
  }
  const bool pediu = co_await bloqueante([this, pid] { return p_.fechar(pid); });
  const double inicio = nucleo::relogio().monotonico();
  // No window to ask (no window system, or one the search does not reach): the game will not close
  // by itself, so the streamer hears it now rather than after the wait for the game.
  if (!pediu)
    _msg("Não consegui pedir para o Minecraft fechar (não achei a janela dele). Feche-o você mesmo (X da janela); "
         "assim que ele fechar eu abro o mundo.");
  bool lembrou = !pediu;
  for (;;) {
    if (!co_await bloqueante([this, pid] { return p_.aberto(pid); })) co_return true;
    const double passou = nucleo::relogio().monotonico() - inicio;
    if (passou > ESPERA_FECHAR + ESPERA_USUARIO) co_return false;
    if (passou > ESPERA_FECHAR && !lembrou) {
      lembrou = true;
      _msg("O Minecraft ainda não fechou (talvez esteja com uma janela de pergunta). Feche-o você mesmo; assim que "
           "ele fechar eu abro o mundo.");
    }
    co_await nucleo::dormir(2);
  }
}

nucleo::awaitable<void> Modulo::entrar(std::string nome) {
  if (ocupado_) co_return;
  if (!mp::nome_de_mundo_valido(nome)) {
    ctx_.log("Não vou abrir o mundo '" + nome + "': o nome tem caracteres que o Windows não aceita.");
    co_return;
  }
  ocupado_ = true;
  struct Livre {
    bool& b;
    ~Livre() { b = false; }
  } livre{ocupado_};
  const std::string m = "Mundo '" + nome + "' criado";

  const auto lista = co_await bloqueante([this] { return p_.listar ? p_.listar() : std::vector<mp::Cliente>{}; });
  mp::Args args;
  std::optional<std::string> pasta;
  if (!lista.empty()) {
    const long pid = lista.front().pid;
    args = lista.front().args;
    pasta = mp::pasta_do_jogo(args);
    ultimo_comando_ = std::pair(args, pasta);
    visto_em_ = agora();
    _msg(m + ". Vou fechar o Minecraft com segurança e abrir direto nele. Aguarde, leva cerca de 1 minuto...");
    if (!co_await _fechar_com_seguranca(pid)) {
      _msg(m + ". Não consegui fechar o Minecraft sozinho: feche-o (X da janela) e abra o mundo '" + nome +
           "' em Um jogador.");
      ctx_.diario("MUNDO", "o Minecraft não fechou; abertura automática do mundo cancelada (nada foi forçado)", true);
      co_return;
    }
    co_await nucleo::dormir(3);
  } else if (ultimo_comando_ && agora() - visto_em_ < IDADE_MAXIMA) {
    args = ultimo_comando_->first;
    pasta = ultimo_comando_->second;
    _msg(m + ". O Minecraft estava fechado: vou abrir direto no mundo.");
  } else {
    _msg(m + ". Não achei o Minecraft aberto: abra o jogo e escolha '" + nome +
         "' em Um jogador (na próxima vez, com o jogo aberto, eu abro o mundo sozinho).");
    co_return;
  }

  std::shared_ptr<plataforma::ProcessoLancado> proc;
  std::optional<std::pair<std::string, std::string>> falha;
  std::string motivo;
  try {
    // One argv array, no shell: the world's name is one argument whatever it holds.
    const mp::Args novo = mp::montar_comando_quickplay(args, nome);
    std::optional<std::filesystem::path> onde;
    if (pasta) onde = std::filesystem::u8path(*pasta);
    proc = p_.lancar(novo, onde);
  } catch (...) {
    falha = falha_atual();
    motivo = plataforma::motivo_atual();
  }
  if (falha) {
    // The type and the library's own text go to the diary line below.
    _msg(m + ", mas não consegui abrir o Minecraft sozinho (" + motivo + "). Abra o jogo e escolha '" + nome +
         "'.");
    // The failure's text never holds the arguments (the launcher says so), so it may be kept.
    ctx_.diario("MUNDO", "falha ao relançar o Minecraft: " + falha->first + ": " + falha->second, true);
    co_return;
  }
  co_await nucleo::dormir(5);
  std::optional<int> codigo;
  if (proc) codigo = proc->codigo();
  if (codigo) {
    _msg(m + ", mas o Minecraft não abriu sozinho. Abra o jogo e escolha '" + nome + "' em Um jogador.");
    ctx_.diario("MUNDO", "o Minecraft relançado fechou na hora (código " + std::to_string(*codigo) + ")", true);
    co_return;
  }
  _msg("Minecraft abrindo direto no mundo '" + nome + "'. Pode demorar um pouco; o programa reconecta sozinho.");
  ctx_.diario("MUNDO", "Minecraft relançado no mundo " + nome + " (Quick Play)", false);
}

}  // namespace modulos::mundo_automatico
