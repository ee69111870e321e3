#include "pares/servidor_http.hpp"

#include "pares/escuta_queda.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string_view>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#endif

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include "apoio/soquete.hpp"
#include "apoio/wine.hpp"

namespace pares {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Every byte of an answer goes out here: the socket non-blocking, each send straight to the
// system, and the wait for room a poll of its own. Under Wine a blocking send that has to wait is
// kept waiting by the Wine server, and that wait was seen never to end: after the client, stopped
// at its 16 MB bound, had closed the connection (the system had no connection left and the Wine
// server no longer watched the socket), and while a client that reads nothing stays connected,
// parar()'s shutdown and CancelIoEx not ending it either; the test then hung in ~ServidorHttp. A
// non-blocking send fails at once when the client left, and parar()'s shutdown ends the poll.
// False once the client left or the server stopped.
bool enviar_tudo(tcp::socket& s, std::string_view dados) {
  beast::error_code ec;
  s.non_blocking(true, ec);
  while (!ec && !dados.empty()) {
    const std::size_t n = s.write_some(asio::buffer(dados.data(), dados.size()), ec);
    if (ec == asio::error::would_block) {
      ec = {};
      if (!apoio::esperar_espaco(static_cast<apoio::Soquete>(s.native_handle()))) return false;
      continue;
    }
    dados.remove_prefix(n);
  }
  // The next request is read with a blocking read.
  beast::error_code ignorado;
  s.non_blocking(false, ignorado);
  return !ec;
}

}  // namespace

struct ServidorHttp::Conexao {
  tcp::socket s;
  std::intptr_t fd;
};

struct ServidorHttp::Estado {
  asio::io_context io;
  tcp::acceptor aceitador{io};
  mutable std::mutex m;
  mutable std::condition_variable cv;
  Tratador tratador;
  std::vector<Pedido> pedidos;
  std::set<std::intptr_t> conexoes;
  std::vector<std::thread> threads;
  std::vector<std::thread::id> terminadas;  // connection threads that ended, not joined yet
  bool parando = false;
  EscutaQueCai escuta{aceitador, 128};
};

ServidorHttp::ServidorHttp(Tratador tratador) : estado_(std::make_shared<Estado>()) {
  estado_->tratador = std::move(tratador);
  estado_->escuta.abrir();
  porta_ = estado_->escuta.porta();
  aceitador_ = std::thread([this] { aceitar(); });
}

ServidorHttp::~ServidorHttp() { parar(); }

std::string ServidorHttp::base() const { return "http://127.0.0.1:" + std::to_string(porta_); }

void ServidorHttp::tratador(Tratador t) {
  std::lock_guard lk(estado_->m);
  estado_->tratador = std::move(t);
}

std::vector<Pedido> ServidorHttp::pedidos() const {
  std::lock_guard lk(estado_->m);
  return estado_->pedidos;
}

void ServidorHttp::limpar_pedidos() {
  std::lock_guard lk(estado_->m);
  estado_->pedidos.clear();
}

bool ServidorHttp::esperar_pedidos(std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->pedidos.size() >= n; });
}

void ServidorHttp::cair() {
  std::unique_lock lk(estado_->m);
  if (estado_->escuta.caido() || estado_->parando) return;
  estado_->escuta.pedir_queda();
  for (auto fd : estado_->conexoes) apoio::encerrar_soquete(fd);
  estado_->cv.notify_all();
  apoio::despertar_escuta(static_cast<apoio::Soquete>(estado_->aceitador.native_handle()), porta_);
  estado_->escuta.esperar_fechada(lk, estado_->cv);
  // A connection accepted while the listener went down ends too.
  for (auto fd : estado_->conexoes) apoio::encerrar_soquete(fd);
}

void ServidorHttp::voltar() {
  std::unique_lock lk(estado_->m);
  estado_->escuta.voltar(lk, estado_->cv);
}

void ServidorHttp::parar() {
  std::vector<std::thread> threads;
  bool escutando;
  {
    std::lock_guard lk(estado_->m);
    if (estado_->parando) return;
    estado_->parando = true;
    escutando = estado_->escuta.escutando();
    for (auto fd : estado_->conexoes) apoio::encerrar_soquete(fd);
  }
  estado_->cv.notify_all();
  if (escutando) apoio::despertar_escuta(static_cast<apoio::Soquete>(estado_->aceitador.native_handle()), porta_);
  if (aceitador_.joinable()) aceitador_.join();
  {
    std::lock_guard lk(estado_->m);
    threads.swap(estado_->threads);
  }
  for (auto& t : threads) t.join();
}

