// The run state: construction, the follower predicates and the live-event field readers.
#include "principal/rodada/state.hpp"

#include <algorithm>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/diario/diario.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/rodada/regras_chat.hpp"

namespace principal {

namespace {

// Fills every hook the caller left empty with the program's own.
void completar_ganchos(GanchosState& g) {
  if (!g.log) g.log = [](std::string_view t) { principal::log(t); };
  if (!g.log_file) g.log_file = [](std::string_view t) { principal::diario("INFO", t); };
  if (!g.diario)
    g.diario = [](std::string_view tag, std::string_view t, bool flag) {
      principal::diario(tag, t, flag);
    };
  if (!g.painel_evento)
    g.painel_evento = [](std::string_view tipo, const Json& c) { principal::painel_evento(tipo, std::nullopt, c); };
  if (!g.marcar_reset) g.marcar_reset = [](double t) { PN.reset_ref.store(t); };
  if (!g.relogio_mono) g.relogio_mono = [] { return nucleo::relogio().monotonico(); };
  if (!g.relogio_parede) g.relogio_parede = [] { return nucleo::relogio().parede(); };
  if (!g.vocabulario.norm) g.vocabulario.norm = [](std::string_view t) { return principal::norm(t); };
  if (!g.vocabulario.loose_key)
    g.vocabulario.loose_key = [](std::string_view t) { return principal::loose_key(t); };
  if (!g.is_blocked)
    g.is_blocked = [](const std::shared_ptr<const Json>& c, std::string_view bid) {
      return principal::is_blocked(c, bid);
    };
}

}  // namespace

// ---- TabelaCreditos

long long TabelaCreditos::valor(std::string_view user) const {
  auto it = indice_.find(std::string(user));
  return it == indice_.end() ? 0 : ordem_[it->second].second;
}

bool TabelaCreditos::tem(std::string_view user) const {
  return indice_.count(std::string(user)) > 0;
}

void TabelaCreditos::definir(std::string_view user, long long n) {
  auto it = indice_.find(std::string(user));
  if (it != indice_.end()) {
    ordem_[it->second].second = n;
    return;
  }
  indice_.emplace(std::string(user), ordem_.size());
  ordem_.emplace_back(std::string(user), n);
}

long long TabelaCreditos::somar(std::string_view user, long long n) {
  long long novo = nucleo::somar_saturado(valor(user), n);
  definir(user, novo);
  return novo;
}

void TabelaCreditos::limpar() {
  ordem_.clear();
  indice_.clear();
}

// ---- paths

CaminhosRegistros CaminhosRegistros::na_pasta(const std::filesystem::path& dados) {
  return {dados / "creditos.json", dados / "seguidores.txt", dados / "chao_especial.txt"};
}

// ---- State

State::State(FonteConfig cfg, std::shared_ptr<const leitura_chat::Dicionario> dicionario,
             CaminhosRegistros caminhos, GanchosState ganchos)
    : fonte_cfg_(std::move(cfg)),
      dic_(dicionario ? std::move(dicionario)
                      : std::make_shared<const leitura_chat::Dicionario>()),
      caminhos_(std::move(caminhos)),
      g_(std::move(ganchos)) {
  completar_ganchos(g_);
  queue_gate.definir();  // nothing holds the worker back until an exclusive action comes
  if (!fonte_cfg_) {
    auto vazia = std::make_shared<const Json>(Json::object());
    fonte_cfg_ = [vazia] { return vazia; };
  }
  _load_credits();
  _load_followers();
  _load_extras();
}

State::~State() {
  *vivo_ = nullptr;
  try {
    salvar_seguidores();
  } catch (...) {
    // Its warning could not be told: the State goes anyway.
  }
}

std::shared_ptr<const leitura_chat::Dicionario> State::dicionario() const {
  return std::atomic_load(&dic_);
}

void State::trocar_dicionario(std::shared_ptr<const leitura_chat::Dicionario> novo) {
  if (!novo) novo = std::make_shared<const leitura_chat::Dicionario>();
  // Replaced by assignment, never in place: the panel's threads may still read the old tables.
  std::atomic_store(&dic_, std::move(novo));
  fz = {};
}

std::string State::nome_bloco(std::string_view bid) const { return leitura_chat::nome_exibido(*dicionario(), bid); }

std::shared_ptr<const RegrasChat> State::regras(const std::shared_ptr<const Json>& snap) {
  if (regras_ && snap.get() == regras_de_.get()) return regras_;
  // A new snapshot: read again, warning only about problems the previous one did not have.
  std::vector<std::string> avisos;
  auto novas = std::make_shared<const RegrasChat>(
      RegrasChat::ler(*snap, [&](const std::string& a) { avisos.push_back(a); }));
  for (const auto& a : avisos)
    if (std::find(avisos_.begin(), avisos_.end(), a) == avisos_.end()) g_.log(a);
  avisos_ = std::move(avisos);
  regras_ = std::move(novas);
  regras_de_ = snap;
  return regras_;
}

bool State::need_follow() const {
  auto c = cfg();
  auto it = c->find(std::string_view("exigir_seguir"));
  return it == c->end() ? true : nucleo::verdadeiro(*it);
}

bool State::always(std::string_view user) const {
  auto c = cfg();
  auto it = c->find(std::string_view("sempre_liberados"));
  if (it == c->end() || !it->is_array()) return false;
  for (const auto& e : *it) {
    if (!e.is_string()) continue;
    if (chave_de_usuario(e.get_ref<const std::string&>()) == user) return true;
  }
  return false;
}

bool State::prioridade_ligada() const {
  auto c = cfg();
  auto it = c->find(std::string_view("prioridade_seguidor"));
  if (it != c->end() && !nucleo::verdadeiro(*it)) return false;
  return !need_follow();
}

bool State::eh_seguidor(const std::string& user, std::optional<bool> follower) {
  if (follower && *follower) {
    add_follower(user);
    return true;
  }
  return followers.count(user) > 0 || always(user);
}

void State::pendente_menos(std::string_view user) {
  auto it = pending.find(std::string(user));
  if (it == pending.end()) {
    pending[std::string(user)] = 0;
    return;
  }
  it->second = it->second > 1 ? it->second - 1 : 0;
}

AlvoInicio alvo_inicio(State& s) {
  return AlvoInicio{s.iniciado, s.iniciando, s.inicio_t, s.inicio_mono, s.motivo_reinicio, [&s] { return s.cfg(); },
                    [&s] {
                      if (s.inicio) s.inicio->definir();
                    }};
}

std::string chave_de_usuario(std::string_view nome) {
  std::string k = nucleo::minusculas(nome);
  k.erase(0, std::min(k.find_first_not_of('@'), k.size()));
  return k;
}

// ---- live-event field readers

Json pick(const Json& d, std::initializer_list<std::string_view> keys, const Json& padrao) {
  auto achar = [&](const Json& obj) -> const Json* {
    if (!obj.is_object()) return nullptr;
    for (auto k : keys) {
      auto it = obj.find(std::string(k));
      if (it == obj.end() || it->is_null()) continue;
      if (it->is_string() && it->get_ref<const std::string&>().empty()) continue;
      return &*it;
    }
    return nullptr;
  };
  if (const Json* v = achar(d)) return *v;
  if (d.is_object()) {
    auto u = d.find("user");
    if (u != d.end() && u->is_object())
      if (const Json* v = achar(*u)) return *v;
  }
  return padrao;
}

std::optional<bool> follower_flag(const Json& data) {
  Json fr = pick(data, {"followRole", "follow_role"});
  if (!fr.is_null()) {
    std::optional<long long> n;
    // Text must spell a decimal whole number; a real is cut toward zero.
    if (fr.is_string() || fr.is_number() || fr.is_boolean()) n = nucleo::para_inteiro(fr);
    if (n) return *n >= 1;
  }
  for (auto campo : {"isFollower", "isFollowing"}) {
    Json v = pick(data, {campo});
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_null()) continue;
    std::string t;
    if (v.is_string())
      t = nucleo::minusculas(v.get<std::string>());
    else if (v.is_number_integer() || v.is_number_unsigned())
      t = v.dump();
    else if (v.is_number_float())
      t = "";  // a real never spells "1" or "0" in its text form ("1.0")
    if (t == "1" || t == "true") return true;
    if (t == "0" || t == "false") return false;
  }
  return std::nullopt;
}

}  // namespace principal

namespace principal {

std::optional<std::string> State::resolver_bloco(std::string_view text, std::string_view nick) {
  auto dic = dicionario();
  auto snap = cfg();
  return leitura_chat::resolver_bloco(*dic, g_.vocabulario, fz, *snap, text, nick, g_.log_file);
}

std::optional<std::string> State::fuzzy_block(std::string_view key) {
  auto dic = dicionario();
  return leitura_chat::fuzzy_block(dic->mapping, fz, key);
}

}  // namespace principal
