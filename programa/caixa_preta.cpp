/*
 * Keeps the latest events in a memory ring and appends them in batches to a JSON-lines file that
 * is rotated by size. marcar cleans an event and puts it in both the ring and the write buffer
 * under trava_, and descarregar, which expects that lock to be held, empties the buffer to disk.
 * ultimos answers from the ring, do_arquivo reads back the end of the file, and em_texto lays out
 * such items as text lines. Recording, saving and reading back swallow their failures, while
 * em_texto throws on an item whose time is not a number.
 */
#include "programa/caixa_preta.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace programa {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Matched as substrings of the lower-cased field name, so a broad word drops more than the exact
// name: "keyboard" goes too, because it contains "key".
constexpr std::string_view PALAVRAS_SEGREDO[] = {"token", "secret",  "senha",  "password",     "chave",
                                                  "key",   "sessao", "code", "authorization"};
// Three different units: MAX_LEITURA counts bytes at the end of the file, MAX_LIDOS counts items,
// and MAX_LINHA_TEXTO counts code points of one line.
constexpr std::uintmax_t MAX_LEITURA = 200000;
constexpr std::size_t MAX_LIDOS = 300;
constexpr std::size_t MAX_LINHA_TEXTO = 240;
// Non-finite reals travel as these marks between the line reader and the JSON parser; a stored
// text never holds U+0000 (control characters become blanks).
constexpr std::string_view MARCA_NAN = "\\u0000NaN", MARCA_INF = "\\u0000Infinity",
                           MARCA_MENOS_INF = "\\u0000-Infinity";
#ifdef _WIN32
constexpr std::string_view FIM_DE_LINHA = "\r\n";
#else
constexpr std::string_view FIM_DE_LINHA = "\n";
#endif

