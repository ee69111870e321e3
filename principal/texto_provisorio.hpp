// Temporary: `norm` (block vocabulary) until its owner's version reaches main; deleted then.
#pragma once
#include <string>
#include <string_view>

namespace principal::provisorio {

std::string norm(std::string_view s);

}  // namespace principal::provisorio
