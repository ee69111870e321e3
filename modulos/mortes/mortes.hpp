// The death counter: adds the rises of the program's own running death count (`mc_mortes`) into
// the current live's count, keeps it in mortes.json, and offers it to the OBS page
// /overlay/mortes.html (a skull and the number) and to the panel.
//
// The count survives a closed world, game or program (back within RETOMA_S); it goes to zero by
// itself when the live has gone unseen for FIM_S and when a new live begins. One background
// thread, "mortes", takes one counting step every PASSO_S on the program's clock.
#pragma once
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "modulos/apoio_overlays.hpp"
#include "modulos/contrato.hpp"

namespace modulos::mortes {

Info INFO();
Definicao definicao();

inline constexpr const char* ARQUIVO = "mortes.json";
inline constexpr long long MAXIMO = 999999;
inline constexpr double FIM_S = 180.0;
inline constexpr double RETOMA_S = 600.0;
inline constexpr double GRAVA_VISTO_S = 30.0;
inline constexpr double PASSO_S = 1.0;
inline constexpr const char* ESTILOS[] = {"transparente", "cartao"};

// A real from a JSON number or a text that reads as one; NaN, infinities and magnitudes of 1e12
// or more give `padrao`.
double _num(const json& v, double padrao = 0.0);

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx);
  ~Modulo() override;

  std::optional<json> estado() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // One counting step.
  void tick();
  // Stops the thread (it ends when its current wait or step ends).
  void matar();

  // What tests look at, read under the lock.
  long long n() const;
  double live_t() const;
  double visto_t() const;

 private:
  void _ler();
  void _gravar();
  double _inicio_live() const;

  Contexto& ctx_;
  mutable std::recursive_mutex lock_;
  std::filesystem::path caminho_;
  long long n_ = 0;
  double live_t_ = 0.0;
  double visto_t_ = 0.0;
  std::optional<double> sem_live_desde_;  // monotonic: the first step without the live
  long long ref_ = 0;
  std::string estilo_ = ESTILOS[0];
  double gravado_t_ = -std::numeric_limits<double>::infinity();  // monotonic: the last write
  std::unique_ptr<FioPeriodico> fio_;  // last: it stops before the fields it reads go
};

}  // namespace modulos::mortes
