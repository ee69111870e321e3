// The whole live road in this process, its peers in another: a comment sent by the fake TikFinity
// over its WebSocket to the first fill command that the fake game mod receives over HTTP (router,
// chat intake, block queue, worker, announcement, marker, command runner). The two fakes run in a
// child process made before any thread exists, so their threads never take this process's CPU or
// caches, as the companion programs run beside the real one; the child times each comment from its
// frame to the first fill and tells this process over a pipe. Reports the median and the 99th
// percentile over 1,000 comments (mediana_ms, p99_ms), each sent after the previous request ended,
// and this process's CPU per comment (cpu_por_comentario_us); a comment the fake could not send
// stops the run as an error.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "apoio/processo.hpp"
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

// The child: both fakes; answers the parent's orders until its pipe closes.
//   'w' -> 'w' 1/0 (is the TikFinity connection up?)   'c' i -> comment i, then 'f' ns at its first fill
//   'l' -> empties the fake game's record              'q' -> ends
[[noreturn]] void pares_no_filho(int ordens, int respostas) {
  {
    pares::ModJogo jogo;
    pares::TikFinityFalso tf;
    std::atomic<long long> t_comentario{0};
    std::mutex escrita;
    jogo.responder_com([&](const std::string& cmd) -> std::optional<pares::Resposta> {
      if (cmd.find(" run fill ") != std::string::npos) {
        const long long t = t_comentario.exchange(0);
        if (t != 0) {
          std::lock_guard lk(escrita);
          enviar_msg(respostas, 'f', agora_ns() - t);
        }
        return pares::ModJogo::ok("1");
      }
      return std::nullopt;
    });
    const std::string enderecos = jogo.base() + "\n" + tf.url() + "\n";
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
        const bool ok = tf.esperar_conexao(1, std::chrono::milliseconds(0));
        std::lock_guard lk(escrita);
        enviar_msg(respostas, 'w', ok ? 1 : 0);
      } else if (m->tipo == 'l') {
        jogo.limpar();
      } else if (m->tipo == 'c') {
        const std::string user = "viewer" + std::to_string(m->valor);
        t_comentario = agora_ns();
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
  const std::size_t quebra = enderecos->find('\n');
  const std::string base_jogo = enderecos->substr(0, quebra);
  const std::string url_tf = enderecos->substr(quebra + 1, enderecos->size() - quebra - 2);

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
  auto ate = [&](const std::function<bool()>& pronto) {
    auto limite = Relogio::now() + std::chrono::seconds(10);
    laco.rodar_ate([&] { return pronto() || Relogio::now() > limite; });
    return pronto();
  };
  // The fake sends to the connection it holds: wait until its side of the handshake is done too,
  // not only the program's.
  auto fake_conectado = [&] {
    if (!enviar_msg(ordens[1], 'w')) return false;
    auto m = leitor.ler(true);
    return m && m->tipo == 'w' && m->valor == 1;
  };
  if (!ate([&] { return tarefas.valida() && e.state().ws_ok && fake_conectado(); })) {
    st.SkipWithError("o TikFinity falso não conectou");
    return;
  }

  std::vector<double> ms;
  double cpu = 0;
  for (auto _ : st) {
    const double c0 = cpu_deste_processo();
    for (int i = 0; i < 1000; ++i) {
      const std::string user = "viewer" + std::to_string(i);
      enviar_msg(ordens[1], 'c', i);
      std::optional<Msg> m;
      if (!ate([&] {
            if (!m) m = leitor.ler(false);
            return m.has_value();
          }) ||
          m->tipo != 'f') {
        st.SkipWithError(m && m->tipo == 'x' ? "o TikFinity falso não enviou um comentário"
                                             : "um comentário não chegou ao jogo");
        break;
      }
      ms.push_back(static_cast<double>(m->valor) / 1e6);
      // The next comment waits until this request has ended.
      ate([&] { return e.state().queue.empty() && e.state().pending[user] == 0; });
      // The fake keeps every command it received; emptied per comment (its storage stays), so its
      // own growth never delays an answer.
      enviar_msg(ordens[1], 'l');
    }
    cpu += cpu_deste_processo() - c0;
  }
  tarefas.cancelar();
  laco.rodar_ate([&] { return tarefas.terminou(); });
  ocupado.reset();
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    st.counters["mediana_ms"] = ms[ms.size() / 2];
    st.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    st.counters["cpu_por_comentario_us"] = cpu * 1e6 / static_cast<double>(ms.size());
  }
}
BENCHMARK(comentario_ao_primeiro_fill)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
