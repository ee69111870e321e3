// The identity of the program folder an install moves aside: when the folder that runs carries no
// signed list (the streamer's first install, from the run command's folder or the ZIP), the maker's
// signature cannot say later that the kept `anterior` is that version. So the install records,
// beside the last-update record, every file of the running folder with its SHA-256
// (historico/guardada.json), and the undo, the rollback after a dead swapper and the swapper's
// last look trust that record for the kept folder.
//
//   gravar_guardada(historico, base, ultima);            // the install, with its ultima.json
//   std::string r = recusa_da_anterior(historico, at / "anterior", ultima, publica);   // "" when it is that version
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "atualizador/base.hpp"

namespace atualizador {

inline constexpr std::string_view ARQ_GUARDADA = "guardada.json";

// Records `base` as the folder the update of `ultima` (its de, para and quando) moves aside. A
// folder that cannot be read whole leaves no record (an older one goes): the undo then asks the
// signed list. Never throws.
void gravar_guardada(const fs::path& historico, const fs::path& base, const json& ultima);
// The files and hashes recorded for the update of `ultima`; nothing when the record is missing,
// unreadable or of another update.
std::optional<json> identidade_guardada(const fs::path& historico, const json& ultima);
// Why the folder `anterior` is not the version `ultima` replaced; empty when it is: its files are
// the recorded ones when the install left a record (any difference refuses), else its signed list
// holds under the 32-byte key `publica` for every file and names that version. Never throws.
std::string recusa_da_anterior(const fs::path& historico, const fs::path& anterior, const json& ultima,
                               std::string_view publica);

}  // namespace atualizador
