// The live summary from events to the stored lists and the card's totals: the record's numbers
// and rounding, the supporters' cut, the files' bytes (against Python's json module), a broken
// file kept aside, and two writers of one history.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "programa/auxiliar.hpp"
#include "programa/relatorios/resumo_live.hpp"
#include "apoio/wine.hpp"

namespace {

namespace rl = programa::resumo_live;
namespace fs = std::filesystem;
using Json = rl::Json;

constexpr double T0 = 1700000000.9;

Json fechar(rl::Resumo& r, double duracao) {
  auto v = r.terminar(T0 + duracao);
  return v ? *v : Json();
}

TEST(ResumoLive, DuracaoMinimaEFechaSempre) {
  struct Caso {
    double duracao;
    bool registro;
  };
  for (const Caso& c : {Caso{119.9, false}, Caso{120.0, true}, Caso{-5, false}, Caso{3600.4, true}}) {
    rl::Resumo r;
    r.comecar(T0);
    const Json v = fechar(r, c.duracao);
    EXPECT_EQ(v.is_object(), c.registro) << c.duracao;
    EXPECT_FALSE(r.ativo());
    EXPECT_FALSE(r.terminar(T0 + 9999));  // already closed
  }
  rl::Resumo r;
  r.comecar(100.9);
  const Json v = *r.terminar(221.1);
  EXPECT_EQ(v["id"], 100);
  EXPECT_EQ(v["inicio"], 100);
  EXPECT_EQ(v["fim"], 221);
  EXPECT_EQ(v["duracao"], 120);
}

TEST(ResumoLive, EventosViramORegistro) {
  rl::Resumo r;
  r.presente("Ninguém", 10, 1);  // before the live: nothing, no failure
  r.presente("x", "abc", "abc");
  r.comecar(T0);
  r.espectadores(50);
  r.espectadores(30);
  r.espectadores(80);
  r.espectadores(120.0);
  r.espectadores("90");
  r.curtidas(1000);
  r.curtidas(900);
  r.plataforma("  TikTok ");
  r.plataforma("tiktok");
  r.plataforma("orkut");
  for (const Json& q : {Json(), Json(0), Json(""), Json("abc"), Json(-3)}) r.sub(q, "Twitch");  // 1 each
  r.sub("7");
  r.sub(2.9);
  r.sub(5000);
  r.seguidor("kick");
  r.presente("  Ana   Maria  ", 10, 3, "Chuva");
  EXPECT_THROW(r.presente("Bia", 10, "abc"), std::invalid_argument);
  r.presente("Bia", -5, 3);
  r.doacao("Caio", "2.675", "Chuva");
  r.doacao("Duda", "12,50");
  r.doacao("Eva", std::numeric_limits<double>::quiet_NaN());
  r.doacao("Ana Maria", 2.0);
  r.presente("Fábio", 150, 1);
  r.doacao("Gil", 1.5);
  r.acao(std::string(70, 'a'));
  r.acao("  Chuva ");
  const Json v = fechar(r, 600);
  const Json esperado = Json::parse(R"({
    "id": 1700000000, "inicio": 1700000000, "fim": 1700000600, "duracao": 600, "pico": 80,
    "seguidores": 1, "presentes": 7, "moedas": 180, "doacoes": 5, "reais": 6.17, "subs": 1014,
    "curtidas": 1000, "plataformas": ["tiktok", "twitch", "kick"],
    "apoiadores": [{"nome": "Caio", "moedas": 0, "reais": 2.67}, {"nome": "Ana Maria", "moedas": 30, "reais": 2.0},
                   {"nome": "Fábio", "moedas": 150, "reais": 0.0}, {"nome": "Gil", "moedas": 0, "reais": 1.5},
                   {"nome": "Bia", "moedas": 0, "reais": 0.0}],
    "acoes": [{"nome": "Chuva", "vezes": 3}, {"nome": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "vezes": 1}]
  })");
  EXPECT_EQ(v, esperado) << v.dump(1);
  EXPECT_TRUE(v["reais"].is_number_float());
}

