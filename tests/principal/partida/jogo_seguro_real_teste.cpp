// What reaches the game, replayed on the real program against the fake game: the protection pack
// written from the program folder protects bedrock; gift actions are rewritten or refused when the
// protection cannot make them safe, with the pack and before it is confirmed, and refused when
// they touch a protected zone; viewer names
// reach the game and the diary clean; the Commands mode keeps block-changing requests out of a
// zone, obeys the arrows' switches, reads short enchantment names, spares the streamer's animals
// and gives stacks the game accepts; kits stay within what give accepts; items carry the names of
// the installed game's language file, in requests and in the random-drops map.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/texto.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/pacotes_jogo.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "tests/principal/apoio/protecao_casos.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

using teste::esperar_que;

// The zone of both tests: its box (with the margin) is x 34..166, z -266..-134.
const Json ZONA_SEGURA = {{"nome", "base"}, {"x", 100}, {"z", -200}, {"raio", 50}};

// A viewer whose name carries the game's colour codes, an escape sequence and a bell.
const std::string NICK_COM_CODIGOS = "\xC2\xA7" "cMau\x1b[2JNick\x07";
const std::string NICK_SEM_CODIGOS = "Mau[2JNick";

// The game folder before the program opens: the log with the player in, one world, and the
// game's Portuguese language file in its assets (every shipped item named "Jogo <id>", the
// polished granite by its real name).
struct PastaJogoSeguro {
  apoio::PastaTemporaria raiz;
  fs::path log() const { return raiz.caminho() / "logs" / "latest.log"; }
  fs::path saves() const { return raiz.caminho() / "saves"; }
  fs::path mundo() const { return saves() / "Mundo"; }
  PastaJogoSeguro() {
    fs::create_directories(log().parent_path());
    fs::create_directories(mundo());
    std::ofstream(log()) << "[09:00:00] [Render thread/INFO]: Setting user: Streamer01\n";
    std::ofstream(mundo() / "level.dat") << "x";
    std::ofstream(mundo() / "session.lock") << "x";
    const Json itens =
        Json::parse(nucleo::ler_bytes(fs::path(VANTIRO_PASTA_PROGRAMA) / "programa" / "itens_mc.json"));
    Json pt = Json::object();
    for (const auto& [id, _] : itens.items()) pt["item.minecraft." + id] = "Jogo " + id;
    pt.erase("item.minecraft.polished_granite");
    pt["block.minecraft.polished_granite"] = "Granito Polido";
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    fs::create_directories(raiz.caminho() / "assets" / "objects" / "01");
    std::ofstream(raiz.caminho() / "assets" / "objects" / "01" / hash) << pt.dump();
    fs::create_directories(raiz.caminho() / "assets" / "indexes");
    std::ofstream(raiz.caminho() / "assets" / "indexes" / "5.json")
        << Json{{"objects", {{"minecraft/lang/pt_br.json", {{"hash", hash}, {"size", 1}}}}}}.dump();
  }
};

// The game's answer to the protection probe: like the game with the pack loaded, the marker the
// probe says lands in the game's log.
void responder_sonda_protecao(pares::ModJogo& jogo, const fs::path& log) {
  auto trava = std::make_shared<std::mutex>();
  jogo.responder_com([log, trava](const std::string& c) -> std::optional<pares::Resposta> {
    const std::string marca = "run say [QZV] prot ";
    const auto i = c.find(marca);
    if (c.rfind("execute at ", 0) != 0 || i == std::string::npos) return std::nullopt;
    std::lock_guard g(*trava);
    std::ofstream(log, std::ios::app) << "[09:00:01] [Server thread/INFO]: [Server] [QZV] prot "
                                      << c.substr(i + marca.size()) << "\n";
    return pares::ModJogo::ok("1");
  });
}

