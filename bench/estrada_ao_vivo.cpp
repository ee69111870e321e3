// The whole live road in this process, its peers in another: a comment sent by the fake TikFinity
// over its WebSocket to the first fill command that the fake game mod receives over HTTP (router,
// chat intake, block queue, worker, announcement, marker, command runner). The two fakes run in a
// child process made before any thread exists, so their threads never take this process's CPU or
// caches, as the companion programs run beside the real one; the child times each comment from its
// frame to the first fill and tells this process over a pipe. Reports the median and the 99th
// percentile over 1,000 comments (mediana_ms, p99_ms), each sent after the previous request ended
// (its marker removed),
// and this process's CPU per comment (cpu_por_comentario_us); a comment the fake could not send
// stops the run as an error. Beside them, the intake: the frame to the first game command of any
// kind (entrada_mediana_us), and the floors measured in the same run: one WebSocket delivery from
// the same fake to a bare blocking client in this process (entrega_ws_us), one bare client's round
// trip to the same fake game (ida_e_volta_us, bench_piso_cliente in a process of its own), and the
// round trips that stand in series before the first fill as the fake game saw them (em_serie:
// counted over 10 comments first, the fake answering each command after 2 ms; in the marker's
// chain and in the announcement's, a command stands one deeper than the deepest of its chain
// already answered when it arrived; the fills wait for both chains). The fill's floor
// is em_serie round trips plus one delivery (piso_fill_ms); the intake's is a loopback round trip,
// twice the delivery (piso_entrada_us); each with its ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <valgrind/callgrind.h>

#include "apoio/processo.hpp"
#include "apoio_programa.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/tikfinity_falso.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/console_saida.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using principal::Json;
using Relogio = std::chrono::steady_clock;

long long agora_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Relogio::now().time_since_epoch()).count();
}

// One message over a pipe: a letter and a number, written in one call (atomic for pipes).
struct Msg {
  char tipo = 0;
  long long valor = 0;
};
constexpr std::size_t TAM_MSG = 1 + sizeof(long long);

bool enviar_msg(int fd, char tipo, long long valor = 0) {
  char b[TAM_MSG];
  b[0] = tipo;
  std::memcpy(b + 1, &valor, sizeof valor);
  return ::write(fd, b, TAM_MSG) == static_cast<ssize_t>(TAM_MSG);
}

