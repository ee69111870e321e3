// The starting kits: one kit per chat mode, edited in the panel, handed out after every world entry
// and every respawn (only what the player lacks, once the player is alive), and on demand with the
// console word `kit` or the panel's "Dar agora". The in-game tag qzv_kit_ok makes the items land
// once per entry or death; the module keeps a 150 s delivery window around each event.
#pragma once
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "nucleo/memo_fotos.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace modulos::kits {

Info INFO();
Definicao definicao();

inline constexpr double PASSO_S = 0.5;
inline constexpr double JANELA_S = 150.0;

// The health probe's reading of a reply: alive, dead, or the game did not say.
std::optional<bool> ler_vida(const std::optional<std::string>& resposta);
// The tag removal's reading of a reply: accepted unless it starts with ERRO, SEM_, TEMPO or HTTP.
bool liberacao_aceita(const std::optional<std::string>& resposta);

// The last "Dar o kit agora": which one (counted from 1), how it went ("rodando", "feito",
// "falhou", "em_parte", "cortada" when a reply came cut and the kit may have gone out, "vazio"),
// how many commands the game took and, on a failure, why in the streamer's words. The panel's card
// waits for its own one and says what really happened.
struct DarAgora {
  long long n = 0;
  std::string estado;
  long long enviados = 0;
  std::string erro;
  bool operator==(const DarAgora&) const = default;
  json em_json() const;
};

class Modulo final : public modulos::Modulo {
 public:
  // `catalogo`: the item catalogue to use (tests); none: the shared one, fetched on first use.
  explicit Modulo(Contexto& ctx, std::shared_ptr<const programa::drops_logica::Catalogo> catalogo = nullptr);

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  std::shared_ptr<const programa::drops_logica::Catalogo> cat();
  std::string modo() const;
  std::string _jogador() const;
  json kit(const std::string& modo);
  long long _contador(const std::string& servico) const;
  json _nomes(const std::vector<std::string>& ids);

  nucleo::awaitable<long long> dar_agora();
  CorpoTarefa _laco();
  nucleo::awaitable<void> _passo();
  nucleo::awaitable<bool> _entregar();
  nucleo::awaitable<bool> _mandar_liberar();
  nucleo::awaitable<std::optional<bool>> _vivo();

  std::string ultimo_erro() const;
  long long entregas() const;
  DarAgora dar() const;
  // The console's line on the last give now, from its outcome.
  std::string frase_dar_agora(const std::string& modo) const;
  bool janela_aberta() const { return t0_.has_value(); }

 private:
  // One command through mc_exec, else mc_cmd with no repeat; none when neither exists.
  nucleo::awaitable<std::optional<std::string>> mandar(std::string cmd);
  void erro(std::string e);
  json kits_guardados() const;

  Contexto& ctx_;
  std::mutex m_cat_;
  std::shared_ptr<const programa::drops_logica::Catalogo> cat_;
  // The panel's kits and item names, for the settings and catalogue they came from.
  nucleo::MemoDeFotos<std::pair<json, json>, json, programa::drops_logica::Catalogo> kits_painel_;
  // The panel state's inputs: the settings, the catalogue, the last error, the deliveries.
  VersaoPorChave<std::tuple<Foto, std::shared_ptr<const programa::drops_logica::Catalogo>, std::string, long long,
                            DarAgora>>
      versao_;
  // Read by the panel's threads.
  mutable std::mutex m_;
  std::string ultimo_erro_;
  long long entregas_ = 0;
  DarAgora dar_;
  // The watcher's own, on the loop.
  std::optional<long long> visto_morte_, visto_entrou_;
  std::optional<std::string> modo_ant_;
  // The delivery window's start and the last attempt, on the monotonic clock: a change of the
  // computer's time neither holds the kit off for an hour nor closes the window at once.
  std::optional<double> t0_;
  double ult_ = -std::numeric_limits<double>::infinity();
  bool por_morte_ = false, viu_morto_ = false, liberar_ = false;
};

}  // namespace modulos::kits
