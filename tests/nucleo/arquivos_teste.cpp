// Atomic rewrite, backup, append, reading with a BOM and keeping a broken file aside.
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <thread>
#include <stdexcept>

#include "apoio/processo.hpp"
#include "apoio/wine.hpp"
#include "fixtures.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"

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
    // A text file, with the system's line ends.
    const std::string fim(nucleo::FIM_DE_LINHA);
    EXPECT_EQ(nucleo::ler_bytes(p), "{" + fim + "  \"a\": \"ação\"" + fim + "}");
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
    // The temporary goes with the failure: no copy of the lost change stays behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(pasta.caminho() / "config.json.tmp")));
    // So does the one of a swap the system refuses (a folder holding a file where the file goes).
    const auto ocupado = pasta.caminho() / "ocupado.json";
    fs::create_directories(ocupado / "dentro");
    EXPECT_THROW(nucleo::escrever_atomico(ocupado, "{}"), nucleo::ErroArquivo);
    EXPECT_TRUE(fs::is_directory(ocupado / "dentro"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(pasta.caminho() / "ocupado.json.tmp")));
    // A leftover of another writer is overwritten whole by the next save.
    std::ofstream(pasta.caminho() / "config.json.tmp", std::ios::binary) << std::string(5000, 'x');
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
        // The same reason as a sentence of its own, for a card that shows it alone.
        EXPECT_EQ(e.frase().rfind("Não consegui ", 0), 0u) << e.frase();
        EXPECT_EQ(e.frase().substr(1), std::string(e.what()).substr(1));
    }
    EXPECT_FALSE(fs::exists(pasta.caminho() / "nao_existe"));
    for (const auto& [texto, frase] : {std::pair{"o arquivo 'a' é grande demais", "O arquivo 'a' é grande demais"},
                                       std::pair{"'a' não é um arquivo comum", "'a' não é um arquivo comum"},
                                       std::pair{"", ""}})
        EXPECT_EQ(nucleo::ErroArquivo(texto).frase(), frase);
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

