#include "plataforma/protecao_dados.hpp"

#include <wincrypt.h>
#include <dpapi.h>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

DATA_BLOB blob_de(std::string_view s) {
  return DATA_BLOB{static_cast<DWORD>(s.size()), reinterpret_cast<BYTE*>(const_cast<char*>(s.data()))};
}

std::string tirar_blob(DATA_BLOB& b) {
  std::string r(reinterpret_cast<const char*>(b.pbData), b.cbData);
  ::SecureZeroMemory(b.pbData, b.cbData);
  ::LocalFree(b.pbData);
  return r;
}

// DPAPI under the current user's own key; never asks anything on the screen.
class ProtecaoDpapi final : public ProtecaoDados {
 public:
  std::string proteger(std::string_view dados, std::string_view entropia) override {
    DATA_BLOB entrada = blob_de(dados), extra = blob_de(entropia), saida{};
    if (!::CryptProtectData(&entrada, L"Vantiro", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
      throw ErroProtecao("o Windows não protegeu os dados: " + win::mensagem_do_erro(::GetLastError()));
    return tirar_blob(saida);
  }
  std::string desproteger(std::string_view blob, std::string_view entropia) override {
    DATA_BLOB entrada = blob_de(blob), extra = blob_de(entropia), saida{};
    if (!::CryptUnprotectData(&entrada, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
      throw ErroProtecao("o Windows não abriu os dados protegidos: " + win::mensagem_do_erro(::GetLastError()));
    return tirar_blob(saida);
  }
};

}  // namespace

std::shared_ptr<ProtecaoDados> protecao_do_sistema() {
  static const auto unica = std::make_shared<ProtecaoDpapi>();
  return unica;
}

}  // namespace plataforma
