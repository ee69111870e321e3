#include "principal/livepix/ajustes_livepix.hpp"

#include <cmath>
#include <exception>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/texto_falha.hpp"

namespace principal::livepix {

JsonLP LP_PADRAO() {
  JsonLP regra = JsonLP::object();
  regra["nome"] = "LivePix R$ 2,00";
  regra["valor"] = 2.0;
  regra["modo"] = "igual";
  regra["ativa"] = true;
  regra["aviso"] = true;
  regra["acao"] = std::string(LP_ACAO);
  JsonLP p = JsonLP::object();
  p["ligado"] = false;
  p["client_id"] = "";
  p["client_secret"] = "";
  p["scope"] = "payments:read messages:read";
  p["intervalo_s"] = 6;
  p["url_oauth"] = std::string(LP_URL_OAUTH);
  p["url_api"] = std::string(LP_URL_API);
  p["regras"] = JsonLP::array({regra});
  return p;
}

bool lp_verdadeiro(const JsonLP& v) { return nucleo::verdadeiro(v); }

namespace {

// The stored value of `k`, or null when `r` lacks it.
const JsonLP& campo_lp(const JsonLP& r, const char* k) {
  static const JsonLP nulo;
  auto it = r.find(k);
  return it == r.end() ? nulo : *it;
}

// A field read as Python's `str(r.get(k) or "")`.
std::string texto_ou_vazio(const JsonLP& r, const char* k) {
  const JsonLP& v = campo_lp(r, k);
  return lp_verdadeiro(v) ? lp_texto(v) : std::string();
}

bool verdadeiro_ou_sim(const JsonLP& r, const char* k) {
  auto it = r.find(k);
  return it == r.end() || lp_verdadeiro(*it);
}

}  // namespace

std::optional<JsonLP> _lp_regra_limpa(const JsonLP& r) {
  if (!r.is_object()) return std::nullopt;
  const JsonLP& bruto = campo_lp(r, "valor");
  double valor = 0.0;
  if (lp_verdadeiro(bruto)) {
    std::optional<double> v;
    if (bruto.is_number() || bruto.is_boolean())
      v = nucleo::para_real(bruto);
    else if (bruto.is_string())
      v = nucleo::ler_real(bruto.get<std::string>());
    if (!v) return std::nullopt;
    valor = *v;
  }
  if (valor < 0) valor = 0.0;
  std::string acao = nucleo::cortar(texto_ou_vazio(r, "acao"), 80);
  if (acao.empty() && (lp_verdadeiro(campo_lp(r, "expulsar")) || lp_verdadeiro(campo_lp(r, "excluir_mundo"))))
    acao = std::string(LP_ACAO);
  std::string nome = nucleo::cortar(texto_ou_vazio(r, "nome"), 60);
  if (nucleo::minusculas(nome).find("fim do mundo") != std::string::npos) nome.clear();
  const JsonLP& modo = campo_lp(r, "modo");
  JsonLP limpa = JsonLP::object();
  limpa["nome"] = nome.empty() ? _brl(valor) : nome;
  limpa["valor"] = valor;
  limpa["modo"] = modo.is_string() && modo.get<std::string>() == "minimo" ? "minimo" : "igual";
  limpa["ativa"] = verdadeiro_ou_sim(r, "ativa");
  limpa["aviso"] = verdadeiro_ou_sim(r, "aviso");
  limpa["acao"] = acao;
  return limpa;
}

JsonLP livepix_cfg(const JsonLP& cfg) {
  JsonLP lp = LP_PADRAO();
  if (cfg.is_object()) {
    auto sec = cfg.find("livepix");
    if (sec != cfg.end() && sec->is_object()) {
      for (auto it = lp.begin(); it != lp.end(); ++it) {
        auto v = sec->find(it.key());
        if (v != sec->end()) *it = *v;
      }
      auto regras = sec->find("regras");
      if (regras != sec->end()) {
        JsonLP limpas = JsonLP::array();
        // A stored value that is not a list holds no rule the matcher could read.
        if (regras->is_array())
          for (const auto& r : *regras)
            if (auto l = _lp_regra_limpa(r)) limpas.push_back(std::move(*l));
        lp["regras"] = std::move(limpas);
      }
    }
  }
  JsonLP cofre;
  try {
    cofre = lp_cofre_ler();
  } catch (...) {
    cofre = JsonLP::object();
  }
  std::string segredo;
  if (cofre.is_object() && lp_verdadeiro(campo_lp(cofre, "client_secret")))
    segredo = lp_texto(cofre["client_secret"]);
  else if (lp_verdadeiro(lp["client_secret"]))
    segredo = lp_texto(lp["client_secret"]);
  lp["client_secret"] = segredo;
  return lp;
}

void livepix_migrar(JsonLP& cfg) {
  if (!cfg.is_object()) return;
  auto sec = cfg.find("livepix");
  if (sec == cfg.end() || !sec->is_object()) return;
  auto s = sec->find("client_secret");
  if (s == sec->end() || !lp_verdadeiro(*s)) return;
  try {
    JsonLP cofre = lp_cofre_ler();
    if (!cofre.is_object()) cofre = JsonLP::object();
    cofre["client_secret"] = nucleo::cortar(nucleo::strip(lp_texto(*s)), 200);
    lp_cofre_gravar(cofre);
  } catch (const std::exception& e) {
    lp_log_file(std::string("Client Secret do LivePix não criptografado: ") + e.what());
    lp_log_console("Aviso: não consegui criptografar o Client Secret do LivePix (" +
                   motivo_da_falha(std::current_exception()) +
                   "). Ele continua no config.json.");
    return;
  }
  sec->erase("client_secret");
  lp_salvar_config(cfg);
  lp_log_console(
      "LivePix: o Client Secret foi movido para o cofre criptografado (livepix.seguro) e apagado do config.json.");
}

namespace {

bool letra_ou_digito(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The host of an https address in lower case, or empty when the address is not one the HTTP
// client reads the same way: only visible ASCII without the characters a URL parser may treat
// differently, an explicit scheme, a host of letters, digits, dots and dashes, a numeric port.
std::string host_https(std::string_view url) {
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return {};
    if (c == '\\' || c == '"' || c == '<' || c == '>' || c == '^' || c == '{' || c == '}' || c == '|' || c == '`')
      return {};
  }
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  if (!nucleo::igual_ascii_sem_caixa(url.substr(0, sep), "https")) return {};
  std::string_view resto = url.substr(sep + 3);
  std::string_view autoridade = resto.substr(0, resto.find_first_of("/?#"));
  if (auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos) autoridade.remove_prefix(arroba + 1);
  std::string_view host = autoridade;
  if (auto dois = autoridade.find(':'); dois != std::string_view::npos) {
    host = autoridade.substr(0, dois);
    std::string_view porta = autoridade.substr(dois + 1);
    if (porta.empty() || porta.size() > 5) return {};
    for (char c : porta)
      if (c < '0' || c > '9') return {};
    if (std::stoi(std::string(porta)) > 65535) return {};
  }
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos) return {};
  std::string h;
  for (char c : host) {
    if (!letra_ou_digito(c) && c != '.' && c != '-') return {};
    h.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return h;
}

}  // namespace

std::string lp_host(std::string_view url) {
  std::string h = host_https(url);
  const std::string dominio(LP_DOMINIO);
  if (h == dominio) return h;
  if (h.size() > dominio.size() + 1 && h.compare(h.size() - dominio.size() - 1, std::string::npos, "." + dominio) == 0)
    return h;
  return {};
}

bool _lp_url_ok(std::string_view url) { return !lp_host(url).empty(); }

bool _lp_url_ok(const JsonLP& url) {
  if (url.is_null()) return false;
  return _lp_url_ok(lp_texto(url));
}

std::string _brl(double v) {
  std::string s = nucleo::fixo(v, 2);
  std::string sinal;
  if (!s.empty() && s.front() == '-') {
    sinal = "-";
    s.erase(0, 1);
  }
  auto ponto = s.find('.');
  if (ponto == std::string::npos) return "R$ " + sinal + s;  // nan, inf
  std::string inteiro = s.substr(0, ponto), fracao = s.substr(ponto + 1);
  std::string agrupado;
  for (std::size_t i = 0; i < inteiro.size(); ++i) {
    if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado.push_back('.');
    agrupado.push_back(inteiro[i]);
  }
  return "R$ " + sinal + agrupado + "," + fracao;
}

}  // namespace principal::livepix
