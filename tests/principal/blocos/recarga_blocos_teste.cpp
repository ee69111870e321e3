// Rebuilding the dictionary and switching the game's version class.
#include <gtest/gtest.h>

#include "tests/principal/apoio/blocos_apoio.hpp"
#include "principal/blocos/recarga_blocos.hpp"

using namespace blocos_teste;
using namespace principal;

namespace {

// Stands in for the two receivers of a version change and keeps what each was given, in order. The
// hooks it hands out capture this, so an Alvo has to stay in place for as long as they may be
// called.
struct Alvo {
  std::vector<std::shared_ptr<const Dicionario>> instalados;
  std::vector<std::string> versoes_comandos;
  InstalarDicionario instalar() {
    return [this](std::shared_ptr<const Dicionario> d) { instalados.push_back(std::move(d)); };
  }
  VersaoComandos comandos() {
    return [this](const std::string& v) { versoes_comandos.push_back(v); };
  }
};

}  // namespace

class Recarga : public AmbienteBlocos {
 protected:
  Json cfg() const {
    Json c = cfg_basica();
    c["blocos_proibidos"] = {"tnt"};
    c["padroes_proibidos"] = Json::array();
    return c;
  }
  void SetUp() override {
    AmbienteBlocos::SetUp();
    // The two English lists differ in size and in word prefix (101 with velho, 102 with novo), so
    // a test can tell which one a rebuild loaded.
    escrever(programa / "blocos_en_us_1.20.1.json", lingua(101, "Old", "velho"));
    escrever(programa / "blocos_en_us_26.3.json", lingua(102, "New", "novo"));
  }
};

TEST_F(Recarga, DuasChamadasUmaReconstrucao) {
  Alvo a;
  EXPECT_TRUE(definir_versao_mc(cfg(), Json("26.3"), a.instalar(), a.comandos()));
  ASSERT_EQ(a.instalados.size(), 1u);
  EXPECT_EQ(mc_versao(), "26.3");
  EXPECT_TRUE(logou("Minecraft 26.3: usando a lista de blocos dessa versão."));
  // The new class's English list is the one in use.
  EXPECT_EQ(nomes_idiomas()->at("en").size(), 102u);
  EXPECT_TRUE(nomes_idiomas()->at("en").contem("novo_0"));
  const auto linhas_antes = linhas.size();

  EXPECT_FALSE(definir_versao_mc(cfg(), Json("26.3"), a.instalar(), a.comandos()));
  // 26.1 falls in the same class as 26.3, so nothing is rebuilt or logged. The commands hook still
  // runs on each call and is given the class's version, which is why three calls leave "26.3"
  // three times.
  EXPECT_FALSE(definir_versao_mc(cfg(), Json("26.1"), a.instalar(), a.comandos()));
  EXPECT_EQ(a.instalados.size(), 1u);
  EXPECT_EQ(linhas.size(), linhas_antes);
  EXPECT_EQ(a.versoes_comandos, (std::vector<std::string>{"26.3", "26.3", "26.3"}));

  // Back to the old numbering (an absent version counts as the empty text).
  EXPECT_TRUE(definir_versao_mc(cfg(), Json(), a.instalar(), a.comandos()));
  EXPECT_EQ(a.instalados.size(), 2u);
  EXPECT_TRUE(nomes_idiomas()->at("en").contem("velho_0"));
  // The hook receives 1.20.1, the version the empty text resolves to, not the empty text itself.
  EXPECT_EQ(a.versoes_comandos.back(), "1.20.1");
}

TEST_F(Recarga, ReconstroiEscreveAListaELogaAContagem) {
  Alvo a;
  recarregar_dicionario(cfg(), a.instalar());
  ASSERT_EQ(a.instalados.size(), 1u);
  const auto& d = *a.instalados[0];
  EXPECT_TRUE(d.mapping.contem("pedra"));
  EXPECT_TRUE(fs::exists(dados / "blocos_aceitos.txt"));
  const std::string esperado = "Dicionário de blocos: " + d.origem + ". " +
                               std::to_string(d.mapping.size()) + " formas de escrever.";
  EXPECT_EQ(linhas.back(), esperado);
  EXPECT_NE(d.origem.find("en: en_us.json (101 blocos)"), std::string::npos) << d.origem;

  // The accepted list cannot be written: the dictionary still goes in and the line is logged.
  definir_pastas_blocos({programa, dados / "sumiu"});
  linhas.clear();
  recarregar_dicionario(cfg(), a.instalar());
  EXPECT_EQ(a.instalados.size(), 2u);
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.back().rfind("Dicionário de blocos: ", 0), 0u);
}

TEST_F(Recarga, FalhaNaReconstrucaoNaoRepeteAMesmaClasse) {
  int tentativas = 0;
  // Counts each attempt before throwing, so a swallowed failure can still be seen.
  InstalarDicionario falha = [&](std::shared_ptr<const Dicionario>) {
    ++tentativas;
    throw std::runtime_error("estado ocupado");
  };
  // The call reports a change although the install threw: the class is switched anyway and the
  // error does not reach the caller. An empty commands hook is accepted.
  EXPECT_TRUE(definir_versao_mc(cfg(), Json("26.2"), falha, {}));
  EXPECT_EQ(mc_versao(), "26.3");
  // The class already counts as current, so the failed rebuild is not tried again and tentativas
  // stays at 1.
  EXPECT_FALSE(definir_versao_mc(cfg(), Json("26.2"), falha, {}));
  EXPECT_EQ(tentativas, 1);
  // Called directly, the rebuild does pass the installer's error on to its caller.
  EXPECT_THROW(recarregar_dicionario(cfg(), falha), std::runtime_error);
  // A failing Commands-mode hook is ignored.
  EXPECT_TRUE(definir_versao_mc(cfg(), Json("1.21"), {}, [](const std::string&) { throw 1; }));
}
