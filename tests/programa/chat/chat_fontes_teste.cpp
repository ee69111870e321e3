// Chat and platform-event sources: the field cleaners against Python's own answers, the golden
// table of Streamer.bot and TikFinity frames, and the two readers against the fake Streamer.bot
// and the fake TikFinity.
#include "programa/chat/chat_fontes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "apoio/espera.hpp"
#include "programa/auxiliar.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "pares/streamerbot_falso.hpp"
#include "pares/tikfinity_falso.hpp"
#include "programa/chat/eventos_chat.hpp"
#include "programa/chat/eventos_fontes.hpp"
#include "programa/chat/quadros_tikfinity.hpp"

namespace cf = programa::chat_fontes;
namespace ec = programa::eventos_chat;
namespace ef = programa::eventos_fontes;
using nucleo::json;
using namespace std::chrono_literals;

namespace {

json fixture_json(const std::string& nome) { return nucleo::ler_json(teste::ler(teste::fixture(nome))); }

json opcional(const std::optional<json>& v) { return v ? *v : json(nullptr); }

// What a reader reported, in order, with waits on the reports themselves.
struct Relatos {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::tuple<std::string, std::string, json>> estados;
  std::vector<json> mensagens;

  cf::AoEstado ao_estado() {
    return [this](const std::string& e, const std::string& msg, const json& extra) {
      {
        std::lock_guard lk(m);
        estados.emplace_back(e, msg, extra);
      }
      cv.notify_all();
    };
  }
  cf::AoJson ao_json() {
    return [this](const json& j) {
      {
        std::lock_guard lk(m);
        mensagens.push_back(j);
      }
      cv.notify_all();
    };
  }
  bool esperar(const std::function<bool()>& pred, std::chrono::milliseconds limite = apoio::PRAZO_LONGO) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, limite, pred);
  }
  bool esperar_estados(std::size_t n) { return esperar([&] { return estados.size() >= n; }); }
  bool esperar_mensagens(std::size_t n, std::chrono::milliseconds limite = apoio::PRAZO_LONGO) {
    return esperar([&] { return mensagens.size() >= n; }, limite);
  }
  std::vector<std::string> nomes() {
    std::lock_guard lk(m);
    std::vector<std::string> r;
    for (auto& [e, msg, x] : estados) r.push_back(e);
    return r;
  }
  std::tuple<std::string, std::string, json> estado(std::size_t i) {
    std::lock_guard lk(m);
    return estados.at(i);
  }
};

// A reader on a thread of its own, stopped and joined at the end of the scope.
struct Leitor {
  std::shared_ptr<cf::Parar> parar;
  std::thread t;
  // `parar` made in the list, before the thread's capture reads it (clang does not count a default
  // member initializer as run there).
  template <class F>
  explicit Leitor(F corpo) : parar(cf::novo_parar()), t([corpo = std::move(corpo), p = parar] { corpo(p); }) {}
  ~Leitor() {
    parar->definir();
    t.join();
  }
};

cf::Tempos rapidos() {
  cf::Tempos t;
  t.sessao = 2.0;
  t.pronto = 0.05;
  t.pronto_contas = 0.05;
  t.leitura = 2.0;
  return t;
}

