// A fake LivePix on a free 127.0.0.1 port, over TLS with a certificate authority made for the test
// by `openssl`: the token endpoint, the donation lists, the replay, the alert widget's web service
// and its pub-sub WebSocket (`/ws`), all on one port; the client reaches every LivePix host there
// through its host map and trusts the test authority. Every request, form, header and frame is
// recorded; the answers follow the defaults below unless the test scripts them.
//
//   pares::CertificadosTeste certs = pares::criar_certificados(pasta);   // *.livepix.gg
//   pares::LivePixFalso lp(certs);
//   lp.mensagens = nlohmann::json::array({...});
//   lp.enviar_alerta({{"alertId", "a1"}, ...}, "entrega-1");
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "pares/servidor_http.hpp"

namespace pares {

struct CertificadosTeste {
  std::filesystem::path ca;     // the authority the client trusts (PEM)
  std::filesystem::path cert;   // the server's certificate (PEM)
  std::filesystem::path chave;  // its key (PEM)
};

// A new authority and a server certificate for `nomes` (DNS names, or "IP:<address>"), made in `pasta` with
// OpenSSL's library; throws when it fails. `extensao_desconhecida`: the server's certificate also
// carries a non-critical extension of an identifier no OpenSSL knows (which a client skips, and
// which makes OpenSSL look up its table of added identifiers while it checks the certificate).
CertificadosTeste criar_certificados(const std::filesystem::path& pasta,
                                     const std::vector<std::string>& nomes = {"*.livepix.gg", "livepix.gg"},
                                     bool extensao_desconhecida = false);

// The hosts the program talks to, all pointed at `porta`, as QZV_LIVEPIX_REDE takes them.
nlohmann::json rede_livepix(unsigned short porta, const std::filesystem::path& ca);

class LivePixFalso {
 public:
  explicit LivePixFalso(const CertificadosTeste& certs);
  ~LivePixFalso();
  LivePixFalso(const LivePixFalso&) = delete;
  LivePixFalso& operator=(const LivePixFalso&) = delete;

  unsigned short porta() const { return porta_; }

  // ---- HTTP. A request the script answers (non-empty result) gets that; others the defaults:
  //   POST /oauth2/token       {"access_token": token, "expires_in": 3600} (status token_status)
  //   GET  /v2/messages        {"data": mensagens}   GET /v2/payments  {"data": pagamentos}
  //   POST /v2/controls/replay replay_status; on 2xx the last alert is sent again (new delivery id)
  //   GET  /pubsub/widget/<id> {"token": canal_token}   GET /widgets/<id> {"userId": dono}
  std::function<std::optional<Resposta>(const Pedido&)> roteiro;
  std::string token = "tok-livepix-1";
  int token_status = 200;
  nlohmann::json mensagens = nlohmann::json::array();
  nlohmann::json pagamentos = nlohmann::json::array();
  int replay_status = 204;
  std::string canal_token = "canal-tok-1";
  std::string dono = "dono-0123456789";
  // Paths (without the query) whose answer trickles: a 200 head that promises a long body, then one
  // blank a second until the client leaves.
  std::vector<std::string> gotejar;
  // Thread-safe access to the fields above while the server runs.
  template <class F>
  void mudar(F&& f) {
    std::lock_guard lk(*m_);
    f(*this);
  }

  std::vector<Pedido> pedidos() const;  // in arrival order; `alvo` holds the query, headers in lower case
  std::vector<Pedido> pedidos_de(const std::string& caminho) const;  // path without the query
  bool esperar_pedidos_de(const std::string& caminho, std::size_t n, std::chrono::milliseconds limite) const;
  void limpar_pedidos();
  // Trickling answers the client left (closed its connection), and those still going.
  int gotejos_fechados() const;
  int gotejos_abertos() const;
  bool esperar_gotejos_fechados(int n, std::chrono::milliseconds limite) const;

  // ---- the WebSocket /ws (one client at a time: a new one replaces the old)
  struct Abertura {
    std::string origem;  // the Origin header
    std::string alvo;
  };
  std::vector<Abertura> aberturas() const;
  int conexoes_ws() const;
  bool esperar_conexao_ws(int n, std::chrono::milliseconds limite) const;
  // Frames received from the client, in order, as text.
  std::vector<std::string> quadros() const;
  std::vector<bool> quadros_binarios() const;
  bool esperar_quadros(std::size_t n, std::chrono::milliseconds limite) const;
  // To the current client; false when there is none.
  bool enviar_texto(const std::string& texto);
  // A delivery {"id": entrega, "message": {"type": 2, "event": "notification:show", "payload": alerta}},
  // remembered for the replay; `entrega` empty: no "id".
  bool enviar_alerta(const nlohmann::json& alerta, const std::string& entrega);
  bool enviar_ping(const nlohmann::json& payload);
  void fechar_ws();     // close handshake
  void derrubar_ws();   // drop the TCP connection
  // While set, new TLS connections are accepted and never answered (the opening times out).
  void pendurar_abertura(bool sim);

  void parar();

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
  std::shared_ptr<std::mutex> m_ = std::make_shared<std::mutex>();
  unsigned short porta_ = 0;
  std::thread thread_;
  friend struct Estado;
};

}  // namespace pares
