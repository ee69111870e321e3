// The overlays module object: its settings file with dated copies, the alert feed the four events
// fill, the LivePix test, and the viewer counts and page addresses.
#include "modulos/overlays/overlays.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>

#include "modulos/apoio_overlays.hpp"
#include "modulos/arquivo_modulo.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"

namespace modulos::overlays {

namespace fs = std::filesystem;

namespace {

constexpr const char* TAG_OVERLAYS = "OVERLAYS";
// overlays.json: one blank of indent per level, UTF-8 as it is.
const nucleo::EstiloJson ESTILO_OVERLAYS{1, ",", ": ", false, false, true};

// The event's field `chave` when it is a map; an empty map otherwise.
json mapa_do_evento(const json& valores, const char* chave) {
  if (!valores.is_object()) return json::object();
  auto it = valores.find(chave);
  return it != valores.end() && it->is_object() ? *it : json::object();
}

const json* campo_ev(const json& o, const char* k) {
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

std::string texto_exato(const json& o, const char* k) {
  const json* v = campo_ev(o, k);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool verdade_booleana(const json& o, const char* k) {
  const json* v = campo_ev(o, k);
  return v && v->is_boolean() && v->get<bool>();
}

// "overlays-" + local "%Y%m%d-%H%M%S" + "-" + milliseconds + ".json".
std::string nome_copia_overlays() {
  const double agora = nucleo::relogio().parede();
  const nucleo::Instante t{std::chrono::duration_cast<nucleo::Instante::duration>(std::chrono::duration<double>(agora))};
  return "overlays-" + nucleo::formatar_hora(t, "%Y%m%d-%H%M%S") + "-" + nucleo::ms3(t).substr(1) + ".json";
}

}  // namespace

Info INFO() {
  return {"overlays", "Alertas na tela", "1.00",
          "Avisos na tela da live (seguidor, sub, presente) e contador de espectadores de todas as plataformas.",
          false};
}

Definicao definicao() {
  return {"overlays", INFO,
          [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> { return std::make_unique<Modulo>(ctx); }};
}

Modulo::Modulo(Contexto& ctx)
    : ctx_(ctx), pasta_(ctx.dados.empty() ? ctx.base : ctx.dados), caminho_(pasta_ / ARQUIVO) {
  cfg_ = std::make_shared<const json>(_ler());
  // Every field exists before the first subscription: an event may come on another thread at once.
  ctx_.escutar("evento_plataforma", [this](const json& d) { _ao_plataforma(mapa_do_evento(d, "evento")); });
  ctx_.escutar("evento_tiktok", [this](const json& d) { _ao_tiktok(mapa_do_evento(d, "evento")); });
  ctx_.escutar("evento_painel", [this](const json& d) { _ao_painel(mapa_do_evento(d, "evento")); });
  ctx_.escutar("livepix_widget", [this](const json& d) { _ao_widget(mapa_do_evento(d, "alerta")); });
}

Modulo::~Modulo() { esperar_testes(); }

std::shared_ptr<const json> Modulo::cfg() const {
  std::lock_guard g(cfg_m_);
  return cfg_;
}

long long Modulo::seq() const {
  std::lock_guard g(lock_);
  return seq_;
}

std::vector<json> Modulo::eventos() const {
  std::lock_guard g(lock_);
  return {eventos_.begin(), eventos_.end()};
}

// ---- the settings file

json Modulo::_ler() {
  LeituraArquivo l = ler_arquivo_modulo(caminho_);
  if (l.como == LeituraArquivo::Como::falhou) {
    ctx_.diario(TAG_OVERLAYS, std::string("não consegui ler ") + ARQUIVO + " (" + l.falha + "); usando os ajustes padrão",
                true);
    return limpar_cfg(nullptr);
  }
  return l.como == LeituraArquivo::Como::lido ? limpar_cfg(l.valor) : limpar_cfg(nullptr);
}

void Modulo::_gravar(const json& cfg) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(caminho_, ec)))
    copia_datada(caminho_, pasta_ / PASTA_BACKUP, nome_copia_overlays(), "overlays-", ".json", MAX_COPIAS, pasta_);
  gravar_arquivo_modulo(caminho_, nucleo::dumps(cfg, ESTILO_OVERLAYS), true, pasta_);
}

void Modulo::_salvar(json novo) {
  std::lock_guard g(lock_);
  _gravar(novo);
  auto em_vigor = std::make_shared<const json>(std::move(novo));
  std::lock_guard p(cfg_m_);
  cfg_ = std::move(em_vigor);
}

// ---- the feed

std::optional<json> Modulo::_empurrar(std::string_view tipo, std::string_view p, const json& nome, bool teste,
                                      const json& extras) {
  const std::shared_ptr<const json> cfg = this->cfg();
  const json& alerta = (*cfg)["alertas"][std::string(tipo)];
  if (!teste) {
    if (!alerta.value("ativo", true)) return std::nullopt;
    if (auto it = alerta.find("plataformas"); it != alerta.end() && it->is_array()) {
      bool dentro = false;
      for (const auto& x : *it) dentro = dentro || (x.is_string() && x.get_ref<const std::string&>() == p);
      if (!dentro) return std::nullopt;
    }
  }
  std::string n = _texto(nome, MAX_NOME);
  json r{{"tipo", tipo}, {"p", p},  {"plat", nome_plat(p)}, {"nome", n.empty() ? std::string("Alguém") : n},
         {"qtd", 1},     {"meses", 0}, {"presente", ""},     {"img", ""},
         {"tier", ""},   {"valor", 0}, {"msg", ""},          {"teste", teste},
         {"lp", nullptr}};
  if (extras.is_object())
    for (const auto& [k, v] : extras.items())
      if (k != "id" && r.contains(k)) r[k] = v;
  std::lock_guard g(lock_);
  r["id"] = ++seq_;
  eventos_.push_back(r);
  while (eventos_.size() > MAX_EVENTOS) eventos_.pop_front();
  return r;
}

void Modulo::_ao_plataforma(const json& ev) {
  const std::string p = texto_exato(ev, "p");
  if (std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), p) == PLATAFORMAS.end()) return;
  const std::string tipo_ev = texto_exato(ev, "tipo"), sub = texto_exato(ev, "sub");
  std::string_view tipo;
  if (tipo_ev == "seguir") tipo = "seguir";
  else if (tipo_ev == "sub" && sub == "novo") tipo = "sub";
  else if (tipo_ev == "sub" && sub == "renovou") tipo = "renovou";
  else if (tipo_ev == "sub" && sub == "presenteou") tipo = "presente";
  else return;
  const json* n = campo_ev(ev, "n");
  const json nome = verdade_booleana(ev, "anon") || !n ? json("") : *n;
  _empurrar(tipo, p, nome, false,
            json{{"qtd", _inteiro(campo_ev(ev, "qtd"), 1, 100000, 1)},
                 {"meses", _inteiro(campo_ev(ev, "meses"), 0, 1000, 0)},
                 {"tier", _texto(campo_ev(ev, "tier"), 24)}});
}

