// The Drops mode ("Modo Drops"): a viewer names an item and an amount, and on that request's turn
// every block the streamer breaks drops it for at least `drops_segundos`; with nobody waiting the
// same item keeps going, renewed every 5 s. The game is reached through the companion mod's
// "drops" action when the mod is there, else through the world data pack qzv_drops, which this
// module keeps installed and proven alive. The module also owns the chat-mode selector
// (`modo_chat`: its route "modo" and the console word "modochat").
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "modulos/servicos_modo.hpp"
#include "nucleo/sincronia.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace programa::mod_vantiro {
class ClienteMod;
}

namespace modulos::drops {

inline constexpr double RENOVAR_A_CADA_S = 5;
inline constexpr double MARGEM_S = 6;

Info INFO();
Definicao definicao();

// The files the module touches; tests put their own in.
struct Dependencias {
  std::function<std::shared_ptr<const programa::drops_logica::Catalogo>()> carregar_catalogo;
  std::function<programa::drops_logica::Instalacao(const std::string& pasta)> instalar;
  std::function<bool(const std::string& pasta)> instalado_ok;
};
Dependencias dependencias_do_programa();

// The mode description of the log line of a mode change.
std::string descricao_modo(const std::string& modo);

using modo_fila::Pacote;
using modo_fila::Resultado;

class Modulo final : public modulos::Modulo, public modo_fila::PartesModo {
 public:
  Modulo(Contexto& ctx, Dependencias deps);

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  std::string modo() const;
  double _seg() const;
  long long _max_qtd() const;

  Entendido entender(const std::string& texto);
  std::pair<bool, json> enfileirar(const std::string& user, const std::string& nick, const std::string& iid,
                                   long long qtd, const std::string& nome, bool prioridade = false);

  nucleo::awaitable<void> _passo();
  nucleo::awaitable<bool> _ativar(modo_fila::Pedido p);
  nucleo::awaitable<void> _manter(double agora);
  nucleo::awaitable<void> _desativar();
  void _falha(const modo_fila::Pedido& p, const std::string& motivo, const std::string& na_linha = {});
  nucleo::awaitable<std::shared_ptr<programa::mod_vantiro::ClienteMod>> _mod();
  // How the mod took the drops action: `cortado`, its answer stopped halfway (it may have run).
  enum class Envio { aceito, recusado, cortado };
  nucleo::awaitable<Envio> _mod_drops(std::shared_ptr<programa::mod_vantiro::ClienteMod> cli, std::string item,
                                      long long qtd, long long segundos);

  nucleo::awaitable<Resultado> _garantir_pacote();
  nucleo::awaitable<Resultado> _garantir_pacote_();
  Resultado _pacote_ok(const std::string& nome_mundo, const modo_fila::ChaveMundo& chave, const std::string& msg);
  nucleo::awaitable<modo_fila::Sonda> _sonda();
  void _mundo_criado(const json& d);
  nucleo::awaitable<void> _teste_agora();
  json mudar_modo(const json& valor);

  bool precisa_desligar() const;
  // A pending switch-off may be tried now.
  bool pode_desligar() const;

  double ultima_checagem = 0.0;
  double _proxima_tentativa = 0.0;
  // The game refusing the pack's probe: told once, looked at quietly until its answer changes.
  SerieRecusas recusas_;
  bool _respondia = false;  // the game answered at the last check
  // A switch-off the game did not take waits for the game watch to see the game again, and while
  // the watch says it answers, it is tried again no sooner than the next check: one line per outage.
  double _proximo_desligar = 0.0;
  bool _desligar_avisado = false;
  double erro_log_t = 0.0;
  std::optional<modo_fila::ChaveMundo> _chave_ok;

 private:
  std::shared_ptr<const programa::drops_logica::Catalogo> catalogo();
  Foto cfg() const;
  void iniciar(CorpoTarefa c) const;

  Contexto& ctx_;
  Dependencias deps_;
  std::shared_ptr<const programa::drops_logica::Catalogo> catalogo_;
  bool precisa_desligar_ = false;  // under fila.lock
};

}  // namespace modulos::drops
