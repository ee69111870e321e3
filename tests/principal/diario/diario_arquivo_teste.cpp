// The diary file: archives of the previous run, pruning, the size cap and the in-memory ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/diario/diario.hpp"
#include "apoio/wine.hpp"
#include "nucleo/arquivos.hpp"

using namespace principal;
namespace fs = std::filesystem;
using teste::T_BASE;

namespace {

void mudar_mtime(const fs::path& p, double t) {
  auto sys = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(t)));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

std::vector<std::string> arquivos_na_pasta(const fs::path& pasta) {
  std::vector<std::string> r;
  if (!fs::exists(pasta)) return r;
  for (const auto& e : fs::directory_iterator(pasta)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

class ArquivoDiario : public teste::AmbienteDiario {};

TEST_F(ArquivoDiario, PrimeiraVezSemArquivoAnterior) {
  diario("INFO", "primeira");
  EXPECT_FALSE(fs::exists(REGISTROS_DIR));
  EXPECT_EQ(apoio::ler_texto(LOG_PATH),
            "22:13:20                == SESSÃO INICIADA 2023-11-14 22:13:20 == (programa: Vantiro 1.50.2)\n"
            "22:13:20.000    INFO        primeira\n");
  EXPECT_FALSE(PREV().havia);
  EXPECT_TRUE(PREV().limpo);
}

TEST_F(ArquivoDiario, ArquivoVazioNaoEArquivado) {
  teste::escrever(LOG_PATH, "");
  diario("INFO", "x");
  EXPECT_FALSE(fs::exists(REGISTROS_DIR));
  EXPECT_FALSE(PREV().havia);
}

TEST_F(ArquivoDiario, AnteriorComCabecalhoEFim) {
  // As Linux writes it and as Windows does (CR LF): the archive keeps its bytes, and what is read
  // from it (start, clean end, tail) holds no CR.
  for (const std::string_view fim : {"\n", "\r\n"}) {
    limpar();
    fs::remove_all(REGISTROS_DIR);
    std::string anterior =
        "10:00:00                 == SESSÃO INICIADA 2023-11-14 10:00:00 == (programa: Vantiro 1.50.1)\n";
    for (int i = 0; i < 40; ++i) anterior += "10:00:01.000    INFO        linha " + std::to_string(i) + "\n";
    anterior += "10:00:02.000    FIM         == FIM DA SESSÃO == normal (o programa foi fechado)\n";
    std::string escrito;
    for (char c : anterior) escrito += c == '\n' ? fim : std::string_view(&c, 1);
    teste::escrever(LOG_PATH, escrito);
    mudar_mtime(LOG_PATH, T_BASE - 3600);  // 21:13:20 UTC
    diario("INFO", "nova");
    EXPECT_EQ(arquivos_na_pasta(REGISTROS_DIR), std::vector<std::string>{"registro-2023-11-14_21-13-20.txt"});
    EXPECT_EQ(apoio::ler_arquivo(REGISTROS_DIR / "registro-2023-11-14_21-13-20.txt"), escrito);
    const auto& p = PREV();
    EXPECT_TRUE(p.havia);
    EXPECT_TRUE(p.limpo);
    EXPECT_EQ(p.arquivo, (REGISTROS_DIR / "registro-2023-11-14_21-13-20.txt").string());
    EXPECT_DOUBLE_EQ(p.inicio, T_BASE - 12 * 3600 - 13 * 60 - 20);
    EXPECT_EQ(std::count(p.cauda.begin(), p.cauda.end(), '\n'), 24) << fim.size();
    EXPECT_EQ(p.cauda.find('\r'), std::string::npos) << fim.size();
    EXPECT_EQ(p.cauda.substr(p.cauda.rfind('\n') + 1),
              "10:00:02.000    FIM         == FIM DA SESSÃO == normal (o programa foi fechado)");
    EXPECT_EQ(corpo(), "22:13:20.000    INFO        nova\n");
  }
}

// Every road of a text into the file ends its lines with the system's line end (CR LF on
// Windows, LF elsewhere), never a bare LF among them.
TEST_F(ArquivoDiario, FinsDeLinhaDoSistemaEmCadaEscrita) {
  struct Caso {
    const char* nome;
    std::function<void()> escrever;
  };
  const std::vector<Caso> casos = {
      {"entrada simples", [] { diario("INFO", "uma"); }},
      {"várias linhas", [] { diario("INFO", "primeira\nsegunda\nterceira"); }},
      {"sem quebra final", [] { _reg_write("sem quebra"); }},
      {"duas quebras finais", [] { _reg_write("duas\n\n"); }},
      {"aviso do limite", [] {
         REG_MAX = 0;
         diario("INFO", "a");
         diario("INFO", "b");
         diario("AVISO", "problema", true);
         REG_MAX = 40000000;
       }},
  };
  for (const auto& c : casos) {
    limpar();
    fs::remove(LOG_PATH);
    c.escrever();
    const std::string bruto = apoio::ler_arquivo(LOG_PATH);
    std::string lf;
    for (std::size_t i = 0; i < bruto.size();)
      if (bruto.compare(i, nucleo::FIM_DE_LINHA.size(), nucleo::FIM_DE_LINHA) == 0) {
        lf += '\n';
        i += nucleo::FIM_DE_LINHA.size();
      } else {
        lf += bruto[i++];
      }
    std::string de_novo;
    for (char ch : lf) de_novo += ch == '\n' ? nucleo::FIM_DE_LINHA : std::string_view(&ch, 1);
    EXPECT_EQ(lf.find('\r'), std::string::npos) << c.nome;
    EXPECT_EQ(de_novo, bruto) << c.nome;
    EXPECT_GE(std::count(lf.begin(), lf.end(), '\n'), 2) << c.nome;  // the header and the entry
  }
}

TEST_F(ArquivoDiario, AnteriorSemCabecalhoOuDataImpossivelOuSemFim) {
  for (const char* cabeca : {"sem cabecalho nenhum\n",
                             "x == SESSÃO INICIADA 2023-13-01 10:00:00 ==\n",
                             "x == SESSÃO INICIADA 2023-02-31 10:00:00 ==\n"}) {
    limpar();
    fs::remove_all(REGISTROS_DIR);
    teste::escrever(LOG_PATH, std::string(cabeca) + "10:00:01.000    INFO        cortado\n");
    mudar_mtime(LOG_PATH, T_BASE - 60);
    diario("INFO", "nova");
    EXPECT_TRUE(PREV().havia) << cabeca;
    EXPECT_FALSE(PREV().limpo) << cabeca;
    EXPECT_DOUBLE_EQ(PREV().inicio, T_BASE - 60 - 21600) << cabeca;
  }
}

TEST_F(ArquivoDiario, MesmoSegundoEPodaEmDoze) {
  fs::create_directories(REGISTROS_DIR);
  // Twelve older archives plus a file of another part that pruning leaves alone.
  for (int i = 0; i < 12; ++i) {
    auto p = REGISTROS_DIR / ("registro-2023-01-" + std::to_string(10 + i) + "_00-00-00.txt");
    teste::escrever(p, "velho");
    mudar_mtime(p, T_BASE - 100000 + i);
  }
  teste::escrever(REGISTROS_DIR / "caixa-preta.jsonl", "{}");
  mudar_mtime(REGISTROS_DIR / "caixa-preta.jsonl", 1000);
  teste::escrever(REGISTROS_DIR / "registro-2023-11-14_22-00-00.txt", "mesmo segundo");
  mudar_mtime(REGISTROS_DIR / "registro-2023-11-14_22-00-00.txt", T_BASE - 50000);

  teste::escrever(LOG_PATH, "anterior\n");
  mudar_mtime(LOG_PATH, T_BASE - 800);  // 22:00:00
  diario("INFO", "nova");
  auto n = arquivos_na_pasta(REGISTROS_DIR);
  EXPECT_EQ(n.size(), 13u);  // 12 archives and the black box
  EXPECT_TRUE(std::find(n.begin(), n.end(), "registro-2023-11-14_22-00-00_b.txt") != n.end());
  EXPECT_TRUE(std::find(n.begin(), n.end(), "caixa-preta.jsonl") != n.end());
  // The two oldest archives went.
  EXPECT_TRUE(std::find(n.begin(), n.end(), "registro-2023-01-10_00-00-00.txt") == n.end());
  EXPECT_TRUE(std::find(n.begin(), n.end(), "registro-2023-01-11_00-00-00.txt") == n.end());
  EXPECT_TRUE(std::find(n.begin(), n.end(), "registro-2023-11-14_22-00-00.txt") != n.end());
  EXPECT_EQ(teste::ler(REGISTROS_DIR / "registro-2023-11-14_22-00-00_b.txt"), "anterior\n");

  // A third diary of the same second takes a name of its own.
  teste::escrever(REGISTROS_DIR / "registro-2023-11-14_22-00-00.txt", "a");
  EXPECT_EQ(nome_arquivo_registro(REGISTROS_DIR, T_BASE - 800).filename(),
            "registro-2023-11-14_22-00-00_c.txt");
}

// The archives' folder or the diary itself planted as links: no archive moves out of the data
// folder, no outside file is pruned or written, and the diary says why it did not archive.
TEST_F(ArquivoDiario, LinksNoLugarDosRegistrosNaoSaoSeguidos) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria fora;
  for (int i = 0; i < 14; ++i) teste::escrever(fora.caminho() / ("registro-2023-01-" + std::to_string(10 + i) + "_00-00-00.txt"), "alheio");
  fs::create_directory_symlink(fora.caminho(), REGISTROS_DIR);
  teste::escrever(LOG_PATH, "anterior\n");
  diario("INFO", "nova");
  EXPECT_EQ(arquivos_na_pasta(fora.caminho()).size(), 14u);
  const std::string texto = apoio::ler_texto(LOG_PATH);
  EXPECT_EQ(texto.rfind("anterior\n", 0), 0u);
  EXPECT_NE(texto.find("Aviso: o registro anterior ficou onde estava ("), std::string::npos) << texto;
  EXPECT_NE(texto.find("link simbólico"), std::string::npos) << texto;

  // The diary's own name as a link: the outside file is not written, and a new diary starts.
  limpar();
  fs::remove(REGISTROS_DIR);
  fs::remove(LOG_PATH);
  const auto alheio = fora.caminho() / "registro-2023-01-10_00-00-00.txt";
  fs::create_symlink(alheio, LOG_PATH);
  diario("INFO", "outra");
  EXPECT_EQ(teste::ler(alheio), "alheio");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(LOG_PATH)));
  EXPECT_NE(apoio::ler_texto(LOG_PATH).find("outra"), std::string::npos);
}

