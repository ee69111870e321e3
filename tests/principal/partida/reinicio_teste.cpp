// The restart in place, step by step, with the platform and the program as fakes: what each step
// writes, the environment the new process gets, the swapper's command and both fallbacks.
#include "principal/partida/reinicio.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"

namespace {

using principal::Ambiente;

struct Saiu {
  int codigo;
};

struct Lancado {
  std::vector<std::string> cmd;
  std::string pasta;
  Ambiente extra;
};

// Records every step in order; `falhar_lancar` makes the first n starts fail.
struct Roteiro {
  std::vector<std::string> passos;
  std::vector<Lancado> lancados;
  int falhar_lancar = 0;
  int janelas = 0;
  bool iniciado = true;
  bool sem_janela = true;

  principal::PecasReinicio pecas() {
    principal::PecasReinicio p;
    p.log = [this](std::string_view t) { passos.push_back("log:" + std::string(t)); };
    p.diario = [this](std::string_view tag, std::string_view m, bool) {
      passos.push_back("diario:" + std::string(tag) + ":" + std::string(m));
    };
    p.anunciar = [this](std::string cmd) -> nucleo::awaitable<void> {
      passos.push_back("jogo:" + cmd);
      throw std::runtime_error("o jogo não respondeu");  // ignored by the restart
      co_return;
    };
    p.esperar = [this](double s) -> nucleo::awaitable<void> {
      passos.push_back("espera:" + std::to_string(s));
      co_return;
    };
    p.pausar = [this](double s) { passos.push_back("pausa:" + std::to_string(s)); };
    p.salvar_config = [this] {
      passos.push_back("salvar");
      throw std::runtime_error("disco cheio");  // ignored as well
    };
    p.iniciado = [this] { return iniciado; };
    p.sem_janela = sem_janela;
    p.pid = 4242;
    p.definir_fim = [this](std::string m) { passos.push_back("fim:" + m); };
    p.fechar_registros = [this] { passos.push_back("fechar"); };
    p.fechar_janelas = [this] {
      passos.push_back("janelas");
      return janelas;
    };
    p.lancar = [this](const std::vector<std::string>& cmd, const std::filesystem::path& pasta, const Ambiente& extra) {
      passos.push_back("lancar:" + cmd.front());
      if (falhar_lancar > 0) {
        --falhar_lancar;
        throw std::runtime_error("arquivo não encontrado");
      }
      lancados.push_back({cmd, pasta.string(), extra});
    };
    p.comando_programa = {"/prog/vantiro"};
    p.base = "/prog";
    p.sair = [this](int c) {
      passos.push_back("sair:" + std::to_string(c));
      throw Saiu{c};
    };
    return p;
  }

