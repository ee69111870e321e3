// Known-answer vectors (FIPS 180-2, RFC 4231, RFC 4648) and the decoder's refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "nucleo/cripto.hpp"

using namespace nucleo;

namespace {

}  // namespace

TEST(Cripto, Sha256VetoresConhecidos) {
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(sha256(std::string("a\0b", 3))).size(), 64u);
  EXPECT_NE(sha256(std::string("a\0b", 3)), sha256("a"));
}

TEST(Cripto, Sha1EUuid5) {
  EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // Python's uuid.uuid5 with its DNS and URL namespaces.
  EXPECT_EQ(uuid5("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org"),
            "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  EXPECT_EQ(uuid5("6BA7B811-9DAD-11D1-80B4-00C04FD430C8", "ação"), "43956e9c-6f97-50a7-86d5-8525c9875c9f");
  for (const char* ruim : {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b810x9dad-11d1-80b4-00c04fd430c8",
                           "zba7b810-9dad-11d1-80b4-00c04fd430c8"})
    EXPECT_THROW(uuid5(ruim, "x"), ErroCripto) << ruim;
}

TEST(Cripto, HmacSha256Rfc4231) {
  struct Caso {
    std::string chave, dados, esperado;
  };
  const Caso casos[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      // A key longer than the block is hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : casos) EXPECT_EQ(hex(hmac_sha256(c.chave, c.dados)), c.esperado);
}

TEST(Cripto, Base64IdaEVolta) {
  const std::pair<std::string, std::string> casos[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {de_hex("fbff"), "+/8="}, {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& [bruto, texto] : casos) {
    EXPECT_EQ(base64_codificar(bruto), texto);
    EXPECT_EQ(base64_decodificar(texto), bruto);
  }
  const std::string todos = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(base64_decodificar(base64_codificar(todos)), todos);
}

TEST(Cripto, Base64RecusaTextoMalFormado) {
  for (const char* ruim : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm=v", " Zm9v", "Zm9-",
                           "====", "Zm9vY_=="}) {
    SCOPED_TRACE(ruim);
    EXPECT_THROW(base64_decodificar(ruim), ErroCripto);
  }
}

// Text that went through a page: stray ASCII is skipped, the rest must be whole base64.
TEST(Cripto, Base64TolerantePulaSoASCII) {
  const std::pair<std::string, std::string> aceitos[] = {
      {"Zm9v\r\nYmFy", "foobar"}, {" Zm9v YmE= ", "fooba"}, {"Zm-9v", "foo"}, {"", ""}, {"\t\n", ""}};
  for (const auto& [texto, bruto] : aceitos) EXPECT_EQ(base64_decodificar_tolerante(texto), bruto) << texto;
  for (const char* ruim : {"Zm9", "Zg==Zg==", "Zm9v\xc3\xa7", "Z===", "Zm9vY"}) {
    SCOPED_TRACE(ruim);
    EXPECT_THROW(base64_decodificar_tolerante(ruim), ErroCripto);
  }
}

TEST(Cripto, HexadecimalDeVolta) {
  EXPECT_EQ(de_hex("00ff10Ab"), std::string("\x00\xff\x10\xab", 4));
  EXPECT_EQ(de_hex(" 00 ff\n10\tab "), std::string("\x00\xff\x10\xab", 4));
  EXPECT_EQ(de_hex(""), "");
  for (const char* ruim : {"0", "0 0", "zz", "0x00", "00-ff"}) EXPECT_THROW(de_hex(ruim), ErroCripto) << ruim;
  const std::string todos = hex(bytes_aleatorios(64));
  EXPECT_EQ(hex(de_hex(todos)), todos);
}

// RFC 8032, section 7.1, TEST 2; the library's own checks only.
TEST(Cripto, Ed25519PelaBiblioteca) {
  const std::string seg = de_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  const std::string pub = ed25519_chave_publica(seg);
  EXPECT_EQ(hex(pub), "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const std::string sig = ed25519_assinar(seg, de_hex("72"));
  EXPECT_EQ(hex(sig),
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  EXPECT_TRUE(ed25519_conferir(pub, de_hex("72"), sig));
  EXPECT_FALSE(ed25519_conferir(pub, de_hex("73"), sig));
  EXPECT_FALSE(ed25519_conferir(pub.substr(1), de_hex("72"), sig));
  EXPECT_FALSE(ed25519_conferir(pub, de_hex("72"), sig.substr(1)));
  EXPECT_THROW(ed25519_chave_publica(seg.substr(1)), ErroCripto);
  EXPECT_THROW(ed25519_assinar(seg + "x", "m"), ErroCripto);
}

TEST(Cripto, BytesAleatoriosEComparacao) {
  EXPECT_EQ(bytes_aleatorios(0), "");
  std::set<std::string> vistos;
  for (int i = 0; i < 8; ++i) {
    auto b = bytes_aleatorios(16);
    EXPECT_EQ(b.size(), 16u);
    vistos.insert(b);
  }
  EXPECT_EQ(vistos.size(), 8u);
  EXPECT_TRUE(iguais_tempo_constante("abc", "abc"));
  EXPECT_FALSE(iguais_tempo_constante("abc", "abd"));
  EXPECT_FALSE(iguais_tempo_constante("abc", "ab"));
  EXPECT_TRUE(iguais_tempo_constante("", ""));
}
