#include "principal/partida/partida_programa.hpp"

#include <cstdlib>

#include "atualizador/atualizador.hpp"
#include "atualizador/transporte.hpp"
#include "atualizador/troca.hpp"
#include "modulos/servicos_modo.hpp"
#include "modulos/tabela.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/webview.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/blocos/recarga_blocos.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/plataformas_live.hpp"
#include "principal/dados_live/resumo_live.hpp"
#include "principal/diagnostico/ambiente_mc.hpp"
#include "principal/diagnostico/reinicio.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/diario_resumo.hpp"
#include "principal/diario/ganchos.hpp"
#include "principal/jogo/avisos_jogo.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/mc/vigias_mc.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/partida/acoes_editor_programa.hpp"
#include "principal/partida/bandeja.hpp"
#include "principal/partida/celular_janelas_programa.hpp"
#include "principal/partida/chave_fabricante.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/partida/dados_live_programa.hpp"
#include "principal/partida/despacho.hpp"
#include "principal/partida/diagnostico_programa.hpp"
#include "principal/partida/ferramentas_programa.hpp"
#include "principal/partida/ligacoes_jogo.hpp"
#include "principal/partida/livepix_programa.hpp"
#include "principal/partida/painel_programa.hpp"
#include "principal/partida/partida.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "principal/partida/relatorios_programa.hpp"
#include "principal/partida/vigia_diario.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "principal/rodada/leitura_chat.hpp"
#include "principal/rodada/state.hpp"
#include "principal/rodada/vigias.hpp"
#include "programa/atualizacao/motor.hpp"
#include "programa/dados/caixa_preta.hpp"
#include "programa/dados/cofre.hpp"
#include "programa/janelas/janela_painel.hpp"
#include "programa/janelas/janela_vidro.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace principal {

std::shared_ptr<const Dicionario>& tabelas_da_partida() {
  static std::shared_ptr<const Dicionario> t;
  return t;
}

namespace {

EstradaAoVivo*& ESTRADA() {
  static EstradaAoVivo* e = nullptr;
  return e;
}

State& estado() { return estrada_do_programa().state(); }

std::shared_ptr<const json> cfg_do_programa() {
  auto c = USO.cfg();
  static const auto vazia = std::make_shared<const json>(json::object());
  return c ? c : vazia;
}

}  // namespace

GanchosState ganchos_do_estado() {
  GanchosState g;
  g.log_file = [](std::string_view t) { log_file(t); };
  g.marcar_reset = [](double t) { PN.reset_ref = t; };
  g.vocabulario.norm = [](std::string_view t) { return norm(t); };
  g.vocabulario.loose_key = [](std::string_view t) { return loose_key(t); };
  g.is_blocked = [](const std::shared_ptr<const Json>& cfg, std::string_view bid) { return is_blocked(cfg, bid); };
  // A mode module's two services, looked up at every comment: a module switched off has none.
  g.servicos_modo = [](std::string_view pre) -> std::optional<ServicosModo> {
    modulos::Registro* r = MODS();
    if (!r) return std::nullopt;
    const std::string p(pre);
    const auto* e = r->ctx().servicos.achar<modulos::AssinaturaEntender>(p + "_entender");
    const auto* f = r->ctx().servicos.achar<modulos::AssinaturaEnfileirar>(p + "_enfileirar");
    if (!e || !f || !*e || !*f) return std::nullopt;
    auto entender = *e;
    return ServicosModo{[entender](const std::string& texto) {
                          modulos::Entendido r = entender(texto);
                          return Entendido{std::move(r.escolha), std::move(r.detalhe), std::move(r.nome)};
                        },
                        *f};
  };
  return g;
}

namespace {

// The game's version, as the first contact or a notice of the companion mod reports it: the block
// lists of its class, rebuilt into the run state when the class changed.
void trocar_versao_mc(const json& versao) {
  State& s = estado();
  definir_versao_mc(
      *s.cfg(), versao,
      [&s](std::shared_ptr<const Dicionario> d) { s.trocar_dicionario(dicionario_de_leitura(*d)); },
      [](const std::string& classe) { versao_comandos(classe); });
}

// The companion mod's notices reach the loop one at a time, in arrival order.
void ouvir_o_mod(std::shared_ptr<ClienteMod> cli) {
  auto ouvinte = ouvinte_do_cliente(cli);
  if (!ouvinte) return;
  modvt_ouvir(std::move(ouvinte), [](const json& aviso) {
    nucleo::postar_no_loop([aviso] { modvt_aviso(aviso, avisos_do_programa()); });
  });
}

}  // namespace

