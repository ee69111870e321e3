// The sound folder and sons.json: safe file names, a look at the first bytes, Base64, the
// settings file and the folder listing.
#include <algorithm>
#include <array>
#include <system_error>

#include "modulos/arquivo_modulo.hpp"
#include "modulos/sons/sons.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace modulos::sons {

namespace fs = std::filesystem;

namespace {

// Counted in characters; with the four of "_som" a name reaches 40, the figure `_nome_valido`
// passes on.
constexpr std::size_t MAX_RAIZ_NOME = 36;
// sons.json: one blank of indent per level, UTF-8 as it is.
const nucleo::EstiloJson ESTILO_SONS{1, ",", ": ", false, false, true};

bool permitido_no_nome(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// Maps an ASCII character to its 6-bit value, -1 for the rest, "=" included. There are only 128
// entries, so a byte must be checked to be below 0x80 before it indexes the table.
constexpr std::array<signed char, 128> tabela_base64() {
  std::array<signed char, 128> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<signed char>(i);
    t['a' + i] = static_cast<signed char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<signed char>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  return t;
}
constexpr std::array<signed char, 128> BASE64 = tabela_base64();

}  // namespace

// Turns a name from outside into one fit for the folder, or gives nothing when no accepted
// extension or no base remains. With ".mp3" accepted, "C:\Sons\Meu Som!.MP3" loses its path,
// becomes "meu_som_" and ends as "meu_som.mp3".
std::optional<std::string> limpar_nome(const json& nome) {
  std::string s;
  if (nucleo::verdadeiro(nome)) s = nome.is_string() ? nome.get<std::string>() : nucleo::str_python(nome);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (auto b = s.rfind('/'); b != std::string::npos) s.erase(0, b + 1);
  // A drive with no slash after it, as in "C:som.mp3", survives the cut above.
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) s.erase(0, 2);
  const std::size_t ponto = s.rfind('.');
  // Refuses a name with no dot and one with only dots before the last: for ".mp3" the last dot is
  // at 0 and the first other character at 1.
  if (ponto == std::string::npos || s.find_first_not_of('.') >= ponto) return std::nullopt;
  const std::string ext = nucleo::minusculas(s.substr(ponto));
  if (std::find(EXT.begin(), EXT.end(), ext) == EXT.end()) return std::nullopt;
  // Letters with accents stay ("ção é bom" is "ção_é_bom", not "o_bom"); any other run of
  // characters becomes one "_".
  const std::u32string baixa = nucleo::decodificar(nucleo::minusculas(nucleo::utf8_substituir(s.substr(0, ponto))));
  std::u32string raiz;
  bool em_troca = false;
  for (char32_t c : baixa) {
    // The range test must come before the cast: U+0161 cut to one byte is 0x61, "a", and would
    // pass as a plain letter.
    if ((c < 0x80 && permitido_no_nome(static_cast<char>(c))) || nucleo::letra_acentuada_minuscula(c)) {
      raiz.push_back(c);
      em_troca = false;
    } else if (!em_troca) {
      raiz.push_back(U'_');
      em_troca = true;
    }
  }
  const std::size_t ini = raiz.find_first_not_of(U'_');
  raiz = ini == std::u32string::npos ? std::u32string() : raiz.substr(ini, raiz.find_last_not_of(U'_') - ini + 1);
  // Cut by code point, before encoding, so an accented letter is never split in the middle of its
  // bytes.
  raiz = raiz.substr(0, MAX_RAIZ_NOME);
  std::string limpo = raiz.empty() ? std::string("som") : nucleo::codificar(raiz);
  // Windows reserves names such as "con" even with an extension, so "con.mp3" becomes
  // "con_som.mp3".
  if (nucleo::nome_de_dispositivo_windows(limpo)) limpo += "_som";
  return limpo + ext;
}

