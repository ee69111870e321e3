#include "pares/streamerbot_falso.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "nucleo/cripto.hpp"
#include "pares/escuta_queda.hpp"

namespace pares {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nucleo::json;

namespace {

std::string autenticacao_esperada(const std::string& senha, const std::string& salt,
                                  const std::string& desafio) {
  const std::string segredo = nucleo::base64_codificar(nucleo::sha256(senha + salt));
  return nucleo::base64_codificar(nucleo::sha256(segredo + desafio));
}

}  // namespace

struct Conexao;

struct StreamerbotFalso::Estado {
  asio::io_context io;
  tcp::acceptor aceitador{io};
  mutable std::mutex m;
  mutable std::condition_variable cv;
  Roteiro roteiro;
  std::vector<Pedido> pedidos;
  std::vector<int> fechamentos;
  int conexoes = 0;
  std::map<int, std::shared_ptr<Conexao>> abertas;  // only touched on the server's thread
  int n_abertas = 0;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> trabalho;
  bool terminou = false;  // the server's thread has returned
  bool recusando = false;
  int recusadas = 0;
  bool caindo = false;  // down, or going down: nothing more is sent (server's thread)
  EscutaQueCai escuta{aceitador, 16};  // only its opening: the server's thread closes and opens it

  void mudou() { cv.notify_all(); }
  void aceitar();
  // Runs `f` on the server's thread and waits for its result.
  template <class F>
  auto no_servidor(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> tarefa(std::move(f));
    auto futuro = tarefa.get_future();
    asio::post(io, [&tarefa] { tarefa(); });
    return futuro.get();
  }
};

struct Conexao : std::enable_shared_from_this<Conexao> {
  Conexao(StreamerbotFalso::Estado& e, tcp::socket s) : est(e), ws(std::move(s)) {}

  StreamerbotFalso::Estado& est;
  websocket::stream<tcp::socket> ws;
  StreamerbotFalso::Roteiro roteiro;
  int numero = 0;
  beast::flat_buffer buf;
  std::deque<std::string> fila;
  bool escrevendo = false;
  bool autenticado = false;
  bool saudou = false;
  bool fechada = false;
  std::set<std::string> inscritos;  // "Fonte.Tipo"

  void iniciar() {
    ws.async_accept([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->aceita();
    });
  }

  void aceita() {
    {
      std::lock_guard lk(est.m);
      roteiro = est.roteiro;
      numero = ++est.conexoes;
      ++est.n_abertas;
    }
    est.abertas[numero] = shared_from_this();
    est.mudou();
    for (const auto& t : roteiro.antes_do_hello) enviar(t);
    if (roteiro.cumprimentar) {
      json hello = json::object();
      if (!roteiro.hello_so_info) {
        hello["timestamp"] = "2026-01-01T00:00:00.0000000-03:00";
        hello["session"] = "sessao-" + std::to_string(numero);
        hello["request"] = "Hello";
      }
      if (!roteiro.sem_info) {
        json info = json::object();
        info["instanceId"] = "00000000-falso";
        if (roteiro.nome) info["name"] = *roteiro.nome;
        info["os"] = "windows";
        info["version"] = roteiro.versao;
        info["source"] = "websocketServer";
        hello["info"] = info;
      }
      if (!roteiro.senha.empty())
        hello["authentication"] = {{"challenge", roteiro.desafio}, {"salt", roteiro.salt}};
      enviar(hello.dump());
    }
    saudou = true;
    ler();
  }