// ---- the program-wide hooks

void ligar_programa(const std::vector<std::string>& args) {
  // Done by the start-up already; here too, so the composition alone leaves no hook unplugged.
  nomear_threads_no_sistema();
  // The roads of the command line.
  auto& e = ESTRADAS();
  e.rodar_main = rodar_partida_no_laco;
  e.autoteste = autoteste_do_programa;
  e.instalar_mod_corrigido = instalar_mod_corrigido;
  e.pedir_administrador = [args] { return pedir_administrador_do_programa(args); };
  e.ir_para_segundo_plano = [args] { return ir_para_segundo_plano_do_programa(args); };
  // The own windows: each runs in a process of its own; the restart asks open ones to close.
  e.janela_painel = programa::janela_painel::executar;
  e.janela_vidro = programa::janela_vidro::executar;
  fechar_janelas.ligar(programa::janela_painel::fechar_janelas);
  // Failures of threads, tasks and guarded tasks reach the diary.
  ligar_relatos_de_falha();
  // The panel's gift, follow, block, action and donation records reach the modules' listeners.
  modulos_evento_painel = emitir_evento_painel;
  // The diary's neighbours: the black box the start of the process opened, the tray, the guard.
  GANCHOS.caixa_marcar = [](std::string_view tipo, const json& campos) {
    programa::CaixaPreta* caixa = caixa_preta_da_partida();
    if (!caixa) return;
    std::vector<programa::CaixaPreta::Campo> c;
    for (auto it = campos.begin(); it != campos.end(); ++it) c.emplace_back(it.key(), it.value());
    caixa->marcar(tipo, c);
  };
  GANCHOS.caixa_salvar = [] {
    if (programa::CaixaPreta* caixa = caixa_preta_da_partida()) caixa->salvar();
  };
  GANCHOS.bandeja_parar = bandeja_parar;
  GANCHOS.guard_prefix = [](const json& cfg) { return guard_prefix(cfg); };
  // The vault reports into the diary, and none of its secrets is ever written there.
  programa::aviso_cofre.ligar(aviso_do_cofre);
  programa::segredos_do_cofre.ligar(registrar_segredos_do_cofre);
  // Deaths the scoreboard shows count in the game watch until the game-log watch counts them.
  morte_vista_no_placar.ligar([] { contar_morte_do_placar(); });
  // The companion mod's notices are read through its real client.
  ouvinte_do_cliente.ligar(ouvinte_do_mod);
  // Items take their Portuguese and Spanish names from the language files the block vocabulary reads.
  programa::drops_logica::lingua_dos_itens.ligar(
      [](std::string_view codigo) { return arquivo_lingua(*CFG().ler(), codigo); });
  // The Commands mode builds its lines for the game version the mod reported.
  versao_comandos.ligar([](const std::string& classe) { programa::comandos_logica::VERSAO().escrever(classe); });
  // The game channel asks the protection module, through the registry, at every command.
  servicos_protecao.ligar([] {
    // Asked at every command. Once the modules' table is frozen its entries never change, so each
    // thread looks them up once per registry.
    struct Memo {
      modulos::Registro* r = nullptr;
      std::uint64_t geracao = 0;
      std::shared_ptr<const ServicosProtecao> s;
    };
    thread_local Memo memo;
    const std::uint64_t geracao = mods_geracao();
    modulos::Registro* r = MODS();
    if (!r) return std::shared_ptr<const ServicosProtecao>();
    if (memo.r == r && memo.geracao == geracao) return memo.s;
    auto s = std::make_shared<const ServicosProtecao>(servicos_protecao_de(r->ctx().servicos));
    if (r->ctx().congelado()) memo = Memo{r, geracao, s};
    return s;
  });
  // The live data and the panel state: the error board, the close of a live, the snapshot.
  GANCHOS.resumo_fechar = [](std::optional<double> agora) { resumo_fechar(agora); };
  ligar_dados_live();
  // The panel's own hooks (command runner, module bridge) are plugged from the start, so the panel
  // state's self-test finds them whether or not a panel server runs.
  ligar_ganchos_do_painel();
  // The phone access and the panel's windows: the phone server, the window and link routes.
  ligar_celular_janelas();
  // The actions editor: the panel's editor routes and the first Bedrock list.
  ligar_acoes_editor();
  // The diagnostics: crash watch, live report, restart, fall report, hotkeys.
  ligar_diagnostico();
  // The desk tools: hotkey rules and registrar, the action wizard, the ready-made actions.
  ligar_ferramentas();
  // A connected Bedrock game takes the companion mod's place in the game channel and the cage.
  ligar_jogo_bedrock();
  // LivePix: the road's actions, the modules' event, the panel's routes.
  ligar_livepix();
  // The live summary, the lists of lives and the error reports.
  ligar_relatorios();
  // The key every update must be sealed with, as this build was configured.
  programa::atualizacao::chave_do_fabricante.ligar(chave_publica_da_compilacao);
  // The update engine: checks, installs and undoes for the update module; the life signal of a
  // version it installed, given once the panel is up.
  programa::atualizacao::motor_atualizacao.ligar(atualizador::motor_do_programa);
  confirmar_atualizacao.ligar([](const std::string& versao) { return atualizador::confirmar_atualizacao(versao); });
#ifdef VANTIRO_REDE_TESTE
  // Tests serve updates over HTTPS with a certificate authority of their own.
  if (const char* ca = std::getenv("QZV_ATUALIZACAO_CA"); ca && *ca) atualizador::usar_autoridade(ca);
#ifdef _WIN32
  // Tests register a stand-in web view runtime below a registry key of their own, never over the
  // computer's.
  if (const char* chave = std::getenv("QZV_WEBVIEW2_REGISTRO"); chave && *chave)
    plataforma::webview::procurar_runtime_sob(chave);
#endif
#endif
}