void ServidorHttp::aceitar() {
  for (;;) {
    beast::error_code ec;
    auto c = std::make_shared<Conexao>(Conexao{tcp::socket(estado_->io), -1});
    estado_->aceitador.accept(c->s, ec);
    std::unique_lock lk(estado_->m);
    if (estado_->parando) return;
    if (estado_->escuta.se_caiu(lk, estado_->cv, c->s, [&] { return estado_->parando; })) {
      if (estado_->parando) return;
      continue;
    }
    if (ec) continue;
    c->fd = static_cast<std::intptr_t>(c->s.native_handle());
    ++conexoes_;
    estado_->conexoes.insert(c->fd);
    // Ended connections' threads are joined as new ones come: a client that opens a connection per
    // request would otherwise pile up thousands of them.
    for (const auto& id : estado_->terminadas) {
      auto& ts = estado_->threads;
      auto it = std::find_if(ts.begin(), ts.end(), [&](const std::thread& t) { return t.get_id() == id; });
      if (it == ts.end()) continue;
      it->join();
      ts.erase(it);
    }
    estado_->terminadas.clear();
    estado_->threads.emplace_back([this, c] { atender(*c); });
  }
}

void ServidorHttp::atender(Conexao& c) {
  tcp::socket& s = c.s;
  beast::flat_buffer buf;
  for (;;) {
    http::request<http::string_body> req;
    beast::error_code ec;
    http::read(s, buf, req, ec);
    if (ec) break;
    Pedido p;
    p.metodo = std::string(req.method_string());
    p.alvo = std::string(req.target());
    for (const auto& campo : req) {
      std::string nome(campo.name_string());
      for (auto& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      p.cabecalhos[nome] = std::string(campo.value());
    }
    p.corpo = req.body();
    p.quando = std::chrono::steady_clock::now();
    // Counted in flight before it is recorded, so that a test that saw the request also sees it
    // in flight.
    int agora = ++em_andamento_;
    int antes = maximo_em_andamento_.load();
    while (agora > antes && !maximo_em_andamento_.compare_exchange_weak(antes, agora)) {
    }
    Tratador tratador;
    {
      std::lock_guard lk(estado_->m);
      estado_->pedidos.push_back(p);
      tratador = estado_->tratador;
    }
    estado_->cv.notify_all();
    Resposta r = tratador ? tratador(p) : Resposta{};
    bool parou = false;
    if (r.pendurar || r.atraso.count() > 0) {
      std::unique_lock lk(estado_->m);
      auto pronto = [&] { return estado_->parando || estado_->escuta.caido(); };
      if (r.pendurar)
        estado_->cv.wait(lk, pronto);
      else
        estado_->cv.wait_for(lk, r.atraso, pronto);
      parou = estado_->parando || estado_->escuta.caido();
    }
    if (parou || r.fechar_sem_resposta) {
      --em_andamento_;
      break;
    }
    if (r.fluxo) {
      std::string cabeca = "HTTP/1.1 " + std::to_string(r.status) + " " +
                           std::string(http::obsolete_reason(static_cast<http::status>(r.status))) +
                           "\r\nContent-Type: " + r.tipo + "\r\nConnection: close\r\n";
      for (const auto& [nome, valor] : r.cabecalhos) cabeca += nome + ": " + valor + "\r\n";
      cabeca += "\r\n";
      Fluxo f;
      f.escrever = [&](std::string_view dados) { return enviar_tudo(s, dados); };
      f.esperar = [&](std::chrono::milliseconds quanto) {
        std::unique_lock lk(estado_->m);
        return !estado_->cv.wait_for(lk, quanto, [&] { return estado_->parando; });
      };
      if (f.escrever(cabeca)) r.fluxo(f);
      --em_andamento_;
      break;
    }
    http::response<http::string_body> res{static_cast<http::status>(r.status), req.version()};
    res.set(http::field::content_type, r.tipo);
    for (const auto& [nome, valor] : r.cabecalhos) res.set(nome, valor);
    res.body() = r.corpo;
    res.keep_alive(req.keep_alive() && !r.fechar_depois);
    res.prepare_payload();
    std::ostringstream texto;
    texto << res;
    const bool escreveu = enviar_tudo(s, texto.str());
    --em_andamento_;
    if (!escreveu || !res.keep_alive() || r.fechar_calado) break;
  }
  beast::error_code ec;
  s.shutdown(tcp::socket::shutdown_both, ec);
  std::lock_guard lk(estado_->m);
  estado_->conexoes.erase(c.fd);
  estado_->terminadas.push_back(std::this_thread::get_id());
}

namespace {

// A port one test process handed out is held by a lock file until that process ends: a free port
// is only free at the moment of the probe, and another test process walking the same stretch could
// hand it out again before this one's program binds it (the program then takes the next port of
// its run, and the test talks to somebody else or to nobody). The lock is a byte-range lock on a
// file of this machine's temporary folder, which the Linux tests and the Windows ones under Wine
// all see: Wine keeps a Windows byte lock as the same POSIX lock, in any of its prefixes.
std::filesystem::path pasta_das_travas(std::error_code& ec) {
#ifdef _WIN32
  // Under Wine, the Linux temporary folder through the drive that maps the root.
  if (apoio::sob_wine()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string unix_tmp = tmp && *tmp == '/' ? tmp : "/tmp";
    std::replace(unix_tmp.begin(), unix_tmp.end(), '/', '\\');
    return std::filesystem::path("Z:" + unix_tmp) / "vantiro-testes-portas";
  }
#endif
  return std::filesystem::temp_directory_path(ec) / "vantiro-testes-portas";
}

bool so_deste_processo(unsigned short porta) {
  static std::vector<std::intptr_t> guardados;  // never closed: the lock ends with the process
#ifndef _WIN32
  // Test processes with other temporary folders (another checkout's suite with its own TMPDIR, a
  // full /tmp) share no lock file: a name in the abstract socket space is one for the whole
  // machine, needs no disk and goes with the process.
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0) {
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    const std::string nome = "vantiro-testes-porta-" + std::to_string(porta);
    std::copy(nome.begin(), nome.end(), un.sun_path + 1);  // sun_path[0] == 0: the abstract space
    const auto tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nome.size());
    if (::bind(s, reinterpret_cast<const sockaddr*>(&un), tamanho) != 0) {
      const int e = errno;
      ::close(s);
      if (e == EADDRINUSE) return false;
    } else {
      guardados.push_back(s);
    }
  }
#endif
  std::error_code ec;
  const auto pasta = pasta_das_travas(ec);
  if (ec) return true;
  std::filesystem::create_directories(pasta, ec);
  const auto arquivo = pasta / (std::to_string(porta) + ".trava");
#ifdef _WIN32
  // No sharing: while this handle is open, another process's open fails.
  HANDLE h = ::CreateFileW(arquivo.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() != ERROR_SHARING_VIOLATION;
  OVERLAPPED o{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    return e != ERROR_LOCK_VIOLATION;
  }
  guardados.push_back(reinterpret_cast<std::intptr_t>(h));
#else
  const int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;  // no lock to be had here: the bind probe alone decides
  // The whole-file lock that test processes of other checkouts take, and the byte lock Wine sees.
  struct flock byte{};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = 0;
  byte.l_len = 1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (::fcntl(fd, F_SETLK, &byte) != 0 && (errno == EACCES || errno == EAGAIN))) {
    ::close(fd);
    return false;
  }
  guardados.push_back(fd);
#endif
  return true;
}

}  // namespace

