// The tray card's placement, state line and requests, with the card's thread body injected.
#include "apoio/espera.hpp"
#include "programa/janelas/bandeja_menu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/threads.hpp"

namespace bandeja_menu_teste {

namespace bm = programa::bandeja_menu;
using plataforma::AreaTela;

TEST(BandejaMenu, PosicaoDoCartao) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Caso {
    AreaTela area;
    double cx, cy;
    std::int64_t larg, alt, x, y;
  };
  const std::vector<Caso> casos = {
      {{0, 0, 800, 560}, 780, 580, 270, 238, 526, 318},  // bottom taskbar: upward, pulled inside
      {{0, 40, 800, 600}, 780, 20, 270, 238, 526, 44},   // top taskbar: downward, 4 px below it
      {{60, 0, 800, 600}, 30, 500, 270, 238, 64, 252},   // left taskbar
      {{0, 0, 740, 600}, 770, 500, 270, 238, 466, 252},  // right taskbar
      {{0, 0, 300, 200}, 150, 100, 270, 238, 15, 4},     // taller than the area: the top margin wins
      {{0, 0, 800, 560}, 400, 248, 270, 238, 265, 4},    // exactly fits above (0 >= 0)
      {{0, 0, 800, 560}, 400, 247, 270, 238, 265, 257},  // one pixel short: downward
      {{0, 0, 800, 560}, nan, 300, 270, 238, 4, 50},     // no pointer: counts as (40, 40)
      {{0, 0, 800, 560}, 400, std::numeric_limits<double>::infinity(), 270, 238, 4, 50},
      {{0, 0, 800, 560}, 400, 300, 271, 238, 265, 52},   // an odd width's half rounds down
      {{0, 0, 800, 560}, 400.9, 300.9, 271, 238, 265, 52},
      {{0, 0, 100, 100}, 50, 50, 270, 238, 4, 4},        // wider and taller: left and top margins win
  };
  for (const auto& c : casos) {
    const auto [x, y] = bm::posicao_popup(c.cx, c.cy, c.larg, c.alt, c.area);
    EXPECT_EQ(x, c.x) << c.cx << "," << c.cy << " em " << c.area.dir << "x" << c.area.base;
    EXPECT_EQ(y, c.y) << c.cx << "," << c.cy << " em " << c.area.dir << "x" << c.area.base;
  }
}

TEST(BandejaMenu, LinhaDeEstado) {
  struct Caso {
    std::optional<std::string> titulo;
    std::string texto;
    bool ao_vivo;
  };
  const std::vector<Caso> casos = {
      {"Vantiro - ao vivo há 12 min", "Ao vivo há 12 min", true},
      {"Vantiro - esperando entrar ao vivo", "Esperando entrar ao vivo", false},
      {"", "Esperando entrar ao vivo", false},
      {std::nullopt, "Esperando entrar ao vivo", false},
      {"Vantiro", "Vantiro", false},
      {"a - b - c", "B - c", false},
      {"Vantiro - AO VIVO", "AO VIVO", true},
      {"Vantiro-ao vivo", "Vantiro-ao vivo", false},
      {"   ao vivo agora  ", "Ao vivo agora", true},
      {"Vantiro -    ", "Esperando entrar ao vivo", false},
      {"Vantiro - ótimo dia", "Ótimo dia", false},
      {"Vantiro - Ao Vivo", "Ao Vivo", true},
  };
  for (const auto& c : casos) {
    const auto [texto, ao_vivo] = bm::texto_do_estado(c.titulo);
    EXPECT_EQ(texto, c.texto) << c.titulo.value_or("(nenhum)");
    EXPECT_EQ(ao_vivo, c.ao_vivo) << c.titulo.value_or("(nenhum)");
  }
}

// A card body that writes down what it is asked and says when it has seen `ate` requests.
struct Registro {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> pedidos;
  std::vector<std::string> nomes_de_thread;
  int corpos = 0;

  bool esperar(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return pedidos.size() >= n; });
  }
};

bm::MenuModerno::Corpo corpo_que_registra(Registro& r, int pedidos_por_fio) {
  return [&r, pedidos_por_fio](bm::MenuModerno& m) {
    {
      std::lock_guard l(r.m);
      ++r.corpos;
      r.nomes_de_thread.push_back(nucleo::nome_da_thread());
    }
    for (int i = 0; pedidos_por_fio < 0 || i < pedidos_por_fio; ++i) {
      auto p = m.esperar_pedido();
      if (!p) return;
      std::lock_guard l(r.m);
      r.pedidos.push_back(*p);
      r.cv.notify_all();
    }
  };
}

bool esperar_fio_acabar(const bm::MenuModerno& m) {
  return apoio::ate_que([&] { return !m.fio_vivo(); }, std::chrono::milliseconds(5));
}

TEST(BandejaMenu, DoisCliquesUmFioDoisPedidos) {
  Registro r;
  bm::MenuModerno menu([] { return std::vector<bm::ItemCartao>{}; }, [] { return std::string("Vantiro"); }, {},
                       corpo_que_registra(r, -1));
  EXPECT_TRUE(menu.mostrar());
  EXPECT_TRUE(menu.mostrar());
  ASSERT_TRUE(r.esperar(2));
  std::lock_guard l(r.m);
  EXPECT_EQ(r.pedidos, (std::vector<std::string>{"abrir", "abrir"}));
  EXPECT_EQ(r.corpos, 1);
  EXPECT_EQ(r.nomes_de_thread, std::vector<std::string>{"bandeja-menu"});
}

TEST(BandejaMenu, FioQueAcabouEDeNovoIniciado) {
  Registro r;
  bm::MenuModerno menu({}, {}, {}, corpo_que_registra(r, 1));
  EXPECT_TRUE(menu.mostrar());
  ASSERT_TRUE(r.esperar(1));
  ASSERT_TRUE(esperar_fio_acabar(menu));
  EXPECT_TRUE(menu.mostrar());
  ASSERT_TRUE(r.esperar(2));
  std::lock_guard l(r.m);
  EXPECT_EQ(r.corpos, 2);
}

TEST(BandejaMenu, CartaoQueFalhaAvisaUmaVezEOMenuComumVolta) {
  std::atomic<int> avisos{0};
  // This program's own body: nothing to draw with.
  bm::MenuModerno menu({}, {}, [&] { ++avisos; });
  EXPECT_TRUE(menu.mostrar());  // accepted before the card's thread found out
  ASSERT_TRUE(esperar_fio_acabar(menu));
  EXPECT_TRUE(menu.falhou());
  EXPECT_FALSE(menu.mostrar());
  EXPECT_FALSE(menu.mostrar());
  EXPECT_FALSE(menu.fio_vivo());
  EXPECT_EQ(avisos.load(), 1);

  // A body that breaks counts as a failure too, and queues nothing afterwards.
  Registro r;
  bm::MenuModerno quebrado({}, {}, [&] { ++avisos; }, [](bm::MenuModerno&) { throw std::runtime_error("sem tela"); });
  EXPECT_TRUE(quebrado.mostrar());
  ASSERT_TRUE(esperar_fio_acabar(quebrado));
  EXPECT_FALSE(quebrado.mostrar());
  EXPECT_EQ(avisos.load(), 2);
}

}  // namespace bandeja_menu_teste
