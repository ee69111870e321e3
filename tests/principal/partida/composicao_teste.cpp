// The composition root: the program's wiring leaves no hook of a built subsystem unplugged (and the
// self-test names one that is); the hooks it plugs reach what they should.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "apoio/processo.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "nucleo/laco.hpp"
#include "plataforma/ambiente.hpp"
#include "principal/acoes_editor/edicao_acoes.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/blocos/nomes_blocos.hpp"
#include "principal/blocos/recarga_blocos.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/avisos_jogo.hpp"
#include "principal/partida/autoteste.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/vigia_diario.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/cofre.hpp"
#include "apoio/captura.hpp"

namespace {

using json = nlohmann::ordered_json;
using namespace principal;

// The base class sets up the diary environment first and ligar_programa plugs the hooks on top of
// it, so each test here starts from the wired program.
class Composicao : public teste::AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    ligar_programa({"vantiro"});
  }
};

// Flattens each hook state to "name/part", so that a failed comparison prints which hook is loose
// and in which part.
std::vector<std::string> nomes_dos_ganchos(const std::vector<nucleo::EstadoGancho>& v) {
  std::vector<std::string> r;
  for (const auto& g : v) r.push_back(g.nome + "/" + g.parte);
  return r;
}

// Runs the same query three times: on the wired program, with two loose hooks alive in an inner
// scope, and after that scope ends. The hooks are never passed in, so they must be found by
// existing and must leave the list when destroyed.
TEST_F(Composicao, ProgramaMontadoSemGanchoDesligadoEOAutotesteNomeiaOQueFalta) {
  const json cfg = config_autoteste();
  EXPECT_EQ(nomes_dos_ganchos(ganchos_do_programa_desligados(cfg)), std::vector<std::string>{});
  {
    // A hook of a built subsystem that nobody plugged, and one of a part this build does not hold.
    nucleo::Gancho<void()> esquecido{"teste_esquecido", "ao_vivo"};
    // Stays out of the expected list although it is loose too, because its part is not among the
    // built ones.
    nucleo::Gancho<void()> futuro{"teste_futuro", "parte_que_nao_existe"};
    EXPECT_EQ(nomes_dos_ganchos(ganchos_do_programa_desligados(cfg)), std::vector<std::string>{"teste_esquecido/ao_vivo"});
    PecasAutoteste p;
    p.dicionario = [](const json&) { return std::pair<std::size_t, bool>{500, true}; };
    p.pedra = [](const json&) { return std::optional<std::string>("stone"); };
    p.tradutor = pecas_autoteste().tradutor;
    p.addon_bedrock = [] { return std::string(); };
    p.ganchos = [](const json& c) {
      std::vector<std::string> r;
      for (const auto& g : ganchos_do_programa_desligados(c))
        r.push_back(g.nome + " (" + g.parte + ")");
      return r;
    };
    std::ofstream(pasta.caminho() / "painel.html") << "<html></html>";
    // The line's copy goes to a file of the test's own, never where a variable of the machine points.
    const auto copia = pasta.caminho() / "autoteste.txt";
    plataforma::definir_variavel("QZV_AUTOTESTE_SAIDA", copia.string());
    // Capture has to begin before the self-test runs, or its line would miss the comparison below.
    apoio::capturar_saida();
    EXPECT_EQ(autoteste(pasta.caminho(), pasta.caminho(), p), 1);
    EXPECT_EQ(apoio::saida_capturada(),
              "AUTOTESTE-FALHOU: gancho não ligado: teste_esquecido (ao_vivo)\n");
    // A failed EXPECT does not end the test, so this line still runs and the variable does not
    // leak into later tests.
    plataforma::remover_variavel("QZV_AUTOTESTE_SAIDA");
    EXPECT_EQ(apoio::ler_arquivo(copia), "AUTOTESTE-FALHOU: gancho não ligado: teste_esquecido (ao_vivo)\n");
  }
  EXPECT_EQ(nomes_dos_ganchos(ganchos_do_programa_desligados(cfg)), std::vector<std::string>{});
}

