// One call of the dispatcher as the word families see it: the word, its arguments, the answer
// being built and the settings, changed in memory and then saved.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/console/comandos.hpp"

namespace principal {

using JsonCmd = nlohmann::ordered_json;

struct Chamada {
  MesaComandos& m;
  State& st;
  std::string cmd;                 // lower case
  std::vector<std::string> args;   // case kept
  Resposta& r;
  Origem origem = Origem::console;
  // The line after the word as typed (ends stripped): what the word names, blanks kept as they are.
  std::string resto = {};

  void log(std::string_view texto);
  void imprimir(std::string_view texto);
  // A refusal (a wrong word or value; nothing was done): the line as `log` / `imprimir` write it,
  // and the panel's command box answers it as a failure with this text.
  void recusar(std::string_view texto);
  void recusar_uso(std::string_view texto);

  // Argument `i` in lower case, or "" when missing.
  std::string arg(std::size_t i) const;
  // Arguments from `desde` joined with single blanks.
  std::string juntar(std::size_t desde = 0) const;

  std::shared_ptr<const JsonCmd> cfg() const { return m.config.ler(); }
  // Changes the settings in memory and saves them at once (a failed save leaves the call).
  void mudar(const std::function<void(JsonCmd&)>& edicao);
  void iniciar(nucleo::awaitable<void> coro, std::string nome);
};

// ---- small readers shared by the families

// The nine switch words: true for "sim", "s", "on", "ligar"; false for the other five; none else.
std::optional<bool> palavra_liga(std::string_view w);
// Not empty and ASCII decimal digits only.
bool so_digitos(std::string_view w);
// A whole number as typed (optional sign, digits); values past 64 bits are held at the limits.
std::optional<std::int64_t> ler_inteiro_cmd(std::string_view w);
// A finite decimal number, "," read as ".".
std::optional<double> ler_decimal_cmd(std::string_view w);
// A setting as a truth value (`padrao` when absent).
bool cfg_verdade(const JsonCmd& cfg, const char* chave, bool padrao);
// A setting as text (Python's str of the value; `padrao` when absent).
std::string cfg_texto(const JsonCmd& cfg, const char* chave, const char* padrao);
// "%g": at most six significant digits, no trailing zeros.
std::string formato_g(double x);

// ---- the families (each answers for the words its section of the chain hands it)

// Settings words: profundidade, bedrock, modo, acima, repetidos, cooldown, intervalo, exigir
// seguir, prioridade seguidor, exigir, morte, foguetes (switch and number), combo, kit, caes, end.
void cmd_profundidade(Chamada& c);
void cmd_bedrock(Chamada& c);
void cmd_modo(Chamada& c);
void cmd_acima(Chamada& c);
void cmd_repetidos(Chamada& c);
void cmd_cooldown(Chamada& c);
void cmd_intervalo(Chamada& c);
void cmd_exigir_seguir(Chamada& c);
void cmd_prioridade_seguidor(Chamada& c);
void cmd_exigir(Chamada& c);
void cmd_morte(Chamada& c);
void cmd_foguetes_liga(Chamada& c);
void cmd_combo(Chamada& c);
void cmd_foguetes_numero(Chamada& c);
void cmd_kit(Chamada& c);
void cmd_caes(Chamada& c);
void cmd_end(Chamada& c);

// Block rules, languages and the new-world options.
void cmd_bloco(Chamada& c);
void cmd_idiomas(Chamada& c);
void cmd_mundo_opcao(Chamada& c);  // args: the words after the option word

}  // namespace principal
