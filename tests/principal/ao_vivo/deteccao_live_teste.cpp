// The live told from TikFinity's messages: its start and end lines, the silence and link checks,
// the viewer and like numbers; and the panel records that a replay from the panel finds.
#include <gtest/gtest.h>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/ao_vivo/deteccao_live.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/dados_live/numeros_live.hpp"
#include "principal/diario/pedidos.hpp"
#include "principal/rodada/state.hpp"
#include "tests/principal/apoio/ao_vivo_apoio.hpp"

namespace {

using json = nlohmann::ordered_json;
using namespace principal;

class Live : public teste::AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    LIVE.definir_t(std::nullopt);
    LIVE.definir_inicio(std::nullopt);
    PN.espectadores = PainelEstado::SEM_NUMERO;
    PN.curtidas = PainelEstado::SEM_NUMERO;
    GANCHOS.resumo_comecar = [this](double t) { resumo.push_back("comecar " + std::to_string(static_cast<long long>(t))); };
    GANCHOS.resumo_fechar = [this](std::optional<double> t) {
      resumo.push_back("fechar " + std::to_string(static_cast<long long>(t.value_or(0))));
    };
    GANCHOS.resumo_numero = [this](std::string_view q, long long n) { resumo.push_back(std::string(q) + " " + std::to_string(n)); };
  }
  // Time passes: both clocks move together.
  void passar(double segundos) {
    agora += segundos;
    mono += segundos;
  }
  std::vector<std::string> resumo;
};

