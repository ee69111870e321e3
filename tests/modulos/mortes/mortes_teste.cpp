// The death counter on a manual clock: the program's running count added up, the live seen,
// awaited and ended, a restart resumed or dropped, the panel's reset, adjust and style, the file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/mortes/mortes.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/fixtures.hpp"
#include "nucleo/relogio.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
constexpr double INICIO_PAREDE = 1'700'000'100.25;

struct BancadaMortes {
  apoio::PastaTemporaria pasta;
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>(INICIO_PAREDE);
  nucleo::TrocaRelogio troca{relogio};
  teste::ContextoTeste t{json::object(), pasta.caminho()};
  std::atomic<long long> mortes{0};
  std::atomic<double> inicio{0.0};
  std::atomic<int> porta{0};
  std::unique_ptr<modulos::mortes::Modulo> m;

  explicit BancadaMortes(bool com_servicos = true) {
    if (com_servicos) {
      t.ctx->servicos.por<long long()>("mc_mortes", [this] { return mortes.load(); });
      t.ctx->servicos.por<double()>("live_inicio_t", [this] { return inicio.load(); });
      t.ctx->servicos.por<std::optional<int>()>("painel_porta", [this]() -> std::optional<int> {
        return porta.load() ? std::optional<int>(porta.load()) : std::nullopt;
      });
    }
  }
  void criar() { m = std::make_unique<modulos::mortes::Modulo>(*t.ctx); }
  fs::path arquivo() const { return pasta.caminho() / "mortes.json"; }
  json lido() const { return json::parse(nucleo::ler_bytes(arquivo())); }
  void escrever(const std::string& texto) { std::ofstream(arquivo(), std::ios::binary) << texto; }
  json post(const std::string& rota, const json& corpo) { return *m->api_post(rota, corpo); }
};

TEST(MortesContador, SomaAsSubidasDaContagemDoPrograma) {
  BancadaMortes b;
  b.criar();
  EXPECT_EQ(b.m->n(), 0);
  b.mortes = 1;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 1);
  EXPECT_EQ(b.lido()["n"], 1);  // written at once
  b.mortes = 4;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 4);
  // The running count went back: only the reference follows it.
  b.mortes = 2;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 4);
  b.mortes = 3;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 5);
  b.mortes = 5'000'000;
  b.m->tick();
  EXPECT_EQ(b.m->n(), modulos::mortes::MAXIMO);
  EXPECT_EQ(b.post("ajustar", {{"delta", 1}})["n"], modulos::mortes::MAXIMO);
}

TEST(MortesContador, SemServicosNadaMudaEOEnderecoFicaVazio) {
  BancadaMortes b(false);
  b.criar();
  b.m->tick();
  EXPECT_EQ(b.m->n(), 0);
  EXPECT_EQ(*b.m->estado(), (json{{"n", 0}, {"url", ""}, {"ao_vivo", false}, {"estilo", "transparente"}}));
  EXPECT_FALSE(fs::exists(b.arquivo()));  // nothing changed, no live: nothing to write
}

TEST(MortesContador, LiveSemSerVistaPor179SegundosContinuaE180Zera) {
  BancadaMortes b;
  b.mortes = 7;  // deaths before the live were counted outside it
  b.criar();
  EXPECT_EQ(b.m->n(), 7);
  b.inicio = 1'699'990'000.0;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 0);  // a new live starts from zero
  b.mortes = 9;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 2);
  b.inicio = 0.0;
  b.m->tick();  // the first step without the live starts the wait
  b.relogio->avancar(179.0);
  b.m->tick();
  EXPECT_EQ(b.m->n(), 2);
  EXPECT_TRUE(b.t.textos("MORTES").empty());
  // Seen again with a new start instant (a short drop): the count goes on.
  b.inicio = 1'699'999'000.0;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 2);
  EXPECT_EQ(b.m->live_t(), 1'699'999'000.0);
  EXPECT_EQ(b.m->estado()->at("ao_vivo"), true);
  b.inicio = 0.0;
  b.m->tick();
  b.relogio->avancar(180.0);
  b.m->tick();
  EXPECT_EQ(b.m->n(), 0);
  EXPECT_EQ(b.m->live_t(), 0.0);
  EXPECT_EQ(b.t.textos("MORTES"), std::vector<std::string>{"a live acabou: contador de mortes zerado (estava em 2)"});
  EXPECT_EQ(b.lido(), (json{{"n", 0}, {"live_t", 0.0}, {"visto_t", 0.0}, {"estilo", "transparente"}}));
}

