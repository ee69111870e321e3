// What the bridge's tests share: a scripted Bedrock game seen as one link (it answers commands at
// once, or never for the lines the test silences), a listener that hands the test's games to the
// bridge, and a wait on what the game and the bridge report.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/sinal.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"

namespace teste_ponte {

namespace pb = programa::bedrock;
using json = nlohmann::ordered_json;

// Everything that moves (a command reaching a game, a hook of the bridge) wakes the waits.
struct Avisos {
  std::mutex m;
  std::condition_variable cv;
  void tocar() {
    { std::lock_guard g(m); }
    cv.notify_all();
  }
  // Waits until `pronto` holds (a minute of real time at most: only a test gone wrong reaches it);
  // its last answer.
  bool ate(const std::function<bool()>& pronto, double segundos = 60.0) {
    std::unique_lock g(m);
    return cv.wait_for(g, std::chrono::duration<double>(segundos), [&] {
      g.unlock();
      const bool r = pronto();
      g.lock();
      return r;
    });
  }
};
inline Avisos& avisos() {
  static Avisos a;
  return a;
}

// One scripted game. Commands it does not know answer statusCode 0; `resposta` overrides that;
// a line for which `calado` holds gets no answer (SemResposta at once).
class JogoFalso final : public pb::Ligacao {
 public:
  explicit JogoFalso(std::string ip = "127.0.0.1", std::string caminho = "/") : ip_(std::move(ip)), caminho_(std::move(caminho)) {}

  std::function<std::optional<json>(const std::string& linha)> resposta;
  std::function<bool(const std::string& linha)> calado;
  // Called for every "scriptevent vantiro:<op> <json>" line, after it was counted.
  std::function<void(const std::string& op, const json& ordem)> ao_ordem;
  std::pair<bool, std::string> cifra{true, "cifra ligada (motor biblioteca)"};
  bool fechar_na_cifra = false;
  bool protocolo_cifra = true;  // false: the upgrade offered no encryption sub-protocol
  std::string motivo;
  double vida = 20;
  json alvo = json::parse(R"([{"dimension":0,"position":{"x":10.5,"y":64,"z":-3.25}}])");

  std::string ip() const override { return ip_; }
  std::string caminho() const override { return caminho_; }
  bool ofereceu_cifra() const override { return protocolo_cifra; }
  bool fechada() const override { return fim_->definido(); }
  bool esperar_fechar(double segundos) override { return fim_->esperar(segundos); }
  std::string motivo_fechou() const override {
    std::lock_guard g(m_);
    return motivo;
  }

  json comando(const std::string& linha, double) override {
    if (fechada()) throw pb::FalhaLigacao("conexão fechada");
    registrar(linha);
    if (calado && calado(linha)) throw pb::SemResposta("sem resposta em 10 s: " + linha.substr(0, 60));
    return responder(linha);
  }
  void comando_sem_esperar(const std::string& linha) override {
    if (fechada()) throw pb::FalhaLigacao("conexão fechada");
    registrar(linha);
    responder(linha);
  }
  // true: the link takes every command at once (the line is counted then; its wait answers).
  std::atomic<bool> envia_ja{false};
  std::function<json(double)> comando_ja(const std::string& linha) override {
    if (!envia_ja) return {};
    if (fechada()) throw pb::FalhaLigacao("conexão fechada");
    registrar(linha);
    return [this, linha](double) -> json {
      if (calado && calado(linha)) throw pb::SemResposta("sem resposta em 10 s: " + linha.substr(0, 60));
      return responder(linha);
    };
  }
  void assinar(const std::string& evento) override {
    if (fechada()) throw pb::FalhaLigacao("conexão fechada");
    registrar("assinar " + evento);
  }
  std::pair<bool, std::string> ligar_cifra(double) override {
    if (fechada()) throw pb::FalhaLigacao("conexão fechada");
    registrar("enableencryption");
    if (fechar_na_cifra) {
      fechar();
      return {false, "o jogo não respondeu ao pedido de cifra"};
    }
    return cifra;
  }
  std::optional<json> proximo_evento(double segundos) override {
    std::unique_lock g(m_);
    cv_.wait_for(g, std::chrono::duration<double>(std::min(segundos, 0.2)), [&] { return !eventos_.empty() || fim_->definido(); });
    if (eventos_.empty()) return std::nullopt;
    json e = std::move(eventos_.front());
    eventos_.pop_front();
    return e;
  }
  void fechar() override {
    fim_->definir();
    cv_.notify_all();
    avisos().tocar();
  }
  // The game ends the link by itself.
  void sair(std::string por) {
    {
      std::lock_guard g(m_);
      motivo = std::move(por);
    }
    fechar();
  }

  // --- what the test sets and reads

