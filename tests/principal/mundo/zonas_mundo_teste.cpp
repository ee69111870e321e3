// The world tools' zone commands, world key and in-game checks, with the game and the position
// read as fakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/mundo/nomes_mundo.hpp"
#include "principal/mundo/zonas_mundo.hpp"
#include "programa/minecraft/nbt.hpp"

namespace {

namespace fs = std::filesystem;
namespace nbt = programa::nbt;
using json = nlohmann::ordered_json;
using V = std::vector<std::string>;
using principal::AmbienteMundo;

struct Zonas : teste::AmbienteDiario {
  nucleo::Configuracao store{json{{"jogador", "Streamer01"}, {"raio_padrao_protecao", 120}}};
  V console, impresso, enviados;
  int salvos = 0;
  std::optional<std::array<double, 3>> pos;
  int sem_resposta_depois = -1;  // the game stops answering after this many commands
  AmbienteMundo a;
  nucleo::Laco laco;

  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    a.config = &store;
    a.salvar = [this](const json&) { ++salvos; };
    a.log = [this](std::string_view t) { console.emplace_back(t); };
    a.imprimir = [this](std::string_view t) { impresso.emplace_back(t); };
    a.posicao = [this](const json&) { return pos; };
    a.run = [this](std::shared_ptr<const json>, std::string c, int) -> nucleo::awaitable<std::optional<std::string>> {
      enviados.push_back(c);
      if (sem_resposta_depois >= 0 && static_cast<int>(enviados.size()) > sem_resposta_depois) co_return std::nullopt;
      co_return "OK";
    };
  }
  void proteger(V args) { nucleo::rodar_ate(laco, principal::cmd_proteger(a, std::move(args))); }
  json zonas() { return (*store.ler())["zonas_protegidas"]; }
};

TEST_F(Zonas, ProtegerTabela) {
  struct Caso {
    V args;
    std::optional<std::array<double, 3>> pos;
    json esperado;  // the new entry, or null: nothing made
  };
  const std::vector<Caso> casos = {
      {{"10,5", "-20,7"}, std::nullopt, {{"x", 10}, {"z", -21}, {"raio", 120}}},
      {{"0", "0", "5"}, std::nullopt, {{"x", 0}, {"z", 0}, {"raio", 8}}},
      {{"0", "0", "99999"}, std::nullopt, {{"x", 0}, {"z", 0}, {"raio", 2000}}},
      {{"0", "0", "-50"}, std::nullopt, {{"x", 0}, {"z", 0}, {"raio", 8}}},
      {{"0", "0", "150.9", "7"}, std::nullopt, {{"x", 0}, {"z", 0}, {"raio", 150}}},
      {{"1e3", "-1E1"}, std::nullopt, {{"x", 1000}, {"z", -10}, {"raio", 120}}},
      {{"150"}, std::array<double, 3>{100.7, 64, -3.2}, {{"x", 100}, {"z", -4}, {"raio", 150}}},
      {{}, std::array<double, 3>{-0.5, 64, 0.5}, {{"x", -1}, {"z", 0}, {"raio", 120}}},
      {{"abc"}, std::nullopt, nullptr},
      {{"1", "x"}, std::nullopt, nullptr},
      {{"inf", "0"}, std::nullopt, nullptr},
      {{"0", "nan"}, std::nullopt, nullptr},
      {{}, std::nullopt, nullptr},  // no position
  };
  std::size_t n = 0;
  for (const auto& c : casos) {
    pos = c.pos;
    console.clear();
    impresso.clear();
    proteger(c.args);
    const json lista = store.ler()->value("zonas_protegidas", json::array());
    if (c.esperado.is_null()) {
      EXPECT_EQ(lista.size(), n) << c.args.size();
      if (c.pos || !c.args.empty())
        EXPECT_EQ(impresso, V{"Use: proteger   ou   proteger 150   ou   proteger <x> <z> [raio]"});
      else
        EXPECT_EQ(console.at(0).rfind("Não consegui ler sua posição.", 0), 0u);
      continue;
    }
    ASSERT_EQ(lista.size(), ++n);
    json e = c.esperado;
    e = json{{"nome", "zona " + std::to_string(n)}, {"x", e["x"]}, {"z", e["z"]}, {"raio", e["raio"]}};
    EXPECT_EQ(lista.back(), e);
    EXPECT_EQ(console.size(), 2u);
  }
  EXPECT_EQ(salvos, static_cast<int>(n));
}

