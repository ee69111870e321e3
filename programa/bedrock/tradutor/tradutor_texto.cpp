// Java Edition text components as Bedrock text with section-sign codes, and Bedrock's raw text
// object. Only colour, bold and italic carry over; each styled run starts with "§r".
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

namespace {

// Viewer names reach components through placeholders and the walk recurses: deeper nesting is
// refused as a malformed line.
constexpr int PROFUNDIDADE_TEXTO = 64;
// The sign takes two bytes in UTF-8, so a whole code such as a colour is three bytes long. The
// sizes 2 and 3 used in _estilo rest on that.
constexpr std::string_view SECAO = "\xC2\xA7";  // §

const nucleo::EstiloJson& estilo_compacto() {
  static const nucleo::EstiloJson e{-1, ",", ":", false, false, true};
  return e;
}

bool codigo_de_cor(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Builds the codes of one component: its own colour if CORES lists it, otherwise the inherited
// one, then bold and italic. The colour is written first because a child finds it again in the
// first three bytes of herda. With herda "§c§l" and {"bold": false}, the result is "§c".
std::string _estilo(const json& o, const std::string& herda) {
  if (!o.is_object()) return herda;
  std::string e;
  const auto cor = o.find("color");
  if (cor != o.end() && (cor->is_array() || cor->is_object())) throw LinhaMalEscrita("cor que não é texto");
  const auto* nome = cor != o.end() && cor->is_string() ? linha_de(CORES, cor->get_ref<const std::string&>()) : nullptr;
  if (nome) {
    e += SECAO;
    e += nome->second;
  } else if (herda.size() >= 3 && std::string_view(herda).substr(0, 2) == SECAO && codigo_de_cor(herda[2])) {
    e += herda.substr(0, 3);
  }
  // Three cases per mark: a true value adds the code, a missing or null one takes it from herda,
  // and an explicit false leaves it out even when the parent has it.
  const auto marca = [&](const char* chave, std::string_view codigo) {
    const auto v = o.find(chave);
    if (v != o.end() && nucleo::verdadeiro(*v)) e += codigo;
    else if ((v == o.end() || v->is_null()) && herda.find(codigo) != std::string::npos) e += codigo;
  };
  marca("bold", "\xC2\xA7l");
  marca("italic", "\xC2\xA7o");
  return e;
}

void andar(const json& o, const std::string& herda, std::string& pedacos) {
  if (o.is_string()) {
    pedacos += herda;
    pedacos += o.get_ref<const std::string&>();
  } else if (o.is_array()) {
    if (o.empty()) return;
    // The head of a list is the parent of the rest, so its style is worked out here for them. The
    // head itself is walked with herda, since it works out its own style in that call.
    const std::string resto = o[0].is_object() ? _estilo(o[0], herda) : herda;
    andar(o[0], herda, pedacos);
    for (std::size_t i = 1; i < o.size(); ++i) andar(o[i], resto, pedacos);
  } else if (o.is_object()) {
    const std::string estilo = _estilo(o, herda);
    std::optional<json> t;
    if (const auto tx = o.find("text"); tx != o.end() && !tx->is_null()) {
      t = *tx;
    } else if (const auto tr = o.find("translate"); tr != o.end()) {
      // The key is shown, not translated.
      const auto fb = o.find("fallback");
      t = nucleo::str_python(fb != o.end() && nucleo::verdadeiro(*fb) ? *fb : *tr);
    }
    if (!t && o.contains("selector")) t = "";
    if (t && nucleo::verdadeiro(*t)) {
      // The reset clears what the previous run left on, and estilo then sets this run's codes
      // again. Text with no style, own or inherited, goes in bare.
      if (!estilo.empty() || !herda.empty()) {
        pedacos += SECAO;
        pedacos += "r";
        pedacos += estilo;
      }
      pedacos += nucleo::str_python(*t);
    }
    const auto extra = o.find("extra");
    if (extra != o.end() && nucleo::verdadeiro(*extra)) {
      if (extra->is_array()) {
        for (const auto& x : *extra) andar(x, estilo, pedacos);
      } else if (extra->is_string() || extra->is_object()) {
        andar(*extra, estilo, pedacos);  // one child written without its list
      } else {
        throw LinhaMalEscrita("extra que não é lista");
      }
    }
  }
}

std::string sem_json(std::string_view bruto) {
  std::string t = nucleo::strip(bruto);
  // The size test keeps a lone quote, which is both front and back, from being cut as a pair.
  if (nucleo::tamanho(t) >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
  return t;
}

}  // namespace

std::string json_compacto(const json& valor) { return nucleo::dumps(valor, estilo_compacto()); }

std::string texto_json(std::string_view bruto) {
  if (bruto.substr(0, 3) == "\xEF\xBB\xBF") return sem_json(bruto);  // a byte-order mark is not JSON
  json v;
  try {
    v = nucleo::ler_json_limitado(bruto, {.profundidade = PROFUNDIDADE_TEXTO});
  } catch (const nucleo::ErroJsonLimite&) {
    // A text the limited reader gave up on may still be valid JSON, and then the line is refused.
    // If it is not JSON at all, it is shown as plain text.
    if (json::accept(bruto)) throw LinhaMalEscrita("texto JSON aninhado demais");
    return sem_json(bruto);
  } catch (const nucleo::ErroJson&) {
    return sem_json(bruto);
  }
  std::string pedacos;
  andar(v, "", pedacos);
  return pedacos;
}

// Wraps plain text in Bedrock's object and lets the JSON writer do the escaping: "oi" becomes
// {"rawtext":[{"text":"oi"}]}.
std::string rawtext(std::string_view txt) {
  return json_compacto(json{{"rawtext", json::array({json{{"text", std::string(txt)}}})}});
}

}  // namespace programa::bedrock::tradutor