double relogio_do_sistema() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Length of the UTF-8 sequence that starts with `c` (1 for stray bytes).
std::size_t tam_utf8(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// The first `n` code points.
std::string cortar(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // Jumps from lead byte to lead byte, so no character is split. The last jump can pass the end
  // when the final sequence is incomplete, which the std::min below absorbs.
  for (std::size_t k = 0; k < n && i < s.size(); ++k) i += tam_utf8(static_cast<unsigned char>(s[i]));
  return std::string(s.substr(0, std::min(i, s.size())));
}

// Counts the bytes that are not UTF-8 continuation bytes, which gives one per character in valid
// text.
std::size_t pontos_de_codigo(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Invalid UTF-8 sequences become U+FFFD, as a lenient decoder would read them.
std::string utf8_valido(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    // The smallest code point that needs this length; anything below it is an overlong form and is
    // refused. E0 80 80 decodes to 0, below 0x800, so it fails, and since i then moves one byte at
    // a time it becomes three U+FFFD.
    char32_t minimo = 0;
    if (c < 0x80) n = 1;
    else if (c >= 0xC2 && c <= 0xDF) n = 2, minimo = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, minimo = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, minimo = 0x10000;
    bool ok = n > 0 && i + n <= s.size();
    char32_t cp = n == 1 ? c : (c & (0x7F >> n));
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (ok && n > 1 && (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Splits at every line boundary a text reader recognises: LF, CR, CR LF, VT, FF, FS, GS, RS, NEL,
// LINE SEPARATOR and PARAGRAPH SEPARATOR.
std::vector<std::string> linhas(std::string_view s) {
  std::vector<std::string> out;
  std::size_t ini = 0, i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t tam = 0;
    // CR LF is taken as one boundary; taken as two, it would leave an empty line between each pair
    // of lines.
    if (c == '\r') tam = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    else if (c == '\n' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E)) tam = 1;
    else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) tam = 2;
    else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
             (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
      tam = 3;
    if (tam) {
      out.emplace_back(s.substr(ini, i - ini));
      i += tam;
      ini = i;
    } else {
      ++i;
    }
  }
  // A last line without an ending is kept, while a text that ends in a boundary adds no empty line
  // after it.
  if (ini < s.size()) out.emplace_back(s.substr(ini));
  return out;
}

// Shortest text that reads back as the same real, with ".0" on whole numbers.
std::string real_em_texto(double d, bool para_json) {
  // The two spellings serve two readers: the file uses the forms that ler_linha recognises, and
  // em_texto uses the lower-case ones.
  if (std::isnan(d)) return para_json ? "NaN" : "nan";
  if (std::isinf(d)) return para_json ? (d > 0 ? "Infinity" : "-Infinity") : (d > 0 ? "inf" : "-inf");
  return ordered_json(d).dump();
}

// One file line: ", " between members, ": " after keys, non-ASCII as is, NaN and Infinity bare.
std::string linha_json(const ordered_json& item) {
  std::string s = "{";
  bool primeiro = true;
  for (auto it = item.begin(); it != item.end(); ++it) {
    if (!primeiro) s += ", ";
    primeiro = false;
    s += ordered_json(it.key()).dump();
    s += ": ";
    // Reals take their own path because the JSON library writes NaN and infinities as null, which
    // would lose them. The replace handler puts U+FFFD in place of invalid UTF-8 in a value, where
    // the default would throw and cost the whole batch.
    s += it.value().is_number_float() ? real_em_texto(it.value().get<double>(), true)
                                      : it.value().dump(-1, ' ', false,
                                                        ordered_json::error_handler_t::replace);
  }
  return s + "}";
}

// Parses a file line, accepting the bare NaN / Infinity / -Infinity that the writer produces.
ordered_json ler_linha(std::string_view linha) {
  std::string s;
  s.reserve(linha.size());
  // Tells quoted text from bare values, so the word NaN inside a string is left alone. A bare one
  // is swapped for its quoted mark, parsed as a string and turned back into a real below.
  bool em_texto_json = false;
  for (std::size_t i = 0; i < linha.size(); ++i) {
    const char c = linha[i];
    if (em_texto_json) {
      s += c;
      // The character after a backslash is copied with it, so an escaped quote does not end the
      // string.
      if (c == '\\' && i + 1 < linha.size()) s += linha[++i];
      else if (c == '"') em_texto_json = false;
      continue;
    }
    auto troca = [&](std::string_view palavra, std::string_view marca) {
      if (linha.substr(i, palavra.size()) != palavra) return false;
      s += '"';
      s += marca;
      s += '"';
      // One less than the word's length, because the loop's own ++i takes the last step.
      i += palavra.size() - 1;
      return true;
    };
    if (c == '"') em_texto_json = true;
    else if (troca("NaN", MARCA_NAN) || troca("Infinity", MARCA_INF) ||
             troca("-Infinity", MARCA_MENOS_INF))
      continue;
    s += c;
  }
  auto j = ordered_json::parse(s);
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (!v.is_string()) continue;
      const auto& t = v.get_ref<const std::string&>();
      if (t.size() < 2 || t[0] != '\0') continue;
      // The lengths are given because the marks begin with a zero byte, where a constructor that
      // measures the literal would stop and give an empty string.
      if (t == std::string("\0NaN", 4)) v = std::nan("");
      else if (t == std::string("\0Infinity", 9)) v = HUGE_VAL;
      else if (t == std::string("\0-Infinity", 10)) v = -HUGE_VAL;
    }
  }
  return j;
}

bool parece_segredo(const std::string& nome) {
  std::string baixo = nome;
  for (auto& c : baixo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(PALAVRAS_SEGREDO), std::end(PALAVRAS_SEGREDO),
                     [&](std::string_view p) { return baixo.find(p) != std::string::npos; });
}

// A missing time reads as 0, the oldest possible, so such an item normally falls outside a window
// of recent seconds.
double tempo_de(const ordered_json& item) {
  const auto it = item.find("t");
  if (it == item.end()) return 0;
  // A time that is not a number counts as missing, like a line that does not parse.
  return it->is_number() ? it->get<double>() : 0;
}

// The number goes after the whole name, extension included: caixa-preta.jsonl.1.
fs::path numerado(const fs::path& arq, int i) {
  fs::path p = arq;
  p += "." + std::to_string(i);
  return p;
}

}  // namespace

// Bounds what one field can store: scalars pass, text is cut at MAX_TEXTO code points, and a list,
// object or binary value leaves just the name of its kind.
ordered_json _valor(const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::boolean:
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
      return v;
    case ordered_json::value_t::string: {
      std::string s = v.get<std::string>();
      for (auto& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      return cortar(s, CaixaPreta::MAX_TEXTO);
    }
    case ordered_json::value_t::array:
      return "list";
    case ordered_json::value_t::object:
      return "dict";
    case ordered_json::value_t::binary:
      return "bytes";
    default:
      return "?";
  }
}

