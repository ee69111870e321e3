// The on-screen announcement of a block request (title, subtitle, action bar, chat line, sound)
// and the helpers other announcements share. Viewer text reaches the game only inside JSON text
// components written in ASCII.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace principal {

using json = nlohmann::ordered_json;

// A viewer's name for display: printable characters only, at most 24, "alguém" when empty. It
// never begins with a blank, "{" or "[": a string that a viewer's text opens could be read as data
// (a text component, NBT), by the game or by the program's own reading of the command.
std::string clean_nick(std::string_view s);

// The same text with the blanks, "{" and "[" that would open it dropped from its front.
std::string sem_abertura(std::string_view texto);

// The block title's timing in ticks, "5 <stay> 15" (at least 30 ticks in all).
std::string times_titulo(const json& cfg);

struct Anuncio {
  // Groups run one after another; the commands of one group go out together.
  std::vector<std::vector<std::string>> stages;
  // Commands with no order relative to the stages or to each other.
  std::vector<std::string> rest;
};
Anuncio build_announce_commands(const json& cfg, std::string_view nick, std::string_view block_name);

}  // namespace principal
