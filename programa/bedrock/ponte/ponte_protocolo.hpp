// What the Bedrock bridge reads and writes, as pure functions: the add-on's replies (tags on the
// player, chat lines), the game's answers to commands, the add-on order lines, order ids, and the
// rules on addresses and pairing codes. Nothing here talks to a game; every function may be called
// from any thread and never keeps state.
//
//   for (const auto& t : programa::bedrock::ler_tags(corpo["statusMessage"])) use(t.resposta.id);
//   auto l = programa::bedrock::resposta_bedrock(corpo);        // {ok, sintaxe, texto}
//   programa::bedrock::linha_ordem("ping", "b0a10001", {});      // scriptevent vantiro:ping {"i":"b0a10001"}
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::bedrock {

using json = nlohmann::ordered_json;

// One reply of the add-on: order id, state, extra (empty when it has none).
struct RespostaAddon {
  std::string id, estado, extra;
  bool operator==(const RespostaAddon&) const = default;
};

// One reply tag found in the player's tag list, with the tag's own name (what removes it).
struct TagLida {
  RespostaAddon resposta;
  std::string nome;
};

// The text without the game's formatting codes ("§" and the character after it).
std::string sem_cores(std::string_view texto);

// The reply tags in the answer text of "tag @s list", in their order; the comma the game puts
// between tags is not part of an extra.
std::vector<TagLida> ler_tags(std::string_view lista);

// The first reply line in a chat text ("VZO <id> <estado>[ <extra>]"), colours removed.
std::optional<RespostaAddon> ler_linha_chat(std::string_view texto);

// The chat text of a game event: the body's `message`, else its `properties.Message`; empty when
// the event has neither (or its parts are not objects).
std::string texto_do_evento(const json& evento);

// A member of a game answer as text: a text as it is, anything else in its Python form; empty
// when absent, null or empty.
std::string texto_do_membro(const json& corpo, const char* chave);

// The game's answer to one command: success (statusCode 0), syntax error (a failure whose text
// holds a syntax word in English, Portuguese or Spanish) and the text without colours.
struct LeituraComando {
  bool ok = false;
  bool sintaxe = false;
  std::string texto;
};
LeituraComando resposta_bedrock(const json& corpo);

// The first target of a "querytarget" answer (its `details`, a JSON text); none when the text is
// not JSON, not a non-empty list, or its first element is not an object.
std::optional<json> primeiro_alvo(const json& corpo);
// The player's dimension in that answer: "overworld", "nether", "the_end", another number in
// decimal, or empty when it cannot be read.
std::string dimensao_de(const json& corpo);
// The player's position in that answer; none when it cannot be read.
std::optional<std::array<double, 3>> posicao_de(const json& corpo);

// The Java game's answers to reading Health and Pos, which the program's readers parse.
std::string resposta_vida(const std::string& nome, bool vivo);
std::string resposta_posicao(const std::string& nome, const std::array<double, 3>& p);

// The "key=value" pairs of an extra, in order; a later key replaces an earlier one.
std::vector<std::pair<std::string, std::string>> ler_pares(std::string_view extra);
// The value of `chave` among those pairs, or empty.
std::string valor_do_par(std::string_view extra, std::string_view chave);
// The add-on version in a ping reply's extra ("v=0_3_0" gives "0.3.0"); empty without "v=".
std::string versao_do_ping(std::string_view extra);

// "scriptevent vantiro:<op> " and the order as compact JSON: "i" first (an "i" among `dados`
// replaces its value), then `dados` in order; characters outside ASCII written as themselves.
std::string linha_ordem(std::string_view op, std::string_view id, const json& dados);
// The keys of the cage order: seconds (rounded, halves to even), who and the gift, each text cut
// to 24 characters. Throws std::domain_error when the seconds are not a finite number.
json chaves_jaula(double segundos, std::string_view quem, std::string_view presente);
// The command that removes one tag from the player.
std::string comando_remover_tag(std::string_view nome);

// Order id: "b", the time part (0..4095) in 3 hex digits and the counter (0..65535) in 4, both
// zero-padded, so two ids can never read alike ("b" + 12 + 3 and "b" + 1 + 23 differ).
std::string formatar_id(std::uint32_t tempo, std::uint32_t contador);

// This PC or the home network: IPv4 loopback and private ranges (not link-local, not the shared
// 100.64/10), IPv6 only ::1. Anything that is not an address in standard form gives false.
bool ip_de_casa(std::string_view ip);
// The pairing code in a `/connect` path: "/" stripped at both ends, the part before "?", lower
// case ("/ABCD?x=1" gives "abcd").
std::string codigo_do_caminho(std::string_view caminho);
// [a-z0-9]{4,12}
bool codigo_valido(std::string_view codigo);

}  // namespace programa::bedrock