// Picked below the kernel's ephemeral range (32768 and up on Linux): a port the kernel hands out
// for port 0 may become the local end of any test's outgoing connection between this probe and
// the moment the program binds it, and then the program meets a port "in use" it never shared.
// A random start keeps parallel test processes apart; each pick is probed with a plain bind
// (no address reuse, as the programs bind).
namespace {

constexpr unsigned BASE = 20000, FAIXA = 12000;
std::mutex m_portas;
// The next pick, under m_portas.
unsigned& proxima() {
  static unsigned p = [] {
    std::random_device rd;
    return rd() % FAIXA;
  }();
  return p;
}

bool porta_nossa(unsigned short porta) {
  asio::io_context io;
  tcp::acceptor a(io);
  beast::error_code ec;
  a.open(tcp::v4(), ec);
  if (ec) return false;
  a.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), porta), ec);
  return !ec && so_deste_processo(porta);
}

}  // namespace

unsigned short porta_livre() {
  std::lock_guard lk(m_portas);
  for (unsigned tentativa = 0; tentativa < FAIXA; ++tentativa) {
    auto porta = static_cast<unsigned short>(BASE + (proxima()++ % FAIXA));
    if (porta_nossa(porta)) return porta;
  }
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// The same walk, for a run of ports: each one held by this process as porta_livre holds it, so
// no other test process hands any of them out before the program binds them.
unsigned short portas_livres_seguidas(unsigned n) {
  std::lock_guard lk(m_portas);
  for (unsigned tentativa = 0; tentativa < FAIXA; ++tentativa) {
    const unsigned primeira = proxima() % FAIXA;
    if (primeira + n > FAIXA) {
      proxima() += FAIXA - primeira;
      continue;
    }
    unsigned i = 0;
    while (i < n && porta_nossa(static_cast<unsigned short>(BASE + primeira + i))) ++i;
    // The ports already held stay held (this process's next probes skip them): the walk goes on
    // after the one that failed.
    proxima() += i == n ? n : i + 1;
    if (i == n) return static_cast<unsigned short>(BASE + primeira);
  }
  return 0;
}

}  // namespace pares
