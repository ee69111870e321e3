#include "programa/bedrock/conexao/bedrock_servidor.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "nucleo/falha.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"
#include "programa/bedrock/conexao/bedrock_conexao.hpp"

namespace programa::bedrock {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Listening backlog: room for a burst as large as the upgrades the server takes at once.
constexpr int FILA_ESCUTA = MAX_UPGRADES;
// After an accept failure other than the stop (too many open files...), the next try.
constexpr auto PAUSA_APOS_FALHA = std::chrono::milliseconds(500);

// Ends one upgrade under way from another thread: its socket is closed on the connection's own
// io_context. Once the session owns the connection, it is let go and cuts nothing.
struct CorteUpgrade {
  std::mutex m;
  Conexao* con;
  bool valido = true;

  explicit CorteUpgrade(Conexao* c) : con(c) {}
  void cortar() {
    std::lock_guard g(m);
    if (!valido) return;
    asio::post(con->ioc, [c = con] {
      boost::system::error_code ec;
      c->sock.close(ec);
    });
  }
  void soltar() {
    std::lock_guard g(m);
    valido = false;
  }
};

// The upgrade on one connection, on its own io_context: the head (every byte counted, one deadline
// for all of it), then the 101 reply or the refusal.
class TrocaUpgrade {
 public:
  // `ao_aceitar` runs once the head is accepted, before the 101 leaves: from then on nothing may
  // cut the connection as an upgrade under way (a client that got its 101 is upgraded).
  TrocaUpgrade(Conexao& c, std::function<void()> ao_aceitar) : c_(c), ao_aceitar_(std::move(ao_aceitar)) {}

  // True when the 101 reply left and the socket is still open.
  bool rodar() {
    ler();
    c_.ioc.run();
    return aceito_ && c_.sock.is_open();
  }
  RespostaUpgrade& resposta() { return resposta_; }
  std::string& resto() { return resto_; }

 private:
  void ler() {
    c_.sock.async_read_some(asio::buffer(tmp_), [this](const boost::system::error_code& ec, std::size_t n) {
      if (ec) return;
      const std::size_t antes = buf_.size();
      buf_.append(tmp_.data(), n);
      if (buf_.size() > MAX_CABECALHO) return;
      const auto fim = buf_.find("\r\n\r\n", antes >= 3 ? antes - 3 : 0);
      if (fim == std::string::npos) {
        ler();
        return;
      }
      resposta_ = responder_upgrade(std::string_view(buf_).substr(0, fim));
      resto_ = buf_.substr(fim + 4);
      if (resposta_.aceito && ao_aceitar_) ao_aceitar_();
      asio::async_write(c_.sock, asio::buffer(resposta_.resposta),
                        [this](const boost::system::error_code& e, std::size_t) { aceito_ = !e && resposta_.aceito; });
    });
  }

  Conexao& c_;
  std::function<void()> ao_aceitar_;
  std::array<char, 4096> tmp_{};
  std::string buf_, resto_;
  RespostaUpgrade resposta_;
  bool aceito_ = false;
};

}  // namespace

struct Servidor::Estado {
  AoConectar ao_conectar;
  Registro reg;
  AceitaIp aceita_ip;
  std::string host;
  int versao_comando;
  std::atomic<int> porta;
  std::atomic<bool> parado{false};
  bool iniciado = false;  // under trava_parar
  std::atomic<std::uint64_t> recusadas{0};
  std::atomic<std::uint64_t> cedidas{0};

  // The accept loop. Its handlers hold a plain pointer: the accept thread keeps the state alive
  // while it runs them, and those never run are dropped with the io_context.
  asio::io_context ioc{1};
  std::optional<tcp::acceptor> acc;
  std::optional<asio::steady_timer> pausa;
  bool falha_dita = false;  // the accept thread's alone

  std::mutex trava_parar;  // iniciar, parar and the accept thread's join

  struct Atendimento {
    std::thread t;
    std::shared_ptr<CorteUpgrade> corte;
    std::string ip;
    bool em_upgrade = true;
    bool terminou = false;
  };
  std::mutex m;  // what follows
  std::map<std::uint64_t, Atendimento> atendimentos;
  std::uint64_t proximo = 0;
  int em_upgrade = 0;
  std::map<std::string, int> por_ip;

  void log(const std::string& txt) const {
    if (!reg) return;
    try {
      reg(txt);
    } catch (...) {
    }
  }

  // Under m.
  void sair_do_upgrade(Atendimento& a) {
    if (!a.em_upgrade) return;
    a.em_upgrade = false;
    --em_upgrade;
    if (auto it = por_ip.find(a.ip); it != por_ip.end() && --it->second <= 0) por_ip.erase(it);
  }

