// The web view runtime on Win32, without its SDK: the loader library is loaded at run time, the two
// completion handlers are COM objects made here, and the runtime's interfaces are called through
// their method tables at the positions of the published interface definitions.
#include <winsock2.h>
#include <windows.h>

#include <shlobj.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "plataforma/sondas_pc.hpp"
#include "plataforma/webview.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma::webview {

namespace webview_win {

constexpr GUID IID_DESCONHECIDO = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
constexpr GUID IID_AMBIENTE_PRONTO = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
constexpr GUID IID_CONTROLE_PRONTO = {0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
// ICoreWebView2Controller2
constexpr GUID IID_CONTROLLER2 = {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
// ICoreWebView2NavigationCompletedEventHandler
constexpr GUID IID_NAVEGACAO_COMPLETA = {0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};

// Method positions in the published interfaces.
constexpr int ADDREF = 1;
constexpr int AMBIENTE_CRIAR_CONTROLE = 3;
constexpr int CONTROLE_PUT_BOUNDS = 6;
constexpr int CONTROLE_MOVE_FOCUS = 12;
constexpr int CONTROLE_CLOSE = 24;
constexpr int CONTROLE_GET_COREWEBVIEW2 = 25;
constexpr int CONTROLE2_GET_FUNDO = 26;
constexpr int CONTROLE2_PUT_FUNDO = 27;
constexpr int WEBVIEW_NAVIGATE = 5;
constexpr int WEBVIEW_ADD_NAVIGATION_COMPLETED = 15;
constexpr int NAVEGACAO_GET_IS_SUCCESS = 3;
constexpr int NAVEGACAO_GET_WEB_ERROR_STATUS = 4;
constexpr int QUERY_INTERFACE = 0;

struct CorCom {
  BYTE A, R, G, B;
};

template <class R, class... A>
R metodo(void* objeto, int indice, A... argumentos) {
  void** tabela = *reinterpret_cast<void***>(objeto);
  using F = R(STDMETHODCALLTYPE*)(void*, A...);
  return reinterpret_cast<F>(tabela[indice])(objeto, argumentos...);
}

// EventRegistrationToken
struct TokenCom {
  std::int64_t valor;
};

// A handler given to the runtime: the method table first, as COM expects; the rest is ours. Its
// Invoke takes a result and an object (a completion handler) or the sender and the event's
// arguments (an event handler).
template <class Primeiro>
struct Manipulador;
template <class Primeiro>
struct TabelaManipulador {
  HRESULT(STDMETHODCALLTYPE* query)(Manipulador<Primeiro>*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* add_ref)(Manipulador<Primeiro>*);
  ULONG(STDMETHODCALLTYPE* release)(Manipulador<Primeiro>*);
  HRESULT(STDMETHODCALLTYPE* invoke)(Manipulador<Primeiro>*, Primeiro, void*);
};
template <class Primeiro>
struct Manipulador {
  const TabelaManipulador<Primeiro>* tabela;
  GUID iid;
  std::function<HRESULT(Primeiro, void*)> ao_completar;
};

template <class Primeiro>
HRESULT STDMETHODCALLTYPE manipulador_query(Manipulador<Primeiro>* m, REFIID iid, void** saida) {
  if (!saida) return E_POINTER;
  if (IsEqualGUID(iid, IID_DESCONHECIDO) || IsEqualGUID(iid, m->iid)) {
    *saida = m;
    return S_OK;
  }
  *saida = nullptr;
  return E_NOINTERFACE;
}
// Every object lives until the process ends, so counting references would change nothing.
template <class Primeiro>
ULONG STDMETHODCALLTYPE manipulador_ref(Manipulador<Primeiro>*) {
  return 1;
}
template <class Primeiro>
HRESULT STDMETHODCALLTYPE manipulador_invoke(Manipulador<Primeiro>* m, Primeiro primeiro, void* segundo) {
  try {
    return m->ao_completar(primeiro, segundo);
  } catch (...) {
    return E_FAIL;
  }
}
template <class Primeiro>
constexpr TabelaManipulador<Primeiro> TABELA_MANIPULADOR = {manipulador_query<Primeiro>, manipulador_ref<Primeiro>,
                                                             manipulador_ref<Primeiro>, manipulador_invoke<Primeiro>};

// Every object handed to the runtime or wrapped around one of its own: never freed, so no late
// callback reaches a freed object.
template <class T, class... A>
T* vivo(A&&... a) {
  static std::deque<std::unique_ptr<T>> vivos;
  vivos.push_back(std::make_unique<T>(std::forward<A>(a)...));
  return vivos.back().get();
}

template <class Primeiro>
Manipulador<Primeiro>* manipulador(const GUID& iid, std::function<HRESULT(Primeiro, void*)> f) {
  return vivo<Manipulador<Primeiro>>(Manipulador<Primeiro>{&TABELA_MANIPULADOR<Primeiro>, iid, std::move(f)});
}

class PaginaWin final : public Pagina {
 public:
  explicit PaginaWin(void* p) : p_(p) {}
  Resultado navegar(const std::string& url) override {
    return metodo<HRESULT>(p_, WEBVIEW_NAVIGATE, win::largo(url).c_str());
  }
  Resultado ao_completar_navegacao(AoCompletarNavegacao ao_completar) override {
    auto* m = manipulador<void*>(IID_NAVEGACAO_COMPLETA, [ao_completar](void*, void* args) -> HRESULT {
      BOOL sucesso = FALSE;
      // COREWEBVIEW2_WEB_ERROR_STATUS, an enumeration
      int status = 0;
      if (args) {
        metodo<HRESULT>(args, NAVEGACAO_GET_IS_SUCCESS, &sucesso);
        metodo<HRESULT>(args, NAVEGACAO_GET_WEB_ERROR_STATUS, &status);
      }
      return ao_completar(FimDaNavegacao{sucesso != FALSE, status});
    });
    // The token would only unregister the handler, which lives as long as the page.
    TokenCom token{0};
    return metodo<HRESULT>(p_, WEBVIEW_ADD_NAVIGATION_COMPLETED, m, &token);
  }

 private:
  void* p_;
};

class Controlador2Win final : public Controlador2 {
 public:
  explicit Controlador2Win(void* p) : p_(p) {}
  Resultado definir_fundo(Cor c) override {
    return metodo<HRESULT>(p_, CONTROLE2_PUT_FUNDO, CorCom{c.a, c.r, c.g, c.b});
  }
  Resultado ler_fundo(Cor& c) override {
    CorCom lida{0, 0, 0, 0};
    HRESULT r = metodo<HRESULT>(p_, CONTROLE2_GET_FUNDO, &lida);
    c = Cor{lida.A, lida.R, lida.G, lida.B};
    return r;
  }

 private:
  void* p_;
};

class ControladorWin final : public Controlador {
 public:
  explicit ControladorWin(void* p) : p_(p) {}
  void adicionar_referencia() override { metodo<ULONG>(p_, ADDREF); }
  Resultado definir_limites(const Retangulo& r) override {
    return metodo<HRESULT>(p_, CONTROLE_PUT_BOUNDS, RECT{r.esquerda, r.topo, r.direita, r.baixo});
  }
  Resultado pagina(Pagina*& saida) override {
    void* p = nullptr;
    HRESULT r = metodo<HRESULT>(p_, CONTROLE_GET_COREWEBVIEW2, &p);
    if (p) saida = vivo<PaginaWin>(p);
    return r;
  }
  Resultado mover_foco() override { return metodo<HRESULT>(p_, CONTROLE_MOVE_FOCUS, 0); }
  Resultado fechar() override { return metodo<HRESULT>(p_, CONTROLE_CLOSE); }
  Resultado pedir_controlador2(Controlador2*& saida) override {
    void* p = nullptr;
    HRESULT r = metodo<HRESULT>(p_, QUERY_INTERFACE, &IID_CONTROLLER2, &p);
    if (p) saida = vivo<Controlador2Win>(p);
    return r;
  }

 private:
  void* p_;
};

class AmbienteWin final : public Ambiente {
 public:
  explicit AmbienteWin(void* p) : p_(p) {}
  Resultado criar_controlador(Janela pai, AoCriarControle ao_criar) override {
    auto* m = manipulador<HRESULT>(IID_CONTROLE_PRONTO, [ao_criar](HRESULT erro, void* c) {
      return ao_criar(erro, c ? vivo<ControladorWin>(c) : nullptr);
    });
    return metodo<HRESULT>(p_, AMBIENTE_CRIAR_CONTROLE, reinterpret_cast<HWND>(pai), m);
  }

 private:
  void* p_;
};

// The environment-created handler around the caller's callback.
Manipulador<HRESULT>* manipulador_do_ambiente(AoCriarAmbiente ao_criar) {
  return manipulador<HRESULT>(IID_AMBIENTE_PRONTO, [ao_criar = std::move(ao_criar)](HRESULT erro, void* a) {
    return ao_criar(erro, a ? vivo<AmbienteWin>(a) : nullptr);
  });
}

// The loader library's entry point.
using CriarPeloCarregador = HRESULT(STDAPICALLTYPE*)(PCWSTR pasta_do_navegador, PCWSTR pasta_de_dados, void* opcoes,
                                                     void* ao_criar);
constexpr const char* ENTRADA_DO_CARREGADOR = "CreateCoreWebView2EnvironmentWithOptions";

class CarregadorWin final : public Carregador {
 public:
  explicit CarregadorWin(HMODULE m) : m_(m) {}
  Resultado criar_ambiente(const std::filesystem::path& pasta, AoCriarAmbiente ao_criar) override {
    auto criar = reinterpret_cast<CriarPeloCarregador>(reinterpret_cast<void*>(::GetProcAddress(m_, ENTRADA_DO_CARREGADOR)));
    if (!criar) throw std::runtime_error("WebView2Loader.dll sem CreateCoreWebView2EnvironmentWithOptions");
    const std::wstring p = pasta.wstring();
    const HRESULT r = criar(nullptr, p.c_str(), nullptr, manipulador_do_ambiente(std::move(ao_criar)));
    motivo_ = r < 0 ? "o WebView2Loader.dll recusou criar o ambiente (HRESULT " + hresult(r) + ")" : std::string();
    return r;
  }
  std::string motivo() const override { return motivo_; }

 private:
  HMODULE m_;
  std::string motivo_;
};

std::string& motivo_da_ultima_carga() {
  static std::string m;
  return m;
}

// ---- the program's own loader

// The runtime library's entry point: whether an already running browser of the same profile may
// be joined, the kind of runtime (0: the installed one), the profile folder, the options, the
// environment-created handler.
using CriarPeloRuntime = HRESULT(STDMETHODCALLTYPE*)(BOOL juntar, int tipo, PCWSTR pasta_de_dados, void* opcoes,
                                                     void* ao_criar);
constexpr const char* ENTRADA_DO_RUNTIME = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int RUNTIME_INSTALADO = 0;

// The Evergreen runtime's identity in EdgeUpdate.
constexpr const char* CLIENTE = "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* ARQUITETURA = "arm64";
#elif defined(__x86_64__) || defined(_M_X64)
constexpr const char* ARQUITETURA = "x64";
#else
constexpr const char* ARQUITETURA = "x86";
#endif

// Where the keys are read: the system's registry, or below a key of the tests'.
std::mutex& mutex_da_busca() {
  static std::mutex m;
  return m;
}
std::string& chave_de_teste() {
  static std::string c;
  return c;
}

struct LugarDoRegistro {
  RaizRegistro raiz;
  std::string caminho;
  bool por_usuario;
  KNOWNFOLDERID pasta_do_instalador;  // the installer's folder when the key names none
};

std::vector<LugarDoRegistro> lugares() {
  std::string teste;
  {
    std::lock_guard l(mutex_da_busca());
    teste = chave_de_teste();
  }
  const std::string cliente = CLIENTE;
  std::vector<LugarDoRegistro> r = {
      {RaizRegistro::maquina_local, "SOFTWARE\\WOW6432Node\\" + cliente, false, FOLDERID_ProgramFilesX86},
      {RaizRegistro::maquina_local, "SOFTWARE\\" + cliente, false, FOLDERID_ProgramFilesX86},
      {RaizRegistro::usuario_atual, "Software\\" + cliente, true, FOLDERID_LocalAppData}};
  if (!teste.empty())
    for (LugarDoRegistro& l : r) {
      l.caminho = teste + (l.raiz == RaizRegistro::maquina_local ? "\\HKLM\\" : "\\HKCU\\") + l.caminho;
      l.raiz = RaizRegistro::usuario_atual;
      l.pasta_do_instalador = GUID_NULL;
    }
  return r;
}

std::optional<std::filesystem::path> pasta_conhecida(const KNOWNFOLDERID& id) {
  if (IsEqualGUID(id, GUID_NULL)) return std::nullopt;
  PWSTR p = nullptr;
  std::optional<std::filesystem::path> r;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &p)) && p && *p) r = std::filesystem::path(p);
  ::CoTaskMemFree(p);
  return r;
}

