// The restart: the reason as every line writes it, the new copy's environment and start (checked
// on a real process that records how it was started), the order that never leaves the streamer
// without a program, the update swapper's path, and the update's confirmation.
#include "principal/diagnostico/reinicio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "nucleo/apoio_laco.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/processos_java.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/diario.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/apoio_diario.hpp"

namespace {

using namespace principal;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FimDoProcesso {
  int codigo;
};

TEST(MotivoDoReinicio, UmaLinhaCurtaOuAPadrao) {
  struct Caso {
    std::string entrada, saida;
  } casos[] = {{"", "correção rápida"},
               {"  \t\n  ", "correção rápida"},
               {"  troca\n\n de  modo\t agora ", "troca de modo agora"},
               {std::string(200, 'x'), std::string(90, 'x')},
               {std::string(100, 'a') + "ção", std::string(90, 'a')},
               {"teste", "teste"}};
  for (const auto& c : casos) EXPECT_EQ(motivo_do_reinicio(c.entrada), c.saida) << c.entrada;
}

TEST(AmbienteDoReinicio, EntradasDaPassagem) {
  const AmbienteProcesso base{{"PATH", "/bin"}, {"LUMASTREX_RETOMAR", "1"}, {"HOME", "/h"}};
  auto a = ambiente_do_reinicio(base, 4321, "teste", true, true);
  EXPECT_EQ(a.at("LUMASTREX_ESPERAR_PID"), "4321");
  EXPECT_EQ(a.at("LUMASTREX_REINICIO_MOTIVO"), "teste");
  EXPECT_EQ(a.at("LUMASTREX_RETOMAR"), "1");
  EXPECT_EQ(a.at("LUMASTREX_FUNDO"), "1");
  EXPECT_EQ(a.count("LUMASTREX_COM_JANELA"), 0u);
  EXPECT_EQ(a.at("PATH"), "/bin");
  // A stopped run: the new copy gets no resume flag, not even an inherited one.
  auto b = ambiente_do_reinicio(base, 4321, "teste", false, false);
  EXPECT_EQ(b.count("LUMASTREX_RETOMAR"), 0u);
  EXPECT_EQ(b.at("LUMASTREX_COM_JANELA"), "1");
  EXPECT_EQ(b.count("LUMASTREX_FUNDO"), 0u);
}

// One folder named twice, as each system writes folder names (Windows ignores their letter case).
bool mesma_pasta(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
  return nucleo::minusculas(fs::weakly_canonical(a).string()) == nucleo::minusculas(fs::weakly_canonical(b).string());
#else
  return fs::weakly_canonical(a) == fs::weakly_canonical(b);
#endif
}

// A variable of a recorded environment; on Windows its name is found in any letter case.
std::string do_ambiente(const json& env, const std::string& nome) {
  for (auto it = env.begin(); it != env.end(); ++it) {
#ifdef _WIN32
    if (nucleo::minusculas(it.key()) == nucleo::minusculas(nome)) return it.value().get<std::string>();
#else
    if (it.key() == nome) return it.value().get<std::string>();
#endif
  }
  return {};
}

struct ReinicioDoPrograma : teste::AmbienteDiario {
  std::optional<teste::LacoManual> l;
  apoio::PastaTemporaria saida;
  std::vector<std::string> passos;  // what the restart did, in order
  std::vector<std::string> logs, diario, avisos;
  std::vector<bool> marcas;
  std::optional<int> codigo;
  bool voltou = false;
  bool iniciado = true;
  int janelas = 0;
  std::string troca_recusada;  // the swapper's last look fails with this text
  std::vector<std::string> programa{REGISTRA_EXEC_BIN};
  fs::path registro() const { return saida.caminho() / "inicio.json"; }

  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    l.emplace();
  }
  void TearDown() override {
    l.reset();
    teste::AmbienteDiario::TearDown();
  }

