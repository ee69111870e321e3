// The registry with test-only modules: loading, console words, tasks, panel state, routes, the
// security-policy additions and the page files; and a module that fails in every hook.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "apoio/processo.hpp"
#include "modulos/apoio_registro.hpp"
#include "plataforma/http_cliente.hpp"
#include "modulos/tabela.hpp"
#include "nucleo/apoio_laco.hpp"

namespace {

using teste::ContextoTeste;
using teste::definicao;
using teste::ModuloTeste;
using teste::info;
using json = nlohmann::ordered_json;

// The ids come out in the registry's own order, so comparing the result with a literal vector
// checks the sorting and the membership in one step.
std::vector<std::string> ids(const modulos::Registro& r) {
  std::vector<std::string> v;
  for (const auto& e : r.itens()) v.push_back(e.info.id);
  return v;
}

// A linear search by exact id. An unknown id throws with that id in the text, so a missing entry
// ends the test with its name instead of reading past the list. The result refers to the element
// itself, not to a copy: use it while r lives and its list is unchanged.
const modulos::Entrada& entrada(const modulos::Registro& r, const std::string& id) {
  for (const auto& e : r.itens())
    if (e.info.id == id) return e;
  throw std::runtime_error("sem " + id);
}

// A caller that keeps the states as text: the versions it holds and those it was told.
struct Guardados {
  // guardadas is the input, filled by the test with the versions the caller pretends to hold;
  // anotadas is the output, filled by the second callback below. Tests clear anotadas between
  // calls, or entries from an earlier call would look like new ones.
  std::map<std::string, std::uint64_t> guardadas, anotadas;
  const modulos::EstadosGuardados g{
      [this](const std::string& id) -> std::optional<std::uint64_t> {
        auto it = guardadas.find(id);
        // The two branches need one common type, hence the explicit optional around the number. No
        // entry gives nullopt, which is different from holding version 0.
        return it == guardadas.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
      },
      [this](const std::string& id, std::uint64_t n) { anotadas[id] = n; }};
  Guardados() = default;
  // Both callbacks capture this. A copy's callbacks would still read and write the maps of the
  // object it came from, so copying is forbidden. Declaring this constructor also removes the
  // implicit default one, which is why that is written out above.
  Guardados(const Guardados&) = delete;
};

// --- loading ---------------------------------------------------------------------------------------

TEST(RegistroCarregar, RegraDoId) {
  // The rule seen from both sides of its limits: 2 to 32 characters, a lowercase ASCII letter
  // first, then lowercase letters, digits or underscores. Length 1 and length 33 fail, 2 and 32
  // pass, and the accented word fails because its letters lie outside ASCII.
  const std::pair<std::string, bool> casos[] = {
      {"ab", true},           {"a", false},         {"Ab", false},  {"aB", false}, {"1a", false},
      {"_a", false},          {"a_1", true},        {"a-b", false}, {"", false},   {"ação", false},
      {std::string(32, 'a'), true}, {std::string(33, 'a'), false},
  };
  for (const auto& [id, ok] : casos) EXPECT_EQ(modulos::id_valido(id), ok) << id;
}

TEST(RegistroCarregar, CadaNomeUmaEntradaEmOrdemComOQueDeuCerto) {
  // Three ways the saved map can disagree with the table: a module switched off, an essential one
  // with a value that is not even a boolean, and a name that no module has. The last must not
  // create an entry, as the list of ids below shows.
  ContextoTeste t(json{{"modulos_ativos", {{"desligado", false}, {"essencial", 0}, {"ninguem", false}}}});
  // Counters handed to definicao to tell "created and then dropped" from "not created": essencial
  // must end at 1 and desligado at 0.
  int criados_desligado = 0, criados_essencial = 0;
  // The table is out of order on purpose, and some names differ from their ids. longo32 carries an
  // id of 32 times 'x' but is expected between essencial and longo33, which proves that the sort
  // goes by the table's name and not by the id.
  std::vector<modulos::Definicao> tabela = {
      definicao("zeta", info("zeta", std::string(75, 'n'), "1.5", std::string(300, 'd'), false)),
      definicao("maiuscula", info("Maiuscula")),
      definicao("um", info("a")),
      definicao("longo32", info(std::string(32, 'x'))),
      definicao("longo33", info(std::string(33, 'y'))),
      definicao("_oculto"),
      definicao("essencial", info("essencial", "", "", "", true), {}, &criados_essencial),
      definicao("desligado", {}, {}, &criados_desligado),
  };
  modulos::Definicao quebra = definicao("quebra", info("quebra", "Quebra"));
  // The info is valid and creation is what fails, so the entry can keep its display name. The 300
  // characters of the reason are longer than the card holds, which lets the checks below tell the
  // cut text from the full one.
  quebra.criar = [](modulos::Contexto&) -> std::unique_ptr<modulos::Modulo> { throw teste::Falha(std::string(300, 'q')); };
  tabela.push_back(quebra);
  modulos::Definicao nada = definicao("nada");
  // Creation that returns no object without throwing is not a failure: the entry counts as active
  // with a null obj. Code that walks the entries must therefore not take ativo as proof that there
  // is an object to call.
  nada.criar = [](modulos::Contexto&) { return std::unique_ptr<modulos::Modulo>(); };
  tabela.push_back(nada);

  modulos::Registro r(t.ctx, tabela);
  EXPECT_EQ(&r.carregar(), &r);
  // Sorted by name, "_" left out; a failed module keeps its name as id.
  EXPECT_EQ(ids(r), (std::vector<std::string>{"desligado", "essencial", std::string(32, 'x'), "longo33",
                                              "maiuscula", "nada", "quebra", "um", "zeta"}));

  const auto& z = entrada(r, "zeta");
  // Long texts are cut, not refused: 75 characters of name become 60, and 300 of description
  // become 240.
  EXPECT_EQ(z.info.nome, std::string(60, 'n'));
  EXPECT_EQ(z.info.versao, "1.5");
  EXPECT_EQ(z.info.descricao, std::string(240, 'd'));
  EXPECT_TRUE(z.ativo);
  EXPECT_NE(z.obj, nullptr);

  // Three different breaches of the id rule, a capital letter, a single character and 33
  // characters, end in the same message. The declared id cannot be used, so the entry is found
  // here by its table name.
  for (const char* nome : {"maiuscula", "um", "longo33"}) {
    const auto& e = entrada(r, nome);
    EXPECT_FALSE(e.ativo) << nome;
    EXPECT_EQ(e.erro, "INFO['id'] faltando ou inválido") << nome;  // the card: no type name
    EXPECT_EQ(e.info.nome, nome);  // the placeholder
  }

  EXPECT_TRUE(entrada(r, "essencial").ativo);
  EXPECT_EQ(criados_essencial, 1);
  // Switched off is a state of its own, apart from failed: not active, but with an empty error and
  // no object, because creation was not reached.
  const auto& d = entrada(r, "desligado");
  EXPECT_FALSE(d.ativo);
  EXPECT_TRUE(d.erro.empty());
  EXPECT_EQ(d.obj, nullptr);
  EXPECT_EQ(criados_desligado, 0);

  const auto& q = entrada(r, "quebra");
  EXPECT_FALSE(q.ativo);
  EXPECT_EQ(q.info.nome, "Quebra");  // cut values from before the failure stay
  // The card's reason stops at 200 characters, while the diary lines checked further down keep the
  // whole 300.
  EXPECT_EQ(q.erro, std::string(200, 'q'));

  const auto& n = entrada(r, "nada");
  EXPECT_TRUE(n.ativo);
  EXPECT_EQ(n.obj, nullptr);
  EXPECT_EQ(r._objs().size(), 3u);  // zeta, essencial, longo32

  // Each failure: a problem line with the reason, then the diary-only entry with the type.
  const auto linhas = t.linhas("MODULO");
  // Four modules fail, with two lines apiece, in sorted order: longo33 at 0 and 1, maiuscula at 2
  // and 3, quebra at 4 and 5, um at 6 and 7. The switched-off module and the one without an object
  // write nothing.
  ASSERT_EQ(linhas.size(), 8u);
  EXPECT_EQ(linhas[0].msg, "o módulo 'longo33' não carregou: INFO['id'] faltando ou inválido");
  EXPECT_TRUE(linhas[0].problema);
  EXPECT_EQ(linhas[1].msg, "o módulo 'longo33' não carregou: ValorInvalido: INFO['id'] faltando ou inválido");
  EXPECT_FALSE(linhas[1].problema);
  EXPECT_EQ(linhas[4].msg, "o módulo 'quebra' não carregou: " + std::string(300, 'q'));
  EXPECT_TRUE(linhas[4].problema);
  EXPECT_EQ(linhas[5].msg, "o módulo 'quebra' não carregou: Falha: " + std::string(300, 'q'));
}

// With an array where the map should be, nobody can tell which modules are wanted. An ordinary
// module fails with that reason; an essential one loads, since its loading does not depend on the
// saved choice.
TEST(RegistroCarregar, ModulosAtivosQueNaoEMapaDerrubaSoOsNaoEssenciais) {
  ContextoTeste t(json{{"modulos_ativos", json::array({1})}});
  modulos::Registro r(t.ctx, {definicao("comum"), definicao("base", info("base", "", "", "", true))});
  r.carregar();
  EXPECT_TRUE(entrada(r, "base").ativo);
  EXPECT_EQ(entrada(r, "comum").erro, "modulos_ativos não é um mapa de id para sim/não");
  EXPECT_THROW(r.estado_painel(), modulos::ValorInvalido);  // reaches the panel's caller
}

TEST(RegistroCarregar, TabelaVaziaUsaALista) {
  ContextoTeste t;
  // A table whose names all start with "_" has nothing left after the hidden ones are dropped, so
  // it counts as empty and the registry falls back to the program's list of names. Those names
  // have no definition here, hence the error on the entry.
  modulos::Registro r(t.ctx, {definicao("_so_oculto")});
  r.carregar();
  EXPECT_EQ(ids(r), modulos::LISTA_MODULOS);
  // This count is tied to LISTA_MODULOS: adding or removing a name there means changing it here
  // too.
  EXPECT_EQ(r.itens().size(), 20u);
  EXPECT_EQ(r.itens()[0].erro, "o programa não tem esse módulo");
}

// A module that fails to load is listed under its table name. If that name differed from the
// declared id, the same module would change id between a good run and a failed one, and saved
// choices and routes would miss it.
TEST(RegistroCarregar, AsDoProgramaCarregamEOsIdsDaTabelaSaoSeusNomes) {
  for (const auto& d : modulos::tabela_modulos()) {
    EXPECT_TRUE(modulos::id_valido(d.info().id)) << d.nome;
    EXPECT_EQ(d.info().id, d.nome);
  }
}

// --- a module that fails everywhere -----------------------------------------------------------------

TEST(RegistroFalhas, UmModuloQueFalhaEmTudoNaoParaOPrograma) {
  // Declared before the registry and the tasks, the loop is destroyed after them. Time in it moves
  // when the test calls avancar, so the sleeps below do not wait on a real clock.
  teste::LacoManual l;
  ContextoTeste t;
  bool bom_comando = false, bom_tarefa = false, ouvinte_bom = false;
  // One module with a throw in each hook, and a different word in each throw, so the diary texts
  // at the end tell which hook they came from. It still has to declare the word "fazer", or the
  // console would not ask it.
  auto ruim = definicao("ruim", {}, [](ModuloTeste& m) {
    m.comandos = {"fazer"};
    m.f_comando = [](auto&, auto&) -> bool { throw teste::Falha("comando"); };
    m.f_estado = []() -> std::optional<json> { throw teste::Falha("estado"); };
    m.f_tarefas = []() -> std::vector<modulos::CorpoTarefa> { throw teste::Falha("tarefas"); };
    m.f_api = [](auto&, auto&) -> std::optional<json> { throw teste::Falha("api"); };
    m.f_api_post = [](auto&, auto&) -> std::optional<json> { throw teste::Falha("api_post"); };
    m.f_csp = []() -> std::optional<json> { throw teste::Falha("csp"); };
  });
  // A different moment of failure from "ruim": there, making the list of tasks throws; here the
  // list is made and the coroutine fails after its first suspension, when it already runs in the
  // loop.
  auto tarefa_ruim = definicao("tarefa_ruim", {}, [](ModuloTeste& m) {
    m.f_tarefas = [] {
      std::vector<modulos::CorpoTarefa> v;
      v.push_back([]() -> modulos::CorpoTarefa {
        co_await nucleo::dormir(0);
        throw teste::Falha("corpo");
      }());
      return v;
    };
  });
  // The first creator is copied into the capture before the assignment replaces it; calling
  // ruim.criar by name from inside would call this same lambda again. The listener is registered
  // first, so it exists by the time the module is built.
  ruim.criar = [c = ruim.criar](modulos::Contexto& ctx) {
    ctx.escutar("ev", [](const json&) { throw teste::Falha("ouvinte"); });
    return c(ctx);
  };
  // The "z" puts this module last in the sorted order, behind the failing ones. Whatever it still
  // answers shows that the failures before it did not cut the round short. It shares the word
  // "fazer" with "ruim" to test which of them gets it.
  auto bom = definicao("zbom", {}, [&](ModuloTeste& m) {
    m.comandos = {"fazer"};
    m.f_comando = [&](auto&, auto&) { return bom_comando = true; };
    m.f_estado = [] { return std::optional<json>(json{{"ok", 1}}); };
    m.f_tarefas = [&] {
      std::vector<modulos::CorpoTarefa> v;
      // The flag goes in as a parameter because parameters are copied into the coroutine's frame,
      // while captures stay in the lambda object. That object is a temporary, gone by the time the
      // body resumes after dormir, so a captured pointer would be read from dead storage.
      v.push_back([](bool* b) -> modulos::CorpoTarefa {
        co_await nucleo::dormir(0);
        *b = true;
      }(&bom_tarefa));
      return v;
    };
    m.f_api = [](auto&, auto&) { return std::optional<json>(json{{"get", true}}); };
    m.f_csp = [] { return std::optional<json>(json{{"frame-src", {"https://player.twitch.tv"}}}); };
  });
  bom.criar = [c = bom.criar, &ouvinte_bom](modulos::Contexto& ctx) {
    ctx.escutar("ev", [&ouvinte_bom](const json&) { ouvinte_bom = true; });
    return c(ctx);
  };
  modulos::Registro r(t.ctx, {ruim, tarefa_ruim, bom});
  r.carregar();

  // A failing console word counts as handled: the later module is not asked.
  EXPECT_TRUE(r.comando("fazer", {}));
  EXPECT_FALSE(bom_comando);
  EXPECT_EQ(t.console_(), std::vector<std::string>{"O comando 'fazer' deu erro: comando"});

  auto painel = r.estado_painel();
  // A state that throws leaves its module out of dados and the others in. Unlike the other hooks,
  // it adds no diary entry: the full list at the end has none with "estado".
  EXPECT_EQ(painel["dados"], (json{{"zbom", {{"ok", 1}}}}));

  std::vector<nucleo::Tarefa> rodando;
  l.no_laco([&] {
    for (auto& c : r.tarefas()) rodando.push_back(nucleo::spawn(std::move(c)));
  });
  l.avancar(0.5);
  EXPECT_TRUE(bom_tarefa);
  // The bodies that tarefas() returns are already guarded: the failing one reports its error to
  // the diary and then ends normally, so the spawned task holds no failure for the loop to deal
  // with.
  for (auto& tr : rodando) EXPECT_TRUE(tr.terminou() && !tr.falha());

  // To the caller of api, a failure looks the same as having no answer; the reason goes to the
  // diary. api_post below behaves differently and lets the exception through.
  EXPECT_FALSE(r.api("ruim", "x", {}).has_value());
  EXPECT_EQ(r.api("zbom", "x", {}), (json{{"get", true}}));
  EXPECT_THROW(r.api_post("ruim", "x", json::object()), teste::Falha);  // its caller reports it
  EXPECT_EQ(r.csp_extra(), (json{{"frame-src", {"https://player.twitch.tv"}}}));
  // The listener of "ruim" was registered first and throws, yet the one of "zbom" must still get
  // the event.
  t.ctx->emitir("ev", json::object());
  EXPECT_TRUE(ouvinte_bom);

  // Six failures with two entries each, in the order in which the test provoked them. The estado
  // and api_post failures are absent: the first is dropped silently, the second belongs to its
  // caller.
  EXPECT_EQ(t.textos("MODULO"),
            (std::vector<std::string>{
                "erro no comando 'fazer' de um módulo: comando",
                "erro no comando 'fazer' de um módulo: Falha: comando",
                "erro ao iniciar tarefas do módulo 'ruim': tarefas",
                "erro ao iniciar tarefas do módulo 'ruim': Falha: tarefas",
                "a tarefa de segundo plano do módulo 'tarefa_ruim' parou com erro: corpo",
                "a tarefa de segundo plano do módulo 'tarefa_ruim' parou com erro: Falha: corpo",
                "erro no pedido 'x' ao módulo 'ruim': api",
                "erro no pedido 'x' ao módulo 'ruim': Falha: api",
                "erro ao pedir a política de segurança do módulo: csp",
                "erro ao pedir a política de segurança do módulo: Falha: csp",
                "erro num módulo ao tratar o evento 'ev': ouvinte",
                "erro num módulo ao tratar o evento 'ev': Falha: ouvinte",
            }));
}

// What the streamer sees of a module's failure (its card, the console, the problem lines the
// panel's board shows) carries the reason in Portuguese alone; the C++ type and the library's
// English words stay in the diary entries that never reach a screen.
TEST(RegistroFalhas, TelaDizOMotivoEODiarioGuardaOTipo) {
  struct Caso {
    std::string caso;
    std::function<void()> lancar;
    std::string motivo;                  // what the screen says
    std::string tipo;                    // what only the diary says
    std::vector<std::string> da_biblioteca;  // English words that never reach a screen
  };
  const std::vector<Caso> casos = {
      {"texto do programa", [] { throw std::runtime_error("o arquivo de kits sumiu"); }, "o arquivo de kits sumiu",
       "runtime_error", {}},
      {"disco cheio",
       [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"); },
       "o disco está cheio", "system_error", {"write", "No space", "space left"}},
      {"sem memória", [] { throw std::bad_alloc(); }, "faltou memória", "bad_alloc", {"std::bad_alloc"}},
      {"JSON ilegível", [] { const json j = json::parse("{\"a\": }"); }, "dados ilegíveis", "parse_error",
       {"json.exception", "syntax error", "parse error"}},
      {"HTTP sem conexão",
       [] {
         // The exception carries two texts. The first, in Portuguese alone, is what the screen may
         // show; the second adds the library's words in parentheses and belongs in the diary. The
         // expectations below fail if the two are swapped.
         throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::conexao, "não consegui conectar a 127.0.0.1:9",
                                    "não consegui conectar a 127.0.0.1:9 (Couldn't connect to server)");
       },
       "não consegui conectar a 127.0.0.1:9", "ErroHttp", {"Couldn't connect"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    teste::LacoManual l;
    ContextoTeste t;
    auto quebra = definicao("quebra");
    // The lambdas hold c by reference, which works because casos outlives the registry built in
    // this round. The return after the throw is there for the signature and is not reached.
    quebra.criar = [&](modulos::Contexto&) -> std::unique_ptr<modulos::Modulo> {
      c.lancar();
      return nullptr;
    };
    auto ruim = definicao("ruim", {}, [&](ModuloTeste& m) {
      m.comandos = {"fazer"};
      m.f_comando = [&](auto&, auto&) -> bool {
        c.lancar();
        return true;
      };
      m.f_tarefas = [&]() -> std::vector<modulos::CorpoTarefa> {
        c.lancar();
        return {};
      };
      m.f_api = [&](auto&, auto&) -> std::optional<json> {
        c.lancar();
        return std::nullopt;
      };
    });
    ruim.criar = [cr = ruim.criar, &c](modulos::Contexto& ctx) {
      ctx.escutar("ev", [&c](const json&) { c.lancar(); });
      return cr(ctx);
    };
    modulos::Registro r(t.ctx, {quebra, ruim});
    r.carregar();
    EXPECT_TRUE(r.comando("fazer", {}));
    // Listing the modules prints the error of "quebra" on the console as well, so that path to the
    // screen goes through the same search for forbidden words.
    EXPECT_TRUE(r.comando("modulos", {}));
    l.no_laco([&] { (void)r.tarefas(); });
    EXPECT_FALSE(r.api("ruim", "x", {}).has_value());
    t.ctx->emitir("ev", json::object());

    // The card, the console and the problem lines.
    std::vector<std::string> tela = {entrada(r, "quebra").erro};
    for (const auto& linha : t.console_()) tela.push_back(linha);
    std::vector<std::string> so_diario;
    // The conditional picks one of the two vectors, not a copy, so push_back lands in the real
    // one. Problem lines join the card and the console as things the streamer sees; the rest is
    // diary only.
    for (const auto& d : t.linhas()) (d.problema ? tela : so_diario).push_back(d.msg);
    EXPECT_EQ(entrada(r, "quebra").erro, c.motivo);
    EXPECT_EQ(t.console_().at(0), "O comando 'fazer' deu erro: " + c.motivo);
    EXPECT_EQ(t.linhas().size(), 2 * 5u);  // five failures, each a problem line and its full text
    for (const auto& texto : tela) {
      EXPECT_EQ(texto.find(c.tipo), std::string::npos) << texto;
      for (const auto& palavra : c.da_biblioteca) EXPECT_EQ(texto.find(palavra), std::string::npos) << texto;
    }
    // Containing the reason somewhere is not enough: the line must end in ": " plus the reason, so
    // anything a library appended after it would lower the count. The five are loading, the
    // console word, the tasks, the route and the event.
    std::size_t com_motivo = 0;
    for (const auto& d : t.linhas())
      if (d.problema && d.msg.ends_with(": " + c.motivo)) ++com_motivo;
    EXPECT_EQ(com_motivo, 5u);
    // Each failure's type and the library's words are kept, in an entry of its own.
    ASSERT_EQ(so_diario.size(), 5u);
    for (const auto& texto : so_diario) {
      EXPECT_NE(texto.find(c.tipo + ": "), std::string::npos) << texto;
      for (const auto& palavra : c.da_biblioteca) EXPECT_NE(texto.find(palavra), std::string::npos) << texto;
    }
  }
}

TEST(RegistroTarefas, GuardaTerminaCaladaECancelamentoPassa) {
  teste::LacoManual l;
  ContextoTeste t;
  auto m = definicao("mod_m", {}, [](ModuloTeste& x) {
    // One body that ends by itself and one that would run for ever. The guard around them must
    // stay quiet in both cases, and must not swallow the cancellation of the second.
    x.f_tarefas = [] {
      std::vector<modulos::CorpoTarefa> v;
      v.push_back([]() -> modulos::CorpoTarefa { co_await nucleo::dormir(0); }());
      v.push_back([]() -> modulos::CorpoTarefa {
        for (;;) co_await nucleo::dormir(3600);
      }());
      return v;
    };
  });
  // An empty list of tasks is a valid answer: it adds nothing to the two of mod_m and is not
  // reported.
  auto vazio = definicao("vazio", {}, [](ModuloTeste& x) { x.f_tarefas = [] { return std::vector<modulos::CorpoTarefa>{}; }; });
  modulos::Registro r(t.ctx, {m, vazio});
  r.carregar();
  std::vector<nucleo::Tarefa> ts;
  l.no_laco([&] {
    for (auto& c : r.tarefas()) ts.push_back(nucleo::spawn(std::move(c)));
  });
  ASSERT_EQ(ts.size(), 2u);
  l.avancar(1);
  EXPECT_TRUE(ts[0].terminou());
  EXPECT_FALSE(ts[1].terminou());
  ts[1].cancelar();
  l.avancar(1);
  EXPECT_TRUE(ts[1].terminou());
  // The cancellation has to come out of the guard as a cancellation. If the guard treated it like
  // any other exception, the task would seem to have ended normally and stopping the program would
  // write a false error in the diary.
  EXPECT_TRUE(nucleo::e_cancelamento(ts[1].falha()));
  EXPECT_TRUE(t.linhas().empty());
}

// --- console -----------------------------------------------------------------------------------------

TEST(RegistroConsole, ListaTodosOsModulosComSeuEstado) {
  ContextoTeste t(json{{"modulos_ativos", {{"off", false}}}});
  auto quebra = definicao("quebra");
  quebra.criar = [](modulos::Contexto&) -> std::unique_ptr<modulos::Modulo> { throw teste::Falha("sem disco"); };
  modulos::Registro r(t.ctx, {definicao("bom", info("bom", "Bom", "2.1")), definicao("off", info("off", "Desligável")), quebra});
  r.carregar();
  // Loading has already reported the failure of "quebra"; clearing here leaves just what the
  // command prints.
  t.limpar();
  EXPECT_TRUE(r.comando("modulos", {}));
  EXPECT_EQ(t.console_(), (std::vector<std::string>{"Módulo Bom (bom) v2.1: ligado",
                                                    "Módulo Desligável (off) v?: desligado",
                                                    "Módulo quebra (quebra) v?: COM ERRO: sem disco"}));

  ContextoTeste vazio;
  // Not loaded on purpose: carregar on an empty table would bring in the program's whole list. The
  // word still counts as handled when there is nothing to print.
  modulos::Registro nenhum(vazio.ctx, {});
  EXPECT_TRUE(nenhum.comando("modulos", {}));
  EXPECT_TRUE(vazio.console_().empty());
}

TEST(RegistroConsole, LigaEDesligaParaAProximaPartida) {
  struct Caso {
    std::vector<std::string> args;
    std::string linha;
    json ativos;  // after the command (null: not saved)
  };
  const std::string uso = "Use: modulo <id> sim   ou   modulo <id> nao   (veja os ids em: modulos)";
  const std::string vale = " (vale na próxima vez que o programa abrir)";
  // The id and the answer are read in any case, with or without the accent, and further words are
  // ignored. An unknown id is echoed as it was typed ("Xyz"). An essential module refuses "nao"
  // but accepts being switched on. The old "velho" entry must survive each save, since the command
  // changes one key and not the whole map.
  const Caso casos[] = {
      {{}, uso, nullptr},
      {{"bom"}, uso, nullptr},
      {{"bom", "talvez"}, uso, nullptr},
      {{"BOM", "SIM", "extra"}, "Módulo Bom: LIGADO" + vale, {{"velho", 1}, {"bom", true}}},
      {{"bom", "NÃO"}, "Módulo Bom: DESLIGADO" + vale, {{"velho", 1}, {"bom", false}}},
      {{"bom", "off"}, "Módulo Bom: DESLIGADO" + vale, {{"velho", 1}, {"bom", false}}},
      {{"Xyz", "sim"}, "Não existe o módulo 'Xyz'. Veja os ids em: modulos", nullptr},
      {{"base", "nao"}, "O módulo Base é essencial e não pode ser desligado.", nullptr},
      {{"base", "ligar"}, "Módulo Base: LIGADO" + vale, {{"velho", 1}, {"base", true}}},
  };
  for (const auto& c : casos) {
    ContextoTeste t(json{{"modulos_ativos", {{"velho", 1}}}});
    modulos::Registro r(t.ctx, {definicao("bom", info("bom", "Bom")), definicao("base", info("base", "Base", "", "", true))});
    r.carregar();
    EXPECT_TRUE(r.comando("modulo", c.args));
    EXPECT_EQ(t.console_(), std::vector<std::string>{c.linha});
    // Refused commands must leave both the file and the memory alone: no save is counted and the
    // map is still the one the test started with.
    if (c.ativos.is_null()) {
      EXPECT_EQ(t.salvos(), 0) << c.linha;
      EXPECT_EQ(t.cfg()["modulos_ativos"], (json{{"velho", 1}}));
    } else {
      EXPECT_EQ(t.salvos(), 1) << c.linha;
      EXPECT_EQ(t.cfg()["modulos_ativos"], c.ativos);
    }
    EXPECT_TRUE(r.itens()[0].ativo);  // this run stays as it was loaded
  }
}

TEST(RegistroConsole, ChaveQueNaoEMapaVoltaAUmMapa) {
  // With this value "bom" fails to load, as it is not essential, but its entry stays in the list,
  // so the command can still find it. The text "tudo" is replaced by a map with the one new
  // choice, which repairs the setting.
  ContextoTeste t(json{{"modulos_ativos", "tudo"}});
  modulos::Registro r(t.ctx, {definicao("bom")});
  r.carregar();
  r.comando("modulo", {"bom", "sim"});
  EXPECT_EQ(t.cfg()["modulos_ativos"], (json{{"bom", true}}));
}

TEST(RegistroConsole, PalavrasDosModulosAjudaECelular) {
  ContextoTeste t;
  std::vector<std::string> chamadas;
  auto a = definicao("mod_a", {}, [&](ModuloTeste& m) {
    // "modulos" is one of the registry's own words. Claiming it has no effect, and the list of
    // calls below has no "a:modulos".
    m.comandos = {"dobro", "modulos"};
    m.so_pc = {"dobro"};
    m.ajuda = {"  dobro                           faz duas vezes"};
    m.f_comando = [&](const std::string& c, auto&) {
      chamadas.push_back("a:" + c);
      return false;
    };
  });
  auto b = definicao("mod_b", {}, [&](ModuloTeste& m) {
    m.comandos = {"dobro", "so_b"};
    m.so_pc = {"dobro", "x"};
    m.f_comando = [&](const std::string& c, const std::vector<std::string>& args) {
      chamadas.push_back("b:" + c);
      return !args.empty();
    };
  });
  // Given as b, a but asked as a, b: the order of the calls follows the sorted names and not the
  // table.
  modulos::Registro r(t.ctx, {b, a});
  r.carregar();

  EXPECT_TRUE(r.comando("dobro", {"1"}));   // a says no, b takes it
  EXPECT_FALSE(r.comando("dobro", {}));     // both say no: the program's own word runs
  EXPECT_FALSE(r.comando("outra", {}));
  EXPECT_TRUE(r.comando("modulos", {}));    // never reaches a module
  EXPECT_EQ(chamadas, (std::vector<std::string>{"a:dobro", "b:dobro", "a:dobro", "b:dobro"}));

  // The registry's own "modulo" comes first, then the modules' words in their order. Nothing is
  // merged or checked: "dobro" appears twice, and "x" is there although mod_b does not list it
  // among its commands.
  EXPECT_EQ(r.comandos_so_pc(), (std::vector<std::string>{"modulo", "dobro", "dobro", "x"}));
  const auto ajuda = r.ajuda();
  // Two lines of the registry itself, then the one from mod_a.
  ASSERT_EQ(ajuda.size(), 3u);
  for (const auto& linha : ajuda) {
    EXPECT_EQ(linha.substr(0, 2), "  ");
    // Positions count bytes, not letters. An accented letter before the column would take two
    // bytes in UTF-8 and push the description out of place, so the command part of a help line has
    // to stay in ASCII.
    EXPECT_EQ(linha[33], ' ') << linha;  // the description begins at the 35th character
    EXPECT_NE(linha[34], ' ') << linha;
  }
  EXPECT_EQ(ajuda[1].substr(34), "liga/desliga um módulo (vale na próxima vez que o programa abrir)");

  ContextoTeste so;
  modulos::Registro nenhum(so.ctx, {definicao("mod_m")});
  nenhum.carregar();
  EXPECT_EQ(nenhum.comandos_so_pc(), std::vector<std::string>{"modulo"});
  EXPECT_EQ(nenhum.ajuda().size(), 2u);
}

// --- panel state and routes ----------------------------------------------------------------------------

TEST(RegistroPainel, EstadoComListaEDados) {
  ContextoTeste t(json{{"modulos_ativos", {{"off", false}, {"base", false}}}});
  auto com = definicao("com", info("com", "Com", "1", "faz", false), [](ModuloTeste& m) {
    m.f_estado = [] { return std::optional<json>(json{{"n", 3}}); };
  });
  // The sorted list is base, com, novo, off, and the indexes below rely on that. Only "com" gives
  // a state, so dados has that single key, while lista has a card for all four.
  modulos::Registro r(t.ctx, {com, definicao("off"), definicao("base", info("base", "", "", "", true)), definicao("novo")});
  r.carregar();
  const json e = r.estado_painel();
  EXPECT_EQ(e["dados"], (json{{"com", {{"n", 3}}}}));
  ASSERT_EQ(e["lista"].size(), 4u);
  EXPECT_EQ(e["lista"][1], (json{{"id", "com"}, {"nome", "Com"}, {"versao", "1"}, {"descricao", "faz"},
                                 {"essencial", false}, {"ativo", true}, {"erro", ""}, {"vai_ligar", true}}));
  EXPECT_EQ(e["lista"][0]["vai_ligar"], true);   // base: essential whatever is saved
  EXPECT_EQ(e["lista"][2]["vai_ligar"], true);   // novo: not in the map
  EXPECT_EQ(e["lista"][3]["vai_ligar"], false);  // off

  ContextoTeste v;
  modulos::Registro vazio(v.ctx, {});
  EXPECT_EQ(vazio.estado_painel(), (json{{"lista", json::array()}, {"dados", json::object()}}));
}

// A caller that keeps the states as text: a module still at the version it holds is not asked for
// its state (a discarded value in its place); any other is asked, and its version handed over
// first. Without the caller's versions every state is asked, as before.
TEST(RegistroPainel, EstadoGuardadoNaVersaoNaoEPedidoDeNovo) {
  ContextoTeste t;
  // Each request returns a fresh number, so the value in the panel state tells whether it came
  // from this call or from an earlier one.
  int pedidos_v = 0, pedidos_sem = 0;
  std::uint64_t versao = 7;
  auto v = definicao("versao", info("versao"), [&](ModuloTeste& m) {
    m.f_estado = [&] { return std::optional<json>(json{{"n", ++pedidos_v}}); };
    m.f_versao = [&] { return std::optional<std::uint64_t>(versao); };
  });
  auto sem = definicao("sem", info("sem"), [&](ModuloTeste& m) {
    m.f_estado = [&] { return std::optional<json>(json{{"n", ++pedidos_sem}}); };
  });
  modulos::Registro r(t.ctx, {v, sem});
  r.carregar();
  Guardados guardados;
  // The names are aliases of the members, not copies: what the test puts in guardadas is what the
  // first callback of g finds, and what the second one notes shows up in anotadas.
  auto& [guardadas, anotadas, g] = guardados;
  struct Caso {
    const char* nome;
    std::optional<std::uint64_t> guardada;  // what the caller holds for "versao"
    std::uint64_t versao;                   // the module's version now
    bool pedido;                            // whether "versao" is asked for its state
  };
  const Caso casos[] = {
      {"nada guardado", std::nullopt, 7, true},
      {"guardada a mesma versão", 7, 7, false},
      {"a versão mudou", 7, 8, true},
      {"guardada a nova", 8, 8, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    guardadas.clear();
    anotadas.clear();
    if (c.guardada) guardadas["versao"] = *c.guardada;
    versao = c.versao;
    // The counters run on through the rows, so each row compares with the value just before its
    // own call.
    const int antes_v = pedidos_v, antes_sem = pedidos_sem;
    const json e = r.estado_painel(&g);
    anotadas.erase("");  // the list's version (RegistroPainel.ListaGuardadaNaVersaoDasConfiguracoes)
    EXPECT_EQ(pedidos_sem, antes_sem + 1);  // no version: asked every time
    EXPECT_EQ(e["dados"]["sem"], (json{{"n", pedidos_sem}}));
    EXPECT_FALSE(anotadas.contains("sem"));
    if (c.pedido) {
      EXPECT_EQ(pedidos_v, antes_v + 1);
      EXPECT_EQ(e["dados"]["versao"], (json{{"n", pedidos_v}}));
      EXPECT_EQ(anotadas, (std::map<std::string, std::uint64_t>{{"versao", c.versao}}));
    } else {
      // Same version: the module is not asked, nothing is noted, and a discarded value marks the
      // place where the caller should use the text it kept. The key is still present, which is why
      // dados has two entries in each row.
      EXPECT_EQ(pedidos_v, antes_v);
      EXPECT_TRUE(e["dados"]["versao"].is_discarded());
      EXPECT_TRUE(anotadas.empty());
    }
    EXPECT_EQ(e["dados"].size(), 2u);
  }
  // Without them: every state, whatever the versions.
  const int antes_v = pedidos_v;
  EXPECT_EQ(r.estado_painel()["dados"]["versao"], (json{{"n", antes_v + 1}}));
}

// The list changes only with the settings snapshot: a caller holding the list of this snapshot's
// version gets a discarded list (the states still asked); any new snapshot, even with the same
// content, makes it anew under a new version; a list that fails is never told as a version.
TEST(RegistroPainel, ListaGuardadaNaVersaoDasConfiguracoes) {
  ContextoTeste t(json{{"modulos_ativos", {{"off", false}}}});
  int pedidos = 0;
  auto com = definicao("com", info("com"), [&](ModuloTeste& m) {
    m.f_estado = [&] { return std::optional<json>(json{{"n", ++pedidos}}); };
  });
  modulos::Registro r(t.ctx, {com, definicao("off")});
  r.carregar();
  Guardados guardados;
  auto& [guardadas, anotadas, g] = guardados;
  // Taken without the caller's versions, this is the complete list that the later answers are
  // compared with.
  const json inteira = r.estado_painel();
  ASSERT_EQ(inteira["lista"].size(), 2u);

  const json primeira = r.estado_painel(&g);
  EXPECT_EQ(primeira["lista"], inteira["lista"]);
  ASSERT_TRUE(anotadas.contains(""));
  const std::uint64_t v1 = anotadas[""];

  // From here on the caller claims to hold the list it was just given, so the next answer may
  // leave it out.
  guardadas[""] = v1;
  const json guardada = r.estado_painel(&g);
  EXPECT_TRUE(guardada["lista"].is_discarded());
  EXPECT_EQ(guardada["dados"]["com"], (json{{"n", pedidos}}));  // the states are asked all the same
  EXPECT_EQ(r.estado_painel()["lista"], inteira["lista"]);        // a caller without versions: whole

  struct Caso {
    const char* nome;
    std::function<void(json&)> mudar;
    bool vai_ligar_off;
  };
  const Caso casos[] = {
      {"mesmo conteúdo, outra foto", [](json&) {}, false},
      {"o módulo ligado para a próxima", [](json& c) { c["modulos_ativos"]["off"] = true; }, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The first row changes nothing in the content and must still give a new version: what counts
    // is the snapshot, not a comparison of its contents. That may cost an unneeded list, but it
    // cannot keep an outdated one.
    t.store.alterar(c.mudar);
    anotadas.clear();
    const json nova = r.estado_painel(&g);
    ASSERT_TRUE(nova["lista"].is_array());
    EXPECT_EQ(nova["lista"][1]["vai_ligar"], c.vai_ligar_off);
    ASSERT_TRUE(anotadas.contains(""));
    EXPECT_NE(anotadas[""], guardadas[""]);
    // Holding the new version makes the list be left out again, so the version is stable between
    // two changes and not new at each call.
    guardadas[""] = anotadas[""];
    EXPECT_TRUE(r.estado_painel(&g)["lista"].is_discarded());
  }

  // Loading more modules changes the list under the same settings: the version held no longer holds.
  r.carregar();
  anotadas.clear();
  const json recarregada = r.estado_painel(&g);
  ASSERT_TRUE(recarregada["lista"].is_array());
  // A second carregar adds to the entries already there: two modules become four. The settings did
  // not change, so the version must also depend on loading, or the caller would keep showing the
  // list of two.
  EXPECT_EQ(recarregada["lista"].size(), 4u);
  EXPECT_NE(anotadas[""], guardadas[""]);

  // Another registry never answers with a version the caller holds for this one's list.
  ContextoTeste t2;
  modulos::Registro outro(t2.ctx, {definicao("so")});
  outro.carregar();
  anotadas.clear();
  // The other registry is also at its first list. If each registry counted from the same start,
  // the two versions would match and the caller would show the wrong modules.
  guardadas[""] = v1;  // the first version the first registry told
  EXPECT_EQ(outro.estado_painel(&g)["lista"].size(), 1u);
  EXPECT_NE(anotadas[""], guardadas[""]);

  t.store.alterar([](json& c) { c["modulos_ativos"] = json::array({1}); });
  anotadas.clear();
  // The failure comes before a version is told. Had it been noted first, the caller would believe
  // it holds a list that was never delivered.
  EXPECT_THROW(r.estado_painel(&g), modulos::ValorInvalido);
  EXPECT_FALSE(anotadas.contains(""));
}

TEST(RegistroPainel, RotasAchamSoOModuloLigadoComEsseIdExato) {
  ContextoTeste t(json{{"modulos_ativos", {{"off", false}}}});
  int pedidos = 0;
  auto m = definicao("mod", {}, [&](ModuloTeste& x) {
    // The two special words are tested before q.at("a"), which throws when the key is missing; the
    // calls with an empty query use those words. A query value is a list, so a repeated key keeps
    // both "1" and "2".
    x.f_api = [&](const std::string& c, const modulos::Consulta& q) -> std::optional<json> {
      ++pedidos;
      if (c == "nada") return std::nullopt;
      if (c == "falha") throw teste::Falha("x");
      return json{{"c", c}, {"q", q.at("a")}};
    };
    x.f_api_post = [](const std::string& c, const json& b) { return std::optional<json>(json{{"c", c}, {"b", b}}); };
  });
  modulos::Registro r(t.ctx, {m, definicao("off"), definicao("sem")});
  r.carregar();
  EXPECT_EQ(r.api("mod", "a/b", {{"a", {"1", "2"}}}), (json{{"c", "a/b"}, {"q", {"1", "2"}}}));
  EXPECT_EQ(r.api_post("mod", "p", json{{"x", 1}}), (json{{"c", "p"}, {"b", {{"x", 1}}}}));
  // Four ways to miss: other capitals, a module switched off, one that loaded but handles no
  // routes, and an unknown id. None of them reaches the counter of "mod".
  for (const char* id : {"MOD", "off", "sem", "nenhum"}) {
    EXPECT_FALSE(r.api(id, "a", {}).has_value()) << id;
    EXPECT_FALSE(r.api_post(id, "a", json::object()).has_value()) << id;
  }
  EXPECT_FALSE(r.api("mod", "nada", {}).has_value());
  EXPECT_FALSE(r.api("mod", "falha", {}).has_value());
  EXPECT_FALSE(r.api("mod", "falha", {}).has_value());  // asked again next time
  // One for "a/b", one for "nada" and two for "falha". A failure does not bar the module from the
  // next request.
  EXPECT_EQ(pedidos, 4);
  // Just the two "falha" requests are problems; an answer of nothing is normal and goes
  // unreported.
  EXPECT_EQ(t.problemas("MODULO").size(), 2u);
}

// --- security policy and page files ------------------------------------------------------------------

TEST(RegistroCsp, SoOrigensHttpsSimples) {
  const std::string base = "https://";
  const std::pair<std::string, bool> casos[] = {
      {"https://player.twitch.tv", true},
      {"https://a1.b-c.d", true},
      {base + "a" + std::string(60, 'b'), true},    // 61 after "https://"
      {base + "a" + std::string(61, 'b'), false},   // 62
      {base + "ab", false},                          // 2
      {base + "abc", true},
      {"https://player.twitch.tv:443", false},
      {"https://player.twitch.tv/", false},
      {"https://player.twitch.tv/embed", false},
      {"https://*.twitch.tv", false},
      {"https://Player.twitch.tv", false},
      {"https://-a.com", false},
      {"http://player.twitch.tv", false},
      {"https://a.com b.com", false},
      {"https://a.com;", false},
  };
  for (const auto& [o, ok] : casos) EXPECT_EQ(modulos::origem_aceita(o), ok) << o;
}

TEST(RegistroCsp, JuntaAsOrigensDosModulosSemRepetir) {
  ContextoTeste t;
  // The returned lambda is called long after pedido has ended, so it keeps its own copy of the
  // JSON; a reference to the parameter would dangle.
  auto pedido = [](json j) { return [j] { return std::optional<json>(j); }; };
  auto a = definicao("mod_a", {}, [&](ModuloTeste& m) {
    // Only frame-src is taken from a module. Of its four values, the one with a port and the
    // number 7 are skipped without an error, which leaves x.com and y.com; mod_b repeats y.com and
    // adds z.com.
    m.f_csp = pedido({{"script-src", {"https://mal.com"}},
                      {"frame-src", {"https://x.com", "https://x.com:8080", 7, "https://y.com"}}});
  });
  auto b = definicao("mod_b", {}, [&](ModuloTeste& m) { m.f_csp = pedido({{"frame-src", {"https://y.com", "https://z.com"}}}); });
  // A request that is not a map at all is reported, while the empty map of mod_d is a valid way to
  // ask for nothing.
  auto texto = definicao("mod_c", {}, [&](ModuloTeste& m) { m.f_csp = pedido("frame-src"); });
  auto vazio = definicao("mod_d", {}, [&](ModuloTeste& m) { m.f_csp = pedido(json::object()); });
  modulos::Registro r(t.ctx, {a, b, texto, vazio});
  r.carregar();
  EXPECT_EQ(r.csp_extra(), (json{{"frame-src", {"https://x.com", "https://y.com", "https://z.com"}}}));
  EXPECT_EQ(t.textos("MODULO"),
            (std::vector<std::string>{"erro ao pedir a política de segurança do módulo: a política pedida não é um mapa",
                                      "erro ao pedir a política de segurança do módulo: ValorInvalido: a política pedida não é um mapa"}));

  ContextoTeste t2;
  modulos::Registro nenhum(t2.ctx, {definicao("mod_m")});
  nenhum.carregar();
  EXPECT_EQ(nenhum.csp_extra(), json::object());
}

TEST(RegistroPaginas, ArquivosDaPastaWebEmOrdem) {
  apoio::PastaTemporaria p;
  const auto web = p.caminho() / "web";
  std::filesystem::create_directories(web / "pasta.js");  // a folder whose name matches is listed
  // Left out below are the name with a capital, the .png, the one without an extension and the
  // bare ".js". Hyphens, underscores, digits and inner points are accepted.
  for (const char* n : {"zeta.css", "modulos.painel.js", "alfa.js", "modulos.painel.css", "Maiuscula.js",
                        "imagem.png", "semponto", "a-b_c.1.js", ".js", "modulos.a.css"})
    std::ofstream(web / n) << "x";
  auto [css, js] = modulos::arquivos_web(web);
  EXPECT_EQ(css, (std::vector<std::string>{"modulos.a.css", "modulos.painel.css", "zeta.css"}));
  // modulos.painel.js comes first although "a-b_c.1.js" and "alfa.js" sort before it; the rest
  // follow by name. The css list has no such exception: there modulos.a.css stands ahead of
  // modulos.painel.css.
  EXPECT_EQ(js, (std::vector<std::string>{"modulos.painel.js", "a-b_c.1.js", "alfa.js", "pasta.js"}));

  // A folder that does not exist gives two empty lists instead of an exception.
  auto [c2, j2] = modulos::arquivos_web(p.caminho() / "nao_existe");
  EXPECT_TRUE(c2.empty() && j2.empty());
}

}  // namespace
