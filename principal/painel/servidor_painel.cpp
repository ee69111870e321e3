// The HTTP layer: connections read and written on an event loop (head, body, reply and drain,
// each within its deadlines), the request header parsed by Beast, the handlers run on a few
// worker threads, the byte budget of the bodies in flight, and the HTTP layer's own error replies.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "nucleo/cripto.hpp"
#include "nucleo/ociosos.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/escuta.hpp"
#include "plataforma/soquete_prazo.hpp"
#include "principal/painel/handler_painel.hpp"
#include "principal/painel/partida_painel.hpp"

namespace principal {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t MAX_CABECALHO = 65536;
// A head still unfinished this long after its accept (on the program's clock) is a slow one, which
// may make room at the cap. A younger one is a request whose bytes are on their way (a browser may
// connect before it writes its request): at a cap held by requests under way the newest of them is
// always the oldest unfinished head, and it would be closed unanswered.
constexpr double CABECA_LENTA_S = 0.5;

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

// The request a whole head makes (its bytes up to the blank line): none when Beast finds it
// malformed or a header that may come once comes twice.
std::optional<PedidoPainel> pedido_da_cabeca(std::string_view cabeca) {
  PedidoPainel pedido;
  std::vector<std::pair<std::string, std::string>> tirados;
  std::string bloco = sem_enquadramento(cabeca, tirados);
  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(MAX_CABECALHO + 4));
  boost::beast::error_code ec;
  parser.put(asio::buffer(bloco), ec);
  if (ec || !parser.is_header_done()) return std::nullopt;
  const auto& msg = parser.get();
  pedido.metodo = std::string(msg.method_string());
  pedido.alvo = std::string(msg.target());
  for (const auto& f : msg) pedido.cabecalhos.emplace_back(std::string(f.name_string()), std::string(f.value()));
  for (auto& t : tirados) pedido.cabecalhos.push_back(std::move(t));
  if (cabecalho_repetido(pedido.cabecalhos)) return std::nullopt;
  return pedido;
}

// A stream with nothing in it, for the guards that look at a head alone.
class FluxoVazio final : public FluxoPainel {
 public:
  std::size_t ler(char*, std::size_t) override { return 0; }
  void escrever(std::string_view) override {}
};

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
    std::optional<PedidoPainel> pedido = pedido_da_cabeca(std::string_view(buf).substr(0, fim + 4));
    if (!pedido) {
      PainelHandler(fluxo, conexao, p, {}).erro_http(400);
      return;
    }
    pedido->sobra = buf.substr(fim + 4);
    std::string metodo = pedido->metodo;
    PainelHandler h(fluxo, conexao, p, std::move(*pedido));
    if (metodo == "GET" || metodo == "HEAD") h.do_GET();
    else if (metodo == "POST") h.do_POST();
    else h.erro_http(501);
  } catch (...) {
    // A connection that failed or went silent ends here; the server goes on.
  }
}

namespace {

using RelogioPainel = std::chrono::steady_clock;

RelogioPainel::duration duracao_painel(double s) {
  return std::chrono::duration_cast<RelogioPainel::duration>(std::chrono::duration<double>(s));
}

// The request as the network side hands it over: read whole, and the reply written to memory. A
// handler never waits for a client's bytes, so a slow client holds no worker.
class FluxoMemoria final : public FluxoPainel {
 public:
  // The reply goes to `saida`, or, when it is made of shared pieces, to the pair `partilhadas`.
  using Partilhadas = std::pair<std::shared_ptr<const std::string>, std::shared_ptr<const std::string>>;
  // A file the reply's body is read from as it goes out, after the bytes of `saida`; `dono` (what
  // removes a temporary file) is let go only after the file is closed, as Windows removes no open
  // file.
  struct Arquivo {
    std::filesystem::path caminho;
    std::uintmax_t resta = 0;
    std::shared_ptr<const void> dono;
    std::unique_ptr<std::ifstream> f;  // after dono: closed before it goes
    Arquivo() = default;
    Arquivo(std::filesystem::path c, std::uintmax_t n, std::shared_ptr<const void> d, std::unique_ptr<std::ifstream> a)
        : caminho(std::move(c)), resta(n), dono(std::move(d)), f(std::move(a)) {}
    Arquivo(Arquivo&&) = default;
    Arquivo& operator=(Arquivo&& o) noexcept {
      f.reset();
      dono.reset();
      caminho = std::move(o.caminho);
      resta = o.resta;
      dono = std::move(o.dono);
      f = std::move(o.f);
      return *this;
    }
  };
  FluxoMemoria(const std::string& cabeca, std::string& corpo, std::string& saida, Partilhadas& partilhadas,
               Arquivo& arquivo)
      : cabeca_(cabeca), corpo_(corpo), saida_(saida), partilhadas_(partilhadas), arquivo_(arquivo) {}
  bool escrever_arquivo(std::string_view cabeca, const std::filesystem::path& caminho, std::uintmax_t n,
                        std::shared_ptr<const void> dono) override {
    auto f = std::make_unique<std::ifstream>(caminho, std::ios::binary);
    if (!*f) return false;
    escrever(cabeca);
    arquivo_ = Arquivo(caminho, n, std::move(dono), std::move(f));
    return true;
  }
  // The head first, alone (its reader stops at its end), then the body.
  std::size_t ler(char* d, std::size_t n) override {
    const bool na_cabeca = pos_ < cabeca_.size();
    const std::string& de = na_cabeca ? cabeca_ : corpo_;
    const std::size_t p = na_cabeca ? pos_ : pos_ - cabeca_.size();
    n = std::min(n, de.size() - p);
    std::memcpy(d, de.data() + p, n);
    pos_ += n;
    return n;
  }
  std::optional<std::string> tomar_corpo(std::size_t n) override {
    if (pos_ != cabeca_.size() || corpo_.size() < n) return std::nullopt;
    std::string b = std::move(corpo_);
    corpo_.clear();
    b.resize(n);
    pos_ += n;
    return b;
  }
  void escrever(std::string_view b) override {
    juntar();
    saida_.append(b);
  }
  void escrever(std::string_view a, std::string_view b) override {
    juntar();
    saida_.reserve(saida_.size() + a.size() + b.size());
    saida_.append(a).append(b);
  }
  void escrever(std::shared_ptr<const std::string> a, std::shared_ptr<const std::string> b) override {
    if (!saida_.empty() || partilhadas_.first) return escrever(std::string_view(*a), std::string_view(*b));
    partilhadas_ = {std::move(a), std::move(b)};
  }
  // On the network side the snapshot's reply is left to the connection, which writes it once its
  // build ends instead of holding a network thread meanwhile.
  bool adiar_foto(bool head) override {
    if (!pode_adiar) return false;
    foto_adiada = head;
    return true;
  }
  bool pode_adiar = false;
  std::optional<bool> foto_adiada;  // set: the snapshot's reply is to come (true: a HEAD)

 private:
  // Something written after shared pieces goes behind them: they become plain bytes first.
  void juntar() {
    if (!partilhadas_.first) return;
    saida_.append(*partilhadas_.first).append(*partilhadas_.second);
    partilhadas_ = {};
  }
  const std::string& cabeca_;
  std::string& corpo_;
  std::string& saida_;
  Partilhadas& partilhadas_;
  Arquivo& arquivo_;
  std::size_t pos_ = 0;
};

// The budgets of the larger bodies in flight: one for both servers, one per server and one per peer
// address. A body's share grows with the room its bytes take as they arrive, in all three at once.
// The PC page's bodies take from a budget of their own instead, which no other client reaches (every
// local program shares the page's address).
// Bodies that arrive together could each take part of a budget and all find it full before any
// ends; so where a budget has no room, the body that came first among those holding it waits for
// room (the later ones are refused and give theirs back) rather than being refused with them.
class ReservaCorpo {
 public:
  ReservaCorpo() = default;
  ReservaCorpo(const ReservaCorpo&) = delete;
  ReservaCorpo& operator=(const ReservaCorpo&) = delete;
  ~ReservaCorpo() { soltar(); }

