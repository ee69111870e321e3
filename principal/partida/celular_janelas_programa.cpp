#include "principal/partida/celular_janelas_programa.hpp"

#include <iostream>

#include "nucleo/json.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/filhos.hpp"
#include "plataforma/processo_atual.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/servidor_celular.hpp"
#include "principal/partida/painel_programa.hpp"
#include "programa/janelas/janela_painel.hpp"
#include "programa/janelas/janela_vidro.hpp"
#include "programa/janelas/janela_win.hpp"
#include "programa/painel/enderecos.hpp"

namespace principal {

namespace {

bool variavel_cheia(const char* nome) { return !plataforma::ler_variavel(nome).value_or(std::string()).empty(); }

std::shared_ptr<const nucleo::json> cfg_da_rodada() { return PN.state.load() ? CFG().ler() : nullptr; }

programa::painel::ContextoJanelas contexto_do_programa() {
  programa::painel::ContextoJanelas c = programa::painel::contexto_do_sistema();
  c.cfg = cfg_da_rodada;
  c.alterar_cfg = [](const std::function<void(nucleo::json&)>& mudar) {
    if (!PN.state.load()) return false;
    save_config(*CFG().alterar(mudar));
    return true;
  };
  c.porta = [] { return PN.porta.load(); };
  c.url = [] { return *PN.url.load(); };
  c.dados_dir = DADOS_DIR;
  c.base_dir = BASE_DIR;
  c.exe = plataforma::executavel_atual().string();
  c.compilado = _COMPILADO;
  c.diario = [](std::string_view tag, std::string_view msg, bool flag) { diario(tag, msg, flag); };
  c.diario_excecao = [](std::string_view onde) { diario_excecao(onde); };
  c.sem_abrir = [] { return variavel_cheia("TF_EVENTS") || variavel_cheia("LUMASTREX_SEM_NAVEGADOR"); };
  c.admin = [] { return ADMIN.eh.load(); };
  c.admin_recusado = [] { return ADMIN.recusado.load(); };
  // The program's own windows.
  c.painel_disponivel = [] { return programa::janela_painel::disponivel(); };
  c.painel_motivo = [] { return programa::janela_painel::motivo_indisponivel(); };
  c.painel_comando = [](const std::string& exe, const std::string& url, const std::string& dados) {
    return programa::janela_painel::comando(exe, url, dados);
  };
  c.painel_trazer_para_frente = [] { return programa::janela_painel::trazer_para_frente(); };
  c.vidro_disponivel = [] { return programa::janela_vidro::disponivel(); };
  c.vidro_motivo = [] { return programa::janela_vidro::motivo_indisponivel(); };
  c.vidro_comando = [](const std::string& exe, const std::string& url, const std::string& dados, double x, double y,
                       double w, double h, const std::string& idioma, const std::string& script) {
    return programa::janela_vidro::comando(exe, url, dados, x, y, w, h, idioma, script);
  };
  // Finding, pinning and fading the windows (Windows only; elsewhere it answers "so_windows").
  c.e_windows = [] { return programa::janela_win::do_sistema().e_windows(); };
  c.fixar_painel = [](bool ligar, const std::string& alvo) {
    auto r = programa::janela_win::do_sistema().fixar_painel(ligar, alvo);
    return programa::painel::ParJanela{r.ok, r.erro};
  };
  c.definir_opacidade = [](int valor, const std::string& alvo) {
    auto r = programa::janela_win::do_sistema().definir_opacidade(nucleo::json(valor), alvo);
    return programa::painel::ParJanela{r.ok, r.erro};
  };
  c.painel_esta_fixo = [](const std::string& alvo) { return programa::janela_win::do_sistema().painel_esta_fixo(alvo); };
  c.janela_existe = [](const std::string& alvo) {
    return programa::janela_win::do_sistema().janela_existe(alvo).value_or(false);
  };
  c.precisa_administrador = [](const nucleo::json& cfg) { return programa::janela_win::precisa_administrador(cfg); };
  return c;
}

}  // namespace

std::shared_ptr<programa::painel::Janelas> JANELAS() {
  static const auto j = std::make_shared<programa::painel::Janelas>(contexto_do_programa());
  return j;
}

void abrir_painel_de_outra_copia(const std::string& url, const std::string& modo) {
  try {
    (void)JANELAS()->abrir_url_de_outra_copia(url, modo);
  } catch (...) {
    // The address was printed; the streamer opens it.
  }
}

void ligar_celular_janelas() {
  // The windows this program started show its pages: they go when it goes (`sair`, the restart,
  // the normal end), so none is left on a dead page.
  nucleo::ao_descarregar([] { plataforma::encerrar_filhos_da_saida(); });
  auto deps = std::make_shared<DependenciasCelular>();
  deps->produtores = produtores_do_painel();
  deps->log = [](std::string_view t) { log(t); };
  deps->imprimir = [](std::string_view t) { std::cout << t << std::endl; };
  deps->imprimir_so_console = [](std::string_view t) {
    tl_off() = true;
    try {
      std::cout << t << std::endl;
    } catch (...) {
    }
    tl_off() = false;
  };
  deps->ips = [] { return programa::painel::_cel_ips(programa::painel::sondas_do_sistema()); };
#ifdef VANTIRO_REDE_TESTE
  // A test build's phone server may listen on loopback only, so that no test reaches the home network.
  if (auto e = plataforma::ler_variavel("QZV_CELULAR_ENDERECO"); e && !e->empty()) deps->endereco = *e;
#endif
  deps->e_windows = [] { return programa::janela_win::do_sistema().e_windows(); };
  deps->firewall_liberar = [](int de, int ate) {
    auto r = programa::janela_win::do_sistema().firewall_liberar(nucleo::json(de), nucleo::json(ate));
    return std::pair<bool, std::string>{r.ok, r.erro};
  };
  deps->firewall_remover = [] {
    auto r = programa::janela_win::do_sistema().firewall_remover();
    return std::pair<bool, std::string>{r.ok, r.erro};
  };
  definir_celular(deps);

  cel_links.ligar([](const JsonGancho&) { return cel_links_atuais(); });
  janela_fixar_post.ligar([](bool ligar, const std::string& alvo) -> RespostaOpcional {
    return JANELAS()->janela_fixar_post(ligar, alvo);
  });
  janela_transparencia_post.ligar([](const JsonGancho& valor) -> RespostaOpcional {
    return JANELAS()->janela_transparencia_post(valor);
  });
  janela_chat_abrir.ligar([]() -> RespostaOpcional { return JANELAS()->janela_chat_abrir(); });
  abrir_externo.ligar([](const JsonGancho& url) -> RespostaOpcional { return JANELAS()->abrir_externo(url); });
  painel_abrir.ligar([](const std::string& modo) { JANELAS()->painel_abrir(modo); });
}

}  // namespace principal
