// The Random mode's logic: the mob catalogue (on the Drops logic's `Catalogo`), the seeded draw of
// what each block drops, the mob and pack commands, the `qzv_aleatorio` data pack and its install.
// Pure: it builds texts and files; the Mobs module sends the commands and runs the file work on
// worker threads.
//
//   auto mobs = aleatorio_logica::carregar_mobs();                 // once per process, shared
//   auto id = aleatorio_logica::entender("quero um creeper pfv", *mobs);    // "creeper"
//   aleatorio_logica::comando_spawn(*id, "Jogador1");
//   aleatorio_logica::instalar_pacote(pasta_mundo, aleatorio_logica::nova_semente(), true);
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace programa::aleatorio_logica {

namespace fs = std::filesystem;
using drops_logica::Arquivos;
using drops_logica::Catalogo;
using drops_logica::Instalacao;

// --- loot lists and the mob catalogue ------------------------------------------------------------

extern const std::array<std::string_view, 5> MOBS_PROIBIDOS_FIXOS;
extern const std::array<std::string_view, 6> MOBS_PROIBIDOS_PADRAO;
struct NbtMob {
  std::string_view mob, nbt;
};
extern const std::array<NbtMob, 5> NBT_MOB;
// The extra entity data of a mob ("Size:1"), or empty.
std::string_view nbt_do_mob(std::string_view mob_id);

fs::path ARQ_LOOT();
fs::path ARQ_MOBS();

// (blocks, mobs) of the loot file (ARQ_LOOT when the path is empty), each sorted without repeats,
// only ids of [a-z0-9_/]+. A file that cannot be read or parsed gives two empty lists.
std::pair<std::vector<std::string>, std::vector<std::string>> carregar_loot(const fs::path& caminho = {});

class CatalogoMobs : public Catalogo {
 public:
  // The parsed mobs_mc.json: id -> {"nomes": [...], "apelidos": [...]}. Throws
  // drops_logica::ErroCatalogo for a top level or an entry that is not an object, or an entry
  // without `nomes`.
  explicit CatalogoMobs(const nucleo::json& mobs);
  // MOBS_PROIBIDOS_FIXOS, or an `extra` entry that names the mob (as the item rule reads entries).
  bool proibido(std::string_view mob_id, const std::vector<std::string>& extra = {}) const override;

 private:
  static Registros registros(const nucleo::json& mobs);
};

std::shared_ptr<const CatalogoMobs> ler_mobs(const fs::path& caminho);
// Without a path: the shared catalogue of ARQ_MOBS (built once). With one: a new catalogue of that
// file at every call (an empty path reads ARQ_MOBS), the shared one untouched.
std::shared_ptr<const CatalogoMobs> carregar_mobs(const std::optional<fs::path>& caminho = std::nullopt);

// The one mob a chat comment names (a number in it is never an amount), or none.
std::optional<std::string> entender(std::string_view texto, const Catalogo& catalogo);

// --- the seeded draw -------------------------------------------------------------------------------

// The generator of the draw: Python 3's random.Random seeded with the seed's number (MT19937 seeded
// by init_by_array of its 32-bit words), with its getrandbits, shuffle and choice. Frozen: another
// generator would re-draw every existing world.
class GeradorPython {
 public:
  // Seeded with a whole number given as its 32-bit words, least significant first ([] is 0).
  explicit GeradorPython(const std::vector<std::uint32_t>& palavras);
  std::uint32_t proximo32();
  std::uint32_t getrandbits(int k);  // 1 <= k <= 32
  std::size_t abaixo_de(std::size_t n);  // _randbelow, n >= 1
  template <class T>
  void shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i-- > 1;) std::swap(v[i], v[abaixo_de(i + 1)]);
  }
  template <class T>
  const T& choice(const std::vector<T>& v) {
    return v.at(abaixo_de(v.size()));
  }

 private:
  std::array<std::uint32_t, 624> mt_{};
  std::size_t i_ = 625;
};

// The 32-bit words of a hexadecimal number ("00ff" and "ff" alike), least significant first.
// Throws std::invalid_argument("semente inválida") unless the text (trimmed) is hexadecimal digits.
std::vector<std::uint32_t> palavras_da_semente(std::string_view semente);

extern const std::array<std::string_view, 10> SORTEIO_FORA;
struct Essencial {
  std::string_view item;
  int blocos;
};
extern const std::array<Essencial, 20> ESSENCIAIS;
extern const std::array<std::string_view, 55> BLOCOS_DE_MAO;

using Naturais = std::map<std::string, std::set<std::string>>;
using Sorteio = std::map<std::string, std::string>;  // block -> item, by block id

