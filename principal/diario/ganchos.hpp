// What reaches the diary beyond the program's own lines: the console's lines, and every failure
// that nothing else caught (the end of the program, the end of a thread, a task nobody awaited, a
// call posted to the loop, a long-running task's guard).
#pragma once
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace principal {

// A stream buffer that passes everything to the one it wraps and copies each complete line that
// holds more than blanks to the panel's console list and the diary (carriage returns at its end
// dropped). A thread whose `tl_off` is set is not copied.
class CopiaDeLinhas final : public std::streambuf {
 public:
  CopiaDeLinhas(std::streambuf* destino, const char* tag, bool flag)
      : destino_(destino), tag_(tag), flag_(flag) {}

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* destino_;
  const char* tag_;
  bool flag_;
  std::mutex m_;
  std::string buf_;
};

// Installs, once per run: the copy of console lines written through the standard C++ streams
// (standard output under "CONSOLE", standard error under "STDERR" as problems; a line that `log`
// prints is not copied twice), and the failure hooks of threads, tasks and guarded tasks.
void instalar_ganchos();
bool ganchos_instalados();

// Plugs the diary into the failure hooks of threads, tasks and guarded tasks (the start of every
// process does, before anything runs; instalar_ganchos does too).
void ligar_relatos_de_falha();

// The diary line of an unplugged hook's first call (the normal run points the hooks' notice here
// once it holds the single-instance lock): a problem when its subsystem is part of this build (a part
// the start-up forgot to connect), a plain note when the part comes with a later version.
void aviso_de_gancho(std::string_view nome, std::string_view parte);

// Inside a catch handler at the top of the program: the end reason and, once the hooks are in,
// the "CRASH-PROGRAMA" entry with the failure's whole description.
void registrar_queda_do_programa();

// Inside a catch handler: a failure the loop had nobody to hand to ("EXCECAO", "erro interno: ").
void excecao_do_loop(std::string_view mensagem);

// Inside a catch handler: the failure that ended a thread ("EXCECAO", "erro numa thread (").
void excecao_de_thread(std::string_view nome);

}  // namespace principal