teste::OpcoesProgramaReal opcoes_jogo_seguro(const PastaJogoSeguro& jogo, const Json& mais, const std::string& acoes,
                                 const std::string& posicao) {
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"pasta_minecraft", jogo.raiz.caminho().string()},
                 {"pasta_saves", jogo.saves().string()},
                 {"zonas_protegidas", Json::array({ZONA_SEGURA})}};
  for (auto& [k, v] : mais.items()) o.extra[k] = v;
  o.acoes = acoes;
  o.jogo_info = Json{{"name", "Vantiro"}, {"version", "1.20.1"}, {"vantiro", "2.0"}}.dump();
  const fs::path log = jogo.log();
  o.preparar_jogo = [log, posicao](pares::ModJogo& j) {
    j.responder("data get entity Streamer01 Pos",
                pares::ModJogo::texto("Streamer01 has the following entity data: " + posicao));
    responder_sonda_protecao(j, log);
  };
  return o;
}

struct ProgramaSeguro : PastaJogoSeguro, teste::ProgramaReal {
  pares::PacotesJogo pacotes;
  ProgramaSeguro(const Json& mais, const std::string& acoes, const std::string& posicao)
      : PastaJogoSeguro(), ProgramaReal(opcoes_jogo_seguro(*this, mais, acoes, posicao)), pacotes(mundo(), log()) {
    pacotes.ligar(jogo);
  }

  std::string diario() const { return teste::ler(dados.caminho() / "registro.txt"); }
  std::vector<std::string> com(const std::string& parte) const {
    std::vector<std::string> r;
    for (const auto& c : jogo.textos())
      if (c.find(parte) != std::string::npos) r.push_back(c);
    return r;
  }
  bool chegou(const std::string& parte, std::chrono::milliseconds limite = 60s) const {
    return esperar_que([&] { return !com(parte).empty(); }, limite);
  }
  bool no_diario(const std::string& parte, std::chrono::milliseconds limite = 30s) const {
    return esperar_que([&] { return diario().find(parte) != std::string::npos; }, limite);
  }
  std::string tudo() const {
    std::string cmds;
    for (const auto& c : jogo.textos()) cmds += c.substr(0, 400) + "\n";
    std::string d = diario();
    if (d.size() > 20000) d = d.substr(d.size() - 20000);
    return "\n--- jogo:\n" + cmds + contexto() + "\n--- diário:\n" + d;
  }
};

// The gifts' actions of the first test, one per case.
std::string acoes_jogo_seguro(const std::string& linha_longa) {
  return "[Rosa]\nfill ~1. ~ ~ ~3. ~2 ~2 air\nsay rosa fim\n\n"
         "[Leão]\nfill ~ ~ ~ ~2 ~2 ~2 stone hollow\nsay leao fim\n\n"
         "[Baleia]\nfill ~ ~ ~ ~2 ~ ~2 stone replace #minecraft:dragon_immune\nsay baleia fim\n\n"
         "[Galáxia]\n" + linha_longa + "\nsay galaxia fim\n\n"
         "[Universo]\nfill ~ ~ ~ ~1 ~ ~1 stone replace minecraft:bedrock[]\nsay universo fim\n\n"
         "[Dragão]\nclone ~ ~ ~ ~1 ~1 ~1 ~5 ~ ~\nsay dragao fim\n\n"
         "[Planeta]\nplace template minecraft:igloo/top 5000 64 5000\nsay planeta fim\n\n"
         "[Estrela]\nfill ~ ~ ~ ~2 ~2 ~2 glass outline\nsay estrela fim\n\n"
         "[Coração]\n!fill ~-40 ~ ~-40 ~40 ~ ~40 stone\nsay coracao fim\n\n"
         "[Rosquinha]\nfill ~-40 ~ ~-40 ~40 ~ ~40 stone\nsay rosquinha fim\n\n"
         "[Chapéu]\nsay oi {nickname}\n";
}

