/*
 * Finds the saves folder and turns one naming pattern into world names and back into numbers. The
 * pattern serves both directions: filling in its "{n}" gives a new world's folder name, and
 * splitting it there gives the prefix and suffix a folder name must match. The next number comes
 * from reading the subfolder names this way, so both directions must clean forbidden characters
 * alike.
 */
#include "principal/mundo/nomes_mundo.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/pastas.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/mc/pasta_jogo.hpp"
#include "programa/dados/config_padrao.hpp"

namespace principal {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

std::string texto_de_chave_ou_vazio(const json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  if (it == cfg.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

}  // namespace

std::optional<fs::path> mundo_pasta_saves(const json& cfg, bool procurar) {
  return pasta_saves(cfg, MCV().ler(&DadosMCV::raiz), procurar);
}

std::string _limpa_nome_pasta(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (char c : t) {
    // The cast lets UTF-8 bytes of 0x80 and above through; as signed char they would be negative
    // and be dropped as control characters.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) continue;
    r += c;
  }
  return r;
}

std::string mundo_modelo_nome(const json& cfg) {
  std::string m = texto_de_chave_ou_vazio(cfg, "mundo_nome");
  if (m.empty()) m = "Brovanel #{n}";
  if (m.find("{n}") == std::string::npos) m += " {n}";
  return m;
}

std::string mundo_nome_para(const json& cfg, long long n) {
  std::string m = mundo_modelo_nome(cfg);
  const std::string num = std::to_string(n);
  for (std::size_t p = 0; (p = m.find("{n}", p)) != std::string::npos; p += num.size()) m.replace(p, 3, num);
  // Windows drops trailing dots and blanks from folder names, so they are removed here and in the
  // loop below to keep the name equal to the folder's.
  m = nucleo::strip(_limpa_nome_pasta(m));
  while (!m.empty() && (m.back() == '.' || m.back() == ' ')) m.pop_back();
  return m;
}

std::optional<long long> mundo_numero_de(const json& cfg, std::optional<std::string_view> nome_opt) {
  const std::string m = mundo_modelo_nome(cfg);
  const auto p = m.find("{n}");
  const std::string pre = _limpa_nome_pasta(m.substr(0, p)), suf = _limpa_nome_pasta(m.substr(p + 3));
  const std::string_view nome = nome_opt.value_or("");
  if (nome.substr(0, pre.size()) != pre) return std::nullopt;
  std::size_t i = pre.size();
  const std::size_t ini = i;
  while (i < nome.size() && nome[i] >= '0' && nome[i] <= '9') ++i;
  if (i == ini) return std::nullopt;
  // The digits are as many as the suffix allows: try the longest run first, then shorter ones
  // (a suffix that begins with a digit shares the run).
  for (std::size_t fim = i; fim > ini; --fim) {
    // With the pattern "M{n}0", "M100" first tries "100", which leaves nothing for the suffix,
    // then "10" followed by "0", which gives 10.
    std::string_view resto = nome.substr(fim);
    if (resto.substr(0, suf.size()) != suf) continue;
    const auto cauda = nucleo::decodificar(resto.substr(suf.size()));
    if (!std::all_of(cauda.begin(), cauda.end(), [](char32_t c) { return nucleo::eh_espaco(c); })) continue;
    std::string_view digitos = nome.substr(ini, fim - ini);
    while (digitos.size() > 1 && digitos[0] == '0') digitos.remove_prefix(1);
    // Fifteen digits fit a long long, so stoll below cannot overflow.
    if (digitos.size() > 15) return std::nullopt;  // no world count gets there
    return std::stoll(std::string(digitos));
  }
  return std::nullopt;
}

long long mundo_proximo_numero(const fs::path& saves, const json* cfg) {
  const json& c = cfg ? *cfg : programa::DEFAULT_CONFIG();
  long long maior = 0;
  std::error_code ec;
  fs::directory_iterator it(saves, ec), fim;
  // A folder that cannot be opened skips the loop and gives 1. Gaps are not filled: worlds 1 and 5
  // give 6.
  for (; !ec && it != fim; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_directory(e2)) continue;
    const std::string nome = nucleo::texto_do_caminho(it->path().filename());
    if (auto n = mundo_numero_de(c, nome)) maior = std::max(maior, *n);
  }
  return maior + 1;
}

}  // namespace principal