// Waits until a reader is parked on the manual clock's timer.
bool esperar_timer(nucleo::RelogioManual& r, std::size_t n = 1) {
  for (const auto fim = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < fim;) {
    if (r.pendentes() >= n) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Waits for the pause that follows the reader's `n`-th failed attempt: that attempt's report (a
// state other than "conectando"), then the one timer left, due `pausa` from now. A timer of the
// attempt itself (its connect or read limit) is never taken for the pause.
// Gives the time left until that pause is due: the test clock stands at a timer's due time while
// it fires it, so a reader that wakes then may ask for its next pause from there, up to the test's
// own 2 ms step before where the clock ends.
std::optional<double> esperar_pausa(nucleo::RelogioManual& relogio, Relatos& r, std::size_t n, double pausa) {
  const bool relatou = r.esperar([&] {
    std::size_t falhas = 0;
    for (const auto& e : r.estados) falhas += std::get<0>(e) != "conectando";
    return falhas >= n;
  }, 60s);
  if (!relatou) return std::nullopt;
  for (const auto fim = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < fim;) {
    const auto falta = relogio.ate_o_proximo();
    if (relogio.pendentes() == 1 && falta && *falta <= pausa + 1e-6 && *falta >= pausa - 0.002 - 1e-6) return falta;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

}  // namespace

// --- cleaners ------------------------------------------------------------------------------------

TEST(LimpadoresChat, IguaisAoPython) {
  const json casos = fixture_json("streamerbot/limpadores.json");
  ASSERT_GE(casos.size(), 90u);
  for (const auto& c : casos) {
    const std::string f = c["f"];
    const json& v = c["v"];
    json obtido;
    if (f == "txt") obtido = cf::txt(v, c["n"].get<std::size_t>());
    else if (f == "inteiro") {
      const auto n = cf::inteiro(v);
      obtido = n ? json(*n) : json(nullptr);
    } else if (f == "url") obtido = cf::url(v);
    else if (f == "cor") obtido = cf::cor(&v);
    else if (f == "emblemas") obtido = cf::emblemas(v, c["plat"].get<std::string>());
    EXPECT_EQ(obtido, c["esperado"]) << f << " de " << nucleo::dumps(v).substr(0, 80);
  }
}

TEST(LimpadoresChat, ChaveEPrimeiroValor) {
  const json d = nucleo::ler_json(R"({"ImageUrl": 1, "imageurl": 2, "nulo": null, "Nulo": 5})");
  EXPECT_EQ(*cf::chave(d, "imageUrl"), 1);
  const json d2 = nucleo::ler_json(R"({"ImageUrl": 1, "imageurl": 2, "imageUrl": 3})");
  EXPECT_EQ(*cf::chave(d2, "imageUrl"), 3);
  EXPECT_TRUE(cf::chave(d, "nulo")->is_null());  // an exact null does not go on to "Nulo"
  EXPECT_EQ(cf::chave(json::array({1}), "a"), nullptr);
  EXPECT_EQ(cf::chave(json(nullptr), "a"), nullptr);
  EXPECT_EQ(cf::chave(d, "falta"), nullptr);

  const json m = nucleo::ler_json(R"({"name": "", "id": 0, "type": "mod", "vazio": [], "obj": {}})");
  EXPECT_EQ(*cf::g(m, {"name", "id", "type"}), 0);
  EXPECT_EQ(cf::g(m, {"vazio", "obj", "nada"}), nullptr);
  EXPECT_EQ(*cf::g(m, {"vazio", "type"}), "mod");
  EXPECT_FALSE(cf::definido(cf::g(m, {"id"})));
}

// --- golden frames ---------------------------------------------------------------------------------

TEST(QuadrosChat, StreamerbotTabelaDeOuro) {
  const json quadros = fixture_json("streamerbot/quadros.json");
  const json esperado = fixture_json("streamerbot/esperado.json");
  ASSERT_EQ(quadros.size(), esperado.size());
  ASSERT_GE(quadros.size(), 50u);
  for (const auto& [nome, q] : quadros.items()) {
    const json& e = esperado[nome];
    EXPECT_EQ(opcional(cf::normalizar_streamerbot(q)), e["chat"]) << nome;
    EXPECT_EQ(opcional(ef::normalizar_evento(q)), e["evento"]) << nome;
    const auto v = ef::normalizar_espectadores(q);
    EXPECT_EQ(v ? json::array({v->first, v->second}) : json(nullptr), e["espectadores"]) << nome;
    EXPECT_EQ(opcional(ec::de_streamerbot_extra(q)), e["extra"]) << nome;
  }
}

TEST(QuadrosChat, TikFinityTabelaDeOuro) {
  const json quadros = fixture_json("tikfinity/quadros.json");
  const json esperado = fixture_json("tikfinity/esperado.json");
  ASSERT_EQ(quadros.size(), esperado.size());
  for (const auto& [nome, q] : quadros.items()) {
    EXPECT_EQ(opcional(cf::normalizar_tikfinity(q)), esperado[nome]["chat"]) << nome;
    EXPECT_EQ(opcional(ec::de_tikfinity(q)), esperado[nome]["evento"]) << nome;
  }
}

TEST(QuadrosChat, EntradaHostilNuncaDaMeioRegistro) {
  // Whatever comes in, a record is whole or absent, never a throw.
  for (const char* t : {"null", "[]", "7", "\"x\"", R"({"event": null})", R"({"event": {"source": 1}})",
                        R"({"event": {"source": "Twitch", "type": "ChatMessage"}, "data": {"user": [], "message": 5}})",
                        R"({"event": "chat", "data": {"comment": {"a": 1}, "emotes": {"x": 1}}})"}) {
    const json q = nucleo::ler_json(t);
    EXPECT_NO_THROW({
      (void)cf::normalizar_streamerbot(q);
      (void)cf::normalizar_tikfinity(q);
      (void)ec::de_tikfinity(q);
      (void)ec::de_streamerbot_extra(q);
      (void)ef::normalizar_evento(q);
      (void)ef::normalizar_espectadores(q);
    }) << t;
  }
  // A text of any size is cut; a name too.
  json grande = {{"event", {{"source", "Kick"}, {"type", "ChatMessage"}}},
                 {"data", {{"text", std::string(100000, 'a')}, {"user", {{"name", std::string(5000, 'n')}}}}}};
  const auto m = cf::normalizar_streamerbot(grande);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["x"].get<std::string>().size(), cf::MAX_TEXTO);
  EXPECT_EQ((*m)["n"].get<std::string>().size(), cf::MAX_NOME);
}

// --- the Streamer.bot reader ---------------------------------------------------------------------

TEST(LeitorStreamerbot, ChatDasTresPlataformasEmOrdem) {
  pares::StreamerbotFalso sb;
  Relatos r;
  cf::OpcoesStreamerbot op;
  op.tempos = rapidos();
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", sb.porta(), ""}; }, [] { return true; },
                          r.ao_json(), r.ao_estado(), p, op);
  });
  ASSERT_TRUE(r.esperar_estados(2));
  EXPECT_EQ(r.nomes(), (std::vector<std::string>{"conectando", "ok"}));
  const auto [estado, msg, extra] = r.estado(1);
  EXPECT_EQ(extra, (json{{"inscritos", json::array({"Twitch", "YouTube", "Kick"})}, {"falhas", json::object()}}));
  const auto subs = sb.pedidos("Subscribe");
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_EQ(subs[0].corpo["events"], (json{{"Twitch", json::array({"ChatMessage"})}}));

  const json quadros = fixture_json("streamerbot/quadros.json");
  const json esperado = fixture_json("streamerbot/esperado.json");
  const std::vector<std::string> nomes = {"twitch_chat_partes", "youtube_message", "kick_chatmessage",
                                          "twitch_so_emote"};
  for (const auto& n : nomes) {
    const json& q = quadros[n];
    ASSERT_EQ(sb.enviar_evento(q["event"]["source"], q["event"]["type"], q["data"]), 1) << n;
  }
  sb.enviar_evento("Twitch", "Follow", json::object());  // not subscribed: never sent
  ASSERT_TRUE(r.esperar_mensagens(nomes.size()));
  std::lock_guard lk(r.m);
  ASSERT_EQ(r.mensagens.size(), nomes.size());
  for (std::size_t i = 0; i < nomes.size(); ++i)
    EXPECT_EQ(opcional(cf::normalizar_streamerbot(r.mensagens[i])), esperado[nomes[i]]["chat"]) << nomes[i];
}

