#include "modulos/protecao/reescrever.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "programa/modos/comandos/comando_aninhado.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "modulos/protecao/pacote.hpp"
#include "programa/minecraft/coordenadas.hpp"

namespace modulos::protecao {

namespace {

// A hand-written reader instead of patterns: each candidate is read once, left to right, so the
// time is bounded by the line's length whatever it holds, and NBT with blanks or quotes is read
// the way the game reads it.

namespace mcoord = programa::minecraft;
using namespace std::string_view_literals;
constexpr std::size_t SEM_POS = mcoord::NADA;  // no position

constexpr bool digito(char c) { return c >= '0' && c <= '9'; }
constexpr char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The characters of a resource id, either case: a table, as every id of every line is read here.
constexpr std::array<bool, 256> LETRAS_ID = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const char m = minuscula(static_cast<char>(c));
    t[static_cast<std::size_t>(c)] = (m >= 'a' && m <= 'z') || digito(m) || m == '_' || m == '.' || m == '-' || m == '/';
  }
  return t;
}();
bool letra_id(char c) { return LETRAS_ID[static_cast<unsigned char>(c)]; }

// Whether `s`, lower-cased, is `minusculo`: without a lower-cased copy.
bool igual_minusculo(std::string_view s, std::string_view minusculo) {
  if (s.size() != minusculo.size()) return false;
  for (std::size_t k = 0; k < s.size(); ++k)
    if (minuscula(s[k]) != minusculo[k]) return false;
  return true;
}

// A resource id "[namespace:]path" (any case). Returns the end, or npos.
std::size_t ler_id(std::string_view s, std::size_t i) {
  const std::size_t a = i;
  while (i < s.size() && letra_id(s[i])) ++i;
  if (i < s.size() && s[i] == ':' && i > a) {
    ++i;
    const std::size_t b = i;
    while (i < s.size() && letra_id(s[i])) ++i;
    if (i == b) return SEM_POS;
  }
  return i == a ? SEM_POS : i;
}

// A bracketed or braced part ("[facing=east]", "{Items:[...]}"), nested, with quoted texts.
// Returns the end, or npos when it does not close.
std::size_t ler_grupo(std::string_view s, std::size_t i) {
  std::vector<char> pilha;
  char aspas = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (aspas) {
      if (c == '\\') ++i;
      else if (c == aspas) aspas = 0;
      continue;
    }
    if (c == '"' || c == '\'') aspas = c;
    else if (c == '[' || c == '{') pilha.push_back(c == '[' ? ']' : '}');
    else if (c == ']' || c == '}') {
      if (pilha.empty() || pilha.back() != c) return SEM_POS;
      pilha.pop_back();
      if (pilha.empty()) return i + 1;
    }
  }
  return SEM_POS;
}

// A block or block predicate: id, then optionally states in brackets and NBT in braces.
struct Bloco {
  std::size_t inicio = 0, fim_id = 0, fim = 0;
};
std::optional<Bloco> ler_bloco(std::string_view s, std::size_t i) {
  Bloco b{i, ler_id(s, i), 0};
  if (b.fim_id == SEM_POS) return std::nullopt;
  std::size_t j = b.fim_id;
  if (j < s.size() && s[j] == '[' && (j = ler_grupo(s, j)) == SEM_POS) return std::nullopt;
  if (j < s.size() && s[j] == '{' && (j = ler_grupo(s, j)) == SEM_POS) return std::nullopt;
  b.fim = j;
  return b;
}

// The end of the command: blanks up to the end of the text, or up to one final line break.
bool so_fim(std::string_view s, std::size_t i) { return mcoord::pular_brancos(s, i) == s.size(); }

constexpr std::array<std::string_view, 3> TAGS_PROPRIAS = {"qzv:trocavel", "qzv:sem_portal", "qzv:relevo"};

enum class Modo { sem_filtro, filtro, manter, oco };

struct Fill {
  std::size_t inicio, coords, fim_coords;
  Bloco bloco;
  Modo modo = Modo::sem_filtro;
  Bloco filtro;
  bool tag = false;
  bool estrito = false;  // "strict": the blocks change without updating their neighbours
};

