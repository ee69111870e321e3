// The floating chat's settings: their defaults and the rule that validates them. A value of the
// wrong type or out of range falls back to the value there before (or the default), and a key that
// is not a setting disappears; nothing here reports an error. No window is opened or moved here.
//
//   json cfg = programa::flutuante_cfg::limpar_config(guardado);            // reading
//   json novo = programa::flutuante_cfg::limpar_config(mudancas, cfg);      // applying a change
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace programa::flutuante_cfg {

using json = nlohmann::ordered_json;

inline constexpr std::array<std::string_view, 3> FUNDOS = {"vidro", "escuro", "letras"};
inline constexpr std::array<std::string_view, 3> IDIOMAS = {"pt", "en", "es"};
inline constexpr std::array<int, 6> SUMIR = {0, 15, 30, 60, 120, 300};
inline constexpr std::string_view ATALHO = "Ctrl+Alt+C";
inline constexpr int LARG_MIN = 280, ALT_MIN = 260;
inline constexpr double OPACIDADE_MIN = 0.3;
inline constexpr int LARG_MAX_JANELA = 1100, ALT_MAX_JANELA = 1100;

// Fresh copies each call: changing one never touches the defaults.
json PADRAO();
json TEMA_PADRAO();

// Complete, valid settings: `base` laid over the defaults, then `novo`.
json limpar_config(const json& novo, const json& base);
json limpar_config(const json& novo);
// False for a size that can only be a full screen.
bool geometria_razoavel(const json& w, const json& h);
// How much of the window shows, 30 to 100.
int porcento_da_janela(const json& cfg, bool vidro_de_verdade = false);
// Blur behind the glass by default: on from Windows 11 (build 22000), off below, on when unknown.
bool desfoque_padrao();
bool desfoque_para_build(std::optional<int> build);
json valida_tema(const json& v, const json& atual);
json valida(std::string_view k, const json& v, const json& atual);
json num(const json& v, long long lo, long long hi, const json& atual);
// "#rrggbb" in lower case, or nothing.
std::optional<std::string> hex6(const json& v);

}  // namespace programa::flutuante_cfg