TEST(LeitorStreamerbot, UmPedidoPorTipoComUmRecusado) {
  pares::StreamerbotFalso sb;
  auto rot = sb.roteiro();
  rot.recusar = {"Twitch.Cheer"};
  sb.roteiro(rot);
  Relatos r;
  cf::OpcoesStreamerbot op;
  op.tempos = rapidos();
  op.uma_por_vez = true;
  op.assinaturas = {{"Twitch", {"ChatMessage", "Cheer"}}, {"Kick", {"ChatMessage"}}};
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", sb.porta(), ""}; }, [] { return true; },
                          r.ao_json(), r.ao_estado(), p, op);
  });
  ASSERT_TRUE(r.esperar_estados(2));
  const auto [estado, msg, extra] = r.estado(1);
  EXPECT_EQ(estado, "ok");
  EXPECT_EQ(extra["inscritos"], json::array({"Twitch.ChatMessage", "Kick.ChatMessage"}));
  EXPECT_EQ(extra["falhas"], (json{{"Twitch.Cheer", "Invalid event type: Twitch.Cheer"}}));
  EXPECT_EQ(sb.pedidos("Subscribe").size(), 3u);
}

TEST(LeitorStreamerbot, TodasRecusadasDaErroComListaCortada) {
  pares::StreamerbotFalso sb;
  auto rot = sb.roteiro();
  cf::OpcoesStreamerbot op;
  op.tempos = rapidos();
  op.uma_por_vez = true;
  std::vector<std::string> tipos;
  for (int i = 0; i < 8; ++i) {
    tipos.push_back("Evento" + std::to_string(i));
    rot.recusar.insert("Twitch.Evento" + std::to_string(i));
  }
  op.assinaturas = {{"Twitch", tipos}};
  sb.roteiro(rot);
  Relatos r;
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", sb.porta(), ""}; }, [] { return true; },
                          r.ao_json(), r.ao_estado(), p, op);
  });
  ASSERT_TRUE(r.esperar_estados(2));
  const auto [estado, msg, extra] = r.estado(1);
  EXPECT_EQ(estado, "erro");
  std::string lista;
  for (int i = 0; i < 8; ++i)
    lista += (i ? "; " : "") + std::string("Twitch.Evento") + std::to_string(i) +
             ": Invalid event type: Twitch.Evento" + std::to_string(i);
  ASSERT_GT(lista.size(), 200u);
  EXPECT_EQ(msg, "o Streamer.bot não aceitou mandar o chat: " + lista.substr(0, 200));
  EXPECT_TRUE(sb.esperar_abertas(0, apoio::PRAZO_LONGO));  // the session was closed
}

