// The host and port written after a URL's scheme, read once for every client that dials one (the
// game's HTTP loop, the live road's TikFinity link) and for the panel's check of a typed address, so
// an address the panel accepts is one the clients can dial.
//
//   auto a = plataforma::ler_autoridade("[::1]:21213/x");   // host "::1", porta "21213"
#pragma once
#include <algorithm>
#include <optional>
#include <string_view>

namespace plataforma {

struct Autoridade {
  std::string_view host;                  // without the brackets of an IPv6 address; never empty
  std::optional<std::string_view> porta;  // none when no ":" is written; else 1 to 65535 in digits
};

// `resto` is what follows "scheme://"; the authority ends at the first "/", "?" or "#". None for
// credentials ("@": the clients would send them to whoever the host is), an unclosed or misplaced
// bracket, an empty host, or a port that is written but empty, not digits, 0 or above 65535.
inline std::optional<Autoridade> ler_autoridade(std::string_view resto) {
  const std::string_view a = resto.substr(0, std::min(resto.find_first_of("/?#"), resto.size()));
  if (a.find('@') != std::string_view::npos) return std::nullopt;
  Autoridade r;
  if (!a.empty() && a.front() == '[') {
    const std::size_t fecha = a.find(']');
    if (fecha == std::string_view::npos) return std::nullopt;
    r.host = a.substr(1, fecha - 1);
    const std::string_view depois = a.substr(fecha + 1);
    if (!depois.empty()) {
      if (depois.front() != ':') return std::nullopt;
      r.porta = depois.substr(1);
    }
  } else if (const std::size_t dois = a.rfind(':'); dois != std::string_view::npos) {
    r.host = a.substr(0, dois);
    r.porta = a.substr(dois + 1);
  } else {
    r.host = a;
  }
  if (r.host.empty()) return std::nullopt;
  if (r.porta) {
    const std::string_view p = *r.porta;
    if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    long n = 0;
    for (char c : p) n = n * 10 + (c - '0');
    if (n < 1 || n > 65535) return std::nullopt;
  }
  return r;
}

}  // namespace plataforma
