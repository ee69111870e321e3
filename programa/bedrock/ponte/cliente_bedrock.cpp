#include "programa/bedrock/ponte/cliente_bedrock.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "plataforma/http_cliente.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace programa::bedrock {

namespace cliente_bedrock_det {

std::string texto_de(const json& v) { return v.is_string() ? v.get<std::string>() : nucleo::str_python(v); }

std::string sem_prefixo(std::string s) {
  const std::string p = "minecraft:";
  for (std::size_t i; (i = s.find(p)) != std::string::npos;) s.erase(i, p.size());
  return s;
}

// A whole number of the request; its absence gives `padrao`, anything else that is not one fails.
long long inteiro_do_pedido(const json& pedido, const char* chave, long long padrao) {
  auto it = pedido.find(chave);
  if (it == pedido.end()) return padrao;
  auto n = nucleo::para_inteiro(*it);
  if (!n) throw std::invalid_argument(std::string("o pedido tem '") + chave + "' que não é um número inteiro");
  return *n;
}

json pedido_chunk(const json& pedido) {
  json o = json::object();
  o["b"] = sem_prefixo(texto_de(pedido.value("bloco", json(""))));
  json f = json::array();
  if (auto it = pedido.find("filtros"); it != pedido.end() && nucleo::verdadeiro(*it) && it->is_array())
    for (const auto& e : *it) {
      const std::string t = texto_de(e);
      if (t.rfind('#', 0) != 0) f.push_back(sem_prefixo(t));  // block tags have no Bedrock form
    }
  o["f"] = std::move(f);
  if (pedido.value("area", json("")) == "centro") o["ar"] = "x";
  if (pedido.value("incluir_ar", json(false)) == true) o["ia"] = 1;
  if (pedido.contains("acima")) o["ac"] = inteiro_do_pedido(pedido, "acima", 0);
  if (pedido.contains("abaixo")) o["ab"] = std::min<long long>(1000, inteiro_do_pedido(pedido, "abaixo", 0));
  return o;
}

}  // namespace cliente_bedrock_det

namespace cb = cliente_bedrock_det;

ClienteBedrock::ClienteBedrock(std::shared_ptr<PonteJogo> ponte) : p_(std::move(ponte)) {
  auto ap = p_->atual();
  chave_ = "bedrock-" + (ap ? std::to_string(ap->numero) : std::string("x"));
}

json ClienteBedrock::info() {
  auto ap = p_->atual();
  json versao = "";
  if (ap) versao = ap->addon() ? json(*ap->addon()) : json(nullptr);
  return {{"minecraft", "bedrock"}, {"vantiro", versao}};
}

json ClienteBedrock::estado() { return {{"jogadores", json::array()}, {"tps", nullptr}}; }

json ClienteBedrock::executar(const std::vector<std::string>& comandos, bool) {
  const json cfg = json::object();
  json r = json::array();
  for (const auto& c : comandos) {
    std::string resposta;
    try {
      resposta = p_->exec(cfg, c);
    } catch (const std::exception& e) {
      resposta = std::string("ERRO ") + e.what();
    }
    r.push_back({{"comando", c}, {"resposta", resposta}});
  }
  return r;
}

json ClienteBedrock::acao(const json& pedido) {
  try {
    return _acao(pedido);
  } catch (const RespostaPerdida& e) {
    // The add-on may be doing it: the mod's cut answer, so the caller neither redoes it another
    // way nor sends it again.
    throw mod_vantiro::ErroMod(std::string(minecraft::TEXTO_CORTADA), e.what()).marcar_cortada();
  } catch (const SemResposta& e) {
    // A game that did not answer the order in time, as the Java road's time-out reaches its
    // callers: the game's silence, not a fault of the program.
    throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::tempo, e.what());
  } catch (const FalhaLigacao& e) {
    throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::conexao, e.what());
  }
}

json ClienteBedrock::_acao(const json& pedido) {
  const std::string tipo = pedido.is_object() ? cb::texto_de(pedido.value("tipo", json(""))) : "";
  // Without the add-on the order would wait its whole limit for a reply that never comes; the
  // caller's other road (fill commands, plain drops) goes at once.
  if ((tipo == "trocar_chunk" || tipo == "drops") && sem_pacote())
    throw mod_vantiro::ErroMod(std::string(minecraft::SEM_PACOTE_BEDROCK));
  if (tipo == "trocar_chunk") return {{"id", p_->ordem("chunk", cb::pedido_chunk(pedido)).first}};
  if (tipo == "drops") {
    json o = json::object();
    o["it"] = cb::sem_prefixo(cb::texto_de(pedido.value("item", json(""))));
    o["q"] = cb::inteiro_do_pedido(pedido, "quantidade", 1);
    o["s"] = cb::inteiro_do_pedido(pedido, "segundos", 10);
    return {{"id", p_->ordem("drops", o).first}};
  }
  if (tipo == "proteger" || tipo == "desproteger") return {{"id", "ok"}};
  throw mod_vantiro::ErroMod("ação '" + tipo + "' não existe no Bedrock");
}

bool ClienteBedrock::sem_pacote() const {
  const auto ap = p_->atual();
  return ap && ap->sem_pacote();
}

bool sem_pacote(const mod_vantiro::ClienteMod* cli) {
  const auto* b = dynamic_cast<const ClienteBedrock*>(cli);
  return b && b->sem_pacote();
}

json ClienteBedrock::acoes() { return json::array(); }

long long ClienteBedrock::parar() {
  try {
    p_->ordem("parar", json::object());
    return 1;
  } catch (...) {
    return 0;
  }
}

std::optional<json> ClienteBedrock::esperar_acao(const json& id_, double limite, double) {
  const std::string id = cb::texto_de(id_);
  // The order went out by the current link (or by one already gone, which ends the wait at once).
  const auto ap = p_->atual();
  auto sinal = p_->_esperar(id, ap);
  // The reply may have come between the order and this call; with no game none can come.
  // An add-on known absent answers nothing: neither does it carry the order out.
  if (!ap || p_->resposta_guardada(id) || ap->sem_pacote()) sinal->definir();
  auto r = p_->_resultado(id, sinal, limite);
  if (!r && (!ap || ap->sess->fechada()))
    throw mod_vantiro::ErroMod(std::string(minecraft::TEXTO_CORTADA), "a conexão caiu antes da resposta do pacote Vantiro: " + id)
        .marcar_cortada();
  if (!r && ap->sem_pacote())
    return json{{"id", id_}, {"estado", "erro"}, {"trocados", 0}, {"motivo", std::string(minecraft::SEM_PACOTE_BEDROCK)}};
  if (!r) return std::nullopt;
  const bool ok = r->estado == "ok";
  const auto trocados = nucleo::ler_inteiro(valor_do_par(r->extra, "blocos"));
  return json{{"id", id_}, {"estado", ok ? "feita" : "erro"}, {"trocados", trocados.value_or(0)},
              {"motivo", ok ? std::string() : r->extra}};
}

void ClienteBedrock::ouvir(const std::function<void(const json&)>&, mod_vantiro::Parada& parar,
                           const std::function<void()>& ao_conectar) {
  if (ao_conectar) ao_conectar();
  while (!parar.definida() && p_->ativo()) parar.esperar(2.0);
}

}  // namespace programa::bedrock
