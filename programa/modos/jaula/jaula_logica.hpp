// The sky cage's pure logic: reads the action line and builds the text of every game command of
// the cage. It never talks to the game; the action engine sends the commands in the order given.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace programa::jaula_logica {

inline constexpr double SEG_MIN = 1.0;
inline constexpr double SEG_MAX = 1800.0;
inline constexpr const char* ESTILO_PADRAO = "grade";
inline constexpr int ACIMA_DO_JOGADOR = 15;

// (seconds clamped to 1..1800, style) of a cage line, or none.
std::optional<std::pair<double, std::string>> ler_linha(std::string_view linha);
bool ehjaula(std::string_view linha);

std::string _sel(const std::string& tag, const std::string& papel);
std::string _em(const std::string& tag, const std::string& cmd);

using Parte = std::tuple<std::string, std::string, bool>;  // text, colour, bold
std::string _txt(const std::vector<Parte>& partes);

std::vector<std::string> comandos_preparar(const std::string& tag, const std::string& jogador);
std::vector<std::string> comandos_construir(const std::string& tag, const std::string& estilo = ESTILO_PADRAO);
std::string comando_entrar(const std::string& tag, const std::string& jogador);
std::vector<std::string> comandos_manter(const std::string& tag, const std::string& jogador);
std::vector<std::string> comandos_voltar(const std::string& tag, const std::string& jogador);
std::vector<std::string> comandos_desfazer(const std::string& tag);
std::vector<std::string> comandos_limpar(const std::string& tag);
std::vector<std::string> comandos_aviso_preso(const std::string& jogador, const std::string& quem,
                                              const std::string& presente, double seg);
std::vector<std::string> comandos_contagem(const std::string& jogador, double restam, const std::string& quem = "",
                                           const std::string& presente = "");
std::vector<std::string> comandos_aviso_livre(const std::string& jogador);

}  // namespace programa::jaula_logica