void Modulo::_ao_tiktok(const json& ev) {
  const std::string tipo = texto_exato(ev, "tipo");
  const json* nick = campo_ev(ev, "nick");
  const json nome = nick ? *nick : json();
  if (tipo == "seguir") {
    _empurrar("seguir", "tiktok", nome, false);
    return;
  }
  if (tipo != "presente") return;
  const long long x = _inteiro(campo_ev(ev, "x"), 1, 100000, 1);
  const long long moedas = _inteiro(campo_ev(ev, "moedas"), 0, 10'000'000, 0);
  const std::shared_ptr<const json> cfg = this->cfg();
  const json& alerta = (*cfg)["alertas"]["tiktok_presente"];
  const long long minimo = nucleo::inteiro_ou(alerta.value("min_moedas", json(0)), 0);
  if (moedas * x < minimo) return;
  std::string img;
  if (const json* i = campo_ev(ev, "img"); i && i->is_string()) img = i->get<std::string>();
  if (!_img_cdn(img)) img.clear();
  std::string presente = _texto(campo_ev(ev, "gift"), 40);
  if (presente.empty()) presente = "presente";
  _empurrar("tiktok_presente", "tiktok", nome, false, json{{"qtd", x}, {"presente", presente}, {"img", img}});
}

void Modulo::_ao_painel(const json& ev) {
  if (texto_exato(ev, "tipo") != "livepix") return;
  const double valor = _valor_livepix(campo_ev(ev, "valor")).value_or(0.0);
  const std::shared_ptr<const json> cfg = this->cfg();
  const json& alerta = (*cfg)["alertas"]["livepix"];
  if (valor < static_cast<double>(nucleo::inteiro_ou(alerta.value("min_valor", json(0)), 0))) return;
  const bool teste = verdade_booleana(ev, "simulado");
  if (verdade_booleana(ev, "widget")) return;  // the widget channel showed it already
  if (!teste) {
    std::vector<std::pair<double, double>> vistos;
    {
      std::lock_guard g(widget_m_);
      vistos.assign(lp_widget_.begin(), lp_widget_.end());
    }
    const double agora = nucleo::relogio().monotonico();
    for (const auto& [v, t] : vistos)
      if (std::fabs(v - valor) < 0.005 && agora - t < JANELA_WIDGET_S) return;
  }
  const json* nick = campo_ev(ev, "nick");
  const json extras{{"valor", valor}, {"msg", _texto(campo_ev(ev, "msg"), MAX_MSG)}};
  if (teste) {
    _teste_livepix("livepix", "livepix", nick ? *nick : json(), extras);
    return;
  }
  _empurrar("livepix", "livepix", nick ? *nick : json(), false, extras);
}

