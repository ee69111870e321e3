#include "programa/janelas/bandeja_menu.hpp"

#include <algorithm>
#include <cmath>

#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"

namespace programa::bandeja_menu {

bool e_windows() { return plataforma::e_windows(); }

bool disponivel() { return false; }

std::pair<std::int64_t, std::int64_t> posicao_popup(double cx, double cy, std::int64_t larg, std::int64_t alt,
                                                    const plataforma::AreaTela& area) {
  const std::int64_t esq = area.esq, topo = area.topo, dir = area.dir, base = area.base;
  std::int64_t px = esq + 40, py = topo + 40;
  // A pointer far off any screen is held where it still counts as off the area.
  auto inteiro = [](double v) { return static_cast<std::int64_t>(std::clamp(std::trunc(v), -1e12, 1e12)); };
  if (std::isfinite(cx) && std::isfinite(cy)) {
    px = inteiro(cx);
    py = inteiro(cy);
  }
  // Floor of the half, as an odd width's half rounds down.
  std::int64_t x = px - (larg >= 0 ? larg / 2 : -((-larg + 1) / 2));
  std::int64_t y = py - alt - 10 >= topo ? py - alt - 10 : py + 10;
  x = std::max(esq + 4, std::min(x, dir - larg - 4));
  y = std::max(topo + 4, std::min(y, base - alt - 4));
  return {x, y};
}

std::pair<std::string, bool> texto_do_estado(std::optional<std::string_view> titulo) {
  std::string t(titulo.value_or(std::string_view{}));
  if (auto p = t.find(" - "); p != std::string::npos) t = t.substr(p + 3);
  t = nucleo::strip(t);
  if (t.empty()) t = "esperando entrar ao vivo";
  const bool ao_vivo = nucleo::minusculas(t).rfind("ao vivo", 0) == 0;
  // The first character in upper case, the rest as it is.
  std::size_t fim = 1;
  while (fim < t.size() && (static_cast<unsigned char>(t[fim]) & 0xC0) == 0x80) ++fim;
  return {nucleo::maiusculas(t.substr(0, fim)) + t.substr(fim), ao_vivo};
}

MenuModerno::MenuModerno(std::function<std::vector<ItemCartao>()> itens, std::function<std::string()> estado,
                         std::function<void()> ao_falhar, Corpo corpo)
    : itens_(std::move(itens)), estado_(std::move(estado)), ao_falhar_(std::move(ao_falhar)),
      corpo_(std::move(corpo)) {
  // This program carries nothing to draw the card with: the card's thread gives up at once.
  if (!corpo_) corpo_ = [](MenuModerno& m) { m.falhar(); };
}

MenuModerno::~MenuModerno() {
  {
    std::lock_guard l(m_fila_);
    fechando_ = true;
  }
  cv_fila_.notify_all();
  std::lock_guard l(trava_);
  if (fio_.joinable()) {
    if (fio_.get_id() == std::this_thread::get_id())
      fio_.detach();
    else
      fio_.join();
  }
}

bool MenuModerno::mostrar() {
  if (falhou_.load()) return false;
  try {
    std::lock_guard l(trava_);
    if (!fio_vivo_.load()) {
      // The thread before has ended (its body returned); only its exit is left to wait for.
      if (fio_.joinable()) fio_.join();
      fio_vivo_.store(true);
      try {
        fio_ = nucleo::iniciar_thread("bandeja-menu", [this] {
          struct AoSair {
            std::atomic<bool>& vivo;
            ~AoSair() { vivo.store(false); }
          } ao_sair{fio_vivo_};
          try {
            corpo_(*this);
          } catch (...) {
            // A card that breaks while drawing is a card that does not work on this computer.
            falhar();
          }
        });
      } catch (...) {
        fio_vivo_.store(false);
        throw;
      }
    }
  } catch (...) {
    // No thread could be started: the plain menu serves.
    return false;
  }
  {
    std::lock_guard l(m_fila_);
    fila_.push_back("abrir");
  }
  cv_fila_.notify_one();
  return true;
}

std::optional<std::string> MenuModerno::esperar_pedido() {
  std::unique_lock l(m_fila_);
  cv_fila_.wait(l, [this] { return fechando_ || !fila_.empty(); });
  if (fechando_) return std::nullopt;
  std::string p = std::move(fila_.front());
  fila_.pop_front();
  return p;
}

void MenuModerno::falhar() {
  if (falhou_.exchange(true)) return;
  if (!ao_falhar_) return;
  try {
    ao_falhar_();
  } catch (...) {
  }
}

bool ligar(plataforma::Icone& icon, std::function<bool()> mostrar) {
  try {
    return icon.ligar_clique_direito(std::move(mostrar));
  } catch (...) {
    return false;
  }
}

}  // namespace programa::bandeja_menu
