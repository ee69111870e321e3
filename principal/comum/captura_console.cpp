#include "principal/comum/captura_console.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>

#include "nucleo/texto.hpp"

namespace principal {

namespace {

struct CapturasAbertas {
  std::mutex m;
  std::vector<std::shared_ptr<CapturaConsole>> lista;
  std::atomic<std::size_t> n{0};  // lets every console line skip the lock while none is open
};

CapturasAbertas& capturas_abertas() {
  static CapturasAbertas c;
  return c;
}

// The open captures of the calling thread.
std::vector<std::shared_ptr<CapturaConsole>> abertas_deste_thread(
    const std::function<std::thread::id(const CapturaConsole&)>& thread_de) {
  auto& a = capturas_abertas();
  std::vector<std::shared_ptr<CapturaConsole>> r;
  if (a.n.load(std::memory_order_acquire) == 0) return r;
  const auto eu = std::this_thread::get_id();
  std::lock_guard g(a.m);
  for (const auto& c : a.lista)
    if (thread_de(*c) == eu) r.push_back(c);
  return r;
}

}  // namespace

void CapturaConsole::abrir(const std::shared_ptr<CapturaConsole>& c) {
  {
    std::lock_guard g(c->m_);
    c->thread_ = std::this_thread::get_id();
  }
  auto& a = capturas_abertas();
  std::lock_guard g(a.m);
  // One closed before its command got to run (the one asking gave up) stays closed.
  if (c->fechada_ || std::find(a.lista.begin(), a.lista.end(), c) != a.lista.end()) return;
  a.lista.push_back(c);
  a.n.store(a.lista.size(), std::memory_order_release);
}

void CapturaConsole::fechar(const std::shared_ptr<CapturaConsole>& c) {
  auto& a = capturas_abertas();
  std::lock_guard g(a.m);
  c->fechada_ = true;
  a.lista.erase(std::remove(a.lista.begin(), a.lista.end(), c), a.lista.end());
  a.n.store(a.lista.size(), std::memory_order_release);
}

std::thread::id CapturaConsole::thread_de(const CapturaConsole& c) {
  std::lock_guard g(c.m_);
  return c.thread_;
}

void CapturaConsole::linha(std::string_view texto) {
  for (const auto& c : abertas_deste_thread(thread_de)) {
    std::lock_guard g(c->m_);
    if (c->linhas_.size() >= MAX_LINHAS) {
      c->cortada_ = true;
      continue;
    }
    c->linhas_.push_back(nucleo::cortar(std::string(texto), MAX_TEXTO));
  }
}

void CapturaConsole::problema(std::string_view texto) {
  for (const auto& c : abertas_deste_thread(thread_de)) {
    std::lock_guard g(c->m_);
    if (c->problema_) continue;
    c->problema_ = true;
    c->falha_ = nucleo::cortar(std::string(texto), MAX_TEXTO);
  }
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
  return linhas_;
}

std::string CapturaConsole::falha() const {
  std::lock_guard g(m_);
  return problema_ && falha_.empty() ? std::string("falhou") : falha_;
}

bool CapturaConsole::fechada() const {
  std::lock_guard g(capturas_abertas().m);
  return fechada_;
}

bool CapturaConsole::cortada() const {
  std::lock_guard g(m_);
  return cortada_;
}

}  // namespace principal
