// The game's refusal in a command's reply, for the card that reports the command: the program's
// own reply codes in words, the game's refusal texts as the game wrote them.
#pragma once
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/de_fora.hpp"
#include "nucleo/texto.hpp"

namespace programa::minecraft {

// Whose failure a reply tells: the game's (a refusal, or the program's codes for the game's state),
// the game mod's own (an HTTP failure of its API), or the channel's (a reply cut short).
enum class DeQuem { jogo, mod, canal };

// The game channel's code for a reply that began and ended early (the mod's HTTP answer cut short,
// the Bedrock link lost after the command went out): the game took the command and may have run
// it, so it is neither silence nor a refusal, and is never sent again.
inline constexpr std::string_view RESPOSTA_CORTADA = "CORTADA";
// How every card and line says it.
inline constexpr std::string_view TEXTO_CORTADA = "a resposta do jogo veio cortada (o comando pode ter rodado)";
// Why an order for the Bedrock add-on is not sent on a link whose add-on check found none: the
// game would take the script event and nothing would happen.
inline constexpr std::string_view SEM_PACOTE_BEDROCK =
    "o pacote Vantiro não respondeu quando o jogo conectou: ative-o no mundo e clique em Testar no painel, "
    "ou conecte de novo";
// The console's word on such a link.
inline constexpr std::string_view AVISO_SEM_PACOTE_BEDROCK =
    "Aviso: o Minecraft Bedrock entrou sem o pacote Vantiro responder: a troca da chunk e o que só o pacote faz "
    "não vão acontecer. Ative o pacote no mundo e clique em Testar no painel.";
// A time-out after the game took the command ("TEMPO"): as a cut reply, it may have run.
inline constexpr std::string_view TEXTO_DEMOROU = "o jogo demorou demais para responder (o comando pode ter rodado)";

// The reply's bytes as UTF-8 text, for a mod that answers in another encoding: UTF-16 (by its
// byte-order mark, or by the zeros between ASCII letters) or Latin-1 / Windows-1252, whole or
// mixed with UTF-8 (bytes that are not UTF-8 and read as accented letters between letters, or as
// its quotes and dashes). None when the bytes are to be read as they are: UTF-8, or not text at all.
std::optional<std::string> texto_da_resposta(std::string_view bytes);

// The card's reasons for a web page and for bytes that are not text where the mod's reply should be.
inline constexpr std::string_view TEXTO_PAGINA =
    "o endereço do jogo respondeu uma página da web, não o mod: confira o endereço do jogo na aba Conexão";
inline constexpr std::string_view TEXTO_NAO_TEXTO =
    "o endereço do jogo respondeu algo que não é texto: confira o endereço do jogo na aba Conexão";

struct Recusa {
  DeQuem de = DeQuem::jogo;
  std::string texto;  // the reason, as the card shows it
  // The card's sentence: a game's refusal follows "o jogo recusou: "; the others stand alone.
  std::string frase() const { return de == DeQuem::jogo ? "o jogo recusou: " + texto : texto; }
};

namespace detalhe {

inline bool controle(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }

// The text as a card shows it: an invalid or incomplete UTF-8 sequence (a reply cut inside a
// character), or the U+FFFD the channel put in its place, is dropped rather than drawn as "�".
inline std::string legivel(std::string_view t) {
  constexpr std::string_view SUBSTITUTO = "\xEF\xBF\xBD";
  if (nucleo::utf8_valido(t) && t.find(SUBSTITUTO) == std::string_view::npos) return std::string(t);
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t de = i;
    bool valido = true;
    const char32_t cp = nucleo::ler_cp(t, i, valido);
    if (valido && cp != 0xFFFD) r.append(t.substr(de, i - de));
  }
  return r;
}

// Where a colour code that starts at `i` ends: a terminal's (ESC, "[", parameters, a final letter)
// or the game's own ("§" and one letter or digit); `i` when none starts there.
inline std::size_t fim_da_cor(std::string_view t, std::size_t i) {
  if (t.substr(i, 2) == "\xC2\xA7") {
    // "§#rrggbb", the hex colour some servers write; else "§" and one letter or digit.
    if (t.substr(i + 2, 1) == "#" && i + 9 <= t.size() &&
        std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i + 3), t.begin() + static_cast<std::ptrdiff_t>(i + 9),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
      return i + 9;
    return i + 2 < t.size() && static_cast<unsigned char>(t[i + 2]) < 0x80 && !controle(t[i + 2]) ? i + 3 : i + 2;
  }
  // A terminal's title (ESC "]" … BEL or ESC "\\") and its choice of character set (ESC "(" B).
  if (t.substr(i, 2) == "\x1b]") {
    for (std::size_t j = i + 2; j < t.size() && j < i + 512; ++j) {
      if (t[j] == '\x07') return j + 1;
      if (t[j] == '\x1b' && t.substr(j + 1, 1) == "\\") return j + 2;
    }
    return i;
  }
  if ((t.substr(i, 2) == "\x1b(" || t.substr(i, 2) == "\x1b)") && i + 2 < t.size()) return i + 3;
  if (t.substr(i, 2) != "\x1b[") return i;
  std::size_t j = i + 2;
  while (j < t.size() && t[j] >= 0x20 && t[j] <= 0x3f) ++j;
  return j < t.size() && t[j] >= 0x40 && t[j] <= 0x7e ? j + 1 : i;
}

// A byte-order mark, blanks, control bytes and terminal colour codes around a line hide nothing:
// a refusal written after them is still a refusal.
inline std::string_view sem_marcas(std::string_view t) {
  for (bool mais = true; mais;) {
    mais = false;
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3), mais = true;
    if (const std::size_t cor = fim_da_cor(t, 0)) t.remove_prefix(cor), mais = true;
    while (!t.empty() && controle(t.front())) t.remove_prefix(1), mais = true;
  }
  while (!t.empty() && controle(t.back())) t.remove_suffix(1);
  return t;
}

