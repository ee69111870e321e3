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
//
// Folders the program does not own: the data folder (the user may put anything there), the game
// folder and world folders (a downloaded map is outside input). Two rules hold in them, here once:
//  * nothing is written, removed or archived through a symbolic link. The writers below never
//    follow a link at the name they write (escrever_atomico and copiar_com_datas put a real file
//    in its place, anexar_linha starts a real file there); a link among the folders on the way is
//    refused with ErroLink once the caller names the folder it does not own as `raiz`
//    (OpcoesEscrita::raiz, criar_pastas, exigir_sem_link); removing removes a link, never what
//    it points to; an archive or copy of a folder takes only arquivo_real entries.
//  * nothing is read whole into memory past a bound: ler_bytes and the readers on it refuse a file
//    over their `limite` (LIMITE_LEITURA unless told); ler_json_arquivo (nucleo/json.hpp) also
//    bounds depth and keys. Only regular files are read (a pipe or a device would never end).
//
//   nucleo::criar_pastas(mundo, mundo / "datapacks" / "pacote");   // ErroLink on a link
//   nucleo::escrever_atomico(arq, texto, {.raiz = mundo});
//   nucleo::anexar_linha(dados / "registros" / "x.txt", linha, {.raiz = dados});
//   if (nucleo::arquivo_real(p)) zip.adicionar(nome, nucleo::ler_bytes(p, MAX_ARQUIVO));
//   nucleo::remover_entrada(p);                                    // a link: only the link
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace nucleo {

struct ErroArquivo : std::runtime_error {
    using std::runtime_error::runtime_error;
    ErroArquivo(const std::string& texto, std::error_code c, std::filesystem::path p)
        : std::runtime_error(texto), codigo(c), caminho(std::move(p)) {}
    std::error_code codigo{};         // the system's error, when one caused the failure
    std::filesystem::path caminho{};  // the path the failure names, when the system gave one
    // The text as a sentence of its own, for a line that shows it alone: the texts are written to
    // follow a "porque"-like lead ("não consegui gravar '...': ..."), so only the first letter
    // changes.
    std::string frase() const {
        std::string t = what();
        if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
        return t;
    }
};

// A system error in the user's words ("sem espaço no disco"); a cause without words of its own is
// told by its number, the system's words after it in parentheses ("erro 75 do sistema (...)").
std::string texto_do_erro(const std::error_code& c);

// A symbolic link (or a Windows junction) met where the program would write, remove or archive,
// or a path that leaves the folder it must stay in.
struct ErroLink : ErroArquivo {
    using ErroArquivo::ErroArquivo;
};

// How long a whole-file rewrite keeps trying to replace a file another program holds open on
// Windows (an editor, an antivirus scan) before it reports the failure.
inline constexpr std::chrono::milliseconds TEMPO_TROCA_OCUPADA{2000};

// Largest file read whole into memory unless the reader names its own bound.
inline constexpr std::uintmax_t LIMITE_LEITURA = 64u << 20;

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
    // The folder the program does not own that holds the file: a link among the folders from
    // below it down to the file's own is refused (ErroLink). Empty: only the file's own name is
    // guarded (a link there is replaced, never followed).
    std::filesystem::path raiz{};
};

struct OpcoesAnexar {
    // As OpcoesEscrita::raiz.
    std::filesystem::path raiz{};
    // Start on a line of its own when the file does not end in a line break (a hand-edited list).
    bool linha_propria = false;
};

// A path as UTF-8 text (for messages and JSON).
std::string texto_do_caminho(const std::filesystem::path& p);

// Replaces the whole file. On failure the old file is untouched and the temporary this call made
// is gone (one it did not make, such as a folder in its place, is left alone).
// Writers of one file take turns (trava_do_arquivo), so two saves never share the temporary.
void escrever_atomico(const std::filesystem::path& caminho, std::string_view conteudo,
                      const OpcoesEscrita& opcoes = {});

// The one lock of a file's writers, the same for every spelling of its path. Recursive, so a
// caller that must check something and write without a writer in between holds it around both.
std::recursive_mutex& trava_do_arquivo(const std::filesystem::path& caminho);

// Appends `linha` and a line ending; creates the file when missing. A link at the name is
// replaced by a new real file.
void anexar_linha(const std::filesystem::path& caminho, std::string_view linha,
                  const OpcoesAnexar& opcoes = {});

