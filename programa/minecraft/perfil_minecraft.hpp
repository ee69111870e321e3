// Getting Minecraft Java 26.3 ready for the companion mod: a CurseForge modpack archive that
// names the game version and the Fabric loader and carries Fabric API and the mod, and, for other
// launchers, Fabric API put straight into the game's `mods` folder. Downloads come only from
// Modrinth, over HTTPS, without redirects, bounded in size, and each jar is checked against the
// digest Modrinth lists for it.
//
// Operations that download take the fetch as a parameter, so they run without a network in tests.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace programa::perfil_minecraft {

inline constexpr std::string_view VERSAO_MC = "26.3";
inline constexpr std::string_view FABRIC_LOADER = "0.20.1";
inline constexpr std::string_view NOME_ARQUIVO = "Vantiro-Minecraft-26.3.zip";
inline constexpr std::string_view _UA = "Vantiro/1.0 (contato@vantiro.invalid)";
// Modrinth's file server, then its API.
inline constexpr std::string_view _HOSTS_OK[] = {"https://cdn.modrinth.com/", "https://api.modrinth.com/"};
inline constexpr std::size_t MAX_DOWNLOAD = 64u << 20;

// The fetch: an address and, optionally, the seconds each network wait may take; the whole body,
// or an exception.
using Baixar = std::function<std::string(const std::string& url, std::optional<double> tempo)>;

// GET of an address under _HOSTS_OK (anything else: std::invalid_argument "endereço não
// permitido", before any connection); an error status fails too.
std::string _get(const std::string& url, std::optional<double> tempo = std::nullopt);

struct ArquivoFabric {
  std::string nome;    // safe as a file name
  std::string url;
  std::string sha512;  // lower-case hex, as Modrinth lists it
};
// The newest release of Fabric API for 26.3 on Modrinth; throws when none qualifies
// (std::runtime_error "não achei o Fabric API para o Minecraft 26.3") or the reply is malformed.
ArquivoFabric versao_fabric_api(const Baixar& baixar = _get);

// Puts Fabric API into `pasta_mods` unless one is there; (ok, text for the user). Never throws.
std::pair<bool, std::string> garantir_fabric_api(const std::filesystem::path& pasta_mods,
                                                 const Baixar& baixar = _get);

// The modpack manifest for a profile named `nome`.
nlohmann::ordered_json manifesto(std::string_view nome = "Vantiro 26.3");
// Writes the archive to `destino_zip` (through `destino_zip` + ".tmp"); (true, destino_zip) or
// (false, text for the user).
std::pair<bool, std::string> montar_perfil_curseforge(const std::optional<std::filesystem::path>& jar_vantiro,
                                                      const std::filesystem::path& destino_zip,
                                                      const Baixar& baixar = _get);
// The user's Downloads folder: the one the desktop's user-dirs file names (translated desktops
// call it otherwise), else ~/Downloads, else the home folder.
std::filesystem::path pasta_downloads();
// The folder XDG_DOWNLOAD_DIR names in the text of a user-dirs file: `"$HOME/..."` under `casa`, or
// an absolute `"/..."` (the file's only two forms; shell escapes undone, the last line wins); none
// when no line names it.
std::optional<std::filesystem::path> _downloads_xdg(std::string_view texto, const std::filesystem::path& casa);

}  // namespace programa::perfil_minecraft
