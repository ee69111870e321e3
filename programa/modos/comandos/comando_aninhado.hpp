// The commands the game reads out of a string and runs later: a command block's or a command
// minecart's `Command` (placed, summoned, given as an item, or written by `data merge` and
// `data modify … Command set value`), a text component's click action `run_command` or
// `suggest_command` (the older `clickEvent.value` and the newer `click_event.command`), a dialog's
// `dynamic/run_command` template, and the components kept as strings inside books, signs and
// names that hold such clicks. Each of those strings is a command line of its own: what a viewer
// or donor fills in it obeys the rules of a top-level line there.
//
// The text read holds MARCA where a placeholder stands (one byte each, in the order they appear),
// so that what fills them is never read.
//
//   ler_aninhados("setblock ~ ~ ~ command_block{Command:\"say oi \x01\"}", {true})
//     -> formas {mensagem}
//   ler_aninhados("tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"\x01\"}}", {true})
//     -> recusa at mark 0 (the whole command a viewer's choice)
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace programa::comandos_logica {

inline constexpr char MARCA = '\x01';

// How a placeholder is filled where it stands: `fora` is outside every nested command (the line's
// own reading decides); in one, as text inside a string, a bare word, or a chat message's text.
// `inicio` is text that would open its string: the game may read such a string as a text
// component (a sign's line, a page, a name), so there it must not open an object or a list.
enum class FormaAninhada : std::uint8_t { fora, texto, palavra, mensagem, inicio };

struct LeituraAninhada {
  std::vector<FormaAninhada> formas;  // one per mark
  // A mark whose text would choose a nested command (its command word, or the whole value),
  // or none.
  std::optional<std::size_t> marca_no_comando;
  // Why the line cannot be read with certainty (a string left open, an escape not known, too deep).
  std::optional<std::string> incerto;
  bool escreve_command = false;  // some `Command` is written (a key, or a `data` path)
  bool tem_aninhado = false;     // some nested command stands in the text
  // The nested commands of the line itself (not those inside them), as decoded, marks kept.
  std::vector<std::string> comandos;
  std::vector<std::size_t> bases;  // for each, how many marks stand before it
};

// `alheia[k]`: mark k is text someone other than the line's writer chose.
LeituraAninhada ler_aninhados(std::string_view texto, const std::vector<bool>& alheia);

// The text with each nested command (as decoded) replaced by what `trocar` makes of it, written
// back in the string's own quoting; the rest as it was. `trocar` sees the innermost first, each
// with what it holds already made over. Throws std::invalid_argument (the reason,
// in Portuguese) when a nested command cannot be read with certainty.
std::string reescrever_aninhados(std::string_view texto, const std::function<std::string(std::string)>& trocar);

}  // namespace programa::comandos_logica