TEST_F(Zonas, ProtegerLogaOQuadradoEListaMostra) {
  proteger({"100", "-50", "120"});
  EXPECT_EQ(console[0], "PROTEGIDO: zona 1 em X=100 Z=-50. Nenhum pedido troca blocos de X -36 a 236 e Z -186 a 86 "
                        "(qualquer altura). Salvo no config.json.");
  EXPECT_EQ(console[1], "Dica: faça isso no Overworld. No Nether, a mesma coordenada também fica travada.");
  console.clear();
  principal::show_zones(a, *store.ler());
  EXPECT_EQ(console, (V{"End bloqueado: não",
                        "Zona 1: 'zona 1' centro X=100 Z=-50 raio=120 -> protege de X -36 a 236 e Z -186 a 86"}));
  console.clear();
  principal::show_zones(a, json{{"bloquear_end", true}});
  EXPECT_EQ(console, (V{"End bloqueado: SIM", "Nenhuma zona protegida. Fique perto da Stronghold e digite: proteger"}));
}

TEST_F(Zonas, ProtegerStrongholdPassaAdiante) {
  V recebido;
  a.proteger_stronghold = [&](V args) -> nucleo::awaitable<void> {
    recebido = args;
    co_return;
  };
  proteger({"Fortaleza", "200"});
  EXPECT_EQ(recebido, (V{"Fortaleza", "200"}));
  EXPECT_FALSE(store.ler()->contains("zonas_protegidas"));
}

TEST_F(Zonas, RegistrarStrongholdPertoOuLonge) {
  store.alterar([](json& c) {
    c["zonas_protegidas"] = json::array({{{"nome", "Stronghold velha"}, {"x", 1000}, {"z", 1000}, {"raio", 100}},
                                         "lixo", {{"nome", "casa"}, {"x", 0}, {"z", 0}, {"raio", 50}}});
  });
  // 63 blocks away on both axes: the hand-made zone is adopted, nothing new.
  EXPECT_EQ(principal::_sh_registrar(a, {{1063, 937}}, 128, "Mundo:7"), 0);
  json z = zonas();
  EXPECT_EQ(z.size(), 3u);
  EXPECT_EQ(z[0]["auto"], true);
  EXPECT_EQ(z[0]["mundo"], "Mundo:7");
  // 64 on one axis: a new zone, named after the stronghold zones already there.
  EXPECT_EQ(principal::_sh_registrar(a, {{1064, 1000}, {5000, 5000}}, 128, std::nullopt), 2);
  z = zonas();
  ASSERT_EQ(z.size(), 5u);
  EXPECT_EQ(z[3], (json{{"nome", "stronghold 2"}, {"x", 1064}, {"z", 1000}, {"raio", 128}, {"auto", true}, {"mundo", nullptr}}));
  EXPECT_EQ(z[4]["nome"], "stronghold 3");
  EXPECT_EQ(console.back(), "STRONGHOLD PROTEGIDA em X=5000 Z=5000: nenhum pedido troca blocos de X 4856 a 5144 e Z "
                            "4856 a 5144, em qualquer altura.");
  EXPECT_EQ(salvos, 2);
  // World-less automatic zones belong to every world; the adopted one to its key only.
  EXPECT_EQ(principal::_sh_zonas_do_mundo(*store.ler(), "Mundo:7").size(), 3u);
  EXPECT_EQ(principal::_sh_zonas_do_mundo(*store.ler(), "Outro:1").size(), 2u);
  EXPECT_EQ(principal::_sh_limpar_automaticas(a, "Mundo:7"), 0);
  EXPECT_EQ(salvos, 2);
  EXPECT_EQ(principal::_sh_limpar_automaticas(a, "Outro:1"), 1);
  EXPECT_EQ(principal::_sh_limpar_automaticas(a), 2);
  EXPECT_EQ(zonas(), (json::array({"lixo", {{"nome", "casa"}, {"x", 0}, {"z", 0}, {"raio", 50}}})));
}

