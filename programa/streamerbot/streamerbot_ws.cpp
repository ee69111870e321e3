/*
 * Talks to a Streamer.bot WebSocket server in blocking calls with deadlines, although the socket
 * work underneath is asynchronous. ConexaoWS owns a private io_context and runs it on the caller's
 * thread until the awaited handler has fired or time is up; its state is shared between those
 * handlers and the calls without a lock. Sessao sits on top: it opens the link, takes the Hello,
 * authenticates if asked to, and then pairs each request with its reply by id. The free functions
 * near the end open a session, send their requests and turn failures into result records, while
 * the port search reads the Hello straight from a ConexaoWS. A link has to be opened before it is
 * used, and closing it resets the state so that it can be opened again.
 */
#include "programa/streamerbot/streamerbot_ws.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <typeinfo>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/motivo.hpp"
#include "plataforma/endereco_numerico.hpp"
#include "plataforma/erro_rede.hpp"

namespace programa::streamerbot {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Relogio = std::chrono::steady_clock;

namespace {

// --- texts of the link ---------------------------------------------------------------------------

const std::string SO_LOCAL =
    "Por segurança, o programa só conversa com o Streamer.bot que está neste mesmo PC (127.0.0.1).";
const std::string SEM_TEMPO = "o Streamer.bot não respondeu a tempo";
const std::string SEM_HELLO =
    "o Streamer.bot não deu 'oi' (Hello) a tempo; isso é mesmo o WebSocket dele?";
const std::string PEDE_SENHA =
    "O Streamer.bot pede senha no WebSocket. Coloque a senha na aba Conexão do painel.";
const std::string SENHA_RECUSADA = "O Streamer.bot recusou a senha do WebSocket.";
const std::string NAO_DIRETA = "Essa plataforma não passa pelo envio direto.";
const std::string SEM_SENHA_WS =
    "o Streamer.bot só deixa mandar mensagem direto com a senha do WebSocket ligada "
    "(Servers/Clients, WebSocket Server, Authentication)";
const std::string RESPONDEU_ERRO = "o Streamer.bot respondeu com erro";

// Requests go out with ", " and ": " and UTF-8 written as itself.
const nucleo::EstiloJson ESTILO_PEDIDO{-1, ", ", ": ", false, false, true};

// Frames and messages beyond this never become JSON values; the message limit is already below.
const nucleo::LimitesJson LIMITES_RESPOSTA{MAX_MENSAGEM + 1024, 64, 10000};

// Negative waits become a deadline of now, and the cap keeps the conversion to clock ticks from
// overflowing: 1e7 s is 1e16 ns, well inside 64 bits.
Relogio::time_point depois_de(double segundos) {
  const double s = std::clamp(segundos, 0.0, 1e7);
  return Relogio::now() + std::chrono::duration_cast<Relogio::duration>(
                              std::chrono::duration<double>(s));
}

// Goes negative once the deadline has passed, which is why the loops that call it test for <= 0
// and not for zero.
double restante(Relogio::time_point limite) {
  return std::chrono::duration<double>(limite - Relogio::now()).count();
}

// The kind of a socket failure, as the texts show it in parentheses.
std::string tipo_falha_socket(const beast::error_code& ec) {
  namespace e = asio::error;
  if (ec == e::connection_refused) return "conexão recusada";
  if (ec == e::connection_reset) return "conexão reiniciada";
  if (ec == e::connection_aborted) return "conexão abortada";
  if (ec == e::timed_out) return "tempo esgotado";
  if (ec == e::host_not_found || ec == e::host_not_found_try_again || ec == e::no_data)
    return "nome não encontrado";
  if (ec == e::network_unreachable || ec == e::host_unreachable) return "rede inalcançável";
  if (ec == e::broken_pipe) return "conexão interrompida";
  if (ec == e::operation_aborted || ec == e::bad_descriptor) return "conexão fechada";
  // Falls back to the bare number, so an unlisted failure can still be told apart in the text.
  return "erro de socket " + std::to_string(ec.value());
}

// `par` names the peer at the other end in the texts.
ErroSB caiu(const beast::error_code& ec, const std::string& par) {
  return ErroSB("offline", "a conexão com o " + par + " caiu (" + tipo_falha_socket(ec) + ")");
}

// A reply without a status gives an empty string, which differs from "ok", so callers treat it as
// a refusal.
std::string texto_status(const json& j) {
  if (!j.is_object() || !j.contains("status")) return "";
  return nucleo::minusculas(nucleo::str_python(j["status"]));
}

// A key that is present but null counts as missing. The lookup comes last because it relies on the
// key being there.
bool tem_valor(const json& j, std::string_view chave) {
  return j.is_object() && j.contains(chave) && !j[std::string(chave)].is_null();
}

// --- the stream under Beast ----------------------------------------------------------------------

// The TCP socket as Beast's next layer: it counts the bytes written (so fechar() knows its close
// frame left without waiting for the answer), keeps the first bytes of the handshake reply (for
// the status line in the refusal text) and tears down at once instead of draining until the peer
// closes.
class Camada {
 public:
  using executor_type = tcp::socket::executor_type;

  explicit Camada(asio::io_context& io) : sock_(io) {}

  executor_type get_executor() noexcept { return sock_.get_executor(); }
  tcp::socket& next_layer() noexcept { return sock_; }
  const tcp::socket& next_layer() const noexcept { return sock_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(beast::error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          sock_.async_read_some(b, [this, b, h = std::move(handler)](beast::error_code ec,
                                                                     std::size_t n) mutable {
            // Copied before the handler runs, since Beast may reuse the buffer afterwards. The
            // total stops at 512 bytes: with 300 held and 400 arriving, 212 are kept. A failed
            // read brings n = 0 and adds nothing.
            if (capturando && inicio.size() < 512) {
              std::string pedaco(std::min<std::size_t>(n, 512 - inicio.size()), '\0');
              asio::buffer_copy(asio::buffer(pedaco), b);
              inicio += pedaco;
            }
            std::move(h)(ec, n);
          });
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(beast::error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          sock_.async_write_some(
              b, [this, h = std::move(handler)](beast::error_code ec, std::size_t n) mutable {
                // Grows with each partial write the socket reports, so a change means that some
                // bytes left, not that a whole frame did.
                escritos += n;
                std::move(h)(ec, n);
              });
        },
        token, buffers);
  }

