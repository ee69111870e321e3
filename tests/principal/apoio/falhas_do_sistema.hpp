// Failures the system, the file library and the allocator throw with their own English words, each
// with the reason a line on screen must give instead.
#pragma once
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "nucleo/arquivos.hpp"

namespace teste {

struct FalhaDoSistema {
  std::string caso;
  std::function<void()> lancar;
  std::string motivo;  // what the screen says
  // The failure's own text (what()), which only the diary keeps.
  std::string completo() const {
    try {
      lancar();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
};

// `arquivo`: the path a file failure names.
inline std::vector<FalhaDoSistema> falhas_do_sistema(const std::filesystem::path& arquivo) {
  auto de_arquivo = [arquivo](std::errc e) {
    return [arquivo, e] {
      throw std::filesystem::filesystem_error("cannot open file", arquivo, std::make_error_code(e));
    };
  };
  const std::string caminho = nucleo::texto_do_caminho(arquivo);
  return {
      {"pasta sem permissão", de_arquivo(std::errc::permission_denied), "sem permissão: " + caminho},
      {"pasta no lugar do arquivo", de_arquivo(std::errc::is_a_directory), "é uma pasta: " + caminho},
      {"disco cheio", [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"); },
       "sem espaço no disco"},
      {"sem memória", [] { throw std::bad_alloc(); }, "memória insuficiente"},
  };
}

}  // namespace teste
