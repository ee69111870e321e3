#include "principal/partida/sequencia_partida.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "nucleo/saida.hpp"
#include "tests/nucleo/apoio_laco.hpp"
#include "tests/principal/apoio/falhas_do_sistema.hpp"

namespace {

using json = nlohmann::ordered_json;

// Every step recorded in the order it ran; the console and the diary as lists.
struct Partida {
  teste::LacoManual l;
  std::vector<std::string> passos, console, diario;
  std::string impresso;
  json cfg = {{"jogador", "Steve"}, {"painel_modo", "app"}};
  bool criado = false, painel = true, iniciado = false, parado_marcado = false, entrada_acaba = false;
  bool nick_pendente = false;
  std::map<std::string, std::string> env;
  std::string motivo;
  int inicios = 0;
  std::shared_ptr<nucleo::Evento> evento_inicio;  // the state's run-start event, once made
  std::vector<std::string> rodaram;

  principal::PassosPartida p() {
    principal::PassosPartida s;
    auto passo = [this](const char* n) { return [this, n] { passos.push_back(n); }; };
    s.so_um_programa = [this] { passos.push_back("so_um_programa"); return true; };
    s.instalar_ganchos = passo("ganchos");
    s.registrar_diario_final = passo("diario_final");
    s.load_config = [this]() -> std::pair<json, bool> {
      passos.push_back("config");
      if (cfg.is_array()) throw std::runtime_error("não é um objeto");
      return {cfg, criado};
    };
    s.tem_entrada = [] { return true; };
    s.ask_player_name = [this](json& c) {
      passos.push_back("perguntar_nick");
      if (!entrada_acaba) c["jogador"] = "Alex";
      return !entrada_acaba;
    };
    s.setup = [this](bool n, const std::string& sug) { passos.push_back("setup " + std::to_string(n) + " " + sug); };
    s.sugestao_nick = [](const json&) -> std::string { return "Notch"; };
    s.config_path = [] { return std::string("/d/config.json"); };
    s.dicionario = [this](const json&) {
      passos.push_back("dicionario");
      return std::pair<std::size_t, std::string>{1234, "listas do programa"};
    };
    s.criar_estado = [this](const json&) {
      passos.push_back("estado");
      principal::VisaoEstado v;
      v.pausar = [this](bool b) { passos.push_back(std::string("pausar ") + (b ? "1" : "0")); };
      v.n_seguidores = [] { return std::size_t{7}; };
      v.extras = [] { return std::vector<std::string>{}; };
      v.definir_motivo_reinicio = [this](const std::string& m) { motivo = m; };
      v.marcar_parado = [this] { parado_marcado = true; };
      v.iniciado = [this] { return iniciado; };
      v.iniciando = [] { return false; };
      v.novo_inicio = [this] {
        passos.push_back("novo_inicio");
        evento_inicio = std::make_shared<nucleo::Evento>();
        return evento_inicio;
      };
      return v;
    };
    s.modulos_iniciar = [this] { passos.push_back("modulos"); return true; };
    s.tirar_env = [this](const std::string& n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      auto v = it->second;
      env.erase(it);
      return v;
    };
    s.log_path = [] { return std::string("/d/registro.txt"); };
    s.painel_iniciar = [this] { passos.push_back("painel"); return painel; };
    s.bandeja_iniciar = passo("bandeja");
    s.iniciar_agora = [this](const std::string& origem) -> nucleo::awaitable<bool> {
      ++inicios;
      passos.push_back("iniciar " + origem);
      iniciado = true;
      evento_inicio->definir();
      co_return true;
    };
    s.tarefas = [this] {
      std::vector<principal::TarefaLonga> t;
      auto marca = [this](std::string n) {
        return [this, n]() -> nucleo::awaitable<void> {
          rodaram.push_back(n);
          co_return;
        };
      };
      t.push_back({"ws_loop", marca("ws_loop"), true});
      t.push_back({"preparar_barras", marca("preparar_barras"), true});
      t.push_back({"vigia_diario", marca("vigia_diario"), false});
      return t;
    };
    s.log = [this](std::string_view t) { console.emplace_back(t); };
    s.imprimir = [this](std::string_view t) { impresso += t; };
    s.diario = [this](std::string_view tag, std::string_view t) {
      diario.push_back(std::string(tag) + " " + std::string(t));
    };
    return s;
  }

