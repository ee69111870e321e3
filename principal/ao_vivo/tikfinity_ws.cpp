// TikFinity's feed: one WebSocket connection kept open by a task of the loop, reconnecting by itself.
// Beast stays in this file only.
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "nucleo/cortavel.hpp"
#include "plataforma/endereco_numerico.hpp"
#include "plataforma/erro_rede.hpp"
#include "plataforma/par_local.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/rodada/state.hpp"
#include "programa/chat/chat_fontes.hpp"
#include "programa/chat/quadros_tikfinity.hpp"

namespace principal {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

struct EnderecoWs {
  std::string host, porta, caminho;
};

// Read as the chat's TikFinity reader reads it (port 21213 when none is given), so both clients
// of one address dial the same place; only "ws://" is this client's.
EnderecoWs ler_endereco(const std::string& url) {
  const std::string prefixo = "ws://";
  if (url.compare(0, prefixo.size(), prefixo) != 0)
    throw std::invalid_argument("endereço do TikFinity não suportado: " + url);
  const auto lido = programa::chat_fontes::ler_endereco(url);
  if (lido.host.empty()) throw std::invalid_argument("endereço do TikFinity inválido: " + url);
  return {lido.host, std::to_string(lido.porta), lido.caminho};
}

// A failure to reach TikFinity: the reason in Portuguese for the console, and the whole text, with
// the library's own words, for the diary.
struct FalhaTikFinity {
  std::string motivo, completo;
};
FalhaTikFinity texto_da_falha_conexao(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& s) {
    return {plataforma::motivo_do_erro_rede(s.code()), plataforma::texto_do_erro_rede(s.code())};
  } catch (const std::exception& x) {
    return {motivo_da_falha(std::current_exception()), x.what()};
  } catch (...) {
    return {"falha desconhecida", "falha desconhecida"};
  }
}

// Hands one frame to the live detector and then to the router; a router failure loses that frame only.
void receber(AoVivo& av, const std::string& texto) {
  try {
    av.receber_quadro(texto);
  } catch (...) {
    av.ganchos().diario_excecao("handle_message (um evento foi perdido)");
  }
}

// What one connection was, also when it ended in a failure.
struct Ligacao {
  bool dizer_conectado = true;  // in: the console line of a link that came up is due
  double aberta_em = -1.0;      // when the handshake was answered; -1: it never was
  bool dito = false;            // its console line was written
  // It stayed up a while: a TikFinity that drops each link at once, a frame or not, is not up.
  bool firme() const {
    return plataforma::ligacao_firme(aberta_em, nucleo::relogio().monotonico());
  }
};

// A TikFinity that takes the connection and never finishes the handshake would hold the link for
// good: the connect and the handshake each get this long.
constexpr auto PRAZO_ABERTURA = std::chrono::seconds(10);

// One connection; true when TikFinity closed it in an orderly way.
nucleo::awaitable<bool> sessao_tikfinity(AoVivo& av, const std::string& url, const EnderecoWs& e, Ligacao& l) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolvedor(ex);
  websocket::stream<beast::tcp_stream> ws(ex);
  auto& camada = beast::get_lowest_layer(ws);
  auto fechar_socket = [&camada] {
    boost::system::error_code ig;
    camada.socket().close(ig);
  };

  co_await nucleo::ponto_de_cancelamento();
  // An address as such (TikFinity's is 127.0.0.1) needs no lookup, nor the thread Asio keeps for
  // one for the life of the program.
  tcp::resolver::results_type destinos;
  if (auto ep = plataforma::endereco_numerico(e.host, e.porta))
    destinos = tcp::resolver::results_type::create(*ep, e.host, e.porta);
  else
    destinos = co_await nucleo::cortavel<void(boost::system::error_code, tcp::resolver::results_type)>(
        [&resolvedor] { resolvedor.cancel(); },
        [&](auto h) { resolvedor.async_resolve(e.host, e.porta, std::move(h)); });
  co_await nucleo::ponto_de_cancelamento();
  camada.expires_after(PRAZO_ABERTURA);
  co_await nucleo::cortavel<void(boost::system::error_code, tcp::endpoint)>(
      fechar_socket, [&](auto h) { camada.async_connect(destinos, std::move(h)); });
  // From here the WebSocket's own limits hold (the handshake's only: an open link may stay
  // silent until the live starts).
  camada.expires_never();
  ws.set_option(websocket::stream_base::timeout{PRAZO_ABERTURA, websocket::stream_base::none(), false});
  const std::string anfitriao = e.host + ":" + e.porta;
  co_await nucleo::ponto_de_cancelamento();
  co_await nucleo::cortavel<void(boost::system::error_code)>(
      fechar_socket, [&](auto h) { ws.async_handshake(anfitriao, e.caminho, std::move(h)); });

  // While it is open, the unified chat's TikFinity reader takes its frames from this connection.
  const auto ligacao = programa::chat_fontes::quadros_tikfinity().ligar(url);
  l.aberta_em = nucleo::relogio().monotonico();
  const std::string conectado = "Conectado ao TikFinity (" + url + "). Esperando a live...";
  if (l.dizer_conectado) {
    av.ganchos().log(conectado);
    l.dito = true;
  }
  av.state().ws_ok = true;

  beast::flat_buffer buf;
  for (;;) {
    buf.clear();
    bool fechou = false;
    co_await nucleo::ponto_de_cancelamento();
    try {
      co_await nucleo::cortavel<void(boost::system::error_code, std::size_t)>(
          fechar_socket, [&](auto h) { ws.async_read(buf, std::move(h)); });
    } catch (const boost::system::system_error& s) {
      if (s.code() != websocket::error::closed) throw;
      fechou = true;
    }
    if (fechou) co_return true;
    std::string texto = beast::buffers_to_string(buf.data());
    if (!ws.got_text()) texto = nucleo::utf8_substituir(texto);
    if (!l.dito && l.firme()) {
      // After links that dropped at once, this one's line comes once it has held.
      l.dito = true;
      av.ganchos().log(conectado);
    }
    receber(av, texto);
  }
}

}  // namespace

