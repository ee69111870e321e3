#include "principal/dados_live/plataformas_live.hpp"

#include <mutex>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

// `CARD_SESSAO`: loop thread only.
struct Sessao {
  bool so_plat = false;
  double visto = 0.0;       // the last look with numbers: the live's end as the summary names it
  double visto_mono = 0.0;  // the same look on the monotonic clock, for the wait before closing
};
Sessao& sessao() {
  static Sessao s;
  return s;
}

}  // namespace

void card_sessao_zerar() { sessao() = Sessao{}; }

void card_vigia_plataformas() {
  json numeros;
  try {
    numeros = espectadores_plat();
  } catch (...) {
    numeros = json::object();
  }
  if (!numeros.is_object()) numeros = json::object();
  const double agora = nucleo::relogio().parede();
  // The wait before closing follows time as it passes: a change of the computer's time must
  // neither split a live nor keep an ended one open.
  const double mono = nucleo::relogio().monotonico();
  Sessao& s = sessao();
  if (!numeros.empty()) {
    s.visto = agora;
    s.visto_mono = mono;
    // The open state is also kept here: a summary that does not say it is open (not plugged yet)
    // would otherwise have the same live registered again at every look. A TikTok live already
    // registered the live.
    if (!s.so_plat && !LIVE.ativo.load() && !GANCHOS.resumo_ativo()) {
      GANCHOS.resumo_comecar(agora);
      GANCHOS.caixa_marcar("live", json{{"estado", "comecou"}});
      s.so_plat = true;
      diario("LIVE", "live registrada pelas plataformas (Twitch/YouTube/Kick)");
    }
    for (auto it = numeros.begin(); it != numeros.end(); ++it) {
      // Only whole numbers reach the peak; the platform counts as seen either way.
      if (it->is_number_integer() && it->get<long long>() >= 0) GANCHOS.resumo_numero("espectadores", it->get<long long>());
      RESUMO_PLAT().plataforma(it.key());
    }
  } else if (s.so_plat && !LIVE.ativo.load() && mono - s.visto_mono > PLATAFORMAS_FIM_S) {
    s.so_plat = false;
    if (GANCHOS.resumo_ativo()) GANCHOS.resumo_fechar(s.visto);
  }
  if (LIVE.ativo.load()) s.so_plat = false;
}

void card_evento_plataforma_contar(const json& evento) {
  try {
    const json e = evento.is_object() ? evento : json::object();
    auto verdade = [&](const char* k) { return e.contains(k) && nucleo::verdadeiro(e[k]); };
    if (verdade("teste") || verdade("demo")) return;
    std::string p;
    if (e.contains("p") && nucleo::verdadeiro(e["p"])) p = e["p"].is_string() ? e["p"].get<std::string>() : nucleo::str_python(e["p"]);
    p = nucleo::minusculas(p);
    const std::string tipo = e.contains("tipo") && e["tipo"].is_string() ? e["tipo"].get<std::string>() : "";
    if (tipo == "seguir") {
      RESUMO_PLAT().seguidor(p);
    } else if (tipo == "sub") {
      const bool presente = e.contains("sub") && e["sub"].is_string() && e["sub"].get<std::string>() == "presenteou";
      RESUMO_PLAT().sub(presente && e.contains("qtd") ? e["qtd"] : json(1), p);
    }
  } catch (...) {
    // A platform event never stops its reader thread.
  }
}

}  // namespace principal
