// How the program reads one game reply. Three readers on purpose, each for where it is used:
//  - `resposta_mod`: a class word and a short text for the user (the editor's test, the swap);
//  - `_resp_ok`: whether one command of the sky cage did its job;
//  - `falha_na_acao`: whether one line of an action counts as failed in the action report.
// They differ in what they count as failure (a cage summon that found nobody is bad, an action line
// answered "No entity was found" is not), so they are never merged.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace principal {

struct ClasseResposta_mod {
  std::string classe;  // sem_resposta, erro, sem_jogador, sem_mundo, aconteceu, nao_aconteceu, ok
  std::string texto;
  bool operator==(const ClasseResposta_mod&) const = default;
};

// `comando`: as below; a reply about a viewer it named ("SEM_MUNDO has 5 [pontos]") is no code.
ClasseResposta_mod resposta_mod(const std::optional<std::string>& out, std::string_view comando = {});

// `comando`, in both: the command the reply answers, whose own names and texts (a viewer called
// "Error" or "Unknown") tell no failure; the game's refusal phrases still do.
bool _resp_ok(const std::optional<std::string>& out, bool precisa_acontecer = false, std::string_view comando = {});

// The action report's failure test: no reply, or the action runner's failure pattern.
bool falha_na_acao(const std::optional<std::string>& out, std::string_view comando = {});

}  // namespace principal
