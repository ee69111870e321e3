// Fuzzy matching of what viewers type against known names: a faithful port of difflib's
// SequenceMatcher (no junk function; the popular-element heuristic on) and get_close_matches,
// working on code points. Same scores, same matches, same order (best score first, equal scores
// by the name, greater first).
//
//   nucleo::get_close_matches("diamamte", nomes, 3, 0.6)   // -> up to 3 names
//   nucleo::BuscaAproximada busca(nomes);                  // decode the dictionary once
//   busca.proximos("diamamte", 1, 0.75);                   // same result, faster on the hot path
//   nucleo::BuscaAproximada sem_lixo(nomes, false);        // no popular-element heuristic
//   nucleo::SequenceMatcher sm(U"abcd", U"bcde"); sm.ratio();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nucleo {

class SequenceMatcher {
public:
    struct Bloco {
        std::size_t a = 0, b = 0, tamanho = 0;
        bool operator==(const Bloco&) const = default;
    };

    explicit SequenceMatcher(std::u32string a = {}, std::u32string b = {}, bool autojunk = true);

    void set_seqs(std::u32string a, std::u32string b);
    void set_seq1(std::u32string a);
    // Indexes `b`; with autojunk and 200 or more elements, elements found more than
    // len/100 + 1 times are left out of the index (they still extend a match).
    void set_seq2(std::u32string b);

    std::u32string_view a() const { return a_; }
    const std::u32string& b() const { return b_; }

    // Like set_seq1 without a copy: `a` must outlive the use of this matcher.
    void set_seq1_vista(std::u32string_view a);

    // Longest matching block of a[alo:ahi] and b[blo:bhi]; ties go to the earliest in a, then in b.
    Bloco find_longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const;
    // All matching blocks in order, adjacent ones joined, ending with (len(a), len(b), 0).
    const std::vector<Bloco>& get_matching_blocks();

    // 2 * matches / (len(a) + len(b)); 1.0 when both are empty.
    double ratio();
    // Upper bounds of ratio(), cheaper to compute.
    double quick_ratio();
    double real_quick_ratio() const;

private:
    // Index of an element in b's table of distinct elements, or -1.
    int indice_em_b(char32_t c) const;

    std::u32string a_dono_;
    std::u32string_view a_;
    std::u32string b_;
    bool autojunk_;
    // b's distinct elements: ASCII through a table, the rest through a map.
    int ascii_[128];
    std::unordered_map<char32_t, int> outros_;
    std::vector<int> contagem_b_;                      // occurrences in b, per distinct element
    std::vector<std::vector<std::size_t>> posicoes_;  // positions in b (empty when popular)
    std::vector<int> disponivel_;
    std::vector<Bloco> blocos_;
    bool blocos_prontos_ = false;
    struct Faixa {
        std::size_t alo, ahi, blo, bhi;
    };
    std::vector<Faixa> fila_;
    std::vector<Bloco> achados_;
    // Scratch rows of find_longest_match, reused between calls.
    mutable std::vector<std::size_t> j2len_, novo_j2len_;
    mutable std::vector<std::size_t> tocados_, novos_tocados_;
};

// The best `n` of `possibilidades` whose ratio with `palavra` is at least `cutoff`, best first.
// Throws std::invalid_argument when n <= 0 or cutoff is outside [0, 1].
std::vector<std::string> get_close_matches(std::string_view palavra, const std::vector<std::string>& possibilidades,
                                           int n = 3, double cutoff = 0.6);

// A dictionary prepared once (decoded, with each name's length and character counts), for
// repeated get_close_matches against the same names. With
// `autojunk` false the popular-element heuristic stays off whatever the length of the word
// (SequenceMatcher(None, nome, palavra, autojunk=False)); it only matters for words of 200 code
// points and more.
class BuscaAproximada {
public:
    explicit BuscaAproximada(std::vector<std::string> nomes, bool autojunk = true);
    std::vector<std::string> proximos(std::string_view palavra, int n = 3, double cutoff = 0.6) const;
    const std::vector<std::string>& nomes() const { return nomes_; }

private:
    // What the two cheap bounds need, prepared once per dictionary: each name's length (names are
    // visited grouped by length, so a length the first bound rules out skips its whole group) and
    // its distinct characters with their counts, as dense ids (ASCII is its own id; every other
    // code point of the dictionary gets one from 128 up).
    struct Contagem {
        std::uint32_t id, vezes;
    };
    struct Grupo {
        std::size_t tamanho;
        std::vector<std::size_t> nomes;  // indices into nomes_
    };
    std::vector<std::string> nomes_;
    std::vector<std::u32string> decodificados_;
    bool autojunk_;
    std::vector<Grupo> por_tamanho_;
    std::vector<std::uint32_t> inicio_contagens_;  // name i: contagens_[inicio[i] .. inicio[i + 1])
    std::vector<Contagem> contagens_;
    std::unordered_map<char32_t, std::uint32_t> ids_outros_;
    std::uint32_t total_ids_ = 128;
};

}  // namespace nucleo
