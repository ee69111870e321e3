// Action lookup: name pass, translation pass, coin pass; table order breaks every tie.
#include "principal/acoes/busca_acao.hpp"

#include <algorithm>
#include <cmath>

#include "nucleo/texto.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/blocos/normalizar.hpp"

namespace principal {


namespace {

bool cruzam(const std::set<std::string>& a, const std::set<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& x) { return b.count(x) > 0; });
}

std::set<std::string> sem_vazio(std::set<std::string> s) {
  s.erase(std::string());
  return s;
}

std::set<std::string> unir(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The coin value as a whole number (a fraction is dropped); none when absent, zero or not finite.
std::optional<std::int64_t> moedas_inteiras(std::optional<double> coins) {
  if (!coins || !std::isfinite(*coins)) return std::nullopt;
  double t = std::trunc(*coins);
  if (t == 0) return std::nullopt;
  if (t >= 9.2e18 || t <= -9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// A record with a coin condition that this gift's value does not meet.
bool outra_moeda(const Acao& a, std::optional<std::int64_t> moedas) {
  return a.moedas.value_or(0) != 0 && moedas && *moedas != *a.moedas;
}

}  // namespace

std::set<std::string> _variantes(const std::string& n) {
  std::set<std::string> v{n};
  if (n.size() > 3 && n.back() == 's') v.insert(n.substr(0, n.size() - 1));
  else if (!n.empty()) v.insert(n + "s");
  return v;
}

std::string _gift_pt_casar(const nlohmann::ordered_json& cfg, const Traducao& trad,
                           std::string_view gift) {
  std::string n = principal::norm(gift);
  Traducao usuario = tabela_do_usuario(cfg);
  return primeiro_nao_vazio({&usuario, &GIFTS_PT(), &trad}, n);
}

std::shared_ptr<Acao> find_action(const nlohmann::ordered_json& cfg, const MapaAcoes& acoes,
                                  const Traducao& trad, std::string_view gift,
                                  std::optional<double> coins) {
  // Without actions bound to a mode the table is the file's own, looked at in place.
  MapaAcoes do_modo;
  const bool com_modo = tem_acoes_de_modo(acoes);
  if (com_modo) do_modo = acoes_do_modo(cfg, acoes);
  const MapaAcoes& tabela = com_modo ? do_modo : acoes;
  if (tabela.vazio() || gift.empty()) return nullptr;
  auto moedas = moedas_inteiras(coins);
  std::string n = principal::norm(gift);
  auto do_presente = sem_vazio(_variantes(n));

  bool casou_com_outra_moeda = false;
  for (const auto& [chave, acao] : tabela) {
    if (acao->so_moedas.value_or(false) || !cruzam(_variantes(chave), do_presente)) continue;
    if (outra_moeda(*acao, moedas)) {
      casou_com_outra_moeda = true;
      continue;
    }
    return acao;
  }

  if (!casou_com_outra_moeda) {
    auto estendidas =
        sem_vazio(unir(_variantes(n), _variantes(principal::norm(_gift_pt_casar(cfg, trad, gift)))));
    for (const auto& [chave, acao] : tabela) {
      if (acao->so_moedas.value_or(false)) continue;
      auto nomes = sem_vazio(
          unir(_variantes(chave), _variantes(principal::norm(_gift_pt_casar(cfg, trad, acao->nome)))));
      if (!cruzam(nomes, estendidas) || outra_moeda(*acao, moedas)) continue;
      return acao;
    }
  }

  if (moedas) {
    for (const auto& [_, acao] : tabela)
      if (acao->so_moedas.value_or(false) && acao->moedas == *moedas) return acao;
  }
  return nullptr;
}

std::shared_ptr<Acao> find_action(const nlohmann::ordered_json& cfg,
                                  const std::filesystem::path& arquivo_acoes, const Traducao& trad,
                                  std::string_view gift, std::optional<double> coins) {
  // The lookup runs on the shared read; the caller gets a record of its own.
  const auto acoes = acoes_lidas(arquivo_acoes);
  auto acao = find_action(cfg, *acoes, trad, gift, coins);
  return acao ? std::make_shared<Acao>(*acao) : nullptr;
}

}  // namespace principal
