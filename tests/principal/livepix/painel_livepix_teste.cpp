#include "principal/livepix/painel_livepix.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "principal/diario/diario.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "programa/dados/zip_memoria.hpp"
#include "tests/principal/apoio/apoio_livepix.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

class LivePixPainel : public teste_lp::AmbienteLivePix {
 protected:
  Json secao() { return config.ler()->value("livepix", Json::object()); }
  std::vector<std::string> mensagens_do_log() {
    std::vector<std::string> r;
    for (const auto& l : dados().logs) r.push_back(l["m"]);
    return r;
  }
};

const std::string LINK = "https://widget.livepix.gg/embed/abc-12345678?v=1&x=%20";

TEST_F(LivePixPainel, SegredoEVozSoNoCofre) {
  EXPECT_EQ(lpx::livepix_salvar(Json{{"client_id", " id-1 "}, {"client_secret", "  segredo-forte-1 "}, {"voz_link", LINK}}),
            Json(true));
  EXPECT_EQ(cofre, (Json{{"client_secret", "segredo-forte-1"}, {"lp_voz", LINK}}));
  ASSERT_EQ(salvos.size(), 1u);
  const std::string salvo = salvos[0].dump();
  EXPECT_EQ(salvo.find("segredo-forte-1"), std::string::npos);
  EXPECT_EQ(salvo.find("widget.livepix.gg"), std::string::npos);
  EXPECT_EQ(secao()["client_id"], "id-1");
  // The panel learns only that a secret is stored.
  const Json s = lpx::livepix_snapshot(*config.ler());
  EXPECT_EQ(s.dump().find("segredo-forte-1"), std::string::npos);
  EXPECT_TRUE(s["tem_segredo"]);
  EXPECT_TRUE(s["configurado"]);
  EXPECT_TRUE(s["voz"]);
  EXPECT_EQ(s["cofre"], "arquivo");
  EXPECT_EQ(s["acao_padrao"], "LivePix");
  EXPECT_EQ(lpx::livepix_voz_link(), LINK);
  // A blank secret keeps the stored one; only "esquecer" removes it (the voice link stays).
  lpx::livepix_salvar(Json{{"client_secret", "   "}});
  EXPECT_EQ(cofre["client_secret"], "segredo-forte-1");
  lpx::livepix_salvar(Json{{"esquecer", true}, {"client_id", "id-2"}});
  EXPECT_EQ(cofre, (Json{{"lp_voz", LINK}}));
  EXPECT_EQ(secao()["client_id"], "id-2");
  EXPECT_EQ(secao()["ligado"], false);
  EXPECT_FALSE(lpx::livepix_snapshot(*config.ler())["tem_segredo"]);
  EXPECT_EQ(mensagens_do_log().back(), "Credenciais apagadas.");
}

// The state and the log the panel (and the paired phone) read carry LivePix's texts with the
// diary's mask: a service that echoes a secret in its error text does not show it there.
TEST_F(LivePixPainel, TextosDoRegistroMascarados) {
  const std::string SEGREDO = "segredo-ecoado-77";
  principal::registrar_segredo("teste.livepix_painel", SEGREDO);
  const std::string texto = "o LivePix recusou o login (client " + SEGREDO + " inválido)";
  lpx::_lp_log(texto, "erro");
  lpx::LP().d.mudar([&](lpx::DadosLivePix& d) {
    d.estado = "erro";
    d.msg = texto;
  });
  const Json s = lpx::livepix_snapshot(*config.ler());
  principal::registrar_segredo("teste.livepix_painel", "");
  EXPECT_EQ(s.dump().find(SEGREDO), std::string::npos) << s.dump();
  EXPECT_EQ(s["msg"], "o LivePix recusou o login (client *** inválido)");
  ASSERT_FALSE(s["logs"].empty());
  EXPECT_EQ(s["logs"][0]["m"], "o LivePix recusou o login (client *** inválido)");
  EXPECT_EQ(s["logs"][0]["nivel"], "erro");
  // The record in memory keeps its text: only what leaves is masked.
  EXPECT_EQ(mensagens_do_log().back(), texto);
}

