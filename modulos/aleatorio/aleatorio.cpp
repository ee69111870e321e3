// The Mobs mode: creation, settings, the chat services, the pack upkeep and the queue's turns.
#include "modulos/aleatorio/aleatorio.hpp"

#include <cmath>

#include "nucleo/cripto.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace modulos::aleatorio {

namespace al = programa::aleatorio_logica;
using modo_fila::agora;
using modo_fila::Pedido;
using modo_fila::com_nome;
using modo_fila::MSG_SEM_MUNDO;
using modo_fila::MSG_SEM_RECARGA;
using modo_fila::MSG_SEM_RESPOSTA;
using modo_fila::Sonda;

namespace {

// What the refusal lines and the card name.
constexpr std::string_view DE_QUE = "do modo Mobs";

const std::string AJUDA =
    "  aleatorioteste                   (modo Aleatório) faz 1 porco nascer perto de você, para provar que o pacote "
    "está ligado";
const std::string ESPERANDO = "Esperando o Minecraft abrir (o sorteio é conferido sozinho quando o mundo abrir).";
const std::string SO_JAVA =
    "O sorteio do modo Mobs é um pacote de dados do Minecraft Java: no Bedrock ele não funciona. Escolha outro modo "
    "de chat ou volte ao Java.";


}  // namespace

Info INFO() {
  return {"aleatorio", "Modo Mobs", "1.00",
          "Todo bloco e todo mob solta um item sorteado (muda a cada mundo) e o chat escolhe qual mob nasce perto de "
          "você.",
          false};
}

Dependencias dependencias_do_programa() {
  Dependencias d;
  d.carregar_mobs = [] { return al::carregar_mobs(); };
  d.instalar = [](const std::string& pasta, const std::optional<std::string>& semente, bool com) {
    return al::instalar_pacote(pasta, semente, com);
  };
  d.instalado_ok = [](const std::string& pasta, bool com) { return al::pacote_instalado_ok(pasta, com); };
  d.existe = [](const std::string& pasta) { return al::pacote_existe(pasta); };
  d.nova_semente = [] { return al::nova_semente(); };
  return d;
}

Definicao definicao() {
  return {"aleatorio", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx, dependencias_do_programa());
          }};
}

Modulo::Modulo(Contexto& ctx, Dependencias deps) : PartesModo(ctx), ctx_(ctx), deps_(std::move(deps)) {
  comandos = {"aleatorioteste"};
  ajuda = {AJUDA};
  _modo_ant = {precisa_pacote(), sorteio_quer()};
  ctx_.escutar("mundo_criado", [this](const json& d) { _mundo_criado(d); });
  ctx_.servicos.por<AssinaturaEntender>("aleatorio_entender", [this](const std::string& t) { return entender(t); });
  ctx_.servicos.por<AssinaturaEnfileirar>(
      "aleatorio_enfileirar", [this](const std::string& user, const std::string& nick, const json& escolha,
                                     const json& detalhe, const std::string& nome, bool prio) {
        return enfileirar(user, nick, escolha.is_string() ? escolha.get<std::string>() : escolha.dump(),
                          nucleo::inteiro_ou(detalhe, 1), nome, prio);
      });
  ctx_.servicos.por<nucleo::awaitable<bool>()>("acao_embaralhar_drops", [this] { return acao_embaralhar_drops(); });
}

// ---- settings -------------------------------------------------------------------------------------

// The shared snapshot, never copied: the module's steps read it several times a second.
Foto Modulo::cfg() const {
  if (auto f = ctx_.cfg()) return f;
  static const Foto vazio = std::make_shared<const json>(json::object());
  return vazio;
}

std::string Modulo::_modo() const { return modo_fila::modo_chat(*cfg()); }
bool Modulo::ligado() const { return _modo() == MODO; }

