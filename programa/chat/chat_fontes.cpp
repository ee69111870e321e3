/*
 * Reads live chat from Streamer.bot and TikFinity and turns their events into one message shape.
 * The two rodar loops block their caller until parar is set: each pass connects, hands raw JSON
 * objects to ao_json and reports the link's state through ao_estado, then decides how long to
 * wait. The normalizar functions are separate from the loops and take such an object, returning a
 * unified message or nothing when it is not chat. Both rest on the field cleaners, which read
 * untyped JSON and answer with an empty value where a field is missing or malformed.
 */
#include "programa/chat/chat_fontes.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/motivo.hpp"
#include "plataforma/par_local.hpp"
#include "programa/chat/eventos_chat.hpp"
#include "programa/chat/quadros_tikfinity.hpp"
#include "programa/streamerbot/streamerbot_ws.hpp"

namespace programa::chat_fontes {

namespace sb = programa::streamerbot;

namespace {

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII pairs are compared in place, without building new strings. As soon as one side has another
// character, both go through the Unicode lower-casing.
bool iguais_sem_caixa(std::string_view a, std::string_view b) {
  if (ascii(a) && ascii(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    return true;
  }
  return nucleo::minusculas(a) == nucleo::minusculas(b);
}

// Decides what g passes over: missing, null, empty text, empty list or empty object. Zero and
// false count as present, which matters for an emote at startIndex 0 or placeInComment 0.
bool vazio_g(const json* v) {
  if (!v || v->is_null()) return true;
  if (v->is_string()) return v->get_ref<const std::string&>().empty();
  if (v->is_array() || v->is_object()) return v->empty();
  return false;
}

// The first value that is set among the candidates.
const json* primeiro_definido(std::initializer_list<const json*> vs) {
  // Uses definido, a stricter test than the one in g. The result points into the caller's values,
  // so those must outlive it.
  for (const json* v : vs)
    if (definido(v)) return v;
  return nullptr;
}

// Built member by member: an initializer list would build and drop temporary arrays.
json peca_texto(std::string v) {
  json p = json::object();
  p["t"] = "x";
  p["v"] = std::move(v);
  return p;
}
json peca_emote(std::string v, std::string u) {
  json p = json::object();
  p["t"] = "e";
  p["v"] = std::move(v);
  p["u"] = std::move(u);
  return p;
}

bool espaco_ascii(char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

// Runs of white space as one blank, both ends trimmed, cut at n: the common all-ASCII text
// without decoding, anything else through the Unicode rules.
std::string juntar_e_cortar(std::string_view s, std::size_t n) {
  if (ascii(s)) {
    std::string r;
    r.reserve(std::min(s.size(), n));
    bool espaco = false;
    for (char c : s) {
      if (espaco_ascii(c)) {
        // A blank is just noted here and written before the next visible character. Blanks at the
        // end are therefore dropped, and so are those at the start, where r is still empty.
        espaco = !r.empty();
        continue;
      }
      if (espaco) r += ' ';
      espaco = false;
      r += c;
      if (r.size() >= n) break;
    }
    // A blank and a character may go in together and pass n by one. With n at 3, "ab cd" reaches
    // "ab c" and is cut to "ab ".
    if (r.size() > n) r.resize(n);
    return r;
  }
  std::string junto;
  for (const auto& parte : nucleo::split(s)) {
    if (!junto.empty()) junto += ' ';
    junto += parte;
  }
  return nucleo::cortar(junto, n);
}

std::string aparar(std::string_view s) {
  if (ascii(s)) {
    std::size_t a = 0, b = s.size();
    while (a < b && espaco_ascii(s[a])) ++a;
    while (b > a && espaco_ascii(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
  }
  return nucleo::strip(s);
}

bool tem_emote(const std::vector<json>& pecas) {
  return std::any_of(pecas.begin(), pecas.end(), [](const json& p) { return p["t"] == "e"; });
}

// The value of a Unicode decimal digit: digits come in runs of ten, 0 to 9.
int valor_digito(char32_t c) {
  if (c < 0x80) return static_cast<int>(c - '0');
  // Walks back to where the adjoining digits begin and takes the distance modulo ten, which also
  // serves runs that stand side by side. U+0663 goes back to U+0660 and gives 3.
  char32_t inicio = c;
  while (inicio > 0 && nucleo::eh_decimal(inicio - 1) && c - inicio < 100) --inicio;
  return static_cast<int>((c - inicio) % 10);
}

// Reads a whole number with optional sign and surrounding white space, or gives nothing when the
// text holds anything else. Too large a value is not an error: it stops at the end of the 64-bit
// range.
std::optional<std::int64_t> inteiro_de_texto(std::string_view texto) {
  const std::u32string t = nucleo::decodificar(texto);
  std::size_t a = 0, b = t.size();
  while (a < b && nucleo::eh_espaco(t[a])) ++a;
  while (b > a && nucleo::eh_espaco(t[b - 1])) --b;
  bool negativo = false;
  if (a < b && (t[a] == '+' || t[a] == '-')) negativo = t[a++] == '-';
  if (a >= b || !nucleo::eh_decimal(t[a])) return std::nullopt;
  // Accumulated as a negative number, which has the wider range; saturates past 64 bits.
  std::int64_t r = 0;
  bool saturou = false;
  for (std::size_t i = a; i < b; ++i) {
    if (t[i] == '_') {
      // An underscore needs a digit on both sides. Reading t[i - 1] stays inside the number
      // because its first character was already found to be a digit.
      if (i + 1 >= b || !nucleo::eh_decimal(t[i + 1]) || !nucleo::eh_decimal(t[i - 1])) return std::nullopt;
      continue;
    }
    if (!nucleo::eh_decimal(t[i])) return std::nullopt;
    const int d = valor_digito(t[i]);
    // After saturation the loop still goes on, so that a bad character further along makes the
    // text invalid.
    if (!saturou) {
      // Tests whether r * 10 - d would pass the lower end before computing it. With r at
      // -922337203685477580, the digit 8 reaches INT64_MIN exactly, while 9 makes the bound
      // -922337203685477579 and saturates.
      if (r < (INT64_MIN + d) / 10) {
        saturou = true;
      } else {
        r = r * 10 - d;
      }
    }
  }
  if (saturou) return negativo ? INT64_MIN : INT64_MAX;
  if (negativo) return r;
  // INT64_MIN has no positive counterpart, so negating it would overflow; the largest value is
  // returned instead.
  return r == INT64_MIN ? INT64_MAX : -r;
}

}  // namespace

bool plataforma_valida(std::string_view p) {
  return std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), p) != PLATAFORMAS.end();
}

// PLATAFORMAS and NOMES are read by the same index and must keep the same order. An unknown
// platform gives an empty view.
std::string_view nome_plataforma(std::string_view p) {
  for (std::size_t i = 0; i < PLATAFORMAS.size(); ++i)
    if (PLATAFORMAS[i] == p) return NOMES[i];
  return {};
}

// --- field cleaners ------------------------------------------------------------------------------

const json* chave(const json& d, std::string_view nome) {
  // Looks for the exact name first and ignores case in a second pass, so "name" wins over "Name"
  // when an object has both. The pointer leads into d and lasts no longer than it.
  if (!d.is_object()) return nullptr;
  for (auto it = d.begin(); it != d.end(); ++it)
    if (it.key() == nome) return &it.value();
  for (auto it = d.begin(); it != d.end(); ++it)
    if (iguais_sem_caixa(it.key(), nome)) return &it.value();
  return nullptr;
}

const json* chave(const json* d, std::string_view nome) { return d ? chave(*d, nome) : nullptr; }

// The order of nomes is the order of preference: the first one that holds something wins, and an
// empty value lets the next name be tried.
const json* g(const json& d, std::initializer_list<std::string_view> nomes) {
  for (auto n : nomes)
    if (const json* v = chave(d, n); !vazio_g(v)) return v;
  return nullptr;
}

const json* g(const json* d, std::initializer_list<std::string_view> nomes) {
  return d ? g(*d, nomes) : nullptr;
}

// Numbers are written out as text, since an id may arrive as either. Booleans, null, lists and
// objects give an empty string, and the result has its white space joined and is cut at n.
std::string txt(const json* v, std::size_t n) {
  if (!v) return "";
  std::string s;
  switch (v->type()) {
    case json::value_t::string:
      s = v->get_ref<const std::string&>();
      break;
    case json::value_t::number_integer:
      s = std::to_string(v->get<std::int64_t>());
      break;
    case json::value_t::number_unsigned:
      s = std::to_string(v->get<std::uint64_t>());
      break;
    case json::value_t::number_float:
      s = nucleo::repr_real(v->get<double>());
      break;
    default:
      return "";
  }
  return juntar_e_cortar(s, n);
}

std::string txt(const json& v, std::size_t n) { return txt(&v, n); }

// Accepts # and six hexadecimal digits, nothing shorter or longer, and gives them in lower case: "
// #FF00aa " becomes "#ff00aa". Anything else gives an empty string.
std::string cor(const json* v) {
  if (!v || !v->is_string()) return "";
  const std::string s = aparar(v->get_ref<const std::string&>());
  if (s.size() != 7 || s[0] != '#') return "";
  std::string r = "#";
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') r += c;
    else if (c >= 'a' && c <= 'f') r += c;
    else if (c >= 'A' && c <= 'F') r += static_cast<char>(c - 'A' + 'a');
    else return "";
  }
  return r;
}

// Gives the address unchanged apart from trimming, or an empty string. The part after the prefix
// must have 4 to 1200 characters.
std::string url(const json* v) {
  if (!v || !v->is_string()) return "";
  const std::string s = aparar(v->get_ref<const std::string&>());
  constexpr std::string_view PREFIXO = "https://";
  // A bound in bytes, at four per code point, turns away huge texts before any decoding. The exact
  // limit in characters is tested further down.
  if (s.size() > PREFIXO.size() + 4 * 1200 || s.compare(0, PREFIXO.size(), PREFIXO) != 0) return "";
  const std::string_view resto = std::string_view(s).substr(PREFIXO.size());
  // One such character refuses the whole address; nothing is escaped or removed.
  auto proibido = [](char32_t c) {
    return nucleo::eh_espaco(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\';
  };
  if (ascii(resto)) {
    if (resto.size() < 4 || resto.size() > 1200) return "";
    for (char c : resto)
      if (proibido(static_cast<unsigned char>(c))) return "";
    return s;
  }
  const std::u32string cps = nucleo::decodificar(resto);
  if (cps.size() < 4 || cps.size() > 1200) return "";
  // U+FFFD is the replacement character that stands for undecodable bytes, so an address
  // containing it is refused.
  for (char32_t c : cps)
    if (proibido(c) || c == 0xFFFD) return "";
  return s;
}

std::string url(const json& v) { return url(&v); }

// Reads an integer from a number or from text, so 12 and "12" are equal here. Reals lose their
// fraction, values out of range stop at its ends, and other kinds give nothing.
std::optional<std::int64_t> inteiro(const json* v) {
  if (!v) return std::nullopt;
  switch (v->type()) {
    case json::value_t::number_integer:
      return v->get<std::int64_t>();
    case json::value_t::number_unsigned: {
      const auto u = v->get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    }
    case json::value_t::number_float: {
      const double d = v->get<double>();
      if (!std::isfinite(d)) return std::nullopt;
      // A double cannot hold INT64_MAX, so this literal rounds to 2^63. Comparing with >= catches
      // that value too and keeps the cast below in range.
      if (d >= 9223372036854775807.0) return INT64_MAX;
      if (d <= -9223372036854775808.0) return INT64_MIN;
      return static_cast<std::int64_t>(std::trunc(d));
    }
    case json::value_t::string:
      return inteiro_de_texto(v->get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> inteiro(const json& v) { return inteiro(&v); }

bool definido(const json* v) { return v && nucleo::verdadeiro(*v); }

// Accepts the JSON value true and nothing else: 1 or the text "true" does not set a flag.
bool e_verdadeiro(const json* v) { return v && v->is_boolean() && v->get<bool>(); }

// Unlike chave, it does not ignore case, and unlike g it also returns a value that is null or
// empty.
const json* exato(const json& d, const char* nome) {
  if (!d.is_object()) return nullptr;
  const auto it = d.find(nome);
  return it == d.end() ? nullptr : &*it;
}

// Lets callers chain lookups without testing for null: anything that is not an object becomes one
// shared empty object. Otherwise the reference is to v itself and depends on its lifetime.
const json& mapa_ou_vazio(const json* v) {
  static const json vazio = json::object();
  return v && v->is_object() ? *v : vazio;
}

std::string texto_minusculo(const json* v) {
  if (!definido(v)) return "";
  return nucleo::minusculas(v->is_string() ? v->get_ref<const std::string&>() : nucleo::str_python(*v));
}

// Collects badges from three sources: the badges list, the boolean flags and, on two platforms,
// the numeric role. The set removes duplicates, so a moderator named by a badge and by a flag gets
// one "mod".
std::vector<std::string> emblemas(const json& user_bruto, std::string_view plat) {
  const json& user = mapa_ou_vazio(&user_bruto);
  std::set<std::string_view> tokens;
  if (const json* badges = g(user, {"badges"}); badges && badges->is_array()) {
    for (const auto& b : *badges) {
      // A badge may be an object with a name or the bare text itself.
      const json* nome_v = b.is_object() ? g(b, {"name", "id", "type"}) : &b;
      const std::string nome = nucleo::minusculas(txt(nome_v, 40));
      auto contem = [&](std::string_view s) { return nome.find(s) != std::string::npos; };
      // The first match wins, so one badge gives at most one emblem. "mod" has to be the whole
      // name, while the others may be part of a longer one: "Founder" gives "sub".
      if (contem("broadcaster") || contem("owner"))
        tokens.insert("dono");
      else if (contem("moderator") || nome == "mod")
        tokens.insert("mod");
      else if (contem("vip"))
        tokens.insert("vip");
      else if (contem("subscriber") || contem("founder") || contem("member") || contem("sponsor"))
        tokens.insert("sub");
      else if (contem("verified"))
        tokens.insert("verificado");
    }
  }
  if (e_verdadeiro(chave(user, "isOwner"))) tokens.insert("dono");
  if (e_verdadeiro(chave(user, "isModerator"))) tokens.insert("mod");
  if (e_verdadeiro(chave(user, "isSponsor")) || e_verdadeiro(chave(user, "isSubscribed")) ||
      e_verdadeiro(chave(user, "isSubscriber")))
    tokens.insert("sub");
  if (e_verdadeiro(chave(user, "isVerified"))) tokens.insert("verificado");
  // The numeric role is read for Twitch and Kick alone. Values of 4 and above give "dono", 3 gives
  // "mod", 2 gives "vip", and lower ones add nothing.
  if (const auto papel = inteiro(chave(user, "role")); papel && (plat == "twitch" || plat == "kick")) {
    if (*papel >= 4) tokens.insert("dono");
    else if (*papel == 3) tokens.insert("mod");
    else if (*papel == 2) tokens.insert("vip");
  }
  std::vector<std::string> r;
  // Walking EMBLEMAS rather than the set fixes the order of the result, whatever order the badges
  // came in.
  for (auto e : EMBLEMAS)
    if (tokens.count(e)) r.emplace_back(e);
  return r;
}

namespace {

json mensagem_unificada(std::string_view p, std::string u, std::string n, std::string x, std::string c,
                        std::string av, const std::vector<std::string>& b, std::vector<json> ps,
                        bool teste, bool prim) {
  // The shape shared by both normalizers. All keys are present in each message, with an empty
  // value where the source gave none, so a reader need not test for them.
  json m = json::object();
  m["p"] = std::string(p);
  m["u"] = std::move(u);
  m["n"] = std::move(n);
  m["x"] = std::move(x);
  m["c"] = std::move(c);
  m["av"] = std::move(av);
  m["b"] = b;
  json lista = json::array();
  for (auto& pc : ps) lista.push_back(std::move(pc));
  m["ps"] = std::move(lista);
  m["teste"] = teste;
  m["prim"] = prim;
  return m;
}

// Source and type must both match a row. They are written in lower case because
// normalizar_streamerbot lowers the event's words before comparing.
struct FontePlat {
  const char* fonte;
  const char* tipo;
  const char* plat;
};
constexpr FontePlat FONTE_PLAT[] = {
    {"twitch", "chatmessage", "twitch"}, {"youtube", "message", "youtube"}, {"kick", "chatmessage", "kick"}};

}  // namespace

// --- Streamer.bot chat ---------------------------------------------------------------------------

std::vector<json> partes_por_indice(std::string_view texto, const json& emotes) {
  // Positions are applied to code points, not bytes, so accents before an emote do not shift it.
  const std::u32string t = nucleo::decodificar(texto);
  const auto n = static_cast<std::int64_t>(t.size());
  auto fatia = [&](std::int64_t a, std::int64_t b) {
    // Both ends are brought into the text and b is kept at or after a, so the subtraction below
    // cannot wrap.
    a = std::clamp<std::int64_t>(a, 0, n);
    b = std::clamp<std::int64_t>(b, a, n);
    return nucleo::codificar(std::u32string_view(t).substr(static_cast<std::size_t>(a),
                                                           static_cast<std::size_t>(b - a)));
  };
  struct Candidato {
    std::int64_t inicio, parada;
    std::string rotulo, figura;
  };
  std::vector<Candidato> cands;
  if (emotes.is_array()) {
    std::size_t vistos = 0;
    for (const auto& e : emotes) {
      if (vistos++ >= MAX_PARTES) break;
      const std::string figura = url(g(e, {"imageUrl"}));
      const auto inicio = inteiro(g(e, {"startIndex"}));
      const auto fim = inteiro(g(e, {"endIndex"}));
      // An emote without a usable image or with an impossible position is skipped, and its word
      // stays in the text.
      if (figura.empty() || !inicio || !fim || *inicio < 0 || *fim < *inicio || *inicio >= n) continue;
      const std::string nome = txt(g(e, {"name"}), 40);
      // The end index is taken as inclusive, hence the one added, except at INT64_MAX, where
      // adding would overflow.
      const std::int64_t depois = *fim == INT64_MAX ? *fim : *fim + 1;
      std::int64_t parada = depois;
      // The name settles whether the end was exclusive after all. In "Kappa hi" with 0 and 5, the
      // inclusive slice is "Kappa " and does not match, but the slice up to 5 does, so the emote
      // ends at 5 and the blank remains text.
      if (!nome.empty() && fatia(*inicio, depois) != nome && fatia(*inicio, *fim) == nome) parada = *fim;
      const std::string rotulo = nome.empty() ? nucleo::cortar(fatia(*inicio, parada), 40) : nome;
      cands.push_back({*inicio, parada, rotulo, figura});
    }
  }
  // Sorted by start and then by end, so the pieces can be laid out in one pass and the outcome
  // does not depend on the order of arrival.
  std::sort(cands.begin(), cands.end(), [](const Candidato& a, const Candidato& b) {
    return std::tie(a.inicio, a.parada, a.rotulo, a.figura) < std::tie(b.inicio, b.parada, b.rotulo, b.figura);
  });
  std::vector<json> pecas;
  std::int64_t pos = 0;
  for (const auto& c : cands) {
    // An emote that starts inside the previous one is dropped. Of two with the same start, the
    // shorter is kept, since it sorts first.
    if (c.inicio < pos) continue;
    if (c.inicio > pos) pecas.push_back(peca_texto(fatia(pos, c.inicio)));
    pecas.push_back(peca_emote(c.rotulo, c.figura));
    pos = c.parada;
  }
  if (pos < n) pecas.push_back(peca_texto(fatia(pos, n)));
  return pecas;
}

// Prefers the ready-made parts and falls back to the index positions when those parts contain no
// emote. An empty result means there is no emote to draw, and the message's plain text is enough.
std::vector<json> partes_streamerbot(std::string_view texto, const json& parts, const json& emotes) {
  std::vector<json> pecas;
  if (parts.is_array()) {
    std::size_t vistos = 0;
    for (const auto& p : parts) {
      if (vistos++ >= 2 * MAX_PARTES) break;
      if (p.is_string()) {
        const auto& s = p.get_ref<const std::string&>();
        if (!s.empty()) pecas.push_back(peca_texto(nucleo::cortar(s, MAX_TEXTO)));
      } else if (p.is_object()) {
        const std::string figura = url(g(p, {"imageUrl", "url"}));
        const json* nome_v = g(p, {"text", "name", "value"});
        // The text is cut but its blanks are not joined, because a blank at the edge of a part
        // separates it from its neighbour.
        const std::string nome =
            nome_v && nome_v->is_string() ? nucleo::cortar(nome_v->get_ref<const std::string&>(), MAX_TEXTO) : "";
        if (!figura.empty())
          pecas.push_back(peca_emote(nucleo::cortar(nome, 40), figura));
        else if (!nome.empty())
          pecas.push_back(peca_texto(nome));
      }
    }
  }
  if (!tem_emote(pecas) && emotes.is_array() && !texto.empty()) pecas = partes_por_indice(texto, emotes);
  if (!tem_emote(pecas)) return {};
  if (pecas.size() > MAX_PARTES) pecas.resize(MAX_PARTES);
  return pecas;
}

// Gives nothing for whatever is not a chat message of a platform in FONTE_PLAT, or has neither
// text nor emotes. The payload varies, so most fields are looked for in several places, in order
// of preference.
std::optional<json> normalizar_streamerbot(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const json* ev = exato(j, "event");
  if (!ev || !ev->is_object()) return std::nullopt;
  const std::string fonte = texto_minusculo(exato(*ev, "source"));
  const std::string tipo = texto_minusculo(exato(*ev, "type"));
  const char* plat = nullptr;
  for (const auto& f : FONTE_PLAT)
    if (fonte == f.fonte && tipo == f.tipo) plat = f.plat;
  const json* data = exato(j, "data");
  if (!plat || !data || !data->is_object()) return std::nullopt;
  const json& d = *data;
  // "message" may be an object or plain text. As text it gives an empty object here, and the text
  // itself is picked up below.
  const json& msg = mapa_ou_vazio(exato(d, "message"));
  const json& user = mapa_ou_vazio(exato(d, "user"));

  const json* bruto = nullptr;
  if (const json* t = exato(d, "text"); t && t->is_string()) bruto = t;
  else if (const json* m = exato(d, "message"); m && m->is_string()) bruto = m;
  else bruto = chave(msg, "message");
  const std::string x = txt(bruto, MAX_TEXTO);

  const std::string nome = txt(primeiro_definido({g(user, {"name", "displayName", "display_name"}),
                                                  g(msg, {"displayName", "username"}), g(user, {"login"})}),
                               MAX_NOME);
  // Held in a named variable because primeiro_definido works with pointers. It is the last resort
  // for the user id: the display name in lower case.
  const json nome_min = nucleo::minusculas(nome);
  const std::string u =
      txt(primeiro_definido({g(user, {"login", "id"}), g(msg, {"username"}), &nome_min}), 60);
  const std::string c = cor(primeiro_definido({g(user, {"color"}), g(msg, {"color"})}));
  const std::string av = url(g(user, {"profilePicture", "profileImageUrl", "profile_image_url", "avatar"}));
  // Without a user object, the badges and flags are read from the message itself.
  const auto b = emblemas(user.empty() ? msg : user, plat);
  const json& meta = mapa_ou_vazio(exato(d, "meta"));
  const json* parts = primeiro_definido({exato(d, "parts"), chave(msg, "parts")});
  const json* emotes = primeiro_definido({exato(d, "emotes"), chave(msg, "emotes")});
  auto ps = partes_streamerbot(x, parts ? *parts : mapa_ou_vazio(nullptr), emotes ? *emotes : mapa_ou_vazio(nullptr));
  if (x.empty() && ps.empty()) return std::nullopt;
  const std::string n = !nome.empty() ? nome : (!u.empty() ? u : "?");
  const bool teste = definido(exato(d, "isTest"));
  const bool prim = e_verdadeiro(chave(meta, "firstMessage")) || e_verdadeiro(chave(d, "FirstMessage"));
  return mensagem_unificada(plat, u, n, x, c, av, b, std::move(ps), teste, prim);
}

// --- TikFinity chat ------------------------------------------------------------------------------

std::string url_figurinha_tiktok(const json& e) {
  const json* caminhos[] = {chave(e, "emoteImageUrl"), chave(e, "imageUrl"), chave(e, "url"),
                            chave(chave(e, "image"), "imageUrl"), chave(chave(e, "emoteImage"), "imageUrl")};
  for (const json* v : caminhos)
    if (std::string u = url(v); !u.empty()) return u;
  const json* lista = g(chave(e, "emoteImage"), {"imageUrlList"});
  // Moves to the second list when the first is missing, zero or false. Any other value keeps its
  // place, even if it turns out not to be a list.
  if (!lista || (lista->is_number() && !nucleo::verdadeiro(*lista)) ||
      (lista->is_boolean() && !lista->get<bool>()))
    lista = g(chave(e, "image"), {"urlList", "imageUrlList"});
  if (lista && lista->is_array() && !lista->empty()) return url(&(*lista)[0]);
  return "";
}

// Here a position is an insertion point, not a range: the emote replaces no characters. "oi mundo"
// with an emote at 3 gives "oi ", the emote and "mundo".
std::vector<json> partes_tiktok(std::string_view texto, const json& emotes) {
  if (!emotes.is_array()) return {};
  const std::u32string t = nucleo::decodificar(texto);
  const auto n = static_cast<std::int64_t>(t.size());
  std::vector<std::pair<std::int64_t, std::string>> pares;
  std::size_t vistos = 0;
  for (const auto& e : emotes) {
    if (vistos++ >= MAX_PARTES) break;
    if (!e.is_object()) continue;
    std::string figura = url_figurinha_tiktok(e);
    const auto pos = inteiro(g(e, {"placeInComment", "place", "index"}));
    // A position equal to n is valid and puts the emote after the last character. This also covers
    // an empty comment with an emote at 0.
    if (!figura.empty() && pos && *pos >= 0 && *pos <= n) pares.emplace_back(*pos, std::move(figura));
  }
  if (pares.empty()) return {};
  std::sort(pares.begin(), pares.end());
  std::vector<json> pecas;
  std::int64_t cursor = 0;
  auto fatia = [&](std::int64_t a, std::int64_t b) {
    return nucleo::codificar(std::u32string_view(t).substr(static_cast<std::size_t>(a),
                                                           static_cast<std::size_t>(b - a)));
  };
  for (auto& [pos, figura] : pares) {
    if (pos > cursor) {
      pecas.push_back(peca_texto(fatia(cursor, pos)));
      cursor = pos;
    }
    // The label is empty because no word of the comment stands for the emote.
    pecas.push_back(peca_emote("", figura));
  }
  if (cursor < n) pecas.push_back(peca_texto(fatia(cursor, n)));
  if (pecas.size() > MAX_PARTES) pecas.resize(MAX_PARTES);
  return pecas;
}

// Accepts the events "chat" and "comment" in any case, and gives nothing when there is neither
// text nor an emote to show.
std::optional<json> normalizar_tikfinity(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const std::string nome_ev = texto_minusculo(exato(j, "event"));
  if (nome_ev != "chat" && nome_ev != "comment") return std::nullopt;
  const json* data = exato(j, "data");
  if (!data || !data->is_object()) return std::nullopt;
  const json& d = *data;

  const std::string x = txt(g(d, {"comment", "text", "message"}), MAX_TEXTO);
  std::string u = txt(g(d, {"uniqueId", "username", "userId"}), 60);
  // Removes the @ signs at the start. A text made of nothing else becomes empty and is then
  // treated as a missing user.
  u.erase(0, u.find_first_not_of('@') == std::string::npos ? u.size() : u.find_first_not_of('@'));
  std::string n = nucleo::nome_limpo(txt(g(d, {"nickname", "uniqueId", "username"}), MAX_NOME));
  if (n.empty()) n = u;
  std::string av = url(g(d, {"profilePictureUrl", "profilePicture", "avatarUrl"}));
  // usuario_tt is asked when the user or the picture is missing.
  if (av.empty() || u.empty()) {
    const auto outro = eventos_chat::usuario_tt(d);
    // Noted before u changes. Login and name are replaced together or not at all, so a known user
    // does not get a name from the second reading; a missing picture may still be filled from it.
    const bool tinha_u = !u.empty();
    if (!tinha_u) u = outro.login;
    if (!tinha_u && !outro.nome.empty()) n = outro.nome;
    if (av.empty()) av = outro.foto;
  }
  std::vector<std::string> b;
  const bool mod = e_verdadeiro(chave(d, "isModerator")) || e_verdadeiro(chave(d, "isSuperModerator"));
  const bool sub = e_verdadeiro(chave(d, "isSubscriber"));
  const bool dono = e_verdadeiro(chave(d, "isOwner"));
  if (dono) b.emplace_back("dono");
  if (mod) b.emplace_back("mod");
  if (sub) b.emplace_back("sub");
  const json* emotes = g(d, {"emotes"});
  auto ps = partes_tiktok(x, emotes ? *emotes : mapa_ou_vazio(nullptr));
  if (x.empty() && ps.empty()) return std::nullopt;
  if (n.empty()) n = u.empty() ? "?" : u;
  return mensagem_unificada("tiktok", u, n, x, "", av, b, std::move(ps), false, false);
}

// --- the readers ---------------------------------------------------------------------------------

std::shared_ptr<Parar> novo_parar() { return std::make_shared<Parar>(); }

// The default subscriptions, used when the options bring none. In lower case they must agree with
// FONTE_PLAT, or the events would arrive and be discarded by normalizar_streamerbot.
const Assinaturas& ASSINATURAS() {
  static const Assinaturas a = {
      {"Twitch", {"ChatMessage"}}, {"YouTube", {"Message"}}, {"Kick", {"ChatMessage"}}};
  return a;
}

// Reduces error codes to the states reported to ao_estado. Both password problems become "senha",
// and an unlisted code falls into "erro".
std::string estado_do_erro(std::string_view codigo) {
  if (codigo == "offline") return "offline";
  if (codigo == "senha_faltando" || codigo == "senha_errada") return "senha";
  return "erro";
}

namespace {

// The failure being handled, for the chat's state: the user's words, never a library's own text.
std::string texto_da_falha() { return nucleo::cortar(plataforma::motivo_atual(), 160); }

// One pass of the Streamer.bot reader inside its guard: returns normally when `parar` was set
// or `ativo` turned false; throws on a failure.
void passe_streamerbot(const Conexao& cx, const std::function<bool()>& ativo, const AoJson& ao_json,
                       const AoEstado& ao_estado, Parar& parar, const OpcoesStreamerbot& op,
                       int& tempos_esgotados, bool de_novo_ja, double& inscrito_em) {
  const Tempos& t = op.tempos;
  // On an immediate retry the state stays as it was, instead of flickering to "conectando" at each
  // attempt.
  if (!de_novo_ja) ao_estado("conectando", "", json::object());
  sb::Sessao s(cx.host, cx.porta, cx.senha, t.sessao);
  s.abrir();

  const Assinaturas& tabela = op.assinaturas.empty() ? ASSINATURAS() : op.assinaturas;
  // Streamer.bot streams a source's events as soon as its Subscribe is answered, while the next
  // ones are still on their way: those events are the live's as much as any later one.
  const auto entregar = [&ao_json](json&& j) {
    if (!j.contains("event") || !j["event"].is_object()) return;
    try {
      ao_json(j);
    } catch (...) {
    }
  };
  json inscritos = json::array();
  json falhas = json::object();
  for (const auto& [fonte, tipos] : tabela) {
    std::vector<std::pair<std::string, std::vector<std::string>>> pedidos;
    // One request per event type limits a refusal to that type, with a label such as
    // "Twitch.ChatMessage". Otherwise a source's types go in one request and are accepted or
    // refused together.
    if (op.uma_por_vez) {
      for (const auto& tp : tipos) pedidos.push_back({fonte + "." + tp, {tp}});
    } else {
      pedidos.push_back({fonte, tipos});
    }
    for (const auto& [rotulo, lista] : pedidos) {
      json eventos = json::object();
      eventos[fonte] = lista;
      // entregar goes along because events may arrive while the answer is awaited.
      const json r = s.pedir("Subscribe", json{{"events", eventos}}, std::nullopt, entregar);
      const std::string status = r.contains("status") ? nucleo::minusculas(nucleo::str_python(r["status"])) : "";
      if (status == "ok")
        inscritos.push_back(rotulo);
      else
        falhas[rotulo] = sb::texto_erro(r);
    }
  }
  // One accepted subscription is enough to go on, and the refused ones are reported next to it in
  // the "ok" state. With none accepted, the pass fails with the reasons joined.
  if (inscritos.empty()) {
    std::string lista;
    for (const auto& [rotulo, texto] : falhas.items())
      lista += (lista.empty() ? "" : "; ") + rotulo + ": " + texto.get<std::string>();
    throw sb::ErroSB("assinatura", "o Streamer.bot não aceitou mandar o chat: " + nucleo::cortar(lista, 200));
  }
  // Written to the caller's variable before reading starts, so rodar_streamerbot can tell how long
  // the link lasted even when this pass ends in an exception.
  inscrito_em = nucleo::relogio().monotonico();
  ao_estado("ok", "", json{{"inscritos", inscritos}, {"falhas", falhas}});
  tempos_esgotados = 0;

  // Holds the id of the account request in flight. While it is set no other is sent, so at most
  // one answer is awaited.
  std::optional<std::string> pendente;
  double proxima_conta = nucleo::relogio().monotonico();
  while (!parar.definido() && ativo()) {
    if (op.ao_contas && !pendente && nucleo::relogio().monotonico() >= proxima_conta) {
      proxima_conta = nucleo::relogio().monotonico() + t.contas_a_cada;
      pendente = sb::novo_id_pedido();
      json pedido = json::object();
      pedido["request"] = "GetBroadcaster";
      pedido["id"] = *pendente;
      s.ws().enviar_texto(nucleo::dumps(pedido, {-1, ", ", ": ", false, false, true}));
    }
    // Waits for a short time and goes round again, so that parar and ativo are looked at even when
    // the chat is silent.
    if (!s.ws().esperar_dados(op.ao_contas ? t.pronto_contas : t.pronto)) continue;
    const auto txt_msg = s.ws().receber(t.leitura, true);
    if (!txt_msg) continue;
    auto j = sb::json_objeto(*txt_msg);
    if (!j) continue;
    // The answer travels among the chat events and is told apart by its id. It goes to ao_contas
    // and not to ao_json; a status other than "ok" is passed as no value.
    if (pendente && j->contains("id") && (*j)["id"].is_string() && (*j)["id"].get<std::string>() == *pendente) {
      pendente.reset();
      const std::string status = j->contains("status") ? nucleo::minusculas(nucleo::str_python((*j)["status"])) : "";
      try {
        op.ao_contas(status == "ok" ? sb::plataformas_conectadas(*j) : std::nullopt);
      } catch (...) {
      }
      continue;
    }
    entregar(std::move(*j));
  }
}

}  // namespace

// Runs passes until parar is set and turns their failures into states. Variables that outlive a
// pass are kept here: the growing pause, the count of timeouts and the rhythm of quick retries.
void rodar_streamerbot(const std::function<Conexao()>& conexao, const std::function<bool()>& ativo,
                       const AoJson& ao_json, const AoEstado& ao_estado,
                       const std::shared_ptr<Parar>& parar, const OpcoesStreamerbot& opcoes) {
  const Tempos& t = opcoes.tempos;
  double pausa = t.pausa_inicial;
  int tempos_esgotados = 0;
  // The last pass found a Streamer.bot of this computer down: the next one comes at once.
  bool de_novo_ja = false;
  plataforma::RitmoParLocal ritmo;
  while (!parar->definido()) {
    if (!ativo()) {
      ao_estado("desligado", "", json::object());
      de_novo_ja = false;
      parar->esperar(t.desligado);
      continue;
    }
    // Asked again on each pass, so a changed address or password takes effect at the next
    // connection.
    const Conexao cx = conexao();
    bool fora = false;
    double inscrito_em = -1.0;  // when this pass's subscription was answered; -1: it was not
    try {
      passe_streamerbot(cx, ativo, ao_json, ao_estado, *parar, opcoes, tempos_esgotados, de_novo_ja, inscrito_em);
    } catch (const sb::ErroSB& e) {
      // The first timeouts in a row still show "conectando". If TEMPOS_ANTES_DE_AVISAR were 3, the
      // third would be the first one reported as an error. A successful subscription sets the
      // count back to zero.
      if (e.codigo == "tempo" && tempos_esgotados < TEMPOS_ANTES_DE_AVISAR - 1) {
        ++tempos_esgotados;
        ao_estado("conectando", "", json::object());
      } else {
        ao_estado(estado_do_erro(e.codigo), e.texto, json::object());
      }
      fora = e.codigo == "offline";
    } catch (const std::exception&) {
      ao_estado("erro", texto_da_falha(), json::object());
    }
    // Streamer.bot on this computer, refused or dropped after it was up in this run: whatever it
    // sends during a pause is lost. Up means its subscription was answered and the link stayed a
    // while; one dropped right after its answers, one never seen up, a wrong password, a refused
    // subscription or a silent peer keep the backoff, which goes on growing.
    const double agora = nucleo::relogio().monotonico();
    // This comes before rapido is asked, so that a link that has just held counts towards a quick
    // retry. It also returns the pause to its initial length.
    if (plataforma::ligacao_firme(inscrito_em, agora)) {
      ritmo.subiu();
      pausa = t.pausa_inicial;
    }
    de_novo_ja = fora && ritmo.rapido(plataforma::host_deste_pc(cx.host), agora);
    if (de_novo_ja) {
      parar->esperar(t.pausa_local);
      continue;
    }
    // The pause used now is the old one, and the longer one serves the next failure. Starting at 2
    // with factor 2 and limit 10, the waits would be 2, 4, 8, 10, 10.
    parar->esperar(pausa);
    pausa = std::min(pausa * t.pausa_fator, t.pausa_maxima);
  }
}

// Answers whether a problem is new and should be told. The same "erro" text gives true once and
// then false, until another text or an "ok" comes between. States such as "offline" give false and
// leave the memory as it is.
bool ProblemaDito::dizer(std::string_view estado, std::string_view msg) {
  std::lock_guard g(m_);
  if (estado == "ok") {
    dito_.reset();
    return false;
  }
  if (estado != "erro" || dito_ == msg) return false;
  dito_ = std::string(msg);
  return true;
}

// Splits a WebSocket address into host, port and path. The host is lower-cased, an empty path
// becomes "/", and the query and fragment are dropped. A bad port gives falha, with an empty host
// and port 0.
EnderecoWS ler_endereco(std::string_view url_txt) {
  EnderecoWS falha{"", 0, "/"};
  std::string_view resto = url_txt;
  // The scheme, when there is one, is skipped and never examined.
  if (const auto dois = resto.find(':'); dois != std::string_view::npos && dois > 0) {
    const std::string_view esquema = resto.substr(0, dois);
    const bool valido = std::isalpha(static_cast<unsigned char>(esquema[0])) &&
                        std::all_of(esquema.begin(), esquema.end(), [](char c) {
                          return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                        });
    if (valido) resto.remove_prefix(dois + 1);
  }
  std::string_view local;
  if (resto.substr(0, 2) == "//") {
    resto.remove_prefix(2);
    // The host part ends at the first slash, question mark or hash, so an @ or a colon in the path
    // or query is not taken for part of it.
    const auto fim = resto.find_first_of("/?#");
    local = resto.substr(0, fim);
    resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim);
  }
  std::string_view caminho = resto.substr(0, resto.find_first_of("?#"));
  // Userinfo goes away as a URL reader drops it: "127.0.0.1@evil" is the host evil.
  if (const auto arroba = local.rfind('@'); arroba != std::string_view::npos) local.remove_prefix(arroba + 1);
  std::string_view host, porta;
  // An IPv6 host stands in brackets because it contains colons itself. The port is therefore
  // looked for after the closing bracket.
  if (const auto colchete = local.find('['); colchete != std::string_view::npos) {
    const auto fecha = local.find(']', colchete);
    host = local.substr(colchete + 1, fecha == std::string_view::npos ? std::string_view::npos : fecha - colchete - 1);
    if (fecha != std::string_view::npos) {
      std::string_view depois = local.substr(fecha + 1);
      if (const auto d = depois.find(':'); d != std::string_view::npos) porta = depois.substr(d + 1);
    }
  } else {
    const auto d = local.find(':');
    host = local.substr(0, d);
    if (d != std::string_view::npos) porta = local.substr(d + 1);
  }
  int numero = 0;
  if (!porta.empty()) {
    // Five digits at most, checked before std::stoi, so the conversion can neither overflow nor
    // meet a sign or letter.
    if (porta.size() > 5 || !std::all_of(porta.begin(), porta.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return falha;
    numero = std::stoi(std::string(porta));
    if (numero > 65535) return falha;
  }
  EnderecoWS e;
  e.host = nucleo::minusculas(host);
  // A port that is missing or written as 0 becomes the default.
  e.porta = numero == 0 ? 21213 : numero;
  e.caminho = caminho.empty() ? "/" : std::string(caminho);
  return e;
}

namespace {
// The objects the reader's own connection handed on in its last seconds: when the road's
// connection takes over, the same frame may come again through it, and is not handed on twice.
class VistosNaTroca {
 public:
  // Age and count both bound the queue, so a busy chat cannot make it grow and a quiet one leaves
  // no old objects to match.
  static constexpr double JANELA_S = 2.0;
  static constexpr std::size_t MAXIMO = 64;
  void anotar(const json& j) {
    const double agora = nucleo::relogio().monotonico();
    while (!q_.empty() && (agora - q_.front().first > JANELA_S || q_.size() >= MAXIMO)) q_.pop_front();
    q_.emplace_back(agora, j);
  }
  // Whether `j` came already, in the window after the change of connection that began at `troca`.
  bool repetido(const json& j, double troca) {
    if (q_.empty()) return false;
    // Past the window a repeat is a new message, so the queue is emptied and later calls return at
    // the first test.
    if (nucleo::relogio().monotonico() - troca > JANELA_S) {
      q_.clear();
      return false;
    }
    for (auto it = q_.begin(); it != q_.end(); ++it)
      if (it->second == j) {
        // The match is removed, so each noted object hides one repeat. If someone really sends the
        // same thing twice, the second still gets through.
        q_.erase(it);
        return true;
      }
    return false;
  }
  void limpar() { q_.clear(); }

 private:
  std::deque<std::pair<double, json>> q_;
};

// The live road's connection to the same address serves the reader: the objects it read, until it
// ends or the reader is no longer wanted.
// True when that connection held (it stayed up a while).
bool ler_pela_estrada(const std::string& url, const std::function<bool()>& ativo, const AoJson& ao_json,
                      const AoEstado& ao_estado, const std::shared_ptr<Parar>& parar, const Tempos& t,
                      VistosNaTroca& vistos) {
  // Listens for as long as the shared connection serves this address and opens none of its own.
  // Objects that the reader's own link already handed on are skipped for a short time after the
  // change.
  auto& quadros = quadros_tikfinity();
  auto ouvinte = quadros.ouvir();
  const double troca = nucleo::relogio().monotonico();
  ao_estado("ok", "", json::object());
  while (!parar->definido() && ativo() && quadros.ligada(url)) {
    auto j = ouvinte->proximo(t.pronto);
    if (!j || vistos.repetido(*j, troca)) continue;
    try {
      ao_json(*j);
    } catch (...) {
    }
  }
  // What is left belongs to this change of connection and must not hide messages at the next one.
  vistos.limpar();
  return plataforma::ligacao_firme(troca, nucleo::relogio().monotonico());
}
}  // namespace

// Chooses one of three ways on each pass: listen to the shared connection if it is up, report its
// state if it is still trying, or open a link of its own. The order matters, because it avoids two
// links to the same TikFinity.
void rodar_tikfinity(const std::string& url_txt, const std::function<bool()>& ativo, const AoJson& ao_json,
                     const AoEstado& ao_estado, const std::shared_ptr<Parar>& parar, const Tempos& t) {
  // One reading of the address serves both the safety check and the connection.
  const EnderecoWS end = ler_endereco(url_txt);
  auto& quadros = quadros_tikfinity();
  VistosNaTroca vistos;
  bool da_estrada = false;  // the reader came from the road's connection: it still says "ok"
  // The last pass found TikFinity down: the next one comes at once (it runs on this computer).
  bool de_novo_ja = false;
  plataforma::RitmoParLocal ritmo;
  while (!parar->definido()) {
    if (!ativo()) {
      ao_estado("desligado", "", json::object());
      da_estrada = false;
      de_novo_ja = false;
      parar->esperar(t.desligado);
      continue;
    }
    std::unique_ptr<sb::ConexaoWS> c;
    bool fora = false;
    // When this pass's own link opened (-1: it did not), for whether it held.
    double aberta_em = -1.0;
    try {
      // The host must be local and carry no surrounding blanks. This is checked on the parsed
      // host, the same value the connection receives, before either way of reading is taken.
      if (!sb::host_local(end.host) || end.host != nucleo::strip(end.host))
        throw sb::ErroSB("protocolo", "Por segurança, o programa só conversa com o TikFinity deste PC (127.0.0.1).");
      if (quadros.ligada(url_txt)) {
        if (ler_pela_estrada(url_txt, ativo, ao_json, ao_estado, parar, t, vistos)) ritmo.subiu();
        da_estrada = true;
        de_novo_ja = false;
        // Goes round at once, without a pause, because the shared connection may have ended and
        // the reader should find another way without losing messages.
        continue;
      }
      if (quadros.procurada(url_txt)) {
        // The road tries this address at its own pace and its connection serves the reader: a
        // second link would knock at an absent TikFinity as often again. Its failure is the state.
        const std::string falha = quadros.falha_da_procura();
        if (falha.empty())
          ao_estado("conectando", "", json::object());
        else
          ao_estado("offline", "TikFinity indisponível (" + falha + ")", json::object());
        da_estrada = false;
        de_novo_ja = false;
        parar->esperar(t.pausa_local);
        continue;
      }
      // Coming from the shared connection, or on a quick retry, the state is left alone until the
      // new link opens or fails.
      if (!da_estrada && !de_novo_ja) ao_estado("conectando", "", json::object());
      da_estrada = false;
      c = std::make_unique<sb::ConexaoWS>(end.host, end.porta, end.caminho, t.sessao);
      c->nomear_par("TikFinity");
      // As the live router's own client: an oversized event is dropped, the link stays.
      c->descartar_grandes(true);
      c->abrir();
      aberta_em = nucleo::relogio().monotonico();
      ao_estado("ok", "", json::object());
      // Read until the road connects to the same address; then its connection serves instead.
      while (!parar->definido() && ativo() && !quadros.ligada(url_txt)) {
        if (!c->esperar_dados(t.pronto)) continue;
        const auto msg = c->receber(t.leitura, true);
        if (!msg) continue;
        const auto j = sb::json_objeto(*msg);
        if (!j) continue;
        // Noted before it is handed on, so that a receiver that throws does not keep the object
        // from being recognised when it comes again.
        vistos.anotar(*j);
        try {
          ao_json(*j);
        } catch (...) {
        }
      }
      // The shared connection has taken over. This link is closed and the next pass starts without
      // a pause, while the noted objects are still recent enough to catch repeats.
      if (quadros.ligada(url_txt)) {
        c->fechar();
        continue;
      }
    } catch (const sb::ErroSB& e) {
      ao_estado(estado_do_erro(e.codigo), e.texto, json::object());
      fora = e.codigo == "offline";
    } catch (const std::exception&) {
      ao_estado("erro", texto_da_falha(), json::object());
    }
    // The link is declared outside the try so that it can be closed here after a failure as well;
    // it is null when the pass failed before creating one.
    if (c) c->fechar();
    const double agora = nucleo::relogio().monotonico();
    // As in the Streamer.bot loop, a link that held is recorded before the rhythm is asked for a
    // quick retry. The other pause is fixed here and does not grow.
    if (plataforma::ligacao_firme(aberta_em, agora)) ritmo.subiu();
    de_novo_ja = fora && ritmo.rapido(plataforma::host_deste_pc(end.host), agora);
    parar->esperar(de_novo_ja ? t.pausa_local : t.pausa_tikfinity);
  }
}

}  // namespace programa::chat_fontes
