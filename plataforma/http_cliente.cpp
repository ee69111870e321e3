// What the HTTP client does the same way on every back end.
#include "plataforma/http_cliente.hpp"
#include "plataforma/par_local.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTIRO_FORMULARIO_SSE2 1
#endif

#include "nucleo/texto.hpp"
#include "plataforma/motivo.hpp"

namespace plataforma {

namespace {

bool mesmo_nome(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> RespostaHttp::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (mesmo_nome(n, nome)) return v;
  return std::nullopt;
}

namespace {

// Which kind of place a host is: this computer, its local network, or beyond.
enum class Lugar { este_pc, rede_local, fora };

// The host of an address, in lower case, without brackets, userinfo or a closing dot.
std::string host_do_endereco(std::string_view url) {
  std::string_view h = url;
  if (auto p = h.find("://"); p != std::string_view::npos) h.remove_prefix(p + 3);
  h = h.substr(0, h.find_first_of("/?#"));
  if (auto arroba = h.rfind('@'); arroba != std::string_view::npos) h.remove_prefix(arroba + 1);
  std::string host;
  if (!h.empty() && h.front() == '[') {
    host = std::string(h.substr(1, h.find(']') == std::string_view::npos ? std::string_view::npos : h.find(']') - 1));
  } else {
    host = std::string(h.substr(0, h.find(':')));
  }
  return host;
}

Lugar lugar_do_host(std::string host) {
  host = nucleo::minusculas(host);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
    return Lugar::este_pc;
  // IPv4, dotted decimal.
  int b[4];
  char fim;
  if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &b[0], &b[1], &b[2], &b[3], &fim) == 4) {
    for (int x : b)
      if (x < 0 || x > 255) return Lugar::fora;
    if (b[0] == 127) return Lugar::este_pc;
    return b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168) ||
                   (b[0] == 169 && b[1] == 254)
               ? Lugar::rede_local
               : Lugar::fora;
  }
  // IPv6.
  if (host.find(':') != std::string::npos) {
    if (host == "::1" || host == "0:0:0:0:0:0:0:1") return Lugar::este_pc;
    if (host.rfind("::ffff:", 0) == 0) return lugar_do_host(host.substr(7));
    const std::string_view inicio = std::string_view(host).substr(0, 2);
    if (inicio == "fc" || inicio == "fd") return Lugar::rede_local;
    if (host.size() >= 4 && host[0] == 'f' && host[1] == 'e' && (host[2] >= '8' && host[2] <= 'b'))
      return Lugar::rede_local;
  }
  return Lugar::fora;
}

}  // namespace

bool endereco_local(std::string_view url) { return lugar_do_host(host_do_endereco(url)) != Lugar::fora; }

bool host_deste_pc(std::string_view host) { return lugar_do_host(std::string(host)) == Lugar::este_pc; }

bool endereco_deste_pc(std::string_view url) { return lugar_do_host(host_do_endereco(url)) == Lugar::este_pc; }

std::string RespostaHttp::texto() const { return nucleo::utf8_substituir(corpo); }

std::string texto_limite(std::size_t limite_corpo) {
  const std::string tamanho = limite_corpo >= (1u << 20) ? std::to_string(limite_corpo >> 20) + " MB"
                                                         : std::to_string(limite_corpo) + " bytes";
  return "a resposta passou do limite de " + tamanho + " (resposta maior que " + std::to_string(limite_corpo) +
         " bytes)";
}

namespace {
// Each byte's form encoding: up to three bytes, and in the fourth how many of them count. All four
// are written and the end advanced by that count (the next byte overwrites the rest), so a byte
// costs no branch (every game command passes here, mixing letters and escaped signs all along).
constexpr std::array<std::array<char, 4>, 256> FORMULARIO = [] {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::array<std::array<char, 4>, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool simples = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.' || c == '_' || c == '~';
    auto& e = t[static_cast<std::size_t>(c)];
    if (simples) e = {static_cast<char>(c), 0, 0, 1};
    else if (c == ' ') e = {'+', 0, 0, 1};
    else e = {'%', HEX[c >> 4], HEX[c & 15], 3};
  }
  return t;
}();
}  // namespace