  int rodar(std::string motivo, double espera, bool salvar, std::optional<std::vector<std::string>> comando) {
    nucleo::Laco laco;
    try {
      nucleo::rodar_ate(laco, principal::executar_reinicio(pecas(), std::move(motivo), espera, salvar, std::move(comando)));
    } catch (const Saiu& s) {
      return s.codigo;
    }
    return -1;  // the restart came back: never right
  }
};

TEST(Reinicio, MotivoNormalizadoEmTodaParte) {
  struct Caso {
    std::string entrada, esperado;
  };
  const std::string longo(200, 'x');
  std::string acentos;
  for (int i = 0; i < 100; ++i) acentos += "é";
  std::string acentos90;
  for (int i = 0; i < 90; ++i) acentos90 += "é";
  const std::vector<Caso> casos = {
      {"", "correção rápida"},
      {" \t\n ", "correção rápida"},
      {"  mod\n  novo\t\tinstalado  ", "mod novo instalado"},
      {longo, std::string(90, 'x')},
      {acentos, acentos90},  // counted in characters, never cut inside one
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(principal::motivo_do_reinicio(c.entrada), c.esperado);
    Roteiro r;
    ASSERT_EQ(r.rodar(c.entrada, 5, true, std::nullopt), 77);
    EXPECT_EQ(r.passos.at(0), "diario:REINICIO:reiniciando em 5s: " + c.esperado);
    EXPECT_EQ(r.passos.at(1), "log:REINICIANDO em 5 segundos: " + c.esperado);
    EXPECT_NE(r.passos.at(2).find("(" + c.esperado + ")"), std::string::npos);
    ASSERT_EQ(r.lancados.size(), 1u);
    EXPECT_EQ(r.lancados[0].extra.at("LUMASTREX_REINICIO_MOTIVO"), c.esperado);
    EXPECT_NE(std::find(r.passos.begin(), r.passos.end(), "fim:reiniciado: " + c.esperado), r.passos.end());
  }
}

TEST(Reinicio, AnuncioNoJogo) {
  EXPECT_EQ(principal::anuncio_do_reinicio("5", "diz \"oi\""),
            "tellraw @a [{\"text\": \"⚙ \", \"color\": \"gold\"}, {\"text\": \"O programa vai reiniciar em 5 "
            "segundos (diz \\\"oi\\\"). Os pedidos de bloco na fila serão descartados.\", \"color\": \"yellow\"}]");
}

TEST(Reinicio, ReinicioSimplesNaOrdem) {
  Roteiro r;
  ASSERT_EQ(r.rodar("teste", 5, true, std::nullopt), 77);
  const std::vector<std::string> esperado = {
      "diario:REINICIO:reiniciando em 5s: teste",
      "log:REINICIANDO em 5 segundos: teste",
      "jogo:" + principal::anuncio_do_reinicio("5", "teste"),
      "espera:5.000000",
      "salvar",
      "fim:reiniciado: teste",
      "fechar",
      "lancar:/prog/vantiro",
      "sair:77",
  };
  EXPECT_EQ(r.passos, esperado);
  ASSERT_EQ(r.lancados.size(), 1u);
  EXPECT_EQ(r.lancados[0].pasta, "/prog");
  const Ambiente env = {{"LUMASTREX_ESPERAR_PID", "4242"},
                        {"LUMASTREX_REINICIO_MOTIVO", "teste"},
                        {"LUMASTREX_RETOMAR", "1"},
                        {"LUMASTREX_FUNDO", "1"}};
  EXPECT_EQ(r.lancados[0].extra, env);
}

TEST(Reinicio, SemEsperaSemSalvarParadoComJanela) {
  Roteiro r;
  r.iniciado = false;
  r.sem_janela = false;
  ASSERT_EQ(r.rodar("x", 0, false, std::vector<std::string>{}), 77);
  for (const auto& p : r.passos) {
    EXPECT_EQ(p.rfind("espera:", 0), std::string::npos) << p;
    EXPECT_NE(p, "salvar");
    EXPECT_NE(p, "janelas");  // an empty command is no command
  }
  EXPECT_EQ(r.passos.at(0), "diario:REINICIO:reiniciando em 0s: x");
  EXPECT_EQ(r.passos.at(2).rfind("jogo:tellraw", 0), 0u);  // announced even without a wait
  ASSERT_EQ(r.lancados.size(), 1u);
  EXPECT_EQ(r.lancados[0].cmd, std::vector<std::string>{"/prog/vantiro"});
  EXPECT_FALSE(r.lancados[0].extra.count("LUMASTREX_RETOMAR"));
  EXPECT_FALSE(r.lancados[0].extra.count("LUMASTREX_FUNDO"));
  EXPECT_EQ(r.lancados[0].extra.at("LUMASTREX_COM_JANELA"), "1");
}

TEST(Reinicio, TrocadorEQuedasParaAVersaoAtual) {
  const std::vector<std::string> trocar = {"/dados/_atualizacao/trocador-em-uso/trocador",
                                           "/dados/_atualizacao/servico.json"};
  {
    SCOPED_TRACE("o trocador abre");
    Roteiro r;
    r.janelas = 2;
    ASSERT_EQ(r.rodar("atualização", 5, true, trocar), 77);
    ASSERT_EQ(r.lancados.size(), 1u);
    EXPECT_EQ(r.lancados[0].cmd, trocar);
    EXPECT_EQ(r.lancados[0].pasta, "/dados/_atualizacao/trocador-em-uso");
    EXPECT_EQ(r.lancados[0].extra.at("LUMASTREX_ESPERAR_PID"), "4242");
    const auto j = std::find(r.passos.begin(), r.passos.end(), "janelas");
    ASSERT_NE(j, r.passos.end());
    EXPECT_EQ(*(j + 1), "pausa:1.500000");  // the windows get time to close, the loop held
    EXPECT_EQ(r.passos.back(), "sair:77");
  }
  {
    SCOPED_TRACE("o trocador não abre");
    Roteiro r;
    r.falhar_lancar = 1;
    ASSERT_EQ(r.rodar("atualização", 5, true, trocar), 77);
    EXPECT_EQ(std::find(r.passos.begin(), r.passos.end(), "pausa:1.500000"), r.passos.end());  // no window asked
    ASSERT_EQ(r.lancados.size(), 1u);
    EXPECT_EQ(r.lancados[0].cmd, std::vector<std::string>{"/prog/vantiro"});
    const std::vector<std::string> fim(r.passos.end() - 4, r.passos.end());
    EXPECT_EQ(fim, (std::vector<std::string>{
                       "lancar:" + trocar[0],
                       "log:Não consegui abrir o trocador da atualização (arquivo não encontrado); reabrindo a versão atual.",
                       "lancar:/prog/vantiro", "sair:77"}));
  }
  {
    SCOPED_TRACE("nada abre");
    Roteiro r;
    r.falhar_lancar = 2;
    ASSERT_EQ(r.rodar("atualização", 5, true, trocar), 77);
    EXPECT_TRUE(r.lancados.empty());
    EXPECT_EQ(r.passos.at(r.passos.size() - 2),
              "log:Não consegui abrir o programa de novo (arquivo não encontrado). Abra o INICIAR.bat.");
    EXPECT_EQ(r.passos.back(), "sair:77");
  }
}

}  // namespace
