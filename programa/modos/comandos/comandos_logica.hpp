// The language of the Commands chat mode: what a viewer may ask for ("tp", "64 diamantes", "zumbi",
// "chuva", "espada afiação 5", even "/give @s diamond 64"), read into one of 22 known commands with
// clamped numbers, checked against the streamer's switches and limits, and rebuilt as game command
// lines from pieces this module knows itself. The chat never writes a command: only table and
// catalogue ids, whole numbers and a cleaned viewer name reach a line.
//
// Pure: it reads one data file (itens_versao.json) and the two catalogues, keeps nothing between
// requests and sends nothing. The Commands-mode module and the action wizard call it:
//
//   const comandos_logica::Estado est(cfg_snapshot);           // one per request
//   auto r = comandos_logica::entender("64 diamantes", est, cat.get(), mobs.get());
//   if (r.aceito())
//     for (auto& linha : comandos_logica::comandos_para(*r.cmd, r.par, jogador, nick, &est,
//                                                        cat.get(), mobs.get()))
//       run(linha);
//   comandos_logica::VERSAO().escrever("26.3");                // the main program, on connect
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nucleo/json.hpp"
#include "programa/modos/aleatorio/aleatorio_logica.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace programa::comandos_logica {

namespace fs = std::filesystem;
using nucleo::json;
using drops_logica::Catalogo;
using aleatorio_logica::CatalogoMobs;

// --- word sets ---------------------------------------------------------------------------------------

// A fixed set of words, sorted at compile time and searched by halves.
template <std::size_t N>
class Palavras {
 public:
  consteval explicit Palavras(const std::string_view (&a)[N]) {
    for (std::size_t i = 0; i < N; ++i) v_[i] = a[i];
    std::sort(v_.begin(), v_.end());
  }
  bool contem(std::string_view w) const { return std::binary_search(v_.begin(), v_.end(), w); }
  static constexpr std::size_t size() { return N; }
  const std::string_view* begin() const { return v_.data(); }
  const std::string_view* end() const { return v_.data() + N; }

 private:
  std::array<std::string_view, N> v_{};
};
template <std::size_t N>
consteval Palavras<N> palavras(const std::string_view (&a)[N]) {
  return Palavras<N>(a);
}

// True when `w` is an element of a fixed list.
template <class Lista>
bool na_lista(const Lista& lista, std::string_view w) {
  return std::find(std::begin(lista), std::end(lista), w) != std::end(lista);
}

// --- the command catalogue ----------------------------------------------------------------------------

struct Comando {
  std::string_view chave, titulo, descricao, exemplo, risco;
  bool padrao;  // on when the panel stored no switch
};
extern const std::array<Comando, 22> COMANDOS;
// The row of a key, or null.
const Comando* comando(std::string_view chave);

struct Tipo {
  std::string_view chave, nome;  // nome: the word of "<nome> desligados"
  std::array<std::string_view, 3> comandos;
};
extern const std::array<Tipo, 3> TIPOS;

// The words that ask for an item to be given, or dropped on the ground.
inline constexpr auto _VERBO_DAR = palavras({"da", "dale", "dame", "dar", "de", "ganhar", "get", "gimme", "give",
                                             "manda me", "me", "pegar", "pegue", "queria", "quero", "receber", "toma"});
inline constexpr auto _VERBO_SOLTAR = palavras({"drop", "dropar", "joga", "jogar", "largar", "solta", "soltar", "tirar"});

extern const std::array<std::string_view, 3> MOBS_FIXOS_PROIBIDOS;
extern const std::array<std::string_view, 9> MOBS_DESLIGADOS;
extern const std::array<std::string_view, 19> ITENS_DESLIGADOS_PADRAO;
bool mob_fixo_proibido(std::string_view mid);

// --- switches and limits ------------------------------------------------------------------------------

