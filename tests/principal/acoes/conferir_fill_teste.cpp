// The fill check: which lines qualify, the query sent and what each kind of reply writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/nucleo/apoio_laco.hpp"
#include "principal/acoes/conferir_fill.hpp"
#include "principal/rodada/motor.hpp"

namespace {

using json = nlohmann::ordered_json;

const std::string SEL_CONFERENCIA = "@e[type=minecraft:marker,tag=tfqabcn3,limit=1]";
const std::string GUARDA = "execute as Streamer01 at @s run ";
const std::string LAVA = "!chunk fill ~ ~-1 ~ ~15 ~-1 ~15 minecraft:lava";

json cfg() {
  return {{"jogador", "Streamer01"},
          {"bloquear_end", false},
          {"stronghold_ao_vivo", false},
          {"raio_stronghold", 128},
          {"zonas_protegidas", json::array()}};
}

struct Saida {
  std::vector<std::string> console, arquivo, diario;
  Saida() {
    principal::definir_saida_motor({[this](std::string_view t) { console.emplace_back(t); },
                                    [this](std::string_view t) { arquivo.emplace_back(t); },
                                    [this](std::string_view tag, std::string_view m, bool flag) {
                                      diario.push_back(std::string(flag ? "!! " : "") + std::string(tag) + " " +
                                                       std::string(m));
                                    }});
    principal::_aviso_conf_limpar();
  }
  ~Saida() { principal::definir_saida_motor({}); }
};

struct Conferencia {
  teste::LacoManual l;
  Saida s;
  std::vector<std::string> enviados;
  std::optional<std::string> resposta;

