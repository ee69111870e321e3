// Small helpers shared by these tests: whole files, and shell commands (Python oracles, unzip).
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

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

struct Resultado {
  int status = -1;
  std::string saida;
};

inline Resultado rodar(const std::string& linha) {
  FILE* p = ::popen((linha + " 2>&1").c_str(), "r");
  if (!p) throw std::runtime_error("popen falhou: " + linha);
  Resultado r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.saida.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Single quotes for the shell; the test's own paths and texts never hold one.
inline std::string aspas(const std::string& s) {
  if (s.find('\'') != std::string::npos) throw std::invalid_argument("aspas simples: " + s);
  return "'" + s + "'";
}

// Debian's interpreter when present: version-manager shims add seconds to every call.
inline std::string python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string fixture(const std::string& relativo) {
  return std::string(VANTIRO_TESTES_FIXTURES) + "/" + relativo;
}

}  // namespace teste
