#include "programa/janelas/hospede_web.hpp"

#include <exception>
#include <iterator>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"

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
// A failed step before the page was shown: its code and reason kept, and the loop ends with the
// web view exit code, so no window stays open without a page and the caller falls back to the
// browser.
void falhar(Hospede& h, Resultado erro, std::string motivo) {
  h.estado.erro = erro != 0 ? erro : -1;
  h.estado.motivo = std::move(motivo);
  h.sis.encerrar_laco(SAIDA_SEM_WEBVIEW);
}

void falha_na_criacao(Hospede& h, Resultado erro, std::string_view passo, bool sem_objeto) {
  falhar(h, erro,
         std::string(passo) + " (HRESULT " + plataforma::webview::hresult(erro) +
             (sem_objeto && erro >= 0 ? ", sem objeto" : "") + ")");
}

// COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED: another navigation took this one's place.
constexpr int STATUS_CANCELADA = 14;
}  // namespace

std::string status_da_web(int status) {
  // The runtime's web error statuses, in its numbering.
  static constexpr const char* NOMES[] = {
      "desconhecido",
      "certificado de outro nome",
      "certificado vencido",
      "certificado do cliente com erros",
      "certificado revogado",
      "certificado inválido",
      "servidor inalcançável",
      "tempo esgotado",
      "resposta inválida do servidor",
      "conexão abortada",
      "conexão reiniciada",
      "desconectado",
      "não conectou",
      "nome do servidor não encontrado",
      "cancelada",
      "redirecionamento falhou",
      "erro inesperado",
      "pede login",
      "o proxy pede login",
  };
  std::string r = "erro web " + std::to_string(status);
  if (status >= 0 && static_cast<std::size_t>(status) < std::size(NOMES)) r += std::string(": ") + NOMES[status];
  return r;
}

Resultado ao_completar_navegacao(Hospede& h, const plataforma::webview::FimDaNavegacao& fim) {
  // Only the first load decides: once shown, later navigations change nothing; after a failure
  // the window is already ending.
  if (h.estado.mostrada || h.estado.erro != 0) return 0;
  if (fim.sucesso) {
    h.estado.mostrada = true;
    if (h.ao_mostrar) h.ao_mostrar();
    return 0;
  }
  // A navigation that another one replaced is not the page's end: the next one's is (and the
  // program's deadline bounds a page that never ends one).
  if (fim.status == STATUS_CANCELADA) return 0;
  falhar(h, -1, "a página do WebView2 não carregou (" + status_da_web(fim.status) + ")");
  return 0;
}

Resultado ao_criar_ambiente(Hospede& h, Resultado erro, Ambiente* ambiente) {
  if (erro < 0 || !ambiente) {
    falha_na_criacao(h, erro, "o WebView2 não criou o ambiente", !ambiente);
    return 0;
  }
  Resultado r = ambiente->criar_controlador(
      h.hwnd, [&h](Resultado e, Controlador* c) { return ao_criar_controle(h, e, c); });
  // A request refused at once never calls back: it counts as a failed controller.
  if (r < 0) falha_na_criacao(h, r, "o WebView2 recusou o pedido do controle", false);
  return 0;
}

