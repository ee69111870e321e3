// Viewers named like the program's own words, over the live in the real program: each of their
// lines is shown as it is, and none is filed as a problem, a refusal or a fallen connection, nor
// counted as one in the live's summary.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The diary's line holding `trecho`, or empty.
std::string linha_com(const std::string& diario, const std::string& trecho) {
  const auto p = diario.find(trecho);
  if (p == std::string::npos) return {};
  const auto ini = diario.rfind('\n', p);
  const auto fim = diario.find('\n', p);
  return diario.substr(ini == std::string::npos ? 0 : ini + 1, fim == std::string::npos ? std::string::npos : fim - ini - 1);
}

// The mark ("!!" or blanks) and the tag of a diary line, past the event's number when it has one.
std::pair<std::string, std::string> marca_e_etiqueta(const std::string& l) {
  if (l.size() < 17) return {};
  std::string resto = l.substr(16);
  if (resto.starts_with("#")) resto = resto.substr(resto.find(' ') + 1);
  return {l.substr(13, 2), resto.substr(0, resto.find(' '))};
}

TEST(PalavrasDeForaReal, NomesDeEspectadorNaoViramProblemaNemRecusa) {
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"iniciar_ao_abrir", true},
                 {"cooldown_por_pessoa_segundos", 0},
                 {"blocos_repetidos_apos", 0},
                 {"pedidos_na_fila_por_pessoa", 5}};
  o.acoes = "[Rosa]\nsay obrigado\n[Leao]\nmsg @a oi {nickname}\n";
  // A line the game cannot read comes back with its last characters, where the name stands.
  o.preparar_jogo = [](pares::ModJogo& j) {
    j.responder("msg @a oi ", pares::ModJogo::texto("Unknown or incomplete command, see below for error\n...b sem erro<--[HERE]"));
  };
  teste::ProgramaReal v(o);
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();

  ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "u1"}, {"nickname", "fila cheia"}, {"comment", "pedra"},
                                          {"followRole", 1}}));
  ASSERT_TRUE(v.p->esperar_saida("FILA +1: fila cheia pediu ", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("follow", {{"uniqueId", "aviso_gamer"}, {"nickname", "Erro404"}}));
  ASSERT_TRUE(v.p->esperar_saida("SEGUIDOR NOVO: Erro404 (@aviso_gamer) entrou na lista", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("share", {{"uniqueId", "u3"}, {"nickname", "TikFinity caiu"}}));
  ASSERT_TRUE(v.p->esperar_saida("COMPARTILHAMENTO: TikFinity caiu compartilhou a live", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "u4"}, {"nickname", "Falha Geral"}, {"giftName", "Rosa"},
                                          {"repeatCount", 1}, {"diamondCount", 1}}));
  ASSERT_TRUE(v.p->esperar_saida("PRESENTE: Falha Geral mandou 'Rosa'", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("AÇÃO 'Rosa' de Falha Geral concluída", 60s)) << v.contexto();

  // A nick shaped like a secret's label, from a viewer who does not follow: masked inside itself, the
  // refusal still counted. A comment with an escape string left open: cut at its own end.
  ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "u5"}, {"nickname", "client_secret=pf2"}, {"comment", "areia"},
                                          {"followRole", 0}}));
  ASSERT_TRUE(v.p->esperar_saida("client_secret=***: 'areia' -> não segue você, ignorado", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("follow", {{"uniqueId", "u8"}, {"nickname", "client_secret="}}));
  ASSERT_TRUE(v.p->esperar_saida("SEGUIDOR NOVO: client_secret= (@u8) entrou na lista", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "u6"}, {"nickname", "Bia"}, {"comment", "xyz\xC2\x9D zz"},
                                          {"followRole", 1}}));
  ASSERT_TRUE(v.no_diario("comentario de Bia: 'xyz' -> nao e um bloco")) << v.diario();

  // A misspelt block understood, asked for by a viewer named like a failure: served, and a note.
  ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "u7"}, {"nickname", "Aviso"}, {"comment", "obisidiana"},
                                          {"followRole", 1}}));
  ASSERT_TRUE(v.p->esperar_saida("FILA +1: Aviso pediu ", 60s)) << v.contexto();
  ASSERT_TRUE(v.no_diario("Aviso: 'obisidiana' entendido como '")) << v.diario();

  // The game's reply repeats the end of the name ("sem erro"): the failure stays a problem.
  ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "u9"}, {"nickname", "Bob sem erro"}, {"giftName", "Leao"},
                                          {"repeatCount", 1}, {"diamondCount", 1}}));
  ASSERT_TRUE(v.p->esperar_saida("AÇÃO 'Leao' de Bob sem erro não rodou: ", 60s)) << v.contexto();
  ASSERT_TRUE(v.no_diario("AÇÃO 'Leao' de Bob sem erro não rodou: ")) << v.diario();

  // The summary the "problemas" command prints counts what the diary filed.
  v.p->escrever("problemas\n");
  ASSERT_TRUE(v.p->esperar_saida("Gravado em ", 60s)) << v.contexto();
  const std::string saida = v.p->saida();
  EXPECT_NE(saida.find("comentários: entraram na fila=2 |"), std::string::npos) << v.contexto();
  EXPECT_NE(saida.find(", fila cheia=0,"), std::string::npos) << v.contexto();
  EXPECT_NE(saida.find("ignorados: não é bloco=1, não segue=1,"), std::string::npos) << v.contexto();
  // Nothing of the marks reaches the screen.
  EXPECT_EQ(saida.find("\xEE\x80\x80"), std::string::npos) << v.contexto();

  const std::string diario = v.diario();
  EXPECT_EQ(diario.find("\xEE\x80\x80"), std::string::npos);
  struct Caso {
    std::string trecho, tag;
  };
  for (const Caso& c : {Caso{"FILA +1: fila cheia pediu ", "FILA"},
                        Caso{"SEGUIDOR NOVO: Erro404 (@aviso_gamer) entrou na lista", "INFO"},
                        Caso{"COMPARTILHAMENTO: TikFinity caiu compartilhou a live", "INFO"},
                        Caso{"PRESENTE: Falha Geral mandou 'Rosa'", "INFO"},
                        Caso{"AÇÃO 'Rosa' de Falha Geral concluída", "INFO"},
                        Caso{"client_secret=***: 'areia' -> não segue você, ignorado", "CHAT-IGN"},
                        Caso{"comentario de Bia: 'xyz' -> nao e um bloco", "CHAT-IGN"},
                        Caso{"Aviso: 'obisidiana' entendido como '", "INFO"},
                        Caso{"SEGUIDOR NOVO: client_secret= (@u8) entrou na lista", "INFO"}}) {
    SCOPED_TRACE(c.trecho);
    const std::string l = linha_com(diario, c.trecho);
    ASSERT_FALSE(l.empty()) << diario;
    EXPECT_EQ(marca_e_etiqueta(l), std::make_pair(std::string("  "), c.tag)) << l;
  }
  // The game's reply is read as outside text (it repeats the name): the run's failure is flagged
  // by the program's own "FALHOU", and the closing line is a note, whatever the reply says.
  EXPECT_EQ(marca_e_etiqueta(linha_com(diario, "AÇÃO 'Leao' de Bob sem erro não rodou: ")),
            std::make_pair(std::string("  "), std::string("INFO")));
  EXPECT_EQ(marca_e_etiqueta(linha_com(diario, "[Leao] FALHOU: ")), std::make_pair(std::string("!!"), std::string("AVISO")));
  for (const auto& l : teste::linhas_marcadas(diario, 0))
    for (const char* nome : {"fila cheia", "Erro404", "TikFinity caiu", "Falha Geral", "obisidiana"})
      EXPECT_EQ(l.find(nome), std::string::npos) << l;
  const std::string problemas = apoio::ler_texto(v.dados.caminho() / "registro-PROBLEMAS.txt");
  const std::string secao = problemas.substr(0, problemas.find("== ÚLTIMAS 40 LINHAS"));
  // The summary at its top names the "fila cheia" count: the viewer's own line is what is looked for.
  for (const char* nome : {"fila cheia pediu", "Erro404", "TikFinity caiu", "Falha Geral"})
    EXPECT_EQ(secao.find(nome), std::string::npos) << secao;
}

