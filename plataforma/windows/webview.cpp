// The web view runtime on Win32, without its SDK: the loader library is loaded at run time, the two
// completion handlers are COM objects made here, and the runtime's interfaces are called through
// their method tables at the positions of the published interface definitions.
#include <winsock2.h>
#include <windows.h>

#include <deque>
#include <memory>
#include <stdexcept>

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

// A completion handler: the method table first, as COM expects; the rest is ours.
struct Manipulador;
struct TabelaManipulador {
  HRESULT(STDMETHODCALLTYPE* query)(Manipulador*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* add_ref)(Manipulador*);
  ULONG(STDMETHODCALLTYPE* release)(Manipulador*);
  HRESULT(STDMETHODCALLTYPE* invoke)(Manipulador*, HRESULT, void*);
};
struct Manipulador {
  const TabelaManipulador* tabela;
  GUID iid;
  std::function<HRESULT(HRESULT, void*)> ao_completar;
};

HRESULT STDMETHODCALLTYPE manipulador_query(Manipulador* m, REFIID iid, void** saida) {
  if (!saida) return E_POINTER;
  if (IsEqualGUID(iid, IID_DESCONHECIDO) || IsEqualGUID(iid, m->iid)) {
    *saida = m;
    return S_OK;
  }
  *saida = nullptr;
  return E_NOINTERFACE;
}
// Every object lives until the process ends, so counting references would change nothing.
ULONG STDMETHODCALLTYPE manipulador_ref(Manipulador*) { return 1; }
HRESULT STDMETHODCALLTYPE manipulador_invoke(Manipulador* m, HRESULT erro, void* resultado) {
  try {
    return m->ao_completar(erro, resultado);
  } catch (...) {
    return E_FAIL;
  }
}
constexpr TabelaManipulador TABELA_MANIPULADOR = {manipulador_query, manipulador_ref, manipulador_ref, manipulador_invoke};

// Every object handed to the runtime or wrapped around one of its own: never freed, so no late
// callback reaches a freed object.
template <class T, class... A>
T* vivo(A&&... a) {
  static std::deque<std::unique_ptr<T>> vivos;
  vivos.push_back(std::make_unique<T>(std::forward<A>(a)...));
  return vivos.back().get();
}

Manipulador* manipulador(const GUID& iid, std::function<HRESULT(HRESULT, void*)> f) {
  return vivo<Manipulador>(Manipulador{&TABELA_MANIPULADOR, iid, std::move(f)});
}

class PaginaWin final : public Pagina {
 public:
  explicit PaginaWin(void* p) : p_(p) {}
  Resultado navegar(const std::string& url) override {
    return metodo<HRESULT>(p_, WEBVIEW_NAVIGATE, win::largo(url).c_str());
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
    Manipulador* m = manipulador(IID_CONTROLE_PRONTO, [ao_criar](HRESULT erro, void* c) {
      return ao_criar(erro, c ? vivo<ControladorWin>(c) : nullptr);
    });
    return metodo<HRESULT>(p_, AMBIENTE_CRIAR_CONTROLE, reinterpret_cast<HWND>(pai), m);
  }

 private:
  void* p_;
};

class CarregadorWin final : public Carregador {
 public:
  explicit CarregadorWin(HMODULE m) : m_(m) {}
  Resultado criar_ambiente(const std::filesystem::path& pasta, AoCriarAmbiente ao_criar) override {
    using Criar = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, void*, void*);
    auto criar = reinterpret_cast<Criar>(
        reinterpret_cast<void*>(::GetProcAddress(m_, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!criar) throw std::runtime_error("WebView2Loader.dll sem CreateCoreWebView2EnvironmentWithOptions");
    Manipulador* m = manipulador(IID_AMBIENTE_PRONTO, [ao_criar](HRESULT erro, void* a) {
      return ao_criar(erro, a ? vivo<AmbienteWin>(a) : nullptr);
    });
    const std::wstring p = pasta.wstring();
    return criar(nullptr, p.c_str(), nullptr, m);
  }

 private:
  HMODULE m_;
};

}  // namespace webview_win

std::unique_ptr<Carregador> carregar(const std::filesystem::path& dll) {
  HMODULE m = ::LoadLibraryW(dll.wstring().c_str());
  if (!m) return nullptr;
  // A library of that name without the loader's entry point is no loader: the same as none.
  if (!::GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions")) {
    ::FreeLibrary(m);
    return nullptr;
  }
  return std::make_unique<webview_win::CarregadorWin>(m);
}

}  // namespace plataforma::webview
