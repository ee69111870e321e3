// HTTP on the loop with Beast. Beast and Asio's sockets stay in this file only.
#include "plataforma/http_laco.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "nucleo/cortavel.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/autoridade.hpp"
#include "plataforma/endereco_numerico.hpp"

namespace plataforma {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;
// The loop's own executor type, not the type-erased one: every operation copies the socket's
// executor several times, and those copies were a tenth of a command's work.
using Soquete = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using Temporizador = asio::basic_waitable_timer<Relogio, asio::wait_traits<Relogio>, asio::io_context::executor_type>;

// Idle connections kept per peer: enough for the fills that run side by side (8 by default) with
// the announcements and the last marker's removal beside them; a connection closed after each
// request's burst had to be opened again on the next.
constexpr std::size_t OCIOSAS_POR_PAR = 16;
// Longer heads than any local peer sends are refused, as libcurl's own cap does.
constexpr std::uint32_t LIMITE_CABECA = 100u << 10;

struct Conexao;

// The deadline of the operation under way on a connection. One timer serves the connection's
// operations one after another, as a stream's time-out did for each: an operation sets its
// deadline, and a timer already waiting for an earlier time looks again when it wakes and waits
// on; only a deadline earlier than its wait moves it. A command's send and receive so arm no timer
// of their own (a stream armed and cancelled one for each, two per command). When the deadline
// passes with the operation under way, the socket is closed and the operation ends in a time-out.
struct Vigia {
  static constexpr Relogio::time_point NADA = Relogio::time_point::max();
  Relogio::time_point limite = NADA;  // of the operation under way
  Relogio::time_point acorda = NADA;  // when the timer wakes (NADA: it is not waiting)
  std::uint64_t volta = 0;            // each wait's number: a wait since replaced does nothing
  bool esgotou = false;               // the deadline passed, the socket closed
  Conexao* conexao = nullptr;         // none once the connection is gone
};

// A connection and its read buffer, which serves every exchange on it: a kept connection holds an
// empty buffer between exchanges, and the buffer's room is not taken from the heap again for each.
constexpr std::size_t BUFFER_GUARDADO = 16u << 10;
struct Conexao {
  explicit Conexao(asio::io_context& contexto)
      : sock(contexto.get_executor()), relogio(contexto.get_executor()), vigia(std::make_shared<Vigia>()) {
    vigia->conexao = this;
  }
  ~Conexao() { vigia->conexao = nullptr; }
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;
  Soquete sock;
  beast::flat_buffer buf;
  Temporizador relogio;
  std::shared_ptr<Vigia> vigia;  // shared with the timer's wait, which may outlive the connection
  bool sem_atraso = false;       // TCP_NODELAY set on the socket open now
  // While the connection is being made and nothing of the request has gone: since when, and
  // whether an answer of the same peer asked for it to be made again (its socket closed for that).
  Relogio::time_point conectando_desde{};
  bool refazer = false;
};

// Nagle's rule holds a small segment back only while data sent before it waits for its ACK, so
// never the first segment of a connection. A request that fits in one segment (536 bytes, the
// smallest a TCP peer may ask for) and goes with the connection's end needs no TCP_NODELAY: one
// system call less for each command to a game that closes its connections. Every other write sets
// it first.
constexpr std::size_t UM_SEGMENTO = 536;

void sem_atraso(Conexao& c) {
  if (c.sem_atraso) return;
  c.sock.set_option(tcp::no_delay(true));
  c.sem_atraso = true;
}

void esperar_prazo(Conexao& c, Relogio::time_point quando);

void prazo_acordou(Vigia& v, std::uint64_t volta, const boost::system::error_code& ec) {
  if (volta != v.volta) return;  // moved since: a later wait stands in its place
  v.acorda = Vigia::NADA;
  if (ec || !v.conexao || v.limite == Vigia::NADA) return;  // gone, or nothing under way: it waits no more
  if (Relogio::now() < v.limite) {
    esperar_prazo(*v.conexao, v.limite);
    return;
  }
  v.esgotou = true;
  boost::system::error_code ignorado;
  v.conexao->sock.close(ignorado);
}

void esperar_prazo(Conexao& c, Relogio::time_point quando) {
  Vigia& v = *c.vigia;
  v.acorda = quando;
  const std::uint64_t volta = ++v.volta;
  c.relogio.expires_at(quando);
  c.relogio.async_wait([v = c.vigia, volta](const boost::system::error_code& ec) { prazo_acordou(*v, volta, ec); });
}

// Seen by the operation's completion first: the operation is over, and a deadline that passed
// while it was under way makes it a time-out, whatever the closed socket said.
struct FimDaVigia {
  Vigia* v;
  void operator()(boost::system::error_code& ec) const noexcept {
    v->limite = Vigia::NADA;
    if (v->esgotou) {
      v->esgotou = false;
      ec = beast::error::timeout;
    }
  }
};

void fechar_conexao(Conexao& c) {
  boost::system::error_code ignorado;
  c.sock.close(ignorado);
}

struct Destino {
  std::string host;   // without brackets
  std::string porta;  // digits
  std::string alvo;   // path and query, never empty
  std::string cabecalho_host;  // the Host header's value
  std::string par;             // the idle connections' key
  // The host as an address as such (the game's is one) or "localhost", read once: no parse or
  // lookup for each connection.
  std::optional<tcp::endpoint> endereco;
};

// "http://host[:porta][/caminho][?consulta][#fragmento]"; none for anything else.
std::optional<Destino> ler_destino(std::string_view url) {
  constexpr std::string_view PREFIXO = "http://";
  if (!nucleo::igual_ascii_sem_caixa(url.substr(0, PREFIXO.size()), PREFIXO)) return std::nullopt;
  url.remove_prefix(PREFIXO.size());
  const auto autoridade = ler_autoridade(url);
  if (!autoridade) return std::nullopt;
  std::string_view resto = url.substr(std::min(url.find_first_of("/?#"), url.size()));
  resto = resto.substr(0, std::min(resto.find('#'), resto.size()));
  Destino d;
  d.host = std::string(autoridade->host);
  long n = 80;
  if (autoridade->porta) n = std::stol(std::string(*autoridade->porta));
  d.porta = std::to_string(n);
  d.alvo = resto.empty() || resto.front() == '?' ? "/" + std::string(resto) : std::string(resto);
  d.cabecalho_host = (d.host.find(':') != std::string::npos ? "[" + d.host + "]" : d.host) +
                     (d.porta == "80" ? "" : ":" + d.porta);
  d.par = d.host + " " + d.porta;
  d.endereco = plataforma::endereco_numerico(d.host, d.porta);
  return d;
}

// Whether a kept connection was closed by its peer while it sat idle (or holds bytes nobody asked
// for): a look at the socket that never waits.
bool fechada_pelo_par(Soquete& sock) {
  boost::system::error_code ec, ignorado;
  const bool bloqueante = !sock.non_blocking();
  sock.non_blocking(true, ignorado);
  char c;
  sock.receive(asio::buffer(&c, 1), tcp::socket::message_peek, ec);
  if (bloqueante) sock.non_blocking(false, ignorado);
  return ec != asio::error::would_block && ec != asio::error::try_again;
}

// New connections to one peer still waiting for their answer, for the whole process (the loop's
// calls and the blocking client's alike). A peer's listen queue holds the connections it has not
// accepted yet; a small one that overflows (Python's http.server listens with 5) drops the next
// SYN, and the kernel sends it again only a second later: every call of a burst then took a second.
// A peer that closes its connections costs one new connection per call, so while a peer is not
// known to keep them at most NOVAS_POR_PAR are under way at once and the other calls wait their
// turn; a peer that keeps them (a kept connection of its served another call) is reached over kept
// connections and is not held back.
constexpr int NOVAS_POR_PAR = 4;

class Vagas {
 public:
  struct Espera {
    virtual ~Espera() = default;
    virtual void acordar() = 0;  // called under the lock; must only hand the wake-up on
    bool concedida = false;
  };

