// The Commands mode's panel: the state record, the lists and their paging, the POST routes that
// write the settings (clamped, saved), the test run and the console word; and the GETs read from
// other threads while the loop admits and runs requests and POSTs change the settings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apoio/espera.hpp"
#include "apoio_comandos.hpp"
#include "modulos/apoio_versao.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace comandos_teste {

using modulos::Consulta;

struct Rotas : Base {
  json get(const std::string& caminho, const Consulta& c = {}) {
    auto r = m->api(caminho, c);
    return r ? *r : json("<nada>");
  }
  json post(const std::string& caminho, const json& corpo = json::object()) {
    auto r = m->api_post(caminho, corpo);
    return r ? *r : json("<nada>");
  }
};

TEST_F(Rotas, Estado) {
  json e = get("estado");
  EXPECT_EQ(e["ok"], true);
  EXPECT_EQ(e["ligado"], true);
  EXPECT_EQ(e["fila"], json::array());
  EXPECT_EQ(e["n_fila"], 0);
  EXPECT_EQ(e["espera"], 0.0);
  EXPECT_TRUE(e["ultimo"].is_null());
  EXPECT_EQ(e["erro"], "");
  EXPECT_EQ(e["total"], 0);
  EXPECT_EQ(e["recentes"], json::array());
  EXPECT_EQ(e["comandos"].size(), 22u);
  EXPECT_EQ(e["contagem"]["comandos"][1], 22);
  EXPECT_EQ(e["contagem"]["efeitos"][1], 40);
  EXPECT_GT(e["contagem"]["itens"][1].get<int>(), 1000);
  EXPECT_GT(e["contagem"]["mobs"][1].get<int>(), 50);
  EXPECT_LE(e["contagem"]["mobs"][0].get<int>(), e["contagem"]["mobs"][1].get<int>());
  EXPECT_EQ(e["cfg"]["padroes"].size(), 15u);
  EXPECT_EQ(e["cfg"]["padroes"]["comandos_max_encantados"], 1);
  // The list and the counts follow each settings change, item counts included.
  const int itens_ligados = e["contagem"]["itens"][0].get<int>();
  EXPECT_EQ(get("estado")["contagem"], e["contagem"]);
  cfg([](json& c) {
    c["comandos_ligados"] = {{"dar", false}};
    c["comandos_itens"] = {{"diamond_sword", false}};
  });
  json depois = get("estado");
  EXPECT_EQ(depois["contagem"]["itens"][0].get<int>(), itens_ligados - 1);
  EXPECT_EQ(depois["contagem"]["comandos"][0].get<int>(), e["contagem"]["comandos"][0].get<int>() - 1);
  for (const auto& c : depois["comandos"])
    if (c["id"] == "dar") { EXPECT_EQ(c["ligado"], false); }
  cfg([](json& c) {
    c.erase("comandos_ligados");
    c.erase("comandos_itens");
  });
  EXPECT_EQ(get("estado")["contagem"], e["contagem"]);

  // 20 queued (n3 and n5 with priority, the first plain one with a 40-character nick); n3 runs:
  // the first 8 of the rest, front first.
  for (int i = 0; i < 20; ++i)
    m->enfileirar("u" + std::to_string(i), i == 0 ? std::string(40, 'x') : "n" + std::to_string(i), "clima",
                  json{{"valor", "rain"}}, "Chuva", i == 3 || i == 5);
  // A request run 3.14159 s of wait ahead.
  jogo.resposta = "OK";
  cfg([](json& c) { c["comandos_segundos"] = 3.14159; });
  passo();
  e = get("estado");
  EXPECT_EQ(e["n_fila"], 19);
  ASSERT_EQ(e["fila"].size(), 8u);
  EXPECT_EQ(e["fila"][0], json({{"nick", "n5"}, {"nome", "Chuva"}, {"prio", true}}));
  EXPECT_EQ(e["fila"][1], json({{"nick", std::string(30, 'x')}, {"nome", "Chuva"}, {"prio", false}}));
  EXPECT_EQ(e["fila"][2]["nick"], "n1");
  EXPECT_EQ(e["espera"], 3.1);
  EXPECT_EQ(e["total"], 1);
  EXPECT_EQ(e["ultimo"]["nick"], "n3");
  EXPECT_EQ(e["recentes"][0]["nick"], "n3");
  l.avancar(4.0);
  EXPECT_EQ(get("estado")["espera"], 0.0);
}

