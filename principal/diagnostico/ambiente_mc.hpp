// The game's environment: the TikFinity mod without this program's correction, and the game option
// that pauses Minecraft when its window loses focus. Each is warned about once per run; what was
// found (`AMB`) goes into the live report, and the corrected mod can be put in place.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/tarefas.hpp"
#include "nucleo/trancado.hpp"

namespace principal {

struct DadosAmbiente {
  std::string mod = "?";        // "?", or the jar's verdict: "corrigido", "original", "desconhecido"
  std::string mod_arq;          // file name of the TikFinity jar examined
  std::optional<bool> pausa;    // the game pauses when its window loses focus; none: not known
  std::set<std::string> avisos;  // warnings already given this run: "mod", "pausa"
};

// `AMB`: one record for the run. Every access takes a short lock of its own.
class RegistroAmbiente : public nucleo::Trancado<DadosAmbiente> {
 public:
  template <class T>
  T ler(T DadosAmbiente::*campo) const {
    return copia().*campo;
  }
  template <class T, class V>
  void por(T DadosAmbiente::*campo, V&& valor) {
    mudar([&](DadosAmbiente& d) { d.*campo = std::forward<V>(valor); });
  }
  // Adds the warning; true when it had not been given yet.
  bool avisar(const std::string& qual) {
    return mudar([&](DadosAmbiente& d) { return d.avisos.insert(qual).second; });
  }
};
RegistroAmbiente& AMB();

// The warning for TikFinity's mod without the correction; what it tells the streamer to do depends
// on whether this program folder carries the corrected jar, and on the system (the .bat file is
// Windows's).
inline constexpr const char* AVISO_MOD_ORIGINAL_INICIO =
    "O mod do TikFinity está SEM a correção: ele roda os comandos fora da hora certa do jogo (travadas de 10 "
    "segundos ou mais, blocos trocando devagar, e até fechar o jogo). ";
std::string aviso_mod_original(bool tem_correcao);
inline constexpr const char* AVISO_PAUSA =
    "O Minecraft PAUSA sozinho quando você clica fora da janela dele (na live, tudo trava e os blocos não "
    "trocam). Dentro do jogo, aperte F3 + P para desligar isso.";

// The pause option in the text of options.txt: the first line "pauseOnLostFocus:<word>"; none
// without one.
std::optional<bool> pausa_nas_opcoes(const std::string& texto);

// One check of the game folder in use (blocking): the mod's jar, the pause option, at most two
// warnings.
void verificar_ambiente_mc(const nlohmann::ordered_json& cfg);

// The check 8 s after the start and then every 600 s, on a worker; its failures are dropped.
nucleo::awaitable<void> vigia_ambiente(std::function<std::shared_ptr<const nlohmann::ordered_json>()> cfg);

// The corrected TikFinity mod put into the game folder in use: (ok, text for the user). Blocking.
std::pair<bool, std::string> instalar_mod_corrigido(const nlohmann::ordered_json& cfg);

}  // namespace principal
