#include "pares/central_falsa.hpp"

namespace pares {

namespace {

const char* const ROTAS[] = {"/relato/anonimo", "/uso", "/card/publicar", "/conta/aviso"};

// What a route answers unscripted: accepted, with the count of a batch of reports.
nlohmann::json aceito(const std::string& rota, const Pedido& p) {
  nlohmann::json r{{"ok", true}};
  if (rota == "/relato/anonimo") {
    const auto corpo = nlohmann::json::parse(p.corpo, nullptr, false);
    r["n"] = corpo.is_object() && corpo.contains("relatos") && corpo["relatos"].is_array() ? corpo["relatos"].size() : 0;
  } else if (rota == "/card/publicar") {
    r["url"] = "https://central.teste/c/1";
  }
  return r;
}

}  // namespace

CentralFalsa::CentralFalsa(const std::filesystem::path& pasta)
    : certs_(criar_certificados(pasta, {"localhost", "IP:127.0.0.1"})), lp_(std::make_unique<LivePixFalso>(certs_)) {
  lp_->roteiro = [r = roteiro_](const Pedido& p) -> std::optional<Resposta> {
    const std::string rota = p.alvo.substr(0, p.alvo.find('?'));
    Resposta res;
    res.tipo = "application/json";
    bool conhecida = false;
    for (const char* x : ROTAS) conhecida = conhecida || rota == x;
    if (!conhecida || p.metodo != "POST") {
      res.status = 404;
      res.corpo = "{}";
      return res;
    }
    std::lock_guard lk(r->m);
    if (auto it = r->respostas.find(rota); it != r->respostas.end()) {
      res.status = it->second.first;
      res.corpo = it->second.second.is_null() ? nlohmann::json{{"ok", false}}.dump() : it->second.second.dump();
      return res;
    }
    res.corpo = aceito(rota, p).dump();
    return res;
  };
}

std::string CentralFalsa::base() const { return "https://127.0.0.1:" + std::to_string(lp_->porta()); }

void CentralFalsa::responder(const std::string& rota, int status, nlohmann::json corpo) {
  std::lock_guard lk(roteiro_->m);
  roteiro_->respostas[rota] = {status, std::move(corpo)};
}

}  // namespace pares
