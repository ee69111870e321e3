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
#include "programa/modos/comandos/comando_aninhado.hpp"
#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace principal {


namespace {

const std::string APOSTROFO_TIPOGRAFICO = "\xE2\x80\x99";  // ’
// A person without a name: as shown, and reduced to a bare word.
constexpr std::string_view NOME_RESERVA = "algu\xC3\xA9m";
constexpr std::string_view NOME_RESERVA_PALAVRA = "alguem";

std::string aparar(std::string_view s) { return nucleo::strip(s); }

// "{rnd:a,b,c}" (no brace inside): one trimmed piece at random, each occurrence on its own. The
// pieces are the ones the line's check reads, so it reads every line the game may get.
std::string sortear_escolhas(std::string_view texto, const Sorteio& sortear) {
  std::string r;
  r.reserve(texto.size());
  for (const auto& p : programa::comandos_logica::pedacos_da_linha(texto)) {
    if (!p.sorteio) r.append(p.texto);
    else r += p.escolhas.at(p.escolhas.size() == 1 ? 0 : sortear(p.escolhas.size()));
  }
  return r;
}

// Text a viewer or donor chose, cleaned for the inside of a quoted string: no quote or backslash
// that could close it or escape its end, and an apostrophe that cannot close a single-quoted one.
std::string sem_aspas(std::string_view limpo) {
  std::string s;
  for (char c : limpo) {
    if (c == '"' || c == '\\') continue;
    if (c == '\'') s += APOSTROFO_TIPOGRAFICO;
    else s += c;
  }
  return s;
}

bool caractere_de_palavra(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// The same text where it stands outside a string, as a bare word (a target, a name) or in the free
// text of a chat message: letters, digits and " _-." only, so it can be neither a selector, nor
// JSON or NBT, nor a second word (blanks join with "_" in a bare word). A bare word is read by the
// game in ASCII only, so its accents are dropped and other letters go; chat text shows any letter.
std::string nome_em_palavra(std::string_view nome, bool mensagem, std::size_t limite) {
  const std::string limpo = nucleo::nome_limpo(nome, std::string::npos);  // cut below, once reduced
  std::u32string r;
  for (char32_t c : nucleo::decodificar(mensagem ? limpo : nucleo::sem_acentos(limpo))) {
    if (c == U' ') {
      if (!r.empty() && r.back() != U' ') r += U' ';  // runs of blanks as one, none in front
    } else if (c < 0x80 ? caractere_de_palavra(static_cast<char>(c)) : mensagem && nucleo::eh_alfanumerico(c)) {
      r += c;
    }
  }
  if (r.size() > limite) r.resize(limite);
  while (!r.empty() && r.back() == U' ') r.pop_back();
  if (!mensagem)
    for (char32_t& c : r)
      if (c == U' ') c = U'_';
  return nucleo::codificar(r);
}

enum class LugarNoComando { texto, palavra, mensagem };

// Follows a command line as the game splits it, one character of the streamer's text at a time,
// to tell where a placeholder stands. Only the line as written is read, never what was put in.
class LeitorDeComando {
 public:
  void ler(char c) {
    if (mensagem_) return;
    if (aspas_) {
      if (escape_) escape_ = false;
      else if (c == '\\') escape_ = true;
      else if (c == aspas_) aspas_ = 0;
      return;
    }
    if (pilha_ > 0) {
      if (c == '"' || c == '\'') aspas_ = c;
      else if (c == '{' || c == '[') ++pilha_;
      else if (c == '}' || c == ']') --pilha_;
      return;
    }
    if (c == '{' || c == '[') {
      ++pilha_;
      palavra_ += c;
    } else if (c == ' ' || c == '\t') {
      fim_da_palavra();
    } else if ((c == '"' || c == '\'') && palavra_.empty() && n_palavra_ > 0) {
      aspas_ = c;  // an argument that begins with a quote is a string: what goes in stays one text
      palavra_ += c;
    } else {
      palavra_ += c;
    }
  }
  // A placeholder counts as part of the word it stands in; a backslash of the line before it would
  // escape what goes in, not the line's next character.
  void ler_marcador() {
    if (!mensagem_ && pilha_ == 0) palavra_ += '?';
    escape_ = false;
  }
  bool escapando() const { return escape_; }
  LugarNoComando lugar() const {
    if (mensagem_) return LugarNoComando::mensagem;
    // A quote opens a string inside JSON, NBT or a selector's brackets, and where it begins an
    // argument; elsewhere (inside a word) the game may read it as a plain character.
    if (aspas_) return LugarNoComando::texto;
    return LugarNoComando::palavra;
  }

 private:
  void fim_da_palavra() {
    if (palavra_.empty()) return;
    std::string_view w = palavra_;
    while (!w.empty() && w.front() == '/') w.remove_prefix(1);
    if (w.starts_with("minecraft:")) w.remove_prefix(10);
    const int n = n_palavra_++;
    if (n == 0) {
      execute_ = w == "execute";
      mensagem_ = w == "say" || w == "me" || w == "teammsg" || w == "tm";
      alvo_e_mensagem_ = w == "msg" || w == "tell" || w == "w" || w == "whisper";
    } else if (execute_ && w == "run") {
      n_palavra_ = 0;  // the next word is the command that execute runs
    } else if (alvo_e_mensagem_ && n == 1) {
      mensagem_ = true;
    }
    palavra_.clear();
  }

  int pilha_ = 0;           // brackets and braces open (JSON, NBT, a selector's arguments)
  char aspas_ = 0;          // the quote of the string open inside them
  bool escape_ = false;
  bool mensagem_ = false;   // the rest of the line is a chat message's free text
  std::string palavra_;     // the top-level word being read
  int n_palavra_ = 0;       // its place within the command being read
  bool execute_ = false, alvo_e_mensagem_ = false;
};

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
  return sem_aspas(com_limite ? clean_nick(nome) : nucleo::nome_limpo(nome));
}

std::size_t sorteio_uniforme(std::size_t n) {
  thread_local std::mt19937_64 gerador{std::random_device{}()};
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(gerador);
}

std::string fill_placeholders(const nlohmann::ordered_json& cfg, std::string_view text,
                              std::string_view nick, std::string_view user, std::string_view gift,
                              std::int64_t repeat, std::int64_t coins, std::string_view sorteado,
                              std::int64_t uid, const Sorteio& sortear) {
  const std::string linha = sortear_escolhas(text, sortear);
  // Each value in the three forms a place can take: inside a quoted string, a bare word, free
  // chat text.
  struct Troca {
    std::string_view marcador;
    std::string texto, palavra, mensagem;
  };
  const auto igual = [](std::string_view marcador, std::string v) { return Troca{marcador, v, v, v}; };
  const auto de_fora = [](std::string_view marcador, std::string texto, std::string_view bruto,
                          std::size_t limite, std::string_view reserva) {
    std::string palavra = nome_em_palavra(bruto, false, limite), mensagem = nome_em_palavra(bruto, true, limite);
    if (palavra.empty()) palavra = mensagem = std::string(reserva);
    return Troca{marcador, std::move(texto), std::move(palavra), std::move(mensagem)};
  };
  constexpr std::size_t SEM_LIMITE = std::string::npos;
  // A handle is bounded like every name: one a peer makes 10 KB long would otherwise reach the
  // game whole.
  constexpr std::size_t LIMITE_HANDLE = nucleo::NOME_MAX;
  std::string nick_texto = nome_seguro(nick, true);
  if (nick_texto.empty()) nick_texto = NOME_RESERVA;
  // A gift name can come from a peer, so it is cleaned like the display name, but a gift without a
  // name has none: "alguém" is a person's fallback.
  const std::string gift_texto = nome_seguro(gift, false).empty() ? std::string() : nome_seguro(gift, true);
  // The streamer's own nick keeps its own form: quoted as a bare word when it has a blank, as it is
  // inside a string (the quotes would close that string).
  const std::string jogador_bruto = texto_de_chave(cfg, "jogador");
  const std::string jogador = nick_para_comando(jogador_bruto);
  const auto do_jogador = [&](std::string_view marcador) {
    return Troca{marcador, sem_aspas(jogador_bruto), jogador, jogador};
  };
  // A bare word left empty would hand its place to the next argument: a person gets a name.
  const Troca trocas[] = {
      igual("{id}", std::to_string(uid)),
      de_fora("{nickname}", nick_texto, nick, 24, NOME_RESERVA_PALAVRA),
      de_fora("{username}", nome_seguro(user, false), user, LIMITE_HANDLE, NOME_RESERVA_PALAVRA),
      de_fora("{presente}", gift_texto, gift, 24, ""),
      igual("{quantidade}", std::to_string(repeat)),
      igual("{moedas}", std::to_string(coins)),
      de_fora("{sorteado}", sem_aspas(nucleo::nome_limpo(sorteado, SEM_LIMITE)), sorteado, SEM_LIMITE, ""),
      do_jogador("{jogador}"),
      do_jogador("PLAYERNAME"),
  };

  const auto achar = [&](std::size_t i) -> const Troca* {
    if (linha[i] == '{' || linha[i] == 'P')
      for (const Troca& t : trocas)
        if (std::string_view(linha).substr(i, t.marcador.size()) == t.marcador) return &t;
    return nullptr;
  };
  // A placeholder inside a command the game runs later (a command block's, a click's) takes the
  // form of where it stands in that command.
  namespace CL = programa::comandos_logica;
  std::vector<CL::FormaAninhada> formas;
  {
    std::string marcado;
    std::vector<bool> alheia;
    for (std::size_t i = 0; i < linha.size();) {
      if (const Troca* t = achar(i)) {
        marcado += CL::MARCA;
        alheia.push_back(t->marcador != "{id}" && t->marcador != "{quantidade}" && t->marcador != "{moedas}" &&
                         t->marcador != "{jogador}" && t->marcador != "PLAYERNAME");
        i += t->marcador.size();
      } else {
        // The line's own control byte is no placeholder.
        marcado += linha[i] == CL::MARCA ? '?' : linha[i];
        ++i;
      }
    }
    if (!alheia.empty()) {
      CL::LeituraAninhada a = CL::ler_aninhados(marcado, alheia);
      // The line's check refuses these first; never filled even when a caller skipped it.
      if (a.marca_no_comando)
        throw std::invalid_argument("um marcador ficaria no lugar do comando que o jogo roda depois");
      formas = std::move(a.formas);
    }
  }

  // One pass: what goes in is never read again, neither for placeholders nor for where the next
  // one stands.
  LeitorDeComando leitor;
  std::string r;
  r.reserve(linha.size());
  std::size_t n_marcador = 0;
  for (std::size_t i = 0; i < linha.size();) {
    const Troca* achada = achar(i);
    if (!achada) {
      leitor.ler(linha[i]);
      r += linha[i++];
      continue;
    }
    const CL::FormaAninhada forma = n_marcador < formas.size() ? formas[n_marcador] : CL::FormaAninhada::fora;
    ++n_marcador;
    if (forma != CL::FormaAninhada::fora) {
      r += forma == CL::FormaAninhada::texto      ? achada->texto
           : forma == CL::FormaAninhada::inicio   ? sem_abertura(achada->texto)
           : forma == CL::FormaAninhada::mensagem ? achada->mensagem
                                                   : achada->palavra;
      leitor.ler_marcador();
      i += achada->marcador.size();
      continue;
    }
    switch (leitor.lugar()) {
      case LugarNoComando::texto:
        // After the line's own backslash the name's first letter would make an escape ("\u0022" is
        // a quote): the backslash is escaped instead, and shows.
        if (leitor.escapando()) r += '\\';
        r += achada->texto;
        break;
      case LugarNoComando::palavra: r += achada->palavra; break;
      case LugarNoComando::mensagem: r += achada->mensagem; break;
    }
    leitor.ler_marcador();
    i += achada->marcador.size();
  }
  return r;
}

}  // namespace principal
