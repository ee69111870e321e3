#include "programa/painel/enderecos.hpp"

#include <algorithm>
#include <charconv>

#include "plataforma/rede_local.hpp"

namespace programa::painel {

namespace {

std::optional<int> parte_decimal(std::string_view t) {
  if (t.empty() || t.size() > 9) return std::nullopt;
  int v = 0;
  auto [p, e] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (e != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

bool _ip_privado(std::string_view ip) {
  std::size_t p1 = ip.find('.');
  if (p1 == std::string_view::npos) return false;
  std::size_t p2 = ip.find('.', p1 + 1);
  auto a = parte_decimal(ip.substr(0, p1));
  auto b = parte_decimal(ip.substr(p1 + 1, p2 == std::string_view::npos ? std::string_view::npos : p2 - p1 - 1));
  if (!a || !b) return false;
  return *a == 10 || (*a == 192 && *b == 168) || (*a == 172 && *b >= 16 && *b <= 31);
}

SondasEndereco sondas_do_sistema() {
  SondasEndereco s;
  s.saida = [](const std::string& alvo, int porta) { return plataforma::endereco_de_saida(alvo, porta); };
  s.pelo_nome = [] { return plataforma::enderecos_do_nome_do_pc(); };
  return s;
}

std::vector<std::string> _cel_ips(const SondasEndereco& sondas) {
  std::vector<std::string> achados;
  for (const std::string& alvo : sondas.alvos) {
    try {
      if (sondas.saida)
        if (auto ip = sondas.saida(alvo, 1)) achados.push_back(*ip);
    } catch (...) {
      // No socket or no route: one address fewer.
    }
  }
  try {
    if (sondas.pelo_nome)
      for (std::string& ip : sondas.pelo_nome()) achados.push_back(std::move(ip));
  } catch (...) {
  }
  std::vector<std::string> r;
  for (const std::string& ip : achados) {
    if (ip.empty() || ip.starts_with("127.") || ip.starts_with("169.254.") || ip.starts_with("0.")) continue;
    if (std::find(r.begin(), r.end(), ip) == r.end()) r.push_back(ip);
  }
  std::stable_partition(r.begin(), r.end(), [](const std::string& ip) { return _ip_privado(ip); });
  return r;
}

}  // namespace programa::painel
