// A small HTTP/1.1 server on a free 127.0.0.1 port for tests: it records every request and
// answers as the test scripts it. The fake peers (game mod, gift list, ...) are built on it.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pares {

struct Pedido {
  std::string metodo;
  std::string alvo;
  std::map<std::string, std::string> cabecalhos;  // names in lower case
  std::string corpo;
  std::chrono::steady_clock::time_point quando;
};

// The writer a streamed answer gets: `escrever` sends bytes at once (false once the client left or
// the server stops); `esperar` sleeps unless the server stops (false then).
struct Fluxo {
  std::function<bool(std::string_view)> escrever;
  std::function<bool(std::chrono::milliseconds)> esperar;
};

struct Resposta {
  int status = 200;
  std::string corpo;
  std::string tipo = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> cabecalhos{};
  std::chrono::milliseconds atraso{0};  // wait before answering
  bool pendurar = false;                // never answer (until the server stops)
  bool fechar_sem_resposta = false;     // read the request, then drop the connection
  bool fechar_depois = false;           // answer with "Connection: close", then close
  bool fechar_calado = false;           // answer as if the connection stayed, then close it
  // A body that stays open: the head goes out without a length, then this writes the body as it
  // likes; the connection closes when it returns.
  std::function<void(Fluxo&)> fluxo{};
};

class ServidorHttp {
 public:
  using Tratador = std::function<Resposta(const Pedido&)>;

  explicit ServidorHttp(Tratador tratador = {});
  ~ServidorHttp();
  ServidorHttp(const ServidorHttp&) = delete;
  ServidorHttp& operator=(const ServidorHttp&) = delete;

  unsigned short porta() const { return porta_; }
  std::string base() const;  // "http://127.0.0.1:<porta>"

  void tratador(Tratador t);
  std::vector<Pedido> pedidos() const;
  void limpar_pedidos();
  int em_andamento() const { return em_andamento_.load(); }
  int maximo_em_andamento() const { return maximo_em_andamento_.load(); }
  // Connections accepted so far (a client that keeps its connection open uses one).
  int conexoes() const { return conexoes_.load(); }
  // Waits until at least n requests arrived; false when the time ran out.
  bool esperar_pedidos(std::size_t n, std::chrono::milliseconds limite) const;
  // The peer closed (a killed game): every connection ends, answers under way included, and
  // nothing listens on the port (a connection is refused) until voltar(), which listens on the
  // same port again and returns once it does.
  void cair();
  void voltar();
  void parar();

 private:
  struct Estado;
  void aceitar();
  struct Conexao;
  void atender(Conexao& c);

  std::shared_ptr<Estado> estado_;
  unsigned short porta_ = 0;
  std::atomic<int> em_andamento_{0};
  std::atomic<int> maximo_em_andamento_{0};
  std::atomic<int> conexoes_{0};
  std::thread aceitador_;
};

// A free TCP port on 127.0.0.1 (bound and released at once), handed out to no other test process
// while this one runs.
unsigned short porta_livre();
// The first of `n` consecutive ports like those (0 when no run of them is free).
unsigned short portas_livres_seguidas(unsigned n);

}  // namespace pares
