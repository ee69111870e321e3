#include "programa/janelas/janela_painel.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "nucleo/numeros.hpp"
#include "nucleo/sinal.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/processo_atual.hpp"
#include "programa/janelas/hospede_web.hpp"

namespace programa::janela_painel {

namespace fs = std::filesystem;
using plataforma::Janela;
namespace msg = hospede_web::mensagem;

namespace {
constexpr const char* CLASSE_VIDRO = "VantiroFlutuante";
constexpr int MAXIMO_POR_CLASSE = 20;
constexpr std::uint32_t ESTILO_JANELA_COMUM = 0x00CF0000;  // WS_OVERLAPPEDWINDOW
constexpr std::uint32_t COR_DO_FUNDO = 0x00241D1B;          // RGB(27, 29, 36)
constexpr int LARG_MINIMA_PAINEL = 720;
constexpr int ALT_MINIMA_PAINEL = 480;
}  // namespace

fs::path pasta_do_programa() {
  std::error_code ec;
  fs::path exe = plataforma::executavel_atual();
  fs::path abs = fs::absolute(exe, ec);
  return (ec ? exe : abs).parent_path();
}

namespace {
bool carregador_na_pasta() {
  std::error_code ec;
  return fs::is_regular_file(pasta_do_programa() / DLL, ec);
}
}  // namespace

bool disponivel() { return carregador_na_pasta() || plataforma::webview::procurar_runtime().achado.has_value(); }

std::string motivo_indisponivel() {
  if (carregador_na_pasta()) return {};
  return plataforma::webview::procurar_runtime().motivo;
}

std::unique_ptr<plataforma::webview::Carregador> carregador(const fs::path& dll, MeiosJanela& meios) {
  if (!dll.empty()) return meios.carregar(dll);
  return meios.carregar_proprio ? meios.carregar_proprio() : nullptr;
}

std::vector<std::string> comando(const std::string& exe, const std::string& url, const std::string& dados) {
  return {exe, "--janela", url, "--dados", dados};
}

std::string depois(const std::vector<std::string>& argv, std::string_view opcao) {
  auto it = std::find(argv.begin(), argv.end(), opcao);
  if (it == argv.end() || std::next(it) == argv.end()) return {};
  return *std::next(it);
}

bool endereco_aceito(std::string_view url) {
  for (std::string_view prefixo : {std::string_view("http://127.0.0.1:"), std::string_view("http://localhost:")}) {
    if (url.substr(0, prefixo.size()) != prefixo) continue;
    const std::string_view resto = url.substr(prefixo.size());
    // The port runs up to the first "/" (walked by hand: GCC 12 for Windows warns falsely on the
    // memchr of resto.find here).
    std::size_t fim = 0;
    while (fim < resto.size() && resto[fim] != '/') ++fim;
    const std::string_view porta = resto.substr(0, fim);
    return !porta.empty() && std::all_of(porta.begin(), porta.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

std::pair<std::string, std::string> ler_argumentos(const std::vector<std::string>& argv) {
  std::string url = depois(argv, "--janela");
  if (!endereco_aceito(url)) url.clear();
  return {url, depois(argv, "--dados")};
}

int fechar_janelas() {
  try {
    int n = 0;
    for (const char* classe : {CLASSE, CLASSE_VIDRO}) n += plataforma::fechar_janelas_da_classe(classe, MAXIMO_POR_CLASSE);
    return n;
  } catch (...) {
    return 0;
  }
}

bool trazer_para_frente() {
  try {
    return plataforma::trazer_classe_para_frente(CLASSE);
  } catch (...) {
    return false;
  }
}

std::pair<int, int> tamanho_inicial(int area_larg, int area_alt) {
  const long long W = area_larg, H = area_alt;
  long long w = std::max(std::min<long long>(static_cast<long long>(std::floor(0.85 * W)), 1600), std::min<long long>(960, W));
  long long h = std::max(std::min<long long>(static_cast<long long>(std::floor(0.85 * H)), 1000), std::min<long long>(640, H));
  return {static_cast<int>(std::min(w, W)), static_cast<int>(std::min(h, H))};
}

std::optional<std::pair<std::string, long long>> endereco(std::string_view url) {
  auto esquema = url.find("://");
  if (esquema == std::string_view::npos) return std::nullopt;
  std::string_view resto = url.substr(esquema + 3);
  resto = resto.substr(0, resto.find('/'));
  auto dois_pontos = resto.rfind(':');
  if (dois_pontos == std::string_view::npos) return std::nullopt;
  auto porta = nucleo::ler_inteiro(resto.substr(dois_pontos + 1));
  if (!porta) return std::nullopt;
  std::string host(resto.substr(0, dois_pontos));
  if (host.empty()) host = "127.0.0.1";
  return std::make_pair(host, *porta);
}

bool servidor_responde(std::string_view url, double tempo) {
  auto alvo = endereco(url);
  if (!alvo) return true;
  // A port no server can have is a server that is not there.
  if (alvo->second < 0 || alvo->second > 65535) return false;
  namespace asio = boost::asio;
  using asio::ip::tcp;
  try {
    asio::io_context io;
    tcp::resolver resolvedor(io);
    boost::system::error_code ec;
    auto enderecos = resolvedor.resolve(alvo->first, std::to_string(alvo->second), ec);
    if (ec) return false;
    const auto prazo = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, tempo)));
    for (const auto& e : enderecos) {
      tcp::socket s(io);
      bool pronto = false;
      boost::system::error_code resultado;
      s.async_connect(e.endpoint(), [&](const boost::system::error_code& r) {
        pronto = true;
        resultado = r;
      });
      io.restart();
      io.run_for(prazo);
      if (!pronto) {
        s.close(ec);
        io.restart();
        io.run();
        continue;
      }
      if (!resultado) {
        s.close(ec);
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

void vigiar(const std::string& url, Janela hwnd, plataforma::JanelasNativas& sis,
            const std::function<bool(double)>& esperar, const std::function<bool(const std::string&)>& sondar) {
  int falhas = 0;
  while (!esperar(INTERVALO_SONDA)) {
    falhas = sondar(url) ? 0 : falhas + 1;
    if (falhas >= FALHAS_PARA_FECHAR) {
      sis.postar_fechar(hwnd);
      return;
    }
  }
}

namespace {

std::intptr_t procedimento_do_painel(hospede_web::Hospede& h, Janela hwnd, unsigned m, std::uintptr_t wp,
                                     std::intptr_t lp) {
  try {
    if (auto r = hospede_web::tratar_mensagem(h, m, lp, LARG_MINIMA_PAINEL, ALT_MINIMA_PAINEL)) return *r;
  } catch (...) {
  }
  return h.sis.padrao(hwnd, m, wp, lp);
}

}  // namespace

int rodar(const std::string& url, const std::string& dados, MeiosJanela& meios) {
  auto& sis = meios.sis;
  if (!sis.iniciar_com()) return 5;
  sis.ciente_de_dpi();
  sis.definir_app_id(APP_ID);
  const fs::path pasta = meios.pasta_programa.empty() ? pasta_do_programa() : meios.pasta_programa;
  std::error_code ec;
  // The maker's loader beside the program comes first; without it, the program's own.
  auto webview = carregador(fs::is_regular_file(pasta / DLL, ec) ? pasta / DLL : fs::path(), meios);
  if (!webview) return hospede_web::sair_com_motivo(dados, 3, plataforma::webview::motivo_da_carga());

  hospede_web::EstadoWeb estado;
  hospede_web::Hospede h{sis, estado, 0, url, {}, [&dados] { hospede_web::contar_situacao(dados, "pagina"); }};

  const fs::path icone = pasta / "icone.ico";
  plataforma::ClasseJanela classe{CLASSE, fs::is_regular_file(icone, ec) ? icone : fs::path(), COR_DO_FUNDO,
                                  [&h](Janela j, unsigned m, std::uintptr_t wp, std::intptr_t lp) {
                                    return procedimento_do_painel(h, j, m, wp, lp);
                                  }};
  if (!sis.registrar_classe(classe)) return hospede_web::sair_com_motivo(dados, 5, "o Windows não registrou a classe da janela");

  const plataforma::Retangulo area = sis.area_de_trabalho();
  const int larg = area.direita - area.esquerda, alt = area.baixo - area.topo;
  auto [w, hh] = tamanho_inicial(larg, alt);
  plataforma::CriacaoJanela criacao{CLASSE, TITULO, ESTILO_JANELA_COMUM, 0,
                                    area.esquerda + std::max(0, (larg - w) / 2),
                                    area.topo + std::max(0, (alt - hh) / 2), w, hh};
  h.hwnd = sis.criar_janela(criacao);
  if (!h.hwnd) return hospede_web::sair_com_motivo(dados, 5, "o Windows não criou a janela");

  if (hospede_web::criar_ambiente(h, *webview, hospede_web::pasta_perfil(dados, "webview2")) < 0) {
    sis.destruir(h.hwnd);
    return hospede_web::sair_com_motivo(dados, hospede_web::SAIDA_SEM_WEBVIEW, estado.motivo);
  }

  auto parar = std::make_shared<nucleo::Sinal>();
  if (meios.fundo) {
    const Janela hwnd = h.hwnd;
    auto* s = &sis;
    meios.fundo("painel-vigia", [url, hwnd, s, parar] {
      vigiar(url, hwnd, *s, [parar](double t) { return parar->esperar(t); },
             [](const std::string& u) { return servidor_responde(u); });
    });
  }
  sis.mostrar(h.hwnd, true);
  std::optional<int> fim = sis.laco_de_mensagens();
  parar->definir();
  return hospede_web::sair_do_laco(dados, estado, fim);
}

int rodar(const std::string& url, const std::string& dados) {
  // Kept for the whole process: the watch thread may still post through it as the process ends.
  static const std::unique_ptr<plataforma::JanelasNativas> sis = plataforma::janelas_nativas();
  MeiosJanela meios{*sis};
  meios.fundo = [](std::string nome, std::function<void()> corpo) {
    nucleo::iniciar_thread(std::move(nome), std::move(corpo)).detach();
  };
  return rodar(url, dados, meios);
}

int executar(const std::vector<std::string>& argv) {
  auto [url, dados] = ler_argumentos(argv);
  if (url.empty()) return 2;
  return rodar(url, dados);
}

}  // namespace programa::janela_painel
