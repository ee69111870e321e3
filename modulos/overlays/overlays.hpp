// "Alertas na tela": the alerts OBS shows (follow, sub, renewal, gifted subs, TikTok gift, LivePix
// donation) and the viewer counter added up over the platforms. The streamer's settings live in
// overlays.json (dated copies in backups_acoes); the alert records in a numbered queue of the
// newest MAX_EVENTOS that the pages poll through /api/modulos/overlays/dados.
//
// Every value from an event, the file or the panel passes `limpar_cfg`, `_texto` or `_inteiro`
// before use: nothing from outside throws or reaches a page unchecked.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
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

namespace modulos::overlays {

Info INFO();
Definicao definicao();

inline constexpr const char* ARQUIVO = "overlays.json";
inline constexpr const char* PASTA_BACKUP = "backups_acoes";
inline constexpr std::array<std::string_view, 4> PLATAFORMAS = {"tiktok", "twitch", "youtube", "kick"};
inline constexpr std::array<std::string_view, 6> TIPOS = {"seguir", "sub", "renovou", "presente", "tiktok_presente", "livepix"};
inline constexpr std::array<std::string_view, 4> POR_PLATAFORMA = {"seguir", "sub", "renovou", "presente"};
inline constexpr std::array<std::string_view, 2> ESTILOS = {"cartao", "texto"};
inline constexpr std::array<std::string_view, 3> MODOS_CONTADOR = {"juntos", "separados", "uma"};
inline constexpr std::array<std::string_view, 2> ESTILOS_CONTADOR = {"transparente", "cartao"};
inline constexpr std::size_t MAX_EVENTOS = 300;
inline constexpr std::size_t MAX_POR_PEDIDO = 100;
inline constexpr std::size_t MAX_TEXTO = 120;
inline constexpr std::size_t MAX_NOME = 40;
inline constexpr std::size_t MAX_MSG = 200;
inline constexpr std::size_t MAX_WIDGET = 20;
inline constexpr std::size_t MAX_COPIAS = 20;
// A polled LivePix donation within this many seconds of a widget alert of the same amount was
// shown already.
inline constexpr double JANELA_WIDGET_S = 180.0;

// Display names: platforms (and "livepix"), alert types. The id itself when it has none.
std::string nome_plat(std::string_view p);
std::string nome_tipo(std::string_view t);

// The defaults (a fresh copy each call).
json PADRAO();
// Any value (or nothing) → a complete, valid settings document.
json limpar_cfg(const json* c);
inline json limpar_cfg(const json& c) { return limpar_cfg(&c); }
// Cleaned text: control characters out, runs of white space as one blank, at most `n` code points.
std::string _texto(const json* v, std::size_t n);
inline std::string _texto(const json& v, std::size_t n) { return _texto(&v, n); }
// A number (JSON, true/false, or text holding one) cut toward zero and held in [minimo, maximo];
// `padrao` when there is no finite number.
long long _inteiro(const json* v, long long minimo, long long maximo, long long padrao);
inline long long _inteiro(const json& v, long long minimo, long long maximo, long long padrao) {
  return _inteiro(&v, minimo, maximo, padrao);
}
// A TikTok gift picture address of its image network, over HTTPS.
bool _img_cdn(std::string_view endereco);
// A LivePix amount: a number, or a text holding one, rounded to two decimals (ties to even);
// nothing when it is no finite number. Missing, null, false, "" and 0 read as 0.
std::optional<double> _valor_livepix(const json* v);

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx);
  ~Modulo() override;

  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // The feed.
  std::optional<json> _empurrar(std::string_view tipo, std::string_view p, const json& nome, bool teste,
                                const json& extras = json::object());
  void _ao_plataforma(const json& evento);
  void _ao_tiktok(const json& evento);
  void _ao_painel(const json& evento);
  void _ao_widget(const json& alerta);
  void _teste_livepix(std::string_view tipo, std::string_view p, const json& nome, const json& extras);

  // The counter and the page addresses.
  json espectadores() const;
  json _urls() const;

  // The settings in force (never changed in place).
  std::shared_ptr<const json> cfg() const;
  long long seq() const;
  std::vector<json> eventos() const;
  // Waits for the LivePix test threads started so far.
  void esperar_testes();

 private:
  json _ler();
  void _gravar(const json& cfg);
  void _salvar(json novo);
  json _dados(const Consulta& consulta);
  json _estado();
  json _testar(const json& corpo);

  Contexto& ctx_;
  mutable std::recursive_mutex lock_;
  std::filesystem::path pasta_;
  std::filesystem::path caminho_;
  mutable std::mutex cfg_m_;  // only around reading or swapping the pointer
  std::shared_ptr<const json> cfg_;
  std::deque<json> eventos_;
  long long seq_ = 0;
  std::mutex widget_m_;
  std::deque<std::pair<double, double>> lp_widget_;  // (amount, arrival on the monotonic clock)
  std::mutex testes_m_;
  std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> testes_;  // (thread, ended)
};

}  // namespace modulos::overlays
