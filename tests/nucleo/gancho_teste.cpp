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
    nucleo::definir_aviso_gancho([this](std::string_view nome, std::string_view parte) {
      nomes.push_back(std::string(nome) + "/" + std::string(parte));
    });
  }
  ~Avisos() { nucleo::definir_aviso_gancho(nullptr); }
};
}  // namespace

TEST(Gancho, DesligadoRespondeAReservaEAvisaUmaVez) {
  Avisos avisos;
  nucleo::Gancho<long long(int)> contar{"teste_contar", "diagnostico", -1};
  nucleo::Gancho<std::string()> nome{"teste_nome", "dados_live"};
  nucleo::Gancho<void(int&)> dobrar{"teste_dobrar", "modulos"};
  EXPECT_EQ(contar(3), -1);
  EXPECT_EQ(contar(4), -1);
  EXPECT_EQ(nome(), "");
  int x = 2;
  dobrar(x);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(avisos.nomes, (std::vector<std::string>{"teste_contar/diagnostico", "teste_nome/dados_live", "teste_dobrar/modulos"}));

  contar.ligar([](int v) { return v * 10LL; });
  dobrar.ligar([](int& v) { v *= 2; });
  EXPECT_EQ(contar(3), 30);
  dobrar(x);
  EXPECT_EQ(x, 4);
  contar.desligar();
  EXPECT_EQ(contar(3), -1);
  EXPECT_EQ(avisos.nomes.size(), 3u);  // still once per hook
}

TEST(Gancho, ListaDoAutotestePorPartePronta) {
  auto desligados_de_teste = [](const std::vector<std::string_view>& prontas) {
    std::vector<std::string> v;
    for (const auto& e : nucleo::ganchos_desligados(prontas))
      if (e.nome.rfind("lista_", 0) == 0) v.push_back(e.nome);
    return v;
  };
  {
    nucleo::Gancho<void()> a{"lista_a", "pedidos_bloco"};
    nucleo::Gancho<void()> b{"lista_b", "relatos"};
    nucleo::Gancho<int()> c{"lista_c", "pedidos_bloco"};
    c.ligar([] { return 1; });
    EXPECT_EQ(desligados_de_teste({"pedidos_bloco", "console"}), (std::vector<std::string>{"lista_a"}));
    EXPECT_EQ(desligados_de_teste({"pedidos_bloco", "relatos"}), (std::vector<std::string>{"lista_a", "lista_b"}));
  }
  EXPECT_TRUE(desligados_de_teste({"pedidos_bloco", "relatos"}).empty());  // a hook that ends leaves the list
}

TEST(Gancho, TrocaEnquantoOutrasThreadsChamam) {
  nucleo::Gancho<int()> g{"teste_troca", "processo", 0};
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
  nucleo::Gancho<int(int)> dobro{"rec_dobro", "ao_vivo", [](int v) { return -v; }};
  nucleo::Gancho<void(std::string_view)> evento{"rec_evento", "dados_live"};
};
}  // namespace

TEST(Gancho, MembroDeRegistroSeLigaPorAtribuicaoECadaCopiaEhUmGancho) {
  Avisos avisos;
  Fontes f;
  EXPECT_EQ(f.dobro(3), -3);  // the fallback answers from the arguments
  EXPECT_FALSE(f.evento.pronto());
  EXPECT_FALSE(f.evento.pronto());
  EXPECT_EQ(avisos.nomes, (std::vector<std::string>{"rec_dobro/ao_vivo", "rec_evento/dados_live"}));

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
    for (const auto& e : nucleo::ganchos_desligados({"ao_vivo", "dados_live"}))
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
