#include "plataforma/bandeja_imagem.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace plataforma {

namespace {

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void por32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

ImagemIcone decodificar(const unsigned char* dados, std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("imagem grande demais");
  int l = 0, a = 0, canais = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> px(
      stbi_load_from_memory(dados, static_cast<int>(n), &l, &a, &canais, 4), stbi_image_free);
  if (!px) {
    const char* motivo = stbi_failure_reason();
    throw std::runtime_error(std::string("imagem ilegível (") + (motivo ? motivo : "?") + ")");
  }
  ImagemIcone img;
  img.largura = l;
  img.altura = a;
  img.rgba.assign(px.get(), px.get() + static_cast<std::size_t>(l) * a * 4);
  return img;
}

// One picture of an icon file: a PNG as it is; a bitmap without its file header and with the
// height of colour plus mask, which gets the header back and the colour part's height.
ImagemIcone decodificar_entrada(const unsigned char* p, std::size_t n) {
  static const unsigned char PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(p, PNG, 8) == 0) return decodificar(p, n);
  if (n < 40) throw std::runtime_error("ícone curto demais");
  std::uint32_t cab = le32(p);
  if (cab < 40 || cab > n) throw std::runtime_error("ícone com cabeçalho inválido");
  std::uint16_t bits = le16(p + 14);
  std::uint32_t cores = le32(p + 32);
  if (cores == 0 && bits <= 8) cores = 1u << bits;
  std::size_t deslocamento = 14 + cab + static_cast<std::size_t>(cores) * 4;
  std::string bmp(14 + n, '\0');
  auto* b = reinterpret_cast<unsigned char*>(bmp.data());
  b[0] = 'B';
  b[1] = 'M';
  por32(b + 2, static_cast<std::uint32_t>(bmp.size()));
  por32(b + 10, static_cast<std::uint32_t>(deslocamento));
  std::memcpy(b + 14, p, n);
  auto altura = static_cast<std::int32_t>(le32(p + 8));
  por32(b + 14 + 8, static_cast<std::uint32_t>(altura / 2));
  return decodificar(b, bmp.size());
}

}  // namespace

ImagemIcone imagem_do_arquivo(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  bool ico = n >= 6 && le16(p) == 0 && le16(p + 2) == 1 && le16(p + 4) > 0;
  if (!ico) return decodificar(p, n);
  std::size_t quantos = le16(p + 4);
  if (n < 6 + quantos * 16) throw std::runtime_error("ícone com índice cortado");
  // The largest picture (0 in a size byte means 256).
  std::size_t melhor = quantos;
  long area = -1;
  for (std::size_t i = 0; i < quantos; ++i) {
    const unsigned char* e = p + 6 + i * 16;
    long l = e[0] ? e[0] : 256, a = e[1] ? e[1] : 256;
    std::size_t tam = le32(e + 8), de = le32(e + 12);
    if (de > n || tam > n - de || tam == 0) continue;
    if (l * a > area) {
      area = l * a;
      melhor = i;
    }
  }
  if (melhor == quantos) throw std::runtime_error("ícone sem imagem legível");
  const unsigned char* e = p + 6 + melhor * 16;
  return decodificar_entrada(p + le32(e + 12), le32(e + 8));
}

ImagemIcone imagem_lisa(int largura, int altura, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a) {
  ImagemIcone img;
  img.largura = largura;
  img.altura = altura;
  img.rgba.resize(static_cast<std::size_t>(largura) * altura * 4);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = r;
    img.rgba[i + 1] = g;
    img.rgba[i + 2] = b;
    img.rgba[i + 3] = a;
  }
  return img;
}

}  // namespace plataforma
