// What the benchmarks of the real program read of it and do to it: its CPU time, wake-ups and
// memory from /proc, the program to start, and a run of comments that each wait for their
// request to end, timing the comment's frame to the first fill the fake game receives.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "principal/apoio/programa_real_apoio.hpp"

namespace bench {

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program under measure: VANTIRO_BENCH_BIN when set (an earlier build, side by side), else
// this build's.
inline std::string binario() {
  const char* b = std::getenv("VANTIRO_BENCH_BIN");
  return b && *b ? std::string(b) : std::string(apoio::CAMINHO_VANTIRO);
}

// A whole number from the environment, or `padrao`.
inline long long do_ambiente(const char* nome, long long padrao) {
  const char* v = std::getenv(nome);
  return v && *v ? std::atoll(v) : padrao;
}

// VANTIRO_BENCH_CALLGRIND=<pasta>: the program runs under callgrind, counting nothing until
// callgrind_ligar and dumping its count into that folder at callgrind_desligar, which gives the
// instructions counted in between: every thread of the program's, user space only, a figure that
// the machine's load leaves as it is where CPU time does not. The folder must exist.
inline std::string pasta_callgrind() {
  const char* p = std::getenv("VANTIRO_BENCH_CALLGRIND");
  return p && *p ? std::string(p) : std::string();
}
// The program `op` starts, run under callgrind when asked (a script in `casa` that execs it, so
// the pid the benchmark reads is the program's).
inline void sob_callgrind(teste::OpcoesProgramaReal& op, const std::filesystem::path& casa) {
  const std::string pasta = pasta_callgrind();
  if (pasta.empty()) return;
  const auto script = casa / "sob_callgrind.sh";
  std::ofstream(script) << "#!/bin/sh\nexec valgrind --tool=callgrind --instr-atstart=no --log-file='" << pasta
                        << "/valgrind.%p.log' --callgrind-out-file='" << pasta << "/callgrind.out.%p' '"
                        << op.binario << "' \"$@\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  op.binario = script.string();
}
inline bool callgrind_ligar(int pid) {
  if (pasta_callgrind().empty()) return false;
  return std::system(("callgrind_control -i on " + std::to_string(pid) + " >/dev/null").c_str()) == 0;
}
// The instructions counted since callgrind_ligar (-1 when they could not be read).
inline double callgrind_desligar(int pid) {
  const std::string pasta = pasta_callgrind();
  if (pasta.empty()) return -1;
  const std::string id = std::to_string(pid);
  if (std::system(("callgrind_control -i off " + id + " >/dev/null && callgrind_control -d " + id + " >/dev/null").c_str()) != 0)
    return -1;
  // The newest dump of this process: callgrind.out.<pid>.<n>.
  std::filesystem::path ultimo;
  int maior = 0;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string(), prefixo = "callgrind.out." + id + ".";
    if (nome.rfind(prefixo, 0) != 0) continue;
    const int n = std::atoi(nome.c_str() + prefixo.size());
    if (n > maior) maior = n, ultimo = e.path();
  }
  std::ifstream f(ultimo);
  for (std::string l; std::getline(f, l);)
    if (l.rfind("totals: ", 0) == 0) return std::atof(l.c_str() + 8);
  return -1;
}

// Fields 14 and 15 (user and system clock ticks) of a /proc stat line.
inline double cpu_de_stat(const std::string& arquivo) {
  std::ifstream f(arquivo);
  std::string linha;
  std::getline(f, linha);
  const auto fecha = linha.rfind(')');
  if (fecha == std::string::npos) return 0.0;
  std::istringstream s(linha.substr(fecha + 2));
  std::string campo;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && s >> campo; ++i) {
    if (i == 14) utime = std::stoull(campo);
    if (i == 15) stime = std::stoull(campo);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's user + system CPU seconds, every thread (ended ones too).
inline double cpu_segundos(int pid) { return cpu_de_stat("/proc/" + std::to_string(pid) + "/stat"); }

// The CPU seconds of the program's first thread, which runs its event loop, to the nanosecond.
inline double cpu_laco(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  f >> ns;
  return static_cast<double>(ns) / 1e9;
}

// Every living thread's CPU seconds, to the nanosecond (schedstat), and the times they were put on
// a processor: for the CPU of one request alone, read on both sides of it.
struct CpuThreads {
  double cpu_s = 0;
  long long vezes = 0;
};
inline CpuThreads cpu_threads(int pid) {
  CpuThreads r;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(t.path() / "schedstat");
    unsigned long long ns = 0, espera = 0, vezes = 0;
    if (f >> ns >> espera >> vezes) {
      r.cpu_s += static_cast<double>(ns) / 1e9;
      r.vezes += static_cast<long long>(vezes);
    }
  }
  return r;
}