// A fill that the game would read whole: six coordinates, a block, and one of the ends it accepts:
// "keep", one of "destroy", "hollow", "outline" or "strict", or "replace" with or without a filter,
// the filter followed by one of those four or by nothing (the form of newer games; a filter then
// applies to every block the fill changes, the inside of a hollow box too).
std::optional<Fill> ler_fill(std::string_view s, std::size_t inicio, std::size_t coords) {
  Fill f{inicio, coords, mcoord::ler_coords(s, coords, 6), {}, Modo::sem_filtro, {}, false, false};
  if (f.fim_coords == SEM_POS) return std::nullopt;
  auto b = ler_bloco(s, f.fim_coords);
  if (!b) return std::nullopt;
  f.bloco = *b;
  std::size_t i = b->fim;
  if (so_fim(s, i)) return f;
  if (!mcoord::branco(s[i])) return std::nullopt;
  i = mcoord::pular_brancos(s, i);
  // The last word, alone or after the filter: true when it is one and the command ends there.
  const auto modo_final = [&](std::size_t j, std::string_view& qual) {
    for (std::string_view w : {"destroy"sv, "hollow"sv, "outline"sv, "strict"sv})
      if (std::size_t e = mcoord::palavra(s, j, w); e != SEM_POS && so_fim(s, e)) {
        qual = w;
        return true;
      }
    return false;
  };
  std::string_view w;
  if (std::size_t e = mcoord::palavra(s, i, "keep"); e != SEM_POS) {
    if (!so_fim(s, e)) return std::nullopt;
    f.modo = Modo::manter;
    return f;
  }
  if (modo_final(i, w)) {
    f.modo = w == "hollow" || w == "outline" ? Modo::oco : Modo::sem_filtro;
    f.estrito = w == "strict";
    return f;
  }
  const std::size_t e = mcoord::palavra(s, i, "replace");
  if (e == SEM_POS) return std::nullopt;
  if (so_fim(s, e)) return f;
  i = mcoord::pular_brancos(s, e);
  f.tag = s[i] == '#';
  auto filtro = ler_bloco(s, f.tag ? i + 1 : i);
  if (!filtro) return std::nullopt;
  if (!so_fim(s, filtro->fim)) {
    if (!mcoord::branco(s[filtro->fim]) || !modo_final(mcoord::pular_brancos(s, filtro->fim), w)) return std::nullopt;
  }
  f.filtro = *filtro;
  if (f.tag) f.filtro.inicio = i;
  f.modo = Modo::filtro;
  return f;
}

std::string reescrever_fill(std::string_view s, const Fill& f, Forma forma) {
  auto com_filtro = [&](std::string_view filtro) {
    const std::string bloco(s.substr(f.bloco.inicio, f.bloco.fim - f.bloco.inicio));
    return std::string(s.substr(0, f.inicio)) + "fill " + std::string(s.substr(f.coords, f.fim_coords - f.coords)) +
           bloco + " replace " + std::string(filtro) + (f.estrito ? " strict" : "");
  };
  switch (f.modo) {
    case Modo::manter:  // only air is replaced
      return std::string(s);
    case Modo::oco:
      throw RecusaProtecao(
          "um fill hollow ou outline troca todos os blocos da borda, bedrock e portal do End incluídos, e não "
          "aceita filtro; ele não é enviado (use replace)");
    case Modo::sem_filtro:
      // The game's own filters cannot say "every block but these": only the pack's tag can.
      if (forma == Forma::sem_pacote)
        throw RecusaProtecao(
            "um fill sem filtro troca todos os blocos, bedrock e portal do End incluídos, e a proteção ainda não "
            "está confirmada neste mundo; ele não é enviado (use replace com o bloco a trocar)");
      // Air too: a viewer's gift or chat never opens the bedrock floor to the void.
      return com_filtro("#qzv:trocavel");
    case Modo::filtro:
      break;
  }
  // The filter's id as written, either case; it holds one ":" at most.
  const std::string_view id =
      s.substr(f.filtro.inicio + (f.tag ? 1 : 0), f.filtro.fim_id - f.filtro.inicio - (f.tag ? 1 : 0));
  const std::size_t dois_pontos = id.find(':');
  // The filter's id stays from its start through its states and NBT; a "minecraft:" in front stays.
  std::size_t troca_de = f.filtro.inicio;
  if (f.tag) {
    // Lower-cased in this thread's room, which the next line reuses.
    thread_local std::string nome;
    nome.clear();
    if (dois_pontos == std::string_view::npos) nome = "minecraft:";
    for (char c : id) nome += minuscula(c);
    if (na_lista(TAGS_PROPRIAS, nome) || !tag_com_protegidos(nome)) return std::string(s);
  } else {
    if (dois_pontos != std::string_view::npos && !igual_minusculo(id.substr(0, dois_pontos), "minecraft"))
      return std::string(s);
    // Without its "minecraft:" (the only colon an id can hold), compared in lower case.
    const std::string_view nu = dois_pontos == std::string_view::npos ? id : id.substr(dois_pontos + 1);
    // Whatever the new block, air included.
    if (std::none_of(PROTEGIDOS.begin(), PROTEGIDOS.end(), [nu](std::string_view p) { return igual_minusculo(nu, p); }))
      return std::string(s);
    if (dois_pontos != std::string_view::npos) troca_de += dois_pontos + 1;
  }
  return std::string(s.substr(0, troca_de)) + "structure_void" + std::string(s.substr(f.filtro.fim));
}

}  // namespace