void Modulo::_ao_widget(const json& alerta) {
  const std::optional<double> valor = _valor_livepix(campo_ev(alerta, "valor"));
  if (!valor) return;
  const bool teste = nucleo::verdadeiro(alerta.value("teste", json(false)));
  const std::shared_ptr<const json> cfg = this->cfg();
  const json& conf = (*cfg)["alertas"]["livepix"];
  if (!teste && *valor < static_cast<double>(nucleo::inteiro_ou(conf.value("min_valor", json(0)), 0))) return;
  const json* lp = campo_ev(alerta, "lp");
  if (!teste) {
    std::lock_guard g(widget_m_);
    lp_widget_.emplace_back(*valor, nucleo::relogio().monotonico());
    while (lp_widget_.size() > MAX_WIDGET) lp_widget_.pop_front();
  }
  const json* nome = campo_ev(alerta, "nome");
  _empurrar("livepix", "livepix", nome ? *nome : json(), teste,
            json{{"valor", *valor}, {"msg", _texto(campo_ev(alerta, "msg"), MAX_MSG)},
                 {"lp", lp && lp->is_object() ? *lp : json(nullptr)}});
}

void Modulo::_teste_livepix(std::string_view tipo, std::string_view p, const json& nome, const json& extras) {
  const auto* repetir = ctx_.servicos.achar<bool()>("livepix_repetir");
  std::function<bool()> servico = repetir && *repetir ? *repetir : std::function<bool()>();
  auto feito = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard g(testes_m_);
  // Threads of earlier tests that have ended are joined here, so the list stays short.
  for (auto it = testes_.begin(); it != testes_.end();) {
    if (it->second->load()) {
      it->first.join();
      it = testes_.erase(it);
    } else {
      ++it;
    }
  }
  testes_.emplace_back(nucleo::iniciar_thread("livepix-teste",
                                              [this, servico, feito, tipo = std::string(tipo), p = std::string(p),
                                               nome, extras] {
                                                bool aceito = false;
                                                try {
                                                  aceito = servico && servico();
                                                } catch (...) {
                                                  // A failing replay counts as a refusal.
                                                }
                                                if (!aceito) _empurrar(tipo, p, nome, true, extras);
                                                feito->store(true);
                                              }),
                       feito);
}

void Modulo::esperar_testes() {
  std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> fios;
  {
    std::lock_guard g(testes_m_);
    fios.swap(testes_);
  }
  for (auto& f : fios)
    if (f.first.joinable()) f.first.join();
}

// ---- the counter and the addresses

json Modulo::espectadores() const {
  const std::shared_ptr<const json> cfg = this->cfg();
  const json& cont = (*cfg)["contador"];
  std::vector<std::string> contadas;
  if (cont.value("modo", "") == "uma") {
    contadas.push_back(cont.value("plataforma", "tiktok"));
  } else if (auto it = cont.find("plataformas"); it != cont.end() && it->is_array()) {
    for (const auto& x : *it)
      if (x.is_string()) contadas.push_back(x.get<std::string>());
  }
  auto conta = [&](std::string_view p) { return std::find(contadas.begin(), contadas.end(), p) != contadas.end(); };
  std::map<std::string, long long, std::less<>> numeros;
  if (conta("tiktok")) {
    if (const auto* f = ctx_.servicos.achar<json()>("live_stats"); f && *f) {
      try {
        const json s = (*f)();
        if (s.is_object())
          if (auto it = s.find("espectadores"); it != s.end() && it->is_number_integer()) {
            const long long v = it->is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                               it->get<unsigned long long>(), LLONG_MAX))
                                                         : it->get<long long>();
            if (v >= 0) numeros["tiktok"] = v;
          }
      } catch (...) {
        if (nucleo::falha_de_parada(std::current_exception())) throw;
      }
    }
  }
  if (const auto* f = ctx_.servicos.achar<json()>("espectadores_plat"); f && *f) {
    try {
      const json m = (*f)();
      if (m.is_object())
        for (const auto& [p, v] : m.items()) {
          if (p == "tiktok" || !conta(p)) continue;
          std::optional<std::int64_t> n = nucleo::para_inteiro(v);
          if (!n) break;  // the numbers taken so far stay
          numeros[p] = *n;
        }
    } catch (...) {
      if (nucleo::falha_de_parada(std::current_exception())) throw;
    }
  }
  json por = json::object();
  long long total = 0;
  for (std::string_view p : PLATAFORMAS)
    if (auto it = numeros.find(p); it != numeros.end()) {
      por[std::string(p)] = it->second;
      total = nucleo::somar_saturado(total, it->second);
    }
  return json{{"total", total}, {"por", std::move(por)}};
}

json Modulo::_urls() const {
  const std::string alertas = endereco_overlay(ctx_, "alertas.html");
  if (alertas.empty()) return json::object();
  return json{{"alertas", alertas}, {"espectadores", endereco_overlay(ctx_, "espectadores.html")}};
}

}  // namespace modulos::overlays
