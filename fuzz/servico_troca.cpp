// The swapper's service file as bytes: the run either has a plan (and, with no new folder on this
// fake disk, ends with code 2) or ends with code 1; it never crashes, and it never touches a path
// the file does not name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "trocador/troca.hpp"

namespace {

class DiscoVazio : public trocador::Sistema {
 public:
  std::string bytes;
  double agora() override { return t; }
  void dormir(double s) override { t += s; }
  std::string hora_local() override { return "00:00:00"; }
  bool processo_vivo(long long) override { return false; }
  bool anexar(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> ler(const std::string& a, std::size_t limite, trocador::Falha* f) override {
    if (a == "/w/servico.json" && bytes.size() <= limite) return bytes;
    if (f) f->tipo = "ENOENT";
    return std::nullopt;
  }
  bool e_arquivo(const std::string& c) override { return c == "/w/servico.json"; }
  bool e_pasta(const std::string&) override { return false; }
  bool existe(const std::string&) override { return false; }
  void remover_arquivo(const std::string&) override {}
  std::optional<trocador::Falha> remover_arvore(const std::string&) override { __builtin_trap(); }  // nothing to remove before a plan
  std::optional<trocador::Falha> renomear(const std::string&, const std::string&) override { __builtin_trap(); }
  std::optional<trocador::Falha> permutar(const std::string&, const std::string&) override { __builtin_trap(); }
  bool nao_suportada(const trocador::Falha&) override { return false; }
  bool mesmo_disco(const std::string&, const std::string&) override { return true; }
  std::optional<trocador::Falha> copiar_arvore(const std::string&, const std::string&) override { __builtin_trap(); }
  std::optional<trocador::Processo> abrir(const std::string&, trocador::Falha*) override { return std::nullopt; }
  void terminar(trocador::Processo&) override {}
  std::string absoluto(const std::string& c) override { return c; }
  std::string pasta_atual() override { return "/w"; }
  trocador::Trava travar(const std::string&) override { return trocador::Trava::Tomada; }
  double t = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  DiscoVazio d;
  d.bytes.assign(reinterpret_cast<const char*>(dados), n);
  const trocador::Tempos tempos;
  const auto lido = trocador::ler_servico(d.bytes);
  const int codigo = trocador::principal(d, tempos, {"/w/servico.json"});
  const bool plano = lido.servico && lido.servico->alvo && lido.servico->nova && lido.servico->anterior;
  if (codigo != (plano ? 2 : 1)) __builtin_trap();
  return 0;
}
