// The overlays module's routes: the pages' poll and the panel's view, save, defaults and test.
#include <algorithm>

#include "modulos/arquivo_modulo.hpp"
#include "modulos/overlays/overlays.hpp"
#include "nucleo/numeros.hpp"

namespace modulos::overlays {

namespace {

// The viewer name of every test alert.
constexpr const char* NOME_TESTE = "Ana (teste)";

// The further fields of a test alert, by type (a fresh copy each call).
json amostra_teste(std::string_view tipo) {
  if (tipo == "sub") return {{"tier", "Tier 1"}};
  if (tipo == "renovou") return {{"meses", 6}, {"tier", "Tier 1"}};
  if (tipo == "presente") return {{"qtd", 5}};
  if (tipo == "tiktok_presente") return {{"qtd", 3}, {"presente", "Rosa"}};
  if (tipo == "livepix") return {{"valor", 10.0}, {"msg", "Valeu pelo conteúdo! Bora pra cima!"}};
  return json::object();
}

std::string_view plataforma_do_teste(std::string_view tipo) {
  if (tipo == "seguir" || tipo == "tiktok_presente") return "tiktok";
  if (tipo == "livepix") return "livepix";
  return "twitch";
}

// The first value of `desde` as a whole number; -1 when absent or not one.
long long ler_desde(const Consulta& consulta) {
  auto it = consulta.find("desde");
  if (it == consulta.end() || it->second.empty()) return -1;
  return nucleo::ler_inteiro(it->second.front()).value_or(-1);
}

}  // namespace

std::optional<json> Modulo::api(const std::string& caminho, const Consulta& consulta) {
  if (caminho == "dados") return _dados(consulta);
  if (caminho == "estado") return _estado();
  return std::nullopt;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_bruto) {
  const json& corpo = corpo_bruto.is_object() ? corpo_bruto : corpo_vazio();
  if (caminho == "salvar") {
    auto it = corpo.find("cfg");
    _salvar(limpar_cfg(it == corpo.end() ? nullptr : &*it));
    return json{{"ok", true}};
  }
  if (caminho == "padrao") {
    _salvar(limpar_cfg(nullptr));
    return json{{"ok", true}};
  }
  if (caminho == "testar") return _testar(corpo);
  return std::nullopt;
}

json Modulo::_dados(const Consulta& consulta) {
  const long long desde = ler_desde(consulta);
  json eventos = json::array();
  long long seq;
  {
    std::lock_guard g(lock_);
    seq = seq_;
    if (desde >= 0 && desde <= seq)
      for (const auto& r : eventos_) {
        if (eventos.size() >= MAX_POR_PEDIDO) break;
        if (r["id"].get<long long>() > desde) eventos.push_back(r);
      }
  }
  const std::shared_ptr<const json> cfg = this->cfg();
  json r{{"ok", true}, {"seq", seq}, {"eventos", std::move(eventos)}, {"geral", (*cfg)["geral"]},
         {"alertas", (*cfg)["alertas"]}};
  if (!consulta.count("desde")) {
    r["espectadores"] = espectadores();
    r["contador"] = (*cfg)["contador"];
  }
  return r;
}

json Modulo::_estado() {
  const json copia = *cfg();
  json tipos = json::array(), plats = json::array();
  for (std::string_view t : TIPOS) tipos.push_back({t, nome_tipo(t)});
  for (std::string_view p : PLATAFORMAS) plats.push_back({p, nome_plat(p)});
  return json{{"ok", true},           {"cfg", copia},          {"urls", _urls()}, {"espectadores", espectadores()},
              {"tipos", std::move(tipos)}, {"plataformas", std::move(plats)}, {"padrao", PADRAO()}};
}

json Modulo::_testar(const json& corpo) {
  const std::string tipo = texto_de_campo(corpo, "tipo");
  if (std::find(TIPOS.begin(), TIPOS.end(), tipo) == TIPOS.end())
    return json{{"ok", false}, {"erro", "Escolha um aviso para testar."}};
  std::string p = texto_de_campo(corpo, "p");
  if (std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), p) == PLATAFORMAS.end()) p = plataforma_do_teste(tipo);
  const json amostra = amostra_teste(tipo);
  if (tipo == "livepix") _teste_livepix(tipo, p, NOME_TESTE, amostra);
  else _empurrar(tipo, p, NOME_TESTE, true, amostra);
  return json{{"ok", true}};
}

}  // namespace modulos::overlays