TEST_F(Zonas, VerificarUmaLinhaPorMotivo) {
  pos = std::array<double, 3>{100.5, 64.0, -3.5};
  nucleo::rodar_ate(laco, principal::cmd_verificar(a));
  ASSERT_EQ(enviados.size(), 1u);
  EXPECT_NE(enviados[0].find(" run tellraw Streamer01 {\"text\": \"[Prote\\u00e7\\u00e3o] AQUI o programa PODE trocar "
                             "blocos\", \"color\": \"green\"}"),
            std::string::npos)
      << enviados[0];
  EXPECT_EQ(console.front(), "Posição lida: X=100 Y=64 Z=-4 -> fora das zonas protegidas");
  store.alterar([](json& c) {
    c["bloquear_end"] = true;
    c["stronghold_ao_vivo"] = true;
    c["raio_stronghold"] = 128;
    c["zonas_protegidas"] = json::array({{{"x", 0}, {"z", 0}, {"raio", 85}}, {{"nome", "b"}, {"x", 1}, {"z", 1}, {"raio", 1}},
                                         {{"nome", "c"}, {"x", 2}, {"z", 2}, {"raio", 1}}});
  });
  enviados.clear();
  console.clear();
  nucleo::rodar_ate(laco, principal::cmd_verificar(a));
  ASSERT_EQ(enviados.size(), 6u);
  EXPECT_EQ(enviados[1].rfind("execute in minecraft:the_end if entity @a[distance=0..] run tellraw Streamer01 ", 0), 0u);
  EXPECT_EQ(enviados[2].rfind("execute as Streamer01 at @s if score #tfsh tfsh matches 1..144 run tellraw", 0), 0u);
  EXPECT_NE(enviados[3].find("zona 'zona 1': pedidos BLOQUEADOS"), std::string::npos);
  EXPECT_EQ(console.front(), "Posição lida: X=100 Y=64 Z=-4 -> DENTRO da zona 'zona 1'");
}

TEST_F(Zonas, ChunkParaSeOModNaoResponde) {
  nucleo::rodar_ate(laco, principal::cmd_chunk(a));
  ASSERT_EQ(enviados.size(), 6u);
  EXPECT_EQ(enviados[4].rfind("tellraw Streamer01 [{\"text\": \"[Chunk] ela come\\u00e7a em X=\"", 0), 0u) << enviados[4];
  EXPECT_EQ(enviados[5], "kill @e[type=minecraft:marker,tag=tfchunk]");
  enviados.clear();
  console.clear();
  sem_resposta_depois = 0;
  nucleo::rodar_ate(laco, principal::cmd_chunk(a));
  EXPECT_EQ(enviados.size(), 1u);
  EXPECT_EQ(console, V{"O mod não respondeu. O jogo está aberto, com o mundo carregado?"});
}

// ---- the world key from level files

struct Mundos : ::testing::Test {
  apoio::PastaTemporaria t;
  void level(const std::string& mundo, const std::string& bytes) {
    fs::create_directories(t.caminho() / "saves" / mundo);
    std::ofstream(t.caminho() / "saves" / mundo / "level.dat", std::ios::binary) << bytes;
  }
  static nbt::Compound raiz(std::optional<long long> wgs, std::optional<long long> random) {
    nbt::Compound data;
    data.definir("LevelName", nbt::_s("Teste"));
    if (wgs) {
      nbt::Compound g;
      g.definir("seed", nbt::_l(static_cast<std::int64_t>(*wgs)));
      data.definir("WorldGenSettings", nbt::_c(g));
    }
    if (random) data.definir("RandomSeed", nbt::_l(static_cast<std::int64_t>(*random)));
    nbt::Compound r;
    r.definir("Data", nbt::_c(data));
    return r;
  }
  std::optional<std::string> chave(const std::optional<std::string>& nome) {
    return principal::chave_do_mundo(nome, t.caminho()).chave;
  }
};

