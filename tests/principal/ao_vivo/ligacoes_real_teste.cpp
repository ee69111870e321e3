// The real program's links to the companions of this computer when they go away and come back:
// TikFinity and Streamer.bot tried again every half second while they refuse (their reconnection
// on the program's clock, which the test moves), the game's state on the panel following the
// commands' own outcomes, and a gift streak whose end TikFinity never sent closed at its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apoio/processo.hpp"
#include "apoio/wine.hpp"
#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "pares/tikfinity_falso.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

int vezes_na_saida(const apoio::Processo& p, const std::string& trecho) {
  const std::string s = p.saida();
  int n = 0;
  for (auto i = s.find(trecho); i != std::string::npos; i = s.find(trecho, i + 1)) ++n;
  return n;
}

// The panel's snapshot, or null while it does not answer.
Json estado_no_painel(int porta) {
  const Json f = Json::parse(teste::bruto(porta, teste::pedido("GET", "/api/estado")).corpo, nullptr, false);
  return f.is_object() ? f : Json();
}

std::string minecraft_no_painel(int porta) {
  const Json f = estado_no_painel(porta);
  if (!f.is_object() || !f.contains("status") || !f["status"].is_object()) return "";
  return f["status"].value("minecraft", "");
}

// Polls the game's state on the panel until it is `quero` (a minute of real time bounds a test gone
// wrong); true when it was seen.
bool minecraft_fica(int porta, const std::string& quero) {
  return teste::esperar_que([&] { return minecraft_no_painel(porta) == quero; }, 60s);
}

std::size_t comandos_com(pares::ModJogo& jogo, const std::string& trecho) {
  std::size_t n = 0;
  for (const auto& c : jogo.textos()) n += c.find(trecho) != std::string::npos;
  return n;
}

// Lets `segundos` of the program's clock pass: its clock is the real one plus the jumps, so the
// jumps fill what real time does not; each jump of up to a second waits (a second at most) for the
// attempt it would bring, counted by `tentativas`. Returns the seconds of the program's clock. A
// pause armed after a jump starts from the jump's end: `passo` under a pace counts each attempt.
template <class Contagem>
double passar_contando(apoio::SaltosDoRelogio& saltos, double segundos, Contagem tentativas, double passo_max = 1.0) {
  const auto inicio = std::chrono::steady_clock::now();
  double saltado = 0;
  const auto passado = [&] {
    return saltado + std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  };
  while (passado() < segundos) {
    const int n = tentativas();
    const double passo = std::min(passo_max, segundos - passado());
    saltos.saltar(passo);
    saltado += passo;
    const auto fim = std::chrono::steady_clock::now() + 1s;
    while (tentativas() == n && passado() < segundos && std::chrono::steady_clock::now() < fim)
      std::this_thread::sleep_for(10ms);
  }
  return passado();
}

// TikFinity and Streamer.bot stop taking connections (each one is reset as it is made): the live
// road's TikFinity client and the unified chat's Streamer.bot reader try again every half second, so six attempts of each come within a few seconds of the
// program's clock (at the pauses of 5 s, and of 2 s growing to 12 s, they would take half a
// minute), with one console line for the whole outage; once the peers take connections again
// the links are back within a second of the program's clock, and what TikFinity sends is served.
TEST(LigacoesReal, TikFinityEStreamerbotTentamDeNovoEmMeioSegundo) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  pares::StreamerbotFalso sb;
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  teste::OpcoesProgramaReal op;
  op.saltos = &saltos;
  // The chat reads Twitch through Streamer.bot; TikFinity is the live road's alone here.
  op.extra = Json{{"iniciar_ao_abrir", true},
                  {"streamerbot", {{"porta", sb.porta()}, {"ligado", false}}},
                  {"chat", {{"ligado", true}, {"desligadas", {"tiktok"}}}},
                  {"modulos_ativos", {{"chat", true}, {"eventos_plat", false}}}};
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(sb.esperar_pedidos("Subscribe", 3, 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  EXPECT_EQ(vezes_na_saida(*t.p, "TikFinity indisponível ("), 0) << t.contexto();
  // Both links hold once they have stayed up a while (Streamer.bot's from its subscription).
  ASSERT_TRUE(t.p->esperar_saida("Conectado ao TikFinity", 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("Chat: lendo o chat do Streamer.bot", 60s)) << t.contexto();
  saltos.saltar(6.0);
  ASSERT_TRUE(saltos.seguir()) << "o programa não leu o salto" << t.contexto();  // once it took the jump

  t.tf.recusar(true);
  sb.recusar(true);
  t.tf.derrubar();
  sb.derrubar_todas();
  ASSERT_TRUE(saltos.saltar_ate([&] { return t.tf.recusadas() >= 6 && sb.recusadas() >= 6; }, 0.5, 12))
      << "TikFinity " << t.tf.recusadas() << ", Streamer.bot " << sb.recusadas() << t.contexto();
  EXPECT_EQ(vezes_na_saida(*t.p, "TikFinity indisponível ("), 1) << t.contexto();

  const int conexoes = t.tf.conexoes();
  const std::size_t inscricoes = sb.pedidos("Subscribe").size();
  t.tf.recusar(false);
  sb.recusar(false);
  ASSERT_TRUE(saltos.saltar_ate(
      [&] { return t.tf.conexoes() >= conexoes + 1 && sb.pedidos("Subscribe").size() >= inscricoes + 3; }, 0.25, 4))
      << t.contexto();
  const std::size_t desde = t.jogo.textos().size();
  ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"nickname", "Nick_ana"}, {"comment", "pedra"},
                                          {"followRole", 1}}));
  EXPECT_TRUE(teste::esperar_que(
      [&] {
        const auto cs = t.jogo.textos();
        for (std::size_t i = desde; i < cs.size(); ++i)
          if (cs[i].find(" run fill ") != std::string::npos && cs[i].find("minecraft:stone ") != std::string::npos)
            return true;
        return false;
      },
      60s))
      << t.contexto();
}

