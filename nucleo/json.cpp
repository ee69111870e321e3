#include "nucleo/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace nucleo {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void escape_hex(std::string& s, char prefixo, char32_t v, int digitos) {
    s.push_back('\\');
    s.push_back(prefixo);
    for (int k = digitos - 1; k >= 0; --k) s.push_back(HEX[(v >> (4 * k)) & 0xF]);
}

// Bytes that go out as they are: printable ASCII other than the quote and the backslash.
constexpr bool simples(unsigned char b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

void escrever_string(std::string& saida, std::string_view texto, bool ascii) {
    saida.push_back('"');
    std::size_t i = 0;
    const std::size_t n = texto.size();
    while (i < n) {
        // A run of plain bytes in one append: most texts are nothing else.
        std::size_t j = i;
        while (j < n && simples(static_cast<unsigned char>(texto[j]))) ++j;
        if (j > i) {
            saida.append(texto.data() + i, j - i);
            i = j;
            if (i == n) break;
        }
        const std::size_t inicio = i;
        bool valido = true;
        const char32_t c = ler_cp(texto, i, valido);
        switch (c) {
            case '"': saida += "\\\""; continue;
            case '\\': saida += "\\\\"; continue;
            case '\n': saida += "\\n"; continue;
            case '\r': saida += "\\r"; continue;
            case '\t': saida += "\\t"; continue;
            case '\b': saida += "\\b"; continue;
            case '\f': saida += "\\f"; continue;
            default: break;
        }
        if (c < 0x20) {
            escape_hex(saida, 'u', c, 4);
        } else if (ascii && c >= 0x7F) {
            if (c >= 0x10000) {
                const char32_t v = c - 0x10000;
                escape_hex(saida, 'u', 0xD800 | (v >> 10), 4);
                escape_hex(saida, 'u', 0xDC00 | (v & 0x3FF), 4);
            } else {
                escape_hex(saida, 'u', c, 4);
            }
        } else if (valido) {
            saida.append(texto.data() + inicio, i - inicio);  // a valid sequence is its own encoding
        } else {
            anexar_utf8(saida, c);
        }
    }
    saida.push_back('"');
}

struct Escritor {
    const EstiloJson& e;
    std::string& saida;

    void quebra(int nivel) {
        if (e.indentacao < 0) return;
        saida.push_back('\n');
        saida.append(static_cast<std::size_t>(e.indentacao * nivel), ' ');
    }

    void real(double d) {
        if (std::isfinite(d)) {
            anexar_repr_real(saida, d);
            return;
        }
        if (!e.permitir_nan) throw ErroJson("Out of range float values are not JSON compliant: " + repr_real(d));
        saida += std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
    }

    void valor(const json& v, int nivel) {
        using T = json::value_t;
        switch (v.type()) {
            case T::null:
            case T::discarded:
                saida += "null";
                return;
            case T::boolean:
                saida += v.get<bool>() ? "true" : "false";
                return;
            case T::number_integer: {
                char b[24];
                const auto r = std::to_chars(b, b + sizeof b, v.get<std::int64_t>());
                saida.append(b, r.ptr);
                return;
            }
            case T::number_unsigned:
                saida += std::to_string(v.get<std::uint64_t>());
                return;
            case T::number_float:
                real(v.get<double>());
                return;
            case T::string:
                escrever_string(saida, v.get_ref<const std::string&>(), e.ascii);
                return;
            case T::binary:
                throw ErroJson("binary values are not JSON serializable");
            case T::array: {
                if (v.empty()) {
                    saida += "[]";
                    return;
                }
                saida.push_back('[');
                bool primeiro = true;
                for (const auto& item : v) {
                    if (!primeiro) saida += e.sep_item;
                    primeiro = false;
                    quebra(nivel + 1);
                    valor(item, nivel + 1);
                }
                quebra(nivel);
                saida.push_back(']');
                return;
            }
            case T::object: {
                if (v.empty()) {
                    saida += "{}";
                    return;
                }
                saida.push_back('{');
                bool primeiro = true;
                auto membro = [&](const json::const_iterator& it) {
                    if (!primeiro) saida += e.sep_item;
                    primeiro = false;
                    quebra(nivel + 1);
                    escrever_string(saida, it.key(), e.ascii);
                    saida += e.sep_chave;
                    valor(it.value(), nivel + 1);
                };
                if (e.ordenar) {
                    std::vector<json::const_iterator> itens;
                    itens.reserve(v.size());
                    for (auto it = v.begin(); it != v.end(); ++it) itens.push_back(it);
                    std::stable_sort(itens.begin(), itens.end(),
                                     [](const auto& a, const auto& b) { return a.key() < b.key(); });
                    for (const auto& it : itens) membro(it);
                } else {
                    for (auto it = v.begin(); it != v.end(); ++it) membro(it);
                }
                quebra(nivel);
                saida.push_back('}');
                return;
            }
        }
    }
};

// Bare NaN / Infinity / -Infinity and reals past the double range outside strings are swapped for
// marker strings before parsing and turned back into reals afterwards.
struct Marcas {
    std::string nan, inf, menos_inf;
};

bool trocar_nao_finitos(std::string_view texto, std::string& saida, Marcas& m) {
    bool em_string = false, achou = false;
    // A marker nobody can write ahead of time: a text can spell one with escapes the literal search
    // below does not see.
    std::string base = "nucleo-nao-finito-";
    {
        std::random_device rd;
        const std::uint64_t sorteio = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
        for (int k = 15; k >= 0; --k) base.push_back(HEX[(sorteio >> (4 * k)) & 0xF]);
    }
    while (texto.find(base) != std::string_view::npos) base += '#';
    m = {base + "-nan", base + "-inf", base + "-menos-inf"};
    saida.clear();
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (em_string) {
            saida.push_back(c);
            if (c == '\\' && i + 1 < texto.size()) {
                saida.push_back(texto[++i]);
            } else if (c == '"') {
                em_string = false;
            }
            continue;
        }
        auto tenta = [&](std::string_view palavra, const std::string& marca) {
            if (texto.substr(i, palavra.size()) != palavra) return false;
            saida += '"' + marca + '"';
            i += palavra.size() - 1;
            achou = true;
            return true;
        };
        if (c == '"') {
            em_string = true;
            saida.push_back(c);
        } else if (tenta("NaN", m.nan) || tenta("Infinity", m.inf) || tenta("-Infinity", m.menos_inf)) {
            // already written as its marker
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // A real too large for a double reads as an infinity, not as an error.
            std::size_t j = i + 1;
            while (j < texto.size() && std::strchr("0123456789.eE+-", texto[j]) && texto[j] != '\0') ++j;
            const auto numero = texto.substr(i, j - i);
            if (numero.find_first_of(".eE") != std::string_view::npos &&
                std::isinf(std::strtod(std::string(numero).c_str(), nullptr))) {
                saida += '"' + (numero[0] == '-' ? m.menos_inf : m.inf) + '"';
                achou = true;
            } else {
                saida.append(numero);
            }
            i = j - 1;
        } else {
            saida.push_back(c);
        }
    }
    return achou;
}