  // Whose budgets the share comes from, for a body that declares `declarado` bytes (`pagina`: the
  // PC page's).
  void de(const void* servidor, const OpcoesServidorPainel& op, std::string ip, std::size_t declarado, bool pagina) {
    soltar();
    static const char da_pagina = 0;
    pagina_ = pagina;
    servidor_ = pagina ? &da_pagina : servidor;
    max_servidor_ = pagina                ? ORCAMENTO_DA_PAGINA
                    : op.orcamento_servidor ? op.orcamento_servidor
                    : op.lan                ? ORCAMENTO_CELULAR
                                            : ORCAMENTO_CORPOS;
    max_endereco_ = pagina                ? ORCAMENTO_DA_PAGINA
                    : op.orcamento_endereco ? op.orcamento_endereco
                    : op.lan                ? ORCAMENTO_POR_CELULAR
                                            : ORCAMENTO_POR_ENDERECO;
    ip_ = std::move(ip);
    declarado_ = declarado;
    auto& o = orcamento();
    std::lock_guard g(o.m);
    ordem_ = ++o.proxima;
    o.em_curso.emplace(ordem_, std::make_pair(servidor_, ip_));
  }
  // The share grown to `n` bytes; false, and the share as it was, when a budget has no room.
  bool ate(std::size_t n) {
    if (n <= tem_) return true;
    const std::size_t mais = n - tem_;
    auto& o = orcamento();
    std::lock_guard g(o.m);
    std::size_t& srv = o.por_servidor[servidor_];
    std::size_t& end = o.por_endereco[{servidor_, ip_}];
    falta_total_ = !pagina_ && o.total + mais > ORCAMENTO_CORPOS;
    falta_servidor_ = srv + mais > max_servidor_;
    falta_endereco_ = end + mais > max_endereco_;
    const bool cabe = !falta_total_ && !falta_servidor_ && !falta_endereco_;
    if (cabe) {
      if (!pagina_) o.total += mais;
      srv += mais;
      end += mais;
      tem_ = n;
    } else {
      o.limpar(servidor_, ip_);
    }
    return cabe;
  }
  // After ate() found no room: true when room can come for the whole body by waiting, that is, it
  // fits each full budget by itself and it came first among the bodies in flight on each of them
  // (the later ones there go and give their share back).
  bool vale_esperar() const {
    auto& o = orcamento();
    std::lock_guard g(o.m);
    const auto primeiro = [&](auto pertence) {
      for (const auto& [ordem, dono] : o.em_curso)
        if (pertence(dono)) return ordem == ordem_;
      return false;
    };
    if (falta_total_ && (declarado_ > ORCAMENTO_CORPOS || !primeiro([](const auto&) { return true; }))) return false;
    if (falta_servidor_ &&
        (declarado_ > max_servidor_ || !primeiro([&](const auto& d) { return d.first == servidor_; })))
      return false;
    if (falta_endereco_ &&
        (declarado_ > max_endereco_ || !primeiro([&](const auto& d) { return d.first == servidor_ && d.second == ip_; })))
      return false;
    return true;
  }
  void soltar() {
    if (tem_ == 0 && ordem_ == 0) return;  // a small body never took part: no lock per request
    auto& o = orcamento();
    std::lock_guard g(o.m);
    if (ordem_) o.em_curso.erase(ordem_);
    ordem_ = 0;
    if (tem_ == 0) return;
    if (!pagina_) o.total -= tem_;
    o.por_servidor[servidor_] -= tem_;
    o.por_endereco[{servidor_, ip_}] -= tem_;
    o.limpar(servidor_, ip_);
    tem_ = 0;
  }
  std::size_t tem() const { return tem_; }
  // What the bodies in flight on server `servidor` hold of its budget now.
  static std::size_t do_servidor(const void* servidor) {
    auto& o = orcamento();
    std::lock_guard g(o.m);
    const auto it = o.por_servidor.find(servidor);
    return it == o.por_servidor.end() ? 0 : it->second;
  }

 private:
  struct Orcamento {
    std::mutex m;
    std::size_t total = 0;
    std::map<const void*, std::size_t> por_servidor;
    std::map<std::pair<const void*, std::string>, std::size_t> por_endereco;
    // The larger bodies in flight, in the order they began: their server and address.
    std::map<std::uint64_t, std::pair<const void*, std::string>> em_curso;
    std::uint64_t proxima = 0;
    // Empty entries go: thousands of addresses leave nothing behind.
    void limpar(const void* s, const std::string& ip) {
      if (auto it = por_servidor.find(s); it != por_servidor.end() && it->second == 0) por_servidor.erase(it);
      if (auto it = por_endereco.find({s, ip}); it != por_endereco.end() && it->second == 0) por_endereco.erase(it);
    }
  };
  static Orcamento& orcamento() {
    static Orcamento o;
    return o;
  }
  const void* servidor_ = nullptr;
  std::size_t max_servidor_ = 0, max_endereco_ = 0;
  std::string ip_;
  std::size_t tem_ = 0;
  std::size_t declarado_ = 0;
  std::uint64_t ordem_ = 0;
  bool falta_total_ = false, falta_servidor_ = false, falta_endereco_ = false;
  bool pagina_ = false;
};

// Replies kept in memory until their readers take them (a backup's archive, a page), across the
// connections of both servers: past the bound a large one is answered 503 with the reason, so
// clients that ask and never read cost their sockets, not the program's memory. The PC page's
// replies have a bound of their own, which the others' never fill.
constexpr std::size_t RESPOSTA_GRANDE = 256 * 1024;
constexpr std::size_t RESPOSTAS_GUARDADAS = 96u << 20;
constexpr std::size_t RESPOSTAS_DA_PAGINA = 32u << 20;
// The send buffer of a reply from disk (the system may double it).
constexpr int ENVIO_ARQUIVO = 256 * 1024;
constexpr std::string_view RESPOSTAS_DEMAIS =
    R"({"ok": false, "erro": "o painel tem respostas demais esperando quem as leia agora; tente de novo em instantes"})";
struct RespostasGuardadas {
  std::mutex m;
  std::size_t total = 0;
  std::size_t da_pagina = 0;
};
RespostasGuardadas& respostas_guardadas() {
  static RespostasGuardadas r;
  return r;
}

// What the network side reads of a head to decide on the body: the method, the route and the
// one declared length (none when missing, repeated or not a number; the handler then says why).
struct CabecaLida {
  std::string metodo;
  std::string rota;
  std::optional<std::size_t> tamanho;
  bool sem_tamanho = false;  // no Content-Length at all
  bool continuar = false;    // Expect: 100-continue (the client waits for a word before its body)
  bool da_pagina = false;    // the PC page's key in its Cookie
};

CabecaLida ler_cabeca(std::string_view cab) {
  CabecaLida r;
  std::size_t f = cab.find("\r\n");
  std::string_view linha = cab.substr(0, f);
  std::size_t e1 = linha.find(' ');
  if (e1 == std::string_view::npos) return r;
  r.metodo = std::string(linha.substr(0, e1));
  std::string_view alvo = linha.substr(e1 + 1);
  alvo = alvo.substr(0, alvo.find(' '));
  r.rota = std::string(alvo.substr(0, alvo.find('?')));
  int vistos = 0;
  std::string valor;
  for (std::size_t i = f == std::string_view::npos ? cab.size() : f + 2; i < cab.size();) {
    std::size_t fim = cab.find("\r\n", i);
    if (fim == std::string_view::npos) fim = cab.size();
    std::string_view l = cab.substr(i, fim - i);
    std::size_t dp = l.find(':');
    if (dp != std::string_view::npos && nome_igual(l.substr(0, dp), "Content-Length")) {
      ++vistos;
      valor = nucleo::strip(std::string(l.substr(dp + 1)), " \t");
    } else if (dp != std::string_view::npos && nome_igual(l.substr(0, dp), "Expect")) {
      r.continuar = nome_igual(nucleo::strip(std::string(l.substr(dp + 1)), " \t"), "100-continue");
    } else if (dp != std::string_view::npos && nome_igual(l.substr(0, dp), "Cookie")) {
      r.da_pagina = r.da_pagina || cookie_da_pagina(l.substr(dp + 1));
    }
    i = fim + 2;
  }
  r.sem_tamanho = vistos == 0;
  if (vistos == 1 && !valor.empty() && valor.size() <= 18 &&
      std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; }))
    r.tamanho = static_cast<std::size_t>(std::stoull(valor));
  return r;
}

