// The web view host shared by the two own windows: the creation chain (environment, then a
// controller inside the window, then the page), fitting the controller to the window and the
// profile folder. Everything here runs on the window's thread; the platform delivers the
// completion callbacks through its message loop.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/janela_nativa.hpp"
#include "plataforma/webview.hpp"

namespace programa::hospede_web {

using plataforma::webview::Resultado;

// The part of a window's state that the host writes: the controller once it exists, and the
// failing creation step's code (-1 when that code was 0).
struct EstadoWeb {
  plataforma::webview::Controlador* controller = nullptr;
  Resultado erro = 0;
  // Why the creation stopped (the step and its result), for the program that started the window.
  std::string motivo;
  bool mostrada = false;  // the page's first navigation ended loaded
};

// What one window hands the host.
struct Hospede {
  plataforma::JanelasNativas& sis;
  EstadoWeb& estado;
  plataforma::Janela hwnd = 0;
  std::string url;
  // The glass window's transparent page background, run once the controller is stored; empty in
  // the panel window.
  std::function<void(plataforma::webview::Controlador&)> fundo_da_pagina;
  // Once the page's first navigation ended loaded: the window shows what the program asked for.
  std::function<void()> ao_mostrar;
};

// The window messages the own windows handle (the system's numbers).
namespace mensagem {
inline constexpr unsigned DESTRUIR = 0x0002;
inline constexpr unsigned TAMANHO = 0x0005;
inline constexpr unsigned FOCO = 0x0007;
inline constexpr unsigned FECHAR = 0x0010;
inline constexpr unsigned APAGAR_FUNDO = 0x0014;
inline constexpr unsigned MINMAX = 0x0024;
inline constexpr unsigned CALCULAR_AREA = 0x0083;
inline constexpr unsigned TIMER = 0x0113;
}  // namespace mensagem

// The exit code of a window whose web view could not be created.
inline constexpr int SAIDA_SEM_WEBVIEW = 4;

// The profile folder: `dados` (else LOCALAPPDATA, else nothing) joined with `nome`.
std::filesystem::path pasta_perfil(const std::string& dados, std::string_view nome);

// The creation callbacks.
Resultado ao_criar_ambiente(Hospede& h, Resultado erro, plataforma::webview::Ambiente* ambiente);
Resultado ao_criar_controle(Hospede& h, Resultado erro, plataforma::webview::Controlador* controller);
// The end of a navigation of the page: the first that loaded shows it, the first that failed (one
// replaced by another aside) fails the window with the web error status in its reason.
Resultado ao_completar_navegacao(Hospede& h, const plataforma::webview::FimDaNavegacao& fim);
// A web error status for the diary: "erro web 12: não conectou".
std::string status_da_web(int status);

// Asks the loader for the environment with the profile folder (created first; errors ignored).
// Its result: negative when the runtime is missing or refused.
Resultado criar_ambiente(Hospede& h, plataforma::webview::Carregador& carregador,
                         const std::filesystem::path& pasta);

// The controller's bounds follow the window's client area (nothing before the controller exists).
void ajustar(Hospede& h);

// The window procedures' focus and destroy steps while the controller exists; failures ignored.
void dar_foco(Hospede& h);
void fechar_controle(Hospede& h);

// The messages both windows handle alike: size (the controller follows), focus (to the page, once
// it exists), the smallest size, destroy (the controller closed, the loop ended with 0). Their
// result, or none for the default handling. Failures leave towards the window procedure.
std::optional<std::intptr_t> tratar_mensagem(Hospede& h, unsigned m, std::intptr_t lp, int larg_min, int alt_min);

// What a window process tells the program that started it, in the data folder under the window
// process's own number: "pagina" once its page loaded, "fechada" when its window
// was closed, or "motivo " and why it could not be shown. The program reads it while it watches
// the process (until the page is shown) and removes it. A process that ends without a word was
// taken down from outside its own code.
struct Situacao {
  bool pagina = false;
  bool fechada = false;
  std::string motivo;  // one line, cut; empty when none was written
};
// Window side: the exit code of a window whose loop ended (5 when it failed), "fechada" or the
// reason recorded while the program still watches it (before its page was shown).
int sair_do_laco(const std::string& dados, const EstadoWeb& e, std::optional<int> fim) noexcept;
std::filesystem::path arquivo_da_situacao(const std::filesystem::path& dados, long pid);
// Window side: replaces this process's record (nothing without a data folder); never fails.
void contar_situacao(const std::string& dados, std::string_view linha) noexcept;
// Program side: the record of that process; none written, unreadable or too large read as nothing.
Situacao ler_situacao(const std::filesystem::path& dados, long pid);
// Window side: records why the window ends and answers its exit code.
int sair_com_motivo(const std::string& dados, int codigo, std::string_view motivo) noexcept;
void apagar_situacao(const std::filesystem::path& dados, long pid) noexcept;

// The glass window's transparent page background; every outcome goes to `anotar`.
void fundo_transparente(plataforma::webview::Controlador& c, const std::function<void(std::string_view)>& anotar);

}  // namespace programa::hospede_web