bool tag_com_protegidos(std::string_view tag) {
  // The game's tags that list bedrock or an End portal block (1.20.1 and newer).
  static constexpr std::array<std::string_view, 9> DO_JOGO = {
      "minecraft:dragon_immune",        "minecraft:wither_immune",       "minecraft:features_cannot_replace",
      "minecraft:geode_invalid_blocks", "minecraft:infiniburn_end",      "minecraft:portals",
      "minecraft:invalid_spawn_inside", "minecraft:blocks_wind_charge_explosions", "qzv:protegido"};
  if (na_lista(DO_JOGO, tag)) return true;
  // A tag of another namespace comes from a data pack: its contents are unknown.
  return tag.substr(0, 10) != "minecraft:" && !na_lista(TAGS_PROPRIAS, tag);
}

namespace {

// Whether a letter, digit or "_" stands at a place: a command word must not be glued to one.
bool letra_palavra(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digito(c) || c == '_';
}

// Each place where a word of the four the protection reads ("clone", "place", "fill" in any case,
// "setblock") may start, left to right: its first letter, and no word letter before it. One pass,
// sixteen places at a time, instead of one search per word; the caller compares the word whole.
template <class F>
void cada_inicio(std::string_view s, F&& f) {
  const auto candidata = [](char c) { return c == 'c' || c == 'p' || c == 's' || (c | 0x20) == 'f'; };
  if (s.empty()) return;
  if (candidata(s[0])) f(std::size_t{0});
  std::size_t j = 1;
#if defined(__SSE2__) || defined(_M_X64)
  // A byte is in a range when, moved so that the range starts at -128, it stays below -128 plus
  // the range's width (one signed compare instead of two).
  const __m128i caixa = _mm_set1_epi8(0x20), para_a = _mm_set1_epi8(static_cast<char>(-128 - 'a')),
                letras = _mm_set1_epi8(static_cast<char>(-128 + 26)), para_0 = _mm_set1_epi8(static_cast<char>(-128 - '0')),
                digitos = _mm_set1_epi8(static_cast<char>(-128 + 10)), sublinha = _mm_set1_epi8('_'),
                c = _mm_set1_epi8('c'), p = _mm_set1_epi8('p'), s_ = _mm_set1_epi8('s'), f_ = _mm_set1_epi8('f');
  // Places j..j+15, each with the byte before it; the last places of a line of 17 bytes or more
  // are read as the line's last sixteen, those already read left out.
  while (j < s.size() && s.size() >= 17) {
    std::size_t de = j;
    unsigned lidos = 0;  // places of this block already read
    if (j + 16 > s.size()) {
      de = s.size() - 16;
      lidos = static_cast<unsigned>(j - de);
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + de));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + de - 1));
    // The sums wrap: every byte outside a range lands at or above its end.
    const __m128i am = _mm_or_si128(a, caixa);
    const __m128i letra =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(am, para_a), letras),
                                  _mm_cmplt_epi8(_mm_add_epi8(a, para_0), digitos)),
                     _mm_cmpeq_epi8(a, sublinha));
    const __m128i cand = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, p)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, s_), _mm_cmpeq_epi8(_mm_or_si128(v, caixa), f_)));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(letra, cand)));
    bits &= ~((1u << lidos) - 1u);
    for (; bits != 0; bits &= bits - 1) f(de + static_cast<std::size_t>(std::countr_zero(bits)));
    j = de + 16;
  }
#endif
  for (; j < s.size(); ++j)
    if (candidata(s[j]) && !letra_palavra(s[j - 1])) f(j);
}

