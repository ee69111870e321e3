// The overlays module: the settings check against the Python tables, the settings file and its
// dated copies, the alert feed from the four events (LivePix's two roads and its test), the viewer
// counts and the routes the pages and the panel use.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/overlays/overlays.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/fixtures.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
namespace ov = modulos::overlays;
using json = nlohmann::ordered_json;

// Rows of the table put the arguments first and the expected result last, so a new case needs no
// change to the test.
json tabela_overlays(const char* nome) {
  return nucleo::ler_json(fixtures::ler("overlays_sons/tabelas.json"))[nome];
}

struct BancadaOverlays {
  apoio::PastaTemporaria pasta;
  // Time stands still unless a test moves it, so copies get predictable names and the donation
  // window can be crossed to the second. troca takes this pointer, so relogio has to be declared
  // before it.
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>(1'700'000'000.0);
  nucleo::TrocaRelogio troca{relogio};
  teste::ContextoTeste t{json::object(), pasta.caminho()};
  // LivePix's replay: "sim", "nao" or "falha"; how many times it was asked.
  std::atomic<int> repetir_modo{0};
  // Atomic because the replay may be asked for off the test's thread; the tests read it after
  // esperar_testes().
  std::atomic<int> repetidos{0};
  json live_stats = json::object();
  json plat = json::object();
  std::atomic<bool> stats_falha{false};
  // 0 stands for no port yet: the painel_porta service then answers nullopt.
  std::atomic<int> porta{0};
  std::unique_ptr<ov::Modulo> m;

  // With com_livepix false the livepix_repetir service is not registered at all, which is a
  // different case from one that refuses or throws.
  explicit BancadaOverlays(bool com_livepix = true) {
    if (com_livepix)
      t.ctx->servicos.por<bool()>("livepix_repetir", [this] {
        // Counted before the throw, so a failing replay still shows up as one request.
        ++repetidos;
        if (repetir_modo == 2) throw std::runtime_error("sem rede");
        return repetir_modo == 1;
      });
    t.ctx->servicos.por<json()>("live_stats", [this] {
      if (stats_falha) throw std::runtime_error("sem números");
      return live_stats;
    });
    t.ctx->servicos.por<json()>("espectadores_plat", [this] { return plat; });
    t.ctx->servicos.por<std::optional<int>()>("painel_porta", [this]() -> std::optional<int> {
      return porta.load() ? std::optional<int>(porta.load()) : std::nullopt;
    });
  }
  // Kept apart from the constructor so that a test can first write overlays.json, which is read
  // when the module is built.
  void criar() { m = std::make_unique<ov::Modulo>(*t.ctx); }
  fs::path arquivo() const { return pasta.caminho() / "overlays.json"; }
  fs::path copias() const { return pasta.caminho() / "backups_acoes"; }
  void emitir(const char* evento, const char* campo, const json& v) { t.ctx->emitir(evento, {{campo, v}}); }
  // Goes through the panel's route and drops the reply. A save replaces the whole settings: keys
  // missing from cfg go back to their defaults instead of keeping the last saved value.
  void salvar(const json& cfg) { m->api_post("salvar", {{"cfg", cfg}}); }
  // An empty feed gives a null value, and indexing that gives null again rather than an error. A
  // check that a field is null therefore proves something only beside a check of seq().
  json ultimo() const {
    auto e = m->eventos();
    return e.empty() ? json() : e.back();
  }
};

// ---- settings

TEST(OverlaysAjustes, TabelasDoPython) {
  for (const auto& c : tabela_overlays("texto"))
    EXPECT_EQ(ov::_texto(c[0], c[1].get<std::size_t>()), c[2].get<std::string>()) << c.dump();
  // The columns are value, lowest, highest, fallback and expected result; the null case below,
  // with 2, 20 and 6, gives the fallback 6.
  for (const auto& c : tabela_overlays("inteiro"))
    EXPECT_EQ(ov::_inteiro(c[0], c[1].get<long long>(), c[2].get<long long>(), c[3].get<long long>()), c[4].get<long long>())
        << c.dump();
  // The cleaned settings are compared as text because the saved file has to match byte for byte,
  // not just in its values.
  for (const auto& c : tabela_overlays("overlays_limpar")) {
    const json r = ov::limpar_cfg(c[0]);
    EXPECT_EQ(nucleo::dumps(r), nucleo::dumps(c[1])) << c[0].dump();  // key order included
  }
  EXPECT_EQ(ov::limpar_cfg(nullptr), ov::PADRAO());
  EXPECT_EQ(ov::_inteiro(nullptr, 2, 20, 6), 6);
}

// The cleaned settings must be a deep copy: if a nested object were shared, one edit would change
// the defaults for the rest of the process.
TEST(OverlaysAjustes, DocumentoNovoNaoDivideNadaComOPadrao) {
  json a = ov::limpar_cfg(nullptr);
  a["alertas"]["seguir"]["texto"] = "mudado";
  EXPECT_EQ(ov::PADRAO()["alertas"]["seguir"]["texto"], "{nome} {acao}!");
  EXPECT_EQ(ov::nome_plat("livepix"), "Live Pix");
  // An unknown platform id comes back as it is instead of failing.
  EXPECT_EQ(ov::nome_plat("outra"), "outra");
  EXPECT_EQ(ov::nome_tipo("livepix"), "Doação (LivePix)");
}

// ---- the file

TEST(OverlaysArquivo, LeituraSemArquivoComBomEQuebrado) {
  {
    // A missing file is the normal first run: defaults, no log line, and nothing written until a
    // save.
    BancadaOverlays b;
    b.criar();
    EXPECT_EQ(*b.m->cfg(), ov::PADRAO());
    EXPECT_TRUE(b.t.linhas().empty());
    EXPECT_FALSE(fs::exists(b.arquivo()));
  }
  {
    BancadaOverlays b;
    // The file starts with a UTF-8 byte order mark, as some Windows editors leave it, and must
    // still be read.
    std::ofstream(b.arquivo(), std::ios::binary) << "\xEF\xBB\xBF{\"geral\": {\"estilo\": \"texto\"}}";
    b.criar();
    EXPECT_EQ((*b.m->cfg())["geral"]["estilo"], "texto");
  }
  // Valid JSON that is not an object falls back to the defaults without a log line, unlike text
  // that cannot be parsed.
  for (const std::string texto : {"[1]", "5", "null"}) {
    BancadaOverlays b;
    std::ofstream(b.arquivo(), std::ios::binary) << texto;
    b.criar();
    EXPECT_EQ(*b.m->cfg(), ov::PADRAO()) << texto;
    EXPECT_TRUE(b.t.linhas().empty()) << texto;
  }
  // Three ways to be unreadable: empty, cut short, and a byte that is not valid UTF-8. Each gives
  // the defaults and exactly one problem line.
  for (const std::string texto : {"", "{\"alertas\": {", "\xff{}"}) {
    BancadaOverlays b;
    std::ofstream(b.arquivo(), std::ios::binary) << texto;
    b.criar();
    EXPECT_EQ(*b.m->cfg(), ov::PADRAO());
    auto l = b.t.linhas("OVERLAYS");
    ASSERT_EQ(l.size(), 1u) << texto;
    EXPECT_TRUE(l[0].problema);
    // rfind with position 0 is a prefix test; the parser's own reason, between the parentheses, is
    // left unchecked.
    EXPECT_EQ(l[0].msg.rfind("não consegui ler overlays.json (", 0), 0u);
    EXPECT_NE(l[0].msg.find("); usando os ajustes padrão"), std::string::npos);
    EXPECT_EQ(nucleo::ler_bytes(b.arquivo()), texto);  // left as it was until a save
  }
}

TEST(OverlaysArquivo, GravadoComoJsonDumpsECopiasDatadas) {
  BancadaOverlays b;
  b.criar();
  const json entrada = json::parse(fixtures::ler("overlays_sons/overlays_entrada.json"));
  b.salvar(entrada);
  EXPECT_EQ(apoio::ler_texto(b.arquivo()), fixtures::ler("overlays_sons/overlays.esperado"));
  EXPECT_FALSE(fs::exists(b.copias()));  // the first save has nothing to copy
  // 25 earlier copies and files of other parts of the program.
  fs::create_directories(b.copias());
  // The names differ only in their seconds, 00 to 24, so sorting by name is sorting by age.
  for (int i = 0; i < 25; ++i) {
    char nome[64];
    std::snprintf(nome, sizeof nome, "overlays-20200101-0000%02d-000.json", i);
    std::ofstream(b.copias() / nome) << "{}";
  }
  // Neither of these starts with "overlays-", though the second contains it, so the pruning must
  // leave both alone.
  std::ofstream(b.copias() / "acoes_presentes-20200101-000000.txt") << "x";
  std::ofstream(b.copias() / "zz-overlays-1.json") << "x";
  // One millisecond is enough to give the next copy a name of its own; without it the two saves
  // below could not be told apart by date.
  b.relogio->avancar(0.001);
  b.salvar(json::object());
  b.relogio->avancar(0.001);
  b.salvar(entrada);  // the same second, another millisecond
  std::vector<std::string> nossas;
  for (const auto& e : fs::directory_iterator(b.copias()))
    if (e.path().filename().string().rfind("overlays-", 0) == 0) nossas.push_back(e.path().filename().string());
  std::sort(nossas.begin(), nossas.end());
  // 25 old copies plus 2 new ones make 27; keeping 20 drops the 7 oldest, 00 to 06, so the first
  // one left is 07.
  ASSERT_EQ(nossas.size(), 20u);
  EXPECT_EQ(nossas.front(), "overlays-20200101-000007-000.json");
  EXPECT_NE(nossas[18], nossas[19]);
  // 24 characters cover "overlays-" (9), the date (8), a dash (1) and the time to the second (6).
  EXPECT_EQ(nossas[18].substr(0, 24), nossas[19].substr(0, 24));  // same second, other milliseconds
  // A copy holds the file as it was before the save that made it. The newest one comes from the
  // third save, so it has the defaults the second save wrote.
  EXPECT_EQ(apoio::ler_texto(b.copias() / nossas[19]), nucleo::dumps(ov::PADRAO(), {1, ",", ": ", false}));
  EXPECT_TRUE(fs::exists(b.copias() / "acoes_presentes-20200101-000000.txt"));
  EXPECT_TRUE(fs::exists(b.copias() / "zz-overlays-1.json"));
}

TEST(OverlaysArquivo, PastaDeCopiasQueEhArquivoOuLinkEGravacaoQueFalha) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  BancadaOverlays b;
  b.criar();
  b.salvar(json::object());
  // A plain file sits where the folder of copies should be. No copy can be made, yet the save
  // itself must still go through.
  std::ofstream(b.copias()) << "não é pasta";
  b.salvar({{"geral", {{"estilo", "texto"}}}});
  EXPECT_EQ(json::parse(nucleo::ler_bytes(b.arquivo()))["geral"]["estilo"], "texto");
  // A folder of copies that is a link is not written through.
  fs::remove(b.copias());
  apoio::PastaTemporaria fora;
  fs::create_directory_symlink(fora.caminho(), b.copias());
  b.salvar(json::object());
  EXPECT_TRUE(fs::is_empty(fora.caminho()));
  // The settings file cannot be replaced: the error reaches the caller, the settings stay.
  fs::remove(b.arquivo());
  // A folder that is not empty takes the place of overlays.json, so the final replacement has to
  // fail.
  fs::create_directories(b.arquivo() / "ocupado");
  EXPECT_THROW(b.salvar({{"geral", {{"estilo", "texto"}}}}), std::exception);
  // "cartao" is the style left by the last save that worked: the settings in memory must not run
  // ahead of the file.
  EXPECT_EQ((*b.m->cfg())["geral"]["estilo"], "cartao");
}