  // Errors are ignored because the socket may already be closed. Closing makes pending operations
  // complete with an abort error, and escoar() depends on that to run their handlers.
  void encerrar() {
    beast::error_code ig;
    sock_.shutdown(tcp::socket::shutdown_both, ig);
    sock_.close(ig);
  }

  // Not reset between phases: abrir() builds a new stream and so starts from zero, while fechar()
  // compares with a value taken just before its close frame.
  std::size_t escritos = 0;
  bool capturando = false;
  std::string inicio;

 private:
  tcp::socket sock_;
};

// Beast finds this overload through the type of its next layer. The handler is posted instead of
// called here, so it does not run inside the operation that started the teardown.
template <class Handler>
void async_teardown(beast::role_type, Camada& c, Handler&& handler) {
  c.encerrar();
  asio::post(c.get_executor(),
             [h = std::forward<Handler>(handler)]() mutable { std::move(h)(beast::error_code{}); });
}

// The status line of what the handshake read: its first line, one character per byte, at most 60.
std::string linha_status(const std::string& inicio) {
  // Without a CRLF the search gives npos and substr() takes everything captured, so a reply cut
  // short still shows something.
  const auto fim = inicio.find("\r\n");
  const std::string linha = inicio.substr(0, fim);
  std::string latin;
  // Going byte by byte keeps the text valid UTF-8 whatever the peer sent: the byte 0xE9 is
  // appended as the character U+00E9.
  for (unsigned char c : linha) nucleo::anexar_utf8(latin, c);
  return nucleo::cortar(latin, 60);
}

ErroSB erro_aperto(const beast::error_code& ec, const Camada& c, const std::string& par) {
  using we = websocket::error;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == asio::error::eof)
    return ErroSB("protocolo", "o " + par + " fechou antes de aceitar a conexão");
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
    return ErroSB("protocolo", "cabeçalho de resposta grande demais");
  if (ec == we::no_sec_accept || ec == we::bad_sec_accept || ec == we::no_connection ||
      ec == we::no_connection_upgrade || ec == we::no_upgrade || ec == we::no_upgrade_websocket)
    return ErroSB("protocolo", "o servidor não confirmou o aperto de mão do WebSocket direito");
  // Comparing categories catches the HTTP parser errors not named so far, so the end-of-stream and
  // header-size cases have to be tested above it or they would get this text too.
  if (ec == we::upgrade_declined || ec == we::bad_http_version ||
      &ec.category() == &http::make_error_code(http::error::bad_version).category())
    return ErroSB("protocolo", "isso não parece um servidor WebSocket (respondeu: " +
                                   linha_status(c.inicio) + ")");
  return caiu(ec, par);
}

// The code chosen here steers the callers: a close or end of stream is "offline", which
// autenticar() reads as a refused password, while malformed or oversized data is "protocolo".
ErroSB erro_leitura(const beast::error_code& ec, const std::string& par) {
  using we = websocket::error;
  if (ec == we::closed) return ErroSB("offline", "o " + par + " encerrou a conexão");
  if (ec == asio::error::eof || ec == http::error::end_of_stream)
    return ErroSB("offline", "o " + par + " fechou a conexão");
  if (ec == we::message_too_big)
    return ErroSB("protocolo", "resposta grande demais do " + par);
  if (ec == we::bad_data_frame || ec == we::bad_continuation)
    return ErroSB("protocolo", "mensagem WebSocket fora de ordem");
  if (ec == we::bad_opcode) return ErroSB("protocolo", "tipo de quadro WebSocket desconhecido");
  if (ec == we::bad_control_fragment || ec == we::bad_control_size)
    return ErroSB("protocolo", "quadro de controle inválido");
  // Takes the remaining Beast WebSocket errors by category. A normal close belongs to the same
  // category, so it must be tested first or it would be reported as a frame that was not
  // understood.
  if (ec.category() == websocket::make_error_code(we::bad_opcode).category())
    return ErroSB("protocolo", "o " + par + " mandou um quadro WebSocket que não entendi");
  return caiu(ec, par);
}

}  // namespace

// An exact comparison with LOCAIS after trimming and lowercasing. Nothing is resolved, so a name
// that merely points at this machine does not pass unless it is listed.
bool host_local(std::string_view host) {
  const std::string h = nucleo::minusculas(nucleo::strip(host));
  return std::find(LOCAIS.begin(), LOCAIS.end(), h) != LOCAIS.end();
}

std::string nome_da_falha(const std::exception& e) {
  const char* bruto = typeid(e).name();
  int st = 0;
  char* dem = abi::__cxa_demangle(bruto, nullptr, nullptr, &st);
  // Copied into a string before the demangled buffer, which comes from malloc, is freed. If
  // demangling fails the raw name is used, and free() accepts the null pointer.
  std::string nome = st == 0 && dem ? dem : bruto;
  std::free(dem);
  // Template arguments go first, because a "::" inside them would mislead the search from the
  // right: "boost::wrapexcept<boost::system::system_error>" becomes "boost::wrapexcept" and then
  // "wrapexcept".
  if (const auto p = nome.find('<'); p != std::string::npos) nome.erase(p);
  if (const auto p = nome.rfind("::"); p != std::string::npos) nome.erase(0, p + 2);
  return nome;
}

// --- ConexaoWS -----------------------------------------------------------------------------------

namespace {

// What a completion handler reports. Shared with the handler, so a handler that runs after its
// wait gave up (the socket closed under it) never touches a finished frame.
struct Sinal {
  bool feito = false;
  beast::error_code ec;
};

}  // namespace

