#include "plataforma/pastas.hpp"

#include <shlobj.h>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

std::filesystem::path pasta_pessoal() {
  if (auto v = win::variavel(L"USERPROFILE"); v && !v->empty()) return *v;
  PWSTR p = nullptr;
  std::filesystem::path r;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &p)) && p) r = p;
  ::CoTaskMemFree(p);
  if (!r.empty()) return r;
  return std::filesystem::current_path();
}

std::filesystem::path pasta_dados_locais() {
  if (auto v = win::variavel(L"LOCALAPPDATA"); v && !v->empty()) return *v;
  return pasta_pessoal() / "AppData" / "Local";
}

}  // namespace plataforma
