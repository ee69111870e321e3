#include "principal/partida/diagnostico_programa.hpp"

#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/listas_painel.hpp"
#include "principal/diagnostico/contexto_relato.hpp"
#include "principal/diagnostico/relatorio.hpp"
#include "principal/diagnostico/reinicio.hpp"
#include "principal/diagnostico/ambiente_mc.hpp"
#include "principal/diagnostico/vigia_crash.hpp"
#include "principal/diario/cabecalho.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/mc/vigias_mc.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/partida/bandeja.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/partida/partida.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/relatorios_programa.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/caixa_preta.hpp"
#include "programa/pc/medidor_sistema.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

State* estado_ou_nada() { return estado_da_partida(); }

}  // namespace

void ligar_diagnostico() {
  // The live report: every second minute, at the end and before a restart.
  definir_cfg_do_relatorio([]() -> std::shared_ptr<const json> {
    State* s = estado_ou_nada();
    return s ? s->cfg() : nullptr;
  });
  GANCHOS.escrever_relatorio = [](bool final) { escrever_relatorio(final); };
  // The crash watch, with the run's block names for the reports' blocks.
  mc_ver_crashes.ligar([](bool anterior, std::optional<double> desde) {
    State* s = estado_ou_nada();
    return _mc_ver_crashes(s ? s->dicionario() : nullptr, anterior, desde.value_or(0.0));
  });
  // Each command's answer, or the game's refusal, sets the game's state at once (the probe runs
  // every 5 s).
  jogo_mostrou.ligar([](bool respondeu, const std::string& motivo, double saiu) {
    static const FontesVigiaMC fontes = fontes_vigia_padrao();
    mc_resultado_comando(fontes, respondeu, motivo, saiu);
  });
  comando_saiu.ligar([] { mc_comando_saiu(); });
  // The context every error report is filed with.
  contexto_relato.ligar([] { return _contexto_relato(); });
  // The computer's memory in the error reports' context: the system meter's latest reading.
  memoria_do_computador.ligar([]() -> std::optional<MemoriaDoComputador> {
    const auto l = programa::medidor_sistema::ler();
    if (!l.ram_total_mb || !l.ram_usada_mb || *l.ram_total_mb <= 0) return std::nullopt;
    constexpr std::uint64_t MIB = 1024 * 1024;
    MemoriaDoComputador m;
    m.total = static_cast<std::uint64_t>(*l.ram_total_mb) * MIB;
    m.livre = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *l.ram_total_mb - *l.ram_usada_mb)) * MIB;
    m.carga = static_cast<int>(l.ram_pct.value_or(0));
    return m;
  });
  // The restart: the console's word, the panel's restored backup, the modules' context.
  reinicio_programa.ligar([]() -> Reinicio {
    return [](std::string motivo, std::optional<std::vector<std::string>> comando) {
      return reiniciar_programa(estrada_do_programa().state(), std::move(motivo), 5, true, std::move(comando));
    };
  });
  painel_reiniciar.ligar([](const std::string& motivo, double espera, bool salvar) {
    try {
      nucleo::postar_no_loop([motivo, espera, salvar] {
        auto r = reiniciar_programa(estrada_do_programa().state(), motivo, espera, salvar);
        nucleo::spawn(std::move(r), nullptr, "reiniciar");
      });
    } catch (...) {
      diario("REINICIO", "não consegui pedir o reinício (" + motivo + "): o programa está fechando", true);
    }
  });
  aviso_bandeja.ligar([](const std::string& t) { bandeja_aviso(t, true); });
  // The previous run's fall: the black box's last minutes of that run.
  caixa_da_vez_anterior.ligar([]() -> std::string {
    programa::CaixaPreta* c = caixa_preta_da_partida();
    return c ? programa::em_texto(c->da_vez_anterior(600)) : std::string();
  });
  definir_fontes_contexto_relato({[](double segundos) {
    programa::CaixaPreta* c = caixa_preta_da_partida();
    return c ? c->ultimos(segundos) : std::vector<json>();
  }});
}

void tarefas_diagnostico(std::vector<TarefaLonga>& t) {
  t.push_back({"vigia_ambiente",
               [] {
                 return vigia_ambiente([]() -> std::shared_ptr<const json> {
                   State* s = estado_ou_nada();
                   return s ? s->cfg() : CFG().ler();
                 });
               },
               false});
}

}  // namespace principal
