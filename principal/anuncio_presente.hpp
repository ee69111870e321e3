// The in-game thank-you for a gift: the texts and commands of one announcement.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

struct AnuncioPresente {
  std::string titulo;     // JSON text component: the viewer's name
  std::string subtitulo;  // JSON text component: gift, count and the thank-you
  std::string nome;       // the viewer's name, cleaned
  std::string texto;      // the plain thank-you text of the top notice
  std::vector<std::string> comandos;  // tellraw, then playsound when a sound is set
  std::int64_t foguetes = 0;          // fireworks to launch
};

// `nick` as received; `nome_presente` is what `gift_name_pt` gave for the gift; both are cleaned
// here and reach the commands only inside JSON text.
AnuncioPresente montar_anuncio_presente(const nlohmann::ordered_json& cfg, std::string_view nick,
                                        std::string_view nome_presente, std::int64_t repeat);

}  // namespace principal
