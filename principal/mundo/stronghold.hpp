// Strongholds: the search that asks the game where they lie (locate from a few probe points,
// reading the answer or the game log) and protects each with an automatic zone; the console's
// `proteger stronghold`; the automatic protection step that follows the open world; and the
// follow-up of the player's nick as the game log reports it.
#pragma once
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/trancado.hpp"

#include "principal/mundo/zonas_mundo.hpp"

namespace principal {

// The stronghold search state shown on the panel; one for the program.
struct EstadoSH {
  std::string estado = "esperando";
  std::string msg = "Esperando o mundo abrir no Minecraft";
  bool buscando = false;
  int tentativas = 0;
  // The times below are on the monotonic clock.
  double prox = 0.0;  // no new try before this
  int mudo = 0;
  std::optional<double> vivo_desde;
  bool verificar = true;
  std::vector<std::pair<long long, long long>> pontos;
  std::optional<std::string> mundo;
  std::optional<std::string> chave;
  double t_pos = -std::numeric_limits<double>::infinity();
  double t_ok = -std::numeric_limits<double>::infinity();
};
using RegistroSH = nucleo::Trancado<EstadoSH>;
RegistroSH& SH();

using PontoXZ = std::pair<long long, long long>;

// A stronghold position in any text (four answer forms), or none; coordinates under 30000000.
std::optional<PontoXZ> _parse_locate(std::string_view texto);

struct Locate {
  std::optional<PontoXZ> pos;
  std::string fonte_ou_motivo;  // "resposta"/"log", or "sem-mod", "nao-existe", "vazia", "estranha"
};
nucleo::awaitable<Locate> _locate_ponto(const AmbienteMundo& a, std::shared_ptr<const json> cfg, long long cx, long long cz);

struct Busca {
  std::vector<PontoXZ> achadas;
  int novas = 0;
  std::optional<std::string> motivo;
};
nucleo::awaitable<Busca> procurar_strongholds(const AmbienteMundo& a, bool so_perto = false,
                                              std::optional<long long> raio = std::nullopt);
std::string _sh_texto_falha(const std::optional<std::string>& motivo);

nucleo::awaitable<void> cmd_proteger_stronghold(const AmbienteMundo& a, std::vector<std::string> args);
nucleo::awaitable<void> _sh_passo(const AmbienteMundo& a);
nucleo::awaitable<void> auto_stronghold(const AmbienteMundo& a);

// The nick follow-up: true when the check came to an end (adopted or not).
nucleo::awaitable<bool> _jogador_conferir(const AmbienteMundo& a, std::string nome, bool local);
nucleo::awaitable<void> vigia_jogador(const AmbienteMundo& a);

}  // namespace principal
