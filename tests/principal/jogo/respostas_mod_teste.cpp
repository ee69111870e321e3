// The three readers of a game reply, side by side on the same replies: they differ on purpose.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apoio/codificacoes.hpp"
#include "principal/jogo/respostas_mod.hpp"

namespace {

using principal::_resp_ok;
using principal::falha_na_acao;
using principal::resposta_mod;
using Resp = std::optional<std::string>;

struct CasoRespostaMod {
  Resp out;
  std::string classe, texto;
  bool ok, ok_precisa, falha_acao;
};

TEST(RespostasMod, ClassesEJulgamentos) {
  const CasoRespostaMod casos[] = {
      {std::nullopt, "sem_resposta", "o Minecraft não respondeu", false, false, true},
      {"  OK 2  ", "aconteceu", "", true, true, false},
      {"OK 0,0,3", "aconteceu", "", true, true, false},
      {"OK 0", "nao_aconteceu", "", true, false, false},
      {"OK 0,0", "nao_aconteceu", "", true, false, false},
      {"OK 00,99999999999999999999999", "aconteceu", "", true, true, false},
      {"OK", "ok", "", true, true, false},
      {"OK 3 entidades", "ok", "", true, true, false},
      {"", "ok", "", true, true, false},
      {"ERRO", "erro", "comando com erro", false, false, true},
      {"ERRO   sem permissão ", "erro", "sem permissão", false, false, true},
      {"SEM_JOGADOR ninguém", "sem_jogador", "não tem ninguém no mundo", false, false, true},
      {"SEM_MUNDO", "sem_mundo", "nenhum mundo aberto", false, false, true},
      {"TEMPO", "sem_resposta", "o jogo demorou demais para responder", false, false, true},
      {"Teleported Steve to 1.0, 2.0, 3.0", "ok", "", true, true, false},
      {"Unknown or incomplete command", "ok", "", false, false, true},
      // The cage's reader also refuses this; the action report does not count it as a failure.
      {"No entity was found", "ok", "", false, false, false},
      // The mod's own error status: the command did not run, in every reader.
      {"HTTP 500 erro: quebrou", "ok", "", false, false, true},
      {"resposta com HTTP no meio", "ok", "", true, true, false},
      // Prefix tests are made on the trimmed text, case-sensitive.
      {"  ERRO x", "erro", "x", false, false, false},
      {"erro minúsculo", "ok", "", true, true, false},
      // A reply in UTF-16 or Latin-1 is read as its text; bytes that are not text and a document that
      // says it failed did not run (the class tells no more, as for the mod's HTTP status).
      {apoio::utf16("No player was found", apoio::Ordem::le, true), "ok", "", false, false, true},
      {apoio::utf16("ERRO sem permissão", apoio::Ordem::be, false), "erro", "sem permissão", false, false, true},
      {apoio::utf16("OK 0", apoio::Ordem::le, false), "nao_aconteceu", "", true, false, false},
      {apoio::latin1("Você não tem permissão para usar este comando"), "ok", "", false, false, true},
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01", 12), "ok", "", false, false, true},
      {"{\"status\":\"failed\"}", "ok", "", false, false, true},
      {"{\"success\":false,\"message\":\"mundo fechado\"}", "ok", "", false, false, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.out ? testing::PrintToString(*c.out) : std::string("(nada)"));
    auto r = resposta_mod(c.out);
    EXPECT_EQ(r.classe, c.classe);
    EXPECT_EQ(r.texto, c.texto);
    EXPECT_EQ(_resp_ok(c.out), c.ok);
    EXPECT_EQ(_resp_ok(c.out, true), c.ok_precisa);
    EXPECT_EQ(falha_na_acao(c.out), c.falha_acao);
  }
}

}  // namespace
