// The translator's own pieces, shared by its files and its tests: the line's context, the two
// refusals, the tokenizer, targets, text components, item and block arguments, execute chains and
// the per-command translators. Only `traduzir` (tradutor_bedrock.hpp) is for the rest of the
// program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"

namespace programa::bedrock::tradutor {

using json = nlohmann::ordered_json;
using Args = std::vector<std::string>;

// No Bedrock form: the reason reads in front of " não existe no Bedrock".
struct NaoTraduz : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A decoration Bedrock lacks: the line counts as done; the reason names what was skipped.
struct Ignorar : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A line that would replace bedrock or an End portal block and has no Bedrock form that keeps
// them: refused, the reason reads whole.
struct Desprotege : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A malformed line: a word missing where the command needs one, a number that does not read, a
// text component whose parts have impossible types. The line becomes "linha incompleta ou mal
// escrita".
struct LinhaMalEscrita : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- words of a line

// The word at `i`; LinhaMalEscrita when the line has no such word.
const std::string& arg(const Args& a, std::size_t i);
// The words [de, ate), clipped to what exists.
Args fatia(const Args& a, std::size_t de, std::size_t ate = static_cast<std::size_t>(-1));
// The words [de, ate) joined with single blanks.
std::string juntar(const Args& a, std::size_t de = 0, std::size_t ate = static_cast<std::size_t>(-1));

// The code point at byte `i` of UTF-8 text and its length in `n` (a bad byte: U+FFFD, length 1).
char32_t ler_cp(std::string_view s, std::size_t i, std::size_t& n);

// ---- numbers, as the command words spell them

// A whole number (sign, digits with single underscores between them, blanks around); beyond 64
// bits it is held at the end of the range. LinhaMalEscrita when the text is not one.
std::int64_t inteiro(std::string_view texto);
// The digits a pattern's \d+ took (any script's decimal digits), held within 64 bits.
std::int64_t inteiro_de_digitos(std::string_view digitos);
// A decimal number (fraction and exponent allowed) cut toward zero and held within 64 bits;
// nothing when the text does not read or is not finite.
std::optional<std::int64_t> real_truncado(std::string_view texto);
// A real cut toward zero, held within 64 bits (finite values only).
std::int64_t truncar(double x);

// ---- the line's context

struct Ctx {
  std::string nick;
  NovoId novo_id;
  // Conditions only the add-on checks: "v", "sv", "si", "d", in the order met.
  json cond = json::object();
  bool na_chunk = false;
  std::string dim;
  // Execute commands open around the command being read (each one nests the next).
  int execucoes = 0;
  // An `as` of the chain named someone other than the streamer: from there on `@s` is that entity,
  // and the streamer's nick stays the player's name.
  bool outro_executa = false;
  // The chain moved where the command runs (positioned, in, align, or as/at someone other than the
  // streamer): an add-on order, which knows only the player, cannot stand in for the command.
  bool lugar_outro = false;

  // The order line "scriptevent vantiro:<op> {...}" with "i" first and the conditions as "w"
  // last, and its id.
  std::pair<std::string, std::string> addon(std::string_view op, const json& dados) const;
};

// What a translator gives: a Bedrock line (finished by `_final`) or a finished step.
using Resultado = std::variant<std::string, Passo>;
using Tradutor = Resultado (*)(const Args& a, Ctx& ctx);

// ---- entry and dispatch

Passo _cmd(std::string_view texto, Ctx& ctx, std::string_view prefixo = {});
// The same for a command already cut into its words (the words after an execute chain's "run":
// joining them with blanks and cutting again gives the same words).
Passo _cmd(Args p, Ctx& ctx, std::string_view prefixo);
Passo _final(const std::string& linha_bedrock, Ctx& ctx, std::string_view prefixo = {});
Resultado _seed(const Args& a, Ctx& ctx);
Resultado _list(const Args& a, Ctx& ctx);

// ---- tokenizer

Args partes(std::string_view texto);
std::vector<std::string> _virgulas(std::string_view texto);
std::string sem_ns(std::string_view i);
using Intervalo = std::pair<std::optional<std::string>, std::optional<std::string>>;
Intervalo _intervalo(std::string_view v);

// ---- targets

struct Seletor {
  std::string texto{};
  bool vivo = false;
  std::string slot_vazio{};
  std::vector<std::string> sem_itens{};
  bool marcador = false;
  bool eu = false;

