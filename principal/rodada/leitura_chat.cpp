// Reading a floor block out of chat text: exact form, loose key, filler words, typo repair, the
// start of the phrase and, when allowed, a name inside a longer comment.
#include "principal/rodada/leitura_chat.hpp"

#include <algorithm>
#include <array>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace principal::leitura_chat {

namespace {

constexpr std::size_t FZ_MIN_CHAVE = 5;
constexpr std::size_t FZ_MAX = 24;
constexpr std::size_t FZ_MIN_CANDIDATO = 4;
constexpr std::size_t COMECO_MIN_PALAVRAS = 2;
constexpr std::size_t COMECO_MAX_PALAVRAS = 8;
constexpr std::size_t COMECO_MAX_PREFIXO = 4;

template <std::size_t N>
bool na_tabela_do_chat(const std::array<std::string_view, N>& tabela, std::string_view w) {
  return std::find(tabela.begin(), tabela.end(), w) != tabela.end();
}

std::vector<std::string> palavras(std::string_view s) { return nucleo::split(s); }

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
  return it == cfg.end() ? padrao : nucleo::verdadeiro(*it);
}

}  // namespace

// ---- tables

std::string nome_exibido(const Dicionario& dic, std::string_view bid) {
  const std::string* n = dic.names.achar(bid);
  return n ? *n : std::string(bid);
}

// ---- typo repair

std::optional<std::string> fuzzy_block(const MapaBlocos& mapping, CacheTipos& cache,
                                       std::string_view key) {
  const std::size_t n = nucleo::tamanho(key);
  if (n < FZ_MIN_CHAVE || n > FZ_MAX) return std::nullopt;
  if (palavras(key).size() > 2) return std::nullopt;
  const std::string k(key);
  if (auto it = cache.fz_cache.find(k); it != cache.fz_cache.end()) return it->second;
  if (!cache.fz_keys) {
    std::vector<std::string> candidatos;
    for (const auto& [chave, bid] : mapping.itens()) {
      const std::size_t t = nucleo::tamanho(chave);
      // An empty id (an alias of "" or "minecraft:") names no block.
      if (t >= FZ_MIN_CANDIDATO && t <= FZ_MAX && !bid.empty()) candidatos.push_back(chave);
    }
    cache.fz_keys.emplace(std::move(candidatos));
  }
  std::optional<std::string> resposta;
  const auto melhor = cache.fz_keys->proximos(k, 1, FZ_CORTE);
  if (!melhor.empty())
    if (const std::string* bid = mapping.achar(melhor.front())) resposta = *bid;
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
  // An empty id (an alias of "" or "minecraft:") counts as nothing found at every step.
  auto achar = [&](const std::string& s) -> const std::string* {
    const std::string* b = m.achar(s);
    return b && !b->empty() ? b : nullptr;
  };
  auto loose = [&](std::string_view s) { return voc.loose_key ? voc.loose_key(s) : std::string(); };
  auto forma_ou_loose = [&](const std::string& s) -> const std::string* {
    if (const std::string* b = achar(s)) return b;
    const std::string lk = loose(s);
    return lk.empty() ? nullptr : achar(lk);
  };

  // 1-3: exact form, then the loose key of the raw comment.
  const std::string key = voc.norm(text);
  if (key.empty()) return std::nullopt;
  if (const std::string* b = achar(key)) return *b;
  if (const std::string lk = loose(text); !lk.empty())
    if (const std::string* b = achar(lk)) return *b;

  // 4: filler words off the start, then off the end.
  const std::vector<std::string> todas = palavras(key);
  std::size_t ini = 0, fim = todas.size();
  while (ini < fim && na_tabela_do_chat(FILLER_INICIO, todas[ini])) ++ini;
  while (ini < fim && na_tabela_do_chat(FILLER_FIM, todas[fim - 1])) --fim;
  const std::vector<std::string> toks(todas.begin() + static_cast<std::ptrdiff_t>(ini),
                                      todas.begin() + static_cast<std::ptrdiff_t>(fim));

  // 5: the stripped phrase.
  if (!toks.empty() && toks.size() < todas.size())
    if (const std::string* b = forma_ou_loose(juntar(toks, toks.size()))) return *b;

  // 6: typo repair over the whole normalised comment.
  if (auto b = fuzzy_block(m, cache, key)) {
    if (log_file)
      log_file(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' entendido como '" +
               nome_exibido(dic, *b) + "' (erro de digitação)");
    return b;
  }

  // 7: a block at the start of the phrase (never the whole list, at most four words).
  if (verdade_ou(cfg, "reconhecer_no_comeco", true) && toks.size() >= COMECO_MIN_PALAVRAS &&
      toks.size() <= COMECO_MAX_PALAVRAS) {
    for (std::size_t n = std::min(COMECO_MAX_PREFIXO, toks.size() - 1); n >= 1; --n) {
      const std::string trecho = juntar(toks, n);
      if (const std::string* b = forma_ou_loose(trecho)) {
        if (log_file)
          log_file(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) +
                   "' entendido pelo começo da frase: '" + nucleo::de_fora(trecho) + "' = '" + nome_exibido(dic, *b) + "'");
        return *b;
      }
    }
  }

  // 8: a name inside the comment, whole words only, longest name first.
  if (!verdade_ou(cfg, "so_comentario_exato", true)) {
    const auto& ordem = m.itens();
    if (!cache.por_tamanho) {
      std::vector<std::size_t> idx(ordem.size());
      for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
      std::stable_sort(idx.begin(), idx.end(), [&](std::size_t x, std::size_t y) {
        return nucleo::tamanho(ordem[x].first) > nucleo::tamanho(ordem[y].first);
      });
      cache.por_tamanho = std::move(idx);
    }
    const std::string padded = " " + key + " ";
    for (std::size_t i : *cache.por_tamanho)
      if (!ordem[i].second.empty() && padded.find(" " + ordem[i].first + " ") != std::string::npos)
        return ordem[i].second;
  }
  return std::nullopt;
}

}  // namespace principal::leitura_chat
