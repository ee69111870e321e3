// The Bedrock bridge as the rest of the program sees it: the one bridge object to a Minecraft
// Bedrock game that joined with `/connect`, and its pairing code.
//
//   auto p = programa::bedrock::ponte();           // the one bridge (every method: any thread)
//   p->definir_ao_mudar([] { ... });                // hooks, set before `iniciar`
//   if (auto porta = p->iniciar(47262, "ab12", {})) ...; else use(p->erro());
//
// The WebSocket server and the bridge itself are not part of this build: until they are, `ponte()`
// answers a stand-in that opens no port and says why in `erro()` (and, once, in the diary).
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "nucleo/gancho.hpp"

namespace programa::bedrock {

using json = nlohmann::ordered_json;

inline constexpr int PORTA_PADRAO = 47262;
// The add-on version the program expects the game to report.
inline constexpr const char* VERSAO_ADDON = "0.3.0";

// A new pairing code: 4 characters from a-z and 0-9, drawn with a secure random source.
std::string novo_codigo();

class Ponte {
 public:
  virtual ~Ponte();

  // Hooks (may be set or replaced at any time; a failure inside one is swallowed).
  void definir_registro(std::function<void(const std::string&)> f);  // each log line
  void definir_ao_aviso(std::function<void(const json&)> f);          // {"tipo": "entrou"|"morreu", ...}
  void definir_ao_mudar(std::function<void()> f);                     // after each change the card shows

  // Opens the server at the port (then +1, +2, +3); the port in use, or nothing (see `erro`).
  virtual std::optional<int> iniciar(int porta, const std::string& codigo,
                                     const std::vector<std::string>& aprovados) = 0;
  // "/connect <address>:<port>/<code>": the home-network address for a phone, 127.0.0.1 otherwise.
  virtual std::string linha_connect(bool celular = true) const = 0;
  // {ligado, porta, conectado, origem, ip, cifra, addon, addon_ok, addon_velho, desde, pendentes,
  //  erro, falhas, enviados}
  virtual json estado() const = 0;
  // An approved game whose connection is open.
  virtual bool ativo() const = 0;
  // Blocking: greets the player and pings the add-on; true when the add-on answered.
  virtual bool testar() = 0;
  // Blocking for up to about 2 s.
  virtual void desconectar() = 0;
  virtual bool permitir(const std::string& ip, bool lembrar = true) = 0;
  virtual bool recusar(const std::string& ip) = 0;
  // Forgets every approved address and makes a new pairing code.
  virtual void esquecer_aparelhos() = 0;
  virtual std::vector<std::string> aprovados() const = 0;
  virtual std::string codigo() const = 0;
  virtual std::string erro() const = 0;

 protected:
  // For the implementations: call the hooks, swallowing their failures.
  void registrar(const std::string& linha) const;
  void avisar(const json& aviso) const;
  void mudou() const;

 private:
  mutable std::mutex m_;
  std::shared_ptr<const std::function<void(const std::string&)>> registro_;
  std::shared_ptr<const std::function<void(const json&)>> ao_aviso_;
  std::shared_ptr<const std::function<void()>> ao_mudar_;
};

// The stand-in while the bridge is not part of the program: never opens a port.
class PonteFechada final : public Ponte {
 public:
  PonteFechada();
  std::optional<int> iniciar(int porta, const std::string& codigo, const std::vector<std::string>& aprovados) override;
  std::string linha_connect(bool celular = true) const override;
  json estado() const override;
  bool ativo() const override { return false; }
  bool testar() override;
  void desconectar() override;
  bool permitir(const std::string& ip, bool lembrar = true) override;
  bool recusar(const std::string& ip) override;
  void esquecer_aparelhos() override;
  std::vector<std::string> aprovados() const override { return {}; }
  std::string codigo() const override;
  std::string erro() const override;

 private:
  mutable std::mutex m_;
  std::string codigo_;
  std::string erro_;
};

// The one bridge of the program, plugged in by the Bedrock bridge's own part.
inline nucleo::Gancho<std::shared_ptr<Ponte>()> ponte{"ponte_bedrock", "bedrock_ponte", std::make_shared<PonteFechada>()};

}  // namespace programa::bedrock
