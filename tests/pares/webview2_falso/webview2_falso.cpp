// A stand-in for the web view runtime's own library (EmbeddedBrowserWebView.dll), for the tests of
// the program's own loader under Wine, where no runtime exists. It exports the runtime's entry
// point and answers as the runtime does: later, on the caller's thread, through its message loop,
// by the completion handlers it was given; its environment makes a controller, the controller a
// page, and the page's navigation is a real request to the address it is given, made after
// Navigate returned, from the message loop, and ended through the page's NavigationCompleted
// handlers: a success when the request got an HTTP status line, else a failure that could not
// connect. Every call is appended as one line to the file named by WEBVIEW2_FALSO_REGISTRO.
//
// WEBVIEW2_FALSO_MODO picks a failure: "recusar" (the entry point answers E_FAIL), "ambiente" (the
// environment handler gets E_ACCESSDENIED and no environment), "controle" (the same for the
// controller), "mudo" (the environment never comes: a runtime that never answers), "sem-pagina"
// (the controller gives no page), "sair" (the process ends with code 0 as the controller is asked
// for, as a runtime that takes its host down would), "nao-carrega" (the address is taken, the load
// then fails with a timeout and nothing is asked), "cancelada" (the navigation first ends
// replaced by another, then as it really did), "depois-cai" (after it loaded, another navigation
// ends failed, as a page that lost its server), "sem-fim" (the address is taken and its navigation
// never ends), "na-hora" (the navigation loads and ends inside Navigate, before it returns);
// anything else answers as a working runtime.
// ":<ms>" after the mode delays the controller's answer by that much (the window is open by
// then). Built a second time without the entry point (WEBVIEW2_FALSO_SEM_ENTRADA).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- the record

std::wstring variavel(const wchar_t* nome) {
  wchar_t buf[32768];
  const DWORD n = ::GetEnvironmentVariableW(nome, buf, 32768);
  return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string r(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr, nullptr);
  return r;
}

// One line, written whole (the test reads the file while the window runs).
void anotar(const std::string& linha) {
  const std::wstring arquivo = variavel(L"WEBVIEW2_FALSO_REGISTRO");
  if (arquivo.empty()) return;
  HANDLE h = ::CreateFileW(arquivo.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string texto = linha + "\n";
  DWORD escrito = 0;
  ::WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escrito, nullptr);
  ::CloseHandle(h);
}

std::string modo_inteiro() { return utf8(variavel(L"WEBVIEW2_FALSO_MODO")); }
std::string modo() {
  const std::string m = modo_inteiro();
  return m.substr(0, m.find(':'));
}
// How long the controller's answer takes.
UINT atraso_do_controle() {
  const std::string m = modo_inteiro();
  const std::size_t p = m.find(':');
  return p == std::string::npos ? 10u : static_cast<UINT>(std::stoul(m.substr(p + 1)));
}

// ---- answers later, on the caller's thread, from its message loop (a thread timer's procedure
// runs inside DispatchMessage, as the runtime's completion callbacks do)

std::map<UINT_PTR, std::function<void()>>& pendentes() {
  static std::map<UINT_PTR, std::function<void()>> p;
  return p;
}

void CALLBACK ao_tempo(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto it = pendentes().find(id);
  if (it == pendentes().end()) return;
  auto f = std::move(it->second);
  pendentes().erase(it);
  f();
}

void depois(std::function<void()> f, UINT ms = 10) {
  const UINT_PTR id = ::SetTimer(nullptr, 0, ms, ao_tempo);
  if (id) pendentes()[id] = std::move(f);
}

// ---- the handler the caller gave: IUnknown, then Invoke

template <class R, class... A>
R chamar(void* objeto, int indice, A... a) {
  void** tabela = *static_cast<void***>(objeto);
  using F = R(STDMETHODCALLTYPE*)(void*, A...);
  return reinterpret_cast<F>(tabela[indice])(objeto, a...);
}

