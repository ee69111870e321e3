// The real program's panel servers against crowds and hostile bodies, its phone server bound to
// 127.0.0.1 and the other loopback addresses standing for the other devices of the home network:
// a thousand slow clients keep neither the PC panel's poll nor a new phone waiting, a device that
// is not paired takes no share of the upload budget, a body that does not keep coming gives its
// share back, a request on its way is not closed to make room when every place is taken, and a body
// of 47 MB of short texts is refused before it becomes a document.
//
// Whether a reply came "at once" is told by an event, not a clock: a silent head opened on the
// other server just before the reply's request is still open when the reply arrives (that server
// closes it at its head's deadline), so the reply did not wait a head's deadline. A second head,
// opened before the crowd, tells more when the crowd came in within that deadline: the crowd's
// first clients reach their deadlines after it, and a server that made the newcomer wait for a
// place would answer only once those deadlines had passed. On a slow machine the connects alone
// may use that deadline up; the check against the reply alone still holds then.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "apoio/prazo_do_teste.hpp"
#include "apoio/soquete.hpp"
#include "apoio/wine.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "pares/servidor_http.hpp"
#include "principal/painel/painel.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "programa/dados/zip_memoria.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace servidores_real {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The program with its PC panel and phone access on, the phone server on 127.0.0.1; `op` adds
// the run's own settings, actions and game.
struct ComCelular {
  int porta_pc = pares::porta_livre();
  teste::ProgramaReal v;
  int porta_cel = 0;

  explicit ComCelular(teste::OpcoesProgramaReal op = {}) : v(com_paineis(std::move(op), porta_pc)) {}

  static teste::OpcoesProgramaReal com_paineis(teste::OpcoesProgramaReal op, int porta_pc) {
    const Json paineis{{"painel_modo", "janela"}, {"painel_porta", porta_pc}, {"painel_celular", true},
                       {"painel_celular_porta", pares::porta_livre()}};
    for (const auto& [k, x] : paineis.items()) op.extra[k] = x;
    op.ambiente["TF_EVENTS"] = "1";
    op.ambiente["QZV_CELULAR_ENDERECO"] = "127.0.0.1";
    return op;
  }

  // Waits for the phone server; false when it did not start.
  bool pronto() {
    if (!v.no_diario("painel liberado para o celular (porta ")) return false;
    std::smatch m;
    const std::string d = v.diario();
    if (!std::regex_search(d, m, std::regex(R"(painel liberado para o celular \(porta (\d+),)"))) return false;
    porta_cel = std::stoi(m[1]);
    return teste::bruto(porta_pc, teste::pedido("GET", "/manifest.webmanifest")).status == 200;
  }
};

// A head that never ends, on `porta`, known to be accepted: a request answered after it on the same
// server was accepted after it.
apoio::Soquete cabeca_parada(int porta) {
  const apoio::Soquete s = apoio::conectar_local(porta);
  apoio::enviar(s, "GET /manifest.webmanifest HTTP/1.1\r\n");
  EXPECT_EQ(teste::bruto(porta, teste::pedido("GET", "/manifest.webmanifest")).status, 200);
  return s;
}

// Closed by the program without a reply.
bool fechado_sem_resposta(apoio::Soquete fd) {
  char b;
  return apoio::esperar_dados(fd, 20000) && apoio::receber(fd, &b, 1) <= 0;
}

// The crowd came in early enough for the head opened before it to tell whether the reply waited
// for the crowd's deadlines: a quarter of a head's deadline, which leaves the reply three quarters.
// Past it the crowd's connects used the deadline up themselves (Wine, a loaded machine).
using Relogio = std::chrono::steady_clock;
const auto FOLGA_DA_MULTIDAO = std::chrono::duration<double>(principal::OpcoesServidorPainel{}.prazo_pedido_s / 4);

std::size_t feitos(const std::vector<apoio::Soquete>& v) {
  std::size_t n = 0;
  for (auto fd : v) n += fd != apoio::SEM_SOQUETE;
  return n;
}

void fechar_todos(std::vector<apoio::Soquete>& v) {
  for (auto fd : v) apoio::fechar_soquete(fd);
  v.clear();
}

