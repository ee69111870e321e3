// HTTP(S) client for every peer the program talks to (game mod, update service, LivePix, ...).
//
// One blocking call per request: build a `PedidoHttp`, hand it to `http_executar`, get a
// `RespostaHttp` back. Any answer that arrives, error statuses included, is a response; only
// transport trouble (refused, unreachable, time-out, bad address, TLS failure, body over the cap)
// raises `ErroHttp`. Safe defaults: TLS verification on, redirects not followed, only http and
// https, a size cap on the body. Connections to a peer are kept open and reused between calls made
// on the same thread, so a worker thread that sends many commands pays the connection once.
//
// The back end is libcurl on every system (`http_curl.cpp`; on Windows it trusts the system's own
// certificate store); callers never see it.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plataforma {

using CamposHttp = std::vector<std::pair<std::string, std::string>>;

struct PedidoHttp {
  std::string metodo = "GET";  // any method; "GET" without body, "POST" with one, ...
  std::string url;
  // The body's Content-Type, sent before `cabecalhos`; empty: none. A view, not a copy: the ready-made
  // requests below name constant texts, so a game command allocates nothing for its headers.
  std::string_view tipo_conteudo;
  CamposHttp cabecalhos;       // sent as given; nothing is added but what the body needs
  std::optional<std::string> corpo;  // none: no body at all (not even an empty one)

  // Time-outs. `tempo_conexao` bounds the connection (TLS included); `tempo_sem_dados` bounds
  // every wait for data once connected (nothing received nor sent for that long ends the call);
  // `tempo_total`, when set, bounds the whole call.
  std::chrono::milliseconds tempo_conexao{15000};
  std::chrono::milliseconds tempo_sem_dados{15000};
  std::optional<std::chrono::milliseconds> tempo_total;

  std::size_t limite_corpo = 16u << 20;  // a longer answer body raises (tipo `limite`)
  // A success answer whose Content-Length (digits only) passes `limite_corpo` raises before any
  // of its body is read.
  bool recusar_tamanho_declarado = false;
  // A connection of its own, closed afterwards: nothing of an earlier call is reused.
  bool conexao_nova = false;
  // The caller reads the answer's status and body only: the client on the loop (http_laco.hpp)
  // then leaves `RespostaHttp::cabecalhos` empty rather than copy every header of every command.
  bool sem_cabecalhos = false;
  bool seguir_redirecionamentos = false;  // only where the peer's protocol asks for it
  int max_redirecionamentos = 5;
  bool verificar_tls = true;  // certificate and host name; never turned off for outside peers
  // Hosts reached at another address, each as "host:porta:outro_host:outra_porta": the request
  // still names and checks the address's own host (a test build's fakes on this computer), and
  // never goes through a proxy of the environment.
  std::vector<std::string> ligar_em;
  // A certificate authority file (PEM) trusted instead of the system's; empty: the system's.
  std::string arquivo_ca;
};

struct RespostaHttp {
  int status = 0;
  CamposHttp cabecalhos;  // of the last answer, names as the peer wrote them
  std::string corpo;      // raw bytes
  std::string url_final;  // differs from the request's only after a followed redirect

  // First header of that name (case-insensitive), or none.
  std::optional<std::string> cabecalho(std::string_view nome) const;
  // The body as UTF-8 text; invalid byte sequences become U+FFFD, one per maximal bad
  // subsequence (the usual "decode with replacement" rule, nucleo::utf8_substituir).
  std::string texto() const;
  bool sucesso() const { return status >= 200 && status < 300; }
};

class ErroHttp : public std::runtime_error {
 public:
  enum class Tipo { endereco, conexao, tempo, tls, limite, outro };
  ErroHttp(Tipo tipo, const std::string& msg) : std::runtime_error(msg), tipo_(tipo), motivo_(msg) {}
  // `completo` is `motivo` followed by the library's own words.
  ErroHttp(Tipo tipo, std::string motivo, const std::string& completo)
      : std::runtime_error(completo), tipo_(tipo), motivo_(std::move(motivo)) {}
  Tipo tipo() const { return tipo_; }
  // The user's words alone ("o tempo acabou", "não consegui conectar a 127.0.0.1:4567"), for a line
  // on screen; what() adds the library's words for the diary.
  const std::string& motivo() const { return motivo_; }
  // The answer had begun (its status line came) and ended early: the peer took the request and may
  // have acted on it, so it is no silence and must not be sent again.
  bool cortada() const { return cortada_; }
  ErroHttp& marcar_cortada() {
    cortada_ = true;
    return *this;
  }

 private:
  Tipo tipo_;
  std::string motivo_;
  bool cortada_ = false;
};
// The message of a time-out always holds "timed out", which callers that retry look for. Every
// message starts in the user's words (`motivo`); the library's own words may follow in parentheses.

// "a resposta passou do limite de 16 MB (resposta maior que 16777216 bytes)".
std::string texto_limite(std::size_t limite_corpo);

// Sends the request and waits for the answer (blocking; run it on a worker thread). A request to
// this computer or the local network never goes through a proxy of the environment.
RespostaHttp http_executar(const PedidoHttp& pedido);

// True when the address's host is this computer or the local network: localhost, loopback
// (127.0.0.0/8, ::1), private and link-local ranges (10/8, 172.16/12, 192.168/16, 169.254/16,
// fc00::/7, fe80::/10).
bool endereco_local(std::string_view url);

// A body that stays open and is read line by line (a stream of events). `tempo_sem_dados` bounds
// every wait for data; `limite_corpo` bounds one line. Callbacks run on the calling thread.
struct FluxoHttp {
  // Once the answer's head arrived (status and headers); false ends the call at once.
  std::function<bool(const RespostaHttp& cabeca)> ao_abrir;
  // Each line of a success answer's body, without its "\n" (a "\r" before it stays); false ends
  // the call. A last line without "\n" when the body ends is delivered too.
  std::function<bool(std::string_view linha)> ao_linha;
  // Asked several times a second while waiting; true ends the call at once.
  std::function<bool()> parar;
};
// Returns the answer's status (its body not kept) once the body ended or a callback ended the
// call; transport trouble raises ErroHttp as http_executar does, and a callback's own failure
// leaves unchanged.
int http_fluxo(const PedidoHttp& pedido, const FluxoHttp& fluxo);

// A form's fields, read where they are (every game command is a form: no copy of its text).
using CamposFormulario = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// application/x-www-form-urlencoded of the fields, UTF-8, spaces as "+".
std::string codificar_formulario(CamposFormulario campos);
std::string codificar_formulario(const CamposHttp& campos);

// Ready-made requests: a POST of a form or of a JSON text, with their Content-Type (`tipo_conteudo`).
PedidoHttp pedido_formulario(std::string url, CamposFormulario campos);
PedidoHttp pedido_json(std::string url, std::string json);

}  // namespace plataforma
