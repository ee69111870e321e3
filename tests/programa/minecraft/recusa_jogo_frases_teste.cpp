// The mod's HTTP failure as a card shows it: the status in words, and the body only when it says
// more than the protocol's stock phrase, whatever its case.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apoio/codificacoes.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace {

namespace mc = programa::minecraft;

struct CasoFrase {
  std::string resposta;
  std::string texto;
};

TEST(RecusaJogoFrases, FraseDoProtocoloNaoApareceNoCartao) {
  const CasoFrase casos[] = {
      {"HTTP 429 erro: Too Many Requests", "o mod do jogo deu erro (HTTP 429)"},
      {"HTTP 429 erro: too many requests", "o mod do jogo deu erro (HTTP 429)"},
      {"HTTP 409 erro: Conflict", "o mod do jogo deu erro (HTTP 409)"},
      {"HTTP 501 erro: Not Implemented", "o mod do jogo deu erro (HTTP 501)"},
      {"HTTP 422 erro: Unprocessable Entity", "o mod do jogo deu erro (HTTP 422)"},
      {"HTTP 413 erro: Payload Too Large", "o mod do jogo deu erro (HTTP 413)"},
      {"HTTP 503 erro: SERVICE UNAVAILABLE", "o mod do jogo deu erro (HTTP 503)"},
      {"HTTP 404 erro: Not Found",
       "o mod do jogo não tem esse pedido (HTTP 404): confira o endereço do jogo na aba Conexão"},
      // The mod's internals stay in the diary: JSON, a Java exception, a stack trace.
      {"HTTP 500 erro: {\"error\":\"java.lang.NullPointerException: Cannot invoke \\\"Level.getBlockState\\\"\"}",
       "o mod do jogo deu erro (HTTP 500)"},
      {"HTTP 500 erro: [\"falhou\"]", "o mod do jogo deu erro (HTTP 500)"},
      {"HTTP 500 erro: java.util.ConcurrentModificationException", "o mod do jogo deu erro (HTTP 500)"},
      {"HTTP 500 erro: Internal error\n\tat com.exemplo.Api.handle(Api.java:42)", "o mod do jogo deu erro (HTTP 500)"},
      {"HTTP 400 erro: kotlin.KotlinNullPointerException", "o mod do jogo deu erro (HTTP 400)"},
      {"HTTP 500 erro: IllegalStateException: world closed", "o mod do jogo deu erro (HTTP 500)"},
      // A body that says more than the phrase stays.
      {"HTTP 500 erro: o servidor ainda está abrindo o mundo", "o mod do jogo deu erro (HTTP 500): o servidor ainda está abrindo o mundo"},
  };
  for (const auto& c : casos) {
    const auto r = mc::recusa_do_jogo(c.resposta);
    ASSERT_TRUE(r) << c.resposta;
    EXPECT_EQ(r->de, mc::DeQuem::mod) << c.resposta;
    EXPECT_EQ(r->texto, c.texto) << c.resposta;
    EXPECT_EQ(mc::resposta_em_palavras(c.resposta), c.texto) << c.resposta;
  }
}

// The game's refusal behind a byte-order mark or control bytes is still a refusal, shown in the
// game's words without them.
TEST(RecusaJogoFrases, MarcaEControlesAntesDaRecusa) {
  using namespace std::string_literals;
  for (const std::string& antes : {"\xEF\xBB\xBF"s, "\x1b"s, "\x00\x01"s, "\xEF\xBB\xBF\x07 \xEF\xBB\xBF"s, "\x7f\t"s}) {
    const auto r = mc::recusa_do_jogo(antes + "No player was found\x1b\x00"s);
    ASSERT_TRUE(r) << antes.size();
    EXPECT_EQ(r->de, mc::DeQuem::jogo);
    EXPECT_EQ(r->texto, "No player was found") << antes.size();
  }
  EXPECT_FALSE(mc::recusa_do_jogo(std::string("\xEF\xBB\xBFOK 3")));
}

