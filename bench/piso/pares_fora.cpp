// The peers of the real-program benchmarks in a process of their own, apart from the benchmark's
// and the program's: a game mod's command API as a small server runs it (one thread, epoll) and
// the fake TikFinity (every frame to each client). The benchmark starts it, points the program at
// its ports and gives its orders on standard input, one a line; the answers come on standard
// output. Every time is steady-clock nanoseconds, the clock the benchmark and this process share.
//
//   bench_pares_fora <mantem|fecha|fecha_calado> <fila> [atraso_ms] [custo_us]
//
// The kind of game: one that keeps its connections (HTTP/1.1 with a length), one that says it
// closes each one ("Connection: close") and closes it, one that closes each one without saying so;
// `fila` is the listen queue (backlog); `atraso_ms` delays every answer; `custo_us` is spent on
// the game's thread before each answer, as a server in a slow language spends it: the answers to
// requests in flight then leave one by one, apart, instead of together after one wake-up.
//
// Beside them, for the streamer's setup: a second fake TikFinity whose frames only the bare relay
// reads (bench_piso_repasse, in the program's place), a fake Streamer.bot that is open, and a client
// that polls a panel as its page does (one GET /api/estado a second, after the answer before it).
//
// Lines out:
//   pronto <porta do jogo> <porta do TikFinity> <porta do TikFinity do repasse> <porta do Streamer.bot>
// Orders in, each with a number of the benchmark's own (<n>) that its answer repeats after the
// order's letter:
//   c <n> <usuario> <seguidor 0|1>  a comment naming a block from that viewer, sent once the previous
//                                request ended; then, once its request's marker was removed:
//                                c <n> <ns ao primeiro comando> <ns à primeira fill> <ns ao fim> <comandos>
//                                (from the frame's send; -1 when nothing came within 30 s)
//   i <n> <k> <janela_ms> <prefixo>  k comments from k viewers spread over the window; at its end:
//                                i <n> <pedidos terminados na janela> <comandos na janela>
//   q <n> <quieto_ms>            waits until no request ended for that long; then
//                                q <n> <pedidos desde a inundação> <ms do início da inundação ao último>
//                                  <pedidos com duração> <p50 ms> <p90 ms> <média ms>
//                                (a request's duration: its marker's first command to its removal)
//   e <n> <usuario>              a comment from that viewer over the relay's TikFinity; once a game
//                                command naming the viewer came: e <n> <ns ao comando> (-1: none in 30 s)
//   p <n> <porta>                polls the panel at that port from now on (0: as it was); then
//                                p <n> <consultas respondidas> <consultas falhas>
//   n <n>                        n <n> <comandos> <fills> <fins> <conexões aceitas> <conexões ao TikFinity>
//                                  <conexões ao TikFinity do repasse> <conexões ao Streamer.bot>
//   x                            ends
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "conectar_local.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/streamerbot_falso.hpp"
#include "pares/tikfinity_falso.hpp"

namespace {

using Relogio = std::chrono::steady_clock;

long long agora_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Relogio::now().time_since_epoch()).count();
}

enum class Tipo { mantem, fecha, fecha_calado };

// What the game saw, shared with the orders' thread.
struct Visto {
  std::mutex m;
  std::condition_variable cv;
  long long comandos = 0, fills = 0, fins = 0, conexoes = 0;
  // The comment being timed: its send, and what came after it.
  long long t_comentario = 0, t_comando = 0, t_fill = 0, t_fim = 0, comandos_desde = 0;
  // The relay's comment being timed: the viewer its command names, and when that command came.
  std::string eco;
  long long t_eco = 0;
  // Every request's marker: its first command and its removal, from the flood's start on.
  long long desde_inundacao = 0, fins_no_inicio = 0;
  std::unordered_map<std::string, long long> comeco;
  std::vector<double> duracoes_ms;
  long long ultimo_fim = 0;
};

