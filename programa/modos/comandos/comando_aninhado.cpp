#include "programa/modos/comandos/comando_aninhado.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "nucleo/texto.hpp"

namespace programa::comandos_logica {

// Named apart: the other pieces of this folder share one compilation unit with it.
namespace aninhado {
namespace {

// Past these the text is not read on: a person's line is far shallower.
constexpr int MAX_NIVEL = 8;
constexpr int MAX_PILHA = 64;

bool branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string minusculo(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = minuscula(c);
  return r;
}
std::string_view sem_namespace(std::string_view s) {
  if (s.starts_with("minecraft:")) s.remove_prefix(10);
  return s;
}
// A character of an unquoted SNBT word, a key or a selector's argument.
bool de_palavra(char c) { return !branco(c) && std::strchr(",:={}[]\"';", c) == nullptr; }
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
std::size_t marcas(std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), MARCA)); }

// The string written back in quote `q`.
std::string em_aspas(std::string_view s, char q) {
  std::string r(1, q);
  for (char c : s) {
    if (c == '\\' || c == q) r += '\\', r += c;
    else if (c == '\n') r += "\\n";
    else if (c == '\t') r += "\\t";
    else if (c == '\r') r += "\\r";
    else r += c;
  }
  r += q;
  return r;
}

struct Leitor {
  const std::vector<bool>& alheia;
  LeituraAninhada& r;
  const std::function<std::string(std::string)>* trocar = nullptr;
  int pilha = 0;

  void incerto(std::string motivo) {
    if (!r.incerto) r.incerto = std::move(motivo);
  }
  bool de_fora(std::size_t k) const { return k < alheia.size() && alheia[k]; }
  void formar(std::string_view s, std::size_t base, int nivel, FormaAninhada f) {
    if (nivel == 0) return;
    std::size_t k = base;
    for (char c : s)
      if (c == MARCA) {
        if (k < r.formas.size()) r.formas[k] = f;
        ++k;
      }
  }
  void no_comando(std::size_t k) {
    if (de_fora(k) && !r.marca_no_comando) r.marca_no_comando = k;
  }

