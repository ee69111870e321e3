// The keepers: the spawn kit's commands, the scoreboard reply reader and the dog selector; and the
// loops themselves (environment, death watch with both death sources, dogs, kit) over a recorded
// game channel and a hand-driven clock.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/principal/apoio/apoio_celebracao.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/vigias.hpp"
#include "plataforma/http_cliente.hpp"

namespace {

using json = nlohmann::ordered_json;

TEST(Kit, PadraoEEncantamento) {
  auto cmds = principal::build_kit_commands(json{{"jogador", "Ze"}});
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0],
            "execute if entity @a[name=Ze,nbt={DeathTime:0s}] unless entity "
            "@a[name=Ze,nbt={Inventory:[{Slot:103b}]}] run item replace entity Ze armor.head with "
            "minecraft:leather_helmet{Enchantments:[{id:\"minecraft:protection\",lvl:2s}]}");
  EXPECT_NE(cmds[3].find("Slot:100b}]}] run item replace entity Ze armor.feet with minecraft:leather_boots{"),
            std::string::npos);
  EXPECT_EQ(cmds[4],
            "execute if entity @a[name=Ze,nbt={DeathTime:0s}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:stone_pickaxe\"}]}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:iron_pickaxe\"}]}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:diamond_pickaxe\"}]}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:netherite_pickaxe\"}]}] "
            "run give Ze minecraft:stone_pickaxe");
  struct Caso {
    json protecao;
    std::string fim;
  };
  const std::vector<Caso> casos = {
      {0, "minecraft:leather_helmet"}, {15, "lvl:10s}]}"}, {-3, "minecraft:leather_helmet"},
      {2.9, "lvl:2s}]}"}, {"abc", "lvl:2s}]}"}, {"4", "lvl:4s}]}"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.protecao.dump());
    auto v = principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_protecao", c.protecao}});
    EXPECT_TRUE(v[0].size() >= c.fim.size() && v[0].compare(v[0].size() - c.fim.size(), c.fim.size(), c.fim) == 0)
        << v[0];
  }
}

TEST(Kit, Picareta) {
  auto ferro = principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", "MineCraft:Iron_Pickaxe"}});
  // Letter case first, then the prefix: "MineCraft:" lowers to the prefix and goes.
  ASSERT_EQ(ferro.size(), 5u);
  EXPECT_EQ(ferro[4],
            "execute if entity @a[name=Ze,nbt={DeathTime:0s}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:iron_pickaxe\"}]}] "
            "run give Ze minecraft:iron_pickaxe");
  EXPECT_EQ(principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", ""}}).size(), 4u);
  EXPECT_EQ(principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", false}}).size(), 4u);
  auto sujo = principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", "gold pick;axe"}});
  EXPECT_NE(sujo[4].find("run give Ze minecraft:goldpickaxe"), std::string::npos);
}

TEST(LerNumero, SoAContagemDaRespostaDoJogo) {
  struct Caso {
    std::optional<std::string> out;
    std::optional<long long> n;
  };
  const std::vector<Caso> casos = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"OK", std::nullopt},
      {"HTTP 500 erro: 12", std::nullopt},
      {"Jogador77 has 3 [tfmortes]", 3},
      {"Jogador77 has -2 [x]", -2},
      {"Can't get value of tfmortes for Jogador77; none is set", std::nullopt},
      {"[12] 5", std::nullopt},
      {"Jogador77 tem 4 [tfmortes]", 4},
      {"\xEF\xBB\xBFJogador77 has 2 [tfmortes]\n", 2},
      // A page or a refusal holds numbers that count nothing.
      {"<!DOCTYPE html><html><head><title>Error 1020</title></head></html>", std::nullopt},
      {"<title>Error 1020</title>", std::nullopt},
      {"Too many blocks in the specified area (maximum 32768, specified 40000)", std::nullopt},
      {"Unknown or incomplete command, see below for error\n...players get Jogador77 tfmortes 5<--[HERE]",
       std::nullopt},
      {"Jogador77 has 3 [tfmortes] but 7", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.out.value_or("(nada)"));
    EXPECT_EQ(principal::_ler_numero(c.out, "Jogador77", "tfmortes"), c.n);
  }
}