// The marker's tag a command names ("tfq...n<k>"), or empty.
std::string tag_de(const std::string& cmd) {
  const auto p = cmd.find("tfq");
  if (p == std::string::npos) return {};
  auto f = p;
  while (f < cmd.size() && cmd[f] != '"' && cmd[f] != ']' && cmd[f] != ',' && cmd[f] != ' ') ++f;
  return cmd.substr(p, f - p);
}

// The "command" field of a form body.
std::string comando_do_formulario(const std::string& corpo) {
  for (auto& [nome, valor] : pares::ler_formulario(corpo))
    if (nome == "command") return std::move(valor);
  return {};
}

// The game: one thread, every connection non-blocking on one epoll.
class Jogo {
 public:
  Jogo(Tipo tipo, int fila, int atraso_ms, int custo_us, Visto& v)
      : tipo_(tipo), atraso_ms_(atraso_ms), custo_ns_(custo_us * 1000LL), v_(v) {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int um = 1;
    ::setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta_, fila) != 0) std::exit(1);
    socklen_t n = sizeof a;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = escuta_;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, escuta_, &e);
    t_ = std::thread([this] { rodar(); });
  }
  int porta() const { return porta_; }

 private:
  struct Conexao {
    std::string entrada;
  };
  struct Adiada {
    long long quando;
    int fd;
    std::string resposta;
    bool fechar;
  };

  void rodar() {
    epoll_event evs[64];
    for (;;) {
      int espera = -1;
      if (!adiadas_.empty()) espera = static_cast<int>(std::max(0LL, (adiadas_.front().quando - agora_ns()) / 1000000));
      const int n = ::epoll_wait(ep_, evs, 64, espera);
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.fd == escuta_) {
          aceitar();
        } else {
          ler(evs[i].data.fd);
        }
      }
      while (!adiadas_.empty() && adiadas_.front().quando <= agora_ns()) {
        Adiada a = std::move(adiadas_.front());
        adiadas_.pop_front();
        enviar(a.fd, a.resposta, a.fechar);
      }
    }
  }

  void aceitar() {
    for (;;) {
      const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      const int um = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
      conexoes_[fd] = Conexao{};
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.fd = fd;
      ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &e);
      std::lock_guard g(v_.m);
      ++v_.conexoes;
    }
  }

  void fechar(int fd) {
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    conexoes_.erase(fd);
  }

  void ler(int fd) {
    auto it = conexoes_.find(fd);
    if (it == conexoes_.end()) return;
    char buf[8192];
    for (;;) {
      const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
      if (k > 0) {
        it->second.entrada.append(buf, static_cast<std::size_t>(k));
        continue;
      }
      if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        fechar(fd);
        return;
      }
      break;
    }
    // Every whole request that came.
    std::string& e = it->second.entrada;
    for (;;) {
      const auto fim_cabeca = e.find("\r\n\r\n");
      if (fim_cabeca == std::string::npos) return;
      std::size_t tamanho = 0;
      std::string cabeca = e.substr(0, fim_cabeca);
      for (auto& c : cabeca) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto cl = cabeca.find("content-length:"); cl != std::string::npos)
        tamanho = std::strtoul(cabeca.c_str() + cl + 15, nullptr, 10);
      if (e.size() < fim_cabeca + 4 + tamanho) return;
      const std::string linha = e.substr(0, e.find("\r\n"));
      const std::string corpo = e.substr(fim_cabeca + 4, tamanho);
      e.erase(0, fim_cabeca + 4 + tamanho);
      const bool fechar_agora = tipo_ != Tipo::mantem;
      const std::string resposta = atender(linha, corpo);
      if (custo_ns_ > 0)
        for (const long long fim = agora_ns() + custo_ns_; agora_ns() < fim;) {
        }
      if (atraso_ms_ > 0) {
        adiadas_.push_back({agora_ns() + atraso_ms_ * 1000000LL, fd, resposta, fechar_agora});
      } else if (!enviar(fd, resposta, fechar_agora)) {
        return;  // closed
      }
      if (fechar_agora) return;
    }
  }

  // False when the connection closed.
  bool enviar(int fd, const std::string& resposta, bool fechar_depois) {
    bool aberta = conexoes_.count(fd) > 0;
    if (aberta) ::send(fd, resposta.data(), resposta.size(), MSG_NOSIGNAL);
    if (aberta && fechar_depois) {
      fechar(fd);
      aberta = false;
    }
    if (avisar_) {
      avisar_ = false;
      v_.cv.notify_all();
    }
    return aberta;
  }

  std::string atender(const std::string& linha, const std::string& corpo) {
    std::string texto;
    if (linha.rfind("GET /v1/server", 0) == 0) {
      texto = R"({"name": "FakeMod", "version": "1.20.1"})";
    } else {
      texto = anotar(comando_do_formulario(corpo));
    }
    std::string r = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    std::to_string(texto.size()) + "\r\n";
    if (tipo_ == Tipo::fecha) r += "Connection: close\r\n";
    return r + "\r\n" + texto;
  }

  // Counts the command and notes the times the benchmark reads; the answer's text.
  std::string anotar(const std::string& cmd) {
    const bool fill = cmd.find(" run fill ") != std::string::npos;
    const bool fim = cmd.rfind("kill @e[type=minecraft:marker", 0) == 0;
    bool avisar = false;
    {
      std::lock_guard g(v_.m);
      // Read under the lock: a command read just before a comment's timing began, and noted just
      // after, would otherwise come out earlier than the comment.
      const long long t = agora_ns();
      ++v_.comandos;
      if (v_.t_comentario != 0) {
        ++v_.comandos_desde;
        if (v_.t_comando == 0) v_.t_comando = t;
        if (fill && v_.t_fill == 0) v_.t_fill = t;
        if (fim && v_.t_fim == 0) {
          v_.t_fim = t;
          avisar = true;
        }
      }
      if (!v_.eco.empty() && v_.t_eco == 0 && cmd.find(v_.eco) != std::string::npos) {
        v_.t_eco = t;
        avisar = true;
      }
      if (fill) ++v_.fills;
      if (v_.desde_inundacao != 0) {
        const std::string tag = tag_de(cmd);
        if (!tag.empty() && !fim) v_.comeco.emplace(tag, t);
        if (fim) {
          if (auto it = v_.comeco.find(tag); it != v_.comeco.end()) {
            v_.duracoes_ms.push_back(static_cast<double>(t - it->second) / 1e6);
            v_.comeco.erase(it);
          }
        }
      }
      if (fim) {
        ++v_.fins;
        v_.ultimo_fim = t;
      }
    }
    // Told once the answer is on its way: no wake-up of the other threads before it.
    if (avisar || fim) avisar_ = true;
    return fill ? "OK 1" : "OK";
  }

  Tipo tipo_;
  int atraso_ms_;
  long long custo_ns_;
  Visto& v_;
  int escuta_ = -1, ep_ = -1, porta_ = 0;
  bool avisar_ = false;  // a request ended: the orders' thread is woken after the answer went
  std::map<int, Conexao> conexoes_;
  std::deque<Adiada> adiadas_;
  std::thread t_;
};

