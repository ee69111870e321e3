// Any text as a locate answer or a captured log line: the reader never throws, and what it gives
// lies inside the world (both coordinates under 30000000 in absolute value).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "principal/mundo/stronghold.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n > 8192) return 0;
  const auto p = principal::_parse_locate(std::string_view(reinterpret_cast<const char*>(dados), n));
  if (p && (std::llabs(p->first) >= 30000000 || std::llabs(p->second) >= 30000000)) std::abort();
  return 0;
}
