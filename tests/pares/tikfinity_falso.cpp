#include "pares/tikfinity_falso.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "apoio/soquete.hpp"
#include "pares/escuta_queda.hpp"

namespace pares {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct TikFinityFalso::Estado {
  asio::io_context io;
  tcp::acceptor aceitador{io};
  mutable std::mutex m;
  mutable std::condition_variable cv;
  // The fake only writes: the client's frames are never read, so one mutex serialises all use.
  std::unique_ptr<websocket::stream<tcp::socket>> atual;
  // The earlier connections still open when every connection is kept (oldest first).
  std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> anteriores;
  bool todas = false;
  int conexoes = 0;
  bool parando = false;
  EscutaQueCai escuta{aceitador, 16};
  bool recusando = false;
  int recusadas = 0;
  bool derrubando_ao_ligar = false;
  std::string quadro_ao_ligar;  // sent before that drop, when not empty
  std::optional<apoio::Soquete> aceitando;  // the connection whose handshake is under way
  // Streams in their close handshake: it waits for the client's answer, so it runs apart.
  std::vector<std::shared_ptr<websocket::stream<tcp::socket>>> fechando;
  std::vector<std::thread> threads_fechando;
};

TikFinityFalso::TikFinityFalso() : estado_(std::make_shared<Estado>()) {
  estado_->escuta.abrir();
  porta_ = estado_->escuta.porta();
  aceitador_ = std::thread([e = estado_] {
    for (;;) {
      tcp::socket s(e->io);
      beast::error_code ec;
      e->aceitador.accept(s, ec);
      {
        std::unique_lock lk(e->m);
        if (e->parando) return;
        if (e->escuta.se_caiu(lk, e->cv, s, [&] { return e->parando; })) {
          if (e->parando) return;
          continue;
        }
      }
      if (ec) continue;
      {
        std::lock_guard lk(e->m);
        if (e->recusando) {
          beast::error_code ig;
          s.set_option(asio::socket_base::linger(true, 0), ig);  // closed with a reset
          s.close(ig);
          ++e->recusadas;
          e->cv.notify_all();
          continue;
        }
      }
      auto ws = std::make_unique<websocket::stream<tcp::socket>>(std::move(s));
      {
        std::lock_guard lk(e->m);
        e->aceitando = static_cast<apoio::Soquete>(ws->next_layer().native_handle());
      }
      // The upgrade request is read apart, and the reply written under the lock that sending takes
      // with the connection then kept: an event sent once the client has its reply (and says it is
      // connected) reaches it, however late this thread runs.
      beast::flat_buffer lido;
      beast::http::request<beast::http::string_body> pedido;
      beast::http::read(ws->next_layer(), lido, pedido, ec);
      {
        std::lock_guard lk(e->m);
        e->aceitando.reset();
      }
      if (ec) continue;
      {
        std::lock_guard lk(e->m);
        ws->accept(pedido, ec);
        if (ec) continue;
        if (e->derrubando_ao_ligar) {
          // Closed without a close frame once the answer is out (a FIN after it, so the answer
          // is read first): counted as a connection.
          beast::error_code ig;
          if (!e->quadro_ao_ligar.empty()) {
            ws->text(true);
            ws->write(asio::buffer(e->quadro_ao_ligar), ig);
          }
          ws->next_layer().close(ig);
          ++e->conexoes;
          e->cv.notify_all();
          continue;
        }
        if (e->atual && e->todas) {
          e->anteriores.push_back(std::move(e->atual));
        } else if (e->atual) {
          beast::error_code ig;
          e->atual->next_layer().close(ig);
        }
        e->atual = std::move(ws);
        ++e->conexoes;
      }
      e->cv.notify_all();
    }
  });
}

TikFinityFalso::~TikFinityFalso() { parar(); }

std::string TikFinityFalso::url() const {
  return "ws://127.0.0.1:" + std::to_string(porta_) + "/";
}

bool TikFinityFalso::esperar_conexao(int n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->conexoes >= n; });
}

int TikFinityFalso::conexoes() const {
  std::lock_guard lk(estado_->m);
  return estado_->conexoes;
}

// Whether the client still keeps the connection: what it sent is read and dropped until nothing is
// left (open) or the end came (closed).
static bool aberta(websocket::stream<tcp::socket>& ws) {
  auto& s = ws.next_layer();
  beast::error_code ec;
  s.non_blocking(true, ec);
  char lixo[512];
  bool viva = true;
  for (;;) {
    s.read_some(asio::buffer(lixo), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) break;
    if (ec) {
      viva = false;
      break;
    }
  }
  s.non_blocking(false, ec);
  return viva;
}

int TikFinityFalso::abertas() const {
  std::lock_guard lk(estado_->m);
  int n = estado_->atual && aberta(*estado_->atual) ? 1 : 0;
  for (const auto& ws : estado_->anteriores)
    if (aberta(*ws)) ++n;
  return n;
}

