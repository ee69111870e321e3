#include "programa/bedrock/conexao/bedrock_cripto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "nucleo/cripto.hpp"
#include "nucleo/texto.hpp"

namespace programa::bedrock {
namespace {

// Bytes of an uncompressed point: 0x04, x, y.
constexpr std::size_t TAM_PONTO = 1 + 2 * TAM;

// OpenSSL objects freed by their own function.
template <auto Liberar>
struct LiberaOpenssl {
  template <class T>
  void operator()(T* p) const {
    Liberar(p);
  }
};
using Bn = std::unique_ptr<BIGNUM, LiberaOpenssl<BN_clear_free>>;
using BnCtx = std::unique_ptr<BN_CTX, LiberaOpenssl<BN_CTX_free>>;
using PontoEc = std::unique_ptr<EC_POINT, LiberaOpenssl<EC_POINT_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, LiberaOpenssl<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, LiberaOpenssl<EVP_PKEY_CTX_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, LiberaOpenssl<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, LiberaOpenssl<OSSL_PARAM_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, LiberaOpenssl<EVP_CIPHER_CTX_free>>;

[[noreturn]] void falha_openssl(const char* onde) {
  throw ErroCifra(std::string("falha do OpenSSL em ") + onde);
}

template <class T>
T exigir_openssl(T p, const char* onde) {
  if (!p) falha_openssl(onde);
  return p;
}

// The curve, made once and only read afterwards.
const EC_GROUP* curva_p384() {
  static const std::unique_ptr<EC_GROUP, void (*)(EC_GROUP*)> g(
      exigir_openssl(EC_GROUP_new_by_curve_name(NID_secp384r1), "EC_GROUP_new_by_curve_name"), EC_GROUP_free);
  return g.get();
}

const BIGNUM* primo_p() {
  static const Bn p = [] {
    Bn b(exigir_openssl(BN_new(), "BN_new"));
    if (!EC_GROUP_get_curve(curva_p384(), b.get(), nullptr, nullptr, nullptr)) falha_openssl("EC_GROUP_get_curve");
    return b;
  }();
  return p.get();
}

Bn bn_de_bytes(std::string_view b) {
  return Bn(exigir_openssl(BN_bin2bn(reinterpret_cast<const unsigned char*>(b.data()), static_cast<int>(b.size()), nullptr),
                   "BN_bin2bn"));
}

std::string bytes_de_bn(const BIGNUM* b) {
  std::string s(TAM, '\0');
  if (BN_bn2binpad(b, reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(TAM)) != static_cast<int>(TAM))
    falha_openssl("BN_bn2binpad");
  return s;
}

std::string ponto_para_bytes(const Ponto& p) { return std::string(1, '\x04') + p.x + p.y; }

// The public half of a key of the curve, for the derivation.
Pkey pkey_publica(const Ponto& p) {
  std::string oct = ponto_para_bytes(p);
  ParamBld bld(exigir_openssl(OSSL_PARAM_BLD_new(), "OSSL_PARAM_BLD_new"));
  if (!OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_secp384r1, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, oct.data(), oct.size()))
    falha_openssl("OSSL_PARAM_BLD_push");
  Params params(exigir_openssl(OSSL_PARAM_BLD_to_param(bld.get()), "OSSL_PARAM_BLD_to_param"));
  PkeyCtx ctx(exigir_openssl(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), "EVP_PKEY_CTX_new_from_name"));
  EVP_PKEY* k = nullptr;
  if (EVP_PKEY_fromdata_init(ctx.get()) <= 0 || EVP_PKEY_fromdata(ctx.get(), &k, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    falha_openssl("EVP_PKEY_fromdata");
  return Pkey(k);
}

const EVP_CIPHER* cifra_cfb8(std::size_t tam_chave) {
  switch (tam_chave) {
    case 16: return EVP_aes_128_cfb8();
    case 24: return EVP_aes_192_cfb8();
    case 32: return EVP_aes_256_cfb8();
    default: throw ErroCifra("chave AES precisa ter 16, 24 ou 32 bytes");
  }
}

const EVP_CIPHER* cifra_ecb(std::size_t tam_chave) {
  switch (tam_chave) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: throw ErroCifra("chave AES precisa ter 16, 24 ou 32 bytes");
  }
}

}  // namespace

