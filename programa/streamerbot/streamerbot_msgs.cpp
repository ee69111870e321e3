/*
 * Turns loose JSON from the panel or from disk into checked message records, keeps them in a file
 * with a backup copy, and decides when each one is due and which lines it sends. normalizar is the
 * gate: carregar passes each stored item through it, so edited and reloaded records obey the same
 * rules. Agenda keeps one Temporizador per message id, outside the record, so the countdown is
 * never written to the file. A caller runs tick to learn which ids are due, marks the send with
 * marcar_envio, picks lines with escolher_linhas and montar_pares, and reports back through
 * terminou, which sets the next countdown.
 */
#include "programa/streamerbot/streamerbot_msgs.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace programa::streamerbot_msgs {

namespace fs = std::filesystem;

namespace {

const std::string LINHA_VAZIA = "Escreva pelo menos uma linha de mensagem.";
const std::string SEM_PLATAFORMA = "Escolha pelo menos uma plataforma.";
const std::string AVISO_BAK =
    "O arquivo das mensagens estava estragado; voltei para a cópia de segurança (.bak).";
const std::string AVISO_VAZIO =
    "O arquivo das mensagens estava estragado e não havia cópia boa; recomecei vazio (o estragado "
    "ficou guardado ao lado).";

// A placeholder: 1 to 20 word characters (any script) between braces.
const nucleo::Regex& var_re() {
  static const nucleo::Regex re(R"(\{(\w{1,20})\})");
  return re;
}

// Matched with fullmatch in normalizar, so an id is kept only in the shape novo_id produces; any
// other text is replaced by a fresh id.
const nucleo::Regex& id_re() {
  static const nucleo::Regex re("m[0-9a-f]{6}");
  return re;
}

// A decimal number as the rules read it: sign, digits with at most one point, exponent.
const nucleo::Regex& numero_re() {
  static const nucleo::Regex re(R"([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)");
  return re;
}

// Gives the shared position in PLATAFORMAS, NOMES and LIMITES, which must therefore stay in the
// same order. The match is exact, so "TikTok" gives -1; plataformas() trims and lower-cases before
// asking.
int indice_plataforma(std::string_view p) {
  for (std::size_t i = 0; i < PLATAFORMAS.size(); ++i)
    if (PLATAFORMAS[i] == p) return static_cast<int>(i);
  return -1;
}

// Null becomes an empty text here, so a missing name or line counts as blank instead of showing up
// as a word.
std::string texto_de(const json& v) { return v.is_null() ? std::string() : nucleo::str_python(v); }

// A JSON value with an exact text of its whole number.
std::string num(long long n) { return std::to_string(n); }

// The file's shape: an object whose "mensagens" is a list.
std::optional<json> ler_arquivo(const fs::path& p) {
  try {
    json j = nucleo::ler_json_limitado(nucleo::ler_texto(p, nucleo::LimitesJson{}.bytes));
    // The shape is checked before the value is returned, so carregar can index "mensagens" as a
    // list without testing again. A parse error, a read error thrown as an exception and a wrong
    // shape all end as nullopt.
    if (j.is_object() && j.contains("mensagens") && j["mensagens"].is_array()) return j;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Appends to the whole name instead of replacing the extension: "a.json" with ".bak" gives
// "a.json.bak".
fs::path com_sufixo(const fs::path& p, const std::string& sufixo) {
  fs::path r = p;
  r += sufixo;
  return r;
}

}  // namespace

std::optional<std::string_view> nome_plataforma(std::string_view p) {
  const int i = indice_plataforma(p);
  if (i < 0) return std::nullopt;
  return NOMES[static_cast<std::size_t>(i)];
}

std::optional<int> limite_plataforma(std::string_view p) {
  const int i = indice_plataforma(p);
  if (i < 0) return std::nullopt;
  return LIMITES[static_cast<std::size_t>(i)];
}

// Hands the panel the same constants that normalizar enforces, so both sides work from one set of
// numbers. LIMITE_PLATAFORMA is keyed by platform name, built by pairing PLATAFORMAS with LIMITES
// by position.
json constantes_painel() {
  json j = json::object();
  j["LIMITE_LINHA"] = LIMITE_LINHA;
  j["MAX_LINHAS"] = MAX_LINHAS;
  j["INTERVALO_MIN"] = INTERVALO_MIN;
  j["INTERVALO_MAX"] = INTERVALO_MAX;
  j["MAX_MENSAGENS"] = MAX_MENSAGENS;
  j["ENTRE_LINHAS_MIN"] = ENTRE_LINHAS_MIN;
  j["ENTRE_LINHAS_MAX"] = ENTRE_LINHAS_MAX;
  j["ENTRE_LINHAS_PADRAO"] = ENTRE_LINHAS_PADRAO;
  json limites = json::object();
  for (std::size_t i = 0; i < PLATAFORMAS.size(); ++i)
    limites[std::string(PLATAFORMAS[i])] = LIMITES[i];
  j["LIMITE_PLATAFORMA"] = limites;
  j["PLATAFORMAS"] = json::array();
  for (auto p : PLATAFORMAS) j["PLATAFORMAS"].push_back(std::string(p));
  j["VARIAVEIS"] = json::array();
  for (auto v : VARIAVEIS) j["VARIAVEIS"].push_back(std::string(v));
  return j;
}

// --- one message ---------------------------------------------------------------------------------

std::string limpar_linha(std::string_view txt) {
  return nucleo::espacos_simples(nucleo::controles_em_espaco(txt));
}

std::string limpar_linha_de(const json& v) { return limpar_linha(std::string_view(texto_de(v))); }

// Starts from 0 as "none yet", so a list without a known platform returns 0. For tiktok and twitch
// the limits 150 and 500 give 150: one text goes to every chosen chat, so the strictest one rules.
int limite_linha(const std::vector<std::string>& plataformas) {
  int menor = 0;
  for (const auto& p : plataformas)
    if (auto l = limite_plataforma(p); l && (menor == 0 || *l < menor)) menor = *l;
  return menor;
}

std::vector<std::string> plataformas(const json& brutas) {
  if (brutas.is_null()) return {"tiktok"};
  json lista = brutas.is_string() ? json::array({brutas}) : brutas;
  if (!lista.is_array()) throw ErroValidacao(SEM_PLATAFORMA);
  // Sets drop duplicates, and unknown names are gathered in full so that the refusal lists them
  // all at once, not just the first.
  std::set<std::string> pedidas, desconhecidas;
  for (const auto& item : lista) {
    const std::string p = nucleo::minusculas(nucleo::strip(nucleo::str_python(item)));
    pedidas.insert(p);
    if (indice_plataforma(p) < 0) desconhecidas.insert(p);
  }
  if (!desconhecidas.empty()) {
    std::string lista_txt;
    for (const auto& d : desconhecidas) lista_txt += (lista_txt.empty() ? "" : ", ") + d;
    // The set sorts by bytes, which is code-point order for UTF-8.
    throw ErroValidacao("Plataforma desconhecida: " + lista_txt + ".");
  }
  if (pedidas.empty()) throw ErroValidacao(SEM_PLATAFORMA);
  // Walking PLATAFORMAS instead of the request gives the fixed order: ["kick", "TikTok", "kick"]
  // comes out as ["tiktok", "kick"].
  std::vector<std::string> saida;
  for (auto p : PLATAFORMAS)
    if (pedidas.count(std::string(p))) saida.emplace_back(p);
  return saida;
}

long long inteiro(const json& v, long long minimo, long long maximo, std::string_view rotulo,
                  std::string_view unidade) {
  // Both panel texts and JSON numbers go through one text path, so the comma is accepted as a
  // decimal mark and the same pattern judges every value.
  std::string t = v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
  std::replace(t.begin(), t.end(), ',', '.');
  t = nucleo::strip(t);
  // NaN stands for "not a number". Text that fails the pattern keeps it, and a text such as
  // "1e999" overflows to infinity, so the one isfinite test below refuses both.
  double x = NAN;
  if (numero_re().fullmatch(t)) x = std::strtod(t.c_str(), nullptr);
  if (!std::isfinite(x))
    throw ErroValidacao(std::string(rotulo) + ": coloque um número (de " + num(minimo) + " a " +
                        num(maximo) + " " + std::string(unidade) + ").");
  // Ties to the even neighbour (the default rounding mode); compared before any narrowing, so a
  // huge number gets the range text.
  const double r = std::nearbyint(x);
  // The range is tested after rounding: with a maximum of 1440, 1440.4 becomes 1440 and passes,
  // while 0.5 with a minimum of 1 becomes 0 and is refused. Only a value inside the range reaches
  // the cast.
  if (r < static_cast<double>(minimo) || r > static_cast<double>(maximo))
    throw ErroValidacao(std::string(rotulo) + ": precisa ficar entre " + num(minimo) + " e " +
                        num(maximo) + " " + std::string(unidade) + ".");
  return static_cast<long long>(r);
}

std::string novo_id() { return "m" + nucleo::hex(nucleo::bytes_aleatorios(3)); }

// Compares against the list on every round, so a redrawn id is checked too. `nova` must not be an
// element of `lista` itself, since it would always match its own id and the loop would not end;
// `sortear` must be able to produce a free id.
void id_unico(json& nova, const json& lista, const std::function<std::string()>& sortear) {
  auto tomado = [&] {
    return std::any_of(lista.begin(), lista.end(),
                       [&](const json& m) { return m.is_object() && m.contains("id") && m["id"] == nova["id"]; });
  };
  while (tomado()) nova["id"] = sortear();
}

namespace {

// The rotation position: empty values 0, numbers cut toward zero, true 1, texts a whole number;
// anything else 0; never negative; modulo the number of lines.
long long proxima(const json& v, std::size_t n) {
  long long i = 0;
  if (!nucleo::verdadeiro(v)) {
    i = 0;
  } else if (v.is_boolean()) {
    i = 1;
  } else if (v.is_number_integer()) {
    // An unsigned value above the signed range would turn negative in the cast, so it is capped at
    // 2^62 first.
    i = v.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(
                                     v.get<std::uint64_t>(), 1ULL << 62))
                               : v.get<long long>();
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    // Converting a double outside the range of long long is undefined, hence the clamp before the
    // cast; infinity and NaN become 0.
    i = std::isfinite(d) ? static_cast<long long>(std::clamp(d, -9e18, 9e18)) : 0;
  } else if (v.is_string()) {
    i = nucleo::ler_inteiro(v.get<std::string>()).value_or(0);
  }
  if (i < 0) i = 0;
  // Wraps a position left over from a longer list: position 7 with 3 lines becomes 1. With no
  // lines it returns 0 and avoids dividing by zero.
  return n ? i % static_cast<long long>(n) : 0;
}

}  // namespace

// Builds the new record from scratch, so unknown keys in `d` are dropped. Checks run in a fixed
// order (lines, platforms, line length, then the numbers) and the first failure throws, so the
// streamer sees one reason at a time. `d` itself is not changed.
json normalizar(const json& d, std::optional<std::string> id_existente) {
  if (!d.is_object()) throw ErroValidacao("mensagem inválida");

  json brutas = d.contains("linhas") ? d["linhas"] : json(nullptr);
  // A single text is accepted as a text box would give it, one chat line per row: "a\n\nb" becomes
  // three parts, and the blank one is dropped below.
  if (brutas.is_string()) {
    json partes = json::array();
    for (auto& parte : nucleo::split(brutas.get<std::string>(), "\n")) partes.push_back(parte);
    brutas = std::move(partes);
  }
  if (!brutas.is_array()) throw ErroValidacao(LINHA_VAZIA);
  std::vector<std::string> linhas;
  for (const auto& item : brutas)
    if (std::string l = limpar_linha_de(item); !l.empty()) linhas.push_back(std::move(l));
  if (linhas.empty()) throw ErroValidacao(LINHA_VAZIA);
  // Counted after blank lines are removed, so empty rows do not use up the allowance.
  if (linhas.size() > static_cast<std::size_t>(MAX_LINHAS))
    throw ErroValidacao("No máximo " + num(MAX_LINHAS) + " linhas por mensagem.");

  const auto plats = plataformas(d.contains("plataformas") ? d["plataformas"] : json(nullptr));
  // plataformas() returned at least one known platform or threw, so the limit is above 0 here and
  // the search below finds a name for it. When two platforms share the limit, the first in the
  // fixed order is named: Twitch for twitch and kick.
  const int limite = limite_linha(plats);
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const std::size_t n = nucleo::tamanho(linhas[i]);
    if (n <= static_cast<std::size_t>(limite)) continue;
    std::string_view nome;
    for (const auto& p : plats)
      if (limite_plataforma(p) == limite) {
        nome = *nome_plataforma(p);
        break;
      }
    throw ErroValidacao("A linha " + num(static_cast<long long>(i + 1)) + " tem " +
                        num(static_cast<long long>(n)) + " letras; o chat do " + std::string(nome) +
                        " aceita até " + num(limite) + ".");
  }

