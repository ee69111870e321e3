// Beast's WebSocket over Asio's TLS stream, on the loop; the only LivePix file with Beast in it.
#include "principal/livepix/wss_livepix.hpp"

#include <openssl/ssl.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "nucleo/cortavel.hpp"
#include "nucleo/sincronia.hpp"
#include "plataforma/certificados.hpp"

namespace principal::livepix {

namespace {

namespace asio_lp = boost::asio;
namespace beast_lp = boost::beast;
namespace ws_lp = boost::beast::websocket;
using tcp_lp = boost::asio::ip::tcp;

// A message read, or how the reading ended.
using ItemCanal = std::variant<std::string, std::exception_ptr>;

struct EstadoWss {
  asio_lp::ssl::context tls{asio_lp::ssl::context::tls_client};
  std::unique_ptr<ws_lp::stream<beast_lp::ssl_stream<beast_lp::tcp_stream>>> ws;
  nucleo::Fila<ItemCanal> fila{16};  // the reader waits while the channel is behind
  nucleo::Tarefa leitor;
  bool acabou = false;    // the reader ended
  bool fechando = false;  // fechar() was called
  void fechar_socket() {
    if (!ws) return;
    boost::system::error_code ig;
    beast_lp::get_lowest_layer(*ws).socket().close(ig);
  }
};

// Reads every frame into the queue until the connection ends, then queues how it ended.
nucleo::awaitable<void> ler_quadros(std::shared_ptr<EstadoWss> e) {
  std::exception_ptr fim;
  for (;;) {
    beast_lp::flat_buffer buf;
    try {
      // Named first: a temporary with a destructor inside a co_await expression is not safe here.
      auto ler = nucleo::cortavel<void(boost::system::error_code, std::size_t)>(
          [e] { e->fechar_socket(); }, [&](auto h) { e->ws->async_read(buf, std::move(h)); });
      co_await std::move(ler);
    } catch (...) {
      fim = std::current_exception();
    }
    if (fim || e->fechando) break;
    auto por_na_fila = e->fila.put(ItemCanal(beast_lp::buffers_to_string(buf.data())));
    co_await std::move(por_na_fila);
  }
  e->acabou = true;
  if (fim && !e->fila.cheia()) e->fila.put_nowait(ItemCanal(fim));
}

class ConexaoWss final : public ConexaoCanal {
 public:
  explicit ConexaoWss(std::shared_ptr<EstadoWss> e) : e_(std::move(e)) {}
  ~ConexaoWss() override {
    // fechar() is the normal way out; a connection dropped without it still closes its socket,
    // and its reader then ends on its own.
    e_->fechar_socket();
  }

  nucleo::awaitable<void> enviar(std::string bytes) override {
    auto e = e_;
    if (e->acabou) throw std::runtime_error("a conexão com o canal do LivePix acabou");
    auto escrever = nucleo::cortavel<void(boost::system::error_code, std::size_t)>(
        [e] { e->fechar_socket(); }, [&](auto h) { e->ws->async_write(asio_lp::buffer(bytes), std::move(h)); });
    co_await std::move(escrever);
  }

  nucleo::awaitable<std::optional<std::string>> receber(double segundos) override {
    auto e = e_;
    if (e->acabou && e->fila.vazia()) throw std::runtime_error("a conexão com o canal do LivePix acabou");
    ItemCanal item;
    try {
      auto pegar = e->fila.get();
      auto com_prazo = nucleo::com_prazo(std::move(pegar), segundos);
      item = co_await std::move(com_prazo);
    } catch (const nucleo::TempoEsgotado&) {
      co_return std::nullopt;
    }
    if (auto* falha = std::get_if<std::exception_ptr>(&item)) {
      e->acabou = true;
      std::rethrow_exception(*falha);
    }
    co_return std::move(std::get<std::string>(item));
  }

  nucleo::awaitable<void> fechar() override {
    auto e = e_;
    e->fechando = true;
    e->fechar_socket();
    // A reader waiting for room in the queue gets it, sees the end and stops.
    e->fila.limpar();
    if (e->leitor.valida()) {
      auto fim = e->leitor.aguardar_fim();
      co_await std::move(fim);
    }
  }

