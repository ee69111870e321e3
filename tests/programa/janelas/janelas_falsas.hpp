// A system of own windows and a web view runtime that the tests script: every call is recorded,
// the answers are fields, and the message loop runs what the test gives it (messages through the
// registered procedure, the runtime's callbacks) before it returns the quit code.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apoio/processo.hpp"
#include "plataforma/janela_nativa.hpp"
#include "programa/janelas/janela_painel.hpp"
#include "plataforma/webview.hpp"

namespace teste_janelas {

using plataforma::Janela;
using plataforma::Retangulo;
using plataforma::webview::Resultado;

inline constexpr Janela JANELA = 0x5150;

class SistemaFalso : public plataforma::JanelasNativas {
 public:
  // Answers.
  bool com = true, registrar = true, compositor = true, falha_do_laco = false;
  Janela janela = JANELA;
  int versao = 22631;
  std::optional<int> dpi = 96;
  Retangulo area{0, 0, 1920, 1032};
  std::optional<Retangulo> monitor = Retangulo{0, 0, 1920, 1032};
  Retangulo cliente{0, 0, 400, 700};
  Retangulo ret_janela{100, 100, 500, 800};
  bool botao = false;
  plataforma::Ponto pos_cursor;
  std::optional<bool> visivel = true;
  Janela frente = JANELA;
  std::intptr_t ex = 0x00200000;
  // What the loop does before it ends.
  std::function<void()> no_laco;

  // Records.
  std::vector<std::string> chamadas;
  std::optional<plataforma::ClasseJanela> classe;
  std::optional<plataforma::CriacaoJanela> criada;
  std::map<std::string, std::string> variaveis;
  std::vector<std::pair<unsigned, std::int32_t>> atributos;
  std::vector<std::pair<unsigned, unsigned>> timers;
  std::vector<std::pair<int, int>> movimentos, tamanhos, minimos;
  std::vector<std::intptr_t> estilos;
  std::optional<int> saida;
  int fechamentos = 0, padroes = 0, camadas = 0;
  std::optional<bool> ativada;

  std::intptr_t enviar(unsigned m, std::uintptr_t wp = 0, std::intptr_t lp = 0) {
    return classe->procedimento(janela, m, wp, lp);
  }

  bool iniciar_com() override { return anotar("com"), com; }
  void ciente_de_dpi() override { anotar("dpi"); }
  void definir_app_id(const std::string& id) override { anotar("app_id " + id); }
  void definir_variavel(const std::string& n, const std::string& v) override { variaveis[n] = v; }
  int versao_do_sistema() override { return versao; }
  bool carregar_compositor() override { return compositor; }
  std::optional<int> dpi_do_sistema() override { return dpi; }
  Retangulo area_de_trabalho() override { return area; }
  std::optional<Retangulo> area_do_monitor_proximo(const Retangulo& r) override {
    pedido_monitor = r;
    return monitor;
  }
  bool registrar_classe(const plataforma::ClasseJanela& c) override {
    classe = c;
    return anotar("classe"), registrar;
  }
  Janela criar_janela(const plataforma::CriacaoJanela& c) override {
    criada = c;
    return anotar("criar"), janela;
  }
  void destruir(Janela) override { anotar("destruir"); }
  void mostrar(Janela, bool a) override {
    ativada = a;
    anotar("mostrar");
  }
  void iniciar_timer(Janela, unsigned id, unsigned ms) override { timers.emplace_back(id, ms); }
  void postar_fechar(Janela) override { ++fechamentos; }
  void encerrar_laco(int c) override {
    if (!saida) saida = c;
  }
  std::optional<int> laco_de_mensagens() override {
    anotar("laco");
    if (no_laco) no_laco();
    if (falha_do_laco) return std::nullopt;
    return saida.value_or(0);
  }
  std::intptr_t padrao(Janela, unsigned, std::uintptr_t, std::intptr_t) override { return ++padroes, 77; }
  void tamanho_minimo(std::intptr_t, int x, int y) override { minimos.emplace_back(x, y); }
  Retangulo retangulo_cliente(Janela) override { return cliente; }
  Retangulo retangulo_janela(Janela) override { return ret_janela; }
  bool botao_esquerdo_apertado() override { return botao; }
  plataforma::Ponto cursor() override { return pos_cursor; }
  std::optional<bool> cursor_visivel() override { return visivel; }
  Janela janela_da_frente() override { return frente; }
  void mover(Janela, int x, int y) override { movimentos.emplace_back(x, y); }
  void redimensionar(Janela, int w, int h) override { tamanhos.emplace_back(w, h); }
  std::intptr_t estilo_ex(Janela) override { return ex; }
  void definir_estilo_ex(Janela, std::intptr_t e) override {
    ex = e;
    estilos.push_back(e);
  }
  void camada_opaca(Janela) override { ++camadas; }
  void atributo_compositor(Janela, unsigned a, std::int32_t v) override { atributos.emplace_back(a, v); }

  std::optional<Retangulo> pedido_monitor;

