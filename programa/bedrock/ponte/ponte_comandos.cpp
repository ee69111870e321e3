// The bridge's game commands: Java command lines run on the connected game with the companion
// mod's answers, the questions the bridge answers itself, the direct add-on orders, the cage and
// the panel's test.
#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/http_cliente.hpp"
#include "programa/bedrock/ponte/cliente_bedrock.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace programa::bedrock {

namespace ponte_comandos_det {

constexpr double TEMPO_PASSO = 10.0;
constexpr double TEMPO_LEITURA = 5.0;
constexpr double TEMPO_ORDEM = 10.0;
constexpr double ESPERA_JAULA = 8.0;
constexpr double TEMPO_TESTE = 5.0;
constexpr double ESPERA_TESTE = 5.0;
constexpr std::size_t MAX_TEXTO_ERRO = 200;
constexpr std::size_t MAX_TEXTO_LOG = 160;
constexpr const char* VIDA = "scoreboard players test @s vantiro_vida 1 *";
constexpr const char* ALVO = "querytarget @s";

// Whether version `a` ("0.3.0") comes before `b`, number by number.
bool versao_anterior(const std::string& a, const std::string& b) {
  const auto numeros = [](const std::string& v) {
    std::vector<long long> r;
    for (const std::string& p : nucleo::split(v, ".")) r.push_back(nucleo::ler_inteiro(p).value_or(0));
    return r;
  };
  return numeros(a) < numeros(b);
}

// An order that changes blocks: an add-on older than the program's lets a fill of air take
// bedrock and knows no fill at the player's place.
bool troca_blocos(const std::string& linha) {
  return linha.find("scriptevent vantiro:fill ") != std::string::npos ||
         linha.find("scriptevent vantiro:fillc ") != std::string::npos;
}

// A link failure reaches the game channel's callers as the channel's own transport error.
[[noreturn]] void falha_de_transporte(const FalhaLigacao& e) {
  throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::conexao, e.what());
}

// The game's answer to `pedir()`; none when it did not come in time. A link lost after the command
// went out leaves as RespostaPerdida; other link failures: ErroHttp.
template <class F>
std::optional<json> a_tempo(F&& pedir) {
  try {
    return pedir();
  } catch (const SemResposta&) {
    return std::nullopt;
  } catch (const RespostaPerdida&) {
    throw;
  } catch (const FalhaLigacao& e) {
    falha_de_transporte(e);
  }
}

std::optional<json> comando_a_tempo(Ligacao& sess, const std::string& linha, double tempo) {
  return a_tempo([&] { return sess.comando(linha, tempo); });
}

std::string resposta_do_passo(const LeituraComando& l) {
  if (l.sintaxe) return "ERRO " + nucleo::cortar(l.texto, MAX_TEXTO_ERRO);
  return l.ok ? "OK 1" : "OK 0";
}

std::string linha_do_teste() {
  const json titulo = {{"rawtext", json::array({json{{"text", "§d§lVantiro§r§f conectado!"}}})}};
  return "titleraw @s actionbar " + nucleo::dumps(titulo, {-1, ",", ":", false, false, false});
}

}  // namespace ponte_comandos_det

namespace pc = ponte_comandos_det;

std::string PonteJogo::exec(const json& cfg, const std::string& linha) {
  try {
    return _exec(cfg, linha);
  } catch (const RespostaPerdida& e) {
    // The game took the command: its reply code, never the game's silence.
    return std::string(programa::minecraft::RESPOSTA_CORTADA) + " " + e.what();
  }
}

std::string PonteJogo::_exec(const json& cfg, const std::string& linha) {
  std::shared_ptr<Ligacao> sess = _sess();
  const std::string nick = cfg.is_object() ? texto_do_membro(cfg, "jogador") : "";
  const PassoPonte passo = traduzir_bedrock(linha, nick, [this] { return novo_id(); });
  if (auto r = _sem_enviar(passo)) return std::move(*r);
  if (passo.tipo == "especial") return _especial(*sess, passo.especial, nick, passo.linha);
  return _resposta_do_passo(passo, pc::comando_a_tempo(*sess, passo.linha, pc::TEMPO_PASSO));
}

