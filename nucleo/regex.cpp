#include "nucleo/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>

namespace nucleo {

namespace {

const pcre2_code* cod(const std::shared_ptr<const void>& c) { return static_cast<const pcre2_code*>(c.get()); }

bool eh_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Python spellings PCRE2 reads differently: \Z (end of text only), \uXXXX and \UXXXXXXXX, and the
// quantifier {,n}.
std::string traduzir(std::string_view p) {
    std::string r;
    r.reserve(p.size() + 8);
    bool em_classe = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char e = p[i + 1];
            const std::size_t digitos = e == 'u' ? 4 : e == 'U' ? 8 : 0;
            if (digitos && i + 2 + digitos <= p.size()) {
                const auto hex = p.substr(i + 2, digitos);
                bool ok = true;
                for (char h : hex) ok = ok && eh_hex(h);
                if (ok) {
                    r += "\\x{";
                    r += hex;
                    r += '}';
                    i += 1 + digitos;
                    continue;
                }
            }
            if (e == 'Z' && !em_classe) {
                r += "\\z";
            } else {
                r.push_back(c);
                r.push_back(e);
            }
            ++i;
            continue;
        }
        if (em_classe) {
            if (c == ']') em_classe = false;
            r.push_back(c);
            continue;
        }
        if (c == '[') {
            em_classe = true;
            r.push_back(c);
            // A ']' right after '[' or '[^' is a literal member.
            if (i + 1 < p.size() && p[i + 1] == '^') r.push_back(p[++i]);
            if (i + 1 < p.size() && p[i + 1] == ']') r.push_back(p[++i]);
            continue;
        }
        if (c == '{' && i + 1 < p.size() && p[i + 1] == ',') {
            std::size_t j = i + 2;
            while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j]))) ++j;
            if (j > i + 2 && j < p.size() && p[j] == '}') {
                r += "{0";
                continue;  // the ",n}" is copied by the next turns
            }
        }
        r.push_back(c);
    }
    return r;
}

struct DadosDeCasamento {
    pcre2_match_data* md;
    explicit DadosDeCasamento(const pcre2_code* c) : md(pcre2_match_data_create_from_pattern(c, nullptr)) {
        if (!md) throw std::bad_alloc();
    }
    ~DadosDeCasamento() { pcre2_match_data_free(md); }
    DadosDeCasamento(const DadosDeCasamento&) = delete;
    DadosDeCasamento& operator=(const DadosDeCasamento&) = delete;
};

std::string mensagem_pcre(int codigo) {
    PCRE2_UCHAR buf[256];
    const int n = pcre2_get_error_message(codigo, buf, sizeof buf);
    return n < 0 ? "erro " + std::to_string(codigo) : std::string(reinterpret_cast<const char*>(buf));
}

}  // namespace

// --- Casamento -----------------------------------------------------------------------------------

bool Casamento::participou(std::size_t i) const {
    return 2 * i + 1 < posicoes_.size() && posicoes_[2 * i] != AUSENTE;
}

std::size_t Casamento::inicio(std::size_t i) const { return 2 * i < posicoes_.size() ? posicoes_[2 * i] : AUSENTE; }

std::size_t Casamento::fim(std::size_t i) const {
    return 2 * i + 1 < posicoes_.size() ? posicoes_[2 * i + 1] : AUSENTE;
}

std::optional<std::string> Casamento::grupo_opcional(std::size_t i) const {
    if (2 * i + 1 >= posicoes_.size()) throw ErroRegex("no such group: " + std::to_string(i));
    if (!participou(i)) return std::nullopt;
    return texto_->substr(posicoes_[2 * i], posicoes_[2 * i + 1] - posicoes_[2 * i]);
}

std::string Casamento::grupo(std::size_t i) const { return grupo_opcional(i).value_or(std::string()); }

std::string Casamento::grupo(std::string_view nome) const {
    const std::string n(nome);
    const int k = pcre2_substring_number_from_name(cod(codigo_), reinterpret_cast<PCRE2_SPTR>(n.c_str()));
    if (k < 0) throw ErroRegex("no such group: " + n);
    return grupo(static_cast<std::size_t>(k));
}

// --- Regex ---------------------------------------------------------------------------------------

