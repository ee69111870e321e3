// The parts of the program this build holds, each named as its hooks name it. A part is added here
// once the running program reaches it; from then on the self-test fails while any hook it must plug
// is unplugged, and the diary marks such a hook as a problem when it is first called.
#pragma once
#include <algorithm>
#include <string_view>
#include <vector>

#include "nucleo/gancho.hpp"

namespace principal {

inline const std::vector<std::string_view> PARTES_PRONTAS = {
    nucleo::PARTE_NUCLEO,     // the runtime's and the library pieces' hooks
    "partida",                // start-up, configuration and diary
    "dados",                  // data folders, default settings, backup, black box and vault
    "processo",               // main loop and process lifetime
    "jogo",                   // game command channel and command builders
    "blocos",                 // block vocabulary
    "rodada",                 // run state and chat intake
    "ao_vivo",                // TikFinity link and live-event dispatch
    "pedidos_bloco",          // block requests and workers
    "acoes",                  // gift catalog and actions file
    "motor_acoes",            // action engine
    "comemoracoes",           // on-screen celebrations
    "console",                // console commands
    "painel",                 // panel HTTP server
    "dados_live",             // live data and panel state
    "chat_fontes",            // chat and platform-event sources
    "chat",                   // unified chat (the module "chat")
    "streamerbot",            // Streamer.bot link
    "streamerbot_mensagens",  // Streamer.bot messages and platform events
    "comandos_vocabulario",   // Commands mode: vocabulary
    "comandos_interprete",    // Commands mode: interpreter and command builder
    "modo_comandos",          // Commands mode module and block list
    "aleatorio",              // random-drops logic
    "modos_drops_mobs",       // Drops and Mobs mode modules
    "mundo_ajudantes",        // world helpers
    "mundo",                  // world tools
    "acoes_editor",           // actions editor and migrations
    "bedrock_tradutor",       // Java-to-Bedrock command translator
    "bedrock_ponte",          // Bedrock bridge, its add-on and the substitute mod client
    "overlays",               // OBS alerts, viewer counter, sounds and death counter (modules)
    "livepix",                // LivePix donations
    "sondas_pc",              // system meter and the companion-program search
    "diagnostico",            // diagnostics and the game watch
    "relatos",                // live summary, lists of lives, error reports and usage data
    "atualizacao",            // update module, presence and signatures
    "atualizador",            // update engine: download, checks, self-test, hand-over, undo
    "janelas_proprias",       // the panel and floating-chat windows of the program's own
    "ferramentas",            // desk tools: hotkeys, action wizard, ready-made actions, floating chat, mini-player
    "janela_win",             // Windows integration (windows, rights, firewall) and the tray card
    "celular_janelas",        // phone access and the panel's windows
};

inline bool parte_pronta(std::string_view parte) {
  return std::find(PARTES_PRONTAS.begin(), PARTES_PRONTAS.end(), parte) != PARTES_PRONTAS.end();
}

}  // namespace principal
