// The Bedrock module over a fake bridge: creation (pairing code, port, approved devices), the
// bridge's notices and approval changes handed to the loop, the card, the routes, the console
// word and the pack.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_versao.hpp"
#include "modulos/bedrock/bedrock.hpp"
#include "nucleo/apoio_laco.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "programa/bedrock/ponte/bedrock_addon.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"
#include "programa/dados/zip_memoria.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
namespace br = modulos::bedrock;
using json = nlohmann::ordered_json;

// A bridge that opens nothing and is steered by the test.
class PonteFalsa final : public programa::bedrock::Ponte {
 public:
  // One record for each call to iniciar, in call order, so a test can see how often and with what
  // the module opened the bridge.
  struct Inicio {
    int porta;
    std::string codigo;
    std::vector<std::string> aprovados;
  };
  std::vector<Inicio> inicios;
  // When false, iniciar returns nothing and sets the error text, as a busy port would.
  bool abre = true;
  // Set straight by the tests and independent of ligado_: starting or stopping the bridge does not
  // change it.
  bool conectado = false;
  std::string origem = "pc", ip_jogo, addon;
  // The atomics are shared between the test's thread and the one that runs testar().
  std::atomic<int> testes{0};
  std::atomic<bool> segurar_teste{false};  // the test holds until it is cleared
  bool resposta_teste = true;

  // The attempt is recorded and mudancas_ advances before abre is looked at, so a refused opening
  // still shows in inicios and still moves the state's version.
  std::optional<int> iniciar(int porta, const std::string& codigo, const std::vector<std::string>& aprovados) override {
    std::lock_guard g(m_);
    inicios.push_back({porta, codigo, aprovados});
    codigo_ = codigo;
    aprovados_ = aprovados;
    ++mudancas_;
    if (!abre) {
      erro_ = "porta ocupada (em uso)";
      return std::nullopt;
    }
    ligado_ = true;
    return porta;
  }
  // Takes no lock of its own: codigo() locks m_, which is not recursive, so holding it here would
  // deadlock.
  std::string linha_connect(bool celular) const override {
    return std::string("/connect ") + (celular ? "192.168.0.9" : "127.0.0.1") + ":47262/" + codigo();
  }
  // Has 14 keys. The card test counts on that number when it checks the size of the module's
  // answer, so a key added here changes that sum.
  json estado() const override {
    std::lock_guard g(m_);
    return {{"ligado", ligado_}, {"porta", ligado_ ? json(47262) : json(nullptr)}, {"conectado", conectado},
            {"origem", conectado ? origem : ""}, {"ip", conectado ? ip_jogo : ""}, {"cifra", ""},
            {"addon", addon}, {"addon_ok", !addon.empty()}, {"addon_velho", false}, {"desde", 0},
            {"pendentes", json::array()}, {"erro", erro_}, {"falhas", 0}, {"enviados", 0}};
  }
  // Each call counts, even with the port already closed. A connected game stays connected, because
  // conectado is the test's to change.
  void parar() override {
    std::lock_guard g(m_);
    ++paradas;
    ligado_ = false;
    ++mudancas_;
  }
  // As the real bridge: a version only while nothing is open or connected.
  std::optional<std::uint64_t> versao_estado() const override {
    std::lock_guard g(m_);
    if (ligado_ || conectado) return std::nullopt;
    // The count moves in iniciar, parar and falhar. Changes to the approved list or the code leave
    // it alone.
    return mudancas_;
  }
  // Changes the visible error with the port closed, the one situation in which versao_estado has a
  // number to compare.
  void falhar(std::string erro) {
    std::lock_guard g(m_);
    erro_ = std::move(erro);
    ++mudancas_;
  }
  int paradas = 0;
  bool ativo() const override { return conectado; }
  // Three answers: nothing when no game is connected, an empty version when addon is empty, and
  // otherwise the version text.
  std::optional<PacoteDoJogo> pacote_do_jogo() const override {
    if (!conectado) return std::nullopt;
    // An empty version here: the check still running.
    return PacoteDoJogo{1, addon.empty() ? std::nullopt : std::optional<std::string>(addon)};
  }
  // Blocks its caller for as long as segurar_teste is set, which lets a test look at the module
  // while a connection test is still running.
  bool testar() override {
    ++testes;
    while (segurar_teste.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return resposta_teste;
  }
  void desconectar() override { mudou(); }
  bool permitir(const std::string& ip, bool) override {
    std::lock_guard g(m_);
    if (ip != "192.168.0.5") return false;
    aprovados_.push_back(ip);
    return true;
  }
  // Removes the address yet answers false, so a test can tell the route's answer apart from what
  // happened to the list.
  bool recusar(const std::string& ip) override {
    std::lock_guard g(m_);
    aprovados_.erase(std::remove(aprovados_.begin(), aprovados_.end(), ip), aprovados_.end());
    return false;
  }
  // Empties the list and sets the fixed code "n3w0", again without calling mudou().
  void esquecer_aparelhos() override {
    std::lock_guard g(m_);
    aprovados_.clear();
    codigo_ = "n3w0";
  }
  std::vector<std::string> aprovados() const override {
    std::lock_guard g(m_);
    return aprovados_;
  }
  std::string codigo() const override {
    std::lock_guard g(m_);
    return codigo_;
  }
  std::string erro() const override {
    std::lock_guard g(m_);
    return erro_;
  }

  // Swaps the list silently; the test fires disparar_mudanca() itself, so it decides when and from
  // which thread the module hears of it.
  void definir_aprovados(std::vector<std::string> v) {
    std::lock_guard g(m_);
    aprovados_ = std::move(v);
  }
  // These three let a test raise the base class's events. They run without m_ held, because a
  // listener that asks for aprovados() has to take it.
  void disparar_aviso(const json& d) { avisar(d); }
  void disparar_mudanca() { mudou(); }
  void disparar_registro(const std::string& l) { registrar(l); }

 private:
  // Mutable because the const readers lock it too.
  mutable std::mutex m_;
  bool ligado_ = false;
  std::string codigo_, erro_;
  std::vector<std::string> aprovados_;
  std::uint64_t mudancas_ = 0;
};

// Holds the fake bridge, a loop that the test runs by hand and whatever the module's dependencies
// record. Work posted to the loop waits until the test calls rodar_pendentes(), which is how the
// tests separate "posted" from "done".
struct Bedrock : ::testing::Test {
  teste::LacoManual l;
  apoio::PastaTemporaria pasta;
  // Shared with the module through deps(). A test that needs a clean record puts a new bridge here
  // before calling criar().
  std::shared_ptr<PonteFalsa> ponte = std::make_shared<PonteFalsa>();
  std::vector<std::string> abertos;
  bool abre = true;  // what the system's opener answers
  // Read through a lambda at the time of use, so it may be filled after criar().
  std::string addon_bytes;
  std::vector<json> avisos;

