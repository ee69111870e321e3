/*
 * Keeps the state of a series of refused commands and builds the Portuguese texts about it.
 * `recusou` stores the refused answer in `palavras_`, `mesma` holds later answers against it and
 * clears it when the words differ, and `ok` wipes everything. The told keys and the wait outlive a
 * single streak, so one series can hold several streaks until `ok` ends it. The answer is stored
 * raw and parsed again at each use, so the same refusal can be given with or without the
 * outside-text mark.
 */
#include "modulos/serie_recusas.hpp"

#include <algorithm>

#include "nucleo/de_fora.hpp"
#include "nucleo/texto.hpp"

namespace modulos {

namespace mc = programa::minecraft;

bool ocupado(std::string_view resposta) {
  using namespace std::string_view_literals;
  for (std::string_view c : {"TEMPO"sv, mc::RESPOSTA_CORTADA, "HTTP 429"sv, "HTTP 503"sv})
    if (resposta.starts_with(c)) return true;
  return false;
}

// A busy answer or one that is no refusal returns before any field changes, so a running streak
// keeps its words and its wait.
std::optional<mc::Recusa> SerieRecusas::recusou(const std::string& resposta) {
  if (ocupado(resposta)) return std::nullopt;
  const auto r = mc::recusa_do_jogo(resposta);
  if (!r) return std::nullopt;
  // With base 60 and maximum 300 the refusals of one series wait 60, 120, 240, then 300 seconds.
  espera_ = ditas_.empty() && !mudou_ ? base_ : std::min(maximo_, std::max(base_, espera_ * 2));
  palavras_ = resposta;
  // Told once per refusal as the card words it: a mod that puts a time or a count in its message
  // makes no new refusal at each look.
  std::string chave = mc::chave_da_recusa(resposta);
  if (std::find(ditas_.begin(), ditas_.end(), chave) != ditas_.end()) return std::nullopt;
  // At most eight keys are kept, so ever new wordings cannot grow the list.
  if (ditas_.size() < 8) ditas_.push_back(std::move(chave));
  return r;
}

// Also true when no streak is active, so callers test `ativa()` first.
bool SerieRecusas::mesma(const std::optional<std::string>& resposta) {
  if (!palavras_ || !resposta || *resposta == *palavras_ || ocupado(*resposta)) return true;
  if (mc::recusa_do_jogo(*resposta) && mc::chave_da_recusa(*resposta) == mc::chave_da_recusa(*palavras_)) return true;
  palavras_.reset();
  // `ditas_` and `espera_` stay as they are: refused again after a 60 second wait, the chore waits
  // 120, and words already told are not told twice.
  mudou_ = true;
  return false;
}

bool SerieRecusas::dizer_mudanca() {
  if (!mudou_ || mudanca_dita_) return false;
  mudanca_dita_ = true;
  return true;
}

void SerieRecusas::ok() {
  palavras_.reset();
  ditas_.clear();
  mudanca_dita_ = mudou_ = false;
  espera_ = 0.0;
}

std::optional<mc::Recusa> SerieRecusas::recusa(bool marcar) const {
  if (!palavras_) return std::nullopt;
  return mc::recusa_do_jogo(*palavras_, {}, marcar);
}

namespace {
bool sem_cheats(const mc::Recusa& r) {
  if (r.de != mc::DeQuem::jogo) return false;
  for (std::string_view p : {"unknown or incomplete command", "you do not have permission", "comando desconhecido",
                             "comando desconocido", "você não tem permissão", "no tienes permiso"})
    if (mc::detalhe::comeca_sem_caixa(r.texto, p)) return true;
  return false;
}
}  // namespace

std::string cartao_recusa(const mc::Recusa& r, std::string_view de_que) {
  if (r.de == mc::DeQuem::mod)
    return "O mod do jogo não aceitou os comandos " + std::string(de_que) + ": " + r.texto + ". Tento de novo sozinho.";
  std::string m = "O jogo recusou os comandos " + std::string(de_que) + ": “" + r.texto + "”.";
  if (sem_cheats(r)) m += " Ligue os cheats do mundo (ou dê permissão de operador ao jogador).";
  return m + " Tento de novo sozinho quando a resposta do jogo mudar.";
}

std::string linha_recusa(std::string_view modulo, const std::string& resposta, std::string_view de_que) {
  const auto rec = mc::recusa_do_jogo(resposta, {}, true);
  const mc::Recusa r = rec ? *rec : mc::Recusa{mc::DeQuem::jogo, nucleo::de_fora(nucleo::cortar(resposta, 120))};
  const bool do_mod = r.de == mc::DeQuem::mod;
  return std::string(modulo) + (do_mod ? ": o mod do jogo recusou" : ": o jogo recusou") + " os comandos " +
         std::string(de_que) + " (" + (do_mod ? r.texto : "“" + r.texto + "”") +
         "); não mando de novo a cada poucos segundos: olho a resposta do jogo de tempos em tempos e volto sozinho "
         "quando ela mudar";
}

std::string linha_mudou(std::string_view modulo, std::string_view agora, std::string_view o_que) {
  const std::string dito = agora.empty() ? std::string("OK") : std::string(agora);
  // The mod's codes for the game's state and its HTTP failures are told in words, unquoted: only
  // what the game itself wrote is quoted as it wrote it.
  std::string palavras = "“" + (agora.empty() ? dito : nucleo::de_fora(nucleo::cortar(dito, 120))) + "”";
  // A text that is not the start of the raw answer was reworded by the parser, so the reworded
  // form replaces the quoted one.
  if (const auto r = mc::recusa_do_jogo(dito); r && r->texto != dito.substr(0, r->texto.size()))
    palavras = mc::recusa_do_jogo(dito, {}, true)->texto;
  return std::string(modulo) + ": a resposta do jogo mudou (agora: " + palavras + "); tento " + std::string(o_que) +
         " de novo";
}

std::string sem_codigo(std::string r, std::string_view codigo) {
  // An empty `codigo` would be found at 0 for ever, hence the first test. Each search restarts at
  // the front, so a code formed by joining the remains goes too.
  for (std::size_t p; !codigo.empty() && (p = r.find(codigo)) != std::string::npos;) r.erase(p, codigo.size());
  return nucleo::strip(r);
}

}  // namespace modulos