// legivel's text without the blanks a dropped sequence left at its ends.
inline std::string legivel_aparado(std::string_view t) {
  const std::string l = legivel(t);
  return std::string(sem_marcas(l));
}

// The text without colour codes.
inline std::string sem_cores(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (const std::size_t fim = fim_da_cor(t, i); fim != i) {
      i = fim;
      continue;
    }
    r += t[i++];
  }
  return r;
}

// The mod's internals (a JSON document, a web page, a Java or Kotlin exception, a stack trace) are
// for the diary, which keeps the whole reply; a card shows the reason in words.
inline bool interno(std::string_view t) {
  if (!t.empty() && (t.front() == '{' || t.front() == '[' || t.front() == '<')) return true;
  for (std::string_view i : {"exception", "throwable", "java.", "javax.", "kotlin.", "net.minecraft.", "net.fabricmc.",
                             "net.neoforged.", "net.minecraftforge.", "\tat ", ".java:", ".kt:", "<html",
                             "<!doctype", "<body", "<?xml"})
    if (nucleo::contem_ascii_sem_caixa(t, i)) return true;
  return false;
}

// A web page or an XML document where the mod's reply should be (a router's, a proxy's, another
// program's on the game's port), also behind a byte-order mark, control bytes or a line of text
// before it: no command ran. The mod answers plain text or JSON.
inline bool pagina(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    std::size_t fim = t.find('\n', i);
    if (fim == std::string_view::npos) fim = t.size();
    const std::string_view linha = sem_marcas(t.substr(i, fim - i));
    if (!linha.empty() && linha.front() == '<') {
      if (nucleo::igual_ascii_sem_caixa(linha.substr(0, 5), "<?xml")) return true;
      for (std::string_view m : {"<html", "<!doctype", "<head", "<title", "<body"})
        if (nucleo::contem_ascii_sem_caixa(linha, m) || (i == 0 && nucleo::contem_ascii_sem_caixa(t, m))) return true;
    }
    i = fim + 1;
  }
  return false;
}

inline bool comeca_sem_caixa(std::string_view t, std::string_view minusculo) {
  return t.size() >= minusculo.size() && nucleo::igual_ascii_sem_caixa(t.substr(0, minusculo.size()), minusculo);
}

// Bytes that are not text where the mod's reply should be (a picture, a compressed body, zeros
// inside): a third of its characters are not text, or a zero stands inside it. A U+FFFD that the
// command itself carried (a viewer can write one) is text the game wrote back.
bool nao_e_texto(std::string_view t, std::string_view comando = {});

// A document of the mod's that says it failed (its ok, success, status, result, code or error, at
// its top or in the objects inside it: the outermost level that says anything decides, and there
// a word that it worked wins), or a document that cannot be read but names an error: its message
// when it is words, else the empty text. None for any other reply.
std::optional<std::string> documento_com_falha(std::string_view t);