  std::unique_ptr<teste::ContextoTeste> t;
  // Declared after the context it refers to, so it is also destroyed before it.
  std::unique_ptr<br::Modulo> m;

  // The lambdas capture the fixture, so the module must not outlive it.
  br::Dependencias deps() {
    br::Dependencias d;
    d.ponte = ponte;
    d.addon = [this] { return addon_bytes; };
    d.salvar_addon = [this](const fs::path& p) {
      std::ofstream f(p, std::ios::binary);
      // A path that cannot be opened for writing throws, and the install route is expected to turn
      // this text into its "erro" answer.
      if (!f) throw std::runtime_error("sem permissão para escrever ali");
      f << addon_bytes;
      return p;
    };
    d.abrir = [this](const std::string& alvo) {
      // Recorded before the answer is given, so a failed opening is in the list as well.
      abertos.push_back(alvo);
      return abre;
    };
    d.pasta_pessoal = [this] { return pasta.caminho(); };
    d.postar = [this](std::function<void()> f) { l.laco.postar(std::move(f)); };
    return d;
  }

  // A Bedrock set-up unless the settings say otherwise.
  void criar(json cfg = json::object()) {
    // Only an absent key gets the default. An explicit null counts as present and stays, which the
    // Java test relies on.
    if (!cfg.contains("minecraft_edicao")) cfg["minecraft_edicao"] = "bedrock";
    // The old module goes first because it holds a reference to the old context, which the next
    // line destroys.
    m.reset();
    t = std::make_unique<teste::ContextoTeste>(std::move(cfg));
    t->ctx->servicos.por<void(const json&)>("bedrock_aviso", [this](const json& d) { avisos.push_back(d); });
    // The constructor itself tries to open the bridge, so tests can check inicios right after
    // criar().
    m = std::make_unique<br::Modulo>(*t->ctx, deps());
  }

  // Starts the module's one task on the loop, as the registry would.
  nucleo::Tarefa ligar_loop() {
    auto tarefas = std::make_shared<std::vector<modulos::CorpoTarefa>>(m->tarefas());
    EXPECT_EQ(tarefas->size(), 1u);
    nucleo::Tarefa tr;
    // Spawned from inside the loop. From then on the module knows its loop and can post the
    // bridge's events to it.
    l.no_laco([&] { tr = nucleo::spawn(std::move((*tarefas)[0])); });
    return tr;
  }