// A world's opening is told apart by a tenth of a second of its session.lock (and a folder's time
// says whether it changed): the fraction must survive on every system.
TEST(Arquivos, HoraDeModificacaoComAFracaoDoSegundo) {
    using namespace std::chrono;
    apoio::PastaTemporaria pasta;
    const auto arquivo = pasta.caminho() / "session.lock";
    gravar(arquivo, "x");
    const auto base = file_clock::from_sys(sys_seconds(seconds(1'700'000'000)));
    for (const fs::path& p : {arquivo, pasta.caminho()})
        for (const auto fracao : {milliseconds(260), milliseconds(40), milliseconds(999)}) {
            apoio::mudar_hora(p, base + fracao);
            std::error_code ec;
            const auto lida = nucleo::hora_de_modificacao(p, ec);
            EXPECT_FALSE(ec) << p;
            EXPECT_EQ(lida, base + fracao) << p;
            // The whole seconds as the standard library reads them.
            EXPECT_EQ(floor<seconds>(lida), floor<seconds>(fs::last_write_time(p))) << p;
        }
    std::error_code ec;
    nucleo::hora_de_modificacao(pasta.caminho() / "sumiu.lock", ec);
    EXPECT_TRUE(ec);
}

// ---- Folders the program does not own: links and bounds

namespace {

// A folder the program does not own beside a file outside it that hostile content points at.
struct Alheia {
    apoio::PastaTemporaria raiz_tmp, fora_tmp;
    fs::path raiz = raiz_tmp.caminho(), fora = fora_tmp.caminho() / "de_fora.txt";
    Alheia() { gravar(fora, "conteúdo de fora"); }
    bool fora_intacto() const { return nucleo::ler_bytes(fora) == "conteúdo de fora"; }
};

}  // namespace

// Every writer of a name planted as a link to an outside file, symbolic or hard (the same file
// under a second name): the outside file stays as it was and the name ends up a real file of its
// own; an append to a hard link keeps what the file held (a symbolic link's target is never read).
TEST(ArquivosLinks, EscritoresNaoGravamAtravesDeLinks) {
    const std::string antes = "conteúdo de fora";
    const std::string fim(nucleo::FIM_DE_LINHA);
    struct Caso {
        const char* nome;
        std::function<void(const fs::path& alvo, const fs::path& raiz)> escrever;
        std::string apos_simbolico, apos_fisico;
    };
    const std::vector<Caso> casos = {
        {"escrita atômica", [](const fs::path& a, const fs::path&) { gravar(a, "novo"); }, "novo", "novo"},
        {"anexar", [](const fs::path& a, const fs::path&) { nucleo::anexar_linha(a, "novo", {.linha_propria = true}); },
         "novo" + fim, antes + fim + "novo" + fim},
        {"stream aberto", [](const fs::path& a, const fs::path&) {
             std::FILE* f = nucleo::abrir_para_anexar(a);
             std::fputs("novo", f);
             std::fclose(f);
         }, "novo", antes + "novo"},
        {"cópia", [](const fs::path& a, const fs::path& r) {
             gravar(r / "origem.txt", "novo");
             nucleo::copiar_com_datas(r / "origem.txt", a, r);
         }, "novo", "novo"},
        // The name as the backup of a save: the previous content goes into a file of its own.
        {"bak de uma escrita", [](const fs::path& a, const fs::path& r) {
             gravar(r / "config.json", "{\"v\": 1}");
             fs::rename(a, r / "config.json.bak");
             nucleo::escrever_atomico(r / "config.json", "{\"v\": 2}", {.bak = true, .fsync = false});
             fs::rename(r / "config.json.bak", a);
         }, "{\"v\": 1}", "{\"v\": 1}"},
    };
    for (const bool fisico : {false, true}) {
        // Wine makes no symbolic links (CreateSymbolicLinkW answers that it did and makes nothing).
        if (!fisico && apoio::sob_wine()) continue;
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + (fisico ? " (link físico)" : " (link simbólico)"));
            Alheia m;
            const auto alvo = m.raiz / "seguidores.txt";
            if (fisico) fs::create_hard_link(m.fora, alvo);
            else fs::create_symlink(m.fora, alvo);
            c.escrever(alvo, m.raiz);
            EXPECT_TRUE(m.fora_intacto());
            EXPECT_TRUE(nucleo::arquivo_real(alvo));
            EXPECT_EQ(fs::hard_link_count(alvo), 1u);
            EXPECT_EQ(nucleo::ler_bytes(alvo), fisico ? c.apos_fisico : c.apos_simbolico);
            EXPECT_FALSE(fs::exists(fs::symlink_status(m.raiz / "seguidores.txt.separar.tmp")));
        }
    }
}

// A file of one name: a hard link makes every name of the file fail (on Windows too, where the C
// runtime always counts one link), a symbolic link fails, and so do a folder and a missing name.
TEST(ArquivosLinks, ArquivoDeUmNome) {
    Alheia m;
    const fs::path proprio = m.raiz / "proprio.mp3", duro = m.raiz / "duro.mp3";
    gravar(proprio, "ID3");
    EXPECT_TRUE(nucleo::arquivo_de_um_nome(proprio));
    EXPECT_TRUE(nucleo::arquivo_de_um_nome(m.fora));
    fs::create_hard_link(m.fora, duro);
    EXPECT_TRUE(nucleo::arquivo_real(duro));  // no link in sight: only the count tells
    EXPECT_FALSE(nucleo::arquivo_de_um_nome(duro));
    EXPECT_FALSE(nucleo::arquivo_de_um_nome(m.fora));
    fs::remove(duro);
    EXPECT_TRUE(nucleo::arquivo_de_um_nome(m.fora));
    fs::create_directories(m.raiz / "pasta.mp3");
    EXPECT_FALSE(nucleo::arquivo_de_um_nome(m.raiz / "pasta.mp3"));
    EXPECT_FALSE(nucleo::arquivo_de_um_nome(m.raiz / "sumiu.mp3"));
    if (apoio::sob_wine()) return;  // no symbolic links there
    fs::create_symlink(proprio, m.raiz / "simbolico.mp3");
    EXPECT_FALSE(nucleo::arquivo_de_um_nome(m.raiz / "simbolico.mp3"));
    EXPECT_TRUE(nucleo::arquivo_de_um_nome(proprio));
}

// The names beside the file a save uses (its temporary, its backup) planted as links.
TEST(ArquivosLinks, TemporarioEBakPlantadosComoLink) {
    if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
    Alheia m;
    const auto p = m.raiz / "config.json";
    gravar(p, "{\"v\": 1}");
    fs::create_symlink(m.fora, m.raiz / "config.json.tmp");
    fs::create_symlink(m.fora, m.raiz / "config.json.bak");
    nucleo::escrever_atomico(p, "{\"v\": 2}", {.bak = true, .fsync = false});
    EXPECT_TRUE(m.fora_intacto());
    EXPECT_EQ(nucleo::ler_bytes(p), "{\"v\": 2}");
    EXPECT_TRUE(nucleo::arquivo_real(m.raiz / "config.json.bak"));
    EXPECT_EQ(nucleo::ler_bytes(m.raiz / "config.json.bak"), "{\"v\": 1}");
    EXPECT_FALSE(fs::exists(fs::symlink_status(m.raiz / "config.json.tmp")));
}

// The same with hard links, which Windows and Wine make too: neither the planted temporary nor the
// planted backup is written into; both names become the data folder's own, and the outside file
// keeps its content under its own name alone.
TEST(ArquivosLinks, TemporarioEBakPlantadosComoLinkFisico) {
    Alheia m;
    const auto p = m.raiz / "config.json";
    gravar(p, "{\"v\": 1}");
    fs::create_hard_link(m.fora, m.raiz / "config.json.tmp");
    fs::create_hard_link(m.fora, m.raiz / "config.json.bak");
    nucleo::escrever_atomico(p, "{\"v\": 3}", {.bak = true, .fsync = false});
    EXPECT_TRUE(m.fora_intacto());
    EXPECT_EQ(fs::hard_link_count(m.fora), 1u);
    EXPECT_EQ(nucleo::ler_bytes(p), "{\"v\": 3}");
    EXPECT_EQ(fs::hard_link_count(m.raiz / "config.json.bak"), 1u);
    EXPECT_EQ(nucleo::ler_bytes(m.raiz / "config.json.bak"), "{\"v\": 1}");
    EXPECT_FALSE(fs::exists(fs::symlink_status(m.raiz / "config.json.tmp")));
}

// Links among the folders on the way, link loops and paths that leave the folder.
TEST(ArquivosLinks, CaminhoComLinkOuForaDaRaizRecusado) {
    if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
    struct Caso {
        const char* nome;
        std::function<void(const fs::path& raiz, const fs::path& fora)> montar;
        std::string relativo;  // below the root
        bool recusa;
    };
    const std::vector<Caso> casos = {
        {"pasta comum", [](auto& r, auto&) { fs::create_directories(r / "registros"); }, "registros/a.txt", false},
        {"pasta ainda ausente", [](auto&, auto&) {}, "nova/funda/a.txt", false},
        {"pasta que é link para fora", [](auto& r, auto& f) { fs::create_directory_symlink(f, r / "registros"); },
         "registros/a.txt", true},
        {"link no meio do caminho",
         [](auto& r, auto& f) {
             fs::create_directories(r / "datapacks");
             fs::create_directory_symlink(f, r / "datapacks" / "pacote");
         },
         "datapacks/pacote/data/x.json", true},
        {"laço de links",
         [](auto& r, auto&) {
             fs::create_symlink(r / "b", r / "a");
             fs::create_symlink(r / "a", r / "b");
         },
         "a/x.txt", true},
        {"link quebrado", [](auto& r, auto&) { fs::create_directory_symlink(r / "sumiu", r / "mods"); }, "mods/x.jar",
         true},
        {"subida para fora", [](auto&, auto&) {}, "../fora.txt", true},
    };
    for (const auto& c : casos) {
        apoio::PastaTemporaria raiz, fora;
        c.montar(raiz.caminho(), fora.caminho());
        const fs::path alvo = raiz.caminho() / c.relativo;
        if (c.recusa) {
            EXPECT_THROW(nucleo::exigir_sem_link(raiz.caminho(), alvo.parent_path()), nucleo::ErroLink) << c.nome;
            EXPECT_THROW(nucleo::criar_pastas(raiz.caminho(), alvo.parent_path()), nucleo::ErroLink) << c.nome;
            nucleo::OpcoesEscrita o{.fsync = false};
            o.raiz = raiz.caminho();
            EXPECT_THROW(nucleo::escrever_atomico(alvo, "x", o), nucleo::ErroLink) << c.nome;
            EXPECT_THROW(nucleo::anexar_linha(alvo, "x", {.raiz = raiz.caminho()}), nucleo::ErroLink) << c.nome;
        } else {
            nucleo::criar_pastas(raiz.caminho(), alvo.parent_path());
            nucleo::anexar_linha(alvo, "x", {.raiz = raiz.caminho()});
            EXPECT_TRUE(nucleo::arquivo_real(alvo)) << c.nome;
        }
        EXPECT_TRUE(fs::is_empty(fora.caminho())) << c.nome;
    }
    // The root itself may be a link the user made: only what lies below it is checked.
    apoio::PastaTemporaria base;
    fs::create_directories(base.caminho() / "real");
    fs::create_directory_symlink(base.caminho() / "real", base.caminho() / "dados");
    nucleo::criar_pastas(base.caminho() / "dados", base.caminho() / "dados" / "registros");
    EXPECT_TRUE(nucleo::pasta_real(base.caminho() / "real" / "registros"));
    // A file where a folder must be is refused too.
    gravar(base.caminho() / "real" / "arquivo", "x");
    EXPECT_THROW(nucleo::criar_pastas(base.caminho() / "real", base.caminho() / "real" / "arquivo" / "sub"),
                 nucleo::ErroArquivo);
}

TEST(ArquivosLinks, RemoverTiraSoOLink) {
    if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
    Alheia m;
    fs::create_directories(m.fora.parent_path() / "pasta");
    gravar(m.fora.parent_path() / "pasta" / "a.json", "{}");
    fs::create_symlink(m.fora, m.raiz / "x.json");
    fs::create_directory_symlink(m.fora.parent_path() / "pasta", m.raiz / "pasta");
    EXPECT_TRUE(nucleo::remover_entrada(m.raiz / "x.json"));
    EXPECT_TRUE(nucleo::remover_entrada(m.raiz / "pasta"));
    EXPECT_FALSE(nucleo::remover_entrada(m.raiz / "x.json"));
    EXPECT_TRUE(m.fora_intacto());
    EXPECT_TRUE(fs::exists(m.fora.parent_path() / "pasta" / "a.json"));
    EXPECT_TRUE(fs::is_empty(m.raiz));
}

// Reading whole files: bounded before anything is read, and only regular files (a pipe with no
// writer would block the program for ever, a device never ends).
TEST(ArquivosLimites, LeituraLimitadaESoDeArquivoComum) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "grande.txt";
    gravar(p, std::string(1000, 'a'));
    EXPECT_EQ(nucleo::ler_bytes(p, 1000).size(), 1000u);
    try {
        nucleo::ler_bytes(p, 999);
        FAIL();
    } catch (const nucleo::ErroArquivo& e) {
        EXPECT_NE(std::string(e.what()).find("grande demais"), std::string::npos) << e.what();
    }
    EXPECT_THROW(nucleo::ler_texto(p, 10), nucleo::ErroArquivo);
    EXPECT_THROW(nucleo::ler_texto_tolerante(p, 10), nucleo::ErroArquivo);
    EXPECT_EQ(nucleo::ler_fim(p, 3), "aaa");
    EXPECT_EQ(nucleo::ler_fim(p, 5000).size(), 1000u);
    // A head or a piece of a larger file: at most what was asked, nothing past the end.
    gravar(p, "0123456789");
    EXPECT_EQ(nucleo::ler_inicio(p, 4), "0123");
    EXPECT_EQ(nucleo::ler_inicio(p, 50), "0123456789");
    EXPECT_EQ(nucleo::ler_trecho(p, 7, 50), "789");
    EXPECT_EQ(nucleo::ler_trecho(p, 3, 2), "34");
    EXPECT_EQ(nucleo::ler_trecho(p, 20, 5), "");

#ifdef _WIN32
    // No named pipes among the files here: the null device stands for what is no regular file.
    const std::vector<fs::path> especiais = {fs::path("NUL")};
#else
    const auto cano = pasta.caminho() / "cano";
    ASSERT_EQ(::mkfifo(cano.c_str(), 0600), 0);
    const auto zero = pasta.caminho() / "zero";
    fs::create_symlink("/dev/zero", zero);
    const std::vector<fs::path> especiais = {cano, zero};
#endif
    for (const auto& especial : especiais) {
        try {
            nucleo::ler_bytes(especial);
            FAIL() << especial;
        } catch (const nucleo::ErroArquivo& e) {
            EXPECT_NE(std::string(e.what()).find("não é um arquivo comum"), std::string::npos) << e.what();
        }
        EXPECT_THROW(nucleo::ler_fim(especial, 10), nucleo::ErroArquivo);
        EXPECT_THROW(nucleo::ler_inicio(especial, 10), nucleo::ErroArquivo);
        EXPECT_THROW(nucleo::ler_trecho(especial, 5, 10), nucleo::ErroArquivo);
    }
#ifndef _WIN32
    EXPECT_THROW(nucleo::anexar_linha(cano, "x"), nucleo::ErroArquivo);
#endif
}

