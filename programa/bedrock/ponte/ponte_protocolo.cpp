/*
 * Turns raw Bedrock answers and add-on replies into typed results, and builds the lines that go
 * the other way. Answers pass through membro and texto_do_membro, which turn an absent member into
 * null or empty text, so the readers above them report "unknown" instead of throwing on a missing
 * key. dimensao_de and posicao_de both start from primeiro_alvo, which parses the JSON text nested
 * inside the answer. Tags and chat lines lose their colour codes before a pattern is applied. The
 * address half parses text to numbers first and then compares ranges; the shared state is limited
 * to constants built on first use.
 */
#include "programa/bedrock/ponte/ponte_protocolo.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"

namespace programa::bedrock {

namespace protocolo_ponte {

const nucleo::Regex& RE_COR() {
  static const nucleo::Regex re("§.");
  return re;
}
// Groups are id, state and optional extra. The extra admits no dot, which is why a version travels
// as 0_3_0, but it does admit a comma, so a separator comma right after a tag is captured with it
// and ler_tags has to trim it.
const nucleo::Regex& RE_TAG() {
  static const nucleo::Regex re(R"(vzo\.([A-Za-z0-9]+)\.([a-z_]+)(?:\.([A-Za-z0-9_,=\-]+))?)");
  return re;
}
// Same three groups as RE_TAG, but parted by single spaces, the form used in chat.
const nucleo::Regex& RE_CHAT() {
  static const nucleo::Regex re(R"(VZO ([A-Za-z0-9]+) ([a-z_]+)(?: ([A-Za-z0-9_,=\-]+))?)");
  return re;
}
// "invalid" stands twice in the game's own list; once is enough to match.
const nucleo::Regex& RE_SINTAXE() {
  static const nucleo::Regex re(
      "syntax|sintaxe|sintaxis|unknown command|comando desconhecido|desconocido|unexpected|inesperad|"
      "invalid|inválid|not a valid|não é um|no es un",
      nucleo::Regex::IGNORAR_CAIXA);
  return re;
}

// Game answers are small; these bounds only stop a hostile peer's nesting or bulk.
const nucleo::LimitesJson& LIMITES_DETALHES() {
  static const nucleo::LimitesJson l{1u << 20, 16, 1000};
  return l;
}

const nucleo::EstiloJson& ESTILO_ORDEM() {
  static const nucleo::EstiloJson e{-1, ",", ":", false, false, false};
  return e;
}

// The pointer leads into `j` and is valid only while `j` lives unchanged. Null covers both a
// missing key and a `j` that is not an object, so callers need no type check of their own first.
const json* membro(const json& j, const char* chave) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(chave);
  return it == j.end() ? nullptr : &*it;
}

}  // namespace protocolo_ponte

namespace pp = protocolo_ponte;

std::string sem_cores(std::string_view texto) { return pp::RE_COR().sub(texto, ""); }

// With "vzo.b0a10001.ok.v=0_3_0, other" the pattern captures the extra "v=0_3_0,"; trimming leaves
// "v=0_3_0". The name is rebuilt from the trimmed parts rather than taken from the whole match,
// because a name with the comma would not match the player's tag when it is removed.
std::vector<TagLida> ler_tags(std::string_view lista) {
  std::vector<TagLida> r;
  const std::string limpo = sem_cores(lista);
  for (const auto& m : pp::RE_TAG().finditer(limpo)) {
    TagLida t;
    t.resposta.id = m.grupo(1);
    t.resposta.estado = m.grupo(2);
    std::string extra = m.grupo(3);
    while (!extra.empty() && extra.back() == ',') extra.pop_back();
    t.resposta.extra = extra;
    t.nome = "vzo." + t.resposta.id + "." + t.resposta.estado + (extra.empty() ? "" : "." + extra);
    r.push_back(std::move(t));
  }
  return r;
}

std::optional<RespostaAddon> ler_linha_chat(std::string_view texto) {
  const std::string limpo = sem_cores(texto);
  auto m = pp::RE_CHAT().search(limpo);
  if (!m) return std::nullopt;
  return RespostaAddon{m->grupo(1), m->grupo(2), m->grupo(3)};
}

std::string texto_do_membro(const json& corpo, const char* chave) {
  const json* v = pp::membro(corpo, chave);
  if (!v || !nucleo::verdadeiro(*v)) return "";
  return v->is_string() ? v->get<std::string>() : nucleo::str_python(*v);
}

