// The in-memory icon: the Linux back end and the tests' stand-in.
#include "plataforma/bandeja.hpp"

namespace plataforma {

IconeMemoria::IconeMemoria(std::string nome, ImagemIcone imagem, std::string dica,
                           std::vector<ItemMenu> menu, bool recusar)
    : nome_(std::move(nome)), imagem_(std::move(imagem)), dica_(std::move(dica)),
      menu_(std::move(menu)), recusar_(recusar) {}

void IconeMemoria::rodar() {
  std::unique_lock l(m_);
  if (recusar_) throw IconeRecusado("o sistema recusou o ícone");
  l.unlock();
  aceito();
  l.lock();
  rodando_ = true;
  cv_.notify_all();
  cv_.wait(l, [&] { return parado_; });
  rodando_ = false;
}

void IconeMemoria::definir_dica(const std::string& texto) {
  std::lock_guard l(m_);
  dica_ = texto;
}

void IconeMemoria::avisar(const std::string& mensagem, const std::string& titulo) {
  std::lock_guard l(m_);
  avisos_.emplace_back(mensagem, titulo);
}

void IconeMemoria::esconder() {
  std::lock_guard l(m_);
  escondido_ = true;
}

void IconeMemoria::parar() {
  std::lock_guard l(m_);
  parado_ = true;
  cv_.notify_all();
}

std::string IconeMemoria::dica() const {
  std::lock_guard l(m_);
  return dica_;
}

std::vector<std::pair<std::string, std::string>> IconeMemoria::avisos() const {
  std::lock_guard l(m_);
  return avisos_;
}

bool IconeMemoria::rodando() const {
  std::lock_guard l(m_);
  return rodando_;
}

bool IconeMemoria::escondido() const {
  std::lock_guard l(m_);
  return escondido_;
}

bool IconeMemoria::pressionar(const std::string& texto) {
  std::function<void()> acao;
  {
    std::lock_guard l(m_);
    for (const auto& i : menu_)
      if (!i.separador && (texto.empty() ? i.padrao : i.texto == texto)) {
        acao = i.acao;
        break;
      }
  }
  if (!acao) return false;
  acao();
  return true;
}

bool IconeMemoria::ligar_clique_direito(std::function<bool()> mostrar) {
  std::lock_guard l(m_);
  clique_direito_ = std::move(mostrar);
  return true;
}

bool IconeMemoria::clique_direito() {
  std::function<bool()> mostrar;
  {
    std::lock_guard l(m_);
    mostrar = clique_direito_;
  }
  bool mostrou = false;
  try {
    mostrou = mostrar && mostrar();
  } catch (...) {
    mostrou = false;
  }
  if (!mostrou) {
    std::lock_guard l(m_);
    ++menus_abertos_;
  }
  return mostrou;
}

int IconeMemoria::menus_abertos() const {
  std::lock_guard l(m_);
  return menus_abertos_;
}

}  // namespace plataforma
