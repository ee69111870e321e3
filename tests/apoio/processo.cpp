#include "apoio/processo.hpp"
#include "apoio/novas_tentativas.hpp"
#include "apoio/wine.hpp"

#include "pares/servidor_http.hpp"

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <cwctype>

#include "nucleo/texto.hpp"
#include "plataforma/sondas_pc.hpp"
#include "plataforma/windows/utf16.hpp"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace apoio {

namespace {

// The inherited variables a started program still gets: what finds programs and libraries, the
// language and time zone the test run chose, the temporary folder, the sanitizers' and coverage
// settings, the browser the scripts drive, Wine's own and the system's basics on Windows.
// Everything else the program sees is set by the test: a developer's QZV_PASTA_MINECRAFT, a
// DISPLAY, a proxy or a home folder of the machine never reach it.
bool passa_para_o_programa(std::string_view nome) {
  static constexpr std::string_view SEMPRE[] = {
      "PATH", "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "TZ", "TMPDIR", "TEMP", "TMP",
      "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "MSAN_OPTIONS",
      "ASAN_SYMBOLIZER_PATH", "LLVM_PROFILE_FILE", "GCOV_PREFIX", "GCOV_PREFIX_STRIP", "CHROMIUM",
#ifdef _WIN32
      "SystemRoot", "windir", "SystemDrive", "ComSpec", "PATHEXT", "NUMBER_OF_PROCESSORS", "OS",
      "PROCESSOR_ARCHITECTURE", "PROCESSOR_IDENTIFIER", "PROCESSOR_LEVEL", "PROCESSOR_REVISION", "COMPUTERNAME",
      "USERNAME", "USERDOMAIN", "ALLUSERSPROFILE", "CommonProgramFiles", "CommonProgramFiles(x86)",
      "CommonProgramW6432", "ProgramW6432", "PUBLIC",
#endif
  };
  auto igual = [](std::string_view a, std::string_view b) {
#ifdef _WIN32
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
#else
    return a == b;
#endif
  };
  for (const auto s : SEMPRE)
    if (igual(nome, s)) return true;
  // Wine's own (its prefix, its loader and folders) and, on Windows, the current folder of each
  // drive ("=C:").
  if (nome.size() >= 4 && igual(nome.substr(0, 4), "WINE")) return true;
#ifdef _WIN32
  if (nome.starts_with('=')) return true;
#endif
  return false;
}

}  // namespace

PastaTemporaria::PastaTemporaria() {
  std::random_device rd;
  std::mt19937_64 g(rd());
  const auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    // Letters only: a problem report masks a run of digits in a path as a phone or a CPF, and a
    // folder of the test's would then differ between two runs of the same live.
    std::string nome = "vantiro-teste-";
    for (std::uint64_t v = g(), i = 0; i < 12; ++i, v >>= 4) nome += static_cast<char>('a' + (v & 0xF));
    std::error_code ec;
    if (std::filesystem::create_directory(base / nome, ec)) {
      caminho_ = base / nome;
      return;
    }
  }
  throw std::runtime_error("não consegui criar uma pasta temporária");
}

std::string ler_arquivo(const std::filesystem::path& p) {
#ifdef _WIN32
  // Opened as the program's own files are shared: a test polling the diary must not keep the
  // program from moving it away (a stream's open allows no rename while it is open).
  HANDLE h = ::CreateFileW(p.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string r;
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) r.append(buf, n);
  ::CloseHandle(h);
  return r;
#else
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
#endif
}

