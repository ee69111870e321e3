// Atomic rewrite, backup, append, reading with a BOM and keeping a broken file aside.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <stdexcept>

#include "apoio/processo.hpp"
#include "fixtures.hpp"
#include "nucleo/arquivos.hpp"

namespace fs = std::filesystem;

namespace {

void gravar(const fs::path& p, const std::string& s) {
    nucleo::escrever_atomico(p, s, {.fsync = false, .modo_texto = false});
}

}  // namespace

TEST(Arquivos, EscritaAtomicaSubstituiTudoSemSobrarTemporario) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "config.json";
    nucleo::escrever_atomico(p, "{\n  \"a\": \"ação\"\n}");
    EXPECT_EQ(nucleo::ler_bytes(p), "{\n  \"a\": \"ação\"\n}");
    nucleo::escrever_atomico(p, "{}");
    EXPECT_EQ(nucleo::ler_bytes(p), "{}");
    EXPECT_FALSE(fs::exists(pasta.caminho() / "config.json.tmp"));
    EXPECT_FALSE(fs::exists(pasta.caminho() / "config.json.bak"));
}

// Two threads saving one file at once (the catalog's saver and a panel save, say) once shared the
// temporary: one renamed the other's half-written file or found it gone. Writers of one file, under
// any spelling of its path, take turns; a caller holding the file's lock keeps the others out.
TEST(Arquivos, EscritoresDoMesmoArquivoEsperamAVez) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "catalogo.json";
    const auto outro_nome = pasta.caminho() / "." / "catalogo.json";
    const std::string a(200000, 'a'), b(300000, 'b');
    std::atomic<int> falhas{0};
    auto escrever = [&](const fs::path& caminho, const std::string& conteudo) {
        for (int i = 0; i < 150; ++i) {
            try {
                nucleo::escrever_atomico(caminho, conteudo, {.fsync = false, .modo_texto = false});
            } catch (const std::exception&) {
                ++falhas;
            }
        }
    };
    std::thread t1(escrever, p, a), t2(escrever, outro_nome, b);
    t1.join();
    t2.join();
    EXPECT_EQ(falhas.load(), 0);
    const std::string fim = nucleo::ler_bytes(p);
    EXPECT_TRUE(fim == a || fim == b) << fim.size();
    EXPECT_EQ(&nucleo::trava_do_arquivo(p), &nucleo::trava_do_arquivo(outro_nome));

    // The lock held: a writer on another thread waits until it is let go.
    std::atomic<bool> escreveu{false};
    std::thread t3;
    {
        std::lock_guard vez(nucleo::trava_do_arquivo(p));
        t3 = std::thread([&] {
            gravar(p, "depois");
            escreveu = true;
        });
        gravar(p, "dono");  // the holder itself may write (the lock is recursive)
        EXPECT_FALSE(escreveu.load());
        EXPECT_EQ(nucleo::ler_bytes(p), "dono");
    }
    t3.join();
    EXPECT_EQ(nucleo::ler_bytes(p), "depois");
}

TEST(Arquivos, FalhaDepoisDoTemporarioDeixaOAntigoIntacto) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "config.json";
    gravar(p, "{\"velho\": 1}");
    nucleo::OpcoesEscrita op;
    op.antes_de_trocar = [] { throw std::runtime_error("disco cheio"); };
    EXPECT_THROW(nucleo::escrever_atomico(p, "{\"novo\": 2}", op), std::runtime_error);
    EXPECT_EQ(nucleo::ler_bytes(p), "{\"velho\": 1}");
    EXPECT_EQ(nucleo::ler_bytes(pasta.caminho() / "config.json.tmp"), "{\"novo\": 2}");
    // The next save overwrites the leftover temporary whole.
    gravar(p, "{}");
    EXPECT_EQ(nucleo::ler_bytes(p), "{}");
    EXPECT_FALSE(fs::exists(pasta.caminho() / "config.json.tmp"));
}