// The state's version moves with every input the state shows; while the state moves with the
// clock (a request waiting, the pause after one) there is none, so the panel asks every time.
TEST_F(Rotas, VersaoDoEstadoSegueCadaMudanca) {
  cfg([](json& c) { c["comandos_segundos"] = 2; });
  const auto rodar = [&](std::function<std::optional<std::string>(std::size_t)> resposta) {
    jogo.exec_por_linha = std::move(resposta);
    pedir("ana", "chuva");
    EXPECT_FALSE(m->versao_estado().has_value()) << "um pedido esperando";
    passo();
    EXPECT_FALSE(m->versao_estado().has_value()) << "a pausa depois dele";
    l.avancar(3.0);
  };
  teste::conferir_versoes(*m, {
      {"nada", [] {}, false, true},
      {"um pedido feito", [&] { rodar([](std::size_t) { return std::optional<std::string>("OK"); }); }, true, false},
      {"outro pedido feito", [&] { rodar([](std::size_t) { return std::optional<std::string>("OK"); }); }, true, false},
      {"um pedido que falha", [&] { rodar([](std::size_t) { return std::nullopt; }); }, true, false},
      {"a lista muda nas configurações", [&] { cfg([](json& c) { c["comandos_ligados"] = {{"dar", false}}; }); },
       true, false},
  });
}

TEST_F(Rotas, ConfiguracaoLidaParaOPainel) {
  struct {
    json valor;
    long long mostra;
  } casos[] = {{json(5000), 2304}, {json("abc"), 64}, {json(2.9), 2}, {json(), 64}};
  for (const auto& c : casos) {
    cfg([&](json& x) {
      if (c.valor.is_null())
        x.erase("comandos_max_itens");
      else
        x["comandos_max_itens"] = c.valor;
    });
    EXPECT_EQ(m->_cfg_painel()["max_itens"], c.mostra) << c.valor.dump();
  }
  cfg([](json& x) { x["comandos_tp_raio"] = 50; });
  EXPECT_EQ(m->_cfg_painel()["tp_raio"], 100);
  EXPECT_EQ(m->_cfg_painel()["tipos"], json({{"itens", true}, {"mobs", true}, {"efeitos", true}}));
  cfg([](json& x) { x["comandos_tipos"] = {{"mobs", false}}; });
  EXPECT_EQ(m->_cfg_painel()["tipos"], json({{"itens", true}, {"mobs", false}, {"efeitos", true}}));
  cfg([](json& x) { x["comandos_tipos"] = "não é mapa"; });
  EXPECT_EQ(m->_cfg_painel()["tipos"], json({{"itens", true}, {"mobs", true}, {"efeitos", true}}));
  EXPECT_EQ(cm::_contar(json::array()), json::array({0, 0}));
}

TEST_F(Rotas, PostConfigLimitaEGrava) {
  cfg([](json& x) { x["comandos_max_xp"] = 77; });
  const int salvos = t.salvos();
  struct {
    json corpo;
    const char* chave;
    long long guardado;
  } casos[] = {{{{"segundos", 0}}, "comandos_segundos", 1},
               {{{"segundos", "palavra"}}, "comandos_segundos", 5},
               {{{"segundos", nullptr}}, "comandos_segundos", 5},
               {{{"segundos", 2.7}}, "comandos_segundos", 2},
               {{{"tp_max", 1e9}}, "comandos_tp_max", 29999999},
               {{{"cooldown", -4}}, "comandos_cooldown_segundos", 0},
               {{{"fila_maxima", "12.9"}}, "comandos_fila_maxima", 12}};
  for (const auto& c : casos) {
    json r = post("config", c.corpo);
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(t.cfg()[c.chave], c.guardado) << c.corpo.dump();
    EXPECT_EQ(t.cfg()["comandos_max_xp"], 77);  // a field the body lacks keeps its value
  }
  EXPECT_EQ(t.salvos(), salvos + 7);  // every change is saved
  EXPECT_EQ(post("config", {{"segundos", 9}})["cfg"]["segundos"], 9);

  // The group switches: "sim" switches mobs on, other keys are ignored, the other groups stay.
  cfg([](json& x) { x["comandos_tipos"] = {{"itens", false}, {"mobs", false}}; });
  post("config", {{"tipos", {{"mobs", "sim"}, {"outro", true}}}});
  EXPECT_EQ(t.cfg()["comandos_tipos"], json({{"itens", false}, {"mobs", true}}));
  post("config", {{"tipos", "não é mapa"}});
  EXPECT_EQ(t.cfg()["comandos_tipos"], json({{"itens", false}, {"mobs", true}}));
}

