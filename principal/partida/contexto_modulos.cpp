#include "principal/partida/contexto_modulos.hpp"

#include <mutex>

#include "modulos/ponte_blocos.hpp"
#include "principal/mc/pasta_jogo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/versao.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/catalogo_presentes.hpp"
#include "principal/acoes/imagens_presentes.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/blocos/nomes_blocos.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/comemoracoes/avisos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/area_blocos.hpp"
#include "principal/jogo/avisos_jogo.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/livepix/widget_livepix.hpp"
#include "principal/mundo/mundo_novo.hpp"
#include "principal/mundo/nomes_mundo.hpp"
#include "principal/ao_vivo/deteccao_live.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/dados_live/numeros_live.hpp"
#include "principal/partida/bandeja.hpp"
#include "principal/partida/celular_janelas_programa.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

std::shared_ptr<const Acao> acao_do_modulo(const json& j) {
  auto texto = [](const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
  auto lista = [&](const json& v) {
    std::vector<std::string> r;
    if (v.is_array())
      for (const auto& x : v) r.push_back(texto(x));
    return r;
  };
  auto a = std::make_shared<Acao>();
  a->nome = texto(j.value("nome", json()));
  a->linhas = lista(j.value("linhas", json()));
  a->repetir = j.value("repetir", json(false)) == true;
  if (auto o = j.find("opcoes"); o != j.end() && o->is_array())
    for (const auto& x : *o)
      a->opcoes.push_back({x.value("peso", json(1.0)).is_number() ? x["peso"].get<double>() : 1.0,
                           texto(x.value("nome", json())), lista(x.value("linhas", json()))});
  a->apelidos = lista(j.value("apelidos", json()));
  if (auto s = j.find("segurar_fila"); s != j.end() && s->is_number()) a->segurar_fila = s->get<double>();
  return a;
}

namespace {

// The block names as JSON, made once per build of the dictionary (the module reads them often).
std::pair<std::shared_ptr<const json>, std::shared_ptr<const json>> nomes_em_json() {
  static std::mutex m;
  static std::shared_ptr<const NomesPorIdioma> de;
  static std::shared_ptr<const json> names, idiomas;
  auto atual = nomes_idiomas();
  std::lock_guard g(m);
  if (atual != de || !names) {
    json todos = json::object();
    if (atual)
      for (const auto& [lingua, tabela] : *atual) {
        json t = json::object();
        for (const auto& [id, nome] : tabela) t[id] = nome;
        todos[lingua] = std::move(t);
      }
    auto pt = todos.find("pt");
    names = std::make_shared<const json>(pt != todos.end() ? *pt : json::object());
    idiomas = std::make_shared<const json>(std::move(todos));
    de = atual;
  }
  return {names, idiomas};
}

modulos::PonteBlocos ponte_blocos() {
  modulos::PonteBlocos p;
  p.cfg = CFG().ler();
  std::tie(p.names, p.idiomas) = nomes_em_json();
  p.norm = [](std::string_view t) { return norm(t); };
  p.nunca.assign(NUNCA_BLOCOS.begin(), NUNCA_BLOCOS.end());
  p.dims = [](const json& cfg, std::string_view bid) { return bloco_dims(cfg, bid).json(); };
  p.bloqueado_padrao = [](const json& cfg, std::string_view bid) { return _bloqueado_padrao(cfg, bid); };
  p.definir = [](std::string_view bid, const std::vector<std::string>& dims, std::optional<bool> valor, bool salvar) {
    auto nova = CFG().alterar([&](json& c) { bloco_definir(c, bid, dims, valor); });
    if (salvar) save_config(*nova);
  };
  p.definir_em = [](json& c, std::string_view bid, const std::vector<std::string>& dims, std::optional<bool> valor) {
    bloco_definir(c, bid, dims, valor);
  };
  p.salvar = [] { save_config(*CFG().ler()); };
  p.idiomas_ativos = [] { return idiomas_ativos(*CFG().ler()); };
  return p;
}

}  // namespace

std::shared_ptr<modulos::Contexto> contexto_modulos(const PartesModulos& partes) {
  State* s = partes.estado;
  modulos::Contexto::Ligacoes l;
  l.cfg = [] { return CFG().ler(); };
  l.alterar_cfg = [](const std::function<void(json&)>& e) { CFG().alterar(e); };
  l.salvar_config = [] { save_config(*CFG().ler()); };
  l.base = BASE_DIR;
  l.dados = DADOS_DIR;
  l.versao = nucleo::versao_programa();
  l.log = [](std::string_view m) { log(m); };
  l.diario = [](std::string_view tag, std::string_view m, bool flag) { diario(tag, m, flag); };
  // The modules' live check also ends a live gone silent or whose TikFinity link dropped.
  l.ao_vivo = [s] { return live_atual(s).first; };
  l.reiniciar = [](std::string motivo, std::optional<std::vector<std::string>> comando) -> modulos::CorpoTarefa {
    Reinicio r = reinicio_programa();
    if (!r) throw std::runtime_error("o reinício do programa ainda não faz parte deste programa");
    auto corpo = r(std::move(motivo), std::move(comando));
    co_await std::move(corpo);
  };
  l.spawn = [](modulos::CorpoTarefa c) { nucleo::spawn(std::move(c)); };
  auto ctx = std::make_shared<modulos::Contexto>(std::move(l));

  // The services of this build, in the table's order; the others come with their parts
  // (LivePix, the world tools, the game-log watch, the panel's live numbers, the windows).
  auto& t = ctx->servicos;
  t.por<std::pair<std::string, std::string>()>("mc_achar", [s] {
    PastaMC a = mc_achar(*s->cfg());
    return std::pair(a.raiz.string(), a.log.string());
  });
  t.por<nucleo::awaitable<std::string>(std::string)>(
      // Told to the game watch as every road's commands are.
      "mc_exec", [s](std::string cmd) { return enviar_jogo_no_laco(s->cfg(), std::move(cmd)); });
  t.por<nucleo::awaitable<std::optional<std::string>>(std::string, int)>(
      // The snapshot travels with the task: a reference into it would end with this statement.
      "mc_cmd", [s](std::string cmd, int retries) { return run_cmd(s->cfg(), std::move(cmd), retries); });
  // The zone guard of the modes' lines: (the zone that refuses them, or "", the lines to send).
  t.por<nucleo::awaitable<std::pair<std::string, std::vector<std::string>>>(std::vector<std::string>)>(
      "zonas_guardar",
      [s](std::vector<std::string> linhas) -> nucleo::awaitable<std::pair<std::string, std::vector<std::string>>> {
        auto aw = guardar_linhas(s->cfg(), std::move(linhas));
        LinhasGuardadas g = co_await std::move(aw);
        co_return std::pair(g.zona ? g.zona->nome : std::string(), std::move(g.linhas));
      });
  if (const DependenciasAvisos* avisos = partes.avisos)
    t.por<void(const json&)>("bedrock_aviso", [avisos](const json& d) { bedrock_aviso(d, *avisos); });
  t.por<std::optional<std::string>()>("mundo_saves", [s]() -> std::optional<std::string> {
    auto p = mundo_pasta_saves(*s->cfg(), true);
    if (!p) return std::nullopt;
    return nucleo::texto_do_caminho(*p);
  });
  t.por<std::shared_ptr<ClienteMod>()>("mod_vantiro", [] { return mod_vantiro(*CFG().ler()); });
  t.por<bool()>("mc_ok", [] { return MCV().mc_ok(); });
  // Bedrock chosen, or a Bedrock game connected: the modules' Java-only chores (data packs, their
  // probes) stay off, as the game-log watch does.
  t.por<bool()>("mc_bedrock", [s] { return edicao_minecraft(*s->cfg()) == "bedrock" || jogo_no_bedrock(); });
  t.por<long long()>("mc_entrou", [] { return MCV().ler(&DadosMCV::entrou_n); });
  t.por<bool()>("pausado", [s] { return s->paused; });
  t.por<void(std::string, std::optional<long long>, nlohmann::ordered_json)>(
      "painel_evento", [](std::string tipo, std::optional<long long> ev, nlohmann::ordered_json campos) {
        painel_evento(tipo, ev, campos);
      });
  if (partes.palco)
    t.por<nucleo::awaitable<void>(std::string, std::string)>(
        "avisar_escolha", [palco = partes.palco](std::string nick, std::string nome) {
          return drops_anunciar(palco(), std::move(nick), std::move(nome));
        });
  t.por<void(std::string)>("pendente_menos", [s](std::string u) { s->pendente_menos(u); });
  t.por<bool()>("iniciado", [s] { return s->iniciado.load(); });
  t.por<double()>("live_inicio_t", [] {
    auto inicio = LIVE.inicio();
    return LIVE.ativo.load() && inicio ? *inicio : 0.0;
  });
  t.por<double()>("live_fim_t", [] { return live_fim_anunciado(); });
  t.por<nlohmann::ordered_json()>("live_stats", [] { return live_stats(); });
  t.por<double()>("inicio_t", [s] { return s->inicio_t; });
  t.por<void(std::string)>("aviso_windows", [](std::string texto) { bandeja_aviso(texto, true); });
  // The floating chat's window (glass window or browser) and whether a browser is there to open it.
  t.por<nlohmann::ordered_json(int, int, int, int)>(
      "janela_flutuante_abrir", [](int x, int y, int w, int h) { return JANELAS()->janela_flutuante_abrir(x, y, w, h); });
  t.por<bool()>("janela_flutuante_vidro", [] { return JANELAS()->janela_flutuante_vidro(); });
  t.por<bool()>("janela_flutuante_aberta", [] { return JANELAS()->janela_flutuante_aberta(); });
  t.por<bool()>("janela_flutuante_fechar", [] { return JANELAS()->janela_flutuante_fechar(); });
  t.por<bool()>("navegador_ok", [] { return !JANELAS()->_painel_navegadores().empty(); });
  t.por<long long()>("mc_mortes", [] { return MCV().ler(&DadosMCV::morte_n); });
  if (AoVivo* av = partes.ao_vivo)
    t.por<bool(const json&, const std::string&, const std::string&, const std::string&, long long)>(
        "acao_rodar", [av](const json& acao, const std::string& nick, const std::string& user,
                           const std::string& gift, long long qtd) {
          return av->rodar_acao_externa(acao_do_modulo(acao), nick, user, gift, qtd);
        });
  t.por<std::string(std::string, std::string, long long)>(
      "presente_imagem", [](std::string url, std::string nome, long long moedas) {
        auto foto = CAT().foto();
        return foto ? imagem_do_presente(*foto, url, nome, moedas) : std::string();
      });
  t.por<std::optional<int>()>("painel_porta", []() -> std::optional<int> {
    int p = PN.porta.load();
    return p > 0 ? std::optional<int>(p) : std::nullopt;
  });
  t.por<modulos::ServicoPonteBlocos>("blocos_ponte", [] { return ponte_blocos(); });
  t.por<void(std::string)>("mundo_msg", [](std::string texto) { mundo_msg(texto); });
  t.por<bool()>("livepix_repetir", [] { return livepix::livepix_repetir(); });
  return ctx;
}

ServicosProtecao servicos_protecao_de(const modulos::Servicos& t) {
  ServicosProtecao s;
  if (const auto* f = t.achar<bool()>("protecao_ok")) s.protecao_ok = *f;
  // By the table's own entries, which live as long as the table: no copy of them to allocate.
  if (const auto* f = t.achar<std::string(const std::string&)>("protecao_reescrever"))
    s.protecao_reescrever = [f](const std::string& c) { return (*f)(c); };
  if (const auto* f = t.achar<std::string(const std::string&)>("protecao_sem_pacote"))
    s.protecao_sem_pacote = [f](const std::string& c) { return (*f)(c); };
  if (const auto* f = t.achar<bool(const json&)>("protecao_relevo_ok")) s.protecao_relevo_ok = *f;
  return s;
}

std::shared_ptr<modulos::Registro> _modulos_iniciar(const PartesModulos& partes) {
  try {
    auto registro = std::make_shared<modulos::Registro>(contexto_modulos(partes));
    registro->carregar();
    return registro;
  } catch (const std::exception&) {
    diario_excecao("carregar os módulos");
    return nullptr;
  }
}

}  // namespace principal
