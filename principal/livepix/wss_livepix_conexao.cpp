// The open alert channel: its reader and its sends and receives over Beast's WebSocket.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "nucleo/cortavel.hpp"
#include "nucleo/sincronia.hpp"
#include "principal/livepix/wss_livepix_estado.hpp"

namespace principal::livepix {

namespace {

namespace asio_lp = boost::asio;
namespace beast_lp = boost::beast;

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
    auto por_na_fila = e->fila.put(ItemCanalWss(beast_lp::buffers_to_string(buf.data())));
    co_await std::move(por_na_fila);
  }
  e->acabou = true;
  if (fim && !e->fila.cheia()) e->fila.put_nowait(ItemCanalWss(fim));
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
    ItemCanalWss item;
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

}  // namespace

std::unique_ptr<ConexaoCanal> conexao_wss_aberta(std::shared_ptr<EstadoWss> e) {
  e->ws->binary(true);
  e->leitor = nucleo::spawn(ler_quadros(e), nullptr, "livepix_canal_leitor");
  return std::make_unique<ConexaoWss>(e);
}

}  // namespace principal::livepix
