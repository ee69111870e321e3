// Gift pictures: the only picture addresses passed on to the panel, the overlays and the modules
// come from TikTok's two content-delivery domains, over HTTPS.
#pragma once
#include <string_view>

namespace programa::imagem_presente {

// The domains that serve gift pictures: worldwide and United States.
inline constexpr const char* IMG_CDN_DOMINIOS[] = {"tiktokcdn.com", "tiktokcdn-us.com"};

// Whether the whole address is an accepted picture address: "https://", a lower-case host under
// one of the domains (not the bare domain, no port, no user), "/", then 1 to 400 characters
// without white space, quotes, "<" or ">".
bool IMG_CDN(std::string_view endereco);

}  // namespace programa::imagem_presente
