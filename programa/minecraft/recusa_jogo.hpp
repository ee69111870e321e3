// The game's refusal in a command's reply, for the card that reports the command: the program's
// own reply codes in words, the game's refusal texts as the game wrote them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/texto.hpp"

namespace programa::minecraft {

// Whose failure a reply tells: the game's (a refusal, or the program's codes for the game's state)
// or the game mod's own (an HTTP failure of its API).
enum class DeQuem { jogo, mod };

struct Recusa {
  DeQuem de = DeQuem::jogo;
  std::string texto;  // the reason, as the card shows it
  // The card's sentence: a game's refusal follows "o jogo recusou: "; the others stand alone.
  std::string frase() const { return de == DeQuem::jogo ? "o jogo recusou: " + texto : texto; }
};

// None when the reply says the command ran; otherwise the reason and whose it is.
inline std::optional<Recusa> recusa_do_jogo(const std::optional<std::string>& resposta) {
  using R = Recusa;
  if (!resposta) return R{DeQuem::jogo, "o jogo não respondeu"};
  std::string_view t = *resposta;
  // A byte-order mark, blanks and control bytes around the reply hide nothing: a refusal written
  // after them is still a refusal.
  for (bool mais = true; mais;) {
    mais = false;
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3), mais = true;
    while (!t.empty() && (static_cast<unsigned char>(t.front()) <= ' ' || t.front() == '\x7f')) t.remove_prefix(1), mais = true;
  }
  while (!t.empty() && (static_cast<unsigned char>(t.back()) <= ' ' || t.back() == '\x7f')) t.remove_suffix(1);
  // Whole characters: a game in Portuguese or Spanish writes accents.
  auto cortado = [](std::string_view s) { return nucleo::cortar(s, 160); };
  if (t.starts_with("SEM_JOGADOR")) return R{DeQuem::jogo, "o jogador não está no mundo"};
  if (t.starts_with("SEM_MUNDO")) return R{DeQuem::jogo, "não há mundo aberto no jogo"};
  if (t.starts_with("TEMPO")) return R{DeQuem::jogo, "o jogo demorou demais para responder"};
  if (t.starts_with("HTTP ")) {
    // "HTTP 500 erro: <body>": the status in words; the body only when it says more than the
    // protocol's stock phrase, which is English and says nothing the number does not.
    std::string_view codigo = t.substr(5, 3), corpo;
    if (auto dois = t.find(':'); dois != std::string_view::npos) corpo = t.substr(dois + 1);
    while (!corpo.empty() && corpo.front() == ' ') corpo.remove_prefix(1);
    // In lower case, compared without case: servers write "Not Found", "not found" or "NOT FOUND".
    constexpr std::string_view FRASES[] = {"bad request",          "unauthorized",          "forbidden",
                                           "not found",            "method not allowed",    "internal server error",
                                           "bad gateway",          "service unavailable",   "gateway timeout",
                                           "request timeout",      "too many requests",     "conflict",
                                           "gone",                 "payload too large",     "request entity too large",
                                           "unprocessable entity", "unprocessable content", "not implemented",
                                           "precondition failed",  "not acceptable",        "length required",
                                           "unsupported media type"};
    for (auto f : FRASES)
      if (nucleo::igual_ascii_sem_caixa(corpo, f)) corpo = {};
    // The mod's internals (a JSON document, a Java or Kotlin exception, a stack trace) are for the
    // diary, which keeps the whole reply; the card keeps the status in words.
    if (!corpo.empty() && (corpo.front() == '{' || corpo.front() == '['))
      corpo = {};
    for (std::string_view interno : {"exception", "throwable", "java.", "javax.", "kotlin.", "net.minecraft.",
                                     "net.fabricmc.", "net.neoforged.", "net.minecraftforge.", "\tat "})
      if (nucleo::contem_ascii_sem_caixa(corpo, interno)) corpo = {};
    std::string r = codigo == "401" || codigo == "403"
                        ? "o mod do jogo não aceitou a chave da API (HTTP " + std::string(codigo) + "): confira a chave na aba Conexão"
                    : codigo == "404" ? "o mod do jogo não tem esse pedido (HTTP 404): confira o endereço do jogo na aba Conexão"
                                      : "o mod do jogo deu erro (HTTP " + std::string(codigo) + ")";
    if (!corpo.empty()) r += ": " + cortado(corpo);
    return R{DeQuem::mod, std::move(r)};
  }
  if (t.starts_with("ERRO")) {
    t.remove_prefix(4);
    while (!t.empty() && (t.front() == ' ' || t.front() == ':')) t.remove_prefix(1);
    return R{DeQuem::jogo, t.empty() ? std::string("o jogo deu erro") : cortado(t)};
  }
  // The game's own refusals (Java's command errors), shown in its words.
  constexpr std::string_view RECUSAS[] = {"No player was found", "No entity was found", "No targets matched",
                                          "Unknown or incomplete command", "Incorrect argument", "Unknown item",
                                          "Unknown block", "Unknown entity", "Unknown effect", "Invalid",
                                          "Expected", "That position is not loaded", "You do not have permission",
                                          "Player not found", "Can't find element",
                                          // A game in Portuguese or Spanish answers in its language.
                                          "Comando desconhecido", "Comando desconocido", "Nenhum jogador",
                                          "Nenhuma entidade", "Ningún jugador", "No se ha encontrado ningún jugador",
                                          "Argumento incorreto", "Argumento incorrecto",
                                          "Você não tem permissão", "No tienes permiso"};
  for (auto r : RECUSAS)
    if (t.starts_with(r)) return R{DeQuem::jogo, cortado(t)};
  for (std::string_view aqui : {"<--[HERE]", "<--[AQUI]", "<--[AQUÍ]"})
    if (t.find(aqui) != std::string_view::npos) return R{DeQuem::jogo, cortado(t)};
  return std::nullopt;
}

// A reply as a console line shows it: the mod's own HTTP failure in the card's words (the status
// without the protocol's English phrase), any other reply as the game wrote it.
inline std::string resposta_em_palavras(std::string_view resposta) {
  if (resposta.starts_with("HTTP "))
    if (auto r = recusa_do_jogo(std::string(resposta)); r && r->de == DeQuem::mod) return r->texto;
  return std::string(resposta);
}

}  // namespace programa::minecraft
