// The modules' context: its services read the run state at the moment of the call.
#include <gtest/gtest.h>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/rodada/state.hpp"

using namespace principal;

class ContextoDosModulos : public teste::AmbienteDiario {};

TEST_F(ContextoDosModulos, ServicosLidosNaHoraDaChamada) {
  auto cfg = std::make_shared<const Json>(Json{{"jogador", "Ana"}});
  State estado([cfg] { return cfg; }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  auto ctx = contexto_modulos(estado);
  EXPECT_EQ(ctx->servicos.nomes(),
            (std::vector<std::string>{"mc_exec", "mc_cmd", "mc_ok", "mc_entrou", "pausado", "pendente_menos",
                                      "iniciado", "inicio_t", "aviso_windows", "mc_mortes", "mc_achar", "painel_porta"}));
  EXPECT_EQ((*ctx->cfg())["jogador"], "Ana");
  // Looked up by name and signature: another signature is not the service.
  EXPECT_EQ(ctx->servicos.achar<int()>("pausado"), nullptr);
  EXPECT_EQ(ctx->servicos.achar<bool()>("nao_existe"), nullptr);
  auto* pausado = ctx->servicos.achar<bool()>("pausado");
  ASSERT_NE(pausado, nullptr);
  EXPECT_FALSE((*pausado)());
  estado.paused = true;
  EXPECT_TRUE((*pausado)());
  // pendente_menos: 3 → 2, 0 stays 0, a viewer without an entry gets 0.
  auto* menos = ctx->servicos.achar<void(std::string)>("pendente_menos");
  ASSERT_NE(menos, nullptr);
  estado.pending["ana"] = 3;
  estado.pending["bia"] = 0;
  (*menos)("ana");
  (*menos)("bia");
  (*menos)("cris");
  EXPECT_EQ(estado.pending["ana"], 2);
  EXPECT_EQ(estado.pending["bia"], 0);
  ASSERT_TRUE(estado.pending.count("cris"));
  EXPECT_EQ(estado.pending["cris"], 0);
  // mc_ok: never answered → false; answered and not away → true; away → false.
  auto* ok = ctx->servicos.achar<bool()>("mc_ok");
  ASSERT_NE(ok, nullptr);
  MCV().zerar();
  EXPECT_FALSE((*ok)());
  MCV().por(&DadosMCV::ja_respondeu, true);
  EXPECT_TRUE((*ok)());
  MCV().por(&DadosMCV::fora_desde, 5.0);
  EXPECT_FALSE((*ok)());
  MCV().zerar();
  EXPECT_EQ((*ctx->servicos.achar<double()>("inicio_t"))(), 0.0);
  EXPECT_EQ((*ctx->servicos.achar<std::optional<int>()>("painel_porta"))(), std::nullopt);
  EXPECT_FALSE(_modulos_iniciar(estado));  // no module registry in this build
}