// The game's state on the panel follows each command's outcome, not only the probe of every 5 s.
// The game goes away right after a probe: a viewer's block request meets the refused connection
// and the panel says "fora" with the command's own reason in the diary (the probe's client words
// its refusal differently). The game comes back with its probe route hanging (the probe can never
// tell): the next request's commands are answered, and the panel says "ok".
TEST(LigacoesReal, EstadoDoJogoNoPainelSegueOsComandos) {
  auto sondas = std::make_shared<std::atomic<int>>(0);
  auto sonda_pendurada = std::make_shared<std::atomic<bool>>(false);
  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op;
  op.extra = Json{{"iniciar_ao_abrir", true}, {"painel_modo", "janela"}, {"painel_porta", painel}};
  op.preparar_jogo = [sondas, sonda_pendurada](pares::ModJogo& jogo) {
    jogo.rotas([sondas, sonda_pendurada](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.metodo != "GET" || p.alvo != "/v1/server") return std::nullopt;
      ++*sondas;
      if (!sonda_pendurada->load()) return std::nullopt;
      pares::Resposta r;
      r.pendurar = true;
      return r;
    });
  };
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();

  // Right after a probe has its answer (going away while it is answered would be the probe's own
  // sign), the game goes away and a viewer asks for a block.
  const int vistas = sondas->load();
  ASSERT_TRUE(teste::esperar_que([&] { return sondas->load() > vistas && t.jogo.servidor().em_andamento() == 0; }, 60s))
      << t.contexto();
  t.jogo.servidor().cair();
  ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"nickname", "Nick_ana"}, {"comment", "pedra"},
                                          {"followRole", 1}}));
  ASSERT_TRUE(minecraft_fica(painel, "fora")) << t.contexto();
  const std::string porta_jogo = std::to_string(t.jogo.porta());
  ASSERT_TRUE(teste::esperar_que([&] { return t.diario().find("o mod não respondeu (") != std::string::npos; }, 60s))
      << t.contexto();
  const std::string d = t.diario();
  const std::string linha = d.substr(d.find("o mod não respondeu ("), 120);
  EXPECT_NE(linha.find("o mod não respondeu (não consegui conectar a 127.0.0.1:" + porta_jogo), std::string::npos)
      << linha;

  // The game comes back, its probe route hanging: a command's answer tells the game is back.
  sonda_pendurada->store(true);
  t.jogo.servidor().voltar();
  ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "bia"}, {"nickname", "Nick_bia"}, {"comment", "terra"},
                                          {"followRole", 1}}));
  EXPECT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
  EXPECT_TRUE(teste::esperar_que(
      [&] { return t.diario().find("o Minecraft VOLTOU a responder depois de ") != std::string::npos; }, 60s))
      << t.contexto();
}

