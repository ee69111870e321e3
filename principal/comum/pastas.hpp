// The program's folders, file paths, version texts and process flags: fixed once at start-up,
// before the command line is dispatched, and only read afterwards.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace principal {

inline std::filesystem::path BASE_DIR;
inline std::filesystem::path DADOS_DIR;

inline std::filesystem::path BUNDLED_NAMES_PATH;
inline std::filesystem::path CONFIG_PATH;
inline std::filesystem::path CREDITS_PATH;
inline std::filesystem::path ACCEPTED_PATH;
inline std::filesystem::path FOLLOWERS_PATH;
inline std::filesystem::path EXTRAS_PATH;
inline std::filesystem::path ACOES_PATH;
inline std::filesystem::path ACOES_BEDROCK_PATH;
inline std::filesystem::path LOG_PATH;
inline std::filesystem::path REGISTROS_DIR;
inline std::filesystem::path PROBLEMAS_PATH;
inline std::filesystem::path RELATORIO_PATH;
inline std::filesystem::path PAINEL_HTML;
inline std::filesystem::path LIVES_PATH;
inline std::filesystem::path HIST_PATH;

inline std::string PROGRAMA_VERSAO;
inline bool DEBUG = false;
// The program's start on the monotonic clock: how long it has been open, whatever the computer's
// clock was set to since.
inline double LIVE_T0 = 0.0;
inline bool _COMPILADO = false;
inline bool SEM_JANELA = false;

// Whether the command line holds exactly this element (the program path included).
bool tem_opcao(const std::vector<std::string>& args, std::string_view opcao);

// Fixes every path from the two folders (tests call it with a temporary folder).
void definir_pastas(const std::filesystem::path& base, const std::filesystem::path& dados);

// "Vantiro 1.50.2", plus " (.exe)" for the built program on Windows.
std::string programa_versao(bool compilado);

}  // namespace principal