TEST_F(Composicao, TradutorDoBedrockNaPrimeiraListaENoAutoteste) {
  // The nearest-player selector becomes @s and the missing count is written out as 1.
  EXPECT_EQ(pecas_autoteste().tradutor("give @p diamond", "AutoTeste"), "give @s diamond 1");
  const auto java = pasta.caminho() / "acoes_presentes.txt";
  const auto bedrock = pasta.caminho() / "acoes_presentes_bedrock.txt";
  // The temporary stream closes at the end of this statement, so the list is on disk before it is
  // converted.
  std::ofstream(java) << "[Rosa]\ngive Ana diamond 3\nsummon tnt ~ ~1 ~ {Fuse:40}\n"
                         "title @a title {\"text\":\"{nickname}\",\"color\":\"gold\"}\n"
                         "attribute @s minecraft:generic.max_health base set 40\nbossbar remove x\n";
  // Of the four commands, just the attribute line is expected to change: it stays in place,
  // commented out with the reason in front. The expected text begins with a line break, so
  // something must precede [Rosa] in the generated file.
  acoes_bedrock_criar_lista(java, bedrock);
  std::ifstream f(bedrock);
  const std::string texto((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(texto.find("\n[Rosa]\ngive Ana diamond 3\nsummon tnt ~ ~1 ~ {Fuse:40}\n"
                       "title @a title {\"text\":\"{nickname}\",\"color\":\"gold\"}\n"
                       "# (não funciona no Bedrock: atributos não existe no Bedrock) "
                       "attribute @s minecraft:generic.max_health base set 40\nbossbar remove x\n"),
            std::string::npos)
      << texto;
}

// Each call replaces the previous set of vault secrets instead of adding to it: after the second
// call the link is readable again and the password is masked.
TEST_F(Composicao, CofreAvisaNoDiarioESeusSegredosSomemDasLinhas) {
  programa::segredos_do_cofre(json{{"lp_voz", "https://voz.example/abc123"}, {"n", 5}});
  EXPECT_EQ(_ocultar("link https://voz.example/abc123 ok"), "link *** ok");
  programa::segredos_do_cofre(json{{"streamerbot_senha", "senha-forte-9"}});
  EXPECT_EQ(_ocultar("https://voz.example/abc123 senha-forte-9"), "https://voz.example/abc123 ***");
  // An empty object leaves no vault secret registered.
  programa::segredos_do_cofre(json::object());
  programa::aviso_cofre("não consegui abrir o cofre do LivePix (x). Informe o Client Secret de novo.");
  EXPECT_NE(corpo().find("!! LIVEPIX     não consegui abrir o cofre do LivePix (x)."), std::string::npos) << corpo();
}

TEST_F(Composicao, SegredosDaConfigMascarados) {
  registrar_segredos_da_config(json{{"minecraft_api_key", "chave-do-jogo-1"},
                                    {"painel_celular_chave", "celular-antigo-2"},
                                    {"bedrock_codigo", "k3x9"},
                                    {"livepix", json{{"client_secret", "lp-segredo-3"}}}});
  // The pairing code is typed into the game: it stays readable.
  EXPECT_EQ(_ocultar("chave-do-jogo-1 celular-antigo-2 k3x9 lp-segredo-3"), "*** *** k3x9 ***");
  // Viewer text that merely begins with the pairing code must come through whole.
  EXPECT_EQ(_ocultar("comentário k3x9abcd"), "comentário k3x9abcd");
  // Registering an empty configuration drops the earlier secrets, so the game key is readable
  // again.
  registrar_segredos_da_config(json::object());
  EXPECT_EQ(_ocultar("chave-do-jogo-1 k3x9"), "chave-do-jogo-1 k3x9");
}

// The sources are built once, before the state changes, and must follow it: they read the
// connection at each call and keep no copy.
TEST_F(Composicao, VigiaDoDiarioLeAConexaoDoTikFinity) {
  CFG().trocar(config_autoteste());
  USO.definir_cfg(CFG().ler());
  State& st = estrada_do_programa().state();
  FontesVigiaDiario f = fontes_vigia_diario();
  st.ws_ok = false;
  st.last_msg_t.reset();
  EXPECT_FALSE(f.ws_ok());
  EXPECT_FALSE(f.last_msg_t());
  st.ws_ok = true;
  st.last_msg_t = 1234.5;
  EXPECT_TRUE(f.ws_ok());
  EXPECT_EQ(f.last_msg_t(), 1234.5);
  // The state belongs to the program's road, not to this test, so it is put back to disconnected
  // with no message time.
  st.ws_ok = false;
  st.last_msg_t.reset();
}

// A companion-mod client whose listener tells one death of the streamer and ends.
struct OuvinteDeTeste {
  std::atomic<bool> ouviu{false};
};

// Checks two start dependencies: a version change reaches both mc_versao and the versao_comandos
// hook, in order, and a death told by the mod's listener is counted and written to the diary once
// the loop runs.
TEST_F(Composicao, InicioTrocaAVersaoEOuveOModNoLaco) {
  CFG().trocar(json{{"jogador", "Ana"}});
  USO.definir_cfg(CFG().ler());
  (void)estrada_do_programa();
  std::vector<std::string> classes;
  versao_comandos.ligar([&](const std::string& c) { classes.push_back(c); });
  DependenciasInicio d = dependencias_inicio();
  d.definir_versao_mc("26.3");
  EXPECT_EQ(mc_versao(), "26.3");
  d.definir_versao_mc("1.20.1");
  EXPECT_EQ(mc_versao(), "1.20.1");
  EXPECT_EQ(classes, (std::vector<std::string>{"26.3", "1.20.1"}));
  // The plugged lambda holds a reference to the local vector, so it must be unplugged before the
  // test returns.
  versao_comandos.desligar();

  nucleo::Laco laco;
  nucleo::registrar_laco(&laco);
  MCV().zerar();
  // Replaces the real listener. It ignores the client it receives, which is why modvt_ouvir can be
  // given a null one below.
  ouvinte_do_cliente.ligar([](const std::shared_ptr<ClienteMod>&) {
    auto o = std::make_shared<OuvinteMod>();
    o->chave = "k1";
    // Delivers one notice and returns, without using the other two callbacks. The nick "ana" must
    // still count for the configured player "Ana".
    o->ouvir = [](std::function<void(const json&)> aviso, std::function<bool()>, std::function<void()>) {
      aviso(json{{"tipo", "morreu"}, {"nick", "ana"}, {"causa", "lava"}});
    };
    return o;
  });
  d.modvt_ouvir(nullptr);
  // The notice takes effect through the loop, which nobody else turns here, so the test runs the
  // pending work itself. The 30-second limit makes a lost notice fail the check below instead of
  // hanging.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (MCV().ler(&DadosMCV::morte_n) == 0 && std::chrono::steady_clock::now() < limite) {
    laco.rodar_pendentes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(MCV().ler(&DadosMCV::morte_n), 1);
  EXPECT_NE(corpo().find("MORTE       o mod avisou: lava\n"), std::string::npos) << corpo();
  // Listening is stopped while the loop is still registered. The registered pointer is then
  // cleared, because the loop is a local that dies with this test, and the game state is zeroed so
  // the counted death does not carry over.
  ouvinte_do_cliente.desligar();
  modvt_parar();
  nucleo::registrar_laco(nullptr);
  MCV().zerar();
}

}  // namespace