TEST(Caes, Seletor) {
  struct Caso {
    json tag;  // null: missing
    std::string sel;
  };
  const std::vector<Caso> casos = {
      {nullptr, "@e[type=minecraft:wolf,tag=tf_cao]"},
      {"", "@e[type=minecraft:wolf,tag=tf_cao]"},
      {false, "@e[type=minecraft:wolf,tag=tf_cao]"},
      {"çã ]", "@e[type=minecraft:wolf,tag=tf_cao]"},
      {"meu cão.1+x", "@e[type=minecraft:wolf,tag=meuco.1+x]"},
  };
  for (const auto& c : casos) {
    json cfg = json::object();
    if (!c.tag.is_null()) cfg["caes_tag"] = c.tag;
    EXPECT_EQ(principal::_caes_sel(cfg), c.sel) << c.tag.dump();
  }
}

// ---- the loops

// The game channel recorded: each command with the simulated time it was sent at; the scoreboard
// read answers `mortes` deaths.
struct Vigias {
  teste::LacoManual m;
  teste_state::Ambiente amb;
  std::unique_ptr<principal::State> st;
  std::mutex trava;
  std::vector<std::pair<double, std::string>> cmds;
  long long mortes = 0;
  std::string leitura;  // when not empty: the scoreboard read's answer instead of the count
  std::function<std::string(const std::string&)> jogo;  // when set: the game's answer to every command
  nucleo::Tarefa tarefa;

  Vigias() {
    amb.mudar([](json& c) {
      c["jogador"] = "Ze";
      c["vigia_morte_a_cada_segundos"] = 2;
    });
    st = amb.state();
    principal::MCV().zerar();
    // The game answers: the program's game watch learns it from the commands' answers, which this
    // recorder stands in for.
    principal::MCV().mudar([](principal::DadosMCV& d) { d.ja_respondeu = true; });
    principal::definir_enviador([this](const json&, const std::string& cmd) {
      std::lock_guard lk(trava);
      cmds.emplace_back(nucleo::relogio().monotonico(), cmd);
      if (jogo) return jogo(cmd);
      if (cmd.rfind("scoreboard players get", 0) == 0)
        return leitura.empty() ? "Ze has " + std::to_string(mortes) + " [tfmortes]" : leitura;
      return std::string("OK");
    });
    principal::morte_vista_no_placar.ligar([] { principal::contar_morte_do_placar(); });
  }
  ~Vigias() {
    // Nothing may reach the real channel once the recorder is gone.
    tarefa.cancelar();
    teste::conduzir(m, [&] {
      return (!tarefa.valida() || tarefa.terminou()) && !teste::pools_ocupados();
    });
    principal::definir_enviador(nullptr);
    principal::morte_vista_no_placar.desligar();
    principal::MCV().zerar();
  }
  std::vector<std::string> textos() {
    std::lock_guard lk(trava);
    std::vector<std::string> r;
    for (const auto& [t, c] : cmds) r.push_back(c);
    return r;
  }
  std::vector<double> tempos() {
    std::lock_guard lk(trava);
    std::vector<double> r;
    for (const auto& [t, c] : cmds) r.push_back(t);
    return r;
  }
  std::size_t quantos(std::string_view trecho) {
    std::size_t n = 0;
    for (const auto& c : textos()) n += c.find(trecho) != std::string::npos;
    return n;
  }
  void iniciar(std::function<nucleo::awaitable<void>()> f) { tarefa = m.iniciar(std::move(f)); }
  void ate(const std::function<bool()>& pronto, double limite_simulado = 120.0) {
    teste::conduzir(m, pronto, limite_simulado);
  }
  void por(double segundos) {
    const double fim = m.relogio->monotonico() + segundos;
    teste::conduzir(m, [&] { return m.relogio->monotonico() >= fim; }, segundos + 1);
  }
  std::size_t resets() const {
    std::size_t n = 0;
    for (const auto& l : amb.de("log")) n += l.rfind("VOCÊ MORREU: fila de blocos reiniciada", 0) == 0;
    return n;
  }
};

