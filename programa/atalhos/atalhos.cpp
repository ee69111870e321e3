#include "programa/atalhos/atalhos.hpp"

#include <array>
#include <cctype>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace programa::atalhos {

namespace {

struct Modificador {
  std::string_view nome;
  unsigned flag;
};
// The order of a hotkey text.
constexpr std::array<Modificador, 4> MODS_ORDEM = {{{"Ctrl", TECLA_CTRL}, {"Alt", TECLA_ALT}, {"Shift", TECLA_SHIFT}, {"Win", TECLA_WIN}}};

std::optional<unsigned> palavra_modificador(std::string_view minusculo) {
  if (minusculo == "ctrl" || minusculo == "control") return TECLA_CTRL;
  if (minusculo == "alt") return TECLA_ALT;
  if (minusculo == "shift") return TECLA_SHIFT;
  if (minusculo == "win" || minusculo == "meta") return TECLA_WIN;
  return std::nullopt;
}

struct TeclaNomeada {
  std::string_view nome;
  int vk;
};
constexpr std::array<TeclaNomeada, 16> NOMEADAS = {{{"Space", 0x20},
                                                    {"PageUp", 0x21},
                                                    {"PageDown", 0x22},
                                                    {"End", 0x23},
                                                    {"Home", 0x24},
                                                    {"Left", 0x25},
                                                    {"Up", 0x26},
                                                    {"Right", 0x27},
                                                    {"Down", 0x28},
                                                    {"Insert", 0x2D},
                                                    {"Delete", 0x2E},
                                                    {"Pause", 0x13},
                                                    {"NumMul", 0x6A},
                                                    {"NumAdd", 0x6B},
                                                    {"NumSub", 0x6D},
                                                    {"NumDiv", 0x6F}}};

bool reservado(std::string_view t) {
  if (t.size() == 6 && t.starts_with("Ctrl+") && std::string_view("ACVXZYSFWTNROP").find(t[5]) != std::string_view::npos)
    return true;
  for (std::string_view r : {"Win+E", "Win+L", "Win+R", "Win+D", "Win+Tab", "Alt+F4", "Ctrl+Alt+Delete"})
    if (t == r) return true;
  return false;
}

std::optional<int> numero_f(std::string_view tecla) {
  if (tecla.size() < 2 || tecla.size() > 3 || tecla[0] != 'F' || tecla[1] == '0') return std::nullopt;
  int n = 0;
  for (char c : tecla.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 24 ? std::optional<int>(n) : std::nullopt;
}

std::string texto_de(const json& v) { return v.is_null() ? std::string() : nucleo::str_python(v); }

bool vazio_ou_falso(const json& v) { return !nucleo::verdadeiro(v); }

}  // namespace

std::optional<int> _vk(std::string_view tecla) {
  if (tecla.size() == 1) {
    char c = tecla[0];
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c);
    if (c >= '0' && c <= '9') return static_cast<int>(c);
    return std::nullopt;
  }
  if (auto n = numero_f(tecla)) return 111 + *n;
  if (tecla.size() == 4 && tecla.starts_with("Num") && tecla[3] >= '0' && tecla[3] <= '9') return 96 + (tecla[3] - '0');
  for (const auto& t : NOMEADAS)
    if (t.nome == tecla) return t.vk;
  return std::nullopt;
}

std::optional<std::string> normalizar(const json& valor) {
  if (!valor.is_string()) return std::nullopt;
  const std::string& texto = valor.get_ref<const std::string&>();
  if (texto.empty()) return std::nullopt;
  std::vector<std::string> pecas;
  for (const std::string& p : nucleo::split(texto, "+")) {
    std::string s = nucleo::strip(p);
    if (!s.empty()) pecas.push_back(std::move(s));
  }
  if (pecas.empty() || pecas.size() > 5) return std::nullopt;
  unsigned mods = 0;
  std::optional<std::string> tecla;
  for (std::string& p : pecas) {
    if (auto m = palavra_modificador(nucleo::minusculas(p))) {
      mods |= *m;
      continue;
    }
    if (tecla) return std::nullopt;
    // Only ASCII keys exist, so upper-casing the first byte is enough.
    p[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    tecla = std::move(p);
  }
  if (!tecla || !_vk(*tecla)) return std::nullopt;
  if (!(mods & (TECLA_CTRL | TECLA_ALT | TECLA_WIN))) {
    auto n = numero_f(*tecla);
    if (!n || *n < 13) return std::nullopt;
  }
  std::string r;
  for (const auto& m : MODS_ORDEM)
    if (mods & m.flag) (r += m.nome) += '+';
  r += *tecla;
  if (reservado(r)) return std::nullopt;
  return r;
}

std::pair<unsigned, std::optional<int>> codigos(std::string_view tecla_norm) {
  std::vector<std::string> pecas = nucleo::split(tecla_norm, "+");
  unsigned flags = TECLA_NOREPEAT;
  if (pecas.empty()) return {flags, std::nullopt};
  for (std::size_t i = 0; i + 1 < pecas.size(); ++i)
    for (const auto& m : MODS_ORDEM)
      if (m.nome == pecas[i]) flags |= m.flag;
  return {flags, _vk(pecas.back())};
}

json limpar_lista(const json& lista, const std::optional<std::set<std::string>>& nomes_acoes) {
  json r = json::array();
  if (!lista.is_array()) return r;
  std::set<std::string> tomadas;
  std::size_t vistos = 0;
  for (const json& e : lista) {
    if (vistos++ >= 50) break;
    if (!e.is_object()) continue;
    auto tecla = normalizar(e.contains("tecla") ? e["tecla"] : json());
    const json& a = e.contains("acao") ? e["acao"] : json();
    std::string acao = vazio_ou_falso(a) ? std::string() : texto_de(a);
    if (!tecla || (acao != "pausar" && acao != "limpar" && acao != "acao") || tomadas.contains(*tecla)) continue;
    json novo = {{"tecla", *tecla}, {"acao", acao}};
    if (acao == "acao") {
      const json& n = e.contains("nome") ? e["nome"] : json();
      std::string nome = nucleo::cortar(nucleo::espacos_simples(vazio_ou_falso(n) ? std::string() : texto_de(n)), 80);
      if (nome.empty() || (nomes_acoes && !nomes_acoes->contains(nome))) continue;
      novo["nome"] = nome;
    }
    tomadas.insert(*tecla);
    r.push_back(std::move(novo));
    if (r.size() >= MAX_ATALHOS) break;
  }
  return r;
}

std::optional<std::string> comando(const json& atalho, bool pausado) {
  if (!atalho.is_object() || !atalho.contains("acao") || !atalho["acao"].is_string()) return std::nullopt;
  const std::string& acao = atalho["acao"].get_ref<const std::string&>();
  if (acao == "pausar") return pausado ? "retomar" : "pausar";
  if (acao == "limpar") return "limpar";
  if (acao == "acao") {
    std::string nome;
    if (atalho.contains("nome") && nucleo::verdadeiro(atalho["nome"])) nome = texto_de(atalho["nome"]);
    return "acao " + nome;
  }
  return std::nullopt;
}

}  // namespace programa::atalhos
