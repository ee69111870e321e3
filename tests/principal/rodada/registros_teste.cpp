// The viewer records in a temporary data folder: credits, followers and special floors.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/principal/apoio/apoio_state.hpp"
#include "tests/nucleo/apoio_laco.hpp"
#include "apoio/wine.hpp"

using AmbienteState = teste_state::Ambiente;
using teste_state::Json;

TEST(RegistrosEspectadores, PastaVaziaComecaSemNadaESemAviso) {
  AmbienteState a;
  auto s = a.state();
  EXPECT_EQ(s->credits.size(), 0u);
  EXPECT_TRUE(s->followers.empty());
  EXPECT_TRUE(s->extras.empty());
  EXPECT_FALSE(s->paused);
  EXPECT_TRUE(s->iniciado);
  EXPECT_TRUE(a.linhas.empty());
  EXPECT_TRUE(std::filesystem::is_empty(a.pasta.caminho()));
}

TEST(RegistrosEspectadores, CreditosMantemOrdemEFormato) {
  AmbienteState a;
  a.escrever("creditos.json", "{\"zeca\": 3, \"ana\": \"7\", \"b\\u00e1\": 2.9}");
  auto s = a.state();
  EXPECT_EQ(s->credits.valor("ana"), 7);
  EXPECT_EQ(s->credits.valor("bá"), 2);
  s->add_credits("ana", 1);
  s->add_credits("novo", 4);
  EXPECT_EQ(a.ler("creditos.json"),
            "{\n \"zeca\": 3,\n \"ana\": 8,\n \"bá\": 2,\n \"novo\": 4\n}");
  EXPECT_FALSE(std::filesystem::exists(a.arquivo("creditos.json.tmp")));
  // A fresh State reads back what was written.
  auto s2 = a.state();
  EXPECT_EQ(s2->credits.em_ordem(), s->credits.em_ordem());
}

TEST(RegistrosEspectadores, CreditosVaziosSaoUmParDeChaves) {
  AmbienteState a;
  auto s = a.state();
  s->_save_credits();
  EXPECT_EQ(a.ler("creditos.json"), "{}");
}

TEST(RegistrosEspectadores, CreditosComBomSaoLidos) {
  AmbienteState a;
  a.escrever("creditos.json", "\xEF\xBB\xBF{\r\n \"ana\": 5\r\n}");
  auto s = a.state();
  EXPECT_EQ(s->credits.valor("ana"), 5);
  EXPECT_TRUE(a.linhas.empty());
}

TEST(RegistrosEspectadores, CreditosQuebradosSaoGuardadosAntesDeReescrever) {
  struct Caso {
    const char* nome;
    std::string bytes;
    long long ana;  // credits kept for "ana"
  };
  const std::vector<Caso> casos = {
      {"json invalido", "{\"ana\": 5, \"bia\": ", 0},
      {"nao e objeto", "[1, 2]", 0},
      {"um valor ruim", "{\"ana\": 5, \"bia\": \"muitos\"}", 5},
      // Past the limits of outside input: refused before any value exists.
      {"fundo demais", std::string(50000, '[') + std::string(50000, ']'), 0},
      {"chaves demais", [] {
         std::string t = "{\"ana\": 5";
         for (int i = 0; i < 200001; ++i) t += ",\"u" + std::to_string(i) + "\":1";
         return t + "}";
       }(), 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    AmbienteState a;
    a.escrever("creditos.json", caso.bytes);
    auto s = a.state();
    EXPECT_EQ(s->credits.valor("ana"), caso.ana);
    ASSERT_EQ(a.de("log").size(), 1u);
    EXPECT_NE(a.de("log")[0].find("creditos.json com defeito"), std::string::npos);
    s->add_credits("caio", 2);
    std::vector<std::filesystem::path> guardados;
    for (const auto& e : std::filesystem::directory_iterator(a.pasta.caminho()))
      if (e.path().filename().string().rfind("creditos.json.quebrado-", 0) == 0)
        guardados.push_back(e.path());
    ASSERT_EQ(guardados.size(), 1u);
    std::ifstream f(guardados[0], std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()),
              caso.bytes);
    EXPECT_NE(a.ler("creditos.json").find("\"caio\": 2"), std::string::npos);
  }
}

TEST(RegistrosEspectadores, CreditosQueNaoSalvamFicamNaMemoria) {
  AmbienteState a;
  auto s = a.state();
  std::filesystem::create_directory(a.arquivo("creditos.json"));  // a folder in the way
  s->add_credits("ana", 3);
  EXPECT_EQ(s->credits.valor("ana"), 3);
  ASSERT_EQ(a.de("log").size(), 1u);
  EXPECT_EQ(a.de("log")[0].rfind("Aviso: não salvei créditos (", 0), 0u);
}