struct ConexaoWS::Impl {
  // Declared before the stream so that it is destroyed after it. Handlers run only while
  // rodar_ate() or escoar() drives this context, hence the hint of one thread.
  asio::io_context io{1};
  // Empty before abrir() and after fechar(). It stays set after a failure, so its presence does
  // not mean that the link still works.
  std::optional<websocket::stream<Camada>> ws;
  // The message being read: one asynchronous read stays outstanding across receber() calls, so a
  // time-out never tears a frame apart.
  beast::flat_buffer mensagem;
  // Set while a read is outstanding. Beast allows one read at a time on a stream, so this flag and
  // the next one together block a second.
  bool lendo = false;
  bool pronta = false;  // the read finished (message or failure) and waits to be taken
  bool controle = false;  // a ping or pong came while no message was under way
  bool descartar = false;  // messages over the limit are dropped instead of failing the link
  bool descartando = false;  // the message under way passed the limit: its rest is read and dropped
  beast::error_code ec_leitura;
  std::optional<ErroSB> falha;  // the connection failed for good
  // Seconds allowed for a send or for the close frame. It starts as the connection's time-out and
  // receber() replaces it, so a short receive wait also shortens the next send and the close.
  double tempo_atual = 6.0;
  // Owned here, not by the caller's frame: Beast fills and reads them while its operation runs.
  websocket::response_type resposta;
  std::string saida;

  Camada& camada() { return ws->next_layer(); }
  tcp::socket& sock() { return ws->next_layer().next_layer(); }

  // Runs the loop on this thread until `pronto` or the deadline; false on the deadline.
  template <class Pred>
  bool rodar_ate(Pred pronto, Relogio::time_point limite) {
    // The condition is tested again after each handler, so the loop stops as soon as it holds and
    // leaves later handlers queued for the next call.
    while (!pronto()) {
      // A context that ran out of work is stopped, and run_one_until() would then return 0 at once
      // even with a new operation queued.
      if (io.stopped()) io.restart();
      if (io.run_one_until(limite) == 0) {
        // Either the deadline passed or nothing is left to run.
        return pronto();
      }
    }
    return true;
  }

  // Lets every handler of a closed socket finish, so nothing refers to the stream afterwards.
  void escoar() {
    // Call it after the socket is closed or the lookup cancelled, otherwise pending work can use
    // up the whole two seconds. With nothing pending it returns at once. The last restart leaves
    // the context ready for another address or another opening.
    io.restart();
    io.run_for(std::chrono::seconds(2));
    io.restart();
  }

  void iniciar_leitura() {
    // Does nothing while a read runs or a finished one waits to be taken, so an untaken message is
    // not mixed with the next.
    if (lendo || pronta) return;
    lendo = true;
    if (descartar) return ler_pedaco();
    ws->async_read(mensagem, [this](beast::error_code ec, std::size_t) {
      lendo = false;
      pronta = true;
      ec_leitura = ec;
    });
  }

  // A message read piece by piece, never more than the limit and one piece held.
  void ler_pedaco() {
    // Each piece is appended to the buffer. When the total passes MAX_MENSAGEM the buffer is
    // emptied and the message marked; later pieces are read merely to reach its end, and then the
    // next message starts. An oversized message therefore does not set pronta, and the caller goes
    // on waiting within its own deadline. A message of exactly MAX_MENSAGEM bytes is delivered.
    ws->async_read_some(mensagem, 65536, [this](beast::error_code ec, std::size_t) {
      if (!ec && mensagem.size() > MAX_MENSAGEM) {
        descartando = true;
        mensagem.consume(mensagem.size());
      }
      if (!ec && !ws->is_message_done()) return ler_pedaco();
      if (!ec && descartando) {
        descartando = false;
        // Drops what piled up since the last emptying; left in place, the tail of the dropped
        // message would be glued to the front of the next one.
        mensagem.consume(mensagem.size());
        return ler_pedaco();
      }
      lendo = false;
      pronta = true;
      ec_leitura = ec;
    });
  }
};

ConexaoWS::ConexaoWS(std::string host, int porta, std::string caminho, double timeout)
    : host_(std::move(host)),
      porta_(porta),
      caminho_(caminho.empty() ? "/" : std::move(caminho)),
      timeout_(timeout),
      impl_(std::make_unique<Impl>()) {
  impl_->tempo_atual = timeout_;
}

ConexaoWS::~ConexaoWS() { fechar(); }

// True from the start of abrir() until fechar(), even if the opening failed halfway or the link
// broke later.
bool ConexaoWS::aberta() const { return impl_->ws.has_value(); }