std::string como_lf(std::string texto) {
#ifdef _WIN32
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i)
    if (!(texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n')) r += texto[i];
  return r;
#else
  return texto;
#endif
}

std::string ler_texto(const std::filesystem::path& p) { return como_lf(ler_arquivo(p)); }

std::vector<std::string> linhas_quando_vier(const std::filesystem::path& p, int segundos) {
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  std::error_code ec;
  while (!std::filesystem::exists(p, ec)) {
    if (std::chrono::steady_clock::now() >= prazo) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> linhas;
  const std::string texto = ler_texto(p);
  std::size_t de = 0;
  for (std::size_t ate; (ate = texto.find('\n', de)) != std::string::npos; de = ate + 1)
    linhas.push_back(texto.substr(de, ate - de));
  return linhas;
}

void copiar_por_cima(const std::filesystem::path& de, const std::filesystem::path& para) {
  std::error_code ec;
  std::filesystem::remove(para, ec);
  std::filesystem::copy_file(de, para);
}

void mudar_hora(const std::filesystem::path& p, std::filesystem::file_time_type quando) {
#ifdef _WIN32
  // Hundreds of nanoseconds since 1601, the Unix epoch 11,644,473,600 seconds later.
  const auto desde_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(quando).time_since_epoch());
  const auto desde_1601 = static_cast<std::uint64_t>(desde_1970.count() / 100 + 116'444'736'000'000'000LL);
  FILETIME ft{static_cast<DWORD>(desde_1601), static_cast<DWORD>(desde_1601 >> 32)};
  HANDLE h = ::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool ok = h != INVALID_HANDLE_VALUE && ::SetFileTime(h, nullptr, nullptr, &ft);
  const DWORD erro = ::GetLastError();
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  if (!ok)
    throw std::filesystem::filesystem_error("não consegui mudar a hora", p,
                                            std::error_code(static_cast<int>(erro), std::system_category()));
#else
  std::filesystem::last_write_time(p, quando);
#endif
}

PastaTemporaria::~PastaTemporaria() {
  std::error_code ec;
  std::filesystem::remove_all(caminho_, ec);
}

#ifdef _WIN32

namespace {

struct MenorSemCaixa {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
      return std::towupper(x) < std::towupper(y);
    });
  }
};

// The inherited environment with the test's changes (names compared without case, as Windows
// does), as the block CreateProcessW takes.
std::wstring bloco_de_ambiente(const Processo::Opcoes& opcoes) {
  std::map<std::wstring, std::wstring, MenorSemCaixa> amb;
  wchar_t* todos = ::GetEnvironmentStringsW();
  for (const wchar_t* e = todos; e && *e; e += std::wcslen(e) + 1) {
    std::wstring_view par(e);
    auto igual = par.find(L'=', 1);  // names like "=C:" start with the sign
    if (igual == std::wstring_view::npos) continue;
    std::wstring nome(par.substr(0, igual));
    if (passa_para_o_programa(plataforma::win::estreito(nome))) amb[nome] = std::wstring(par.substr(igual + 1));
  }
  if (todos) ::FreeEnvironmentStringsW(todos);
  for (const auto& nome : opcoes.remover_ambiente) amb.erase(plataforma::win::largo(nome));
  for (const auto& [k, v] : opcoes.ambiente) amb[plataforma::win::largo(k)] = plataforma::win::largo(v);
  std::wstring bloco;
  for (const auto& [k, v] : amb) {
    bloco += k + L"=" + v;
    bloco.push_back(L'\0');
  }
  bloco.push_back(L'\0');
  return bloco;
}

