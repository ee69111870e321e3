#include "principal/partida/partida_programa.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "nucleo/saida.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processos.hpp"
#include "principal/acoes/corpo_acao.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/acoes/vigia_catalogo.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/config/config.hpp"
#include "principal/config/nick.hpp"
#include "principal/console/comandos.hpp"
#include "principal/console/console.hpp"
#include "principal/dados_live/card.hpp"
#include "principal/dados_live/reset_fila.hpp"
#include "principal/diario/cabecalho.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/fechamento.hpp"
#include "principal/diario/ganchos.hpp"
#include "principal/jogo/zonas.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/mundo/stronghold.hpp"
#include "principal/painel/partida_painel.hpp"
#include "principal/partida/acoes_editor_programa.hpp"
#include "principal/partida/bandeja.hpp"
#include "principal/partida/celular_janelas_programa.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/partida/despacho.hpp"
#include "principal/partida/diagnostico_programa.hpp"
#include "principal/partida/ferramentas_programa.hpp"
#include "principal/partida/instancia_unica.hpp"
#include "principal/partida/ligacoes_jogo.hpp"
#include "principal/partida/livepix_programa.hpp"
#include "principal/partida/mesa_programa.hpp"
#include "principal/partida/painel_programa.hpp"
#include "principal/partida/partida.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "principal/partida/relatorios_programa.hpp"
#include "principal/partida/vigia_diario.hpp"
#include "principal/partida/vigia_travou.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "programa/dados/cofre.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace principal {
namespace {

// The running loop as the freeze watchdog reaches it; closed before the loop goes away.
AlcanceLaco*& ALCANCE() {
  static AlcanceLaco* a = nullptr;
  return a;
}

std::optional<std::string> tirar_env(const std::string& nome) {
  const char* v = std::getenv(nome.c_str());
  if (!v) return std::nullopt;
  std::string valor = v;
  plataforma::remover_variavel(nome);
  return valor;
}

State& estado() { return estrada_do_programa().state(); }

AlvoInicio alvo_da_rodada() {
  State& s = estado();
  return {s.iniciado, s.iniciando, s.inicio_t, s.inicio_mono, s.motivo_reinicio, [] { return CFG().ler(); },
          [&s] {
            if (s.inicio) s.inicio->definir();
          }};
}

// ---- the long-running tasks of this build, in the table's order

void tarefas_desde_abertura(std::vector<TarefaLonga>& t) {
  tarefas_diagnostico(t);
  FontesVigiaDiario f = fontes_vigia_diario();
  t.push_back({"vigia_diario", [f] { return vigia_diario(f); }, false});
  t.push_back({"painel_loop", [] { return painel_loop([] { return foto_minima(&estado(), *CFG().ler()); }); },
               false});
  t.push_back({"vigia_reset_fila", [] { return vigia_reset_fila(estado()); }, true});
  tarefas_vigia_mc(t);
  // Held until the run starts: the stronghold protection and the nick follow-up.
  t.push_back({"auto_stronghold", [] { return auto_stronghold(*ambiente_mundo()); }, true});
  t.push_back({"vigia_jogador", [] { return vigia_jogador(*ambiente_mundo()); }, true});
  t.push_back({"vigia_catalogo",
               [] {
                 CAT().usar_pasta_dados(DADOS_DIR);
                 return vigia_catalogo(CAT(), CFG(), OpcoesDownload{});
               },
               false});
}

// ---- the module system

bool iniciar_modulos() {
  PartesModulos partes;
  partes.estado = &estado();
  partes.ao_vivo = &estrada_do_programa().ao_vivo();
  partes.palco = [] { return estrada_do_programa().palco(); };
  partes.avisos = &avisos_do_programa();
  auto mods = _modulos_iniciar(partes);
  if (!mods) return false;
  definir_mods(mods);
  // The action runner reaches the modules' steps ("@programa <nome>": only the service
  // "acao_" + nome, never an outside program) and the cage's outside services.
  ServicosAcao sv;
  sv.passo_modulo = [](const std::string& servico) -> std::optional<PassoModulo> {
    modulos::Registro* r = MODS();
    const auto* f = r ? r->ctx().servicos.achar<nucleo::awaitable<bool>()>(servico) : nullptr;
    if (!f || !*f) return std::nullopt;
    return *f;
  };
  // The companion mod's action route for this configuration (blocking; no client: none).
  sv.jaula.cliente_acao = [](const json& cfg) -> std::function<json(const json&)> {
    auto cli = mod_vantiro(cfg);
    if (!cli) return {};
    return [cli](const json& pedido) { return cli->acao(pedido); };
  };
  ligar_jaula_bedrock(sv.jaula);
  definir_servicos_acao(std::move(sv));
  return true;
}

// The main program's own listener of the platforms' events, then the end of the modules'
// start-up: from now on their services and listeners are only read.
void escutar_eventos_plataforma() {
  modulos::Registro* mods = MODS();
  if (!mods) return;
  try {
    mods->ctx().escutar("evento_plataforma", [](const json& d) {
      auto it = d.find("evento");
      card_evento_plataforma(it != d.end() ? *it : json());
    });
  } catch (const std::exception&) {
  }
  mods->ctx().congelar();
}

// The modules' background tasks, each already under the registry's guard.
std::vector<FuncaoTarefa> tarefas_dos_modulos() {
  std::vector<FuncaoTarefa> r;
  if (modulos::Registro* mods = MODS())
    for (auto& corpo : mods->tarefas()) {
      auto guardado = std::make_shared<modulos::CorpoTarefa>(std::move(corpo));
      r.push_back([guardado] { return std::move(*guardado); });
    }
  return r;
}

// The table recorded once for the console, the tray and the panel.
void registrar_mesa_do_programa() {
  if (!mesa_comandos()) definir_mesa_comandos(mesa_da_partida());
}

// The start-up's own lines.
void imprimir(std::string_view t) {
  std::cout << t;
  std::cout.flush();
}

}  // namespace

