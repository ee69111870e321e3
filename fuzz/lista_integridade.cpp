// A signed file list as bytes, checked against a small folder by both verifiers. Never a crash or
// a throw; a list that fails is told in at most 20 problems, and nothing outside the folder is read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "apoio/processo.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/integridade.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  namespace ig = programa::integridade;
  static apoio::PastaTemporaria pasta;
  static const std::string publica = programa::ed25519::chave_publica(std::string(32, '\x44'));
  static const bool feito = [] {
    std::filesystem::create_directories(pasta.caminho() / "programa");
    std::ofstream(pasta.caminho() / "a.js") << "x";
    std::ofstream(pasta.caminho() / "programa" / "b.py") << "y";
    return true;
  }();
  (void)feito;
  for (std::string_view nome : {ig::INTEGRIDADE_ARQ, ig::INTEGRIDADE_EXE_ARQ}) {
    std::ofstream(pasta.caminho() / nome, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(n));
  }
  const auto s = ig::verificar_integridade(pasta.caminho(), publica);
  const auto e = ig::verificar_integridade_exe(pasta.caminho(), publica);
  if (s.problemas.size() > ig::MAX_PROBLEMAS || e.problemas.size() > ig::MAX_PROBLEMAS) __builtin_trap();
  if (s.ok != s.problemas.empty() || e.ok != e.problemas.empty() || (!e.ok && !e.versao.empty())) __builtin_trap();
  return 0;
}
