// Raw bytes of one connection through the panel's request handling (header parse, Host test,
// phone gate, GET chain, POST intake and routes), on the PC server and on the phone server, with
// fake producers. Whatever the bytes: at most one reply, and a reply is well formed (HTTP/1.0
// status line, "Server: painel" first, the five security headers, a body as long as its
// Content-Length, or none for HEAD), or the connection closes with nothing written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "principal/comum/pastas.hpp"
#include "principal/painel/celular_painel.hpp"
#include "principal/painel/painel.hpp"

namespace {

namespace fs = std::filesystem;

// The bytes arrive in pieces of the sizes the input's first byte picks.
class FluxoMemoria final : public principal::FluxoPainel {
 public:
  FluxoMemoria(std::string_view d, std::size_t passo) : d_(d), passo_(passo) {}
  std::size_t ler(char* destino, std::size_t n) override {
    std::size_t k = std::min({n, passo_, d_.size()});
    std::copy_n(d_.data(), k, destino);
    d_.remove_prefix(k);
    return k;
  }
  void escrever(std::string_view b) override { saida.append(b); ++escritas; }
  std::string saida;
  int escritas = 0;

 private:
  std::string_view d_;
  std::size_t passo_;
};

const principal::ProdutoresPainel& produtores() {
  static const std::shared_ptr<principal::ProdutoresPainel> p = [] {
    fs::path pasta = fs::temp_directory_path() / "vantiro-fuzz-painel";
    fs::create_directories(pasta / "modulos" / "overlay");
    fs::create_directories(pasta / "modulos" / "web");
    std::ofstream(pasta / "painel.html") << "<script>a()</script><!--MODULOS-JS-->";
    std::ofstream(pasta / "modulos" / "overlay" / "a.html") << "<p>a</p>";
    principal::definir_pastas(pasta, pasta);
    auto p = std::make_shared<principal::ProdutoresPainel>();
    p->base_dir = pasta;
    p->dados_dir = pasta;
    p->log_path = pasta / "registro.txt";
    auto cfg = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
    p->cfg = [cfg] { return cfg; };
    p->alterar_cfg = [](const std::function<void(nlohmann::ordered_json&)>& e) {
      nlohmann::ordered_json c = nlohmann::ordered_json::object();
      e(c);
    };
    p->blocos_buscar = [](const std::string&) { return nlohmann::ordered_json::array(); };
    p->catalogo_snapshot = [] { return nlohmann::ordered_json::object(); };
    p->catalogo_atualizar = [] {};
    p->copia_criar = [] {
      principal::ProdutoresPainel::CopiaParaBaixar c;
      c.zip = "PK";
      return c;
    };
    p->copia_conferir = [](std::string_view) { return std::pair<bool, nlohmann::ordered_json>{false, {{"erro", "x"}}}; };
    p->copia_restaurar = p->copia_conferir;
    p->testar_acao = [](std::vector<std::string>, std::string, double) -> std::optional<nlohmann::ordered_json> {
      return std::nullopt;
    };
    p->modulo_post = [](const std::string&, const std::string&, const nlohmann::ordered_json&) {
      return std::pair<bool, nlohmann::ordered_json>{false, "x"};
    };
    return p;
  }();
  return *p;
}

bool resposta_valida(const std::string& s) {
  if (s.rfind("HTTP/1.0 ", 0) != 0 || s.size() < 13) return false;
  for (int i = 9; i < 12; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  std::size_t fim = s.find("\r\n\r\n");
  if (fim == std::string::npos) return false;
  std::string cab = s.substr(0, fim + 2);
  if (cab.find("\r\nServer: painel\r\nDate: ") != s.find("\r\n")) return false;
  for (const char* n : {"\r\nContent-Security-Policy: ", "\r\nX-Frame-Options: ", "\r\nX-Content-Type-Options: nosniff\r\n",
                        "\r\nReferrer-Policy: no-referrer\r\n", "\r\nCross-Origin-Opener-Policy: same-origin\r\n"})
    if (cab.find(n) == std::string::npos) return false;
  std::size_t cl = cab.find("\r\nContent-Length: ");
  if (cl == std::string::npos) return false;
  std::size_t tam = std::strtoull(cab.c_str() + cl + 18, nullptr, 10);
  std::size_t corpo = s.size() - fim - 4;
  return corpo == tam || corpo == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  if (tamanho == 0) return 0;
  const auto& p = produtores();
  static const int servidor_celular = 0;
  bool lan = dados[0] & 1;
  std::size_t passo = 1 + (dados[0] >> 1);
  principal::CEL.srv = lan ? static_cast<const void*>(&servidor_celular) : nullptr;
  std::string_view resto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
  FluxoMemoria f(resto, passo);
  principal::atender_conexao(f, {"10.0.0.2", lan, &servidor_celular}, p);
  if (f.escritas > 1 || (f.escritas == 1 && !resposta_valida(f.saida))) std::abort();
  return 0;
}