TEST_F(LivePixPainel, CopiaDosAjustesSemOSegredo) {
  // An older version's config.json, whose secret could not move into the vault yet.
  const auto base = pasta.caminho() / "dados";
  std::filesystem::create_directories(base);
  std::ofstream(base / "config.json")
      << R"({"jogador":"x","livepix":{"client_id":"id-1","client_secret":"segredo-antigo-9"}})";
  auto [zip, nomes] = programa::copia_seguranca::criar(base);
  EXPECT_EQ(zip.find("segredo-antigo-9"), std::string::npos);
  programa::ZipLido z;
  ASSERT_TRUE(z.abrir(zip));
  bool achou = false;
  for (const auto& e : z.entradas()) {
    if (e.nome != "config.json") continue;
    achou = true;
    const Json c = Json::parse(z.ler(e));
    EXPECT_EQ(c["livepix"], (Json{{"client_id", "id-1"}}));
  }
  EXPECT_TRUE(achou);
  // Restored here, this computer's own secret stays.
  auto [ok, info] = programa::copia_seguranca::restaurar(base, zip, relogio->parede());
  ASSERT_TRUE(ok) << info;
  EXPECT_EQ(Json::parse(apoio::ler_arquivo(base / "config.json"))["livepix"]["client_secret"], "segredo-antigo-9");
}

TEST_F(LivePixPainel, LinkDeVozRecusadoNaoMudaNada) {
  cofre = {{"lp_voz", LINK}};
  for (const char* ruim : {"https://widget.livepix.gg/embed/a b", "https://evil.example/embed/abcdefgh",
                           "http://widget.livepix.gg/embed/abcdefgh", "https://widget.livepix.gg/", "javascript:alert(1)"}) {
    EXPECT_EQ(lpx::livepix_salvar(Json{{"voz_link", ruim}, {"client_secret", "novo-1"}, {"esquecer", true}, {"ligado", true}}),
              (Json{{"ok", false}, {"erro", "link_voz_invalido"}}))
        << ruim;
  }
  EXPECT_EQ(cofre, (Json{{"lp_voz", LINK}}));
  EXPECT_TRUE(salvos.empty());
  EXPECT_TRUE(dados().logs.empty());
  // An empty link removes it; the same link again is stored and told again.
  lpx::livepix_salvar(Json{{"voz_link", "  "}});
  EXPECT_FALSE(cofre.contains("lp_voz"));
  EXPECT_EQ(lpx::livepix_voz_link(), "");
  lpx::livepix_salvar(Json{{"voz_link", LINK}});
  lpx::livepix_salvar(Json{{"voz_link", LINK}});
  EXPECT_EQ(mensagens_do_log(), (std::vector<std::string>{"Voz do LivePix desligada.", "Voz do LivePix ligada no overlay.",
                                                          "Voz do LivePix ligada no overlay."}));
  // A link stored some other way that the save would refuse is never handed out.
  cofre["lp_voz"] = "https://widget.livepix.gg/\"><script>";
  EXPECT_EQ(lpx::livepix_voz_link(), "");
  EXPECT_FALSE(lpx::livepix_snapshot(*config.ler())["voz"]);
}

TEST_F(LivePixPainel, IntervaloRegrasEChavesAntigas) {
  ajustes({{"modo_teste", true}, {"pausa_s", 3}, {"client_secret", "velho"}, {"outra", 1},
           {"regras", Json::parse(R"([{"valor":1,"nome":"um","extra":1},"x"])")}});
  lpx::livepix_salvar(Json::object());
  EXPECT_EQ(secao(), Json::parse(R"({"outra":1,"regras":[{"nome":"um","valor":1.0,"modo":"igual","ativa":true,
    "aviso":true,"acao":""}]})"));
  const std::pair<Json, Json> intervalos[] = {{2, 3}, {500, 120}, {"7", 7}, {4.5, 4.5}, {"abc", 4.5}, {nullptr, 4.5},
                                              {true, 4.5}};
  for (const auto& [v, guardado] : intervalos) {
    lpx::livepix_salvar(Json{{"intervalo_s", v}});
    EXPECT_EQ(secao()["intervalo_s"], guardado) << v;
    EXPECT_EQ(secao()["intervalo_s"].is_number_integer(), guardado.is_number_integer()) << v;
  }
  Json muitas = Json::array();
  for (int i = 0; i < 25; ++i) muitas.push_back(i == 3 ? Json("ruim") : Json{{"valor", i}});
  lpx::livepix_salvar(Json{{"regras", muitas}});
  EXPECT_EQ(secao()["regras"].size(), 19u);
  EXPECT_EQ(secao()["regras"].back()["valor"], 19.0);
}