// TikFinity and Streamer.bot absent from this computer since the start (every connection reset as
// it is made): never seen up, their links keep their backoff instead of knocking twice a second, and
// the chat's TikFinity reader leaves the attempts to the live road's client while that runs.
// Counted at the fakes' ports over 30 s of the program's clock once the pauses have grown, with
// the live road, the chat's readers and the platform events' reader all running. When both come
// up they are found within their pace, the chat reading TikFinity through the road's connection.
TEST(LigacoesReal, ParNuncaVistoGuardaAPausa) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  pares::StreamerbotFalso sb;
  sb.recusar(true);
  pares::TikFinityFalso tf;
  tf.recusar(true);
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  teste::OpcoesProgramaReal op;
  op.saltos = &saltos;
  op.extra = Json{{"iniciar_ao_abrir", true},
                  {"tikfinity_ws", tf.url()},
                  {"streamerbot", {{"porta", sb.porta()}, {"ligado", false}}},
                  {"chat", {{"ligado", true}}},
                  {"modulos_ativos", {{"chat", true}, {"eventos_plat", true}}}};
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  const auto tentativas = [&] { return sb.recusadas() + tf.recusadas(); };
  // The pauses grow (Streamer.bot's from 2 s to 12 s; TikFinity's is 5 s): a minute or two of the
  // program's clock.
  ASSERT_TRUE(saltos.saltar_ate([&] { return sb.recusadas() >= 8 && tf.recusadas() >= 6; }, 2.0, 90))
      << "TikFinity " << tf.recusadas() << ", Streamer.bot " << sb.recusadas() << t.contexto();
  saltos.saltar_ate([] { return false; }, 10.0, 6);  // past the growth
  EXPECT_EQ(vezes_na_saida(*t.p, "TikFinity indisponível ("), 1) << t.contexto();
  EXPECT_TRUE(t.p->esperar_saida("Tentando de novo a cada 5s...", 60s)) << t.contexto();

  // 30 s of the program's clock.
  const int antes_sb = sb.recusadas(), antes_tf = tf.recusadas(), antes = tentativas();
  const double passado = passar_contando(saltos, 30.0, tentativas);
  const int em_sb = sb.recusadas() - antes_sb, em_tf = tf.recusadas() - antes_tf, no_todo = tentativas() - antes;
  std::cout << "tentativas em " << passado << " s do relógio do programa: TikFinity " << em_tf
            << ", Streamer.bot " << em_sb << ", no todo " << no_todo << "\n";
  // Streamer.bot's reader at its pause of 12 s (at most 3), TikFinity's one link at its 5 s, the
  // pace its console line promises (at most 7): 10 at most in all. At the half-second pace there
  // would be some 60 at each port; with the chat's TikFinity reader knocking beside the road,
  // twice TikFinity's.
  EXPECT_LE(em_sb, 3) << t.contexto();
  EXPECT_LE(em_tf, 7) << t.contexto();
  EXPECT_LE(no_todo, 10) << t.contexto();
  EXPECT_EQ(sb.conexoes(), 0);
  EXPECT_EQ(tf.conexoes(), 0);

  // Both come up: found within their pace (12 s and 5 s of the program's clock, with a margin).
  sb.recusar(false);
  tf.recusar(false);
  ASSERT_TRUE(saltos.saltar_ate([&] { return tf.conexoes() >= 1 && sb.pedidos("Subscribe").size() >= 3; }, 1.0, 16))
      << "TikFinity " << tf.conexoes() << ", Streamer.bot " << sb.pedidos("Subscribe").size() << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("Chat: lendo o chat do TikFinity", 60s)) << t.contexto();
  EXPECT_EQ(tf.conexoes(), 1) << "the chat's reader opened a link of its own" << t.contexto();
}