  static Vagas& global() {
    static Vagas* v = new Vagas;  // lives to the end of the process: worker threads may still ask
    return *v;
  }

  // Takes a place at once, or queues `e` (when given: woken when it is given one) and gives false.
  bool tomar_ou_esperar(const std::string& par, const std::shared_ptr<Espera>& e = nullptr) {
    std::lock_guard trava(m_);
    Par& p = pares_[par];
    if (livre(p)) {
      ++p.em_curso;
      return true;
    }
    if (e) p.fila.push_back(e);
    return false;
  }
  // Leaves the queue. True when a place had been given meanwhile: the caller holds it.
  bool desistir(const std::string& par, const std::shared_ptr<Espera>& e) {
    std::lock_guard trava(m_);
    if (e->concedida) return true;
    auto& fila = pares_[par].fila;
    std::erase(fila, e);
    return false;
  }
  // Takes a place, waiting on this thread up to `prazo`; false when the time ran out.
  bool tomar_bloqueando(const std::string& par, Relogio::time_point prazo) {
    struct EsperaBloqueante : Espera {
      explicit EsperaBloqueante(std::condition_variable& c) : cv(c) {}
      void acordar() override { cv.notify_all(); }
      std::condition_variable& cv;
    };
    std::shared_ptr<Espera> e = std::make_shared<EsperaBloqueante>(cv_);
    if (tomar_ou_esperar(par, e)) return true;
    std::unique_lock trava(m_);
    if (cv_.wait_until(trava, prazo, [&] { return e->concedida; })) return true;
    std::erase(pares_[par].fila, e);
    return false;
  }
  void soltar(const std::string& par) {
    std::lock_guard trava(m_);
    Par& p = pares_[par];
    if (p.em_curso > 0) --p.em_curso;
    dar_vagas(p);
  }
  // What the peer showed of its connections: kept (one served a second call) or closed.
  void mantem(const std::string& par, bool sim) {
    std::lock_guard trava(m_);
    Par& p = pares_[par];
    p.mantem = sim;
    dar_vagas(p);
  }

