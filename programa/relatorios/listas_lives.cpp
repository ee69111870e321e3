// lives.json (the last summaries, indented) and historico_lives.json (every live, compact), both in
// the data folder, and the card's totals over the history. Each file's load-change-write runs under
// that file's one writer lock, so the live's end and a card read that seeds the history never
// write the same file at once.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/relatorios/resumo_live.hpp"
#include "programa/relatorios/valores.hpp"

namespace programa::resumo_live {

namespace fs = std::filesystem;

namespace {

using relatorios::inteiro_de;
using relatorios::real_de;
using relatorios::texto_de;
using relatorios::vazio;

constexpr std::uintmax_t LIMITE_LIVES = 16u << 20;
constexpr std::uintmax_t LIMITE_HISTORICO = 64u << 20;

// lives.json: one blank per level, "," at line ends, UTF-8 as it is.
const nucleo::EstiloJson ESTILO_LIVES{1, ",", ": ", false, false, false};
// historico_lives.json: no blank and no line break anywhere.
const nucleo::EstiloJson ESTILO_HISTORICO{-1, ",", ":", false, false, false};

enum class Leitura { ausente, ok, quebrado, ilegivel };
struct ArquivoLido {
  Leitura estado = Leitura::ausente;
  Json valor;
};

// A file that is missing, parses, does not parse (a byte-order mark, bytes that are not UTF-8,
// text that is not JSON or that passes the bounds), or cannot be read at all.
ArquivoLido ler_lista(const fs::path& p, std::uintmax_t limite) {
  std::error_code ec;
  const auto st = fs::status(p, ec);
  if (st.type() == fs::file_type::not_found) return {Leitura::ausente, {}};
  if (ec) return {Leitura::ilegivel, {}};
  if (!fs::is_regular_file(st)) return {Leitura::ilegivel, {}};
  const auto tam = fs::file_size(p, ec);
  if (ec) return {Leitura::ilegivel, {}};
  if (tam > limite) return {Leitura::quebrado, {}};
  std::string bytes;
  try {
    bytes = nucleo::ler_bytes(p, limite);
  } catch (const nucleo::ErroArquivo&) {
    return {Leitura::ilegivel, {}};
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0 || !nucleo::utf8_valido(bytes)) return {Leitura::quebrado, {}};
  try {
    return {Leitura::ok, nucleo::ler_json_limitado(bytes, nucleo::LimitesJson{limite, 64, 10000})};
  } catch (const nucleo::ErroJson&) {
    return {Leitura::quebrado, {}};
  }
}

// Before a save replaces it: a broken file is kept aside, an unreadable one stops the save.
void preparar_para_gravar(const fs::path& p, const ArquivoLido& l) {
  if (l.estado == Leitura::ilegivel)
    throw nucleo::ErroArquivo("não deu para ler " + nucleo::texto_do_caminho(p.filename()) +
                              "; nada foi gravado para não perder o que ele guarda");
  if (l.estado == Leitura::quebrado) nucleo::guardar_quebrado(p, std::chrono::system_clock::now());
}

const Json& campo(const Json& o, const char* k) {
  static const Json nada;
  if (!o.is_object()) return nada;
  auto it = o.find(k);
  return it == o.end() ? nada : *it;
}

const Json& primeiro_definido(const Json& a, const Json& b) {
  static const Json zero = 0;
  if (!vazio(a)) return a;
  if (!vazio(b)) return b;
  return zero;
}

bool numero(const Json& v) { return v.is_number() || v.is_boolean(); }
double como_real(const Json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); }

// Equal as the stored ids compare: numbers by value, texts by their characters, other kinds only
// with their own kind.
bool ids_iguais(const Json& a, const Json& b) {
  if (numero(a) && numero(b)) {
    if (a.is_number_integer() && b.is_number_integer()) return a == b;
    return como_real(a) == como_real(b);
  }
  if (numero(a) != numero(b)) return false;
  return a == b;
}

bool menor(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer() && !a.is_boolean() && !b.is_boolean()) {
    if (a.is_number_unsigned() || b.is_number_unsigned()) return a < b;
    return a.get<std::int64_t>() < b.get<std::int64_t>();
  }
  if (numero(a)) return como_real(a) < como_real(b);
  return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
}