// A Java game that never answered (nothing serves its port): the watches leave the knocking to the
// game watch's probe and run one round a minute each, not one every few seconds; once the game is
// seen answering they are back at their own pace.
TEST(VigiasSemJogo, UmaRodadaPorMinutoAteOJogoResponder) {
  struct Caso {
    const char* nome;
    std::function<nucleo::awaitable<void>(principal::State&)> vigia;
    const char* trecho;  // a command of each round
  };
  const std::vector<Caso> casos = {
      {"ambiente", [](principal::State& s) { return principal::manter_ambiente(s); }, "time set 6000"},
      {"mortes", [](principal::State& s) { return principal::vigia_morte(s); }, "scoreboard players get"},
      {"cães", [](principal::State& s) { return principal::vigia_caes(s); }, "execute in minecraft:overworld unless entity"},
  };
  const auto juntas = [](const std::vector<std::string>& t) {
    std::string r;
    for (const auto& l : t) r += l + "\n";
    return r;
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Vigias v;
    principal::MCV().zerar();  // never seen up
    principal::State& st = *v.st;
    v.iniciar([&st, &c] { return c.vigia(st); });
    v.por(150.0);
    // The first round at once, then one a minute: three in 150 s (at their paces of 2 to 20 s there
    // would be 8 to 75).
    EXPECT_LE(v.quantos(c.trecho), 3u) << juntas(v.textos());
    EXPECT_GE(v.quantos(c.trecho), 1u) << juntas(v.textos());
    // The game answers: the rounds come at the watch's own pace again.
    principal::MCV().mudar([](principal::DadosMCV& d) { d.ja_respondeu = true; });
    const std::size_t antes = v.quantos(c.trecho);
    v.por(60.0);
    EXPECT_GE(v.quantos(c.trecho), antes + 3) << juntas(v.textos());
  }
}

