// The glass window's launch line, placement, background, settings poll and log.
#include "programa/janelas/janela_vidro.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/http_cliente.hpp"

namespace programa::janela_vidro {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {
constexpr std::size_t LINHAS_DO_LOG = 200;
constexpr std::size_t LARGURA_DA_LINHA = 300;
constexpr std::size_t LIMITE_RESPOSTA_CONFIG = 1u << 20;

// A launch-line number that fits the system's 32-bit coordinates (larger ones are refused, so no
// product or sum of them overflows further on).
std::optional<long long> ler_coordenada(std::string_view t) {
  auto v = nucleo::ler_inteiro(t);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return *v;
}

long long inteiro_truncado(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  return static_cast<long long>(std::clamp(v, -4e18, 4e18));
}

std::string quatro(const Geometria& g) {
  return "(" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ", " + std::to_string(g[2]) + ", " +
         std::to_string(g[3]) + ")";
}
}  // namespace

std::string titulo(std::string_view idioma) {
  if (idioma == "en") return "Floating chat";
  if (idioma == "es") return "Chat flotante";
  return "Chat flutuante";
}

std::vector<std::string> comando(const std::string& exe, const std::string& url, const std::string& dados, double x,
                                 double y, double w, double h, const std::string& idioma, const std::string& script) {
  std::vector<std::string> r{exe};
  if (!script.empty()) r.push_back(script);
  std::string geo;
  for (double v : {x, y, w, h}) geo += (geo.empty() ? "" : ",") + std::to_string(inteiro_truncado(v));
  for (const std::string& s : {std::string("--janela-vidro"), url, std::string("--dados"), dados,
                               std::string("--geo"), geo, std::string("--idioma"), idioma})
    r.push_back(s);
  return r;
}

ArgumentosVidro ler_argumentos(const std::vector<std::string>& argv) {
  ArgumentosVidro a;
  a.url = janela_painel::depois(argv, "--janela-vidro");
  if (!janela_painel::endereco_aceito(a.url)) a.url.clear();
  const std::string geo = janela_painel::depois(argv, "--geo");
  std::vector<long long> v;
  bool inteiros = true;
  std::size_t inicio = 0;
  for (;;) {
    auto fim = geo.find(',', inicio);
    auto n = ler_coordenada(std::string_view(geo).substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
    if (!n) inteiros = false;
    else v.push_back(*n);
    if (fim == std::string::npos || !inteiros) break;
    inicio = fim + 1;
  }
  if (inteiros && v.size() == 4) a.geo = {v[0], v[1], std::max<long long>(LARG_MIN, v[2]), std::max<long long>(ALT_MIN, v[3])};
  const std::string idioma = janela_painel::depois(argv, "--idioma");
  if (idioma == "pt" || idioma == "en" || idioma == "es") a.idioma = idioma;
  a.dados = janela_painel::depois(argv, "--dados");
  return a;
}

bool compilado() { return true; }

fs::path achar_dll(const fs::path& pasta_programa, bool e_compilado) {
  std::vector<fs::path> candidatos{pasta_programa / janela_painel::DLL};
  if (!e_compilado) candidatos.push_back(pasta_programa.parent_path() / "compilacao" / "webview2" / janela_painel::DLL);
  for (const auto& c : candidatos) {
    std::error_code ec;
    if (fs::is_regular_file(c, ec)) {
      fs::path abs = fs::absolute(c, ec);
      return ec ? c : abs;
    }
  }
  return {};
}

fs::path achar_dll() { return achar_dll(janela_painel::pasta_do_programa(), compilado()); }

bool disponivel() { return !achar_dll().empty() || plataforma::webview::procurar_runtime().achado.has_value(); }

std::string motivo_indisponivel() {
  if (!achar_dll().empty()) return {};
  return plataforma::webview::procurar_runtime().motivo;
}

// ---- placement and background

Geometria geometria_na_tela(const Geometria& geo, double escala, const plataforma::Retangulo& area) {
  if (!std::isfinite(escala) || escala < 0.5 || escala > 4.0) escala = 1.0;
  Geometria g;
  for (std::size_t i = 0; i < 4; ++i) g[i] = nucleo::arredondar(static_cast<double>(geo[i]) * escala);
  const long long esq = area.esquerda, topo = area.topo, dir = area.direita, baixo = area.baixo;
  if (dir <= esq || baixo <= topo) return g;
  g[2] = std::max(1LL, std::min(g[2], dir - esq));
  g[3] = std::max(1LL, std::min(g[3], baixo - topo));
  g[0] = std::max(esq, std::min(g[0], dir - g[2]));
  g[1] = std::max(topo, std::min(g[1], baixo - g[3]));
  return g;
}

std::string_view nome(Fundo f) {
  switch (f) {
    case Fundo::acrilico: return "acrilico";
    case Fundo::transparente: return "transparente";
    case Fundo::nada: return "nada";
  }
  return "transparente";
}

Fundo fundo_desejado(const json& cfg) {
  if (!cfg.is_object()) return Fundo::transparente;
  auto fundo = cfg.find("fundo");
  if (fundo == cfg.end() || !fundo->is_string()) return Fundo::transparente;
  const auto& f = fundo->get_ref<const std::string&>();
  if (f == "escuro") return Fundo::nada;
  if (f == "vidro") {
    auto d = cfg.find("desfoque");
    return d != cfg.end() && d->is_boolean() && !d->get<bool>() ? Fundo::transparente : Fundo::acrilico;
  }
  return Fundo::transparente;
}

void aplicar_fundo(Vidro& v, Fundo modo) {
  if (v.estado.fundo == modo) return;
  v.estado.fundo = modo;
  if (!v.dwm) return;
  // No frame, square corners, no border line, no system backdrop: the same in every mode, since
  // the page paints each style's background itself.
  static constexpr std::pair<unsigned, std::int32_t> ATRIBUTOS[] = {{2, 1}, {33, 1}, {34, -2}, {38, 1}};
  for (auto [atributo, valor] : ATRIBUTOS) {
    try {
      v.sis.atributo_compositor(v.hwnd, atributo, valor);
    } catch (...) {
    }
  }
  v.registro.anotar("fundo " + std::string(nome(modo)) + ": transparente de verdade (o estilo é desenhado pela página)");
}

Geometria posicionar(Vidro& v, const Geometria& geo) {
  double escala = 1.0;
  try {
    if (auto dpi = v.sis.dpi_do_sistema()) escala = std::max(1.0, *dpi / 96.0);
  } catch (...) {
  }
  v.escala = escala;
  Geometria tela = geo;
  try {
    Geometria e;
    for (std::size_t i = 0; i < 4; ++i) e[i] = nucleo::arredondar(static_cast<double>(geo[i]) * escala);
    auto cabe = [](long long n) {
      return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    auto area = v.sis.area_do_monitor_proximo({cabe(e[0]), cabe(e[1]), cabe(e[0] + e[2]), cabe(e[1] + e[3])});
    tela = geometria_na_tela(geo, escala, area.value_or(plataforma::Retangulo{}));
  } catch (...) {
    tela = geo;
  }
  v.registro.anotar("janela: guardada " + quatro(geo) + ", escala " + nucleo::fixo(escala, 2) + ", na tela " +
                    quatro(tela));
  return tela;
}

// ---- the log

Registro::Registro(fs::path pasta, std::function<nucleo::Instante()> agora)
    : pasta_(std::move(pasta)), agora_(std::move(agora)) {
  if (!agora_) agora_ = [] { return nucleo::Instante(std::chrono::duration_cast<nucleo::Instante::duration>(
                                    std::chrono::duration<double>(nucleo::relogio().parede()))); };
}

fs::path Registro::pasta_do_log(const std::string& dados) {
  if (!dados.empty()) return fs::u8path(dados);
  if (auto l = plataforma::ler_variavel("LOCALAPPDATA"); l && !l->empty()) return fs::u8path(*l);
  return {};
}

void Registro::anotar(std::string_view txt) noexcept {
  try {
    std::string linha = nucleo::formatar_hora(agora_(), "%H:%M:%S ");
    linha += nucleo::cortar(txt, LARGURA_DA_LINHA);
    linhas_.push_back(std::move(linha));
    while (linhas_.size() > LINHAS_DO_LOG) linhas_.pop_front();
    const fs::path arquivo = pasta_ / "_log-vidro.txt";
    std::error_code ec;
    // The fallback folders are not the program's: never write through a link there.
    if (fs::is_symlink(arquivo, ec)) return;
    std::string texto;
    for (const auto& l : linhas_) texto.append(l).append("\r\n");
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    f << texto;
  } catch (...) {
  }
}

// ---- the settings poll

std::string url_config(std::string_view url) {
  auto p = url.find("/flutuante");
  return std::string(p == std::string_view::npos ? url : url.substr(0, p)) + "/api/modulos/flutuante/config";
}

bool ler_resposta_config(std::string_view corpo, EstadoVidro& e) {
  if (!nucleo::utf8_valido(corpo)) return false;
  json r;
  try {
    nucleo::LimitesJson limites;
    limites.bytes = LIMITE_RESPOSTA_CONFIG;
    r = nucleo::ler_json_limitado(corpo, limites);
  } catch (...) {
    return false;
  }
  if (!r.is_object()) return false;
  auto it = r.find("cfg");
  const json cfg = it == r.end() ? json() : *it;
  e.quer = fundo_desejado(cfg);
  bool travado = false;
  if (nucleo::verdadeiro(cfg)) {
    if (!cfg.is_object()) return false;
    auto t = cfg.find("travado");
    travado = t != cfg.end() && nucleo::verdadeiro(*t);
  }
  e.travado = travado;
  return true;
}

std::pair<int, std::string> pedir_config(const std::string& url) {
  plataforma::PedidoHttp p;
  p.url = url;
  p.tempo_conexao = std::chrono::milliseconds(3000);
  p.tempo_sem_dados = std::chrono::milliseconds(3000);
  p.limite_corpo = LIMITE_RESPOSTA_CONFIG;
  auto r = plataforma::http_executar(p);
  return {r.status, std::move(r.corpo)};
}

void perguntar(const std::string& url, EstadoVidro& e, const std::function<bool(double)>& esperar,
               const PedirConfig& pedir) {
  const std::string alvo = url_config(url);
  do {
    bool ok = false;
    try {
      auto [status, corpo] = pedir(alvo);
      ok = status >= 200 && status < 300 && ler_resposta_config(corpo, e);
    } catch (...) {
    }
    if (ok) e.falhas = 0;
    else ++e.falhas;
  } while (!esperar(1.0));
}

}  // namespace programa::janela_vidro