// A non-empty `message` wins; `properties` is consulted only when it yields no text.
std::string texto_do_evento(const json& evento) {
  const json* corpo = pp::membro(evento, "body");
  if (!corpo || !corpo->is_object()) return "";
  std::string t = texto_do_membro(*corpo, "message");
  if (!t.empty()) return t;
  const json* props = pp::membro(*corpo, "properties");
  if (!props || !props->is_object()) return "";
  return texto_do_membro(*props, "Message");
}

LeituraComando resposta_bedrock(const json& corpo) {
  LeituraComando r;
  r.texto = sem_cores(texto_do_membro(corpo, "statusMessage"));
  const json* codigo = pp::membro(corpo, "statusCode");
  // A missing or non-numeric statusCode counts as failure. Reading it as a double accepts both 0
  // and 0.0.
  r.ok = codigo && codigo->is_number() && codigo->get<double>() == 0.0;
  // Tested only on failures, so a successful answer that happens to contain a word such as
  // "invalid" is not taken for a syntax error.
  r.sintaxe = !r.ok && pp::RE_SINTAXE().encontra(r.texto);
  return r;
}

std::optional<json> primeiro_alvo(const json& corpo) {
  std::string detalhes = texto_do_membro(corpo, "details");
  // Absent details become an empty list, which the check below turns into "no target" without
  // going through the parser's error path.
  if (detalhes.empty()) detalhes = "[]";
  json lista;
  try {
    lista = nucleo::ler_json_limitado(detalhes, pp::LIMITES_DETALHES());
  } catch (const nucleo::ErroJson&) {
    return std::nullopt;
  }
  if (!lista.is_array() || lista.empty() || !lista[0].is_object()) return std::nullopt;
  return lista[0];
}

std::string dimensao_de(const json& corpo) {
  auto alvo = primeiro_alvo(corpo);
  if (!alvo) return "";
  const json* d = pp::membro(*alvo, "dimension");
  // Zero is a real dimension here, so only null and empty text count as missing.
  if (!d || d->is_null() || (d->is_string() && d->get_ref<const std::string&>().empty())) return "";
  // A list or an object there is not a dimension the game sends: read as unknown.
  if (d->is_structured()) return "";
  if (d->is_number()) {
    const double n = d->get<double>();
    if (n == 0.0) return "overworld";
    if (n == 1.0) return "nether";
    if (n == 2.0) return "the_end";
  }
  return d->is_string() ? d->get<std::string>() : nucleo::str_python(*d);
}

// All or nothing: one axis that is missing, not a number or not finite discards the whole
// position, so a caller never sees a partly filled array.
std::optional<std::array<double, 3>> posicao_de(const json& corpo) {
  auto alvo = primeiro_alvo(corpo);
  if (!alvo) return std::nullopt;
  const json* p = pp::membro(*alvo, "position");
  if (!p || !p->is_object()) return std::nullopt;
  std::array<double, 3> r{};
  const char* eixos[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    const json* v = pp::membro(*p, eixos[i]);
    if (!v || !v->is_number() || !std::isfinite(v->get<double>())) return std::nullopt;
    r[i] = v->get<double>();
  }
  return r;
}

// An empty name becomes "Jogador", so the sentence keeps its subject: a living unnamed player
// gives "Jogador has the following entity data: 20.0f".
std::string resposta_vida(const std::string& nome, bool vivo) {
  return (nome.empty() ? "Jogador" : nome) + " has the following entity data: " + (vivo ? "20.0" : "0.0") + "f";
}

std::string resposta_posicao(const std::string& nome, const std::array<double, 3>& p) {
  return (nome.empty() ? "Jogador" : nome) + " has the following entity data: [" + nucleo::repr_real(p[0]) +
         "d, " + nucleo::repr_real(p[1]) + "d, " + nucleo::repr_real(p[2]) + "d]";
}

std::vector<std::pair<std::string, std::string>> ler_pares(std::string_view extra) {
  std::vector<std::pair<std::string, std::string>> r;
  std::size_t i = 0;
  // `<=` lets the last piece be handled even when it is empty. After it, `i` becomes size + 1 and
  // the loop ends; `i` equal to the size is still a legal start for find and substr.
  while (i <= extra.size()) {
    std::size_t fim = extra.find(',', i);
    if (fim == std::string_view::npos) fim = extra.size();
    const std::string_view peca = extra.substr(i, fim - i);
    // Split at the first "=", so "k=a=b" gives the value "a=b". A piece without "=" is dropped.
    if (const auto igual = peca.find('='); igual != std::string_view::npos) {
      std::string chave(peca.substr(0, igual)), valor(peca.substr(igual + 1));
      bool trocou = false;
      // A repeated key keeps its first place and takes the new value: "a=1,b=2,a=3" gives a=3,
      // then b=2.
      for (auto& [k, v] : r)
        if (k == chave) {
          v = valor;
          trocou = true;
        }
      if (!trocou) r.emplace_back(std::move(chave), std::move(valor));
    }
    i = fim + 1;
  }
  return r;
}