// A pipe whose child end is inherited and whose parent end is not.
void tubo(HANDLE& leitura, HANDLE& escrita, bool filho_le) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!::CreatePipe(&leitura, &escrita, &sa, 0)) throw std::runtime_error("CreatePipe falhou");
  ::SetHandleInformation(filho_le ? escrita : leitura, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

Processo::Processo(const std::string& programa, Opcoes opcoes) {
  std::vector<std::string> args{programa};
  args.insert(args.end(), opcoes.argumentos.begin(), opcoes.argumentos.end());
  const std::wstring linha = plataforma::win::linha_de_comando(args);
  std::wstring amb = bloco_de_ambiente(opcoes);
  const std::wstring exe = plataforma::win::largo(programa);
  const std::wstring pasta = opcoes.pasta.empty() ? std::wstring() : opcoes.pasta.native();
  HANDLE in_w = nullptr, out_r = nullptr, err_r = nullptr;
  PROCESS_INFORMATION pi{};
  // Each try has pipes of its own, so nothing a failed start may have left behind can hold the
  // next one's open; CreateProcessW may write into the command line, so each gets a fresh copy.
  auto tentar = [&]() -> unsigned long {
    HANDLE in_r, out_w, err_w;
    tubo(in_r, in_w, true);
    tubo(out_r, out_w, false);
    tubo(err_r, err_w, false);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    std::wstring l = linha;
    const BOOL ok = ::CreateProcessW(exe.c_str(), l.data(), nullptr, nullptr, TRUE,
                                     CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, amb.data(),
                                     pasta.empty() ? nullptr : pasta.c_str(), &si, &pi);
    const DWORD erro = ok ? 0 : ::GetLastError();
    ::CloseHandle(in_r);
    ::CloseHandle(out_w);
    ::CloseHandle(err_w);
    if (!ok) {
      ::CloseHandle(in_w);
      ::CloseHandle(out_r);
      ::CloseHandle(err_r);
    }
    return erro;
  };
  if (const DWORD erro = iniciar_com_novas_tentativas(tentar, inicio_falhou_de_passagem))
    throw std::runtime_error(
        "CreateProcessW falhou: " + plataforma::win::mensagem_do_erro(erro) +
        (inicio_falhou_de_passagem(erro) ? " (" + std::to_string(VEZES_DO_INICIO) + " vezes)" : std::string()));
  ::CloseHandle(pi.hThread);
  pid_ = static_cast<int>(pi.dwProcessId);
  alca_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
  entrada_ = reinterpret_cast<std::intptr_t>(in_w);
  leitor_saida_ = std::thread([this, c = reinterpret_cast<std::intptr_t>(out_r)] { ler(c, &saida_); });
  leitor_erros_ = std::thread([this, c = reinterpret_cast<std::intptr_t>(err_r)] { ler(c, &erros_); });
}

Processo::~Processo() {
  if (!status_) {
    ::TerminateProcess(reinterpret_cast<HANDLE>(alca_), 1);
    esperar(std::chrono::seconds(10));
  }
  fechar_entrada();
  if (leitor_saida_.joinable()) leitor_saida_.join();
  if (leitor_erros_.joinable()) leitor_erros_.join();
  ::CloseHandle(reinterpret_cast<HANDLE>(alca_));
}

void Processo::ler(std::intptr_t canal, std::string* destino) {
  HANDLE h = reinterpret_cast<HANDLE>(canal);
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr) || n == 0) break;
    {
      std::lock_guard lk(m_);
      destino->append(buf, n);
    }
    cv_.notify_all();
  }
  ::CloseHandle(h);
  {
    std::lock_guard lk(m_);
    ++leitores_no_fim_;
  }
  cv_.notify_all();
}

void Processo::escrever(std::string_view texto) {
  while (!texto.empty()) {
    DWORD n = 0;
    if (entrada_ == -1 || !::WriteFile(reinterpret_cast<HANDLE>(entrada_), texto.data(),
                                       static_cast<DWORD>(texto.size()), &n, nullptr) || n == 0)
      throw std::runtime_error("não foi possível escrever na entrada do programa");
    texto.remove_prefix(n);
  }
}

void Processo::fechar_entrada() {
  if (entrada_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(entrada_));
  entrada_ = -1;
}

void Processo::sinal(int numero) {
  if (numero != SIGTERM && numero != 9)
    throw std::logic_error("o Windows não tem o sinal " + std::to_string(numero));
  if (!status_) ::TerminateProcess(reinterpret_cast<HANDLE>(alca_), 1);
}

std::optional<int> Processo::esperar(std::chrono::milliseconds limite) {
  if (status_) return status_;
  const auto ms = limite.count() < 0 ? 0 : limite.count();
  if (::WaitForSingleObject(reinterpret_cast<HANDLE>(alca_), static_cast<DWORD>(ms)) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD c = 0;
  ::GetExitCodeProcess(reinterpret_cast<HANDLE>(alca_), &c);
  status_ = static_cast<int>(c);
  std::unique_lock lk(m_);
  cv_.wait_for(lk, std::chrono::seconds(10), [&] { return leitores_no_fim_ == 2; });
  return status_;
}

std::vector<long> filhos_de(long pai, const std::string& programa) {
  std::vector<long> r;
  const auto todos = plataforma::processos_do_computador();
  if (!todos) return r;
  const std::string nome = nucleo::minusculas(std::filesystem::path(programa).filename().string());
  for (const auto& e : *todos)
    if (static_cast<long>(e.pai) == pai && nucleo::minusculas(e.exe) == nome && !processo_terminou(e.pid))
      r.push_back(static_cast<long>(e.pid));
  return r;
}

bool processo_terminou(long pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return true;
  const bool fim = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return fim;
}

int fechar_como_taskkill(long pid) {
  struct Alvo {
    DWORD pid;
    int fechadas = 0;
  } alvo{static_cast<DWORD>(pid)};
  ::EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* a = reinterpret_cast<Alvo*>(l);
        DWORD dono = 0;
        ::GetWindowThreadProcessId(h, &dono);
        if (dono == a->pid && ::PostMessageW(h, WM_CLOSE, 0, 0)) ++a->fechadas;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&alvo));
  return alvo.fechadas;
}

