// The dispatcher's table and the world tools' view of the program; apart from the rest of the
// composition, whose unit alone took more memory to compile than a build job is given.
#include "principal/partida/mesa_programa.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "principal/config/config.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/console/comandos.hpp"
#include "principal/diagnostico/ambiente_mc.hpp"
#include "principal/diagnostico/reinicio.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/mundo/mundo_novo.hpp"
#include "principal/mundo/stronghold.hpp"
#include "principal/mundo/zonas_mundo.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "modulos/registro.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "principal/rodada/state.hpp"
#include "modulos/tabela.hpp"

namespace principal {

// What the world tools reach of the program: the settings store, the console, the game channel,
// the game watch. One for the program, shared by the console's words and the long tasks.
std::shared_ptr<const AmbienteMundo> ambiente_mundo() {
  static const std::shared_ptr<const AmbienteMundo> a = [] {
    auto m = std::make_shared<AmbienteMundo>();
    m->config = &CFG();
    m->salvar = [](const json& cfg) { save_config(cfg); };
    m->log = [](std::string_view t) { log(t); };
    m->imprimir = [](std::string_view t) { std::cout << t << std::endl; };
    m->posicao = [](const json& cfg) { return get_player_pos(cfg); };
    m->run = [](std::shared_ptr<const json> cfg, std::string cmd, int retries) {
      return run_cmd(std::move(cfg), std::move(cmd), retries);
    };
    m->diario = [](std::string_view tag, std::string_view msg, bool p) { diario(tag, msg, p); };
    m->jogo_responde = [] { return MCV().mc_ok(); };
    m->linhas_locate = [] { return MCV().ler(&DadosMCV::locate); };
    m->consumir_locate = [](const std::pair<double, std::string>& l) {
      MCV().mudar([&](DadosMCV& d) {
        auto it = std::find(d.locate.begin(), d.locate.end(), l);
        if (it != d.locate.end()) d.locate.erase(it);
      });
    };
    m->segue_log = [] { return MCV().ler(&DadosMCV::log).has_value(); };
    m->mundo_atual = [] { return _mundo_atual(); };
    m->jogador_log = []() -> std::optional<std::tuple<std::string, double, bool>> {
      auto j = MCV().ler(&DadosMCV::jogador_log);
      if (!j) return std::nullopt;
      return std::tuple(j->nome, j->t, j->local);
    };
    m->medir_vivo = [](std::shared_ptr<const json> cfg) -> nucleo::awaitable<void> {
      sh_vivo_esquecer();
      co_await sh_vivo_atualizar(*cfg);
    };
    AmbienteMundo* bruto = m.get();
    m->proteger_stronghold = [bruto](std::vector<std::string> args) {
      return cmd_proteger_stronghold(*bruto, std::move(args));
    };
    return std::shared_ptr<const AmbienteMundo>(std::move(m));
  }();
  return a;
}

// The dispatcher's table over the run state, with the start of the run as the program makes it.
std::shared_ptr<MesaComandos> mesa_da_partida() {
  EstradaAoVivo& e = estrada_do_programa();
  auto m = mesa_do_programa(e.state(), CFG(), &e.ao_vivo());
  m->iniciar_agora = [](std::string origem) {
    return iniciar_agora(alvo_inicio(estrada_do_programa().state()), std::move(origem), dependencias_inicio());
  };
  // The game-log watch: the log being read and the game's folder, and `mclog <pasta>` looking again.
  m->mclog_atual.ligar([]() -> std::optional<std::pair<std::string, std::string>> {
    auto d = MCV().copia();
    if (!d.log) return std::nullopt;
    return std::pair(d.log->string(), d.raiz ? d.raiz->string() : std::string());
  });
  m->mclog_procurar_de_novo.ligar([] {
    MCV().mudar([](DadosMCV& d) {
      d.force = true;
      d.log.reset();
    });
  });
  m->instalar_mod_corrigido.ligar([](const json& cfg) { return instalar_mod_corrigido(cfg); });
  m->reiniciar_programa.ligar([](std::string motivo) { return reiniciar_programa(estrada_do_programa().state(), std::move(motivo)); });
  // The world tools: zones, strongholds, the in-game checks, new worlds.
  std::shared_ptr<const AmbienteMundo> mundo = ambiente_mundo();
  m->show_zones.ligar([mundo](const json& cfg) { show_zones(*mundo, cfg); });
  m->cmd_proteger.ligar([mundo](std::vector<std::string> args) { return cmd_proteger(*mundo, std::move(args)); });
  m->cmd_verificar.ligar([mundo] { return cmd_verificar(*mundo); });
  m->cmd_chunk.ligar([mundo] { return cmd_chunk(*mundo); });
  // The table's own log is read when the command runs: the dispatcher fills it on its first line,
  // after this wiring, so a copy taken here would be empty.
  m->cmd_mundo.ligar([mesa = m.get()] {
    SaidaMundo saida;
    saida.log = [mesa](std::string_view t) {
      if (mesa->log)
        mesa->log(t);
      else
        log(t);
    };
    saida.diario = [](std::string_view tag, std::string_view msg, bool p) { diario(tag, msg, p); };
    // The new world goes to the modules: packs installed, protection, the game reopened in it.
    if (modulos::Registro* mods = MODS())
      saida.anunciar = [mods](const std::string& nome, const std::string& pasta) {
        mods->ctx().emitir("mundo_criado", json{{"nome", nome}, {"pasta", pasta}});
      };
    return cmd_mundo(mesa->config.ler(), std::move(saida));
  });
  m->mundo_esquecer_cache.ligar([] { MUNDO().mudar([](EstadoMundo& d) { d.cache.reset(); }); });
  // The modules' words come first (the registry is loaded before the console starts).
  if (modulos::Registro* mods = MODS()) {
    m->modulos_comando = [mods](const std::string& cmd, const std::vector<std::string>& args) {
      return mods->comando(cmd, args);
    };
    m->modulos_ajuda = [mods] { return mods->ajuda(); };
  }
  return m;
}

}  // namespace principal
