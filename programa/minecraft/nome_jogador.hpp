// The streamer's player name: one rule for what counts as a name and one form for it inside a game
// command, for the Java names and the Bedrock gamertags alike.
//
//   nome_no_comando("Steve")      == "Steve"
//   nome_no_comando("Ana Silva")  == "\"Ana Silva\""   (both games read a quoted name as one word)
//   nome_no_comando("@a")         == ""                (never a selector, a quote or a line break)
#pragma once
#include <string>
#include <string_view>

namespace programa::minecraft {

// Letters, digits, "_" and single blanks between words (Bedrock gamertags), 1 to 32 bytes. No
// character a command reads as syntax passes: quotes, backslashes, "@", brackets, commas, "=",
// line breaks, non-ASCII.
inline bool nome_valido(std::string_view nome) {
  if (nome.empty() || nome.size() > 32 || nome.front() == ' ' || nome.back() == ' ') return false;
  char anterior = 0;
  for (const char c : nome) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    (c == ' ' && anterior != ' ');
    if (!ok) return false;
    anterior = c;
  }
  return true;
}

// A valid name as one command word: between double quotes when it holds a blank; empty when the
// name is not valid. Nothing inside a valid name needs escaping between the quotes.
inline std::string nome_no_comando(std::string_view nome) {
  if (!nome_valido(nome)) return {};
  if (nome.find(' ') == std::string_view::npos) return std::string(nome);
  return "\"" + std::string(nome) + "\"";
}

}  // namespace programa::minecraft
