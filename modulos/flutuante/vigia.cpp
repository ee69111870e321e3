// The keeper of the open floating window: what only the system can give the window (on top,
// opacity, clicks passing through), its first placement, and Ctrl+Alt+C.
#include <limits>

#include "modulos/flutuante/flutuante.hpp"
#include "nucleo/json.hpp"
#include "nucleo/threads.hpp"
#include "programa/chat/flutuante_cfg.hpp"

namespace modulos::flutuante {

void Modulo::_iniciar_vigia() {
  std::shared_ptr<nucleo::Sinal> novo = std::make_shared<nucleo::Sinal>();
  auto vivo = std::make_shared<std::atomic<bool>>(true);
  std::vector<Vigia> terminados;
  {
    std::lock_guard lk(campos_);
    if (!vigias_.empty() && vigias_.back().vivo->load() && !parar_->definido()) return;  // one at a time
    parar_->definir();  // a keeper still finishing its cycle sees it and stops
    parar_ = novo;
    // Keepers that already ended are joined at once; one still finishing is joined later.
    for (auto it = vigias_.begin(); it != vigias_.end();)
      if (!it->vivo->load()) {
        terminados.push_back(std::move(*it));
        it = vigias_.erase(it);
      } else {
        ++it;
      }
    Vigia v;
    v.vivo = vivo;
    v.fio = nucleo::iniciar_thread("flutuante-janela", [this, novo, vivo] {
      struct Fim {
        std::atomic<bool>& v;
        ~Fim() { v = false; }
      } fim{*vivo};
      _vigia(novo);
    });
    vigias_.push_back(std::move(v));
  }
  for (auto& t : terminados)
    if (t.fio.joinable()) t.fio.join();
}

std::shared_ptr<nucleo::Sinal> Modulo::_parar_atual() const {
  std::lock_guard lk(campos_);
  return parar_;
}

std::size_t Modulo::_vigias_vivos() const {
  std::lock_guard lk(campos_);
  std::size_t n = 0;
  for (const auto& v : vigias_) n += v.vivo->load() ? 1 : 0;
  return n;
}

void Modulo::_aplicar(const json& quer, json& aplicado) {
  auto difere = [&](const char* k) { return !aplicado.contains(k) || aplicado[k] != quer[k]; };
  if (quer["vidro"].get<bool>()) {
    // The glass window keeps its own transparency and click-through: a layered window loses its glass.
    if (difere("fixado") && jw_->fixar_painel(quer["fixado"].get<bool>(), ALVO).first) aplicado["fixado"] = quer["fixado"];
    return;
  }
  if (difere("pct") && jw_->definir_opacidade(quer["pct"].get<int>(), ALVO).first) aplicado["pct"] = quer["pct"];
  if (difere("fixado") && jw_->fixar_painel(quer["fixado"].get<bool>(), ALVO).first) aplicado["fixado"] = quer["fixado"];
  if (difere("travado") && jw_->atravessar(quer["travado"].get<bool>(), ALVO).first)
    aplicado["travado"] = quer["travado"];
}

void Modulo::_vigia(const std::shared_ptr<nucleo::Sinal>& parar) {
  json aplicado = json::object();
  bool antes = false, visto = false, posicionada = false;
  // Both on the monotonic clock: a change of the computer's time neither ends the wait for the
  // window at once nor ignores the shortcut for an hour.
  double t_atalho = -std::numeric_limits<double>::infinity();
  const double t0 = ritmo_.monotonico();
  auto limpeza = [&] {
    bool atual;
    {
      std::lock_guard lk(campos_);
      atual = parar_ == parar;
    }
    if (!atual) return;  // a newer keeper owns the fields
    abrindo_ate_ = 0.0;
    existe({0.0, false});
    if (visto && !parar->definido()) ctx_.log("Chat flutuante: fechado.");
  };
  try {
    while (!parar->definido()) {
      ritmo_.dormir(*parar, 0.25);
      if (parar->definido()) break;
      if (jw_->janela_existe(ALVO) != std::optional<bool>(true)) {
        if (visto || ritmo_.monotonico() - t0 > 30.0) break;
        continue;
      }
      visto = true;
      abrindo_ate_ = 0.0;
      existe({ritmo_.monotonico(), true});
      try {
        if (!posicionada) {
          const json c = cfg();
          if (jw_->posicionar(c["x"].get<int>(), c["y"].get<int>(), c["w"].get<int>(), c["h"].get<int>(), ALVO).first)
            posicionada = true;
        }
        _aplicar(_desejado(), aplicado);
        const bool agora = jw_->atalho_ctrl_alt_c();
        const double t = ritmo_.monotonico();
        if (agora && !antes && t - t_atalho > 0.6) {
          t_atalho = t;
          const json c = cfg();
          const bool travado = c["travado"].is_boolean() && c["travado"].get<bool>();
          _guardar(programa::flutuante_cfg::limpar_config(json{{"travado", !travado}}, c));
        }
        antes = agora;
      } catch (...) {
        ctx_.diario("FLUTUANTE", "erro ao ajustar a janela do chat flutuante", true);
        break;
      }
    }
  } catch (...) {
    limpeza();
    throw;
  }
  limpeza();
}

}  // namespace modulos::flutuante