// The session's end line is the file's last, while another thread keeps writing problems through
// it (a download failing as the window closes): what that thread writes after it stays out.
TEST_F(ArquivoDiario, FimDaSessaoEAUltimaLinhaComOutraThreadEscrevendo) {
  diario("INFO", "antes");
  std::atomic<bool> parar{false};
  std::atomic<int> escritas{0};
  std::thread outra([&] {
    while (!parar) {
      diario("PRESENTES", "catálogo de presentes: sem conexão", true, false);
      ++escritas;
    }
  });
  while (escritas < 50) std::this_thread::yield();
  fechar_diario_apos_a_proxima();
  diario("FIM", "== FIM DA SESSÃO == a janela foi fechada (X)");
  const int no_fim = escritas.load();
  while (escritas < no_fim + 50) std::this_thread::yield();
  parar = true;
  outra.join();
  const std::string texto = corpo();
  const std::string fim = "    FIM         == FIM DA SESSÃO == a janela foi fechada (X)\n";
  ASSERT_GE(texto.size(), fim.size());
  EXPECT_EQ(texto.substr(texto.size() - fim.size()), fim);
}

TEST_F(ArquivoDiario, LimiteDeTamanhoSoDeixaProblemas) {
  REG_MAX = 100;
  struct Volta {
    ~Volta() { REG_MAX = 40000000; }
  } volta;
  diario("INFO", std::string(60, 'a'));  // 89 characters counted
  diario("INFO", "b");                     // 89 + 30 = 119: still written (not above before)
  diario("INFO", "c");                     // above: the notice instead
  diario("INFO", "d");                     // dropped
  diario("AVISO", "e", true);              // problems always pass
  EXPECT_EQ(corpo(), "22:13:20.000    INFO        " + std::string(60, 'a') + "\n" +
                         "22:13:20.000    INFO        b\n"
                         "-- registro passou de 40 MB: daqui para frente só anoto problemas (!!) --\n"
                         "22:13:20.000 !! AVISO       e\n");
  auto ring = ring_ultimos(10);
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring[3], "22:13:20.000    INFO        d");
}