TEST(ServidoresReal, MilLentosNaoSeguramAFotoNemUmCelularNovo) {
  // A thousand clients here and as many sockets in the program.
  ASSERT_GE(apoio::abrir_limite_de_arquivos(), 4096) << "o sistema não deixa abrir conexões bastantes";
  ComCelular c;
  // Stuck on the program, the test ends it: its waits then return and it fails with what it saw.
  std::atomic<const char*> etapa{"o celular"};
  apoio::PrazoDoTeste prazo(240s, [&] {
    std::string visto = std::string("etapa: ") + etapa.load() + c.v.contexto();
    c.v.p->sinal(SIGKILL);
    return visto;
  });
  ASSERT_TRUE(c.pronto()) << c.v.contexto();

  // The PC panel's poll beside 1,000 trickling heads, half of them from another address.
  {
    etapa = "os mil lentos";
    const apoio::Soquete antes_dos_lentos = cabeca_parada(c.porta_cel);
    const auto inicio_lentos = Relogio::now();
    std::vector<apoio::Soquete> lentos = apoio::conectar_muitos(c.porta_pc, 1000, {"127.0.0.1", "127.0.0.2"}, 60000);
    ASSERT_EQ(feitos(lentos), 1000u);
    for (auto fd : lentos) apoio::enviar(fd, "GET /api/estado HTTP/1.1\r\nX-Lento: 1\r\n");
    const bool lentos_no_prazo = Relogio::now() - inicio_lentos < FOLGA_DA_MULTIDAO;
    etapa = "a foto";
    const apoio::Soquete marco = cabeca_parada(c.porta_cel);
    const teste::Resposta foto = teste::bruto(c.porta_pc, teste::pedido("GET", "/api/estado"));
    EXPECT_EQ(foto.status, 200) << foto.bruto.substr(0, 200);
    EXPECT_TRUE(Json::parse(foto.corpo, nullptr, false).is_object());
    EXPECT_FALSE(apoio::esperar_dados(marco, 0)) << "a foto esperou o prazo de uma cabeça";
    if (lentos_no_prazo) { EXPECT_FALSE(apoio::esperar_dados(antes_dos_lentos, 0)) << "a foto esperou o prazo dos lentos"; }
    // The oldest made room; a newer one stays and is answered when its head ends. (Which of the
    // thousand the program accepted last is not known here: past a full listen queue the kernel
    // lets some in later than their connect. One made after the poll came back is newer.)
    etapa = "o lento mais antigo e um novo";
    EXPECT_TRUE(fechado_sem_resposta(lentos.front()));
    const apoio::Soquete novo = apoio::conectar_local(c.porta_pc);
    ASSERT_NE(novo, apoio::SEM_SOQUETE);
    apoio::enviar(novo, "GET /api/estado HTTP/1.1\r\nX-Lento: 1\r\n");
    EXPECT_EQ(teste::bruto(c.porta_pc, teste::pedido("GET", "/manifest.webmanifest")).status, 200);
    apoio::enviar(novo, "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(teste::separar(teste::ler_tudo(novo)).status, 200);
    apoio::fechar_soquete(novo);
    fechar_todos(lentos);
    apoio::fechar_soquete(marco);
    apoio::fechar_soquete(antes_dos_lentos);
  }

  // A new phone beside 600 silent heads from 200 addresses (three each, within the per-address
  // limit).
  {
    etapa = "os seiscentos calados";
    const apoio::Soquete antes_dos_calados = cabeca_parada(c.porta_pc);
    std::vector<std::string> origens;
    for (int i = 10; i < 210; ++i) origens.push_back("127.0.0." + std::to_string(i));
    const auto inicio_calados = Relogio::now();
    std::vector<apoio::Soquete> calados = apoio::conectar_muitos(c.porta_cel, 600, origens, 60000);
    ASSERT_EQ(feitos(calados), 600u);
    for (auto fd : calados) apoio::enviar(fd, "GET / HTTP/1.1\r\n");
    const bool calados_no_prazo = Relogio::now() - inicio_calados < FOLGA_DA_MULTIDAO;
    etapa = "o celular novo";
    const apoio::Soquete marco = cabeca_parada(c.porta_pc);
    const apoio::Soquete novo = apoio::conectar_local_de(c.porta_cel, "127.0.0.250");
    ASSERT_NE(novo, apoio::SEM_SOQUETE);
    apoio::enviar(novo, teste::pedido("GET", "/"));
    const teste::Resposta r = teste::separar(teste::ler_tudo(novo));
    apoio::fechar_soquete(novo);
    EXPECT_EQ(r.status, 401) << r.bruto.substr(0, 200);
    EXPECT_NE(r.corpo.find("Link do painel inv&aacute;lido"), std::string::npos);
    EXPECT_FALSE(apoio::esperar_dados(marco, 0)) << "o celular novo esperou o prazo de uma cabeça";
    if (calados_no_prazo) {
      EXPECT_FALSE(apoio::esperar_dados(antes_dos_calados, 0)) << "o celular novo esperou o prazo dos calados";
    }
    etapa = "o calado mais antigo";
    EXPECT_TRUE(fechado_sem_resposta(calados.front()));
    fechar_todos(calados);
    apoio::fechar_soquete(marco);
    apoio::fechar_soquete(antes_dos_calados);
  }
}

// The review's case: slow uploads from a device that is not paired, one of them declaring 60 MB,
// while the streamer presses buttons and checks a backup on the PC panel.
TEST(ServidoresReal, AparelhoNaoPareadoNaoSeguraOPainelDoPc) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  std::vector<std::pair<apoio::Soquete, int>> lentos = teste::prometer_corpos({
      {c.porta_cel, "127.0.0.3", "/api/acoes/salvar", "X-Painel: 1\r\n", 999'000, 8, 401},
      {c.porta_cel, "127.0.0.4", "/api/copia/conferir", "X-Painel: 1\r\n", 60'000'000, 1, 401},
      {c.porta_pc, "127.0.0.1", "/api/copia/restaurar", "", 60'000'000, 1, 403},
  });
  int aceitos = 0;
  for (int i = 0; i < 70; ++i) aceitos += teste::bruto(c.porta_pc, teste::pedido("POST", "/api/erros/limpar", "X-Painel: 1\r\n", "{}")).status == 200;
  EXPECT_EQ(aceitos, 70);
  // Each slow one was answered from its head, its body never sent.
  for (auto& [fd, status] : lentos) {
    EXPECT_EQ(teste::inicio_da_resposta(fd), "HTTP/1.0 " + std::to_string(status));
    apoio::fechar_soquete(fd);
  }

  // On the PC itself, a backup of 60 MB that trickles in a byte at a time (never idle long enough to
  // be cut for silence) gives the large upload turn back soon after its first second; the next
  // backup is read.
  const apoio::Soquete gotas = apoio::conectar_local(c.porta_pc);
  apoio::enviar(gotas, teste::cabeca_post("/api/copia/conferir", 60'000'000) + "{");
  bool respondido = false;
  for (int i = 0; i < 20 && !respondido; ++i) {
    respondido = apoio::esperar_dados(gotas, 2000);
    if (!respondido) apoio::enviar(gotas, " ");
  }
  ASSERT_TRUE(respondido) << "o envio lento segurou a vez dos grandes";
  EXPECT_EQ(teste::separar(teste::ler_tudo(gotas)).status, 408);
  apoio::fechar_soquete(gotas);
  const std::string copia = "{\"dados\": \"" + std::string(2'000'000, 'A') + "\"}";
  const teste::Resposta r = teste::bruto(c.porta_pc, teste::pedido("POST", "/api/copia/conferir", "X-Painel: 1\r\n", copia));
  EXPECT_EQ(r.status, 200) << r.corpo.substr(0, 200);
  EXPECT_EQ(Json::parse(r.corpo, nullptr, false).value("ok", true), false) << r.corpo;  // read, and not a backup
}

// 47 MB of short texts sent as an update file: refused with the reason before a document is built;
// the panel goes on.
TEST(ServidoresReal, CorpoDe47MBDeTextosCurtosERecusadoComOMotivo) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  std::string corpo = "{\"dados\": [";
  corpo.reserve(47'000'100);
  while (corpo.size() < 47'000'000) corpo += "\"abcdefgh\",";
  corpo.back() = ']';
  corpo += "}";
  const teste::Resposta r =
      teste::enviar_e_ler(c.porta_pc, teste::cabeca_post("/api/modulos/atualizacao/arquivo", corpo.size()) + corpo);
  EXPECT_EQ(r.status, 400) << r.corpo.substr(0, 300);
  const Json j = Json::parse(r.corpo, nullptr, false);
  ASSERT_TRUE(j.is_object()) << r.corpo.substr(0, 300);
  EXPECT_EQ(j.value("erro", "").rfind("o painel não lê esse pedido: JSON ocuparia memória demais ao ser lido", 0), 0u)
      << j.dump();
  EXPECT_EQ(teste::bruto(c.porta_pc, teste::pedido("GET", "/api/estado")).status, 200);
  EXPECT_TRUE(c.v.no_diario("o painel não lê esse pedido")) << c.v.contexto();
}

// The program's peak resident memory so far, in MB (Linux: VmHWM); -1 where it cannot be read or
// says nothing of the shipped program: under AddressSanitizer freed memory is held in quarantine
// and every byte has its shadow, so the peak there is the sanitizer's.
#if defined(__SANITIZE_ADDRESS__)
#define SOB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOB_ASAN 1
#endif
#endif
long pico_mb(long pid) {
#if defined(SOB_ASAN)
  (void)pid;
  return -1;
#else
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(f, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6)) / 1024;
  return -1;
#endif
}

// The streamer's presses on the PC page (the error board's button): how many of `n` answered 200.
// `extra`: more header lines (the page's cookie).
int apertos_aceitos(int porta_pc, int n = 50, const std::string& extra = "") {
  int ok = 0;
  for (int i = 0; i < n; ++i)
    ok += teste::bruto(porta_pc, teste::pedido("POST", "/api/erros/limpar", "X-Painel: 1\r\n" + extra, "{}")).status == 200;
  return ok;
}

// The cookie line the PC page's own requests carry, as the browser gets it: from the page's load.
std::string cookie_da_pagina(int porta_pc) {
  const teste::Resposta r = teste::bruto(porta_pc, teste::pedido("GET", "/"));
  const std::string c = r.cab("Set-Cookie");
  EXPECT_EQ(c.rfind("vpc=", 0), 0u) << r.bruto.substr(0, 300);
  if (c.rfind("vpc=", 0) != 0) return {};
  EXPECT_NE(c.find("HttpOnly; SameSite=Strict"), std::string::npos) << c;
  return "Cookie: " + c.substr(0, c.find(';')) + "\r\n";
}