// ---- the services, in start-up order

EstradaAoVivo& estrada_do_programa() {
  // Made once and never destroyed: its tasks and threads may still reach it while the process ends.
  EstradaAoVivo*& estrada = ESTRADA();
  if (!estrada) {
    FontesEstrada f;
    f.cfg = cfg_do_programa;
    if (!tabelas_da_partida()) dicionario_da_partida(*cfg_do_programa(), &tabelas_da_partida());
    f.dicionario = tabelas_da_partida();
    f.pasta_dados = DADOS_DIR;
    f.arquivo_acoes = ACOES_PATH;
    f.arquivo_acoes_bedrock = ACOES_BEDROCK_PATH;
    f.ganchos_state = ganchos_do_estado();
    estrada = new EstradaAoVivo(std::move(f));
  }
  return *estrada;
}

State* estado_da_partida() { return ESTRADA() ? &ESTRADA()->state() : nullptr; }

const DependenciasAvisos& avisos_do_programa() {
  static const DependenciasAvisos d = [] {
    DependenciasAvisos r;
    r.jogador = [] {
      auto c = CFG().ler();
      auto it = c->find("jogador");
      return it == c->end() || it->is_null() ? std::string()
                                              : it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
    };
    r.diario = [](std::string_view tag, std::string_view t, bool flag) { diario(tag, t, flag); };
    r.definir_versao_mc = trocar_versao_mc;
    return r;
  }();
  return d;
}

DependenciasInicio dependencias_inicio() {
  DependenciasInicio d;
  d.nick_pendente = [] { return SETUP.nick(); };
  d.definir_versao_mc = [](const std::string& versao) { trocar_versao_mc(json(versao)); };
  d.modvt_ouvir = ouvir_o_mod;
  return d;
}

FontesVigiaDiario fontes_vigia_diario() {
  FontesVigiaDiario f;
  f.ws_ok = [] { return estado().ws_ok; };
  f.last_msg_t = [] { return estado().last_msg_t; };
  f.live_ativo = [] { return LIVE.ativo.load(); };
  f.problemas_sujos = [] { return reg_sujo(); };
  f.diario = [](std::string_view tag, std::string_view texto, bool flag) { diario(tag, texto, flag); };
  f.diario_resumo = [] { diario_resumo(); };
  f.escrever_problemas = [] { escrever_problemas(); };
  // The live report is the game watch's: its hook stays the one in GANCHOS.
  f.escrever_relatorio = [] { GANCHOS.escrever_relatorio(false); };
  f.card_vigia_plataformas.ligar(card_vigia_plataformas);
  return f;
}



}  // namespace principal
