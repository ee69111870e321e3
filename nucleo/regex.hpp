// Regular expressions with the everyday Python-style syntax (named groups (?P<nome>...), \d \w \s \b
// on Unicode, (?i), \Z, \uXXXX, {,n}) on PCRE2 in UTF mode. A pattern is compiled once, in the
// constructor, and never throws there: an invalid pattern is a value whose erro() says why, so a
// bad pattern typed by a user is reported instead of crashing. Using an invalid pattern to match
// throws ErroRegex with that same text. A compiled Regex is cheap to copy and safe to share
// between threads.
//
//   const nucleo::Regex re("(?i)(TikFinity|Streamer\\.?bot)\\S* caiu");
//   if (!re.valido()) report(re.erro());
//   if (auto m = re.search(texto)) use(m->grupo(1));
//   nucleo::Regex("candle$").encontra("red_candle");             // -> true
//   nucleo::Regex("\\s+").sub("a  b", " ");                      // -> "a b"
//   nucleo::Regex(",").split("a,b");                              // -> {"a", "b"}
//
// Positions (inicio/fim) are byte offsets into the UTF-8 text. Searches go from left to right; an
// empty match right after another match is allowed, as in Python 3.7+ (sub("x*", "-", "abxd") gives
// "-a-b--d-"). Text that is not valid UTF-8 is searched safely; the bad bytes match nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nucleo {

struct ErroRegex : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Casamento {
public:
    // Text of group `i` (0: the whole match); empty when the group took no part in the match.
    std::string grupo(std::size_t i = 0) const;
    std::string grupo(std::string_view nome) const;
    // nullopt when the group took no part in the match (Python's None).
    std::optional<std::string> grupo_opcional(std::size_t i) const;
    bool participou(std::size_t i) const;
    std::size_t inicio(std::size_t i = 0) const;
    std::size_t fim(std::size_t i = 0) const;
    // Number of capture groups of the pattern (group 0 not counted).
    std::size_t grupos() const { return posicoes_.size() / 2 - 1; }

private:
    friend class Regex;
    static constexpr std::size_t AUSENTE = static_cast<std::size_t>(-1);
    std::shared_ptr<const std::string> texto_;
    std::vector<std::size_t> posicoes_;  // start, end per group; AUSENTE when it took no part
    std::shared_ptr<const void> codigo_;  // for group names
};

class Regex {
public:
    enum Opcao : unsigned {
        NENHUMA = 0,
        IGNORAR_CAIXA = 1u << 0,  // re.IGNORECASE
        MULTILINHA = 1u << 1,     // re.MULTILINE: ^ and $ at every line
        PONTO_TUDO = 1u << 2,     // re.DOTALL
        VERBOSO = 1u << 3,        // re.VERBOSE
    };

    explicit Regex(std::string_view padrao, unsigned opcoes = NENHUMA);

    bool valido() const { return static_cast<bool>(codigo_); }
    // Why the pattern did not compile ("missing closing parenthesis (posição 7)"); empty when valid.
    const std::string& erro() const { return erro_; }
    const std::string& padrao() const { return padrao_; }
    std::size_t grupos() const;

    // First match anywhere from byte `pos`.
    std::optional<Casamento> search(std::string_view texto, std::size_t pos = 0) const;
    // A match that starts exactly at `pos`.
    std::optional<Casamento> match(std::string_view texto, std::size_t pos = 0) const;
    // A match of the whole text.
    std::optional<Casamento> fullmatch(std::string_view texto) const;
    // search(texto).has_value(), without building the match.
    bool encontra(std::string_view texto) const;

    // Every non-overlapping match, left to right.
    std::vector<Casamento> finditer(std::string_view texto) const;
    // Whole matches when the pattern has no group, group 1 when it has one; with several groups
    // use findall_grupos. Groups that took no part give "".
    std::vector<std::string> findall(std::string_view texto) const;
    std::vector<std::vector<std::string>> findall_grupos(std::string_view texto) const;

    // Replaces the first `maximo` matches (0: all). In `modelo`, \1..\99, \g<1> and \g<nome> insert
    // a group (empty when it took no part), \n \t \r \f \v \a \b \\ the usual characters, and other
    // backslashes stay as they are; an unknown letter escape or group throws ErroRegex.
    std::string sub(std::string_view texto, std::string_view modelo, int maximo = 0) const;
    std::string sub(std::string_view texto, const std::function<std::string(const Casamento&)>& troca,
                    int maximo = 0) const;
    // Splits at the matches (at most `maximo` splits; 0: all); the groups of each match are put
    // between the split texts, nullopt for a group that took no part.
    std::vector<std::optional<std::string>> split(std::string_view texto, int maximo = 0) const;

private:
    template <typename F>
    void percorrer(std::string_view texto, int maximo, F&& f) const;
    std::optional<Casamento> casar(const std::shared_ptr<const std::string>& texto, std::size_t pos,
                                   unsigned opcoes_pcre) const;
    void exigir_valido() const;

    std::string padrao_;
    std::string erro_;
    std::shared_ptr<const void> codigo_;
};

}  // namespace nucleo