TEST_F(Live, ComecaComEventoDaLiveETerminaPorAvisoSilencioOuConexao) {
  live_evento("streamend");  // nothing on: nothing happens
  live_evento("connected");
  EXPECT_FALSE(LIVE.ativo);
  PN.n_presentes = 4;
  PN.espectadores = 99;
  live_evento("roomuser");
  EXPECT_TRUE(LIVE.ativo);
  EXPECT_EQ(LIVE.inicio(), teste::T_BASE);
  EXPECT_EQ(LIVE.base().first, 4);
  EXPECT_EQ(PN.espectadores, PainelEstado::SEM_NUMERO);  // an earlier live's numbers are gone
  passar(30);
  live_evento("gift");
  EXPECT_EQ(LIVE.t(), teste::T_BASE + 30);
  EXPECT_EQ(live_atual().second, 30.0);
  // 120 s after the last live event it is still on; a moment later the check ends it.
  passar(120);
  EXPECT_TRUE(live_atual().first);
  passar(0.5);
  EXPECT_FALSE(live_atual().first);
  EXPECT_FALSE(live_atual().first);  // ended once
  // TikFinity announces the end; a state whose link is down ends it too.
  live_evento("like");
  passar(2550);
  live_evento("live_end");
  live_evento("chat");
  State st([] { return std::make_shared<const json>(json::object()); }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  st.ws_ok = true;
  EXPECT_TRUE(live_atual(&st).first);
  st.ws_ok = false;
  EXPECT_FALSE(live_atual(&st).first);
  auto c = corpo();
  EXPECT_NE(c.find("LIVE        ENTROU AO VIVO: chegaram eventos da live\n"), std::string::npos) << c;
  EXPECT_NE(c.find("SAIU DA LIVE (120 s sem nenhum evento da live); ficou 2.5 min ao vivo\n"), std::string::npos) << c;
  EXPECT_NE(c.find("SAIU DA LIVE (o TikFinity avisou que a live acabou); ficou 42.5 min ao vivo\n"), std::string::npos) << c;
  EXPECT_NE(c.find("SAIU DA LIVE (o TikFinity desconectou); ficou 0.0 min ao vivo\n"), std::string::npos) << c;
  const long long t = static_cast<long long>(teste::T_BASE);
  EXPECT_EQ(resumo, (std::vector<std::string>{"comecar " + std::to_string(t), "fechar " + std::to_string(t + 30),
                                              "comecar " + std::to_string(t + 150),
                                              "fechar " + std::to_string(t + 150),
                                              "comecar " + std::to_string(t + 2700),
                                              "fechar " + std::to_string(t + 2700)}));
}

// The computer's clock set forward or back during a live: the live stays on while its events
// come, ends 120 s after the last one as time passes, and its length is the time that passed.
TEST_F(Live, AcertarAHoraDoComputadorNaoEncerraNemSeguraALive) {
  live_evento("roomuser");
  passar(10);
  live_evento("gift");
  agora += 3600;  // set forward: the last event was 0 s ago, not an hour
  EXPECT_TRUE(live_atual().first);
  passar(60);
  EXPECT_TRUE(live_atual().first);
  EXPECT_EQ(live_atual().second, 70.0);
  EXPECT_EQ(live_stats()["ha"], 70);
  agora -= 7200;  // set back: the silence still ends it 120 s after the last event
  passar(60.5);
  EXPECT_FALSE(live_atual().first);
  EXPECT_NE(corpo().find("SAIU DA LIVE (120 s sem nenhum evento da live); ficou 2.2 min ao vivo\n"), std::string::npos)
      << corpo();
}

TEST_F(Live, NumerosDeEspectadoresECurtidas) {
  live_numeros("roomuser", json{{"viewerCount", "abc"}, {"total", 50}});  // only the first value found counts
  EXPECT_EQ(PN.espectadores, PainelEstado::SEM_NUMERO);
  live_numeros("roomuser", json{{"user", json{{"viewers", " 120 "}}}});
  live_numeros("roomuser", json{{"viewerCount", 80}});
  EXPECT_EQ(PN.espectadores, 80);
  live_numeros("like", json{{"likeCount", 5}});
  live_numeros("like", json{{"totalLikeCount", 3}});  // never goes down
  live_numeros("like", json{{"totalLikeCount", 40}, {"likeCount", 7}});
  live_numeros("like", json{{"likeCount", true}});
  EXPECT_EQ(PN.curtidas, 40);
  auto c = corpo();
  EXPECT_NE(c.find("ESPECTADORES TikTok: 120 espectadores (primeiro número da live; o contador do OBS já usa)\n"),
            std::string::npos)
      << c;
  EXPECT_EQ(c.find("TikTok: 80"), std::string::npos);
  EXPECT_EQ(resumo, (std::vector<std::string>{"espectadores 120", "espectadores 80", "curtidas 5", "curtidas 5",
                                              "curtidas 40", "curtidas 40"}));
}

TEST(IntOuNone, SoInteirosNaoNegativos) {
  struct Caso {
    json v;
    std::optional<long long> n;
  };
  const std::vector<Caso> casos = {{true, std::nullopt},  {12, 12},          {12.9, 12},
                                   {-1, std::nullopt},    {1e12, std::nullopt}, {" 007 ", 7},
                                   {"1.234", std::nullopt}, {"+3", std::nullopt}, {"", std::nullopt},
                                   {"1234567890123", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& c : casos) EXPECT_EQ(_int_ou_none(c.v), c.n) << c.v.dump();
}

// The router over the program's own panel records: a gift recorded in "Ao vivo", marked with its
// action's outcome, found again by the panel's replay, and each run in the request timeline.
TEST(PainelDoPrograma, RefazerAchaOPresenteNasColunasDoPainel) {
  teste::LacoManual lm;
  teste_state::Ambiente amb;
  auto st = amb.state();
  {
    std::lock_guard lk(PN.PN_LOCK);
    PN.eventos = json::array();
    PN.por_ev = json::object();
  }
  ped_limpar();
  std::vector<std::string> corridas;
  GanchosAoVivo g;
  g.find_action = [](const std::string& chave, std::optional<double>) -> AcaoRef {
    return chave == "Rosa" ? teste::acao_de("Rosa", json{{"linhas", {"say oi"}}}) : nullptr;
  };
  g.corpo_acao = [&](const AcaoRef&, const std::string& nick, const std::string&, const std::string& gift,
                     long long repeat, long long, std::shared_ptr<Relatorio>) -> nucleo::awaitable<JsonAV> {
    corridas.push_back(nick + " " + gift + " x" + std::to_string(repeat));
    co_return JsonAV(true);
  };
  AoVivo av(*st, std::move(g));
  lm.no_laco([&] {
    av.handle_message(teste::registro("gift", json{{"uniqueId", "ana"}, {"nickname", "Ana"}, {"giftName", "Rosa"},
                                                   {"repeatCount", 2}, {"diamondCount", 1}}));
  });
  lm.avancar(1);
  ASSERT_EQ(corridas, std::vector<std::string>{"Ana Rosa x2"});
  long long id = 0;
  {
    std::lock_guard lk(PN.PN_LOCK);
    ASSERT_EQ(PN.eventos.size(), 1u);
    const auto& r = PN.eventos[0];
    EXPECT_EQ(r["tipo"], "presente");
    EXPECT_EQ(r["raw"], "Rosa");
    EXPECT_EQ(r["acao_ok"], true);
    id = r["id"].get<long long>();
  }
  lm.no_laco([&] { av.refazer_evento(id); });
  lm.avancar(1);
  EXPECT_EQ(corridas, (std::vector<std::string>{"Ana Rosa x2", "Ana Rosa x2"}));
  auto ped = PED();
  ASSERT_EQ(ped.size(), 2u);
  EXPECT_EQ(ped[0]->tipo, "ACAO");
  EXPECT_EQ(ped[0]->nome, "Rosa");
  EXPECT_EQ(ped[0]->quem, "Ana");
  EXPECT_EQ(ped[1]->ok, (std::variant<bool, std::string>(true)));
  EXPECT_TRUE(ped[1]->t1.has_value());
}

}  // namespace