// Values that can be put in order: all numbers or all texts (one value alone always can).
void exigir_ordenaveis(const std::vector<const Json*>& v, const char* o_que) {
  if (v.size() < 2) return;
  const bool todos_numeros = std::all_of(v.begin(), v.end(), [](const Json* j) { return numero(*j); });
  const bool todos_textos = std::all_of(v.begin(), v.end(), [](const Json* j) { return j->is_string(); });
  if (!todos_numeros && !todos_textos) throw std::invalid_argument(std::string(o_que) + " de tipos que não se comparam");
}

std::int64_t inteiro_ou_falha(const Json& v, const char* chave) {
  auto n = inteiro_de(v);
  if (!n) throw std::invalid_argument(std::string(chave) + " não é um número inteiro: " + nucleo::str_python(v));
  return *n;
}

std::vector<Json> lives_de(const Json& doc) {
  std::vector<Json> r;
  const Json& l = campo(doc, "lives");
  if (!l.is_array()) return r;
  for (const auto& e : l)
    if (e.is_object() && e.contains("id")) r.push_back(e);
  return r;
}

void escrever_lista(const fs::path& caminho, const Json& doc, const nucleo::EstiloJson& estilo) {
  nucleo::escrever_atomico(caminho, nucleo::dumps(doc, estilo), {.raiz = caminho.parent_path()});
}

}  // namespace

std::vector<Json> carregar(const fs::path& caminho) {
  const ArquivoLido l = ler_lista(caminho, LIMITE_LIVES);
  if (l.estado != Leitura::ok) return {};
  return lives_de(l.valor);
}

std::vector<Json> guardar(const fs::path& caminho, const Json& resumo) {
  if (!resumo.is_object()) throw std::invalid_argument("o resumo da live não é um objeto");
  std::lock_guard g(nucleo::trava_do_arquivo(caminho));
  const ArquivoLido l = ler_lista(caminho, LIMITE_LIVES);
  preparar_para_gravar(caminho, l);
  std::vector<Json> antes = l.estado == Leitura::ok ? lives_de(l.valor) : std::vector<Json>{};
  const Json& id = campo(resumo, "id");
  std::vector<Json> lst{resumo};
  for (auto& e : antes)
    if (!ids_iguais(campo(e, "id"), id) && lst.size() < MAX_LIVES) lst.push_back(std::move(e));
  Json doc = Json::object();
  doc["lives"] = lst;
  escrever_lista(caminho, doc, ESTILO_LIVES);
  return lst;
}

Json _compacto(const Json& r) {
  if (!r.is_object()) throw std::invalid_argument("o resumo da live não é um objeto");
  Json c = Json::object();
  c["id"] = inteiro_ou_falha(primeiro_definido(campo(r, "id"), campo(r, "inicio")), "id");
  c["inicio"] = inteiro_ou_falha(primeiro_definido(campo(r, "inicio"), campo(r, "id")), "inicio");
  const Json& dur = campo(r, "duracao");
  c["duracao"] = vazio(dur) ? 0 : inteiro_ou_falha(dur, "duracao");
  for (const auto& k : CAMPOS_HIST) {
    const Json& v = campo(r, k.c_str());
    if (k == "reais") {
      if (vazio(v)) {
        c[k] = 0.0;
      } else if (auto x = real_de(v)) {
        c[k] = nucleo::arredondar(*x, 2);
      } else {
        c[k] = 0;
      }
      continue;
    }
    std::int64_t n = 0;
    if (!vazio(v)) n = std::max<std::int64_t>(inteiro_de(v).value_or(0), 0);
    c[k] = n;
  }
  Json plats = Json::array();
  if (const Json& p = campo(r, "plataformas"); p.is_array())
    for (const auto& x : p) {
      if (plats.size() == 4) break;
      plats.push_back(texto_de(x));
    }
  c["plataformas"] = std::move(plats);
  return c;
}

void _gravar_historico(const fs::path& caminho, const std::vector<Json>& lst) {
  Json doc = Json::object();
  doc["versao"] = 1;
  doc["lives"] = lst;
  std::lock_guard g(nucleo::trava_do_arquivo(caminho));
  escrever_lista(caminho, doc, ESTILO_HISTORICO);
}

