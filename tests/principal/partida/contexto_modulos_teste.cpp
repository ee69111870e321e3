// The modules' context: its services read the run state at the moment of the call.
#include <gtest/gtest.h>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/jogo/avisos_jogo.hpp"
#include "principal/rodada/state.hpp"

using namespace principal;

class ContextoDosModulos : public teste::AmbienteDiario {};

TEST_F(ContextoDosModulos, ServicosLidosNaHoraDaChamada) {
  auto cfg = std::make_shared<const Json>(Json{{"jogador", "Ana"}});
  State estado([cfg] { return cfg; }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  AoVivo ao_vivo(estado);
  DependenciasAvisos avisos;
  auto ctx = contexto_modulos(estado, ao_vivo, avisos);
  EXPECT_EQ(ctx->servicos.nomes(),
            (std::vector<std::string>{"mc_exec", "mc_cmd", "bedrock_aviso", "mod_vantiro", "mc_ok", "mc_entrou",
                                      "pausado", "painel_evento", "pendente_menos", "iniciado", "live_inicio_t",
                                      "inicio_t", "aviso_windows", "mc_mortes", "mc_achar", "acao_rodar",
                                      "presente_imagem", "painel_porta"}));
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
  EXPECT_FALSE(_modulos_iniciar(estado, ao_vivo, avisos));  // no module registry in this build
}

TEST_F(ContextoDosModulos, ServicosDaPonteDaLiveEDasAcoes) {
  auto cfg = std::make_shared<const Json>(Json{{"jogador", "Ana"}});
  State estado([cfg] { return cfg; }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  AoVivo ao_vivo(estado);
  std::vector<std::string> diario;
  DependenciasAvisos avisos;
  avisos.jogador = [] { return std::string("Ana"); };
  avisos.diario = [&](std::string_view tag, std::string_view t, bool) { diario.push_back(std::string(tag) + " " + std::string(t)); };
  auto ctx = contexto_modulos(estado, ao_vivo, avisos);
  // A Bedrock notice reaches the game watch through the context.
  MCV().zerar();
  auto* bedrock = ctx->servicos.achar<void(Json)>("bedrock_aviso");
  ASSERT_NE(bedrock, nullptr);
  (*bedrock)(Json{{"tipo", "entrou"}});
  EXPECT_EQ(MCV().ler(&DadosMCV::entrou_n), 1);
  EXPECT_EQ(diario, std::vector<std::string>{"MC Minecraft Bedrock conectado (entrou no mundo)"});
  MCV().zerar();
  // No loop recorded: an action from a module thread is not taken.
  auto* rodar = ctx->servicos.achar<bool(std::shared_ptr<const Acao>, std::string, std::string, std::string, long long)>(
      "acao_rodar");
  ASSERT_NE(rodar, nullptr);
  EXPECT_FALSE((*rodar)(std::make_shared<const Acao>(), "Ana", "ana", "Rosa", 1));
  // The live's start only while a live is on.
  auto* inicio = ctx->servicos.achar<double()>("live_inicio_t");
  ASSERT_NE(inicio, nullptr);
  LIVE.ativo = false;
  LIVE.definir_inicio(1000.0);
  EXPECT_EQ((*inicio)(), 0.0);
  LIVE.ativo = true;
  EXPECT_EQ((*inicio)(), 1000.0);
  LIVE.ativo = false;
  LIVE.definir_inicio(std::nullopt);
}
