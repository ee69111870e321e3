#include "principal/diagnostico/contexto_relato.hpp"

#include <filesystem>
#include <mutex>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "plataforma/sistema.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/cabecalho.hpp"
#include "programa/dados/caixa_preta.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::size_t MAX_FIM_DIARIO = 120'000;

struct EstadoContexto {
  std::mutex m;
  FontesContextoRelato f;
};
EstadoContexto& ESTADO_CONTEXTO() {
  static EstadoContexto e;
  return e;
}

double gib(std::uint64_t bytes) { return nucleo::arredondar(static_cast<double>(bytes) / 1073741824.0, 1); }

// The tag of a diary line: the first of its second to fourth words with an upper-case letter, no
// lower-case letter and no leading "#" (so the problem mark and the event number are stepped over).
std::string tag_da_linha(const std::string& linha) {
  const auto palavras = nucleo::split(linha);
  for (std::size_t i = 1; i < palavras.size() && i <= 3; ++i) {
    const std::string& w = palavras[i];
    if (w.empty() || w[0] == '#') continue;
    if (nucleo::minusculas(w) != w && nucleo::maiusculas(w) == w) return w;
  }
  return "";
}

json texto_ou_nulo(const json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  return it == cfg.end() ? json() : *it;
}

}  // namespace

void definir_fontes_contexto_relato(FontesContextoRelato f) {
  auto& e = ESTADO_CONTEXTO();
  std::lock_guard lk(e.m);
  e.f = std::move(f);
}

json _pc_no_relato() {
  json pc = json::object();
  const unsigned n = std::thread::hardware_concurrency();
  pc["nucleos"] = n ? json(n) : json();
  try {
    if (auto m = memoria_do_computador(); m && m->total > 0) {
      pc["ram_total_gb"] = gib(m->total);
      pc["ram_livre_gb"] = gib(m->livre);
      pc["ram_uso_pct"] = m->carga;
    }
  } catch (...) {
  }
  try {
    pc["disco_livre_gb"] = gib(fs::space(DADOS_DIR).available);
  } catch (...) {
  }
  return pc;
}

std::string _registro_seguro(std::size_t n) {
  try {
    static const nucleo::Regex resumo_seguro("RESUMO\\s+(resumo parcial|RESUMO FINAL|comandos:|Minecraft:|comentários:)");
    const std::string bruto = nucleo::ler_fim(LOG_PATH, MAX_FIM_DIARIO);
    auto linhas = nucleo::splitlines(nucleo::utf8_substituir(bruto));
    if (!linhas.empty()) linhas.erase(linhas.begin());
    std::vector<std::string> tomadas;
    for (const auto& l : linhas) {
      const std::string tag = tag_da_linha(l);
      if (tag.empty()) continue;
      const bool segura = std::find(TAGS_SEGURAS_NO_RELATO.begin(), TAGS_SEGURAS_NO_RELATO.end(), tag) !=
                          TAGS_SEGURAS_NO_RELATO.end();
      if (segura || (tag == "RESUMO" && resumo_seguro.encontra(l))) tomadas.push_back(nucleo::cortar(l, 260));
    }
    std::string r;
    for (std::size_t i = tomadas.size() > n ? tomadas.size() - n : 0; i < tomadas.size(); ++i)
      r += (r.empty() ? "" : "\n") + tomadas[i];
    return r;
  } catch (...) {
    return "";
  }
}

json _contexto_relato() {
  const auto guardada = USO.cfg();
  const json cfg = guardada && guardada->is_object() ? *guardada : json::object();
  bool ao_vivo = false;
  // How long the live has been on, counted on the monotonic clock.
  long long minutos_de_live = 0;
  try {
    if (GANCHOS.resumo_ativo()) {
      ao_vivo = true;
      const auto inicio = LIVE.inicio();
      const auto inicio_mono = LIVE.inicio_mono();
      if (inicio && *inicio != 0.0 && inicio_mono)
        minutos_de_live = nucleo::arredondar((nucleo::relogio().monotonico() - *inicio_mono) / 60.0);
    }
  } catch (...) {
    ao_vivo = false;
    minutos_de_live = 0;
  }
  try {
    std::vector<std::optional<std::string>> nomes;
    auto como_texto = [](const json& v) -> std::optional<std::string> {
      if (v.is_null()) return std::nullopt;
      return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
    };
    nomes.push_back(cfg.contains("jogador") ? como_texto(cfg["jogador"]) : std::nullopt);
    nomes.push_back(MCV().ler(&DadosMCV::nick));
    if (cfg.contains("meu_card") && cfg["meu_card"].is_object() && cfg["meu_card"].contains("ats") &&
        cfg["meu_card"]["ats"].is_object())
      for (const auto& [k, v] : cfg["meu_card"]["ats"].items()) nomes.push_back(como_texto(v));
    relatos_definir_nomes(nomes);
  } catch (...) {
  }
  json momento = json::object();
  momento["versao"] = std::string(nucleo::versao_programa());
  momento["windows"] = nucleo::cortar(plataforma::descricao_do_sistema(), 60);
  momento["cpp"] = runtime_do_programa();
  momento["ao_vivo"] = ao_vivo;
  momento["minutos_de_live"] = ao_vivo ? minutos_de_live : 0;
  momento["programa_aberto_min"] = nucleo::arredondar((nucleo::relogio().monotonico() - LIVE_T0) / 60.0);
  momento["idioma"] = texto_ou_nulo(cfg, "idioma_painel");
  // A duration: counted on the monotonic clock, so a change of the computer's time does not move it.
  const std::optional<double> ultima = MCV().ler(&DadosMCV::ultima);
  momento["minecraft_conectado_ha_s"] =
      ultima ? json(nucleo::arredondar(nucleo::relogio().monotonico() - *ultima)) : json("nunca");
  json r = json::object();
  r["ao_vivo"] = ao_vivo;
  r["momento"] = std::move(momento);
  r["pc"] = _pc_no_relato();
  json mc = json::object();
  const auto amb = MC_AMB.ultimos(12);
  for (std::size_t i = 0; i < amb.size(); ++i) mc[std::to_string(i + 1)] = amb[i];
  r["minecraft"] = std::move(mc);
  json ajustes = json::object();
  nucleo::EstiloJson estilo;
  estilo.ascii = false;
  for (const auto& k : AJUSTES_NO_RELATO) {
    auto it = cfg.find(k);
    if (it == cfg.end()) continue;
    ajustes[k] = it->is_object() || it->is_array() ? json(nucleo::cortar(nucleo::dumps(*it, estilo), 200)) : *it;
  }
  r["ajustes"] = std::move(ajustes);
  std::vector<json> caixa;
  {
    auto& e = ESTADO_CONTEXTO();
    std::lock_guard lk(e.m);
    if (e.f.caixa_ultimos) caixa = e.f.caixa_ultimos(300);
  }
  if (caixa.size() > 150) caixa.erase(caixa.begin(), caixa.end() - 150);
  r["caixa_preta"] = programa::em_texto(caixa);
  r["registro"] = _registro_seguro();
  return r;
}

}  // namespace principal
