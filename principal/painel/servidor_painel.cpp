// The HTTP layer: accepting, one thread per connection, the request header read by Beast, the
// connection's time limits, and the HTTP layer's own error replies.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>

#include "nucleo/cripto.hpp"
#include "nucleo/threads.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/escuta.hpp"
#include "plataforma/soquete_prazo.hpp"
#include "principal/painel/handler_painel.hpp"

namespace principal {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t MAX_CABECALHO = 65536;

bool nome_igual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The body is read by hand, up to each route's limit: the framing headers are taken out of what
// the parser sees (it would otherwise judge them itself) and handed to the routes as they came.
std::string sem_enquadramento(std::string_view bloco,
                              std::vector<std::pair<std::string, std::string>>& tirados) {
  std::string r;
  std::size_t i = 0;
  while (i < bloco.size()) {
    std::size_t f = bloco.find("\r\n", i);
    std::size_t fim = f == std::string_view::npos ? bloco.size() : f + 2;
    std::string_view linha = bloco.substr(i, fim - i);
    std::size_t dp = linha.find(':');
    std::string_view nome = dp == std::string_view::npos ? std::string_view() : linha.substr(0, dp);
    if (i > 0 && (nome_igual(nome, "Content-Length") || nome_igual(nome, "Transfer-Encoding"))) {
      std::string valor(linha.substr(dp + 1));
      while (!valor.empty() && (valor.back() == '\n' || valor.back() == '\r')) valor.pop_back();
      tirados.emplace_back(std::string(nome), nucleo::strip(valor, " \t"));
    } else {
      r.append(linha);
    }
    i = fim;
  }
  return r;
}

using RelogioPedido = std::chrono::steady_clock;

// Reads give up at the request's deadline, counted from the accept, whatever the pace of the
// bytes; each wait for progress is also bounded by the idle time. Writes have the idle time only.
class FluxoSoquete final : public FluxoPainel {
 public:
  FluxoSoquete(std::intptr_t fd, double ocioso, RelogioPedido::time_point limite, double corpo_bytes_s = 0)
      : fd_(fd), ocioso_(ocioso), limite_(limite), corpo_bytes_s_(corpo_bytes_s) {}
  std::size_t ler(char* d, std::size_t n) override {
    const double resta = std::chrono::duration<double>(limite_ - RelogioPedido::now()).count();
    if (resta <= 0) throw plataforma::PrazoSoquete();
    return plataforma::ler_com_prazo(fd_, d, n, std::min(ocioso_, resta));
  }
  void escrever(std::string_view b) override { plataforma::escrever_com_prazo(fd_, b, ocioso_); }
  void escrever(std::string_view a, std::string_view b) override { plataforma::escrever_com_prazo(fd_, a, b, ocioso_); }
  void corpo_esperado(std::size_t n) override {
    if (corpo_bytes_s_ > 0)
      limite_ += std::chrono::duration_cast<RelogioPedido::duration>(std::chrono::duration<double>(n / corpo_bytes_s_));
  }

 private:
  std::intptr_t fd_;
  double ocioso_;
  RelogioPedido::time_point limite_;
  double corpo_bytes_s_;
};

// Headers that may come once only: two Hosts or two Origins leave the checks guessing which one
// counts, and two lengths leave the body's end undecided.
bool cabecalho_repetido(const std::vector<std::pair<std::string, std::string>>& cab) {
  for (std::string_view nome : {"Host", "Origin", "Content-Length"}) {
    int n = 0;
    for (const auto& c : cab) n += nome_igual(c.first, nome);
    if (n > 1) return true;
  }
  return false;
}

}  // namespace

