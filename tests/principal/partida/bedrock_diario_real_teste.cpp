// The real program with Minecraft Bedrock chosen, on a clock the test moves: 150 connections that
// pass the WebSocket upgrade and then say nothing cost the diary the lines of the first few and a
// single line for the rest of their minute from that address, which tells how many there were;
// and a PC that also keeps a Java world costs the diary no refused line, with the game in or gone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "apoio/soquete.hpp"
#include "apoio/wine.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "pares/servidor_http.hpp"
#include "programa/bedrock/mundo_bedrock.hpp"
#include "programa/bedrock/ponte/resumo_conexoes.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace bedrock_diario {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

std::size_t linhas_bedrock(const std::string& diario) {
  std::size_t n = 0;
  for (std::size_t i = diario.find(" BEDROCK "); i != std::string::npos; i = diario.find(" BEDROCK ", i + 1)) ++n;
  return n;
}

// True once the program closed `fd` (what it sent before, the upgrade's reply, is read and dropped).
bool fechada(apoio::Soquete fd) {
  char b[4096];
  while (apoio::esperar_dados(fd, 0))
    if (apoio::receber(fd, b, sizeof b) <= 0) return true;
  return false;
}

// A WebSocket upgrade to the bridge from `origem`, its 101 read; none (after a failure noted) when
// the program refused it or closed first.
apoio::Soquete subir(int porta, const std::string& origem) {
  const apoio::Soquete fd = apoio::conectar_local_de(porta, origem);
  if (fd == apoio::SEM_SOQUETE) {
    ADD_FAILURE() << origem << ": sem conexão";
    return fd;
  }
  apoio::enviar(fd, "GET /abcd HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(porta) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
                        nucleo::base64_codificar(nucleo::bytes_aleatorios(16)) + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
  std::string resposta;
  char b[1024];
  while (resposta.find("\r\n\r\n") == std::string::npos && resposta.size() < 8192) {
    const long n = apoio::esperar_dados(fd, 20000) ? apoio::receber(fd, b, sizeof b) : -1;
    if (n <= 0) break;
    resposta.append(b, static_cast<std::size_t>(n));
  }
  if (!resposta.starts_with("HTTP/1.1 101")) {
    ADD_FAILURE() << origem << ": sem o upgrade: " << resposta.substr(0, 200);
    apoio::fechar_soquete(fd);
    return apoio::SEM_SOQUETE;
  }
  return fd;
}

// The program with Bedrock chosen, its bridge on a port of its own, on a clock the test moves, and
// the diary's Bedrock lines before the test.
struct BedrockDiarioReal : ::testing::Test {
  // Made in SetUp, after the Windows skip: the jumping clock cannot even be set up there.
  struct Montagem {
    apoio::SaltosDoRelogio saltos;
    int porta = pares::porta_livre();
    teste::ProgramaReal v;
    explicit Montagem(const std::filesystem::path& pasta)
        : saltos(pasta),
          v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", pares::porta_livre()},
                           {"minecraft_edicao", "bedrock"}, {"bedrock_codigo", "abcd"}, {"bedrock_porta", porta}},
             .saltos = &saltos}) {}
  };
  apoio::PastaTemporaria pasta;
  std::unique_ptr<Montagem> m;
  std::size_t antes = 0;
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;  // the summary itself is tested on Windows too (Resumo)
#endif
    m = std::make_unique<Montagem>(pasta.caminho());
    ASSERT_TRUE(m->v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << m->v.contexto();
    antes = linhas_bedrock(m->v.diario());
  }
};

