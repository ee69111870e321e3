// The panel server on a free 127.0.0.1 port with a program folder and a data folder of its own,
// fake producers, and a raw-socket client that sends exact bytes and reads the whole reply.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apoio/soquete.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "nucleo/json.hpp"
#include "principal/painel/celular_painel.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/painel.hpp"

namespace teste {

namespace fs = std::filesystem;

struct Resposta {
  std::string bruto;
  int status = 0;
  std::string linha;  // the status line
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::string corpo;
  std::string cab(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos)
      if (n == nome) return v;
    return "<ausente>";
  }
  std::vector<std::string> nomes() const {
    std::vector<std::string> r;
    for (const auto& c : cabecalhos) r.push_back(c.first);
    return r;
  }
};

inline Resposta separar(std::string bruto) {
  Resposta r;
  r.bruto = bruto;
  auto fim = bruto.find("\r\n\r\n");
  std::string cab = bruto.substr(0, fim);
  r.corpo = fim == std::string::npos ? "" : bruto.substr(fim + 4);
  std::size_t i = cab.find("\r\n");
  r.linha = cab.substr(0, i);
  if (r.linha.size() > 12) r.status = std::stoi(r.linha.substr(9, 3));
  while (i != std::string::npos && i < cab.size()) {
    std::size_t j = cab.find("\r\n", i + 2);
    std::string l = cab.substr(i + 2, j == std::string::npos ? std::string::npos : j - i - 2);
    auto dp = l.find(": ");
    if (dp != std::string::npos) r.cabecalhos.emplace_back(l.substr(0, dp), l.substr(dp + 2));
    i = j;
  }
  return r;
}

// A browser's session: libcurl with a cookie jar file of its own, read before and written after
// each request (curl's -b and -c), the same on Linux and Windows. `args` as a curl command line
// takes them (-X, -d, -H, --interface and the address; '...' quotes a word); bounded to 20 s. The
// whole reply with its headers.
Resposta curl_com_cookies(const std::string& jar, const std::string& args);

// A connected socket to 127.0.0.1:porta.
inline apoio::Soquete conectar(int porta) { return apoio::conectar_local(porta); }

// Everything until the server closes.
inline std::string ler_tudo(apoio::Soquete fd) {
  std::string r;
  char b[65536];
  for (;;) {
    const long n = apoio::receber(fd, b, sizeof b);
    if (n <= 0) break;
    r.append(b, static_cast<std::size_t>(n));
  }
  return r;
}

// The reply read whole. `espera` bounds the wait for its first byte where the work may take minutes
// (an archive written on a slow disk); every read after it has the socket's own 20 s guard.
inline Resposta bruto_demorado(int porta, std::string_view bytes, std::chrono::milliseconds espera) {
  const apoio::Soquete fd = conectar(porta);
  if (fd == apoio::SEM_SOQUETE) return {};
  apoio::enviar(fd, bytes);
  if (espera.count() > 0) apoio::esperar_dados(fd, static_cast<int>(espera.count()));
  std::string r = ler_tudo(fd);
  apoio::fechar_soquete(fd);
  return separar(r);
}
inline Resposta bruto(int porta, std::string_view bytes) { return bruto_demorado(porta, bytes, {}); }

// Sends all of `bytes` from a thread of its own while the reply is read here: a large body the
// server may answer before it has read it all. The read guard starts once the body is sent (or the
// reply has begun): on a loaded machine sending tens of MB alone may take longer than it.
inline Resposta enviar_e_ler(int porta, const std::string& bytes) {
  const apoio::Soquete fd = conectar(porta);
  if (fd == apoio::SEM_SOQUETE) return {};
  std::atomic<bool> enviando{true};
  std::thread t([&] {
    apoio::enviar(fd, bytes);
    enviando = false;
  });
  while (enviando && !apoio::esperar_dados(fd, 500)) {
  }
  apoio::esperar_dados(fd, 60000);  // a body of tens of MB is still taken apart after it arrived
  std::string r = ler_tudo(fd);
  t.join();
  apoio::fechar_soquete(fd);
  return separar(r);
}

