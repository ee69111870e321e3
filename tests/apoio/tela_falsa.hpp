// A display server of the test's own (Xvfb on a free display number, which it reports itself),
// and xdotool to press keys on it. Tests that need one skip when either program is missing.
#pragma once
#ifndef _WIN32
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

namespace apoio {

inline bool tem_programa(const std::string& nome) {
  return std::system(("command -v " + nome + " >/dev/null 2>&1").c_str()) == 0;
}

#ifdef _WIN32
// Windows has no X display: the tests that press keys on one skip there.
class TelaFalsa {
 public:
  const std::string& display() const { return display_; }
  int xdotool(const std::string&) const { return -1; }
  void derrubar() {}

 private:
  std::string display_;
};
#else
class TelaFalsa {
 public:
  TelaFalsa() {
    if (!tem_programa("Xvfb") || !tem_programa("xdotool")) return;
    int canos[2];
    if (::pipe(canos) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies leaves no server behind
      ::close(canos[0]);
      const std::string fd = std::to_string(canos[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(canos[1]);
    std::string numero;
    char c;
    while (::read(canos[0], &c, 1) == 1 && c != '\n') numero += c;
    ::close(canos[0]);
    if (!numero.empty()) display_ = ":" + numero;
  }
  ~TelaFalsa() { derrubar(); }
  // Ends the display server at once, as a crashed or closed X session does.
  void derrubar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // A killed server leaves its socket and lock behind, in the system's own folder.
    if (display_.size() > 1) {
      const std::string n = display_.substr(1);
      std::error_code ec;
      std::filesystem::remove("/tmp/.X11-unix/X" + n, ec);
      std::filesystem::remove("/tmp/.X" + n + "-lock", ec);
    }
  }
  TelaFalsa(const TelaFalsa&) = delete;
  TelaFalsa& operator=(const TelaFalsa&) = delete;

  // Empty when no display server could be started.
  const std::string& display() const { return display_; }
  int xdotool(const std::string& args) const { return std::system(("DISPLAY=" + display_ + " xdotool " + args).c_str()); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
#endif

}  // namespace apoio
