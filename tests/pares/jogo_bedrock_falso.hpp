// The fake Minecraft Bedrock game (tests/pares/bedrock_falso, Node.js) driven from a test: it joins
// a /connect server, answers as its script says and reports every step, each as a JSON object.
//
//   pares::JogoBedrockFalso jogo;                       // throws when Node or `ws` is missing
//   jogo.conectar(porta, {{"cifra", "ponto"}});
//   jogo.esperar("aberto");
//   auto r = jogo.esperar("recebido");                  // r["msg"], r["tipo"], r["cifrado"]
//   jogo.enviar({{"header", ...}, {"body", ...}});
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace apoio {
class Processo;
}

namespace pares {

class JogoBedrockFalso {
 public:
  using json = nlohmann::ordered_json;

  // Where the script lives, and whether it can run here (Node and its installed `ws`).
  static std::string pasta();
  static bool disponivel(std::string* motivo = nullptr);

  JogoBedrockFalso();
  ~JogoBedrockFalso();
  JogoBedrockFalso(const JogoBedrockFalso&) = delete;
  JogoBedrockFalso& operator=(const JogoBedrockFalso&) = delete;

  void comando(const json& c);
  void conectar(int porta, json roteiro = json::object(), const std::string& caminho = "/k3x9",
                const std::string& origem = "127.0.0.1",
                std::vector<std::string> protocolos = {"com.microsoft.minecraft.wsencrypt"},
                json cabecalhos = json::object());
  void enviar(const json& obj, bool em_texto = false);

  // The oldest report not yet taken that passes `filtro`, waiting at most `prazo` seconds for it;
  // throws std::runtime_error (with every report so far) when none came.
  json esperar(const std::function<bool(const json&)>& filtro, double prazo = 60.0);
  json esperar(const std::string& ev, double prazo = 60.0);
  // Every report so far, taken or not.
  std::vector<json> relatos();

 private:
  bool ler_ate(std::size_t n, double prazo);
  std::unique_ptr<apoio::Processo> p_;
  std::vector<json> relatos_;
  std::vector<bool> tomados_;
};

}  // namespace pares
