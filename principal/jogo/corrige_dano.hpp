// The game's "damage" command takes exactly one target: a bare "@e" or "@a" after "damage" is
// refused while the command is read. `corrige_dano` adds "limit=1" to such a selector and changes
// nothing else (pure text work).
#pragma once
#include <string>
#include <string_view>

namespace principal {

std::string corrige_dano(std::string cmd);

}  // namespace principal
