// A line whose command word a viewer's or donor's text would fill, end to end with the real
// program: named when the actions file is read at start, refused with its reason where it is
// tested or saved (the PC panel, the platform actions), and never sent when a gift, a chat mode's
// block, LivePix or a platform action runs it, on Minecraft Java and on Bedrock. Names land as the
// line quotes them, and a 10 KB name is bounded on its way to the game and the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <regex>
#include <thread>

#include "apoio/wine.hpp"
#include "nucleo/json.hpp"
#include "pares/jogo_bedrock_falso.hpp"
#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "programa/dados/cofre.hpp"
#include "programa/bedrock/mundo_bedrock.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The action's lines: three a viewer would take over, between plain ones that run.
const std::string ROSA =
    "[Rosa]\n"
    "say antes {id}\n"
    "{nickname} {username}\n"
    "execute run {nickname} x\n"
    "!{rnd:,}{username} z\n"
    "say fim {id}\n";

const char* const RECUSADAS[] = {"{nickname} {username}", "execute run {nickname} x", "!{rnd:,}{username} z"};

// What the panel answers a POST of `corpo` to `rota`.
Json postar(int painel, const std::string& rota, const Json& corpo) {
  const teste::Resposta r =
      teste::bruto(painel, teste::pedido("POST", rota, "X-Painel: 1\r\nContent-Type: application/json\r\n", corpo.dump()));
  EXPECT_EQ(r.status, 200) << rota << "\n" << r.bruto;
  return Json::parse(r.corpo, nullptr, false);
}

// The commands a run took over would have made: a viewer named `nome` with the handle `handle`.
bool tomado(const std::string& cmd, const std::string& nome, const std::string& handle) {
  const auto comeca = [&](const std::string& p) { return cmd.rfind(p, 0) == 0 || cmd.find(" run " + p) != std::string::npos; };
  return comeca(nome + " ") || comeca(handle + " ") || cmd.find(" " + handle + " z") != std::string::npos;
}

// The lines between the first that `inicio` accepts and the first after it that `fim` accepts;
// waits for that end (false when it never came).
bool esperar_trecho(const std::function<std::vector<std::string>()>& ler, const std::string& inicio,
                    const std::string& fim, std::vector<std::string>& trecho, std::size_t desde = 0) {
  return teste::esperar_que(
      [&] {
        const std::vector<std::string> todas = ler();
        trecho.clear();
        bool dentro = false;
        for (std::size_t i = desde; i < todas.size(); ++i) {
          if (!dentro && todas[i].find(inicio) != std::string::npos) dentro = true;
          if (!dentro) continue;
          trecho.push_back(todas[i]);
          if (todas[i].find(fim) != std::string::npos) return true;
        }
        return false;
      },
      60s);
}

// Read at start: each line of [Rosa] a viewer would take over named with its action, before the
// first gift.
void avisadas_ao_abrir(const teste::ProgramaReal& v) {
  for (const char* l : RECUSADAS)
    EXPECT_NE(v.p->saida().find("AVISO: a ação 'Rosa' tem uma linha que nunca vai rodar: a linha \"" + std::string(l) + "\""),
              std::string::npos)
        << l << v.contexto();
}

// INICIAR from the console, and the live's feed connected.
void ir_ao_vivo(teste::ProgramaReal& v) {
  v.p->escrever("iniciar\n");
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
}