TEST(ArquivosLimites, LeituraEmPedacos) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "dados.bin";
    gravar(p, std::string(2500, 'x'));
    std::vector<std::size_t> pedacos;
    nucleo::ler_em_pedacos(p, 1000, [&](std::string_view s) { pedacos.push_back(s.size()); });
    EXPECT_EQ(pedacos, (std::vector<std::size_t>{1000, 1000, 500}));
    std::vector<std::filesystem::path> ruins = {pasta.caminho(), pasta.caminho() / "nao-existe"};
#ifndef _WIN32
    // A FIFO is not a file to read in pieces (Windows has none in the file system).
    const auto cano = pasta.caminho() / "cano";
    ASSERT_EQ(::mkfifo(cano.c_str(), 0600), 0);
    ruins.push_back(cano);
#endif
    for (const auto& ruim : ruins)
        EXPECT_THROW(nucleo::ler_em_pedacos(ruim, 10, [](std::string_view) {}), nucleo::ErroArquivo) << ruim;
}

TEST(ArquivosLimites, AnexarEmLinhaPropria) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "seguidores.txt";
    gravar(p, "ana");
    nucleo::anexar_linha(p, "bia", {.linha_propria = true});
    nucleo::anexar_linha(p, "caio", {.linha_propria = true});
    const std::string fim(nucleo::FIM_DE_LINHA);
    EXPECT_EQ(nucleo::ler_bytes(p), "ana" + fim + "bia" + fim + "caio" + fim);
    nucleo::anexar_linha(pasta.caminho() / "novo.txt", "x", {.linha_propria = true});
    EXPECT_EQ(nucleo::ler_bytes(pasta.caminho() / "novo.txt"), "x" + fim);
}

