// Notices that the game pushes to the program: the companion mod's event stream and a connected
// Bedrock game. Each is handled on the loop thread, one at a time, in arrival order.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "principal/comum/mcv.hpp"
#include "principal/jogo/canal_jogo.hpp"

namespace principal {

// What a notice handler reaches outside `MCV`.
struct DependenciasAvisos {
  std::function<std::string()> jogador;  // the streamer's nick as text (empty when not set)
  std::function<void(std::string_view tag, std::string_view texto, bool flag)> diario;
  std::function<void(const nlohmann::ordered_json& versao)> definir_versao_mc;
};

// The companion mod's listener client: its key and its blocking stream reader.
struct OuvinteMod {
  std::string chave;
  // Blocks reading notices until `parar()` answers true; reconnects by itself.
  std::function<void(std::function<void(const nlohmann::ordered_json&)> aviso,
                     std::function<bool()> parar, std::function<void()> ao_conectar)>
      ouvir;
};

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

// The companion mod's client listened to by the program: its notices go to modvt_aviso on the
// loop, with the configured player and the diary. Loop thread only.
void modvt_ouvir_programa(std::shared_ptr<ClienteMod> cli);

// Tests: stops the listener and forgets it.
void modvt_parar();

}  // namespace principal