  std::string modo = "todas";
  // An absent, empty or unknown mode falls back to "todas" instead of being refused, unlike the
  // numbers.
  if (d.contains("modo") && nucleo::verdadeiro(d["modo"])) {
    modo = nucleo::minusculas(nucleo::str_python(d["modo"]));
    if (std::find(MODOS.begin(), MODOS.end(), modo) == MODOS.end()) modo = "todas";
  }

  std::string nome = nucleo::cortar(limpar_linha_de(d.contains("nome") ? d["nome"] : json(nullptr)), 40);
  // A message without a name takes the first 30 letters of its first line, which is known to be
  // non-empty at this point.
  if (nome.empty()) nome = nucleo::cortar(linhas[0], 30);

  // Null means no separate first delay, and Agenda::inicial then uses the interval. Zero is a
  // valid value of its own and must not be merged with null: it makes the message due at the first
  // tick that counts it.
  json primeiro = nullptr;
  if (d.contains("primeiro_min") && !d["primeiro_min"].is_null() && d["primeiro_min"] != "")
    primeiro = inteiro(d["primeiro_min"], 0, INTERVALO_MAX, "Primeira mensagem", "minutos");

  const long long prox = proxima(d.contains("proxima_linha") ? d["proxima_linha"] : json(nullptr),
                                 linhas.size());