namespace {
#if defined(VANTIRO_FORMULARIO_SSE2)
// The last long text encoded on this thread, its encoding, and the encoding's length before each
// of its sixteen-byte blocks: the game's commands share a long guard prefix, whose encoding is
// copied rather than made again for every command.
struct UltimoFormulario {
  std::string texto;
  std::string codigo;
  std::vector<std::uint32_t> blocos;
};
constexpr std::size_t LONGO = 64;

std::size_t prefixo_comum(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + i));
    const unsigned iguais = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    if (iguais != 0xFFFFu) return i + static_cast<std::size_t>(std::countr_one(iguais));
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
#endif

template <class Campos>
std::string formulario_de(const Campos& campos) {
  std::size_t tamanho = 0;
  for (const auto& [nome, valor] : campos) tamanho += nome.size() + valor.size() + 2;
  // Room for the worst case (every byte escaped), for the last whole entry written and for the
  // last run's sixteen bytes.
  std::string out(tamanho * 3 + 20, '\0');
  char* p = out.data();
  auto codificar = [&](std::string_view s) {
    const char* c = s.data();
    const char* const fim = c + s.size();
#if defined(VANTIRO_FORMULARIO_SSE2)
    // Sixteen bytes at a time: letters, digits, "-._~" and spaces (as "+") are found and written
    // together, and only the bytes to escape between them go through the table. Runs are copied
    // sixteen bytes at a time and the end advanced by their length: the room has slack for that,
    // and the extra bytes are overwritten next or cut off at the end.
    const __m128i a_menos = _mm_set1_epi8('a' - 1), z_mais = _mm_set1_epi8('z' + 1);
    const __m128i zero_menos = _mm_set1_epi8('0' - 1), nove_mais = _mm_set1_epi8('9' + 1);
    const __m128i caixa = _mm_set1_epi8(0x20), espaco = _mm_set1_epi8(' '), mais = _mm_set1_epi8('+');
    const __m128i hifen = _mm_set1_epi8('-'), ponto = _mm_set1_epi8('.'), sublinha = _mm_set1_epi8('_'),
                  til = _mm_set1_epi8('~');
    alignas(16) char bloco[32] = {};  // the block as written, and room for a run read from its end
    char* const inicio = p;
    UltimoFormulario* ultimo = nullptr;
    if (s.size() >= LONGO) {
      thread_local UltimoFormulario memo;
      ultimo = &memo;
      // Whole blocks shared with the last text, up to the last one whose start it noted.
      std::size_t k = prefixo_comum(s, memo.texto) / 16;
      k = memo.blocos.empty() ? 0 : std::min(k, memo.blocos.size() - 1);
      if (k > 0) {
        const std::size_t n = memo.blocos[k];
        std::memcpy(p, memo.codigo.data(), n);
        p += n;
        c += 16 * k;
      }
      memo.blocos.resize(k);
    }
    while (fim - c >= 16) {
      if (ultimo) ultimo->blocos.push_back(static_cast<std::uint32_t>(p - inicio));
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
      // Signed compares: bytes from 0x80 up are negative, so never in a range.
      const __m128i m = _mm_or_si128(v, caixa);
      const __m128i letra = _mm_and_si128(_mm_cmpgt_epi8(m, a_menos), _mm_cmplt_epi8(m, z_mais));
      const __m128i digito = _mm_and_si128(_mm_cmpgt_epi8(v, zero_menos), _mm_cmplt_epi8(v, nove_mais));
      const __m128i sinal = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, hifen), _mm_cmpeq_epi8(v, ponto)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, sublinha), _mm_cmpeq_epi8(v, til)));
      const __m128i branco = _mm_cmpeq_epi8(v, espaco);
      const __m128i igual = _mm_or_si128(_mm_or_si128(letra, digito), _mm_or_si128(sinal, branco));
      const __m128i saida = _mm_or_si128(_mm_andnot_si128(branco, v), _mm_and_si128(branco, mais));
      unsigned escapar = ~static_cast<unsigned>(_mm_movemask_epi8(igual)) & 0xFFFFu;
      if (escapar == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), saida);
        p += 16;
        c += 16;
        continue;
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(bloco), saida);
      unsigned i = 0;
      do {
        const unsigned j = static_cast<unsigned>(std::countr_zero(escapar));
        std::memcpy(p, bloco + i, 16);
        p += j - i;
        const auto& e = FORMULARIO[static_cast<unsigned char>(c[j])];
        std::memcpy(p, e.data(), 4);
        p += e[3];
        i = j + 1;
        escapar &= escapar - 1;
      } while (escapar != 0);
      std::memcpy(p, bloco + i, 16);
      p += 16 - i;
      c += 16;
    }