TEST(JogoSeguroReal, PacoteDeProtecaoAcoesEZonas) {
  const std::string longa = "fill ~ ~ ~ ~1 ~1 ~1 stone" + std::string(207000, ' ') + "destroy";
  // The player stands 40 blocks west of the zone's box.
  ProgramaSeguro t(Json::object(), acoes_jogo_seguro(longa), "[-6d, 64d, -200d]");
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();

  // The pack written from the program folder protects every block no command may change.
  const fs::path tags = t.mundo() / "datapacks" / "qzv_protecao" / "data" / "qzv" / "tags" / "blocks";
  ASSERT_TRUE(t.p->esperar_saida("PROTEÇÃO: bedrock e portal do End protegidos no mundo 'Mundo'", 300s)) << t.tudo();
  const Json sem_portal = Json::parse(nucleo::ler_bytes(tags / "sem_portal.json"));
  std::set<std::string> valores;
  for (const auto& v : sem_portal.at("values")) valores.insert(v.is_string() ? v.get<std::string>() : v.value("id", ""));
  for (const char* b : {"minecraft:bedrock", "minecraft:nether_portal", "minecraft:barrier", "minecraft:light",
                        "minecraft:command_block", "minecraft:stone"})
    EXPECT_TRUE(valores.count(b)) << b;
  EXPECT_FALSE(valores.count("minecraft:end_portal"));

  struct Caso {
    const char* presente;
    const char* fim;        // the action's last line, which says the action ran to its end
    const char* enviado;    // what the game gets of the first line ("" nothing)
    const char* cru;        // the end of the first line as written, which must never reach the game
    const char* no_diario;  // what the diary says ("" nothing in particular)
  };
  const Caso casos[] = {
      // Coordinates the game accepts ("~1.") get the protection's filter.
      {"Rosa", "say rosa fim", "fill ~1. ~ ~ ~3. ~2 ~2 air replace #qzv:trocavel", "~3. ~2 ~2 air", ""},
      // A hollow fill replaces whatever stands there: refused, not sent as written.
      {"Leão", "say leao fim", "", "stone hollow", "a proteção não enviou o comando"},
      // A tag that may hold bedrock becomes a filter that matches nothing.
      {"Baleia", "say baleia fim", "fill ~ ~ ~ ~2 ~ ~2 stone replace structure_void",
       "replace #minecraft:dragon_immune", ""},
      // A filter naming bedrock with a state still protects it.
      {"Universo", "say universo fim", "fill ~ ~ ~ ~1 ~ ~1 stone replace minecraft:structure_void", "minecraft:bedrock[]",
       ""},
      // Copies, structures and outlines would change whatever stands there.
      {"Dragão", "say dragao fim", "", "~1 ~1 ~1 ~5 ~ ~", "a proteção não enviou o comando"},
      {"Planeta", "say planeta fim", "", "minecraft:igloo/top 5000 64 5000", "a proteção não enviou o comando"},
      {"Estrela", "say estrela fim", "", "glass outline", "a proteção não enviou o comando"},
      // A line too long to check is not sent.
      {"Galáxia", "say galaxia fim", "", "destroy", "comando longo demais para a proteção conferir"},
  };
  int msg = 1;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.presente);
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"giftName", c.presente},
                                           {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                           {"diamondCount", 1}, {"msgId", msg++}}));
    ASSERT_TRUE(t.chegou(c.fim)) << t.tudo();
    if (*c.enviado) { EXPECT_EQ(t.com(c.enviado).size(), 1u) << t.tudo(); }
    for (const auto& l : t.jogo.textos()) EXPECT_FALSE(l.ends_with(c.cru)) << l.substr(0, 300);
    if (*c.no_diario) { EXPECT_TRUE(t.no_diario(c.no_diario)) << t.tudo(); }
  }
  for (const auto& c : t.jogo.textos()) EXPECT_LE(c.size(), 32767u);

  // Fills reaching into the zone from next to it, with and without "!": the action is refused.
  for (const char* presente : {"Coração", "Rosquinha"}) {
    SCOPED_TRACE(presente);
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "bia"}, {"nickname", "Bia"}, {"giftName", presente},
                                           {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                           {"diamondCount", 1}, {"msgId", msg++}}));
    ASSERT_TRUE(t.no_diario(std::string("PROTEGIDO: ação '") + presente +
                            "' de Bia NÃO executada, ela mexe em blocos da zona 'base'"))
        << t.tudo();
  }
  EXPECT_TRUE(t.com("~-40 ~ ~-40 ~40").empty()) << t.tudo();
  EXPECT_TRUE(t.com("say coracao fim").empty()) << t.tudo();
  EXPECT_TRUE(t.com("say rosquinha fim").empty()) << t.tudo();

  // A viewer's name reaches the game's lines and the diary without codes or control characters.
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "mau"}, {"nickname", NICK_COM_CODIGOS}, {"giftName", "Chapéu"},
                                         {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                         {"diamondCount", 1}, {"msgId", msg++}}));
  // In a chat message's text the name is letters and digits only: the bracket goes too.
  ASSERT_TRUE(t.chegou("say oi Mau2JNick")) << t.tudo();
  ASSERT_TRUE(t.no_diario(NICK_SEM_CODIGOS)) << t.tudo();
  for (const auto& c : t.jogo.textos()) {
    EXPECT_EQ(c.find("\xC2\xA7"), std::string::npos) << c.substr(0, 200);
    EXPECT_EQ(c.find('\x1b'), std::string::npos) << c.substr(0, 200);
    EXPECT_EQ(c.find('\x07'), std::string::npos) << c.substr(0, 200);
  }
  // In the diary too; only the gift's raw record keeps what arrived, as escaped JSON.
  const std::string d = t.diario();
  EXPECT_EQ(d.find('\x1b'), std::string::npos);
  EXPECT_EQ(d.find('\x07'), std::string::npos);
  for (const auto& l : nucleo::splitlines(d))
    EXPECT_EQ(l.substr(0, l.find(" raw={")).find("\xC2\xA7"), std::string::npos) << l;
}