// A version as the installer writes it: four numbers of up to five digits, each below 65536.
std::optional<std::array<unsigned, 4>> ler_versao(std::string_view v) {
  std::array<unsigned, 4> r{};
  std::size_t i = 0;
  for (unsigned& n : r) {
    const std::size_t inicio = i;
    unsigned valor = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9' && i - inicio < 5) valor = valor * 10 + static_cast<unsigned>(v[i++] - '0');
    if (i == inicio || valor > 65535) return std::nullopt;
    n = valor;
    if (&n != &r.back()) {
      if (i >= v.size() || v[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != v.size()) return std::nullopt;
  return r;
}

// A text from the registry, as the diary may show it: on one line, cut (at a whole character) when
// long.
std::string para_o_diario(std::string t, std::size_t maximo) {
  if (t.size() > maximo) {
    std::size_t corte = maximo;
    while (corte > 0 && (static_cast<unsigned char>(t[corte]) & 0xC0) == 0x80) --corte;
    t = t.substr(0, corte) + "...";
  }
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return t;
}

}  // namespace webview_win

BuscaRuntime procurar_runtime() {
  using namespace webview_win;
  const auto minima = ler_versao(VERSAO_MINIMA);
  std::vector<std::string> motivos;
  bool alguma_chave = false;
  for (const LugarDoRegistro& l : lugares()) {
    std::unique_ptr<ChaveDoRegistro> chave;
    try {
      chave = abrir_chave_do_registro(l.raiz, l.caminho);
    } catch (const ErroRegistro&) {
      continue;
    }
    alguma_chave = true;
    const ValorDoRegistro pv = chave->valor("pv");
    const std::string versao = pv.tipo == ValorDoRegistro::Tipo::texto ? pv.texto : std::string();
    const auto numeros = ler_versao(versao);
    // The installer leaves 0.0.0.0 behind when the runtime is removed.
    if (!numeros || *numeros == std::array<unsigned, 4>{}) {
      motivos.push_back("versão do WebView2 Runtime inválida (\"" + para_o_diario(versao, 40) + "\")");
      continue;
    }
    if (*numeros < *minima) {
      motivos.push_back("WebView2 Runtime " + versao + " antigo demais (precisa de " + VERSAO_MINIMA + " ou mais novo)");
      continue;
    }
    std::vector<std::filesystem::path> pastas;
    const ValorDoRegistro local = chave->valor("location");
    // Loaded by its full path only: a folder given relative to wherever the program runs is none.
    if (local.tipo == ValorDoRegistro::Tipo::texto && std::filesystem::u8path(local.texto).is_absolute())
      pastas.push_back(std::filesystem::u8path(local.texto));
    if (auto instalador = pasta_conhecida(l.pasta_do_instalador))
      pastas.push_back(*instalador / "Microsoft" / "EdgeWebView" / "Application");
    std::filesystem::path procurada;
    for (const auto& pasta : pastas) {
      const std::filesystem::path dll =
          pasta / std::filesystem::u8path(versao) / "EBWebView" / ARQUITETURA / "EmbeddedBrowserWebView.dll";
      std::error_code ec;
      if (std::filesystem::is_regular_file(dll, ec)) return {Runtime{dll, versao, l.por_usuario}, {}};
      if (procurada.empty()) procurada = dll;
    }
    motivos.push_back("WebView2 Runtime " + versao + " sem o EmbeddedBrowserWebView.dll" +
                      (procurada.empty() ? std::string(" (a chave não diz a pasta)")
                                         : " em " + para_o_diario(win::estreito(procurada.wstring()), 300)));
  }
  if (!alguma_chave) return {std::nullopt, "nenhum WebView2 Runtime instalado (sem a chave do EdgeUpdate)"};
  std::string motivo;
  for (const auto& m : motivos) motivo += (motivo.empty() ? "" : "; ") + m;
  return {std::nullopt, motivo};
}

namespace webview_win {

class CarregadorProprio final : public Carregador {
 public:
  Resultado criar_ambiente(const std::filesystem::path& pasta, AoCriarAmbiente ao_criar) override {
    const BuscaRuntime busca = procurar_runtime();
    if (!busca.achado) return falhou(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), busca.motivo);
    // Its own folder first for what it loads in turn, then the system's; never the program's.
    HMODULE m = ::LoadLibraryExW(busca.achado->biblioteca.c_str(), nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m) {
      const DWORD e = ::GetLastError();
      return falhou(HRESULT_FROM_WIN32(e), "o EmbeddedBrowserWebView.dll do WebView2 Runtime " + busca.achado->versao +
                                               " não carregou (erro " + std::to_string(e) + ")");
    }
    auto criar = reinterpret_cast<CriarPeloRuntime>(reinterpret_cast<void*>(::GetProcAddress(m, ENTRADA_DO_RUNTIME)));
    if (!criar)
      return falhou(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), "o EmbeddedBrowserWebView.dll do WebView2 Runtime " +
                                                                  busca.achado->versao + " não tem a entrada " +
                                                                  ENTRADA_DO_RUNTIME);
    // The library stays loaded: the environment and its objects live in it until the process ends.
    const std::wstring p = pasta.wstring();
    const HRESULT r = criar(TRUE, RUNTIME_INSTALADO, p.c_str(), nullptr, manipulador_do_ambiente(std::move(ao_criar)));
    if (r < 0) return falhou(r, "a entrada do WebView2 Runtime " + busca.achado->versao + " recusou (HRESULT " + hresult(r) + ")");
    motivo_.clear();
    return r;
  }
  std::string motivo() const override { return motivo_; }

 private:
  Resultado falhou(HRESULT r, std::string motivo) {
    motivo_ = std::move(motivo);
    return r;
  }
  std::string motivo_;
};

}  // namespace webview_win

