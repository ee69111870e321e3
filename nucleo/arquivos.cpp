#include "nucleo/arquivos.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
// Only for telling links and junctions apart; kept lean so the folder's unity batch stays clean.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"

namespace fs = std::filesystem;

namespace nucleo {

std::string texto_do_erro(const std::error_code& c) {
    struct Texto {
        std::errc e;
        const char* texto;
    };
    static constexpr Texto TEXTOS[] = {
        {std::errc::no_space_on_device, "sem espaço no disco"},
        {std::errc::permission_denied, "sem permissão"},
        {std::errc::operation_not_permitted, "sem permissão"},
        {std::errc::no_such_file_or_directory, "não existe"},
        {std::errc::is_a_directory, "é uma pasta"},
        {std::errc::not_a_directory, "uma parte do caminho não é uma pasta"},
        {std::errc::read_only_file_system, "o disco só deixa ler"},
        {std::errc::file_exists, "já existe"},
        {std::errc::device_or_resource_busy, "está em uso"},
        {std::errc::text_file_busy, "está em uso"},
        {std::errc::too_many_symbolic_link_levels, "é um link simbólico"},
        {std::errc::filename_too_long, "nome longo demais"},
        {std::errc::too_many_files_open, "arquivos abertos demais"},
        {std::errc::too_many_files_open_in_system, "arquivos abertos demais"},
        {std::errc::io_error, "erro de leitura ou gravação no disco"},
        {std::errc::no_such_device_or_address, "não é um arquivo comum"},
        {std::errc::directory_not_empty, "a pasta não está vazia"},
        {std::errc::file_too_large, "arquivo grande demais"},
        {std::errc::cross_device_link, "fica em outro disco"},
        {std::errc::timed_out, "o tempo acabou"},
        {std::errc::connection_refused, "a conexão foi recusada"},
        {std::errc::connection_reset, "a conexão caiu"},
        {std::errc::not_enough_memory, "memória insuficiente"},
        // A thread or process the system would not make: the process limit or memory ran out.
        {std::errc::resource_unavailable_try_again, "o sistema está sem recursos agora (limite de processos ou de memória)"},
    };
    // A known cause is told in the streamer's words only: the system's own (English on Linux) reach
    // the screen through every card and board that shows the failure.
    for (const auto& t : TEXTOS)
        if (c == t.e) return t.texto;
    std::string proprio = c.message();
    return "erro " + std::to_string(c.value()) + " do sistema" + (proprio.empty() ? "" : " (" + proprio + ")");
}

std::string texto_do_caminho(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

namespace {

struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

[[noreturn]] void falhar(const std::string& o_que, const fs::path& p, int erro) {
    const std::error_code c(erro, std::generic_category());
    throw ErroArquivo(o_que + " '" + texto_do_caminho(p) + "': " + texto_do_erro(c), c, p);
}

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

std::string mib(std::uintmax_t n) {
    const auto m = n / (1024 * 1024);
    return m > 0 ? std::to_string(m) + " MB" : std::to_string(n) + " bytes";
}

// A descriptor as a stdio stream; the descriptor is closed when that fails.
Arquivo como_stream(int fd, const char* modo) {
    if (fd < 0) return Arquivo();
#ifdef _WIN32
    std::FILE* f = _fdopen(fd, modo);
    if (!f) _close(fd);
#else
    std::FILE* f = ::fdopen(fd, modo);
    if (!f) ::close(fd);
#endif
    return Arquivo(f);
}

int abrir_fd(const fs::path& p, int flags) {
#ifdef _WIN32
    return _wopen(p.c_str(), flags | O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(p.c_str(), flags | O_CLOEXEC, 0666);
#endif
}

bool eh_comum(int fd) {
#ifdef _WIN32
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

// Closes the descriptor and refuses anything but a regular file.
void exigir_comum(int fd, const fs::path& p) {
    if (eh_comum(fd)) return;
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    throw ErroArquivo("'" + texto_do_caminho(p) + "' não é um arquivo comum");
}

// For reading: only a regular file (a pipe would block the program, a device never ends). The
// descriptor opens without blocking so that a pipe with no writer cannot hold the open.
Arquivo abrir_leitura(const fs::path& p) {
    const int fd = abrir_fd(p, O_RDONLY | O_NONBLOCK);
    if (fd < 0) falhar("não consegui abrir", p, errno);
    exigir_comum(fd, p);
    Arquivo f = como_stream(fd, "rb");
    if (!f) falhar("não consegui abrir", p, errno);
    return f;
}

// A regular file with another name elsewhere (a hard link): writing it writes that other file.
bool tem_outro_nome(int fd) {
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
#else
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
#endif
}

void fechar_fd(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

int abrir_sem_seguir(const fs::path& p, int base) {
#ifdef _WIN32
    // Windows has no no-follow open: the name is looked at first.
    if (eh_link(p)) remover_entrada(p);
    return abrir_fd(p, base);
#else
    int fd = abrir_fd(p, base);
    if (fd < 0 && errno == ELOOP) {
        remover_entrada(p);
        fd = abrir_fd(p, base | O_EXCL);
    }
    return fd;
#endif
}

void gravar_tudo(std::FILE* f, std::string_view dados, const fs::path& p);
void fechar(Arquivo f, const fs::path& p);

#ifdef _WIN32
// Windows refuses for a moment to replace a file another program holds open without delete sharing
// (an editor, an antivirus scan, a backup tool): `tentar` runs again every 50 ms for up to
// TEMPO_TROCA_OCUPADA while it answers that the file is busy (false when it ended, either way).
template <class Tentar>
void enquanto_ocupado(Tentar&& tentar) {
    const auto prazo = std::chrono::steady_clock::now() + TEMPO_TROCA_OCUPADA;
    while (tentar() && std::chrono::steady_clock::now() < prazo) Sleep(50);
}
#endif

// The name gets a file of its own with the same content (a temporary renamed over it), so the
// other names keep theirs; the caller then appends to the new one.
void separar_do_outro_nome(const fs::path& p) {
    const fs::path tmp = fs::path(p) += ".separar.tmp";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(tmp, ec))) remover_entrada(tmp);
    const int fd_tmp = abrir_fd(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK);
    if (fd_tmp < 0) falhar("não consegui criar", tmp, errno);
    Arquivo para = como_stream(fd_tmp, "wb");
    if (!para) falhar("não consegui criar", tmp, errno);
    {
        const int fd_de = abrir_fd(p, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd_de < 0) falhar("não consegui abrir", p, errno);
        exigir_comum(fd_de, p);
        Arquivo de = como_stream(fd_de, "rb");
        if (!de) falhar("não consegui abrir", p, errno);
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, de.get())) > 0) gravar_tudo(para.get(), {buf, n}, tmp);
        if (std::ferror(de.get())) falhar("não consegui ler", p, errno);
    }
    fechar(std::move(para), tmp);
    // Another program reading the list for a moment must not lose the line: the same wait as a save's.
#ifdef _WIN32
    enquanto_ocupado([&] {
        fs::rename(tmp, p, ec);
        return ec == std::errc::permission_denied;
    });
#else
    fs::rename(tmp, p, ec);
#endif
    if (ec) {
        std::error_code ignorado;
        fs::remove(tmp, ignorado);
        throw ErroArquivo("não consegui substituir '" + texto_do_caminho(p) + "': " + texto_do_erro(ec), ec, p);
    }
}

// For writing, never through a link at the name itself: a link found there is removed and a new
// real file takes its place. A hard link is no better (the user's file elsewhere would be
// truncated or grown): truncating gets a new file, appending a separate copy first. `flags` add
// O_TRUNC, O_APPEND or O_EXCL to a creating open.
Arquivo abrir_escrita(const fs::path& p, int flags, const char* modo) {
    // Truncated only once it is known to be this name's own file: opening with O_TRUNC would
    // empty the other name's file before anything could be looked at.
    const int base = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | (flags & ~O_TRUNC);
    int fd = abrir_sem_seguir(p, base);
    if (fd >= 0 && tem_outro_nome(fd)) {
        fechar_fd(fd);
        if (flags & O_APPEND) {
            separar_do_outro_nome(p);
            fd = abrir_sem_seguir(p, base);
        } else {
            remover_entrada(p);
            fd = abrir_fd(p, base | O_EXCL);
        }
        // Planted again in between: refused rather than written through.
        if (fd >= 0 && tem_outro_nome(fd)) {
            fechar_fd(fd);
            throw ErroLink("'" + texto_do_caminho(p) + "' tem outro nome fora da pasta (link físico): o programa não grava nele");
        }
    }
    if (fd < 0) falhar("não consegui criar", p, errno);
    exigir_comum(fd, p);
    if (flags & O_TRUNC) {
#ifdef _WIN32
        const int falha = _chsize_s(fd, 0);
#else
        const int falha = ::ftruncate(fd, 0) == 0 ? 0 : errno;
#endif
        if (falha != 0) {
            fechar_fd(fd);
            falhar("não consegui esvaziar", p, falha);
        }
    }
    Arquivo f = como_stream(fd, modo);
    if (!f) falhar("não consegui criar", p, errno);
    return f;
}

// The temporary file takes the place of the old one; on Windows the rename reaches the disk
// before the call returns, and waits for a file another program holds open a moment.
void trocar_pelo_temporario(const fs::path& tmp, const fs::path& caminho, std::error_code& ec) {
#ifdef _WIN32
    enquanto_ocupado([&] {
        ec.clear();
        if (MoveFileExW(tmp.c_str(), caminho.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
        const DWORD e = GetLastError();
        ec.assign(static_cast<int>(e), std::system_category());
        return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED;
    });
#else
    fs::rename(tmp, caminho, ec);
#endif
}

void forcar_no_disco(std::FILE* f) {
#ifdef _WIN32
    (void)_commit(_fileno(f));
#else
    (void)::fsync(fileno(f));
#endif
}

fs::path com_sufixo(const fs::path& p, std::string_view sufixo) {
    fs::path r = p;
    r += fs::path(std::u8string(sufixo.begin(), sufixo.end()));
    return r;
}

std::string com_fins_da_plataforma(std::string_view s) {
    if (FIM_DE_LINHA == "\n") return std::string(s);
    std::string r;
    r.reserve(s.size() + s.size() / 16);
    for (char c : s) {
        if (c == '\n') r += FIM_DE_LINHA;
        else r.push_back(c);
    }
    return r;
}

std::string_view sem_bom(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return s;
}

std::string fins_universais(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            r.push_back('\n');
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            r.push_back(s[i]);
        }
    }
    return r;
}

void gravar_tudo(std::FILE* f, std::string_view dados, const fs::path& p) {
    if (!dados.empty() && std::fwrite(dados.data(), 1, dados.size(), f) != dados.size())
        falhar("não consegui gravar", p, errno);
    if (std::fflush(f) != 0) falhar("não consegui gravar", p, errno);
}

void fechar(Arquivo f, const fs::path& p) {
    std::FILE* bruto = f.release();
    if (std::fclose(bruto) != 0) falhar("não consegui fechar", p, errno);
}

void fazer_bak(const fs::path& caminho, const OpcoesEscrita& op) {
    // A failure anywhere here only means no new backup this time.
    try {
        std::error_code ec;
        if (!fs::is_regular_file(caminho, ec)) return;
        if (op.copia_boa && !op.copia_boa(sem_bom(ler_bytes(caminho)))) return;
        copiar_com_datas(caminho, com_sufixo(caminho, ".bak"));
    } catch (...) {
    }
}

[[noreturn]] void recusar_link(const fs::path& p) {
    throw ErroLink("'" + texto_do_caminho(p) +
                   "' é um link simbólico: por segurança o programa não grava, não apaga e não copia "
                   "através de links (troque-o por uma pasta ou um arquivo de verdade)");
}

fs::path absoluto(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return (ec ? p : a).lexically_normal();
}

// The parent folder of a file, checked when the caller named the folder it does not own.
void conferir_pai(const fs::path& raiz, const fs::path& caminho) {
    if (!raiz.empty()) exigir_sem_link(raiz, absoluto(caminho).parent_path());
}

}  // namespace

