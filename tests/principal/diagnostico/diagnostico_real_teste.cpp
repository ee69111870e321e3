// The real program over a fake game folder and a fake game: an error appended to the game's log
// reaches the diary, a crash report is registered with the block request to blame, the game that
// stops answering and comes back is told, and `reiniciar` ends the program with 77 and leaves a
// new copy that waited for it.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <fstream>
#include <thread>

#include "pares/jogo_pasta.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

std::string hora_local_agora() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
  return b;
}

struct DiagnosticoNoPrograma {
  pares::JogoPasta jogo;
  std::shared_ptr<std::atomic<bool>> calado = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<teste::ProgramaReal> t;

  DiagnosticoNoPrograma() {
    teste::OpcoesProgramaReal o;
    o.extra = Json{{"pasta_logs_minecraft", jogo.raiz().string()}, {"iniciar_ao_abrir", true}};
    auto calado_ = calado;
    o.preparar_jogo = [calado_](pares::ModJogo& j) {
      j.rotas([calado_](const pares::Pedido&) -> std::optional<pares::Resposta> {
        if (!calado_->load()) return std::nullopt;
        pares::Resposta some;
        some.fechar_sem_resposta = true;
        return some;
      });
    };
    jogo.linhas({"[10:00:00] [main/INFO]: Loading Minecraft 1.20.1", "[10:00:01] [Server thread/INFO]: Done (1.2s)!"});
    t = std::make_unique<teste::ProgramaReal>(o);
  }
  std::string diario() const { return t->diario(); }
  bool no_diario(std::string_view trecho, std::chrono::milliseconds limite = 60s) const {
    return t->no_diario(trecho, limite);
  }
  std::string contexto() const { return t->contexto() + "\n--- diário:\n" + diario(); }
};

TEST(DiagnosticoReal, ErroDoJogoCrashComSuspeitoEConexao) {
  DiagnosticoNoPrograma d;
  ASSERT_TRUE(d.no_diario("pasta do Minecraft: " + d.jogo.raiz().string())) << d.contexto();
  ASSERT_TRUE(d.t->tf.esperar_conexao(1, 60s)) << d.contexto();
  // An error the game writes, in two pieces, reaches the diary as one line.
  d.jogo.anexar("[10:01:00] [Render thread/ERROR]: Falhou ao carregar ");
  d.jogo.anexar("a textura\n");
  ASSERT_TRUE(d.no_diario("MC-ERRO     [10:01:00] [Render thread/ERROR]: Falhou ao carregar a textura")) << d.contexto();
  // A block request, then the game crashes: the entry names it.
  ASSERT_TRUE(d.t->tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"comment", "pedra"},
                                             {"followRole", 1}}));
  ASSERT_TRUE(d.t->p->esperar_saida("EXECUTANDO: ", 60s)) << d.contexto();
  d.jogo.crash("crash-teste-server.txt",
               pares::JogoPasta::relatorio_crash(hora_local_agora(), "Ticking block entity", "minecraft:stone"));
  ASSERT_TRUE(d.no_diario("SUSPEITO PRINCIPAL: bloco ")) << d.contexto();
  const std::string e = d.diario();
  EXPECT_NE(e.find("!! CRASH-MC    O MINECRAFT CRASHOU às "), std::string::npos);
  EXPECT_NE(e.find("arquivo: crash-teste-server.txt"), std::string::npos);
  EXPECT_NE(e.find("[stone] pedido por "), std::string::npos) << e;
  // The problem file is rewritten after the diary line: it gets a moment of its own.
  const fs::path problemas = d.t->dados.caminho() / "registro-PROBLEMAS.txt";
  const auto prazo = std::chrono::steady_clock::now() + 30s;
  while (teste::ler(problemas).find("== CRASHES DO MINECRAFT ==") == std::string::npos &&
         std::chrono::steady_clock::now() < prazo)
    std::this_thread::sleep_for(20ms);
  EXPECT_NE(teste::ler(problemas).find("== CRASHES DO MINECRAFT =="), std::string::npos);
  // The game stops answering, then comes back.
  d.calado->store(true);
  ASSERT_TRUE(d.no_diario("o mod não respondeu (")) << d.contexto();
  d.calado->store(false);
  ASSERT_TRUE(d.no_diario("o Minecraft VOLTOU a responder depois de ")) << d.contexto();
}