// The computer's clock set forward or back an hour while the live is unseen: the count still ends
// 180 s after, not at once nor an hour later.
TEST(MortesContador, FimDaLiveAtravessaUmAcertoDoRelogio) {
  for (double passo : {3600.0, -3600.0}) {
    BancadaMortes b;
    b.criar();
    b.inicio = 1'699'990'000.0;
    b.m->tick();
    b.mortes = 3;
    b.m->tick();
    ASSERT_EQ(b.m->n(), 3) << passo;
    b.inicio = 0.0;
    b.m->tick();
    b.relogio->acertar_parede(passo);
    b.relogio->avancar(179.0);
    b.m->tick();
    EXPECT_EQ(b.m->n(), 3) << passo;
    b.relogio->avancar(1.0);
    b.m->tick();
    EXPECT_EQ(b.m->n(), 0) << passo;
  }
}

TEST(MortesContador, ReaberturaRetomaAte600SegundosDepoisDoUltimoVisto) {
  struct Caso {
    double visto_ha;
    long long n, depois;  // read back; after the live is seen again with one more death
  };
  // Dropped, the count is of no live: the live seen next starts from zero.
  for (const Caso& c : {Caso{300.0, 3, 4}, Caso{600.0, 3, 4}, Caso{601.0, 0, 0}}) {
    BancadaMortes b;
    b.escrever(json{{"n", 3}, {"live_t", 1.0e9}, {"visto_t", INICIO_PAREDE - c.visto_ha}, {"estilo", "cartao"}}.dump());
    b.criar();  // the live is not seen yet: the count waits for it
    EXPECT_EQ(b.m->n(), c.n) << c.visto_ha;
    EXPECT_EQ(b.m->estado()->at("estilo"), "cartao");
    b.inicio = 1.1e9;
    b.mortes = 1;
    b.m->tick();
    EXPECT_EQ(b.m->n(), c.depois) << c.visto_ha;
  }
  // A count made outside any live survives any pause, and the first live clears it.
  BancadaMortes b;
  b.escrever(R"({"n": 4, "live_t": 0.0, "visto_t": 0.0, "estilo": "transparente"})");
  b.criar();
  EXPECT_EQ(b.m->n(), 4);
  b.inicio = 1.1e9;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 0);
}

TEST(MortesContador, ArquivoCampoACampo) {
  struct Caso {
    std::string texto;
    long long n;
    double live_t;
    std::string estilo;
  };
  const double recente = INICIO_PAREDE - 10;
  const std::string visto = ", \"visto_t\": " + std::to_string(recente);
  for (const Caso& c : {
           Caso{"{\"n\": 3.0, \"estilo\": \"cartao\"}", 0, 0.0, "cartao"},
           Caso{"{\"n\": -1}", 0, 0.0, "transparente"},
           Caso{"{\"n\": 1000000}", 0, 0.0, "transparente"},
           Caso{"{\"n\": true, \"estilo\": \"Cartao\"}", 0, 0.0, "transparente"},
           Caso{"{\"n\": 999999, \"live_t\": \"abc\"}", 999999, 0.0, "transparente"},
           Caso{"{\"n\": 5, \"live_t\": 1e12" + visto + "}", 5, 0.0, "transparente"},
           Caso{"{\"n\": 5, \"live_t\": \"1234.5\"" + visto + "}", 5, 1234.5, "transparente"},
           Caso{"\xEF\xBB\xBF{\"n\": 2}", 2, 0.0, "transparente"},
           Caso{"[1, 2]", 0, 0.0, "transparente"},
       }) {
    BancadaMortes b(false);
    b.escrever(c.texto);
    b.criar();
    EXPECT_EQ(b.m->n(), c.n) << c.texto;
    EXPECT_EQ(b.m->live_t(), c.live_t) << c.texto;
    EXPECT_EQ(b.m->estado()->at("estilo"), c.estilo) << c.texto;
    EXPECT_TRUE(b.t.linhas("MORTES").empty()) << c.texto;
  }
  for (const std::string quebrado : {"{\"n\": 3", "", "\xff\xfe{}"}) {
    BancadaMortes b(false);
    b.escrever(quebrado);
    b.criar();
    EXPECT_EQ(b.m->n(), 0);
    auto l = b.t.linhas("MORTES");
    ASSERT_EQ(l.size(), 1u) << quebrado;
    EXPECT_TRUE(l[0].problema);
    EXPECT_EQ(l[0].msg.rfind("não consegui ler mortes.json (", 0), 0u) << l[0].msg;
    EXPECT_NE(l[0].msg.find("); começando do zero"), std::string::npos) << l[0].msg;
  }
}

