#include "pares/livepix_falso.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <stdexcept>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace pares {

namespace {

namespace asio_f = boost::asio;
namespace beast_f = boost::beast;
namespace http_f = boost::beast::http;
namespace ws_f = boost::beast::websocket;
using tcp_f = boost::asio::ip::tcp;
using json_f = nlohmann::json;

// Certificates made in the process with OpenSSL's library (no openssl program needed, so the same
// code serves the Windows build under Wine).
struct Livrar {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(ASN1_OBJECT* p) const { ASN1_OBJECT_free(p); }
  void operator()(ASN1_OCTET_STRING* p) const { ASN1_OCTET_STRING_free(p); }
};
template <class T>
using Dono = std::unique_ptr<T, Livrar>;

void exigir_ssl(bool ok, const char* o_que) {
  if (!ok) throw std::runtime_error(std::string("certificado de teste: ") + o_que + " falhou");
}

Dono<EVP_PKEY> chave_p256() {
  Dono<EVP_PKEY> k(EVP_EC_gen("P-256"));
  exigir_ssl(k != nullptr, "EVP_EC_gen");
  return k;
}

void extensao(X509* x, X509* emissor, int nid, const std::string& valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, emissor, x, nullptr, nullptr, 0);
  Dono<X509_EXTENSION> e(X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor.c_str()));
  exigir_ssl(e && X509_add_ext(x, e.get(), -1) == 1, "X509_add_ext");
}

// A certificate for `nome` with `chave`, valid for two days, issued by `emissor` (itself when none);
// signed by the caller.
Dono<X509> certificado(const std::string& nome, EVP_PKEY* chave, X509* emissor) {
  Dono<X509> x(X509_new());
  exigir_ssl(x && X509_set_version(x.get(), 2) == 1, "X509_new");
  unsigned char serie[8];
  exigir_ssl(RAND_bytes(serie, sizeof serie) == 1, "RAND_bytes");
  serie[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serie, sizeof serie, nullptr);
  exigir_ssl(bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get())), "serial");
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 2L * 86400);
  exigir_ssl(X509_set_pubkey(x.get(), chave) == 1, "X509_set_pubkey");
  X509_NAME* n = X509_get_subject_name(x.get());
  exigir_ssl(X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nome.c_str()),
                                        -1, -1, 0) == 1,
             "CN");
  X509* quem = emissor ? emissor : x.get();
  exigir_ssl(X509_set_issuer_name(x.get(), X509_get_subject_name(quem)) == 1, "X509_set_issuer_name");
  return x;
}

