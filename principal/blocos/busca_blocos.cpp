#include "principal/blocos/busca_blocos.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/blocos/regras_blocos.hpp"

namespace principal {

using Json = nlohmann::ordered_json;

namespace {

// 0 equal, 1 starts the text or one of its words, 2 inside a word.
std::optional<int> pontuar(std::string_view texto, std::string_view q) {
  if (texto.empty()) return std::nullopt;
  if (texto == q) return 0;
  auto p = texto.find(q);
  if (p == std::string_view::npos) return std::nullopt;
  for (; p != std::string_view::npos; p = texto.find(q, p + 1))
    if (p == 0 || texto[p - 1] == ' ') return 1;
  return 2;
}

const Json& regras(const Json& cfg) {
  static const Json vazio = Json::object();
  auto r = cfg.find("blocos_regras");
  return (r != cfg.end() && r->is_object()) ? *r : vazio;
}

Json registro(const Json& cfg, const TabelaNomes& names, const std::string& id) {
  Json j = Json::object();
  const std::string* nome = names.achar(id);
  j["id"] = id;
  j["nome"] = nome ? *nome : id;
  j["dims"] = bloco_dims(cfg, id).json();
  j["padrao"] = !_bloqueado_padrao(cfg, id);
  j["fixo"] = nunca_bloco(id);
  j["custom"] = regras(cfg).contains(id);
  return j;
}

struct Candidato {
  int pontos;
  std::string nome_norm;
  std::string id;
};

}  // namespace

Json blocos_buscar(const Json& cfg, const TabelaNomes& names, const NomesPorIdioma& idiomas,
                   std::string_view texto, std::size_t limite) {
  const std::string q = norm(texto);
  std::vector<Candidato> cands;
  if (q.empty()) {
    for (const auto& [id, _] : regras(cfg).items()) {
      const std::string* nome = names.achar(id);
      cands.push_back({0, norm(nome ? *nome : id), id});
    }
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Candidato& a, const Candidato& b) { return a.nome_norm < b.nome_norm; });
  } else {
    for (const auto& [id, nome] : names) {
      std::string nome_norm = norm(nome);
      std::optional<int> melhor;
      auto considerar = [&](std::string_view t) {
        if (auto s = pontuar(t, q); s && (!melhor || *s < *melhor)) melhor = s;
      };
      considerar(nome_norm);
      considerar(norm(id));
      for (const auto& [lingua, tabela] : idiomas)
        if (const std::string* n = tabela.achar(id)) considerar(norm(*n));
      if (melhor) cands.push_back({*melhor, std::move(nome_norm), id});
    }
    std::stable_sort(cands.begin(), cands.end(), [](const Candidato& a, const Candidato& b) {
      if (a.pontos != b.pontos) return a.pontos < b.pontos;
      if (a.nome_norm.size() != b.nome_norm.size()) return a.nome_norm.size() < b.nome_norm.size();
      return a.nome_norm < b.nome_norm;
    });
  }
  Json saida = Json::array();
  for (std::size_t i = 0; i < cands.size() && i < limite; ++i)
    saida.push_back(registro(cfg, names, cands[i].id));
  return saida;
}

std::filesystem::path caminho_blocos_aceitos() { return pastas_blocos().dados / "blocos_aceitos.txt"; }

void write_accepted_list(const Json& cfg, const TabelaOrdenada&, const TabelaNomes& names) {
  struct Linha {
    std::string chave;
    const TabelaNomes::Item* item;
  };
  std::vector<Linha> linhas;
  for (const auto& item : names)
    if (!is_blocked(cfg, item.first)) linhas.push_back({norm(item.second), &item});
  std::stable_sort(linhas.begin(), linhas.end(),
                   [](const Linha& a, const Linha& b) { return a.chave < b.chave; });

  const auto caminho = caminho_blocos_aceitos();
  std::string texto = "Blocos que os espectadores podem pedir (nome em português):\n\n";
  for (const auto& l : linhas) texto += l.item->second + "   (" + l.item->first + ")\n";
  // The platform's own line end, as a person's editor expects; a link there is replaced.
  nucleo::escrever_atomico(caminho, texto, {.fsync = false});
}

}  // namespace principal