 private:
  struct Par {
    int em_curso = 0;
    bool mantem = false;
    std::deque<std::shared_ptr<Espera>> fila;
  };
  static bool livre(const Par& p) { return p.mantem || p.em_curso < NOVAS_POR_PAR; }
  static void dar_vagas(Par& p) {
    while (!p.fila.empty() && livre(p)) {
      auto e = std::move(p.fila.front());
      p.fila.pop_front();
      e->concedida = true;
      ++p.em_curso;
      e->acordar();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, Par> pares_;
};

// A place held for one new connection, given back when the exchange on it ends.
class VagaTomada {
 public:
  VagaTomada() = default;
  explicit VagaTomada(const std::string& par) : par_(&par) {}
  VagaTomada(VagaTomada&& o) noexcept : par_(std::exchange(o.par_, nullptr)) {}
  VagaTomada& operator=(VagaTomada&& o) noexcept {
    if (this != &o) {
      soltar();
      par_ = std::exchange(o.par_, nullptr);
    }
    return *this;
  }
  ~VagaTomada() { soltar(); }
  void soltar() {
    if (par_) Vagas::global().soltar(*std::exchange(par_, nullptr));
  }

 private:
  const std::string* par_ = nullptr;  // the destination's key, which outlives the call
};

// The idle connections of one loop. A service of the loop's context, so they are closed with it
// and never outlive the reactor they are registered with.
//
// A peer that closes connections it answered as kept (the answer said nothing of closing) would
// make each next call fail on a dead connection and go again. Once one is found dead, that peer's
// idle connections go, each kept one is looked at before it is used, and for its next
// SEM_GUARDAR answers no connection is kept at all; then one is kept again, to see whether the
// peer still does so.
class Ociosas : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  explicit Ociosas(asio::execution_context& c) : asio::execution_context::service(c) {}

  std::unique_ptr<Conexao> tomar(const std::string& par) {
    auto it = por_par_.find(par);
    if (it == por_par_.end()) return nullptr;
    Par& p = it->second;
    while (!p.livres.empty()) {
      auto s = std::move(p.livres.back());
      p.livres.pop_back();
      if (p.ja_fechou && fechada_pelo_par(s->sock)) {
        fechou_calado(par);
        reciclar(std::move(s));
        continue;
      }
      return s;
    }
    return nullptr;
  }
  // What an answer of `par` told of its connection; the process-wide count hears of changes only
  // (every command would otherwise take its lock).
  void respondeu(const std::string& par, bool manter) {
    Par& p = por_par_[par];
    if (p.mantem_dito == manter) return;
    p.mantem_dito = manter;
    Vagas::global().mantem(par, manter);
  }
  void devolver(const std::string& par, std::unique_ptr<Conexao> s) {
    Par& p = por_par_[par];
    if (p.sem_guardar > 0) {
      --p.sem_guardar;
      reciclar(std::move(s));
      return;
    }
    if (p.livres.size() < OCIOSAS_POR_PAR) {
      p.livres.push_back(std::move(s));
      return;
    }
    reciclar(std::move(s));
  }
  // A kept connection of `par` turned out closed by the peer.
  void fechou_calado(const std::string& par) {
    Par& p = por_par_[par];
    p.mantem_dito = false;
    Vagas::global().mantem(par, false);
    p.ja_fechou = true;
    p.sem_guardar = SEM_GUARDAR;
    for (auto& s : p.livres) reciclar(std::move(s));
    p.livres.clear();
  }

  // The room for a new connection: one whose socket was closed, with its buffer and its deadline's
  // timer, or a new one. Against a game that closes each connection every command made and freed
  // one, armed its timer and then ran the cancelled wait.
  std::unique_ptr<Conexao> nova(asio::io_context& contexto) {
    if (fechadas_.empty()) return std::make_unique<Conexao>(contexto);
    auto s = std::move(fechadas_.back());
    fechadas_.pop_back();
    return s;
  }
  // A connection that ended well and is not kept: its socket closed, the rest kept for the next.
  // Its timer may still be waiting for an earlier deadline; with nothing under way it stops when
  // it wakes, and a new connection's later deadline just moves it on.
  void reciclar(std::unique_ptr<Conexao> s) {
    fechar_conexao(*s);
    if (fechadas_.size() < OCIOSAS_POR_PAR) fechadas_.push_back(std::move(s));
  }
  std::size_t total() const {
    std::size_t n = 0;
    for (const auto& [par, p] : por_par_) n += p.livres.size();
    return n;
  }

  // Connections of `par` being made, nothing of their request sent yet.
  void conectando(const std::string& par, Conexao* c) { conectando_[par].push_back(c); }
  void conectou(const std::string& par, Conexao* c) {
    auto it = conectando_.find(par);
    if (it == conectando_.end()) return;
    std::erase(it->second, c);
    if (it->second.empty()) conectando_.erase(it);
  }
  // `par` answered: it takes connections again. A peer that stopped (a hung game) let its listen
  // queue fill, and the kernel dropped the SYNs that came meanwhile; a connection still waiting
  // for its SYN to be sent again would wait up to 8 s more. Those are made again now: nothing of
  // their request has gone, so nothing runs twice.
  void refazer_conexoes(const std::string& par) {
    if (conectando_.empty()) return;  // nearly always: a loopback connection is made at once
    auto it = conectando_.find(par);
    if (it == conectando_.end()) return;
    const auto antes = Relogio::now() - CONEXAO_PARADA;
    for (Conexao* c : it->second) {
      if (c->refazer || c->conectando_desde > antes) continue;
      c->refazer = true;
      fechar_conexao(*c);
    }
  }

 private:
  static constexpr int SEM_GUARDAR = 64;
  // A loopback or local network connection is made in well under this; one still being made after
  // it waits for the kernel to send its SYN again.
  static constexpr auto CONEXAO_PARADA = milliseconds(250);
  struct Par {
    std::vector<std::unique_ptr<Conexao>> livres;
    bool ja_fechou = false;  // some kept connection of this peer was found closed
    int sem_guardar = 0;     // answers still to come whose connection is not kept
    std::optional<bool> mantem_dito;  // what the process-wide count was last told
  };
  void shutdown() override {
    por_par_.clear();
    fechadas_.clear();
  }
  std::map<std::string, Par> por_par_;
  std::vector<std::unique_ptr<Conexao>> fechadas_;
  std::map<std::string, std::vector<Conexao*>> conectando_;
};
asio::execution_context::id Ociosas::id;

// A connection on the list of those being made for as long as its making waits.
class EmConexao {
 public:
  EmConexao(Ociosas& o, const std::string& par, Conexao& c) : o_(o), par_(par), c_(c) {
    c_.conectando_desde = Relogio::now();
    c_.refazer = false;
    o_.conectando(par_, &c_);
  }
  ~EmConexao() { o_.conectou(par_, &c_); }
  EmConexao(const EmConexao&) = delete;
  EmConexao& operator=(const EmConexao&) = delete;

