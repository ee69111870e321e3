// The text normaliser on which every name match of the main program rests, and the loose key.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace principal {

// Portuguese words that the loose key drops wherever they stand (compared already normalised).
inline constexpr std::array<std::string_view, 13> STOPWORDS = {
    "a", "o", "as", "os", "um", "uma", "da", "de", "do", "das", "dos", "bloco", "blocos"};

// Compatibility decomposition, marks dropped, lower case, every run of characters outside
// a-z/0-9 turned into one blank, trimmed. Never fails; thread-safe.
std::string norm(std::string_view texto);

// norm, then stop words dropped and one final "s" removed from words longer than 3 characters.
// May be empty (callers then treat the name as having no loose key).
std::string loose_key(std::string_view texto);

}  // namespace principal
