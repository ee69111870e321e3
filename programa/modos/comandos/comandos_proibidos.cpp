#include "programa/modos/comandos/comandos_proibidos.hpp"

#include <algorithm>
#include <compare>
#include <cstdint>

#include "nucleo/texto.hpp"
#include "programa/modos/comandos/comando_aninhado.hpp"

namespace programa::comandos_logica {

std::vector<PedacoDaLinha> pedacos_da_linha(std::string_view texto) {
  static constexpr std::string_view ABRE = "{rnd:";
  std::vector<PedacoDaLinha> r;
  std::size_t a = 0, busca = 0;
  while (true) {
    const std::size_t p = texto.find(ABRE, busca);
    if (p == std::string_view::npos) break;
    const std::size_t f = texto.find_first_of("{}", p + ABRE.size());
    if (f == std::string_view::npos || texto[f] != '}') {
      busca = p + 1;
      continue;
    }
    if (p > a) r.push_back({texto.substr(a, p - a), {}, false});
    PedacoDaLinha s{texto.substr(p, f + 1 - p), {}, true};
    const std::string_view dentro = texto.substr(p + ABRE.size(), f - p - ABRE.size());
    for (std::size_t i = 0;;) {
      const std::size_t v = dentro.find(',', i);
      s.escolhas.push_back(nucleo::strip(dentro.substr(i, v == std::string_view::npos ? std::string_view::npos : v - i)));
      if (v == std::string_view::npos) break;
      i = v + 1;
    }
    r.push_back(std::move(s));
    a = busca = f + 1;
  }
  if (a < texto.size()) r.push_back({texto.substr(a), {}, false});
  return r;
}

// Named apart: the other pieces of this folder share one compilation unit with it.
namespace linha_lida {
namespace {

// Who fills a placeholder: a viewer, donor or peer; the streamer (the nick, a drawn option's label);
// or a number.
enum class Quem : std::uint8_t { de_fora, do_pc, numero };
struct Marcador {
  std::string_view texto;
  Quem quem;
};
// As the action runner knows them; none begins another.
constexpr Marcador MARCADORES[] = {
    {"{id}", Quem::numero},         {"{nickname}", Quem::de_fora}, {"{username}", Quem::de_fora},
    {"{presente}", Quem::de_fora},  {"{quantidade}", Quem::numero}, {"{moedas}", Quem::numero},
    {"{sorteado}", Quem::do_pc},    {"{jogador}", Quem::do_pc},    {"PLAYERNAME", Quem::do_pc},
};

// The words that change how the rest of a command is read, and the forbidden ones. `return run`
// runs the command after it, as `execute … run` does.
constexpr std::string_view PALAVRAS_DO_LEITOR[] = {"execute", "return", "run", "say", "me", "teammsg", "tm",
                                                   "msg",     "tell",   "w",   "whisper"};
constexpr std::string_view NAMESPACE = "minecraft:";

bool na_lista(auto const& lista, std::string_view w) { return std::find(std::begin(lista), std::end(lista), w) != std::end(lista); }

// A word (lower case, leading "/" dropped) that may still grow into one that matters.
bool pode_importar(std::string_view s) {
  if (NAMESPACE.starts_with(s)) return true;
  if (s.starts_with(NAMESPACE)) s.remove_prefix(NAMESPACE.size());
  const auto comeca = [s](std::string_view w) { return w.starts_with(s); };
  return std::any_of(std::begin(PALAVRAS_DO_LEITOR), std::end(PALAVRAS_DO_LEITOR), comeca) ||
         std::any_of(COMANDOS_PROIBIDOS.begin(), COMANDOS_PROIBIDOS.end(), comeca);
}

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where one way of reading the line stands after some of its characters. The game's reading is the
// one the placeholders are filled by (brackets, braces and the quotes inside them keep JSON, NBT
// and selectors whole; a quote that begins an argument opens a string; say, me, teammsg and msg
// end in free text), in lower case as Bedrock reads command words.
struct Estado {
  std::string pendente;  // text that may still be the start of a placeholder
  std::string palavra;   // the top-level word so far, while it may still be one that matters
  std::string_view marcador_na_palavra;  // the first placeholder of this word the line's writer does not fill
  std::array<std::uint16_t, TRECHOS_PROIBIDOS.size()> trechos{};  // bit k: the text so far ends with k letters of it
  std::int32_t pilha = 0;     // brackets and braces open
  char aspas = 0;             // the quote of the string open
  std::uint8_t n_palavra = 0; // the word's place in its command: 0, 1, or 2 for any later one
  bool escape = false;
  bool mensagem = false;      // the rest is a chat message's free text
  bool execute = false, alvo_e_mensagem = false;
  bool palavra_vazia = true;  // nothing of the current word read yet
  bool palavra_conta = true;  // `palavra` still holds the word
  bool pode_ser_run = false;  // in an execute chain, the last word was filled from outside: it may read "run"
  bool cadeia = false;        // this command is the one an execute or return chain runs
  bool barra = false;         // the last characters were backslashes
  auto operator<=>(const Estado&) const = default;
};

struct Leitura {
  bool celular = false;
  std::optional<Recusa> recusa;
  std::size_t passos = 0;
  std::vector<Estado>* outras = nullptr;  // the other readings a word opens, while one is read
};

// Bounds on the work for one line, so that a long list of lines is read in a time that grows with
// its length: past them the line is refused unread. A line a person writes, with its handful of
// draws, reads in a few ways only.
constexpr std::size_t MAX_ESTADOS = 1024;
constexpr std::size_t MAX_PASSOS = 500'000;
constexpr std::size_t PASSOS_POR_LETRA = 64, PASSOS_DE_FOLGA = 20'000;

void recusar(Leitura& l, Recusa::Motivo m, std::string_view palavra) {
  if (!l.recusa) l.recusa = Recusa{m, std::string(palavra)};
}

void trechos_letra(Estado& e, char c, Leitura& l) {
  for (std::size_t t = 0; t < TRECHOS_PROIBIDOS.size(); ++t) {
    const std::string_view alvo = TRECHOS_PROIBIDOS[t];
    const std::uint16_t antes = static_cast<std::uint16_t>(e.trechos[t] | 1u);
    std::uint16_t depois = 0;
    for (std::size_t k = 0; k < alvo.size(); ++k)
      if ((antes >> k & 1u) && alvo[k] == c) depois = static_cast<std::uint16_t>(depois | (1u << (k + 1)));
    if (depois >> alvo.size() & 1u) recusar(l, Recusa::Motivo::comando_proibido, alvo);
    e.trechos[t] = depois;
  }
}

// A placeholder may hold any of the letters these texts are made of: begun before it, any of them
// ends in it; and the text after it may end one it begins. One made wholly of what fills it is
// what a viewer or the streamer chose to send.
void trechos_curinga(Estado& e, Leitura& l) {
  for (std::size_t t = 0; t < TRECHOS_PROIBIDOS.size(); ++t) {
    const std::string_view alvo = TRECHOS_PROIBIDOS[t];
    if (e.trechos[t] & ~1u) recusar(l, Recusa::Motivo::comando_proibido, alvo);
    e.trechos[t] = static_cast<std::uint16_t>(((1u << alvo.size()) - 1u) & ~1u);
  }
}

void anexar(Estado& e, char c) {
  e.palavra_vazia = false;
  if (!e.palavra_conta) return;
  if (e.palavra.empty() && c == '/') return;
  e.palavra += minuscula(c);
  if (!pode_importar(e.palavra)) {
    e.palavra_conta = false;
    e.palavra.clear();
  }
}

void fim_da_palavra(Estado& e, Leitura& l) {
  if (e.palavra_vazia) return;
  std::string_view w = e.palavra_conta ? std::string_view(e.palavra) : std::string_view();
  if (w.starts_with(NAMESPACE)) w.remove_prefix(NAMESPACE.size());
  const int n = e.n_palavra;
  if (e.n_palavra < 2) ++e.n_palavra;
  const bool de_fora = !e.marcador_na_palavra.empty();
  if (de_fora && (n == 0 || (e.execute && e.pode_ser_run))) {
    const bool do_pc = std::any_of(std::begin(MARCADORES), std::end(MARCADORES), [&](const Marcador& m) {
      return m.texto == e.marcador_na_palavra && m.quem == Quem::do_pc;
    });
    recusar(l, do_pc ? Recusa::Motivo::marcador_do_pc : Recusa::Motivo::marcador_no_comando, e.marcador_na_palavra);
  }
  // Inside an `execute` any word may begin a command on the phone: also Bedrock's older form, which
  // puts the command straight after the position.
  if (l.celular && (n == 0 || e.execute) && na_lista(COMANDOS_PROIBIDOS, w))
    recusar(l, Recusa::Motivo::comando_proibido, w);
  // A "run" inside a chain may also stand where an argument goes (a player, a score holder or a
  // storage named "run"): then the game reads on in the chain. On a phone's line both readings
  // are followed.
  bool tambem_argumento = false;
  if (n == 0) {
    e.execute = w == "execute" || w == "return";
    e.mensagem = w == "say" || w == "me" || w == "teammsg" || w == "tm";
    e.alvo_e_mensagem = w == "msg" || w == "tell" || w == "w" || w == "whisper";
  } else if (e.execute && w == "run") {
    e.n_palavra = 0;
    e.cadeia = true;
    tambem_argumento = l.celular && l.outras;
  } else if (e.alvo_e_mensagem && n == 1) {
    e.mensagem = true;
  }
  e.pode_ser_run = e.execute && de_fora;
  e.palavra.clear();
  e.marcador_na_palavra = {};
  e.palavra_vazia = true;
  e.palavra_conta = true;
  if (tambem_argumento) {
    Estado argumento = e;
    argumento.n_palavra = 2;
    l.outras->push_back(std::move(argumento));
  }
}

// Escapes the game decodes in JSON and NBT texts ("\u005f" is "_"): on a phone's line, letters
// made that way could spell what the line may not hold.
constexpr std::string_view ESCAPES_DE_LETRA = "uUxN";

void ler_letra(Estado& e, char c, Leitura& l) {
  if (l.celular) trechos_letra(e, minuscula(c), l);
  if (e.mensagem) return;
  if (l.celular) {
    if (e.barra && ESCAPES_DE_LETRA.find(c) != std::string_view::npos)
      recusar(l, Recusa::Motivo::comando_proibido, std::string("\\") + c);
    e.barra = c == '\\';
  }
  if (e.aspas) {
    if (e.escape) e.escape = false;
    else if (c == '\\') e.escape = true;
    else if (c == e.aspas) e.aspas = 0;
    return;
  }
  if (e.pilha > 0) {
    if (c == '"' || c == '\'') e.aspas = c;
    else if (c == '{' || c == '[') ++e.pilha;
    else if (c == '}' || c == ']') --e.pilha;
    return;
  }
  if (c == '{' || c == '[') {
    ++e.pilha;
    anexar(e, c);
  } else if (c == ' ' || c == '\t') {
    fim_da_palavra(e, l);
  } else if ((c == '"' || c == '\'') && e.palavra_vazia && e.n_palavra > 0) {
    e.aspas = c;  // an argument that begins with a quote is a string
    anexar(e, c);
  } else {
    anexar(e, c);
  }
}

void ler_marcador(Estado& e, const Marcador& m, Leitura& l) {
  const bool alheio = m.quem == Quem::de_fora || (l.celular && m.quem == Quem::do_pc);
  if (l.celular) {
    if (alheio) trechos_curinga(e, l);
    else trechos_letra(e, '0', l);
  }
  if (!e.mensagem && e.pilha == 0 && !e.aspas) {
    e.palavra_vazia = false;
    e.palavra_conta = false;
    e.palavra.clear();
    if (alheio && e.marcador_na_palavra.empty()) e.marcador_na_palavra = m.texto;
  }
  if (l.celular && alheio) {
    // Behind the line's backslash a name's first letters would make an escape.
    if (e.barra && !e.mensagem) recusar(l, Recusa::Motivo::comando_proibido, "\\" + std::string(m.texto));
    // A chain's message may be an argument of the chain instead ("storage run say … {nickname}"),
    // where a name with blanks would be read as more of the chain.
    if (e.mensagem && e.cadeia)
      recusar(l, m.quem == Quem::do_pc ? Recusa::Motivo::marcador_do_pc : Recusa::Motivo::marcador_no_comando, m.texto);
  }
  e.barra = false;
  e.escape = false;
}

// One character of the text as the draws left it: placeholders are found in it as the runner finds
// them, one pass from the left.
void ler(Estado& e, char c, Leitura& l) {
  std::string s = std::move(e.pendente);
  s += c;
  e.pendente.clear();
  std::string_view resto = s;
  while (!resto.empty()) {
    const Marcador* inteiro = nullptr;
    bool comeco = false;
    for (const Marcador& m : MARCADORES) {
      if (m.texto == resto) inteiro = &m;
      else if (m.texto.starts_with(resto)) comeco = true;
    }
    if (inteiro) {
      ler_marcador(e, *inteiro, l);
      return;
    }
    if (comeco) {
      e.pendente = std::string(resto);
      return;
    }
    ler_letra(e, resto.front(), l);
    resto.remove_prefix(1);
  }
}

void terminar(Estado& e, Leitura& l) {
  const std::string resto = std::move(e.pendente);
  e.pendente.clear();
  for (char c : resto) ler_letra(e, c, l);
  fim_da_palavra(e, l);
}

void juntar_iguais(std::vector<Estado>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// `texto` read by every reading in `v`, with the readings its words open; false when the work or
// the readings went past their bounds.
bool ler_em_todas(std::vector<Estado>& v, std::string_view texto, Leitura& l, std::size_t max_passos) {
  std::vector<Estado> outras;
  l.outras = &outras;
  bool dentro = true;
  for (char c : texto) {
    l.passos += v.size();
    if (l.passos > max_passos) {
      dentro = false;
      break;
    }
    for (Estado& e : v) ler(e, c, l);
    if (!outras.empty()) {
      v.insert(v.end(), std::make_move_iterator(outras.begin()), std::make_move_iterator(outras.end()));
      outras.clear();
      juntar_iguais(v);
      if (v.size() > MAX_ESTADOS) {
        dentro = false;
        break;
      }
    }
  }
  l.outras = nullptr;
  return dentro;
}

std::optional<Recusa> ler_linha(std::string_view linha, bool do_celular) {
  // Without a draw, what a viewer fills is only where the line writes its placeholders.
  if (!do_celular && linha.find("{rnd:") == std::string_view::npos &&
      std::none_of(std::begin(MARCADORES), std::end(MARCADORES), [&](const Marcador& m) {
        return m.quem == Quem::de_fora && linha.find(m.texto) != std::string_view::npos;
      }))
    return std::nullopt;
  // The prefixes as the runner compiles them: what follows is the command the guard runs.
  std::string_view resto = linha;
  if (resto.starts_with("!chunk ")) resto.remove_prefix(7);
  else if (resto.starts_with("!")) resto.remove_prefix(1);
  Leitura l;
  l.celular = do_celular;
  const std::size_t max_passos = std::min(MAX_PASSOS, PASSOS_POR_LETRA * resto.size() + PASSOS_DE_FOLGA);
  std::vector<Estado> estados(1);
  for (const PedacoDaLinha& p : pedacos_da_linha(resto)) {
    if (!p.sorteio) {
      if (!ler_em_todas(estados, p.texto, l, max_passos)) return Recusa{Recusa::Motivo::sorteios_demais, "{rnd:…}"};
    } else {
      std::vector<Estado> depois;
      for (const Estado& e : estados)
        for (const std::string& escolha : p.escolhas) {
          l.passos += 1;
          std::vector<Estado> f{e};
          if (!ler_em_todas(f, escolha, l, max_passos)) return Recusa{Recusa::Motivo::sorteios_demais, "{rnd:…}"};
          depois.insert(depois.end(), std::make_move_iterator(f.begin()), std::make_move_iterator(f.end()));
          if (depois.size() > 4 * MAX_ESTADOS) {
            juntar_iguais(depois);
            if (depois.size() > MAX_ESTADOS) return Recusa{Recusa::Motivo::sorteios_demais, "{rnd:…}"};
          }
        }
      juntar_iguais(depois);
      estados = std::move(depois);
    }
    if (l.recusa) return l.recusa;
    if (estados.size() > MAX_ESTADOS) return Recusa{Recusa::Motivo::sorteios_demais, "{rnd:…}"};
  }
  for (Estado& e : estados) terminar(e, l);
  return l.recusa;
}

// Whether the line may hold a command inside a string or a container: some quote, bracket or brace
// not a placeholder's or a draw's, or a "value" a `data modify` writes.
bool pode_aninhar(std::string_view linha) {
  for (std::size_t i = 0; i < linha.size(); ++i) {
    const char c = linha[i];
    if (c == '"' || c == '\'' || c == '[' || c == ']') return true;
    if (c == '}' ) continue;
    if (c == '{') {
      const std::string_view resto = linha.substr(i);
      const bool conhecido = resto.starts_with("{rnd:") || std::any_of(std::begin(MARCADORES), std::end(MARCADORES), [&](const Marcador& m) {
        return resto.starts_with(m.texto);
      });
      if (!conhecido) return true;
    }
  }
  std::string baixa(linha);
  for (char& c : baixa) c = minuscula(c);
  return baixa.find("value") != std::string::npos;
}

// The most ways of drawing a line that may hold a nested command, each read whole.
constexpr std::size_t MAX_SORTEIOS_ANINHADOS = 4096;

std::optional<Recusa> ler_aninhadas(std::string_view linha, bool do_celular, int nivel);

// One way the draws may fall, its placeholders as marks: what the commands inside it allow.
std::optional<Recusa> ler_aninhadas_sorteada(std::string_view texto, bool do_celular, int nivel) {
  std::string marcado;
  std::vector<bool> alheia;
  std::vector<std::string_view> nomes;
  for (std::size_t i = 0; i < texto.size();) {
    const Marcador* achado = nullptr;
    for (const Marcador& m : MARCADORES)
      if (texto.substr(i, m.texto.size()) == m.texto) {
        achado = &m;
        break;
      }
    if (!achado) {
      marcado += texto[i] == MARCA ? '?' : texto[i];  // the line's own control byte is no placeholder
      ++i;
      continue;
    }
    marcado += MARCA;
    alheia.push_back(achado->quem == Quem::de_fora || (do_celular && achado->quem == Quem::do_pc));
    nomes.push_back(achado->texto);
    i += achado->texto.size();
  }
  const LeituraAninhada a = ler_aninhados(marcado, alheia);
  const bool tem_alheia = std::find(alheia.begin(), alheia.end(), true) != alheia.end();
  // A phone's line read with doubt is refused where it may hold a command: a viewer's never runs.
  std::string baixo(texto);
  for (char& c : baixo) c = minuscula(c);
  const bool pode_ser_comando = a.tem_aninhado || a.escreve_command || baixo.find("command") != std::string::npos;
  if (a.incerto && (tem_alheia || (do_celular && pode_ser_comando))) return Recusa{Recusa::Motivo::incerto, *a.incerto};
  if (a.marca_no_comando) return Recusa{Recusa::Motivo::marcador_no_aninhado, std::string(nomes[*a.marca_no_comando])};
  if (do_celular && a.escreve_command) return Recusa{Recusa::Motivo::comando_proibido, "Command"};
  for (std::size_t c = 0; c < a.comandos.size(); ++c) {
    // The command inside, with its placeholders written back: read by the same rules as a line.
    std::string dentro;
    std::size_t k = a.bases[c];
    for (char ch : a.comandos[c]) {
      if (ch == MARCA) dentro += k < nomes.size() ? std::string(nomes[k++]) : std::string();
      else dentro += ch;
    }
    std::optional<Recusa> r = ler_linha(dentro, do_celular);
    if (!r) r = ler_aninhadas(dentro, do_celular, nivel + 1);
    if (r) {
      if (r->motivo == Recusa::Motivo::marcador_no_comando) r->motivo = Recusa::Motivo::marcador_no_aninhado;
      return r;
    }
  }
  return std::nullopt;
}

std::optional<Recusa> ler_aninhadas(std::string_view linha, bool do_celular, int nivel) {
  // A phone's line may also write a Command through a `data` path, with no quote or brace.
  const auto tem = [&](std::string_view w) {
    std::string baixa(linha);
    for (char& c : baixa) c = minuscula(c);
    return baixa.find(w) != std::string::npos;
  };
  if (!pode_aninhar(linha) && !(do_celular && (tem("data") || tem("comm") || tem("mand")))) return std::nullopt;
  // On the PC only what someone else fills matters there: written in the line, or made by the
  // draws behind a brace of the line (a draw holds none) that may open one.
  const auto pode_formar = [&] {
    for (std::size_t i = 0; i + 1 < linha.size(); ++i) {
      if (linha[i] != '{' || linha.substr(i).starts_with("{rnd:")) continue;
      if (linha[i + 1] == '{') return true;
      for (const Marcador& m : MARCADORES)
        if (m.quem == Quem::de_fora && m.texto[1] == linha[i + 1]) return true;
    }
    return false;
  };
  if (!do_celular && !pode_formar()) return std::nullopt;
  if (nivel > 8) return Recusa{Recusa::Motivo::incerto, "comandos dentro de comandos fundos demais"};
  std::string_view resto = linha;
  if (resto.starts_with("!chunk ")) resto.remove_prefix(7);
  else if (resto.starts_with("!")) resto.remove_prefix(1);
  const std::vector<PedacoDaLinha> pedacos = pedacos_da_linha(resto);
  std::size_t maneiras = 1;
  for (const PedacoDaLinha& p : pedacos)
    if (p.sorteio) {
      maneiras *= std::max<std::size_t>(p.escolhas.size(), 1);
      if (maneiras > MAX_SORTEIOS_ANINHADOS) return Recusa{Recusa::Motivo::sorteios_demais, "{rnd:…}"};
    }
  // Every way the draws may fall, as an odometer over the pieces.
  std::vector<std::size_t> escolha(pedacos.size(), 0);
  for (;;) {
    std::string texto;
    for (std::size_t p = 0; p < pedacos.size(); ++p)
      texto += pedacos[p].sorteio ? pedacos[p].escolhas[escolha[p]] : std::string(pedacos[p].texto);
    if (auto r = ler_aninhadas_sorteada(texto, do_celular, nivel)) return r;
    std::size_t p = 0;
    for (; p < pedacos.size(); ++p) {
      if (!pedacos[p].sorteio) continue;
      if (++escolha[p] < pedacos[p].escolhas.size()) break;
      escolha[p] = 0;
    }
    if (p == pedacos.size()) return std::nullopt;
  }
}

}  // namespace
}  // namespace linha_lida

std::optional<Recusa> recusa_da_linha(std::string_view linha, bool do_celular) {
  if (auto r = linha_lida::ler_linha(linha, do_celular)) return r;
  return linha_lida::ler_aninhadas(linha, do_celular, 0);
}

std::string texto_da_recusa(std::string_view linha, const Recusa& r) {
  const std::string l = "\"" + nucleo::cortar(linha, 80) + (nucleo::tamanho(linha) > 80 ? "…\"" : "\"");
  switch (r.motivo) {
    case Recusa::Motivo::marcador_no_comando:
      return "a linha " + l + " deixa " + r.palavra +
             " (o que quem manda escreveu) no lugar do comando do jogo: um espectador chamado \"op\" viraria "
             "operador. Escreva o comando na linha, antes do marcador (por exemplo: say obrigado " +
             r.palavra + ")";
    case Recusa::Motivo::comando_proibido:
      return "o celular não pode mandar \"" + r.palavra + "\" ao jogo (segurança)";
    case Recusa::Motivo::marcador_do_pc:
      return "o celular não pode pôr \"" + r.palavra + "\" no lugar do comando do jogo (segurança)";
    case Recusa::Motivo::marcador_no_aninhado:
      return "a linha " + l + " deixa " + r.palavra +
             " (o que quem manda escreveu) no lugar do comando que o jogo roda depois (num bloco de comando, "
             "num clique de texto, livro ou placa): um espectador chamado \"op\" viraria operador. Escreva o "
             "comando inteiro na linha e deixe o marcador só no texto dele (por exemplo: say obrigado " + r.palavra + ")";
    case Recusa::Motivo::incerto:
      return "a linha " + l + " guarda um comando que o programa não consegue ler com certeza (" + r.palavra +
             "): ela não é enviada";
    case Recusa::Motivo::sorteios_demais:
      break;
  }
  return "a linha " + l + " tem sorteios {rnd:…} demais para conferir: divida em linhas menores";
}

std::optional<std::string> comando_proibido(std::string_view linha) {
  if (auto r = recusa_da_linha(nucleo::strip(linha), true)) return r->palavra;
  return std::nullopt;
}

}  // namespace programa::comandos_logica
