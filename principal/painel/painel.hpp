// The panel's HTTP server: one server type for the PC panel (127.0.0.1) and the phone panel (all
// interfaces, `lan`), one request per connection, HTTP/1.0 replies that always close. Connections
// are read and written without a thread of their own; the handlers run on a few worker threads. What the routes hand out comes from the producers below (the parts of the program
// that are built) and from the hooks of ganchos_painel.hpp (the parts that plug in later).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

using JsonPainel = nlohmann::ordered_json;

// A change of the settings that is in effect but could not be written (a full disk, a file the
// system refuses): its text says so in the streamer's words, and the route answers it.
struct AjusteNaoSalvo : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the routes reach of the rest of the program. Every member is filled by the composition root
// (tests fill what they use); an empty one fails the request that needs it like a failing producer.
struct ProdutoresPainel {
  std::filesystem::path base_dir;   // the program folder: pages, icon, terms, module pages
  std::filesystem::path dados_dir;  // the data folder: card pictures, sounds, diary, lives
  std::filesystem::path log_path;   // the diary file
  std::string versao;
  // The run's settings, or nullptr while no run state is recorded (panel not started yet).
  std::function<std::shared_ptr<const JsonPainel>()> cfg;
  // Changes the run's settings and saves the snapshot that change made; a failed save raises
  // (AjusteNaoSalvo when the change stands in memory).
  std::function<void(const std::function<void(JsonPainel&)>& edicao)> alterar_cfg;
  // The panel's block search for the run (at most 40 records).
  std::function<JsonPainel(const std::string& q)> blocos_buscar;
  std::function<JsonPainel()> catalogo_snapshot;
  // Hands a forced download of the gift catalog to the loop as a task of the run; never waits.
  std::function<void()> catalogo_atualizar;
  // The settings backup: build (the archive, entries, the sounds left out so that a restore
  // takes it), check, restore into the data folder. The archive is a file on disk of `tamanho`
  // bytes that lives while `arquivo` is held (removed after), or, with no file, the bytes `zip`.
  struct CopiaParaBaixar {
    std::string zip;
    std::vector<std::string> itens;
    std::vector<std::string> fora;
    std::filesystem::path caminho;
    std::uintmax_t tamanho = 0;
    std::shared_ptr<const void> arquivo;
  };
  std::function<CopiaParaBaixar()> copia_criar;
  std::function<std::pair<bool, JsonPainel>(std::string_view dados)> copia_conferir;
  std::function<std::pair<bool, JsonPainel>(std::string_view dados)> copia_restaurar;
  // The action test: runs on the loop as a task and waits at most `espera` seconds; the result map,
  // or nothing when the wait ran out (the test goes on). Raises "programa ainda iniciando".
  std::function<std::optional<JsonPainel>(std::vector<std::string> linhas, std::string nome, double espera)>
      testar_acao;
  // A module's POST handler through the loop: (true, its map) or (false, a message). Never raises.
  // The body is handed over whole (an update file is tens of megabytes: it is never copied).
  std::function<std::pair<bool, JsonPainel>(const std::string& id, const std::string& caminho, JsonPainel corpo)>
      modulo_post;
};

// Why the server did not take a request's body in: the bodies in flight share one byte budget.
enum class RecusaCorpo {
  nenhuma,
  orcamento_cheio,  // the bodies in flight already fill the budget (all, this server's or this address's)
};

// How a connection meets the panel: the peer's address and the server that accepted it.
struct ConexaoPainel {
  std::string ip;
  bool lan = false;
  const void* servidor = nullptr;  // compared with the phone server recorded in CEL
  RecusaCorpo recusa = RecusaCorpo::nenhuma;  // set: the body was left unread (the route answers 503)
};

// A connected byte stream as the handler sees it (the server hands it the request already read).
class FluxoPainel {
 public:
  virtual ~FluxoPainel() = default;
  // What arrived, at most n bytes; 0 at the end of the stream; throws on a failure or a silence.
  virtual std::size_t ler(char* destino, std::size_t n) = 0;
  virtual void escrever(std::string_view dados) = 0;
  // Two pieces as one stream (a reply's head and body, without joining them first).
  virtual void escrever(std::string_view primeiro, std::string_view segundo) {
    escrever(primeiro);
    escrever(segundo);
  }
  // A reply's head and body kept as they are (the snapshot, shared by every reply to it): a stream
  // that holds them until they are out writes them without a copy.
  virtual void escrever(std::shared_ptr<const std::string> cabeca, std::shared_ptr<const std::string> corpo) {
    escrever(*cabeca, *corpo);
  }
  // A reply's head, and then the `n` bytes of the file `caminho` as its body: true when the stream
  // sends the file from disk in pieces as the client reads it; false, and nothing written, when it
  // does not (the caller then sends the bytes itself). The stream holds `dono` until it is done
  // with the file (the file closed first), however the reply ends.
  virtual bool escrever_arquivo(std::string_view /*cabeca*/, const std::filesystem::path& /*caminho*/,
                                std::uintmax_t /*n*/, std::shared_ptr<const void> /*dono*/ = {}) {
    return false;
  }
  // A body of `n` bytes is about to be read: a stream with a deadline gives it time to arrive.
  virtual void corpo_esperado(std::size_t /*n*/) {}
  // The next `n` bytes as one text, when the stream already holds them whole (taken without a
  // copy); nothing otherwise, and they are read as usual.
  virtual std::optional<std::string> tomar_corpo(std::size_t /*n*/) { return std::nullopt; }
  // The snapshot's reply (`head`: without its body), for a stream that would rather not wait for
  // its build: true when the stream takes it over and writes it once the bytes are there.
  virtual bool adiar_foto(bool /*head*/) { return false; }
};

