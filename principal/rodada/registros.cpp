// The viewer records kept in the data folder: gift credits (creditos.json), followers
// (seguidores.txt) and learned special floors (chao_especial.txt).
#include <algorithm>
#include <chrono>
#include <array>
#include <exception>
#include <fstream>
#include <unordered_set>

#include "nucleo/arquivos.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/jogo/preenchimento.hpp"
#include "principal/rodada/state.hpp"
#include "programa/minecraft/blocos_protegidos.hpp"
#include "programa/relatorios/relatos.hpp"

namespace principal {

namespace {

// creditos.json: one member a line indented by one blank, non-ASCII written as it is.
const nucleo::EstiloJson ESTILO_CREDITOS{1, ",", ": ", false, false, true};

// One member per viewer who ever got credits: more keys than a settings file, still bounded.
const nucleo::LimitesJson LIMITES_CREDITOS{16u << 20, 64, 200000};

const std::string CABECALHO_EXTRAS =
    "# blocos colocados que o filtro padrão não substitui (automático)";

// Blocks that are never replaced, so never learned as a special floor.
bool intocavel(std::string_view bid) {
  return programa::minecraft::protegido(bid);
}

// The failure being handled, for a console line: the user's words; the library's own text, when
// it differs, goes to the diary.
std::string erro_atual(const GanchosState& g) {
  const auto e = std::current_exception();
  if (!e) return "erro desconhecido";
  const std::string motivo = principal::motivo_da_falha(e), completo = principal::texto_da_falha(e);
  if (completo != motivo && g.log_file) g.log_file("falha: " + completo);
  return motivo;
}

}  // namespace

// The vocabulary's own table: placed floor blocks that the relief filter does not name.
const std::unordered_set<std::string>& nao_cobertos() { return NAO_COBERTOS(); }

// ---- creditos.json

void State::_load_credits() {
  credits.limpar();
  std::error_code ec;
  if (!std::filesystem::exists(caminhos_.creditos, ec)) return;
  std::string problema;
  try {
    const std::string bytes = nucleo::ler_bytes(caminhos_.creditos, LIMITES_CREDITOS.bytes);
    if (!nucleo::utf8_valido(bytes)) throw std::runtime_error("não é UTF-8 válido");
    const Json dados = nucleo::ler_json_limitado(bytes, LIMITES_CREDITOS);
    if (!dados.is_object()) throw std::runtime_error("não é um objeto JSON");
    // Members that are not whole numbers are dropped one by one; the rest is kept.
    for (const auto& [user, valor] : dados.items()) {
      if (auto n = nucleo::para_inteiro(valor))
        credits.definir(user, *n);
      else if (problema.empty())
        problema = "valor inválido para '" + nucleo::de_fora(user) + "': " + nucleo::dumps(valor);
    }
  } catch (...) {
    problema = erro_atual(g_);
  }
  if (problema.empty()) return;
  // The next save rewrites the file, so what could not be read is kept aside first.
  std::string onde;
  try {
    const auto quando = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(g_.relogio_parede())));
    onde = nucleo::guardar_quebrado(caminhos_.creditos, quando).string();
  } catch (...) {
    onde = "(não consegui guardar o arquivo quebrado: " + erro_atual(g_) + ")";
  }
  g_.log("Aviso: creditos.json com defeito (" + problema + "). Guardei uma cópia em " + onde +
         "; " + std::to_string(credits.size()) + " pessoa(s) com créditos foram lidas.");
}

void State::_save_credits() {
  try {
    // The table's names are unique: appended straight, without the per-key search of obj[user].
    Json obj = Json::object();
    auto& membros = static_cast<std::vector<Json::object_t::value_type>&>(obj.get_ref<Json::object_t&>());
    membros.reserve(credits.size());
    for (const auto& [user, n] : credits.em_ordem()) membros.emplace_back(user, n);
    nucleo::escrever_atomico(caminhos_.creditos, nucleo::dumps(obj, ESTILO_CREDITOS));
  } catch (...) {
    g_.log("Aviso: não salvei créditos (" + erro_atual(g_) + ")");
  }
}

void State::anotar_nos_relatos(std::string_view user, std::string_view nick) {
  programa::relatos::anotar_espectador(user);
  programa::relatos::anotar_espectador(nick);
}

// ---- seguidores.txt

