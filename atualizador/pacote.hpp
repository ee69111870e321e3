// Unpacking an update package into a folder of its own: nothing is written outside it, no link
// is made, the limits are decided from the archive's directory before the first byte is written,
// and the program root (the folder holding the main file) is found.
//
//   fs::path raiz = atualizador::extrair_seguro(zip, at / "_baixado", EXE_PRINCIPAL, 6000, 700 << 20);
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "atualizador/base.hpp"

namespace atualizador {

// Throws ErroAtualizacao for each refusal; disk and member-reading failures pass through.
fs::path extrair_seguro(std::string_view dados_zip, const fs::path& destino, std::string_view principal,
                        std::int64_t max_arquivos, std::int64_t max_descomprimido);

}  // namespace atualizador
