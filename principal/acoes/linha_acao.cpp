// Prefixes and placeholders of an action's command lines.
#include "principal/acoes/linha_acao.hpp"

#include <random>
#include <stdexcept>
#include <vector>

#include "nucleo/texto.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/config/jogador.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/area_blocos.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/blocos/normalizar.hpp"

namespace principal {


namespace {

const std::string APOSTROFO_TIPOGRAFICO = "\xE2\x80\x99";  // ’

std::string aparar(std::string_view s) { return nucleo::strip(s); }

void trocar_tudo_no_lugar(std::string& texto, std::string_view de, std::string_view para) {
  if (de.empty()) return;
  std::string r;
  std::size_t a = 0;
  while (true) {
    std::size_t b = texto.find(de, a);
    if (b == std::string::npos) break;
    r.append(texto, a, b - a);
    r.append(para);
    a = b + de.size();
  }
  r.append(texto, a, std::string::npos);
  texto = std::move(r);
}

// "{rnd:a,b,c}" (no brace inside): one trimmed piece at random, each occurrence on its own.
std::string sortear_escolhas(std::string_view texto, const Sorteio& sortear) {
  static constexpr std::string_view ABRE = "{rnd:";
  std::string r;
  std::size_t a = 0, busca = 0;
  while (true) {
    std::size_t p = texto.find(ABRE, busca);
    if (p == std::string_view::npos) break;
    std::size_t f = texto.find_first_of("{}", p + ABRE.size());
    if (f == std::string_view::npos || texto[f] != '}') {
      busca = p + 1;
      continue;
    }
    std::string_view dentro = texto.substr(p + ABRE.size(), f - p - ABRE.size());
    std::vector<std::string_view> pecas;
    std::size_t i = 0;
    while (true) {
      std::size_t v = dentro.find(',', i);
      pecas.push_back(dentro.substr(i, v == std::string_view::npos ? std::string_view::npos : v - i));
      if (v == std::string_view::npos) break;
      i = v + 1;
    }
    std::size_t escolha = pecas.size() == 1 ? 0 : sortear(pecas.size());
    r.append(texto.substr(a, p - a));
    r += aparar(pecas.at(escolha));
    a = busca = f + 1;
  }
  r.append(texto.substr(a));
  return r;
}

std::string texto_de_chave(const nlohmann::ordered_json& cfg, const char* chave) {
  if (!cfg.is_object() || !cfg.contains(chave)) return {};
  return texto_de_valor(cfg[chave]);
}

}  // namespace

std::string compilar_linha_com_guarda(std::string_view guarda, std::string_view line,
                                     const std::optional<std::string>& sel) {
  static constexpr std::string_view CHUNK = "!chunk ";
  if (line.substr(0, CHUNK.size()) == CHUNK) {
    // The engine prepares a marker for every run with such a line; without one the line would
    // run at a nonsense selector.
    if (!sel) throw std::invalid_argument("linha !chunk sem marcador preparado");
    return std::string(guarda) + "execute at " + *sel + " run " + aparar(line.substr(CHUNK.size()));
  }
  if (!line.empty() && line.front() == '!') return std::string(guarda) + aparar(line.substr(1));
  return std::string(line);
}

std::string compile_action_line(const nlohmann::ordered_json& cfg, std::string_view line,
                                const std::optional<std::string>& sel) {
  // Only guarded lines need the guard (building it reads the zones).
  if (line.empty() || line.front() != '!') return std::string(line);
  // A line that reaches away from the player is refused by the game wherever it would touch a
  // zone, not only while the player stands in one.
  const bool chunk = line.starts_with("!chunk ");
  const std::string guarda = chunk ? guard_prefix(cfg) : guard_prefix_alcance(cfg, alcance_da_linha(line.substr(1)));
  return compilar_linha_com_guarda(guarda, line, sel);
}

std::string nome_seguro(std::string_view nome, bool com_limite) {
  std::string r;
  if (com_limite) {
    r = clean_nick(nome);
  } else {
    r = nucleo::nome_limpo(nome);
  }
  std::string s;
  for (char c : r) {
    if (c == '"' || c == '\\') continue;
    if (c == '\'') s += APOSTROFO_TIPOGRAFICO;
    else s += c;
  }
  return s;
}

std::size_t sorteio_uniforme(std::size_t n) {
  thread_local std::mt19937_64 gerador{std::random_device{}()};
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(gerador);
}

std::string fill_placeholders(const nlohmann::ordered_json& cfg, std::string_view text,
                              std::string_view nick, std::string_view user, std::string_view gift,
                              std::int64_t repeat, std::int64_t coins, std::string_view sorteado,
                              std::int64_t uid, const Sorteio& sortear) {
  std::string r = sortear_escolhas(text, sortear);
  trocar_tudo_no_lugar(r, "{id}", std::to_string(uid));
  std::string jogador = nick_para_comando(texto_de_chave(cfg, "jogador"));
  // A gift name can come from a peer, so it is cleaned like the display name, but a gift without a
  // name has none: "alguém" is a person's fallback.
  const bool gift_vazio = nome_seguro(gift, false).empty();
  const std::pair<std::string_view, std::string> trocas[] = {
      {"{nickname}", nome_seguro(nick, true)},
      {"{username}", nome_seguro(user, false)},
      {"{presente}", gift_vazio ? std::string() : nome_seguro(gift, true)},
      {"{quantidade}", std::to_string(repeat)},
      {"{moedas}", std::to_string(coins)},
      {"{sorteado}", std::string(sorteado)},
      {"{jogador}", jogador},
      {"PLAYERNAME", jogador},
  };
  for (const auto& [de, para] : trocas) trocar_tudo_no_lugar(r, de, para);
  return r;
}

}  // namespace principal
