// Reading a floor block out of chat text: exact form, loose key, filler words, typo repair, the
// start of the phrase and, when allowed, a name inside a longer comment.
#include "principal/leitura_chat.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "principal/provisorio.hpp"

namespace principal::leitura_chat {

namespace {

constexpr std::size_t FZ_MIN_CHAVE = 5;
constexpr std::size_t FZ_MAX = 24;
constexpr std::size_t FZ_MIN_CANDIDATO = 4;
constexpr std::size_t COMECO_MIN_PALAVRAS = 2;
constexpr std::size_t COMECO_MAX_PALAVRAS = 8;
constexpr std::size_t COMECO_MAX_PREFIXO = 4;

// Words dropped from the start of a comment.
constexpr std::array<std::string_view, 32> FILLER_INICIO = {
    "jogue", "coloque", "ponha", "manda",     "mande", "para",  "pouco",  "a",
    "uma",   "o",       "quero", "poe",       "da",    "faz",   "pouquinho", "me",
    "joga",  "bote",    "bloco", "em",        "pra",   "vamos", "um",     "blocos",
    "pede",  "de",      "bota",  "vira",      "muda",  "queria", "coloca", "do"};
// Words dropped from the end of a comment ("aí" never matches normalised text; kept as listed).
constexpr std::array<std::string_view, 10> FILLER_FIM = {
    "pf", "favor", "porfavor", "por", "pfv", "ne", "ai", "aí", "plis", "pls"};

template <std::size_t N>
bool em(const std::array<std::string_view, N>& tabela, std::string_view w) {
  return std::find(tabela.begin(), tabela.end(), w) != tabela.end();
}

std::vector<std::string> palavras(std::string_view s) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r')) ++j;
    if (j > i) r.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return r;
}

std::string juntar(const std::vector<std::string>& v, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) r += ' ';
    r += v[i];
  }
  return r;
}

bool verdade_ou(const nlohmann::ordered_json& cfg, const char* chave, bool padrao) {
  if (!cfg.is_object()) return padrao;
  auto it = cfg.find(chave);
  return it == cfg.end() ? padrao : provisorio::verdade(*it);
}

// ---- close-match selection (stand-in until nucleo's port lands)

std::u32string cps(std::string_view s) {
  std::u32string r;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    r.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return r;
}

std::size_t casados(const std::u32string& a, const std::u32string& b) {
  std::map<char32_t, std::vector<std::size_t>> b2j;
  for (std::size_t j = 0; j < b.size(); ++j) b2j[b[j]].push_back(j);
  std::size_t total = 0;
  std::vector<std::array<std::size_t, 4>> pilha{{0, a.size(), 0, b.size()}};
  while (!pilha.empty()) {
    auto [alo, ahi, blo, bhi] = pilha.back();
    pilha.pop_back();
    std::size_t bi = alo, bj = blo, bs = 0;
    std::map<std::size_t, std::size_t> j2len;
    for (std::size_t i = alo; i < ahi; ++i) {
      std::map<std::size_t, std::size_t> novo;
      auto it = b2j.find(a[i]);
      if (it != b2j.end())
        for (std::size_t j : it->second) {
          if (j < blo) continue;
          if (j >= bhi) break;
          auto p = j ? j2len.find(j - 1) : j2len.end();
          std::size_t k = novo[j] = (p == j2len.end() ? 0 : p->second) + 1;
          if (k > bs) {
            bi = i - k + 1;
            bj = j - k + 1;
            bs = k;
          }
        }
      j2len = std::move(novo);
    }
    if (bs) {
      total += bs;
      if (alo < bi && blo < bj) pilha.push_back({alo, bi, blo, bj});
      if (bi + bs < ahi && bj + bs < bhi) pilha.push_back({bi + bs, ahi, bj + bs, bhi});
    }
  }
  return total;
}

std::optional<std::string> melhor_parecido(std::string_view palavra,
                                           const std::vector<std::string>& candidatos,
                                           double corte) {
  const std::u32string b = cps(palavra);
  std::map<char32_t, int> cont_b;
  for (char32_t c : b) ++cont_b[c];
  std::optional<std::pair<double, const std::string*>> melhor;
  for (const auto& x : candidatos) {
    const std::u32string a = cps(x);
    const double soma = static_cast<double>(a.size() + b.size());
    if (2.0 * static_cast<double>(std::min(a.size(), b.size())) / soma < corte) continue;
    std::map<char32_t, int> disp = cont_b;
    std::size_t comuns = 0;
    for (char32_t c : a)
      if (disp[c]-- > 0) ++comuns;
    if (2.0 * static_cast<double>(comuns) / soma < corte) continue;
    const double r = 2.0 * static_cast<double>(casados(a, b)) / soma;
    if (r < corte) continue;
    if (!melhor || r > melhor->first || (r == melhor->first && x > *melhor->second))
      melhor = std::make_pair(r, &x);
  }
  if (!melhor) return std::nullopt;
  return *melhor->second;
}

}  // namespace

// ---- tables

void MapaBlocos::inserir(std::string chave, std::string bid) {
  if (indice_.count(chave)) return;
  indice_.emplace(chave, ordem_.size());
  ordem_.emplace_back(std::move(chave), std::move(bid));
}

