// The Bedrock link's encryption: P-384 key agreement, AES-256 in CFB8 mode and the program's side
// of the game's `enableencryption` handshake. OpenSSL does the arithmetic and the cipher; what is
// ours is reading the game's key (lenient base64, either of the two forms it may take, the range
// and curve tests) and the texts of every refusal.
//
//   programa::bedrock::Combinacao comb;               // fresh key pair and 16-byte salt
//   sessao.comando(comb.comando(), ...);              // enableencryption "<key>" "<salt>" cfb8
//   auto cifra = comb.terminar(chave_do_jogo_b64);    // ErroCifra for a bad key
//   cifra->cifrar(texto);  cifra->decifrar(bytes);    // one continuous stream each way
//
// Byte strings travel as std::string. Keys, salts and secrets live in memory only and are never
// written, logged or shown.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace programa::bedrock {

struct ErroCifra : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bytes of one P-384 coordinate and of the shared secret.
inline constexpr std::size_t TAM = 48;
// The DER beginning of a P-384 public key document (SubjectPublicKeyInfo) up to its point.
inline constexpr std::string_view CABECALHO_DER_HEX = "3076301006072a8648ce3d020106052b81040022036200";
// Those 23 bytes.
const std::string& cabecalho_der();
// What `motor` says when OpenSSL serves the streams (it always does here).
inline constexpr std::string_view MOTOR_BIBLIOTECA = "biblioteca";

// --- key agreement ---------------------------------------------------------------------------------

// An affine point: each coordinate as exactly TAM bytes big-endian.
struct Ponto {
  std::string x, y;
  bool operator==(const Ponto&) const = default;
};

// Base64 read leniently: white space at both ends dropped, characters outside the alphabet skipped;
// throws ErroCifra with a description of the fault for a wrong "=" ending, a count of data
// characters that cannot end a group, or a character outside ASCII.
std::string base64_leniente(std::string_view texto);

// The game's public key from its text: the DER document or the bare 97-byte uncompressed point,
// in base64. Throws ErroCifra with one of the texts:
//   "chave do jogo não é base64: " + the decoder's description
//   "formato de chave inesperado (" + length + " bytes)"
//   "a chave do jogo não é um ponto P-384 não comprimido"
//   "a chave do jogo não está na curva P-384"
Ponto chave_publica_de_texto(std::string_view texto_b64);

// One handshake's key pair. Only the public key leaves it.
class ParDeChaves {
 public:
  // A fresh private key from the secure random source.
  ParDeChaves();
  // The given private scalar, big-endian (at most TAM bytes); ErroCifra unless 1 <= d <= n - 1.
  explicit ParDeChaves(std::string_view privada);
  ~ParDeChaves();
  ParDeChaves(ParDeChaves&&) noexcept;
  ParDeChaves& operator=(ParDeChaves&&) noexcept;
  ParDeChaves(const ParDeChaves&) = delete;
  ParDeChaves& operator=(const ParDeChaves&) = delete;

  // The public point d·G.
  const Ponto& publica() const;
  // CABECALHO_DER + 0x04 + x + y: 120 bytes.
  std::string publica_der() const;
  // Its standard base64: 160 characters.
  std::string publica_b64() const;
  // The 48-byte ECDH secret (x of d·Q) with the peer whose key text is given; the errors of
  // chave_publica_de_texto. A failure leaves the pair unchanged.
  std::string segredo_com(std::string_view texto_b64_do_outro) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// --- AES and CFB8 ----------------------------------------------------------------------------------

// One AES block (16 bytes) under a raw key of 16, 24 or 32 bytes; ErroCifra
// "chave AES precisa ter 16, 24 ou 32 bytes" for any other length, "bloco AES precisa ter 16 bytes"
// for another block size.
std::string cifrar_bloco_aes(std::string_view chave, std::string_view bloco);

// The two CFB8 streams of one link: `cifrar` for what the program sends, `decifrar` for what the
// game sends. Each stream runs on without a break over the whole link, so a message split over
// several calls gives the same bytes as one call. No lock: one user per stream.
class Cifra {
 public:
  // `chave` of 16, 24 or 32 bytes (ErroCifra as cifrar_bloco_aes), `iv` of 16 bytes (ErroCifra
  // "IV da cifra precisa ter 16 bytes"). `usar_biblioteca` is kept for callers and changes nothing:
  // OpenSSL always serves.
  Cifra(std::string_view chave, std::string_view iv, bool usar_biblioteca = true);
  ~Cifra();
  Cifra(const Cifra&) = delete;
  Cifra& operator=(const Cifra&) = delete;

  std::string cifrar(std::string_view texto);
  std::string decifrar(std::string_view dados);
  const std::string& motor() const { return motor_; }

 private:
  struct Fluxo;
  std::unique_ptr<Fluxo> ida_, volta_;
  std::string motor_;
};

// --- the handshake ---------------------------------------------------------------------------------

// (SHA-256 of salt then secret, its first 16 bytes).
std::pair<std::string, std::string> derivar_chave(std::string_view sal, std::string_view segredo);

// The program's side of one handshake attempt.
class Combinacao {
 public:
  // No `privada`: a fresh key pair. No `sal`: 16 secure random bytes; a given salt is kept
  // whatever its length, the empty one included.
  explicit Combinacao(std::optional<std::string> privada = std::nullopt,
                      std::optional<std::string> sal = std::nullopt, bool usar_biblioteca = true);

  // enableencryption "<public key text>" "<salt in base64>" <modo>
  std::string comando(std::string_view modo = "cfb8") const;
  // The link's cipher from the game's key text; the ErroCifra of chave_publica_de_texto, before
  // any key is derived.
  std::unique_ptr<Cifra> terminar(std::string_view chave_publica_do_jogo_b64) const;

  const ParDeChaves& par() const { return par_; }
  const std::string& sal() const { return sal_; }

 private:
  ParDeChaves par_;
  std::string sal_;
  bool usar_biblioteca_;
};

}  // namespace programa::bedrock
