#include "programa/minecraft/minecraft_processo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "nucleo/texto.hpp"
#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "apoio/wine.hpp"
#include "programa/auxiliar.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace programa::minecraft_processo;

TEST(MinecraftProcesso, DividirComoOWindows) {
  struct Caso {
    std::string linha;
    Args args;
  } casos[] = {
      {"", {}},
      {" \t  \t", {}},
      {"  a b\t\tc  ", {"a", "b", "c"}},
      {"x\"a b\"y z", {"xa by", "z"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"a\\b c\\", {"a\\b", "c\\"}},
      {"a\\\"b", {"a\"b"}},            // one backslash: a literal quote
      {"a\\\\\\\"b", {"a\\\"b"}},      // three: one backslash and a quote
      {"a\\\\\"b c\"", {"a\\b c"}},    // two: one backslash, the quote opens
      {"a\\\\\\\\\"b c\"", {"a\\\\b c"}},
      {"\"a\"\"b\" c", {"a\"b", "c"}},  // inside quotes, two quotes give one
      {"a\"\"b", {"ab"}},               // outside, they open and close
      {"\"\"\"", {"\""}},
      {"\"C:\\Program Files\\Java\\bin\\javaw.exe\" -Xmx2G", {"C:\\Program Files\\Java\\bin\\javaw.exe", "-Xmx2G"}},
      {"\"C:\\pasta\\\" -x y", {"C:\\pasta\" -x y"}},
      {"a\nb c", {"a\nb", "c"}},
      {"\"aberto sem fim", {"aberto sem fim"}},
  };
  for (const auto& c : casos) EXPECT_EQ(dividir(c.linha), c.args) << c.linha;
}

TEST(MinecraftProcesso, JuntarEDividirVoltamAoMesmo) {
  std::vector<Args> listas = {
      {"C:\\Program Files\\Java\\javaw.exe", "-cp", "a;b", "--gameDir", "C:\\Users\\Zé\\.minecraft\\"},
      {"", "a\"b", "c\\", "d\\\\\"e", " ", "\t", "x y\\", "\xC2\xA0nbsp\xC2\xA0", "fim\n"},
      {"só"},
  };
  for (const auto& a : listas) EXPECT_EQ(dividir(juntar(a)), a) << juntar(a);
}

TEST(MinecraftProcesso, ClienteEPastaDoJogo) {
  Args cliente = {"java", "-cp", "x.jar", "net.minecraft.client.main.Main", "--gameDir", "/jogo", "--accessToken", "t"};
  EXPECT_TRUE(eh_cliente_minecraft(cliente));
  EXPECT_EQ(pasta_do_jogo(cliente), "/jogo");
  EXPECT_TRUE(eh_cliente_minecraft({"java", "net.fabricmc.loader.impl.launch.knot.KnotClient", "--gameDir", "g"}));
  EXPECT_FALSE(eh_cliente_minecraft({"java", "net.minecraft.client.main.Main", "--gameDir=/jogo"}));
  EXPECT_FALSE(eh_cliente_minecraft({"java", "-jar", "server.jar", "--gameDir", "/jogo"}));
  EXPECT_EQ(pasta_do_jogo({"java", "--gameDir"}), std::nullopt);
  EXPECT_EQ(pasta_do_jogo({"java", "--gameDirX", "a"}), std::nullopt);
}

TEST(MinecraftProcesso, NomeDeMundo) {
  struct Caso {
    std::string nome;
    bool ok;
  } casos[] = {
      {std::string(100, 'a'), true}, {std::string(101, 'a'), false}, {"", false},
      {"Mundo da live", true},       {" Mundo", false},               {"Mundo ", false},
      {"Mundo\n", false},            {"Mundo.", true},                {"Ação é ótima", true},
      {std::string(100, 'a') + "", true},
  };
  for (const auto& c : casos) EXPECT_EQ(nome_de_mundo_valido(c.nome), c.ok) << c.nome;
  for (char c : std::string("\"\\/:*?<>|\x01\x1f")) EXPECT_FALSE(nome_de_mundo_valido(std::string("a") + c + "b")) << int(c);
  // 100 characters count code points, not bytes.
  std::string acentos;
  for (int i = 0; i < 100; ++i) acentos += "ã";
  EXPECT_TRUE(nome_de_mundo_valido(acentos));
}

TEST(MinecraftProcesso, QuickPlay) {
  Args a = {"java", "--quickPlaySingleplayer", "Velho", "--gameDir", "/g", "--quickPlayMultiplayer", "srv",
            "--versao--quickPlayPath", "--quickPlayRealms"};
  Args r = montar_comando_quickplay(a, "Novo Mundo");
  EXPECT_EQ(r, (Args{"java", "--gameDir", "/g", "--versao--quickPlayPath", "--quickPlaySingleplayer", "Novo Mundo"}));
  EXPECT_EQ(a.size(), 9u);
  EXPECT_THROW(montar_comando_quickplay(a, "a/b"), std::invalid_argument);
  try {
    montar_comando_quickplay(a, "");
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "nome de mundo inválido");
  }
}

TEST(MinecraftProcesso, PowershellNaoExisteAqui) {
  EXPECT_THROW(_powershell("Get-Process"), ErroPowershell);
  EXPECT_FALSE(pedir_para_fechar(999999999));
}

// A stand-in for the game: a program started under the name "java" with a client's arguments and
// a token among them.
struct JogoFalso {
  std::filesystem::path pasta, jogo;
  std::shared_ptr<plataforma::ProcessoLancado> proc;
  static constexpr const char* TOKEN = "TOKEN-SECRETO-eyJhbGciOi";