  std::string id;
  // The caller's id wins over the one inside `d`. Whichever is taken still has to pass id_re on
  // the way out.
  if (id_existente && !id_existente->empty())
    id = *id_existente;
  else if (d.contains("id") && nucleo::verdadeiro(d["id"]))
    id = nucleo::str_python(d["id"]);
  if (!id_re().fullmatch(id)) id = novo_id();

  const bool ligado = !d.contains("ligado") || nucleo::verdadeiro(d["ligado"]);
  const long long intervalo =
      d.contains("intervalo_min")
          ? inteiro(d["intervalo_min"], INTERVALO_MIN, INTERVALO_MAX, "Intervalo", "minutos")
          : 10;
  const long long entre =
      d.contains("entre_linhas_s")
          ? inteiro(d["entre_linhas_s"], ENTRE_LINHAS_MIN, ENTRE_LINHAS_MAX,
                    "Tempo entre as linhas", "segundos")
          : ENTRE_LINHAS_PADRAO;
  const bool so_ao_vivo = !d.contains("so_ao_vivo") || nucleo::verdadeiro(d["so_ao_vivo"]);

  json m = json::object();
  m["id"] = id;
  m["nome"] = nome;
  m["ligado"] = ligado;
  m["intervalo_min"] = intervalo;
  m["primeiro_min"] = primeiro;
  m["linhas"] = linhas;
  m["plataformas"] = plats;
  m["modo"] = modo;
  m["entre_linhas_s"] = entre;
  m["so_ao_vivo"] = so_ao_vivo;
  m["proxima_linha"] = prox;
  return m;
}

