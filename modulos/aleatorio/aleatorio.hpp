// The Mobs mode ("Modo Mobs", mode id "aleatorio"): viewers name a mob, the queue serves one at a
// time and each turn spawns one mob near the player with the viewer's name; the world data pack
// qzv_aleatorio (which also carries the world's drawn drops) is kept alive in the open world while
// this mode or the current mode's "Sortear drops" rule needs it, and switched off otherwise.
#pragma once
#include <atomic>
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
#include "programa/modos/aleatorio/aleatorio_logica.hpp"

namespace modulos::aleatorio {

inline constexpr std::string_view MODO = "aleatorio";

Info INFO();
Definicao definicao();

// The files the module touches; tests put their own in.
struct Dependencias {
  std::function<std::shared_ptr<const programa::aleatorio_logica::CatalogoMobs>()> carregar_mobs;
  std::function<programa::drops_logica::Instalacao(const std::string& pasta, const std::optional<std::string>& semente,
                                                   bool com_sorteio)>
      instalar;
  std::function<bool(const std::string& pasta, bool com_sorteio)> instalado_ok;
  std::function<bool(const std::string& pasta)> existe;
  std::function<std::string()> nova_semente;
};
Dependencias dependencias_do_programa();

using modo_fila::Pacote;

using modo_fila::Resultado;

// The last "Remover mobs": which one (counted from 1), how it went ("rodando", "feito", "nenhum",
// "falhou") and, on a failure, why. The card waits for its own one and says what the game did.
struct Remocao {
  long long n = 0;
  std::string estado;
  std::string erro;
};

class Modulo final : public modulos::Modulo, public modo_fila::PartesModo {
 public:
  Modulo(Contexto& ctx, Dependencias deps);

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // Settings, read afresh at every call.
  std::string _modo() const;
  bool ligado() const;
  bool sorteio_quer() const;
  bool precisa_pacote() const;
  double _intervalo() const;
  std::string _jogador() const;

  Entendido entender(const std::string& texto);
  std::pair<bool, json> enfileirar(const std::string& user, const std::string& nick, const std::string& iid,
                                   long long qtd, const std::string& nome, bool prioridade = false);

  // The pack.
  nucleo::awaitable<Resultado> _garantir_pacote(bool novo_sorteio = false);
  nucleo::awaitable<Resultado> _garantir_pacote_(bool novo_sorteio);
  Resultado _pacote_ok(const std::string& nome_mundo, const modo_fila::ChaveMundo& chave, const std::string& msg);
  nucleo::awaitable<void> _desligar_fora();
  nucleo::awaitable<modo_fila::Sonda> _sonda();

  // The queue's turns.
  nucleo::awaitable<void> _passo();
  void _esvaziar();
  nucleo::awaitable<void> _ativar(modo_fila::Pedido p);
  nucleo::awaitable<void> _nascer();
  void _falha(const modo_fila::Pedido& p, const std::string& motivo, const std::string& na_linha = {});
  void _mundo_criado(const json& d);

  nucleo::awaitable<void> _embaralhar();
  nucleo::awaitable<bool> acao_embaralhar_drops();
  nucleo::awaitable<void> _teste_agora();

  int nasceram() const;

  double ultima_checagem = 0.0;
  double _proxima_tentativa = 0.0;
  // The game refusing the pack's probe: told once, looked at quietly until its answer changes.
  SerieRecusas recusas_;
  bool _respondia = false;  // the game answered at the last check
  double erro_log_t = 0.0;
  std::optional<modo_fila::ChaveMundo> _chave_ok, _chave_off;
  std::pair<bool, bool> _modo_ant;

 private:
  std::shared_ptr<const programa::aleatorio_logica::CatalogoMobs> catalogo();
  Foto cfg() const;
  void iniciar(CorpoTarefa c) const;

  Contexto& ctx_;
  Dependencias deps_;
  std::shared_ptr<const programa::aleatorio_logica::CatalogoMobs> catalogo_;
  int nasceram_ = 0;  // under fila.lock
  Remocao remocao_;   // under fila.lock
  mutable std::atomic<bool> avisou_sorteados_{false};
};

}  // namespace modulos::aleatorio
