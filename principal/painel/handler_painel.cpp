// The frame of every reply: the Host test, the reply function, the security headers and both
// content-security policies, the manifest and the icon, the refusal and failure lines.
#include "principal/painel/handler_painel.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/soquete_prazo.hpp"
#include "principal/acoes/imagens_presentes.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "principal/diario/diario.hpp"
#include "principal/painel/celular_painel.hpp"
#include "principal/painel/ganchos_painel.hpp"

namespace principal {
namespace {

constexpr std::string_view CSP_MODELO =
    "default-src 'self'; script-src 'self'{HASHES}; worker-src 'self' blob:; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data: blob: https:; connect-src 'self'; font-src 'self' data:; "
    "manifest-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// LivePix's media and alert-widget hosts (alert sounds and the voice-alert frame).
constexpr std::string_view LIVEPIX_MIDIA = "https://cdn.livepix.gg";
constexpr std::string_view LIVEPIX_WIDGET = "https://widget.livepix.gg";

std::string montar_overlay_csp() {
  // The gift pictures come from TikTok's image network, every sub-domain of its domains.
  std::string img = "img-src 'self' data:";
  for (std::string_view d : IMG_CDN_DOMINIOS) img += " https://*." + std::string(d);
  return "default-src 'none'; script-src 'self'; style-src 'self'; " + img + "; media-src 'self' " +
         std::string(LIVEPIX_MIDIA) + "; connect-src 'self'; frame-src " + std::string(LIVEPIX_WIDGET) +
         "; base-uri 'none'; form-action 'none'; frame-ancestors 'self'";
}

const char* motivo_http(int code) {
  switch (code) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

// "Tue, 05 Mar 2026 12:00:00 GMT", the same text for every reply of one second.
std::string data_http() {
  static std::mutex m;
  static long long ultimo = -1;
  static std::string texto;
  long long s = static_cast<long long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::lock_guard g(m);
  if (s == ultimo) return texto;
  long long dias = s / 86400, resto = s % 86400;
  if (resto < 0) resto += 86400, --dias;
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  long long z = dias + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, mes = mp < 10 ? mp + 3 : mp - 9;
  if (mes <= 2) ++y;
  static const char* SEM[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* MES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char b[40];
  std::snprintf(b, sizeof b, "%s, %02lld %s %04lld %02lld:%02lld:%02lld GMT", SEM[((dias % 7) + 7) % 7], d,
                MES[mes - 1], y, resto / 3600, resto / 60 % 60, resto % 60);
  ultimo = s;
  texto = b;
  return texto;
}

char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (minuscula(a[i]) != minuscula(b[i])) return false;
  return true;
}

std::string minusculas_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = minuscula(c);
  return r;
}

std::size_t achar_sem_caixa(std::string_view texto, std::string_view agulha, std::size_t de) {
  if (agulha.size() > texto.size()) return std::string_view::npos;
  for (std::size_t i = de; i + agulha.size() <= texto.size(); ++i)
    if (iguais_sem_caixa(texto.substr(i, agulha.size()), agulha)) return i;
  return std::string_view::npos;
}

bool palavra(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The inline-script hash cache: (modification time, hash text) replaced as one unit.
struct CacheHashes {
  std::mutex m;
  bool tem = false;
  std::filesystem::file_time_type mt;
  std::string h;
};
CacheHashes& cache_hashes() {
  static CacheHashes c;
  return c;
}

std::string _hashes_scripts_inline(const std::filesystem::path& pagina) {
  std::error_code ec;
  auto mt = std::filesystem::last_write_time(pagina, ec);
  if (ec) return {};
  auto& c = cache_hashes();
  {
    std::lock_guard g(c.m);
    if (c.tem && c.mt == mt) return c.h;
  }
  std::string bytes;
  try {
    bytes = nucleo::ler_bytes(pagina);
  } catch (...) {
    return {};
  }
  std::string h = hashes_scripts(bytes);
  std::lock_guard g(c.m);
  c.tem = true;
  c.mt = mt;
  c.h = h;
  return h;
}

std::string _csp_atual(const ProdutoresPainel& p) {
  std::string hashes = p.base_dir.empty() ? std::string() : _hashes_scripts_inline(p.base_dir / "painel.html");
  std::vector<std::string> frames;
  try {
    JsonPainel extra = modulos_csp_extra();
    if (extra.is_object() && extra.contains("frame-src") && extra["frame-src"].is_array())
      for (const auto& f : extra["frame-src"])
        if (f.is_string()) frames.push_back(f.get<std::string>());
  } catch (...) {
    frames.clear();
  }
  return csp_painel(hashes, frames);
}

}  // namespace


const std::string OVERLAY_CSP = montar_overlay_csp();

// ---- pure pieces

bool host_ok(std::string_view h, bool lan, bool servidor_registrado) {
  std::string host(h.substr(0, h.find(':')));
  host = minusculas_ascii(nucleo::strip(host, "[]"));
  if (!lan) return host == "127.0.0.1" || host == "localhost";
  if (!servidor_registrado) return false;
  // Four dotted groups of 1 to 3 digits (not range-tested), a bare name, or a ".local" name.
  auto ipv4 = [&] {
    int grupos = 0, dig = 0;
    for (char c : host) {
      if (c >= '0' && c <= '9') {
        if (++dig > 3) return false;
      } else if (c == '.') {
        if (dig == 0) return false;
        ++grupos, dig = 0;
      } else {
        return false;
      }
    }
    return grupos == 3 && dig > 0;
  };
  if (ipv4()) return true;
  if (host.find('.') == std::string::npos) return true;
  return host.size() >= 6 && host.compare(host.size() - 6, 6, ".local") == 0;
}

namespace {

// The value of the first piece named `nome` of a Cookie header.
std::string valor_cookie(std::string_view cab, std::string_view nome_pedido) {
  std::size_t i = 0;
  while (i <= cab.size()) {
    std::size_t f = cab.find(';', i);
    if (f == std::string_view::npos) f = cab.size();
    std::string peca = nucleo::strip(cab.substr(i, f - i));
    std::size_t eq = peca.find('=');
    std::string nome = eq == std::string::npos ? peca : peca.substr(0, eq);
    if (nome == nome_pedido) return eq == std::string::npos ? std::string() : peca.substr(eq + 1);
    i = f + 1;
  }
  return {};
}

}  // namespace

std::string cookie_tfp(std::string_view cab) { return valor_cookie(cab, "tfp"); }

const std::string& chave_da_pagina() {
  static const std::string k = nucleo::hex(nucleo::bytes_aleatorios(24));
  return k;
}

bool cookie_da_pagina(std::string_view cab) {
  return cab.find("vpc=") != std::string_view::npos &&
         nucleo::iguais_tempo_constante(valor_cookie(cab, "vpc"), chave_da_pagina());
}

ConsultaPainel ler_consulta(std::string_view texto) {
  ConsultaPainel r;
  std::size_t i = 0;
  while (i <= texto.size()) {
    std::size_t f = texto.find('&', i);
    if (f == std::string_view::npos) f = texto.size();
    std::string_view par = texto.substr(i, f - i);
    i = f + 1;
    std::size_t eq = par.find('=');
    if (eq == std::string_view::npos || eq + 1 == par.size()) continue;
    std::string nome = nucleo::decodificar_form(par.substr(0, eq));
    std::string valor = nucleo::decodificar_form(par.substr(eq + 1));
    auto it = std::find_if(r.begin(), r.end(), [&](const auto& e) { return e.first == nome; });
    if (it == r.end()) r.emplace_back(nome, std::vector<std::string>{valor});
    else it->second.push_back(valor);
  }
  return r;
}

std::string valor_consulta(const ConsultaPainel& c, std::string_view nome) {
  for (const auto& [n, v] : c)
    if (n == nome && !v.empty()) return v.front();
  return {};
}

std::string hashes_scripts(std::string_view pag) {
  std::vector<std::string> fontes;
  std::size_t i = 0;
  while ((i = achar_sem_caixa(pag, "<script", i)) != std::string_view::npos) {
    std::size_t gt = pag.find('>', i + 7);
    if (gt == std::string_view::npos) break;
    // An opening tag with "src=" at a word start is a script file, not an inline one.
    std::string_view tag = pag.substr(i + 7, gt - (i + 7));
    bool src = false;
    for (std::size_t j = 0; (j = achar_sem_caixa(tag, "src=", j)) != std::string_view::npos; ++j) {
      char antes = j > 0 ? tag[j - 1] : pag[i + 6];
      if (!palavra(antes)) {
        src = true;
        break;
      }
    }
    std::size_t fim = src ? std::string_view::npos : achar_sem_caixa(pag, "</script>", gt + 1);
    if (fim == std::string_view::npos) {
      ++i;
      continue;
    }
    std::string fonte =
        "'sha256-" + nucleo::base64_codificar(nucleo::sha256(pag.substr(gt + 1, fim - gt - 1))) + "'";
    if (std::find(fontes.begin(), fontes.end(), fonte) == fontes.end()) fontes.push_back(fonte);
    i = fim + 9;
  }
  std::string r;
  for (const auto& f : fontes) r += " " + f;
  return r;
}

std::string csp_painel(std::string_view hashes, const std::vector<std::string>& frames) {
  std::string base(CSP_MODELO);
  std::size_t pos = base.find("{HASHES}");
  base.replace(pos, 8, hashes);
  if (frames.empty()) return base;
  base += "; frame-src 'self'";
  for (const auto& f : frames) base += " " + f;
  return base;
}

// ---- the request

std::optional<std::string> PedidoPainel::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (iguais_sem_caixa(n, nome)) return v;
  return std::nullopt;
}

std::string PedidoPainel::cabecalho_ou(std::string_view nome, std::string_view padrao) const {
  auto v = cabecalho(nome);
  return v ? *v : std::string(padrao);
}

PainelHandler::PainelHandler(FluxoPainel& fluxo, const ConexaoPainel& conexao, const ProdutoresPainel& p,
                             PedidoPainel pedido)
    : fluxo_(fluxo), conexao_(conexao), p_(p), pedido_(std::move(pedido)) {
  head_ = pedido_.metodo == "HEAD";
}

bool PainelHandler::_host_ok() const {
  return host_ok(pedido_.cabecalho_ou("Host"), _lan(),
                 _lan() && CEL.srv.load() != nullptr && CEL.srv.load() == conexao_.servidor);
}

void PainelHandler::iniciar_resposta(int code) {
  saida_.clear();
  saida_ += "HTTP/1.0 " + std::to_string(code) + " " + motivo_http(code) + "\r\n";
  saida_ += "Server: painel\r\nDate: " + data_http() + "\r\n";
}

void PainelHandler::cabecalho(std::string_view nome, std::string_view valor) {
  saida_.append(nome).append(": ").append(valor).append("\r\n");
}

void PainelHandler::end_headers() {
  bool propria = !_csp_propria.empty();
  cabecalho("Content-Security-Policy", propria ? _csp_propria : _csp_atual(p_));
  cabecalho("X-Frame-Options", propria ? "SAMEORIGIN" : "DENY");
  cabecalho("X-Content-Type-Options", "nosniff");
  cabecalho("Referrer-Policy", "no-referrer");
  cabecalho("Cross-Origin-Opener-Policy", "same-origin");
  saida_ += "\r\n";
}

void PainelHandler::enviar_corpo(std::string_view corpo) {
  respondeu_ = true;
  std::string s;
  s.swap(saida_);
  // A large body (the snapshot) goes out beside the head instead of being copied behind it.
  if (head_ || corpo.empty()) fluxo_.escrever(s);
  else if (corpo.size() < 2048) fluxo_.escrever(s.append(corpo));
  else fluxo_.escrever(s, corpo);
}

void PainelHandler::_send_arquivo(const std::filesystem::path& caminho, std::string_view tipo) {
  // Small files are read whole: a piece at a time costs more than it saves.
  constexpr std::uintmax_t EM_PEDACOS = 256 * 1024;
  std::error_code ec;
  const std::uintmax_t n = std::filesystem::is_regular_file(caminho, ec) ? std::filesystem::file_size(caminho, ec) : 0;
  if (!ec && n > EM_PEDACOS) {
    iniciar_resposta(200);
    cabecalho("Content-Type", tipo);
    cabecalho("Content-Length", std::to_string(n));
    cabecalho("Cache-Control", "no-store");
    end_headers();
    std::string cabeca;
    cabeca.swap(saida_);
    if (head_) {
      respondeu_ = true;
      return fluxo_.escrever(cabeca);
    }
    if (fluxo_.escrever_arquivo(cabeca, caminho, n)) {
      respondeu_ = true;
      return;
    }
  }
  std::optional<std::string> b;
  try {
    if (std::filesystem::is_regular_file(caminho, ec)) b = nucleo::ler_bytes(caminho);
  } catch (...) {
  }
  if (!b) return _send(404);
  _send(200, *b, tipo);
}

void PainelHandler::_send(int code, std::string_view corpo, std::string_view tipo,
                          const std::vector<std::pair<std::string, std::string>>& extras) {
  iniciar_resposta(code);
  cabecalho("Content-Type", tipo);
  cabecalho("Content-Length", std::to_string(corpo.size()));
  cabecalho("Cache-Control", "no-store");
  for (const auto& [k, v] : extras) cabecalho(k, v);
  end_headers();
  enviar_corpo(corpo);
}

namespace {

// The head of the latest shared body: the same body within the same second (its Date) and from the
// same program folder (its policy) goes out with the same head.
struct CabecaCompartilhada {
  std::mutex m;
  std::shared_ptr<const std::string> corpo;
  long long segundo = -1;
  std::filesystem::path::string_type base;
  std::shared_ptr<const std::string> cabeca;
};

CabecaCompartilhada& cabeca_compartilhada() {
  static CabecaCompartilhada c;
  return c;
}

long long segundo_atual() {
  return static_cast<long long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

void PainelHandler::_send_compartilhado(std::shared_ptr<const std::string> corpo) {
  if (!corpo) corpo = std::make_shared<const std::string>();
  auto& c = cabeca_compartilhada();
  const long long s = segundo_atual();
  // A page of its own policy (an overlay) builds its own head.
  const bool comum = _csp_propria.empty();
  std::shared_ptr<const std::string> cab;
  if (comum) {
    std::lock_guard g(c.m);
    if (c.corpo == corpo && c.segundo == s && c.base == p_.base_dir.native()) cab = c.cabeca;
  }
  if (!cab) {
    iniciar_resposta(200);
    cabecalho("Content-Type", TIPO_JSON);
    cabecalho("Content-Length", std::to_string(corpo->size()));
    cabecalho("Cache-Control", "no-store");
    end_headers();
    cab = std::make_shared<const std::string>(std::move(saida_));
    saida_.clear();
    if (comum) {
      std::lock_guard g(c.m);
      c.corpo = corpo;
      c.segundo = s;
      c.base = p_.base_dir.native();
      c.cabeca = cab;
    }
  }
  respondeu_ = true;
  if (head_ || corpo->empty()) fluxo_.escrever(*cab);
  else fluxo_.escrever(std::move(cab), std::move(corpo));
}

void PainelHandler::erro_http(int code) { _send(code); }

void PainelHandler::_manifesto() {
  JsonPainel m{{"name", "Vantiro"},
               {"short_name", "Vantiro"},
               {"start_url", "/"},
               {"display", "standalone"},
               {"background_color", "#000000"},
               {"theme_color", "#000000"},
               {"icons",
                JsonPainel::array({JsonPainel{{"src", "/icone.png"},
                                              {"sizes", "192x192"},
                                              {"type", "image/png"},
                                              {"purpose", "any"}}})}};
  _send(200, nucleo::dumps(m), "application/manifest+json");
}

void PainelHandler::_icone() {
  std::string b;
  try {
    b = nucleo::ler_bytes(p_.base_dir / "icone_painel.png");
  } catch (...) {
    return _send(404);
  }
  _send(200, b, "image/png");
}

// ---- refusal and failure lines

void _painel_recusa(std::string_view motivo, const std::string& metodo, const std::string& alvo,
                    const std::optional<std::string>& host, const std::optional<std::string>& origem) {
  try {
    double agora = nucleo::relogio().monotonico();
    double antes = PN.recusa_t.load();
    if (antes != 0.0 && agora - antes < 30) return;
    PN.recusa_t = agora;
    diario("PAINEL", "pedido recusado (" + std::string(motivo) + "): " + metodo + " " + nucleo::cortar(alvo, 60) +
                         " | Host=" + (host ? *host : "None") + " Origin=" + (origem ? *origem : "None"));
  } catch (...) {
  }
}

void _painel_falha(std::string_view onde) {
  try {
    auto e = std::current_exception();
    try {
      if (e) std::rethrow_exception(e);
    } catch (const plataforma::PrazoSoquete&) {
      return;  // a silent peer is dropped, not a failure of the panel
    } catch (const std::system_error& s) {
      int c = s.code().value();
      if (s.code().category() == std::generic_category() || s.code().category() == std::system_category())
        if (c == EPIPE || c == ECONNRESET || c == ECONNABORTED) return;
    } catch (...) {
    }
    std::string chave = std::string(onde) + "|" + nucleo::cortar(tipo_e_texto_atual(), 160);
    double agora = nucleo::relogio().monotonico();
    {
      std::lock_guard g(PN.falha_m);
      if (PN.falha_chave == chave && agora - PN.falha_t < 60) return;
      PN.falha_chave = chave;
      PN.falha_t = agora;
    }
    diario_excecao(onde);
  } catch (...) {
  }
}

}  // namespace principal
