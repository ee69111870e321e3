#include "principal/jogo/avisos_jogo.hpp"

#include <atomic>
#include <stdexcept>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/threads.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/leitura_cfg.hpp"
#include "programa/minecraft/mod_vantiro.hpp"
#include <chrono>
#include <thread>

namespace principal {
namespace {

using json = nlohmann::ordered_json;

constexpr double JANELA_MORTE = 8.0;
constexpr long long TIQUE_PROBLEMA_MS = 3000;

// A field as the diary writes it: text as is, anything else in its usual text, missing as None.
std::string campo_ou_none(const json& d, const char* chave) {
  if (!d.is_object() || !d.contains(chave)) return "None";
  const auto& v = d[chave];
  return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
}

std::string campo_ou_vazio(const json& d, const char* chave) {
  if (!d.is_object() || !d.contains(chave) || d[chave].is_null()) return "";
  const auto& v = d[chave];
  return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
}

bool mesmo_nick(const json& d, const std::string& eu) {
  return nucleo::minusculas(campo_ou_vazio(d, "nick")) == nucleo::minusculas(eu);
}

void contar_morte(RegistroMCV& mcv) {
  // The deaths' windows are on the monotonic clock: a computer's clock set back hides no death.
  double agora = nucleo::relogio().monotonico();
  mcv.mudar([&](DadosMCV& d) {
    if (agora - d.morte_t > JANELA_MORTE) {
      d.morte_n += 1;
      d.morte_t = agora;
      d.morte_mod_t = agora;
    }
  });
}

struct Ouvinte {
  std::shared_ptr<std::atomic<bool>> parar;
  std::shared_ptr<std::atomic<bool>> vivo;
  std::string chave;
};
Ouvinte& MODVT_EV() {
  static Ouvinte o;
  return o;
}

}  // namespace

void modvt_aviso(const json& d, const DependenciasAvisos& deps, RegistroMCV& mcv) {
  std::string tipo = campo_ou_vazio(d, "tipo");
  std::string eu = deps.jogador ? deps.jogador() : std::string();
  if (tipo == "morreu") {
    if (!mesmo_nick(d, eu)) return;
    contar_morte(mcv);
    std::string causa = campo_ou_vazio(d, "causa");
    deps.diario("MORTE", "o mod avisou: " + (causa.empty() ? std::string("morreu") : causa), false);
  } else if (tipo == "trocou_dimensao") {
    if (!mesmo_nick(d, eu)) return;
    deps.diario("MC", "trocou de dimensão: " + campo_ou_none(d, "de") + " -> " + campo_ou_none(d, "para"), false);
  } else if (tipo == "ola") {
    json versao = nullptr;
    if (d.contains("info") && d["info"].is_object() && !d["info"].empty() &&
        d["info"].contains("minecraft"))
      versao = d["info"]["minecraft"];
    deps.definir_versao_mc(versao);
  } else if (tipo == "mundo_aberto" || tipo == "mundo_fechado") {
    std::string t = "mod: " + tipo;
    for (auto& c : t)
      if (c == '_') c = ' ';
    if (d.contains("mundo_novo") && nucleo::verdadeiro(d["mundo_novo"])) t += " (mundo novo)";
    deps.diario("MC", t, false);
  } else if (tipo == "tique_lento") {
    long long ms = 0;
    if (d.contains("ms") && !d["ms"].is_null() && d["ms"] != "") {
      auto n = nucleo::para_inteiro(d["ms"]);
      if (!n) throw std::invalid_argument("ms inválido no aviso do mod: " + campo_ou_none(d, "ms"));
      ms = *n;
    }
    deps.diario("MC-LAG", "o jogo travou " + campo_ou_none(d, "ms") + " ms num tique (aviso do mod)",
                ms >= TIQUE_PROBLEMA_MS);
  }
}

void bedrock_aviso(const json& d, const DependenciasAvisos& deps, RegistroMCV& mcv) {
  if (campo_ou_vazio(d, "tipo") == "entrou") {
    // A game that enters already answering nothing (frozen during its add-on check) ends no outage.
    const bool calado = jogo_bedrock_calado_desde().has_value();
    mcv.mudar([calado](DadosMCV& m) {
      m.entrou_n += 1;
      m.ja_respondeu = true;
      if (calado) return;
      // The outage ends whole: its alert and a freeze's held line go with it, and the next one
      // gets its own.
      m.fora_desde.reset();
      m.alertado = false;
      m.queda_a_confirmar.clear();
    });
    deps.diario("MC", "Minecraft Bedrock conectado (entrou no mundo)", false);
    return;
  }
  json copia = d.is_object() ? d : json::object();
  copia["nick"] = deps.jogador ? deps.jogador() : std::string();
  modvt_aviso(copia, deps, mcv);
}

void modvt_ouvir(std::shared_ptr<OuvinteMod> cli, std::function<void(const json&)> no_laco) {
  auto& ev = MODVT_EV();
  if (ev.vivo && ev.vivo->load() && ev.chave == cli->chave) return;
  if (ev.parar) ev.parar->store(true);
  auto parar = std::make_shared<std::atomic<bool>>(false);
  auto vivo = std::make_shared<std::atomic<bool>>(true);
  ev = {parar, vivo, cli->chave};
  nucleo::iniciar_thread("vantiro-avisos", [cli, parar, vivo, no_laco] {
    struct Fim {
      std::shared_ptr<std::atomic<bool>> v;
      ~Fim() { v->store(false); }
    } fim{vivo};
    cli->ouvir([no_laco](const json& d) { no_laco(d); }, [parar] { return parar->load(); },
               [] {});
  }).detach();
}

std::shared_ptr<OuvinteMod> ouvinte_do_mod(const std::shared_ptr<ClienteMod>& cli) {
  if (!cli) return nullptr;
  auto o = std::make_shared<OuvinteMod>();
  o->chave = cli->chave();
  o->ouvir = [cli](std::function<void(const json&)> aviso, std::function<bool()> parar,
                   std::function<void()> ao_conectar) {
    // The listener's own stop test, waited on in short steps.
    struct Parada final : programa::mod_vantiro::Parada {
      std::function<bool()> f;
      bool definida() const override { return f(); }
      void definir() override {}
      void esperar(double s) override {
        const double fim = nucleo::relogio().monotonico() + s;
        while (!f() && nucleo::relogio().monotonico() < fim) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    } p;
    p.f = std::move(parar);
    cli->ouvir(aviso, p, ao_conectar);
  };
  return o;
}

void modvt_parar() {
  auto& ev = MODVT_EV();
  if (ev.parar) ev.parar->store(true);
  ev = {};
}

}  // namespace principal