// False when the text holds no token trocar_nao_finitos would swap: no N or I outside strings, no
// exponent and no run of digits long enough to pass the double range. Nearly every text read is
// so, and this scan neither copies it nor allocates.
bool pode_ter_nao_finitos(std::string_view texto) {
    bool em_string = false;
    std::size_t digitos = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (em_string) {
            if (c == '\\') ++i;
            else if (c == '"') em_string = false;
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '.') {
            if (++digitos > 300) return true;
            continue;
        }
        if ((c == 'e' || c == 'E') && digitos > 0) return true;
        digitos = 0;
        if (c == '"') em_string = true;
        else if (c == 'N' || c == 'I') return true;
    }
    return false;
}

// Walked with a list of its own: the library reads a document of any depth.
void restaurar_nao_finitos(json& raiz, const Marcas& m) {
    std::vector<json*> pendentes{&raiz};
    while (!pendentes.empty()) {
        json& v = *pendentes.back();
        pendentes.pop_back();
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (s == m.nan) v = std::numeric_limits<double>::quiet_NaN();
            else if (s == m.inf) v = std::numeric_limits<double>::infinity();
            else if (s == m.menos_inf) v = -std::numeric_limits<double>::infinity();
        } else if (v.is_structured()) {
            for (auto& item : v) pendentes.push_back(&item);
        }
    }
}