bool Modulo::sorteio_quer() const {
  const Foto foto = cfg();
  const json& c = *foto;
  bool avisar = false;
  const bool r = modo_fila::sorteio_do_modo(c, modo_fila::modo_chat(c), [&](const std::string&) { avisar = true; });
  // One line per spell of a bad value, not one per step.
  if (avisar && !avisou_sorteados_.exchange(true))
    ctx_.diario("ALEATORIO", "a opção drops_sorteados não é um mapa; lida como vazia", true);
  if (!avisar) avisou_sorteados_.store(false);
  return r;
}

bool Modulo::precisa_pacote() const { return ligado() || sorteio_quer(); }
double Modulo::_intervalo() const { return modo_fila::limitar_cfg(*cfg(), "aleatorio_intervalo", 1, 120, 15.0); }
std::string Modulo::_jogador() const {
  const Foto foto = cfg();
  const json& c = *foto;
  auto it = c.find("jogador");
  if (it == c.end() || !nucleo::verdadeiro(*it)) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::shared_ptr<const al::CatalogoMobs> Modulo::catalogo() {
  if (!catalogo_) catalogo_ = deps_.carregar_mobs();
  return catalogo_;
}

// ---- chat services ------------------------------------------------------------------------------

Entendido Modulo::entender(const std::string& texto) {
  std::shared_ptr<const al::CatalogoMobs> cat;
  std::optional<std::string> id;
  try {
    cat = catalogo();
    if (!cat) throw std::runtime_error("lista de mobs vazia");
    id = al::entender(texto, *cat);
  } catch (...) {
    return {json(), json("erro ao ler a lista de mobs (" + falha_do_modulo().motivo + ")"), ""};
  }
  if (!id) return {json(), json("não é um mob"), ""};
  const Foto foto = cfg();
  const json& c = *foto;
  std::vector<std::string> proibidos;
  auto it = c.find("aleatorio_mobs_proibidos");
  if (it != c.end() && !it->is_null())
    proibidos = programa::drops_logica::textos_da_lista(*it);
  else
    for (auto m : al::MOBS_PROIBIDOS_PADRAO) proibidos.emplace_back(m);
  if (cat->proibido(*id, proibidos)) return {json(), json("mob proibido (" + cat->nome(*id) + ")"), ""};
  return {json(*id), json(1), cat->nome(*id)};
}

std::pair<bool, json> Modulo::enfileirar(const std::string& user, const std::string& nick, const std::string& iid,
                                         long long qtd, const std::string& nome, bool prioridade) {
  const auto limite = static_cast<long long>(modo_fila::limitar_cfg(*cfg(), "aleatorio_fila_maxima", 1, 500, 30));
  return fila.enfileirar(Pedido{user, nick, iid, qtd, nome, agora(), prioridade, {}}, limite);
}

// ---- state shared with the panel ----------------------------------------------------------------


int Modulo::nasceram() const {
  std::lock_guard g(fila.lock);
  return nasceram_;
}

void Modulo::iniciar(CorpoTarefa c) const { ctx_.spawn(std::move(c)); }

// ---- the pack -------------------------------------------------------------------------------------

nucleo::awaitable<Sonda> Modulo::_sonda() {
  const std::string codigo = nucleo::hex(nucleo::bytes_aleatorios(3));
  auto aw = jogo.sonda(al::comandos_sonda(codigo), programa::drops_logica::marca_sonda(codigo));
  co_return co_await std::move(aw);
}

Resultado Modulo::_pacote_ok(const std::string& nome_mundo, const modo_fila::ChaveMundo& chave,
                             const std::string& msg) {
  por_pacote("ok", msg, nome_mundo);
  recusas_.ok();
  _chave_ok = chave;
  _chave_off.reset();
  return {true, msg};
}

nucleo::awaitable<Resultado> Modulo::_garantir_pacote(bool novo_sorteio) {
  auto posse = co_await trava().trancar();
  auto aw = _garantir_pacote_(novo_sorteio);
  co_return co_await std::move(aw);
}

nucleo::awaitable<Resultado> Modulo::_garantir_pacote_(bool novo) {
  if (jogo.no_bedrock()) {
    por_pacote("erro", SO_JAVA);
    co_return Resultado{false, SO_JAVA};
  }
  // Every awaited call is named first (GCC 12 may destroy temporaries of a co_await twice).
  auto ler_chave = jogo.bloqueante([this] { return jogo.chave_mundo(); });
  auto chave = co_await std::move(ler_chave);
  if (!chave) {
    por_pacote("erro", MSG_SEM_MUNDO);
    co_return Resultado{false, MSG_SEM_MUNDO};
  }
  const std::string pasta = chave->pasta;
  const std::string nome = modo_fila::nome_do_mundo(pasta);
  // While the game refuses the probe, one quiet look at it; the whole upkeep (and its command
  // lines) runs again only when the game's answer changed.
  auto olhar = jogo.segue_recusando(recusas_, al::comandos_sonda("000000").first, "ALEATÓRIO", DE_QUE);
  if (auto recusa = co_await std::move(olhar)) {
    pacote_recusado(*recusa, recusas_, DE_QUE, nome);
    co_return Resultado{false, *recusa};
  }
  por_pacote("verificando", com_nome("Conferindo o pacote no mundo '%s'…", nome), nome);
  const bool s = sorteio_quer();
  bool f = false;
  if (!novo) {
    auto conferir = [this, pasta, s] { return deps_.instalado_ok(pasta, s); };
    auto aw = jogo.bloqueante(std::move(conferir));
    f = co_await std::move(aw);
  }
  if (!f) {
    std::optional<std::string> semente;
    if (novo) semente = deps_.nova_semente();
    auto gravar = [this, pasta, semente, s] { return deps_.instalar(pasta, semente, s); };
    auto aw = jogo.bloqueante(std::move(gravar));
    auto r = co_await std::move(aw);
    if (!r.ok) {
      // Refused (a link in the world's folders, a full disk): said where the streamer looks too.
      por_pacote("erro", r.texto);
      ctx_.log("ALEATÓRIO: " + r.texto);
      co_return Resultado{false, r.texto};
    }
  }
  // A pack just written cannot run before it is loaded: probing it first would only fail.
  if (!novo && f) {
    const Sonda primeira = co_await _sonda();
    if (primeira == Sonda::sem_resposta) {
      por_pacote("aguardando", MSG_SEM_RESPOSTA);
      co_return Resultado{false, MSG_SEM_RESPOSTA};
    }
    if (primeira == Sonda::vivo && f) co_return _pacote_ok(nome, *chave, com_nome("Sorteio ligado no mundo '%s'.", nome));
  }
  por_pacote("verificando", com_nome("Ligando o sorteio no mundo '%s' (o jogo vai travar um instante)…", nome));
  Sonda fim = Sonda::morto;
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    const bool ligar = tentativa == 1 || (tentativa == 0 && f);
    if (ligar) {
      auto aw = jogo.mc(al::comando_ligar_pacote(), 0);
      co_await std::move(aw);
    } else if (auto aw = jogo.mc("reload"); !co_await std::move(aw)) {
      por_pacote("aguardando", MSG_SEM_RECARGA);
      co_return Resultado{false, MSG_SEM_RECARGA};
    }
    co_await nucleo::dormir(3.5);
    fim = co_await _sonda();
    if (fim == Sonda::sem_resposta) {
      por_pacote("aguardando", MSG_SEM_RECARGA);
      co_return Resultado{false, MSG_SEM_RECARGA};
    }
    if (fim == Sonda::vivo || fim == Sonda::sem_log) break;
  }
  if (fim == Sonda::vivo) {
    ctx_.log("ALEATÓRIO: sorteio ligado no mundo '" + nome + "'");
    co_return _pacote_ok(nome, *chave, com_nome("Sorteio ligado no mundo '%s'.", nome));
  }
  if (fim == Sonda::sem_log)
    co_return _pacote_ok(nome, *chave,
                         com_nome("Sorteio instalado no mundo '%s' (não consegui ler o log do jogo para confirmar).", nome));
  if (auto recusa = jogo.recusado(recusas_, "ALEATÓRIO", DE_QUE)) {
    pacote_recusado(*recusa, recusas_, DE_QUE, nome);
    co_return Resultado{false, *recusa};
  }
  const std::string msg = com_nome(
      "O pacote está no mundo '%s', mas o jogo não o ligou. Deixe a janela do Minecraft em primeiro plano (o jogo "
      "pausa quando perde o foco) e aperte “Ligar de novo”.",
      nome);
  por_pacote("erro", msg);
  ctx_.log("ALEATÓRIO: " + msg);
  co_return Resultado{false, msg};
}

