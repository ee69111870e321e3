#include "programa/dados/sons_meus.hpp"

#include <system_error>

#include "nucleo/arquivos.hpp"

namespace programa {

std::optional<std::string> som_nao_tocavel(const std::filesystem::path& pasta, std::string_view nome) {
  namespace fs = std::filesystem;
  // A link (symbolic, or a hard link with another name elsewhere) would hand out a file the
  // streamer never put there.
  if (nucleo::eh_link(pasta)) return "a pasta dos sons é um atalho";
  const fs::path p = pasta / fs::u8path(nome);
  if (!nucleo::arquivo_de_um_nome(p)) return "é um atalho ou não é um arquivo comum";
  std::error_code e;
  const auto tam = fs::file_size(p, e);
  if (e) return "não consegui ler o tamanho";
  if (tam == 0) return "está vazio";
  if (tam > SOM_MAX_BYTES)
    return "passa de " + std::to_string(SOM_MAX_BYTES / 1048576) + " MB, o limite de um som";
  return std::nullopt;
}

}  // namespace programa
