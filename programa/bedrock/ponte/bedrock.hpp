// The Bedrock bridge as the rest of the program sees it: the one bridge object to a Minecraft
// Bedrock game that joined with `/connect`, and its pairing code.
//
//   auto p = programa::bedrock::ponte();           // the one bridge (every method: any thread)
//   p->definir_ao_mudar([] { ... });                // hooks, set before `iniciar`
//   if (auto porta = p->iniciar(47262, "ab12", {})) ...; else use(p->erro());
//
// The bridge itself (`PonteJogo`, ponte_jogo.hpp) also runs the program's game commands on the
// connected game; the Bedrock module and its tests only need this interface.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::bedrock {

using json = nlohmann::ordered_json;

inline constexpr int PORTA_PADRAO = 47262;
// The add-on version the program expects the game to report.
inline constexpr const char* VERSAO_ADDON = "0.4.0";

// A new pairing code: 4 characters from a-z and 0-9, drawn with a secure random source
// (`sorteio`, n bytes), never `diferente_de`: a code made to shut the old one out must not draw it
// again.
std::string novo_codigo(std::string_view diferente_de = {},
                        const std::function<std::string(std::size_t)>& sorteio = nullptr);

class Ponte {
 public:
  virtual ~Ponte();

  // Hooks (may be set or replaced at any time; a failure inside one is swallowed). Replacing a
  // hook waits until the calls of the old one that other threads are making have returned, so the
  // owner of a hook may go away once it has unset it.
  void definir_registro(std::function<void(const std::string&)> f);  // each log line
  void definir_ao_aviso(std::function<void(const json&)> f);          // {"tipo": "entrou"|"morreu", ...}
  void definir_ao_mudar(std::function<void()> f);                     // after each change the card shows

  // Opens the server at the port (then +1, +2, +3); the port in use, or nothing (see `erro`).
  virtual std::optional<int> iniciar(int porta, const std::string& codigo,
                                     const std::vector<std::string>& aprovados) = 0;
  // Closes the server and the connected games; the code and approvals stay.
  virtual void parar() = 0;
  // "/connect <address>:<port>/<code>": the home-network address for a phone, 127.0.0.1 otherwise.
  virtual std::string linha_connect(bool celular = true) const = 0;
  // {ligado, porta, conectado, origem, ip, cifra, addon, addon_ok, addon_velho, desde,
  //  sem_resposta_s, pendentes, erro, falhas, enviados}
  virtual json estado() const = 0;
  // A number that differs whenever `estado` would answer differently, read before it; nothing
  // (the default): the bridge cannot tell, and its state is asked every time.
  virtual std::optional<std::uint64_t> versao_estado() const;
  // An approved game whose connection is open.
  virtual bool ativo() const = 0;
  // The current game's link number and what its add-on check found: the version, "" for no
  // add-on, none while the check runs. None with no game.
  struct PacoteDoJogo {
    std::uint64_t ligacao = 0;
    std::optional<std::string> versao;
  };
  virtual std::optional<PacoteDoJogo> pacote_do_jogo() const = 0;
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
  template <class F, class... A>
  void chamar(const std::shared_ptr<const F>& campo, A&&... a) const;
  template <class F>
  void trocar(std::shared_ptr<const F>& campo, std::shared_ptr<const F> novo);

  mutable std::mutex m_;
  mutable std::condition_variable livre_;
  mutable int em_uso_ = 0;  // hook calls running now
  std::shared_ptr<const std::function<void(const std::string&)>> registro_;
  std::shared_ptr<const std::function<void(const json&)>> ao_aviso_;
  std::shared_ptr<const std::function<void()>> ao_mudar_;
};

// The one bridge of the program (`PONTE`): made at the first call, with the real `/connect`
// server; making it opens nothing.
std::shared_ptr<Ponte> ponte();

}  // namespace programa::bedrock
