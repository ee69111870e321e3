#include "programa/atualizacao/presenca.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/atualizacao/ed25519.hpp"

namespace programa::presenca {

namespace {

constexpr std::int64_t MAIOR_I64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MENOR_I64 = std::numeric_limits<std::int64_t>::min();

bool digito_ascii(char c) { return c >= '0' && c <= '9'; }

bool hex_texto(std::string_view s, std::size_t n) {
  return s.size() == n &&
         std::all_of(s.begin(), s.end(), [](char c) { return digito_ascii(c) || (c >= 'a' && c <= 'f'); });
}

bool hex_minusculo(const json& v, std::size_t n) {
  return v.is_string() && hex_texto(v.get_ref<const std::string&>(), n);
}

// Digits from `i`, at least `min` and at most `max` of them; moves `i` past them.
bool digitos(std::string_view s, std::size_t& i, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  while (i < s.size() && digito_ascii(s[i]) && n < max) ++i, ++n;
  return n >= min && (i == s.size() || !digito_ascii(s[i]));
}

bool forma_versao(std::string_view s) {
  std::size_t i = 0;
  if (!digitos(s, i, 1, 4) || i >= s.size() || s[i++] != '.' || !digitos(s, i, 1, 3)) return false;
  if (i == s.size()) return true;
  return s[i++] == '.' && digitos(s, i, 1, 4) && i == s.size();
}

bool forma_data(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!digito_ascii(s[i])) return false;
  return true;
}

// A text of digits with a sign and white space around, held at the ends of 64 bits.
std::optional<std::int64_t> inteiro_do_texto(const std::string& bruto) {
  const std::string t = nucleo::strip(bruto);
  std::size_t i = 0;
  bool negativo = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativo = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  std::int64_t n = 0;
  bool estourou = false;
  for (; i < t.size(); ++i) {
    if (!digito_ascii(t[i])) return std::nullopt;
    const int d = t[i] - '0';
    if (!estourou && n > (MAIOR_I64 - d) / 10) estourou = true;
    if (!estourou) n = n * 10 + d;
  }
  if (estourou) return negativo ? MENOR_I64 : MAIOR_I64;
  return negativo ? -n : n;
}

// "Nothing" (missing, null, false, zero, empty) as the empty text, anything else in its text form.
std::string texto_ou_vazio(const json& v) { return nucleo::verdadeiro(v) ? nucleo::str_python(v) : std::string(); }

const json& membro(const json& objeto, const char* nome) {
  static const json nulo;
  auto it = objeto.find(nome);
  return it == objeto.end() ? nulo : *it;
}

}  // namespace

