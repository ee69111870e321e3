// The program's narrow texts are UTF-8, and so are its paths: std::filesystem turns a narrow
// path into the system's UTF-16 through the C runtime's multibyte conversion, which the C runtime
// this toolchain targets does only in single- and double-byte code pages. Every executable of the
// Windows build carries these definitions instead (they take the place of the runtime's own),
// so a path built from UTF-8 text names the file it says: a data folder named "Configurações"
// stays that folder.
//
// Only the direction from narrow to wide is replaced; the other one is not used for paths (the
// standard library writes them as UTF-8 by itself).
#include <cerrno>
#include <cstddef>
#include <cwchar>

namespace {

// The conversion state (an int here): bytes of a sequence still incomplete, or a second UTF-16
// unit waiting to be given.
constexpr unsigned FALTA_BAIXA = 1u << 30;  // bits 0-15: the low surrogate; bits 16-17: bytes left
constexpr unsigned GUARDADOS = 1u << 29;    // bits 0-23: up to 3 bytes; bits 24-25: how many

unsigned& como_numero(mbstate_t* ps) { return *reinterpret_cast<unsigned*>(ps); }

std::size_t falha_sequencia(mbstate_t* ps) {
  como_numero(ps) = 0;
  errno = EILSEQ;
  return static_cast<std::size_t>(-1);
}

// Length of the sequence a leading byte opens; 0 for a byte that cannot lead one.
int tamanho_da_sequencia(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// A valid second byte for the leading byte (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool segundo_valido(unsigned char lider, unsigned char c) {
  if ((c & 0xC0) != 0x80) return false;
  if (lider == 0xE0) return c >= 0xA0;
  if (lider == 0xED) return c <= 0x9F;
  if (lider == 0xF0) return c >= 0x90;
  if (lider == 0xF4) return c <= 0x8F;
  return true;
}

}  // namespace

extern "C" {

std::size_t mbrtowc(wchar_t* pwc, const char* s, std::size_t n, mbstate_t* ps) {
  static mbstate_t interno = 0;
  if (!ps) ps = &interno;
  unsigned& st = como_numero(ps);
  if (!s) {
    st = 0;
    return 0;
  }
  if (st & FALTA_BAIXA) {
    // The second half of a character above U+FFFF, decoded by the call before.
    const std::size_t resto = (st >> 16) & 3;
    if (n < resto) return falha_sequencia(ps);
    if (pwc) *pwc = static_cast<wchar_t>(st & 0xFFFF);
    st = 0;
    return resto;
  }
  if (n == 0) return static_cast<std::size_t>(-2);
  unsigned char bytes[4];
  std::size_t guardados = 0;
  if (st & GUARDADOS) {
    guardados = (st >> 24) & 3;
    for (std::size_t i = 0; i < guardados; ++i) bytes[i] = static_cast<unsigned char>(st >> (8 * i));
  }
  const int total = tamanho_da_sequencia(guardados ? bytes[0] : static_cast<unsigned char>(s[0]));
  if (total == 0) return falha_sequencia(ps);
  std::size_t novos = 0;
  while (guardados + novos < static_cast<std::size_t>(total) && novos < n) {
    const unsigned char c = static_cast<unsigned char>(s[novos]);
    const std::size_t pos = guardados + novos;
    if (pos == 1 ? !segundo_valido(bytes[0], c) : pos > 1 && (c & 0xC0) != 0x80) return falha_sequencia(ps);
    bytes[pos] = c;
    ++novos;
  }
  if (guardados + novos < static_cast<std::size_t>(total)) {
    // Incomplete: what came is kept for the next call.
    const std::size_t k = guardados + novos;
    st = GUARDADOS | (static_cast<unsigned>(k) << 24);
    for (std::size_t i = 0; i < k; ++i) st |= static_cast<unsigned>(bytes[i]) << (8 * i);
    return static_cast<std::size_t>(-2);
  }
  char32_t cp;
  switch (total) {
    case 1: cp = bytes[0]; break;
    case 2: cp = ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu); break;
    case 3: cp = ((bytes[0] & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu); break;
    default:
      cp = ((bytes[0] & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) | (bytes[3] & 0x3Fu);
  }
  if (cp <= 0xFFFF) {
    if (pwc) *pwc = static_cast<wchar_t>(cp);
    st = 0;
    return cp == 0 ? 0 : novos;
  }
  // Two UTF-16 units from one call each: the first consumes one byte of this call, the second
  // the others. A character whose bytes nearly all came in earlier calls cannot be split so.
  if (novos < 2) return falha_sequencia(ps);
  const char32_t v = cp - 0x10000;
  if (pwc) *pwc = static_cast<wchar_t>(0xD800 + (v >> 10));
  st = FALTA_BAIXA | (static_cast<unsigned>(novos - 1) << 16) | static_cast<unsigned>(0xDC00 + (v & 0x3FF));
  return 1;
}

std::size_t mbrlen(const char* s, std::size_t n, mbstate_t* ps) {
  static mbstate_t interno = 0;
  return mbrtowc(nullptr, s, n, ps ? ps : &interno);
}

std::size_t mbsrtowcs(wchar_t* dst, const char** src, std::size_t len, mbstate_t* ps) {
  static mbstate_t interno = 0;
  if (!ps) ps = &interno;
  const char* s = *src;
  std::size_t feitos = 0;
  while (!dst || feitos < len) {
    wchar_t w = 0;
    const std::size_t r = mbrtowc(&w, s, 4, ps);
    if (r == static_cast<std::size_t>(-1)) {
      if (dst) *src = s;
      return r;
    }
    if (r == static_cast<std::size_t>(-2)) {
      // A string ended inside a sequence: not valid.
      if (dst) *src = s;
      return falha_sequencia(ps);
    }
    if (w == 0 && r == 0) {
      if (dst) {
        *dst = 0;
        *src = nullptr;
      }
      return feitos;
    }
    if (dst) dst[feitos] = w;
    ++feitos;
    s += r;
  }
  *src = s;
  return feitos;
}

}  // extern "C"
