#include "principal/partida/ligacoes_jogo.hpp"

#include "principal/acoes/corpo_acao.hpp"
#include "principal/acoes/jaula.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/config/nick.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/mc/log_mc.hpp"
#include "principal/mc/pasta_jogo.hpp"
#include "principal/mc/vigias_mc.hpp"
#include "principal/rodada/pedido_bloco.hpp"
#include "principal/rodada/vigias.hpp"
#include "programa/bedrock/ponte/cliente_bedrock.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"

namespace principal {

using json = nlohmann::ordered_json;

programa::mod_vantiro::Ponte& PONTE_MOD() {
  static auto* p = new programa::mod_vantiro::Ponte();
  return *p;
}

namespace {

// The block swap through the companion mod's client, or nothing without one.
std::optional<ClienteTroca> troca_do_cliente(std::shared_ptr<ClienteMod> cli) {
  if (!cli) return std::nullopt;
  // A Bedrock world without the add-on: the request goes by the fill commands alone, with one
  // announcement, instead of first trying an order nobody carries out.
  if (programa::bedrock::sem_pacote(cli.get())) return std::nullopt;
  ClienteTroca c;
  c.pedido_troca = [](const json& cfg, const std::string& bid, const std::vector<std::string>& extras,
                      bool proteger_lava) {
    return programa::mod_vantiro::pedido_troca(cfg, bid, extras, false, proteger_lava);
  };
  c.acao = [cli](const json& pedido) { return cli->acao(pedido); };
  c.esperar_acao = [cli](const json& id, double limite) { return cli->esperar_acao(id, limite); };
  return c;
}

}  // namespace

void ligar_jogo_java() {
  DetectorMod d;
  d.pasta_jogo = [](const json& cfg) -> std::optional<std::filesystem::path> {
    PastaMC a = mc_achar(cfg);
    if (!a.achou()) return std::nullopt;
    return a.raiz;
  };
  d.cliente = [](const std::string& base, const std::optional<std::filesystem::path>& raiz,
                 const std::optional<std::string>& info_v1) { return PONTE_MOD().cliente(base, raiz, info_v1); };
  d.em_cache = [] { return PONTE_MOD().em_cache(); };
  d.fresco = [](double idade) { return PONTE_MOD().em_cache(idade).has_value(); };
  d.decidir = [](const std::string& base, const std::optional<std::filesystem::path>& raiz) {
    PONTE_MOD().cliente(base, raiz, std::nullopt, 0.0);
  };
  detector_mod.ligar([d = std::make_shared<const DetectorMod>(std::move(d))] { return d; });
  programa::mod_vantiro::AVISO_MOD.ligar([](std::string_view t) { diario("MOD", t, true); });

  cliente_troca.ligar([](const json& cfg) { return troca_do_cliente(mod_vantiro(cfg)); });
  cliente_troca_sem_espera.ligar([](const json& cfg) -> std::optional<std::optional<ClienteTroca>> {
    if (auto cli = mod_vantiro_sem_espera(cfg)) return troca_do_cliente(std::move(*cli));
    return std::nullopt;
  });

  sugestao_do_jogo.ligar([](const json& cfg) -> std::string {
    PastaMC a = mc_achar(cfg);
    if (!a.achou()) return "";
    auto j = _mc_jogador_no_log(a.log);
    return j ? j->first : std::string();
  });
}

void ligar_jaula_bedrock(ServicosJaula& sv) {
  auto p = programa::bedrock::ponte_jogo();
  sv.ponte_ativo = [p] { return p->ativo(); };
  sv.ponte_jaula = [p](double seg, std::string quem, std::string presente) { return p->jaula(seg, quem, presente); };
}

void ligar_jogo_bedrock() {
  // Every Java line on the Bedrock road goes through the translator.
  programa::bedrock::traduzir_bedrock.ligar(programa::bedrock::traduzir);
  // The bridge lives for the whole run: its functions hold it by address.
  programa::bedrock::PonteJogo* p = programa::bedrock::ponte_jogo().get();
  auto b = std::make_shared<PonteBedrock>();
  b->ativo = [p] { return p->ativo(); };
  b->info_v1 = [p] { return p->info_v1(); };
  b->exec = [p](const json& cfg, const std::string& linha) { return p->exec(cfg, linha); };
  b->exec_comecado = [p](const json& cfg, const std::string& linha) { return p->exec_comecado(cfg, linha); };
  b->cliente = [p] { return p->cliente(); };
  b->calado_desde = [p] { return p->calado_desde(); };
  ponte_bedrock.ligar([b = std::shared_ptr<const PonteBedrock>(std::move(b))] { return b; });
  // The action runner's services until the module system makes them again with the same hooks.
  ligar_jaula_bedrock(SERVICOS_ACAO().jaula);
}

void tarefas_vigia_mc(std::vector<TarefaLonga>& t) {
  t.push_back({"vigia_mc_log", [] { return vigia_mc_log(fontes_vigia_padrao()); }, false});
  t.push_back({"vigia_mc_ping", [] { return vigia_mc_ping(fontes_vigia_padrao()); }, false});
  t.push_back({"vigia_mc_esperas", [] { return vigia_mc_esperas(fontes_vigia_padrao()); }, false});
}

}  // namespace principal