struct Padrao {
  std::string_view chave;
  std::int64_t valor, minimo, maximo;  // the range every caller passes to Estado::num
};
extern const std::array<Padrao, 15> DEFAULTS;
const Padrao& padrao(std::string_view chave);  // std::out_of_range for another key

// What is switched on and the limits, read from one settings snapshot (kept alive here, so a later
// change of the settings never shows through an Estado already built).
class Estado {
 public:
  explicit Estado(std::shared_ptr<const json> cfg);
  explicit Estado(json cfg = json::object());

  // Keys of TIPOS whose "comandos_tipos" entry is not exactly false, in TIPOS order.
  std::vector<std::string> tipos_ligados() const;
  // The setting (or its default) read as a real number, clamped, cut toward zero. Throws
  // std::out_of_range for a key outside DEFAULTS.
  std::int64_t num(std::string_view chave, std::int64_t mn, std::int64_t mx) const;
  std::int64_t num(std::string_view chave) const;  // with the range of DEFAULTS
  // Throws std::out_of_range for a key that is neither stored nor a command.
  bool comando_ligado(std::string_view cid) const;
  bool mob_ligado(std::string_view mid) const;
  bool item_ligado(std::string_view iid) const;
  // Throws std::out_of_range for an id that is neither stored nor an effect.
  bool efeito_ligado(std::string_view eid) const;
  // The exclusive groups switched on under "comandos_so" (no request path reads them).
  std::vector<std::string> so_grupos() const;

  const json& cfg() const { return *cfg_; }

 private:
  std::shared_ptr<const json> cfg_;
  const json* cmds_;
  const json* mobs_;
  const json* itens_;
  const json* efeitos_;
};

// The Portuguese name the panel shows for an item.
std::string nome_item_para_painel(const Catalogo& cat, std::string_view iid);

// --- numbers, fillers, clamping -------------------------------------------------------------------

struct NumPalavra {
  std::string_view palavra;
  int valor;
};
extern const std::array<NumPalavra, 35> _NUM_PALAVRA;
inline constexpr auto _FILLER = palavras({"a", "ae", "agora", "ai", "ali", "aqui", "as", "da", "das", "de", "do",
                                          "dos", "em", "eu", "favor", "ja", "kk", "kkk", "kkkk", "mano", "me", "mim",
                                          "mn", "na", "no", "o", "os", "para", "pf", "pfv", "please", "pls", "por",
                                          "porfa", "porfavor", "pra", "rapido", "um", "uma", "umas", "uns", "x"});
inline constexpr auto _TP = palavras({"tele", "teleport", "teleporta", "teleportar", "teleportarse", "teleporte",
                                      "teletransporta", "teletransportar", "teletransporte", "tp", "tpa"});

// A run of decimal digits of any script, with an optional leading '-', read without overflow: a
// value past the 64-bit range stays at its largest (or smallest) value. Other characters are an
// error (std::invalid_argument); the empty text too.
std::int64_t ler_digitos(std::string_view digitos);
// The remainder of that number by `m` (> 0), taken from the digits themselves.
std::int64_t resto_digitos(std::string_view digitos, std::int64_t m);

struct Separados {
  std::vector<std::int64_t> nums;
  std::string resto;
};
Separados _separar_numeros(std::string_view texto);
std::vector<std::string> _tirar_enfeites(const std::vector<std::string>& palavras);
std::int64_t _limitar(std::int64_t v, std::int64_t mn, std::int64_t mx);

// --- game version and item availability ----------------------------------------------------------

// A text that one thread writes and others read whole.
class TextoGuardado {
 public:
  explicit TextoGuardado(std::string v) : v_(std::move(v)) {}
  std::string ler() const {
    std::lock_guard<std::mutex> g(m_);
    return v_;
  }
  void escrever(std::string v) {
    std::lock_guard<std::mutex> g(m_);
    v_ = std::move(v);
  }

 private:
  mutable std::mutex m_;
  std::string v_;
};
// The connected game's version text: "1.20.1" until the main program writes the game's.
TextoGuardado& VERSAO();
// True when that text begins with "26.".
bool versao_nova();