std::string valor_do_par(std::string_view extra, std::string_view chave) {
  for (const auto& [k, v] : ler_pares(extra))
    if (k == chave) return v;
  return "";
}

std::string versao_do_ping(std::string_view extra) {
  if (extra.substr(0, 2) != "v=") return "";
  std::string v(extra.substr(2));
  for (char& c : v)
    if (c == '_') c = '.';
  return v;
}

std::string linha_ordem(std::string_view op, std::string_view id, const json& dados) {
  json ordem = json::object();
  ordem["i"] = std::string(id);
  // A null `dados`, such as a default-made json, adds nothing and the order carries only "i".
  if (dados.is_object())
    for (auto it = dados.begin(); it != dados.end(); ++it) ordem[it.key()] = it.value();
  return "scriptevent vantiro:" + std::string(op) + " " + nucleo::dumps(ordem, pp::ESTILO_ORDEM());
}

json chaves_jaula(double segundos, std::string_view quem, std::string_view presente) {
  json k = json::object();
  k["s"] = nucleo::arredondar(segundos);
  k["q"] = nucleo::cortar(quem, 24);
  k["p"] = nucleo::cortar(presente, 24);
  return k;
}

// Names from ler_tags hold neither quotes nor spaces, since RE_TAG admits none, so they fit
// between the quotes as they are.
std::string comando_remover_tag(std::string_view nome) { return "tag @s remove \"" + std::string(nome) + "\""; }

// The masks keep the text at exactly 8 characters, well inside the buffer: time 161 and counter 1
// give "b0a10001". Both parts wrap, so counter 65536 reads 0000 again.
std::string formatar_id(std::uint32_t tempo, std::uint32_t contador) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "b%03x%04x", static_cast<unsigned>(tempo & 0xfff),
                static_cast<unsigned>(contador & 0xffff));
  return buf;
}

namespace protocolo_ponte {

// Dotted decimal: four parts of 1 to 3 digits, 0..255, no leading zeros.
std::optional<std::uint32_t> ler_ipv4(std::string_view s) {
  std::uint32_t r = 0;
  int partes = 0;
  std::size_t i = 0;
  while (partes < 4) {
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    const std::size_t n = j - i;
    // The three-digit limit also keeps `v` at 999 or less, so the sum below cannot overflow.
    if (n == 0 || n > 3 || (n > 1 && s[i] == '0')) return std::nullopt;
    unsigned v = 0;
    for (std::size_t k = i; k < j; ++k) v = v * 10 + static_cast<unsigned>(s[k] - '0');
    if (v > 255) return std::nullopt;
    r = (r << 8) | v;
    ++partes;
    if (partes < 4) {
      if (j >= s.size() || s[j] != '.') return std::nullopt;
      i = j + 1;
    } else if (j != s.size()) {
      return std::nullopt;
    }
  }
  return r;
}

// An IPv6 address in text form (hex groups, one "::", an IPv4 tail, a "%scope"): its 16 bytes.
std::optional<std::array<std::uint8_t, 16>> ler_ipv6(std::string_view s) {
  if (const auto pct = s.find('%'); pct != std::string_view::npos) {
    if (pct + 1 == s.size()) return std::nullopt;
    s = s.substr(0, pct);
  }
  if (s.size() > 45) return std::nullopt;
  // Groups before "::" go to `antes`, those after it to `depois`; `alvo` points at the list being
  // filled and switches once, at the "::".
  std::vector<std::uint16_t> antes, depois;
  bool duplo = false;
  std::vector<std::uint16_t>* alvo = &antes;
  std::size_t i = 0;
  if (s.substr(0, 2) == "::") {
    duplo = true;
    alvo = &depois;
    i = 2;
  } else if (!s.empty() && s[0] == ':') {
    return std::nullopt;
  }
  bool tem_ipv4 = false;
  while (i < s.size()) {
    std::size_t j = s.find(':', i);
    std::string_view peca = s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (peca.find('.') != std::string_view::npos) {
      // An IPv4 tail is accepted only as the last piece, where it fills two 16-bit groups.
      if (j != std::string_view::npos) return std::nullopt;
      auto v4 = ler_ipv4(peca);
      if (!v4) return std::nullopt;
      alvo->push_back(static_cast<std::uint16_t>(*v4 >> 16));
      alvo->push_back(static_cast<std::uint16_t>(*v4 & 0xffff));
      tem_ipv4 = true;
      break;
    }
    if (peca.empty() || peca.size() > 4) return std::nullopt;
    std::uint16_t v = 0;
    for (char c : peca) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::nullopt;
      v = static_cast<std::uint16_t>(v * 16 + d);
    }
    alvo->push_back(v);
    if (j == std::string_view::npos) break;
    if (j + 1 < s.size() && s[j + 1] == ':') {
      // A second "::" would leave the number of zeros in each gap undecided.
      if (duplo) return std::nullopt;
      duplo = true;
      alvo = &depois;
      i = j + 2;
    } else {
      // A single colon at the end is refused, while "1::" took the branch above and is accepted.
      if (j + 1 == s.size()) return std::nullopt;
      i = j + 1;
    }
  }
  (void)tem_ipv4;
  const std::size_t n = antes.size() + depois.size();
  // "::" must stand for at least one zero group, so at most 7 are written beside it; without it
  // exactly 8 are needed.
  if (duplo ? n > 7 : n != 8) return std::nullopt;
  std::array<std::uint16_t, 8> g{};
  for (std::size_t k = 0; k < antes.size(); ++k) g[k] = antes[k];
  // The later groups are aligned to the end and the gap stays zero: "fe80::1" puts fe80 in g[0]
  // and 1 in g[7].
  for (std::size_t k = 0; k < depois.size(); ++k) g[8 - depois.size() + k] = depois[k];
  std::array<std::uint8_t, 16> r{};
  for (int k = 0; k < 8; ++k) {
    r[2 * k] = static_cast<std::uint8_t>(g[k] >> 8);
    r[2 * k + 1] = static_cast<std::uint8_t>(g[k] & 0xff);
  }
  return r;
}

