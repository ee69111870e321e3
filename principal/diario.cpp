// Provisional diary sink until the diary file lands: every entry goes to standard error.
#include "principal/diario.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace principal {

void diario(std::string_view tag, std::string_view msg, bool flag, std::optional<bool>,
            std::size_t limite, bool) {
  std::string linha = std::string(flag ? "!! " : "   ") + std::string(tag) + " " +
                      std::string(msg.substr(0, limite)) + "\n";
  std::fputs(linha.c_str(), stderr);
}

void diario_excecao(std::string_view onde) {
  std::string texto = "erro de programa em " + std::string(onde) + ":";
  try {
    if (auto e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::exception& e) {
    texto += std::string(" ") + e.what();
  } catch (...) {
  }
  diario("EXCECAO", texto, true);
}

void log(std::string_view texto) {
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  std::fputc('\n', stdout);
  diario("INFO", texto);
}

}  // namespace principal