// `ext` is compared as given, in lower case with its dot. The size tests come first because
// `substr` throws when its start lies past the end. An MP3 without an ID3 tag must open with a
// frame sync, eleven set bits.
bool _parece_audio(std::string_view b, std::string_view ext) {
  if (ext == ".mp3")
    return b.substr(0, 3) == "ID3" ||
           (b.size() > 2 && static_cast<unsigned char>(b[0]) == 0xFF && (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0);
  if (ext == ".wav") return b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE";
  if (ext == ".ogg") return b.substr(0, 4) == "OggS";
  if (ext == ".m4a") return b.size() >= 8 && b.substr(4, 4) == "ftyp";
  return false;
}

// Lenient decoder: ASCII characters outside the alphabet are skipped, while a byte from 0x80 up,
// data after the closing padding or an unfinished group gives nothing. Empty input gives an empty
// string, not a failure.
std::optional<std::string> ler_base64(std::string_view texto) {
  // An upper bound: three bytes per full group, and the last 3 cover the two at most that a padded
  // group adds. The unused tail is cut off before returning.
  std::string saida(texto.size() / 4 * 3 + 3, '\0');
  char* o = saida.data();
  const auto* c = reinterpret_cast<const unsigned char*>(texto.data());
  const std::size_t n = texto.size();
  int pos = 0, pads = 0;
  unsigned acumulado = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ch = c[i];
    if (ch >= 0x80) return std::nullopt;
    const int v = BASE64[ch];
    if (v >= 0) {
      pads = 0;
      acumulado = (acumulado << 6) | static_cast<unsigned>(v);
      if (++pos == 4) {
        *o++ = static_cast<char>(acumulado >> 16);
        *o++ = static_cast<char>(acumulado >> 8);
        *o++ = static_cast<char>(acumulado);
        pos = 0;
        acumulado = 0;
      }
      continue;
    }
    // Two digits need two "=" and three need one; an "=" after fewer than two digits is skipped
    // without being counted.
    if (ch != '=' || pos < 2 || pos + ++pads < 4) continue;  // skipped, or padding not yet closed
    // The padding closes the data: what follows may only be characters that are skipped.
    for (std::size_t j = i + 1; j < n; ++j)
      if (c[j] >= 0x80 || c[j] == '=' || BASE64[c[j]] >= 0) return std::nullopt;
    // "QQ==" holds 16 and 16: 16 * 64 + 16 = 1040, and 1040 >> 4 = 65, "A". The low four bits are
    // filler, as are the low two of a three-digit group.
    if (pos == 2) *o++ = static_cast<char>(acumulado >> 4);
    if (pos == 3) {
      *o++ = static_cast<char>(acumulado >> 10);
      *o++ = static_cast<char>(acumulado >> 2);
    }
    saida.resize(static_cast<std::size_t>(o - saida.data()));
    return saida;
  }
  if (pos != 0) return std::nullopt;
  saida.resize(static_cast<std::size_t>(o - saida.data()));
  return saida;
}

// ---- the settings file

json Modulo::_ler() {
  // Any outcome but a read file passes null, which yields the default settings.
  LeituraArquivo l = ler_arquivo_modulo(caminho_);
  return limpar_cfg(l.como == LeituraArquivo::Como::lido ? &l.valor : nullptr);
}

void Modulo::_gravar() {
  // Held over both the dump and the write, so `cfg_` cannot change halfway under this lock and two
  // saves do not mix.
  std::lock_guard g(lock_);
  gravar_arquivo_modulo(caminho_, nucleo::dumps(cfg_, ESTILO_SONS), true, caminho_.parent_path());
}

// ---- the folder

// One rule for the folder: a file the route that serves sounds would not serve (a link of either
// kind, empty, over the size limit) is not listed, counted, chosen nor played.
bool Modulo::_existe(const std::string& nome) const {
  return _nome_valido(nome) && !programa::som_nao_tocavel(pasta_, nome);
}

json Modulo::sons() const { return _lista_da_pasta().first; }

std::pair<json, json> Modulo::_lista_da_pasta() const {
  std::vector<std::string> nomes;
  json fora = json::array();
  std::error_code ec;
  // The error-code forms do not throw: a missing folder gives two empty lists, and a failure
  // midway keeps what was found so far.
  for (fs::directory_iterator it(pasta_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string n = nucleo::texto_do_caminho(it->path().filename());
    if (!_nome_valido(n)) continue;
    if (auto motivo = programa::som_nao_tocavel(pasta_, n)) {
      if (fora.size() < MAX_ARQUIVOS) fora.push_back({{"nome", n}, {"motivo", *motivo}});
      continue;
    }
    nomes.push_back(std::move(n));
  }
  // Sorted before the cut, so which names remain does not hang on the order the folder yields
  // them.
  std::sort(nomes.begin(), nomes.end());
  if (nomes.size() > MAX_ARQUIVOS) nomes.resize(MAX_ARQUIVOS);
  json r = json::array();
  for (const auto& n : nomes) {
    std::error_code e;
    const auto tam = fs::file_size(pasta_ / fs::u8path(n), e);
    // The file may have vanished since the walk; it is left out rather than failing the whole
    // list.
    if (e) continue;
    // Rounded down but never 0: 300 bytes show as 1 and 2500 as 2.
    r.push_back({{"nome", n}, {"kb", std::max<std::uintmax_t>(1, tam / 1024)}});
  }
  return {std::move(r), std::move(fora)};
}

}  // namespace modulos::sons
