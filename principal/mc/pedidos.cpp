/*
 * Puts the request records into words, relative to a moment `ref`. Callers give `ref` in
 * wall-clock time while records are compared on the monotonic clock, so `ref` is converted first
 * and wall time is used for printing. contexto_curto gives one line and linha_do_tempo a report of
 * several; both choose records from PED() and leave the wording of each to _fmt_ped.
 */
#include "principal/mc/pedidos.hpp"

#include "nucleo/hora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/jogo/run_cmd.hpp"

namespace principal {

namespace {

std::string f1(double x) { return nucleo::fixo(x, 1); }

// Zero is the mark for "now", so it can't be asked for as a real instant.
double agora_ou(double ref) { return ref != 0 ? ref : nucleo::relogio().parede(); }

}  // namespace

std::string _hh(double t) { return nucleo::hora_com_ms(instante(t)); }

std::string _fmt_ped(const RegistroPedido& d, double ref) {
  const double r = nucleo::no_monotonico(ref);
  std::string rotulo = d.nome + (d.bid.empty() ? "" : " [" + d.bid + "]");
  std::string marca = d.ev && *d.ev != 0 ? " #" + std::to_string(*d.ev) : "";
  // A record without an event counts no failures.
  const std::size_t n = d._e ? d._e->n_falhas() : 0;
  std::string estado;
  if (!d.ok) {
    estado = "None";
  } else if (auto b = std::get_if<bool>(&*d.ok)) {
    estado = *b ? "ok" : "NÃO rodou (descartado/barrado)";
  } else {
    const auto& t = std::get<std::string>(*d.ok);
    estado = t == "erro" ? "TERMINOU COM ERRO" : t;
  }
  if (n > 0) estado += ", com " + std::to_string(n) + " falha(s) de comando";
  std::string quando;
  // The order of the cases matters: `m1` may be read only once it is known to be set. With a start
  // at 100, an end at 130 and `r` at 110, the third case says it began 10.0s before and ended
  // 20.0s after.
  if (d.m0 > r) {
    quando = "começou " + f1(d.m0 - r) + "s DEPOIS desse instante";
  } else if (!d.m1) {
    quando = "AINDA RODANDO (começou " + f1(r - d.m0) + "s antes)";
  } else if (*d.m1 > r) {
    quando = "ESTAVA RODANDO nesse instante (começou " + f1(r - d.m0) + "s antes, terminou " + f1(*d.m1 - r) +
             "s depois; " + estado + ")";
  } else {
    quando = "durou " + f1(*d.m1 - d.m0) + "s, terminou " + f1(r - *d.m1) + "s antes; " + estado;
  }
  return d.tipo + " '" + rotulo + "'" + marca + " de " + (d.quem.empty() ? std::string("-") : d.quem) +
         " (começou " + _hh(d.t0) + ", " + quando + ")";
}

std::string contexto_curto(double ref) {
  const double r = agora_ou(ref);
  const double rm = nucleo::no_monotonico(r);  // the requests are placed on the monotonic clock
  const auto ped = PED();
  std::vector<PedidoPtr> rodando, recentes;
  // Half a second of slack on both sides: with `rm` at 100, a request that ended at 99.6 still
  // counts as running, though _fmt_ped words it as finished 0.4s before.
  for (const auto& d : ped)
    if (d->m0 <= rm + 0.5 && (!d->m1 || *d->m1 >= rm - 0.5)) rodando.push_back(d);
  auto juntar = [&](const std::vector<PedidoPtr>& v, std::size_t n) {
    std::string s;
    // Keeps the last `n`: six records with `n` 4 start at index 2. The size test comes first
    // because the unsigned subtraction would wrap on a shorter list.
    for (std::size_t i = v.size() > n ? v.size() - n : 0; i < v.size(); ++i)
      s += (s.empty() ? "" : "; ") + _fmt_ped(*v[i], r);
    return s;
  };
  if (!rodando.empty()) return "rodando agora: " + juntar(rodando, 4);
  // Reached only when nothing counted as running, so in effect these ended between 60 and 0.5
  // seconds before.
  for (const auto& d : ped)
    if (d->m1 && rm - 60 <= *d->m1 && *d->m1 <= rm + 0.5) recentes.push_back(d);
  if (recentes.empty()) return "nenhum pedido de bloco nem ação rodando ou recente";
  return "nada rodando; terminou há pouco: " + juntar(recentes, 3);
}

std::vector<std::string> linha_do_tempo(double ref, double antes) {
  const double r = agora_ou(ref);
  const double rm = nucleo::no_monotonico(r);
  std::vector<std::string> out;
  out.push_back("pedidos de bloco / ações nos " + nucleo::fixo(antes, 0) + "s antes (" + _hh(r) + "):");
  // The size after the title is remembered; if it has not grown after the loop, the section was
  // empty and says so.
  std::size_t n = out.size();
  // Requests begun up to 3s after `ref` are let in too. With `rm` at 1000 and `antes` 60, one that
  // ended at 945 is kept and one that ended at 935 is not.
  for (const auto& d : PED())
    if (d->m0 <= rm + 3 && (!d->m1 || *d->m1 >= rm - antes)) out.push_back("   " + _fmt_ped(*d, r));
  if (out.size() == n) out.push_back("   (nenhum)");
  out.push_back("comandos enviados ao Minecraft e SEM resposta agora (o que travou/derrubou pode estar aqui):");
  n = out.size();
  const double mono = nucleo::relogio().monotonico();
  // Unlike the other sections, this one describes the present, whatever `ref` is: the waits are
  // measured up to the current monotonic time.
  for (const auto& [chave, v] : em_voo())
    out.push_back("   desde " + _hh(nucleo::na_parede(v.first)) + " (" + f1(mono - v.first) + "s): " + v.second);
  if (out.size() == n) out.push_back("   (nenhum)");
  out.push_back("últimos comandos que o Minecraft respondeu (até 30s antes):");
  std::vector<ComandoRecente> ult;
  for (auto& c : ULT_CMDS.copia())
    if (c.m >= rm - 30) ult.push_back(std::move(c));
  if (ult.empty()) out.push_back("   (nenhum)");
  // At most the last 12 are shown: with 20 kept, the loop starts at index 8.
  for (std::size_t i = ult.size() > 12 ? ult.size() - 12 : 0; i < ult.size(); ++i) {
    const auto& c = ult[i];
    out.push_back("   " + _hh(c.t) + " " + nucleo::fixo(c.dt, 2) + "s " + (c.falhou ? "FALHOU " : "") +
                  nucleo::cortar(c.comando, 150) + " -> " + nucleo::cortar(c.resposta, 60));
  }
  return out;
}

}  // namespace principal