// ---- the feed

TEST(OverlaysAlertas, FilaDe300ComNumerosCrescentes) {
  BancadaOverlays b;
  b.criar();
  // One more than the feed holds: id 1 falls out and the ids run from 2 to 301. seq() counts the
  // records made, not those still kept.
  for (int i = 0; i < 301; ++i) b.emitir("evento_tiktok", "evento", {{"tipo", "seguir"}, {"nick", "v" + std::to_string(i)}});
  auto e = b.m->eventos();
  ASSERT_EQ(e.size(), 300u);
  EXPECT_EQ(e.front()["id"], 2);
  EXPECT_EQ(e.back()["id"], 301);
  EXPECT_EQ(b.m->seq(), 301);
  EXPECT_EQ(e.back(), (json{{"tipo", "seguir"}, {"p", "tiktok"}, {"plat", "TikTok"}, {"nome", "v300"}, {"qtd", 1},
                            {"meses", 0}, {"presente", ""}, {"img", ""}, {"tier", ""}, {"valor", 0}, {"msg", ""},
                            {"teste", false}, {"lp", nullptr}, {"id", 301}}));
}

TEST(OverlaysAlertas, QuatroOuvintesEmQuatroThreads) {
  BancadaOverlays b;
  b.criar();
  // With the minimum at 0, the panel's small donations are not filtered out and the total can be
  // exact.
  b.salvar({{"alertas", {{"livepix", {{"min_valor", 0}}}}}});
  std::vector<std::thread> fios;
  // 4 times 60 is 240, under the limit of 300, so no record is dropped and the one at index i must
  // have id i + 1.
  const int N = 60;
  fios.emplace_back([&] {
    for (int i = 0; i < N; ++i) b.emitir("evento_plataforma", "evento", {{"p", "kick"}, {"tipo", "seguir"}, {"n", "k"}});
  });
  fios.emplace_back([&] {
    for (int i = 0; i < N; ++i) b.emitir("evento_tiktok", "evento", {{"tipo", "seguir"}, {"nick", "t"}});
  });
  fios.emplace_back([&] {
    for (int i = 0; i < N; ++i) b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"nick", "p"}, {"valor", i + 1}});
  });
  fios.emplace_back([&] {
    // Other names and amounts than the panel's donations (1000 and up against 1 to 60), so none of
    // those is taken for one the widget already showed.
    for (int i = 0; i < N; ++i) b.emitir("livepix_widget", "alerta", {{"nome", "w"}, {"valor", 1000 + i}, {"teste", false}});
  });
  for (auto& f : fios) f.join();
  auto e = b.m->eventos();
  ASSERT_EQ(e.size(), 4u * N);
  // Ids without gaps and in order show that taking a number and adding the record are one step;
  // done separately, two threads could swap places.
  for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i]["id"], static_cast<long long>(i) + 1);
}

