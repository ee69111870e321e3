#include "principal/partida/ligacoes_jogo.hpp"

#include "principal/comum/mcv.hpp"
#include "principal/config/nick.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/mc/log_mc.hpp"
#include "principal/mc/pasta_jogo.hpp"
#include "principal/mc/vigias_mc.hpp"
#include "principal/rodada/pedido_bloco.hpp"
#include "principal/rodada/vigias.hpp"

namespace principal {

using json = nlohmann::ordered_json;

programa::mod_vantiro::Ponte& PONTE_MOD() {
  static auto* p = new programa::mod_vantiro::Ponte();
  return *p;
}

void ligar_jogo_java() {
  DetectorMod d;
  d.pasta_jogo = [](const json& cfg) -> std::optional<std::filesystem::path> {
    PastaMC a = mc_achar(cfg);
    if (!a.achou()) return std::nullopt;
    return a.raiz;
  };
  d.cliente = [](const std::string& base, const std::optional<std::filesystem::path>& raiz,
                 const std::optional<std::string>& info_v1) { return PONTE_MOD().cliente(base, raiz, info_v1); };
  definir_detector_mod(std::move(d));
  programa::mod_vantiro::AVISO_MOD.ligar([](std::string_view t) { diario("MOD", t, true); });

  definir_cliente_troca([](const json& cfg) -> std::optional<ClienteTroca> {
    std::shared_ptr<ClienteMod> cli = mod_vantiro(cfg);
    if (!cli) return std::nullopt;
    ClienteTroca c;
    c.pedido_troca = [](const json& cfg, const std::string& bid, const std::vector<std::string>& extras,
                        bool proteger_lava) {
      return programa::mod_vantiro::pedido_troca(cfg, bid, extras, false, proteger_lava);
    };
    c.acao = [cli](const json& pedido) { return cli->acao(pedido); };
    c.esperar_acao = [cli](const json& id, double limite) { return cli->esperar_acao(id, limite); };
    return c;
  });

  definir_contador_mortes([] { return MCV().ler(&DadosMCV::morte_n); });

  sugestao_do_jogo = [](const json& cfg) -> std::string {
    PastaMC a = mc_achar(cfg);
    if (!a.achou()) return "";
    auto j = _mc_jogador_no_log(a.log);
    return j ? j->first : std::string();
  };
}

void tarefas_vigia_mc(std::vector<TarefaLonga>& t) {
  t.push_back({"vigia_mc_log", [] { return vigia_mc_log(fontes_vigia_padrao()); }, false});
  t.push_back({"vigia_mc_ping", [] { return vigia_mc_ping(fontes_vigia_padrao()); }, false});
}

}  // namespace principal
