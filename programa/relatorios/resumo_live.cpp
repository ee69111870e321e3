#include "programa/relatorios/resumo_live.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/relatorios/valores.hpp"

namespace programa::resumo_live {

namespace {

using relatorios::inteiro_de;
using relatorios::real_de;
using relatorios::texto_ou_vazio;
using relatorios::vazio;

constexpr const char* PLATAFORMAS_CONHECIDAS[] = {"tiktok", "twitch", "youtube", "kick"};

double agora_ou(std::optional<double> agora) {
  if (agora && std::isfinite(*agora)) return *agora;
  return nucleo::relogio().parede();
}

// A JSON whole number (booleans are not), the only viewer count or like total that counts.
std::optional<std::int64_t> inteiro_json(const Json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  return v.get<std::int64_t>();
}

// Rounded to cents; a sum that left the finite numbers keeps the old amount.
double somar_reais(double a, double b) {
  const double r = nucleo::arredondar(a + b, 2);
  return std::isfinite(r) ? r : a;
}

double ranking(std::int64_t moedas, double reais) { return static_cast<double>(moedas) + 100.0 * reais; }

}  // namespace

void Resumo::comecar(std::optional<double> agora) {
  const double t = agora_ou(agora);
  std::lock_guard g(m_);
  atual_.emplace();
  atual_->inicio = t;
}

bool Resumo::ativo() const {
  std::lock_guard g(m_);
  return atual_.has_value();
}

std::optional<double> Resumo::inicio() const {
  std::lock_guard g(m_);
  if (!atual_) return std::nullopt;
  return atual_->inicio;
}

void Resumo::espectadores(const Json& n) {
  std::lock_guard g(m_);
  if (!atual_) return;
  if (auto v = inteiro_json(n); v && *v > atual_->pico) atual_->pico = *v;
}

void Resumo::seguidor(const Json& p) {
  std::lock_guard g(m_);
  if (!atual_) return;
  atual_->seguidores = nucleo::somar_saturado(atual_->seguidores, 1);
  plataforma_dentro(p);
}

void Resumo::sub(const Json& qtd, const Json& p) {
  std::lock_guard g(m_);
  if (!atual_) return;
  std::int64_t q = 1;
  if (!vazio(qtd)) q = inteiro_de(qtd).value_or(1);
  q = std::clamp<std::int64_t>(q, 1, 1000);
  atual_->subs = nucleo::somar_saturado(atual_->subs, q);
  plataforma_dentro(p);
}

void Resumo::curtidas(const Json& total) {
  std::lock_guard g(m_);
  if (!atual_) return;
  if (auto v = inteiro_json(total); v && *v > atual_->curtidas) atual_->curtidas = *v;
}

void Resumo::plataforma(const Json& p) {
  std::lock_guard g(m_);
  plataforma_dentro(p);
}

void Resumo::plataforma_dentro(const Json& p) {
  if (!atual_) return;
  const std::string nome = nucleo::minusculas(nucleo::strip(texto_ou_vazio(p)));
  if (std::find(std::begin(PLATAFORMAS_CONHECIDAS), std::end(PLATAFORMAS_CONHECIDAS), nome) ==
      std::end(PLATAFORMAS_CONHECIDAS))
    return;
  if (std::find(atual_->plats.begin(), atual_->plats.end(), nome) == atual_->plats.end()) atual_->plats.push_back(nome);
}

void Resumo::presente(const Json& nick, const Json& moedas, const Json& x, const Json& acao_) {
  std::lock_guard g(m_);
  if (!atual_) return;
  const auto c = inteiro_de(vazio(x) ? Json(1) : x);
  if (!c) throw std::invalid_argument("quantidade do presente não é um número inteiro");
  const auto m = inteiro_de(vazio(moedas) ? Json(0) : moedas);
  if (!m) throw std::invalid_argument("moedas do presente não são um número inteiro");
  const std::int64_t vezes = std::max<std::int64_t>(*c, 1);
  const std::int64_t total = nucleo::multiplicar_saturado(std::max<std::int64_t>(*m, 0), vezes);
  atual_->presentes = nucleo::somar_saturado(atual_->presentes, vezes);
  atual_->moedas = nucleo::somar_saturado(atual_->moedas, total);
  apoio_dentro(nick, total, 0.0);
  acao_dentro(acao_);
}

void Resumo::doacao(const Json& nick, const Json& valor, const Json& acao_) {
  std::lock_guard g(m_);
  if (!atual_) return;
  double v = 0.0;
  if (!vazio(valor))
    if (auto r = real_de(valor)) v = nucleo::arredondar(*r, 2);
  if (!std::isfinite(v)) v = 0.0;
  atual_->doacoes = nucleo::somar_saturado(atual_->doacoes, 1);
  atual_->reais = somar_reais(atual_->reais, v);
  apoio_dentro(nick, 0, v);
  acao_dentro(acao_);
}

void Resumo::acao(const Json& nome) {
  std::lock_guard g(m_);
  if (!atual_) return;
  acao_dentro(nome);
}

void Resumo::acao_dentro(const Json& nome) {
  const std::string n = nucleo::cortar(nucleo::strip(texto_ou_vazio(nome)), 60);
  if (n.empty()) return;
  auto [it, novo] = atual_->acoes_indice.try_emplace(n, atual_->acoes.size());
  if (novo)
    atual_->acoes.emplace_back(n, 1);
  else
    atual_->acoes[it->second].second = nucleo::somar_saturado(atual_->acoes[it->second].second, 1);
}

void Resumo::apoio_dentro(const Json& nick, std::int64_t moedas, double reais) {
  std::string nome;
  for (const auto& parte : nucleo::split(texto_ou_vazio(nick))) {
    if (!nome.empty()) nome += ' ';
    nome += parte;
  }
  nome = nucleo::cortar(nome, 40);
  if (nome.empty()) return;
  Aberta& a = *atual_;
  auto [it, novo] = a.apoio_indice.try_emplace(nome, a.apoio.size());
  if (novo) a.apoio.push_back({nome, 0, 0.0});
  Apoiador& ap = a.apoio[it->second];
  ap.moedas = nucleo::somar_saturado(ap.moedas, moedas);
  ap.reais = somar_reais(ap.reais, reais);
  if (a.apoio.size() <= APOIO_MAXIMO) return;
  std::stable_sort(a.apoio.begin(), a.apoio.end(), [](const Apoiador& x, const Apoiador& y) {
    return ranking(x.moedas, x.reais) > ranking(y.moedas, y.reais);
  });
  a.apoio.resize(APOIO_CORTE);
  a.apoio_indice.clear();
  for (std::size_t i = 0; i < a.apoio.size(); ++i) a.apoio_indice.emplace(a.apoio[i].nome, i);
}

std::optional<Json> Resumo::terminar(std::optional<double> agora) {
  std::optional<Aberta> fechada;
  {
    std::lock_guard g(m_);
    if (!atual_) return std::nullopt;
    fechada = std::move(atual_);
    atual_.reset();
  }
  const double fim = agora_ou(agora);
  const Aberta& a = *fechada;
  const double dur = std::trunc(fim - a.inicio);
  // Times far outside any clock's reach (a caller's bad value) make no record.
  if (!(std::fabs(a.inicio) < 9e15) || !(std::fabs(fim) < 9e15)) return std::nullopt;
  if (!(dur >= static_cast<double>(MIN_SEGUNDOS))) return std::nullopt;
  std::vector<const Apoiador*> melhores;
  for (const auto& ap : a.apoio) melhores.push_back(&ap);
  std::stable_sort(melhores.begin(), melhores.end(), [](const Apoiador* x, const Apoiador* y) {
    return ranking(x->moedas, x->reais) > ranking(y->moedas, y->reais);
  });
  if (melhores.size() > 5) melhores.resize(5);
  std::vector<const std::pair<std::string, std::int64_t>*> mais;
  for (const auto& ac : a.acoes) mais.push_back(&ac);
  std::stable_sort(mais.begin(), mais.end(), [](auto* x, auto* y) { return x->second > y->second; });
  if (mais.size() > 5) mais.resize(5);

  Json r = Json::object();
  const auto id = static_cast<std::int64_t>(std::trunc(a.inicio));
  r["id"] = id;
  r["inicio"] = id;
  r["fim"] = static_cast<std::int64_t>(std::trunc(fim));
  r["duracao"] = static_cast<std::int64_t>(dur);
  r["pico"] = a.pico;
  r["seguidores"] = a.seguidores;
  r["presentes"] = a.presentes;
  r["moedas"] = a.moedas;
  r["doacoes"] = a.doacoes;
  r["reais"] = a.reais;
  r["subs"] = a.subs;
  r["curtidas"] = a.curtidas;
  r["plataformas"] = a.plats;
  Json ap = Json::array();
  for (const Apoiador* x : melhores) ap.push_back(Json{{"nome", x->nome}, {"moedas", x->moedas}, {"reais", x->reais}});
  r["apoiadores"] = std::move(ap);
  Json ac = Json::array();
  for (auto* x : mais) ac.push_back(Json{{"nome", x->first}, {"vezes", x->second}});
  r["acoes"] = std::move(ac);
  return r;
}

}  // namespace programa::resumo_live
