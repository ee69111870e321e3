// The platform actions: any bytes as the actions file must read without a crash, and every record
// read back must pass the check again (else it would vanish at the next reading) and build an
// action; the same bytes as a panel body go through the check and the build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "apoio/processo.hpp"
#include "modulos/acoes_plat/acoes_plat.hpp"
#include "modulos/apoio_contexto.hpp"
#include "nucleo/json.hpp"

namespace ap = modulos::acoes_plat;
using json = nlohmann::ordered_json;

namespace {

void montar_e_conferir(const json& registro) {
  const json a = ap::montar_acao(registro);
  if (a.size() != 6 || !a["nome"].is_string() || !a["linhas"].is_array() || !a["opcoes"].is_array()) std::abort();
  for (const auto& o : a["opcoes"])
    if (!(o["peso"].get<double>() >= 0.0)) std::abort();
  const std::string u = ap::_usuario(registro["nome"]);
  if (u.size() > 25 || u.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static auto* pasta = new apoio::PastaTemporaria;
  static auto* t = new teste::ContextoTeste(json::object(), pasta->caminho());
  static auto* m = new ap::Modulo(*t->ctx);
  const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);

  std::ofstream(m->caminho(), std::ios::binary | std::ios::trunc) << bytes;
  json lidas;
  {
    std::lock_guard g(m->lock);
    lidas = m->_ler();
  }
  t->limpar();
  if (!lidas.is_array() || lidas.size() > ap::MAX_ACOES) std::abort();
  for (const auto& r : lidas) {
    const json de_novo = ap::validar(r, r["id"].get<std::string>());  // throws: a record that would vanish
    if (de_novo["id"] != r["id"]) std::abort();
    montar_e_conferir(r);
  }

  try {
    const json corpo = nucleo::ler_json_limitado(bytes);
    const json r = ap::validar(corpo);
    montar_e_conferir(r);
    ap::validar(r, r["id"].get<std::string>());
    (void)ap::chave_do_evento(corpo);
  } catch (const modulos::ValorInvalido&) {
  } catch (const nucleo::ErroJson&) {
  }
  return 0;
}
