// Block rules per dimension, the languages and the new-world options.
#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_comandos.hpp"
#include "principal/blocos/regras_blocos.hpp"

namespace {

using principal::Json;
using principal::LinhaResposta;

// Fixture for the block, language and new-world commands. It puts its own name resolver in front
// of the one in st and builds the long rule line that several tests expect.
class Blocos : public teste_cmd::Mesa {
 protected:
  // The base SetUp runs first because the hook is then placed on the m it prepared. The lambda
  // reads st at call time, so a dictionary swapped later is still used.
  void SetUp() override {
    Mesa::SetUp();
    // The chat's reading, plus a name for the cobweb of the default rules.
    m->resolver_bloco = [this](const std::string& t) -> std::optional<std::string> {
      if (t == "teia") return "cobweb";
      return st->resolver_bloco(t);
    };
  }
  // Builds the whole line for a block. For "pedra" and "stone" with nothing blocked it gives
  // "pedra (stone) → Overworld: liberado, Nether: liberado, End: liberado  [padrão]"; sua changes
  // only the final tag.
  std::string regra(const std::string& nome, const std::string& bid, const char* ow, const char* ne,
                    const char* en, bool sua) {
    return nome + " (" + bid + ") → Overworld: " + ow + ", Nether: " + ne + ", End: " + en +
           (sua ? "  [regra sua]" : "  [padrão]");
  }
};

// A block name with no action word after it only reports the rule.
TEST_F(Blocos, MostraSemMudar) {
  (*this)("bloco pedra");
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {true, regra("pedra", "stone", "liberado", "liberado", "liberado", false)}}));
  EXPECT_TRUE(salvos.empty());
  // The default table's own entries count as rules.
  (*this)("bloco teia");
  // The tag depends on an entry existing, not on its effect: everything is allowed here and it
  // still reads as a rule.
  EXPECT_EQ(textos(), std::vector<std::string>{
                          regra("cobweb", "cobweb", "liberado", "liberado", "liberado", true)});
  (*this)("bloco coisa nenhuma");
  // An unknown block is a logged answer (true), unlike the usage texts, which are only printed.
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{{true, "Não achei o bloco 'coisa nenhuma'."}}));
}

// The command reads one name or id with the vocabulary's resolver, not the chat's: an id typed
// exactly is that block, and "minecraft:" is taken off.
TEST_F(Blocos, NomeLidoPeloVocabulario) {
  m->resolver_bloco = nullptr;  // the program's own
  // The dictionary is a trap on purpose: as a word, "snow" leads to snow_block, while as an id it
  // is a block of its own.
  st->trocar_dicionario(teste_state::dicionario(
      {{"neve", "snow"}, {"bloco de neve", "snow_block"}, {"snow", "snow_block"}, {"dinamite", "tnt"}}));
  (*this)("bloco snow liberar nether");
  ASSERT_EQ(textos().size(), 1u);
  EXPECT_NE(textos()[0].find("(snow)"), std::string::npos) << textos()[0];
  EXPECT_EQ(textos()[0].find("snow_block"), std::string::npos) << textos()[0];
  // The rule must not land on the block that the dictionary gives for the same word.
  EXPECT_FALSE(cfg()["blocos_regras"].contains("snow_block"));
  (*this)("bloco minecraft:tnt liberar");
  ASSERT_EQ(textos().size(), 1u);
  EXPECT_EQ(textos()[0].find("Não achei"), std::string::npos) << textos()[0];
  EXPECT_NE(textos()[0].find("(tnt)"), std::string::npos) << textos()[0];
  (*this)("bloco neve");
  EXPECT_NE(textos()[0].find("(snow)"), std::string::npos) << textos()[0];
}

// Only differences from the default are stored, and only for the dimensions named. Names, actions
// and dimensions accept several words and any letter case, such as "fim" for the End.
TEST_F(Blocos, BloquearLiberarPadrao) {
  (*this)("bloco pedra BLOQUEAR Nether fim");
  EXPECT_EQ(textos(), std::vector<std::string>{
                          regra("pedra", "stone", "liberado", "BLOQUEADO", "BLOQUEADO", true)});
  ASSERT_EQ(salvos.size(), 1u);
  // The Overworld was not named, so it has no entry and keeps following the default.
  EXPECT_EQ(salvos[0]["blocos_regras"]["stone"], (Json{{"nether", false}, {"end", false}}));
  // Back to the default in every dimension: the entry goes.
  (*this)("bloco pedra padrão");
  EXPECT_EQ(textos(), std::vector<std::string>{
                          regra("pedra", "stone", "liberado", "liberado", "liberado", false)});
  EXPECT_FALSE(cfg()["blocos_regras"].contains("stone"));
  // A rule equal to the default is not kept.
  (*this)("bloco pedra libere todos");
  EXPECT_FALSE(cfg()["blocos_regras"].contains("stone"));
  // Going back to the default and setting a rule equal to it both save, even though no entry
  // remains.
  EXPECT_EQ(salvos.size(), 3u);
  (*this)("bloco areia vermelha bloqueie superficie inferno");
  // The block name is everything before the action word, so "areia vermelha" stays together and
  // becomes red_sand.
  EXPECT_EQ(cfg()["blocos_regras"]["red_sand"], (Json{{"overworld", false}, {"nether", false}}));
}