void State::_load_followers() {
  try {
    std::error_code ec;
    if (!std::filesystem::exists(caminhos_.seguidores, ec)) return;
    const std::string texto = nucleo::ler_texto_tolerante(caminhos_.seguidores);
    for (const auto& linha : nucleo::split(texto, "\n")) {
      std::string u = chave_de_usuario(nucleo::strip(linha));
      if (u.empty() || u[0] == '#') continue;
      followers.insert(std::move(u));
    }
  } catch (...) {
    g_.log("Aviso: não li seguidores.txt (" + erro_atual(g_) + ")");
  }
}

bool State::add_follower(std::string_view user) {
  std::string u = chave_de_usuario(user);
  // An id with a line break would write two lines, and the forged one would pass the follower
  // filter after a restart: such an id is no viewer's.
  if (u.empty() || nucleo::tem_controle(u) || followers.count(u)) return false;
  anotar_nos_relatos(user, u);
  followers.insert(u);
  seguidores_sem_salvar.push_back(std::move(u));
  // Appended once the comment or event that brought it has started what it starts (a request's
  // first game command leaves first), and always before that request ends.
  if (!seguidores_agendados_) {
    seguidores_agendados_ = true;
    nucleo::depois_da_volta([vivo = vivo_] {
      if (*vivo) (*vivo)->salvar_seguidores();
    });
  }
  return true;
}

void State::salvar_seguidores() {
  seguidores_agendados_ = false;
  if (seguidores_sem_salvar.empty()) return;
  try {
    std::string linhas;
    for (const auto& s : seguidores_sem_salvar) {
      if (!linhas.empty()) linhas += nucleo::FIM_DE_LINHA;
      linhas += s;
    }
    // A hand-edited file may lack its final line break; the new name still gets a line of its own.
    nucleo::anexar_linha(caminhos_.seguidores, linhas, {.linha_propria = true});
    seguidores_sem_salvar.clear();
  } catch (...) {
    g_.log("Aviso: não salvei seguidores.txt (" + erro_atual(g_) + ")");
  }
}

// ---- chao_especial.txt

namespace {

// `maximo_filtros_automaticos` as a whole number, at least 1; nothing when it is not a number.
std::optional<std::size_t> limite_extras(const Json& cfg) {
  auto it = cfg.find("maximo_filtros_automaticos");
  long long n = 6;
  if (it != cfg.end()) {
    auto v = nucleo::para_inteiro(*it);
    if (!v) return std::nullopt;
    n = *v;
  }
  return static_cast<std::size_t>(std::max(1LL, n));
}

void manter_ultimos(std::vector<std::string>& v, std::size_t n) {
  if (v.size() > n) v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(n));
}

}  // namespace

void State::_load_extras() {
  try {
    std::error_code ec;
    if (!std::filesystem::exists(caminhos_.extras, ec)) return;
    const std::string texto = nucleo::ler_texto_tolerante(caminhos_.extras);
    std::vector<std::string> lidos;
    for (const auto& linha : nucleo::split(texto, "\n")) {
      std::string t = nucleo::strip(linha);
      if (t.empty() || linha[0] == '#' || intocavel(t)) continue;
      lidos.push_back(std::move(t));
    }
    auto lim = limite_extras(*cfg());
    if (!lim) {
      extras = std::move(lidos);
      throw std::invalid_argument("maximo_filtros_automaticos não é um número");
    }
    manter_ultimos(lidos, *lim);
    extras = std::move(lidos);
  } catch (...) {
    g_.log("Aviso: não li chao_especial.txt (" + erro_atual(g_) + ")");
  }
}

void State::note_placed(std::string_view bid) {
  const std::string b(bid);
  if (!nao_cobertos().count(b) || intocavel(b)) return;
  extras.erase(std::remove(extras.begin(), extras.end(), b), extras.end());
  extras.push_back(b);
  // A limit that is not a number keeps the default of six.
  manter_ultimos(extras, limite_extras(*cfg()).value_or(6));
  escrever_extras();
}

void State::escrever_extras() {
  try {
    std::string txt = CABECALHO_EXTRAS + "\n";
    for (std::size_t i = 0; i < extras.size(); ++i) {
      if (i) txt += "\n";
      txt += extras[i];
    }
    txt += "\n";
    // "\n" becomes the platform's line break on the way out.
    nucleo::escrever_atomico(caminhos_.extras, txt);
  } catch (...) {
    g_.log("Aviso: não salvei chao_especial.txt (" + erro_atual(g_) + ")");
  }
}

}  // namespace principal