TEST_F(Mundos, ChaveDoMundoTabela) {
  level("Teste", nbt::nbt_escrever(raiz(-42, 99)));
  EXPECT_EQ(chave("Teste"), "Teste:-42");
  level("Cru", nbt::nbt_escrever_cru(raiz(std::nullopt, 7)));
  EXPECT_EQ(chave("Cru"), "Cru:7");
  level("Zero", nbt::nbt_escrever(raiz(0, std::nullopt)));
  EXPECT_EQ(chave("Zero"), "Zero:0");
  const std::string inteiro = nbt::nbt_escrever_cru(raiz(5, std::nullopt));
  level("Cortado", inteiro.substr(0, inteiro.size() - 6));
  EXPECT_EQ(chave("Cortado"), "Cortado");
  EXPECT_EQ(chave("Nenhum"), "Nenhum");
  EXPECT_EQ(chave(std::nullopt), std::nullopt);
  EXPECT_EQ(chave(""), std::nullopt);
  // A log's world name that is not one folder name never reaches a file outside the saves.
  level("../Fora", nbt::nbt_escrever(raiz(1, std::nullopt)));
  EXPECT_EQ(chave("../Fora"), "../Fora");
  EXPECT_EQ(principal::chave_do_mundo(std::string("Teste"), std::nullopt).chave, "Teste");
  // A downloaded map's level file built to fill the memory: read automatically at world entry,
  // it gives the name alone instead of stalling or ending the program.
  std::ifstream bomba(std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "nbt" / "bomba.dat", std::ios::binary);
  level("Bomba", std::string((std::istreambuf_iterator<char>(bomba)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(chave("Bomba"), "Bomba");
}

// ---- saves folder and world names

TEST(NomesMundo, NomesENumeros) {
  json cfg = json::object();
  EXPECT_EQ(principal::mundo_nome_para(cfg, 3), "Brovanel #3");
  EXPECT_EQ(principal::mundo_nome_para(json{{"mundo_nome", "Mundo: {n}?"}}, 3), "Mundo 3");
  EXPECT_EQ(principal::mundo_nome_para(json{{"mundo_nome", "Mundo"}}, 1), "Mundo 1");
  EXPECT_EQ(principal::mundo_nome_para(json{{"mundo_nome", " {n}. "}}, 4), "4");
  EXPECT_EQ(principal::mundo_nome_para(json{{"mundo_nome", "{n}-{n}"}}, 2), "2-2");
  EXPECT_EQ(principal::mundo_numero_de(cfg, "Brovanel #007"), 7);
  EXPECT_EQ(principal::mundo_numero_de(cfg, "Brovanel #12  "), 12);
  EXPECT_EQ(principal::mundo_numero_de(cfg, "brovanel #7"), std::nullopt);
  EXPECT_EQ(principal::mundo_numero_de(cfg, "Brovanel #"), std::nullopt);
  EXPECT_EQ(principal::mundo_numero_de(cfg, std::nullopt), std::nullopt);
  EXPECT_EQ(principal::mundo_numero_de(json{{"mundo_nome", "Mundo"}}, "Mundo 12"), 12);
  EXPECT_EQ(principal::mundo_numero_de(json{{"mundo_nome", "W{n}1"}}, "W51"), 5);
  // The prefix is matched literally, never as a pattern.
  EXPECT_EQ(principal::mundo_numero_de(json{{"mundo_nome", "a.b {n}"}}, "axb 3"), std::nullopt);
  EXPECT_EQ(principal::_limpa_nome_pasta("a<b>c:d\"e/f\\g|h?i*j\x01k"), "abcdefghijk");
}

TEST(NomesMundo, ProximoNumeroEPastaSaves) {
  apoio::PastaTemporaria t;
  for (const char* d : {"Brovanel #1", "Brovanel #2", "Brovanel #5", "modelo", "brovanel #7"})
    fs::create_directories(t.caminho() / d);
  std::ofstream(t.caminho() / "Brovanel #9") << "arquivo";
  EXPECT_EQ(principal::mundo_proximo_numero(t.caminho()), 6);
  EXPECT_EQ(principal::mundo_proximo_numero(t.caminho() / "nada"), 1);
  EXPECT_EQ(principal::mundo_pasta_saves(json{{"pasta_saves", "  \"/a b/saves\"  "}}, false), fs::path("/a b/saves"));
}

}  // namespace