TEST(ArquivosLimites, ErroDoSistemaEmPortugues) {
    const struct {
        std::errc e;
        const char* comeco;
    } casos[] = {{std::errc::no_space_on_device, "sem espaço no disco"},
                 {std::errc::permission_denied, "sem permissão"},
                 {std::errc::is_a_directory, "é uma pasta"}};
    // The known causes in Portuguese only: the system's English words never reach a card.
    for (const auto& c : casos) EXPECT_EQ(nucleo::texto_do_erro(std::make_error_code(c.e)), c.comeco);
    // A cause without words: its number, and the system's words since there are no others.
    const auto outro = nucleo::texto_do_erro(std::make_error_code(std::errc::value_too_large));
    EXPECT_EQ(outro.rfind("erro " + std::to_string(static_cast<int>(std::errc::value_too_large)) + " do sistema", 0), 0u)
        << outro;
    // A folder where the temporary goes: the failure names it in Portuguese, with its code.
    apoio::PastaTemporaria pasta;
    fs::create_directories(pasta.caminho() / "config.json.tmp");
    try {
        gravar(pasta.caminho() / "config.json", "{}");
        FAIL();
    } catch (const nucleo::ErroArquivo& e) {
        EXPECT_NE(std::string(e.what()).find("é uma pasta"), std::string::npos) << e.what();
        EXPECT_EQ(e.codigo, std::errc::is_a_directory);
        EXPECT_EQ(e.caminho, pasta.caminho() / "config.json.tmp");
    }
}