nucleo::awaitable<void> Modulo::_desligar_fora() {
  if (jogo.jogo_sumiu() || jogo.no_bedrock()) co_return;
  auto ler_chave = jogo.bloqueante([this] { return jogo.chave_mundo(); });
  auto chave = co_await std::move(ler_chave);
  if (!chave || chave == _chave_off) co_return;
  const std::string pasta = chave->pasta;
  auto existe = [this, pasta] { return deps_.existe(pasta); };
  auto aw_existe = jogo.bloqueante(std::move(existe));
  const bool tem = co_await std::move(aw_existe);
  if (!tem) {
    _chave_off = chave;
    co_return;
  }
  auto desligar = jogo.mc(al::comando_desligar_pacote(), 0);
  const auto r = co_await std::move(desligar);
  if (!r) co_return;
  // Tried once per world either way: a refusal is told once, never taken for the switch-off.
  _chave_off = chave;
  if (const auto rec = programa::minecraft::recusa_do_jogo(r, {}, true)) {
    // A cut or late reply: the game took the switch-off and may have run it.
    ctx_.log(modo_fila::pode_ter_rodado(r)
                 ? "ALEATÓRIO: o sorteio pode ter sido desligado neste mundo: " + rec->texto
                 : "ALEATÓRIO: não consegui desligar o sorteio neste mundo (" + rec->frase() +
                       "); os drops deste mundo seguem sorteados");
    co_return;
  }
  ctx_.log("ALEATÓRIO: sorteio desligado neste mundo (os drops voltaram ao normal)");
}