std::recursive_mutex& trava_do_arquivo(const fs::path& caminho) {
    static std::mutex m;
    // Never freed: a program writes a handful of files.
    static std::map<std::string, std::unique_ptr<std::recursive_mutex>> travas;
    const std::string chave = absoluto(caminho).string();
    std::lock_guard lk(m);
    auto& t = travas[chave];
    if (!t) t = std::make_unique<std::recursive_mutex>();
    return *t;
}

void escrever_atomico(const fs::path& caminho, std::string_view conteudo, const OpcoesEscrita& op) {
    std::lock_guard vez(trava_do_arquivo(caminho));
    conferir_pai(op.raiz, caminho);
    const fs::path tmp = com_sufixo(caminho, op.sufixo_temporario);
    const std::string dados = op.modo_texto ? com_fins_da_plataforma(conteudo) : std::string(conteudo);
    {
        // A temporary left behind (or planted: a link, a hard link to a file elsewhere) is
        // removed, and a new one is created that nothing else can share.
        std::error_code ec;
        const auto st = fs::symlink_status(tmp, ec);
        if (!ec && fs::is_directory(st)) falhar("não consegui criar", tmp, EISDIR);
        if (!ec && fs::exists(st)) remover_entrada(tmp);
    }
    Arquivo f = abrir_escrita(tmp, O_EXCL, "wb");
    // From here the temporary is ours (made with O_EXCL): a save that fails takes it away again,
    // so no half-written copy stays behind.
    try {
        gravar_tudo(f.get(), dados, tmp);
        if (op.fsync) forcar_no_disco(f.get());
        fechar(std::move(f), tmp);
        if (op.bak) fazer_bak(caminho, op);
        if (op.antes_de_trocar) op.antes_de_trocar();
        // rename replaces a link at the name with the new file; it never writes where one points.
        std::error_code ec;
        trocar_pelo_temporario(tmp, caminho, ec);
        if (ec) throw ErroArquivo("não consegui substituir '" + texto_do_caminho(caminho) + "': " + texto_do_erro(ec), ec, caminho);
    } catch (...) {
        f.reset();  // closed first: Windows removes no open file
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

void anexar_linha(const fs::path& caminho, std::string_view linha, const OpcoesAnexar& op) {
    conferir_pai(op.raiz, caminho);
    std::string dados;
    if (op.linha_propria) {
        std::error_code ec;
        if (arquivo_real(caminho) && fs::file_size(caminho, ec) > 0 && !ec) {
            const std::string fim = ler_fim(caminho, 1);
            if (!fim.empty() && fim.back() != '\n' && fim.back() != '\r') dados += FIM_DE_LINHA;
        }
    }
    dados += linha;
    dados += FIM_DE_LINHA;
    Arquivo f = abrir_escrita(caminho, O_APPEND, "ab");
    gravar_tudo(f.get(), dados, caminho);
    fechar(std::move(f), caminho);
}

std::FILE* abrir_para_anexar(const fs::path& caminho, const fs::path& raiz) {
    conferir_pai(raiz, caminho);
    return abrir_escrita(caminho, O_APPEND, "ab").release();
}

std::string ler_bytes(const fs::path& caminho, std::uintmax_t limite) {
    Arquivo f = abrir_leitura(caminho);
    std::error_code ec;
    const auto tamanho = fs::file_size(caminho, ec);
    if (!ec && tamanho > limite)
        throw ErroArquivo("o arquivo '" + texto_do_caminho(caminho) + "' é grande demais (" + mib(tamanho) +
                          "; o limite é " + mib(limite) + ")");
    std::string r;
    if (!ec) r.reserve(static_cast<std::size_t>(tamanho));
    char buf[65536];
    std::size_t n;
    // The size may change while it is read: the bound holds for what is read, not what was seen.
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        if (r.size() + n > limite)
            throw ErroArquivo("o arquivo '" + texto_do_caminho(caminho) + "' é grande demais (o limite é " +
                              mib(limite) + ")");
        r.append(buf, n);
    }
    if (std::ferror(f.get())) falhar("não consegui ler", caminho, errno);
    return r;
}

void ler_em_pedacos(const fs::path& caminho, std::size_t pedaco, const std::function<void(std::string_view)>& receber) {
    Arquivo f = abrir_leitura(caminho);
    std::string buf(std::max<std::size_t>(pedaco, 1), '\0');
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) receber(std::string_view(buf.data(), n));
    if (std::ferror(f.get())) falhar("não consegui ler", caminho, errno);
}