struct ItensVersao {
  std::unordered_set<std::string> so_26, so_1_20;
  std::vector<std::pair<std::string, std::string>> trocados_26;  // 1.20 id -> new id, file order
  // The new numbering's boat and raft entity kinds (the 1.20 line has "boat" and "chest_boat").
  std::vector<std::string> barcos_26;
};
fs::path ARQ_ITENS_VERSAO();
// The tables of a file; a file that is missing, unreadable, not UTF-8, not JSON or of another shape
// gives empty tables.
ItensVersao ler_itens_versao(const fs::path& caminho);
// The process's tables: read once from ARQ_ITENS_VERSAO on first use, then kept.
const ItensVersao& _itens_versao();
// For tests and tools: fills the process's tables from `caminho` when nothing filled them yet.
// True when this call filled them.
bool fixar_itens_versao(const fs::path& caminho);
// The id of the item in the connected game, or none when it does not exist there.
std::optional<std::string> item_na_versao(std::string_view iid);
std::optional<std::string> item_na_versao(std::string_view iid, const ItensVersao& t, bool nova);

// --- typo correction ------------------------------------------------------------------------------------

std::string corrigir_digitacao(std::string_view frase);

// --- effects --------------------------------------------------------------------------------------------

struct Efeito {
  std::string_view id;
  std::array<std::string_view, 11> nomes;  // first: the Portuguese display name; unused ones empty
  bool padrao;
};
extern const std::array<Efeito, 40> EFEITOS;
const Efeito* efeito(std::string_view eid);
extern const std::array<std::string_view, 7> EFEITOS_SO_26;
extern const std::array<std::string_view, 3> EFEITOS_INSTANTANEOS;
struct PocaoDe {
  std::string_view efeito, pocao;
};
extern const std::array<PocaoDe, 15> POCAO_DE;
// The potion of an effect, or empty.
std::string_view pocao_de(std::string_view eid);
bool eh_pocao(std::string_view poc);

// Search key -> effect id, in table order (220 keys).
std::vector<std::pair<std::string, std::string>> efeito_catalogo();
std::optional<std::string> _efeito_por_nome(std::string_view k);

struct PedidoEfeito {
  std::string eid;
  std::optional<std::int64_t> seg, niv;
  bool sempre = false;
  bool operator==(const PedidoEfeito&) const = default;
};
std::optional<PedidoEfeito> ler_efeito(std::string_view texto);

// --- enchantments ---------------------------------------------------------------------------------------

struct Encantamento {
  std::string_view id;
  std::array<std::string_view, 14> nomes;  // first: the Portuguese display name; unused ones empty
  int nivel_max;
  bool so_nova;
};
extern const std::array<Encantamento, 41> ENCANTAMENTOS;
const Encantamento* encantamento(std::string_view eid);

inline constexpr auto _PALAVRA_ENCANTADO =
    palavras({"emcantada", "emcantado", "encantada", "encantadas", "encantadinha", "encantadinho", "encantado",
              "encantados", "encantamento", "encantamentos", "encantao", "encantar", "encantda", "encatada",
              "encatado", "enchant", "enchanted", "enchantment", "enchantments", "enchants"});
inline constexpr auto _PALAVRA_TUDO = palavras({"all", "completa", "completo", "full", "god", "max", "maxima",
                                                "maximo", "melhores", "op", "todas", "todo", "todos", "tudo"});

// Normalised name -> enchantment id, in table order (164 keys).
const std::vector<std::pair<std::string, std::string>>& _enc_mapa();

// A level as read: a number as typed, or the highest one.
struct Nivel {
  std::int64_t valor = 0;
  bool max = false;
  bool operator==(const Nivel&) const = default;
};
std::optional<Nivel> _nivel_de(std::optional<std::string_view> tok);

