#include "programa/minecraft/nbt.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <zlib.h>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/auxiliar.hpp"

namespace {

using namespace programa::nbt;
// The tag names win over the Windows headers' types of the same names (BYTE, INT, LONG...).
using programa::nbt::BYTE;
using programa::nbt::SHORT;
using programa::nbt::INT;
using programa::nbt::LONG;
using programa::nbt::FLOAT;
using programa::nbt::DOUBLE;
using json = nlohmann::ordered_json;

const std::filesystem::path FIX = std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "nbt";

// ---- the fixtures' form (see tests/fixtures/nbt/gerar.js) to and from a tree

Valor bare_de(int t, const json& v);

Tag tag_de(const json& j) { return {j["t"].get<int>(), bare_de(j["t"].get<int>(), j["v"])}; }

Valor bare_de(int t, const json& v) {
  switch (t) {
    case 1: case 2: case 3: return Valor(v.get<std::int64_t>());
    case 4: return Valor(std::stoll(v.get<std::string>()));
    case 5: case 6: return Valor(v.get<double>());
    case 7: {
      std::string b;
      for (auto& x : v) b.push_back(static_cast<char>(x.get<int>()));
      return Valor(ByteArray{b});
    }
    case 8: return Valor(v.get<std::string>());
    case 9: {
      Lista l{v["t"].get<int>(), {}};
      for (auto& x : v["v"]) l.itens.push_back(bare_de(l.tipo, x));
      return Valor(std::move(l));
    }
    case 10: {
      Compound c;
      for (auto& par : v) c.definir(par[0].get<std::string>(), tag_de(par[1]));
      return Valor(std::move(c));
    }
    case 11: {
      IntArray a;
      for (auto& x : v) a.itens.push_back(x.get<std::int64_t>());
      return Valor(std::move(a));
    }
    case 12: {
      LongArray a;
      for (auto& x : v) a.itens.push_back(std::stoll(x.get<std::string>()));
      return Valor(std::move(a));
    }
  }
  throw std::runtime_error("tipo inesperado na fixture");
}

Compound arvore() {
  return tag_de(nucleo::ler_json(teste::ler(FIX / "arvore.json"))).compound();
}

std::string descomprimir(const std::string& gz) {
  std::string out(1 << 20, '\0');
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::string de_hex(std::string_view h) {
  std::string b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return b;
}

std::string hex(std::string_view b) { return nucleo::hex(b); }

// ---- interoperability and round trips

TEST(Nbt, LevelDatDeOutraImplementacaoELidoIgual) {
  // deles.nbt was written by prismarine-nbt from arvore.json, with a root named "raiz-qualquer".
  EXPECT_EQ(nbt_ler(teste::ler(FIX / "deles.nbt")), arvore());
}

TEST(Nbt, NossaEscritaEhAQueAOutraImplementacaoLeu) {
  std::string cru = nbt_escrever_cru(arvore());
  if (std::getenv("VANTIRO_GERAR_FIXTURES")) teste::escrever(FIX / "nossos.nbt", cru);
  // nossos.nbt is what prismarine-nbt read back as arvore.json (nossos_lido.json).
  EXPECT_EQ(hex(cru), hex(teste::ler(FIX / "nossos.nbt")));
  EXPECT_EQ(nucleo::ler_json(teste::ler(FIX / "nossos_lido.json")),
            nucleo::ler_json(teste::ler(FIX / "arvore.json")));
}

TEST(Nbt, IdaEVoltaPorGzipComEdicaoNoLugar) {
  Compound raiz = arvore();
  std::string gz = nbt_escrever(raiz);
  ASSERT_GE(gz.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
  EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0'));  // no time: equal trees, equal bytes
  EXPECT_EQ(gz, nbt_escrever(raiz));
  EXPECT_EQ(descomprimir(gz), nbt_escrever_cru(raiz));

  Compound lido = nbt_ler(gz);
  ASSERT_EQ(lido, raiz);
  // The read tree is live: edits of a nested compound are what gets written.
  Compound& data = lido.em("Data").compound();
  data.definir("LevelName", _s("Outro"));
  data.definir("Novo", _i(7));
  ASSERT_TRUE(data.apagar("hardcore"));
  Compound relido = nbt_ler(nbt_escrever(lido));
  const auto& e = relido.em("Data").compound().entradas();
  EXPECT_EQ(e[1].nome, "LevelName");
  EXPECT_EQ(e[1].tag.valor.texto(), "Outro");
  EXPECT_EQ(e.back().nome, "Novo");
  EXPECT_FALSE(relido.em("Data").compound().contem("hardcore"));
  EXPECT_EQ(e.size(), raiz.em("Data").compound().size());
}

TEST(Nbt, DoisMembrosGzipSaoUmSoFluxo) {
  std::string cru = nbt_escrever_cru(arvore());
  std::string gz = nbt_escrever(Compound{});
  // A gzip member holding the first half, then one holding the rest.
  auto membro = [](std::string_view d) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(d.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
    z.avail_in = static_cast<uInt>(d.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  };
  std::string dois = membro(std::string_view(cru).substr(0, 100)) + membro(std::string_view(cru).substr(100));
  EXPECT_EQ(nbt_ler(dois), arvore());
}

// ---- texts

TEST(Nbt, TextosComoOWriteUtfDoJava) {
  for (const auto& caso : nucleo::ler_json(teste::ler(FIX / "utf_java.json"))) {
    std::u32string cps;
    for (auto& c : caso["codepoints"]) cps.push_back(static_cast<char32_t>(c.get<std::uint32_t>()));
    std::string texto = nucleo::codificar(cps);
    Compound c;
    c.definir("t", _s(texto));
    // A root with one string entry: type, name length 1, "t", then writeUTF's bytes, the end.
    std::string cru = nbt_escrever_cru(c);
    std::string esperado = std::string("\x0A\x00\x00\x08\x00\x01t", 7) + de_hex(caso["bytes"].get<std::string>()) + '\0';
    EXPECT_EQ(hex(cru), hex(esperado)) << caso.dump();
    EXPECT_EQ(nbt_ler(cru).em("t").valor.texto(), texto);
  }
}

TEST(Nbt, LeituraDeTextosMalFormadosNuncaFalha) {
  struct Caso {
    std::string bytes, texto;
  } casos[] = {
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // plain four-byte UTF-8 still reads
      {"a\xC0\x80", std::string("a\0", 2)},
      {"\xED\xA0\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone high surrogate
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC0", "\xEF\xBF\xBD"},
  };
  for (const auto& c : casos) EXPECT_EQ(de_utf8_modificado(c.bytes), c.texto) << hex(c.bytes);
}

// ---- layouts the tree keeps

TEST(Nbt, FormasQueSeMantem) {
  // An empty list keeps its element type, even an odd one; a repeated name keeps the first place.
  auto b = [](std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s.push_back(static_cast<char>(x));
    return s;
  };
  std::string cru = b({0x0A, 0, 1, 'R'}) +
                    b({0x09, 0, 1, 'L', 0xC8, 0, 0, 0, 0}) +          // list of type -56, empty
                    b({0x09, 0, 1, 'N', 0x03, 0xFF, 0xFF, 0xFF, 0xFF}) +  // ints, count -1: empty
                    b({0x03, 0, 1, 'a', 0, 0, 0, 1}) + b({0x03, 0, 1, 'b', 0, 0, 0, 2}) +
                    b({0x03, 0, 1, 'a', 0, 0, 0, 3}) +
                    b({0x0A, 0, 1, 'C', 0}) +                           // empty compound
                    b({0}) + "lixo depois do fim";
  Compound r = nbt_ler(cru);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r.em("L").valor.lista().tipo, -56);
  EXPECT_TRUE(r.em("N").valor.lista().itens.empty());
  EXPECT_EQ(r.entradas()[2].nome, "a");
  EXPECT_EQ(r.em("a").valor.inteiro(), 3);
  std::string escrito = nbt_escrever_cru(r);
  EXPECT_NE(escrito.find(std::string("\x09\x00\x01L\xC8\x00\x00\x00\x00", 9)), std::string::npos);
  EXPECT_NE(escrito.find(std::string("\x0A\x00\x01" "C\x00", 5)), std::string::npos);
  EXPECT_EQ(escrito.find("lixo"), std::string::npos);
  EXPECT_EQ(escrito.substr(0, 3), std::string("\x0A\x00\x00", 3));  // the root's name is dropped
}

TEST(Nbt, FloatsDeIdaEVolta) {
  for (float f : {0.1f, -0.0f, std::numeric_limits<float>::infinity(), 3.4028235e38f, 1e-45f}) {
    Compound c;
    c.definir("f", _f(static_cast<double>(f)));
    Compound lido = nbt_ler(nbt_escrever_cru(c));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(lido.em("f").valor.real())),
              std::bit_cast<std::uint32_t>(f));
  }
  Compound c;
  c.definir("f", _f(0.1));
  EXPECT_NE(nbt_escrever_cru(c).find(std::string("\x3D\xCC\xCC\xCD", 4)), std::string::npos);
  c.definir("f", _f(1e39));
  EXPECT_THROW(nbt_escrever_cru(c), ErroNbt);
}

TEST(Nbt, Ajudantes) {
  EXPECT_EQ(_b(true), (Tag{BYTE, Valor(1)}));
  EXPECT_EQ(_b(false), (Tag{BYTE, Valor(0)}));
  EXPECT_EQ(_i(2.9), (Tag{INT, Valor(2)}));
  EXPECT_EQ(_i(-2.9), (Tag{INT, Valor(-2)}));
  EXPECT_EQ(_l(std::string_view(" 42 ")), (Tag{LONG, Valor(42)}));
  EXPECT_THROW(_l(std::string_view("4.2")), ErroNbt);
  EXPECT_EQ(_s(std::int64_t{5}), (Tag{STRING, Valor("5")}));
  std::vector<Valor> itens{Valor(1), Valor(2)};
  Tag l = _lista(INT, itens);
  itens.push_back(Valor(3));
  EXPECT_EQ(l.valor.lista().itens.size(), 2u);
}

// ---- writing refuses what does not fit

TEST(Nbt, EscritaRecusaOQueNaoCabe) {
  struct Caso {
    const char* nome;
    Tag tag;
  } casos[] = {
      {"byte 300", _b(300)},
      {"short", Tag{SHORT, Valor(40000)}},
      {"int", _i(std::int64_t{1} << 31)},
      {"int array", Tag{INT_ARRAY, Valor(IntArray{{std::int64_t{1} << 40}})}},
      {"texto longo", _s(std::string(70000, 'x'))},
      {"tipo 0", Tag{FIM, Valor(0)}},
      {"tipo 13", Tag{13, Valor(0)}},
      {"real num int", Tag{INT, Valor(1.5)}},
      {"texto num byte array", Tag{BYTE_ARRAY, Valor("abc")}},
      {"lista de tipo 300", _lista(300, {})},
      {"lista com tipo 13", _lista(13, {Valor(1)})},
  };
  for (auto& c : casos) {
    Compound r;
    r.definir("x", c.tag);
    EXPECT_THROW(nbt_escrever(r), ErroNbt) << c.nome;
  }
  Compound r;
  r.definir("x", Tag{13, Valor(0)});
  try {
    nbt_escrever(r);
  } catch (const ErroNbt& e) {
    EXPECT_STREQ(e.what(), "NBT: tipo 13 desconhecido");
  }
}

// ---- crafted files fail cleanly

TEST(Nbt, ArquivosForjadosFalhamLimpo) {
  auto raiz = [](std::string corpo) { return std::string("\x0A\x00\x00", 3) + corpo; };
  std::string fundo = raiz("");
  for (int i = 0; i < 600; ++i) fundo += std::string("\x0A\x00\x00", 3);
  struct Caso {
    const char* nome;
    std::string dados;
    const char* msg;  // empty: any message
  } casos[] = {
      {"vazio", "", "NBT: a raiz não é um compound"},
      {"um byte", "\x0A", ""},
      {"raiz int", std::string("\x03\x00\x00\x00\x00\x00\x01", 7), "NBT: a raiz não é um compound"},
      {"zlib", std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8), "NBT: a raiz não é um compound"},
      {"tipo 13", raiz(std::string("\x0D\x00\x00", 3)), "NBT: tipo 13 desconhecido"},
      {"lista tipo 0 com itens", raiz(std::string("\x09\x00\x00\x00\x00\x00\x00\x02", 8)), "NBT: tipo 0 desconhecido"},
      {"sem fim", raiz(std::string("\x01\x00\x01x\x05", 5)), ""},
      {"texto cortado", raiz(std::string("\x08\x00\x01x\x00\x10" "ab", 8)), ""},
      {"byte array negativo", raiz(std::string("\x07\x00\x01x\xFF\xFF\xFF\xFE\x00", 9)), ""},
      {"contagem enorme", raiz(std::string("\x09\x00\x01x\x04\x7F\xFF\xFF\xFF", 9)), ""},
      {"int array enorme", raiz(std::string("\x0B\x00\x01x\x7F\xFF\xFF\xFF", 8)), ""},
      {"fundo demais", fundo, ""},
      {"gzip cortado", nbt_escrever(arvore()).substr(0, 40), ""},
  };
  for (auto& c : casos) {
    try {
      nbt_ler(c.dados);
      ADD_FAILURE() << c.nome << ": leu sem falhar";
    } catch (const ErroNbt& e) {
      if (*c.msg) {
        EXPECT_STREQ(e.what(), c.msg) << c.nome;
      }
    }
  }
}

TEST(Nbt, BombaDeGzipParaNoLimite) {
  // 80 MiB of zeros inside a byte array compress to a few dozen KiB.
  std::string cru = std::string("\x0A\x00\x00\x07\x00\x01x", 7);
  const std::uint32_t n = 80u << 20;
  for (int i = 3; i >= 0; --i) cru.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  cru.append(n, '\0');
  cru += std::string("\x00", 1);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string gz(deflateBound(&z, static_cast<uLong>(cru.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(cru.data());
  z.avail_in = static_cast<uInt>(cru.size());
  z.next_out = reinterpret_cast<Bytef*>(gz.data());
  z.avail_out = static_cast<uInt>(gz.size());
  deflate(&z, Z_FINISH);
  gz.resize(z.total_out);
  deflateEnd(&z);
  cru.clear();
  cru.shrink_to_fit();
  EXPECT_THROW(nbt_ler(gz), ErroNbt);
}

// A small file that decompresses within its cap but builds a value per list element: the reader
// counts the memory of what it builds and stops before it allocates (the 4 KB fixture once grew
// the process by hundreds of megabytes).
TEST(Nbt, BombaDeValoresParaNoOrcamento) {
  const std::string bomba = teste::ler(FIX / "bomba.dat");
  ASSERT_LT(bomba.size(), 8000u);
  try {
    nbt_ler(bomba);
    ADD_FAILURE() << "leu a bomba";
  } catch (const ErroNbt& e) {
    EXPECT_NE(std::string(e.what()).find("valores demais"), std::string::npos) << e.what();
  }
  // The same budget holds for every kind of value, with the caller's own bound.
  auto raiz = [](std::string corpo) { return std::string("\x0A\x00\x00", 3) + corpo + std::string(1, '\0'); };
  auto be32 = [](std::uint32_t n) {
    std::string r;
    for (int i = 3; i >= 0; --i) r.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return r;
  };
  const std::uint32_t n = 20000;
  const struct {
    const char* nome;
    std::string dados;
  } casos[] = {
      {"lista de bytes", raiz(std::string("\x09\x00\x01x\x01", 5) + be32(n) + std::string(n, '\0'))},
      {"byte array", raiz(std::string("\x07\x00\x01x", 4) + be32(n * 64) + std::string(n * 64, '\0'))},
      {"int array", raiz(std::string("\x0B\x00\x01x", 4) + be32(n * 4) + std::string(n * 16, '\0'))},
      {"compounds vazios", raiz(std::string("\x09\x00\x01x\x0A", 5) + be32(n) + std::string(n, '\0'))},
      {"muitos nomes", [&] {
         std::string c;
         for (std::uint32_t i = 0; i < n; ++i) c += std::string("\x01\x00\x04", 3) + be32(i).substr(0, 4) + "v";
         return raiz(c);
       }()},
  };
  for (const auto& c : casos) {
    EXPECT_NO_THROW(nbt_ler(c.dados, {.memoria = 64u << 20})) << c.nome;
    EXPECT_THROW(nbt_ler(c.dados, {.memoria = 256u << 10}), ErroNbt) << c.nome;
  }
}

}  // namespace