// Local JSON files under the limits of outside input: each hostile file is refused before a value
// exists (the deep one once ended the process, the huge and the many-keyed ones never started).
TEST(ArquivosLimites, JsonLocalHostilRecusado) {
    std::string chaves = "{";
    for (int i = 0; i < 300000; ++i) chaves += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    chaves += "}";
    const struct {
        const char* nome;
        std::string texto;
        bool por_tamanho;  // refused by its size, before it is read
    } casos[] = {
        {"fundo", std::string(50000, '[') + std::string(50000, ']'), false},
        {"fundo em objeto", [] {
             std::string s;
             for (int i = 0; i < 50000; ++i) s += "{\"a\":";
             return s + "1" + std::string(50000, '}');
         }(), false},
        {"chaves demais", chaves, false},
        {"grande", "[\"" + std::string(9u << 20, 'x') + "\"]", true},
    };
    apoio::PastaTemporaria pasta;
    for (const auto& c : casos) {
        const auto p = pasta.caminho() / "config.json";
        gravar(p, c.texto);
        try {
            nucleo::ler_json_arquivo(p);
            ADD_FAILURE() << c.nome;
        } catch (const nucleo::ErroJsonLimite& e) {
            EXPECT_FALSE(c.por_tamanho) << c.nome << ": " << e.what();
        } catch (const nucleo::ErroArquivo& e) {
            EXPECT_TRUE(c.por_tamanho) << c.nome << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("grande demais"), std::string::npos) << e.what();
        }
    }
    gravar(pasta.caminho() / "ok.json", "\xEF\xBB\xBF{\"a\": [1, 2]}");
    EXPECT_EQ(nucleo::ler_json_arquivo(pasta.caminho() / "ok.json"), nucleo::json::parse("{\"a\": [1, 2]}"));
}