void atender_conexao(FluxoPainel& fluxo, const ConexaoPainel& conexao, const ProdutoresPainel& p) {
  try {
    std::string buf;
    std::size_t fim = std::string::npos;
    char tmp[4096];  // small: every request thread starts on a fresh stack
    while ((fim = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > MAX_CABECALHO) {
        PainelHandler(fluxo, conexao, p, {}).erro_http(400);
        return;
      }
      std::size_t n = fluxo.ler(tmp, sizeof tmp);
      if (n == 0) return;  // closed before a whole header: nothing to answer
      buf.append(tmp, n);
    }
    PedidoPainel pedido;
    std::vector<std::pair<std::string, std::string>> tirados;
    std::string bloco = sem_enquadramento(std::string_view(buf).substr(0, fim + 4), tirados);
    pedido.sobra = buf.substr(fim + 4);
    http::request_parser<http::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(MAX_CABECALHO + 4));
    boost::beast::error_code ec;
    parser.put(asio::buffer(bloco), ec);
    if (ec || !parser.is_header_done()) {
      PainelHandler(fluxo, conexao, p, std::move(pedido)).erro_http(400);
      return;
    }
    const auto& msg = parser.get();
    pedido.metodo = std::string(msg.method_string());
    pedido.alvo = std::string(msg.target());
    for (const auto& f : msg) pedido.cabecalhos.emplace_back(std::string(f.name_string()), std::string(f.value()));
    for (auto& t : tirados) pedido.cabecalhos.push_back(std::move(t));
    if (cabecalho_repetido(pedido.cabecalhos)) {
      PainelHandler(fluxo, conexao, p, std::move(pedido)).erro_http(400);
      return;
    }
    std::string metodo = pedido.metodo;
    PainelHandler h(fluxo, conexao, p, std::move(pedido));
    if (metodo == "GET" || metodo == "HEAD") h.do_GET();
    else if (metodo == "POST") h.do_POST();
    else h.erro_http(501);
  } catch (...) {
    // A connection that failed or went silent ends here; the server goes on.
  }
}

struct ServidorPainel::Impl : std::enable_shared_from_this<ServidorPainel::Impl> {
  OpcoesServidorPainel op;
  std::shared_ptr<const ProdutoresPainel> prod;
  asio::io_context io;
  tcp::acceptor ac{io};
  int porta = 0;
  std::atomic<bool> parando{false};
  std::thread aceitador;
  std::mutex m;
  std::condition_variable cv;
  int ativos = 0;
  std::map<std::string, int> por_endereco;
  std::set<std::intptr_t> abertos;  // the sockets of requests under way (the stop may interrupt them)
  static inline thread_local const Impl* servindo = nullptr;  // the server whose request this thread runs

  void aceitar() {
    auto self = shared_from_this();
    while (!parando) {
      {
        std::unique_lock l(m);
        cv.wait(l, [&] { return ativos < op.max_pedidos || parando; });
      }
      if (parando) break;
      // A plain blocking socket: the request thread reads and writes it itself, so no event loop
      // needs to watch it (Asio's socket would register and unregister it for nothing).
      std::string ip;
      std::intptr_t s = -1;
      try {
        s = plataforma::aceitar_conexao(static_cast<std::intptr_t>(ac.native_handle()), ip);
      } catch (const std::system_error&) {
        if (parando) break;
        // Out of descriptors and the like: give the system a moment instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (parando) {
        plataforma::fechar_soquete(s);
        break;
      }
      {
        std::lock_guard g(m);
        if (op.lan && por_endereco[ip] >= op.max_por_endereco) {
          plataforma::fechar_soquete(s);
          continue;
        }
        ++ativos;
        if (op.lan) ++por_endereco[ip];
        abertos.insert(s);
      }
      try {
        const auto aceito = RelogioPedido::now();
        nucleo::iniciar_thread(op.lan ? "celular-pedido" : "painel-pedido", [self, s, ip, aceito] {
          servindo = self.get();
          self->atender(s, ip, aceito);
          // What the crypto library keeps for this thread goes now, while the stop still counts the
          // request: a thread left to end after the process began to exit loses it to the library's
          // own clean-up.
          nucleo::soltar_cripto_da_thread();
          self->terminou(ip);
        }).detach();
      } catch (...) {
        fechar(s);
        terminou(ip);
      }
    }
  }