TEST(OverlaysAlertas, ChaveELista) {
  BancadaOverlays b;
  b.criar();
  // Two separate filters: sub is switched off altogether, while seguir stays on but leaves tiktok
  // out of its platforms.
  b.salvar({{"alertas", {{"sub", {{"ativo", false}}}, {"seguir", {{"plataformas", {"twitch", "youtube", "kick"}}}}}}});
  b.emitir("evento_plataforma", "evento", {{"p", "twitch"}, {"tipo", "sub"}, {"sub", "novo"}, {"n", "x"}});
  EXPECT_EQ(b.m->seq(), 0);
  // A test from the panel ignores the switch, so an alert can be tried before it is turned on.
  EXPECT_EQ(*b.m->api_post("testar", {{"tipo", "sub"}}), (json{{"ok", true}}));
  EXPECT_EQ(b.ultimo()["teste"], true);
  EXPECT_EQ(b.ultimo()["p"], "twitch");
  EXPECT_EQ(b.ultimo()["tier"], "Tier 1");
  EXPECT_EQ(b.ultimo()["nome"], "Ana (teste)");
  b.emitir("evento_tiktok", "evento", {{"tipo", "seguir"}, {"nick", "t"}});
  EXPECT_EQ(b.m->seq(), 1);
  b.emitir("evento_plataforma", "evento", {{"p", "kick"}, {"tipo", "seguir"}, {"n", "ana"}});
  EXPECT_EQ(b.ultimo()["plat"], "Kick");
  EXPECT_EQ(b.m->seq(), 2);
}

