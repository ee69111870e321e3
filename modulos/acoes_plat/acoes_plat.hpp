// Platform actions: game actions for Twitch, YouTube and Kick follows, subscriptions, renewals and
// gifted subscriptions, kept in `acoes_plataformas.json` and run by the program's action engine
// (the service `acao_rodar`) exactly like an action of the actions file.
//
//   json r = acoes_plat::validar(corpo, "3fa9c01b2e");   // the record, or ValorInvalido(message)
//   json acao = acoes_plat::montar_acao(r);               // {nome, linhas, repetir, opcoes, ...}
//
// The module object reads the whole file again for every request and event (nothing cached),
// under its re-entrant `lock`; at most 5 actions are handed over in any 10 seconds.
#pragma once
#include <array>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"

namespace modulos::acoes_plat {

inline constexpr std::array<std::string_view, 3> PLATAFORMAS = {"twitch", "youtube", "kick"};
inline constexpr std::array<std::string_view, 4> EVENTOS = {"seguir", "sub", "renovou", "presente"};
inline constexpr std::array<std::string_view, 1> JOGOS = {"minecraft"};
inline constexpr const char* ARQUIVO = "acoes_plataformas.json";
inline constexpr const char* PASTA_BACKUP = "backups_acoes";
inline constexpr std::size_t MAX_ACOES = 200;
inline constexpr std::size_t MAX_LINHAS = 80;
inline constexpr std::size_t MAX_LINHA = 1200;
inline constexpr std::size_t MAX_NOME = 60;
inline constexpr std::size_t MAX_COPIAS = 30;
inline constexpr double JANELA_S = 10.0;
inline constexpr std::size_t JANELA_MAX = 5;

// "Twitch", "YouTube", "Kick"; empty for anything else.
std::string_view nome_plat(std::string_view plataforma);

Info INFO();
Definicao definicao();

// "seguir", "sub", "renovou", "presente", or "" for an event no action answers.
std::string chave_do_evento(const json& ev);
// The checked and cleaned record; throws ValorInvalido with a message for the user.
json validar(const json& d, const std::optional<std::string>& id_existente = std::nullopt);
// Why a step of a record `validar` accepted will never run (a viewer's text where the game reads
// the command word, as the action runner refuses it), naming the step; none when all may. A new or
// changed action is refused for it; one already in the file stays, and the runner skips the step.
std::optional<std::string> passo_recusado(const json& a);
// The action record of the actions-file form built from a record `validar` accepted.
json montar_acao(const json& a);
// A viewer's display name as a user id: lower case, only a-z 0-9 _, at most 25 characters.
std::string _usuario(const json& nome);
// 10 random lower-case hexadecimal digits.
std::string novo_id();

// The services this module calls, by name and signature.
using ServicoIniciado = bool();
using ServicoAcaoRodar = bool(const json& acao, const std::string& nick, const std::string& user,
                              const std::string& gift, long long qtd);

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx);

  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // The store; the caller holds `lock`.
  json _ler();
  void _gravar(const json& acoes);

  // The listener of "evento_plataforma" and its steps.
  void _ao_evento(const json& dados);
  void _tratar(const json& ev);
  bool _pode_rodar();
  bool _rodar(const json& a, const std::string& nick, long long qtd);
  bool _permitir();

  std::recursive_mutex lock;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  json salvar(const json& corpo, json acoes);
  json remover(const json& corpo, json acoes);
  json copiar(const json& corpo, json acoes);
  json testar(const json& corpo, const json& acoes);

  Contexto& ctx_;
  std::filesystem::path caminho_;
  std::deque<double> recentes_;  // monotonic times of the hand-overs in the window
};

}  // namespace modulos::acoes_plat
