// JSON read and written in the exact layouts the program's files and messages use. Key order is
// kept (`ordered_json`); integers and reals stay apart (8 and 8.0); reals print by repr_real.
//
//   auto cfg = nucleo::ler_json(texto_do_arquivo);          // a leading BOM is skipped
//   nucleo::dumps(cfg, nucleo::ESTILO_ARQUIVO);              // indent 2, UTF-8 raw (config.json)
//   nucleo::dumps(msg);                                       // {"a": 1, "b": "\u00e7"}
//   nucleo::dumps(msg, nucleo::ESTILO_COMPACTO);              // {"a":1,"b":"\u00e7"}
//   nucleo::dumps(corpo, {.ascii = false, .ordenar = true});  // sorted keys, raw UTF-8
//
// Text that is not valid UTF-8 is written with each bad sequence as U+FFFD.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nucleo {

using json = nlohmann::ordered_json;

struct EstiloJson {
    // Spaces per level; negative: everything on one line.
    int indentacao = -1;
    // Between items and between a key and its value. With indentation the item separator is
    // usually "," (the line break follows it).
    std::string sep_item = ", ";
    std::string sep_chave = ": ";
    // Non-ASCII as \uXXXX (surrogate pairs past U+FFFF) instead of raw UTF-8.
    bool ascii = true;
    // Object keys in code-point order instead of insertion order.
    bool ordenar = false;
    // NaN and infinities written as NaN / Infinity / -Infinity; when false they raise ErroJson.
    bool permitir_nan = true;
};

// Settings and data files: indent 2, "," at line ends, ": " after keys, UTF-8 written raw.
inline const EstiloJson ESTILO_ARQUIVO{2, ",", ": ", false, false, true};
// One-line messages with the default separators, ASCII-escaped.
inline const EstiloJson ESTILO_MENSAGEM{};
// One-line messages without blanks: "," and ":".
inline const EstiloJson ESTILO_COMPACTO{-1, ",", ":", true, false, true};

struct ErroJson : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string dumps(const json& valor, const EstiloJson& estilo = ESTILO_MENSAGEM);
// dumps, written at the end of `saida`.
void anexar_dumps(std::string& saida, const json& valor, const EstiloJson& estilo = ESTILO_MENSAGEM);

// Text as a JSON string literal (with the quotes), escaped as `ascii` says.
std::string string_json(std::string_view texto, bool ascii = true);
// string_json, written at the end of `saida`.
void anexar_string_json(std::string& saida, std::string_view texto, bool ascii = true);

// The text form the original program gave a value in messages and the diary: str() and repr() of
// the value as a Python object ({'a': [1, 2.0, None, True]}; str of a text is the text itself).
std::string str_python(const json& valor);
std::string repr_python(const json& valor);
// repr() of a text: 'abc', "it's", with \n, \x00, \u200b escapes for what is not printable.
std::string repr_texto(std::string_view texto);

// Parses a JSON text; a leading UTF-8 byte-order mark is skipped; the bare words NaN, Infinity and
// -Infinity are read as reals. Throws ErroJson with the parser's message on bad input.
json ler_json(std::string_view texto);

namespace detalhe {
// The two readers behind ler_json, apart, so tests can hold them to one answer. The direct one
// takes plain well-formed JSON (no byte-order mark, numbers of at most 100 characters within their
// type, not deeper than 128) and declines everything else; the library's reads the rest or gives
// the message.
std::optional<json> ler_json_direto(std::string_view texto);
json ler_json_biblioteca(std::string_view texto);
}  // namespace detalhe

// Limits for JSON that comes from outside (a peer's frame, a download, a panel body). Parsing is
// iterative, but copying and printing a value recurse, and an object of insertion-ordered keys
// costs quadratic time to build: both are refused before any value exists.
struct LimitesJson {
    std::size_t bytes = 8u << 20;
    int profundidade = 64;            // nested arrays and objects
    std::size_t chaves_objeto = 10000;  // members of any one object
    // Values in the whole document, each member's key counted too.
    std::size_t valores = 2'000'000;
    // Bytes the parsed document may take at its peak, by memoria_json. None by default.
    std::size_t memoria = static_cast<std::size_t>(-1);
};
struct ErroJsonLimite : ErroJson {
    using ErroJson::ErroJson;
};

// ler_json for outside input: throws ErroJsonLimite when the text passes a limit (checked in one
// pass over the bytes, before parsing), else as ler_json.
json ler_json_limitado(std::string_view texto, const LimitesJson& limites = {});
// Only the check: the text's fault as a message, or empty when it is within the limits.
std::string conferir_limites_json(std::string_view texto, const LimitesJson& limites = {});
// The fault of a JSON text's contents (what stands between its quotes) as the parser would find it
// (escapes, control characters, UTF-8), naming the byte and never the text; empty when it has none.
std::string falha_de_texto_json(std::string_view conteudo);
// What parsing the text and then freeing its document take from the allocator at their peak (by
// either reader: the library's is the larger), estimated from above in one pass over the bytes,
// for this program's JSON type: each value, the texts the values and keys hold, the room their
// lists and objects grow into, the parser's own buffers for the longest text, and the list the
// document is taken apart in when freed. A document of many short values costs twenty to thirty
// times its text, one long text five times.
std::size_t memoria_json(std::string_view texto);

// A JSON file of the data, game or world folder: the same limits as outside input, the size
// checked before the file is read (ErroArquivo), then depth and keys (ErroJsonLimite). Defined
// with the other file rules in nucleo/arquivos.cpp.
json ler_json_arquivo(const std::filesystem::path& caminho, const LimitesJson& limites = {});

}  // namespace nucleo
