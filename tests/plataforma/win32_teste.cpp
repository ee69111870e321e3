// The Win32 sides of the platform layer on windows, keys and processes the tests make themselves:
// the tray icon's menu and activation, global hotkeys, the desktop's window operations, the PC
// probes and the executables' own resources. Windows only (Wine in CI, under Xvfb).
#ifdef _WIN32
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apoio/importacao.hpp"
#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/versao.hpp"
#include "plataforma/administrador.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/bandeja_imagem.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/sondas_pc.hpp"
#include "plataforma/teclas_globais.hpp"
#include "plataforma/webview.hpp"
#include "plataforma/windows/utf16.hpp"

using namespace std::chrono_literals;

namespace {

// A window of this process with that class (and title, when given; only a visible one with
// `visivel`): other tests run beside this one, and the session's first such window may be another
// program's.
HWND janela_deste_processo(std::wstring_view classe, std::wstring_view titulo = {}, bool visivel = false) {
  struct Busca {
    std::wstring_view classe, titulo;
    bool visivel;
    HWND achado = nullptr;
  } b{classe, titulo, visivel};
  ::EnumWindows(
      [](HWND w, LPARAM l) -> BOOL {
        auto& b = *reinterpret_cast<Busca*>(l);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid != ::GetCurrentProcessId() || (b.visivel && !::IsWindowVisible(w))) return TRUE;
        wchar_t texto[256] = {};
        if (::GetClassNameW(w, texto, 256) == 0 || std::wstring_view(texto) != b.classe) return TRUE;
        if (!b.titulo.empty() && (::GetWindowTextW(w, texto, 256) == 0 || std::wstring_view(texto) != b.titulo))
          return TRUE;
        b.achado = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&b));
  return b.achado;
}

