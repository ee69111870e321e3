// The Commands mode ("Modo Comandos", mode id "comandos"): viewers type simple requests ("tp",
// "64 diamantes", "zumbi", "chuva") that the Commands interpreter reads into a known command with
// clamped numbers; the module queues them (cap, expiry, followers first) and runs one at a time
// with a wait between them, rebuilding every game line from its own pieces. It also gives the
// panel its switches, limits, lists and a test, and the console word "comandoteste".
//
// Threads: the chat services, the worker loop, the POST routes and the console word run on the
// loop; the GET routes and `estado` also run on panel request threads. The queue and the status
// fields live under `fila.lock`, held only to copy or change them (never across a wait or a
// service call); settings are read from a snapshot at every use and written through the store.
#pragma once
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "nucleo/memo_fotos.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "modulos/servicos_modo.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"

namespace modulos::comandos {

namespace cl = programa::comandos_logica;

inline constexpr std::string_view MODO = "comandos";
inline constexpr double PASSO_S = modo_fila::PASSO_S;
// The four kinds of things the panel switches on and off, with the setting of each switch map.
inline constexpr std::array<std::string_view, 4> TIPOS = {"comandos", "mobs", "itens", "efeitos"};
// The setting of a kind's switch map; empty for another word.
std::string_view CHAVE(std::string_view tipo);
bool tipo_valido(std::string_view tipo);

// One limit of the panel: body field, setting, range, value when not a number.
struct Limite {
  std::string_view campo, chave;
  double mn, mx, padrao;
};
extern const std::array<Limite, 13> LIMITES;

extern const std::string AJUDA;

Info INFO();
Definicao definicao();

// The catalogues the module reads; tests put their own in.
struct Dependencias {
  std::function<std::shared_ptr<const cl::Catalogo>()> carregar_catalogo;
  std::function<std::shared_ptr<const cl::CatalogoMobs>()> carregar_mobs;
};
Dependencias dependencias_do_programa();

// A number of a setting or a body: its value clamped into [mn, mx]; `padrao` when it does not read
// as a number (or is NaN).
double _limitar(const json& v, double mn, double mx, double padrao);
// A panel switch: the value true, or a text (any case) "1", "true", "sim" or "on".
bool _bool(const json& v);
// The panel rows whose normalised name or id (underscores as blanks) holds the query, then those
// on ("ligados") or off ("desligados"); any other filter keeps all.
json _filtrar(const json& linhas, std::string_view q = "", std::string_view filtro = "");
// [rows on, rows in all].
json _contar(const json& linhas);

class Modulo final : public modulos::Modulo {
 public:
  Modulo(Contexto& ctx, Dependencias deps);

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // --- settings, read afresh at every call
  bool ligado() const;
  cl::Estado _estado_cfg() const;
  double _seg() const;
  std::string _jogador() const;
  // The catalogues, loaded at their first use; a failed load stores nothing and is tried again.
  std::shared_ptr<const cl::Catalogo> cat_itens();
  std::shared_ptr<const cl::CatalogoMobs> cat_mobs();

  // --- the chat services
  Entendido entender(const std::string& texto);
  std::pair<bool, json> enfileirar(const std::string& user, const std::string& nick, const std::string& cmd,
                                   const json& par, const std::string& nome, bool prioridade = false);

  // --- the queue and its loop
  nucleo::awaitable<void> _passo();
  nucleo::awaitable<void> _executar(modo_fila::Pedido p);
  // `pode_ter_rodado`: the game took the last line and its reply came cut or late, so the request
  // may have run.
  // `na_linha`: the reason as the console line tells it, when it differs (the game's words marked).
  void _falha(const modo_fila::Pedido& p, const std::string& motivo, bool pode_ter_rodado = false,
              const std::string& na_linha = {});
  std::size_t _esvaziar();
  nucleo::awaitable<void> _rodar_lista(std::vector<std::string> linhas);

  // --- the panel
  json _cfg_painel() const;
  json _lista(std::string_view tipo);
  std::set<std::string> _validos(std::string_view tipo);

  modo_fila::FilaModo fila;
  modo_fila::JogoModo jogo;
  bool _modo_ant = false;   // loop only
  double erro_log_t = 0.0;  // loop only

  // The status the panel reads, under fila.lock.
  struct Status {
    double proximo_em = 0.0;
    std::optional<json> ultimo;
    std::string ultimo_erro;
    long long total = 0;
    std::deque<json> recentes;  // newest first, at most 12
  };
  Status status() const;

 private:
  Foto cfg() const;
  void recente(json r);

  Contexto& ctx_;
  Dependencias deps_;
  Status st_;  // under fila.lock
  std::mutex m_cat_;
  std::shared_ptr<const cl::Catalogo> cat_itens_;   // under m_cat_
  std::shared_ptr<const cl::CatalogoMobs> cat_mobs_;  // under m_cat_
  // The panel's command list and counts, for the settings and catalogues they came from.
  nucleo::MemoDeFotos<std::pair<json, json>, json, cl::CatalogoMobs, cl::Catalogo> listas_painel_;
  // The panel state's inputs while nothing waits: the settings, the catalogues and the status
  // (its 8 newest commands, as the state shows them).
  VersaoPorChave<std::tuple<Foto, std::shared_ptr<const cl::CatalogoMobs>, std::shared_ptr<const cl::Catalogo>,
                            long long, std::string, std::optional<json>, std::vector<json>>>
      versao_;
};

}  // namespace modulos::comandos