  nucleo::Tarefa rodar(principal::PassosPartida s) {
    auto t = l.iniciar([s]() { return principal::main_partida(s); });
    l.avancar(3);
    return t;
  }
};

TEST(SequenciaPartida, SegundaCopiaParaAntesDeTudo) {
  Partida x;
  auto s = x.p();
  s.so_um_programa = [] { return false; };
  auto t = x.rodar(s);
  EXPECT_TRUE(t.terminou());
  EXPECT_TRUE(x.passos.empty());
  EXPECT_TRUE(x.console.empty());
}

// The program cannot start: said in Portuguese, and the exit status tells a failure (it was 0).
TEST(SequenciaPartida, ConfigQuebradaAvisaESaiComFalha) {
  Partida x;
  x.cfg = json::array();
  int status = -1;
  try {
    x.rodar(x.p());
  } catch (const nucleo::PedidoSaida& s) {
    status = s.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(x.passos, (std::vector<std::string>{"so_um_programa", "ganchos", "diario_final", "config"}));
  EXPECT_EQ(x.impresso,
            "\nO config.json está com erro de formato (não é um objeto).\nApague o config.json e "
            "rode de novo: ele será recriado.\n");
}

// A settings file that does not load for a reason of the system or the parser: the console line
// says it in Portuguese (where a format error is, by line and column); the library's own text is
// kept in the diary.
TEST(SequenciaPartida, ConfigQueNaoCarregaDizPorqueEmPortugues) {
  auto casos = teste::falhas_do_sistema(std::filesystem::u8path("/d/config.json"));
  casos.push_back({"vírgula faltando na terceira linha", [] { const json j = json::parse("{\n  \"a\": 1\n  \"b\": 2\n}"); },
                   "erro de formato na linha 3, coluna 5"});
  for (const auto& c : casos) {
    Partida x;
    auto s = x.p();
    s.load_config = [&]() -> std::pair<json, bool> {
      c.lancar();
      return {json::object(), false};
    };
    EXPECT_THROW(x.rodar(s), nucleo::PedidoSaida) << c.caso;
    EXPECT_EQ(x.impresso, "\nO config.json está com erro de formato (" + c.motivo +
                              ").\nApague o config.json e rode de novo: ele será recriado.\n")
        << c.caso;
    EXPECT_EQ(x.diario, std::vector<std::string>{"CONFIG o config.json não carregou: " + c.completo()}) << c.caso;
  }
}

TEST(SequenciaPartida, OrdemParadoEEsperaPeloInicio) {
  Partida x;
  x.env["LUMASTREX_REINICIO_MOTIVO"] = "correção rápida";
  x.env["LUMASTREX_RETOMAR"] = "true";  // only "1" resumes
  auto t = x.rodar(x.p());
  EXPECT_EQ(x.passos, (std::vector<std::string>{"so_um_programa", "ganchos", "diario_final", "config",
                                                "dicionario", "estado", "modulos",
                                                "novo_inicio", "painel", "bandeja"}));
  EXPECT_TRUE(x.env.empty());  // both taken out of the environment
  EXPECT_EQ(x.motivo, "correção rápida");
  EXPECT_TRUE(x.parado_marcado);
  EXPECT_EQ(x.diario, std::vector<std::string>{"REINICIO programa reiniciado: correção rápida"});
  EXPECT_EQ(x.console.front(), "Jogador: Steve (config: /d/config.json)");
  EXPECT_EQ(x.console.back(),
            "PARADO. Abra o painel e clique em INICIAR (ou digite: iniciar). Nada é conectado "
            "antes disso.");
  // Only the task from the opening ran; the others wait for the start of the run.
  EXPECT_EQ(x.rodaram, std::vector<std::string>{"vigia_diario"});
  ASSERT_TRUE(x.evento_inicio);
  x.l.no_laco([&x] { x.evento_inicio->definir(); });
  x.l.avancar(1);
  EXPECT_EQ(x.rodaram, (std::vector<std::string>{"vigia_diario", "ws_loop", "preparar_barras"}));
  EXPECT_TRUE(t.terminou());
  EXPECT_EQ(x.inicios, 0);
}

TEST(SequenciaPartida, NickFaltandoESemPainelIniciaSozinho) {
  Partida x;
  x.cfg = {{"jogador", "  "}, {"painel_modo", "off"}};
  x.painel = false;
  x.env["LUMASTREX_RETOMAR"] = "1";
  auto t = x.rodar(x.p());
  EXPECT_NE(std::find(x.passos.begin(), x.passos.end(), "setup 1 Notch"), x.passos.end());
  EXPECT_NE(std::find(x.passos.begin(), x.passos.end(), "pausar 1"), x.passos.end());
  EXPECT_EQ(x.console.front(), "Jogador: SEU_NICK_AQUI (config: /d/config.json)");
  EXPECT_NE(std::find(x.console.begin(), x.console.end(), "Iniciando sozinho (o programa reiniciou rodando)."),
            x.console.end());
  EXPECT_NE(x.impresso.find("Falta o seu nick do Minecraft"), std::string::npos);
  EXPECT_EQ(x.inicios, 1);
  EXPECT_TRUE(t.terminou());

  // The panel off by "desligado" with a console asks in the console instead.
  Partida y;
  y.cfg = {{"jogador", ""}, {"painel_modo", "DESLIGADO"}};
  auto ty = y.rodar(y.p());
  EXPECT_NE(std::find(y.passos.begin(), y.passos.end(), "perguntar_nick"), y.passos.end());
  EXPECT_EQ(y.console.front(), "Jogador: Alex (config: /d/config.json)");
  // Stopped and waiting for the start: cancelling the run ends every task.
  EXPECT_FALSE(ty.terminou());
  ty.cancelar();
  y.l.avancar(1);
  EXPECT_TRUE(ty.terminou());
}

// A hand-edited nick passes the rule a typed one passes: a selector or a non-text value counts as no
// nick (with a diary line); a good one, blanks inside included, is kept as it is.
TEST(SequenciaPartida, NickDoConfigPassaPelaMesmaRegra) {
  struct Caso {
    json jogador;
    std::string console;
    bool pede;
  };
  const Caso casos[] = {
      {"@a", "Jogador: SEU_NICK_AQUI (config: /d/config.json)", true},
      {"Steve @e", "Jogador: SEU_NICK_AQUI (config: /d/config.json)", true},
      {123, "Jogador: SEU_NICK_AQUI (config: /d/config.json)", true},
      {json::array({"Steve"}), "Jogador: SEU_NICK_AQUI (config: /d/config.json)", true},
      {"Ana Maria", "Jogador: Ana Maria (config: /d/config.json)", false},
      {" Steve ", "Jogador: Steve (config: /d/config.json)", false},
      // A blank other than the plain one is another gamertag, refused as the console refuses it.
      {"Ana\u00a0Maria", "Jogador: SEU_NICK_AQUI (config: /d/config.json)", true},
      {"Ana\u2028Maria", "Jogador: SEU_NICK_AQUI (config: /d/config.json)", true},
      {"Ana  Maria", "Jogador: SEU_NICK_AQUI (config: /d/config.json)", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.jogador.dump());
    Partida x;
    x.cfg = {{"jogador", c.jogador}, {"painel_modo", "app"}};
    auto t = x.rodar(x.p());
    EXPECT_EQ(x.console.front(), c.console);
    const bool avisou = std::any_of(x.diario.begin(), x.diario.end(), [](const std::string& l) {
      return l.find("não é um nome do Minecraft válido") != std::string::npos;
    });
    EXPECT_EQ(avisou, c.pede);
    EXPECT_EQ(std::find(x.passos.begin(), x.passos.end(), "setup 1 Notch") != x.passos.end(), c.pede);
    t.cancelar();
    x.l.avancar(1);
  }
}

// Panel off and the input ends at the nick question: said once, then the automatic start waits
// quietly for a nick (the console's or the panel's) instead of trying, and complaining, every second.
TEST(SequenciaPartida, EntradaAcabaNaPerguntaDoNick) {
  Partida x;
  x.cfg = {{"jogador", ""}, {"painel_modo", "desligado"}};
  x.painel = false;
  x.entrada_acaba = true;
  auto s = x.p();
  // The first-run record as the program keeps it: the automatic start reads it.
  s.setup = [&x](bool n, const std::string& sug) {
    x.passos.push_back("setup " + std::to_string(n) + " " + sug);
    x.nick_pendente = n;
  };
  s.nick_pendente = [&x] { return x.nick_pendente; };
  auto t = x.rodar(s);
  EXPECT_NE(std::find(x.passos.begin(), x.passos.end(), "perguntar_nick"), x.passos.end());
  EXPECT_NE(std::find(x.passos.begin(), x.passos.end(), "setup 1 "), x.passos.end());
  EXPECT_EQ(x.console.front(), "Jogador: SEU_NICK_AQUI (config: /d/config.json)");
  x.l.avancar(30);
  EXPECT_EQ(x.inicios, 0);
  const std::string aviso = "Falta o seu nick do Minecraft: digite nick <seu nick>";
  const auto primeiro = x.impresso.find(aviso);
  ASSERT_NE(primeiro, std::string::npos) << x.impresso;
  EXPECT_EQ(x.impresso.find(aviso, primeiro + 1), std::string::npos);
  // The nick arrives (the console's `nick` clears the record): the run starts.
  x.nick_pendente = false;
  x.l.avancar(2);
  EXPECT_EQ(x.inicios, 1);
  EXPECT_TRUE(t.terminou());
}

// Where the missing nick is asked for depends on what the streamer has: the panel, or, with the
// panel off, the console; with neither, the settings file.
TEST(SequenciaPartida, AvisoDoNickSegueOQueHa) {
  struct Caso {
    const char* painel_modo;
    bool entrada;
    const char* aviso;
    const char* nao;
  };
  const Caso casos[] = {
      {"app", true, "digite no PAINEL", "config.json (/d/config.json)"},
      {"app", false, "digite no PAINEL", "config.json (/d/config.json)"},
      {"desligado", false, "o painel está desligado: escreva o seu nick em \"jogador\" no config.json (/d/config.json)",
       "PAINEL"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.painel_modo) + (c.entrada ? " com entrada" : " sem entrada"));
    Partida x;
    x.cfg = {{"jogador", ""}, {"painel_modo", c.painel_modo}};
    auto s = x.p();
    s.tem_entrada = [e = c.entrada] { return e; };
    auto t = x.rodar(s);
    EXPECT_EQ(std::find(x.passos.begin(), x.passos.end(), "perguntar_nick"), x.passos.end());
    EXPECT_NE(x.impresso.find(c.aviso), std::string::npos) << x.impresso;
    EXPECT_EQ(x.impresso.find(c.nao), std::string::npos) << x.impresso;
    t.cancelar();
    x.l.avancar(1);
  }
}

TEST(SequenciaPartida, Resumo) {
  json cfg = {{"exigir_seguir", false}, {"modo_area", "CENTRO"}, {"ate_a_bedrock", false},
              {"profundidade_abaixo", 24}, {"altura_relevo_acima", 200}, {"bloquear_end", false}};
  EXPECT_EQ(principal::resumo_partida(cfg, 3, {}, 2),
            (std::vector<std::string>{
                "Modo: liberado para todo o chat", "Quem pode pedir: qualquer pessoa do chat",
                "Área: quadrado 16x16 centrado em você",
                "Modo dos blocos: RELEVO (só troca blocos que já existem: 24 para baixo, 200 para cima)",
                "Proteção: End liberado | zonas protegidas: 2 (digite 'zonas' para ver)"}));
  EXPECT_EQ(principal::resumo_partida(json{{"modo_blocos", "coluna"}}, 5, {"ice", "sand"}, 0),
            (std::vector<std::string>{
                "Modo: só quem SEGUE você pode pedir",
                "Quem pode pedir: só quem SEGUE você (lista: seguidores.txt, 5 anotados)",
                "Área: a CHUNK EXATA onde você está (16x16 alinhada, as linhas do F3+G)",
                "Blocos difíceis de trocar lembrados do último uso: ice, sand",
                "Modo dos blocos: COLUNA (jeito antigo)",
                "Proteção: End BLOQUEADO | zonas protegidas: 0 (digite 'zonas' para ver)"}));
}

}  // namespace
