// The command runner on real programs: arguments passed as given (no shell in between), both
// streams kept apart and bounded, a program that cannot start, and a time-out that ends the
// program together with what it started.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <thread>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "plataforma/abrir.hpp"
#include "plataforma/comando.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#endif

namespace {

using plataforma::PedidoComando;
using plataforma::rodar_comando;

// These cases are written as shell scripts; Wine hands a Unix program no Windows pipes.
#ifdef _WIN32
#define SO_COM_SHELL() GTEST_SKIP() << "os roteiros destes casos usam /bin/sh"
#else
#define SO_COM_SHELL() (void)0
#endif

PedidoComando sh(const std::string& roteiro, double limite = 20.0) {
  PedidoComando p;
  p.args = {"/bin/sh", "-c", roteiro, "roteiro"};
  p.limite_s = limite;
  return p;
}

TEST(ComandoRodar, SaidasCodigoEArgumentos) {
  SO_COM_SHELL();
  auto s = rodar_comando(sh("printf 'um\\r\\ndois'; printf 'erro' >&2; exit 3"));
  EXPECT_EQ(s.saida, "um\r\ndois");
  EXPECT_EQ(s.erros, "erro");
  EXPECT_EQ(s.codigo, 3);
  EXPECT_FALSE(s.cortada);

  // Every argument reaches the program as it is: blanks, quotes, semicolons, no expansion.
  PedidoComando p;
  p.args = {"printf", "%s|", "a b", "\"c\"", "$HOME;d", ""};
  s = rodar_comando(p);
  EXPECT_EQ(s.saida, "a b|\"c\"|$HOME;d||");
  EXPECT_EQ(s.codigo, 0);

  apoio::PastaTemporaria pasta;
  p = sh("pwd");
  p.pasta = pasta.caminho();
  EXPECT_EQ(rodar_comando(p).saida, std::filesystem::canonical(pasta.caminho()).string() + "\n");
  // Standard input is the null device: a reader ends at once.
  EXPECT_EQ(rodar_comando(sh("cat; echo fim")).saida, "fim\n");
}

TEST(ComandoRodar, SaidaGrandeNosDoisFluxosELimite) {
  SO_COM_SHELL();
  // 1 MiB on each stream at once: neither pipe may fill while the other is waited on.
  auto s = rodar_comando(sh("head -c 1048576 /dev/zero & head -c 1048576 /dev/zero >&2; wait"));
  EXPECT_EQ(s.saida.size(), 1048576u);
  EXPECT_EQ(s.erros.size(), 1048576u);
  EXPECT_FALSE(s.cortada);

  PedidoComando p = sh("head -c 100000 /dev/zero");
  p.limite_bytes = 1000;
  s = rodar_comando(p);
  EXPECT_EQ(s.saida.size(), 1000u);
  EXPECT_TRUE(s.cortada);
  EXPECT_EQ(s.codigo, 0);
}

TEST(ComandoRodar, ProgramaQueNaoExisteENenhum) {
  PedidoComando p;
  p.args = {"programa-que-nao-existe-vantiro"};
  EXPECT_THROW(rodar_comando(p), plataforma::ErroComando);
  p.args = {};
  EXPECT_THROW(rodar_comando(p), plataforma::ErroComando);
#ifndef _WIN32
  // Ended by a signal: 128 + its number.
  EXPECT_EQ(rodar_comando(sh("kill -9 $$")).codigo, 128 + 9);
#endif
}

#ifndef _WIN32
// What the program starts (a command, the opener of the panel's page and the browser it leaves
// running) holds none of the program's own descriptors past the three streams, even those opened
// without close-on-exec, as Asio opens its sockets: a browser that kept the panel's listening socket
// would hold its port after the program ended. (On Windows the children get a list of the handles
// meant for them.)
TEST(ProgramasIniciados, NaoHerdamOsDescritoresDoPrograma) {
  const int soquete = ::socket(AF_INET, SOCK_STREAM, 0);  // no close-on-exec, as a library's
  ASSERT_GE(soquete, 0);
  int cano[2];
  ASSERT_EQ(::pipe(cano), 0);
  struct Fechar {
    int a, b, c;
    ~Fechar() {
      ::close(a);
      ::close(b);
      ::close(c);
    }
  } fechar{soquete, cano[0], cano[1]};
  // What a shell started as the child sees open in itself, one per line.
  // (No pipe of the shell's own meanwhile, as a command substitution would open.)
  const std::string listar = "ls -l /proc/$$/fd";

  // The lines past the three streams that name a socket or a pipe.
  const auto alheios = [](const std::string& lista) {
    std::istringstream in(lista);
    std::string r, linha;
    while (std::getline(in, linha)) {
      const auto seta = linha.find(" -> ");
      if (seta == std::string::npos) continue;
      const auto espaco = linha.rfind(' ', seta - 1);
      if (std::stoi(linha.substr(espaco + 1, seta - espaco - 1)) <= 2) continue;
      if (linha.find("-> socket:", seta) != std::string::npos || linha.find("-> pipe:", seta) != std::string::npos)
        r += linha + "\n";
    }
    return r;
  };
  const std::string do_comando = rodar_comando(sh(listar)).saida;
  EXPECT_NE(do_comando.find(" 1 -> pipe:["), std::string::npos) << do_comando;  // its output, read by us
  EXPECT_EQ(alheios(do_comando), "") << do_comando;

  // The opener: an xdg-open of the test's own, first on the PATH, writes what it holds.
  apoio::PastaTemporaria pasta;
  const auto lista = pasta.caminho() / "abridor.txt";
  {
    std::ofstream f(pasta.caminho() / "xdg-open");
    f << "#!/bin/sh\n" << listar << " > '" << lista.string() << ".tmp'\nmv '" << lista.string() << ".tmp' '"
      << lista.string() << "'\n";
  }
  std::filesystem::permissions(pasta.caminho() / "xdg-open", std::filesystem::perms::owner_all);
  const char* antes = std::getenv("PATH");
  const std::string path_antes = antes ? antes : "";
  ::setenv("PATH", (pasta.caminho().string() + ":" + path_antes).c_str(), 1);
  const bool abriu = plataforma::abrir_no_sistema("http://127.0.0.1:1/");
  ::setenv("PATH", path_antes.c_str(), 1);
  ASSERT_TRUE(abriu);
  ASSERT_TRUE(apoio::ate_que([&] { return std::filesystem::exists(lista); })) << "o abridor não escreveu o que tinha";
  std::ifstream f(lista);
  const std::string do_abridor((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(do_abridor.find(" 0 -> /dev/null"), std::string::npos) << do_abridor;
  EXPECT_EQ(alheios(do_abridor), "") << do_abridor;
}
#endif

TEST(ComandoRodar, TempoEsgotadoEncerraOProgramaEOQueEleAbriu) {
  SO_COM_SHELL();
  apoio::PastaTemporaria pasta;
  const auto arquivo = pasta.caminho() / "neto.pid";
  // The shell starts a grandchild that would hold the pipes open for 30 s.
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_THROW(rodar_comando(sh("sleep 30 & echo $! > '" + arquivo.string() + "'; wait", 0.5)),
               plataforma::ErroTempoComando);
  const auto passou = std::chrono::steady_clock::now() - inicio;
  EXPECT_LT(passou, std::chrono::seconds(15));  // well within the grandchild's 30 s
  std::ifstream f(arquivo);
  long neto = 0;
  ASSERT_TRUE(f >> neto);
  // Reaped by nobody here, it may linger as a zombie for an instant; it must not be running.
  bool vivo = true;
  for (const auto limite_espera = apoio::prazo_longo(); vivo && apoio::antes(limite_espera);) {
    std::ifstream st("/proc/" + std::to_string(neto) + "/stat");
    std::string conteudo((std::istreambuf_iterator<char>(st)), {});
    const auto fecha = conteudo.rfind(')');
    vivo = st && fecha != std::string::npos && conteudo.size() > fecha + 2 && conteudo[fecha + 2] != 'Z';
    if (vivo) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(vivo) << "o neto " << neto << " ainda roda";
}

// The same runner on the tests' own small program, on every system.
PedidoComando filho(std::vector<std::string> args, double limite = 20.0) {
  PedidoComando p;
  p.args = {apoio::CAMINHO_FILHO};
  p.args.insert(p.args.end(), args.begin(), args.end());
  p.limite_s = limite;
  return p;
}

bool processo_vivo(long pid) {
#ifdef _WIN32
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return false;
  const bool vivo = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return vivo;
#else
  // Reaped by nobody here, it may linger as a zombie for an instant: that one no longer runs.
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string conteudo((std::istreambuf_iterator<char>(st)), {});
  const auto fecha = conteudo.rfind(')');
  return st && fecha != std::string::npos && conteudo.size() > fecha + 2 && conteudo[fecha + 2] != 'Z';
#endif
}

TEST(ComandoFilho, FluxosCodigoArgumentosPastaEEntrada) {
  auto s = rodar_comando(filho({"falar", "um\r\ndois", "erro", "3"}));
  EXPECT_EQ(s.saida, "um\r\ndois");
  EXPECT_EQ(s.erros, "erro");
  EXPECT_EQ(s.codigo, 3);
  EXPECT_FALSE(s.cortada);

  // Every argument reaches the program as it is: blanks, quotes, backslashes before a quote,
  // semicolons, an empty one; nothing is expanded.
  s = rodar_comando(filho({"argumentos", "a b", "\"c\"", "$HOME;d", "", "x\\\"y", "fim\\"}));
  EXPECT_EQ(s.saida, "a b|\"c\"|$HOME;d||x\\\"y|fim\\|");
  EXPECT_EQ(s.codigo, 0);

  apoio::PastaTemporaria pasta;
  auto p = filho({"onde", (pasta.caminho() / "onde.txt").string()});
  p.pasta = pasta.caminho();
  ASSERT_EQ(rodar_comando(p).codigo, 0);
  std::ifstream f(pasta.caminho() / "onde.txt");
  std::string onde;
  std::getline(f, onde);
  EXPECT_EQ(std::filesystem::canonical(onde), std::filesystem::canonical(pasta.caminho()));
  // Standard input is the null device: a reader ends at once.
  EXPECT_EQ(rodar_comando(filho({"ler"})).saida, "fim\n");
}

TEST(ComandoFilho, SaidaGrandeNosDoisFluxosELimite) {
  auto s = rodar_comando(filho({"encher", "1048576"}));
  EXPECT_EQ(s.saida.size(), 1048576u);
  EXPECT_EQ(s.erros.size(), 1048576u);
  EXPECT_FALSE(s.cortada);
  auto p = filho({"encher", "100000"});
  p.limite_bytes = 1000;
  s = rodar_comando(p);
  EXPECT_EQ(s.saida.size(), 1000u);
  EXPECT_EQ(s.erros.size(), 1000u);
  EXPECT_TRUE(s.cortada);
  EXPECT_EQ(s.codigo, 0);
}

TEST(ComandoFilho, TempoEsgotadoEncerraOProgramaEOQueEleAbriu) {
  apoio::PastaTemporaria pasta;
  const auto arquivo = pasta.caminho() / "neto.pid";
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_THROW(rodar_comando(filho({"neto", arquivo.string()}, 2.0)), plataforma::ErroTempoComando);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));  // well within the grandchild's 30 s
  std::ifstream f(arquivo);
  long neto = 0;
  ASSERT_TRUE(f >> neto);
  ASSERT_GT(neto, 0);
  bool vivo = true;
  for (const auto limite_espera = apoio::prazo_longo(); vivo && apoio::antes(limite_espera);) {
    vivo = processo_vivo(neto);
    if (vivo) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(vivo) << "o neto " << neto << " ainda roda";
}

}  // namespace
