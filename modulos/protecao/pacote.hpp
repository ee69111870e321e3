// The protection data pack `qzv_protecao`: its files, the block lists behind its four tags, the
// relief filters it carries, the check that a world already holds the current pack, and writing it
// into a world. Plain functions: no state, every call reads what it needs from disk.
//
//   auto filtros = filtros_base(&cfg);
//   if (!instalado_ok(mundo, filtros)) auto r = instalar(pasta_programa, mundo, filtros);
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "programa/minecraft/blocos_protegidos.hpp"

namespace modulos::protecao {

using programa::minecraft::AR;
using programa::minecraft::na_lista;
using programa::minecraft::PORTAL;
using programa::minecraft::PROTEGIDOS;

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

inline constexpr std::string_view NOME = "qzv_protecao";
inline constexpr int VERSAO = 3;

inline constexpr std::string_view SEM_MUNDO = "não achei o mundo (a pasta com level.dat)";

// Every block id the shipped lists name (the Portuguese and English name lists of `pasta_programa`,
// then programa/blocos_mc.json and the 1.20.1 registry programa/blocos_1.20.1.json), plus air,
// fluids and fire; only [a-z0-9_]+, sorted by code unit.
std::vector<std::string> todos_os_blocos(const fs::path& pasta_programa);

// The relief filters of `filtros_relevo` then `filtros_relevo_extra`: lower case, default
// namespace, valid ids or tags only, no repeats, protected blocks dropped. `cfg` may be null.
std::vector<std::string> filtros_base(const json* cfg);

// Ten lower-case hex characters of the SHA-1 of the filters joined by "\n".
std::string marca_filtros(const std::vector<std::string>& filtros);

// Relative path ("/"-separated) -> file text, in the pack's order: pack.mcmeta first, then the
// four tags under "blocks" and again under "block".
using Arquivos = std::vector<std::pair<std::string, std::string>>;
Arquivos arquivos_pacote(const fs::path& pasta_programa, const std::vector<std::string>& filtros = {});

// True when the world's pack.mcmeta carries this version and the mark of `filtros`.
bool instalado_ok(const fs::path& mundo, const std::vector<std::string>& filtros = {});

// Writes the pack into the world: (true, pack folder) or (false, message for the user). The tag
// files go first and pack.mcmeta last, each replaced whole, so a write that stops midway leaves a
// world that reads as not holding the pack. A link or a file where one of the pack's folders
// should be is refused. Installs into one world folder take turns.
std::pair<bool, std::string> instalar(const fs::path& pasta_programa, const fs::path& mundo,
                                      const std::vector<std::string>& filtros);

}  // namespace modulos::protecao
