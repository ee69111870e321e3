// The module's settings with their clamps, its services, the wizard, the console word, the panel
// state and the panel requests.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "apoio_sb.hpp"
#include "nucleo/texto.hpp"
#include "programa/streamerbot/streamerbot_acao.hpp"

namespace {

using namespace teste;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// cfg_sb replaces the whole "streamerbot" block instead of merging into it, so a key left out goes
// back to its default. The tests count on this when they pass a single key.
struct Pedidos : ModuloSB {
  void cfg_sb(const json& sb) {
    t.store.alterar([&](json& c) { c["streamerbot"] = sb; });
  }
  json msg(const std::string& nome, std::vector<std::string> plats = {"tiktok"}) {
    return json{{"nome", nome}, {"linhas", {"oi"}}, {"plataformas", plats}};
  }
};

TEST_F(Pedidos, AcessoresComPadraoELimites) {
  struct Caso {
    json sb;
    std::string host;
    int porta;
    std::string acao;
    std::string tikfinity;
    bool usar_bot, ligado;
  };
  // Each row is a raw block followed by what the accessors must return. Hosts are trimmed and
  // lowercased, and an address outside this PC becomes 127.0.0.1. Ports 1 and 65535 pass; 0,
  // 65536, -1 and "80a" become 8080, while the text " 8081 " is read as a number. A blank action
  // takes the default name and a long one is cut at 80. tikfinity must match exactly, so "OK"
  // counts as no answer, and the text "false" in ligado reads as on.
  const std::vector<Caso> casos = {
      {json::object(), "127.0.0.1", 8080, "Mensagem do painel", "", true, false},
      {{{"host", "  LocalHost "}, {"porta", 1}, {"acao", "  Minha   ação\t"}, {"tikfinity", "nao"}, {"usar_bot", false},
        {"ligado", "false"}},
       "localhost", 1, "Minha ação", "nao", false, true},
      {{{"host", "::1"}, {"porta", 65535}, {"tikfinity", "OK"}}, "::1", 65535, "Mensagem do painel", "", true, false},
      {{{"host", "192.168.0.9"}, {"porta", 0}, {"acao", " \x01 "}}, "127.0.0.1", 8080, "Mensagem do painel", "", true, false},
      {{{"porta", 65536}, {"acao", std::string(100, 'x')}}, "127.0.0.1", 8080, std::string(80, 'x'), "", true, false},
      {{{"porta", -1}}, "127.0.0.1", 8080, "Mensagem do painel", "", true, false},
      {{{"porta", " 8081 "}}, "127.0.0.1", 8081, "Mensagem do painel", "", true, false},
      {{{"porta", "80a"}}, "127.0.0.1", 8080, "Mensagem do painel", "", true, false},
      {json::array({1, 2}), "127.0.0.1", 8080, "Mensagem do painel", "", true, false},
  };
  for (const auto& c : casos) {
    // The same module serves every row: the accessors read the settings at each call and keep no
    // copy.
    cfg_sb(c.sb);
    EXPECT_EQ(m->host(), c.host) << c.sb.dump();
    EXPECT_EQ(m->porta(), c.porta) << c.sb.dump();
    EXPECT_EQ(m->acao(), c.acao) << c.sb.dump();
    EXPECT_EQ(m->tikfinity(), c.tikfinity) << c.sb.dump();
    EXPECT_EQ(m->usar_bot(), c.usar_bot) << c.sb.dump();
    EXPECT_EQ(m->ligado(), c.ligado) << c.sb.dump();
  }
  // A malformed entry is replaced by an object holding only the change.
  m->_guardar_cfg({{"ligado", true}});
  EXPECT_EQ(t.cfg()["streamerbot"], (json{{"ligado", true}}));

  // The connection service: worked out at each call, with the vault's password.
  const auto* conexao = t.ctx->servicos.achar<sbm::ServicoConexao>("streamerbot_conexao");
  EXPECT_EQ(conexao, nullptr) << "only the registry's criar registers the services";
  // A second context, so that registering the services through criar does not touch the fixture's
  // own module.
  teste::ContextoTeste outro;
  auto def = sbm::definicao();
  auto criado = def.criar(*outro.ctx);
  conexao = outro.ctx->servicos.achar<sbm::ServicoConexao>("streamerbot_conexao");
  ASSERT_NE(conexao, nullptr);
  EXPECT_NE(outro.ctx->servicos.achar<sbm::ServicoEnviar>("streamerbot_enviar"), nullptr);
  // The password comes from the vault at each use; none stored, none given.
  EXPECT_EQ(m->_senha(), "");
  rede.cofre = {{"streamerbot_senha", "s3"}};
  EXPECT_EQ(m->_senha(), "s3");
  // A null in the vault is read as no password instead of raising a type error.
  rede.cofre = {{"streamerbot_senha", nullptr}};
  EXPECT_EQ(m->_senha(), "");
}

TEST_F(Pedidos, VariaveisDaMensagem) {
  auto v = m->_variaveis();
  EXPECT_EQ(v["jogador"], "Steve");
  EXPECT_EQ(v["tempo_live"], "0min");
  EXPECT_EQ(v.size(), 4u);
  // 3900 s is 65 minutes, shown as 1h05min with the minutes padded to two digits. Before the
  // service exists the same variable gives "0min".
  const double t0 = nucleo::relogio().parede() - 3900;
  // The service is looked up at each call: the module built before this registration sees the new
  // start time.
  t.ctx->servicos.por<double()>("inicio_t", [t0] { return t0; });
  EXPECT_EQ(m->_variaveis()["tempo_live"], "1h05min");
  EXPECT_FALSE(m->_iniciado() == false && iniciado) << "the run's flag comes from the service";
  iniciado = false;
  EXPECT_FALSE(m->_iniciado());
}

TEST_F(Pedidos, PassosDoAssistente) {
  auto ks = [&] {
    std::vector<std::string> r;
    // Shortens each step to its key and a sign. Comparing the JSON value with true makes an absent
    // or null ok a "-" instead of an exception.
    for (const auto& p : m->_passos()) r.push_back(p["k"].get<std::string>() + (p["ok"] == true ? "+" : "-"));
    return r;
  };
  EXPECT_EQ(ks(), (std::vector<std::string>{"conectar-", "acao-", "tikfinity-"}));
  EXPECT_FALSE(m->_pronto());
  // The steps depend on what the messages use. With YouTube alone and "nao" for tikfinity, the
  // authenticated connection is enough, so the action and tikfinity steps disappear.
  nova(msg("só YouTube", {"youtube"}));
  cfg_sb({{"tikfinity", "nao"}});
  m->teste = json{{"estado", "ok"}, {"autenticacao", true}, {"acao_existe", false}};
  EXPECT_EQ(ks(), std::vector<std::string>{"conectar+"});
  m->_marcar_configurado();
  EXPECT_EQ(t.cfg()["streamerbot"]["configurado"], true);
  // Compares the number of saves and not just the value, because writing the same true again would
  // leave the settings looking the same.
  const int salvos = t.salvos();
  m->_marcar_configurado();
  EXPECT_EQ(t.salvos(), salvos) << "written once";

  // Without authentication the direct route is closed, so even a YouTube message needs the action
  // and its step comes back.
  m->teste["autenticacao"] = false;
  EXPECT_EQ(ks(), (std::vector<std::string>{"conectar+", "acao-"}));
  EXPECT_FALSE(m->_so_acao());
  // _so_acao needs both halves: no authentication and an action that exists. One line earlier the
  // action was missing and it was false.
  m->teste["acao_existe"] = true;
  EXPECT_TRUE(m->_so_acao());
  // A disabled TikTok message makes TikTok count; a TikTok test send stands for the action.
  cfg_sb({{"tikfinity", "ok"}});
  nova(json{{"nome", "desligada"}, {"linhas", {"oi"}}, {"plataformas", {"tiktok"}}, {"ligado", false}});
  // "aviso" counts as connected. The action step passes even with acao_existe false, because the
  // TikTok test send below succeeded.
  m->teste = json{{"estado", "aviso"}, {"autenticacao", true}, {"acao_existe", false}};
  m->envio_teste["tiktok"] = json{{"ok", true}};
  EXPECT_EQ(ks(), (std::vector<std::string>{"conectar+", "acao+", "tikfinity+"}));
  // When the connection is lost, the earlier test send no longer stands for the action; the
  // tikfinity step does not depend on the connection.
  m->teste = json{{"estado", "erro"}};
  EXPECT_EQ(ks(), (std::vector<std::string>{"conectar-", "acao-", "tikfinity+"}));
}

TEST_F(Pedidos, PalavraDoConsole) {
  lm.no_laco([&] { m->comando("streamerbot", {"NÃO"}); });
  lm.no_laco([&] { m->comando("streamerbot", {"n"}); });
  EXPECT_EQ(t.cfg()["streamerbot"]["ligado"], false);
  // The word is matched in any case, and the extra argument after it is ignored.
  lm.no_laco([&] { m->comando("streamerbot", {"SIM", "agora"}); });
  EXPECT_EQ(t.cfg()["streamerbot"]["ligado"], true);
  t.limpar();
  // A word that is neither yes, no nor "testar" prints the status and changes nothing.
  lm.no_laco([&] { m->comando("streamerbot", {"qualquer"}); });
  EXPECT_EQ(t.console_(), (std::vector<std::string>{
                              "Streamer.bot: LIGADO | servidor 127.0.0.1:8080 | ação 'Mensagem do painel' | 0 mensagem(ns)",
                              "Programe as mensagens na aba Mensagens do painel."}));
  EXPECT_EQ(m->comandos, std::vector<std::string>{"streamerbot"});
  EXPECT_EQ(m->so_pc, std::vector<std::string>{"streamerbot"});
  // "testar" answers at once; the test writes its own line.
  t.limpar();
  lm.no_laco([&] { m->comando("streamerbot", {"testar"}); });
  // The command only starts the test; its result and its console line appear after the loop has
  // run.
  lm.laco.rodar_pendentes();
  EXPECT_EQ(m->teste["estado"], "erro");
  EXPECT_EQ(t.console_(), std::vector<std::string>{"Streamer.bot: teste de conexão falhou: sem Streamer.bot neste teste"});
}

TEST_F(Pedidos, EstadoDoPainel) {
  // 21 records here and one failure after them make 22. The module keeps the last 20 and the panel
  // shows 12, newest first, so "falhou" is entry 0.
  for (int i = 0; i < 21; ++i) m->_registrar(json{{"nome", "n" + std::to_string(i)}}, "x", sb::Resultado{}, "kick", "direto");
  // Without the last argument the route is recorded as empty, and the 500-letter error is stored
  // cut to 300.
  m->_registrar(json{{"nome", "falhou"}}, "x", falha("acao", std::string(500, 'e')), "kick");
  const std::string id = nova(msg("A"));
  rede.cofre = {{"streamerbot_senha", "segredo"}};
  t.vivo = true;
  json st;
  lm.no_laco([&] { st = *m->estado(); });
  std::vector<std::string> chaves;
  for (auto it = st.begin(); it != st.end(); ++it) chaves.push_back(it.key());
  // The order is compared as well as the names, since ordered_json iterates in insertion order. A
  // field added to the state must be added here in its place.
  EXPECT_EQ(chaves, (std::vector<std::string>{"ligado", "ativo", "ao_vivo", "iniciado", "host", "porta", "acao", "senha",
                                              "usar_bot", "tikfinity", "passos", "pronto", "configurado", "envio_teste",
                                              "teste", "aviso", "msgs", "envios", "agora", "limites", "plataformas",
                                              "variaveis"}));
  EXPECT_EQ(st["senha"], true);
  // The panel is told that a password exists, never its text: the whole serialised state is
  // searched for it.
  EXPECT_EQ(st.dump().find("segredo"), std::string::npos);
  ASSERT_EQ(st["envios"].size(), 12u);
  EXPECT_EQ(st["envios"][0]["nome"], "falhou");
  EXPECT_EQ(st["envios"][0]["erro"], std::string(300, 'e'));
  EXPECT_EQ(st["envios"][0]["via"], "");
  EXPECT_EQ(m->envios.size(), 20u);
  EXPECT_EQ(st["msgs"][0]["id"], id);
  // Ten minutes in seconds: the wait of a message saved without intervalo_min.
  EXPECT_EQ(st["msgs"][0]["proxima_s"], 600);
  EXPECT_EQ(st["msgs"][0]["ultimo"], 0);
  EXPECT_EQ(st["msgs"][0]["enviando"], false);
  EXPECT_EQ(st["msgs"][0]["pausa"], "") << "a message that is on, run started";
  EXPECT_EQ(st["limites"]["plataformas"], (json{{"tiktok", 150}, {"youtube", 200}, {"twitch", 500}, {"kick", 500}}));
  // cfg_sb leaves just ligado in the block. Each cause of a pause gets its own word: "modulo_off"
  // when the module is off, "parado" when it is on but the run hasn't started.
  cfg_sb({{"ligado", false}});
  lm.no_laco([&] { st = *m->estado(); });
  EXPECT_EQ(st["ativo"], false);
  EXPECT_EQ(st["msgs"][0]["pausa"], "modulo_off");
  cfg_sb({{"ligado", true}});
  iniciado = false;
  lm.no_laco([&] { st = *m->estado(); });
  EXPECT_EQ(st["msgs"][0]["pausa"], "parado");
}

// The clock alone moves the panel state (its `agora`), so it tells no version and the panel asks
// for it at every build.
TEST_F(Pedidos, EstadoAndaComORelogioESemVersao) {
  json antes, depois;
  lm.no_laco([&] { antes = *m->estado(); });
  lm.avancar(1);
  lm.no_laco([&] { depois = *m->estado(); });
  EXPECT_NE(depois["agora"], antes["agora"]);
  EXPECT_FALSE(m->versao_estado().has_value());
}

TEST_F(Pedidos, ConfigConfereTudoAntesDeGravar) {
  rede.cofre = {{"streamerbot_senha", "velha"}, {"livepix", "x"}};
  struct Caso {
    json corpo;
    std::string erro;
  };
  // The first row joins a bad port with a new password. The port's refusal must come before the
  // password is stored, which the count of vault writes confirms.
  const std::vector<Caso> recusas = {
      {{{"porta", 0}, {"senha", "nova"}}, "A porta precisa ser um número de 1 a 65535 (a do Streamer.bot costuma ser 8080)."},
      {{{"porta", 70000}}, "A porta precisa ser um número de 1 a 65535 (a do Streamer.bot costuma ser 8080)."},
      {{{"porta", "abc"}}, "A porta precisa ser um número de 1 a 65535 (a do Streamer.bot costuma ser 8080)."},
      {{{"porta", nullptr}}, "A porta precisa ser um número de 1 a 65535 (a do Streamer.bot costuma ser 8080)."},
      {{{"host", "10.0.0.2"}}, "Por segurança, o programa só conversa com o Streamer.bot que está neste mesmo PC (127.0.0.1)."},
      {{{"tikfinity", "OK"}}, "Resposta desconhecida."},
      {{{"acao", " \x02  "}}, "Dê um nome para a ação do Streamer.bot."},
  };
  const json antes = t.cfg();
  for (const auto& c : recusas) EXPECT_EQ(pedir("config", c.corpo), (json{{"ok", false}, {"erro", c.erro}})) << c.corpo.dump();
  EXPECT_EQ(t.cfg(), antes);
  EXPECT_EQ(rede.gravacoes_cofre, 0) << "a refused request keeps the old password";

  lm.no_laco([&] { m->_pular_direto_ate["twitch"] = 1e12; });
  // Accepted values are normalised before being saved: the port text becomes the number 8081, the
  // host is trimmed and lowercased, null clears tikfinity, and the spaces in the action collapse
  // to "A b". The change also drops the direct-route skips, which were learned with the old
  // settings.
  EXPECT_EQ(pedir("config", {{"porta", "8081"}, {"host", " LOCALHOST"}, {"tikfinity", nullptr}, {"acao", " A  b "}}),
            (json{{"ok", true}}));
  // The fixture's ligado survives, so the request merges into the block; the keys it didn't name
  // are kept.
  EXPECT_EQ(t.cfg()["streamerbot"], (json{{"ligado", true}, {"host", "localhost"}, {"tikfinity", ""}, {"porta", 8081}, {"acao", "A b"}}));
  EXPECT_TRUE(m->_pular_direto_ate.empty());

  // Only a password: the vault changes, the settings are not saved; the other secrets stay.
  const int salvos = t.salvos();
  EXPECT_EQ(pedir("config", {{"senha", "  nova  "}}), (json{{"ok", true}}));
  EXPECT_EQ(rede.cofre, (json{{"streamerbot_senha", "nova"}, {"livepix", "x"}}));
  EXPECT_EQ(t.salvos(), salvos);
  // Erasing wins over a new password in the same request, and the key is removed from the vault,
  // not set to an empty value.
  EXPECT_EQ(pedir("config", {{"apagar_senha", true}, {"senha", "outra"}}), (json{{"ok", true}}));
  EXPECT_EQ(rede.cofre, (json{{"livepix", "x"}}));
  // Switching: logged only on a change.
  t.limpar();
  // The module is already on, so this first request writes no line; the one after it is a real
  // change and writes the single line expected.
  pedir("config", {{"ligado", true}});
  pedir("config", {{"ligado", false}});
  EXPECT_EQ(t.console_(), std::vector<std::string>{"Streamer.bot: mensagens automáticas DESLIGADAS."});
  // A body that is not a map is an empty one.
  EXPECT_EQ(pedir("config", json::array({1})), (json{{"ok", true}}));
  EXPECT_EQ(pedir("excluir", json::array({1})), (json{{"ok", false}, {"erro", "Essa mensagem não existe mais."}}));
  // A vault that cannot be written: the request's failure answer and a diary line.
  rede.falhar_cofre = true;
  EXPECT_EQ(pedir("config", {{"senha", "x"}}), (json{{"ok", false}, {"erro", "cofre travado"}}));
  // The problem line gives the reason; the type stays in the diary-only entry after it.
  const auto linhas = t.linhas("STREAMERBOT");
  // Stops the test before size() - 2 is used as an index; with fewer than two lines the unsigned
  // subtraction would wrap around.
  ASSERT_GE(linhas.size(), 2u);
  EXPECT_EQ(linhas[linhas.size() - 2].msg, "erro em 'config': cofre travado");
  EXPECT_TRUE(linhas[linhas.size() - 2].problema);
  EXPECT_EQ(linhas.back().msg, "erro em 'config': runtime_error: cofre travado");
  EXPECT_FALSE(linhas.back().problema);
}

TEST_F(Pedidos, EditorDeMensagens) {
  const std::string id = nova(json{{"nome", "Dicas"}, {"linhas", {"a", "b", "c"}}, {"modo", "ordem"}, {"intervalo_min", 10}});
  // Sets up by hand a message in mid-use: rotation at the third line, 100 s left on the countdown
  // and one owed pair. Each later edit shows which of the three it keeps.
  lm.no_laco([&] {
    (*m->_achar(id))["proxima_linha"] = 2;
    m->agenda.de(*m->_achar(id)).falta = 100;
    m->agenda.de(*m->_achar(id)).retomar = {{"a", "tiktok", true}};
  });
  // The name alone: the countdown runs on, the rotation stays, the debt is dropped.
  nova(json{{"id", id}, {"nome", "Outro"}, {"linhas", {"a", "b", "c"}}, {"modo", "ordem"}, {"intervalo_min", 10}, {"proxima_linha", 0}});
  EXPECT_EQ((*m->_achar(id))["proxima_linha"], 2);
  EXPECT_EQ(m->agenda.proxima_em(*m->_achar(id)), 100);
  EXPECT_TRUE(m->agenda.de(*m->_achar(id)).retomar.empty());
  // The interval: the countdown starts again; other lines: the rotation starts again.
  nova(json{{"id", id}, {"nome", "Outro"}, {"linhas", {"a", "b"}}, {"modo", "ordem"}, {"intervalo_min", 5}});
  EXPECT_EQ((*m->_achar(id))["proxima_linha"], 0);
  EXPECT_EQ(m->agenda.proxima_em(*m->_achar(id)), 300);
  EXPECT_EQ(pedir("salvar", json::object()), (json{{"ok", false}, {"erro", "mensagem inválida"}}));
  EXPECT_EQ(pedir("salvar", {{"msg", {{"linhas", json::array()}}}}),
            (json{{"ok", false}, {"erro", "Escreva pelo menos uma linha de mensagem."}}));

  // Examples only on an empty list.
  EXPECT_EQ(pedir("exemplos"), (json{{"ok", true}, {"criadas", 0}}));
  EXPECT_EQ(pedir("excluir", {{"id", id}}), (json{{"ok", true}}));
  // The schedule's entry goes away with the message, so no countdown or debt stays behind for a
  // deleted id.
  EXPECT_EQ(m->agenda.rt.count(id), 0u);
  EXPECT_EQ(pedir("exemplos"), (json{{"ok", true}, {"criadas", 4}}));
  // Reads the file back through the loader, which proves the examples reached the disk and not
  // just m->dados.
  const auto lidos = programa::streamerbot_msgs::carregar(m->caminho).first["mensagens"];
  ASSERT_EQ(lidos.size(), 4u);
  EXPECT_EQ(lidos[2]["nome"], "Dicas do chat");
  EXPECT_EQ(lidos[2]["modo"], "ordem");
  EXPECT_EQ(lidos[0]["ligado"], false);
  EXPECT_EQ(lidos[0]["plataformas"], json::array({"tiktok"}));
}

TEST_F(Pedidos, DuplicarLigarEnviarELimite) {
  // The name already fills the 40 letters a name may have, so nothing of the copy's suffix fits.
  const std::string nome40(40, 'n');
  const std::string id = nova(msg(nome40));
  json r = pedir("duplicar", {{"id", id}});
  ASSERT_EQ(r["ok"], true);
  EXPECT_EQ(m->dados["mensagens"][1]["id"], r["id"]);
  EXPECT_EQ(m->dados["mensagens"][1]["nome"], nome40) << "the suffix is cut away";
  EXPECT_EQ(m->dados["mensagens"][1]["ligado"], false);
  // The original and its copy are 2, and i from 2 to 48 adds 47: 49 in all. The next duplicate
  // makes the fiftieth, and after it both duplicar and salvar are refused.
  for (int i = 2; i < 49; ++i) nova(msg("m" + std::to_string(i)));
  EXPECT_EQ(pedir("duplicar", {{"id", id}})["ok"], true) << "49 messages";
  EXPECT_EQ(pedir("duplicar", {{"id", id}}), (json{{"ok", false}, {"erro", "O limite é 50 mensagens."}}));
  EXPECT_EQ(pedir("salvar", {{"msg", msg("51")}}), (json{{"ok", false}, {"erro", "O limite é 50 mensagens."}}));
  EXPECT_EQ(pedir("ligar", {{"id", id}}), (json{{"ok", true}}));
  EXPECT_EQ((*m->_achar(id))["ligado"], false) << "an absent field turns it off";
  for (const char* nome : {"ligar", "enviar", "duplicar", "excluir"})
    EXPECT_EQ(pedir(nome, {{"id", "m000000"}}), (json{{"ok", false}, {"erro", "Essa mensagem não existe mais."}}));
  EXPECT_EQ(pedir("reiniciar"), (json{{"ok", false}, {"erro", "pedido desconhecido"}}));
  // Request names are matched exactly, capitals included; "config" exists and "Config" does not.
  EXPECT_EQ(pedir("Config"), (json{{"ok", false}, {"erro", "pedido desconhecido"}}));
  json imp = pedir("importacao");
  EXPECT_EQ(imp["acao"], "Mensagem do painel");
  // Decodes the generated import text again and looks inside it: the action it would create must
  // have the name the module calls when sending.
  EXPECT_EQ(programa::streamerbot_acao::ler_importacao(imp["texto"].get<std::string>())["data"]["actions"][0]["name"],
            "Mensagem do painel");

  // The file cannot be written: the change stays in memory, the answer says why.
  fs::create_directory(m->caminho.string() + ".tmp");
  r = pedir("ligar", {{"id", id}, {"ligado", true}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_LE(nucleo::tamanho(r["erro"].get<std::string>()), 200u);
  // The change is made in memory before the save and isn't rolled back when the save fails.
  EXPECT_EQ((*m->_achar(id))["ligado"], true);
  const auto l = t.problemas("STREAMERBOT").back();
  EXPECT_EQ(l.msg.rfind("erro em 'ligar': ", 0), 0u) << l.msg;
  EXPECT_TRUE(l.problema);
}

TEST_F(Pedidos, ArquivoQueNaoGravaEmCadaPedido) {
  // The messages file cannot be written from the start: each request that writes it answers the
  // failure and leaves one diary line naming itself ("ligar" is above).
  fs::create_directory(m->caminho.string() + ".tmp");
  // Looks up the first id at the moment of the call, and gives null while the list is empty.
  auto primeira = [&] { return m->dados["mensagens"].empty() ? json() : m->dados["mensagens"][0]["id"]; };
  struct Caso {
    std::string pedido;
    // A function and not a ready body: the ids exist only after the earlier cases have run, so
    // each body is built when its turn comes.
    std::function<json()> corpo;
  };
  // The order matters. "exemplos" fills the list in memory although its save fails, and the edit,
  // the copy and the deletion then work on the first of those messages.
  const std::vector<Caso> casos = {
      {"exemplos", [] { return json::object(); }},
      {"salvar", [&] { return json{{"msg", msg("Nova")}}; }},
      {"salvar", [&] { return json{{"msg", {{"id", primeira()}, {"nome", "Outro"}, {"linhas", {"x"}}}}}; }},
      {"duplicar", [&] { return json{{"id", primeira()}}; }},
      {"excluir", [&] { return json{{"id", primeira()}}; }},
  };
  for (const auto& c : casos) {
    const json corpo = c.corpo();
    const std::size_t antes = t.problemas("STREAMERBOT").size();
    const json r = pedir(c.pedido, corpo);
    EXPECT_EQ(r["ok"], false) << c.pedido << " " << r.dump();
    // is_string is tested first, so an answer without an error text fails the check instead of
    // throwing from get.
    EXPECT_TRUE(r["erro"].is_string() && !r["erro"].get<std::string>().empty()) << r.dump();
    const auto linhas = t.problemas("STREAMERBOT");
    // Exactly one new problem line per request: a missing line and a doubled one both fail here.
    ASSERT_EQ(linhas.size(), antes + 1) << c.pedido;
    EXPECT_EQ(linhas.back().msg.rfind("erro em '" + c.pedido + "': ", 0), 0u) << linhas.back().msg;
    EXPECT_TRUE(linhas.back().problema) << c.pedido;
  }
  // After the five failed saves no messages file exists, not even a partial one.
  EXPECT_FALSE(fs::exists(m->caminho));
}

}  // namespace