  // Destroys the module while the bridge, context and loop still exist.
  void TearDown() override { m.reset(); }
};

TEST_F(Bedrock, CodigoDePareamentoValidoOuNovoAntesDaPonteAbrir) {
  // A code is kept with 4 or 12 characters and replaced with 3 or 13, or when it has capitals. The
  // number 1234 is accepted and read as text. The null row stands for a config without the key.
  const std::pair<json, bool> casos[] = {
      {nullptr, false}, {"ABCD", false}, {"ab1", false}, {std::string(13, 'a'), false},
      {"ab12", true},   {std::string(12, 'z'), true},     {1234, true},
  };
  for (const auto& [codigo, mantido] : casos) {
    ponte = std::make_shared<PonteFalsa>();
    criar(codigo.is_null() ? json::object() : json{{"bedrock_codigo", codigo}});
    const std::string salvo = t->cfg().value("bedrock_codigo", json()).dump();
    ASSERT_EQ(ponte->inicios.size(), 1u);
    const std::string usado = ponte->inicios[0].codigo;
    if (mantido) {
      // A code that is kept causes no write to the config.
      EXPECT_EQ(t->salvos(), 0) << codigo;
      EXPECT_EQ(usado, codigo.is_string() ? codigo.get<std::string>() : codigo.dump());
    } else {
      EXPECT_EQ(t->salvos(), 1) << codigo;
      // A replaced code is four characters long, and the bridge gets the same one that was saved.
      EXPECT_EQ(usado.size(), 4u);
      EXPECT_EQ(t->cfg()["bedrock_codigo"], usado);
    }
  }
}

TEST_F(Bedrock, PortaEAparelhosDoConfig) {
  // never
  const std::pair<json, int> portas[] = {
      {nullptr, 47262}, {"abc", 47262}, {0, 47262}, {" 4000 ", 4000}, {4001.9, 4001}, {70000, 47262}, {-1, 47262},
  };
  // Unreadable or out-of-range values fall back to 47262: "abc", 0, -1 and 70000, which is above
  // 65535. " 4000 " is trimmed and 4001.9 loses its fraction, giving 4001.
  for (const auto& [valor, porta] : portas) {
    ponte = std::make_shared<PonteFalsa>();
    criar(valor.is_null() ? json::object() : json{{"bedrock_porta", valor}});
    ASSERT_EQ(ponte->inicios.size(), 1u);
    EXPECT_EQ(ponte->inicios[0].porta, porta) << valor;
  }

  ponte = std::make_shared<PonteFalsa>();
  // A text where a list belongs approves nobody.
  criar(json{{"bedrock_aparelhos", "192.168.0.2"}});
  EXPECT_TRUE(ponte->inicios[0].aprovados.empty());
  EXPECT_EQ(t->cfg()["bedrock_aparelhos"], "192.168.0.2");  // stays until the first change

  ponte = std::make_shared<PonteFalsa>();
  criar(json{{"bedrock_aparelhos", {"192.168.0.9", "10.0.0.2"}}});
  EXPECT_EQ(ponte->inicios[0].aprovados, (std::vector<std::string>{"192.168.0.9", "10.0.0.2"}));
  EXPECT_EQ(m->salvos(), (std::vector<std::string>{"10.0.0.2", "192.168.0.9"}));
}

TEST_F(Bedrock, DesligadoNoConfigNaoAbrePortaNemEscreve) {
  // The code is valid on purpose: a bad one would be replaced and saved, and this test wants
  // silence.
  criar(json{{"bedrock_ligado", false}, {"bedrock_codigo", "ab12"}});
  EXPECT_TRUE(ponte->inicios.empty());
  EXPECT_TRUE(t->linhas().empty());
  EXPECT_EQ(m->salvos(), std::vector<std::string>{});
  const json e = *m->estado();
  EXPECT_EQ(e["ligado"], false);
  // The fake would still build a /connect line, so the empty text shows that the module withholds
  // it while the port is closed.
  EXPECT_EQ(e["linha_celular"], "");
  EXPECT_EQ(e["linha_pc"], "");
  m->comando("bedrock", {});
  EXPECT_EQ(t->console_(), std::vector<std::string>{"Bedrock: porta fechada (desligado no config: bedrock_ligado)."});
}

TEST_F(Bedrock, NoJavaAPortaFicaFechadaAteEscolherOBedrock) {
  // A null or empty edition counts as Java, so the port stays closed until Bedrock is chosen.
  for (const json& ed : {json("java"), json(nullptr), json("")}) {
    ponte = std::make_shared<PonteFalsa>();
    criar(json{{"bedrock_codigo", "ab12"}, {"minecraft_edicao", ed}});
    EXPECT_TRUE(ponte->inicios.empty()) << ed;
    EXPECT_TRUE(t->linhas().empty()) << ed;
    EXPECT_EQ((*m->estado())["ligado"], false);
  }
  ponte->abre = false;  // even a busy port says nothing on a Java set-up
  criar(json{{"bedrock_codigo", "ab12"}, {"minecraft_edicao", "java"}});
  EXPECT_TRUE(t->linhas("BEDROCK").empty());
  m->comando("bedrock", {});
  EXPECT_EQ(t->console_(), std::vector<std::string>{
      "Bedrock: desligado (o Minecraft em uso é o Java; escolha o Bedrock no cartão Minecraft da aba Conexão do painel)."});

  ponte->abre = true;
  auto tr = ligar_loop();
  // The route opens the port within the call: inicios is checked next without running the loop.
  EXPECT_EQ(*m->api_post("edicao", json{{"ed", "bedrock"}}), (json{{"ok", true}, {"edicao", "bedrock"}}));
  ASSERT_EQ(ponte->inicios.size(), 1u);
  EXPECT_EQ(ponte->inicios[0].codigo, "ab12");
  EXPECT_EQ((*m->estado())["ligado"], true);
  // Going back to Java closes the port, with exactly one parar().
  EXPECT_EQ(*m->api_post("edicao", json{{"ed", "java"}}), (json{{"ok", true}, {"edicao", "java"}}));
  EXPECT_EQ(ponte->paradas, 1);
  EXPECT_EQ((*m->estado())["ligado"], false);
  // The loop runs once more after the cancel, so the task can finish before the module is
  // destroyed.
  tr.cancelar();
  l.laco.rodar_pendentes();
}

TEST_F(Bedrock, PortaQueNaoAbreDaUmaLinhaEOModuloSegue) {
  ponte->abre = false;
  criar(json{{"bedrock_codigo", "ab12"}});
  const auto linhas = t->linhas("BEDROCK");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].msg, "não consegui abrir a porta do Bedrock: porta ocupada (em uso)");
  EXPECT_TRUE(linhas[0].problema);
  // The extra word is ignored. The reason in brackets is the bridge's error here, and the
  // setting's name when the port is off by config.
  m->comando("bedrock", {"qualquer"});
  EXPECT_EQ(t->console_(), std::vector<std::string>{"Bedrock: porta fechada (porta ocupada (em uso))."});

  // Log lines from the bridge need no loop: none has been started, and the line arrives at once.
  ponte->disparar_registro("uma linha da ponte");
  EXPECT_EQ(t->textos("BEDROCK").back(), "uma linha da ponte");
}

