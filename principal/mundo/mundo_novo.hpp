// New numbered worlds: the level file of a 1.20.1 world built from the new-world settings (or a
// template world of the streamer's own, patched), its seed, the creation in the saves folder, the
// console command `mundo` and the panel's new-world card.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "nucleo/tarefas.hpp"
#include "nucleo/trancado.hpp"
#include "programa/minecraft/nbt.hpp"

namespace principal {

inline constexpr int MC_DATAVERSION = 3465;

// The seed the game itself makes of the seed text: a whole number in range (optional sign,
// digits) gives that number; any other text its 31-hash over UTF-16 units; a text of blanks, an
// empty value, null, false or 0 a random 64-bit seed. Trimmed of characters up to U+0020.
std::int64_t _semente_nova(const nlohmann::ordered_json& cfg);
// The seed of a non-empty trimmed text (no random case).
std::int64_t semente_de_texto(std::string_view texto);
// Rule name -> value text; `mundo_novo_manter_inventario` first, then `mundo_novo_regras`.
std::vector<std::pair<std::string, std::string>> _gamerules_novos(const nlohmann::ordered_json& cfg);
// The root of a new world's level.dat (one entry, `Data`). Throws for a switch that is no
// whole number.
programa::nbt::Compound nivel_dat_novo(const std::string& nome, std::int64_t seed, const nlohmann::ordered_json& cfg,
                                      std::int64_t agora_ms);
// A template's root patched for the new world (name, time, seed, per-player data dropped).
void ajustar_modelo(programa::nbt::Compound& raiz, const std::string& nome, std::int64_t seed, std::int64_t agora_ms);

// The new-world state the panel shows. Shared by the loop, the creation's worker and the panel.
struct EstadoMundo {
  std::optional<std::string> ultimo;
  double quando = 0.0;
  std::string msg;
  std::optional<bool> ok;
  double cache_t = 0.0;  // when `cache` was built, on the monotonic clock
  std::optional<nlohmann::ordered_json> cache;
  bool aguardando = false;
};
using RegistroMundo = nucleo::Trancado<EstadoMundo>;
RegistroMundo& MUNDO();

struct ResultadoMundo {
  bool ok = false;
  std::string erro;     // "pasta", or the failure's reason in the user's words
  std::string detalhe;  // for the diary: the failure's kind, ": " and its full text
  std::string nome;
  long long num = 0;
  std::filesystem::path pasta;
  bool modelo = false;
  std::int64_t seed = 0;
};
// Creates the next world in the saves folder (blocking). Never reuses a folder; on failure removes
// only the folder it made.
ResultadoMundo criar_mundo(const nlohmann::ordered_json& cfg);

// The console command: creates on a worker, then tells the streamer which world to choose and
// announces it (`anunciar` with name and folder) when `mundo_entrar_automatico` is on.
struct SaidaMundo {
  std::function<void(std::string_view)> log;
  std::function<void(std::string_view tag, std::string_view msg, bool problema)> diario;
  std::function<void(const std::string& nome, const std::string& pasta)> anunciar;  // empty: no modules
};
nucleo::awaitable<void> cmd_mundo(std::shared_ptr<const nlohmann::ordered_json> cfg, SaidaMundo saida);
// The panel's new-world card (cached 4 s; never searches the disk for the game folder).
nlohmann::ordered_json mundo_info(const nlohmann::ordered_json& cfg, bool forcar = false);
// The `mundo_msg` service: a message on the card (first 400 characters).
void mundo_msg(const std::string& texto);

}  // namespace principal
