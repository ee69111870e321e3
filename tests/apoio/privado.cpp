#include "apoio/privado.hpp"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>

#include <vector>

#include "apoio/wine.hpp"
#else
#include <sys/stat.h>
#endif

namespace apoio {

#ifdef _WIN32

namespace {

bool sid_e(PSID sid, WELL_KNOWN_SID_TYPE tipo) {
  unsigned char buf[SECURITY_MAX_SID_SIZE];
  DWORD n = sizeof buf;
  return ::CreateWellKnownSid(tipo, nullptr, buf, &n) && ::EqualSid(sid, buf);
}

}  // namespace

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
  if (dacl && dacl->AceCount >= 1 && ::GetSecurityDescriptorControl(sd, &controle, &revisao) &&
      ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<unsigned char> buf(n ? n : 1);
    if (::GetTokenInformation(token, TokenUser, buf.data(), n, &n)) {
      const PSID usuario = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
      // Wine keeps no access list of a file: it makes one from the Linux mode, always with an entry
      // for the system beside the owner's, never protected, and one for everyone when others may
      // read. There the list must name no one but the user and the system.
      const bool wine = sob_wine();
      ok = wine || (dacl->AceCount == 1 && (controle & SE_DACL_PROTECTED));
      bool tem_usuario = false;
      for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) {
          ok = false;
          break;
        }
        auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID quem = reinterpret_cast<PSID>(&a->SidStart);
        const bool e_usuario = ::EqualSid(quem, usuario);
        tem_usuario = tem_usuario || e_usuario;
        ok = a->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (e_usuario || (wine && sid_e(quem, WinLocalSystemSid)));
      }
      ok = ok && tem_usuario;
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
