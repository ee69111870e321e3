#include "principal/dados_live/resumo_live.hpp"

#include <cmath>
#include <mutex>

#include "nucleo/numeros.hpp"
#include "nucleo/versao.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/blocos/nomes_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/numeros_live.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

std::mutex& trava_caminhos() {
  static std::mutex m;
  return m;
}
CaminhosResumo& caminhos() {
  static CaminhosResumo c;
  return c;
}

std::string inteiro_da_chave_em_texto(const json& r, const char* k) {
  auto it = r.find(k);
  if (it == r.end()) return "0";
  return nucleo::str_inteiro(nucleo::inteiro_ou(*it, 0));
}

// What the usage package tells of the program: its version, the game's edition and version, the
// chat mode, the unified chat's platforms and the problems of the live by tag.
json info_de_uso(const json& cfg) {
  json info = json::object();
  info["versao"] = std::string(nucleo::versao_programa());
  info["minecraft"] = edicao_minecraft(cfg);
  info["mc_versao"] = mc_versao();
  auto modo = cfg.find("modo_chat");
  info["modo"] = modo != cfg.end() && !modo->is_null() ? *modo : json("chunks");
  json plats = json::array();
  try {
    for (auto& p : RESUMO_SERVICOS().chat_plataformas()) plats.push_back(std::move(p));
  } catch (...) {
  }
  info["plataformas"] = std::move(plats);
  info["problemas"] = json::object();
  if (auto prob = USO.prob())
    for (const auto& [tag, n] : *prob) info["problemas"][tag] = n;
  return info;
}

void uso_enviar(const json& r, const std::string& central) {
  try {
    auto cfg = USO.cfg();
    if (!cfg) return;
    auto it = cfg->find("uso_ligado");
    if (it != cfg->end() && !nucleo::verdadeiro(*it)) return;
    if (central.empty()) return;
    const json info = info_de_uso(*cfg);
    json amostra;
    if (auto chat = cfg->find("uso_chat"); chat != cfg->end() && nucleo::verdadeiro(*chat)) {
      json mensagens;
      try {
        mensagens = RESUMO_SERVICOS().chat_mensagens();
      } catch (...) {
      }
      if (mensagens.is_array() && !mensagens.empty()) {
        const long long inicio = r.contains("inicio") ? nucleo::inteiro_ou(r["inicio"], 0) : 0;
        amostra = RESUMO_SERVICOS().amostra_chat(mensagens, nucleo::multiplicar_saturado(inicio, 1000));
      }
    }
    // Building the package may give the installation its usage id: the change goes through the
    // settings store, and the snapshot it swapped in is the one saved.
    json pacote;
    auto foto = CFG().alterar([&](json& c) { pacote = RESUMO_SERVICOS().montar(r, info, c, amostra); });
    save_config(*foto);
    if (pacote.is_null()) return;
    RESUMO_SERVICOS().enviar(central, pacote);
  } catch (...) {
    diario_excecao("dados de uso");
  }
}

}  // namespace

ServicosResumo& RESUMO_SERVICOS() {
  static ServicosResumo s;
  return s;
}

void definir_caminhos_resumo(CaminhosResumo c) {
  std::lock_guard g(trava_caminhos());
  caminhos() = std::move(c);
}

std::string linha_resumo(const json& r) {
  const long long dur = r.contains("duracao") ? nucleo::inteiro_ou(r["duracao"], 0) : 0;
  return "resumo guardado: " + nucleo::str_inteiro(dur >= 0 ? dur / 60 : -((-dur + 59) / 60)) + " min, pico " +
         inteiro_da_chave_em_texto(r, "pico") + ", " + inteiro_da_chave_em_texto(r, "seguidores") + " seguidores, " + inteiro_da_chave_em_texto(r, "presentes") +
         " presentes, " + inteiro_da_chave_em_texto(r, "doacoes") + " doações";
}

void resumo_fechar(std::optional<double> agora) {
  try {
    GANCHOS.caixa_marcar("live", json{{"estado", "acabou"}});
    json r = RESUMO_SERVICOS().terminar(agora);
    if (!r.is_object()) return;
    CaminhosResumo c;
    {
      std::lock_guard g(trava_caminhos());
      c = caminhos();
    }
    RESUMO_SERVICOS().guardar(c.lives, r);
    try {
      RESUMO_SERVICOS().guardar_historico(c.historico, r, c.lives);
    } catch (...) {
      diario_excecao("histórico do Meu card");
    }
    if (auto id = r.find("id"); id != r.end())
      if (auto n = nucleo::para_inteiro(*id)) definir_resumo_ultimo_id(*n);
    diario("LIVE", linha_resumo(r));
    uso_enviar(r, c.central);
  } catch (...) {
    diario_excecao("resumo da live");
  }
}

}  // namespace principal
