// The fake Bedrock game in Node.js (tests/pares/bedrock_falso) with a world behind it: the game
// joins and enciphers as the real one, and every command it receives is answered by the world
// (mundo.mjs: tags, health score, position, syntax errors, the add-on's orders read by the real
// protocolo.js) through a thread of this object.
//
//   JogoComMundo j;                               // throws when Node or the fake's packages are missing
//   j.conectar(porta, "/abcd");
//   j.mudar({{"respostas", {{"jaula", {{"estado", "erro"}, {"extra", "nao_montou"}}}}}});
//   j.chat("VZO b1 ok");                          // a chat line as a PlayerMessage event
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "nucleo/json.hpp"
#include "pares/jogo_bedrock_falso.hpp"

namespace teste_mundo {

using json = nlohmann::ordered_json;

class JogoComMundo {
 public:
  JogoComMundo() {
    apoio::Processo::Opcoes o;
    o.argumentos = {"mundo.mjs"};
    o.pasta = pares::JogoBedrockFalso::pasta();
    mundo_ = std::make_unique<apoio::Processo>(apoio::node_da_maquina(), o);
  }
  ~JogoComMundo() {
    fim_ = true;
    if (cola_.joinable()) cola_.join();
    mundo_->fechar_entrada();
    mundo_->esperar(std::chrono::seconds(5));
  }

  static bool disponivel(std::string* motivo) { return pares::JogoBedrockFalso::disponivel(motivo); }

  // Joins the server at `porta`; `roteiro` as the fake takes it (the cipher's form), the world
  // answering every command.
  void conectar(int porta, const std::string& caminho = "/", const std::string& origem = "127.0.0.1",
                json roteiro = json::object()) {
    roteiro["respostas"] = "nenhuma";
    {
      std::lock_guard g(m_);
      jogo_.conectar(porta, std::move(roteiro), caminho, origem);
    }
    cola_ = std::thread([this] { colar(); });
  }

  json mudar(json o) {
    o["cmd"] = "mudar";
    return pedir(std::move(o));
  }
  json ver() { return pedir({{"cmd", "ver"}}); }
  // A frozen game: its link stays open and the commands it receives wait unanswered; thawed, it
  // answers the held ones in order, then goes on.
  void congelar(bool sim) { congelado_ = sim; }
  // The command lines the game received, in order.
  std::vector<std::string> linhas() {
    std::lock_guard g(m_);
    return linhas_;
  }
  void chat(const std::string& texto) {
    std::lock_guard g(m_);
    jogo_.enviar({{"header", {{"version", 1}, {"messagePurpose", "event"}, {"eventName", "PlayerMessage"}}},
                  {"body", {{"message", texto}, {"sender", "Ana"}, {"type", "chat"}}}});
  }
  // Every report of the fake so far, in order.
  std::vector<json> relatos() {
    std::lock_guard g(m_);
    return relatos_;
  }
  // A report of the fake (for "fechado", "cifra"...), waiting at most `prazo` seconds.
  json esperar(const std::string& ev, double prazo = 60.0) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(prazo);
    while (std::chrono::steady_clock::now() < limite) {
      {
        std::lock_guard g(m_);
        for (const auto& r : relatos_)
          if (r.value("ev", "") == ev) return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("o jogo falso não relatou " + ev);
  }

 private:
  json pedir(json p) {
    std::lock_guard g(pedido_m_);
    const int n = ++n_;
    p["n"] = n;
    mundo_->escrever(nucleo::dumps(p, nucleo::ESTILO_COMPACTO) + "\n");
    const std::string marca = "{\"n\":" + std::to_string(n) + ",";
    if (!mundo_->esperar_saida(marca, std::chrono::seconds(10)))
      throw std::runtime_error("o mundo não respondeu: " + mundo_->erros());
    const std::string saida = mundo_->saida();
    const auto i = saida.find(marca);
    return nucleo::ler_json(saida.substr(i, saida.find('\n', i) - i));
  }

  // Takes each report of the fake; every command request is answered by the world.
  void colar() {
    while (!fim_) {
      if (!congelado_) {
        std::vector<std::pair<std::string, std::string>> soltar;
        {
          std::lock_guard g(m_);
          soltar.swap(retidos_);
        }
        for (const auto& [rid, linha] : soltar) responder(rid, linha);
      }
      json r;
      try {
        std::lock_guard g(m_);
        r = jogo_.esperar([](const json&) { return true; }, 0.05);
        relatos_.push_back(r);
      } catch (const std::runtime_error&) {
        // Nothing in this slice. The lock is let go for a moment: taken again at once, a thread
        // waiting for it (the test reading the reports) could wait for it for minutes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (r.value("ev", "") != "recebido") continue;
      const json& msg = r["msg"];
      const json cab = msg.value("header", json::object());
      if (cab.value("messagePurpose", "") != "commandRequest") continue;
      const std::string linha = msg["body"].value("commandLine", "");
      if (linha.rfind("enableencryption ", 0) == 0) continue;  // the fake does its own part
      {
        std::lock_guard g(m_);
        linhas_.push_back(linha);
        if (congelado_) {
          retidos_.emplace_back(cab.value("requestId", ""), linha);
          continue;
        }
      }
      responder(cab.value("requestId", ""), linha);
    }
  }

  void responder(const std::string& rid, const std::string& linha) {
    const json resposta = pedir({{"cmd", "comando"}, {"linha", linha}});
    std::lock_guard g(m_);
    jogo_.enviar({{"header",
                   {{"version", 1}, {"requestId", rid}, {"messagePurpose", "commandResponse"},
                    {"messageType", "commandResponse"}}},
                  {"body", resposta["corpo"]}});
    if (resposta.value("fechar", false)) jogo_.comando({{"cmd", "fechar"}, {"codigo", 1000}});
  }

  pares::JogoBedrockFalso jogo_;
  std::unique_ptr<apoio::Processo> mundo_;
  std::mutex m_, pedido_m_;
  std::vector<json> relatos_;
  std::vector<std::string> linhas_;
  int n_ = 0;
  std::atomic<bool> fim_{false}, congelado_{false};
  // Requests a frozen game received: (request id, command line), in order.
  std::vector<std::pair<std::string, std::string>> retidos_;
  std::thread cola_;
};

}  // namespace teste_mundo
