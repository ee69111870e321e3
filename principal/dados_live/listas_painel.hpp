// Lists the panel shows: the actions of the actions file in force (cached until the file changes
// or the editor drops the cache) and the celebrations waiting in one celebration queue.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/sincronia.hpp"

namespace principal {

class State;
struct Aviso;

// `_painel_acoes`: one entry per action of the file at `arquivo` (nome, rotulo, apelidos, moedas,
// cmds, opcoes, repetir, modo, opc). Two calls with no change in between return the same list.
// Loop thread only.
std::shared_ptr<const nlohmann::ordered_json> _painel_acoes(const std::filesystem::path& arquivo);
// The actions editor's drop of the cache after it changed the file.
void painel_acoes_esquecer();

// `_painel_comemoracoes_cada`: the waiting celebrations of `fila`, oldest first, handed one by one
// to `cada` (the entry is reused between calls) without taking them out: `nick`, and for a gift
// notice `gift` (on-screen name) and `x`. Loop thread only.
struct ComemoracaoPainel {
  std::string nick;
  std::optional<std::string> gift;  // a gift notice only, with its count
  std::int64_t x = 0;
};
void _painel_comemoracoes_cada(State& state, const nucleo::Fila<Aviso>& fila,
                               const std::function<void(const ComemoracaoPainel&)>& cada);

}  // namespace principal