  // Under m. Room for one more upgrade from `ip`: the places kept for this PC are out of reach of
  // the other addresses.
  bool cabe(const std::string& ip) const {
    if (em_upgrade >= MAX_UPGRADES) return false;
    const auto it = por_ip.find(ip);
    if (it != por_ip.end() && it->second >= MAX_UPGRADES_POR_IP) return false;
    if (ip == IP_DESTE_PC) return true;
    const auto local = por_ip.find(std::string(IP_DESTE_PC));
    const int deste_pc = local == por_ip.end() ? 0 : local->second;
    return em_upgrade - deste_pc < MAX_UPGRADES - VAGAS_DESTE_PC;
  }

  // Under m. The oldest upgrade still under way from `ip` is cut and its place freed at once.
  void ceder_o_mais_antigo(const std::string& ip) {
    for (auto& [id, a] : atendimentos) {
      if (!a.em_upgrade || a.ip != ip) continue;
      a.corte->cortar();
      sair_do_upgrade(a);
      ++cedidas;
      return;
    }
  }

  // Joins the connection threads that have ended.
  void recolher() {
    std::vector<std::thread> prontas;
    {
      std::lock_guard g(m);
      for (auto it = atendimentos.begin(); it != atendimentos.end();) {
        if (it->second.terminou) {
          prontas.push_back(std::move(it->second.t));
          it = atendimentos.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& t : prontas)
      if (t.joinable()) t.join();
  }

  void aceitar_proxima();
  void ao_aceitar(const boost::system::error_code& ec, std::shared_ptr<std::unique_ptr<Conexao>> caixa);
  static void atender(const std::shared_ptr<Estado>& e, std::unique_ptr<Conexao> con, tcp::endpoint ep,
                      std::shared_ptr<CorteUpgrade> corte, std::uint64_t id);
  std::weak_ptr<Estado> eu;
};

void Servidor::Estado::aceitar_proxima() {
  auto caixa = std::make_shared<std::unique_ptr<Conexao>>(std::make_unique<Conexao>());
  Conexao* c = caixa->get();
  acc->async_accept(c->sock, [this, caixa](const boost::system::error_code& ec) { ao_aceitar(ec, caixa); });
}

void Servidor::Estado::ao_aceitar(const boost::system::error_code& ec,
                                  std::shared_ptr<std::unique_ptr<Conexao>> caixa) {
  if (parado.load() || ec == asio::error::operation_aborted) return;
  if (ec) {
    // A failure such as too many open files passes: the game must still be able to join later.
    if (!falha_dita) log("falha ao aceitar conexão do Bedrock: " + ec.message());
    falha_dita = true;
    pausa.emplace(ioc, PAUSA_APOS_FALHA);
    pausa->async_wait([this](const boost::system::error_code& e) {
      if (!e && !parado.load()) aceitar_proxima();
    });
    return;
  }
  falha_dita = false;
  std::unique_ptr<Conexao>& con = *caixa;
  boost::system::error_code ec_ep;
  tcp::endpoint ep = con->sock.remote_endpoint(ec_ep);
  bool admitido = false;
  if (!ec_ep) {
    try {
      admitido = aceita_ip ? aceita_ip(ep.address().to_string()) : ep.address().to_string() == "127.0.0.1";
    } catch (...) {
      admitido = false;
    }
  }
  if (admitido) {
    const std::string ip = ep.address().to_string();
    std::lock_guard g(m);
    if (por_ip[ip] >= MAX_UPGRADES_POR_IP) ceder_o_mais_antigo(ip);
    if (!cabe(ip)) {
      if (por_ip[ip] == 0) por_ip.erase(ip);
      ++recusadas;
    } else {
      ++em_upgrade;
      ++por_ip[ip];
      const std::uint64_t id = ++proximo;
      auto corte = std::make_shared<CorteUpgrade>(con.get());
      Atendimento& a = atendimentos[id];
      a.corte = corte;
      a.ip = ip;
      try {
        auto e = eu.lock();
        a.t = nucleo::iniciar_thread("bedrock-conexao", [e, caixa, ep, corte, id] {
          atender(e, std::move(*caixa), ep, corte, id);
        });
        caixa.reset();
      } catch (...) {
        sair_do_upgrade(a);
        atendimentos.erase(id);
      }
    }
  }
  if (caixa && *caixa) {
    boost::system::error_code e;
    (*caixa)->sock.close(e);
  }
  recolher();
  aceitar_proxima();
}

void Servidor::Estado::atender(const std::shared_ptr<Estado>& e, std::unique_ptr<Conexao> con, tcp::endpoint ep,
                               std::shared_ptr<CorteUpgrade> corte, std::uint64_t id) {
  struct AoTerminar {
    Estado* e;
    std::uint64_t id;
    ~AoTerminar() {
      std::lock_guard g(e->m);
      if (auto it = e->atendimentos.find(id); it != e->atendimentos.end()) {
        e->sair_do_upgrade(it->second);
        it->second.terminou = true;
      }
    }
  } ao_terminar{e.get(), id};

  auto relogio = nucleo::relogio_compartilhado();
  const auto prazo = relogio->agendar(PRAZO_CABECALHO, [corte] { corte->cortar(); });
  TrocaUpgrade troca(*con, [corte] { corte->soltar(); });
  const bool aceito = troca.rodar();
  corte->soltar();
  relogio->desmarcar(prazo);
  {
    std::lock_guard g(e->m);
    if (auto it = e->atendimentos.find(id); it != e->atendimentos.end()) e->sair_do_upgrade(it->second);
  }
  // A stopped server hands nothing more over: its user is on the way out.
  if (!aceito || e->parado.load()) return;

  boost::system::error_code ec;
  con->sock.set_option(tcp::no_delay(true), ec);
  auto& pedido = troca.resposta().pedido;
  auto s = std::make_shared<Sessao>(std::move(con), std::make_pair(ep.address().to_string(), static_cast<int>(ep.port())),
                                    std::move(pedido.primeira), std::move(pedido.cabecalhos),
                                    std::move(troca.resposta().protocolo), e->reg, e->versao_comando);
  s->iniciar_leitor(std::move(troca.resto()));
  try {
    e->ao_conectar(s);
  } catch (...) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
    e->log("erro ao tratar a conexão: " + nucleo::tipo_e_texto_atual());
  }
}

Servidor::Servidor(int porta, AoConectar ao_conectar, Registro registro, std::string host, int versao_comando,
                   AceitaIp aceita_ip)
    : e_(std::make_shared<Estado>()), host_(std::move(host)), versao_comando_(versao_comando) {
  e_->ao_conectar = std::move(ao_conectar);
  e_->reg = std::move(registro);
  e_->aceita_ip = std::move(aceita_ip);
  e_->host = host_;
  e_->versao_comando = versao_comando;
  e_->porta = porta;
  e_->eu = e_;
}

Servidor::~Servidor() {
  parar();
  std::map<std::uint64_t, Estado::Atendimento> todos;
  {
    std::lock_guard g(e_->m);
    todos.swap(e_->atendimentos);
  }
  for (auto& [id, a] : todos) {
    if (!a.t.joinable()) continue;
    // Destroyed from inside its own callback: that thread touches only the shared state from here.
    if (a.t.get_id() == std::this_thread::get_id())
      a.t.detach();
    else
      a.t.join();
  }
}

int Servidor::iniciar() {
  std::lock_guard g(e_->trava_parar);
  if (e_->parado.load()) throw ErroBedrock("o servidor do Bedrock já foi parado");
  if (e_->iniciado) throw ErroBedrock("o servidor do Bedrock já está aberto");
  boost::system::error_code ec;
  asio::ip::address_v4 endereco = host_ == "localhost" ? asio::ip::address_v4::loopback()
                                                      : asio::ip::make_address_v4(host_, ec);
  if (ec) throw std::system_error(ec, "endereço inválido para o servidor do Bedrock: " + host_);
  tcp::acceptor acc(e_->ioc);
  auto falhou = [&](const char* passo) {
    throw std::system_error(ec, std::string(passo) + " na porta " + std::to_string(e_->porta.load()));
  };
  acc.open(tcp::v4(), ec);
  if (ec) falhou("não consegui abrir o soquete");
#if !defined(_WIN32)
  // On Windows this option would let a second program take the same port.
  acc.set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) falhou("não consegui configurar o soquete");
#endif
  acc.bind(tcp::endpoint(endereco, static_cast<unsigned short>(e_->porta.load())), ec);
  if (ec) falhou("não consegui usar o endereço");
  acc.listen(FILA_ESCUTA, ec);
  if (ec) falhou("não consegui escutar");
  const int porta = acc.local_endpoint(ec).port();
  if (ec) falhou("não consegui ler a porta");
  e_->acc.emplace(std::move(acc));
  e_->porta = porta;
  e_->aceitar_proxima();
  auto e = e_;
  aceitador_ = nucleo::iniciar_thread("bedrock-servidor", [e] { e->ioc.run(); });
  e_->iniciado = true;
  return porta;
}

void Servidor::parar() {
  std::lock_guard g(e_->trava_parar);
  e_->parado = true;
  Estado* e = e_.get();
  asio::post(e_->ioc, [e] {
    boost::system::error_code ec;
    if (e->acc) e->acc->close(ec);
    if (e->pausa) e->pausa->cancel();
  });
  {
    std::lock_guard gm(e_->m);
    for (auto& [id, a] : e_->atendimentos)
      if (a.em_upgrade) a.corte->cortar();
  }
  if (aceitador_.joinable() && aceitador_.get_id() == std::this_thread::get_id()) return;
  if (aceitador_.joinable()) aceitador_.join();
  // An accept that completed as the stop began takes no next one, and the accept thread may run out
  // of work and leave before the close above is run: the port would stay open. Nothing runs the loop
  // now, so it is closed here.
  boost::system::error_code ec;
  if (e_->acc) e_->acc->close(ec);
  if (e_->pausa) e_->pausa->cancel();
}

int Servidor::porta() const { return e_->porta.load(); }

std::uint64_t Servidor::recusadas() const { return e_->recusadas.load(); }

std::uint64_t Servidor::cedidas() const { return e_->cedidas.load(); }

}  // namespace programa::bedrock