// The lookup, each address and the handshake have separate time-outs, so the whole can last longer
// than timeout_: with 6 s and two addresses, up to about 24 s. A failure leaves the stream in
// place, and fechar() or the destructor clears it.
void ConexaoWS::abrir() {
  Impl& im = *impl_;
  const std::string alvo = host_ + ":" + std::to_string(porta_);
  if (porta_ < 1 || porta_ > 65535)
    throw ErroSB("offline", "não consegui conectar em " + alvo + " (porta inválida)");
  // A fresh stream also means a zero byte count and an empty capture, which the handshake errors
  // below are judged by.
  im.ws.emplace(im.io);

  // Name resolution, bounded like the connection itself.
  tcp::resolver resolvedor(im.io);
  struct Resolucao {
    bool feito = false;
    beast::error_code ec;
    tcp::resolver::results_type enderecos;
  };
  // Shared with the handler for the same reason as Sinal: the lookup may finish after the wait has
  // given up.
  auto res = std::make_shared<Resolucao>();
  const std::string porta_txt = std::to_string(porta_);
  // An address as such needs no lookup, nor the thread Asio starts for one.
  if (auto ep = plataforma::endereco_numerico(host_, porta_txt)) {
    res->enderecos = tcp::resolver::results_type::create(*ep, host_, porta_txt);
    res->feito = true;
  } else {
    resolvedor.async_resolve(host_, porta_txt, [res](beast::error_code e, tcp::resolver::results_type r) {
      res->ec = e;
      res->enderecos = std::move(r);
      res->feito = true;
    });
  }
  if (!im.rodar_ate([&] { return res->feito; }, depois_de(timeout_))) {
    // Cancelling still delivers the handler, so it is run here, while the resolver exists.
    resolvedor.cancel();
    im.escoar();
    throw ErroSB("offline", "sem resposta em " + alvo);
  }
  if (res->ec)
    throw ErroSB("offline", "não consegui conectar em " + alvo + " (" + tipo_falha_socket(res->ec) + ")");

  // Each address in turn, each with its own time-out; the last failure is the one reported.
  std::optional<ErroSB> ultima;
  bool conectado = false;
  for (const auto& ponto : res->enderecos) {
    auto sinal = std::make_shared<Sinal>();
    im.sock().async_connect(ponto.endpoint(), [sinal](beast::error_code e) {
      sinal->ec = e;
      sinal->feito = true;
    });
    if (!im.rodar_ate([&] { return sinal->feito; }, depois_de(timeout_))) {
      im.camada().encerrar();
      im.escoar();
      ultima.emplace("offline", "sem resposta em " + alvo);
      continue;
    }
    if (sinal->ec) {
      // The closed socket is opened anew by the next async_connect, with the protocol of that
      // address; this lets an IPv4 address be tried after an IPv6 one failed.
      im.camada().encerrar();
      ultima.emplace("offline",
                     "não consegui conectar em " + alvo + " (" + tipo_falha_socket(sinal->ec) + ")");
      continue;
    }
    conectado = true;
    break;
  }
  if (!conectado) {
    // Reached with no recorded failure when the lookup succeeded but returned an empty list.
    if (!ultima) ultima.emplace("offline", "não consegui conectar em " + alvo + " (nome não encontrado)");
    throw *ultima;
  }
  beast::error_code ig;
  // Small requests leave at once instead of waiting to be merged. Failure is ignored because it
  // would cost latency, not correctness.
  im.sock().set_option(tcp::no_delay(true), ig);

  // Both strings go into the request head, where a CR or LF would end the line early. Bytes 0x20
  // to 0x7e pass. This throws invalid_argument, so a handler for ErroSB alone does not catch it.
  for (unsigned char c : caminho_ + host_)
    if (c < 0x20 || c >= 0x7f) throw std::invalid_argument("endereço do WebSocket fora do ASCII");

  websocket::stream<Camada>& ws = *im.ws;
  // Copied once per opening, so the reading mode stays the same for the life of the link.
  im.descartar = descartar_grandes_;
  // Dropping large messages, the limit is the reader's own (0: Beast sets none).
  ws.read_message_max(descartar_grandes_ ? 0 : MAX_MENSAGEM);
  // Each text leaves as a single frame, whatever its length.
  ws.auto_fragment(false);
  // Beast calls this while a read is in progress. Close frames are left out because they reach the
  // reader as the read's own error, and an empty buffer stands for no message being under way.
  ws.control_callback([&im](websocket::frame_type tipo, beast::string_view) {
    if (tipo != websocket::frame_type::close && im.mensagem.size() == 0) im.controle = true;
  });
  // An IPv6 address needs brackets in the Host header so its colons are not confused with the
  // port's: "::1" with port 8080 gives "[::1]:8080".
  const std::string host_cabecalho =
      (host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) + ":" +
      std::to_string(porta_);
  auto aperto = std::make_shared<Sinal>();
  im.camada().capturando = true;
  ws.async_handshake(im.resposta, host_cabecalho, caminho_, [aperto](beast::error_code e) {
    aperto->ec = e;
    aperto->feito = true;
  });
  const bool a_tempo = im.rodar_ate([&] { return aperto->feito; }, depois_de(timeout_));
  im.camada().capturando = false;
  if (!a_tempo) {
    // A whole head that is not a 101 answers the question even when a body keeps coming.
    const std::string& inicio = im.camada().inicio;
    const bool cabecalho_inteiro = inicio.find("\r\n\r\n") != std::string::npos;
    // In "HTTP/1.1 101 ..." the status code starts at index 9. The size test comes first because
    // compare() throws when the start lies beyond the end of the string.
    const bool eh_101 = inicio.size() > 12 && inicio.compare(9, 3, "101") == 0;
    // Closes the socket but keeps the stream object, so the reference to the captured text stays
    // valid for the message below.
    im.camada().encerrar();
    im.escoar();
    if (cabecalho_inteiro && !eh_101)
      throw ErroSB("protocolo", "isso não parece um servidor WebSocket (respondeu: " +
                                    linha_status(inicio) + ")");
    throw ErroSB("tempo", "o " + par_ + " não respondeu a tempo");
  }
  if (aperto->ec) {
    // Nothing of the request left: the write failed, not the peer's answer.
    if (im.camada().escritos == 0 && im.camada().inicio.empty()) throw caiu(aperto->ec, par_);
    throw erro_aperto(aperto->ec, im.camada(), par_);
  }
}

// Blocks until the frame is written. A read left outstanding by an earlier receber() may finish
// meanwhile; its message stays in the buffer for the next call.
void ConexaoWS::enviar_texto(std::string_view txt) {
  Impl& im = *impl_;
  if (!im.ws) throw ErroSB("offline", "a conexão com o " + par_ + " caiu (conexão fechada)");
  if (im.falha) throw *im.falha;
  auto sinal = std::make_shared<Sinal>();
  im.saida.assign(txt.data(), txt.size());
  im.ws->text(true);
  im.ws->async_write(asio::buffer(im.saida), [sinal](beast::error_code e, std::size_t) {
    sinal->ec = e;
    sinal->feito = true;
  });
  if (!im.rodar_ate([&] { return sinal->feito; }, depois_de(im.tempo_atual))) {
    // Half a frame may have left: the stream is out of step for good.
    im.camada().encerrar();
    // Closing the socket aborts the write, and this gives its handler time to run before the
    // buffer can be reused.
    im.rodar_ate([&] { return sinal->feito; }, depois_de(2.0));
    // Kept, so that later sends and receives fail at once with the same error until fechar()
    // clears it.
    im.falha.emplace("offline", "a conexão com o " + par_ + " caiu (tempo esgotado)");
    throw *im.falha;
  }
  if (sinal->ec) throw caiu(sinal->ec, par_);
}

