#include "principal/comum/captura_console.hpp"

#include <algorithm>
#include <chrono>

#include "nucleo/texto.hpp"

namespace principal {

namespace {
thread_local int de_proposito = 0;
}  // namespace

CapturaConsole::DeProposito::DeProposito() { ++de_proposito; }
CapturaConsole::DeProposito::~DeProposito() { --de_proposito; }

const CapturaConsole::Marca& CapturaConsole::marca() {
  static const Marca m{"captura_console"};
  return m;
}

CapturaConsole::Marca::Escopo CapturaConsole::abrir(const std::shared_ptr<CapturaConsole>& c) {
  // One closed before its command got to run (the one asking gave up) stays closed: the tag is
  // set, but a closed capture takes nothing.
  return Marca::Escopo(marca(), c);
}

void CapturaConsole::fechar(const std::shared_ptr<CapturaConsole>& c) {
  std::lock_guard g(c->m_);
  c->fechada_ = true;
}

void CapturaConsole::linha(std::string_view texto) {
  const auto c = marca().ref().lock();
  if (!c) return;
  std::lock_guard g(c->m_);
  if (c->fechada_) return;
  std::string l = nucleo::cortar(std::string(texto), MAX_TEXTO);
  if (c->linhas_.size() < MAX_LINHAS - LINHAS_DO_FIM) return c->linhas_.push_back(std::move(l));
  c->fim_.push_back(std::move(l));
  if (c->fim_.size() > LINHAS_DO_FIM) {
    c->fim_.pop_front();
    ++c->omitidas_;
  }
}

void CapturaConsole::problema(std::string_view texto) {
  if (de_proposito > 0) return;
  const auto c = marca().ref().lock();
  if (!c) return;
  std::lock_guard g(c->m_);
  // An answered command's outcome is settled: a notice that fails after a restart was scheduled
  // (the game not connected) is not the command's failure.
  if (c->fechada_ || c->problema_ || c->terminou_) return;
  c->problema_ = true;
  c->falha_ = nucleo::cortar(std::string(texto), MAX_TEXTO);
}

void CapturaConsole::responder_agora() {
  if (const auto c = marca().ref().lock()) c->terminar();
}

void CapturaConsole::terminar() {
  {
    std::lock_guard g(m_);
    terminou_ = true;
  }
  cv_.notify_all();
}

bool CapturaConsole::esperar(double segundos) {
  std::unique_lock g(m_);
  return cv_.wait_for(g, std::chrono::duration<double>(std::max(0.0, segundos)), [this] { return terminou_; });
}

std::vector<std::string> CapturaConsole::linhas() const {
  std::lock_guard g(m_);
  std::vector<std::string> r = linhas_;
  if (omitidas_ > 0)
    r.push_back("(mais " + std::to_string(omitidas_) + " linha(s) aqui: todas estão no console da aba Painel)");
  r.insert(r.end(), fim_.begin(), fim_.end());
  return r;
}

std::string CapturaConsole::falha() const {
  std::lock_guard g(m_);
  return problema_ && falha_.empty() ? std::string("falhou") : falha_;
}

bool CapturaConsole::fechada() const {
  std::lock_guard g(m_);
  return fechada_;
}

}  // namespace principal