// The word `w` as a command word at `i`, where no word letter stands before it: the position after
// its blanks, or npos. `w` is lower case; `caixa` lets the line's letters be of either case.
std::size_t palavra_em(std::string_view s, std::size_t i, std::string_view w, bool caixa) {
  // A word ends before the line's last character: a blank must follow it.
  if (s.size() <= w.size() || i >= s.size() - w.size()) return SEM_POS;
  for (std::size_t k = 0; k < w.size(); ++k)
    if ((caixa ? minuscula(s[i + k]) : s[i + k]) != w[k]) return SEM_POS;
  if (!mcoord::branco(s[i + w.size()])) return SEM_POS;
  return mcoord::pular_brancos(s, i + w.size());
}

// One command, the commands kept inside its strings left to the caller.
std::string reescrever_um(std::string_view s, Forma forma) {
  // The line is read once for its four words; the refusals come in the order they always came
  // (a clone before a place).
  bool clone = false, place = false;
  // The first fill and setblock, and how many there are: a line with two is refused anyway.
  std::optional<Fill> fill;
  std::pair<std::size_t, std::size_t> setblock{};  // start, end of the coordinates
  std::size_t fills = 0, setblocks = 0;
  cada_inicio(s, [&](std::size_t inicio) {
    std::size_t i;
    switch (s[inicio]) {
      case 'c':
        if ((i = palavra_em(s, inicio, "clone", false)) != SEM_POS &&
            (mcoord::palavra(s, i, "from") != SEM_POS || mcoord::ler_coords(s, i, 1) != SEM_POS))
          clone = true;
        break;
      case 'p':
        if ((i = palavra_em(s, inicio, "place", false)) != SEM_POS)
          for (std::string_view w : {"feature"sv, "jigsaw"sv, "structure"sv, "template"sv})
            if (mcoord::palavra(s, i, w) != SEM_POS) place = true;
        break;
      case 's':
        if ((i = palavra_em(s, inicio, "setblock", false)) != SEM_POS && mcoord::ler_coords(s, i, 3) != SEM_POS &&
            setblocks++ == 0)
          setblock = {inicio, i};
        break;
      default:
        if ((i = palavra_em(s, inicio, "fill", true)) != SEM_POS)
          if (auto f = ler_fill(s, inicio, i); f && fills++ == 0) fill = f;
        break;
    }
  });
  if (clone)
    throw RecusaProtecao("o clone troca os blocos do destino sem filtro (bedrock e portal do End incluídos); "
                         "ele não é enviado");
  if (place)
    throw RecusaProtecao("o place põe uma estrutura sem filtro por cima de bedrock e portal do End; ele não é "
                         "enviado");
  // One line is one command: a second fill or setblock in it is text inside the first (a name, a
  // book) or the real command behind a decoy, and the two cannot be told apart from here.
  if (fills + setblocks > 1)
    throw RecusaProtecao("a linha tem mais de um fill ou setblock e a proteção não sabe qual o jogo vai rodar; "
                         "ela não é enviada");
  if (fill) return reescrever_fill(s, *fill, forma);
  if (setblocks != 0) {
    const auto [inicio, coords] = setblock;
    // The coordinates as written, the blanks between them kept, the ones after the third dropped.
    std::size_t fim = coords;
    for (int k = 0; k < 3; ++k) {
      fim = mcoord::ler_coord(s, mcoord::pular_brancos(s, fim));
    }
    const std::string pos(s.substr(coords, fim - coords));
    std::string envolto = "execute";
    if (forma == Forma::com_pacote) {
      envolto += " unless block " + pos + " #qzv:protegido";
    } else {
      // Without the pack's tag, one test per protected block.
      for (std::string_view b : PROTEGIDOS) envolto.append(" unless block ").append(pos).append(" minecraft:").append(b);
    }
    envolto += " run ";
    if (inicio >= envolto.size() && s.substr(inicio - envolto.size(), envolto.size()) == envolto) return std::string(s);
    return std::string(s.substr(0, inicio)) + envolto + std::string(s.substr(inicio));
  }
  return std::string(s);
}

