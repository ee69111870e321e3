// The streamer's sound folder (sons_meus): one test of whether a file in it can be played, shared by
// the list the panel shows, the rules that choose a sound and the route that serves it to OBS.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace programa {

// The largest sound accepted, sent or played.
inline constexpr std::size_t SOM_MAX_BYTES = 5242880;

// Why the file `nome` of `pasta` is not played (a linked folder or file, not a file, empty, over
// the size limit), in Portuguese; nothing when it is. The name itself is the caller's to check.
std::optional<std::string> som_nao_tocavel(const std::filesystem::path& pasta, std::string_view nome);

}  // namespace programa