  void ler() {
    ws.async_read(buf, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->fim(ec);
        return;
      }
      std::string texto = beast::buffers_to_string(self->buf.data());
      self->buf.consume(self->buf.size());
      self->tratar(texto);
      if (!self->fechada) self->ler();
    });
  }

  void fim(const beast::error_code& ec) {
    if (fechada) return;
    fechada = true;
    {
      std::lock_guard lk(est.m);
      if (ec == websocket::error::closed) est.fechamentos.push_back(ws.reason().code);
      --est.n_abertas;
    }
    est.abertas.erase(numero);
    est.mudou();
  }

  void responder(const json& pedido, const json& membros) {
    json r = json::object();
    r["id"] = pedido.contains("id") ? pedido["id"] : json(nullptr);
    for (const auto& [k, v] : membros.items()) r[k] = v;
    enviar(r.dump());
  }

  void tratar(const std::string& texto) {
    json corpo;
    try {
      corpo = json::parse(texto);
    } catch (...) {
      corpo = nullptr;
    }
    {
      std::lock_guard lk(est.m);
      est.pedidos.push_back({numero, texto, corpo});
    }
    est.mudou();
    if (!corpo.is_object()) return;
    const std::string req = corpo.value("request", "");
    if (req == "Authenticate") {
      if (roteiro.fechar_apos_autenticar) {
        derrubar();
        return;
      }
      const bool certo = !roteiro.senha.empty() && corpo.contains("authentication") &&
                         corpo["authentication"] ==
                             autenticacao_esperada(roteiro.senha, roteiro.salt, roteiro.desafio);
      if (!certo) {
        // Streamer.bot closes the connection on a wrong password.
        fechar(websocket::close_code::policy_error);
        return;
      }
      autenticado = true;
      if (!roteiro.mudo) responder(corpo, {{"status", "ok"}});
      return;
    }
    if (roteiro.mudo || roteiro.calar.count(req)) return;
    if (!roteiro.senha.empty() && !autenticado) {
      responder(corpo, {{"status", "error"}, {"error", "Authentication required"}});
      return;
    }
    if (req == "Subscribe") {
      const json ev = corpo.value("events", json::object());
      std::vector<std::string> pares_pedidos;
      std::string recusado;
      if (ev.is_object())
        for (const auto& [fonte, tipos] : ev.items())
          if (tipos.is_array())
            for (const auto& t : tipos) {
              const std::string par = fonte + "." + (t.is_string() ? t.get<std::string>() : "");
              if (roteiro.recusar.count(par)) recusado = par;
              pares_pedidos.push_back(par);
            }
      if (!recusado.empty()) {
        responder(corpo, {{"status", "error"}, {"error", "Invalid event type: " + recusado}});
        return;
      }
      const bool primeira = inscritos.empty();
      for (const auto& p : pares_pedidos) inscritos.insert(p);
      responder(corpo, {{"status", "ok"}, {"events", ev}});
      if (primeira)
        for (const auto& t : roteiro.apos_primeira_assinatura) enviar(t);
    } else if (req == "GetActions") {
      if (roteiro.acoes)
        responder(corpo,
                  {{"status", "ok"}, {"actions", *roteiro.acoes}, {"count", roteiro.acoes->size()}});
    } else if (req == "GetBroadcaster") {
      if (roteiro.contas) responder(corpo, *roteiro.contas);
    } else if (req == "DoAction") {
      responder(corpo, roteiro.resposta_acao);
    } else if (req == "SendMessage") {
      if (autenticado)
        responder(corpo, roteiro.resposta_mensagem);
      else
        responder(corpo, {{"status", "error"}, {"error", "SendMessage needs authentication"}});
    } else {
      responder(corpo, {{"status", "error"}, {"error", "Unknown request"}});
    }
  }

  void enviar(std::string texto) {
    if (fechada) return;
    fila.push_back(std::move(texto));
    if (!escrevendo) escrever();
  }

  void escrever() {
    if (fila.empty() || fechada) {
      escrevendo = false;
      return;
    }
    escrevendo = true;
    ws.text(true);
    ws.async_write(asio::buffer(fila.front()),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     self->fila.pop_front();
                     if (ec) {
                       self->escrevendo = false;
                       return;
                     }
                     self->escrever();
                   });
  }

  void fechar(websocket::close_code codigo) {
    ws.async_close(codigo, [self = shared_from_this()](beast::error_code) {});
  }

  void derrubar() {
    beast::error_code ig;
    ws.next_layer().shutdown(tcp::socket::shutdown_both, ig);
    ws.next_layer().close(ig);
  }
};

void StreamerbotFalso::Estado::aceitar() {
  aceitador.async_accept([this](beast::error_code ec, tcp::socket s) {
    if (ec) return;  // stopped
    {
      std::lock_guard lk(m);
      if (recusando) {
        beast::error_code ig;
        s.set_option(asio::socket_base::linger(true, 0), ig);  // closed with a reset
        s.close(ig);
        ++recusadas;
        mudou();
        aceitar();
        return;
      }
    }
    std::make_shared<Conexao>(*this, std::move(s))->iniciar();
    aceitar();
  });
}

StreamerbotFalso::StreamerbotFalso() : estado_(std::make_shared<Estado>()) {
  estado_->escuta.abrir();
  porta_ = estado_->escuta.porta();
  estado_->aceitar();
  estado_->trabalho.emplace(asio::make_work_guard(estado_->io));
  thread_ = std::thread([e = estado_] {
    e->io.run();
    std::lock_guard lk(e->m);
    e->terminou = true;
    e->cv.notify_all();
  });
}

StreamerbotFalso::~StreamerbotFalso() { parar(); }

void StreamerbotFalso::parar() {
  if (!thread_.joinable()) return;
  // Every socket closed, the pending operations finish and the loop runs dry; a stuck one is
  // cut short.
  asio::post(estado_->io, [e = estado_] {
    beast::error_code ig;
    e->aceitador.close(ig);
    auto abertas = e->abertas;
    for (auto& [n, c] : abertas) c->derrubar();
    e->trabalho.reset();
  });
  {
    std::unique_lock lk(estado_->m);
    if (!estado_->cv.wait_for(lk, std::chrono::seconds(3), [&] { return estado_->terminou; }))
      estado_->io.stop();
  }
  thread_.join();
  estado_->abertas.clear();
}