std::string ler_fim(const fs::path& caminho, std::uintmax_t n) {
    std::error_code ec;
    const auto tamanho = fs::file_size(caminho, ec);
    if (ec) falhar("não consegui ler", caminho, ec.value());
    return ler_trecho(caminho, tamanho > n ? tamanho - n : 0, std::min(n, tamanho));
}

std::string ler_inicio(const fs::path& caminho, std::uintmax_t n) { return ler_trecho(caminho, 0, n); }

std::string ler_trecho(const fs::path& caminho, std::uintmax_t de, std::uintmax_t n) {
    Arquivo f = abrir_leitura(caminho);
#ifdef _WIN32
    const bool foi = _fseeki64(f.get(), static_cast<long long>(de), SEEK_SET) == 0;
#else
    const bool foi = ::fseeko(f.get(), static_cast<off_t>(de), SEEK_SET) == 0;
#endif
    if (!foi) falhar("não consegui ler", caminho, errno);
    std::string r(static_cast<std::size_t>(n), '\0');
    r.resize(std::fread(r.data(), 1, r.size(), f.get()));
    if (std::ferror(f.get())) falhar("não consegui ler", caminho, errno);
    return r;
}

std::string ler_texto(const fs::path& caminho, std::uintmax_t limite) {
    const std::string bytes = ler_bytes(caminho, limite);
    const auto t = sem_bom(bytes);
    if (!utf8_valido(t))
        throw ErroArquivo("o arquivo '" + texto_do_caminho(caminho) + "' não está em UTF-8");
    return fins_universais(t);
}

