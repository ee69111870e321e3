// The Drops logic: how viewers' item names are read (normaliser, item catalogue, request reader),
// the game commands that start, renew and stop a drops choice, the liveness probe, the `qzv_drops`
// data pack and its installation. Pure: it builds texts and files and talks to nobody; its callers
// send the commands and run the file work on worker threads.
//
// The item catalogue `Catalogo` is shared by every item-based part of the program (Drops, Commands,
// kits, random drops, the actions editor): load it with carregar_catalogo() and only read it.
//
//   auto cat = drops_logica::carregar_catalogo();                 // once per process, shared
//   auto [id, qtd, motivo] = drops_logica::entender("64 diamante", *cat);   // diamond, 64
//   drops_logica::comandos_ativar(*id, qtd, 10);                  // the four start commands
//   auto posse = drops_logica::trancar_mundo(pasta);              // one pack install per world
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "nucleo/gancho.hpp"
#include "nucleo/json.hpp"
#include "nucleo/travas_por_chave.hpp"

namespace nucleo {
class BuscaAproximada;
}

namespace programa::drops_logica {

namespace fs = std::filesystem;

// --- text and stacks ------------------------------------------------------------------------------

// Canonical decomposition with every non-spacing mark (Mn) dropped, case kept: "ÑANDÚ" -> "NANDU".
std::string tirar_acento(std::string_view t);
// The one normaliser of the item, mob, command and kit vocabularies: lower case, tirar_acento,
// every run outside a-z 0-9 as one blank, trimmed. "Maçã Dourada!" -> "maca dourada".
std::string norm(std::string_view t);

// Units of the item in one game stack: 1, 16 or 64.
int max_pilha(std::string_view item_id);
// `qtd` (at least 1) split into stacks of max_pilha, at most `max_pilhas` of them (the rest dropped).
std::vector<int> pilhas(std::string_view item_id, std::int64_t qtd, std::int64_t max_pilhas = 64);

// --- the catalogue's tables ------------------------------------------------------------------------

struct Apelido {
  std::string_view id;
  std::string_view apelido;
};
// Items never handed out, and patterns (searched in the id) of more of them.
extern const std::array<std::string_view, 19> NUNCA;
extern const std::array<std::string_view, 1> NUNCA_PADRAO;
// Words dropped at both ends of a request, and only at its end.
extern const std::array<std::string_view, 61> FILLER;
extern const std::array<std::string_view, 20> FILLER_FIM;
// Chat nicknames of items, in table order (192 for 55 ids).
extern const std::array<Apelido, 192> APELIDOS;

// Similarity a close match needs.
inline constexpr double CORTE_PARECIDO = 0.86;

struct ErroCatalogo : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --- the catalogue -------------------------------------------------------------------------------

// Things named in three languages (items here; mobs in the random-drops logic), looked up by what
// viewers type. Built whole by its constructor and never changed after, so any thread may read it.
class Catalogo {
 public:
  // id -> names: positions 0, 1, 2 are the English, Portuguese and Spanish display names, further
  // ones more accepted names. The order of the records decides who keeps a shared name.
  using Registros = std::vector<std::pair<std::string, std::vector<std::string>>>;

  explicit Catalogo(Registros itens, std::string origem = {});
  virtual ~Catalogo();
  Catalogo(const Catalogo&) = delete;
  Catalogo& operator=(const Catalogo&) = delete;

  // The records of a parsed JSON value: an object of id -> list of names (a name that is not text
  // counts by its text form; a single text is a list of one). Throws ErroCatalogo when the value
  // is not an object or a record is a number, true, false, null or an object.
  static Registros registros_de_json(const nucleo::json& valor);