TEST_F(BedrockDiarioReal, ConexoesCaladasCustamUmaLinhaPorMinuto) {

  // One after another, each upgraded before the next comes: none is then cut to make room for a
  // newer upgrade from the same address, so all of them reach the bridge.
  std::vector<apoio::Soquete> calados;
  for (int i = 0; i < 150; ++i) {
    calados.push_back(subir(m->porta, "127.0.0.1"));
    ASSERT_NE(calados.back(), apoio::SEM_SOQUETE) << i;
  }
  // Then the program's waits for them pass at the jumps, until it closed them all.
  ASSERT_TRUE(m->saltos.saltar_ate([&] {
    for (auto fd : calados)
      if (!fechada(fd)) return false;
    return true;
  }, 5.0, 40)) << m->v.contexto();
  for (auto fd : calados) apoio::fechar_soquete(fd);

  // The minute ends: one line tells the rest. The minute runs on real time too, so on a slow
  // machine the connects may outlast it: the next minute then starts over with its own few lines
  // and its own count. Every connection is told once, by its own lines or in a count.
  const std::regex linha_do_minuto(R"(Bedrock: mais (\d+) conexões de 127\.0\.0\.1 no mesmo minuto)");
  const std::string conectou = "Bedrock conectou (";
  struct Contas {
    std::size_t proprias = 0, contadas = 0, minutos = 0;
  };
  auto contar = [&](const std::string& diario) {
    Contas c;
    for (auto i = diario.find(conectou); i != std::string::npos; i = diario.find(conectou, i + 1)) ++c.proprias;
    for (std::sregex_iterator it(diario.begin(), diario.end(), linha_do_minuto), fim; it != fim; ++it) {
      c.contadas += static_cast<std::size_t>(std::stoul((*it)[1]));
      ++c.minutos;
    }
    return c;
  };
  ASSERT_TRUE(m->saltos.saltar_ate([&] {
    const Contas c = contar(m->v.diario());
    return c.minutos > 0 && c.proprias + c.contadas >= 150;
  }, 15.0)) << m->v.diario();
  const std::string diario = m->v.diario();
  const Contas c = contar(diario);
  constexpr std::size_t LIVRES = programa::bedrock::ResumoDeConexoes::LIVRES_POR_MINUTO;
  EXPECT_EQ(c.proprias + c.contadas, 150u) << diario;
  // Only the first few of each minute have lines of their own; a minute that held none writes no
  // count, so there may be one minute more than counts.
  EXPECT_GE(c.proprias, LIVRES) << diario;
  EXPECT_LE(c.proprias, LIVRES * (c.minutos + 1)) << diario;
  EXPECT_GE(c.contadas, 150u - LIVRES * (c.minutos + 1)) << diario;
  // The few connections' own lines (each: its arrival, the cipher, its end) and the minutes' lines.
  EXPECT_LE(linhas_bedrock(diario) - antes, 3 * c.proprias + c.minutos) << diario;
}

// Upgrades from 500 addresses in a minute: the first few across them all write their lines, and
// one line tells the rest, however many addresses they came from.
TEST_F(BedrockDiarioReal, QuinhentosEnderecosCustamPoucasLinhas) {
  constexpr int N = 500;
  for (int i = 0; i < N; ++i) {
    const apoio::Soquete fd = subir(m->porta, "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(2 + i % 200));
    ASSERT_NE(fd, apoio::SEM_SOQUETE) << i;
    apoio::fechar_soquete(fd);
  }
  ASSERT_TRUE(m->saltos.saltar_ate([&] { return m->v.diario().find("de outros endereços no mesmo minuto") != std::string::npos; }, 15.0))
      << m->v.contexto();
  const std::string diario = m->v.diario();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(diario, m, std::regex(R"(Bedrock: mais (\d+) conexões de outros endereços no mesmo minuto)")))
      << diario;
  constexpr auto LIVRES = programa::bedrock::ResumoDeConexoes::LIVRES_NO_TOTAL;
  EXPECT_EQ(std::stoi(m[1]), N - static_cast<int>(LIVRES));
  // The free connections' own lines (each: its arrival, the cipher, its end), and at most a line
  // for each address they came from and the shared one.
  EXPECT_LE(linhas_bedrock(diario) - antes, 3 * LIVRES + LIVRES + 1) << diario;
}

using teste::juntar_linhas;
using teste::linhas_marcadas;

// A live on Bedrock on a PC that also keeps a Java world: the game folder of this test holds its
// saves and its log. The Java-only chores of the modules (the protection's data pack and its probe,
// the modes' packs and their switch-offs) would be refused whole by the Bedrock translator before
// reaching the game, again at every retry: none is sent, so over minutes of the program's clock,
// with the game in and then gone, in each chat mode, the diary holds no flagged line, and the Java
// world gets no pack.
struct CasoBedrockComJava {
  const char* modo;
  const char* cartao;  // the mode's card, with the game gone: its pack's message holds `espera`
  const char* espera;
};