TEST(MortesContador, ArquivoIgualAoDoJsonDumps) {
  BancadaMortes b;
  b.inicio = 1'700'000'000.5;
  b.criar();
  b.mortes = 3;
  b.m->tick();
  EXPECT_EQ(b.post("estilo", {{"estilo", "cartao"}}), (json{{"ok", true}, {"estilo", "cartao"}}));
  EXPECT_EQ(nucleo::ler_bytes(b.arquivo()), fixtures::ler("overlays_sons/mortes.esperado"));
  EXPECT_FALSE(fs::exists(b.pasta.caminho() / "mortes.json.tmp"));
}

TEST(MortesContador, ZerarDeixaDeForaAsMortesJaContadas) {
  BancadaMortes b;
  b.inicio = 1.2e9;
  b.criar();
  b.mortes = 5;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 5);
  b.mortes = 7;  // counted by the program, not yet by a step
  EXPECT_EQ(b.post("zerar", json::array()), (json{{"ok", true}, {"n", 0}}));
  b.m->tick();
  EXPECT_EQ(b.m->n(), 0);
  EXPECT_EQ(b.m->estado()->at("ao_vivo"), true);
  b.mortes = 8;
  b.m->tick();
  EXPECT_EQ(b.m->n(), 1);
  EXPECT_EQ(b.t.textos("MORTES"), std::vector<std::string>{"contador de mortes zerado pelo painel"});
}

TEST(MortesContador, AjustarSoAceitaMaisOuMenosUm) {
  const json erro{{"ok", false}, {"erro", "Use +1 ou \u22121."}};
  BancadaMortes b;
  b.criar();
  for (const json& corpo : {json{{"delta", true}}, json{{"delta", "1"}}, json{{"delta", 2}}, json{{"delta", 0}},
                            json::object(), json{{"delta", nullptr}}, json::array({1})})
    EXPECT_EQ(b.post("ajustar", corpo), erro) << corpo.dump();
  EXPECT_EQ(b.m->n(), 0);
  EXPECT_EQ(b.post("ajustar", {{"delta", -1}}), (json{{"ok", true}, {"n", 0}}));
  const json mais = b.post("ajustar", {{"delta", 1.0}});
  EXPECT_EQ(mais, (json{{"ok", true}, {"n", 1}}));
  EXPECT_TRUE(mais["n"].is_number_integer());
  EXPECT_EQ(b.lido()["n"], 1);
  EXPECT_EQ(b.post("ajustar", {{"delta", -1}})["n"], 0);
}

TEST(MortesContador, EstiloRotasEEndereco) {
  BancadaMortes b;
  b.criar();
  EXPECT_EQ(b.post("estilo", {{"estilo", "Cartao"}}), (json{{"ok", false}, {"erro", "Estilo inválido."}}));
  EXPECT_EQ(b.post("estilo", {{"estilo", 1}}), (json{{"ok", false}, {"erro", "Estilo inválido."}}));
  EXPECT_EQ(b.post("estilo", {{"estilo", "cartao"}})["estilo"], "cartao");
  EXPECT_EQ(*b.m->api("dados", {}), (json{{"ok", true}, {"n", 0}, {"estilo", "cartao"}}));
  b.porta = 47233;
  b.mortes = 2;
  const json e = *b.m->api("estado", {});  // runs a step first
  EXPECT_EQ(e, (json{{"n", 2},
                     {"url", "http://127.0.0.1:47233/overlay/mortes.html"},
                     {"ao_vivo", false},
                     {"estilo", "cartao"},
                     {"ok", true}}));
  EXPECT_FALSE(b.m->api("outra", {}).has_value());
  EXPECT_FALSE(b.m->api_post("apagar", json::object()).has_value());
}

TEST(MortesContador, AThreadContaACadaSegundoDoRelogio) {
  BancadaMortes b;
  b.criar();
  b.mortes = 2;
  // Each second of the program's clock wakes the thread "mortes" for one step.
  for (const auto limite_espera = apoio::prazo_longo(); b.m->n() != 2 && apoio::antes(limite_espera);) {
    b.relogio->avancar(modulos::mortes::PASSO_S);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(b.m->n(), 2);
  b.m->matar();
  b.m->matar();  // twice is harmless
}

}  // namespace