// Times a thread went to sleep of its own accord (waiting for work, I/O or a timer).
inline long long acordadas_thread(int pid, const std::string& tid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + tid + "/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(linha.substr(24));
  return 0;
}
inline long long acordadas_laco(int pid) { return acordadas_thread(pid, std::to_string(pid)); }
// Every living thread's.
inline long long acordadas_todas(int pid) {
  long long n = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    n += acordadas_thread(pid, t.path().filename().string());
  return n;
}

// The program's memory in MB, from /proc/<pid>/status. Resident size alone misleads on a machine
// short of memory: the kernel moves an idle program's pages to swap and drops its file pages, and
// its resident size falls while it holds as much as before. `total` counts what it holds wherever
// it is, and is what the goal checks.
struct Memoria {
  double residente = 0;  // VmRSS: in RAM now
  double troca = 0;      // VmSwap: its own pages moved to swap
  double anonima = 0;    // RssAnon: its own heap and stacks in RAM
  double arquivos = 0;   // RssFile: mapped files in RAM (its code and libraries, shared)
  double pico = 0;       // VmHWM: the highest resident size of the run
  double total() const { return residente + troca; }
};
inline Memoria memoria(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  Memoria m;
  const std::pair<const char*, double*> campos[] = {{"VmRSS:", &m.residente}, {"VmSwap:", &m.troca},
                                                    {"RssAnon:", &m.anonima}, {"RssFile:", &m.arquivos},
                                                    {"VmHWM:", &m.pico}};
  std::string linha;
  while (std::getline(f, linha))
    for (const auto& [nome, valor] : campos)
      if (linha.rfind(nome, 0) == 0) *valor = std::stod(linha.substr(std::strlen(nome))) / 1024.0;
  return m;
}

// The program's living threads, and their names ("nome x3, outro") for the reader of the output.
struct Threads {
  int n = 0;
  std::string nomes;
};
inline Threads threads_de(int pid) {
  std::map<std::string, int> por_nome;
  Threads r;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(t.path() / "comm");
    std::string nome;
    if (!std::getline(f, nome)) continue;
    ++r.n;
    ++por_nome[nome];
  }
  for (const auto& [nome, k] : por_nome) {
    if (!r.nomes.empty()) r.nomes += ", ";
    r.nomes += nome;
    if (k > 1) r.nomes += " x" + std::to_string(k);
  }
  return r;
}

// CPU share of one core over `segundos` of rest, the loop thread's wake-ups per second, and the
// threads living at its end.
struct Repouso {
  double cpu_pct = 0, laco_pct = 0, acordadas_s = 0;
  Threads threads;
};
inline Repouso repouso(int pid, double segundos) {
  const double c0 = cpu_segundos(pid), l0 = cpu_laco(pid);
  const long long a0 = acordadas_todas(pid);
  const auto w0 = Relogio::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
  const double parede = std::chrono::duration<double>(Relogio::now() - w0).count();
  Repouso r;
  r.cpu_pct = (cpu_segundos(pid) - c0) / parede * 100.0;
  r.laco_pct = (cpu_laco(pid) - l0) / parede * 100.0;
  r.acordadas_s = static_cast<double>(acordadas_todas(pid) - a0) / parede;
  r.threads = threads_de(pid);
  return r;
}