Regex::Regex(std::string_view padrao, unsigned opcoes) : padrao_(padrao) {
    uint32_t op = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (opcoes & IGNORAR_CAIXA) op |= PCRE2_CASELESS;
    if (opcoes & MULTILINHA) op |= PCRE2_MULTILINE;
    if (opcoes & PONTO_TUDO) op |= PCRE2_DOTALL;
    if (opcoes & VERBOSO) op |= PCRE2_EXTENDED;
    const std::string traduzido = traduzir(padrao);
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    if (ctx) pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
    int codigo_erro = 0;
    PCRE2_SIZE posicao = 0;
    pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(traduzido.data()), traduzido.size(), op,
                                  &codigo_erro, &posicao, ctx);
    pcre2_compile_context_free(ctx);
    if (!c) {
        erro_ = mensagem_pcre(codigo_erro) + " (posição " + std::to_string(posicao) + ")";
        return;
    }
    // The JIT is only a speed-up: without it (unsupported machine, no executable memory) the
    // interpreter runs the same pattern.
    pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
    codigo_ = std::shared_ptr<const void>(c, [](const void* p) {
        pcre2_code_free(static_cast<pcre2_code*>(const_cast<void*>(p)));
    });
}

void Regex::exigir_valido() const {
    if (!codigo_) throw ErroRegex("expressão inválida '" + padrao_ + "': " + erro_);
}

std::size_t Regex::grupos() const {
    exigir_valido();
    uint32_t n = 0;
    pcre2_pattern_info(cod(codigo_), PCRE2_INFO_CAPTURECOUNT, &n);
    return n;
}

std::optional<Casamento> Regex::casar(const std::shared_ptr<const std::string>& texto, std::size_t pos,
                                      unsigned opcoes_pcre) const {
    exigir_valido();
    if (pos > texto->size()) return std::nullopt;
    DadosDeCasamento d(cod(codigo_));
    const int rc = pcre2_match(cod(codigo_), reinterpret_cast<PCRE2_SPTR>(texto->data()), texto->size(), pos,
                               opcoes_pcre, d.md, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw ErroRegex("falha ao aplicar '" + padrao_ + "': " + mensagem_pcre(rc));
    const uint32_t pares = pcre2_get_ovector_count(d.md);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d.md);
    Casamento m;
    m.texto_ = texto;
    m.codigo_ = codigo_;
    const std::size_t n = grupos() + 1;
    m.posicoes_.assign(2 * n, Casamento::AUSENTE);
    for (std::size_t i = 0; i < n && i < pares; ++i) {
        if (i < static_cast<std::size_t>(rc) && ov[2 * i] != PCRE2_UNSET) {
            m.posicoes_[2 * i] = ov[2 * i];
            m.posicoes_[2 * i + 1] = ov[2 * i + 1];
        }
    }
    return m;
}

std::optional<Casamento> Regex::search(std::string_view texto, std::size_t pos) const {
    return casar(std::make_shared<const std::string>(texto), pos, 0);
}

std::optional<Casamento> Regex::match(std::string_view texto, std::size_t pos) const {
    return casar(std::make_shared<const std::string>(texto), pos, PCRE2_ANCHORED);
}

