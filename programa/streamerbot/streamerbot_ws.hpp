// The Streamer.bot link: a small blocking WebSocket client (Boost.Beast underneath, run on a private
// io_context for each wait), the Streamer.bot session with its Hello and password, the requests the
// program makes (run an action, send a chat line), the connection test and the port search.
//
//   programa::streamerbot::Sessao s("127.0.0.1", 8080, senha);   // refuses a host off this PC
//   s.abrir();                                  // connect, Hello, Authenticate when asked
//   auto r = s.pedir("GetActions");             // the reply with our id, whatever its status
//
//   auto res = programa::streamerbot::enviar_chat("127.0.0.1", 8080, senha, "twitch", "oi");
//   if (!res.ok) mostrar(res.codigo, res.erro);  // the operations never throw
//
// Everything blocks the calling thread for at most its time-out and shares nothing between calls:
// run it on a worker or reader thread, never on the event loop. Every failure inside the link is
// an ErroSB whose text is written for the streamer.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::streamerbot {

using json = nlohmann::ordered_json;

// --- errors and constants ------------------------------------------------------------------------

// codigo: "offline" (no usable connection), "tempo" (nothing in time), "protocolo" (the peer broke
// the protocol or is not what was expected; also a host off this PC), "senha_faltando",
// "senha_errada"; the result records add "acao" and "sem_senha_ws", the chat reader "assinatura".
struct ErroSB : std::runtime_error {
  ErroSB(std::string codigo_, std::string texto_)
      : std::runtime_error(texto_), codigo(std::move(codigo_)), texto(std::move(texto_)) {}
  std::string codigo;
  std::string texto;
};

// Largest message accepted, reassembled.
inline constexpr std::size_t MAX_MENSAGEM = 1048576;
// The only hosts the link (and the TikFinity reader) agree to connect to.
inline constexpr std::array<std::string_view, 3> LOCAIS = {"127.0.0.1", "localhost", "::1"};
// Platforms Streamer.bot's direct chat send reaches.
inline constexpr std::array<std::string_view, 3> DIRETAS = {"twitch", "youtube", "kick"};
// Ports tried when searching for Streamer.bot (8080 is its default).
inline constexpr std::array<int, 8> PORTAS_COMUNS = {8080, 8081, 8082, 8090, 8000, 8888, 9090, 9000};
// The ports a search tries when it is given none: PORTAS_COMUNS until this names others (a test
// build's machine names its own, so a search never probes the ports of the machine running it).
void usar_portas_comuns(std::vector<int> portas);

// The host, trimmed and lower-cased, is one of LOCAIS.
bool host_local(std::string_view host);

// The kind of a caught failure for the texts that name it ("runtime_error", "ErroArquivo").
std::string nome_da_falha(const std::exception& e);

// --- the WebSocket connection --------------------------------------------------------------------

// One blocking ws:// client connection. The host is used as given: callers check LOCAIS first.
// Every frame sent is one masked final frame; pings are answered inside the reads; a close from
// the server ends reading with "offline".
class ConexaoWS {
 public:
  // `caminho` empty becomes "/"; `timeout` bounds connecting, the handshake and, by default, each
  // receive.
  ConexaoWS(std::string host, int porta, std::string caminho = "/", double timeout = 6.0);
  ~ConexaoWS();  // fechar()
  ConexaoWS(const ConexaoWS&) = delete;
  ConexaoWS& operator=(const ConexaoWS&) = delete;

  // Connects (each resolved address in turn) and performs the handshake.
  void abrir();
  // One text message.
  void enviar_texto(std::string_view txt);
  // The next whole message as text (a binary one too, bad UTF-8 as U+FFFD). With `controle_vazio`,
  // a ping or pong while no message is under way ends the wait with no value: a quiet but healthy
  // connection is not a silent peer. A time-out leaves the stream in step: the message still
  // arriving is returned by the next call.
  std::optional<std::string> receber(std::optional<double> timeout = std::nullopt,
                                     bool controle_vazio = false);
  // Waits up to `timeout` seconds for something to read: true when a message (or a failure, or a
  // ping or pong) is ready for receber(). Throws ErroSB "offline" when the connection is gone.
  bool esperar_dados(double timeout);
  // Sends a close frame (status 1000) without waiting for the answer, then closes the socket.
  // Never fails; a second call does nothing.
  void fechar();

  bool aberta() const;
  // The peer its failure texts name ("Streamer.bot" unless told).
  void nomear_par(std::string nome) { par_ = std::move(nome); }
  // A message over MAX_MENSAGEM is read to its end and dropped, and the connection stays (a feed
  // of events, where one lost message is better than a dropped link); without it, such a message
  // fails the connection. Set before abrir().
  void descartar_grandes(bool sim) { descartar_grandes_ = sim; }
  const std::string& par() const { return par_; }
  const std::string& host() const { return host_; }
  int porta() const { return porta_; }
  const std::string& caminho() const { return caminho_; }
  double timeout() const { return timeout_; }

 private:
  struct Impl;
  std::string host_;
  int porta_;
  std::string caminho_;
  double timeout_;
  std::string par_ = "Streamer.bot";
  bool descartar_grandes_ = false;
  std::unique_ptr<Impl> impl_;
};

// --- the Streamer.bot session --------------------------------------------------------------------