 private:
  Ociosas& o_;
  const std::string& par_;
  Conexao& c_;
};

// The time one wait may take: its own bound, cut by the whole call's deadline.
milliseconds limite(milliseconds espera, const std::optional<Relogio::time_point>& prazo) {
  if (!prazo) return espera;
  auto falta = std::chrono::duration_cast<milliseconds>(*prazo - Relogio::now());
  return std::max(milliseconds(0), std::min(espera, falta));
}

// The operation about to start on `c` must end within `espera`, and by the whole call's deadline
// at the latest: that very time, not the whole milliseconds left before it, so a call that runs
// out of its total time is told so, not that nothing came.
void vigiar(Conexao& c, milliseconds espera, const std::optional<Relogio::time_point>& prazo) {
  Vigia& v = *c.vigia;
  const auto agora = Relogio::now();
  v.limite = espera >= std::chrono::duration_cast<milliseconds>(Vigia::NADA - agora) ? Vigia::NADA - Relogio::duration(1)
                                                                                     : agora + espera;
  if (prazo) v.limite = std::min(v.limite, *prazo);
  v.esgotou = false;
  if (v.acorda > v.limite) esperar_prazo(c, v.limite);
}

[[noreturn]] void cancelado() { throw boost::system::system_error(asio::error::operation_aborted); }

ErroHttp tempo_de_conexao(const PedidoHttp& p) {
  return ErroHttp(ErroHttp::Tipo::tempo, "o tempo acabou",
                  "o tempo acabou (timed out: conexão não feita em " + std::to_string(p.tempo_conexao.count()) + " ms)");
}

// How one exchange ended, for the decision to try again on a fresh connection.
struct Falha {
  std::exception_ptr erro;
  bool antes_da_resposta = false;  // nothing of the answer arrived
};

#if !defined(_WIN32)
#if defined(SOCK_NONBLOCK) && defined(SOCK_CLOEXEC)
// Asio's record of a socket's state, reached through its own class: a socket made here is known
// to be non-blocking from the start, which Asio would otherwise find out by a system call.
struct AcessoAoSoquete : Soquete {
  static auto& estado(Soquete& s) { return (s.*(&AcessoAoSoquete::impl_)).get_implementation().state_; }
};

// A new socket, non-blocking and closed on exec from its creation: no system call to switch it,
// and no child process the program starts keeps the game's connection open.
bool abrir_soquete(Soquete& sock, const tcp& protocolo, boost::system::error_code& ec) {
  namespace ops = asio::detail::socket_ops;
  const int fd = ::socket(protocolo.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocolo.protocol());
  if (fd < 0) {
    ec = boost::system::error_code(errno, asio::error::get_system_category());
    return false;
  }
  sock.assign(protocolo, fd, ec);
  if (ec) {
    ::close(fd);
    return false;
  }
  // As open() leaves it, plus what the creation set: a stream, non-blocking as asked for, and the
  // program's own descriptor (not a duplicate, so closing it needs no word to the reactor).
  AcessoAoSoquete::estado(sock) = static_cast<ops::state_type>(ops::stream_oriented | ops::user_set_non_blocking);
  return true;
}
#else
bool abrir_soquete(Soquete& sock, const tcp& protocolo, boost::system::error_code& ec) {
  sock.open(protocolo, ec);
  if (!ec) sock.non_blocking(true, ec);
  return !ec;
}
#endif

// Starts a connection to an address as such without waiting for it: a loopback handshake is
// nearly always over when connect returns. False when connect failed at once (`ec` says why).
bool comecar_conexao(Soquete& sock, const tcp::endpoint& destino, bool desligar_nagle, boost::system::error_code& ec) {
  if (!abrir_soquete(sock, destino.protocol(), ec)) return false;
  if (desligar_nagle) sock.set_option(tcp::no_delay(true), ec);
  if (ec) return false;
  if (::connect(sock.native_handle(), destino.data(), static_cast<socklen_t>(destino.size())) == 0 ||
      errno == EINPROGRESS)
    return true;
  ec = boost::system::error_code(errno, asio::error::get_system_category());
  return false;
}

// Writes what a new socket takes at once of `pedido` and gives how much that was: the whole request
// nearly always, with no operation of the loop, whose completion is posted (one more turn of the
// loop and one more epoll_wait for every command). A socket still connecting takes it by the loop's
// write.
std::size_t enviar_ja(Soquete& s, const std::string& pedido) {
  boost::system::error_code ec;
  const std::size_t n = s.write_some(asio::buffer(pedido), ec);
  if (ec && ec != asio::error::would_block && ec != asio::error::try_again) throw boost::system::system_error(ec);
  return n;
}
#endif

// Connects the stream. For an address as such, off Windows, the request's first bytes go with
// the connection's end: they are sent as soon as it is made, the wait for it being the wait to
// send (under the connection's time), so the usual loopback connection costs no wait of its own
// (no readiness check, no turn of the loop). Returns how much of `pedido` was sent.
asio::awaitable<std::size_t> conectar(Conexao& c, Ociosas& ociosas, const Destino& d, const PedidoHttp& p,
                                      const std::optional<Relogio::time_point>& prazo,
                                      const std::string& pedido) {
  auto fechar = [&c] { fechar_conexao(c); };
  const FimDaVigia fim{c.vigia.get()};
  auto& s = c.sock;
  boost::system::error_code ec;
  std::size_t enviado = 0;
  try {
    if (d.endereco) {
      // An address as such (the game's is one): one connection attempt, without the walk over a
      // list of endpoints; made again when an answer of the same peer shows it takes connections
      // while this one still waits (the connection's time counts from the first attempt).
      const tcp::endpoint& destino = *d.endereco;
      const Relogio::time_point ate = Relogio::now() + p.tempo_conexao;
      for (;;) {
        const auto resta = std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(ate - Relogio::now()));
#if defined(_WIN32)
        static_cast<void>(pedido);  // sent by the exchange, as for a name
        EmConexao na_lista(ociosas, d.par, c);
        vigiar(c, resta, prazo);
        try {
          co_await nucleo::cortavel<void(boost::system::error_code)>(
              fechar, [&](auto h) { s.async_connect(destino, std::move(h)); }, fim);
          break;
        } catch (const boost::system::system_error&) {
          if (!c.refazer || nucleo::tarefa_cancelada()) throw;
        }
#else
        c.sem_atraso = pedido.size() > UM_SEGMENTO;
        if (!comecar_conexao(s, destino, c.sem_atraso, ec)) throw boost::system::system_error(ec);
        // The loopback handshake is nearly always over by now: the request goes at once.
        enviado = enviar_ja(s, pedido);
        if (enviado > 0) co_return enviado;
        // Still under way: a request always has its line, and the send is the wait for the connection.
        EmConexao na_lista(ociosas, d.par, c);
        vigiar(c, resta, prazo);
        try {
          enviado = co_await nucleo::cortavel<void(boost::system::error_code, std::size_t)>(
              fechar, [&](auto h) { s.async_write_some(asio::buffer(pedido), std::move(h)); }, fim);
          co_return enviado;
        } catch (const boost::system::system_error&) {
          if (!c.refazer || nucleo::tarefa_cancelada()) throw;
        }
#endif
      }
    } else {
      tcp::resolver resolvedor(s.get_executor());
      auto achados = co_await nucleo::cortavel<void(boost::system::error_code, tcp::resolver::results_type)>(
          [&resolvedor] { resolvedor.cancel(); },
          [&](auto h) { resolvedor.async_resolve(d.host, d.porta, std::move(h)); });
      vigiar(c, p.tempo_conexao, prazo);
      co_await nucleo::cortavel<void(boost::system::error_code, tcp::endpoint)>(
          fechar, [&](auto h) { asio::async_connect(s, achados, std::move(h)); }, fim);
    }
    c.sem_atraso = false;
    sem_atraso(c);
  } catch (const boost::system::system_error& e) {
    ec = e.code();
  }
  if (!ec) co_return enviado;
  if (ec == asio::error::operation_aborted) cancelado();
  if (ec == beast::error::timeout)
    throw tempo_de_conexao(p);
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again)
    throw ErroHttp(ErroHttp::Tipo::conexao, "não achei o endereço " + d.host,
                   "não achei o endereço " + d.host + " (Could not resolve host: " + d.host + ")");
  const std::string motivo = "não consegui conectar a " + d.host + ":" + d.porta;
  throw ErroHttp(ErroHttp::Tipo::conexao, motivo,
                 motivo + " (Failed to connect to " + d.host + " port " + d.porta + ": " + ec.message() + ")");
}

