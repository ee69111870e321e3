// The real program's panel servers against crowds and hostile bodies, its phone server bound to
// 127.0.0.1 and the other loopback addresses standing for the other devices of the home network:
// a thousand slow clients keep neither the PC panel's poll nor a new phone waiting, a device that
// is not paired takes no share of the upload budget, a body that does not keep coming gives its
// share back, and a body of 47 MB of short texts is refused before it becomes a document.
//
// Whether a reply came "at once" is told by an event, not a clock: a silent head opened on the
// other server just before the reply's request is still open when the reply arrives (that server
// closes it at its head's deadline), so the reply did not wait a head's deadline. A second head,
// opened before the crowd, tells more when the crowd came in within that deadline: the crowd's
// first clients reach their deadlines after it, and a server that made the newcomer wait for a
// place would answer only once those deadlines had passed. On a slow machine the connects alone
// may use that deadline up; the check against the reply alone still holds then.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "apoio/prazo_do_teste.hpp"
#include "apoio/soquete.hpp"
#include "nucleo/json.hpp"
#include "pares/servidor_http.hpp"
#include "principal/painel/painel.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace servidores_real {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The program with its PC panel and phone access on, the phone server on 127.0.0.1.
struct ComCelular {
  int porta_pc = pares::porta_livre();
  teste::ProgramaReal v{{.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta_pc},
                                       {"painel_celular", true}, {"painel_celular_porta", pares::porta_livre()}},
                         .ambiente = {{"TF_EVENTS", "1"}, {"QZV_CELULAR_ENDERECO", "127.0.0.1"}}}};
  int porta_cel = 0;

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
    if (lentos_no_prazo) EXPECT_FALSE(apoio::esperar_dados(antes_dos_lentos, 0)) << "a foto esperou o prazo dos lentos";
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
    if (calados_no_prazo)
      EXPECT_FALSE(apoio::esperar_dados(antes_dos_calados, 0)) << "o celular novo esperou o prazo dos calados";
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

}  // namespace servidores_real