// ---- the queue's turns ----------------------------------------------------------------------------

void Modulo::_esvaziar() {
  for (const auto& p : fila.tirar_tudo(true)) jogo.sair_da_fila(p);
}

nucleo::awaitable<void> Modulo::_passo() {
  // 1: the mode pair.
  const bool precisa = precisa_pacote();
  const std::pair<bool, bool> par{precisa, sorteio_quer()};
  if (par != _modo_ant) {
    _modo_ant = par;
    _chave_ok.reset();
    _chave_off.reset();
    _proxima_tentativa = 0.0;
    ultima_checagem = 0.0;
    if (precisa)
      por_pacote("verificando", "Conferindo o sorteio no mundo aberto…");
    else
      por_pacote("desligado", "");
  }
  // 2: not needed: empty, and switch the pack off once per opened world.
  if (!precisa) {
    if (!fila.vazia() || fila.atual()) _esvaziar();
    if (agora() - ultima_checagem > modo_fila::CHECAGEM_S) {
      ultima_checagem = agora();
      co_await _desligar_fora();
    }
    co_return;
  }
  // 3-4: one reading of the clock; the world check.
  const double t = agora();
  // A game that starts answering is looked at once, not at the next 6 s mark.
  const bool respondeu_agora = !_respondia && jogo.jogo_responde();
  if (t - ultima_checagem > modo_fila::CHECAGEM_S || respondeu_agora) {
    ultima_checagem = t;
    _respondia = jogo.jogo_responde();
    if (jogo.no_bedrock()) {
      // The Java world on this PC is not the game's: no pack is written there nor probed.
      if (auto a = fila.atual()) fila.encerrar_se(a);
      if (pacote().msg != SO_JAVA && !trava_ocupada()) {
        por_pacote("erro", SO_JAVA);
        _chave_ok.reset();
      }
    } else if (jogo.jogo_responde()) {
      auto ler_chave = jogo.bloqueante([this] { return jogo.chave_mundo(); });
      auto chave = co_await std::move(ler_chave);
      if (chave && (chave != _chave_ok || pacote().estado != "ok") && t >= _proxima_tentativa) {
        if (auto a = fila.atual(); a && chave != _chave_ok) fila.encerrar_se(a);
        auto r = co_await _garantir_pacote();
        if (!r.ok)
          _proxima_tentativa = agora() + (recusas_.ativa()                  ? recusas_.espera()
                                          : pacote().estado == "aguardando" ? 8.0
                                                                            : 40.0);
      } else if (!chave && pacote().msg != MSG_SEM_MUNDO && !trava_ocupada()) {
        // No world yet: the card and the requests that expire say so instead of nothing.
        por_pacote("erro", MSG_SEM_MUNDO);
        _chave_ok.reset();
      }
    } else {
      if (auto a = fila.atual()) fila.encerrar_se(a);
      const auto e = pacote().estado;
      // A refusal's card no longer holds once the game is gone. Its streak goes on (a game that
      // comes back as it was is not told again), but its quiet look comes at once on the return.
      const bool recusava = recusas_.ativa() && e == "erro";
      if ((e == "ok" || e == "verificando" || recusava) && !trava_ocupada()) {
        por_pacote("aguardando", ESPERANDO);
        _chave_ok.reset();
        if (recusava) _proxima_tentativa = 0.0;
      }
    }
  }
  // 5: another chat mode (the pack serves only its drawn drops).
  if (!ligado()) {
    if (!fila.vazia() || fila.atual()) _esvaziar();
    co_return;
  }
  // 6: paused.
  if (jogo.pausado()) co_return;
  // 7-9.
  const double validade = modo_fila::limitar_cfg(*cfg(), "aleatorio_validade_segundos", 10, 3600, 180.0);
  const bool pronto = pacote().estado == "ok";
  if (auto a = fila.atual(); a && !pronto) fila.encerrar_se(a);
  if (auto a = fila.atual(); a && t >= a->fim && fila.vazia()) fila.encerrar_se(a);
  // 10: the turn.
  auto a = fila.atual();
  if (!a || t >= a->fim) {
    for (;;) {
      if (!pronto) {
        auto vencidos = fila.tirar_vencidos(t, validade);
        const Pacote pk = pacote();
        const std::string msg = pk.msg.empty() ? ESPERANDO : pk.msg;
        const std::string linha = pk.msg.empty() ? ESPERANDO : pk.para_linha();
        for (const auto& p : vencidos) {
          jogo.sair_da_fila(p);
          _falha(p, "o sorteio ainda não ficou pronto: " + msg, "o sorteio ainda não ficou pronto: " + linha);
        }
        break;
      }
      auto p = fila.tirar_primeiro();
      if (!p) break;
      jogo.sair_da_fila(*p);
      if (t - p->t > validade) {
        _falha(*p, "esperou demais na fila");
        continue;
      }
      auto aw = _ativar(std::move(*p));
      co_await std::move(aw);
      break;
    }
  }
  // 11: the spawn.
  if (auto b = fila.atual(); b && agora() >= b->prox) co_await _nascer();
}