// Where the message of a Java or Kotlin exception's line starts ("java.lang.IllegalStateException:
// x", "Exception in thread \"Server thread\" …", "Caused by: …"), or, for a line that is one
// with no message, its end; none when the line is no exception. The mod crashed, whatever the
// game did.
std::optional<std::size_t> excecao(std::string_view linha);

// The game's refusal on any line of any text of a JSON document (a mod that wraps the game's
// reply, "{\"output\":\"Gave 1 …\\nNo player was found\"}"); none when the document cannot be read.
// `comando` as in recusa_no_texto.
std::optional<std::string> recusa_no_documento(std::string_view t, std::string_view comando = {});

// The game's own refusals (Java's command errors), in lower case: read without case.
constexpr std::string_view RECUSAS[] = {
    "no player was found", "no entity was found", "no targets matched", "no items were found",
    "unknown or incomplete command", "incorrect argument", "unknown item", "unknown block", "unknown entity",
    "unknown effect", "invalid", "expected", "that position is not loaded", "that position is out of this world",
    "that player does not exist", "you do not have permission", "player not found", "can't find element",
    "can't give more than", "unable to", "no targets accepted item", "too many blocks",
    "an unexpected error occurred", "failed to execute", "command failed", "a player is required",
    "only one entity is allowed", "only one player is allowed", "only players may be affected",
    "found no elements matching", "the sound is too far away", "monsters cannot be summoned",
    "players can't be ridden", "can't mount entity",
    // A game in Portuguese or Spanish answers in its language.
    "comando desconhecido", "comando desconocido", "nenhum jogador", "nenhuma entidade", "nenhum item",
    "ningún jugador", "no se ha encontrado ningún jugador", "argumento incorreto", "argumento incorrecto",
    "você não tem permissão", "no tienes permiso", "nenhum alvo", "muitos blocos", "demasiados bloques",
    "ocorreu um erro inesperado", "ocurrió un error inesperado", "se produjo un error inesperado",
    "falha ao executar", "no se pudo ejecutar"};

// Refusals that follow the name of whom or what they are about ("Ana is not holding any item",
// "Ana couldn't start riding Pig", "Diamond Sword cannot support that enchantment"), in lower case.
constexpr std::string_view RECUSAS_DEPOIS_DO_NOME[] = {" is not holding any item", " não está segurando nenhum item",
                                                        " no está sosteniendo ningún objeto", " couldn't start riding ",
                                                        " cannot support that enchantment",
                                                        " is higher than the maximum level of ",
                                                        " is not a valid entity for this command"};

// Where the game points at the error in the command it writes back.
constexpr std::string_view MARCAS_DO_ERRO[] = {"<--[HERE]", "<--[AQUI]", "<--[AQUÍ]"};