  void atender(std::intptr_t fd, const std::string& ip, RelogioPedido::time_point aceito) {
    FluxoSoquete f(fd, op.ocioso_s, aceito + std::chrono::duration_cast<RelogioPedido::duration>(
                                                  std::chrono::duration<double>(op.prazo_pedido_s)),
                   op.corpo_bytes_s);
    ConexaoPainel c{ip, op.lan, this};
    atender_conexao(f, c, *prod);
    // HTTP/1.0: the reply ends at the close. What the client still sends (a body past its limit)
    // is read and dropped for a moment, so the close does not reset the reply away.
    plataforma::encerrar_envio(fd);
    try {
      const double dreno = op.prazo_dreno_s;
      FluxoSoquete resto(fd, dreno, RelogioPedido::now() + std::chrono::duration_cast<RelogioPedido::duration>(
                                                        std::chrono::duration<double>(dreno)));
      char lixo[4096];
      for (std::size_t total = 0, n; total < (1u << 20) && (n = resto.ler(lixo, sizeof lixo)) > 0;) total += n;
    } catch (...) {
    }
    fechar(fd);
  }

  // Out of the set before the close, under the lock: the stop never interrupts a number the
  // system has already given to another socket.
  void fechar(std::intptr_t fd) {
    std::lock_guard g(m);
    abertos.erase(fd);
    plataforma::fechar_soquete(fd);
  }

  // Requests under way get a second to finish; then their sockets are interrupted and they get
  // another. The program's parts their handlers call may go right after the stop.
  void esperar_pedidos() {
    if (servindo == this) return;  // stopped from one of its own requests: that one is still running
    std::unique_lock l(m);
    if (cv.wait_for(l, std::chrono::seconds(1), [&] { return ativos == 0; })) return;
    for (std::intptr_t fd : abertos) plataforma::interromper_soquete(fd);
    cv.wait_for(l, std::chrono::seconds(1), [&] { return ativos == 0; });
  }

  void terminou(const std::string& ip) {
    {
      std::lock_guard g(m);
      --ativos;
      if (op.lan && --por_endereco[ip] <= 0) por_endereco.erase(ip);
    }
    cv.notify_all();
  }
};

ServidorPainel::ServidorPainel(OpcoesServidorPainel opcoes, std::shared_ptr<const ProdutoresPainel> produtores)
    : impl_(std::make_shared<Impl>()) {
  impl_->op = std::move(opcoes);
  impl_->prod = std::move(produtores);
  tcp::endpoint ep(asio::ip::make_address(impl_->op.host), static_cast<unsigned short>(impl_->op.porta));
  auto& ac = impl_->ac;
  ac.open(ep.protocol());
  plataforma::preparar_escuta(static_cast<std::intptr_t>(ac.native_handle()));
  ac.bind(ep);
  ac.listen(128);
  impl_->porta = ac.local_endpoint().port();
}

ServidorPainel::~ServidorPainel() { parar(); }

int ServidorPainel::porta() const { return impl_->porta; }
bool ServidorPainel::lan() const { return impl_->op.lan; }
const void* ServidorPainel::identidade() const { return impl_.get(); }

int ServidorPainel::em_andamento() const {
  std::lock_guard g(impl_->m);
  return impl_->ativos;
}

void ServidorPainel::servir() {
  auto i = impl_;
  impl_->aceitador = nucleo::iniciar_thread(impl_->op.nome, [i] { i->aceitar(); });
}

void ServidorPainel::parar() {
  if (impl_->parando.exchange(true)) return;
  impl_->cv.notify_all();
  // A blocked accept wakes for a connection of our own.
  boost::system::error_code ec;
  {
    tcp::socket s(impl_->io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(impl_->porta)), ec);
  }
  if (impl_->aceitador.joinable()) {
    if (impl_->aceitador.get_id() == std::this_thread::get_id()) impl_->aceitador.detach();
    else impl_->aceitador.join();
  }
  impl_->ac.close(ec);
  impl_->esperar_pedidos();
}

}  // namespace principal