TEST_F(Bedrock, AvisoAntesDoLoopSePerdeDepoisVaiAoServicoNoLoop) {
  criar(json{{"bedrock_codigo", "ab12"}});
  // Without a known loop the notice is dropped, not queued: it is still absent from the list at
  // the end of the test.
  ponte->disparar_aviso({{"tipo", "entrou"}});
  l.laco.rodar_pendentes();
  EXPECT_TRUE(avisos.empty());

  auto tr = ligar_loop();
  EXPECT_TRUE(m->loop_conhecido());
  // Joined before the check, so the notice has surely been handed over and only the loop's turn is
  // missing.
  std::thread([&] { ponte->disparar_aviso({{"tipo", "morreu"}, {"causa", ""}}); }).join();
  EXPECT_TRUE(avisos.empty());  // posted, not run on the bridge's thread
  l.laco.rodar_pendentes();
  EXPECT_EQ(avisos, std::vector<json>{json({{"tipo", "morreu"}, {"causa", ""}})});
  tr.cancelar();
  l.laco.rodar_pendentes();
}

TEST_F(Bedrock, AprovacoesSalvasNoLoopSoQuandoMudam) {
  criar(json{{"bedrock_codigo", "ab12"}, {"bedrock_aparelhos", {"192.168.0.2"}}});
  // Out of order on purpose: the saved list must come out sorted.
  ponte->definir_aprovados({"192.168.0.3", "192.168.0.2"});
  ponte->disparar_mudanca();  // loop not known yet: nothing recorded
  l.laco.rodar_pendentes();
  EXPECT_EQ(t->salvos(), 0);

  auto tr = ligar_loop();
  ponte->disparar_mudanca();
  EXPECT_EQ(t->salvos(), 0);  // the save runs on the loop
  l.laco.rodar_pendentes();
  EXPECT_EQ(t->salvos(), 1);
  EXPECT_EQ(t->cfg()["bedrock_aparelhos"], (json{"192.168.0.2", "192.168.0.3"}));

  ponte->definir_aprovados({"192.168.0.2", "192.168.0.3"});  // the same, in another order
  ponte->disparar_mudanca();
  l.laco.rodar_pendentes();
  // Lists are compared after sorting, so a new order alone writes nothing.
  EXPECT_EQ(t->salvos(), 1);

  t->falhar_ao_salvar = true;  // a failed save is not retried
  ponte->definir_aprovados({});
  ponte->disparar_mudanca();
  ponte->disparar_mudanca();
  l.laco.rodar_pendentes();
  // Two changes were fired but only one save was tried, taking the count from 1 to 2. The second
  // change finds the list already taken as recorded, even though its save failed.
  EXPECT_EQ(t->salvos(), 2);
  tr.cancelar();
  l.laco.rodar_pendentes();
}