// A member read into an object: a repeated key keeps its first place and takes the last value, as
// the library's own parser does, found by walking the members of a small object and through
// `indice`, made at the 16th member, in a large one.
json* por_membro(json& objeto, std::unordered_map<std::string, std::size_t>& indice, std::string&& chave, json&& v) {
    constexpr std::size_t INDICE_A_PARTIR = 16;
    using Vetor = std::vector<json::object_t::value_type>;
    auto& vetor = static_cast<Vetor&>(objeto.get_ref<json::object_t&>());
    if (indice.empty() && vetor.size() >= INDICE_A_PARTIR)
        for (std::size_t i = 0; i < vetor.size(); ++i) indice.emplace(vetor[i].first, i);
    if (indice.empty()) {
        for (auto& m : vetor)
            if (m.first == chave) {
                m.second = std::move(v);
                return &m.second;
            }
    } else if (auto it = indice.find(chave); it != indice.end()) {
        vetor[it->second].second = std::move(v);
        return &vetor[it->second].second;
    }
    if (!indice.empty()) indice.emplace(chave, vetor.size());
    vetor.emplace_back(std::move(chave), std::move(v));
    return &vetor.back().second;
}

// Builds the value the way the library's own parser does (a repeated key keeps its first place
// and takes the last value), but in linear time: an insertion-ordered object finds a key by
// walking its members, so a large object is given an index while it is read.
class Montador {
public:
    json raiz;

    bool null() { return por(json(nullptr)); }
    bool boolean(bool b) { return por(json(b)); }
    bool number_integer(json::number_integer_t n) { return por(json(n)); }
    bool number_unsigned(json::number_unsigned_t n) { return por(json(n)); }
    bool number_float(json::number_float_t n, const std::string&) { return por(json(n)); }
    bool string(std::string& t) { return por(json(std::move(t))); }
    bool binary(json::binary_t& b) { return por(json::binary(std::move(b))); }
    bool start_object(std::size_t) { return abrir(json::object()); }
    bool start_array(std::size_t) { return abrir(json::array()); }
    bool key(std::string& k) {
        chave_ = std::move(k);
        return true;
    }
    bool end_object() {
        pilha_.pop_back();
        return true;
    }
    bool end_array() {
        pilha_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (const auto* p = dynamic_cast<const json::parse_error*>(&e)) throw *p;
        throw ErroJson(std::string("JSON inválido (") + e.what() + ")");
    }

private:
    struct Aberto {
        json* valor;
        std::unordered_map<std::string, std::size_t> indice{};
    };
    std::vector<Aberto> pilha_;
    std::string chave_;

    bool abrir(json v) {
        json* p = colocar(std::move(v));
        pilha_.push_back({p});
        return true;
    }
    bool por(json v) {
        colocar(std::move(v));
        return true;
    }
    // Only the innermost open container grows, so the pointers held for the outer ones stay good.
    json* colocar(json v) {
        if (pilha_.empty()) {
            raiz = std::move(v);
            return &raiz;
        }
        Aberto& a = pilha_.back();
        if (a.valor->is_array()) {
            auto& itens = a.valor->get_ref<json::array_t&>();
            itens.push_back(std::move(v));
            return &itens.back();
        }
        return por_membro(*a.valor, a.indice, std::move(chave_), std::move(v));
    }
};

// A direct reader for the JSON that nearly every read is: well formed, not deep, numbers that fit.
// It builds the very value the library's reader builds (non-negative integers unsigned, negative
// ones signed, a repeated key in its first place with the last value) and declines anything else,
// a fault included, so the library's reader gives that text its value or its message. A peer's
// frame costs half the instructions of the library's lexer, which copies and checks each byte one
// call at a time.
class LeitorDireto {
public:
    explicit LeitorDireto(std::string_view t) : p_(t.data()), fim_(t.data() + t.size()) {}

    bool ler(json& saida) {
        // A byte-order mark is the library's to skip or refuse.
        if (p_ < fim_ && static_cast<unsigned char>(*p_) == 0xEF) return false;
        espacos();
        if (!valor(saida, 0)) return false;
        espacos();
        return p_ == fim_;
    }

private:
    static constexpr int FUNDO_MAXIMO = 128;
    static constexpr std::ptrdiff_t NUMERO_MAXIMO = 100;
    const char* p_;
    const char* fim_;

