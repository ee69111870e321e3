// The crash watch over a fake game folder: which files count, each reported once in the run, the
// three newest of a look, crashes from before this run, and the previous run's request lines.
#include "principal/diagnostico/vigia_crash.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "apoio/processo.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/jogo_pasta.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/diario/pedidos.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/apoio_diario.hpp"

namespace {

using namespace principal;
namespace fs = std::filesystem;

struct VigiaDeCrashes : teste::AmbienteDiario {
  pares::JogoPasta jogo;
  nucleo::Laco laco;
  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    MCV().zerar();
    _crashes_esquecer();
    ped_limpar();
    MCV().por(&DadosMCV::raiz, std::optional<fs::path>(jogo.raiz()));
  }
  void TearDown() override {
    MCV().zerar();
    _crashes_esquecer();
    teste::AmbienteDiario::TearDown();
  }
  void olhar(bool anterior = false, double desde = 0.0) {
    nucleo::rodar_ate(laco, _mc_ver_crashes(nullptr, anterior, desde));
  }
  std::string relatorio(const char* descricao) {
    return pares::JogoPasta::relatorio_crash("2024-03-09 21:03:05", descricao);
  }
};

TEST_F(VigiaDeCrashes, ListagemSoDosArquivosDeCrash) {
  EXPECT_TRUE(_mc_listar_crash(std::nullopt).empty());
  EXPECT_TRUE(_mc_listar_crash(fs::path()).empty());
  jogo.crash("crash-a.txt", "x");
  jogo.crash("crash-a.log", "x");
  jogo.crash(".oculto.txt", "x");
  jogo.hs_err(77, "x");
  teste::escrever(jogo.raiz() / "hs_err_pid1.txt", "x");
  fs::create_directories(jogo.raiz() / "crash-reports" / "pasta.txt");
#ifndef _WIN32
  ASSERT_EQ(mkfifo((jogo.raiz() / "crash-reports" / "cano.txt").c_str(), 0600), 0);
  // A link, even to a crash report, is not read: it may point at any private file.
  fs::create_symlink(jogo.raiz() / "crash-reports" / "crash-a.txt", jogo.raiz() / "crash-reports" / "link.txt");
  fs::create_symlink(jogo.raiz() / "hs_err_pid77.log", jogo.raiz() / "hs_err_pid78.log");
#endif
  const auto l = _mc_listar_crash(jogo.raiz());
  EXPECT_EQ(l, (std::vector<std::string>{(jogo.raiz() / "crash-reports" / "crash-a.txt").string(),
                                         (jogo.raiz() / "hs_err_pid77.log").string()}));
}

// A look lists the folders again only when an entry came or went since the last listing; one
// that changed just now is listed at every look until its time has settled.
TEST_F(VigiaDeCrashes, PastaQueNaoMudouNaoEListadaDeNovo) {
  jogo.crash("crash-a.txt", "x");
  const auto antes = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  apoio::mudar_hora(jogo.raiz() / "crash-reports", antes);
  apoio::mudar_hora(jogo.raiz(), antes);
  ASSERT_TRUE(_mc_listar_crash_se_mudou(jogo.raiz()).has_value());
  EXPECT_FALSE(_mc_listar_crash_se_mudou(jogo.raiz()).has_value());
  jogo.crash("crash-b.txt", "x");
  const auto l = _mc_listar_crash_se_mudou(jogo.raiz());
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->size(), 2u);
  EXPECT_TRUE(_mc_listar_crash_se_mudou(jogo.raiz()).has_value());
  // Another game folder is never answered from this one's listing.
  pares::JogoPasta outro;
  EXPECT_TRUE(_mc_listar_crash_se_mudou(outro.raiz()).has_value());
}