TEST_F(Bedrock, MudancasDeVariasThreadsTerminamNaListaMaisNova) {
  criar(json{{"bedrock_codigo", "ab12"}});
  auto tr = ligar_loop();
  std::vector<std::thread> ths;
  std::atomic<int> n{0};
  for (int i = 0; i < 6; ++i)
    ths.emplace_back([&, i] {
      for (int j = 0; j < 50; ++j) {
        ponte->definir_aprovados({"10.0.0." + std::to_string(n++ % 7)});
        ponte->disparar_mudanca();
      }
      (void)i;
    });
  // All threads must have ended first, or one of them could replace the final list.
  for (auto& th : ths) th.join();
  ponte->definir_aprovados({"10.0.0.99"});
  ponte->disparar_mudanca();
  l.laco.rodar_pendentes();
  // Older lists still waiting on the loop must not overwrite the newest one.
  EXPECT_EQ(t->cfg()["bedrock_aparelhos"], (json{"10.0.0.99"}));
  tr.cancelar();
  l.laco.rodar_pendentes();
}

TEST_F(Bedrock, CartaoEPalavraDoConsole) {
  // The capital B is deliberate: the setting is still read as "bedrock".
  criar(json{{"bedrock_codigo", "ab12"}, {"minecraft_edicao", "Bedrock"}});
  json e = *m->api("estado", {});
  EXPECT_EQ(e["ligado"], true);
  EXPECT_EQ(e["linha_celular"], "/connect 192.168.0.9:47262/ab12");
  EXPECT_EQ(e["linha_pc"], "/connect 127.0.0.1:47262/ab12");
  // Before the first connection test the time is 0 and the result is null, which is neither passed
  // nor failed.
  EXPECT_EQ(e["teste"], (json{{"quando", 0.0}, {"ok", nullptr}}));
  EXPECT_EQ(e["edicao"], "bedrock");
  EXPECT_EQ(e["ok"], true);
  // The bridge's 14 keys plus five from the module: linha_celular, linha_pc, teste, edicao and ok.
  EXPECT_EQ(e.size(), 14u + 5u);

  for (const auto& caso : std::vector<std::pair<json, std::string>>{
           {"BEDROCK ", "java"}, {"java", "java"}, {nullptr, "java"}, {"bedrock", "bedrock"}}) {
    // The setting is changed behind the module's back, so estado() has to read it afresh. "BEDROCK
    // " gives java because the trailing space is not trimmed.
    t->store.alterar([&](json& c) { c["minecraft_edicao"] = caso.first; });
    EXPECT_EQ((*m->estado())["edicao"], caso.second) << caso.first;
  }

  m->comando("bedrock", {});
  // Three situations in turn: nobody connected, this PC with a pack that has not answered, and a
  // phone with its address and pack version.
  ponte->conectado = true;
  m->comando("bedrock", {});
  ponte->origem = "celular";
  ponte->ip_jogo = "192.168.0.5";
  ponte->addon = "0.3.0";
  m->comando("bedrock", {});
  EXPECT_EQ(t->console_(),
            (std::vector<std::string>{
                "Bedrock: no chat do jogo digite  /connect 192.168.0.9:47262/ab12   (no próprio PC: /connect 127.0.0.1:47262/ab12)",
                "Bedrock conectado (este PC). Pacote Vantiro: não respondeu.",
                "Bedrock conectado (celular 192.168.0.5). Pacote Vantiro: 0.3.0."}));
  EXPECT_EQ(m->comandos, std::vector<std::string>{"bedrock"});
  EXPECT_EQ(m->so_pc, std::vector<std::string>{"bedrock"});
  ASSERT_EQ(m->ajuda.size(), 1u);
  // Skips the first 34 characters, the command's column, and compares only the description.
  EXPECT_EQ(m->ajuda[0].substr(34), "mostra a linha do /connect e se o Minecraft Bedrock está conectado");
}

