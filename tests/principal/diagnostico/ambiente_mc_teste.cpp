// The game's environment over a fake game folder: the pause option, the TikFinity jar's state
// warned once per run, the values kept when a file goes away, the corrected mod put in place, and
// the watch's rhythm on a manual clock.
#include "principal/diagnostico/ambiente_mc.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "nucleo/apoio_laco.hpp"
#include "pares/jogo_pasta.hpp"
#include "principal/comum/pastas.hpp"
#include "programa/dados/zip_memoria.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/apoio_diario.hpp"

namespace {

using namespace principal;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string jar_tikfinity(const std::string& executor) {
  programa::ZipNovo z;
  z.adicionar("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n");
  z.adicionar("tf/CommandExecutor.class", executor);
  return z.fechar();
}

TEST(PausaNasOpcoes, LinhaDoJogo) {
  struct Caso {
    const char* texto;
    std::optional<bool> pausa;
  } casos[] = {{"pauseOnLostFocus:true\n", true},
               {"fov:0.0\npauseOnLostFocus:TRUE\r\nlang:pt_br\n", true},
               {"pauseOnLostFocus:false\n", false},
               {"pauseOnLostFocus:1\n", false},
               {"lang:pt_br\n", std::nullopt},
               {" pauseOnLostFocus:true\n", std::nullopt},
               {"pauseOnLostFocus:\n", std::nullopt},
               {"pauseOnLostFocus:false\npauseOnLostFocus:true\n", false}};
  for (const auto& c : casos) EXPECT_EQ(pausa_nas_opcoes(c.texto), c.pausa) << c.texto;
}

// The unfixed mod's warning points the streamer only at what this folder and system have: no
// install word without the corrected jar, no .bat file away from Windows.
TEST(AvisoDoMod, SoApontaOQueExisteAqui) {
  const std::string sem = aviso_mod_original(false), com = aviso_mod_original(true);
  for (const auto& t : {sem, com}) EXPECT_EQ(t.rfind(AVISO_MOD_ORIGINAL_INICIO, 0), 0u) << t;
  EXPECT_NE(sem.find("A versão corrigida do mod não vem nesta versão do programa."), std::string::npos) << sem;
  EXPECT_EQ(sem.find("instalarmod"), std::string::npos) << sem;
  EXPECT_NE(com.find("digite 'instalarmod'"), std::string::npos) << com;
#ifdef _WIN32
  EXPECT_NE(com.find("INSTALAR-CORRECAO-DO-MOD.bat"), std::string::npos) << com;
#else
  EXPECT_EQ(com.find(".bat"), std::string::npos) << com;
#endif
}

struct AmbienteDoJogo : teste::AmbienteDiario {
  pares::JogoPasta jogo;
  json cfg;
  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    AMB().zerar();
    cfg = json{{"pasta_logs_minecraft", jogo.raiz().string()}};
    jogo.linhas({"[10:00:00] [main/INFO]: Loading Minecraft 1.20.1"});
  }
  void TearDown() override {
    AMB().zerar();
    teste::AmbienteDiario::TearDown();
  }
};

TEST_F(AmbienteDoJogo, AvisosUmaVezPorExecucao) {
  apoio::CapturaDiario cap;
  jogo.mod("tikfinity-1.1.jar", jar_tikfinity("codigo sem nada"));
  jogo.opcoes("pauseOnLostFocus:true\n");
  verificar_ambiente_mc(cfg);
  verificar_ambiente_mc(cfg);
  DadosAmbiente a = AMB().copia();
  EXPECT_EQ(a.mod, "original");
  EXPECT_EQ(a.mod_arq, "tikfinity-1.1.jar");
  EXPECT_EQ(a.pausa, std::optional<bool>(true));
  const std::string d = cap.texto();
  EXPECT_EQ(apoio::ocorrencias(d, "!! MOD         " + aviso_mod_original(false)), 1u) << d;
  EXPECT_EQ(apoio::ocorrencias(d, "!! JOGO        " + std::string(AVISO_PAUSA)), 1u) << d;
  EXPECT_EQ(apoio::ocorrencias(d, "\n"), 2u);
  // options.txt gone: the value found stands; the jar gone: so do its name and state.
  fs::remove(jogo.raiz() / "options.txt");
  fs::remove(jogo.raiz() / "mods" / "tikfinity-1.1.jar");
  verificar_ambiente_mc(cfg);
  a = AMB().copia();
  EXPECT_EQ(a.pausa, std::optional<bool>(true));
  EXPECT_EQ(a.mod, "original");
  EXPECT_EQ(a.mod_arq, "tikfinity-1.1.jar");
  // The option switched off, a corrected jar under another name.
  jogo.opcoes("pauseOnLostFocus:false\n");
  jogo.mod("TikFinity-corrigido.jar", jar_tikfinity("lambda$tfpatch$0"));
  verificar_ambiente_mc(cfg);
  a = AMB().copia();
  EXPECT_EQ(a.pausa, std::optional<bool>(false));
  EXPECT_EQ(a.mod, "corrigido");
  EXPECT_EQ(a.mod_arq, "TikFinity-corrigido.jar");
  EXPECT_EQ(apoio::ocorrencias(cap.texto(), "\n"), 2u);
  // No game folder: nothing changes and nothing is written.
  AMB().zerar();
  verificar_ambiente_mc(json{{"pasta_logs_minecraft", (jogo.raiz() / "nao-existe").string()}});
  EXPECT_EQ(AMB().copia().mod, "?");
}

