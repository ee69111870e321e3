// The glass window itself: its procedure, the pointer and lock ticks, and the process's body.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <system_error>

#include "nucleo/sinal.hpp"
#include "nucleo/threads.hpp"
#include "programa/janelas/janela_vidro.hpp"

namespace programa::janela_vidro {

namespace fs = std::filesystem;
using plataforma::Janela;
namespace msg = hospede_web::mensagem;

namespace {
constexpr std::intptr_t EX_CAMADA = 0x80000;     // WS_EX_LAYERED
constexpr std::intptr_t EX_TRANSPARENTE = 0x20;  // WS_EX_TRANSPARENT

int em_int(long long n) {
  return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int minimo_escalado(int px, double escala) { return static_cast<int>(px * escala); }
}  // namespace

bool cursor_escondido(plataforma::JanelasNativas& sis) {
  try {
    auto visivel = sis.cursor_visivel();
    return visivel.has_value() && !*visivel;
  } catch (...) {
    return false;
  }
}

void arrastar(Vidro& v) {
  auto& sis = v.sis;
  auto& e = v.estado;
  if (!sis.botao_esquerdo_apertado()) {
    e.arrasto.reset();
    return;
  }
  const plataforma::Ponto c = sis.cursor();
  const plataforma::Retangulo r = sis.retangulo_janela(v.hwnd);
  if (!e.arrasto) {
    // The first tick of a press decides what the whole press does.
    Arrasto a;
    if (sis.janela_da_frente() == v.hwnd && !e.travado) {
      const long long dx = static_cast<long long>(c.x) - r.esquerda, dy = static_cast<long long>(c.y) - r.topo;
      const long long larg = static_cast<long long>(r.direita) - r.esquerda, alt = static_cast<long long>(r.baixo) - r.topo;
      if (0 <= dx && dx <= larg && 0 <= dy && dy <= alt) {
        if (dx >= larg - CANTO_TAMANHO * v.escala && dy >= alt - CANTO_TAMANHO * v.escala)
          a = {TipoArrasto::tamanho, c.x, c.y, larg, alt, false};
        else if (dy <= BARRA_ARRASTAR * v.escala && dx < larg - ZONA_BOTOES * v.escala)
          a = {TipoArrasto::mover, c.x, c.y, r.esquerda, r.topo, false};
      }
    }
    e.arrasto = a;
    return;
  }
  Arrasto& a = *e.arrasto;
  if (a.tipo == TipoArrasto::nada) return;
  const long long mx = static_cast<long long>(c.x) - a.x0, my = static_cast<long long>(c.y) - a.y0;
  if (!a.comecou && std::llabs(mx) + std::llabs(my) < ARRASTO_MINIMO) return;
  a.comecou = true;
  // Always from the values at the press, so the window catches up with a cursor that ran ahead.
  if (a.tipo == TipoArrasto::mover)
    sis.mover(v.hwnd, em_int(a.a + mx), em_int(a.b + my));
  else
    sis.redimensionar(v.hwnd, em_int(std::max<long long>(minimo_escalado(LARG_MIN, v.escala), a.a + mx)),
                      em_int(std::max<long long>(minimo_escalado(ALT_MIN, v.escala), a.b + my)));
}

void deixar_passar(Vidro& v) {
  auto& sis = v.sis;
  const bool passar = cursor_escondido(sis) && sis.janela_da_frente() != v.hwnd;
  if (v.estado.passando && *v.estado.passando == passar) return;
  v.estado.passando = passar;
  const std::intptr_t estilo = sis.estilo_ex(v.hwnd);
  if (passar) {
    sis.definir_estilo_ex(v.hwnd, estilo | EX_CAMADA | EX_TRANSPARENTE);
    sis.camada_opaca(v.hwnd);
  } else {
    sis.definir_estilo_ex(v.hwnd, estilo & ~(EX_CAMADA | EX_TRANSPARENTE));
  }
}

void travar(Vidro& v, bool ligar) {
  if (v.estado.trav_aplicado == ligar) return;
  v.estado.trav_aplicado = ligar;
  v.registro.anotar(std::string("travado=") + (ligar ? "True" : "False") + " (só não mexe a janela)");
}

std::intptr_t wndproc(Vidro& v, hospede_web::Hospede& h, Janela hwnd, unsigned m, std::uintptr_t wp, std::intptr_t lp) {
  try {
    switch (m) {
      case msg::CALCULAR_AREA:
        if (wp) return 0;  // the whole window stays client area
        break;
      case msg::APAGAR_FUNDO:
        return 1;
      case msg::TIMER:
        if (wp == TIMER_PONTEIRO) {
          arrastar(v);
          deixar_passar(v);
        } else if (wp == TIMER_CONFIG) {
          travar(v, v.estado.travado);
          aplicar_fundo(v, v.estado.quer);
          if (v.estado.falhas >= FALHAS_PARA_FECHAR) v.sis.postar_fechar(hwnd);
        }
        return 0;
      default:
        break;
    }
    if (auto r = hospede_web::tratar_mensagem(h, m, lp, minimo_escalado(LARG_MIN, v.escala),
                                              minimo_escalado(ALT_MIN, v.escala)))
      return *r;
  } catch (...) {
  }
  return v.sis.padrao(hwnd, m, wp, lp);
}

int rodar(const std::string& url, const std::string& dados, const Geometria& geo, const std::string& idioma,
          janela_painel::MeiosJanela& meios) {
  if (url.empty()) return 5;
  auto& sis = meios.sis;
  if (!sis.iniciar_com()) return 5;
  sis.ciente_de_dpi();
  sis.definir_app_id(APP_ID);
  // Every web view of this process starts fully transparent.
  sis.definir_variavel("WEBVIEW2_DEFAULT_BACKGROUND_COLOR", "00000000");
  Registro registro(Registro::pasta_do_log(dados));
  const fs::path pasta = meios.pasta_programa.empty() ? janela_painel::pasta_do_programa() : meios.pasta_programa;
  // The maker's loader when one lies where it is looked for; without it, the program's own.
  auto carregador = janela_painel::carregador(achar_dll(pasta, compilado()), meios);
  if (!carregador) return hospede_web::sair_com_motivo(dados, 3, plataforma::webview::motivo_da_carga());
  const bool dwm = sis.carregar_compositor();

  // Shared with the poll thread, which may outlive this function by one request.
  auto estado = std::make_shared<EstadoVidro>();
  Vidro v{sis, *estado, registro, 1.0, dwm, 0};
  registro.anotar("janela de vidro: Windows build " + std::to_string(sis.versao_do_sistema()) + ", endereço " + url);
  hospede_web::Hospede h{sis, *estado, 0, url, [&registro](plataforma::webview::Controlador& c) {
                           hospede_web::fundo_transparente(c, [&registro](std::string_view t) { registro.anotar(t); });
                         },
                         [&dados] { hospede_web::contar_situacao(dados, "pagina"); }};

  std::error_code ec;
  const fs::path icone = pasta / "icone.ico";
  plataforma::ClasseJanela classe{CLASSE, fs::is_regular_file(icone, ec) ? icone : fs::path(), std::nullopt,
                                  [&v, &h](Janela j, unsigned m, std::uintptr_t wp, std::intptr_t lp) {
                                    return wndproc(v, h, j, m, wp, lp);
                                  }};
  if (!sis.registrar_classe(classe)) return hospede_web::sair_com_motivo(dados, 5, "o Windows não registrou a classe da janela");

  const Geometria tela = posicionar(v, geo);
  v.hwnd = h.hwnd = sis.criar_janela({CLASSE, titulo(idioma), ESTILO_JANELA, EX_SEM_FOLHA, em_int(tela[0]),
                                      em_int(tela[1]), em_int(tela[2]), em_int(tela[3])});
  if (!v.hwnd) return hospede_web::sair_com_motivo(dados, 5, "o Windows não criou a janela");
  aplicar_fundo(v, Fundo::acrilico);

  if (hospede_web::criar_ambiente(h, *carregador, hospede_web::pasta_perfil(dados, "webview2-flutuante")) < 0) {
    sis.destruir(v.hwnd);
    return hospede_web::sair_com_motivo(dados, hospede_web::SAIDA_SEM_WEBVIEW, estado->motivo);
  }
  // The panel is asked for the window's settings only once a web view is being made: a window
  // that never shows asks the panel nothing.
  auto parar = std::make_shared<nucleo::Sinal>();
  if (meios.fundo)
    meios.fundo("vidro-config", [url, estado, parar] {
      perguntar(url, *estado, [parar](double t) { return parar->esperar(t); });
    });
  sis.iniciar_timer(v.hwnd, TIMER_PONTEIRO, MS_PONTEIRO);
  sis.iniciar_timer(v.hwnd, TIMER_CONFIG, MS_CONFIG);
  sis.mostrar(v.hwnd, false);
  const std::optional<int> fim = sis.laco_de_mensagens();
  parar->definir();
  return hospede_web::sair_do_laco(dados, *estado, fim);
}

int rodar(const std::string& url, const std::string& dados, const Geometria& geo, const std::string& idioma) {
  static const std::unique_ptr<plataforma::JanelasNativas> sis = plataforma::janelas_nativas();
  janela_painel::MeiosJanela meios{*sis};
  meios.fundo = [](std::string nome, std::function<void()> corpo) {
    nucleo::iniciar_thread(std::move(nome), std::move(corpo)).detach();
  };
  return rodar(url, dados, geo, idioma, meios);
}

int executar(const std::vector<std::string>& argv) {
  auto a = ler_argumentos(argv);
  if (a.url.empty()) return 2;
  return rodar(a.url, a.dados, a.geo, a.idioma);
}

}  // namespace programa::janela_vidro