const std::string* MapaBlocos::achar(std::string_view chave) const {
  auto it = indice_.find(std::string(chave));
  return it == indice_.end() ? nullptr : &ordem_[it->second].second;
}

std::string Dicionario::nome(std::string_view bid) const {
  auto it = names.find(std::string(bid));
  return it == names.end() ? std::string(bid) : it->second;
}

// ---- typo repair

std::optional<std::string> fuzzy_block(const MapaBlocos& mapping, CacheTipos& cache,
                                       std::string_view key) {
  const std::size_t n = provisorio::contar_cp(key);
  if (n < FZ_MIN_CHAVE || n > FZ_MAX) return std::nullopt;
  if (palavras(key).size() > 2) return std::nullopt;
  const std::string k(key);
  if (auto it = cache.fz_cache.find(k); it != cache.fz_cache.end()) return it->second;
  if (!cache.fz_keys) {
    cache.fz_keys.emplace();
    for (const auto& [chave, bid] : mapping.em_ordem()) {
      const std::size_t t = provisorio::contar_cp(chave);
      if (t >= FZ_MIN_CANDIDATO && t <= FZ_MAX) cache.fz_keys->push_back(chave);
    }
  }
  std::optional<std::string> resposta;
  if (auto melhor = melhor_parecido(k, *cache.fz_keys, FZ_CORTE))
    if (const std::string* bid = mapping.achar(*melhor)) resposta = *bid;
  if (cache.fz_cache.size() > FZ_CACHE_MAX) cache.fz_cache.clear();
  cache.fz_cache.emplace(k, resposta);
  return resposta;
}

// ---- resolution of a comment

std::optional<std::string> resolver_bloco(const Dicionario& dic, const Vocabulario& voc,
                                          CacheTipos& cache, const nlohmann::ordered_json& cfg,
                                          std::string_view text, std::string_view nick,
                                          const std::function<void(std::string_view)>& log_file) {
  if (!voc.norm) return std::nullopt;
  const MapaBlocos& m = dic.mapping;
  auto loose = [&](std::string_view s) { return voc.loose_key ? voc.loose_key(s) : std::string(); };
  auto forma_ou_loose = [&](const std::string& s) -> const std::string* {
    if (const std::string* b = m.achar(s)) return b;
    const std::string lk = loose(s);
    return lk.empty() ? nullptr : m.achar(lk);
  };

  // 1-3: exact form, then the loose key of the raw comment.
  const std::string key = voc.norm(text);
  if (key.empty()) return std::nullopt;
  if (const std::string* b = m.achar(key)) return *b;
  if (const std::string lk = loose(text); !lk.empty())
    if (const std::string* b = m.achar(lk)) return *b;

  // 4: filler words off the start, then off the end.
  const std::vector<std::string> todas = palavras(key);
  std::size_t ini = 0, fim = todas.size();
  while (ini < fim && em(FILLER_INICIO, todas[ini])) ++ini;
  while (ini < fim && em(FILLER_FIM, todas[fim - 1])) --fim;
  const std::vector<std::string> toks(todas.begin() + static_cast<std::ptrdiff_t>(ini),
                                      todas.begin() + static_cast<std::ptrdiff_t>(fim));

  // 5: the stripped phrase.
  if (!toks.empty() && toks.size() < todas.size())
    if (const std::string* b = forma_ou_loose(juntar(toks, toks.size()))) return *b;

  // 6: typo repair over the whole normalised comment.
  if (auto b = fuzzy_block(m, cache, key)) {
    if (log_file)
      log_file(std::string(nick) + ": '" + std::string(text) + "' entendido como '" +
               dic.nome(*b) + "' (erro de digitação)");
    return b;
  }

  // 7: a block at the start of the phrase (never the whole list, at most four words).
  if (verdade_ou(cfg, "reconhecer_no_comeco", true) && toks.size() >= COMECO_MIN_PALAVRAS &&
      toks.size() <= COMECO_MAX_PALAVRAS) {
    for (std::size_t n = std::min(COMECO_MAX_PREFIXO, toks.size() - 1); n >= 1; --n) {
      const std::string trecho = juntar(toks, n);
      if (const std::string* b = forma_ou_loose(trecho)) {
        if (log_file)
          log_file(std::string(nick) + ": '" + std::string(text) +
                   "' entendido pelo começo da frase: '" + trecho + "' = '" + dic.nome(*b) + "'");
        return *b;
      }
    }
  }

  // 8: a name inside the comment, whole words only, longest name first.
  if (!verdade_ou(cfg, "so_comentario_exato", true)) {
    const auto& ordem = m.em_ordem();
    if (!cache.por_tamanho) {
      std::vector<std::size_t> idx(ordem.size());
      for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
      std::stable_sort(idx.begin(), idx.end(), [&](std::size_t x, std::size_t y) {
        return provisorio::contar_cp(ordem[x].first) > provisorio::contar_cp(ordem[y].first);
      });
      cache.por_tamanho = std::move(idx);
    }
    const std::string padded = " " + key + " ";
    for (std::size_t i : *cache.por_tamanho)
      if (padded.find(" " + ordem[i].first + " ") != std::string::npos) return ordem[i].second;
  }
  return std::nullopt;
}

}  // namespace principal::leitura_chat