 private:
  std::shared_ptr<EstadoWss> e_;
};

// Closes the socket when the opening takes longer than `prazo`.
nucleo::awaitable<void> vigiar_abertura(std::shared_ptr<EstadoWss> e, double prazo, std::shared_ptr<bool> venceu) {
  co_await nucleo::dormir(prazo);
  *venceu = true;
  e->fechar_socket();
}

}  // namespace

nucleo::awaitable<std::unique_ptr<ConexaoCanal>> abrir_canal_wss(std::string host, std::string caminho,
                                                                std::string origem, double prazo, RedeLivePix rede) {
  auto ex = co_await asio_lp::this_coro::executor;
  auto e = std::make_shared<EstadoWss>();
  e->tls.set_verify_mode(asio_lp::ssl::verify_peer);
  if (rede.arquivo_ca.empty())
    plataforma::confiar_nas_raizes_do_sistema(e->tls.native_handle());
  else
    e->tls.load_verify_file(rede.arquivo_ca);
  e->ws = std::make_unique<ws_lp::stream<beast_lp::ssl_stream<beast_lp::tcp_stream>>>(ex, e->tls);
  auto& tls = e->ws->next_layer();
  if (!SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
    throw std::runtime_error("o nome do servidor do LivePix não serve para TLS: " + host);
  tls.set_verify_callback(asio_lp::ssl::host_name_verification(host));
  e->ws->read_message_max(LP_QUADRO_MAXIMO);
  e->ws->set_option(ws_lp::stream_base::decorator([origem](ws_lp::request_type& req) {
    req.set(beast_lp::http::field::origin, origem);
  }));

  auto venceu = std::make_shared<bool>(false);
  nucleo::Tarefa vigia = nucleo::spawn(vigiar_abertura(e, prazo, venceu), nullptr, "livepix_canal_abrir");
  std::exception_ptr falha;
  try {
    tcp_lp::resolver resolvedor(ex);
    tcp_lp::resolver::results_type destinos;
    auto fechar = [e] { e->fechar_socket(); };
    if (auto it = rede.portas.find(host); it != rede.portas.end()) {
      destinos = tcp_lp::resolver::results_type::create(
          tcp_lp::endpoint(asio_lp::ip::make_address("127.0.0.1"), it->second), host, std::to_string(it->second));
    } else {
      auto resolver = nucleo::cortavel<void(boost::system::error_code, tcp_lp::resolver::results_type)>(
          [&resolvedor] { resolvedor.cancel(); }, [&](auto h) { resolvedor.async_resolve(host, "443", std::move(h)); });
      destinos = co_await std::move(resolver);
    }
    auto conectar = nucleo::cortavel<void(boost::system::error_code, tcp_lp::endpoint)>(
        fechar, [&](auto h) { beast_lp::get_lowest_layer(*e->ws).async_connect(destinos, std::move(h)); });
    co_await std::move(conectar);
    auto tls_aperto = nucleo::cortavel<void(boost::system::error_code)>(
        fechar, [&](auto h) { e->ws->next_layer().async_handshake(asio_lp::ssl::stream_base::client, std::move(h)); });
    co_await std::move(tls_aperto);
    auto ws_aperto = nucleo::cortavel<void(boost::system::error_code)>(
        fechar, [&](auto h) { e->ws->async_handshake(host, caminho, std::move(h)); });
    co_await std::move(ws_aperto);
  } catch (...) {
    falha = std::current_exception();
  }
  vigia.cancelar();
  {
    auto fim = vigia.aguardar_fim();
    co_await std::move(fim);
  }
  if (falha) {
    e->fechar_socket();
    if (*venceu && !nucleo::tarefa_cancelada())
      throw std::runtime_error("timed out (o canal do LivePix não abriu em " + std::to_string(static_cast<int>(prazo)) +
                               " s)");
    std::rethrow_exception(falha);
  }
  e->ws->binary(true);
  e->leitor = nucleo::spawn(ler_quadros(e), nullptr, "livepix_canal_leitor");
  co_return std::make_unique<ConexaoWss>(e);
}

}  // namespace principal::livepix
