#include "principal/diario/diario_cmd.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "nucleo/hora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/comum/segundos.hpp"

namespace principal {

namespace pv = segundos;

namespace {

// The slow threshold: a number, or a text holding one; anything else counts as 1.0.
double limite_lento(const nlohmann::ordered_json& cfg) {
  auto it = cfg.find("lento_comando_segundos");
  if (it == cfg.end()) return 1.0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    if (auto v = nucleo::ler_real(it->get<std::string>())) return *v;
  }
  return 1.0;
}


}  // namespace

void _diario_cmd(const nlohmann::ordered_json& cfg, std::string_view cmd, double dt,
                 std::string_view out, const std::optional<std::string>& err, bool falhou,
                 bool semmud) {
  EventoPtr ev = evento_atual();
  EST.mais_um("cmd_total");
  std::string resposta = err ? *err : (out.empty() ? std::string("(sem resposta)") : std::string(out));
  try {
    ComandoRecente r;
    r.t = pv::agora();
    r.dt = dt;
    r.comando = nucleo::cortar(cmd, 260);
    r.resposta = err ? *err : nucleo::cortar(resposta, 90);
    r.falhou = falhou;
    ULT_CMDS.push(std::move(r));
  } catch (...) {
  }
  bool lento = dt > limite_lento(cfg);
  if (lento) {
    Lento l;
    l.segundos = nucleo::arredondar(dt, 2);
    l.hora = nucleo::formatar_hora(instante(pv::agora()), "%H:%M:%S");
    l.comando = nucleo::cortar(cmd, 120);
    LENTOS_TOP.anotar(std::move(l));
  }
  if (falhou) EST.mais_um("cmd_falho");
  if (lento) EST.mais_um("cmd_lento");
  if (semmud) EST.mais_um("cmd_semmud");
  std::string decorrido;
  if (ev) {
    ++ev->cmds;
    if (lento) ++ev->lentos;
    if (semmud) ++ev->semmud;
    decorrido = "t+" + nucleo::fixo((pv::monotonico() - ev->t0) * 1000.0, 0) + "ms";
  }
  if (!ev && !falhou && !lento) return;
  std::string estado = falhou ? "FALHOU" : lento ? "LENTO" : semmud ? "sem-mudança" : "ok";
  std::string mostrado(cmd);
  try {
    std::string prefixo = GANCHOS.guard_prefix(cfg);
    if (!prefixo.empty() && cmd.substr(0, prefixo.size()) == prefixo)
      mostrado = "[prot] " + std::string(cmd.substr(prefixo.size()));
  } catch (...) {
    mostrado = std::string(cmd);
  }
  std::string linha = nucleo::ljust(estado, 6) + " " + nucleo::fixo(dt, 2) + "s " + decorrido + " | " +
                      nucleo::cortar(mostrado, 130) + " -> " + nucleo::cortar(resposta, 110);
  diario("CMD", linha, falhou || lento, falhou);
}

}  // namespace principal
