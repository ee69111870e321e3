#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "programa/dados/acoes_padrao.hpp"

namespace {

std::vector<std::string> linhas_do_texto(std::string_view t) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t f = t.find('\n', i);
    if (f == std::string_view::npos) f = t.size();
    r.emplace_back(t.substr(i, f - i));
    i = f + 1;
  }
  return r;
}

TEST(AcoesPadrao, FormaDoTexto) {
  const std::string_view t = programa::acoes_padrao::ACOES_PADRAO();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front(), '\n');  // one blank line after the models' header
  EXPECT_FALSE(t.starts_with("\xEF\xBB\xBF"));
  EXPECT_TRUE(t.ends_with("\n"));
  EXPECT_FALSE(t.ends_with("\n\n"));
  EXPECT_EQ(t.find('\r'), std::string_view::npos);
  EXPECT_EQ(t.find('\t'), std::string_view::npos);
  EXPECT_TRUE(nucleo::utf8_valido(t));
  const auto linhas = linhas_do_texto(t);
  EXPECT_EQ(linhas.size(), 2643u);
  for (std::size_t i = 0; i < linhas.size(); ++i)
    EXPECT_FALSE(!linhas[i].empty() && linhas[i].back() == ' ') << "linha " << i + 1;
  EXPECT_EQ(linhas[1], "# " + std::string(76, '-'));
  EXPECT_EQ(linhas[2], "# AÇÕES QUE JÁ VÊM PRONTAS (valem em todos os modos). Mude ou apague à vontade.");
  EXPECT_EQ(linhas[3], linhas[1]);
  EXPECT_EQ(linhas[4], "[Rosquinha]");
}

TEST(AcoesPadrao, LinhasDeCadaSecao) {
  const auto linhas = linhas_do_texto(programa::acoes_padrao::ACOES_PADRAO());
  std::vector<std::string> cabecalhos;
  std::vector<int> comandos;
  std::vector<int> vazias_antes;
  int vazias = 0;
  for (std::size_t i = 4; i < linhas.size(); ++i) {
    const std::string& l = linhas[i];
    if (l.empty()) {
      ++vazias;
    } else if (l.starts_with("[")) {
      cabecalhos.push_back(l);
      comandos.push_back(0);
      vazias_antes.push_back(vazias);
      vazias = 0;
    } else {
      ASSERT_EQ(vazias, 0) << "linha " << i + 1;
      if (!l.starts_with("@")) ++comandos.back();
    }
  }
  EXPECT_EQ(comandos, (std::vector<int>{15, 3, 6, 2, 1, 34, 1, 17, 2476, 25, 1, 0}));
  EXPECT_EQ(vazias_antes, (std::vector<int>{0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(cabecalhos.front(), "[Rosquinha]");
  EXPECT_EQ(cabecalhos.back(), "[Buquê de flores | Bouquet Flower]");
  const std::string_view t = programa::acoes_padrao::ACOES_PADRAO();
  EXPECT_NE(t.find("\n@esperar 30\n"), std::string_view::npos);
  EXPECT_NE(t.find("\n!chunk fill ~ ~-25 ~ ~15 ~-1 ~15 minecraft:lava\n"), std::string_view::npos);
  EXPECT_NE(t.find("\nsummon minecraft:tnt ~-4 ~12 ~-4 {Fuse:80}\n"), std::string_view::npos);
  EXPECT_NE(t.find("\n!summon minecraft:tnt ~-6 ~3 ~-6 {Fuse:100}\n"), std::string_view::npos);
}

TEST(AcoesPadrao, OLeitorDoArquivoAchaAsDozeAcoes) {
  const auto linhas = linhas_do_texto(programa::acoes_padrao::ACOES_PADRAO());
  const principal::MapaAcoes mapa = principal::acoes_de_linhas(linhas);
  std::vector<const principal::Acao*> distintas;
  for (const auto& [chave, a] : mapa)
    if (std::find(distintas.begin(), distintas.end(), a.get()) == distintas.end()) distintas.push_back(a.get());
  ASSERT_EQ(distintas.size(), 12u);
  std::vector<std::string> rotulos;
  for (const auto* a : distintas) rotulos.push_back(principal::nome_da_acao(*a));
  EXPECT_EQ(rotulos, (std::vector<std::string>{"Kit OP", "Chunk de lava", "Excluir chunk (void)", "Limpar inventario",
                                               "Dano", "TP END + 3x Whiters", "Explodir", "16 TNTs (ativas)",
                                               "2500 TNTs", "25 TNTs", "TP aleatório", "Jaula"}));
  EXPECT_EQ(distintas[4]->moedas, std::optional<std::int64_t>(1));
  EXPECT_TRUE(distintas[4]->repetir);
  EXPECT_EQ(distintas[8]->linhas.size(), 2476u);
  // Aliases reach the same record.
  EXPECT_EQ(distintas[1]->_nomes, (std::vector<std::string>{"Coração", "Hearts", "Corações"}));
}

}  // namespace
