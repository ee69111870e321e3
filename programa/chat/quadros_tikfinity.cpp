#include "programa/chat/quadros_tikfinity.hpp"

#include <chrono>

namespace programa::chat_fontes {

namespace {
bool mesmo_endereco(const EnderecoWS& a, const EnderecoWS& b) {
  return !a.host.empty() && a.host == b.host && a.porta == b.porta && a.caminho == b.caminho;
}
}  // namespace

QuadrosTikfinity::Marca::~Marca() {
  {
    std::lock_guard g(q_.m_);
    if (q_.*vez_ != n_) return;  // a newer one took its place
    q_.*vez_ = 0;
  }
  q_.cv_.notify_all();
}

std::unique_ptr<QuadrosTikfinity::Marca> QuadrosTikfinity::ligar(std::string_view url) {
  const EnderecoWS e = ler_endereco(url);
  std::lock_guard g(m_);
  ligacao_ = ++numeros_;
  endereco_ = e;
  falha_.clear();
  return std::unique_ptr<Marca>(new Marca(*this, &QuadrosTikfinity::ligacao_, ligacao_));
}

std::unique_ptr<QuadrosTikfinity::Marca> QuadrosTikfinity::procurar(std::string_view url) {
  const EnderecoWS e = ler_endereco(url);
  std::lock_guard g(m_);
  procura_ = ++numeros_;
  procurado_ = e;
  falha_.clear();
  return std::unique_ptr<Marca>(new Marca(*this, &QuadrosTikfinity::procura_, procura_));
}

bool QuadrosTikfinity::procurada(std::string_view url) const {
  const EnderecoWS e = ler_endereco(url);
  std::lock_guard g(m_);
  return procura_ != 0 && mesmo_endereco(e, procurado_);
}

void QuadrosTikfinity::falhou(std::string motivo) {
  std::lock_guard g(m_);
  falha_ = std::move(motivo);
}

std::string QuadrosTikfinity::falha_da_procura() const {
  std::lock_guard g(m_);
  return falha_;
}

bool QuadrosTikfinity::ouvida() const {
  std::lock_guard g(m_);
  return ouvindo_ && ligacao_ != 0;
}

void QuadrosTikfinity::entregar(json objeto) {
  {
    std::lock_guard g(m_);
    if (!ouvindo_ || ligacao_ == 0) return;
    if (fila_.size() >= MAXIMO_ESPERANDO) fila_.pop_front();
    fila_.push_back(std::move(objeto));
  }
  cv_.notify_all();
}

bool QuadrosTikfinity::ligada(std::string_view url) const {
  const EnderecoWS e = ler_endereco(url);
  std::lock_guard g(m_);
  return ligacao_ != 0 && mesmo_endereco(e, endereco_);
}

std::unique_ptr<QuadrosTikfinity::Ouvinte> QuadrosTikfinity::ouvir() {
  std::lock_guard g(m_);
  ouvindo_ = true;
  fila_.clear();
  return std::unique_ptr<Ouvinte>(new Ouvinte(*this));
}

QuadrosTikfinity::Ouvinte::~Ouvinte() {
  std::lock_guard g(q_.m_);
  q_.ouvindo_ = false;
  q_.fila_.clear();
}

std::optional<json> QuadrosTikfinity::Ouvinte::proximo(double segundos) {
  std::unique_lock l(q_.m_);
  q_.cv_.wait_for(l, std::chrono::duration<double>(segundos), [&] { return !q_.fila_.empty() || q_.ligacao_ == 0; });
  if (q_.fila_.empty()) return std::nullopt;
  json j = std::move(q_.fila_.front());
  q_.fila_.pop_front();
  return j;
}

QuadrosTikfinity& quadros_tikfinity() {
  static auto* q = new QuadrosTikfinity;
  return *q;
}

}  // namespace programa::chat_fontes