nucleo::awaitable<void> Modulo::_ativar(Pedido p) {
  {
    std::lock_guard g(fila.lock);
    const double t = agora();
    auto a = std::make_shared<modo_fila::Atual>();
    a->nick = p.nick;
    a->id = p.id;
    a->qtd = p.qtd;
    a->nome = p.nome;
    a->inicio = t;
    a->fim = t + _intervalo();
    a->prox = t;
    fila.trocar_atual(std::move(a));
    ++total_;
    nasceram_ = 0;
  }
  ctx_.log("ALEATÓRIO: " + nucleo::de_fora(p.nick) + " escolheu " + p.nome + " (nasce 1 mob; o próximo da fila vem " +
           nucleo::fixo(_intervalo(), 0) + " s depois)");
  jogo.painel_evento({{"nick", p.nick}, {"bloco", p.nome}, {"ok", true}, {"seg", 0.0}});
  std::optional<FalhaModulo> falha;
  try {
    auto aw = jogo.avisar(p.nick, p.nome);
    co_await std::move(aw);
  } catch (...) {
    falha = falha_do_modulo();
  }
  if (falha) ctx_.diario_falha("ALEATORIO", "não consegui avisar na tela: ", *falha);
}

nucleo::awaitable<void> Modulo::_nascer() {
  auto a = fila.atual();
  if (!a) co_return;
  auto nome = jogo.mc_quieto(al::comando_nome(a->nick));
  co_await std::move(nome);
  auto nascer = jogo.mc_quieto(al::comando_spawn(a->id, _jogador()));
  const bool ok = co_await std::move(nascer);
  std::lock_guard g(fila.lock);
  if (fila.atual() != a) co_return;
  // The record is replaced, not edited: a reader holding the old one keeps a whole picture.
  auto n = std::make_shared<modo_fila::Atual>(*a);
  if (ok) {
    ++nasceram_;
    n->prox = modo_fila::INFINITO;
  } else {
    n->prox = agora() + 2.0;
    n->fim = std::max(n->fim, n->prox + 1.0);
  }
  fila.trocar_atual(std::move(n));
}

