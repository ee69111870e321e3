#include "programa/bedrock/bedrock.hpp"

#include <nlohmann/json.hpp>

#include "nucleo/cripto.hpp"

namespace programa::bedrock {

std::string novo_codigo() {
  static constexpr char ALFABETO[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned N = sizeof ALFABETO - 1;  // 36
  std::string codigo;
  // Rejection sampling keeps every character equally likely.
  while (codigo.size() < 4)
    for (unsigned char b : nucleo::bytes_aleatorios(8))
      if (b < 252 && codigo.size() < 4) codigo += ALFABETO[b % N];
  return codigo;
}

// --- hooks ---------------------------------------------------------------------------------------

Ponte::~Ponte() = default;

void Ponte::definir_registro(std::function<void(const std::string&)> f) {
  std::lock_guard g(m_);
  registro_ = f ? std::make_shared<const std::function<void(const std::string&)>>(std::move(f)) : nullptr;
}
void Ponte::definir_ao_aviso(std::function<void(const json&)> f) {
  std::lock_guard g(m_);
  ao_aviso_ = f ? std::make_shared<const std::function<void(const json&)>>(std::move(f)) : nullptr;
}
void Ponte::definir_ao_mudar(std::function<void()> f) {
  std::lock_guard g(m_);
  ao_mudar_ = f ? std::make_shared<const std::function<void()>>(std::move(f)) : nullptr;
}

namespace {
// Calls a hook taken under the lock, outside it; its failure is swallowed.
template <class F, class... A>
void chamar(std::mutex& m, const std::shared_ptr<const F>& campo, A&&... a) {
  std::shared_ptr<const F> f;
  {
    std::lock_guard g(m);
    f = campo;
  }
  if (!f) return;
  try {
    (*f)(std::forward<A>(a)...);
  } catch (...) {
  }
}
}  // namespace

void Ponte::registrar(const std::string& linha) const { chamar(m_, registro_, linha); }
void Ponte::avisar(const json& aviso) const { chamar(m_, ao_aviso_, aviso); }
void Ponte::mudou() const { chamar(m_, ao_mudar_); }

// --- the stand-in --------------------------------------------------------------------------------

namespace {
const char* const SEM_PONTE = "a ligação com o Bedrock ainda não faz parte deste programa";
}

PonteFechada::PonteFechada() : codigo_(novo_codigo()) {}

std::optional<int> PonteFechada::iniciar(int, const std::string& codigo, const std::vector<std::string>&) {
  std::lock_guard g(m_);
  if (!codigo.empty()) codigo_ = codigo;
  erro_ = SEM_PONTE;
  return std::nullopt;
}

std::string PonteFechada::linha_connect(bool) const {
  return "/connect 127.0.0.1:" + std::to_string(PORTA_PADRAO) + "/" + codigo();
}

json PonteFechada::estado() const {
  return {{"ligado", false},  {"porta", nullptr}, {"conectado", false}, {"origem", ""},
          {"ip", ""},         {"cifra", ""},      {"addon", ""},        {"addon_ok", false},
          {"addon_velho", false}, {"desde", 0},   {"pendentes", json::array()},
          {"erro", erro()},   {"falhas", 0},      {"enviados", 0}};
}

bool PonteFechada::testar() { throw std::runtime_error(SEM_PONTE); }

void PonteFechada::desconectar() { mudou(); }

bool PonteFechada::permitir(const std::string&, bool) { return false; }

bool PonteFechada::recusar(const std::string&) {
  mudou();
  return false;
}

void PonteFechada::esquecer_aparelhos() {
  std::lock_guard g(m_);
  codigo_ = novo_codigo();
}

std::string PonteFechada::codigo() const {
  std::lock_guard g(m_);
  return codigo_;
}

std::string PonteFechada::erro() const {
  std::lock_guard g(m_);
  return erro_;
}

}  // namespace programa::bedrock
