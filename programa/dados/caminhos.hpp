// Where the program's shipped files lie (only read) and where it writes the user's data.
#pragma once
#include <filesystem>
#include <string_view>

namespace programa {

// Name of the data folder under the user's local data folder.
inline constexpr std::string_view NOME_PASTA_DADOS = "Vantiro";
// Name of the same folder in earlier versions; moved to the new name once.
inline constexpr std::string_view NOME_PASTA_ANTIGA = "Quelvarinda";
// File name of the program's executable in the program folder.
#ifdef _WIN32
inline constexpr std::string_view NOME_EXE = "Vantiro.exe";
#else
inline constexpr std::string_view NOME_EXE = "vantiro";
#endif

// True when running as the built executable. There is no other layout here: the program never
// runs from its source tree.
bool compilado();

// The absolute folder of the shipped files: the running executable's folder.
std::filesystem::path pasta_programa();

// The file that starts the program again (relaunch, restart, window processes).
std::filesystem::path exe_do_programa();

// The data folder, without creating it: QZV_PASTA_DADOS when set to something other than blanks,
// else the program's folder under the user's local data folder (after the one-time move of the
// earlier folder name).
std::filesystem::path pasta_dados();

// The data folder under `base`, moving the earlier version's folder to the current name first
// when only that one exists. A refused move leaves the old folder in use for this run.
std::filesystem::path _com_mudanca_de_nome(const std::filesystem::path& base);

// The data folder, created with its missing parents; a failure to create it is thrown.
std::filesystem::path garantir_pasta_dados();

}  // namespace programa
