#include "programa/painel/navegadores.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"

namespace programa::painel {

namespace {

// The integer part, toward zero, as decimal text.
std::string parte_inteira(double v) {
  if (!std::isfinite(v)) return "0";
  return std::to_string(static_cast<long long>(std::trunc(std::clamp(v, -1e15, 1e15))));
}

bool caractere_proibido_no_link(unsigned char c) {
  return c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`' || c == '<' || c == '>';
}

bool casa_esquema(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

bool url_externa_ok(const nlohmann::ordered_json& url) {
  std::string recebido;
  if (url.is_string()) recebido = url.get<std::string>();
  else if (!url.is_null()) recebido = nucleo::str_python(url);
  if (recebido.size() > 4 * URL_EXTERNA_MAX || nucleo::tamanho(recebido) > URL_EXTERNA_MAX) return false;
  const std::string t = nucleo::strip(recebido);
  if (std::any_of(t.begin(), t.end(), [](char c) { return caractere_proibido_no_link(static_cast<unsigned char>(c)); }))
    return false;
  const std::size_t dp = t.find(':');
  if (dp == std::string::npos || !casa_esquema(std::string_view(t).substr(0, dp))) return false;
  if (nucleo::minusculas(t.substr(0, dp)) != "https") return false;
  std::string_view resto = std::string_view(t).substr(dp + 1);
  if (!resto.starts_with("//")) return false;
  resto.remove_prefix(2);
  const std::string_view rede = resto.substr(0, resto.find_first_of("/?#"));
  std::string_view host = rede;
  if (std::size_t arroba = rede.rfind('@'); arroba != std::string_view::npos) {
    // A user name or a password before the host; an empty one counts as none.
    const std::string_view usuario = rede.substr(0, arroba);
    if (usuario != "" && usuario != ":") return false;
    host = rede.substr(arroba + 1);
  }
  if (host.starts_with("[")) return false;  // an address literal is never one of the sites
  if (std::size_t p = host.find(':'); p != std::string_view::npos) host = host.substr(0, p);
  const std::string nome = nucleo::minusculas(host);
  return std::find(HOSTS_EXTERNOS.begin(), HOSTS_EXTERNOS.end(), nome) != HOSTS_EXTERNOS.end();
}

TipoNavegador tipo_navegador(std::string_view caminho) {
  std::size_t b = caminho.find_last_of("/\\");
  const std::string nome = nucleo::minusculas(b == std::string_view::npos ? caminho : caminho.substr(b + 1));
  if (nome == "msedge.exe" || nome == "microsoft-edge") return TipoNavegador::edge;
  if (nome == "chrome.exe" || nome == "google-chrome" || nome == "chromium" || nome == "chromium-browser")
    return TipoNavegador::chrome;
  return TipoNavegador::outro;
}

std::vector<std::string> ordenar_navegadores(std::vector<std::string> instalados, const nlohmann::ordered_json& cfg) {
  std::string pref = "chrome";
  if (cfg.is_object())
    if (auto it = cfg.find("navegador_preferido"); it != cfg.end()) pref = nucleo::str_python(*it);
  pref = nucleo::minusculas(nucleo::strip(pref));
  const bool edge_primeiro = pref == "edge" || pref == "msedge";
  std::stable_sort(instalados.begin(), instalados.end(), [&](const std::string& a, const std::string& b) {
    auto chave = [&](const std::string& c) { return (tipo_navegador(c) == TipoNavegador::edge) == edge_primeiro ? 0 : 1; };
    return chave(a) < chave(b);
  });
  return instalados;
}

std::vector<std::string> _comando_janela(const std::string& exe, const std::string& url, const std::string& perfil) {
  return {exe, "--app=" + url, "--user-data-dir=" + perfil, "--window-size=1500,920", "--no-first-run",
          "--no-default-browser-check"};
}

std::vector<std::string> _comando_janela_chat(const std::string& exe, const std::string& url, const std::string& perfil) {
  return {exe, "--app=" + url, "--user-data-dir=" + perfil, "--window-size=440,780", "--window-position=40,40",
          "--no-first-run", "--no-default-browser-check"};
}

std::vector<std::string> _comando_janela_flutuante(const std::string& exe, const std::string& url,
                                                   const std::string& perfil, double x, double y, double w, double h) {
  return {exe,
          "--app=" + url,
          "--user-data-dir=" + perfil,
          "--window-size=" + parte_inteira(w) + "," + parte_inteira(h),
          "--window-position=" + parte_inteira(x) + "," + parte_inteira(y),
          "--no-first-run",
          "--no-default-browser-check"};
}

}  // namespace programa::painel