TEST_F(ArquivoDiario, AnelDepoisDeMuitasVoltasGuardaCadaEntradaComoVeio) {
  // Each entry takes the oldest one's slot: long and short entries after one another, with and
  // without their line break, come back whole, each as it was written.
  std::vector<std::string> escritas;
  for (int i = 0; i < 500; ++i) {
    std::string e = std::to_string(i) + (i % 7 == 0 ? std::string(3000, 'x') : i % 3 == 0 ? std::string(40, 'y') : "");
    _reg_write(i % 2 ? e + "\n" : e);
    escritas.push_back(e);
  }
  const std::vector<std::string> esperado(escritas.end() - 160, escritas.end());
  EXPECT_EQ(ring_ultimos(1000), esperado);
  EXPECT_EQ(ring_ultimos(3), std::vector<std::string>(escritas.end() - 3, escritas.end()));
}

TEST_F(ArquivoDiario, AnelGuardaCentoESessentaSemQuebrasFinais) {
  _reg_write("sem quebra");
  _reg_write("duas quebras\n\n");
  EXPECT_EQ(corpo(), "sem quebra\nduas quebras\n\n");
  EXPECT_EQ(ring_ultimos(2), (std::vector<std::string>{"sem quebra", "duas quebras"}));
  for (int i = 0; i < 161; ++i) _reg_write(std::to_string(i));
  auto r = ring_ultimos(1000);
  EXPECT_EQ(r.size(), 160u);
  EXPECT_EQ(r.front(), "1");
}