// The files already seen are only those the folder still holds: a folder of 20,000 old reports
// keeps 20,000 paths (never copied with the game-watch record), and they go when the files go or
// another game folder is watched, however long the program stays open.
TEST_F(VigiaDeCrashes, VistosNaoPassamDoQueAPastaTem) {
  const fs::path pasta = jogo.raiz() / "crash-reports";
  fs::create_directories(pasta);
  // Enough files to tell a pruned set from one that keeps every path (the idle bench uses 20,000;
  // creating that many takes minutes under Wine).
  constexpr int N = 2000;
  for (int i = 0; i < N; ++i) std::ofstream(pasta / ("crash-" + std::to_string(i) + ".txt")) << "x";
  apoio::CapturaDiario cap;
  olhar(true, 1e12);  // after a clean previous run: all known, none reported
  EXPECT_EQ(_crashes_vistos(), static_cast<std::size_t>(N));
  for (int i = 10; i < N; ++i) fs::remove(pasta / ("crash-" + std::to_string(i) + ".txt"));
  olhar();
  EXPECT_EQ(_crashes_vistos(), 10u);
  pares::JogoPasta outro;
  outro.crash("crash-outro.txt", "x");
  MCV().por(&DadosMCV::raiz, std::optional<fs::path>(outro.raiz()));
  olhar(true, 1e12);
  EXPECT_EQ(_crashes_vistos(), 1u);
  EXPECT_EQ(apoio::ocorrencias(cap.texto(), "O MINECRAFT CRASHOU"), 0u) << cap.texto();
}

TEST_F(VigiaDeCrashes, OsTresMaisNovosUmaVezSo) {
  apoio::CapturaDiario cap;
  // Five new files in one look (written in another order than their times).
  for (int i : {3, 1, 5, 2, 4})
    jogo.crash("crash-" + std::to_string(i) + ".txt", relatorio(("falha " + std::to_string(i)).c_str()),
               agora - 1000 + i);
  olhar();
  std::string d = cap.texto();
  EXPECT_EQ(apoio::ocorrencias(d, "CRASH-MC    O MINECRAFT CRASHOU"), 3u) << d;
  const auto p3 = d.find("arquivo: crash-3.txt"), p4 = d.find("arquivo: crash-4.txt"), p5 = d.find("arquivo: crash-5.txt");
  ASSERT_NE(p3, std::string::npos);
  EXPECT_LT(p3, p4);
  EXPECT_LT(p4, p5);
  EXPECT_EQ(d.find("crash-1.txt"), std::string::npos);
  EXPECT_EQ(_crashes_vistos(), 5u);
  // Nothing is handled twice, a rewritten file included; a report and the JVM file of one crash
  // are two files.
  jogo.crash("crash-5.txt", relatorio("de novo"), agora);
  jogo.crash("crash-1.txt", relatorio("de novo"), agora);
  jogo.hs_err(1234, "#  EXCEPTION_ACCESS_VIOLATION at pc=0x0\n", agora);
  jogo.crash("crash-6.txt", relatorio("nova"), agora);
  apoio::CapturaDiario cap2;
  olhar();
  d = cap2.texto();
  EXPECT_EQ(apoio::ocorrencias(d, "O MINECRAFT CRASHOU"), 2u) << d;
  EXPECT_NE(d.find("descrição: #  EXCEPTION_ACCESS_VIOLATION at pc=0x0"), std::string::npos);
  EXPECT_NE(d.find("descrição: nova | java.lang.NullPointerException: x"), std::string::npos);
  EXPECT_EQ(d.find("de novo"), std::string::npos);
  EXPECT_EQ(EST.ler("mc_crash"), 5);
  // Without a game folder the look does nothing.
  MCV().por(&DadosMCV::raiz, std::optional<fs::path>());
  jogo.crash("crash-7.txt", relatorio("sem pasta"), agora);
  olhar();
  EXPECT_EQ(EST.ler("mc_crash"), 5);
}

