// The chat intake of the module chat modes, against fake reading and queuing services.
#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_state.hpp"

using AmbienteState = teste_state::Ambiente;
using teste_state::Json;

namespace {

// A module of the Drops kind: knows "diamante" and "espada"; forbids "tnt"; a queue of `cap`.
struct ModuloFalso {
  std::string pre = "drops";
  std::size_t cap = 30;
  std::vector<Json> fila;
  std::vector<std::string> lidos;

  principal::ServicosModo servicos() {
    principal::ServicosModo s;
    s.entender = [this](const std::string& t) -> principal::Entendido {
      lidos.push_back(t);
      if (t.find("diamante") != std::string::npos) return {"diamond", 3, "3x Diamante"};
      if (t.find("tnt") != std::string::npos) return {nullptr, "item proibido (TNT)", ""};
      if (t.find("efeito") != std::string::npos)
        return {nullptr, "efeito desligado (Veneno)", ""};
      return {nullptr, "não é um item", ""};
    };
    s.enfileirar = [this](const std::string& user, const std::string&, const Json& id,
                          const Json&, const std::string&, bool prio) -> std::pair<bool, Json> {
      if (fila.size() >= cap) return {false, "fila cheia"};
      Json item = {{"user", user}, {"id", id}, {"prio", prio}};
      auto pos = fila.end();
      if (prio) {
        pos = fila.begin();
        while (pos != fila.end() && (*pos)["prio"].get<bool>()) ++pos;
      }
      pos = fila.insert(pos, item);
      return {true, static_cast<int>(pos - fila.begin()) + 1};
    };
    return s;
  }
};

std::vector<std::string> textos_entregues(const AmbienteState& a) {
  std::vector<std::string> r;
  for (const auto& l : a.linhas) r.push_back(l.onde + ": " + l.texto);
  return r;
}

}  // namespace