// What the fake game saw of the comments: every command, the fills, the marker removals (the last
// command of a request), and the first command and first fill after the comment being timed.
struct Contagem {
  std::atomic<long long> comandos{0}, fills{0}, fins{0};
  std::atomic<long long> t_comentario{0}, t_primeiro_comando{0}, t_primeira_fill{0};  // steady-clock nanoseconds
};

inline long long agora_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Relogio::now().time_since_epoch()).count();
}

// How the imitated game treats its connections.
enum class Conexoes { mantem, fecha, fecha_calado };

// The fake game's rule: counts, answers fills with one changed block, and closes or delays each
// answer as the game being imitated does.
inline void responder_contando(pares::ModJogo& jogo, Contagem& c, Conexoes conexoes, std::chrono::milliseconds atraso) {
  jogo.responder_com([&c, conexoes, atraso](const std::string& cmd) -> std::optional<pares::Resposta> {
    ++c.comandos;
    if (c.t_comentario.load() != 0) {
      long long zero = 0;
      c.t_primeiro_comando.compare_exchange_strong(zero, agora_ns());
    }
    pares::Resposta r = pares::ModJogo::ok();
    if (cmd.find(" run fill ") != std::string::npos) {
      ++c.fills;
      long long zero = 0;
      if (c.t_comentario.load() != 0) c.t_primeira_fill.compare_exchange_strong(zero, agora_ns());
      r = pares::ModJogo::ok("1");
    } else if (cmd.rfind("kill @e[type=minecraft:marker", 0) == 0) {
      ++c.fins;
    }
    r.fechar_depois = conexoes == Conexoes::fecha;
    r.fechar_calado = conexoes == Conexoes::fecha_calado;
    r.atraso = atraso;
    return r;
  });
}

// The program as the road benchmarks run it: this build's or VANTIRO_BENCH_BIN, its home in
// `casa`, as it ships (every module on, the unified chat among them, and the rule that only
// followers ask), every follower's comment free to become a request at once (no waits).
inline teste::OpcoesProgramaReal opcoes_estrada(const apoio::PastaTemporaria& casa) {
  teste::OpcoesProgramaReal op;
  op.binario = binario();
  op.extra = {{"cooldown_por_pessoa_segundos", 0},
              {"segundos_entre_pedidos", 0},
              {"modulos_ativos", nlohmann::ordered_json::object()},
              // Streamer.bot is not open: its reader looks for it as it does for a TikTok streamer.
              {"streamerbot", {{"ligado", false}, {"host", "127.0.0.1"}, {"porta", pares::porta_livre()}}}};
  // TikFinity sends every frame to each of its clients.
  op.tikfinity_todas = true;
  op.ambiente["HOME"] = casa.caminho().string();
  return op;
}

// A comment naming a block from a viewer who has just followed (TikFinity says so in the frame):
// the intake records the new follower before the request.
inline bool comentar_seguidor_novo(pares::TikFinityFalso& tf, const std::string& user, const std::string& nick) {
  return tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", nick}, {"comment", "pedra"}, {"followRole", 1}});
}

// Waits for the program to run and for its start's own commands to end; the failure, or empty.
inline std::string esperar_partida(teste::ProgramaReal& pr) {
  if (!pr.tf.esperar_conexao(1, 60s) || !pr.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s))
    return "o programa não iniciou";
  std::this_thread::sleep_for(3s);
  return "";
}

// Every comment of a run comes from a viewer not seen before in it.
inline long long& comentarios_feitos() {
  static long long n = 0;
  return n;
}

struct Comentarios {
  std::vector<double> ms;          // frame to first fill, each comment
  std::vector<double> entrada_us;  // frame to the request's first game command, each comment
  double cpu_s = 0, laco_s = 0, parede_s = 0;
  long long comandos = 0, acordadas_laco = 0, acordadas = 0;
  // only from each comment's frame to its request's end, summed: the CPU of the requests without
  // the program's rest between them, and the commands the game saw in those spans
  double rajadas_cpu_s = 0, rajadas_laco_s = 0;
  long long rajadas_comandos = 0, rajadas_vezes = 0;
  std::string erro;
};

