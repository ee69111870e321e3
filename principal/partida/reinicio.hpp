// The program's restart in place: warn the players, wait, save the settings, write the closing
// lines, start a fresh copy of the program (or, for an update, the swapper command the update
// engine prepared) and end this process with exit code 77. The steps are kept apart from the
// platform so that tests can follow them with fakes.
//
//   co_await executar_reinicio(pecas_de_reinicio_do_programa(), "cópia de segurança restaurada", 2.0, false);
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/tarefas.hpp"
#include "principal/partida/relancar.hpp"

namespace principal {

inline constexpr int CODIGO_REINICIO = 77;

// The reason as every line of the restart writes it: runs of white space as one blank, trimmed, at
// most 90 characters; empty becomes "correção rápida".
std::string motivo_do_reinicio(std::string_view motivo);

// The game command that announces the restart (separators ", " and ": ", text as it stands).
std::string anuncio_do_reinicio(const std::string& espera, const std::string& motivo);

// What the restart asks of the program and the platform.
struct PecasReinicio {
  std::function<void(std::string_view)> log;
  std::function<void(std::string_view tag, std::string_view msg, bool problema)> diario;
  // Sends one game command, one attempt; failures are the sender's to swallow.
  std::function<nucleo::awaitable<void>(std::string cmd)> anunciar;
  std::function<nucleo::awaitable<void>(double segundos)> esperar;
  // Blocks the loop: after the closing lines no other task may act before the process ends.
  std::function<void(double segundos)> pausar;
  std::function<void()> salvar_config;
  std::function<bool()> iniciado;  // the run is started (the new copy resumes it)
  bool sem_janela = true;          // this copy runs windowless
  long pid = 0;
  std::function<void(std::string)> definir_fim;
  // The final live report, then the diary's closing lines.
  std::function<void()> fechar_registros;
  // Asks the program's own windows to close; how many it asked.
  std::function<int()> fechar_janelas;
  // Starts `cmd` detached in `pasta` with `extra` added to our environment; throws with the
  // failure's text when it cannot.
  std::function<void(const std::vector<std::string>& cmd, const std::filesystem::path& pasta, const Ambiente& extra)>
      lancar;
  std::vector<std::string> comando_programa;  // a plain restart: the program and its arguments
  std::filesystem::path base;
  // Ends the process at once with the code (no exit handlers); never returns.
  std::function<void(int codigo)> sair;
};

// Runs the restart on the event loop. A failure before the closing lines (the diary, the
// environment) reaches the caller and the program goes on; after them the process always ends.
nucleo::awaitable<void> executar_reinicio(PecasReinicio p, std::string motivo, double espera = 5.0,
                                           bool salvar = true,
                                           std::optional<std::vector<std::string>> comando = std::nullopt);

// The pieces of the running program.
PecasReinicio pecas_de_reinicio_do_programa();

}  // namespace principal