// Three peers that are not up in the way that counts. TikFinity drops every link as soon as its
// handshake is answered, from the start: no link held, so it keeps its 5 s pause and the console
// tells the outage once, not "connected" and "unavailable" at every attempt. Streamer.bot drops
// each link right after answering its subscriptions: its reader keeps its backoff (2 s growing to
// 12 s), and its "reading" line comes once. The game answered
// and then went for good (it takes each connection and drops it unanswered): its probe knocks
// every half second for the first three minutes of the outage, then every 5 s. Counted over 30 s
// of the program's clock past those three minutes.
TEST(LigacoesReal, ParQueCaiAoLigarOuSumiuVoltaAoPasso) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  pares::TikFinityFalso tf;
  tf.derrubar_ao_ligar(true);
  pares::StreamerbotFalso sb;
  // Each link dropped once its three subscriptions are in (one per source).
  std::atomic<bool> fim{false};
  std::thread derruba_sb([&] {
    for (std::size_t n = 3; !fim; n += 3) {
      while (!fim && !sb.esperar_pedidos("Subscribe", n, 200ms)) {
      }
      if (!fim) sb.derrubar_todas();
    }
  });
  struct Juntar {
    std::atomic<bool>& f;
    std::thread& t;
    ~Juntar() {
      f = true;
      t.join();
    }
  } juntar{fim, derruba_sb};
  auto sondas = std::make_shared<std::atomic<int>>(0);
  auto sumiu = std::make_shared<std::atomic<bool>>(false);
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op;
  op.saltos = &saltos;
  op.extra = Json{{"iniciar_ao_abrir", true},
                  {"tikfinity_ws", tf.url()},
                  {"painel_modo", "janela"},
                  {"painel_porta", painel},
                  {"streamerbot", {{"porta", sb.porta()}, {"ligado", false}}},
                  {"chat", {{"ligado", true}, {"desligadas", {"tiktok"}}}},
                  {"modulos_ativos", {{"chat", true}, {"eventos_plat", false}}}};
  op.preparar_jogo = [sondas, sumiu](pares::ModJogo& jogo) {
    jogo.rotas([sondas, sumiu](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.metodo == "GET" && p.alvo == "/v1/server") ++*sondas;
      if (!sumiu->load()) return std::nullopt;
      pares::Resposta r;
      r.fechar_sem_resposta = true;
      return r;
    });
  };
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  ASSERT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
  ASSERT_TRUE(tf.esperar_conexao(2, 60s)) << t.contexto();

  sumiu->store(true);
  ASSERT_TRUE(minecraft_fica(painel, "fora")) << t.contexto();
  const auto tentativas = [&] { return sondas->load() + tf.conexoes() + sb.conexoes(); };
  passar_contando(saltos, 190.0, tentativas);
  const int antes_sondas = sondas->load(), antes_tf = tf.conexoes(), antes_sb = sb.conexoes();
  const double passado = passar_contando(saltos, 30.0, tentativas);
  const int em_sondas = sondas->load() - antes_sondas, em_tf = tf.conexoes() - antes_tf,
            em_sb = sb.conexoes() - antes_sb;
  std::cout << "em " << passado << " s do relógio do programa: sondas do jogo " << em_sondas << ", TikFinity "
            << em_tf << ", Streamer.bot " << em_sb << "\n";
  // The probe at 5 s (6), and a wake-up or two from the watches' rounds: at the half second there
  // would be some 60. TikFinity at its 5 s (at most 7 with the window's edges), where the half
  // second would give 60.
  EXPECT_LE(em_sondas, 9) << t.contexto();
  EXPECT_GE(em_sondas, 4) << "the probe must go on knocking" << t.contexto();
  EXPECT_LE(em_tf, 7) << t.contexto();
  EXPECT_GE(em_tf, 4) << t.contexto();
  EXPECT_EQ(vezes_na_saida(*t.p, "Conectado ao TikFinity"), 1) << t.contexto();
  EXPECT_EQ(vezes_na_saida(*t.p, "TikFinity indisponível ("), 1) << t.contexto();
  // Streamer.bot at its 12 s (at most 3), where the half second would give 60.
  EXPECT_LE(em_sb, 3) << t.contexto();
  EXPECT_GE(em_sb, 1) << t.contexto();
  EXPECT_EQ(vezes_na_saida(*t.p, "Chat: lendo o chat do Streamer.bot"), 1) << t.contexto();
}

// The game is not open (its port resets every connection as it is made) and was never seen up:
// only the game watch's probe knocks at its pace (every 5 s); the watches that keep the game's
// world (the death count, the dogs, the ambience) wait for its word, with one round a minute each,
// instead of each knocking every 2 s. Counted at the game's port over 60 s of the program's clock.
TEST(LigacoesReal, JogoNuncaVistoSoASondaBate) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  pares::TikFinityFalso porta_do_jogo;  // any port that resets what connects: nothing serves there
  porta_do_jogo.recusar(true);
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  teste::OpcoesProgramaReal op;
  op.saltos = &saltos;
  op.extra = Json{{"iniciar_ao_abrir", true},
                  {"minecraft_api", "http://127.0.0.1:" + std::to_string(porta_do_jogo.porta())},
                  {"limpar_fila_ao_morrer", true},
                  {"caes_seguem", true}};
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  const auto tentativas = [&] { return porta_do_jogo.recusadas(); };
  // Past the start, when each watch has had its first round.
  passar_contando(saltos, 70.0, tentativas);
  const int antes = tentativas();
  const double passado = passar_contando(saltos, 60.0, tentativas);
  const int em_60 = tentativas() - antes;
  std::cout << "tentativas no jogo em " << passado << " s do relógio do programa: " << em_60 << "\n";
  // The probe's 12, and one round of each of the three watches (each failed command wakes the
  // probe once more): 18, with room for one more of each. At the watches' own pace there would be
  // some 70.
  EXPECT_LE(em_60, 24) << t.contexto();
  EXPECT_GE(em_60, 6) << "the probe must go on knocking" << t.contexto();
}