TEST(LeitorStreamerbot, ContasACada30sSemPerderEventos) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  pares::StreamerbotFalso sb;
  Relatos r;
  std::vector<json> contas;  // under r.m, told through r.cv like every other report
  cf::OpcoesStreamerbot op;
  op.tempos = rapidos();
  op.ao_contas = [&](const std::optional<std::vector<std::string>>& l) {
    {
      std::lock_guard lk(r.m);
      contas.push_back(l ? json(*l) : json(nullptr));
    }
    r.cv.notify_all();
  };
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", sb.porta(), ""}; }, [] { return true; },
                          r.ao_json(), r.ao_estado(), p, op);
  });
  ASSERT_TRUE(sb.esperar_pedidos("GetBroadcaster", 1, apoio::PRAZO_LONGO));  // right after "ok"
  ASSERT_TRUE(r.esperar([&] { return !contas.empty(); }));
  {
    std::lock_guard lk(r.m);
    EXPECT_EQ(contas[0], json::array({"twitch"}));
  }
  const auto pedido = sb.pedidos("GetBroadcaster")[0];
  EXPECT_EQ(pedido.texto, "{\"request\": \"GetBroadcaster\", \"id\": \"" + pedido.corpo["id"].get<std::string>() + "\"}");

  for (int i = 0; i < 5; ++i) sb.enviar_evento("Twitch", "ChatMessage", {{"text", "m" + std::to_string(i)}});
  relogio->avancar(29.0);
  sb.enviar_evento("Kick", "ChatMessage", {{"text", "depois de 29 s"}});
  ASSERT_TRUE(r.esperar_mensagens(6));
  EXPECT_EQ(sb.pedidos("GetBroadcaster").size(), 1u);
  relogio->avancar(1.0);
  ASSERT_TRUE(sb.esperar_pedidos("GetBroadcaster", 2, apoio::PRAZO_LONGO));
  sb.enviar_evento("YouTube", "Message", {{"message", "ultimo"}});
  ASSERT_TRUE(r.esperar_mensagens(7));
  std::lock_guard lk(r.m);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.mensagens[i]["data"]["text"], "m" + std::to_string(i));
}

TEST(LeitorStreamerbot, ContasSemRespostaNuncaDoisPendentes) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  pares::StreamerbotFalso sb;
  auto rot = sb.roteiro();
  rot.contas.reset();  // GetBroadcaster never answered
  sb.roteiro(rot);
  Relatos r;
  cf::OpcoesStreamerbot op;
  op.tempos = rapidos();
  op.ao_contas = [](const std::optional<std::vector<std::string>>&) {};
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", sb.porta(), ""}; }, [] { return true; },
                          r.ao_json(), r.ao_estado(), p, op);
  });
  ASSERT_TRUE(sb.esperar_pedidos("GetBroadcaster", 1, apoio::PRAZO_LONGO));
  for (int rodada = 1; rodada <= 3; ++rodada) {
    relogio->avancar(31.0);
    sb.enviar_evento("Twitch", "ChatMessage", {{"text", "r" + std::to_string(rodada)}});
    ASSERT_TRUE(r.esperar_mensagens(static_cast<std::size_t>(rodada)));
  }
  EXPECT_EQ(sb.pedidos("GetBroadcaster").size(), 1u);
}

