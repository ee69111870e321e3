/*
 * Decides whether the player's nick still has to be asked for, and asks for it on the console.
 * nick_faltando looks at the settings; ask_player_name reads lines until one passes nick_valido,
 * then puts it in `jogador` and calls the given save function. The prompt loop works on the
 * streams it is handed, so it also runs without a real console.
 */
#include "principal/config/nick.hpp"

#include <istream>
#include <ostream>

#include "principal/config/jogador.hpp"
#include "principal/comum/pastas.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/texto.hpp"

namespace principal {

namespace {
const char* const PLACEHOLDER = "SEU_NICK_AQUI";

// Takes off outer blanks and then the quotes around a name: `"Steve"` gives Steve. An answer of
// nothing but quotes comes back empty.
std::string limpar_resposta(const std::string& r) {
  std::string s = nucleo::strip(r);
  std::size_t a = s.find_first_not_of('"');
  if (a == std::string::npos) return std::string();
  std::size_t b = s.find_last_not_of('"');
  return s.substr(a, b - a + 1);
}
}  // namespace

bool nick_faltando(const nlohmann::ordered_json& cfg, bool criado) {
  if (criado) return true;
  auto it = cfg.find("jogador");
  std::string j;
  // A value that is not text is judged by its JSON form, so the number 123 counts as a nick.
  if (it != cfg.end()) j = it->is_string() ? it->get<std::string>() : it->dump();
  j = nucleo::strip(j);
  return j.empty() || j == PLACEHOLDER;
}

bool ask_player_name(nlohmann::ordered_json& cfg, std::istream& entrada, std::ostream& saida,
                     const std::function<void(const nlohmann::ordered_json&)>& salvar) {
  saida << "\n=== Primeira configuração ===\n";
  saida << "Pasta do programa: " << BASE_DIR.string() << "\n";
  std::error_code ec;
  if (std::filesystem::exists(CONFIG_PATH.string() + ".txt", ec))
    saida << "ATENÇÃO: existe 'config.json.txt' (o Bloco de Notas salvou com .txt). Ele é ignorado; "
             "vou usar o config.json de verdade.\n";
  std::string sugestao;
  try {
    sugestao = sugestao_do_jogo(cfg);
  } catch (...) {
    sugestao.clear();
  }
  if (!sugestao.empty())
    saida << "Vi no seu Minecraft o nome '" << sugestao << "'. Se for esse, é só apertar Enter.\n";
  std::string nick;
  for (;;) {
    saida << "Digite seu nick EXATO do Minecraft e aperte Enter: " << std::flush;
    std::string linha;
    if (!std::getline(entrada, linha)) {
      saida << "\n" << std::flush;
      return false;
    }
    nick = limpar_resposta(linha);
    // The console's exit word ends the program here too, rather than becoming the player's name.
    if (nucleo::minusculas(nick) == "sair") {
      saida << "Saindo sem salvar o nick.\n" << std::flush;
      nucleo::pedir_saida(0);
    }
    // Enter alone accepts the suggestion; without one the nick stays empty and nick_valido turns
    // it down.
    if (nick.empty()) nick = sugestao;
    if (nick != PLACEHOLDER && nick_valido(nick)) break;
    saida << "Nick inválido (use letras, números, _ e espaços simples; até 32 caracteres). Tente de "
             "novo.\n";
  }
  cfg["jogador"] = nick;
  salvar(cfg);
  saida << "Salvo! Nick '" << nick << "' gravado em " << CONFIG_PATH.string() << "\n\n" << std::flush;
  return true;
}

}  // namespace principal