struct Achados {
  std::vector<std::pair<std::string, Nivel>> enc;  // first mention order
  std::vector<std::string> sobra;
  bool enc_pal = false, tudo = false, livro = false;
};
Achados _achar_encantamentos(const std::vector<std::string>& toks);
std::string nome_encantamento(std::string_view eid, std::int64_t nivel);

// --- armour sets ----------------------------------------------------------------------------------------

// Words that carry no meaning in a request (articles, prepositions, politeness, level words).
inline constexpr auto _LIGA =
    palavras({"a", "ai", "and", "as", "com", "con", "da", "das", "de", "do", "dos", "e", "el", "em", "favor",
              "kk", "kkk", "la", "level", "levels", "lv", "lvl", "me", "mim", "na", "niveis", "nivel", "no", "nv",
              "o", "os", "para", "pf", "pfv", "please", "pls", "por", "pra", "the", "um", "uma", "with", "x", "y"});

std::vector<std::string> full_de(std::string_view iid);
std::optional<std::vector<std::string>> _conjunto_armadura(const std::vector<std::string>& sobra);
// "de diamante" for "diamond", or empty.
std::string_view mat_nome(std::string_view material);

// --- mob variants ---------------------------------------------------------------------------------------

struct Variante {
  bool bebe = false, carregado = false;
  bool operator==(const Variante&) const = default;
  explicit operator bool() const { return bebe || carregado; }
};
std::optional<std::pair<std::string, Variante>> ler_mob_variante(std::string_view frase, const CatalogoMobs& cat_mobs);
// The mob-name corrections, or the word itself.
std::string_view typo_mob(std::string_view w);

// --- enchanted items ------------------------------------------------------------------------------------

using MapaEnc = std::vector<std::pair<std::string, std::int64_t>>;  // id -> level, in order

struct PedidoEncantado {
  std::vector<std::string> itens;
  std::int64_t qtd = 1;
  MapaEnc enc;                                            // the first item's
  std::vector<std::pair<std::string, MapaEnc>> enc_por;  // per item, in the order of itens
  bool livro = false;
};
std::optional<PedidoEncantado> ler_encantado(std::string_view texto, const Catalogo& cat_itens,
                                             std::int64_t max_nivel = 10);
// The item an alias names, or empty.
std::string_view alias_item(std::string_view frase);
// True when an alias names this item.
bool item_de_alias(std::string_view iid);

// --- item data ------------------------------------------------------------------------------------------

std::string _snbt_encantamentos(const MapaEnc& enc, bool livro);
std::string _snbt_pocao(std::string_view poc);

// --- results --------------------------------------------------------------------------------------------

inline constexpr std::string_view NAO_E_COMANDO = "não é um comando";

// An accepted request (command key, parameter record, display text) or a refusal (reason).
struct Resultado {
  std::optional<std::string> cmd;
  json par;           // an object when accepted, null when refused
  std::string texto;  // the display text, or the reason

  bool aceito() const { return cmd.has_value(); }
  bool ruido() const { return !cmd && texto == NAO_E_COMANDO; }
  const std::string& motivo() const { return texto; }
};
Resultado aceitar(std::string cmd, json par, std::string nome);
Resultado recusar(std::string motivo);

std::optional<Resultado> _monta_encantado(const std::optional<PedidoEncantado>& lido, const Estado& est,
                                          const Catalogo& cat_itens);

// --- typed game commands --------------------------------------------------------------------------------

struct Literal {
  enum class Tipo { frase, item, mob, efeito, tirar_efeito, tirar_item, xp, resultado };
  Tipo tipo = Tipo::frase;
  std::string texto;      // the phrase, or the item, mob or effect id (empty: every effect)
  std::int64_t qtd = 1;   // item count, mob count (1), experience amount
  Variante var;
  std::optional<std::int64_t> seg, niv;
  bool sempre = false;
  std::optional<Resultado> resultado;  // a finished result (typed enchanted item)
};
std::optional<Literal> comando_literal(std::string_view texto, const Estado& est, const Catalogo& cat_itens,
                                       const CatalogoMobs& cat_mobs);