// A Java game whose probe answers (the game watch says "up") while its command route does not: the
// connection is dropped, the reply is no HTTP, or the mod answers busy. Each watch backs off from
// 2 s, doubling up to a minute, instead of knocking at its own pace; the mod's word for a game
// without a world is an answer, and the watch keeps its pace for it. The first command answered
// brings the pace back.
TEST(VigiasSemResposta, RecuamAteOJogoResponder) {
  struct Vigia {
    const char* nome;
    std::function<nucleo::awaitable<void>(principal::State&)> vigia;
    const char* trecho;  // a command of each round
    std::size_t em_30s;  // the rounds that its own pace brings in 30 s, at least
  };
  const std::vector<Vigia> vigias = {
      {"ambiente", [](principal::State& s) { return principal::manter_ambiente(s); }, "time set 6000", 5},
      {"mortes", [](principal::State& s) { return principal::vigia_morte(s); }, "scoreboard players get", 10},
      {"cães", [](principal::State& s) { return principal::vigia_caes(s); },
       "execute in minecraft:overworld unless entity", 10},
  };
  struct Falta {
    const char* nome;
    std::function<std::string(const std::string&)> jogo;
    bool recua;
    const char* motivo;  // what the diary's line names
  };
  using plataforma::ErroHttp;
  const std::vector<Falta> faltas = {
      {"conexão derrubada", [](const std::string&) -> std::string {
         throw ErroHttp(ErroHttp::Tipo::conexao, "a conexão caiu (Connection reset by peer)");
       }, true, "a conexão caiu"},
      {"resposta que não é HTTP", [](const std::string&) -> std::string {
         throw ErroHttp(ErroHttp::Tipo::outro, "resposta inválida do servidor (bad status line)");
       }, true, "resposta inválida do servidor"},
      {"HTTP 503", [](const std::string&) { return std::string("HTTP 503 erro: ocupado"); }, true, "HTTP 503"},
      {"HTTP 429", [](const std::string&) { return std::string("HTTP 429 erro: devagar"); }, true, "HTTP 429"},
      {"SEM_MUNDO", [](const std::string&) { return std::string("SEM_MUNDO"); }, false, ""},
  };
  for (const auto& w : vigias)
    for (const auto& f : faltas) {
      SCOPED_TRACE(std::string(w.nome) + " / " + f.nome);
      Vigias v;
      v.amb.mudar([](json& c) { c["ambiente_a_cada_segundos"] = 5; });
      {
        std::lock_guard lk(v.trava);
        v.jogo = f.jogo;
      }
      principal::State& st = *v.st;
      v.iniciar([&st, &w] { return w.vigia(st); });
      v.por(150.0);
      ASSERT_TRUE(principal::MCV().mc_ok());
      const std::size_t em_150 = v.textos().size();
      // With the game watch saying "up", nothing else tells why the watch slowed: the diary keeps
      // the reason once for the streak, not once a round.
      std::vector<std::string> porque;
      for (const auto& l : v.amb.de("arquivo"))
        if (l.find("o Minecraft não atendeu o comando de") != std::string::npos) porque.push_back(l);
      if (f.recua) {
        // Rounds at least 2, 4, 8, 16, 32, 60 and 60 s apart: seven by 122 s and none more until
        // 182 s, each stopped at its first command. At the watches' own pace there would be 30 to
        // 300 rounds, a whole round of commands each when the mod answers busy.
        EXPECT_LE(em_150, 7u) << "comandos em 150 s";
        EXPECT_GE(em_150, 1u);
        ASSERT_EQ(porque.size(), 1u) << ::testing::PrintToString(v.amb.de("arquivo"));
        EXPECT_NE(porque[0].find(f.motivo), std::string::npos) << porque[0];
      } else {
        EXPECT_TRUE(porque.empty()) << porque[0];
        EXPECT_GE(v.quantos(w.trecho), 3 * w.em_30s) << "rodadas em 150 s";
      }
      // The game answers: within the longest wait a command gets through, and from then the rounds
      // come at the watch's own pace.
      {
        std::lock_guard lk(v.trava);
        v.jogo = nullptr;
      }
      v.ate([&] { return v.quantos(w.trecho) >= 1 + (f.recua ? 0 : 3 * w.em_30s); }, 70.0);
      const std::size_t antes = v.quantos(w.trecho);
      v.por(30.0);
      EXPECT_GE(v.quantos(w.trecho), antes + w.em_30s) << "rodadas em 30 s depois da resposta";
    }
}

TEST(ManterAmbiente, ComandosACadaPeriodoInteiro) {
  {
    Vigias v;
    v.amb.mudar([](json& c) { c["ambiente_a_cada_segundos"] = 12.9; });
    principal::State& st = *v.st;
    v.iniciar([&st] { return principal::manter_ambiente(st); });
    v.ate([&] { return v.textos().size() >= 6; });
    const auto tx = v.textos();
    const auto t = v.tempos();
    EXPECT_EQ(std::vector<std::string>(tx.begin(), tx.begin() + 3),
              (std::vector<std::string>{"effect give Ze minecraft:night_vision infinite 0 true",
                                        "gamerule doDaylightCycle false", "time set 6000"}));
    // 12.9 counts as 12 s. The driver's clock moves in 10 ms steps whenever the loop and the pool
    // look idle, so a slow machine (the sanitizers) may see a step or a few between the two rounds;
    // a third of a second still tells 12 from 12.9 and from 13.
    EXPECT_NEAR(t[3] - t[0], 12.0, 0.3);
  }
  // Both switched off: nothing is sent, and a period under 5 s still waits 5 s.
  Vigias w;
  w.amb.mudar([](json& c) {
    c["visao_noturna_sempre"] = false;
    c["sempre_de_dia"] = 0;
    c["ambiente_a_cada_segundos"] = 1;
  });
  principal::State& st2 = *w.st;
  w.iniciar([&st2] { return principal::manter_ambiente(st2); });
  w.por(11);
  EXPECT_TRUE(w.textos().empty());
  w.amb.mudar([](json& c) { c["sempre_de_dia"] = true; });
  w.por(5);
  EXPECT_EQ(w.textos(), (std::vector<std::string>{"gamerule doDaylightCycle false", "time set 6000"}));
}

