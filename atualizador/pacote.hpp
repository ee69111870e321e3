// Unpacking an update package into a folder of its own: nothing is written outside it, no link
// is made, the limits are decided from the archive's directory before the first byte is written,
// and the program root (the folder holding the main file) is found.
//
//   fs::path raiz = atualizador::extrair_seguro(zip, at / "_baixado", EXE_PRINCIPAL, 6000, 700 << 20);
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atualizador/base.hpp"

namespace atualizador {

// What the archive's directory tells before anything is written: the files below the program
// root ("/" between their parts, in archive order), and a file at the root read (nothing when the
// root has none; at most `limite` + 1 bytes are read, so a longer text means a bigger member).
struct DiretorioDoPacote {
  std::vector<std::string> arquivos;
  std::function<std::optional<std::string>(std::string_view nome, std::size_t limite)> ler;
};

// What `antes_de_escrever` proved from the directory: the SHA-256 (lower-case hex) of every file
// below the program root, by the same names. Every member is hashed as it is read before any byte
// of the package reaches the disk, and again as it is written: the first that differs throws
// MembroDiferente, with nothing written when the first read finds it. Members outside the program
// root are not written at all.
using HashesEsperados = std::map<std::string, std::string>;
struct MembroDiferente {
  std::string nome;  // below the program root
};

// Throws ErroAtualizacao for each refusal; disk and member-reading failures pass through.
// `antes_de_escrever` may refuse the package (by throwing) from its directory alone; without it,
// members are written unhashed (the tests of the unpacking rules alone).
fs::path extrair_seguro(std::string_view dados_zip, const fs::path& destino, std::string_view principal,
                        std::int64_t max_arquivos, std::int64_t max_descomprimido,
                        const std::function<HashesEsperados(const DiretorioDoPacote&)>& antes_de_escrever = {});

// A part of a path that Windows cannot hold as it is given: a ":" names a stream of another file
// (or, at the start, a drive), the characters <>"|?* and controls are not allowed, a trailing dot
// or space is dropped (two entries would write one file), and a device name (nul.txt, COM1, AUX)
// writes to the device, not to a file.
bool parte_fora_do_windows(std::string_view parte);
// Why the Windows program refuses these relative paths ("/" between parts): one with a part as
// above, or two that differ only in letter case (one file on Windows). Empty when it takes them.
std::string recusa_do_windows(const std::vector<std::string>& caminhos);

}  // namespace atualizador
