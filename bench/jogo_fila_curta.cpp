// The real program's block requests against a game that closes every connection and listens with
// a queue of 5: Python's http.server on one thread (bench/jogo_fila_curta.py), in a process of its
// own. Comments naming a block go one after the other, each once the request before it ended
// (VANTIRO_FILA_COMENTARIOS, 100). Reports each request's time, comment frame to the marker's
// removal (p50, p99, the longest), beside its floor: the commands of one request times a bare
// client's round trip to the same server (bench_piso_cliente closing its connection, measured
// before and after the comments), and the machine's SYN retransmits and listen-queue overflows
// over the comments (counted for the whole machine: other loopback users add to them). Goal:
// no request longer than 2 times its floor, no SYN sent again. Run against a game that says it
// closes (HTTP/1.0, `calado:0`) and one that answers HTTP/1.1 with no word on the connection and
// closes all the same (`calado:1`).
// VANTIRO_BENCH_BIN measures another build.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "apoio_programa.hpp"

namespace {

using namespace std::chrono_literals;

// TcpExt counters of /proc/net/netstat, by name.
std::map<std::string, long long> tcp_ext() {
  std::ifstream f("/proc/net/netstat");
  std::string nomes, valores;
  std::map<std::string, long long> r;
  while (std::getline(f, nomes) && std::getline(f, valores)) {
    if (nomes.rfind("TcpExt:", 0) != 0) continue;
    std::istringstream n(nomes.substr(7)), v(valores.substr(7));
    std::string nome;
    long long valor = 0;
    while (n >> nome && v >> valor) r[nome] = valor;
  }
  return r;
}

// The lines the Python game writes, read as they come: one per command.
class Linhas {
 public:
  explicit Linhas(const apoio::Processo& p) : p_(p) {}
  // Reads what arrived; counts every command and notes the first fill and the marker's removal
  // after `desde` (steady-clock ns).
  void ler(long long desde) {
    const std::string s = p_.saida();
    while (lido_ < s.size()) {
      const auto fim = s.find('\n', lido_);
      if (fim == std::string::npos) break;
      const std::string linha = s.substr(lido_, fim - lido_);
      lido_ = fim + 1;
      if (linha.size() < 3 || linha[1] != ' ') continue;
      const long long t = std::atoll(linha.c_str() + 2);
      ++comandos;
      if (t < desde) continue;
      if (linha[0] == 'F' && primeira_fill == 0) primeira_fill = t;
      if (linha[0] == 'M' && fim_pedido == 0) fim_pedido = t;
    }
  }
  long long comandos = 0, primeira_fill = 0, fim_pedido = 0;

 private:
  const apoio::Processo& p_;
  std::size_t lido_ = 0;
};

void pedidos_fila_curta(benchmark::State& st) {
  const int n = static_cast<int>(bench::do_ambiente("VANTIRO_FILA_COMENTARIOS", 100));
  for (auto _ : st) {
    apoio::Processo::Opcoes oj;
    oj.argumentos = {std::string(VANTIRO_BENCH_FONTES) + "/bench/jogo_fila_curta.py", "0"};
    if (st.range(0) != 0) oj.argumentos.push_back("calado");
    apoio::Processo jogo("/usr/bin/python3", oj);
    if (!jogo.esperar_saida("PRONTO ", 20s)) {
      st.SkipWithError("o jogo em Python não abriu");
      return;
    }
    const std::string saida = jogo.saida();
    const std::string porta = saida.substr(7, saida.find('\n') - 7);
    const std::string base = "http://127.0.0.1:" + porta;
    const bench::Piso piso0 = bench::piso_cliente(base, bench::Conexoes::fecha, 300);

    apoio::PastaTemporaria casa;
    teste::OpcoesProgramaReal op = bench::opcoes_estrada(casa);
    op.extra["minecraft_api"] = base;
    teste::ProgramaReal pr(op);
    if (const std::string e = bench::esperar_partida(pr); !e.empty()) {
      st.SkipWithError(e.c_str());
      return;
    }
    Linhas linhas(jogo);
    std::vector<double> pedido_ms, fill_ms;
    long long comandos_pedidos = 0;
    const auto antes = tcp_ext();
    for (int i = 0; i < n + 3; ++i) {  // the first three make the program's caches, as on a live
      linhas.ler(0);
      linhas.primeira_fill = linhas.fim_pedido = 0;
      const long long k0 = linhas.comandos;
      const long long t0 = bench::agora_ns();
      const std::string user = "viewer" + std::to_string(i);
      if (!bench::comentar_seguidor_novo(pr.tf, user, "Viewer " + std::to_string(i))) {
        st.SkipWithError("o TikFinity falso não enviou um comentário");
        return;
      }
      const auto limite = bench::Relogio::now() + 30s;
      while (linhas.fim_pedido == 0 && bench::Relogio::now() < limite) {
        std::this_thread::sleep_for(1ms);
        linhas.ler(t0);
      }
      if (linhas.fim_pedido == 0 || linhas.primeira_fill == 0) {
        st.SkipWithError("um comentário não chegou ao jogo");
        return;
      }
      if (i < 3) continue;
      pedido_ms.push_back(static_cast<double>(linhas.fim_pedido - t0) / 1e6);
      fill_ms.push_back(static_cast<double>(linhas.primeira_fill - t0) / 1e6);
      comandos_pedidos += linhas.comandos - k0;
    }
    const auto depois = tcp_ext();
    const bench::Piso piso1 = bench::piso_cliente(base, bench::Conexoes::fecha, 300);
    auto diferenca = [&](const char* nome) {
      const auto a = antes.find(nome), d = depois.find(nome);
      return a == antes.end() || d == depois.end() ? -1.0 : static_cast<double>(d->second - a->second);
    };
    const double por_pedido = static_cast<double>(comandos_pedidos) / static_cast<double>(pedido_ms.size());
    const double ida_volta_ms = std::min(piso0.parede_us, piso1.parede_us) / 1e3;
    const double piso_ms = por_pedido * ida_volta_ms;
    const double maior = *std::max_element(pedido_ms.begin(), pedido_ms.end());
    st.counters["pedidos"] = static_cast<double>(pedido_ms.size());
    st.counters["comandos_por_pedido"] = por_pedido;
    st.counters["pedido_p50_ms"] = bench::quantil(pedido_ms, 0.5);
    st.counters["pedido_p99_ms"] = bench::quantil(pedido_ms, 0.99);
    st.counters["pedido_maior_ms"] = maior;
    st.counters["primeira_fill_p50_ms"] = bench::quantil(fill_ms, 0.5);
    st.counters["ida_e_volta_ms"] = ida_volta_ms;
    st.counters["ida_e_volta_antes_ms"] = piso0.parede_us / 1e3;
    st.counters["ida_e_volta_depois_ms"] = piso1.parede_us / 1e3;
    st.counters["piso_pedido_ms"] = piso_ms;
    st.counters["razao_maior"] = maior / piso_ms;
    st.counters["razao_p50"] = bench::quantil(pedido_ms, 0.5) / piso_ms;
    st.counters["syn_reenviados"] = diferenca("TCPSynRetrans");
    st.counters["fila_transbordou"] = diferenca("ListenOverflows");
  }
}
BENCHMARK(pedidos_fila_curta)->ArgName("calado")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