    void espacos() {
        while (p_ < fim_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool palavra(std::string_view w) {
        if (static_cast<std::size_t>(fim_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    bool valor(json& v, int fundo) {
        if (p_ == fim_) return false;
        switch (*p_) {
            case '{': return objeto(v, fundo + 1);
            case '[': return lista(v, fundo + 1);
            case '"': {
                std::string s;
                if (!texto(s)) return false;
                v = json(std::move(s));
                return true;
            }
            case 't': v = true; return palavra("true");
            case 'f': v = false; return palavra("false");
            case 'n': v = nullptr; return palavra("null");
            default: return numero(v);
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, converted as the library converts it; a value
    // past its type's range is declined.
    bool numero(json& v) {
        const char* ini = p_;
        const char* q = p_;
        const bool negativo = q < fim_ && *q == '-';
        if (negativo) ++q;
        auto digito = [&](const char* c) { return c < fim_ && *c >= '0' && *c <= '9'; };
        if (!digito(q)) return false;
        if (*q == '0') ++q;
        else
            while (digito(q)) ++q;
        bool real = false;
        if (q < fim_ && *q == '.') {
            ++q;
            if (!digito(q)) return false;
            while (digito(q)) ++q;
            real = true;
        }
        if (q < fim_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q < fim_ && (*q == '+' || *q == '-')) ++q;
            if (!digito(q)) return false;
            while (digito(q)) ++q;
            real = true;
        }
        p_ = q;
        // A long one is the library's: the standard conversion mis-reads an exponent past 2^28
        // pulled back by as many digits.
        if (q - ini > NUMERO_MAXIMO) return false;
        if (real) {
            double d = 0;
            const auto r = std::from_chars(ini, q, d);
            if (r.ec != std::errc() || r.ptr != q || !std::isfinite(d)) return false;
            v = d;
        } else if (negativo) {
            std::int64_t n = 0;
            const auto r = std::from_chars(ini, q, n);
            if (r.ec != std::errc() || r.ptr != q) return false;
            v = n;
        } else {
            std::uint64_t n = 0;
            const auto r = std::from_chars(ini, q, n);
            if (r.ec != std::errc() || r.ptr != q) return false;
            v = n;
        }
        return true;
    }

    // Past the run of plain bytes from q, eight at a time: a word goes whole when none of its bytes
    // is a control character, a quote, a backslash or 0x7F and above.
    const char* pular_simples(const char* q) const {
        constexpr std::uint64_t UNS = 0x0101010101010101ull, ALTOS = 0x8080808080808080ull;
        const auto tem_zero = [](std::uint64_t x) { return (x - UNS) & ~x & ALTOS; };
        while (fim_ - q >= 8) {
            std::uint64_t w;
            std::memcpy(&w, q, 8);
            // Bytes below 0x20 or at 0x7F and above: (w & 0x7F..) + 0x60.. keeps the high bit off only
            // for 0x20..0x7E among ASCII; a byte's own high bit counts as well.
            const std::uint64_t fora = (((w & ~ALTOS) + 0x6060606060606060ull) ^ ALTOS) |
                                       ((w & ~ALTOS) + UNS) | w;
            const std::uint64_t ruins = (fora & ALTOS) | tem_zero(w ^ (UNS * '"')) | tem_zero(w ^ (UNS * '\\'));
            if (ruins) break;
            q += 8;
        }
        while (q < fim_ && simples(static_cast<unsigned char>(*q))) ++q;
        return q;
    }

    static bool cont(unsigned char b) { return (b & 0xC0) == 0x80; }

    // One well-formed UTF-8 sequence from p_ (its first byte past ASCII), appended: the library's table.
    bool sequencia(std::string& s) {
        const auto b = [&](std::ptrdiff_t k) { return static_cast<unsigned char>(p_[k]); };
        const std::ptrdiff_t resta = fim_ - p_;
        const unsigned char c = b(0);
        std::ptrdiff_t n;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (resta < n || b(1) < lo || b(1) > hi) return false;
        for (std::ptrdiff_t k = 2; k < n; ++k)
            if (!cont(b(k))) return false;
        s.append(p_, static_cast<std::size_t>(n));
        p_ += n;
        return true;
    }

    bool hex4(unsigned& cp) {
        if (fim_ - p_ < 4) return false;
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *p_++;
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else return false;
            cp = cp * 16 + d;
        }
        return true;
    }

    // From the opening quote; p_ ends past the closing one.
    bool texto(std::string& s) {
        ++p_;
        for (;;) {
            const char* q = pular_simples(p_);
            s.append(p_, static_cast<std::size_t>(q - p_));
            p_ = q;
            if (p_ == fim_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == 0x7F) {
                s.push_back('\x7F');
                ++p_;
            } else if (c >= 0x80) {
                if (!sequencia(s)) return false;
            } else if (c == '\\') {
                if (++p_ == fim_) return false;
                const char e = *p_++;
                switch (e) {
                    case '"': s.push_back('"'); break;
                    case '\\': s.push_back('\\'); break;
                    case '/': s.push_back('/'); break;
                    case 'b': s.push_back('\b'); break;
                    case 'f': s.push_back('\f'); break;
                    case 'n': s.push_back('\n'); break;
                    case 'r': s.push_back('\r'); break;
                    case 't': s.push_back('\t'); break;
                    case 'u': {
                        unsigned cp;
                        if (!hex4(cp)) return false;
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            unsigned baixo;
                            if (fim_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                            p_ += 2;
                            if (!hex4(baixo) || baixo < 0xDC00 || baixo > 0xDFFF) return false;
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (baixo - 0xDC00);
                        }
                        anexar_utf8(s, static_cast<char32_t>(cp));
                        break;
                    }
                    default: return false;
                }
            } else {
                return false;  // a control character
            }
        }
    }

    // At an empty container's closing mark: past it.
    bool vazio(char fecha) {
        espacos();
        if (p_ == fim_ || *p_ != fecha) return false;
        ++p_;
        return true;
    }

    // After an item: past a comma, or past the closing mark with `fechou`; false at anything else.
    bool depois_do_item(char fecha, bool& fechou) {
        espacos();
        if (p_ == fim_ || (*p_ != fecha && *p_ != ',')) return false;
        fechou = *p_++ == fecha;
        return true;
    }

    bool lista(json& v, int fundo) {
        if (fundo > FUNDO_MAXIMO) return false;
        ++p_;
        v = json::array();
        auto& itens = v.get_ref<json::array_t&>();
        if (vazio(']')) return true;
        for (bool fechou = false; !fechou;) {
            espacos();
            itens.emplace_back();
            if (!valor(itens.back(), fundo) || !depois_do_item(']', fechou)) return false;
        }
        return true;
    }

    bool objeto(json& v, int fundo) {
        if (fundo > FUNDO_MAXIMO) return false;
        ++p_;
        v = json::object();
        std::unordered_map<std::string, std::size_t> indice;
        if (vazio('}')) return true;
        for (bool fechou = false; !fechou;) {
            espacos();
            std::string chave;
            if (p_ == fim_ || *p_ != '"' || !texto(chave)) return false;
            espacos();
            if (p_ == fim_ || *p_++ != ':') return false;
            espacos();
            json item;
            if (!valor(item, fundo)) return false;
            por_membro(v, indice, std::move(chave), std::move(item));
            if (!depois_do_item('}', fechou)) return false;
        }
        return true;
    }
};

json analisar_biblioteca(std::string_view texto);

json analisar(std::string_view texto) {
    json v;
    if (LeitorDireto(texto).ler(v)) return v;
    return analisar_biblioteca(texto);
}

json analisar_biblioteca(std::string_view texto) {
    try {
        Montador m;
        json::sax_parse(texto.begin(), texto.end(), &m);
        return std::move(m.raiz);
    } catch (const json::parse_error& e) {
        // The message reaches people inside Portuguese lines: where the text stops being JSON.
        const std::size_t ate = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, texto.size());
        std::size_t linha = 1, coluna = 1;
        for (std::size_t i = 0; i < ate; ++i) {
            if (texto[i] == '\n') {
                ++linha;
                coluna = 1;
            } else if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80) {
                ++coluna;
            }
        }
        if (ate >= texto.size())
            throw ErroJson("o texto acaba antes do fim do JSON (linha " + std::to_string(linha) + ", coluna " +
                           std::to_string(coluna) + ")");
        throw ErroJson("JSON inválido na linha " + std::to_string(linha) + ", coluna " + std::to_string(coluna));
    } catch (const json::exception& e) {
        std::string msg = e.what();
        if (const auto p = msg.find("] "); p != std::string::npos && msg.rfind("[json.", 0) == 0)
            msg.erase(0, p + 2);
        throw ErroJson("JSON inválido (" + msg + ")");
    }
}

void repr_em(std::string& s, const json& v) {
    using T = json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded:
            s += "None";
            return;
        case T::boolean:
            s += v.get<bool>() ? "True" : "False";
            return;
        case T::number_integer:
            s += std::to_string(v.get<std::int64_t>());
            return;
        case T::number_unsigned:
            s += std::to_string(v.get<std::uint64_t>());
            return;
        case T::number_float:
            anexar_repr_real(s, v.get<double>());
            return;
        case T::string:
            s += repr_texto(v.get_ref<const std::string&>());
            return;
        case T::binary:
            s += "b''";
            return;
        case T::array: {
            s.push_back('[');
            bool primeiro = true;
            for (const auto& item : v) {
                if (!primeiro) s += ", ";
                primeiro = false;
                repr_em(s, item);
            }
            s.push_back(']');
            return;
        }
        case T::object: {
            s.push_back('{');
            bool primeiro = true;
            for (const auto& [chave, item] : v.items()) {
                if (!primeiro) s += ", ";
                primeiro = false;
                s += repr_texto(chave);
                s += ": ";
                repr_em(s, item);
            }
            s.push_back('}');
            return;
        }
    }
}

}  // namespace

std::string repr_texto(std::string_view texto) {
    const auto t = decodificar(texto);
    const bool tem_simples = t.find(U'\'') != std::u32string::npos;
    const bool tem_duplas = t.find(U'"') != std::u32string::npos;
    const char aspas = tem_simples && !tem_duplas ? '"' : '\'';
    std::string s(1, aspas);
    for (char32_t c : t) {
        if (c == static_cast<char32_t>(aspas) || c == '\\') {
            s.push_back('\\');
            s.push_back(static_cast<char>(c));
        } else if (c == '\t') {
            s += "\\t";
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            escape_hex(s, 'x', c, 2);
        } else if (c < 0x7F || eh_imprimivel(c)) {
            anexar_utf8(s, c);
        } else if (c <= 0xFF) {
            escape_hex(s, 'x', c, 2);
        } else if (c <= 0xFFFF) {
            escape_hex(s, 'u', c, 4);
        } else {
            escape_hex(s, 'U', c, 8);
        }
    }
    s.push_back(aspas);
    return s;
}

std::string repr_python(const json& valor) {
    std::string s;
    repr_em(s, valor);
    return s;
}

std::string str_python(const json& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    return repr_python(valor);
}

std::string string_json(std::string_view texto, bool ascii) {
    std::string s;
    escrever_string(s, texto, ascii);
    return s;
}

void anexar_string_json(std::string& saida, std::string_view texto, bool ascii) { escrever_string(saida, texto, ascii); }

std::string dumps(const json& valor, const EstiloJson& estilo) {
    std::string saida;
    anexar_dumps(saida, valor, estilo);
    return saida;
}

void anexar_dumps(std::string& saida, const json& valor, const EstiloJson& estilo) {
    Escritor w{estilo, saida};
    w.valor(valor, 0);
}

namespace detalhe {
std::optional<json> ler_json_direto(std::string_view texto) {
    json v;
    if (LeitorDireto(texto).ler(v)) return v;
    return std::nullopt;
}
json ler_json_biblioteca(std::string_view texto) { return analisar_biblioteca(texto); }
}  // namespace detalhe

json ler_json(std::string_view texto) {
    if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
    // The direct reader takes no bare NaN or Infinity and no real past the double range, so what it
    // takes needs no swapping.
    if (json v; LeitorDireto(texto).ler(v)) return v;
    if (!pode_ter_nao_finitos(texto)) return analisar_biblioteca(texto);
    std::string trocado;
    Marcas m;
    if (!trocar_nao_finitos(texto, trocado, m)) return analisar_biblioteca(texto);
    json v = analisar(trocado);
    restaurar_nao_finitos(v, m);
    return v;
}

namespace {

// What the allocator hands out for a request of n bytes (its header, 16-byte steps, 32 at least).
constexpr std::size_t bloco(std::size_t n) { return std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t{15}); }
// A text longer than the string's own room (15 bytes) lives in a block of its own: as read, with
// the room it doubled into (up to twice its length); as copied, its length.
constexpr std::size_t texto_lido(std::size_t n) { return n > 15 ? bloco(2 * n + 1) : 0; }
constexpr std::size_t texto_copiado(std::size_t n) { return n > 15 ? bloco(n + 1) : 0; }
// One element of a list, one member of an object: their lists hold up to twice as many as they
// use, and while one grows, its old room lives beside the new.
constexpr std::size_t VAGA_LISTA = sizeof(json);
constexpr std::size_t VAGA_MEMBRO = sizeof(std::string) + sizeof(json);
// A list, object or text value keeps its body in a block of its own.
constexpr std::size_t CORPO_LISTA = bloco(sizeof(std::vector<json>));
constexpr std::size_t CORPO_TEXTO = bloco(sizeof(std::string));
// The reader's index of a large object, per member: a node with a copy of the key, and its
// buckets (up to two per member, three while they grow).
constexpr std::size_t INDICE_MEMBRO = bloco(sizeof(std::string) + 3 * sizeof(void*)) + 3 * sizeof(void*);
// The parser reads each text or number into a buffer of its own and keeps a second copy of it for
// its messages: twice the longest, in room grown by doubling, and while one grows its old room.
constexpr std::size_t BUFFERS_POR_BYTE = 3;
// Freeing a document moves every element into one list of its own first (the library's way of
// not recursing), which grows by doubling: up to three slots per element while it does. That
// happens once the parse's buffers are gone.
constexpr std::size_t PILHA_POR_ELEMENTO = 3 * sizeof(json);

// A text or number this long is checked here before the parser meets it: the parser copies the
// token it fails on into its message, many times over for control characters.
constexpr std::size_t TOKEN_CONFERIDO = 4096;
constexpr std::size_t MAX_NUMERO = 400;

bool hex4(std::string_view t, std::size_t i, unsigned& v) {
    if (i + 4 > t.size()) return false;
    v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const char c = t[k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
        else return false;
    }
    return true;
}

// The fault of the text's contents t[ini, fim) (between its quotes), as the parser would find it:
// escapes, control characters and UTF-8. Empty when it has none. Names the byte, never the text.
std::string falha_do_texto(std::string_view t, std::size_t ini, std::size_t fim) {
    auto em = [](const char* o, std::size_t i) {
        return std::string("JSON inválido: ") + o + " num texto (byte " + std::to_string(i + 1) + ")";
    };
    for (std::size_t i = ini; i < fim;) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == '\\') {
            if (i + 1 >= fim) return em("escape inválido", i);
            const char e = t[i + 1];
            if (e == 'u') {
                unsigned v = 0;
                if (i + 6 > fim || !hex4(t, i + 2, v)) return em("escape inválido", i);
                i += 6;
                if (v >= 0xDC00 && v <= 0xDFFF) return em("escape inválido", i - 6);
                if (v >= 0xD800 && v <= 0xDBFF) {
                    unsigned w = 0;
                    if (i + 6 > fim || t[i] != '\\' || t[i + 1] != 'u' || !hex4(t, i + 2, w) || w < 0xDC00 || w > 0xDFFF)
                        return em("escape inválido", i - 6);
                    i += 6;
                }
                continue;
            }
            if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) return em("escape inválido", i);
            i += 2;
            continue;
        }
        if (c < 0x20) return em("caractere de controle", i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // RFC 3629: the lead byte fixes how many follow and the range of the first of them.
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) n = 1;
        else if (c == 0xE0) n = 2, lo = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = 2;
        else if (c == 0xED) n = 2, hi = 0x9F;
        else if (c == 0xF0) n = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) n = 3;
        else if (c == 0xF4) n = 3, hi = 0x8F;
        else return em("UTF-8 inválido", i);
        if (i + n >= fim) return em("UTF-8 inválido", i);
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(t[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return em("UTF-8 inválido", i);
        }
        i += n + 1;
    }
    return {};
}

