// The platform-actions module: its record in the module table and its object.
#include "modulos/acoes_plat/acoes_plat.hpp"

namespace modulos::acoes_plat {

Info INFO() {
  return {"acoes_plat", "Ações por plataforma", "1.00",
          "Ações no jogo para os eventos da Twitch, YouTube e Kick (seguidor, sub, renovação, subs presenteados).",
          false};
}

Definicao definicao() {
  return {"acoes_plat", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx);
          }};
}

Modulo::Modulo(Contexto& ctx) : ctx_(ctx), caminho_(ctx.dados / ARQUIVO) {
  ctx_.escutar("evento_plataforma", [this](const json& dados) { _ao_evento(dados); });
}

}  // namespace modulos::acoes_plat