std::vector<Json> carregar_historico(const fs::path& caminho, const fs::path& caminho_lives) {
  std::lock_guard g(nucleo::trava_do_arquivo(caminho));
  const ArquivoLido l = ler_lista(caminho, LIMITE_HISTORICO);
  if (l.estado == Leitura::ok) {
    const Json& lst = campo(l.valor, "lives");
    if (lst.is_array()) {
      std::vector<Json> r;
      for (const auto& e : lst)
        if (e.is_object() && !vazio(campo(e, "id"))) r.push_back(e);
      return r;
    }
  } else if (l.estado != Leitura::ausente) {
    return {};
  }
  if (caminho_lives.empty()) return {};
  std::vector<Json> r;
  for (const auto& s : carregar(caminho_lives)) {
    Json c = _compacto(s);
    if (c["id"] != 0) r.push_back(std::move(c));
  }
  if (!r.empty()) {
    try {
      _gravar_historico(caminho, r);
    } catch (const nucleo::ErroArquivo&) {
    } catch (const fs::filesystem_error&) {
    }
  }
  return r;
}

void guardar_historico(const fs::path& caminho, const Json& resumo, const fs::path& caminho_lives) {
  Json c = _compacto(resumo);
  if (c["id"] == 0) return;
  std::lock_guard g(nucleo::trava_do_arquivo(caminho));
  preparar_para_gravar(caminho, ler_lista(caminho, LIMITE_HISTORICO));
  std::vector<Json> lst;
  for (auto& e : carregar_historico(caminho, caminho_lives))
    if (!ids_iguais(campo(e, "id"), c["id"])) lst.push_back(std::move(e));
  lst.push_back(std::move(c));
  std::vector<const Json*> ids;
  for (const auto& e : lst) ids.push_back(&campo(e, "id"));
  exigir_ordenaveis(ids, "ids das lives");
  std::stable_sort(lst.begin(), lst.end(), [](const Json& a, const Json& b) { return menor(campo(a, "id"), campo(b, "id")); });
  _gravar_historico(caminho, lst);
}

Json totais(const fs::path& caminho, const fs::path& caminho_lives) {
  const std::vector<Json> lst = carregar_historico(caminho, caminho_lives);
  Json t = Json::object();
  t["lives"] = lst.size();
  std::vector<const Json*> desdes;
  for (const auto& e : lst) desdes.push_back(&primeiro_definido(campo(e, "inicio"), campo(e, "id")));
  exigir_ordenaveis(desdes, "inícios das lives");
  const Json* desde = nullptr;
  for (const Json* d : desdes)
    if (!desde || menor(*d, *desde)) desde = d;
  t["desde"] = desde ? *desde : Json(0);
  t["maior_pico"] = 0;
  auto somar = [&](const char* k) {
    std::int64_t s = 0;
    for (const auto& e : lst) {
      const Json& v = campo(e, k);
      s = nucleo::somar_saturado(s, vazio(v) ? 0 : inteiro_ou_falha(v, k));
    }
    return s;
  };
  for (const char* k : {"seguidores", "presentes", "moedas", "subs", "curtidas", "doacoes"}) t[k] = somar(k);
  if (lst.empty()) {
    t["reais"] = 0;
  } else {
    double s = 0.0;
    for (const auto& e : lst) {
      const Json& v = campo(e, "reais");
      if (vazio(v)) continue;
      auto x = real_de(v);
      if (!x) throw std::invalid_argument("reais não é um número: " + nucleo::str_python(v));
      s += *x;
    }
    t["reais"] = nucleo::arredondar(s, 2);
  }
  std::int64_t pico = 0;
  for (const auto& e : lst) {
    const Json& v = campo(e, "pico");
    pico = std::max(pico, vazio(v) ? 0 : inteiro_ou_falha(v, "pico"));
  }
  t["maior_pico"] = pico;
  t["horas"] = nucleo::arredondar(static_cast<double>(somar("duracao")) / 3600.0, 1);
  Json plats = Json::array();
  for (const auto& e : lst)
    if (const Json& p = campo(e, "plataformas"); p.is_array())
      for (const auto& x : p)
        if (std::find(plats.begin(), plats.end(), x) == plats.end()) plats.push_back(x);
  t["plataformas"] = std::move(plats);
  return t;
}

}  // namespace programa::resumo_live
