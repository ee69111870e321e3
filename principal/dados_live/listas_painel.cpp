#include "principal/dados_live/listas_painel.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/rodada/state.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// `PN.acoes`: the list and the key (path, modification time) it was built for.
struct CacheAcoes {
  bool init = false;
  std::pair<fs::path, std::optional<fs::file_time_type>> mt;
  std::shared_ptr<const json> lista = std::make_shared<const json>(json::array());
};
CacheAcoes& cache() {
  static CacheAcoes c;
  return c;
}

json entrada(const Acao& a) {
  json e = json::object();
  e["nome"] = a.nome;
  e["rotulo"] = a.rotulo.value_or("");
  e["apelidos"] = a.apelidos;
  e["moedas"] = a.moedas.value_or(0);
  e["cmds"] = a.linhas.size();
  e["opcoes"] = a.opcoes.size();
  e["repetir"] = a.repetir;
  e["modo"] = a.modo.value_or("");
  json opc = json::array();
  for (const auto& o : a.opcoes) opc.push_back(nucleo::cortar(o.nome, 40));
  e["opc"] = std::move(opc);
  return e;
}

}  // namespace

std::shared_ptr<const json> _painel_acoes(const fs::path& arquivo) {
  std::error_code erro;
  auto quando = fs::last_write_time(arquivo, erro);
  std::pair<fs::path, std::optional<fs::file_time_type>> chave{arquivo, std::nullopt};
  if (!erro) chave.second = quando;
  CacheAcoes& c = cache();
  if (c.init && c.mt == chave) return c.lista;
  MapaAcoes mapa = load_actions(arquivo);
  json lista = json::array();
  std::set<const Acao*> vistas;
  for (const auto& [k, acao] : mapa) {
    if (!acao || !vistas.insert(acao.get()).second) continue;
    lista.push_back(entrada(*acao));
  }
  c.init = true;
  c.mt = std::move(chave);
  c.lista = std::make_shared<const json>(std::move(lista));
  return c.lista;
}

void painel_acoes_esquecer() { cache().init = false; }

void _painel_comemoracoes_cada(State& state, const nucleo::Fila<Aviso>& fila,
                               const std::function<void(const ComemoracaoPainel&)>& cada) {
  ComemoracaoPainel c;
  fila.ver([&](const Aviso& a) {
    const json& args = a.args;
    c.nick = nucleo::cortar(args.is_array() && !args.empty() ? texto_valor(args[0]) : std::string(), 40);
    c.gift.reset();
    // A gift notice carries (nick, gift, count); the follow notices carry the nick alone.
    if (args.is_array() && args.size() >= 3) {
      std::string bruto = texto_valor(args[1]);
      std::string nome = state.ganchos().nome_presente(bruto);
      c.gift = nome.empty() ? std::move(bruto) : std::move(nome);
      auto x = nucleo::para_inteiro(args[2]);
      if (!x) throw std::runtime_error("contagem de presente inválida na fila de comemorações: " + args[2].dump());
      c.x = *x;
    }
    cada(c);
  });
}

}  // namespace principal
