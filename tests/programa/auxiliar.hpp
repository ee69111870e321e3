// Small helpers shared by these tests: whole files, and shell commands (Python oracles, unzip).
#pragma once
#include <unistd.h>  // MinGW has one too (getpid, access)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "apoio/processo.hpp"

namespace teste {

inline std::string ler(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Creates the missing folders first.
inline void escrever(const std::filesystem::path& p, const std::string& s) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// How a pack install that meets a folder where one of its files goes begins its message, as
// Python on each system says it: Windows refuses to put a file over a folder as "access denied".
#ifdef _WIN32
inline const std::string FALHA_PASTA_NO_LUGAR = "não consegui gravar o pacote (PermissionError: [WinError 5]";
#else
inline const std::string FALHA_PASTA_NO_LUGAR = "não consegui gravar o pacote (IsADirectoryError: [Errno 21]";
#endif

struct Resultado {
  int status = -1;
  std::string saida;
};

// Oracles and tools only the Linux machine has (Python, unzip, mono, sh): a test that needs them
// skips on Windows, where the same code is checked by the tests that need none.
#ifdef _WIN32
#define PULAR_SEM_FERRAMENTAS_DO_LINUX() \
  GTEST_SKIP() << "o oráculo deste teste (Python, unzip, mono ou sh) só existe no Linux"
#else
#define PULAR_SEM_FERRAMENTAS_DO_LINUX() static_cast<void>(0)
#endif

// The command's output and exit status. On Linux the shell and the oracles it starts get only the
// environment a started program gets (apoio::Processo) and the test machine's home: an
// OPENSSL_CONF that Node refuses, a proxy or a display of whoever runs the tests never reaches them.
inline Resultado rodar(const std::string& linha) {
#ifdef _WIN32
  FILE* p = ::_popen((linha + " 2>&1").c_str(), "rb");
  if (!p) throw std::runtime_error("popen falhou: " + linha);
  Resultado r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.saida.append(buf, n);
  r.status = ::_pclose(p);
  return r;
#else
  apoio::Processo::Opcoes o;
  o.argumentos = {"-c", linha + " 2>&1"};
  o.ambiente["HOME"] = apoio::maquina_do_teste().casa().string();
  // A locale every C library has: one the machine lacks makes shell wrappers warn on the output
  // the oracle's document is read from.
  o.ambiente["LC_ALL"] = "C.UTF-8";
  apoio::Processo p("/bin/sh", std::move(o));
  p.fechar_entrada();
  // Far beyond what an oracle takes on a loaded machine; one stuck for good is ended here.
  const auto st = p.esperar(std::chrono::minutes(10));
  Resultado r;
  r.saida = p.saida();
  r.status = st ? *st : -1;
  return r;
#endif
}

// Single quotes for the shell; the test's own paths and texts never hold one.
inline std::string aspas(const std::string& s) {
  if (s.find('\'') != std::string::npos) throw std::invalid_argument("aspas simples: " + s);
  return "'" + s + "'";
}

// The machine's interpreters the build found (by name where it found none; a Windows build runs
// them by name): a version manager's shim first on the PATH adds seconds to every call, and a
// stand-in there answers something else.
inline std::string interpretador(const std::string& achado, const char* nome) { return achado.empty() ? nome : achado; }
inline std::string node() { return interpretador(apoio::node_da_maquina(), "node"); }
inline std::string python() { return interpretador(apoio::python_da_maquina(), "python3"); }

inline std::string fixture(const std::string& relativo) {
  return std::string(VANTIRO_TESTES_FIXTURES) + "/" + relativo;
}

}  // namespace teste
