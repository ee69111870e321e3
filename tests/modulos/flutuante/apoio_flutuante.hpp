// What the floating-chat tests share: a fake window control that records its calls and answers
// what the test decides, a clock the test moves, and a context with the module's services.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "modulos/apoio_contexto.hpp"
#include "modulos/flutuante/flutuante.hpp"

namespace flutuante_teste {

using json = nlohmann::ordered_json;
namespace F = modulos::flutuante;

struct JanelaFalsa final : F::JanelaControle {
  std::mutex m;
  bool windows = true;
  bool existe = false;
  bool atalho = false;
  bool recusar_opacidade = false, recusar_posicao = false;
  bool falhar_fixar = false;
  int buscas = 0, fechamentos = 0;
  std::vector<std::string> chamadas;  // "opacidade 90", "fixar 1", "atravessar 0", "posicionar 60,80,400,700"

  bool e_windows() const override { return windows; }
  std::optional<bool> janela_existe(std::string_view alvo) override {
    std::lock_guard lk(m);
    EXPECT_EQ(alvo, "flutuante");
    ++buscas;
    return existe;
  }
  std::pair<bool, std::string> fechar_janela(std::string_view) override {
    std::lock_guard lk(m);
    ++fechamentos;
    existe = false;
    return {true, ""};
  }
  std::pair<bool, std::string> posicionar(int x, int y, int w, int h, std::string_view) override {
    return anotar("posicionar " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                      std::to_string(h),
                  !recusar_posicao);
  }
  std::pair<bool, std::string> fixar_painel(bool sim, std::string_view) override {
    if (falhar_fixar) throw std::runtime_error("a janela sumiu no meio");
    return anotar(std::string("fixar ") + (sim ? "1" : "0"), true);
  }
  std::pair<bool, std::string> definir_opacidade(int pct, std::string_view) override {
    return anotar("opacidade " + std::to_string(pct), !recusar_opacidade);
  }
  std::pair<bool, std::string> atravessar(bool sim, std::string_view) override {
    return anotar(std::string("atravessar ") + (sim ? "1" : "0"), true);
  }
  bool atalho_ctrl_alt_c() override {
    std::lock_guard lk(m);
    return atalho;
  }
  std::vector<std::string> tirar_chamadas() {
    std::lock_guard lk(m);
    return std::exchange(chamadas, {});
  }

 private:
  std::pair<bool, std::string> anotar(std::string c, bool ok) {
    std::lock_guard lk(m);
    chamadas.push_back(std::move(c));
    return {ok, ok ? "" : "recusado"};
  }
};

// Time moves only when the test (or the keeper's sleep) moves it. Each keeper sleep advances
// 0.25 s and then runs `a_cada_volta`, so a test scripts what happens cycle by cycle.
struct Tempo {
  std::atomic<double> t{100.0};  // read by keeper threads too
  std::atomic<double> acerto{0.0};  // the computer's clock set forward (+) or back (-), wall only
  bool teste = false;
  bool dormir_ate_parar = false;  // a keeper thread that never cycles
  std::function<void(double)> a_cada_volta;
  F::Ritmo ritmo() {
    F::Ritmo r;
    r.monotonico = [this] { return t.load(); };
    r.parede = [this] { return t + 1'700'000'000.0 + acerto; };
    r.dormir = [this](nucleo::Sinal& s, double seg) {
      if (dormir_ate_parar) {
        s.esperar(-1);
        return;
      }
      t += seg;
      if (a_cada_volta) a_cada_volta(t);
    };
    r.teste = [this] { return teste; };
    return r;
  }
};

struct Servicos {
  int aberturas = 0;
  json resposta = {{"ok", true}};
  bool falhar = false;
  bool navegador = true;
  std::optional<bool> vidro;  // janela_flutuante_vidro; none: not registered
};

inline void registrar(modulos::Contexto& ctx, Servicos& s) {
  ctx.servicos.por<json(int, int, int, int)>("janela_flutuante_abrir", [&s](int, int, int, int) -> json {
    ++s.aberturas;
    if (s.falhar) throw std::logic_error("o navegador não abriu");
    return s.resposta;
  });
  ctx.servicos.por<bool()>("navegador_ok", [&s] { return s.navegador; });
  if (s.vidro) ctx.servicos.por<bool()>("janela_flutuante_vidro", [&s] { return *s.vidro; });
}

}  // namespace flutuante_teste
