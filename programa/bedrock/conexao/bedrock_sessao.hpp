// One Minecraft Bedrock game connected over `/connect`: its own reader thread ("bedrock-leitor")
// reads whole messages, completes the request each reply answers (by its `requestId`) and queues
// everything else as an event; callers on any thread send commands, wait for replies, take events
// and close.
//
//   auto r = s->comando("say oi", 5.0);          // the reply's body plus "_proposito"
//   auto p = s->comando_sem_esperar("time set day");   // p->esperar(2.0), p->resposta()
//   s->assinar("PlayerMessage");
//   while (!s->fechada()) if (auto ev = s->proximo_evento(1.0)) ...;
//   auto [ok, detalhe] = s->ligar_cifra(12.0);   // "cifra ligada (motor biblioteca)"
//   s->fechar();                                  // close frame 1000, then the end
//
// Every wait runs on the program's clock (nucleo::relogio()). The destructor ends the session and
// waits for its reader: no thread of a session outlives it.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "programa/bedrock/conexao/bedrock_ws.hpp"

namespace programa::bedrock {

using json = nlohmann::ordered_json;
using Registro = std::function<void(const std::string&)>;

class Cifra;
// The game's connected socket (defined where Asio is included: bedrock_conexao.hpp).
struct Conexao;

// Events kept for a caller that does not take them; the oldest go first.
inline constexpr std::size_t MAX_EVENTOS = 1000;
// The largest frame comando_se_couber writes: a socket that reports room takes this much at once.
inline constexpr std::size_t MAX_SEM_ESPERAR = 2048;
// A frame that cannot be written for this long ends the session.
inline constexpr double PRAZO_ENVIO = 10.0;

// One request awaiting its reply.
class Pendente {
 public:
  Pendente();
  ~Pendente();
  Pendente(const Pendente&) = delete;
  Pendente& operator=(const Pendente&) = delete;

  // Set when the reply was matched, or when the session ended.
  bool definido() const;
  // Waits at most `segundos` on the program's clock; true once set.
  bool esperar(double segundos) const;
  // The whole reply (header and body); nothing before it was matched (and after an end without it).
  std::optional<json> resposta() const;
  // Seconds of the program's monotonic clock.
  double enviado_em() const;
  std::optional<double> recebido_em() const;

 private:
  friend class Sessao;
  struct Estado;
  std::shared_ptr<Estado> e_;
};

class Sessao {
 public:
  // Takes the connected socket. The reader starts with iniciar_leitor(); the server calls it with
  // the bytes that came behind the upgrade request before it hands the session over.
  Sessao(std::unique_ptr<Conexao> sock, std::pair<std::string, int> endereco,
         std::string primeira_linha, std::map<std::string, std::string> cabecalhos,
         std::string protocolo, Registro registro = {}, int versao_comando = VERSAO_COMANDO);
  ~Sessao();
  Sessao(const Sessao&) = delete;
  Sessao& operator=(const Sessao&) = delete;

  // `resto`: bytes read before the session existed, the first the reader sees. Once.
  void iniciar_leitor(std::string resto = {});

  // --- requests ---

  // Sends one game command and waits at most `timeout` seconds for its reply: the reply's body
  // with "_proposito" = its header's messagePurpose. ErroBedrock "conexão fechada", "falhou ao
  // enviar: ..."; TempoEsgotado "fila do jogo cheia" (no free slot in 10 s) or
  // "sem resposta em <s> s: <first 60 characters of the line>"; CaiuAposEnvio when the session
  // ended after the line went out and before its reply.
  json comando(const std::string& linha, double timeout = 10.0,
               std::optional<int> versao = std::nullopt);
  // Sends one game command now when that needs no wait: a free slot, no other frame being
  // written, room in the socket, and a frame of at most MAX_SEM_ESPERAR bytes. Then the wait for
  // its reply is esperar_comando's. Nothing when any of these is missing (nothing was sent, and
  // `comando` is the way); a write that fails throws as `comando` does.
  std::shared_ptr<Pendente> comando_se_couber(const std::string& linha);
  // The wait of `comando` for the reply to `pend`, sent for `linha`: the same answers and errors.
  json esperar_comando(const std::shared_ptr<Pendente>& pend, const std::string& linha, double timeout = 10.0);
  // Sends one game command and returns at once; the record is set when its reply comes.
  std::shared_ptr<Pendente> comando_sem_esperar(const std::string& linha,
                                                std::optional<int> versao = std::nullopt);
  // Subscribes to a game event; whatever the game answers arrives as an event.
  void assinar(const std::string& nome_evento);
  // One JSON object as one frame (enciphered once the cipher is on); socket errors reach the
  // caller as std::system_error (or plataforma::PrazoSoquete).
  void enviar_json(const json& obj);
  // The oldest queued event, waiting at most `timeout` seconds; nothing when none came in time.
  std::optional<json> proximo_evento(double timeout);
  // A close frame with code 1000, then the end. Never fails; a second call does nothing.
  void fechar();

