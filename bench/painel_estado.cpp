// The panel snapshot under polling: 64 clients at once, each poll a new connection (the panel
// answers one request per connection), against the program's panel server and, with the same
// client and the same snapshot bytes, against Python's ThreadingHTTPServer (bench/painel_estado.py).
// The panel side is the program's own: its program folder (the page whose inline scripts the
// policy hashes, stat-ed on every reply) and its module registry (asked for frame sources on every
// reply). A third server is the floor of a thread-per-connection design: accept, one new thread
// per connection, the same reply bytes written at once, close; no parsing, no policy. The panel
// serves its connections on an event loop and hands the handler to a worker, so it can pass that
// floor; what the floor costs is the price of a thread and a TCP connection per request.
// Counters: requests per second and the 99th percentile of a poll's time in milliseconds.
// BM_PedidoDaPagina is the page's own ask: one poll at a time, spaced as the page spaces them, each
// served with the snapshot build it causes on the program's loop (a run with every list full, the
// program's own sources of the other parts), its CPU against one build of the same snapshot
// measured in the same run.
// bench/painel_estado.sh runs them all and checks the panel's margins.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <time.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio_foto.hpp"
#include "modulos/registro.hpp"
#include "nucleo/configuracao.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/config/config.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/painel.hpp"
#include "principal/painel/partida_painel.hpp"
#include "principal/partida/dados_live_programa.hpp"
#include "principal/partida/painel_programa.hpp"
#include "principal/partida/ponte_modulos.hpp"

namespace {

using Relogio = std::chrono::steady_clock;
// 64 clients unless VANTIRO_BENCH_CLIENTES says otherwise (to look at one client's latency alone).
const int CLIENTES = std::getenv("VANTIRO_BENCH_CLIENTES") ? std::atoi(std::getenv("VANTIRO_BENCH_CLIENTES")) : 64;
constexpr int POR_CLIENTE = 60;

// A full-sized snapshot: 35 keys, the events column, the console and the error board filled.
std::string foto_cheia() {
  nucleo::json f = nucleo::json::object();
  f["t"] = 1700000000.25;
  f["jogador"] = "Streamer01";
  f["programa_ha"] = 5400;
  for (const char* k : {"precisa_nick", "demo"}) f[k] = false;
  f["nick_sugerido"] = "";
  for (const char* k : {"atalhos", "live", "janela", "primeiros", "status", "regras", "fila", "reset", "idiomas"}) {
    nucleo::json o = nucleo::json::object();
    for (int i = 0; i < 8; ++i) o["campo_" + std::to_string(i)] = i % 2 ? nucleo::json("texto de exemplo ção") : nucleo::json(i);
    f[k] = o;
  }
  nucleo::json eventos = nucleo::json::array();
  for (int i = 0; i < 150; ++i)
    eventos.push_back({{"id", i}, {"t", 1700000000.0 + i}, {"tipo", "presente"}, {"nick", "espectador_" + std::to_string(i)},
                       {"gift", "Rosa"}, {"x", 1}, {"moedas", 1}, {"acao", "Rosa"}, {"acao_ok", true}});
  f["presentes_fila"] = nucleo::json::array();
  f["seguidores_fila"] = nucleo::json::array();
  f["seguidores_total"] = 1234;
  f["acoes"] = nucleo::json::array();
  for (int i = 0; i < 30; ++i) f["acoes"].push_back({{"nome", "Ação " + std::to_string(i)}, {"moedas", i}});
  for (const char* k : {"stronghold", "mundo", "contadores", "sistema", "livepix", "modulos", "uso", "inicio", "celular",
                        "programas_pc"})
    f[k] = {{"ok", true}, {"msg", "tudo certo por aqui"}};
  f["versao"] = "1.50.2";
  f["eventos"] = eventos;
  nucleo::json blocos = nucleo::json::array();
  for (int i = 0; i < 200; ++i) blocos.push_back({{"id", i}, {"tipo", "bloco"}, {"nick", "fulano"}, {"bloco", "Pedra"}});
  f["blocos_feitos"] = blocos;
  f["erros"] = nucleo::json::array();
  f["erros_total"] = 0;
  nucleo::json console = nucleo::json::array();
  for (int i = 0; i < 40; ++i) console.push_back({{"t", 1700000000.0 + i}, {"m", "PEDIDO: fulano pediu pedra (fila 3)"}});
  f["console"] = console;
  return nucleo::dumps(f, {-1, ", ", ": ", false, false, true});
}

// One poll: connect, ask, read to the close. Seconds taken; negative on a failure.
double uma_consulta(int porta, const std::string& pedido, std::size_t esperado) {
  auto t0 = Relogio::now();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  ::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL);
  char b[65536];
  std::size_t total = 0;
  for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;) total += static_cast<std::size_t>(n);
  ::close(fd);
  if (total < esperado) return -1;
  return std::chrono::duration<double>(Relogio::now() - t0).count();
}