TEST_F(Bedrock, TesteDeConexaoEmThreadPropria) {
  criar(json{{"bedrock_codigo", "ab12"}});
  // With no game connected the test is refused and leaves no trace: the time stays 0.
  EXPECT_EQ(*m->api_post("testar", json::object()), (json{{"ok", false}, {"erro", "nao_conectado"}}));
  EXPECT_EQ(m->teste().quando, 0.0);
  // Disconnecting with nothing connected says so in the card.
  EXPECT_EQ(*m->api_post("desconectar", json::object()),
            (json{{"ok", true}, {"msg", "Nenhum Minecraft Bedrock estava conectado."}}));

  ponte->conectado = true;
  // Holding the fake makes the running state visible. Without it the result could arrive before
  // the checks below.
  ponte->segurar_teste = true;
  // Answers while testar() is still blocked, so the work cannot be on the caller's thread.
  EXPECT_EQ(*m->api_post("testar", json::object()), (json{{"ok", true}}));
  EXPECT_GT(m->teste().quando, 0.0);
  EXPECT_FALSE(m->teste().ok.has_value());  // running
  ponte->segurar_teste = false;
  apoio::ate_que([&] { return m->teste().ok.has_value(); }, std::chrono::milliseconds(1));
  EXPECT_EQ(m->teste().ok, std::optional<bool>(true));
}

TEST_F(Bedrock, VersaoDoEstadoComAPortaFechada) {
  // Java keeps the port closed from the start; with it open there would be no version to compare.
  criar(json{{"bedrock_codigo", "ab12"}, {"minecraft_edicao", "java"}});
  // Each row does one thing. The flags read true, false where the card's content changes and
  // false, true where it does not, so an unrelated setting must not move the version.
  teste::conferir_versoes(*m, {
      {"nada", [] {}, false, true},
      {"a ponte muda", [&] { ponte->falhar("porta ocupada (em uso)"); }, true, false},
      {"a edição muda", [&] { t->store.alterar([](json& c) { c["minecraft_edicao"] = "bedrock"; }); }, true, false},
      {"outra configuração muda", [&] { t->store.alterar([](json& c) { c["outra"] = 1; }); }, false, true},
      {"um teste de conexão termina",
       [&] {
         // The route needs a connected game, but a connected game has no version, so the flag is
         // lowered again once the result is in. What remains changed is that result.
         ponte->conectado = true;
         ASSERT_EQ(*m->api_post("testar", json::object()), (json{{"ok", true}}));
         apoio::ate_que([&] { return m->teste().ok.has_value(); }, std::chrono::milliseconds(1));
         ponte->conectado = false;
       },
       true, false},
  });
  ponte->conectado = true;
  EXPECT_FALSE(m->versao_estado().has_value()) << "um jogo conectado";
  ponte->conectado = false;
  // Opened directly on the bridge, past the module, which must still notice that the port is open.
  ASSERT_TRUE(ponte->iniciar(47262, "ab12", {}));
  EXPECT_FALSE(m->versao_estado().has_value()) << "a porta aberta";
  ponte->parar();
  EXPECT_TRUE(m->versao_estado().has_value()) << "a porta fechada de novo";
}

TEST_F(Bedrock, EdicaoPermitirRecusarENovoCodigo) {
  criar(json{{"bedrock_codigo", "ab12"}, {"bedrock_aparelhos", {"192.168.0.2"}}});
  auto tr = ligar_loop();
  // The route is stricter than the setting: "Bedrock" with a capital is refused here, as are a
  // leading space, a missing key and a body that is not an object.
  for (const json& corpo : {json{{"ed", "Bedrock"}}, json{{"ed", " java"}}, json::object(), json::array({1})})
    EXPECT_EQ(*m->api_post("edicao", corpo), (json{{"ok", false}})) << corpo;
  EXPECT_EQ(t->salvos(), 0);
  EXPECT_EQ(*m->api_post("edicao", json{{"ed", "bedrock"}}), (json{{"ok", true}, {"edicao", "bedrock"}}));
  EXPECT_EQ(t->cfg()["minecraft_edicao"], "bedrock");
  EXPECT_EQ(t->textos("BEDROCK"), std::vector<std::string>{"Minecraft em uso: Bedrock"});
  // Bedrock was already the edition in use, yet choosing it is still logged and saved once.
  EXPECT_EQ(t->salvos(), 1);

  EXPECT_EQ(*m->api_post("permitir", json{{"ip", "192.168.0.7"}}), (json{{"ok", false}}));
  l.laco.rodar_pendentes();
  EXPECT_EQ(t->salvos(), 1);  // the list did not change
  EXPECT_EQ(*m->api_post("permitir", json{{"ip", "192.168.0.5"}}), (json{{"ok", true}}));
  l.laco.rodar_pendentes();
  EXPECT_EQ(t->cfg()["bedrock_aparelhos"], (json{"192.168.0.2", "192.168.0.5"}));
  // "ok" repeats the bridge's false, but the address did leave the list and the save follows all
  // the same.
  EXPECT_EQ(*m->api_post("recusar", json{{"ip", "192.168.0.2"}}), (json{{"ok", false}}));
  l.laco.rodar_pendentes();
  EXPECT_EQ(t->cfg()["bedrock_aparelhos"], (json{"192.168.0.5"}));

  EXPECT_EQ(*m->api_post("novo_codigo", json::object()), (json{{"ok", true}, {"codigo", "n3w0"}}));
  // Code and emptied list are in the config as soon as the route returns, without a turn of the
  // loop.
  EXPECT_EQ(t->cfg()["bedrock_codigo"], "n3w0");
  EXPECT_EQ(t->cfg()["bedrock_aparelhos"], json::array());
  EXPECT_EQ(m->salvos(), std::vector<std::string>{});

  // An unknown route gives no value at all, unlike a known one that answers ok false.
  EXPECT_FALSE(m->api_post("outra", json::object()).has_value());
  EXPECT_FALSE(m->api("outra", {}).has_value());
  tr.cancelar();
  l.laco.rodar_pendentes();
}