void gravar_pem(const std::filesystem::path& p, X509* x, EVP_PKEY* k) {
  Dono<BIO> b(BIO_new_file(p.string().c_str(), "wb"));
  exigir_ssl(b != nullptr, "BIO_new_file");
  if (x) exigir_ssl(PEM_write_bio_X509(b.get(), x) == 1, "PEM_write_bio_X509");
  if (k) exigir_ssl(PEM_write_bio_PrivateKey(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM_write_bio_PrivateKey");
}

}  // namespace

CertificadosTeste criar_certificados(const std::filesystem::path& pasta, const std::vector<std::string>& nomes,
                                     bool extensao_desconhecida) {
  std::filesystem::create_directories(pasta);
  CertificadosTeste c{pasta / "ca.pem", pasta / "servidor.pem", pasta / "servidor.key"};
  // The test's own authority.
  const auto ca_chave = chave_p256();
  auto ca = certificado("Vantiro Teste CA", ca_chave.get(), nullptr);
  extensao(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  extensao(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  extensao(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  exigir_ssl(X509_sign(ca.get(), ca_chave.get(), EVP_sha256()) > 0, "X509_sign");
  // The server's certificate: a name given as "IP:<address>" is an address; any other, a DNS name.
  const auto chave = chave_p256();
  auto cert = certificado(nomes.front(), chave.get(), ca.get());
  std::string alt;
  for (std::size_t i = 0; i < nomes.size(); ++i)
    alt += (i ? "," : "") + std::string(nomes[i].rfind("IP:", 0) == 0 ? "" : "DNS:") + nomes[i];
  extensao(cert.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
  extensao(cert.get(), ca.get(), NID_key_usage, "digitalSignature");
  extensao(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  extensao(cert.get(), ca.get(), NID_subject_alt_name, alt);
  extensao(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (extensao_desconhecida) {
    // An identifier under a private arc, holding an ASN.1 NULL.
    Dono<ASN1_OBJECT> oid(OBJ_txt2obj("1.3.6.1.4.1.55738.7.1", 1));
    Dono<ASN1_OCTET_STRING> valor(ASN1_OCTET_STRING_new());
    const unsigned char nulo[] = {0x05, 0x00};
    exigir_ssl(oid && valor && ASN1_OCTET_STRING_set(valor.get(), nulo, sizeof nulo) == 1, "extensão desconhecida");
    Dono<X509_EXTENSION> e(X509_EXTENSION_create_by_OBJ(nullptr, oid.get(), 0, valor.get()));
    exigir_ssl(e && X509_add_ext(cert.get(), e.get(), -1) == 1, "X509_add_ext");
  }
  exigir_ssl(X509_sign(cert.get(), ca_chave.get(), EVP_sha256()) > 0, "X509_sign");
  gravar_pem(c.ca, ca.get(), nullptr);
  gravar_pem(c.cert, cert.get(), nullptr);
  gravar_pem(c.chave, nullptr, chave.get());
  return c;
}

json_f rede_livepix(unsigned short porta, const std::filesystem::path& ca) {
  json_f portas = json_f::object();
  for (const char* h : {"oauth.livepix.gg", "api.livepix.gg", "webservice.livepix.gg", "pubsub.livepix.gg"})
    portas[h] = porta;
  return json_f{{"ca", ca.string()}, {"portas", portas}};
}

using StreamWs = ws_f::stream<asio_f::ssl::stream<tcp_f::socket>>;

struct LivePixFalso::Estado {
  LivePixFalso* dono = nullptr;
  asio_f::io_context io;
  asio_f::ssl::context tls{asio_f::ssl::context::tls_server};
  tcp_f::acceptor aceitador{io};
  mutable std::mutex m;
  mutable std::condition_variable cv;
  std::vector<Pedido> pedidos;
  std::vector<Abertura> aberturas;
  std::vector<std::string> quadros;
  std::vector<bool> binarios;
  int conexoes_ws = 0;
  int gotejos_abertos = 0;
  int gotejos_fechados = 0;
  bool pendurar = false;
  std::optional<json_f> ultimo_alerta;
  int replays = 0;
  // Only on the server's thread: the current WebSocket and what waits to be written to it.
  std::shared_ptr<StreamWs> ws;
  std::deque<std::string> fila;
  bool escrevendo = false;
  std::vector<std::shared_ptr<tcp_f::socket>> pendurados;

  void anotar(Pedido p) {
    {
      std::lock_guard lk(m);
      pedidos.push_back(std::move(p));
    }
    cv.notify_all();
  }

  void escrever_proximo() {
    if (escrevendo || fila.empty() || !ws) return;
    escrevendo = true;
    auto w = ws;
    auto texto = std::make_shared<std::string>(std::move(fila.front()));
    fila.pop_front();
    w->text(true);
    w->async_write(asio_f::buffer(*texto), [this, w, texto](beast_f::error_code, std::size_t) {
      escrevendo = false;
      if (ws == w) escrever_proximo();
    });
  }

  // From any thread: queued for the current client.
  bool enviar(std::string texto) {
    {
      std::lock_guard lk(m);
      if (conexoes_ws == 0) return false;
    }
    asio_f::post(io, [this, t = std::move(texto)]() mutable {
      fila.push_back(std::move(t));
      escrever_proximo();
    });
    return true;
  }

  Resposta responder(const Pedido& p);
  asio_f::awaitable<void> gotejar(asio_f::ssl::stream<tcp_f::socket>& camada);
  asio_f::awaitable<void> sessao(tcp_f::socket s);
  asio_f::awaitable<void> sessao_ws(std::shared_ptr<StreamWs> w);
  asio_f::awaitable<void> aceitar();
};

Resposta LivePixFalso::Estado::responder(const Pedido& p) {
  const std::string caminho = p.alvo.substr(0, p.alvo.find('?'));
  std::lock_guard lk(*dono->m_);
  if (dono->roteiro)
    if (auto r = dono->roteiro(p)) return *r;
  Resposta r;
  r.tipo = "application/json";
  if (caminho == "/oauth2/token") {
    r.status = dono->token_status;
    r.corpo = r.status == 200 ? json_f{{"access_token", dono->token}, {"expires_in", 3600}}.dump()
                              : json_f{{"error", "invalid_client"}}.dump();
  } else if (caminho == "/v2/messages") {
    r.corpo = json_f{{"data", dono->mensagens}}.dump();
  } else if (caminho == "/v2/payments") {
    r.corpo = json_f{{"data", dono->pagamentos}}.dump();
  } else if (caminho == "/v2/controls/replay") {
    r.status = dono->replay_status;
    if (r.status >= 200 && r.status < 300) {
      std::lock_guard lk2(m);
      if (ultimo_alerta) {
        json_f de_novo = *ultimo_alerta;
        de_novo["id"] = "replay-" + std::to_string(++replays);
        asio_f::post(io, [this, t = de_novo.dump()]() mutable {
          fila.push_back(std::move(t));
          escrever_proximo();
        });
      }
    }
  } else if (caminho.rfind("/pubsub/widget/", 0) == 0) {
    r.corpo = json_f{{"token", dono->canal_token}}.dump();
  } else if (caminho.rfind("/widgets/", 0) == 0) {
    r.corpo = json_f{{"userId", dono->dono}}.dump();
  } else {
    r.status = 404;
    r.corpo = "{}";
  }
  return r;
}

asio_f::awaitable<void> LivePixFalso::Estado::sessao_ws(std::shared_ptr<StreamWs> w) {
  {
    std::lock_guard lk(m);
    ++conexoes_ws;
  }
  cv.notify_all();
  if (ws) {
    beast_f::error_code ig;
    beast_f::get_lowest_layer(*ws).close(ig);
  }
  ws = w;
  fila.clear();
  escrevendo = false;
  beast_f::flat_buffer buf;
  for (;;) {
    buf.clear();
    auto [ec, n] = co_await w->async_read(buf, asio_f::as_tuple(asio_f::use_awaitable));
    (void)n;
    if (ec) break;
    {
      std::lock_guard lk(m);
      quadros.push_back(beast_f::buffers_to_string(buf.data()));
      binarios.push_back(w->got_binary());
    }
    cv.notify_all();
  }
  if (ws == w) ws.reset();
}

asio_f::awaitable<void> LivePixFalso::Estado::gotejar(asio_f::ssl::stream<tcp_f::socket>& camada) {
  {
    std::lock_guard lk(m);
    ++gotejos_abertos;
  }
  std::string cabeca = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n";
  auto [e0, n0] = co_await asio_f::async_write(camada, asio_f::buffer(cabeca), asio_f::as_tuple(asio_f::use_awaitable));
  (void)n0;
  asio_f::steady_timer relogio(io);
  const std::string branco = " ";
  // A client that left is seen by the next write (or by a read that ends).
  for (beast_f::error_code ec = e0; !ec;) {
    relogio.expires_after(std::chrono::seconds(1));
    co_await relogio.async_wait(asio_f::as_tuple(asio_f::use_awaitable));
    auto [e1, n1] = co_await asio_f::async_write(camada, asio_f::buffer(branco), asio_f::as_tuple(asio_f::use_awaitable));
    (void)n1;
    ec = e1;
  }
  {
    std::lock_guard lk(m);
    --gotejos_abertos;
    ++gotejos_fechados;
  }
  cv.notify_all();
}

asio_f::awaitable<void> LivePixFalso::Estado::sessao(tcp_f::socket s) {
  bool pendura;
  {
    std::lock_guard lk(m);
    pendura = pendurar;
  }
  if (pendura) {
    pendurados.push_back(std::make_shared<tcp_f::socket>(std::move(s)));
    co_return;
  }
  auto w = std::make_shared<StreamWs>(std::move(s), tls);
  auto& camada = w->next_layer();
  auto [ec] = co_await camada.async_handshake(asio_f::ssl::stream_base::server, asio_f::as_tuple(asio_f::use_awaitable));
  if (ec) co_return;
  beast_f::flat_buffer buf;
  for (;;) {
    http_f::request<http_f::string_body> req;
    auto [e1, n1] = co_await http_f::async_read(camada, buf, req, asio_f::as_tuple(asio_f::use_awaitable));
    (void)n1;
    if (e1) co_return;
    Pedido p;
    p.metodo = std::string(req.method_string());
    p.alvo = std::string(req.target());
    for (const auto& campo : req) {
      std::string nome(campo.name_string());
      for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      p.cabecalhos[nome] = std::string(campo.value());
    }
    p.corpo = req.body();
    p.quando = std::chrono::steady_clock::now();
    if (ws_f::is_upgrade(req)) {
      {
        std::lock_guard lk(m);
        aberturas.push_back({std::string(req[http_f::field::origin]), p.alvo});
      }
      auto [e2] = co_await w->async_accept(req, asio_f::as_tuple(asio_f::use_awaitable));
      if (e2) co_return;
      auto conversa = sessao_ws(w);
      co_await std::move(conversa);
      co_return;
    }
    anotar(p);
    bool goteja = false;
    {
      std::lock_guard lk(*dono->m_);
      const std::string caminho = p.alvo.substr(0, p.alvo.find('?'));
      goteja = std::find(dono->gotejar.begin(), dono->gotejar.end(), caminho) != dono->gotejar.end();
    }
    if (goteja) {
      auto pingar = gotejar(camada);
      co_await std::move(pingar);
      co_return;
    }
    Resposta r = responder(p);
    http_f::response<http_f::string_body> res{static_cast<http_f::status>(r.status), req.version()};
    res.set(http_f::field::content_type, r.tipo);
    res.body() = r.corpo;
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    auto [e3, n3] = co_await http_f::async_write(camada, res, asio_f::as_tuple(asio_f::use_awaitable));
    (void)n3;
    if (e3 || !req.keep_alive()) co_return;
  }
}

asio_f::awaitable<void> LivePixFalso::Estado::aceitar() {
  for (;;) {
    auto [ec, s] = co_await aceitador.async_accept(asio_f::as_tuple(asio_f::use_awaitable));
    if (ec) co_return;
    asio_f::co_spawn(io, sessao(std::move(s)), asio_f::detached);
  }
}

LivePixFalso::LivePixFalso(const CertificadosTeste& certs) : estado_(std::make_shared<Estado>()) {
  Estado& e = *estado_;
  e.dono = this;
  e.tls.use_certificate_chain_file(certs.cert.string());
  e.tls.use_private_key_file(certs.chave.string(), asio_f::ssl::context::pem);
  tcp_f::endpoint ponto(asio_f::ip::make_address("127.0.0.1"), 0);
  e.aceitador.open(ponto.protocol());
  e.aceitador.set_option(tcp_f::acceptor::reuse_address(true));
  e.aceitador.bind(ponto);
  e.aceitador.listen(32);
  porta_ = e.aceitador.local_endpoint().port();
  asio_f::co_spawn(e.io, e.aceitar(), asio_f::detached);
  thread_ = std::thread([est = estado_] { est->io.run(); });
}

LivePixFalso::~LivePixFalso() { parar(); }

void LivePixFalso::parar() {
  if (!thread_.joinable()) return;
  estado_->io.stop();
  thread_.join();
}

std::vector<Pedido> LivePixFalso::pedidos() const {
  std::lock_guard lk(estado_->m);
  return estado_->pedidos;
}

std::vector<Pedido> LivePixFalso::pedidos_de(const std::string& caminho) const {
  std::vector<Pedido> r;
  for (auto& p : pedidos())
    if (p.alvo.substr(0, p.alvo.find('?')) == caminho) r.push_back(p);
  return r;
}

bool LivePixFalso::esperar_pedidos_de(const std::string& caminho, std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] {
    std::size_t k = 0;
    for (const auto& p : estado_->pedidos)
      if (p.alvo.substr(0, p.alvo.find('?')) == caminho) ++k;
    return k >= n;
  });
}

void LivePixFalso::limpar_pedidos() {
  std::lock_guard lk(estado_->m);
  estado_->pedidos.clear();
}

int LivePixFalso::gotejos_fechados() const {
  std::lock_guard lk(estado_->m);
  return estado_->gotejos_fechados;
}

int LivePixFalso::gotejos_abertos() const {
  std::lock_guard lk(estado_->m);
  return estado_->gotejos_abertos;
}

bool LivePixFalso::esperar_gotejos_fechados(int n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->gotejos_fechados >= n; });
}

std::vector<LivePixFalso::Abertura> LivePixFalso::aberturas() const {
  std::lock_guard lk(estado_->m);
  return estado_->aberturas;
}

int LivePixFalso::conexoes_ws() const {
  std::lock_guard lk(estado_->m);
  return estado_->conexoes_ws;
}

bool LivePixFalso::esperar_conexao_ws(int n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->conexoes_ws >= n; });
}

std::vector<std::string> LivePixFalso::quadros() const {
  std::lock_guard lk(estado_->m);
  return estado_->quadros;
}

std::vector<bool> LivePixFalso::quadros_binarios() const {
  std::lock_guard lk(estado_->m);
  return estado_->binarios;
}

bool LivePixFalso::esperar_quadros(std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->quadros.size() >= n; });
}

