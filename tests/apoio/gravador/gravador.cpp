// A library that tells it was loaded: when a process loads it, it makes "<its own path>.carregada"
// beside itself, holding the path of the program that loaded it. The tests put copies of it where
// no library may ever be taken from (beside a program under a system library's name, or named by a
// settings file that must not be read) and look for the mark. Nothing but the system's own calls:
// no runtime to start inside the loader.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE eu, DWORD motivo, LPVOID) {
  if (motivo != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t caminho[MAX_PATH + 16];
  const DWORD n = ::GetModuleFileNameW(eu, caminho, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  ::lstrcpyW(caminho + n, L".carregada");
  HANDLE f = ::CreateFileW(caminho, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return TRUE;
  wchar_t programa[MAX_PATH];
  const DWORD m = ::GetModuleFileNameW(nullptr, programa, MAX_PATH);
  DWORD escrito = 0;
  ::WriteFile(f, programa, m * sizeof(wchar_t), &escrito, nullptr);
  ::CloseHandle(f);
  return TRUE;
}
