#include "plataforma/pasta_minecraft.hpp"

#include <cstdlib>

namespace plataforma {

std::filesystem::path pasta_minecraft_padrao() {
  if (const char* v = std::getenv("QZV_PASTA_MINECRAFT"); v && *v) return std::filesystem::path(v);
  if (const char* casa = std::getenv("HOME"); casa && *casa)
    return std::filesystem::path(casa) / ".minecraft";
  return std::filesystem::path(".minecraft");
}

}  // namespace plataforma
