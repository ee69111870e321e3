// Reading a floor block out of chat text, over a fixture vocabulary.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/principal/apoio/apoio_state.hpp"

using principal::leitura_chat::CacheTipos;
using principal::leitura_chat::MapaBlocos;
using AmbienteState = teste_state::Ambiente;
using teste_state::Json;

namespace {

std::vector<std::string> linhas_de(const std::string& arquivo) {
  std::ifstream f(std::string(VANTIRO_TESTES_FIXTURES) + "/leitura_chat/" + arquivo);
  std::vector<std::string> r;
  for (std::string l; std::getline(f, l);) r.push_back(l);
  return r;
}

}  // namespace

// CPython's difflib chose these picks (tests/fixtures/leitura_chat/gerar.py).
TEST(LeituraChat, ConsertoDeDigitacaoIgualAoDifflib) {
  MapaBlocos m;
  for (const auto& c : linhas_de("candidatos.txt")) m.inserir(c, "id:" + c);
  const auto consultas = linhas_de("parecidos.tsv");
  ASSERT_GT(consultas.size(), 200u);
  CacheTipos cache;
  for (const auto& linha : consultas) {
    std::istringstream in(linha);
    std::string q, pick, ratio;
    std::getline(in, q, '\t');
    std::getline(in, pick, '\t');
    std::getline(in, ratio, '\t');
    SCOPED_TRACE(q + " ratio " + ratio);
    auto r = principal::leitura_chat::fuzzy_block(m, cache, q);
    if (pick.empty())
      EXPECT_FALSE(r.has_value()) << *r;
    else
      EXPECT_EQ(r.value_or("(nada)"), "id:" + pick);
  }
}

TEST(LeituraChat, PassosDaLeitura) {
  struct Caso {
    const char* comentario;
    std::optional<std::string> bloco;
    std::string linha;  // expected diary line, empty for none
  };
  const std::vector<Caso> casos = {
      {"pedra", "stone", ""},
      {"PEDRA!!", "stone", ""},
      {"!!! 😀 ...", std::nullopt, ""},
      {"blocos de diamantes", "diamond_block", ""},
      {"quero diamante por favor", "diamond_block", ""},
      {"me da um pouco de areia pfv", "sand", ""},
      {"quero bloco", std::nullopt, ""},
      {"obisidiana", "obsidian", "Ana: 'obisidiana' entendido como 'obsidiana' (erro de digitação)"},
      {"madeiro", std::nullopt, ""},
      {"ouroz", "gold_block", "Ana: 'ouroz' entendido como 'ouro' (erro de digitação)"},
      {"pedr", std::nullopt, ""},
      {"bloco de ouro kkk", "gold_block",
       "Ana: 'bloco de ouro kkk' entendido pelo começo da frase: 'ouro' = 'ouro'"},
      {"areia vermelha x y z w", "red_sand",
       "Ana: 'areia vermelha x y z w' entendido pelo começo da frase: 'areia vermelha' = "
       "'areia vermelha'"},
      {"ouro a b c d e f g h", std::nullopt, ""},
      {"terra", "dirt", ""},
      {"eu quero terra aqui", std::nullopt, ""},
  };
  AmbienteState a;
  auto s = a.state();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comentario);
    a.linhas.clear();
    EXPECT_EQ(s->resolver_bloco(c.comentario, "Ana"), c.bloco);
    if (c.linha.empty()) {
      EXPECT_TRUE(a.linhas.empty()) << a.linhas[0].texto;
    } else {
      ASSERT_EQ(a.linhas.size(), 1u);
      EXPECT_EQ(a.linhas[0].onde, "arquivo");
      EXPECT_EQ(a.linhas[0].texto, c.linha);
    }
  }
}

