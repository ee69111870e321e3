// What LivePix reads from outside, as bytes: a list reply through the list reader and the pairing,
// a frame of the widget's channel through its handler, an alert through the alert-to-event rule.
// Whatever the bytes: only the failures the rules name (a frame or alert of the wrong shape), and
// every text that comes out is cleaned and bounded, every number finite and in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/canal_livepix.hpp"
#include "principal/livepix/doacoes_livepix.hpp"
#include "principal/livepix/widget_livepix.hpp"

namespace {

namespace lp = principal::livepix;
using Json = nlohmann::ordered_json;

void exigir(bool ok) {
  if (!ok) std::abort();
}

// A donor's text as the rules leave it: no quote, backslash, section sign or backtick, no control
// or separator but the blank, at most `n` characters.
void texto_limpo(const Json& v, std::size_t n) {
  exigir(v.is_string());
  const std::string s = v.get<std::string>();
  exigir(nucleo::utf8_valido(s) && nucleo::tamanho(s) <= n);
  for (char32_t c : nucleo::decodificar(s))
    exigir(c != U'"' && c != U'\\' && c != U'\u00A7' && c != U'`' && nucleo::eh_imprimivel(c));
}

void lista_e_pares(const Json& j) {
  for (const char* fonte : {"m", "p"}) {
    const Json itens = lp::livepix_itens(j, fonte);
    exigir(itens.is_array());
    for (const auto& d : itens) {
      exigir(d["id"].get<std::string>().rfind(std::string(fonte) + ":", 0) == 0);
      exigir(std::isfinite(d["valor"].get<double>()));
      texto_limpo(d["nome"], 24);
      texto_limpo(d["msg"], 200);
      auto [nome, msg] = lp::_lp_doador(d);
      texto_limpo(nome, 24);
      texto_limpo(msg, 200);
      exigir(!nome.empty());
    }
    const Json kept = lp::_lp_parear(itens);
    exigir(kept.size() <= itens.size());
  }
  lp::LP().recentes.clear();
}

void canal(std::string_view bytes) {
  static lp::TratadorCanalLivePix t;
  std::vector<std::string> enviar;
  std::vector<Json> alertas;
  try {
    // An odd length: a replay window open since 10 s ago.
    t.tratar(bytes, 1'700'000'000.0, 1'000.0, enviar, alertas, bytes.size() % 2 ? 990.0 : 0.0);
  } catch (const std::invalid_argument&) {
    return;  // a frame of the wrong shape ends the connection, as the rule says
  }
  for (const auto& e : enviar) exigir(nucleo::ler_json(e).at("message").is_object());
  for (const auto& a : alertas) exigir(a.is_object());
  exigir(t.vistos() <= 500);
}

void alerta(const Json& p) {
  std::optional<double> valor;
  try {
    valor = lp::lp_valor_do_alerta(p);
  } catch (const std::invalid_argument&) {
    return;  // `data` or `amount` that is not an object ends that alert's task
  }
  if (!valor) return;
  exigir(std::isfinite(*valor) && *valor > 0);
  Json a;
  try {
    a = lp::lp_alerta_do_widget(p, *valor, false);
  } catch (const std::invalid_argument&) {
    return;  // a widget rule that is not an object, likewise
  }
  texto_limpo(a["nome"], 24);
  exigir(!a["nome"].get<std::string>().empty());
  texto_limpo(a["msg"], 200);
  const Json& r = a["lp"];
  for (const char* k : {"min", "max", "audio"}) {
    const double d = r[k].get<double>();
    exigir(d >= 0 && d <= 600);
  }
  exigir(r["max"].get<double>() >= r["min"].get<double>());
  const std::string tts = r["tts"].get<std::string>();
  exigir(tts.empty() || tts.rfind("https://cdn.livepix.gg/", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  (void)lp::_lp_url_ok(bytes);
  texto_limpo(lp::_lp_texto_seguro(nucleo::utf8_substituir(bytes), 24), 24);
  canal(bytes);
  Json j;
  try {
    j = nucleo::ler_json_limitado(bytes, nucleo::LimitesJson{1u << 20, 32, 10000});
  } catch (const nucleo::ErroJson&) {
    return 0;
  }
  lista_e_pares(j);
  if (j.is_object()) {
    alerta(j);
    if (auto m = j.find("message"); m != j.end() && m->is_object())
      if (auto p = m->find("payload"); p != m->end() && p->is_object()) alerta(*p);
  }
  return 0;
}