// The game's probe route answers while its command route does not: each command's connection is
// read and dropped, or the mod answers busy (503). The game watch keeps saying "up", so the watches
// that keep the game's world (the death count, the dogs, the ambience) back off on their own
// commands' silence, to a round a minute each, instead of knocking at their pace (the dogs' half
// second at the start). Counted at the game's command route over 60 s of the program's clock.
TEST(LigacoesReal, ComandosSemRespostaRecuamComOJogoNoAr) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  pares::Resposta derrubar;
  derrubar.fechar_sem_resposta = true;
  struct Caso {
    const char* nome;
    pares::Resposta resposta;
  };
  for (const auto& c : {Caso{"derrubada", derrubar}, Caso{"503", pares::ModJogo::texto("ocupado", 503)}}) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria pasta_saltos;
    apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
    teste::OpcoesProgramaReal op;
    op.saltos = &saltos;
    op.jogo_padrao = c.resposta;
    op.extra = Json{{"iniciar_ao_abrir", true}, {"limpar_fila_ao_morrer", true}, {"caes_seguem", true}};
    teste::ProgramaReal t(op);
    ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
    const auto comandos = [&] { return static_cast<int>(t.jogo.comandos().size()); };
    passar_contando(saltos, 70.0, comandos);
    const int antes = comandos();
    const double passado = passar_contando(saltos, 60.0, comandos);
    const int em_60 = comandos() - antes;
    std::cout << c.nome << ": comandos no jogo em " << passado << " s do relógio do programa: " << em_60 << "\n";
    // Past 70 s each watch waits 32 s, then a minute: two rounds each at most, stopped at their
    // first command, which the sender sends twice when the mod answered busy: 12. At the watches'
    // own pace there would be some 70 dropped, and hundreds busy.
    EXPECT_LE(em_60, 12) << t.contexto();
  }
}

// The game's probe route hangs, or fails at once (the connection closed unanswered), from the start
// while it answers commands: the watches that keep its world (the death count, the dogs, the
// ambience) tell the game watch their answers, as a viewer's commands do, so the panel says "ok" and
// they keep their own pace. When the game then goes (it takes each connection and drops it
// unanswered), that is the fall of a game seen up: its line in the diary, and the probe every half
// second. Counted over 10 s of the program's clock.
TEST(LigacoesReal, SondaQueNaoRespondeOJogoVistoPelasVigiasECaiComoVisto) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  for (const bool pendura : {true, false}) {
    SCOPED_TRACE(pendura ? "sonda pendurada" : "sonda fechada sem resposta");
    auto sondas = std::make_shared<std::atomic<int>>(0);
    auto sumiu = std::make_shared<std::atomic<bool>>(false);
    apoio::PastaTemporaria pasta_saltos;
    apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
    const int painel = pares::porta_livre();
    teste::OpcoesProgramaReal op;
    op.saltos = &saltos;
    op.extra = Json{{"iniciar_ao_abrir", true},
                    {"painel_modo", "janela"},
                    {"painel_porta", painel},
                    {"limpar_fila_ao_morrer", true},
                    {"caes_seguem", true}};
    op.preparar_jogo = [sondas, sumiu, pendura](pares::ModJogo& jogo) {
      jogo.rotas([sondas, sumiu, pendura](const pares::Pedido& p) -> std::optional<pares::Resposta> {
        const bool sonda = p.metodo == "GET" && p.alvo == "/v1/server";
        if (sonda) ++*sondas;
        pares::Resposta r;
        if (sumiu->load()) {
          r.fechar_sem_resposta = true;
          return r;
        }
        if (!sonda) return std::nullopt;
        r.pendurar = pendura;
        r.fechar_sem_resposta = !pendura;
        return r;
      });
    };
    teste::ProgramaReal t(op);
    ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
    ASSERT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
    // The watches at their own pace, not one round a minute: the dogs' commands keep coming.
    const std::size_t caes = t.jogo.comandos().size();
    ASSERT_TRUE(saltos.saltar_ate([&] { return t.jogo.comandos().size() >= caes + 20; }, 1.0, 30))
        << t.jogo.comandos().size() - caes << t.contexto();
    EXPECT_EQ(minecraft_no_painel(painel), "ok") << t.contexto();
    EXPECT_EQ(t.diario().find("o mod não respondeu ("), std::string::npos) << t.contexto();

    sumiu->store(true);
    ASSERT_TRUE(minecraft_fica(painel, "fora")) << t.contexto();
    EXPECT_TRUE(t.no_diario("o mod não respondeu (")) << t.contexto();
    const int antes = sondas->load();
    const double passado = passar_contando(saltos, 10.0, [&] { return sondas->load(); }, 0.5);
    const int em_10 = sondas->load() - antes;
    std::cout << "sondas em " << passado << " s do relógio do programa: " << em_10 << "\n";
    // The half second gives some 20; the pace of a game never seen up, 2 or 3.
    EXPECT_GE(em_10, 12) << t.contexto();
  }
}