std::function<std::string()> PonteJogo::exec_comecado(const json& cfg, const std::string& linha) {
  std::shared_ptr<Ligacao> sess = _sess();
  std::string nick = cfg.is_object() ? texto_do_membro(cfg, "jogador") : "";
  PassoPonte passo = traduzir_bedrock(linha, nick, [this] { return novo_id(); });
  if (auto r = _sem_enviar(passo)) return [r = std::move(*r)] { return r; };
  std::function<std::string()> resto;
  auto eu = shared_from_this();
  if (passo.tipo == "especial") {
    resto = [eu, sess, passo = std::move(passo), nick = std::move(nick)] {
      return eu->_especial(*sess, passo.especial, nick, passo.linha);
    };
  } else {
    std::function<json(double)> espera;
    try {
      espera = sess->comando_ja(passo.linha);
    } catch (const FalhaLigacao& e) {
      pc::falha_de_transporte(e);
    }
    // The link could not take it at once: the whole command waits where the rest does.
    if (!espera) espera = [sess, l = passo.linha](double tempo) { return sess->comando(l, tempo); };
    resto = [eu, passo = std::move(passo), espera = std::move(espera)] {
      return eu->_resposta_do_passo(passo, pc::a_tempo([&] { return espera(pc::TEMPO_PASSO); }));
    };
  }
  return [resto = std::move(resto)] {
    try {
      return resto();
    } catch (const RespostaPerdida& e) {
      return std::string(programa::minecraft::RESPOSTA_CORTADA) + " " + e.what();
    }
  };
}

std::optional<std::string> PonteJogo::_sem_enviar(const PassoPonte& passo) {
  if (passo.tipo == "ignorar") return "OK 1";
  if (passo.tipo == "nao") {
    ++falhas_;
    return "ERRO " + passo.motivo;
  }
  if (passo.tipo == "addon") {
    const auto ap = atual_.load();
    // Sent anyway, the game would accept the script event and nothing would happen: a failure
    // told as done.
    if (ap && ap->sem_pacote()) {
      ++falhas_;
      return "ERRO " + std::string(programa::minecraft::SEM_PACOTE_BEDROCK);
    }
    const std::string v = ap ? ap->addon().value_or("") : "";
    if (pc::troca_blocos(passo.linha) && !v.empty() && pc::versao_anterior(v, VERSAO_ADDON)) {
      ++falhas_;
      return "ERRO o pacote Vantiro do mundo é o " + v + ", que não guarda a bedrock e o portal do End ao trocar " +
             "blocos; importe o " + VERSAO_ADDON + " (o Vantiro-Bedrock.mcaddon do painel)";
    }
  }
  return std::nullopt;
}

std::string PonteJogo::_resposta_do_passo(const PassoPonte& passo, const std::optional<json>& corpo) {
  if (!corpo) return "TEMPO";
  ++enviados_;
  const LeituraComando l = resposta_bedrock(*corpo);
  if (l.sintaxe) {
    ++falhas_;
    _log("Bedrock recusou: " + nucleo::cortar(passo.linha, pc::MAX_TEXTO_LOG) + " -> " +
         nucleo::cortar(l.texto, pc::MAX_TEXTO_LOG));
  }
  return pc::resposta_do_passo(l);
}

std::string PonteJogo::_dimensao(Ligacao& sess) {
  try {
    return dimensao_de(sess.comando(pc::ALVO, pc::TEMPO_LEITURA));
  } catch (const FalhaLigacao&) {
    return "";
  }
}

