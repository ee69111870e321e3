// Sending to several platforms against a fake sender (slow, throwing, partial): the admission
// table in its order, the repeat window, the pending limit, the bounded record list and the diary
// line that sums each send up.
#include <gtest/gtest.h>

#include "apoio_chat.hpp"
#include "nucleo/apoio_laco.hpp"
#include "nucleo/tarefas.hpp"

using teste::V;
using json = nlohmann::ordered_json;

namespace {

// The loop comes before the chat because the chat is built on the loop's clock. `chamadas` counts
// the sends that really reached the sender, which tells a swallowed repeat from a new send.
struct EnvioChat {
  enum class Modo { rapido, lento, lanca, parcial };
  teste::LacoManual l;
  teste::Chat t{json::object(), l.relogio};
  Modo modo = Modo::rapido;
  int chamadas = 0;
  bool como_bot = false;

  // With false the service is never registered, and the module has to refuse the send by itself.
  explicit EnvioChat(bool com_servico = true) {
    if (!com_servico) return;
    t.c.ctx->servicos.por<modulos::chat::ServicoStreamerbotEnviar>(
        "streamerbot_enviar", [this](std::vector<std::string> plats, std::string, bool bot) -> nucleo::awaitable<json> {
          ++chamadas;
          como_bot = bot;
          // Sleeps on the loop's manual time, so the send stays pending until the test advances
          // past 60 s.
          if (modo == Modo::lento) co_await nucleo::dormir(60);
          if (modo == Modo::lanca) throw std::runtime_error("o Streamer.bot caiu");
          json r = json::object();
          // Answers in the reverse of the order asked. The diary lists results in the order of the
          // answer, so its lines below name the platforms the other way round from the record's
          // `plats`.
          for (auto it = plats.rbegin(); it != plats.rend(); ++it) {
            if (modo == Modo::parcial && *it == "twitch")
              r[*it] = {{"ok", false}, {"erro", "sem resposta"}, {"via", "direto"}, {"codigo", "tempo"}};
            else
              r[*it] = {{"ok", true}, {"erro", ""}, {"via", *it == "tiktok" ? "ação" : "direto"}, {"codigo", ""}};
          }
          co_return r;
        });
  }
  // Sends start on the loop's thread of control, through `no_laco`. With a sender that does not
  // sleep, the record is already complete when this returns, which is why tests read it without
  // advancing the time.
  json enviar(const json& c) {
    json r;
    l.no_laco([&] { r = t->_api_enviar(c); });
    return r;
  }
  json enviar(const std::string& texto, std::vector<std::string> plats) {
    return enviar({{"texto", texto}, {"plataformas", plats}});
  }
};

}  // namespace