// The game freezes while gifts arrive: it takes every connection and answers nothing, its probe
// included. The command left waiting tells it (the diary gives that reason, not the probe's), so
// the panel says "fora" without waiting out the probe; when the game answers again every gift sent
// during the freeze reaches it, once, and the panel says "ok".
TEST(LigacoesReal, JogoCongeladoApareceLogoENadaSePerde) {
  // The slow threshold as written by hand: none, and texts that hold no threshold (the freeze is
  // still told by the waiting commands, not left to the probe's time-out).
  for (const Json& lento : {Json(), Json("nan"), Json("inf")}) {
    SCOPED_TRACE(lento.dump());
    struct Gelo {
      std::mutex m;
      std::condition_variable cv;
      bool congelado = false;
    };
    auto gelo = std::make_shared<Gelo>();
    const int painel = pares::porta_livre();
    teste::OpcoesProgramaReal op;
    op.acoes = "[Rosa]\nsay rosa de {nickname}\n";
    op.extra = Json{{"iniciar_ao_abrir", true}, {"painel_modo", "janela"}, {"painel_porta", painel}};
    if (!lento.is_null()) op.extra["lento_comando_segundos"] = lento;
    op.preparar_jogo = [gelo](pares::ModJogo& jogo) {
      jogo.rotas([gelo](const pares::Pedido&) -> std::optional<pares::Resposta> {
        std::unique_lock lk(gelo->m);
        gelo->cv.wait(lk, [&] { return !gelo->congelado; });
        return std::nullopt;
      });
    };
    teste::ProgramaReal t(op);
    ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
    ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
    ASSERT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();

    {
      std::lock_guard lk(gelo->m);
      gelo->congelado = true;
    }
    const int n = 8;
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "v" + std::to_string(i)}, {"nickname", "Nick_" + std::to_string(i)},
                                              {"giftName", "Rosa"}, {"repeatCount", 1}, {"giftType", 0},
                                              {"diamondCount", 1}, {"msgId", "g" + std::to_string(i)}}));
    EXPECT_TRUE(minecraft_fica(painel, "fora")) << t.contexto();
    // Told by the waiting commands (the one that waited, or the silence since the last answer when
    // the game answered one while another waited), not by the probe's time-out.
    EXPECT_TRUE(teste::esperar_que(
        [&] {
          const std::string d = t.diario();
          return d.find("o mod não respondeu (um comando esperou ") != std::string::npos ||
                 d.find("o mod não respondeu (nenhum comando teve resposta por ") != std::string::npos;
        },
        60s))
        << t.diario() << t.contexto();
    EXPECT_EQ(t.diario().find("o mod não respondeu (o tempo acabou"), std::string::npos) << t.diario();
    {
      std::lock_guard lk(gelo->m);
      gelo->congelado = false;
    }
    gelo->cv.notify_all();
    EXPECT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
    for (int i = 0; i < n; ++i) {
      const std::string linha = "say rosa de Nick_" + std::to_string(i);
      EXPECT_TRUE(teste::esperar_que([&] { return comandos_com(t.jogo, linha) >= 1; }, 60s)) << linha << t.contexto();
      EXPECT_EQ(comandos_com(t.jogo, linha), 1u) << linha;
    }
  }
}