TEST(LeitorStreamerbot, SemHelloDuasVezesConectandoDepoisErro) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  pares::StreamerbotFalso sb;
  auto rot = sb.roteiro();
  rot.cumprimentar = false;
  sb.roteiro(rot);
  Relatos r;
  cf::OpcoesStreamerbot op;
  op.tempos = rapidos();
  op.tempos.sessao = 0.2;
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", sb.porta(), ""}; }, [] { return true; },
                          r.ao_json(), r.ao_estado(), p, op);
  });
  for (double pausa : {2.0, 3.4, 5.78}) {
    ASSERT_TRUE(esperar_timer(*relogio));
    relogio->avancar(pausa);
  }
  ASSERT_TRUE(r.esperar_estados(8));
  const auto nomes = r.nomes();
  EXPECT_EQ(std::vector<std::string>(nomes.begin(), nomes.begin() + 8),
            (std::vector<std::string>{"conectando", "conectando", "conectando", "conectando", "conectando",
                                      "erro", "conectando", "erro"}));
  EXPECT_EQ(std::get<1>(r.estado(5)), "o Streamer.bot não respondeu a tempo");
}

// A Streamer.bot of this computer never up in this run (not running) keeps the backoff, as any
// other failure does (a wrong password here): 2.0 s, then ×1.7 up to 12 s.
TEST(LeitorStreamerbot, PausasEntreTentativas) {
  int fechada;
  {
    pares::StreamerbotFalso temporario;  // a port that is then closed
    fechada = temporario.porta();
  }
  pares::StreamerbotFalso com_senha;
  auto rot = com_senha.roteiro();
  rot.senha = "certa";
  com_senha.roteiro(rot);
  struct Caso {
    int porta;
    std::vector<double> pausas;
    std::vector<std::string> estados;  // of the first passes
    std::string msg;
  };
  const Caso casos[] = {
      // Never up in this run: the backoff, as for any other failure (a peer that was up and went
      // down is tried every half second; the real program's tests show it).
      {fechada,
       {2.0, 3.4, 5.78, 9.826, 12.0, 12.0},
       {"conectando", "offline", "conectando", "offline", "conectando"},
       "não consegui conectar em 127.0.0.1:" + std::to_string(fechada) + " (conexão recusada)"},
      {com_senha.porta(),
       {2.0, 3.4, 5.78, 9.826, 12.0, 12.0},
       {"conectando", "senha", "conectando", "senha", "conectando"},
       "O Streamer.bot recusou a senha do WebSocket."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.porta);
    auto relogio = std::make_shared<nucleo::RelogioManual>();
    nucleo::TrocaRelogio troca(relogio);
    Relatos r;
    cf::OpcoesStreamerbot op;
    op.tempos = rapidos();
    Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
      cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", c.porta, c.porta == fechada ? "" : "errada"}; },
                            [] { return true; }, r.ao_json(), r.ao_estado(), p, op);
    });
    for (std::size_t i = 0; i < c.pausas.size(); ++i) {
      const double pausa = c.pausas[i];
      const auto falta = esperar_pausa(*relogio, r, i + 1, pausa);
      ASSERT_TRUE(falta) << i << ": " << relogio->ate_o_proximo().value_or(-1);
      relogio->avancar(*falta - 0.001);
      EXPECT_EQ(relogio->pendentes(), 1u) << pausa;  // not yet
      relogio->avancar(0.002);
    }
    ASSERT_TRUE(r.esperar_estados(c.estados.size()));
    const auto nomes = r.nomes();
    EXPECT_EQ(std::vector<std::string>(nomes.begin(), nomes.begin() + static_cast<long>(c.estados.size())), c.estados);
    EXPECT_EQ(std::get<1>(r.estado(1)), c.msg);
  }
}

