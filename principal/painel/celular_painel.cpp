#include "principal/painel/celular_painel.hpp"

#include <algorithm>
#include <string>

#include "nucleo/cripto.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace principal {

RegistroCelular CEL;

namespace {

// URL-safe base64 without the "=" fill.
std::string base64_url(std::string_view bytes) {
  std::string b = nucleo::base64_codificar(bytes);
  while (!b.empty() && b.back() == '=') b.pop_back();
  for (char& c : b) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return b;
}

// The key as UTF-8 bytes, undecodable sequences replaced.
std::string bytes_chave(std::string_view chave) { return nucleo::utf8_substituir(chave); }

bool confere_com_lock(std::string_view chave) {
  if (!CEL.convite || CEL.convite->ate <= nucleo::relogio().monotonico()) return false;
  return nucleo::iguais_tempo_constante(bytes_chave(chave), CEL.convite->k);
}

}  // namespace

std::string erro_celular() {
  std::lock_guard g(CEL.erro_m);
  return CEL.erro;
}

std::string fw_celular() {
  std::lock_guard g(CEL.erro_m);
  return CEL.fw;
}

std::string _cel_hash(std::string_view sid) {
  return nucleo::hex(nucleo::sha256(nucleo::utf8_substituir(sid)));
}

std::vector<nlohmann::ordered_json> _cel_aparelhos(const nlohmann::ordered_json& cfg) {
  std::vector<nlohmann::ordered_json> r;
  if (!cfg.is_object()) return r;
  auto it = cfg.find("painel_celular_aparelhos");
  if (it == cfg.end() || !it->is_array()) return r;
  for (const auto& a : *it)
    if (a.is_object() && a.contains("h") && a["h"].is_string()) r.push_back(a);
  return r;
}

bool _cel_sessao_valida(const nlohmann::ordered_json& cfg, std::string_view sid, std::string_view ip) {
  if (sid.empty() || nucleo::tamanho(sid) > 120) return false;
  std::string h = _cel_hash(sid);
  const double agora = nucleo::relogio().parede();
  bool achou = false;
  for (const auto& a : _cel_aparelhos(cfg)) {
    auto t = a.find("t");
    const bool vivo = t != a.end() && t->is_number() && agora - t->get<double>() <= CEL_APARELHO_VALE_S;
    // A record from before addresses were kept has none: that phone pairs again.
    auto onde = a.find("ip");
    const bool daqui = onde != a.end() && onde->is_string() && onde->get_ref<const std::string&>() == ip;
    achou |= nucleo::iguais_tempo_constante(h, a["h"].get_ref<const std::string&>()) && vivo && daqui;
  }
  return achou;
}

bool _cel_convite_confere(std::string_view chave) {
  if (chave.empty()) return false;
  std::lock_guard g(CEL.CEL_LOCK);
  return confere_com_lock(chave);
}

bool _cel_usar_convite(std::string_view chave) {
  if (chave.empty()) return false;
  std::lock_guard g(CEL.CEL_LOCK);
  if (!confere_com_lock(chave)) return false;
  _cel_novo_convite();
  return true;
}

std::string _cel_novo_convite() {
  CEL.convite = ConviteCelular{base64_url(nucleo::bytes_aleatorios(16)),
                               nucleo::relogio().monotonico() + CONVITE_VALE_S};
  ++CEL.seq;
  return CEL.convite->k;
}

std::string _cel_convite() {
  std::lock_guard g(CEL.CEL_LOCK);
  if (!CEL.convite || CEL.convite->ate <= nucleo::relogio().monotonico()) return _cel_novo_convite();
  return CEL.convite->k;
}

std::string _cel_nova_sessao(nlohmann::ordered_json& cfg, std::string_view ip) {
  std::string sid = base64_url(nucleo::bytes_aleatorios(24));
  auto lista = _cel_aparelhos(cfg);
  lista.push_back({{"h", _cel_hash(sid)},
                   {"t", static_cast<long long>(nucleo::relogio().parede())},
                   {"ip", std::string(ip)}});
  if (lista.size() > CEL_MAX_APARELHOS) lista.erase(lista.begin(), lista.end() - CEL_MAX_APARELHOS);
  cfg["painel_celular_aparelhos"] = lista;
  return sid;
}

nlohmann::ordered_json _cel_lista_aparelhos(const nlohmann::ordered_json& cfg) {
  nlohmann::ordered_json r = nlohmann::ordered_json::array();
  for (const auto& a : _cel_aparelhos(cfg)) {
    auto t = a.find("t");
    auto ip = a.find("ip");
    r.push_back({{"id", a["h"].get_ref<const std::string&>().substr(0, CEL_ID_APARELHO)},
                 {"t", t != a.end() && t->is_number() ? t->get<long long>() : 0},
                 {"ip", ip != a.end() && ip->is_string() ? ip->get<std::string>() : std::string()}});
  }
  return r;
}

bool _cel_esquecer_aparelho(nlohmann::ordered_json& cfg, std::string_view id) {
  if (id.size() != CEL_ID_APARELHO) return false;
  const auto lista = _cel_aparelhos(cfg);
  const auto e_ele = [&](const nlohmann::ordered_json& a) { return a["h"].get_ref<const std::string&>().starts_with(id); };
  if (std::count_if(lista.begin(), lista.end(), e_ele) != 1) return false;
  nlohmann::ordered_json nova = nlohmann::ordered_json::array();
  for (const auto& a : lista)
    if (!e_ele(a)) nova.push_back(a);
  cfg["painel_celular_aparelhos"] = std::move(nova);
  return true;
}

void _cel_esquecer_aparelhos(nlohmann::ordered_json& cfg) {
  cfg["painel_celular_aparelhos"] = nlohmann::ordered_json::array();
  cfg["painel_celular_chave"] = "";
}

void _cel_revogado() {
  {
    std::lock_guard g(CEL.falhas_m);
    CEL.falhas.clear();
  }
  std::lock_guard g(CEL.CEL_LOCK);
  _cel_novo_convite();
}

void _cel_tick() {
  if (CEL.srv.load() != nullptr) (void)_cel_convite();
}

}  // namespace principal
