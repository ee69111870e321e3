#include "principal/livepix/estado_livepix.hpp"

#include <iostream>
#include <utility>

#include "nucleo/de_fora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/sincronia.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/cofre.hpp"

namespace principal::livepix {

void EstadoLivePix::zerar() {
  d.zerar();
  acordar = false;
  vistos.clear();
  recentes.clear();
  fim_ciclo.reset();
}

EstadoLivePix& LP() {
  static EstadoLivePix* e = new EstadoLivePix;  // threads may still reach it while the process ends
  return *e;
}

double EstadoCanalLivePix::replay_aberto_em(double agora) const {
  const double ate = replay_ate.load();
  return agora < ate ? ate - LP_JANELA_REPLAY_S : 0.0;
}

void EstadoCanalLivePix::zerar() {
  ligado = false;
  replay_ate = 0.0;
  erro.zerar();
}

EstadoCanalLivePix& LP_CANAL() {
  static EstadoCanalLivePix* e = new EstadoCanalLivePix;
  return *e;
}

FontesLivePix& FONTES_LP() {
  static FontesLivePix* f = new FontesLivePix;
  return *f;
}

void lp_log_console(std::string_view texto) {
  if (const auto& f = FONTES_LP().log) return f(texto);
  log(texto);
}

void lp_log_file(std::string_view texto) {
  if (const auto& f = FONTES_LP().log_file) return f(texto);
  log_file(texto);
}

void lp_diario(std::string_view tag, std::string_view texto, bool flag) {
  if (const auto& f = FONTES_LP().diario) return f(tag, texto, flag);
  diario(tag, texto, flag);
}

void lp_diario_excecao(std::string_view onde) {
  if (const auto& f = FONTES_LP().diario_excecao) return f(onde);
  diario_excecao(onde);
}

void lp_imprimir(std::string_view linha) {
  if (const auto& f = FONTES_LP().imprimir) return f(linha);
  std::cout << linha << std::endl;
}

nucleo::Configuracao& lp_config() {
  nucleo::Configuracao* c = FONTES_LP().config;
  return c ? *c : CFG();
}

void lp_salvar_config(const JsonLP& cfg) {
  if (const auto& f = FONTES_LP().salvar_config) return f(cfg);
  save_config(cfg);
}

JsonLP lp_cofre_ler() {
  if (const auto& f = FONTES_LP().cofre_ler) return f();
  return programa::cofre_ler();
}

void lp_cofre_gravar(const JsonLP& dados) {
  if (const auto& f = FONTES_LP().cofre_gravar) return f(dados);
  programa::cofre_gravar(dados);
}

std::string lp_cofre_modo() {
  if (const auto& f = FONTES_LP().cofre_modo) return f();
  return programa::cofre_modo();
}

void lp_spawn(State& state, nucleo::awaitable<void> corpo, std::string nome) {
  if (const auto& f = FONTES_LP().spawn) return f(state, std::move(corpo));
  nucleo::spawn(std::move(corpo), &state.tasks, std::move(nome));
}

std::string lp_texto(const JsonLP& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return nucleo::str_python(v);
}

void _lp_log(const std::string& texto, const std::string& nivel, const JsonLP& extras) {
  JsonLP e = JsonLP::object();
  e["t"] = nucleo::relogio().parede();
  // The card's log shows a donor's words as they are; only the console line keeps their marks.
  e["m"] = nucleo::sem_marcas_de_fora(texto);
  e["nivel"] = nivel;
  if (extras.is_object())
    for (auto it = extras.begin(); it != extras.end(); ++it) e[it.key()] = it.value();
  LP().d.mudar([&](DadosLivePix& d) {
    d.logs.push_back(std::move(e));
    while (d.logs.size() > LP_LOG_MAXIMO) d.logs.pop_front();
  });
  // Outside the lock: the console line also reaches the diary.
  lp_log_console("[LivePix] " + texto);
}

}  // namespace principal::livepix
