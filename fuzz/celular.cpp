// Bytes from a phone or a page: as a device cookie against stored devices (from the address it
// paired from, and from another), as an invitation key against the current one, and as an outside
// link. Nothing throws; an accepted link is https on one of the allowed sites and at most 500
// characters long; no cookie but the paired one from its own address and no key but the current
// one is ever accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nucleo/texto.hpp"
#include "principal/painel/celular_painel.hpp"
#include "programa/painel/navegadores.hpp"

namespace {

struct Preparo {
  nlohmann::ordered_json cfg;
  std::string sid, chave;
  Preparo() {
    cfg = nlohmann::ordered_json::object();
    sid = principal::_cel_nova_sessao(cfg, "127.0.0.1");
    std::lock_guard g(principal::CEL.CEL_LOCK);
    chave = principal::_cel_novo_convite();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  static Preparo p;
  const std::string_view bytes(reinterpret_cast<const char*>(dados), n);
  if (principal::_cel_sessao_valida(p.cfg, bytes, "127.0.0.1") != (bytes == p.sid)) std::abort();
  if (principal::_cel_sessao_valida(p.cfg, bytes, "127.0.0.2")) std::abort();
  if (principal::_cel_convite_confere(bytes) != (bytes == p.chave)) std::abort();
  const nlohmann::ordered_json url = std::string(bytes);
  if (programa::painel::url_externa_ok(url)) {
    const std::string t = nucleo::minusculas(nucleo::strip(std::string(bytes)));
    if (!t.starts_with("https://") || nucleo::tamanho(bytes) > programa::painel::URL_EXTERNA_MAX) std::abort();
    std::string_view resto = std::string_view(t).substr(8);
    resto = resto.substr(0, resto.find_first_of("/?#"));
    if (auto a = resto.rfind('@'); a != std::string_view::npos) resto = resto.substr(a + 1);
    resto = resto.substr(0, resto.find(':'));
    bool conhecido = false;
    for (std::string_view h : programa::painel::HOSTS_EXTERNOS) conhecido |= resto == h;
    if (!conhecido) std::abort();
  }
  return 0;
}