// The game's refusal in any case or language, after a line that ran, in colour or wrapped in a
// document, is a refusal shown in the game's words; the mod's internals (a web page, a Java class
// and its source line, an exception after ERRO) are not shown.
TEST(RecusaJogoFrases, RecusaEmQualquerLinhaCaixaOuDocumento) {
  using namespace std::string_literals;
  struct Caso {
    std::string resposta;
    std::optional<mc::DeQuem> de;  // none: the command ran
    std::string texto;
  };
  const Caso casos[] = {
      {"no player was found", mc::DeQuem::jogo, "no player was found"},
      {"NO PLAYER WAS FOUND", mc::DeQuem::jogo, "NO PLAYER WAS FOUND"},
      {"Nenhum jogador foi encontrado", mc::DeQuem::jogo, "Nenhum jogador foi encontrado"},
      {"Unable to summon entity", mc::DeQuem::jogo, "Unable to summon entity"},
      {"Can't give more than 6400 of [Diamond]", mc::DeQuem::jogo, "Can't give more than 6400 of [Diamond]"},
      {"That position is out of this world!", mc::DeQuem::jogo, "That position is out of this world!"},
      {"Gave 1 [Stone] to Streamer01\nNo player was found", mc::DeQuem::jogo, "No player was found"},
      {"Executed 1 command\r\nUnknown or incomplete command, see below for error\n...at<--[HERE]", mc::DeQuem::jogo,
       "Unknown or incomplete command, see below for error\n...at<--[HERE]"},
      {"{\"result\":\"No player was found\"}", mc::DeQuem::jogo, "No player was found"},
      {"\x1b[31mNo player was found\x1b[0m", mc::DeQuem::jogo, "No player was found"},
      // The game's own colour codes, before and inside the refusal.
      {"\xC2\xA7" "cNo player was found", mc::DeQuem::jogo, "No player was found"},
      {"\xC2\xA7l\xC2\xA7" "cUnknown or incomplete command\xC2\xA7r", mc::DeQuem::jogo, "Unknown or incomplete command"},
      {"Gave 1 [Stone]\n\xC2\xA7" "cNenhum jogador foi encontrado", mc::DeQuem::jogo, "Nenhum jogador foi encontrado"},
      // Refusals of the item and fill commands, in each of the game's languages read.
      {"No targets accepted item into slot armor.head", mc::DeQuem::jogo, "No targets accepted item into slot armor.head"},
      {"Too many blocks in the specified area (maximum 32768, specified 40000)", mc::DeQuem::jogo,
       "Too many blocks in the specified area (maximum 32768, specified 40000)"},
      {"Muitos blocos na área especificada (máximo 32768, especificado 40000)", mc::DeQuem::jogo,
       "Muitos blocos na área especificada (máximo 32768, especificado 40000)"},
      {"Demasiados bloques en el área especificada", mc::DeQuem::jogo, "Demasiados bloques en el área especificada"},
      {"Nenhum alvo aceitou o item", mc::DeQuem::jogo, "Nenhum alvo aceitou o item"},
      {"ERRO java.lang.NullPointerException: Cannot invoke \"Entity.getX()\"", mc::DeQuem::jogo, "o jogo deu erro"},
      {"{\"success\":false,\"error\":\"java.lang.NullPointerException\"}", mc::DeQuem::mod, "o mod do jogo deu erro"},
      {"HTTP 502 erro: <!DOCTYPE html><title>502 Bad Gateway</title>nginx", mc::DeQuem::mod,
       "o mod do jogo deu erro (HTTP 502)"},
      {"HTTP 500 erro: \x01\x02<html>oops</html>", mc::DeQuem::mod, "o mod do jogo deu erro (HTTP 500)"},
      {"HTTP 500 erro: Server error: NPE at ServerPlayer.getX(ServerPlayer.java:120)", mc::DeQuem::mod,
       "o mod do jogo deu erro (HTTP 500)"},
      {"HTTP 500 erro: Internal error: com.example.Handler$Failure@4c266e", mc::DeQuem::mod,
       "o mod do jogo deu erro (HTTP 500)"},
      {"HTTP 407 erro: Proxy Authentication Required", mc::DeQuem::mod, "o mod do jogo deu erro (HTTP 407)"},
      // A router's or another program's page answering 200 where the mod should be.
      {"<!DOCTYPE html><html><head><title>TP-Link Login</title></head><body>192.168.0.1</body></html>",
       mc::DeQuem::mod, "o endereço do jogo respondeu uma página da web, não o mod: confira o endereço do jogo na aba Conexão"},
      {"\xEF\xBB\xBF<HTML><BODY>Error 1020</BODY></HTML>", mc::DeQuem::mod,
       "o endereço do jogo respondeu uma página da web, não o mod: confira o endereço do jogo na aba Conexão"},
      // Replies of commands that ran.
      {"<3 obrigado", std::nullopt, ""},
      {"OK 3", std::nullopt, ""},
      {"Gave 1 [Stone] to Streamer01", std::nullopt, ""},
      {"Summoned new Wolf\nSummoned new Wolf", std::nullopt, ""},
      {"\xC2\xA7" "aGave 1 [Stone] to Streamer01", std::nullopt, ""},
      {"{\"name\":\"FakeMod\",\"version\":\"1.20.1\"}", std::nullopt, ""},
  };
  for (const auto& c : casos) {
    const auto r = mc::recusa_do_jogo(c.resposta);
    ASSERT_EQ(r.has_value(), c.de.has_value()) << c.resposta;
    if (!r) continue;
    EXPECT_EQ(r->de, *c.de) << c.resposta;
    EXPECT_EQ(r->texto, c.texto) << c.resposta;
  }
}