// A call of the loop waiting for a place, woken by the cancel of its timer. A call of this loop
// giving its place back cancels it at once; another thread hands the cancel to the loop itself, with
// no task's executor copied onto that thread. The timer, the wake-up and the flag are one record.
struct EsperaNoLaco : Vagas::Espera, std::enable_shared_from_this<EsperaNoLaco> {
  explicit EsperaNoLaco(asio::io_context& c) : contexto(c), relogio(c.get_executor()) {}
  void acordar() override {
    if (contexto.get_executor().running_in_this_thread()) {
      relogio.cancel();
      return;
    }
    asio::post(contexto, [fraco = weak_from_this()] {
      if (auto e = fraco.lock()) e->relogio.cancel();
    });
  }
  asio::io_context& contexto;
  Temporizador relogio;
  bool cortada = false;  // the task's cancellation ended the wait
};

// Waits for a place to open a new connection to the peer, within the connection's time; for a call
// that found none free at once (most find one, and make no waiter and no coroutine of this).
asio::awaitable<VagaTomada> esperar_vaga(const std::string& par, const PedidoHttp& p,
                                         const std::optional<Relogio::time_point>& prazo) {
  auto ex = co_await asio::this_coro::executor;
  auto& contexto = static_cast<asio::io_context&>(asio::query(ex, asio::execution::context));
  auto e = std::make_shared<EsperaNoLaco>(contexto);
  // The waiter leaves the queue however the wait ends, also when the loop is destroyed with this
  // call suspended: one left behind would be woken through a loop that is gone, and a place given
  // to it would never come back.
  struct NaFila {
    const std::string& par;
    std::shared_ptr<Vagas::Espera> e;
    bool fora = false;
    bool sair() {
      fora = true;
      return Vagas::global().desistir(par, e);
    }
    ~NaFila() {
      if (!fora && Vagas::global().desistir(par, e)) Vagas::global().soltar(par);
    }
  } fila{par, e};
  if (Vagas::global().tomar_ou_esperar(par, fila.e)) {
    fila.fora = true;
    co_return VagaTomada(par);
  }
  e->relogio.expires_after(limite(p.tempo_conexao, prazo));
  // Named before the co_await: GCC 12 destroys a temporary of a co_await expression twice, and this
  // one owns the waiter (released twice: a heap corrupted at a round's end on Windows).
  auto cortar = [e] {
    e->cortada = true;
    e->relogio.cancel();
  };
  try {
    // The wake-up cancels the timer: an ordinary end of the wait, so it completes without an error
    // (an exception per call against a peer that closes its connections); only the task's own
    // cancellation still ends it with operation_aborted.
    co_await nucleo::cortavel<void(boost::system::error_code)>(cortar, [&](auto h) {
      auto ex = asio::get_associated_executor(h);
      e->relogio.async_wait(asio::bind_executor(
          std::move(ex), [h = std::move(h)](boost::system::error_code) mutable { std::move(h)(boost::system::error_code{}); }));
    });
  } catch (const boost::system::system_error&) {
    // The task cancelled: handled below.
  }
  // Cancelled: leaving the turn, and giving back a place given meanwhile, is the guard's.
  if (e->cortada) cancelado();
  if (fila.sair()) co_return VagaTomada(par);
  throw tempo_de_conexao(p);
}