std::optional<std::string> _id_mc(std::string_view t);

// --- requests -------------------------------------------------------------------------------------------

Resultado _monta_efeito(std::string_view eid, std::optional<std::int64_t> seg, std::optional<std::int64_t> niv,
                        bool sempre, const Estado& est);
Resultado _monta_mob_var(std::string_view mid, std::optional<std::int64_t> qtd, Variante var, const Estado& est,
                         const CatalogoMobs& cat_mobs);
Resultado _monta_conjunto(const std::vector<std::string>& ids, const Estado& est, const Catalogo& cat_itens);

// One chat request read into a command or a refusal; missing catalogues are the shared ones.
Resultado _entender(std::string_view texto, const Estado& est, const Catalogo* cat_itens = nullptr,
                    const CatalogoMobs* cat_mobs = nullptr);
// The same with the request-type switches applied.
Resultado entender(std::string_view texto, const Estado& est, const Catalogo* cat_itens = nullptr,
                   const CatalogoMobs* cat_mobs = nullptr);

// --- the command builder ----------------------------------------------------------------------------

// The draws of the builder.
class FonteAleatoria {
 public:
  virtual ~FonteAleatoria() = default;
  virtual std::size_t escolher(std::size_t n) = 0;                       // 0 <= i < n, n >= 1
  virtual std::int64_t inteiro(std::int64_t a, std::int64_t b) = 0;  // a..b, both included
};
// The process-wide source (seeded from the system once, shared under a lock).
FonteAleatoria& fonte_padrao();
// Repeatable draws: Python's random.Random(semente) choice and randint.
class FonteSemente final : public FonteAleatoria {
 public:
  explicit FonteSemente(std::uint64_t semente);
  std::size_t escolher(std::size_t n) override;
  std::int64_t inteiro(std::int64_t a, std::int64_t b) override;

 private:
  aleatorio_logica::GeradorPython g_;
};

// A record that does not hold what its command needs: `tipo` is the kind of fault
// ("KeyError" missing entry, "TypeError" wrong type, "ValueError" a number without a whole value).
struct ErroPar : std::runtime_error {
  ErroPar(std::string tipo, const std::string& texto) : std::runtime_error(texto), tipo(std::move(tipo)) {}
  std::string tipo;
};

bool jogador_valido(std::string_view nome);
std::string _alvo(std::string_view jogador);
std::string nome_seguro(std::string_view nick, std::size_t limite = 24);

// The kinds "limpar_mobs" never removes, for the connected game.
std::vector<std::string> tipos_poupados();

// The game command lines of an understood request, in the order to run them. Missing arguments
// take the defaults (an Estado of empty settings, the shared catalogues, the process's source).
// Throws ErroPar for a record without what its command needs.
std::vector<std::string> comandos_para(std::string_view cmd, const json& par, std::string_view jogador,
                                       std::string_view nick = "", const Estado* est = nullptr,
                                       const Catalogo* cat_itens = nullptr, const CatalogoMobs* cat_mobs = nullptr,
                                       FonteAleatoria* rng = nullptr);

// --- panel lists ------------------------------------------------------------------------------------

json lista_comandos(const Estado& est);
json lista_mobs(const Estado& est, const CatalogoMobs* cat_mobs = nullptr);
json lista_itens(const Estado& est, const Catalogo* cat_itens = nullptr);
json lista_efeitos(const Estado& est);

// How many entries of each list are on, and how many there are ({ligados, total}), without
// building the lists: the panel's status counts them every few seconds.
struct Contagem {
  long long ligados = 0, total = 0;
};
Contagem contar_mobs(const Estado& est, const CatalogoMobs* cat_mobs = nullptr);
Contagem contar_itens(const Estado& est, const Catalogo* cat_itens = nullptr);
Contagem contar_efeitos(const Estado& est);

}  // namespace programa::comandos_logica
