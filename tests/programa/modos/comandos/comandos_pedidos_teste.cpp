// The Commands mode end to end inside the module: chat text through entender (each stage of the
// chain and the group gate), the command builder's exact lines for both game families, hostile
// chat that must come out as noise, a refusal or lines of the fixed shapes, and the panel lists.
#include <set>

#include "comandos_apoio.hpp"
#include "fuzz/comandos_linhas.hpp"
#include "nucleo/regex.hpp"

namespace {

using namespace comandos_teste;
using std::string;
using std::vector;

// --- the interpreter ------------------------------------------------------------------------------

struct CasoEntender {
  // Raw chat text, with its leading "/" or "!" when it has one. The same request appears in words
  // and as a typed command in different rows, because the two forms are read by different rules
  // but must end in the same kind of record.
  const char* texto;
  // Only the keys a case wants to change. An empty object leaves the defaults standing, so a row
  // with NADA also pins what is on or off by default.
  json cfg;             // settings of the request
  // Written to the process-wide version before the text is read, since the same words can be
  // accepted on one version and refused on another.
  const char* versao;   // game version
  const char* cmd;      // "" for a refusal
  // Compared as a whole JSON value, so an extra or absent key fails the row. A null is not the
  // same as an empty object: "curar" is accepted with {} while a refusal carries null.
  json par;             // null for a refusal
  // For noise and refusals this is the one field that tells them apart, as both come with no
  // command and null parameters.
  const char* exibir;   // display text, or the reason
};

// Serves in two places: as settings it means that nothing is changed from the defaults, and as
// expected parameters it means an accepted command that takes none, such as "limpar_itens".
const json NADA = json::object();
// Turns on the five commands, and the creeper, that the rows without settings show as refused.
// Pairing a row under NADA with one under TUDO_LIGADO shows that the switch alone makes the
// difference: "criativo" is refused under the first and becomes gamemode creative under the
// second.
const json TUDO_LIGADO = {{"comandos_ligados",
                           {{"gamemode", true}, {"limpar_inventario", true}, {"dimensao", true}, {"tirar_item", true},
                            {"matar", true}}},
                          {"comandos_mobs", {{"creeper", true}}}};
// The two version families the tables exercise. They differ in which ids exist (weaving and mace
// are refused on the first and accepted on the second) and in how item data is written on the
// built lines.
constexpr const char* V120 = "1.20.1";
constexpr const char* V26 = "26.1";
// The text for chat that does not read as a command. A phrase that is understood but not allowed
// gets its own reason instead, so a row expecting RUIDO also checks that ordinary talk is not
// answered with a refusal.
constexpr const char* RUIDO = "não é um comando";

// Table-driven tests of the interpreter: a row gives text, settings and version, and the command,
// parameters and display text must all match. Deriving from Base fixes the version tables before
// the first row and puts 1.20.1 back after the last, so the version a table ends on does not leak
// into the next test.
class ComandosEntender : public Base {
 protected:
  // Rows do not depend on their order, because the version and the settings are set anew for each
  // one. The checks are EXPECT, so one wrong row does not hide the rows after it.
  void conferir(const vector<CasoEntender>& casos) {
    for (const auto& c : casos) {
      // The version is shared state and not an argument of entender, so it has to be written
      // before the call. Without this line a 26.1 row would leave its version to the rows that
      // follow.
      CL::VERSAO().escrever(c.versao);
      const CL::Estado est(c.cfg);
      const auto r = CL::entender(c.texto, est, &itens(), &mobs());
      // The failure message carries text, settings and version together, since the same text is
      // repeated with other settings or versions and would not identify its row alone.
      const string onde = string("'") + c.texto + "' " + c.cfg.dump() + " " + c.versao;
      // The command is an optional that is empty for noise and refusals; value_or turns that into
      // "" to match the table without dereferencing an empty optional.
      EXPECT_EQ(r.cmd.value_or(""), c.cmd) << onde << " -> " << r.texto;
      EXPECT_EQ(r.par, c.par) << onde;
      EXPECT_EQ(r.texto, c.exibir) << onde;
    }
  }
};

// Typed commands pass through the same switches, prohibitions and limits as words: "/give @s
// command_block" is refused by name, and "/kill" is refused by its switch while "/kill
// @e[type=item]" is a different command that is on by default.
TEST_F(ComandosEntender, TextoCruEComandosDigitados) {
  // A typed effect gives the game's amplifier, which starts at 0, while the record holds the
  // level, which starts at 1: "speed 30 2" becomes level 3, and leaving the number out gives level
  // 1. The limits apply afterwards, so "speed 9999 999" ends as 120 seconds at level 5.
  conferir({
      {"", NADA, V120, "", nullptr, RUIDO},
      {"   ", NADA, V120, "", nullptr, RUIDO},
      {"por favor kkk", NADA, V120, "", nullptr, RUIDO},
      {"@fulano tp", NADA, V120, "", nullptr, RUIDO},
      {"/tp", NADA, V120, "tp", {{"modo", "aleatorio"}}, "Teleportar para um lugar aleatório"},
      {"!tp", NADA, V120, "tp", {{"modo", "aleatorio"}}, "Teleportar para um lugar aleatório"},
      {"/give @s diamond 64", NADA, V120, "dar", {{"item", "diamond"}, {"qtd", 64}}, "Dar 64 Diamante"},
      {"/give @s command_block", NADA, V120, "", nullptr, "item proibido (Bloco de comando)"},
      {"/summon zombie", NADA, V120, "mob", {{"mob", "zombie"}, {"qtd", 1}}, "Zumbi"},
      {"/summon zombie ~ ~ ~ {IsBaby:1b}", NADA, V120, "mob",
       {{"mob", "zombie"}, {"qtd", 1}, {"bebe", true}, {"carregado", false}}, "Zumbi bebê"},
      {"/summon witch", NADA, V120, "", nullptr, "mob proibido (Bruxa)"},
      {"/effect give @s speed 30 2", NADA, V120, "efeito", {{"efeito", "speed"}, {"segundos", 30}, {"nivel", 3}},
       "Velocidade 30s nível 3"},
      {"/effect give @s speed 9999 999", NADA, V120, "efeito", {{"efeito", "speed"}, {"segundos", 120}, {"nivel", 5}},
       "Velocidade 120s nível 5"},
      {"/effect give @s weaving 30", NADA, V120, "", nullptr, "efeito não existe no Minecraft 1.20.1 (Tecelagem)"},
      {"/effect give @s weaving 30", NADA, V26, "efeito", {{"efeito", "weaving"}, {"segundos", 30}, {"nivel", 1}},
       "Tecelagem 30s nível 1"},
      {"/effect clear @s", NADA, V120, "tirar_efeito", {{"efeito", nullptr}}, "Tirar todos os efeitos"},
      {"/effect clear @s speed", NADA, V120, "tirar_efeito", {{"efeito", "speed"}}, "Tirar Velocidade"},
      {"/effect clear @s speed", {{"comandos_ligados", {{"tirar_efeito", false}}}}, V120, "", nullptr,
       "comando desligado (Tirar efeitos)"},
      {"/clear @s elytra", NADA, V120, "", nullptr, "comando desligado (Tirar um item do inventário)"},
      {"/clear @s elytra", TUDO_LIGADO, V120, "tirar_item", {{"item", "elytra"}}, "Tirar Élitros"},
      {"/time set night", NADA, V120, "tempo", {{"valor", "night"}}, "Mudar a hora: Noite"},
      {"/weather rain", NADA, V120, "clima", {{"valor", "rain"}}, "Mudar o clima: Chuva"},
      {"/xp add @s 10 levels", NADA, V120, "xp", {{"niveis", 10}}, "10 níveis de XP"},
      {"/kill", NADA, V120, "", nullptr, "comando desligado (Matar o jogador)"},
      {"/kill @e[type=item]", NADA, V120, "limpar_itens", NADA, "Sumir com os itens do chão"},
      {"/gamemode creative", TUDO_LIGADO, V120, "gamemode", {{"modo", "creative"}}, "Modo de jogo: creative"},
      {"/give @s diamond_sword[enchantments={sharpness:5}] 1", NADA, V120, "dar",
       {{"item", "diamond_sword"}, {"qtd", 1}, {"enc", {{"sharpness", 5}}}, {"livro", false}},
       "Dar Espada de diamante (Afiação 5)"},
  });
}

// Covers phrases that name a whole armour set or an item with enchantments. One piece switched off
// refuses the full set: with diamond_leggings off, "armadura de diamante" gives no three-piece set
// but the reason naming the leggings. The nederite row shows that a misspelt material is still
// recognised next to an enchantment.
TEST_F(ComandosEntender, ArmadurasEEncantados) {
  // The record of a full set keeps "item" as the first piece and lists the four pieces in "itens",
  // with "enc" present but empty. The phrases with and without "dar" and "completa" must give this
  // same record, which the builder then expands to one line per piece.
  const json conjunto = {{"item", "diamond_helmet"},
                         {"itens", {"diamond_helmet", "diamond_chestplate", "diamond_leggings", "diamond_boots"}},
                         {"qtd", 1},
                         {"enc", json::object()},
                         {"livro", false}};
  conferir({
      {"armadura de diamante", NADA, V120, "dar", conjunto, "Dar armadura completa de diamante"},
      {"dar armadura completa de diamante", NADA, V120, "dar", conjunto, "Dar armadura completa de diamante"},
      {"armadura de diamante", {{"comandos_itens", {{"diamond_leggings", false}}}}, V120, "", nullptr,
       "item desligado (Calças de diamante)"},
      {"armadura de cobre", NADA, V120, "", nullptr, "item desligado (copper_helmet)"},
      {"espada de diamante afiação 5", NADA, V120, "dar",
       {{"item", "diamond_sword"}, {"qtd", 1}, {"enc", {{"sharpness", 5}}}, {"livro", false}},
       "Dar Espada de diamante (Afiação 5)"},
      {"livro remendo", NADA, V120, "dar",
       {{"item", "enchanted_book"}, {"qtd", 1}, {"enc", {{"mending", 1}}}, {"livro", true}},
       "Dar Livro encantado (Remendo)"},
      {"livro remendo", {{"comandos_tipos", {{"itens", false}}}}, V120, "", nullptr, "itens desligados"},
      {"picareta de nederite eficiencia 5", NADA, V120, "dar",
       {{"item", "netherite_pickaxe"}, {"qtd", 1}, {"enc", {{"efficiency", 5}}}, {"livro", false}},
       "Dar Picareta de netherita (Eficiência 5)"},
      {"diamante", NADA, V120, "dar", {{"item", "diamond"}, {"qtd", 1}}, "Dar 1 Diamante"},
      // Short enchantment names are read before the catalogue's close match takes the phrase.
      {"dame espada de diamante filo 5", NADA, V120, "dar",
       {{"item", "diamond_sword"}, {"qtd", 1}, {"enc", {{"sharpness", 5}}}, {"livro", false}},
       "Dar Espada de diamante (Afiação 5)"},
      {"espada de diamante kb 2", NADA, V120, "dar",
       {{"item", "diamond_sword"}, {"qtd", 1}, {"enc", {{"knockback", 2}}}, {"livro", false}},
       "Dar Espada de diamante (Repulsão 2)"},
  });
}

// Numbers are pulled to the nearest limit and not refused: height 400 becomes 318 and -100 becomes
// -64, and a walk of -1000 blocks becomes -300 with its sign kept. What refuses is the wrong count
// of coordinates, as in "tp 1 2 3 4", while a word that is no known place, as in "tp casa", is
// noise.
TEST_F(ComandosEntender, TeleporteEDimensoes) {
  // Lowers the horizontal limit from the default, under which 50000 becomes 29999. With 1000 here,
  // "tp 5000 70 -5000" becomes 1000 70 -1000: the limit holds in both directions and leaves the
  // height alone.
  const json tp_max = {{"comandos_tp_max", 1000}};
  conferir({
      {"tp", NADA, V120, "tp", {{"modo", "aleatorio"}}, "Teleportar para um lugar aleatório"},
      {"tp 100 70 -300", NADA, V120, "tp", {{"modo", "xyz"}, {"x", 100}, {"y", 70}, {"z", -300}},
       "Teleportar para 100 70 -300"},
      {"tp 100 400 -300", NADA, V120, "tp", {{"modo", "xyz"}, {"x", 100}, {"y", 318}, {"z", -300}},
       "Teleportar para 100 318 -300"},
      {"tp 100 -100 5", NADA, V120, "tp", {{"modo", "xyz"}, {"x", 100}, {"y", -64}, {"z", 5}},
       "Teleportar para 100 -64 5"},
      {"tp 50000 0", NADA, V120, "tp", {{"modo", "xz"}, {"x", 29999}, {"z", 0}}, "Teleportar para 29999 0"},
      {"tp 5000 70 -5000", tp_max, V120, "tp", {{"modo", "xyz"}, {"x", 1000}, {"y", 70}, {"z", -1000}},
       "Teleportar para 1000 70 -1000"},
      {"tp 10 blocos", NADA, V120, "tp", {{"modo", "frente"}, {"n", 10}}, "Teleportar 10 blocos"},
      {"tp 10 metros pra frente", NADA, V120, "tp", {{"modo", "frente"}, {"n", 10}}, "Teleportar 10 blocos"},
      {"tp 1000", NADA, V120, "tp", {{"modo", "frente"}, {"n", 300}}, "Teleportar 300 blocos"},
      {"tp -1000", NADA, V120, "tp", {{"modo", "frente"}, {"n", -300}}, "Teleportar -300 blocos"},
      {"teleportar ١٠ blocos", NADA, V120, "tp", {{"modo", "frente"}, {"n", 10}}, "Teleportar 10 blocos"},
      {"tp 1 2 3 4", NADA, V120, "", nullptr, "tp: use 2 ou 3 coordenadas"},
      {"tp casa", NADA, V120, "", nullptr, RUIDO},
      {"tp", {{"comandos_ligados", {{"tp", false}}}}, V120, "", nullptr, "comando desligado (Teleportar)"},
      {"tp nether", NADA, V120, "", nullptr, "comando desligado (Ir para o Nether ou o End)"},
      {"tp nether", TUDO_LIGADO, V120, "dimensao", {{"dim", "nether"}}, "Ir para o Nether"},
      {"ir para o nether", TUDO_LIGADO, V120, "dimensao", {{"dim", "nether"}}, "Ir para o Nether"},
      {"vai ao end", TUDO_LIGADO, V120, "dimensao", {{"dim", "end"}}, "Ir para o End"},
      {"tp mundo normal", TUDO_LIGADO, V120, "dimensao", {{"dim", "overworld"}}, "Voltar para o mundo normal"},
      {"ir pra casa", TUDO_LIGADO, V120, "", nullptr, RUIDO},
  });
}

// The mode shown to the viewer keeps the word that was used, so "criativo" and "gamemode creative"
// share the parameter "creative" but differ in display text. XP is held between 1 and 30 levels,
// thus 50 gives 30 and 0 gives 1. The lightning row stores 0 instead of false, which must also
// count as off.
TEST_F(ComandosEntender, ModoXpFrasesELimpeza) {
  conferir({
      {"criativo", NADA, V120, "", nullptr, "comando desligado (Mudar o modo de jogo)"},
      {"criativo", TUDO_LIGADO, V120, "gamemode", {{"modo", "creative"}}, "Modo de jogo: criativo"},
      {"modo criativo", TUDO_LIGADO, V120, "gamemode", {{"modo", "creative"}}, "Modo de jogo: criativo"},
      {"virar espectador", TUDO_LIGADO, V120, "gamemode", {{"modo", "spectator"}}, "Modo de jogo: espectador"},
      {"gamemode creative", TUDO_LIGADO, V120, "gamemode", {{"modo", "creative"}}, "Modo de jogo: creative"},
      {"gamemode 1", TUDO_LIGADO, V120, "", nullptr, RUIDO},
      {"xp", NADA, V120, "xp", {{"niveis", 1}}, "1 níveis de XP"},
      {"xp 50", NADA, V120, "xp", {{"niveis", 30}}, "30 níveis de XP"},
      {"xp 0", NADA, V120, "xp", {{"niveis", 1}}, "1 níveis de XP"},
      {"dar 10 xp", NADA, V120, "xp", {{"niveis", 10}}, "10 níveis de XP"},
      {"chuva", NADA, V120, "clima", {{"valor", "rain"}}, "Mudar o clima: Chuva"},
      {"curar pfv", NADA, V120, "curar", NADA, "Curar"},
      {"meio dia", NADA, V120, "tempo", {{"valor", "noon"}}, "Mudar a hora: Meio-dia"},
      {"limpar itens", NADA, V120, "limpar_itens", NADA, "Sumir com os itens do chão"},
      {"raio", {{"comandos_ligados", {{"raio", 0}}}}, V120, "", nullptr, "comando desligado (Cair um raio)"},
      {"tirar efeitos", NADA, V120, "tirar_efeito", {{"efeito", nullptr}}, "Tirar todos os efeitos"},
      {"tirar efeitos", {{"comandos_tipos", {{"efeitos", false}}}}, V120, "", nullptr, "efeitos de poção desligados"},
      {"remover levitação", NADA, V120, "tirar_efeito", {{"efeito", "levitation"}}, "Tirar Levitação"},
      {"limpar tudo", NADA, V120, "", nullptr, "comando desligado (Limpar o inventário)"},
      {"limpar tudo", TUDO_LIGADO, V120, "limpar_inventario", NADA, "Limpar o inventário"},
      {"tirar o arco", TUDO_LIGADO, V120, "tirar_item", {{"item", "bow"}}, "Tirar Arco"},
      {"remover banana", TUDO_LIGADO, V120, "", nullptr, RUIDO},
  });
}

// Several rows exist to fix the order of the reasons. A forbidden item or mob is reported before
// its command's switch, so "bedrock" stays "item proibido" even with giving turned off. The
// command's switch is in turn reported before the group's, as the row for "zumbi" with both off
// shows.
TEST_F(ComandosEntender, EfeitosMobsEItens) {
  // Allows the creeper and lowers the longest effect to 60 seconds. "Permanente" asks for no
  // number of its own, so it comes out as that limit: 60 seconds here. Saturation goes its own
  // way, as the row after it shows, with 1 second even for "pra sempre".
  const json creeper_e_limite = {{"comandos_mobs", {{"creeper", true}}}, {"comandos_max_efeito_s", 60}};
  // Amounts are limited by kind: 100 diamonds become 64, 500 mobs become 10, and 0 diamonds become
  // 1. A level said in words is taken as it is, so "regeneração 30 2" is level 2. The keys "bebe"
  // and "carregado" come as a pair, when either is asked for; a plain "zumbi" has neither.
  conferir({
      {"efeito regeneração 30 2", NADA, V120, "efeito", {{"efeito", "regeneration"}, {"segundos", 30}, {"nivel", 2}},
       "Regeneração 30s nível 2"},
      {"efeito banana", NADA, V120, "", nullptr, "efeito desconhecido"},
      {"efeito", NADA, V120, "", nullptr, RUIDO},
      {"velocidade", NADA, V120, "efeito", {{"efeito", "speed"}, {"segundos", 30}, {"nivel", 1}},
       "Velocidade 30s nível 1"},
      {"resistência permanente", creeper_e_limite, V120, "efeito",
       {{"efeito", "resistance"}, {"segundos", 60}, {"nivel", 1}}, "Resistência 60s nível 1"},
      {"saturação pra sempre", NADA, V120, "efeito", {{"efeito", "saturation"}, {"segundos", 1}, {"nivel", 1}},
       "Saturação 1s nível 1"},
      {"dano", NADA, V120, "", nullptr, "efeito desligado (Dano instantâneo)"},
      // The version test of a typed effect holds for a request in words too.
      {"tecelagem", NADA, V120, "", nullptr, "efeito não existe no Minecraft 1.20.1 (Tecelagem)"},
      {"tecelagem", NADA, V26, "efeito", {{"efeito", "weaving"}, {"segundos", 30}, {"nivel", 1}},
       "Tecelagem 30s nível 1"},
      {"64 diamantes", NADA, V120, "dar", {{"item", "diamond"}, {"qtd", 64}}, "Dar 64 Diamante"},
      {"100 diamantes", NADA, V120, "dar", {{"item", "diamond"}, {"qtd", 64}}, "Dar 64 Diamante"},
      {"0 diamantes", NADA, V120, "dar", {{"item", "diamond"}, {"qtd", 1}}, "Dar 1 Diamante"},
      {"spawnar 64 diamantes", NADA, V120, "soltar", {{"item", "diamond"}, {"qtd", 64}}, "Soltar 64 Diamante"},
      {"itens", NADA, V120, "dar", {{"item", "aleatorio"}, {"qtd", 1}}, "Dar 1 item aleatório"},
      {"bedrock", NADA, V120, "", nullptr, "item proibido (Rocha-matriz)"},
      {"bedrock", {{"comandos_ligados", {{"dar", false}}}}, V120, "", nullptr, "item proibido (Rocha-matriz)"},
      {"farmland", NADA, V120, "", nullptr, "item desligado (Farmland)"},
      {"clava", NADA, V120, "", nullptr, "item não existe no Minecraft 1.20.1 (mace)"},
      {"clava", NADA, V26, "dar", {{"item", "mace"}, {"qtd", 1}}, "Dar 1 mace"},
      {"zumbi", NADA, V120, "mob", {{"mob", "zombie"}, {"qtd", 1}}, "Zumbi"},
      {"dar zumbi", NADA, V120, "mob", {{"mob", "zombie"}, {"qtd", 1}}, "Zumbi"},
      {"3 mobs", NADA, V120, "mob", {{"mob", "aleatorio"}, {"qtd", 3}}, "3 mob aleatório"},
      {"mandar 5 creeper", NADA, V120, "", nullptr, "mob desligado (Creeper)"},
      {"mandar 5 creeper", creeper_e_limite, V120, "mob", {{"mob", "creeper"}, {"qtd", 5}}, "5 Creeper"},
      {"mandar 5 crepper", creeper_e_limite, V120, "mob", {{"mob", "creeper"}, {"qtd", 5}}, "5 Creeper"},
      {"witch", NADA, V120, "", nullptr, "mob proibido (Bruxa)"},
      {"witch", {{"comandos_ligados", {{"mob", false}}}}, V120, "", nullptr, "mob proibido (Bruxa)"},
      {"dragão do ender", NADA, V120, "", nullptr, "mob proibido (Dragão do Ender)"},
      {"zumbi", {{"comandos_ligados", {{"mob", false}}}}, V120, "", nullptr, "comando desligado (Fazer nascer mob)"},
      {"zumbi", {{"comandos_tipos", {{"mobs", false}}}}, V120, "", nullptr, "mobs desligados"},
      {"tp", {{"comandos_tipos", {{"mobs", false}}}}, V120, "tp", {{"modo", "aleatorio"}},
       "Teleportar para um lugar aleatório"},
      {"zumbi", {{"comandos_tipos", {{"mobs", false}}}, {"comandos_ligados", {{"mob", false}}}}, V120, "", nullptr,
       "comando desligado (Fazer nascer mob)"},
      {"baby zombie", NADA, V120, "mob", {{"mob", "zombie"}, {"qtd", 1}, {"bebe", true}, {"carregado", false}},
       "Zumbi bebê"},
      {"500 baby zombies", NADA, V120, "mob", {{"mob", "zombie"}, {"qtd", 10}, {"bebe", true}, {"carregado", false}},
       "10 Zumbi bebê"},
      {"10 creeper carregado", creeper_e_limite, V120, "mob",
       {{"mob", "creeper"}, {"qtd", 10}, {"bebe", false}, {"carregado", true}}, "10 Creeper carregado"},
      {"ovo de zumbi", NADA, V120, "mob", {{"mob", "zombie"}, {"qtd", 1}}, "Zumbi"},
      {"flecha de veneno", NADA, V120, "dar", {{"item", "tipped_arrow"}, {"qtd", 1}, {"pocao", "poison"}},
       "Dar 1 Flecha de Veneno"},
      {"20 flechas de velocidade", NADA, V120, "dar", {{"item", "tipped_arrow"}, {"qtd", 20}, {"pocao", "swiftness"}},
       "Dar 20 Flecha de Velocidade"},
      {"flecha de veneno", {{"comandos_ligados", {{"dar", false}}}}, V120, "", nullptr, "comando desligado (Dar item)"},
      // The arrow's own switch and its effect's switch hold; harming is off by default.
      {"64 flechas de veneno", {{"comandos_itens", {{"tipped_arrow", false}}}}, V120, "", nullptr,
       "item desligado (Flecha com efeito)"},
      {"64 flechas de veneno", {{"comandos_efeitos", {{"poison", false}}}}, V120, "", nullptr,
       "efeito desligado (Veneno)"},
      {"flecha de dano", NADA, V120, "", nullptr, "efeito desligado (Dano instantâneo)"},
      {"flecha de dano", {{"comandos_efeitos", {{"instant_damage", true}}}}, V120, "dar",
       {{"item", "tipped_arrow"}, {"qtd", 1}, {"pocao", "harming"}}, "Dar 1 Flecha de Dano instantâneo"},
  });
}

TEST_F(ComandosEntender, SemCatalogosUsaOsCompartilhados) {
  // The test binary has no shipped catalogue beside it: the loader's error reaches the caller.
  EXPECT_ANY_THROW(CL::entender("zumbi", CL::Estado()));
  // The record holds both fields a mob line needs, so the throw cannot be blamed on a missing
  // parameter. With no catalogue passed in, the builder has to load the shared one, just as the
  // interpreter does in the call before.
  EXPECT_ANY_THROW(CL::comandos_para("mob", json{{"mob", "zombie"}, {"qtd", 1}}, "Steve"));
}

// --- the builder -------------------------------------------------------------------------------------

struct CasoLinhas {
  // Names the command exactly as the interpreter would return it. These tables call the builder
  // directly, so they can also hand it records the interpreter would not produce, such as 3000
  // items or an unknown id.
  const char* cmd;
  json par;
  const char* jogador;
  const char* nick;
  // Matters to the rows with a random draw, which are the mob rows in these tables; elsewhere it
  // is filled in with 1.
  std::uint64_t semente;
  const char* versao;
  // The lines in the order they are sent, compared in full. An empty list means that the builder
  // declines without an error, which is its answer to an unknown id or mode.
  vector<string> linhas;
};

// Tests of the builder, with the random source, settings and catalogue under the test's control.
// Lines are compared character by character because the game reads them as they are: a changed
// bracket or number suffix would be a different command.
class ComandosMontar : public Base {
 protected:
  // Builds the lines for one request against the fixture catalogues. The defaults keep simple
  // calls short; a test passes its own settings or catalogue where the fixture's would not show
  // the rule, for example a catalogue with a single allowed item.
  static vector<string> montar(const string& cmd, const json& par, const string& jogador = "Steve_99",
                               const string& nick = "Teste", std::uint64_t semente = 1,
                               const json& cfg = json::object(), const CL::Catalogo* cat = nullptr) {
    const CL::Estado est(cfg);
    // A new source for each call, so a draw depends on the seed alone and not on earlier calls.
    // This is what lets a row state its offsets and lets two calls with the same seed be compared.
    CL::FonteSemente rng(semente);
    // The state and the random source are locals passed by address, so they live just for the
    // call. A null catalogue falls back here to the fixture's items, which keeps the builder away
    // from the shared loader.
    return CL::comandos_para(cmd, par, jogador, nick, &est, cat ? cat : &itens(), &mobs(), &rng);
  }
  // Rows run with default settings and the fixture catalogue, as the struct has no field for
  // either. Cases that need other settings call montar directly after the table.
  void conferir(const vector<CasoLinhas>& casos) {
    for (const auto& c : casos) {
      CL::VERSAO().escrever(c.versao);
      EXPECT_EQ(montar(c.cmd, c.par, c.jogador, c.nick, c.semente), c.linhas)
          << c.cmd << " " << c.par.dump() << " " << c.versao;
    }
  }
};

// Prefix for commands that run at the player's own place. It ends in "run ", so a complete command
// must follow it.
const string EM = "execute as Steve_99 at @s run ";
// The same prefix without "run", for lines that put a condition or a further selector first, such
// as "if dimension minecraft:overworld run ...".
const string EX = "execute as Steve_99 at @s ";
// Chained "unless" parts must all let the mob through before the kill runs, so one match is enough
// to spare it. The text starts and ends with a blank because it is pasted between the closing
// bracket of the selector and "run kill @s".
const string POUPAR =
    " unless data entity @s CustomName unless data entity @s Owner unless data entity @s Leash"
    " unless entity @s[nbt={Tame:1b}] unless entity @s[nbt={PlayerCreated:1b}]"
    " unless data entity @s Brain.memories.\"minecraft:liked_player\" ";

vector<string> repetir(const string& linha, std::size_t n) { return vector<string>(n, linha); }

// Follows an item from record to line in both version families: 1.20.1 writes Count as a byte with
// tag data, and 26.1 writes count as a plain number with components. It also covers what becomes
// of ids, potions and enchantments that the builder does not accept.
TEST_F(ComandosMontar, ItensPilhasPocoesEArmaduras) {
  // A full stack dropped on the ground. In the game's item data the "b" marks a byte and the "s" a
  // short, so the suffixes are part of what is checked.
  const string pilha64 = EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:diamond",Count:64b},PickupDelay:20s})";
  const string pilha36 = EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:diamond",Count:36b},PickupDelay:20s})";
  // Dropping 100 diamonds takes two lines, 64 and then the remaining 36, because one item entity
  // is held to one stack. The full stack comes first.
  vector<string> cem = {pilha64, pilha36};
  // Stacks are cut at 36, so 3000 diamonds give 36 lines of 64, which is 2304. Saddles and potions
  // do not stack and take one line each. An enchanted item asked for with "soltar" is still given
  // directly. Unknown enchantments and potions are dropped while the item stays, but an unknown
  // item gives no line. In a set, copper_boots is left out on 1.20.1, and a piece with its own
  // "enc_por" uses that, or the common "enc" when its entry is empty.
  conferir({
      {"soltar", {{"item", "diamond"}, {"qtd", 100}}, "Steve_99", "", 1, V120, cem},
      {"soltar", {{"item", "diamond"}, {"qtd", 3000}}, "Steve_99", "", 1, V120, repetir(pilha64, 36)},
      {"soltar", {{"item", "diamond"}, {"qtd", 0}}, "Steve_99", "", 1, V120,
       {EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:diamond",Count:1b},PickupDelay:20s})"}},
      {"soltar", {{"item", "diamond"}, {"qtd", 100}}, "Steve_99", "", 1, V26,
       {EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:diamond",count:64},PickupDelay:20s})",
        EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:diamond",count:36},PickupDelay:20s})"}},
      {"soltar", {{"item", "ender_pearl"}, {"qtd", 5}}, "Steve_99", "", 1, V120,
       {EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:ender_pearl",Count:5b},PickupDelay:20s})"}},
      {"soltar", {{"item", "saddle"}, {"qtd", 3}}, "Steve_99", "", 1, V120,
       repetir(EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:saddle",Count:1b},PickupDelay:20s})", 3)},
      {"dar", {{"item", "diamond"}, {"qtd", 64}}, "Steve_99", "", 1, V120, {"give Steve_99 minecraft:diamond 64"}},
      {"dar", {{"item", "potion"}, {"qtd", 1}, {"pocao", "swiftness"}}, "Steve_99", "", 1, V120,
       {R"(give Steve_99 minecraft:potion{Potion:"minecraft:swiftness"} 1)"}},
      {"dar", {{"item", "potion"}, {"qtd", 1}, {"pocao", "swiftness"}}, "Steve_99", "", 1, V26,
       {R"(give Steve_99 minecraft:potion[minecraft:potion_contents={potion:"minecraft:swiftness"}] 1)"}},
      {"dar", {{"item", "potion"}, {"qtd", 1}, {"pocao", "agua_benta"}}, "Steve_99", "", 1, V120,
       {"give Steve_99 minecraft:potion 1"}},
      {"soltar", {{"item", "potion"}, {"qtd", 2}, {"pocao", "swiftness"}}, "Steve_99", "", 1, V120,
       repetir(EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:potion",Count:1b,tag:{Potion:"minecraft:swiftness"}},PickupDelay:20s})",
               2)},
      {"soltar", {{"item", "potion"}, {"qtd", 1}, {"pocao", "swiftness"}}, "Steve_99", "", 1, V26,
       {EM + R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:potion",count:1,components:{"minecraft:potion_contents":{potion:"minecraft:swiftness"}}},PickupDelay:20s})"}},
      {"dar", {{"item", "tipped_arrow"}, {"qtd", 5}, {"pocao", "poison"}}, "Steve_99", "", 1, V120,
       {R"(give Steve_99 minecraft:tipped_arrow{Potion:"minecraft:poison"} 5)"}},
      {"soltar", {{"item", "diamond_sword"}, {"qtd", 1}, {"enc", {{"sharpness", 5}}}, {"livro", false}}, "Steve_99", "",
       1, V120, {R"(give Steve_99 minecraft:diamond_sword{Enchantments:[{id:"minecraft:sharpness",lvl:5s}]} 1)"}},
      {"dar", {{"item", "diamond_sword"}, {"qtd", 1}, {"enc", {{"sharpness", 5}, {"Bad", 2}, {"inventado", 1}}}},
       "Steve_99", "", 1, V26,
       {R"(give Steve_99 minecraft:diamond_sword[minecraft:enchantments={"minecraft:sharpness":5}] 1)"}},
      {"dar", {{"item", "enchanted_book"}, {"qtd", 1}, {"enc", {{"mending", 1}}}, {"livro", false}}, "Steve_99", "", 1,
       V120, {R"(give Steve_99 minecraft:enchanted_book{StoredEnchantments:[{id:"minecraft:mending",lvl:1s}]} 1)"}},
      {"dar", {{"item", "chain"}, {"qtd", 2}}, "Steve_99", "", 1, V26, {"give Steve_99 minecraft:iron_chain 2"}},
      {"dar", {{"item", "mace"}, {"qtd", 1}}, "Steve_99", "", 1, V26, {"give Steve_99 minecraft:mace 1"}},
      {"soltar",
       {{"item", "diamond_helmet"},
        {"qtd", 1},
        {"itens", {"diamond_helmet", "copper_boots", "diamond_boots"}},
        {"enc", {{"unbreaking", 3}}},
        {"enc_por", {{"diamond_helmet", {{"respiration", 3}}}, {"diamond_boots", json::object()}}}},
       "Steve_99", "", 1, V120,
       {R"(give Steve_99 minecraft:diamond_helmet{Enchantments:[{id:"minecraft:respiration",lvl:3s}]} 1)",
        R"(give Steve_99 minecraft:diamond_boots{Enchantments:[{id:"minecraft:unbreaking",lvl:3s}]} 1)"}},
      {"dar", {{"item", "iron_helmet"}, {"qtd", 1}, {"itens", {"iron_helmet", "iron_boots"}}, {"enc", json::object()}},
       "@a", "", 1, V120, {"give @a[limit=1] minecraft:iron_helmet 1", "give @a[limit=1] minecraft:iron_boots 1"}},
      {"dar", {{"item", "Diamond"}, {"qtd", 1}}, "Steve_99", "", 1, V120, {}},
      {"dar", {{"item", "emerald"}, {"qtd", 1}}, "Steve_99", "", 1, V120, {}},
      {"dar", {{"item", "diamond; op x"}, {"qtd", 1}}, "Steve_99", "", 1, V120, {}},
  });
}

// Checks position, name data and per-mob fields of a summon. The charged flag has an effect on the
// creeper alone here: the zombie row asks for it and its line has no "powered". Unknown mobs, and
// an id with extra text after it, give no line at all.
TEST_F(ComandosMontar, MobsComSorteioRepetivel) {
  // Left open on purpose, without the closing brace, so that a row can add fields such as
  // ",IsBaby:1b" before it closes the data. On 26.1 the name is a plain string instead of JSON
  // text inside quotes, so that row writes its data out in full.
  const string nbt_teste = R"({CustomName:'{"text":"Teste"}',CustomNameVisible:1b)";
  conferir({
      // Seed 25: Python's random.Random(25) draws 2 and -4.
      {"mob", {{"mob", "zombie"}, {"qtd", 1}, {"bebe", true}}, "Steve_99", "Teste", 25, V120,
       {EM + "summon minecraft:zombie ~2 ~ ~-4 " + nbt_teste + ",IsBaby:1b}"}},
      // Seed 4 draws -1 and 0, right beside the player: moved to 3, -3.
      {"mob", {{"mob", "cow"}, {"qtd", 1}}, "Steve_99", "Teste", 4, V120,
       {EM + "summon minecraft:cow ~3 ~ ~-3 " + nbt_teste + "}"}},
      {"mob", {{"mob", "slime"}, {"qtd", 1}, {"bebe", true}}, "Steve_99", "Teste", 25, V120,
       {EM + "summon minecraft:slime ~2 ~ ~-4 " + nbt_teste + ",Size:1,IsBaby:1b}"}},
      {"mob", {{"mob", "creeper"}, {"qtd", 1}, {"carregado", true}}, "Steve_99", "Teste", 25, V120,
       {EM + "summon minecraft:creeper ~2 ~ ~-4 " + nbt_teste + ",powered:1b}"}},
      {"mob", {{"mob", "zombie"}, {"qtd", 1}, {"carregado", true}}, "Steve_99", "Teste", 25, V120,
       {EM + "summon minecraft:zombie ~2 ~ ~-4 " + nbt_teste + "}"}},
      {"mob", {{"mob", "zombie"}, {"qtd", 1}}, "Steve_99", "Teste", 25, V26,
       {EM + R"(summon minecraft:zombie ~2 ~ ~-4 {CustomName:"Teste",CustomNameVisible:1b})"}},
      // Seed 3 over the allowed mobs of the fixture: husk 4 -2, then magma_cube 3 -3.
      {"mob", {{"mob", "aleatorio"}, {"qtd", 2}}, "Steve_99", "Teste", 3, V120,
       {EM + "summon minecraft:husk ~4 ~ ~-2 " + nbt_teste + "}",
        EM + "summon minecraft:magma_cube ~3 ~ ~-3 " + nbt_teste + ",Size:1}"}},
      {"mob", {{"mob", "zombie"}, {"qtd", 0}}, "Steve_99", "Teste", 1, V120, {}},
      {"mob", {{"mob", "dragao"}, {"qtd", 3}}, "Steve_99", "Teste", 1, V120, {}},
      {"mob", {{"mob", "zombie ~ ~ ~ {Passengers:[]}"}, {"qtd", 3}}, "Steve_99", "Teste", 1, V120, {}},
  });
  // Three mobs mean three lines, each with its own drawn position. The check is on the form and
  // the range, so it does not rest on which numbers seed 9 happens to give.
  const auto tres = montar("mob", json{{"mob", "zombie"}, {"qtd", 3}}, "Steve_99", "Teste", 9);
  // ASSERT, since an empty result would make the loop below pass without testing anything.
  ASSERT_EQ(tres.size(), 3u);
  // The two groups catch the offsets along x and z. One digit with an optional minus is enough,
  // because the range is -4 to 4; a wider offset would already fail the match.
  const nucleo::Regex forma(R"(execute as Steve_99 at @s run summon minecraft:zombie ~(-?\d) ~ ~(-?\d) .*)");
  for (const auto& l : tres) {
    const auto m = forma.fullmatch(l);
    // Stops the test when a line does not match, because the groups are read from the match
    // straight afterwards.
    ASSERT_TRUE(m) << l;
    const int dx = std::stoi(m->grupo(1)), dz = std::stoi(m->grupo(2));
    // Both offsets stay within 4 blocks and at least one is 2 or more, so a mob does not appear on
    // top of the player. An offset of 2 and -4 passes; -1 and 0 would fail.
    EXPECT_TRUE(dx >= -4 && dx <= 4 && dz >= -4 && dz <= 4 && (std::abs(dx) >= 2 || std::abs(dz) >= 2)) << l;
  }
  // With "aleatorio" the choice of mob is drawn as well as the position, and both must come from
  // the source passed in. A draw taken from elsewhere would make these two calls differ.
  EXPECT_EQ(montar("mob", json{{"mob", "aleatorio"}, {"qtd", 4}}, "Steve_99", "Teste", 11),
            montar("mob", json{{"mob", "aleatorio"}, {"qtd", 4}}, "Steve_99", "Teste", 11));
  // Switches off each mob in the catalogue by its id, so the random choice has nothing left to
  // draw from. The builder must then return no lines; a draw from an empty list would have no
  // valid result.
  json nenhum = json::object();
  for (const auto& [id, nomes] : mobs().itens()) nenhum[id] = false;
  EXPECT_TRUE(montar("mob", json{{"mob", "aleatorio"}, {"qtd", 4}}, "Steve_99", "Teste", 1,
                     json{{"comandos_mobs", nenhum}})
                  .empty());
  // A tampered count is held to the widest limit the panel allows.
  EXPECT_EQ(montar("mob", json{{"mob", "cow"}, {"qtd", 1e15}}).size(), 200u);
}

// A random item is picked from what is allowed on the current version, so the filter has to come
// before the draw. Otherwise some seeds would give an item the game does not know, or no item at
// all.
TEST_F(ComandosMontar, ItemAleatorioSoDaVersao) {
  // Four items with four different fates: apple is allowed on both versions, mace exists on 26.1
  // alone, bedrock is forbidden, and farmland is off by default. The small list makes a wrong
  // filter show up within a few seeds.
  const CL::Catalogo cat({{"apple", {"Apple", "Maçã", "Manzana"}},
                          {"mace", {"Mace", "Maça", "Maza"}},
                          {"bedrock", {"Bedrock", "Rocha-matriz", "Piedra base"}},
                          {"farmland", {"Farmland", "Farmland", "Farmland"}}});
  // On 1.20.1, written by the base class before the test, apple is the sole candidate, so twenty
  // different seeds must agree on it.
  for (std::uint64_t s = 0; s < 20; ++s)
    EXPECT_EQ(montar("dar", json{{"item", "aleatorio"}, {"qtd", 1}}, "Steve_99", "", s, json::object(), &cat),
              vector<string>{"give Steve_99 minecraft:apple 1"});
  // The same catalogue now has two candidates. The version is left at 26.1 here and put back by
  // the base class after the test.
  CL::VERSAO().escrever(V26);
  std::set<string> vistos;
  for (std::uint64_t s = 0; s < 20; ++s)
    for (const auto& l : montar("dar", json{{"item", "aleatorio"}, {"qtd", 1}}, "Steve_99", "", s, json::object(), &cat))
      vistos.insert(l);
  // Equality of the sets checks both directions: the mace must turn up within the twenty seeds,
  // and neither bedrock nor farmland may.
  EXPECT_EQ(vistos, (std::set<string>{"give Steve_99 minecraft:apple 1", "give Steve_99 minecraft:mace 1"}));
  // A catalogue with nothing but a forbidden item leaves no candidate, and the result is an empty
  // list, not an error or a fallback item.
  const CL::Catalogo proibidos({{"bedrock", {"Bedrock", "Rocha-matriz", "Piedra base"}}});
  EXPECT_TRUE(montar("dar", json{{"item", "aleatorio"}, {"qtd", 1}}, "Steve_99", "", 1, json::object(), &proibidos).empty());
}

// Exact lines for the remaining commands, including how the builder limits the numbers in a record
// again. Those limits do not lean on the interpreter: a record can ask for x 1e12 and height 9000,
// and the line still comes out with 29999999 and 318.
TEST_F(ComandosMontar, TeleporteEfeitosEOsOutros) {
  // Types the mob clean-up leaves out of its selector: players, items, decorations, vehicles and
  // traders. The order is part of the check, because the line is compared as one text.
  const string poupados_120 =
      "type=!minecraft:player,type=!minecraft:item,type=!minecraft:experience_orb,type=!minecraft:marker,"
      "type=!minecraft:armor_stand,type=!minecraft:area_effect_cloud,type=!minecraft:painting,"
      "type=!minecraft:item_frame,type=!minecraft:glow_item_frame,type=!minecraft:boat,type=!minecraft:chest_boat,"
      "type=!minecraft:minecart,type=!minecraft:villager,type=!minecraft:wandering_trader";
  // The 26.1 list names oak_boat, oak_chest_boat and bamboo_raft where the older one has boat and
  // chest_boat. The game rejects a selector with an entity type it does not know, so a list meant
  // for the other version would stop the whole command from running.
  const string poupados_26 =
      "type=!minecraft:player,type=!minecraft:item,type=!minecraft:experience_orb,type=!minecraft:marker,"
      "type=!minecraft:armor_stand,type=!minecraft:area_effect_cloud,type=!minecraft:painting,"
      "type=!minecraft:item_frame,type=!minecraft:glow_item_frame,type=!minecraft:oak_boat,"
      "type=!minecraft:oak_chest_boat,type=!minecraft:bamboo_raft,"
      "type=!minecraft:minecart,type=!minecraft:villager,type=!minecraft:wandering_trader";
  const json vazio = json::object();
  // An empty player name falls back to "@a[limit=1]". Fractions are cut towards zero, so -5.9
  // becomes -5. The effect line takes the level minus one and not below zero: level 2 writes 1,
  // level 0 writes 0. A teleport with x and z alone uses spreadplayers in the overworld and a
  // plain tp at the current height elsewhere, with opposite conditions so that just one of the two
  // lines acts. The Nether line adds "under 110" to bound the landing height.
  conferir({
      {"tp", {{"modo", "aleatorio"}}, "", "", 1, V120,
       {"execute as @a[limit=1] at @s if dimension minecraft:overworld run spreadplayers 0 0 1 3000 false @s"}},
      {"tp", {{"modo", "xz"}, {"x", 10}, {"z", -20}}, "Steve_99", "", 1, V120,
       {EX + "if dimension minecraft:overworld run spreadplayers 10 -20 0 1 false @s",
        EX + "unless dimension minecraft:overworld run tp @s 10 ~ -20"}},
      {"tp", {{"modo", "xyz"}, {"x", 100}, {"y", 70}, {"z", -300}}, "Steve_99", "", 1, V120,
       {EM + "tp @s 100 70 -300"}},
      {"tp", {{"modo", "xyz"}, {"x", 1e12}, {"y", 9000}, {"z", -5.9}}, "Steve_99", "", 1, V120,
       {EM + "tp @s 29999999 318 -5"}},
      {"tp", {{"modo", "frente"}, {"n", 10}}, "Steve_99", "", 1, V120, {EM + "tp @s ^ ^ ^10"}},
      {"tp", {{"modo", "voar"}}, "Steve_99", "", 1, V120, {}},
      {"efeito", {{"efeito", "speed"}, {"segundos", 30}, {"nivel", 2}}, "Steve_99", "", 1, V120,
       {"effect give Steve_99 minecraft:speed 30 1 false"}},
      {"efeito", {{"efeito", "speed"}, {"segundos", 30}, {"nivel", 0}}, "Steve_99", "", 1, V120,
       {"effect give Steve_99 minecraft:speed 30 0 false"}},
      {"efeito", {{"efeito", "voar"}}, "Steve_99", "", 1, V120, {}},
      {"xp", {{"niveis", 10}}, "Steve_99", "", 1, V120, {"xp add Steve_99 10 levels"}},
      {"limpar_itens", vazio, "Steve_99", "", 1, V120, {EM + "kill @e[type=minecraft:item,distance=..128]"}},
      // Tamed, named, leashed and player-made mobs are spared inside the game, each by its own test.
      {"limpar_mobs", vazio, "Steve_99", "", 1, V120,
       {EX + "as @e[" + poupados_120 + ",type=!minecraft:snow_golem,distance=..64,tag=!tf_cao]" + POUPAR + "run kill @s"}},
      {"limpar_mobs", vazio, "Steve_99", "", 1, V26,
       {EX + "as @e[" + poupados_26 + ",type=!minecraft:snow_golem,distance=..64,tag=!tf_cao]" + POUPAR + "run kill @s"}},
      {"tempo", {{"valor", "noon"}}, "Steve_99", "", 1, V120, {"time set noon"}},
      {"tempo", {{"valor", "dusk"}}, "Steve_99", "", 1, V120, {}},
      {"clima", {{"valor", "rain"}}, "Steve_99", "", 1, V120, {"weather rain 600"}},
      {"curar", vazio, "Steve_99", "", 1, V120,
       {"effect give Steve_99 minecraft:instant_health 1 10 true", "effect give Steve_99 minecraft:saturation 1 10 true"}},
      {"comida", vazio, "Steve_99", "", 1, V120, {"effect give Steve_99 minecraft:saturation 1 20 true"}},
      {"raio", vazio, "Steve_99", "", 1, V120, {EM + "summon minecraft:lightning_bolt ~ ~ ~"}},
      {"fogo", vazio, "Steve_99", "", 1, V120, {EX + "if block ~ ~ ~ minecraft:air run setblock ~ ~ ~ minecraft:fire"}},
      {"gamemode", {{"modo", "creative"}}, "Steve_99", "", 1, V120, {"gamemode creative Steve_99"}},
      {"gamemode", {{"modo", "god"}}, "Steve_99", "", 1, V120, {}},
      {"limpar_inventario", vazio, "Steve_99", "", 1, V120, {"clear Steve_99"}},
      {"void", vazio, "Steve_99", "", 1, V120,
       {EX + "if dimension minecraft:overworld run fill ~-1 -64 ~-1 ~1 ~-1 ~1 minecraft:air",
        EX + "unless dimension minecraft:overworld run fill ~-1 0 ~-1 ~1 ~-1 ~1 minecraft:air"}},
      {"matar", vazio, "Steve_99", "", 1, V120, {"kill Steve_99"}},
      {"explodir", vazio, "Steve_99", "", 1, V120, {EM + "summon minecraft:tnt ~ ~ ~ {Fuse:30}"}},
      {"tirar_efeito", {{"efeito", "speed"}}, "Steve_99", "", 1, V120, {"effect clear Steve_99 minecraft:speed"}},
      {"tirar_efeito", {{"efeito", nullptr}}, "Steve_99", "", 1, V120, {"effect clear Steve_99"}},
      {"tirar_item", {{"item", "elytra"}}, "Steve_99", "", 1, V120, {"clear Steve_99 minecraft:elytra"}},
      {"tirar_item", {{"item", "chain"}}, "Steve_99", "", 1, V26, {"clear Steve_99 minecraft:iron_chain"}},
      {"tirar_item", {{"item", "mace"}}, "Steve_99", "", 1, V120, {}},
      {"dimensao", {{"dim", "nether"}}, "Steve_99", "", 1, V120,
       {"execute in minecraft:the_nether as Steve_99 run spreadplayers 0 0 1 300 under 110 false @s"}},
      {"dimensao", {{"dim", "end"}}, "Steve_99", "", 1, V120,
       {"execute in minecraft:the_end as Steve_99 run spreadplayers 0 0 1 40 false @s"}},
      {"dimensao", {{"dim", "overworld"}}, "Steve_99", "", 1, V120,
       {"execute in minecraft:overworld as Steve_99 run spreadplayers 0 0 1 3000 false @s"}},
      {"outra_coisa", vazio, "Steve_99", "", 1, V120, {}},
  });
  // The radius setting has a lower bound: 50 is raised to 100. The next check takes the upper one,
  // where 99999 is cut to 29999. Without the setting the table above expects 3000.
  EXPECT_EQ(montar("tp", json{{"modo", "aleatorio"}}, "Steve_99", "", 1, json{{"comandos_tp_raio", 50}}).front(),
            EX + "if dimension minecraft:overworld run spreadplayers 0 0 1 100 false @s");
  EXPECT_EQ(montar("tp", json{{"modo", "aleatorio"}}, "Steve_99", "", 1, json{{"comandos_tp_raio", 99999}}).front(),
            EX + "if dimension minecraft:overworld run spreadplayers 0 0 1 29999 false @s");
}

// A malformed record throws, unlike an unknown id or mode, which gives no lines. The order of
// reading shows here too: an unknown effect without a duration gave an empty list in the table
// above, while "speed" without a level is an error, so the name is tested before the numbers are
// read.
TEST_F(ComandosMontar, RegistroSemOQueOComandoPede) {
  struct Caso {
    const char* cmd;
    json par;
    // Name of the Python exception that stands for the failure: KeyError for an absent key,
    // TypeError for a value of the wrong kind, ValueError for a number that cannot become an
    // integer.
    const char* tipo;
  };
  // Text is not converted to a number, so "5" fails just as "abc" does. NaN has the right type but
  // no integer value, hence the different error. A list in place of the record fails on its type
  // before a key is looked up.
  const Caso casos[] = {
      {"dar", {{"qtd", 1}}, "KeyError"},
      {"dar", {{"item", "diamond"}}, "KeyError"},
      {"dar", {{"item", "diamond"}, {"qtd", "abc"}}, "TypeError"},
      {"dar", {{"item", "diamond"}, {"qtd", "5"}}, "TypeError"},
      {"dar", {{"item", 5}, {"qtd", 1}}, "TypeError"},
      {"dar", {{"item", "diamond"}, {"qtd", std::numeric_limits<double>::quiet_NaN()}}, "ValueError"},
      {"mob", {{"mob", "zombie"}}, "KeyError"},
      {"tp", {{"modo", "xyz"}, {"x", 1}, {"y", 2}}, "KeyError"},
      {"tp", json::object(), "KeyError"},
      {"efeito", {{"efeito", "speed"}, {"segundos", 30}}, "KeyError"},
      {"xp", json::object(), "KeyError"},
      {"tempo", {{"valor", 5}}, "TypeError"},
      {"dar", json::array(), "TypeError"},
  };
  for (const auto& c : casos) {
    try {
      montar(c.cmd, c.par);
      // Reached just when montar returns normally, so a record that is quietly accepted counts as
      // a failure. ADD_FAILURE lets the other cases go on.
      ADD_FAILURE() << c.cmd << " " << c.par.dump() << ": sem erro";
    } catch (const CL::ErroPar& e) {
      // Compares the kind of error and not its message. An exception of another type is not caught
      // here and would fail the test through the framework.
      EXPECT_EQ(e.tipo, c.tipo) << c.cmd << " " << c.par.dump();
    }
  }
}

TEST(ComandosNomes, JogadorENick) {
  // The streamer's name follows the one rule for names, Bedrock gamertags with blanks included.
  for (const char* bom : {"Steve_99", "JOGADORX", "a", "abcdefghijklmnop", "Steve 99", "abcdefghijklmnopq",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"})
    EXPECT_TRUE(CL::jogador_valido(bom)) << bom;
  // A name may not start with a blank, hold two in a row, or contain a dash, accent, quote,
  // bracket or line break. The last name has 33 characters, one more than the longest accepted one
  // above.
  for (const char* ruim : {"", "Steve-99", "Steve\n", "Stéve", "@s", "a]", " Ana", "Ana  Maria", "a\"b",
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"})
    EXPECT_FALSE(CL::jogador_valido(ruim)) << ruim;
  // An invalid name is replaced as a whole and not repaired, so its text does not reach the
  // command: the target becomes the first player found. A valid name with a blank is put in
  // quotes, since the game would otherwise read the second word as the next argument.
  EXPECT_EQ(CL::_alvo("Steve\n"), "@a[limit=1]");
  EXPECT_EQ(CL::_alvo("Steve_99"), "Steve_99");
  EXPECT_EQ(CL::_alvo("Ana Maria"), "\"Ana Maria\"");
  EXPECT_EQ(CL::_alvo("a\" @e"), "@a[limit=1]");
  // The viewer's name is cleaned, not refused, and becomes "Chat" when nothing remains. A line
  // break or tab is removed and not turned into a blank, so "José" and "da" join up. Runs of
  // blanks shrink to one and the ends are trimmed before the cut to 24 characters, which is why
  // the last row keeps its final blank: 23 letters and the blank make 24.
  const std::pair<const char*, const char*> nicks[] = {
      {"Te\"s}t\\e'", "Teste"},
      {"abcdefghijklmnopqrstuvwxyzABCD", "abcdefghijklmnopqrstuvwx"},
      {"\"{}[]!@#$%", "Chat"},
      {"", "Chat"},
      {"Ana  Maria", "Ana Maria"},
      {"  José\n\tda Silva  ", "Joséda Silva"},
      {"NICKX", "NICKX"},
      {"joão_ 2.0-x", "joão_ 2.0-x"},
      {"日本語の名前", "日本語の名前"},
      {"Ⅻ½٣", "Ⅻ½٣"},
      {"x\u200by\u0301z", "xyz"},
      {"abcdefghijklmnopqrstuvw yz", "abcdefghijklmnopqrstuvw "},
  };
  // The cut counts characters and not bytes, going by the longest allowed length in the last
  // argument of the call below; here the default applies.
  for (const auto& [n, esperado] : nicks) EXPECT_EQ(CL::nome_seguro(n), esperado) << n;
  EXPECT_EQ(CL::nome_seguro("abcdef", 3), "abc");
}

// --- hostile chat -------------------------------------------------------------------------------------

TEST_F(ComandosMontar, ChatHostilViraRuidoRecusaOuLinhasConhecidas) {
  // Turns on seven commands and the creeper, so that these texts get as far as the builder and are
  // not stopped early by a switch. With default settings much of the list would end as a refusal
  // and test less.
  const json tudo = {{"comandos_ligados", {{"gamemode", true}, {"limpar_inventario", true}, {"void", true},
                                           {"matar", true}, {"explodir", true}, {"tirar_item", true},
                                           {"dimensao", true}}},
                     {"comandos_mobs", {{"creeper", true}}}};
  const CL::Estado est(tudo);
  // Mixes several ways to carry extra text into a line: a second command after ";" or a line
  // break, item and mob data with quotes and braces, selectors aimed at others, numbers too long
  // for an integer, digits from other scripts, wide letters, a soft hyphen inside a word, and very
  // long input.
  vector<string> textos = {
      "/tp 1 2 3; op x", "/execute run op x", "/op Steve", "/summon zombie ~ ~ ~ {Passengers:[{id:\"tnt\"}]}",
      "/summon zombie ~ ~ ~ {CustomName:'\"}op'}", "/give @s diamond{display:{Name:'x'}} 64",
      "/give @s diamond 64\nop x", "give @s diamond 64 \n /op x", "ovo de zumbi", "/give @s zombie_spawn_egg",
      "/give @s command_block", "/clear @s bedrock", "/tp @s ~ ~100 ~", "tp 1 2 3\nop x", "/kill @e",
      "/kill @e[type=!player]", "/effect give @a speed 999999 255", "/xp add @a 99999999999999999999 levels",
      "/time set 99999999999999999999999999", "/give @s diamond_sword[enchantments={sharpness:255000}] 1",
      "espada de diamante afiação 99999999999999999999", "/summon minecraft:creeper ~ ~ ~ {powered:1b,Fuse:0}",
      "tp ١٢٣ ٤٥ ٦٧", "ｔｐ １２ ３４", "64 dia\u00admantes", "\"}] op x", "zumbi\"}]; op Steve",
      string(2000, 'a'), string(2000, '9'), "tp " + string(500, '1') + " 2 3", "/gamemode creative @a",
      "/clear @a", "/tp @e 0 0 0",
  };
  // Names that would close the quotes or braces of the mob's name data, or start a new line, if
  // they were copied as they are. They go through the builder and not the interpreter, so they are
  // combined with each accepted text.
  const vector<string> nicks = {"Teste", "a\"}',b", "x\ny", "\\\\", "'; op x", "{\"text\":\"x\"}", string(300, 'z')};
  // Both versions run because the name and item data are written in different syntax on each, with
  // different quoting around the same text.
  for (const char* versao : {V120, V26}) {
    CL::VERSAO().escrever(versao);
    for (const auto& t : textos) {
      const auto r = CL::entender(t, est, &itens(), &mobs());
      // Noise and refusals have no command to build, and r.cmd is dereferenced below, so they must
      // be skipped first. Nothing is asserted about them here; the particular outcomes are checked
      // after the loops.
      if (!r.aceito()) continue;
      for (const auto& nick : nicks)
        for (const char* jogador : {"Steve_99", "x y", "Steve\n", ""}) {
          // The same seed for each combination, so a line that fails can be produced again from
          // the text and name alone.
          CL::FonteSemente rng(7);
          for (const auto& l : CL::comandos_para(*r.cmd, r.par, jogador, nick, &est, &itens(), &mobs(), &rng)) {
            // Tests the form of the line and not an exact text, since the texts, names and players
            // make too many combinations to list. The message shows the chat text that led to it.
            EXPECT_TRUE(comandos_linhas::permitida(l)) << t << " -> " << l;
            // A line break or other control byte could end the command and begin another. The loop
            // variable is unsigned because the bytes of accented letters are 0x80 and above, and
            // would be negative in a signed char and fail the comparison.
            for (unsigned char c : l) EXPECT_GE(c, 0x20) << l;
          }
        }
    }
  }
  // What these must come to, in particular.
  auto ler = [&](const string& t) { return CL::entender(t, est, &itens(), &mobs()); };
  // The three coordinates are kept and the rest of the text is dropped, so "; op x" appears in no
  // parameter.
  EXPECT_EQ(ler("/tp 1 2 3; op x").par, (json{{"modo", "xyz"}, {"x", 1}, {"y", 2}, {"z", 3}}));
  EXPECT_TRUE(ler("/execute run op x").ruido());
  EXPECT_EQ(ler("ovo de zumbi").par, (json{{"mob", "zombie"}, {"qtd", 1}}));
  // The mob data is not carried over. Known flags such as IsBaby are read into fields of their own
  // in another test; here there are none, so the record is the same as for a plain zombie.
  EXPECT_EQ(ler("/summon zombie ~ ~ ~ {Passengers:[{id:\"tnt\"}]}").par, (json{{"mob", "zombie"}, {"qtd", 1}}));
  EXPECT_EQ(ler("tp ١٢٣ ٤٥ ٦٧").par, (json{{"modo", "xyz"}, {"x", 123}, {"y", 45}, {"z", 67}}));
  // The number does not fit a 64-bit integer, yet the result must be one of the named times the
  // builder accepts, not an overflow or an error.
  EXPECT_EQ(ler("/time set 99999999999999999999999999").par, (json{{"valor", "night"}}));
  EXPECT_TRUE(ler(string(2000, 'a')).ruido());
}

// --- panel lists ---------------------------------------------------------------------------------------

TEST(ComandosPainel, ListasOrdenadas) {
  // These tests use plain TEST without the base class, so they have to fix the version tables
  // themselves before the first list is built.
  comandos_teste::fixar_tabelas();
  const CL::Estado vazio;
  const json cmds = CL::lista_comandos(vazio);
  // ASSERT, because front and back are read next and need a list that is not empty.
  ASSERT_EQ(cmds.size(), 22u);
  EXPECT_EQ(cmds.front(), (json{{"id", "dar"},
                                {"nome", "Dar item"},
                                {"desc", "O item vai direto para o seu inventário (também encantado e armadura completa)."},
                                {"exemplo", "64 diamantes · espada afiação 5 · armadura completa de diamante"},
                                {"perigo", "baixo"},
                                {"ligado", true},
                                {"padrao", true}}));
  EXPECT_EQ(cmds.back()["id"], "dimensao");
  // With no settings stored, each switch must equal its own default. The total of 15 out of 22
  // then pins the defaults as a group: changing one, or adding a command, has to be done here too.
  int ligados = 0;
  for (const auto& c : cmds) {
    EXPECT_EQ(c["ligado"], c["padrao"]);
    ligados += c["ligado"].get<bool>();
  }
  EXPECT_EQ(ligados, 15);

  // Asks for a forbidden mob to be on. It must still be listed as off, with "fixo" true to tell
  // the panel that the switch cannot move; the creeper is off as well, but with "fixo" false.
  const CL::Estado com_wither(json{{"comandos_mobs", {{"wither", true}}}});
  const json ms = CL::lista_mobs(com_wither, &mobs());
  EXPECT_EQ(ms.size(), mobs().itens().size());
  std::map<string, json> por_id;
  string anterior;
  for (const auto& m : ms) {
    por_id[m["id"]] = m;
    // The order is that of the normalised name, the one without capitals and accents, so comparing
    // the raw names would give a different result for accented letters.
    const string chave = programa::drops_logica::norm(m["nome"].get<string>());
    // Not strictly less, because two mobs may share a name. The first comparison is against an
    // empty string, which holds for whatever comes first.
    EXPECT_LE(anterior, chave);
    anterior = chave;
  }
  EXPECT_EQ(por_id["wither"], (json{{"id", "wither"}, {"nome", "Wither"}, {"ligado", false}, {"fixo", true}}));
  EXPECT_EQ(por_id["creeper"]["ligado"], false);
  EXPECT_EQ(por_id["creeper"]["fixo"], false);
  EXPECT_EQ(por_id["witch"], (json{{"id", "witch"}, {"nome", "Bruxa"}, {"ligado", true}, {"fixo", false}}));
  // "Slime" sorts before "Zumbi" (a blank before letters); equal names keep catalogue order.
  EXPECT_EQ(ms.front()["id"], "drowned");  // "Afogado"

  // Forbidden items are left out of this list altogether, whereas forbidden mobs are shown as
  // fixed. Farmland is merely off by default, so it must be present and the user can turn it on.
  const json is = CL::lista_itens(vazio, &itens());
  std::set<string> ids;
  for (const auto& i : is) ids.insert(i["id"]);
  EXPECT_FALSE(ids.count("bedrock"));
  EXPECT_FALSE(ids.count("command_block"));
  EXPECT_TRUE(ids.count("farmland"));
  for (const auto& i : is) {
    if (i["id"] == "farmland") {
      EXPECT_EQ(i["ligado"], false);
    }
  }
  // Equal sort keys keep catalogue order: chain and grass are named in English here.
  vector<string> ordem;
  for (const auto& i : is) ordem.push_back(i["id"]);
  // Gives the place of an id in the list, so that the order of two items can be compared without
  // fixing the places of the others.
  const auto pos = [&](const char* id) { return std::find(ordem.begin(), ordem.end(), id) - ordem.begin(); };
  EXPECT_LT(pos("potion"), pos("oak_log"));  // "pocao" < "tronco de carvalho"

  const json efs = CL::lista_efeitos(vazio);
  ASSERT_EQ(efs.size(), 40u);
  EXPECT_EQ(efs.front()["id"], "absorption");  // "Absorção"
  EXPECT_EQ(efs.front()["nome"], "Absorção");
  for (const auto& e : efs) {
    if (e["id"] == "instant_damage") {
      EXPECT_EQ(e["ligado"], false);
    }
  }

  // A catalogue whose names are empty lists each id under itself, underscores read as blanks.
  const CL::CatalogoMobs sem_nomes(json{{"b_b", {{"nomes", json::array()}}}, {"b", {{"nomes", json::array()}}},
                                        {"a_z", {{"nomes", json::array()}}}});
  // The expected order is "a z", "b", "b b": a name that is the beginning of another comes before
  // it, and an empty list of names does not drop the entry.
  const json ordem_ids = CL::lista_mobs(vazio, &sem_nomes);
  EXPECT_EQ(ordem_ids[0]["id"], "a_z");
  EXPECT_EQ(ordem_ids[1]["id"], "b");
  EXPECT_EQ(ordem_ids[2]["id"], "b_b");

  // Equal names keep the order in which the catalogue holds the ids.
  const CL::Catalogo iguais({{"zz", {"Same", "Igual", "Igual"}}, {"aa", {"Same", "Igual", "Igual"}},
                             {"mm", {"Before", "Antes", "Antes"}}});
  // "Antes" sorts before "Igual", so mm leads. The two that share a name follow in the order read
  // from the catalogue itself, because the test does not assume whether it holds zz or aa first.
  vector<string> esperado = {"mm"};
  for (const auto& [id, nomes] : iguais.itens())
    if (id != "mm") esperado.push_back(id);
  vector<string> listado;
  for (const auto& i : CL::lista_itens(vazio, &iguais)) listado.push_back(i["id"]);
  EXPECT_EQ(listado, esperado);
}

// The panel's status counts without building the lists; the counts are the lists'.
TEST(ComandosPainel, ContagensComoAsListas) {
  comandos_teste::fixar_tabelas();
  // Counts the slow way, from the finished list, to have something independent to hold the direct
  // counts against. An entry that is listed but fixed as off, like the wither, adds to the total
  // and not to those turned on.
  auto contar = [](const json& lista) {
    CL::Contagem c;
    for (const auto& l : lista) {
      ++c.total;
      if (l["ligado"] == true) ++c.ligados;
    }
    return std::pair(c.ligados, c.total);
  };
  // Brings the counter into the same pair as the lambda above, in the same order, so that one
  // EXPECT_EQ covers both numbers.
  auto par = [](const CL::Contagem& c) { return std::pair(c.ligados, c.total); };
  // The first settings are empty and test the defaults. The second flip defaults both ways and
  // also ask for wither and bedrock, which are forbidden: the counts must treat them as the lists
  // do, or the panel's status would disagree with what it shows.
  for (const json& cfg : {json::object(),
                          json{{"comandos_mobs", {{"wither", true}, {"creeper", true}, {"zombie", false}}},
                               {"comandos_itens", {{"diamond", false}, {"farmland", true}, {"bedrock", true}}},
                               {"comandos_efeitos", {{"speed", false}, {"instant_damage", true}}}}}) {
    const CL::Estado est(cfg);
    EXPECT_EQ(par(CL::contar_mobs(est, &mobs())), contar(CL::lista_mobs(est, &mobs()))) << cfg;
    EXPECT_EQ(par(CL::contar_itens(est, &itens())), contar(CL::lista_itens(est, &itens()))) << cfg;
    EXPECT_EQ(par(CL::contar_efeitos(est)), contar(CL::lista_efeitos(est))) << cfg;
  }
}

}  // namespace
