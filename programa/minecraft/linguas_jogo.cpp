#include "programa/minecraft/linguas_jogo.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "nucleo/arquivos.hpp"

namespace programa::minecraft {

namespace fs = std::filesystem;

std::optional<fs::path> lingua_nos_assets(const fs::path& pasta_jogo, std::string_view codigo) {
  std::vector<std::pair<fs::file_time_type, fs::path>> indices;
  std::error_code ec;
  for (fs::directory_iterator it(pasta_jogo / "assets" / "indexes", ec), fim; !ec && it != fim;
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".json") continue;
    std::error_code ec2;
    auto quando = fs::last_write_time(p, ec2);
    if (ec2) continue;  // removed meanwhile
    indices.emplace_back(quando, p);
  }
  std::stable_sort(indices.begin(), indices.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  const std::string nome = "minecraft/lang/" + std::string(codigo) + ".json";
  for (const auto& [quando, p] : indices) {
    try {
      nucleo::json d = nucleo::ler_json_limitado(nucleo::ler_texto(p, LIMITES_LINGUA.bytes), LIMITES_LINGUA);
      auto objs = d.find("objects");
      if (objs == d.end() || !objs->is_object()) continue;
      auto e = objs->find(nome);
      if (e == objs->end() || !e->is_object()) continue;
      auto h_it = e->find("hash");
      if (h_it == e->end() || !h_it->is_string()) continue;
      const std::string h = h_it->get<std::string>();
      // The hash becomes a path: only letters and digits, so an index cannot point elsewhere.
      if (h.size() < 2 || !std::all_of(h.begin(), h.end(), [](unsigned char c) { return std::isalnum(c); }))
        continue;
      fs::path alvo = pasta_jogo / "assets" / "objects" / h.substr(0, 2) / h;
      std::error_code ec3;
      if (fs::is_regular_file(alvo, ec3)) return alvo;
    } catch (const std::exception&) {
      // An index that cannot be used is passed over without a word.
    }
  }
  return std::nullopt;
}

nucleo::json ler_lingua(const fs::path& arquivo) {
  nucleo::json dados = nucleo::ler_json_limitado(nucleo::ler_texto(arquivo, LIMITES_LINGUA.bytes), LIMITES_LINGUA);
  if (!dados.is_object()) throw std::runtime_error("o conteúdo não é um objeto JSON");
  return dados;
}

}  // namespace programa::minecraft
