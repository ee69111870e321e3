#include "principal/livepix/cliente_livepix.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "nucleo/de_fora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/diario/diario.hpp"
#include "principal/livepix/ajustes_livepix.hpp"

namespace principal::livepix {

namespace {

const nucleo::LimitesJson LIMITES_LP{LP_CORPO_MAXIMO, 32, 10000};

thread_local std::optional<PrazoLP::Prazo> tl_prazo_lp;

// The body's JSON value; an empty or blank body is an empty map.
JsonLP json_do_corpo(const plataforma::RespostaHttp& r) {
  std::string texto = r.texto();
  if (nucleo::strip(texto).empty()) return JsonLP::object();
  return lp_ler_json(texto);
}

std::chrono::milliseconds em_ms(double segundos) {
  return std::chrono::milliseconds(static_cast<long long>(std::max(0.001, segundos) * 1000.0));
}

}  // namespace

PrazoLP::PrazoLP(std::chrono::steady_clock::time_point ate, std::string ao_passar) : anterior_(tl_prazo_lp) {
  // A deadline inside another never reaches past the outer one.
  if (!tl_prazo_lp || ate < tl_prazo_lp->ate) tl_prazo_lp = Prazo{ate, std::move(ao_passar)};
}

PrazoLP::~PrazoLP() { tl_prazo_lp = std::move(anterior_); }

JsonLP lp_ler_json(std::string_view texto) {
  try {
    return nucleo::ler_json_limitado(texto, LIMITES_LP);
  } catch (const nucleo::ErroJsonLimite& e) {
    throw LivePixErro(std::string("o LivePix mandou uma resposta que não consigo ler (") + e.what() + ")");
  } catch (const nucleo::ErroJson&) {
    throw LivePixErro("o LivePix mandou uma resposta que não é JSON");
  }
}

plataforma::RespostaHttp lp_enviar(plataforma::PedidoHttp pedido) {
  using namespace std::chrono;
  const auto agora = steady_clock::now();
  const bool com_prazo = tl_prazo_lp.has_value();
  if (com_prazo) {
    // The thread's deadline alone, so a request cut by it says what the waiting side says.
    if (agora >= tl_prazo_lp->ate) throw LivePixErro(tl_prazo_lp->ao_passar);
    const auto resta = duration_cast<milliseconds>(tl_prazo_lp->ate - agora) + 1ms;
    pedido.tempo_total = pedido.tempo_total ? std::min(*pedido.tempo_total, resta) : resta;
  } else if (!pedido.tempo_total) {
    pedido.tempo_total = 2 * std::max(pedido.tempo_conexao, pedido.tempo_sem_dados);
  }
  const RedeLivePix& rede = FONTES_LP().rede;
  for (const auto& [host, porta] : rede.portas)
    pedido.ligar_em.push_back(host + ":443:127.0.0.1:" + std::to_string(porta));
  pedido.arquivo_ca = rede.arquivo_ca;
  pedido.seguir_redirecionamentos = false;
  pedido.verificar_tls = true;
  pedido.limite_corpo = LP_CORPO_MAXIMO;
  try {
    if (const auto& f = FONTES_LP().http) return f(pedido);
    return plataforma::http_executar(pedido);
  } catch (const plataforma::ErroHttp& e) {
    if (com_prazo && e.tipo() == plataforma::ErroHttp::Tipo::tempo && steady_clock::now() >= tl_prazo_lp->ate)
      throw LivePixErro(tl_prazo_lp->ao_passar);
    if (e.tipo() == plataforma::ErroHttp::Tipo::limite)
      throw LivePixErro("o LivePix mandou uma resposta grande demais (mais de " +
                        std::to_string(LP_CORPO_MAXIMO >> 20) + " MB)");
    throw;
  }
}

std::pair<int, JsonLP> _lp_http(const std::string& metodo, const std::string& url,
                                const std::optional<std::string>& token, const std::optional<CamposLP>& dados,
                                double timeout) {
  if (!_lp_url_ok(url))
    throw LivePixErro("endereço do LivePix recusado (precisa ser https://*." + std::string(LP_DOMINIO) +
                      "): " + nucleo::cortar(url, 60));
  plataforma::PedidoHttp p;
  p.metodo = metodo;
  p.url = url;
  p.cabecalhos.emplace_back("User-Agent", std::string(LP_USER_AGENT));
  p.cabecalhos.emplace_back("Accept", "application/json");
  if (dados) {
    p.cabecalhos.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    p.corpo = plataforma::codificar_formulario(*dados);
  } else if (metodo == "POST") {
    p.corpo = std::string();
  }
  if (token && !token->empty()) p.cabecalhos.emplace_back("Authorization", "Bearer " + *token);
  p.tempo_conexao = em_ms(timeout);
  p.tempo_sem_dados = em_ms(timeout);
  plataforma::RespostaHttp r;
  try {
    r = lp_enviar(std::move(p));
  } catch (const plataforma::ErroHttp& e) {
    throw LivePixErro(std::string("sem conexão com o LivePix (") + e.what() + ")");
  }
  if (r.sucesso()) return {r.status, json_do_corpo(r)};
  try {
    return {r.status, json_do_corpo(r)};
  } catch (const LivePixErro&) {
    return {r.status, JsonLP::object()};
  }
}

std::string lp_chave(const JsonLP& lp) {
  auto campo = [&](const char* k) { return lp.is_object() && lp.contains(k) ? lp_texto(lp[k]) : std::string(); };
  return campo("client_id") + "|" + campo("client_secret") + "|" + campo("scope");
}

std::vector<std::string> lp_escopos(const JsonLP& lp) {
  std::vector<std::string> r;
  auto por_escopo = [&r](const std::string& s) {
    if (std::find(r.begin(), r.end(), s) == r.end()) r.push_back(s);
  };
  const DadosLivePix d = LP().d.copia();
  if (d.escopo_ok && d.chave == lp_chave(lp)) por_escopo(*d.escopo_ok);
  por_escopo(nucleo::strip(lp.is_object() && lp.contains("scope") ? lp_texto(lp["scope"]) : std::string()));
  for (const char* s : {"payments:read messages:read", "payments:read", "messages:read", "account:read wallet:read", ""})
    por_escopo(s);
  return r;
}

namespace {

std::string texto_se_houver(const JsonLP& j, const char* k) {
  if (!j.is_object()) return {};
  auto it = j.find(k);
  if (it == j.end() || !lp_verdadeiro(*it)) return {};
  return lp_texto(*it);
}

// `expires_in` as seconds; missing, null or 0 is an hour.
double validade_do_token(const JsonLP& j) {
  auto it = j.find("expires_in");
  if (it == j.end() || !lp_verdadeiro(*it)) return 3600.0;
  auto v = nucleo::para_real(*it);
  if (!v || !std::isfinite(*v)) throw LivePixErro("o LivePix mandou uma validade de token que não é número");
  return *v;
}

}  // namespace

std::string livepix_token(const JsonLP& lp) {
  const std::string chave = lp_chave(lp);
  // The token's validity is a duration: on the monotonic clock, a change of the computer's time
  // neither keeps an expired token nor asks for a new one at every fetch.
  const double agora = nucleo::relogio().monotonico();
  {
    const DadosLivePix d = LP().d.copia();
    if (d.token && !d.token->empty() && d.chave == chave && agora < d.token_ate - 60.0) return *d.token;
    if (d.bloqueio) throw LivePixErro(*d.bloqueio);
  }
  std::string detalhe;
  bool bloquear = false, devagar = false;
  const std::string url = lp_texto(lp.value("url_oauth", JsonLP()));
  for (const std::string& escopo : lp_escopos(lp)) {
    CamposLP form = {{"grant_type", "client_credentials"},
                     {"client_id", lp_texto(lp.value("client_id", JsonLP()))},
                     {"client_secret", lp_texto(lp.value("client_secret", JsonLP()))}};
    if (!escopo.empty()) form.emplace_back("scope", escopo);
    auto [status, j] = _lp_http("POST", url, std::nullopt, form);
    const std::string token = texto_se_houver(j, "access_token");
    if (status == 200 && !token.empty()) {
      const double ate = nucleo::relogio().monotonico() + validade_do_token(j);
      registrar_segredo("livepix.token", token);
      LP().d.mudar([&](DadosLivePix& d) {
        d.token = token;
        d.token_ate = ate;
        d.chave = chave;
        d.escopo_ok = escopo;
        d.bloqueio.reset();
      });
      return token;
    }
    detalhe = texto_se_houver(j, "error_description");
    if (detalhe.empty()) detalhe = texto_se_houver(j, "error");
    if (detalhe.empty()) detalhe = texto_se_houver(j, "message");
    if (detalhe.empty()) detalhe = "HTTP " + std::to_string(status);
    detalhe = nucleo::cortar(detalhe, 140);
    const std::string codigo = nucleo::minusculas(texto_se_houver(j, "error") + " " + detalhe);
    if (status == 429) {
      bloquear = devagar = true;
      break;
    }
    if (codigo.find("invalid_scope") != std::string::npos) continue;
    if (status == 400 || status == 401 || status == 403 || codigo.find("invalid_client") != std::string::npos ||
        codigo.find("unauthorized") != std::string::npos) {
      bloquear = true;
      break;
    }
    break;
  }
  // LivePix's own words are marked: what they say cannot decide how the program files its line.
  std::string msg = "o LivePix recusou o login (" + nucleo::de_fora(detalhe) +
                    "). Confira o Client ID e o Client Secret (no site do LivePix: Configurações > API).";
  if (bloquear) {
    if (devagar)
      msg = "o LivePix pediu para ir mais devagar. Não vou insistir sozinho: espere uns minutos e clique em "
            "“Tentar de novo”.";
    else
      msg += " Não vou tentar de novo sozinho (para não arriscar a sua conta do LivePix): confira os dados e "
             "clique em “Tentar de novo”.";
    LP().d.mudar([&](DadosLivePix& d) { d.bloqueio = msg; });
  }
  throw LivePixErro(msg);
}

}  // namespace principal::livepix
