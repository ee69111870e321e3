#include "principal/jogo/respostas_mod.hpp"

#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/trechos.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace principal {

namespace {

// The action report's failure phrases: the words of failure, the game's refusal of a command
// naming a player it does not have, and the program's codes.
bool falha_acao(std::string_view t, std::string_view comando) {
  namespace d = programa::minecraft::detalhe;
  if (d::palavra_de_falha(t, comando) || d::frase_de_falha(t, "too many", comando) ||
      (d::tem_palavra(t, {"outside"}) && d::frase_de_falha(t, "outside", comando)) ||
      d::frase_de_falha(t, "no player was found", comando))
    return true;
  // A reply about a viewer the command named ("TEMPO has 12 experience levels") is no code.
  for (std::string_view c : {"ERRO", "SEM_JOGADOR", "SEM_MUNDO", "TEMPO", "HTTP"})
    if (d::codigo_do_programa(t, c, comando)) return true;
  return d::codigo_do_programa(t, programa::minecraft::RESPOSTA_CORTADA, comando);
}

// The cage's: the action's, and also "No entity was found".
bool falha_resp(std::string_view t, std::string_view comando) {
  return falha_acao(t, comando) || contem_trecho(t, "No entity was found");
}

const nucleo::Regex& ok_contagens() {
  static const nucleo::Regex re("^OK\\s+([\\d,]+)$");
  return re;
}

}  // namespace

ClasseResposta_mod resposta_mod(const std::optional<std::string>& out, std::string_view comando) {
  if (!out) return {"sem_resposta", "o Minecraft não respondeu"};
  if (auto lido = programa::minecraft::texto_da_resposta(*out)) return resposta_mod(lido, comando);
  const std::string t = nucleo::strip(*out);
  namespace d = programa::minecraft::detalhe;
  if (d::codigo_do_programa(t, "ERRO", comando)) {
    std::string motivo = nucleo::strip(std::string_view(t).substr(4));
    // The mod's internals (an exception, a document) stay in the diary.
    if (motivo.empty() || programa::minecraft::detalhe::interno(motivo)) motivo = "comando com erro";
    return {"erro", programa::minecraft::detalhe::legivel(motivo)};
  }
  // The game took the command and its reply stopped halfway: no silence, and maybe it ran.
  if (d::codigo_do_programa(t, programa::minecraft::RESPOSTA_CORTADA, comando))
    return {"erro", std::string(programa::minecraft::TEXTO_CORTADA)};
  if (d::codigo_do_programa(t, "SEM_JOGADOR", comando)) return {"sem_jogador", "não tem ninguém no mundo"};
  if (d::codigo_do_programa(t, "SEM_MUNDO", comando)) return {"sem_mundo", "nenhum mundo aberto"};
  if (d::codigo_do_programa(t, "TEMPO", comando)) return {"sem_resposta", "o jogo demorou demais para responder"};
  if (auto m = ok_contagens().fullmatch(t)) {
    // Counts are read left to right up to the first one above zero; an empty or unreadable
    // count before it is taken as zero.
    for (const auto& peca : nucleo::split(m->grupo(1), ",")) {
      auto n = nucleo::ler_inteiro(peca);
      // A count too long for 64 bits is still a count above zero.
      bool grande = !n && peca.find_first_of("123456789") != std::string::npos;
      if ((n && *n > 0) || grande) return {"aconteceu", ""};
    }
    return {"nao_aconteceu", ""};
  }
  return {"ok", ""};
}

bool _resp_ok(const std::optional<std::string>& out, bool precisa_acontecer, std::string_view comando) {
  if (!out) return false;
  if (auto lido = programa::minecraft::texto_da_resposta(*out)) return _resp_ok(lido, precisa_acontecer, comando);
  const std::string t = nucleo::strip(*out);
  if (falha_resp(t, comando) || programa::minecraft::recusa_no_texto(t, comando) ||
      programa::minecraft::falha_do_mod(t, comando))
    return false;
  if (precisa_acontecer && resposta_mod(out).classe == "nao_aconteceu") return false;
  return true;
}

bool falha_na_acao(const std::optional<std::string>& out, std::string_view comando) {
  if (!out) return true;
  if (auto lido = programa::minecraft::texto_da_resposta(*out)) return falha_na_acao(lido, comando);
  if (falha_acao(*out, comando) || programa::minecraft::falha_do_mod(*out, comando)) return true;
  // The game's refusals the cards read, in any case or language; a kill with nothing to kill is
  // no failed line.
  const auto r = programa::minecraft::recusa_no_texto(*out, comando);
  return r && !programa::minecraft::detalhe::comeca_sem_caixa(*r, "no entity was found") &&
         !programa::minecraft::detalhe::comeca_sem_caixa(*r, "nenhuma entidade");
}

}  // namespace principal