 private:
  void anotar(std::string c) { chamadas.push_back(std::move(c)); }
};

struct PaginaFalsa : plataforma::webview::Pagina {
  std::vector<std::string> navegacoes;
  Resultado hn = 0, ha = 0;
  plataforma::webview::AoCompletarNavegacao ao_completar;
  bool avisada_antes = false;  // its end was asked for before the address was given
  Resultado navegar(const std::string& url) override {
    navegacoes.push_back(url);
    avisada_antes = static_cast<bool>(ao_completar);
    return hn;
  }
  Resultado ao_completar_navegacao(plataforma::webview::AoCompletarNavegacao f) override {
    ao_completar = std::move(f);
    return ha;
  }
  // The runtime ends a navigation.
  Resultado completar(bool sucesso, int status = 0) { return ao_completar({sucesso, status}); }
};

struct Controlador2Falso : plataforma::webview::Controlador2 {
  Resultado hp = 0;
  plataforma::webview::Cor cor{255, 1, 2, 3};
  Resultado definir_fundo(plataforma::webview::Cor c) override {
    cor = c;
    return hp;
  }
  Resultado ler_fundo(plataforma::webview::Cor& c) override {
    c = cor;
    return 0;
  }
};

struct ControladorFalso : plataforma::webview::Controlador {
  int refs = 0, focos = 0, fechados = 0;
  std::vector<Retangulo> limites;
  PaginaFalsa pagina_falsa;
  bool tem_pagina = true;
  Resultado hq = 0;
  bool tem_c2 = true;
  bool c2_lanca = false;
  Controlador2Falso c2;
  void adicionar_referencia() override { ++refs; }
  Resultado definir_limites(const Retangulo& r) override {
    limites.push_back(r);
    return 0;
  }
  Resultado pagina(plataforma::webview::Pagina*& p) override {
    if (tem_pagina) p = &pagina_falsa;
    return 0;
  }
  Resultado mover_foco() override { return ++focos, -1; }
  Resultado fechar() override { return ++fechados, -1; }
  Resultado pedir_controlador2(plataforma::webview::Controlador2*& p) override {
    if (c2_lanca) throw std::runtime_error("sem interface");
    if (tem_c2) p = &c2;
    return hq;
  }
};

struct AmbienteFalso : plataforma::webview::Ambiente {
  Resultado hr = 0;
  Janela pai = 0;
  plataforma::webview::AoCriarControle ao_criar;
  Resultado criar_controlador(Janela p, plataforma::webview::AoCriarControle a) override {
    pai = p;
    ao_criar = std::move(a);
    return hr;
  }
};

struct CarregadorFalso : plataforma::webview::Carregador {
  Resultado hr = 0;
  std::string motivo_dito;
  std::string motivo() const override { return motivo_dito; }
  std::filesystem::path pasta;
  plataforma::webview::AoCriarAmbiente ao_criar;
  Resultado criar_ambiente(const std::filesystem::path& p, plataforma::webview::AoCriarAmbiente a) override {
    pasta = p;
    ao_criar = std::move(a);
    return hr;
  }
};

// The loader a window process gets, forwarding to the test's own.
struct CarregadorEmprestado : plataforma::webview::Carregador {
  explicit CarregadorEmprestado(CarregadorFalso& f) : falso(f) {}
  CarregadorFalso& falso;
  Resultado criar_ambiente(const std::filesystem::path& p, plataforma::webview::AoCriarAmbiente a) override {
    return falso.criar_ambiente(p, std::move(a));
  }
};

// A window process on the fake system: its program and data folders, the runtime's objects, the
// background threads it asked for (not started) and the libraries it tried to load.
struct CenarioJanela {
  apoio::PastaTemporaria programa, dados;
  SistemaFalso sis;
  CarregadorFalso carregador;
  AmbienteFalso ambiente;
  ControladorFalso controlador;
  std::vector<std::string> threads;
  std::vector<std::filesystem::path> carregadas;
  bool sem_dll = false;
  // The program's own loader: how often it was asked for, and whether this system has a runtime
  // for it (none by default, as on Linux).
  int proprios = 0;
  bool com_runtime = false;
  programa::janela_painel::MeiosJanela meios{sis};

  CenarioJanela() {
    meios.pasta_programa = programa.caminho();
    meios.carregar = [this](const std::filesystem::path& p) -> std::unique_ptr<plataforma::webview::Carregador> {
      carregadas.push_back(p);
      if (sem_dll) return nullptr;
      return std::make_unique<CarregadorEmprestado>(carregador);
    };
    meios.carregar_proprio = [this]() -> std::unique_ptr<plataforma::webview::Carregador> {
      ++proprios;
      if (!com_runtime) return nullptr;
      return std::make_unique<CarregadorEmprestado>(carregador);
    };
    meios.fundo = [this](std::string nome, std::function<void()>) { threads.push_back(nome); };
  }
  // The runtime creates the environment, then the controller, and the page loads.
  void criar_tudo() {
    carregador.ao_criar(0, &ambiente);
    ambiente.ao_criar(0, &controlador);
    if (controlador.pagina_falsa.ao_completar) controlador.pagina_falsa.completar(true);
  }
};

}  // namespace teste_janelas
