#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/apoio_contexto.hpp"
#include "modulos/mod_tikfinity/mod_tikfinity.hpp"
#include "nucleo/apoio_laco.hpp"

namespace {

using json = nlohmann::ordered_json;
using V = std::vector<std::string>;
namespace mt = modulos::mod_tikfinity;

TEST(ModTikfinity, TextoComFabric) {
  EXPECT_EQ(mt::juntar_texto_fabric("Instalado. ATENÇÃO: falta a Fabric API", "Fabric API baixada."),
            "Instalado. Fabric API baixada.");
  EXPECT_EQ(mt::juntar_texto_fabric("Instalado.", "Fabric API baixada."), "Instalado. Fabric API baixada.");
}

struct ModTikfinityModulo : ::testing::Test {
  teste::LacoManual l;
  teste::ContextoTeste c{json::object()};
  std::string raiz = "/jogo";
  bool achar_falha = false;
  json vantiro = {{"instalado", true}, {"arquivo", "vantiro-1.jar"}, {"tem_jar", true}, {"atualizar", true},
                  {"compativel", nullptr}};
  mt::Resultado res_vantiro{true, "Mod Vantiro instalado. ATENÇÃO: falta a Fabric API."};
  bool fabric = false;
  mt::Resultado res_perfil{true, ""};
  int estados = 0, instalacoes = 0, mostrou = 0;
  V chamadas;
  std::unique_ptr<mt::Modulo> m;

  void SetUp() override {
    c.ctx->servicos.por<std::pair<std::string, std::string>()>("mc_achar", [this] {
      if (achar_falha) throw std::runtime_error("x");
      return std::pair(raiz, raiz.empty() ? std::string() : raiz + "/logs/latest.log");
    });
    mt::Jars j;
    j.em_linha = true;
    j.estado = [this](const mt::Caminho& r, const mt::Caminho&) {
      ++estados;
      chamadas.push_back("estado " + r.string());
      return json{{"estado", "corrigido"}, {"arquivo", "tikfinity-1.1.jar"}, {"tem_jar", true}, {"tem_backup", false}};
    };
    j.estado_vantiro = [this](const mt::Caminho&, const mt::Caminho&) { return vantiro; };
    j.instalar = [this](const mt::Caminho& r, const mt::Caminho&) {
      chamadas.push_back("instalar " + r.string());
      return mt::Resultado{false, "Feche o Minecraft."};
    };
    j.instalar_vantiro = [this](const mt::Caminho& r, const mt::Caminho&) {
      ++instalacoes;
      chamadas.push_back("instalar_vantiro " + r.string());
      return res_vantiro;
    };
    j.desfazer = [](const mt::Caminho&) { return mt::Resultado{true, "voltei"}; };
    j.desfazer_vantiro = [](const mt::Caminho&) { return mt::Resultado{true, "voltei"}; };
    j.jar_vantiro_programa = [](const mt::Caminho&) { return std::optional<mt::Caminho>("/prog/v.jar"); };
    j.tem_fabric_api = [this](const mt::Caminho&) { return fabric; };
    j.garantir_fabric_api = [this](const mt::Caminho& mods) {
      chamadas.push_back("fabric " + mods.string());
      return mt::Resultado{false, "Não consegui baixar a Fabric API."};
    };
    j.pasta_downloads = [] { return mt::Caminho("/home/u/Downloads"); };
    j.montar_perfil = [this](const std::optional<mt::Caminho>&, const mt::Caminho&) { return res_perfil; };
    j.mostrar_pasta = [this](const mt::Caminho&) { ++mostrou; };
    m = std::make_unique<mt::Modulo>(*c.ctx, j);
  }
  mt::Resultado rodar(const std::string& cmd) { return nucleo::rodar_ate(l.laco, m->executar(cmd)); }
  json estado() {
    json r;
    l.no_laco([&] { r = *m->estado(); });
    return r;
  }
};

TEST_F(ModTikfinityModulo, ComandosUmaLinhaNoConsoleEUmaNoDiario) {
  EXPECT_FALSE(rodar("instalarmod").first);
  EXPECT_EQ(c.console_(), V{"NÃO FOI POSSÍVEL: Feche o Minecraft."});
  auto d = c.linhas("MOD");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg, "instalarmod: Feche o Minecraft.");
  EXPECT_TRUE(d[0].problema);
  c.limpar();
  // The own mod installs, the Fabric API step replaces the warning; the verdict stays the install's.
  EXPECT_TRUE(rodar("instalarmodvantiro").first);
  EXPECT_EQ(c.console_(), V{"OK: Mod Vantiro instalado. Não consegui baixar a Fabric API."});
  EXPECT_EQ(chamadas.back(), "fabric " + (std::filesystem::path("/jogo") / "mods").string());
  EXPECT_FALSE(c.linhas("MOD")[0].problema);
  // Fabric API present: the text stays.
  fabric = true;
  c.limpar();
  rodar("instalarmodvantiro");
  EXPECT_EQ(c.console_(), V{"OK: Mod Vantiro instalado. ATENÇÃO: falta a Fabric API."});
}

