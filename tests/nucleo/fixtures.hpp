// Reading the tables that CPython produced for the nucleo tests (tests/fixtures/<topic>/).
#pragma once

#include <charconv>
#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fixtures {

inline std::string ler(const std::string& relativo) {
    const std::filesystem::path p = std::filesystem::path(VANTIRO_TESTES_FIXTURES) / relativo;
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("fixture ausente: " + p.string());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline nlohmann::ordered_json ler_json(const std::string& relativo) {
    return nlohmann::ordered_json::parse(ler(relativo));
}

// A real written by float.hex(): "-0x1.8p+1", "inf", "nan".
inline double de_hex(std::string_view s) {
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    double r;
    if (s == "inf") r = std::numeric_limits<double>::infinity();
    else if (s == "nan") r = std::numeric_limits<double>::quiet_NaN();
    else {
        if (s.substr(0, 2) == "0x") s.remove_prefix(2);
        const auto res = std::from_chars(s.data(), s.data() + s.size(), r, std::chars_format::hex);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size())
            throw std::runtime_error("real hexadecimal ilegível: " + std::string(s));
    }
    return neg ? -r : r;
}

inline std::string de_hex_bytes(std::string_view h) {
    std::string r;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        r.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return r;
}

// A local date and time as a time point (the tests' zone, whatever it is).
inline std::chrono::system_clock::time_point hora_local(int ano, int mes, int dia, int h, int m, int s) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace fixtures
