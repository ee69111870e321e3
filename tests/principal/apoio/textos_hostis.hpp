// Text a viewer or donor may choose, hostile in every way a game command reads syntax: quotes and
// backslashes, formatting codes, selectors, brackets that close an argument or open NBT, JSON text
// components (strict and lenient) with clicks, selectors and NBT reads, line breaks of every kind,
// invisible and direction marks, a very long name and an empty one.
#pragma once
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nucleo/json.hpp"

namespace teste {

inline std::vector<std::string> textos_hostis() {
  return {
      "a\"b\\c'd",
      "\u00a7k\u00a7lX\u00a7r @a",
      "@e[type=!player,limit=1]",
      "x] @a[",
      "x} ,Command:\"op x\"",
      "{\"text\":\"\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/op x\"}}",
      "{text:x,clickEvent:{action:run_command,value:op}}",
      "[{\"selector\":\"@a\"}]",
      " {\"nbt\":\"Inventory\",\"entity\":\"@p\"}",
      "{Tags:[\"x\"],Command:\"op x\"}",
      "{\"rawtext\":[{\"selector\":\"@a\"}]}",
      "Ana\nop x",
      "Ana\rop x",
      "Ana\u2028op x",
      "Ana\u0085op x",
      "Ana\u00a0Maria\u200f\u202e",
      std::string(300, 'W'),
      "",
  };
}

// An action's lines with the viewer's placeholders in each place a command reads syntax: a bare
// word, a chat message, a JSON string, a name the game may read as a text component; the last
// line ends the action.
inline const std::vector<std::string> LINHAS_HOSTIS = {
    "say n={nickname} u={username} p={presente}", "tellraw @a {\"text\":\"{nickname}|{username}|{presente}\"}",
    "summon husk ~ ~ ~ {CustomName:\"{nickname}\"}", "kill {nickname}", "give {username} stone 1", "say fim hostil"};

// One line the game received from LINHAS_HOSTIS: no line break, and when it is one of their
// shapes (say, tellraw, husk, kill, give), that shape as the streamer wrote it, the shape joining
// `vistos`. False for a line of another shape.
inline bool conferir_linha_hostil(const std::string& c, std::set<std::string>& vistos) {
  SCOPED_TRACE(c);
  static const std::regex palavra("[A-Za-z0-9_.\\-]+");
  EXPECT_EQ(c.find_first_of("\n\r"), std::string::npos);
  for (const char* sep : {"\u2028", "\u2029", "\u0085", "\u202e"}) EXPECT_EQ(c.find(sep), std::string::npos);
  auto entre = [&](const std::string& ini, const std::string& fim) {
    if (c.rfind(ini, 0) != 0 || c.size() < ini.size() + fim.size() || !c.ends_with(fim)) return std::optional<std::string>();
    return std::optional(c.substr(ini.size(), c.size() - ini.size() - fim.size()));
  };
  if (auto m = entre("kill ", "")) {
    vistos.insert("kill");
    EXPECT_TRUE(std::regex_match(*m, palavra));
  } else if (auto g = entre("give ", " stone 1")) {
    vistos.insert("give");
    EXPECT_TRUE(std::regex_match(*g, palavra));
  } else if (c.rfind("say n=", 0) == 0) {
    vistos.insert("say");
    EXPECT_EQ(c.find('@'), std::string::npos);
  } else if (auto j = entre("tellraw @a ", "")) {
    vistos.insert("tellraw");
    const nlohmann::ordered_json v = nlohmann::ordered_json::parse(*j, nullptr, false);
    EXPECT_TRUE(v.is_object() && v.size() == 1 && v["text"].is_string());
  } else if (auto n = entre("summon husk ~ ~ ~ {CustomName:\"", "\"}")) {
    vistos.insert("husk");
    EXPECT_EQ(n->find_first_of("\"\\"), std::string::npos);
    // A name the game may read as a text component never opens one.
    EXPECT_TRUE(n->empty() || ((*n)[0] != '{' && (*n)[0] != '[' && (*n)[0] != ' ')) << *n;
  } else {
    return false;
  }
  return true;
}

// Whether a text component holds a key that reads or runs something beyond its text.
inline bool componente_ativo(const nlohmann::ordered_json& j) {
  if (j.is_array()) {
    for (const auto& x : j)
      if (componente_ativo(x)) return true;
    return false;
  }
  if (!j.is_object()) return false;
  for (const auto& [k, v] : j.items()) {
    for (const char* ativa : {"clickEvent", "click_event", "hoverEvent", "hover_event", "selector", "nbt", "score",
                              "entity", "storage", "block", "insertion"})
      if (k == ativa) return true;
    if (componente_ativo(v)) return true;
  }
  return false;
}

// The diary or the console after hostile text: no escape sequence, control character, line or
// paragraph separator or direction override of a viewer's reached it as it was sent.
inline void sem_controles_de_espectador(const std::string& texto) {
  for (const char* fora : {"\x1b", "\x07", "\x08", "\x0b", "\x0c", "\x1c", "\x7f", "\u2028", "\u2029",
                           "\u0085", "\u202e", "\u2066", "\u2069", "\xc2\x9b"})
    EXPECT_EQ(texto.find(fora), std::string::npos) << testing::PrintToString(std::string(fora));
  // A carriage return only as the end of a Windows line.
  for (std::size_t p = texto.find('\r'); p != std::string::npos; p = texto.find('\r', p + 1))
    EXPECT_EQ(texto.compare(p, 2, "\r\n"), 0) << testing::PrintToString(texto.substr(p > 40 ? p - 40 : 0, 80));
}

// When `c` is one of the program's announcements to `jogador` (a chat line or a title), its text
// component is whole JSON and holds nothing that reads or runs anything.
inline void conferir_anuncio(const std::string& c, const std::string& jogador) {
  for (const std::string& cabeca : {"tellraw " + jogador + " ", "title " + jogador + " title ", "title " + jogador + " subtitle ",
                                    "title " + jogador + " actionbar "})
    if (const auto p = c.find(cabeca); p != std::string::npos) {
      const auto j = nlohmann::ordered_json::parse(c.substr(p + cabeca.size()), nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << c;
      EXPECT_FALSE(componente_ativo(j)) << c;
    }
}

}  // namespace teste
