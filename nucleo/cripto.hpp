// Hashing, message authentication, secure random bytes and base64, behind one small interface so
// that another back end (the system's own crypto library on Windows) can take OpenSSL's place.
// Byte strings travel as std::string.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nucleo {

struct ErroCripto : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// 32 raw bytes.
std::string sha256(std::string_view dados);
// 20 raw bytes. Only where a format asks for it (WebSocket handshakes, name-based UUIDs); never
// for anything that must resist forgery.
std::string sha1(std::string_view dados);
// 64 raw bytes.
std::string sha512(std::string_view dados);
// SHA-256 fed in pieces, for files read in blocks.
class Sha256Incremental {
 public:
  Sha256Incremental();
  ~Sha256Incremental();
  Sha256Incremental(const Sha256Incremental&) = delete;
  Sha256Incremental& operator=(const Sha256Incremental&) = delete;
  void atualizar(std::string_view dados);
  std::string final();  // 32 raw bytes

 private:
  void* ctx_;
};
// 32 raw bytes; any key length.
std::string hmac_sha256(std::string_view chave, std::string_view dados);
// `n` bytes from the system's cryptographically secure source; throws ErroCripto when it fails.
std::string bytes_aleatorios(std::size_t n);
// Frees what the crypto library keeps for the calling thread (its error queue, its random state).
// For a thread nobody joins, before it says it is done; otherwise the library frees it at the
// thread's end.
void soltar_cripto_da_thread() noexcept;
// Compares without an early exit, so the time taken says nothing of where two tags differ.
bool iguais_tempo_constante(std::string_view a, std::string_view b);

// Standard alphabet with padding (RFC 4648, section 4).
std::string base64_codificar(std::string_view dados);
// Accepts only the standard alphabet with correct padding; throws ErroCripto otherwise.
std::string base64_decodificar(std::string_view texto);
// For text that travelled through a page: ASCII characters outside the alphabet (line breaks,
// blanks) are skipped, then the rest must be standard base64 with correct padding; a character
// outside ASCII, a bad length or misplaced padding throws ErroCripto.
std::string base64_decodificar_tolerante(std::string_view texto);
// The same, decoded over the text itself (a large body needs no second buffer). On a failure the
// text is left partly overwritten.
void base64_decodificar_no_lugar(std::string& texto);
// The value (0-63) of one character of the standard alphabet; -1 for any other character.
int valor_base64(char c);

// Ed25519 (RFC 8032) through the library: a 32-byte secret, a 32-byte public key, a 64-byte
// signature, all raw bytes. The library's own checks only; programa/atualizacao/ed25519 adds the
// stricter rules a signature check of the program must follow.
// Throws ErroCripto when the secret is not 32 bytes or the library fails.
std::string ed25519_chave_publica(std::string_view segredo);
std::string ed25519_assinar(std::string_view segredo, std::string_view mensagem);
// False for a key or signature of the wrong length, a key that is no curve point and any
// mismatch; never throws.
bool ed25519_conferir(std::string_view publica, std::string_view mensagem, std::string_view assinatura);

// Lower-case hexadecimal, for logs and test output.
std::string hex(std::string_view dados);
// The bytes of pairs of hex digits (either case); ASCII white space between pairs is skipped.
// Throws ErroCripto for any other character or an odd digit.
std::string de_hex(std::string_view texto);

// Name-based UUID, version 5 (RFC 4122: SHA-1 of the namespace's 16 bytes and the name), in the
// usual 36-character lower-case form. `espaco` is the namespace in that same form; throws
// ErroCripto when it is not one.
std::string uuid5(std::string_view espaco, std::string_view nome);

}  // namespace nucleo