TEST(OverlaysAlertas, EventosDasPlataformas) {
  struct Caso {
    json ev;
    json esperado;  // the record's fields that matter; null: no record
  };
  const std::string tier30(30, 't');
  // The cases fix the limits on incoming fields: "7" is read as 7, a quantity stays within 1 to
  // 100000, negative months become 0, and a tier of 30 characters is cut to 24. An anonymous giver
  // or a null name becomes "Alguém". Platform ids are matched by case, so "Twitch" makes no
  // record.
  for (const Caso& c : {
           Caso{{{"p", "youtube"}, {"tipo", "sub"}, {"sub", "presenteou"}, {"qtd", "7"}, {"n", "X"}, {"anon", true}},
                {{"tipo", "presente"}, {"qtd", 7}, {"nome", "Alguém"}, {"plat", "YouTube"}}},
           Caso{{{"p", "twitch"}, {"tipo", "sub"}, {"sub", "renovou"}, {"meses", -3}, {"qtd", 0}, {"n", "bia"}, {"tier", tier30}},
                {{"tipo", "renovou"}, {"meses", 0}, {"qtd", 1}, {"tier", std::string(24, 't')}, {"nome", "bia"}}},
           Caso{{{"p", "kick"}, {"tipo", "sub"}, {"sub", "novo"}, {"qtd", 10'000'000}, {"n", nullptr}},
                {{"tipo", "sub"}, {"qtd", 100000}, {"nome", "Alguém"}}},
           Caso{{{"p", "Twitch"}, {"tipo", "seguir"}, {"n", "x"}}, nullptr},
           Caso{{{"p", "twitch"}, {"tipo", "sub"}, {"sub", "bits"}}, nullptr},
           Caso{{{"p", "twitch"}, {"tipo", "raid"}}, nullptr},
           Caso{json::array({1}), nullptr},
       }) {
    BancadaOverlays b;
    b.criar();
    b.emitir("evento_plataforma", "evento", c.ev);
    if (c.esperado.is_null()) {
      EXPECT_EQ(b.m->seq(), 0) << c.ev.dump();
      continue;
    }
    ASSERT_EQ(b.m->seq(), 1) << c.ev.dump();
    for (const auto& [k, v] : c.esperado.items()) EXPECT_EQ(b.ultimo()[k], v) << c.ev.dump() << " " << k;
  }
}