// Returns a message, or nullopt for a ping or pong when controle_vazio is set; a time-out or
// failure is thrown. After a time-out the read stays outstanding, so the next call picks up the
// same message even if half of it had arrived.
std::optional<std::string> ConexaoWS::receber(std::optional<double> timeout, bool controle_vazio) {
  Impl& im = *impl_;
  if (!im.ws) throw ErroSB("offline", "a conexão com o " + par_ + " caiu (conexão fechada)");
  if (im.falha) throw *im.falha;
  const double t = timeout.value_or(timeout_);
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(t > 0)) throw ErroSB("tempo", "o " + par_ + " não respondeu a tempo");
  im.tempo_atual = t;
  // With controle_vazio the flag is kept, so a ping already noticed by esperar_dados() makes this
  // call return nullopt without waiting for another.
  if (!controle_vazio) im.controle = false;
  im.iniciar_leitura();
  im.rodar_ate([&] { return im.pronta || (controle_vazio && im.controle); }, depois_de(t));
  // A finished read is taken before a control frame is reported, so a message is not held back by
  // a ping that came with it.
  if (im.pronta) {
    im.pronta = false;
    im.controle = false;
    if (im.ec_leitura) {
      im.falha = erro_leitura(im.ec_leitura, par_);
      throw *im.falha;
    }
    std::string texto = beast::buffers_to_string(im.mensagem.data());
    // Emptied only after the copy. The next message must start from an empty buffer, and the
    // control callback takes an empty one as its sign that no message is under way.
    im.mensagem.consume(im.mensagem.size());
    // Beast refuses a text message that is not UTF-8; a binary one is read with replacement.
    if (!im.ws->got_text()) texto = nucleo::utf8_substituir(texto);
    return texto;
  }
  if (controle_vazio && im.controle) {
    im.controle = false;
    return std::nullopt;
  }
  throw ErroSB("tempo", "o " + par_ + " não respondeu a tempo");
}

// Tells whether receber() has something to take, without taking it; false means the time ran out.
// True can also stand for a ping, a pong or a failed read, whose error receber() then throws.
bool ConexaoWS::esperar_dados(double timeout) {
  Impl& im = *impl_;
  if (!im.ws || im.falha || !im.sock().is_open()) {
    // A result that arrived before the link went down is still offered.
    if (im.pronta) return true;
    throw ErroSB("offline", "a conexão caiu");
  }
  if (im.pronta || im.controle) return true;
  im.iniciar_leitura();
  return im.rodar_ate([&] { return im.pronta || im.controle; }, depois_de(timeout));
}

// Does nothing on a closed link, so it can be called repeatedly. It may block for up to
// tempo_atual while the close frame leaves, plus two seconds of draining.
void ConexaoWS::fechar() {
  Impl& im = *impl_;
  if (!im.ws) return;
  if (im.sock().is_open() && im.ws->is_open()) {
    // The close frame goes out; its answer is not awaited.
    const std::size_t antes = im.camada().escritos;
    auto sinal = std::make_shared<Sinal>();
    im.ws->async_close(websocket::close_code::normal, [sinal](beast::error_code) { sinal->feito = true; });
    im.rodar_ate([&] { return sinal->feito || im.camada().escritos > antes; }, depois_de(im.tempo_atual));
  }
  // The order matters: closing aborts the pending operations, draining runs their handlers, and
  // only then is the stream they point to destroyed.
  im.camada().encerrar();
  im.escoar();
  im.ws.reset();
  im.mensagem.consume(im.mensagem.size());
  // Cleared after the draining, because the aborted read sets pronta as it finishes; left set, it
  // would make the next link report an old failure.
  im.lendo = im.pronta = im.controle = false;
  im.falha.reset();
}

// --- Sessao --------------------------------------------------------------------------------------

std::string calcular_autenticacao(std::string_view senha, std::string_view salt,
                                  std::string_view desafio) {
  // The Base64 text of the first digest, not the digest itself, is joined to the challenge for the
  // second hash. The password comes before the salt, and swapping them changes the result.
  const std::string segredo =
      nucleo::base64_codificar(nucleo::sha256(std::string(senha) + std::string(salt)));
  return nucleo::base64_codificar(nucleo::sha256(segredo + std::string(desafio)));
}

// Gives nullopt for broken JSON, for text beyond the limits and for valid JSON that is not an
// object, such as "[1]". The reading loops skip those messages.
std::optional<json> json_objeto(std::string_view txt) {
  try {
    json j = nucleo::ler_json_limitado(txt, LIMITES_RESPOSTA);
    if (j.is_object()) return j;
  } catch (const nucleo::ErroJson&) {
  }
  return std::nullopt;
}

// Accepts a message whose request is "hello" in any case, or one with info and no status. The
// status test keeps replies out: {"info":{}} passes, {"info":{},"status":"ok"} does not.
bool e_hello(const json& j) {
  if (!j.is_object()) return false;
  if (j.contains("request") && nucleo::minusculas(nucleo::str_python(j["request"])) == "hello")
    return true;
  return j.contains("info") && !j.contains("status");
}

std::string novo_id_pedido() { return nucleo::hex(nucleo::bytes_aleatorios(6)); }

Sessao::Sessao(std::string_view host, int porta, std::string senha, double timeout)
    : senha_(std::move(senha)), timeout_(timeout), hello_(std::make_unique<json>(json::object())) {
  // Checked before the connection object is made, so another host gets no socket. A constructor
  // that throws does not run the destructor, which would need ws_.
  if (!host_local(host)) throw ErroSB("protocolo", SO_LOCAL);
  ws_ = std::make_unique<ConexaoWS>(std::string(host), porta, "/", timeout);
}

Sessao::~Sessao() { fechar(); }

// The reference lasts as long as the session, but its content changes when abrir() reads a new
// Hello. Until then it is an empty object.
const json& Sessao::hello() const { return *hello_; }

void Sessao::fechar() { ws_->fechar(); }