// The carried add-on as the bridge's part will ship it: every file under "Vantiro_BP/".
std::string addon_falso() {
  programa::ZipNovo z;
  // An entry for the folder itself, which must vanish along with the prefix.
  z.adicionar("Vantiro_BP/", "");
  z.adicionar("Vantiro_BP/manifest.json", "{\"format_version\": 2}");
  // The explicit length keeps the two zero bytes; built from the literal alone, the text would
  // stop at the first one.
  z.adicionar("Vantiro_BP/pack_icon.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  z.adicionar("Vantiro_BP/scripts/main.js", "import './protocolo.js';\n");
  z.adicionar("Vantiro_BP/scripts/protocolo.js", "export const v = '0.3.0';\n");
  // Already at the root, so it has no prefix to lose and must pass through unchanged.
  z.adicionar("LEIAME.txt", "na raiz");
  return z.fechar();
}

TEST_F(Bedrock, PacoteSemAPastaDeCima) {
  // The end of this test runs the external unzip program.
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  criar(json{{"bedrock_codigo", "ab12"}});
  addon_bytes = addon_falso();
  const json r = *m->api("pacote", {});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["nome"], "Vantiro-Bedrock.mcpack");
  const std::string pacote = nucleo::base64_decodificar(r["b64"].get<std::string>());

  programa::ZipLido lido;
  ASSERT_TRUE(lido.abrir(pacote));
  std::vector<std::string> nomes;
  for (const auto& e : lido.entradas(true)) nomes.push_back(e.nome);
  // The order of the entries is kept, and only the top folder is gone.
  EXPECT_EQ(nomes, (std::vector<std::string>{"manifest.json", "pack_icon.png", "scripts/main.js",
                                             "scripts/protocolo.js", "LEIAME.txt"}));
  // Index 1 is the icon only if no empty entry for the folder comes first. The comparison also
  // shows that zero bytes survive the repacking.
  EXPECT_EQ(lido.ler(lido.entradas()[1]), std::string("\x89PNG\r\n\x1a\n\0\0", 10));

  // Another reader agrees.
  const fs::path arquivo = pasta.caminho() / "p.mcpack";
  // The temporary stream closes at the end of the statement, so the file is complete before unzip
  // reads it.
  std::ofstream(arquivo, std::ios::binary) << pacote;
  std::string saida;
  if (FILE* f = ::popen(("unzip -l '" + arquivo.string() + "'").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) saida += buf;
    EXPECT_EQ(::pclose(f), 0);
  }
  // The leading space and the line break match a whole name, so "Vantiro_BP/manifest.json" would
  // not pass.
  EXPECT_NE(saida.find(" manifest.json\n"), std::string::npos) << saida;
  EXPECT_NE(saida.find(" scripts/main.js\n"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("Vantiro_BP"), std::string::npos) << saida;
  EXPECT_NE(saida.find("5 files"), std::string::npos) << saida;
}

TEST_F(Bedrock, InstalarNoPcEscolheAPastaDeDownloads) {
  criar(json{{"bedrock_codigo", "ab12"}});
  addon_bytes = "bytes do add-on";
  const fs::path home = pasta.caminho();
  // The order of choice is Downloads, then Transferências, then the home folder itself, which is
  // returned even when it does not exist.
  EXPECT_EQ(br::_pasta_downloads(home), home);
  fs::create_directories(home / fs::u8path("Transferências"));
  EXPECT_EQ(br::_pasta_downloads(home), home / fs::u8path("Transferências"));
  fs::create_directories(home / "Downloads");
  EXPECT_EQ(br::_pasta_downloads(home), home / "Downloads");
  EXPECT_EQ(br::_pasta_downloads(home / "nao_existe"), home / "nao_existe");

  const fs::path esperado = home / "Downloads" / "Vantiro-Bedrock.mcaddon";
  // This route saves the carried add-on byte for byte as .mcaddon, with its folders, unlike the
  // repacked .mcpack of the "pacote" route.
  EXPECT_EQ(*m->api_post("instalar_pc", json::object()),
            (json{{"ok", true}, {"arquivo", nucleo::texto_do_caminho(esperado)}}));
  EXPECT_EQ(nucleo::ler_bytes(esperado), "bytes do add-on");
  EXPECT_EQ(abertos, std::vector<std::string>{nucleo::texto_do_caminho(esperado)});

  // No opener started (no desktop's opener, no file association): saved, not opened in the game.
  abre = false;
  const json sem_abrir = *m->api_post("instalar_pc", json::object());
  // Saving is what decides "ok"; a failed opening only adds a message that tells the user where
  // the file is.
  EXPECT_EQ(sem_abrir["ok"], true);
  EXPECT_EQ(sem_abrir["msg"], "O complemento foi salvo em " + nucleo::texto_do_caminho(esperado) +
                                  ", mas não consegui abrir no Minecraft: abra esse arquivo com dois cliques.");
  EXPECT_EQ(abertos.size(), 2u);

  // The file has to go first, since a folder cannot be created over it. With a folder at that path
  // the write fails and the exception's text reaches the answer.
  fs::remove(esperado);
  fs::create_directories(esperado);  // cannot be written now
  const json r = *m->api_post("instalar_pc", json::object());
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["erro"], "sem permissão para escrever ali");
}

