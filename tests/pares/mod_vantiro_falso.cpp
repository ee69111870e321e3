#include "pares/mod_vantiro_falso.hpp"

#include <fstream>
#include <random>

namespace pares {

namespace fs = std::filesystem;

ModVantiroFalso::ModVantiroFalso(std::string chave) : chave_(std::move(chave)) {
  std::random_device rd;
  pasta_ = fs::temp_directory_path() / ("jogo-vantiro-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(pasta_ / "config");
  fs::create_directories(pasta_ / "logs");
  std::ofstream(pasta_ / "config" / "vantiro.json")
      << json{{"porta", jogo_.porta()}, {"chave", chave_}}.dump(2);
  std::ofstream(pasta_ / "logs" / "latest.log");
  info_ = {{"vantiro", "0.1.1"}, {"minecraft", "26.3"}, {"mundo", true}};
  estado_ = {{"jogadores", json::array()}, {"tps", 20.0}};
  jogo_.info(json{{"name", "Vantiro"}, {"version", "26.3"}, {"vantiro", "0.1.1"}}.dump());
  jogo_.rotas([this](const Pedido& p) { return rota(p); });
}

ModVantiroFalso::~ModVantiroFalso() {
  jogo_.servidor().parar();
  std::error_code ec;
  fs::remove_all(pasta_, ec);
}

void ModVantiroFalso::escrever_log(const std::vector<std::string>& linhas) {
  std::ofstream f(pasta_ / "logs" / "latest.log", std::ios::app | std::ios::binary);
  for (const auto& l : linhas) f << l << "\n";
}

void ModVantiroFalso::info(json j) {
  std::lock_guard lk(m_);
  info_ = std::move(j);
}

void ModVantiroFalso::estado(json j) {
  std::lock_guard lk(m_);
  estado_ = std::move(j);
}

void ModVantiroFalso::roteiro_acao(RoteiroAcao r) {
  std::lock_guard lk(m_);
  roteiro_ = std::move(r);
}

std::vector<nlohmann::ordered_json> ModVantiroFalso::acoes_recebidas() const {
  std::lock_guard lk(m_);
  return recebidas_;
}

std::vector<nlohmann::ordered_json> ModVantiroFalso::execs_recebidos() const {
  std::lock_guard lk(m_);
  return execs_;
}

int ModVantiroFalso::paradas() const {
  std::lock_guard lk(m_);
  return paradas_;
}

long long ModVantiroFalso::avisar(json aviso) {
  std::lock_guard lk(m_);
  long long id = ++proximo_id_;
  json a = {{"id", id}};
  for (auto& [k, v] : aviso.items()) a[k] = v;
  avisos_.emplace_back(id, "data: " + a.dump() + "\n");
  cv_.notify_all();
  return id;
}

void ModVantiroFalso::linha_crua(std::string linha) {
  std::lock_guard lk(m_);
  cruas_.push_back(std::move(linha));
  cv_.notify_all();
}

void ModVantiroFalso::derrubar() {
  std::lock_guard lk(m_);
  ++geracao_;
  cv_.notify_all();
}

void ModVantiroFalso::travar(bool sim) {
  std::lock_guard lk(m_);
  travado_ = sim;
  cv_.notify_all();
}

std::vector<std::string> ModVantiroFalso::pedidos_eventos() const {
  std::lock_guard lk(m_);
  return pedidos_eventos_;
}

bool ModVantiroFalso::esperar_conexoes(std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, limite, [&] { return pedidos_eventos_.size() >= n; });
}

int ModVantiroFalso::streams_abertos() const {
  std::lock_guard lk(m_);
  return abertos_;
}

Resposta ModVantiroFalso::responder_json(const json& j, int status) const {
  Resposta r = ModJogo::json(j.dump());
  r.status = status;
  return r;
}

std::optional<Resposta> ModVantiroFalso::rota(const Pedido& p) {
  const std::string prefixo = "/vantiro/v1/";
  if (p.alvo.rfind(prefixo, 0) != 0) return std::nullopt;
  auto chave = p.cabecalhos.find("x-vantiro-chave");
  if (chave == p.cabecalhos.end() || chave->second != chave_)
    return responder_json({{"ok", false}, {"erro", "chave inválida"}}, 401);
  std::string rota = p.alvo.substr(prefixo.size());
  std::string consulta;
  if (auto q = rota.find('?'); q != std::string::npos) {
    consulta = rota.substr(q + 1);
    rota = rota.substr(0, q);
  }
  std::unique_lock lk(m_);
  if (p.metodo == "GET" && rota == "info") return responder_json(info_);
  if (p.metodo == "GET" && rota == "estado") return responder_json(estado_);
  if (p.metodo == "POST" && rota == "exec") {
    json corpo = json::parse(p.corpo, nullptr, false);
    execs_.push_back(corpo);
    json resultados = json::array();
    if (corpo.is_object() && corpo["comandos"].is_array())
      for (auto& c : corpo["comandos"]) resultados.push_back({{"comando", c}, {"resposta", "OK"}});
    return responder_json({{"ok", true}, {"resultados", resultados}});
  }
  if (p.metodo == "POST" && rota == "acao") {
    json corpo = json::parse(p.corpo, nullptr, false);
    recebidas_.push_back(corpo);
    cv_.notify_all();
    if (roteiro_.status != 200 || (!roteiro_.resposta.is_null() && roteiro_.resposta.value("ok", true) == false))
      return responder_json(roteiro_.resposta.is_null() ? json::object() : roteiro_.resposta, roteiro_.status);
    json id = std::to_string(proxima_acao_++);
    acoes_.push_back({id, roteiro_.polls, roteiro_.fim.is_null() ? json{{"estado", "feita"}, {"trocados", 256}} : roteiro_.fim});
    json r = roteiro_.resposta.is_null() ? json{{"ok", true}, {"id", id}} : roteiro_.resposta;
    return responder_json(r);
  }
  if (p.metodo == "GET" && rota == "acoes") {
    json lista = json::array();
    for (auto& a : acoes_) {
      json item = {{"id", a.id}};
      if (a.polls_restantes > 0) {
        --a.polls_restantes;
        item["estado"] = "andando";
      } else {
        for (auto& [k, v] : a.fim.items()) item[k] = v;
      }
      lista.push_back(item);
    }
    return responder_json({{"ok", true}, {"acoes", lista}});
  }
  if (p.metodo == "POST" && rota == "parar") {
    ++paradas_;
    long long n = static_cast<long long>(acoes_.size());
    acoes_.clear();
    return responder_json({{"ok", true}, {"canceladas", n}});
  }
  if (p.metodo == "GET" && rota == "eventos") {
    pedidos_eventos_.push_back(p.alvo);
    cv_.notify_all();
    long long desde = -1;
    if (consulta.rfind("desde=", 0) == 0) desde = std::stoll(consulta.substr(6));
    Resposta r;
    r.tipo = "text/event-stream";
    // Raw lines from the moment the request arrived on (a test sees the request, then sends).
    const std::size_t cruas_inicio = cruas_.size();
    const unsigned geracao_inicio = geracao_;
    r.fluxo = [this, desde, cruas_inicio, geracao_inicio](Fluxo& f) {
      std::unique_lock lk(m_);
      ++abertos_;
      const unsigned geracao = geracao_inicio;
      std::size_t enviados = 0;  // how many of avisos_ this stream has looked at
      std::size_t cruas = cruas_inicio;
      for (;;) {
        if (geracao != geracao_) break;
        if (!travado_) {
          std::vector<std::string> sair;
          for (; enviados < avisos_.size(); ++enviados)
            if (avisos_[enviados].first > desde) sair.push_back(avisos_[enviados].second);
          for (; cruas < cruas_.size(); ++cruas) sair.push_back(cruas_[cruas]);
          if (!sair.empty()) {
            lk.unlock();
            bool ok = true;
            for (auto& l : sair) ok = ok && f.escrever(l);
            lk.lock();
            if (!ok) break;
            continue;
          }
        }
        lk.unlock();
        bool vivo = f.esperar(std::chrono::milliseconds(20));
        lk.lock();
        if (!vivo) break;
      }
      --abertos_;
      cv_.notify_all();
    };
    return r;
  }
  return responder_json({{"ok", false}, {"erro", "rota desconhecida"}}, 404);
}

}  // namespace pares
