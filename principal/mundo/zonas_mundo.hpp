// Protected zones from the console (`zonas`, `proteger`), the world key that ties automatic zones
// to one world (world name and seed from its level file), the automatic stronghold zones, and the
// in-game checks `verificar` and `chunk`.
//
// What these commands reach of the program comes in one record, filled by the composition root.
#pragma once
#include <array>
#include <deque>
#include <tuple>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/configuracao.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

using json = nlohmann::ordered_json;

// The key of one world: its folder name, and the name with its seed.
struct ChaveMundo {
  std::optional<std::string> nome;   // the world's folder name
  std::optional<std::string> chave;  // name, ":" and seed; the name alone when no seed was read
};

struct AmbienteMundo {
  nucleo::Configuracao* config = nullptr;                    // the settings, changed in memory
  std::function<void(const json&)> salvar;                   // then saved whole
  std::function<void(std::string_view)> log;                 // a console line with its time
  std::function<void(std::string_view)> imprimir;            // a usage line, plain
  // The player's position (blocking; runs on a worker thread), or none.
  std::function<std::optional<std::array<double, 3>>(const json& cfg)> posicao;
  // One game command through the program's runner: the reply, or none when the game did not answer.
  std::function<nucleo::awaitable<std::optional<std::string>>(std::shared_ptr<const json> cfg, std::string cmd,
                                                              int retries)>
      run;
  // `proteger stronghold|fortaleza ...`: the whole word list, the first word included.
  std::function<nucleo::awaitable<void>(std::vector<std::string> args)> proteger_stronghold;

  // What the stronghold search and the nick follow-up read of the game watch.
  std::function<void(std::string_view tag, std::string_view msg, bool problema)> diario;
  std::function<bool()> jogo_responde;                                     // answered, not out since
  std::function<std::deque<std::pair<double, std::string>>()> linhas_locate;  // captured log lines
  std::function<void(const std::pair<double, std::string>&)> consumir_locate;
  std::function<bool()> segue_log;                                         // a game log is followed
  std::function<ChaveMundo()> mundo_atual;                          // blocking
  std::function<std::optional<std::tuple<std::string, double, bool>>()> jogador_log;
  // A pause of the searches and the long tasks (empty: the program's clock).
  std::function<nucleo::awaitable<void>(double segundos)> dormir;
  // One live stronghold measurement now (the throttle forgotten first).
  std::function<nucleo::awaitable<void>(std::shared_ptr<const json> cfg)> medir_vivo;
};

// ---- zones

void show_zones(const AmbienteMundo& a, const json& cfg);
nucleo::awaitable<void> cmd_proteger(const AmbienteMundo& a, std::vector<std::string> args);

// ---- the world key

// The seed of a level file's bytes (WorldGenSettings.seed, else RandomSeed of Data); none for any
// fault of the file.
std::optional<long long> semente_do_level(std::string_view bytes);
// The key of the world `nome` in the game folder `raiz` (blocking: reads saves/<nome>/level.dat).
// A name that is not one plain folder name gets no seed.
ChaveMundo chave_do_mundo(const std::optional<std::string>& nome, const std::optional<std::filesystem::path>& raiz);
// The same for the world the game watch saw opening. Copies the game watch first (call it from the
// loop or anywhere: only the file read blocks).
ChaveMundo _mundo_atual();

// ---- automatic stronghold zones (on the loop)

// The automatic zones of world `chave` and those of every world (the stored records, copied).
std::vector<json> _sh_zonas_do_mundo(const json& cfg, const std::optional<std::string>& chave);
// Removes every automatic zone, or with `so_de_outros` only those of another world. Saves when it
// removed any. Returns how many went.
int _sh_limpar_automaticas(const AmbienteMundo& a, const std::optional<std::string>& so_de_outros = std::nullopt);
// Registers found stronghold positions as automatic zones of world `chave` (a position within 63
// blocks of a stronghold zone only adopts that zone). Always saves. Returns how many were made.
int _sh_registrar(const AmbienteMundo& a, const std::vector<std::pair<long long, long long>>& achadas, long long raio,
                  const std::optional<std::string>& chave);

// ---- checks in the game

nucleo::awaitable<void> cmd_verificar(const AmbienteMundo& a);
nucleo::awaitable<void> cmd_chunk(const AmbienteMundo& a);

}  // namespace principal