TEST_F(VigiaDeCrashes, CrashesDeAntesDestaVez) {
  apoio::CapturaDiario cap;
  const double desde = agora - 500;
  jogo.crash("velho.txt", relatorio("velho"), desde - 1);
  jogo.crash("no-limite.txt", relatorio("no limite"), desde);
  olhar(true, desde);
  std::string d = cap.texto();
  EXPECT_EQ(apoio::ocorrencias(d, "CRASH-ANTERIOR CRASH DO MINECRAFT de uma vez anterior"), 1u) << d;
  EXPECT_NE(d.find("arquivo: no-limite.txt"), std::string::npos);
  EXPECT_EQ(d.find("velho"), std::string::npos);
  // The old file is known now: an ordinary look does not report it either; a new one it does.
  jogo.crash("depois.txt", relatorio("depois"), agora);
  olhar();
  d = cap.texto();
  EXPECT_EQ(apoio::ocorrencias(d, "O MINECRAFT CRASHOU"), 1u) << d;
  EXPECT_NE(d.find("arquivo: depois.txt"), std::string::npos);
  EXPECT_EQ(d.find("velho"), std::string::npos);
  // After a clean previous run (`desde` in the future) nothing present is reported.
  jogo.crash("presente.txt", relatorio("presente"), agora);
  apoio::CapturaDiario cap2;
  olhar(true, agora + 10);
  EXPECT_EQ(cap2.texto().find("CRASH"), std::string::npos);
}

struct DiarioAnterior : teste::AmbienteDiario {
  apoio::PastaTemporaria dir;
  Anterior prev;
  // 2023-11-14 00:00:00 UTC, the date of the previous run's start.
  const double meia_noite = 1699920000.0;
  void escrever(const std::vector<std::string>& linhas) {
    std::string t;
    for (const auto& l : linhas) t += l + "\n";
    prev.arquivo = (dir.caminho() / "registro-anterior.txt").string();
    prev.inicio = meia_noite + 20 * 3600;
    prev.havia = true;
    teste::escrever(prev.arquivo, t);
  }
};

TEST_F(DiarioAnterior, JanelaAntesDoCrash) {
  escrever({"20:00:00.000    INICIO      == SESSÃO INICIADA ==",
            "20:55:59.999    BLOCO       EXECUTANDO: cedo demais",
            "20:56:00.000    BLOCO       EXECUTANDO: stone (no limite de 240 s)",
            "20:58:00.5 !! #3 ACAO        AÇÃO chuva",
            "20:58:30.000    PRESENTE    ação em minúsculas",
            "      continuação EXECUTANDO: sem hora",
            "20:59:00.000    X           ACAO tnt " + std::string(300, 'x'),
            "21:00:03.000    BLOCO       EXECUTANDO: três segundos depois",
            "21:00:04.000    BLOCO       EXECUTANDO: quatro segundos depois"});
  const double quando = meia_noite + 21 * 3600;
  auto r = _prev_pedidos(quando, 240.0, prev);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], "20:56:00.000    BLOCO       EXECUTANDO: stone (no limite de 240 s)");
  EXPECT_EQ(r[1], "20:58:00.5 !! #3 ACAO        AÇÃO chuva");
  EXPECT_EQ(nucleo::tamanho(r[2]), 200u);
  EXPECT_EQ(r[3], "21:00:03.000    BLOCO       EXECUTANDO: três segundos depois");
  // Nothing to read.
  Anterior vazio;
  EXPECT_TRUE(_prev_pedidos(quando, 240.0, vazio).empty());
  fs::remove(prev.arquivo);
  EXPECT_TRUE(_prev_pedidos(quando, 240.0, prev).empty());
}

TEST_F(DiarioAnterior, MeiaNoiteEOsOitoUltimos) {
  std::vector<std::string> l = {"23:59:58.000    BLOCO       EXECUTANDO: antes da meia-noite"};
  for (int i = 1; i <= 9; ++i) l.push_back("00:00:0" + std::to_string(i) + ".000    BLOCO       EXECUTANDO: " + std::to_string(i));
  escrever(l);
  const double quando = meia_noite + 86400 + 10;
  auto r = _prev_pedidos(quando, 240.0, prev);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r.front(), "00:00:02.000    BLOCO       EXECUTANDO: 2");
  EXPECT_EQ(r.back(), "00:00:09.000    BLOCO       EXECUTANDO: 9");
}

}  // namespace