TEST(OverlaysAlertas, PresentesDoTikTok) {
  struct Caso {
    json cfg;
    json ev;
    json esperado;
  };
  // The minimum is compared with the whole gift: 3 gifts of 5 coins make 15, which passes at 15
  // and is refused at 16.
  const json min15{{"alertas", {{"tiktok_presente", {{"min_moedas", 15}}}}}};
  const json min16{{"alertas", {{"tiktok_presente", {{"min_moedas", 16}}}}}};
  // A gift without a price fails the default minimum, so the cases about names and pictures set it
  // to 0.
  const json min0{{"alertas", {{"tiktok_presente", {{"min_moedas", 0}}}}}};
  const std::string img = "https://p16-webcast.tiktokcdn.com/img/rosa.png";
  // A picture address is kept only with https, on a tiktokcdn.com host and without spaces;
  // otherwise img is emptied but the alert still appears. A name with markup is passed on
  // unchanged, and a count that is not a number becomes 1.
  for (const Caso& c : {
           Caso{min15, {{"tipo", "presente"}, {"nick", "ana"}, {"x", 3}, {"moedas", 5}, {"gift", "Rosa"}, {"img", img}},
                {{"qtd", 3}, {"presente", "Rosa"}, {"img", img}, {"plat", "TikTok"}}},
           Caso{min16, {{"tipo", "presente"}, {"nick", "ana"}, {"x", 3}, {"moedas", 5}}, nullptr},
           Caso{json::object(), {{"tipo", "presente"}, {"nick", "ana"}}, nullptr},
           Caso{min0, {{"tipo", "presente"}, {"nick", "ana"}, {"gift", ""}}, {{"qtd", 1}, {"presente", "presente"}}},
           Caso{min0, {{"tipo", "presente"}, {"img", "https://evil.example.com/a.png"}}, {{"img", ""}, {"nome", "Alguém"}}},
           Caso{min0, {{"tipo", "presente"}, {"img", "http://p16.tiktokcdn.com/a.png"}}, {{"img", ""}}},
           Caso{min0, {{"tipo", "presente"}, {"img", "https://p16.tiktokcdn.com/a b.png"}}, {{"img", ""}}},
           Caso{min0, {{"tipo", "presente"}, {"nick", "<img src=x onerror=alert(1)>"}, {"x", "abc"}},
                {{"nome", "<img src=x onerror=alert(1)>"}, {"qtd", 1}}},
           Caso{min0, {{"tipo", "curtida"}}, nullptr},
       }) {
    BancadaOverlays b;
    b.criar();
    b.salvar(c.cfg);
    b.emitir("evento_tiktok", "evento", c.ev);
    if (c.esperado.is_null()) {
      EXPECT_EQ(b.m->seq(), 0) << c.ev.dump();
      continue;
    }
    ASSERT_EQ(b.m->seq(), 1) << c.ev.dump();
    EXPECT_EQ(b.ultimo()["tipo"], "tiktok_presente");
    for (const auto& [k, v] : c.esperado.items()) EXPECT_EQ(b.ultimo()[k], v) << c.ev.dump() << " " << k;
  }
}