// The whole request as one buffer, made once per call: one send, without walking Beast's buffer
// views on every write. The head comes from the fields' own writer in one copy (the serializer's
// step-by-step walk cost a tenth of a command); the body, never chunked here, follows it.
std::string em_texto(const http::request<http::string_body>& req) {
  if (req.chunked()) throw ErroHttp(ErroHttp::Tipo::outro, "pedido HTTP inválido: corpo em partes");
  http::fields::writer cabeca(req.base(), req.version(), req.method());
  const auto partes = cabeca.get();
  const std::size_t n = beast::buffer_bytes(partes);
  std::string texto(n + req.body().size(), '\0');
  asio::buffer_copy(asio::buffer(texto.data(), n), partes);
  std::copy(req.body().begin(), req.body().end(), texto.begin() + static_cast<std::ptrdiff_t>(n));
  return texto;
}

// An answer read straight into what the call gives back: its status, its body and, only when the
// caller wants them, its fields as they came. Beast's parser does the reading (lengths, chunks,
// the connection's fate); no field is kept in a table of its own (the game channel, which reads
// only the status and the body, made and walked one for every command).
class LeitorResposta : public http::basic_parser<false> {
 public:
  LeitorResposta(RespostaHttp& r, bool campos) : r_(r), campos_(campos) {}

 private:
  void on_request_impl(http::verb, beast::string_view, beast::string_view, int, beast::error_code&) override {}
  void on_response_impl(int codigo, beast::string_view, int, beast::error_code&) override { r_.status = codigo; }
  void on_field_impl(http::field, beast::string_view nome, beast::string_view valor, beast::error_code&) override {
    if (campos_) r_.cabecalhos.emplace_back(std::string(nome), std::string(valor));
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& tamanho, beast::error_code&) override {
    // The parser has held the length to the body's limit already.
    if (tamanho) r_.corpo.reserve(static_cast<std::size_t>(*tamanho));
  }
  std::size_t on_body_impl(beast::string_view pedaco, beast::error_code&) override {
    r_.corpo.append(pedaco.data(), pedaco.size());
    return pedaco.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view pedaco, beast::error_code&) override {
    return on_body_impl(pedaco, ignorado_);
  }
  void on_finish_impl(beast::error_code&) override {}

  RespostaHttp& r_;
  const bool campos_;
  beast::error_code ignorado_;
};

// Sends the request and reads the answer on a connected stream. `manter` tells whether the
// connection may serve another call.
asio::awaitable<RespostaHttp> trocar(Conexao& c, const std::string& pedido, std::size_t ja_enviado, bool head,
                                     const PedidoHttp& p, const std::optional<Relogio::time_point>& prazo,
                                     bool& manter, Falha& falha) {
  auto fechar = [&c] { fechar_conexao(c); };
  const FimDaVigia fim{c.vigia.get()};
  auto& s = c.sock;
  auto& buf = c.buf;
  RespostaHttp r;
  LeitorResposta parser(r, !p.sem_cabecalhos);
  parser.header_limit(LIMITE_CABECA);
  parser.body_limit(p.limite_corpo);
  // The body parsed in the same step as the head when it came with it: otherwise the read ends at
  // the head, and the next one, finding the body already read, posts its completion (one more turn
  // of the loop and one more epoll_wait for every answer).
  parser.eager(true);
  if (head) parser.skip(true);
  buf.clear();
  boost::system::error_code ec;
  bool enviado = false;
  try {
    // What the connection's making sent already is not sent again. The rest goes by the loop's
    // write, not at once as a new connection's request does: on a kept connection the read that
    // follows tries the socket first, and after the turn of the loop the write's completion takes
    // the answer is most often there; written at once, that try found nothing every time.
    if (ja_enviado < pedido.size()) {
      sem_atraso(c);
      vigiar(c, p.tempo_sem_dados, prazo);
      co_await nucleo::cortavel<void(boost::system::error_code, std::size_t)>(
          fechar,
          [&](auto h) {
            asio::async_write(s, asio::buffer(pedido.data() + ja_enviado, pedido.size() - ja_enviado), std::move(h));
          },
          fim);
    }
    enviado = true;
    while (!parser.is_done()) {
      vigiar(c, p.tempo_sem_dados, prazo);
      co_await nucleo::cortavel<void(boost::system::error_code, std::size_t)>(
          fechar, [&](auto h) { http::async_read_some(s, buf, parser, std::move(h)); }, fim);
    }
  } catch (const boost::system::system_error& e) {
    ec = e.code();
  }
  if (ec) {
    if (ec == asio::error::operation_aborted) cancelado();
    falha.antes_da_resposta = !parser.got_some();
    // The answer had begun when it stopped: the peer took the request.
    const bool comecou = enviado && parser.got_some();
    using T = ErroHttp::Tipo;
    try {
      if (ec == beast::error::timeout) {
        const bool total = prazo && Relogio::now() >= *prazo;
        ErroHttp e(T::tempo, "o tempo acabou",
                   total ? "o tempo acabou (timed out: a chamada passou do tempo total)"
                         : "o tempo acabou (timed out: nada recebido em " + std::to_string(p.tempo_sem_dados.count()) +
                               " ms)");
        if (comecou) e.marcar_cortada();
        throw e;
      }
      if (ec == http::error::body_limit)
        throw ErroHttp(T::limite, texto_limite(p.limite_corpo));
      if (ec == http::error::header_limit)
        throw ErroHttp(T::outro, "cabeçalho da resposta grande demais");
      if (!enviado)
        throw ErroHttp(T::conexao, "a conexão caiu ao enviar", "a conexão caiu ao enviar (Send failure: " + ec.message() + ")");
      if (ec == http::error::end_of_stream)
        throw ErroHttp(T::conexao, "o outro lado fechou a conexão sem responder",
                       "o outro lado fechou a conexão sem responder (Empty reply from server)");
      // Closed before the declared length, or a body in parts without its last part.
      if (ec == http::error::partial_message)
        throw ErroHttp(T::outro, "a resposta veio cortada", "a resposta veio cortada (" + ec.message() + ")").marcar_cortada();
      if (ec.category() == http::make_error_code(http::error::bad_version).category())
        throw ErroHttp(T::outro, "resposta HTTP inválida", "resposta HTTP inválida (" + ec.message() + ")");
      if (comecou)
        throw ErroHttp(T::conexao, "a resposta veio cortada", "a resposta veio cortada (Recv failure: " + ec.message() + ")")
            .marcar_cortada();
      throw ErroHttp(T::conexao, "a conexão caiu ao receber", "a conexão caiu ao receber (Recv failure: " + ec.message() + ")");
    } catch (...) {
      falha.erro = std::current_exception();
    }
    co_return RespostaHttp{};
  }
  // What the parser saw of the connection's fate while it read the head (no second walk over the
  // Connection header); an answer that ended with the peer's close never leaves the connection kept.
  manter = parser.keep_alive() && buf.size() == 0;
  // A long answer's room is not kept with an idle connection.
  if (buf.capacity() > BUFFER_GUARDADO) buf.shrink_to_fit();
  co_return r;
}