PassosPartida passos_do_programa() {
  ligar_jogo_java();
  PassosPartida p;
  p.so_um_programa = [] {
    SistemaTrava s = sistema_trava_padrao();
    // Only the copy that holds the lock moves the previous diary away and prunes the archives.
    auto prender = s.prender;
    s.prender = [prender](unsigned short porta) {
      auto falha = prender(porta);
      if (!falha) definir_diario_arquiva(true);
      return falha;
    };
    auto por_nome = s.por_nome;
    s.por_nome = [por_nome](bool criar, const std::filesystem::path& arq) {
      bool ok = por_nome(criar, arq);
      if (criar && ok) definir_diario_arquiva(true);
      return ok;
    };
    s.outra_copia = [] {
      json cfg = ler_config_cru(CONFIG_PATH);
      int porta = 47233;
      if (cfg.contains("painel_porta") && cfg["painel_porta"].is_number_integer())
        porta = cfg["painel_porta"].get<int>();
      std::string modo = "app";
      if (cfg.contains("painel_modo")) modo = nucleo::minusculas(nucleo::strip(nucleo::str_python(cfg["painel_modo"])));
      avisar_segunda_copia(DADOS_DIR, porta, [modo](const std::string& url) { abrir_painel_de_outra_copia(url, modo); });
    };
    return so_um_programa(s);
  };
  p.instalar_ganchos = [] {
    instalar_ganchos();
    // From here on, the first call of an unplugged hook is told in the diary.
    nucleo::definir_aviso_gancho(aviso_de_gancho);
  };
  p.registrar_diario_final = [] { registrar_fim(); };
  p.load_config = [] {
    auto r = load_config();
    CFG().trocar(r.first);
    // The secrets in the settings may change while the program runs: the diary masks the current ones.
    CFG().ao_mudar([](const nucleo::Configuracao::Foto& c) {
      registrar_segredos_da_config(*c);
      USO.definir_cfg(c);
    });
    // The report queue exists before the diary's header, whose verdict on the previous run files
    // the report of its fall; anything the queue does not take before this is lost.
    criar_relatos();
    return r;
  };
  p.tem_entrada = [] { return plataforma::entrada_interativa(); };
  p.ask_player_name = [](json& cfg) {
    const bool ok = ask_player_name(cfg, std::cin, std::cout, save_config);
    CFG().trocar(cfg);
    return ok;
  };
  p.setup = [](bool nick, const std::string& sugestao) {
    SETUP.definir_nick(nick);
    SETUP.definir_sugestao(sugestao);
  };
  p.sugestao_nick = [](const json& cfg) { return sugestao_do_jogo(cfg); };
  p.config_path = [] { return CONFIG_PATH.string(); };
  p.registro_cabecalho = [](const json& cfg) {
    registro_cabecalho(cfg);
    iniciar_atalhos();
  };
  p.dicionario = [](const json& cfg) { return dicionario_da_partida(cfg, &tabelas_da_partida()); };
  p.nomes_itens = [] {
    try {
      return programa::drops_logica::carregar_catalogo()->origem();
    } catch (const std::exception& e) {
      diario("ITENS", std::string("não consegui ler a lista de itens: ") + e.what());
      return "não consegui ler a lista de itens: " + motivo_da_falha(std::current_exception());
    }
  };
  // LivePix's client secret, left in config.json by an older version, moves into the vault.
  // The vault is read now, so its secrets are masked in every line from the start.
  p.livepix_migrar = [](json& cfg) {
    livepix::livepix_migrar(cfg);
    (void)programa::cofre_ler();
  };
  p.criar_estado = [](const json& cfg) {
    CFG().trocar(cfg);
    USO.definir_cfg(CFG().ler());
    State* s = &estado();
    VisaoEstado v;
    v.pausar = [s](bool b) { s->paused = b; };
    v.n_seguidores = [s] { return s->followers.size(); };
    v.extras = [s] { return s->extras; };
    v.definir_motivo_reinicio = [s](const std::string& m) { s->motivo_reinicio = m; };
    v.marcar_parado = [s] { s->iniciado = false; };
    v.iniciado = [s] { return s->iniciado.load(); };
    v.iniciando = [s] { return s->iniciando.load(); };
    v.novo_inicio = [s] {
      s->inicio = std::make_shared<nucleo::Evento>();
      return s->inicio;
    };
    return v;
  };
  p.publicar_cfg = [](const json& cfg) { CFG().trocar(cfg); };
  p.uso_cfg = [](const json&) {
    USO.definir_cfg(CFG().ler());
    OpcoesCard card;
    card.dados = DADOS_DIR;
    card.convite = convite_da_comunidade();
    definir_opcoes_card(std::move(card));
  };
  // The actions file: made from the template when missing, the LivePix action, the mode merge.
  passos_acoes_editor(p);
  p.contar_acoes = [] {
    auto cfg = CFG().ler();
    const MapaAcoes acoes = load_actions(acoes_arquivo(*cfg, ACOES_PATH, ACOES_BEDROCK_PATH));
    // Read at start, a line that will never run is named now, not first at a viewer's gift.
    for (const std::string& aviso : avisos_linhas_recusadas(acoes)) log(aviso);
    return acoes.tamanho();
  };
  p.modulos_iniciar = iniciar_modulos;
  p.escutar_eventos_plataforma = escutar_eventos_plataforma;
  p.tarefas_modulos = tarefas_dos_modulos;
  p.zonas_validas = [](const json& cfg) { return valid_zones(cfg).size(); };
  p.tirar_env = tirar_env;
  p.guardas_do_laco = [] {
    // The loop's own failures are caught around its run (rodar_partida_no_laco).
    if (AlcanceLaco* a = ALCANCE()) vigia_travamento_iniciar(*a);
  };
  p.log_path = [] { return LOG_PATH.string(); };
  p.sem_janela = SEM_JANELA;
  p.console_thread = [] {
    registrar_mesa_do_programa();
    iniciar_console();
  };
  p.painel_iniciar = [] {
    ligar_ganchos_do_painel();
    // Backup archives a run left on their way to the panel are gone before this one serves any.
    programa::copia_seguranca::limpar_temporarios(DADOS_DIR);
    auto r = painel_iniciar(&estado(), nucleo::laco_registrado(), *CFG().ler(), produtores_do_painel(), DADOS_DIR,
                            [](std::string_view t) { log(t); });
    SERVIDOR_PAINEL() = r.servidor;
    if (!r.desligado) entregar_atalhos_guardados(*CFG().ler());
    return r.servidor != nullptr;
  };
  p.bandeja_iniciar = [] {
    DependenciasBandeja d;
    d.base_dir = BASE_DIR;
    d.log_path = LOG_PATH;
    d.sem_janela = SEM_JANELA;
    d.cfg = [] { return CFG().ler(); };
    d.painel_url = [] { return *PN.url.load(); };
    d.painel_abrir = [](const std::string& modo) { painel_abrir(modo); };
    d.painel_modo = [] {
      auto c = CFG().ler();
      auto it = c->find("painel_modo");
      return it != c->end() ? nucleo::str_python(*it) : std::string("app");
    };
    // "Fechar o programa" is the console command "sair", run on the loop.
    registrar_mesa_do_programa();
    d.sair = [] {
      try {
        nucleo::postar_no_loop([] { executar_linha("sair", Origem::bandeja); });
      } catch (...) {
      }
    };
    bandeja_iniciar(std::move(d));
  };
  p.iniciar_agora = [](const std::string& origem) {
    return iniciar_agora(alvo_da_rodada(), origem, dependencias_inicio());
  };
  p.nick_pendente = [] { return SETUP.nick(); };
  p.tarefas = [] {
    std::vector<TarefaLonga> t = estrada_do_programa().tarefas();
    tarefas_desde_abertura(t);
    tarefas_livepix(t);
    tarefas_relatorios(t);
    return t;
  };
  p.log = [](std::string_view t) { log(t); };
  p.imprimir = imprimir;
  p.diario = [](std::string_view tag, std::string_view t) { diario(tag, t); };
  return p;
}