// A pairing through the console's link: the device's cookie line for the phone server's requests.
std::string parear(ComCelular& c) {
  const std::size_t desde = c.v.p->saida().size();
  c.v.p->escrever("celular\n");
  std::smatch m;
  const std::regex k(R"(\?k=([A-Za-z0-9_-]{20,}))");
  std::string saida;
  EXPECT_TRUE(teste::esperar_que([&] {
    saida = c.v.p->saida().substr(desde);
    return std::regex_search(saida, m, k);
  }, 60s)) << c.v.contexto();
  if (m.empty()) return {};
  const std::string corpo = "k=" + m[1].str();
  const apoio::Soquete fd = apoio::conectar_local_de(c.porta_cel, "127.0.0.2");
  apoio::enviar(fd, "POST /entrar HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo);
  const teste::Resposta r = teste::separar(teste::ler_tudo(fd));
  apoio::fechar_soquete(fd);
  const std::string cookie = r.cab("Set-Cookie");
  EXPECT_EQ(r.status, 303) << r.bruto.substr(0, 300);
  if (cookie.rfind("tfp=", 0) != 0) return {};
  return "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
}

// Hostile uploaders on threads of their own until `parar`: each connects from one of `origens` in
// turn, declares a body of `tamanho` bytes and sends `bytes_s` of it a second (0: the head only, and
// it reconnects each second; with `tamanho` 0 not even the head, for a tenth of a second), starting
// over whenever the program answers or closes. `ligados` counts the connections made.
struct Hostis {
  std::atomic<bool> parar{false};
  std::atomic<int> ligados{0};
  std::vector<std::thread> t;
  Hostis(int porta, const std::vector<std::string>& origens, const std::string& extra, int quantos, int bytes_s,
         std::size_t tamanho = 1'000'000) {
    for (int i = 0; i < quantos; ++i)
      t.emplace_back([=, this, origem = origens[static_cast<std::size_t>(i) % origens.size()]] {
        const std::string cab = "POST /api/acoes/salvar HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\n" + extra +
                                "Content-Length: " + std::to_string(tamanho) + "\r\n\r\n";
        const std::string pedaco(static_cast<std::size_t>(bytes_s / 10), ' ');
        while (!parar) {
          const apoio::Soquete fd = apoio::conectar_local_de(porta, origem);
          if (fd == apoio::SEM_SOQUETE) continue;
          ++ligados;
          if (tamanho) apoio::enviar(fd, bytes_s ? cab + "{\"x\": \"" : cab);
          // The attacker's own pace: a tenth of its rate every 100 ms, or a silent second.
          for (int k = 0; !parar && k < (bytes_s ? 200 : tamanho ? 10 : 1); ++k) {
            if (apoio::esperar_dados(fd, 100)) break;
            if (bytes_s && apoio::enviar(fd, pedaco) < 0) break;
          }
          apoio::fechar_soquete(fd);
        }
      });
  }
  ~Hostis() {
    parar = true;
    for (auto& x : t) x.join();
  }
};

// No client beside the streamer takes what his presses need: heads of 1 MB that reconnect, bodies
// trickled above the floor rate, from a local program and from a paired phone, while 50 presses of
// the PC page all answer 200, and the program's memory stays bounded.
TEST(ServidoresReal, ApertosDoPcAoLadoDeEnviosHostis) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  const std::string cookie = parear(c);
  ASSERT_FALSE(cookie.empty()) << c.v.contexto();
  struct Caso {
    std::string nome;
    bool celular;
    int bytes_s;
  };
  const Caso casos[] = {
      {"8 cabeças de 1 MB que voltam (PC)", false, 0},
      {"8 corpos a 70 KB/s (PC)", false, 70 * 1024},
      {"8 cabeças de 1 MB que voltam (celular pareado)", true, 0},
      {"8 corpos a 70 KB/s (celular pareado)", true, 70 * 1024},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Hostis h(caso.celular ? c.porta_cel : c.porta_pc, {caso.celular ? "127.0.0.2" : "127.0.0.1"},
             caso.celular ? cookie : "", 8, caso.bytes_s);
    ASSERT_TRUE(teste::esperar_que([&] { return h.ligados >= 8; }, 120s));  // every one of them at it
    EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
  }
  const long pico = pico_mb(c.v.p->pid());
  if (pico >= 0) { EXPECT_LT(pico, 300) << "MB no pico"; }
}

// More clients than a server keeps, each coming back as soon as it is done: on the PC panel each
// with a whole head whose small body never comes (the program answers each 408 after its floor),
// so every place is under way; on the phone's, which takes a body only from its few paired devices,
// connections from 70 addresses (8 each) that send nothing for a tenth of a second. A request whose
// connection comes before its bytes (as a browser's may) is then the oldest head not yet read when
// the next newcomers come in; it is still answered, never closed unanswered to make room for them.
// The program's clock stands still meanwhile, so each request is young however long the machine
// takes to write it, while the crowd is answered on real time. Before each request is written,
// newcomers came after its connect: on the PC more than the system's queue holds, on the phone
// more than the server keeps (each of them may take the oldest head's place). One written past
// half its head's own deadline (real time, from the connect) may have met that deadline, and is
// tried again.
TEST(ServidoresReal, PedidosACaminhoNaoSaoCortadosComAsVagasOcupadas) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  ASSERT_GE(apoio::abrir_limite_de_arquivos(), 4096) << "o sistema não deixa abrir conexões bastantes";
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  teste::OpcoesProgramaReal op;
  op.saltos = &saltos;
  ComCelular c(std::move(op));
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  ASSERT_TRUE(saltos.parar()) << c.v.contexto();
  // The clock goes on before the program is stopped.
  struct Seguir {
    apoio::SaltosDoRelogio& s;
    ~Seguir() { s.seguir(); }
  } seguir{saltos};
  const principal::OpcoesServidorPainel padrao;
  const int n = padrao.max_pedidos + 48;
  const auto a_tempo = std::chrono::duration<double>(padrao.prazo_pedido_s / 2);
  std::vector<std::string> aparelhos;
  for (int i = 1; i <= n / padrao.max_por_endereco; ++i) aparelhos.push_back("127.0.1." + std::to_string(i));
  struct Caso {
    std::string nome;
    bool celular;
    std::string pedido;
    int depois;  // newcomers after its connect
  };
  const Caso casos[] = {
      {"aperto do PC", false, teste::pedido("POST", "/api/erros/limpar", "X-Painel: 1\r\n", "{}"), 200},
      {"celular", true, teste::pedido("GET", "/manifest.webmanifest"), n + 48},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int porta = caso.celular ? c.porta_cel : c.porta_pc;
    Hostis h(porta, caso.celular ? aparelhos : std::vector<std::string>{"127.0.0.1"}, "", n, 0, caso.celular ? 0 : 100);
    ASSERT_TRUE(teste::esperar_que([&] { return h.ligados >= 2 * n; }, 120s)) << h.ligados;
    int escritos = 0, aceitos = 0;
    for (int tentativa = 0; escritos < 10 && tentativa < 100; ++tentativa) {
      const apoio::Soquete fd = apoio::conectar_local_de(porta, "127.0.2.1");
      ASSERT_NE(fd, apoio::SEM_SOQUETE);
      const auto ligado = Relogio::now();
      const int ja = h.ligados;
      ASSERT_TRUE(teste::esperar_que([&] { return h.ligados >= ja + caso.depois; }, 120s)) << h.ligados;
      apoio::enviar(fd, caso.pedido);
      const bool no_prazo = Relogio::now() - ligado < a_tempo;
      const teste::Resposta r = teste::separar(teste::ler_tudo(fd));
      apoio::fechar_soquete(fd);
      if (!no_prazo) continue;
      ++escritos;
      aceitos += r.status == 200;
    }
    ASSERT_GT(escritos, 0) << "nenhum pedido escrito a tempo";
    EXPECT_EQ(aceitos, escritos);
  }
}

