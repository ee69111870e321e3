// The swapper's system side on Linux. Linux lets a running program's folder be renamed where
// Windows holds it, so a folder counts as held here while a running program's executable lies in
// it: the swap then waits as it would on Windows instead of moving the program away under itself.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "trocador/sistema.hpp"

extern char** environ;

namespace trocador {

namespace {

namespace fs = std::filesystem;

Falha falha_c(int e) {
  Falha f;
  f.erro_c = e;
  const char* nome = strerrorname_np(e);
  f.tipo = nome ? nome : "erro " + std::to_string(e);
  f.mensagem = std::strerror(e);
  return f;
}

// Program folders hold ordinary files a few levels deep; a deeper tree is not one of ours.
constexpr int PROFUNDIDADE_ARVORE = 64;

bool escrever_tudo(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Whether a running program's executable lies inside `pasta`.
bool pasta_em_uso(const std::string& pasta) {
  std::error_code ec;
  fs::path real = fs::canonical(pasta, ec);
  if (ec) return false;
  const std::string prefixo = real.string() + "/";
  DIR* d = ::opendir("/proc");
  if (!d) return false;
  bool em_uso = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    char ligacao[300], destino[PATH_MAX];
    std::snprintf(ligacao, sizeof ligacao, "/proc/%s/exe", e->d_name);
    ssize_t n = ::readlink(ligacao, destino, sizeof destino - 1);
    if (n <= 0) continue;
    if (std::string_view(destino, static_cast<std::size_t>(n)).substr(0, prefixo.size()) == prefixo) {
      em_uso = true;
      break;
    }
  }
  ::closedir(d);
  return em_uso;
}

Falha pasta_segura() {
  Falha f = falha_c(EBUSY);
  f.mensagem = "a pasta está em uso por um programa aberto";
  return f;
}

// The first failure is kept; the rest of the tree is still tried.
std::optional<Falha> remover(const fs::path& p, int profundidade) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  if (ec || !fs::exists(st)) return std::nullopt;
  std::optional<Falha> primeira;
  if (fs::is_directory(st) && profundidade < PROFUNDIDADE_ARVORE) {
    for (fs::directory_iterator i(p, ec), fim; !ec && i != fim; i.increment(ec))
      if (auto f = remover(i->path(), profundidade + 1); f && !primeira) primeira = f;
    if (ec && !primeira) primeira = falha_c(ec.value());
  }
  fs::remove(p, ec);
  if (ec && !primeira) primeira = falha_c(ec.value());
  return primeira;
}

std::optional<Falha> copiar_arquivo(const std::string& origem, const std::string& destino, const struct stat& st) {
  int de = ::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (de < 0) return falha_c(errno);
  int para = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
  if (para < 0) {
    int e = errno;
    ::close(de);
    return falha_c(e);
  }
  std::optional<Falha> f;
  char b[1 << 16];
  for (;;) {
    ssize_t n = ::read(de, b, sizeof b);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f = falha_c(errno);
      break;
    }
    if (n == 0) break;
    if (!escrever_tudo(para, b, static_cast<std::size_t>(n))) {
      f = falha_c(errno);
      break;
    }
  }
  if (!f) {
    struct timespec tempos[2] = {st.st_atim, st.st_mtim};
    ::futimens(para, tempos);
    if (::fsync(para) != 0) f = falha_c(errno);
  }
  if (::close(para) != 0 && !f) f = falha_c(errno);
  ::close(de);
  return f;
}

void sincronizar_pasta(const std::string& pasta) {
  int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A link is copied as what it points to; special files (pipes, devices) are left out: a program
// folder holds none, and opening a pipe would hang the swap.
std::optional<Falha> copiar(const std::string& origem, const std::string& destino, int profundidade) {
  if (profundidade > PROFUNDIDADE_ARVORE) return falha_c(ELOOP);
  struct stat st {};
  if (::stat(origem.c_str(), &st) != 0) return falha_c(errno);
  if (S_ISREG(st.st_mode)) return copiar_arquivo(origem, destino, st);
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  if (::mkdir(destino.c_str(), 0700) != 0) return falha_c(errno);
  DIR* d = ::opendir(origem.c_str());
  if (!d) return falha_c(errno);
  std::optional<Falha> f;
  for (;;) {
    // readdir says the end and a failure alike with nothing; only errno tells them apart, and a
    // listing that failed is a copy that failed, not a shorter folder.
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) f = falha_c(errno);
      break;
    }
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    f = copiar(origem + "/" + e->d_name, destino + "/" + e->d_name, profundidade + 1);
    if (f) break;
  }
  ::closedir(d);
  if (f) return f;
  ::chmod(destino.c_str(), st.st_mode & 07777);
  struct timespec tempos[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, destino.c_str(), tempos, AT_SYMLINK_NOFOLLOW);
  sincronizar_pasta(destino);
  return std::nullopt;
}

class SistemaLinux final : public Sistema {
 public:
  double agora() override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  void dormir(double s) override {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
  }
  std::string hora_local() override {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%H:%M:%S", &tm);
    return b;
  }

