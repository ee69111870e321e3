#include "principal/diario/diario_cmd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "nucleo/contexto.hpp"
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

namespace {

// The guard text of the settings, or nothing when it could not be made.
std::optional<std::string> prefixo_de(const nlohmann::ordered_json& cfg) {
  try {
    return GANCHOS.guard_prefix(cfg);
  } catch (...) {
    return std::nullopt;
  }
}

// What a command line reads of the settings; the guard text only when a line is written.
struct LeiturasCmd {
  double limite = 1.0;
  std::function<const std::optional<std::string>&()> prefixo;
};

void escrever_cmd(const LeiturasCmd& leituras, std::string_view cmd, double dt, std::string_view out,
                  const std::optional<std::string>& err, bool falhou, bool semmud) {
  EventoPtr ev = evento_atual();
  EST.mais_um("cmd_total");
  const std::string_view resposta = err ? std::string_view(*err) : (out.empty() ? std::string_view("(sem resposta)") : out);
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
  bool lento = dt > leituras.limite;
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
  const std::string_view estado = falhou ? "FALHOU" : lento ? "LENTO" : semmud ? "sem-mudança" : "ok";
  // The guard's prefix is shown as a mark; the mark counts in the command's width.
  constexpr std::string_view MARCA = "[prot] ";
  std::string_view mostrado = cmd;
  bool marcado = false;
  const std::optional<std::string>& prefixo = leituras.prefixo();
  if (prefixo && !prefixo->empty() && cmd.substr(0, prefixo->size()) == *prefixo) {
    mostrado = cmd.substr(prefixo->size());
    marcado = true;
  }
  std::string linha;
  // One allocation for the whole line: its fixed parts and the two cut texts (at most four bytes
  // a code point).
  linha.reserve(48 + decorrido.size() + std::min<std::size_t>(mostrado.size(), 4 * 130) +
                std::min<std::size_t>(resposta.size(), 4 * 110));
  linha += nucleo::ljust(estado, 6);
  linha += ' ';
  linha += nucleo::fixo(dt, 2);
  linha += "s ";
  linha += decorrido;
  linha += " | ";
  if (marcado) linha += MARCA;
  nucleo::anexar_cortado(linha, mostrado, marcado ? 130 - MARCA.size() : 130);
  linha += " -> ";
  nucleo::anexar_cortado(linha, resposta, 110);
  diario("CMD", linha, falhou || lento, falhou);
}

}  // namespace

void _diario_cmd(const nlohmann::ordered_json& cfg, std::string_view cmd, double dt,
                 std::string_view out, const std::optional<std::string>& err, bool falhou,
                 bool semmud) {
  std::optional<std::optional<std::string>> prefixo;
  LeiturasCmd l;
  l.limite = limite_lento(cfg);
  l.prefixo = [&]() -> const std::optional<std::string>& {
    if (!prefixo) prefixo = prefixo_de(cfg);
    return *prefixo;
  };
  escrever_cmd(l, cmd, dt, out, err, falhou, semmud);
}

void _diario_cmd(const std::shared_ptr<const nlohmann::ordered_json>& cfg, std::string_view cmd,
                 double dt, std::string_view out, const std::optional<std::string>& err,
                 bool falhou, bool semmud) {
  // Commands are recorded on the loop's thread; the memo keeps its snapshot alive, so an equal
  // pointer means the same settings.
  struct Memo {
    std::shared_ptr<const nlohmann::ordered_json> cfg;
    std::vector<std::string> dims;
    double limite = 1.0;
    std::optional<std::optional<std::string>> prefixo;
  };
  thread_local Memo memo;
  const std::vector<std::string>& dims = nucleo::_DIMS_BLOQ.ref();
  if (memo.cfg != cfg || memo.dims != dims) {
    memo.limite = limite_lento(*cfg);
    memo.prefixo.reset();
    memo.cfg = cfg;
    memo.dims = dims;
  }
  LeiturasCmd l;
  l.limite = memo.limite;
  l.prefixo = [&]() -> const std::optional<std::string>& {
    if (!memo.prefixo) memo.prefixo = prefixo_de(*memo.cfg);
    return *memo.prefixo;
  };
  escrever_cmd(l, cmd, dt, out, err, falhou, semmud);
}

}  // namespace principal