// The runtime holds the handler while it works: asks it for its own interface and counts a
// reference, then lets it go once it was called.
void responder(void* handler, const GUID& iid, const char* nome, HRESULT erro, void* resultado) {
  void* pedido = nullptr;
  const HRESULT qi = chamar<HRESULT>(handler, 0, &iid, &pedido);
  anotar(std::string(nome) + " qi=" + std::to_string(qi) + (pedido == handler ? " mesmo" : " outro"));
  chamar<ULONG>(handler, 1);
  const HRESULT r = chamar<HRESULT>(handler, 3, erro, resultado);
  anotar(std::string(nome) + " invoke=" + std::to_string(r));
  chamar<ULONG>(handler, 2);
}

constexpr GUID IID_AMBIENTE_PRONTO = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
constexpr GUID IID_CONTROLE_PRONTO = {0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
constexpr GUID IID_CONTROLLER2 = {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
constexpr GUID IID_NAVEGACAO_COMPLETA = {0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};

// ---- objects: a method table of N slots, each one not used here recording its position

struct Objeto {
  void** tabela;
};

template <int N>
HRESULT STDMETHODCALLTYPE nao_usado(void*) {
  anotar("slot " + std::to_string(N));
  return E_NOTIMPL;
}

template <int... N>
void preencher(void** tabela, std::integer_sequence<int, N...>) {
  ((tabela[N] = reinterpret_cast<void*>(&nao_usado<N>)), ...);
}

ULONG STDMETHODCALLTYPE contar(void*) { return 1; }

// ---- the page (ICoreWebView2): Navigate asks the address for real

// The status line of a GET of an http://host:port/path address; empty when it could not be asked.
std::string pedir(const std::string& url) {
  const std::string esquema = "http://";
  if (url.rfind(esquema, 0) != 0) return {};
  const std::string resto = url.substr(esquema.size());
  const std::size_t barra = resto.find('/');
  const std::string hostporta = resto.substr(0, barra);
  const std::string caminho = barra == std::string::npos ? "/" : resto.substr(barra);
  const std::size_t dois = hostporta.rfind(':');
  if (dois == std::string::npos) return {};
  WSADATA w;
  if (::WSAStartup(MAKEWORD(2, 2), &w) != 0) return {};
  addrinfo dica{};
  dica.ai_family = AF_INET;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* enderecos = nullptr;
  if (::getaddrinfo(hostporta.substr(0, dois).c_str(), hostporta.substr(dois + 1).c_str(), &dica, &enderecos) != 0)
    return {};
  std::string linha;
  SOCKET s = ::socket(enderecos->ai_family, enderecos->ai_socktype, enderecos->ai_protocol);
  if (s != INVALID_SOCKET && ::connect(s, enderecos->ai_addr, static_cast<int>(enderecos->ai_addrlen)) == 0) {
    const std::string pedido = "GET " + caminho + " HTTP/1.1\r\nHost: " + hostporta + "\r\nConnection: close\r\n\r\n";
    ::send(s, pedido.data(), static_cast<int>(pedido.size()), 0);
    char c;
    while (::recv(s, &c, 1, 0) == 1 && c != '\r' && c != '\n' && linha.size() < 200) linha += c;
  }
  if (s != INVALID_SOCKET) ::closesocket(s);
  ::freeaddrinfo(enderecos);
  return linha;
}

// ICoreWebView2NavigationCompletedEventArgs: IUnknown, get_IsSuccess, get_WebErrorStatus.
struct ArgsDaNavegacao {
  void** tabela;
  BOOL sucesso;
  int status;
};
HRESULT STDMETHODCALLTYPE args_sucesso(ArgsDaNavegacao* a, BOOL* saida) {
  *saida = a->sucesso;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_status(ArgsDaNavegacao* a, int* saida) {
  *saida = a->status;
  return S_OK;
}
void** tabela_dos_args() {
  static void* t[6];
  static bool feita = [] {
    preencher(t, std::make_integer_sequence<int, 6>());
    t[1] = reinterpret_cast<void*>(&contar);
    t[2] = reinterpret_cast<void*>(&contar);
    t[3] = reinterpret_cast<void*>(&args_sucesso);
    t[4] = reinterpret_cast<void*>(&args_status);
    return true;
  }();
  (void)feita;
  return t;
}

// COREWEBVIEW2_WEB_ERROR_STATUS
constexpr int STATUS_TEMPO_ESGOTADO = 7;
constexpr int STATUS_DESCONECTADO = 11;
constexpr int STATUS_NAO_CONECTOU = 12;
constexpr int STATUS_CANCELADA = 14;

std::vector<void*>& avisos() {
  static std::vector<void*> a;
  return a;
}
Objeto& a_pagina();

// The end of a navigation, told to every handler the page was given.
void terminar(bool sucesso, int status) {
  ArgsDaNavegacao args{tabela_dos_args(), sucesso ? TRUE : FALSE, status};
  for (void* handler : avisos()) {
    const HRESULT r = chamar<HRESULT>(handler, 3, static_cast<void*>(&a_pagina()), static_cast<void*>(&args));
    anotar("navegacao sucesso=" + std::to_string(sucesso ? 1 : 0) + " status=" + std::to_string(status) +
           " invoke=" + std::to_string(r));
  }
}

HRESULT STDMETHODCALLTYPE aviso_da_navegacao(void*, void* handler, std::int64_t* token) {
  void* pedido = nullptr;
  const HRESULT qi = chamar<HRESULT>(handler, 0, &IID_NAVEGACAO_COMPLETA, &pedido);
  anotar("aviso qi=" + std::to_string(qi) + (pedido == handler ? " mesmo" : " outro"));
  chamar<ULONG>(handler, 1);
  avisos().push_back(handler);
  *token = static_cast<std::int64_t>(avisos().size());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE navegar(void*, LPCWSTR url) {
  const std::string u = utf8(url ? std::wstring(url) : std::wstring());
  anotar("navegar " + u);
  const std::string m = modo();
  if (m == "sem-fim") return S_OK;
  if (m == "na-hora") {
    const std::string linha = pedir(u);
    anotar("pagina " + linha);
    terminar(!linha.empty(), linha.empty() ? STATUS_NAO_CONECTOU : 0);
    return S_OK;
  }
  // The runtime loads the address after Navigate returned, and tells how it ended later still.
  depois([u, m] {
    if (m == "nao-carrega") return terminar(false, STATUS_TEMPO_ESGOTADO);
    if (m == "cancelada") terminar(false, STATUS_CANCELADA);
    const std::string linha = pedir(u);
    anotar("pagina " + linha);
    terminar(!linha.empty(), linha.empty() ? STATUS_NAO_CONECTOU : 0);
    if (m == "depois-cai" && !linha.empty()) depois([] { terminar(false, STATUS_DESCONECTADO); });
  });
  return S_OK;
}

void** tabela_da_pagina() {
  static void* t[17];
  static bool feita = [] {
    preencher(t, std::make_integer_sequence<int, 17>());
    t[1] = reinterpret_cast<void*>(&contar);
    t[2] = reinterpret_cast<void*>(&contar);
    t[5] = reinterpret_cast<void*>(&navegar);
    t[15] = reinterpret_cast<void*>(&aviso_da_navegacao);
    return true;
  }();
  (void)feita;
  return t;
}
Objeto pagina{tabela_da_pagina()};
Objeto& a_pagina() { return pagina; }

// ---- the controller (ICoreWebView2Controller and ICoreWebView2Controller2)

// COREWEBVIEW2_COLOR
struct Cor {
  BYTE A, R, G, B;
};
Cor fundo{255, 255, 255, 255};

HRESULT STDMETHODCALLTYPE controle_qi(void* eu, REFIID iid, void** saida) {
  const bool segundo = IsEqualGUID(iid, IID_CONTROLLER2);
  anotar(std::string("controle qi ") + (segundo ? "controller2" : "outro"));
  *saida = segundo ? eu : nullptr;
  return segundo ? S_OK : E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE controle_addref(void*) {
  anotar("controle addref");
  return 2;
}
HRESULT STDMETHODCALLTYPE limites(void*, RECT r) {
  anotar("limites " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE foco(void*, int motivo) {
  anotar("foco " + std::to_string(motivo));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE fechar(void*) {
  anotar("fechar");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE dar_pagina(void*, void** saida) {
  anotar("pagina pedida");
  *saida = modo() == "sem-pagina" ? nullptr : &pagina;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ler_fundo(void*, Cor* c) {
  *c = fundo;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE por_fundo(void*, Cor c) {
  anotar("fundo " + std::to_string(c.A) + " " + std::to_string(c.R) + " " + std::to_string(c.G) + " " +
         std::to_string(c.B));
  fundo = c;
  return S_OK;
}

void** tabela_do_controle() {
  static void* t[28];
  static bool feita = [] {
    preencher(t, std::make_integer_sequence<int, 28>());
    t[0] = reinterpret_cast<void*>(&controle_qi);
    t[1] = reinterpret_cast<void*>(&controle_addref);
    t[2] = reinterpret_cast<void*>(&contar);
    t[6] = reinterpret_cast<void*>(&limites);
    t[12] = reinterpret_cast<void*>(&foco);
    t[24] = reinterpret_cast<void*>(&fechar);
    t[25] = reinterpret_cast<void*>(&dar_pagina);
    t[26] = reinterpret_cast<void*>(&ler_fundo);
    t[27] = reinterpret_cast<void*>(&por_fundo);
    return true;
  }();
  (void)feita;
  return t;
}
Objeto controle{tabela_do_controle()};

// ---- the environment (ICoreWebView2Environment): CreateCoreWebView2Controller

HRESULT STDMETHODCALLTYPE criar_controle(void*, HWND pai, void* handler) {
  wchar_t classe[128] = L"";
  ::GetClassNameW(pai, classe, 128);
  anotar("controle pedido janela=" + utf8(classe));
  // Each controller has a page of its own: no handler of an earlier one reaches it.
  avisos().clear();
  const bool falhar = modo() == "controle";
  const bool sair = modo() == "sair";
  depois(
      [handler, falhar, sair] {
        if (sair) {
          anotar("saindo");
          ::ExitProcess(0);
        }
        responder(handler, IID_CONTROLE_PRONTO, "controle", falhar ? E_ACCESSDENIED : S_OK, falhar ? nullptr : &controle);
      },
      atraso_do_controle());
  return S_OK;
}

void** tabela_do_ambiente() {
  static void* t[4];
  static bool feita = [] {
    preencher(t, std::make_integer_sequence<int, 4>());
    t[1] = reinterpret_cast<void*>(&contar);
    t[2] = reinterpret_cast<void*>(&contar);
    t[3] = reinterpret_cast<void*>(&criar_controle);
    return true;
  }();
  (void)feita;
  return t;
}
Objeto ambiente{tabela_do_ambiente()};

}  // namespace

#ifdef WEBVIEW2_FALSO_SEM_ENTRADA
// The same library without the runtime's entry point: a runtime of another make, or a broken one.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE OutraEntrada() { return E_NOTIMPL; }
#else
// The runtime's entry point: whether a running browser of the same profile may be joined, the
// kind of runtime, the profile folder, the options, the environment-created handler.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL juntar, int tipo, LPCWSTR pasta, void* opcoes, void* handler) {
  anotar("criar juntar=" + std::to_string(juntar) + " tipo=" + std::to_string(tipo) +
         " opcoes=" + (opcoes ? "sim" : "nao") + " pasta=" + utf8(pasta ? std::wstring(pasta) : std::wstring()));
  anotar("fundo do processo=" + utf8(variavel(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR")));
  const std::string m = modo();
  if (m == "recusar") return E_FAIL;
  if (m == "mudo") return S_OK;
  const bool falhar = m == "ambiente";
  depois([handler, falhar] {
    responder(handler, IID_AMBIENTE_PRONTO, "ambiente", falhar ? E_ACCESSDENIED : S_OK, falhar ? nullptr : &ambiente);
  });
  return S_OK;
}
#endif
