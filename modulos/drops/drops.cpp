// The Drops mode: creation, settings, the chat services, the queue's turns, the choice in the game
// and the data pack in the open world.
#include "modulos/drops/drops.hpp"

#include <cmath>

#include "nucleo/cripto.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "programa/bedrock/ponte/cliente_bedrock.hpp"
#include "programa/minecraft/mod_vantiro.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace modulos::drops {

namespace dl = programa::drops_logica;
using modo_fila::agora;
using modo_fila::Pedido;
using modo_fila::com_nome;
using modo_fila::MSG_SEM_MUNDO;
using modo_fila::MSG_SEM_RECARGA;
using modo_fila::MSG_SEM_RESPOSTA;
using modo_fila::Sonda;
using programa::mod_vantiro::ClienteMod;

namespace {

// What the refusal lines and the card name.
constexpr std::string_view DE_QUE = "do modo Drops";

const std::string ESPERANDO = "Esperando o Minecraft abrir (o pacote é conferido sozinho quando o mundo abrir).";
const std::string PELO_MOD = "O modo Drops é feito pelo mod Vantiro (sem pacote de dados).";
const std::string ESPERANDO_BEDROCK =
    "Esperando o Minecraft Bedrock entrar no mundo (no Bedrock o modo Drops vai pelo pacote Vantiro, sem pacote de "
    "dados).";
const std::string SEM_DESLIGAR =
    "o Minecraft não respondeu ao desligar os drops da escolha em vigor: eles são desligados quando o jogo responder.";
const std::string SEM_JOGO = "o Minecraft não respondeu (aberto, no mundo, com o mod do TikFinity?)";
const std::string CARTAO_SEM_PACOTE =
    "No Bedrock o modo Drops vai pelo pacote Vantiro, que não respondeu quando o jogo conectou: ative-o no mundo e "
    "clique em Testar no painel do Bedrock.";


std::string texto_de(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

Info INFO() {
  return {"drops", "Modo Drops", "1.00",
          "O chat escreve um item (e a quantidade) e, por alguns segundos, todo bloco quebrado solta esse item.", false};
}

Dependencias dependencias_do_programa() {
  Dependencias d;
  d.carregar_catalogo = [] { return dl::carregar_catalogo(); };
  d.instalar = [](const std::string& pasta) { return dl::instalar_pacote(pasta); };
  d.instalado_ok = [](const std::string& pasta) { return dl::pacote_instalado_ok(pasta); };
  return d;
}

Definicao definicao() {
  return {"drops", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx, dependencias_do_programa());
          }};
}

std::string descricao_modo(const std::string& modo) {
  if (modo == "drops") return "DROPS (o chat escolhe o item que os blocos soltam)";
  if (modo == "aleatorio") return "ALEATÓRIO (drops sorteados em todo o mundo + o chat escolhe o mob)";
  if (modo == "comandos") return "COMANDOS (o chat manda pedidos simples: tp, 64 diamantes, zumbi…)";
  return "CHUNKS (o chat escolhe o bloco do chão)";
}

Modulo::Modulo(Contexto& ctx, Dependencias deps) : PartesModo(ctx), ctx_(ctx), deps_(std::move(deps)) {
  comandos = {"modochat", "dropsteste"};
  ajuda = {"  dropsteste                      (modo Drops) solta 1 terra perto de você: ela deve virar 3 diamantes",
           "  modochat chunks|drops|aleatorio|comandos  troca o que o chat faz no Minecraft (blocos do chão, itens que "
           "os blocos soltam ou mobs com drops sorteados)"};
  ctx_.escutar("mundo_criado", [this](const json& d) { _mundo_criado(d); });
  ctx_.servicos.por<AssinaturaEntender>("drops_entender", [this](const std::string& t) { return entender(t); });
  ctx_.servicos.por<AssinaturaEnfileirar>(
      "drops_enfileirar", [this](const std::string& user, const std::string& nick, const json& escolha,
                                 const json& detalhe, const std::string& nome, bool prio) {
        auto qtd = nucleo::para_inteiro(detalhe);
        if (!qtd) throw ValorInvalido("quantidade inválida");
        return enfileirar(user, nick, texto_de(escolha), *qtd, nome, prio);
      });
}

