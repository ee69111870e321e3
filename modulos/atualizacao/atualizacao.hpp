// The update module: when to ask the update service for a newer version (the same request is the
// installation's presence), when a version goes in (every update is mandatory: outside a live
// after a 60-second countdown that may be postponed once, during a live only when asked), the
// undo of the last update, an install from a package file chosen in the panel, and what the user
// is told (console, diary, Windows notices, the panel's version button, news and countdown band).
// The download, the checks and the install are the update engine's (programa/atualizacao/motor).
//
// Fields are read and written on the loop only; the engine's calls run on worker threads and
// touch none of them.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "nucleo/pool.hpp"
#include "programa/atualizacao/motor.hpp"

namespace modulos::atualizacao {

Info INFO();
Definicao definicao();

inline constexpr double CONTAGEM_S = 60;
inline constexpr double ADIAR_S = 1800;
inline constexpr int ADIAR_MAX = 1;
inline constexpr double LEMBRETE_S = 600;
inline constexpr double REPETIR_FALHA_S = 3600;

namespace pa = programa::atualizacao;

// What the module reaches beyond its context; tests put fakes in.
struct Dependencias {
  std::function<std::shared_ptr<pa::Motor>()> motor;
  std::function<std::string()> chave;             // the maker's 32-byte public key; empty: none
  std::function<std::string()> identificador_pc;  // blocking; throws when the computer has none
  bool em_linha = false;                          // run the blocking calls on the loop's thread (tests)
};
Dependencias dependencias_do_programa();

// What the panel and the commands show about updates.
struct EstadoAtualizacao {
  std::string estado = "ocioso";  // ocioso, verificando, disponivel, em_dia, sem_servidor, erro, aplicando, reiniciando
  std::string nova;
  std::vector<std::string> novidades;
  std::string erro;
  double t = 0.0;                  // when the latest check finished
  std::optional<json> manifesto;   // the version on offer's, kept to install it
  std::string pausa;               // why the automatic install holds back; empty: it does not
};

struct Recem {
  std::string de, para;
  bool operator==(const Recem&) const = default;
};

class Modulo final : public modulos::Modulo {
 public:
  Modulo(Contexto& ctx, Dependencias d);

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  std::string _servidor() const;
  std::string _url_antiga() const;
  void _guardar_ult(const std::string& estado, const std::string& versao, const std::string& erro = "");
  void _aviso_windows(const std::string& texto) const;
  void _ult_de_troca_falha(const std::shared_ptr<pa::Motor>& m);

  nucleo::awaitable<void> vigia();
  // The rollback the swapper could not finish (it died while it waited for this version's sign
  // of life): handed to a new swapper, and the program restarts into the previous version.
  nucleo::awaitable<void> _voltar_se_sem_sinal();
  nucleo::awaitable<void> verificar(bool manual = false);
  nucleo::awaitable<std::optional<pa::ResultadoVerificacao>> _checar_servidor(std::string srv, bool manual = false);

  nucleo::awaitable<void> aplicar(std::string origem);
  nucleo::awaitable<void> desfazer();
  json _arquivo(const json& corpo);
  CorpoTarefa _reiniciar(std::string motivo, const pa::ResultadoInstalacao& r);

  bool _auto_pausada();
  bool _pode_auto();
  nucleo::awaitable<void> _passo_auto();
  json _depois();
  void _aviso_pos();
  void _lembrar();

  EstadoAtualizacao st;
  bool _ocupado = false;
  std::vector<std::string> _avisados;
  std::string _id;
  // The times below are on the monotonic clock.
  double _proximo_t = 0.0;
  double _silencio_t = -std::numeric_limits<double>::infinity();
  double _contagem = 0.0;  // 0: no countdown
  double _adiado_ate = 0.0;
  std::map<std::string, int> _adiamentos;
  std::map<std::string, std::pair<double, std::string>> _falhas;
  double _checado_t = -std::numeric_limits<double>::infinity();
  std::optional<Recem> recem;
  bool pode_desfazer = false;  // the last update went to this version and was not undone
  double _lembrete_t = -std::numeric_limits<double>::infinity();

 private:
  template <class F>
  nucleo::awaitable<std::invoke_result_t<F&>> bloqueante(F f);
  nucleo::awaitable<void> _instalar_arquivo(std::string dados);
  void _ler_pode_desfazer();
  void _desfazer_que_voltou(const std::shared_ptr<pa::Motor>& m);
  nucleo::awaitable<void> _reiniciar_ou_avisar(std::string motivo, pa::ResultadoInstalacao r);
  // `detalhe`: the failure with the library's own words, a diary line beside the console's.
  void avisar_uma_vez(const std::string& chave, bool manual, const std::string& linha,
                      const std::string& detalhe = {});
  std::shared_ptr<pa::Motor> motor() const;
  std::string chave() const;  // the maker's public key; empty: none

  // What the panel state shows besides the clock, as the state reads it.
  using ChaveEstado = std::tuple<std::string, std::string, std::vector<std::string>, std::string, double, bool, bool,
                                 bool, std::string, std::optional<Recem>, bool, int>;
  struct Entradas {
    bool servidor, automatico, ao_vivo;
    int adiamentos;
  };
  Entradas entradas() const;
  // A new version whenever what the state shows differs from the last one compared; the fields
  // are compared where they are, so an unchanged state costs no copy.
  std::uint64_t versao_de(const Entradas& e);

  Contexto& ctx_;
  Dependencias d_;
  std::optional<ChaveEstado> chave_;
  std::uint64_t versao_ = 0;
};

template <class F>
nucleo::awaitable<std::invoke_result_t<F&>> Modulo::bloqueante(F f) {
  if (d_.em_linha) co_return f();
  co_return co_await nucleo::in_pool(std::move(f));
}

}  // namespace modulos::atualizacao
