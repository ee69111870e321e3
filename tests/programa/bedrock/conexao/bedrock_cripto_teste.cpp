/*
 * Holds the key exchange and the AES-CFB8 cipher to known answers, then to openssl and Node as
 * independent judges. The path under test runs from a peer's public key text, through decoding and
 * curve checks, to a shared secret, which is hashed with a salt into the AES key and IV of a
 * running cipher. Early tests pin each stage alone with fixed vectors or small scalars, and later
 * ones join the stages through Combinacao. Refusals are compared by their exact message where a
 * caller would show it. The tests share only the curve constants and the two helpers, so they can
 * run in any order.
 */
#include "programa/bedrock/conexao/bedrock_cripto.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../../auxiliar.hpp"
#include "../apoio_bedrock.hpp"
#include "nucleo/cripto.hpp"
#include "apoio/wine.hpp"

// A namespace of its own: the test batches put several files in one unit.
namespace teste_bedrock_cripto {

using namespace programa::bedrock;
using teste_bedrock::de_hex;

// P-384 of FIPS 186-4, written out here rather than asked of the library under test.
const std::string P384_P =
    de_hex("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff");
// The largest valid private scalar. Multiplying the generator by n - 1 gives its negative, which
// has the same x and p - y as its y.
const std::string P384_N_MENOS_1 =
    de_hex("ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52972");
// The order of the generator, and so the first scalar above the valid range 1 to n - 1.
const std::string P384_N =
    de_hex("ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973");
const std::string P384_GX =
    de_hex("aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a385502f25dbf55296c3a545e3872760ab7");
const std::string P384_GY =
    de_hex("3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c00a60b1ce1d7e819d7a431d7c90ea0e5f");
// P384_P minus P384_GY, worked out beforehand so that the expected negative point needs no
// big-number code here.
const std::string P384_P_MENOS_GY =
    de_hex("c9e821b569d9d390a26167406d6d23d6070be242d765eb831625ceec4a0f473ef59f4e30e2817e6285bce2846f15f1a0");

// Builds key text in either accepted form: the bare point is 1 + 48 + 48 = 97 bytes, and the
// 23-byte DER header makes it 120. Coordinate lengths and values are not checked, which lets the
// refusal tests pass bad ones through it.
std::string ponto_b64(const std::string& x, const std::string& y, bool com_cabecalho) {
  return nucleo::base64_codificar((com_cabecalho ? cabecalho_der() : std::string()) + "\x04" + x + y);
}

// Turns a refusal into text so that tables of cases can compare it. Only ErroCifra is caught;
// another exception type escapes and fails the test.
std::string mensagem_de(const std::string& texto) {
  try {
    chave_publica_de_texto(texto);
  } catch (const ErroCifra& e) {
    return e.what();
  }
  // No refusal reads like this, so a key accepted by mistake shows up as a plain mismatch.
  return "(aceita)";
}

TEST(BedrockCripto, BlocosAesDoFips197) {
  struct Caso {
    std::string chave, cifrado;
  } casos[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(nucleo::hex(cifrar_bloco_aes(de_hex(c.chave), de_hex("00112233445566778899aabbccddeeff"))), c.cifrado)
        << c.chave;
}

TEST(BedrockCripto, Cfb8DoNistEmPedacos) {
  // SP 800-38A F.3.11 (encrypt) and F.3.12 (decrypt), CFB8-AES256.
  const std::string chave = de_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const std::string iv = de_hex("000102030405060708090a0b0c0d0e0f");
  // 18 bytes, two more than an AES block: by the 17th byte the shift register holds only
  // ciphertext and nothing of the IV.
  const std::string claro = de_hex("6bc1bee22e409f96e93d7e117393172aae2d");
  const std::string cifrado = de_hex("dc1f1a8520a64db55fcc8ac554844e889700");

  Cifra a(chave, iv);
  EXPECT_EQ(a.cifrar(claro), cifrado);
  EXPECT_EQ(a.motor(), "biblioteca");
  Cifra b(chave, iv);
  EXPECT_EQ(b.decifrar(cifrado), claro);

  // The stream runs on across calls: any split gives the bytes of one call, and an empty call
  // moves nothing.
  for (std::size_t corte : {0u, 1u, 7u, 17u}) {
    // One object does both directions. Deciphering starts after 18 bytes were enciphered and must
    // still begin from the IV, so each direction needs its own register.
    Cifra c(chave, iv);
    std::string ida = c.cifrar(claro.substr(0, corte));
    EXPECT_EQ(c.cifrar(""), "");
    ida += c.cifrar(claro.substr(corte));
    EXPECT_EQ(ida, cifrado) << corte;
    std::string volta = c.decifrar(cifrado.substr(0, corte));
    volta += c.decifrar(cifrado.substr(corte));
    EXPECT_EQ(volta, claro) << corte;
  }
}

TEST(BedrockCripto, TamanhosRecusados) {
  const std::string iv(16, '\0');
  // Lengths right beside 16 and 32, plus zero, so that a check by range or by rounding would be
  // caught.
  for (std::size_t n : {0u, 15u, 17u, 31u, 33u}) {
    const std::string chave(n, 'k');
    try {
      Cifra c(chave, iv);
      ADD_FAILURE() << n;
    } catch (const ErroCifra& e) {
      EXPECT_STREQ(e.what(), "chave AES precisa ter 16, 24 ou 32 bytes");
    }
    EXPECT_THROW(cifrar_bloco_aes(chave, std::string(16, '\0')), ErroCifra) << n;
  }
  for (std::size_t n : {0u, 15u, 17u}) {
    try {
      // The key is valid here, which leaves the IV length as the only thing to refuse.
      Cifra c(std::string(32, 'k'), std::string(n, 'i'));
      ADD_FAILURE() << n;
    } catch (const ErroCifra& e) {
      EXPECT_STREQ(e.what(), "IV da cifra precisa ter 16 bytes");
    }
  }
}

TEST(BedrockCripto, EscalaresDasPontas) {
  // Scalar 1 gives the generator itself. The one-byte form below must give the same point, so
  // short scalars count as big-endian numbers with leading zeros.
  EXPECT_EQ(ParDeChaves(std::string(47, '\0') + "\x01").publica(), (Ponto{P384_GX, P384_GY}));
  EXPECT_EQ(ParDeChaves("\x01").publica(), (Ponto{P384_GX, P384_GY}));
  EXPECT_EQ(ParDeChaves(P384_N_MENOS_1).publica(), (Ponto{P384_GX, P384_P_MENOS_GY}));
  // Zero, n itself and a 49-byte number: just below the range, just above it, and too long for the
  // curve.
  for (const std::string& fora : {std::string(48, '\0'), P384_N, std::string(49, '\xff')}) {
    try {
      ParDeChaves par(fora);
      ADD_FAILURE() << nucleo::hex(fora);
    } catch (const ErroCifra& e) {
      EXPECT_STREQ(e.what(), "chave privada fora do intervalo da curva P-384");
    }
  }
}

TEST(BedrockCripto, TextoDaChavePublicaEVolta) {
  ParDeChaves par;
  const std::string b64 = par.publica_b64();
  // 120 bytes are 40 groups of three, so the text is 40 * 4 = 160 characters with no "=" at the
  // end.
  ASSERT_EQ(b64.size(), 160u);
  const std::string der = nucleo::base64_decodificar(b64);
  ASSERT_EQ(der.size(), 120u);
  EXPECT_EQ(der, par.publica_der());
  EXPECT_EQ(der.substr(0, 23), cabecalho_der());
  EXPECT_EQ(der[23], '\x04');
  EXPECT_EQ(der.substr(24), par.publica().x + par.publica().y);

  const std::string ponto = ponto_b64(par.publica().x, par.publica().y, false);
  // 97 bytes leave one over after 32 groups, so this form has 33 * 4 = 132 characters and ends in
  // "==". The padding must survive the whitespace put around it below.
  EXPECT_EQ(ponto.size(), 132u);
  std::string espacado;
  for (std::size_t i = 0; i < b64.size(); ++i) espacado += std::string(i % 7 == 0 ? " \n\t" : "") + b64[i];
  for (const std::string& texto : {b64, ponto, espacado + "\r\n", "  " + ponto + "\n"})
    EXPECT_EQ(chave_publica_de_texto(texto), par.publica()) << texto;
}

TEST(BedrockCripto, ChavesDoJogoRecusadas) {
  const std::string cab = cabecalho_der();
  std::string y_mais_1 = P384_GY;
  // The last byte goes from 0x5f to 0x60 with no carry. The coordinate stays below p, so only the
  // curve equation can refuse it.
  y_mais_1.back() = static_cast<char>(y_mais_1.back() + 1);
  // The P-256 generator: a 65-byte uncompressed point of a smaller curve.
  const std::string p256 = de_hex(
      "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c2964fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b31"
      "5ececbb6406837bf51f5");
  const std::string nao_comprimido = "a chave do jogo não é um ponto P-384 não comprimido";
  const std::string fora_da_curva = "a chave do jogo não está na curva P-384";
  // A wrong total length is reported by its size, but a DER header followed by a point one byte
  // short or long counts as a malformed point, as does a compressed prefix 02 or 03. Coordinates
  // equal to or above p get the same message as a point off the curve.
  struct Caso {
    std::string texto, esperado;
  } casos[] = {
      {"", "formato de chave inesperado (0 bytes)"},
      {"   \n", "formato de chave inesperado (0 bytes)"},
      {nucleo::base64_codificar(p256), "formato de chave inesperado (65 bytes)"},
      {nucleo::base64_codificar(cab + "\x04" + std::string(95, '\x01')), nao_comprimido},
      {nucleo::base64_codificar(cab + "\x04" + std::string(97, '\x01')), nao_comprimido},
      {nucleo::base64_codificar("\x02" + P384_GX + P384_GY), nao_comprimido},
      {nucleo::base64_codificar("\x03" + P384_GX + P384_GY), nao_comprimido},
      {ponto_b64(P384_P, P384_GY, true), fora_da_curva},
      {ponto_b64(P384_GX, P384_P, false), fora_da_curva},
      {ponto_b64(P384_GX, y_mais_1, true), fora_da_curva},
      {ponto_b64(std::string(48, '\xff'), P384_GY, false), fora_da_curva},
  };
  for (const auto& c : casos) EXPECT_EQ(mensagem_de(c.texto), c.esperado) << c.texto;

  // Text the decoder refuses: its fault follows the fixed beginning.
  const std::string b64 = ponto_b64(P384_GX, P384_GY, true);
  // Base64 works in groups of four: cutting 160 characters to 157 leaves one over, and to 158
  // leaves two without padding. "QUJDR" is one whole group and a stray character.
  for (const std::string& ruim : {b64.substr(0, 157) + "é", b64.substr(0, 158), b64.substr(0, 157), std::string("QUJDR")}) {
    const std::string m = mensagem_de(ruim);
    EXPECT_EQ(m.rfind("chave do jogo não é base64: ", 0), 0u) << ruim << " -> " << m;
    EXPECT_GT(m.size(), std::string("chave do jogo não é base64: ").size());
  }
  // Characters outside the alphabet are skipped, and "=" inside a group is not its end.
  EXPECT_EQ(chave_publica_de_texto(b64.substr(0, 80) + "*-_!" + b64.substr(80)), (Ponto{P384_GX, P384_GY}));
  EXPECT_EQ(base64_leniente("QU=JD"), "ABC");
  // "QUI=" is a complete padded group, so decoding stops there and the letters after it add
  // nothing.
  EXPECT_EQ(base64_leniente("QUI=trailing"), "AB");
}

TEST(BedrockCripto, SegredoIgualDosDoisLados) {
  ParDeChaves a, b;
  const std::string sa = a.segredo_com(b.publica_b64());
  EXPECT_EQ(sa.size(), TAM);
  EXPECT_EQ(sa, b.segredo_com(a.publica_b64()));
  EXPECT_NE(sa, ParDeChaves().segredo_com(b.publica_b64()));

  // x of dA·dB·G, with small scalars whose product is known.
  ParDeChaves tres("\x03"), cinco("\x05");
  EXPECT_EQ(tres.segredo_com(cinco.publica_b64()), ParDeChaves("\x0f").publica().x);
  EXPECT_EQ(tres.segredo_com(ponto_b64(cinco.publica().x, cinco.publica().y, false)), ParDeChaves("\x0f").publica().x);
  // Valid base64, but it decodes to the three bytes "ABC", which is no key form.
  EXPECT_THROW(tres.segredo_com("QUJD"), ErroCifra);
  EXPECT_EQ(tres.segredo_com(cinco.publica_b64()), ParDeChaves("\x0f").publica().x);  // unchanged by the failure
}

TEST(BedrockCripto, CombinacaoEComando) {
  const std::string sal = de_hex("00112233445566778899aabbccddeeff");
  Combinacao fixa(std::string("\x07"), sal);
  const std::string esperado = "enableencryption \"" + ParDeChaves("\x07").publica_b64() + "\" \"" +
                               nucleo::base64_codificar(sal) + "\" cfb8";
  EXPECT_EQ(fixa.comando(), esperado);
  // Asking again must give the same line: the key and salt belong to the object and are not drawn
  // anew for each call.
  EXPECT_EQ(fixa.comando(), esperado);
  // 160 characters for the DER key and 24 for the salt, as 16 bytes take six groups of four.
  EXPECT_EQ(esperado.size(), std::string("enableencryption \"\" \"\" cfb8").size() + 160 + 24);

  Combinacao x, y;
  EXPECT_EQ(x.sal().size(), 16u);
  EXPECT_NE(x.sal(), y.sal());
  EXPECT_NE(x.par().publica_b64(), y.par().publica_b64());
  EXPECT_EQ(Combinacao(std::nullopt, std::string()).sal(), "");

  const std::string seg(48, '\x5a');
  // The key is the SHA-256 of salt then secret, in that order, and the IV is its first 16 bytes. A
  // peer that joined them the other way round would get another key.
  auto [chave, iv] = derivar_chave(sal, seg);
  EXPECT_EQ(chave, nucleo::sha256(sal + seg));
  EXPECT_NE(chave, derivar_chave(seg, sal).first);
  EXPECT_EQ(iv, chave.substr(0, 16));

  // Both sides with one salt, each given the other's key, speak one cipher.
  Combinacao lado_a(std::nullopt, sal), lado_b(std::nullopt, sal);
  auto ca = lado_a.terminar(lado_b.par().publica_b64());
  auto cb = lado_b.terminar(lado_a.par().publica_b64());
  EXPECT_EQ(cb->decifrar(ca->cifrar("{\"oi\":\"ação\"}")), "{\"oi\":\"ação\"}");
  EXPECT_EQ(ca->decifrar(cb->cifrar("volta")), "volta");
  EXPECT_THROW(lado_a.terminar("nada disso"), ErroCifra);
  // Dropping the first byte of y and adding one at the end keeps it at 48 bytes, so the text
  // passes the length checks and fails on the curve.
  EXPECT_THROW(lado_a.terminar(ponto_b64(P384_GX, P384_P_MENOS_GY.substr(1) + "\x01", true)), ErroCifra);
}

TEST(BedrockCripto, OpensslLeANossaChave) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  ParDeChaves par;
  // The random part keeps test processes running at once from sharing a file.
  const auto arq = std::filesystem::temp_directory_path() / ("bedrock_chave_" + nucleo::hex(nucleo::bytes_aleatorios(6)) + ".der");
  teste::escrever(arq, par.publica_der());
  auto r = teste::rodar("openssl pkey -pubin -inform DER -in " + teste::aspas(arq.string()) + " -text -noout");
  // Removed before the assertion, which leaves the test at once on failure and would otherwise
  // leave the file behind.
  std::filesystem::remove(arq);
  ASSERT_EQ(r.status, 0) << r.saida;
  EXPECT_NE(r.saida.find("secp384r1"), std::string::npos) << r.saida;
  // openssl prints the point as hex pairs split by colons and line breaks. Keeping only hex digits
  // joins them into one run, but also picks up letters from labels, hence a search rather than an
  // equality.
  std::string pub_hex;
  for (char c : r.saida)
    if (std::isxdigit(static_cast<unsigned char>(c))) pub_hex += c;
  EXPECT_NE(pub_hex.find(nucleo::hex("\x04" + par.publica().x + par.publica().y)), std::string::npos) << r.saida;
}

TEST(BedrockCripto, NodeChegaAoMesmoSegredoEACifra) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  // Node's own P-384 and AES-256-CFB8, as the game's side: it derives the key from our public key
  // text and a salt and enciphers a message in two pieces.
  const std::string sal = de_hex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  Combinacao nossa(std::nullopt, sal);
  // With -e, the arguments follow directly after the node path, hence slice(1). subarray(23) drops
  // the DER header, as computeSecret wants the bare point. CFB8 hands out every byte at update, so
  // no final call is needed.
  const std::string script =
      "const c=require(`crypto`);const [k,s]=process.argv.slice(1);"
      "const e=c.createECDH(`secp384r1`);e.generateKeys();"
      "const seg=e.computeSecret(Buffer.from(k,`base64`).subarray(23));"
      "const chave=c.createHash(`sha256`).update(Buffer.concat([Buffer.from(s,`hex`),seg])).digest();"
      "const ci=c.createCipheriv(`aes-256-cfb8`,chave,chave.subarray(0,16));"
      "const m=Buffer.concat([ci.update(`{\"body\":{\"a\":`),ci.update(`\"çã\"}}`)]);"
      "console.log(e.getPublicKey(`base64`)+` `+seg.toString(`hex`)+` `+m.toString(`hex`));";
  auto r = teste::rodar(teste::node() + " -e " + teste::aspas(script) + " " + nossa.par().publica_b64() + " " + nucleo::hex(sal));
  ASSERT_EQ(r.status, 0) << r.saida;
  std::istringstream in(r.saida);
  std::string pub, seg, msg;
  in >> pub >> seg >> msg;
  // Node returns its key as a bare point without the DER header. Comparing the secret first tells
  // a failed key agreement apart from a failed cipher.
  EXPECT_EQ(nucleo::hex(nossa.par().segredo_com(pub)), seg);
  auto cifra = nossa.terminar(pub);
  // Node enciphered two pieces, and one call deciphers them joined.
  EXPECT_EQ(cifra->decifrar(de_hex(msg)), "{\"body\":{\"a\":\"çã\"}}");
}

}  // namespace teste_bedrock_cripto