// A refusal told once is the same refusal when the mod only changes a number in it (a time, a
// count): the key that tells one from another leaves the numbers out.
TEST(RecusaJogoFrases, NumerosNaoFazemOutraRecusa) {
  EXPECT_EQ(mc::chave_da_recusa("ERRO comando falhou (pedido 12)"), mc::chave_da_recusa("ERRO comando falhou (pedido 130)"));
  EXPECT_EQ(mc::chave_da_recusa("HTTP 500 erro: {\"timestamp\":\"2026-12-31T21:00:01\"}"),
            mc::chave_da_recusa("HTTP 500 erro: {\"timestamp\":\"2026-12-31T21:05:09\"}"));
  EXPECT_NE(mc::chave_da_recusa("No player was found"), mc::chave_da_recusa("Unknown item 'x'"));
}

}  // namespace

namespace {

// A long refusal in Portuguese or Spanish is cut whole characters at a time: the card and the
// console never show half a "ç".
TEST(RecusaJogoFrases, CorteLongoNaoPartePalavraAcentuada) {
  const std::string cabeca = "Comando desconhecido ou incompleto, veja o erro abaixo\n";
  for (std::size_t extra = 0; extra < 4; ++extra) {
    const std::string resposta = cabeca + std::string(extra, 'x') + [] {
      std::string s;
      for (int i = 0; i < 120; ++i) s += "ç";
      return s;
    }() + "<--[AQUI]";
    const auto r = mc::recusa_do_jogo(resposta);
    ASSERT_TRUE(r) << extra;
    EXPECT_TRUE(nucleo::utf8_valido(r->texto)) << r->texto;
    EXPECT_EQ(resposta.rfind(r->texto, 0), 0u) << r->texto;
    EXPECT_GT(r->texto.size(), cabeca.size()) << r->texto;
  }
}

}  // namespace