TEST_F(AmbienteDoJogo, ModCorrigidoPostoNoLugar) {
  apoio::CapturaDiario cap;
  jogo.mod("tikfinity-1.1.jar", jar_tikfinity("lambda$tfpatch$0 v1"));
  // Without the corrected jar beside the program: the installer's refusal, nothing recorded.
  auto [ok0, t0] = instalar_mod_corrigido(cfg);
  EXPECT_FALSE(ok0);
  EXPECT_EQ(t0, "não achei " + (fs::path("mod_corrigido") / "tikfinity-1.1.jar").string() + " na pasta do programa: esta versão do programa não traz o mod do TikFinity corrigido, então não há o que instalar");
  EXPECT_EQ(AMB().copia().mod, "?");
  fs::create_directories(BASE_DIR / "mod_corrigido");
  teste::escrever(BASE_DIR / "mod_corrigido" / "tikfinity-1.1.jar", jar_tikfinity("lambda$tfpatch$0 v2"));
  auto [ok, texto] = instalar_mod_corrigido(cfg);
  ASSERT_TRUE(ok) << texto;
  EXPECT_EQ(texto.rfind("Pronto! Mod corrigido instalado.", 0), 0u) << texto;
  EXPECT_EQ(AMB().copia().mod, "corrigido");
  EXPECT_NE(cap.texto().find("MOD         mod do TikFinity trocado pelo corrigido. " + texto), std::string::npos)
      << cap.texto();
  // Already the newest: the same answer the installer gives, and no line.
  const std::string antes = cap.texto();
  auto [ok2, t2] = instalar_mod_corrigido(cfg);
  EXPECT_TRUE(ok2);
  EXPECT_EQ(t2, "o mod do TikFinity já está com a correção mais nova. Nada a fazer.");
  EXPECT_EQ(cap.texto(), antes);
}

TEST_F(AmbienteDoJogo, VigiaAos8sEDepoisACada600s) {
  jogo.opcoes("pauseOnLostFocus:true\n");
  std::optional<teste::LacoManual> l;
  l.emplace();
  auto c = std::make_shared<const json>(cfg);
  nucleo::Tarefa t = l->iniciar([c] { return vigia_ambiente([c] { return c; }); });
  // The check runs on a pool thread: done once the value is there and the watch sleeps again
  // (moving the clock before it sleeps would move the next check with it).
  auto esperar_pausa = [&](std::optional<bool> quero) {
    auto pronto = [&] { return AMB().ler(&DadosAmbiente::pausa) == quero && l->relogio->pendentes() > 0; };
    for (int i = 0; i < 5000 && !pronto(); ++i) {
      l->laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    l->laco.rodar_pendentes();
    return pronto();
  };
  l->avancar(7.5);
  EXPECT_FALSE(AMB().ler(&DadosAmbiente::pausa));
  l->avancar(0.5);
  ASSERT_TRUE(esperar_pausa(true));
  jogo.opcoes("pauseOnLostFocus:false\n");
  l->avancar(599.0);
  EXPECT_EQ(AMB().ler(&DadosAmbiente::pausa), std::optional<bool>(true));
  l->avancar(1.0);
  EXPECT_TRUE(esperar_pausa(false));
  t.cancelar();
  l->laco.rodar_pendentes();
  l.reset();
}

}  // namespace