  // The id that a request text (amount already taken out) names, or none.
  std::optional<std::string> achar(std::string_view texto) const;
  // The exact lookup of an already normalised text, also without a leading "minecraft ".
  std::optional<std::string> _procurar(std::string_view k) const;
  // Display name in "en", "pt" or "es" (any other key: Portuguese); an empty name in that place
  // gives the English one, an unknown id or one without names gives the id. Throws
  // std::out_of_range when the id's list is shorter than the position.
  std::string nome(std::string_view id, std::string_view idioma = "pt") const;
  // Where the Portuguese and Spanish names came from and how many items have them (for the
  // diary); empty for a catalogue built from records alone.
  const std::string& origem() const { return origem_; }
  // True when the item may never be handed out: NUNCA, NUNCA_PADRAO, or an `extra` entry (trimmed,
  // lower-cased, "minecraft:" removed; "*" stands for any run) that names it.
  virtual bool proibido(std::string_view id, const std::vector<std::string>& extra = {}) const;

  // The records, in their order.
  const Registros& itens() const { return itens_; }
  bool tem(std::string_view id) const;
  // The names of an id, or null.
  const std::vector<std::string>* nomes_de(std::string_view id) const;

  struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Indice = std::unordered_map<std::string, std::string, HashTexto, std::equal_to<>>;
  using Palavras = std::unordered_set<std::string, HashTexto, std::equal_to<>>;
  // normalised name -> id; every key sorted; every word of every key.
  const Indice& por_nome() const { return por_nome_; }
  const std::vector<std::string>& _lista_nomes() const { return lista_nomes_; }
  const Palavras& _base_palavras() const { return base_palavras_; }

 protected:
  // For a derived catalogue's constructor: adds norm(nome) -> id unless that key is empty or taken,
  // then (after all additions) recalcular() rebuilds the sorted names, the words and the close match.
  void adicionar_nome(std::string_view nome, const std::string& id);
  void recalcular();

 private:
  std::optional<std::string> singular_ou_parecido(const std::vector<std::string>& palavras,
                                                  const std::string& k2) const;

  Registros itens_;
  std::string origem_;
  std::unordered_map<std::string, std::size_t, HashTexto, std::equal_to<>> posicao_;
  Indice por_nome_;
  std::vector<std::string> lista_nomes_;
  Palavras base_palavras_;
  std::unique_ptr<nucleo::BuscaAproximada> busca_;
};

// The text forms of the entries of a JSON list (as a setting holds them); anything else: none.
std::vector<std::string> textos_da_lista(const nucleo::json& lista);
// True when `entrada` names `id`: equal, or a pattern with "*" that matches the whole id.
bool entrada_casa(std::string_view entrada, std::string_view id);
// True when an entry of a forbidden list names the id: each entry trimmed, lower-cased and without
// "minecraft:" (empty ones skipped), then entrada_casa. The id is compared as given.
bool extra_proibe(std::string_view id, const std::vector<std::string>& extra);

// --- request reading and loading --------------------------------------------------------------------

// (amount, rest): the first number token (1 to 6 digits, an "x" may stand before or after, not
// glued to an ASCII letter or digit) taken out of the trimmed text.
std::pair<std::optional<std::int64_t>, std::string> separar_quantidade(std::string_view texto);

struct Pedido {
  std::optional<std::string> item;  // none: `motivo` says why
  std::int64_t qtd = 0;
  std::string motivo;
};
inline constexpr std::string_view NAO_E_ITEM = "não é um item";
// A chat comment as (item, amount from 1 to max_qtd) or (none, "não é um item"). `max_qtd` below 1
// counts as 1.
Pedido entender(std::string_view texto, const Catalogo& catalogo, std::int64_t max_qtd = 256);

// The program's `programa` folder, where the data files of the library pieces lie.
fs::path AQUI();
fs::path ARQ_ITENS();
fs::path ARQ_BLOCOS();

// A shipped JSON file read strictly: UTF-8 without a byte-order mark, valid JSON. Throws
// nucleo::ErroArquivo (cannot read) or ErroCatalogo (not UTF-8, a BOM, not JSON).
nucleo::json ler_json_enviado(const fs::path& caminho);

// One object per process built from a file on first use, then shared; a failed load stores
// nothing, so the next call tries again. Two first calls at once get the same object.
template <class T>
class CargaUnica {
 public:
  using Construir = std::function<std::shared_ptr<const T>(const fs::path&)>;
  CargaUnica(std::function<fs::path()> padrao, Construir construir)
      : padrao_(std::move(padrao)), construir_(std::move(construir)) {}
  std::shared_ptr<const T> obter() {
    std::lock_guard<std::mutex> g(trava_);
    if (!valor_) valor_ = construir_(padrao_());
    return valor_;
  }
  // Without the store: `caminho`, or the default file when it is empty.
  std::shared_ptr<const T> novo(const fs::path& caminho) const {
    return construir_(caminho.empty() ? padrao_() : caminho);
  }

