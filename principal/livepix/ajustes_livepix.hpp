// The LivePix settings and rules: the section `livepix` of config.json laid over the defaults
// `LP_PADRAO` on every use, the client secret taken from the vault, the cleaning of one rule, the
// start-up move of a secret that an older version left in config.json, the address guard that
// keeps every request on LivePix's own https hosts, and the money text.
//
//   JsonLP lp = principal::livepix_cfg(*cfg);        // a new record, the secret filled in
//   if (!principal::_lp_url_ok(lp["url_oauth"])) ...
//   principal::_brl(1234.5)                          // "R$ 1.234,50"
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

// `LP_PADRAO`: a fresh copy of the defaults, in their key order.
JsonLP LP_PADRAO();

// `livepix_cfg`: the effective settings for the whole configuration record. Never fails: a vault
// that cannot be read counts as empty.
JsonLP livepix_cfg(const JsonLP& cfg);

// `_lp_regra_limpa`: a clean rule record, or none when `r` is not a record or its value cannot be
// read as a number.
std::optional<JsonLP> _lp_regra_limpa(const JsonLP& r);

// `livepix_migrar`: moves a client secret still found in cfg["livepix"] into the vault, removes it
// from `cfg` and saves `cfg`. A vault that cannot be written leaves everything as it was (logged).
void livepix_migrar(JsonLP& cfg);

// `_lp_url_ok`: https on the LivePix domain or a subdomain of it; never fails.
bool _lp_url_ok(const JsonLP& url);
bool _lp_url_ok(std::string_view url);
inline bool _lp_url_ok(const std::string& url) { return _lp_url_ok(std::string_view(url)); }
inline bool _lp_url_ok(const char* url) { return _lp_url_ok(std::string_view(url)); }
// The host of an address the guard accepted, in lower case (empty when it refuses it).
std::string lp_host(std::string_view url);

// `_brl`: the value in reais as Brazilian money ("R$ 1.234,50", "R$ -0,50").
std::string _brl(double v);

// A truth value as the settings read it (false, 0, "", [], {}, null are false).
bool lp_verdadeiro(const JsonLP& v);

}  // namespace principal::livepix