// A body this large may leave tens of megabytes of its document in the allocator's heaps.
constexpr std::size_t DEVOLVER_APOS = 256 * 1024;

// Linux: what the allocator keeps after a large body goes back to the system.
void devolver_memoria() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Linux: buffers of a megabyte and more are mapped apart and unmapped when freed. The allocator
// would otherwise raise that bar to the size of each large buffer freed, and the bodies that come
// after would stay in its heaps once freed.
void mapear_buffers_grandes() {
#if defined(__GLIBC__)
  static const bool feito = [] { return mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1; }();
  (void)feito;
#endif
}

}  // namespace

struct ServidorPainel::Impl : std::enable_shared_from_this<ServidorPainel::Impl> {
  struct Conexao;

  OpcoesServidorPainel op;
  std::shared_ptr<const ProdutoresPainel> prod;
  // One event loop per network thread, each run by its thread alone: a connection keeps to the loop
  // it was given, so its events and its handlers never wake a second thread. The first loop
  // accepts, and hands each connection to one of the others.
  asio::io_context io{1};
  std::vector<std::unique_ptr<asio::io_context>> outras_redes;  // the other threads' loops
  asio::strand<asio::io_context::executor_type> fio_aceite{asio::make_strand(io)};
  tcp::acceptor ac{fio_aceite};
  tcp protocolo = tcp::v4();  // the listener's, for the accepted sockets
  int porta = 0;
  std::atomic<bool> parando{false};
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> trabalho;
  std::vector<std::thread> rede;  // the network threads

  // The workers and what waits for them (never more than the open connections). A worker starts
  // when a handler finds none idle, up to op.trabalhadores, and ends after TRABALHADOR_OCIOSO
  // without work: a program at rest keeps none, and a burst is served by as many as it needs.
  static constexpr std::chrono::seconds TRABALHADOR_OCIOSO{30};
  std::mutex mf;
  std::condition_variable cvf;  // a worker ended
  nucleo::Ociosos ociosos;      // the idle workers, the newest woken first
  // Each handler, and what runs once its worker counts as free again (the reply's write). The
  // handlers that may wait long (rota_demorada) queue apart and run on at most `max_demorados()`
  // workers at once, and a free worker takes the others first: however many of them any client
  // keeps in flight, the rest of the workers stay for the quick ones. The PC page's handlers queue
  // apart from the other clients', are taken first, and have workers of their own on top of the
  // others' `op.trabalhadores`: the other clients never keep the streamer's slow presses waiting.
  using Tarefa = std::pair<std::function<void()>, std::function<void()>>;
  struct Filas {
    std::deque<Tarefa> rapidas, demoradas;
    int ocupados = 0;   // in a handler
    int demorados = 0;  // of them, in a handler that may wait long
    // The queued handlers a free worker may take now, with `vagas` workers for this kind of client.
    int a_pegar(int vagas, int max_demorados) const {
      const int livres = std::max(0, vagas - ocupados);
      const int r = std::min(static_cast<int>(rapidas.size()), livres);
      return r + std::min({static_cast<int>(demoradas.size()), std::max(0, max_demorados - demorados), livres - r});
    }
  };
  Filas filas_pagina, filas_outros;
  bool fim_fila = false;
  int trabalhadores_vivos = 0;  // started and not ended
  int ocupados = 0;             // in a handler
  int max_outros() const { return std::max(1, op.trabalhadores); }
  int max_demorados() const { return std::max(1, op.trabalhadores - std::max(1, op.trabalhadores / 4)); }
  // The page's workers beyond the others' (the phone server has no page).
  int reserva_da_pagina() const { return op.lan ? 0 : std::max(1, op.trabalhadores / 4); }
  // Under mf: the queued handlers a free worker may take now.
  int a_pegar() const {
    return filas_pagina.a_pegar(max_outros() + reserva_da_pagina(), max_demorados()) +
           filas_outros.a_pegar(max_outros(), max_demorados());
  }
  static inline thread_local const Impl* servindo = nullptr;  // the server whose handler this thread runs

  // The open connections.
  mutable std::mutex m;
  std::condition_variable cv;
  int ativos = 0;
  std::vector<int> por_rede;  // open connections on each network loop
  bool aceite_parado = false;  // at the connection cap: accepting resumes when one ends
  std::map<std::string, int> por_endereco;
  std::map<Conexao*, std::weak_ptr<Conexao>> abertas;
  // The open connections whose head may still be unfinished, oldest first: at the cap, the first
  // of them to go. Entries whose head came whole are dropped as they are met.
  std::map<std::uint64_t, std::weak_ptr<Conexao>> sem_cabeca;
  // The open connections whose reply waits for its reader (the socket would not take it whole),
  // oldest first: at the cap they go after the unfinished heads. A page's poll or press is taken
  // whole and never waits here; a client that reads slowly, or not at all, holds a place only
  // until newer ones need it.
  std::map<std::uint64_t, std::weak_ptr<Conexao>> sem_leitor;
  std::uint64_t aceitas = 0;
  int cortando = 0;  // chosen to go, not yet closed: their places are taken already
  // At the cap with only young heads to shed: the accept looks again when the oldest turns slow
  // (a timer of the program's clock, on the clock it was set on; 0: none waiting).
  std::uint64_t olhar_de_novo = 0;
  std::shared_ptr<nucleo::Relogio> relogio_do_olhar;

  void entregar(std::function<void()> tarefa, std::function<void()> depois, bool demorada, bool pagina) {
    bool novo = false;
    {
      std::lock_guard g(mf);
      Filas& f = pagina ? filas_pagina : filas_outros;
      (demorada ? f.demoradas : f.rapidas).emplace_back(std::move(tarefa), std::move(depois));
      // The workers on their way (woken, just made, or done with a handler and about to look at
      // the queue) take it; past them an idle one is woken, else one is made up to the cap.
      const int a_caminho = trabalhadores_vivos - ocupados - static_cast<int>(ociosos.quantos());
      if (a_pegar() > a_caminho && !ociosos.acordar_um() && !fim_fila &&
          trabalhadores_vivos < max_outros() + reserva_da_pagina()) {
        ++trabalhadores_vivos;
        novo = true;
      }
    }
    if (novo) {
      try {
        // Detached: it holds the server, and the stop waits for the count of the living ones.
        nucleo::iniciar_thread(op.lan ? "celular-pedido" : "painel-pedido",
                               [self = shared_from_this()] { self->trabalhar(); })
            .detach();
      } catch (...) {
        // No thread to be had now: the handler waits for a worker that lives or comes later.
        std::lock_guard g(mf);
        --trabalhadores_vivos;
      }
    }
  }

  void trabalhar() {
    servindo = this;
    std::unique_lock l(mf);
    for (;;) {
      if (a_pegar() == 0) {
        // Long ones left past their share are taken by the workers that run such ones now.
        if (fim_fila) break;
        if (ociosos.esperar(l, TRABALHADOR_OCIOSO) || a_pegar() > 0 || fim_fila) continue;
        break;  // idle for long
      }
      Filas& f =
          filas_pagina.a_pegar(max_outros() + reserva_da_pagina(), max_demorados()) > 0 ? filas_pagina : filas_outros;
      const bool demorada = f.rapidas.empty();
      auto& de = demorada ? f.demoradas : f.rapidas;
      std::function<void()> t = std::move(de.front().first);
      std::function<void()> depois = std::move(de.front().second);
      de.pop_front();
      ++ocupados;
      ++f.ocupados;
      f.demorados += demorada;
      l.unlock();
      try {
        t();
      } catch (...) {
        // A handler's failure ends its request only.
      }
      t = nullptr;
      l.lock();
      --ocupados;
      --f.ocupados;
      f.demorados -= demorada;
      if (depois) {
        // The reply goes once this worker counts as free: a request sent in answer to it finds this
        // worker rather than waking another or making one.
        l.unlock();
        try {
          depois();
        } catch (...) {
        }
        depois = nullptr;
        l.lock();
      }
    }
    l.unlock();
    // What the crypto library keeps for this thread goes while the stop still waits for it.
    nucleo::soltar_cripto_da_thread();
    {
      std::lock_guard g(mf);
      --trabalhadores_vivos;
    }
    cvf.notify_all();
  }