Resultado ao_criar_controle(Hospede& h, Resultado erro, Controlador* controller) {
  if (erro < 0 || !controller) {
    falha_na_criacao(h, erro, "o WebView2 não criou o controle", !controller);
    return 0;
  }
  controller->adicionar_referencia();
  h.estado.controller = controller;
  if (h.fundo_da_pagina) h.fundo_da_pagina(*controller);
  ajustar(h);
  plataforma::webview::Pagina* pagina = nullptr;
  const Resultado rp = controller->pagina(pagina);
  // A controller without a page, a page that refuses the address or one that never loads it
  // would leave a blank window for good: a failure like any other of the chain. The page is shown
  // only once its navigation ends loaded, so its end is asked for before the address is given.
  if (rp < 0 || !pagina) {
    falha_na_criacao(h, rp, "o controle do WebView2 não deu a página", !pagina);
    return 0;
  }
  const Resultado ra = pagina->ao_completar_navegacao(
      [&h](const plataforma::webview::FimDaNavegacao& f) { return ao_completar_navegacao(h, f); });
  if (ra < 0) {
    falha_na_criacao(h, ra, "a página do WebView2 recusou o aviso do fim da navegação", false);
    return 0;
  }
  const Resultado rn = pagina->navegar(h.url);
  if (rn < 0 && !h.estado.mostrada && h.estado.erro == 0)
    falha_na_criacao(h, rn, "a página do WebView2 recusou o endereço", false);
  return 0;
}

Resultado criar_ambiente(Hospede& h, plataforma::webview::Carregador& carregador, const fs::path& pasta) {
  std::error_code ec;
  fs::create_directories(pasta, ec);
  const Resultado r =
      carregador.criar_ambiente(pasta, [&h](Resultado e, Ambiente* a) { return ao_criar_ambiente(h, e, a); });
  if (r < 0) {
    h.estado.motivo = carregador.motivo();
    if (h.estado.motivo.empty())
      h.estado.motivo = "o WebView2 recusou criar o ambiente (HRESULT " + plataforma::webview::hresult(r) + ")";
  }
  return r;
}

namespace {
constexpr std::uintmax_t LIMITE_SITUACAO = 2048;
constexpr std::size_t LARGURA_MOTIVO = 400;
}  // namespace

fs::path arquivo_da_situacao(const fs::path& dados, long pid) {
  return dados / ("_janela-" + std::to_string(pid) + ".txt");
}

void contar_situacao(const std::string& dados, std::string_view linha) noexcept {
  if (dados.empty()) return;
  try {
    nucleo::escrever_atomico(arquivo_da_situacao(fs::u8path(dados), plataforma::id_do_processo()),
                             nucleo::cortar(linha, LARGURA_MOTIVO) + "\n");
  } catch (...) {
  }
}

int sair_com_motivo(const std::string& dados, int codigo, std::string_view motivo) noexcept {
  try {
    if (!motivo.empty()) contar_situacao(dados, "motivo " + std::string(motivo));
  } catch (...) {
  }
  return codigo;
}

int sair_do_laco(const std::string& dados, const EstadoWeb& e, std::optional<int> fim) noexcept {
  if (e.erro != 0) return sair_com_motivo(dados, SAIDA_SEM_WEBVIEW, e.motivo);
  const int codigo = fim.value_or(5);
  // After the page nobody reads the record any more: none is left behind.
  if (e.mostrada) return codigo;
  if (!fim) return sair_com_motivo(dados, codigo, "o laço de mensagens da janela falhou");
  if (codigo == 0) contar_situacao(dados, "fechada");
  return codigo;
}

Situacao ler_situacao(const fs::path& dados, long pid) {
  Situacao s;
  std::string texto;
  try {
    texto = nucleo::ler_bytes(arquivo_da_situacao(dados, pid), LIMITE_SITUACAO);
  } catch (...) {
    return s;
  }
  const std::string linha = texto.substr(0, texto.find_first_of("\r\n"));
  if (linha == "pagina") {
    s.pagina = true;
  } else if (linha == "fechada") {
    s.fechada = true;
  } else if (linha.starts_with("motivo ")) {
    // Written by another process: on one line of valid text before it reaches the diary.
    const std::string m = linha.substr(7);
    s.motivo = nucleo::utf8_valido(m) ? nucleo::cortar(m, LARGURA_MOTIVO) : std::string("?");
    for (char& c : s.motivo)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return s;
}

void apagar_situacao(const fs::path& dados, long pid) noexcept {
  std::error_code ec;
  fs::remove(arquivo_da_situacao(dados, pid), ec);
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
