#include "principal/ao_vivo/ao_vivo.hpp"

#include <algorithm>
#include <exception>
#include <random>
#include <stdexcept>

#include "nucleo/cripto.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/ao_vivo/deteccao_live.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/diario/diario.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/rodada/trabalhadores.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/rodada/state.hpp"
#include "programa/chat/quadros_tikfinity.hpp"
#include "programa/modos/jaula/jaula_logica.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/comum/segundos.hpp"

namespace principal {

namespace {

constexpr double JANELA_IDENTICO = 10.0;
constexpr double SEGUIR_REPETIDO_PAUSA = 30.0;
constexpr std::size_t AVISOS_MAXIMO = 500;
constexpr double AVISOS_IDADE = 600.0;
constexpr double COMBO_FIM_VIDA = 5.0;
constexpr double COMBO_ABERTO_VIDA = 120.0;




std::string minusc_sem_arroba(std::string s) {
  s = nucleo::minusculas(s);
  std::size_t i = 0;
  while (i < s.size() && s[i] == '@') ++i;
  return s.substr(i);
}

std::string nome_acao(const AcaoRef& a) { return a ? a->nome : ""; }

bool outcome_verdadeiro(const JsonAV& r) { return r.is_boolean() && r.get<bool>(); }
bool outcome_erro(const JsonAV& r) { return r.is_string() && r.get<std::string>() == "erro"; }

// ---- the panel's live column (PN), as the action's outcome and the replay use it

constexpr std::size_t POR_EV_MAXIMO = 300;

// The newest record of the live column with that `id`; PN_LOCK held.
JsonAV* registro_do_painel(const JsonAV& pid) {
  for (auto it = PN.eventos.rbegin(); it != PN.eventos.rend(); ++it)
    if (it->is_object() && it->contains("id") && (*it)["id"] == pid) return &*it;
  return nullptr;
}

// The outcome goes into the record entered for the event, in the live column itself and in the
// copy kept under the event number.
bool marcar_no_painel(long long ev_id, const std::string& acao, const JsonAV& ok) {
  std::lock_guard lk(PN.PN_LOCK);
  auto it = PN.por_ev.find(std::to_string(ev_id));
  if (it == PN.por_ev.end()) return false;
  JsonAV pid = it->is_object() ? it->value("id", JsonAV()) : *it;
  if (it->is_object()) {
    (*it)["acao"] = acao;
    (*it)["acao_ok"] = ok;
  }
  if (JsonAV* r = pid.is_null() ? nullptr : registro_do_painel(pid)) {
    (*r)["acao"] = acao;
    (*r)["acao_ok"] = ok;
    ++PN.listas_mudaram;
  }
  return true;
}

JsonAV evento_do_painel(long long pid) {
  std::lock_guard lk(PN.PN_LOCK);
  JsonAV* r = registro_do_painel(JsonAV(pid));
  return r ? *r : JsonAV();
}

void reabrir_no_painel(long long ev_id, long long pid, const std::string& acao) {
  std::lock_guard lk(PN.PN_LOCK);
  JsonAV* r = registro_do_painel(JsonAV(pid));
  if (!r) return;
  (*r)["acao"] = acao;
  (*r)["acao_ok"] = nullptr;
  ++PN.listas_mudaram;
  if (!PN.por_ev.is_object()) PN.por_ev = JsonAV::object();
  PN.por_ev[std::to_string(ev_id)] = *r;
  while (PN.por_ev.size() > POR_EV_MAXIMO) PN.por_ev.erase(PN.por_ev.begin());
}

}  // namespace

AoVivo::AoVivo(State& state, GanchosAoVivo g, nucleo::ConjuntoTarefas* tarefas)
    : st_(state), g_(std::move(g)), tarefas_(tarefas), vivo_(std::make_shared<AoVivo*>(this)) {
  completar_ganchos();
}

AoVivo::~AoVivo() {
  *vivo_ = nullptr;
  vigia_combos_.cancelar();
}

// Empty members get the program's own service; the hooks of the road stay as the caller plugged them.
void AoVivo::completar_ganchos() {
  if (!g_.log_detalhe && g_.log)
    g_.log_detalhe = [l = g_.log](std::string_view tela, std::string_view) { l(tela); };
  if (!g_.log_detalhe) g_.log_detalhe = [](std::string_view tela, std::string_view d) { log(tela, d); };
  if (!g_.log) g_.log = [](std::string_view t) { log(t); };
  if (!g_.diario)
    g_.diario = [](std::string_view tag, std::string_view t, bool flag, std::optional<bool> contar) {
      diario(tag, t, flag, contar);
    };
  if (!g_.diario_excecao) g_.diario_excecao = [](std::string_view onde) { diario_excecao(onde); };
  if (!g_.contar) g_.contar = [](std::string_view c) { EST.mais_um(c); };
  if (!g_.ev_new)
    g_.ev_new = [](std::string_view k, std::string_view w, std::string_view d) { return ev_new(k, w, d); };
  State* st = &st_;
  if (!g_.add_follower) g_.add_follower = [st](const std::string& user) { return st->add_follower(user); };
  if (!g_.on_chat)
    g_.on_chat = [st](const std::string& user, const std::string& nick, const std::string& texto,
                      std::optional<bool> follower) { st->on_chat(user, nick, texto, false, follower); };
  if (!g_.quadros_ouvidos) g_.quadros_ouvidos = [] { return programa::chat_fontes::quadros_tikfinity().ouvida(); };
  if (!g_.entregar_quadro)
    g_.entregar_quadro = [](JsonAV j) { programa::chat_fontes::quadros_tikfinity().entregar(std::move(j)); };
  if (!g_.marcar_por_ev) g_.marcar_por_ev = marcar_no_painel;
  if (!g_.evento_painel) g_.evento_painel = evento_do_painel;
  if (!g_.reabrir_evento_painel) g_.reabrir_evento_painel = reabrir_no_painel;
  if (!g_.porta_motor)
    g_.porta_motor = [st] { return st->porta_motor(); };
  if (!g_.ehjaula) g_.ehjaula = [](std::string_view l) { return programa::jaula_logica::ehjaula(l); };
  if (!g_.live_evento) g_.live_evento = [](std::string_view n) { live_evento(n); };
  if (!g_.live_numeros) g_.live_numeros = [](std::string_view n, const JsonAV& d) { live_numeros(n, d); };
  if (!g_.painel_evento)
    g_.painel_evento = [](std::string_view tipo, std::optional<long long> ev, const JsonAV& campos) {
      painel_evento(tipo, ev, campos);
    };
  if (!g_.ped_ini)
    g_.ped_ini = [](std::string_view tipo, std::string_view nome, std::string_view bid, std::string_view quem) {
      return ped_ini(tipo, nome, bid, quem);
    };
  if (!g_.ped_fim) g_.ped_fim = [](const PedidoPtr& d, const JsonAV& ok) { ped_fim_valor(d, ok); };
}

std::shared_ptr<const JsonAV> AoVivo::cfg() const {
  if (auto c = st_.cfg()) return c;
  static const auto vazio = std::make_shared<const JsonAV>(JsonAV::object());
  return vazio;
}

void AoVivo::iniciar(nucleo::awaitable<void> aw) { nucleo::spawn(std::move(aw), tarefas_, "evento"); }

// ---------------------------------------------------------------- router

const nucleo::LimitesJson AoVivo::LIMITES_QUADRO{1u << 20, 32, 2000};

// A frame we cannot read is counted and dropped; the connection goes on.
void AoVivo::descartar(const std::string& raw, std::string_view motivo) {
  ++descartados;
  g_.contar("tikfinity_descartados");
  g_.diario("TIKFINITY", "mensagem descartada (" + std::string(motivo) + "): " + nucleo::de_fora(nucleo::cortar(raw, 300)), false,
            false);
}

std::optional<JsonAV> AoVivo::ler_quadro(const std::string& raw) {
  if (auto erro = nucleo::conferir_limites_json(raw, LIMITES_QUADRO); !erro.empty()) {
    descartar(raw, erro);
    return std::nullopt;
  }
  try {
    return nucleo::ler_json(raw);
  } catch (const std::exception&) {
    descartar(raw, "não é JSON");
    return std::nullopt;
  }
}

void AoVivo::receber_quadro(const std::string& raw) {
  // What the frame writes waits until what it starts has sent its first game command.
  adiar_escritas();
  auto msg = ler_quadro(raw);
  if (!msg) return;
  if (msg->is_object() && g_.live_evento) {
    try {
      std::string nome;
      if (auto it = msg->find("event"); it != msg->end()) nome = nucleo::minusculas(texto_ou_vazio(*it));
      g_.live_evento(nome);
    } catch (...) {
      // The live detector never costs the frame its action.
    }
  }
  std::exception_ptr falha;
  try {
    rotear(raw, *msg);
  } catch (...) {
    falha = std::current_exception();
  }
  // The unified chat's reader takes the same object, once what the frame started has taken its
  // first steps.
  if (msg->is_object() && g_.quadros_ouvidos())
    nucleo::depois_da_volta([entregar = g_.entregar_quadro, m = std::move(*msg)]() mutable { entregar(std::move(m)); });
  if (falha) std::rethrow_exception(falha);
}

void AoVivo::handle_message(const std::string& raw) {
  if (auto msg = ler_quadro(raw)) rotear(raw, *msg);
}

void AoVivo::rotear(const std::string& raw, const JsonAV& msg) {
  auto log = [&](std::string_view t) { g_.log(t); };
  auto diario = [&](std::string_view tag, std::string_view t, bool flag, std::optional<bool> contar = {}) {
    g_.diario(tag, t, flag, contar);
  };
  auto descartar = [&](std::string_view motivo) { this->descartar(raw, motivo); };

  if (!msg.is_object()) {
    descartar("não é um objeto JSON");
    return;
  }
  std::string nome;
  if (auto it = msg.find("event"); it != msg.end()) nome = nucleo::minusculas(texto_ou_vazio(*it));
  // Read in place: the frame's object goes on whole to the unified chat afterwards.
  static const JsonAV SEM_DADOS = JsonAV::object();
  const JsonAV* pdata = &SEM_DADOS;
  if (auto it = msg.find("data"); it != msg.end() && nucleo::verdadeiro(*it)) {
    if (!it->is_object()) {
      descartar("'data' não é um objeto");
      return;
    }
    pdata = &*it;
  }
  const JsonAV& data = *pdata;

  if (nome == "roomuser" || nome == "like") {
    try {
      g_.live_numeros(nome, data);
    } catch (...) {
    }
  }
  if (g_.debug.value_or(DEBUG) && nome != "roomuser") log("[debug] " + nucleo::de_fora(nucleo::cortar(raw, 400)));
  st_.last_msg_t = segundos::monotonico();  // a silence is a duration: monotonic
  g_.contar("tipo_" + nome);
  if (_VISTOS.insert(nome).second && nome != "chat" && nome != "comment" && nome != "follow" &&
      nome != "gift" && nome != "roomuser") {
    diario("EVENTO-NOVO", "tipo '" + nucleo::de_fora(nome) + "' (amostra): " + nucleo::de_fora(nucleo::cortar(raw, 300)), false);
  }

  // Both cleaned and bounded as every name is: a peer's 10 KB name or a line break in it never
  // fills a console or diary line, nor a command.
  std::string user =
      nucleo::nome_limpo(minusc_sem_arroba(texto_ou_vazio(pick(data, {"uniqueId", "username", "userId"}))));
  std::string nick = nucleo::nome_limpo(texto_ou_vazio(pick(data, {"nickname", "uniqueId", "username"})));
  if (nick.empty()) nick = user.empty() ? "?" : user;
  if (user.empty()) {
    if (nome == "follow" || nome == "gift")
      diario("EVENTO?", "'" + nome + "' SEM uniqueId: descartado, nada apareceu. raw=" + nucleo::de_fora(nucleo::cortar(raw, 300)),
             true);
    return;
  }

  if (nome == "follow" || nome == "gift" || nome == "share") {
    // On the monotonic clock: a change of the computer's time neither drops a new gift as the
    // copy of one an hour old nor lets a copy run its action again.
    const double agora = segundos::monotonico();
    for (auto it = st_._raw_vistos.begin(); it != st_._raw_vistos.end();) {
      if (agora - it->second > JANELA_IDENTICO)
        it = st_._raw_vistos.erase(it);
      else
        ++it;
    }
    const std::string marca = nucleo::sha256(raw);
    if (auto it = st_._raw_vistos.find(marca); it != st_._raw_vistos.end()) {
      diario("DUPLICADO",
             "evento '" + nome + "' de " + nucleo::de_fora(nick) + " idêntico a um de " + nucleo::fixo(agora - it->second, 1) +
                 "s atrás: ignorado (não repete barra, foguete nem ação)",
             true);
      return;
    }
    st_._raw_vistos.emplace(marca, agora);
  }

  auto ev_id = [](const EventoPtr& ev) { return ev ? std::optional<long long>(ev->id) : std::nullopt; };
  // Opens a numbered event, makes it current, and closes and restores whatever happens in `corpo`.
  auto no_evento = [&](std::string_view kind, std::string_view detalhe, auto&& corpo) {
    EventoPtr ev = g_.ev_new(kind, nick, detalhe);
    EventoPtr anterior = definir_evento(ev);
    std::exception_ptr falha;
    try {
      corpo(ev);
    } catch (...) {
      falha = std::current_exception();
    }
    restaurar_evento(anterior);
    ev_done(ev);
    if (falha) std::rethrow_exception(falha);
  };

  if (nome == "follow") {
    const double agora = segundos::monotonico();  // the repeated follow's pause
    no_evento("SEGUIR", "(@" + nucleo::de_fora(user) + ") raw=" + nucleo::de_fora(nucleo::cortar(raw, 300)), [&](const EventoPtr& ev) {
      if (g_.add_follower(user)) {
        log("SEGUIDOR NOVO: " + nucleo::de_fora(nick) + " (@" + nucleo::de_fora(user) + ") entrou na lista");
        st_._seguiu_aviso[user] = agora;
        g_.painel_evento("seguir", ev_id(ev), JsonAV{{"nick", nick}, {"user", user}});
        g_.celebrar_seguir("SEGUIR de " + nucleo::de_fora(nick), nick);
        disparar_acao("seguir", nick, user, "seguir");
      } else if (_aviso_de_novo(user, agora)) {
        log("SEGUIU DE NOVO: " + nucleo::de_fora(nick) + " (@" + nucleo::de_fora(user) + ") — aviso do topo repetido");
        g_.celebrar_seguir("SEGUIR de " + nucleo::de_fora(nick), nick);
      } else {
        diario("SEGUIR",
               "já estava na lista de seguidores: aviso repetido ignorado (segue de novo em menos de 30 s, ou "
               "'avisar_seguir_repetido' desligado)",
               false);
      }
    });
    return;
  }

  if (follower_flag(data) == std::optional<bool>(true)) g_.add_follower(user);

  if (nome == "chat" || nome == "comment") {
    JsonAV texto = pick(data, {"comment", "text", "message"});
    if (!texto.is_null()) g_.on_chat(user, nick, texto_ou_vazio(texto), follower_flag(data));
    return;
  }

  if (nome == "share") {
    auto c = cfg();
    long long n = 1;
    if (auto it = c->find("foguetes_compartilhar"); it != c->end()) {
      if (!nucleo::verdadeiro(*it)) {
        n = 0;
      } else {
        auto v = nucleo::para_inteiro(*it);
        if (!v) throw std::invalid_argument("foguetes_compartilhar não é um número: " + nucleo::str_python(*it));
        n = *v;
      }
    }
    n = std::clamp<long long>(n, 0, 20);
    if (!nucleo::verdadeiro(c->value("foguetes_compartilhar_ligado", JsonAV(true)))) n = 0;
    no_evento("COMPARTILHOU", "(@" + nucleo::de_fora(user) + ") compartilhou a live: " + std::to_string(n) + " foguete(s)",
              [&](const EventoPtr& ev) {
                if (n > 0 && nucleo::verdadeiro(c->value("foguetes", JsonAV(true)))) {
                  log("COMPARTILHAMENTO: " + nucleo::de_fora(nick) + " compartilhou a live -> " + std::to_string(n) + " foguetes");
                  ev_open(ev);
                  auto fogos = g_.comemorar_compartilhamento(n);
                  iniciar(executar_ev(ev, std::move(fogos)));
                }
              });
    return;
  }

  if (nome == "gift") {
    std::string gift = nucleo::strip(nucleo::nome_limpo(texto_ou_vazio(pick(data, {"giftName", "gift_name", "giftname"}))));
    long long repeat = std::max<long long>(1, nucleo::para_inteiro(pick(data, {"repeatCount"})).value_or(1));
    if (repeat < 1) repeat = 1;
    JsonAV gt = data.value("giftType", JsonAV());
    bool streak = (gt.is_number() && gt.get<double>() == 1.0) || (gt.is_boolean() && gt.get<bool>());
    bool final = true;
    if (streak) {
      auto it = data.find("repeatEnd");
      if (it != data.end()) {
        const auto& re = *it;
        bool continua = (re.is_number() && re.get<double>() == 0.0) || (re.is_boolean() && !re.get<bool>()) ||
                        (re.is_string() && re.get<std::string>() == "0");
        final = !continua;
      }
    }
    JsonAV gid = pick(data, {"giftId", "gift_id"});
    std::string chave_gift =
        (!gid.is_null() && !(gid.is_number() && gid.get<double>() == 0.0)) ? texto_ou_vazio(gid) : gift;
    long long registrar = repeat;
    long long novos = combo_novos(user, chave_gift, repeat, final, streak, &registrar);
    auto ler_coins = [&] {
      auto v = pick(data, {"diamondCount", "coins"});
      if (!nucleo::verdadeiro(v)) return 0LL;
      return static_cast<long long>(nucleo::para_inteiro(v).value_or(0));
    };
    std::string display = g_.gift_pt_quiet(gift);
    if (display.empty()) display = gift;
    ChaveCombo combo{user, norm(gift)};

    if (!final) {
      // What this streak's closing shows if its end never comes.
      if (auto it = _combos.find({user, chave_gift}); it != _combos.end()) {
        it->second.ultimo = std::make_shared<const PresenteVisto>(PresenteVisto{
            user, nick, gift, display, texto_ou_vazio(pick(data, {"giftPictureUrl", "gift_picture_url"})), raw, gid,
            ler_coins()});
        agendar_fechamento_combos();
      }
      if (novos <= 0) return;
      if (!g_.find_action(gift, std::nullopt)) return;
      long long coins = ler_coins();
      disparar_acao(gift, nick, user, display, novos, coins, combo);
      diario("PRESENTE~",
             nucleo::de_fora(nick) + ": combo de '" + nucleo::de_fora(gift) + "' em andamento: +" + std::to_string(novos) + " (já " +
                 std::to_string(repeat) + ")",
             false);
      return;
    }

    if (registrar < repeat) {
      // The streak was closed by time: its record and its thanks hold the earlier gifts.
      if (registrar <= 0) return;
      diario("PRESENTE~",
             nucleo::de_fora(nick) + ": fim do combo de '" + nucleo::de_fora(gift) + "' depois do fechamento por tempo: +" + std::to_string(registrar) +
                 " (já " + std::to_string(repeat) + ")",
             false);
    }
    PresenteVisto visto{user, nick, gift, display, texto_ou_vazio(pick(data, {"giftPictureUrl", "gift_picture_url"})),
                        raw, gid, ler_coins()};
    presente_final(visto, registrar, streak, novos);
    return;
  }
}

void AoVivo::presente_final(const PresenteVisto& p, long long repeat, bool streak, long long novos) {
  const std::string& gift = p.gift;
  const std::string& nick = p.nick;
  const long long coins = p.coins;
  try {
    g_.catalogo_aprender(p.gid.is_null() ? JsonAV(0) : p.gid, gift, coins, p.foto);
  } catch (...) {
  }
  std::string qtd = std::to_string(repeat), moedas = std::to_string(coins);
  EventoPtr ev = g_.ev_new("PRESENTE", nick,
                           "'" + nucleo::de_fora(gift) + "' x" + qtd + " (" + moedas + " moedas cada) raw=" + nucleo::de_fora(nucleo::cortar(p.raw, 400)));
  EventoPtr anterior = definir_evento(ev);
  std::exception_ptr falha;
  try {
    if (gift.empty())
      g_.diario("PRESENTE",
                "SEM nome do presente nos dados do TikFinity (campo giftName ausente): vai aparecer como "
                "'um presente'",
                true, std::nullopt);
    const ChaveCombo combo{p.user, norm(gift)};
    AcaoRef acao;
    if (!streak)
      acao = disparar_acao(gift, nick, p.user, p.display, repeat, coins);
    else if (novos > 0)
      acao = disparar_acao(gift, nick, p.user, p.display, novos, coins, combo);
    else
      acao = g_.find_action(gift, static_cast<double>(coins));
    g_.log("PRESENTE: " + nucleo::de_fora(nick) + " mandou '" + nucleo::de_fora(gift) + "' x" + qtd + " (" + moedas + " moedas cada)" +
           (acao ? " -> ação '" + nome_acao(acao) + "'" : std::string(" (sem ação no acoes_presentes.txt)")));
    {
      JsonAV campos{{"nick", nick},
                    {"gift", p.display.empty() ? std::string("presente") : p.display},
                    {"raw", gift},
                    {"user", p.user},
                    {"x", repeat},
                    {"moedas", coins}};
      campos["acao"] = acao ? JsonAV(nome_acao(acao)) : JsonAV();
      campos["acao_ok"] = acao ? JsonAV() : JsonAV("sem");
      campos["img"] = g_.imagem_do_presente(p.foto, gift, coins);
      g_.painel_evento("presente", ev ? std::optional<long long>(ev->id) : std::nullopt, campos);
    }
    if (!acao && !gift.empty() && st_._hint_gifts.insert(norm(gift)).second) {
      g_.log("   ATENÇÃO: o presente '" + nucleo::de_fora(gift) + "' (" + moedas +
             " moedas) NÃO tem ação no acoes_presentes.txt. Se era para acontecer algo (lava, chão "
             "vazio...), o nome que o TikFinity mandou é este: acrescente-o no cabeçalho da ação, ex.:  "
             "[Coração | Hearts | " +
             nucleo::de_fora(gift) + "]");
      g_.diario("PRESENTE", "'" + nucleo::de_fora(gift) + "' (" + moedas + " moedas) sem ação: nome diferente do acoes_presentes.txt?",
                true, false);
    }
    g_.celebrar_presente("PRESENTE " + nucleo::de_fora(gift) + " de " + nucleo::de_fora(nick), nick, gift, repeat);
  } catch (...) {
    falha = std::current_exception();
  }
  restaurar_evento(anterior);
  ev_done(ev);
  if (falha) std::rethrow_exception(falha);
}

// A streak whose end never came: closed as if it had come with the last count seen. Every gift
// it counted has had its action started already.
void AoVivo::fechar_combo(const PresenteVisto& p, long long feito, std::string_view por_que) {
  g_.diario("PRESENTE~",
            nucleo::de_fora(p.nick) + ": combo de '" + nucleo::de_fora(p.gift) + "' sem o aviso de fim do TikFinity (" + std::string(por_que) +
                "): fechado em x" + std::to_string(feito),
            false, std::nullopt);
  presente_final(p, feito, true, 0);
}

bool AoVivo::_aviso_de_novo(const std::string& user, double agora) {
  if (!nucleo::verdadeiro(cfg()->value("avisar_seguir_repetido", JsonAV(true)))) return false;
  if (st_._seguiu_aviso.size() > AVISOS_MAXIMO) {
    for (auto it = st_._seguiu_aviso.begin(); it != st_._seguiu_aviso.end();) {
      if (agora - it->second > AVISOS_IDADE)
        it = st_._seguiu_aviso.erase(it);
      else
        ++it;
    }
  }
  auto it = st_._seguiu_aviso.find(user);
  if (it != st_._seguiu_aviso.end() && agora - it->second < SEGUIR_REPETIDO_PAUSA) return false;
  st_._seguiu_aviso[user] = agora;
  return true;
}

// ---------------------------------------------------------------- streaks and ordered dispatch

long long AoVivo::combo_novos(const std::string& user, const std::string& chave, long long total, bool final,
                              bool sequencia, long long* registrar) {
  if (registrar) *registrar = total;
  if (!sequencia) return total;
  double agora = segundos::monotonico();
  fechar_combos_vencidos(agora);
  for (auto it = _combos.begin(); it != _combos.end();) {
    double idade = agora - it->second.t;
    // A streak closed by time waits as long for its late end as an open one for its next notice.
    const bool curta = it->second.fim && it->second.registrado == 0;
    if (idade > (curta ? COMBO_FIM_VIDA : COMBO_ABERTO_VIDA))
      it = _combos.erase(it);
    else
      ++it;
  }
  ChaveCombo k{user, chave};
  auto it = _combos.find(k);
  if (it != _combos.end() && it->second.fim && it->second.registrado > 0 && total >= it->second.feito) {
    // A late notice of a streak closed by time: only what came after the close is new.
    Combo& v = it->second;
    const long long novos = total - v.feito;
    if (registrar) *registrar = final ? total - v.registrado : 0;
    if (final) v.registrado = total;
    v.feito = total;
    v.t = agora;
    v.fim = final || novos == 0;
    if (!nucleo::verdadeiro(cfg()->value("combo_repetir", JsonAV(true)))) return 0;
    return novos;
  }
  if (it != _combos.end() && it->second.fim) {
    if (total == it->second.feito) return 0;
    _combos.erase(it);
    it = _combos.end();
  }
  if (it != _combos.end() && !it->second.fim && total < it->second.feito) {
    // A new streak began before the old one told its end: the old one is closed now.
    const Combo velho = std::move(it->second);
    _combos.erase(it);
    it = _combos.end();
    if (velho.ultimo && velho.feito > velho.registrado)
      fechar_combo(*velho.ultimo, velho.feito - velho.registrado, "outro combo começou");
  }
  if (it == _combos.end()) it = _combos.insert_or_assign(k, Combo{0, agora, false, nullptr}).first;
  Combo& v = it->second;
  long long novos = std::max<long long>(0, total - v.feito);
  if (!nucleo::verdadeiro(cfg()->value("combo_repetir", JsonAV(true)))) novos = (v.feito == 0 && total > 0) ? 1 : 0;
  v.feito = std::max(v.feito, total);
  v.t = agora;
  v.fim = final;
  if (registrar) *registrar = std::max<long long>(0, total - v.registrado);
  if (final && v.registrado > 0) v.registrado = total;
  return novos;
}

void AoVivo::fechar_combos_vencidos(double agora) {
  std::vector<std::pair<std::shared_ptr<const PresenteVisto>, long long>> vencidos;
  for (auto& [chave, c] : _combos) {
    if (c.fim || !c.ultimo || agora - c.t <= COMBO_ABERTO_VIDA) continue;
    // Kept as ended, with what its record holds: a late end runs and records only what is new.
    if (c.feito > c.registrado) vencidos.emplace_back(std::move(c.ultimo), c.feito - c.registrado);
    c.ultimo.reset();
    c.registrado = c.feito;
    c.fim = true;
    c.t = agora;
  }
  for (const auto& [p, feito] : vencidos) {
    try {
      fechar_combo(*p, feito, nucleo::fixo(COMBO_ABERTO_VIDA, 0) + "s sem aviso");
    } catch (...) {
      g_.diario_excecao("fechar combo sem fim (um presente pode ter ficado sem registro)");
    }
  }
}

// Sleeps until the first open streak is due, closes what is due, and ends when none is open.
nucleo::awaitable<void> vigiar_combos_abertos(std::shared_ptr<AoVivo*> vivo) {
  for (;;) {
    AoVivo* av = *vivo;
    if (!av) co_return;
    std::optional<double> proximo;
    for (const auto& [chave, c] : av->_combos)
      if (!c.fim && c.ultimo) proximo = std::min(proximo.value_or(c.t), c.t);
    if (!proximo) {
      av->vigia_combos_ativa_ = false;
      co_return;
    }
    // Just past the streak's time: it is due once its age is above it.
    co_await nucleo::dormir(std::max(0.0, *proximo + COMBO_ABERTO_VIDA - segundos::monotonico()) + 0.05);
    av = *vivo;
    if (!av) co_return;
    av->fechar_combos_vencidos(segundos::monotonico());
  }
}

void AoVivo::agendar_fechamento_combos() {
  if (vigia_combos_ativa_) return;
  vigia_combos_ativa_ = true;
  vigia_combos_ = nucleo::spawn(vigiar_combos_abertos(vivo_), tarefas_, "combos sem fim");
}

AcaoRef AoVivo::disparar_acao(const std::string& chave, const std::string& nick, const std::string& user,
                              const std::string& gift, long long repeat, long long coins,
                              std::optional<ChaveCombo> fila_combo) {
  AcaoRef acao =
      g_.find_action(chave, chave == "seguir" ? std::nullopt : std::optional<double>(static_cast<double>(coins)));
  if (!acao) return nullptr;
  EventoPtr ev = evento_atual();
  ev_open(ev);
  nucleo::awaitable<void> coro = run_action(acao, nick, user, gift, repeat, coins);
  if (fila_combo) coro = _em_ordem(*fila_combo, std::move(coro));
  iniciar(executar_ev(ev, std::move(coro)));
  return acao;
}

nucleo::awaitable<void> AoVivo::_em_ordem(ChaveCombo chave, nucleo::awaitable<void> coro) {
  auto& lugar = combo_travas_[chave];
  if (!lugar) lugar = std::make_shared<nucleo::Trava>();
  std::shared_ptr<nucleo::Trava> trava = lugar;
  std::exception_ptr falha;
  bool tenho = false;
  try {
    co_await trava->adquirir();
    tenho = true;
    co_await std::move(coro);
  } catch (...) {
    falha = std::current_exception();
  }
  if (tenho) trava->soltar();
  auto it = combo_travas_.find(chave);
  if (!trava->travada() && it != combo_travas_.end() && it->second == trava && trava->esperando() == 0)
    combo_travas_.erase(it);
  if (falha) std::rethrow_exception(falha);
}

nucleo::awaitable<void> AoVivo::executar_ev(EventoPtr ev, nucleo::awaitable<void> coro) {
  EventoPtr anterior = definir_evento(ev);
  std::exception_ptr cancelado;
  try {
    co_await std::move(coro);
  } catch (...) {
    if (nucleo::e_cancelamento(std::current_exception()))
      cancelado = std::current_exception();
    else if (g_.diario_excecao)
      g_.diario_excecao("tarefa do evento");
  }
  ev_done(ev);
  restaurar_evento(anterior);
  if (cancelado) std::rethrow_exception(cancelado);
}

// ---------------------------------------------------------------- one event's action

nucleo::awaitable<void> AoVivo::run_action(AcaoRef acao, std::string nick, std::string user, std::string gift,
                                           long long repeat, long long coins) {
  co_await run_action_relatorio(std::move(acao), std::move(nick), std::move(user), std::move(gift), repeat, coins,
                                nullptr);
}

nucleo::awaitable<JsonAV> AoVivo::run_action_relatorio(AcaoRef acao, std::string nick, std::string user,
                                                       std::string gift, long long repeat, long long coins,
                                                       std::shared_ptr<Relatorio> relatorio) {
  const Acao& a = *acao;
  std::vector<const std::string*> todas;
  for (const auto& l : a.linhas) todas.push_back(&l);
  for (const auto& o : a.opcoes)
    for (const auto& l : o.linhas) todas.push_back(&l);
  bool mexe_chunk = std::any_of(todas.begin(), todas.end(), [](const std::string* l) { return l->rfind("!chunk ", 0) == 0; });
  double segurar = a.segurar_fila;
  bool tem_jaula = std::any_of(todas.begin(), todas.end(), [&](const std::string* l) { return g_.ehjaula(*l); });
  bool ativo = nucleo::verdadeiro(cfg()->value("acoes_passam_na_frente", JsonAV(true))) &&
               (mexe_chunk || segurar > 0 || tem_jaula);
  std::string mostrado = nome_da_acao(a);

  // Leaving this scope in any way (end, failure, cancellation) lets the engine go.
  _Exclusivo exclusivo(g_.porta_motor(), ativo, a.nome, nick);
  co_await exclusivo.entrar();
  PedidoPtr rp = g_.ped_ini("ACAO", mostrado, "", nick);
  JsonAV rodou = "erro";
  std::exception_ptr falha;
  try {
    auto corpo = g_.corpo_acao(acao, nick, user, gift, repeat, coins, relatorio);
    rodou = co_await std::move(corpo);
  } catch (...) {
    falha = std::current_exception();
  }
  g_.ped_fim(rp, rodou);
  JsonAV ok = outcome_verdadeiro(rodou) ? JsonAV(true) : outcome_erro(rodou) ? JsonAV("erro") : JsonAV(false);
  EventoPtr ev = evento_atual();
  bool marcado = ev && g_.marcar_por_ev(ev->id, mostrado, ok);
  if (!marcado)
    g_.painel_evento("acao", std::nullopt, JsonAV{{"nome", mostrado}, {"nick", nick}, {"ok", ok}});
  if (falha) std::rethrow_exception(falha);
  if ((outcome_verdadeiro(rodou) || outcome_erro(rodou)) && ativo && segurar > 0 && !st_.paused) {
    g_.log("   [" + a.nome + "] a fila de blocos espera " + nucleo::fixo(segurar, 0) + "s (você está caindo)");
    co_await nucleo::dormir(segurar);
  }
  co_return rodou;
}

// ---------------------------------------------------------------- test follower, replay, external trigger

void AoVivo::simular_seguidor(std::optional<std::string> nome) {
  std::string nick = nucleo::strip(nome.value_or(""));
  std::size_t i = 0;
  while (i < nick.size() && nick[i] == '@') ++i;
  nick = nick.substr(i);
  if (nick.empty()) {
    static thread_local std::mt19937 gerador{std::random_device{}()};
    nick = "Seguidor" + std::to_string(std::uniform_int_distribution<int>(100, 999)(gerador));
  }
  std::string user = nucleo::minusculas(nick);
  EventoPtr ev = g_.ev_new("SEGUIR", nick, "(@" + nucleo::de_fora(user) + ") SIMULADO pelo painel/console");
  EventoPtr anterior = definir_evento(ev);
  std::exception_ptr falha;
  try {
    g_.log("[simulação] novo seguidor: " + nucleo::de_fora(nick) + " (só para testar: não entra no seguidores.txt)");
    g_.painel_evento("seguir", ev ? std::optional<long long>(ev->id) : std::nullopt,
                       JsonAV{{"nick", nick}, {"user", user}, {"simulado", true}});
    g_.celebrar_seguir("SEGUIR de " + nucleo::de_fora(nick), nick);
    disparar_acao("seguir", nick, user, "seguir");
  } catch (...) {
    falha = std::current_exception();
  }
  restaurar_evento(anterior);
  ev_done(ev);
  if (falha) std::rethrow_exception(falha);
}

void AoVivo::refazer_evento(long long pid) {
  JsonAV e = g_.evento_painel(pid);
  std::string tipo = e.is_object() ? texto_ou_vazio(e.value("tipo", JsonAV(""))) : "";
  if (tipo != "presente" && tipo != "seguir") {
    g_.log("Não achei esse presente na lista do painel (muito antigo?).");
    return;
  }
  std::string nick = texto_ou_vazio(e.value("nick", JsonAV(""))), user = texto_ou_vazio(e.value("user", JsonAV("")));
  std::string gift, txt;
  long long x = 1, coins = 0;
  AcaoRef acao;
  if (tipo == "presente") {
    JsonAV g = e.value("raw", JsonAV());
    if (!nucleo::verdadeiro(g)) g = e.value("gift", JsonAV(""));
    gift = texto_ou_vazio(g);
    JsonAV vx = e.value("x", JsonAV());
    x = nucleo::verdadeiro(vx) ? nucleo::para_inteiro(vx).value_or(1) : 1;
    if (x == 0) x = 1;
    JsonAV vm = e.value("moedas", JsonAV());
    coins = nucleo::verdadeiro(vm) ? nucleo::para_inteiro(vm).value_or(0) : 0;
    acao = g_.find_action(gift, static_cast<double>(coins));
    txt = g_.gift_pt_quiet(gift);
    if (txt.empty()) txt = gift;
  } else {
    gift = "seguir";
    acao = g_.find_action("seguir", std::nullopt);
    txt = "seguir";
  }
  if (!acao) {
    g_.log("Esse presente não tem ação no acoes_presentes.txt: não tem o que rodar de novo.");
    return;
  }
  std::string kind = tipo == "presente" ? "PRESENTE" : "SEGUIR";
  EventoPtr ev = g_.ev_new(kind, nick,
                           "RODADO DE NOVO pelo botão do painel: '" + nucleo::de_fora(gift) + "' x" + std::to_string(x) + " (" +
                               std::to_string(coins) + " moedas cada)");
  std::exception_ptr falha;
  EventoPtr anterior;
  bool trocou = false;
  try {
    auto id = ev ? std::optional<long long>(ev->id) : std::nullopt;
    if (id && g_.reabrir_evento_painel) g_.reabrir_evento_painel(*id, pid, nome_acao(acao));
    g_.log("[painel] rodando de novo a ação '" + nome_acao(acao) + "' de " + nucleo::de_fora(nick));
    anterior = definir_evento(ev);
    trocou = true;
    ev_open(ev);
    iniciar(executar_ev(ev, run_action(acao, nick, user, txt, x, coins)));
  } catch (...) {
    falha = std::current_exception();
  }
  if (trocou) restaurar_evento(anterior);
  ev_done(ev);
  if (falha) std::rethrow_exception(falha);
}

bool AoVivo::rodar_acao_externa(AcaoRef acao, std::string nick, std::string user, std::string gift,
                                long long repeat) {
  nucleo::Laco* laco = nucleo::laco_registrado();
  if (!laco || !acao) return false;
  auto go = [vivo = std::weak_ptr<AoVivo*>(vivo_), acao, nick, user, gift, repeat] {
    auto v = vivo.lock();
    if (!v || !*v) return;  // the run's link is gone: nothing to run on
    AoVivo& av = **v;
    try {
      EventoPtr ev = av.g_.ev_new("PLATAFORMA", nick, "ação '" + nome_acao(acao) + "'");
      EventoPtr anterior = definir_evento(ev);
      std::exception_ptr falha;
      try {
        ev_open(ev);
        av.iniciar(av.executar_ev(ev, av.run_action(acao, nick, user, gift, repeat, 0)));
      } catch (...) {
        falha = std::current_exception();
      }
      restaurar_evento(anterior);
      ev_done(ev);
      if (falha) std::rethrow_exception(falha);
    } catch (...) {
      av.g_.diario_excecao("rodar ação de plataforma");
    }
  };
  try {
    laco->postar(std::move(go));
  } catch (...) {
    return false;
  }
  return true;
}

FuncaoTarefa tarefa_ws_loop(std::shared_ptr<AoVivo> av) {
  return [av] { return av->ws_loop(); };
}

}  // namespace principal
