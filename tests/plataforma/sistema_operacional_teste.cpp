// The platform layer against the real system, the same expectations on Linux and Windows
// (where a facility is missing on one of them, what that system answers instead).
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "apoio/espera.hpp"
#include "apoio/privado.hpp"
#include "apoio/processo.hpp"
#include "apoio/soquete.hpp"
#include "apoio/wine.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/threads.hpp"
#include "pares/servidor_http.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arquivo_id.hpp"
#include "plataforma/arquivo_privado.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/bandeja_imagem.hpp"
#include "plataforma/escuta.hpp"
#include "plataforma/instancia_unica.hpp"
#include "plataforma/pasta_minecraft.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/pilha.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/processos_em_pasta.hpp"
#include "plataforma/processos_java.hpp"
#include "plataforma/protecao_dados.hpp"
#include "plataforma/sondas_pc.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/soquete_prazo.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder name with the accents a Brazilian user's folders have.
const std::string ACENTOS = "Configura\xC3\xA7\xC3\xB5" "es do Jo\xC3\xA3o";

fs::path caminho_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string ler_tudo(const fs::path& p) { return apoio::ler_arquivo(p); }

// Sets a variable for one test and puts back what was there.
class Variavel {
 public:
  Variavel(std::string nome, const std::optional<std::string>& valor) : nome_(std::move(nome)) {
    if (const char* v = std::getenv(nome_.c_str())) antes_ = v;
    if (valor) plataforma::definir_variavel(nome_, *valor);
    else plataforma::remover_variavel(nome_);
  }
  ~Variavel() {
    if (antes_) plataforma::definir_variavel(nome_, *antes_);
    else plataforma::remover_variavel(nome_);
  }

 private:
  std::string nome_;
  std::optional<std::string> antes_;
};

// Ends a process we started, at once.
void terminar(long pid) {
#ifdef _WIN32
  HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  ::TerminateProcess(h, 1);
  ::CloseHandle(h);
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

template <class F>
bool ate(F&& condicao, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(SistemaOperacional, VariaveisDeAmbienteEmUtf8) {
  const std::string nome = "VANTIRO_TESTE_VARIAVEL";
  {
    Variavel v(nome, ACENTOS);
    const char* lido = std::getenv(nome.c_str());
    ASSERT_NE(lido, nullptr);
    EXPECT_EQ(std::string(lido), ACENTOS);
    plataforma::remover_variavel(nome);
    EXPECT_EQ(std::getenv(nome.c_str()), nullptr);
  }
  // A started program inherits the change.
  apoio::PastaTemporaria pasta;
  Variavel v("QZV_PASTA_MINECRAFT", (pasta.caminho() / ACENTOS).string());
  EXPECT_EQ(plataforma::pasta_minecraft_padrao(), caminho_utf8((pasta.caminho() / ACENTOS).string()));
}

TEST(SistemaOperacional, CaminhosComAcentosChegamAoSistema) {
  apoio::PastaTemporaria pasta;
  // A path made from UTF-8 text names the folder the system lists under that name.
  const fs::path p = pasta.caminho() / fs::path(ACENTOS);
  fs::create_directories(p);
  nucleo::escrever_atomico(p / "config.json", "{}");
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta.caminho())) nomes.push_back(nucleo::texto_do_caminho(e.path().filename()));
  EXPECT_EQ(nomes, std::vector<std::string>{ACENTOS});
  EXPECT_EQ(p.filename().string(), ACENTOS);
  EXPECT_EQ(nucleo::ler_texto(fs::path(p.string()) / "config.json"), "{}");
#ifdef _WIN32
  // Text that is not UTF-8 is no path.
  EXPECT_THROW(fs::path(std::string("a\xFF" "b")).native(), std::exception);
#endif
}