TEST(VigiaMorte, PlacarEContagemDoJogoNumaJanelaDe8s) {
  Vigias v;
  principal::State& st = *v.st;
  v.iniciar([&st] { return principal::vigia_morte(st); });
  // The first cycle creates the objective and reads the count: no reset for earlier deaths.
  v.mortes = 3;
  v.ate([&] { return v.quantos("scoreboard players get Ze tfmortes") >= 1; });
  EXPECT_EQ(v.textos().front(), "scoreboard objectives add tfmortes deathCount");
  v.st->queue.put_nowait({"ana", "Ana", "stone", false, 0});
  v.mortes = 4;  // a death the scoreboard shows
  v.ate([&] { return v.resets() == 1; });
  EXPECT_EQ(v.st->queue.qsize(), 0u);
  // Counted into the game watch, so the dogs follow it; the watch does not reset a second time.
  EXPECT_EQ(principal::MCV().ler(&principal::DadosMCV::morte_n), 1);
  principal::MCV().mudar([](principal::DadosMCV& d) { d.morte_n += 1; });  // the same death told by a notice, 2 s later
  v.por(9);
  EXPECT_EQ(v.resets(), 1u);
  // The computer's clock set back an hour hides no later death.
  v.m.relogio->acertar_parede(-3600);
  principal::MCV().mudar([](principal::DadosMCV& d) { d.morte_n += 1; });  // a new death that only the game watch saw
  v.ate([&] { return v.resets() == 2; });
  EXPECT_EQ(v.quantos("scoreboard objectives add"), 1u);  // once per life of the loop
}

// A read answered by a page or by words with numbers in them is no death: the queue stays, and the
// next death the scoreboard shows still clears it once.
TEST(VigiaMorte, NumerosDeUmaPaginaOuDeUmaRecusaNaoSaoMorte) {
  for (std::string resposta : {std::string("<!DOCTYPE html><html><head><title>Error 1020</title></head></html>"),
                               std::string("<title>Error 1020</title>"),
                               std::string("Too many blocks in the specified area (maximum 32768, specified 40000)")}) {
    SCOPED_TRACE(resposta);
    Vigias v;
    principal::State& st = *v.st;
    v.iniciar([&st] { return principal::vigia_morte(st); });
    v.ate([&] { return v.quantos("scoreboard players get Ze tfmortes") >= 1; });
    v.st->queue.put_nowait({"ana", "Ana", "stone", false, 0});
    {
      std::lock_guard lk(v.trava);
      v.leitura = resposta;
    }
    // Read twice: a page or a refusal sends the watch to its quiet looks, a minute or more apart.
    v.ate([&] { return v.quantos("scoreboard players get Ze tfmortes") >= 3; }, 700.0);
    EXPECT_EQ(v.resets(), 0u);
    EXPECT_EQ(v.st->queue.qsize(), 1u);
    {
      std::lock_guard lk(v.trava);
      v.leitura.clear();
      v.mortes = 1;
    }
    v.ate([&] { return v.resets() >= 1; }, 700.0);
    EXPECT_EQ(v.st->queue.qsize(), 0u);
  }
}

