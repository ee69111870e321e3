// The update engine's common ground: its error (the one of programa/atualizacao), the reading and
// ordering of versions, the cleaner of outside texts, the limits and names, the build test, the
// work folder under the data folder, the backup location and a folder removal that never fails.
//
//   auto [a, b, c] = atualizador::versao_tupla("1.50.2");       // {1, 50, 2}
//   atualizador::versao_maior("1.10", "1.9");                     // true
//   atualizador::_rmtree(atualizador::pasta_atualizacao() / "_baixado");
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "programa/atualizacao/motor.hpp"

namespace atualizador {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using programa::atualizacao::ErroAtualizacao;
using programa::atualizacao::ResultadoInstalacao;
using programa::atualizacao::ResultadoVerificacao;

inline constexpr std::int64_t MAX_MANIFESTO = 262'144;
inline constexpr std::int64_t MAX_ZIP_EXE = 209'715'200;
inline constexpr std::int64_t MAX_DESCOMPRIMIDO_EXE = 734'003'200;
inline constexpr std::int64_t MAX_ARQUIVOS_EXE = 6000;
inline constexpr double AUTOTESTE_EXE_S = 120;
inline constexpr double TEMPO_DOWNLOAD_EXE_S = 300;
inline constexpr std::string_view ARQ_CONFIRMAR = "confirmar.json";
inline constexpr std::string_view ARQ_CONFIRMADO = "confirmado.txt";
inline constexpr std::string_view PASTA_TROCADOR = "trocador";
// The two executables of a program folder, by the system's naming.
#ifdef _WIN32
inline constexpr std::string_view EXE_PRINCIPAL = "Vantiro.exe";
inline constexpr std::string_view EXE_TROCADOR = "trocador.exe";
#else
inline constexpr std::string_view EXE_PRINCIPAL = "vantiro";
inline constexpr std::string_view EXE_TROCADOR = "trocador";
#endif

// The built-in download hosts and the update service's base address: build settings
// (atualizador/configuracao_compilacao.cpp).
const std::vector<std::string>& HOSTS_PADRAO();
std::string ATUALIZACAO_URL_FIXA();

// (major, minor, patch); throws std::invalid_argument
// "versão inválida: <repr> (use o formato 1.00)" for any other form.
std::array<int, 3> versao_tupla(const json& v);
bool versao_maior(const json& nova, const json& atual);
// The text of an outside value: controls but tab and line feed as blanks, trimmed, at most `n`
// code points.
std::string _txt(const json& v, std::size_t n);

bool modo_exe();
fs::path pasta_atualizacao();
fs::path _pasta_backups(const fs::path& base);
// Removes the tree, links as links, read-only entries too; reports nothing.
void _rmtree(const fs::path& p);

// ---- small helpers the engine's steps share

// A failed install's record: `ok` false, nothing counted, no backup, no swapper command.
ResultadoInstalacao falha_instalacao(const std::string& de, const std::string& para, const std::string& erro,
                                     const std::string& codigo, const std::string& detalhe = {});
// "Tipo: texto" of a failure, for the "erro inesperado" messages.
std::string tipo_e_texto(const std::exception& e);
// The value as text the way records carry it: a text as it is, null as empty, others in their
// printed form.
std::string texto_de(const json& v);
// Files below `p` at every depth (links counted as files, never entered).
std::int64_t contar_arquivos(const fs::path& p);
// The JSON the engine writes to its own files: one blank a level, UTF-8 as it is.
std::string json_registro(const json& v);
// Writes the whole file under a temporary name and renames it into place.
void gravar_arquivo(const fs::path& caminho, std::string_view conteudo);
// Reads a small JSON file that must not start with a byte-order mark; throws on any fault.
json ler_json_sem_bom(const fs::path& caminho, std::uintmax_t limite = 1u << 20);

}  // namespace atualizador
