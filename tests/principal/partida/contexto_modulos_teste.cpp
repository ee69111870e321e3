// The modules' context as the program builds it: its services read the run state at the moment
// of the call, and the registry loads the program's own modules.
#include <gtest/gtest.h>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "modulos/acoes_plat/acoes_plat.hpp"
#include "modulos/ponte_blocos.hpp"
#include "modulos/servicos_modo.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/jogo/avisos_jogo.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "principal/config/config.hpp"
#include "principal/rodada/state.hpp"

using namespace principal;

class ContextoDosModulos : public teste::AmbienteDiario {};

TEST_F(ContextoDosModulos, ServicosLidosNaHoraDaChamada) {
  auto cfg = std::make_shared<const Json>(Json{{"jogador", "Ana"}});
  CFG().trocar(*cfg);
  State estado([&cfg] { return cfg; }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  PartesModulos partes;
  partes.estado = &estado;
  auto ctx = contexto_modulos(partes);
  // Without the live road and the notices' handler, their services are left out.
  EXPECT_EQ(ctx->servicos.nomes(),
            (std::vector<std::string>{"mc_achar", "mc_exec", "mc_cmd", "zonas_guardar", "mundo_saves", "mod_vantiro", "mc_ok",
                                      "mc_bedrock", "mc_entrou", "pausado", "painel_evento", "pendente_menos", "iniciado",
                                      "live_inicio_t", "live_fim_t", "live_stats", "inicio_t", "aviso_windows", "janela_flutuante_abrir",
                                      "janela_flutuante_vidro", "janela_flutuante_aberta", "janela_flutuante_fechar", "navegador_ok", "mc_mortes",
                                      "presente_imagem", "painel_porta", "blocos_ponte", "mundo_msg", "livepix_repetir"}));
  EXPECT_EQ((*ctx->cfg())["jogador"], "Ana");
  EXPECT_EQ(ctx->dados, DADOS_DIR);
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
  // mc_bedrock: the edition of the settings, read at each call (no Bedrock game is connected here).
  auto* bedrock = ctx->servicos.achar<bool()>("mc_bedrock");
  ASSERT_NE(bedrock, nullptr);
  EXPECT_FALSE((*bedrock)());
  for (const char* ed : {"bedrock", "Bedrock", "BEDROCK"}) {
    cfg = std::make_shared<const Json>(Json{{"jogador", "Ana"}, {"minecraft_edicao", ed}});
    EXPECT_TRUE((*bedrock)()) << ed;
  }
  cfg = std::make_shared<const Json>(Json{{"jogador", "Ana"}, {"minecraft_edicao", "java"}});
  EXPECT_FALSE((*bedrock)());
  EXPECT_EQ((*ctx->servicos.achar<double()>("inicio_t"))(), 0.0);
  EXPECT_EQ((*ctx->servicos.achar<std::optional<int>()>("painel_porta"))(), std::nullopt);

  // The block list's bridge carries the live settings and changes them through the store.
  auto* ponte = ctx->servicos.achar<modulos::ServicoPonteBlocos>("blocos_ponte");
  ASSERT_NE(ponte, nullptr);
  auto p = (*ponte)();
  EXPECT_EQ((*p.cfg)["jogador"], "Ana");
  EXPECT_EQ(p.idiomas_ativos(), (std::vector<std::string>{"pt", "en", "es"}));
  EXPECT_EQ(p.nunca.size(), 20u);
  EXPECT_EQ(p.norm("Pedra  Lisa"), "pedra lisa");
  // A change made inside the caller's own edit keeps only what differs from the default.
  Json c = Json{{"blocos_proibidos", {"tnt"}}, {"padroes_proibidos", Json::array()}};
  p.definir_em(c, "stone", {"nether"}, false);
  p.definir_em(c, "tnt", {"overworld", "nether", "end"}, false);
  EXPECT_EQ(c["blocos_regras"], Json({{"stone", {{"nether", false}}}}));
}

TEST_F(ContextoDosModulos, RegistroComOsModulosDoPrograma) {
  CFG().trocar(Json{{"jogador", "Ana"}, {"bedrock_codigo", "ab12"}});
  State estado([] { return CFG().ler(); }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  PartesModulos partes;
  partes.estado = &estado;
  auto mods = _modulos_iniciar(partes);
  ASSERT_NE(mods, nullptr);
  std::vector<std::string> ids;
  for (const auto& e : mods->itens()) {
    ids.push_back(e.info.id);
    EXPECT_TRUE(e.ativo) << e.info.id << ": " << e.erro;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"acoes_plat", "aleatorio", "atualizacao", "bedrock", "blocos", "chat",
                                           "comandos", "drops", "eventos_plat", "flutuante", "kits", "mod_tikfinity",
                                           "mortes", "mundo_automatico", "overlays", "protecao", "sons",
                                           "streamerbot", "telinha", "tempos"}));
  // The chat modes' services, as the intake finds them, and the saves folder from the setting.
  EXPECT_TRUE(mods->ctx().servicos.achar<modulos::AssinaturaEntender>("drops_entender"));
  EXPECT_TRUE(mods->ctx().servicos.achar<modulos::AssinaturaEnfileirar>("aleatorio_enfileirar"));
  EXPECT_TRUE(mods->ctx().servicos.achar<modulos::AssinaturaEntender>("comandos_entender"));
  EXPECT_TRUE(mods->ctx().servicos.achar<modulos::AssinaturaEnfileirar>("comandos_enfileirar"));
  EXPECT_TRUE(mods->ctx().servicos.achar<nucleo::awaitable<bool>()>("acao_embaralhar_drops"));
  CFG().trocar(Json{{"pasta_saves", "/jogo/saves"}});
  EXPECT_EQ((*mods->ctx().servicos.achar<std::optional<std::string>()>("mundo_saves"))(), "/jogo/saves");
  CFG().trocar(Json{{"jogador", "Ana"}, {"bedrock_codigo", "ab12"}});
  EXPECT_EQ(mods->comandos_so_pc(),
            (std::vector<std::string>{"modulo", "atualizar", "desfazer", "bedrock", "instalarmod", "desfazermod",
                                      "instalarmodvantiro", "desfazermodvantiro", "perfilcurseforge", "entrarmundo",
                                      "streamerbot"}));
  // The update module's part of the panel state, with the running version.
  EXPECT_EQ(mods->estado_painel()["dados"]["atualizacao"]["versao"], "1.50.2");
  const Json e = mods->estado_painel();
  EXPECT_EQ(e["dados"]["bedrock"]["ligado"], false);
  // The unified chat reaches the main program's live start and offers its services.
  EXPECT_EQ(e["dados"]["chat"]["auto"], true);
  EXPECT_NE(mods->ctx().servicos.achar<std::vector<std::string>()>("chat_plataformas"), nullptr);
}

