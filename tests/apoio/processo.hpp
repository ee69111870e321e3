// Starts a real program for end-to-end tests: its own environment, its standard input, its
// output captured as it comes, and a stop that never leaves it behind.
#pragma once
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Windows has no SIGHUP nor SIGKILL; tests that name them compile there and skip before sending.
#ifdef _WIN32
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGKILL
#define SIGKILL 9
#endif
// A test about Ctrl+C or the console window being closed: Vantiro.exe is a Windows program without
// a console (it lives behind its tray icon), so neither can reach it.
#define PULAR_SEM_CONSOLE() \
  GTEST_SKIP() << "o Vantiro.exe não tem console no Windows: não recebe Ctrl+C nem o fechar da janela"
#else
#define PULAR_SEM_CONSOLE() static_cast<void>(0)
#endif

namespace apoio {

// A fresh temporary folder, removed with everything in it when the object goes.
class PastaTemporaria {
 public:
  PastaTemporaria();
  ~PastaTemporaria();
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

// The whole file as bytes; empty when it cannot be read. On Windows it is opened with every
// sharing, so the program can still move or remove it meanwhile.
std::string ler_arquivo(const std::filesystem::path& p);
// A text the program wrote with the system's line ending, with CR LF read as LF on Windows (as the
// program writes text files there, and Python in text mode), so one expectation serves both systems.
std::string como_lf(std::string texto);
// The whole file as como_lf reads it.
std::string ler_texto(const std::filesystem::path& p);
// The lines of a file that a writer puts in place whole (written aside, then renamed), once it is
// there; empty when it did not come within `segundos`.
std::vector<std::string> linhas_quando_vier(const std::filesystem::path& p, int segundos = 60);
// Copies a file over another. MinGW's std::filesystem refuses overwrite_existing with "File
// exists" on Windows: it takes any two files of one drive for the same file (no inode numbers).
void copiar_por_cima(const std::filesystem::path& de, const std::filesystem::path& para);
// Sets a file's or folder's modification time to the full precision of the file system (on
// Windows std::filesystem keeps only whole seconds and cannot change a folder's time).
void mudar_hora(const std::filesystem::path& p, std::filesystem::file_time_type quando);

class Processo {
 public:
  struct Opcoes {
    std::vector<std::string> argumentos;            // after the program path
    std::map<std::string, std::string> ambiente{};  // added to (or replacing) the inherited one
    std::vector<std::string> remover_ambiente{};    // inherited variables to drop
    std::filesystem::path pasta{};                  // working folder; empty: the current one
  };

  Processo(const std::string& programa, Opcoes opcoes);
  ~Processo();  // kills the program when it still runs
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  int pid() const { return pid_; }
  void escrever(std::string_view texto);  // to its standard input
  void fechar_entrada();
  // Sends the signal (Linux). Windows has no signals: SIGKILL and SIGTERM end the program at once
  // (exit status 1), and every other signal fails the test that sends it.
  void sinal(int numero);

  std::string saida() const;  // standard output so far
  std::string erros() const;  // standard error so far
  // Waits until the standard output (or error) holds the text; false when the time ran out.
  bool esperar_saida(std::string_view trecho, std::chrono::milliseconds limite) const;
  bool esperar_erros(std::string_view trecho, std::chrono::milliseconds limite) const;
  // The exit status (128 + signal when a signal ended it); empty when it still runs after the limit.
  std::optional<int> esperar(std::chrono::milliseconds limite);

 private:
  // Channels and the process are the system's own: descriptors on Linux, handles on Windows.
  void ler(std::intptr_t canal, std::string* destino);
  int pid_ = -1;
  std::intptr_t entrada_ = -1;
#ifdef _WIN32
  std::intptr_t alca_ = -1;  // the process
#endif
  std::optional<int> status_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::string saida_, erros_;
  int leitores_no_fim_ = 0;
  std::thread leitor_saida_, leitor_erros_;
};

// Ends the program as a person at its console does: Ctrl+C on Linux, the console command "sair"
// on Windows, where there is no console to press Ctrl+C in.
void pedir_para_sair(Processo& p);

#ifdef _WIN32
// Processes the test did not start itself (a copy a restart started, which runs apart from it):
// the running children of `pai` whose executable has the file name of `programa`.
std::vector<long> filhos_de(long pai, const std::string& programa);
// The process has ended, or is no longer there to open.
bool processo_terminou(long pid);
// What taskkill without /F does: a WM_CLOSE to each of the process's top-level windows (hidden
// ones too); how many got it.
int fechar_como_taskkill(long pid);
// Ends the process at once (TerminateProcess).
void matar_processo(long pid);

// The tests that make the program's own windows or look for them take turns, across the test
// processes of a run: they share one desktop, where the program finds its windows by class alone.
class VezDasJanelas {
 public:
  VezDasJanelas();
  ~VezDasJanelas();
  VezDasJanelas(const VezDasJanelas&) = delete;
  VezDasJanelas& operator=(const VezDasJanelas&) = delete;