TEST(LeitorStreamerbot, SenhaErradaEDesligado) {
  pares::StreamerbotFalso sb;
  auto rot = sb.roteiro();
  rot.senha = "certa";
  sb.roteiro(rot);
  {
    Relatos r;
    cf::OpcoesStreamerbot op;
    op.tempos = rapidos();
    Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
      cf::rodar_streamerbot([&] { return cf::Conexao{"127.0.0.1", sb.porta(), "errada"}; }, [] { return true; },
                            r.ao_json(), r.ao_estado(), p, op);
    });
    ASSERT_TRUE(r.esperar_estados(2));
    EXPECT_EQ(r.estado(1), std::make_tuple(std::string("senha"),
                                           std::string("O Streamer.bot recusou a senha do WebSocket."),
                                           json::object()));
  }
  // Switched off: "desligado" every pause, never a connection, and the stop flag ends it at once.
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  std::atomic<int> chamadas{0};
  Relatos r;
  const int antes = sb.conexoes();
  {
    Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
      cf::rodar_streamerbot(
          [&] {
            ++chamadas;
            return cf::Conexao{"127.0.0.1", sb.porta(), ""};
          },
          [] { return false; }, r.ao_json(), r.ao_estado(), p);
    });
    ASSERT_TRUE(esperar_timer(*relogio));
    relogio->avancar(2.0);
    ASSERT_TRUE(r.esperar_estados(2));
  }
  EXPECT_EQ(r.nomes(), (std::vector<std::string>{"desligado", "desligado"}));
  EXPECT_EQ(chamadas, 0);
  EXPECT_EQ(sb.conexoes(), antes);
}

// --- the TikFinity reader ------------------------------------------------------------------------

TEST(LeitorTikFinity, Enderecos) {
  struct Caso {
    std::string url, host;
    int porta;
    std::string caminho;
  };
  const std::vector<Caso> casos = {
      {"ws://127.0.0.1:21213/", "127.0.0.1", 21213, "/"},
      {"ws://LOCALHOST:5/eventos?x=1#f", "localhost", 5, "/eventos"},
      {"ws://[::1]/x", "::1", 21213, "/x"},
      {"ws://127.0.0.1", "127.0.0.1", 21213, "/"},
      {"ws://127.0.0.1:0/", "127.0.0.1", 21213, "/"},
      {"ws://127.0.0.1:abc/", "", 0, "/"},
      {"ws://127.0.0.1:70000/", "", 0, "/"},
      {"ws://127.0.0.1@evil:21213/", "evil", 21213, "/"},
      {"ws://eu:senha@127.0.0.1:1/", "127.0.0.1", 1, "/"},
      {"192.168.0.5:21213", "", 21213, "192.168.0.5:21213"},  // no "//": no host at all
  };
  for (const auto& c : casos) {
    const auto e = cf::ler_endereco(c.url);
    EXPECT_EQ(std::make_tuple(e.host, e.porta, e.caminho), std::make_tuple(c.host, c.porta, c.caminho)) << c.url;
  }
}

// A reader's failure goes to the diary once per distinct text while it persists through retries.
TEST(ProblemaDito, UmaVezPorTextoAteFicarOk) {
  struct Passo {
    const char* estado;
    const char* msg;
    bool diz;
  };
  const std::vector<Passo> passos = {
      {"conectando", "", false}, {"erro", "recusou", true},   {"conectando", "", false},
      {"erro", "recusou", false}, {"offline", "caiu", false}, {"erro", "recusou", false},
      {"erro", "outra", true},    {"erro", "recusou", true},  {"senha", "senha errada", false},
      {"ok", "", false},          {"erro", "recusou", true},  {"erro", "recusou", false},
  };
  cf::ProblemaDito p;
  for (std::size_t i = 0; i < passos.size(); ++i)
    EXPECT_EQ(p.dizer(passos[i].estado, passos[i].msg), passos[i].diz) << i;
}

// A text frame that is not UTF-8 ends TikFinity's connection, and the state names TikFinity.
TEST(LeitorTikFinity, QuadroRuimNomeiaOTikFinity) {
  pares::TikFinityFalso tf;
  Relatos r;
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_tikfinity(tf.url(), [] { return true; }, r.ao_json(), r.ao_estado(), p, rapidos());
  });
  ASSERT_TRUE(tf.esperar_conexao(1, apoio::PRAZO_LONGO));
  ASSERT_TRUE(r.esperar_estados(2));
  ASSERT_TRUE(tf.enviar_texto("a\xff"));
  ASSERT_TRUE(r.esperar_estados(3));
  EXPECT_EQ(r.estado(2), std::make_tuple(std::string("erro"),
                                         std::string("o TikFinity mandou um quadro WebSocket que não entendi"),
                                         json::object()));
}