  void aceitar();
  void depois_do_aceite(const boost::system::error_code& ec);  // the next accept, or a retry
  void aceito(tcp::socket s, std::string ip, std::size_t rede);

  asio::io_context& rede_n(std::size_t k) { return k == 0 ? io : *outras_redes[k - 1]; }
  // The connections' loop with the fewest open ones: a burst is spread over them all. (A lone poll
  // kept on the accepting thread would save a wake-up, but in a burst that thread would then serve
  // each connection before accepting the next, one at a time.)
  std::size_t rede_livre() const {
    std::lock_guard g(m);
    if (por_rede.size() < 2) return 0;
    std::size_t k = 1;
    for (std::size_t i = 2; i < por_rede.size(); ++i)
      if (por_rede[i] < por_rede[k]) k = i;
    return k;
  }

  // Under m. The oldest connection still on its head past CABECA_LENTA_S, other than `fica`, is closed
  // to make room, else the oldest whose reply waits for its reader; false when there is none.
  bool cortar_o_mais_antigo(const Conexao* fica);
  // Under m. Whether a connection could still make room that way; when only young heads could
  // later, `lenta_em` gets when the oldest of them turns slow (the program's monotonic clock).
  bool ha_por_cortar(std::optional<double>* lenta_em = nullptr);
  // Under m. A connection chosen to go that finished its head (or got its reply out) meanwhile stays.
  void desistir_do_corte(Conexao* c);

  // The POST guards on a whole head, before its body is read (see PainelHandler::recusa_da_cabeca).
  // A head the handler will refuse as malformed counts as refused: its body is never read.
  RecusaCabeca recusa_da_cabeca(std::string_view cabeca, const std::string& ip) const {
    try {
      std::optional<PedidoPainel> pedido = pedido_da_cabeca(cabeca);
      if (!pedido) return RecusaCabeca::host;
      FluxoVazio f;
      const ConexaoPainel c{ip, op.lan, this, RecusaCorpo::nenhuma};
      return PainelHandler(f, c, *prod, std::move(*pedido)).recusa_da_cabeca();
    } catch (...) {
      return RecusaCabeca::host;  // the handler meets the same failure and answers it
    }
  }

  void terminou(Conexao* c, const std::string& ip, std::size_t rede);

  // Requests under way get a second to finish; then their connections are cut and they get
  // another. The program's parts their handlers call may go right after the stop.
  void esperar_pedidos() {
    std::unique_lock l(m);
    if (cv.wait_for(l, std::chrono::seconds(1), [&] { return ativos == 0; })) return;
    std::vector<std::shared_ptr<Conexao>> cortar;
    for (auto& [_, w] : abertas)
      if (auto c = w.lock()) cortar.push_back(std::move(c));
    l.unlock();
    for (auto& c : cortar) interromper(c);
    l.lock();
    cv.wait_for(l, std::chrono::seconds(1), [&] { return ativos == 0; });
  }

  static void interromper(const std::shared_ptr<Conexao>& c);
  static void encerrar(const std::shared_ptr<Impl>& i);
};

// One connection: its head, its body when the route takes one, the hand-off to a worker, the
// reply and the drain, each wait bounded by the idle time and the request's deadline.
struct ServidorPainel::Impl::Conexao : std::enable_shared_from_this<ServidorPainel::Impl::Conexao> {
  Impl& srv;  // the server outlives its connections: they live in its event loop
  tcp::socket sock;
  asio::steady_timer relogio;
  asio::steady_timer vez;  // a body waiting for room in its budget checks again on this
  RelogioPainel::time_point vez_ate = RelogioPainel::time_point::min();  // how long it may wait; min: not waiting
  std::string ip;
  std::size_t rede = 0;  // the network loop it keeps to
  RelogioPainel::time_point limite;
  std::string buf;
  std::string corpo;  // the body, apart from the head once both are in
  std::size_t corpo_ini = 0;  // where the body starts in buf
  std::size_t corpo_fim = 0;  // where the body being read ends
  ReservaCorpo reserva;
  RecusaCorpo recusa = RecusaCorpo::nenhuma;
  std::string saida;
  FluxoMemoria::Partilhadas partilhadas;  // the reply as shared pieces (head, body), when so written
  FluxoMemoria::Arquivo arquivo;          // the reply's body still to be read from disk
  bool envio_curto = false;               // the send buffer bounded for a reply from disk
  std::size_t enviado = 0;
  std::size_t dreno_resta = 1u << 20;
  RelogioPainel::time_point dreno_ate;
  RelogioPainel::time_point corpo_ate;  // a refused body: how long it is read and dropped
  std::size_t corpo_recusado = 0;
  std::size_t recusado_lido = 0;        // of the refused body, read so far
  RelogioPainel::time_point dreno_curto;  // the plain drain's end
  RelogioPainel::time_point corpo_t0;     // when its body began to be awaited (the floor's start)
  std::size_t corpo_reservado = 0;
  std::size_t resposta_guardada = 0;  // of the replies' bound, held by this reply
  std::uint64_t seq = 0;  // order of accept
  std::atomic<bool> cabeca_inteira{false};  // the head came whole: shed only while its reply waits for the reader
  bool cortada = false;         // under srv.m: chosen to go to make room at the cap
  bool esperando_leitor = false;  // under srv.m: its reply waits for the client to read (sem_leitor)
  bool rapida = false;        // answered on the event loop (a handler that never waits)
  bool demorada = false;      // its handler may wait long (rota_demorada)
  bool da_pagina = false;     // the PC page's request: its shares are apart from the other clients'
  bool lido_inteiro = false;  // the head and all the body it declared were read
  unsigned geracao = 0;
  RelogioPainel::time_point prazo = RelogioPainel::time_point::max();  // of the wait under way; max: none
  bool relogio_armado = false;
  bool sem_espera = false;  // the socket answers at once when it cannot read or write now
  bool vencido = false;
  bool encerrada = false;
  char tmp[8192];

  const double aceita_em = nucleo::relogio().monotonico();

  Conexao(Impl& s, tcp::socket so, std::string endereco, std::size_t r)
      : srv(s), sock(std::move(so)), relogio(sock.get_executor()), vez(sock.get_executor()), ip(std::move(endereco)), rede(r) {}

  void iniciar() {
    limite = RelogioPainel::now() + duracao_painel(srv.op.prazo_pedido_s);
    // The head's reads and the reply's writes are first tried at once, without a wait: when the
    // bytes are there (a poll's head, a reply the socket takes whole) the request goes through
    // without a trip round the loop and without touching the timer.
    boost::system::error_code ec;
    sock.non_blocking(true, ec);
    sem_espera = !ec;
    ler_cabeca_();
  }

  static bool seria_espera(const boost::system::error_code& ec) {
    return ec == asio::error::would_block || ec == asio::error::try_again;
  }