// One command hangs while the game answers everything else, its probe included: the game is busy
// with it, not frozen. The hanging command tells an outage at most once (only when nothing else was
// answered while it waited past the limit), the probe's answer ends it, and the same command, still
// waiting, does not take the game down again at the next looks.
TEST(LigacoesReal, ComandoPenduradoContaUmaVez) {
  auto sondas = std::make_shared<std::atomic<int>>(0);
  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op;
  op.acoes = "[Rosa]\nsay preso de {nickname}\n[Leao]\nsay solto de {nickname}\n";
  op.extra = Json{{"iniciar_ao_abrir", true}, {"painel_modo", "janela"}, {"painel_porta", painel}};
  op.preparar_jogo = [sondas](pares::ModJogo& jogo) {
    jogo.responder("say preso", pares::ModJogo::pendurar());
    jogo.rotas([sondas](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.metodo == "GET" && p.alvo == "/v1/server") ++*sondas;
      return std::nullopt;
    });
  };
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "ana"}, {"nickname", "Nick_ana"}, {"giftName", "Rosa"},
                                          {"repeatCount", 1}, {"giftType", 0}, {"diamondCount", 1}, {"msgId", "p1"}}));
  ASSERT_TRUE(teste::esperar_que([&] { return comandos_com(t.jogo, "say preso de Nick_ana") >= 1; }, 60s))
      << t.contexto();
  // Two probes after it went out (any outage it told is over by then), the command still hanging,
  // and a gift whose command answers.
  const int partiu = sondas->load();
  ASSERT_TRUE(teste::esperar_que([&] { return sondas->load() >= partiu + 2; }, 60s)) << t.contexto();
  const int vistas = sondas->load();
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "bia"}, {"nickname", "Nick_bia"}, {"giftName", "Leao"},
                                          {"repeatCount", 1}, {"giftType", 0}, {"diamondCount", 1}, {"msgId", "p2"}}));
  ASSERT_TRUE(teste::esperar_que([&] { return sondas->load() >= vistas + 2; }, 60s)) << t.contexto();
  EXPECT_TRUE(teste::esperar_que([&] { return comandos_com(t.jogo, "say solto de Nick_bia") >= 1; }, 60s));
  const std::string d = t.diario();
  std::size_t n = 0;
  for (auto i = d.find("o mod não respondeu ("); i != std::string::npos; i = d.find("o mod não respondeu (", i + 1)) ++n;
  EXPECT_LE(n, 1u) << d;
  EXPECT_EQ(d.find("o mod não respondeu (") == std::string::npos, d.find("o Minecraft VOLTOU") == std::string::npos)
      << d;
  EXPECT_EQ(minecraft_no_painel(painel), "ok");
}

// Every command hangs while the probe answers at once (the mod's command route stuck, its server up):
// each wait past the limit wakes the probe, which answers, so no fall and no return is told for
// it, however many gifts wait (each batch once told a fall and, a millisecond later, a return).
TEST(LigacoesReal, ComandosPenduradosComASondaRespondendoNaoDerrubam) {
  const int painel = pares::porta_livre();
  auto sondas = std::make_shared<std::atomic<int>>(0);
  teste::OpcoesProgramaReal op;
  op.acoes = "[Rosa]\nsay preso de {nickname}\n";
  op.extra = Json{{"iniciar_ao_abrir", true}, {"painel_modo", "janela"}, {"painel_porta", painel}};
  op.preparar_jogo = [sondas](pares::ModJogo& jogo) {
    jogo.rotas([sondas](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.metodo == "GET" && p.alvo == "/v1/server") ++*sondas;
      return std::nullopt;
    });
  };
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  ASSERT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
  t.jogo.padrao(pares::ModJogo::pendurar());  // from now on no command gets an answer
  for (int i = 0; i < 3; ++i) {
    const std::string k = std::to_string(i);
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "v" + k}, {"nickname", "Nick_" + k}, {"giftName", "Rosa"},
                                            {"repeatCount", 1}, {"giftType", 0}, {"diamondCount", 1},
                                            {"msgId", "g" + k}}));
    ASSERT_TRUE(teste::esperar_que([&] { return comandos_com(t.jogo, "say preso de Nick_" + k) >= 1; }, 60s))
        << t.contexto();
    // Past the limit and a probe after it: the wait has been looked at.
    const int vistas = sondas->load();
    ASSERT_TRUE(teste::esperar_que([&] { return sondas->load() >= vistas + 2; }, 60s)) << t.contexto();
  }
  const std::string d = t.diario();
  EXPECT_EQ(d.find("o mod não respondeu ("), std::string::npos) << d;
  EXPECT_EQ(d.find("o Minecraft VOLTOU"), std::string::npos) << d;
  EXPECT_EQ(minecraft_no_painel(painel), "ok");
}

