#include "programa/bedrock/bedrock_addon.hpp"

#include <stdexcept>

#include "nucleo/arquivos.hpp"

namespace programa::bedrock_addon {

std::string ler() {
  std::string b = dados();
  if (b.empty()) throw std::runtime_error("o add-on do Bedrock ainda não faz parte deste programa");
  return b;
}

std::filesystem::path salvar(const std::filesystem::path& caminho) {
  nucleo::OpcoesEscrita o;
  o.modo_texto = false;
  nucleo::escrever_atomico(caminho, ler(), o);
  return caminho;
}

}  // namespace programa::bedrock_addon