TEST(EntradaModulos, SemModuloDizNoDiarioComRotulo) {
  struct Caso {
    const char* modo;
    const char* linha;
  };
  const std::vector<Caso> casos = {
      {"drops", "comentario de Ana: 'diamante' -> modo Drops sem o módulo 'drops' (ligado em "
                "Módulos?)"},
      {"ALEATORIO", "comentario de Ana: 'diamante' -> modo Aleatório sem o módulo 'aleatorio' "
                    "(ligado em Módulos?)"},
      {"comandos", "comentario de Ana: 'diamante' -> modo Comandos sem o módulo 'comandos' "
                   "(ligado em Módulos?)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo);
    AmbienteState a;
    a.mudar([&](Json& cfg) { cfg["modo_chat"] = c.modo; });
    auto s = a.state();
    s->on_chat("ana", "Ana", "diamante", false, true);
    EXPECT_EQ(textos_entregues(a), std::vector<std::string>{std::string("arquivo: ") + c.linha});
    EXPECT_EQ(s->queue.qsize(), 0u);
  }
}

TEST(EntradaModulos, LeituraRecusadaSoVaiAoPainelQuandoProibida) {
  AmbienteState a;
  ModuloFalso m;
  a.servicos = [&](std::string_view pre) -> std::optional<principal::ServicosModo> {
    if (pre == m.pre) return m.servicos();
    return std::nullopt;
  };
  a.mudar([](Json& c) { c["modo_chat"] = "drops"; });
  auto s = a.state();
  s->on_chat("ana", "Ana", "oi gente", false, true);
  s->on_chat("ana", "Ana", "quero tnt agora por favor", false, true);
  s->on_chat("ana", "Ana", "efeito", false, true);
  EXPECT_EQ(textos_entregues(a), (std::vector<std::string>{
                           "arquivo: comentario de Ana: 'oi gente' -> não é um item",
                           "arquivo: comentario de Ana: 'quero tnt agora por favor' -> item "
                           "proibido (TNT)",
                           "arquivo: comentario de Ana: 'efeito' -> efeito desligado (Veneno)"}));
  ASSERT_EQ(a.painel.size(), 2u);
  EXPECT_EQ(a.painel[0].second["bloco"], "quero tnt agora por favor");  // first 30 characters
  EXPECT_EQ(a.painel[0].second["motivo"], "item proibido (TNT)");
}

TEST(EntradaModulos, RegrasDaPessoaEFila) {
  AmbienteState a;
  ModuloFalso m;
  m.cap = 3;
  a.servicos = [&](std::string_view) -> std::optional<principal::ServicosModo> {
    return m.servicos();
  };
  a.mudar([](Json& c) { c["modo_chat"] = "aleatorio"; });
  auto s = a.state();
  auto dizer = [&](const std::string& user, std::optional<bool> seg, bool free = false) {
    a.linhas.clear();
    a.painel.clear();
    s->on_chat(user, user, "diamante", free, seg);
    return textos_entregues(a);
  };
  // Followers only: the console hears once, the panel every time (6 s apart).
  EXPECT_EQ(dizer("bia", false),
            (std::vector<std::string>{"log: bia: 'diamante' -> não segue você, ignorado"}));
  a.andar(7);
  EXPECT_TRUE(dizer("bia", false).empty());
  EXPECT_EQ(a.painel.size(), 1u);
  // A follower told by the event enters the list and passes on the same comment.
  EXPECT_EQ(dizer("ana", true),
            std::vector<std::string>{"log: ALEATÓRIO FILA +1: ana escolheu 3x Diamante (posição 1)"});
  EXPECT_TRUE(s->followers.count("ana"));
  EXPECT_EQ(s->pending["ana"], 1);
  // The wait: 5.5 s later, 15 s left.
  a.andar(5.5);
  EXPECT_EQ(dizer("ana", true),
            std::vector<std::string>{
                "arquivo: ana: 'diamante' -> espere 15s para escolher de novo, ignorado"});
  EXPECT_EQ(a.painel[0].second["motivo"], "espere 15s");
  // At 20 s the wait is over but one choice still waits.
  a.andar(14.5);
  EXPECT_EQ(dizer("ana", true),
            std::vector<std::string>{
                "arquivo: ana: 'diamante' -> já tem escolha na fila, ignorado"});
  s->pendente_menos("ana");
  EXPECT_EQ(dizer("ana", true),
            std::vector<std::string>{"log: ALEATÓRIO FILA +1: ana escolheu 3x Diamante (posição 2)"});
  // A test request skips the viewer rules and is not stamped, but still counts and still queues.
  EXPECT_EQ(dizer("console", std::nullopt, true),
            std::vector<std::string>{
                "log: ALEATÓRIO FILA +1: console escolheu 3x Diamante (posição 3)"});
  EXPECT_FALSE(s->drops_last.count("console"));
  EXPECT_EQ(s->pending["console"], 1);
  // The module's queue is full: its reason stands in the line and nothing is booked.
  EXPECT_EQ(dizer("console", std::nullopt, true),
            std::vector<std::string>{"log: console: 'diamante' -> fila cheia, ignorado"});
  EXPECT_EQ(s->pending["console"], 1);
  // The block-mode wait is separate.
  EXPECT_FALSE(s->last_ok.count("ana"));
}

TEST(EntradaModulos, PrioridadeELimitesPorModo) {
  AmbienteState a;
  ModuloFalso m;
  a.servicos = [&](std::string_view) -> std::optional<principal::ServicosModo> {
    return m.servicos();
  };
  a.mudar([](Json& c) {
    c["modo_chat"] = "comandos";
    c["exigir_seguir"] = false;
    c["comandos_por_pessoa"] = 0;  // counts as 1
    c["comandos_cooldown_segundos"] = "";  // no wait
  });
  auto s = a.state();
  s->on_chat("n1", "N1", "diamante", false, false);
  s->on_chat("f1", "F1", "diamante", false, true);
  EXPECT_EQ(m.fila.size(), 2u);
  EXPECT_EQ(m.fila[0]["user"], "f1");
  EXPECT_TRUE(m.fila[0]["prio"].get<bool>());
  s->on_chat("f1", "F1", "diamante", false, true);
  EXPECT_EQ(m.fila.size(), 2u);  // one waiting choice per viewer
  s->pendente_menos("f1");
  s->on_chat("f1", "F1", "diamante", false, true);  // and no wait
  EXPECT_EQ(m.fila.size(), 3u);
}