// The gift of the protection's action on the Java road, and what of each line reached the game:
// exactly the road's line, never the line as written.
void protecao_no_java(teste::ProgramaReal& t, bool com_pacote, const std::function<std::string()>& contexto) {
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "leo"}, {"nickname", "Leo"}, {"giftName", "Rosa"},
                                         {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                         {"diamondCount", 1}, {"msgId", 900}}));
  const auto textos = [&] { return t.jogo.textos(); };
  ASSERT_TRUE(esperar_que([&] {
    const auto cs = textos();
    return std::find(cs.begin(), cs.end(), teste::FIM_DA_PROTECAO) != cs.end();
  }, 60s)) << contexto();
  const auto cs = textos();
  for (const auto& c : teste::casos_protecao()) {
    SCOPED_TRACE(c.linha);
    const std::string& esperado = com_pacote ? c.com_pacote : c.sem_pacote;
    if (!esperado.empty()) { EXPECT_EQ(std::count(cs.begin(), cs.end(), esperado), 1) << contexto(); }
    for (const auto& l : cs) {
      if (!c.cru.empty()) { EXPECT_FALSE(l.ends_with(c.cru)) << l.substr(0, 300); }
      if (esperado.empty()) { EXPECT_NE(l, c.linha); }
    }
  }
}

// The bedrock and End-portal promise with the pack confirmed in the open world: the pack's tags.
TEST(JogoSeguroReal, BedrockEPortalComOPacote) {
  ProgramaSeguro t(Json::object(), teste::acao_protecao("Rosa"), "[-6d, 64d, -200d]");
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  ASSERT_TRUE(t.p->esperar_saida("PROTEÇÃO: bedrock e portal do End protegidos no mundo 'Mundo'", 300s)) << t.tudo();
  protecao_no_java(t, true, [&] { return t.tudo(); });
}

// The same promise before the pack is confirmed (here no world folder at all, as with a game on
// another computer): the game's own commands protect, and the fill only the pack could make safe
// is held back with its reason.
TEST(JogoSeguroReal, BedrockEPortalSemOPacote) {
  teste::ProgramaReal t({.acoes = teste::acao_protecao("Rosa"), .jogo_padrao = pares::ModJogo::ok("1")});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  const auto diario = [&] { return teste::ler(t.dados.caminho() / "registro.txt"); };
  const auto contexto = [&] {
    std::string cmds;
    for (const auto& c : t.jogo.textos()) cmds += c.substr(0, 300) + "\n";
    return "\n--- jogo:\n" + cmds + t.contexto() + "\n--- diário:\n" + diario();
  };
  protecao_no_java(t, false, contexto);
  EXPECT_TRUE(esperar_que([&] {
    return diario().find("FALHOU: fill ~-2 ~-3 ~-2 ~2 ~-1 ~2 air -> ERRO a proteção não enviou o comando: um fill sem "
                         "filtro troca todos os blocos") != std::string::npos;
  }, 30s)) << contexto();
}