const std::string& cabecalho_der() {
  static const std::string c = [] {
    std::string b;
    for (std::size_t i = 0; i + 1 < CABECALHO_DER_HEX.size(); i += 2)
      b.push_back(static_cast<char>(std::stoi(std::string(CABECALHO_DER_HEX.substr(i, 2)), nullptr, 16)));
    return b;
  }();
  return c;
}

// --- key agreement ---------------------------------------------------------------------------------

std::string base64_leniente(std::string_view entrada) {
  std::string texto = nucleo::strip(entrada);
  for (unsigned char c : texto)
    if (c >= 0x80) throw ErroCifra("caractere fora do ASCII");
  std::string saida;
  saida.reserve(texto.size() / 4 * 3 + 3);
  int quad = 0, pads = 0;
  unsigned resto = 0;
  std::size_t dados = 0;
  for (unsigned char c : texto) {
    if (c == '=') {
      // Padding ends the text once it completes a group; a stray "=" is skipped.
      if (quad >= 2 && quad + ++pads >= 4) return saida;
      continue;
    }
    int v = nucleo::valor_base64(static_cast<char>(c));
    if (v < 0) continue;
    pads = 0;
    ++dados;
    switch (quad) {
      case 0: resto = static_cast<unsigned>(v); quad = 1; break;
      case 1: saida.push_back(static_cast<char>((resto << 2) | (static_cast<unsigned>(v) >> 4))); resto = v & 0x0F; quad = 2; break;
      case 2: saida.push_back(static_cast<char>((resto << 4) | (static_cast<unsigned>(v) >> 2))); resto = v & 0x03; quad = 3; break;
      default: saida.push_back(static_cast<char>((resto << 6) | static_cast<unsigned>(v))); resto = 0; quad = 0; break;
    }
  }
  if (quad == 1)
    throw ErroCifra("o número de caracteres de dados (" + std::to_string(dados) +
                    ") não pode ser um a mais que um múltiplo de 4");
  if (quad != 0) throw ErroCifra("falta o \"=\" do fim");
  return saida;
}

Ponto chave_publica_de_texto(std::string_view texto_b64) {
  std::string bruto;
  try {
    bruto = base64_leniente(texto_b64);
  } catch (const ErroCifra& e) {
    throw ErroCifra(std::string("chave do jogo não é base64: ") + e.what());
  }
  const std::string& cab = cabecalho_der();
  std::string_view ponto;
  if (bruto.size() >= cab.size() && bruto.compare(0, cab.size(), cab) == 0)
    ponto = std::string_view(bruto).substr(cab.size());
  else if (bruto.size() == TAM_PONTO)
    ponto = bruto;
  else
    throw ErroCifra("formato de chave inesperado (" + std::to_string(bruto.size()) + " bytes)");
  if (ponto.size() != TAM_PONTO || ponto[0] != '\x04')
    throw ErroCifra("a chave do jogo não é um ponto P-384 não comprimido");
  Ponto p{std::string(ponto.substr(1, TAM)), std::string(ponto.substr(1 + TAM, TAM))};

  Bn x = bn_de_bytes(p.x), y = bn_de_bytes(p.y);
  BnCtx ctx(exigir_openssl(BN_CTX_new(), "BN_CTX_new"));
  PontoEc q(exigir_openssl(EC_POINT_new(curva_p384()), "EC_POINT_new"));
  bool na_curva = BN_cmp(x.get(), primo_p()) < 0 && BN_cmp(y.get(), primo_p()) < 0 &&
                  EC_POINT_set_affine_coordinates(curva_p384(), q.get(), x.get(), y.get(), ctx.get()) == 1 &&
                  EC_POINT_is_on_curve(curva_p384(), q.get(), ctx.get()) == 1;
  if (!na_curva) throw ErroCifra("a chave do jogo não está na curva P-384");
  return p;
}

struct ParDeChaves::Impl {
  Pkey chave;
  Ponto publica;
};

