// Every network request of the update engine: HTTPS only (plain HTTP to this computer only when the
// settings allow it), no credentials, hosts on the allowed list, fixed headers, a fresh connection
// per call, a size cap checked on the declared length and on every piece, and each redirect
// followed only after its target passes the same test (or none at all for the update service).
//
//   atualizador::checar_url(url, cfg);                                  // ErroAtualizacao "outro"
//   std::string zip = atualizador::baixar_bytes(url, cfg, MAX_ZIP_EXE, 300);
//   auto r = atualizador::checar_servidor(base, cfg, corpo, 10);       // proximo, manifesto
#pragma once
#include <optional>
#include <string>

#include "atualizador/base.hpp"
#include "programa/atualizacao/presenca.hpp"

namespace atualizador {

// The parts of an address as the address test sees them; the host in lower case.
struct PartesUrl {
  std::string esquema, local, host;
  std::optional<std::string> usuario, senha;
  std::string caminho, consulta, fragmento;
};
// Throws std::invalid_argument when the address cannot be split.
PartesUrl dividir_url(std::string_view url);
// `ref` resolved against `base` (RFC 3986 reference resolution).
std::string resolver_url(const std::string& base, const std::string& ref);

std::string servidor_fixo();
// The rule servidor_fixo applies to the build setting's text.
std::string servidor_fixo_de(std::string_view texto);
std::vector<std::string> _hosts(const json& cfg);
void checar_url(const json& url, const json& cfg);

// The reply body, at most `maximo` bytes. `timeout` bounds the connection and each wait for data;
// `total`, when given, the whole exchange with its redirects (a peer that sends a byte now and
// then never trips the idle time). Throws ErroAtualizacao.
std::string baixar_bytes(const std::string& url, const json& cfg, std::int64_t maximo, double timeout = 25,
                         bool redirecionar = true, const std::optional<std::string>& corpo = std::nullopt,
                         std::optional<double> total = std::nullopt);
// The whole exchange takes at most TOTAL_POR_ESPERA times `timeout`.
inline constexpr double TOTAL_POR_ESPERA = 3;
programa::presenca::Resposta checar_servidor(const std::string& url_base, const json& cfg, const json& corpo,
                                             double timeout = 10);
// The legacy manifest's whole fetch.
inline constexpr double TOTAL_MANIFESTO_S = 30;

// A certificate authority trusted instead of the system's (tests with their own HTTPS peers).
void usar_autoridade(std::string arquivo_pem);

}  // namespace atualizador
