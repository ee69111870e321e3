// Makes the carried copy of the Bedrock add-on: the pack's four files zipped (deflated, dated
// 2026-01-01 00:00:00, mode 0644, no comment, so two builds give the same bytes) and written as
// the base64 text of programa/bedrock/ponte/bedrock_addon.hpp.
//
//   gerar_embutido <pasta Vantiro_BP> <saida.cpp>
//   gerar_embutido --icone <pack_icon.png>      draws the pack's icon (128 x 128, RGBA)
//
// A build step of the program; it runs on the machine that builds, never in the program.
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace {

const char* const ENTRADAS[] = {"manifest.json", "pack_icon.png", "scripts/main.js", "scripts/protocolo.js"};
constexpr const char* PASTA = "Vantiro_BP/";
// 2026-01-01 00:00:00 in the archive's own (MS-DOS) form.
constexpr zip_uint16_t DOS_DATA = ((2026 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t DOS_HORA = 0;
constexpr zip_uint32_t MODO = 0100644;  // a regular file, rw-r--r--
constexpr int LADO_ICONE = 128;

std::string ler(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw std::runtime_error("não consegui ler " + caminho);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void escrever(const std::string& caminho, const std::string& dados) {
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  if (!f || !f.write(dados.data(), static_cast<std::streamsize>(dados.size())))
    throw std::runtime_error("não consegui escrever " + caminho);
}

void conferir_icone(const std::string& png) {
  int l = 0, a = 0, canais = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &l, &a,
                             &canais) ||
      l != LADO_ICONE || a != LADO_ICONE || canais != 4)
    throw std::runtime_error("pack_icon.png precisa ser um PNG 128 x 128 com RGBA");
}

std::string zipar(const std::string& pasta) {
  zip_error_t erro;
  zip_error_init(&erro);
  zip_source_t* fonte = zip_source_buffer_create(nullptr, 0, 0, &erro);
  if (!fonte) throw std::runtime_error(zip_error_strerror(&erro));
  zip_t* z = zip_open_from_source(fonte, ZIP_TRUNCATE, &erro);
  if (!z) {
    zip_source_free(fonte);
    throw std::runtime_error(zip_error_strerror(&erro));
  }
  zip_source_keep(fonte);  // read back after zip_close
  std::vector<std::string> conteudos;
  conteudos.reserve(std::size(ENTRADAS));
  for (const char* nome : ENTRADAS) {
    conteudos.push_back(ler(pasta + "/" + nome));
    if (std::strcmp(nome, "pack_icon.png") == 0) conferir_icone(conteudos.back());
    const std::string& dados = conteudos.back();
    zip_source_t* s = zip_source_buffer(z, dados.data(), dados.size(), 0);
    const std::string dentro = std::string(PASTA) + nome;
    const zip_int64_t i = s ? zip_file_add(z, dentro.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      if (s) zip_source_free(s);
      const std::string motivo = zip_strerror(z);
      zip_discard(z);
      zip_source_free(fonte);
      throw std::runtime_error(motivo);
    }
    const auto n = static_cast<zip_uint64_t>(i);
    if (zip_set_file_compression(z, n, ZIP_CM_DEFLATE, 9) < 0 || zip_file_set_dostime(z, n, DOS_HORA, DOS_DATA, 0) < 0 ||
        zip_file_set_external_attributes(z, n, 0, ZIP_OPSYS_UNIX, MODO << 16) < 0) {
      const std::string motivo = zip_strerror(z);
      zip_discard(z);
      zip_source_free(fonte);
      throw std::runtime_error(motivo);
    }
  }
  if (zip_close(z) < 0) {
    const std::string motivo = zip_strerror(z);
    zip_discard(z);
    zip_source_free(fonte);
    throw std::runtime_error(motivo);
  }
  std::string r;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(fonte, &st) < 0 || zip_source_open(fonte) < 0) {
    zip_source_free(fonte);
    throw std::runtime_error("não consegui ler o ZIP montado");
  }
  r.resize(static_cast<std::size_t>(st.size));
  const zip_int64_t lidos = zip_source_read(fonte, r.data(), st.size);
  zip_source_close(fonte);
  zip_source_free(fonte);
  if (lidos < 0 || static_cast<zip_uint64_t>(lidos) != st.size) throw std::runtime_error("ZIP montado incompleto");
  return r;
}

std::string base64(const std::string& b) {
  static const char T[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  std::size_t i = 0;
  for (; i + 2 < b.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(b[i]) << 16) | (static_cast<unsigned char>(b[i + 1]) << 8) |
                       static_cast<unsigned char>(b[i + 2]);
    r += {T[v >> 18], T[(v >> 12) & 63], T[(v >> 6) & 63], T[v & 63]};
  }
  if (i + 1 == b.size()) {
    const unsigned v = static_cast<unsigned char>(b[i]) << 16;
    r += {T[v >> 18], T[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == b.size()) {
    const unsigned v = (static_cast<unsigned char>(b[i]) << 16) | (static_cast<unsigned char>(b[i + 1]) << 8);
    r += {T[v >> 18], T[(v >> 12) & 63], T[(v >> 6) & 63], '='};
  }
  return r;
}

std::string fonte_cpp(const std::string& b64) {
  std::string r =
      "// Made by addon/gerar_embutido from addon/Vantiro_BP/ at build time; never edited by hand.\n"
      "#include \"programa/bedrock/ponte/bedrock_addon.hpp\"\n\n"
      "namespace programa::bedrock_addon {\n\n"
      "namespace {\n"
      "constexpr char PACOTE_B64[] =\n";
  for (std::size_t i = 0; i < b64.size(); i += 100) r += "    \"" + b64.substr(i, 100) + "\"\n";
  r += "    \"\";\n}  // namespace\n\n"
       "extern const std::string_view _B64(PACOTE_B64, sizeof PACOTE_B64 - 1);\n\n"
       "}  // namespace programa::bedrock_addon\n";
  return r;
}

void escrever_png(void* destino, void* dados, int n) {
  auto* s = static_cast<std::string*>(destino);
  s->append(static_cast<const char*>(dados), static_cast<std::size_t>(n));
}

// A rounded purple square with a white "V" of two strokes.
std::string desenhar_icone() {
  constexpr int L = LADO_ICONE;
  std::vector<unsigned char> px(L * L * 4, 0);
  auto dist_segmento = [](double x, double y, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    double t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(x - (ax + t * vx), y - (ay + t * vy));
  };
  for (int y = 0; y < L; ++y)
    for (int x = 0; x < L; ++x) {
      unsigned char* p = &px[(y * L + x) * 4];
      const double cx = x + 0.5, cy = y + 0.5;
      // rounded corners of radius 20
      const double qx = std::max(std::abs(cx - L / 2.0) - (L / 2.0 - 20), 0.0);
      const double qy = std::max(std::abs(cy - L / 2.0) - (L / 2.0 - 20), 0.0);
      if (std::hypot(qx, qy) > 20) continue;
      const double f = cy / L;
      p[0] = static_cast<unsigned char>(120 + 60 * f);
      p[1] = static_cast<unsigned char>(40 + 20 * f);
      p[2] = static_cast<unsigned char>(200 - 40 * f);
      p[3] = 255;
      const double d = std::min(dist_segmento(cx, cy, 34, 30, 64, 100), dist_segmento(cx, cy, 94, 30, 64, 100));
      if (d < 10) p[0] = p[1] = p[2] = 255;
    }
  std::string png;
  stbi_write_png_to_func(escrever_png, &png, L, L, 4, px.data(), L * 4);
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--icone") {
      escrever(argv[2], desenhar_icone());
      return 0;
    }
    if (argc != 3) {
      std::cerr << "uso: gerar_embutido <pasta Vantiro_BP> <saida.cpp> | --icone <pack_icon.png>\n";
      return 2;
    }
    const std::string texto = fonte_cpp(base64(zipar(argv[1])));
    // Unchanged output keeps its date, so nothing that includes it is rebuilt.
    std::ifstream velho(argv[2], std::ios::binary);
    if (velho && std::string(std::istreambuf_iterator<char>(velho), {}) == texto) return 0;
    velho.close();
    escrever(argv[2], texto);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "gerar_embutido: " << e.what() << "\n";
    return 1;
  }
}
