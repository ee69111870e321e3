#include "principal/partida/dados_live_programa.hpp"

#include "modulos/registro.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/progs_pc.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/card.hpp"
#include "principal/dados_live/demo.hpp"
#include "principal/dados_live/numeros_live.hpp"
#include "principal/dados_live/plataformas_live.hpp"
#include "principal/dados_live/quadro_erros.hpp"
#include "principal/mundo/mundo_novo.hpp"
#include "principal/mundo/stronghold.hpp"
#include "principal/livepix/painel_livepix.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/partida/bandeja.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/partida/ferramentas_programa.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "principal/partida/relatorios_programa.hpp"
#include "programa/pc/medidor_sistema.hpp"
#include "programa/pc/programas_pc.hpp"
#include "principal/painel/servidor_celular.hpp"
#include "principal/partida/celular_janelas_programa.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

// A module service answering a JSON value, looked up at each use; null while none offers it.
json servico_json(const char* nome) {
  modulos::Registro* r = MODS();
  if (!r) return json();
  const auto* f = r->ctx().servicos.achar<json()>(nome);
  if (!f || !*f) return json();
  return (*f)();
}

}  // namespace

FontesFoto fontes_da_foto() {
  FontesFoto f;
  f.arquivo_acoes = [] { return acoes_arquivo(*CFG().ler(), ACOES_PATH, ACOES_BEDROCK_PATH); };
  f.bandeja_atualizar = [](bool ao_vivo, double s) { bandeja_atualizar(ao_vivo, s); };
  f.modulos = [](const modulos::EstadosGuardados* g) { return modulos_estado_painel(g); };
  f.demo_ativo = [] { return demo_ativo(); };
  // The world tools: the stronghold search, the new-world card and what was last created.
  f.stronghold = [] {
    const EstadoSH sh = SH().copia();
    return json{{"estado", sh.estado}, {"msg", sh.msg}, {"buscando", sh.buscando}};
  };
  f.mundo_info = [](const json& cfg) { return mundo_info(cfg); };
  f.mundo_estado = [] {
    const EstadoMundo m = MUNDO().copia();
    return json{{"ultimo", m.ultimo ? json(*m.ultimo) : json(nullptr)},
                {"quando", m.quando},
                {"msg", m.msg},
                {"ok", m.ok ? json(*m.ok) : json(nullptr)},
                {"aguardando", m.aguardando}};
  };
  f.livepix = [](const json& cfg) { return livepix::livepix_snapshot(cfg); };
  f.mundo_aberto = [] { MUNDO().mudar([](EstadoMundo& m) { m.aguardando = false; }); };
  // The PC probes: the system meter (one reading serves 2 s) and the companion-program search.
  f.sistema = [] { return programa::medidor_sistema::para_json(programa::medidor_sistema::ler()); };
  f.programas_pc = [] { return programa::programas_pc::estado_para_painel(PROGS_PC()); };
  f.atalhos_estado = [] { return atalhos_estado_atual(); };
  // The phone access and the panel's windows.
  f.celular = [](const json& cfg) { return _cel_estado(cfg); };
  f.janela = [](const json& cfg) { return JANELAS()->_janela_estado(cfg); };
  f.relatos = [] { return destino_dos_relatos(); };
  return f;
}

namespace {

const FontesFoto& fontes_fixas() {
  static const FontesFoto fontes = fontes_da_foto();
  return fontes;
}

}  // namespace

std::string foto_do_programa() {
  State* s = estado_da_partida();
  if (!s) return std::string();
  return painel_montar_bytes(*s, fontes_fixas());
}

void ligar_dados_live() {
  GANCHOS.painel_erro = [](std::string_view tag, std::string_view msg, const Evento* ev) { painel_erro(tag, msg, ev); };
  quadro_aviso_bandeja.ligar([](std::string_view texto, std::string_view chave) { bandeja_aviso(texto, false, chave); });
  chat_resumo_live.ligar([] { return servico_json("chat_resumo"); });
  espectadores_plat.ligar([] {
    json r = servico_json("espectadores_plat");
    return r.is_object() ? r : json::object();
  });
  card_evento_plataforma.ligar([](const json& evento) { card_evento_plataforma_contar(evento); });
  montar_foto_painel.ligar(foto_do_programa);
  manter_foto_painel.ligar([] {
    if (State* s = estado_da_partida()) painel_manter(*s, fontes_fixas());
  });
  // The card and the community balloon answer the panel's request threads.
  card_dados.ligar([](const json& cfg) -> RespostaOpcional { return card_dados_cfg(cfg); });
  comunidade_dados.ligar([](const json& cfg) -> RespostaOpcional { return comunidade_dados_cfg(cfg); });
  card_imagem_salvar.ligar([](const json& corpo) -> RespostaOpcional { return card_imagem_salvar_corpo(corpo); });
  card_salvar.ligar([](const json&, const json& corpo) -> RespostaOpcional { return card_salvar_corpo(corpo); });
  card_link.ligar([](const json&, const json& corpo) -> RespostaOpcional { return card_link_corpo(corpo); });
  // The demo: started on the loop unless one runs there already; the stop only clears the flag.
  demo_iniciar.ligar([] {
    if (!demo_reservar()) return false;
    try {
      nucleo::postar_no_loop([] { nucleo::spawn(demo_rodar()); });
    } catch (...) {
      demo_desligar();
      throw;
    }
    return true;
  });
  demo_parar.ligar(demo_desligar);
  demo_chat_adicionar.ligar([](const json& m) {
    modulos::Registro* r = MODS();
    if (!r) return false;
    // The chat module's own intake: it stores the line and answers it, or none when it drops it.
    const auto* f = r->ctx().servicos.achar<std::optional<json>(const json&)>("chat_adicionar");
    if (!f || !*f) return false;
    return (*f)(m).has_value();
  });
}

}  // namespace principal