// --- the file ------------------------------------------------------------------------------------

json vazio() {
  json j = json::object();
  j["versao"] = 1;
  j["mensagens"] = json::array();
  return j;
}

// Never throws on bad text, which lets salvar hand it over as the test for whether the present
// file deserves to become the backup.
bool eh_arquivo_de_mensagens(std::string_view texto) {
  try {
    const json j = nucleo::ler_json_limitado(texto);
    return j.is_object() && j.contains("mensagens") && j["mensagens"].is_array();
  } catch (const std::exception&) {
    return false;
  }
}

std::pair<json, std::string> carregar(const fs::path& caminho) {
  const fs::path bak = com_sufixo(caminho, ".bak");
  std::error_code ec;
  std::optional<json> lido;
  bool usou_copia = false;
  // A missing main file is not treated as broken: with a ".bak" present the backup is read, and
  // with neither file the result is an empty list without a warning.
  if (fs::exists(caminho, ec)) {
    lido = ler_arquivo(caminho);
    if (!lido) {
      // Kept aside under a dated name; the move failing leaves it where it is.
      const auto agora = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::duration<double>(nucleo::relogio().parede())));
      const fs::path aparte =
          com_sufixo(caminho, ".corrompido-" + nucleo::formatar_hora(agora, "%Y%m%d-%H%M%S"));
      // The broken file is moved before the backup is tried, so a later save does not overwrite
      // it. The error code keeps a failed move from throwing, and loading goes on either way.
      fs::rename(caminho, aparte, ec);
    }
  } else if (!fs::exists(bak, ec)) {
    return {vazio(), ""};
  }
  if (!lido) {
    lido = ler_arquivo(bak);
    if (!lido) return {vazio(), AVISO_VAZIO};
    usou_copia = true;
  }

  json saida = vazio();
  std::set<std::string> ids;
  int invalidas = 0;
  const json& itens = (*lido)["mensagens"];
  // The cap counts positions in the file, so an invalid entry among the first MAX_MENSAGENS still
  // takes a place.
  for (std::size_t i = 0; i < itens.size() && i < static_cast<std::size_t>(MAX_MENSAGENS); ++i) {
    const json& item = itens[i];
    std::optional<std::string> id;
    if (item.is_object() && item.contains("id") && item["id"].is_string())
      id = item["id"].get<std::string>();
    json m;
    // One bad entry is counted and skipped, so it does not cost the streamer the remaining
    // messages.
    try {
      m = normalizar(item, id);
    } catch (const ErroValidacao&) {
      ++invalidas;
      continue;
    }
    while (ids.count(m["id"].get<std::string>())) m["id"] = novo_id();
    // Recorded only after the id is unique. The first holder of a duplicated id keeps it and later
    // ones get a new one, so Agenda never shares one timer between two loaded messages.
    ids.insert(m["id"].get<std::string>());
    saida["mensagens"].push_back(std::move(m));
  }
  // Only one warning is returned, and the use of the backup outranks the count of skipped entries.
  if (usou_copia) return {saida, AVISO_BAK};
  if (invalidas > 0)
    return {saida, num(invalidas) + " mensagem(ns) do arquivo estavam inválidas e foram ignoradas."};
  return {saida, ""};
}

