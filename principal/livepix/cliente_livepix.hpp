// The one door to LivePix's REST API and token endpoint (`_lp_http`), and the login with the
// client-credentials grant (`livepix_token`): a token reused until a minute before it expires, the
// next permission set tried only on "invalid_scope", and after a refusal of the credentials or a
// request to slow down, no token asked for until the streamer acts in the panel.
//
// Both block: they run on worker threads only.
//
//   auto [status, corpo] = principal::_lp_http("GET", url, token);
//   std::string t = principal::livepix_token(principal::livepix_cfg(*cfg));
#pragma once
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

// `LivePixErro`: a failure of the LivePix client, carrying only a message for the streamer.
class LivePixErro : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using CamposLP = std::vector<std::pair<std::string, std::string>>;

// Largest body read from LivePix, and the JSON limits applied to it.
inline constexpr std::size_t LP_CORPO_MAXIMO = 2u << 20;

// The fixed headers the LivePix requests carry (`User-Agent`, `Accept`).
inline constexpr std::string_view LP_USER_AGENT = "brovanel/1.0";

// `_lp_http`: (status, JSON value of the body). A refused address, no reply at all, a reply over
// the size cap and a success body that is not JSON (or passes the JSON limits) raise LivePixErro;
// an error status is a normal answer (its body read as JSON, or an empty map).
std::pair<int, JsonLP> _lp_http(const std::string& metodo, const std::string& url,
                                const std::optional<std::string>& token = std::nullopt,
                                const std::optional<CamposLP>& dados = std::nullopt, double timeout = 15.0);

// The request as LivePix gets it (address, headers, the test build's host map), sent through the
// program's HTTP client; transport failures raise plataforma::ErroHttp. Also used by the widget's
// own web service, whose headers differ. Bounded by the thread's PrazoLP.
plataforma::RespostaHttp lp_enviar(plataforma::PedidoHttp pedido);

// While one lives on a thread, every LivePix request made there ends by `ate` (a request that
// would end later is cut there and raises LivePixErro with `ao_passar`): the wait that gives up on
// the thread's work at that instant leaves no request running behind it on a worker of the pool.
// Without one, each request ends within twice its time-out (the widget's and the replay's, whose
// callers wait for as long as it takes).
class PrazoLP {
 public:
  PrazoLP(std::chrono::steady_clock::time_point ate, std::string ao_passar);
  ~PrazoLP();
  PrazoLP(const PrazoLP&) = delete;
  PrazoLP& operator=(const PrazoLP&) = delete;

  struct Prazo {
    std::chrono::steady_clock::time_point ate;
    std::string ao_passar;
  };

 private:
  std::optional<Prazo> anterior_;
};

// A LivePix reply read as JSON within the limits; a reply that is not JSON or passes a limit
// raises LivePixErro with a message for the streamer (a peer's bad reply is not a program fault).
JsonLP lp_ler_json(std::string_view texto);

// The credentials key of a settings record: client_id|client_secret|scope (as configured).
std::string lp_chave(const JsonLP& lp);

// The scope candidates of one login, in order, without repetitions.
std::vector<std::string> lp_escopos(const JsonLP& lp);

// `livepix_token`: the access token, from the cache or by logging in.
std::string livepix_token(const JsonLP& lp);

}  // namespace principal::livepix