  // The next wait ends at `ate` or after the idle time, whichever comes first. One timer wait at a
  // time serves every wait of the connection: a wait only moves the deadline, and the timer, when it
  // goes off before the deadline of the wait then under way, waits again for it. A read or write
  // that ends leaves the timer alone, so a request costs no timer work per read or write.
  void armar(RelogioPainel::time_point ate) {
    prazo = std::min(ate, RelogioPainel::now() + duracao_painel(srv.op.ocioso_s));
    vencido = false;
    if (relogio_armado && relogio.expiry() <= prazo) return;  // goes off first, then waits again
    relogio_armado = true;
    relogio.expires_at(prazo);
    esperar_relogio();
  }
  void esperar_relogio() {
    const unsigned g = ++geracao;
    relogio.async_wait([self = shared_from_this(), g](const boost::system::error_code& ec) {
      if (ec || g != self->geracao) return;
      self->relogio_armado = false;
      if (self->encerrada || self->prazo == RelogioPainel::time_point::max()) return;  // nothing waits now
      if (RelogioPainel::now() < self->prazo) {
        self->relogio_armado = true;
        self->relogio.expires_at(self->prazo);
        return self->esperar_relogio();
      }
      self->vencido = true;
      boost::system::error_code e;
      self->sock.cancel(e);
    });
  }
  void desarmar() { prazo = RelogioPainel::time_point::max(); }

