// The web view of the own windows: the loader library found beside the program, the environment it
// creates and the controller that draws a page inside a window. Results are the system's signed
// 32-bit codes (negative: a failure; every other value, S_FALSE included, a success). The objects
// handed out are never released: they live until the window process ends.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plataforma/janela_nativa.hpp"

namespace plataforma::webview {

using Resultado = std::int32_t;

struct Cor {
  std::uint8_t a = 0, r = 0, g = 0, b = 0;
};

// How a navigation ended, as the runtime reports it: whether the page loaded and, when it did not,
// the runtime's web error status (its own numbering).
struct FimDaNavegacao {
  bool sucesso = false;
  int status = 0;
};
using AoCompletarNavegacao = std::function<Resultado(const FimDaNavegacao&)>;

class Pagina {
 public:
  virtual ~Pagina() = default;
  // Asks for the address: a success says only that the address was taken, not that it loaded.
  virtual Resultado navegar(const std::string& url) = 0;
  // The end of each navigation of the page, later, on the window thread through its message loop.
  virtual Resultado ao_completar_navegacao(AoCompletarNavegacao ao_completar) = 0;
};

// The second controller interface: the default background colour.
class Controlador2 {
 public:
  virtual ~Controlador2() = default;
  virtual Resultado definir_fundo(Cor cor) = 0;
  virtual Resultado ler_fundo(Cor& cor) = 0;
};

class Controlador {
 public:
  virtual ~Controlador() = default;
  virtual void adicionar_referencia() = 0;
  virtual Resultado definir_limites(const Retangulo& r) = 0;
  // The page (`saida` stays null when there is none).
  virtual Resultado pagina(Pagina*& saida) = 0;
  virtual Resultado mover_foco() = 0;  // the programmatic reason
  virtual Resultado fechar() = 0;
  // Asks for the second interface (`saida` stays null when it is missing).
  virtual Resultado pedir_controlador2(Controlador2*& saida) = 0;
};

// The completion callbacks: the error code and the object (null on a failure), on the window thread
// through its message loop.
using AoCriarControle = std::function<Resultado(Resultado erro, Controlador* c)>;

class Ambiente {
 public:
  virtual ~Ambiente() = default;
  virtual Resultado criar_controlador(Janela pai, AoCriarControle ao_criar) = 0;
};

using AoCriarAmbiente = std::function<Resultado(Resultado erro, Ambiente* a)>;

class Carregador {
 public:
  virtual ~Carregador() = default;
  // The installed runtime, with this profile folder.
  virtual Resultado criar_ambiente(const std::filesystem::path& pasta_perfil, AoCriarAmbiente ao_criar) = 0;
  // Why the last criar_ambiente failed (the library, its entry point, the entry point's answer),
  // for the program's diary; empty when there is nothing more to say than its result.
  virtual std::string motivo() const { return {}; }
};

// A result as the system writes it: "0x80070005".
inline std::string hresult(Resultado r) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(r)));
  return texto;
}

// Loads the loader library from that full path; null when it cannot be loaded or lacks the
// loader's entry point.
std::unique_ptr<Carregador> carregar(const std::filesystem::path& dll);
// Why the last carregar answered null (the load error, or the missing entry point).
std::string motivo_da_carga();

// The installed web view runtime, found as its installer records it: the Evergreen runtime's
// client key under EdgeUpdate, per machine (the 32-bit registry view, then the native one) and
// then per user, with its version `pv` and its folder (`location`, else the installer's own
// folder); the runtime's library lies under that folder, in the version's folder.
struct Runtime {
  std::filesystem::path biblioteca;  // <folder>\<version>\EBWebView\<architecture>\EmbeddedBrowserWebView.dll
  std::string versao;
  bool por_usuario = false;
};

struct BuscaRuntime {
  std::optional<Runtime> achado;
  // Why none was found, for the diary; empty when one was, and on systems that never have one.
  std::string motivo;
};

// The oldest runtime that has the interfaces the windows call.
inline constexpr const char* VERSAO_MINIMA = "86.0.616.0";

BuscaRuntime procurar_runtime();

// The program's own loader, for a program folder without the loader library: each environment is
// made through the entry point of the runtime procurar_runtime finds, loaded when it is asked for.
// Its failures (no runtime, a library that does not load or lacks the entry point, the entry
// point's own refusal) are the environment's negative result. Null on systems without the runtime.
std::unique_ptr<Carregador> carregador_proprio();

// Windows test builds only (defined nowhere else): the registry keys below
// HKEY_CURRENT_USER\`chave` (HKLM\... and HKCU\... under it, laid out as the runtime's installer
// lays them out) stand for the machine's and the user's, and the installer's own folders are not
// looked at. An empty `chave` goes back to the system's.
void procurar_runtime_sob(const std::string& chave);

}  // namespace plataforma::webview