// An alias of "" or "minecraft:" leaves an empty id in the dictionary: it names no block at any step
// (it once went to the game as "minecraft: replace").
TEST(LeituraChat, ApelidoVazioNaoEhBloco) {
  AmbienteState a;
  a.mudar([](Json& c) { c["so_comentario_exato"] = false; });
  auto s = a.state(teste_state::dicionario({{"pedra", "stone"}, {"vazio", ""}, {"oco", ""}}));
  for (const char* comentario : {"vazio", "VAZIO!", "o vazio", "vazoi", "vazio oco x", "eu quero vazio agora"}) {
    SCOPED_TRACE(comentario);
    EXPECT_EQ(s->resolver_bloco(comentario, "Ana"), std::nullopt);
  }
  // A real block elsewhere in the phrase is still found.
  EXPECT_EQ(s->resolver_bloco("vazio pedra", "Ana"), "stone");
  EXPECT_EQ(s->resolver_bloco("eu quero pedra agora", "Ana"), "stone");
  s->on_chat("ana", "Ana", "vazio", true, true);
  EXPECT_EQ(s->queue.qsize(), 0u);
}

TEST(LeituraChat, ComecoDaFraseENomeNoMeio) {
  struct Caso {
    Json comeco;
    Json exato;
    const char* comentario;
    std::optional<std::string> bloco;
  };
  const std::vector<Caso> casos = {
      {false, true, "bloco de ouro kkk", std::nullopt},
      {false, false, "bloco de ouro kkk", "gold_block"},
      {true, false, "eu quero terra aqui", "dirt"},
      {true, false, "terraço aqui ok", std::nullopt},
      {true, false, "eu quero areia vermelha ja", "red_sand"},
      {true, false, "eu quero la branca ja", "white_wool"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comentario);
    AmbienteState a;
    a.mudar([&](Json& cfg) {
      cfg["reconhecer_no_comeco"] = c.comeco;
      cfg["so_comentario_exato"] = c.exato;
    });
    auto s = a.state();
    EXPECT_EQ(s->resolver_bloco(c.comentario, "Ana"), c.bloco);
  }
}

TEST(LeituraChat, MemoriaDeDigitacaoEsvaziaPassandoDeTresMil) {
  MapaBlocos m;
  m.inserir("obsidiana", "obsidian");
  CacheTipos cache;
  char buf[16];
  for (int i = 0; i < 3001; ++i) {
    std::snprintf(buf, sizeof buf, "q%04d", i);
    principal::leitura_chat::fuzzy_block(m, cache, buf);
  }
  EXPECT_EQ(cache.fz_cache.size(), 3001u);
  principal::leitura_chat::fuzzy_block(m, cache, "q0001");  // a repeat is answered from memory
  EXPECT_EQ(cache.fz_cache.size(), 3001u);
  principal::leitura_chat::fuzzy_block(m, cache, "obisidiana");
  EXPECT_EQ(cache.fz_cache.size(), 1u);
  // Texts that never reach the repair are not remembered.
  principal::leitura_chat::fuzzy_block(m, cache, "abc");
  principal::leitura_chat::fuzzy_block(m, cache, "um dois tres");
  EXPECT_EQ(cache.fz_cache.size(), 1u);
}

TEST(LeituraChat, NadaLembradoEReconstruidoComONovoDicionario) {
  AmbienteState a;
  auto s = a.state();
  EXPECT_EQ(s->resolver_bloco("madeiro", "Ana"), std::nullopt);
  auto maior = teste_state::nomes_padrao();
  maior.emplace_back("madeiros", "stripped_oak_log");
  // The same memory still answers nothing for a table it was not built on...
  auto d = teste_state::dicionario(maior);
  EXPECT_EQ(principal::leitura_chat::fuzzy_block(d->mapping, s->fz, "madeiro"), std::nullopt);
  // ...while a dictionary reload drops it, so the comment is looked at afresh.
  s->trocar_dicionario(d);
  EXPECT_FALSE(s->fz.fz_keys.has_value());
  EXPECT_EQ(s->resolver_bloco("madeiro", "Ana"), "stripped_oak_log");
}
