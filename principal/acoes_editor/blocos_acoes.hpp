// The actions file as the editor sees it: lines (with the file's line ending and byte-order mark
// kept aside) and action blocks, each with its line range and the comment banner above it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace principal {

struct LeituraAcoes {
  std::vector<std::string> linhas;  // without line endings
  std::string quebra = "\n";        // "\r\n" when the text holds that pair anywhere
  bool bom = false;                 // the file began with EF BB BF
};

struct BlocoAcao {
  std::size_t ini = 0;      // the header line
  std::size_t pre_ini = 0;  // first line of the comment banner right above it (ini when none)
  std::size_t fim = 0;      // one past the last line; trailing blank and comment lines left out
  std::string cab;          // the header line, trimmed
  std::vector<std::string> nomes;
  std::int64_t moedas = 0;
  double segurar = 0.0;
  bool repetir = false;
  std::vector<std::string> linhas;  // every other non-blank body line, trimmed
  std::vector<std::string> banner;  // lines pre_ini..ini-1 as written
};

// The bytes of an actions file as lines: invalid UTF-8 reads as U+FFFD, only "\n" (and "\r\n")
// breaks a line, a lone "\r" stays inside its line.
LeituraAcoes ler_linhas_acoes(std::string_view bytes);

// `_acoes_ler_arquivo`: the file that acoes_arquivo() names now; a missing file gives no lines.
// Other failures (a folder, no permission) are raised. The caller holds ACOES_LOCK.
LeituraAcoes _acoes_ler_arquivo();

// `_CAB_RE` on a trimmed line: the text between the brackets, or none.
std::optional<std::string> _cab_re(std::string_view aparada);

// `acoes_blocos`: the action blocks of `linhas`, in file order. Pure.
std::vector<BlocoAcao> acoes_blocos(const std::vector<std::string>& linhas);

}  // namespace principal