TEST_F(ModTikfinityModulo, SemPastaDoJogoOsServicosRecebemNada) {
  achar_falha = true;
  rodar("instalarmod");
  EXPECT_EQ(chamadas.back(), "instalar ");
  json e = estado();
  EXPECT_EQ(e["estado"], "desconhecido");  // nothing built yet: the minimal record
  e = estado();
  EXPECT_EQ(e["estado"], "corrigido");
}

TEST_F(ModTikfinityModulo, EstadoEmCacheCincoSegundos) {
  estado();
  EXPECT_EQ(estados, 1);
  l.relogio->avancar(4.9);
  estado();
  EXPECT_EQ(estados, 1);
  l.relogio->avancar(0.1);
  estado();
  EXPECT_EQ(estados, 2);
  // The computer's clock set back an hour: the record is still built again 5 s later.
  l.relogio->acertar_parede(-3600);
  l.relogio->avancar(4.9);
  estado();
  EXPECT_EQ(estados, 2);
  l.relogio->avancar(0.1);
  estado();
  EXPECT_EQ(estados, 3);
  rodar("desfazermod");  // a command forgets the cache
  estado();
  EXPECT_EQ(estados, 4);
}

TEST_F(ModTikfinityModulo, PerfilGuardaOResultadoCortado) {
  res_perfil = {false, std::string(500, 'x')};
  rodar("perfilcurseforge");
  EXPECT_EQ(mostrou, 0);
  EXPECT_EQ(c.console_().back(), "NÃO FOI POSSÍVEL: " + std::string(500, 'x'));
  estado();
  json e = estado();
  EXPECT_EQ(e["vantiro"]["perfil"]["ok"], false);
  EXPECT_EQ(e["vantiro"]["perfil"]["texto"], std::string(400, 'x'));
  res_perfil = {true, "/home/u/Downloads/Vantiro-Minecraft-26.3.zip"};
  rodar("perfilcurseforge");
  EXPECT_EQ(mostrou, 1);
  EXPECT_EQ(c.console_().back(),
            "OK: Pronto! Arquivo criado: " + (std::filesystem::path("/home/u/Downloads") / "Vantiro-Minecraft-26.3.zip").string() +
                ". No CurseForge: Minecraft > Meus "
            "Pacotes > Importar > escolha esse arquivo. Depois abra o perfil 'Vantiro 26.3' e entre num mundo.");
}

TEST_F(ModTikfinityModulo, AtualizadorSoComOsTresTestes) {
  auto passo = [this] { nucleo::rodar_ate(l.laco, m->_verificar_atualizacao()); };
  passo();  // compatibility unknown counts as compatible
  EXPECT_EQ(instalacoes, 1);
  EXPECT_EQ(c.console_().back(), "Mod Vantiro atualizado sozinho: Mod Vantiro instalado. ATENÇÃO: falta a Fabric API.");
  vantiro["compativel"] = false;
  passo();
  vantiro["compativel"] = true;
  vantiro["atualizar"] = false;
  passo();
  EXPECT_EQ(instalacoes, 1);
  vantiro["atualizar"] = true;
  raiz = "";
  passo();
  EXPECT_EQ(instalacoes, 1);
  raiz = "/jogo";
  res_vantiro = {false, "Feche o jogo."};
  c.limpar();
  passo();
  EXPECT_EQ(instalacoes, 2);
  EXPECT_TRUE(c.console_().empty());
  EXPECT_TRUE(c.linhas().empty());
}

TEST_F(ModTikfinityModulo, PalavrasEAjuda) {
  EXPECT_EQ(m->comandos, (V{"instalarmod", "desfazermod", "instalarmodvantiro", "desfazermodvantiro", "perfilcurseforge"}));
  EXPECT_EQ(m->so_pc, m->comandos);
  EXPECT_EQ(m->ajuda[1], "  desfazermod                     volta o mod que estava antes (com o Minecraft FECHADO)");
}

}  // namespace
