// Text rules shared by the whole program: UTF-8 strings measured, cut, cased, trimmed and split the
// way the stored files, the diary and the chat matching expect (code points, not bytes; Unicode
// white space; full lower/upper case; NFKD with the combining marks dropped).
//
//   nucleo::tamanho("ação")            -> 4
//   nucleo::cortar(texto, 4000)        -> the first 4000 code points
//   nucleo::minusculas("AÇÃO")         -> "ação"
//   nucleo::strip("\u00a0 x \n")       -> "x"
//   nucleo::split("a  b\tc")           -> {"a", "b", "c"}
//   nucleo::sem_marcas(nucleo::nfkd("Cabeça")) -> "Cabeca"
//   nucleo::sem_mn(nucleo::nfd("x²ção"))     -> "x²cao" (canonical only)
//   nucleo::utf8_substituir(bytes)     -> valid UTF-8, each bad sequence as U+FFFD
//
// Every function takes and returns UTF-8. Input that is not valid UTF-8 is read with each bad
// sequence taken as U+FFFD (the replacement character), never rejected.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace nucleo {

// --- code points ---------------------------------------------------------------------------

// Decodes UTF-8; every maximal invalid subsequence becomes one U+FFFD.
std::u32string decodificar(std::string_view utf8);
// The code point that starts at byte `i`, moving `i` past it: decodificar's, one at a time (an
// invalid subsequence gives U+FFFD and `valido` false).
char32_t ler_cp(std::string_view utf8, std::size_t& i, bool& valido);
// Encodes code points as UTF-8 (surrogates and values past U+10FFFF become U+FFFD).
std::string codificar(std::u32string_view cps);
void anexar_utf8(std::string& destino, char32_t cp);

bool utf8_valido(std::string_view bytes);
// Form and URL decoding: "+" is a blank, percent escapes are bytes, the result read as UTF-8 with
// bad sequences replaced.
std::string decodificar_form(std::string_view s);
// A lower-case letter with an accent of the Latin-1 range (ß, à to ÿ without ÷): what a
// Portuguese or Spanish file name keeps beside a-z.
bool letra_acentuada_minuscula(char32_t c);
// A plain file-name base as the program makes them: 1 to `max` code points of a-z, 0-9, "_", "-"
// and lower-case letters with accents, in valid UTF-8.
bool base_de_nome_simples(std::string_view base, std::size_t max);
// A stem Windows keeps for a device in every folder (con, prn, aux, nul, conin$, conout$, com0-9,
// lpt0-9, com and lpt with ¹, ² or ³, any letter case): "nul.mp3" there names the null device, not
// a file.
bool nome_de_dispositivo_windows(std::string_view raiz);
// Bytes read from outside (a file, a pipe) turned into valid UTF-8: each maximal invalid subsequence
// becomes one U+FFFD, as a decoder with errors="replace" does.
std::string utf8_substituir(std::string_view bytes);

// Length in code points.
std::size_t tamanho(std::string_view texto);
// The text padded with blanks on the right to `largura` code points (unchanged when longer).
std::string ljust(std::string_view texto, std::size_t largura);
// The same, written at the end of `destino`: no text of its own.
void anexar_ljust(std::string& destino, std::string_view texto, std::size_t largura);
// The first `n` code points (the whole text when it is shorter).
std::string cortar(std::string_view texto, std::size_t n);
// At most `n` code points of a reason: a longer one keeps its start and its end, where the cause
// is, with "…" between (a deep folder's path in the middle must not cut the cause off).
std::string cortar_no_meio(std::string_view texto, std::size_t n);
// Appends cortar(texto, n) to `destino`; ASCII text goes in without a string of its own.
void anexar_cortado(std::string& destino, std::string_view texto, std::size_t n);
// The code points [inicio, fim) with slice rules: negative positions count from the end and
// positions past either end are clamped.
std::string fatia(std::string_view texto, long long inicio, long long fim);

// --- case ----------------------------------------------------------------------------------

// Full Unicode lower case (İ -> i̇, final Σ -> ς).
std::string minusculas(std::string_view texto);
// Full Unicode upper case (ß -> SS, ﬁ -> FI).
std::string maiusculas(std::string_view texto);
// Whether `texto` equals `minusculo` (lower-case ASCII) with A-Z read as a-z; compared byte by
// byte, since no other character lower-cases to an ASCII letter.
bool igual_ascii_sem_caixa(std::string_view texto, std::string_view minusculo);
// Whether `texto` holds `minusculo` (lower-case ASCII) in that sense.
bool contem_ascii_sem_caixa(std::string_view texto, std::string_view minusculo);
// Every occurrence of `alvo` becomes `por`, left to right without overlap. `alvo` is literal text,
// compared code point by code point without regard to case (the simple Unicode lower-case mapping
// on both sides, as a case-insensitive pattern of it would); an empty `alvo` changes nothing.
std::string trocar_sem_caixa(std::string_view texto, std::string_view alvo, std::string_view por);

