#include "plataforma/sinais.hpp"

#include <atomic>
#include <thread>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

std::function<void(int)>* tratador_console = nullptr;
std::atomic<bool> evento_tratado{false};

// The first event is handled, the later ones wait with it: the system ends the process as soon
// as the handler returns.
void entregar_evento(int evento) {
  if (evento_tratado.exchange(true)) {
    ::Sleep(INFINITE);
    return;
  }
  try {
    (*tratador_console)(evento);
  } catch (...) {
  }
}

// Called by the system on a thread of its own. Ctrl+C and Ctrl+Break go on to the C runtime's
// handler (the program's SIGINT); closing the window, logging off and shutting down are ours.
BOOL WINAPI ao_controle(DWORD tipo) {
  switch (tipo) {
    case CTRL_CLOSE_EVENT:
      entregar_evento(EVENTO_JANELA_FECHADA);
      return TRUE;
    case CTRL_LOGOFF_EVENT:
      entregar_evento(EVENTO_LOGOFF);
      return TRUE;
    case CTRL_SHUTDOWN_EVENT:
      entregar_evento(EVENTO_DESLIGAMENTO);
      return TRUE;
    default:
      return FALSE;
  }
}

// The Restart Manager (an installer, an update) closes programs with the same message as a
// shutdown, marked ENDSESSION_CLOSEAPP.
int evento_do_fim_da_sessao(LPARAM l) {
  if (l & ENDSESSION_CLOSEAPP) return EVENTO_FECHAR_PARA_ATUALIZAR;
  return (l & ENDSESSION_LOGOFF) ? EVENTO_LOGOFF : EVENTO_DESLIGAMENTO;
}

// A program without a console hears of the session's end through a window: a hidden one, on a
// thread of its own, answers the end of the session like the console's events, and a WM_CLOSE
// (what `taskkill` without /F posts) as a request to end.
LRESULT CALLBACK janela_sessao(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_QUERYENDSESSION) return TRUE;
  if (msg == WM_ENDSESSION) {
    if (w) entregar_evento(evento_do_fim_da_sessao(l));
    return 0;
  }
  if (msg == WM_CLOSE && win::pedir_fim_pela_janela()) return 0;
  return ::DefWindowProcW(h, msg, w, l);
}

void ouvir_fim_da_sessao() {
  WNDCLASSW c{};
  c.lpfnWndProc = janela_sessao;
  c.hInstance = ::GetModuleHandleW(nullptr);
  c.lpszClassName = L"VantiroFimDaSessao";
  if (!::RegisterClassW(&c)) return;
  HWND h = ::CreateWindowExW(0, c.lpszClassName, L"Vantiro", 0, 0, 0, 0, 0, nullptr, nullptr, c.hInstance, nullptr);
  if (!h) return;  // no window system (a service, Wine without a display): the console events remain
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
}

}  // namespace

namespace win {

bool pedir_fim_pela_janela() {
  if (!tratador_console) return false;
  // Not on the window's thread: the end may wait for that thread's window to go.
  std::thread([] { entregar_evento(EVENTO_JANELA_OCULTA_FECHADA); }).detach();
  return true;
}

}  // namespace win

void ao_evento_de_console(std::function<void(int evento)> ao_evento) {
  if (tratador_console) return;
  tratador_console = new std::function<void(int)>(std::move(ao_evento));  // lives as long as the process
  ::SetConsoleCtrlHandler(ao_controle, TRUE);
  std::thread([] {
    try {
      ouvir_fim_da_sessao();
    } catch (...) {
    }
  }).detach();
}

}  // namespace plataforma
