// The copy-on-write settings store.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "nucleo/configuracao.hpp"

namespace {

using Json = nlohmann::ordered_json;

TEST(Configuracao, LeitoresNuncaVeemUmaTrocaPelaMetade) {
  // Every write keeps three keys in step; a torn read would see them apart.
  nucleo::Configuracao store(Json{{"n", 0}, {"dobro", 0}, {"lista", Json::array()}});
  std::atomic<bool> fim = false;
  std::atomic<int> rasgadas = 0, para_tras = 0;
  std::atomic<long> leituras = 0;
  std::vector<std::thread> leitores;
  for (int i = 0; i < 8; ++i)
    leitores.emplace_back([&] {
      int ultimo = 0;
      while (!fim) {
        auto foto = store.ler();
        const int n = (*foto)["n"].get<int>();
        if ((*foto)["dobro"].get<int>() != 2 * n || (*foto)["lista"].size() != static_cast<std::size_t>(n % 7))
          ++rasgadas;
        if (n < ultimo) ++para_tras;
        ultimo = n;
        ++leituras;
      }
    });
  for (int i = 1; i <= 10000; ++i)
    store.alterar([i](Json& c) {
      c["n"] = i;
      c["dobro"] = 2 * i;
      c["lista"] = Json::array();
      for (int k = 0; k < i % 7; ++k) c["lista"].push_back(k);
    });
  fim = true;
  for (auto& t : leitores) t.join();
  EXPECT_EQ(rasgadas, 0);
  EXPECT_EQ(para_tras, 0);
  EXPECT_GT(leituras, 0);
  EXPECT_EQ((*store.ler())["n"], 10000);
}

TEST(Configuracao, FotoAntigaNaoMudaEEdicaoQueFalhaNaoMudaNada) {
  nucleo::Configuracao store(Json{{"a", 1}, {"b", 2}});
  auto antiga = store.ler();
  store.alterar([](Json& c) { c["a"] = 10; });
  EXPECT_EQ((*antiga)["a"], 1);
  EXPECT_THROW(store.alterar([](Json& c) {
    c["a"] = 99;
    throw std::runtime_error("x");
  }),
               std::runtime_error);
  EXPECT_EQ(store.ler()->dump(), R"({"a":10,"b":2})") << "key order kept, failed edit dropped";
}

// Closed to changes (the settings on disk were replaced): every change is refused with the reason,
// before its edit runs, and the table stays as it was.
TEST(Configuracao, FechadaRecusaMudancasSemMudarNada) {
  nucleo::Configuracao store(Json{{"a", 1}});
  int avisos = 0;
  store.ao_mudar([&](const nucleo::Configuracao::Foto&) { ++avisos; });
  EXPECT_EQ(store.recusa(), "");
  store.recusar_mudancas("reinicie primeiro");
  bool editou = false;
  try {
    store.alterar([&](Json& c) {
      editou = true;
      c["a"] = 2;
    });
    ADD_FAILURE() << "alterar passou";
  } catch (const nucleo::MudancaRecusada& e) {
    EXPECT_STREQ(e.what(), "reinicie primeiro");
  }
  EXPECT_THROW(store.trocar(Json{{"a", 3}}), nucleo::MudancaRecusada);
  EXPECT_FALSE(editou);
  EXPECT_EQ(store.ler()->dump(), R"({"a":1})");
  EXPECT_EQ(avisos, 0);
  EXPECT_EQ(store.recusa(), "reinicie primeiro");
}

TEST(Configuracao, AvisosDeMudancaVeemAFotoMaisNova) {
  nucleo::Configuracao store(Json{{"v", 0}});
  std::vector<int> vistos;
  auto id = store.ao_mudar([&](const nucleo::Configuracao::Foto& f) { vistos.push_back((*f)["v"].get<int>()); });
  store.alterar([](Json& c) { c["v"] = 1; });
  store.trocar(Json{{"v", 2}});
  store.remover_aviso(id);
  store.alterar([](Json& c) { c["v"] = 3; });
  EXPECT_EQ(vistos, (std::vector<int>{1, 2}));
}

TEST(Configuracao, AvisosDeEscritoresConcorrentesTerminamNaFotoFinal) {
  nucleo::Configuracao store(Json{{"v", 0}});
  std::atomic<int> ultimo_visto = -1;
  store.ao_mudar([&](const nucleo::Configuracao::Foto& f) { ultimo_visto = (*f)["v"].get<int>(); });
  std::vector<std::thread> escritores;
  std::atomic<int> contador = 0;
  for (int i = 0; i < 4; ++i)
    escritores.emplace_back([&] {
      for (int k = 0; k < 500; ++k) store.alterar([&](Json& c) { c["v"] = ++contador; });
    });
  for (auto& t : escritores) t.join();
  EXPECT_EQ(ultimo_visto, 2000);
}

}  // namespace
