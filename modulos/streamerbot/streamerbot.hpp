// The Streamer.bot module: the streamer's chat messages on TikTok, YouTube, Twitch and Kick through
// the Streamer.bot program on this PC. Automatic messages on a one-second clock (each with its
// interval, lines, rotation, platforms and live-only switch), manual lines from the unified chat
// and a test line; the panel's setup wizard, the connection test with its port search, the panel
// requests and the console word `streamerbot`.
//
//   auto* enviar = ctx.servicos.achar<ServicoEnviar>("streamerbot_enviar");
//   json r = co_await (*enviar)({"twitch"}, "oi chat", true);   // {"twitch": {ok, erro, via, codigo}}
//
// Everything of the object runs on the loop (no lock): hooks, the clock `vigia`, every state
// change. Streamer.bot requests block, so they run on a small pool of the module's own (never
// MC_POOL) while the calling task waits; waits use nucleo::dormir, so a manual clock drives them.
#pragma once
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "nucleo/sincronia.hpp"
#include "programa/chat/chat_fontes.hpp"
#include "programa/streamerbot/streamerbot_msgs.hpp"
#include "programa/streamerbot/streamerbot_ws.hpp"

namespace modulos::streamerbot {

namespace sb = programa::streamerbot;
namespace msgs = programa::streamerbot_msgs;

inline constexpr const char* ARQUIVO = "streamerbot_mensagens.json";
inline constexpr const char* ACAO_PADRAO = "Mensagem do painel";
inline constexpr const char* CHAVE_SENHA = "streamerbot_senha";
inline constexpr double PULAR_DIRETO_S = 300.0;
inline constexpr std::array<std::string_view, 4> GLOBAIS = {"offline", "tempo", "senha_errada", "senha_faltando"};
inline constexpr const char* TEXTO_TESTE = "Teste do painel: se você leu isto no chat, está funcionando!";
inline constexpr std::size_t MAX_ENVIOS = 20;
inline constexpr const char* AJUDA =
    "  streamerbot sim|nao|testar|status   liga/desliga as mensagens automáticas ou testa a conexão "
    "(a programação é na aba Mensagens)";

// Minimum seconds since the last attempt on a platform: automatic lines and tests, manual lines.
double espaco_minimo(std::string_view plat);
double espaco_manual(std::string_view plat);
// The four ready-made messages (partial records).
json EXEMPLOS();

Info INFO();
Definicao definicao();

// The service the unified chat awaits: platform ids, the typed text, as the bot account.
using ServicoEnviar = nucleo::awaitable<json>(std::vector<std::string> plataformas, std::string texto,
                                             bool como_bot);
// (host, port, password), worked out anew at each call; any thread.
using ServicoConexao = programa::chat_fontes::Conexao();

// The blocking calls to Streamer.bot and to the vault; tests replace them.
struct Rede {
  std::function<sb::Resultado(std::string host, int porta, std::string senha, std::string acao, json args)> acao;
  std::function<sb::Resultado(std::string host, int porta, std::string senha, std::string plat, std::string texto,
                              bool bot)>
      chat;
  std::function<sb::ResultadoTeste(std::string host, int porta, std::string senha, std::string acao)> testar;
  std::function<std::vector<sb::Encontrado>(int preferida, std::string host)> procurar;
  std::function<json()> cofre_ler;
  std::function<void(const json&)> cofre_gravar;
};
Rede rede_real();

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx, Rede rede = rede_real());

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // --- settings, password, small helpers ---
  json _c() const;
  bool ligado() const;
  std::string host() const;
  int porta() const;
  std::string acao() const;
  bool usar_bot() const;
  std::string tikfinity() const;
  bool configurado() const;
  std::string _senha() const;
  void _guardar_cfg(const json& mudancas);
  bool _iniciado() const;
  std::map<std::string, std::string> _variaveis() const;
  json* _achar(const std::string& id);
  void _salvar();

  // --- one line ---
  nucleo::Trava& _trava_envio();
  // One manual send per platform at a time: a burst from the panel goes out spaced, not at once.
  nucleo::Trava& _trava_manual(const std::string& plat);
  nucleo::awaitable<std::pair<sb::Resultado, std::string>> _mandar(std::string host, int porta, std::string senha,
                                                                 std::string acao, bool bot, std::string plat,
                                                                 std::string texto);
  void _registrar(const json& m, const std::string& texto, const sb::Resultado& r, const std::string& plat,
                  const std::string& via = "");
  nucleo::awaitable<void> _esperar_espaco(std::string plat);

  // --- a message, the clock ---
  nucleo::awaitable<bool> _enviar_linhas(std::string mid, std::string origem = "automatico");
  void _falhou(const json& m, const sb::Resultado& r);
  nucleo::awaitable<void> _disparar(std::string mid, std::string origem);
  nucleo::awaitable<void> vigia();
  // One tick of the clock (the loop's guarded step).
  void _passo_relogio(double dt);

  // --- wizard ---
  bool _usa_tiktok() const;
  json _passos() const;
  bool _pronto() const;
  void _marcar_configurado();
  bool _so_acao() const;

  // --- connection test ---
  nucleo::awaitable<void> _testar(bool silencioso = false, bool procurar = false);
  nucleo::awaitable<void> _testar_agora(bool silencioso, bool procurar);

  // --- manual and test sends ---
  nucleo::awaitable<json> enviar_manual(std::vector<std::string> plataformas, std::string texto, bool como_bot);
  nucleo::awaitable<void> _teste_envio(std::string plat);

  // --- panel requests ---
  json _api_salvar(const json& c);
  json _api_exemplos();
  json _api_config(const json& c);

  Contexto& ctx;
  std::filesystem::path caminho;
  json dados;
  std::string aviso;
  msgs::Agenda agenda;
  std::mt19937_64 rng;
  std::deque<json> envios;
  json teste;
  int falhas_seguidas = 0;
  std::map<std::string, double> _ultimo_mono;
  std::map<std::string, double> _pular_direto_ate;
  std::map<std::string, json> envio_teste;
  std::set<std::string> _testando_envio;
  bool _testando_conexao = false;
  std::unique_ptr<nucleo::Trava> _trava;
  std::map<std::string, std::unique_ptr<nucleo::Trava>> _travas_manual;  // the loop's only
  Rede rede;
  // Tests with a manual clock: the (fake) blocking calls run inline on the loop, so every wait of
  // a dispatch is a timer the test moves.
  bool rede_no_laco = false;

 private:
  // Runs a blocking call on the module's pool and waits for it.
  template <class F>
  auto no_pool(F f) -> nucleo::awaitable<std::invoke_result_t<F&>>;
  std::set<std::string> erros_relogio_;  // clock failures already written to the diary
  double mono_anterior_ = 0;
};

}  // namespace modulos::streamerbot
