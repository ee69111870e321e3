// Replies the game and its mods really write, read by the card: the game's refusals of the fill,
// execute, playsound, effect, enchant, tp and scoreboard commands, a failure in a one-byte
// encoding, inside a document's text or cut short are failures; replies of commands that ran
// whose first word is a viewer's name (a query of that viewer's score or experience) are not.
#include <gtest/gtest.h>

#include <string>

#include "programa/minecraft/recusa_jogo.hpp"

namespace {

namespace mc = programa::minecraft;
using namespace std::string_literals;

TEST(RecusaJogoRespostas, FalhaNuncaEhSucessoNemSucessoFalha) {
  struct Caso {
    std::string resposta;
    bool falhou;
  };
  const Caso casos[] = {
      {"The sound is too far away to be heard", true},
      {"A player is required to run this command here", true},
      {"Only one entity is allowed, but the provided selector allows more than one", true},
      {"Only one player is allowed, but the provided selector allows more than one", true},
      {"Only players may be affected by this command, but the provided selector includes entities", true},
      {"Ana is not holding any item", true},
      {"Found no elements matching Inventory[0]", true},
      {"VOCÊ NÃO TEM PERMISSÃO PARA USAR ESTE COMANDO", true},
      // The game's colour code as Latin-1 writes it.
      {"\xA7" "cNo player was found", true},
      // The mod's own failure: an exception by its short name or after its own words.
      {"NullPointerException: Cannot invoke \"ServerPlayer.getInventory()\"", true},
      {"Error executing command: java.lang.IllegalStateException: Not on the server thread", true},
      // A refusal on the second line of a document's text; a document cut short; UTF-16 cut
      // inside its last character.
      {"{\"output\":\"Gave 1 [Diamond] to Ana\\nNo player was found\"}", true},
      {"{\"success\":false,\"message\":\"mundo fech", true},
      {"\xFF\xFEN\0o\0 \0p\0l\0a\0y\0e\0r\0 \0w\0a\0s\0 \0f\0o\0u\0n\0d"s, true},
      // Replies that only say there was nothing to do, as "Could not set the block": a fill of
      // blocks already in place, a condition not met, an effect not there to clear, a score not
      // set yet (the death watch reads it as zero).
      {"No blocks were filled", false},
      {"Test failed", false},
      {"Test failed, count: 0", false},
      {"Target doesn't have the requested effect", false},
      {"Target has no effects to remove", false},
      {"Can't get value of pontos for Ana; none is set", false},
      // Commands that ran, a viewer's name first.
      {"Invalido_BR has 12 experience levels", false},
      {"Invalid_Player has 5 [pontos]", false},
      {"Expected_Gamer has the following entity data: 20.0f", false},
      {"TEMPO_Real has 5 [pontos]", false},
      {"ERRORgamer has 5 [pontos]", false},
      {"CORTADAS has 3 [pontos]", false},
      {"{\"ok\":true,\"output\":\"Invalid_Player has 5 [pontos]\"}", false},
      {"Invalid has 5 [pontos]", false},
      {"HTTP has 5 [pontos]", false},
      {"SEM_MUNDOS has 1 [pontos]", false},
      // Colour codes of other forms before a refusal: a server's hex colour, a terminal's title
      // and its choice of characters.
      {"\xC2\xA7#ff0000No player was found", true},
      {"\x1b]0;t\x07No player was found", true},
      {"\x1b(BNo player was found", true},
      {"NINGÚN JUGADOR ENCONTRADO", true},
      {"java.lang.NullPointerException : x", true},
      {"CommandSyntaxException: Unknown item 'minecraft:xyz'", true},
      // Documents cut short, followed by more, in single quotes, with a status in words or an
      // exception field; and documents whose error field says there is none.
      {"{\"ok\":false", true},
      {"{\"ok\":false}garbage", true},
      {"{'ok': false}", true},
      {"{\"status\":\"500 Internal Server Error\"}", true},
      {"{\"exception\":\"java.lang.NullPointerException\"}", true},
      {"{\"error\":0}", false},
      {"{\"error\":\"none\"}", false},
      {"{\"output\":\"Gave 1 [Diamond] to Ana\",\"code\":1}", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.resposta));
    const auto r = mc::recusa_do_jogo(c.resposta);
    EXPECT_EQ(r.has_value(), c.falhou) << (r ? r->frase() : std::string("(ran)"));
  }
}

}  // namespace
