// "Sons da live": the streamer's own sound files (folder sons_meus of the data folder) played by
// the OBS page /overlay/sons.html when something happens on the live. The module never plays
// audio itself: it queues play records that the page polls (the newest FILA_MAX), chosen by one
// default sound per alert kind and a list of rules (sons.json). One background thread, "sons",
// watches the game's death count.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/apoio_overlays.hpp"
#include "modulos/contrato.hpp"
#include "programa/dados/sons_meus.hpp"

namespace modulos::sons {

Info INFO();
Definicao definicao();

inline constexpr const char* ARQUIVO = "sons.json";
inline constexpr const char* PASTA = "sons_meus";
inline constexpr std::array<std::string_view, 4> EXT = {".mp3", ".wav", ".ogg", ".m4a"};
inline constexpr std::size_t MAX_BYTES = programa::SOM_MAX_BYTES;
inline constexpr std::size_t MAX_ARQUIVOS = 200;
inline constexpr std::array<std::string_view, 6> EVENTOS = {"seguir", "sub", "renovou", "presente", "tiktok_presente", "morte"};
inline constexpr std::array<std::string_view, 9> GATILHOS = {"tiktok_presente", "tiktok_seguir", "livepix",
                                                             "minecraft_morte", "minecraft_bloco", "acao",
                                                             "chat", "plat_seguir", "plat_sub"};
inline constexpr std::size_t MAX_REGRAS = 60;
inline constexpr std::size_t FILA_MAX = 60;
inline constexpr std::size_t MAX_ULT = 400;
inline constexpr double ESPERA_CHAT_S = 3.0;
inline constexpr double ESPERA_OUTROS_S = 0.5;
inline constexpr double VIGIA_S = 0.5;
inline constexpr std::size_t MAX_FILTRO = 60;

// The shortest time between two plays of one rule of this trigger.
double espera_de(std::string_view gatilho);

// ---- settings and rules

bool _id_valido(std::string_view s);
bool _nome_valido(std::string_view s);
json limpar_cfg(const json* c);
inline json limpar_cfg(const json& c) { return limpar_cfg(&c); }
// Text for comparing: lower case, canonical decomposition, non-spacing marks dropped.
std::string _n(const json& x);
// A real from the text of `x` ("," as the decimal point); nothing when it does not read, is NaN
// or its magnitude is 1e12 or more.
std::optional<double> _numero(const json& x);
// The number a rule filter means: for "tiktok_presente" a coin count, for "livepix" an amount,
// read as Brazilians write them ("1.000" is a thousand, "1.000,50" a thousand and a half).
std::optional<double> _limite_filtro(std::string_view gatilho, std::string_view filtro);

struct Acontecimento {
  std::string texto;
  std::optional<double> valor;
  std::optional<double> moedas;
  std::string plat;
};
bool regra_bate(const json& r, std::string_view gatilho, const Acontecimento& a = {});
// The same with the rule's filter and the happening's texts already through `_n` (the filter
// stripped too): a happening is normalized once for every rule, a filter once per settings change.
bool regra_bate_normalizada(std::string_view gatilho_regra, std::string_view filtro_n, std::string_view gatilho,
                            const Acontecimento& normalizado);
Acontecimento normalizar(const Acontecimento& a);
std::string filtro_normalizado(const json& r);

// ---- files

// A safe file name from what the browser gave, or nothing when the extension is not accepted.
std::optional<std::string> limpar_nome(const json& nome);
bool _parece_audio(std::string_view b, std::string_view ext);
// Base64 (RFC 4648, "+" "/" "="): other ASCII characters are skipped; nothing when the text holds
// a character outside ASCII, is not correctly padded, or has data after its padding.
std::optional<std::string> ler_base64(std::string_view texto);

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx);
  ~Modulo() override;

  std::optional<json> estado() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // Queues one sound; `som`/`volume` not given take the kind's own.
  bool tocar(std::string_view evento, std::optional<std::string> som = std::nullopt,
             std::optional<double> volume = std::nullopt, bool teste = false);
  bool regras_tocar(std::string_view gatilho, const Acontecimento& a = {});
  void _ao_plataforma(const json& evento);
  void _ao_tiktok(const json& evento);
  void _ao_painel(const json& evento);
  void _ao_chat(const json& msg);
  // One pass of the death watch.
  void _vigiar_mortes();
  std::optional<long long> _mortes() const;
  json sons() const;
  // The playable sounds, and the files of the folder left out, each with why.
  std::pair<json, json> _lista_da_pasta() const;
  std::string _url() const;
  void matar();

  json cfg() const;
  long long seq() const;
  std::vector<json> fila() const;

 private:
  json _ler();
  void _gravar();
  json _dados(const Consulta& consulta);
  json _lista();
  json _enviar(const json& corpo);
  json _apagar(const json& corpo);
  json _salvar(const json& corpo);
  json _testar(const json& corpo);
  bool _existe(const std::string& nome) const;
  // After every change of cfg_'s rules.
  void _preparar_regras();

  Contexto& ctx_;
  mutable std::recursive_mutex lock_;
  std::filesystem::path pasta_;
  std::filesystem::path caminho_;
  json cfg_;
  std::vector<std::string> filtros_n_;  // filtro_normalizado of each rule of cfg_, in order
  std::deque<json> fila_;
  long long seq_ = 0;
  long long mortes_ref_ = 0;
  std::map<std::string, double> ult_;
  std::unique_ptr<FioPeriodico> fio_;  // last: it stops before the fields it reads go
};

}  // namespace modulos::sons
