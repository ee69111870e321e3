#include "programa/bedrock/ponte/bedrock.hpp"

#include <nlohmann/json.hpp>

#include "nucleo/cripto.hpp"

namespace programa::bedrock {

std::string novo_codigo(std::string_view diferente_de, const std::function<std::string(std::size_t)>& sorteio) {
  static constexpr char ALFABETO[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned N = sizeof ALFABETO - 1;  // 36
  std::string codigo;
  while (codigo.empty() || codigo == diferente_de) {
    codigo.clear();
    // Rejection sampling keeps every character equally likely.
    while (codigo.size() < 4)
      for (unsigned char b : sorteio ? sorteio(8) : nucleo::bytes_aleatorios(8))
        if (b < 252 && codigo.size() < 4) codigo += ALFABETO[b % N];
  }
  return codigo;
}

// --- hooks ---------------------------------------------------------------------------------------

namespace {
// Hook calls running on this thread (of any bridge): a hook that replaces a hook must not wait
// for itself.
thread_local int tl_ganchos_em_curso = 0;
}  // namespace

Ponte::~Ponte() = default;

template <class F>
void Ponte::trocar(std::shared_ptr<const F>& campo, std::shared_ptr<const F> novo) {
  std::shared_ptr<const F> velho;
  std::unique_lock g(m_);
  velho = std::move(campo);
  campo = std::move(novo);
  if (tl_ganchos_em_curso == 0) livre_.wait(g, [&] { return em_uso_ == 0; });
  g.unlock();
  velho.reset();  // outside the lock: the old hook's captures may be heavy
}

void Ponte::definir_registro(std::function<void(const std::string&)> f) {
  trocar(registro_, f ? std::make_shared<const std::function<void(const std::string&)>>(std::move(f)) : nullptr);
}
void Ponte::definir_ao_aviso(std::function<void(const json&)> f) {
  trocar(ao_aviso_, f ? std::make_shared<const std::function<void(const json&)>>(std::move(f)) : nullptr);
}
void Ponte::definir_ao_mudar(std::function<void()> f) {
  trocar(ao_mudar_, f ? std::make_shared<const std::function<void()>>(std::move(f)) : nullptr);
}

// Calls a hook taken under the lock, outside it; its failure is swallowed.
template <class F, class... A>
void Ponte::chamar(const std::shared_ptr<const F>& campo, A&&... a) const {
  std::shared_ptr<const F> f;
  {
    std::lock_guard g(m_);
    f = campo;
    if (!f) return;
    ++em_uso_;
  }
  ++tl_ganchos_em_curso;
  try {
    (*f)(std::forward<A>(a)...);
  } catch (...) {
  }
  --tl_ganchos_em_curso;
  {
    std::lock_guard g(m_);
    --em_uso_;
  }
  livre_.notify_all();
}

std::optional<std::uint64_t> Ponte::versao_estado() const { return std::nullopt; }

void Ponte::registrar(const std::string& linha) const { chamar(registro_, linha); }
void Ponte::avisar(const json& aviso) const { chamar(ao_aviso_, aviso); }
void Ponte::mudou() const { chamar(ao_mudar_); }

}  // namespace programa::bedrock
