// Whether a command sent to the fake game runs a `fill` (how the block tests tell block changes apart).
#pragma once
#include <string>

namespace teste {

inline bool eh_fill(const std::string& c) { return c.find(" run fill ") != std::string::npos; }

}  // namespace teste
