// Gift pictures: the only picture addresses passed on to the panel, the overlays and the modules
// come from TikTok's two content-delivery domains, over HTTPS.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "principal/acoes/catalogo_presentes.hpp"
#include "programa/chat/imagem_presente.hpp"

namespace principal {

// Accepted gift picture addresses (TikTok's image network over HTTPS).
using programa::imagem_presente::IMG_CDN;
using programa::imagem_presente::IMG_CDN_DOMINIOS;

// The picture of the gift with that name (any of its three names, singular or plural), preferring
// the one with these coins; "" when no gift has the name. The address is not checked here.
std::string catalogo_imagem(const FotoCatalogo& foto, std::string_view nome, std::int64_t moedas = 0);

// The picture of a received gift: the event's address when accepted, else the catalog's when
// accepted, else "".
std::string imagem_do_presente(const FotoCatalogo& foto, std::string_view url_do_tiktok,
                               std::string_view nome, std::int64_t moedas);

}  // namespace principal