static bool escrever(std::unique_ptr<websocket::stream<tcp::socket>>& ws, const std::string& dados,
                     bool texto) {
  if (!ws) return false;
  beast::error_code ec;
  ws->text(texto);
  ws->write(asio::buffer(dados), ec);
  return !ec;
}

void TikFinityFalso::todas_as_conexoes(bool sim) {
  std::lock_guard lk(estado_->m);
  estado_->todas = sim;
}

// The earlier connections first, then the newest; one a write failed on is dropped.
using FluxoTikFinity = std::unique_ptr<websocket::stream<tcp::socket>>;
static bool escrever_a_todas(std::vector<FluxoTikFinity>& anteriores, FluxoTikFinity& atual, const std::string& dados,
                             bool texto) {
  std::erase_if(anteriores, [&](FluxoTikFinity& ws) { return !escrever(ws, dados, texto); });
  const bool ok = escrever(atual, dados, texto);
  return ok || !anteriores.empty();
}

bool TikFinityFalso::enviar_texto(const std::string& texto) {
  std::lock_guard lk(estado_->m);
  return escrever_a_todas(estado_->anteriores, estado_->atual, texto, true);
}

bool TikFinityFalso::enviar_binario(const std::string& bytes) {
  std::lock_guard lk(estado_->m);
  return escrever_a_todas(estado_->anteriores, estado_->atual, bytes, false);
}

bool TikFinityFalso::enviar_evento(const std::string& evento, const nlohmann::json& dados) {
  return enviar_texto(nlohmann::json{{"event", evento}, {"data", dados}}.dump());
}

void TikFinityFalso::fechar() {
  std::lock_guard lk(estado_->m);
  if (!estado_->atual) return;
  std::shared_ptr<websocket::stream<tcp::socket>> ws(std::move(estado_->atual));
  estado_->fechando.push_back(ws);
  estado_->threads_fechando.emplace_back([ws] {
    beast::error_code ec;
    ws->close(websocket::close_code::normal, ec);
  });
}

void TikFinityFalso::derrubar() {
  std::lock_guard lk(estado_->m);
  for (auto& ws : estado_->anteriores) {
    beast::error_code ec;
    ws->next_layer().shutdown(tcp::socket::shutdown_both, ec);
    ws->next_layer().close(ec);
  }
  estado_->anteriores.clear();
  if (!estado_->atual) return;
  beast::error_code ec;
  estado_->atual->next_layer().shutdown(tcp::socket::shutdown_both, ec);
  estado_->atual->next_layer().close(ec);
  estado_->atual.reset();
}

void TikFinityFalso::cair() {
  {
    std::unique_lock lk(estado_->m);
    if (estado_->escuta.caido() || estado_->parando) return;
    estado_->escuta.pedir_queda();
    // A client that never finishes its handshake does not hold the fake up.
    if (estado_->aceitando) apoio::encerrar_soquete(*estado_->aceitando);
    apoio::despertar_escuta(static_cast<apoio::Soquete>(estado_->aceitador.native_handle()), porta_);
    estado_->escuta.esperar_fechada(lk, estado_->cv);
  }
  derrubar();  // also a connection whose handshake was under way
}

void TikFinityFalso::recusar(bool sim) {
  std::lock_guard lk(estado_->m);
  estado_->recusando = sim;
}

void TikFinityFalso::derrubar_ao_ligar(bool sim, std::string quadro) {
  std::lock_guard lk(estado_->m);
  estado_->derrubando_ao_ligar = sim;
  estado_->quadro_ao_ligar = std::move(quadro);
}

int TikFinityFalso::recusadas() const {
  std::lock_guard lk(estado_->m);
  return estado_->recusadas;
}

void TikFinityFalso::voltar() {
  std::unique_lock lk(estado_->m);
  estado_->escuta.voltar(lk, estado_->cv);
}

void TikFinityFalso::parar() {
  {
    std::lock_guard lk(estado_->m);
    if (estado_->parando) return;
    estado_->parando = true;
  }
  estado_->cv.notify_all();
  derrubar();
  bool escutando;
  {
    std::lock_guard lk(estado_->m);
    escutando = estado_->escuta.escutando();
    // A client that never finishes its handshake does not hold the stop up.
    if (estado_->aceitando) apoio::encerrar_soquete(*estado_->aceitando);
  }
  if (escutando) apoio::despertar_escuta(static_cast<apoio::Soquete>(estado_->aceitador.native_handle()), porta_);
  if (aceitador_.joinable()) aceitador_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lk(estado_->m);
    for (auto& ws : estado_->fechando) apoio::encerrar_soquete(static_cast<apoio::Soquete>(ws->next_layer().native_handle()));
    threads.swap(estado_->threads_fechando);
  }
  for (auto& t : threads) t.join();
}

}  // namespace pares
