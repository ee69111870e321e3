// Hooks: an unplugged one answers its fallback and says so once; the self-test's list.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nucleo/gancho.hpp"

namespace {
struct Avisos {
  std::vector<std::string> nomes;
  Avisos() {
    nucleo::definir_aviso_gancho([this](std::string_view nome, int sub) {
      nomes.push_back(std::string(nome) + "/" + std::to_string(sub));
    });
  }
  ~Avisos() { nucleo::definir_aviso_gancho(nullptr); }
};
}  // namespace

TEST(Gancho, DesligadoRespondeAReservaEAvisaUmaVez) {
  Avisos avisos;
  nucleo::Gancho<long long(int)> contar{"teste_contar", 39, -1};
  nucleo::Gancho<std::string()> nome{"teste_nome", 14};
  nucleo::Gancho<void(int&)> dobrar{"teste_dobrar", 15};
  EXPECT_EQ(contar(3), -1);
  EXPECT_EQ(contar(4), -1);
  EXPECT_EQ(nome(), "");
  int x = 2;
  dobrar(x);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(avisos.nomes, (std::vector<std::string>{"teste_contar/39", "teste_nome/14", "teste_dobrar/15"}));

  contar.ligar([](int v) { return v * 10LL; });
  dobrar.ligar([](int& v) { v *= 2; });
  EXPECT_EQ(contar(3), 30);
  dobrar(x);
  EXPECT_EQ(x, 4);
  contar.desligar();
  EXPECT_EQ(contar(3), -1);
  EXPECT_EQ(avisos.nomes.size(), 3u);  // still once per hook
}

TEST(Gancho, ListaDoAutotestePorSubsistemaPronto) {
  auto desligados_de_teste = [](const std::vector<int>& prontos) {
    std::vector<std::string> v;
    for (const auto& e : nucleo::ganchos_desligados(prontos))
      if (e.nome.rfind("lista_", 0) == 0) v.push_back(e.nome);
    return v;
  };
  {
    nucleo::Gancho<void()> a{"lista_a", 8};
    nucleo::Gancho<void()> b{"lista_b", 40};
    nucleo::Gancho<int()> c{"lista_c", 8};
    c.ligar([] { return 1; });
    EXPECT_EQ(desligados_de_teste({8, 12}), (std::vector<std::string>{"lista_a"}));
    EXPECT_EQ(desligados_de_teste({8, 40}), (std::vector<std::string>{"lista_a", "lista_b"}));
  }
  EXPECT_TRUE(desligados_de_teste({8, 40}).empty());  // a hook that ends leaves the list
}

TEST(Gancho, TrocaEnquantoOutrasThreadsChamam) {
  nucleo::Gancho<int()> g{"teste_troca", 3, 0};
  g.ligar([] { return 1; });
  std::atomic<bool> parar{false};
  std::atomic<int> ruins{0};
  std::thread t([&] {
    while (!parar) {
      const int v = g();
      if (v != 1 && v != 2) ++ruins;
    }
  });
  for (int i = 0; i < 2000; ++i) g.ligar(i % 2 ? std::function<int()>([] { return 1; }) : [] { return 2; });
  parar = true;
  t.join();
  EXPECT_EQ(ruins, 0);
}