TEST(VigiaMorte, DesligadaSegueAContagemSemAgir) {
  Vigias v;
  v.amb.mudar([](json& c) { c["limpar_fila_ao_morrer"] = false; });
  principal::State& st = *v.st;
  v.iniciar([&st] { return principal::vigia_morte(st); });
  v.por(3);
  principal::MCV().mudar([](principal::DadosMCV& d) { d.morte_n += 1; });
  v.por(3);
  EXPECT_TRUE(v.textos().empty());
  // Switched on again: the death seen while off is not acted on.
  v.amb.mudar([](json& c) { c["limpar_fila_ao_morrer"] = true; });
  v.ate([&] { return v.quantos("scoreboard players get") >= 2; });
  EXPECT_EQ(v.resets(), 0u);
}

TEST(VigiaCaes, LimpezaSeguirEMorteDoJogador) {
  Vigias v;
  principal::State& st = *v.st;
  v.iniciar([&st] { return principal::vigia_caes(st); });
  // First cycle: the clean-up of every dimension, then the follow commands.
  v.ate([&] { return v.textos().size() >= 9; });
  auto t = v.textos();
  EXPECT_EQ(t[0], "execute in minecraft:overworld as @e[type=minecraft:marker,tag=tf_caes_marca] at @s run "
                  "forceload remove ~-32 ~-32 ~32 ~32");
  EXPECT_EQ(t[6], "execute in minecraft:overworld unless entity @a[name=Ze,distance=0..] as "
                  "@e[type=minecraft:wolf,tag=tf_cao,distance=0..] run tp @s Ze");
  // A death the game watch counted: the place is held and the dogs are brought back.
  principal::MCV().mudar([](principal::DadosMCV& d) { d.morte_n += 1; });
  v.ate([&] { return v.quantos("summon minecraft:marker") == 1 && v.quantos(" if entity @e[type=minecraft:marker") >= 3; });
  EXPECT_EQ(v.quantos("execute as Ze at @s run forceload add ~-32 ~-32 ~32 ~32"), 1u);
  EXPECT_EQ(v.quantos("if entity @a[name=Ze,nbt={DeathTime:0s}] if entity @e[type=minecraft:marker,tag=tf_caes_marca] "
                      "run tp @e[type=minecraft:wolf,tag=tf_cao] Ze"),
            3u);
  // Held for five minutes as time passes: the computer's clock set back an hour neither stops the
  // dogs being brought back nor prolongs the hold.
  const std::string segurando = " if entity @e[type=minecraft:marker";
  const std::size_t antes = v.quantos(segurando);
  v.m.relogio->acertar_parede(-3600);
  v.por(100);
  EXPECT_GT(v.quantos(segurando), antes + 100);
  v.por(201);
  const std::size_t depois = v.quantos(segurando);
  v.por(5);
  EXPECT_EQ(v.quantos(segurando), depois);
}

// For two minutes after the program opens the dogs are looked after every half second, then every
// two seconds; the computer's clock set back an hour at the opening does not prolong that.
TEST(VigiaCaes, PassoRapidoSoNosDoisPrimeirosMinutos) {
  Vigias v;
  const double antes_t0 = principal::LIVE_T0;
  principal::LIVE_T0 = v.m.relogio->monotonico();
  v.m.relogio->acertar_parede(-3600);
  principal::State& st = *v.st;
  v.iniciar([&st] { return principal::vigia_caes(st); });
  const std::string seguir = "tag=tf_cao,distance=0..] run tp @s Ze";
  v.por(40);
  const std::size_t a = v.quantos(seguir);
  v.por(20);
  const std::size_t cedo = v.quantos(seguir) - a;
  v.por(70);
  const std::size_t b = v.quantos(seguir);
  v.por(20);
  const std::size_t tarde = v.quantos(seguir) - b;
  principal::LIVE_T0 = antes_t0;
  EXPECT_GE(cedo, 3 * tarde) << cedo << " / " << tarde;
  EXPECT_GT(tarde, 0u);
}

// A connected Bedrock game takes the commands, for as long as the object lives.
struct NoBedrock {
  NoBedrock() {
    principal::ponte_bedrock.ligar([] {
      auto p = std::make_shared<principal::PonteBedrock>();
      p->ativo = [] { return true; };
      return std::shared_ptr<const principal::PonteBedrock>(p);
    });
  }
  ~NoBedrock() { principal::ponte_bedrock.desligar(); }
};

