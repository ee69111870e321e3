// The editor's save, remove and undo on small files, byte for byte; finding the block the editor
// meant; the refusals and whether a copy was made; the listing.
#include <gtest/gtest.h>

#include <random>

#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/blocos_acoes.hpp"
#include "principal/acoes_editor/editor_acoes.hpp"
#include "principal/blocos/normalizar.hpp"
#include "tests/principal/acoes_editor/ambiente_editor.hpp"

namespace {

using J = nlohmann::ordered_json;
using teste::escrever;
using teste::ler;

const std::string R = "# " + std::string(76, '-');

// Fixtures: byte-order mark and CRLF; banners and comments between blocks without a final line
// ending; one header twice; a lone CR and a byte that is not UTF-8.
const std::string F_BOM_CRLF =
    "\xEF\xBB\xBF# topo\r\n\r\n# Rosa banner\r\n[Rosa | Rose]\r\n@moedas 1\r\nsay rosa\r\n\r\n# fim rosa\r\n\r\n"
    "[Leão]\r\nsay leao\r\n";
const std::string F_BANNERS =
    "texto antes\n# ----\n# Título do Dado\n# ----\n[Dado]\n  say um\n# comentario dentro\n\n  say dois\n"
    "# solto\n\n# banner GG\n[GG]\n@repetir\nsay gg";
const std::string F_DUPLOS = "[Rosa]\nsay a\n[Rosa]\nsay b\n";
const std::string F_CR_RUIM = "[Rosa]\nsay a\rb\nsay \xFF\n[Lírio]\nsay l\n";

// The operations, each on the first action as the listing shows it.
enum class Op { nova, diretivas, corpo, remover, desfazer };

void aplicar(Op op) {
  J primeira = principal::acoes_editor_listagem().at(0);
  J linhas = primeira["linhas"];
  if (op == Op::nova) {
    principal::acoes_editor_salvar(J{{"nomes", {"Novo"}}, {"moedas", 5}, {"linhas", {"say novo"}}});
    return;
  }
  if (op == Op::remover) {
    principal::acoes_editor_remover(primeira["cab"], primeira["ordem"]);
    return;
  }
  J nomes = primeira["nomes"];
  nomes.push_back(primeira["nomes"].size() > 1 ? "Flor" : "Extra");
  if (op != Op::diretivas) linhas.push_back("say mais");
  principal::acoes_editor_salvar(J{{"cab_original", primeira["cab"]}, {"ordem", primeira["ordem"]},
                                   {"nomes", nomes}, {"moedas", 7}, {"segurar", 2.5}, {"repetir", true},
                                   {"linhas", linhas}});
  if (op == Op::desfazer) principal::acoes_desfazer();
}

struct CasoEditor {
  const char* nome;
  const std::string* arquivo;
  Op op;
  std::string esperado;
};

class EditorAcoes : public teste::AmbienteEditor {};

TEST_F(EditorAcoes, ArquivosByteAByte) {
  const std::string NOVA_LF = "\n\n" + R + "\n# Novo  (criada pelo painel)\n" + R + "\n[Novo]\n@moedas 5\nsay novo\n";
  const std::string NOVA_CRLF =
      "\r\n\r\n" + R + "\r\n# Novo  (criada pelo painel)\r\n" + R + "\r\n[Novo]\r\n@moedas 5\r\nsay novo\r\n";
  const std::string DIR = "@moedas 7\n@segurar_fila 2.5\n@repetir\n";
  const std::vector<CasoEditor> casos = {
      {"bom_crlf nova", &F_BOM_CRLF, Op::nova, F_BOM_CRLF + "\r\n" + NOVA_CRLF},
      {"bom_crlf diretivas", &F_BOM_CRLF, Op::diretivas,
       "\xEF\xBB\xBF# topo\r\n\r\n# Rosa banner\r\n[Rosa | Rose | Flor]\r\n@moedas 7\r\n@segurar_fila 2.5\r\n"
       "@repetir\r\nsay rosa\r\n\r\n# fim rosa\r\n\r\n[Leão]\r\nsay leao\r\n"},
      {"bom_crlf corpo", &F_BOM_CRLF, Op::corpo,
       "\xEF\xBB\xBF# topo\r\n\r\n# Rosa banner\r\n[Rosa | Rose | Flor]\r\n@moedas 7\r\n@segurar_fila 2.5\r\n"
       "@repetir\r\nsay rosa\r\nsay mais\r\n\r\n# fim rosa\r\n\r\n[Leão]\r\nsay leao\r\n"},
      {"bom_crlf remover", &F_BOM_CRLF, Op::remover, "\xEF\xBB\xBF# topo\r\n\r\n\r\n# fim rosa\r\n\r\n[Leão]\r\nsay leao\r\n"},
      {"bom_crlf desfazer", &F_BOM_CRLF, Op::desfazer, F_BOM_CRLF},
      {"banners nova", &F_BANNERS, Op::nova, F_BANNERS + "\n" + NOVA_LF},
      {"banners diretivas", &F_BANNERS, Op::diretivas,
       "texto antes\n# ----\n# Título do Dado\n# ----\n[Dado | Extra]\n" + DIR +
           "  say um\n# comentario dentro\n\n  say dois\n# solto\n\n# banner GG\n[GG]\n@repetir\nsay gg\n"},
      {"banners corpo", &F_BANNERS, Op::corpo,
       "texto antes\n# ----\n# Título do Dado\n# ----\n[Dado | Extra]\n" + DIR +
           "say um\n# comentario dentro\nsay dois\nsay mais\n# solto\n\n# banner GG\n[GG]\n@repetir\nsay gg\n"},
      {"banners remover", &F_BANNERS, Op::remover, "texto antes\n# solto\n\n# banner GG\n[GG]\n@repetir\nsay gg\n"},
      {"banners desfazer", &F_BANNERS, Op::desfazer, F_BANNERS},
      {"duplos nova", &F_DUPLOS, Op::nova, F_DUPLOS + "\n" + NOVA_LF},
      {"duplos diretivas", &F_DUPLOS, Op::diretivas, "[Rosa | Extra]\n" + DIR + "say a\n[Rosa]\nsay b\n"},
      {"duplos corpo", &F_DUPLOS, Op::corpo, "[Rosa | Extra]\n" + DIR + "say a\nsay mais\n[Rosa]\nsay b\n"},
      {"duplos remover", &F_DUPLOS, Op::remover, "[Rosa]\nsay b\n"},
      {"duplos desfazer", &F_DUPLOS, Op::desfazer, F_DUPLOS},
      // The lone CR travels to the panel and back as a blank: the body counts as changed.
      {"cr_ruim nova", &F_CR_RUIM, Op::nova, "[Rosa]\nsay a\rb\nsay \xEF\xBF\xBD\n[Lírio]\nsay l\n\n" + NOVA_LF},
      {"cr_ruim diretivas", &F_CR_RUIM, Op::diretivas, "[Rosa | Extra]\n" + DIR + "say a b\nsay \xEF\xBF\xBD\n[Lírio]\nsay l\n"},
      {"cr_ruim corpo", &F_CR_RUIM, Op::corpo,
       "[Rosa | Extra]\n" + DIR + "say a b\nsay \xEF\xBF\xBD\nsay mais\n[Lírio]\nsay l\n"},
      {"cr_ruim remover", &F_CR_RUIM, Op::remover, "[Lírio]\nsay l\n"},
      {"cr_ruim desfazer", &F_CR_RUIM, Op::desfazer, F_CR_RUIM},
  };
  for (const CasoEditor& c : casos) {
    std::filesystem::remove_all(copias());
    principal::_acoes_desfazer_zerar();
    escrever(java(), *c.arquivo);
    passar_ms();
    aplicar(c.op);
    EXPECT_EQ(ler(java()), c.esperado) << c.nome;
    // Every change leaves a copy of the file it changed; the undo one more, of the changed file.
    auto feitas = copias_de("acoes_presentes");
    ASSERT_EQ(feitas.size(), c.op == Op::desfazer ? 2u : 1u) << c.nome;
    EXPECT_EQ(ler(copias() / feitas.front()), *c.arquivo) << c.nome;
  }
}

TEST_F(EditorAcoes, RecusasECopias) {
  const std::string arquivo = "[Rosa | Rose]\n@moedas 1\nsay a\n[X]\nsay 1\n[X]\nsay 2\n";
  struct Recusa {
    J pedido;  // "remover" holds cab and ordem
    std::string erro;
    bool copia;
  };
  const std::vector<Recusa> recusas = {
      {J{{"nomes", {"[]", ""}}}, "a ação precisa de pelo menos um nome", false},
      {J{{"nomes", {"a"}}, {"moedas", -1}}, "moedas negativas", false},
      {J{{"nomes", {"a"}}, {"linhas", {"  [x]  "}}}, "uma linha não pode começar com [ ]: [x]", false},
      {J{{"nomes", {"a"}}, {"linhas", {"[" + std::string(98, 'y') + "]"}}},
       "uma linha não pode começar com [ ]: [" + std::string(39, 'y'), false},
      {J{{"nomes", {"rose"}}, {"moedas", 1}}, "já existe uma ação para Rosa com esse valor; abra ela na lista", false},
      {J{{"cab_original", "[X]"}, {"ordem", 99}, {"nomes", {"Y"}}},
       "essa ação mudou no arquivo; feche e abra o editor de novo", true},
      {J{{"remover", true}, {"cab_original", "[X]"}, {"ordem", 99}}, "não achei essa ação no arquivo", false},
      {J{{"remover", true}, {"cab_original", "[Nada]"}}, "não achei essa ação no arquivo", false},
  };
  for (const auto& r : recusas) {
    std::filesystem::remove_all(copias());
    principal::_acoes_desfazer_zerar();
    escrever(java(), arquivo);
    std::string erro;
    try {
      if (r.pedido.contains("remover"))
        principal::acoes_editor_remover(r.pedido["cab_original"], r.pedido.value("ordem", J()));
      else
        principal::acoes_editor_salvar(r.pedido);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, r.erro) << r.pedido.dump();
    EXPECT_EQ(ler(java()), arquivo) << r.pedido.dump();
    EXPECT_EQ(copias_de("acoes_presentes").size(), r.copia ? 1u : 0u) << r.pedido.dump();
    // A save refused after its copy still points the undo at that copy.
    EXPECT_EQ(principal::_acoes_desfazer_registro("copia").has_value(), r.copia) << r.pedido.dump();
  }
}

TEST_F(EditorAcoes, DuplicadosPorNomeValorEModo) {
  struct CasoEditor {
    std::string arquivo;
    J pedido;
    std::string erro;  // empty: saved
  };
  const std::string rosa = "[Rosa | Rose]\n@moedas 1\nsay a\n";
  const std::vector<CasoEditor> casos = {
      {rosa, J{{"nomes", {"rose"}}, {"moedas", 1}}, "já existe uma ação para Rosa com esse valor; abra ela na lista"},
      {rosa, J{{"nomes", {"ROSÉ!"}}, {"moedas", "1"}}, "já existe uma ação para Rosa com esse valor; abra ela na lista"},
      {rosa, J{{"nomes", {"rose"}}, {"moedas", 5}}, ""},
      {rosa, J{{"nomes", {"rose"}}, {"moedas", 1}, {"linhas", {"@modo drops"}}}, ""},
      {"[Rosa]\n@moedas 1\n@modo drops\n", J{{"nomes", {"rosa"}}, {"moedas", 1}, {"linhas", {"@MODO Drops"}}},
       "já existe uma ação para Rosa com esse valor no modo drops; abra ela na lista"},
      // Saving an action under its own header and line is no duplicate of itself; without a
      // line, every block of that header is skipped.
      {rosa, J{{"cab_original", "[Rosa | Rose]"}, {"ordem", 0}, {"nomes", {"Rosa"}}, {"moedas", 1}}, ""},
      {"[Rosa]\nsay 1\n[Rosa]\nsay 2\n", J{{"cab_original", "[Rosa]"}, {"nomes", {"Rosa"}}}, ""},
      {"[Rosa]\nsay 1\n[Rosa]\nsay 2\n", J{{"cab_original", "[Rosa]"}, {"ordem", 0}, {"nomes", {"Rosa"}}},
       "já existe uma ação para Rosa com esse valor; abra ela na lista"},
  };
  for (const auto& c : casos) {
    escrever(java(), c.arquivo);
    std::string erro;
    try {
      principal::acoes_editor_salvar(c.pedido);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, c.erro) << c.pedido.dump();
  }
}

TEST_F(EditorAcoes, TextoDaAcao) {
  struct CasoEditor {
    J pedido;
    std::vector<std::string> linhas;
  };
  const std::vector<CasoEditor> casos = {
      {J{{"nomes", {" Rose ", "rosa|flor", "[x]", ""}}}, {"[Rose | rosa/flor | x]"}},
      {J{{"nomes", {"[ b ]"}}}, {"[ b ]"}},
      // Line breaks of any kind become blanks: one name or line stays one line of the file.
      {J{{"nomes", {"a\nb", "c\u2028[d]"}}, {"linhas", {"say 1\r\n[x]", "\x0b", "say\u20292"}}},
       {"[a b | c d]", "say 1  [x]", "say 2"}},
      // So do the other control characters: a NUL never reaches the file.
      {J{{"nomes", {std::string("a\0b", 3)}}, {"linhas", {std::string("say x\0y", 8), "say\x01\x7fz", std::string(1, '\0')}}},
       {"[a b]", "say x y", "say  z"}},
      {J{{"nomes", {7}}, {"moedas", 2.9}, {"segurar", 3.0}, {"repetir", 1}}, {"[7]", "@moedas 2", "@segurar_fila 3", "@repetir"}},
      {J{{"nomes", {"a"}}, {"moedas", " 15 "}, {"segurar", 2.5}}, {"[a]", "@moedas 15", "@segurar_fila 2.5"}},
      {J{{"nomes", {"a"}}, {"moedas", 0}, {"segurar", -1}, {"repetir", false}}, {"[a]"}},
      {J{{"nomes", {"a"}}, {"segurar", 0.00001}, {"linhas", {"@moedas 5", "# nota"}}},
       {"[a]", "@segurar_fila 0.00001", "@moedas 5", "# nota"}},
  };
  for (const auto& c : casos) EXPECT_EQ(principal::_acao_texto(c.pedido), c.linhas) << c.pedido.dump();
  for (const J& ruim : {J{{"nomes", {"a"}}, {"segurar", "2,5"}}, J{{"nomes", {"a"}}, {"moedas", "x"}},
                        J{{"nomes", "a"}}, J::array()})
    EXPECT_THROW(principal::_acao_texto(ruim), std::invalid_argument) << ruim.dump();
  EXPECT_EQ(principal::_acao_modo({"say", "  @MODO Drops", "@modo chunks"}), "drops");
  EXPECT_EQ(principal::_acao_modo({"@modo drops!"}), "drops");
  EXPECT_EQ(principal::_acao_modo({"@modo", "@modo:x"}), "");
}

TEST_F(EditorAcoes, AcharOBloco) {
  auto blocos = principal::acoes_blocos({"[A]", "[B]", "x", "[B]", "[C]"});
  struct CasoEditor {
    std::string cab;
    J ordem;
    int ini;  // -1: none
  };
  const std::vector<CasoEditor> casos = {
      {"[Z]", J(), -1},   {"[B]", J(), 1},   {"[B]", 3, 3},    {"[B]", "3", 3}, {"[B]", 9, -1},
      {"[B]", "x", -1},   {"[A]", 9, 0},     {"[A]", "x", 0},  {"[Z]", 0, -1},
  };
  for (const auto& c : casos) {
    const principal::BlocoAcao* b = principal::_acao_achar(blocos, c.cab, c.ordem);
    EXPECT_EQ(b ? static_cast<int>(b->ini) : -1, c.ini) << c.cab << " " << c.ordem.dump();
  }
}

TEST_F(EditorAcoes, ListagemEDescricao) {
  escrever(java(),
           "# ------\n# Título da ação\n# mais\n[A | B]\n@moedas 3\n@segurar_fila 1,5\n@repetir\nsay a\n\n"
           "# ==__--\n#  -\n[C]\nsay c\n\n##  Texto D\n[D]\n\n# " +
               std::string(200, 'x') + "\n[E]\n[E]\n");
  J l = principal::acoes_editor_listagem();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].dump(), R"({"id":0,"cab":"[A | B]","nomes":["A","B"],"moedas":3,"segurar":1.5,"repetir":true,"linhas":["say a"],"descricao":"Título da ação","ordem":3})");
  EXPECT_EQ(l[1]["descricao"], "");
  EXPECT_EQ(l[2]["descricao"], "Texto D");
  EXPECT_EQ(l[3]["descricao"], std::string(140, 'x'));
  EXPECT_EQ(l[4]["cab"], l[3]["cab"]);
  EXPECT_EQ(l[4]["descricao"], "");
  EXPECT_EQ(l[4]["ordem"], 19);
  EXPECT_EQ(l[4]["id"], 4);
  std::filesystem::remove(java());
  EXPECT_EQ(principal::acoes_editor_listagem(), J::array());
}