#ifdef _WIN32
// Another program holding config.json open without letting it be replaced (an editor, an antivirus
// scan): the save waits for it a short while, and past that reports the failure and keeps the old
// content.
TEST(Arquivos, TrocaEsperaOutroProgramaSoltarOArquivo) {
    apoio::PastaTemporaria pasta;
    const auto p = pasta.caminho() / "config.json";
    gravar(p, "antigo");
    const auto segurar = [&] {
        return ::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    {
        HANDLE h = segurar();
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // Whether this system refuses the replace of an open file at all is what the test needs.
        const auto sonda = pasta.caminho() / "sonda";
        gravar(sonda, "x");
        const bool recusa = !::MoveFileExW(sonda.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!recusa) {
            ::CloseHandle(h);
            GTEST_SKIP() << "este sistema troca um arquivo aberto sem FILE_SHARE_DELETE";
        }
        std::thread soltar([h] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::CloseHandle(h);
        });
        EXPECT_NO_THROW(gravar(p, "novo"));
        soltar.join();
        EXPECT_EQ(nucleo::ler_bytes(p), "novo");
    }
    HANDLE h = segurar();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_THROW(gravar(p, "nunca"), nucleo::ErroArquivo);
    ::CloseHandle(h);
    EXPECT_EQ(nucleo::ler_bytes(p), "novo");

    // A line appended to a name shared with a file elsewhere first gets a file of its own, by the
    // same replace: held open a moment by a reader, it waits too, and the file elsewhere stays.
    const auto fora = pasta.caminho() / "fora.txt", lista = pasta.caminho() / "seguidores.txt";
    gravar(fora, "ana\n");
    fs::create_hard_link(fora, lista);
    HANDLE leitor = ::CreateFileW(lista.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(leitor, INVALID_HANDLE_VALUE);
    std::thread soltar([leitor] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::CloseHandle(leitor);
    });
    EXPECT_NO_THROW(nucleo::anexar_linha(lista, "bia"));
    soltar.join();
    EXPECT_EQ(nucleo::ler_bytes(fora), "ana\n");
    EXPECT_EQ(fs::hard_link_count(lista), 1u);
    EXPECT_EQ(nucleo::ler_texto(lista), "ana\nbia\n");
    EXPECT_FALSE(fs::exists(pasta.caminho() / "seguidores.txt.separar.tmp"));
}
#endif
