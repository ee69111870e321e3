// The calls to the maker's central service: the anonymous upload of a batch of cleaned error
// reports, the streamer card's public link, and the maker's notices (at most three unread, in
// memory). Every call blocks its caller up to its time-out: run them on a worker thread. Nothing is
// sent but over "https://" with the server's certificate checked.
//
//   programa::conta::Conta conta({.central = "https://central.exemplo"});
//   Json r = conta.relatar_anonimo(uso_id, lote, so, versao);   // {"ok": true, "n": 8}
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace programa::conta {

using Json = nlohmann::ordered_json;

struct OpcoesConta {
  // The central service's base address; empty: there is none.
  std::string central;
  // A certificate authority (PEM file) trusted instead of the system's (test builds); empty: the
  // system's.
  std::string arquivo_ca;
};

// One request to the central service: the HTTP status (0 when none came) and the reply object,
// which holds an `erro` code and no true `ok` when no usable reply came.
struct RespostaCentral {
  int status = 0;
  Json corpo = Json::object();
};
// POST of `corpo` as JSON to the base (trailing "/" removed) plus `rota`. Never throws.
RespostaCentral pedido_central(const OpcoesConta& o, const std::string& rota, const Json& corpo, double tempo_s = 15);

class Conta {
 public:
  explicit Conta(OpcoesConta o = {});

  const std::string& central() const { return o_.central; }

  // {"ok": true, "n": ...} or {"ok": false, "erro": ...}; "sem_central" without a service or
  // with an identifier that is not 32 lower-case hexadecimal digits (nothing is sent then).
  // Throws when an accepted reply's `n` is not a whole number.
  Json relatar_anonimo(const Json& uso_id, const Json& relatos, const Json& so = "", const Json& versao = "");
  // The card's public link: publish or update (`card`, `previa`, `nick`, `destaque`) or turn it off.
  Json card_link(const Json& card = "", const Json& previa = "", const Json& nick = "", const Json& destaque = "",
                 bool desligar = false);

  std::vector<Json> avisos() const;
  void _guardar_avisos(const Json& lista);
  Json aviso_lido(const Json& ident);

 private:
  OpcoesConta o_;
  mutable std::mutex m_;
  std::vector<Json> avisos_;
};

}  // namespace programa::conta
