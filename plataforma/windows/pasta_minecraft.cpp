#include "plataforma/pasta_minecraft.hpp"

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

std::filesystem::path pasta_minecraft_padrao() {
  if (auto v = win::variavel(L"QZV_PASTA_MINECRAFT"); v && !v->empty()) return *v;
  if (auto v = win::variavel(L"APPDATA"); v && !v->empty()) return std::filesystem::path(*v) / ".minecraft";
  return std::filesystem::path(".minecraft");
}

}  // namespace plataforma
