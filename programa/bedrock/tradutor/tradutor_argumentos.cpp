// Item, block and coordinate arguments: an item's enchantments and name (the 1.20 NBT form and the
// 1.21 component form), a block reduced to its bare Bedrock id, a relative coordinate's offset.
#include <cmath>

#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

namespace {

void por_nivel(std::vector<std::pair<std::string, std::int64_t>>& mapa, std::string nome, std::int64_t nivel) {
  for (auto& [n, v] : mapa)
    if (n == nome) {
      v = nivel;
      return;
    }
  mapa.emplace_back(std::move(nome), nivel);
}

}  // namespace

Item ler_item(std::string_view texto) {
  static const nucleo::Regex ID(R"(^(?:minecraft:)?([a-z0-9_]+)(.*)$)", nucleo::Regex::PONTO_TUDO);
  static const nucleo::Regex ENCANTO_120(R"re(id:\s*"?(?:minecraft:)?([a-z_]+)"?\s*,\s*lvl:\s*(\d+))re");
  static const nucleo::Regex ENCANTO_121(R"re("?(?:minecraft:)?([a-z_]+)"?\s*:\s*(\d+))re");
  static const nucleo::Regex NOME_120(R"(Name:\s*'(.+?)')", nucleo::Regex::PONTO_TUDO);
  static const nucleo::Regex NOME_121(R"(custom_name\s*=\s*'(.+?)')", nucleo::Regex::PONTO_TUDO);

  const std::string t = nucleo::strip(texto);
  const auto m = ID.fullmatch(t);
  if (!m) throw NaoTraduz("item");
  Item r;
  r.id = m->grupo(1);
  const std::string resto = m->grupo(2);

  std::vector<std::pair<std::string, std::int64_t>> java;
  for (const auto& e : ENCANTO_120.finditer(resto)) por_nivel(java, e.grupo(1), inteiro_de_digitos(e.grupo(2)));
  const std::string bloco = _componente(resto, "enchantments");
  for (const auto& e : ENCANTO_121.finditer(bloco)) por_nivel(java, e.grupo(1), inteiro_de_digitos(e.grupo(2)));

  auto nome = NOME_120.search(resto);
  if (!nome) nome = NOME_121.search(resto);
  if (nome) r.nome = texto_json(nome->grupo(1));

  for (auto& [n, nivel] : java) {
    const auto* linha = linha_de(ENCANTO_JAVA, n);
    if (!linha) por_nivel(r.encantos, n, nivel);
    else if (linha->second) por_nivel(r.encantos, std::string(*linha->second), nivel);
  }
  // 1.20 writes {Potion:"minecraft:x"}; 1.21 [potion_contents="minecraft:x"] or
  // [potion_contents={potion:"minecraft:x"}].
  static const nucleo::Regex CONTEUDO(R"re(potion_contents\s*=\s*"?(?:minecraft:)?([a-z_]+))re");
  static const nucleo::Regex POCAO(R"re((?:Potion|potion)"?\s*[:=]\s*"?(?:minecraft:)?([a-z_]+))re");
  auto pocao = CONTEUDO.search(resto);
  if (!pocao) pocao = POCAO.search(resto);
  if (pocao) r.pocao = pocao->grupo(1);
  r.tem_resto = !nucleo::strip(resto).empty();
  return r;
}

std::string _componente(std::string_view resto, std::string_view nome) {
  // The name is a pattern; the item reader's one name is compiled once.
  static const nucleo::Regex ENCHANTMENTS(R"(enchantments\s*=\s*\{)");
  const auto m = nome == "enchantments" ? ENCHANTMENTS.search(resto)
                                        : nucleo::Regex(std::string(nome) + R"(\s*=\s*\{)").search(resto);
  if (!m) return {};
  const std::size_t abre = m->fim() - 1;
  int profundidade = 0;
  for (std::size_t i = abre; i < resto.size(); ++i) {
    if (resto[i] == '{') {
      ++profundidade;
    } else if (resto[i] == '}' && --profundidade == 0) {
      return std::string(resto.substr(abre, i - abre + 1));
    }
  }
  return {};
}

std::string sem_dados(std::string_view texto) {
  // As the pattern [\[{].*$ removes it: "." stops at a line break and "$" also matches before a
  // final one, so the cut starts at the first bracket or brace after the last inner line break.
  const bool quebra_final = !texto.empty() && texto.back() == '\n';
  const std::string_view corpo = quebra_final ? texto.substr(0, texto.size() - 1) : texto;
  const auto ultima = corpo.rfind('\n');
  const auto p = corpo.find_first_of("[{", ultima == std::string_view::npos ? 0 : ultima + 1);
  if (p == std::string_view::npos) return std::string(texto);
  return std::string(corpo.substr(0, p)) + (quebra_final ? "\n" : "");
}

std::string _bloco(std::string_view texto) {
  const std::string b = sem_dados(nucleo::strip(texto));
  if (!b.empty() && b[0] == '#') throw NaoTraduz("grupo de blocos (#)");
  return sem_ns(b);
}

std::optional<Deslocamento> _relativo(std::string_view v) {
  if (v == "~") return Deslocamento{};
  if (v.empty() || v[0] != '~') return std::nullopt;
  const auto n = nucleo::ler_real(v.substr(1));
  if (!n) return std::nullopt;
  if (!std::isfinite(*n)) throw LinhaMalEscrita("deslocamento que não é um número finito");
  if (std::trunc(*n) == *n) return Deslocamento{true, truncar(*n), 0.0};
  return Deslocamento{false, 0, *n};
}

}  // namespace programa::bedrock::tradutor