inline bool letra_de_nome(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// What the game writes after a name that starts its line ("Error has 5 [pontos]", "Error tem 12
// níveis de experiência", "Unknown has the following entity data", "Invalid started riding Pig",
// "Unknown começou a montar Ana", "Error is not riding any vehicle"); the refusals that follow a
// name too, which tell the failure by themselves ("Invalid couldn't start riding Pig").
constexpr std::string_view DEPOIS_DO_NOME[] = {" has ", " tem ", " tiene ", " started riding ", " stopped riding ",
                                               " começou a montar ", " parou de montar ", " is not riding any vehicle",
                                               " is already riding "};
inline bool depois_do_nome(std::string_view resto) {
  return std::any_of(std::begin(DEPOIS_DO_NOME), std::end(DEPOIS_DO_NOME),
                     [&](std::string_view d) { return resto.starts_with(d); }) ||
         std::any_of(std::begin(RECUSAS_DEPOIS_DO_NOME), std::end(RECUSAS_DEPOIS_DO_NOME),
                     [&](std::string_view d) { return comeca_sem_caixa(resto, d); });
}

// The game's refusal at the start of one line of a reply, in any case (accented capitals too),
// as whole words: a viewer's name that starts with a refusal's word ("Invalid_Player",
// "Invalido_BR") is no refusal, nor a reply about a viewer of that very name ("Invalid has 5
// [pontos]", "Invalid started riding Pig"). The game's "<--[HERE]" mark tells a refusal unless
// the command itself carried it (`marca_dita`: a name or a text the program put in). `sobre_nome`:
// the line starts with a name the command carried, so a refusal at its start is that name; the
// refusals written after a name still count.
inline bool linha_recusada(std::string_view linha, bool marca_dita = false, bool sobre_nome = false) {
  std::string baixa;
  std::string_view l = linha.substr(0, 240);
  if (std::any_of(l.begin(), l.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    baixa = nucleo::minusculas(legivel(l));
    l = baixa;
  }
  for (auto r : RECUSAS) {
    if (sobre_nome) break;
    if (!comeca_sem_caixa(l, r)) continue;
    const std::string_view resto = l.substr(r.size());
    if (!resto.empty() && letra_de_nome(resto.front())) continue;
    if (r.find(' ') == std::string_view::npos && depois_do_nome(resto)) continue;
    return true;
  }
  for (auto r : RECUSAS_DEPOIS_DO_NOME)
    if (nucleo::contem_ascii_sem_caixa(l, r)) return true;
  if (!marca_dita)
    for (std::string_view aqui : MARCAS_DO_ERRO)
      if (linha.find(aqui) != std::string_view::npos) return true;
  return false;
}

// Calls `f(de, ate)` for each whole word of a text, [de, ate), until it answers true; true then.
template <class F>
bool alguma_palavra(std::string_view t, F&& f) {
  for (std::size_t i = 0; i < t.size();) {
    if (!letra_de_nome(t[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < t.size() && letra_de_nome(t[j])) ++j;
    // A word that runs into a multi-byte letter ("Invalidação") is another word.
    if ((j == t.size() || static_cast<unsigned char>(t[j]) < 0x80) && f(i, j)) return true;
    i = j;
  }
  return false;
}

// One of `palavras` (in lower case) anywhere in a text, as a whole word in any case: never inside a
// viewer's name ("HorrorBR", "Invalid_Player", "xXUnknownXx").
inline bool tem_palavra(std::string_view t, std::initializer_list<std::string_view> palavras) {
  return alguma_palavra(t, [&](std::size_t de, std::size_t ate) {
    for (auto p : palavras)
      if (nucleo::igual_ascii_sem_caixa(t.substr(de, ate - de), p)) return true;
    return false;
  });
}

// The words of failure, in lower case.
constexpr std::string_view PALAVRAS_DE_FALHA[] = {"error", "unknown", "invalid", "expected", "incorrect"};

// Which of them a word is (its place in the list), or -1.
inline int qual_palavra_de_falha(std::string_view w) {
  for (std::size_t k = 0; k < std::size(PALAVRAS_DE_FALHA); ++k)
    if (nucleo::igual_ascii_sem_caixa(w, PALAVRAS_DE_FALHA[k])) return static_cast<int>(k);
  return -1;
}

// A word of failure anywhere in a reply ("… Unknown item", "ERROR: …").
inline bool palavra_de_falha(std::string_view t) {
  return alguma_palavra(t, [&](std::size_t de, std::size_t ate) { return qual_palavra_de_falha(t.substr(de, ate - de)) >= 0; });
}

// A command's own text as the game writes it back: the names and texts the program put in, with
// the colour codes ("§cError") and JSON's escapes ("\u00a7cError", "\"Error\"") as blanks.
inline std::string texto_do_comando(std::string_view cmd) {
  std::string limpo;
  limpo.reserve(cmd.size());
  for (std::size_t i = 0; i < cmd.size();) {
    if (cmd[i] == '\\') {
      std::size_t j = i;
      while (j < cmd.size() && cmd[j] == '\\') ++j;
      if (cmd.substr(j, 1) == "u" && j + 5 <= cmd.size() &&
          std::all_of(cmd.begin() + static_cast<std::ptrdiff_t>(j + 1), cmd.begin() + static_cast<std::ptrdiff_t>(j + 5),
                      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        const bool secao = nucleo::igual_ascii_sem_caixa(cmd.substr(j + 1, 4), "00a7");
        j += 5;
        if (secao && j < cmd.size() && static_cast<unsigned char>(cmd[j]) < 0x80 && !controle(cmd[j])) ++j;
      } else if (j < cmd.size()) {
        ++j;  // the escaped character ("\n", "\"")
      }
      limpo += ' ';
      i = j;
    } else if (const std::size_t fim = fim_da_cor(cmd, i); fim != i) {
      limpo += ' ';
      i = fim;
    } else {
      limpo += cmd[i++];
    }
  }
  return limpo;
}

// Where the game starts a refusal of its own: a line's start (past colour codes and blanks), a
// reason in parentheses ("Incomplete (expected 3 coordinates)"), a text of a document.
inline bool onde_a_recusa_comeca(std::string_view t, std::size_t de) {
  if (de > 0 && t[de - 1] == '(') return true;
  if (de > 0 && t[de - 1] == '"' && (de < 2 || t[de - 2] != '\\') && (t.front() == '{' || t.front() == '['))
    return true;
  const std::size_t q = de == 0 ? std::string_view::npos : t.find_last_of("\r\n", de - 1);
  const std::size_t linha = q == std::string_view::npos ? 0 : q + 1;
  return sem_marcas(t.substr(linha, de - linha)).empty();
}

// Whether a name that starts at `de` in a reply, as the command's own text `dito` holds it whole
// ("Invalid.BR", "Unknown Error", in any case), is followed by what the game writes after a name.
inline bool nome_do_comando_e_depois(std::string_view t, std::size_t de, std::string_view dito) {
  for (std::size_t j = de + 1; j <= t.size() && j - de <= 64; ++j) {
    if (j < t.size() && t[j] != ' ' && controle(t[j])) break;  // the line ends
    if (j < t.size() && t[j] != ' ') continue;
    if (!depois_do_nome(t.substr(j))) continue;
    std::string nome(t.substr(de, j - de));
    for (char& c : nome)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (nucleo::contem_ascii_sem_caixa(dito, nome)) return true;
  }
  return false;
}

// A word of failure in a reply of `comando` that the command's own text did not bring. A viewer
// called "Error" or "Unknown" whom the program named in the command makes the reply of a command
// that ran hold that word ("Gave 1 [Diamond] to Error", "Summoned new Unknown"): such a word tells
// nothing inside a line, nor at its start when the name, as the command holds it, is followed by
// what the game writes after a name. Where the game starts a refusal ("Unknown scoreboard
// objective 'x'") it still tells one; the game's refusal phrases are read apart (recusa_no_texto),
// whatever names the command holds.
inline bool palavra_de_falha(std::string_view t, std::string_view comando) {
  if (!palavra_de_falha(t)) return false;  // the usual reply: one look, nothing more
  const std::string dito = texto_do_comando(comando);
  unsigned do_comando = 0;  // a bit for each word of failure the command holds
  alguma_palavra(dito, [&](std::size_t de, std::size_t ate) {
    if (const int k = qual_palavra_de_falha(std::string_view(dito).substr(de, ate - de)); k >= 0) do_comando |= 1u << k;
    return false;
  });
  if (do_comando == 0) return true;
  return alguma_palavra(t, [&](std::size_t de, std::size_t ate) {
    const int k = qual_palavra_de_falha(t.substr(de, ate - de));
    if (k < 0) return false;
    if (((do_comando >> k) & 1u) == 0) return true;
    if (!onde_a_recusa_comeca(t, de)) return false;
    return !nome_do_comando_e_depois(t, de, dito);
  });
}

// A reply that starts with a name the command carried and then what the game writes after a name
// ("TEMPO has 12 experience levels", "ERRO tem 5 [pontos]"): a reply about that viewer, not one of
// the program's own codes.
inline bool sobre_nome_do_comando(std::string_view t, std::string_view comando) {
  if (comando.empty() || t.empty() || !letra_de_nome(t.front())) return false;
  return nome_do_comando_e_depois(t, 0, texto_do_comando(comando));
}

// A phrase of failure (`frase`, in lower case) in a reply of `comando`: one the command's own
// text also holds (a viewer called "Outside" or "No player was found") tells a failure only where
// the game starts a refusal ("Summoned new Too many" ran).
inline bool frase_de_falha(std::string_view t, std::string_view frase, std::string_view comando) {
  if (!nucleo::contem_ascii_sem_caixa(t, frase)) return false;
  if (comando.empty()) return true;
  const std::string dito = texto_do_comando(comando);
  if (!nucleo::contem_ascii_sem_caixa(dito, frase)) return true;
  std::string baixa(t);
  for (char& c : baixa)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::size_t p = baixa.find(frase); p != std::string::npos; p = baixa.find(frase, p + 1))
    if (onde_a_recusa_comeca(t, p) && !nome_do_comando_e_depois(t, p, dito)) return true;
  return false;
}

// One of the program's own codes ("TEMPO", "ERRO mundo fechado", "HTTP 500 erro: …") at the start
// of a reply: the code as a whole word, never a viewer's name that starts with it
// ("TEMPO_Real has 5 [pontos]", "ERRORgamer").
inline bool codigo(std::string_view t, std::string_view c) {
  if (!t.starts_with(c)) return false;
  if (c == "HTTP")
    return t.size() >= 8 && t[4] == ' ' && t[5] >= '1' && t[5] <= '5' && t[6] >= '0' && t[6] <= '9' && t[7] >= '0' &&
           t[7] <= '9' && (t.size() == 8 || t[8] == ' ' || t[8] == ':');
  return t.size() == c.size() || !letra_de_nome(t[c.size()]);
}

}  // namespace detalhe

// The game's refusal in a reply that is not one of the program's codes: on any of its lines (a
// reply of several commands may refuse after one that ran), or inside a JSON reply; the refusal
// as the game wrote it, its line from the refusal on. A line that starts with a name `comando`
// carried and then what the game writes after a name ("Invalid.BR has 5 [pontos]") is about
// that viewer, not a refusal.
inline std::optional<std::string> recusa_no_texto(std::string_view resposta, std::string_view comando = {}) {
  if (auto lido = texto_da_resposta(resposta)) return recusa_no_texto(*lido, comando);
  const bool documento = !resposta.empty() && (resposta.front() == '{' || resposta.front() == '[');
  if (documento)
    if (auto dito = detalhe::recusa_no_documento(resposta, comando)) return dito;
  const std::string dito = comando.empty() ? std::string() : detalhe::texto_do_comando(comando);
  const bool marca_dita = std::any_of(std::begin(detalhe::MARCAS_DO_ERRO), std::end(detalhe::MARCAS_DO_ERRO),
                                      [&](std::string_view m) { return comando.find(m) != std::string_view::npos; });
  for (std::size_t i = 0; i <= resposta.size();) {
    std::size_t fim = resposta.find_first_of("\r\n", i);
    if (fim == std::string_view::npos) fim = resposta.size();
    std::string_view linha = detalhe::sem_marcas(resposta.substr(i, fim - i));
    const bool sobre_nome = !dito.empty() && !linha.empty() && detalhe::nome_do_comando_e_depois(linha, 0, dito);
    // The game's refusal thrown as an exception ("…CommandSyntaxException: Unknown item 'x'"): the
    // refusal is its message.
    if (const auto m = detalhe::excecao(linha);
        m && detalhe::linha_recusada(detalhe::sem_marcas(linha.substr(*m)), marca_dita))
      linha = detalhe::sem_marcas(linha.substr(*m));
    // From the refusal to the end: the game's "<--[HERE]" line below it says where.
    if (detalhe::linha_recusada(linha, marca_dita, sobre_nome))
      return detalhe::legivel_aparado(detalhe::sem_cores(detalhe::sem_marcas(resposta.substr(linha.data() - resposta.data()))));
    if (documento)
      // A mod that wraps its reply: a refusal in one of its texts.
      for (std::size_t q = linha.find('"'); q != std::string_view::npos; q = linha.find('"', q + 1)) {
        std::string_view dentro = linha.substr(q + 1);
        const bool sobre = !dito.empty() && detalhe::nome_do_comando_e_depois(dentro, 0, dito);
        if (detalhe::linha_recusada(dentro, marca_dita, sobre)) return detalhe::legivel_aparado(detalhe::sem_cores(dentro.substr(0, dentro.find('"'))));
      }
    i = fim + 1;
  }
  return std::nullopt;
}

// The mod's failure in a reply that is none of the program's codes nor the game's refusal: a
// page, bytes that are not text, a document that says it failed. Its reason as a card tells it.
inline std::optional<std::string> falha_do_mod(std::string_view resposta, std::string_view comando = {}) {
  if (auto lido = texto_da_resposta(resposta)) return falha_do_mod(*lido, comando);
  if (detalhe::pagina(resposta)) return std::string(TEXTO_PAGINA);
  if (detalhe::nao_e_texto(resposta, comando)) return std::string(TEXTO_NAO_TEXTO);
  const std::string_view t = detalhe::sem_marcas(resposta);
  if (auto dito = detalhe::documento_com_falha(t))
    return dito->empty() ? std::string("o mod do jogo deu erro") : "o mod do jogo deu erro: " + *dito;
  // A Java exception or its stack trace on any line, where a reply of the game should be.
  for (std::size_t i = 0; i < t.size();) {
    std::size_t fim = t.find('\n', i);
    if (fim == std::string_view::npos) fim = t.size();
    if (detalhe::excecao(detalhe::sem_marcas(t.substr(i, fim - i)))) return "o mod do jogo deu erro";
    i = fim + 1;
  }
  return std::nullopt;
}

namespace detalhe {
// One of the program's codes at the start of a reply of `comando`: never a reply about a viewer
// the command named ("TEMPO has 12 experience levels").
inline bool codigo_do_programa(std::string_view t, std::string_view c, std::string_view comando) {
  if (!codigo(t, c)) return false;
  if (comando.empty()) return true;
  if (sobre_nome_do_comando(t, comando)) return false;
  // "TEMPO", "SEM_JOGADOR" and "SEM_MUNDO" come alone: one that goes on, in a reply of a command
  // that carried that very word as a name, is the game's sentence about that viewer.
  if (c != "TEMPO" && c != "SEM_JOGADOR" && c != "SEM_MUNDO") return true;
  if (sem_marcas(t.substr(c.size())).empty()) return true;
  std::string baixo(c);
  for (char& ch : baixo)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return !tem_palavra(texto_do_comando(comando), {std::string_view(baixo)});
}
}  // namespace detalhe

namespace detalhe {
// The game's or the mod's own words in a reply, for a console line (`marcar`): marked as outside
// text, since they may repeat any piece of the command, a viewer's name among them. Marked once cut.
inline std::string do_jogo(std::string s, bool marcar) { return marcar && !s.empty() ? nucleo::de_fora(s) : s; }
}  // namespace detalhe

// None when the reply of `comando` says the command ran; otherwise the reason and whose it is.
// Without the command, a reply is read as it stands. `marcar`: the game's words marked as above.
inline std::optional<Recusa> recusa_do_jogo(const std::optional<std::string>& resposta, std::string_view comando = {},
                                            bool marcar = false) {
  using R = Recusa;
  if (!resposta) return R{DeQuem::jogo, "o jogo não respondeu"};
  if (auto lido = texto_da_resposta(*resposta)) return recusa_do_jogo(lido, comando, marcar);
  std::string_view t = detalhe::sem_marcas(*resposta);
  // Whole characters: a game in Portuguese or Spanish writes accents.
  auto cortado = [](std::string_view s) { return nucleo::cortar(detalhe::legivel_aparado(s), 160); };
  auto codigo = [&](std::string_view c) { return detalhe::codigo_do_programa(t, c, comando); };
  if (codigo(RESPOSTA_CORTADA)) return R{DeQuem::canal, std::string(TEXTO_CORTADA)};
  if (codigo("SEM_JOGADOR")) return R{DeQuem::jogo, "o jogador não está no mundo"};
  if (codigo("SEM_MUNDO")) return R{DeQuem::jogo, "não há mundo aberto no jogo"};
  if (codigo("TEMPO")) return R{DeQuem::jogo, "o jogo demorou demais para responder"};
  if (detalhe::codigo(t, "HTTP")) {
    // "HTTP 500 erro: <body>": the status in words; the body only when it says more than the
    // protocol's stock phrase, which is English and says nothing the number does not.
    std::string_view codigo = t.substr(5, 3), corpo;
    if (auto dois = t.find(':'); dois != std::string_view::npos) corpo = detalhe::sem_marcas(t.substr(dois + 1));
    // In lower case, compared without case: servers write "Not Found", "not found" or "NOT FOUND".
    constexpr std::string_view FRASES[] = {"bad request",          "unauthorized",          "forbidden",
                                           "not found",            "method not allowed",    "internal server error",
                                           "bad gateway",          "service unavailable",   "gateway timeout",
                                           "request timeout",      "too many requests",     "conflict",
                                           "gone",                 "payload too large",     "request entity too large",
                                           "unprocessable entity", "unprocessable content", "not implemented",
                                           "precondition failed",  "not acceptable",        "length required",
                                           "unsupported media type", "proxy authentication required"};
    for (auto f : FRASES)
      if (nucleo::igual_ascii_sem_caixa(corpo, f)) corpo = {};
    // A Java class's own name ("Handler$Failure@4c266e") is internals too.
    if (detalhe::interno(corpo) || corpo.find('$') != std::string_view::npos) corpo = {};
    std::string r = codigo == "401" || codigo == "403"
                        ? "o mod do jogo não aceitou a chave da API (HTTP " + std::string(codigo) + "): confira a chave na aba Conexão"
                    : codigo == "404" ? "o mod do jogo não tem esse pedido (HTTP 404): confira o endereço do jogo na aba Conexão"
                                      : "o mod do jogo deu erro (HTTP " + std::string(codigo) + ")";
    if (!corpo.empty()) r += ": " + detalhe::do_jogo(cortado(corpo), marcar);
    return R{DeQuem::mod, std::move(r)};
  }
  if (codigo("ERRO")) {
    t.remove_prefix(4);
    while (!t.empty() && (t.front() == ' ' || t.front() == ':')) t.remove_prefix(1);
    t = detalhe::sem_marcas(t);
    return R{DeQuem::jogo, t.empty() || detalhe::interno(t) ? std::string("o jogo deu erro") : detalhe::do_jogo(cortado(t), marcar)};
  }
  // A page or bytes that are not text: no command ran, whatever words stand in them.
  if (detalhe::pagina(t)) return R{DeQuem::mod, std::string(TEXTO_PAGINA)};
  if (detalhe::nao_e_texto(t, comando)) return R{DeQuem::mod, std::string(TEXTO_NAO_TEXTO)};
  if (auto recusa = recusa_no_texto(t, comando))
    return R{DeQuem::jogo, detalhe::interno(*recusa) ? std::string("o jogo deu erro") : detalhe::do_jogo(cortado(*recusa), marcar)};
  // A mod that wraps its reply in a document that says it failed, and no refusal of the game's.
  if (auto falha = falha_do_mod(t, comando)) {
    std::string r = cortado(*falha);
    constexpr std::string_view DEU_ERRO = "o mod do jogo deu erro: ";
    if (marcar && r.starts_with(DEU_ERRO)) r = std::string(DEU_ERRO) + detalhe::do_jogo(r.substr(DEU_ERRO.size()), true);
    return R{DeQuem::mod, std::move(r)};
  }
  return std::nullopt;
}

// A key that tells one refusal from another as a card shows them: the numbers a mod puts in its
// message (a count, a time) make no new refusal.
inline std::string chave_da_recusa(const std::string& resposta) {
  const auto r = recusa_do_jogo(resposta);
  std::string k;
  for (char c : r ? r->texto : resposta)
    if (c < '0' || c > '9') k += c;
    else if (k.empty() || k.back() != '#') k += '#';
  return k;
}

// A reply as a console line shows it: the mod's own failure (an HTTP status without the
// protocol's English phrase, a page where the mod should be), a cut reply and a refusal wrapped in
// the mod's internals (a document, an exception) in the card's words, any other reply as the game
// wrote it.
// `marcar` as in recusa_do_jogo; `n`, how many characters of the game's own words it keeps.
inline std::string resposta_em_palavras(std::string_view resposta, std::string_view comando = {}, bool marcar = false,
                                        std::size_t n = std::string::npos) {
  if (auto lido = texto_da_resposta(resposta)) return resposta_em_palavras(*lido, comando, marcar, n);
  if (auto r = recusa_do_jogo(std::string(resposta), comando, marcar);
      r && (r->de != DeQuem::jogo || detalhe::interno(resposta)))
    return r->texto;
  return detalhe::do_jogo(nucleo::cortar(detalhe::legivel(resposta), n), marcar);
}

// A failed reply's reason as a card or a console line tells it: the refusal's or the mod's words,
// and for a reply in other words the words themselves, unless they are the mod's internals.
// `n`: how many characters of the game's own words the line has room for.
// `marcar` as in recusa_do_jogo.
inline std::string motivo_da_resposta(const std::string& resposta, std::size_t n = 160, std::string_view comando = {},
                                      bool marcar = false) {
  if (auto lido = texto_da_resposta(resposta)) return motivo_da_resposta(*lido, n, comando, marcar);
  const std::string_view t = detalhe::sem_marcas(resposta);
  if (auto r = recusa_do_jogo(resposta, comando, marcar)) {
    if (r->de == DeQuem::jogo)
      if (auto dito = recusa_no_texto(t, comando); dito && !detalhe::interno(*dito))
        return detalhe::do_jogo(nucleo::cortar(*dito, n), marcar);
    return r->texto;
  }
  return detalhe::interno(t) ? std::string("o jogo deu erro")
                             : detalhe::do_jogo(nucleo::cortar(detalhe::legivel_aparado(t), n), marcar);
}

}  // namespace programa::minecraft
