#include <gtest/gtest.h>

#include "programa/atalhos/atalhos.hpp"

namespace {

namespace A = programa::atalhos;
using nucleo::json;

TEST(AtalhosRegras, NormalizarAceitaSoAsCombinacoesPermitidas) {
  struct Caso {
    json entrada;
    const char* esperado;  // nullptr: none
  };
  const Caso casos[] = {
      {"shift + ctrl + p", "Ctrl+Shift+P"},
      {"CONTROL+ctrl+Alt+k", "Ctrl+Alt+K"},
      {"ctrl+alt+shift+win+k", "Ctrl+Alt+Shift+Win+K"},
      {"ctrl+ctrl+alt+shift+win+k", nullptr},  // six pieces
      {"ctrl+p", nullptr},
      {"win+d", nullptr},
      {"alt+f4", nullptr},
      {"ctrl+alt+delete", nullptr},
      {"ctrl+shift+p", "Ctrl+Shift+P"},
      {"ctrl+alt+c", "Ctrl+Alt+C"},
      {"f13", "F13"},
      {"shift+f13", "Shift+F13"},
      {"f12", nullptr},
      {"a", nullptr},
      {"shift+a", nullptr},
      {"shift+f12", nullptr},
      {"ctrl+f12", "Ctrl+F12"},
      {"ctrl+pageup", nullptr},  // the key becomes Pageup
      {"ctrl+PageUp", "Ctrl+PageUp"},
      {"ctrl+num5", "Ctrl+Num5"},
      {"ctrl+NUM5", nullptr},
      {"ctrl+numadd", nullptr},
      {"ctrl+space", "Ctrl+Space"},
      {"ctrl+delete", "Ctrl+Delete"},
      {"ctrl+F05", nullptr},
      {"ctrl+f25", nullptr},
      {"ctrl+tab", nullptr},
      {"ctrl+esc", nullptr},
      {"ctrl+f24", "Ctrl+F24"},
      {"ctrl+a+b", nullptr},
      {"ctrl+", nullptr},
      {"+", nullptr},
      {"ctrl++k", "Ctrl+K"},
      {" ctrl + k ", "Ctrl+K"},
      {"k+ctrl", "Ctrl+K"},
      {"meta+1", "Win+1"},
      {"alt+num9", "Alt+Num9"},
      {"", nullptr},
      {5, nullptr},
      {json::array({"ctrl+k"}), nullptr},
      {true, nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : casos) {
    auto r = A::normalizar(c.entrada);
    if (c.esperado)
      EXPECT_EQ(r, std::optional<std::string>(c.esperado)) << c.entrada.dump();
    else
      EXPECT_FALSE(r) << c.entrada.dump() << " -> " << r.value_or("");
  }
}

TEST(AtalhosRegras, CodigosDoSistema) {
  struct Caso {
    const char* tecla;
    unsigned flags;
    int vk;
  };
  const Caso casos[] = {
      {"Ctrl+Shift+P", 0x4006, 0x50}, {"F13", 0x4000, 0x7C},        {"Ctrl+Alt+K", 0x4003, 'K'},
      {"Win+Num0", 0x4008, 0x60},     {"Alt+F1", 0x4001, 0x70},      {"Ctrl+Pause", 0x4002, 0x13},
      {"Ctrl+NumDiv", 0x4002, 0x6F},  {"Ctrl+Alt+Shift+Win+9", 0x400F, '9'}, {"Ctrl+Insert", 0x4002, 0x2D},
  };
  for (const auto& c : casos) {
    auto [flags, vk] = A::codigos(c.tecla);
    EXPECT_EQ(flags, c.flags) << c.tecla;
    EXPECT_EQ(vk, std::optional<int>(c.vk)) << c.tecla;
  }
  EXPECT_FALSE(A::codigos("Ctrl+Tab").second);
  EXPECT_FALSE(A::_vk("F0"));
  EXPECT_FALSE(A::_vk("Num10"));
}

TEST(AtalhosRegras, LimparLista) {
  // 60 distinct valid entries keep their first 12.
  json muitos = json::array();
  for (int i = 1; i <= 24; ++i) muitos.push_back({{"tecla", "ctrl+f" + std::to_string(i)}, {"acao", "limpar"}});
  for (int i = 0; i < 10; ++i) muitos.push_back({{"tecla", "ctrl+" + std::to_string(i)}, {"acao", "limpar"}});
  for (char c = 'D'; c <= 'Z'; ++c) muitos.push_back({{"tecla", std::string("alt+") + c}, {"acao", "limpar"}});
  for (int i = 13; i <= 24; ++i) muitos.push_back({{"tecla", "shift+f" + std::to_string(i)}, {"acao", "limpar"}});
  ASSERT_GE(muitos.size(), 60u);
  json r = A::limpar_lista(muitos);
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(r[0], json({{"tecla", "Ctrl+F1"}, {"acao", "limpar"}}));
  EXPECT_EQ(r[11]["tecla"], "Ctrl+F12");

  // Only the first 50 elements are looked at.
  json invalidos = json::array();
  for (int i = 0; i < 50; ++i) invalidos.push_back({{"tecla", "a"}, {"acao", "limpar"}});
  invalidos.push_back({{"tecla", "ctrl+k"}, {"acao", "limpar"}});
  EXPECT_EQ(A::limpar_lista(invalidos), json::array());
  EXPECT_EQ(A::limpar_lista(json("ctrl+k")), json::array());
  EXPECT_EQ(A::limpar_lista(json::object()), json::array());

  json lista = json::array({
      {{"tecla", "ctrl+k"}, {"acao", "pausar"}},
      {{"tecla", "Control + K"}, {"acao", "limpar"}},  // same combination: dropped
      {{"tecla", "ctrl+j"}, {"acao", "acao"}},         // no name: dropped, does not take ctrl+j
      {{"tecla", "ctrl+j"}, {"acao", "limpar"}, {"nome", "sobra"}},
      {{"tecla", "ctrl+l"}, {"acao", "Pausar"}},  // capital letter
      {{"tecla", "ctrl+m"}, {"acao", " pausar"}},
      {{"tecla", "ctrl+n+x"}, {"acao", "pausar"}},
      7,
      {{"tecla", "ctrl+q"}, {"acao", "acao"}, {"nome", "  Chuva   de\t TNT  "}},
  });
  json esperado = json::array({
      {{"tecla", "Ctrl+K"}, {"acao", "pausar"}},
      {{"tecla", "Ctrl+J"}, {"acao", "limpar"}},
      {{"tecla", "Ctrl+Q"}, {"acao", "acao"}, {"nome", "Chuva de TNT"}},
  });
  EXPECT_EQ(A::limpar_lista(lista), esperado);

  // With a set of names, only existing actions pass; the cut to 80 comes before the comparison.
  const std::string longo = std::string(79, 'a') + " bcd";
  const std::string cortado = std::string(79, 'a') + " ";
  json com_nomes = json::array({{{"tecla", "ctrl+1"}, {"acao", "acao"}, {"nome", "Existe"}},
                                {{"tecla", "ctrl+2"}, {"acao", "acao"}, {"nome", "Não existe"}},
                                {{"tecla", "ctrl+3"}, {"acao", "acao"}, {"nome", longo}}});
  json r2 = A::limpar_lista(com_nomes, std::set<std::string>{"Existe", cortado});
  ASSERT_EQ(r2.size(), 2u);
  EXPECT_EQ(r2[0]["nome"], "Existe");
  EXPECT_EQ(r2[1]["nome"], cortado);
  EXPECT_EQ(A::limpar_lista(com_nomes).size(), 3u);  // no set: any name
}

TEST(AtalhosRegras, ComandoDeCadaAcao) {
  EXPECT_EQ(A::comando({{"acao", "pausar"}}, false), "pausar");
  EXPECT_EQ(A::comando({{"acao", "pausar"}}, true), "retomar");
  EXPECT_EQ(A::comando({{"acao", "limpar"}}, true), "limpar");
  EXPECT_EQ(A::comando({{"acao", "acao"}, {"nome", "Kit OP"}}, false), "acao Kit OP");
  EXPECT_EQ(A::comando({{"acao", "acao"}}, false), "acao ");
  EXPECT_FALSE(A::comando({{"acao", "sair"}}, false));
  EXPECT_FALSE(A::comando(json("pausar"), false));
}

}  // namespace
