#include "plataforma/arquivo_privado.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <system_error>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void falhar_privado(const char* o_que, const fs::path& p, DWORD erro) {
  throw fs::filesystem_error(o_que, p, std::error_code(static_cast<int>(erro), std::system_category()));
}

// "Only the current user, nothing inherited from the folder": a protected list with one entry.
std::wstring descritor_so_do_usuario() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  win::Alca t(token);
  DWORD n = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
  std::vector<unsigned char> buf(n ? n : 1);
  if (!::GetTokenInformation(token, TokenUser, buf.data(), n, &n)) return {};
  wchar_t* sid = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid)) return {};
  std::wstring r = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  ::LocalFree(sid);
  return r;
}

}  // namespace

void gravar_arquivo_privado(const fs::path& destino, std::string_view dados) {
  fs::path tmp = destino;
  tmp += ".tmp";
  const std::wstring sddl = descritor_so_do_usuario();
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (sddl.empty() ||
      !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
    falhar_privado("não consegui restringir o arquivo", tmp, ::GetLastError());
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  // A left-over temporary file would keep its own permissions: it goes first, and the new one is
  // made with ours.
  ::DeleteFileW(tmp.c_str());
  win::Alca h(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  const DWORD erro_criar = ::GetLastError();
  ::LocalFree(sd);
  if (!h) falhar_privado("não consegui criar o arquivo", tmp, erro_criar);
  std::size_t feito = 0;
  while (feito < dados.size()) {
    const DWORD pedaco = static_cast<DWORD>(std::min<std::size_t>(dados.size() - feito, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h.get(), dados.data() + feito, pedaco, &n, nullptr))
      falhar_privado("não consegui gravar o arquivo", tmp, ::GetLastError());
    feito += n;
  }
  if (!::FlushFileBuffers(h.get())) falhar_privado("não consegui gravar o arquivo no disco", tmp, ::GetLastError());
  h.fechar();
  if (!::MoveFileExW(tmp.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    falhar_privado("não consegui substituir o arquivo", destino, ::GetLastError());
}

}  // namespace plataforma