// Hostile clients that keep `quantos` requests of a route that waits for the game in flight on one
// server until `parar`: each sends its request from `origem` and sends it again once answered (a
// connection closed without a reply, past the per-address cap, tries again a moment later).
struct Demorados {
  std::atomic<bool> parar{false};
  std::vector<std::thread> t;
  Demorados(int porta, const std::string& origem, const std::string& extra, const std::string& rota,
            const std::string& corpo, int quantos) {
    const std::string pedido = teste::pedido("POST", rota, "X-Painel: 1\r\n" + extra, corpo);
    for (int i = 0; i < quantos; ++i)
      t.emplace_back([=, this] {
        while (!parar) {
          const apoio::Soquete fd = apoio::conectar_local_de(porta, origem);
          if (fd == apoio::SEM_SOQUETE) continue;
          apoio::enviar(fd, pedido);
          bool veio = false;
          while (!parar && !veio) veio = apoio::esperar_dados(fd, 100);
          char b;
          if (veio && apoio::receber(fd, &b, 1) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          apoio::fechar_soquete(fd);
        }
      });
  }
  ~Demorados() {
    parar = true;
    for (auto& x : t) x.join();
  }
};

// The streamer's presses beside requests whose handlers wait for a game that never answers, kept
// in flight by a local program and by a paired phone: every press of the PC page (the error
// board's button, the page's poll, and a console word, whose route may wait long, sent with the
// page's cookie) is answered at once, never behind the waiting ones. The handlers are known to be
// waiting when the game holds that many of the hanging command.
TEST(ServidoresReal, ApertosDoPcAoLadoDePedidosQueEsperamOJogo) {
  ComCelular c({.extra = Json{{"iniciar_ao_abrir", true}},
                .acoes = "[Rosa]\nsay preso\n",
                .preparar_jogo = [](pares::ModJogo& jogo) { jogo.responder("say preso", pares::ModJogo::pendurar()); }});
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  ASSERT_TRUE(c.v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << c.v.contexto();
  const std::string cookie = parear(c);
  ASSERT_FALSE(cookie.empty()) << c.v.contexto();
  const std::string pagina = cookie_da_pagina(c.porta_pc);
  ASSERT_FALSE(pagina.empty());
  struct Caso {
    std::string nome;
    bool celular;
    std::string rota, corpo;
    int quantos;
  };
  const Caso casos[] = {
      {"16 comandos (celular pareado)", true, "/api/comando", R"({"texto": "acao Rosa"})", 16},
      {"40 testes de ação (PC)", false, "/api/acoes/testar", R"({"linhas": ["say preso"], "nome": "T"})", 40},
      {"24 comandos (PC)", false, "/api/comando", R"({"texto": "acao Rosa"})", 24},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::size_t antes = [&] {
      std::size_t n = 0;
      for (const auto& x : c.v.jogo.textos()) n += x.find("say preso") != std::string::npos;
      return n;
    }();
    Demorados d(caso.celular ? c.porta_cel : c.porta_pc, caso.celular ? "127.0.0.2" : "127.0.0.1",
                caso.celular ? cookie : "", caso.rota, caso.corpo, caso.quantos);
    // As many handlers waiting as the server runs at once (a phone: as many as it may open).
    const std::size_t esperando = caso.celular ? 8 : 16;
    ASSERT_TRUE(teste::esperar_que([&] {
      std::size_t n = 0;
      for (const auto& x : c.v.jogo.textos()) n += x.find("say preso") != std::string::npos;
      return n >= antes + esperando;
    }, 120s)) << c.v.contexto();
    int aceitos = 0, na_hora = 0;
    for (int i = 0; i < 50; ++i) {
      // The other server closes a silent head at its deadline: open, the press did not wait that.
      const apoio::Soquete marco = cabeca_parada(caso.celular ? c.porta_pc : c.porta_cel);
      const std::string apertos[] = {
          teste::pedido("POST", "/api/erros/limpar", "X-Painel: 1\r\n", "{}"), teste::pedido("GET", "/api/estado"),
          teste::pedido("POST", "/api/comando", "X-Painel: 1\r\n" + pagina, R"({"texto": "status"})")};
      const teste::Resposta r = teste::bruto(c.porta_pc, apertos[i % 3]);
      aceitos += r.status == 200;
      const bool a_tempo = !apoio::esperar_dados(marco, 0);
      na_hora += a_tempo;
      apoio::fechar_soquete(marco);
      if (!a_tempo) break;  // one that waited tells it: the rest would wait as long
    }
    EXPECT_EQ(aceitos, 50);
    EXPECT_EQ(na_hora, 50) << "apertos que esperaram o prazo de uma cabeça";
  }
}

// Bodies that are not JSON in the ways that cost most to find (a long number, a text with no end,
// a bad escape at the end), as large as each route takes: each refused with its reason, the
// program's peak memory bounded, and the presses still answered.
TEST(ServidoresReal, CorposQueNaoSaoJsonEmCadaRotaGrande) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  struct Rota {
    std::string rota;
    std::size_t tamanho;
  };
  const Rota rotas[] = {
      {"/api/copia/conferir", 63'000'000}, {"/api/copia/restaurar", 63'000'000},
      {"/api/modulos/atualizacao/arquivo", 47'000'000}, {"/api/acoes/salvar", 15'000'000},
      {"/api/livepix", 15'000'000}, {"/api/comando", 19'000},
  };
  struct Forma {
    std::string nome, motivo;
    std::function<std::string(std::size_t)> corpo;
  };
  const Forma formas[] = {
      {"número longo", "o painel não lê esse pedido: JSON inválido: número longo demais",
       [](std::size_t n) { return "{\"dados\": " + std::string(n - 11, '7') + "}"; }},
      {"texto sem fim", "o painel não lê esse pedido: JSON inválido: texto sem fim",
       [](std::size_t n) { return "{\"dados\": \"" + std::string(n - 11, 'A'); }},
      {"escape ruim no fim", "o painel não lê esse pedido: JSON inválido: escape inválido num texto",
       [](std::size_t n) { return "{\"dados\": \"" + std::string(n - 15, 'A') + "\\q\"}"; }},
      // Control characters: the parser's message would spell each one out in six bytes.
      {"controles", "o painel não lê esse pedido: JSON inválido: caractere de controle num texto",
       [](std::size_t n) { return "{\"dados\": \"" + std::string(n - 13, '\x01') + "\"}"; }},
  };
  for (const auto& r : rotas)
    for (const auto& f : formas) {
      SCOPED_TRACE(r.rota + ": " + f.nome);
      const std::string corpo = f.corpo(r.tamanho);
      const teste::Resposta resp = teste::enviar_e_ler(c.porta_pc, teste::cabeca_post(r.rota, corpo.size()) + corpo);
      EXPECT_EQ(resp.status, 400) << resp.bruto.substr(0, 300);
      const Json j = Json::parse(resp.corpo, nullptr, false);
      EXPECT_EQ(j.is_object() ? j.value("erro", "").rfind(f.motivo, 0) : 1u, 0u) << resp.corpo.substr(0, 300);
    }
  EXPECT_EQ(apertos_aceitos(c.porta_pc, 5), 5);
  const long pico = pico_mb(c.v.p->pid());
  if (pico >= 0) { EXPECT_LT(pico, 300) << "MB no pico"; }
}

// What curl sends: a large upload with `Expect: 100-continue` is asked for and read whole; a
// chunked one is refused with the reason.
TEST(ServidoresReal, CurlCom100ContinueEEmPedacos) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  const std::string jar = (c.v.dados.caminho() / "curl.txt").string();
  const std::string url = "http://127.0.0.1:" + std::to_string(c.porta_pc);
  const std::string grande = "{\"dados\": \"" + std::string(3'000'000, 'A') + "\"}";
  const teste::Resposta r = teste::curl_com_cookies(
      jar, "-X POST -H 'X-Painel: 1' -H 'Expect: 100-continue' -d '" + grande + "' " + url + "/api/copia/conferir");
  EXPECT_EQ(r.bruto.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << r.bruto.substr(0, 300);
  const teste::Resposta fim = teste::separar(r.bruto.substr(r.bruto.find("\r\n\r\n") + 4));
  EXPECT_EQ(fim.status, 200) << fim.bruto.substr(0, 300);
  EXPECT_EQ(Json::parse(fim.corpo, nullptr, false).value("ok", true), false) << fim.corpo;  // read: not a backup
  const teste::Resposta p = teste::curl_com_cookies(
      jar, "-X POST -H 'X-Painel: 1' -H 'Transfer-Encoding: chunked' -d '{\"linha\": \"ajuda\"}' " + url + "/api/comando");
  EXPECT_EQ(p.status, 411) << p.bruto.substr(0, 300);
  EXPECT_EQ(Json::parse(p.corpo, nullptr, false).value("erro", ""),
            "o painel não lê um corpo enviado em pedaços (Transfer-Encoding); envie com Content-Length");
}

// A 4.9 MB sound of the streamer's, larger than what the system holds of an unread reply.
std::string som_grande(ComCelular& c) {
  std::string som(4'900'000, '\0');
  for (std::size_t i = 0; i < som.size(); ++i) som[i] = static_cast<char>(i * 7 % 251);
  std::filesystem::create_directories(c.v.pasta_dados / "sons_meus");
  teste::escrever(c.v.pasta_dados / "sons_meus" / "alto.mp3", som);
  return som;
}

// 500 requests for a 4.9 MB sound that are never read: the sound goes from disk as each reader
// takes it, so the program's memory stays bounded, the presses are all answered, and a reader that
// does read gets the whole file.
TEST(ServidoresReal, QuinhentosSonsNaoLidosNaoEnchemAMemoria) {
  ASSERT_GE(apoio::abrir_limite_de_arquivos(), 4096) << "o sistema não deixa abrir conexões bastantes";
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  const std::string som = som_grande(c);
  const std::string pedido = teste::pedido("GET", "/overlay/som/alto.mp3");
  std::vector<apoio::Soquete> calados = apoio::conectar_muitos(c.porta_pc, 500, {"127.0.0.1"}, 60000);
  ASSERT_EQ(feitos(calados), 500u);
  for (auto fd : calados) apoio::enviar(fd, pedido);
  // Each has its answer under way (its first bytes wait to be read) before the presses.
  for (auto fd : calados) ASSERT_TRUE(apoio::esperar_dados(fd, 60000));
  EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
  const teste::Resposta r = teste::bruto(c.porta_pc, pedido);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cab("Content-Length"), std::to_string(som.size()));
  EXPECT_TRUE(r.corpo == som) << r.corpo.size();
  const long pico = pico_mb(c.v.p->pid());
  if (pico >= 0) { EXPECT_LT(pico, 300) << "MB no pico"; }
  fechar_todos(calados);
}

// More clients that never read a sound than the server keeps connections: each reply waits for
// its reader, and the last few wait in the system's queue behind them. Each press made then takes
// the place of the oldest unread reply, at once: before a head's deadline on the other server, far
// before the replies' idle time would free a place.
TEST(ServidoresReal, RespostasNaoLidasNaoSeguramOsApertos) {
  ASSERT_GE(apoio::abrir_limite_de_arquivos(), 4096) << "o sistema não deixa abrir conexões bastantes";
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  const std::string som = som_grande(c);
  const std::string pedido = teste::pedido("GET", "/overlay/som/alto.mp3");
  // As many as the server keeps, each with its answer under way (its first bytes wait to be read),
  // then a few more.
  const std::size_t cheio = static_cast<std::size_t>(principal::OpcoesServidorPainel{}.max_pedidos);
  std::vector<apoio::Soquete> calados = apoio::conectar_muitos(c.porta_pc, cheio, {"127.0.0.1"}, 60000);
  ASSERT_EQ(feitos(calados), cheio);
  for (auto fd : calados) apoio::enviar(fd, pedido);
  for (auto fd : calados) ASSERT_TRUE(apoio::esperar_dados(fd, 60000));
  for (int i = 0; i < 8; ++i) {
    calados.push_back(apoio::conectar_local(c.porta_pc));
    ASSERT_NE(calados.back(), apoio::SEM_SOQUETE);
    apoio::enviar(calados.back(), pedido);
  }
  // Each press past the cap finds its place at once, also when the server's last look found every
  // head already whole: before a head's deadline on the other server.
  const apoio::Soquete marco = cabeca_parada(c.porta_cel);
  EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
  EXPECT_FALSE(apoio::esperar_dados(marco, 0)) << "um aperto esperou o prazo de uma cabeça";
  // The oldest unread reply made room: its connection ends short of the whole sound.
  std::string lido;
  char b[65536];
  for (long k; lido.size() <= som.size() && (k = apoio::receber(calados.front(), b, sizeof b)) > 0;) lido.append(b, k);
  if (apoio::sob_wine() && lido.size() > som.size()) {
    // Wine's sockets may take the whole reply into the system's buffers before the cut, so nothing of
    // it was left held by the program: then the reply comes whole and the connection still ends.
    long k = 1;
    while (apoio::esperar_dados(calados.front(), 60000) && (k = apoio::receber(calados.front(), b, sizeof b)) > 0)
      lido.append(b, k);
    EXPECT_LE(k, 0) << "a conexão mais velha não acabou";
    EXPECT_TRUE(lido.ends_with(som)) << lido.size();
  } else {
    EXPECT_LT(lido.size(), som.size());
  }
  const teste::Resposta inteiro = teste::bruto(c.porta_pc, pedido);
  EXPECT_TRUE(inteiro.corpo == som) << inteiro.corpo.size();
  fechar_todos(calados);
}

// Three update files of 47 MB sent at once: the file's text is taken out of each body in place, so
// that what the bodies and their documents hold together stays under 300 MB; one past the budget is
// told why.
TEST(ServidoresReal, ArquivosDeAtualizacaoJuntosFicamAbaixoDe300MB) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  const std::string corpo = "{\"forcar\": false, \"dados\": \"" + std::string(47'000'000, 'A') + "\"}";
  std::vector<teste::Resposta> r(3);
  std::vector<std::thread> t;
  for (auto& x : r)
    t.emplace_back([&] { x = teste::enviar_e_ler(c.porta_pc, teste::cabeca_post("/api/modulos/atualizacao/arquivo", corpo.size()) + corpo); });
  for (auto& x : t) x.join();
  int lidos = 0;
  for (const auto& x : r) {
    lidos += x.status == 200;
    if (x.status != 200) {
      EXPECT_EQ(x.status, 503) << x.bruto.substr(0, 300);
      const Json j = Json::parse(x.corpo, nullptr, false);
      EXPECT_EQ(j.is_object() ? j.value("erro", "") : x.corpo,
                "o painel está recebendo envios demais agora; tente de novo em instantes");
    }
  }
  EXPECT_GE(lidos, 1);
  const long pico = pico_mb(c.v.p->pid());
  if (pico >= 0) { EXPECT_LT(pico, 300) << "MB no pico"; }
}

