// Local-time texts of the diary and the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures.hpp"
#include "nucleo/hora.hpp"

TEST(Hora, MilissegundosCortadosNuncaArredondados) {
    using namespace std::chrono;
    const auto base = fixtures::hora_local(2026, 12, 16, 14, 3, 7);
    const std::vector<std::pair<nucleo::Instante::duration, std::string>> casos = {
        {duration_cast<nucleo::Instante::duration>(microseconds(215999)), "14:03:07.215"},
        {duration_cast<nucleo::Instante::duration>(microseconds(999999)), "14:03:07.999"},
        {duration_cast<nucleo::Instante::duration>(microseconds(7000)), "14:03:07.007"},
        {nucleo::Instante::duration::zero(), "14:03:07.000"},
    };
    for (const auto& [d, esperado] : casos) EXPECT_EQ(nucleo::hora_com_ms(base + d), esperado);
}

// The clock's text is kept for its second: the next second, an earlier one and a change of time
// zone within the same second each show at once, and the appending form adds the same text.
TEST(Hora, TextoDoSegundoSegueOSegundoEOFuso) {
    using namespace std::chrono;
    const char* antes = std::getenv("TZ");
    const std::string tz_antes = antes ? antes : "";
    auto fuso = [](const char* tz) {
#ifdef _WIN32
        _putenv_s("TZ", tz);
        _tzset();
#else
        if (*tz)
            setenv("TZ", tz, 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    };
    // 2025-12-17 19:33:20 UTC.
    const nucleo::Instante t = sys_seconds(seconds(1766000000)) + milliseconds(250);
    struct Caso {
        const char* tz;
        nucleo::Instante t;
        const char* esperado;
    };
    const Caso casos[] = {
        {"UTC0", t, "19:33:20.250"},
        {"UTC0", t + milliseconds(749), "19:33:20.999"},
        {"UTC0", t + milliseconds(750), "19:33:21.000"},
        {"UTC0", t - milliseconds(251), "19:33:19.999"},
        {"UTC0", t, "19:33:20.250"},
        {"BRT3", t, "16:33:20.250"},  // another offset and other names
        {"BRT4", t, "15:33:20.250"},  // the same names, another offset
#ifndef _WIN32
        // Windows' C runtime reads no summer-time rule from TZ (only a name, an offset, a name).
        {"BRT3BRST,M1.1.0,M12.5.0", t, "17:33:20.250"},  // summer time
#endif
        {"UTC0", t, "19:33:20.250"},
    };
    for (const auto& c : casos) {
        fuso(c.tz);
        EXPECT_EQ(nucleo::hora_com_ms(c.t), c.esperado) << c.tz;
        std::string linha = "[";
        nucleo::anexar_hora_com_ms(linha, c.t);
        EXPECT_EQ(linha, std::string("[") + c.esperado) << c.tz;
    }
    fuso(tz_antes.c_str());
}

TEST(Hora, FormatosDeData) {
    const auto t = fixtures::hora_local(2026, 3, 5, 7, 8, 9) + std::chrono::milliseconds(500);
    EXPECT_EQ(nucleo::formatar_hora(t, "%Y-%m-%d"), "2026-03-05");
    EXPECT_EQ(nucleo::formatar_hora(t, "[%H:%M:%S] "), "[07:08:09] ");
    EXPECT_EQ(nucleo::formatar_hora(t, "registro-%Y-%m-%d_%H-%M-%S.txt"), "registro-2026-03-05_07-08-09.txt");
    EXPECT_EQ(nucleo::ms3(t), ".500");
    EXPECT_EQ(nucleo::milissegundos(t), 500);
}

TEST(Hora, LerHoraLocal) {
  const auto t = fixtures::hora_local(2026, 3, 5, 7, 8, 9);
  const double esperado = std::chrono::duration<double>(t.time_since_epoch()).count();
  EXPECT_EQ(nucleo::ler_hora_local("2026-03-05 07:08:09", "%Y-%m-%d %H:%M:%S"), esperado);
  for (const char* ruim : {"2026-03-05", "2026-03-05 07:08:09 extra", "ontem", "2026-13-05 07:08:09", ""})
    EXPECT_FALSE(nucleo::ler_hora_local(ruim, "%Y-%m-%d %H:%M:%S")) << ruim;
}
