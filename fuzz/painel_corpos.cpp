// Panel bodies from outside through the card's cleaning, its picture upload and the error board's
// phrase rules. Whatever the body: nothing throws, a stored card keeps the shapes the page reads
// (texts cut to their limits, four handles), and a picture is stored only when it is a JPEG of an
// accepted size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apoio/processo.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/dados_live/card.hpp"
#include "principal/dados_live/quadro_erros.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static apoio::PastaTemporaria pasta;
  static const bool pronto = [] {
    principal::OpcoesCard o;
    o.dados = pasta.caminho();
    principal::definir_opcoes_card(o);
    return true;
  }();
  (void)pronto;
  const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
  nucleo::json corpo;
  try {
    corpo = nucleo::ler_json_limitado(texto);
  } catch (...) {
    corpo = nucleo::json(texto);
  }
  try {
    nucleo::json mc = principal::card_limpar(nucleo::json::object(), corpo);
    if (mc.contains("nick") && nucleo::tamanho(mc["nick"].get<std::string>()) > 24) std::abort();
    if (mc.contains("ats") && mc["ats"].size() != 4) std::abort();
    if (mc.contains("mostrar") && mc["mostrar"].size() > 20) std::abort();
    nucleo::json r = principal::card_imagem_salvar_corpo(corpo);
    if (r["ok"] == true && corpo.is_object() && corpo.contains("dados") && nucleo::verdadeiro(corpo["dados"])) {
      auto alvo = pasta.caminho() / (corpo["tipo"] == "foto" ? "meu_card_foto.jpg" : "meu_card_banner.jpg");
      auto n = std::filesystem::file_size(alvo);
      if (n < principal::CARD_IMAGEM_MIN || n > principal::CARD_IMAGEM_MAX) std::abort();
    }
    auto f = principal::_erro_humano(corpo.is_object() && corpo.contains("tag") && corpo["tag"].is_string()
                                         ? corpo["tag"].get<std::string>()
                                         : std::string("AVISO"),
                                     texto, nullptr);
    if (f.nivel != "r" && f.nivel != "o" && f.nivel != "y") std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