TEST_F(LivePixPainel, LigarLiberaOBloqueioEAcorda) {
  struct Caso {
    Json ligado;
    bool estava;
    bool liberou, acordou;
    std::vector<std::string> log;
  };
  const std::vector<Caso> casos = {
      {true, false, true, true, {"LivePix ligado."}},
      {true, true, true, true, {}},
      {1, false, true, true, {"LivePix ligado."}},  // step 15 only: it was off
      {1, true, false, false, {}},
      {false, true, true, true, {"LivePix desligado."}},
  };
  for (const auto& c : casos) {
    ajustes({{"ligado", c.estava}});
    lpx::LP().zerar();
    lpx::LP().d.mudar([](lpx::DadosLivePix& d) {
      d.bloqueio = "bloqueado";
      d.primeira = false;
    });
    lpx::livepix_salvar(Json{{"ligado", c.ligado}});
    EXPECT_EQ(!dados().bloqueio.has_value(), c.liberou) << c.ligado << c.estava;
    EXPECT_EQ(lpx::LP().acordar.load(), c.acordou) << c.ligado << c.estava;
    EXPECT_EQ(mensagens_do_log(), c.log) << c.ligado << c.estava;
    EXPECT_EQ(secao()["ligado"], lpx::lp_verdadeiro(c.ligado));
  }
  // In error: the retry starts over with a first pass, and says so.
  ajustes({{"ligado", true}});
  lpx::LP().zerar();
  lpx::LP().d.mudar([](lpx::DadosLivePix& d) {
    d.estado = "erro";
    d.primeira = false;
    d.token = "t";
  });
  lpx::livepix_salvar(Json{{"ligado", true}});
  EXPECT_TRUE(dados().primeira);
  EXPECT_EQ(mensagens_do_log(), std::vector<std::string>{"Tentando conectar de novo (você clicou no botão)."});
  // Another client id forgets the token.
  EXPECT_TRUE(dados().token);
  lpx::livepix_salvar(Json{{"client_id", "outro"}});
  EXPECT_FALSE(dados().token);
}

TEST_F(LivePixPainel, PalavraLivePixNoConsole) {
  // On the loop, as the console runs it.
  auto cmd = [&](std::vector<std::string> args) {
    laco.postar([&, args] { lpx::cmd_livepix(*state, args); });
    girar(5);
  };
  cmd({"teste", "2,50", "Maria", "Clara"});
  ASSERT_EQ(painel.size(), 1u);
  EXPECT_EQ(painel[0]["nick"], "Maria Clara");
  EXPECT_EQ(painel[0]["valor"], 2.5);
  EXPECT_EQ(painel[0]["simulado"], true);
  EXPECT_EQ(painel[0]["msg"], "(simulação)");
  cmd({"TESTE"});
  ASSERT_EQ(painel.size(), 2u);
  EXPECT_EQ(painel[1]["nick"], "Teste");
  EXPECT_EQ(painel[1]["valor"], 2.0);
  for (const char* ruim : {"abc", "nan", "inf"}) cmd({"teste", ruim});
  EXPECT_EQ(painel.size(), 2u);
  EXPECT_EQ(impressas, std::vector<std::string>(3, "Use: livepix teste <valor em reais> [nome]"));
  impressas.clear();
  // "id" without a value shows the status.
  cmd({"id"});
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.back(), "LivePix: desligado | desligado  | 1 regra(s)");
  EXPECT_EQ(impressas, std::vector<std::string>{
                           "Comandos: livepix ligar | desligar | id <client_id> | segredo <client_secret> | teste <valor> [nome]"});
  cmd({"segredo", "abc-def-1", "ignorado"});
  EXPECT_EQ(cofre["client_secret"], "abc-def-1");
  EXPECT_EQ(console.back(), "LivePix: Client Secret salvo.");
  cmd({"ID", "meu-id"});
  EXPECT_EQ(secao()["client_id"], "meu-id");
  cmd({"on"});
  EXPECT_EQ(secao()["ligado"], true);
  // Already on and connected: nothing more in the LivePix log.
  lpx::LP().d.mudar([](lpx::DadosLivePix& d) { d.estado = "ok"; });
  const auto antes = dados().logs.size();
  cmd({"ligar"});
  EXPECT_EQ(dados().logs.size(), antes);
  cmd({"não"});
  EXPECT_EQ(secao()["ligado"], false);
}

}  // namespace
