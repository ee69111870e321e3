// The block list on a bridge shaped like the program's (its rules written here the way the block
// vocabulary keeps them): block state and counts with their cache, the search and its ranking,
// the list route's paging, the checks of "definir" in order, batches of 500 and 501, the defaults.
#include <gtest/gtest.h>

#include <regex>

#include "modulos/apoio_contexto.hpp"
#include "modulos/blocos/blocos.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace {

namespace bl = modulos::blocos;
using json = nlohmann::ordered_json;
using modulos::Consulta;

// Used twice on purpose: dims() closes these ids and ponte() hands the same list to the module as
// `nunca`, so the rules and the module agree on what is fixed. command_block has no entry in
// `names`, so only air and bedrock show up in the counts.
const std::vector<std::string> NUNCA = {"air", "bedrock", "command_block"};

// The block vocabulary's normaliser: accents and case out, every other run of characters a blank.
std::string norm(std::string_view t) {
  // The program's own norm runs first, so the loop below has only ASCII letters and digits to
  // keep. A blank is added only after a kept character, which drops leading blanks and joins runs;
  // the last blank is popped at the end. "Oak  Planks!" ends as "oak planks".
  std::string s = programa::drops_logica::norm(t), r;
  for (char c : s) {
    const bool bom = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (bom)
      r += c;
    else if (!r.empty() && r.back() != ' ')
      r += ' ';
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

// Answers from the two default lists alone, exact ids first and then patterns. It looks neither at
// NUNCA nor at blocos_regras, which is why bedrock can be fixed off and still have `padrao_ativo`
// true.
bool bloqueado_padrao(const json& cfg, std::string_view bid) {
  for (const auto& b : cfg.value("blocos_proibidos", json::array()))
    if (b == bid) return true;
  // regex_search matches anywhere in the id, so a pattern must carry its own anchors: `_door$`
  // blocks oak_door but would not block an id that merely has `_door` in the middle.
  for (const auto& p : cfg.value("padroes_proibidos", json::array()))
    if (std::regex_search(std::string(bid), std::regex(p.get<std::string>()))) return true;
  return false;
}

// Precedence for each dimension: a never-allowed id is false whatever the config says, then the
// block's own boolean, then the default. With tnt blocked by default and {"overworld": true}
// stored, the result is true, false, false.
json dims(const json& cfg, std::string_view bid) {
  json r = json::object();
  const bool nunca = std::find(NUNCA.begin(), NUNCA.end(), bid) != NUNCA.end();
  const json regras = cfg.value("blocos_regras", json::object());
  // A blocos_regras of the wrong type is read as having no entries, because value() may only be
  // called on an object.
  const json e = regras.is_object() ? regras.value(std::string(bid), json::object()) : json::object();
  for (auto d : bl::DIMS) {
    const std::string k(d);
    // An entry that is not an object, or a value that is not a boolean, falls back to the default
    // instead of throwing.
    r[k] = !nunca && (e.is_object() && e.contains(k) && e[k].is_boolean() ? e[k].get<bool>() : !bloqueado_padrao(cfg, bid));
  }
  return r;
}

// Applies the change to the dimensions in `ds`, then strips whatever no longer differs from the
// default. Without a value it removes the block's own setting, so the dimension follows the
// default again. It does not check the id or the dimension names; the caller has to.
void definir_em(json& cfg, std::string_view bid, const std::vector<std::string>& ds, std::optional<bool> valor) {
  if (!cfg.contains("blocos_regras") || !cfg["blocos_regras"].is_object()) cfg["blocos_regras"] = json::object();
  json& regras = cfg["blocos_regras"];
  const std::string id(bid);
  // This is a copy of the entry, so the edits below reach the config only when it is written back
  // or erased at the end.
  json e = regras.value(id, json::object());
  for (const auto& d : ds)
    if (valor)
      e[d] = *valor;
    else
      e.erase(d);
  // The clean-up runs over every dimension, not only the ones just set, so redundant values stored
  // earlier go too. For stone, allowed by default, {"nether": false} stays; setting nether to true
  // afterwards leaves nothing.
  const bool padrao = !bloqueado_padrao(cfg, bid);
  for (auto d : bl::DIMS)
    if (e.contains(std::string(d)) && e[std::string(d)] == padrao) e.erase(std::string(d));
  // An empty entry is removed rather than stored, so having an entry means differing from the
  // default for any block changed through here.
  if (e.empty())
    regras.erase(id);
  else
    regras[id] = e;
}

// Each test starts with tnt blocked by id and oak_door blocked by pattern, and with no
// blocos_regras. `t` is declared before `m` because the module is built on its context and has to
// be destroyed before it.
struct Blocos : ::testing::Test {
  teste::ContextoTeste t{json{{"blocos_proibidos", {"tnt"}}, {"padroes_proibidos", {"_door$"}}}};
  std::shared_ptr<const json> names, idiomas;
  std::unique_ptr<bl::Modulo> m;
  bool com_ponte = true;

  void SetUp() override {
    names = std::make_shared<const json>(json{{"stone", "Pedra"},
                                              {"tnt", "Dinamite"},
                                              {"bedrock", "Rocha-mãe"},
                                              {"air", "Ar"},
                                              {"oak_planks", "Tábuas de carvalho"},
                                              {"diamond_block", "Bloco de diamante"},
                                              {"diamond_ore", "Minério de diamante"},
                                              {"diamond", "Diamante"},
                                              {"oak_door", "Porta de carvalho"},
                                              {"cobweb", "Teia"},
                                              {"sem_nome", ""}});
    json todos = {{"pt", *names},
                  {"en", {{"stone", "Stone"}, {"oak_planks", "Oak Planks"}, {"diamond_block", "Block of Diamond"},
                          {"sem_nome", "Nameless"}}},
                  {"es", {{"stone", "Piedra"}, {"sem_nome", "Sin nombre"}}}};
    todos["pt"].erase("sem_nome");
    idiomas = std::make_shared<const json>(std::move(todos));
    // The service builds a new bridge on each call, so the module reads the config as it is at
    // that moment and sees changes made by `alterar` or by its own posts.
    t.ctx->servicos.por<modulos::ServicoPonteBlocos>("blocos_ponte", [this] { return ponte(); });
    m = std::make_unique<bl::Modulo>(*t.ctx);
  }
  // `cfg` is what the store returns now: a bridge kept in a local variable, as in the first test,
  // belongs to the moment it was made. Call this again after a change.
  modulos::PonteBlocos ponte() {
    modulos::PonteBlocos p;
    p.cfg = t.store.ler();
    p.names = names;
    p.idiomas = idiomas;
    p.norm = norm;
    p.nunca = NUNCA;
    p.dims = dims;
    p.bloqueado_padrao = bloqueado_padrao;
    p.definir_em = definir_em;
    p.idiomas_ativos = [] { return std::vector<std::string>{"pt", "en", "es"}; };
    return p;
  }
  // The result is dereferenced unchecked, so this is for known routes only. Tests of unknown
  // routes call `m->api` directly and look at the empty optional.
  json lista(const Consulta& c = {}) { return *m->api("lista", c); }
  json post(const std::string& caminho, const json& corpo) { return *m->api_post(caminho, corpo); }
  std::vector<std::string> ids(const json& r) {
    std::vector<std::string> v;
    for (const auto& x : r["itens"]) v.push_back(x["id"]);
    return v;
  }
};

TEST_F(Blocos, EstadoDeCadaBlocoEContagens) {
  // Written straight to the store because "definir" refuses never-allowed blocks, and the test
  // needs bedrock with an entry of its own to show that the entry counts as custom yet opens
  // nothing.
  t.store.alterar([](json& c) {
    c["blocos_regras"] = {{"stone", {{"nether", false}}}, {"tnt", {{"overworld", true}}}, {"bedrock", {{"end", true}}}};
  });
  const auto p = ponte();
  struct {
    std::string bid, estado;
    bool fixo, custom, padrao_ativo;
    json dims;
  } casos[] = {
      {"stone", "parcial", false, true, true, {{"overworld", true}, {"nether", false}, {"end", true}}},
      {"tnt", "parcial", false, true, false, {{"overworld", true}, {"nether", false}, {"end", false}}},
      {"bedrock", "off", true, true, true, {{"overworld", false}, {"nether", false}, {"end", false}}},  // never allowed
      {"air", "off", true, false, true, {{"overworld", false}, {"nether", false}, {"end", false}}},
      {"oak_door", "off", false, false, false, {{"overworld", false}, {"nether", false}, {"end", false}}},
      {"diamond", "on", false, false, true, {{"overworld", true}, {"nether", true}, {"end", true}}},
  };
  for (const auto& c : casos) {
    const auto e = m->_estado_bloco(p, *p.cfg, c.bid);
    EXPECT_EQ(e.estado, c.estado) << c.bid;
    EXPECT_EQ(e.fixo, c.fixo) << c.bid;
    EXPECT_EQ(e.custom, c.custom) << c.bid;
    EXPECT_EQ(e.padrao_ativo, c.padrao_ativo) << c.bid;
    EXPECT_EQ(e.dims, c.dims) << c.bid;
  }
  // Of the 11 ids, air, bedrock and oak_door are off, which gives 3. stone and tnt are partial and
  // count as active, so 8 remain. The three entries written above make `meus` 3, bedrock's
  // included.
  EXPECT_EQ(m->_contagens(p), json({{"todos", 11}, {"ativos", 8}, {"desativados", 3}, {"meus", 3}}));
  EXPECT_EQ(m->contagens_feitas.load(), 1);
  // The same rules: the cached record; after one switch, a new count.
  EXPECT_EQ(m->_contagens(ponte())["ativos"], 8);
  EXPECT_EQ(m->contagens_feitas.load(), 1);
  // No dimensions given means all three, so diamond goes fully off: 8 active become 7, and its new
  // entry takes `meus` from 3 to 4.
  EXPECT_EQ(post("definir", {{"id", "diamond"}, {"ativo", false}})["cont"]["ativos"], 7);
  EXPECT_EQ(m->contagens_feitas.load(), 2);
  // The state reads the record that the post has just counted, so the counter must still be 2
  // afterwards.
  EXPECT_EQ(*m->estado(), json({{"pronto", true}, {"total", 11}, {"desativados", 4}, {"meus", 4}}));
  EXPECT_EQ(m->contagens_feitas.load(), 2);
}

TEST_F(Blocos, NomesPorIdioma) {
  const auto p = ponte();
  // Compared as text so that the order of the languages is checked along with the names.
  EXPECT_EQ(m->_textos(p, "stone").dump(), R"({"pt":"Pedra","en":"Stone","es":"Piedra"})");
  // No Portuguese name in the languages: English and Spanish first, then the Portuguese fallback.
  EXPECT_EQ(m->_textos(p, "sem_nome").dump(), R"({"en":"Nameless","es":"Sin nombre","pt":"sem_nome"})");
  // "diamantes" does not occur in the text; it matches only once its final s is dropped. "amant"
  // shows that a match may sit inside a word.
  EXPECT_TRUE(bl::_tem("diamantes", "bloco de diamante"));
  EXPECT_TRUE(bl::_tem("amant", "diamante"));
  EXPECT_FALSE(bl::_tem("ars", "ar"));  // three letters: no plural rule
}

TEST_F(Blocos, BuscaEOrdem) {
  // Ranking: equal name, then a name that begins with the query, then a later word that does;
  // shorter first texts first among equals.
  EXPECT_EQ(ids(lista({{"q", {"diamante"}}})), (std::vector<std::string>{"diamond", "diamond_block", "diamond_ore"}));
  // The plural finds them all through the word test, none by rank: shortest first text first.
  EXPECT_EQ(ids(lista({{"q", {"diamantes"}}})), (std::vector<std::string>{"diamond", "diamond_block", "diamond_ore"}));
  // The first three differ only in accents and case. "tabuas carvalho" leaves out the "de", so it
  // is found only if each word is looked for separately; "oak planks" does not match the
  // Portuguese name at all.
  for (std::string q : {"Tábuas", "tabuas", "TABUAS", "oak planks", "tabuas carvalho"})
    EXPECT_EQ(ids(lista({{"q", {q}}})), std::vector<std::string>{"oak_planks"}) << q;
  // Empty query: every block, by normalised Portuguese name, then id.
  const json tudo = lista();
  EXPECT_EQ(tudo["total"], 11);
  EXPECT_EQ(tudo["itens"][0]["id"], "air");
  EXPECT_EQ(tudo["idiomas"], json({"pt", "en", "es"}));
  EXPECT_EQ(tudo["tam"], 50);
  // Filters; a filter outside the list reads as "todos".
  t.store.alterar([](json& c) { c["blocos_regras"] = {{"stone", {{"nether", false}}}}; });
  EXPECT_EQ(lista({{"filtro", {"meus"}}})["total"], 1);
  EXPECT_EQ(lista({{"filtro", {"desativados"}}})["total"], 4);  // air, bedrock, tnt, oak_door
  // 11 blocks less the 4 that are off; stone, closed in the Nether alone, is among the 7.
  EXPECT_EQ(lista({{"filtro", {"ativos"}}})["total"], 7);      // "parcial" counts as active
  EXPECT_EQ(lista({{"filtro", {"xyz"}}})["filtro"], "todos");
  // Pages: -5 is 0, 500 is 100, letters are 0; past the end the total stays.
  struct {
    std::string pagina;
    long long lida;
  } pags[] = {{"-5", 0}, {"500", 100}, {"abc", 0}, {" 1 ", 1}};
  // With 11 blocks and 50 to a page, page 1 is already past the end, so every page above 0 must
  // come back empty while still reporting the total.
  for (const auto& c : pags) {
    const json r = lista({{"pagina", {c.pagina}}});
    EXPECT_EQ(r["pagina"], c.lida) << c.pagina;
    if (c.lida > 0) { EXPECT_EQ(r["itens"], json::array()); }
    EXPECT_EQ(r["total"], 11);
  }
  // The query is cut to 60 characters, and the reply carries the cut form.
  const std::string longa(80, 'a');
  EXPECT_EQ(lista({{"q", {longa}}})["q"], std::string(60, 'a'));
  EXPECT_FALSE(m->api("outra", {}));
}

TEST_F(Blocos, DefinirConfereNaOrdem) {
  const int salvos = t.salvos();
  // Rows with two faults pin the order of the checks. air with 1 gets the never-allowed message,
  // so that check precedes the value check; stone with "true" and "x" gets the value message, so
  // dimensions come last. An empty list is refused rather than read as all dimensions, and one
  // unknown name refuses the whole request.
  struct {
    json corpo;
    std::string erro;
  } recusas[] = {
      {{{"id", "nada"}, {"ativo", true}}, "Esse bloco não existe."},
      {{{"id", 5}, {"ativo", true}}, "Esse bloco não existe."},
      {{{"ativo", true}}, "Esse bloco não existe."},
      {{{"id", "air"}, {"ativo", false}}, "Esse bloco nunca pode ser ativado (quebraria o jogo)."},
      {{{"id", "air"}, {"ativo", 1}}, "Esse bloco nunca pode ser ativado (quebraria o jogo)."},
      {{{"id", "stone"}, {"ativo", 1}}, "Valor inválido."},
      {{{"id", "stone"}, {"ativo", "true"}, {"dimensoes", "x"}}, "Valor inválido."},
      {{{"id", "stone"}, {"ativo", false}, {"dimensoes", json::array()}}, "Dimensão inválida."},
      {{{"id", "stone"}, {"ativo", false}, {"dimensoes", {"nether", "lua"}}}, "Dimensão inválida."},
      {{{"id", "stone"}, {"ativo", false}, {"dimensoes", "nether"}}, "Dimensão inválida."},
  };
  for (const auto& c : recusas) EXPECT_EQ(post("definir", c.corpo), json({{"ok", false}, {"erro", c.erro}})) << c.corpo.dump();
  EXPECT_EQ(t.salvos(), salvos);  // a refusal saves nothing
  EXPECT_FALSE(t.cfg().contains("blocos_regras"));

  json r = post("definir", {{"id", "stone"}, {"ativo", false}, {"dimensoes", {"nether"}}});
  EXPECT_EQ(r["item"]["estado"], "parcial");
  EXPECT_EQ(t.cfg()["blocos_regras"], json({{"stone", {{"nether", false}}}}));
  // A null `ativo` is the reset. The last entry goes, but blocos_regras itself stays behind as an
  // empty object.
  r = post("definir", {{"id", "stone"}, {"ativo", nullptr}});
  EXPECT_EQ(r["item"]["custom"], false);
  EXPECT_EQ(t.cfg()["blocos_regras"], json::object());
  // Allowing a block allowed by default leaves no entry, and still saves.
  const int antes = t.salvos();
  EXPECT_EQ(post("definir", {{"id", "diamond"}, {"ativo", true}})["ok"], true);
  EXPECT_EQ(t.salvos(), antes + 1);
  EXPECT_EQ(t.cfg()["blocos_regras"], json::object());
}

TEST_F(Blocos, LoteEPadrao) {
  const std::string refine = "Escolha de 1 a 500 blocos (refine a pesquisa).";
  json muitos = json::array();
  // All 501 entries are the same id, which shows that the limit applies to the length of the list
  // and not to the distinct blocks in it.
  for (int i = 0; i < 501; ++i) muitos.push_back("stone");
  EXPECT_EQ(post("lote", {{"ids", muitos}, {"ativo", false}})["erro"], refine);
  EXPECT_EQ(post("lote", {{"ids", json::array()}, {"ativo", false}})["erro"], refine);
  // One entry that is not text refuses the whole list; stone is not changed on its own.
  EXPECT_EQ(post("lote", {{"ids", {"stone", 3}}, {"ativo", false}})["erro"], refine);
  // A search that finds nothing gets the same message as an empty list.
  EXPECT_EQ(post("lote", {{"busca", {{"q", "xyzxyz"}}}, {"ativo", false}})["erro"], refine);
  EXPECT_EQ(post("lote", {{"ids", {"stone"}}, {"ativo", "não"}})["erro"], "Valor inválido.");

  // 500 is accepted: one id twice counts once in `n`, every entry in `total`; one save.
  muitos.erase(muitos.begin());
  // After the erase there are 500 entries. These three lines leave 497 times stone plus diamond,
  // air and an unknown id, so only stone and diamond change and `n` is 2.
  muitos[1] = "diamond";
  muitos[2] = "air";       // never allowed: passed over
  muitos[3] = "nenhum";    // unknown: passed over
  const int salvos = t.salvos();
  json r = post("lote", {{"ids", muitos}, {"ativo", false}});
  EXPECT_EQ(r["n"], 2);
  EXPECT_EQ(r["total"], 500);
  EXPECT_EQ(t.salvos(), salvos + 1);
  EXPECT_EQ(r["cont"]["meus"], 2);
  // Nothing changes: no save.
  r = post("lote", {{"ids", {"stone", "diamond"}}, {"ativo", false}});
  // Both blocks are already off everywhere. Unlike "definir", which saves even when the rules stay
  // the same, a batch without changes does not touch the store.
  EXPECT_EQ(r["n"], 0);
  EXPECT_EQ(t.salvos(), salvos + 1);
  // By search.
  r = post("lote", {{"busca", {{"q", "diamante"}, {"filtro", "todos"}}}, {"ativo", nullptr}});
  // The search finds diamond, diamond_block and diamond_ore, but only diamond had an entry to
  // remove, hence 3 in `total` and 1 in `n`. stone keeps its entry because the search does not
  // reach it.
  EXPECT_EQ(r["total"], 3);
  EXPECT_EQ(r["n"], 1);
  EXPECT_EQ(t.cfg()["blocos_regras"], json({{"stone", {{"overworld", false}, {"nether", false}, {"end", false}}}}));

  r = post("padrao", json::object());
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(t.cfg()["blocos_regras"], programa::DEFAULT_CONFIG()["blocos_regras"]);
  EXPECT_EQ(r["cont"]["meus"], 1);  // cobweb is a known block here; the skull is not
}

TEST_F(Blocos, SemPonte) {
  // A second context without the bridge service; the fixture's own module is not used here.
  teste::ContextoTeste sem;
  bl::Modulo mod(*sem.ctx);
  EXPECT_FALSE(mod._p());
  EXPECT_EQ(*mod.api("lista", {}),
            json({{"ok", false}, {"itens", json::array()}, {"total", 0},
                  {"cont", {{"todos", 0}, {"ativos", 0}, {"desativados", 0}, {"meus", 0}}}}));
  // The empty body would fail every other check, so this message shows that the bridge is looked
  // for first.
  for (std::string c : {"definir", "lote", "padrao"})
    EXPECT_EQ(*mod.api_post(c, json::object()), json({{"ok", false}, {"erro", "O programa ainda está abrindo."}}));
  EXPECT_EQ(*mod.estado(), json({{"pronto", false}}));
  EXPECT_FALSE(mod.api_post("outra", json::object()));
}

}  // namespace
