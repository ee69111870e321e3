#include "principal/partida/painel_programa.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <tuple>

#include "modulos/registro.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/versao.hpp"
#include "principal/acoes/catalogo_presentes.hpp"
#include "principal/acoes/teste_acao.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diagnostico/ambiente_mc.hpp"
#include "principal/acoes/vigia_catalogo.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/progs_pc.hpp"
#include "principal/config/config.hpp"
#include "principal/console/comandos.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/partida_painel.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "principal/rodada/leitura_chat.hpp"
#include "principal/rodada/state.hpp"
#include "principal/mc/vigias_mc.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "programa/minecraft/mod_arquivos.hpp"
#include "programa/pc/programas_pc.hpp"

namespace principal {
namespace {

// The answer of one action test, handed from the loop to the waiting request thread.
struct EsperaTeste {
  std::mutex m;
  std::condition_variable cv;
  bool pronto = false;
  std::optional<JsonPainel> r;
  std::exception_ptr falha;
  void entregar(std::optional<JsonPainel> v, std::exception_ptr f) {
    {
      std::lock_guard g(m);
      pronto = true;
      r = std::move(v);
      falha = f;
    }
    cv.notify_all();
  }
};

nucleo::awaitable<void> rodar_teste(std::shared_ptr<EsperaTeste> e, std::vector<std::string> linhas, std::string nome) {
  RodarAcaoComRelatorio run_action = [](std::shared_ptr<const Acao> acao, std::string nick, std::string user,
                                        std::string gift, long long repeat, long long coins,
                                        std::shared_ptr<Relatorio> rel) -> nucleo::awaitable<json> {
    return estrada_do_programa().ao_vivo().run_action_relatorio(std::move(acao), std::move(nick), std::move(user),
                                                            std::move(gift), repeat, coins, std::move(rel));
  };
  std::exception_ptr falha;
  try {
    json r = co_await testar_acao_painel(estrada_do_programa().state(), std::move(linhas), std::move(nome), run_action);
    e->entregar(std::move(r), nullptr);
    co_return;
  } catch (...) {
    falha = std::current_exception();
  }
  e->entregar(std::nullopt, falha);
  std::rethrow_exception(falha);
}

}  // namespace

std::shared_ptr<ServidorPainel>& SERVIDOR_PAINEL() {
  static std::shared_ptr<ServidorPainel> s;
  return s;
}

std::shared_ptr<const ProdutoresPainel> produtores_do_painel() {
  auto p = std::make_shared<ProdutoresPainel>();
  p->base_dir = BASE_DIR;
  p->dados_dir = DADOS_DIR;
  p->log_path = LOG_PATH;
  p->versao = std::string(nucleo::versao_programa());
  p->cfg = []() -> std::shared_ptr<const JsonPainel> { return PN.state.load() ? CFG().ler() : nullptr; };
  // Settings changed from a request thread: the change and the save of the snapshot it made.
  p->alterar_cfg = [](const std::function<void(JsonPainel&)>& e) {
    auto nova = CFG().alterar(e);
    try {
      save_config(*nova);
    } catch (const nucleo::MudancaRecusada&) {
      throw;
    } catch (const std::exception& x) {
      diario("CONFIG", std::string("o config.json não foi salvo: ") + x.what());
      throw AjusteNaoSalvo("Não consegui salvar o config.json (" + motivo_da_falha(std::current_exception()) +
                           "). A mudança já vale, mas se perde quando o programa fechar.");
    }
  };
  p->blocos_buscar = painel_blocos_buscar;
  p->catalogo_snapshot = [] { return CAT().catalogo_snapshot(); };
  p->catalogo_atualizar = [] {
    // One refresh at a time: a press while one is under way joins it. Each would take a worker of
    // the pool for its download (as long as the catalog's host takes to answer) and write its own
    // failure line, so a page or program pressing in a loop would hold them all.
    static std::atomic<bool> em_curso{false};
    if (em_curso.exchange(true)) return;
    struct Fim {
      ~Fim() { em_curso = false; }
    };
    nucleo::postar_no_loop([] {
      auto mesa = mesa_comandos();
      if (!mesa) return void(em_curso = false);
      try {
        spawn(*mesa, [] () -> nucleo::awaitable<void> {
          const Fim fim;
          co_await catalogo_atualizar(CAT(), CFG().ler(), true, OpcoesDownload{});
        }(), "catalogo_atualizar");
      } catch (...) {
        em_curso = false;  // it never started
        throw;
      }
    });
  };
  p->copia_criar = [] {
    ProdutoresPainel::CopiaParaBaixar c;
    auto feita = programa::copia_seguranca::criar_em_arquivo(DADOS_DIR, std::string(nucleo::versao_programa()), &c.fora);
    c.itens = std::move(feita.itens);
    c.caminho = feita.arquivo->caminho();
    c.tamanho = feita.tamanho;
    c.arquivo = std::move(feita.arquivo);
    return c;
  };
  p->copia_conferir = [](std::string_view d) { return programa::copia_seguranca::conferir(d); };
  p->copia_restaurar = [](std::string_view d) {
    auto r = programa::copia_seguranca::restaurar(DADOS_DIR, d);
    if (r.first) recusar_ajustes_apos_restaurar();
    return r;
  };
  p->testar_acao = [](std::vector<std::string> linhas, std::string nome,
                      double espera) -> std::optional<JsonPainel> {
    auto e = std::make_shared<EsperaTeste>();
    nucleo::postar_no_loop([e, linhas = std::move(linhas), nome = std::move(nome)]() mutable {
      auto mesa = mesa_comandos();
      if (!mesa) return e->entregar(std::nullopt, std::make_exception_ptr(std::runtime_error("programa ainda iniciando")));
      spawn(*mesa, rodar_teste(e, std::move(linhas), std::move(nome)), "testar_acao");
    });
    std::unique_lock l(e->m);
    if (!e->cv.wait_for(l, std::chrono::duration<double>(espera), [&] { return e->pronto; })) return std::nullopt;
    if (e->falha) std::rethrow_exception(e->falha);
    return e->r;
  };
  p->modulo_post = [](const std::string& id, const std::string& caminho, JsonPainel corpo) {
    ApiPostModulos registro;
    if (modulos_api_post.ligado())
      registro = [](const std::string& i, const std::string& c, const JsonPainel& b) { return modulos_api_post(i, c, b); };
    return painel_modulo_post(registro, id, caminho, std::move(corpo));
  };
  return p;
}

void ligar_ganchos_do_painel() {
  // The modules' tabs, frames and phone-refused words come from the program's registry.
  modulos_api.ligar(registro_api);
  modulos_api_post.ligar([](const std::string& id, const std::string& caminho, const JsonGancho& corpo) -> RespostaOpcional {
    modulos::Registro* r = MODS();
    if (!r) return std::nullopt;
    return r->api_post(id, caminho, corpo);
  });
  modulos_csp_extra.ligar(registro_csp_extra);
  modulos_comandos_so_pc.ligar(registro_comandos_so_pc);
  // The companion mod: the newest own jar the program carries, and the corrected-mod installer.
  jar_vantiro_programa.ligar([](const std::string& base) {
    return programa::mod_arquivos::jar_vantiro_programa(base).string();
  });
  painel_instalar_mod.ligar([](const JsonGancho& cfg) -> std::optional<std::pair<bool, std::string>> {
    return instalar_mod_corrigido(cfg);
  });
  // "Procurar de novo": a complete search, unless one runs or ended less than 3 s ago.
  programas_procurar.ligar([](double minimo_s, bool completo) {
    programa::programas_pc::Busca* b = PROGS_PC();
    return b != nullptr && b->iniciar(minimo_s, completo);
  });
  painel_executar.ligar([](std::string texto, bool esperar_tarefas) {
    return painel_executar_linha(texto, [](const std::string& linha) {
      auto mesa = mesa_comandos();
      if (!mesa) throw std::runtime_error("programa ainda iniciando");
      // Not understood (0) and the stopped run's refusal of a test word (-2) took nothing.
      const Resposta r = handle_console(*mesa, linha, Origem::painel);
      return r.entrada > 0 || r.entrada == -1;
    }, 8.0, esperar_tarefas);
  });
}

}  // namespace principal
