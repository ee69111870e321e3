// The chat module's spine: its record in the module table, its object, the settings key "chat"
// and the rules that say which platforms are on now and which reader may run.
#include "modulos/chat/chat.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace modulos::chat {

namespace cf = programa::chat_fontes;

namespace {

bool contem(const std::vector<std::string>& v, std::string_view x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Holds a zero for each name in PLATAFORMAS, so the counters built from it have every platform's
// key before the first message.
json quatro_zeros() {
  json r = json::object();
  for (auto p : PLATAFORMAS) r[std::string(p)] = 0;
  return r;
}

json fonte_inicial() { return {{"estado", "desligado"}, {"msg", ""}, {"desde", 0.0}}; }

}  // namespace

// Covers every option limpar_ver accepts, so a record that starts from here is complete even when
// nothing was saved.
json PADRAO_VER() {
  return {{"tamanho", "medio"}, {"plataforma", true}, {"emblemas", true},
          {"foto", false},      {"esconder_comandos", true}, {"hora", true}};
}

Info INFO() {
  return {"chat", "Chat", "1.00",
          "Junta o chat do TikTok, YouTube, Twitch e Kick numa tela só e manda mensagem para todos de uma vez.",
          false};
}

Definicao definicao() {
  return {"chat", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> { return std::make_unique<Modulo>(ctx); }};
}

// Works on a copy of the starting record and overwrites an option only when the new value has the
// right type and, for "tamanho", is a listed size. With no base, {"tamanho": "enorme", "foto":
// true} keeps "medio" and turns "foto" on. The base itself is not checked or completed, so it
// should already be a full record.
json limpar_ver(const json& d, const json* base) {
  static const json vazio = json::object();
  const json& dd = d.is_object() ? d : vazio;
  json r = base && base->is_object() && !base->empty() ? *base : PADRAO_VER();
  if (auto it = dd.find("tamanho"); it != dd.end() && it->is_string() &&
                                    std::find(_TAMANHOS.begin(), _TAMANHOS.end(), it->get<std::string>()) != _TAMANHOS.end())
    r["tamanho"] = *it;
  for (auto nome : _BOOLS_VER) {
    auto it = dd.find(std::string(nome));
    if (it != dd.end() && it->is_boolean()) r[std::string(nome)] = *it;
  }
  return r;
}

// A null `base` and an empty one mean different things when `v` is not a list: null gives every
// platform, while a pointer to an empty list gives none. A `v` that is an empty list gives none in
// both cases.
std::vector<std::string> limpar_plataformas(const json& v, const std::vector<std::string>* base) {
  if (!v.is_array()) {
    if (base) return *base;
    return {PLATAFORMAS.begin(), PLATAFORMAS.end()};
  }
  std::vector<std::string> nomes;
  for (const auto& item : v)
    nomes.push_back(nucleo::minusculas(nucleo::strip(item.is_string() ? item.get<std::string>() : nucleo::str_python(item))));
  std::vector<std::string> r;
  // Walking PLATAFORMAS rather than the names fixes the order and drops duplicates and unknown
  // names: [" Kick", "kick", "x"] gives just "kick".
  for (auto p : PLATAFORMAS)
    if (contem(nomes, p)) r.emplace_back(p);
  return r;
}

// ---- the object

Modulo::Modulo(Contexto& ctx) : ctx_(ctx) {
  contagem = quatro_zeros();
  cont_live = quatro_zeros();
  live_desde = nucleo::relogio().parede();
  // Both entries must exist from the start: _detectadas reads "tiktok" through a const reference,
  // where operator[] cannot create a missing key.
  fontes_ = {{"streamerbot", fonte_inicial()}, {"tiktok", fonte_inicial()}};
  vistas_ = json::object();
  parar = cf::novo_parar();
  leitores.streamerbot = [](const std::function<cf::Conexao()>& cx, const std::function<bool()>& ativo,
                            const cf::AoJson& j, const cf::AoEstado& e, const std::shared_ptr<cf::Parar>& p,
                            const cf::OpcoesStreamerbot& o) { cf::rodar_streamerbot(cx, ativo, j, e, p, o); };
  leitores.tiktok = [](const std::string& url, const std::function<bool()>& ativo, const cf::AoJson& j,
                       const cf::AoEstado& e, const std::shared_ptr<cf::Parar>& p,
                       const cf::Tempos& t) { cf::rodar_tikfinity(url, ativo, j, e, p, t); };

  auto& s = ctx_.servicos;
  s.por<ServicoResumo>("chat_resumo", [this] { return resumo(); });
  s.por<ServicoEnviarTodos>("chat_enviar_todos", [this](const std::string& t) { return enviar_todos(t); });
  s.por<ServicoLimpar>("chat_limpar", [this] { return limpar_lista(); });
  s.por<ServicoEvento>("chat_evento", [this](const json& e) { return adicionar_evento(e); });
  s.por<ServicoAdicionar>("chat_adicionar", [this](const json& m) { return adicionar(m); });
  s.por<ServicoPlataformas>("chat_plataformas", [this] { return _plataformas(); });
  // Takes `lock` itself, and the mutex is not recursive, so a caller already holding it must copy
  // `buffer` directly instead.
  s.por<ServicoMensagens>("chat_mensagens", [this] {
    json copia = json::array();
    std::lock_guard g(lock);
    for (const auto& m : buffer) copia.push_back(m);
    return copia;
  });
  s.por<ServicoExemplo>("chat_exemplo", [this] { return exemplo(); });
  s.por<ServicoExemplo>("chat_evento_exemplos", [this] { return exemplo_eventos(); });

  ev_live = {{"presente", 0}, {"seguir", 0}};

  if (_auto())
    ctx_.log("Chat: automático: procura o Streamer.bot e o TikFinity sozinho");
  else
    ctx_.log(std::string("Chat: ") + (ligado() ? "LIGADO" : "desligado (ligue no painel)"));
}

Modulo::~Modulo() {
  // The readers never stop while the program runs; when the object goes (tests, the end of the
  // process) they are told to stop, and their callbacks stop reaching it first.
  parar->definir();
  // The exclusive lock waits for every shared holder of the mutex to leave before `viva` turns
  // false. `vida_` is a shared pointer, so the flag stays readable for whoever kept a copy after
  // this object is gone.
  std::unique_lock g(vida_->m);
  vida_->viva = false;
}

// ---- settings

json Modulo::_c() const {
  // `f` keeps the snapshot alive while the record is copied out; a missing or non-object "chat"
  // reads as empty, so callers can look up keys without checking the type.
  Foto f = ctx_.cfg();
  if (!f) return json::object();
  auto it = f->find("chat");
  return it != f->end() && it->is_object() ? *it : json::object();
}

// Automatic is the default: a missing or non-boolean "auto" counts as true, and only a stored
// false selects manual mode.
bool Modulo::_auto() const {
  const json c = _c();
  auto it = c.find("auto");
  return it != c.end() && it->is_boolean() ? it->get<bool>() : true;
}

// The empty base makes a missing "plataformas" mean that none was chosen, not all of them.
std::vector<std::string> Modulo::_explicitas() const {
  static const std::vector<std::string> vazia;
  const json c = _c();
  return limpar_plataformas(c.contains("plataformas") ? c["plataformas"] : json(), &vazia);
}

std::vector<std::string> Modulo::_desligadas() const {
  static const std::vector<std::string> vazia;
  const json c = _c();
  return limpar_plataformas(c.contains("desligadas") ? c["desligadas"] : json(), &vazia);
}

// Gathers platforms from three signs: a linked Streamer.bot account, the TikTok reader in state
// "ok", and a sighting less than VISTA_VALE_S ago (599 s counts, 600 s does not). A platform may
// appear twice, so use the result for membership only. Takes `campos_`, so never call it with that
// mutex held.
std::vector<std::string> Modulo::_detectadas() const {
  std::vector<std::string> r;
  const double agora = nucleo::relogio().monotonico();
  std::lock_guard g(campos_);
  if (contas_sb_)
    for (const auto& p : *contas_sb_)
      if (std::find(FONTES_STREAMERBOT.begin(), FONTES_STREAMERBOT.end(), p) != FONTES_STREAMERBOT.end()) r.push_back(p);
  const json& tt = fontes_["tiktok"];
  if (tt.is_object() && tt.value("estado", "") == "ok") r.emplace_back("tiktok");
  for (const auto& [p, t] : vistas_.items())
    if (t.is_number() && agora - t.get<double>() < VISTA_VALE_S) r.push_back(p);
  return r;
}

// Manual mode returns the chosen list alone and ignores "desligadas". In automatic mode, switching
// off wins over both other lists: twitch chosen, twitch and youtube detected, youtube switched off
// gives only twitch.
std::vector<std::string> Modulo::_plataformas() const {
  auto explicitas = _explicitas();
  if (!_auto()) return explicitas;
  const auto desligadas = _desligadas();
  const auto detectadas = _detectadas();
  std::vector<std::string> r;
  for (auto p : PLATAFORMAS)
    if ((contem(explicitas, p) || contem(detectadas, p)) && !contem(desligadas, p)) r.emplace_back(p);
  return r;
}

// The stored "ligado" matters only in manual mode, and even there at least one platform must be
// chosen.
bool Modulo::ligado() const {
  if (_auto()) return !_plataformas().empty();
  const json c = _c();
  return c.contains("ligado") && nucleo::verdadeiro(c["ligado"]) && !_plataformas().empty();
}

// Automatic mode asks only whether some platform of the source is not switched off, never whether
// it was detected: detection relies on what the readers report, so waiting for it would keep them
// from starting. With youtube and twitch off but kick not, the Streamer.bot reader still runs. Any
// source name other than "streamerbot" is treated as TikTok.
bool Modulo::_ativo(std::string_view fonte) const {
  std::vector<std::string_view> dela;
  if (fonte == "streamerbot")
    dela.assign(FONTES_STREAMERBOT.begin(), FONTES_STREAMERBOT.end());
  else
    dela.emplace_back("tiktok");
  if (_auto()) {
    const auto desligadas = _desligadas();
    return std::any_of(dela.begin(), dela.end(), [&](std::string_view p) { return !contem(desligadas, p); });
  }
  if (!ligado()) return false;
  const auto on = _plataformas();
  return std::any_of(dela.begin(), dela.end(), [&](std::string_view p) { return contem(on, p); });
}

json Modulo::_ver() const {
  const json c = _c();
  return limpar_ver(c.contains("ver") ? c["ver"] : json());
}

// Merges top-level keys only: {"auto": false} leaves "plataformas" alone, but a nested value such
// as "ver" replaces the stored one whole, so pass it complete.
void Modulo::_guardar_cfg(const json& mudancas) {
  // The whole "chat" record is replaced, so a reader of the old snapshot sees it unchanged.
  ctx_.gravar_config([&](json& cfg) {
    auto it = cfg.find("chat");
    json novo = it != cfg.end() && it->is_object() ? *it : json::object();
    for (const auto& [k, v] : mudancas.items()) novo[k] = v;
    cfg["chat"] = std::move(novo);
  });
}

// ---- copies of the leaf-guarded fields

json Modulo::fontes() const {
  std::lock_guard g(campos_);
  return fontes_;
}

std::optional<std::vector<std::string>> Modulo::contas_sb() const {
  std::lock_guard g(campos_);
  return contas_sb_;
}

json Modulo::envios() const {
  json r = json::array();
  std::lock_guard g(campos_);
  // The sizes are unsigned, so the comparison must come before the subtraction: 12 records start
  // at index 4, while 5 start at 0 instead of wrapping round.
  const std::size_t de = envios_.size() > ENVIOS_NO_PAINEL ? envios_.size() - ENVIOS_NO_PAINEL : 0;
  for (std::size_t i = de; i < envios_.size(); ++i) {
    r.push_back(envios_[i]);
    r.back().erase("tm");  // the windows' own clock, no moment to show
  }
  return r;
}

json Modulo::vistas_s() const {
  const double agora = nucleo::relogio().monotonico();
  json r = json::object();
  std::lock_guard g(campos_);
  // Gives the age in seconds rather than the stored moment, since a monotonic reading is no time
  // of day.
  for (const auto& [p, t] : vistas_.items()) r[p] = nucleo::arredondar(agora - t.get<double>());
  return r;
}

}  // namespace modulos::chat
