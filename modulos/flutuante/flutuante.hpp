// The floating chat: a small window above the game with the unified chat and the live numbers,
// shown in the program's own glass window or in a browser application window (the main program's
// opener decides). It opens only when the user asks, through the module's panel routes. Where the
// system gives window control (Windows), a keeper thread "flutuante-janela" keeps the open window
// on top, at its opacity and click-through, places it once and listens for Ctrl+Alt+C, which locks
// or unlocks it.
//
// Services it uses, looked up at the moment of use (the main program's opener registers the
// first three):
//   janela_flutuante_abrir  json(int x, int y, int w, int h) -> {ok, erro?, vidro?, ja_aberta?}
//   janela_flutuante_vidro  bool()   the glass window shows the chat now
//   navegador_ok            bool()   an Edge or Chrome is there
//   live_stats json(), chat_resumo json(), chat_enviar_todos json(const std::string&),
//   chat_limpar json(), chat_exemplo json(), chat_evento_exemplos json(), iniciado bool()
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "nucleo/gancho.hpp"
#include "nucleo/sinal.hpp"

namespace modulos::flutuante {

Info INFO();
Definicao definicao();

inline constexpr std::string_view ALVO = "flutuante";
inline constexpr std::array<std::string_view, 4> GEO = {"x", "y", "w", "h"};

// The window functions of the system for one kind of window (the floating chat's: a visible
// top-level window titled "Chat flutuante", "Floating chat" or "Chat flotante"). Each change
// answers whether the system accepted it, and why not.
class JanelaControle {
 public:
  virtual ~JanelaControle() = default;
  virtual bool e_windows() const = 0;
  virtual std::optional<bool> janela_existe(std::string_view alvo) = 0;
  virtual std::pair<bool, std::string> fechar_janela(std::string_view alvo) = 0;
  virtual std::pair<bool, std::string> posicionar(int x, int y, int w, int h, std::string_view alvo) = 0;
  virtual std::pair<bool, std::string> fixar_painel(bool sim, std::string_view alvo) = 0;
  virtual std::pair<bool, std::string> definir_opacidade(int pct, std::string_view alvo) = 0;
  virtual std::pair<bool, std::string> atravessar(bool sim, std::string_view alvo) = 0;
  // Ctrl, Alt and C all held down now.
  virtual bool atalho_ctrl_alt_c() = 0;
};

// The window control of this system, taken once when the module is made; none: the module works
// as off Windows (no search, no close request, no keeper).
inline nucleo::Gancho<std::shared_ptr<JanelaControle>()> janela_do_flutuante{
    "janela_do_flutuante", "janela_win", std::shared_ptr<JanelaControle>()};

// Time and waiting of the module, replaceable in tests.
struct Ritmo {
  std::function<double()> monotonico;             // seconds, never back
  std::function<double()> parede;                 // wall-clock seconds
  std::function<void(nucleo::Sinal&, double)> dormir;  // waits, returning early when the signal is set
  std::function<bool()> teste;                    // test mode (TF_EVENTS / LUMASTREX_SEM_NAVEGADOR)
  static Ritmo padrao();
};

class Modulo final : public modulos::Modulo {
 public:
  Modulo(Contexto& ctx, std::shared_ptr<JanelaControle> janela, Ritmo ritmo = Ritmo::padrao());
  ~Modulo() override;

  json cfg() const;
  // The window's settings in that snapshot, complete and valid.
  static json cfg_de(const Foto& f);
  void _guardar(const json& nova);
  bool _teste() const;
  bool _windows() const;
  bool rodando();
  bool navegador_ok() const;
  json abrir();
  json fechar();
  void matar();
  // The process-exit hook that runs `matar` (registered when the program makes the module).
  std::function<void()> ao_sair();
  json _desejado() const;
  bool _em_vidro() const;

  void _iniciar_vigia();
  void _aplicar(const json& quer, json& aplicado);
  void _vigia(const std::shared_ptr<nucleo::Sinal>& parar);

  json stats() const;
  bool pode_enviar() const;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  std::string ultima_falha() const;
  bool vidro() const { return vidro_.load(); }
  // For tests: waits for every keeper thread to end; the current stop signal; live keepers.
  void esperar_vigias();
  std::shared_ptr<nucleo::Sinal> _parar_atual() const;
  std::size_t _vigias_vivos() const;

 private:
  // What the panel state is made of, each read once: the settings, the window, whether it can
  // open, the last failure and the live numbers (the program's and the chat's, any thread's).
  struct Entradas {
    Foto cfg;
    bool aberto = false, pode = false, windows = false;
    std::string falha;
    json stats;
    bool operator==(const Entradas&) const = default;
  };
  Entradas entradas();

  template <class F, class... A>
  auto _servico(std::string_view nome, A&&... a) const
      -> std::optional<typename std::function<F>::result_type>;
  json config(const json& corpo);
  json restaurar();
  json enviar(const json& corpo);
  json exemplo();
  std::pair<double, bool> existe() const;
  void existe(std::pair<double, bool> v);

  Contexto& ctx_;
  std::shared_ptr<JanelaControle> jw_;
  Ritmo ritmo_;
  std::mutex lock_;  // the whole of abrir
  std::atomic<bool> teste_aberto_{false}, aberto_fora_windows_{false}, vidro_{false};
  std::atomic<double> abrindo_ate_{0.0};
  mutable std::mutex campos_;  // _existe, ultima_falha, _parar, the keepers
  std::pair<double, bool> existe_{0.0, false};
  std::string ultima_falha_;
  std::shared_ptr<nucleo::Sinal> parar_ = std::make_shared<nucleo::Sinal>();
  struct Vigia {
    std::thread fio;
    std::shared_ptr<std::atomic<bool>> vivo;
  };
  std::vector<Vigia> vigias_;  // the last one is the current keeper
  std::shared_ptr<std::atomic<bool>> vivo_do_modulo_ = std::make_shared<std::atomic<bool>>(true);
  VersaoPorChave<Entradas> versao_;
};

// Both the module and its routes ask services through this; defined here so each file sees it.
template <class F, class... A>
inline auto Modulo::_servico(std::string_view nome, A&&... a) const -> std::optional<typename std::function<F>::result_type> {
  try {
    const auto* f = ctx_.servicos.achar<F>(nome);
    if (!f || !*f) return std::nullopt;
    return (*f)(std::forward<A>(a)...);
  } catch (...) {
    return std::nullopt;  // a failing service gives no answer
  }
}

}  // namespace modulos::flutuante