// `n` comments naming a block, each sent once the request before it has ended (its marker was
// removed), so that every comment finds the road empty.
inline Comentarios comentar(teste::ProgramaReal& pr, Contagem& c, int n) {
  Comentarios r;
  const int pid = pr.p->pid();
  const double c0 = cpu_segundos(pid), l0 = cpu_laco(pid);
  const long long a0 = acordadas_laco(pid), t0 = acordadas_todas(pid), k0 = c.comandos;
  const auto w0 = Relogio::now();
  for (int i = 0; i < n; ++i) {
    const long long fins = c.fins;
    c.t_primeira_fill = 0;
    c.t_primeiro_comando = 0;
    c.t_comentario = agora_ns();
    const std::string user = "viewer" + std::to_string(comentarios_feitos()++);
    if (!comentar_seguidor_novo(pr.tf, user, "Viewer " + user.substr(6))) {
      r.erro = "o TikFinity falso não enviou um comentário";
      return r;
    }
    const auto limite = Relogio::now() + 20s;
    while (c.fins == fins && Relogio::now() < limite) std::this_thread::sleep_for(200us);
    if (c.t_primeira_fill == 0 || c.fins == fins) {
      const std::string saida = pr.p->saida();
      r.erro = "um comentário não chegou ao jogo; o fim da saída do programa: " +
               saida.substr(saida.size() - std::min<std::size_t>(saida.size(), 1500));
      return r;
    }
    r.ms.push_back(static_cast<double>(c.t_primeira_fill - c.t_comentario) / 1e6);
    r.entrada_us.push_back(static_cast<double>(c.t_primeiro_comando - c.t_comentario) / 1e3);
    c.t_comentario = 0;
    if (i % 100 == 99) pr.jogo.limpar();  // the fake keeps every command it got
  }
  // VANTIRO_BENCH_LINHA=1: the commands of one more comment, each with its time from the frame, to
  // standard error (what stands before the first fill).
  if (do_ambiente("VANTIRO_BENCH_LINHA", 0) && !r.ms.empty()) {
    pr.jogo.limpar();
    const long long fins = c.fins;
    const auto t = Relogio::now();
    comentar_seguidor_novo(pr.tf, "linha" + std::to_string(comentarios_feitos()++), "Linha");
    const auto limite = t + 20s;
    while (c.fins == fins && Relogio::now() < limite) std::this_thread::sleep_for(200us);
    for (const auto& k : pr.jogo.comandos())
      std::fprintf(stderr, "%8.3f ms  [%d]  %.110s\n", std::chrono::duration<double, std::milli>(k.quando - t).count(),
                   k.em_andamento, k.comando.c_str());
  }
  std::this_thread::sleep_for(1s);  // the last request's own tail
  r.parede_s = std::chrono::duration<double>(Relogio::now() - w0).count();
  r.cpu_s = cpu_segundos(pid) - c0;
  r.laco_s = cpu_laco(pid) - l0;
  r.comandos = c.comandos - k0;
  r.acordadas_laco = acordadas_laco(pid) - a0;
  r.acordadas = acordadas_todas(pid) - t0;
  return r;
}