// A crash the program told, then the program falls (killed, no closing lines) and another crash
// happens while it is down: the next start tells the new one as a crash from before it opened,
// and never the one already told.
TEST(DiagnosticoReal, CrashJaContadoNaoVoltaDepoisDeUmaQueda) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
  DiagnosticoNoPrograma d;
  ASSERT_TRUE(d.no_diario("pasta do Minecraft: " + d.jogo.raiz().string())) << d.contexto();
  ASSERT_TRUE(d.t->tf.esperar_conexao(1, 60s)) << d.contexto();
  d.jogo.crash("crash-contado-server.txt",
               pares::JogoPasta::relatorio_crash(hora_local_agora(), "Ticking block entity", "minecraft:stone"));
  ASSERT_TRUE(d.no_diario("arquivo: crash-contado-server.txt")) << d.contexto();
  d.t->derrubar_e_abrir_de_novo([&] {
    d.jogo.crash("crash-novo-server.txt",
                 pares::JogoPasta::relatorio_crash(hora_local_agora(), "Ticking entity", "minecraft:dirt"));
  });
  ASSERT_TRUE(d.no_diario("CRASH DO MINECRAFT de uma vez anterior")) << d.contexto();
  ASSERT_TRUE(d.no_diario("arquivo: crash-novo-server.txt")) << d.contexto();
  EXPECT_EQ(d.diario().find("crash-contado-server.txt"), std::string::npos) << d.diario();
}

// A link in the game's crash-reports folder to a private file shaped like a crash report (card and
// phone numbers in it): the real crash beside it is read and told; the private text reaches no
// file of the data folder (diary, problem file, live report, report queue).
TEST(DiagnosticoReal, LinkNaPastaDeCrashesNaoESeguido) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria fora;
  const std::string segredo = "ExtratoPrivadoDaAna cartao 4929 3812 7765 0042 fone 11987654321";
  const fs::path privado = fora.caminho() / "banco.txt";
  std::ofstream(privado) << pares::JogoPasta::relatorio_crash(hora_local_agora(), segredo, "minecraft:stone");
  DiagnosticoNoPrograma d;
  ASSERT_TRUE(d.no_diario("pasta do Minecraft: " + d.jogo.raiz().string())) << d.contexto();
  ASSERT_TRUE(d.t->tf.esperar_conexao(1, 60s)) << d.contexto();
  fs::create_directories(d.jogo.raiz() / "crash-reports");
  fs::create_symlink(privado, d.jogo.raiz() / "crash-reports" / "crash-link-server.txt");
  d.jogo.crash("crash-real-server.txt",
               pares::JogoPasta::relatorio_crash(hora_local_agora(), "Ticking block entity", "minecraft:hopper"));
  ASSERT_TRUE(d.no_diario("arquivo: crash-real-server.txt")) << d.contexto();
  // The look that read the real one listed the link too, and the looks take turns: once a later
  // crash is told, whatever that look took from the link is in the diary.
  d.jogo.crash("crash-depois-server.txt",
               pares::JogoPasta::relatorio_crash(hora_local_agora(), "Ticking entity", "minecraft:dirt"));
  ASSERT_TRUE(d.no_diario("arquivo: crash-depois-server.txt")) << d.contexto();
  EXPECT_EQ(d.diario().find("ExtratoPrivado"), std::string::npos) << d.diario();
  for (const auto& e : fs::recursive_directory_iterator(d.t->dados.caminho())) {
    if (!e.is_regular_file()) continue;
    const std::string texto = teste::ler(e.path());
    EXPECT_EQ(texto.find("ExtratoPrivado"), std::string::npos) << e.path();
    EXPECT_EQ(texto.find("crash-link-server"), std::string::npos) << e.path();
  }
}

TEST(DiagnosticoReal, ReiniciarSai77EANovaCopiaEsperaPorEle) {
  DiagnosticoNoPrograma d;
  ASSERT_TRUE(d.t->p->esperar_saida("Pronto. Digite 'ajuda'", 60s)) << d.contexto();
  const long antigo = d.t->p->pid();
  d.t->p->escrever("reiniciar teste\n");
  ASSERT_TRUE(d.t->p->esperar_saida("REINICIANDO em 5 segundos: teste", 30s)) << d.contexto();
  const auto codigo = d.t->p->esperar(60s);
  ASSERT_EQ(codigo, std::optional<int>(77)) << d.contexto();
  // The new copy waited for the old one: it opened its diary after the old one's closing lines,
  // moved that finished diary away (its end names the restart) and says why it opened.
  ASSERT_TRUE(d.no_diario("programa reiniciado: teste")) << d.contexto();
  EXPECT_NE(d.diario().find("(terminou normalmente)"), std::string::npos) << d.contexto();
  std::string anterior;
  for (const auto& a : fs::directory_iterator(d.t->dados.caminho() / "registros"))
    if (a.path().filename().string().rfind("registro-", 0) == 0) anterior += teste::ler(a.path());
  EXPECT_NE(anterior.find("== FIM DA SESSÃO == reiniciado: teste"), std::string::npos) << anterior;
  const std::vector<long> novas = teste::novas_copias(d.t->dados.caminho(), antigo);
  ASSERT_EQ(novas.size(), 1u) << d.contexto();
  EXPECT_NE(teste::ler(d.t->dados.caminho() / "relatorio-da-live.md").find("sessão encerrada"), std::string::npos);
  // The new copy runs apart from the test: it is ended here, as a Ctrl+C would.
  EXPECT_TRUE(teste::encerrar_copia(novas[0]));
}

}  // namespace
