#include "principal/partida/instancia_unica.hpp"
#include "plataforma/ambiente.hpp"
#include "principal/comum/painel_porta.hpp"

#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "pares/servidor_http.hpp"
#include "plataforma/instancia_unica.hpp"
#include "apoio/captura.hpp"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

using principal::SistemaTrava;

// The real calls on a free port of this test and a lock file of its own.
SistemaTrava sistema(unsigned short porta, const std::filesystem::path& arquivo) {
  SistemaTrava s = principal::sistema_trava_padrao();
  s.porta = porta;
  s.arquivo_nome = arquivo;
  return s;
}

// The named lock of one test: a file of its folder on Linux, a mutex named after the folder on
// Windows (a mutex's name is no path).
std::filesystem::path trava_do_teste(const apoio::PastaTemporaria& pasta) {
#ifdef _WIN32
  return plataforma::arquivo_trava_nome(pasta.caminho().filename().string());
#else
  return pasta.caminho() / "trava.lock";
#endif
}

// The named lock exists (held by someone).
bool trava_existe(const std::filesystem::path& trava) {
#ifdef _WIN32
  return plataforma::trava_por_nome(false, trava);
#else
  return std::filesystem::exists(trava);
#endif
}

// A bind refused for another reason than the port being in use.
std::optional<plataforma::FalhaSocket> recusa(unsigned short) {
  return plataforma::FalhaSocket{EACCES, "Permission denied"};
}

TEST(InstanciaUnica, SegundaTentativaNoMesmoComputadorAvisaERecusa) {
  apoio::PastaTemporaria pasta;
  auto s = sistema(pares::porta_livre(), trava_do_teste(pasta));
  EXPECT_TRUE(principal::_porta_livre(s));
  // The probe left the port free: the lock can still be taken at once.
  EXPECT_TRUE(principal::so_um_programa(s));
  EXPECT_FALSE(principal::_porta_livre(s));

  bool chamou = false;
  s.outra_copia = [&] { chamou = true; };
  apoio::capturar_saida();
  EXPECT_FALSE(principal::so_um_programa(s));
  std::string saida = apoio::saida_capturada();
  EXPECT_EQ(saida, principal::AVISO_OUTRA_COPIA);
  EXPECT_NE(saida.find("\n*** JÁ TEM OUTRO Vantiro aberto neste computador.\n"
                       "    Dois abertos"),
            std::string::npos);
  EXPECT_TRUE(chamou);
  // A port in use never looks at the named lock.
  EXPECT_FALSE(trava_existe(s.arquivo_nome));
}

TEST(InstanciaUnica, OutroProgramaNaPortaContaComoOutraCopia) {
  pares::ServidorHttp estranho;  // any listener on the port, not ours
  apoio::PastaTemporaria pasta;
  auto s = sistema(estranho.porta(), trava_do_teste(pasta));
  EXPECT_FALSE(principal::_porta_livre(s));
  apoio::capturar_saida();
  EXPECT_FALSE(principal::so_um_programa(s));
  EXPECT_NE(apoio::saida_capturada().find("JÁ TEM OUTRO"), std::string::npos);
}

TEST(InstanciaUnica, PortaRecusadaPeloSistemaUsaATravaPorNome) {
  apoio::PastaTemporaria pasta;
  auto s = sistema(pares::porta_livre(), trava_do_teste(pasta));
  s.prender = recusa;
  s.sondar = recusa;
  EXPECT_TRUE(principal::_porta_livre(s));   // nobody holds the named lock yet
  EXPECT_TRUE(principal::so_um_programa(s)); // the first copy takes it
  EXPECT_FALSE(principal::_porta_livre(s));  // the probe sees it
  apoio::capturar_saida();
  EXPECT_FALSE(principal::so_um_programa(s));  // a second copy stops
  EXPECT_NE(apoio::saida_capturada().find("JÁ TEM OUTRO"), std::string::npos);

  // A lock file the user may not open counts as held by another copy, both ways.
  auto s2 = sistema(s.porta, pasta.caminho() / "sem_acesso" / "trava.lock");
  s2.prender = recusa;
  s2.por_nome = [](bool, const std::filesystem::path&) -> bool { throw std::runtime_error("x"); };
  EXPECT_TRUE(principal::_trava_por_nome(true, s2));   // cannot be tested: go on
  EXPECT_FALSE(principal::_trava_por_nome(false, s2)); // cannot be tested: nobody
}