// The head of a POST from the PC panel declaring a body of `n` bytes, with more header lines (`extra`).
inline std::string cabeca_post_com(std::string_view rota, std::size_t n, std::string_view extra) {
  return "POST " + std::string(rota) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\n" + std::string(extra) +
         "Content-Length: " + std::to_string(n) + "\r\n\r\n";
}
inline std::string cabeca_post(std::string_view rota, std::size_t n) { return cabeca_post_com(rota, n, ""); }

// POSTs that declare a body and send only its first byte, `vezes` of them from `origem`, each
// expecting `status`.
struct CorpoPrometido {
  int porta;
  std::string origem, rota, extra;  // extra: header lines besides Host and Content-Length
  std::size_t declarado;
  int vezes, status;
};
inline std::vector<std::pair<apoio::Soquete, int>> prometer_corpos(const std::vector<CorpoPrometido>& casos) {
  std::vector<std::pair<apoio::Soquete, int>> r;
  for (const auto& c : casos)
    for (int i = 0; i < c.vezes; ++i) {
      const apoio::Soquete fd = apoio::conectar_local_de(c.porta, c.origem);
      apoio::enviar(fd, "POST " + c.rota + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.extra +
                            "Content-Length: " + std::to_string(c.declarado) + "\r\n\r\n{");
      r.emplace_back(fd, c.status);
    }
  return r;
}

// The status line's start ("HTTP/1.0 401") of the reply on `fd`, waited for up to 20 s; the
// socket stays open.
inline std::string inicio_da_resposta(apoio::Soquete fd) {
  char b[12] = {};
  if (!apoio::esperar_dados(fd, 20000) || apoio::receber(fd, b, sizeof b) != 12) return "(sem resposta)";
  return std::string(b, 12);
}

// A request with the given method, target, extra header lines and body.
inline std::string pedido(std::string_view metodo, std::string_view alvo, std::string_view extra = "",
                          std::string_view corpo = "", std::string_view host = "127.0.0.1") {
  std::string s = std::string(metodo) + " " + std::string(alvo) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\n";
  s += extra;
  if (!corpo.empty() || metodo == "POST") s += "Content-Length: " + std::to_string(corpo.size()) + "\r\n";
  s += "\r\n";
  s += corpo;
  return s;
}