std::string ler_texto_tolerante(const fs::path& caminho, std::uintmax_t limite) {
    const std::string bytes = ler_bytes(caminho, limite);
    return fins_universais(utf8_substituir(sem_bom(bytes)));
}

void copiar_com_datas(const fs::path& origem, const fs::path& destino, const fs::path& raiz) {
    conferir_pai(raiz, destino);
    std::error_code ec;
    // Truncating a destination that is the source itself (a hard link, the same name) loses it.
    if (!eh_link(destino) && fs::equivalent(origem, destino, ec) && !ec)
        throw ErroArquivo("não consegui copiar '" + texto_do_caminho(origem) + "': é o próprio destino");
    {
        Arquivo de = abrir_leitura(origem);
        Arquivo para = abrir_escrita(destino, O_TRUNC, "wb");
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, de.get())) > 0) gravar_tudo(para.get(), {buf, n}, destino);
        if (std::ferror(de.get())) falhar("não consegui ler", origem, errno);
        fechar(std::move(para), destino);
    }
    const auto quando = fs::last_write_time(origem, ec);
    if (!ec) fs::last_write_time(destino, quando, ec);
    if (ec) falhar("não consegui copiar a data de", origem, ec.value());
}

fs::file_time_type hora_de_modificacao(const fs::path& p, std::error_code& ec) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA dados{};
    if (!::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &dados)) {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
        return fs::file_time_type::min();
    }
    ec.clear();
    // Hundreds of nanoseconds since 1601, the Unix epoch 11,644,473,600 seconds later.
    const auto desde_1601 = (static_cast<std::int64_t>(dados.ftLastWriteTime.dwHighDateTime) << 32) |
                            dados.ftLastWriteTime.dwLowDateTime;
    const std::chrono::sys_time<std::chrono::nanoseconds> sis{
        std::chrono::nanoseconds((desde_1601 - 116'444'736'000'000'000LL) * 100)};
    return std::chrono::file_clock::from_sys(sis);
#else
    return fs::last_write_time(p, ec);
#endif
}

fs::path nome_quebrado(const fs::path& caminho, std::chrono::system_clock::time_point quando) {
    return com_sufixo(caminho, ".quebrado-" + formatar_hora(quando, "%Y%m%d-%H%M%S"));
}

fs::path guardar_quebrado(const fs::path& caminho, std::chrono::system_clock::time_point quando) {
    const fs::path destino = nome_quebrado(caminho, quando);
    copiar_com_datas(caminho, destino);
    return destino;
}

bool eh_json_valido(std::string_view texto) {
    try {
        ler_json(texto);
        return true;
    } catch (const ErroJson&) {
        return false;
    }
}

json ler_json_arquivo(const fs::path& caminho, const LimitesJson& limites) {
    return ler_json_limitado(ler_bytes(caminho, limites.bytes), limites);
}

// ---- Folders the program does not own

bool eh_link(const fs::path& p) {
#ifdef _WIN32
    // Symbolic links and junctions only: other reparse points (cloud placeholders) are files.
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(p.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (d.dwReserved0 == IO_REPARSE_TAG_SYMLINK || d.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
#else
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
#endif
}

bool arquivo_real(const fs::path& p) {
    std::error_code ec;
    return !eh_link(p) && fs::is_regular_file(fs::symlink_status(p, ec));
}

bool arquivo_de_um_nome(const fs::path& p) {
    if (!arquivo_real(p)) return false;
#ifdef _WIN32
    // The C runtime's link count is always 1 there: the file's own record has the real one.
    HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool lido = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return lido && info.nNumberOfLinks == 1;
#else
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
#endif
}

bool pasta_real(const fs::path& p) {
    std::error_code ec;
    return !eh_link(p) && fs::is_directory(fs::symlink_status(p, ec));
}

void exigir_sem_link(const fs::path& raiz, const fs::path& caminho) {
    const fs::path r = absoluto(raiz), c = absoluto(caminho);
    const fs::path rel = c.lexically_relative(r);
    if (rel.empty() || *rel.begin() == "..")
        throw ErroLink("'" + texto_do_caminho(caminho) + "' fica fora de '" + texto_do_caminho(raiz) + "'");
    fs::path atual = r;
    for (const auto& parte : rel) {
        if (parte == "." || parte.empty()) continue;
        atual /= parte;
        if (eh_link(atual)) recusar_link(atual);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(atual, ec))) return;
    }
}

void criar_pastas(const fs::path& raiz, const fs::path& pasta) {
    exigir_sem_link(raiz, pasta);
    const fs::path r = absoluto(raiz), c = absoluto(pasta);
    fs::path atual = r;
    for (const auto& parte : c.lexically_relative(r)) {
        if (parte == "." || parte.empty()) continue;
        atual /= parte;
        std::error_code ec;
        if (fs::create_directory(atual, ec)) continue;
        if (ec) falhar("não consegui criar a pasta", atual, ec.value());
        // Already there: it must be a real folder (a link made meanwhile is refused too).
        if (!pasta_real(atual)) {
            if (eh_link(atual)) recusar_link(atual);
            throw ErroArquivo("'" + texto_do_caminho(atual) + "' existe e não é uma pasta");
        }
    }
}

bool remover_entrada(const fs::path& p) {
#ifdef _WIN32
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    // A junction or a link to a folder is removed as a folder entry: what it points to stays.
    const BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p.c_str()) : DeleteFileW(p.c_str());
    if (!ok) throw ErroArquivo("não consegui apagar '" + texto_do_caminho(p) + "' (erro " +
                               std::to_string(GetLastError()) + ")");
    return true;
#else
    // std::filesystem::remove takes a link away itself (unlink), never its target.
    std::error_code ec;
    const bool feito = fs::remove(p, ec);
    if (ec) falhar("não consegui apagar", p, ec.value());
    return feito;
#endif
}

}  // namespace nucleo