  // --- encryption ---

  // Asks the game for `enableencryption` and switches the cipher on when it answers with a good
  // key: (true, "cifra ligada (motor ...)") or (false, the reason); the session stays plain and
  // usable after a false. Lets ErroBedrock "conexão fechada" / "falhou ao enviar: ..." through.
  std::pair<bool, std::string> ligar_cifra(double timeout = 10.0, bool usar_biblioteca = true);
  // Installs a cipher by hand (once; later calls are ignored): every message sent from now on is
  // enciphered, and incoming ones are deciphered from the first that looks enciphered.
  void instalar_cifra(std::unique_ptr<Cifra> cifra);
  bool cifrada() const;

  // --- state ---

  bool fechada() const;
  // Waits at most `segundos` on the program's clock; true once the session has ended.
  bool esperar_fim(double segundos) const;
  // Why the reader stopped (the error's text); empty while open.
  std::string motivo_fechou() const;
  const std::pair<std::string, int>& endereco() const { return endereco_; }
  const std::string& primeira_linha() const { return primeira_linha_; }
  const std::map<std::string, std::string>& cabecalhos() const { return cabecalhos_; }
  const std::string& protocolo() const { return protocolo_; }
  // The path of the request line ("/k3x9"); "" when it has none.
  const std::string& caminho() const { return caminho_; }
  int versao_comando() const { return versao_comando_; }
  std::uint64_t recebidas() const { return recebidas_.load(); }
  std::uint64_t erros_leitura() const { return erros_leitura_.load(); }
  // For tests of a game that stops reading: how long a frame may take to leave.
  void definir_prazo_envio(double segundos) { prazo_envio_.store(segundos); }

 private:
  struct Interno;
  std::shared_ptr<Pendente> _pedido(std::string_view proposito, json corpo,
                                    std::function<void(const json&)> ao_casar = {});
  // Removes the record when it still waits (and frees its slot); false when it was taken already.
  bool _esquecer(const std::shared_ptr<Pendente>& pend);
  void _ler_sempre();
  std::string _ler(std::size_t n);
  std::pair<std::optional<int>, std::string> _quadro();
  json _abrir_mensagem(std::optional<int> op, std::string dados);
  void _despachar(json msg);
  void _encerrar();
  void _enviar_quadro(int opcode, std::string_view dados);
  void _escrever(std::string_view bytes);
  // One serialized message as one frame, enciphered once the cipher is on; trava_envio held.
  void _escrever_texto(const std::string& texto);
  void _log(const std::string& txt) const;
  static json _corpo(const json& msg);

  std::unique_ptr<Interno> in_;
  std::pair<std::string, int> endereco_;
  std::string primeira_linha_;
  std::map<std::string, std::string> cabecalhos_;
  std::string protocolo_;
  int versao_comando_;
  Registro reg_;
  std::string caminho_;
  std::atomic<std::uint64_t> recebidas_{0};
  std::atomic<std::uint64_t> erros_leitura_{0};
  std::atomic<double> prazo_envio_{PRAZO_ENVIO};
  std::thread leitor_;
};

// The path of a request line: its second item split at single spaces; "" when there is none.
std::string caminho_de(std::string_view primeira_linha);

}  // namespace programa::bedrock
