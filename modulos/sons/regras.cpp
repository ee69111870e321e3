// The sound settings (one default sound per alert kind, the rules) and the rule matcher.
#include <algorithm>
#include <cmath>

#include "modulos/sons/sons.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace modulos::sons {

namespace {

constexpr int VOLUME_PADRAO = 80;
// A coin threshold of this many digits or more is more coins than a gift can carry: it never
// matches (and never overflows a number).
constexpr std::size_t DIGITOS_MAX_MOEDAS = 13;

bool so_digitos(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text of a value as the settings and the matcher read it: false-like values give "".
std::string texto_regra(const json& v) {
  if (!nucleo::verdadeiro(v)) return {};
  return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
}

// Nothing for a missing or non-numeric value, so the caller can tell it from a real 0, which stays
// 0. NaN is refused and the range clamped before the cast, since casting a double that does not
// fit an int is undefined.
std::optional<int> volume_de(const json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return static_cast<int>(nucleo::arredondar(std::clamp(d, 0.0, 100.0)));
}

// A bad name becomes "", no sound, so the event or rule around it survives.
std::string som_de(const json* v) {
  if (!v || !v->is_string()) return {};
  const auto& s = v->get_ref<const std::string&>();
  return s.empty() || _nome_valido(s) ? s : std::string();
}

// The pointer is borrowed from `o` and holds only while `o` lives unchanged.
const json* membro(const json& o, const char* k) {
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

// "1.000" and "12.345.678": dots that group thousands.
bool milhares_com_ponto(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  const std::size_t ponto = s.find('.');
  // One to three digits must lead: "1000.000" fails here, and "1.50" fails in the loop because
  // ".50" is shorter than a group of four.
  if (ponto == std::string_view::npos || ponto == 0 || ponto > 3 || !so_digitos(s.substr(0, ponto))) return false;
  s.remove_prefix(ponto);
  while (!s.empty()) {
    if (s.size() < 4 || s[0] != '.' || !so_digitos(s.substr(1, 3))) return false;
    s.remove_prefix(4);
  }
  return true;
}

}  // namespace

double espera_de(std::string_view gatilho) { return gatilho == "chat" ? ESPERA_CHAT_S : ESPERA_OUTROS_S; }

bool _id_valido(std::string_view s) {
  return !s.empty() && s.size() <= 12 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The extension must match `EXT` as it stands, with no lowering here; `limpar_nome` lowers it
// beforehand.
bool _nome_valido(std::string_view s) {
  const std::size_t ponto = s.rfind('.');
  if (ponto == std::string_view::npos) return false;
  const std::string_view ext = s.substr(ponto);
  if (std::find(EXT.begin(), EXT.end(), ext) == EXT.end()) return false;
  if (nucleo::nome_de_dispositivo_windows(s.substr(0, ponto))) return false;
  return nucleo::base_de_nome_simples(s.substr(0, ponto), 40);
}

// Rebuilds the settings from nothing and copies only known fields, so the result has each kind in
// `EVENTOS` and no stray keys, whatever `c` holds. Null or a non-object gives the defaults.
json limpar_cfg(const json* c) {
  json eventos = json::object();
  for (std::string_view k : EVENTOS) eventos[std::string(k)] = {{"som", ""}, {"volume", VOLUME_PADRAO}};
  const json* guardados = c && c->is_object() ? membro(*c, "eventos") : nullptr;
  if (guardados && guardados->is_object()) {
    for (std::string_view k : EVENTOS) {
      const json* e = membro(*guardados, std::string(k).c_str());
      if (!e || !e->is_object()) continue;
      json& p = eventos[std::string(k)];
      p["som"] = som_de(membro(*e, "som"));
      // An unreadable volume leaves the default set above.
      if (auto v = volume_de(membro(*e, "volume"))) p["volume"] = *v;
    }
  }
  json regras = json::array();
  const json* lista = c && c->is_object() ? membro(*c, "regras") : nullptr;
  if (lista && lista->is_array()) {
    std::size_t vistos = 0;
    for (const auto& r : *lista) {
      // Counts entries looked at, not kept, so rejected ones use up the limit too and a huge list
      // costs bounded work.
      if (vistos++ >= MAX_REGRAS) break;
      if (!r.is_object()) continue;
      const json* g = membro(r, "gatilho");
      const json* id = membro(r, "id");
      if (!g || !g->is_string() || std::find(GATILHOS.begin(), GATILHOS.end(), g->get<std::string>()) == GATILHOS.end())
        continue;
      if (!id || !id->is_string() || !_id_valido(id->get_ref<const std::string&>())) continue;
      const json* f = membro(r, "filtro");
      std::string filtro = nucleo::cortar(nucleo::espacos_simples(f ? texto_regra(*f) : std::string()), MAX_FILTRO);
      // A cut that ends on a blank keeps none: the next save reads the same filter.
      if (!filtro.empty() && filtro.back() == ' ') filtro.pop_back();
      const bool repetida = std::any_of(regras.begin(), regras.end(), [&](const json& x) { return x["id"] == *id; });
      // The first rule with an id wins; later ones are dropped.
      if (repetida) continue;
      regras.push_back({{"id", *id},
                        {"gatilho", *g},
                        {"filtro", filtro},
                        {"som", som_de(membro(r, "som"))},
                        {"volume", volume_de(membro(r, "volume")).value_or(VOLUME_PADRAO)}});
    }
  }
  return json{{"eventos", std::move(eventos)}, {"regras", std::move(regras)}};
}

// The form in which filters and events are compared: lower case, letters split from their accents
// by NFD, then the marks dropped, so "Ação" and "acao" meet.
std::string _n(const json& x) {
  return nucleo::sem_mn(nucleo::nfd(nucleo::minusculas(nucleo::utf8_substituir(texto_regra(x)))));
}

// Reads "1,5" as 1.5. The comma becomes a point first, so "1.000,50" has two points and reads as
// nothing unless the caller removes the grouping, as `_limite_filtro` does.
std::optional<double> _numero(const json& x) {
  std::string s = x.is_string() ? x.get<std::string>() : nucleo::str_python(x);
  s = nucleo::strip(s);
  std::replace(s.begin(), s.end(), ',', '.');
  // Sign, digits with at most one point, an optional exponent: nothing else reads.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digitos = 0, pontos = 0;
  for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); ++i) (s[i] == '.' ? pontos : digitos)++;
  if (digitos == 0 || pontos > 1) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t inicio = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == inicio) return std::nullopt;
  }
  // Leftover text such as "10 reais" makes the whole value unreadable rather than 10.
  if (i != s.size()) return std::nullopt;
  std::optional<double> v = nucleo::ler_real(s);
  if (!v || std::isnan(*v) || std::fabs(*v) >= 1e12) return std::nullopt;
  return v;
}

