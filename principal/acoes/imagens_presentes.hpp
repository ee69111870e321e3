// Gift pictures: the only picture addresses passed on to the panel, the overlays and the modules
// come from TikTok's two content-delivery domains, over HTTPS.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "principal/acoes/catalogo_presentes.hpp"

namespace principal {

// The domains that serve gift pictures: worldwide and United States.
inline constexpr const char* IMG_CDN_DOMINIOS[] = {"tiktokcdn.com", "tiktokcdn-us.com"};

// Whether the whole address is an accepted picture address: "https://", a lower-case host under
// one of the domains (not the bare domain, no port, no user), "/", then 1 to 400 characters
// without white space, quotes, "<" or ">".
bool IMG_CDN(std::string_view endereco);

// The picture of the gift with that name (any of its three names, singular or plural), preferring
// the one with these coins; "" when no gift has the name. The address is not checked here.
std::string catalogo_imagem(const FotoCatalogo& foto, std::string_view nome, std::int64_t moedas = 0);

// The picture of a received gift: the event's address when accepted, else the catalog's when
// accepted, else "".
std::string imagem_do_presente(const FotoCatalogo& foto, std::string_view url_do_tiktok,
                               std::string_view nome, std::int64_t moedas);

}  // namespace principal