// Only "mensagens" is taken from `dados`; other keys are not written. If it is absent, an empty
// list is saved.
void salvar(const fs::path& caminho, const json& dados) {
  json arquivo = json::object();
  arquivo["versao"] = 1;
  arquivo["mensagens"] =
      dados.is_object() && dados.contains("mensagens") ? dados["mensagens"] : json::array();
  nucleo::OpcoesEscrita op;
  op.bak = true;
  op.copia_boa = eh_arquivo_de_mensagens;
  nucleo::escrever_atomico(caminho, nucleo::dumps(arquivo, nucleo::ESTILO_ARQUIVO), op);
}

// --- expansion and line choice -------------------------------------------------------------------

std::string expandir(std::string_view texto, const std::map<std::string, std::string>& valores,
                     int limite) {
  // One pass over the original text: a name missing from `valores` keeps its braces, so the typo
  // stays visible. With jogador = "Ana", "Oi {jogador} {x}" gives "Oi Ana {x}".
  const std::string cheio = var_re().sub(texto, [&](const nucleo::Casamento& c) {
    const auto it = valores.find(c.grupo(1));
    return it == valores.end() ? c.grupo(0) : it->second;
  });
  // Cleaning comes after the filling because a value may bring line breaks or extra blanks of its
  // own, and cutting comes last so the limit applies to the final text. A negative limit counts as
  // 0.
  return nucleo::cortar(limpar_linha(std::string_view(cheio)), static_cast<std::size_t>(std::max(limite, 0)));
}

