// The record of the main program's service `blocos_ponte`: the block vocabulary as the block list
// module reaches it. Each call of the service makes a new record over the current settings and
// the current block names.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modulos/contrato.hpp"

namespace modulos {

struct PonteBlocos {
  Foto cfg;                                // the settings at the moment of the call
  std::shared_ptr<const json> names;       // block id → Portuguese name, every known block, in order
  std::shared_ptr<const json> idiomas;     // language → (block id → name); its "pt" is `names`
  std::function<std::string(std::string_view)> norm;  // the block vocabulary's normaliser
  std::vector<std::string> nunca;          // blocks never allowed
  // Per dimension, whether a viewer may ask for the block: {"overworld": b, "nether": b, "end": b}.
  std::function<json(const json& cfg, std::string_view bid)> dims;
  std::function<bool(const json& cfg, std::string_view bid)> bloqueado_padrao;
  // Allows (true), forbids (false) or returns to the default (nothing) the block in `dims` in the
  // live settings; saves them when `salvar` is true (a failure to save reaches the caller).
  std::function<void(std::string_view bid, const std::vector<std::string>& dims, std::optional<bool> valor,
                     bool salvar)>
      definir;
  // The same change made on a settings record the caller holds, inside one store edit (the block
  // list changes a whole batch in one edit and saves once).
  std::function<void(json& cfg, std::string_view bid, const std::vector<std::string>& dims, std::optional<bool> valor)>
      definir_em;
  std::function<void()> salvar;
  std::function<std::vector<std::string>()> idiomas_ativos;
};

using ServicoPonteBlocos = PonteBlocos();

}  // namespace modulos
