#include "modulos/registro.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <nlohmann/json.hpp>

#include "modulos/tabela.hpp"
#include "nucleo/configuracao.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"

namespace modulos {

namespace fs = std::filesystem;

const std::vector<std::string> LISTA_MODULOS = {
    "acoes_plat", "aleatorio", "atualizacao",  "bedrock",          "blocos",   "chat",      "comandos",
    "drops",      "eventos_plat", "flutuante", "kits",             "mod_tikfinity", "mortes", "mundo_automatico",
    "overlays",   "protecao",  "sons",         "streamerbot",      "telinha",  "tempos"};

namespace {

constexpr std::size_t MAX_NOME = 60;
constexpr std::size_t MAX_VERSAO = 20;
constexpr std::size_t MAX_DESCRICAO = 240;
constexpr std::size_t MAX_ERRO = 200;

// The description of each help line starts at the 35th character.
const std::array<std::string, 2> AJUDA_REGISTRO = {
    "  modulos                         lista os módulos instalados",
    "  modulo <id> sim|nao             liga/desliga um módulo (vale na próxima vez que o programa abrir)"};

const std::array<std::string_view, 4> PALAVRAS_SIM = {"sim", "s", "on", "ligar"};
const std::array<std::string_view, 5> PALAVRAS_NAO = {"nao", "não", "n", "off", "desligar"};

struct ModuloAusente : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class C>
bool contem(const C& c, std::string_view v) {
  return std::find(c.begin(), c.end(), v) != c.end();
}

// The `modulos_ativos` setting: an empty map when missing or empty; any other value as it is.
json modulos_ativos(const json& cfg) {
  auto it = cfg.find("modulos_ativos");
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return json::object();
  return *it;
}

// On at the next start: an id missing from the map counts as on; only the value's truth counts.
bool ligado_em(const json& ativos, const std::string& id) {
  if (!ativos.is_object()) throw ValorInvalido("modulos_ativos não é um mapa de id para sim/não");
  auto it = ativos.find(id);
  return it == ativos.end() || nucleo::verdadeiro(*it);
}

}  // namespace

bool id_valido(std::string_view id) {
  if (id.size() < 2 || id.size() > 32) return false;
  if (id[0] < 'a' || id[0] > 'z') return false;
  return std::all_of(id.begin() + 1, id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::vector<std::string> nomes_dos_modulos(const std::vector<Definicao>& tabela) {
  std::vector<std::string> nomes;
  for (const auto& d : tabela)
    if (!d.nome.empty() && d.nome[0] != '_') nomes.push_back(d.nome);
  std::sort(nomes.begin(), nomes.end());
  return nomes.empty() ? LISTA_MODULOS : nomes;
}

Registro::Registro(std::shared_ptr<Contexto> ctx) : Registro(std::move(ctx), tabela_modulos()) {}

Registro::Registro(std::shared_ptr<Contexto> ctx, std::vector<Definicao> tabela)
    : ctx_(std::move(ctx)), tabela_(std::move(tabela)) {}

// --- loading -------------------------------------------------------------------------------------

Registro& Registro::carregar() {
  const json ativos = modulos_ativos(*ctx_->cfg());
  const auto nomes = nomes_dos_modulos(tabela_);
  itens_.reserve(itens_.size() + nomes.size());
  for (const auto& nome : nomes) {
    // The entry exists before anything can fail: every name gets exactly one, in order.
    Entrada& e = itens_.emplace_back();
    e.info = {nome, nome, "", "", false};
    try {
      auto d = std::find_if(tabela_.begin(), tabela_.end(), [&](const Definicao& x) { return x.nome == nome; });
      if (d == tabela_.end()) throw ModuloAusente("o programa não tem esse módulo");
      const Info info = d->info ? d->info() : Info{};
      if (!id_valido(info.id)) throw ValorInvalido("INFO['id'] faltando ou inválido");
      e.info.id = info.id;
      e.info.nome = nucleo::cortar(info.nome.empty() ? info.id : info.nome, MAX_NOME);
      e.info.versao = nucleo::cortar(info.versao, MAX_VERSAO);
      e.info.descricao = nucleo::cortar(info.descricao, MAX_DESCRICAO);
      e.info.essencial = info.essencial;
      e.ativo = e.info.essencial || ligado_em(ativos, e.info.id);
      if (e.ativo && d->criar) e.obj = d->criar(*ctx_);
    } catch (...) {
      const FalhaModulo f = falha_do_modulo();
      e.erro = nucleo::cortar(f.motivo, MAX_ERRO);  // the card shows it
      e.ativo = false;
      e.obj.reset();
      ctx_->diario_falha("MODULO", "o módulo '" + nome + "' não carregou: ", f);
    }
  }
  // The entries changed: a list held under the last version is no longer this one.
  std::lock_guard g(trava_lista_);
  versao_lista_ = 0;
  return *this;
}

std::vector<Modulo*> Registro::_objs() const {
  std::vector<Modulo*> r;
  for (const auto& e : itens_)
    if (e.obj) r.push_back(e.obj.get());
  return r;
}

Modulo* Registro::achar_obj(std::string_view id) const {
  for (const auto& e : itens_)
    if (e.info.id == id && e.obj) return e.obj.get();
  return nullptr;
}

// --- console -------------------------------------------------------------------------------------

bool Registro::comando(const std::string& cmd, const std::vector<std::string>& args) {
  if (cmd == "modulos") {
    for (const auto& e : itens_) {
      std::string estado = e.ativo ? "ligado" : !e.erro.empty() ? "COM ERRO: " + e.erro : "desligado";
      ctx_->log("Módulo " + e.info.nome + " (" + e.info.id + ") v" + (e.info.versao.empty() ? "?" : e.info.versao) +
                ": " + estado);
    }
    return true;
  }
  if (cmd == "modulo") {
    _ligar_desligar(args);
    return true;
  }
  for (Modulo* m : _objs()) {
    if (!contem(m->comandos, cmd)) continue;
    try {
      if (m->comando(cmd, args)) return true;
    } catch (const nucleo::MudancaRecusada& e) {
      ctx_->log(e.what());  // settings closed after a restore: said, and no fault of the module
      return true;
    } catch (...) {
      const FalhaModulo f = falha_do_modulo();
      ctx_->diario_falha("MODULO", "erro no comando '" + cmd + "' de um módulo: ", f);
      ctx_->log("O comando '" + cmd + "' deu erro: " + f.motivo);
      return true;  // handled: no other handler runs for this line
    }
  }
  return false;
}

void Registro::_ligar_desligar(const std::vector<std::string>& args) {
  const std::string palavra = args.size() >= 2 ? nucleo::minusculas(args[1]) : std::string();
  const bool ligar = contem(PALAVRAS_SIM, palavra);
  if (args.size() < 2 || (!ligar && !contem(PALAVRAS_NAO, palavra))) {
    ctx_->log("Use: modulo <id> sim   ou   modulo <id> nao   (veja os ids em: modulos)");
    return;
  }
  const std::string id = nucleo::minusculas(args[0]);
  auto e = std::find_if(itens_.begin(), itens_.end(), [&](const Entrada& x) { return x.info.id == id; });
  if (e == itens_.end()) {
    ctx_->log("Não existe o módulo '" + args[0] + "'. Veja os ids em: modulos");
    return;
  }
  if (e->info.essencial && !ligar) {
    ctx_->log("O módulo " + e->info.nome + " é essencial e não pode ser desligado.");
    return;
  }
  ctx_->gravar_config([&](json& c) {
    auto it = c.find("modulos_ativos");
    // A value that is not a map would switch every module off at the next start: start afresh.
    json copia = it != c.end() && it->is_object() ? *it : json::object();
    copia[e->info.id] = ligar;
    c["modulos_ativos"] = std::move(copia);
  });
  ctx_->log("Módulo " + e->info.nome + ": " + (ligar ? "LIGADO" : "DESLIGADO") +
            " (vale na próxima vez que o programa abrir)");
}

std::vector<std::string> Registro::ajuda() const {
  std::vector<std::string> r(AJUDA_REGISTRO.begin(), AJUDA_REGISTRO.end());
  for (Modulo* m : _objs()) r.insert(r.end(), m->ajuda.begin(), m->ajuda.end());
  return r;
}

std::vector<std::string> Registro::comandos_so_pc() const {
  std::vector<std::string> r{"modulo"};
  for (Modulo* m : _objs()) r.insert(r.end(), m->so_pc.begin(), m->so_pc.end());
  return r;
}

// --- tasks, panel state, routes ----------------------------------------------------------------

std::vector<CorpoTarefa> Registro::tarefas() {
  std::vector<CorpoTarefa> r;
  for (const auto& e : itens_) {
    if (!e.obj) continue;
    try {
      for (auto& t : e.obj->tarefas()) r.push_back(_seguro(ctx_, e.info.id, std::move(t)));
    } catch (...) {
      ctx_->diario_falha("MODULO", "erro ao iniciar tarefas do módulo '" + e.info.id + "': ", falha_do_modulo());
    }
  }
  return r;
}

CorpoTarefa Registro::_seguro(std::shared_ptr<Contexto> ctx, std::string nome, CorpoTarefa corpo) {
  std::optional<FalhaModulo> falha;
  try {
    co_await std::move(corpo);
  } catch (...) {
    falha = falha_do_modulo();  // a cancellation passes on
  }
  if (falha) ctx->diario_falha("MODULO", "a tarefa de segundo plano do módulo '" + nome + "' parou com erro: ", *falha);
}

json Registro::estado_painel(const EstadosGuardados* guardados) const {
  const Foto cfg = ctx_->cfg();
  json r = {{"lista", json::array()}, {"dados", json::object()}};
  json& lista = r["lista"];
  json& dados = r["dados"];
  // The entries never change after loading, so the list changes with the settings snapshot alone.
  std::optional<std::uint64_t> versao_lista;
  bool lista_guardada = false;
  if (guardados) {
    versao_lista = versao_da_lista(cfg);
    if (guardados->versao && guardados->versao(std::string()) == versao_lista) {
      lista = json(json::value_t::discarded);
      lista_guardada = true;
    }
  }
  const json ativos = lista_guardada ? json() : modulos_ativos(*cfg);
  // Room for every module first: a map that grows copies (not moves) the states it holds.
  if (!lista_guardada) lista.get_ref<json::array_t&>().reserve(itens_.size());
  dados.get_ref<json::object_t&>().reserve(itens_.size());
  for (const auto& e : itens_) {
    if (lista_guardada) {
      if (e.obj) estado_de(e, guardados, dados);
      continue;
    }
    const bool vai_ligar = e.info.essencial || ligado_em(ativos, e.info.id);
    // Member by member: a braced list would build each pair as an array and copy it over.
    json& item = lista.emplace_back(json::object());
    auto& membros = item.get_ref<json::object_t&>();
    membros.reserve(8);
    membros.emplace_back("id", e.info.id);
    membros.emplace_back("nome", e.info.nome);
    membros.emplace_back("versao", e.info.versao);
    membros.emplace_back("descricao", e.info.descricao);
    membros.emplace_back("essencial", e.info.essencial);
    membros.emplace_back("ativo", e.ativo);
    membros.emplace_back("erro", e.erro);
    membros.emplace_back("vai_ligar", vai_ligar);
    if (e.obj) estado_de(e, guardados, dados);
  }
  // Told only once the list is whole: a list cut short by a failure is never kept as this version.
  if (versao_lista && guardados->anotar) guardados->anotar(std::string(), *versao_lista);
  return r;
}

std::uint64_t Registro::versao_da_lista(const Foto& cfg) const {
  static std::atomic<std::uint64_t> proxima{0};
  std::lock_guard g(trava_lista_);
  if (!versao_lista_ || cfg_lista_ != cfg) {
    cfg_lista_ = cfg;  // held, so that a new snapshot at the same address is never taken for it
    versao_lista_ = ++proxima;
  }
  return versao_lista_;
}

void Registro::estado_de(const Entrada& e, const EstadosGuardados* guardados, json& dados) const {
  try {
    if (guardados) {
      if (const std::optional<std::uint64_t> v = e.obj->versao_estado()) {
        if (guardados->versao && guardados->versao(e.info.id) == v) {
          dados[e.info.id] = json(json::value_t::discarded);
          return;
        }
        if (guardados->anotar) guardados->anotar(e.info.id, *v);
      }
    }
    if (auto s = e.obj->estado()) dados[e.info.id] = std::move(*s);
  } catch (...) {
    (void)falha_do_modulo();  // a module whose state fails simply has none this time
  }
}

std::optional<json> Registro::api(const std::string& id_modulo, const std::string& caminho, const Consulta& consulta) {
  Modulo* m = achar_obj(id_modulo);
  if (!m) return std::nullopt;
  try {
    return m->api(caminho, consulta);
  } catch (...) {
    ctx_->diario_falha("MODULO", "erro no pedido '" + caminho + "' ao módulo '" + id_modulo + "': ", falha_do_modulo());
    return std::nullopt;
  }
}

std::optional<json> Registro::api_post(const std::string& id_modulo, const std::string& caminho, const json& corpo) {
  Modulo* m = achar_obj(id_modulo);
  if (!m) return std::nullopt;
  return m->api_post(caminho, corpo);
}

// --- security policy and page files --------------------------------------------------------------

bool origem_aceita(std::string_view fonte) {
  constexpr std::string_view HTTPS = "https://";
  if (fonte.substr(0, HTTPS.size()) != HTTPS) return false;
  const std::string_view resto = fonte.substr(HTTPS.size());
  if (resto.size() < 3 || resto.size() > 61) return false;
  auto letra_ou_digito = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!letra_ou_digito(resto[0])) return false;
  return std::all_of(resto.begin() + 1, resto.end(),
                     [&](char c) { return letra_ou_digito(c) || c == '.' || c == '-'; });
}

json Registro::csp_extra() const {
  json r = json::object();
  for (Modulo* m : _objs()) {
    try {
      auto pedido = m->csp_extra();
      if (!pedido || !nucleo::verdadeiro(*pedido)) continue;
      if (!pedido->is_object()) throw ValorInvalido("a política pedida não é um mapa");
      for (const auto& [diretiva, fontes] : pedido->items()) {
        if (diretiva != "frame-src") continue;
        if (!fontes.is_array()) throw ValorInvalido("as fontes de frame-src não são uma lista");
        for (const auto& f : fontes) {
          if (!f.is_string() || !origem_aceita(f.get_ref<const std::string&>())) continue;
          json& lista = r["frame-src"];
          if (lista.is_null()) lista = json::array();
          if (std::find(lista.begin(), lista.end(), f) == lista.end()) lista.push_back(f);
        }
      }
    } catch (...) {
      ctx_->diario_falha("MODULO", "erro ao pedir a política de segurança do módulo: ", falha_do_modulo());
    }
  }
  return r;
}

namespace {
// At least one character before the extension.
bool termina_em(const std::string& nome, std::string_view fim) {
  return nome.size() > fim.size() && nome.compare(nome.size() - fim.size(), fim.size(), fim) == 0;
}

// [a-z0-9_.-]+\.(js|css)
bool nome_de_pagina(const std::string& nome) {
  if (!termina_em(nome, ".css") && !termina_em(nome, ".js")) return false;
  return std::all_of(nome.begin(), nome.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
  });
}
}  // namespace

std::pair<std::vector<std::string>, std::vector<std::string>> arquivos_web(const fs::path& pasta_web) {
  std::vector<std::string> nomes;
  std::error_code ec;
  fs::directory_iterator it(pasta_web, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    std::string nome = it->path().filename().string();
    if (nome_de_pagina(nome)) nomes.push_back(std::move(nome));
  }
  auto compartilhado = [](const std::string& n) { return n.rfind("modulos.", 0) == 0; };
  std::sort(nomes.begin(), nomes.end(), [&](const std::string& a, const std::string& b) {
    const bool ca = compartilhado(a), cb = compartilhado(b);
    return ca != cb ? ca : a < b;
  });
  std::pair<std::vector<std::string>, std::vector<std::string>> r;
  for (auto& n : nomes) (termina_em(n, ".css") ? r.first : r.second).push_back(std::move(n));
  return r;
}

}  // namespace modulos
