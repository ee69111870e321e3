#include "plataforma/abrir.hpp"

#include <objbase.h>
#include <shellapi.h>

#include <thread>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

bool abrir_no_sistema(const std::string& alvo) {
  const std::wstring w = win::largo(alvo);
  bool ok = false;
  // The shell wants a single-threaded apartment of its own; a thread for the call keeps the
  // caller's threads as they were.
  std::thread t([&] {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = w.c_str();
    sei.nShow = SW_SHOWNORMAL;
    ok = ::ShellExecuteExW(&sei) != FALSE;
    if (SUCCEEDED(com)) ::CoUninitialize();
  });
  t.join();
  return ok;
}

}  // namespace plataforma