// Reads whole messages from a pipe, and the bytes that may follow one.
class Leitor {
 public:
  explicit Leitor(int fd) : fd_(fd) {}
  // With `esperar` false, none when no whole message is there yet.
  std::optional<Msg> ler(bool esperar) {
    while (buf_.size() < TAM_MSG)
      if (!encher(esperar)) return std::nullopt;
    Msg m;
    m.tipo = buf_[0];
    std::memcpy(&m.valor, buf_.data() + 1, sizeof m.valor);
    buf_.erase(buf_.begin(), buf_.begin() + TAM_MSG);
    return m;
  }
  // `n` bytes, blocking.
  std::optional<std::string> texto(std::size_t n) {
    while (buf_.size() < n)
      if (!encher(true)) return std::nullopt;
    std::string t(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    return t;
  }

 private:
  bool encher(bool esperar) {
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, esperar ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
    char b[64];
    const ssize_t n = ::read(fd_, b, sizeof b);
    if (n <= 0) return false;
    buf_.insert(buf_.end(), b, b + n);
    return true;
  }
  int fd_;
  std::vector<char> buf_;
};

// The child's messages, read by a thread of their own and waited for by the bench's thread: the
// loop, run on a thread of its own as the program runs it, wakes only for the road's own work.
class Caixa {
 public:
  ~Caixa() {
    if (t_.joinable()) t_.join();
  }
  // Reads from `leitor` until its pipe closes; every message wakes `io`, while it is given.
  void iniciar(Leitor leitor) {
    t_ = std::thread([this, l = std::move(leitor)]() mutable {
      for (;;) {
        auto m = l.ler(true);
        std::lock_guard lk(m_);
        if (!m) {
          fim_ = true;
          cv_.notify_all();
          return;
        }
        fila_.push_back(*m);
        cv_.notify_all();
      }
    });
  }
  // The next message; with `esperar`, blocking until one comes or the pipe closes; with `ate`,
  // blocking at most until then.
  std::optional<Msg> pegar(bool esperar, std::optional<std::chrono::steady_clock::time_point> ate = {}) {
    std::unique_lock lk(m_);
    const auto chegou = [&] { return !fila_.empty() || fim_; };
    if (ate)
      cv_.wait_until(lk, *ate, chegou);
    else if (esperar)
      cv_.wait(lk, chegou);
    if (fila_.empty()) return std::nullopt;
    Msg m = fila_.front();
    fila_.pop_front();
    return m;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Msg> fila_;
  bool fim_ = false;
  std::thread t_;
};

// The child: both fakes, and a second fake TikFinity for the delivery floor; answers the parent's
// orders until its pipe closes.
//   'w' -> 'w' 1/0 (is the TikFinity connection up?)
//   'c' i -> comment i, then, once its first fill came, 'p' ns to its first game command, 'k' the
//            round trips in series before that fill and 'f' ns to it
//   'd' -> a frame over the floor's fake, then 't' its send time
//   'a' ms -> the fake game answers every command after ms milliseconds
//   'l' -> once the marker's removal came, empties the fake game's record, then 'l' ('x': it never came)
//   'q' -> ends
[[noreturn]] void pares_no_filho(int ordens, int respostas) {
  {
    pares::ModJogo jogo;
    pares::TikFinityFalso tf;
    pares::TikFinityFalso tf_piso;
    std::mutex escrita;
    // The commands since the comment: when each was answered, how deep it stands in its chain (the
    // marker's, whose commands name it or its score, and the announcement's: the fills wait for
    // both), and whether the request's last command, the marker's removal, came.
    struct Visto {
      long long respondido;
      int fundo;
      bool marcador;
    };
    std::mutex m_vistos;
    std::condition_variable fim_cv;
    std::vector<Visto> vistos;
    long long t_comentario = 0, primeiro_ns = 0;
    bool fill_visto = true, fim_visto = true;
    std::atomic<int> atraso_ms{0};
    jogo.responder_com([&](const std::string& cmd) -> std::optional<pares::Resposta> {
      const long long chegou = agora_ns();
      const bool fill = cmd.find(" run fill ") != std::string::npos;
      const int atraso = atraso_ms;
      auto resposta = [&] {
        pares::Resposta r = fill ? pares::ModJogo::ok("1") : pares::ModJogo::ok();
        r.atraso = std::chrono::milliseconds(atraso);
        return std::optional(r);
      };
      const bool fim = cmd.rfind("kill @e[type=minecraft:marker", 0) == 0;
      const bool marcador = cmd.find("tfq") != std::string::npos || cmd.find(" tfy ") != std::string::npos;
      std::unique_lock lv(m_vistos);
      if (fim) {
        fim_visto = true;
        fim_cv.notify_all();
      }
      if (fill_visto) return resposta();
      int fundo = 1, antes = 0;
      for (const Visto& v : vistos) {
        if (v.marcador == marcador && v.respondido != 0 && v.respondido <= chegou) fundo = std::max(fundo, v.fundo + 1);
        if (!v.marcador) antes = std::max(antes, v.fundo);
      }
      const long long t = t_comentario;
      if (vistos.empty()) primeiro_ns = chegou - t;
      const long long primeiro = primeiro_ns;
      if (fill) fill_visto = true;
      vistos.push_back({0, fundo, marcador});
      const std::size_t eu = vistos.size() - 1;
      lv.unlock();
      if (fill) {
        // Told only once the fill has come, all three in one write: a message sent at the first
        // command would hold its answer back by a write and wake the parent's threads while the
        // road still works towards the fill. The round trips before this one in the marker's
        // chain, or the announcement's if longer.
        char b[3 * TAM_MSG];
        const long long valores[3] = {primeiro, std::max(fundo - 1, antes), chegou - t};
        const char tipos[3] = {'p', 'k', 'f'};
        for (int i = 0; i < 3; ++i) {
          b[i * TAM_MSG] = tipos[i];
          std::memcpy(b + i * TAM_MSG + 1, &valores[i], sizeof(long long));
        }
        std::lock_guard lk(escrita);
        [[maybe_unused]] auto r = ::write(respostas, b, sizeof b);
      }
      // The answer leaves as this returns (after its delay): close enough for what the next
      // command waited on.
      lv.lock();
      vistos[eu].respondido = agora_ns() + atraso * 1000000LL;
      return resposta();
    });
    const std::string enderecos = jogo.base() + "\n" + tf.url() + "\n" + tf_piso.url() + "\n";
    {
      std::lock_guard lk(escrita);
      enviar_msg(respostas, 'e', static_cast<long long>(enderecos.size()));
      [[maybe_unused]] auto r = ::write(respostas, enderecos.data(), enderecos.size());
    }
    Leitor leitor(ordens);
    for (;;) {
      auto m = leitor.ler(true);
      if (!m || m->tipo == 'q') break;
      if (m->tipo == 'w') {
        const bool ok = tf.esperar_conexao(1, std::chrono::milliseconds(0)) &&
                        tf_piso.esperar_conexao(1, std::chrono::milliseconds(0));
        std::lock_guard lk(escrita);
        enviar_msg(respostas, 'w', ok ? 1 : 0);
      } else if (m->tipo == 'l') {
        // The request has ended once its marker is removed (a spawned task, after its fills).
        std::unique_lock lv(m_vistos);
        const bool ok = fim_cv.wait_for(lv, std::chrono::seconds(5), [&] { return fim_visto; });
        lv.unlock();
        jogo.limpar();
        std::lock_guard lk(escrita);
        enviar_msg(respostas, ok ? 'l' : 'x');
      } else if (m->tipo == 'a') {
        atraso_ms = static_cast<int>(m->valor);
      } else if (m->tipo == 'd') {
        const long long t = agora_ns();
        const bool ok = tf_piso.enviar_evento("chat", {{"uniqueId", "piso"}, {"nickname", "Piso"}, {"comment", "pedra"}});
        std::lock_guard lk(escrita);
        enviar_msg(respostas, ok ? 't' : 'x', t);
      } else if (m->tipo == 'c') {
        const std::string user = "viewer" + std::to_string(m->valor);
        {
          std::lock_guard lv(m_vistos);
          vistos.clear();
          fill_visto = false;
          fim_visto = false;
          t_comentario = agora_ns();
        }
        const bool ok = tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", "Viewer " + std::to_string(m->valor)},
                                                  {"comment", "pedra"}});
        if (!ok) {
          std::lock_guard lk(escrita);
          enviar_msg(respostas, 'x');
        }
      }
    }
  }
  ::_exit(0);
}