std::optional<Casamento> Regex::fullmatch(std::string_view texto) const {
    return casar(std::make_shared<const std::string>(texto), 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

bool Regex::encontra(std::string_view texto) const {
    exigir_valido();
    // Only whether it matches: one pair is room enough (a match with more groups returns 0), and
    // the data is kept per thread instead of made for every call, as the block rules ask some
    // fifty of these for each requested block.
    struct DadosDoThread {
        pcre2_match_data* md = pcre2_match_data_create(1, nullptr);
        ~DadosDoThread() { pcre2_match_data_free(md); }
    };
    thread_local DadosDoThread d;
    if (!d.md) throw std::bad_alloc();
    const int rc = pcre2_match(cod(codigo_), reinterpret_cast<PCRE2_SPTR>(texto.data()), texto.size(), 0, 0,
                               d.md, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw ErroRegex("falha ao aplicar '" + padrao_ + "': " + mensagem_pcre(rc));
    return true;
}

template <typename F>
void Regex::percorrer(std::string_view texto, int maximo, F&& f) const {
    const auto t = std::make_shared<const std::string>(texto);
    std::size_t pos = 0;
    bool depois_de_vazio = false;
    int feitos = 0;
    while (pos <= t->size() && (maximo <= 0 || feitos < maximo)) {
        // After an empty match the next one may not be empty at the same place.
        auto m = casar(t, pos, depois_de_vazio ? PCRE2_NOTEMPTY_ATSTART : 0);
        if (!m) break;
        pos = m->fim();
        depois_de_vazio = m->inicio() == m->fim();
        ++feitos;
        f(std::move(*m));
    }
}

std::vector<Casamento> Regex::finditer(std::string_view texto) const {
    std::vector<Casamento> r;
    percorrer(texto, 0, [&](Casamento&& m) { r.push_back(std::move(m)); });
    return r;
}

std::vector<std::string> Regex::findall(std::string_view texto) const {
    const std::size_t g = grupos() == 1 ? 1 : 0;
    std::vector<std::string> r;
    percorrer(texto, 0, [&](Casamento&& m) { r.push_back(m.grupo(g)); });
    return r;
}

std::vector<std::vector<std::string>> Regex::findall_grupos(std::string_view texto) const {
    std::vector<std::vector<std::string>> r;
    percorrer(texto, 0, [&](Casamento&& m) {
        std::vector<std::string> linha;
        for (std::size_t i = 1; i <= m.grupos(); ++i) linha.push_back(m.grupo(i));
        r.push_back(std::move(linha));
    });
    return r;
}

std::string Regex::sub(std::string_view texto, const std::function<std::string(const Casamento&)>& troca,
                       int maximo) const {
    std::string r;
    std::size_t ultimo = 0;
    percorrer(texto, maximo, [&](Casamento&& m) {
        r.append(texto.substr(ultimo, m.inicio() - ultimo));
        r += troca(m);
        ultimo = m.fim();
    });
    r.append(texto.substr(ultimo));
    return r;
}

std::string Regex::sub(std::string_view texto, std::string_view modelo, int maximo) const {
    // The template is read once into literal runs and group numbers.
    struct Peca {
        std::string literal;
        int grupo = -1;
    };
    std::vector<Peca> pecas;
    const std::size_t n_grupos = grupos();
    auto literal = [&](std::string_view s) {
        if (pecas.empty() || pecas.back().grupo >= 0) pecas.push_back({});
        pecas.back().literal += s;
    };
    auto ref = [&](std::size_t g) {
        if (g > n_grupos) throw ErroRegex("invalid group reference " + std::to_string(g));
        pecas.push_back({{}, static_cast<int>(g)});
    };
    for (std::size_t i = 0; i < modelo.size(); ++i) {
        const char c = modelo[i];
        if (c != '\\' || i + 1 >= modelo.size()) {
            literal(std::string_view(&modelo[i], 1));
            continue;
        }
        const char e = modelo[++i];
        if (std::isdigit(static_cast<unsigned char>(e)) && e != '0') {
            std::size_t g = static_cast<std::size_t>(e - '0');
            if (i + 1 < modelo.size() && std::isdigit(static_cast<unsigned char>(modelo[i + 1])))
                g = g * 10 + static_cast<std::size_t>(modelo[++i] - '0');
            ref(g);
        } else if (e == 'g') {
            const auto fecha = modelo.find('>', i);
            if (i + 1 >= modelo.size() || modelo[i + 1] != '<' || fecha == std::string_view::npos)
                throw ErroRegex("missing group name");
            const std::string nome(modelo.substr(i + 2, fecha - i - 2));
            i = fecha;
            if (!nome.empty() && std::all_of(nome.begin(), nome.end(), [](char d) {
                    return std::isdigit(static_cast<unsigned char>(d)) != 0;
                })) {
                ref(std::stoul(nome));
            } else {
                const int k = pcre2_substring_number_from_name(cod(codigo_), reinterpret_cast<PCRE2_SPTR>(nome.c_str()));
                if (k < 0) throw ErroRegex("unknown group name '" + nome + "'");
                ref(static_cast<std::size_t>(k));
            }
        } else {
            switch (e) {
                case 'n': literal("\n"); break;
                case 't': literal("\t"); break;
                case 'r': literal("\r"); break;
                case 'f': literal("\f"); break;
                case 'v': literal("\v"); break;
                case 'a': literal("\a"); break;
                case 'b': literal("\b"); break;
                case '0': literal(std::string_view("\0", 1)); break;
                case '\\': literal("\\"); break;
                default:
                    if (std::isalpha(static_cast<unsigned char>(e)))
                        throw ErroRegex(std::string("bad escape \\") + e);
                    literal(std::string("\\") + e);
            }
        }
    }
    return sub(
        texto,
        [&](const Casamento& m) {
            std::string s;
            for (const auto& p : pecas) s += p.grupo >= 0 ? m.grupo(static_cast<std::size_t>(p.grupo)) : p.literal;
            return s;
        },
        maximo);
}

std::vector<std::optional<std::string>> Regex::split(std::string_view texto, int maximo) const {
    std::vector<std::optional<std::string>> r;
    std::size_t ultimo = 0;
    percorrer(texto, maximo, [&](Casamento&& m) {
        r.emplace_back(std::string(texto.substr(ultimo, m.inicio() - ultimo)));
        for (std::size_t i = 1; i <= m.grupos(); ++i) r.push_back(m.grupo_opcional(i));
        ultimo = m.fim();
    });
    r.emplace_back(std::string(texto.substr(ultimo)));
    return r;
}

}  // namespace nucleo