  bool operator==(const Seletor&) const = default;
};
// `nick_executa` false: the command runs as someone else, so neither the nick nor @p becomes @s.
Seletor seletor(std::string_view texto, std::string_view nick, bool nick_executa = true);
std::string _alvo(std::string_view texto, std::string_view nick, bool nick_executa = true);
// The same as the line's chain stands at this point.
Seletor seletor(std::string_view texto, const Ctx& ctx);
std::string _alvo(std::string_view texto, const Ctx& ctx);
// One condition map: {"vivo": true}, {"morto": true}, {"slot": name} or {"item": id}.
json _nbt_condicao(std::string_view nbt, bool negado);
std::string _nick_ok(std::string_view nick);
// A score holder: a fake player ("#total") is quoted; with `todos`, "*" (every tracked holder)
// stays; any other goes through `_alvo`.
std::string dono_do_placar(const std::string& t, const Ctx& ctx, bool todos = false);

// ---- text components

std::string texto_json(std::string_view bruto);
std::string rawtext(std::string_view txt);
// Compact JSON with characters outside ASCII written as themselves.
std::string json_compacto(const json& valor);

// ---- item, block and coordinate arguments

struct Item {
  std::string id{};
  // Bedrock enchantment name to level, in the order first met.
  std::vector<std::pair<std::string, std::int64_t>> encantos{};
  std::string nome{};
  bool tem_resto = false;
  // The Java potion of a potion item (without namespace), or empty.
  std::string pocao{};
};
Item ler_item(std::string_view texto);
std::string _componente(std::string_view resto, std::string_view nome);
std::string _bloco(std::string_view texto);
// Everything from the first "[" or "{" on cut off: block states, NBT, item components.
std::string sem_dados(std::string_view texto);

// A relative offset: whole when it has no fractional part.
struct Deslocamento {
  bool inteiro = true;
  std::int64_t i = 0;
  double d = 0.0;

  json para_json() const { return inteiro ? json(i) : json(d); }
  std::int64_t truncado() const { return inteiro ? i : truncar(d); }
  bool operator==(const Deslocamento&) const = default;
};
std::optional<Deslocamento> _relativo(std::string_view v);

// ---- execute chains, chunk building, summon

Passo _execute(Args a, Ctx& ctx, std::string_view prefixo);
// `resto`: the words after "run".
Passo _na_chunk(Args resto, Ctx& ctx, std::string_view pre);
Resultado _summon(const Args& a, Ctx& ctx);

// ---- the per-command translators

Resultado _give(const Args& a, Ctx& ctx);
Passo _item_replace(const Args& a, Ctx& ctx, std::string_view prefixo);
Resultado _clear(const Args& a, Ctx& ctx);
Resultado _effect(const Args& a, Ctx& ctx);
Resultado _tellraw(const Args& a, Ctx& ctx);
Resultado _title(const Args& a, Ctx& ctx);
Resultado _tp(const Args& a, Ctx& ctx);
Resultado _kill(const Args& a, Ctx& ctx);
Resultado _xp(const Args& a, Ctx& ctx);
Resultado _gamemode(const Args& a, Ctx& ctx);
Resultado _damage(const Args& a, Ctx& ctx);
Resultado _enchant(const Args& a, Ctx& ctx);
Resultado _spawnpoint(const Args& a, Ctx& ctx);
Resultado _tag(const Args& a, Ctx& ctx);
Resultado _testfor(const Args& a, Ctx& ctx);
Passo _data_get(const Args& a, Ctx& ctx);
Resultado _gamerule(const Args& a, Ctx& ctx);
Resultado _time(const Args& a, Ctx& ctx);
Resultado _weather(const Args& a, Ctx& ctx);
Resultado _difficulty(const Args& a, Ctx& ctx);
Resultado _setworldspawn(const Args& a, Ctx& ctx);
Resultado _locate(const Args& a, Ctx& ctx);
Resultado _say(const Args& a, Ctx& ctx);
Resultado _tell(const Args& a, Ctx& ctx);
Resultado _me(const Args& a, Ctx& ctx);
Resultado _playsound(const Args& a, Ctx& ctx);
Resultado _scoreboard(const Args& a, Ctx& ctx);
Resultado _fill(const Args& a, Ctx& ctx);
Resultado _setblock(const Args& a, Ctx& ctx);
Resultado _clone(const Args& a, Ctx& ctx);
Resultado _spreadplayers(const Args& a, Ctx& ctx);

}  // namespace programa::bedrock::tradutor
