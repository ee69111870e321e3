#include "nucleo/hora.hpp"

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <optional>
#include <string_view>

#include <time.h>

namespace nucleo {

std::tm hora_local(Instante t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(t));
    std::tm r{};
#ifdef _WIN32
    localtime_s(&r, &s);
#else
    localtime_r(&s, &r);
#endif
    return r;
}

std::string formatar_hora(Instante t, const char* formato) {
    const std::tm tm = hora_local(t);
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, formato, &tm);
    return std::string(buf, n);
}

int milissegundos(Instante t) {
    const auto dentro = t - std::chrono::floor<std::chrono::seconds>(t);
    return static_cast<int>(std::chrono::floor<std::chrono::milliseconds>(dentro).count());
}

namespace {

// ".mmm": the milliseconds of `t`'s second.
void anexar_ms3(std::string& destino, Instante t) {
    const int ms = milissegundos(t);
    const char fracao[4] = {'.', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                            static_cast<char>('0' + ms % 10)};
    destino.append(fracao, sizeof fracao);
}

}  // namespace

std::string ms3(Instante t) {
    std::string r;
    anexar_ms3(r, t);
    return r;
}

namespace {
// What the local time depends on, read cheaply. The C library reads TZ again only at tzset():
// its own record of the zone (offset, summer time, the names' texts, kept once each) changes
// exactly then, and reading it costs nothing, where a getenv walked the whole environment on
// every diary line. Windows keeps TZ's text.
#if defined(_WIN32)
struct FusoLido {
    std::string tz;
    bool operator==(const FusoLido&) const = default;
};
FusoLido fuso_atual() {
    const char* tz = std::getenv("TZ");
    return {tz ? tz : ""};
}
#else
struct FusoLido {
    long segundos = 0;
    int verao = 0;
    const char* nomes[2] = {nullptr, nullptr};
    bool operator==(const FusoLido& o) const {
        return segundos == o.segundos && verao == o.verao && nomes[0] == o.nomes[0] && nomes[1] == o.nomes[1];
    }
};
FusoLido fuso_atual() { return {::timezone, ::daylight, {::tzname[0], ::tzname[1]}}; }
#endif
}  // namespace

void anexar_hora(std::string& destino, Instante t) {
    // Every diary and console line asks; the clock's text changes once a second (or with the
    // time zone).
    struct Ultima {
        bool valida = false;
        std::chrono::sys_seconds segundo{};
        FusoLido fuso;     // the time zone as it was read
        char texto[8]{};   // "%H:%M:%S"
    };
    thread_local Ultima ultima;
    const auto segundo = std::chrono::floor<std::chrono::seconds>(t);
    const FusoLido fuso = fuso_atual();
    if (!ultima.valida || ultima.segundo != segundo || !(ultima.fuso == fuso)) {
        const std::tm tm = hora_local(t);
        char b[16];
        const std::size_t n = std::strftime(b, sizeof b, "%H:%M:%S", &tm);
        ultima.valida = n == sizeof ultima.texto;
        if (!ultima.valida) {
            destino += formatar_hora(t, "%H:%M:%S");
            return;
        }
        std::memcpy(ultima.texto, b, sizeof ultima.texto);
        ultima.segundo = segundo;
        // Read again: the first reading of the local time sets the library's record up.
        ultima.fuso = fuso_atual();
    }
    destino.append(ultima.texto, sizeof ultima.texto);
}

void anexar_hora_com_ms(std::string& destino, Instante t) {
    anexar_hora(destino, t);
    anexar_ms3(destino, t);
}

std::string hora_com_ms(Instante t) {
    std::string r;
    anexar_hora_com_ms(r, t);
    return r;
}

namespace {

bool ano_bissexto(int a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

int dias_do_mes(int ano, int mes) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && ano_bissexto(ano) ? 29 : d[mes - 1];
}

}  // namespace

std::optional<double> segundos_da_hora_local(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > dias_do_mes(ano, mes) || hora < 0 ||
        hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // -1 is also one second before the epoch: only a date that came back changed is a failure.
    if (t == static_cast<std::time_t>(-1) && (tm.tm_year != ano - 1900 || tm.tm_mday != dia)) return std::nullopt;
    return static_cast<double>(t);
}

double meia_noite_local(double t) {
    const auto s = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(t)));
    std::tm tm = hora_local(s);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

std::vector<std::string> nomes_do_fuso_local() {
#ifdef _WIN32
    _tzset();
    std::vector<std::string> r{_tzname[0]};
    if (_daylight) r.emplace_back(_tzname[1]);
#else
    tzset();
    std::vector<std::string> r{tzname[0]};
    if (daylight) r.emplace_back(tzname[1]);
#endif
    return r;
}

std::optional<double> ler_hora_local(std::string_view texto, const char* formato) {
    std::istringstream in{std::string(texto)};
    std::tm tm{};
    in >> std::get_time(&tm, formato);
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    // The reader stops quietly where the text ends: only a text that the format writes back the
    // same was read whole.
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, formato, &tm);
    if (std::string_view(buf, n) != texto) return std::nullopt;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<double>(t);
}

}  // namespace nucleo