TEST(ChatEnvio, AdmissaoNaOrdem) {
  const std::string quinhentas(500, 'a');
  struct Caso {
    const char* nome;
    json pedido;
    bool servico;
    std::string erro;  // empty: accepted
  };
  // The null text comes with no platforms and no service and still gets the text message, so the
  // text is checked first. The pair of 500 and 501 letters fixes the limit as inclusive.
  const Caso casos[] = {
      {"só brancos", {{"texto", " \n\t "}, {"plataformas", {"kick"}}}, true, "Escreva a mensagem."},
      {"texto nulo, mesmo sem plataforma", {{"texto", nullptr}}, false, "Escreva a mensagem."},
      {"501 letras", {{"texto", quinhentas + "b"}, {"plataformas", {"kick"}}}, true,
       "Mensagem grande demais (máximo 500 letras)."},
      {"500 letras", {{"texto", quinhentas}, {"plataformas", {"kick"}}}, true, ""},
      {"plataformas em texto", {{"texto", "oi"}, {"plataformas", "kick"}}, true, "Escolha pelo menos uma plataforma."},
      {"só plataformas estranhas", {{"texto", "oi"}, {"plataformas", {"orkut"}}}, true,
       "Escolha pelo menos uma plataforma."},
      {"sem o módulo Streamer.bot", {{"texto", "oi"}, {"plataformas", {"kick"}}}, false,
       "O módulo Streamer.bot está desligado (ligue na aba Módulos)."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EnvioChat e(c.servico);
    const json r = e.enviar(c.pedido);
    if (c.erro.empty()) {
      EXPECT_EQ(r, json({{"ok", true}, {"id", 1}}));
    } else {
      EXPECT_EQ(r, json({{"ok", false}, {"erro", c.erro}}));
      // A refused request must leave no record, or its text could later pass for a sent one.
      EXPECT_TRUE(e.t->envios().empty());
    }
  }
}

TEST(ChatEnvio, RegistroRepetidoEPlataformasNaOrdem) {
  EnvioChat e;
  // One request for several clean-ups: the line break becomes a blank, the second kick and the
  // unknown platform are dropped, the rest take the module's own order, and the number 1 counts as
  // true for `como_bot`.
  json r = e.enviar({{"texto", "linha\num"}, {"plataformas", {"kick", "tiktok", "kick", "orkut"}}, {"como_bot", 1}});
  ASSERT_EQ(r, json({{"ok", true}, {"id", 1}}));
  EXPECT_TRUE(e.como_bot);
  json reg = e.t->envios()[0];
  EXPECT_EQ(reg["texto"], "linha um");
  EXPECT_EQ(reg["plats"], json::array({"tiktok", "kick"}));
  EXPECT_EQ(reg["pendente"], false);
  EXPECT_EQ(reg["t"], 1'700'000'000);
  // Within 3 s the same text to the same platforms is the same send; elsewhere it is a new one.
  e.l.avancar(2.5, 0.5);
  // The platforms come in another order and the text without its line break, so the comparison is
  // made on the cleaned request. The reply carries the first send's id.
  EXPECT_EQ(e.enviar("linha um", {"kick", "tiktok"}), json({{"ok", true}, {"id", 1}, {"repetido", true}}));
  EXPECT_EQ(e.enviar("linha um", {"kick"}), json({{"ok", true}, {"id", 2}}));
  // 2.5 + 0.5 makes exactly 3 s since the first send, and that is already outside the window. The
  // id is 3 because the send to kick alone took 2.
  e.l.avancar(0.5, 0.5);
  EXPECT_EQ(e.enviar("linha um", {"kick", "tiktok"}), json({{"ok", true}, {"id", 3}}));
  // Four accepted replies but three calls: the repeat never reached the sender.
  EXPECT_EQ(e.chamadas, 3);
  // The 3 s follow time as it passes, whatever the computer's clock is set to meanwhile.
  for (const double passo : {-3600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    // The step is part of the text so that the second round cannot match a send of the first.
    const std::string texto = "de novo " + std::to_string(passo);
    const json id = e.enviar(texto, {"kick"})["id"];
    e.l.relogio->acertar_parede(passo);
    e.l.avancar(2.5, 0.5);
    EXPECT_EQ(e.enviar(texto, {"kick"}), json({{"ok", true}, {"id", id}, {"repetido", true}}));
    e.l.avancar(0.5, 0.5);
    EXPECT_EQ(e.enviar(texto, {"kick"}), json({{"ok", true}, {"id", id.get<int>() + 1}}));
  }
  EXPECT_EQ(e.t->envios().back().count("tm"), 0u);  // the panel gets the moment only
  EXPECT_EQ(e.t.c.textos("CHAT")[0], "mensagem enviada para 2 plataforma(s) [kick: ok via direto, tiktok: ok via ação]");
  EXPECT_FALSE(e.t.c.linhas("CHAT")[0].problema);
}

TEST(ChatEnvio, PendentesERegistrosLimitados) {
  EnvioChat e;
  e.modo = EnvioChat::Modo::lento;
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(e.enviar("m" + std::to_string(i), {"kick"})["id"], i);
  // Even a repeat of a pending one is refused past six.
  EXPECT_EQ(e.enviar("m1", {"kick"}), json({{"ok", false}, {"erro", "Espere as mensagens anteriores saírem."}}));
  json envios = e.t->envios();
  ASSERT_EQ(envios.size(), 6u);
  EXPECT_EQ(envios[0]["pendente"], true);
  EXPECT_EQ(envios[0]["res"], json::object());
  // One second more than the slow sender's 60, so all six finish.
  e.l.avancar(61, 1);
  EXPECT_EQ(e.t->envios()[0]["pendente"], false);
}

TEST(ChatEnvio, TrezeEnviosGuardamDoze) {
  EnvioChat e;
  for (int i = 1; i <= 13; ++i) ASSERT_EQ(e.enviar("m" + std::to_string(i), {"kick"})["id"], i);
  const json envios = e.t->envios();  // the panel's last eight
  ASSERT_EQ(envios.size(), 8u);
  // Ids 6 to 13 are the last eight of thirteen, oldest first.
  EXPECT_EQ(envios[0]["id"], 6);
  // Twelve kept: the first send is gone, so its echo shows; the second's is still swallowed.
  EXPECT_TRUE(e.t->adicionar(teste::msg("kick", "m1")));
  // This send is outside the panel's eight but among the twelve kept, so the echo check uses the
  // full list.
  EXPECT_FALSE(e.t->adicionar(teste::msg("kick", "m2")));
}

TEST(ChatEnvio, FalhaInteiraEParcialNoDiario) {
  {
    EnvioChat e;
    e.modo = EnvioChat::Modo::lanca;
    ASSERT_EQ(e.enviar("oi", {"twitch", "tiktok"})["ok"], true);
    const json reg = e.t->envios()[0];
    // The card gets the reason; the failure's type reaches the diary alone.
    const json falha = {{"ok", false}, {"erro", "o Streamer.bot caiu"}, {"via", ""}};
    EXPECT_EQ(reg["res"], json({{"tiktok", falha}, {"twitch", falha}}));
    // One line for the exception, not marked as a problem, and then the summary, which is. A
    // thrown error fails every platform of the send with the same reason.
    ASSERT_EQ(e.t.c.linhas("CHAT").size(), 2u);
    EXPECT_EQ(e.t.c.textos("CHAT")[0], "o envio da mensagem falhou: runtime_error: o Streamer.bot caiu");
    EXPECT_FALSE(e.t.c.linhas("CHAT")[0].problema);
    EXPECT_EQ(e.t.c.textos("CHAT")[1],
              "mensagem enviada para 2 plataforma(s) [tiktok: FALHOU, twitch: FALHOU]; falhou em: tiktok, twitch");
    EXPECT_TRUE(e.t.c.linhas("CHAT")[1].problema);
  }
  {
    EnvioChat e;
    e.modo = EnvioChat::Modo::parcial;
    // `ok` means only that the send was accepted; twitch's failure shows in the record and in the
    // diary.
    ASSERT_EQ(e.enviar("oi", {"twitch", "tiktok"})["ok"], true);
    EXPECT_EQ(e.t.c.textos("CHAT")[0],
              "mensagem enviada para 2 plataforma(s) [twitch: FALHOU via direto, tiktok: ok via ação]; falhou em: twitch");
  }
}

TEST(ChatEnvio, EnviarTodosUsaAsLigadas) {
  EnvioChat e;
  json r;
  // No account has been reported yet, so there is nowhere to send, and no record is made.
  e.l.no_laco([&] { r = e.t->enviar_todos("oi"); });
  EXPECT_EQ(r, json({{"ok", false}, {"erro", "Nenhuma plataforma ligada."}}));
  EXPECT_TRUE(e.t->envios().empty());
  e.t->_ao_contas(V({"youtube", "kick"}));
  const auto* svc = e.t.c.ctx->servicos.achar<modulos::chat::ServicoEnviarTodos>("chat_enviar_todos");
  ASSERT_TRUE(svc);
  // Goes through the registered service this time, and the platforms are those just reported by
  // `_ao_contas`.
  e.l.no_laco([&] { r = (*svc)("oi"); });
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(e.t->envios()[0]["plats"], json::array({"youtube", "kick"}));
  EXPECT_EQ(e.t->resumo()["pode_enviar"], true);
}