void polir(benchmark::State& state, int porta, std::size_t tamanho_foto) {
  const std::string pedido = "GET /api/estado HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
  std::vector<double> tempos;
  long long falhas = 0, feitas = 0;
  double segundos = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> por(CLIENTES);
    std::atomic<long long> erradas{0};
    auto t0 = Relogio::now();
    std::vector<std::thread> ts;
    for (int c = 0; c < CLIENTES; ++c)
      ts.emplace_back([&, c] {
        for (int i = 0; i < POR_CLIENTE; ++i) {
          double t = uma_consulta(porta, pedido, tamanho_foto);
          if (t < 0) ++erradas;
          else por[c].push_back(t);
        }
      });
    for (auto& t : ts) t.join();
    segundos += std::chrono::duration<double>(Relogio::now() - t0).count();
    for (auto& v : por) tempos.insert(tempos.end(), v.begin(), v.end());
    falhas += erradas;
    feitas += CLIENTES * POR_CLIENTE;
  }
  std::sort(tempos.begin(), tempos.end());
  double p99 = tempos.empty() ? 0 : tempos[std::min(tempos.size() - 1, tempos.size() * 99 / 100)];
  state.counters["pedidos_s"] = static_cast<double>(feitas) / segundos;
  state.counters["p99_ms"] = p99 * 1000.0;
  state.counters["falhas"] = static_cast<double>(falhas);
  state.counters["bytes_foto"] = static_cast<double>(tamanho_foto);
}

// The program's module registry, loaded from its own table on an empty settings store, and the
// panel's hooks plugged as the program plugs them.
void registro_do_programa(const std::filesystem::path& dados) {
  static bool feito = false;
  if (feito) return;
  feito = true;
  auto store = std::make_shared<nucleo::Configuracao>(nucleo::json::object());
  modulos::Contexto::Ligacoes l;
  l.cfg = [store] { return store->ler(); };
  l.alterar_cfg = [store](const std::function<void(nucleo::json&)>& e) { store->alterar(e); };
  l.salvar_config = [] {};
  l.base = VANTIRO_BENCH_PASTA_PROGRAMA;
  l.dados = dados;
  l.versao = "bench";
  l.log = [](std::string_view) {};
  l.diario = [](std::string_view, std::string_view, bool) {};
  l.ao_vivo = [] { return false; };
  l.reiniciar = [](std::string, std::optional<std::vector<std::string>>) -> modulos::CorpoTarefa { co_return; };
  l.spawn = [](modulos::CorpoTarefa) {};
  auto registro = std::make_shared<modulos::Registro>(std::make_shared<modulos::Contexto>(std::move(l)));
  registro->carregar();
  principal::definir_mods(registro);
  principal::ligar_ganchos_do_painel();
}