// The archives of the backup waiting for their readers, in the program's own folder.
std::size_t copias_no_disco(const std::filesystem::path& dados) {
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it(dados / std::string(programa::copia_seguranca::PASTA_TEMPORARIA), ec), fim;
       !ec && it != fim; it.increment(ec))
    ++n;
  return n;
}

// Readers left waiting, each taking 256 KB of its reply every 4 s on a thread of its own (far less
// than an archive over the test), so that no step of the test, however long a loaded machine makes
// it (making an archive, reading one whole), leaves them without progress for the server's idle cut
// (15 s) and the archives are still waiting when counted. They read slowly and steadily, as a phone
// on a poor network does: the server must take that as progress (with the system's grown send
// buffer, such a reader saw no write end for longer than the cut and was dropped).
class Avivador {
 public:
  Avivador()
      : t_([this] {
          std::vector<char> b(256 * 1024);
          std::unique_lock g(m_);
          while (!cv_.wait_for(g, std::chrono::seconds(4), [this] { return fim_; }))
            for (const auto s : leitores_)
              if (apoio::esperar_dados(s, 0)) apoio::receber(s, b.data(), b.size());
        }) {}
  ~Avivador() { parar(); }
  void mais(apoio::Soquete s) {
    std::lock_guard g(m_);
    leitores_.push_back(s);
  }
  void parar() {
    {
      std::lock_guard g(m_);
      fim_ = true;
    }
    cv_.notify_all();
    if (t_.joinable()) t_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool fim_ = false;
  std::vector<apoio::Soquete> leitores_;
  std::thread t_;
};

// Backups of 40 MB of sounds that do not shrink in the archive, asked and never read, beside one
// that is read: each waits on disk for its reader, not in memory, so the program's peak grows by
// far less than one archive; past the bound of archives waiting, one is told why; the presses are
// all answered; the one read is the archive the restore takes; and once the readers are gone no
// archive is left on disk, as none an earlier run left (the program ended while one waited) is.
TEST(ServidoresReal, CopiasNaoLidasEsperamNoDiscoENaoNaMemoria) {
  ASSERT_GE(apoio::abrir_limite_de_arquivos(), 4096) << "o sistema não deixa abrir conexões bastantes";
  teste::OpcoesProgramaReal op;
  op.antes_de_abrir = [](const std::filesystem::path& d) {
    const auto pasta = d / std::string(programa::copia_seguranca::PASTA_TEMPORARIA);
    std::filesystem::create_directories(pasta);
    teste::escrever(pasta / "copia-1-1.zip", "PK de outra execução");
  };
  ComCelular c(std::move(op));
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), 0u);
  std::filesystem::create_directories(c.v.pasta_dados / "sons_meus");
  std::vector<std::pair<std::string, std::string>> sons;
  std::uint32_t x = 12345;
  for (const char* nome : {"ruido_a.mp3", "ruido_b.mp3"}) {
    std::string bytes(programa::copia_seguranca::MAX_ARQUIVO, '\0');
    for (auto& b : bytes) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    teste::escrever(c.v.pasta_dados / "sons_meus" / nome, bytes);
    sons.emplace_back(std::string("sons_meus/") + nome, std::move(bytes));
  }
  const std::size_t uma_copia_mb = 2 * programa::copia_seguranca::MAX_ARQUIVO >> 20;
  const long antes = pico_mb(c.v.p->pid());
  const std::string pedido = teste::pedido("GET", "/api/copia/baixar");
  // One after another (archives are made one at a time), each answered before the next asks,
  // all but one of the archives that may wait at once.
  const int cabem = 8;
  std::vector<apoio::Soquete> calados;
  Avivador avivador;
  for (int i = 0; i + 1 < cabem; ++i) {
    calados.push_back(apoio::conectar_local(c.porta_pc));
    apoio::enviar(calados.back(), pedido);
    ASSERT_TRUE(apoio::esperar_dados(calados.back(), 120000)) << i;
    avivador.mais(calados.back());
  }
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), static_cast<std::size_t>(cabem - 1));
  // The one that is read, whole, beside them; its archive goes once it is out.
  const teste::Resposta lida = teste::bruto(c.porta_pc, pedido);
  ASSERT_EQ(lida.status, 200) << lida.bruto.substr(0, 300);
  EXPECT_EQ(lida.cab("Content-Length"), std::to_string(lida.corpo.size()));
  Json nomes = Json::array();
  {
    programa::ZipLido z;
    ASSERT_TRUE(z.abrir(lida.corpo));
    std::vector<std::pair<std::string, std::string>> vindos;
    for (const auto& e : z.entradas()) {
      if (e.nome != programa::copia_seguranca::MANIFESTO) nomes.push_back(e.nome);
      if (e.nome.rfind("sons_meus/", 0) == 0) vindos.emplace_back(e.nome, z.ler(e));
    }
    EXPECT_TRUE(vindos == sons) << vindos.size();
  }
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), static_cast<std::size_t>(cabem - 1));
  // A HEAD is told the size and keeps no archive.
  const teste::Resposta cabeca = teste::bruto(c.porta_pc, teste::pedido("HEAD", "/api/copia/baixar"));
  EXPECT_EQ(cabeca.status, 200);
  EXPECT_EQ(cabeca.corpo, "");
  // Its own archive, made a moment later: the manifest's minute may have turned meanwhile, and
  // its compressed text may differ by a few bytes.
  const long tamanho_cabeca = std::atol(cabeca.cab("Content-Length").c_str());
  EXPECT_LE(std::labs(tamanho_cabeca - static_cast<long>(lida.corpo.size())), 64L) << cabeca.bruto;
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), static_cast<std::size_t>(cabem - 1));
  // The last place, and past it the reason.
  calados.push_back(apoio::conectar_local(c.porta_pc));
  apoio::enviar(calados.back(), pedido);
  ASSERT_TRUE(apoio::esperar_dados(calados.back(), 120000));
  avivador.mais(calados.back());
  const teste::Resposta demais = teste::bruto(c.porta_pc, pedido);
  EXPECT_EQ(demais.status, 503) << demais.bruto.substr(0, 200);
  const Json recusa = Json::parse(demais.corpo, nullptr, false);
  EXPECT_EQ(recusa.is_object() ? recusa.value("erro", "") : demais.bruto.substr(0, 300),
            "há cópias de segurança demais esperando quem as baixe agora; tente de novo em instantes");
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), static_cast<std::size_t>(cabem));
  EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
  const long pico = pico_mb(c.v.p->pid());
  // Held in memory, the archives waiting would be hundreds of MB, and making one took three times
  // its size.
  if (pico >= 0 && antes >= 0) { EXPECT_LT(pico - antes, static_cast<long>(uma_copia_mb / 2)) << "MB a mais no pico"; }
  // The readers go, and their archives with them.
  avivador.parar();
  fechar_todos(calados);
  EXPECT_TRUE(teste::esperar_que([&] { return copias_no_disco(c.v.pasta_dados) == 0; }, 60s))
      << copias_no_disco(c.v.pasta_dados);
  // The archive read is one the restore takes.
  const std::string corpo = "{\"dados\": \"" + nucleo::base64_codificar(lida.corpo) + "\"}";
  // The restore writes 80 MB and keeps a copy of what it replaces: on a slow disk, minutes.
  const teste::Resposta r =
      teste::bruto_demorado(c.porta_pc, teste::pedido("POST", "/api/copia/restaurar", "X-Painel: 1\r\n", corpo), 5min);
  const Json restaurada = Json::parse(r.corpo, nullptr, false);
  ASSERT_TRUE(restaurada.is_object()) << r.bruto.substr(0, 300);
  EXPECT_EQ(restaurada.value("ok", false), true) << r.corpo.substr(0, 300);
  EXPECT_EQ(restaurada.value("itens", Json::array()), nomes) << r.corpo.substr(0, 300);
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), 0u);
  // The restore restarts the program: the new copy is ended here, once it is up (under Wine a copy
  // asked to close before it has its windows does not hear it).
  const long antigo = c.v.p->pid();
  ASSERT_EQ(c.v.p->esperar(60s), std::optional<int>(77)) << c.v.contexto();
  const std::vector<long> novas = teste::novas_copias(c.v.pasta_dados, antigo);
  EXPECT_TRUE(c.v.no_diario("programa reiniciado: cópia de segurança restaurada")) << c.v.diario();
  // Its phone server up first: opening it runs the firewall tool (netsh on Windows), and a copy
  // ended while that tool is still starting left, under Wine, the tool's start stuck and holding
  // the test runner's output.
  EXPECT_TRUE(teste::esperar_que(
      [&] {
        const std::string d = c.v.diario();
        const auto i = d.find("programa reiniciado: cópia de segurança restaurada");
        return i != std::string::npos && d.find("painel liberado para o celular (porta ", i) != std::string::npos;
      },
      60s))
      << c.v.diario();
  for (long novo : novas) EXPECT_TRUE(teste::encerrar_copia(novo));
}