// Random saves and removes keep the editor and the gift reader in agreement on every action's
// names, coins and lines.
TEST_F(EditorAcoes, EditorELeitorConcordam) {
  std::mt19937 rng(42);
  const std::vector<std::string> nomes = {"Rosa", "rose", "Leão", "Dado", "GG", "Coração", "x|y", "[z]"};
  const std::vector<std::string> linhas = {"say 1", "/give @a stone", "# nota", "@nome Bonito", "!chunk fill ~ ~ ~ ~ ~ ~ air",
                                           "  tp {jogador} ~ ~1 ~", "@opcao 2 a", "say\u2028injeta"};
  escrever(java(), "# topo\n\n[Base]\nsay base\n");
  for (int i = 0; i < 60; ++i) {
    passar_ms();
    J lista = principal::acoes_editor_listagem();
    J pedido{{"nomes", J::array()}, {"moedas", static_cast<int>(rng() % 4)}, {"linhas", J::array()}};
    for (unsigned k = 0; k <= rng() % 2; ++k) pedido["nomes"].push_back(nomes[rng() % nomes.size()]);
    for (unsigned k = 0; k < rng() % 4; ++k) pedido["linhas"].push_back(linhas[rng() % linhas.size()]);
    try {
      if (!lista.empty() && rng() % 3 == 0) {
        J alvo = lista[rng() % lista.size()];
        principal::acoes_editor_remover(alvo["cab"], alvo["ordem"]);
      } else {
        if (!lista.empty() && rng() % 2) {
          J alvo = lista[rng() % lista.size()];
          pedido["cab_original"] = alvo["cab"];
          pedido["ordem"] = alvo["ordem"];
        }
        principal::acoes_editor_salvar(pedido);
      }
    } catch (const std::invalid_argument&) {
      // a duplicate: nothing changed
    }
    auto leitura = principal::ler_linhas_acoes(ler(java()));
    auto blocos = principal::acoes_blocos(leitura.linhas);
    principal::MapaAcoes mapa = principal::load_actions(java());
    for (const auto& b : blocos) {
      auto acao = mapa.achar(principal::norm(b.nomes.front()));
      ASSERT_NE(acao, nullptr) << b.cab;
      // Several blocks may share a key: the reader keeps the last, so compare with that one.
      const principal::BlocoAcao* ultimo = nullptr;
      for (const auto& o : blocos)
        for (const auto& n : o.nomes)
          if (principal::norm(n) == principal::norm(b.nomes.front())) ultimo = &o;
      if (ultimo != &b) continue;
      EXPECT_EQ(acao->_nomes, b.nomes);
      EXPECT_EQ(acao->moedas.value_or(0), b.moedas) << b.cab;
      // The reader's command lines are the editor's body lines less comments, @nome and @opcao,
      // with the leading "/" gone.
      std::vector<std::string> esperadas;
      for (const auto& l : b.linhas)
        if (l[0] != '#' && l.rfind("@nome", 0) != 0 && l.rfind("@opcao", 0) != 0)
          esperadas.push_back(l.substr(l.find_first_not_of('/')));
      std::vector<std::string> todas = acao->linhas;
      for (const auto& o : acao->opcoes) todas.insert(todas.end(), o.linhas.begin(), o.linhas.end());
      EXPECT_EQ(todas, esperadas) << b.cab;
    }
  }
}

}  // namespace
