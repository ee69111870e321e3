// The program restarting itself in place: it warns the players in the game, waits, saves the
// settings, starts a fresh copy of itself (or, for an update, the swapper), and only then writes
// the final live report and the diary's closing lines and ends with exit code 77. A restart never
// leaves the streamer without a program: when nothing could be started, it says so (console,
// diary, tray) and this copy goes on running.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

class State;

// The program's own windows asked to close before the update swapper starts: how many it asked.
inline nucleo::Gancho<int()> fechar_janelas{"fechar_janelas", "janelas_proprias", 0};
// One notice by the tray icon.
inline nucleo::Gancho<void(const std::string& texto)> aviso_bandeja{"aviso_bandeja", "processo"};
// The update engine's confirmation that the version it installed opened (true when one was
// pending for this version).
inline nucleo::Gancho<bool(const std::string& versao)> confirmar_atualizacao{"confirmar_atualizacao", "atualizador",
                                                                            false};

using AmbienteProcesso = std::map<std::string, std::string>;

// What a restart reaches; dependencias_reinicio gives the program's own, tests replace any part.
struct DependenciasReinicio {
  std::function<std::shared_ptr<const nlohmann::ordered_json>()> cfg;
  std::function<bool()> iniciado;
  // One game command, one attempt: the announcement.
  std::function<nucleo::awaitable<void>(std::shared_ptr<const nlohmann::ordered_json> cfg, std::string cmd)> anunciar;
  std::function<void(const nlohmann::ordered_json& cfg)> salvar;
  std::function<void(std::string_view texto)> log;
  std::function<void(std::string_view tag, std::string_view texto, bool flag)> diario;
  std::function<void(const std::string& motivo)> definir_fim;
  std::function<void()> relatorio_final;
  std::function<void()> diario_final;
  std::function<void(const std::string& texto)> aviso_bandeja;
  std::function<int()> fechar_janelas;
  // Starts a program detached (a session of its own, the null device as its standard files, none
  // of ours open) and never waits for it; throws with the failure's text.
  std::function<void(const std::vector<std::string>& cmd, const std::filesystem::path& pasta,
                     const AmbienteProcesso& ambiente)>
      iniciar;
  // The update swapper's command looked at once more just before it starts; throws with what
  // differs, and then the current version is started instead.
  std::function<void(const std::vector<std::string>& cmd)> conferir_troca;
  // Ends the process at once with that code, running no exit handlers.
  std::function<void(int codigo)> sair;
  std::function<std::vector<std::string>()> comando_programa;  // the program itself
  std::function<AmbienteProcesso()> ambiente;                 // this process's whole environment
  long pid = 0;
  bool sem_janela = true;
  // Said on our console once the new copy runs, when the streamer talks to this copy through a
  // terminal: the new one starts detached from it (empty: nothing said).
  std::string aviso_sem_terminal;
  std::filesystem::path base;  // working folder of a plain restart
};
DependenciasReinicio dependencias_reinicio(State& state);

// The reason as every line of the restart writes it: blanks collapsed, trimmed, at most 90
// characters, "correção rápida" when nothing is left.
std::string motivo_do_reinicio(std::string_view motivo);

// The environment of the new copy (or the swapper): ours plus the hand-over entries.
AmbienteProcesso ambiente_do_reinicio(AmbienteProcesso base, long pid, const std::string& motivo, bool retomar,
                                      bool sem_janela);

// The restart (loop thread). It returns only when nothing could be started (or a step before
// the start failed, which then reaches the caller); otherwise the process ends with 77.
// `comando`: the update swapper's command line to start instead of the program.
nucleo::awaitable<void> reiniciar_programa(DependenciasReinicio d, std::string motivo = {}, double espera = 5,
                                           bool salvar = true,
                                           std::optional<std::vector<std::string>> comando = std::nullopt);
nucleo::awaitable<void> reiniciar_programa(State& state, std::string motivo = {}, double espera = 5,
                                           bool salvar = true,
                                           std::optional<std::vector<std::string>> comando = std::nullopt);

// A copy that an update has just installed tells the swapper that it opened (the built program
// only). Loop thread, once per run, at the panel's start.
void _confirmar_atualizacao();

}  // namespace principal
