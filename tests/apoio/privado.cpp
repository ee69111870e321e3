#include "apoio/privado.hpp"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>

#include <vector>
#else
#include <sys/stat.h>
#endif

namespace apoio {

#ifdef _WIN32

bool so_o_dono_acessa(const std::filesystem::path& arquivo) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(arquivo.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) != ERROR_SUCCESS)
    return false;
  bool ok = false;
  SECURITY_DESCRIPTOR_CONTROL controle = 0;
  DWORD revisao = 0;
  HANDLE token = nullptr;
  if (dacl && dacl->AceCount == 1 && ::GetSecurityDescriptorControl(sd, &controle, &revisao) &&
      (controle & SE_DACL_PROTECTED) && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<unsigned char> buf(n ? n : 1);
    void* ace = nullptr;
    if (::GetTokenInformation(token, TokenUser, buf.data(), n, &n) && ::GetAce(dacl, 0, &ace)) {
      auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      ok = a->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
           ::EqualSid(reinterpret_cast<PSID>(&a->SidStart), reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
    }
    ::CloseHandle(token);
  }
  ::LocalFree(sd);
  return ok;
}

#else

bool so_o_dono_acessa(const std::filesystem::path& arquivo) {
  struct stat st {};
  return ::stat(arquivo.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

#endif

}  // namespace apoio