// The peers in a process of their own (bench_pares_fora): a game of the kind `conexoes` listening
// with a queue of `fila`, answering after `atraso_ms`, and TikFinity. Orders go one at a time.
class ParesFora {
 public:
  explicit ParesFora(Conexoes conexoes, int fila = 5, int atraso_ms = 0) {
    apoio::Processo::Opcoes o;
    // VANTIRO_JOGO_CUSTO_US: the game spends that long before each answer (bench_pares_fora).
    o.argumentos = {conexoes == Conexoes::mantem ? "mantem" : conexoes == Conexoes::fecha ? "fecha" : "fecha_calado",
                    std::to_string(fila), std::to_string(atraso_ms),
                    std::to_string(do_ambiente("VANTIRO_JOGO_CUSTO_US", 0))};
    // VANTIRO_PARES_NODE=1: the same orders answered by Node.js peers (a game that keeps its
    // connections, no Streamer.bot, no panel poller), to see what the peers' own costs add.
    if (do_ambiente("VANTIRO_PARES_NODE", 0)) {
      o.argumentos = {"node", std::string(VANTIRO_BENCH_FONTES) + "/bench/piso/pares_node.mjs"};
      p_ = std::make_unique<apoio::Processo>("/usr/bin/env", o);
    } else {
      p_ = std::make_unique<apoio::Processo>(VANTIRO_BENCH_PARES, o);
    }
    if (!p_->esperar_saida("\n", std::chrono::seconds(30))) return;
    std::istringstream s(p_->saida());
    std::string pronto;
    s >> pronto >> porta_jogo_ >> porta_tf_ >> porta_tf_repasse_ >> porta_sb_;
    lido_ = p_->saida().find('\n') + 1;
  }
  ~ParesFora() {
    if (p_) p_->escrever("x 0\n");
  }
  bool pronto() const { return porta_jogo_ > 0; }
  // What the peers wrote (for a failure's message).
  std::string saida() const { return p_->saida() + p_->erros(); }
  std::string jogo() const { return "http://127.0.0.1:" + std::to_string(porta_jogo_); }
  std::string tikfinity() const { return "ws://127.0.0.1:" + std::to_string(porta_tf_) + "/"; }
  int porta_jogo() const { return porta_jogo_; }
  // The TikFinity only the bare relay reads, and the open Streamer.bot.
  int porta_tikfinity_repasse() const { return porta_tf_repasse_; }
  int porta_streamerbot() const { return porta_sb_; }
  // The program pointed at these peers.
  void apontar(teste::OpcoesProgramaReal& op) const {
    op.extra["minecraft_api"] = jogo();
    op.extra["tikfinity_ws"] = tikfinity();
  }
  // Sends "<ordem> <n> <resto>" and gives the answer's numbers after "<ordem> <n>" (none when it
  // did not come in `limite`).
  std::optional<std::vector<double>> pedir(const std::string& ordem, const std::string& resto,
                                           std::chrono::seconds limite = std::chrono::seconds(120)) {
    const std::string n = std::to_string(++seq_);
    p_->escrever(ordem + " " + n + " " + resto + "\n");
    const std::string marca = "\n" + ordem + " " + n + " ";
    if (!p_->esperar_saida(marca, limite)) return std::nullopt;
    const std::string s = p_->saida();
    const auto de = s.find(marca, lido_ > 0 ? lido_ - 1 : 0);
    const auto ate = s.find('\n', de + 1);
    if (de == std::string::npos || ate == std::string::npos) return std::nullopt;
    lido_ = ate + 1;
    std::istringstream in(s.substr(de + marca.size(), ate - de - marca.size()));
    std::vector<double> r;
    for (double x; in >> x;) r.push_back(x);
    return r;
  }

 private:
  std::unique_ptr<apoio::Processo> p_;
  int porta_jogo_ = 0, porta_tf_ = 0, porta_tf_repasse_ = 0, porta_sb_ = 0;
  std::size_t lido_ = 0;
  long long seq_ = 0;
};

