#include "programa/painel/janelas.hpp"

#include <cmath>
#include <condition_variable>
#include <exception>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/abrir.hpp"
#include "plataforma/navegadores.hpp"
#include "programa/janelas/hospede_web.hpp"
#include "programa/janelas/janela_win.hpp"
#include "programa/painel/navegadores.hpp"

namespace programa::painel {

namespace {

inline constexpr int PORTA_PAINEL_JANELAS = 47233;
inline constexpr double JANELA_DEBOUNCE_S = 2.0;
inline constexpr double JANELA_CACHE_S = 2.0;

// A blocking wait on the program's clock (a test's manual clock decides when it ends).
void esperar_no_relogio_janelas(double segundos) {
  struct Sinal {
    std::mutex m;
    std::condition_variable cv;
    bool feito = false;
  };
  auto s = std::make_shared<Sinal>();
  const auto id = nucleo::relogio().agendar(segundos, [s] {
    {
      std::lock_guard g(s->m);
      s->feito = true;
    }
    s->cv.notify_all();
  });
  std::unique_lock l(s->m);
  s->cv.wait(l, [&] { return s->feito; });
  l.unlock();
  nucleo::relogio().desmarcar(id);
}

bool verdade_de(const JsonJanela& cfg, std::string_view chave) {
  if (!cfg.is_object()) return false;
  auto it = cfg.find(std::string(chave));
  return it != cfg.end() && nucleo::verdadeiro(*it);
}

bool modo_app(const JsonJanela& cfg) {
  std::string modo = "app";
  if (cfg.is_object())
    if (auto it = cfg.find("painel_modo"); it != cfg.end()) modo = nucleo::str_python(*it);
  return nucleo::minusculas(nucleo::strip(modo)) == "app";
}

std::string texto_janela(const JsonJanela& v) {
  if (v.is_null()) return std::string();
  if (v.is_string()) return v.get<std::string>();
  return nucleo::str_python(v);
}

// The browsers installed, looked up again at most every NAVEGADORES_CACHE_S: the panel's state asks
// once a second, and each lookup searches the folders for every browser name.
inline constexpr double NAVEGADORES_CACHE_S = 30.0;
std::vector<std::string> navegadores_do_sistema() {
  static std::mutex m;
  static std::optional<double> quando;
  static std::vector<std::string> achados;
  const double agora = nucleo::relogio().monotonico();
  std::lock_guard g(m);
  if (!quando || agora < *quando || agora - *quando >= NAVEGADORES_CACHE_S) {
    achados = plataforma::navegadores_instalados();
    quando = agora;
  }
  return achados;
}

}  // namespace

ContextoJanelas contexto_do_sistema() {
  ContextoJanelas c;
  c.navegadores_instalados = navegadores_do_sistema;
  c.iniciar = [](const plataforma::PedidoFilho& p) { return plataforma::iniciar_filho(p); };
  c.ao_sair = [](std::shared_ptr<plataforma::Filho> f) { plataforma::encerrar_na_saida(std::move(f)); };
  c.abrir_no_sistema = [](const std::string& url) { return plataforma::abrir_no_sistema(url); };
  c.agora = [] { return nucleo::relogio().monotonico(); };
  c.esperar = esperar_no_relogio_janelas;
  c.thread = [](std::string nome, std::function<void()> corpo) {
    nucleo::iniciar_thread(std::move(nome), std::move(corpo)).detach();
  };
  return c;
}

std::optional<int> opacidade_valida(const JsonJanela& valor) { return janela_win::opacidade_valida(valor, std::nullopt); }

Janelas::Janelas(ContextoJanelas contexto) : c_(std::move(contexto)) {}
Janelas::~Janelas() = default;

std::shared_ptr<const JsonJanela> Janelas::cfg_ou_nada() const { return c_.cfg ? c_.cfg() : nullptr; }

void Janelas::janela_iniciada(const std::shared_ptr<plataforma::Filho>& f) const {
  if (f && c_.ao_sair && !de_outra_copia_) c_.ao_sair(f);
}

std::string Janelas::endereco(std::string_view caminho) const {
  int porta = c_.porta ? c_.porta() : 0;
  if (porta <= 0) porta = PORTA_PAINEL_JANELAS;
  return "http://127.0.0.1:" + std::to_string(porta) + std::string(caminho);
}

// ---- browsers and outside links

std::vector<std::string> Janelas::_painel_navegadores() const {
  std::vector<std::string> instalados = c_.navegadores_instalados ? c_.navegadores_instalados() : std::vector<std::string>();
  static const JsonJanela vazio = JsonJanela::object();
  auto cfg = cfg_ou_nada();
  // Both sides references: a temporary on one side would copy the whole settings table.
  return ordenar_navegadores(std::move(instalados), cfg ? *cfg : vazio);
}

JsonJanela Janelas::abrir_externo(const JsonJanela& url) {
  if (!url_externa_ok(url)) return {{"ok", false}, {"erro", "endereco_nao_permitido"}};
  return _abrir_no_navegador(url);
}

JsonJanela Janelas::_abrir_no_navegador(const JsonJanela& url) {
  const std::string texto = texto_janela(url);
  if (!nucleo::minusculas(texto).starts_with("https://")) return {{"ok", false}, {"erro", "endereco_nao_permitido"}};
  if (c_.sem_abrir && c_.sem_abrir()) return {{"ok", true}, {"teste", true}};
  const std::string link = nucleo::strip(texto);
  for (const std::string& nav : _painel_navegadores()) {
    // Edge never opens outside links: the streamer's accounts live in their everyday Chrome.
    if (tipo_navegador(nav) != TipoNavegador::chrome) continue;
    try {
      c_.iniciar(plataforma::PedidoFilho{{nav, link}, {}, false});
      return {{"ok", true}, {"navegador", "chrome"}};
    } catch (const std::exception&) {
    }
  }
  if (c_.abrir_no_sistema && c_.abrir_no_sistema(link)) return {{"ok", true}, {"navegador", "padrao"}};
  return {{"ok", false}, {"erro", "sem_navegador"}};
}

std::shared_ptr<plataforma::Filho> Janelas::iniciar_navegador(
    const std::function<std::vector<std::string>(const std::string&)>& comando) {
  for (const std::string& nav : _painel_navegadores()) {
    try {
      auto f = c_.iniciar(plataforma::PedidoFilho{comando(nav), {}, false});
      janela_iniciada(f);
      return f;
    } catch (const std::exception&) {
      // This one cannot start: the next one.
    }
  }
  return nullptr;
}

// ---- opening the panel

void Janelas::painel_abrir(const std::string& modo) {
  if (c_.sem_abrir && c_.sem_abrir()) return;
  std::unique_lock uma(abrindo_, std::try_to_lock);
  // An opening under way will show the window; a second one would start a second window process.
  if (!uma.owns_lock()) return;
  const std::string url = c_.url ? c_.url() : std::string();
  try {
    abrir_url_painel(url, modo);
  } catch (const std::exception& e) {
    c_.diario("PAINEL", "não consegui abrir o navegador sozinho (" + std::string(e.what()) + "). Abra você mesmo: " + url,
              true);
    return;
  }
  auto cfg = cfg_ou_nada();
  if (modo == "app" && cfg && verdade_de(*cfg, "painel_fixar") && c_.e_windows()) {
    auto eu = shared_from_this();
    c_.thread("fixar", [eu] { eu->_fixar_quando_abrir(); });
  }
}

bool Janelas::abrir_url_painel(const std::string& url, const std::string& modo) {
  if (modo == "app" && _abrir_janela_propria(url)) return true;
  if (modo == "app") {
    const std::string perfil = (c_.dados_dir / "perfil_janela").string();
    if (iniciar_navegador([&](const std::string& nav) { return _comando_janela(nav, url, perfil); })) return true;
  }
  if (!c_.abrir_no_sistema || !c_.abrir_no_sistema(url))
    throw std::runtime_error("o navegador padrão do sistema não abriu");
  return false;
}

bool Janelas::abrir_url_de_outra_copia(const std::string& url, const std::string& modo) {
  de_outra_copia_ = true;
  return abrir_url_painel(url, modo);
}

bool Janelas::_abrir_janela_propria(const std::string& url) {
  {
    std::lock_guard g(m_);
    if (propria_falhou_) return false;
  }
  if (!c_.painel_disponivel()) {
    dizer_motivo(c_.painel_motivo, propria_motivo_dito_, "PAINEL", "janela própria indisponível (",
                 "); usando o navegador");
    return false;
  }
  if (c_.painel_trazer_para_frente()) return true;
  {
    std::lock_guard g(m_);
    if (propria_proc_ && !propria_proc_->codigo()) return true;
  }
  std::shared_ptr<plataforma::Filho> filho;
  try {
    std::vector<std::string> args = c_.painel_comando(c_.exe, url, c_.dados_dir.string());
    filho = c_.iniciar(plataforma::PedidoFilho{std::move(args), c_.base_dir, false});
    janela_iniciada(filho);
  } catch (const plataforma::ErroFilho& e) {
    c_.diario("PAINEL", "janela própria não abriu (" + e.tipo + "); usando o navegador", false);
    std::lock_guard g(m_);
    propria_falhou_ = true;
    return false;
  } catch (const std::exception&) {
    c_.diario("PAINEL", "janela própria não abriu (erro); usando o navegador", false);
    std::lock_guard g(m_);
    propria_falhou_ = true;
    return false;
  }
  // Watched until the page is shown, not until the window appears: a window process whose web view
  // fails or never answers after its window came up would otherwise leave no panel at all.
  bool vista = false;
  const Desfecho d = acompanhar(filho, [&] {
    if (!vista) vista = c_.painel_trazer_para_frente();
    return true;
  });
  if (d.tipo == Desfecho::Tipo::pagina) {
    std::lock_guard g(m_);
    propria_proc_ = filho;
    return true;
  }
  c_.diario("PAINEL", "janela própria não abriu neste PC " + entre_parenteses(d) + "; usando o navegador", false);
  if (d.tipo == Desfecho::Tipo::sem_resposta || d.derrubada || d.codigo == 3 || d.codigo == 4 || d.codigo == 5) {
    std::lock_guard g(m_);
    propria_falhou_ = true;
  }
  return false;
}

Janelas::Desfecho Janelas::acompanhar(const std::shared_ptr<plataforma::Filho>& f, const std::function<bool()>& seguir) {
  auto situacao = [this](const plataforma::Filho& p) {
    if (c_.situacao_janela) return c_.situacao_janela(p);
    const hospede_web::Situacao s = hospede_web::ler_situacao(c_.dados_dir, p.pid());
    return SituacaoJanela{s.pagina, s.fechada, s.motivo};
  };
  auto apagar = [this, &f] {
    if (c_.apagar_situacao) c_.apagar_situacao(*f);
    else hospede_web::apagar_situacao(c_.dados_dir, f->pid());
  };
  // A record under this number left by an earlier process is not this one's.
  apagar();
  constexpr double PASSO = 0.2;
  const int voltas = static_cast<int>(PRAZO_DA_PAGINA_S / PASSO);
  for (int i = 0; i < voltas; ++i) {
    c_.esperar(PASSO);
    if (!seguir()) return {Desfecho::Tipo::parado, 0, {}, false};
    // The code first: a process that wrote why it failed has ended by the time it is read.
    const std::optional<int> cod = f->codigo();
    const SituacaoJanela s = situacao(*f);
    if (s.pagina) {
      apagar();
      return {Desfecho::Tipo::pagina, 0, {}, false};
    }
    if (cod) {
      apagar();
      // An end with 0 that its window never recorded was no close: the runtime took it down.
      if (*cod == 0 && !s.fechada) return {Desfecho::Tipo::terminou, 0, "a janela terminou sem ser fechada", true};
      return {Desfecho::Tipo::terminou, *cod, s.motivo, false};
    }
  }
  f->encerrar();
  apagar();
  return {Desfecho::Tipo::sem_resposta, 0, {}, false};
}

std::string Janelas::entre_parenteses(const Desfecho& d) {
  if (d.tipo == Desfecho::Tipo::sem_resposta)
    return "(o WebView2 não mostrou a página em " + std::to_string(static_cast<int>(PRAZO_DA_PAGINA_S)) +
           " s; janela encerrada)";
  return "(código " + std::to_string(d.codigo) + (d.motivo.empty() ? "" : ": " + d.motivo) + ")";
}

void Janelas::dizer_motivo(const nucleo::Gancho<std::string()>& motivo, bool& dito, std::string_view tag,
                           std::string_view comeco, std::string_view fim) {
  {
    std::lock_guard g(m_);
    if (dito) return;
    dito = true;
  }
  std::string texto;
  try {
    texto = motivo();
  } catch (...) {
    return;
  }
  if (!texto.empty()) c_.diario(tag, std::string(comeco) + texto + std::string(fim), false);
}

bool Janelas::janela_propria_falhou() const {
  std::lock_guard g(m_);
  return propria_falhou_;
}

void Janelas::_fixar_quando_abrir() {
  for (int i = 0; i < 50; ++i) {
    c_.esperar(0.5);
    try {
      if (c_.fixar_painel(true, "painel").first) return;
    } catch (...) {
    }
  }
}

// ---- window state and routes

int Janelas::_opacidade_do_chat(const JsonJanela& cfg) {
  JsonJanela v = 70;
  if (cfg.is_object())
    if (auto it = cfg.find("chat_janela_opacidade"); it != cfg.end()) v = *it;
  return opacidade_valida(v).value_or(70);
}

JsonJanela Janelas::_janela_estado(const JsonJanela& cfg) {
  const bool windows = c_.e_windows();
  const bool fixar_ok = windows && modo_app(cfg);
  const double agora = c_.agora();
  bool olhar_painel = false, olhar_chat = false;
  {
    std::lock_guard g(m_);
    // The stamp is set before the look-up, so a failing one is not repeated within 2 s either.
    if (fixar_ok && agora - cache_t_ > JANELA_CACHE_S) {
      cache_t_ = agora;
      olhar_painel = true;
    }
    if (windows && agora - cache_tc_ > JANELA_CACHE_S) {
      cache_tc_ = agora;
      olhar_chat = true;
    }
  }
  if (olhar_painel) {
    std::optional<bool> f;
    try {
      f = c_.painel_esta_fixo("painel");
    } catch (...) {
    }
    std::lock_guard g(m_);
    cache_fixa_ = f;
  }
  if (olhar_chat) {
    std::optional<bool> aberta, fixa;
    try {
      aberta = c_.janela_existe("chat");
      if (*aberta) fixa = c_.painel_esta_fixo("chat");
    } catch (...) {
      aberta.reset();
      fixa.reset();
    }
    std::lock_guard g(m_);
    cache_chat_aberta_ = aberta;
    cache_chat_fixa_ = fixa;
  }
  JsonJanela r;
  {
    std::lock_guard g(m_);
    r["fixar_ok"] = fixar_ok;
    r["fixa"] = fixar_ok && cache_fixa_.value_or(false);
    r["chat_ok"] = windows;
    r["chat_aberta"] = windows && cache_chat_aberta_.value_or(false);
    r["chat_fixa"] = windows && cache_chat_fixa_.value_or(false);
  }
  r["chat_opacidade"] = _opacidade_do_chat(cfg);
  r["admin"] = c_.admin ? c_.admin() : false;
  r["recusado"] = c_.admin_recusado ? c_.admin_recusado() : false;
  bool pede = false;
  if (windows) {
    try {
      pede = c_.precisa_administrador(cfg);
    } catch (...) {
    }
  }
  r["pede_admin"] = pede;
  return r;
}

void Janelas::salvar(const std::function<void(JsonJanela&)>& mudar, const std::string& onde) {
  try {
    if (c_.alterar_cfg) c_.alterar_cfg(mudar);
  } catch (...) {
    if (c_.diario_excecao) c_.diario_excecao(onde);
  }
}

JsonJanela Janelas::janela_fixar_post(bool ligar, const std::string& alvo_pedido) {
  if (!c_.e_windows()) return {{"ok", false}, {"erro", "so_windows"}};
  const std::string alvo = alvo_pedido == "chat" ? "chat" : "painel";
  ParJanela r{false, "windows_recusou"};
  try {
    r = c_.fixar_painel(ligar, alvo);
  } catch (const std::exception&) {
  }
  if (r.first && cfg_ou_nada()) {
    const std::string chave = alvo == "chat" ? "chat_janela_fixar" : "painel_fixar";
    salvar([&](JsonJanela& c) { c[chave] = ligar; }, "salvar fixar " + alvo);
    std::lock_guard g(m_);
    cache_t_ = -std::numeric_limits<double>::infinity();
    cache_tc_ = -std::numeric_limits<double>::infinity();
  }
  return {{"ok", r.first}, {"erro", r.second}, {"fixa", r.first ? JsonJanela(ligar) : JsonJanela(nullptr)}};
}

JsonJanela Janelas::janela_transparencia_post(const JsonJanela& valor) {
  if (!c_.e_windows()) return {{"ok", false}, {"erro", "so_windows"}};
  std::optional<int> v = opacidade_valida(valor);
  if (!v) return {{"ok", false}, {"erro", "valor_invalido"}};
  ParJanela r{false, "windows_recusou"};
  try {
    r = c_.definir_opacidade(*v, "chat");
  } catch (const std::exception&) {
  }
  if (r.first && cfg_ou_nada()) salvar([&](JsonJanela& c) { c["chat_janela_opacidade"] = *v; }, "salvar transparência do chat");
  return {{"ok", r.first}, {"erro", r.second}, {"valor", r.first ? JsonJanela(*v) : JsonJanela(nullptr)}};
}

// ---- the detached chat window

JsonJanela Janelas::janela_chat_abrir() {
  if (c_.sem_abrir && c_.sem_abrir()) return {{"ok", true}, {"teste", true}};
  const bool windows = c_.e_windows();
  if (windows) {
    try {
      if (c_.janela_existe("chat")) return {{"ok", true}, {"ja_aberta", true}};
    } catch (...) {
    }
  }
  {
    std::lock_guard g(m_);
    const double agora = c_.agora();
    if (agora - chat_t_ < JANELA_DEBOUNCE_S) return {{"ok", true}, {"ja_aberta", true}};
    chat_t_ = agora;
  }
  const std::string url = endereco("/?vista=chat");
  const std::string perfil = (c_.dados_dir / "perfil_janela").string();
  if (!iniciar_navegador([&](const std::string& nav) { return _comando_janela_chat(nav, url, perfil); }))
    return {{"ok", false}, {"erro", "sem_navegador"}};
  if (windows) {
    auto eu = shared_from_this();
    c_.thread("fixar-chat", [eu] { eu->_preparar_chat_quando_abrir(); });
  }
  {
    std::lock_guard g(m_);
    cache_tc_ = -std::numeric_limits<double>::infinity();
  }
  return {{"ok", true}};
}

void Janelas::_preparar_chat_quando_abrir() {
  auto c = cfg_ou_nada();
  const JsonJanela cfg = c ? *c : JsonJanela::object();
  for (int i = 0; i < 40; ++i) {
    c_.esperar(0.5);
    bool feito = false;
    try {
      feito = c_.definir_opacidade(_opacidade_do_chat(cfg), "chat").first;
    } catch (...) {
    }
    if (!feito) continue;
    if (verdade_de(cfg, "chat_janela_fixar")) {
      try {
        c_.fixar_painel(true, "chat");
      } catch (...) {
      }
    }
    std::lock_guard g(m_);
    cache_tc_ = -std::numeric_limits<double>::infinity();
    return;
  }
}

// ---- the floating chat

bool Janelas::janela_flutuante_vidro() {
  std::lock_guard g(m_);
  return flu_vidro_ && flu_proc_ && !flu_proc_->codigo();
}

bool Janelas::sem_vidro() const {
  std::lock_guard g(m_);
  return flu_sem_vidro_;
}

JsonJanela Janelas::janela_flutuante_abrir(double x, double y, double w, double h) {
  if (c_.sem_abrir && c_.sem_abrir()) return {{"ok", true}, {"teste", true}};
  bool existe = false;
  if (c_.e_windows()) {
    try {
      existe = c_.janela_existe("flutuante");
    } catch (...) {
    }
  }
  {
    std::unique_lock g(m_);
    const double agora = c_.agora();
    if (!existe && agora - flu_t_ >= JANELA_DEBOUNCE_S) {
      flu_t_ = agora;
    } else {
      g.unlock();
      return {{"ok", true}, {"ja_aberta", true}, {"vidro", janela_flutuante_vidro()}};
    }
  }
  // The mark tells the page it is the window this program opened: only that one reports where it
  // stands (a preview, a browser tab or a browser source of the same page never does).
  const std::string url = endereco("/flutuante");
  if (_abrir_flutuante_vidro(url + "?vidro=1&" + std::string(MARCA_JANELA_FLUTUANTE), x, y, w, h))
    return {{"ok", true}, {"vidro", true}};
  {
    std::lock_guard g(m_);
    flu_vidro_ = false;
  }
  const std::string perfil = (c_.dados_dir / "perfil_flutuante").string();
  auto nav = iniciar_navegador(
      [&](const std::string& n) {
        return _comando_janela_flutuante(n, url + "?" + std::string(MARCA_JANELA_FLUTUANTE), perfil, x, y, w, h);
      });
  if (!nav) return {{"ok", false}, {"erro", "sem_navegador"}};
  {
    std::lock_guard g(m_);
    flu_nav_ = std::move(nav);
  }
  return {{"ok", true}};
}

bool Janelas::janela_flutuante_aberta() const {
  std::lock_guard g(m_);
  return (flu_proc_ && !flu_proc_->codigo()) || (flu_nav_ && !flu_nav_->codigo());
}

bool Janelas::janela_flutuante_fechar() {
  std::shared_ptr<plataforma::Filho> vidro, nav;
  {
    std::lock_guard g(m_);
    vidro = std::exchange(flu_proc_, nullptr);
    nav = std::exchange(flu_nav_, nullptr);
    flu_vidro_ = false;
    flu_t_ = -std::numeric_limits<double>::infinity();  // the next opening is not taken for a double click on this one
  }
  bool algum = false;
  for (const auto& f : {vidro, nav})
    if (f && !f->codigo()) {
      f->encerrar();
      algum = true;
    }
  return algum;
}

bool Janelas::_abrir_flutuante_vidro(const std::string& url, double x, double y, double w, double h) {
  JsonJanela ajustes = JsonJanela::object();
  if (auto c = cfg_ou_nada(); c && c->is_object())
    if (auto it = c->find("flutuante"); it != c->end() && it->is_object()) ajustes = *it;
  {
    std::lock_guard g(m_);
    if (flu_sem_vidro_) return false;
  }
  if (auto it = ajustes.find("vidro_real"); it != ajustes.end() && it->is_boolean() && !it->get<bool>()) return false;
  if (!c_.vidro_disponivel()) {
    dizer_motivo(c_.vidro_motivo, flu_motivo_dito_, "FLUTUANTE", "janela de vidro indisponível (",
                 "); abrindo pelo navegador");
    return false;
  }
  std::string idioma = ajustes.contains("idioma") ? texto_janela(ajustes["idioma"]) : std::string();
  if (idioma.empty()) idioma = "pt";
  std::shared_ptr<plataforma::Filho> proc;
  try {
    std::vector<std::string> args = c_.vidro_comando(c_.exe, url, c_.dados_dir.string(), x, y, w, h, idioma,
                                                     c_.compilado ? std::string() : c_.script);
    proc = c_.iniciar(plataforma::PedidoFilho{std::move(args), c_.base_dir, !c_.compilado});
    janela_iniciada(proc);
  } catch (const std::exception& e) {
    const auto* ef = dynamic_cast<const plataforma::ErroFilho*>(&e);
    c_.diario("FLUTUANTE", "janela de vidro não abriu (" + (ef ? ef->tipo : std::string("erro")) + "); usando o navegador",
              false);
    std::lock_guard g(m_);
    flu_sem_vidro_ = true;
    return false;
  }
  {
    std::lock_guard g(m_);
    flu_proc_ = proc;
    flu_vidro_ = true;
  }
  auto eu = shared_from_this();
  c_.thread("flutuante-vidro", [eu, proc, x, y, w, h] { eu->vigiar(proc, x, y, w, h); });
  return true;
}

void Janelas::vigiar(std::shared_ptr<plataforma::Filho> proc, double x, double y, double w, double h) {
  // Closed on purpose (janela_flutuante_fechar): no browser takes its place.
  auto minha = [this, &proc] {
    std::lock_guard g(m_);
    return flu_proc_ == proc;
  };
  const Desfecho d = acompanhar(proc, minha);
  if (d.tipo == Desfecho::Tipo::pagina || d.tipo == Desfecho::Tipo::parado) return;
  const bool falhou = d.tipo == Desfecho::Tipo::sem_resposta || d.derrubada || d.codigo != 0;
  {
    std::lock_guard g(m_);
    if (flu_proc_ != proc) return;
    flu_vidro_ = false;
    if (falhou) {
      flu_sem_vidro_ = true;
      flu_t_ = -std::numeric_limits<double>::infinity();
    }
  }
  // Closed by the streamer before its page came: nothing takes its place.
  if (!falhou) return;
  c_.diario("FLUTUANTE", "janela de vidro não abriu neste PC " + entre_parenteses(d) + "; abrindo pelo navegador", false);
  (void)janela_flutuante_abrir(x, y, w, h);
}

}  // namespace programa::painel
