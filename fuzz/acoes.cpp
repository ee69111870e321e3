// The actions file as people write it: any bytes split into lines must parse without a crash,
// and every action found has a name it can be looked up by.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "principal/acoes/acoes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string texto(reinterpret_cast<const char*>(dados), tamanho);
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  for (std::size_t i = 0; i <= texto.size(); ++i) {
    if (i == texto.size() || texto[i] == '\n') {
      linhas.push_back(texto.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  }
  auto mapa = principal::acoes_de_linhas(linhas);
  for (const auto& [chave, acao] : mapa)
    if (!acao || mapa.achar(chave) != acao) std::abort();
  return 0;
}
