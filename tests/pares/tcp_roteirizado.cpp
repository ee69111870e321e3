#include "pares/tcp_roteirizado.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "nucleo/cripto.hpp"

namespace pares {

namespace {

using Relogio = std::chrono::steady_clock;

int ms_ate(Relogio::time_point limite) {
  const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
  return falta.count() < 0 ? 0 : static_cast<int>(falta.count());
}

// Reads what is there (up to 65536 bytes) within the limit: empty on time-out, nullopt on EOF.
std::optional<std::string> ler_algo(int fd, Relogio::time_point limite) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms_ate(limite)) <= 0) return std::string();
  char buf[65536];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string LadoTcp::ler_cabecalho(std::chrono::milliseconds limite) {
  const auto fim = Relogio::now() + limite;
  for (;;) {
    if (const auto p = sobra_.find("\r\n\r\n"); p != std::string::npos) {
      std::string cab = sobra_.substr(0, p + 4);
      sobra_.erase(0, p + 4);
      return cab;
    }
    if (Relogio::now() >= fim) break;
    const auto r = ler_algo(fd_, fim);
    if (!r) break;
    sobra_ += *r;
  }
  std::string tudo;
  tudo.swap(sobra_);
  return tudo;
}

std::string LadoTcp::ler(std::size_t n, std::chrono::milliseconds limite) {
  const auto fim = Relogio::now() + limite;
  while (sobra_.size() < n && Relogio::now() < fim) {
    const auto r = ler_algo(fd_, fim);
    if (!r) break;
    sobra_ += *r;
  }
  std::string saida = sobra_.substr(0, n);
  sobra_.erase(0, saida.size());
  return saida;
}

void LadoTcp::escrever(std::string_view bytes) {
  std::size_t feito = 0;
  while (feito < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + feito, bytes.size() - feito, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client went away: the script goes on
    feito += static_cast<std::size_t>(n);
  }
}

bool LadoTcp::esperar_fim(std::chrono::milliseconds limite) {
  const auto fim = Relogio::now() + limite;
  sobra_.clear();
  while (Relogio::now() < fim)
    if (!ler_algo(fd_, fim)) return true;
  return false;
}

void LadoTcp::fechar() { ::shutdown(fd_, SHUT_RDWR); }

std::optional<LadoTcp::Quadro> LadoTcp::ler_quadro(std::chrono::milliseconds limite) {
  const auto fim = Relogio::now() + limite;
  auto falta = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now());
  };
  const std::string h = ler(2, falta());
  if (h.size() < 2) return std::nullopt;
  Quadro q;
  q.fin = (h[0] & 0x80) != 0;
  q.opcode = h[0] & 0x0f;
  q.mascarado = (h[1] & 0x80) != 0;
  std::uint64_t n = h[1] & 0x7f;
  if (n >= 126) {
    const std::string ext = ler(n == 126 ? 2 : 8, falta());
    n = 0;
    for (unsigned char c : ext) n = (n << 8) | c;
  }
  const std::string chave = q.mascarado ? ler(4, falta()) : std::string();
  q.dados = ler(static_cast<std::size_t>(n), falta());
  if (q.dados.size() != n) return std::nullopt;
  if (q.mascarado)
    for (std::size_t i = 0; i < q.dados.size(); ++i) q.dados[i] ^= chave[i % 4];
  return q;
}

struct TcpRoteirizado::Estado {
  int escuta = -1;
  Roteiro roteiro;
  mutable std::mutex m;
  mutable std::condition_variable cv;
  int atendidas = 0;
  int aceitas = 0;
  std::atomic<bool> parando{false};
  int atual = -1;
};

TcpRoteirizado::TcpRoteirizado(Roteiro roteiro) : estado_(std::make_shared<Estado>()) {
  estado_->roteiro = std::move(roteiro);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int um = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0)
    throw std::runtime_error("TcpRoteirizado: bind/listen falhou");
  socklen_t tam = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &tam);
  porta_ = ntohs(a.sin_port);
  estado_->escuta = fd;
  thread_ = std::thread([e = estado_] {
    for (;;) {
      const int c = ::accept(e->escuta, nullptr, nullptr);
      if (e->parando) {
        if (c >= 0) ::close(c);
        return;
      }
      if (c < 0) continue;
      int um = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
      {
        std::lock_guard lk(e->m);
        ++e->aceitas;
        e->atual = c;
      }
      LadoTcp lado(c);
      try {
        e->roteiro(lado);
      } catch (...) {
      }
      {
        std::lock_guard lk(e->m);
        e->atual = -1;
      }
      ::close(c);
      {
        std::lock_guard lk(e->m);
        ++e->atendidas;
      }
      e->cv.notify_all();
    }
  });
}

TcpRoteirizado::~TcpRoteirizado() {
  estado_->parando = true;
  ::shutdown(estado_->escuta, SHUT_RDWR);
  {
    std::lock_guard lk(estado_->m);
    if (estado_->atual >= 0) ::shutdown(estado_->atual, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
  ::close(estado_->escuta);
}

int TcpRoteirizado::atendidas() const {
  std::lock_guard lk(estado_->m);
  return estado_->atendidas;
}

int TcpRoteirizado::aceitas() const {
  std::lock_guard lk(estado_->m);
  return estado_->aceitas;
}

bool TcpRoteirizado::esperar_atendidas(int n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->atendidas >= n; });
}

std::string valor_accept(std::string_view chave) {
  return nucleo::base64_codificar(
      nucleo::sha1(std::string(chave) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

std::string aceitar_ws(const std::string& pedido) {
  std::string chave;
  std::size_t p = 0;
  while (p < pedido.size()) {
    const auto fim = pedido.find("\r\n", p);
    const std::string linha = pedido.substr(p, fim == std::string::npos ? std::string::npos : fim - p);
    const auto dois = linha.find(':');
    if (dois != std::string::npos) {
      std::string nome = linha.substr(0, dois);
      for (auto& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (nome == "sec-websocket-key") {
        chave = linha.substr(dois + 1);
        while (!chave.empty() && chave.front() == ' ') chave.erase(0, 1);
        while (!chave.empty() && chave.back() == ' ') chave.pop_back();
      }
    }
    if (fim == std::string::npos) break;
    p = fim + 2;
  }
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         valor_accept(chave) + "\r\n\r\n";
}

std::string quadro(int opcode, std::string_view dados, bool fin, std::optional<std::string> chave) {
  std::string q;
  q += static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0f));
  const unsigned char mascara = chave ? 0x80 : 0;
  const std::uint64_t n = dados.size();
  if (n < 126) {
    q += static_cast<char>(mascara | n);
  } else if (n <= 0xffff) {
    q += static_cast<char>(mascara | 126);
    q += static_cast<char>(n >> 8);
    q += static_cast<char>(n & 0xff);
  } else {
    q += static_cast<char>(mascara | 127);
    for (int i = 7; i >= 0; --i) q += static_cast<char>((n >> (8 * i)) & 0xff);
  }
  std::string corpo(dados);
  if (chave) {
    q += chave->substr(0, 4);
    for (std::size_t i = 0; i < corpo.size(); ++i) corpo[i] ^= (*chave)[i % 4];
  }
  return q + corpo;
}

}  // namespace pares
