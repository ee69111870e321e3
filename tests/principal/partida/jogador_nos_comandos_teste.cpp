// A player name with a blank ("Ana Maria", a Bedrock gamertag) reaches the game only between
// quotes: every builder of a command that names the player is driven with such a name, and each
// place the name appears must be quoted.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "pares/mod_jogo.hpp"
#include "principal/acoes/anuncio_presente.hpp"
#include "principal/acoes/linha_acao.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/comemoracoes/avisos.hpp"
#include "principal/comemoracoes/barras.hpp"
#include "principal/comemoracoes/decoracao.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "principal/rodada/vigias.hpp"
#include "tests/principal/apoio/apoio_celebracao.hpp"
#include "tests/principal/apoio/apoio_state.hpp"

namespace {

using json = nlohmann::ordered_json;

const std::string NOME = "Ana Maria";

// Every command names the player somewhere, and always as "Ana Maria" with its quotes.
void conferir(const std::vector<std::string>& cmds, const std::string& onde) {
  SCOPED_TRACE(onde);
  ASSERT_FALSE(cmds.empty());
  std::size_t vezes = 0;
  for (const auto& c : cmds)
    for (auto p = c.find(NOME); p != std::string::npos; p = c.find(NOME, p + 1)) {
      ++vezes;
      const bool aspas = p > 0 && c[p - 1] == '"' && p + NOME.size() < c.size() && c[p + NOME.size()] == '"';
      EXPECT_TRUE(aspas) << c;
    }
  EXPECT_GT(vezes, 0u) << "nenhum comando nomeou o jogador";
}

std::vector<std::string> com(const std::vector<std::string>& cmds, const std::string& trecho) {
  std::vector<std::string> r;
  for (const auto& c : cmds)
    if (c.find(trecho) != std::string::npos) r.push_back(c);
  return r;
}

TEST(JogadorNosComandos, ConstrutoresDiretos) {
  const json cfg = {{"jogador", NOME}};
  conferir(principal::montar_anuncio_presente(cfg, "fulano", "Rosa", 2).comandos, "anúncio do presente");
  conferir({principal::fill_placeholders(cfg, "give {jogador} stone 1", "n", "u", "g", 1, 1, "", 1),
            principal::fill_placeholders(cfg, "tp PLAYERNAME ~ ~1 ~", "n", "u", "g", 1, 1, "", 1)},
           "{jogador} das ações");
  conferir(principal::build_kit_commands(cfg), "kit");
  conferir(principal::build_marker_commands(cfg), "marcador");
  conferir({principal::guarded(cfg, "say oi")}, "guarda");
  auto an = principal::build_announce_commands(cfg, "fulano", "pedra");
  std::vector<std::string> todos = an.rest;
  for (auto& e : an.stages) todos.insert(todos.end(), e.begin(), e.end());
  conferir(todos, "anúncio do bloco");

  std::vector<std::string> sondas;
  principal::jogador_dimensao(cfg, [&](const std::string& c) -> std::optional<std::string> {
    sondas.push_back(c);
    return "Ana Maria has the following entity data: \"minecraft:the_nether\"";
  });
  conferir(sondas, "sonda da dimensão");
}

// A name that is no valid name (a hand-edited or restored setting) never reaches a command, in
// whole or in part: each builder names the placeholder, which is nobody, in its place.
TEST(JogadorNosComandos, NomeInvalidoViraNinguem) {
  for (const std::string ruim : {"a\"b", "Ana\nMaria", "x] @e[", "Ana  Maria", "Ana\u00a0Maria"}) {
    SCOPED_TRACE(ruim);
    const json cfg = {{"jogador", ruim}};
    std::vector<std::string> cmds = principal::montar_anuncio_presente(cfg, "fulano", "Rosa", 2).comandos;
    const std::string tp = principal::fill_placeholders(cfg, "tp {jogador} ~ ~10 ~", "n", "u", "g", 1, 1, "", 1);
    cmds.push_back(tp);
    for (auto& c : principal::build_kit_commands(cfg)) cmds.push_back(c);
    for (auto& c : principal::build_marker_commands(cfg)) cmds.push_back(c);
    cmds.push_back(principal::guarded(cfg, "say oi"));
    std::vector<std::string> sondas;
    principal::jogador_dimensao(cfg, [&](const std::string& c) -> std::optional<std::string> {
      sondas.push_back(c);
      return std::nullopt;
    });
    cmds.insert(cmds.end(), sondas.begin(), sondas.end());
    for (const auto& c : cmds) EXPECT_EQ(c.find(ruim), std::string::npos) << c;
    EXPECT_EQ(cmds[0].rfind("tellraw SEU_NICK_AQUI ", 0), 0u) << cmds[0];
    EXPECT_EQ(tp, "tp SEU_NICK_AQUI ~ ~10 ~");
    ASSERT_FALSE(sondas.empty());
    EXPECT_EQ(sondas[0], "data get entity SEU_NICK_AQUI Dimension");
  }
}

TEST(JogadorNosComandos, AvisosTitulosBarrasEFoguetes) {
  pares::ModJogo mod;
  teste::ExecutorGravador ex;
  teste::LacoManual m;
  principal::_barras_esquecer();
  auto cfg = std::make_shared<json>(json{{"minecraft_api", mod.base()},
                                         {"jogador", NOME},
                                         {"aviso_seguir_presente", "topo"},
                                         {"segundos_aviso_topo", 1},
                                         {"foguetes_seguir", 1}});
  teste::rodar(m, [p = teste::palco_de(cfg)]() -> nucleo::awaitable<void> {
    co_await principal::announce_follow(p, "fulano");
  });
  auto c = *cfg;
  teste::rodar(m, [c]() -> nucleo::awaitable<void> {
    co_await principal::mostrar_titulo(std::make_shared<const json>(c), "{\"text\": \"T\"}", "{\"text\": \"S\"}");
  });
  principal::_barras_esquecer();
  const auto enviados = ex.textos();
  conferir(com(enviados, "tellraw"), "agradecimento de seguir");
  conferir(com(enviados, "playsound"), "som de seguir");
  conferir(com(enviados, "firework_rocket"), "foguetes");
  conferir(com(enviados, "title "), "títulos");
  conferir(com(mod.textos(), "players"), "barra do topo");
}

TEST(JogadorNosComandos, TituloDoInicioDaRodada) {
  pares::ModJogo mod;
  nucleo::Laco laco;
  std::atomic<bool> iniciado{false}, iniciando{false};
  double t = 0, t_mono = 0;
  std::string motivo;
  auto cfg = std::make_shared<const json>(json{{"minecraft_api", mod.base()}, {"jogador", NOME}});
  principal::AlvoInicio alvo{iniciado, iniciando, t, t_mono, motivo, [cfg] { return cfg; }, {}};
  principal::DependenciasInicio d;
  d.log = [](std::string_view) {};
  d.diario = [](std::string_view, std::string_view) {};
  d.nick_pendente = [] { return false; };
  d.definir_versao_mc = [](const std::string&) {};
  ASSERT_TRUE(nucleo::rodar_ate(laco, principal::iniciar_agora(alvo, "painel", d)));
  conferir(com(mod.textos(), "title "), "título do início");
}

// The keepers run forever: each is driven until it has sent its commands naming the player.
TEST(JogadorNosComandos, VigiasDeAmbienteMorteECaes) {
  pares::ModJogo mod;
  teste::LacoManual m;
  teste_state::Ambiente amb;
  amb.mudar([&](json& c) {
    c["minecraft_api"] = mod.base();
    c["jogador"] = NOME;
    c["visao_noturna_sempre"] = true;
    c["limpar_fila_ao_morrer"] = true;
    c["caes_seguem"] = true;
  });
  auto state = amb.state();
  using Vigia = nucleo::awaitable<void> (*)(principal::State&);
  const std::pair<const char*, Vigia> vigias[] = {
      {"effect give", principal::manter_ambiente},
      {"scoreboard players get", principal::vigia_morte},
      {"run tp @s", principal::vigia_caes},
  };
  for (const auto& par : vigias) {
    // Named copies: clang 14 cannot capture a structured binding.
    const char* trecho = par.first;
    Vigia vigia = par.second;
    SCOPED_TRACE(trecho);
    mod.limpar();
    auto* s = state.get();
    nucleo::Tarefa t = m.iniciar([s, vigia]() { return vigia(*s); });
    teste::conduzir(m, [&] { return com(mod.textos(), trecho).size() >= 1; });
    t.cancelar();
    teste::conduzir(m, [&] { return t.terminou(); });
    conferir(com(mod.textos(), NOME), trecho);
  }
}

}  // namespace