TEST_F(Rotas, PostLigarETudo) {
  EXPECT_EQ(post("ligar", {{"tipo", "blocos"}, {"id", "tp"}}), json({{"ok", false}, {"erro", "tipo inválido"}}));
  // The never-allowed wither: not written (still saved).
  const int salvos = t.salvos();
  EXPECT_EQ(post("ligar", {{"tipo", "mobs"}, {"id", "wither"}, {"ligado", true}})["mudou"], 0);
  EXPECT_EQ(t.cfg()["comandos_mobs"], json::object());
  EXPECT_EQ(t.salvos(), salvos + 1);
  // `ids` over `id`; a valid id twice counts twice; invalid ids are skipped.
  json r = post("ligar", {{"tipo", "comandos"}, {"ids", {"tp", "tp", "nada", 0, false}}, {"id", "raio"}, {"ligado", "on"}});
  EXPECT_EQ(r["mudou"], 2);
  EXPECT_EQ(t.cfg()["comandos_ligados"], json({{"tp", true}}));
  // Only the first 5,000 ids are looked at.
  json muitos = json::array();
  for (int i = 0; i < 5000; ++i) muitos.push_back("nada");
  for (int i = 0; i < 1000; ++i) muitos.push_back("raio");
  EXPECT_EQ(post("ligar", {{"tipo", "comandos"}, {"ids", muitos}, {"ligado", true}})["mudou"], 0);
  // `filtrados`: the ids GET "lista" finds for the same query, on every page, ahead of `ids`.
  r = post("ligar", {{"tipo", "efeitos"}, {"filtrados", true}, {"q", "fire resistance"}, {"ids", {"speed"}}});
  EXPECT_EQ(r["mudou"], 1);
  EXPECT_EQ(t.cfg()["comandos_efeitos"], json({{"fire_resistance", false}}));

  // "tudo": every item the catalogue does not forbid; `padrao` empties the map.
  EXPECT_EQ(post("tudo", {{"tipo", "x"}})["erro"], "tipo inválido");
  EXPECT_EQ(post("tudo", {{"tipo", "itens"}, {"ligado", false}}), json({{"ok", true}}));
  const json itens_cfg = t.cfg()["comandos_itens"];
  EXPECT_FALSE(itens_cfg.contains("command_block"));
  EXPECT_EQ(itens_cfg["diamond"], false);
  EXPECT_EQ(itens_cfg.size(), m->_lista("itens").size());
  post("tudo", {{"tipo", "mobs"}, {"ligado", true}});
  EXPECT_FALSE(t.cfg()["comandos_mobs"].contains("warden"));
  EXPECT_EQ(t.cfg()["comandos_mobs"]["zombie"], true);
  post("tudo", {{"tipo", "itens"}, {"padrao", true}, {"ligado", true}});
  EXPECT_EQ(t.cfg()["comandos_itens"], json::object());
}

