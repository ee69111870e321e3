#include "nucleo/cripto.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>

namespace nucleo {

namespace {

const unsigned char* u8(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int valor_base64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

namespace {

// Each digest's implementation fetched once, for the whole process: given the old-style handle,
// OpenSSL 3 looks its implementation up again at every call, through its provider tables and
// their locks (most of a gift's fingerprint, tens of µs with its code out of the caches).
const EVP_MD* buscado(const char* nome, const EVP_MD* legado) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, nome, nullptr);
  return md ? md : legado;
}
const EVP_MD* md_sha256() {
  static const EVP_MD* md = buscado("SHA2-256", EVP_sha256());
  return md;
}
const EVP_MD* md_sha1() {
  static const EVP_MD* md = buscado("SHA1", EVP_sha1());
  return md;
}
const EVP_MD* md_sha512() {
  static const EVP_MD* md = buscado("SHA2-512", EVP_sha512());
  return md;
}

std::string resumo(std::string_view dados, const EVP_MD* md, const char* nome) {
  std::string saida(static_cast<std::size_t>(EVP_MD_get_size(md)), '\0');
  if (!EVP_Digest(dados.data(), dados.size(), reinterpret_cast<unsigned char*>(saida.data()),
                  nullptr, md, nullptr))
    throw ErroCripto(std::string("falha no ") + nome);
  return saida;
}

}  // namespace

std::string sha256(std::string_view dados) { return resumo(dados, md_sha256(), "SHA-256"); }

std::string sha1(std::string_view dados) { return resumo(dados, md_sha1(), "SHA-1"); }

std::string sha512(std::string_view dados) { return resumo(dados, md_sha512(), "SHA-512"); }

Sha256Incremental::Sha256Incremental() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || !EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), md_sha256(), nullptr)) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    throw ErroCripto("falha no SHA-256");
  }
}

Sha256Incremental::~Sha256Incremental() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256Incremental::atualizar(std::string_view dados) {
  if (!EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), dados.data(), dados.size()))
    throw ErroCripto("falha no SHA-256");
}

std::string Sha256Incremental::final() {
  std::string saida(SHA256_DIGEST_LENGTH, '\0');
  if (!EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), reinterpret_cast<unsigned char*>(saida.data()), nullptr))
    throw ErroCripto("falha no SHA-256");
  return saida;
}

std::string hmac_sha256(std::string_view chave, std::string_view dados) {
  if (chave.size() > static_cast<std::size_t>(INT_MAX)) throw ErroCripto("chave grande demais");
  std::string saida(SHA256_DIGEST_LENGTH, '\0');
  unsigned int n = 0;
  // A null key pointer means "no key" to OpenSSL; an empty key must still be a key.
  static const unsigned char vazio = 0;
  const unsigned char* k = chave.empty() ? &vazio : u8(chave);
  if (!HMAC(md_sha256(), k, static_cast<int>(chave.size()), u8(dados), dados.size(),
            reinterpret_cast<unsigned char*>(saida.data()), &n) ||
      n != SHA256_DIGEST_LENGTH)
    throw ErroCripto("falha no HMAC-SHA256");
  return saida;
}

std::string bytes_aleatorios(std::size_t n) {
  std::string saida(n, '\0');
  // RAND_bytes takes an int; large requests go in slices.
  std::size_t feito = 0;
  while (feito < n) {
    const int pedaco = static_cast<int>(std::min<std::size_t>(n - feito, 1 << 20));
    if (RAND_bytes(reinterpret_cast<unsigned char*>(saida.data() + feito), pedaco) != 1)
      throw ErroCripto("a fonte segura de números aleatórios falhou");
    feito += static_cast<std::size_t>(pedaco);
  }
  return saida;
}

void soltar_cripto_da_thread() noexcept { OPENSSL_thread_stop(); }

bool iguais_tempo_constante(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64_codificar(std::string_view dados) {
  std::string saida;
  saida.reserve((dados.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= dados.size(); i += 3) {
    const unsigned v = (u8(dados)[i] << 16) | (u8(dados)[i + 1] << 8) | u8(dados)[i + 2];
    saida += ALFABETO[(v >> 18) & 63];
    saida += ALFABETO[(v >> 12) & 63];
    saida += ALFABETO[(v >> 6) & 63];
    saida += ALFABETO[v & 63];
  }
  const std::size_t resto = dados.size() - i;
  if (resto > 0) {
    unsigned v = u8(dados)[i] << 16;
    if (resto == 2) v |= u8(dados)[i + 1] << 8;
    saida += ALFABETO[(v >> 18) & 63];
    saida += ALFABETO[(v >> 12) & 63];
    saida += resto == 2 ? ALFABETO[(v >> 6) & 63] : '=';
    saida += '=';
  }
  return saida;
}

void base64_decodificar_no_lugar(std::string& texto) {
  if (texto.size() % 4 != 0) throw ErroCripto("base64 inválido: tamanho não é múltiplo de 4");
  // Each group of four is read whole before its bytes are written, and the bytes never pass the
  // group they came from: the output can take the input's place.
  std::size_t k = 0;
  for (std::size_t i = 0; i < texto.size(); i += 4) {
    const bool ultimo = i + 4 == texto.size();
    int v[4];
    int preenchimento = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = texto[i + j];
      if (c == '=' && ultimo && j >= 2) {
        v[j] = 0;
        ++preenchimento;
        continue;
      }
      if (preenchimento > 0 || (v[j] = valor_base64(c)) < 0)
        throw ErroCripto("base64 inválido: caractere fora do alfabeto");
    }
    const unsigned bloco = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    texto[k++] = static_cast<char>((bloco >> 16) & 0xff);
    if (preenchimento < 2) texto[k++] = static_cast<char>((bloco >> 8) & 0xff);
    if (preenchimento < 1) texto[k++] = static_cast<char>(bloco & 0xff);
  }
  texto.resize(k);
}

std::string base64_decodificar(std::string_view texto) {
  std::string saida(texto);
  base64_decodificar_no_lugar(saida);
  return saida;
}

namespace {

struct ChaveEvp {
  EVP_PKEY* p = nullptr;
  ~ChaveEvp() { EVP_PKEY_free(p); }
};
struct ContextoEvp {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  ~ContextoEvp() { EVP_MD_CTX_free(c); }
};

ChaveEvp ed25519_da_semente(std::string_view segredo) {
  if (segredo.size() != 32) throw ErroCripto("o segredo do Ed25519 precisa ter 32 bytes");
  ChaveEvp k;
  k.p = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u8(segredo), segredo.size());
  if (!k.p) throw ErroCripto("falha no Ed25519");
  return k;
}

}  // namespace