TEST(SistemaOperacional, PastasDoUsuario) {
  apoio::PastaTemporaria pasta;
  const std::string local = (pasta.caminho() / ACENTOS).string();
#ifdef _WIN32
  {
    Variavel v("LOCALAPPDATA", local);
    EXPECT_EQ(plataforma::pasta_dados_locais(), caminho_utf8(local));
  }
  {
    Variavel v("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(plataforma::pasta_dados_locais(), plataforma::pasta_pessoal() / "AppData" / "Local");
  }
  Variavel sem_mc("QZV_PASTA_MINECRAFT", std::nullopt);
  {
    Variavel v("APPDATA", local);
    EXPECT_EQ(plataforma::pasta_minecraft_padrao(), caminho_utf8(local) / ".minecraft");
  }
  Variavel sem_appdata("APPDATA", std::nullopt);
  EXPECT_EQ(plataforma::pasta_minecraft_padrao(), fs::path(".minecraft"));
#else
  {
    Variavel v("XDG_DATA_HOME", local);
    EXPECT_EQ(plataforma::pasta_dados_locais(), caminho_utf8(local));
  }
  Variavel v("XDG_DATA_HOME", "relativa");
  EXPECT_EQ(plataforma::pasta_dados_locais(), plataforma::pasta_pessoal() / ".local" / "share");
#endif
  // The home folder is the one the variable names (this test's own, never the machine's); without
  // the variable, the system's own answer.
#ifdef _WIN32
  const char* const PESSOAL = "USERPROFILE";
#else
  const char* const PESSOAL = "HOME";
#endif
  {
    Variavel v(PESSOAL, local);
    EXPECT_EQ(plataforma::pasta_pessoal(), caminho_utf8(local));
  }
  Variavel sem_pessoal(PESSOAL, std::nullopt);
  EXPECT_TRUE(plataforma::pasta_pessoal().is_absolute()) << plataforma::pasta_pessoal();
}

TEST(SistemaOperacional, ArquivoPrivadoSoDoDonoETrocadoInteiro) {
  apoio::PastaTemporaria pasta;
  const fs::path dir = pasta.caminho() / ACENTOS;
  fs::create_directories(dir);
  const fs::path arq = dir / "chave.bin";
  plataforma::gravar_arquivo_privado(arq, std::string("um\0dois", 7));
  EXPECT_EQ(ler_tudo(arq), std::string("um\0dois", 7));
  EXPECT_TRUE(apoio::so_o_dono_acessa(arq));
  EXPECT_FALSE(fs::exists(dir / "chave.bin.tmp"));
  // A temporary file left open to everyone by an earlier try does not pass its rights on.
  { std::ofstream(dir / "chave.bin.tmp") << "velho"; }
  fs::permissions(dir / "chave.bin.tmp", fs::perms::all);
  EXPECT_FALSE(apoio::so_o_dono_acessa(dir / "chave.bin.tmp"));
  plataforma::gravar_arquivo_privado(arq, "novo");
  EXPECT_EQ(ler_tudo(arq), "novo");
  EXPECT_TRUE(apoio::so_o_dono_acessa(arq));
  // A folder that does not exist: the error says so and nothing is left.
  EXPECT_THROW(plataforma::gravar_arquivo_privado(dir / "nao" / "existe.bin", "x"), fs::filesystem_error);
  EXPECT_EQ(ler_tudo(arq), "novo");
}

TEST(SistemaOperacional, IdentidadeDeArquivoTrocadoOuCrescido) {
  if (apoio::sob_wine())
    GTEST_SKIP() << apoio::WINE_IDENTIDADE_DE_ARQUIVO;
  apoio::PastaTemporaria pasta;
  const fs::path log = pasta.caminho() / "latest.log";
  { std::ofstream(log) << "a"; }
  const auto id = plataforma::identidade_arquivo(log);
  { std::ofstream(log, std::ios::app) << "b"; }
  EXPECT_EQ(plataforma::identidade_arquivo(log), id);  // grown, the same file
  // Put aside and made again at once, as the game does with its log at each start: another file.
  fs::rename(log, pasta.caminho() / "2024-05-01-1.log");
  { std::ofstream(log) << "c"; }
  EXPECT_NE(plataforma::identidade_arquivo(log), id);
  EXPECT_EQ(plataforma::identidade_arquivo(pasta.caminho() / "2024-05-01-1.log"), id);
  EXPECT_THROW(plataforma::identidade_arquivo(pasta.caminho() / "nao-existe"), fs::filesystem_error);
}

TEST(SistemaOperacional, ProtecaoDoSistema) {
  auto p = plataforma::protecao_do_sistema();
#ifdef _WIN32
  const std::string segredo = "client-secret-\xC3\xA7";
  const std::string blob = p->proteger(segredo, "entropia");
  EXPECT_EQ(blob.find(segredo), std::string::npos);
  EXPECT_EQ(p->desproteger(blob, "entropia"), segredo);
  EXPECT_THROW(p->desproteger(blob, "outra"), plataforma::ErroProtecao);
  // Wine's DPAPI does not refuse a changed byte as Windows does.
  if (!apoio::sob_wine()) {
    std::string estragado = blob;
    estragado[estragado.size() / 2] ^= 0x55;
    EXPECT_THROW(p->desproteger(estragado, "entropia"), plataforma::ErroProtecao);
  }
#else
  EXPECT_THROW(p->proteger("x", "e"), plataforma::ErroProtecao);
  EXPECT_THROW(p->desproteger("x", "e"), plataforma::ErroProtecao);
#endif
}

TEST(SistemaOperacional, PortaETravaPorNome) {
  const unsigned short porta = pares::porta_livre();
  EXPECT_FALSE(plataforma::sondar_porta(porta));
  ASSERT_FALSE(plataforma::prender_porta(porta));
  auto ocupada = plataforma::sondar_porta(porta);
  ASSERT_TRUE(ocupada);
  EXPECT_EQ(ocupada->erro, plataforma::erro_endereco_em_uso());
  EXPECT_FALSE(ocupada->texto.empty());
  auto de_novo = plataforma::prender_porta(porta);
  ASSERT_TRUE(de_novo);
  EXPECT_EQ(de_novo->erro, plataforma::erro_endereco_em_uso());

  apoio::PastaTemporaria pasta;
  const std::string nome = "vantiro-teste-" + pasta.caminho().filename().string();
  auto conferir = [](const fs::path& trava, const std::string& caso) {
    EXPECT_FALSE(plataforma::trava_por_nome(false, trava)) << caso;  // nobody holds it
    EXPECT_TRUE(plataforma::trava_por_nome(true, trava)) << caso;
    EXPECT_TRUE(plataforma::trava_por_nome(false, trava)) << caso;
    EXPECT_FALSE(plataforma::trava_por_nome(true, trava)) << caso;  // taken already
  };
#ifdef _WIN32
  conferir(plataforma::arquivo_trava_nome(nome), nome);
#else
  // The runtime folder as the test sets it, never the session's of whoever runs the tests: only a
  // folder the user can write in holds the lock, any other value leaves it in the temporary folder.
  const fs::path propria = pasta.caminho() / "run";
  fs::create_directories(propria);
  std::ofstream(pasta.caminho() / "arquivo") << "x";
  struct Caso {
    std::optional<std::string> valor;
    bool na_propria;
  };
  const Caso casos[] = {
      {propria.string(), true},
      {std::nullopt, false},
      {"", false},
      {(pasta.caminho() / "sumiu").string(), false},
      {(pasta.caminho() / "arquivo").string(), false},
      {"run", false},  // relative: not a runtime folder
  };
  int i = 0;
  for (const auto& c : casos) {
    const std::string caso = "XDG_RUNTIME_DIR=" + c.valor.value_or("(nenhuma)");
    const std::string n = nome + "-" + std::to_string(i++);
    Variavel v("XDG_RUNTIME_DIR", c.valor);
    const fs::path trava = plataforma::arquivo_trava_nome(n);
    EXPECT_EQ(trava, c.na_propria ? propria / (n + ".lock")
                                  : fs::temp_directory_path() / (n + "-" + std::to_string(::getuid()) + ".lock"))
        << caso;
    conferir(trava, caso);
    EXPECT_TRUE(fs::exists(trava)) << caso;
    std::error_code ec;
    fs::remove(trava, ec);
  }
#endif
}

TEST(SistemaOperacional, EscutaNaoDivideAPorta) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  asio::io_context io;
  tcp::acceptor primeiro(io);
  primeiro.open(tcp::v4());
  plataforma::preparar_escuta(static_cast<std::intptr_t>(primeiro.native_handle()));
  primeiro.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  primeiro.listen();
  const auto porta = primeiro.local_endpoint().port();
  // Another program that asks to share the address still cannot take the port.
  tcp::acceptor segundo(io);
  segundo.open(tcp::v4());
  segundo.set_option(tcp::acceptor::reuse_address(true));
  boost::system::error_code ec;
  segundo.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), porta), ec);
  EXPECT_TRUE(ec) << "a segunda escuta pegou a porta " << porta;
}