  bool processo_vivo(long long pid) override {
    if (pid <= 0 || pid > INT_MAX) return false;
    // A pidfd becomes readable once the process has ended, also while it waits unreaped.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      int n = ::poll(&p, 1, 0);
      ::close(fd);
      return n == 0;
    }
    if (errno == ESRCH) return false;
    char caminho[64];
    std::snprintf(caminho, sizeof caminho, "/proc/%lld/stat", pid);
    auto texto = ler(caminho, 4096, nullptr);
    if (!texto) return false;
    auto i = texto->rfind(')');
    if (i == std::string::npos || i + 2 >= texto->size()) return false;
    char estado = (*texto)[i + 2];
    return estado != 'Z' && estado != 'X';
  }

  bool anexar(const std::string& arquivo, const std::string& bytes) override {
    int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = escrever_tudo(fd, bytes.data(), bytes.size());
    return ::close(fd) == 0 && ok;
  }

  std::optional<std::string> ler(const std::string& arquivo, std::size_t limite, Falha* falha) override {
    auto erro = [&](int e) -> std::optional<std::string> {
      if (falha) *falha = falha_c(e);
      return std::nullopt;
    };
    int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return erro(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return erro(EINVAL);
    }
    std::string r;
    char b[8192];
    for (;;) {
      ssize_t n = ::read(fd, b, sizeof b);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int e = errno;
        ::close(fd);
        return erro(e);
      }
      if (n == 0) break;
      if (r.size() + static_cast<std::size_t>(n) > limite) {
        ::close(fd);
        if (falha) {
          *falha = falha_c(EFBIG);
          falha->mensagem = "arquivo grande demais (mais de " + std::to_string(limite) + " bytes)";
        }
        return std::nullopt;
      }
      r.append(b, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return r;
  }

  bool e_arquivo(const std::string& c) override {
    struct stat st {};
    return ::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  bool e_pasta(const std::string& c) override {
    struct stat st {};
    return ::stat(c.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  bool existe(const std::string& c) override {
    struct stat st {};
    return ::lstat(c.c_str(), &st) == 0;
  }
  void remover_arquivo(const std::string& c) override { ::unlink(c.c_str()); }
  std::optional<Falha> remover_arvore(const std::string& c) override { return remover(c, 0); }
  bool mesmo_disco(const std::string& a, const std::string& b) override {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return true;
    return sa.st_dev == sb.st_dev;
  }

  std::optional<Falha> renomear(const std::string& origem, const std::string& destino) override {
    if (pasta_em_uso(origem)) return pasta_segura();
    if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
      // A file system without the no-replace rename: a folder still never replaces another.
      if (existe(destino)) return falha_c(EEXIST);
      if (::rename(origem.c_str(), destino.c_str()) == 0) return std::nullopt;
      e = errno;
    }
    return falha_c(e);
  }

  std::optional<Falha> permutar(const std::string& a, const std::string& b) override {
    if (pasta_em_uso(a) || pasta_em_uso(b)) return pasta_segura();
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return std::nullopt;
    return falha_c(errno);
  }
  bool nao_suportada(const Falha& f) override {
    return f.erro_c == EINVAL || f.erro_c == ENOSYS || f.erro_c == EOPNOTSUPP || f.erro_c == ENOTSUP;
  }

  std::optional<Falha> copiar_arvore(const std::string& origem, const std::string& destino) override {
    auto f = copiar(origem, destino, 0);
    if (!f) {
      std::error_code ec;
      auto pai = fs::path(destino).parent_path();
      sincronizar_pasta(pai.empty() ? "." : pai.string());
    }
    return f;
  }

  std::optional<Processo> abrir(const std::string& executavel, Falha* falha) override {
    std::string pasta = fs::path(executavel).parent_path().string();
    if (pasta.empty()) pasta = ".";
    posix_spawn_file_actions_t acoes;
    posix_spawnattr_t atributos;
    ::posix_spawn_file_actions_init(&acoes);
    ::posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
    ::posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
    ::posix_spawnattr_init(&atributos);
    sigset_t vazio, todos;
    sigemptyset(&vazio);
    sigfillset(&todos);
    ::posix_spawnattr_setsigmask(&atributos, &vazio);
    ::posix_spawnattr_setsigdefault(&atributos, &todos);
    ::posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string nome = executavel;
    char* argv[] = {nome.data(), nullptr};
    pid_t pid = 0;
    int e = ::posix_spawn(&pid, executavel.c_str(), &acoes, &atributos, argv, environ);
    ::posix_spawn_file_actions_destroy(&acoes);
    ::posix_spawnattr_destroy(&atributos);
    if (e != 0) {
      if (falha) *falha = falha_c(e);
      return std::nullopt;
    }
    Processo p;
    p.pid = pid;
    return p;
  }

  void terminar(Processo& p) override {
    if (p.pid <= 0) return;
    // Only a program this run started: it is our child, so it is reaped here and its id is gone.
    ::kill(static_cast<pid_t>(p.pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(p.pid), nullptr, 0);
  }

  std::string absoluto(const std::string& c) override {
    std::error_code ec;
    auto a = fs::absolute(c, ec);
    return ec ? c : a.string();
  }
  std::string pasta_atual() override {
    std::error_code ec;
    auto a = fs::current_path(ec);
    return ec ? "." : a.string();
  }

  Trava travar(const std::string& arquivo) override {
    if (fd_trava_ >= 0 && arquivo == arquivo_trava_) return Trava::Tomada;
    int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Trava::SemArquivo;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return Trava::Ocupada;
    }
    if (fd_trava_ >= 0) ::close(fd_trava_);
    fd_trava_ = fd;  // held until the process ends
    arquivo_trava_ = arquivo;
    return Trava::Tomada;
  }

 private:
  int fd_trava_ = -1;
  std::string arquivo_trava_;
};

}  // namespace

Sistema& sistema_real() {
  static SistemaLinux s;
  return s;
}

}  // namespace trocador