std::atomic<std::size_t> em_andamento{0};

struct ContaEmAndamento {
  ContaEmAndamento() { ++em_andamento; }
  ~ContaEmAndamento() { --em_andamento; }
  ContaEmAndamento(const ContaEmAndamento&) = delete;
  ContaEmAndamento& operator=(const ContaEmAndamento&) = delete;
};

// Two vector searches (find_first_of searched the two-byte set once per byte of the text).
bool linha_limpa(std::string_view s) {
  return s.find('\r') == std::string_view::npos && s.find('\n') == std::string_view::npos;
}

// The last address read on this thread: the game channel sends every command to the same one.
// Shared, not copied: a call keeps its own while another call on the thread reads a new address.
struct UltimoDestino {
  std::string url;
  std::shared_ptr<const Destino> destino;  // none for an address this client does not take
  bool local = false;
};

const UltimoDestino& destino_de(const std::string& url) {
  thread_local std::optional<UltimoDestino> ultimo;
  if (!ultimo || ultimo->url != url) {
    auto destino = ler_destino(url);
    const bool local = destino && endereco_local(url);
    ultimo = UltimoDestino{url, destino ? std::make_shared<const Destino>(std::move(*destino)) : nullptr, local};
  }
  return *ultimo;
}

// Headers whose value Beast's request rewrites (the body's length, the connection's fate, the
// host): a request that sets one of them itself is written by Beast, as it always was.
bool cabecalho_reescrito(std::string_view nome) {
  for (std::string_view r : {"content-length", "transfer-encoding", "connection", "host"})
    if (nucleo::igual_ascii_sem_caixa(nome, r)) return true;
  return false;
}

constexpr std::string_view CONTENT_TYPE = "Content-Type";

