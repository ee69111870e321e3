// Automatic world entry: after a new world is created (event `mundo_criado`) or on the console word
// `entrarmundo`, saves the game, asks its window to close (never a kill), and starts it again with
// the same arguments plus Quick Play into the world. A watcher keeps, in memory only, the launch
// arguments of the last game client seen, so a game closed not long ago can be started straight
// into the world. Those arguments hold the account's access token: they go nowhere but into the
// relaunched game's argument list.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "plataforma/processos_java.hpp"
#include "programa/minecraft/minecraft_processo.hpp"

namespace modulos::mundo_automatico {

Info INFO();
Definicao definicao();

inline constexpr double ESPERA_FECHAR = 120;
inline constexpr double ESPERA_USUARIO = 600;
inline constexpr double IDADE_MAXIMA = 43200;

// The game-process services the module uses; tests put fakes in. All but `lancar` block.
struct Processos {
  std::function<std::vector<programa::minecraft_processo::Cliente>()> listar;
  std::function<std::optional<std::set<long>>()> pids_java;
  std::function<bool(long)> fechar;
  std::function<bool(long)> aberto;
  std::function<std::shared_ptr<plataforma::ProcessoLancado>(const programa::minecraft_processo::Args&,
                                                             const std::optional<std::filesystem::path>&)>
      lancar;
  // Run the blocking calls on the loop itself instead of a worker (tests on a manual clock).
  bool em_linha = false;
};
Processos processos_do_sistema();

class Modulo final : public modulos::Modulo {
 public:
  Modulo(Contexto& ctx, Processos p);

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::vector<CorpoTarefa> tarefas() override;

  nucleo::awaitable<void> entrar(std::string nome);
  nucleo::awaitable<bool> _fechar_com_seguranca(long pid);
  nucleo::awaitable<void> _ciclo_vigia();  // one watcher cycle, without its pause
  CorpoTarefa vigia();
  void _msg(const std::string& texto);

  bool ocupado() const { return ocupado_; }
  const std::string& ultimo_mundo() const { return ultimo_mundo_; }
  bool lembra_comando() const { return ultimo_comando_.has_value(); }

 private:
  CorpoTarefa ao_criar(const json& d);
  bool automatico() const;
  template <class F>
  nucleo::awaitable<std::invoke_result_t<F&>> bloqueante(F f);

  Contexto& ctx_;
  Processos p_;
  // Loop-only.
  std::optional<std::pair<programa::minecraft_processo::Args, std::optional<std::string>>> ultimo_comando_;
  double visto_em_ = 0.0;  // when the command was last seen running, monotonic
  bool ocupado_ = false;
  std::string ultimo_mundo_;
  std::set<long> conferidos_;
};

}  // namespace modulos::mundo_automatico