TEST(ResumoLive, ApoiadorDeNumero2001CortaParaOs500Melhores) {
  rl::Resumo r;
  r.comecar(T0);
  for (int i = 0; i < 2000; ++i) r.presente("n" + std::to_string(i), i, 1);
  r.presente("n1999", 1, 1);  // a known name: no cut yet
  r.presente("novo", 0, 1);   // the 2001st
  r.presente("n0", 5, 1);     // cut earlier: starts from zero at the end
  const Json v = fechar(r, 600);
  ASSERT_EQ(v["apoiadores"].size(), 5u);
  EXPECT_EQ(v["apoiadores"][0], (Json{{"nome", "n1999"}, {"moedas", 2000}, {"reais", 0.0}}));
  EXPECT_EQ(v["apoiadores"][1]["nome"], "n1998");
  // The map holds the 500 best of the cut plus the returning "n0".
  rl::Resumo so_cinco;
  so_cinco.comecar(T0);
  for (int i = 0; i < 2001; ++i) so_cinco.presente("p" + std::to_string(i), i < 1500 ? 1 : 100, 1);
  so_cinco.presente("p0", 100000, 1);
  const Json w = fechar(so_cinco, 600);
  EXPECT_EQ(w["apoiadores"][0], (Json{{"nome", "p0"}, {"moedas", 100000}, {"reais", 0.0}}));
  EXPECT_EQ(w["apoiadores"][1]["nome"], "p1500");
}

class ListasLives : public ::testing::Test {
 protected:
  apoio::PastaTemporaria pasta;
  fs::path lives() const { return pasta.caminho() / "lives.json"; }
  fs::path hist() const { return pasta.caminho() / "historico_lives.json"; }

  static Json resumo(std::int64_t id, std::int64_t duracao = 900, Json extra = Json::object()) {
    Json r{{"id", id}, {"inicio", id}, {"fim", id + duracao}, {"duracao", duracao}, {"pico", 10},
           {"seguidores", 1}, {"presentes", 2}, {"moedas", 30}, {"doacoes", 1}, {"reais", 1.5},
           {"subs", 0}, {"curtidas", 5}, {"plataformas", Json::array({"tiktok"})},
           {"apoiadores", Json::array({Json{{"nome", "Zé Ção"}, {"moedas", 30}, {"reais", 1.5}}})},
           {"acoes", Json::array()}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    return r;
  }
};

TEST_F(ListasLives, BytesComoOPythonEscreve) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  rl::guardar(lives(), resumo(1700000000));
  rl::guardar(lives(), resumo(1700003600, 1800, {{"reais", 0.125}, {"plataformas", Json::array({"a", "b", "c", "d", "e"})}}));
  rl::guardar_historico(hist(), resumo(1700003600, 1800, {{"reais", 0.375}, {"pico", -5}, {"seguidores", 7.9}, {"moedas", "12"}}), lives());
  const std::string script =
      "import json,sys\n"
      "for nome, kw in ((sys.argv[1], dict(indent=1, ensure_ascii=False)),\n"
      "                 (sys.argv[2], dict(separators=(',', ':'), ensure_ascii=False))):\n"
      "    s = open(nome, encoding='utf-8').read()\n"
      "    sys.stdout.write('ok\\n' if json.dumps(json.loads(s), **kw) == s else 'diferente ' + nome + '\\n')\n";
  teste::escrever(pasta.caminho() / "comparar.py", script);
  const auto r = teste::rodar(teste::python() + " " + teste::aspas((pasta.caminho() / "comparar.py").string()) + " " +
                              teste::aspas(lives().string()) + " " + teste::aspas(hist().string()));
  EXPECT_EQ(r.saida, "ok\nok\n");
  // The history was seeded from lives.json (newest first), then the save replaced its id and sorted.
  const Json h = Json::parse(teste::ler(hist()));
  ASSERT_EQ(h["lives"].size(), 2u);
  EXPECT_EQ(h["versao"], 1);
  EXPECT_EQ(h["lives"][0]["id"], 1700000000);
  EXPECT_EQ(h["lives"][1], Json::parse(R"({"id":1700003600,"inicio":1700003600,"duracao":1800,"pico":0,"seguidores":7,
      "presentes":2,"moedas":12,"subs":0,"curtidas":5,"doacoes":1,"reais":0.38,"plataformas":["tiktok"]})"));
  EXPECT_EQ(rl::carregar(lives()).front()["id"], 1700003600);
}

