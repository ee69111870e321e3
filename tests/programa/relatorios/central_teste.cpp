// The calls to the maker's central service over TLS against a fake on 127.0.0.1: the anonymous
// report upload and its answers, the refusals that send nothing, the usage package (its size cut,
// its diary line only after a 2xx) and the chat sample it may carry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "pares/central_falsa.hpp"
#include "programa/relatorios/conta.hpp"
#include "programa/relatorios/relatos.hpp"
#include "programa/relatorios/telemetria.hpp"
#include "apoio/wine.hpp"

namespace {

namespace conta = programa::conta;
namespace tel = programa::telemetria;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const std::string ID = "0123456789abcdef0123456789abcdef";

class Central : public ::testing::Test {
 protected:
  apoio::PastaTemporaria pasta;
  pares::CentralFalsa central{pasta.caminho() / "certs"};
  conta::Conta c{{central.base(), central.ca()}};

  void TearDown() override {
    // The usage package's own threads end before the fake does.
    apoio::ate_que([&] { return tel::envios_em_andamento() == 0; }, 25ms);
  }
};

TEST_F(Central, RelatoAnonimoRespostasDaCentral) {
  const Json lote = Json::array({Json{{"ass", "a"}}, Json{{"ass", "b"}}});
  EXPECT_EQ(c.relatar_anonimo(ID, lote, "Linux 6", "2.0"), (Json{{"ok", true}, {"n", 2}}));
  auto pedidos = central.pedidos_de("/relato/anonimo");
  ASSERT_EQ(pedidos.size(), 1u);
  const Json corpo = Json::parse(pedidos[0].corpo);
  EXPECT_EQ(corpo, (Json{{"id", ID}, {"relatos", lote}, {"so", "Linux 6"}, {"versao", "2.0"}}));
  struct Caso {
    int status;
    Json corpo;
    std::string erro;
  };
  for (const Caso& k : {Caso{503, Json{{"erro", "manutencao"}}, "manutencao"}, Caso{200, Json{{"ok", false}}, "central_fora"},
                        Caso{500, Json{{"erro", std::string(60, 'x')}}, std::string(40, 'x')}}) {
    central.responder("/relato/anonimo", k.status, k.corpo);
    EXPECT_EQ(c.relatar_anonimo(ID, lote), (Json{{"ok", false}, {"erro", k.erro}})) << k.status;
  }
  // Refused before anything leaves: no service, plain http, an id that is not the installation's.
  const std::size_t antes = central.pedidos_de("/relato/anonimo").size();
  for (const auto& [base, id] : std::vector<std::pair<std::string, std::string>>{
           {"", ID}, {"http://127.0.0.1:1", ID}, {central.base(), "nao-e-id"}}) {
    conta::Conta outra({base, central.ca()});
    EXPECT_EQ(outra.relatar_anonimo(id, lote), (Json{{"ok", false}, {"erro", "sem_central"}})) << base << " " << id;
  }
  EXPECT_EQ(central.pedidos_de("/relato/anonimo").size(), antes);
  // Without the test authority the certificate is not trusted.
  conta::Conta sem_ca({central.base(), ""});
  EXPECT_EQ(sem_ca.relatar_anonimo(ID, lote)["erro"], "tls_recusado");
}

TEST_F(Central, SemIdentidadeOCardEOAvisoNaoSaem) {
  EXPECT_EQ(c.card_link("img", "previa", "Ana", "x"), (Json{{"ok", false}, {"erro", "sem_conta"}}));
  EXPECT_EQ(c.card_link("", "", "", "", true), (Json{{"ok", false}, {"erro", "sem_conta"}}));
  c._guardar_avisos(Json::array({Json{{"id", 3}, {"titulo", "Novo"}, {"texto", "Leia"}}, Json{{"id", 0}, {"titulo", "x"}, {"texto", "y"}}}));
  ASSERT_EQ(c.avisos().size(), 1u);
  EXPECT_EQ(c.aviso_lido(3), (Json{{"ok", false}, {"erro", "sem_conta"}}));
  EXPECT_TRUE(c.avisos().empty());
  EXPECT_TRUE(central.pedidos_de("/card/publicar").empty());
  EXPECT_TRUE(central.pedidos_de("/conta/aviso").empty());
}

TEST_F(Central, PedidoQueNaoRespondeEsgotaOTempo) {
  central.pendurar(true);
  const auto r = conta::pedido_central({central.base(), central.ca()}, "/relato/anonimo", Json::object(), 0.5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.corpo.value("erro", ""), "tempo_esgotado") << r.corpo.dump();
}

TEST_F(Central, PacoteDeUsoGrandeLevaSo40DoChat) {
  Json cfg = Json{{"uso_chat", true}};
  Json chat = Json::array();
  for (int i = 0; i < 150; ++i) {
    std::string x(1, static_cast<char>('a' + i % 26));
    for (int k = 0; k < 190; ++k) x += "\xE2\x82\xAC";  // "€": 3 bytes, past 60,000 in all
    chat.push_back(Json{{"p", "tiktok"}, {"x", x}});
  }
  const Json info{{"versao", "2.0"}, {"minecraft", "java"}, {"mc_versao", "1.21"}, {"modo", "chunks"},
                  {"plataformas", Json::array({"tiktok"})}, {"problemas", Json{{"EXCECAO", 2}}}};
  const Json resumo{{"duracao", 3600}, {"pico", 5}, {"seguidores", 1}, {"presentes", 2}, {"moedas", 3}, {"doacoes", 0},
                    {"acoes", Json::array({Json{{"nome", "Chuva"}, {"vezes", 4}}})}};
  EXPECT_FALSE(tel::montar(resumo, info, cfg, Json()).contains("chat"));
  const Json pacote = tel::montar(resumo, info, cfg, chat);
  ASSERT_EQ(pacote["chat"].size(), 150u);
  ASSERT_GT(pacote.dump().size(), tel::CORPO_MAXIMO);
  EXPECT_EQ(pacote["id"], cfg["uso_id"]);
  EXPECT_EQ(tel::garantir_id(cfg), cfg["uso_id"].get<std::string>());  // kept, not made again
  std::mutex m;
  std::vector<std::string> linhas;
  auto log = [&](std::string_view t) {
    std::lock_guard g(m);
    linhas.emplace_back(t);
  };
  EXPECT_FALSE(tel::enviar({"http://127.0.0.1:1", central.ca()}, pacote, log));
  ASSERT_TRUE(tel::enviar({central.base() + "/", central.ca()}, pacote, log));
  ASSERT_TRUE(central.esperar("/uso", 1, 60s));
  const auto pedidos = central.pedidos_de("/uso");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_LE(pedidos[0].corpo.size(), tel::CORPO_MAXIMO);
  const Json recebido = Json::parse(pedidos[0].corpo);
  EXPECT_EQ(recebido["chat"].size(), tel::CHAT_SE_GRANDE);
  EXPECT_EQ(recebido["chat"][0], pacote["chat"][0]);
  EXPECT_EQ(recebido["id"], pacote["id"]);
  apoio::ate_que([&] { return tel::envios_em_andamento() == 0; }, 25ms);
  {
    std::lock_guard g(m);
    EXPECT_EQ(linhas, std::vector<std::string>{"dados de uso da live enviados"});
  }
  // A refused package is silent.
  central.responder("/uso", 500, Json());
  ASSERT_TRUE(tel::enviar({central.base(), central.ca()}, pacote, log));
  ASSERT_TRUE(central.esperar("/uso", 2, 60s));
  apoio::ate_que([&] { return tel::envios_em_andamento() == 0; }, 25ms);
  std::lock_guard g(m);
  EXPECT_EQ(linhas.size(), 1u);
}

TEST(AmostraDoChat, MensagensLimpasSemQuemEscreveu) {
  const Json msgs = Json::array({
      Json{{"p", "tiktok"}, {"u", "ana_01"}, {"n", "Ana"}, {"x", "oi Ana, manda em ana@x.com ou https://x.com/a 11987654321"}, {"t", 2000}},
      Json{{"p", "twitch"}, {"u", "bia"}, {"n", "Bia"}, {"x", "@ana_01   olha\n isso"}, {"t", 3000}},
      Json{{"p", "tiktok"}, {"u", "velho"}, {"x", "antes da live"}, {"t", 500}},
      Json{{"p", "tiktok"}, {"u", "teste"}, {"x", "linha de teste"}, {"t", 2500}, {"teste", true}},
      Json{{"p", "voce"}, {"x", "eu mesmo"}, {"t", 2600}},
  });
  const Json a = tel::amostra_chat(msgs, 1000);
  ASSERT_TRUE(a.is_array());
  ASSERT_EQ(a.size(), 2u) << a.dump();
  for (const auto& item : a) {
    EXPECT_EQ(item.size(), 2u);
    const std::string x = item["x"];
    EXPECT_EQ(x.find("Ana"), std::string::npos) << x;
    EXPECT_EQ(x.find("ana_01"), std::string::npos) << x;
    EXPECT_EQ(x.find("ana@x.com"), std::string::npos) << x;
    EXPECT_EQ(x.find("https://"), std::string::npos) << x;
    EXPECT_EQ(x.find("987654321"), std::string::npos) << x;
  }
  EXPECT_EQ(tel::limpar_mensagem("fala   Zeca\tbeleza", Json::array({"zeca"})), "fala [nome] beleza");
  // The streamer's own names leave the sample too.
  programa::relatos::definir_nomes(Json::array({"Zephyrine"}));
  const Json com_ela = tel::amostra_chat(Json::array({Json{{"p", "tiktok"}, {"u", "bia"}, {"x", "vai zephyrine!"}, {"t", 2000}}}), 1000);
  programa::relatos::definir_nomes(Json());
  ASSERT_EQ(com_ela.size(), 1u) << com_ela.dump();
  EXPECT_EQ(com_ela[0]["x"], "vai [nome]!");
  EXPECT_EQ(tel::limpar_mensagem(std::string(300, 'a')).size(), tel::MAX_TEXTO);
}

}  // namespace