TEST(OverlaysAlertas, LivePixOJanelaDoWidgetGanhaDaConsulta) {
  BancadaOverlays b;
  b.criar();
  // Name and message stay the same, so the amount alone decides whether a donation matches the one
  // the widget showed.
  auto doacao = [&](const json& valor) {
    b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"nick", "doador"}, {"valor", valor}, {"msg", "oi"}});
  };
  b.emitir("livepix_widget", "alerta",
           {{"nome", "doador"}, {"valor", 10.0}, {"msg", "oi"}, {"teste", false}, {"lp", {{"min", 5}, {"tts", ""}}}});
  ASSERT_EQ(b.m->seq(), 1);
  EXPECT_EQ(b.ultimo()["lp"], (json{{"min", 5}, {"tts", ""}}));
  b.relogio->avancar(100.0);
  doacao(10.0);
  EXPECT_EQ(b.m->seq(), 1);  // the widget showed it
  // One cent more is another donation and is shown. The amount may also arrive as text.
  doacao("10.01");
  EXPECT_EQ(b.m->seq(), 2);
  EXPECT_EQ(b.ultimo()["valor"], 10.01);
  EXPECT_EQ(b.ultimo()["lp"], nullptr);
  b.relogio->avancar(100.0);
  doacao(10.0);
  EXPECT_EQ(b.m->seq(), 3);  // 200 s after the widget alert: shown again
  // The two roads treat an unreadable amount differently: a polled donation is shown with 0, while
  // the widget alert further down makes no record.
  doacao("abc");
  EXPECT_EQ(b.ultimo()["valor"], 0.0);
  EXPECT_EQ(b.m->seq(), 4);
  b.emitir("livepix_widget", "alerta", {{"nome", "x"}, {"valor", "abc"}});
  EXPECT_EQ(b.m->seq(), 4);
  // A donation marked as coming from the widget makes no record here, and neither does a panel
  // event of another type.
  b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"valor", 3}, {"widget", true}});
  b.emitir("evento_painel", "evento", {{"tipo", "bloco"}, {"ok", true}});
  EXPECT_EQ(b.m->seq(), 4);
  doacao(json(std::string(1, 'x')));
  EXPECT_EQ(b.ultimo()["msg"], "oi");
  b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"valor", 1}, {"msg", std::string(250, 'm')}});
  EXPECT_EQ(b.ultimo()["msg"], std::string(200, 'm'));
  // The 180 s follow time as it passes, whatever the computer's clock is set to meanwhile.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    const int antes = b.m->seq();
    b.emitir("livepix_widget", "alerta", {{"nome", "doador"}, {"valor", 20.0}, {"msg", "oi"}, {"teste", false}});
    // Only the wall clock jumps. A window measured by it would close at once with 3600 and stay
    // open an hour too long with -3600; both rounds must give the same result.
    b.relogio->acertar_parede(passo);
    b.relogio->avancar(100.0);
    doacao(20.0);
    EXPECT_EQ(b.m->seq(), antes + 1);  // the widget showed it
    b.relogio->avancar(100.0);
    doacao(20.0);
    EXPECT_EQ(b.m->seq(), antes + 2);
  }
}

TEST(OverlaysAlertas, LivePixTesteDoWidgetEDoPainel) {
  BancadaOverlays b;
  b.criar();
  b.salvar({{"alertas", {{"livepix", {{"ativo", false}, {"min_valor", 50}}}}}});
  // LivePix's own test: shown with the type off and below the minimum, and remembered for nothing.
  b.emitir("livepix_widget", "alerta", {{"nome", "LivePix"}, {"valor", 10}, {"teste", true}});
  ASSERT_EQ(b.m->seq(), 1);
  EXPECT_EQ(b.ultimo()["teste"], true);
  // A simulated donation below the minimum makes nothing and asks nothing of LivePix.
  b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"valor", 10}, {"simulado", true}});
  // Waiting first gives the zero below its meaning: a request still under way on another thread
  // could otherwise arrive after the check.
  b.m->esperar_testes();
  EXPECT_EQ(b.repetidos, 0);
  EXPECT_EQ(b.m->seq(), 1);
}

TEST(OverlaysAlertas, TesteDoLivePixPedeORepetirAntes) {
  struct Caso {
    int modo;  // 0 refused, 1 accepted, 2 failing, 3 no service
    bool registro;
  };
  // When LivePix accepts the replay, its own widget will bring the alert, so a local record would
  // show it twice. If it refuses, fails or has no service, the module makes the test record
  // itself.
  for (const Caso& c : {Caso{1, false}, Caso{0, true}, Caso{2, true}, Caso{3, true}}) {
    BancadaOverlays b(c.modo != 3);
    b.repetir_modo = c.modo;
    b.criar();
    // The answer is ok in all four cases, as the result of the replay is not part of it; the
    // record can be checked only after esperar_testes().
    EXPECT_EQ(*b.m->api_post("testar", {{"tipo", "livepix"}, {"p", "youtube"}}), (json{{"ok", true}}));
    b.m->esperar_testes();
    EXPECT_EQ(b.repetidos, c.modo == 3 ? 0 : 1) << c.modo;
    ASSERT_EQ(b.m->seq(), c.registro ? 1 : 0) << c.modo;
    if (!c.registro) continue;
    EXPECT_EQ(b.ultimo()["teste"], true);
    EXPECT_EQ(b.ultimo()["p"], "youtube");
    EXPECT_EQ(b.ultimo()["valor"], 10.0);
    EXPECT_EQ(b.ultimo()["msg"], "Valeu pelo conteúdo! Bora pra cima!");
    EXPECT_EQ(b.ultimo()["nome"], "Ana (teste)");
  }
  // A simulated polled donation takes the same road, with its own name, amount and message.
  BancadaOverlays b;
  b.criar();
  // repetir_modo is still 0, so the replay is refused and the record is made here. The amount is
  // rounded from 12.344 to 12.34 and the line break becomes a space.
  b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"nick", "Zé"}, {"valor", "12.344"}, {"msg", "a\nb"}, {"simulado", true}});
  b.m->esperar_testes();
  ASSERT_EQ(b.m->seq(), 1);
  EXPECT_EQ(b.ultimo()["nome"], "Zé");
  EXPECT_EQ(b.ultimo()["valor"], 12.34);  // two decimals
  EXPECT_EQ(b.ultimo()["msg"], "a b");
}