  void conferir(const std::string& nome, const std::string& linha) {
    principal::EnviarComandoTarefa enviar = [this](std::string c) -> nucleo::awaitable<std::optional<std::string>> {
      enviados.push_back(c);
      co_return resposta;
    };
    auto t = l.iniciar([=] { return principal::_conferir_fill(cfg(), nome, linha, SEL_CONFERENCIA, enviar); });
    l.avancar(0.25);
    ASSERT_TRUE(t.terminou());
    ASSERT_FALSE(t.falha());
  }
};

TEST(ConferirFill, LinhasQueNaoSeConferem) {
  const char* linhas[] = {
      "!chunk fill ~ ~-1 ~ ~15 ~-1 ~15 minecraft:lava replace",    // a mode word
      "!chunk fill 10 ~-1 ~ ~15 ~-1 ~15 minecraft:lava",           // absolute x
      "!chunk fill ~ ~-1 5 ~15 ~-1 ~15 minecraft:lava",            // absolute z
      "! fill ~ ~-1 ~ ~15 ~-1 ~15 minecraft:lava",                 // not at the marker
      "fill ~ ~-1 ~ ~15 ~-1 ~15 minecraft:lava",
      "!CHUNK fill ~ ~-1 ~ ~15 ~-1 ~15 minecraft:lava",
      "!chunk setblock ~ ~-1 ~ minecraft:lava a b c",
      "!chunk fill ~ ~-1 ~ ~15 ~-1 ~15",
  };
  for (const char* linha : linhas) {
    SCOPED_TRACE(linha);
    Conferencia c;
    c.resposta = "Test passed";
    c.conferir("Lava", linha);
    EXPECT_TRUE(c.enviados.empty());
    EXPECT_TRUE(c.s.console.empty() && c.s.arquivo.empty() && c.s.diario.empty());
  }
}

TEST(ConferirFill, RespostasEMensagens) {
  struct Caso {
    std::string linha;
    std::optional<std::string> resposta;
    std::vector<std::string> console, arquivo, diario;
  };
  const std::string ar = "!chunk fill ~ ~ ~ ~15 ~3 ~15 minecraft:air";
  const std::string pedra = "!chunk fill ~ 64 ~ ~15 64 ~15 stone";
  const std::string longa(100, 'x');
  const Caso casos[] = {
      {LAVA, "Test passed", {"   [Lava] CONFIRMADO: o meio da chunk (~-1) virou LAVA."}, {}, {}},
      {ar, "Test passed, count: 1", {"   [Lava] CONFIRMADO: o meio da chunk (~) virou AR (chão apagado)."}, {}, {}},
      {pedra, "PASS and fail", {"   [Lava] CONFIRMADO: o meio da chunk (64) virou stone."}, {}, {}},
      {LAVA,
       "Test failed",
       {"   [Lava] PROBLEMA: o Minecraft diz que o meio da chunk NÃO virou LAVA. Confira a linha 'fill ->' acima "
        "(resposta do jogo) e se você está no Overworld, fora do End e fora de zona protegida (digite 'zonas')."},
       {},
       {"!! ACAO [Lava] o meio da chunk NÃO virou LAVA"}},
      {LAVA, "OK", {}, {}, {}},
      {LAVA, " ok. ", {}, {}, {}},
      {LAVA, "OK 1", {}, {"[Lava] conferência: resposta do jogo 'ok 1' (não deu para confirmar)"}, {}},
      {LAVA, longa, {}, {"[Lava] conferência: resposta do jogo '" + std::string(80, 'x') + "' (não deu para confirmar)"}, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.linha + " <- " + caso.resposta.value_or("(nada)"));
    Conferencia c;
    c.resposta = caso.resposta;
    c.conferir("Lava", caso.linha);
    ASSERT_EQ(c.enviados.size(), 1u);
    EXPECT_EQ(c.s.console, caso.console);
    EXPECT_EQ(c.s.arquivo, caso.arquivo);
    EXPECT_EQ(c.s.diario, caso.diario);
  }
}

TEST(ConferirFill, ConsultaNoMeioDaChunkAtrasDaGuarda) {
  Conferencia c;
  c.resposta = "Test passed";
  c.conferir("Lava", LAVA);
  EXPECT_EQ(c.enviados, std::vector<std::string>{GUARDA + "execute at " + SEL_CONFERENCIA + " if block ~8 ~-1 ~8 minecraft:lava"});
}

TEST(ConferirFill, SemRespostaAvisaUmaVezADezSegundosPorAcao) {
  Conferencia c;
  const std::string aviso =
      "   [Lava] AVISO: o Minecraft não respondeu à conferência. Isso acontece quando você está no End ou dentro de "
      "uma zona protegida (o programa se recusa a mexer no chão ali; digite 'zonas' para ver), ou se o mod não "
      "devolve o resultado deste teste.";
  c.resposta = std::nullopt;
  c.conferir("Lava", LAVA);
  c.l.avancar(5.0);
  c.resposta = "  ";
  c.conferir("Lava", LAVA);  // 5 s later: quiet
  EXPECT_EQ(c.s.console, std::vector<std::string>{aviso});
  c.conferir("Outra", LAVA);  // another action has its own 10 s
  EXPECT_EQ(c.s.console.size(), 2u);
  c.l.avancar(5.0);
  c.resposta = std::nullopt;
  c.conferir("Lava", LAVA);  // 10 s after the first warning
  EXPECT_EQ(c.s.console.size(), 3u);
  EXPECT_EQ(c.s.console.back(), aviso);
  EXPECT_EQ(c.enviados.size(), 4u);
  // The computer's clock set back or forward an hour: still one warning per 10 s of time passed.
  for (const double passo : {-3600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    const std::string nome = passo < 0 ? "Recuo" : "Avanço";
    const std::size_t antes = c.s.console.size();
    c.conferir(nome, LAVA);
    c.l.relogio->acertar_parede(passo);
    c.l.avancar(5.0);
    c.conferir(nome, LAVA);
    EXPECT_EQ(c.s.console.size(), antes + 1);
    c.l.avancar(5.0);
    c.conferir(nome, LAVA);
    EXPECT_EQ(c.s.console.size(), antes + 2);
  }
}

}  // namespace