  void ler_cabeca_() {
    if (RelogioPainel::now() >= limite) return fechar();
    if (sem_espera) {
      boost::system::error_code ec;
      const std::size_t n = sock.read_some(asio::buffer(tmp), ec);
      if (!seria_espera(ec)) return cabeca_lida(ec, n);
    }
    armar(limite);
    sock.async_read_some(asio::buffer(tmp), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
      self->desarmar();
      self->cabeca_lida(ec, n);
    });
  }

  void cabeca_lida(const boost::system::error_code& ec, std::size_t n) {
    // Closed, silent or stopped before a whole head: nothing to answer.
    if (ec || n == 0) return fechar();
    const std::size_t de = buf.size() >= 3 ? buf.size() - 3 : 0;
    buf.append(tmp, n);
    const std::size_t fim = buf.find("\r\n\r\n", de);
    if (fim != std::string::npos) return cabeca_pronta(fim + 4);
    if (buf.size() > MAX_CABECALHO) return despachar(400);
    ler_cabeca_();
  }

  // Chosen to make room at the cap: it goes, unless its head came whole meanwhile.
  void cortar() {
    if (encerrada) return;
    if (cabeca_inteira.load(std::memory_order_relaxed)) {
      {
        std::lock_guard g(srv.m);
        if (!esperando_leitor) return srv.desistir_do_corte(this);
      }
      // A reply nobody reads goes with what the system still holds of it, not left to go out.
      boost::system::error_code ec;
      sock.set_option(asio::socket_base::linger(true, 0), ec);
    }
    fechar();
  }

  // The reply waits for its reader: from now on it may make room at the cap, and a cap that had
  // nothing to shed accepts again.
  void espera_o_leitor() {
    bool retomar = false;
    {
      std::lock_guard g(srv.m);
      if (esperando_leitor) return;
      esperando_leitor = true;
      srv.sem_leitor.emplace(seq, weak_from_this());
      if (srv.aceite_parado && !srv.parando) {
        srv.aceite_parado = false;
        retomar = true;
      }
    }
    if (retomar) asio::post(srv.fio_aceite, [s = srv.shared_from_this()] { s->aceitar(); });
  }
  void leitor_em_dia() {
    std::lock_guard g(srv.m);
    if (!esperando_leitor) return;
    esperando_leitor = false;
    srv.sem_leitor.erase(seq);
    // Chosen meanwhile, its reply is out now: it stays.
    srv.desistir_do_corte(this);
  }

  // The latest moment the body, `recebidos` bytes of it in, may reach before it falls behind the
  // floor rate.
  RelogioPainel::time_point piso_do_corpo(std::size_t recebidos) const {
    if (srv.op.corpo_piso_bytes_s <= 0) return RelogioPainel::time_point::max();
    return corpo_t0 + duracao_painel(srv.op.corpo_piso_apos_s + static_cast<double>(recebidos) / srv.op.corpo_piso_bytes_s);
  }

  void cabeca_pronta(std::size_t ini) {
    cabeca_inteira.store(true, std::memory_order_relaxed);
    corpo_ini = ini;
    const CabecaLida c = ler_cabeca(std::string_view(buf).substr(0, ini));
    // The page's poll only reads the snapshot: answered here, without the trip to a worker.
    rapida = (c.metodo == "GET" || c.metodo == "HEAD") && c.rota == "/api/estado";
    demorada = rota_demorada(c.metodo, c.rota);
    da_pagina = !srv.op.lan && c.da_pagina;
    lido_inteiro = c.sem_tamanho || (c.tamanho && *c.tamanho <= buf.size() - ini);
    if (c.metodo != "POST" || !c.tamanho || *c.tamanho == 0) return despachar();
    // The guards go first: a request they refuse (a device that is not paired, another site) is
    // answered from its head, and its body takes no share of the budget and is never read.
    const RecusaCabeca guarda = srv.recusa_da_cabeca(std::string_view(buf).substr(0, ini), ip);
    if (guarda != RecusaCabeca::nenhuma && guarda != RecusaCabeca::entrar) return despachar();
    std::size_t n = *c.tamanho;
    if (guarda == RecusaCabeca::entrar) n = std::min(n, CORPO_ENTRAR);
    // A body the route cannot take is left to the handler, which refuses it before any read.
    else if (n > limite_corpo(c.rota)) return despachar();
    limite += duracao_painel(n / srv.op.corpo_bytes_s);
    corpo_t0 = RelogioPainel::now();
    recusado_lido = std::min(n, buf.size() - ini);
    const std::size_t fim = ini + n;
    corpo_fim = fim;
    corpo_reservado = n;
    lido_inteiro = n == *c.tamanho;  // once read: a short one is answered 400 or 408
    if (n > CORPO_PEQUENO) reserva.de(&srv, srv.op, ip, n, da_pagina);
    // A client that asked waits for this word before it sends its body: the floor's time starts
    // once the word is out.
    if (c.continuar && buf.size() < fim) {
      auto self = shared_from_this();
      auto palavra = std::make_shared<const std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      armar(limite);
      return asio::async_write(sock, asio::buffer(*palavra),
                               [self, palavra, n](boost::system::error_code ec, std::size_t) {
                                 self->desarmar();
                                 if (ec) return self->fechar();
                                 self->corpo_t0 = RelogioPainel::now();
                                 self->limite = std::max(self->limite, self->corpo_t0 + duracao_painel(n / self->srv.op.corpo_bytes_s));
                                 self->ler_corpo(self->buf.size());
                               });
    }
    ler_corpo(std::min(buf.size(), fim));
  }

  // Refused for now: the reply says so, and the rest of the body the client is sending is read
  // and dropped until the body's deadline, so that the close does not reset the reply away.
  // `lidos`: how far the body was read (what lies past what was kept was read and dropped).
  void recusar_corpo(std::size_t lidos) {
    recusa = RecusaCorpo::orcamento_cheio;
    corpo_recusado = corpo_fim - std::min(corpo_fim, lidos);
    recusado_lido = lidos - corpo_ini;
    corpo_ate = limite;
    buf.resize(std::min(buf.size(), corpo_ini));
    reserva.soltar();
    lido_inteiro = false;
    corpo_fim = 0;
    despachar();
  }

  // Reads the body into buf from `pos` up to corpo_fim. A small body gets its room at once. A larger
  // one takes from the budgets what arrived before it joins the body: its room is set aside once
  // (untouched memory until written), so nothing is copied as it grows.
  void ler_corpo(std::size_t pos) {
    if (pos >= corpo_fim) {
      buf.resize(corpo_fim);
      return despachar();
    }
    armar(std::min(limite, piso_do_corpo(pos - corpo_ini)));
    if (corpo_fim - corpo_ini <= CORPO_PEQUENO) {
      if (buf.size() < corpo_fim) buf.resize(corpo_fim);
      return sock.async_read_some(asio::buffer(buf.data() + pos, corpo_fim - pos),
                                  [self = shared_from_this(), pos](boost::system::error_code ec, std::size_t n) {
                                    self->desarmar();
                                    if (!ec && n > 0) return self->ler_corpo(pos + n);
                                    self->corpo_parou(ec, pos);
                                  });
    }
    sock.async_read_some(asio::buffer(tmp, std::min(sizeof tmp, corpo_fim - pos)),
                         [self = shared_from_this(), pos](boost::system::error_code ec, std::size_t n) {
                           self->desarmar();
                           if (ec || n == 0) return self->corpo_parou(ec, pos);
                           self->guardar_pedaco(pos, n);
                         });
  }

  // The `n` bytes read into tmp join the body at `pos` once its share has room for them. With no
  // room, the body that came first on the full budget waits for it, checking again every few
  // milliseconds; any other is refused. The wait ends by the body's deadline and floor, and after
  // twice the idle time (a later body that went silent is dropped at its idle time); then refused.
  void guardar_pedaco(std::size_t pos, std::size_t n) {
    if (!reserva.ate(pos + n - corpo_ini)) {
      if (!reserva.vale_esperar()) return recusar_corpo(pos + n);
      const RelogioPainel::time_point agora = RelogioPainel::now();
      if (vez_ate == RelogioPainel::time_point::min())
        vez_ate = std::min({limite, piso_do_corpo(pos - corpo_ini), agora + duracao_painel(2 * srv.op.ocioso_s)});
      if (srv.parando) return fechar();
      if (agora >= vez_ate) return recusar_corpo(pos + n);
      vez.expires_after(std::chrono::milliseconds(5));
      return vez.async_wait([self = shared_from_this(), pos, n](const boost::system::error_code& ec) {
        if (ec || self->encerrada) return self->fechar();
        self->guardar_pedaco(pos, n);
      });
    }
    vez_ate = RelogioPainel::time_point::min();
    if (buf.capacity() < corpo_fim) buf.reserve(corpo_fim);
    buf.append(tmp, n);
    ler_corpo(pos + n);
  }

  // The body stopped at `pos`, shorter than declared: the end came early (400), or the rest never
  // came by the deadline or fell behind the floor rate (408). Either way its share of the budget
  // goes back before the reply.
  void corpo_parou(const boost::system::error_code& ec, std::size_t pos) {
    if (srv.parando) return fechar();
    buf.resize(pos);
    reserva.soltar();
    lido_inteiro = false;
    if (vencido) return despachar(408);
    if (ec == asio::error::eof || !ec) return despachar(400);
    fechar();
  }

  // To a worker: the handler (or, with `erro`, the HTTP layer's own reply), then the reply is
  // written back here.
  void despachar(int erro = 0) {
    // The head and the body apart: the handler takes the body whole, without a copy.
    if (corpo_ini > 0 && corpo_ini < buf.size()) {
      corpo = std::move(buf);
      buf.assign(corpo, 0, corpo_ini);
      corpo.erase(0, corpo_ini);
    }
    if (rapida && erro == 0) {
      const std::optional<bool> foto = atender(0, true);
      return foto ? pedir_foto(*foto) : escrever();
    }
    // A handler that failed writes nothing: the connection closes without a reply.
    auto self = shared_from_this();
    auto atendido = std::make_shared<bool>(false);
    srv.entregar(
        [self, erro, atendido] {
          self->atender(erro);
          *atendido = true;
        },
        [self, atendido] {
          if (*atendido) asio::post(self->sock.get_executor(), [self] { self->escrever(); });
        },
        demorada && erro == 0, da_pagina);
  }

  // The handler; with `adiar`, the snapshot's reply may be left to come (what it answers: a HEAD).
  std::optional<bool> atender(int erro, bool adiar = false) {
    FluxoMemoria f(buf, corpo, saida, partilhadas, arquivo);
    f.pode_adiar = adiar;
    ConexaoPainel c{ip, srv.op.lan, &srv, recusa};
    if (erro) {
      try {
        PainelHandler(f, c, *srv.prod, {}).erro_http(erro);
      } catch (...) {
      }
    } else {
      atender_conexao(f, c, *srv.prod);
    }
    if (saida.size() > RESPOSTA_GRANDE && !guardar_resposta(saida.size())) {
      std::string().swap(saida);
      partilhadas = {};
      arquivo = {};
      try {
        PainelHandler(f, c, *srv.prod, {})._send(503, RESPOSTAS_DEMAIS);
      } catch (...) {
      }
    }
    const bool grande = corpo_reservado >= DEVOLVER_APOS;
    corpo_reservado = 0;
    std::string().swap(buf);
    std::string().swap(corpo);
    reserva.soltar();
    if (grande) devolver_memoria();
    return f.foto_adiada;
  }

  // The reply's `n` bytes within the replies' bound; false when there is no room for them now.
  bool guardar_resposta(std::size_t n) {
    auto& g = respostas_guardadas();
    std::lock_guard l(g.m);
    std::size_t& total = da_pagina ? g.da_pagina : g.total;
    if (total + n > (da_pagina ? RESPOSTAS_DA_PAGINA : RESPOSTAS_GUARDADAS)) return false;
    total += n;
    resposta_guardada = n;
    return true;
  }
  void soltar_resposta() {
    if (resposta_guardada == 0) return;
    auto& g = respostas_guardadas();
    std::lock_guard l(g.m);
    (da_pagina ? g.da_pagina : g.total) -= resposta_guardada;
    resposta_guardada = 0;
  }

  // The snapshot's bytes now, or from the loop when its build ends (or its wait runs out): the
  // reply is then written on this connection's own executor.
  void pedir_foto(bool head) {
    // The server's loop outlives the connection that waits: its sockets go before it does.
    struct Vivos {
      std::shared_ptr<Impl> srv;
      std::shared_ptr<Conexao> c;
    };
    auto ja = foto_pedida_ou_depois([v = Vivos{srv.shared_from_this(), shared_from_this()}, head](
                                        std::shared_ptr<const std::string> f) {
      auto c = v.c;
      asio::post(c->sock.get_executor(), [c, head, f = std::move(f)]() mutable { c->responder_foto(head, std::move(f)); });
    });
    if (ja) responder_foto(head, std::move(*ja));
  }

  void responder_foto(bool head, std::shared_ptr<const std::string> foto) {
    if (encerrada) return;
    FluxoMemoria f(buf, corpo, saida, partilhadas, arquivo);
    ConexaoPainel c{ip, srv.op.lan, &srv, recusa};
    PedidoPainel p;
    p.metodo = head ? "HEAD" : "GET";
    try {
      PainelHandler(f, c, *srv.prod, std::move(p))._send_compartilhado(std::move(foto));
    } catch (...) {
      // Nothing written: the connection closes without a reply, as a handler's failure does.
    }
    escrever();
  }

  // What is still to go: the plain bytes, or the shared head and body as one gathered write.
  std::array<asio::const_buffer, 2> por_enviar() const {
    std::array<std::string_view, 2> p{std::string_view(saida), {}};
    if (partilhadas.first) p = {*partilhadas.first, *partilhadas.second};
    std::size_t pular = enviado;
    std::array<asio::const_buffer, 2> r;
    for (std::size_t i = 0; i < 2; ++i) {
      const std::size_t k = std::min(pular, p[i].size());
      pular -= k;
      r[i] = asio::buffer(p[i].data() + k, p[i].size() - k);
    }
    return r;
  }

  // The file's next piece in place of what went out; false when the file is all out. A file that
  // ends early or fails leaves a reply shorter than it said: the connection closes.
  bool proximo_pedaco() {
    if (!arquivo.f) return false;
    if (arquivo.resta == 0) {
      arquivo = {};
      return false;
    }
    constexpr std::size_t PEDACO = 64 * 1024;
    saida.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(PEDACO, arquivo.resta)));
    partilhadas = {};
    enviado = 0;
    arquivo.f->read(saida.data(), static_cast<std::streamsize>(saida.size()));
    if (static_cast<std::size_t>(arquivo.f->gcount()) != saida.size()) {
      arquivo = {};
      saida.clear();
      fechar();
      return true;
    }
    arquivo.resta -= saida.size();
    return true;
  }

  void escrever() {
    if (encerrada) return;
    // A reply from disk is progress for the idle cut only when a write ends, and the system lets a
    // write go on only once a third of the send buffer has drained: with the buffer grown to
    // megabytes, a reader taking 50 KB/s would see no write end for over 15 s and be cut though it
    // reads. A small buffer makes any steady reading a write that ends; loopback and a home
    // network fill it faster than a disk piece is read.
    if (arquivo.f && !envio_curto) {
      envio_curto = true;
      boost::system::error_code ec;
      sock.set_option(asio::socket_base::send_buffer_size(ENVIO_ARQUIVO), ec);
    }
    for (;;) {
      if (asio::buffer_size(por_enviar()) == 0 && !(proximo_pedaco() && !encerrada)) {
        if (encerrada) return;
        return fim_resposta();
      }
      if (!sem_espera) break;
      boost::system::error_code ec;
      const std::size_t n = sock.write_some(por_enviar(), ec);
      if (seria_espera(ec)) break;
      if (ec) return fechar();
      enviado += n;
    }
    espera_o_leitor();
    armar(RelogioPainel::time_point::max());
    sock.async_write_some(por_enviar(),
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                            self->desarmar();
                            if (ec) return self->fechar();
                            self->enviado += n;
                            self->escrever();
                          });
  }

  // HTTP/1.0: the reply ends at the close. What the client still sends is read and dropped for a
  // moment (a refused body: for its own deadline), so the close does not reset the reply away.
  void fim_resposta() {
    leitor_em_dia();
    std::string().swap(saida);
    soltar_resposta();
    partilhadas = {};
    boost::system::error_code ec;
    // All the client declared was read and nothing more came: the close cannot reset the reply,
    // and it ends the sending side itself.
    if (lido_inteiro && sock.available(ec) == 0 && !ec) return fechar();
    ec.clear();
    sock.shutdown(tcp::socket::shutdown_send, ec);
    dreno_curto = RelogioPainel::now() + duracao_painel(srv.op.prazo_dreno_s);
    dreno_ate = dreno_curto;
    if (corpo_recusado > 0) {
      dreno_resta = std::max(dreno_resta, corpo_recusado);
      dreno_ate = std::max(dreno_ate, corpo_ate);
    }
    drenar();
  }

  // A refused body is read and dropped while it keeps up with the floor rate, within its deadline.
  RelogioPainel::time_point fim_do_dreno() const {
    if (corpo_recusado == 0) return dreno_ate;
    return std::max(dreno_curto, std::min(dreno_ate, piso_do_corpo(recusado_lido)));
  }

  void drenar() {
    const auto ate = fim_do_dreno();
    if (dreno_resta == 0 || RelogioPainel::now() >= ate || srv.parando) return fechar();
    armar(ate);
    sock.async_read_some(asio::buffer(tmp), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
      self->desarmar();
      if (ec || n == 0) return self->fechar();
      self->dreno_resta -= std::min(n, self->dreno_resta);
      self->recusado_lido += n;
      self->drenar();
    });
  }

  void fechar() {
    if (encerrada) return;
    encerrada = true;
    soltar_resposta();
    desarmar();
    ++geracao;
    relogio.cancel();
    vez.cancel();
    boost::system::error_code ec;
    sock.close(ec);
    srv.terminou(this, ip, rede);
  }
};