nlohmann::json comentario(const std::string& usuario, bool seguidor) {
  nlohmann::json d = {{"uniqueId", usuario}, {"nickname", "Viewer " + usuario}, {"comment", "pedra"}};
  if (seguidor) d["followRole"] = 1;
  return d;
}

// The panel's client, as its page polls it: one GET /api/estado, then, a second after its answer,
// the next, over a kept connection (made again when the panel closes it).
class Consultas {
 public:
  ~Consultas() { parar(); }
  void apontar(int porta) {
    parar();
    fim_ = false;
    t_ = std::thread([this, porta] { rodar(porta); });
  }
  long long feitas() const { return feitas_; }
  long long falhas() const { return falhas_; }

 private:
  void parar() {
    {
      std::lock_guard g(m_);
      fim_ = true;
    }
    cv_.notify_all();
    if (t_.joinable()) t_.join();
  }
  static int conectar(int porta) {
    const int fd = conectar_local(porta);
    timeval limite{10, 0};
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    return fd;
  }
  // One answer read whole; false when the connection failed. `fechar`: the panel closes it.
  static bool consultar(int fd, const std::string& pedido, bool& fechar) {
    if (::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pedido.size())) return false;
    std::string r;
    char buf[16384];
    for (;;) {
      if (const auto fim = r.find("\r\n\r\n"); fim != std::string::npos) {
        std::string cabeca = r.substr(0, fim);
        for (auto& c : cabeca) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fechar = cabeca.find("connection: close") != std::string::npos;
        const auto cl = cabeca.find("content-length:");
        if (cl == std::string::npos) {
          fechar = true;  // read to the end
        } else if (r.size() >= fim + 4 + std::strtoul(cabeca.c_str() + cl + 15, nullptr, 10)) {
          return r.rfind("HTTP/1.1 200", 0) == 0 || r.rfind("HTTP/1.0 200", 0) == 0;
        }
      }
      const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
      if (k == 0 && fechar) return r.find(" 200 ") != std::string::npos;
      if (k <= 0) return false;
      r.append(buf, static_cast<std::size_t>(k));
    }
  }
  void rodar(int porta) {
    const std::string pedido = "GET /api/estado HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(porta) +
                               "\r\nAccept: */*\r\nCache-Control: no-store\r\n\r\n";
    int fd = -1;
    std::unique_lock l(m_);
    while (!fim_) {
      l.unlock();
      const bool nova = fd < 0;
      if (nova) fd = conectar(porta);
      bool fechar = false;
      bool ok = fd >= 0 && consultar(fd, pedido, fechar);
      // A kept connection the panel closed meanwhile: asked again on a new one, as a browser does.
      if (!ok && !nova && fd >= 0) {
        ::close(fd);
        fd = conectar(porta);
        ok = fd >= 0 && consultar(fd, pedido, fechar);
      }
      ++(ok ? feitas_ : falhas_);
      if ((!ok || fechar) && fd >= 0) {
        ::close(fd);
        fd = -1;
      }
      l.lock();
      cv_.wait_for(l, std::chrono::seconds(1), [this] { return fim_; });
    }
    if (fd >= 0) ::close(fd);
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool fim_ = false;
  std::atomic<long long> feitas_{0}, falhas_{0};
  std::thread t_;
};