// --- classes of characters -------------------------------------------------------------------

bool eh_espaco(char32_t cp);       // white space: blanks, tabs, line breaks, \x1c-\x1f, NBSP, ...
bool eh_quebra_linha(char32_t cp); // a line boundary for splitlines
bool eh_imprimivel(char32_t cp);   // not a control, format, separator (other than ' ') or unassigned

// The longest name of a person the program keeps, in characters: every name the platforms allow
// fits whole (TikTok's nicknames of 30 and handles of 24, Twitch's and Kick's 25, YouTube's handles
// of 30 and its longer channel names), and a name a peer makes longer neither fills a console or
// diary line nor reaches a command whole.
inline constexpr std::size_t NOME_MAX = 100;

// The one cleaner of a person's name before it reaches the game or the diary: the game's "§"
// formatting codes (the sign and the letter after it) and every character that is not printable
// (controls such as ESC and line breaks, format characters) are dropped; the rest stays as it was,
// cut to `limite` characters (a donor's message is longer than a name).
std::string nome_limpo(std::string_view nome, std::size_t limite = NOME_MAX);
bool eh_letra(char32_t cp);        // general category L*
bool eh_decimal(char32_t cp);      // general category Nd
bool eh_alfanumerico(char32_t cp); // letters and the numeric categories Nd, Nl, No
bool eh_marca_combinante(char32_t cp); // canonical combining class not 0
bool eh_marca_nao_espacante(char32_t cp); // general category Mn
// The value 0-9 of a decimal digit of any script (general category Nd), or -1 for anything else.
int valor_decimal(char32_t cp);

// True when every character is printable (the empty text is printable).
bool imprimivel(std::string_view texto);

// --- trimming and splitting ----------------------------------------------------------------------

// One text from its pieces, in one allocation (commands written while a request waits to start).
std::string juntar(std::initializer_list<std::string_view> partes);

std::string strip(std::string_view texto);
// strip, done to `texto` itself: an ASCII text loses its ends where it stands, without a copy.
void strip_no_lugar(std::string& texto);
std::string lstrip(std::string_view texto);
std::string rstrip(std::string_view texto);
// Removes from both ends every code point found in `caracteres`.
std::string strip(std::string_view texto, std::string_view caracteres);

// Splits at runs of white space; no empty items. `maximo` < 0: no limit; otherwise at most
// `maximo` splits, the rest (trimmed at its start only) being the last item.
std::vector<std::string> split(std::string_view texto, int maximo = -1);
// Splits at every occurrence of `separador` (must not be empty); empty items kept.
std::vector<std::string> split(std::string_view texto, std::string_view separador, int maximo = -1);
// Splits at line boundaries (\n, \r, \r\n, \v, \f, \x1c-\x1e, \x85, U+2028, U+2029).
std::vector<std::string> splitlines(std::string_view texto, bool manter_fins = false);

// Every control character U+0000-U+001F and U+007F becomes a blank.
std::string controles_em_espaco(std::string_view texto);
// Text safe to print on a terminal or write as a log line: terminal escape sequences (ESC and
// C1 introducers with their parameters) are removed, the other control characters become blanks;
// U+2028, U+2029 and the bidirectional embeddings, overrides and isolates are written as their
// escapes ("\u2028"); line breaks stay only with `manter_quebras` (then "\r\n" and "\r" become "\n").
std::string texto_de_linha(std::string_view texto, bool manter_quebras = false);
// True when texto_de_linha would give the text back as it is (checked without building a copy);
// false may also be said of a few such texts, never of one it would change.
bool ja_de_linha(std::string_view texto, bool manter_quebras = false);
// True when the text holds a control character (C0, DEL or C1) or a line or paragraph separator:
// such a text cannot be one line of a one-per-line file.
bool tem_controle(std::string_view texto);

// Runs of white space become one blank and both ends are trimmed: "  a \n b " -> "a b".
std::string espacos_simples(std::string_view texto);

// --- normalisation -------------------------------------------------------------------------------

// Unicode compatibility decomposition (NFKD).
std::string nfkd(std::string_view texto);
// Drops every code point whose canonical combining class is not 0.
std::string sem_marcas(std::string_view texto);
// nfkd followed by sem_marcas: "Ação" -> "Acao", "ﬁ" -> "fi".
std::string sem_acentos(std::string_view texto);

// Unicode canonical decomposition (NFD): "ç" -> "c" + U+0327, "ﬁ" and "²" unchanged.
std::string nfd(std::string_view texto);
// Drops every code point of general category Mn (non-spacing marks). Not the same set as
// sem_marcas: a spacing mark with a combining class stays, an Mn mark of class 0 goes.
std::string sem_mn(std::string_view texto);

}  // namespace nucleo
