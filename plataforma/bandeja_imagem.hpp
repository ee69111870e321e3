// The tray icon's picture, decoded into memory with the image library.
#pragma once
#include <cstdint>
#include <string_view>

#include "plataforma/bandeja.hpp"

namespace plataforma {

// Decodes an icon file (its largest picture, PNG or bitmap) or any single picture the image
// library reads, into RGBA pixels; throws std::runtime_error when it cannot.
ImagemIcone imagem_do_arquivo(std::string_view bytes);

// A new RGBA picture of one colour.
ImagemIcone imagem_lisa(int largura, int altura, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a);

}  // namespace plataforma
