#include "principal/rodada/inicio_rodada.hpp"

#include <exception>
#include <vector>
#include <utility>

#include "nucleo/json.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/ponte/cliente_bedrock.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "nucleo/threads.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/config/jogador.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/avisos_jogo.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "plataforma/motivo.hpp"

namespace principal {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* NICK_PADRAO = "SEU_NICK_AQUI";

// The loop's default worker threads: the probe and the making of the mod client run here, apart
// from the game commands of MC_POOL.
nucleo::PoolTrabalho& pool_padrao() {
  static auto* p = new nucleo::PoolTrabalho(8, "padrao");
  return *p;
}

// Fills the empty members with the program's own.
DependenciasInicio completar_dependencias(DependenciasInicio d) {
  if (!d.log) d.log = [](std::string_view t) { principal::log(t); };
  if (!d.diario)
    d.diario = [](std::string_view tag, std::string_view t) { principal::diario(tag, t); };
  if (!d.nick_pendente) d.nick_pendente = [] { return false; };
  if (!d.sondar) d.sondar = [](const json& cfg) { return mc_request(cfg, "/v1/server"); };
  if (!d.mod_vantiro)
    d.mod_vantiro = [](const json& cfg, const std::string& r) { return mod_vantiro(cfg, r); };
  if (!d.run_cmd) d.run_cmd = [](std::shared_ptr<const json> cfg, std::string cmd, int retries) {
    return principal::run_cmd(std::move(cfg), std::move(cmd), retries);
  };
  return d;
}

bool nick_ausente_ou_padrao(const json& cfg) {
  std::string j = cfg.is_object() && cfg.contains("jogador") ? texto_ou_vazio(cfg["jogador"]) : "";
  j = nucleo::strip(j);
  return j.empty() || j == NICK_PADRAO;
}

bool silenciar_comandos_ligado(const json& cfg) {
  if (!cfg.is_object() || !cfg.contains("silenciar_comandos")) return true;
  const auto& v = cfg["silenciar_comandos"];
  return !(v.is_null() || v == false || v == 0 || v == "" ||
           (v.is_array() && v.empty()) || (v.is_object() && v.empty()));
}

}  // namespace

std::string saudacao_reinicio(std::string_view motivo) {
  json partes = json::array();
  partes.push_back(json{{"text", "✔ "}, {"color", "green"}});
  partes.push_back(json{{"text", "Programa reiniciado (" + std::string(motivo) +
                                     "). Já pode mandar blocos!"},
                        {"color", "yellow"}});
  nucleo::EstiloJson estilo;
  estilo.ascii = false;
  return "tellraw @a " + nucleo::dumps(partes, estilo);
}