class BedrockComJava : public ::testing::TestWithParam<CasoBedrockComJava> {};

TEST_P(BedrockComJava, NadaRecusadoSemFim) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#else
  std::string motivo;
  ASSERT_TRUE(teste_mundo::JogoComMundo::disponivel(&motivo)) << motivo;
  apoio::PastaTemporaria pasta;
  const std::filesystem::path mc = pasta.caminho() / "minecraft";
  const std::filesystem::path mundo = mc / "saves" / "Mundo Java";
  std::filesystem::create_directories(mundo);
  std::filesystem::create_directories(mc / "logs");
  std::ofstream(mundo / "level.dat") << "x";
  std::ofstream(mundo / "session.lock") << "x";
  std::ofstream(mc / "logs" / "latest.log") << "[09:00:00] [Render thread/INFO]: Setting user: Ana\n";
  apoio::SaltosDoRelogio saltos(pasta.caminho());
  const int painel = pares::porta_livre();
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", painel},
                                       {"minecraft_edicao", "bedrock"}, {"bedrock_codigo", "abcd"},
                                       {"bedrock_porta", porta}, {"jogador", "Ana"}, {"modo_chat", GetParam().modo},
                                       // The Stronghold search on its own too: it reads the Java world's key.
                                       {"proteger_stronghold_ao_iniciar", true}, {"espera_stronghold_segundos", 5}},
                         .ambiente = {{"QZV_PASTA_MINECRAFT", mc.string()}},
                         .saltos = &saltos});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  auto pc = std::make_unique<teste_mundo::JogoComMundo>();
  pc->conectar(porta, "/abcd");
  const Json cartao = teste::get_ate(painel, "/api/modulos/bedrock/estado", [](const Json& e) { return e["addon"] == "0.4.0"; });
  ASSERT_EQ(cartao["addon"], "0.4.0") << cartao.dump() << v.contexto();
  v.p->escrever("iniciar\n");
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();

  // Three minutes of the program's clock with the game in, then three with it gone: each stretch
  // ends early once it holds more flagged lines than a few.
  constexpr std::size_t POUCAS = 3;
  for (const bool com_jogo : {true, false}) {
    SCOPED_TRACE(com_jogo ? "jogo no mundo" : "jogo fora");
    if (!com_jogo) pc.reset();
    const std::size_t de = v.diario().size();
    saltos.saltar_ate([&] { return linhas_marcadas(v.diario(), de).size() > POUCAS; }, 3.0, 60);
    const auto linhas = linhas_marcadas(v.diario(), de);
    EXPECT_LE(linhas.size(), POUCAS) << juntar_linhas(linhas);
  }
  // The protection saw the live on Bedrock and says so on its card; the Java world got no pack.
  const Json protecao = teste::get_ate(painel, "/api/modulos/protecao/estado",
                                       [](const Json& e) { return e.value("msg", "").find("Bedrock") != std::string::npos; });
  EXPECT_EQ(protecao.value("estado", ""), "?") << protecao.dump();
  EXPECT_NE(protecao.value("msg", "").find("tradutor do Bedrock"), std::string::npos) << protecao.dump();
  EXPECT_FALSE(std::filesystem::exists(mundo / "datapacks")) << v.diario();
  if (*GetParam().cartao) {
    const std::string espera = GetParam().espera;
    const Json modo = teste::get_ate(painel, GetParam().cartao, [&](const Json& e) {
      return e.contains("pacote") && e["pacote"].value("msg", "").find(espera) != std::string::npos;
    });
    EXPECT_NE(modo.value("pacote", Json::object()).value("msg", "").find(espera), std::string::npos) << modo.dump();
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Modos, BedrockComJava,
                         ::testing::Values(CasoBedrockComJava{"chunks", "", ""},
                                           CasoBedrockComJava{"drops", "/api/modulos/drops/estado",
                                                              "Esperando o Minecraft Bedrock entrar no mundo"},
                                           CasoBedrockComJava{"aleatorio", "/api/modulos/aleatorio/estado",
                                                              "no Bedrock ele não funciona"}),
                         [](const auto& i) { return std::string(i.param.modo); });

}  // namespace bedrock_diario
