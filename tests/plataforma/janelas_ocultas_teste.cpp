// The program's hidden windows under the real window system: the tray icon's and the one that hears
// of the session's end. Each case runs in a child of its own (tests/apoio/filho, "fim"), since the
// end is delivered once per process and ends it.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "apoio/processo.hpp"
#include "plataforma/sinais.hpp"

using namespace std::chrono_literals;

namespace {

struct Procura {
  DWORD pid;
  const wchar_t* classe;
  HWND achada = nullptr;
};

// A top-level window of that process and class (hidden ones included).
HWND janela_de(DWORD pid, const wchar_t* classe) {
  Procura p{pid, classe};
  ::EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* p = reinterpret_cast<Procura*>(l);
        DWORD dono = 0;
        ::GetWindowThreadProcessId(h, &dono);
        wchar_t nome[64] = {};
        ::GetClassNameW(h, nome, 64);
        if (dono != p->pid || std::wstring(nome) != p->classe) return TRUE;
        p->achada = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&p));
  return p.achada;
}

constexpr const wchar_t* BANDEJA = L"VantiroBandeja";
constexpr const wchar_t* SESSAO = L"VantiroFimDaSessao";

// Runs `filho fim` (the system refusing its icon `recusas` times first), waits for the hidden
// windows (the icon's only when it is to be had) and gives the one of `classe` to `enviar`; the
// event the child then reports, or -1 when none came.
template <typename Enviar>
int evento_depois_de(Enviar enviar, const wchar_t* classe, std::string& erro, int recusas = 0,
                     bool com_icone = true) {
  apoio::Processo filho(apoio::CAMINHO_FILHO, {.argumentos = {"fim", std::to_string(recusas)}});
  // With the icon to be had, after all its refusals (a refused try's window goes again at once).
  std::string recusado;
  for (int i = 0; i < (com_icone ? recusas : std::min(recusas, 1)); ++i) recusado += "recusado\n";
  if (!filho.esperar_saida("pronto", 20s) || !filho.esperar_saida(recusado, 20s)) {
    erro = "o filho não ficou pronto: " + filho.saida();
    return -1;
  }
  HWND h = nullptr;
  for (auto fim = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < fim;) {
    if ((!com_icone || janela_de(filho.pid(), BANDEJA)) && janela_de(filho.pid(), SESSAO)) {
      h = janela_de(filho.pid(), classe);
      break;
    }
    if (filho.saida().find("sem icone") != std::string::npos || filho.saida().find("icone saiu") != std::string::npos)
      break;
    ::Sleep(20);
  }
  if (!h) {
    erro = "as janelas ocultas não apareceram: " + filho.saida();
    return -1;
  }
  enviar(filho, h);
  if (!filho.esperar_saida("evento ", 20s)) {
    erro = "nenhum evento de fim; o filho segue rodando: " + filho.saida();
    return -1;
  }
  const std::string s = filho.saida();
  const auto i = s.find("evento ") + 7;
  EXPECT_EQ(filho.esperar(20s), 0);
  return std::stoi(s.substr(i));
}

}  // namespace

TEST(JanelasOcultas, CadaMensagemDeFimEncerraComOMotivoCerto) {
  const struct {
    const char* nome;
    const wchar_t* classe;
    UINT msg;
    WPARAM w;
    LPARAM l;
    int evento;
  } casos[] = {
      {"WM_CLOSE ao ícone da bandeja", BANDEJA, WM_CLOSE, 0, 0, plataforma::EVENTO_JANELA_OCULTA_FECHADA},
      {"WM_CLOSE à janela da sessão", SESSAO, WM_CLOSE, 0, 0, plataforma::EVENTO_JANELA_OCULTA_FECHADA},
      {"desligamento", SESSAO, WM_ENDSESSION, TRUE, 0, plataforma::EVENTO_DESLIGAMENTO},
      {"logoff", SESSAO, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF), plataforma::EVENTO_LOGOFF},
      {"Restart Manager", SESSAO, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, plataforma::EVENTO_FECHAR_PARA_ATUALIZAR},
  };
  for (const auto& c : casos) {
    std::string erro;
    const int evento = evento_depois_de(
        [&](apoio::Processo&, HWND h) {
          DWORD_PTR r = 0;
          ::SendMessageTimeoutW(h, c.msg, c.w, c.l, SMTO_NORMAL, 10000, &r);
        },
        c.classe, erro);
    EXPECT_EQ(evento, c.evento) << c.nome << ": " << erro;
  }
}

// While the system refuses the icon (Explorer's tray not up yet, at logon) the program still hears
// of its end; and the icon it gets at a later try has its window, which answers as the first would.
TEST(JanelasOcultas, IconeRecusadoNaoTiraQuemOuveOFim) {
  std::string erro;
  int evento = evento_depois_de(
      [&](apoio::Processo&, HWND h) { ::PostMessageW(h, WM_CLOSE, 0, 0); }, SESSAO, erro, 1000, false);
  EXPECT_EQ(evento, plataforma::EVENTO_JANELA_OCULTA_FECHADA) << "recusado de vez: " << erro;
  evento = evento_depois_de(
      [&](apoio::Processo&, HWND h) {
        DWORD_PTR r = 0;
        ::SendMessageTimeoutW(h, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 10000, &r);
      },
      SESSAO, erro, 1000, false);
  EXPECT_EQ(evento, plataforma::EVENTO_FECHAR_PARA_ATUALIZAR) << "Restart Manager, recusado de vez: " << erro;
  evento = evento_depois_de([&](apoio::Processo&, HWND h) { ::PostMessageW(h, WM_CLOSE, 0, 0); }, BANDEJA, erro, 2);
  EXPECT_EQ(evento, plataforma::EVENTO_JANELA_OCULTA_FECHADA) << "aceito na terceira vez: " << erro;
}

// What a user or a script does: taskkill without /F posts WM_CLOSE to every window of the process.
TEST(JanelasOcultas, TaskkillSemForcarEncerraComAsLinhasDeFim) {
  wchar_t sistema[MAX_PATH + 1] = {};
  const UINT n = ::GetSystemDirectoryW(sistema, MAX_PATH + 1);
  ASSERT_GT(n, 0u);
  ASSERT_LE(n, static_cast<UINT>(MAX_PATH));
  const std::filesystem::path taskkill = std::filesystem::path(sistema) / L"taskkill.exe";
  if (!std::filesystem::exists(taskkill)) GTEST_SKIP() << "este sistema não tem taskkill.exe";
  std::string erro;
  const int evento = evento_depois_de(
      [&](apoio::Processo& filho, HWND) {
        apoio::Processo tk(taskkill.string(), {.argumentos = {"/PID", std::to_string(filho.pid())}});
        tk.esperar(20s);
      },
      SESSAO, erro);
  EXPECT_EQ(evento, plataforma::EVENTO_JANELA_OCULTA_FECHADA) << erro;
}
#endif
