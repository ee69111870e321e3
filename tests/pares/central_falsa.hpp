// A fake of the maker's central service on a free 127.0.0.1 port, over TLS with an authority made
// for the test: the routes "/relato/anonimo", "/uso", "/card/publicar" and "/conta/aviso". Every
// request is recorded; each route answers 200 {"ok": true, ...} unless the test scripts its status
// and body, and `pendurar` leaves new connections unanswered (the client's time-out).
//
//   pares::CentralFalsa central(pasta);
//   setenv("QZV_CENTRAL", central.base().c_str(), 1);  setenv("QZV_CENTRAL_CA", central.ca().c_str(), 1);
//   central.responder("/relato/anonimo", 503, {{"erro", "manutencao"}});
#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pares/livepix_falso.hpp"

namespace pares {

class CentralFalsa {
 public:
  explicit CentralFalsa(const std::filesystem::path& pasta);

  std::string base() const;  // "https://127.0.0.1:<porta>"
  std::string ca() const { return certs_.ca.string(); }

  // The answer of `rota` from now on; a status without a body set answers {"ok": false}.
  void responder(const std::string& rota, int status, nlohmann::json corpo);
  void pendurar(bool sim) { lp_->pendurar_abertura(sim); }

  std::vector<Pedido> pedidos_de(const std::string& rota) const { return lp_->pedidos_de(rota); }
  bool esperar(const std::string& rota, std::size_t n, std::chrono::milliseconds limite) const {
    return lp_->esperar_pedidos_de(rota, n, limite);
  }

 private:
  struct Roteiro {
    std::mutex m;
    std::map<std::string, std::pair<int, nlohmann::json>> respostas;
  };
  CertificadosTeste certs_;
  std::shared_ptr<Roteiro> roteiro_ = std::make_shared<Roteiro>();
  std::unique_ptr<LivePixFalso> lp_;
};

}  // namespace pares
