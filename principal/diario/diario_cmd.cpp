#include "principal/diario/diario_cmd.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "nucleo/contexto.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/diario/sala_texto.hpp"
#include "principal/comum/segundos.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace principal {

namespace pv = segundos;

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

namespace {

// A command's seconds as "%.2f" (nucleo::fixo): nearly every command takes under 5 ms, which that
// writes as "0.00", so those skip the general conversion.
void anexar_segundos(std::string& linha, double dt) {
  // Below the double nearest 0.005 (just above it) every value is under 0.005 and rounds to 0.00.
  if (!std::signbit(dt) && dt < 0.005)
    linha += std::string_view("0.00");
  else
    linha += nucleo::fixo(dt, 2);
}

// Elapsed milliseconds as "%.0f" (nucleo::fixo): a whole number, rounded to nearest with ties to
// even as that conversion does; the general conversion only for what an integer cannot hold.
void anexar_milissegundos(std::string& linha, double ms) {
  if (!std::signbit(ms) && ms < 1e15) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, static_cast<long long>(std::nearbyint(ms)));
    linha.append(b, r.ptr);
  } else {
    linha += nucleo::fixo(ms, 0);
  }
}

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
  // The mod's own failure (an HTTP status, a page, a document or an exception where its reply
  // should be, a reply cut short) in the words every card uses: this line also feeds the problem board and the command
  // box's answer.
  // A failed command's reply is read whole (a Java exception, a document whose failure is inside);
  // of the others only those that look like the mod's, so a command that ran costs no reading.
  const bool do_mod = falhou || out.starts_with("HTTP ") || out.starts_with('<') || out.starts_with('{') ||
                      out.starts_with(programa::minecraft::RESPOSTA_CORTADA);
  const std::string palavras = !err && do_mod ? programa::minecraft::resposta_em_palavras(out, cmd) : std::string();
  const std::string_view resposta =
      err ? std::string_view(*err) : !palavras.empty() ? std::string_view(palavras) : (out.empty() ? std::string_view("(sem resposta)") : out);
  const double agora = pv::agora();
  const double mono = nucleo::relogio().monotonico();
  try {
    // The oldest entry's slot takes the new one: its texts keep their room.
    ULT_CMDS.push_com([&](ComandoRecente& r) {
      r.t = agora;
      r.m = mono;
      r.dt = dt;
      r.comando.clear();
      nucleo::anexar_cortado(r.comando, cmd, 260);
      if (err) {
        r.resposta.assign(*err);
      } else {
        r.resposta.clear();
        // The box shows whole characters: a bad byte of the game's is dropped, not drawn. 400
        // bytes hold the 90 characters kept, whatever their width.
        const std::string_view inicio = resposta.substr(0, 400);
        if (std::any_of(inicio.begin(), inicio.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
          nucleo::anexar_cortado(r.resposta, programa::minecraft::detalhe::legivel(inicio), 90);
        else
          nucleo::anexar_cortado(r.resposta, resposta, 90);
      }
      r.falhou = falhou;
    });
  } catch (...) {
  }
  bool lento = dt > leituras.limite;
  if (lento) {
    Lento l;
    l.segundos = nucleo::arredondar(dt, 2);
    l.hora = nucleo::formatar_hora(instante(agora), "%H:%M:%S");
    l.comando = nucleo::cortar(cmd, 120);
    LENTOS_TOP.anotar(std::move(l));
  }
  if (falhou) EST.mais_um("cmd_falho");
  if (lento) EST.mais_um("cmd_lento");
  if (semmud) EST.mais_um("cmd_semmud");
  double decorrido_ms = 0.0;
  if (ev) {
    ++ev->cmds;
    if (lento) ++ev->lentos;
    if (semmud) ++ev->semmud;
    decorrido_ms = (pv::monotonico() - ev->t0) * 1000.0;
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
  // Composed in this thread's room, which the next line reuses: no allocation once it has grown.
  thread_local SalaTexto sala;
  UsoDaSala uso(sala);
  std::string& linha = uso.texto();
  // The fixed pieces as views: their lengths are known here, not counted for every command.
  using namespace std::string_view_literals;
  nucleo::anexar_ljust(linha, estado, 6);
  linha += ' ';
  anexar_segundos(linha, dt);
  linha += "s "sv;
  if (ev) {
    linha += "t+"sv;
    anexar_milissegundos(linha, decorrido_ms);
    linha += "ms"sv;
  }
  linha += " | "sv;
  if (marcado) linha += MARCA;
  nucleo::anexar_cortado(linha, mostrado, marcado ? 130 - MARCA.size() : 130);
  linha += " -> "sv;
  nucleo::anexar_cortado(linha, resposta, 110);
  // A slow command the game answered is marked for the board, but it is no failure of the panel
  // command that sent it: that card says what the game did.
  std::optional<CapturaConsole::DeProposito> so_lento;
  if (lento && !falhou) so_lento.emplace();
  diario_de(ev, agora, "CMD", linha, falhou || lento, falhou);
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