namespace {

// The waits of the link to one address. A TikFinity on this computer whose link held in this run
// is tried again every half second for the first minutes after it goes, so the link is back within
// a second of its return (nothing it sends meanwhile is lost to a pause); the console line still
// comes about once every five minutes of an outage. One never seen up, or gone for longer, keeps
// the 5 s pause.
struct PausasTikFinity {
  double falha = 5.0;     // after a failure
  double fechou = 2.0;    // after TikFinity closed the connection
  long long aviso = 60;   // failures between two console lines
  const char* texto = "a cada 5s";
};

PausasTikFinity pausas_tikfinity(bool rapido) {
  PausasTikFinity p;
  if (!rapido) return p;
  p.falha = p.fechou = plataforma::PAUSA_PAR_LOCAL_S;
  p.aviso = static_cast<long long>(5.0 * 60 / plataforma::PAUSA_PAR_LOCAL_S);
  p.texto = "a cada meio segundo";
  return p;
}

bool tikfinity_deste_pc(const std::string& url) {
  try {
    return plataforma::host_deste_pc(ler_endereco(url).host);
  } catch (const std::invalid_argument&) {
    return false;  // an address the client cannot read fails at every attempt: the usual pause
  }
}

}  // namespace

nucleo::awaitable<void> AoVivo::ws_loop() {
  nlohmann::ordered_json v = cfg()->value("tikfinity_ws", nlohmann::ordered_json("ws://127.0.0.1:21213/"));
  const std::string url = v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
  const bool deste_pc = tikfinity_deste_pc(url);
  // While this loop runs, the chat's TikFinity reader leaves the attempts at this address to it;
  // at an address this client cannot read (it fails every attempt) the reader keeps its own.
  std::unique_ptr<programa::chat_fontes::QuadrosTikfinity::Marca> procura;
  try {
    ler_endereco(url);
    procura = programa::chat_fontes::quadros_tikfinity().procurar(url);
  } catch (const std::invalid_argument&) {
  }
  plataforma::RitmoParLocal ritmo;
  // A TikFinity that drops every link as soon as it is made is one outage: its lines come as for
  // one that refuses, not two at every attempt.
  bool dizer_conectado = true;
  // The pace the last "unavailable" line promised: when it changes within an outage, a new line
  // says so.
  const char* ritmo_dito = nullptr;
  for (;;) {
    bool fechou = false;
    std::exception_ptr falha;
    Ligacao lig;
    lig.dizer_conectado = dizer_conectado;
    try {
      EnderecoWs e = ler_endereco(url);
      fechou = co_await sessao_tikfinity(*this, url, e, lig);
    } catch (...) {
      // Closing the socket on cancellation may surface as any socket error: the request decides.
      if (nucleo::tarefa_cancelada()) {
        st_.ws_ok = false;
        if (nucleo::e_cancelamento(std::current_exception())) throw;
        throw boost::system::system_error(asio::error::operation_aborted);
      }
      falha = std::current_exception();
    }
    const bool firme = lig.firme();
    if (firme) {
      ritmo.subiu();
      st_.ws_falhas = 0;
      ritmo_dito = nullptr;
    }
    // Up and at once down: the next link's line waits until that link holds.
    dizer_conectado = firme || lig.aberta_em < 0;
    st_.ws_ok = false;
    const PausasTikFinity pausas = pausas_tikfinity(ritmo.rapido(deste_pc, nucleo::relogio().monotonico()));
    if (fechou && !falha) {
      g_.diario("TIKFINITY", "a conexão com o TikFinity foi ENCERRADA (ele fechou?). Reconectando...", true,
                  std::nullopt);
      // Closed before the link held (a TikFinity still starting, or something else on its
      // port): the pause of a failure.
      co_await nucleo::dormir(firme ? pausas.fechou : pausas.falha);
      continue;
    }
    st_.ws_falhas += 1;
    const FalhaTikFinity f = texto_da_falha_conexao(falha);
    programa::chat_fontes::quadros_tikfinity().falhou(f.motivo);
    if (st_.ws_falhas == 1 || st_.ws_falhas % pausas.aviso == 0 || (ritmo_dito && ritmo_dito != pausas.texto)) {
      const std::string depois =
          "). Ele está aberto? Só liga quando você entra ao vivo. Tentando de novo " + std::string(pausas.texto) + "...";
      g_.log_detalhe("TikFinity indisponível (" + f.motivo + depois, "TikFinity indisponível (" + f.completo + depois);
      ritmo_dito = pausas.texto;
    }
    co_await nucleo::dormir(pausas.falha);
  }
}

}  // namespace principal
