// The maker's update key in the form a build setting holds it.
#pragma once
#include <string>
#include <string_view>

namespace programa::atualizacao {

// The 32-byte key from its 64 hex digits (blanks around allowed); the empty text gives no key.
// Throws std::invalid_argument for any other text.
std::string chave_de_hex(std::string_view texto);

}  // namespace programa::atualizacao