#endif
    for (; c != fim; ++c) {
      const auto& e = FORMULARIO[static_cast<unsigned char>(*c)];
      std::memcpy(p, e.data(), 4);
      p += e[3];
    }
#if defined(VANTIRO_FORMULARIO_SSE2)
    if (ultimo) {
      ultimo->texto.assign(s);
      ultimo->codigo.assign(inicio, p);
    }
#endif
  };
  bool primeiro = true;
  for (const auto& [nome, valor] : campos) {
    if (!primeiro) *p++ = '&';
    primeiro = false;
    codificar(nome);
    *p++ = '=';
    codificar(valor);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace

std::string codificar_formulario(CamposFormulario campos) { return formulario_de(campos); }
std::string codificar_formulario(const CamposHttp& campos) { return formulario_de(campos); }

PedidoHttp pedido_formulario(std::string url, CamposFormulario campos) {
  PedidoHttp p;
  p.metodo = "POST";
  p.url = std::move(url);
  p.tipo_conteudo = "application/x-www-form-urlencoded";
  p.corpo = codificar_formulario(campos);
  return p;
}

PedidoHttp pedido_json(std::string url, std::string json) {
  PedidoHttp p;
  p.metodo = "POST";
  p.url = std::move(url);
  p.tipo_conteudo = "application/json";
  p.corpo = std::move(json);
  return p;
}

std::string motivo_atual() {
  try {
    throw;
  } catch (const ErroHttp& e) {
    return e.motivo();
  } catch (const ComMotivo& m) {
    return m.motivo();
  } catch (const std::bad_alloc&) {
    return "faltou memória";
  } catch (const std::system_error& e) {
    const auto c = e.code();
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted) return "sem permissão no arquivo";
    if (c == std::errc::no_such_file_or_directory) return "arquivo ou pasta não encontrado";
    if (c == std::errc::is_a_directory || c == std::errc::directory_not_empty) return "há uma pasta no lugar do arquivo";
    if (c == std::errc::no_space_on_device) return "o disco está cheio";
    if (c == std::errc::read_only_file_system) return "o disco é só para leitura";
    if (c == std::errc::device_or_resource_busy || c == std::errc::text_file_busy) return "o arquivo está em uso";
    if (c == std::errc::connection_refused) return "a conexão foi recusada";
    if (c == std::errc::timed_out) return "o tempo acabou";
    return "o sistema recusou (código " + std::to_string(c.value()) + ")";
  } catch (const std::exception& e) {
    const std::string t = e.what();
    if (t.rfind("[json.exception.", 0) == 0) return "dados ilegíveis";
    return t.empty() ? std::string("falha desconhecida") : t;
  } catch (...) {
    return "falha desconhecida";
  }
}

}  // namespace plataforma