namespace {

// A reply that began and stopped halfway is told as such on every reader, never as the game's
// silence nor as a refusal of the game's.
TEST(RecusaJogoFrases, RespostaCortadaNaoEhSilencioNemRecusa) {
  const std::string texto = "a resposta do jogo veio cortada (o comando pode ter rodado)";
  for (const std::string resposta : {"CORTADA a resposta veio cortada (partial message)",
                                     "CORTADA a conexão caiu antes da resposta: give Ana diamond 1",
                                     "CORTADA o tempo acabou (timed out: nada recebido em 3000 ms)", "CORTADA"}) {
    SCOPED_TRACE(resposta);
    const auto r = mc::recusa_do_jogo(resposta);
    ASSERT_TRUE(r);
    EXPECT_NE(r->de, mc::DeQuem::jogo);  // no "o jogo recusou" before it
    EXPECT_EQ(r->texto, texto);
    EXPECT_EQ(r->frase(), texto);
    EXPECT_EQ(mc::motivo_da_resposta(resposta), texto);
    EXPECT_EQ(mc::resposta_em_palavras(resposta), texto);
  }
  EXPECT_EQ(mc::recusa_do_jogo(std::nullopt)->texto, "o jogo não respondeu");
}

// A bad byte of the game's reply (at the end of a refusal, a character cut in the middle by the
// game, or the U+FFFD the channel put in its place) is dropped from what a card shows.
TEST(RecusaJogoFrases, BytesInvalidosNaoViramSimbolo) {
  using namespace std::string_literals;
  struct Caso {
    std::string resposta;
    std::string texto;  // what recusa_do_jogo and motivo_da_resposta show
  };
  const Caso casos[] = {
      {"Unknown item 'maçã'\xFF", "Unknown item 'maçã'"},
      {"Unknown item 'ma\xC3", "Unknown item 'ma"},
      {"Unknown item 'ma\xE2\x82", "Unknown item 'ma"},
      {"Unknown item 'ma\xEF\xBF\xBD'", "Unknown item 'ma'"},
      {"Nenhum jogador foi encontrado \xF0\x9F", "Nenhum jogador foi encontrado"},
      {"ERRO não achei o jogador\xC3", "não achei o jogador"},
      {"ERRO não achei \xED\xA0\x80o jogador", "não achei o jogador"},
      {"HTTP 500 erro: o mundo está fechand\xC3", "o mod do jogo deu erro (HTTP 500): o mundo está fechand"},
      {"{\"error\":\"Unknown item 'p\xC3\xA3\xC3'\"}", "Unknown item 'pã'"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resposta);
    const auto r = mc::recusa_do_jogo(c.resposta);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->texto, c.texto);
    const std::string motivo = mc::motivo_da_resposta(c.resposta);
    EXPECT_TRUE(nucleo::utf8_valido(motivo)) << motivo;
    EXPECT_EQ(motivo.find("\xEF\xBF\xBD"), std::string::npos) << motivo;
  }
  // A refusal cut by the card's own length inside the run of accents still ends on a whole letter.
  std::string longa = "Unknown item '";
  for (int i = 0; i < 200; ++i) longa += "ç";
  longa.back() = '\xC3';  // the game's reply itself ends inside a character
  for (std::size_t n : {20u, 160u, 200u, 400u}) {
    const std::string m = mc::motivo_da_resposta(longa, n);
    EXPECT_TRUE(nucleo::utf8_valido(m)) << n;
    EXPECT_EQ(m.find("\xEF\xBF\xBD"), std::string::npos) << n;
    EXPECT_EQ(longa.rfind(m, 0), 0u) << n;
  }
}

}  // namespace

