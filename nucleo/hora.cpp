#include "nucleo/hora.hpp"

#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <optional>
#include <string_view>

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

std::string ms3(Instante t) {
    const int ms = milissegundos(t);
    std::string r = ".000";
    r[1] = static_cast<char>('0' + ms / 100);
    r[2] = static_cast<char>('0' + ms / 10 % 10);
    r[3] = static_cast<char>('0' + ms % 10);
    return r;
}

std::string hora_com_ms(Instante t) {
    // Every diary line asks; the clock's text changes once a second (or with the time zone).
    struct Ultima {
        std::chrono::sys_seconds segundo;
        std::string fuso;
        std::string texto;
    };
    thread_local std::optional<Ultima> ultima;
    const auto segundo = std::chrono::floor<std::chrono::seconds>(t);
    const char* tz = std::getenv("TZ");
    const std::string_view fuso = tz ? tz : "";
    if (!ultima || ultima->segundo != segundo || ultima->fuso != fuso)
        ultima = Ultima{segundo, std::string(fuso), formatar_hora(t, "%H:%M:%S")};
    return ultima->texto + ms3(t);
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
