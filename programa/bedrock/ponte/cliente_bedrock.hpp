// The companion-mod client a connected Bedrock game offers in the mod's place: the same
// operations and answer shapes, carried out through the bridge (commands through its `exec`,
// actions as add-on orders).
//
//   auto cli = ponte->cliente();                           // a new one at every call
//   auto id = cli->acao(pedido_troca(cfg, "stone"))["id"];
//   auto fim = cli->esperar_acao(id);                      // {id, estado, trocados, motivo}
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programa/minecraft/mod_vantiro.hpp"

namespace programa::bedrock {

using json = mod_vantiro::json;
class PonteJogo;

class ClienteBedrock final : public mod_vantiro::ClienteMod {
 public:
  explicit ClienteBedrock(std::shared_ptr<PonteJogo> ponte);

  // "bedrock-" and the current connection's number ("x" when none): a new connection, a new key.
  const std::string& chave() const override { return chave_; }
  const std::string& base() const { return base_; }

  json info() override;
  json estado() override;
  json executar(const std::vector<std::string>& comandos, bool exigir_jogador = false) override;
  // "trocar_chunk" and "drops" become add-on orders ({"id": the order's id}); "proteger" and
  // "desproteger" have nothing to do ({"id": "ok"}); any other kind throws ErroMod, and so do a
  // swap or drops on a link without the add-on and an order whose link ended after it went out
  // (marked cut).
  json acao(const json& pedido) override;
  json acoes() override;
  // The current link's add-on check found no add-on: the block swap is not offered.
  bool sem_pacote() const;
  long long parar() override;
  // Throws ErroMod marked cut when the link ends before the add-on's reply.
  std::optional<json> esperar_acao(const json& id_, double limite = 30.0, double passo = 0.1) override;
  // Returns when `parar` is set or the game is gone; the game's notices come by the bridge.
  void ouvir(const std::function<void(const json&)>& aviso, mod_vantiro::Parada& parar,
             const std::function<void()>& ao_conectar = {}) override;

 private:
  json _acao(const json& pedido);
  std::shared_ptr<PonteJogo> p_;
  std::string chave_;
  std::string base_ = "bedrock";
};

// `cli` is the client of a Bedrock link whose add-on check found no add-on.
bool sem_pacote(const mod_vantiro::ClienteMod* cli);

}  // namespace programa::bedrock
