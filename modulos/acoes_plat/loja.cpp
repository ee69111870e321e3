// The module object and its store: `acoes_plataformas.json` in the data folder, read whole for
// every request and event, written whole with a dated copy of the previous file kept aside.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "modulos/acoes_plat/acoes_plat.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace modulos::acoes_plat {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view PREFIXO_COPIA = "acoes_plataformas-";
constexpr std::string_view SUFIXO_COPIA = ".json";

// A list of actions is kilobytes: past 16 MiB the file is refused before it is read whole, and the
// guarded reader refuses absurd nesting.
const nucleo::LimitesJson LIMITES_ARQUIVO{std::size_t{16} << 20, 64, 10000};

// Indent 1, "," and ": ", UTF-8 written raw.
const nucleo::EstiloJson ESTILO_LOJA{1, ",", ": ", false, false, true};

struct ErroUtf8 : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string nome_da_copia() {
  // Whole milliseconds first: converting the real seconds straight to the system clock's
  // nanoseconds can land a hair below the millisecond.
  const auto ms = static_cast<long long>(std::floor(nucleo::relogio().parede() * 1000.0));
  const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  char resto[8];
  std::snprintf(resto, sizeof resto, "-%03d", static_cast<int>(((ms % 1000) + 1000) % 1000));
  return std::string(PREFIXO_COPIA) + nucleo::formatar_hora(t, "%Y%m%d-%H%M%S") + resto + std::string(SUFIXO_COPIA);
}

bool e_copia(const std::string& nome) {
  return nome.size() >= PREFIXO_COPIA.size() + SUFIXO_COPIA.size() && nome.rfind(PREFIXO_COPIA, 0) == 0 &&
         nome.compare(nome.size() - SUFIXO_COPIA.size(), SUFIXO_COPIA.size(), SUFIXO_COPIA) == 0;
}

// A dated copy of the current file, then only the newest 30 copies kept. Nothing here may stop
// the write that follows.
void copiar_antes_de_gravar(const fs::path& arquivo, const fs::path& pasta) {
  try {
    std::error_code ec;
    if (!fs::exists(arquivo, ec)) return;
    // Copies are made and old ones removed there: a linked folder is refused (no copy this time).
    nucleo::criar_pastas(pasta.parent_path(), pasta);
    nucleo::copiar_com_datas(arquivo, pasta / nome_da_copia());
    std::vector<std::string> copias;
    for (fs::directory_iterator it(pasta, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path nome = it->path().filename();
      if (e_copia(nome.string())) copias.push_back(nome.string());
    }
    std::sort(copias.begin(), copias.end());
    for (std::size_t i = 0; i + MAX_COPIAS < copias.size(); ++i) fs::remove(pasta / copias[i], ec);
  } catch (...) {
  }
}

}  // namespace

json Modulo::_ler() {
  json doc;
  try {
    std::error_code ec;
    if (!fs::exists(caminho_, ec) && !ec) return json::array();
    std::string bytes = nucleo::ler_bytes(caminho_, LIMITES_ARQUIVO.bytes);
    std::string_view texto = bytes;
    if (texto.substr(0, BOM.size()) == BOM) texto.remove_prefix(BOM.size());
    if (!nucleo::utf8_valido(texto)) throw ErroUtf8("o arquivo não está em UTF-8");
    doc = nucleo::ler_json_limitado(texto, LIMITES_ARQUIVO);
  } catch (const std::exception& e) {
    ctx_.diario("ACOES_PLAT", std::string("não consegui ler ") + ARQUIVO + ": " + nucleo::nome_do_tipo(e), true);
    return json::array();
  }
  json acoes = json::array();
  if (!doc.is_object()) return acoes;
  auto it = doc.find("acoes");
  if (it == doc.end() || !it->is_array()) return acoes;
  for (const auto& candidato : *it) {
    if (acoes.size() >= MAX_ACOES) break;
    if (!candidato.is_object()) continue;
    std::optional<std::string> id;
    if (auto i = candidato.find("id"); i != candidato.end() && nucleo::verdadeiro(*i))
      id = i->is_string() ? i->get<std::string>() : nucleo::str_python(*i);
    try {
      acoes.push_back(validar(candidato, id));
    } catch (const ValorInvalido&) {
    }
  }
  return acoes;
}

void Modulo::_gravar(const json& acoes) {
  copiar_antes_de_gravar(caminho_, ctx_.dados / PASTA_BACKUP);
  const json doc = {{"versao", 1}, {"acoes", acoes}};
  std::string texto = nucleo::dumps(doc, ESTILO_LOJA);
  std::string crlf;
  crlf.reserve(texto.size() + texto.size() / 16);
  for (char c : texto) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  nucleo::OpcoesEscrita o;
  o.modo_texto = false;
  nucleo::escrever_atomico(caminho_, crlf, o);
}

}  // namespace modulos::acoes_plat