// A connection on 127.0.0.1: the listener, the client's end and the server's end.
struct ParLocal {
  apoio::Soquete escuta, cliente, servidor;
};
ParLocal par_local() {
  int porta = 0;
  const auto escuta = apoio::escutar_local(porta, 4);
  if (escuta == apoio::SEM_SOQUETE) return {escuta, apoio::SEM_SOQUETE, apoio::SEM_SOQUETE};
  const auto cliente = apoio::conectar_local(porta);
  return {escuta, cliente, apoio::aceitar_conexao(escuta)};
}

TEST(SistemaOperacional, SoqueteComPrazo) {
  const auto [escuta, cliente, servidor] = par_local();
  ASSERT_NE(escuta, apoio::SEM_SOQUETE);
  ASSERT_NE(servidor, apoio::SEM_SOQUETE);
  char buf[16];
  // Nothing comes: the wait ends near its deadline.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_THROW(plataforma::ler_com_prazo(servidor, buf, sizeof buf, 0.2), plataforma::PrazoSoquete);
  const auto passou = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(passou, 150ms);
  EXPECT_LT(passou, 5s);
  apoio::enviar(cliente, "oi");
  EXPECT_EQ(plataforma::ler_com_prazo(servidor, buf, sizeof buf, 5), 2u);
  EXPECT_EQ(std::string(buf, 2), "oi");
  plataforma::escrever_com_prazo(servidor, std::string(100000, 'x'), 5);
  std::size_t recebido = 0;
  while (recebido < 100000) {
    const long n = apoio::receber(cliente, buf, sizeof buf);
    ASSERT_GT(n, 0);
    recebido += static_cast<std::size_t>(n);
  }
  plataforma::encerrar_envio(servidor);
  EXPECT_EQ(apoio::receber(cliente, buf, sizeof buf), 0);  // the end of the stream
  apoio::fechar_soquete(cliente);
  EXPECT_EQ(plataforma::ler_com_prazo(servidor, buf, sizeof buf, 5), 0u);
  apoio::fechar_soquete(servidor);
  apoio::fechar_soquete(escuta);
}

