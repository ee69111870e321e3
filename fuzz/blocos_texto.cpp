// Chat text through the block vocabulary: norm's output shape, idempotence, the loose key, a
// language file parsed from the same bytes, and the resolver never failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/blocos/normalizar.hpp"

namespace {

bool forma_normal(std::string_view s) {
  if (s.empty()) return true;
  if (s.front() == ' ' || s.back() == ' ') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
    if (!ok || (c == ' ' && s[i + 1] == ' ')) return false;
  }
  return true;
}

const principal::Dicionario& dicionario() {
  static const principal::Dicionario d = [] {
    principal::NomesPorIdioma n;
    n["pt"] = principal::fallback_names();
    return principal::montar_dicionario(nlohmann::ordered_json::object(), {"pt", "en", "es"}, n);
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  std::string n = principal::norm(texto);
  if (!forma_normal(n) || principal::norm(n) != n) std::abort();
  std::string solta = principal::loose_key(texto);
  if (!forma_normal(solta) || solta.size() > n.size()) std::abort();

  const auto& d = dicionario();
  if (auto id = principal::vocabulario::resolver_bloco(d.mapping, d.names, texto, {}); id && id->empty())
    std::abort();

  auto j = nlohmann::ordered_json::parse(texto, nullptr, false);
  if (!j.is_discarded()) {
    for (const auto& [id, nome] : principal::parse_lang(j))
      if (id.empty() || id == "set_spawn") std::abort();
  }
  return 0;
}