void Modulo::_falha(const Pedido& p, const std::string& motivo, const std::string& na_linha) {
  falha("ALEATÓRIO: ", p, motivo, false, na_linha);
}

void Modulo::_mundo_criado(const json& d) {
  const std::string nome = modo_fila::texto_campo(d, "nome"), pasta = modo_fila::texto_campo(d, "pasta");
  if (!precisa_pacote() || pasta.empty()) return;
  auto r = deps_.instalar(pasta, deps_.nova_semente(), sorteio_quer());
  if (!r.ok) {
    ctx_.log("ALEATÓRIO: não consegui colocar o sorteio no mundo novo (" + r.texto + ")");
    return;
  }
  ctx_.log("ALEATÓRIO: sorteio novo colocado no mundo novo '" + nome + "'");
  por_pacote("?", "", nome);
  _chave_ok.reset();
}

// ---- re-roll and test ---------------------------------------------------------------------------

nucleo::awaitable<void> Modulo::_embaralhar() {
  auto r = co_await _garantir_pacote(true);
  if (!r.ok) _proxima_tentativa = agora() + 8.0;
}

nucleo::awaitable<bool> Modulo::acao_embaralhar_drops() {
  if (!sorteio_quer()) {
    ctx_.log("SORTEIO: o presente só sorteia de novo com a regra “Sortear drops” ligada neste modo.");
    co_return false;
  }
  auto r = co_await _garantir_pacote(true);
  if (!r.ok) {
    _proxima_tentativa = agora() + 8.0;
    ctx_.log("ALEATÓRIO: não consegui sortear de novo: " +
             (r.msg.empty() ? json{{"ok", false}, {"msg", ""}}.dump() : r.msg));
    co_return false;
  }
  ctx_.log("ALEATÓRIO: drops sorteados de novo (presente).");
  co_return true;
}