// Room for a write is told without waiting: there while the peer reads, gone once it stops and
// the socket is full, back when it reads again.
TEST(SistemaOperacional, LugarParaEscreverSemEsperar) {
  const auto [escuta, cliente, servidor] = par_local();
  ASSERT_NE(escuta, apoio::SEM_SOQUETE);
  ASSERT_NE(servidor, apoio::SEM_SOQUETE);
  EXPECT_TRUE(plataforma::cabe_sem_esperar(servidor));
  const std::string bloco(1 << 16, 'x');
  std::size_t escritos = 0;
  for (int i = 0; i < 100000; ++i) {
    try {
      plataforma::escrever_com_prazo(servidor, bloco, 0.0);
      escritos += bloco.size();
    } catch (const plataforma::PrazoSoquete&) {
      break;
    }
  }
  ASSERT_GT(escritos, 0u);
  EXPECT_FALSE(plataforma::cabe_sem_esperar(servidor));
  std::vector<char> buf(1 << 16);
  bool voltou = false;
  for (int i = 0; i < 20000 && !voltou; ++i) {
    try {
      plataforma::ler_com_prazo(cliente, buf.data(), buf.size(), 0.05);
    } catch (const plataforma::PrazoSoquete&) {
    }
    voltou = plataforma::cabe_sem_esperar(servidor);
  }
  EXPECT_TRUE(voltou);
  // A socket whose other end is gone has no room to offer: the write that follows tells why.
  apoio::fechar_soquete(cliente);
  bool caiu = false;
  for (int i = 0; i < 2000 && !caiu; ++i) {
    try {
      plataforma::escrever_com_prazo(servidor, bloco, 5.0);
    } catch (const std::system_error&) {
      caiu = true;
    }
  }
  ASSERT_TRUE(caiu);
  EXPECT_FALSE(plataforma::cabe_sem_esperar(servidor));
  apoio::fechar_soquete(servidor);
  apoio::fechar_soquete(escuta);
}