StreamerbotFalso::Roteiro StreamerbotFalso::roteiro() const {
  std::lock_guard lk(estado_->m);
  return estado_->roteiro;
}

void StreamerbotFalso::roteiro(Roteiro r) {
  std::lock_guard lk(estado_->m);
  estado_->roteiro = std::move(r);
}

std::vector<StreamerbotFalso::Pedido> StreamerbotFalso::pedidos() const {
  std::lock_guard lk(estado_->m);
  return estado_->pedidos;
}

std::vector<StreamerbotFalso::Pedido> StreamerbotFalso::pedidos(const std::string& requisicao) const {
  std::vector<Pedido> saida;
  for (auto& p : pedidos())
    if (p.corpo.is_object() && p.corpo.value("request", "") == requisicao) saida.push_back(p);
  return saida;
}

bool StreamerbotFalso::esperar_pedidos(const std::string& requisicao, std::size_t n,
                                       std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] {
    std::size_t k = 0;
    for (const auto& p : estado_->pedidos)
      if (p.corpo.is_object() && p.corpo.value("request", "") == requisicao) ++k;
    return k >= n;
  });
}

int StreamerbotFalso::conexoes() const {
  std::lock_guard lk(estado_->m);
  return estado_->conexoes;
}

bool StreamerbotFalso::esperar_conexao(int n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->conexoes >= n; });
}

int StreamerbotFalso::abertas() const {
  std::lock_guard lk(estado_->m);
  return estado_->n_abertas;
}

bool StreamerbotFalso::esperar_abertas(int n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->n_abertas == n; });
}

std::vector<int> StreamerbotFalso::fechamentos() const {
  std::lock_guard lk(estado_->m);
  return estado_->fechamentos;
}

bool StreamerbotFalso::esperar_fechamentos(std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(estado_->m);
  return estado_->cv.wait_for(lk, limite, [&] { return estado_->fechamentos.size() >= n; });
}

int StreamerbotFalso::enviar_evento(const std::string& fonte, const std::string& tipo,
                                    const json& dados) {
  json ev = json::object();
  ev["timestamp"] = "2026-01-01T00:00:00.0000000-03:00";
  ev["event"] = {{"source", fonte}, {"type", tipo}};
  ev["data"] = dados;
  const std::string texto = ev.dump();
  return estado_->no_servidor([&] {
    int n = 0;
    if (estado_->caindo) return n;
    for (auto& [k, c] : estado_->abertas)
      if (c->inscritos.count(fonte + "." + tipo)) {
        c->enviar(texto);
        ++n;
      }
    return n;
  });
}

int StreamerbotFalso::enviar_texto(const std::string& texto) {
  return estado_->no_servidor([&] {
    int n = 0;
    for (auto& [k, c] : estado_->abertas) {
      c->enviar(texto);
      ++n;
    }
    return n;
  });
}

void StreamerbotFalso::pingar(const std::string& dados) {
  estado_->no_servidor([&] {
    for (auto& [k, c] : estado_->abertas)
      c->ws.async_ping(websocket::ping_data(dados.substr(0, 125)), [c = c](beast::error_code) {});
    return 0;
  });
}

void StreamerbotFalso::fechar_todas() {
  estado_->no_servidor([&] {
    for (auto& [k, c] : estado_->abertas) c->fechar(websocket::close_code::normal);
    return 0;
  });
}

void StreamerbotFalso::cair() {
  // What it said it sent goes out first, as a program's last frames do; nothing after.
  estado_->no_servidor([&] {
    estado_->caindo = true;
    return 0;
  });
  for (int i = 0; i < 400; ++i) {
    const bool escrito = estado_->no_servidor([&] {
      for (auto& [k, c] : estado_->abertas)
        if (c->escrevendo || !c->fila.empty()) return false;
      return true;
    });
    if (escrito) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  estado_->no_servidor([&] {
    beast::error_code ig;
    estado_->aceitador.close(ig);
    auto abertas = estado_->abertas;
    for (auto& [k, c] : abertas) c->derrubar();
    return 0;
  });
}

void StreamerbotFalso::recusar(bool sim) {
  std::lock_guard lk(estado_->m);
  estado_->recusando = sim;
}

int StreamerbotFalso::recusadas() const {
  std::lock_guard lk(estado_->m);
  return estado_->recusadas;
}

void StreamerbotFalso::voltar() {
  estado_->no_servidor([&] {
    if (estado_->aceitador.is_open()) return 0;
    estado_->caindo = false;
    estado_->escuta.abrir();
    estado_->aceitar();
    return 0;
  });
}

void StreamerbotFalso::derrubar_todas() {
  estado_->no_servidor([&] {
    auto abertas = estado_->abertas;
    for (auto& [k, c] : abertas) c->derrubar();
    return 0;
  });
}

}  // namespace pares