// The capacity is at least 10 whatever is asked. An empty folder leaves arq_ empty, and then the
// recorder works in memory alone.
CaixaPreta::CaixaPreta(const fs::path& pasta, long long tamanho, Relogio relogio,
                       std::uintmax_t limite_arquivo)
    : capacidade_(static_cast<std::size_t>(std::max(10LL, tamanho))),
      arq_(pasta.empty() ? fs::path() : pasta / "registros" / "caixa-preta.jsonl"),
      relogio_(relogio ? std::move(relogio) : Relogio(relogio_do_sistema)),
      limite_arquivo_(limite_arquivo) {}

void CaixaPreta::marcar(std::string_view tipo, const std::vector<Campo>& dados) noexcept {
  try {
    ordered_json item = ordered_json::object();
    // Rounded to hundredths of a second: 12.3456 is stored as 12.35.
    item["t"] = std::round(relogio_() * 100.0) / 100.0;
    const bool conhecido = std::find(TIPOS.begin(), TIPOS.end(), tipo) != TIPOS.end();
    item["tipo"] = std::string(conhecido ? tipo : "aviso");
    // The limit is applied before the filter below, so a field that is dropped still uses up one
    // of the MAX_CAMPOS places.
    const std::size_t n = std::min(dados.size(), MAX_CAMPOS);
    for (std::size_t i = 0; i < n; ++i) {
      std::string nome = cortar(dados[i].first, MAX_NOME);
      // No trace of a secret-looking field is kept, not even its name; and no field may pass for
      // the item's own time or type.
      if (parece_segredo(nome) || nome == "t" || nome == "tipo") continue;
      item[nome] = _valor(dados[i].second);
    }
    std::lock_guard t(trava_);
    // The ring gets a copy and the buffer takes the original afterwards. In the other order the
    // ring would receive a moved-from item.
    anel_.push_back(item);
    if (anel_.size() > capacidade_) anel_.pop_front();
    buf_.push_back(std::move(item));
    if (buf_.size() >= LOTE || relogio_() - t_grav_ > SEGUNDOS_ENTRE_GRAVACOES) descarregar();
  } catch (...) {
    // Recording must never disturb the program it records.
  }
}

void CaixaPreta::salvar() noexcept {
  try {
    std::lock_guard t(trava_);
    descarregar();
  } catch (...) {
  }
}

// The caller holds trava_, since buf_ and t_grav_ are changed here without locking.
void CaixaPreta::descarregar() {
  std::vector<ordered_json> lote;
  // The buffer is emptied before anything can fail, so a disk that refuses writes cannot make it
  // grow. The time is also set first, which leaves the full interval before the next attempt by
  // age.
  lote.swap(buf_);
  t_grav_ = relogio_();
  if (arq_.empty() || lote.empty()) return;
  try {
    fs::create_directories(arq_.parent_path());
    std::error_code ec;
    // The size is checked before the batch is appended, so a file can pass the limit by one batch
    // before it is set aside.
    if (fs::is_regular_file(arq_, ec) && fs::file_size(arq_) > limite_arquivo_) {
      // Runs from the highest number down so that no file lands on one that has yet to move. If
      // GUARDA were 3: .2 becomes .3, replacing the old one, then .1 becomes .2, and the current
      // file becomes .1.
      for (int i = GUARDA - 1; i >= 1; --i)
        if (fs::exists(numerado(arq_, i))) fs::rename(numerado(arq_, i), numerado(arq_, i + 1));
      fs::rename(arq_, numerado(arq_, 1));
    }
    std::string texto;
    for (const auto& item : lote) {
      texto += linha_json(item);
      texto += FIM_DE_LINHA;
    }
    // Binary mode writes the bytes of FIM_DE_LINHA as they are; text mode on Windows would add a
    // second CR.
    std::ofstream f(arq_, std::ios::binary | std::ios::app);
    f << texto;
  } catch (...) {
    // The batch is lost; nothing is retried.
  }
}

// Answers from the ring, so it also sees items that have not reached the disk, but goes back no
// further than capacidade_ items.
std::vector<ordered_json> CaixaPreta::ultimos(double segundos) const noexcept {
  try {
    // A window that is not a number has no integer part: nothing to answer.
    if (!std::isfinite(segundos)) return {};
    // The window is in whole seconds and at least one: 5.9 becomes 5 and 0.4 becomes 1.
    const double janela = std::max(1.0, std::trunc(segundos));
    const double limite = relogio_() - janela;
    std::lock_guard t(trava_);
    std::vector<ordered_json> out;
    for (const auto& item : anel_)
      if (tempo_de(item) >= limite) out.push_back(item);
    return out;
  } catch (...) {
    return {};
  }
}