// ---- settings -------------------------------------------------------------------------------------

// The shared snapshot, never copied: the module's steps read it several times a second.
Foto Modulo::cfg() const {
  if (auto f = ctx_.cfg()) return f;
  static const Foto vazio = std::make_shared<const json>(json::object());
  return vazio;
}

std::string Modulo::modo() const {
  const Foto foto = cfg();
  const json& c = *foto;
  json v = c.is_object() ? c.value("modo_chat", json("chunks")) : json("chunks");
  std::string m = nucleo::minusculas(texto_de(v));
  return modo_fila::modo_valido(m) ? m : "chunks";
}

double Modulo::_seg() const { return modo_fila::limitar_cfg(*cfg(), "drops_segundos", 2, 120, 10.0); }
long long Modulo::_max_qtd() const {
  return static_cast<long long>(modo_fila::limitar_cfg(*cfg(), "drops_max_quantidade", 1, 2304, 256));
}

std::shared_ptr<const dl::Catalogo> Modulo::catalogo() {
  if (!catalogo_) catalogo_ = deps_.carregar_catalogo();
  return catalogo_;
}

// ---- chat services ------------------------------------------------------------------------------

Entendido Modulo::entender(const std::string& texto) {
  std::shared_ptr<const dl::Catalogo> cat;
  dl::Pedido p;
  try {
    cat = catalogo();
    if (!cat) throw std::runtime_error("catálogo vazio");
    p = dl::entender(texto, *cat, _max_qtd());
  } catch (...) {
    return {json(), json("erro ao ler o catálogo (" + falha_do_modulo().motivo + ")"), ""};
  }
  if (!p.item) return {json(), json("não é um item"), ""};
  const Foto foto = cfg();
  const json& c = *foto;
  std::vector<std::string> extra;
  if (auto it = c.find("drops_proibidos"); it != c.end() && nucleo::verdadeiro(*it))
    extra = dl::textos_da_lista(*it);
  if (cat->proibido(*p.item, extra)) return {json(), json("item proibido (" + cat->nome(*p.item) + ")"), ""};
  return {json(*p.item), json(p.qtd), std::to_string(p.qtd) + "x " + cat->nome(*p.item)};
}

std::pair<bool, json> Modulo::enfileirar(const std::string& user, const std::string& nick, const std::string& iid,
                                         long long qtd, const std::string& nome, bool prioridade) {
  const auto limite = static_cast<long long>(modo_fila::limitar_cfg(*cfg(), "drops_fila_maxima", 1, 500, 30));
  return fila.enfileirar(Pedido{user, nick, iid, qtd, nome, agora(), prioridade, {}}, limite);
}

// ---- state shared with the panel ----------------------------------------------------------------


bool Modulo::precisa_desligar() const {
  std::lock_guard g(fila.lock);
  return precisa_desligar_;
}

bool Modulo::pode_desligar() const { return jogo.jogo_responde() && agora() >= _proximo_desligar; }

void Modulo::iniciar(CorpoTarefa c) const { ctx_.spawn(std::move(c)); }

// ---- the queue's turns ----------------------------------------------------------------------------