// The least amount a filter asks for. Gift coins are whole, so dots and commas are simply dropped:
// "1.000" is 1000. Elsewhere the comma is the decimal sign: "1.000,50" becomes "1000,50" and then
// 1000.5, while "1.50" stays 1.5.
std::optional<double> _limite_filtro(std::string_view gatilho, std::string_view filtro) {
  std::string f = nucleo::strip(filtro);
  if (gatilho == "tiktok_presente") {
    std::string digitos;
    for (char c : f)
      if (c != ',' && c != '.') digitos.push_back(c);
    // The digit limit also keeps `stoll` from throwing: twelve digits at most reach it.
    if (!so_digitos(digitos) || digitos.size() >= DIGITOS_MAX_MOEDAS) return std::nullopt;
    return static_cast<double>(std::stoll(digitos));
  }
  const std::size_t virgula = f.find(',');
  const std::string inteira = f.substr(0, virgula);
  if (milhares_com_ponto(inteira)) {
    std::string sem_pontos;
    for (char c : inteira)
      if (c != '.') sem_pontos.push_back(c);
    f = sem_pontos + (virgula == std::string::npos ? std::string() : f.substr(virgula));
  }
  return _numero(json(f));
}

std::string filtro_normalizado(const json& r) { return nucleo::strip(_n(r.value("filtro", json("")))); }

// Works on a copy; only the two compared texts change, while coins and amount pass through.
Acontecimento normalizar(const Acontecimento& a) {
  Acontecimento n = a;
  n.texto = _n(json(a.texto));
  n.plat = _n(json(a.plat));
  return n;
}

// For a raw rule and event. It normalizes both at each call, so matching one event against many
// rules is cheaper through `regra_bate_normalizada` with the work done once.
bool regra_bate(const json& r, std::string_view gatilho, const Acontecimento& a) {
  return regra_bate_normalizada(r.value("gatilho", ""), filtro_normalizado(r), gatilho, normalizar(a));
}

// `f` and the texts in `a` must already be normalized: the searches are plain byte comparisons,
// and a capital or accent left on one side would miss.
bool regra_bate_normalizada(std::string_view gatilho_regra, std::string_view f, std::string_view gatilho,
                            const Acontecimento& a) {
  if (gatilho_regra != gatilho) return false;
  // Comes before the amount tests, so a rule without a filter also matches an event that carries
  // no amount.
  if (f.empty()) return true;
  if (gatilho == "tiktok_presente") {
    std::string digitos;
    for (char c : f)
      if (c != ',' && c != '.') digitos.push_back(c);
    // A filter of digits is a minimum of coins, anything else a part of the text: "1.000" matches
    // 1000 coins and not 999, while "rosa" is searched for in `texto`. An event without a coin
    // count fails a numeric filter.
    if (so_digitos(digitos)) {
      const std::optional<double> limite = _limite_filtro(gatilho, f);
      return limite && a.moedas && *a.moedas >= *limite;
    }
    return a.texto.find(f) != std::string::npos;
  }
  if (gatilho == "livepix") {
    if (!a.valor) return false;
    const std::optional<double> limite = _limite_filtro(gatilho, f);
    // A filter that does not read as a number sets no minimum, so any amount matches. With
    // "10,50", 10.5 matches and 10 does not.
    return !limite || *a.valor >= *limite;
  }
  if (gatilho == "plat_seguir" || gatilho == "plat_sub") return a.plat.find(f) != std::string::npos;
  if (gatilho == "acao" || gatilho == "chat") return a.texto.find(f) != std::string::npos;
  // Triggers not named above ignore their filter.
  return true;
}

}  // namespace modulos::sons
