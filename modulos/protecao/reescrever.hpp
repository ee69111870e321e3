// The rewriting of fill and setblock lines while the protection pack is alive in the game: an
// unfiltered fill gets "replace #qzv:trocavel" (or "#qzv:sem_portal" for air), a fill that would
// replace bedrock or the End portal gets a filter that matches nothing, and a setblock runs only
// where no protected block stands. Any other line comes back as it was. Pure; any thread.
//
//   reescrever("fill 0 60 0 15 60 15 stone destroy")
//     -> "fill 0 60 0 15 60 15 stone replace #qzv:trocavel"
#pragma once
#include <string>
#include <string_view>

namespace modulos::protecao {

std::string reescrever(std::string_view cmd);

}  // namespace modulos::protecao