TEST_F(Rotas, ListaEPaginas) {
  json r = get("lista");
  EXPECT_EQ(r["tipo"], "mobs");
  EXPECT_EQ(r["pagina"], 0);
  EXPECT_EQ(r["tam"], 120);
  EXPECT_EQ(r["total"], m->_lista("mobs").size());
  EXPECT_EQ(get("lista", {{"tipo", {"naves"}}}), json({{"ok", false}, {"erro", "tipo inválido"}}));
  struct {
    std::string tam, pagina;
    long long tam_v, pagina_v;
  } pags[] = {{"5", "0", 10, 0}, {"1000", "0", 400, 0}, {"palavra", "-3", 120, 0}, {"12.9", "2", 12, 2}};
  for (const auto& c : pags) {
    r = get("lista", {{"tipo", {"itens"}}, {"tam", {c.tam}}, {"pagina", {c.pagina}}});
    EXPECT_EQ(r["tam"], c.tam_v) << c.tam;
    EXPECT_EQ(r["pagina"], c.pagina_v) << c.pagina;
    EXPECT_EQ(r["itens"].size(), static_cast<std::size_t>(c.tam_v));
  }
  r = get("lista", {{"tipo", {"itens"}}, {"pagina", {"9999"}}});
  EXPECT_EQ(r["itens"], json::array());
  EXPECT_GT(r["total"].get<int>(), 1000);
  // Words joined by "_" in an id; a query with accents finds names written without them, and back.
  r = get("lista", {{"tipo", {"efeitos"}}, {"q", {"fire resistance"}}});
  ASSERT_EQ(r["total"], 1);
  EXPECT_EQ(r["itens"][0]["id"], "fire_resistance");
  EXPECT_GE(get("lista", {{"tipo", {"mobs"}}, {"q", {"ZUMBÍ"}}})["total"].get<int>(), 1);
  // Filters by state.
  cfg([](json& c) { c["comandos_ligados"] = {{"tp", false}}; });
  r = get("lista", {{"tipo", {"comandos"}}, {"filtro", {"desligados"}}});
  bool tem_tp = false;
  for (const auto& x : r["itens"]) tem_tp |= x["id"] == "tp";
  EXPECT_TRUE(tem_tp);
  const auto ligados = get("lista", {{"tipo", {"comandos"}}, {"filtro", {"ligados"}}})["total"].get<int>();
  EXPECT_EQ(ligados + r["total"].get<int>(), 22);
  // Any other kind word gives the command rows.
  EXPECT_EQ(m->_lista("").size(), 22u);
  EXPECT_EQ(m->_lista("qualquer").size(), 22u);
  EXPECT_EQ(get("nada"), "<nada>");
}