// Authentication happens only if the Hello carries both a salt and a challenge; otherwise the
// password is ignored. Any failure closes the link before it is passed on, so a half-opened
// session is not left behind.
void Sessao::abrir() {
  try {
    ws_->abrir();
    *hello_ = ler_hello();
    const json* aut = hello_->contains("authentication") ? &(*hello_)["authentication"] : nullptr;
    if (aut && tem_valor(*aut, "salt") && tem_valor(*aut, "challenge")) {
      if (senha_.empty()) throw ErroSB("senha_faltando", PEDE_SENHA);
      autenticar(nucleo::str_python((*aut)["salt"]), nucleo::str_python((*aut)["challenge"]));
    }
  } catch (...) {
    ws_->fechar();
    throw;
  }
}

json Sessao::ler_hello() {
  // One deadline covers the whole loop, so a stream of other messages cannot extend it. With 6 s,
  // if two events take 2 s, the next read gets 4 s.
  const auto limite = depois_de(timeout_);
  bool veio_algo = false;
  for (;;) {
    const double falta = restante(limite);
    if (falta <= 0) throw ErroSB("tempo", SEM_HELLO);
    std::optional<std::string> txt;
    try {
      txt = ws_->receber(falta);
    } catch (const ErroSB& e) {
      // Messages came but none was a Hello: the window ran out inside the last read.
      if (e.codigo == "tempo" && veio_algo) throw ErroSB("tempo", SEM_HELLO);
      throw;
    }
    if (!txt) continue;
    veio_algo = true;
    if (auto j = json_objeto(*txt); j && e_hello(*j)) return std::move(*j);
  }
}

void Sessao::autenticar(const std::string& salt, const std::string& desafio) {
  const std::string id = novo_id_pedido();
  json pedido = json::object();
  pedido["request"] = "Authenticate";
  pedido["id"] = id;
  pedido["authentication"] = calcular_autenticacao(senha_, salt, desafio);
  ws_->enviar_texto(nucleo::dumps(pedido, ESTILO_PEDIDO));
  json resposta;
  try {
    resposta = esperar(id, std::nullopt);
  } catch (const ErroSB& e) {
    // Streamer.bot answers a wrong password by closing the connection.
    if (e.codigo == "offline") throw ErroSB("senha_errada", SENHA_RECUSADA);
    throw;
  }
  // A time-out has already left with its own code by now, so this covers replies that arrived
  // without an "ok" status.
  if (texto_status(resposta) != "ok") throw ErroSB("senha_errada", SENHA_RECUSADA);
}

// Messages that are not the reply go to outras in order of arrival, or are dropped if there is
// none. A time-out does not close the link: a late reply carries an old id and is treated as one
// of the others by the next call.
json Sessao::esperar(const std::string& ident, std::optional<double> timeout, const Outras& outras) {
  const auto limite = depois_de(timeout.value_or(timeout_));
  for (;;) {
    const double falta = restante(limite);
    if (falta <= 0) throw ErroSB("tempo", SEM_TEMPO);
    const auto txt = ws_->receber(falta);
    if (!txt) continue;
    auto j = json_objeto(*txt);
    if (!j) continue;
    // The id must be a string with the same text; a numeric id does not match.
    if (j->contains("id") && (*j)["id"].is_string() && (*j)["id"].get<std::string>() == ident)
      return std::move(*j);
    if (outras) outras(std::move(*j));
  }
}

json Sessao::pedir(std::string_view requisicao) { return pedir(requisicao, json::object()); }

json Sessao::pedir(std::string_view requisicao, const json& extra, std::optional<double> timeout,
                   const Outras& outras) {
  // Null means no extra fields. Other kinds are refused before anything is sent.
  if (!extra.is_null() && !extra.is_object())
    throw std::invalid_argument("os campos extras do pedido precisam ser um objeto");
  const std::string id = novo_id_pedido();
  json pedido = json::object();
  pedido["request"] = std::string(requisicao);
  pedido["id"] = id;
  // Copied last, so an extra replaces a field of the same name. Callers must not pass an "id",
  // since the wait below looks for the generated one.
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) pedido[k] = v;
  ws_->enviar_texto(nucleo::dumps(pedido, ESTILO_PEDIDO));
  return esperar(id, timeout, outras);
}

// --- requests and results ------------------------------------------------------------------------

namespace {

// Every failure of `fn` as a result record: an ErroSB keeps its code and text, anything else is
// "protocolo" with its kind and message.
template <class R, class F>
R tratar(F&& fn) {
  // The record starts with default values and is used only on failure; on success the one made by
  // fn is returned untouched. The system_error handler must stay above the std::exception one, its
  // base class, or it would not be reached.
  R r;
  try {
    return fn();
  } catch (const ErroSB& e) {
    r.codigo = e.codigo;
    r.erro = e.texto;
  } catch (const boost::system::system_error& e) {
    // The socket's own failure: in the user's words, the library's after them.
    r.codigo = "protocolo";
    r.erro = nucleo::cortar(plataforma::texto_do_erro_rede(e.code()), 200);
  } catch (const std::exception&) {
    // The reason in the user's words: a library's own text or a type name means nothing on a card.
    r.codigo = "protocolo";
    r.erro = nucleo::cortar_no_meio(plataforma::motivo_atual(), 200);
  } catch (...) {
    r.codigo = "protocolo";
    r.erro = "erro desconhecido";
  }
  r.ok = false;
  return r;
}

Resultado falhou(std::string codigo, std::string erro) {
  Resultado r;
  r.ok = false;
  r.codigo = std::move(codigo);
  r.erro = std::move(erro);
  return r;
}

json lista_json(const std::vector<std::string>& v) {
  json l = json::array();
  for (const auto& s : v) l.push_back(s);
  return l;
}

}  // namespace

json para_json(const Resultado& r) {
  json j = json::object();
  j["ok"] = r.ok;
  j["codigo"] = r.codigo;
  j["erro"] = r.erro;
  return j;
}