// 16 lower-case hexadecimal characters from the system's secure random source.
std::string nova_semente();
// The drawable items of a catalogue (the shared item catalogue when null): neither forbidden nor
// in SORTEIO_FORA, sorted.
std::vector<std::string> pool_itens(const Catalogo* catalogo = nullptr);
// block -> the items it drops in the normal game, from the loot file's `naturais`; empty when the
// file cannot be read or has none.
Naturais carregar_naturais(const fs::path& caminho = {});
// The draw. Unset lists come from the shipped files. Throws std::invalid_argument for a bad seed,
// std::out_of_range when a block needs the fallback and the item list is empty.
Sorteio sortear(std::string_view semente, const std::optional<std::vector<std::string>>& blocos = std::nullopt,
                const std::optional<std::vector<std::string>>& itens = std::nullopt,
                const std::optional<Naturais>& naturais = std::nullopt);
// The block loot table that drops one of the item.
std::string _tabela(std::string_view item);

// --- mob and pack commands -------------------------------------------------------------------------

inline constexpr std::string_view NOME_PACOTE = "qzv_aleatorio";
inline constexpr std::string_view VERSAO_PACOTE = "1.8";
inline constexpr std::string_view OBJETIVO = "qzr";
inline constexpr std::string_view ARQ_SEMENTE = "sorteio_semente.txt";
inline constexpr std::string_view ARQ_SORTEIO = "sorteio_ligado.txt";
inline constexpr std::string_view ARQ_MAPA = "mapa_do_sorteio.txt";
inline constexpr int MAX_MOBS_PERTO = 40;
extern const std::array<std::pair<std::string_view, std::string_view>, 3> RENOMEADOS_26;
// The 26.x id of a 1.20.1 id.
std::string_view id_26(std::string_view id);

std::string _selecao(std::string_view jogador = "");
// Throws std::invalid_argument("mob inválido") unless the id is [a-z0-9_]+.
std::string comando_spawn(std::string_view mob_id, std::string_view jogador = "");
// The name a spawned mob shows: printable characters only, 40 code points cut before the trim,
// "Chat" when nothing is left, stored as a JSON text component inside a quoted game string.
std::string comando_nome(std::string_view nick);
std::string comando_remover_mobs();
std::string comando_ligar_pacote();
std::string comando_desligar_pacote();
// (reset, probe); throws std::invalid_argument("código inválido") unless the code is [0-9a-f]{6}.
std::pair<std::string, std::string> comandos_sonda(std::string_view codigo);

// --- the data pack ----------------------------------------------------------------------------------

std::string _funcoes_mob(std::string_view mob_id);
std::string funcao_tnt_chunk();

// Everything the pack is built from; the default takes the shipped files.
struct FontesPacote {
  std::vector<std::string> blocos;           // blocks with a loot table
  std::optional<std::vector<std::string>> itens;  // drawable items (unset: pool_itens of the catalogue)
  std::optional<Naturais> naturais;          // unset: the loot file's
  const Catalogo* catalogo = nullptr;        // item names of the map (null: the shared catalogue)
  std::vector<std::string> mobs;             // mobs that get a spawn function
};
Arquivos arquivos_pacote(std::string_view semente, const FontesPacote& fontes, bool com_sorteio = true);
// From the shipped files; `mobs_ids` unset: every mob of the shared mob catalogue.
Arquivos arquivos_pacote(std::string_view semente, const std::optional<std::vector<std::string>>& mobs_ids = std::nullopt,
                         bool com_sorteio = true);

// --- installing and checking ----------------------------------------------------------------------

// Writes the pack into the world under the world's lock: the seed given, else the world's own, else
// a new one. The old map goes first and the new one comes last, so a stopped install reads as
// incomplete. (true, pack folder) or (false, message).
Instalacao instalar_pacote(const fs::path& pasta_mundo, const std::optional<std::string>& semente = std::nullopt,
                           bool com_sorteio = true);
// The same with given sources (tests and tools).
Instalacao instalar_pacote(const fs::path& pasta_mundo, const std::optional<std::string>& semente, bool com_sorteio,
                           const FontesPacote& fontes);
// A complete pack of this version, and with `com_sorteio` set, in that shuffle state.
bool pacote_instalado_ok(const fs::path& pasta_mundo, std::optional<bool> com_sorteio = std::nullopt);
bool pacote_existe(const fs::path& pasta_mundo);
// The valid seed ([0-9a-f]{1,32}) the world's pack holds, or none.
std::optional<std::string> ler_semente(const fs::path& pasta_mundo);

}  // namespace programa::aleatorio_logica