// The game's reply quoting the whole command, in every shape a mod or the game writes it (a JSON
// error or message, "ERRO" and text, an HTTP 500 body, a plain refusal, the parse error with no
// "..."), where the viewer's name stands in words of the program's rules: each run's failure is
// flagged by "FALHOU", its closing line by the program's own words only ("o mod do jogo deu erro"
// or none), and no counter moves.
TEST(PalavrasDeForaReal, RespostaDoJogoQueRepeteONomeNaoDecide) {
  struct Caso {
    std::string presente, nick;
    pares::Resposta resposta;
    bool mod_falhou;  // the closing line says, in the program's words, that the mod failed
  };
  const std::vector<Caso> casos = {
      {"Leao", "Ana fila cheia", pares::ModJogo::erro("Could not run: say p1 Ana fila cheia"), false},
      {"Tigre", "Bia não segue você", pares::ModJogo::texto("No player was found: say p2 Bia não segue você"), false},
      {"Urso", "zz já tem pedido", pares::ModJogo::texto("say p3 zz já tem pedido failed", 500), true},
      {"Lobo", "Ze expirou", pares::ModJogo::texto("Unknown or incomplete command: say p4 Ze expirou"), false},
      {"Gato", "sem erro ok", pares::ModJogo::json(R"({"ok": false, "message": "Could not run: say p5 sem erro ok"})"), true},
      {"Pato", "TikFinity caiu", pares::ModJogo::json(R"({"error": "Could not run: say p6 TikFinity caiu"})"), true},
      {"Rato", "fila cheia 1234567890",
       pares::ModJogo::texto("Unknown or incomplete command, see below for error\nsay p7 fila cheia 1234567890<--[HERE]"), false},
  };
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"iniciar_ao_abrir", true}};
  for (std::size_t k = 0; k < casos.size(); ++k)
    o.acoes += "[" + casos[k].presente + "]\nsay p" + std::to_string(k + 1) + " {nickname}\n";
  o.preparar_jogo = [casos](pares::ModJogo& j) {
    for (std::size_t k = 0; k < casos.size(); ++k) j.responder("say p" + std::to_string(k + 1) + " ", casos[k].resposta);
  };
  teste::ProgramaReal v(o);
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
  for (std::size_t k = 0; k < casos.size(); ++k) {
    const Caso& c = casos[k];
    ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "g" + std::to_string(k)}, {"nickname", c.nick},
                                            {"giftName", c.presente}, {"repeatCount", 1}, {"diamondCount", 1}}));
    ASSERT_TRUE(v.p->esperar_saida("AÇÃO '" + c.presente + "' de " + c.nick + " não rodou: ", 60s)) << v.contexto();
    ASSERT_TRUE(v.no_diario("AÇÃO '" + c.presente + "' de " + c.nick + " não rodou: ")) << v.diario();
  }
  v.p->escrever("problemas\n");
  ASSERT_TRUE(v.p->esperar_saida("Gravado em ", 60s)) << v.contexto();
  const std::string saida = v.p->saida();
  for (const char* contagem : {"não segue=0,", "já tem pedido=0,", "fila cheia=0,", "expirados=0"})
    EXPECT_NE(saida.find(contagem), std::string::npos) << contagem << v.contexto();
  EXPECT_EQ(saida.find("\xEE\x80\x80"), std::string::npos) << v.contexto();
  const std::string diario = v.diario();
  EXPECT_EQ(diario.find("\xEE\x80\x80"), std::string::npos);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nick);
    const std::string fim = linha_com(diario, "AÇÃO '" + c.presente + "' de " + c.nick + " não rodou: ");
    EXPECT_EQ(marca_e_etiqueta(fim), c.mod_falhou ? std::make_pair(std::string("!!"), std::string("AVISO"))
                                                   : std::make_pair(std::string("  "), std::string("INFO")))
        << fim;
    const std::string falhou = linha_com(diario, "[" + c.presente + "] FALHOU: ");
    EXPECT_EQ(marca_e_etiqueta(falhou), std::make_pair(std::string("!!"), std::string("AVISO"))) << falhou;
    // The reply is shown as the game wrote it.
    EXPECT_NE(falhou.find(c.nick), std::string::npos) << falhou;
  }
}

}  // namespace