// The "authentication" of an Authenticate request: base64(sha256(base64(sha256(senha + salt)) +
// desafio)), 44 characters.
std::string calcular_autenticacao(std::string_view senha, std::string_view salt,
                                  std::string_view desafio);
// A received text as a JSON object (bounded by the guarded reader); nothing for anything else.
std::optional<json> json_objeto(std::string_view txt);
// Streamer.bot's greeting: "request" is hello in any case, or an "info" without a "status".
bool e_hello(const json& j);
// A new request id: 12 lower-case hexadecimal digits from the secure random source.
std::string novo_id_pedido();

class Sessao {
 public:
  // Throws ErroSB "protocolo" when the host is not one of LOCAIS; connects nothing.
  Sessao(std::string_view host, int porta, std::string senha = "", double timeout = 6.0);
  ~Sessao();  // fechar()
  Sessao(const Sessao&) = delete;
  Sessao& operator=(const Sessao&) = delete;

  // Connects, reads the Hello and authenticates when it asks. On any failure the connection is
  // closed before the error goes on.
  void abrir();
  void fechar();

  // Sends {"request", "id", ...extra} and returns the reply with that id, whatever its status.
  // Other JSON objects that arrive meanwhile go to `outras` (a link that already streams events
  // keeps them), or are dropped without one. `timeout` absent: the session's.
  using Outras = std::function<void(json&&)>;
  json pedir(std::string_view requisicao);
  json pedir(std::string_view requisicao, const json& extra,
             std::optional<double> timeout = std::nullopt, const Outras& outras = {});

  ConexaoWS& ws() { return *ws_; }
  const json& hello() const;
  const std::string& senha() const { return senha_; }
  double timeout() const { return timeout_; }

 private:
  json ler_hello();
  void autenticar(const std::string& salt, const std::string& desafio);
  json esperar(const std::string& ident, std::optional<double> timeout, const Outras& outras = {});

  std::unique_ptr<ConexaoWS> ws_;
  std::string senha_;
  double timeout_;
  std::unique_ptr<json> hello_;
};

// --- requests and results ------------------------------------------------------------------------

// What the operations return; they never throw. codigo and erro are empty when ok.
struct Resultado {
  bool ok = true;
  std::string codigo;
  std::string erro;
};
json para_json(const Resultado& r);  // {"ok", "codigo", "erro"}

// Runs the action by name ("DoAction"); `args` null or empty sends {}.
Resultado executar_acao(std::string_view host, int porta, std::string_view senha,
                        std::string_view acao, const json& args, double timeout = 6.0);
Resultado executar_acao(std::string_view host, int porta, std::string_view senha,
                        std::string_view acao, double timeout = 6.0);
// A chat line straight to one of DIRETAS ("SendMessage"); the caller cuts it to the platform's limit.
Resultado enviar_chat(std::string_view host, int porta, std::string_view senha,
                      std::string_view plataforma, std::string_view texto, bool usar_bot = true,
                      double timeout = 6.0);

// The error text of a reply: its first "error", "message", "reason" or "status" that is a
// non-blank text other than ok, trimmed and cut to 200; else "o Streamer.bot respondeu com erro".
std::string texto_erro(const json& r);
// Action names of a GetActions reply; nothing when the reply has no list of actions.
std::optional<std::vector<std::string>> nomes_das_acoes(const json& resposta);
// Linked platforms of a GetBroadcaster reply, sorted ("kick", "twitch", "youtube"); nothing when
// the reply has no "platforms" object.
std::optional<std::vector<std::string>> plataformas_conectadas(const json& resposta);

// --- connection test and port search -------------------------------------------------------------

struct ResultadoTeste : Resultado {
  bool autenticacao = false;
  std::string servidor;  // at most 40 characters
  std::string versao;    // at most 20
  std::vector<std::string> acoes;  // the first 60 names
  std::optional<bool> acao_existe;
  std::optional<long long> acao_copias;
  std::optional<std::vector<std::string>> contas;
};
// Ten keys on success, the three of Resultado on failure.
json para_json(const ResultadoTeste& r);

// Greets, authenticates, lists the actions and the linked accounts; never runs an action or sends
// a chat line.
ResultadoTeste testar(std::string_view host, int porta, std::string_view senha,
                      std::string_view acao, double timeout = 6.0);

struct Encontrado {
  int porta = 0;
  std::string versao;
  bool autenticacao = false;
};
json para_json(const Encontrado& e);  // {"porta", "versao", "autenticacao"}

// One port: a Streamer.bot Hello ("streamer" in its info name) within the time-out, or nothing.
std::optional<Encontrado> eh_streamerbot(std::string_view host, int porta, double timeout);
// Probes `preferida` first, then `portas` (PORTAS_COMUNS when null or empty), each port once; any
// value that reads as a whole number from 1 to 65535 is a candidate. Never throws; a host off this
// PC gives an empty list without opening a socket.
std::vector<Encontrado> procurar(const json& portas, const json& preferida,
                                 std::string_view host = "127.0.0.1", double timeout = 0.9);
std::vector<Encontrado> procurar(std::optional<int> preferida = std::nullopt,
                                 std::string_view host = "127.0.0.1", double timeout = 0.9);

}  // namespace programa::streamerbot
