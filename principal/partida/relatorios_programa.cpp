#include "principal/partida/relatorios_programa.hpp"

#include "principal/diagnostico/contexto_relato.hpp"
#include "principal/diagnostico/crash_mc.hpp"
#include "principal/diario/cabecalho.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/versao.hpp"
#include "principal/ao_vivo/deteccao_live.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/card.hpp"
#include "principal/dados_live/resumo_live.hpp"
#include "principal/diario/diario.hpp"
#include "principal/livepix/estado_livepix.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "modulos/registro.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "programa/relatorios/conta.hpp"
#include "programa/relatorios/relatos.hpp"
#include "programa/relatorios/resumo_live.hpp"
#include "programa/relatorios/telemetria.hpp"

#ifndef VANTIRO_CENTRAL
#define VANTIRO_CENTRAL ""
#endif
#ifndef VANTIRO_COMUNIDADE
#define VANTIRO_COMUNIDADE ""
#endif

namespace principal {

namespace {

using json = nlohmann::ordered_json;
namespace rl = programa::resumo_live;
namespace rel = programa::relatos;

constexpr double OLHAR_A_CADA_S = 5.0;
constexpr double REENVIO_S = 600.0;
constexpr double ESPERA_APOS_RECUSA_S = 30.0;

// The queue is made once, as soon as the settings are read; until then (and in tests that never
// start the program) a queue in memory that is switched off answers.
std::shared_ptr<rel::Relatos>& fila() {
  static std::shared_ptr<rel::Relatos> f = std::make_shared<rel::Relatos>(std::filesystem::path(), [] { return false; });
  return f;
}
std::mutex& trava_fila() {
  static std::mutex m;
  return m;
}
std::shared_ptr<rel::Relatos> fila_atual() {
  std::lock_guard g(trava_fila());
  return fila();
}

programa::conta::Conta& conta() {
  static programa::conta::Conta c([] {
    const Central c = central_do_programa();
    return programa::conta::OpcoesConta{c.base, c.arquivo_ca};
  }());
  return c;
}

bool relatorios_ligados() {
  auto cfg = USO.cfg();
  if (!cfg) cfg = CFG().ler();
  auto it = cfg->find("relatorios_erro");
  return it == cfg->end() || nucleo::verdadeiro(*it);
}

void definir_nomes_de(const json& cfg) {
  try {
    rel::definir_nomes(nomes_do_streamer(cfg));
  } catch (...) {
  }
}

// The names as they stand now, before a report's text is cleaned: the player the game's log just
// showed is known only to the game watcher, which tells nobody when it changes.
void nomes_em_dia() { definir_nomes_de(*CFG().ler()); }

json contexto_do_relato() {
  json c = contexto_relato();
  if (!c.is_object()) c = json::object();
  if (!c.contains("ao_vivo")) c["ao_vivo"] = RESUMO().ativo();
  return c;
}

// The installation's usage id; the settings are written only the one time it is made (a sender
// retrying every few seconds would otherwise rewrite config.json at each try).
std::string id_da_instalacao() {
  {
    const auto atual = CFG().ler();
    json so_id = json::object();
    if (const auto it = atual->find("uso_id"); it != atual->end()) so_id["uso_id"] = *it;
    const json antes = so_id;
    std::string id = programa::telemetria::garantir_id(so_id);
    if (so_id == antes) return id;
  }
  // Made again under the writer, so an id another part saved meanwhile is the one kept.
  std::string id;
  auto foto = CFG().alterar([&](json& c) { id = programa::telemetria::garantir_id(c); });
  save_config(*foto);
  return id;
}

json relatar(const json& relatos, const std::string& so, const std::string& versao) {
  return conta().relatar_anonimo(id_da_instalacao(), relatos, so, versao);
}

// Refused batches in a row: each one doubles the wait of an urgent report before the next try.
std::atomic<int>& recusas_seguidas() {
  static std::atomic<int> n{0};
  return n;
}

// One look of the sender, on a worker: the queue's lock may wait on a file write, never the loop.
void olhar_e_enviar(const std::shared_ptr<rel::Relatos>& f) {
  // Without a central service there is no one to send to: no try, no id made, nothing written
  // (switched off, the queue is still emptied by enviar).
  if (central_do_programa().base.empty() && f->ligado()) return;
  // Monotonic: a change of the computer's time must neither hold the reports back nor send them early.
  const double agora = nucleo::relogio().monotonico();
  if (!hora_de_enviar(USO.rel_t.load(), agora, f->urgente(), recusas_seguidas().load())) return;
  // Marked before the batch goes: a person's report filed while it is on its way sets 0 again and
  // is sent at the next look instead of waiting the whole interval.
  USO.rel_t.store(agora);
  bool tentou = false;
  bool aceito = false;
  rel::Relatos::Anonimo enviador = [&](const json& relatos, const std::string& so, const std::string& versao) {
    tentou = true;
    json resp = relatar(relatos, so, versao);
    aceito = resp.is_object() && nucleo::verdadeiro(resp.value("ok", json(false)));
    return resp;
  };
  f->enviar(std::string(nucleo::versao_programa()), enviador);
  if (tentou) recusas_seguidas().store(aceito ? 0 : std::min(recusas_seguidas().load() + 1, 16));
}

// The sender's own worker: a batch may wait up to its time-out on the central service, and the
// game's workers stay free for the game.
nucleo::PoolTrabalho& pool_relatos() {
  static auto* p = new nucleo::PoolTrabalho(1, "relatos");
  return *p;
}

nucleo::awaitable<void> enviar_relatos() {
  for (;;) {
    co_await nucleo::dormir(OLHAR_A_CADA_S);
    // The job and its wait are named before the co_await: a temporary with a destructor inside
    // the awaited expression is destroyed twice by this compiler (the queue's count with it).
    std::function<void()> job = [f = fila_atual()] {
      try {
        olhar_e_enviar(f);
      } catch (...) {
      }
    };
    auto espera = nucleo::in_pool_em(pool_relatos(), std::move(job));
    co_await std::move(espera);
  }
}

void ligar_resumo() {
  rl::Resumo& r = RESUMO();
  GANCHOS.resumo_comecar = [&r](double inicio) { r.comecar(inicio); };
  GANCHOS.resumo_ativo = [&r] { return r.ativo(); };
  GANCHOS.resumo_numero = [&r](std::string_view qual, long long n) {
    if (qual == "espectadores")
      r.espectadores(n);
    else if (qual == "curtidas")
      r.curtidas(n);
  };
  RESUMO_PLAT().plataforma = [&r](const std::string& p) { r.plataforma(p); };
  RESUMO_PLAT().seguidor = [&r](const std::string& p) { r.seguidor(p); };
  RESUMO_PLAT().sub = [&r](const json& qtd, const std::string& p) { r.sub(qtd, p); };
  livepix::resumo_acao = [&r](const std::string& nome) { r.acao(nome); };
  // The panel's real gifts, follows and donations.
  resumo_evento_painel = [&r](const json& e) {
    const std::string tipo = e.value("tipo", std::string());
    auto campo = [&e](const char* k, json reserva = json()) { return e.contains(k) ? e[k] : reserva; };
    if (tipo == "presente") {
      r.plataforma("tiktok");
      r.presente(campo("nick"), campo("moedas", 0), campo("x", 1), campo("acao"));
    } else if (tipo == "seguir") {
      r.seguidor("tiktok");
    } else if (tipo == "livepix") {
      r.doacao(campo("nick"), campo("valor"));
    }
  };
  ServicosResumo& s = RESUMO_SERVICOS();
  s.terminar = [&r](std::optional<double> agora) {
    auto v = r.terminar(agora);
    return v ? *v : json();
  };
  s.guardar.ligar([](const std::filesystem::path& caminho, const json& v) { rl::guardar(caminho, v); });
  s.guardar_historico.ligar([](const std::filesystem::path& caminho, const json& v, const std::filesystem::path& lives) {
    rl::guardar_historico(caminho, v, lives);
  });
  s.chat_plataformas.ligar([] {
    std::vector<std::string> r;
    if (modulos::Registro* m = MODS())
      if (const auto* f = m->ctx().servicos.achar<std::vector<std::string>()>("chat_plataformas"); f && *f) r = (*f)();
    return r;
  });
  s.chat_mensagens.ligar([] {
    if (modulos::Registro* m = MODS())
      if (const auto* f = m->ctx().servicos.achar<json()>("chat_mensagens"); f && *f) return (*f)();
    return json::array();
  });
  s.amostra_chat.ligar([](const json& msgs, long long desde_ms) { return programa::telemetria::amostra_chat(msgs, desde_ms); });
  s.montar.ligar([](const json& v, const json& info, json& cfg, const json& chat) {
    return programa::telemetria::montar(v, info, cfg, chat);
  });
  s.enviar.ligar([](const std::string& base, const json& pacote) {
    return programa::telemetria::enviar({base, central_do_programa().arquivo_ca}, pacote,
                                        [](std::string_view t) { diario("USO", t); });
  });
  resumo_totais.ligar([](const std::filesystem::path& historico, const std::filesystem::path& lives) {
    return rl::totais(historico, lives);
  });
  resumo_live_carregar.ligar([](const std::string& caminho) {
    json l = json::array();
    for (auto& v : rl::carregar(caminho)) l.push_back(std::move(v));
    return l;
  });
  card_publicar.ligar([](const json& p) {
    auto campo = [&p](const char* k) { return p.is_object() && p.contains(k) ? p[k] : json(""); };
    const bool desligar = p.is_object() && nucleo::verdadeiro(p.value("desligar", json(false)));
    return conta().card_link(campo("card"), campo("previa"), campo("nick"), campo("destaque"), desligar);
  });
}

void ligar_relatos() {
  GANCHOS.relatos_registrar = [](std::string_view tag, std::string_view texto) {
    // Every diary entry comes here: the names are read again only for the tags the queue keeps.
    if (std::find(rel::PERMITIDAS.begin(), rel::PERMITIDAS.end(), tag) == rel::PERMITIDAS.end()) return false;
    nomes_em_dia();
    return fila_atual()->registrar(tag, texto);
  };
  // What the diagnostics hand the reports: the streamer's names they found, a game crash, the
  // previous run's fall.
  relatos_definir_nomes.ligar([](const std::vector<std::optional<std::string>>& nomes) {
    json lista = nomes_do_streamer(*CFG().ler());
    for (const auto& n : nomes)
      if (n && !n->empty()) lista.push_back(*n);
    rel::definir_nomes(lista);
  });
  relatos_crash_minecraft.ligar([](const std::string& desc, const std::vector<std::string>& linhas, bool anterior) {
    nomes_em_dia();
    return fila_atual()->registrar_crash_minecraft(desc, linhas, anterior);
  });
  registrar_queda_anterior.ligar([](const std::string& caixa) {
    nomes_em_dia();
    fila_atual()->registrar_queda_anterior(caixa);
  });
  relato_pessoa.ligar([](const std::string& texto) {
    nomes_em_dia();
    std::string codigo = fila_atual()->registrar_relato_pessoa(texto);
    if (!codigo.empty()) relatos_enviar_logo();
    return codigo;
  });
  relatos_ligado.ligar([] { return fila_atual()->ligado(); });
  relatos_destino.ligar([] { return destino_dos_relatos(); });
  relatos_limpar.ligar([] {
    try {
      fila_atual()->limpar();
    } catch (...) {
    }
  });
}

}  // namespace

double espera_apos_recusas(int recusas) {
  if (recusas <= 0) return 0.0;
  return std::min(REENVIO_S, ESPERA_APOS_RECUSA_S * std::pow(2.0, std::min(recusas, 16) - 1));
}

bool hora_de_enviar(double ultima, double agora, bool urgente, int recusas) {
  if (ultima == 0.0) return true;
  const double passou = agora - ultima;
  if (passou >= REENVIO_S) return true;
  return urgente && passou >= espera_apos_recusas(recusas);
}

Central central_do_programa() {
  Central c{VANTIRO_CENTRAL, ""};
#ifdef VANTIRO_REDE_TESTE
  if (const char* v = std::getenv("QZV_CENTRAL"); v && *v) c.base = v;
  if (const char* v = std::getenv("QZV_CENTRAL_CA"); v && *v) c.arquivo_ca = v;
#endif
  return c;
}

std::string convite_da_comunidade() { return VANTIRO_COMUNIDADE; }

json destino_dos_relatos() {
  const std::string base = nucleo::minusculas(conta().central());
  const auto f = fila_atual();
  return json{{"central", base.rfind("https://", 0) == 0},
              {"arquivo", f->arquivo().empty() ? std::string() : nucleo::texto_do_caminho(f->arquivo())}};
}

rl::Resumo& RESUMO() {
  static rl::Resumo r;
  return r;
}

rel::Relatos& RELATOS() { return *fila_atual(); }

json nomes_do_streamer(const json& cfg) {
  json nomes = json::array();
  auto juntar = [&nomes](const json& v) {
    if (v.is_string() && !v.get_ref<const std::string&>().empty()) nomes.push_back(v);
  };
  if (cfg.is_object() && cfg.contains("jogador")) juntar(cfg["jogador"]);
  juntar(json(MCV().ler(&DadosMCV::nick)));
  if (auto j = MCV().ler(&DadosMCV::jogador_log)) juntar(json(j->nome));
  if (cfg.is_object() && cfg.contains("meu_card") && cfg["meu_card"].is_object()) {
    const json& mc = cfg["meu_card"];
    if (mc.contains("ats") && mc["ats"].is_object())
      for (auto it = mc["ats"].begin(); it != mc["ats"].end(); ++it) juntar(*it);
  }
  return nomes;
}

void ligar_relatorios() {
  ligar_resumo();
  ligar_relatos();
}

void criar_relatos() {
  definir_nomes_de(*CFG().ler());
  // Every settings change may rename the streamer: the names follow at once, not at the next report.
  static const std::size_t aviso = CFG().ao_mudar([](const nucleo::Configuracao::Foto& f) {
    if (f) definir_nomes_de(*f);
  });
  (void)aviso;
  {
    auto nova = std::make_shared<rel::Relatos>(DADOS_DIR, relatorios_ligados, contexto_do_relato);
    std::lock_guard g(trava_fila());
    fila() = std::move(nova);
  }
  definir_caminhos_resumo({DADOS_DIR / "lives.json", DADOS_DIR / "historico_lives.json", central_do_programa().base});
}

void tarefas_relatorios(std::vector<TarefaLonga>& t) {
  // From the opening, not from the run's start: a report of a run that cannot start (the game not
  // found, the mod not answering) is the one most worth sending.
  t.push_back({"enviar_relatos", [] { return enviar_relatos(); }, false});
}

void relatos_enviar_logo() { USO.rel_t.store(0.0); }

}  // namespace principal
