#include "pares/mod_jogo.hpp"

namespace pares {

namespace {

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodificar(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && valor_hex(s[i + 1]) >= 0 &&
               valor_hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ler_formulario(const std::string& corpo) {
  std::vector<std::pair<std::string, std::string>> campos;
  std::size_t i = 0;
  while (i <= corpo.size()) {
    auto fim = corpo.find('&', i);
    if (fim == std::string::npos) fim = corpo.size();
    std::string par = corpo.substr(i, fim - i);
    if (!par.empty()) {
      auto igual = par.find('=');
      if (igual == std::string::npos)
        campos.emplace_back(decodificar(par), "");
      else
        campos.emplace_back(decodificar(par.substr(0, igual)), decodificar(par.substr(igual + 1)));
    }
    i = fim + 1;
  }
  return campos;
}

ModJogo::ModJogo()
    : info_(R"({"name": "FakeMod", "version": "1.20.1"})"),
      padrao_(ok()),
      servidor_([this](const Pedido& p) { return atender(p); }) {}

void ModJogo::info(std::string corpo) {
  std::lock_guard lk(m_);
  info_ = std::move(corpo);
}

void ModJogo::responder(std::string prefixo, Resposta r, std::optional<int> vezes) {
  std::lock_guard lk(m_);
  regras_.push_back({std::move(prefixo), std::move(r), vezes, {}});
}

void ModJogo::responder_com(std::function<std::optional<Resposta>(const std::string&)> regra) {
  std::lock_guard lk(m_);
  regras_.push_back({"", {}, std::nullopt, std::move(regra)});
}

void ModJogo::padrao(Resposta r) {
  std::lock_guard lk(m_);
  padrao_ = std::move(r);
}

void ModJogo::rotas(std::function<std::optional<Resposta>(const Pedido&)> r) {
  std::lock_guard lk(m_);
  rotas_ = std::move(r);
}

void ModJogo::exigir_chave(std::optional<std::string> chave) {
  std::lock_guard lk(m_);
  chave_ = std::move(chave);
}

std::vector<ComandoRecebido> ModJogo::comandos() const {
  std::lock_guard lk(m_);
  return comandos_;
}

std::vector<std::string> ModJogo::textos() const {
  std::lock_guard lk(m_);
  std::vector<std::string> out;
  for (const auto& c : comandos_) out.push_back(c.comando);
  return out;
}

bool ModJogo::esperar_comandos(std::size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, limite, [&] { return comandos_.size() >= n; });
}

void ModJogo::limpar() {
  std::lock_guard lk(m_);
  comandos_.clear();
  servidor_.limpar_pedidos();
}

Resposta ModJogo::ok(std::string contagens) {
  return texto(contagens.empty() ? "OK" : "OK " + contagens);
}
Resposta ModJogo::erro(std::string motivo) { return texto("ERRO " + motivo); }
Resposta ModJogo::texto(std::string corpo, int status) {
  Resposta r;
  r.status = status;
  r.corpo = std::move(corpo);
  return r;
}
Resposta ModJogo::json(std::string corpo) {
  Resposta r = texto(std::move(corpo));
  r.tipo = "application/json";
  return r;
}
Resposta ModJogo::pendurar() {
  Resposta r;
  r.pendurar = true;
  return r;
}

Resposta ModJogo::atender(const Pedido& p) {
  std::function<std::optional<Resposta>(const Pedido&)> rotas;
  {
    std::lock_guard lk(m_);
    rotas = rotas_;
  }
  if (rotas)
    if (auto r = rotas(p)) return *r;
  std::unique_lock lk(m_);
  std::optional<std::string> chave;
  if (auto it = p.cabecalhos.find("key"); it != p.cabecalhos.end()) chave = it->second;
  if (chave_ && chave != chave_) return texto("unauthorized", 401);
  if (p.metodo == "GET" && p.alvo == "/v1/server") {
    Resposta r = json(info_);
    return r;
  }
  if (p.metodo != "POST" || p.alvo != "/v1/server/exec") return texto("not found", 404);
  std::string comando;
  bool tem = false;
  for (auto& [nome, valor] : ler_formulario(p.corpo))
    if (nome == "command" && !tem) {
      comando = valor;
      tem = true;
    }
  if (!tem) return texto("missing command", 400);
  comandos_.push_back({comando, p.quando, servidor_.em_andamento(), chave});
  cv_.notify_all();
  for (auto it = regras_.begin(); it != regras_.end(); ++it) {
    if (it->funcao) {  // called under the lock: a rule must not call back into the mod
      if (auto r = it->funcao(comando)) return *r;
      continue;
    }
    if (comando.rfind(it->prefixo, 0) != 0) continue;
    Resposta r = it->resposta;
    if (it->vezes && --*it->vezes <= 0) regras_.erase(it);
    return r;
  }
  return padrao_;
}

}  // namespace pares
