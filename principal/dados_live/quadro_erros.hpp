// The panel's error board: every problem line of the diary becomes a short phrase in plain
// Portuguese with a colour and, where it helps, advice; repeats of the same problem within 30 s
// merge into one line that counts them. Lines live in `PN.erros`, numbered from `PN.seq`.
#pragma once
#include <string>
#include <string_view>

#include "nucleo/gancho.hpp"

namespace principal {

struct Evento;

inline constexpr std::size_t QUADRO_MAXIMO = 150;  // past it, the oldest 50 go
inline constexpr std::size_t QUADRO_CORTE = 50;
inline constexpr double QUADRO_JUNTAR_S = 30.0;

// A tray notice (text, subject key) for crashes and failed gift commands; the tray decides
// whether it shows.
inline nucleo::Gancho<void(std::string_view texto, std::string_view chave)> quadro_aviso_bandeja{
    "quadro_aviso_bandeja", "dados_live"};

struct FraseErro {
  std::string titulo;
  std::string nivel;  // "r", "o" or "y"
  std::string extra;
};

// `_erro_humano`: the phrase, colour and advice of one problem.
FraseErro _erro_humano(std::string_view tag, std::string_view msg, const Evento* ev);

// `painel_erro`: one problem onto the board (never raises). Any thread; never call it holding
// PN_LOCK.
void painel_erro(std::string_view tag, std::string_view msg, const Evento* ev);

// `_gift_bonito`: the on-screen name of a gift through the run recorded in PN, else `g`.
std::string _gift_bonito(const std::string& g);

}  // namespace principal
