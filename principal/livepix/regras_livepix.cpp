#include "principal/livepix/regras_livepix.hpp"

#include <cmath>
#include <exception>

#include "nucleo/de_fora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/config/jogador.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/doacoes_livepix.hpp"
#include "principal/rodada/state.hpp"

namespace principal::livepix {

std::optional<JsonLP> _lp_regra(const JsonLP& lp, double valor) {
  if (!lp.is_object()) return std::nullopt;
  auto regras = lp.find("regras");
  if (regras == lp.end() || !regras->is_array()) return std::nullopt;
  for (const auto& r : *regras) {
    if (!r.is_object()) continue;
    auto ativa = r.find("ativa");
    if (ativa != r.end() && !lp_verdadeiro(*ativa)) continue;
    double alvo = 0.0;
    auto v = r.find("valor");
    if (v != r.end() && lp_verdadeiro(*v)) {
      std::optional<double> lido = v->is_string() ? nucleo::ler_real(v->get<std::string>()) : nucleo::para_real(*v);
      if (!lido) continue;
      alvo = *lido;
    }
    auto modo = r.find("modo");
    const bool minimo = modo != r.end() && lp_texto(*modo) == "minimo";
    if ((minimo && valor + 0.004 >= alvo) || std::fabs(valor - alvo) < 0.005) return r;
  }
  return std::nullopt;
}

namespace {

JsonLP registrar_no_painel(std::string_view tipo, const JsonLP& campos) {
  if (const auto& f = FONTES_LP().painel_evento) return f(tipo, campos);
  return painel_evento(tipo, std::nullopt, campos);
}

void mudar_no_painel(const JsonLP& registro, const JsonLP& campos) {
  auto id = registro.is_object() ? registro.find("id") : registro.end();
  if (!registro.is_object() || id == registro.end() || !id->is_number_integer()) return;
  if (const auto& f = FONTES_LP().painel_evento_mudar) return f(id->get<long long>(), campos);
  painel_evento_mudar(id->get<long long>(), campos);
}

nucleo::awaitable<std::optional<std::string>> comando_do_jogo(std::shared_ptr<const JsonLP> cfg, std::string cmd) {
  if (const auto& f = FONTES_LP().run_cmd) return f(std::move(cfg), std::move(cmd), 0);
  return run_cmd(std::move(cfg), std::move(cmd), 0);
}

// The donation's currency is reais: absent or written "BRL" in any case.
bool em_reais(const JsonLP& d) {
  auto it = d.find("moeda");
  if (it == d.end() || !lp_verdadeiro(*it)) return true;
  return nucleo::maiusculas(nucleo::strip(lp_texto(*it))) == "BRL";
}

}  // namespace

nucleo::awaitable<void> livepix_doacao(State& state, JsonLP d, bool simulado) {
  std::shared_ptr<const JsonLP> cfg = state.cfg();
  const JsonLP lp = livepix_cfg(*cfg);
  auto jogador = cfg->find("jogador");
  const std::string nick_jogador =
      nick_para_comando(jogador == cfg->end() || jogador->is_null() ? std::string() : lp_texto(*jogador));
  auto [nome, msg] = _lp_doador(d);
  d["nome"] = nome;
  d["msg"] = msg;
  const double valor = nucleo::real_ou(d.value("valor", JsonLP(0.0)), 0.0);
  // A donation in another currency is recorded, but its value is not reais: no rule applies.
  std::optional<JsonLP> regra = em_reais(d) ? _lp_regra(lp, valor) : std::nullopt;
  const std::string nome_regra = regra ? lp_texto(regra->value("nome", JsonLP(""))) : std::string();

  std::string texto = simulado ? "[simulada] " : "";
  texto += nucleo::de_fora(nome) + " doou " + _brl(valor);
  if (!msg.empty()) texto += ": \"" + nucleo::de_fora(nucleo::cortar(msg, 80)) + "\"";
  texto += regra ? " → regra '" + nome_regra + "'" : " (nenhuma regra para esse valor)";
  JsonLP extras = JsonLP::object();
  extras["valor"] = valor;
  extras["nome"] = nome;
  _lp_log(texto, "doacao", extras);

  JsonLP campos = JsonLP::object();
  campos["nick"] = nome;
  campos["valor"] = valor;
  campos["msg"] = nucleo::cortar(msg, 120);
  campos["regra"] = regra ? JsonLP(nome_regra) : JsonLP();
  campos["simulado"] = simulado;
  campos["ok"] = JsonLP();
  campos["widget"] = lp_texto(d.value("fonte", JsonLP(""))) == "w";
  const JsonLP registro = registrar_no_painel("livepix", campos);
  lp_diario("LIVEPIX", "doação de " + _brl(valor) + " de " + nucleo::de_fora(nome) + "; regra: " + (regra ? nome_regra : "nenhuma"),
            false);
  if (!regra) {
    mudar_no_painel(registro, JsonLP{{"ok", "sem"}});
    co_return;
  }

  std::string resultado = "ok";
  JsonLP mudancas = JsonLP::object();
  try {
    if (lp_verdadeiro(regra->value("aviso", JsonLP(true)))) {
      std::string anuncio = nome + " doou " + _brl(valor) + " no LivePix!";
      for (char& c : anuncio)
        if (c == '"') c = '\'';
      const std::string texto_json = nucleo::string_json(anuncio, false);
      std::string chat = "tellraw @a [{\"text\":\"\",\"color\":\"green\"},{\"text\":" + texto_json + ",\"bold\":true}]";
      auto primeiro = comando_do_jogo(cfg, std::move(chat));
      co_await std::move(primeiro);
      std::string titulo =
          "title " + nick_jogador + " title {\"text\":" + texto_json + ",\"color\":\"green\",\"bold\":true}";
      auto segundo = comando_do_jogo(cfg, std::move(titulo));
      co_await std::move(segundo);
    }
    const std::string acao_nome = nucleo::strip(lp_texto(regra->value("acao", JsonLP(""))));
    if (!acao_nome.empty()) {
      AcaoLP acao = FONTES_LP().find_action(acao_nome);
      if (!acao) {
        _lp_log("A ação '" + acao_nome + "' da regra não existe no acoes_presentes.txt.", "aviso");
        resultado = "sem acao";
      } else {
        mudancas["acao"] = acao->nome;
        if (!simulado) resumo_acao(acao->nome);
        auto rodar = FONTES_LP().run_action(acao, nome, nucleo::minusculas(nome), acao_nome);
        lp_spawn(state, std::move(rodar), "livepix_acao");
      }
    }
  } catch (const std::exception&) {
    if (nucleo::e_cancelamento(std::current_exception())) throw;
    resultado = "erro";
    // The type and the library's own text go to the diary's exception record below.
    _lp_log("Erro ao rodar a regra: " + motivo_da_falha(std::current_exception()), "erro");
    lp_diario_excecao("livepix");
  }
  mudancas["ok"] = resultado;
  mudar_no_painel(registro, mudancas);
}

}  // namespace principal::livepix