double quantil(std::vector<double> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: %s <mantem|fecha|fecha_calado> <fila> [atraso_ms] [custo_us]\n", argv[0]);
    return 2;
  }
  const std::string tipo_txt = argv[1];
  const Tipo tipo = tipo_txt == "fecha" ? Tipo::fecha : tipo_txt == "fecha_calado" ? Tipo::fecha_calado : Tipo::mantem;
  Visto v;
  Jogo jogo(tipo, std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 0, argc > 4 ? std::atoi(argv[4]) : 0, v);
  pares::TikFinityFalso tf;
  tf.todas_as_conexoes(true);
  pares::TikFinityFalso tf_repasse;
  pares::StreamerbotFalso sb;
  Consultas painel;
  std::printf("pronto %d %d %d %d\n", jogo.porta(), static_cast<int>(tf.porta()), static_cast<int>(tf_repasse.porta()),
              static_cast<int>(sb.porta()));
  std::fflush(stdout);

  std::thread inundacao;
  std::string linha;
  while (std::getline(std::cin, linha)) {
    std::istringstream in(linha);
    std::string ordem;
    long long seq = 0;
    in >> ordem >> seq;
    if (ordem == "c") {
      std::string usuario;
      int seguidor = 0;
      in >> usuario >> seguidor;
      {
        std::lock_guard g(v.m);
        v.t_comando = v.t_fill = v.t_fim = v.comandos_desde = 0;
        v.t_comentario = agora_ns();
      }
      long long t0;
      {
        std::lock_guard g(v.m);
        t0 = v.t_comentario;
      }
      const bool enviado = tf.enviar_evento("chat", comentario(usuario, seguidor != 0));
      std::unique_lock l(v.m);
      const bool veio = enviado && v.cv.wait_for(l, std::chrono::seconds(30), [&] { return v.t_fim != 0; });
      auto rel = [&](long long t) { return veio && t != 0 ? t - t0 : -1LL; };
      std::printf("c %lld %lld %lld %lld %lld\n", seq, rel(v.t_comando), rel(v.t_fill), rel(v.t_fim), v.comandos_desde);
      v.t_comentario = 0;
    } else if (ordem == "e") {
      std::string usuario;
      in >> usuario;
      long long t0;
      {
        std::lock_guard g(v.m);
        v.t_eco = 0;
        v.eco = usuario;
        t0 = agora_ns();
      }
      const bool enviado = tf_repasse.enviar_evento("chat", comentario(usuario, true));
      std::unique_lock l(v.m);
      const bool veio = enviado && v.cv.wait_for(l, std::chrono::seconds(30), [&] { return v.t_eco != 0; });
      std::printf("e %lld %lld\n", seq, veio ? v.t_eco - t0 : -1LL);
      v.eco.clear();
    } else if (ordem == "p") {
      int porta = 0;
      in >> porta;
      if (porta > 0) painel.apontar(porta);
      std::printf("p %lld %lld %lld\n", seq, painel.feitas(), painel.falhas());
    } else if (ordem == "i") {
      int n = 0;
      long long janela_ms = 0;
      std::string prefixo;
      in >> n >> janela_ms >> prefixo;
      long long fins0, comandos0;
      const long long t0 = agora_ns();
      {
        std::lock_guard g(v.m);
        fins0 = v.fins;
        comandos0 = v.comandos;
        v.desde_inundacao = t0;
        v.fins_no_inicio = fins0;
        v.comeco.clear();
        v.duracoes_ms.clear();
      }
      if (inundacao.joinable()) inundacao.join();
      inundacao = std::thread([&tf, n, janela_ms, prefixo, t0] {
        for (int k = 0; k < n; ++k) {
          std::this_thread::sleep_until(Relogio::time_point(std::chrono::nanoseconds(t0 + janela_ms * 1000000LL * k / n)));
          tf.enviar_evento("chat", comentario(prefixo + std::to_string(k), true));
        }
      });
      std::this_thread::sleep_until(Relogio::time_point(std::chrono::nanoseconds(t0 + janela_ms * 1000000LL)));
      std::lock_guard g(v.m);
      std::printf("i %lld %lld %lld\n", seq, v.fins - fins0, v.comandos - comandos0);
    } else if (ordem == "q") {
      long long quieto_ms = 2000;
      in >> quieto_ms;
      std::unique_lock l(v.m);
      for (;;) {
        const long long ultimo = std::max(v.ultimo_fim, v.desde_inundacao);
        const long long falta = ultimo + quieto_ms * 1000000LL - agora_ns();
        if (falta <= 0) break;
        v.cv.wait_for(l, std::chrono::nanoseconds(falta));
      }
      double soma = 0;
      for (double d : v.duracoes_ms) soma += d;
      const auto k = static_cast<long long>(v.duracoes_ms.size());
      std::printf("q %lld %lld %.3f %lld %.3f %.3f %.3f\n", seq, v.fins - v.fins_no_inicio,
                  static_cast<double>(v.ultimo_fim - v.desde_inundacao) / 1e6, k,
                  quantil(v.duracoes_ms, 0.5), quantil(v.duracoes_ms, 0.9), k ? soma / static_cast<double>(k) : -1.0);
      v.desde_inundacao = 0;
    } else if (ordem == "n") {
      std::lock_guard g(v.m);
      std::printf("n %lld %lld %lld %lld %lld %d %d %d\n", seq, v.comandos, v.fills, v.fins, v.conexoes, tf.conexoes(),
                  tf_repasse.conexoes(), sb.conexoes());
    } else if (ordem == "x") {
      break;
    }
    std::fflush(stdout);
  }
  if (inundacao.joinable()) inundacao.join();
  std::fflush(stdout);
  std::_Exit(0);
}
