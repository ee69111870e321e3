#include "nucleo/semelhanca.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "nucleo/texto.hpp"

namespace nucleo {

namespace {

double calcular_ratio(std::size_t iguais, std::size_t total) {
    if (total == 0) return 1.0;
    return 2.0 * static_cast<double>(iguais) / static_cast<double>(total);
}

}  // namespace

SequenceMatcher::SequenceMatcher(std::u32string a, std::u32string b, bool autojunk) : autojunk_(autojunk) {
    set_seqs(std::move(a), std::move(b));
}

void SequenceMatcher::set_seqs(std::u32string a, std::u32string b) {
    set_seq1(std::move(a));
    set_seq2(std::move(b));
}

void SequenceMatcher::set_seq1(std::u32string a) {
    a_dono_ = std::move(a);
    a_ = a_dono_;
    blocos_prontos_ = false;
}

void SequenceMatcher::set_seq1_vista(std::u32string_view a) {
    a_dono_.clear();
    a_ = a;
    blocos_prontos_ = false;
}

int SequenceMatcher::indice_em_b(char32_t c) const {
    if (c < 128) return ascii_[c];
    const auto it = outros_.find(c);
    return it == outros_.end() ? -1 : it->second;
}

void SequenceMatcher::set_seq2(std::u32string b) {
    b_ = std::move(b);
    blocos_prontos_ = false;
    std::fill(std::begin(ascii_), std::end(ascii_), -1);
    outros_.clear();
    contagem_b_.clear();
    posicoes_.clear();
    for (std::size_t j = 0; j < b_.size(); ++j) {
        const char32_t c = b_[j];
        int k = indice_em_b(c);
        if (k < 0) {
            k = static_cast<int>(contagem_b_.size());
            if (c < 128) ascii_[c] = k;
            else outros_.emplace(c, k);
            contagem_b_.push_back(0);
            posicoes_.emplace_back();
        }
        ++contagem_b_[static_cast<std::size_t>(k)];
        posicoes_[static_cast<std::size_t>(k)].push_back(j);
    }
    const std::size_t n = b_.size();
    if (autojunk_ && n >= 200) {
        // Popular elements leave the index (not the counts that quick_ratio uses).
        const std::size_t ntest = n / 100 + 1;
        for (auto& p : posicoes_)
            if (p.size() > ntest) p.clear();
    }
    j2len_.assign(n + 1, 0);
    novo_j2len_.assign(n + 1, 0);
}

SequenceMatcher::Bloco SequenceMatcher::find_longest_match(std::size_t alo, std::size_t ahi, std::size_t blo,
                                                           std::size_t bhi) const {
    std::size_t besti = alo, bestj = blo, bestsize = 0;
    // j2len_[j + 1]: length of the match ending at a[i - 1] and b[j] (previous row); zero elsewhere.
    for (std::size_t i = alo; i < ahi; ++i) {
        const int k_b = indice_em_b(a_[i]);
        if (k_b >= 0) {
            for (std::size_t j : posicoes_[static_cast<std::size_t>(k_b)]) {
                if (j < blo) continue;
                if (j >= bhi) break;
                const std::size_t k = j2len_[j] + 1;
                novo_j2len_[j + 1] = k;
                novos_tocados_.push_back(j + 1);
                if (k > bestsize) {
                    besti = i + 1 - k;
                    bestj = j + 1 - k;
                    bestsize = k;
                }
            }
        }
        for (std::size_t t : tocados_) j2len_[t] = 0;
        std::swap(j2len_, novo_j2len_);
        std::swap(tocados_, novos_tocados_);
        novos_tocados_.clear();
    }
    for (std::size_t t : tocados_) j2len_[t] = 0;
    tocados_.clear();

    // No junk function: only the popular elements were left out of the index, and they may
    // still extend the block on both sides.
    while (besti > alo && bestj > blo && a_[besti - 1] == b_[bestj - 1]) {
        --besti;
        --bestj;
        ++bestsize;
    }
    while (besti + bestsize < ahi && bestj + bestsize < bhi && a_[besti + bestsize] == b_[bestj + bestsize])
        ++bestsize;
    return {besti, bestj, bestsize};
}

const std::vector<SequenceMatcher::Bloco>& SequenceMatcher::get_matching_blocks() {
    if (blocos_prontos_) return blocos_;
    const std::size_t la = a_.size(), lb = b_.size();
    auto& fila = fila_;
    auto& achados = achados_;
    fila.assign(1, Faixa{0, la, 0, lb});
    achados.clear();
    while (!fila.empty()) {
        const Faixa f = fila.back();
        fila.pop_back();
        const Bloco x = find_longest_match(f.alo, f.ahi, f.blo, f.bhi);
        if (x.tamanho == 0) continue;
        achados.push_back(x);
        if (f.alo < x.a && f.blo < x.b) fila.push_back({f.alo, x.a, f.blo, x.b});
        if (x.a + x.tamanho < f.ahi && x.b + x.tamanho < f.bhi)
            fila.push_back({x.a + x.tamanho, f.ahi, x.b + x.tamanho, f.bhi});
    }
    std::sort(achados.begin(), achados.end(), [](const Bloco& p, const Bloco& q) {
        return std::tie(p.a, p.b, p.tamanho) < std::tie(q.a, q.b, q.tamanho);
    });
    blocos_.clear();
    Bloco atual{0, 0, 0};
    for (const Bloco& x : achados) {
        if (atual.a + atual.tamanho == x.a && atual.b + atual.tamanho == x.b) {
            atual.tamanho += x.tamanho;
        } else {
            if (atual.tamanho) blocos_.push_back(atual);
            atual = x;
        }
    }
    if (atual.tamanho) blocos_.push_back(atual);
    blocos_.push_back({la, lb, 0});
    blocos_prontos_ = true;
    return blocos_;
}

double SequenceMatcher::ratio() {
    std::size_t iguais = 0;
    for (const Bloco& x : get_matching_blocks()) iguais += x.tamanho;
    return calcular_ratio(iguais, a_.size() + b_.size());
}

double SequenceMatcher::quick_ratio() {
    // Elements in common counted with multiplicity (a multiset intersection).
    disponivel_ = contagem_b_;
    std::size_t iguais = 0;
    for (char32_t c : a_) {
        const int k = indice_em_b(c);
        if (k >= 0 && disponivel_[static_cast<std::size_t>(k)]-- > 0) ++iguais;
    }
    return calcular_ratio(iguais, a_.size() + b_.size());
}

double SequenceMatcher::real_quick_ratio() const {
    const std::size_t la = a_.size(), lb = b_.size();
    return calcular_ratio(std::min(la, lb), la + lb);
}

namespace {

void validar(int n, double cutoff) {
    if (n <= 0) throw std::invalid_argument("n must be > 0: " + std::to_string(n));
    if (!(cutoff >= 0.0 && cutoff <= 1.0)) throw std::invalid_argument("cutoff must be in [0.0, 1.0]");
}

}  // namespace

std::vector<std::string> get_close_matches(std::string_view palavra, const std::vector<std::string>& possibilidades,
                                           int n, double cutoff) {
    validar(n, cutoff);
    return BuscaAproximada(possibilidades).proximos(palavra, n, cutoff);
}

BuscaAproximada::BuscaAproximada(std::vector<std::string> nomes, bool autojunk)
    : nomes_(std::move(nomes)), autojunk_(autojunk) {
    decodificados_.reserve(nomes_.size());
    inicio_contagens_.reserve(nomes_.size() + 1);
    inicio_contagens_.push_back(0);
    // Counts of one name by dense id, cleared after each name through the ids it touched.
    std::vector<std::uint32_t> conta(total_ids_, 0);
    std::vector<std::uint32_t> vistos;
    std::vector<std::vector<std::size_t>> grupos;  // by length
    for (std::size_t i = 0; i < nomes_.size(); ++i) {
        decodificados_.push_back(decodificar(nomes_[i]));
        const std::u32string& d = decodificados_.back();
        for (char32_t c : d) {
            std::uint32_t id;
            if (c < 128) {
                id = static_cast<std::uint32_t>(c);
            } else {
                auto [it, novo] = ids_outros_.try_emplace(c, total_ids_);
                if (novo) {
                    ++total_ids_;
                    conta.push_back(0);
                }
                id = it->second;
            }
            if (conta[id]++ == 0) vistos.push_back(id);
        }
        for (std::uint32_t id : vistos) {
            contagens_.push_back({id, conta[id]});
            conta[id] = 0;
        }
        vistos.clear();
        inicio_contagens_.push_back(static_cast<std::uint32_t>(contagens_.size()));
        if (grupos.size() <= d.size()) grupos.resize(d.size() + 1);
        grupos[d.size()].push_back(i);
    }
    for (std::size_t t = 0; t < grupos.size(); ++t)
        if (!grupos[t].empty()) por_tamanho_.push_back({t, std::move(grupos[t])});
}

std::vector<std::string> BuscaAproximada::proximos(std::string_view palavra, int n, double cutoff) const {
    validar(n, cutoff);
    std::u32string b = decodificar(palavra);
    const std::size_t lb = b.size();
    // The word's counts by the dictionary's ids; a character no name holds matches nothing.
    std::vector<std::uint32_t> conta(total_ids_, 0);
    for (char32_t c : b) {
        if (c < 128) {
            ++conta[c];
        } else if (const auto it = ids_outros_.find(c); it != ids_outros_.end()) {
            ++conta[it->second];
        }
    }
    struct Achado {
        double nota;
        std::size_t indice;
    };
    std::vector<Achado> achados;
    SequenceMatcher s({}, {}, autojunk_);
    s.set_seq2(std::move(b));
    // The same three tests as difflib, in its order: real_quick_ratio (lengths only), quick_ratio
    // (characters in common with multiplicity), ratio.
    for (const Grupo& g : por_tamanho_) {
        const std::size_t la = g.tamanho;
        if (!(calcular_ratio(std::min(la, lb), la + lb) >= cutoff)) continue;
        for (std::size_t i : g.nomes) {
            std::size_t iguais = 0;
            const Contagem* c = contagens_.data() + inicio_contagens_[i];
            const Contagem* fim = contagens_.data() + inicio_contagens_[i + 1];
            for (; c != fim; ++c) iguais += std::min(c->vezes, conta[c->id]);
            if (!(calcular_ratio(iguais, la + lb) >= cutoff)) continue;
            s.set_seq1_vista(decodificados_[i]);
            const double r = s.ratio();
            if (r >= cutoff) achados.push_back({r, i});
        }
    }
    // Best score first; equal scores by the name, greater first.
    auto antes = [&](const Achado& x, const Achado& y) {
        if (x.nota != y.nota) return x.nota > y.nota;
        return decodificados_[x.indice] > decodificados_[y.indice];
    };
    const auto k = std::min(achados.size(), static_cast<std::size_t>(n));
    std::partial_sort(achados.begin(), achados.begin() + static_cast<std::ptrdiff_t>(k), achados.end(), antes);
    std::vector<std::string> r;
    r.reserve(k);
    for (std::size_t i = 0; i < k; ++i) r.push_back(nomes_[achados[i].indice]);
    return r;
}

}  // namespace nucleo
