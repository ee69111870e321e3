// The messages of the exchange with the update service (POST <base>/v1/checar) and the seal of an
// offered version. Pure logic: no connection, no state, no file. The request is the installation's
// presence (anonymous id, running version, how the last update attempt ended); the reply says when
// to ask again and may offer a version. A strange reply only means nothing is offered for now.
//
//   json corpo = presenca::corpo_checar(presenca::id_anonimo(id_do_pc), "1.50.2", cfg["atualizacao_ult"]);
//   presenca::Resposta r = presenca::ler_resposta(resposta_do_servico);   // never throws
//   if (r.manifesto && presenca::conferir_manifesto(publica, (*r.manifesto)["versao"],
//                                                  (*r.manifesto)["sha256"], (*r.manifesto)["bytes"],
//                                                  (*r.manifesto)["assinatura"])) ...
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace programa::presenca {

using json = nlohmann::ordered_json;

// The salt in front of the computer's identifier before hashing (the service knows an
// installation by the result, so it never changes).
inline constexpr std::string_view PREFIXO_ID = "jxa-morlavik-q5:";
inline constexpr std::int64_t PROXIMO_PADRAO = 600;  // seconds, when the reply gives no usable delay
inline constexpr std::int64_t PROXIMO_MIN = 300;
inline constexpr std::int64_t PROXIMO_MAX = 3600;
// The largest package the executable build installs; the one cap for a manifest's size, here and
// in the engine, so that a version the engine would install is never read as no offer.
inline constexpr std::int64_t MAX_ZIP_EXE = 209'715'200;
inline constexpr std::int64_t MAX_BYTES_ZIP = MAX_ZIP_EXE;
// The failure codes a failed update may report, and the outcomes of an attempt.
inline constexpr std::array<std::string_view, 6> ERROS = {"assinatura", "sha256", "autoteste", "download", "troca", "outro"};
inline constexpr std::array<std::string_view, 3> ESTADOS = {"ok", "erro", "desfeita"};
// Opens every signed manifest text (19 bytes, the last a line feed); the maker's signing tool uses
// the same bytes.
inline constexpr std::string_view PREFIXO_MANIFESTO = "VANTIRO-MANIFESTO1\n";

// The whole-number reading of sizes and delays: integers as they are, reals cut toward zero,
// true/false as 1/0, a text holding an optionally signed run of ASCII digits with white space
// around; nothing otherwise (null, other texts, arrays, objects, NaN, infinities). Values beyond
// 64 bits are held at its ends.
std::optional<std::int64_t> inteiro_lido(const json& v);

// 32 lower-case hex digits: the start of the SHA-256 of PREFIXO_ID + the identifier's text (null
// and the empty text count as empty; another kind of value in its text form).
std::string id_anonimo(const json& identificador);
// A text of 32 lower-case hex digits.
bool id_valido(const json& v);
// A text of 1-4 digits, a point, 1-3 digits, optionally a point and 1-4 digits (ASCII, whole text).
bool versao_valida(const json& v);
// {"estado", "versao", "erro"} cleaned, or nothing when it cannot be told in the known codes.
std::optional<json> ult_limpo(const json& ult);
// {"id", "versao"[, "ult"]}: the request body; `ult` is the stored last attempt (null: none).
json corpo_checar(const std::string& id_pc, const std::string& versao, const json& ult);
// The text of `v` (null: empty) with controls as blanks, trimmed, cut to `n` code points.
std::string _txt(const json& v, std::size_t n);
// The delay until the next request: 300 to 3600 seconds, 600 when unreadable.
std::int64_t proximo_seguro(const json& v);

// The cleaned reply: the delay and, when one passed every check, the offered manifest
// {versao, data, zip, bytes, sha256, titulo, novidades, assinatura}. Not yet trusted: its seal
// is checked by conferir_manifesto before anything is downloaded.
struct Resposta {
  std::int64_t proximo = PROXIMO_PADRAO;
  std::optional<json> manifesto;
  // A version was announced but its seal is missing or not in its form (absent, upper case, moved
  // inside `manifesto`): the seal's reason, so that it is told apart from "no newer version".
  std::string recusa;
};
Resposta ler_resposta(const json& j);

// A size or digest the signed text cannot be made of.
struct ManifestoInvalido : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// PREFIXO_MANIFESTO, the version's text, LF, the digest in lower case, LF, the size in decimal.
// Throws ManifestoInvalido only when the size cannot be read as a whole number.
std::string texto_manifesto(const json& versao, const json& sha256, const json& tamanho);
// True only when `assinatura_hex` (128 lower-case hex digits) is the maker's seal under `publica`
// (32 raw bytes) of exactly this version, lower-case digest and size (1 to MAX_BYTES_ZIP). Never
// throws.
bool conferir_manifesto(std::string_view publica, const json& versao, const json& sha256, const json& tamanho,
                        const json& assinatura_hex);
// Why the manifest record `man` is not the maker's seal of its version, digest and size under
// `publica`: "este programa não tem a chave para conferir a assinatura" (no 32-byte key) or "o
// lacre (assinatura) da versão no servidor não confere"; empty when it is sealed. Never throws.
std::string sem_lacre(std::string_view publica, const json& man);
// The maker's side: the seal as 128 lower-case hex digits. Throws ManifestoInvalido
// "manifesto inválido para assinar" for a bad version or digest or a size below 1 (a size that
// cannot be read: the reading's own failure); a bad secret fails in programa::ed25519.
std::string assinar_manifesto(std::string_view segredo, const json& versao, const json& sha256, const json& tamanho);

}  // namespace programa::presenca
