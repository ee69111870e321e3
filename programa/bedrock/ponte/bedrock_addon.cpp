#include "programa/bedrock/ponte/bedrock_addon.hpp"

#include <array>
#include <stdexcept>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "programa/dados/zip_memoria.hpp"

namespace programa::bedrock_addon {

std::string dados() { return nucleo::base64_decodificar(_B64); }

std::string ler() { return dados(); }

std::filesystem::path salvar(const std::filesystem::path& caminho) {
  nucleo::OpcoesEscrita o;
  o.modo_texto = false;
  nucleo::escrever_atomico(caminho, dados(), o);
  return caminho;
}

std::string conferir() { return conferir(dados()); }

std::string conferir(const std::string& pacote) {
  static const std::array<const char*, 4> ENTRADAS = {"Vantiro_BP/manifest.json", "Vantiro_BP/pack_icon.png",
                                                      "Vantiro_BP/scripts/main.js", "Vantiro_BP/scripts/protocolo.js"};
  try {
    programa::FalhasZip falhas;
    programa::ZipLido zip(falhas);
    if (!zip.abrir(pacote)) return "o pacote do Bedrock não é um ZIP";
    const auto entradas = zip.entradas(true);
    if (entradas.size() != ENTRADAS.size()) return "o pacote do Bedrock não tem os 4 arquivos do add-on";
    for (std::size_t i = 0; i < ENTRADAS.size(); ++i)
      if (entradas[i].nome != ENTRADAS[i] || zip.ler(entradas[i]).empty())
        return std::string("o pacote do Bedrock não tem ") + ENTRADAS[i];
  } catch (const std::exception& e) {
    return std::string("o pacote do Bedrock está danificado: ") + e.what();
  }
  return "";
}

}  // namespace programa::bedrock_addon
