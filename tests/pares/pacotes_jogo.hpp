// The game's side of the program's data packs, on top of a fake game mod (a ModJogo): like the
// game, a `reload` loads every pack found in the open world's datapacks folder, `datapack enable
// "file/<pack>"` loads that one and `datapack disable "file/<pack>"` drops it. A pack's liveness
// probe (`execute if data storage <ns>:cfg {vivo:1b} run say <mark>`) is echoed to the game's
// latest.log as the command mod does ("Received command"), and answered there with
// "[Server] <mark>" only while that pack is loaded.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pares/mod_jogo.hpp"

namespace pares {

class PacotesJogo {
 public:
  // Storage namespace -> pack folder: the program's Drops and Mobs packs.
  static std::map<std::string, std::string> pacotes_do_programa();

  // `mundo`: the open world's folder; `log`: the game's logs/latest.log.
  PacotesJogo(std::filesystem::path mundo, std::filesystem::path log,
              std::map<std::string, std::string> pacotes = pacotes_do_programa());

  // Watches the commands `jogo` receives; its answers stay as they were.
  void ligar(ModJogo& jogo);
  // The pack folders loaded now, in name order.
  std::vector<std::string> carregados() const;
  int recargas() const;

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;  // shared with the rule, which the fake game may still run later
};

}  // namespace pares