TEST(SistemaOperacional, ProgramaDestacadoNaPastaPedidaSemHerdarNada) {
  apoio::PastaTemporaria pasta;
  const fs::path dir = pasta.caminho() / ACENTOS;
  fs::create_directories(dir);
  auto p = plataforma::lancar_destacado({apoio::CAMINHO_FILHO, "onde", (dir / "onde.txt").string()}, dir);
  ASSERT_TRUE(ate([&] { return p->codigo().has_value(); }, 20s));
  EXPECT_EQ(p->codigo(), 0);
  EXPECT_GT(p->pid(), 0);
  EXPECT_EQ(ler_tudo(dir / "onde.txt"), nucleo::texto_do_caminho(fs::canonical(dir)) + "\nnulo\n");
  // Not an existing folder: our own current folder.
  auto q = plataforma::lancar_destacado({apoio::CAMINHO_FILHO, "onde", (dir / "aqui.txt").string()}, dir / "nao");
  ASSERT_TRUE(ate([&] { return q->codigo().has_value(); }, 20s));
  EXPECT_EQ(ler_tudo(dir / "aqui.txt").substr(0, ler_tudo(dir / "aqui.txt").find('\n')),
            nucleo::texto_do_caminho(fs::current_path()));
  // The exit status comes back; a program that cannot start says why, never its arguments.
  auto r = plataforma::lancar_destacado({apoio::CAMINHO_FILHO, "sair", "7"}, {});
  ASSERT_TRUE(ate([&] { return r->codigo().has_value(); }, 20s));
  EXPECT_EQ(r->codigo(), 7);
  try {
    plataforma::lancar_destacado({(pasta.caminho() / "nao-existe" / "javaw").string(), "--accessToken", "SEGREDO"}, {});
    ADD_FAILURE() << "iniciou";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()).find("SEGREDO"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("javaw"), std::string::npos);
  }
}

TEST(SistemaOperacional, EsperarProcesso) {
  auto vivo = plataforma::lancar_destacado({apoio::CAMINHO_FILHO, "dormir", "30"}, {});
  auto t0 = std::chrono::steady_clock::now();
  plataforma::esperar_processo(std::to_string(vivo->pid()), 0.6);  // still running: the limit ends it
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 500ms);
  auto fim = plataforma::lancar_destacado({apoio::CAMINHO_FILHO, "sair", "0"}, {});
  ASSERT_TRUE(ate([&] { return fim->codigo().has_value(); }, 20s));
  t0 = std::chrono::steady_clock::now();
  plataforma::esperar_processo(std::to_string(fim->pid()), 20);
  plataforma::esperar_processo("não é número", 20);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);  // neither sat out its 20 s
  terminar(vivo->pid());
}

TEST(SistemaOperacional, ProcessoJavaComSeusArgumentos) {
  if (apoio::sob_wine())
    GTEST_SKIP() << apoio::WINE_SEM_LINHA_DE_OUTRO;
  apoio::PastaTemporaria pasta;
  fs::create_directories(pasta.caminho() / "bin");
#ifdef _WIN32
  const fs::path java = pasta.caminho() / "bin" / "javaw.exe";
#else
  const fs::path java = pasta.caminho() / "bin" / "java";
#endif
  // The tests' small program under a Java runtime's name, with a game client's arguments.
  fs::copy_file(apoio::CAMINHO_FILHO, java);
  const std::vector<std::string> args = {java.string(), "-cp", "a b.jar", "net.minecraft.client.main.Main",
                                         "--gameDir", (pasta.caminho() / ACENTOS).string(), "--accessToken", "x\"y"};
  auto jogo = plataforma::lancar_destacado(args, pasta.caminho());
  std::optional<plataforma::ProcessoJava> achado;
  ASSERT_TRUE(ate([&] {
    auto lista = plataforma::processos_java();
    if (lista)
      for (auto& p : *lista)
        if (p.pid == jogo->pid()) achado = p;
    return achado.has_value();
  }, 20s));
  EXPECT_EQ(achado->args, args);
  // No window of that process: nothing is asked, and it runs on.
  EXPECT_FALSE(plataforma::pedir_fechar_janela(jogo->pid()));
  EXPECT_FALSE(jogo->codigo());
  terminar(jogo->pid());
  EXPECT_TRUE(ate([&] { return jogo->codigo().has_value(); }, 20s));
}

#ifndef _WIN32
// Java processes that end while the list is read (the game closing, the launcher's helpers) fail
// the read of their command line: each is one process gone, never a failed listing.
TEST(SistemaOperacional, ListaDeJavaComProcessosTerminando) {
  apoio::PastaTemporaria pasta;
  const fs::path java = pasta.caminho() / "java";
  fs::create_symlink("/bin/sh", java);
  // A long command line is read in several pieces: the process can be gone between two of them.
  const std::string longo(60000, 'x');
  std::atomic<bool> fim{false};
  std::thread lancador([&] {
    for (int i = 0; i < 400; ++i) {
      auto p = plataforma::lancar_destacado({java.string(), "-c", ":", longo, longo, longo}, pasta.caminho());
      while (!p->codigo()) std::this_thread::yield();
    }
    fim = true;
  });
  int listas = 0, falhas = 0;
  std::string erro;
  while (!fim) {
    ++listas;
    try {
      if (!plataforma::processos_java()) ++falhas;
    } catch (const std::exception& e) {
      ++falhas;
      erro = e.what();
    }
  }
  lancador.join();
  EXPECT_GT(listas, 0);
  EXPECT_EQ(falhas, 0) << "de " << listas << " listas; " << erro;
}
#endif