 private:
  std::function<fs::path()> padrao_;
  Construir construir_;
  std::mutex trava_;
  std::shared_ptr<const T> valor_;
};

// --- item names from the game's own language files ---------------------------------------------

// The language file of a game language code ("pt_br", "es_es") the program reads names from (the
// user's copy, else the installed game's), or none. Plugged by the program with the block
// vocabulary's finder; unplugged it answers none and the shipped names serve.
inline nucleo::Gancho<std::optional<fs::path>(std::string_view codigo)> lingua_dos_itens{
    "lingua_dos_itens", "blocos", std::optional<fs::path>{}};

// The game's name of an item in a language file: "item.minecraft.<id>", else
// "block.minecraft.<id>" (a block's item shows the block's name); a name that is not one short
// line of text counts as absent.
std::optional<std::string> nome_no_arquivo_lingua(const nucleo::json& lingua, std::string_view id);

// Puts the names of a language file in position `posicao` (1 Portuguese, 2 Spanish) of every
// record the file names; a different name that stood there stays accepted, at the end of the
// record. Returns how many records took a name from the file.
std::size_t por_nomes_do_jogo(Catalogo::Registros& registros, const nucleo::json& lingua, std::size_t posicao);

// The catalogue of a file with the Portuguese and Spanish names of the language files `achar`
// gives (none, or one that cannot be read: the file's own names, said in `origem`).
std::shared_ptr<const Catalogo> ler_catalogo_com_linguas(
    const fs::path& caminho, const std::function<std::optional<fs::path>(std::string_view codigo)>& achar);

// The catalogue of a file (throws as ler_json_enviado, or ErroCatalogo for a bad shape), with the
// names of the language files lingua_dos_itens finds.
std::shared_ptr<const Catalogo> ler_catalogo(const fs::path& caminho);
// Without a path: the shared catalogue of ARQ_ITENS (built once). With one: a new catalogue of that
// file at every call (an empty path reads ARQ_ITENS), the shared one untouched.
std::shared_ptr<const Catalogo> carregar_catalogo(const std::optional<fs::path>& caminho = std::nullopt);
// The block ids of blocos_mc.json (ARQ_BLOCOS when the path is empty), in file order, repeats kept,
// entries that are not [a-z0-9_]+ dropped. A file that cannot be read or parsed gives an empty list;
// a JSON value that is a number, true, false or null is an error (ErroCatalogo).
std::vector<std::string> carregar_blocos(const fs::path& caminho = {});

// --- game commands and the liveness probe -----------------------------------------------------------

inline constexpr double RENOVAR_SEGUNDOS = 20;
inline constexpr std::string_view NOME_PACOTE = "qzv_drops";
inline constexpr std::string_view PASTA_PACOTE = NOME_PACOTE;
inline constexpr std::string_view OBJETIVO = "qzv";
inline constexpr std::string_view PREFIXO_BLOCO = "qzm";
inline constexpr std::string_view VERSAO_PACOTE = "1.5";
inline constexpr int VERSAO_OBJETIVOS = 1;
inline constexpr int MAX_EXTRAS_POR_TICK = 48;
inline constexpr int ALCANCE_PASSOS = 28;

// Game ticks of a duration: max(20, trunc(s × 20) + 10), at most the game's largest score.
// Throws std::invalid_argument for NaN and infinities.
std::int64_t ticks(double segundos);
// [{id:"minecraft:<id>",Count:<n>b},...]; throws std::invalid_argument("id de item inválido").
std::string snbt_pilhas(std::string_view item_id, std::int64_t qtd);
std::vector<std::string> comandos_ativar(std::string_view item_id, std::int64_t qtd, double segundos);
std::string comando_renovar(double segundos = RENOVAR_SEGUNDOS);
std::vector<std::string> comandos_desativar();
// (reset, probe); throws std::invalid_argument("código inválido") unless the code is [0-9a-f]{6}.
std::pair<std::string, std::string> comandos_sonda(std::string_view codigo);
// "[QZV] ok " + code.
std::string marca_sonda(std::string_view codigo);
// True when a line of the log's last `ultimos_bytes` holds `texto` but neither "say " + texto (the
// mod's echo) nor "Received command". Every file fault gives false.
bool log_tem(const fs::path& caminho_log, std::string_view texto, std::int64_t ultimos_bytes = 400000);

// --- the data pack ----------------------------------------------------------------------------------

// relative path ("/"-separated) -> text, in writing order.
using Arquivos = std::vector<std::pair<std::string, std::string>>;

// The pack-format entries every pack of the program puts in pack.mcmeta, before `description`.
const nucleo::json& FORMATO_PACOTE();
// pack.mcmeta of a pack: FORMATO_PACOTE's entries and the description, one blank of indentation.
std::string texto_pack_mcmeta(std::string_view descricao);
// {"values": [...]} on one line, as the packs' tag files read.
std::string texto_tag(const std::vector<std::string>& valores);

// The whole pack for a block list (empty: the reduced 20-file pack).
Arquivos arquivos_pacote(const std::vector<std::string>& blocos);
// The same with the shipped block list, read again at every call.
Arquivos arquivos_pacote();

// --- installing ---------------------------------------------------------------------------------------

inline constexpr std::string_view SEM_MUNDO = "não achei o mundo (a pasta com level.dat)";

struct Instalacao {
  bool ok = false;
  std::string texto;  // the pack folder, or the message for the user
};

// A folder holding a regular file level.dat.
bool eh_mundo(const fs::path& pasta);
// One lock per world folder, shared by every pack installer of the program (Drops, random drops,
// protection): installs into one world never interleave. Re-entrant on its thread.
nucleo::TravasPorChave::Posse trancar_mundo(const fs::path& pasta_mundo);

// Writes one file of a pack at its final path under `pasta_pacote`: parent folders made, the file
// created or emptied, the bytes as given; never through a link (nucleo::ErroLink). Throws
// std::filesystem::filesystem_error or nucleo::ErroArquivo.
void gravar_arquivo_pacote(const fs::path& pasta_pacote, std::string_view relativo, std::string_view texto);
// "não consegui gravar o pacote (<kind>: <text>)" for a file-system failure.
std::string falha_gravacao(const std::filesystem::filesystem_error& e);
// The same for the files' own failures; a refused link is told as such.
std::string falha_gravacao(const nucleo::ErroArquivo& e);

// True when the world's qzv_drops/pack.mcmeta carries "(v1.5)".
bool pacote_instalado_ok(const fs::path& pasta_mundo);
// Writes the pack into the world (the marker file last, so an install stopped midway reads as not
// installed). (true, pack folder) or (false, message).
Instalacao instalar_pacote(const fs::path& pasta_mundo);
// The same with a given file set (the first entry must be pack.mcmeta).
Instalacao instalar_arquivos(const fs::path& pasta_mundo, const Arquivos& arquivos);
// The world folder of pasta_saves opened last (newer of session.lock and level.dat), or none.
std::optional<fs::path> mundo_mais_recente(const fs::path& pasta_saves);

// --- player name ----------------------------------------------------------------------------------

// The configured player name, trimmed, as one command word (programa::minecraft::nome_no_comando:
// a Bedrock gamertag with blanks between double quotes); the empty
// text for the placeholder "SEU_NICK_AQUI" or anything else. The kits, the random drops and the
// Drops test use it.
std::string nome_jogador_ok(std::string_view jogador);
// The same for a setting's value (absent or false: empty).
std::string nome_jogador_de(const nucleo::json& jogador);
// The selector of the player: "@a[name=NAME,limit=1,EXTRA]" (NAME quoted as above) with a valid name, else
// "@a[limit=1,EXTRA]" (the ",EXTRA" only when `extra` is not empty).
std::string selecao_jogador(std::string_view jogador, std::string_view extra = "");

}  // namespace programa::drops_logica
