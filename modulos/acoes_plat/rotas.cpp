// The panel's routes of the platform actions: list, save, remove, copy, test.
#include <algorithm>

#include "modulos/acoes_plat/acoes_plat.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"

namespace modulos::acoes_plat {

namespace {

template <std::size_t N>
json lista(const std::array<std::string_view, N>& a) {
  json r = json::array();
  for (auto v : a) r.push_back(v);
  return r;
}

// An id or a platform sent by the panel, as text (unset: empty).
std::string campo(const json& corpo, const char* chave) {
  auto it = corpo.find(chave);
  if (it == corpo.end() || !nucleo::verdadeiro(*it)) return "";
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

json falha(std::string erro) { return {{"ok", false}, {"erro", std::move(erro)}}; }

json limite() { return falha("Limite de " + std::to_string(MAX_ACOES) + " ações."); }

// The first stored action with that id.
json::const_iterator achar(const json& acoes, const std::string& id) {
  return std::find_if(acoes.begin(), acoes.end(), [&](const json& a) { return a.at("id") == id; });
}

}  // namespace

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho != "lista") return std::nullopt;
  std::lock_guard g(lock);
  return json{{"ok", true},
              {"acoes", _ler()},
              {"plataformas", lista(PLATAFORMAS)},
              {"eventos", lista(EVENTOS)},
              {"jogos", lista(JOGOS)}};
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_bruto) {
  if (caminho != "salvar" && caminho != "remover" && caminho != "copiar" && caminho != "testar") return std::nullopt;
  const json corpo = corpo_bruto.is_object() ? corpo_bruto : json::object();
  std::lock_guard g(lock);
  json acoes = _ler();
  if (caminho == "salvar") return salvar(corpo, std::move(acoes));
  if (caminho == "remover") return remover(corpo, std::move(acoes));
  if (caminho == "copiar") return copiar(corpo, std::move(acoes));
  return testar(corpo, acoes);
}

json Modulo::salvar(const json& corpo, json acoes) {
  const std::string aid = campo(corpo, "id");
  if (!aid.empty() && achar(acoes, aid) == acoes.end())
    return falha("Essa ação mudou; feche e abra a janela de novo.");
  json registro;
  try {
    registro = validar(corpo, aid.empty() ? std::nullopt : std::optional<std::string>(aid));
  } catch (const ValorInvalido& e) {
    return falha(e.what());
  }
  if (auto motivo = passo_recusado(registro)) return falha(*motivo);
  if (!aid.empty()) {
    for (auto& a : acoes)
      if (a.at("id") == aid) a = registro;
  } else {
    if (acoes.size() >= MAX_ACOES) return limite();
    acoes.push_back(registro);
  }
  _gravar(acoes);
  return {{"ok", true}, {"id", registro["id"]}};
}

json Modulo::remover(const json& corpo, json acoes) {
  const std::string aid = campo(corpo, "id");
  if (achar(acoes, aid) == acoes.end()) return falha("Não achei essa ação.");
  json resto = json::array();
  for (auto& a : acoes)
    if (a.at("id") != aid) resto.push_back(std::move(a));
  _gravar(resto);
  return {{"ok", true}};
}

json Modulo::copiar(const json& corpo, json acoes) {
  auto fonte = achar(acoes, campo(corpo, "id"));
  if (fonte == acoes.end()) return falha("Não achei a ação para copiar.");
  const std::string para = campo(corpo, "para");
  if (std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), para) == PLATAFORMAS.end())
    return falha("Escolha Twitch, YouTube ou Kick.");
  if (acoes.size() >= MAX_ACOES) return limite();
  json copia = *fonte;  // members in the source's order; the copy is not checked again
  copia["id"] = novo_id();
  copia["plataforma"] = para;
  if (auto ev = corpo.find("evento"); ev != corpo.end() && ev->is_string() &&
                                      std::find(EVENTOS.begin(), EVENTOS.end(), ev->get<std::string>()) != EVENTOS.end())
    copia["evento"] = *ev;
  const std::string id = copia["id"];
  acoes.push_back(std::move(copia));
  _gravar(acoes);
  return {{"ok", true}, {"id", id}};
}

json Modulo::testar(const json& corpo, const json& acoes) {
  auto a = achar(acoes, campo(corpo, "id"));
  if (a == acoes.end()) return falha("Não achei essa ação.");
  if (!_pode_rodar()) return falha("Clique em Iniciar antes: o teste roda no jogo de verdade.");
  // A test runs even a switched-off action and does not count in the window.
  if (_rodar(*a, "Teste", 1)) return {{"ok", true}, {"erro", ""}};
  return falha("O programa ainda está abrindo.");
}

}  // namespace modulos::acoes_plat
