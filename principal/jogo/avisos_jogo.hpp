// Notices that the game pushes to the program: the companion mod's event stream and a connected
// Bedrock game. Each is handled on the loop thread, one at a time, in arrival order.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/jogo/canal_jogo.hpp"

namespace principal {

// What a notice handler reaches outside `MCV`.
struct DependenciasAvisos {
  std::function<std::string()> jogador;  // the streamer's nick as text (empty when not set)
  std::function<void(std::string_view tag, std::string_view texto, bool flag)> diario;
  // Switches the block lists to the version the game reports (a hook of the block vocabulary).
  nucleo::Gancho<void(const nlohmann::ordered_json& versao)> definir_versao_mc{"definir_versao_mc", "blocos"};
};

// The companion mod's listener client: its key and its blocking stream reader.
struct OuvinteMod {
  std::string chave;
  // Blocks reading notices until `parar()` answers true; reconnects by itself.
  std::function<void(std::function<void(const nlohmann::ordered_json&)> aviso,
                     std::function<bool()> parar, std::function<void()> ao_conectar)>
      ouvir;
};

// The listener of a companion-mod client (a hook of the client's owner); none when it has none.
inline nucleo::Gancho<std::shared_ptr<OuvinteMod>(const std::shared_ptr<ClienteMod>& cli)> ouvinte_do_cliente{
    "ouvinte_do_cliente", "minecraft"};

// One notice of the companion mod.
void modvt_aviso(const nlohmann::ordered_json& d, const DependenciasAvisos& deps,
                 RegistroMCV& mcv = MCV());
// One notice of the Bedrock bridge.
void bedrock_aviso(const nlohmann::ordered_json& d, const DependenciasAvisos& deps,
                   RegistroMCV& mcv = MCV());

// Starts the thread "vantiro-avisos" for the client unless one already listens with its key;
// each notice is posted to `postar` (the running loop's queue) for modvt_aviso. Loop thread only.
void modvt_ouvir(std::shared_ptr<OuvinteMod> cli,
                 std::function<void(const nlohmann::ordered_json&)> no_laco);

// The listener of the companion mod's real client (what the program plugs into ouvinte_do_cliente).
std::shared_ptr<OuvinteMod> ouvinte_do_mod(const std::shared_ptr<ClienteMod>& cli);

// Tests: stops the listener and forgets it.
void modvt_parar();

}  // namespace principal