nucleo::awaitable<void> Modulo::_teste_agora() {
  if (!ligado()) {
    ctx_.log("ALEATÓRIO: o teste só vale no modo Aleatório (escolha Aleatório no painel).");
    co_return;
  }
  const Pacote pk = pacote();
  if (pk.estado != "ok") {
    ctx_.log("ALEATÓRIO: o sorteio ainda não está ligado: " + (pk.msg.empty() ? std::string("espere um instante") : pk.para_linha()));
    co_return;
  }
  auto nome = jogo.mc(al::comando_nome("Teste"), 0);
  co_await std::move(nome);
  auto porco = jogo.mc(al::comando_spawn("pig", _jogador()), 0);
  const auto nasceu = co_await std::move(porco);
  if (const auto f = modo_fila::falha_do_comando(nasceu)) {
    ctx_.log(modo_fila::teste_falhou("ALEATÓRIO: ", *f));
    co_return;
  }
  ctx_.log("ALEATÓRIO: mandei 1 porco nascer perto de você. Se ele apareceu, o modo Aleatório está funcionando.");
}

bool Modulo::comando(const std::string& cmd, const std::vector<std::string>&) {
  if (cmd != "aleatorioteste") return false;
  iniciar(_teste_agora());
  return true;
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(modo_fila::laco(ctx_, [this] { return _passo(); }, "ALEATORIO", "erro no modo Aleatório: ", &erro_log_t));
  return r;
}

// ---- the panel ------------------------------------------------------------------------------------

std::optional<json> Modulo::estado() {
  const Foto foto = cfg();
  const json& c = *foto;
  std::lock_guard g(fila.lock);
  json atual = nullptr;
  if (auto a = fila.atual()) {
    const double t = agora();
    atual = {{"nick", a->nick},
             {"nome", a->nome},
             {"restante", nucleo::arredondar(std::max(0.0, a->fim - t), 1)},
             {"total", nucleo::arredondar(a->fim - a->inicio, 1)},
             {"nasceram", nasceram_}};
  }
  auto [lista, n] = fila.para_painel();
  const std::string modo = modo_fila::modo_chat(c);
  return json{{"ligado", modo == MODO},
              {"atual", std::move(atual)},
              {"modo", modo},
              {"sorteio", modo_fila::sorteio_do_modo(c, modo)},
              {"sorteios", modo_fila::sorteios(c)},
              {"fila", std::move(lista)},
              {"n_fila", n},
              {"pacote", pacote_json()},
              {"erro", ultimo_erro_},
              {"total", total_},
              {"remover", {{"n", remocao_.n}, {"estado", remocao_.estado}, {"erro", remocao_.erro}}},
              {"cfg",
               {{"intervalo", modo_fila::limitar_cfg(c, "aleatorio_intervalo", 1, 120, 15.0)},
                {"cooldown", modo_fila::limitar_cfg(c, "aleatorio_cooldown_segundos", 0, 600, 20.0)}}}};
}