void ServidorPainel::Impl::terminou(Conexao* c, const std::string& ip, std::size_t rede) {
  bool retomar = false;
  {
    std::lock_guard g(m);
    abertas.erase(c);
    sem_cabeca.erase(c->seq);
    sem_leitor.erase(c->seq);
    desistir_do_corte(c);
    --ativos;
    if (rede < por_rede.size()) --por_rede[rede];
    if (op.lan && --por_endereco[ip] <= 0) por_endereco.erase(ip);
    if (aceite_parado && !parando) {
      aceite_parado = false;
      retomar = true;
    }
  }
  cv.notify_all();
  if (retomar) asio::post(fio_aceite, [self = shared_from_this()] { self->aceitar(); });
}

bool ServidorPainel::Impl::cortar_o_mais_antigo(const Conexao* fica) {
  // The first of `fila` that may still go, other than `fica`; the entries met that may not are dropped.
  const double lenta = nucleo::relogio().monotonico() - CABECA_LENTA_S;
  auto primeiro = [&](std::map<std::uint64_t, std::weak_ptr<Conexao>>& fila, auto pode_ir) {
    for (auto it = fila.begin(); it != fila.end();) {
      std::shared_ptr<Conexao> c = it->second.lock();
      if (c.get() == fica) {
        ++it;
        continue;
      }
      // Oldest first: past a young head every other is younger still.
      if (c && &fila == &sem_cabeca && !c->cabeca_inteira.load(std::memory_order_relaxed) && c->aceita_em > lenta)
        return false;
      it = fila.erase(it);
      if (!c || c->cortada || !pode_ir(*c)) continue;
      c->cortada = true;
      ++cortando;
      asio::post(c->sock.get_executor(), [c] { c->cortar(); });
      return true;
    }
    return false;
  };
  // A head whole is under way and stays. (A head that comes whole right now is seen again on its
  // own executor, where it stays as well; so is a reply that got out.)
  return primeiro(sem_cabeca, [](const Conexao& c) { return !c.cabeca_inteira.load(std::memory_order_relaxed); }) ||
         primeiro(sem_leitor, [](const Conexao& c) { return c.esperando_leitor; });
}

bool ServidorPainel::Impl::ha_por_cortar(std::optional<double>* lenta_em) {
  const double lenta = nucleo::relogio().monotonico() - CABECA_LENTA_S;
  for (auto it = sem_cabeca.begin(); it != sem_cabeca.end();) {
    if (auto c = it->second.lock(); c && !c->cortada && !c->cabeca_inteira.load(std::memory_order_relaxed)) {
      if (c->aceita_em <= lenta) return true;
      if (lenta_em) *lenta_em = c->aceita_em + CABECA_LENTA_S;
      break;
    }
    it = sem_cabeca.erase(it);
  }
  for (auto it = sem_leitor.begin(); it != sem_leitor.end();) {
    if (auto c = it->second.lock(); c && !c->cortada && c->esperando_leitor) return true;
    it = sem_leitor.erase(it);
  }
  return false;
}

void ServidorPainel::Impl::desistir_do_corte(Conexao* c) {
  if (!c->cortada) return;
  c->cortada = false;
  --cortando;
}

void ServidorPainel::Impl::interromper(const std::shared_ptr<Conexao>& c) {
  asio::post(c->sock.get_executor(), [c] {
    boost::system::error_code ec;
    c->sock.cancel(ec);
    // A connection whose handler is still running is closed when its reply cannot go out.
    c->sock.shutdown(tcp::socket::shutdown_both, ec);
  });
}

