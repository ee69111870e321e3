// The platform action record: its check, the action built from it, the event key, the user id.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modulos/acoes_plat/acoes_plat.hpp"
#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace {

namespace ap = modulos::acoes_plat;
using json = nlohmann::ordered_json;

json base(json extra = json::object()) {
  json d = {{"plataforma", "twitch"}, {"evento", "seguir"}, {"nome", "Oi"}, {"linhas", {"say oi"}}};
  for (auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

std::string mensagem(const json& d) {
  try {
    ap::validar(d);
  } catch (const modulos::ValorInvalido& e) {
    return e.what();
  }
  return "aceito";
}

TEST(AcoesPlatValidar, MensagensNaOrdemDasChecagens) {
  const std::string grande(1201, 'x');
  json muitos = json::array();
  for (int i = 0; i < 81; ++i) muitos.push_back("say " + std::to_string(i));
  json grande_e_muitos = muitos;
  grande_e_muitos.push_back(grande);
  json oitenta = json::array();
  for (int i = 0; i < 80; ++i) oitenta.push_back("say " + std::to_string(i));
  oitenta.push_back("   ");
  oitenta.push_back("");

  const std::pair<json, std::string> casos[] = {
      {json::array(), "Pedido inválido."},
      {"texto", "Pedido inválido."},
      {nullptr, "Pedido inválido."},
      {json{{"evento", "nada"}}, "Plataforma inválida."},
      {base({{"plataforma", "Twitch"}}), "Plataforma inválida."},
      {base({{"plataforma", " twitch"}}), "Plataforma inválida."},
      {base({{"evento", "follow"}}), "Escolha quando a ação roda (novo seguidor, novo sub...)."},
      {base({{"jogo", "bedrock"}}), "Jogo inválido."},
      {base({{"nome", "[ ]  \t"}}), "Dê um nome para a ação."},
      {base({{"linhas", "say oi"}}), "A ação precisa de passos."},
      {base({{"linhas", {"  ", "\n", nullptr}}}), "Adicione pelo menos um passo."},
      {base({{"linhas", {std::string(1200, 'x')}}}), "aceito"},
      {base({{"linhas", {grande}}}), "Um passo ficou grande demais."},
      {base({{"linhas", {"[Cabeçalho]"}}}), "Um passo não pode começar com [ e terminar com ]."},
      {base({{"linhas", {"[só começa"}}}), "aceito"},
      {base({{"linhas", {"say [meio] aqui"}}}), "aceito"},
      {base({{"linhas", {"@Moedas 10"}}}), "Use os campos da janela para pausar a fila ou repetir."},
      {base({{"linhas", {"@SEGURAR_FILA"}}}), "Use os campos da janela para pausar a fila ou repetir."},
      {base({{"linhas", {"@repetir:sim"}}}), "Use os campos da janela para pausar a fila ou repetir."},
      {base({{"linhas", {"@repetirsim"}}}), "aceito"},
      {base({{"linhas", {"@repetir_x"}}}), "aceito"},
      {base({{"linhas", {"@opcao 2 a", "@esperar 1"}}}), "aceito"},
      {base({{"linhas", muitos}}), "No máximo 80 passos por ação."},
      {base({{"linhas", grande_e_muitos}}), "Um passo ficou grande demais."},
      {base({{"linhas", oitenta}}), "aceito"},
      // Steps that would be refused when read back are refused now.
      {base({{"linhas", {"//[x]"}}}), "Um passo não pode começar com [ e terminar com ]."},
      {base({{"linhas", {"/@moedas 3"}}}), "Use os campos da janela para pausar a fila ou repetir."},
      {base({{"linhas", {"/", "///"}}}), "Adicione pelo menos um passo."},
      {base({{"linhas", {"/", "say oi"}}}), "aceito"},
  };
  for (const auto& [d, esperado] : casos) EXPECT_EQ(mensagem(d), esperado) << d.dump();
}

// The viewer's name never stands where the game reads the command word: the runner skips such a
// step at every event, so a new or changed action is refused for it, naming the step; one already
// in the file is still a valid record (it stays listed, nothing of it is lost).
TEST(AcoesPlatValidar, PassoComNomeNoLugarDoComando) {
  namespace CL = programa::comandos_logica;
  const auto recusa = [](const char* passo, const char* marcador) {
    return CL::texto_da_recusa(passo, {CL::Recusa::Motivo::marcador_no_comando, marcador});
  };
  const std::pair<json, std::optional<std::string>> casos[] = {
      {{"say oi", "{nickname} {username}"}, recusa("{nickname} {username}", "{nickname}")},
      {{"//execute run {username} x"}, recusa("execute run {username} x", "{username}")},
      {{"@opcao 1 a", "!{presente} z"}, recusa("!{presente} z", "{presente}")},
      {{"say obrigado {nickname}", "# {nickname} x", "execute as {username} run say oi", "@opcao 1 {nickname}"},
       std::nullopt},
  };
  for (const auto& [linhas, esperado] : casos) {
    SCOPED_TRACE(linhas.dump());
    const json r = ap::validar(base({{"linhas", linhas}}));
    EXPECT_EQ(ap::passo_recusado(r), esperado);
  }
}

TEST(AcoesPlatValidar, LimpaNomePassosETempo) {
  const json r = ap::validar(base({{"nome", "  [Novo]\tseguidor \n  chegou "},
                                   {"linhas", {"//say oi", " /tp @s ~ ~1 ~ ", "!chunk", "#nota", "@esperar 2",
                                               "///", "a\x01" "b\x7f" "c\td\re"}},
                                   {"segurar", "  2.5 "},
                                   {"repetir", 1},
                                   {"ativa", 0},
                                   {"id", "ignorado"}}),
                             "abc123");
  EXPECT_EQ(r, (json{{"id", "abc123"},
                     {"plataforma", "twitch"},
                     {"evento", "seguir"},
                     {"jogo", "minecraft"},
                     {"nome", "Novo seguidor chegou"},
                     {"repetir", true},
                     {"segurar", 2.5},
                     {"ativa", true},
                     {"linhas", {"say oi", "tp @s ~ ~1 ~", "!chunk", "#nota", "@esperar 2", "", "a b c\td e"}}}));
  EXPECT_EQ(ap::validar(base({{"nome", std::string(70, 'n')}}))["nome"], std::string(60, 'n'));
  EXPECT_EQ(ap::validar(base({{"ativa", false}}))["ativa"], false);
  EXPECT_EQ(ap::validar(base())["ativa"], true);
  EXPECT_EQ(ap::validar(base())["repetir"], false);

  const std::pair<json, double> tempos[] = {
      {"2,5", 0.0}, {json::array({1}), 0.0}, {"abc", 0.0}, {-3, 0.0},  {500, 120.0}, {true, 1.0},
      {"7", 7.0},   {12.25, 12.25},          {"inf", 120.0}, {"nan", 0.0}, {nullptr, 0.0},
  };
  for (const auto& [v, esperado] : tempos) EXPECT_EQ(ap::validar(base({{"segurar", v}}))["segurar"], esperado) << v;
}

TEST(AcoesPlatValidar, IdNovoADezHexadecimaisACadaVez) {
  const std::string a = ap::validar(base())["id"], b = ap::validar(base({{"id", "x"}}))["id"];
  EXPECT_NE(a, b);
  for (const auto& id : {a, b}) {
    EXPECT_EQ(id.size(), 10u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
}

TEST(AcoesPlatMontar, OExemploDoSeguidorComOpcoes) {
  const json a = ap::validar(base({{"nome", "Novo seguidor"},
                                   {"linhas", {"say A", "@opcao 2 Zumbi", "say B", "@OPCAO 1,5", "/say C", "#fim"}},
                                   {"segurar", 3},
                                   {"repetir", true}}));
  EXPECT_EQ(ap::montar_acao(a), (json{{"nome", "Twitch: Novo seguidor"},
                                      {"linhas", {"say A"}},
                                      {"repetir", true},
                                      {"opcoes",
                                       {{{"peso", 2.0}, {"nome", "Zumbi"}, {"linhas", {"say B"}}},
                                        {{"peso", 1.5}, {"nome", "opção 2"}, {"linhas", {"say C"}}}}},
                                      {"apelidos", json::array()},
                                      {"segurar_fila", 3.0}}));

  const json b = ap::validar(base({{"plataforma", "kick"},
                                   {"linhas", {"@opcao", "say A", "@opcao 0 Nada", "say B", "@opcaoX"}}}));
  const json m = ap::montar_acao(b);
  EXPECT_EQ(m["nome"], "Kick: Oi");
  EXPECT_EQ(m["linhas"], json::array());
  EXPECT_EQ(m["opcoes"], (json{{{"peso", 1.0}, {"nome", "opção 1"}, {"linhas", {"say A"}}},
                               {{"peso", 0.0}, {"nome", "Nada"}, {"linhas", {"say B"}}},
                               {{"peso", 1.0}, {"nome", "opção 3"}, {"linhas", json::array()}}}));
}

TEST(AcoesPlatEvento, ChaveDoEvento) {
  const std::pair<json, std::string> casos[] = {
      {json::array(), ""},
      {json{{"tipo", "seguir"}, {"sub", "novo"}}, "seguir"},
      {json{{"tipo", "sub"}, {"sub", "novo"}}, "sub"},
      {json{{"tipo", "sub"}, {"sub", "renovou"}}, "renovou"},
      {json{{"tipo", "sub"}, {"sub", "presenteou"}}, "presente"},
      {json{{"tipo", "sub"}, {"sub", "outro"}}, ""},
      {json{{"tipo", "sub"}}, ""},
      {json{{"tipo", "Seguir"}}, ""},
      {json{{"tipo", "seguir "}}, ""},
      {json{{"p", "twitch"}}, ""},
  };
  for (const auto& [ev, chave] : casos) EXPECT_EQ(ap::chave_do_evento(ev), chave) << ev.dump();
}

TEST(AcoesPlatEvento, UsuarioSoComLetrasSimples) {
  EXPECT_EQ(ap::_usuario("Alguém"), "algum");
  EXPECT_EQ(ap::_usuario("Zé Gamer_99!"), "zgamer_99");
  EXPECT_EQ(ap::_usuario(std::string(40, 'A')), std::string(25, 'a'));
  EXPECT_EQ(ap::_usuario(nullptr), "");
  EXPECT_EQ(ap::_usuario(123), "123");
}

}  // namespace
