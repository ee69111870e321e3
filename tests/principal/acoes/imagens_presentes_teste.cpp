// Gift pictures: the address rule, and the catalog's picture by name and coins.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/processo.hpp"
#include "principal/acoes/imagens_presentes.hpp"

using principal::FotoCatalogo;

namespace {
const std::string BOA = "https://p16-webcast.tiktokcdn.com/img/rose.png~tplv.webp";

FotoCatalogo catalogo(const std::string& itens) {
  apoio::PastaTemporaria pasta;
  principal::Catalogo cat(pasta.caminho());
  std::ofstream(cat.caminho()) << R"({"t":1,"itens":)" + itens + "}";
  cat.catalogo_carregar();
  return *cat.foto();
}
}  // namespace

TEST(ImagensDePresentes, RegraDoEndereco) {
  struct Caso {
    std::string endereco;
    bool aceito;
  };
  for (const auto& c : std::vector<Caso>{
           {BOA, true},
           {"https://p19-webcast.tiktokcdn-us.com/a", true},
           {"https://a.b-c.tiktokcdn.com/x?y=1&z=%20", true},
           {"https://x.tiktokcdn.com/" + std::string(400, 'a'), true},
           {"https://x.tiktokcdn.com/" + std::string(401, 'a'), false},
           {"http://p16-webcast.tiktokcdn.com/img/rose.png", false},
           {"HTTPS://p16.tiktokcdn.com/a", false},
           {"https://P16.tiktokcdn.com/a", false},
           {"https://p16.tiktokcdn.com:443/a", false},
           {"https://user@p16.tiktokcdn.com/a", false},
           {"https://tiktokcdn.com/a", false},
           {"https://.tiktokcdn.com/a", false},
           {"https://p16.tiktokcdn.com", false},
           {"https://p16.tiktokcdn.com/", false},
           {"https://p16.tiktokcdn.com/a b", false},
           {"https://p16.tiktokcdn.com/a\"b", false},
           {"https://p16.tiktokcdn.com/a'b", false},
           {"https://p16.tiktokcdn.com/a<b", false},
           {"https://p16.tiktokcdn.com/a\xC2\xA0" "b", false},
           {"https://p16.eviltiktokcdn.com/a", false},
           {"https://p16.tiktokcdn.com.evil.com/a", false},
           {"https://evil.com/p16.tiktokcdn.com/a", false},
           {" " + BOA, false},
           {"", false},
       }) {
    SCOPED_TRACE(c.endereco);
    EXPECT_EQ(principal::IMG_CDN(c.endereco), c.aceito);
  }
}

TEST(ImagensDePresentes, ImagemDoCatalogoPorNomeEMoedas) {
  auto foto = catalogo(R"([
    [1,"Coração","Heart","Corazón",1,"https://a.tiktokcdn.com/1"],
    [2,"Coração","Hearts","Corazones",10,"https://a.tiktokcdn.com/10"],
    [3,"Rosa","Rose","Rosa",1,""],
    [4,"Leão","Lion","León",29999,"https://evil.com/leao"]])");
  struct Caso {
    std::string nome;
    std::int64_t moedas;
    std::string esperado;
  };
  for (const auto& c : std::vector<Caso>{
           {"Coração", 10, "https://a.tiktokcdn.com/10"},
           {"Coração", 5, "https://a.tiktokcdn.com/1"},  // no exact value: the first one
           {"Hearts", 0, "https://a.tiktokcdn.com/1"},  // plural and singular meet
           {"Corazones", 0, "https://a.tiktokcdn.com/10"},
           {"HEART!", 10, "https://a.tiktokcdn.com/10"},
           {"Rose", 1, ""},
           {"", 1, ""},
           {"!!!", 1, ""},
           {"Nada", 1, ""},
           {"Lion", 0, "https://evil.com/leao"},  // not checked here
       }) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(principal::catalogo_imagem(foto, c.nome, c.moedas), c.esperado);
  }
}

TEST(ImagensDePresentes, ImagemDoPresenteRecebido) {
  auto foto = catalogo(R"([[1,"Rosa","Rose","Rosa",1,"https://a.tiktokcdn.com/rosa"],
                           [4,"Leão","Lion","León",29999,"https://evil.com/leao"]])");
  // The event's accepted address wins, even when the catalog has another.
  EXPECT_EQ(principal::imagem_do_presente(foto, BOA, "Rose", 1), BOA);
  EXPECT_EQ(principal::imagem_do_presente(foto, "http://x.tiktokcdn.com/r", "Rose", 1),
            "https://a.tiktokcdn.com/rosa");
  EXPECT_EQ(principal::imagem_do_presente(foto, "", "Rose", 1), "https://a.tiktokcdn.com/rosa");
  EXPECT_EQ(principal::imagem_do_presente(foto, "javascript:alert(1)", "Lion", 29999), "");
  EXPECT_EQ(principal::imagem_do_presente(foto, "", "Nada", 1), "");
}
