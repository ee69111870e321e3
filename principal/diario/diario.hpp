// The diary: the one entry point through which the main program records what happened.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace principal {

// One diary entry. `flag` marks a problem ("!!"); `contar` (default: same as `flag`) counts it as a
// failure of the run; `limite` cuts the indented text; `problema` false keeps a marked entry out of
// the problems file.
void diario(std::string_view tag, std::string_view msg, bool flag = false,
            std::optional<bool> contar = std::nullopt, std::size_t limite = 4000,
            bool problema = true);

struct Evento;
// The same for a caller that already read the current event and the wall clock (`t`, seconds
// since the epoch): each game command's line.
void diario_de(const std::shared_ptr<Evento>& ev, double t, std::string_view tag, std::string_view msg,
               bool flag = false, std::optional<bool> contar = std::nullopt, std::size_t limite = 4000,
               bool problema = true);

// Inside a catch handler: a counted problem entry with the failure being handled.
void diario_excecao(std::string_view onde);
// Inside a catch handler: a problem entry "texto + the failure's reason in Portuguese"; its type
// and full text go to the diary file alone (diario_da_falha).
// `motivo`: the reason another line on screen already gives (empty: motivo_da_falha's).
void diario_falha(std::string_view tag, const std::string& texto, const std::string& motivo = {});

// A console line that also reaches the diary.
void log(std::string_view texto);
// A console line whose diary copy says more: a failure's reason in Portuguese on screen, the
// library's own words beside it in the diary only.
void log(std::string_view tela, std::string_view no_diario);

// A console-style line written to the diary only, on one line as the console writes it; never
// fails.
void log_file(std::string_view texto);

// From now until the loop's next turn after the tasks this turn wakes (nucleo::depois_da_volta),
// this thread's console lines and diary entries are composed, timed and kept in order as always,
// but go out then, in one write each: a live event's frame, its intake and the request it starts
// reach their first game command without waiting for the terminal or the disk. Only on a loop's
// thread; elsewhere nothing is held back.
void adiar_escritas();
// The same until the handlers queued now have run: the game commands whose answers one wake-up of
// the loop brings write their lines together.
void adiar_escritas_nesta_volta();
// Writes what adiar_escritas held back (the exit's flushes and the closing lines call it too).
void descarregar_escritas();

// Service secrets replaced by "***": the labelled patterns, and every value registered below.
std::string _ocultar(std::string_view t);

// Code that holds a secret registers its current value under a name of their own; a new value
// under the same name replaces the old one, an empty value forgets it. Values shorter than 4
// characters are not masked (they would blank out ordinary words).
void registrar_segredo(std::string_view nome, std::string_view valor);

// The diary tag that a console line gets from its wording, and whether it is a problem; empty when
// the line does not go to the diary. Raises the chat counters.
std::optional<std::pair<std::string, bool>> _classificar_log(std::string_view msg);

// Per-thread switch: while set, the output capture copies nothing that this thread prints.
bool& tl_off();

// One entry and its timeline form, composed for a given wall-clock time (seconds since the epoch).
std::string compor_entrada(double t, bool flag, std::optional<long long> ev, std::string_view tag,
                           std::string_view texto_mascarado, std::size_t limite = 4000);
// The same entry written over `r` (its room reused).
void compor_entrada_em(std::string& r, double t, bool flag, std::optional<long long> ev, std::string_view tag,
                       std::string_view texto_mascarado, std::size_t limite = 4000);
std::string compor_timeline(double t, bool flag, std::string_view tag,
                            std::string_view texto_mascarado);

}  // namespace principal
