// Sending: the route of one line and its fallback, the lines of a message with their spacing and
// pending pairs, the automatic clock with its retries, manual and test sends.
#include <gtest/gtest.h>

#include "apoio_sb.hpp"
#include "nucleo/texto.hpp"

namespace {

using namespace teste;
using json = nlohmann::ordered_json;

struct Envio : ModuloSB {
  std::pair<sb::Resultado, std::string> mandar(const std::string& plat) {
    std::pair<sb::Resultado, std::string> out;
    auto t = rodar([&]() -> nucleo::awaitable<void> {
      // Fixed arguments instead of the module's accessors, so the choice of route is tested apart
      // from the settings. The last test result in m->teste and the skip deadlines still take
      // part.
      out = co_await m->_mandar("127.0.0.1", 8080, "", "Mensagem do painel", true, plat, "oi");
    });
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(t.terminou());
    return out;
  }
  json msg(std::vector<std::string> linhas, std::vector<std::string> plats, json extra = json::object()) {
    json j = {{"nome", "Aviso"}, {"linhas", linhas}, {"plataformas", plats}, {"entre_linhas_s", 4},
              {"so_ao_vivo", false}};
    // Keys in extra replace the defaults above, so a test can write just what differs, such as
    // so_ao_vivo or intervalo_min.
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
  }
  bool disparar(const std::string& id, const std::string& origem = "automatico") {
    // The send is marked before the dispatch, and the dispatch closes the mark: enviando is back
    // to 0 when it ends.
    lm.no_laco([&] { m->agenda.marcar_envio(*m->_achar(id)); });
    auto t = rodar([this, id, origem]() -> nucleo::awaitable<void> { co_await m->_disparar(id, origem); });
    EXPECT_TRUE(t.terminou());
    // ultimo stays 0 after a failed dispatch, so this tells success as long as the message has had
    // no earlier one. Once stamped, it would also be true after a later failure.
    return m->agenda.de(*m->_achar(id)).ultimo > 0;
  }
};

TEST_F(Envio, RotaDeUmaLinhaNasSeteLinhasDaTabela) {
  // TikTok: only the action, with the three arguments the imported action reads.
  auto r = mandar("tiktok");
  EXPECT_EQ(r.second, "ação");
  ASSERT_EQ(rede.chamadas.size(), 1u);
  EXPECT_EQ(rede.chamadas[0].via, "acao");
  EXPECT_EQ(rede.chamadas[0].args, (json{{"message", "oi"}, {"plataforma", "tiktok"}, {"usarBot", true}}));

  // The last test found no password and the action: straight to the action, no deadline set.
  m->teste = json{{"estado", "ok"}, {"autenticacao", false}, {"acao_existe", true}};
  // The recorded calls are cleared between the parts of this test so that each summary holds one
  // case; the skip deadlines and m->teste carry over.
  rede.chamadas.clear();
  EXPECT_EQ(mandar("twitch").second, "ação");
  EXPECT_EQ(rede.resumo(), std::vector<std::string>{"acao twitch oi @0"});
  EXPECT_TRUE(m->_pular_direto_ate.empty());
  m->teste = json{{"estado", "ok"}, {"autenticacao", true}, {"acao_existe", true}};

  // Direct ok, and a direct failure of another code: no action.
  rede.chamadas.clear();
  EXPECT_EQ(mandar("twitch").second, "direto");
  // "offline" ends the send on the direct route. The summary shows one chat call per send and no
  // action call, unlike the codes "sem_senha_ws" and "acao" further down, which do fall back.
  rede.chat["twitch"] = {falha("offline", "não consegui conectar")};
  r = mandar("twitch");
  EXPECT_EQ(r.second, "direto");
  EXPECT_EQ(r.first.codigo, "offline");
  EXPECT_EQ(rede.resumo(), (std::vector<std::string>{"chat twitch oi @0", "chat twitch oi @0"}));

  // No WebSocket password: the action delivers, and YouTube skips the direct try for 300 s.
  rede.chamadas.clear();
  rede.chat["youtube"] = {falha("sem_senha_ws", "sem senha")};
  r = mandar("youtube");
  EXPECT_TRUE(r.first.ok);
  EXPECT_EQ(r.second, "ação");
  // The edge of the skip: at 299 s the send makes a single action call, and one second later, at
  // exactly 300, the direct route is open again. The three entries are the refused chat and its
  // fallback at 0, then the action alone at 299.
  lm.avancar(299);
  mandar("youtube");
  EXPECT_EQ(rede.resumo(), (std::vector<std::string>{"chat youtube oi @0", "acao youtube oi @0", "acao youtube oi @299"}));
  lm.avancar(1);
  rede.chat["youtube"] = {sb::Resultado{}};
  mandar("youtube");
  EXPECT_EQ(rede.chamadas.back().via, "chat") << "300 s later the direct send is tried again";
  // Twitch has its own deadline.
  rede.chamadas.clear();
  rede.chat["twitch"] = {sb::Resultado{}};
  mandar("twitch");
  EXPECT_EQ(rede.chamadas[0].via, "chat");

  // Both routes fail: both errors, the action's code, cut at 300.
  rede.chamadas.clear();
  // The code "acao" from the direct route lets the fallback run, but unlike a missing password it
  // sets no skip, as the last check on kick shows.
  rede.chat["kick"] = {falha("acao", "A")};
  // With the 22 letters of "direto: A; pela ação: " the joined error would have 422, so the cut at
  // 300 really applies.
  rede.acao["kick"] = {falha("tempo", std::string(400, 'B'))};
  r = mandar("kick");
  EXPECT_FALSE(r.first.ok);
  EXPECT_EQ(r.second, "ação");
  EXPECT_EQ(r.first.codigo, "tempo");
  EXPECT_EQ(r.first.erro, nucleo::cortar("direto: A; pela ação: " + std::string(400, 'B'), 300));
  EXPECT_EQ(m->_pular_direto_ate.count("kick"), 0u);
}

TEST_F(Envio, DisparoEspacaPlataformasELinhas) {
  const std::string id = nova(msg({"L1", "L2"}, {"tiktok", "youtube"}));
  EXPECT_TRUE(disparar(id));
  // Both platforms get a line at the same moment. The next line waits 15 s although the message
  // asks for 4: with TikTok among the targets the longer pause holds. Compare the Kick-only resend
  // in the next test, which keeps the 4 s.
  EXPECT_EQ(rede.resumo(), (std::vector<std::string>{"acao tiktok L1 @0", "chat youtube L1 @0", "acao tiktok L2 @15",
                                                     "chat youtube L2 @15"}));
  const auto& rt = m->agenda.de(*m->_achar(id));
  EXPECT_EQ(rt.enviando, 0);
  EXPECT_EQ(rt.falhas, 0);
  // Two lines on two platforms make four records, one per pair and not one per message.
  EXPECT_EQ(m->envios.size(), 4u);
  EXPECT_EQ(t.textos("STREAMERBOT").front(), "enviou 'Aviso' [tiktok, ação]: L1");
}

TEST_F(Envio, PlataformaQueFalhaFicaDevendoSoOsSeusPares) {
  const std::string id = nova(msg({"L1", "L2", "L3"}, {"tiktok", "kick"}));
  rede.chat["kick"] = {falha("acao", "recusou")};
  // Both routes have to refuse for the pair to fail, since a direct failure with the code "acao"
  // falls back to the action.
  rede.acao["kick"] = {falha("acao", "sem ação"), sb::Resultado{}};
  // False even though TikTok received its three lines: one failing platform keeps the dispatch
  // from counting as sent.
  EXPECT_FALSE(disparar(id));
  EXPECT_EQ(rede.resumo(), (std::vector<std::string>{"acao tiktok L1 @0", "chat kick L1 @0", "acao kick L1 @0",
                                                     "acao tiktok L2 @15", "acao tiktok L3 @30"}));
  auto& rt = m->agenda.de(*m->_achar(id));
  // Kick is dropped for the rest of this dispatch after L1 fails, so L2 and L3 join the debt
  // without being tried.
  ASSERT_EQ(rt.retomar.size(), 3u);
  for (const auto& p : rt.retomar) EXPECT_EQ(p.plataforma, "kick");
  // Counted once for the dispatch, not once for each of the three owed pairs.
  EXPECT_EQ(m->falhas_seguidas, 1);
  EXPECT_EQ(t.console_().back(), "Streamer.bot: não consegui enviar 'Aviso': direto: recusou; pela ação: sem ação");

  // The next automatic dispatch owes only Kick's three lines, with the pauses between them.
  rede.chamadas.clear();
  rede.chat["kick"] = {sb::Resultado{}};
  // Restarts the zero of the @ times, so the summary below counts from the second dispatch.
  rede.t0 = nucleo::relogio().monotonico();
  EXPECT_TRUE(disparar(id));
  EXPECT_EQ(rede.resumo(), (std::vector<std::string>{"chat kick L1 @0", "chat kick L2 @4", "chat kick L3 @8"}));
  EXPECT_TRUE(m->agenda.de(*m->_achar(id)).retomar.empty());
  EXPECT_EQ(m->falhas_seguidas, 0);
}

TEST_F(Envio, ErroGlobalParaTudoSemPausa) {
  const std::string id = nova(msg({"L1", "L2", "L3"}, {"tiktok", "kick"}));
  // "offline" concerns the connection and not one platform, so Kick isn't tried either. The 2
  // platforms by 3 lines all become debt, the failed pair included: 6.
  rede.acao["tiktok"] = {falha("offline", "caiu")};
  EXPECT_FALSE(disparar(id));
  EXPECT_EQ(rede.resumo(), std::vector<std::string>{"acao tiktok L1 @0"});
  EXPECT_EQ(m->agenda.de(*m->_achar(id)).retomar.size(), 6u);
  EXPECT_LT(nucleo::relogio().monotonico() - rede.t0, 1.0) << "no pause after a stop";
}

TEST_F(Envio, RelogioTentaDeNovoEm60E60DepoisNoIntervalo) {
  const std::string id = nova(msg({"L1", "L2"}, {"kick"}, {{"intervalo_min", 10}, {"primeiro_min", 0}}));
  // The single failure at the end of the script answers each later try of L2, which gives the
  // three failures in a row this test needs.
  rede.chat["kick"] = {sb::Resultado{}, falha("offline", "caiu")};  // L1 goes, then nothing
  auto vigia = lm.iniciar([this]() -> nucleo::awaitable<void> { co_await m->vigia(); });
  lm.avancar(6);
  // The first send comes at the clock's first step because primeiro_min is 0; L2 follows 4 s
  // later, the message's own pause.
  ASSERT_EQ(rede.resumo(), (std::vector<std::string>{"chat kick L1 @1", "chat kick L2 @5"}));
  EXPECT_EQ(m->agenda.de(*m->_achar(id)).retomar.size(), 1u) << "L2 owed";
  lm.avancar(60);
  ASSERT_EQ(rede.chamadas.size(), 3u);
  EXPECT_EQ(rede.chamadas[2].texto, "L2") << "the owed pair only";
  EXPECT_NEAR(rede.chamadas[2].t - rede.chamadas[1].t, 60, 1);
  lm.avancar(60);
  ASSERT_EQ(rede.chamadas.size(), 4u);
  EXPECT_EQ(rede.chamadas[3].texto, "L2");
  EXPECT_NEAR(rede.chamadas[3].t - rede.chamadas[2].t, 60, 1);
  auto& rt = m->agenda.de(*m->_achar(id));
  // The failures fall at about 5, 65 and 125 s. The first two each leave a retry 60 s later; the
  // third gives up the debt and goes back to the interval.
  EXPECT_EQ(rt.falhas, 3);
  EXPECT_TRUE(rt.retomar.empty()) << "dropped at the third failure in a row";
  // The clock is now at 126 s and the next send is due near 725 (125 + 600). This step stops at
  // 716, just short of it, and the 15 s after it cross it.
  lm.avancar(590);
  EXPECT_EQ(rede.chamadas.size(), 4u) << "then the normal interval";
  lm.avancar(15);
  ASSERT_EQ(rede.chamadas.size(), 5u);
  EXPECT_EQ(rede.chamadas[4].texto, "L1") << "chosen afresh";
  EXPECT_NEAR(rede.chamadas[4].t - rede.chamadas[3].t, 600, 1);
  // One console line at the first failure, one diary problem line at the third.
  int console = 0;
  for (const auto& l : t.console_()) console += l.rfind("Streamer.bot: não consegui enviar", 0) == 0;
  EXPECT_EQ(console, 1);
  std::vector<std::string> problemas;
  for (const auto& l : t.linhas("STREAMERBOT"))
    if (l.problema) problemas.push_back(l.msg);
  EXPECT_EQ(problemas, std::vector<std::string>{"o Streamer.bot não está respondendo (3 falhas seguidas; último erro: "
                                                "caiu). As mensagens automáticas continuam tentando no intervalo normal."});
  // The watcher is still running, so it is cancelled, and the loop is run so that it can unwind
  // before the fixture goes away.
  vigia.cancelar();
  lm.laco.rodar_pendentes();
}

TEST_F(Envio, RelogioParadoSemLigarOuSemIniciarESoAoVivo) {
  const std::string a = nova(msg({"A"}, {"tiktok"}, {{"intervalo_min", 1}}));
  const std::string b = nova(msg({"B"}, {"kick"}, {{"intervalo_min", 1}, {"so_ao_vivo", true}}));
  // While the run hasn't started the countdown doesn't move: after 30 s message a still has its
  // full 60.
  iniciado = false;
  auto vigia = lm.iniciar([this]() -> nucleo::awaitable<void> { co_await m->vigia(); });
  lm.avancar(30);
  EXPECT_EQ(m->agenda.proxima_em(*m->_achar(a)), 60);
  iniciado = true;
  lm.avancar(30);
  EXPECT_EQ(m->agenda.proxima_em(*m->_achar(a)), 30);
  EXPECT_EQ(m->agenda.proxima_em(*m->_achar(b)), 60) << "no live: stands still";
  json st;
  lm.no_laco([&] { st = *m->estado(); });
  EXPECT_EQ(st["msgs"][0]["pausa"], "");
  EXPECT_EQ(st["msgs"][1]["pausa"], "fora_da_live");
  t.vivo = true;
  // a had 30 s left and goes out at 90. b kept its 60 s until the live began at 60, so it goes out
  // at 120, before a's second turn at 150.
  lm.avancar(30);
  EXPECT_EQ(rede.resumo(), std::vector<std::string>{"acao tiktok A @90"});
  lm.avancar(30);
  EXPECT_EQ(rede.resumo().back(), "chat kick B @120");
  vigia.cancelar();
  lm.laco.rodar_pendentes();
}

TEST_F(Envio, CancelarNoMeioDoEnvioFechaAConta) {
  const std::string id = nova(msg({"L1", "L2"}, {"tiktok"}));
  lm.no_laco([&] { m->agenda.marcar_envio(*m->_achar(id)); });
  auto tarefa = lm.iniciar([this, id]() -> nucleo::awaitable<void> { co_await m->_disparar(id, "automatico"); });
  lm.avancar(2);  // L1 went; the pause before L2 is under way
  ASSERT_EQ(rede.chamadas.size(), 1u);
  // Checked halfway so that the 0 after the cancel means something: the count was open and the
  // cancellation closed it.
  EXPECT_EQ(m->agenda.de(*m->_achar(id)).enviando, 1);
  tarefa.cancelar();
  lm.laco.rodar_pendentes();
  EXPECT_TRUE(tarefa.terminou());
  EXPECT_EQ(m->agenda.de(*m->_achar(id)).enviando, 0);
  // The send lock must be given back on cancellation too, or the next dispatch would find it held.
  EXPECT_FALSE(m->_trava_envio().travada());
}

TEST_F(Envio, ManualNaoMexeNoRelogioNemDeixaDivida) {
  const std::string id = nova(msg({"L1"}, {"kick"}, {{"intervalo_min", 5}}));
  rede.chat["kick"] = {falha("acao", "x")};
  rede.acao["kick"] = {falha("acao", "y")};
  // Marking a send on Kick right now makes the manual one wait. Without that wait it could finish
  // before the check that enviando is 1.
  lm.no_laco([&] { m->_ultimo_mono["kick"] = nucleo::relogio().monotonico(); });  // 3 s of spacing
  EXPECT_EQ(pedir("enviar", {{"id", id}}), (json{{"ok", true}}));
  EXPECT_EQ(m->agenda.de(*m->_achar(id)).enviando, 1) << "answered at once; the send is under way";
  lm.avancar(4);
  const auto& rt = m->agenda.de(*m->_achar(id));
  EXPECT_EQ(rt.enviando, 0);
  EXPECT_EQ(rt.falhas, 0);
  EXPECT_TRUE(rt.retomar.empty());
  // The module's own run of failures does count a manual failure; the message's falhas and retomar
  // do not.
  EXPECT_EQ(m->falhas_seguidas, 1);
  // Still the full 5 minutes: a manual send doesn't restart the countdown, and the watcher that
  // would move it isn't running here.
  EXPECT_EQ(m->agenda.proxima_em(*m->_achar(id)), 300);
}

TEST_F(Envio, EnvioManualPorPlataformaNaOrdemEmQueTerminam) {
  lm.no_laco([&] {
    m->_ultimo_mono["tiktok"] = nucleo::relogio().monotonico() - 2;  // waits 1 s more
  });
  json r;
  auto tarefa = rodar([&]() -> nucleo::awaitable<void> {
    // "TikTok" is a separate, unknown name here, because this call compares platform names
    // exactly. The testar_envio request below accepts the same spelling.
    std::vector<std::string> plats = {"tiktok", "twitch", "TikTok"};
    std::string texto = "  oi\n  chat ";
    r = co_await m->enviar_manual(plats, texto, false);
  });
  ASSERT_TRUE(tarefa.terminou());
  // ordered_json keeps keys in insertion order, so the order of the keys is the order in which the
  // platforms finished.
  std::vector<std::string> ordem;
  for (auto it = r.begin(); it != r.end(); ++it) ordem.push_back(it.key());
  ASSERT_EQ(ordem.size(), 3u);
  EXPECT_EQ(ordem.back(), "tiktok") << "the one that waited for its spacing finished last";
  EXPECT_EQ(r["TikTok"], (json{{"ok", false}, {"erro", "plataforma desconhecida"}, {"via", ""}}));
  EXPECT_EQ(r["twitch"], (json{{"ok", true}, {"erro", ""}, {"via", "direto"}, {"codigo", ""}}));
  // The line break and the repeated spaces become one space before the text is sent, and both
  // platforms receive the same cleaned text.
  EXPECT_EQ(rede.resumo(), (std::vector<std::string>{"chat twitch oi chat @0", "acao tiktok oi chat @1"}));
  EXPECT_EQ(rede.chamadas[1].args["usarBot"], false);
  EXPECT_EQ(m->envios.back()["nome"], "Chat");

  // Limits and empty texts, per platform.
  tarefa = rodar([&]() -> nucleo::awaitable<void> {
    std::vector<std::string> plats = {"tiktok", "youtube"};
    // One letter over TikTok's 150 and under YouTube's 200, so the same call is refused for one
    // platform and goes out on the other.
    std::string texto(151, 'a');
    r = co_await m->enviar_manual(plats, texto, true);
  });
  EXPECT_EQ(r["tiktok"]["erro"], "passa do limite do TikTok (151 de 150 letras)");
  EXPECT_EQ(r["youtube"]["ok"], true);
  tarefa = rodar([&]() -> nucleo::awaitable<void> {
    std::vector<std::string> plats = {"kick"};
    // Spaces, a tab and a control character: not empty as a string, but nothing is left after the
    // cleaning.
    std::string texto = " \t\x01 ";
    r = co_await m->enviar_manual(plats, texto, true);
  });
  EXPECT_EQ(r["kick"]["erro"], "mensagem vazia");
  tarefa = rodar([&]() -> nucleo::awaitable<void> {
    std::vector<std::string> nenhuma;
    std::string texto = "oi";
    r = co_await m->enviar_manual(nenhuma, texto, true);
  });
  EXPECT_EQ(r, json::object());
}

// Several panel sends to one platform at once go out one at a time, each after the platform's
// spacing since the one before; another platform does not wait for them.
TEST_F(Envio, RajadaManualNumaPlataformaSaiEspacada) {
  // Each send is its own task, started before any time passes, so they compete for the platform's
  // turn as several panel requests would.
  std::vector<nucleo::Tarefa> tarefas;
  for (const char* texto : {"um", "dois", "tres"})
    tarefas.push_back(lm.iniciar([this, texto]() -> nucleo::awaitable<void> {
      std::vector<std::string> plats = {"tiktok"};
      co_await m->enviar_manual(plats, texto, false);
    }));
  tarefas.push_back(lm.iniciar([this]() -> nucleo::awaitable<void> {
    std::vector<std::string> plats = {"twitch"};
    co_await m->enviar_manual(plats, "oi", false);
  }));
  // 40 steps of 0.25 s make 10 s, enough for the third TikTok send at 6 s (two waits of 3 s).
  for (int i = 0; i < 40; ++i) lm.avancar(0.25);
  for (const auto& t : tarefas) EXPECT_TRUE(t.terminou());
  EXPECT_EQ(rede.resumo(), (std::vector<std::string>{"acao tiktok um @0", "chat twitch oi @0", "acao tiktok dois @3",
                                                     "acao tiktok tres @6"}));
}

TEST_F(Envio, TesteDeEnvioPeloPedido) {
  EXPECT_EQ(pedir("testar_envio", {{"plataforma", "instagram"}}), (json{{"ok", false}, {"erro", "Plataforma desconhecida."}}));
  // The last TikTok send was 5 s ago and the test goes out at 10: a test send keeps 15 s of
  // distance, where a manual one keeps 3.
  lm.no_laco([&] { m->_ultimo_mono["tiktok"] = nucleo::relogio().monotonico() - 5; });
  rede.acao["tiktok"] = {falha("acao", "não existe")};
  EXPECT_EQ(pedir("testar_envio", {{"plataforma", "TikTok"}}), (json{{"ok", true}}));
  // The second request gets the same answer but starts nothing; the summary below holds one call.
  EXPECT_EQ(pedir("testar_envio", {{"plataforma", "tiktok"}}), (json{{"ok", true}})) << "one test at a time";
  lm.avancar(11);
  EXPECT_EQ(rede.resumo(), std::vector<std::string>{std::string("acao tiktok ") + sbm::TEXTO_TESTE + " @10"});
  EXPECT_TRUE(m->_testando_envio.empty());
  const json& et = m->envio_teste["tiktok"];
  EXPECT_EQ(et["ok"], false);
  EXPECT_EQ(et["via"], "ação");
  EXPECT_EQ(et["erro"], "não existe");
  EXPECT_EQ(m->envios.back()["nome"], "Teste");
  const auto l = t.linhas("STREAMERBOT").back();
  EXPECT_EQ(l.msg, "teste de envio [tiktok, ação]: não existe");
  EXPECT_TRUE(l.problema);
}

}  // namespace
