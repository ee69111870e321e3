#include "apoio/importacao.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace apoio {

namespace {

void escrever_entrada(void** entrada, void* valor) {
  DWORD antes = 0;
  if (!::VirtualProtect(entrada, sizeof(void*), PAGE_READWRITE, &antes))
    throw std::runtime_error("VirtualProtect falhou na tabela de importação");
  *entrada = valor;
  ::VirtualProtect(entrada, sizeof(void*), antes, &antes);
}

}  // namespace

TrocaDeImportacao::TrocaDeImportacao(const char* biblioteca, const char* funcao, void* substituta) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), biblioteca) != 0) continue;
    auto* nomes = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* enderecos = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; nomes->u1.AddressOfData; ++nomes, ++enderecos) {
      if (IMAGE_SNAP_BY_ORDINAL(nomes->u1.Ordinal)) continue;
      const auto* nome = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + nomes->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(nome->Name), funcao) != 0) continue;
      entrada_ = reinterpret_cast<void**>(&enderecos->u1.Function);
      original_ = *entrada_;
      escrever_entrada(entrada_, substituta);
      return;
    }
  }
  throw std::runtime_error(std::string("o executável não importa ") + funcao + " de " + biblioteca);
}

TrocaDeImportacao::~TrocaDeImportacao() {
  if (entrada_) escrever_entrada(entrada_, original_);
}

}  // namespace apoio
#endif