void BM_PainelEstado(benchmark::State& state) {
  std::string foto = foto_cheia();
  principal::PN.snap.store(std::make_shared<const std::string>(foto));
  static apoio::PastaTemporaria dados;
  registro_do_programa(dados.caminho());
  auto p = std::make_shared<principal::ProdutoresPainel>();
  p->base_dir = VANTIRO_BENCH_PASTA_PROGRAMA;
  p->dados_dir = dados.caminho();
  principal::OpcoesServidorPainel op;
  principal::ServidorPainel s(op, p);
  s.servir();
  polir(state, s.porta(), foto.size());
  s.parar();
}
BENCHMARK(BM_PainelEstado)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The design's floor: a new thread per connection that reads until the end of the request head,
// writes the ready reply and closes, behind a blocking accept with the panel's backlog.
void BM_PisoDoDesenho(benchmark::State& state) {
  std::string foto = foto_cheia();
  const auto resposta = std::make_shared<const std::string>("HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                               std::to_string(foto.size()) + "\r\nCache-Control: no-store\r\n\r\n" + foto);
  int ouvinte = ::socket(AF_INET, SOCK_STREAM, 0);
  int um = 1;
  ::setsockopt(ouvinte, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ouvinte, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(ouvinte, 128);
  socklen_t n = sizeof a;
  ::getsockname(ouvinte, reinterpret_cast<sockaddr*>(&a), &n);
  std::atomic<bool> fim{false};
  std::thread aceitador([&] {
    while (!fim) {
      int c = ::accept(ouvinte, nullptr, nullptr);
      if (c < 0) continue;
      std::thread([c, resposta] {
        std::string cab;
        char b[4096];
        while (cab.find("\r\n\r\n") == std::string::npos) {
          ssize_t r = ::recv(c, b, sizeof b, 0);
          if (r <= 0) break;
          cab.append(b, static_cast<std::size_t>(r));
        }
        ::send(c, resposta->data(), resposta->size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        while (::recv(c, b, sizeof b, 0) > 0) {
        }
        ::close(c);
      }).detach();
    }
  });
  polir(state, ntohs(a.sin_port), foto.size());
  fim = true;
  ::shutdown(ouvinte, SHUT_RDWR);
  int acorda = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(acorda, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::close(acorda);
  aceitador.join();
  ::close(ouvinte);
}
BENCHMARK(BM_PisoDoDesenho)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PythonThreadingHTTPServer(benchmark::State& state) {
  std::string foto = foto_cheia();
  apoio::PastaTemporaria pasta;
  std::ofstream(pasta.caminho() / "foto.json", std::ios::binary) << foto;
  apoio::Processo py("/usr/bin/python3", {{std::string(VANTIRO_FONTES) + "/bench/painel_estado.py",
                                           (pasta.caminho() / "foto.json").string()},
                                          {},
                                          {},
                                          {}});
  if (!py.esperar_saida("pronto ", std::chrono::seconds(20))) {
    state.SkipWithError("o servidor em Python não subiu");
    return;
  }
  // The port's digits may come a moment after "pronto ": wait for the end of that line.
  std::string saida = py.saida();
  for (int i = 0; i < 200 && saida.find('\n', saida.find("pronto ")) == std::string::npos; ++i) {
    py.esperar_saida("\n", std::chrono::milliseconds(100));
    saida = py.saida();
  }
  int porta = std::atoi(saida.c_str() + saida.find("pronto ") + 7);
  if (porta <= 0) {
    state.SkipWithError("o servidor em Python não disse a porta");
    return;
  }
  polir(state, porta, foto.size());
}
BENCHMARK(BM_PythonThreadingHTTPServer)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

double cpu_s(clockid_t relogio) {
  timespec t{};
  ::clock_gettime(relogio, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_PedidoDaPagina(benchmark::State& state) {
  static apoio::PastaTemporaria dados;
  registro_do_programa(dados.caminho());
  bench::RodadaCheia rodada;
  // The program's own sources of the snapshot's parts (the PC meter, the modules, the windows,
  // the actions file, the phone, the companion-program search), on its shipped settings.
  principal::CFG().trocar(programa::DEFAULT_CONFIG());
  const principal::FontesFoto fx = principal::fontes_da_foto();
  // One build alone, on this thread: the median of its CPU times.
  std::vector<double> builds;
  std::size_t bytes = 0;
  for (int i = 0; i < 40; ++i) {
    const double c0 = cpu_s(CLOCK_THREAD_CPUTIME_ID);
    bytes = principal::painel_montar_bytes(*rodada.s, fx).size();
    builds.push_back(cpu_s(CLOCK_THREAD_CPUTIME_ID) - c0);
  }
  std::sort(builds.begin(), builds.end());
  const double montagem = builds[builds.size() / 2];

  // The builds the asks cause, on the loop: their CPU apart, so the ask's own part shows.
  std::atomic<long long> ns_no_laco{0}, no_laco{0};
  principal::montar_foto_painel.ligar([&] {
    const double c0 = cpu_s(CLOCK_THREAD_CPUTIME_ID);
    std::string f = principal::painel_montar_bytes(*rodada.s, fx);
    ns_no_laco += static_cast<long long>((cpu_s(CLOCK_THREAD_CPUTIME_ID) - c0) * 1e9);
    ++no_laco;
    return f;
  });
  principal::manter_foto_painel.ligar([&] { principal::painel_manter(*rodada.s, fx); });
  nucleo::Laco laco;
  nucleo::Tarefa tarefa;
  laco.postar([&] { tarefa = nucleo::spawn(principal::painel_loop([] { return std::string("{}"); })); });
  std::thread fio([&] { laco.rodar(); });
  auto p = std::make_shared<principal::ProdutoresPainel>();
  p->base_dir = VANTIRO_BENCH_PASTA_PROGRAMA;
  p->dados_dir = dados.caminho();
  principal::ServidorPainel s(principal::OpcoesServidorPainel{}, p);
  s.servir();
  const std::string pedido = "GET /api/estado HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
  // Past the build's half second, so that every ask finds the snapshot stale, as the page's
  // once-a-second poll does.
  const auto intervalo = std::chrono::duration<double>(principal::PAINEL_RITMO_S + 0.1);
  constexpr int PEDIDOS = 30;
  long long falhas = 0, feitos = 0;
  double cpu_servidor = 0;
  for (auto _ : state) {
    uma_consulta(s.porta(), pedido, bytes);  // the first build, apart
    ns_no_laco = 0;
    no_laco = 0;
    for (int i = 0; i < PEDIDOS; ++i) {
      std::this_thread::sleep_for(intervalo);
      const double p0 = cpu_s(CLOCK_PROCESS_CPUTIME_ID), t0 = cpu_s(CLOCK_THREAD_CPUTIME_ID);
      // The snapshot grows by up to a few bytes between builds (its clock fields).
      if (uma_consulta(s.porta(), pedido, bytes - 64) < 0) ++falhas;
      // What the other threads spent meanwhile: the server and the loop's build.
      cpu_servidor += (cpu_s(CLOCK_PROCESS_CPUTIME_ID) - p0) - (cpu_s(CLOCK_THREAD_CPUTIME_ID) - t0);
      ++feitos;
    }
  }
  s.parar();
  laco.postar([&] { tarefa.cancelar(); });
  laco.postar([&] { laco.parar(); });
  fio.join();
  principal::montar_foto_painel.desligar();
  principal::manter_foto_painel.desligar();
  const double pedido_s = cpu_servidor / static_cast<double>(feitos);
  state.counters["pedido_us"] = pedido_s * 1e6;
  state.counters["montagem_us"] = montagem * 1e6;
  state.counters["pedido_por_montagem"] = pedido_s / montagem;
  // The same build inside an ask: caches gone cold over the page's second of idle.
  const double no_pedido = no_laco > 0 ? static_cast<double>(ns_no_laco) / 1e9 / static_cast<double>(no_laco) : 0;
  state.counters["montagem_no_pedido_us"] = no_pedido * 1e6;
  state.counters["pedido_sem_montagem_us"] = (pedido_s - no_pedido) * 1e6;
  state.counters["bytes_foto"] = static_cast<double>(bytes);
  state.counters["falhas"] = static_cast<double>(falhas);
}
BENCHMARK(BM_PedidoDaPagina)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