// The request's text and whether it is a HEAD, checked: a line break in a header would let a
// value write headers of its own. Built outside the coroutine, which only sends it.
std::pair<std::string, bool> montar_pedido(PedidoHttp& p, const Destino& d) {
  if (!linha_limpa(p.metodo) || !linha_limpa(d.alvo))
    throw ErroHttp(ErroHttp::Tipo::endereco, "endereço inválido: " + p.url);
  // Beast's own rules for the methods met here: a body's length is written when the body is not
  // empty, or for OPTIONS, PUT and POST also when it is. Any other method is left to Beast.
  bool direto = false;
  for (std::string_view m : {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "OPTIONS"}) direto = direto || p.metodo == m;
  const bool com_tamanho =
      p.corpo && (!p.corpo->empty() || p.metodo == "OPTIONS" || p.metodo == "PUT" || p.metodo == "POST");
  std::size_t tamanho = p.metodo.size() + d.alvo.size() + d.cabecalho_host.size() + 48 + (p.corpo ? p.corpo->size() : 0);
  if (!linha_limpa(p.tipo_conteudo)) throw ErroHttp(ErroHttp::Tipo::outro, "cabeçalho inválido: Content-Type");
  if (!p.tipo_conteudo.empty()) tamanho += CONTENT_TYPE.size() + p.tipo_conteudo.size() + 4;
  for (const auto& [nome, valor] : p.cabecalhos) {
    if (nome.empty() || !linha_limpa(nome) || !linha_limpa(valor) || nome.find(':') != std::string::npos)
      throw ErroHttp(ErroHttp::Tipo::outro, "cabeçalho inválido: " + nucleo::cortar(nome, 40));
    direto = direto && !cabecalho_reescrito(nome);
    tamanho += nome.size() + valor.size() + 4;
  }
  if (direto) {
    // The bytes Beast's request would write for these fields, in one allocation: every game
    // command is one such request, and the request object's fields cost an allocation each.
    std::string texto;
    texto.reserve(tamanho);
    // The fixed pieces as views: their lengths are known here, not counted for every command.
    using namespace std::string_view_literals;
    texto.append(p.metodo).append(" "sv).append(d.alvo).append(" HTTP/1.1\r\nHost: "sv);
    texto.append(d.cabecalho_host).append("\r\n"sv);
    if (!p.tipo_conteudo.empty()) texto.append(CONTENT_TYPE).append(": "sv).append(p.tipo_conteudo).append("\r\n"sv);
    for (const auto& [nome, valor] : p.cabecalhos) texto.append(nome).append(": "sv).append(valor).append("\r\n"sv);
    if (com_tamanho) texto.append("Content-Length: "sv).append(std::to_string(p.corpo->size())).append("\r\n"sv);
    texto.append("\r\n"sv);
    if (p.corpo) texto.append(*p.corpo);
    return {std::move(texto), p.metodo == "HEAD"};
  }
  http::request<http::string_body> req;
  req.method_string(p.metodo);
  req.target(d.alvo);
  req.version(11);
  req.set(http::field::host, d.cabecalho_host);
  if (!p.tipo_conteudo.empty()) req.insert(CONTENT_TYPE, p.tipo_conteudo);
  for (const auto& [nome, valor] : p.cabecalhos) req.insert(nome, valor);
  if (p.corpo) {
    req.body() = std::move(*p.corpo);
    req.prepare_payload();
  }
  req.keep_alive(true);
  return {em_texto(req), req.method() == http::verb::head};
}

}  // namespace

bool http_no_laco_atende(const PedidoHttp& pedido) {
  return !pedido.seguir_redirecionamentos && destino_de(pedido.url).local;
}

asio::awaitable<RespostaHttp> http_no_laco(PedidoHttp p) {
  std::shared_ptr<const Destino> d = destino_de(p.url).destino;
  if (!d) throw ErroHttp(ErroHttp::Tipo::endereco, "endereço inválido: " + p.url);
  std::optional<Relogio::time_point> prazo;
  if (p.tempo_total) prazo = Relogio::now() + *p.tempo_total;

  const auto [pedido, head] = montar_pedido(p, *d);

  ContaEmAndamento conta;
  auto ex = co_await asio::this_coro::executor;
  auto& contexto = static_cast<asio::io_context&>(asio::query(ex, asio::execution::context));
  auto& ociosas = asio::use_service<Ociosas>(contexto);
  const std::string& par = d->par;
  for (int tentativa = 0;; ++tentativa) {
    // The second try goes on a fresh connection: the other kept ones may be as dead as the first.
    std::unique_ptr<Conexao> s = tentativa == 0 ? ociosas.tomar(par) : nullptr;
    VagaTomada vaga;
    if (!s) {
      if (Vagas::global().tomar_ou_esperar(par)) {
        vaga = VagaTomada(par);
      } else {
        vaga = co_await esperar_vaga(par, p, prazo);
        // While this call waited, another may have left a kept connection.
        if (tentativa == 0) s = ociosas.tomar(par);
        if (s) vaga.soltar();
      }
    }
    const bool reusada = s != nullptr;
    std::size_t ja_enviado = 0;
    if (!s) {
      // Made on the loop itself, not on this task's executor: the connection outlives the task.
      s = ociosas.nova(contexto);
      ja_enviado = co_await conectar(*s, ociosas, *d, p, prazo, pedido);
    }
    bool manter = false;
    Falha falha;
    RespostaHttp r = co_await trocar(*s, pedido, ja_enviado, head, p, prazo, manter, falha);
    vaga.soltar();
    if (!falha.erro) {
      // Only a connection that served a second exchange proves the peer keeps them: a peer that
      // answers HTTP/1.1 without a word on the connection and then closes it implies it keeps it,
      // and lifted the cap on new connections (its small listen queue then overflowed).
      if (!manter || reusada) ociosas.respondeu(par, manter);
      ociosas.refazer_conexoes(par);
      if (manter)
        ociosas.devolver(par, std::move(s));
      else
        ociosas.reciclar(std::move(s));
      r.url_final = std::move(p.url);
      co_return r;
    }
    // A kept connection the peer closed while it sat idle: the request never reached it.
    if (reusada && falha.antes_da_resposta && tentativa == 0) {
      bool tempo = false;
      try {
        std::rethrow_exception(falha.erro);
      } catch (const ErroHttp& e) {
        tempo = e.tipo() == ErroHttp::Tipo::tempo;
      }
      if (!tempo) {
        ociosas.fechou_calado(par);
        continue;
      }
    }
    std::rethrow_exception(falha.erro);
  }
}

RespostaHttp http_executar_com_vaga(const PedidoHttp& pedido) {
  std::shared_ptr<const Destino> d = destino_de(pedido.url).destino;
  if (!d || !destino_de(pedido.url).local) return http_executar(pedido);
  if (!Vagas::global().tomar_bloqueando(d->par, Relogio::now() + pedido.tempo_conexao))
    throw tempo_de_conexao(pedido);
  VagaTomada vaga(d->par);
  return http_executar(pedido);
}

std::size_t http_no_laco_em_andamento() { return em_andamento.load(); }

std::size_t http_no_laco_ociosas() {
  auto* laco = nucleo::Laco::deste_thread();
  if (!laco) return 0;
  return asio::use_service<Ociosas>(laco->io()).total();
}

}  // namespace plataforma
