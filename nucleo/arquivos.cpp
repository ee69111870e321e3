#include "nucleo/arquivos.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"

namespace fs = std::filesystem;

namespace nucleo {

std::string texto_do_caminho(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::FILE* abrir_arquivo_c(const fs::path& caminho, const char* modo) {
#ifdef _WIN32
    std::wstring m(modo, modo + std::strlen(modo));
    return _wfopen(caminho.c_str(), m.c_str());
#else
    return std::fopen(caminho.c_str(), modo);
#endif
}

namespace {

struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

[[noreturn]] void falhar(const std::string& o_que, const fs::path& p, int erro) {
    throw ErroArquivo(o_que + " '" + texto_do_caminho(p) + "': " +
                      std::generic_category().message(erro));
}

Arquivo abrir(const fs::path& p, const char* modo) { return Arquivo(abrir_arquivo_c(p, modo)); }

// The temporary file takes the place of the old one; on Windows the rename reaches the disk
// before the call returns.
void trocar_pelo_temporario(const fs::path& tmp, const fs::path& caminho, std::error_code& ec) {
#ifdef _WIN32
    if (!MoveFileExW(tmp.c_str(), caminho.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ec.assign(static_cast<int>(GetLastError()), std::system_category());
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

}  // namespace

std::recursive_mutex& trava_do_arquivo(const fs::path& caminho) {
    static std::mutex m;
    // Never freed: a program writes a handful of files.
    static std::map<std::string, std::unique_ptr<std::recursive_mutex>> travas;
    std::error_code ec;
    fs::path absoluto = fs::absolute(caminho, ec);
    const std::string chave = (ec ? caminho : absoluto).lexically_normal().string();
    std::lock_guard lk(m);
    auto& t = travas[chave];
    if (!t) t = std::make_unique<std::recursive_mutex>();
    return *t;
}

void escrever_atomico(const fs::path& caminho, std::string_view conteudo, const OpcoesEscrita& op) {
    std::lock_guard vez(trava_do_arquivo(caminho));
    const fs::path tmp = com_sufixo(caminho, op.sufixo_temporario);
    const std::string dados = op.modo_texto ? com_fins_da_plataforma(conteudo) : std::string(conteudo);
    {
        Arquivo f = abrir(tmp, "wb");
        if (!f) falhar("não consegui criar", tmp, errno);
        if (!dados.empty() && std::fwrite(dados.data(), 1, dados.size(), f.get()) != dados.size())
            falhar("não consegui gravar", tmp, errno);
        if (std::fflush(f.get()) != 0) falhar("não consegui gravar", tmp, errno);
        if (op.fsync) forcar_no_disco(f.get());
        std::FILE* bruto = f.release();
        if (std::fclose(bruto) != 0) falhar("não consegui fechar", tmp, errno);
    }
    if (op.bak) fazer_bak(caminho, op);
    if (op.antes_de_trocar) op.antes_de_trocar();
    std::error_code ec;
    trocar_pelo_temporario(tmp, caminho, ec);
    if (ec) throw ErroArquivo("não consegui substituir '" + texto_do_caminho(caminho) + "': " + ec.message());
}

void anexar_linha(const fs::path& caminho, std::string_view linha) {
    std::string dados(linha);
    dados += FIM_DE_LINHA;
    Arquivo f = abrir(caminho, "ab");
    if (!f) falhar("não consegui abrir", caminho, errno);
    if (std::fwrite(dados.data(), 1, dados.size(), f.get()) != dados.size() || std::fflush(f.get()) != 0)
        falhar("não consegui gravar", caminho, errno);
}

std::string ler_bytes(const fs::path& caminho) {
    Arquivo f = abrir(caminho, "rb");
    if (!f) falhar("não consegui abrir", caminho, errno);
    std::string r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) r.append(buf, n);
    if (std::ferror(f.get())) falhar("não consegui ler", caminho, errno);
    return r;
}

std::string ler_texto(const fs::path& caminho) {
    const std::string bytes = ler_bytes(caminho);
    const auto t = sem_bom(bytes);
    if (!utf8_valido(t))
        throw ErroArquivo("o arquivo '" + texto_do_caminho(caminho) + "' não está em UTF-8");
    return fins_universais(t);
}

std::string ler_texto_tolerante(const fs::path& caminho) {
    const std::string bytes = ler_bytes(caminho);
    return fins_universais(utf8_substituir(sem_bom(bytes)));
}

void copiar_com_datas(const fs::path& origem, const fs::path& destino) {
    std::error_code ec;
    fs::copy_file(origem, destino, fs::copy_options::overwrite_existing, ec);
    if (ec) falhar("não consegui copiar para '" + texto_do_caminho(destino) + "'", origem, ec.value());
    const auto quando = fs::last_write_time(origem, ec);
    if (!ec) fs::last_write_time(destino, quando, ec);
    if (ec) falhar("não consegui copiar a data de", origem, ec.value());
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

}  // namespace nucleo
