// Temporary: `norm` (block vocabulary) and `clean_nick` (command builders) until their owners'
// versions reach main; each is deleted as soon as the real one is there.
#pragma once
#include <string>
#include <string_view>

namespace principal::provisorio {

std::string norm(std::string_view s);
std::string clean_nick(std::string_view s);

}  // namespace principal::provisorio