  DependenciasReinicio deps() {
    DependenciasReinicio d;
    d.cfg = [] { return std::make_shared<const json>(json{{"jogador", "Zed"}}); };
    d.iniciado = [this] { return iniciado; };
    d.anunciar = [this](std::shared_ptr<const json>, std::string cmd) -> nucleo::awaitable<void> {
      passos.push_back("anunciar " + cmd);
      co_return;
    };
    d.salvar = [this](const json& c) { passos.push_back("salvar " + c.dump()); };
    d.log = [this](std::string_view t) { logs.emplace_back(t); };
    d.diario = [this](std::string_view tag, std::string_view t, bool flag) {
      diario.push_back(std::string(tag) + " " + std::string(t));
      marcas.push_back(flag);
    };
    d.definir_fim = [this](const std::string& m) { passos.push_back("fim " + m); };
    d.relatorio_final = [this] { passos.push_back("relatorio"); };
    d.diario_final = [this] { passos.push_back("diario_final"); };
    d.aviso_bandeja = [this](const std::string& t) { avisos.push_back(t); };
    d.fechar_janelas = [this] {
      passos.push_back("fechar_janelas");
      return janelas;
    };
    d.iniciar = [this](const std::vector<std::string>& cmd, const fs::path& pasta, const AmbienteProcesso& env) {
      plataforma::lancar_destacado(cmd, pasta, &env);
      passos.push_back("iniciar " + cmd.front());
    };
    d.conferir_troca = [this](const std::vector<std::string>& cmd) {
      passos.push_back("conferir " + cmd.front());
      if (!troca_recusada.empty()) throw std::runtime_error(troca_recusada);
    };
    d.sair = [](int c) { throw FimDoProcesso{c}; };
    d.comando_programa = [this] { return programa; };
    d.ambiente = [this] {
      auto e = plataforma::ambiente_do_processo();
      e["REGISTRA_EXEC_SAIDA"] = registro().string();
      return e;
    };
    d.pid = plataforma::id_do_processo();
    d.sem_janela = true;
    d.base = saida.caminho();
    return d;
  }

  nucleo::awaitable<void> correr(DependenciasReinicio d, std::string motivo, double espera, bool salvar,
                                 std::optional<std::vector<std::string>> comando) {
    try {
      auto r = reiniciar_programa(std::move(d), std::move(motivo), espera, salvar, std::move(comando));
      co_await std::move(r);
      voltou = true;
    } catch (const FimDoProcesso& f) {
      codigo = f.codigo;
    }
  }
  void reiniciar(std::string motivo = {}, double espera = 5, bool salvar = true,
                 std::optional<std::vector<std::string>> comando = {}) {
    auto d = deps();
    l->iniciar([=, this] { return correr(d, motivo, espera, salvar, comando); });
    l->avancar(espera + 2.0);
  }
  // The record the started program left (it runs apart: waited for, at most 20 s).
  json iniciado_com() {
    const auto fim = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(registro()) && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(10ms);
    std::ifstream f(registro());
    return json::parse(f, nullptr, false);
  }
};

