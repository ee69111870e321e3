// The signed lists of a build's own files: `integridade.json` (the script build: code files of
// six folders) and `integridade-exe.json` (the executable build: every file below its folder).
// Each maps a relative path ("/" separators) to the SHA-256 of the file and carries the maker's
// Ed25519 signature over a tag and a canonical text of the version and the map. The maker's
// tooling writes them; the program only verifies, before an update is installed.
//
//   auto r = programa::integridade::verificar_integridade_exe(pasta_nova, chave_publica);
//   if (!r.ok) recusar(r.problemas);   // at most 20 short Portuguese texts
//   if (r.versao != esperada) ...
#pragma once
#include <cstddef>
#include <map>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::integridade {

using json = nlohmann::ordered_json;

inline constexpr std::string_view INTEGRIDADE_ARQ = "integridade.json";
inline constexpr std::string_view INTEGRIDADE_EXE_ARQ = "integridade-exe.json";
// The tags in front of each list's signed text: 9 bytes each, unlike each other and unlike the
// manifest's prefix, so that a signature made for one can never pass for another.
inline constexpr std::string_view _PREFIXO_INT = "VNTR-INT\n";
inline constexpr std::string_view _PREFIXO_EXE = "VNTR-EXE\n";
inline constexpr std::size_t PEDACO_LEITURA = 1'048'576;
inline constexpr std::size_t MAX_PROBLEMAS = 20;
// A list names each file once with a 64-digit hash: a few hundred bytes per file at most.
inline constexpr std::size_t MAX_LISTA = 32u << 20;

// The script build's files: code and loadable files lying directly in the program folder,
// "programa", "modulos", "modulos/web", "modulos/overlay" and "modulos/janelinha", folder by
// folder, names in code-point order.
std::vector<std::string> _arquivos_do_programa(const std::filesystem::path& pasta);
// Every file below `pasta` (links to folders not entered), each folder's files before its
// subfolders', names sorted; the list itself at the top left out.
std::vector<std::string> _todos_os_arquivos(const std::filesystem::path& pasta);
// 64 lower-case hex digits; read in pieces. Throws nucleo::ErroArquivo when it cannot be read.
std::string _sha256_arquivo(const std::filesystem::path& caminho);
// The signed message: the tag, then {"a": arquivos, "v": text of versao} compact, keys sorted,
// everything outside printable ASCII escaped.
std::string _corpo_integridade(const json& versao, const json& arquivos);
std::string _corpo_integridade_exe(const json& versao, const json& arquivos);

// The maker's side: hash, sign with the 32-byte secret, then write the list; the number of files
// listed. Failures reach the caller (an older list stays when hashing or signing fails).
std::size_t gravar_integridade(const std::filesystem::path& pasta, std::string_view segredo, const std::string& versao);
std::size_t gravar_integridade_exe(const std::filesystem::path& pasta, std::string_view segredo,
                                   const std::string& versao);

// What a folder's check found: `ok` only when the signature holds under the 32-byte public key
// and nothing differs; `problemas` holds at most MAX_PROBLEMAS texts ("alterado: x",
// "faltando: x", "arquivo a mais: x", "caminho estranho: x", or one alone:
// "lista de arquivos com assinatura inválida", "sem lista de arquivos (<motivo>)"). Never throws.
struct Verificacao {
  bool ok = false;
  std::vector<std::string> problemas;
};
Verificacao verificar_integridade(const std::filesystem::path& pasta, std::string_view publica);
// The same for the executable build; `versao` is the list's version when `ok`, else empty.
struct VerificacaoExe {
  bool ok = false;
  std::string versao;
  std::vector<std::string> problemas;
};
VerificacaoExe verificar_integridade_exe(const std::filesystem::path& pasta, std::string_view publica);
// A copy of one subfolder of `pasta` (as "trocador") checked against the entries of `pasta`'s
// signed list below that subfolder: every listed file present and equal, nothing more.
VerificacaoExe verificar_copia_exe(const std::filesystem::path& pasta, std::string_view subpasta,
                                   const std::filesystem::path& copia, std::string_view publica);

// A package's signed list read from its bytes before anything of the package is unpacked: the
// signature under the public key, and the names the list gives equal to `nomes` (the package's
// files below its program root, "/" separators, the list itself left out). The problems are the
// folder check's ("faltando: x", "arquivo a mais: x", ...). When `ok` and `hashes` is given, it
// gets each listed path with its SHA-256 (lower-case hex), what each file must hash to. Never throws.
VerificacaoExe verificar_lista_exe(std::string_view bytes, std::string_view publica,
                                   const std::vector<std::string>& nomes,
                                   std::map<std::string, std::string>* hashes = nullptr);

// The identity of a program folder that carries no signature of the maker: every file below it,
// a signed list at its top included, mapped to its SHA-256. The program records it for a folder it
// moves aside, and checks that folder against it later. Throws nucleo::ErroArquivo when a file
// cannot be read.
json identidade_da_pasta(const std::filesystem::path& pasta);
// What differs between the folder and an identity taken of it (the same texts as the signed
// check); empty when they agree. Never throws.
std::vector<std::string> diferencas_da_identidade(const std::filesystem::path& pasta, const json& identidade);
// A copy of one subfolder checked against the identity's entries below that subfolder: every one
// present and equal, nothing more. Never throws.
std::vector<std::string> diferencas_da_copia(const json& identidade, std::string_view subpasta,
                                             const std::filesystem::path& copia);

}  // namespace programa::integridade
