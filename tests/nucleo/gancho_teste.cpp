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

namespace {
// A record of dependencies as a piece receives it.
struct Fontes {
  nucleo::Gancho<int(int)> dobro{"rec_dobro", 7, [](int v) { return -v; }};
  nucleo::Gancho<void(std::string_view)> evento{"rec_evento", 14};
};
}  // namespace

TEST(Gancho, MembroDeRegistroSeLigaPorAtribuicaoECadaCopiaEhUmGancho) {
  Avisos avisos;
  Fontes f;
  EXPECT_EQ(f.dobro(3), -3);  // the fallback answers from the arguments
  EXPECT_FALSE(f.evento.pronto());
  EXPECT_FALSE(f.evento.pronto());
  EXPECT_EQ(avisos.nomes, (std::vector<std::string>{"rec_dobro/7", "rec_evento/14"}));

  f.dobro = [](int v) { return 2 * v; };
  std::vector<std::string> vistos;
  f.evento = [&](std::string_view n) { vistos.emplace_back(n); };
  EXPECT_TRUE(f.evento.pronto());
  Fontes copia = f;
  EXPECT_EQ(copia.dobro(4), 8);
  copia.evento("gift");
  EXPECT_EQ(vistos, std::vector<std::string>{"gift"});

  // A copy lives in the list on its own; unplugged ones of a name count once.
  auto nomes = [] {
    std::vector<std::string> v;
    for (const auto& e : nucleo::ganchos_desligados({7, 14}))
      if (e.nome.rfind("rec_", 0) == 0) v.push_back(e.nome);
    return v;
  };
  EXPECT_TRUE(nomes().empty());
  Fontes vazia, outra;
  EXPECT_EQ(nomes(), (std::vector<std::string>{"rec_dobro", "rec_evento"}));
  copia = vazia;  // takes the other's plug: none
  EXPECT_EQ(copia.dobro(5), -5);
  f.evento = nullptr;
  EXPECT_FALSE(f.evento.ligado());
}