TEST_F(ContextoDosModulos, AcaoDeUmModuloRodaComoADoArquivoDeAcoes) {
  const std::vector<std::string> passos = {"say A", "@opcao 2 Zumbi", "summon zombie", "@opcao 1,5", "say C"};
  Json registro = modulos::acoes_plat::validar(
      Json{{"plataforma", "twitch"}, {"evento", "seguir"}, {"nome", "Novo"}, {"linhas", passos}, {"segurar", 4},
           {"repetir", true}});
  auto doModulo = acao_do_modulo(modulos::acoes_plat::montar_acao(registro));
  std::vector<std::string> arquivo = {"[Twitch: Novo]", "@repetir", "@segurar_fila 4"};
  arquivo.insert(arquivo.end(), passos.begin(), passos.end());
  const auto mapa = acoes_de_linhas(arquivo);
  ASSERT_FALSE(mapa.vazio());
  auto doArquivo = mapa.entradas()[0].second;
  EXPECT_EQ(doModulo->nome, doArquivo->nome);
  EXPECT_EQ(doModulo->linhas, doArquivo->linhas);
  EXPECT_EQ(doModulo->repetir, doArquivo->repetir);
  EXPECT_EQ(doModulo->segurar_fila, doArquivo->segurar_fila);
  ASSERT_EQ(doModulo->opcoes.size(), doArquivo->opcoes.size());
  for (std::size_t i = 0; i < doModulo->opcoes.size(); ++i) {
    EXPECT_EQ(doModulo->opcoes[i].peso, doArquivo->opcoes[i].peso);
    EXPECT_EQ(doModulo->opcoes[i].nome, doArquivo->opcoes[i].nome);
    EXPECT_EQ(doModulo->opcoes[i].linhas, doArquivo->opcoes[i].linhas);
  }
  EXPECT_TRUE(doModulo->apelidos.empty());
}