ParDeChaves::ParDeChaves() : impl_(std::make_unique<Impl>()) {
  impl_->chave.reset(exigir_openssl(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", SN_secp384r1), "EVP_PKEY_Q_keygen"));
  BIGNUM* x = nullptr;
  BIGNUM* y = nullptr;
  if (!EVP_PKEY_get_bn_param(impl_->chave.get(), OSSL_PKEY_PARAM_EC_PUB_X, &x) ||
      !EVP_PKEY_get_bn_param(impl_->chave.get(), OSSL_PKEY_PARAM_EC_PUB_Y, &y)) {
    BN_free(x);
    BN_free(y);
    falha_openssl("EVP_PKEY_get_bn_param");
  }
  Bn bx(x), by(y);
  impl_->publica = {bytes_de_bn(bx.get()), bytes_de_bn(by.get())};
}

ParDeChaves::ParDeChaves(std::string_view privada) : impl_(std::make_unique<Impl>()) {
  Bn d = bn_de_bytes(privada);
  if (BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(curva_p384())) >= 0)
    throw ErroCifra("chave privada fora do intervalo da curva P-384");
  BnCtx ctx(exigir_openssl(BN_CTX_new(), "BN_CTX_new"));
  PontoEc q(exigir_openssl(EC_POINT_new(curva_p384()), "EC_POINT_new"));
  if (!EC_POINT_mul(curva_p384(), q.get(), d.get(), nullptr, nullptr, ctx.get())) falha_openssl("EC_POINT_mul");
  Bn x(exigir_openssl(BN_new(), "BN_new")), y(exigir_openssl(BN_new(), "BN_new"));
  if (!EC_POINT_get_affine_coordinates(curva_p384(), q.get(), x.get(), y.get(), ctx.get()))
    falha_openssl("EC_POINT_get_affine_coordinates");
  impl_->publica = {bytes_de_bn(x.get()), bytes_de_bn(y.get())};

  std::string oct = ponto_para_bytes(impl_->publica);
  ParamBld bld(exigir_openssl(OSSL_PARAM_BLD_new(), "OSSL_PARAM_BLD_new"));
  if (!OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_secp384r1, 0) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, oct.data(), oct.size()))
    falha_openssl("OSSL_PARAM_BLD_push");
  Params params(exigir_openssl(OSSL_PARAM_BLD_to_param(bld.get()), "OSSL_PARAM_BLD_to_param"));
  PkeyCtx pctx(exigir_openssl(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), "EVP_PKEY_CTX_new_from_name"));
  EVP_PKEY* k = nullptr;
  if (EVP_PKEY_fromdata_init(pctx.get()) <= 0 || EVP_PKEY_fromdata(pctx.get(), &k, EVP_PKEY_KEYPAIR, params.get()) <= 0)
    falha_openssl("EVP_PKEY_fromdata");
  impl_->chave.reset(k);
}

ParDeChaves::~ParDeChaves() = default;
ParDeChaves::ParDeChaves(ParDeChaves&&) noexcept = default;
ParDeChaves& ParDeChaves::operator=(ParDeChaves&&) noexcept = default;

const Ponto& ParDeChaves::publica() const { return impl_->publica; }

std::string ParDeChaves::publica_der() const { return cabecalho_der() + ponto_para_bytes(impl_->publica); }

std::string ParDeChaves::publica_b64() const { return nucleo::base64_codificar(publica_der()); }

std::string ParDeChaves::segredo_com(std::string_view texto_b64_do_outro) const {
  Pkey outro = pkey_publica(chave_publica_de_texto(texto_b64_do_outro));
  PkeyCtx ctx(exigir_openssl(EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->chave.get(), nullptr), "EVP_PKEY_CTX_new_from_pkey"));
  if (EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), outro.get()) <= 0)
    falha_openssl("EVP_PKEY_derive_set_peer");
  std::string segredo(TAM, '\0');
  std::size_t n = segredo.size();
  if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(segredo.data()), &n) <= 0 || n != TAM)
    falha_openssl("EVP_PKEY_derive");
  return segredo;
}

// --- AES and CFB8 ----------------------------------------------------------------------------------

std::string cifrar_bloco_aes(std::string_view chave, std::string_view bloco) {
  const EVP_CIPHER* tipo = cifra_ecb(chave.size());
  if (bloco.size() != 16) throw ErroCifra("bloco AES precisa ter 16 bytes");
  CipherCtx ctx(exigir_openssl(EVP_CIPHER_CTX_new(), "EVP_CIPHER_CTX_new"));
  std::string saida(16, '\0');
  int n = 0;
  if (!EVP_EncryptInit_ex(ctx.get(), tipo, nullptr, reinterpret_cast<const unsigned char*>(chave.data()), nullptr) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
      !EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(saida.data()), &n,
                         reinterpret_cast<const unsigned char*>(bloco.data()), 16) ||
      n != 16)
    falha_openssl("EVP_EncryptUpdate");
  return saida;
}

