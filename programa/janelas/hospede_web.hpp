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

// The glass window's transparent page background; every outcome goes to `anotar`.
void fundo_transparente(plataforma::webview::Controlador& c, const std::function<void(std::string_view)>& anotar);

}  // namespace programa::hospede_web