namespace {
// Stops the loop once the main task has ended, however it ended.
nucleo::awaitable<void> parar_no_fim(nucleo::Tarefa t, nucleo::Laco& laco) {
  co_await t.aguardar_fim();
  laco.parar();
}
}  // namespace

int rodar_partida_no_laco() {
  nucleo::Laco laco;
  // Recorded as the loop starts, so other threads can reach it whether or not a panel runs; both
  // handles are withdrawn before the loop goes away.
  nucleo::registrar_laco(&laco);
  AlcanceLaco alcance(&laco);
  ALCANCE() = &alcance;
  struct Retirar {
    AlcanceLaco& a;
    ~Retirar() {
      nucleo::registrar_laco(nullptr);
      a.fechar();
      ALCANCE() = nullptr;
    }
  } retirar{alcance};
  bool interrompido = false;
  bool sem_esperar = false;
  nucleo::Tarefa principal_t;
  boost::asio::signal_set sinais(laco.io(), SIGINT);
  // Real time, whatever clock the program's tasks run on.
  boost::asio::steady_timer prazo_ctrl_c(laco.io());
  sinais.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    interrompido = true;
    principal_t.cancelar();
    // Ctrl+C always ends the program: a part that does not end on the cancellation is left behind.
    prazo_ctrl_c.expires_after(std::chrono::seconds(5));
    prazo_ctrl_c.async_wait([&](const boost::system::error_code& e) {
      if (e) return;
      sem_esperar = true;
      diario("SAIDA", "Ctrl+C: o programa não terminou em 5 s; fechando assim mesmo", true);
      laco.parar();
    });
  });
  PassosPartida passos = passos_do_programa();
  laco.postar([&] {
    principal_t = nucleo::spawn(main_partida(passos), nullptr, "main");
    // A Ctrl+C that came before the main task existed had nothing to cancel: it is delivered now.
    if (interrompido) principal_t.cancelar();
    nucleo::spawn(parar_no_fim(principal_t, laco), nullptr, "main-fim");
  });
  auto terminou = [&] { return sem_esperar || (principal_t.valida() && principal_t.terminou()); };
  while (!terminou()) {
    try {
      // One run for the whole program, stopped by what ends it: Asio keeps its per-thread record
      // (and the freed coroutine frames it recycles) across handlers only within one run.
      laco.rodar();
    } catch (...) {
      // A posted call that failed: the diary gets it and the loop goes on. An exit request ends
      // the run.
      if (nucleo::e_pedido_saida(std::current_exception())) throw;
      try {
        excecao_do_loop("Exception in callback");
      } catch (...) {
      }
    }
  }
  sinais.cancel();
  prazo_ctrl_c.cancel();
  if (interrompido) {
    if (!sem_esperar) laco.rodar_pendentes();
    throw Interrompido{};
  }
  laco.rodar_pendentes();
  if (auto f = principal_t.falha(); f && !nucleo::e_cancelamento(f)) std::rethrow_exception(f);
  return 0;
}


}  // namespace principal
