#include "apoio/captura.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "apoio/processo.hpp"
#endif

namespace apoio {

#ifdef _WIN32
// GoogleTest takes Windows' own temporary folder there, which is the run's.
void capturar_saida() { apoio::capturar_saida(); }
std::string saida_capturada() { return apoio::saida_capturada(); }
void capturar_erros() { apoio::capturar_erros(); }
std::string erros_capturados() { return apoio::erros_capturados(); }
#else
namespace {

struct Captura {
  int canal;
  int antigo = -1;
  std::filesystem::path arquivo;
};

Captura& captura(int canal) {
  static Captura saida{1}, erros{2};
  return canal == 1 ? saida : erros;
}

void descarregar() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

void comecar(int canal) {
  Captura& c = captura(canal);
  if (c.antigo >= 0) throw std::logic_error("captura já começada");
  std::string modelo = (std::filesystem::temp_directory_path() / "vantiro-captura-XXXXXX").string();
  const int fd = ::mkstemp(modelo.data());
  if (fd < 0) throw std::runtime_error("não consegui criar " + modelo + ": " + std::strerror(errno));
  descarregar();
  c.arquivo = modelo;
  c.antigo = ::dup(canal);
  ::dup2(fd, canal);
  ::close(fd);
}

std::string terminar(int canal) {
  Captura& c = captura(canal);
  if (c.antigo < 0) throw std::logic_error("captura não começada");
  descarregar();
  ::dup2(c.antigo, canal);
  ::close(c.antigo);
  c.antigo = -1;
  std::string texto = ler_arquivo(c.arquivo);
  std::error_code ec;
  std::filesystem::remove(c.arquivo, ec);
  return texto;
}

}  // namespace

void capturar_saida() { comecar(1); }
std::string saida_capturada() { return terminar(1); }
void capturar_erros() { comecar(2); }
std::string erros_capturados() { return terminar(2); }
#endif

}  // namespace apoio