void ServidorPainel::Impl::aceitar() {
  if (parando) return;
  {
    std::lock_guard g(m);
    // At the cap a new connection may still take the place of one whose head is slow to come or
    // whose reply waits for its reader (the oldest goes once it is accepted); with none such, the
    // rest wait in the backlog, and the accept looks again when a young head turns slow.
    std::optional<double> lenta_em;
    if (ativos - cortando >= op.max_pedidos && !ha_por_cortar(&lenta_em)) {
      aceite_parado = true;
      if (lenta_em && !olhar_de_novo) {
        relogio_do_olhar = nucleo::relogio_compartilhado();
        // Weak: a stopped server is not kept by the clock, nor by its own loop's queue.
        olhar_de_novo = relogio_do_olhar->agendar(*lenta_em - relogio_do_olhar->monotonico(), [w = weak_from_this()] {
          auto self = w.lock();
          if (!self) return;
          asio::post(self->fio_aceite, [w] {
            auto s = w.lock();
            if (!s || s->parando) return;
            {
              std::lock_guard g(s->m);
              s->olhar_de_novo = 0;
              if (!s->aceite_parado) return;  // a connection that ended resumed it already
              s->aceite_parado = false;
            }
            s->aceitar();
          });
        });
      }
      return;
    }
  }
#ifdef _WIN32
  // Windows waits on a listening socket through a zero-byte receive, which a listener refuses
  // (not connected): Asio's own accept, then the socket is kept from the programs we start.
  const std::size_t rede = rede_livre();
  ac.async_accept(asio::make_strand(rede_n(rede)), [self = shared_from_this(), rede](boost::system::error_code ec, tcp::socket s) {
    if (self->parando) return;
    if (!ec) {
      plataforma::soquete_sem_heranca(static_cast<std::intptr_t>(s.native_handle()));
      boost::system::error_code e;
      const auto ponta = s.remote_endpoint(e);
      if (!e) self->aceito(std::move(s), ponta.address().to_string(), rede);
    }
    self->depois_do_aceite(ec);
  });
#else
  // The platform's accept: the socket is not inherited by the programs we start.
  ac.async_wait(tcp::acceptor::wait_read, [self = shared_from_this()](boost::system::error_code ec) {
    if (self->parando) return;
    if (!ec) {
      std::string ip;
      std::intptr_t fd = -1;
      try {
        fd = plataforma::aceitar_conexao(static_cast<std::intptr_t>(self->ac.native_handle()), ip);
      } catch (const std::system_error& e) {
        if (e.code() != std::errc::resource_unavailable_try_again && e.code() != std::errc::operation_would_block)
          ec = asio::error::no_descriptors;
      }
      if (fd >= 0) {
        const std::size_t rede = self->rede_livre();
        tcp::socket s(asio::make_strand(self->rede_n(rede)));
        boost::system::error_code e;
        s.assign(self->protocolo, static_cast<tcp::socket::native_handle_type>(fd), e);
        if (e) plataforma::fechar_soquete(fd);
        else self->aceito(std::move(s), std::move(ip), rede);
      }
    }
    self->depois_do_aceite(ec);
  });
#endif
}

void ServidorPainel::Impl::depois_do_aceite(const boost::system::error_code& ec) {
  if (!ec) return aceitar();
  if (ec == asio::error::operation_aborted) return;  // the listener was closed
  // Out of descriptors and the like: give the system a moment instead of spinning.
  auto t = std::make_shared<asio::steady_timer>(fio_aceite, std::chrono::milliseconds(20));
  t->async_wait([self = shared_from_this(), t](const boost::system::error_code&) { self->aceitar(); });
}

void ServidorPainel::Impl::aceito(tcp::socket s, std::string ip, std::size_t rede) {
  boost::system::error_code ec;
  auto c = std::make_shared<Conexao>(*this, std::move(s), ip, rede);
  {
    std::lock_guard g(m);
    if (op.lan && por_endereco[ip] >= op.max_por_endereco) {
      c->sock.close(ec);  // closed at once, before any request
      return;
    }
    ++ativos;
    if (rede < por_rede.size()) ++por_rede[rede];
    if (op.lan) ++por_endereco[ip];
    abertas[c.get()] = c;
    c->seq = ++aceitas;
    sem_cabeca.emplace(c->seq, c);
    // Past the cap: the oldest slow head, else the oldest reply left unread, makes room. A
    // slow, silent or non-reading client holds a place only until newer ones need it, so the
    // page's poll is never kept waiting behind them.
    if (ativos - cortando > op.max_pedidos) cortar_o_mais_antigo(c.get());
  }
  asio::post(c->sock.get_executor(), [c] { c->iniciar(); });
}

ServidorPainel::ServidorPainel(OpcoesServidorPainel opcoes, std::shared_ptr<const ProdutoresPainel> produtores)
    : impl_(std::make_shared<Impl>()) {
  mapear_buffers_grandes();
  impl_->op = std::move(opcoes);
  impl_->prod = std::move(produtores);
  tcp::endpoint ep(asio::ip::make_address(impl_->op.host), static_cast<unsigned short>(impl_->op.porta));
  auto& ac = impl_->ac;
  ac.open(ep.protocol());
  plataforma::preparar_escuta(static_cast<std::intptr_t>(ac.native_handle()));
  ac.bind(ep);
  ac.listen(128);
  ac.non_blocking(true);  // accepted when ready only: a connection gone meanwhile blocks nothing
  impl_->porta = ac.local_endpoint().port();
  impl_->protocolo = ep.protocol();
}

ServidorPainel::~ServidorPainel() { parar(); }

int ServidorPainel::porta() const { return impl_->porta; }
bool ServidorPainel::lan() const { return impl_->op.lan; }
const void* ServidorPainel::identidade() const { return impl_.get(); }

int ServidorPainel::em_andamento() const {
  std::lock_guard g(impl_->m);
  return impl_->ativos;
}

std::size_t ServidorPainel::corpos_em_curso() const { return ReservaCorpo::do_servidor(impl_.get()); }

void ServidorPainel::servir() {
  auto i = impl_;
  if (!i->rede.empty() || i->parando) return;
  // A few network threads for the connections, each with a loop of its own, beside the one that
  // accepts: a burst of polls is spread over the processors, and one reply being written never
  // waits behind another's parse.
  const int rede = 1 + static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 4, 2u, 4u));
  {
    std::lock_guard g(i->m);
    for (int k = 1; k < rede; ++k) i->outras_redes.push_back(std::make_unique<asio::io_context>(1));
    i->por_rede.assign(static_cast<std::size_t>(rede), 0);
  }
  for (std::size_t k = 0; k < static_cast<std::size_t>(rede); ++k) i->trabalho.emplace_back(i->rede_n(k).get_executor());
  asio::post(i->fio_aceite, [i] { i->aceitar(); });
  // Each frees OpenSSL's state for itself as it ends (the phone's session check hashes here).
  for (std::size_t k = 0; k < static_cast<std::size_t>(rede); ++k)
    i->rede.push_back(nucleo::iniciar_thread(i->op.nome, [i, k] {
      i->rede_n(k).run();
      nucleo::soltar_cripto_da_thread();
    }));
}

void ServidorPainel::parar() {
  auto i = impl_;
  if (i->parando.exchange(true)) return;
  // Stopped from one of its own requests: that one still has its reply to send, so the stop goes
  // on beside it.
  if (Impl::servindo == i.get()) {
    nucleo::iniciar_thread(i->op.nome + "-parar", [i] { Impl::encerrar(i); }).detach();
    return;
  }
  Impl::encerrar(i);
}

void ServidorPainel::Impl::encerrar(const std::shared_ptr<Impl>& i) {
  if (i->rede.empty()) {
    boost::system::error_code ec;
    i->ac.close(ec);
  } else {
    auto fechado = std::make_shared<std::promise<void>>();
    auto f = fechado->get_future();
    asio::post(i->fio_aceite, [i, fechado] {
      boost::system::error_code ec;
      i->ac.close(ec);
      std::uint64_t olhar;
      std::shared_ptr<nucleo::Relogio> r;
      {
        std::lock_guard g(i->m);
        olhar = std::exchange(i->olhar_de_novo, 0);
        r = i->relogio_do_olhar;
      }
      if (olhar) r->desmarcar(olhar);
      fechado->set_value();
    });
    f.wait();
  }
  i->esperar_pedidos();
  i->trabalho.clear();
  const std::size_t redes = 1 + i->outras_redes.size();
  for (std::size_t k = 0; k < redes; ++k) i->rede_n(k).stop();
  for (auto& t : i->rede)
    if (t.joinable()) t.join();
  // Handlers left in the loops (the closed acceptor's, a retry's timer) hold the server itself:
  // run them out, briefly, or the server and its loops would keep each other alive for ever.
  for (std::size_t k = 0; k < redes; ++k) {
    i->rede_n(k).restart();
    i->rede_n(k).run_for(std::chrono::milliseconds(200));
  }
  {
    std::unique_lock l(i->mf);
    i->fim_fila = true;
    i->ociosos.acordar_todos();
    // Idle workers end at once; one still in a handler past the stop's wait is left to end alone.
    i->cvf.wait_for(l, std::chrono::seconds(1), [&] { return i->trabalhadores_vivos == 0; });
  }
}

}  // namespace principal
