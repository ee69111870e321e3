/*
 * Turns an action's chunk-fill line into a block test, sends it and sorts the game's reply into
 * confirmed, refused, unanswered or unclear. The query builder and the coroutine share one parser
 * and one query text, so both accept the same lines. Only unanswered checks leave state behind:
 * the time of the last warning per action name.
 */
#include "principal/acoes/conferir_fill.hpp"

#include <map>

#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/rodada/motor.hpp"

namespace principal {

namespace {

// Action name -> monotonic time of its last "no answer" warning (a change of the computer's time
// must neither hide the warning for that long nor repeat it at once).
std::map<std::string, double>& _AVISO_CONF() {
  static std::map<std::string, double> m;
  return m;
}

struct Fill {
  std::string altura, bloco;
};

// For "!chunk fill ~0 -64 ~0 ~15 319 ~15 minecraft:lava" this gives altura "-64" and bloco
// "minecraft:lava". A trailing word such as "replace" makes nine words, so that line goes
// unchecked.
std::optional<Fill> ler_fill(const std::string& line) {
  static const std::string PREFIXO = "!chunk ";
  if (line.rfind(PREFIXO, 0) != 0) return std::nullopt;
  auto w = nucleo::split(std::string_view(line).substr(PREFIXO.size()));
  if (w.size() != 8 || w[0] != "fill") return std::nullopt;
  if (w[1].rfind("~", 0) != 0 || w[3].rfind("~", 0) != 0) return std::nullopt;
  return Fill{w[2], w[7]};
}

// For messages only; the query keeps the full block id.
std::string nome_bloco(const std::string& b) {
  if (b == "minecraft:lava") return "LAVA";
  if (b == "minecraft:air") return "AR (chão apagado)";
  return b;
}

// The middle of the chunk at the fill's starting height, behind the guard.
std::string montar_conferencia_fill(const json& cfg, const Fill& f, const std::string& sel) {
  return guard_prefix(cfg) + "execute at " + sel + " if block ~8 " + f.altura + " ~8 " + f.bloco;
}

}  // namespace

std::optional<std::string> consulta_fill(const json& cfg, const std::string& line, const std::string& sel) {
  auto f = ler_fill(line);
  if (!f) return std::nullopt;
  return montar_conferencia_fill(cfg, *f, sel);
}

// The arguments are taken by value because the coroutine still reads them after it suspends for
// the reply.
nucleo::awaitable<void> _conferir_fill(json cfg, std::string nome, std::string line, std::string sel,
                                       EnviarComandoTarefa enviar) {
  auto f = ler_fill(line);
  if (!f) co_return;
  const std::string q = montar_conferencia_fill(cfg, *f, sel);
  auto aw = enviar(q);
  auto out = co_await std::move(aw);
  // No reply becomes empty text and so reaches the unanswered branch; lower-casing lets "Test
  // passed" match "pass".
  const std::string r = nucleo::minusculas(out.value_or(""));
  const std::string mostra = nome_bloco(f->bloco);
  const auto& s = saida_motor();
  if (r.find("pass") != std::string::npos) {
    s.log("   [" + nome + "] CONFIRMADO: o meio da chunk (" + f->altura + ") virou " + mostra + ".");
  } else if (r.find("fail") != std::string::npos) {
    s.diario("ACAO", "[" + nome + "] o meio da chunk NÃO virou " + mostra, true);
    s.log("   [" + nome + "] PROBLEMA: o Minecraft diz que o meio da chunk NÃO virou " + mostra +
          ". Confira a linha 'fill ->' acima (resposta do jogo) e se você está no Overworld, fora do End e "
          "fora de zona protegida (digite 'zonas').");
  } else if (nucleo::strip(r).empty()) {
    const double agora = nucleo::relogio().monotonico();
    auto it = _AVISO_CONF().find(nome);
    // A muted warning leaves the stored time alone, so silence cannot extend itself: with
    // unanswered checks at 100, 106 and 111 s, those at 100 and 111 are logged.
    if (it != _AVISO_CONF().end() && agora - it->second < 10.0) co_return;
    _AVISO_CONF()[nome] = agora;
    s.log("   [" + nome +
          "] AVISO: o Minecraft não respondeu à conferência. Isso acontece quando você está no End ou dentro de "
          "uma zona protegida (o programa se recusa a mexer no chão ali; digite 'zonas' para ver), ou se o mod "
          "não devolve o resultado deste teste.");
  } else if (nucleo::strip(r) == "ok" || nucleo::strip(r) == "ok.") {
    // A mod that answers every command with a bare OK cannot tell.
  } else {
    s.log_file("[" + nome + "] conferência: resposta do jogo '" + nucleo::cortar(r, 80) + "' (não deu para confirmar)");
  }
}

// The next unanswered check of each action then warns at once.
void _aviso_conf_limpar() { _AVISO_CONF().clear(); }

}  // namespace principal