// A test's machine in place of the system's list, on either system: the Java and the Wine program
// searches see exactly the processes of its folder (as /proc lays them out), in id order, and
// nothing of what really runs; without it, the system's list again.
TEST(SistemaOperacional, ProcessosDeUmaMaquinaDeTeste) {
  using namespace std::string_literals;
  apoio::PastaTemporaria pasta;
  const fs::path raiz = pasta.caminho() / "processos";
  auto processo = [&](const std::string& pid, const std::string& comm, const std::string& linha) {
    fs::create_directories(raiz / pid);
    std::ofstream(raiz / pid / "comm", std::ios::binary) << comm;
    std::ofstream(raiz / pid / "cmdline", std::ios::binary) << linha;
  };
  const std::string longo(9u << 20, 'x');  // past what a game's command line can be
  processo("300", "java\n", "/opt/jdk/bin/java\0-cp\0a b.jar\0net.minecraft.client.main.Main\0"s);
  processo("20", "javaw.exe\n", "C:\\Java\\bin\\javaw.exe\0--gameDir\0C:\\jogo\0"s);
  processo("21", "Streamer.bot.ex\n", "C:\\Streamer.bot\\Streamer.bot.exe\0"s);
  processo("22", "java\n", "");  // ended while listed
  processo("23", "java\n", longo);
  processo("self", "java\n", "/opt/jdk/bin/java\0"s);
  processo("24", "bash\n", "/bin/bash\0-c\0java\0"s);
  std::ofstream(raiz / "25") << "não é pasta";

  plataforma::ler_processos_de(raiz);
  EXPECT_TRUE(plataforma::processos_de_teste());
  EXPECT_EQ(plataforma::pasta_dos_processos(), raiz);
  const auto java = plataforma::processos_java();
  const auto wine = plataforma::programas_no_wine(plataforma::pasta_dos_processos());
  plataforma::ler_processos_de({});
  ASSERT_TRUE(java);
  ASSERT_EQ(java->size(), 2u);
  EXPECT_EQ((*java)[0].pid, 20);
  EXPECT_EQ((*java)[0].args, (std::vector<std::string>{"C:\\Java\\bin\\javaw.exe", "--gameDir", "C:\\jogo"}));
  EXPECT_EQ((*java)[1].pid, 300);
  EXPECT_EQ((*java)[1].args,
            (std::vector<std::string>{"/opt/jdk/bin/java", "-cp", "a b.jar", "net.minecraft.client.main.Main"}));
  EXPECT_EQ(wine, (std::vector<std::string>{"C:\\Java\\bin\\javaw.exe", "C:\\Streamer.bot\\Streamer.bot.exe"}));

  // Back to the system's list: none of the folder's processes.
  EXPECT_FALSE(plataforma::processos_de_teste());
  EXPECT_EQ(plataforma::pasta_dos_processos(), plataforma::pasta_do_kernel());
  if (const auto sistema = plataforma::processos_java()) {
    for (const auto& p : *sistema) EXPECT_NE(p.args.front(), "/opt/jdk/bin/java") << p.pid;
  }
}