// An IPv4 range: the first `bits` bits of `base`, counted from the top, are the ones compared.
struct Rede {
  std::uint32_t base;
  int bits;
};
// The IANA special-purpose ranges that are not reachable from the internet, as Python's
// `ipaddress` lists them for `is_private`.
constexpr Rede PRIVADAS[] = {
    {0x00000000u, 8},  {0x0A000000u, 8},  {0x7F000000u, 8},  {0xA9FE0000u, 16}, {0xAC100000u, 12},
    {0xC0000000u, 29}, {0xC00000AAu, 31}, {0xC0000200u, 24}, {0xC0A80000u, 16}, {0xC6120000u, 15},
    {0xC6336400u, 24}, {0xCB007100u, 24}, {0xF0000000u, 4},  {0xFFFFFFFFu, 32},
};
constexpr Rede LINK_LOCAL{0xA9FE0000u, 16};

bool dentro(std::uint32_t ip, const Rede& r) {
  // Zero bits needs its own case because shifting a 32-bit value by 32 is undefined in C++. With
  // 16 bits the mask is 0xFFFF0000.
  const std::uint32_t mascara = r.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - r.bits);
  return (ip & mascara) == (r.base & mascara);
}

}  // namespace protocolo_ponte

bool ip_de_casa(std::string_view ip) {
  if (auto v4 = pp::ler_ipv4(ip)) {
    // Must come before the loop: PRIVADAS holds this same range and would answer true.
    if (pp::dentro(*v4, pp::LINK_LOCAL)) return false;
    for (const auto& r : pp::PRIVADAS)
      if (pp::dentro(*v4, r)) return true;
    return false;
  }
  if (ip.find(':') == std::string_view::npos) return false;
  auto v6 = pp::ler_ipv6(ip);
  if (!v6) return false;
  for (int k = 0; k < 15; ++k)
    if ((*v6)[k] != 0) return false;
  // Only ::1 passes; "::" has a last byte of 0, and an IPv4-mapped address fails in the loop
  // above.
  return (*v6)[15] == 1;
}

std::string codigo_do_caminho(std::string_view caminho) {
  while (!caminho.empty() && caminho.front() == '/') caminho.remove_prefix(1);
  while (!caminho.empty() && caminho.back() == '/') caminho.remove_suffix(1);
  // Without a "?" find gives npos, and substr then keeps the whole text.
  caminho = caminho.substr(0, caminho.find('?'));
  std::string r(caminho);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Capitals are refused, so a code taken from a path goes through codigo_do_caminho first.
bool codigo_valido(std::string_view c) {
  if (c.size() < 4 || c.size() > 12) return false;
  for (char x : c)
    if (!((x >= 'a' && x <= 'z') || (x >= '0' && x <= '9'))) return false;
  return true;
}

}  // namespace programa::bedrock