std::string ed25519_chave_publica(std::string_view segredo) {
  ChaveEvp k = ed25519_da_semente(segredo);
  std::string saida(32, '\0');
  std::size_t n = saida.size();
  if (EVP_PKEY_get_raw_public_key(k.p, reinterpret_cast<unsigned char*>(saida.data()), &n) != 1 || n != 32)
    throw ErroCripto("falha no Ed25519");
  return saida;
}

std::string ed25519_assinar(std::string_view segredo, std::string_view mensagem) {
  ChaveEvp k = ed25519_da_semente(segredo);
  ContextoEvp c;
  std::string saida(64, '\0');
  std::size_t n = saida.size();
  // Ed25519 hashes the message itself: no digest is named, and the message goes in one call.
  if (!c.c || EVP_DigestSignInit(c.c, nullptr, nullptr, nullptr, k.p) != 1 ||
      EVP_DigestSign(c.c, reinterpret_cast<unsigned char*>(saida.data()), &n, u8(mensagem), mensagem.size()) != 1 ||
      n != 64)
    throw ErroCripto("falha no Ed25519");
  return saida;
}

bool ed25519_conferir(std::string_view publica, std::string_view mensagem, std::string_view assinatura) {
  if (publica.size() != 32 || assinatura.size() != 64) return false;
  ChaveEvp k;
  k.p = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u8(publica), publica.size());
  ContextoEvp c;
  const bool ok = k.p && c.c && EVP_DigestVerifyInit(c.c, nullptr, nullptr, nullptr, k.p) == 1 &&
                  EVP_DigestVerify(c.c, u8(assinatura), assinatura.size(), u8(mensagem), mensagem.size()) == 1;
  // A refusal leaves its reason in the thread's error queue, where the next TLS call would find it.
  if (!ok) ERR_clear_error();
  return ok;
}

std::string base64_decodificar_tolerante(std::string_view texto) {
  std::string limpo;
  limpo.reserve(texto.size());
  for (char c : texto) {
    if (static_cast<unsigned char>(c) >= 0x80) throw ErroCripto("base64 inválido: caractere fora do ASCII");
    if (c == '=' || valor_base64(c) >= 0) limpo += c;
  }
  base64_decodificar_no_lugar(limpo);
  return limpo;
}

std::string hex(std::string_view dados) {
  static constexpr char DIGITOS[] = "0123456789abcdef";
  std::string saida;
  saida.reserve(dados.size() * 2);
  for (unsigned char c : dados) {
    saida += DIGITOS[c >> 4];
    saida += DIGITOS[c & 15];
  }
  return saida;
}

std::string de_hex(std::string_view texto) {
  auto valor = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::string saida;
  saida.reserve(texto.size() / 2);
  for (std::size_t i = 0; i < texto.size();) {
    if (branco(texto[i])) {
      ++i;
      continue;
    }
    const int a = valor(texto[i]), b = i + 1 < texto.size() ? valor(texto[i + 1]) : -1;
    if (a < 0 || b < 0) throw ErroCripto("hexadecimal inválido");
    saida += static_cast<char>(a * 16 + b);
    i += 2;
  }
  return saida;
}

std::string uuid5(std::string_view espaco, std::string_view nome) {
  std::string bytes;
  for (char c : espaco) {
    if (c == '-') continue;
    bytes += c;
  }
  const bool forma = espaco.size() == 36 && espaco[8] == '-' && espaco[13] == '-' &&
                     espaco[18] == '-' && espaco[23] == '-' && bytes.size() == 32;
  if (!forma) throw ErroCripto("UUID inválido: " + std::string(espaco));
  std::string ns;
  for (std::size_t i = 0; i < 32; i += 2) {
    auto digito = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      throw ErroCripto("UUID inválido: " + std::string(espaco));
    };
    ns += static_cast<char>(digito(bytes[i]) * 16 + digito(bytes[i + 1]));
  }
  std::string h = sha1(ns + std::string(nome)).substr(0, 16);
  h[6] = static_cast<char>((h[6] & 0x0f) | 0x50);
  h[8] = static_cast<char>((h[8] & 0x3f) | 0x80);
  const std::string x = hex(h);
  return x.substr(0, 8) + "-" + x.substr(8, 4) + "-" + x.substr(12, 4) + "-" + x.substr(16, 4) +
         "-" + x.substr(20);
}

}  // namespace nucleo
