#include "programa/janelas/hospede_web.hpp"

#include <exception>
#include <system_error>

#include "nucleo/threads.hpp"
#include "plataforma/ambiente.hpp"

namespace programa::hospede_web {

namespace fs = std::filesystem;
using plataforma::webview::Ambiente;
using plataforma::webview::Controlador;
using plataforma::webview::Controlador2;
using plataforma::webview::Cor;

fs::path pasta_perfil(const std::string& dados, std::string_view nome) {
  std::string base = dados;
  if (base.empty()) base = plataforma::ler_variavel("LOCALAPPDATA").value_or("");
  if (base.empty()) return fs::u8path(std::string(nome));
  return fs::u8path(base) / fs::u8path(std::string(nome));
}

namespace {
// A failed creation step: its code kept, and the loop ends with the web view exit code, so no
// window stays open without a page and the caller falls back to the browser.
void falha_na_criacao(Hospede& h, Resultado erro) {
  h.estado.erro = erro != 0 ? erro : -1;
  h.sis.encerrar_laco(SAIDA_SEM_WEBVIEW);
}
}  // namespace

Resultado ao_criar_ambiente(Hospede& h, Resultado erro, Ambiente* ambiente) {
  if (erro < 0 || !ambiente) {
    falha_na_criacao(h, erro);
    return 0;
  }
  Resultado r = ambiente->criar_controlador(
      h.hwnd, [&h](Resultado e, Controlador* c) { return ao_criar_controle(h, e, c); });
  // A request refused at once never calls back: it counts as a failed controller.
  if (r < 0) falha_na_criacao(h, r);
  return 0;
}

Resultado ao_criar_controle(Hospede& h, Resultado erro, Controlador* controller) {
  if (erro < 0 || !controller) {
    falha_na_criacao(h, erro);
    return 0;
  }
  controller->adicionar_referencia();
  h.estado.controller = controller;
  if (h.fundo_da_pagina) h.fundo_da_pagina(*controller);
  ajustar(h);
  plataforma::webview::Pagina* pagina = nullptr;
  controller->pagina(pagina);
  if (pagina) pagina->navegar(h.url);
  return 0;
}

Resultado criar_ambiente(Hospede& h, plataforma::webview::Carregador& carregador, const fs::path& pasta) {
  std::error_code ec;
  fs::create_directories(pasta, ec);
  return carregador.criar_ambiente(pasta, [&h](Resultado e, Ambiente* a) { return ao_criar_ambiente(h, e, a); });
}

void ajustar(Hospede& h) {
  if (!h.estado.controller) return;
  try {
    h.estado.controller->definir_limites(h.sis.retangulo_cliente(h.hwnd));
  } catch (...) {
  }
}

void dar_foco(Hospede& h) {
  try {
    if (h.estado.controller) h.estado.controller->mover_foco();
  } catch (...) {
  }
}

void fechar_controle(Hospede& h) {
  try {
    if (h.estado.controller) h.estado.controller->fechar();
  } catch (...) {
  }
}

std::optional<std::intptr_t> tratar_mensagem(Hospede& h, unsigned m, std::intptr_t lp, int larg_min, int alt_min) {
  switch (m) {
    case mensagem::TAMANHO:
      ajustar(h);
      return 0;
    case mensagem::FOCO:
      if (!h.estado.controller) return std::nullopt;
      dar_foco(h);
      return 0;
    case mensagem::MINMAX:
      h.sis.tamanho_minimo(lp, larg_min, alt_min);
      return 0;
    case mensagem::DESTRUIR:
      fechar_controle(h);
      h.sis.encerrar_laco(0);
      return 0;
    default:
      return std::nullopt;
  }
}

void fundo_transparente(Controlador& c, const std::function<void(std::string_view)>& anotar) {
  try {
    Controlador2* c2 = nullptr;
    Resultado hq = c.pedir_controlador2(c2);
    if (hq == 0 && c2) {
      Resultado hp = c2->definir_fundo(Cor{0, 0, 0, 0});
      Cor agora;
      c2->ler_fundo(agora);
      anotar("fundo da página: QI=" + std::to_string(hq) + " put=" + std::to_string(hp) +
             " agora A=" + std::to_string(agora.a) + " R=" + std::to_string(agora.r) +
             " G=" + std::to_string(agora.g) + " B=" + std::to_string(agora.b));
    } else {
      anotar("fundo da página: QI=" + std::to_string(hq) + " (WebView2 sem Controller2)");
    }
  } catch (const std::exception& e) {
    anotar("fundo da página: erro " + nucleo::nome_do_tipo(e) + ": " + e.what());
  } catch (...) {
    anotar("fundo da página: erro desconhecido: " + nucleo::descrever_excecao_atual());
  }
}

}  // namespace programa::hospede_web