// Reads one request from `fluxo` and answers it (or closes on a failure): the whole life of one
// connection after accept. Never throws.
void atender_conexao(FluxoPainel& fluxo, const ConexaoPainel& conexao, const ProdutoresPainel& produtores);

struct OpcoesServidorPainel {
  std::string host = "127.0.0.1";
  int porta = 0;              // 0: one the system picks
  bool lan = false;           // the phone server
  std::string nome = "painel";  // the threads' names
  double ocioso_s = 15.0;     // a connection with no progress reading or writing for this long ends
  // The whole request head must arrive within this time of the accept, however it trickles in; a
  // body gets that time plus one second for every `corpo_bytes_s` bytes it declares.
  double prazo_pedido_s = 5.0;
  double corpo_bytes_s = 256.0 * 1024;
  // A body that falls behind this rate once its first `corpo_piso_apos_s` are over gives its share
  // of the budget back and is dropped (408): a client that declares a large body and sends it
  // slowly, or not at all, holds no upload turn for long. 0: no floor.
  double corpo_piso_bytes_s = 64.0 * 1024;
  double corpo_piso_apos_s = 1.0;
  double prazo_dreno_s = 0.5;  // what a client still sends after the reply is read for this long at most
  // Open connections at once. At the cap a new connection takes the place of the oldest one whose
  // head is still unfinished, else of the oldest whose reply waits for its reader; with none such,
  // new ones wait in the backlog.
  int max_pedidos = 512;
  int max_por_endereco = 8;   // phone server: open connections per peer address; more close at once
  int trabalhadores = 16;     // threads that run the handlers (some wait for the program's loop)
  // What the bodies past 64 KB in flight on this server, and from one peer address on it, may
  // hold together (a share of the one budget of both servers); 0: the default of its kind (the PC's
  // or the phone's).
  std::size_t orcamento_servidor = 0;
  std::size_t orcamento_endereco = 0;
};

// `_ServidorPainel`. Construction binds and listens (backlog 128) and throws std::system_error
// when the port cannot be bound; servir() starts the network threads and the workers.
class ServidorPainel {
 public:
  ServidorPainel(OpcoesServidorPainel opcoes, std::shared_ptr<const ProdutoresPainel> produtores);
  ~ServidorPainel();
  ServidorPainel(const ServidorPainel&) = delete;
  ServidorPainel& operator=(const ServidorPainel&) = delete;

  int porta() const;
  bool lan() const;
  void servir();
  // Stops accepting and waits for the requests under way: a second to finish, then their sockets
  // are interrupted and they get one more (not when called from one of its own requests).
  void parar();
  // Connections open now (tests).
  int em_andamento() const;
  // The bytes the larger bodies in flight hold of this server's budget now (tests).
  std::size_t corpos_em_curso() const;
  // What CEL records as the running phone server.
  const void* identidade() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// ---- pieces the routes are made of, exposed for their tests

// `_host_ok`: the Host header against the server that got it (`srv_recorded`: the phone server
// recorded in CEL is this one).
bool host_ok(std::string_view host, bool lan, bool servidor_registrado);
// `_cookie`: the value of the first `tfp` piece of a Cookie header.
std::string cookie_tfp(std::string_view cabecalho);
// The PC page's own key for this run: its page sets it as the cookie `vpc` (HttpOnly, SameSite
// Strict, so no other site's page sends it), and what carries it has a share of the PC server that
// other clients (local programs, overlays) cannot take.
const std::string& chave_da_pagina();
// Whether a Cookie header carries this run's page key.
bool cookie_da_pagina(std::string_view cabecalho);
// The query of a target (or a form body) as names with their values, in order of appearance.
using ConsultaPainel = std::vector<std::pair<std::string, std::vector<std::string>>>;
ConsultaPainel ler_consulta(std::string_view texto);
std::string valor_consulta(const ConsultaPainel& c, std::string_view nome);
// The hash sources of the inline scripts of a page: empty, or " 'sha256-...' ...".
std::string hashes_scripts(std::string_view pagina);
// The panel policy with the given hash text and extra frame sources.
std::string csp_painel(std::string_view hashes, const std::vector<std::string>& frames);
extern const std::string OVERLAY_CSP;

}  // namespace principal