std::optional<std::int64_t> inteiro_lido(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), MAIOR_I64));
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d)) return std::nullopt;
    if (d >= 9.2e18) return MAIOR_I64;
    if (d <= -9.2e18) return MENOR_I64;
    return static_cast<std::int64_t>(d);
  }
  if (v.is_string()) return inteiro_do_texto(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::string id_anonimo(const json& identificador) {
  const std::string texto =
      identificador.is_null() ? std::string() : nucleo::str_python(identificador);
  return nucleo::hex(nucleo::sha256(std::string(PREFIXO_ID) + texto)).substr(0, 32);
}

bool id_valido(const json& v) { return hex_minusculo(v, 32); }

bool versao_valida(const json& v) { return v.is_string() && forma_versao(v.get_ref<const std::string&>()); }

std::optional<json> ult_limpo(const json& ult) {
  if (!ult.is_object()) return std::nullopt;
  const json& estado = membro(ult, "estado");
  const json& versao = membro(ult, "versao");
  auto em = [](const auto& lista, const json& v) {
    return v.is_string() && std::find(lista.begin(), lista.end(), v.get_ref<const std::string&>()) != lista.end();
  };
  if (!em(ESTADOS, estado) || !versao_valida(versao)) return std::nullopt;
  std::string erro;
  if (estado == "erro") {
    const json& e = membro(ult, "erro");
    erro = em(ERROS, e) ? e.get<std::string>() : "outro";
  }
  return json{{"estado", estado}, {"versao", versao}, {"erro", erro}};
}

json corpo_checar(const std::string& id_pc, const std::string& versao, const json& ult) {
  json corpo = {{"id", id_pc}, {"versao", versao}};
  if (auto u = ult_limpo(ult)) corpo["ult"] = std::move(*u);
  return corpo;
}

std::string _txt(const json& v, std::size_t n) {
  const std::string t = v.is_null() ? std::string() : nucleo::str_python(v);
  return nucleo::cortar(nucleo::strip(nucleo::controles_em_espaco(t)), n);
}

std::int64_t proximo_seguro(const json& v) {
  auto n = inteiro_lido(v);
  if (!n) return PROXIMO_PADRAO;
  return std::clamp(*n, PROXIMO_MIN, PROXIMO_MAX);
}

Resposta ler_resposta(const json& j) {
  Resposta r;
  if (!j.is_object()) return r;
  r.proximo = proximo_seguro(membro(j, "proximo"));
  const json& man = membro(j, "manifesto");
  const json& assinatura = membro(j, "assinatura");
  if (!man.is_object()) return r;
  if (!hex_minusculo(assinatura, 128)) {
    r.recusa = "o lacre (assinatura) da versão no servidor não confere";
    return r;
  }
  const json& versao = membro(man, "versao");
  const std::string sha = texto_ou_vazio(membro(man, "sha256"));
  const std::string zip = texto_ou_vazio(membro(man, "zip"));
  const auto bytes = inteiro_lido(membro(man, "bytes"));
  if (!bytes) return r;
  if (!versao_valida(versao) || !hex_texto(sha, 64) || !hex_minusculo(assinatura, 128) || *bytes <= 0 ||
      *bytes > MAX_BYTES_ZIP || zip != "/v1/zip/" + versao.get<std::string>())
    return r;
  std::string data = _txt(membro(man, "data"), 10);
  if (!forma_data(data)) data.clear();
  json novidades = json::array();
  if (const json& lista = membro(man, "novidades"); lista.is_array()) {
    const std::size_t n = std::min<std::size_t>(lista.size(), 25);
    for (std::size_t i = 0; i < n; ++i) {
      // Only texts and numbers make news lines; a flag, a list or a record is no line of news.
      const json& e = lista[i];
      if (!e.is_string() && !e.is_number()) continue;
      std::string t = _txt(e, 220);
      if (!t.empty()) novidades.push_back(std::move(t));
    }
  }
  r.manifesto = json{{"versao", versao},
                     {"data", data},
                     {"zip", zip},
                     {"bytes", *bytes},
                     {"sha256", sha},
                     {"titulo", _txt(membro(man, "titulo"), 120)},
                     {"novidades", std::move(novidades)},
                     {"assinatura", assinatura}};
  return r;
}

std::string texto_manifesto(const json& versao, const json& sha256, const json& tamanho) {
  const auto n = inteiro_lido(tamanho);
  if (!n) throw ManifestoInvalido("o tamanho do manifesto não é um número inteiro");
  return std::string(PREFIXO_MANIFESTO) + nucleo::str_python(versao) + "\n" +
         nucleo::minusculas(nucleo::str_python(sha256)) + "\n" + std::to_string(*n);
}

bool conferir_manifesto(std::string_view publica, const json& versao, const json& sha256, const json& tamanho,
                        const json& assinatura_hex) {
  try {
    if (publica.size() != 32 || !versao_valida(versao)) return false;
    if (!hex_texto(nucleo::str_python(sha256), 64)) return false;
    if (!hex_texto(texto_ou_vazio(assinatura_hex), 128)) return false;
    const auto n = inteiro_lido(tamanho);
    if (!n || *n <= 0 || *n > MAX_BYTES_ZIP) return false;
    const std::string assinatura = nucleo::de_hex(texto_ou_vazio(assinatura_hex));
    return ed25519::conferir(publica, texto_manifesto(versao, sha256, *n), assinatura);
  } catch (...) {
    return false;
  }
}

std::string sem_lacre(std::string_view publica, const json& man) {
  if (publica.size() != 32) return "este programa não tem a chave para conferir a assinatura";
  if (!man.is_object() || !conferir_manifesto(publica, membro(man, "versao"), membro(man, "sha256"),
                                              membro(man, "bytes"), membro(man, "assinatura")))
    return "o lacre (assinatura) da versão no servidor não confere";
  return {};
}

std::string assinar_manifesto(std::string_view segredo, const json& versao, const json& sha256, const json& tamanho) {
  const auto n = inteiro_lido(tamanho);
  if (!n) throw ManifestoInvalido("o tamanho do manifesto não é um número inteiro");
  if (!versao_valida(versao) || !hex_texto(nucleo::minusculas(nucleo::str_python(sha256)), 64) || *n <= 0)
    throw ManifestoInvalido("manifesto inválido para assinar");
  return nucleo::hex(ed25519::assinar(segredo, texto_manifesto(versao, sha256, *n)));
}

}  // namespace programa::presenca