struct Varredura {
    std::string erro;
    std::size_t memoria = 0;
};

// One pass over the text: its fault against the limits (empty when within them) and the estimate
// of memoria_json. Stops at the first fault.
Varredura varrer(std::string_view texto, const LimitesJson& lim) {
    Varredura r;
    if (texto.size() > lim.bytes) {
        r.erro = "JSON grande demais (" + std::to_string(texto.size()) + " bytes; o limite é " +
                 std::to_string(lim.bytes) + ")";
        return r;
    }
    // One record per open container: its kind, its members (objects) or elements so far.
    struct Aberto {
        bool objeto;
        std::size_t membros = 0;
        std::size_t elementos = 0;  // the first is counted when something comes inside
    };
    std::vector<Aberto> abertos;
    abertos.reserve(16);
    bool em_texto = false, escape = false, esperando_chave = false, chave = false;
    std::size_t inicio_texto = 0, maior_texto = 0, maior_lista = 0, ultima_chave = 0, corrida = 0, elementos = 0;
    std::size_t fixa = 0;  // everything but the growing list's old room and the parser's buffer
    // Every value past a container's first follows a comma, every member's value a colon, and
    // every container counts itself: together they bound the values whatever they are.
    std::size_t valores = 1;
    auto valor_a_mais = [&] { return ++valores > lim.valores; };
    auto demais = [&] { return "JSON com valores demais (mais de " + std::to_string(lim.valores) + ")"; };
    auto memoria = [&] {
        return fixa + std::max(maior_lista + BUFFERS_POR_BYTE * maior_texto, PILHA_POR_ELEMENTO * elementos);
    };
    auto elemento = [&](Aberto& a) {
        ++a.elementos;
        const std::size_t vaga = a.objeto ? VAGA_MEMBRO : VAGA_LISTA;
        fixa += 2 * vaga;
        ++elementos;
        maior_lista = std::max(maior_lista, a.elementos * vaga);
    };
    // Something begins inside the innermost container: its first element, when it had none.
    auto conteudo = [&] {
        if (!abertos.empty() && abertos.back().elementos == 0) elemento(abertos.back());
    };
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (em_texto) {
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') {
                em_texto = false;
                // The raw length bounds the text read from it (escapes only shorten it).
                const std::size_t n = i - inicio_texto - 1;
                if (n >= TOKEN_CONFERIDO)
                    if (r.erro = falha_do_texto(texto, inicio_texto + 1, i); !r.erro.empty()) return r;
                maior_texto = std::max(maior_texto, n);
                fixa += texto_lido(n);
                if (chave) ultima_chave = n;
                else fixa += CORPO_TEXTO;
                if (memoria() > lim.memoria) break;
            }
            continue;
        }
        switch (c) {
            case '"':
                conteudo();
                em_texto = true;
                inicio_texto = i;
                chave = esperando_chave && !abertos.empty() && abertos.back().objeto;
                esperando_chave = false;
                break;
            case '{':
            case '[':
                if (static_cast<int>(abertos.size()) >= lim.profundidade) {
                    r.erro = "JSON com aninhamento fundo demais (mais de " + std::to_string(lim.profundidade) +
                             " níveis)";
                    return r;
                }
                if (valor_a_mais()) {
                    r.erro = demais();
                    return r;
                }
                conteudo();
                abertos.push_back({c == '{'});
                fixa += CORPO_LISTA;
                esperando_chave = c == '{';
                break;
            case ',':
                if (valor_a_mais()) {
                    r.erro = demais();
                    return r;
                }
                if (!abertos.empty()) {
                    elemento(abertos.back());
                    esperando_chave = abertos.back().objeto;
                }
                break;
            case '}':
            case ']':
                if (!abertos.empty()) abertos.pop_back();
                esperando_chave = false;
                break;
            case ':':
                if (valor_a_mais()) {
                    r.erro = demais();
                    return r;
                }
                if (!abertos.empty() && abertos.back().objeto) {
                    if (++abertos.back().membros > lim.chaves_objeto) {
                        r.erro = "objeto JSON com chaves demais (mais de " + std::to_string(lim.chaves_objeto) + ")";
                        return r;
                    }
                    fixa += INDICE_MEMBRO + texto_copiado(ultima_chave);
                }
                esperando_chave = false;
                break;
            case ' ':
            case '\t':
            case '\n':
            case '\r': break;
            default:
                // A number or a word: read through the same buffers as a text.
                conteudo();
                if (++corrida > maior_texto) maior_texto = corrida;
                if (corrida > MAX_NUMERO) {
                    r.erro = "JSON inválido: número longo demais (byte " + std::to_string(i + 2 - corrida) +
                             "; o máximo é " + std::to_string(MAX_NUMERO) + " caracteres)";
                    return r;
                }
                continue;
        }
        corrida = 0;
        if (memoria() > lim.memoria) break;
    }
    // A text cut short: the parser would read it to the end and copy it into its message.
    if (em_texto && memoria() <= lim.memoria) {
        r.erro = "JSON inválido: texto sem fim (começa no byte " + std::to_string(inicio_texto + 1) + ")";
        return r;
    }
    if (em_texto) maior_texto = std::max(maior_texto, texto.size() - inicio_texto);
    r.memoria = memoria();
    if (r.memoria > lim.memoria)
        r.erro = "JSON ocuparia memória demais ao ser lido (mais de " + std::to_string(lim.memoria >> 20) +
                 " MB)";
    return r;
}

}  // namespace

std::string falha_de_texto_json(std::string_view conteudo) { return falha_do_texto(conteudo, 0, conteudo.size()); }

std::string conferir_limites_json(std::string_view texto, const LimitesJson& lim) { return varrer(texto, lim).erro; }

std::size_t memoria_json(std::string_view texto) {
    LimitesJson sem;
    sem.bytes = sem.chaves_objeto = sem.valores = static_cast<std::size_t>(-1);
    sem.profundidade = std::numeric_limits<int>::max();
    return varrer(texto, sem).memoria;
}

json ler_json_limitado(std::string_view texto, const LimitesJson& lim) {
    if (auto erro = conferir_limites_json(texto, lim); !erro.empty()) throw ErroJsonLimite(erro);
    return ler_json(texto);
}

}  // namespace nucleo