TEST(RegistrosEspectadores, SeguidoresLidosNormalizados) {
  AmbienteState a;
  a.escrever("seguidores.txt", "\xEF\xBB\xBF  @@Fulano  \r\n# comentario\n\nbeltrano\rCICLANO");
  auto s = a.state();
  EXPECT_EQ(s->followers, (std::unordered_set<std::string>{"fulano", "beltrano", "ciclano"}));
}

TEST(RegistrosEspectadores, SeguidorNovoAcrescentaUmaLinha) {
  AmbienteState a;
  a.escrever("seguidores.txt", "# meus seguidores\nana");  // no final line break
  auto s = a.state();
  EXPECT_FALSE(s->add_follower("@ANA"));
  EXPECT_TRUE(s->add_follower("@Bia"));
  EXPECT_FALSE(s->add_follower("bia"));
  EXPECT_FALSE(s->add_follower("@@"));
  EXPECT_EQ(a.ler("seguidores.txt"), "# meus seguidores\nana\nbia\n");
  EXPECT_TRUE(s->add_follower("caio"));
  EXPECT_EQ(a.ler("seguidores.txt"), "# meus seguidores\nana\nbia\ncaio\n");
  // An id with a line break would write a second, forged line that passes the follower filter
  // after a restart: such ids are refused, so the file and what is read back stay the same.
  for (const char* forjado : {"eva\nforjado", "eva\rforjado", "eva\x1b[2J", "eva\xe2\x80\xa8" "forjado"}) {
    SCOPED_TRACE(forjado);
    EXPECT_FALSE(s->add_follower(forjado));
  }
  EXPECT_EQ(a.ler("seguidores.txt"), "# meus seguidores\nana\nbia\ncaio\n");
  EXPECT_FALSE(s->followers.count("forjado"));
  auto de_novo = a.state();
  EXPECT_EQ(de_novo->followers, (std::unordered_set<std::string>{"ana", "bia", "caio"}));
}

// A follower met while the file cannot be written (a folder in its way, as a full disk would) is
// written with the next one, once writing works again; none is written twice.
TEST(RegistrosEspectadores, SeguidorQueNaoSalvouEntraComOProximo) {
  AmbienteState a;
  auto s = a.state();
  std::filesystem::create_directory(a.arquivo("seguidores.txt"));
  EXPECT_TRUE(s->add_follower("ana"));
  EXPECT_TRUE(s->add_follower("bia"));
  ASSERT_EQ(a.de("log").size(), 2u);
  EXPECT_EQ(a.de("log")[0].rfind("Aviso: não salvei seguidores.txt (", 0), 0u);
  EXPECT_TRUE(s->followers.count("ana") && s->followers.count("bia"));
  std::filesystem::remove(a.arquivo("seguidores.txt"));
  EXPECT_TRUE(s->add_follower("caio"));
  EXPECT_EQ(a.ler("seguidores.txt"), "ana\nbia\ncaio\n");
  EXPECT_TRUE(s->add_follower("duda"));
  EXPECT_EQ(a.ler("seguidores.txt"), "ana\nbia\ncaio\nduda\n");
}

// On the loop a new follower is appended at the loop's next turn with nothing else to bring it
// about; a State that goes before that turn writes its followers as it goes.
TEST(RegistrosEspectadores, SeguidorNoLacoEntraNaVoltaSeguinteENaoSePerde) {
  teste::LacoManual l;
  AmbienteState a;
  auto s = a.state();
  bool novo = false;
  l.no_laco([&] { novo = s->add_follower("Ana"); });
  EXPECT_TRUE(novo);
  EXPECT_EQ(a.ler("seguidores.txt"), "ana\n");
  l.laco.postar([&] {
    s->add_follower("bia");
    s.reset();
  });
  l.laco.rodar_pendentes();
  EXPECT_EQ(a.ler("seguidores.txt"), "ana\nbia\n");
}

TEST(RegistrosEspectadores, EhSeguidorPelaBandeiraOuPelaLista) {
  AmbienteState a;
  auto s = a.state();
  EXPECT_FALSE(s->eh_seguidor("ana", std::nullopt));
  EXPECT_TRUE(s->eh_seguidor("ana", true));
  EXPECT_TRUE(s->eh_seguidor("ana", false));  // a false flag removes nobody
  EXPECT_EQ(a.ler("seguidores.txt"), "ana\n");
  a.mudar([](Json& c) { c["sempre_liberados"] = {"@Bia"}; });
  EXPECT_TRUE(s->eh_seguidor("bia", false));
  EXPECT_FALSE(s->followers.count("bia"));
}