TEST(InstanciaUnica, ErroDeEnderecoEmUso) {
  struct Caso {
    int erro;
    bool em_uso;
  };
  // The numbers a failed bind gives: errno on Linux, Windows' own socket errors there.
#ifdef _WIN32
  const Caso casos[] = {{10048 /* WSAEADDRINUSE */, true}, {10013 /* WSAEACCES */, false}, {0, false}};
#else
  const Caso casos[] = {{EADDRINUSE, true}, {10048, true}, {EACCES, false}, {0, false}};
#endif
  for (const auto& c : casos) EXPECT_EQ(principal::_porta_em_uso({c.erro, ""}), c.em_uso) << c.erro;
}

// A second real process takes the lock, starts a long-lived child and ends: the child must not
// keep the port or the named lock.
TEST(InstanciaUnica, OutroProcessoSegurandoEFilhoQueNaoHerda) {
#ifdef _WIN32
  using namespace std::chrono_literals;
  apoio::PastaTemporaria pasta;
  unsigned short porta = pares::porta_livre();
  const auto trava = trava_do_teste(pasta);
  apoio::Processo filho(apoio::CAMINHO_FILHO,
                        {{"travar", std::to_string(porta), pasta.caminho().filename().string()}, {}, {}, {}});
  ASSERT_TRUE(filho.esperar_saida("1", 20s)) << filho.saida() << filho.erros();
  ASSERT_EQ(filho.saida().substr(0, 1), "1");
  auto s = sistema(porta, trava);
  EXPECT_FALSE(principal::_porta_livre(s));
  EXPECT_TRUE(plataforma::trava_por_nome(false, trava));
  filho.escrever("x\n");
  ASSERT_EQ(filho.esperar(20s), 0);
  const std::string saida = filho.saida();
  const auto p = saida.find("neto ");
  ASSERT_NE(p, std::string::npos) << saida;
  const DWORD pid_neto = static_cast<DWORD>(std::stoul(saida.substr(p + 5)));
  HANDLE neto = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid_neto);
  ASSERT_TRUE(neto);
  EXPECT_EQ(::WaitForSingleObject(neto, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the grandchild still runs
  EXPECT_TRUE(principal::_porta_livre(s));
  bool livre = false;
  for (const auto limite_espera = apoio::prazo_longo(); !livre && apoio::antes(limite_espera);) {
    livre = !plataforma::trava_por_nome(false, trava);
    if (!livre) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(livre);
  ::TerminateProcess(neto, 1);
  ::CloseHandle(neto);
#else
  apoio::PastaTemporaria pasta;
  unsigned short porta = pares::porta_livre();
  auto arquivo = trava_do_teste(pasta);
  int canal[2], volta[2];
  ASSERT_EQ(::pipe(canal), 0);
  ASSERT_EQ(::pipe(volta), 0);
  pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    ::close(canal[0]);
    bool ok = !plataforma::prender_porta(porta) && plataforma::trava_por_nome(true, arquivo);
    char c = ok ? '1' : '0';
    (void)!::write(canal[1], &c, 1);
    char espera;
    (void)!::read(volta[0], &espera, 1);  // the parent probes while this process holds both locks
    std::string prog = "sleep";
    std::string seg = "4";
    char* argv[] = {prog.data(), seg.data(), nullptr};
    pid_t neto = 0;
    posix_spawnp(&neto, "sleep", nullptr, nullptr, argv, environ);
    (void)!::write(canal[1], &neto, sizeof neto);
    ::_exit(0);
  }
  ::close(canal[1]);
  char c = 0;
  ASSERT_EQ(::read(canal[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  auto s = sistema(porta, arquivo);
  EXPECT_FALSE(principal::_porta_livre(s));
  EXPECT_TRUE(plataforma::trava_por_nome(false, arquivo));
  ASSERT_EQ(::write(volta[1], "x", 1), 1);
  pid_t neto = 0;
  ASSERT_EQ(::read(canal[0], &neto, sizeof neto), static_cast<ssize_t>(sizeof neto));
  ::close(canal[0]);
  ::close(volta[0]);
  ::close(volta[1]);
  int st = 0;
  ::waitpid(filho, &st, 0);
  ASSERT_GT(neto, 0);
  ASSERT_EQ(::kill(neto, 0), 0);  // the grandchild still runs
  EXPECT_TRUE(principal::_porta_livre(s));
  // Under load the lock's release can trail the wait for the child by a moment; a grandchild that
  // kept it would hold it for its whole 4 s.
  bool livre = false;
  for (const auto limite_espera = apoio::prazo_longo(); !livre && apoio::antes(limite_espera);) {
    livre = !plataforma::trava_por_nome(false, arquivo);
    if (!livre) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(livre);
  ::kill(neto, SIGKILL);
#endif
}

TEST(InstanciaUnica, SegundaCopiaAbreOPainelQueResponde) {
  apoio::PastaTemporaria pasta;
  pares::ServidorHttp painel;
  {
    std::ofstream f(pasta.caminho() / "painel_porta.txt");
    f << " " << painel.porta() << "\n";
  }
  plataforma::remover_variavel("TF_EVENTS");
  plataforma::remover_variavel("LUMASTREX_SEM_NAVEGADOR");
  std::string aberto;
  apoio::capturar_saida();
  principal::avisar_segunda_copia(pasta.caminho(), 1, [&](const std::string& u) { aberto = u; });
  std::string saida = apoio::saida_capturada();
  EXPECT_EQ(aberto, "http://127.0.0.1:" + std::to_string(painel.porta()) + "/");
  EXPECT_NE(saida.find("Abrindo o painel"), std::string::npos);

  // Nobody answers at the recorded port: nothing is opened and the user is told why.
  unsigned short nada = pares::porta_livre();
  {
    std::ofstream f(pasta.caminho() / "painel_porta.txt");
    f << nada;
  }
  aberto.clear();
  apoio::capturar_saida();
  principal::avisar_segunda_copia(pasta.caminho(), 1, [&](const std::string& u) { aberto = u; });
  saida = apoio::saida_capturada();
  EXPECT_TRUE(aberto.empty());
  EXPECT_NE(saida.find("outro programa está usando a porta"), std::string::npos);
}

TEST(PainelPorta, ArquivoDepoisConfiguracaoDepoisPadrao) {
  apoio::PastaTemporaria pasta;
  nlohmann::ordered_json cfg = {{"painel_porta", 50000}};
  EXPECT_EQ(principal::porta_do_painel_aberto(pasta.caminho(), cfg), 50000);
  EXPECT_EQ(principal::porta_do_painel_aberto(pasta.caminho(), nlohmann::ordered_json::object()),
            47233);
  EXPECT_EQ(principal::porta_do_painel_aberto(pasta.caminho(), {{"painel_porta", "x"}}), 47233);
  struct Caso {
    const char* texto;
    int esperado;
  };
  for (auto c : {Caso{"48000", 48000}, Caso{" 48001 \n", 48001}, Caso{"1023", 50000},
                 Caso{"65536", 50000}, Caso{"abc", 50000}, Caso{"", 50000}}) {
    std::ofstream(pasta.caminho() / "painel_porta.txt") << c.texto;
    EXPECT_EQ(principal::porta_do_painel_aberto(pasta.caminho(), cfg), c.esperado) << c.texto;
  }
}

}  // namespace
