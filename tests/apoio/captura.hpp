// What the code under test prints on its standard output, caught in a file of the tests' temporary
// folder (TMPDIR), where every other file of the tests goes. The test framework's own capture
// writes under /tmp whatever TMPDIR says, and on a full /tmp hands back an empty text, which a
// test that expects silence would read as a pass: here a capture that was not kept whole fails.
#pragma once

#include <fcntl.h>
#include <unistd.h>  // MinGW has one too (getpid)
#ifdef _WIN32
#include <io.h>
#endif

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace apoio {

namespace detalhe_captura {
#ifdef _WIN32
inline int dup_(int fd) { return ::_dup(fd); }
inline int dup2_(int a, int b) { return ::_dup2(a, b); }
inline int close_(int fd) { return ::_close(fd); }
inline int abrir_(const std::filesystem::path& p) {
  return ::_wopen(p.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
#else
inline int dup_(int fd) { return ::dup(fd); }
inline int dup2_(int a, int b) { return ::dup2(a, b); }
inline int close_(int fd) { return ::close(fd); }
inline int abrir_(const std::filesystem::path& p) { return ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600); }
#endif

struct Estado {
  int copia = -1;
  std::filesystem::path arquivo;
};
inline Estado& estado() {
  static Estado e;
  return e;
}
}  // namespace detalhe_captura

// Starts catching the standard output (one capture at a time).
inline void capturar_saida() {
  namespace d = detalhe_captura;
  auto& e = d::estado();
  if (e.copia != -1) throw std::logic_error("a saída já está sendo capturada");
  static std::atomic<unsigned> vez{0};
  std::cout.flush();
  std::fflush(stdout);
  e.arquivo = std::filesystem::temp_directory_path() /
              ("vantiro-saida-" + std::to_string(static_cast<long long>(::getpid())) + "-" +
               std::to_string(vez.fetch_add(1)) + ".txt");
  const int fd = d::abrir_(e.arquivo);
  if (fd < 0) throw std::runtime_error("não consegui criar " + e.arquivo.string() + " para a saída do teste");
  e.copia = d::dup_(1);
  d::dup2_(fd, 1);
  d::close_(fd);
}

// What was printed since capturar_saida(); the standard output goes back where it was.
inline std::string saida_capturada() {
  namespace d = detalhe_captura;
  auto& e = d::estado();
  if (e.copia == -1) throw std::logic_error("a saída não estava sendo capturada");
  std::cout.flush();
  std::fflush(stdout);
  const bool perdeu = std::ferror(stdout) != 0 || !std::cout.good();
  std::clearerr(stdout);
  std::cout.clear();
  d::dup2_(e.copia, 1);
  d::close_(e.copia);
  e.copia = -1;
  std::string texto;
  {
    std::ifstream f(e.arquivo, std::ios::binary);
    texto.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::error_code ec;
  std::filesystem::remove(e.arquivo, ec);
  if (perdeu) throw std::runtime_error("a saída do teste não coube em " + e.arquivo.string() + " (disco cheio?)");
  return texto;
}

}  // namespace apoio