// TikFinity of this computer never up in this run, and an address refused before any connection
// (not this computer): both keep the 5 s pause.
TEST(LeitorTikFinity, PausasEntreTentativas) {
  int fechada;
  {
    pares::TikFinityFalso temporario;  // a port that is then closed
    fechada = temporario.porta();
  }
  // A TikFinity that drops each link as soon as its handshake is answered: no link held, so no
  // peer up, and the pause stays 5 s (not the half second of one that was up).
  pares::TikFinityFalso cai_ao_ligar;
  cai_ao_ligar.derrubar_ao_ligar(true);
  struct Caso {
    std::string url;
    double pausa;
    std::vector<std::string> estados;
    std::size_t relatos_por_tentativa = 1;  // states other than "conectando" each attempt reports
  };
  const Caso casos[] = {
      {"ws://127.0.0.1:" + std::to_string(fechada) + "/", 5.0, {"conectando", "offline", "conectando", "offline"}},
      {"ws://192.168.0.5:21213/", 5.0, {"erro", "erro", "erro", "erro"}},
      {cai_ao_ligar.url(), 5.0, {"conectando", "ok", "offline", "conectando", "ok", "offline"}, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.url);
    auto relogio = std::make_shared<nucleo::RelogioManual>();
    nucleo::TrocaRelogio troca(relogio);
    Relatos r;
    Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
      cf::rodar_tikfinity(c.url, [] { return true; }, r.ao_json(), r.ao_estado(), p, rapidos());
    });
    for (std::size_t i = 0; i < 3; ++i) {
      const auto falta = esperar_pausa(*relogio, r, (i + 1) * c.relatos_por_tentativa, c.pausa);
      ASSERT_TRUE(falta) << i << ": " << relogio->ate_o_proximo().value_or(-1);
      relogio->avancar(*falta - 0.001);
      EXPECT_EQ(relogio->pendentes(), 1u) << i;  // not yet
      relogio->avancar(0.002);
    }
    ASSERT_TRUE(r.esperar_estados(c.estados.size()));
    const auto nomes = r.nomes();
    EXPECT_EQ(std::vector<std::string>(nomes.begin(), nomes.begin() + static_cast<long>(c.estados.size())), c.estados);
  }
}

TEST(LeitorTikFinity, SoEstePcELeituraQueSegue) {
  pares::TikFinityFalso tf;
  const std::string recusa = "Por segurança, o programa só conversa com o TikFinity deste PC (127.0.0.1).";
  for (const std::string& url : {std::string("ws://192.168.0.5:21213/"),
                                 "ws://127.0.0.1@evil:" + std::to_string(tf.porta()) + "/"}) {
    Relatos r;
    Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
      cf::rodar_tikfinity(url, [] { return true; }, r.ao_json(), r.ao_estado(), p, rapidos());
    });
    ASSERT_TRUE(r.esperar_estados(1));
    EXPECT_EQ(r.estado(0), std::make_tuple(std::string("erro"), recusa, json::object())) << url;
  }
  EXPECT_EQ(tf.conexoes(), 0);

  Relatos r;
  std::atomic<int> chamadas{0};
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_tikfinity(
        tf.url(), [] { return true; },
        [&](const json& j) {
          if (chamadas++ == 0) throw std::runtime_error("falha do dono");
          r.ao_json()(j);
        },
        r.ao_estado(), p, rapidos());
  });
  ASSERT_TRUE(tf.esperar_conexao(1, apoio::PRAZO_LONGO));
  ASSERT_TRUE(r.esperar_estados(2));
  EXPECT_EQ(r.nomes(), (std::vector<std::string>{"conectando", "ok"}));
  const json quadros = fixture_json("tikfinity/quadros.json");
  tf.enviar_texto(quadros["chat_simples"].dump());  // ao_json throws on this one
  tf.enviar_texto("não é json");
  tf.enviar_texto("[1, 2]");
  tf.enviar_texto("42");
  tf.enviar_texto(quadros["figurinha_em_1"].dump());
  tf.enviar_texto(R"({"sem": "event"})");
  ASSERT_TRUE(r.esperar_mensagens(2));
  std::lock_guard lk(r.m);
  EXPECT_EQ(r.mensagens[0], quadros["figurinha_em_1"]);
  EXPECT_EQ(r.mensagens[1], json({{"sem", "event"}}));
  EXPECT_EQ(chamadas, 3);
}