namespace {

// A reply in UTF-16 or Latin-1 is read as its text: a refusal in it is a refusal, shown in the
// game's words with their accents, and a reply of a command that ran still ran and reads as its
// words. Bytes that are not text, and a document of the mod's that says it failed, are the mod's
// failure.
TEST(RecusaJogoFrases, RespostaEmOutraCodificacaoOuQueNaoEhTexto) {
  using namespace std::string_literals;
  using apoio::Ordem;
  using apoio::latin1;
  using apoio::utf16;
  const std::string nao_texto =
      "o endereço do jogo respondeu algo que não é texto: confira o endereço do jogo na aba Conexão";
  struct Caso {
    std::string resposta;
    std::optional<mc::DeQuem> de;  // none: the command ran
    std::string texto;             // the refusal's text (also motivo_da_resposta's)
    std::string palavras;          // what a console line shows (resposta_em_palavras)
  };
  const Caso casos[] = {
      // UTF-16, each byte order, with and without the mark; the refusal on a later line, in capitals,
      // inside a document, with accents; the program's own codes.
      {utf16("No player was found", Ordem::le, true), mc::DeQuem::jogo, "No player was found", "No player was found"},
      {utf16("Gave 1 [Stone] to Streamer01\r\nNo player was found", Ordem::le, false), mc::DeQuem::jogo,
       "No player was found", "Gave 1 [Stone] to Streamer01\r\nNo player was found"},
      {utf16("NO PLAYER WAS FOUND", Ordem::be, true), mc::DeQuem::jogo, "NO PLAYER WAS FOUND", "NO PLAYER WAS FOUND"},
      {utf16("{\"message\":\"No player was found\"}", Ordem::be, false), mc::DeQuem::jogo, "No player was found",
       "No player was found"},
      {utf16("Você não tem permissão para usar este comando", Ordem::le, true), mc::DeQuem::jogo,
       "Você não tem permissão para usar este comando", "Você não tem permissão para usar este comando"},
      {utf16("SEM_JOGADOR", Ordem::le, false), mc::DeQuem::jogo, "o jogador não está no mundo", "SEM_JOGADOR"},
      {utf16("ERRO mundo fechado", Ordem::be, true), mc::DeQuem::jogo, "mundo fechado", "ERRO mundo fechado"},
      {utf16("{\"ok\":false}", Ordem::le, true), mc::DeQuem::mod, "o mod do jogo deu erro", "o mod do jogo deu erro"},
      {utf16("Gave 1 [Stone] to Streamer01", Ordem::le, true), std::nullopt, "", "Gave 1 [Stone] to Streamer01"},
      {utf16("OK 3", Ordem::be, false), std::nullopt, "", "OK 3"},
      {utf16("Você recebeu 1 [Maçã]", Ordem::be, true), std::nullopt, "", "Você recebeu 1 [Maçã]"},
      // Latin-1: a refusal with accents, on a later line, inside a document; a reply that ran.
      {latin1("Você não tem permissão para usar este comando"), mc::DeQuem::jogo,
       "Você não tem permissão para usar este comando", "Você não tem permissão para usar este comando"},
      {latin1("Gave 1 [Stone]\nNo se ha encontrado ningún jugador"), mc::DeQuem::jogo,
       "No se ha encontrado ningún jugador", "Gave 1 [Stone]\nNo se ha encontrado ningún jugador"},
      {latin1("{\"error\":\"Você não tem permissão\"}"), mc::DeQuem::jogo, "Você não tem permissão",
       "Você não tem permissão"},
      {latin1("Jogador teleportado para a posição 1, 64, 2"), std::nullopt, "",
       "Jogador teleportado para a posição 1, 64, 2"},
      // Its last letter accented: a one-byte letter like the others, not a character cut short.
      {latin1("Comando desconhecido: não segue você"), mc::DeQuem::jogo, "Comando desconhecido: não segue você",
       "Comando desconhecido: não segue você"},
      // Bytes that are not text: a picture, bytes the channel could not read, zeros inside.
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"s, mc::DeQuem::mod, nao_texto, nao_texto},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01"s, mc::DeQuem::mod, nao_texto, nao_texto},
      {"\xEF\xBF\xBD\x03\xEF\xBF\xBD\xEF\xBF\xBDx\x05\xEF\xBF\xBD\x1f", mc::DeQuem::mod, nao_texto, nao_texto},
      {"OK\0\0\x01\0\x02\0\0\x03 1"s, mc::DeQuem::mod, nao_texto, nao_texto},
      // A zero in front, which the card's reading drops, before bytes that would read as Latin-1.
      {"\0]\xFE \xC3" "a"s, mc::DeQuem::mod, nao_texto, nao_texto},
      // A document of the mod's that says it failed, in any case, behind a mark: its message when it
      // is words, never its internals.
      {"{\"status\":\"failed\"}", mc::DeQuem::mod, "o mod do jogo deu erro", "o mod do jogo deu erro"},
      {"{\"ok\":false}", mc::DeQuem::mod, "o mod do jogo deu erro", "o mod do jogo deu erro"},
      {"{\"success\":false,\"message\":\"o mundo ainda está carregando\"}", mc::DeQuem::mod,
       "o mod do jogo deu erro: o mundo ainda está carregando", "o mod do jogo deu erro: o mundo ainda está carregando"},
      {"{\"result\":\"failure\"}", mc::DeQuem::mod, "o mod do jogo deu erro", "o mod do jogo deu erro"},
      {"{ \"Status\" : \"FAILED\", \"message\": \"java.lang.IllegalStateException: x\" }", mc::DeQuem::mod,
       "o mod do jogo deu erro", "o mod do jogo deu erro"},
      {"{\"ok\":\"false\",\"reason\":\"Command blocked by the server\"}", mc::DeQuem::mod,
       "o mod do jogo deu erro: Command blocked by the server", "o mod do jogo deu erro: Command blocked by the server"},
      {"\xEF\xBB\xBF{\"status\":\"falhou\"}\n", mc::DeQuem::mod, "o mod do jogo deu erro", "o mod do jogo deu erro"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.resposta));
    const auto r = mc::recusa_do_jogo(c.resposta);
    EXPECT_EQ(r.has_value(), c.de.has_value());
    if (r && c.de) {
      EXPECT_EQ(r->de, *c.de);
      EXPECT_EQ(r->texto, c.texto);
      EXPECT_EQ(mc::motivo_da_resposta(c.resposta), c.texto);
    }
    EXPECT_EQ(mc::resposta_em_palavras(c.resposta), c.palavras);
  }
}

}  // namespace

