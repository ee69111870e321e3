// Opens the alert channel: the connection, Asio's TLS handshake and Beast's WebSocket handshake, on
// the loop. The open connection's reads and writes are in wss_livepix_conexao.cpp.
#include "principal/livepix/wss_livepix.hpp"

#include <openssl/ssl.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include "nucleo/cortavel.hpp"
#include "plataforma/certificados.hpp"
#include "principal/livepix/wss_livepix_estado.hpp"

namespace principal::livepix {

namespace {

namespace asio_lp = boost::asio;
namespace beast_lp = boost::beast;
namespace ws_lp = boost::beast::websocket;
using tcp_lp = boost::asio::ip::tcp;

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
  e->ws = std::make_unique<StreamWss>(ex, e->tls);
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
  co_return conexao_wss_aberta(e);
}

}  // namespace principal::livepix
