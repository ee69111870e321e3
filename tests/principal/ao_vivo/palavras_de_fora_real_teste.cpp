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
  for (const std::string& trecho : {std::string("AÇÃO 'Leao' de Bob sem erro não rodou: "), std::string("[Leao] FALHOU: ")}) {
    const std::string l = linha_com(diario, trecho);
    EXPECT_EQ(marca_e_etiqueta(l), std::make_pair(std::string("!!"), std::string("AVISO"))) << l;
  }
  for (const auto& l : teste::linhas_marcadas(diario, 0))
    for (const char* nome : {"fila cheia", "Erro404", "TikFinity caiu", "Falha Geral", "obisidiana"})
      EXPECT_EQ(l.find(nome), std::string::npos) << l;
  const std::string problemas = apoio::ler_texto(v.dados.caminho() / "registro-PROBLEMAS.txt");
  const std::string secao = problemas.substr(0, problemas.find("== ÚLTIMAS 40 LINHAS"));
  // The summary at its top names the "fila cheia" count: the viewer's own line is what is looked for.
  for (const char* nome : {"fila cheia pediu", "Erro404", "TikFinity caiu", "Falha Geral"})
    EXPECT_EQ(secao.find(nome), std::string::npos) << secao;
}

}  // namespace
