#include "principal/partida_programa.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processos.hpp"
#include "principal/autoteste.hpp"
#include "principal/bandeja.hpp"
#include "principal/compartilhado.hpp"
#include "principal/config.hpp"
#include "principal/despacho.hpp"
#include "principal/diario.hpp"
#include "principal/diario_arquivo.hpp"
#include "principal/diario_resumo.hpp"
#include "principal/estrada_ao_vivo.hpp"
#include "principal/inicio_rodada.hpp"
#include "principal/instancia_unica.hpp"
#include "principal/laco_principal.hpp"
#include "principal/nick.hpp"
#include "principal/partida.hpp"
#include "principal/vigia_diario.hpp"
#include "principal/zonas.hpp"

namespace principal {
namespace {

// The run's start fields and settings, until the run state of the chat intake carries them.
struct Rodada {
  bool iniciado = true;
  bool iniciando = false;
  double inicio_t = 0.0;
  std::string motivo_reinicio;
  bool paused = false;
  std::shared_ptr<const json> cfg = std::make_shared<const json>(json::object());
};
Rodada& RODADA() {
  static Rodada r;
  return r;
}

AlvoInicio alvo_da_rodada() {
  auto& r = RODADA();
  return {r.iniciado, r.iniciando, r.inicio_t, r.motivo_reinicio, [] { return RODADA().cfg; },
          [] { INICIO().definir(); }};
}

std::optional<std::string> tirar_env(const std::string& nome) {
  const char* v = std::getenv(nome.c_str());
  if (!v) return std::nullopt;
  std::string valor = v;
  plataforma::remover_variavel(nome);
  return valor;
}

}  // namespace

PassosPartida passos_do_programa() {
  PassosPartida p;
  p.so_um_programa = [] {
    SistemaTrava s = sistema_trava_padrao();
    s.outra_copia = [] {
      json cfg = ler_config_cru(CONFIG_PATH);
      int porta = 47233;
      if (cfg.contains("painel_porta") && cfg["painel_porta"].is_number_integer())
        porta = cfg["painel_porta"].get<int>();
      avisar_segunda_copia(DADOS_DIR, porta);
    };
    return so_um_programa(s);
  };
  p.registrar_diario_final = [] { registrar_fim(); };
  p.load_config = [] { return load_config(); };
  p.tem_entrada = [] { return plataforma::entrada_interativa(); };
  p.ask_player_name = [](json& cfg) { ask_player_name(cfg, std::cin, std::cout, save_config); };
  p.setup = [](bool nick, const std::string& sugestao) {
    SETUP.definir_nick(nick);
    SETUP.definir_sugestao(sugestao);
  };
  p.sugestao_nick = [](const json& cfg) {
    return sugestao_do_jogo ? sugestao_do_jogo(cfg) : std::string();
  };
  p.config_path = [] { return CONFIG_PATH.string(); };
  p.dicionario = dicionario_da_partida;
  p.criar_estado = [](const json& cfg) {
    RODADA().cfg = std::make_shared<const json>(cfg);
    VisaoEstado v;
    v.pausar = [](bool b) { RODADA().paused = b; };
    v.definir_motivo_reinicio = [](const std::string& m) { RODADA().motivo_reinicio = m; };
    v.marcar_parado = [] { RODADA().iniciado = false; };
    v.iniciado = [] { return RODADA().iniciado; };
    v.iniciando = [] { return RODADA().iniciando; };
    return v;
  };
  p.uso_cfg = [](const json& cfg) { USO.definir_cfg(std::make_shared<const json>(cfg)); };
  p.zonas_validas = [](const json& cfg) { return valid_zones(cfg).size(); };
  p.tirar_env = tirar_env;
  p.log_path = [] { return LOG_PATH.string(); };
  p.sem_janela = SEM_JANELA;
  p.bandeja_iniciar = [] {
    DependenciasBandeja d;
    d.base_dir = BASE_DIR;
    d.log_path = LOG_PATH;
    d.sem_janela = SEM_JANELA;
    d.sair = [] {
      nucleo::postar_no_loop([] {
        diario_final();
        nucleo::sair_agora(0);
      });
    };
    GANCHOS.bandeja_parar = bandeja_parar;
    bandeja_iniciar(std::move(d));
  };
  p.iniciar_agora = [](const std::string& origem) {
    DependenciasInicio d;
    d.nick_pendente = [] { return SETUP.nick(); };
    return iniciar_agora(alvo_da_rodada(), origem, d);
  };
  p.nick_pendente = [] { return SETUP.nick(); };
  p.tarefas = [] {
    std::vector<TarefaLonga> t = tarefas_da_estrada_ao_vivo();
    FontesVigiaDiario f;
    f.live_ativo = [] { return LIVE.ativo.load(); };
    f.problemas_sujos = [] { return reg_sujo(); };
    f.diario = [](std::string_view tag, std::string_view texto, bool flag) {
      diario(tag, texto, flag);
    };
    f.diario_resumo = [] { diario_resumo(); };
    f.escrever_problemas = [] { escrever_problemas(); };
    f.escrever_relatorio = [] {
      if (GANCHOS.escrever_relatorio) GANCHOS.escrever_relatorio(false);
    };
    t.push_back({"vigia_diario", [f] { return vigia_diario(f); }, false});
    return t;
  };
  p.log = [](std::string_view t) { log(t); };
  p.imprimir = [](std::string_view t) {
    std::cout << t;
    std::cout.flush();
  };
  p.diario = [](std::string_view tag, std::string_view t) { diario(tag, t); };
  return p;
}

int rodar_partida_no_laco() {
  nucleo::Laco laco;
  // Recorded as the loop starts, so other threads can reach it whether or not a panel runs.
  nucleo::registrar_laco(&laco);
  bool interrompido = false;
  nucleo::Tarefa principal_t;
  boost::asio::signal_set sinais(laco.io(), SIGINT);
  sinais.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    interrompido = true;
    principal_t.cancelar();
  });
  PassosPartida passos = passos_do_programa();
  laco.postar([&] { principal_t = nucleo::spawn(main_partida(passos), nullptr, "main"); });
  laco.rodar_ate([&] { return principal_t.valida() && principal_t.terminou(); });
  sinais.cancel();
  laco.rodar_pendentes();
  nucleo::registrar_laco(nullptr);
  if (interrompido) throw Interrompido{};
  if (auto f = principal_t.falha(); f && !nucleo::e_cancelamento(f)) std::rethrow_exception(f);
  return 0;
}

int autoteste_do_programa() {
  // A throw-away data folder: the self-test never touches the user's files.
  std::error_code ec;
  auto pasta = std::filesystem::temp_directory_path(ec);
  if (ec) pasta = DADOS_DIR;
  pasta /= "vantiro-autoteste-" + std::to_string(std::random_device{}()) +
            std::to_string(static_cast<long long>(nucleo::relogio().monotonico() * 1e6));
  std::filesystem::create_directories(pasta, ec);
  definir_pastas(BASE_DIR, pasta);
  int r = autoteste(BASE_DIR, pasta);
  std::filesystem::remove_all(pasta, ec);
  return r;
}

}  // namespace principal