// Sees what has been flushed to the current file; items still in buf_ and the numbered older files
// are not read.
std::vector<ordered_json> CaixaPreta::do_arquivo(double segundos) const noexcept {
  try {
    std::error_code ec;
    if (arq_.empty() || !fs::is_regular_file(arq_, ec)) return {};
    std::ifstream f(arq_, std::ios::binary);
    if (!f) return {};
    f.seekg(0, std::ios::end);
    const auto tamanho = static_cast<std::uintmax_t>(f.tellg());
    const std::uintmax_t inicio = tamanho > MAX_LEITURA ? tamanho - MAX_LEITURA : 0;
    f.seekg(static_cast<std::streamoff>(inicio));
    const std::string bruto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Decoding comes first because a read that starts inside the file may begin in the middle of a
    // character.
    auto ls = linhas(utf8_valido(bruto));
    // A read that starts inside the file may start inside a line.
    if (inicio > 0 && !ls.empty()) ls.erase(ls.begin());
    std::vector<ordered_json> itens;
    for (const auto& l : ls) {
      try {
        auto j = ler_linha(l);
        // A line that is valid JSON but not an item is passed over like one that does not parse,
        // so one stray line cannot hide the whole previous run.
        if (j.is_object()) itens.push_back(std::move(j));
      } catch (const std::exception&) {
      }
    }
    if (itens.empty()) return {};
    // The window ends at the last item in the file, not at the present moment, so the end of a
    // previous run is found however long ago it stopped.
    const double limite = tempo_de(itens.back()) - segundos;
    std::vector<ordered_json> dentro;
    for (auto& item : itens)
      if (tempo_de(item) >= limite) dentro.push_back(std::move(item));
    // Over the limit, the oldest items go and the newest MAX_LIDOS stay.
    if (dentro.size() > MAX_LIDOS) dentro.erase(dentro.begin(), dentro.end() - MAX_LIDOS);
    return dentro;
  } catch (...) {
    return {};
  }
}

// Gives one line per item: offset in seconds, type, then the other fields as name=value. It is
// stricter than tempo_de, since a time that is present but not a number throws.
std::string em_texto(const std::vector<ordered_json>& itens, std::optional<double> agora) {
  auto numero = [](const ordered_json& item) -> double {
    const auto it = item.find("t");
    if (it == item.end()) return 0;
    if (!it->is_number()) throw std::invalid_argument("tempo que não é número na caixa-preta");
    return it->get<double>();
  };
  double ref;
  // Offsets count from agora when it is given and not zero, otherwise from the last item, which
  // then shows 0.0. An item 3.2 seconds earlier shows -3.2, right-aligned in eight columns.
  if (agora && *agora != 0) {
    ref = *agora;
  } else if (!itens.empty()) {
    const auto it = itens.back().find("t");
    if (it == itens.back().end() || !it->is_number())
      throw std::invalid_argument("último item da caixa-preta sem tempo");
    ref = it->get<double>();
  } else {
    using namespace std::chrono;
    ref = duration<double>(system_clock::now().time_since_epoch()).count();
  }
  std::string out;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    const auto& item = itens[i];
    char desloc[64];
    std::snprintf(desloc, sizeof desloc, "%8.1f", numero(item) - ref);
    std::string linha = desloc;
    linha += "s  ";
    const auto tipo = item.find("tipo");
    std::string nome_tipo =
        tipo == item.end() ? "?" : (tipo->is_string() ? tipo->get<std::string>() : tipo->dump());
    const std::size_t largura = pontos_de_codigo(nome_tipo);
    // The padding is counted in code points, not bytes, so a type with accents still lines up with
    // the rest.
    if (largura < 8) nome_tipo.append(8 - largura, ' ');
    linha += nome_tipo;
    linha += ' ';
    bool primeiro = true;
    for (auto it = item.begin(); it != item.end(); ++it) {
      if (it.key() == "t" || it.key() == "tipo") continue;
      if (!primeiro) linha += ' ';
      primeiro = false;
      linha += it.key();
      linha += '=';
      const auto& v = it.value();
      if (v.is_string()) linha += v.get<std::string>();
      else if (v.is_boolean()) linha += v.get<bool>() ? "True" : "False";
      else if (v.is_null()) linha += "None";
      else if (v.is_number_float()) linha += real_em_texto(v.get<double>(), false);
      else linha += v.dump();
    }
    if (i) out += '\n';
    out += cortar(linha, MAX_LINHA_TEXTO);
  }
  return out;
}

}  // namespace programa