  void por_tag(const std::string& t) {
    {
      std::lock_guard g(m_);
      tags_.insert(t);
    }
    avisos().tocar();
  }
  std::set<std::string> tags() const {
    std::lock_guard g(m_);
    return tags_;
  }
  void chat(const std::string& texto) {
    {
      std::lock_guard g(m_);
      eventos_.push_back({{"header", {{"eventName", "PlayerMessage"}}}, {"body", {{"message", texto}}}});
    }
    cv_.notify_all();
  }
  void evento(json e) {
    {
      std::lock_guard g(m_);
      eventos_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  std::vector<std::string> linhas() const {
    std::lock_guard g(m_);
    return linhas_;
  }
  // The commands sent, without the bridge's tag polls.
  std::vector<std::string> comandos() const {
    std::vector<std::string> r;
    for (auto& l : linhas())
      if (l != "tag @s list") r.push_back(l);
    return r;
  }
  std::size_t quantas(const std::string& linha) const {
    std::size_t n = 0;
    for (auto& l : linhas()) n += l == linha;
    return n;
  }

 private:
  void registrar(const std::string& linha) {
    {
      std::lock_guard g(m_);
      linhas_.push_back(linha);
    }
    avisos().tocar();
  }
  json responder(const std::string& linha) {
    if (resposta)
      if (auto r = resposta(linha)) return *r;
    if (linha == "tag @s list") {
      std::string lista;
      std::lock_guard g(m_);
      // The game colours each name in the list.
      for (const auto& t : tags_) lista += (lista.empty() ? "§a" : "§r, §a") + t;
      return {{"statusCode", 0}, {"statusMessage", "Ana tem " + std::to_string(tags_.size()) + " tags: " + lista}};
    }
    if (linha.rfind("tag @s remove \"", 0) == 0) {
      std::lock_guard g(m_);
      tags_.erase(linha.substr(15, linha.size() - 16));
      return {{"statusCode", 0}};
    }
    if (linha == "querytarget @s") return {{"statusCode", 0}, {"details", alvo.dump()}};
    if (linha == "scoreboard players test @s vantiro_vida 1 *") return {{"statusCode", vida >= 1 ? 0 : -1}};
    const std::string prefixo = "scriptevent vantiro:";
    if (linha.rfind(prefixo, 0) == 0 && ao_ordem) {
      const auto espaco = linha.find(' ', prefixo.size());
      ao_ordem(linha.substr(prefixo.size(), espaco - prefixo.size()), json::parse(linha.substr(espaco + 1)));
    }
    return {{"statusCode", 0}, {"statusMessage", "ok"}};
  }

  std::string ip_, caminho_;
  std::shared_ptr<nucleo::Sinal> fim_ = std::make_shared<nucleo::Sinal>();
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::set<std::string> tags_;
  std::deque<json> eventos_;
  std::vector<std::string> linhas_;
};

// The add-on of a game that answers every order by tag: ping with its version, jaula "ok".
inline void addon_que_responde(JogoFalso& j, const std::string& versao = "0_4_0") {
  j.ao_ordem = [&j, versao](const std::string& op, const json& o) {
    const std::string id = o.value("i", "");
    if (op == "ping") j.por_tag("vzo." + id + ".ok.v=" + versao);
    else if (op == "jaula") j.por_tag("vzo." + id + ".ok.s=" + std::to_string(o.value("s", 0)));
  };
}

// The listeners the bridge made, and the ports the test keeps busy.
struct Rede {
  std::mutex m;
  std::set<int> ocupadas;
  std::vector<pb::PedidoEscuta> pedidos;  // every listener made, in order
  std::vector<int> abertas;               // the ports opened, in order
  bool aberta = false;
  pb::PedidoEscuta atual;

  pb::FabricaEscuta fabrica();
  // Hands a game to the running listener, as the server does once it is upgraded.
  void conectar(std::shared_ptr<JogoFalso> j) {
    pb::PedidoEscuta p;
    {
      std::lock_guard g(m);
      ASSERT_TRUE(aberta) << "nenhuma porta aberta";
      p = atual;
    }
    ASSERT_TRUE(p.aceita_ip(j->ip())) << j->ip();
    p.ao_conectar(j);
  }
};

class EscutaFalsa final : public pb::Escuta {
 public:
  EscutaFalsa(Rede& r, pb::PedidoEscuta p) : r_(r), p_(std::move(p)) {}
  int iniciar() override {
    std::lock_guard g(r_.m);
    if (r_.ocupadas.count(p_.porta)) throw std::system_error(EADDRINUSE, std::generic_category(), "bind");
    r_.abertas.push_back(p_.porta);
    r_.atual = p_;
    r_.aberta = true;
    return p_.porta;
  }
  void parar() override {
    std::lock_guard g(r_.m);
    r_.aberta = false;
  }

 private:
  Rede& r_;
  pb::PedidoEscuta p_;
};

inline pb::FabricaEscuta Rede::fabrica() {
  return [this](const pb::PedidoEscuta& p) -> std::unique_ptr<pb::Escuta> {
    {
      std::lock_guard g(m);
      pedidos.push_back(p);
    }
    return std::make_unique<EscutaFalsa>(*this, p);
  };
}

// The bridge's diary lines, notices and change calls, as the Bedrock module would receive them.
struct Ouvidos {
  std::mutex m;
  std::vector<std::string> linhas;
  std::vector<json> notas;
  int mudancas = 0;

  void ligar(pb::Ponte& p) {
    p.definir_registro([this](const std::string& l) {
      {
        std::lock_guard g(m);
        linhas.push_back(l);
      }
      avisos().tocar();
    });
    p.definir_ao_aviso([this](const json& d) {
      {
        std::lock_guard g(m);
        notas.push_back(d);
      }
      avisos().tocar();
    });
    p.definir_ao_mudar([this] {
      {
        std::lock_guard g(m);
        ++mudancas;
      }
      avisos().tocar();
    });
  }
  bool tem_linha(const std::string& l) {
    std::lock_guard g(m);
    return std::find(linhas.begin(), linhas.end(), l) != linhas.end();
  }
  std::vector<json> notas_() {
    std::lock_guard g(m);
    return notas;
  }
  int mudancas_() {
    std::lock_guard g(m);
    return mudancas;
  }
};

}  // namespace teste_ponte
