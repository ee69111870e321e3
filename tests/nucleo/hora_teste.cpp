// Local-time texts of the diary and the console.
#include <gtest/gtest.h>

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
