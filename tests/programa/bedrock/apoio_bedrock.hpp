// What the Bedrock link's tests share: hex, frames as a game writes them, a raw TCP client that
// speaks byte by byte (so a test can send what no WebSocket library would), and a server on a free
// port that keeps every session it hands over.
#pragma once
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "plataforma/soquete_prazo.hpp"
#include "programa/bedrock/conexao/bedrock_servidor.hpp"

namespace teste_bedrock {

using programa::bedrock::Sessao;

inline std::string de_hex(std::string_view h) {
  std::string b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return b;
}

// A frame as a client writes it: masked unless told, final unless told.
inline std::string quadro_do_jogo(int op, std::string_view dados, bool fin = true, bool mascarar = true,
                                  std::string_view chave = "\x37\xfa\x21\x3d") {
  std::string q;
  q.push_back(static_cast<char>((fin ? 0x80 : 0) | (op & 0x0F)));
  const std::uint64_t n = dados.size();
  const char m = mascarar ? '\x80' : 0;
  if (n < 126) {
    q.push_back(static_cast<char>(m | n));
  } else if (n < 65536) {
    q.push_back(static_cast<char>(m | 126));
    q.push_back(static_cast<char>(n >> 8));
    q.push_back(static_cast<char>(n & 0xFF));
  } else {
    q.push_back(static_cast<char>(m | 127));
    for (int i = 7; i >= 0; --i) q.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  if (!mascarar) return q.append(dados);
  q.append(chave.substr(0, 4));
  for (std::size_t i = 0; i < dados.size(); ++i) q.push_back(static_cast<char>(dados[i] ^ chave[i % 4]));
  return q;
}

inline const std::string PEDIDO_UPGRADE =
    "GET /k3x9 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A frame the server wrote.
struct QuadroLido {
  int op = -1;
  bool fin = false;
  std::string dados;
};

// A blocking TCP client; every read waits at most its time limit (an event awaited, not a sleep).
class ClienteBruto {
 public:
  explicit ClienteBruto(int porta, const std::string& origem = "127.0.0.1") : sock_(ioc_) {
    namespace ip = boost::asio::ip;
    sock_.open(ip::tcp::v4());
    sock_.bind(ip::tcp::endpoint(ip::make_address_v4(origem), 0));
    sock_.connect(ip::tcp::endpoint(ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(porta)));
  }

  void enviar(std::string_view b) { plataforma::escrever_com_prazo(nativo(), b, 5.0); }

  // Reads until `marca` arrives; everything read so far (up to and with it). Throws on the end of
  // the stream or the time limit.
  std::string ler_ate(std::string_view marca, double prazo = 60.0) {
    for (;;) {
      if (auto p = buf_.find(marca); p != std::string::npos) {
        std::string s = buf_.substr(0, p + marca.size());
        buf_.erase(0, p + marca.size());
        return s;
      }
      if (!encher(prazo)) throw std::runtime_error("o servidor fechou antes de: " + std::string(marca));
    }
  }

  std::string ler_n(std::size_t n, double prazo = 60.0) {
    while (buf_.size() < n)
      if (!encher(prazo)) throw std::runtime_error("o servidor fechou antes de " + std::to_string(n) + " bytes");
    std::string s = buf_.substr(0, n);
    buf_.erase(0, n);
    return s;
  }

  // Waits for the end of the stream; the bytes that came before it.
  std::string ler_ate_o_fim(double prazo = 60.0) {
    while (encher(prazo)) {
    }
    return std::exchange(buf_, {});
  }

  // Whether the server ended the stream (with nothing more to read) within the limit.
  bool fechou(double prazo = 60.0) {
    try {
      return !encher(prazo) && buf_.empty();
    } catch (const plataforma::PrazoSoquete&) {
      return false;
    }
  }

  // Sends the usual upgrade request (or `pedido`) and returns the reply head.
  std::string upgrade(const std::string& pedido = PEDIDO_UPGRADE) {
    enviar(pedido);
    return ler_ate("\r\n\r\n");
  }

  QuadroLido ler_quadro(double prazo = 60.0) {
    std::string h = ler_n(2, prazo);
    QuadroLido q;
    q.fin = (static_cast<unsigned char>(h[0]) & 0x80) != 0;
    q.op = static_cast<unsigned char>(h[0]) & 0x0F;
    std::uint64_t n = static_cast<unsigned char>(h[1]) & 0x7F;
    if (n >= 126) {
      std::string l = ler_n(n == 126 ? 2 : 8, prazo);
      n = 0;
      for (unsigned char c : l) n = (n << 8) | c;
    }
    q.dados = ler_n(static_cast<std::size_t>(n), prazo);
    return q;
  }

  void encerrar_envio() { plataforma::encerrar_envio(nativo()); }

 private:
  std::intptr_t nativo() { return static_cast<std::intptr_t>(sock_.native_handle()); }

  // False at the end of the stream; throws plataforma::PrazoSoquete after `prazo` seconds.
  bool encher(double prazo) {
    char tmp[65536];
    std::size_t r;
    try {
      r = plataforma::ler_com_prazo(nativo(), tmp, sizeof tmp, prazo);
    } catch (const std::system_error&) {
      return false;  // reset by the server: an end as well
    }
    buf_.append(tmp, r);
    return r > 0;
  }

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::socket sock_;
  std::string buf_;
};

// A server on a free port of 127.0.0.1 that keeps every session it hands over, and its log lines.
class ServidorDeTeste {
 public:
  explicit ServidorDeTeste(programa::bedrock::Servidor::AceitaIp filtro = {},
                           std::function<void(std::shared_ptr<Sessao>)> extra = {})
      : srv_(0, [this, extra](std::shared_ptr<Sessao> s) { chegou(std::move(s), extra); },
             [this](const std::string& l) { logar(l); }, "127.0.0.1", programa::bedrock::VERSAO_COMANDO,
             std::move(filtro)) {
    porta_ = srv_.iniciar();
  }

  int porta() const { return porta_; }
  programa::bedrock::Servidor& servidor() { return srv_; }

  // The next session handed over, waiting at most `prazo` seconds; null when none came.
  std::shared_ptr<Sessao> proxima_sessao(double prazo = 60.0) {
    std::unique_lock l(m_);
    if (!cv_.wait_for(l, std::chrono::duration<double>(prazo), [&] { return !sessoes_.empty(); })) return nullptr;
    auto s = sessoes_.front();
    sessoes_.pop_front();
    return s;
  }
  std::size_t sessoes_esperando() {
    std::lock_guard g(m_);
    return sessoes_.size();
  }

  // Waits until a log line holding `trecho` arrives.
  bool esperar_log(const std::string& trecho, double prazo = 60.0) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::duration<double>(prazo), [&] {
      for (const auto& x : logs_)
        if (x.find(trecho) != std::string::npos) return true;
      return false;
    });
  }
  std::vector<std::string> logs() {
    std::lock_guard g(m_);
    return logs_;
  }

 private:
  void chegou(std::shared_ptr<Sessao> s, const std::function<void(std::shared_ptr<Sessao>)>& extra) {
    {
      std::lock_guard g(m_);
      sessoes_.push_back(s);
    }
    cv_.notify_all();
    if (extra) extra(std::move(s));
  }
  void logar(const std::string& l) {
    {
      std::lock_guard g(m_);
      logs_.push_back(l);
    }
    cv_.notify_all();
  }

  std::mutex m_;
  std::condition_variable cv_;
  // Sessions log into logs_ while they end: they go first.
  std::vector<std::string> logs_;
  std::deque<std::shared_ptr<Sessao>> sessoes_;
  programa::bedrock::Servidor srv_;
  int porta_ = 0;
};

}  // namespace teste_bedrock
