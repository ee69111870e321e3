/*
 * Implements the parts of the module contract that need no template: the hook defaults, the
 * service table, the event bus and the context's calls into the functions bound by the main
 * program. Services and listeners are registered under a mutex until `congelar` sets one atomic
 * flag; after that, registration is refused and lookups and emissions read without locking.
 * Failures caught from modules are turned into a `FalhaModulo`, which `diario_falha` writes to the
 * diary.
 */
#include "modulos/contrato.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "nucleo/falha.hpp"
#include "plataforma/motivo.hpp"

namespace modulos {

Modulo::~Modulo() = default;
bool Modulo::comando(const std::string&, const std::vector<std::string>&) { return false; }
std::optional<json> Modulo::estado() { return std::nullopt; }
std::optional<std::uint64_t> Modulo::versao_estado() { return std::nullopt; }
std::vector<CorpoTarefa> Modulo::tarefas() { return {}; }
std::optional<json> Modulo::api(const std::string&, const Consulta&) { return std::nullopt; }
std::optional<json> Modulo::api_post(const std::string&, const json&) { return std::nullopt; }
std::optional<json> Modulo::csp_extra() { return std::nullopt; }

FalhaModulo falha_do_modulo() {
  // The bare `throw` passes on the exception being handled, so a stop leaves through the caller's
  // own catch block.
  if (nucleo::falha_de_parada(std::current_exception())) throw;
  return {plataforma::motivo_atual(), nucleo::tipo_e_texto_atual()};
}

// Rethrowing makes `e` the current exception, which is what the other overload inspects. `e` must
// not be null, and a stop leaves this function as an exception too.
FalhaModulo falha_do_modulo(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (...) {
    return falha_do_modulo();
  }
}

// --- services ------------------------------------------------------------------------------------

void Servicos::por_qualquer(std::string nome, std::any f) {
  std::unique_lock g(m_);
  if (ctx_ && ctx_->congelado()) {
    // Released first, so the bound diary function runs without the table's lock held.
    g.unlock();
    ctx_->diario("MODULO", "serviço '" + nome + "' recusado: os serviços só entram durante a partida", true);
    return;
  }
  auto it = itens_.find(nome);
  if (it != itens_.end()) {
    // A repeated name replaces the callable but keeps its first place in `ordem_`: adding a, b, a
    // lists a, b.
    it->second = std::move(f);
    return;
  }
  // Copied here because the next line moves `nome` away.
  ordem_.push_back(nome);
  itens_.emplace(std::move(nome), std::move(f));
}

const std::any* Servicos::achar_qualquer(std::string_view nome) const {
  // Once frozen the table never changes, so readers on any thread need no lock.
  if (ctx_ && ctx_->congelado()) {
    auto it = itens_.find(nome);
    return it == itens_.end() ? nullptr : &it->second;
  }
  std::lock_guard g(m_);
  auto it = itens_.find(nome);
  return it == itens_.end() ? nullptr : &it->second;  // map nodes never move
}

void Servicos::assinatura_errada(std::string_view nome) const {
  {
    // Locks even after the freeze, since `avisados_` still grows then. The warning is once per
    // name, whatever signatures are asked for.
    std::lock_guard g(m_);
    if (std::find(avisados_.begin(), avisados_.end(), nome) != avisados_.end()) return;
    avisados_.emplace_back(nome);
  }
  if (ctx_)
    ctx_->diario("MODULO", "o serviço '" + std::string(nome) + "' existe com outra assinatura; ficou de fora", true);
}

std::vector<std::string> Servicos::nomes() const {
  std::lock_guard g(m_);
  return ordem_;
}

// --- context -------------------------------------------------------------------------------------

Contexto::Contexto(Ligacoes l)
    : base(l.base), dados(l.dados.empty() ? l.base : l.dados), versao(l.versao), l_(std::move(l)) {
  servicos.ctx_ = this;
}

Foto Contexto::cfg() const { return l_.cfg(); }

void Contexto::gravar_config(const std::function<void(json&)>& edicao) const {
  // If the change throws, nothing is saved.
  l_.alterar_cfg(edicao);
  l_.salvar_config();
}

void Contexto::salvar_config() const { l_.salvar_config(); }
void Contexto::log(std::string_view msg) const { l_.log(msg); }
void Contexto::diario(std::string_view tag, std::string_view msg, bool problema) const {
  l_.diario(tag, msg, problema);
}
void Contexto::diario_falha(std::string_view tag, std::string_view texto, const FalhaModulo& f,
                            std::string_view depois) const {
  diario(tag, std::string(texto) + f.motivo + std::string(depois), true);
  // With equal texts there is one entry; otherwise a second, non-problem entry carries `completa`.
  if (f.completa != f.motivo) diario(tag, std::string(texto) + f.completa + std::string(depois), false);
}
bool Contexto::ao_vivo() const { return l_.ao_vivo(); }
CorpoTarefa Contexto::reiniciar(std::string motivo, std::optional<std::vector<std::string>> comando) const {
  return l_.reiniciar(std::move(motivo), std::move(comando));
}
void Contexto::spawn(CorpoTarefa corpo) const { l_.spawn(std::move(corpo)); }

void Contexto::inscrever(std::string evento, Ouvinte f) {
  std::unique_lock g(m_);
  // Checked under `m_`, which `congelar` also takes, so the freeze cannot slip in between this
  // check and the insertion.
  if (congelado()) {
    g.unlock();
    diario("MODULO", "ouvinte do evento '" + evento + "' recusado: os ouvintes só entram durante a partida", true);
    return;
  }
  ouvintes_[std::move(evento)].push_back(std::make_shared<const Ouvinte>(std::move(f)));
}

void Contexto::congelar() {
  // Holding both mutexes lets any registration under way finish first; the release store then
  // publishes both tables to threads that see the flag through `congelado`.
  std::lock_guard g(m_);
  std::lock_guard gs(servicos.m_);
  congelado_.store(true, std::memory_order_release);
}

void Contexto::emitir(std::string_view evento, const json& dados) const {
  // Frozen: the lists never change again, so they are walked in place. Before that, a listener
  // may subscribe another one to this very event: the emission walks a copy.
  std::vector<std::shared_ptr<const Ouvinte>> copia;
  const std::vector<std::shared_ptr<const Ouvinte>>* lista = nullptr;
  if (congelado()) {
    auto it = ouvintes_.find(evento);
    if (it == ouvintes_.end()) return;
    lista = &it->second;
  } else {
    std::lock_guard g(m_);
    auto it = ouvintes_.find(evento);
    if (it == ouvintes_.end()) return;
    // Copies pointers, not callables, so a listener's captured state stays shared between
    // emissions.
    copia = it->second;
    lista = &copia;
  }
  for (const auto& ouvinte : *lista) {
    try {
      // `spawn` is inside the try, so a task that cannot be started is reported like a listener's
      // failure.
      if (auto corpo = (*ouvinte)(dados)) spawn(std::move(*corpo));
    } catch (...) {
      // For a stop, `falha_do_modulo` rethrows: the emission ends here and the remaining listeners
      // are not called.
      diario_falha("MODULO", "erro num módulo ao tratar o evento '" + std::string(evento) + "': ", falha_do_modulo());
    }
  }
}

}  // namespace modulos