std::string PonteJogo::_especial(Ligacao& sess, const std::string& qual, const std::string& nick,
                                 const std::string& linha) {
  if (qual.rfind("guarda:", 0) == 0) {
    const std::string dim = _dimensao(sess);
    for (const std::string& item : nucleo::split(qual.substr(7), ",")) {
      if (item.empty()) continue;
      const bool negada = item[0] == '!';
      const std::size_t k = item.find_first_not_of('!');
      const std::string nome = k == std::string::npos ? "" : item.substr(k);
      // An unread dimension lets every condition pass.
      if (!dim.empty() && (dim == nome) == negada) return "OK 0";
    }
    if (linha.empty()) return "OK 1";
    const auto corpo = pc::comando_a_tempo(sess, linha, pc::TEMPO_PASSO);
    return corpo ? pc::resposta_do_passo(resposta_bedrock(*corpo)) : "TEMPO";
  }
  if (qual == "vida") {
    const auto corpo = pc::comando_a_tempo(sess, pc::VIDA, pc::TEMPO_LEITURA);
    return corpo ? resposta_vida(nick, resposta_bedrock(*corpo).ok) : "TEMPO";
  }
  if (qual == "pos") {
    try {
      if (auto p = posicao_de(sess.comando(pc::ALVO, pc::TEMPO_LEITURA))) return resposta_posicao(nick, *p);
    } catch (const FalhaLigacao&) {
    }
    return "ERRO sem posição";
  }
  return "ERRO pergunta desconhecida";
}

std::pair<std::string, std::optional<RespostaAddon>> PonteJogo::ordem(const std::string& op, const json& dados,
                                                                      double esperar) {
  std::shared_ptr<Ligacao> sess = _sess();
  std::shared_ptr<Aparelho> ap = atual_.load();
  if (!ap || ap->sess != sess) ap = nullptr;
  const std::string id = novo_id();
  std::shared_ptr<nucleo::Sinal> sinal;
  if (esperar != 0) sinal = _esperar(id, ap);
  try {
    sess->comando(linha_ordem(op, id, dados), pc::TEMPO_ORDEM);
  } catch (...) {
    if (sinal) tirar_espera(id, sinal);  // never answered: no wait is left behind
    throw;
  }
  if (!sinal) return {id, std::nullopt};
  auto r = _resultado(id, sinal, esperar);
  // The game took the order and its link ended before the add-on's reply: what it did is unknown.
  if (!r && sess->fechada()) throw RespostaPerdida("a conexão caiu antes da resposta do pacote Vantiro: " + op);
  if (!r) return {id, std::nullopt};
  return {id, RespostaAddon{id, r->estado, r->extra}};
}

std::string PonteJogo::jaula(double segundos, const std::string& quem, const std::string& presente) {
  json chaves;
  try {
    chaves = chaves_jaula(segundos, quem, presente);
  } catch (const std::domain_error&) {
    return "ERRO o tempo da jaula não é um número";
  }
  // No add-on to build it: the answer of its silence, without holding the action for it.
  if (const auto ap = atual_.load(); ap && ap->sem_pacote()) return "ERRO o pacote Vantiro não respondeu";
  std::optional<RespostaAddon> r;
  try {
    r = ordem("jaula", chaves, pc::ESPERA_JAULA).second;
  } catch (const RespostaPerdida& e) {
    // The cage may stand: its reply code, and never a second order.
    return std::string(programa::minecraft::RESPOSTA_CORTADA) + " " + e.what();
  } catch (const FalhaLigacao& e) {
    return std::string("ERRO ") + e.what();
  } catch (const plataforma::ErroHttp& e) {
    return std::string("ERRO ") + e.what();
  }
  if (!r) return "ERRO o pacote Vantiro não respondeu";
  if (r->estado == "ok") return "OK 1";
  return "ERRO " + (r->extra.empty() ? r->estado : r->extra);
}

bool PonteJogo::testar() {
  std::shared_ptr<Ligacao> sess = _sess();
  sess->comando(pc::linha_do_teste(), pc::TEMPO_TESTE);
  sess->comando("playsound random.levelup @s", pc::TEMPO_TESTE);
  const auto r = ordem("ping", json::object(), pc::ESPERA_TESTE).second;
  auto ap = atual_.load();
  if (ap && r && r->extra.rfind("v=", 0) == 0) ap->definir_addon(versao_do_ping(r->extra));
  return r.has_value();
}

std::shared_ptr<mod_vantiro::ClienteMod> PonteJogo::cliente() {
  return std::make_shared<ClienteBedrock>(shared_from_this());
}

}  // namespace programa::bedrock