TEST_F(ContextoDosModulos, ServicosDaPonteDaLiveEDasAcoes) {
  auto cfg = std::make_shared<const Json>(Json{{"jogador", "Ana"}});
  State estado([cfg] { return cfg; }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  AoVivo ao_vivo(estado);
  std::vector<std::string> diario;
  DependenciasAvisos avisos;
  avisos.jogador = [] { return std::string("Ana"); };
  avisos.diario = [&](std::string_view tag, std::string_view t, bool) { diario.push_back(std::string(tag) + " " + std::string(t)); };
  PartesModulos partes;
  partes.estado = &estado;
  partes.ao_vivo = &ao_vivo;
  partes.avisos = &avisos;
  auto ctx = contexto_modulos(partes);
  // A Bedrock notice reaches the game watch through the context.
  MCV().zerar();
  auto* bedrock = ctx->servicos.achar<void(const Json&)>("bedrock_aviso");
  ASSERT_NE(bedrock, nullptr);
  (*bedrock)(Json{{"tipo", "entrou"}});
  EXPECT_EQ(MCV().ler(&DadosMCV::entrou_n), 1);
  EXPECT_EQ(diario, std::vector<std::string>{"MC Minecraft Bedrock conectado (entrou no mundo)"});
  MCV().zerar();
  // No loop recorded: an action from a module thread is not taken.
  auto* rodar = ctx->servicos.achar<bool(const Json&, const std::string&, const std::string&, const std::string&,
                                         long long)>("acao_rodar");
  ASSERT_NE(rodar, nullptr);
  EXPECT_FALSE((*rodar)(Json{{"nome", "Rosa"}, {"linhas", Json::array({"say oi"})}}, "Ana", "ana", "Rosa", 1));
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

// The panel's records reach the modules' listeners as the program plugs them: gifts and follows
// as "evento_tiktok", blocks, actions and donations as "evento_painel"; demo records never.
TEST_F(ContextoDosModulos, RegistrosDoPainelChegamAosModulos) {
  CFG().trocar(Json{{"jogador", "Ana"}});
  State estado([] { return CFG().ler(); }, nullptr, CaminhosRegistros::na_pasta(DADOS_DIR));
  PartesModulos partes;
  partes.estado = &estado;
  auto mods = _modulos_iniciar(partes);
  ASSERT_NE(mods, nullptr);
  std::vector<std::pair<std::string, Json>> vistos;
  for (const char* nome : {"evento_tiktok", "evento_painel"})
    mods->ctx().escutar(nome, [&vistos, nome](const Json& d) { vistos.emplace_back(nome, d); });
  definir_mods(mods);
  modulos_evento_painel = emitir_evento_painel;
  painel_evento("presente", std::nullopt, Json{{"nick", "Bia"}, {"gift", "Rosa"}});
  painel_evento("presente", std::nullopt, Json{{"nick", "Caio"}, {"demo", true}});
  painel_evento("bloco", std::nullopt, Json{{"nick", "Dani"}, {"ok", true}});
  painel_evento("reset", std::nullopt, Json::object());
  definir_mods(nullptr);
  painel_evento("seguir", std::nullopt, Json{{"nick", "Eva"}});  // no registry: nothing, no failure
  modulos_evento_painel.desligar();
  ASSERT_EQ(vistos.size(), 2u);
  EXPECT_EQ(vistos[0].first, "evento_tiktok");
  EXPECT_EQ(vistos[0].second["evento"]["nick"], "Bia");
  EXPECT_EQ(vistos[0].second["evento"]["tipo"], "presente");
  EXPECT_EQ(vistos[1].first, "evento_painel");
  EXPECT_EQ(vistos[1].second["evento"]["nick"], "Dani");
}