template <typename F>
bool dentro_de(F pronto, std::chrono::milliseconds limite) {
  for (auto fim = std::chrono::steady_clock::now() + limite; std::chrono::steady_clock::now() < fim;) {
    if (pronto()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pronto();
}

// A plain top-level window of the test's own, served on a thread of its own while it lives.
class JanelaDeTeste {
 public:
  explicit JanelaDeTeste(const wchar_t* titulo) {
    std::promise<HWND> feita;
    auto h = feita.get_future();
    fio_ = std::thread([&feita, titulo] {
      WNDCLASSW c{};
      c.lpfnWndProc = ::DefWindowProcW;
      c.hInstance = ::GetModuleHandleW(nullptr);
      c.lpszClassName = L"VantiroTesteJanela";
      ::RegisterClassW(&c);  // a second window finds it already there
      HWND w = ::CreateWindowExW(0, c.lpszClassName, titulo, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 240,
                                 nullptr, nullptr, c.hInstance, nullptr);
      feita.set_value(w);
      MSG m;
      while (w && ::GetMessageW(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
        if (!::IsWindow(w)) break;
      }
    });
    h_ = h.get();
  }
  ~JanelaDeTeste() {
    if (::IsWindow(h_)) ::PostMessageW(h_, WM_CLOSE, 0, 0);
    fio_.join();
  }
  HWND h() const { return h_; }
  plataforma::AlcaJanela alca() const { return reinterpret_cast<plataforma::AlcaJanela>(h_); }

 private:
  HWND h_ = nullptr;
  std::thread fio_;
};

}  // namespace

// The desktop's window operations on a window the test made: found in the walk by its title and
// class, pinned and unpinned, made see-through and click-through, placed, and asked to close.
TEST(Win32, JanelasAchadasFixadasOpacasAtravessadasEPostas) {
  // A visible window comes to the front: not while another test drives the own windows' mouse.
  apoio::VezDasJanelas vez;
  JanelaDeTeste j(L"Chat flutuante — teste");
  ASSERT_NE(j.h(), nullptr);
  auto& d = plataforma::janelas_do_sistema();
  const auto lista = d.listar();
  EXPECT_NE(std::find(lista.begin(), lista.end(), j.alca()), lista.end());
  EXPECT_TRUE(d.visivel(j.alca()));
  const int n = d.tamanho_titulo(j.alca());
  EXPECT_EQ(d.titulo(j.alca(), n), "Chat flutuante — teste");
  EXPECT_EQ(d.classe(j.alca()), "VantiroTesteJanela");

  // Pinned on top and back (the insert-after handles -1 and -2), nothing else moved.
  const unsigned so_ordem = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  ASSERT_TRUE(d.definir_posicao(j.alca(), -1, 0, 0, 0, 0, so_ordem));
  EXPECT_TRUE(::GetWindowLongPtrW(j.h(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(d.estilo_estendido(j.alca()) & WS_EX_TOPMOST);
  ASSERT_TRUE(d.definir_posicao(j.alca(), -2, 0, 0, 0, 0, so_ordem));
  EXPECT_FALSE(::GetWindowLongPtrW(j.h(), GWL_EXSTYLE) & WS_EX_TOPMOST);

  // Layered at 40 % and click-through.
  const std::intptr_t ex = d.estilo_estendido(j.alca());
  d.definir_estilo_estendido(j.alca(), ex | WS_EX_LAYERED | WS_EX_TRANSPARENT);
  EXPECT_EQ(::GetWindowLongPtrW(j.h(), GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT),
            WS_EX_LAYERED | WS_EX_TRANSPARENT);
  ASSERT_TRUE(d.definir_alfa(j.alca(), 0, 102, LWA_ALPHA));
  BYTE alfa = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(j.h(), nullptr, &alfa, &flags));
  EXPECT_EQ(alfa, 102);
  EXPECT_TRUE(flags & LWA_ALPHA);
  d.definir_estilo_estendido(j.alca(), ex);
  EXPECT_FALSE(::GetWindowLongPtrW(j.h(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);

  // Placed: the rectangle the system then reports.
  ASSERT_TRUE(d.definir_posicao(j.alca(), 0, 100, 80, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT r{};
  ASSERT_TRUE(::GetWindowRect(j.h(), &r));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 80);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
  const auto area = d.area_de_trabalho();
  ASSERT_TRUE(area.has_value());
  EXPECT_GT(area->dir - area->esq, 0);
  if (auto dpi = d.dpi(j.alca())) { EXPECT_GE(*dpi, 96u); }

  // The close request a click on the close button makes: the window goes.
  EXPECT_TRUE(d.pedir_fechar(j.alca()));
  EXPECT_TRUE(dentro_de([&] { return !::IsWindow(j.h()); }, 10s));
}

// The tray icon's menu as the shell drives it: a double click runs the default item, the right
// button opens the menu (keys choose an item) or, when hooked, the card instead.
TEST(Win32, MenuDaBandejaEAtivacao) {
  std::atomic<int> abrir{0}, fechar{0}, cartao{0};
  std::atomic<bool> aceitar_cartao{false};
  auto icone = plataforma::fabrica_icone_sistema()(
      "Vantiro-menu", plataforma::imagem_lisa(16, 16, 30, 30, 34, 255), "Vantiro",
      {{"Abrir o painel", [&] { ++abrir; }, true, false},
       {"", {}, false, true},
       {"Fechar o programa", [&] { ++fechar; }, false, false}});
  icone->ligar_clique_direito([&] {
    ++cartao;
    return aceitar_cartao.load();
  });
  auto resultado = std::async(std::launch::async, [&]() -> std::string {
    try {
      icone->rodar();
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  });
  HWND h = nullptr;
  const bool apareceu = dentro_de([&] { return (h = janela_deste_processo(L"VantiroBandeja", L"Vantiro-menu")) != nullptr; }, 60s);
  if (!apareceu) {
    icone->parar();
    GTEST_SKIP() << "o sistema não aceitou o ícone (sem tela: " << resultado.get() << ")";
  }
  constexpr UINT MSG_ICONE = WM_APP + 1;
  // The icon's version 4 notices: the event in the low word of lParam.
  ::PostMessageW(h, MSG_ICONE, 0, MAKELPARAM(WM_LBUTTONDBLCLK, 1));
  EXPECT_TRUE(dentro_de([&] { return abrir.load() == 1; }, 60s));

  aceitar_cartao = true;
  ::PostMessageW(h, MSG_ICONE, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
  EXPECT_TRUE(dentro_de([&] { return cartao.load() == 1; }, 60s));

  // The card declines: the plain menu opens; down, down (over the separator), Enter.
  aceitar_cartao = false;
  ::PostMessageW(h, MSG_ICONE, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
  HWND menu = nullptr;
  // This process's menu window: the session's first one may be another program's, hidden or not.
  const bool abriu = dentro_de([&] { return (menu = janela_deste_processo(L"#32768", {}, true)) != nullptr; }, 60s);
  EXPECT_EQ(cartao.load(), 2);
  if (abriu) {
    HMENU hm = reinterpret_cast<HMENU>(::SendMessageW(menu, 0x01E1 /* MN_GETHMENU */, 0, 0));
    if (hm) { EXPECT_EQ(::GetMenuItemCount(hm), 3); }
    for (WPARAM k : {VK_DOWN, VK_DOWN, VK_RETURN}) ::PostMessageW(menu, WM_KEYDOWN, k, 0);
    EXPECT_TRUE(dentro_de([&] { return fechar.load() == 1; }, 60s)) << "o item escolhido no menu não rodou";
  } else {
    ADD_FAILURE() << "o menu da bandeja não abriu";
  }
  EXPECT_EQ(abrir.load(), 1);
  icone->parar();
  ASSERT_EQ(resultado.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(resultado.get(), "");
}

// Explorer's tray not up yet: the system refuses the icon; the thread that asked then asks again
// (the program waits 10 s first) and the icon it gets is served until it is stopped. The refused
// try leaves no quit message behind that would end the next icon's loop at once.
namespace recusa_do_icone {
int recusas = 0;
apoio::TrocaDeImportacao* troca = nullptr;
BOOL WINAPI notificar(DWORD acao, PNOTIFYICONDATAW d) {
  if (acao == NIM_ADD && recusas > 0) {
    --recusas;
    return FALSE;
  }
  return reinterpret_cast<BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW)>(troca->original())(acao, d);
}
}  // namespace recusa_do_icone

TEST(Win32, IconeRecusadoEDepoisAceitoSegueServido) {
  namespace r = recusa_do_icone;
  apoio::TrocaDeImportacao troca("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void*>(&r::notificar));
  r::troca = &troca;
  r::recusas = 1;
  auto fabrica = plataforma::fabrica_icone_sistema();
  const std::vector<plataforma::ItemMenu> menu = {{"Abrir", [] {}, true, false}};
  auto primeiro = fabrica("Vantiro-recusado", {}, "Vantiro", menu);
  auto segundo = fabrica("Vantiro-recusado", {}, "Vantiro", menu);
  std::atomic<bool> parado{false};
  auto resultado = std::async(std::launch::async, [&]() -> std::string {
    try {
      primeiro->rodar();
      return "a primeira vez não foi recusada";
    } catch (const plataforma::IconeRecusado&) {
    }
    // Nothing of the refused try is left for this thread's next loop.
    MSG m;
    if (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return "a recusa deixou um WM_QUIT na fila";
    try {
      segundo->rodar();
    } catch (const std::exception& e) {
      return std::string("sem ícone na segunda vez: ") + e.what();
    }
    return parado.load() ? "" : "o ícone aceito deixou de ser servido sem que o parassem";
  });
  const bool apareceu = dentro_de([&] { return ::FindWindowW(L"VantiroBandeja", L"Vantiro-recusado") != nullptr; }, 20s);
  if (!apareceu) {
    if (resultado.wait_for(0s) == std::future_status::ready) FAIL() << resultado.get();
    segundo->parar();
    GTEST_SKIP() << "o sistema não aceitou o ícone (sem tela: " << resultado.get() << ")";
  }
  parado = true;
  segundo->parar();
  ASSERT_EQ(resultado.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(resultado.get(), "");
  EXPECT_EQ(r::recusas, 0);
}

// The program closes and raises only its own install's windows of a class: before an update it
// closes its window processes, and a window of that class from another executable (another
// install, another program) is left alone.
TEST(Win32, FecharETrazerSoAsJanelasDestaInstalacao) {
  apoio::VezDasJanelas vez;
  apoio::Processo outro(apoio::CAMINHO_FILHO, {.argumentos = {"janela", "VantiroTesteJanela"}});
  ASSERT_TRUE(outro.esperar_saida("pronto", 20s)) << outro.saida();
  EXPECT_EQ(plataforma::fechar_janelas_da_classe("VantiroTesteJanela", 10), 0);
  EXPECT_FALSE(plataforma::trazer_classe_para_frente("VantiroTesteJanela"));
  {
    JanelaDeTeste minha(L"desta instalação");
    ASSERT_NE(minha.h(), nullptr);
    EXPECT_TRUE(plataforma::trazer_classe_para_frente("VantiroTesteJanela"));
    EXPECT_EQ(plataforma::fechar_janelas_da_classe("VantiroTesteJanela", 10), 1);
    // This one goes; the other process's window is still there and was never asked.
    const auto prazo = std::chrono::steady_clock::now() + 30s;
    while (::IsWindow(minha.h()) && std::chrono::steady_clock::now() < prazo) ::Sleep(20);
    EXPECT_FALSE(::IsWindow(minha.h()));
  }
  EXPECT_EQ(outro.esperar(0ms), std::nullopt);
  HWND h = ::FindWindowW(L"VantiroTesteJanela", nullptr);
  ASSERT_NE(h, nullptr);
  ::PostMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_EQ(outro.esperar(30s), std::optional<int>(7));
}

// A registered combination pressed on the keyboard (input injected as the hardware's) reaches
// the registering thread once; a released one no more.
TEST(Win32, TeclaGlobalApertada) {
  std::promise<int> apertou;
  auto resultado = apertou.get_future();
  std::atomic<bool> registrada{false};
  std::unique_ptr<plataforma::TeclasGlobais>* dono = nullptr;
  std::promise<void> pronto;
  std::thread t([&] {
    auto teclas = plataforma::teclas_globais();
    dono = &teclas;
    registrada = teclas->registrar(7, MOD_CONTROL | MOD_ALT | 0x4000, 'K');
    pronto.set_value();
    apertou.set_value(registrada ? teclas->esperar() : -1);
    teclas->liberar(7);
  });
  pronto.get_future().wait();
  ASSERT_TRUE(registrada.load()) << "RegisterHotKey recusou Ctrl+Alt+K";
  INPUT e[6] = {};
  const WORD teclas[3] = {VK_CONTROL, VK_MENU, 'K'};
  for (int i = 0; i < 3; ++i) {
    e[i].type = e[5 - i].type = INPUT_KEYBOARD;
    e[i].ki.wVk = e[5 - i].ki.wVk = teclas[i];
    e[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  EXPECT_EQ(::SendInput(6, e, sizeof(INPUT)), 6u);
  if (resultado.wait_for(10s) != std::future_status::ready) (*dono)->pedir_sair();
  EXPECT_EQ(resultado.get(), 7);
  t.join();
}

// What the PC probes read of this very process and of the system.
TEST(Win32, SondasDoPcNesteProcesso) {
  const std::uint32_t eu = plataforma::id_deste_processo();
  EXPECT_EQ(eu, ::GetCurrentProcessId());
  const std::string caminho = plataforma::caminho_do_processo(eu);
  EXPECT_EQ(::CompareStringOrdinal(plataforma::win::largo(caminho).c_str(), -1, plataforma::executavel_atual().c_str(),
                                   -1, TRUE),
            CSTR_EQUAL)
      << caminho;
  const auto lista = plataforma::processos_do_computador();
  ASSERT_TRUE(lista.has_value());
  const auto achado = std::find_if(lista->begin(), lista->end(), [&](const auto& p) { return p.pid == eu; });
  ASSERT_NE(achado, lista->end());
  EXPECT_EQ(achado->exe, nucleo::texto_do_caminho(plataforma::executavel_atual().filename()));
  const auto contas = plataforma::contas_do_processo(eu);
  ASSERT_TRUE(contas.has_value());
  EXPECT_TRUE(contas->memoria);
  EXPECT_GT(contas->conjunto, 0u);
  const auto memoria = plataforma::memoria_do_computador();
  ASSERT_TRUE(memoria.has_value());
  EXPECT_TRUE(plataforma::mascara_de_discos() & (1u << ('C' - 'A')));
  EXPECT_EQ(plataforma::tipo_de_disco("C:\\"), DRIVE_FIXED);
  auto chave = plataforma::abrir_chave_do_registro(plataforma::RaizRegistro::maquina_local,
                                                   "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  const auto v = chave->valor("CurrentVersion");
  EXPECT_EQ(v.tipo, plataforma::ValorDoRegistro::Tipo::texto);
  EXPECT_FALSE(v.texto.empty());
  EXPECT_THROW(plataforma::abrir_chave_do_registro(plataforma::RaizRegistro::maquina_local, "SOFTWARE\\Vantiro-nao-existe"),
               plataforma::ErroRegistro);
}

// The administrator decision agrees with the token's own membership of the Administrators group.
TEST(Win32, DecisaoDeAdministrador) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                         0, &admins));
  BOOL membro = FALSE;
  const BOOL ok = ::CheckTokenMembership(nullptr, admins, &membro);
  ::FreeSid(admins);
  ASSERT_TRUE(ok);
  EXPECT_EQ(plataforma::eh_administrador(), membro != FALSE);
  EXPECT_TRUE(plataforma::elevacao_disponivel());
  // An elevated administrator's account is one that a yes/no prompt raises.
  if (membro) { EXPECT_TRUE(plataforma::pode_virar_admin_sem_senha()); }
}

// Every executable of the build carries the program's version (and icon) as resources.
TEST(Win32, ExecutavelComVersaoEIcone) {
  const auto bloco = plataforma::bloco_de_versao(nucleo::texto_do_caminho(plataforma::executavel_atual()));
  ASSERT_TRUE(bloco.has_value());
  ASSERT_GE(bloco->size(), 4u);
  EXPECT_EQ((*bloco)[0], 0xFEEF04BDu);
  unsigned a = 0, b = 0, c = 0;
  ASSERT_EQ(std::sscanf(std::string(nucleo::VERSAO_PROGRAMA).c_str(), "%u.%u.%u", &a, &b, &c), 3);
  EXPECT_EQ((*bloco)[2], (a << 16) | b);
  EXPECT_EQ((*bloco)[3], c << 16);
  HICON i = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  EXPECT_NE(i, nullptr) << "sem o ícone do programa nos recursos";

  // The swapper, which links nothing else of the platform layer, carries them too, and the
  // manifest that lets it move a program folder whose path is longer than 260 characters.
  const std::filesystem::path trocador = std::filesystem::path(VANTIRO_PASTA_PROGRAMA) / "trocador" / "trocador.exe";
  const auto dele = plataforma::bloco_de_versao(nucleo::texto_do_caminho(trocador));
  ASSERT_TRUE(dele.has_value()) << nucleo::texto_do_caminho(trocador);
  EXPECT_EQ((*dele)[2], (*bloco)[2]);
  HMODULE m = ::LoadLibraryExW(trocador.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(m, nullptr);
  HRSRC r = ::FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  std::string manifesto;
  if (r)
    if (HGLOBAL g = ::LoadResource(m, r))
      manifesto.assign(static_cast<const char*>(::LockResource(g)), ::SizeofResource(m, r));
  ::FreeLibrary(m);
  EXPECT_NE(manifesto.find("<longPathAware"), std::string::npos) << "o trocador.exe não tem o manifesto";
}

// No WebView2 loader beside the program: nothing is loaded, and the callers take the browser road.
TEST(Win32, SemOCarregadorDoWebView2) {
  EXPECT_EQ(plataforma::webview::carregar(plataforma::executavel_atual().parent_path() / "nao-existe" /
                                          "WebView2Loader.dll"),
            nullptr);
}
#endif
