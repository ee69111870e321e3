#include "atualizador/transporte.hpp"

#include <chrono>
#include <cmath>
#include <mutex>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/http_cliente.hpp"

namespace atualizador {

namespace {

constexpr int MAX_SALTOS = 10;

std::mutex& trava_ca() {
  static std::mutex m;
  return m;
}
std::string& arquivo_ca() {
  static std::string a;
  return a;
}

bool letra_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digito_ascii(char c) { return c >= '0' && c <= '9'; }

// A host the HTTP client would read the same way: ASCII letters, digits, '.', '-' and '_', or an
// IPv6 literal between brackets.
bool host_simples(const std::string& local, const std::string& host) {
  if (local.find('[') != std::string::npos) {
    for (char c : host)
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    return !host.empty();
  }
  for (char c : host)
    if (!(letra_ascii(c) || digito_ascii(c) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

// `texto` in the user's words; `detalhe`, when given, with the library's own for the diary.
[[noreturn]] void falha_conversa(const std::string& tipo, const std::string& texto, const std::string& detalhe = {}) {
  const std::string inicio = "não consegui falar com o servidor de atualizações (" + tipo + ": ";
  throw ErroAtualizacao(inicio + texto + ")", "download", detalhe.empty() ? std::string() : inicio + detalhe + ")");
}

std::string nome_tipo_http(plataforma::ErroHttp::Tipo t) {
  using T = plataforma::ErroHttp::Tipo;
  switch (t) {
    case T::endereco: return "endereço";
    case T::conexao: return "conexão";
    case T::tempo: return "tempo esgotado";
    case T::tls: return "TLS";
    case T::limite: return "limite";
    default: return "erro";
  }
}

// RFC 3986, 5.2.4.
std::string remover_pontos(std::string entrada) {
  std::string saida;
  while (!entrada.empty()) {
    if (entrada.rfind("../", 0) == 0) entrada.erase(0, 3);
    else if (entrada.rfind("./", 0) == 0) entrada.erase(0, 2);
    else if (entrada.rfind("/./", 0) == 0) entrada.replace(0, 3, "/");
    else if (entrada == "/.") entrada = "/";
    else if (entrada.rfind("/../", 0) == 0 || entrada == "/..") {
      entrada = entrada.size() == 3 ? "/" : entrada.substr(3);
      const auto b = saida.rfind('/');
      saida.erase(b == std::string::npos ? 0 : b);
    } else if (entrada == "." || entrada == "..") entrada.clear();
    else {
      const auto inicio = entrada[0] == '/' ? 1 : 0;
      const auto b = entrada.find('/', inicio);
      saida += entrada.substr(0, b);
      entrada.erase(0, b == std::string::npos ? entrada.size() : b);
    }
  }
  return saida;
}

struct Referencia {
  std::optional<std::string> esquema, autoridade, consulta, fragmento;
  std::string caminho;
};

Referencia ler_referencia(std::string_view s) {
  static const nucleo::Regex re(R"(^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?)", nucleo::Regex::PONTO_TUDO);
  Referencia r;
  auto m = re.match(s);
  if (!m) return r;
  if (m->participou(2)) r.esquema = m->grupo(2);
  if (m->participou(4)) r.autoridade = m->grupo(4);
  r.caminho = m->grupo(5);
  if (m->participou(7)) r.consulta = m->grupo(7);
  if (m->participou(9)) r.fragmento = m->grupo(9);
  return r;
}

std::string montar(const Referencia& r) {
  std::string s;
  if (r.esquema) s += *r.esquema + ":";
  if (r.autoridade) s += "//" + *r.autoridade;
  s += r.caminho;
  if (r.consulta) s += "?" + *r.consulta;
  if (r.fragmento) s += "#" + *r.fragmento;
  return s;
}

}  // namespace

PartesUrl dividir_url(std::string_view entrada) {
  std::string s;
  for (char c : entrada)
    if (c != '\t' && c != '\r' && c != '\n') s += c;
  std::size_t ini = 0;
  while (ini < s.size() && static_cast<unsigned char>(s[ini]) <= 0x20) ++ini;
  s.erase(0, ini);
  PartesUrl p;
  const auto dois = s.find(':');
  if (dois != std::string::npos && dois > 0 && letra_ascii(s[0])) {
    bool ok = true;
    for (std::size_t i = 0; i < dois; ++i) {
      const char c = s[i];
      if (!(letra_ascii(c) || digito_ascii(c) || c == '+' || c == '-' || c == '.')) ok = false;
    }
    if (ok) {
      p.esquema = nucleo::minusculas(s.substr(0, dois));
      s.erase(0, dois + 1);
    }
  }
  if (s.rfind("//", 0) == 0) {
    const auto fim = s.find_first_of("/?#", 2);
    p.local = s.substr(2, fim == std::string::npos ? std::string::npos : fim - 2);
    s.erase(0, fim == std::string::npos ? s.size() : fim);
    const bool abre = p.local.find('[') != std::string::npos, fecha = p.local.find(']') != std::string::npos;
    if (abre != fecha) throw std::invalid_argument("Invalid IPv6 URL");
  }
  if (auto h = s.find('#'); h != std::string::npos) {
    p.fragmento = s.substr(h + 1);
    s.erase(h);
  }
  if (auto q = s.find('?'); q != std::string::npos) {
    p.consulta = s.substr(q + 1);
    s.erase(q);
  }
  p.caminho = s;
  std::string hostinfo = p.local;
  if (auto a = p.local.rfind('@'); a != std::string::npos) {
    const std::string usuario = p.local.substr(0, a);
    hostinfo = p.local.substr(a + 1);
    const auto c = usuario.find(':');
    p.usuario = usuario.substr(0, c);
    if (c != std::string::npos) p.senha = usuario.substr(c + 1);
  }
  if (auto b = hostinfo.find('['); b != std::string::npos) {
    const auto resto = hostinfo.substr(b + 1);
    p.host = resto.substr(0, resto.find(']'));
  } else {
    p.host = hostinfo.substr(0, hostinfo.find(':'));
  }
  p.host = nucleo::minusculas(p.host);
  return p;
}

std::string resolver_url(const std::string& base, const std::string& ref) {
  if (ref.empty()) return base;
  const Referencia b = ler_referencia(base), r = ler_referencia(ref);
  Referencia t;
  if (r.esquema) {
    t = r;
    t.caminho = remover_pontos(r.caminho);
  } else {
    if (r.autoridade) {
      t.autoridade = r.autoridade;
      t.caminho = remover_pontos(r.caminho);
      t.consulta = r.consulta;
    } else {
      if (r.caminho.empty()) {
        t.caminho = b.caminho;
        t.consulta = r.consulta ? r.consulta : b.consulta;
      } else {
        if (r.caminho[0] == '/') {
          t.caminho = remover_pontos(r.caminho);
        } else {
          std::string junto;
          if (b.autoridade && b.caminho.empty()) junto = "/" + r.caminho;
          else {
            const auto barra = b.caminho.rfind('/');
            junto = (barra == std::string::npos ? std::string() : b.caminho.substr(0, barra + 1)) + r.caminho;
          }
          t.caminho = remover_pontos(junto);
        }
        t.consulta = r.consulta;
      }
      t.autoridade = b.autoridade;
    }
    t.esquema = b.esquema;
  }
  t.fragmento = r.fragmento;
  return montar(t);
}

std::string servidor_fixo() {
  try {
    return servidor_fixo_de(ATUALIZACAO_URL_FIXA());
  } catch (...) {
    return {};
  }
}

std::string servidor_fixo_de(std::string_view texto) {
  std::string t = nucleo::strip(texto);
  while (!t.empty() && t.back() == '/') t.pop_back();
  static const nucleo::Regex forma(R"(https://[A-Za-z0-9.\-]+(:[0-9]{2,5})?(/[A-Za-z0-9._~\-/]*)?)");
  return forma.fullmatch(t) ? t : std::string();
}

std::vector<std::string> _hosts(const json& cfg) {
  std::vector<std::string> r;
  const json* lista = cfg.is_object() && cfg.contains("atualizacao_hosts") ? &cfg["atualizacao_hosts"] : nullptr;
  if (lista && lista->is_array() && !lista->empty()) {
    for (const auto& e : *lista)
      if (auto t = nucleo::minusculas(nucleo::strip(texto_de(e))); !t.empty()) r.push_back(t);
  } else {
    r = HOSTS_PADRAO();
  }
  if (const std::string fixo = servidor_fixo(); !fixo.empty()) r.push_back(dividir_url(fixo).host);
  // The service the streamer configured is asked, and its packages fetched, like the built-in one.
  if (cfg.is_object() && cfg.contains("atualizacao_servidor")) {
    if (const std::string s = servidor_fixo_de(texto_de(cfg["atualizacao_servidor"])); !s.empty())
      r.push_back(dividir_url(s).host);
  }
  return r;
}

void checar_url(const json& url, const json& cfg) {
  PartesUrl p;
  try {
    p = dividir_url(texto_de(url));
  } catch (const std::invalid_argument&) {
    throw ErroAtualizacao("endereço de atualização inválido");
  }
  const std::string& host = p.host;
  if ((p.usuario && !p.usuario->empty()) || (p.senha && !p.senha->empty()) || p.local.find('@') != std::string::npos)
    throw ErroAtualizacao("endereço de atualização com usuário/senha não é aceito");
  // A host the HTTP client could read otherwise than this test does is never asked.
  if (!host_simples(p.local, host)) throw ErroAtualizacao("endereço de atualização inválido");
  const bool local = cfg.is_object() && cfg.contains("atualizacao_permitir_local") &&
                     nucleo::verdadeiro(cfg["atualizacao_permitir_local"]);
  if (local && (p.esquema == "http" || p.esquema == "https") && (host == "127.0.0.1" || host == "localhost")) return;
  if (p.esquema != "https") throw ErroAtualizacao("a atualização só pode vir por HTTPS (https://...)");
  for (const auto& e : _hosts(cfg)) {
    if (host == e) return;
    if (host.size() > e.size() + 1 && host.compare(host.size() - e.size(), e.size(), e) == 0 &&
        host[host.size() - e.size() - 1] == '.')
      return;
  }
  throw ErroAtualizacao("o endereço " + host + " não está na lista de servidores permitidos (atualizacao_hosts)");
}

void usar_autoridade(std::string arquivo_pem) {
  std::lock_guard<std::mutex> g(trava_ca());
  arquivo_ca() = std::move(arquivo_pem);
}

std::string baixar_bytes(const std::string& url, const json& cfg, std::int64_t maximo, double timeout,
                         bool redirecionar, const std::optional<std::string>& corpo, std::optional<double> total) {
  std::string atual = url;
  std::optional<std::string> corpo_atual = corpo;
  const auto espera = std::chrono::milliseconds(
      static_cast<long long>(std::isfinite(timeout) && timeout > 0 ? timeout * 1000 : 25'000));
  std::optional<std::chrono::steady_clock::time_point> prazo;
  if (total && std::isfinite(*total) && *total > 0)
    prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(*total * 1000));
  std::string ca;
  {
    std::lock_guard<std::mutex> g(trava_ca());
    ca = arquivo_ca();
  }
  for (int saltos = 0;; ++saltos) {
    checar_url(atual, cfg);
    plataforma::PedidoHttp p;
    p.metodo = corpo_atual ? "POST" : "GET";
    p.url = atual;
    p.cabecalhos = {{"User-Agent", "LumastrexTikTok-Atualizador"}, {"Cache-Control", "no-cache"}, {"Accept", "*/*"}};
    if (corpo_atual) {
      p.cabecalhos.emplace_back("Content-Type", "application/json");
      p.corpo = corpo_atual;
    }
    p.tempo_conexao = espera;
    p.tempo_sem_dados = espera;
    p.limite_corpo = static_cast<std::size_t>(std::max<std::int64_t>(0, maximo));
    p.recusar_tamanho_declarado = true;
    p.conexao_nova = true;
    p.seguir_redirecionamentos = false;
    p.arquivo_ca = ca;
    if (prazo) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(*prazo - std::chrono::steady_clock::now());
      if (resta.count() <= 0) falha_conversa(nome_tipo_http(plataforma::ErroHttp::Tipo::tempo), "tempo total esgotado");
      p.tempo_total = resta;
    }
    plataforma::RespostaHttp r;
    try {
      r = plataforma::http_executar(p);
    } catch (const plataforma::ErroHttp& e) {
      if (e.tipo() == plataforma::ErroHttp::Tipo::limite) throw ErroAtualizacao("o arquivo do servidor é grande demais");
      falha_conversa(nome_tipo_http(e.tipo()), e.motivo(), e.what());
    }
    const int s = r.status;
    const auto destino = r.cabecalho("Location");
    if ((s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && destino) {
      if (!redirecionar) throw ErroAtualizacao("o servidor de atualizações tentou redirecionar; recusado", "download");
      if (saltos >= MAX_SALTOS) falha_conversa("HTTP", "redirecionamentos demais");
      atual = resolver_url(atual, nucleo::strip(*destino));
      corpo_atual.reset();  // a redirect is followed as a GET
      continue;
    }
    if (!r.sucesso()) falha_conversa("HTTP", "status " + std::to_string(s));
    return std::move(r.corpo);
  }
}

programa::presenca::Resposta checar_servidor(const std::string& url_base, const json& cfg, const json& corpo,
                                             double timeout) {
  std::string base = url_base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string bytes =
      baixar_bytes(base + "/v1/checar", cfg, 65'536, timeout, false, nucleo::dumps(corpo, nucleo::ESTILO_COMPACTO),
                   (std::isfinite(timeout) && timeout > 0 ? timeout : 10.0) * TOTAL_POR_ESPERA);
  json j;
  try {
    if (bytes.empty() || bytes.rfind("\xEF\xBB\xBF", 0) == 0 || !nucleo::utf8_valido(bytes))
      throw nucleo::ErroJson("vazia ou fora de UTF-8");
    j = nucleo::ler_json_limitado(bytes);
  } catch (const std::exception&) {
    throw ErroAtualizacao("resposta do servidor de atualizações quebrada", "download");
  }
  auto r = programa::presenca::ler_resposta(j);
  if (r.manifesto) {
    (*r.manifesto)["zip"] = base + (*r.manifesto)["zip"].get<std::string>();
    (*r.manifesto)["servidor"] = true;
  }
  return r;
}

}  // namespace atualizador