Resultado executar_acao(std::string_view host, int porta, std::string_view senha,
                        std::string_view acao, const json& args, double timeout) {
  return tratar<Resultado>([&] {
    // Checked before connecting, so bad arguments cost no network wait. The exception becomes a
    // "protocolo" result through tratar().
    if (!args.is_null() && !args.is_object())
      throw std::invalid_argument("os argumentos da ação precisam ser um objeto");
    Sessao s(host, porta, std::string(senha), timeout);
    s.abrir();
    json extra = json::object();
    extra["action"] = json::object({{"name", std::string(acao)}});
    // Null arguments are sent as an empty object, so the field is present in each request.
    extra["args"] = args.is_object() ? args : json::object();
    const json r = s.pedir("DoAction", extra);
    s.fechar();
    // The code "acao" means that the server answered and refused; failures of the link arrive with
    // the codes of their ErroSB instead.
    if (texto_status(r) == "ok") return Resultado{};
    return falhou("acao", texto_erro(r));
  });
}

Resultado executar_acao(std::string_view host, int porta, std::string_view senha,
                        std::string_view acao, double timeout) {
  return executar_acao(host, porta, senha, acao, json(nullptr), timeout);
}

Resultado enviar_chat(std::string_view host, int porta, std::string_view senha,
                      std::string_view plataforma, std::string_view texto, bool usar_bot,
                      double timeout) {
  return tratar<Resultado>([&] {
    // Compared as given, with no trimming or change of case, and before a connection is opened.
    if (std::find(DIRETAS.begin(), DIRETAS.end(), plataforma) == DIRETAS.end())
      throw ErroSB("protocolo", NAO_DIRETA);
    Sessao s(host, porta, std::string(senha), timeout);
    s.abrir();
    // Noted from the Hello and used only if the send is refused: without authentication on the
    // server the reply is explained by SEM_SENHA_WS, otherwise by the server's own text.
    const bool com_senha =
        s.hello().contains("authentication") && s.hello()["authentication"].is_object();
    json extra = json::object();
    extra["platform"] = std::string(plataforma);
    extra["bot"] = usar_bot;
    extra["internal"] = false;
    extra["message"] = std::string(texto);
    const json r = s.pedir("SendMessage", extra);
    s.fechar();
    if (texto_status(r) == "ok") return Resultado{};
    if (!com_senha) return falhou("sem_senha_ws", SEM_SENHA_WS);
    return falhou("acao", texto_erro(r));
  });
}

// Takes the first usable string in the order error, message, reason, status:
// {"error":"","status":"failed"} gives "failed". Blank values and "ok" are skipped, and when
// nothing is left the general text is returned.
std::string texto_erro(const json& r) {
  if (r.is_object())
    for (const char* chave : {"error", "message", "reason", "status"}) {
      if (!r.contains(chave) || !r[chave].is_string()) continue;
      const std::string v = r[chave].get<std::string>();
      const std::string limpo = nucleo::strip(v);
      if (limpo.empty() || nucleo::minusculas(v) == "ok") continue;
      return nucleo::cortar(limpo, 200);
    }
  return RESPONDEU_ERRO;
}

// Returns nullopt when the reply has no list, and an empty vector when it has one without named
// actions. Repeated names are kept because testar() counts them.
std::optional<std::vector<std::string>> nomes_das_acoes(const json& resposta) {
  if (!resposta.is_object() || !resposta.contains("actions")) return std::nullopt;
  json acoes = resposta["actions"];
  // Actions may also come as an object; its values are used and its keys ignored.
  if (acoes.is_object()) {
    json valores = json::array();
    for (const auto& [k, v] : acoes.items()) valores.push_back(v);
    acoes = std::move(valores);
  }
  if (!acoes.is_array()) return std::nullopt;
  std::vector<std::string> nomes;
  for (const auto& a : acoes)
    if (a.is_object() && a.contains("name") && nucleo::verdadeiro(a["name"]))
      nomes.push_back(nucleo::str_python(a["name"]));
  return nomes;
}

std::optional<std::vector<std::string>> plataformas_conectadas(const json& resposta) {
  if (!resposta.is_object() || !resposta.contains("platforms") ||
      !resposta["platforms"].is_object())
    return std::nullopt;
  std::vector<std::string> ligadas;
  for (const auto& [k, v] : resposta["platforms"].items()) {
    // Lowercased before the duplicate check, so "Twitch" and "twitch" give one entry. Names
    // outside the three listed are ignored, and the result is sorted so that it does not depend on
    // the order of the reply.
    const std::string nome = nucleo::minusculas(k);
    if (!nucleo::verdadeiro(v)) continue;
    if ((nome == "twitch" || nome == "youtube" || nome == "kick") &&
        std::find(ligadas.begin(), ligadas.end(), nome) == ligadas.end())
      ligadas.push_back(nome);
  }
  std::sort(ligadas.begin(), ligadas.end());
  return ligadas;
}

// --- connection test and port search -------------------------------------------------------------

json para_json(const ResultadoTeste& r) {
  // The cast selects the overload for the base record; without it the call would pick this same
  // function and recurse without end.
  json j = para_json(static_cast<const Resultado&>(r));
  if (!r.ok) return j;
  j["autenticacao"] = r.autenticacao;
  j["servidor"] = r.servidor;
  j["versao"] = r.versao;
  j["acoes"] = lista_json(r.acoes);
  // Null means that the action list was not obtained, which differs from false, where the list
  // came and the action was not in it.
  j["acao_existe"] = r.acao_existe ? json(*r.acao_existe) : json(nullptr);
  j["acao_copias"] = r.acao_copias ? json(*r.acao_copias) : json(nullptr);
  j["contas"] = r.contas ? lista_json(*r.contas) : json(nullptr);
  return j;
}

namespace {

const json& info_de(const json& hello) {
  // Static so that a reference can be returned when info is missing. In the other case the result
  // points into hello, which must outlive it.
  static const json vazio = json::object();
  if (hello.contains("info") && hello["info"].is_object()) return hello["info"];
  return vazio;
}

// The text of a field of `info` when it holds a value, else `padrao`.
std::string campo_info(const json& info, const char* chave, const std::string& padrao) {
  if (info.contains(chave) && nucleo::verdadeiro(info[chave])) return nucleo::str_python(info[chave]);
  return padrao;
}

}  // namespace

