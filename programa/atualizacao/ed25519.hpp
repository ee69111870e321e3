// Ed25519 signatures (RFC 8032, section 5.1) as the program checks its update seals and file
// lists: the library does the arithmetic (nucleo/cripto), this piece adds the rules it must keep
// and the library does not, so that a check answers the same everywhere.
//
//   std::string pub = programa::ed25519::chave_publica(segredo);     // 32 bytes
//   std::string sig = programa::ed25519::assinar(segredo, mensagem);  // 64 bytes
//   bool ok = programa::ed25519::conferir(pub, mensagem, sig);        // key, message, signature
//
// Keys and signatures are raw bytes in a std::string (a hex text is another length: refused).
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace programa::ed25519 {

// A secret of the wrong length; the text is "o segredo precisa ter 32 bytes".
struct SegredoInvalido : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The public key of a 32-byte secret. Throws SegredoInvalido before anything is computed.
std::string chave_publica(std::string_view segredo);
// The deterministic 64-byte signature of `mensagem` (any length, empty too).
std::string assinar(std::string_view segredo, std::string_view mensagem);
// True only for a valid signature of `mensagem` under `publica`. Refused, beyond a mismatch: a key
// not 32 bytes or a signature not 64; a key or R whose y (low 255 bits) is not below p, or that
// encodes x = 0 with the sign bit set; S not below L. Small-order points are used as they are:
// the equation [S]B = R + [k]A decides (no cofactor). Never throws.
bool conferir(std::string_view publica, std::string_view mensagem, std::string_view assinatura);

}  // namespace programa::ed25519