// The stream anexar_linha writes through, for a writer that keeps its file open (a diary). The
// caller closes it with std::fclose. Throws ErroArquivo.
std::FILE* abrir_para_anexar(const std::filesystem::path& caminho, const std::filesystem::path& raiz = {});

// Whole file as bytes; a file larger than `limite` (or not a regular file) throws ErroArquivo
// before anything is read.
std::string ler_bytes(const std::filesystem::path& caminho, std::uintmax_t limite = LIMITE_LEITURA);
// Reads a regular file in pieces of at most `pedaco` bytes, handing each to `receber`, so memory
// stays flat whatever the size. Throws ErroArquivo (with the system's code) when it cannot be
// opened or read, or is not a regular file.
void ler_em_pedacos(const std::filesystem::path& caminho, std::size_t pedaco,
                    const std::function<void(std::string_view)>& receber);
// Text file a person may edit: UTF-8 with or without a BOM, line endings \r\n and \r read as \n.
// Invalid UTF-8 throws ErroArquivo.
std::string ler_texto(const std::filesystem::path& caminho, std::uintmax_t limite = LIMITE_LEITURA);
// The same, but bytes that are not UTF-8 become U+FFFD instead of failing.
std::string ler_texto_tolerante(const std::filesystem::path& caminho,
                                std::uintmax_t limite = LIMITE_LEITURA);
// At most the last `n` bytes of a file (a log that may have grown without end).
std::string ler_fim(const std::filesystem::path& caminho, std::uintmax_t n);
// At most the first `n` bytes of a file (a report whose head is what counts).
std::string ler_inicio(const std::filesystem::path& caminho, std::uintmax_t n);
// At most `n` bytes from byte `de` on (a log read piece by piece); empty past its end.
std::string ler_trecho(const std::filesystem::path& caminho, std::uintmax_t de, std::uintmax_t n);

// Copies content and modification time; replaces `destino` (a link there is replaced, never
// followed). `raiz`: as OpcoesEscrita::raiz, for the destination.
void copiar_com_datas(const std::filesystem::path& origem, const std::filesystem::path& destino,
                      const std::filesystem::path& raiz = {});

// A file's or folder's modification time as the file system keeps it. On Windows the standard
// library reads it to the whole second; this reads its full precision there too.
std::filesystem::file_time_type hora_de_modificacao(const std::filesystem::path& p, std::error_code& ec);

// ---- Folders the program does not own (see the top of this file)

// Whether `p` itself is a symbolic link or a junction (never followed); false when missing.
bool eh_link(const std::filesystem::path& p);
// A regular file that is not a link / a folder that is not a link.
bool arquivo_real(const std::filesystem::path& p);
// An arquivo_real that has no other name either: a hard link (one file under two or more names)
// may be a private file from anywhere on the same disk, so a folder that serves what is put in
// it takes only these.
bool arquivo_de_um_nome(const std::filesystem::path& p);
bool pasta_real(const std::filesystem::path& p);
// Throws ErroLink when `caminho` is not inside `raiz` or when anything from below `raiz` down to
// `caminho` (itself included) is a link. `raiz` itself is trusted (the user may have linked it);
// parts that do not exist yet pass.
void exigir_sem_link(const std::filesystem::path& raiz, const std::filesystem::path& caminho);
// Creates `pasta` and its missing parents below `raiz` after the same check; ErroArquivo when a
// part exists and is not a folder.
void criar_pastas(const std::filesystem::path& raiz, const std::filesystem::path& pasta);
// Removes a file, a link (the link only) or an empty folder; false when nothing was there.
// Throws ErroArquivo on failure.
bool remover_entrada(const std::filesystem::path& p);

// name + ".quebrado-" + local "%Y%m%d-%H%M%S" of `quando`.
std::filesystem::path nome_quebrado(const std::filesystem::path& caminho,
                                    std::chrono::system_clock::time_point quando);
// Copies the broken file to nome_quebrado(caminho, quando) and returns that path.
std::filesystem::path guardar_quebrado(const std::filesystem::path& caminho,
                                       std::chrono::system_clock::time_point quando);

// True when the text (BOM allowed) parses as any JSON value: the usual `copia_boa`.
bool eh_json_valido(std::string_view texto);

}  // namespace nucleo
