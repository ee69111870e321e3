// Local-time texts for the diary, the console and file names. The clock itself belongs to the
// runtime (injectable); these functions only format a given time point.
//
//   nucleo::formatar_hora(t, "%H:%M:%S")   -> "14:03:07"
//   nucleo::hora_com_ms(t)                  -> "14:03:07.215"   (milliseconds cut, never rounded)
//   nucleo::formatar_hora(t, "%Y%m%d-%H%M%S")
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace nucleo {

using Instante = std::chrono::system_clock::time_point;

// The broken-down local time of `t`.
std::tm hora_local(Instante t);
// strftime of the local time of `t`; `formato` uses strftime's conversions.
std::string formatar_hora(Instante t, const char* formato);
// The fraction of the second of `t` in milliseconds, cut toward zero: 0 to 999.
int milissegundos(Instante t);
// ".%03d" of milissegundos(t): ".007".
std::string ms3(Instante t);
// "%H:%M:%S" and ".%03d" milliseconds.
std::string hora_com_ms(Instante t);
// hora_com_ms(t) added at the end of `destino`.
void anexar_hora_com_ms(std::string& destino, Instante t);
// The local "%H:%M:%S" of t added at the end of `destino`.
void anexar_hora(std::string& destino, Instante t);
// Seconds since the epoch of a local time written in `formato` (strftime's conversions, so
// "%Y-%m-%d %H:%M:%S" with its zero padding); nothing unless the whole text is that form of a
// real time.
std::optional<double> ler_hora_local(std::string_view texto, const char* formato);

// A local calendar date and time as seconds since the epoch (daylight saving as the local rules
// decide); nothing when the date does not exist (30 February, month 13) or cannot be converted.
std::optional<double> segundos_da_hora_local(int ano, int mes, int dia, int hora, int minuto, int segundo);
// Local midnight of the date of `t` (wall-clock seconds), as seconds since the epoch.
double meia_noite_local(double t);
// The names of the local time zone ("-03", "BRT", "CET", "CEST"): standard, then summer time
// when the zone has one.
std::vector<std::string> nomes_do_fuso_local();

}  // namespace nucleo