bool LivePixFalso::enviar_texto(const std::string& texto) { return estado_->enviar(texto); }

bool LivePixFalso::enviar_alerta(const nlohmann::json& alerta, const std::string& entrega) {
  json_f m = json_f::object();
  if (!entrega.empty()) m["id"] = entrega;
  m["message"] = json_f{{"type", 2}, {"event", "notification:show"}, {"payload", alerta}};
  {
    std::lock_guard lk(estado_->m);
    estado_->ultimo_alerta = m;
  }
  return estado_->enviar(m.dump());
}

bool LivePixFalso::enviar_ping(const nlohmann::json& payload) {
  json_f m{{"message", {{"type", 1}, {"event", "ping"}}}};
  if (!payload.is_null()) m["message"]["payload"] = payload;
  return estado_->enviar(m.dump());
}

void LivePixFalso::fechar_ws() {
  asio_f::post(estado_->io, [e = estado_.get()] {
    if (auto w = e->ws) w->async_close(ws_f::close_code::normal, [w](beast_f::error_code) {});
  });
}

void LivePixFalso::derrubar_ws() {
  asio_f::post(estado_->io, [e = estado_.get()] {
    if (auto w = e->ws) {
      beast_f::error_code ig;
      beast_f::get_lowest_layer(*w).close(ig);
    }
  });
}

void LivePixFalso::pendurar_abertura(bool sim) {
  std::lock_guard lk(estado_->m);
  estado_->pendurar = sim;
}

}  // namespace pares