nucleo::awaitable<void> Modulo::_passo() {
  // 1: another chat mode: switch off and empty.
  if (modo() != "drops") {
    if ((fila.atual() || precisa_desligar()) && pode_desligar()) {
      auto aw = _desativar();
      co_await std::move(aw);
    }
    if (!fila.vazia())
      for (const auto& p : fila.tirar_tudo()) jogo.sair_da_fila(p);
    co_return;
  }
  // 2: one reading of the clock for the whole step.
  const double t = agora();
  auto a = fila.atual();
  const bool segue = a && t >= a->fim;
  // 3: the game and the pack, at most every 6 s and never inside a choice's minimum time.
  // A game that starts answering is looked at once, not at the next 6 s mark.
  const bool respondeu_agora = !_respondia && jogo.jogo_responde();
  if (respondeu_agora) _proximo_desligar = 0.0;
  if ((!a || segue) && (t - ultima_checagem > modo_fila::CHECAGEM_S || respondeu_agora)) {
    ultima_checagem = t;
    _respondia = jogo.jogo_responde();
    std::shared_ptr<ClienteMod> cli;
    if (jogo.jogo_responde()) {
      auto aw = _mod();
      cli = co_await std::move(aw);
    }
    if (cli && programa::bedrock::sem_pacote(cli.get())) {
      if (pacote().msg != CARTAO_SEM_PACOTE && !trava_ocupada()) {
        por_pacote("erro", CARTAO_SEM_PACOTE);
        _chave_ok.reset();
      }
    } else if (cli) {
      const Pacote pk = pacote();
      if (pk.estado != "ok" || pk.mundo != "mod") {
        por_pacote("ok", PELO_MOD, "mod");
        _chave_ok.reset();
      }
    } else if (jogo.no_bedrock()) {
      // No Bedrock game in: the Java world on this PC is not the game's, and no pack is written
      // there nor probed; the add-on takes the drops once the game joins.
      if (pacote().msg != ESPERANDO_BEDROCK && !trava_ocupada()) {
        por_pacote("aguardando", ESPERANDO_BEDROCK);
        _chave_ok.reset();
      }
    } else if (jogo.jogo_responde()) {
      auto ler_chave = jogo.bloqueante([this] { return jogo.chave_mundo(); });
      auto chave = co_await std::move(ler_chave);
      if (chave && (chave != _chave_ok || pacote().estado != "ok") && t >= _proxima_tentativa) {
        if (segue) fila.encerrar_se(a);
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
    } else if (segue) {
      std::lock_guard g(fila.lock);
      if (fila.encerrar_se(a)) precisa_desligar_ = true;
    }
    if (jogo.jogo_sumiu()) {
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
  // 4: inside the minimum time.
  a = fila.atual();
  if (a && t < a->fim) co_return;
  // 5-6: pause, then the choice in force.
  const bool parado = jogo.pausado();
  if (a) {
    const bool vai_trocar = !fila.vazia() && !parado && pacote().estado == "ok";
    if (!vai_trocar) {
      co_await _manter(t);
      if (!fila.atual()) co_return;
    }
  } else if (precisa_desligar() && pode_desligar()) {
    co_await _desativar();
  }
  // 7.
  if (parado) co_return;
  // 8-9: the next request.
  const double validade = modo_fila::limitar_cfg(*cfg(), "drops_validade_segundos", 10, 3600, 180.0);
  for (;;) {
    if (fila.vazia()) co_return;
    if (pacote().estado != "ok") {
      auto vencidos = fila.tirar_vencidos(t, validade);
      const Pacote pk = pacote();
      const std::string msg = pk.msg.empty() ? ESPERANDO : pk.msg;
      const std::string linha = pk.msg.empty() ? ESPERANDO : pk.para_linha();
      for (const auto& p : vencidos) {
        jogo.sair_da_fila(p);
        _falha(p, "o pacote do modo Drops não ficou pronto a tempo: " + msg,
               "o pacote do modo Drops não ficou pronto a tempo: " + linha);
      }
      co_return;
    }
    auto p = fila.tirar_primeiro();
    if (!p) co_return;
    jogo.sair_da_fila(*p);
    if (t - p->t > validade) {
      _falha(*p, "esperou demais na fila");
      continue;
    }
    auto aw = _ativar(std::move(*p));
    co_await std::move(aw);
    co_return;
  }
}

// ---- the choice in the game -----------------------------------------------------------------------

nucleo::awaitable<std::shared_ptr<ClienteMod>> Modulo::_mod() {
  const auto* f = ctx_.servicos.achar<std::shared_ptr<ClienteMod>()>("mod_vantiro");
  if (!f || !*f) co_return nullptr;
  std::function<std::shared_ptr<ClienteMod>()> chamar = *f;
  std::shared_ptr<ClienteMod> cli;
  try {
    auto pedir = [chamar] { return chamar(); };
    auto aw = jogo.bloqueante(std::move(pedir));
    cli = co_await std::move(aw);
  } catch (...) {
    falha_do_modulo();
    cli = nullptr;
  }
  co_return cli;
}

nucleo::awaitable<Modulo::Envio> Modulo::_mod_drops(std::shared_ptr<ClienteMod> cli, std::string item, long long qtd,
                                                    long long segundos) {
  json acao = {{"tipo", "drops"}, {"item", item}, {"quantidade", qtd}, {"segundos", segundos}};
  std::optional<FalhaModulo> falha;
  bool cortada = false;
  try {
    auto mandar = [cli, acao] { return cli->acao(acao); };
    auto aw = jogo.bloqueante(std::move(mandar));
    co_await std::move(aw);
  } catch (const programa::mod_vantiro::ErroMod& e) {
    cortada = e.cortada();
    falha = falha_do_modulo();
  } catch (...) {
    falha = falha_do_modulo();
  }
  if (!falha) co_return Envio::aceito;
  if (cortada) {
    ctx_.diario_falha("DROPS", "o mod Vantiro: ", *falha);
    co_return Envio::cortado;
  }
  ctx_.diario_falha("DROPS", "o mod Vantiro não aceitou (", *falha, ")");
  co_return Envio::recusado;
}

nucleo::awaitable<bool> Modulo::_ativar(Pedido p) {
  const double t0 = agora();
  const double seg = _seg();
  bool faltou = false, cortada = false;
  // Every awaited call is named first (GCC 12 may destroy temporaries of a co_await twice).
  auto pedir_mod = _mod();
  auto cli = co_await std::move(pedir_mod);
  // The add-on is what gives the drops on Bedrock: without it, the reason, and nothing sent.
  if (programa::bedrock::sem_pacote(cli.get())) {
    _falha(p, std::string(programa::minecraft::SEM_PACOTE_BEDROCK));
    co_return false;
  }
  if (cli) {
    auto aw = _mod_drops(cli, p.id, p.qtd, static_cast<long long>(seg + MARGEM_S));
    const Envio e = co_await std::move(aw);
    faltou = e != Envio::aceito;
    cortada = e == Envio::cortado;
  } else {
    const std::vector<std::string> cmds = dl::comandos_ativar(p.id, p.qtd, seg + MARGEM_S);
    for (const auto& cmd : cmds) {
      auto aw = jogo.mc(cmd, 1);
      auto r = co_await std::move(aw);
      if (!modo_fila::resposta_util(std::move(r))) faltou = true;
    }
  }
  if (faltou) {
    // A cut answer is no silence: the game may have switched the drops on.
    if (cortada) falha("DROPS: ", p, std::string(programa::minecraft::TEXTO_CORTADA), true);
    else _falha(p, SEM_JOGO);
    co_return false;
  }
  double s = 0;
  {
    std::lock_guard g(fila.lock);
    s = _seg();
    const double t = agora();
    auto a = std::make_shared<modo_fila::Atual>();
    a->nick = p.nick;
    a->id = p.id;
    a->qtd = p.qtd;
    a->nome = p.nome;
    a->inicio = t;
    a->fim = t + s;
    a->prox = t + s;
    fila.trocar_atual(std::move(a));
    ++total_;
  }
  ctx_.log("DROPS: " + nucleo::de_fora(p.nick) + " escolheu " + p.nome + " (vale por " + nucleo::fixo(s, 0) +
           " s, e continua se não tiver ninguém na fila)");
  jogo.painel_evento({{"nick", p.nick}, {"bloco", p.nome}, {"ok", true}, {"seg", nucleo::arredondar(agora() - t0, 1)}});
  std::optional<FalhaModulo> falha;
  try {
    auto aw = jogo.avisar(p.nick, p.nome);
    co_await std::move(aw);
  } catch (...) {
    falha = falha_do_modulo();
  }
  if (falha) ctx_.diario_falha("DROPS", "não consegui avisar na tela: ", *falha);
  co_return true;
}

nucleo::awaitable<void> Modulo::_manter(double t) {
  auto p = fila.atual();
  if (!p || t < p->prox) co_return;
  bool ok = false;
  auto pedir_mod = _mod();
  auto cli = co_await std::move(pedir_mod);
  if (programa::bedrock::sem_pacote(cli.get())) {
    // Ordered while the add-on was being checked, and it is not there: the choice never gave a
    // drop, so it ends here, said once, with nothing to switch off.
    std::lock_guard g(fila.lock);
    if (fila.atual() != p) co_return;
    fila.trocar_atual(nullptr);
    ctx_.log("DROPS: a escolha de " + nucleo::de_fora(p->nick) + " (" + p->nome + ") não vale: " +
             std::string(programa::minecraft::SEM_PACOTE_BEDROCK));
    co_return;
  }
  if (cli) {
    auto aw = _mod_drops(cli, p->id, p->qtd, static_cast<long long>(RENOVAR_A_CADA_S + MARGEM_S));
    // A cut renewal may have run; if not, the drops last their margin past the next renewal.
    ok = co_await std::move(aw) != Envio::recusado;
  } else {
    auto aw = jogo.mc(dl::comando_renovar(), 1);
    auto r = co_await std::move(aw);
    ok = modo_fila::resposta_util(std::move(r)).has_value();
  }
  std::lock_guard g(fila.lock);
  if (fila.atual() != p) co_return;
  if (!ok) {
    fila.trocar_atual(nullptr);
    precisa_desligar_ = true;
    co_return;
  }
  auto n = std::make_shared<modo_fila::Atual>(*p);
  n->prox = t + RENOVAR_A_CADA_S;
  fila.trocar_atual(std::move(n));
}

nucleo::awaitable<void> Modulo::_desativar() {
  auto p = fila.atual();
  bool ok = false;
  std::optional<std::string> recusa;  // the game's refusal of the switch-off
  auto pedir_mod = _mod();
  auto cli = co_await std::move(pedir_mod);
  if (programa::bedrock::sem_pacote(cli.get())) {
    // No add-on ever switched these drops on: nothing to switch off, and no retry every few
    // seconds against an add-on that is not there.
    ok = true;
  } else if (cli) {
    auto aw = _mod_drops(cli, "minecraft:stone", 1, 0);
    const Envio e = co_await std::move(aw);
    // A cut switch-off may have run: never sent again (the drops end by their own seconds).
    ok = e != Envio::recusado;
    if (e == Envio::cortado) ctx_.log("DROPS: desligar os drops: " + std::string(programa::minecraft::TEXTO_CORTADA));
  } else if (jogo.no_bedrock()) {
    // The add-on's drops end by themselves at their seconds; the Java switch-off would be
    // refused by the translator (or go nowhere) at every retry.
    ok = true;
  } else {
    ok = true;
    const std::vector<std::string> cmds = dl::comandos_desativar();
    for (const auto& cmd : cmds) {
      auto aw = jogo.mc(cmd, 1);
      const auto r = co_await std::move(aw);
      // A refused switch-off left the drops on, as a missing reply does.
      if (!r) ok = false;
      else if (const auto f = modo_fila::falha_da_resposta(r, {}, true); f && !recusa) recusa = f;
    }
    if (recusa) ok = false;
  }
  if (ok) {
    _proximo_desligar = 0.0;
    _desligar_avisado = false;
  } else {
    _proximo_desligar = agora() + modo_fila::CHECAGEM_S;
    // Once per outage: the retries that follow are quiet.
    if (!_desligar_avisado) {
      _desligar_avisado = true;
      ctx_.log("DROPS: " + (recusa ? "não desliguei os drops da escolha em vigor: " + *recusa +
                                         ". Tento de novo quando o jogo aceitar."
                                   : SEM_DESLIGAR));
    }
  }
  std::lock_guard g(fila.lock);
  if (fila.atual() != p) co_return;
  fila.trocar_atual(nullptr);
  precisa_desligar_ = !ok;
}

void Modulo::_falha(const Pedido& p, const std::string& motivo, const std::string& na_linha) {
  falha("DROPS: ", p, motivo, false, na_linha);
}

// ---- the data pack --------------------------------------------------------------------------------

nucleo::awaitable<Sonda> Modulo::_sonda() {
  const std::string codigo = nucleo::hex(nucleo::bytes_aleatorios(3));
  auto aw = jogo.sonda(dl::comandos_sonda(codigo), dl::marca_sonda(codigo));
  co_return co_await std::move(aw);
}

Resultado Modulo::_pacote_ok(const std::string& nome_mundo, const modo_fila::ChaveMundo& chave,
                             const std::string& msg) {
  por_pacote("ok", msg, nome_mundo);
  recusas_.ok();
  _chave_ok = chave;
  return {true, msg};
}

nucleo::awaitable<Resultado> Modulo::_garantir_pacote() {
  auto posse = co_await trava().trancar();
  auto aw = _garantir_pacote_();
  co_return co_await std::move(aw);
}

nucleo::awaitable<Resultado> Modulo::_garantir_pacote_() {
  // On Bedrock the drops go through the add-on, never a data pack in a Java world of this PC.
  if (jogo.no_bedrock()) {
    auto pedir_mod = _mod();
    auto cli = co_await std::move(pedir_mod);
    if (cli && programa::bedrock::sem_pacote(cli.get())) {
      por_pacote("erro", CARTAO_SEM_PACOTE);
      co_return Resultado{false, CARTAO_SEM_PACOTE};
    }
    if (cli) {
      por_pacote("ok", PELO_MOD, "mod");
      co_return Resultado{true, PELO_MOD};
    }
    por_pacote("aguardando", ESPERANDO_BEDROCK);
    co_return Resultado{false, ESPERANDO_BEDROCK};
  }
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
  auto olhar = jogo.segue_recusando(recusas_, dl::comandos_sonda("000000").first, "DROPS", DE_QUE);
  if (auto recusa = co_await std::move(olhar)) {
    pacote_recusado(*recusa, recusas_, DE_QUE, nome);
    co_return Resultado{false, *recusa};
  }
  por_pacote("verificando", com_nome("Conferindo o pacote no mundo '%s'…", nome), nome);
  auto conferir = [this, pasta] { return deps_.instalado_ok(pasta); };
  auto aw_conferir = jogo.bloqueante(std::move(conferir));
  const bool ja = co_await std::move(aw_conferir);
  if (!ja) {
    auto gravar = [this, pasta] { return deps_.instalar(pasta); };
    auto aw = jogo.bloqueante(std::move(gravar));
    auto r = co_await std::move(aw);
    if (!r.ok) {
      por_pacote("erro", r.texto);
      co_return Resultado{false, r.texto};
    }
  }
  // A pack just written cannot run before a reload: probing it first would only fail.
  Sonda s = Sonda::morto;
  if (ja) {
    s = co_await _sonda();
    if (s == Sonda::sem_resposta) {
      por_pacote("aguardando", MSG_SEM_RESPOSTA);
      co_return Resultado{false, MSG_SEM_RESPOSTA};
    }
    if (s == Sonda::vivo) co_return _pacote_ok(nome, *chave, com_nome("Pacote ligado no mundo '%s'.", nome));
  }
  por_pacote("verificando", com_nome("Ligando o pacote no mundo '%s' (o jogo vai travar um instante)…", nome));
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    if (tentativa == 1) {
      auto aw = jogo.mc("datapack enable \"file/" + std::string(dl::NOME_PACOTE) + "\"", 0);
      co_await std::move(aw);
    }
    auto recarregar = jogo.mc("reload", 1);
    if (!co_await std::move(recarregar)) {
      por_pacote("aguardando", MSG_SEM_RECARGA);
      co_return Resultado{false, MSG_SEM_RECARGA};
    }
    co_await nucleo::dormir(3.5);
    s = co_await _sonda();
    if (s == Sonda::vivo || s == Sonda::sem_log) break;
  }
  if (s == Sonda::vivo) {
    ctx_.log("DROPS: pacote de dados instalado e ligado no mundo '" + nome + "'");
    co_return _pacote_ok(nome, *chave, com_nome("Pacote ligado no mundo '%s'.", nome));
  }
  if (s == Sonda::sem_log)
    co_return _pacote_ok(nome, *chave,
                         com_nome("Pacote instalado no mundo '%s' (não consegui ler o log do jogo para confirmar).", nome));
  if (auto recusa = jogo.recusado(recusas_, "DROPS", DE_QUE)) {
    pacote_recusado(*recusa, recusas_, DE_QUE, nome);
    co_return Resultado{false, *recusa};
  }
  const std::string msg = com_nome(
      "O pacote está no mundo '%s', mas o jogo não o ligou. Deixe a janela do Minecraft em primeiro plano (o jogo "
      "pausa quando perde o foco) e aperte “Ligar de novo”.",
      nome);
  por_pacote("erro", msg);
  ctx_.log("DROPS: " + msg);
  co_return Resultado{false, msg};
}

void Modulo::_mundo_criado(const json& d) {
  const std::string nome = modo_fila::texto_campo(d, "nome"), pasta = modo_fila::texto_campo(d, "pasta");
  if (modo() != "drops" || pasta.empty()) return;
  auto r = deps_.instalar(pasta);
  if (!r.ok) {
    ctx_.log("DROPS: não consegui colocar o pacote no mundo novo (" + r.texto + ")");
    return;
  }
  ctx_.log("DROPS: pacote colocado no mundo novo '" + nome + "'");
  por_pacote("?", "", nome);
  _chave_ok.reset();
}

// ---- the panel, the console and the test ------------------------------------------------------------

nucleo::awaitable<void> Modulo::_teste_agora() {
  if (modo() != "drops") {
    ctx_.log("DROPS: o teste só vale no modo Drops (escolha Drops no painel).");
    co_return;
  }
  fila.na_frente(Pedido{"teste", "Teste", "diamond", 3, "3x Diamante", agora(), false, {}});
  bool ligou = false;
  for (int i = 0; i < 80 && !ligou; ++i) {
    co_await nucleo::dormir(0.25);
    auto a = fila.atual();
    ligou = a && a->nick == "Teste";
  }
  if (!ligou) {
    std::string motivo = ultimo_erro_na_linha();
    if (motivo.empty()) motivo = pacote().para_linha();
    if (motivo.empty()) motivo = "veja a linha DROPS acima";
    // A cut reply: the game took the switch-on and may have run it.
    ctx_.log((ultimo_erro_cortado() ? "DROPS: o teste pode ter ligado os drops: " : "DROPS: o teste não conseguiu ligar: ") +
             motivo);
    co_return;
  }
  const Foto foto = cfg();
  const json& c = *foto;
  std::string alvo = dl::nome_jogador_de(c.is_object() ? c.value("jogador", json()) : json());
  if (alvo.empty()) alvo = "@a[limit=1]";
  // Only a dirt block this test placed is broken: a roof or a chest above the player stays whole.
  auto por = jogo.mc("execute at " + alvo + " run setblock ~ ~5 ~ minecraft:dirt keep", 0);
  const auto posta = co_await std::move(por);
  co_await nucleo::dormir(0.5);
  auto quebrar =
      jogo.mc("execute at " + alvo + " if block ~ ~5 ~ minecraft:dirt run setblock ~ ~5 ~ minecraft:air destroy", 0);
  const auto quebrada = co_await std::move(quebrar);
  // The break is the test: a break that did not run broke nothing, whatever the placing said.
  if (const auto f = modo_fila::falha_do_comando(quebrada)) {
    const auto antes = modo_fila::falha_do_comando(posta);
    ctx_.log(modo_fila::teste_falhou("DROPS: ", antes ? *antes : *f));
    co_return;
  }
  ctx_.log("DROPS: quebrei 1 terra em cima de você. Se caírem 3 diamantes, o modo Drops está funcionando.");
}

json Modulo::mudar_modo(const json& valor) {
  const std::string m = nucleo::minusculas(valor.is_null() ? std::string() : texto_de(valor));
  if (!modo_fila::modo_valido(m)) return {{"ok", false}, {"erro", "Modo inválido."}};
  ctx_.gravar_config([&](json& c) { c["modo_chat"] = m; });
  ctx_.log("Modo do chat no Minecraft: " + descricao_modo(m));
  if (m == "drops") {
    _proxima_tentativa = 0.0;
    ultima_checagem = 0.0;
    por_pacote("verificando", "Conferindo o pacote no mundo aberto…");
  }
  return {{"ok", true}, {"modo", m}};
}

bool Modulo::comando(const std::string& cmd, const std::vector<std::string>& args) {
  if (cmd == "dropsteste") {
    iniciar(_teste_agora());
    return true;
  }
  if (cmd != "modochat") return false;
  if (!args.empty() && modo_fila::modo_valido(nucleo::minusculas(args[0]))) {
    json r = mudar_modo(json(args[0]));
    if (!r.value("ok", false)) ctx_.log("Modo do chat: " + r.value("erro", std::string()));
    return true;
  }
  ctx_.log("Modo do chat agora: " + modo() +
           ". Use: modochat chunks   ou   modochat drops   ou   modochat aleatorio   ou   modochat comandos");
  return true;
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(modo_fila::laco(ctx_, [this] { return _passo(); }, "DROPS", "erro no modo Drops: ", &erro_log_t));
  return r;
}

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
             {"continua", t >= a->fim}};
  }
  auto [lista, n] = fila.para_painel();
  return json{{"modo", modo()},
              {"atual", std::move(atual)},
              {"fila", std::move(lista)},
              {"n_fila", n},
              {"pacote", pacote_json()},
              {"erro", ultimo_erro_},
              {"total", total_},
              {"cfg",
               {{"segundos", _seg()},
                {"max_qtd", _max_qtd()},
                {"cooldown", modo_fila::limitar_cfg(c, "drops_cooldown_segundos", 0, 600, 20.0)}}}};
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
  if (caminho == "modo") return mudar_modo(corpo.value("modo", json("")));
  if (caminho == "config") {
    ctx_.gravar_config([&](json& c) {
      struct Campo {
        const char* corpo;
        const char* chave;
        double mn, mx, padrao;
      };
      for (const Campo& k : {Campo{"segundos", "drops_segundos", 2, 120, 10}, Campo{"max_qtd", "drops_max_quantidade", 1, 2304, 256},
                             Campo{"cooldown", "drops_cooldown_segundos", 0, 600, 20}}) {
        json v = corpo.contains(k.corpo) ? corpo[k.corpo]
                                         : (c.is_object() && c.contains(k.chave) ? c[k.chave] : json(k.padrao));
        c[k.chave] = static_cast<long long>(std::trunc(modo_fila::limitar(v, k.mn, k.mx, k.padrao)));
      }
    });
    return json{{"ok", true}, {"estado", *estado()}};
  }
  if (caminho == "limpar") {
    const auto tirados = fila.tirar_tudo();
    for (const auto& p : tirados) jogo.sair_da_fila(p);
    const std::string quantos = tirados.size() == 1 ? std::string("1 pedido saiu da fila")
                                                    : std::to_string(tirados.size()) + " pedidos saíram da fila";
    if (!fila.atual() && !precisa_desligar()) return json{{"ok", true}, {"msg", "Fila limpa: " + quantos + "."}};
    if (!jogo.jogo_responde()) {
      // Nothing is sent to a game the watch does not see: the switch-off waits for it.
      {
        std::lock_guard g(fila.lock);
        fila.trocar_atual(nullptr);
        precisa_desligar_ = true;
      }
      return json{{"ok", false}, {"erro", "Fila limpa (" + quantos + "), mas " + SEM_DESLIGAR}};
    }
    iniciar(_desativar());
    return json{{"ok", true}, {"msg", "Fila limpa: " + quantos + ". Desligando no jogo os drops da escolha em vigor."}};
  }
  if (caminho == "testar") {
    // Outside its mode the test would put nothing in the game: say so to whoever pressed it.
    if (modo() != "drops")
      return json{{"ok", false}, {"erro", "O teste só vale no modo Drops: escolha Drops em “Modo do chat” primeiro."}};
    // A pack the game refuses, or a game that is closed, cannot take the test's choice: the card
    // tells why now instead of "test started" followed by a failure line.
    if (const Pacote pk = pacote(); (pk.estado == "erro" || pk.estado == "aguardando") && !pk.msg.empty())
      return json{{"ok", false}, {"erro", "O teste não começou: " + pk.msg}};
    iniciar(_teste_agora());
    return json{{"ok", true}};
  }
  if (caminho == "instalar") {
    _chave_ok.reset();
    _proxima_tentativa = 0.0;
    por_pacote("verificando", "Ligando o pacote e recarregando o jogo…");
    iniciar([](Modulo* m) -> CorpoTarefa { co_await m->_garantir_pacote(); }(this));
    return json{{"ok", true}};
  }
  return std::nullopt;
}

}  // namespace modulos::drops