double cpu_deste_processo() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void comentario_ao_primeiro_fill(benchmark::State& st) {
  int ordens[2], respostas[2];
  if (::pipe(ordens) != 0 || ::pipe(respostas) != 0) {
    st.SkipWithError("sem pipe para os pares");
    return;
  }
  const pid_t filho = ::fork();
  if (filho < 0) {
    st.SkipWithError("fork falhou");
    return;
  }
  if (filho == 0) {
    ::close(ordens[1]);
    ::close(respostas[0]);
    pares_no_filho(ordens[0], respostas[1]);
  }
  ::close(ordens[0]);
  ::close(respostas[1]);
  // Before the end below: its thread ends once the child, told to end there, closes the pipe.
  Caixa caixa;
  struct Fim {
    int ordens, respostas;
    pid_t filho;
    ~Fim() {
      enviar_msg(ordens, 'q');
      ::close(ordens);
      ::close(respostas);
      int status = 0;
      ::waitpid(filho, &status, 0);
    }
  } fim{ordens[1], respostas[0], filho};
  Leitor leitor(respostas[0]);
  const auto e_msg = leitor.ler(true);
  const auto enderecos = e_msg && e_msg->tipo == 'e' ? leitor.texto(static_cast<std::size_t>(e_msg->valor))
                                                     : std::nullopt;
  if (!enderecos) {
    st.SkipWithError("os pares não subiram");
    return;
  }
  std::vector<std::string> linhas;
  for (std::size_t i = 0, j; (j = enderecos->find('\n', i)) != std::string::npos; i = j + 1)
    linhas.push_back(enderecos->substr(i, j - i));
  if (linhas.size() != 3) {
    st.SkipWithError("os pares mandaram endereços estranhos");
    return;
  }
  caixa.iniciar(std::move(leitor));
  const std::string base_jogo = linhas[0];
  const std::string url_tf = linhas[1];
  // The delivery floor's bare client: connected before the road starts, read blocking.
  namespace websocket = boost::beast::websocket;
  boost::asio::io_context io_piso;
  websocket::stream<boost::asio::ip::tcp::socket> ws_piso(io_piso);
  try {
    const std::string hp = linhas[2].substr(5, linhas[2].size() - 6);  // "ws://h:p/"
    const auto dois = hp.rfind(':');
    boost::asio::ip::tcp::resolver res(io_piso);
    boost::asio::connect(ws_piso.next_layer(), res.resolve(hp.substr(0, dois), hp.substr(dois + 1)));
    ws_piso.next_layer().set_option(boost::asio::ip::tcp::no_delay(true));
    ws_piso.handshake(hp, "/");
  } catch (const std::exception& x) {
    st.SkipWithError((std::string("o cliente do piso não conectou: ") + x.what()).c_str());
    return;
  }
  // Frame by frame, this client's read time less the fake's send time, in µs.
  auto entregas = [&](int n) {
    std::vector<double> us;
    boost::beast::flat_buffer b;
    for (int i = 0; i < n; ++i) {
      if (!enviar_msg(ordens[1], 'd')) break;
      b.clear();
      boost::system::error_code ec;
      ws_piso.read(b, ec);
      const long long lido = agora_ns();
      auto t = caixa.pegar(true);
      if (ec || !t || t->tipo != 't') break;
      us.push_back(static_cast<double>(lido - t->valor) / 1e3);
    }
    return us;
  };

  // Standard output is the benchmark's report; the program's console lines go to standard error.
  principal::console_no_erro_padrao(true);
  apoio::PastaTemporaria pasta;
  // The diary goes to its file in that folder, as in the real program.
  principal::definir_pastas(pasta.caminho(), pasta.caminho());
  Json c = programa::DEFAULT_CONFIG();
  c["minecraft_api"] = base_jogo;
  c["tikfinity_ws"] = url_tf;
  c["jogador"] = "Streamer01";
  c["exigir_seguir"] = false;
  c["cooldown_por_pessoa_segundos"] = 0;
  c["segundos_entre_pedidos"] = 0;
  auto cfg = std::make_shared<const Json>(std::move(c));

  principal::FontesEstrada f;
  f.cfg = [cfg] { return cfg; };
  f.dicionario = principal::dicionario_de_leitura(principal::build_dictionary(*cfg));
  f.pasta_dados = pasta.caminho();
  f.arquivo_acoes = pasta.caminho() / "acoes_presentes.txt";
  // The console and diary lines go where the program's go (the hooks left empty take the
  // program's own): every comment and every game command writes one, and that is part of the cost.
  principal::EstradaAoVivo e(std::move(f));

  nucleo::Laco laco;
  // The road's tasks wait on timers of the program's clock, which is no work of the loop's own: kept
  // busy, the loop sleeps between its steps instead of spinning on an empty queue, as the program's
  // loop does.
  auto ocupado = boost::asio::make_work_guard(laco.io());
  nucleo::Tarefa tarefas;
  laco.postar([&] {
    std::vector<nucleo::awaitable<void>> todas;
    for (auto& t : e.tarefas()) todas.push_back(t.fn());
    tarefas = nucleo::spawn(nucleo::reunir(std::move(todas)));
  });
  // Waiting, before the loop runs on its own thread, on what no work of the loop's signals (the fake's own side of the connection): looked at
  // every 2 ms.
  auto ate_sondando = [&](const std::function<bool()>& pronto) {
    auto limite = Relogio::now() + std::chrono::seconds(10);
    laco.rodar_ate([&] { return pronto() || Relogio::now() > limite; });
    return pronto();
  };
  // The fake sends to the connection it holds: wait until its side of the handshake is done too,
  // not only the program's.
  auto fake_conectado = [&] {
    if (!enviar_msg(ordens[1], 'w')) return false;
    auto m = caixa.pegar(true);
    return m && m->tipo == 'w' && m->valor == 1;
  };
  if (!ate_sondando([&] { return tarefas.valida() && e.state().ws_ok && fake_conectado(); })) {
    st.SkipWithError("o TikFinity falso não conectou");
    return;
  }

  const std::vector<double> entrega_antes = entregas(200);
  // From here the loop runs as the program runs it, in one run on a thread of its own that wakes
  // only for the road's work; this thread drives the comments and asks the road's state on the loop.
  std::thread rodando([&] { laco.rodar(); });
  struct Juntar {
    nucleo::Laco& l;
    std::thread& t;
    ~Juntar() {
      l.parar();
      if (t.joinable()) t.join();
    }
  } juntar{laco, rodando};
  auto no_laco = [&](const std::function<bool()>& f) {
    std::promise<bool> p;
    auto fut = p.get_future();
    laco.postar([&] { p.set_value(f()); });
    return fut.get();
  };
  // The child's next message, waited for at most 10 s.
  auto proxima = [&] { return caixa.pegar(true, Relogio::now() + std::chrono::seconds(10)); };
  std::vector<double> ms, entrada_us, em_serie;
  bool falhou = false;
  // One comment, once the one before ended: its first command, round trips in series and first fill.
  auto comentar = [&](int i, bool medir) {
    const std::string user = "viewer" + std::to_string(i);
    // Under callgrind (--instr-atstart=no), only the measured comments' frame to first fill count,
    // on every thread (collecting alone is switched per thread, and the loop has its own).
    if (medir) CALLGRIND_START_INSTRUMENTATION;
    enviar_msg(ordens[1], 'c', i);
    // 'p' (first command), 'k' and 'f' (first fill), in that order.
    for (char esperado : {'p', 'k', 'f'}) {
      const std::optional<Msg> m = proxima();
      if (!m || m->tipo != esperado) {
        st.SkipWithError(m && m->tipo == 'x' ? "o TikFinity falso não enviou um comentário"
                                             : "um comentário não chegou ao jogo");
        return false;
      }
      if (esperado == 'k' && !medir) em_serie.push_back(static_cast<double>(m->valor));
      if (!medir) continue;
      if (esperado == 'p') entrada_us.push_back(static_cast<double>(m->valor) / 1e3);
      if (esperado == 'f') {
        CALLGRIND_STOP_INSTRUMENTATION;
        ms.push_back(static_cast<double>(m->valor) / 1e6);
      }
    }
    // The fake keeps every command it received; emptied per comment (its storage stays), so its
    // own growth never delays an answer. The next comment waits for this request's last command.
    enviar_msg(ordens[1], 'l');
    const std::optional<Msg> fim = proxima();
    if (!fim || fim->tipo != 'l') {
      st.SkipWithError("o marcador de um pedido não foi removido");
      return false;
    }
    // And until the program has taken that command's answer and ended the request (by then, as a
    // rule, it has).
    const auto limite = Relogio::now() + std::chrono::seconds(10);
    while (!no_laco([&] { return e.state().queue.empty() && e.state().pending[user] == 0; })) {
      if (Relogio::now() > limite) {
        st.SkipWithError("um pedido não terminou");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  };
  // The round trips in series, counted first against a game that answers each command after 2 ms:
  // commands sent together are then plainly in flight together, however slowly the program sends
  // them, and a command that waited for another arrives a whole delay later.
  enviar_msg(ordens[1], 'a', 2);
  for (int i = 0; i < 10 && !falhou; ++i) falhou = !comentar(100000 + i, false);
  enviar_msg(ordens[1], 'a', 0);
  double cpu = 0;
  for (auto _ : st) {
    const double c0 = cpu_deste_processo();
    for (int i = 0; i < 1000 && !falhou; ++i) falhou = !comentar(i, true);
    cpu += cpu_deste_processo() - c0;
  }
  laco.parar();
  rodando.join();
  tarefas.cancelar();
  laco.rodar_ate([&] { return tarefas.terminou(); });
  ocupado.reset();
  if (falhou || ms.empty()) return;
  std::vector<double> entrega = entregas(200);
  entrega.insert(entrega.end(), entrega_antes.begin(), entrega_antes.end());
  const bench::Piso piso = bench::piso_cliente(base_jogo, bench::Conexoes::mantem, 2000);
  if (entrega.size() < 400 || piso.parede_us <= 0) {
    st.SkipWithError("o piso não pôde ser medido");
    return;
  }
  const double mediana = bench::quantil(ms, 0.5);
  const double entrada = bench::quantil(entrada_us, 0.5);
  const double entrega_us = bench::quantil(entrega, 0.5);
  const double serie = bench::quantil(em_serie, 0.5);
  const double piso_fill_ms = (serie * piso.parede_us + entrega_us) / 1e3;
  st.counters["mediana_ms"] = mediana;
  st.counters["p99_ms"] = bench::quantil(ms, 0.99);
  st.counters["cpu_por_comentario_us"] = cpu * 1e6 / static_cast<double>(ms.size());
  st.counters["entrada_mediana_us"] = entrada;
  st.counters["entrada_p99_us"] = bench::quantil(entrada_us, 0.99);
  st.counters["entrega_ws_us"] = entrega_us;
  st.counters["ida_e_volta_us"] = piso.parede_us;
  st.counters["em_serie"] = serie;
  st.counters["piso_fill_ms"] = piso_fill_ms;
  st.counters["razao_fill"] = mediana / piso_fill_ms;
  st.counters["piso_entrada_us"] = 2 * entrega_us;
  st.counters["razao_entrada"] = entrada / (2 * entrega_us);
}
BENCHMARK(comentario_ao_primeiro_fill)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
