// The settings file `config.json`: loading over the defaults, the numbered automatic adjustments
// (migrations), the atomic save with its backup copy, and the recovery of a broken file.
#pragma once
#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/configuracao.hpp"

namespace principal {

using Json = nlohmann::ordered_json;

// The last adjustment step; a file created from the defaults starts at it.
inline constexpr int VERSAO_CONFIG_ATUAL = 20;

// How deep and how high a floor reaches (the console's `profundidade` and `acima` allow these):
// a bigger number builds more commands than the game or memory can take.
inline constexpr long long PROFUNDIDADE_MIN = 1;
inline constexpr long long PROFUNDIDADE_MAX = 128;
inline constexpr long long ACIMA_MAX = 255;
// The longest pause between two requests (the panel's own limit) and the longest period of the
// queue's automatic reset (a week), for the console's `intervalo` and `resetfila` as well.
inline constexpr double INTERVALO_MAX = 600;
inline constexpr double MINUTOS_MAX = 7 * 24 * 60;

// The numbers the console's words set, each with the range its word accepts. Loading holds the
// file's values to the same ranges (1e30 seconds between requests would stop the worker for good;
// -1e308 would be printed with 309 digits); a whole-number key stays a whole number; NaN becomes
// the default. Values that are not numbers are left for their readers to refuse.
struct FaixaNumero {
  std::string_view chave;
  double min, max;
  bool inteiro;
  double padrao;
};
const std::vector<FaixaNumero>& FAIXAS_NUMEROS();
// `v` held to the range of `chave` (a key of the table; any other is returned as it is).
double na_faixa(std::string_view chave, double v);
// Brings every number of the table inside its range. True when something changed; `avisos`, when
// given, gets one line for each number that was outside its range (a rounded one says nothing).
bool limitar_numeros(Json& cfg, std::vector<std::string>* avisos = nullptr);

// The chat mode in use: `modo_chat` as lower-case text; missing or null is "chunks" (the block mode).
std::string modo_do_chat(const Json& cfg);

// What the adjustments read of the default settings.
struct PadroesConfig {
  const Json& padrao;          // DEFAULT_CONFIG
  const Json& nao100_blocos;   // NAO_100_BLOCOS
  const Json& nao100_padroes;  // NAO_100_PADROES
};

using Salvar = std::function<void(const Json&)>;
using Imprimir = std::function<void(std::string_view)>;

// Runs every step above the file's `versao_config`, saving after each; a failure stops the steps
// and prints the warning line. `cfg` keeps what the steps did.
void migrar_config(Json& cfg, const PadroesConfig& padroes, const Salvar& salvar,
                   const Imprimir& imprimir);

// The whole load with its collaborators given: (cfg, created).
std::pair<Json, bool> carregar_config(const std::filesystem::path& caminho,
                                      const PadroesConfig& padroes, const Salvar& salvar,
                                      const Imprimir& imprimir);

// Writes `cfg` as `caminho` atomically, keeping the replaced file as ".bak" when it was valid JSON.
// One save at a time in the whole process.
void salvar_config_em(const std::filesystem::path& caminho, const Json& cfg);

// Back to `caminho`.bak after `erro`: returns the backup's object, or rethrows `erro`.
Json restaurar_copia_em(const std::filesystem::path& caminho, std::exception_ptr erro,
                        const Imprimir& imprimir);

// The program's own forms, on CONFIG_PATH and the default table. After a backup was restored,
// save_config refuses (SALVAR_APOS_RESTAURAR) until the program restarts.
std::pair<Json, bool> load_config();
void save_config(const Json& cfg);
extern const char* const SALVAR_APOS_RESTAURAR;
// What every settings change answers after a restore, until the program starts again (the
// restart comes with its own part; until then the streamer closes and opens the program).
extern const char* const MUDANCAS_APOS_RESTAURAR;
// After a restore: CFG() refuses every change with MUDANCAS_APOS_RESTAURAR, the console says so
// and the problem board shows it until the restart.
void recusar_ajustes_apos_restaurar();

// The settings of the whole run: one copy-on-write store that the start-up fills with what
// load_config returned. Readers take CFG().ler(); a change goes through CFG().alterar(...) and is
// then written with salvar_cfg(), which saves the current snapshot.
nucleo::Configuracao& CFG();
void salvar_cfg();
Json _config_restaurar_copia(std::exception_ptr erro);

// The settings' own secrets (the game API key, the old phone key and a LivePix client secret not
// yet moved into the vault) are masked in every diary and console line.
void registrar_segredos_da_config(const Json& cfg);
// The same for every text value of the vault (its content as it now is: a key gone from it is
// forgotten).
void registrar_segredos_do_cofre(const Json& dados);

}  // namespace principal
