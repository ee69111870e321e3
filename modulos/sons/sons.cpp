// The sounds module object: the play queue, the rules run for each happening, the four listeners,
// the death watch on the thread "sons", and the module's line in the panel.
#include "modulos/sons/sons.hpp"

#include <algorithm>
#include <cmath>

#include "modulos/arquivo_modulo.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"

namespace modulos::sons {

namespace {

constexpr const char* TAG_SONS = "SONS";
// The last play of a rule that never played: always outside its wait.
constexpr double NUNCA_TOCOU = -99.0;

// The result is an object whatever arrives. A malformed happening becomes an empty object, whose
// type reads as "", and the listeners then play nothing.
json payload_de(const json& valores, const char* chave) {
  if (!valores.is_object()) return json::object();
  auto it = valores.find(chave);
  return it != valores.end() && it->is_object() ? *it : json::object();
}

// A payload value as text: false-like values give "".
std::string texto_payload(const json& o, const char* k) { return texto_de_campo(o, k); }

// A missing key gives null, which keeps the value's own type for callers that need a number or a
// boolean rather than text.
json valor_payload(const json& o, const char* k) {
  auto it = o.find(k);
  return it == o.end() ? json() : *it;
}

}  // namespace

Info INFO() {
  return {"sons", "Sons da live", "1.00",
          "Toca um som no OBS quando chega seguidor, sub, presente ou você morre no Minecraft. Você adiciona os seus sons.",
          false};
}

Definicao definicao() {
  return {"sons", INFO,
          [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> { return std::make_unique<Modulo>(ctx); }};
}

Modulo::Modulo(Contexto& ctx)
    : ctx_(ctx),
      pasta_((ctx.dados.empty() ? ctx.base : ctx.dados) / PASTA),
      caminho_((ctx.dados.empty() ? ctx.base : ctx.dados) / ARQUIVO) {
  // The order matters: settings first, then the filters built from them, then the death count to
  // compare with, and only then the listeners and the thread that use them.
  cfg_ = _ler();
  _preparar_regras();
  // Deaths counted before the module started become the reference, so they play nothing.
  mortes_ref_ = _mortes().value_or(0);
  ctx_.escutar("evento_plataforma", [this](const json& d) { _ao_plataforma(payload_de(d, "evento")); });
  ctx_.escutar("evento_tiktok", [this](const json& d) { _ao_tiktok(payload_de(d, "evento")); });
  ctx_.escutar("evento_painel", [this](const json& d) { _ao_painel(payload_de(d, "evento")); });
  ctx_.escutar("chat_mensagem", [this](const json& d) { _ao_chat(payload_de(d, "msg")); });
  fio_ = std::make_unique<FioPeriodico>("sons", VIGIA_S, [this] { _vigiar_mortes(); }, [this] {
    ctx_.diario_falha(TAG_SONS, "erro: ", falha_do_modulo());
  });
}

// The thread goes first, while the lock, the queue and the settings it uses still exist.
Modulo::~Modulo() { fio_.reset(); }

void Modulo::matar() {
  if (fio_) fio_->parar();
}

json Modulo::cfg() const {
  std::lock_guard g(lock_);
  return cfg_;
}

long long Modulo::seq() const {
  std::lock_guard g(lock_);
  return seq_;
}

std::vector<json> Modulo::fila() const {
  std::lock_guard g(lock_);
  return {fila_.begin(), fila_.end()};
}

// ---- the play queue

bool Modulo::tocar(std::string_view evento, std::optional<std::string> som, std::optional<double> volume, bool teste) {
  // regras_tocar and _vigiar_mortes call this with the lock already held, which the recursive
  // mutex allows.
  std::lock_guard g(lock_);
  // Stands in for names that have no entry among the kinds, such as "regra" and "teste": no sound,
  // volume 80.
  json c{{"som", ""}, {"volume", 80}};
  if (auto it = cfg_["eventos"].find(std::string(evento)); it != cfg_["eventos"].end()) c = *it;
  const std::string nome = som ? *som : c.value("som", "");
  const double vol = volume ? *volume : c.value("volume", 80.0);
  // A refused sound uses up no number, so the ids in the queue have no gaps.
  if (nome.empty() || !_existe(nome)) return false;
  // The fraction is dropped and the range enforced: 79.9 becomes 79 and 130 becomes 100. NaN and
  // infinity are caught before the cast to int and give 80.
  const double v = std::isfinite(vol) ? std::trunc(std::clamp(vol, 0.0, 100.0)) : 80.0;
  // The first play gets id 1, so a page that polls with desde=0 receives it. Dropping old plays
  // never lowers seq_.
  fila_.push_back({{"id", ++seq_}, {"som", nome}, {"volume", static_cast<int>(v)}, {"evento", evento}, {"teste", teste}});
  while (fila_.size() > FILA_MAX) fila_.pop_front();
  return true;
}

void Modulo::_preparar_regras() {
  std::lock_guard g(lock_);
  filtros_n_.clear();
  for (const auto& r : cfg_["regras"]) filtros_n_.push_back(filtro_normalizado(r));
}

// True means that some matching rule has a sound, even if its wait kept it silent now. Listeners
// play the default sound only on false, so a rule inside its wait does not let the default
// through.
bool Modulo::regras_tocar(std::string_view gatilho, const Acontecimento& a) {
  const double agora = nucleo::relogio().monotonico();
  const Acontecimento normalizado = normalizar(a);
  std::lock_guard g(lock_);
  std::vector<json> aplicam;
  const json& regras = cfg_["regras"];
  // Both sizes bound the loop because rule i is matched with filter i.
  for (std::size_t i = 0; i < regras.size() && i < filtros_n_.size(); ++i) {
    const json& r = regras[i];
    if (regra_bate_normalizada(r["gatilho"].get_ref<const std::string&>(), filtros_n_[i], gatilho, normalizado))
      aplicam.push_back({{"id", r["id"]}, {"som", r["som"]}, {"volume", r["volume"]}});
  }
  bool achou = false;
  for (const auto& r : aplicam) {
    const std::string som = r["som"].get<std::string>();
    // A matching rule without a sound does not count as found, so the default can still play.
    if (som.empty()) continue;
    const std::string id = r["id"].get<std::string>();
    auto it = ult_.find(id);
    const double t = it == ult_.end() ? NUNCA_TOCOU : it->second;
    achou = true;
    // With a wait of 3 s and a last play at 100.0, a happening at 102.0 is skipped and one at
    // 103.0 plays. The wait belongs to the rule's id, so two rules matching the same happening can
    // both play.
    if (agora - t < espera_de(gatilho)) continue;
    ult_[id] = agora;
    tocar("regra", som, r["volume"].get<double>());
  }
  // Ids of deleted rules would otherwise pile up here. Clearing the map also forgets the running
  // waits, so a rule may play again at once.
  if (ult_.size() > MAX_ULT) ult_.clear();
  return achou;
}

// ---- the listeners

void Modulo::_ao_plataforma(const json& ev) {
  const std::string tipo = texto_payload(ev, "tipo"), p = texto_payload(ev, "p");
  Acontecimento a;
  a.plat = p;
  if (tipo == "seguir") {
    if (!regras_tocar("plat_seguir", a)) tocar("seguir");
    return;
  }
  if (tipo != "sub") return;
  const std::string sub = texto_payload(ev, "sub");
  // The platform's words are mapped to the kind's name: "presenteou" plays the kind "presente". An
  // unknown word ends here, before the rules are tried.
  const char* padrao = sub == "novo" ? "sub" : sub == "renovou" ? "renovou" : sub == "presenteou" ? "presente" : nullptr;
  if (!padrao) return;
  if (!regras_tocar("plat_sub", a)) tocar(padrao);
}

void Modulo::_ao_tiktok(const json& ev) {
  const std::string tipo = texto_payload(ev, "tipo");
  if (tipo == "seguir") {
    if (!regras_tocar("tiktok_seguir")) tocar("seguir");
    return;
  }
  if (tipo != "presente") return;
  const std::optional<double> moedas = _numero(valor_payload(ev, "moedas"));
  std::optional<double> x = _numero(valor_payload(ev, "x"));
  // A missing, unreadable or zero count is taken as one gift, so the total is not wiped out.
  if (!x || *x == 0.0) x = 1.0;
  Acontecimento presente;
  presente.texto = texto_payload(ev, "gift") + " " + texto_payload(ev, "raw");
  // A gift of 5 coins sent 10 times counts as 50. Without a readable coin value the total stays
  // unset instead of becoming 0.
  if (moedas) presente.moedas = *moedas * *x;
  bool achou = regras_tocar("tiktok_presente", presente);
  const std::string acao = texto_payload(ev, "acao");
  if (!acao.empty()) {
    Acontecimento a;
    a.texto = acao;
    // The gift's action runs its own rules as well, so one gift can queue sounds from both
    // triggers. A match in either one silences the default.
    if (regras_tocar("acao", a)) achou = true;
  }
  if (!achou) tocar("tiktok_presente");
}

void Modulo::_ao_painel(const json& ev) {
  const std::string tipo = texto_payload(ev, "tipo");
  if (tipo == "livepix") {
    Acontecimento a;
    a.valor = _numero(valor_payload(ev, "valor"));
    // Panel happenings have no default sound, so the result of regras_tocar is not used in this
    // method.
    regras_tocar("livepix", a);
    const std::string regra = texto_payload(ev, "regra");
    if (!regra.empty()) {
      Acontecimento b;
      b.texto = regra;
      regras_tocar("acao", b);
    }
  } else if (tipo == "bloco") {
    const json ok = valor_payload(ev, "ok");
    // Only a real boolean true counts: 1 or "true" plays nothing.
    if (ok.is_boolean() && ok.get<bool>()) regras_tocar("minecraft_bloco");
  } else if (tipo == "acao") {
    Acontecimento a;
    a.texto = texto_payload(ev, "nome");
    regras_tocar("acao", a);
  }
}

void Modulo::_ao_chat(const json& msg) {
  Acontecimento a;
  a.texto = texto_payload(msg, "x");
  if (!a.texto.empty()) regras_tocar("chat", a);
}

// ---- the death watch

std::optional<long long> Modulo::_mortes() const { return mortes_do_programa(ctx_); }

void Modulo::_vigiar_mortes() {
  const std::optional<long long> n = _mortes();
  // With no count available the reference stays as it was, so a gap in the readings is not taken
  // for a reset.
  if (!n) return;
  std::lock_guard g(lock_);
  // A jump from 3 to 5 between two passes plays once, not twice.
  if (*n > mortes_ref_ && !regras_tocar("minecraft_morte")) tocar("morte");
  // The reference also follows the count down: after a fall from 5 to 0, the next death, at 1,
  // plays again.
  mortes_ref_ = *n;
}

// ---- the panel

std::string Modulo::_url() const { return endereco_overlay(ctx_, "sons.html"); }

std::optional<json> Modulo::estado() { return json{{"n", sons().size()}, {"url", _url()}}; }

}  // namespace modulos::sons