std::optional<std::uint64_t> Modulo::versao_estado() { return versao_painel(cfg()); }

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho != "estado") return std::nullopt;
  json r = *estado();
  r["ok"] = true;
  return r;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_) {
  const json corpo = corpo_.is_object() ? corpo_ : json::object();
  if (caminho == "config") {
    ctx_.gravar_config([&](json& c) {
      auto valor = [&](const char* k_corpo, const char* k_cfg, double padrao) {
        if (corpo.contains(k_corpo)) return corpo[k_corpo];
        return c.is_object() && c.contains(k_cfg) ? c[k_cfg] : json(padrao);
      };
      c["aleatorio_intervalo"] = static_cast<long long>(
          std::trunc(modo_fila::limitar(valor("intervalo", "aleatorio_intervalo", 15), 1, 120, 15)));
      c["aleatorio_cooldown_segundos"] = static_cast<long long>(
          std::trunc(modo_fila::limitar(valor("cooldown", "aleatorio_cooldown_segundos", 20), 0, 600, 20)));
    });
    return json{{"ok", true}, {"estado", *estado()}};
  }
  if (caminho == "sorteio") {
    std::string modo;
    if (auto it = corpo.find("modo"); it != corpo.end() && nucleo::verdadeiro(*it))
      modo = nucleo::minusculas(it->is_string() ? it->get<std::string>() : it->dump());
    else
      modo = _modo();
    if (!modo_fila::modo_valido(modo)) return json{{"ok", false}, {"erro", "modo inválido"}};
    const bool ligar = nucleo::verdadeiro(corpo.value("ligado", json(false)));
    ctx_.gravar_config([&](json& c) {
      json s = c.contains("drops_sorteados") && c["drops_sorteados"].is_object() ? c["drops_sorteados"] : json::object();
      s[modo] = ligar;
      c["drops_sorteados"] = std::move(s);
    });
    _chave_ok.reset();
    _chave_off.reset();
    _proxima_tentativa = 0.0;
    ultima_checagem = 0.0;
    return json{{"ok", true}, {"estado", *estado()}};
  }
  if (caminho == "limpar") {
    _esvaziar();
    return json{{"ok", true}};
  }
  if (caminho == "remover") {
    // The kill runs after the answer: the card follows this one's outcome in the module's state,
    // and the console says it too.
    long long n;
    {
      std::lock_guard g(fila.lock);
      n = ++remocao_.n;
      remocao_.estado = "rodando";
      remocao_.erro.clear();
      mudou_para_o_painel();
    }
    iniciar([](Modulo* m, long long n) -> CorpoTarefa {
      auto aw = m->jogo.mc(al::comando_remover_mobs(), 0);
      const std::optional<std::string> r = co_await std::move(aw);
      std::string estado = "feito", erro;
      if (r && r->find("No entity was found") != std::string::npos) {
        estado = "nenhum";
        m->ctx_.log("ALEATÓRIO: nenhum mob do sorteio para remover.");
      } else if (const auto recusa = programa::minecraft::recusa_do_jogo(r)) {
        // A cut or late reply: the game took the kill and may have run it.
        const bool cortada = modo_fila::pode_ter_rodado(r);
        estado = cortada ? "cortada" : "falhou";
        erro = recusa->texto;
        m->ctx_.log(std::string(cortada ? "ALEATÓRIO: os mobs podem ter sido removidos: "
                                        : "ALEATÓRIO: os mobs não foram removidos: ") +
                    programa::minecraft::recusa_do_jogo(r, {}, true)->texto + ".");
      } else {
        m->ctx_.log("ALEATÓRIO: mobs do sorteio removidos.");
      }
      std::lock_guard g(m->fila.lock);
      if (m->remocao_.n != n) co_return;  // a later press has its own outcome
      m->remocao_.estado = std::move(estado);
      m->remocao_.erro = std::move(erro);
      m->mudou_para_o_painel();
    }(this, n));
    return json{{"ok", true}, {"remover", n}};
  }
  if (caminho == "instalar") {
    _chave_ok.reset();
    _proxima_tentativa = 0.0;
    por_pacote("verificando", "Ligando o sorteio e recarregando o jogo…");
    iniciar([](Modulo* m) -> CorpoTarefa { co_await m->_garantir_pacote(); }(this));
    return json{{"ok", true}};
  }
  if (caminho == "embaralhar") {
    if (!sorteio_quer()) return json{{"ok", false}, {"erro", "Ligue a regra “Sortear drops” deste modo primeiro."}};
    por_pacote("verificando", "Fazendo um sorteio novo neste mundo…");
    iniciar(_embaralhar());
    return json{{"ok", true}};
  }
  if (caminho == "testar") {
    if (!ligado())
      return json{{"ok", false}, {"erro", "O teste só vale no modo Mobs: escolha Mobs em “Modo do chat” primeiro."}};
    // A pack the game refuses, or a game that is closed, cannot take the test: the card tells why
    // now instead of "test started" followed by a failure line.
    if (const Pacote pk = pacote(); (pk.estado == "erro" || pk.estado == "aguardando") && !pk.msg.empty())
      return json{{"ok", false}, {"erro", "O teste não começou: " + pk.msg}};
    iniciar(_teste_agora());
    return json{{"ok", true}};
  }
  return std::nullopt;
}

}  // namespace modulos::aleatorio