  // The quoted string at t[i]: its end (after the closing quote), its text as the game decodes it.
  std::size_t string(std::string_view t, std::size_t i, std::string& dec) {
    const char q = t[i++];
    dec.clear();
    while (i < t.size()) {
      const char c = t[i++];
      if (c == q) return i;
      if (c != '\\') {
        dec += c;
        continue;
      }
      if (i >= t.size()) break;
      const char e = t[i++];
      switch (e) {
        case '\\': case '"': case '\'': case '/': dec += e; break;
        case 'n': dec += '\n'; break;
        case 't': dec += '\t'; break;
        case 'r': dec += '\r'; break;
        case 'b': dec += '\b'; break;
        case 'f': dec += '\f'; break;
        case 's': dec += ' '; break;
        case 'x': case 'u': case 'U': {
          const std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
          char32_t cp = 0;
          for (std::size_t k = 0; k < n; ++k) {
            const int h = i + k < t.size() ? hex(t[i + k]) : -1;
            if (h < 0) {
              incerto("um escape \\" + std::string(1, e) + " incompleto");
              return t.size();
            }
            cp = cp * 16 + static_cast<char32_t>(h);
          }
          i += n;
          if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || cp == 0) {
            incerto("um escape \\" + std::string(1, e) + " que não é uma letra");
            return t.size();
          }
          dec += nucleo::codificar(std::u32string(1, cp));
          break;
        }
        default:
          incerto(e == MARCA ? "uma barra invertida antes de um marcador"
                             : "um escape \\" + std::string(1, e) + " que não dá para ler com certeza");
          return t.size();
      }
    }
    incerto("uma aspa que não fecha");
    return t.size();
  }

  // A string's text that may itself be JSON or SNBT (a page, a sign's line, a name).
  std::string dado_em_texto(std::string_view t, std::size_t base, int nivel) {
    std::size_t i = 0;
    // Someone else's text first in the string would choose whether it is a component.
    for (std::size_t k = base; i < t.size() && (branco(t[i]) || t[i] == MARCA); ++i)
      if (t[i] == MARCA) {
        if (de_fora(k) && k < r.formas.size()) r.formas[k] = FormaAninhada::inicio;
        ++k;
      }
    if (i > 0 && t[i - 1] == MARCA) return std::string(t);
    if (i >= t.size() || (t[i] != '{' && t[i] != '[')) return std::string(t);
    std::string out(t.substr(0, i));
    const std::size_t f = dado(t, i, base + marcas(t.substr(0, i)), nivel, out);
    out += t.substr(f);
    return out;
  }

  struct Entrada {
    std::string chave;  // lower case, namespace kept
    std::size_t ini = 0, fim = 0;
    bool e_string = false, e_palavra = false;
    std::string dec;    // the string as decoded, or the word
    std::size_t base = 0;
  };

  // The container (`{…}` or `[…]`) at t[i], appended to `out` as rewritten: its end.
  std::size_t dado(std::string_view t, std::size_t i, std::size_t base, int nivel, std::string& out) {
    const std::size_t i0 = i;
    if (++pilha > MAX_PILHA) {
      incerto("chaves e colchetes fundos demais");
      return t.size();
    }
    std::vector<Entrada> entradas;
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> trocas;
    const auto base_em = [&](std::size_t p) { return base + marcas(t.substr(i0, p - i0)); };
    // One item at i: a string, a word or a container; fills `e` (the container is rewritten now).
    const auto item = [&](Entrada& e) {
      if (t[i] == '"' || t[i] == '\'') {
        e.ini = i;
        e.base = base_em(i);
        i = string(t, i, e.dec);
        e.fim = i;
        e.e_string = true;
      } else if (t[i] == '{' || t[i] == '[') {
        e.ini = i;
        std::string sub;
        i = dado(t, i, base_em(i), nivel, sub);
        e.fim = i;
        if (trocar && sub != t.substr(e.ini, e.fim - e.ini)) trocas.push_back({{e.ini, e.fim}, sub});
      } else {
        e.ini = i;
        e.base = base_em(i);
        while (i < t.size() && (de_palavra(t[i]) || t[i] == MARCA)) ++i;
        e.fim = i;
        e.dec = std::string(t.substr(e.ini, e.fim - e.ini));
        e.e_palavra = true;
        formar(e.dec, e.base, nivel, FormaAninhada::palavra);
      }
    };
    ++i;
    bool fechou = false;
    while (i < t.size() && !r.incerto) {
      while (i < t.size() && (branco(t[i]) || t[i] == ',' || t[i] == ';')) ++i;
      if (i >= t.size()) break;
      if (t[i] == '}' || t[i] == ']') {
        ++i;
        fechou = true;
        break;
      }
      if (t[i] == ':' || t[i] == '=') {
        ++i;
        continue;
      }
      Entrada chave;
      item(chave);
      std::size_t j = i;
      while (j < t.size() && branco(t[j])) ++j;
      if (j < t.size() && (t[j] == ':' || t[j] == '=') && (chave.e_string || chave.e_palavra)) {
        std::string nome = chave.e_string ? chave.dec : std::string(t.substr(chave.ini, chave.fim - chave.ini));
        // "minecraft:custom_name=…": a component's key with its namespace.
        if (t[j] == ':' && chave.e_palavra) {
          std::size_t k = j + 1;
          while (k < t.size() && de_palavra(t[k])) ++k;
          if (k > j + 1 && k < t.size() && t[k] == '=') {
            nome = std::string(t.substr(chave.ini, k - chave.ini));
            j = k;
          }
        }
        i = j + 1;
        while (i < t.size() && branco(t[i])) ++i;
        if (i >= t.size()) break;
        Entrada valor;
        item(valor);
        valor.chave = minusculo(nome);
        entradas.push_back(std::move(valor));
      } else if (chave.e_string || chave.e_palavra) {
        entradas.push_back(std::move(chave));
      }
      if (i == chave.ini) ++i;  // nothing read: step over it
    }
    --pilha;
    // The click actions that run or suggest a command, and a dialog's command template.
    // An action or a key someone else fills may turn out to be one of these: what it holds counts
    // as a command.
    bool clique = false, modelo = false;
    for (const Entrada& e : entradas)
      if ((e.chave == "action" || e.chave == "type") && (e.e_string || e.e_palavra)) {
        const std::string v = minusculo(e.dec);
        const std::string_view a = sem_namespace(v);
        if (a == "run_command" || a == "suggest_command" || v.find(MARCA) != std::string::npos) clique = true;
        if (a == "dynamic/run_command" || v.find(MARCA) != std::string::npos) modelo = true;
      }
    for (const Entrada& e : entradas) {
      const bool comando = sem_namespace(e.chave) == "command" || (clique && e.chave == "value") ||
                           (modelo && e.chave == "template") || e.chave.find(MARCA) != std::string::npos;
      if (sem_namespace(e.chave) == "command" && !clique) r.escreve_command = true;
      if (comando) r.tem_aninhado = true;
      if (e.e_palavra) {
        // An unquoted value is one word: a mark in it would be the whole command.
        if (comando && nivel + 1 <= MAX_NIVEL) {
          std::size_t k = e.base;
          for (char c : e.dec)
            if (c == MARCA) no_comando(k++);
        }
        continue;
      }
      if (!e.e_string) continue;
      std::string novo;
      if (comando) {
        if (nivel == 0) r.comandos.push_back(e.dec), r.bases.push_back(e.base);
        novo = this->comando(e.dec, e.base, nivel + 1);
      } else {
        formar(e.dec, e.base, nivel, FormaAninhada::texto);
        novo = dado_em_texto(e.dec, e.base, nivel);
      }
      if (trocar && novo != e.dec) trocas.push_back({{e.ini, e.fim}, em_aspas(novo, t[e.ini])});
    }
    // Left open, what it holds is still read: a `Command` in it counts, though nothing is rewritten.
    if (!fechou) {
      incerto("uma chave ou um colchete que não fecha");
      out += t.substr(i0);
      return t.size();
    }
    std::sort(trocas.begin(), trocas.end());
    std::size_t a = i0;
    for (const auto& [faixa, texto] : trocas) {
      out += t.substr(a, faixa.first - a);
      out += texto;
      a = faixa.second;
    }
    out += t.substr(a, i - a);
    return i;
  }

  // A command line: its words as the game splits them, the containers and quoted arguments in it.
  std::string comando(std::string_view t, std::size_t base, int nivel) {
    if (nivel > MAX_NIVEL) {
      incerto("comandos dentro de comandos fundos demais");
      return std::string(t);
    }
    std::string out;
    std::string palavra;          // the word so far, lower case (a quoted one as decoded)
    bool palavra_vazia = true, palavra_alheia = false, anterior_alheia = false;
    int n = 0;                    // the word's place in its command
    bool execute = false, mensagem = false, alvo_e_mensagem = false, data = false;
    // A function's macro arguments: the game splices each value raw into the function's `$` lines,
    // where it can be any part of a command, so someone else's text there is a bare word only.
    bool funcao = false;
    int caminho = 0;              // in `data`: 1 after a `Command` path, 2 after its operation, 3 after "insert", 4 after "value"
    std::size_t k = base;         // marks read so far
    const auto fim_da_palavra = [&] {
      if (palavra_vazia) return;
      std::string_view w = palavra;
      while (!w.empty() && w.front() == '/') w.remove_prefix(1);
      w = sem_namespace(w);
      const int m = n++;
      if (nivel > 0 && execute && palavra_alheia && anterior_alheia && !r.marca_no_comando)
        r.marca_no_comando = k - 1;  // a viewer's word where "run" may stand, then a viewer's command
      if (m == 0) {
        execute = w == "execute" || w == "return";
        mensagem = w == "say" || w == "me" || w == "teammsg" || w == "tm";
        alvo_e_mensagem = w == "msg" || w == "tell" || w == "w" || w == "whisper";
        data = w == "data";
        funcao = w == "function";
        caminho = 0;
      } else if (execute && w == "run") {
        n = 0;
      } else if (alvo_e_mensagem && m == 1) {
        mensagem = true;
      } else if (data) {
        std::string p;
        for (char c : w)
          if (c != '"' && c != '\'' && c != '\\') p += c;
        if (p.ends_with("command") && (p.size() == 7 || p[p.size() - 8] == '.' || p[p.size() - 8] == '}')) {
          caminho = 1;
        } else if (caminho == 1 && (w == "set" || w == "append" || w == "prepend" || w == "merge")) {
          r.escreve_command = true;
          caminho = 2;
        } else if (caminho == 1 && w == "insert") {
          r.escreve_command = true;
          caminho = 3;
        } else if (caminho == 3) {
          caminho = 2;
        } else if (caminho == 2 && w == "value") {
          caminho = 4;
        } else {
          caminho = 0;
        }
      }
      anterior_alheia = palavra_alheia;
      palavra.clear();
      palavra_vazia = true;
      palavra_alheia = false;
    };
    std::size_t i = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (mensagem) {
        if (c == MARCA) {
          formar(std::string_view(&c, 1), k, nivel, FormaAninhada::mensagem);
          ++k;
        }
        out += c;
        ++i;
        continue;
      }
      if (c == MARCA) {
        formar(std::string_view(&c, 1), k, nivel, FormaAninhada::palavra);
        if ((nivel > 0 && n == 0) || caminho == 4) no_comando(k);
        if (de_fora(k)) palavra_alheia = true;
        if (caminho == 4) r.tem_aninhado = true;
        ++k;
        palavra += '?';
        palavra_vazia = false;
        out += c;
        ++i;
      } else if (c == '{' || c == '[') {
        const std::size_t f = dado(t, i, k, nivel, out);
        const std::size_t dentro = marcas(t.substr(i, f - i));
        if (funcao)
          for (std::size_t j = k; j < k + dentro && j < r.formas.size(); ++j) r.formas[j] = FormaAninhada::palavra;
        k += dentro;
        palavra += c;
        palavra_vazia = false;
        i = f;
        if (r.incerto) {
          out += t.substr(i);
          return out;
        }
      } else if ((c == '"' || c == '\'') && palavra_vazia && n > 0) {
        std::string dec;
        const std::size_t f = string(t, i, dec);
        std::string novo;
        if (caminho == 4) {
          r.tem_aninhado = true;
          if (nivel == 0) r.comandos.push_back(dec), r.bases.push_back(k);
          novo = comando(dec, k, nivel + 1);
        } else {
          formar(dec, k, nivel, FormaAninhada::texto);
          novo = dado_em_texto(dec, k, nivel);
        }
        if (trocar && novo != dec) out += em_aspas(novo, c);
        else out += t.substr(i, f - i);
        k += marcas(t.substr(i, f - i));
        palavra += minusculo(dec);
        palavra_vazia = false;
        i = f;
      } else if (branco(c)) {
        fim_da_palavra();
        out += c;
        ++i;
      } else {
        palavra += minuscula(c);
        palavra_vazia = false;
        out += c;
        ++i;
      }
    }
    fim_da_palavra();
    if (nivel > 0 && trocar) return (*trocar)(out);
    return out;
  }
};

}  // namespace
}  // namespace aninhado

LeituraAninhada ler_aninhados(std::string_view texto, const std::vector<bool>& alheia) {
  LeituraAninhada r;
  r.formas.assign(static_cast<std::size_t>(std::count(texto.begin(), texto.end(), MARCA)), FormaAninhada::fora);
  aninhado::Leitor l{alheia, r};
  l.comando(texto, 0, 0);
  return r;
}

std::string reescrever_aninhados(std::string_view texto, const std::function<std::string(std::string)>& trocar) {
  LeituraAninhada r;
  const std::vector<bool> nenhuma;
  aninhado::Leitor l{nenhuma, r, &trocar};
  std::string novo = l.comando(texto, 0, 0);
  if (r.incerto)
    throw std::invalid_argument("o comando guardado dentro da linha não dá para ler com certeza (" + *r.incerto + ")");
  return novo;
}

}  // namespace programa::comandos_logica
