// The update swapper's run: waits for the old program, swaps the program folders, starts the
// program again and puts the previous version back when the new one gives no sign of life.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trocador/sistema.hpp"

namespace trocador {

// The run's time constants in seconds. The program uses these values; a test build of the
// executable links shorter ones.
struct Tempos {
  double espera_total = 90;         // ESPERA_TOTAL: one folder move retried while it is held
  double pausa = 0.5;               // PAUSA: between two polls or tries
  double espera_fechar = 120;       // ESPERA_FECHAR: the old program's end
  double espera_confirmacao = 240;  // ESPERA_CONFIRMACAO: the new version's sign of life
  double folga_apos_fechar = 2.0;   // FOLGA_APOS_FECHAR: after the waited-for process ended
  double espera_fim_nova = 30;      // the closed new version's end, in a rollback
};
// The constants this executable was linked with (trocador/tempos.cpp, or the test build's).
extern const Tempos TEMPOS;

// The service file's fields as the run uses them; empty texts and 0 mean "none".
struct Servico {
  std::optional<std::string> alvo, nova, anterior;
  std::string relancar, marcador, log, confirmacao, confirmar_versao;
  long long esperar_pid = 0;
};

// Reads the service file's text (a leading byte-order mark allowed). Returns the fields, or the
// kind and message of the failure for the "ilegivel" line.
struct LeituraServico {
  std::optional<Servico> servico;
  std::string tipo_erro, erro;
};
LeituraServico ler_servico(const std::string& texto);

// One log line: "HH:MM:SS text" and CR LF, appended; a failure loses the line silently.
void registrar(Sistema& s, const std::string& log, const std::string& texto);

// Waits for a process to end (true), or until the limit (false). No id: true at once.
bool esperar_fechar(Sistema& s, const Tempos& t, long long pid, const std::string& log,
                    std::optional<double> limite = std::nullopt);

// Moves one folder, trying again while it is held until `espera_total`, copying when the
// destination is on another drive. The failure it gives up on is returned, after its log line.
std::optional<Falha> mover_com_espera(Sistema& s, const Tempos& t, const std::string& origem,
                                      const std::string& destino, const std::string& log);

// The folder swap: 0 (the new version in place), 2 (no new folder), 3 (the current folder could
// not be set aside) or 4 (the new folder could not be put in place).
int trocar(Sistema& s, const Tempos& t, const Servico& servico, const std::string& log);

// Starts `relancar` detached, or nothing when it names no file.
std::optional<Processo> abrir_programa(Sistema& s, const std::string& relancar, const std::string& log);
bool esperar_confirmacao(Sistema& s, const Tempos& t, const std::string& arquivo,
                         const std::string& versao, const std::string& log);
// The rollback after no sign of life (or a new version that would not start): 6 or 7. `motivo` is
// the line that opens it; empty, the no-sign-of-life line.
int voltar_anterior(Sistema& s, const Tempos& t, const Servico& servico,
                    std::optional<Processo>& processo, const std::string& log, const std::string& motivo = "");

// The whole run: the command line without the program's name, and the exit code 0 to 7. After
// the service file's path, an argument ARG_HASH_SERVICO + 64 hex digits binds that file: other
// bytes end the run with 1 before a field is read.
inline constexpr std::string_view ARG_HASH_SERVICO = "--sha256=";
int principal(Sistema& s, const Tempos& t, const std::vector<std::string>& argumentos);

}  // namespace trocador
