#include "principal/atalhos/atalhos.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "nucleo/threads.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

// Re-registrations one at a time; one that a newer save overtook is skipped.
struct FilaTroca {
  std::mutex m;
  std::atomic<std::uint64_t> ultima{0};
};
FilaTroca& FILA_TROCA() {
  static FilaTroca f;
  return f;
}

}  // namespace

void _atalho_apertado(const json& a, const DependenciasAtalhos& d) {
  const std::optional<bool> p = d.pausado ? d.pausado() : std::nullopt;
  const std::optional<std::string> cmd = atalho_comando(a, p.value_or(false));
  if (!cmd) return;
  const std::string tecla = a.is_object() && a.contains("tecla") && a["tecla"].is_string() ? a["tecla"].get<std::string>()
                                                                                           : std::string();
  d.diario("ATALHO", tecla + " -> " + *cmd);
  d.executar(*cmd);
}

json atalhos_salvar(const json& lista, const DependenciasAtalhos& d) {
  std::vector<std::string> nomes;
  if (auto acoes = d.acoes ? d.acoes() : nullptr; acoes && acoes->is_array())
    for (const auto& e : *acoes)
      if (e.is_object() && e.contains("nome")) nomes.push_back(e["nome"].is_string() ? e["nome"].get<std::string>()
                                                                                        : e["nome"].dump());
  const json limpa =
      atalhos_limpar_lista(lista, nomes.empty() ? std::nullopt : std::optional<std::vector<std::string>>(nomes));
  d.guardar(limpa);
  auto& fila = FILA_TROCA();
  const std::uint64_t minha = ++fila.ultima;
  auto trocar = [limpa, minha] {
    auto& f = FILA_TROCA();
    std::lock_guard lk(f.m);
    if (f.ultima.load() != minha) return;  // a newer list is on its way
    try {
      atalhos_trocar(limpa);
    } catch (...) {
    }
  };
  if (d.em_segundo_plano)
    d.em_segundo_plano(std::move(trocar));
  else
    nucleo::iniciar_thread("atalhos-troca", std::move(trocar)).detach();
  return limpa;
}

}  // namespace principal
