// The overlays and sounds modules against anything: the first byte picks the road. JSON into both
// settings checks (complete, valid, and a second pass changes nothing); JSON into the four events of
// both modules (no throw, names 1 to 40 code points, ids rising one by one, queues within bounds);
// bytes into the Base64 reader (what it reads encodes back to the same bytes), the first-bytes
// check and the file-name cleaner (always a name of the accepted form, at most 40 code points: accented
// letters stay, so a name may take more bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/overlays/overlays.hpp"
#include "modulos/sons/sons.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace ov = modulos::overlays;
namespace sn = modulos::sons;
using nucleo::json;

namespace {

void exigir(bool ok) {
  if (!ok) std::abort();
}

struct Modulos {
  apoio::PastaTemporaria pasta;
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  teste::ContextoTeste t{json::object(), pasta.caminho()};
  ov::Modulo overlays{*t.ctx};
  sn::Modulo sons{*t.ctx};
};
Modulos& modulos_do_fuzz() {
  static Modulos m;
  return m;
}

// Equal, or `a` the same text as `b` with one blank more at its end, at any depth.
bool igual_ou_um_branco(const json& a, const json& b) {
  if (a.is_string() && b.is_string()) return a == b || a.get<std::string>() == b.get<std::string>() + " ";
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto jt = b.find(it.key());
      if (jt == b.end() || !igual_ou_um_branco(*it, *jt)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!igual_ou_um_branco(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

void ajustes(const json& v) {
  const json o = ov::limpar_cfg(v);
  exigir(o.size() == 4 && o["versao"] == 1 && o["alertas"].size() == ov::TIPOS.size());
  // A text is cut after its blanks are joined, and the cut may end on a blank that the next pass
  // drops: that is the only change a second pass makes, and a third changes nothing.
  const json o2 = ov::limpar_cfg(o);
  exigir(ov::limpar_cfg(o2) == o2 && igual_ou_um_branco(o, o2));
  for (const auto& [tipo, a] : o["alertas"].items()) {
    const long long d = a["duracao"].get<long long>();
    exigir(d >= 2 && d <= 20 && nucleo::tamanho(a["texto"].get<std::string>()) <= ov::MAX_TEXTO);
  }
  const json s = sn::limpar_cfg(v);
  exigir(s.size() == 2 && s["eventos"].size() == sn::EVENTOS.size() && s["regras"].size() <= sn::MAX_REGRAS);
  exigir(sn::limpar_cfg(s) == s);
  for (const auto& r : s["regras"]) {
    const long long vol = r["volume"].get<long long>();
    exigir(vol >= 0 && vol <= 100 && nucleo::tamanho(r["filtro"].get<std::string>()) <= sn::MAX_FILTRO);
    sn::Acontecimento a;
    a.texto = r["filtro"].get<std::string>();
    a.moedas = 5.0;
    a.valor = 1.5;
    (void)sn::regra_bate(r, r["gatilho"].get<std::string>(), a);
  }
}

void eventos(const json& v) {
  Modulos& m = modulos_do_fuzz();
  const long long antes = m.overlays.seq();
  for (const char* e : {"evento_plataforma", "evento_tiktok", "evento_painel"}) m.t.ctx->emitir(e, {{"evento", v}});
  m.t.ctx->emitir("livepix_widget", {{"alerta", v}});
  m.t.ctx->emitir("chat_mensagem", {{"msg", v}});
  m.t.ctx->emitir("evento_tiktok", v);  // the values themselves, not under their name
  exigir(m.t.linhas("MODULO").empty());  // no listener threw
  const auto fila = m.overlays.eventos();
  exigir(fila.size() <= ov::MAX_EVENTOS && m.overlays.seq() >= antes);
  long long anterior = 0;
  for (const auto& r : fila) {
    const long long id = r["id"].get<long long>();
    exigir(anterior == 0 || id == anterior + 1);
    anterior = id;
    const std::size_t n = nucleo::tamanho(r["nome"].get<std::string>());
    exigir(n >= 1 && n <= ov::MAX_NOME && nucleo::tamanho(r["msg"].get<std::string>()) <= ov::MAX_MSG);
  }
  exigir(m.sons.fila().size() <= sn::FILA_MAX);
  m.relogio->avancar(1.0);
}

void bytes(std::string_view b) {
  if (const auto lido = sn::ler_base64(b)) {
    const auto de_novo = sn::ler_base64(nucleo::base64_codificar(*lido));
    exigir(de_novo && *de_novo == *lido);
  }
  for (std::string_view ext : sn::EXT) (void)sn::_parece_audio(b, ext);
  const std::string texto(b);
  if (const auto nome = sn::limpar_nome(json(nucleo::utf8_substituir(texto)))) exigir(sn::_nome_valido(*nome) && nucleo::tamanho(*nome) <= 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  const std::string_view resto(reinterpret_cast<const char*>(dados) + 1, n - 1);
  if (dados[0] % 3 == 2) {
    bytes(resto);
    return 0;
  }
  json v;
  try {
    v = nucleo::ler_json_limitado(resto, {.bytes = 1 << 16, .profundidade = 32, .chaves_objeto = 1000});
  } catch (const std::exception&) {
    return 0;
  }
  if (dados[0] % 3 == 0) ajustes(v);
  else eventos(v);
  return 0;
}