namespace {

// Steps 2 to 8 of the preparation: the first ordinary failure ends them and reaches the caller.
nucleo::awaitable<void> passos_preparo(std::shared_ptr<const json> cfg, DependenciasInicio d) {
  auto sondar = [cfg, f = d.sondar] { return f(*cfg); };
  std::string resposta = co_await nucleo::in_pool_em(pool_padrao(), std::move(sondar));
  // A first answer here is as good as the game watch's own: the modes need not wait for its first
  // look. A game already seen going away is left to the watch, which tells when it is back.
  MCV().mudar([](DadosMCV& m) {
    if (m.ja_respondeu) return;
    m.ja_respondeu = true;
    m.fora_desde.reset();
  });
  // The mod's failure (an HTTP status, a page where the mod should be) in words, as every card tells it.
  const std::string dito = nucleo::strip(resposta);
  d.log("Minecraft respondeu: " + nucleo::cortar(programa::minecraft::resposta_em_palavras(dito), 120));
  bool proprio = eh_vantiro(resposta);
  try {
    std::string versao = "1.20.1";
    if (proprio) {
      auto j = nucleo::ler_json_limitado(resposta);
      versao = j.contains("version") ? texto_ou_vazio(j["version"]) : "";
    }
    d.definir_versao_mc(versao);
  } catch (const std::exception&) {
    if (nucleo::e_cancelamento(std::current_exception())) throw;
  }
  if (proprio) {
    auto fazer = [cfg, resposta, f = d.mod_vantiro] { return f(*cfg, resposta); };
    std::shared_ptr<ClienteMod> cli = co_await nucleo::in_pool_em(pool_padrao(), std::move(fazer));
    if (cli && programa::bedrock::sem_pacote(cli.get())) {
      // The swap and the notices need the add-on: promising them would be false. The bridge's
      // module said so when the add-on check ended.
      d.modvt_ouvir(cli);
    } else if (cli) {
      std::string v = versao_do_mod(resposta);
      d.log("Mod Vantiro " + v + " conectado: troca da chunk dentro do jogo e avisos em tempo real.");
      d.diario("MOD", "mod Vantiro " + v + " detectado");
      d.modvt_ouvir(cli);
    } else {
      d.log("O jogo está com o mod Vantiro, mas não achei a chave dele (config\\vantiro.json "
            "na pasta do jogo). Vou usar o jeito antigo até achar.");
    }
  }
  std::string jogador = nick_para_comando(texto_ou_vazio(cfg->value("jogador", json(""))));
  // Each command is named before it is awaited (temporaries inside co_await are unsafe here).
  std::vector<std::pair<std::string, int>> comandos{
      {"title " + jogador + " times " + times_titulo(*cfg), 1},
      {"kill @e[type=minecraft:marker,tag=tfchunk]", 0}};
  if (silenciar_comandos_ligado(*cfg)) {
    comandos.emplace_back("gamerule sendCommandFeedback false", 1);
    comandos.emplace_back("gamerule logAdminCommands false", 1);
  }
  for (const auto& [cmd, retries] : comandos) {
    auto envio = d.run_cmd(cfg, cmd, retries);
    co_await std::move(envio);
  }
}

}  // namespace

nucleo::awaitable<void> preparar_minecraft(AlvoInicio alvo, DependenciasInicio deps) {
  auto d = completar_dependencias(std::move(deps));
  std::string falha;
  bool falhou = false;
  try {
    auto passos = passos_preparo(alvo.cfg(), d);
    co_await std::move(passos);
  } catch (const std::exception& e) {
    if (nucleo::e_cancelamento(std::current_exception())) throw;
    falha = plataforma::motivo_atual();
    if (d.diario) d.diario("INICIO", e.what());
    falhou = true;
  }
  if (falhou)
    d.log("Ainda não consegui falar com o Minecraft (" + falha +
          "). Abra o jogo, entre no mundo (com cheats) e confira a porta do mod. Vou continuar "
          "tentando a cada pedido.");
}

nucleo::awaitable<bool> iniciar_agora(AlvoInicio alvo, std::string origem,
                                      DependenciasInicio deps) {
  auto d = completar_dependencias(std::move(deps));
  if (alvo.iniciado || alvo.iniciando) co_return false;
  auto cfg = alvo.cfg();
  if (d.nick_pendente() || nick_ausente_ou_padrao(*cfg)) {
    d.log("Antes de iniciar, defina o seu nick do Minecraft no painel.");
    co_return false;
  }
  // Nothing is awaited between the test above and this line: two starts cannot both pass.
  alvo.iniciando = true;
  std::exception_ptr falha;
  try {
    d.log("INICIANDO (" + origem + "): conectando ao TikFinity e ao Minecraft...");
    auto preparo = preparar_minecraft(alvo, d);
    co_await std::move(preparo);
    if (!alvo.motivo_reinicio.empty()) {
      try {
        auto saudacao = d.run_cmd(alvo.cfg(), saudacao_reinicio(alvo.motivo_reinicio), 0);
        co_await std::move(saudacao);
      } catch (const std::exception&) {
        if (nucleo::e_cancelamento(std::current_exception())) throw;
      }
      alvo.motivo_reinicio.clear();
    }
    alvo.iniciado = true;
    alvo.inicio_t = nucleo::relogio().parede();
    alvo.inicio_mono = nucleo::relogio().monotonico();
    if (alvo.definir_inicio) alvo.definir_inicio();
    d.diario("INICIO", "programa iniciado (" + origem + ")");
    d.log("RODANDO. Pode ir ao vivo.");
  } catch (...) {
    falha = std::current_exception();
  }
  alvo.iniciando = false;
  if (falha) std::rethrow_exception(falha);
  co_return true;
}

}  // namespace principal