// GETs `alvo` again until `pronto` accepts the answer's JSON; the last answer (an empty object when
// it was not JSON). `limite` only bounds a test gone wrong.
inline nucleo::json get_ate(int porta, std::string_view alvo, const std::function<bool(const nucleo::json&)>& pronto,
                            std::chrono::milliseconds limite = std::chrono::seconds(60)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    nucleo::json r = nucleo::json::parse(bruto(porta, pedido("GET", alvo)).corpo, nullptr, false);
    if (r.is_discarded()) r = nucleo::json::object();
    if (pronto(r) || std::chrono::steady_clock::now() > fim) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline const std::vector<std::string> NOMES_SEGURANCA = {"Content-Security-Policy", "X-Frame-Options",
                                                          "X-Content-Type-Options", "Referrer-Policy",
                                                          "Cross-Origin-Opener-Policy"};

// A test with a panel server: the program folder `base`, the data folder `dados`, settings kept in
// `cfg` (nullptr: no run state) and the saves counted.
class PainelTeste : public AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    base = pasta.caminho() / "programa";
    dados = pasta.caminho();
    fs::create_directories(base / "modulos" / "overlay" / "logos");
    fs::create_directories(base / "modulos" / "janelinha");
    fs::create_directories(base / "modulos" / "celular");
    fs::create_directories(base / "modulos" / "web");
    escrever(base / "painel.html", "<!doctype html><p>painel</p><script>var a=1;</script>");
    cfg = std::make_shared<const nucleo::json>(nucleo::json::object());
    auto p = std::make_shared<principal::ProdutoresPainel>();
    p->base_dir = base;
    p->dados_dir = dados;
    p->log_path = principal::LOG_PATH;
    p->versao = "1.50.2";
    p->cfg = [this]() -> std::shared_ptr<const nucleo::json> {
      std::lock_guard g(m);
      return com_estado ? cfg : nullptr;
    };
    p->alterar_cfg = [this](const std::function<void(nucleo::json&)>& e) {
      std::lock_guard g(m);
      nucleo::json c = *cfg;
      e(c);
      cfg = std::make_shared<const nucleo::json>(c);
      ++salvos;
    };
    p->blocos_buscar = [this](const std::string& q) {
      std::lock_guard g(m);
      buscas.push_back(q);
      return nucleo::json::array({{{"id", "stone"}}});
    };
    p->catalogo_snapshot = [] { return nucleo::json{{"estado", "ok"}, {"n", 0}, {"itens", nucleo::json::array()}}; };
    p->catalogo_atualizar = [this] { ++catalogos; };
    produtores = p;
    principal::CEL.srv = nullptr;
    principal::CEL.porta = 0;
    {
      std::lock_guard g(principal::CEL.falhas_m);
      principal::CEL.falhas.clear();
    }
    {
      std::lock_guard g(principal::CEL.CEL_LOCK);
      principal::CEL.convite.reset();
    }
    principal::PN.recusa_t = 0;
    principal::PN.snap.store(std::make_shared<const std::string>("{}"));
  }
  void TearDown() override {
    if (lan) lan->parar();
    if (pc) pc->parar();
    principal::CEL.srv = nullptr;
    AmbienteDiario::TearDown();
  }

  std::shared_ptr<principal::ProdutoresPainel> prod() {
    return std::const_pointer_cast<principal::ProdutoresPainel>(produtores);
  }
  int porta_pc(principal::OpcoesServidorPainel op = {}) {
    if (!pc) {
      op.porta = 0;
      pc = std::make_unique<principal::ServidorPainel>(op, produtores);
      pc->servir();
    }
    return pc->porta();
  }
  // The phone server, bound to 127.0.0.1 for the test and recorded in CEL.
  int porta_lan(principal::OpcoesServidorPainel op = {}) {
    if (!lan) {
      op.host = "127.0.0.1";
      op.porta = 0;
      op.lan = true;
      op.nome = "painel-celular";
      lan = std::make_unique<principal::ServidorPainel>(op, produtores);
      lan->servir();
      principal::CEL.srv = lan->identidade();
      principal::CEL.porta = lan->porta();
    }
    return lan->porta();
  }
  Resposta pc_get(std::string_view alvo, std::string_view extra = "") {
    return bruto(porta_pc(), pedido("GET", alvo, extra));
  }
  Resposta pc_post(std::string_view alvo, std::string_view corpo, std::string_view extra = "X-Painel: 1\r\n") {
    return bruto(porta_pc(), pedido("POST", alvo, extra, corpo));
  }
  std::string host_lan() { return "127.0.0.1:" + std::to_string(porta_lan()); }
  Resposta lan_pedido(std::string_view metodo, std::string_view alvo, std::string_view extra = "",
                      std::string_view corpo = "") {
    return bruto(porta_lan(), pedido(metodo, alvo, extra, corpo, host_lan()));
  }
  nucleo::json cfg_atual() {
    std::lock_guard g(m);
    return *cfg;
  }

  fs::path base, dados;
  std::mutex m;
  bool com_estado = true;
  std::shared_ptr<const nucleo::json> cfg;
  int salvos = 0;
  int catalogos = 0;
  std::vector<std::string> buscas;
  std::shared_ptr<const principal::ProdutoresPainel> produtores;
  std::unique_ptr<principal::ServidorPainel> pc, lan;
};

}  // namespace teste