TEST(BedrockPrograma, APonteEOPacoteDoPrograma) {
  // Switched off in the config so that the real bridge opens no port during the tests.
  teste::ContextoTeste t(json{{"bedrock_codigo", "ab12"}, {"bedrock_ligado", false}, {"minecraft_edicao", "bedrock"}});
  br::Dependencias d = br::dependencias_do_programa();
  ASSERT_NE(std::dynamic_pointer_cast<programa::bedrock::PonteJogo>(d.ponte), nullptr);
  // The program shares a single bridge object: both calls return the same pointer.
  EXPECT_EQ(d.ponte, programa::bedrock::ponte());
  d.abrir = [](const std::string&) { return true; };
  br::Modulo m(*t.ctx, d);
  m.comando("bedrock", {});
  EXPECT_EQ(t.console_(), std::vector<std::string>{"Bedrock: porta fechada (desligado no config: bedrock_ligado)."});
  EXPECT_EQ((*m.estado())["ligado"], false);

  // The pack the panel hands out: the carried add-on's four files without their top folder.
  const json r = *m.api("pacote", {});
  const std::string pacote = nucleo::base64_decodificar(r["b64"].get<std::string>());
  programa::ZipLido lido;
  ASSERT_TRUE(lido.abrir(pacote));
  std::vector<std::string> nomes;
  for (const auto& e : lido.entradas(true)) nomes.push_back(e.nome);
  EXPECT_EQ(nomes, (std::vector<std::string>{"manifest.json", "pack_icon.png", "scripts/main.js", "scripts/protocolo.js"}));
  // Index 0 is manifest.json, as the list above has just confirmed.
  EXPECT_NE(lido.ler(lido.entradas()[0]).find("\"name\": \"Vantiro\""), std::string::npos);
  EXPECT_EQ(programa::bedrock::novo_codigo().size(), 4u);
}

// A new code shuts the old one out: a draw that spells the old code again is drawn once more.
TEST(BedrockPrograma, CodigoNovoNuncaRepeteOAntigo) {
  // The bytes 0, 1, 2, 3 spell "abcd". In the second draw 0xfc is skipped and 4, 5, 6, 7 spell
  // "efgh". The lengths are explicit because of the zero bytes.
  const std::vector<std::string> sorteios = {std::string("\x00\x01\x02\x03\x00\x00\x00\x00", 8),
                                             std::string("\xfc\x04\x05\x06\x07\x00\x00\x00", 8)};
  std::size_t i = 0;
  auto sorteio = [&](std::size_t n) {
    EXPECT_EQ(n, 8u);
    // Wraps around, so a further draw would start again from the first one instead of throwing.
    return sorteios.at(i++ % sorteios.size());
  };
  // With no old code to avoid, the first draw is taken.
  EXPECT_EQ(programa::bedrock::novo_codigo("", sorteio), "abcd");
  i = 0;
  // The first draw spells "abcd" again and is discarded, the second gives "efgh", so the source is
  // asked exactly twice.
  EXPECT_EQ(programa::bedrock::novo_codigo("abcd", sorteio), "efgh");
  EXPECT_EQ(i, 2u);
}

}  // namespace