// A finished single gift from the live.
bool presente(teste::ProgramaReal& v, const std::string& user, const std::string& nick, const std::string& gift, int msg) {
  return v.tf.enviar_evento("gift", {{"uniqueId", user}, {"nickname", nick}, {"giftName", gift}, {"repeatCount", 1},
                                     {"giftType", 1}, {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", msg}});
}

// Waits until a command that `e` accepts reaches the game.
bool chegou(const std::function<std::vector<std::string>()>& ler, const std::function<bool(const std::string&)>& e) {
  return teste::esperar_que([&] {
    const std::vector<std::string> todas = ler();
    return std::any_of(todas.begin(), todas.end(), e);
  }, 60s);
}

TEST(LinhasRecusadasReal, NomeNoLugarDoComandoNaoChegaAoJava) {
  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op{
      .extra = Json{{"painel_modo", "janela"}, {"painel_porta", painel}, {"modo_chat", "comandos"}},
      .acoes = ROSA +
               "[Leão]\n@modo comandos\n{presente} do modo\nsay leao {id}\n"
               "[LivePix]\n{nickname} doou\nsay livepix {id}\n",
      .jogo_padrao = pares::ModJogo::ok("1")};
  op.antes_de_abrir = [](const std::filesystem::path& dados) {
    // A platform action stored before the check, with one such step: it stays listed, the step never runs.
    std::ofstream(dados / "acoes_plataformas.json")
        << Json{{"versao", 1},
                {"acoes",
                 {{{"id", "a1b2c3d4e5"}, {"plataforma", "twitch"}, {"evento", "seguir"}, {"nome", "Antiga"},
                   {"linhas", {"{nickname} {username}", "say plataforma ok"}}}}}}
               .dump();
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();

  avisadas_ao_abrir(v);
  EXPECT_NE(v.p->saida().find("a ação 'Leão' tem uma linha que nunca vai rodar: a linha \"{presente} do modo\""),
            std::string::npos);
  EXPECT_NE(v.p->saida().find("a ação 'LivePix' tem uma linha que nunca vai rodar: a linha \"{nickname} doou\""),
            std::string::npos);

  // The PC panel's test and save refuse such a line with its reason; nothing runs, nothing is kept.
  const std::string acoes_antes = apoio::ler_arquivo(v.dados.caminho() / "acoes_presentes.txt");
  for (const char* rota : {"/api/acoes/testar", "/api/acoes/salvar"}) {
    SCOPED_TRACE(rota);
    const Json r = postar(painel, rota, {{"nomes", {"Lírio"}}, {"linhas", {"say oi", "execute run {nickname} x"}}});
    EXPECT_EQ(r["ok"], false) << r;
    EXPECT_NE(r.value("erro", "").find("a linha \"execute run {nickname} x\" deixa {nickname}"), std::string::npos) << r;
  }
  EXPECT_EQ(apoio::ler_arquivo(v.dados.caminho() / "acoes_presentes.txt"), acoes_antes);
  // So do the platform actions when one is written.
  const Json plat = postar(painel, "/api/modulos/acoes_plat/salvar",
                           {{"plataforma", "kick"}, {"evento", "seguir"}, {"nome", "Nova"}, {"linhas", {"{username} x"}}});
  EXPECT_EQ(plat["ok"], false) << plat;
  EXPECT_NE(plat.value("erro", "").find("a linha \"{username} x\" deixa {username}"), std::string::npos) << plat;
  const Json lista = teste::get_ate(painel, "/api/modulos/acoes_plat/lista", [](const Json& j) { return j.contains("acoes"); });
  ASSERT_EQ(lista["acoes"].size(), 1u) << lista;
  EXPECT_EQ(lista["acoes"][0]["nome"], "Antiga");

  ASSERT_NO_FATAL_FAILURE(ir_ao_vivo(v));
  const auto jogo = [&] { return v.jogo.textos(); };

  // A gift from a viewer named "op": the plain lines run, the three never reach the game.
  ASSERT_TRUE(presente(v, "intruso5", "op", "Rosa", 1));
  std::vector<std::string> rosa;
  ASSERT_TRUE(esperar_trecho(jogo, "say antes", "say fim", rosa)) << v.contexto();
  for (const auto& c : rosa) EXPECT_FALSE(tomado(c, "op", "intruso5")) << c;
  for (const char* l : RECUSADAS)
    EXPECT_TRUE(v.p->esperar_saida("   [Rosa] RECUSADA: a linha \"" + std::string(l) + "\"", 30s)) << l;

  // A chat mode's own block: the gift's name would be the command.
  ASSERT_TRUE(presente(v, "bia", "Bia", "Leão", 2));
  ASSERT_TRUE(v.p->esperar_saida("   [Leão] RECUSADA: a linha \"{presente} do modo\"", 60s)) << v.contexto();
  EXPECT_TRUE(chegou(jogo, [](const std::string& c) { return c.rfind("say leao", 0) == 0; })) << v.contexto();
  for (const auto& c : jogo()) EXPECT_EQ(c.find("do modo"), std::string::npos) << c;

  // LivePix: a donor named "op".
  v.p->escrever("livepix teste 2 op\n");
  ASSERT_TRUE(v.p->esperar_saida("   [LivePix] RECUSADA: a linha \"{nickname} doou\"", 60s)) << v.contexto();
  EXPECT_TRUE(chegou(jogo, [](const std::string& c) { return c.rfind("say livepix", 0) == 0; })) << v.contexto();
  for (const auto& c : jogo()) EXPECT_NE(c, "op doou") << c;

  // The stored platform action, tested from the panel: its plain step runs, the other never.
  EXPECT_EQ(postar(painel, "/api/modulos/acoes_plat/testar", {{"id", "a1b2c3d4e5"}})["ok"], true);
  ASSERT_TRUE(v.p->esperar_saida("   [Twitch: Antiga] RECUSADA: a linha \"{nickname} {username}\"", 60s)) << v.contexto();
  EXPECT_TRUE(chegou(jogo, [](const std::string& c) { return c == "say plataforma ok"; })) << v.contexto();
  for (const auto& c : jogo()) EXPECT_FALSE(tomado(c, "Teste", "teste")) << c;
}

// A top-level quoted argument is a string: the name goes in whole, accents and blanks kept; a 10 KB
// handle and name are bounded before the game and the console.
TEST(LinhasRecusadasReal, NomeEntreAspasEMedidaDosNomes) {
  teste::ProgramaReal v({.acoes = "[Rosa]\n"
                                  "tellraw @a \"{nickname}\"\n"
                                  "kill {username}\n"
                                  "say fim {id}\n",
                         .jogo_padrao = pares::ModJogo::ok("1")});
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
  const auto jogo = [&] { return v.jogo.textos(); };
  ASSERT_TRUE(presente(v, "jose", "José Ávila", "Rosa", 1));
  std::vector<std::string> trecho;
  ASSERT_TRUE(esperar_trecho(jogo, "tellraw @a \"", "say fim", trecho)) << v.contexto();
  EXPECT_EQ(trecho.front(), "tellraw @a \"José Ávila\"");

  const std::string longo(10000, 'x');
  const std::size_t antes = jogo().size();
  ASSERT_TRUE(presente(v, longo, longo, "Rosa", 2));
  ASSERT_TRUE(esperar_trecho(jogo, "tellraw @a \"", "say fim", trecho, antes)) << v.contexto();
  // The name reaches the game cut to 100 characters; the gift's own celebration (a firework with
  // no name) may go out between the action's lines.
  bool kill = false;
  for (const auto& c : trecho) {
    EXPECT_EQ(c.find(std::string(101, 'x')), std::string::npos) << c.substr(0, 200);
    if (c.rfind("kill ", 0) == 0) {
      EXPECT_EQ(c, "kill " + std::string(100, 'x'));
      kill = true;
    }
  }
  EXPECT_TRUE(kill);
  // The lines the program wrote about it, on the console and in the diary, hold the name cut
  // (the event's line also shows the first 400 characters of what TikFinity sent).
  ASSERT_TRUE(v.no_diario("AÇÃO 'Rosa' de " + std::string(100, 'x') + " concluída")) << v.contexto();
  ASSERT_TRUE(v.no_diario("PRESENTE    " + std::string(100, 'x') + "  'Rosa' x1")) << v.contexto();
  for (const std::string& texto : {v.p->saida(), v.diario()}) {
    const std::size_t inteiro = texto.find(std::string(401, 'x'));
    EXPECT_EQ(inteiro, std::string::npos) << texto.substr(inteiro < 300 ? 0 : inteiro - 300, 400);
  }
}

// Bedrock, through the project's fake game: the Bedrock list's lines a viewer would take over are
// named at start, refused by the panel's test, and never reach the game at a gift; the plain ones do.
// A paired phone's line is read after its draws: a command block hidden in one never gets there.
TEST(LinhasRecusadasReal, NomeNoLugarDoComandoNaoChegaAoBedrock) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  std::string motivo;
  ASSERT_TRUE(teste_mundo::JogoComMundo::disponivel(&motivo)) << motivo;
  const int painel = pares::porta_livre();
  const int porta = pares::porta_livre();
  teste::OpcoesProgramaReal op{.extra = Json{{"painel_modo", "janela"},
                                             {"painel_porta", painel},
                                             {"painel_celular", true},
                                             {"painel_celular_porta", pares::porta_livre()},
                                             {"minecraft_edicao", "bedrock"},
                                             {"bedrock_codigo", "abcd"},
                                             {"bedrock_porta", porta},
                                             {"jogador", "Ana"}},
                               .acoes = ROSA,
                               .ambiente = {{"TF_EVENTS", "1"}, {"QZV_CELULAR_ENDERECO", "127.0.0.1"}}};
  op.antes_de_abrir = [](const std::filesystem::path& dados) {
    std::ofstream(dados / "acoes_presentes_bedrock.txt") << ROSA;
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  avisadas_ao_abrir(v);

  teste_mundo::JogoComMundo pc;
  pc.conectar(porta, "/abcd");
  ASSERT_EQ(teste::get_ate(painel, "/api/modulos/bedrock/estado", [](const Json& e) { return e.value("addon", "") == "0.4.0"; })
                .value("addon", ""),
            "0.4.0")
      << v.contexto();
  const auto jogo = [&] { return pc.linhas(); };

  // The panel's test: refused with its reason, nothing sent.
  const Json r = postar(painel, "/api/acoes/testar", {{"linhas", {"{nickname} {username}"}}});
  EXPECT_EQ(r["ok"], false) << r;
  EXPECT_NE(r.value("erro", "").find("a linha \"{nickname} {username}\""), std::string::npos) << r;

  ASSERT_NO_FATAL_FAILURE(ir_ao_vivo(v));
  // A viewer named "say": on Bedrock the translator knows that command.
  ASSERT_TRUE(presente(v, "intruso5", "say", "Rosa", 1));
  std::vector<std::string> rosa;
  ASSERT_TRUE(esperar_trecho(jogo, "say antes", "say fim", rosa)) << v.contexto();
  for (const auto& c : rosa) {
    EXPECT_EQ(c.find("intruso5"), std::string::npos) << c;
    EXPECT_EQ(c.find("say x"), std::string::npos) << c;
  }
  for (const char* l : RECUSADAS)
    EXPECT_TRUE(v.p->esperar_saida("   [Rosa] RECUSADA: a linha \"" + std::string(l) + "\"", 30s)) << l;

  // The phone, paired with the link the PC lists.
  const Json cel = teste::get_ate(painel, "/api/celular", [](const Json& j) { return j.value("links", Json::array()).size() == 1; });
  ASSERT_EQ(cel.value("links", Json::array()).size(), 1u) << cel << v.contexto();
  const std::string link = cel["links"][0];
  const std::string base = link.substr(0, link.find("/?k="));
  const std::string jar = (v.dados.caminho() / "cookies.txt").string();
  ASSERT_EQ(teste::curl_com_cookies(jar, "-X POST -d 'k=" + link.substr(link.find("?k=") + 3) + "' '" + base + "/entrar'").status, 303);
  const std::string corpo = Json{{"linhas", {"give @s command_{rnd:block}"}}}.dump();
  const Json recusa = Json::parse(teste::curl_com_cookies(jar, "-X POST -H 'Content-Type: application/json' -H 'X-Painel: 1' -d '" +
                                                                   corpo + "' '" + base + "/api/acoes/testar'")
                                      .corpo,
                                  nullptr, false);
  EXPECT_EQ(recusa, (Json{{"ok", false}, {"erro", "o celular não pode mandar \"command_block\" ao jogo (segurança)"}}));
  for (const auto& c : jogo()) {
    EXPECT_EQ(c.find("Teste teste"), std::string::npos) << c;
    EXPECT_EQ(c.find("command_block"), std::string::npos) << c;
  }
}

// Commands the game keeps in a string and runs later (a command block's, a minecart's, a click's,
// a book's, a sign's): a line that lets a viewer write the whole command there is named at start,
// refused by the panel's test and save and by the platform actions' save, and never sent at a
// TikTok gift or a Twitch follow (through Streamer.bot); where the name only stands in the text of
// the streamer's own command, it lands reduced to its place.
// One line per place the game reads a command from a string, the viewer's text as that command.
const std::vector<std::string> TOMADAS = {
    "setblock ~ ~ ~ command_block{Command:\"{nickname}\",auto:1b}",
    "summon command_block_minecart ~ ~ ~ {Command:\"{nickname} {username}\"}",
    "data merge block ~ ~ ~ {Command:\"/{nickname}\"}",
    "data modify block ~ ~ ~ Command set value '{username}'",
    "give @s command_block[block_entity_data={id:\"command_block\",Command:\"{nickname}\"}]",
    "tellraw @a {\"text\":\"Clique\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{nickname}\"}}",
    "tellraw @a {text:\"Clique\",click_event:{action:\"suggest_command\",command:\"/{username}\"}}",
    "give @s written_book{pages:['{\"text\":\"x\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{nickname}\"}}'],"
    "title:t,author:a}",
    "setblock ~ ~ ~ oak_sign{front_text:{messages:['{\"text\":\"a\",\"clickEvent\":{\"action\":\"run_command\","
    "\"value\":\"{nickname}\"}}','\"\"','\"\"','\"\"']}}",
    "summon command_block_minecart ~ ~ ~ {Command:\"execute as @a run {nickname}\"}",
    "summon command_block_minecart ~ ~ ~ {Command:\"summon command_block_minecart ~ ~ ~ {Command:\\\"{nickname}\\\"}\"}",
    // A viewer named "run_command" or "Command" choosing the kind of place.
    "tellraw @a {\"clickEvent\":{\"action\":\"{nickname}\",\"value\":\"{username}\"}}",
    "summon command_block_minecart ~ ~ ~ {{nickname}:\"{username}\"}",
};

// The same places holding the streamer's own command, the name only in its text.
const std::vector<std::string> PROPRIAS = {
    "setblock ~ ~ ~ command_block{Command:\"say obrigado {nickname}\",auto:1b}",
    "summon command_block_minecart ~ ~ ~ {Command:\"give {username} diamond\"}",
    "tellraw @a {\"text\":\"Clique\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/say valeu {nickname}\"}}",
    "data modify block ~ ~ ~ Command set value \"say oi {nickname}\"",
};

std::string acoes_guardadas() {
  std::string s = "[Rosa]\nsay antes {id}\n";
  for (const auto& l : TOMADAS) s += l + "\n";
  for (const auto& l : PROPRIAS) s += l + "\n";
  // A handle that would open a sign's line as a component with a click.
  return s + "say fim {id}\n[Cravo]\nsay placa antes {id}\nsetblock ~ ~1 ~ oak_sign{Text1:'{username}'}\nsay placa fim {id}\n";
}

// The commands that hold a place the game runs later (the program's own announcements show the
// name as text, which is where it belongs).
std::vector<std::string> com_comando_guardado(const std::vector<std::string>& comandos) {
  std::vector<std::string> r;
  for (const auto& c : comandos)
    for (const char* lugar : {"Command", "click", "written_book", "oak_sign"})
      if (c.find(lugar) != std::string::npos) {
        r.push_back(c);
        break;
      }
  return r;
}

// A viewer's name as it came: never in such a command.
void sem_o_nome(const std::vector<std::string>& comandos, const std::string& nome) {
  for (const auto& c : com_comando_guardado(comandos)) EXPECT_EQ(c.find(nome), std::string::npos) << nome << " em: " << c;
}

TEST(ComandosGuardadosReal, NomeNuncaViraOComandoGuardado) {
  pares::StreamerbotFalso sb;
  auto roteiro = sb.roteiro();
  roteiro.senha = "segredo";
  roteiro.contas = Json{{"status", "ok"}, {"platforms", {{"twitch", {{"broadcastUser", "eu"}}}}}};
  sb.roteiro(roteiro);
  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op{
      .extra = Json{{"painel_modo", "janela"},
                    {"painel_porta", painel},
                    {"streamerbot", {{"porta", sb.porta()}, {"ligado", false}}},
                    {"chat", {{"ligado", true}, {"plataformas", {"twitch"}}, {"desligadas", {"tiktok"}}}},
                    {"modulos_ativos", {{"chat", true}}}},
      .acoes = acoes_guardadas(),
      .jogo_padrao = pares::ModJogo::ok("1"),
      .tikfinity_todas = true};
  op.antes_de_abrir = [](const std::filesystem::path& dados) {
    programa::Cofre(dados).gravar({{"streamerbot_senha", "segredo"}});
    std::ofstream(dados / "acoes_plataformas.json")
        << Json{{"versao", 1},
                {"acoes",
                 {{{"id", "a1b2c3d4e5"}, {"plataforma", "twitch"}, {"evento", "seguir"}, {"nome", "Follow"},
                   {"linhas",
                    {"say follow antes", TOMADAS[1], TOMADAS[5],
                     "tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/say valeu {nickname}\"}}",
                     "say follow fim"}}}}}}
               .dump();
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();

  // Named at start, each with its line.
  for (const auto& l : TOMADAS)
    EXPECT_NE(v.p->saida().find("a ação 'Rosa' tem uma linha que nunca vai rodar: a linha \"" + l.substr(0, 80)),
              std::string::npos)
        << l << v.contexto();
  for (const auto& l : PROPRIAS) EXPECT_EQ(v.p->saida().find("linha \"" + l.substr(0, 80)), std::string::npos) << l;

  // The panel's test and save, and the platform actions' save: refused with the reason, nothing kept.
  const std::string arquivo_antes = apoio::ler_arquivo(v.dados.caminho() / "acoes_presentes.txt");
  for (const char* rota : {"/api/acoes/testar", "/api/acoes/salvar"}) {
    const Json r = postar(painel, rota, {{"nomes", {"Lírio"}}, {"linhas", {"say oi", TOMADAS[0]}}});
    EXPECT_EQ(r["ok"], false) << rota << r;
    EXPECT_NE(r.value("erro", "").find("no lugar do comando que o jogo roda depois"), std::string::npos) << rota << r;
  }
  EXPECT_EQ(apoio::ler_arquivo(v.dados.caminho() / "acoes_presentes.txt"), arquivo_antes);
  const Json plat = postar(painel, "/api/modulos/acoes_plat/salvar",
                           {{"plataforma", "kick"}, {"evento", "seguir"}, {"nome", "Nova"}, {"linhas", {TOMADAS[6]}}});
  EXPECT_EQ(plat["ok"], false) << plat;
  EXPECT_NE(plat.value("erro", "").find("roda depois"), std::string::npos) << plat;

  v.p->escrever("iniciar\n");
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
  const auto jogo = [&] { return v.jogo.textos(); };

  struct Espectador {
    std::string nome, palavra, mensagem;  // as sent; as a bare word; as chat text
  };
  const Espectador espectadores[] = {{"kill @a", "kill_a", "kill a"},
                                     {"/op intruso", "op_intruso", "op intruso"},
                                     {"gamemode creative @a", "gamemode_creative_a", "gamemode creative a"}};
  int msg = 0;
  for (const Espectador& e : espectadores) {
    SCOPED_TRACE(e.nome);
    const std::size_t antes = jogo().size();
    ASSERT_TRUE(presente(v, e.nome, e.nome, "Rosa", ++msg));
    std::vector<std::string> rosa;
    ASSERT_TRUE(esperar_trecho(jogo, "say antes " + std::to_string(msg), "say fim", rosa, antes)) << v.contexto();
    sem_o_nome(rosa, e.nome);
    const auto chegou = [&](const std::string& trecho) {
      return std::any_of(rosa.begin(), rosa.end(), [&](const std::string& c) { return c.find(trecho) != std::string::npos; });
    };
    EXPECT_TRUE(chegou("command_block{Command:\"say obrigado " + e.mensagem + "\",auto:1b}")) << v.contexto();
    EXPECT_TRUE(chegou("{Command:\"give " + e.palavra + " diamond\"}")) << v.contexto();
    EXPECT_TRUE(chegou("\"value\":\"/say valeu " + e.mensagem + "\"")) << v.contexto();
    EXPECT_TRUE(chegou("Command set value \"say oi " + e.mensagem + "\"")) << v.contexto();
    // Only the streamer's own lines reached the game: the others were refused, each by its line.
    EXPECT_EQ(com_comando_guardado(rosa).size(), PROPRIAS.size()) << v.contexto();
    for (const auto& l : TOMADAS)
      EXPECT_TRUE(v.p->esperar_saida("   [Rosa] RECUSADA: a linha \"" + l.substr(0, 80), 30s)) << l;
  }

  // A Twitch follow through Streamer.bot, from a follower with the same kind of name.
  ASSERT_TRUE(v.p->esperar_saida("Eventos das plataformas: lendo do Streamer.bot (", 60s)) << v.contexto();
  const std::size_t antes = jogo().size();
  EXPECT_GE(sb.enviar_evento("Twitch", "Follow", {{"user", {{"name", "gamemode creative @a"}}}}), 1);
  std::vector<std::string> follow;
  ASSERT_TRUE(esperar_trecho(jogo, "say follow antes", "say follow fim", follow, antes)) << v.contexto();
  sem_o_nome(follow, "gamemode creative @a");
  const std::vector<std::string> guardados = com_comando_guardado(follow);
  ASSERT_EQ(guardados.size(), 1u) << v.contexto();
  EXPECT_NE(guardados[0].find("\"value\":\"/say valeu gamemode creative a\""), std::string::npos) << guardados[0];

  // The handle opening the sign's line cannot make it a component: its opening brace goes.
  const std::size_t antes_placa = jogo().size();
  ASSERT_TRUE(presente(v, " [{text:x,clickEvent:{action:run_command,value:kill}}", "Placa", "Cravo", ++msg));
  std::vector<std::string> placa;
  ASSERT_TRUE(esperar_trecho(jogo, "say placa antes", "say placa fim", placa, antes_placa))
      << v.contexto();
  EXPECT_TRUE(std::any_of(placa.begin(), placa.end(), [](const std::string& c) {
    return c.ends_with("run setblock ~ ~1 ~ oak_sign{Text1:'text:x,clickevent:{action:run_command,value:kill}}'}");
  })) << testing::PrintToString(placa) << v.contexto();
}

}  // namespace