TEST(SistemaOperacional, EsteProcesso) {
  const fs::path exe = plataforma::executavel_atual();
  EXPECT_TRUE(fs::is_regular_file(exe)) << exe;
  EXPECT_NE(exe.filename().string().find("testes_plataforma"), std::string::npos) << exe;
  auto primeira = plataforma::primeira_palavra_da_linha_de_comando();
  ASSERT_TRUE(primeira);
  EXPECT_NE(primeira->find("testes_plataforma"), std::string::npos) << *primeira;

  const auto fios = plataforma::fios_do_processo();
  ASSERT_FALSE(fios.empty());
  EXPECT_TRUE(fios.front().principal);
  EXPECT_EQ(std::count_if(fios.begin(), fios.end(), [](const auto& f) { return f.principal; }), 1);
  for (const auto& f : fios) EXPECT_FALSE(f.estado.empty());

  const auto pilha = plataforma::pilha_de_chamadas();
  ASSERT_GE(pilha.size(), 2u);
  for (const auto& q : pilha) EXPECT_FALSE(q.empty());
  EXPECT_GT(plataforma::segundos_desde_que_ligou().value_or(0), 0.0);
#ifdef _WIN32
  EXPECT_EQ(plataforma::descricao_do_sistema().rfind("Windows-", 0), 0u) << plataforma::descricao_do_sistema();
  EXPECT_GT(plataforma::build_do_windows().value_or(0), 0);
#else
  EXPECT_EQ(plataforma::descricao_do_sistema().rfind("Linux-", 0), 0u);
  EXPECT_FALSE(plataforma::build_do_windows());
#endif
}

// A thread's name reaches the system's list of the process's threads, which the freeze report
// reads: a short one whole, a long one cut to what Linux keeps without splitting a character.
TEST(SistemaOperacional, NomeDaThreadChegaAoSistema) {
  nucleo::nomear_no_sistema.store(+[](const std::string& n) { plataforma::nomear_fio_atual(n); });
  struct Caso {
    std::string nome;
    std::string visto;
  };
#ifdef _WIN32
  const std::vector<Caso> casos = {{"relatos", "relatos"},
                                   {"vigia-travou-do-laco", "vigia-travou-do-laco"},
                                   {"conexão-ção", "conexão-ção"}};
#else
  const std::vector<Caso> casos = {{"relatos", "relatos"},
                                   {"vigia-travou-do-laco", "vigia-travou-do"},
                                   // 14 bytes, then a two-byte "ç" the 15-byte cut would split.
                                   {"conexao-xxxxxxçã", "conexao-xxxxxx"}};
#endif
  std::promise<void> soltar;
  std::shared_future<void> solto = soltar.get_future().share();
  std::vector<std::thread> fios;
  std::atomic<int> prontos{0};
  for (const auto& c : casos)
    fios.push_back(nucleo::iniciar_thread(c.nome, [solto, &prontos] {
      ++prontos;
      solto.wait();
    }));
  EXPECT_TRUE(apoio::ate_que([&] { return prontos.load() >= static_cast<int>(casos.size()); }, std::chrono::milliseconds(5)))
      << prontos.load();
  const auto lista = plataforma::fios_do_processo();
  soltar.set_value();
  for (auto& f : fios) f.join();
  nucleo::nomear_no_sistema.store(nullptr);
  for (const auto& c : casos)
    EXPECT_EQ(std::count_if(lista.begin(), lista.end(), [&](const auto& f) { return f.nome == c.visto; }), 1) << c.nome;
}

TEST(SistemaOperacional, IconeDaBandejaAparecePedeEVai) {
  auto icone = plataforma::fabrica_icone_sistema()(
      "Vantiro-teste", plataforma::imagem_lisa(32, 32, 30, 30, 34, 255), "Vantiro - esperando entrar ao vivo",
      {{"Abrir o painel", [] {}, true, false}, {"", {}, false, true}, {"Fechar o programa", [] {}, false, false}});
  std::promise<std::string> fim;
  auto resultado = fim.get_future();
  std::thread t([&] {
    try {
      icone->rodar();
      fim.set_value("");
    } catch (const plataforma::IconeRecusado& e) {
      fim.set_value(e.what());
    }
  });
  icone->definir_dica("Vantiro - ao vivo há 3 min");
  icone->avisar("Rodando em segundo plano.", "Vantiro");
#ifdef _WIN32
  // The icon's hidden window exists while it runs.
  const bool apareceu = ate([] { return ::FindWindowW(L"VantiroBandeja", L"Vantiro-teste") != nullptr; }, 20s);
  if (!apareceu && resultado.wait_for(0s) == std::future_status::ready) {
    t.join();
    GTEST_SKIP() << "o sistema não aceitou o ícone (sem tela: " << resultado.get() << ")";
  }
  EXPECT_TRUE(apareceu);
#endif
  icone->esconder();
  icone->parar();
  ASSERT_EQ(resultado.wait_for(20s), std::future_status::ready);
  t.join();
  EXPECT_EQ(resultado.get(), "");
#ifdef _WIN32
  EXPECT_EQ(::FindWindowW(L"VantiroBandeja", L"Vantiro-teste"), nullptr);
#endif
}

}  // namespace