std::string formatar_tempo(std::optional<double> segundos) {
  double s = segundos.value_or(0);
  if (!std::isfinite(s)) s = 0;
  // Clamped before the cast, which is undefined for a double too large for long long. Seconds are
  // dropped, not rounded: 7500 s is 125 minutes, shown as "2h05min", and 59 s is "0min".
  const long long total = std::max(0LL, static_cast<long long>(std::clamp(s, -1e15, 1e15)));
  const long long minutos = total / 60;
  const long long h = minutos / 60, m = minutos % 60;
  if (h > 0) return num(h) + "h" + (m < 10 ? "0" : "") + num(m) + "min";
  return num(m) + "min";
}

// Two lines on tiktok and kick give four sends whose `ultima` flags run false, true, false, true.
// With no platforms the result is empty.
std::vector<Envio> montar_pares(const std::vector<std::string>& linhas,
                                const std::vector<std::string>& plataformas) {
  std::vector<Envio> pares;
  for (const auto& l : linhas)
    for (std::size_t i = 0; i < plataformas.size(); ++i)
      pares.push_back({l, plataformas[i], i + 1 == plataformas.size()});
  return pares;
}

std::pair<std::vector<std::string>, int> escolher_linhas(const json& msg, int ultima,
                                                        std::mt19937_64& rng) {
  std::vector<std::string> linhas;
  // A line that is not a text is kept as an empty one, so the indexes still match the positions in
  // the record.
  if (msg.contains("linhas") && msg["linhas"].is_array())
    for (const auto& l : msg["linhas"]) linhas.push_back(l.is_string() ? l.get<std::string>() : "");
  const int n = static_cast<int>(linhas.size());
  const std::string modo =
      msg.contains("modo") && msg["modo"].is_string() ? msg["modo"].get<std::string>() : "";
  if (n > 0 && modo == "ordem") {
    const long long p = msg.contains("proxima_linha") ? nucleo::inteiro_ou(msg["proxima_linha"], 0) : 0;
    // The double modulo keeps the index in 0..n-1 even for a negative position: with 3 lines, -1
    // gives 2, and the next position returned is 0.
    const int i = static_cast<int>(((p % n) + n) % n);
    return {{linhas[static_cast<std::size_t>(i)]}, (i + 1) % n};
  }
  if (n > 0 && modo == "aleatorio") {
    std::vector<int> candidatos;
    for (int i = 0; i < n; ++i)
      if (i != ultima) candidatos.push_back(i);
    if (candidatos.empty()) candidatos.push_back(0);
    std::uniform_int_distribution<std::size_t> d(0, candidatos.size() - 1);
    const int i = candidatos[d(rng)];
    return {{linhas[static_cast<std::size_t>(i)]}, i};
  }
  // Also reached with an empty list in any mode, which gives no lines and index 0.
  return {linhas, 0};
}

// --- the schedule --------------------------------------------------------------------------------

namespace {

// Text form used as the key of `rt`. Messages without an id all share the empty key, and so one
// timer.
std::string id_de(const json& m) {
  return m.contains("id") ? nucleo::str_python(m["id"]) : std::string();
}

double minutos(const json& m, const char* chave, double padrao) {
  if (!m.contains(chave) || m[chave].is_null()) return padrao;
  return nucleo::real_ou(m[chave], padrao);
}

}  // namespace

double Agenda::inicial(const json& m) {
  if (m.contains("primeiro_min") && !m["primeiro_min"].is_null())
    return minutos(m, "primeiro_min", 0) * 60.0;
  return minutos(m, "intervalo_min", 10) * 60.0;
}

