// The donation feed: LivePix's lists of messages and payments read into donation records that the
// rest of LivePix can trust, every text a donor typed cleaned, and a message and its payment
// joined into one donation.
//
// A donation record: {id, fonte, valor, nome, msg, criado, moeda, sinalizada}; `fonte` is "m"
// (message), "p" (payment), "w" (widget alert) or "t" (console test).
//
//   JsonLP itens = principal::livepix_buscar(lp);     // worker thread
//   JsonLP doacoes = principal::_lp_parear(novos);    // loop
#pragma once
#include <string>
#include <utility>

#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

// `_lp_texto_seguro`: the value as text, line breaks as blanks, cleaned as every name is
// (`nucleo::nome_limpo`: printable characters only, a colour code "§" gone with its letter), no
// backslash, double quote or backtick, blanks collapsed and trimmed, then cut to `n` characters.
std::string _lp_texto_seguro(const JsonLP& x, std::size_t n);
std::string _lp_texto_seguro(std::string_view x, std::size_t n);
inline std::string _lp_texto_seguro(const std::string& x, std::size_t n) { return _lp_texto_seguro(std::string_view(x), n); }
inline std::string _lp_texto_seguro(const char* x, std::size_t n) { return _lp_texto_seguro(std::string_view(x), n); }

// `_lp_doador`: (name, message) that may be shown; a flagged donation is "Alguém" with no message.
std::pair<std::string, std::string> _lp_doador(const JsonLP& d);

// `_lp_valor`: an amount in cents as reais, rounded to two decimals; 0.0 when it cannot be read.
double _lp_valor(const JsonLP& x);

// `livepix_itens`: the donation records of one list reply, in the reply's order.
JsonLP livepix_itens(const JsonLP& j, const std::string& fonte);

// `livepix_buscar`: the records of both lists (messages first); raises LivePixErro.
JsonLP livepix_buscar(const JsonLP& lp);

// `_lp_parear`: the new records of one poll to handle, oldest first (loop only; uses LP().recentes).
JsonLP _lp_parear(const JsonLP& novos);

}  // namespace principal::livepix