TEST_F(Blocos, Recusas) {
  (*this)("bloco liberar nether");
  // The action word comes first, so there is no block name to work on.
  EXPECT_EQ(saida,
            (std::vector<LinhaResposta>{
                {false,
                 "Use: bloco <nome> [bloquear|liberar|padrao] [overworld] [nether] [end]   (sem "
                 "dimensão = todas)\nEx.: bloco tnt liberar overworld     |   bloco bedrock "
                 "bloquear nether end   |   bloco tnt"}}));
  (*this)("bloco pedra liberar Marte");
  // The unknown dimension is echoed in lower case: "Marte" comes back as "marte".
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {false, "Dimensão 'marte' não existe. Use overworld, nether, end ou todos."}}));
  (*this)("bloco barreira liberar");
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {true, "barreira nunca pode ser liberado (quebraria o jogo)."}}));
  (*this)("bloco barreira bloquear nether end");
  // Blocking it is answered with the same sentence and stores nothing, since its rule cannot be
  // changed in either direction.
  EXPECT_EQ(textos(),
            std::vector<std::string>{"barreira nunca pode ser liberado (quebraria o jogo)."});
  EXPECT_TRUE(salvos.empty());
}

TEST_F(Blocos, Idiomas) {
  (*this)("idiomas");
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {true, "Idiomas dos blocos (o que o chat pode escrever): pt, en, es | "
                              "idioma do painel: pt"},
                       {false, "Mudar: idiomas blocos pt en es   |   idiomas painel en"}}));
  (*this)("idioma painel ENGLISH");
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{{true, "Idioma do painel: en"}}));
  EXPECT_EQ(cfg()["idioma_painel"], "en");
  // A missing language, one the panel does not have and a bare "p" are all refused; a prefix is
  // not enough.
  for (std::string linha : {"idiomas painel", "idiomas site fr", "idiomas painel p"}) {
    (*this)(linha);
    EXPECT_EQ(saida, (std::vector<LinhaResposta>{{false, "Use: idiomas painel pt|en|es"}})) << linha;
  }
  EXPECT_EQ(salvos.size(), 1u);
  (*this)("idiomas blocos ES xx português ptBR es");
  EXPECT_TRUE(saida.empty());
  // Unknown words are dropped, repeats are merged (português and ptBR are both pt) and the result
  // has a fixed order: ES was typed first, yet pt leads.
  EXPECT_EQ(cfg()["idiomas_blocos"], (Json{"pt", "es"}));
  // Changing the block languages asks for one reload; the panel language change before it asked
  // for none.
  EXPECT_EQ(chamadas, std::vector<std::string>{"recarregar"});
  (*this)("idiomas bloco fr de");
  // With no known language left the line is refused, so the list can never become empty this way.
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {false, "Use: idiomas blocos pt en es   (escolha um ou mais)"}}));
  EXPECT_EQ(salvos.size(), 2u);
  (*this)("idiomas outra");
  // An unknown subcommand shows the current state. The panel part already reads en, while the
  // block list still reads pt, en, es: the reload was only recorded here.
  EXPECT_EQ(textos()[0], "Idiomas dos blocos (o que o chat pode escrever): pt, en, es | idioma do "
                         "painel: en");
}

TEST_F(Blocos, MundoOpcao) {
  const std::string uso =
      "Use: mundo opcao tipo vasto|normal|plano   |   mundo opcao cheats sim|nao   |   mundo opcao "
      "inventario sim|nao   |   mundo opcao modelo sim|nao   |   mundo opcao entrar sim|nao";
  const std::string nao_entendida = "Opção não entendida. Digite 'mundo opcao' para ver as opções.";
  struct Caso {
    std::string linha;
    std::string chave;  // empty: refused
    Json valor;
    std::string texto;
  };
  // The type must be a known word, but for the yes/no options whatever is not a yes counts as no:
  // "talvez" turns off the automatic entry that the row before had turned on. Words after the
  // value are ignored, as "resto" shows.
  const std::vector<Caso> casos = {
      {"mundo opcao", "", nullptr, uso},
      {"mundo opcao tipo", "", nullptr, uso},
      {"mundo opcao tipo lunar", "", nullptr, nao_entendida},
      {"mundo opcao cor azul", "", nullptr, nao_entendida},
      {"mundo opcao tipo Amplificado", "mundo_novo_tipo", "amplificado", ""},
      {"mundo opção cheats 0", "mundo_novo_cheats", false, ""},
      {"mundo opcoes inventário LIGADO", "mundo_novo_manter_inventario", true, ""},
      {"criarmundo opções modelo nao", "mundo_usar_modelo", false, ""},
      {"novomundo opcao entrar-sozinho 1 resto", "mundo_entrar_automatico", true, ""},
      {"mundo opcao automático talvez", "mundo_entrar_automatico", false, ""},
  };
  for (const auto& c : casos) {
    std::size_t n = salvos.size();
    // The call list is not emptied between commands, so it is cleared to see only what this row
    // triggers.
    chamadas.clear();
    (*this)(c.linha);
    if (c.chave.empty()) {
      EXPECT_EQ(saida, (std::vector<LinhaResposta>{{false, c.texto}})) << c.linha;
      EXPECT_EQ(salvos.size(), n) << c.linha;
      continue;
    }
    EXPECT_EQ(cfg()[c.chave], c.valor) << c.linha;
    EXPECT_EQ(salvos.size(), n + 1) << c.linha;
    // Each accepted option must trigger exactly one mundo_cache call besides its save.
    EXPECT_EQ(chamadas, std::vector<std::string>{"mundo_cache"}) << c.linha;
    ASSERT_EQ(saida.size(), 1u) << c.linha;
    EXPECT_TRUE(saida[0].logada);
  }
  // Checked after the loop, so this is the answer to the last row, and it sums up what all
  // accepted rows stored together.
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Opções do mundo novo: tipo=amplificado | cheats=não | mantém inventário=sim "
                          "| usa o 'modelo'=não | entra no mundo sozinho=não"});
}

}  // namespace