// Creates the timer on first sight, so no registration step is needed and every method that calls
// this may add an entry. The reference stays valid while other timers are added, because a
// std::map does not move its nodes; erasing the same id ends it.
Temporizador& Agenda::de(const json& m) {
  const std::string id = id_de(m);
  auto it = rt.find(id);
  if (it == rt.end()) {
    Temporizador t;
    t.falta = inicial(m);
    it = rt.emplace(id, std::move(t)).first;
  }
  return it->second;
}

// Restarts the countdown and clears the failures, but leaves sends under way, the last success and
// the drawn line alone, so a send in progress still ends properly in terminou.
void Agenda::reiniciar(const json& m) {
  Temporizador& t = de(m);
  t.falta = inicial(m);
  t.falhas = 0;
}

void Agenda::esquecer(const std::string& mid) { rt.erase(mid); }

// Drops the timers of ids no longer in the list. A value that is not a list counts as no messages
// and clears them all.
void Agenda::limpar(const json& mensagens) {
  std::set<std::string> vivos;
  if (mensagens.is_array())
    for (const auto& m : mensagens) vivos.insert(id_de(m));
  for (auto it = rt.begin(); it != rt.end();)
    it = vivos.count(it->first) ? std::next(it) : rt.erase(it);
}

std::vector<std::string> Agenda::tick(double dt, const json& mensagens, bool ativo, bool ao_vivo) {
  // NaN is dealt with first because it passes through min and max unchanged and would then spoil
  // `falta` for good.
  if (std::isnan(dt)) dt = 0;
  dt = std::max(std::min(dt, 5.0), 0.0);
  std::vector<std::pair<double, std::string>> vencidas;
  if (!mensagens.is_array()) return {};
  for (const auto& m : mensagens) {
    Temporizador& t = de(m);
    const bool ligado = !m.contains("ligado") || nucleo::verdadeiro(m["ligado"]);
    const bool so_ao_vivo = m.contains("so_ao_vivo") && nucleo::verdadeiro(m["so_ao_vivo"]);
    // A skipped message keeps its remaining time and resumes from there, so a pause neither resets
    // nor shortens the wait.
    if (!ligado || t.enviando > 0 || !ativo || (so_ao_vivo && !ao_vivo)) continue;
    t.falta -= dt;
    // Being due does not reset the countdown: the id is returned again on each counted tick until
    // marcar_envio holds it and terminou sets a new wait.
    if (t.falta <= 0) vencidas.emplace_back(t.falta, id_de(m));
  }
  // The lowest `falta` is the most overdue, so -3 goes before -0.5; equal times are ordered by id.
  std::sort(vencidas.begin(), vencidas.end());
  std::vector<std::string> ids;
  for (auto& [f, id] : vencidas) ids.push_back(std::move(id));
  return ids;
}

// Pairs with one terminou call. A counter rather than a flag lets a manual and an automatic send
// overlap, with the countdown held until both have ended.
void Agenda::marcar_envio(const json& m) { ++de(m).enviando; }

void Agenda::terminou(const json& m, bool ok, double agora, bool relogio) {
  Temporizador& t = de(m);
  // Runs for manual sends as well, so the hold from marcar_envio is released before the early
  // return; the floor of 0 absorbs an unmatched call.
  t.enviando = std::max(0, t.enviando - 1);
  if (ok) t.ultimo = agora;
  if (!relogio) return;
  const double intervalo = minutos(m, "intervalo_min", 10) * 60.0;
  if (ok) {
    t.falhas = 0;
    t.falta = intervalo;
    return;
  }
  ++t.falhas;
  // The first two failures in a row retry after VOLTAR_EM_S. From the third on, the normal
  // interval applies until a success clears the count: at 10 minutes the waits are 60, 60, 600,
  // 600 s.
  t.falta = t.falhas < 3 ? VOLTAR_EM_S : intervalo;
}

// Whole seconds left, cut and not rounded: 59.9 gives 59, and an overdue message gives 0. Asking
// about an unseen message creates its timer through de().
long long Agenda::proxima_em(const json& m) {
  const double f = de(m).falta;
  const long long n = std::isfinite(f) ? static_cast<long long>(std::clamp(f, -9e18, 9e18)) : 0;
  return std::max(0LL, n);
}

}  // namespace programa::streamerbot_msgs