// Local clients that ask for the backup and leave it unread (each takes only a trickle, so that the
// idle cut does not free their places during the test) hold every place of the archives waiting,
// and the next one without the page's cookie is told why; beside them the PC page's own download,
// with the cookie its page load gave it, comes whole and holds the data folder's sound, a check of
// that archive (a body past the small ones) answers, and the page's presses all answer 200.
TEST(ServidoresReal, CopiaDaPaginaAoLadoDeCopiasNaoLidas) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  const std::string pagina = cookie_da_pagina(c.porta_pc);
  ASSERT_FALSE(pagina.empty());
  // A sound that does not shrink in the archive and is far larger than what the system's buffers
  // take of a reply nobody reads.
  std::string som(8u << 20, '\0');
  std::uint32_t x = 777;
  for (auto& b : som) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  std::filesystem::create_directories(c.v.pasta_dados / "sons_meus");
  teste::escrever(c.v.pasta_dados / "sons_meus" / "ruido.mp3", som);
  const std::string pedido = teste::pedido("GET", "/api/copia/baixar");
  std::vector<apoio::Soquete> calados;
  Avivador avivador;
  for (int i = 0; i < 12; ++i) {
    calados.push_back(apoio::conectar_local(c.porta_pc));
    apoio::enviar(calados.back(), pedido);
    ASSERT_TRUE(apoio::esperar_dados(calados.back(), 120000)) << i;
    avivador.mais(calados.back());
  }
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), 8u);
  EXPECT_EQ(teste::bruto(c.porta_pc, pedido).status, 503);
  const teste::Resposta lida = teste::bruto(c.porta_pc, teste::pedido("GET", "/api/copia/baixar", pagina));
  ASSERT_EQ(lida.status, 200) << lida.bruto.substr(0, 300);
  EXPECT_EQ(lida.cab("Content-Length"), std::to_string(lida.corpo.size()));
  {
    programa::ZipLido z;
    ASSERT_TRUE(z.abrir(lida.corpo));
    std::string vindo;
    for (const auto& e : z.entradas())
      if (e.nome == "sons_meus/ruido.mp3") vindo = z.ler(e);
    EXPECT_TRUE(vindo == som) << vindo.size();
  }
  const std::string corpo = "{\"dados\": \"" + nucleo::base64_codificar(lida.corpo) + "\"}";
  const teste::Resposta conferida =
      teste::bruto(c.porta_pc, teste::pedido("POST", "/api/copia/conferir", "X-Painel: 1\r\n" + pagina, corpo));
  EXPECT_EQ(conferida.status, 200) << conferida.bruto.substr(0, 300);
  const Json j = Json::parse(conferida.corpo, nullptr, false);
  EXPECT_TRUE(j.is_object() && j.value("ok", false)) << conferida.bruto.substr(0, 300);
  EXPECT_EQ(apertos_aceitos(c.porta_pc, 50, pagina), 50);
  EXPECT_EQ(copias_no_disco(c.v.pasta_dados), 8u);
  avivador.parar();
  fechar_todos(calados);
}