 private:
  void* mutex_ = nullptr;
};
#endif

// Ends at once every program running from a file below `pasta` (copies that a swapper or a
// restart started, which run apart from the test, wherever a swap moved their folder); waits for
// each to be gone. How many were ended.
int encerrar_programas_em(const std::filesystem::path& pasta);

// The machine the real program sees in a test: a folder of this test process, made at its first
// use and removed when the process ends, holding the processes the program's searches find
// (QZV_MAQUINA_TESTE: `processos`, laid out as Linux's /proc; none until the test adds one) and the
// user's folder `casa` (HOME; on Windows USERPROFILE, with APPDATA and LOCALAPPDATA inside it and
// the program folders beside it). A Streamer.bot, TikFinity or game running or installed on the
// machine that runs the tests changes nothing. opcoes_vantiro points the program at it.
class MaquinaDoTeste {
 public:
  MaquinaDoTeste();
  const std::filesystem::path& raiz() const { return pasta_.caminho(); }
  std::filesystem::path casa() const { return raiz() / "casa"; }
  // A process running on it, as the searches list it: `nome` the name the system gives the
  // program (Linux's comm), `args` its command line, args[0] the program.
  void processo(long pid, const std::string& nome, const std::vector<std::string>& args) const;
  // The environment that makes it the program's machine.
  std::map<std::string, std::string> ambiente() const;

 private:
  PastaTemporaria pasta_;
};
const MaquinaDoTeste& maquina_do_teste();

// The real vantiro of this build with QZV_PASTA_DADOS set to the given folder, a lock port of its
// own (QZV_PORTA_TRAVA), no browser and this test's machine (maquina_do_teste).
Processo::Opcoes opcoes_vantiro(const std::filesystem::path& pasta_dados,
                                std::vector<std::string> argumentos = {});
inline constexpr const char* CAMINHO_VANTIRO = VANTIRO_BIN;
// The tests' own small program (tests/apoio/filho/).
inline constexpr const char* CAMINHO_FILHO = VANTIRO_FILHO;

// The machine's node and python3 as the build found them (empty when it has none): the tests run
// them by that path, whatever comes first on the PATH. A Windows build has none of its own.
inline std::string achado_na_maquina(std::string caminho) { return caminho.ends_with("-NOTFOUND") ? "" : caminho; }
#ifdef VANTIRO_PYTHON_DA_MAQUINA
inline std::string node_da_maquina() { return achado_na_maquina(VANTIRO_NODE_DA_MAQUINA); }
inline std::string python_da_maquina() { return achado_na_maquina(VANTIRO_PYTHON_DA_MAQUINA); }
#else
inline std::string node_da_maquina() { return {}; }
inline std::string python_da_maquina() { return {}; }
#endif

// The same program on a clock the test moves forward (tests/relogio): see SaltosDoRelogio.
inline constexpr const char* CAMINHO_VANTIRO_RELOGIO = VANTIRO_BIN_RELOGIO;

// The FIFO through which a test jumps the clock of the CAMINHO_VANTIRO_RELOGIO it starts: made in
// `pasta`, named in the program's environment by preparar(); each saltar() moves the program's
// clock forward at once (its timers due by then fire), while real input keeps real time.
class SaltosDoRelogio {
 public:
  explicit SaltosDoRelogio(const std::filesystem::path& pasta);
  ~SaltosDoRelogio();
  SaltosDoRelogio(const SaltosDoRelogio&) = delete;
  SaltosDoRelogio& operator=(const SaltosDoRelogio&) = delete;
  void preparar(Processo::Opcoes& o) const;
  void saltar(double segundos);
  // Jumps `passo` at a time, waiting up to a second of real time after the program took each, until
  // `pronto` (at most `vezes` jumps): a jump made just before the program armed the wait it was
  // meant for moves nothing, and the next one does.
  bool saltar_ate(const std::function<bool()>& pronto, double passo, int vezes = 20);
  // On a stopped clock (parar): jumps `segundos` and returns once the program's loops that sleep
  // `passo` between their turns (the chat modes' queues sleep modulos::modo_fila::PASSO_S) have
  // each taken the turn the jump gave them, what the turn sent and waited for included: what that
  // turn did not do, it will not do. False: not within `prazo`.
  bool saltar_voltas(double segundos, double passo, std::chrono::seconds prazo = std::chrono::seconds(120));
  // The program's clock stands still, or goes on from where it stood; each returns once the
  // program has done it (false: not within `prazo`, the program never read it).
  bool parar(std::chrono::seconds prazo = std::chrono::seconds(120));
  bool seguir(std::chrono::seconds prazo = std::chrono::seconds(120));

 private:
  void escrever(const std::string& linha);
  bool esperar_feitas(std::chrono::seconds prazo) const;  // every line written so far done
  std::filesystem::path caminho_;
  int fd_ = -1;
  std::size_t escritas_ = 0;
};

}  // namespace apoio