// A game that is busy, not frozen: it runs one command at a time, as its own thread does, and each
// gift's command takes 1.7 s (a big fill), past the slow threshold and its half second. The first
// silence that long is taken for a freeze, once; the answers show a slow game, and the gifts after
// it take nobody down (each one's command waited longer than the one before, and each was a fall).
TEST(LigacoesReal, JogoLentoNaoCaiACadaComando) {
  const int painel = pares::porta_livre();
  struct Vez {
    std::mutex m;
    std::atomic<int> lentos{0};
  };
  auto vez = std::make_shared<Vez>();
  teste::OpcoesProgramaReal op;
  op.acoes = "[Rosa]\nsay lento de {nickname}\n";
  op.extra = Json{{"iniciar_ao_abrir", true}, {"painel_modo", "janela"}, {"painel_porta", painel}};
  op.preparar_jogo = [vez](pares::ModJogo& jogo) {
    jogo.responder_com([vez](const std::string& cmd) -> std::optional<pares::Resposta> {
      std::lock_guard lk(vez->m);
      if (cmd.starts_with("say lento")) {
        std::this_thread::sleep_for(1700ms);  // the game's own slowness, not the test's clock
        ++vez->lentos;
      }
      return std::nullopt;
    });
  };
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  ASSERT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
  const int n = 3;
  for (int rodada = 0; rodada < 2; ++rodada) {
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(rodada * n + i);
      ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "v" + k}, {"nickname", "Nick_" + k}, {"giftName", "Rosa"},
                                              {"repeatCount", 1}, {"giftType", 0}, {"diamondCount", 1},
                                              {"msgId", "g" + k}}));
    }
    ASSERT_TRUE(teste::esperar_que([&] { return vez->lentos.load() >= (rodada + 1) * n; }, 120s)) << t.contexto();
  }
  const std::string d = t.diario();
  std::size_t quedas = 0;
  for (auto i = d.find("o mod não respondeu ("); i != std::string::npos; i = d.find("o mod não respondeu (", i + 1))
    ++quedas;
  EXPECT_LE(quedas, 1u) << d;
  EXPECT_TRUE(minecraft_fica(painel, "ok")) << t.contexto();
}

// A gift streak whose end never came: each part ran its action as it arrived; 120 s of the
// program's clock after its last notice it is closed with the last count seen, as if it had
// ended: the console line, the panel's record and the thanks in the game, and no action again.
TEST(LigacoesReal, ComboSemFimFechadoNoTempoComRegistroEAgradecimento) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  const int painel = pares::porta_livre();
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  teste::OpcoesProgramaReal op;
  op.saltos = &saltos;
  op.acoes = "[Rosa]\nsay rosa de {nickname}\n";
  op.jogo_padrao = pares::ModJogo::ok("1");
  op.extra = Json{{"iniciar_ao_abrir", true}, {"painel_modo", "janela"}, {"painel_porta", painel}};
  teste::ProgramaReal t(op);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.contexto();
  for (int n : {1, 5})
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "bia"}, {"nickname", "Nick_bia"}, {"giftName", "Rosa"},
                                            {"repeatCount", n}, {"giftType", 1}, {"repeatEnd", false},
                                            {"diamondCount", 1}, {"msgId", n}}));
  ASSERT_TRUE(teste::esperar_que([&] { return comandos_com(t.jogo, "say rosa de Nick_bia") >= 5; }, 60s))
      << t.contexto();
  ASSERT_TRUE(teste::esperar_que(
      [&] { return t.diario().find("Nick_bia: combo de 'Rosa' em andamento: +4 (já 5)") != std::string::npos; }, 60s))
      << t.contexto();
  EXPECT_EQ(vezes_na_saida(*t.p, "PRESENTE: Nick_bia mandou 'Rosa'"), 0);

  ASSERT_TRUE(saltos.saltar_ate([&] { return vezes_na_saida(*t.p, "PRESENTE: Nick_bia mandou 'Rosa' x5") == 1; },
                                10.0, 30))
      << t.contexto();
  EXPECT_TRUE(teste::esperar_que([&] { return comandos_com(t.jogo, "enviou Rosa x5") >= 1; }, 60s)) << t.contexto();
  bool registro = false;
  ASSERT_TRUE(teste::esperar_que(
      [&] {
        const Json f = estado_no_painel(painel);
        if (!f.is_object()) return false;
        for (const auto& e : f.value("eventos", Json::array()))
          registro = registro || (e.value("tipo", "") == "presente" && e.value("nick", "") == "Nick_bia" &&
                                  e.value("x", 0) == 5);
        return registro;
      },
      60s))
      << t.contexto();
  // The panel's record may be read before the closing's diary line is in the file.
  EXPECT_TRUE(t.no_diario("Nick_bia: combo de 'Rosa' sem o aviso de fim do TikFinity (120s sem aviso): fechado em x5"))
      << t.diario() << t.contexto();
  EXPECT_EQ(comandos_com(t.jogo, "say rosa de Nick_bia"), 5u);  // nothing ran again
}

}  // namespace
