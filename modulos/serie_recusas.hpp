// A chore a module keeps in the game (a pack's probe, its switch-on) that the game answers but
// refuses: a world without cheats, a player without permission, the mod's own error. The streak of
// refusals is told once in the game's words; while it lasts the chore is not sent again, only its
// first command, quietly, every `base` seconds; an answer in other words ends the streak and the
// chore runs again, and each retry the game refuses again doubles the wait, up to `maximo`.
//
//   SerieRecusas serie;
//   if (serie.ativa() && serie.mesma(resposta_quieta)) return;          // still refused
//   if (serie.recusou(resposta_da_sonda)) ctx.log(linha_recusa("DROPS", resposta_da_sonda, "do modo Drops"));
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programa/minecraft/recusa_jogo.hpp"

namespace modulos {

// A game or mod too busy to answer (too slow, HTTP 429 or 503): it says nothing of the command, so
// no streak starts on it and a look that gets one waits on, as for no answer.
bool ocupado(std::string_view resposta);

class SerieRecusas {
 public:
  explicit SerieRecusas(double base = 60.0, double maximo = 300.0) : base_(base), maximo_(maximo) {}

  // The chore did not hold and its first command was answered `resposta` (trimmed, any code of
  // the chore left out). When that is a refusal the streak starts or goes on in its words; the
  // refusal comes back when its line is due (words not told since the chore last held).
  std::optional<programa::minecraft::Recusa> recusou(const std::string& resposta);
  bool ativa() const { return palavras_.has_value(); }
  // The quiet look's answer (none: the game did not answer, which the game watch tells). True:
  // the same refusal, no answer or a busy one: the chore waits. False: other words; the streak
  // ends.
  bool mesma(const std::optional<std::string>& resposta);
  // True once per series, when the answer changed: the line that says so is due.
  bool dizer_mudanca();
  // The chore held: the series is over.
  void ok();
  // Seconds before the next look: `base` at a series' first refusal, doubled at each later one.
  double espera() const { return espera_; }
  // The streak's refusal, for the card; `marcar`: its words marked as outside text, for a line.
  std::optional<programa::minecraft::Recusa> recusa(bool marcar = false) const;

 private:
  double base_, maximo_;
  double espera_ = 0.0;
  std::optional<std::string> palavras_;
  std::vector<std::string> ditas_;
  bool mudanca_dita_ = false;
  bool mudou_ = false;
};

// The card's text: "O jogo recusou os comandos <de_que>: “<words>”." with what to do.
std::string cartao_recusa(const programa::minecraft::Recusa& r, std::string_view de_que);
// The module's one line for the streak ("<MODULO>: o jogo recusou os comandos <de_que> (…); …"),
// from the refused answer as `recusou` took it. The game's and the mod's words are marked as
// outside text: what the game wrote never decides how the console files the program's line.
std::string linha_recusa(std::string_view modulo, const std::string& resposta, std::string_view de_que);
// The line when the answer changed, the game's words marked as above.
std::string linha_mudou(std::string_view modulo, std::string_view agora, std::string_view o_que);
// `r` trimmed, every `codigo` in it left out.
std::string sem_codigo(std::string r, std::string_view codigo);

}  // namespace modulos