TEST_F(ReinicioDoPrograma, NovaCopiaPrimeiroDepoisOFimE77) {
  reiniciar("  teste\n de   reinício ");
  ASSERT_EQ(codigo, std::optional<int>(77));
  EXPECT_FALSE(voltou);
  const std::string m = "teste de reinício";
  ASSERT_GE(diario.size(), 1u);
  EXPECT_EQ(diario[0], "REINICIO reiniciando em 5s: " + m);
  EXPECT_EQ(logs, (std::vector<std::string>{"REINICIANDO em 5 segundos: " + m}));
  const std::vector<std::string> esperado = {
      "anunciar tellraw @a [{\"text\": \"⚙ \", \"color\": \"gold\"}, {\"text\": \"O programa vai reiniciar em 5 segundos "
      "(" + m + "). Os pedidos de bloco na fila serão descartados.\", \"color\": \"yellow\"}]",
      "salvar {\"jogador\":\"Zed\"}",
      "iniciar " + std::string(REGISTRA_EXEC_BIN),
      "fim reiniciado: " + m,
      "relatorio",
      "diario_final"};
  EXPECT_EQ(passos, esperado);
  // How the new copy was started.
  const json r = iniciado_com();
  ASSERT_TRUE(r.is_object()) << "sem registro do programa iniciado";
  EXPECT_EQ(r["argv"], json::array({REGISTRA_EXEC_BIN}));
  EXPECT_EQ(r["env"]["LUMASTREX_ESPERAR_PID"], std::to_string(plataforma::id_do_processo()));
  EXPECT_EQ(r["env"]["LUMASTREX_REINICIO_MOTIVO"], m);
  EXPECT_EQ(r["env"]["LUMASTREX_RETOMAR"], "1");
  EXPECT_EQ(r["env"]["LUMASTREX_FUNDO"], "1");
  EXPECT_EQ(do_ambiente(r["env"], "PATH"), std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
  EXPECT_TRUE(mesma_pasta(fs::u8path(r["pasta"].get<std::string>()), saida.caminho())) << r["pasta"];
  // Detached: the null device on its standard files, nothing else of ours, apart from this
  // process's console and session.
#ifdef _WIN32
  EXPECT_EQ(r["entrada"], "nulo");
  EXPECT_EQ(r["saida"], "nulo");
  EXPECT_EQ(r["erros"], "nulo");
  EXPECT_EQ(r["sem_console"], true);
#else
  EXPECT_EQ(r["entrada"], "/dev/null");
  EXPECT_EQ(r["saida"], "/dev/null");
  EXPECT_EQ(r["erros"], "/dev/null");
  EXPECT_EQ(r["outros_abertos"], json::array());
  EXPECT_EQ(r["sessao_propria"], true);
#endif
}

// Started from a terminal, the streamer is told where to follow the new copy, which runs apart
// from it; only once a copy runs, never when nothing started.
// A command that scheduled the restart (the panel's undo, an install it asked for) is answered
// then, with what it wrote: the process ends while the command's tasks still run, and an answer
// left for their end would never leave.
TEST_F(ReinicioDoPrograma, QuemPediuTemARespostaQuandoOReinicioEAgendado) {
  auto captura = std::make_shared<CapturaConsole>();
  auto d = deps();
  d.log = [this](std::string_view t) {
    logs.emplace_back(t);
    CapturaConsole::linha(t);
  };
  // The players' notice fails (no game connected): the command was already answered, and its
  // outcome is the restart it scheduled, not that notice.
  d.anunciar = [](std::shared_ptr<const json>, std::string) -> nucleo::awaitable<void> {
    CapturaConsole::problema("o jogo não está conectado");
    co_return;
  };
  l->no_laco([&] {
    auto marca = CapturaConsole::abrir(captura);
    auto& f = l->fabricas.emplace_back([=, this] { return correr(d, "atualização desfeita", 5, true, std::nullopt); });
    nucleo::spawn(f());
  });
  EXPECT_TRUE(captura->esperar(0));
  EXPECT_EQ(captura->linhas(), std::vector<std::string>{"REINICIANDO em 5 segundos: atualização desfeita"});
  EXPECT_EQ(captura->falha(), "");
  EXPECT_FALSE(codigo);  // the 5 s are still to come
  l->avancar(7);
  EXPECT_EQ(codigo, std::optional<int>(77));
}

TEST_F(ReinicioDoPrograma, DoTerminalDizOndeAcompanhar) {
  const std::string aviso = "O programa reabriu sem este terminal: acompanhe pelo painel.";
  auto d = deps();
  d.aviso_sem_terminal = aviso;
  l->iniciar([=, this] { return correr(d, "teste", 0, false, std::nullopt); });
  l->avancar(2.0);
  ASSERT_EQ(codigo, std::optional<int>(77));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1], aviso);
  EXPECT_TRUE(iniciado_com().is_object());
  programa = {"/nao/existe/vantiro"};
  logs.clear();
  codigo.reset();
  d = deps();
  d.aviso_sem_terminal = aviso;
  l->iniciar([=, this] { return correr(d, "teste", 0, false, std::nullopt); });
  l->avancar(2.0);
  EXPECT_FALSE(codigo);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), aviso), 0);
}

TEST_F(ReinicioDoPrograma, RodadaParadaSemSalvarESemEspera) {
  iniciado = false;
  reiniciar("", 0, false);
  ASSERT_EQ(codigo, std::optional<int>(77));
  EXPECT_EQ(diario[0], "REINICIO reiniciando em 0s: correção rápida");
  ASSERT_GE(passos.size(), 2u);
  EXPECT_EQ(passos[0].rfind("anunciar tellraw @a ", 0), 0u);
  EXPECT_EQ(passos[1], "iniciar " + std::string(REGISTRA_EXEC_BIN));  // no save
  const json r = iniciado_com();
  ASSERT_TRUE(r.is_object());
  EXPECT_FALSE(r["env"].contains("LUMASTREX_RETOMAR"));
  EXPECT_EQ(r["env"]["LUMASTREX_REINICIO_MOTIVO"], "correção rápida");
}

TEST_F(ReinicioDoPrograma, TrocadorDaAtualizacao) {
  // The swapper starts in its own folder with its arguments; the windows close first.
  janelas = 2;
  reiniciar("atualização", 5, true, std::vector<std::string>{REGISTRA_EXEC_BIN, "--ordem", "x.json"});
  ASSERT_EQ(codigo, std::optional<int>(77));
  ASSERT_GE(passos.size(), 5u);
  EXPECT_EQ(passos[2], "fechar_janelas");
  EXPECT_EQ(passos[3], "conferir " + std::string(REGISTRA_EXEC_BIN));
  EXPECT_EQ(passos[4], "iniciar " + std::string(REGISTRA_EXEC_BIN));
  const json r = iniciado_com();
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["argv"], json::array({REGISTRA_EXEC_BIN, "--ordem", "x.json"}));
  EXPECT_TRUE(mesma_pasta(fs::u8path(r["pasta"].get<std::string>()), fs::path(REGISTRA_EXEC_BIN).parent_path()))
      << r["pasta"];
}

