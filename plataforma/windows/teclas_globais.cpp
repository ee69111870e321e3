// Windows: RegisterHotKey without a window, so the presses arrive as WM_HOTKEY in the calling
// thread's own queue; a quit request is WM_QUIT posted to that thread.
#include "plataforma/teclas_globais.hpp"

#include <winsock2.h>
#include <windows.h>

#include <set>

namespace plataforma {

namespace {

class TeclasWin32 final : public TeclasGlobais {
 public:
  TeclasWin32() : tid_(::GetCurrentThreadId()) {
    // The thread's message queue exists from its first message call: a quit posted before the
    // first wait is then kept.
    MSG m;
    ::PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  }
  ~TeclasWin32() override {
    for (int id : ids_) ::UnregisterHotKey(nullptr, id);
  }
  bool registrar(int id, unsigned flags, int vk) override {
    if (!::RegisterHotKey(nullptr, id, flags, static_cast<UINT>(vk))) return false;
    ids_.insert(id);
    return true;
  }
  void liberar(int id) override {
    if (ids_.erase(id)) ::UnregisterHotKey(nullptr, id);
  }
  int esperar() override {
    MSG m;
    for (;;) {
      const BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
      if (r == 0) return 0;
      if (r < 0) return -1;
      if (m.message == WM_HOTKEY && m.wParam > 0) return static_cast<int>(m.wParam);
    }
  }
  void pedir_sair() override { ::PostThreadMessageW(tid_, WM_QUIT, 0, 0); }

 private:
  DWORD tid_;
  std::set<int> ids_;
};

}  // namespace

std::unique_ptr<TeclasGlobais> teclas_globais() { return std::make_unique<TeclasWin32>(); }

}  // namespace plataforma