// ---- the counter and the addresses

TEST(OverlaysEspectadores, SomaPorPlataforma) {
  struct Caso {
    json contador;
    json stats;
    json plat;
    bool stats_falha;
    json esperado;
  };
  const json todos{{"modo", "juntos"}};
  // TikTok's number comes from live_stats alone, so the 999 in plat is ignored: 100 + 12 (from
  // 12.7) + 3 = 115, with youtube not chosen. A live count that is true, negative or text leaves
  // tiktok out, but 0 is a real count and stays. The text "abc" for youtube leaves kick's 3 out
  // too, while twitch's 12 counts. A live_stats that throws does not stop the other platforms.
  for (const Caso& c : {
           Caso{{{"modo", "uma"}, {"plataforma", "kick"}}, {{"espectadores", 50}}, {{"twitch", 12}, {"kick", 3}}, false,
                {{"total", 3}, {"por", {{"kick", 3}}}}},
           Caso{{{"plataformas", json::array()}}, {{"espectadores", 50}}, {{"twitch", 12}}, false, {{"total", 0}, {"por", json::object()}}},
           Caso{todos, {{"espectadores", true}}, json::object(), false, {{"total", 0}, {"por", json::object()}}},
           Caso{todos, {{"espectadores", -1}}, json::object(), false, {{"total", 0}, {"por", json::object()}}},
           Caso{todos, {{"espectadores", "12"}}, json::object(), false, {{"total", 0}, {"por", json::object()}}},
           Caso{todos, {{"espectadores", 0}}, json::object(), false, {{"total", 0}, {"por", {{"tiktok", 0}}}}},
           Caso{{{"plataformas", {"tiktok", "twitch", "kick"}}}, {{"espectadores", 100}},
                {{"kick", 3}, {"tiktok", 999}, {"youtube", 5}, {"twitch", 12.7}}, false,
                {{"total", 115}, {"por", {{"tiktok", 100}, {"twitch", 12}, {"kick", 3}}}}},
           Caso{todos, nullptr, {{"twitch", 12}, {"youtube", "abc"}, {"kick", 3}}, false, {{"total", 12}, {"por", {{"twitch", 12}}}}},
           Caso{todos, {{"espectadores", 5}}, {{"kick", "7"}}, true, {{"total", 7}, {"por", {{"kick", 7}}}}},
       }) {
    BancadaOverlays b;
    b.live_stats = c.stats;
    b.plat = c.plat;
    b.stats_falha = c.stats_falha;
    b.criar();
    b.salvar({{"contador", c.contador}});
    EXPECT_EQ(b.m->espectadores(), c.esperado) << c.contador.dump() << c.plat.dump();
  }
  BancadaOverlays b;
  b.criar();
  EXPECT_EQ(b.m->_urls(), json::object());
  // Set after the module was built: the port is asked for at the time of the call, so the
  // addresses appear once the panel has one.
  b.porta = 47233;
  EXPECT_EQ(b.m->_urls(), (json{{"alertas", "http://127.0.0.1:47233/overlay/alertas.html"},
                                {"espectadores", "http://127.0.0.1:47233/overlay/espectadores.html"}}));
}

// ---- the routes

