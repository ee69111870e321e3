// Streamer.bot event frames into the platform-events module, one frame per line of the input, the
// clock moved by each line's first byte: no throw, and the list keeps its bounds (at most 40
// entries to the panel, ids "p<n>" unique and in creation order, quantities within the reader's
// limits, versions never negative), listeners see each new entry once, and viewer counts stay
// whole and non-negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "modulos/apoio_contexto.hpp"
#include "modulos/eventos_plat/eventos_plat.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "programa/chat/eventos_fontes.hpp"

namespace ep = modulos::eventos_plat;
using nucleo::json;

namespace {

void exigir(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  teste::ContextoTeste t(json{{"chat", {{"ligado", true}, {"plataformas", {"twitch", "youtube"}}}}});
  std::set<std::string> emitidos;
  t.ctx->escutar("evento_plataforma", [&](const json& d) { exigir(emitidos.insert(d["evento"]["id"].get<std::string>()).second); });
  ep::Modulo m(*t.ctx);
  const std::string_view tudo(reinterpret_cast<const char*>(dados), n);
  std::size_t inicio = 0;
  while (inicio <= tudo.size()) {
    std::size_t fim = tudo.find('\n', inicio);
    if (fim == std::string_view::npos) fim = tudo.size();
    const std::string_view linha = tudo.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (linha.empty()) continue;
    relogio->avancar(static_cast<unsigned char>(linha[0]) / 8.0);
    json j;
    try {
      j = nucleo::ler_json_limitado(linha.substr(1));
    } catch (const nucleo::ErroJson&) {
      continue;
    }
    m._ao_streamerbot(j);
  }
  const json st = *m.estado();
  const auto& ev = st["eventos"];
  exigir(ev.size() <= ep::ENVIAR_AO_PAINEL);
  exigir(st["total"].get<std::size_t>() == emitidos.size());
  long long anterior = -1;
  for (auto it = ev.rbegin(); it != ev.rend(); ++it) {
    const std::string id = (*it)["id"];
    exigir(id.size() > 1 && id[0] == 'p');
    const long long k = std::stoll(id.substr(1));
    exigir(k > anterior);
    anterior = k;
    exigir(emitidos.count(id) == 1);
    const auto qtd = (*it)["qtd"].get<long long>();
    exigir(qtd >= 0 && qtd <= programa::eventos_fontes::MAX_QTD);
    exigir((*it)["v"].get<long long>() >= 0);
  }
  for (const auto& c : m.espectadores(1e18)) exigir(c.is_number_integer() && c.get<long long>() >= 0);
  return 0;
}
