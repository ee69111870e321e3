// What the swapper asks of the operating system: the clock, sleeps, files, folders and processes.
// The run is written against this interface only, so the tests can move the clock, count and
// cut file calls, and the Windows and Linux sides stay out of the swap's logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trocador {

// A failed system call: the Windows error code when the failure came from a Windows call, the C
// error number otherwise, the name of its kind and its message (both quoted in the log).
struct Falha {
  unsigned long codigo_windows = 0;
  int erro_c = 0;
  std::string tipo;
  std::string mensagem;
};

// A started program. `pid` 0 means none; `alca` is the Windows process handle (unused on Linux).
enum class Trava { Tomada, Ocupada, SemArquivo };

struct Processo {
  long long pid = 0;
  std::uintptr_t alca = 0;
};

class Sistema {
 public:
  virtual ~Sistema() = default;

  // Wall-clock seconds, and a plain sleep.
  virtual double agora() = 0;
  virtual void dormir(double segundos) = 0;
  // The local time of day as "%H:%M:%S".
  virtual std::string hora_local() = 0;

  // True while a process with that id exists and has not ended; never waits.
  virtual bool processo_vivo(long long pid) = 0;

  // Appends bytes to a file (created when missing). False when it could not.
  virtual bool anexar(const std::string& arquivo, const std::string& bytes) = 0;
  // The whole file, at most `limite` bytes (a bigger file is a failure).
  virtual std::optional<std::string> ler(const std::string& arquivo, std::size_t limite, Falha* falha) = 0;
  virtual bool e_arquivo(const std::string& caminho) = 0;
  virtual bool e_pasta(const std::string& caminho) = 0;
  virtual bool existe(const std::string& caminho) = 0;
  virtual void remover_arquivo(const std::string& caminho) = 0;
  // Deletes a tree as far as its files allow; a link is removed, never followed. The first
  // failure, when something could not be removed (the rest is still tried).
  virtual std::optional<Falha> remover_arvore(const std::string& caminho) = 0;

  // Renames a folder in one step; the destination must not exist. A folder still used by a
  // running program counts as held (a failure to try again).
  virtual std::optional<Falha> renomear(const std::string& origem, const std::string& destino) = 0;
  // Swaps two folders in one step. A file system that cannot do it says so with `nao_suportada`.
  virtual std::optional<Falha> permutar(const std::string& a, const std::string& b) = 0;
  virtual bool nao_suportada(const Falha& falha) = 0;
  // Whether two existing paths lie on one drive (one volume), so that a rename between them is
  // not a copy; true when the system cannot tell.
  virtual bool mesmo_disco(const std::string& a, const std::string& b) = 0;
  // Copies a whole tree to a destination that does not exist yet, file contents with their
  // times, and flushes it to the disk before returning.
  virtual std::optional<Falha> copiar_arvore(const std::string& origem, const std::string& destino) = 0;

  // Starts a program detached: no console, its own process group, the null device on its
  // standard streams, no inherited handle, its folder as working folder.
  virtual std::optional<Processo> abrir(const std::string& executavel, Falha* falha) = 0;
  // Ends a started program at once; failures are ignored.
  virtual void terminar(Processo& processo) = 0;

  // The absolute form of a path and the current working folder.
  virtual std::string absoluto(const std::string& caminho) = 0;
  virtual std::string pasta_atual() = 0;

  // Holds the update work folder's lock for the rest of the process: Ocupada while another run
  // holds it, SemArquivo when the lock file cannot be opened at all.
  virtual Trava travar(const std::string& arquivo_trava) = 0;
};

// The operating system's own side (trocador/linux or trocador/windows).
Sistema& sistema_real();

// Forwards every call to another system: the tests derive from it and change what they need.
class SistemaRepassa : public Sistema {
 public:
  explicit SistemaRepassa(Sistema& base) : base_(base) {}
  double agora() override { return base_.agora(); }
  void dormir(double s) override { base_.dormir(s); }
  std::string hora_local() override { return base_.hora_local(); }
  bool processo_vivo(long long pid) override { return base_.processo_vivo(pid); }
  bool anexar(const std::string& a, const std::string& b) override { return base_.anexar(a, b); }
  std::optional<std::string> ler(const std::string& a, std::size_t l, Falha* f) override { return base_.ler(a, l, f); }
  bool e_arquivo(const std::string& c) override { return base_.e_arquivo(c); }
  bool e_pasta(const std::string& c) override { return base_.e_pasta(c); }
  bool existe(const std::string& c) override { return base_.existe(c); }
  void remover_arquivo(const std::string& c) override { base_.remover_arquivo(c); }
  std::optional<Falha> remover_arvore(const std::string& c) override { return base_.remover_arvore(c); }
  std::optional<Falha> renomear(const std::string& o, const std::string& d) override { return base_.renomear(o, d); }
  std::optional<Falha> permutar(const std::string& a, const std::string& b) override { return base_.permutar(a, b); }
  bool nao_suportada(const Falha& f) override { return base_.nao_suportada(f); }
  bool mesmo_disco(const std::string& a, const std::string& b) override { return base_.mesmo_disco(a, b); }
  std::optional<Falha> copiar_arvore(const std::string& o, const std::string& d) override { return base_.copiar_arvore(o, d); }
  std::optional<Processo> abrir(const std::string& e, Falha* f) override { return base_.abrir(e, f); }
  void terminar(Processo& p) override { base_.terminar(p); }
  std::string absoluto(const std::string& c) override { return base_.absoluto(c); }
  std::string pasta_atual() override { return base_.pasta_atual(); }
  Trava travar(const std::string& a) override { return base_.travar(a); }

 protected:
  Sistema& base_;
};

}  // namespace trocador
