// The small JSON files a module keeps in the data folder (its settings, its counter): read with
// bounds on size and depth, a byte-order mark accepted; written whole under name + ".tmp", then
// renamed over the old one; dated copies kept in a folder with only the newest few.
//
//   auto l = modulos::ler_arquivo_modulo(ctx.dados / "sons.json");
//   if (l.como == modulos::LeituraArquivo::Como::falhou) diario("não consegui ler (" + l.falha + ")");
//   modulos::gravar_arquivo_modulo(caminho, nucleo::dumps(doc, estilo));
//   modulos::copia_datada(caminho, pasta, "overlays-20250101-120000-123.json", "overlays-", ".json", 20);
//
// The data folder is not the program's to follow links in: the writes go by nucleo/arquivos' rule.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace modulos {

struct LeituraArquivo {
  enum class Como { ausente, lido, falhou };
  Como como = Como::ausente;
  nlohmann::ordered_json valor;  // when `lido`
  std::string falha;             // when `falhou`: a short name of what went wrong
};

// Largest module file read (these files hold a few kilobytes).
inline constexpr std::size_t MAX_ARQUIVO_MODULO = 1u << 20;

LeituraArquivo ler_arquivo_modulo(const std::filesystem::path& caminho,
                                  std::size_t max_bytes = MAX_ARQUIVO_MODULO);

// Replaces the whole file in one step, by the program's file rule (nucleo/arquivos): nothing lands
// where a link points, and a link on the way below `raiz` (the data folder) is refused. `texto`:
// line breaks as the platform writes them (settings files); false: the bytes as they are (sound
// files). Throws nucleo::ErroArquivo; the old file then stays whole.
void gravar_arquivo_modulo(const std::filesystem::path& caminho, std::string_view conteudo, bool texto,
                           const std::filesystem::path& raiz);

// Copies `arquivo` (content and modification time) into `pasta` as `nome`, creating the folder,
// then deletes all but the `manter` greatest names that start with `prefixo` and end with `sufixo`.
// Never fails: any step that cannot be done is skipped. A folder that is a link (below `raiz`, the
// data folder) gets nothing.
void copia_datada(const std::filesystem::path& arquivo, const std::filesystem::path& pasta,
                  const std::string& nome, std::string_view prefixo, std::string_view sufixo,
                  std::size_t manter, const std::filesystem::path& raiz);

// The text of a value for a settings field: missing/null/false/0/"" give "", text stays, any other
// value its text form (str() of the value).
std::string texto_de_campo(const nlohmann::ordered_json& corpo, const char* nome);
// The empty object a body that is not an object is read as.
const nlohmann::ordered_json& corpo_vazio();

}  // namespace modulos