TEST(Arquivos, FalhaAoCriarTemporarioNaoTocaNada) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "nao_existe" / "config.json";
    try {
        nucleo::escrever_atomico(p, "{}");
        FAIL();
    } catch (const nucleo::ErroArquivo& e) {
        EXPECT_NE(std::string(e.what()).find("config.json.tmp"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(pasta.caminho() / "nao_existe"));
}

TEST(Arquivos, BakGuardaSoACopiaBoaAnterior) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "config.json";
    const auto bak = pasta.caminho() / "config.json.bak";
    const nucleo::OpcoesEscrita op{.bak = true, .copia_boa = nucleo::eh_json_valido, .fsync = false};

    nucleo::escrever_atomico(p, "{\"v\": 1}", op);  // nothing to back up yet
    EXPECT_FALSE(fs::exists(bak));

    const auto data_antiga = fs::last_write_time(p) - std::chrono::hours(5);
    fs::last_write_time(p, data_antiga);
    nucleo::escrever_atomico(p, "{\"v\": 2}", op);
    EXPECT_EQ(nucleo::ler_bytes(bak), "{\"v\": 1}");
    EXPECT_EQ(fs::last_write_time(bak), data_antiga);

    // A broken file on disk never replaces the good backup; the save still goes on.
    gravar(p, "{\"v\": quebrado");
    nucleo::escrever_atomico(p, "{\"v\": 3}", op);
    EXPECT_EQ(nucleo::ler_bytes(bak), "{\"v\": 1}");
    EXPECT_EQ(nucleo::ler_bytes(p), "{\"v\": 3}");

    // Any JSON value counts as good, and a BOM is accepted.
    gravar(p, "\xEF\xBB\xBF[1, 2]");
    nucleo::escrever_atomico(p, "{\"v\": 4}", op);
    EXPECT_EQ(nucleo::ler_bytes(bak), "\xEF\xBB\xBF[1, 2]");
}

TEST(Arquivos, AnexarLinhaELerTexto) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "registro.txt";
    nucleo::anexar_linha(p, "primeira");
    nucleo::anexar_linha(p, "segunda ç");
    EXPECT_EQ(nucleo::ler_texto(p), "primeira\nsegunda ç\n");

    const auto editado = pasta.caminho() / "acoes.txt";
    gravar(editado, "\xEF\xBB\xBFlinha 1\r\nlinha 2\rlinha 3\n\xEF\xBB\xBFmeio");
    // Only the leading mark is dropped; the line endings read as \n.
    EXPECT_EQ(nucleo::ler_texto(editado), "linha 1\nlinha 2\nlinha 3\n\xEF\xBB\xBFmeio");

    gravar(editado, "bom\xFFruim");
    EXPECT_THROW(nucleo::ler_texto(editado), nucleo::ErroArquivo);
    EXPECT_EQ(nucleo::ler_texto_tolerante(editado), "bom\xEF\xBF\xBDruim");
    EXPECT_THROW(nucleo::ler_texto(pasta.caminho() / "ausente.txt"), nucleo::ErroArquivo);
}

TEST(Arquivos, ArquivoQuebradoGuardadoComDataEHora) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "config.json";
    gravar(p, "{quebrado");
    const auto quando = fixtures::hora_local(2026, 3, 5, 7, 8, 9) + std::chrono::milliseconds(999);
    const auto guardado = nucleo::guardar_quebrado(p, quando);
    EXPECT_EQ(guardado, pasta.caminho() / "config.json.quebrado-20260305-070809");
    EXPECT_EQ(nucleo::ler_bytes(guardado), "{quebrado");
    EXPECT_EQ(fs::last_write_time(guardado), fs::last_write_time(p));
    EXPECT_THROW(nucleo::guardar_quebrado(pasta.caminho() / "sumiu.json", quando), nucleo::ErroArquivo);
}
