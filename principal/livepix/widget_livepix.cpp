#include "principal/livepix/widget_livepix.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "principal/diario/diario.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/cliente_livepix.hpp"
#include "principal/livepix/doacoes_livepix.hpp"
#include "principal/livepix/regras_livepix.hpp"
#include "principal/livepix/vigia_livepix.hpp"
#include "principal/rodada/state.hpp"

namespace principal::livepix {

namespace {

// A member as an object: an empty one when it is not set; one that is set but not an object raises.
JsonLP objeto_ou_vazio(const JsonLP& j, const char* k) {
  if (!j.is_object()) throw std::invalid_argument("o alerta do LivePix não é um objeto");
  auto it = j.find(k);
  if (it == j.end() || !lp_verdadeiro(*it)) return JsonLP::object();
  if (!it->is_object()) throw std::invalid_argument(std::string("o alerta do LivePix tem um \"") + k + "\" que não é um objeto");
  return *it;
}

// A member read as a number (true and false as 1 and 0, a text that holds one), or none.
std::optional<double> numero_lp(const JsonLP& j, const char* k) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return std::nullopt;
  std::optional<double> v = it->is_string() ? nucleo::ler_real(it->get<std::string>()) : nucleo::para_real(*it);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// `num`: a duration of the widget's rule, clamped into 0..600 s.
double duracao_lp(const JsonLP& regra, const char* k, double padrao) {
  auto v = numero_lp(regra, k);
  return v ? std::clamp(*v, 0.0, 600.0) : padrao;
}

// A voice file on LivePix's media host: "https://", the host, "/" and 1 to 300 safe characters.
bool voz_da_midia(const std::string& url) {
  const std::string prefixo = "https://" + std::string(LP_HOST_MIDIA) + "/";
  if (url.compare(0, prefixo.size(), prefixo) != 0) return false;
  const std::string_view resto = std::string_view(url).substr(prefixo.size());
  if (resto.empty() || resto.size() > 300) return false;
  return std::all_of(resto.begin(), resto.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '/' || c == '%' || c == '-';
  });
}

}  // namespace

std::optional<double> lp_valor_do_alerta(const JsonLP& p) {
  JsonLP dd = objeto_ou_vazio(objeto_ou_vazio(p, "data"), "data");
  auto tipo = dd.find("type");
  if (tipo != dd.end() && lp_verdadeiro(*tipo) && lp_texto(*tipo) != "message") return std::nullopt;
  JsonLP am = objeto_ou_vazio(dd, "amount");
  double valor = 0.0;
  auto bruto = am.find("value");
  if (bruto != am.end() && lp_verdadeiro(*bruto)) {
    auto v = numero_lp(am, "value");
    if (!v) return std::nullopt;
    valor = *v;
  }
  valor = nucleo::arredondar(valor, 2);
  if (valor <= 0) return std::nullopt;
  auto moeda = am.find("currency");
  if (moeda != am.end() && lp_verdadeiro(*moeda) && nucleo::maiusculas(lp_texto(*moeda)) != "BRL") return std::nullopt;
  return valor;
}

JsonLP lp_alerta_do_widget(const JsonLP& p, double valor, bool repetido) {
  const JsonLP dados = objeto_ou_vazio(p, "data");
  const JsonLP dd = objeto_ou_vazio(dados, "data");
  const JsonLP regra = objeto_ou_vazio(dados, "config");
  auto texto_de = [&](const char* k) {
    auto it = dd.find(k);
    return it == dd.end() ? std::string() : lp_texto(*it);
  };
  const std::string mensagem = texto_de("message");
  const bool teste = repetido || nucleo::minusculas(nucleo::strip(mensagem)) == "notificação de teste";
  std::string nome = _lp_texto_seguro(texto_de("author"), 24);
  if (nome.empty()) nome = "Alguém";
  JsonLP lp = JsonLP::object();
  const double minimo = duracao_lp(regra, "minimumDuration", 5.0);
  lp["min"] = minimo;
  lp["max"] = std::max(duracao_lp(regra, "maximumDuration", 30.0), minimo);
  lp["som"] = lp_verdadeiro(regra.value("audioEnabled", JsonLP())) && lp_verdadeiro(regra.value("audioUrl", JsonLP()));
  lp["audio"] = duracao_lp(regra, "audioDuration", 5.0);
  std::string tts;
  if (lp_verdadeiro(regra.value("textToSpeechEnabled", JsonLP()))) {
    auto it = regra.find("textToSpeechUrl");
    if (it != regra.end() && it->is_string() && voz_da_midia(it->get<std::string>())) tts = it->get<std::string>();
  }
  lp["tts"] = tts;
  JsonLP a = JsonLP::object();
  a["nome"] = nome;
  a["valor"] = valor;
  a["msg"] = _lp_texto_seguro(mensagem, 200);
  a["teste"] = teste;
  a["lp"] = std::move(lp);
  return a;
}

namespace {

// A real donation of this value handled by the polling in the last 180 s.
bool doacao_real_recente(double valor) {
  const double agora = nucleo::relogio().monotonico();
  for (const auto& r : LP().recentes)
    if ((r.fonte == "m" || r.fonte == "p") && agora - r.t < 180.0 && std::fabs(r.valor - valor) < 0.005) return true;
  return false;
}

}  // namespace