  JogoFalso() {
    pasta = std::filesystem::temp_directory_path() / ("mcproc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta / "bin");
    jogo = pasta / "jogo";
    std::filesystem::create_directories(jogo);
#ifdef _WIN32
    // The tests' small program copied as javaw.exe: with a client's arguments it just waits.
    apoio::copiar_por_cima(apoio::CAMINHO_FILHO, pasta / "bin" / "javaw.exe");
    proc = lancar({(pasta / "bin" / "javaw.exe").string(), "-cp", "x.jar", "net.minecraft.client.main.Main",
                   "--gameDir", (jogo / ".").string(), "--accessToken", TOKEN},
                  jogo);
#else
    // A sh started by a link named "java": the client's arguments sit where sh never looks.
    std::filesystem::remove(pasta / "bin" / "java");
    std::filesystem::create_symlink("/bin/sh", pasta / "bin" / "java");
    proc = lancar({(pasta / "bin" / "java").string(), "-c", "sleep 30; :", "net.minecraft.client.main.Main",
                   "--gameDir", (jogo / "." ).string(), "--accessToken", TOKEN},
                  jogo);
#endif
  }
  ~JogoFalso() {
#ifdef _WIN32
    HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(proc->pid()));
    if (h) {
      ::TerminateProcess(h, 1);
      ::CloseHandle(h);
    }
#else
    ::kill(static_cast<pid_t>(proc->pid()), SIGTERM);
#endif
    // Until it comes; the long limit only ends a test gone wrong.
    for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!proc->codigo()) && std::chrono::steady_clock::now() < ate;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
};

TEST(MinecraftProcesso, AchaOClienteQueRodaESuaPasta) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINHA_DE_OUTRO;
  JogoFalso j;
  std::optional<Cliente> achado;
  for (const auto limite_espera = apoio::prazo_longo(); !achado && apoio::antes(limite_espera);) {
    for (auto& c : listar_clientes())
      if (c.pid == j.proc->pid()) achado = c;
    if (!achado) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(achado);
  EXPECT_EQ(achado->args.back(), JogoFalso::TOKEN);
  EXPECT_EQ(pasta_do_jogo(achado->args), (j.jogo / ".").string());
  EXPECT_TRUE(jogo_usa_pasta(j.jogo));
  EXPECT_FALSE(jogo_usa_pasta(j.pasta));
  auto pids = pids_java();
  ASSERT_TRUE(pids);
  EXPECT_TRUE(pids->count(j.proc->pid()));
  EXPECT_TRUE(ainda_aberto(j.proc->pid()));
  EXPECT_FALSE(j.proc->codigo());
  // No window system here: the polite close says it could not ask, and the game runs on.
  EXPECT_FALSE(pedir_para_fechar(j.proc->pid()));
  EXPECT_TRUE(ainda_aberto(j.proc->pid()));
}

TEST(MinecraftProcesso, LancarEmOutraPastaSemHerdarNada) {
#ifdef _WIN32
  // The tests' small program writes where it runs and what its standard streams are.
  apoio::PastaTemporaria tmp;
  const auto pasta = tmp.caminho();
  auto p = lancar({apoio::CAMINHO_FILHO, "onde", (pasta / "saida.txt").string()}, pasta);
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (!p->codigo()) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(p->codigo(), 0);
  auto linhas = nucleo::split(teste::ler(pasta / "saida.txt"), "\n");
  ASSERT_GE(linhas.size(), 2u);
  EXPECT_EQ(std::filesystem::path(linhas[0]), std::filesystem::canonical(pasta));
  EXPECT_EQ(linhas[1], "nulo");
  auto q = lancar({apoio::CAMINHO_FILHO, "onde", (pasta / "cwd.txt").string()}, pasta / "nao-existe");
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (!q->codigo()) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(std::filesystem::path(nucleo::split(teste::ler(pasta / "cwd.txt"), "\n")[0]),
            std::filesystem::current_path());
#else
  auto pasta = std::filesystem::temp_directory_path() / ("lancar-" + std::to_string(::getpid()));
  std::filesystem::create_directories(pasta);
  // The child writes where it runs and which descriptors it holds.
  auto p = lancar({"sh", "-c", "pwd > saida.txt; ls /proc/self/fd | wc -l >> saida.txt; cut -d' ' -f6 /proc/$$/stat >> saida.txt; echo $$ >> saida.txt"}, pasta);
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (!p->codigo()) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(p->codigo(), 0);
  auto linhas = nucleo::split(teste::ler(pasta / "saida.txt"), "\n");
  ASSERT_GE(linhas.size(), 4u);
  EXPECT_EQ(std::filesystem::path(linhas[0]), std::filesystem::canonical(pasta));
  EXPECT_EQ(nucleo::strip(linhas[1]), "4");  // 0, 1, 2 and the one ls opened to list them
  EXPECT_EQ(nucleo::strip(linhas[2]), nucleo::strip(linhas[3]));  // a session of its own

  // Not an existing folder: our own current folder.
  auto q = lancar({"sh", "-c", "pwd > \"$0\"", (pasta / "cwd.txt").string()}, pasta / "nao-existe");
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (!q->codigo()) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(std::filesystem::path(nucleo::strip(teste::ler(pasta / "cwd.txt"))), std::filesystem::current_path());
  std::filesystem::remove_all(pasta);
#endif
}

TEST(MinecraftProcesso, FalhaAoLancarNaoMostraOsArgumentos) {
  try {
    lancar({"/nao/existe/javaw", "--accessToken", JogoFalso::TOKEN}, std::nullopt);
    FAIL() << "iniciou";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()).find(JogoFalso::TOKEN), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("javaw"), std::string::npos);
  }
}

}  // namespace