TEST_F(ArquivoDiario, ArquivoQueNaoPodeSerArquivadoContaNoLimite) {
  // The folder of archives is a file: the archive step fails and the diary stays in place.
  teste::escrever(REGISTROS_DIR, "não sou pasta");
  teste::escrever(LOG_PATH, std::string(150, 'x') + "\n");
  REG_MAX = 100;
  struct Volta {
    ~Volta() { REG_MAX = 40000000; }
  } volta;
  diario("INFO", "plain");
  auto s = apoio::ler_texto(LOG_PATH);
  EXPECT_EQ(s.rfind(std::string(150, 'x') + "\n22:13:20                == SESSÃO INICIADA", 0), 0u);
  EXPECT_NE(s.find("-- registro passou de 40 MB"), std::string::npos);
  EXPECT_FALSE(PREV().havia);
}

TEST_F(ArquivoDiario, ArquivoDeProblemas) {
  escrever_problemas();
  std::string vazio = apoio::ler_texto(PROBLEMAS_PATH);
  EXPECT_EQ(vazio,
            "REGISTRO DE PROBLEMAS  (gerado 2023-11-14 22:13:20, sessão em andamento)\n"
            "programa: Vantiro 1.50.2 | o registro completo é o registro.txt (mesma pasta)\n"
            "\n"
            "== RESUMO ==\n"
            "resumo parcial | live há 0 min | eventos: seguir=0 presente=0 pedidos=0\n"
            "comentários: entraram na fila=0 | ignorados: não é bloco=0, não segue=0, espera=0, "
            "repetido=0, já tem pedido=0, fila cheia=0, proibido=0, outros=0 | expirados=0\n"
            "comandos: total=0 falhos=0 lentos=0 sem-mudança=0 | pedidos de bloco concluídos=0 "
            "(média 0.00s, maior 0.00s) | linhas marcadas com !!: 0\n"
            "Minecraft: erros no latest.log=0 | avisos=0 | crashes=0 | quedas de conexão com o mod=0\n"
            "\n"
            "== PROBLEMAS (linhas com !!): 0 ==\n"
            "(nenhum até agora)\n"
            "\n"
            "== ÚLTIMAS 40 LINHAS DO REGISTRO ==\n");
  EXPECT_FALSE(reg_sujo());

  for (int i = 0; i < 502; ++i) _problema("p" + std::to_string(i) + "  \n\t");
  for (int i = 0; i < 41; ++i) _problema("crash " + std::to_string(i) + "\nlinha 2\n", true);
  EXPECT_TRUE(reg_sujo());
  for (int i = 0; i < 45; ++i) _reg_write("entrada " + std::to_string(i));
  escrever_problemas(true);
  EXPECT_FALSE(reg_sujo());
  auto s = apoio::ler_texto(PROBLEMAS_PATH);
  EXPECT_NE(s.find(", sessão ENCERRADA)\n"), std::string::npos);
  EXPECT_NE(s.find("\n== CRASHES DO MINECRAFT ==\ncrash 0\nlinha 2\ncrash 1\n"), std::string::npos);
  EXPECT_NE(s.find("crash 39\nlinha 2\n\n== PROBLEMAS (linhas com !!): 501 ==\np0\np1\n"),
            std::string::npos);
  EXPECT_NE(s.find("p499\n... (mais problemas no registro.txt: procure as linhas com !!)\n\n"),
            std::string::npos);
  EXPECT_EQ(s.find("p500"), std::string::npos);
  EXPECT_NE(s.find("== ÚLTIMAS 40 LINHAS DO REGISTRO ==\nentrada 5\n"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 11), "entrada 44\n");

  // A folder that refuses the temporary file leaves the last good file and the mark.
  _problema("mais um");
  fs::create_directories(fs::path(PROBLEMAS_PATH.string() + ".tmp"));
  escrever_problemas();
  EXPECT_EQ(apoio::ler_texto(PROBLEMAS_PATH), s);
  EXPECT_TRUE(reg_sujo());
}