// An archive that declares a small entry and holds a large one (a decompression bomb, or a damaged
// copy) is refused on both backup routes with why, in Portuguese, and costs only what it declares:
// the manifest, config.json (read to check) and a sound (read only to restore) each tried.
TEST(ServidoresReal, CopiaQueMenteOTamanhoERecusadaComMotivo) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  // The uncompressed size of `nome` in both of its headers, set to `n`.
  const auto mentir = [](std::string z, const std::string& nome, std::uint32_t n) {
    const auto por = [&](std::size_t em) {
      for (int k = 0; k < 4; ++k) z[em + k] = static_cast<char>((n >> (8 * k)) & 0xff);
    };
    for (std::size_t i = 0; (i = z.find(std::string("PK\x03\x04", 4), i)) != std::string::npos; i += 4)
      if (z.compare(i + 30, nome.size(), nome) == 0) por(i + 22);
    for (std::size_t i = 0; (i = z.find(std::string("PK\x01\x02", 4), i)) != std::string::npos; i += 4)
      if (z.compare(i + 46, nome.size(), nome) == 0) por(i + 24);
    return z;
  };
  const std::string manifesto = R"({"formato": 1, "versao": "1", "itens": ["config.json", "sons_meus/a.mp3"]})";
  for (const std::string alvo : {"copia.json", "config.json", "sons_meus/a.mp3"}) {
    programa::ZipNovo novo;
    novo.adicionar("copia.json", alvo == "copia.json" ? manifesto + std::string(100'000'000, ' ') : manifesto);
    novo.adicionar("config.json", alvo == "config.json" ? "{}" + std::string(100'000'000, ' ') : "{}");
    novo.adicionar("sons_meus/a.mp3", alvo == "sons_meus/a.mp3" ? std::string(100'000'000, 'a') : "ID3");
    const std::string z = mentir(novo.fechar(), alvo, alvo == "sons_meus/a.mp3" ? 3 : 200);
    const std::string corpo = "{\"dados\": \"" + nucleo::base64_codificar(z) + "\"}";
    for (const char* rota : {"/api/copia/conferir", "/api/copia/restaurar"}) {
      const teste::Resposta r = teste::bruto(c.porta_pc, teste::pedido("POST", rota, "X-Painel: 1\r\n", corpo));
      const Json j = Json::parse(r.corpo, nullptr, false);
      // The sound is read only by the restore: the check takes the archive.
      if (alvo == "sons_meus/a.mp3" && std::string(rota) == "/api/copia/conferir") {
        EXPECT_EQ(j.value("ok", false), true) << r.bruto.substr(0, 300);
        continue;
      }
      EXPECT_EQ(r.status, 200) << alvo << " " << rota << ": " << r.bruto.substr(0, 300);
      ASSERT_TRUE(j.is_object()) << r.bruto.substr(0, 300);
      EXPECT_EQ(j.value("ok", true), false);
      EXPECT_EQ(j.value("erro", ""), "a cópia está danificada (" + alvo + "): conteúdo maior que o declarado")
          << alvo << " " << rota;
    }
  }
  // Nothing was restored and the program goes on.
  EXPECT_FALSE(std::filesystem::exists(c.v.pasta_dados / "sons_meus" / "a.mp3"));
  const long pico = pico_mb(c.v.p->pid());
  if (pico >= 0) { EXPECT_LT(pico, 300) << "MB no pico"; }
  EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
}

