// A fake Streamer.bot: a WebSocket server on a free 127.0.0.1 port that greets every connection with
// its Hello (with or without a password challenge), checks Authenticate and closes on a wrong one,
// records every request, answers Subscribe, GetActions, GetBroadcaster, DoAction and SendMessage as
// the test scripts it, and pushes events to the connections subscribed to them. It can also ping,
// close, drop and stay silent. One thread runs every connection.
//
//   pares::StreamerbotFalso sb;
//   auto r = sb.roteiro(); r.senha = "segredo"; sb.roteiro(r);
//   ... programa code connects to 127.0.0.1:sb.porta() ...
//   sb.esperar_pedidos("Subscribe", 3, 5s);
//   sb.enviar_evento("Twitch", "ChatMessage", dados);
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/json.hpp"

namespace pares {

class StreamerbotFalso {
 public:
  struct Roteiro {
    // Empty: the Hello carries no "authentication" and nothing is checked.
    std::string senha;
    std::string salt = "c2FsdC1kby1mYWxzbw==";
    std::string desafio = "ZGVzYWZpby1kby1mYWxzbw==";
    // info.name of the Hello; nothing: an info without a name. sem_info: no info at all.
    std::optional<std::string> nome = std::string("Streamer.bot");
    std::string versao = "0.2.5";
    bool sem_info = false;
    // Greets with only {"info": ...} (older versions) instead of a "request": "Hello".
    bool hello_so_info = false;
    // Never greets.
    bool cumprimentar = true;
    // Texts sent before the Hello.
    std::vector<std::string> antes_do_hello;
    // Drops the connection on an Authenticate instead of answering it.
    bool fechar_apos_autenticar = false;
    // Value of "actions" in the GetActions reply; nothing: GetActions is never answered.
    std::optional<nucleo::json> acoes = nucleo::json::array();
    // Members of the GetBroadcaster reply after its id; nothing: GetBroadcaster is never answered.
    std::optional<nucleo::json> contas =
        nucleo::json{{"status", "ok"}, {"platforms", {{"twitch", {{"broadcastUser", "eu"}}}}}};
    // "Fonte.Tipo" pairs that Subscribe refuses (the whole request that names one).
    std::set<std::string> recusar;
    // Members of the DoAction reply after its id.
    nucleo::json resposta_acao = nucleo::json{{"status", "ok"}};
    // Members of the SendMessage reply on an authenticated connection; without authentication
    // SendMessage is refused, as Streamer.bot does.
    nucleo::json resposta_mensagem = nucleo::json{{"status", "ok"}};
    // Requests are recorded but never answered.
    bool mudo = false;
    // Requests of these names ("DoAction") are recorded but never answered.
    std::set<std::string> calar;
    // Texts sent on a connection right after the reply to its first accepted Subscribe, before
    // its next request is read (Streamer.bot streams a source as soon as it is subscribed).
    std::vector<std::string> apos_primeira_assinatura;
  };

  struct Pedido {
    int conexao = 0;     // 1 for the first connection accepted
    std::string texto;   // as received
    nucleo::json corpo;  // parsed (null when it was not JSON)
  };

  StreamerbotFalso();
  ~StreamerbotFalso();
  StreamerbotFalso(const StreamerbotFalso&) = delete;
  StreamerbotFalso& operator=(const StreamerbotFalso&) = delete;

  unsigned short porta() const { return porta_; }

  // The script used for the connections accepted from now on.
  Roteiro roteiro() const;
  void roteiro(Roteiro r);

  std::vector<Pedido> pedidos() const;
  // The requests named `requisicao` ("Subscribe"), in arrival order.
  std::vector<Pedido> pedidos(const std::string& requisicao) const;
  bool esperar_pedidos(const std::string& requisicao, std::size_t n,
                       std::chrono::milliseconds limite) const;
  // Connections that finished the WebSocket handshake, counted since start.
  int conexoes() const;
  bool esperar_conexao(int n, std::chrono::milliseconds limite) const;
  // Connections still open.
  int abertas() const;
  bool esperar_abertas(int n, std::chrono::milliseconds limite) const;
  // Close codes the clients sent, in arrival order.
  std::vector<int> fechamentos() const;
  bool esperar_fechamentos(std::size_t n, std::chrono::milliseconds limite) const;

  // {"timestamp", "event": {"source", "type"}, "data"} to every connection subscribed to it;
  // returns how many got it.
  int enviar_evento(const std::string& fonte, const std::string& tipo, const nucleo::json& dados);
  // A raw text to every open connection (after its Hello); returns how many got it.
  int enviar_texto(const std::string& texto);
  void pingar(const std::string& dados = "");
  void fechar_todas();    // close handshake (1000)
  void derrubar_todas();  // TCP dropped without a close frame
  // Streamer.bot closed: every connection dropped and nothing listening on the port (a connection
  // is refused) until voltar(), which listens on the same port again and returns once it does.
  void cair();
  void voltar();
  // While on, every new connection is reset as soon as it is made (a Streamer.bot still
  // starting): the client sees its link drop, and each attempt is counted.
  void recusar(bool sim);
  int recusadas() const;
  void parar();

  struct Estado;

 private:
  std::shared_ptr<Estado> estado_;
  unsigned short porta_ = 0;
  std::thread thread_;
};

}  // namespace pares
