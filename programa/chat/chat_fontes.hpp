// Chat from the companion programs on this PC, as one record whatever the platform: the field
// cleaners every normaliser reads outside JSON with, the unified chat message of Streamer.bot
// (Twitch, YouTube, Kick) and of TikFinity (TikTok), and the two blocking readers that keep the
// connections to those programs and hand on every message.
//
//   if (auto m = programa::chat_fontes::normalizar_streamerbot(quadro)) guardar(*m);
//   auto parar = programa::chat_fontes::novo_parar();
//   std::thread([=] { programa::chat_fontes::rodar_tikfinity(url, ativo, ao_json, ao_estado, parar); });
//
// The normalisers and cleaners are pure and never throw for any JSON value: outside input is
// hostile, every text is bounded, only https:// picture addresses pass, and a message that cannot
// be read whole gives nothing rather than half a record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "nucleo/sinal.hpp"
#include "plataforma/par_local.hpp"

namespace programa::chat_fontes {

using json = nlohmann::ordered_json;

// --- tables and limits ---------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 4> PLATAFORMAS = {"tiktok", "youtube", "twitch", "kick"};
inline constexpr std::array<std::string_view, 4> NOMES = {"TikTok", "YouTube", "Twitch", "Kick"};
// Badge tokens in display order: owner, moderator, VIP, subscriber or member, verified.
inline constexpr std::array<std::string_view, 5> EMBLEMAS = {"dono", "mod", "vip", "sub", "verificado"};
inline constexpr std::size_t MAX_TEXTO = 500;
inline constexpr std::size_t MAX_NOME = 40;
inline constexpr std::size_t MAX_PARTES = 60;

bool plataforma_valida(std::string_view p);
// "TikTok" for "tiktok"; empty for an unknown key.
std::string_view nome_plataforma(std::string_view p);

// --- field cleaners ------------------------------------------------------------------------------

// The value under `nome`: the exact key first, else the first key (in the map's order) equal to it
// ignoring case. Nothing (nullptr) when `d` is not a map or has no such key; a null value is a value.
const json* chave(const json& d, std::string_view nome);
const json* chave(const json* d, std::string_view nome);
// The first of the names whose value is not empty (absent, null, "", [] and {} are empty; 0 and
// false are values).
const json* g(const json& d, std::initializer_list<std::string_view> nomes);
const json* g(const json* d, std::initializer_list<std::string_view> nomes);
// Clean one-line text of a text or number (reals as Python prints them), cut at `n` characters;
// empty for anything else.
std::string txt(const json* v, std::size_t n);
std::string txt(const json& v, std::size_t n);
// "#rrggbb" in lower case, or empty.
std::string cor(const json* v);
// An https:// address of 4 to 1200 further characters without blanks, quotes, <, > or \, or empty.
std::string url(const json* v);
std::string url(const json& v);
// A whole number: integers, reals cut toward zero, texts of (Unicode) decimal digits with a sign
// and single underscores. 64 bits; a longer number saturates with its sign. Booleans give nothing.
std::optional<std::int64_t> inteiro(const json* v);
std::optional<std::int64_t> inteiro(const json& v);
// False for absent, null, false, 0, "", [] and {}: the "first set value" rule.
bool definido(const json* v);
// Only the JSON boolean true (1 and "true" are not).
bool e_verdadeiro(const json* v);
// The member exactly as written, when `d` is a map.
const json* exato(const json& d, const char* nome);
// `v` when it is a map, else an empty map.
const json& mapa_ou_vazio(const json* v);
// The lower-case text form of a value; unset values give the empty text.
std::string texto_minusculo(const json* v);
// The badge tokens of a Streamer.bot user on `plat`, in the order of EMBLEMAS.
std::vector<std::string> emblemas(const json& user, std::string_view plat);

// --- the unified chat message --------------------------------------------------------------------
//
// {"p", "u", "n", "x", "c", "av", "b", "ps", "teste", "prim"}; "ps" holds pieces {"t": "x", "v"}
// and {"t": "e", "v", "u"} when the message carries emotes.

// A Twitch ChatMessage, YouTube Message or Kick ChatMessage frame of Streamer.bot; nothing for
// anything else.
std::optional<json> normalizar_streamerbot(const json& j);
std::vector<json> partes_streamerbot(std::string_view texto, const json& parts, const json& emotes);
std::vector<json> partes_por_indice(std::string_view texto, const json& emotes);

// A TikFinity "chat" or "comment" object; nothing for anything else.
std::optional<json> normalizar_tikfinity(const json& j);
std::vector<json> partes_tiktok(std::string_view texto, const json& emotes);
std::string url_figurinha_tiktok(const json& e);

// --- the readers ---------------------------------------------------------------------------------

// A stop flag shared by a reader and its owner; its waits run on the program's clock.
using Parar = nucleo::Sinal;
std::shared_ptr<Parar> novo_parar();

// The readers' fixed times, in seconds; tests shrink them.
struct Tempos {
  double sessao = 6.0;          // Streamer.bot session and TikFinity connection
  double pronto = 15.0;         // readiness wait before each read
  double pronto_contas = 5.0;   // the same while linked accounts are polled
  double leitura = 6.0;         // one whole message once something came
  double desligado = 2.0;       // wait while `ativo` answers false
  double pausa_inicial = 2.0;   // Streamer.bot pause between attempts...
  double pausa_fator = 1.7;     // ...grown after each pass...
  double pausa_maxima = 12.0;   // ...up to this
  double pausa_tikfinity = 5.0;
  // Between attempts while a peer on this computer is down (refused, dropped): tried again at
  // once, with no backoff and no "conectando" report before each attempt.
  double pausa_local = plataforma::PAUSA_PAR_LOCAL_S;
  double contas_a_cada = 30.0;  // between two linked-accounts requests
};

// Event source name -> event types, in request order.
using Assinaturas = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Twitch ChatMessage, YouTube Message, Kick ChatMessage.
const Assinaturas& ASSINATURAS();
inline constexpr int TEMPOS_ANTES_DE_AVISAR = 3;

struct Conexao {
  std::string host;
  int porta = 8080;
  std::string senha;
};

// Every report: state ("desligado", "conectando", "ok", "offline", "senha", "erro"), a message
// (empty when none) and extra fields (an empty map when none).
using AoEstado = std::function<void(const std::string& estado, const std::string& msg, const json& extra)>;
using AoJson = std::function<void(const json& j)>;

struct OpcoesStreamerbot {
  Assinaturas assinaturas;  // empty: ASSINATURAS()
  bool uma_por_vez = false; // one Subscribe per event type instead of one per source
  // When set, asks for the linked accounts every contas_a_cada seconds on the reading connection:
  // the sorted platforms, or nothing when Streamer.bot did not answer "ok".
  std::function<void(const std::optional<std::vector<std::string>>&)> ao_contas;
  Tempos tempos;
};

// Reads Streamer.bot until `parar` is set: subscribes, hands every event frame to `ao_json`,
// reports its state and reconnects by itself. `conexao` is asked before each attempt; `ativo`
// at the top of each pass and before each read.
void rodar_streamerbot(const std::function<Conexao()>& conexao, const std::function<bool()>& ativo,
                       const AoJson& ao_json, const AoEstado& ao_estado,
                       const std::shared_ptr<Parar>& parar, const OpcoesStreamerbot& opcoes = {});

// Reads TikFinity at `url` until `parar` is set, handing every JSON object to `ao_json`. Only a
// host of this PC is ever contacted.
void rodar_tikfinity(const std::string& url, const std::function<bool()>& ativo, const AoJson& ao_json,
                     const AoEstado& ao_estado, const std::shared_ptr<Parar>& parar,
                     const Tempos& tempos = {});

// What a reader's owner writes to the diary of its failures: a failure that persists through the
// reader's retries is one problem line, again only when its text changes or after the reader was
// "ok" in between. Callable from any thread.
class ProblemaDito {
 public:
  // Whether the report (`estado`, `msg`) is a problem line to write now.
  bool dizer(std::string_view estado, std::string_view msg);

 private:
  std::mutex m_;
  std::optional<std::string> dito_;
};

// The TikFinity address as the reader uses it: host in lower case (userinfo dropped, brackets of
// an IPv6 address removed), port (21213 when absent or 0), path ("/" when empty). An address that
// cannot be read gives an empty host and port 0.
struct EnderecoWS {
  std::string host;
  int porta = 0;
  std::string caminho = "/";
};
EnderecoWS ler_endereco(std::string_view url);

// "offline", "senha" or "erro" for a link failure code.
std::string estado_do_erro(std::string_view codigo);

}  // namespace programa::chat_fontes
