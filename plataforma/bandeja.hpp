// The notification-area icon: an icon with a tooltip, a menu and balloon notices.
//
// Linux has no single tray facility the program can count on, so the Linux back end is an icon
// kept in memory: it records its tooltip and notices, and its menu items can be pressed (tests).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace plataforma {

// The system refused the icon for now (it may accept a later attempt).
class IconeRecusado : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ItemMenu {
  std::string texto;           // empty with `separador`
  std::function<void()> acao;  // runs on the icon's thread
  bool padrao = false;         // what activating the icon itself runs
  bool separador = false;
};

// The picture: the bytes of an icon file, or a plain RGBA image.
struct ImagemIcone {
  std::string arquivo;                  // bytes of icone.ico when it could be read
  int largura = 0, altura = 0;
  std::vector<std::uint8_t> rgba;       // largura × altura × 4 otherwise
};

class Icone {
 public:
  virtual ~Icone() = default;
  // Shows the icon and serves it on the calling thread until parar(); IconeRecusado when refused.
  virtual void rodar() = 0;
  virtual void definir_dica(const std::string& texto) = 0;  // any thread
  virtual void avisar(const std::string& mensagem, const std::string& titulo) = 0;  // any thread
  virtual void esconder() = 0;
  virtual void parar() = 0;
  // Makes the right-button release call `mostrar` instead of opening the plain menu, which still
  // opens when `mostrar` answers false or fails; false when this icon cannot be hooked.
  virtual bool ligar_clique_direito(std::function<bool()> mostrar) {
    (void)mostrar;
    return false;
  }
  // Runs on rodar's thread once the system has accepted the icon (never for a refused one).
  void quando_aceito(std::function<void()> f) { aceito_ = std::move(f); }

 protected:
  void aceito() {
    if (aceito_) aceito_();
  }

 private:
  std::function<void()> aceito_;
};

using FabricaIcone = std::function<std::unique_ptr<Icone>(
    const std::string& nome, const ImagemIcone& imagem, const std::string& dica,
    const std::vector<ItemMenu>& menu)>;

// Empty when the tray can be used on this computer, else why not.
std::string bandeja_indisponivel();
// The system's icon maker.
FabricaIcone fabrica_icone_sistema();

// The in-memory icon.
class IconeMemoria : public Icone {
 public:
  IconeMemoria(std::string nome, ImagemIcone imagem, std::string dica, std::vector<ItemMenu> menu,
               bool recusar = false);
  void rodar() override;
  void definir_dica(const std::string& texto) override;
  void avisar(const std::string& mensagem, const std::string& titulo) override;
  void esconder() override;
  void parar() override;
  bool ligar_clique_direito(std::function<bool()> mostrar) override;

  // What tests read and do.
  std::string dica() const;
  std::vector<std::pair<std::string, std::string>> avisos() const;  // (message, title)
  bool rodando() const;
  bool escondido() const;
  // Runs the menu item with that text (or the default item when empty); false when none.
  bool pressionar(const std::string& texto = {});
  // The right-button release: true when the hooked card took it, false when the plain menu opened.
  bool clique_direito();
  int menus_abertos() const;
  const std::string& nome() const { return nome_; }
  const ImagemIcone& imagem() const { return imagem_; }

 private:
  mutable std::mutex m_;
  std::string nome_;
  ImagemIcone imagem_;
  std::string dica_;
  std::vector<ItemMenu> menu_;
  bool recusar_;
  bool rodando_ = false, parado_ = false, escondido_ = false;
  std::vector<std::pair<std::string, std::string>> avisos_;
  std::function<bool()> clique_direito_;
  int menus_abertos_ = 0;
  std::condition_variable cv_;
};

}  // namespace plataforma