void matar_processo(long pid) {
  if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    ::TerminateProcess(h, 1);
    ::CloseHandle(h);
  }
}

int encerrar_programas_em(const std::filesystem::path& pasta) {
  std::error_code ec;
  const std::string prefixo = nucleo::minusculas(std::filesystem::weakly_canonical(pasta, ec).string() + "\\");
  const auto todos = plataforma::processos_do_computador();
  int n = 0;
  for (const auto& e : todos ? *todos : std::vector<plataforma::EntradaDeProcesso>{}) {
    if (e.pid == ::GetCurrentProcessId()) continue;
    const std::string exe = nucleo::minusculas(plataforma::caminho_do_processo(e.pid));
    if (exe.empty() || exe.rfind(prefixo, 0) != 0) continue;
    if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.pid)) {
      ::TerminateProcess(h, 1);
      ::WaitForSingleObject(h, 10000);
      ::CloseHandle(h);
      ++n;
    }
  }
  return n;
}

VezDasJanelas::VezDasJanelas() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\Vantiro-testes-janelas-proprias")) {
  // One that its holder left by ending (WAIT_ABANDONED) is ours as well.
  if (mutex_) ::WaitForSingleObject(mutex_, INFINITE);
}

VezDasJanelas::~VezDasJanelas() {
  if (!mutex_) return;
  ::ReleaseMutex(mutex_);
  ::CloseHandle(mutex_);
}

#else

Processo::Processo(const std::string& programa, Opcoes opcoes) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe falhou");

  std::map<std::string, std::string> amb;
  for (char** e = environ; *e; ++e) {
    std::string_view par(*e);
    auto igual = par.find('=');
    if (igual != std::string_view::npos && passa_para_o_programa(par.substr(0, igual)))
      amb[std::string(par.substr(0, igual))] = std::string(par.substr(igual + 1));
  }
  for (const auto& nome : opcoes.remover_ambiente) amb.erase(nome);
  for (const auto& [k, v] : opcoes.ambiente) amb[k] = v;
  std::vector<std::string> textos_amb;
  for (const auto& [k, v] : amb) textos_amb.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& t : textos_amb) envp.push_back(t.data());
  envp.push_back(nullptr);

  std::vector<std::string> textos_arg{programa};
  textos_arg.insert(textos_arg.end(), opcoes.argumentos.begin(), opcoes.argumentos.end());
  std::vector<char*> argv;
  for (auto& t : textos_arg) argv.push_back(t.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, in[0], 0);
  posix_spawn_file_actions_adddup2(&acoes, out[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, err[1], 2);
  if (!opcoes.pasta.empty()) posix_spawn_file_actions_addchdir_np(&acoes, opcoes.pasta.c_str());
  pid_t pid = -1;
  int r = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (r != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error(std::string("posix_spawn falhou: ") + std::strerror(r));
  }
  pid_ = pid;
  entrada_ = in[1];
  leitor_saida_ = std::thread([this, fd = out[0]] { ler(fd, &saida_); });
  leitor_erros_ = std::thread([this, fd = err[0]] { ler(fd, &erros_); });
}

Processo::~Processo() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    esperar(std::chrono::seconds(10));
  }
  fechar_entrada();
  if (leitor_saida_.joinable()) leitor_saida_.join();
  if (leitor_erros_.joinable()) leitor_erros_.join();
}

void Processo::ler(std::intptr_t canal, std::string* destino) {
  const int fd = static_cast<int>(canal);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    {
      std::lock_guard lk(m_);
      destino->append(buf, static_cast<std::size_t>(n));
    }
    cv_.notify_all();
  }
  ::close(fd);
  {
    std::lock_guard lk(m_);
    ++leitores_no_fim_;
  }
  cv_.notify_all();
}

