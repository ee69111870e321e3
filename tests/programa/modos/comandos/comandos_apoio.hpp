// What the Commands-mode tests share: the small catalogues and version tables of
// tests/fixtures/comandos (in the shipped formats), the oracle tables CPython wrote, and a test base
// that puts the game version back to the 1.20 line around every test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "programa/auxiliar.hpp"
#include "nucleo/json.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"

namespace comandos_teste {

namespace CL = programa::comandos_logica;
using nucleo::json;

inline std::filesystem::path arquivo(const std::string& nome) { return teste::fixture("comandos/" + nome); }

inline const CL::Catalogo& itens() {
  static const auto c = programa::drops_logica::ler_catalogo(arquivo("itens.json"));
  return *c;
}

inline const CL::CatalogoMobs& mobs() {
  static const auto c = programa::aleatorio_logica::ler_mobs(arquivo("mobs.json"));
  return *c;
}

inline const json& oraculos() {
  static const json o = nucleo::ler_json(teste::ler(arquivo("oraculos.json")));
  return o;
}

// The first user of the version tables in this process fixes them to the fixture file.
inline void fixar_tabelas() { CL::fixar_itens_versao(arquivo("itens_versao.json")); }

class Base : public ::testing::Test {
 protected:
  void SetUp() override {
    fixar_tabelas();
    CL::VERSAO().escrever("1.20.1");
  }
  void TearDown() override { CL::VERSAO().escrever("1.20.1"); }
};

}  // namespace comandos_teste