TEST(VigiaMorte, NoBedrockAMorteVemDoPacoteENaoDoPlacar) {
  Vigias v;
  NoBedrock bedrock;
  principal::State& st = *v.st;
  v.iniciar([&st] { return principal::vigia_morte(st); });
  // No score is read there: its answer would be a score test, not a death count.
  v.mortes = 1;
  v.por(7);
  EXPECT_TRUE(v.textos().empty());
  EXPECT_EQ(v.resets(), 0u);
  // The add-on's death tag, counted by the game watch: one reset.
  v.st->queue.put_nowait({"ana", "Ana", "stone", false, 0});
  principal::MCV().mudar([](principal::DadosMCV& d) { d.morte_n += 1; });
  v.ate([&] { return v.resets() == 1; });
  EXPECT_EQ(v.st->queue.qsize(), 0u);
  EXPECT_TRUE(v.textos().empty());
}

TEST(VigiaCaes, NoBedrockSoALinhaDeSeguir) {
  Vigias v;
  NoBedrock bedrock;
  principal::State& st = *v.st;
  v.iniciar([&st] { return principal::vigia_caes(st); });
  v.ate([&] { return v.textos().size() >= 3; });
  // A death: Bedrock has no markers, forceload or NBT tests, so nothing of that is sent.
  principal::MCV().mudar([](principal::DadosMCV& d) { d.morte_n += 1; });
  v.por(5);
  const auto t = v.textos();
  EXPECT_GE(t.size(), 6u);
  for (const auto& c : t)
    EXPECT_TRUE(c.find("unless entity @a[name=Ze,distance=0..] as @e[type=minecraft:wolf,tag=tf_cao,distance=0..] "
                       "run tp @s Ze") != std::string::npos)
        << c;
}

TEST(VigiaCaes, DesligadoNaoMandaNada) {
  Vigias w;
  w.amb.mudar([](json& c) { c["caes_seguem"] = false; });
  principal::State& st2 = *w.st;
  w.iniciar([&st2] { return principal::vigia_caes(st2); });
  w.por(3);
  EXPECT_TRUE(w.textos().empty());
}

// Every command goes, in order; the outcome is the game's first refusal, a cut or late reply
// counting as given.
TEST(Kit, DarKitMandaOsComandosEmOrdem) {
  const std::function<std::string(const std::string&)> sem_jogo;
  const struct {
    const char* nome;
    std::function<std::string(const std::string&)> jogo;
    std::optional<std::string> recusa;
  } casos[] = {
      {"aceito", sem_jogo, std::nullopt},
      {"recusa_no_meio",
       [](const std::string& c) { return c.find("iron_pickaxe") != std::string::npos ? "ERRO sem espaço" : "OK"; },
       "o jogo recusou: sem espaço"},
      {"sem_jogador", [](const std::string&) { return std::string("SEM_JOGADOR"); },
       "o jogo recusou: o jogador não está no mundo"},
      {"cortada_e_tempo",
       [](const std::string& c) { return std::string(c.find("chestplate") != std::string::npos ? "CORTADA x" : "TEMPO"); },
       std::nullopt},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Vigias v;
    v.jogo = caso.jogo;
    v.amb.mudar([](json& c) { c["kit_picareta"] = "iron_pickaxe"; });
    principal::State& st = *v.st;
    std::optional<std::optional<std::string>> fim;
    v.iniciar([&st, &fim]() -> boost::asio::awaitable<void> { fim = co_await principal::dar_kit(st); });
    v.ate([&] { return v.tarefa.terminou(); });
    EXPECT_EQ(v.textos(), principal::build_kit_commands(*v.st->cfg()));
    EXPECT_EQ(v.textos().size(), 5u);
    ASSERT_TRUE(fim.has_value());
    EXPECT_EQ(*fim, caso.recusa);
  }
}

}  // namespace