// Waits for the program, pointed at `pares`, to run with both of its TikFinity readers served and
// its start's own commands ended; the failure, or empty.
inline std::string esperar_partida(teste::ProgramaReal& pr, ParesFora& pares) {
  if (!pr.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) return "o programa não iniciou";
  const auto limite = Relogio::now() + 60s;
  for (;;) {
    auto n = pares.pedir("n", "");
    if (n && n->size() >= 5 && (*n)[4] >= 1) break;
    if (Relogio::now() > limite) return "o programa não conectou ao TikFinity";
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(3s);
  return "";
}

// `n` comments naming a block, each from a new follower, each sent once the request before it
// ended, through the peers apart from the program.
inline Comentarios comentar(teste::ProgramaReal& pr, ParesFora& pares, int n) {
  Comentarios r;
  const int pid = pr.p->pid();
  const double c0 = cpu_segundos(pid), l0 = cpu_laco(pid);
  const long long a0 = acordadas_laco(pid), t0 = acordadas_todas(pid);
  const auto k0 = pares.pedir("n", "");
  const auto w0 = Relogio::now();
  long long comandos = 0;
  // VANTIRO_JOGOS_INTERVALO_MS: the program rests that long before each comment, as between the
  // comments of a live, so that each request finds it cold.
  const auto intervalo = std::chrono::milliseconds(do_ambiente("VANTIRO_JOGOS_INTERVALO_MS", 0));
  for (int i = 0; i < n; ++i) {
    if (i > 0 && intervalo.count() > 0) std::this_thread::sleep_for(intervalo);
    const CpuThreads antes = cpu_threads(pid);
    const double laco_antes = cpu_laco(pid);
    const auto t = pares.pedir("c", "viewer" + std::to_string(comentarios_feitos()++) + " 1", std::chrono::seconds(60));
    const CpuThreads depois = cpu_threads(pid);
    r.rajadas_cpu_s += depois.cpu_s - antes.cpu_s;
    r.rajadas_vezes += depois.vezes - antes.vezes;
    r.rajadas_laco_s += cpu_laco(pid) - laco_antes;
    if (!t || t->size() < 4 || (*t)[0] < 0 || (*t)[1] < 0) {
      const std::string saida = pr.p->saida();
      std::string visto = t ? "" : " (sem resposta dos pares: " + pares.saida() + ")";
      if (t)
        for (double x : *t) visto += " " + std::to_string(static_cast<long long>(x));
      r.erro = "um comentário não chegou ao jogo:" + visto + "; o fim da saída do programa: " +
               saida.substr(saida.size() - std::min<std::size_t>(saida.size(), 1500));
      return r;
    }
    r.entrada_us.push_back((*t)[0] / 1e3);
    r.ms.push_back((*t)[1] / 1e6);
    comandos += static_cast<long long>((*t)[3]);
    r.rajadas_comandos += static_cast<long long>((*t)[3]);
  }
  std::this_thread::sleep_for(1s);  // the last request's own tail
  const auto k1 = pares.pedir("n", "");
  r.parede_s = std::chrono::duration<double>(Relogio::now() - w0).count();
  r.cpu_s = cpu_segundos(pid) - c0;
  r.laco_s = cpu_laco(pid) - l0;
  r.comandos = k0 && k1 ? static_cast<long long>((*k1)[0] - (*k0)[0]) : comandos;
  r.acordadas_laco = acordadas_laco(pid) - a0;
  r.acordadas = acordadas_todas(pid) - t0;
  return r;
}

// The floor of one command: what a bare client spends per request to the same fake game
// (bench_piso_cliente, a process of its own as the program is one, so its wake-ups cross processes
// as the program's do), keeping its connection or closing it after each answer as `conexoes`
// says: its CPU and the request's wall time (the round trip), in µs; -1 both when it could not run.
struct Piso {
  double cpu_us = -1, parede_us = -1;
};
inline Piso piso_cliente(const std::string& base, Conexoes conexoes, int n) {
  const auto dois = base.rfind(':');
  const std::string porta = dois == std::string::npos ? "0" : base.substr(dois + 1);
  apoio::Processo::Opcoes o;
  o.argumentos = {porta, conexoes == Conexoes::mantem ? "mantem" : "fecha", std::to_string(n)};
  apoio::Processo p(VANTIRO_BENCH_PISO, o);
  if (p.esperar(120s) != 0) return {};
  Piso r;
  std::istringstream s(p.saida());
  if (!(s >> r.cpu_us >> r.parede_us)) return {};
  return r;
}
// The panel's port, once the program wrote it in its data folder; empty when it did not in 30 s.
inline std::string porta_do_painel(const std::filesystem::path& dados) {
  const auto fim = Relogio::now() + 30s;
  while (Relogio::now() < fim) {
    std::ifstream f(dados / "painel_porta.txt");
    std::string porta;
    if (f >> porta && !porta.empty()) return porta;
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

inline double quantil(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q))];
}

}  // namespace bench