TEST_F(ReinicioDoPrograma, TrocadorQueNaoAbreReabreAVersaoAtual) {
  reiniciar("atualização", 5, true, std::vector<std::string>{"/nao/existe/trocador"});
  ASSERT_EQ(codigo, std::optional<int>(77));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1].rfind("Não consegui abrir o trocador da atualização (", 0), 0u) << logs[1];
  EXPECT_NE(logs[1].find("); reabrindo a versão atual."), std::string::npos);
  EXPECT_TRUE(iniciado_com().is_object());
  // An empty command line is no swapper: no window is asked to close.
  passos.clear();
  fs::remove(registro());
  codigo.reset();
  reiniciar("x", 0, false, std::vector<std::string>{});
  ASSERT_EQ(codigo, std::optional<int>(77));
  EXPECT_EQ(std::count(passos.begin(), passos.end(), "fechar_janelas"), 0);
}

// A swapper or service file changed during the wait is never started: the current version is.
TEST_F(ReinicioDoPrograma, TrocadorQueNaoConfereReabreAVersaoAtual) {
  troca_recusada = "o trocador ou suas instruções não conferem (alterado: trocador)";
  reiniciar("atualização", 5, true, std::vector<std::string>{"/outro/trocador", "servico.json", "--sha256=00"});
  ASSERT_EQ(codigo, std::optional<int>(77));
  EXPECT_EQ(std::count(passos.begin(), passos.end(), "iniciar /outro/trocador"), 0);
  EXPECT_EQ(std::count(passos.begin(), passos.end(), "iniciar " + std::string(REGISTRA_EXEC_BIN)), 1);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1], "Não consegui abrir o trocador da atualização (" + troca_recusada + "); reabrindo a versão atual.");
  const json r = iniciado_com();
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["argv"], json::array({REGISTRA_EXEC_BIN}));
}

TEST_F(ReinicioDoPrograma, NadaAbreOProgramaContinua) {
  programa = {"/nao/existe/vantiro"};
  reiniciar("teste", 5, true, std::vector<std::string>{"/nao/existe/trocador"});
  EXPECT_FALSE(codigo);
  EXPECT_TRUE(voltou);
  // Neither the end reason nor the closing lines: this copy goes on.
  for (const auto& p : passos) {
    EXPECT_EQ(p.rfind("fim", 0), std::string::npos) << p;
    EXPECT_NE(p, "diario_final");
    EXPECT_NE(p, "relatorio");
  }
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[2].rfind("Não consegui abrir o programa de novo (", 0), 0u) << logs[2];
#ifdef _WIN32
  EXPECT_NE(logs[2].find("). Abra o INICIAR.bat."), std::string::npos);
#else
  EXPECT_NE(logs[2].find("). Abra o programa de novo."), std::string::npos);  // no .bat file on Linux
#endif
  ASSERT_EQ(diario.size(), 2u);
  EXPECT_TRUE(marcas[1]);
  EXPECT_NE(diario[1].find(logs[1]), std::string::npos);
  EXPECT_NE(diario[1].find(logs[2]), std::string::npos);
  EXPECT_NE(diario[1].find("O programa NÃO reiniciou e continua aberto."), std::string::npos);
  EXPECT_EQ(avisos, (std::vector<std::string>{"O programa não conseguiu reiniciar e continua aberto."}));
  EXPECT_FALSE(fs::exists(registro()));
}

TEST_F(ReinicioDoPrograma, ConfirmacaoDaAtualizacao) {
  std::vector<std::string> pedidas;
  bool resposta = true;
  confirmar_atualizacao.ligar([&](const std::string& v) {
    pedidas.push_back(v);
    if (v.empty()) throw std::runtime_error("x");
    return resposta;
  });
  apoio::CapturaDiario cap;
  _COMPILADO = false;
  _confirmar_atualizacao();
  EXPECT_TRUE(pedidas.empty());  // the script build does nothing
  _COMPILADO = true;
  _confirmar_atualizacao();
  resposta = false;
  _confirmar_atualizacao();
  _COMPILADO = false;
  ASSERT_EQ(pedidas.size(), 2u);
  EXPECT_EQ(pedidas[0], "1.50.2");
  const std::string d = cap.texto();
  EXPECT_NE(d.find("ATUALIZACAO versão 1.50.2 abriu direito depois da atualização"), std::string::npos) << d;
  EXPECT_EQ(d.find("ATUALIZACAO", d.find("ATUALIZACAO") + 1), std::string::npos);
  confirmar_atualizacao.ligar([](const std::string&) -> bool { throw std::runtime_error("sem pasta"); });
  _COMPILADO = true;
  _confirmar_atualizacao();
  _COMPILADO = false;
  EXPECT_NE(cap.texto().find("EXCECAO     erro de programa em confirmar atualização:"), std::string::npos) << cap.texto();
  confirmar_atualizacao.desligar();
}

}  // namespace