nucleo::awaitable<void> _lp_canal_alerta(State& state, JsonLP p) {
  std::optional<double> valor = lp_valor_do_alerta(p);
  if (!valor) co_return;
  const double agora = nucleo::relogio().parede();
  bool repetido = false;
  double ate = LP_CANAL().replay_ate.load();
  if (nucleo::relogio().monotonico() < ate) repetido = LP_CANAL().replay_ate.compare_exchange_strong(ate, 0.0);
  JsonLP alerta = lp_alerta_do_widget(p, *valor, repetido);
  try {
    FONTES_LP().emitir("livepix_widget", JsonLP{{"alerta", alerta}});
  } catch (...) {
    lp_diario_excecao("livepix (canal -> avisos do OBS)");
  }
  if (!alerta["teste"].get<bool>() || repetido) co_return;
  // A test known only by its text may be a real donation whose donor typed it: the real one comes
  // through the polling, so the simulation waits for the next cycle and gives way to it.
  {
    auto fim = lp_proximo_fim_de_ciclo();
    try {
      auto esperar = nucleo::com_prazo(fim->esperar(), LP_ESPERA_TESTE_S);
      co_await std::move(esperar);
    } catch (const nucleo::TempoEsgotado&) {
    }
  }
  if (doacao_real_recente(*valor)) co_return;
  JsonLP d = JsonLP::object();
  auto aid = p.find("alertId");
  const std::string id = aid != p.end() && lp_verdadeiro(*aid) ? lp_texto(*aid) : nucleo::repr_real(agora);
  d["id"] = "w:" + id;
  d["fonte"] = "w";
  d["valor"] = *valor;
  d["nome"] = alerta["nome"];
  d["msg"] = alerta["msg"];
  d["criado"] = "";
  d["moeda"] = "BRL";
  d["sinalizada"] = false;
  auto tratar = livepix_doacao(state, std::move(d), true);
  co_await std::move(tratar);
}

bool livepix_repetir() {
  DadosLivePix d = LP().d.copia();
  if (!LP_CANAL().ligado.load() || d.bloqueio || d.ctrl_recusado) return false;
  State* state = FONTES_LP().state_do_painel();
  if (!state) return false;
  const JsonLP lp = livepix_cfg(*state->cfg());
  if (!lp_verdadeiro(lp["client_id"]) || !lp_verdadeiro(lp["client_secret"])) return false;
  try {
    // The control token's validity and the replay window are durations: on the monotonic clock,
    // a change of the computer's time neither keeps an expired token nor shuts or stretches the window.
    const double agora = nucleo::relogio().monotonico();
    std::string token = d.tok_ctrl.value_or("");
    if (token.empty() || agora > d.tok_ctrl_ate - 60.0) {
      CamposLP form = {{"grant_type", "client_credentials"},
                       {"client_id", lp_texto(lp["client_id"])},
                       {"client_secret", lp_texto(lp["client_secret"])},
                       {"scope", "controls"}};
      auto [status, j] = _lp_http("POST", lp_texto(lp["url_oauth"]), std::nullopt, form);
      auto t = j.is_object() ? j.find("access_token") : j.end();
      if (status != 200 || !j.is_object() || t == j.end() || !lp_verdadeiro(*t)) {
        LP().d.mudar([](DadosLivePix& x) { x.ctrl_recusado = true; });
        _lp_log("O LivePix não deixou repetir o alerta (falta a permissão \"controls\" na sua aplicação do LivePix).",
                "aviso");
        return false;
      }
      token = lp_texto(*t);
      double validade = 3600.0;
      auto exp = j.find("expires_in");
      if (exp != j.end() && lp_verdadeiro(*exp)) {
        auto v = exp->is_string() ? nucleo::ler_real(exp->get<std::string>()) : nucleo::para_real(*exp);
        if (!v || !std::isfinite(*v)) throw std::invalid_argument("o LivePix mandou um expires_in que não é número");
        validade = *v;
      }
      registrar_segredo("livepix.tok_ctrl", token);
      LP().d.mudar([&](DadosLivePix& x) {
        x.tok_ctrl = token;
        x.tok_ctrl_ate = agora + validade;
      });
    }
    LP_CANAL().replay_ate = nucleo::relogio().monotonico() + LP_JANELA_REPLAY_S;
    std::string base = lp_texto(lp["url_api"]);
    while (!base.empty() && base.back() == '/') base.pop_back();
    auto [status, j] = _lp_http("POST", base + "/v2/controls/replay", token);
    (void)j;
    if (status == 200 || status == 202 || status == 204) return true;
    LP_CANAL().replay_ate = 0.0;
    if (status == 401) LP().d.mudar([](DadosLivePix& x) { x.tok_ctrl.reset(); });
    return false;
  } catch (const std::exception& e) {
    LP_CANAL().replay_ate = 0.0;
    lp_log_file("LivePix (repetir alerta): " + nome_do_tipo(e) + ": " + e.what());
    return false;
  }
}

}  // namespace principal::livepix