void Processo::escrever(std::string_view texto) {
  while (!texto.empty()) {
    ssize_t n = ::write(static_cast<int>(entrada_), texto.data(), texto.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("não foi possível escrever na entrada do programa");
    texto.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Processo::fechar_entrada() {
  if (entrada_ >= 0) ::close(static_cast<int>(entrada_));
  entrada_ = -1;
}

void Processo::sinal(int numero) {
  if (!status_) ::kill(pid_, numero);
}

std::optional<int> Processo::esperar(std::chrono::milliseconds limite) {
  if (status_) return status_;
  auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // Let the readers drain what the program wrote before it ended (a child it left behind
      // may keep the pipes open, so this wait is bounded).
      std::unique_lock lk(m_);
      cv_.wait_for(lk, std::chrono::seconds(10), [&] { return leitores_no_fim_ == 2; });
      return status_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= fim) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int encerrar_programas_em(const std::filesystem::path& pasta) {
  std::error_code ec;
  const std::string prefixo = std::filesystem::weakly_canonical(pasta, ec).string() + "/";
  int n = 0;
  for (const auto& d : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string nome = d.path().filename().string();
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(nome));
    if (pid == ::getpid()) continue;
    std::error_code e2;
    const std::string exe = std::filesystem::read_symlink(d.path() / "exe", e2).string();
    if (e2 || exe.rfind(prefixo, 0) != 0) continue;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);  // ours or not: a child is reaped, another's ends on its own
    for (int i = 0; i < 1000 && ::kill(pid, 0) == 0; ++i) {
      std::ifstream st("/proc/" + nome + "/stat");
      std::string linha;
      std::getline(st, linha);
      const auto p = linha.rfind(')');
      if (p == std::string::npos || p + 2 >= linha.size() || linha[p + 2] == 'Z') break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ++n;
  }
  return n;
}

#endif

std::string Processo::saida() const {
  std::lock_guard lk(m_);
  return saida_;
}

std::string Processo::erros() const {
  std::lock_guard lk(m_);
  return erros_;
}

bool Processo::esperar_saida(std::string_view trecho, std::chrono::milliseconds limite) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, limite, [&] { return saida_.find(trecho) != std::string::npos; });
}

bool Processo::esperar_erros(std::string_view trecho, std::chrono::milliseconds limite) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, limite, [&] { return erros_.find(trecho) != std::string::npos; });
}

void pedir_para_sair(Processo& p) {
#ifdef _WIN32
  p.escrever("sair\n");
#else
  p.sinal(SIGINT);
#endif
}

MaquinaDoTeste::MaquinaDoTeste() {
  std::filesystem::create_directories(raiz() / "processos");
  std::filesystem::create_directories(casa());
}

void MaquinaDoTeste::processo(long pid, const std::string& nome, const std::vector<std::string>& args) const {
  const auto pasta = raiz() / "processos" / std::to_string(pid);
  std::filesystem::create_directories(pasta);
  std::string linha;
  for (const auto& a : args) linha += a + '\0';
  // Whole before the program can look: each file is written aside and then renamed into place.
  for (const auto& [arquivo, texto] : {std::pair{"comm", nome + "\n"}, std::pair{"cmdline", linha}}) {
    const auto tmp = pasta / (std::string(arquivo) + ".tmp");
    std::ofstream(tmp, std::ios::binary) << texto;
    std::filesystem::rename(tmp, pasta / arquivo);
  }
}

std::map<std::string, std::string> MaquinaDoTeste::ambiente() const {
  std::map<std::string, std::string> a{{"QZV_MAQUINA_TESTE", raiz().string()}};
#ifdef _WIN32
  a["USERPROFILE"] = casa().string();
  a["APPDATA"] = (casa() / "AppData" / "Roaming").string();
  a["LOCALAPPDATA"] = (casa() / "AppData" / "Local").string();
  a["ProgramFiles"] = (raiz() / "Program Files").string();
  a["ProgramFiles(x86)"] = (raiz() / "Program Files (x86)").string();
  a["ProgramData"] = (raiz() / "ProgramData").string();
#else
  a["HOME"] = casa().string();
#endif
  return a;
}

const MaquinaDoTeste& maquina_do_teste() {
  static const MaquinaDoTeste m;
  return m;
}

