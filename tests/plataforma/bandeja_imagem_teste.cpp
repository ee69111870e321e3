// The tray picture: icon files with a PNG or a bitmap inside, the largest picture chosen, and
// files the image library cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "plataforma/bandeja_imagem.hpp"

namespace {

void por16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void por32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string png(int l, int a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(l) * a * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int n) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), n); },
      &out, l, a, 4, px.data(), l * 4);
  return out;
}

// A 2 × 2 32-bit bitmap as icon files hold it: no file header, height doubled, AND mask after.
std::string bitmap_2x2() {
  std::string s;
  por32(s, 40);
  por32(s, 2);
  por32(s, 4);  // colour + mask
  por16(s, 1);
  por16(s, 32);
  por32(s, 0);
  por32(s, 16);
  por32(s, 0);
  por32(s, 0);
  por32(s, 0);
  por32(s, 0);
  // Bottom-up BGRA rows: bottom row blue, top row red.
  for (int i = 0; i < 2; ++i) s += std::string("\xFF\x00\x00\xFF", 4);
  for (int i = 0; i < 2; ++i) s += std::string("\x00\x00\xFF\xFF", 4);
  s += std::string(8, '\0');  // the AND mask, one 32-bit row per pixel row
  return s;
}

std::string ico(const std::vector<std::pair<int, std::string>>& imagens) {
  std::string s;
  por16(s, 0);
  por16(s, 1);
  por16(s, static_cast<std::uint16_t>(imagens.size()));
  std::uint32_t de = 6 + 16 * static_cast<std::uint32_t>(imagens.size());
  for (const auto& [lado, dados] : imagens) {
    s += static_cast<char>(lado == 256 ? 0 : lado);
    s += static_cast<char>(lado == 256 ? 0 : lado);
    s += std::string(2, '\0');
    por16(s, 1);
    por16(s, 32);
    por32(s, static_cast<std::uint32_t>(dados.size()));
    por32(s, de);
    de += static_cast<std::uint32_t>(dados.size());
  }
  for (const auto& [lado, dados] : imagens) s += dados;
  return s;
}

}  // namespace

TEST(BandejaImagem, IconesEArquivosRuins) {
  // The largest picture wins: a 4 × 4 green PNG over a 2 × 2 bitmap listed first.
  auto i = plataforma::imagem_do_arquivo(ico({{2, bitmap_2x2()}, {4, png(4, 4, 0, 200, 0)}}));
  EXPECT_EQ(i.largura, 4);
  EXPECT_EQ(i.altura, 4);
  ASSERT_EQ(i.rgba.size(), 64u);
  EXPECT_EQ(i.rgba[1], 200);
  EXPECT_EQ(i.rgba[3], 255);
  // The bitmap alone: top row red, bottom row blue, mask left out.
  auto b = plataforma::imagem_do_arquivo(ico({{2, bitmap_2x2()}}));
  ASSERT_EQ(b.largura, 2);
  ASSERT_EQ(b.altura, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(b.rgba.begin(), b.rgba.begin() + 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(b.rgba.begin() + 8, b.rgba.begin() + 12), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  // A plain PNG file is read as well.
  EXPECT_EQ(plataforma::imagem_do_arquivo(png(3, 5, 1, 2, 3)).altura, 5);
  // Garbage, an empty file, an index that points past the end.
  std::string cortado = ico({{4, png(4, 4, 0, 0, 0)}});
  cortado.resize(30);
  for (const std::string& ruim : {std::string("não é imagem"), std::string(), cortado})
    EXPECT_THROW(plataforma::imagem_do_arquivo(ruim), std::runtime_error);
  auto lisa = plataforma::imagem_lisa(64, 64, 30, 30, 34, 255);
  EXPECT_EQ(lisa.rgba.size(), 64u * 64u * 4u);
  EXPECT_EQ(lisa.rgba[4 * 100 + 2], 34);
}

// The program's own icon (dados/icone.ico, made by scripts/gerar-icone.py): every size Windows asks
// for, 256 × 256 among them (Explorer's large views, a high-DPI taskbar), each picture whole inside
// the file; the tray takes the largest.
TEST(BandejaImagem, IconeDoProgramaDe16A256) {
  std::string ico;
  {
    std::FILE* f = std::fopen(VANTIRO_FONTES "/dados/icone.ico", "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) ico.append(buf, n);
    std::fclose(f);
  }
  ASSERT_GE(ico.size(), 6u);
  auto le16 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(ico[i])) |
                                          static_cast<unsigned>(static_cast<unsigned char>(ico[i + 1])) << 8; };
  auto le32 = [&](std::size_t i) { return le16(i) | le16(i + 2) << 16; };
  const unsigned n = le16(4);
  ASSERT_GE(ico.size(), 6u + 16u * n);
  std::vector<unsigned> lados;
  for (unsigned k = 0; k < n; ++k) {
    const std::size_t e = 6 + 16 * k;
    const unsigned lado = static_cast<unsigned char>(ico[e]) ? static_cast<unsigned char>(ico[e]) : 256;
    EXPECT_EQ(static_cast<unsigned char>(ico[e + 1]) ? static_cast<unsigned char>(ico[e + 1]) : 256u, lado);
    EXPECT_LE(static_cast<std::uint64_t>(le32(e + 12)) + le32(e + 8), ico.size()) << lado;
    lados.push_back(lado);
  }
  for (unsigned lado : {16u, 24u, 32u, 48u, 64u, 256u})
    EXPECT_NE(std::find(lados.begin(), lados.end(), lado), lados.end()) << lado;
  const auto maior = plataforma::imagem_do_arquivo(ico);
  EXPECT_EQ(maior.largura, 256);
  EXPECT_EQ(maior.altura, 256);
  // Not an empty square: the middle of the picture is drawn.
  const std::size_t meio = (128u * 256u + 128u) * 4u;
  ASSERT_EQ(maior.rgba.size(), 256u * 256u * 4u);
  EXPECT_GT(maior.rgba[meio + 3], 0);
}