namespace {

// Looks at `pronto` every 5 ms until it holds or the long deadline has passed.
bool ate_que(const std::function<bool()>& pronto) { return apoio::ate_que(pronto, 5ms); }

}  // namespace

// While the live road holds a connection to the same TikFinity, the reader keeps none of its own and
// takes the objects the road read; a frame it read on its own just before is not handed on again
// when the road's copy comes; when the road's connection ends it connects by itself again.
TEST(LeitorTikFinity, LigacaoDaEstradaServeOLeitorSemLerDuasVezes) {
  pares::TikFinityFalso tf;
  tf.todas_as_conexoes(true);
  auto& quadros = cf::quadros_tikfinity();
  Relatos r;
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_tikfinity(tf.url(), [] { return true; }, r.ao_json(), r.ao_estado(), p, rapidos());
  });
  ASSERT_TRUE(tf.esperar_conexao(1, apoio::PRAZO_LONGO));
  ASSERT_TRUE(r.esperar_estados(2));
  auto quadro = [](const char* quem) { return json{{"event", "chat"}, {"data", {{"uniqueId", quem}}}}; };
  ASSERT_TRUE(tf.enviar_texto(quadro("a").dump()));
  ASSERT_TRUE(r.esperar_mensagens(1));

  // The road connects to the same address, written another way.
  auto ligacao = quadros.ligar("ws://127.0.0.1:" + std::to_string(tf.porta()));
  ASSERT_TRUE(ate_que([&] { return quadros.ouvida(); })) << "the reader never took the road's frames";
  quadros.entregar(quadro("a"));  // the road's copy of the frame the reader already had
  quadros.entregar(quadro("b"));
  ASSERT_TRUE(r.esperar_mensagens(2));
  EXPECT_TRUE(ate_que([&] { return tf.abertas() == 0; })) << "its own connection stayed open";
  EXPECT_EQ(tf.conexoes(), 1);

  // The road's connection ends: the reader connects by itself and reads on.
  ligacao.reset();
  ASSERT_TRUE(tf.esperar_conexao(2, apoio::PRAZO_LONGO));
  ASSERT_TRUE(ate_que([&] { return tf.enviar_texto(quadro("c").dump()) && r.esperar_mensagens(3, 100ms); }));
  std::lock_guard lk(r.m);
  ASSERT_GE(r.mensagens.size(), 3u);
  EXPECT_EQ(r.mensagens[0], quadro("a"));
  EXPECT_EQ(r.mensagens[1], quadro("b")) << "a frame was handed on twice";
  EXPECT_EQ(r.mensagens[2], quadro("c"));
  for (const auto& [e, msg, x] : r.estados) EXPECT_TRUE(e == "conectando" || e == "ok") << e << ": " << msg;
}

// While the live road tries to reach the same TikFinity (up or not), the reader opens no connection
// of its own: an absent TikFinity is knocked at by one link at one pace, and the road's failure is
// the reader's state. Once the road no longer tries, the reader connects by itself.
TEST(LeitorTikFinity, EstradaTentandoDeixaAsTentativasComEla) {
  pares::TikFinityFalso tf;
  auto& quadros = cf::quadros_tikfinity();
  auto procura = quadros.procurar("ws://127.0.0.1:" + std::to_string(tf.porta()));
  Relatos r;
  Leitor leitor([&](const std::shared_ptr<cf::Parar>& p) {
    cf::rodar_tikfinity(tf.url(), [] { return true; }, r.ao_json(), r.ao_estado(), p, rapidos());
  });
  ASSERT_TRUE(r.esperar_estados(1));
  EXPECT_EQ(std::get<0>(r.estado(0)), "conectando");
  quadros.falhou("a conexão foi recusada");
  ASSERT_TRUE(r.esperar([&] {
    return std::any_of(r.estados.begin(), r.estados.end(), [](const auto& e) {
      return std::get<0>(e) == "offline" && std::get<1>(e) == "TikFinity indisponível (a conexão foi recusada)";
    });
  }));
  EXPECT_EQ(tf.conexoes(), 0) << "the reader knocked beside the road";

  procura.reset();
  ASSERT_TRUE(tf.esperar_conexao(1, apoio::PRAZO_LONGO));
  ASSERT_TRUE(r.esperar([&] { return std::get<0>(r.estados.back()) == "ok"; }));
}
