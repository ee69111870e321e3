#include "plataforma/abrir.hpp"

#include "nucleo/threads.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plataforma {

bool abrir_no_sistema(const std::string& alvo) {
  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&acoes) != 0) return false;
  posix_spawnattr_init(&attr);
  // No console output from the opener, and a session of its own so it outlives us quietly.
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(alvo.c_str()), nullptr};
  pid_t pid = 0;
  int r = posix_spawnp(&pid, prog.c_str(), &acoes, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&acoes);
  posix_spawnattr_destroy(&attr);
  if (r != 0) return false;
  // Reaped off the caller's path so no zombie is left; the opener returns quickly.
  nucleo::iniciar_thread("abrir", [pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace plataforma