TEST(OverlaysRotas, DadosComESemDesde) {
  BancadaOverlays b;
  b.criar();
  for (int i = 0; i < 150; ++i) b.emitir("evento_tiktok", "evento", {{"tipo", "seguir"}, {"nick", "v"}});
  auto dados = [&](const modulos::Consulta& q) { return *b.m->api("dados", q); };
  // Without desde, a page gets seq as its starting point and no old alerts, together with the
  // viewer counts and the counter settings.
  const json sem = dados({});
  EXPECT_EQ(sem["seq"], 150);
  EXPECT_TRUE(sem["eventos"].empty());
  EXPECT_TRUE(sem.contains("espectadores") && sem.contains("contador"));
  std::vector<std::string> chaves;
  for (const auto& [k, v] : sem.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"ok", "seq", "eventos", "geral", "alertas", "espectadores", "contador"}));
  // An unreadable desde still counts as given: no events, and no viewer or counter data either.
  const json abc = dados({{"desde", {"abc"}}});
  EXPECT_TRUE(abc["eventos"].empty());
  EXPECT_FALSE(abc.contains("espectadores") || abc.contains("contador"));
  // At most 100 events come per call, oldest first, while seq already says 150. A page must go on
  // from the last id it received; going on from seq would skip 101 to 150.
  const json zero = dados({{"desde", {"0"}}});
  ASSERT_EQ(zero["eventos"].size(), 100u);
  EXPECT_EQ(zero["eventos"][0]["id"], 1);
  EXPECT_EQ(zero["eventos"][99]["id"], 100);
  EXPECT_EQ(zero["seq"], 150);
  // Spaces around the number are ignored, and of two desde values the first is used.
  const json cem = dados({{"desde", {" 100 ", "9"}}});
  ASSERT_EQ(cem["eventos"].size(), 50u);
  EXPECT_EQ(cem["eventos"][0]["id"], 101);
  EXPECT_TRUE(dados({{"desde", {"150"}}})["eventos"].empty());
  EXPECT_TRUE(dados({{"desde", {"400"}}})["eventos"].empty());  // a page from before a restart
  EXPECT_TRUE(dados({{"desde", {"5.5"}}})["eventos"].empty());
  EXPECT_TRUE(dados({{"desde", {"-3"}}})["eventos"].empty());
  // Route names must match exactly, case and trailing slash included; an unknown one gives no
  // value instead of an error reply.
  EXPECT_FALSE(b.m->api("dados/", {}).has_value());
  EXPECT_FALSE(b.m->api("Dados", {}).has_value());
}

TEST(OverlaysRotas, EstadoSalvarPadraoETestar) {
  BancadaOverlays b;
  b.criar();
  const json e1 = *b.m->api("estado", {});
  EXPECT_EQ(e1["cfg"], ov::PADRAO());
  EXPECT_EQ(e1["padrao"], ov::PADRAO());
  EXPECT_EQ(e1["urls"], json::object());
  // Each entry is an id and name pair: two strings in braces make a JSON array here, not an
  // object.
  EXPECT_EQ(e1["tipos"][5], (json{"livepix", "Doação (LivePix)"}));
  EXPECT_EQ(e1["plataformas"].size(), 4u);
  EXPECT_EQ(e1["plataformas"][2], (json{"youtube", "YouTube"}));
  b.salvar({{"geral", {{"estilo", "texto"}}}});
  EXPECT_EQ((*b.m->api("estado", {}))["cfg"]["geral"]["estilo"], "texto");
  // A body without a usable cfg is no error: it saves the defaults. The style is changed before
  // each round so that the reset can be seen.
  for (const json& corpo : {json::object(), json{{"cfg", nullptr}}, json::array({1, 2})}) {
    b.salvar({{"geral", {{"estilo", "texto"}}}});
    EXPECT_EQ(*b.m->api_post("salvar", corpo), (json{{"ok", true}}));
    EXPECT_EQ(*b.m->cfg(), ov::PADRAO()) << corpo.dump();
  }
  b.salvar({{"geral", {{"estilo", "texto"}}}});
  EXPECT_EQ(*b.m->api_post("padrao", json::object()), (json{{"ok", true}}));
  EXPECT_EQ(json::parse(nucleo::ler_bytes(b.arquivo())), ov::PADRAO());
  struct Caso {
    json corpo;
    std::string p;
  };
  // A platform that is absent, in the wrong case or not text falls back to the type's own: twitch
  // for sub, tiktok for seguir and for the gift.
  for (const Caso& c : {Caso{{{"tipo", "sub"}}, "twitch"}, Caso{{{"tipo", "sub"}, {"p", "kick"}}, "kick"},
                        Caso{{{"tipo", "sub"}, {"p", "Kick"}}, "twitch"}, Caso{{{"tipo", "seguir"}}, "tiktok"},
                        Caso{{{"tipo", "tiktok_presente"}, {"p", 5}}, "tiktok"}}) {
    EXPECT_EQ(*b.m->api_post("testar", c.corpo), (json{{"ok", true}}));
    EXPECT_EQ(b.ultimo()["p"], c.p) << c.corpo.dump();
  }
  // These come from the last case above, the sample gift; reordering the cases would break them.
  EXPECT_EQ(b.ultimo()["presente"], "Rosa");
  EXPECT_EQ(b.ultimo()["qtd"], 3);
  const json erro{{"ok", false}, {"erro", "Escolha um aviso para testar."}};
  const long long antes = b.m->seq();
  EXPECT_EQ(*b.m->api_post("testar", {{"tipo", "Seguir"}}), erro);
  EXPECT_EQ(*b.m->api_post("testar", json::object()), erro);
  // A refused test must not use up a number, or the ids would have a gap.
  EXPECT_EQ(b.m->seq(), antes);
  EXPECT_FALSE(b.m->api_post("apagar", json::object()).has_value());
}

}  // namespace