TEST_F(Rotas, TestarEComandoteste) {
  json r = post("testar", {{"texto", "chuva"}, {"mostrar", true}});
  EXPECT_EQ(r, json({{"ok", true}, {"comando", "clima"}, {"nome", "Mudar o clima: Chuva"}, {"n_comandos", 1},
                     {"amostra", {"weather rain 600"}}}));
  EXPECT_EQ(post("testar", {{"texto", "chuva"}})["amostra"], json::array());
  EXPECT_EQ(post("testar", {{"texto", "bom dia"}}), json({{"ok", false}, {"motivo", "não é um comando"}}));
  l.avancar(0.5);
  EXPECT_TRUE(jogo.cmds.empty());  // no `executar`: nothing sent

  // The console word: sent at once, skipping the queue (which stays as it was).
  pedir("ana", "chuva");
  l.no_laco([&] { EXPECT_TRUE(m->comando("comandoteste", {"5", "zumbis"})); });
  l.avancar(0.5);
  ASSERT_EQ(jogo.cmds.size(), 5u);
  EXPECT_NE(jogo.cmds[0].find("summon minecraft:zombie"), std::string::npos);
  EXPECT_NE(jogo.cmds[0].find("\"Teste\""), std::string::npos);
  EXPECT_TRUE(no_console("COMANDOS (teste): 5 Zumbi — mandando 5 comando(s) para o jogo."));
  EXPECT_TRUE(no_console("COMANDOS: o jogo recebeu o teste (5 comando(s)).")); // the card learns it arrived
  EXPECT_EQ(m->fila.tamanho(), 1u);
  EXPECT_EQ(m->status().total, 0);
  EXPECT_FALSE(m->comando("outra", {}));

  l.no_laco([&] { m->comando("comandoteste", {}); });
  EXPECT_TRUE(no_console("COMANDOS (teste): '' não vale: não é um comando"));

  // A test whose third line fails sends no fourth and says once what happened, from the reply's
  // own reason: "no answer" only when nothing answered, "may have run" for a cut reply or a time-out.
  const std::string CORTADA(programa::minecraft::TEXTO_CORTADA), PAGINA(programa::minecraft::TEXTO_PAGINA);
  const struct {
    const char* nome;
    std::optional<std::string> resposta;
    std::size_t enviados;
    std::string linha;
  } casos[] = {
      {"aceito", "OK 1", 5, "COMANDOS: o jogo recebeu o teste (5 comando(s))."},
      {"recusado pelo jogo", "Unknown or incomplete command, see below for error", 3,
       "COMANDOS: o teste não rodou: o jogo recusou: Unknown or incomplete command, see below for error."},
      {"chave recusada pelo mod", "HTTP 401 erro: unauthorized", 3,
       "COMANDOS: o teste não rodou: o mod do jogo não aceitou a chave da API (HTTP 401): confira a chave na aba Conexão."},
      {"página no endereço do jogo", "<!DOCTYPE html><html><title>Roteador</title></html>", 3,
       "COMANDOS: o teste não rodou: " + PAGINA + "."},
      {"sem o jogador", "SEM_JOGADOR", 3, "COMANDOS: o teste não rodou: o jogador não está no mundo."},
      {"sem mundo", "SEM_MUNDO", 3, "COMANDOS: o teste não rodou: não há mundo aberto no jogo."},
      // The game had the command when its time ran out: it may have run it.
      {"tempo esgotado", "TEMPO", 3, "COMANDOS: o teste pode ter rodado: o jogo demorou demais para responder."},
      {"erro HTTP do mod", "HTTP 500 erro: Internal Server Error", 3,
       "COMANDOS: o teste não rodou: o mod do jogo deu erro (HTTP 500)."},
      {"resposta cortada", "CORTADA a resposta veio cortada (partial message)", 3,
       "COMANDOS: o teste pode ter rodado: " + CORTADA + "."},
      {"sem resposta", std::nullopt, 3, "COMANDOS: o Minecraft não respondeu ao teste."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    jogo.cmds.clear();
    jogo.exec_por_linha = [&c](std::size_t i) -> std::optional<std::string> {
      return i == 2 ? c.resposta : std::optional<std::string>("OK 1");
    };
    t.limpar();
    l.no_laco([&] { m->comando("comandoteste", {"5", "zumbis"}); });
    l.avancar(0.5);
    EXPECT_EQ(jogo.cmds.size(), c.enviados);
    std::vector<std::string> fim;
    for (const auto& linha : t.console_())
      if (linha.rfind("COMANDOS: ", 0) == 0) fim.push_back(linha);
    EXPECT_EQ(fim, std::vector<std::string>{c.linha});
  }

  EXPECT_EQ(post("limpar"), json({{"ok", true}, {"n", 1}}));
  EXPECT_EQ(post("limpar"), json({{"ok", true}, {"n", 0}}));
  EXPECT_EQ(jogo.devolvidos, std::vector<std::string>{"ana"});
  EXPECT_EQ(post("outra"), "<nada>");
}

// GET "estado" and "lista" from request threads while the loop admits and runs requests and the
// POSTs change the settings (meant for the ThreadSanitizer build).
TEST_F(Rotas, LeiturasDeOutrasThreadsDuranteMudancas) {
  cfg([](json& c) { c["comandos_segundos"] = 1; });
  m->cat_itens();
  m->cat_mobs();
  std::atomic<bool> parar{false};
  std::atomic<int> lidas{0};
  std::vector<std::thread> leitores;
  for (int k = 0; k < 3; ++k)
    leitores.emplace_back([&, k] {
      while (!parar.load()) {
        json e = k == 0 ? *m->api("estado", {}) : *m->api("lista", {{"tipo", {k == 1 ? "comandos" : "efeitos"}}});
        if (e.value("ok", json(false)) == true) lidas.fetch_add(1);
      }
    });
  for (int i = 0; i < 30; ++i) {
    l.no_laco([&] {
      auto e = m->entender("chuva");
      m->enfileirar("u" + std::to_string(i), "n", "clima", e.detalhe, e.nome, i % 3 == 0);
      m->api_post("config", {{"max_xp", i + 1}});
      m->api_post("ligar", {{"tipo", "comandos"}, {"id", "tp"}, {"ligado", i % 2 == 0}});
    });
    passo();
    l.avancar(1.0);
  }
  EXPECT_TRUE(apoio::ate_que([&] { return lidas.load() >= 10; }, std::chrono::milliseconds(1))) << lidas.load();
  parar = true;
  for (auto& th : leitores) th.join();
  EXPECT_EQ(t.cfg()["comandos_max_xp"], 30);
  EXPECT_GT(m->status().total, 0);
}

}  // namespace comandos_teste