// The gift list's refresh button, pressed in a loop (a local program, or a page left pressing)
// while the list's host does not answer: the first press's download waits for it, and the others
// join that one instead of each taking a worker of the pool with a download of its own.
TEST(ServidoresReal, AtualizarPresentesEmLacoBaixaUmaVez) {
  pares::ServidorHttp lista([](const pares::Pedido&) {
    pares::Resposta r;
    r.pendurar = true;
    return r;
  });
  teste::OpcoesProgramaReal op;
  op.extra["presentes_tiktok_host"] = lista.base();
  ComCelular c(std::move(op));
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  // The list's own watch asks for it once at start, and that download waits on the host too: the
  // count starts once it is there (a loaded machine may start the watch after the panel answers).
  ASSERT_TRUE(lista.esperar_pedidos(1, 60s)) << c.v.contexto();
  lista.limpar_pedidos();
  const int antes = lista.conexoes();
  int aceitos = 0;
  for (int i = 0; i < 30; ++i)
    aceitos += teste::bruto(c.porta_pc, teste::pedido("POST", "/api/presentes/atualizar", "X-Painel: 1\r\n", "{}")).status == 200;
  EXPECT_EQ(aceitos, 30);
  ASSERT_TRUE(lista.esperar_pedidos(1, 60s)) << c.v.contexto();
  // The presses' work had its time: each reached the list's host by now, had it started one.
  EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
  EXPECT_EQ(lista.conexoes() - antes, 1);
  EXPECT_EQ(lista.pedidos().size(), 1u);
}

// The diary's card asks for its last 400 lines. A diary of 24 MB (a long live, or a local program
// that keeps calling a route that writes a line) read whole and split by each of 32 clients at
// once cost about 90 MB each; only its end is read now, and each gets those 400 lines.
TEST(ServidoresReal, RegistroGrandePedidoPorMuitosLeSoOFim) {
  ComCelular c;
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  constexpr int LINHAS = 240'000;
  {
    std::ofstream f(c.v.pasta_dados / "registro.txt", std::ios::app | std::ios::binary);
    const std::string resto(100, 'x');
    for (int i = 0; i < LINHAS; ++i) f << "linha de teste " << i << ' ' << resto << '\n';
  }
  const std::string ultima = "linha de teste " + std::to_string(LINHAS - 1) + " ";
  std::atomic<int> certas{0};
  std::vector<std::string> erradas(32);
  std::vector<std::thread> clientes;
  for (int k = 0; k < 32; ++k)
    clientes.emplace_back([&, k] {
      for (int vez = 0; vez < 4; ++vez) {
        const teste::Resposta r = teste::bruto(c.porta_pc, teste::pedido("GET", "/api/registro"));
        const auto linhas = std::count(r.corpo.begin(), r.corpo.end(), '\n') + !r.corpo.empty();
        if (r.status == 200 && linhas == 400 && r.corpo.find(ultima) != std::string::npos)
          ++certas;
        else
          erradas[k] = std::to_string(r.status) + " " + std::to_string(linhas) + " " + r.corpo.substr(0, 200);
      }
    });
  for (auto& t : clientes) t.join();
  EXPECT_EQ(certas.load(), 128) << erradas[0];
  const long pico = pico_mb(c.v.p->pid());
  if (pico >= 0) { EXPECT_LT(pico, 300) << "MB no pico"; }
  EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
}

#ifndef _WIN32
// Started with a low limit of open files (the soft one; the hard one stays the system's), the
// program takes what the system lets it have: 400 clients that never read a large sound each hold
// a socket and the open file, more than twice that soft limit, and every one gets its reply while
// the streamer's presses are all answered.
TEST(ServidoresReal, ConexoesAlemDoLimiteBrandoDeArquivos) {
  ASSERT_GE(apoio::abrir_limite_de_arquivos(), 4096) << "o sistema não deixa abrir conexões bastantes";
  constexpr int BRANDO = 256;
  apoio::PastaTemporaria lancador;
  const auto script = lancador.caminho() / "com_limite.sh";
  teste::escrever(script, "#!/bin/sh\nulimit -S -n " + std::to_string(BRANDO) + " || exit 99\nexec '" +
                              std::string(apoio::CAMINHO_VANTIRO) + "' \"$@\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  teste::OpcoesProgramaReal op;
  op.binario = script.string();
  ComCelular c(std::move(op));
  ASSERT_TRUE(c.pronto()) << c.v.contexto();
  som_grande(c);
  const std::string pedido = teste::pedido("GET", "/overlay/som/alto.mp3");
  std::vector<apoio::Soquete> calados = apoio::conectar_muitos(c.porta_pc, 400, {"127.0.0.1"}, 60000);
  ASSERT_EQ(feitos(calados), 400u);
  for (auto fd : calados) apoio::enviar(fd, pedido);
  // Each has its reply under way: the program accepted it and opened the sound for it.
  int servidos = 0;
  for (auto fd : calados) {
    char b[12];
    std::size_t n = 0;
    while (n < sizeof b && apoio::esperar_dados(fd, 60000)) {
      const long k = apoio::receber(fd, b + n, sizeof b - n);
      if (k <= 0) break;
      n += static_cast<std::size_t>(k);
    }
    servidos += std::string_view(b, n) == "HTTP/1.0 200";
  }
  EXPECT_EQ(servidos, 400);
  EXPECT_EQ(apertos_aceitos(c.porta_pc), 50);
  fechar_todos(calados);
}
#endif

}  // namespace servidores_real