Processo::Opcoes opcoes_vantiro(const std::filesystem::path& pasta_dados,
                                std::vector<std::string> argumentos) {
  Processo::Opcoes o;
  o.argumentos = std::move(argumentos);
  o.ambiente = maquina_do_teste().ambiente();
#ifndef _WIN32
  // The folders below the home, not the machine's own (nor a Windows folder named in this one's
  // environment).
  o.remover_ambiente = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",     "XDG_CACHE_HOME",   "APPDATA",
                        "LOCALAPPDATA",    "ProgramFiles",      "ProgramFiles(x86)", "ProgramData"};
#endif
  o.ambiente["QZV_PASTA_DADOS"] = pasta_dados.string();
  // A lock port of its own, so copies started by tests running side by side never see each other
  // as "another copy"; and never a browser window.
  o.ambiente["QZV_PORTA_TRAVA"] = std::to_string(pares::porta_livre());
  o.ambiente["LUMASTREX_SEM_NAVEGADOR"] = "1";
  // Nothing leaves this machine: a request to any outside address (the default gift-list host,
  // for one) goes to a proxy port where nobody listens and fails at once; local peers are direct.
  const std::string morto = "http://127.0.0.1:" + std::to_string(pares::porta_livre());
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    o.ambiente[v] = morto;
  o.ambiente["no_proxy"] = o.ambiente["NO_PROXY"] = "127.0.0.1,localhost";
  return o;
}

#ifdef _WIN32
// The clock's jumps travel through a FIFO, which Windows does not have: the suites that move the
// program's clock run on Linux only, and say so here instead of hanging.
SaltosDoRelogio::SaltosDoRelogio(const std::filesystem::path& pasta) : caminho_(pasta / "saltos.fifo") {
  throw std::runtime_error(WINDOWS_SEM_FIFO);
}

SaltosDoRelogio::~SaltosDoRelogio() = default;

void SaltosDoRelogio::preparar(Processo::Opcoes&) const {}

void SaltosDoRelogio::saltar(double) {}

void SaltosDoRelogio::escrever(const std::string&) {}
#else
SaltosDoRelogio::SaltosDoRelogio(const std::filesystem::path& pasta) : caminho_(pasta / "saltos.fifo") {
  if (::mkfifo(caminho_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo: " + std::string(std::strerror(errno)));
  // Read and write: the open never waits for the program, and what is written waits in the FIFO
  // until the program reads it.
  fd_ = ::open(caminho_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("open fifo: " + std::string(std::strerror(errno)));
}

SaltosDoRelogio::~SaltosDoRelogio() {
  if (fd_ >= 0) ::close(fd_);
}

void SaltosDoRelogio::preparar(Processo::Opcoes& o) const { o.ambiente["VANTIRO_TESTE_SALTOS"] = caminho_.string(); }

void SaltosDoRelogio::saltar(double segundos) { escrever(std::to_string(segundos)); }

void SaltosDoRelogio::escrever(const std::string& linha) {
  const std::string l = linha + "\n";
  if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
    throw std::runtime_error("write fifo: " + std::string(std::strerror(errno)));
  ++escritas_;
}
#endif

bool SaltosDoRelogio::saltar_voltas(double segundos, double passo, std::chrono::seconds prazo) {
  escrever("voltas " + std::to_string(segundos) + " " + std::to_string(passo));
  return esperar_feitas(prazo);
}

bool SaltosDoRelogio::parar(std::chrono::seconds prazo) {
  escrever("parar");
  return esperar_feitas(prazo);
}

bool SaltosDoRelogio::seguir(std::chrono::seconds prazo) {
  escrever("seguir");
  return esperar_feitas(prazo);
}

bool SaltosDoRelogio::esperar_feitas(std::chrono::seconds prazo) const {
  const std::filesystem::path feito = caminho_.string() + ".feito";
  const auto fim = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    std::ifstream f(feito);
    std::size_t n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    if (n >= escritas_) return true;
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool SaltosDoRelogio::saltar_ate(const std::function<bool()>& pronto, double passo, int vezes) {
  for (int i = 0; i < vezes; ++i) {
    if (pronto()) return true;
    saltar(passo);
    // The second for the program to act starts once it took the jump: on a loaded machine the
    // reading of the jump alone may take most of it.
    esperar_feitas(std::chrono::seconds(10));
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < fim) {
      if (pronto()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return pronto();
}

}  // namespace apoio