// One direction of the link: an OpenSSL context kept for the whole connection, so the register
// carries over from one message to the next.
struct Cifra::Fluxo {
  CipherCtx ctx;
  bool cifrar;

  Fluxo(const EVP_CIPHER* tipo, std::string_view chave, std::string_view iv, bool cifrar_)
      : ctx(exigir_openssl(EVP_CIPHER_CTX_new(), "EVP_CIPHER_CTX_new")), cifrar(cifrar_) {
    if (!EVP_CipherInit_ex(ctx.get(), tipo, nullptr, reinterpret_cast<const unsigned char*>(chave.data()),
                           reinterpret_cast<const unsigned char*>(iv.data()), cifrar ? 1 : 0))
      falha_openssl("EVP_CipherInit_ex");
  }

  std::string update(std::string_view dados) {
    std::string saida(dados.size(), '\0');
    std::size_t feito = 0;
    while (feito < dados.size()) {
      int pedaco = static_cast<int>(std::min<std::size_t>(dados.size() - feito, 1u << 30));
      int n = 0;
      if (!EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(saida.data() + feito), &n,
                            reinterpret_cast<const unsigned char*>(dados.data() + feito), pedaco) ||
          n != pedaco)
        falha_openssl("EVP_CipherUpdate");
      feito += static_cast<std::size_t>(pedaco);
    }
    return saida;
  }
};

Cifra::Cifra(std::string_view chave, std::string_view iv, bool /*usar_biblioteca*/) {
  const EVP_CIPHER* tipo = cifra_cfb8(chave.size());
  if (iv.size() != 16) throw ErroCifra("IV da cifra precisa ter 16 bytes");
  ida_ = std::make_unique<Fluxo>(tipo, chave, iv, true);
  volta_ = std::make_unique<Fluxo>(tipo, chave, iv, false);
  motor_ = std::string(MOTOR_BIBLIOTECA);
}

Cifra::~Cifra() = default;

std::string Cifra::cifrar(std::string_view texto) { return ida_->update(texto); }

std::string Cifra::decifrar(std::string_view dados) { return volta_->update(dados); }

// --- the handshake ---------------------------------------------------------------------------------

std::pair<std::string, std::string> derivar_chave(std::string_view sal, std::string_view segredo) {
  std::string entrada;
  entrada.reserve(sal.size() + segredo.size());
  entrada.append(sal).append(segredo);
  std::string chave = nucleo::sha256(entrada);
  OPENSSL_cleanse(entrada.data(), entrada.size());
  std::string iv = chave.substr(0, 16);
  return {std::move(chave), std::move(iv)};
}

Combinacao::Combinacao(std::optional<std::string> privada, std::optional<std::string> sal, bool usar_biblioteca)
    : par_(privada ? ParDeChaves(*privada) : ParDeChaves()),
      sal_(sal ? std::move(*sal) : nucleo::bytes_aleatorios(16)),
      usar_biblioteca_(usar_biblioteca) {
  if (privada) OPENSSL_cleanse(privada->data(), privada->size());
}

std::string Combinacao::comando(std::string_view modo) const {
  std::string linha = "enableencryption \"";
  linha += par_.publica_b64();
  linha += "\" \"";
  linha += nucleo::base64_codificar(sal_);
  linha += "\" ";
  linha += modo;
  return linha;
}

std::unique_ptr<Cifra> Combinacao::terminar(std::string_view chave_publica_do_jogo_b64) const {
  std::string segredo = par_.segredo_com(chave_publica_do_jogo_b64);
  auto [chave, iv] = derivar_chave(sal_, segredo);
  auto cifra = std::make_unique<Cifra>(chave, iv, usar_biblioteca_);
  OPENSSL_cleanse(segredo.data(), segredo.size());
  OPENSSL_cleanse(chave.data(), chave.size());
  return cifra;
}

}  // namespace programa::bedrock