std::unique_ptr<Carregador> carregar(const std::filesystem::path& dll) {
  std::string& motivo = webview_win::motivo_da_ultima_carga();
  HMODULE m = ::LoadLibraryW(dll.wstring().c_str());
  if (!m) {
    motivo = "o WebView2Loader.dll não carregou (erro " + std::to_string(::GetLastError()) + ")";
    return nullptr;
  }
  // A library of that name without the loader's entry point is no loader: the same as none.
  if (!::GetProcAddress(m, webview_win::ENTRADA_DO_CARREGADOR)) {
    ::FreeLibrary(m);
    motivo = std::string("o WebView2Loader.dll não tem a entrada ") + webview_win::ENTRADA_DO_CARREGADOR;
    return nullptr;
  }
  motivo.clear();
  return std::make_unique<webview_win::CarregadorWin>(m);
}

std::string motivo_da_carga() { return webview_win::motivo_da_ultima_carga(); }

std::unique_ptr<Carregador> carregador_proprio() { return std::make_unique<webview_win::CarregadorProprio>(); }

#ifdef VANTIRO_REDE_TESTE
void procurar_runtime_sob(const std::string& chave) {
  std::lock_guard l(webview_win::mutex_da_busca());
  webview_win::chave_de_teste() = chave;
}
#endif

}  // namespace plataforma::webview