namespace {

// Every form a mod's failure takes in a reply the game channel calls answered: a one-byte
// encoding or one mixed with UTF-8, a document that says it failed in numbers or in an object
// inside it, a Java exception, a page or an XML document behind a line of text; and the replies
// of commands that ran which look close to them.
TEST(RecusaJogoFrases, FalhaDoModEmQualquerForma) {
  using namespace std::string_literals;
  using apoio::latin1;
  using apoio::windows1252;
  const std::string pagina =
      "o endereço do jogo respondeu uma página da web, não o mod: confira o endereço do jogo na aba Conexão";
  const std::string nao_texto =
      "o endereço do jogo respondeu algo que não é texto: confira o endereço do jogo na aba Conexão";
  const std::string erro = "o mod do jogo deu erro";
  struct Caso {
    std::string resposta;
    std::optional<mc::DeQuem> de;  // none: the command ran
    std::string texto;
  };
  const Caso casos[] = {
      {windows1252("Você não tem permissão para usar “give”"), mc::DeQuem::jogo,
       "Você não tem permissão para usar “give”"},
      {windows1252("Nenhum jogador foi encontrado – confira o nome"), mc::DeQuem::jogo,
       "Nenhum jogador foi encontrado – confira o nome"},
      {"Gave 1 [Maçã] to Streamer01\n" + latin1("Você não tem permissão"), mc::DeQuem::jogo, "Você não tem permissão"},
      {windows1252("Jogador “Ana” teleportado para a posição 1, 64, 2"), std::nullopt, ""},
      {"\x01\x02\x93\xE3\x7f\x05" "abc\x06\x07", mc::DeQuem::mod, nao_texto},
      {"{\"data\":{\"ok\":false}}", mc::DeQuem::mod, erro},
      {"{\"status\":500}", mc::DeQuem::mod, erro},
      {"{\"status\":\"500\",\"message\":\"mundo fechado\"}", mc::DeQuem::mod, erro + ": mundo fechado"},
      {"{\"ok\":0}", mc::DeQuem::mod, erro},
      {"{\"code\":1,\"message\":\"Player offline\"}", mc::DeQuem::mod, erro + ": Player offline"},
      {"{\"result\":false}", mc::DeQuem::mod, erro},
      {"{\"success\":\"no\"}", mc::DeQuem::mod, erro},
      {"{\"error\":{\"message\":\"Command blocked\"}}", mc::DeQuem::mod, erro + ": Command blocked"},
      {"[{\"ok\":false,\"message\":\"mundo fechado\"}]", mc::DeQuem::mod, erro + ": mundo fechado"},
      {"{\"error\":\"boom\"", mc::DeQuem::mod, erro},
      {"{\"ok\":true,\"error\":null}", std::nullopt, ""},
      {"{\"status\":200,\"output\":\"Gave 1 [Stone] to Streamer01\"}", std::nullopt, ""},
      {"{\"code\":0,\"data\":{\"output\":\"Summoned new Wolf\"}}", std::nullopt, ""},
      {"{\"ok\":true,\"data\":{\"ok\":false}}", std::nullopt, ""},
      {"{\"errors\":[]}", std::nullopt, ""},
      {"java.lang.IllegalStateException: Not on the server thread", mc::DeQuem::mod, erro},
      {"Exception in thread \"Server thread\" java.lang.NullPointerException", mc::DeQuem::mod, erro},
      {"kotlin.NotImplementedError", mc::DeQuem::mod, erro},
      {"Gave 1 [Stone] to Streamer01\n\tat net.minecraft.server.Foo.bar(Foo.java:12)", mc::DeQuem::mod, erro},
      {"com.mojang.brigadier.exceptions.CommandSyntaxException: Unknown item 'minecraft:xyz'", mc::DeQuem::jogo,
       "Unknown item 'minecraft:xyz'"},
      {"Summoned new NullPointerException", std::nullopt, ""},
      {"Teleported Streamer01 to 1.0, 64.0, 2.0", std::nullopt, ""},
      {"An unexpected error occurred trying to execute that command", mc::DeQuem::jogo,
       "An unexpected error occurred trying to execute that command"},
      {"Failed to execute command 'give'", mc::DeQuem::jogo, "Failed to execute command 'give'"},
      {"Error\n<!DOCTYPE html><html><body>Bad Gateway</body></html>", mc::DeQuem::mod, pagina},
      {"<?xml version=\"1.0\"?><error><code>403</code><message>Forbidden</message></error>", mc::DeQuem::mod, pagina},
      {"<Streamer01> oi", std::nullopt, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.resposta));
    const auto r = mc::recusa_do_jogo(c.resposta);
    ASSERT_EQ(r.has_value(), c.de.has_value());
    if (!r) continue;
    EXPECT_EQ(r->de, *c.de);
    EXPECT_EQ(r->texto, c.texto);
  }
  // A one-byte reply that ran reads in whole characters on a console line; a refusal the mod
  // wrapped in its internals reads as the refusal alone.
  EXPECT_EQ(mc::resposta_em_palavras(windows1252("Jogador “Ana” teleportado")), "Jogador “Ana” teleportado");
  EXPECT_EQ(mc::resposta_em_palavras("com.mojang.brigadier.exceptions.CommandSyntaxException: Unknown item 'x'"),
            "Unknown item 'x'");
}

}  // namespace
