#include "pares/tcp_roteirizado.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "apoio/soquete.hpp"
#include "nucleo/cripto.hpp"

namespace pares {

namespace {

using Relogio = std::chrono::steady_clock;

int ms_ate(Relogio::time_point limite) {
  const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
  return falta.count() < 0 ? 0 : static_cast<int>(falta.count());
}

// Reads what is there (up to 65536 bytes) within the limit: empty on time-out, nullopt on EOF.
std::optional<std::string> ler_algo(apoio::Soquete fd, Relogio::time_point limite) {
  if (!apoio::esperar_dados(fd, ms_ate(limite))) return std::string();
  char buf[65536];
  const long n = apoio::receber(fd, buf, sizeof buf);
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
    const long n = apoio::enviar(fd_, bytes.substr(feito));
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

void LadoTcp::fechar() { apoio::encerrar_soquete(fd_); }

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
  apoio::Soquete escuta = apoio::SEM_SOQUETE;
  Roteiro roteiro;
  mutable std::mutex m;
  mutable std::condition_variable cv;
  int atendidas = 0;
  int aceitas = 0;
  std::atomic<bool> parando{false};
  apoio::Soquete atual = apoio::SEM_SOQUETE;
};

TcpRoteirizado::TcpRoteirizado(Roteiro roteiro) : estado_(std::make_shared<Estado>()) {
  estado_->roteiro = std::move(roteiro);
  int porta = 0;
  const apoio::Soquete fd = apoio::escutar_local(porta, 8);
  if (fd == apoio::SEM_SOQUETE) throw std::runtime_error("TcpRoteirizado: bind/listen falhou");
  porta_ = static_cast<unsigned short>(porta);
  estado_->escuta = fd;
  thread_ = std::thread([e = estado_] {
    for (;;) {
      const apoio::Soquete c = apoio::aceitar_conexao(e->escuta);
      if (e->parando) {
        apoio::fechar_soquete(c);
        return;
      }
      if (c == apoio::SEM_SOQUETE) continue;
      apoio::sem_atraso(c);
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
        e->atual = apoio::SEM_SOQUETE;
      }
      apoio::fechar_soquete(c);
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
  apoio::despertar_escuta(estado_->escuta, porta_);
  {
    std::lock_guard lk(estado_->m);
    if (estado_->atual != apoio::SEM_SOQUETE) apoio::encerrar_soquete(estado_->atual);
  }
  if (thread_.joinable()) thread_.join();
  apoio::fechar_soquete(estado_->escuta);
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