// Only the opening and the action list can fail the test. A time-out on the list leaves the action
// fields unset, and the account query may fail with any ErroSB, which leaves contas empty.
ResultadoTeste testar(std::string_view host, int porta, std::string_view senha,
                      std::string_view acao, double timeout) {
  return tratar<ResultadoTeste>([&] {
    Sessao s(host, porta, std::string(senha), timeout);
    s.abrir();
    ResultadoTeste r;
    const json& info = info_de(s.hello());
    r.autenticacao = s.hello().contains("authentication") && s.hello()["authentication"].is_object();
    r.servidor = nucleo::cortar(campo_info(info, "name", "Streamer.bot"), 40);
    r.versao = nucleo::cortar(campo_info(info, "version", ""), 20);

    std::optional<std::vector<std::string>> nomes;
    try {
      nomes = nomes_das_acoes(s.pedir("GetActions"));
    } catch (const ErroSB& e) {
      if (e.codigo != "tempo") throw;
    }
    try {
      // Has its own 3 s limit. If the action list timed out, its late reply may arrive during this
      // wait and is dropped because its id differs.
      r.contas = plataformas_conectadas(s.pedir("GetBroadcaster", json::object(), 3.0));
    } catch (const ErroSB&) {
      r.contas.reset();
    }
    s.fechar();

    if (nomes) {
      // The wanted name is trimmed and lowercased, so " Chat " finds both "chat" and "CHAT" and
      // gives two copies.
      const std::string alvo = nucleo::minusculas(nucleo::strip(acao));
      long long copias = 0;
      for (const auto& n : *nomes)
        if (nucleo::minusculas(n) == alvo) ++copias;
      r.acao_copias = copias;
      r.acao_existe = copias > 0;
      // The list handed back stops at 60 names, while the count above covers them all.
      r.acoes.assign(nomes->begin(), nomes->begin() + std::min<std::size_t>(nomes->size(), 60));
    }
    return r;
  });
}

json para_json(const Encontrado& e) {
  json j = json::object();
  j["porta"] = e.porta;
  j["versao"] = e.versao;
  j["autenticacao"] = e.autenticacao;
  return j;
}

// Needs no password, because the Hello arrives before authentication and nothing is asked. The
// opening and the wait for the Hello have separate time limits, and the destructor closes the link
// on every return.
std::optional<Encontrado> eh_streamerbot(std::string_view host, int porta, double timeout) {
  ConexaoWS c(std::string(host), porta, "/", timeout);
  try {
    c.abrir();
    const auto limite = depois_de(timeout);
    for (;;) {
      const double falta = restante(limite);
      if (falta <= 0) return std::nullopt;
      const auto txt = c.receber(falta);
      if (!txt) continue;
      const auto j = json_objeto(*txt);
      if (!j || !e_hello(*j)) continue;
      const json& info = info_de(*j);
      // A Hello without a name fails here, since the default is empty, while testar() fills in a
      // default name. One Hello from another program ends the probe without using up the remaining
      // time.
      if (nucleo::minusculas(campo_info(info, "name", "")).find("streamer") == std::string::npos)
        return std::nullopt;
      Encontrado e;
      e.porta = porta;
      e.versao = nucleo::cortar(campo_info(info, "version", ""), 20);
      e.autenticacao = j->contains("authentication") && (*j)["authentication"].is_object();
      return e;
    }
  } catch (const ErroSB&) {
    return std::nullopt;
  }
}

namespace {
std::mutex portas_m;
// Guarded by portas_m. An empty vector still counts as given: procurar() then tries just the
// preferred port, if there is one.
std::optional<std::vector<int>> portas_dadas;
}  // namespace

void usar_portas_comuns(std::vector<int> portas) {
  std::lock_guard g(portas_m);
  portas_dadas = std::move(portas);
}

// Ports are probed one after another, so the worst case grows with their number. The preferred
// port comes first, and the results keep the order of the candidates.
std::vector<Encontrado> procurar(const json& portas, const json& preferida, std::string_view host,
                                 double timeout) {
  try {
    if (!host_local(host)) return {};
    std::vector<json> candidatas;
    if (nucleo::verdadeiro(preferida)) candidatas.push_back(preferida);
    if (portas.is_array() && !portas.empty()) {
      for (const auto& p : portas) candidatas.push_back(p);
    } else {
      // Held only while the list is copied, not during the probes, so usar_portas_comuns() is not
      // blocked for seconds.
      std::lock_guard g(portas_m);
      if (portas_dadas) {
        for (int p : *portas_dadas) candidatas.emplace_back(p);
      } else {
        for (int p : PORTAS_COMUNS) candidatas.emplace_back(p);
      }
    }
    std::vector<int> lista;
    for (const auto& c : candidatas) {
      // Values that are not whole numbers or lie outside 1 to 65535 are skipped, and repeats keep
      // their first place: preferred 8080 with [8080, 70000, 9000] gives 8080, 9000.
      const auto n = nucleo::para_inteiro(c);
      if (!n || *n < 1 || *n > 65535) continue;
      const int p = static_cast<int>(*n);
      if (std::find(lista.begin(), lista.end(), p) == lista.end()) lista.push_back(p);
    }
    std::vector<Encontrado> achados;
    for (int p : lista)
      if (auto e = eh_streamerbot(host, p, timeout)) achados.push_back(std::move(*e));
    return achados;
  } catch (...) {
    // An unexpected exception gives an empty list, discarding ports already found in this call.
    return {};
  }
}

std::vector<Encontrado> procurar(std::optional<int> preferida, std::string_view host,
                                 double timeout) {
  // The null first argument selects the common ports, and a missing preference becomes null, which
  // adds no candidate.
  return procurar(json(nullptr), preferida ? json(*preferida) : json(nullptr), host, timeout);
}

}  // namespace programa::streamerbot