TEST_F(ListasLives, TrintaNoMaximoEMesmoIdVaiParaAFrente) {
  for (int i = 0; i < 31; ++i) rl::guardar(lives(), resumo(1000 + i));
  auto l = rl::carregar(lives());
  ASSERT_EQ(l.size(), 30u);
  EXPECT_EQ(l.front()["id"], 1030);
  EXPECT_EQ(l.back()["id"], 1001);
  rl::guardar(lives(), resumo(1010, 7200));
  l = rl::carregar(lives());
  ASSERT_EQ(l.size(), 30u);
  EXPECT_EQ(l.front()["duracao"], 7200);
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const Json& x) { return x["id"] == 1010; }), 1);
}

TEST_F(ListasLives, TotaisDoCard) {
  Json vazio = rl::totais(hist(), lives());
  EXPECT_EQ(vazio, Json::parse(R"({"lives":0,"desde":0,"maior_pico":0,"seguidores":0,"presentes":0,"moedas":0,
      "subs":0,"curtidas":0,"doacoes":0,"reais":0,"horas":0.0,"plataformas":[]})"));
  EXPECT_FALSE(fs::exists(hist()));
  rl::guardar(lives(), resumo(2000, 900));
  EXPECT_EQ(rl::totais(hist(), lives())["horas"], 0.2);  // 0.25, halves to even; the import wrote it
  EXPECT_TRUE(fs::exists(hist()));
  rl::guardar_historico(hist(), resumo(1000, 5400, {{"pico", 99}, {"plataformas", Json::array({"kick", "tiktok"})}}), lives());
  rl::guardar_historico(hist(), resumo(3000, 1800, {{"reais", 0.125}}), lives());
  const Json t = rl::totais(hist(), lives());
  EXPECT_EQ(t["lives"], 3);
  EXPECT_EQ(t["desde"], 1000);
  EXPECT_EQ(t["maior_pico"], 99);
  EXPECT_EQ(t["moedas"], 90);
  EXPECT_EQ(t["reais"], 3.12);
  EXPECT_EQ(t["horas"], 2.2);
  EXPECT_EQ(t["plataformas"], Json::array({"kick", "tiktok"}));
}

// A file that does not parse (a byte-order mark too) is kept aside before the save replaces it;
// a file that cannot be read fails the save and stays as it was.
TEST_F(ListasLives, ArquivoQuebradoFicaDeLado) {
  for (const std::string& conteudo : {std::string("{\"lives\": [tru"), std::string("\xEF\xBB\xBF{\"lives\": []}")}) {
    fs::remove_all(pasta.caminho() / "d");
    const fs::path d = pasta.caminho() / "d";
    teste::escrever(d / "lives.json", conteudo);
    teste::escrever(d / "historico_lives.json", conteudo);
    rl::guardar(d / "lives.json", resumo(5000));
    rl::guardar_historico(d / "historico_lives.json", resumo(5000), d / "lives.json");
    int lado = 0;
    for (const auto& e : fs::directory_iterator(d)) {
      const std::string nome = e.path().filename().string();
      if (nome.find(".quebrado-") == std::string::npos) continue;
      ++lado;
      EXPECT_EQ(teste::ler(e.path()), conteudo) << nome;
    }
    EXPECT_EQ(lado, 2);
    EXPECT_EQ(rl::carregar(d / "lives.json").size(), 1u);
  }
#ifndef _WIN32
  // Unreadable: only where permissions bind (not for root, not Windows, where they only mark a file
  // read-only).
  if (::geteuid() == 0) return;
  const fs::path trancado = pasta.caminho() / "t" / "lives.json";
  teste::escrever(trancado, "{\"lives\": []}");
  fs::permissions(trancado, fs::perms::none);
  EXPECT_THROW(rl::guardar(trancado, resumo(6000)), std::exception);
  fs::permissions(trancado, fs::perms::owner_all);
  EXPECT_EQ(teste::ler(trancado), "{\"lives\": []}");
#endif
}

TEST_F(ListasLives, DoisEscritoresNaoPerdemLives) {
  std::vector<std::thread> ts;
  for (int k = 0; k < 2; ++k)
    ts.emplace_back([this, k] {
      for (int i = 0; i < 20; ++i) {
        const Json r = resumo(10000 + k * 100 + i);
        rl::guardar(lives(), r);
        rl::guardar_historico(hist(), r, lives());
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(rl::carregar(lives()).size(), 30u);
  EXPECT_EQ(rl::carregar_historico(hist()).size(), 40u);
}

}  // namespace