TEST(RegistrosEspectadores, ChaoEspecialAprendeSoOQueOFiltroNaoCobre) {
  AmbienteState a;
  auto s = a.state();
  s->note_placed("stone");
  s->note_placed("bedrock");
  EXPECT_TRUE(s->extras.empty());
  EXPECT_FALSE(std::filesystem::exists(a.arquivo("chao_especial.txt")));

  s->extras = {"glass", "white_carpet", "cake"};
  s->note_placed("white_carpet");
  EXPECT_EQ(s->extras, (std::vector<std::string>{"glass", "cake", "white_carpet"}));
  EXPECT_EQ(a.ler("chao_especial.txt"),
            "# blocos colocados que o filtro padrão não substitui (automático)\n"
            "glass\ncake\nwhite_carpet\n");
}

TEST(RegistrosEspectadores, ChaoEspecialGuardaOsMaisRecentes) {
  struct Caso {
    Json limite;
    std::vector<std::string> esperado;
  };
  const std::vector<Caso> casos = {
      {6, {"orange_carpet", "magenta_carpet", "lime_carpet", "pink_carpet", "gray_carpet",
           "cyan_carpet"}},
      {0, {"cyan_carpet"}},
      {-3, {"cyan_carpet"}},
      {"muitos", {"orange_carpet", "magenta_carpet", "lime_carpet", "pink_carpet", "gray_carpet",
                  "cyan_carpet"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.limite.dump());
    AmbienteState a;
    a.mudar([&](Json& c) { c["maximo_filtros_automaticos"] = caso.limite; });
    auto s = a.state();
    for (const char* b : {"white_carpet", "orange_carpet", "magenta_carpet", "lime_carpet",
                          "pink_carpet", "gray_carpet", "cyan_carpet"})
      s->note_placed(b);
    EXPECT_EQ(s->extras, caso.esperado);
  }
}

TEST(RegistrosEspectadores, ChaoEspecialLidoComLimiteEComentarios) {
  AmbienteState a;
  a.escrever("chao_especial.txt",
             "\xEF\xBB\xBF# cabecalho\nglass\n\n  # nao e comentario\nbedrock\ncake\ntorch\n"
             "lever\nbeacon\r\nwhite_bed\rred_bed\n");
  auto s = a.state();
  EXPECT_EQ(s->extras, (std::vector<std::string>{"cake", "torch", "lever", "beacon", "white_bed",
                                                 "red_bed"}));
  a.mudar([](Json& c) { c["maximo_filtros_automaticos"] = "x"; });
  auto s2 = a.state();
  EXPECT_EQ(s2->extras.size(), 8u);  // the whole list, reported as a read failure
  EXPECT_EQ(s2->extras[1], "# nao e comentario");
  ASSERT_EQ(a.de("log").size(), 1u);
  EXPECT_EQ(a.de("log")[0].rfind("Aviso: não li chao_especial.txt (", 0), 0u);
}

TEST(RegistrosEspectadores, TabelaDosNaoCobertos) {
  const auto& t = principal::nao_cobertos();
  EXPECT_EQ(t.size(), 251u);
  for (const char* b : {"white_carpet", "black_stained_glass_pane", "potted_wither_rose",
                        "tube_coral_wall_fan", "zombie_wall_head", "air"})
    EXPECT_TRUE(t.count(b)) << b;
  EXPECT_FALSE(t.count("stone"));
}

// Links to outside files at the records' names: the outside files are never written, and each
// record becomes a real file of its own.
TEST(RegistrosEspectadores, RegistrosNuncaEscrevemAtravesDeLink) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  AmbienteState a;
  apoio::PastaTemporaria fora;
  const auto alheio = fora.caminho() / "alheio.txt";
  {
    std::ofstream(alheio, std::ios::binary) << "ana";
  }
  for (const char* nome : {"seguidores.txt", "creditos.json", "chao_especial.txt"})
    std::filesystem::create_symlink(alheio, a.arquivo(nome));
  auto s = a.state();
  s->add_follower("bia");
  s->add_credits("caio", 2);
  s->note_placed("white_carpet");
  std::ifstream f(alheio, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), "ana");
  for (const char* nome : {"seguidores.txt", "creditos.json", "chao_especial.txt"})
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(a.arquivo(nome)))) << nome;
  EXPECT_NE(a.ler("seguidores.txt").find("bia"), std::string::npos);
  EXPECT_NE(a.ler("creditos.json").find("\"caio\": 2"), std::string::npos);
}
