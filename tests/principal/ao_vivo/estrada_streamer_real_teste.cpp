// The whole road as a streamer on Windows meets it, with the real program (on Linux the same):
// a data folder whose name has accents, as a Windows user's folder often has; a viewer's comment
// that becomes a block in the game; a gift that runs its action; the panel on 127.0.0.1; and the
// console's "sair", which ends the program with the diary's closing lines.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The first command from `desde` on that holds `trecho`, waiting up to `limite`.
std::optional<std::string> comando_com(pares::ModJogo& jogo, const std::string& trecho, std::size_t desde,
                                       std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    auto cs = jogo.textos();
    for (std::size_t i = desde; i < cs.size(); ++i)
      if (cs[i].find(trecho) != std::string::npos) return cs[i];
    if (std::chrono::steady_clock::now() > fim) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

TEST(EstradaReal, PastaComAcentosComentarioPresentePainelESair) {
  const int porta = pares::porta_livre();
  teste::OpcoesProgramaReal op;
  op.subpasta_dados = "Configura\xC3\xA7\xC3\xB5" "es do Jo\xC3\xA3o";
  op.extra = Json{{"iniciar_ao_abrir", true}, {"painel_modo", "janela"}, {"painel_porta", porta}};
  op.acoes = "[Rosa]\nsay rosa de {nickname}\n";
  op.jogo_padrao = pares::ModJogo::ok("1");
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();

  // A comment naming a block becomes its fill in the game.
  std::size_t desde = t.jogo.textos().size();
  ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"nickname", "Nick_ana"}, {"comment", "pedra"},
                                          {"followRole", 1}}));
  auto fill = comando_com(t.jogo, "minecraft:stone ", desde, 60s);
  ASSERT_TRUE(fill) << t.contexto();
  EXPECT_NE(fill->find(" run fill "), std::string::npos) << *fill;

  // A gift runs its action.
  desde = t.jogo.textos().size();
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "bia"}, {"nickname", "Nick_bia"}, {"giftName", "Rosa"},
                                          {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                          {"diamondCount", 1}, {"msgId", 7}}));
  EXPECT_TRUE(comando_com(t.jogo, "say rosa de Nick_bia", desde, 60s)) << t.contexto();

  // The panel answers on 127.0.0.1.
  teste::Resposta r = teste::bruto(porta, teste::pedido("GET", "/"));
  EXPECT_EQ(r.status, 200) << t.contexto();
  EXPECT_NE(r.corpo.find("<html"), std::string::npos);

  // "sair" ends it; the diary in the accented folder closes the session.
  t.p->escrever("sair\n");
  auto st = t.p->esperar(60s);
  ASSERT_TRUE(st.has_value()) << t.contexto();
  EXPECT_EQ(*st, 0) << t.contexto();
  const std::string diario = nucleo::ler_bytes(t.pasta_dados / "registro.txt");
  EXPECT_NE(diario.find("SESSÃO INICIADA"), std::string::npos) << diario;
  EXPECT_NE(diario.find("RESUMO FINAL"), std::string::npos) << diario;
  EXPECT_NE(diario.find("== FIM DA SESSÃO =="), std::string::npos) << diario;
  EXPECT_TRUE(std::filesystem::exists(t.pasta_dados / "config.json"));
}

}  // namespace