// Whether the line holds "command", "value" or "template" in any case, where a kept command may
// be. Every line sent passes here, and its words are full of a "c", a "t" or a "v" ("minecraft",
// "execute"): the search goes by the rare pairs inside the words ("mm", "mp", "lu"), sixteen
// places at a time, and only a place where one stands is compared in full, without a lower-cased
// copy of the line.
bool pode_guardar_comando(std::string_view s) {
  const auto em = [s](std::size_t i, std::string_view w) {
    if (s.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
      if (minuscula(s[i + k]) != w[k]) return false;
    return true;
  };
  // The pair's first letter at `j`: the word starts two places before it.
  const auto par = [&](std::size_t j) {
    if (j < 2) return false;
    const char a = static_cast<char>(s[j] | 0x20), b = static_cast<char>(s[j + 1] | 0x20);
    if (a == 'm' && b == 'm') return em(j - 2, "command");
    if (a == 'm' && b == 'p') return em(j - 2, "template");
    if (a == 'l' && b == 'u') return em(j - 2, "value");
    return false;
  };
  std::size_t j = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i caixa = _mm_set1_epi8(0x20), m = _mm_set1_epi8('m'), p = _mm_set1_epi8('p'), l = _mm_set1_epi8('l'),
                u = _mm_set1_epi8('u');
  // Pairs at j..j+15, read with the byte after each: j + 17 bytes.
  for (; j + 17 <= s.size(); j += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j)), caixa);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j + 1)), caixa);
    const __m128i mm = _mm_and_si128(_mm_cmpeq_epi8(a, m), _mm_or_si128(_mm_cmpeq_epi8(b, m), _mm_cmpeq_epi8(b, p)));
    const __m128i lu = _mm_and_si128(_mm_cmpeq_epi8(a, l), _mm_cmpeq_epi8(b, u));
    for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(mm, lu))); bits != 0; bits &= bits - 1)
      if (par(j + static_cast<std::size_t>(std::countr_zero(bits)))) return true;
  }
#endif
  for (; j + 1 < s.size(); ++j)
    if (par(j)) return true;
  return false;
}

std::string reescrever_linha(std::string_view s, Forma forma) {
  if (s.size() > LIMITE_LINHA)
    throw RecusaProtecao("comando longo demais para a proteção conferir (" + std::to_string(s.size()) +
                         " caracteres; o limite é " + std::to_string(LIMITE_LINHA) + ")");
  // A command the game keeps in a string and runs later (a command block's, a click's) is a
  // command like any other: rewritten first, and hidden from the reading of the one around it.
  if (!pode_guardar_comando(s)) return reescrever_um(s, forma);
  static constexpr char OCULTO = '\x02';
  std::string dentro, mascara;
  try {
    dentro = programa::comandos_logica::reescrever_aninhados(s, [forma](std::string c) { return reescrever_linha(c, forma); });
    mascara = programa::comandos_logica::reescrever_aninhados(s, [](std::string) { return std::string(1, OCULTO); });
  } catch (const std::invalid_argument& e) {
    throw RecusaProtecao(e.what());
  }
  if (mascara == s) return reescrever_um(s, forma);
  const std::string fora = reescrever_um(mascara, forma);
  if (fora == mascara) return dentro;
  // The rewrite of the command around changes its start (a setblock's test) or its end (a fill's
  // filter): the part it leaves as it was holds every command inside.
  std::size_t p = 0;
  while (p < mascara.size() && p < fora.size() && mascara[p] == fora[p]) ++p;
  std::size_t q = 0;
  while (q < mascara.size() - p && q < fora.size() - p &&
         mascara[mascara.size() - 1 - q] == fora[fora.size() - 1 - q])
    ++q;
  const std::string_view m(mascara);
  if (m.substr(p).find(OCULTO) == std::string_view::npos)
    return dentro.substr(0, dentro.size() - (mascara.size() - p)) + fora.substr(p);
  if (m.substr(0, mascara.size() - q).find(OCULTO) == std::string_view::npos)
    return fora.substr(0, fora.size() - q) + dentro.substr(mascara.size() - q);
  throw RecusaProtecao("a proteção não consegue reescrever esta linha sem mexer no comando guardado dentro dela; "
                       "ela não é enviada");
}

}  // namespace

std::string reescrever(std::string_view s, Forma forma) {
  std::string r = reescrever_linha(s, forma);
  if (r == s) return r;
  // What the protection adds may change how the rest of a malformed line reads (a setblock where no
  // command starts, wrapped in an execute, makes a later "run" plain text): the line sent must read
  // as protected, so its own rewrite must leave it as it is.
  bool final_ = false;
  try {
    final_ = reescrever_linha(r, forma) == r;
  } catch (const RecusaProtecao&) {
  }
  if (!final_)
    throw RecusaProtecao("a linha, depois de protegida, seria lida de outro jeito; ela não é enviada");
  return r;
}

}  // namespace modulos::protecao
