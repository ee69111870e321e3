// The companion mod's stream of notices: any bytes, cut into lines, give notices or skipped lines,
// never a crash, and the id asked for on the next connection never goes down.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "programa/minecraft/mod_vantiro.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  std::string_view resto(reinterpret_cast<const char*>(dados), n);
  programa::mod_vantiro::LeitorAvisos leitor;
  while (!resto.empty()) {
    const std::size_t nl = resto.find('\n');
    const std::string_view linha = resto.substr(0, nl);
    resto = nl == std::string_view::npos ? std::string_view() : resto.substr(nl + 1);
    const long long antes = leitor.ultimo;
    try {
      auto aviso = leitor.linha(linha);
      if (aviso && !aviso->is_object()) __builtin_trap();
    } catch (const std::runtime_error&) {
      // a data line that is not an object: the connection would be dropped
    }
    if (leitor.ultimo < antes) __builtin_trap();
    if (leitor.ultimo >= 0 && leitor.caminho() != "/vantiro/v1/eventos?desde=" + std::to_string(leitor.ultimo))
      __builtin_trap();
  }
  return 0;
}
