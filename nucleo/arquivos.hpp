// Files the way the program keeps them safe: a whole-file rewrite never leaves a half-written file
// (written under name + ".tmp", flushed, forced to disk, then renamed over the old one in one
// step), an optional ".bak" keeps the previous good copy, logs grow one line at a time, files people
// edit are read accepting a byte-order mark, and a file that failed to parse is kept aside as
// name + ".quebrado-YYYYMMDD-HHMMSS" before anything replaces it.
//
//   nucleo::escrever_atomico(caminho, nucleo::dumps(cfg, nucleo::ESTILO_ARQUIVO),
//                            {.bak = true, .copia_boa = nucleo::eh_json_valido});
//   nucleo::anexar_linha(caminho, "uma linha");
//   std::string texto = nucleo::ler_texto(caminho);   // BOM skipped, \r\n -> \n, strict UTF-8
//   auto guardado = nucleo::guardar_quebrado(caminho, std::chrono::system_clock::now());
//
// Failures are thrown as ErroArquivo (a std::runtime_error) whose text names the path and the cause.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nucleo {

struct ErroArquivo : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The line ending text files are written with on this platform (CR LF on Windows).
#ifdef _WIN32
inline constexpr std::string_view FIM_DE_LINHA = "\r\n";
#else
inline constexpr std::string_view FIM_DE_LINHA = "\n";
#endif

struct OpcoesEscrita {
    // Keep the file being replaced as name + ".bak" (content and modification time).
    bool bak = false;
    // When set, the old file is copied to ".bak" only if this accepts its text (BOM skipped), so a
    // broken file never replaces a good backup. Errors reading the old file skip the backup.
    std::function<bool(std::string_view)> copia_boa{};
    // Force the data to the storage device before the rename (errors of this step are ignored).
    bool fsync = true;
    // Write "\n" as the platform's line ending.
    bool modo_texto = true;
    // Called after the temporary file is complete and before the swap (tests inject failures here).
    std::function<void()> antes_de_trocar{};
    // Appended to the name to make the temporary file beside it.
    std::string sufixo_temporario = ".tmp";
};

// A path as UTF-8 text (for messages and JSON).
std::string texto_do_caminho(const std::filesystem::path& p);

// std::fopen for a path, whatever characters it holds (UTF-16 names on Windows); null on failure,
// with errno set.
std::FILE* abrir_arquivo_c(const std::filesystem::path& caminho, const char* modo);

// Replaces the whole file. On failure the old file is untouched (a temporary may stay behind).
// Writers of one file take turns (trava_do_arquivo), so two saves never share the temporary.
void escrever_atomico(const std::filesystem::path& caminho, std::string_view conteudo,
                      const OpcoesEscrita& opcoes = {});

// The one lock of a file's writers, the same for every spelling of its path. Recursive, so a
// caller that must check something and write without a writer in between holds it around both.
std::recursive_mutex& trava_do_arquivo(const std::filesystem::path& caminho);

// Appends `linha` and a line ending; creates the file when missing.
void anexar_linha(const std::filesystem::path& caminho, std::string_view linha);

// Whole file as bytes.
std::string ler_bytes(const std::filesystem::path& caminho);
// Text file a person may edit: UTF-8 with or without a BOM, line endings \r\n and \r read as \n.
// Invalid UTF-8 throws ErroArquivo.
std::string ler_texto(const std::filesystem::path& caminho);
// The same, but bytes that are not UTF-8 become U+FFFD instead of failing.
std::string ler_texto_tolerante(const std::filesystem::path& caminho);

// Copies content and modification time; replaces `destino`.
void copiar_com_datas(const std::filesystem::path& origem, const std::filesystem::path& destino);

// name + ".quebrado-" + local "%Y%m%d-%H%M%S" of `quando`.
std::filesystem::path nome_quebrado(const std::filesystem::path& caminho,
                                    std::chrono::system_clock::time_point quando);
// Copies the broken file to nome_quebrado(caminho, quando) and returns that path.
std::filesystem::path guardar_quebrado(const std::filesystem::path& caminho,
                                       std::chrono::system_clock::time_point quando);

// True when the text (BOM allowed) parses as any JSON value: the usual `copia_boa`.
bool eh_json_valido(std::string_view texto);

}  // namespace nucleo