teste::Resposta postar_painel_seguro(int porta, const std::string& rota, const Json& corpo) {
  return teste::bruto(porta, teste::pedido("POST", rota, "X-Painel: 1\r\n", corpo.dump()));
}

TEST(JogoSeguroReal, PedidosDoChatKitsENomesDosItens) {
  const int porta = pares::porta_livre();
  const Json mais = {{"iniciar_ao_abrir", true},
                     {"modo_chat", "Comandos"},
                     {"comandos_segundos", 1},
                     {"comandos_cooldown_segundos", 0},
                     {"comandos_por_pessoa", 20},
                     {"comandos_ligados", {{"void", true}, {"explodir", true}}},
                     {"comandos_efeitos", {{"poison", false}}},
                     {"painel_modo", "janela"},
                     {"painel_porta", porta}};
  // The player stands in the middle of the zone.
  ProgramaSeguro t(mais, "", "[100d, 64d, -200d]");
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.tudo();
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  // The items' names come from the game's own file, and the start says how many each language has.
  ASSERT_TRUE(t.p->esperar_saida("Nomes dos itens: português: ", 1s)) << t.tudo();
  EXPECT_NE(t.p->saida().find(" do pt_br.json do jogo"), std::string::npos) << t.tudo();

  struct Caso {
    const char* comentario;
    const char* enviado;   // a line the game gets ("" none)
    const char* no_diario; // the refusal said ("" none)
  };
  const Caso casos[] = {
      // Block-changing requests with the player inside the zone.
      {"void", "", "não foi feito: zona protegida (base)"},
      {"fogo", "", "não foi feito: zona protegida (base)"},
      {"explodir", "", "não foi feito: zona protegida (base)"},
      // The effect's switch holds for arrows; harming is off unless switched on.
      {"64 flechas de veneno", "", "efeito desligado (Veneno)"},
      {"flecha de dano", "", "efeito desligado (Dano instantâneo)"},
      {"3 flechas de velocidade", "minecraft:tipped_arrow", ""},
      // Short enchantment names.
      {"dame espada de diamante filo 5", "give Streamer01 minecraft:diamond_sword{Enchantments:[{id:\"minecraft:sharpness\",lvl:5s}]} 1", ""},
      {"espada de diamante kb 2", "give Streamer01 minecraft:diamond_sword{Enchantments:[{id:\"minecraft:knockback\",lvl:2s}]} 1", ""},
      // The streamer's own animals are spared.
      {"limpar mobs", "unless data entity @s Owner", ""},
      // Stacks the game accepts.
      {"64 minecart", "minecraft:minecart", ""},
      // A request by the name the installed game gives the item.
      {"2 granito polido", "minecraft:polished_granite", ""},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comentario);
    const std::string user = "v" + std::to_string(++n);
    ASSERT_TRUE(t.tf.enviar_evento(
        "chat", {{"uniqueId", user}, {"nickname", user}, {"comment", c.comentario}, {"followRole", 1}}));
    if (*c.enviado) { EXPECT_TRUE(t.chegou(c.enviado, 30s)) << t.tudo(); }
    if (*c.no_diario) { EXPECT_TRUE(t.no_diario(c.no_diario)) << t.tudo(); }
  }
  // A viewer with codes in the name asks for a mob: the mob's name and every line come clean.
  ASSERT_TRUE(t.tf.enviar_evento(
      "chat", {{"uniqueId", "mau"}, {"nickname", NICK_COM_CODIGOS}, {"comment", "zumbi"}, {"followRole", 1}}));
  ASSERT_TRUE(t.chegou("summon minecraft:zombie", 30s)) << t.tudo();

  {
    const std::string d = t.diario();
    std::size_t recusas = 0;
    for (auto i = d.find("zona protegida (base)"); i != std::string::npos; i = d.find("zona protegida (base)", i + 1))
      ++recusas;
    EXPECT_EQ(recusas, 3u) << t.tudo();
  }
  EXPECT_TRUE(t.com("fill").empty()) << t.tudo();
  EXPECT_TRUE(t.com("minecraft:fire").empty()) << t.tudo();
  EXPECT_TRUE(t.com("minecraft:tnt").empty()) << t.tudo();
  EXPECT_TRUE(t.com("poison").empty()) << t.tudo();
  EXPECT_TRUE(t.com("harming").empty()) << t.tudo();
  // "limpar mobs" judges each mob inside the game: never one kill of everything around the player.
  for (const auto& l : t.com("distance=..64")) {
    EXPECT_EQ(l.find("kill @e["), std::string::npos) << l;
    EXPECT_NE(l.find("unless entity @s[nbt={Tame:1b}]"), std::string::npos) << l;
  }
  for (const auto& l : t.com("minecraft:minecart")) {
    EXPECT_EQ(l.find("Count:64b"), std::string::npos) << l;
    EXPECT_EQ(l.find("count:64"), std::string::npos) << l;
  }
  for (const auto& c : t.jogo.textos()) {
    EXPECT_EQ(c.find("\xC2\xA7"), std::string::npos) << c.substr(0, 200);
    EXPECT_EQ(c.find('\x1b'), std::string::npos) << c.substr(0, 200);
  }

  // A kit line past what give accepts is clamped (100 stacks of the item's own size), and the
  // editor says so; the kit then reaches the game with those counts.
  const Json kit = {{"itens", Json::array({{{"id", "diamond_sword"}, {"qtd", 2304}},
                                           {{"id", "minecart"}, {"qtd", 2304}},
                                           {{"id", "diamond"}, {"qtd", 2304}}})}};
  teste::Resposta r = postar_painel_seguro(porta, "/api/modulos/kits/salvar", {{"modo", "comandos"}, {"kit", kit}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  const Json salvo = Json::parse(r.corpo);
  ASSERT_EQ(salvo.value("ok", false), true) << r.corpo;
  std::map<std::string, long long> qtd;
  for (const auto& i : salvo["kit"]["itens"]) qtd[i.value("id", "")] = i.value("qtd", 0LL);
  EXPECT_EQ(qtd["diamond_sword"], 100) << r.corpo;
  EXPECT_EQ(qtd["minecart"], 100) << r.corpo;
  EXPECT_EQ(qtd["diamond"], 2304) << r.corpo;
  ASSERT_TRUE(salvo.contains("avisos")) << r.corpo;
  EXPECT_EQ(salvo["avisos"].size(), 2u) << r.corpo;
  EXPECT_NE(salvo["avisos"].dump().find("até 100"), std::string::npos) << r.corpo;
  ASSERT_EQ(postar_painel_seguro(porta, "/api/modulos/kits/dar", Json::object()).status, 200);
  ASSERT_TRUE(t.chegou("minecraft:diamond 2304", 30s)) << t.tudo();
  EXPECT_FALSE(t.com("minecraft:diamond_sword 100").empty()) << t.tudo();
  EXPECT_FALSE(t.com("minecraft:minecart 100").empty()) << t.tudo();
  EXPECT_TRUE(t.com("minecraft:minecart 2304").empty()) << t.tudo();

  // The random-drops map names the items as the installed game does.
  t.p->escrever("modochat aleatorio\n");
  const fs::path mapa = t.mundo() / "datapacks" / "qzv_aleatorio" / "mapa_do_sorteio.txt";
  ASSERT_TRUE(esperar_que([&] { return fs::is_regular_file(mapa); }, 300s)) << t.tudo();
  const std::string texto = nucleo::ler_bytes(mapa);
  std::size_t linhas = 0;
  for (const auto& l : nucleo::splitlines(texto)) {
    const auto seta = l.find(" -> ");
    if (seta == std::string::npos) continue;
    ++linhas;
    const std::string item = l.substr(seta + 4);
    EXPECT_TRUE(item.rfind("Jogo ", 0) == 0 || item == "Granito Polido") << l;
  }
  EXPECT_GT(linhas, 100u) << texto.substr(0, 2000);
}

}  // namespace
