// The bridge over scripted games: the listener's ports, admission and approvals, the set-up of an
// admitted game, the add-on's replies and waits, the Java command lines run on the game, direct
// orders, the cage, the test, the panel's state, and the end of its threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "apoio/espera.hpp"
#include "nucleo/relogio.hpp"
#include "plataforma/http_cliente.hpp"
#include "programa/bedrock/apoio_ponte.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"
#include "programa/minecraft/mod_vantiro.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace {

namespace pb = programa::bedrock;
namespace tp = teste_ponte;
using json = nlohmann::ordered_json;

struct CenarioPonte : ::testing::Test {
  tp::Rede rede;
  tp::Ouvidos ouvidos;
  std::shared_ptr<pb::PonteJogo> p;

  void SetUp() override {
    p = std::make_shared<pb::PonteJogo>(rede.fabrica());
    ouvidos.ligar(*p);
  }
  void TearDown() override {
    p.reset();
    pb::traduzir_bedrock.desligar();
  }

  std::shared_ptr<tp::JogoFalso> entrar(const std::string& ip = "127.0.0.1", const std::string& caminho = "/") {
    auto j = std::make_shared<tp::JogoFalso>(ip, caminho);
    rede.conectar(j);
    return j;
  }
  // A game on this PC with an add-on that answers, set up and current.
  std::shared_ptr<tp::JogoFalso> pronto(const std::string& versao = "0_4_0") {
    auto j = std::make_shared<tp::JogoFalso>();
    tp::addon_que_responde(*j, versao);
    const auto antes = ouvidos.notas_().size();
    rede.conectar(j);
    EXPECT_TRUE(tp::avisos().ate([&] { return ouvidos.notas_().size() > antes; })) << "o jogo não entrou";
    return j;
  }
  void abrir(const std::string& codigo = "abcd", std::vector<std::string> aprovados = {}) {
    ASSERT_EQ(p->iniciar(47262, codigo, aprovados), std::optional<int>(47262));
  }
  bool linha(const std::string& l) {
    return tp::avisos().ate([&] { return ouvidos.tem_linha(l); });
  }
};

// A manual clock that runs by itself, ten times faster than the real one: the bridge's waits of
// several seconds pass in a fraction of that, in the order their deadlines fall.
struct RelogioAndando {
  std::shared_ptr<nucleo::RelogioManual> r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{r};
  std::atomic<bool> fim{false};
  std::thread t{[this] {
    while (!fim) {
      r->avancar(0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }};
  ~RelogioAndando() {
    fim = true;
    t.join();
  }
};

// Moves the clock once a wait is set on it.
void avancar_quando_esperar(nucleo::RelogioManual& r, double segundos) {
  EXPECT_TRUE(apoio::ate_que([&] { return r.pendentes() != 0; }, std::chrono::milliseconds(1))) << "nada esperou o relógio";
  r.avancar(segundos);
}

// A manual clock moved in small steps until `pronto` holds (or 100 simulated seconds pass).
bool ate_com_relogio(nucleo::RelogioManual& r, const std::function<bool()>& pronto, double passo = 0.5) {
  for (int i = 0; i < 200; ++i) {
    if (tp::avisos().ate(pronto, 0.02)) return true;
    r.avancar(passo);
  }
  return pronto();
}

// --- server --------------------------------------------------------------------------------------

TEST_F(CenarioPonte, PortasDaEscuta) {
  EXPECT_EQ(p->linha_connect(false), "/connect 127.0.0.1:47262/" + p->codigo());
  rede.ocupadas = {47262};
  ASSERT_EQ(p->iniciar(47262, "abcd", {}), std::optional<int>(47263));
  EXPECT_EQ(p->linha_connect(false), "/connect 127.0.0.1:47263/abcd");
  EXPECT_EQ(rede.pedidos.back().host, "0.0.0.0");
  EXPECT_TRUE(rede.pedidos.back().aceita_ip("192.168.0.5"));
  EXPECT_FALSE(rede.pedidos.back().aceita_ip("8.8.8.8"));
  // Running: the same port, nothing else looked at.
  EXPECT_EQ(p->iniciar(40000, "zzzz", {"192.168.0.2"}), std::optional<int>(47263));
  EXPECT_EQ(p->codigo(), "abcd");
  EXPECT_TRUE(p->aprovados().empty());
  EXPECT_EQ(p->estado()["ligado"], true);

  p->parar();
  EXPECT_FALSE(rede.aberta);
  EXPECT_EQ(p->estado()["ligado"], false);
  EXPECT_EQ(p->estado()["porta"], 47263);
  rede.ocupadas = {5000, 5001, 5002, 5003};
  EXPECT_EQ(p->iniciar(5000, "abcd", {}), std::nullopt);
  // The streamer reads whose the port is, in Portuguese; the system's words ("bind", its English)
  // stay out of it.
  EXPECT_EQ(p->erro(), "porta ocupada (outro programa já usa a porta 5003)");
  EXPECT_EQ(p->iniciar(6000, "abcd", {}), std::optional<int>(6000));
  EXPECT_EQ(p->erro(), "");

  // Past the last port: not a port, never asked of the system.
  auto outra = std::make_shared<pb::PonteJogo>(rede.fabrica());
  rede.ocupadas = {65534, 65535};
  const auto antes = rede.pedidos.size();
  EXPECT_EQ(outra->iniciar(65534, "abcd", {}), std::nullopt);
  EXPECT_EQ(rede.pedidos.size(), antes + 2);
  EXPECT_NE(outra->erro().find("fora de 1 a 65535"), std::string::npos) << outra->erro();
  EXPECT_EQ(outra->linha_connect(false), "/connect 127.0.0.1:47262/" + outra->codigo());
}

// With the port closed the state tells its version: each step either changes the state and the
// version, or neither; an open port or a game gives none.
TEST_F(CenarioPonte, VersaoDoEstadoComAPortaFechada) {
  struct Passo {
    const char* nome;
    std::function<void()> fazer;
    bool muda;
  };
  const Passo passos[] = {
      {"nada", [] {}, false},
      {"a porta não abre", [&] { rede.ocupadas = {47262, 47263, 47264, 47265}; EXPECT_FALSE(p->iniciar(47262, "abcd", {})); }, true},
      {"outra vez ocupada", [&] { EXPECT_FALSE(p->iniciar(47262, "abcd", {})); }, false},
      {"a porta abre, um jogo entra e a porta fecha",
       [&] {
         rede.ocupadas.clear();
         abrir();
         EXPECT_FALSE(p->versao_estado().has_value()) << "a porta aberta";
         pronto();
         EXPECT_FALSE(p->versao_estado().has_value()) << "um jogo conectado";
         p->parar();
       },
       true},
  };
  for (const Passo& passo : passos) {
    SCOPED_TRACE(passo.nome);
    const auto v0 = p->versao_estado();
    const json e0 = p->estado();
    ASSERT_TRUE(v0.has_value());
    EXPECT_EQ(p->versao_estado(), v0);
    passo.fazer();
    const auto v1 = p->versao_estado();
    const json e1 = p->estado();
    ASSERT_TRUE(v1.has_value());
    EXPECT_EQ(e1 != e0, passo.muda) << e0.dump() << " / " << e1.dump();
    EXPECT_EQ(v1 != v0, passo.muda);
  }
}

TEST_F(CenarioPonte, CodigoEAprovadosDoInicio) {
  const std::string original = p->codigo();
  EXPECT_EQ(original.size(), 4u);
  for (const char* ruim : {"ABCD", "abc", "abcdefghijklm", ""}) {
    auto b = std::make_shared<pb::PonteJogo>(rede.fabrica());
    const std::string antes = b->codigo();
    b->iniciar(47262 + 10, ruim, {});
    EXPECT_EQ(b->codigo(), antes) << ruim;
  }
  ASSERT_TRUE(p->iniciar(47262, "k3x9", {"192.168.0.10", "8.8.8.8", "169.254.1.1", "", "192.168.0.9"}));
  EXPECT_EQ(p->codigo(), "k3x9");
  EXPECT_EQ(p->aprovados(), (std::vector<std::string>{"192.168.0.10", "192.168.0.9"}));
  p->parar();
  ASSERT_TRUE(p->iniciar(47262, "k3x9", {}));
  EXPECT_TRUE(p->aprovados().empty());
  EXPECT_NE(p->linha_connect(true).find(":47262/k3x9"), std::string::npos);
  const std::string ip = p->linha_connect(true).substr(9, p->linha_connect(true).find(':') - 9);
  EXPECT_TRUE(pb::ip_de_casa(ip)) << ip;
}

TEST_F(CenarioPonte, IdsDasOrdens) {
  nucleo::RelogioManual* manual;
  auto r = std::make_shared<nucleo::RelogioManual>(1'700'000'000.0);
  manual = r.get();
  nucleo::TrocaRelogio troca(r);
  std::vector<std::string> ids;
  std::mutex m;
  std::vector<std::thread> ths;
  for (int t = 0; t < 8; ++t)
    ths.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        auto id = p->novo_id();
        std::lock_guard g(m);
        ids.push_back(id);
      }
    });
  for (auto& t : ths) t.join();
  std::set<std::string> unicos(ids.begin(), ids.end());
  EXPECT_EQ(unicos.size(), ids.size());
  const std::string tempo = pb::formatar_id(1'700'000'000 % 1296, 0).substr(1, 3);
  for (const auto& id : ids) {
    ASSERT_EQ(id.size(), 8u) << id;
    EXPECT_EQ(id.substr(0, 4), "b" + tempo) << id;
  }
  manual->avancar(1.0);
  EXPECT_EQ(p->novo_id().substr(1, 3), pb::formatar_id(1'700'000'001 % 1296, 0).substr(1, 3));
}

// --- admission -----------------------------------------------------------------------------------

TEST_F(CenarioPonte, QuemEntraDeCaraEQuemEspera) {
  abrir("abcd", {"192.168.0.20"});
  struct Caso {
    std::string ip, caminho;
    bool entra;
  };
  const Caso casos[] = {
      {"127.0.0.1", "/", true},        {"127.0.0.1", "/errado", true}, {"192.168.0.5", "/ABCD", true},
      {"192.168.0.6", "/abcd/", true}, {"192.168.0.7", "/abcd?x=1", true}, {"192.168.0.20", "/zzzz", true},
      {"192.168.0.8", "/abcde", false}, {"192.168.0.9", "/abcd/x", false}, {"192.168.0.11", "/", false},
      {"127.0.0.2", "/zzzz", false},
  };
  for (const auto& c : casos) {
    entrar(c.ip, c.caminho);
    const std::string origem = c.ip == "127.0.0.1" ? "pc" : "celular";
    if (c.entra)
      EXPECT_TRUE(linha("Bedrock conectou (" + origem + ", " + c.ip + ")")) << c.ip << c.caminho;
    else
      EXPECT_TRUE(linha("Bedrock quer conectar de " + c.ip + " (esperando você permitir no painel)")) << c.ip << c.caminho;
  }
  EXPECT_EQ(p->estado()["pendentes"], (json{"192.168.0.8", "192.168.0.9", "192.168.0.11", "127.0.0.2"}));
}

TEST_F(CenarioPonte, EsperandoNoPainel) {
  abrir();
  auto velho = entrar("192.168.0.5");
  auto novo = entrar("192.168.0.5");
  auto outro = entrar("192.168.0.6");
  EXPECT_EQ(p->estado()["pendentes"], (json{"192.168.0.5", "192.168.0.6"}));
  EXPECT_TRUE(velho->fechada()) << "a newer link from the same address makes the older one stale";
  EXPECT_FALSE(novo->fechada());

  const int antes = ouvidos.mudancas_();
  outro->sair("o jogo fechou a conexão");
  EXPECT_TRUE(tp::avisos().ate([&] { return p->estado()["pendentes"] == json{"192.168.0.5"} && ouvidos.mudancas_() > antes; }));

  // Allowing: the waiting game is set up and its address remembered.
  EXPECT_TRUE(p->permitir("192.168.0.5"));
  EXPECT_TRUE(tp::avisos().ate([&] { return p->ativo(); }));
  EXPECT_EQ(p->atual()->sess, novo);
  EXPECT_EQ(p->aprovados(), std::vector<std::string>{"192.168.0.5"});
  EXPECT_TRUE(p->estado()["pendentes"].empty());

  EXPECT_FALSE(p->permitir("192.168.0.30"));
  EXPECT_FALSE(p->permitir("192.168.0.31", false));
  EXPECT_FALSE(p->permitir("8.8.8.8"));
  EXPECT_EQ(p->aprovados(), (std::vector<std::string>{"192.168.0.30", "192.168.0.5"}));

  auto recusado = entrar("192.168.0.40", "/nada");
  EXPECT_TRUE(p->recusar("192.168.0.40"));
  EXPECT_TRUE(recusado->fechada());
  EXPECT_FALSE(p->recusar("192.168.0.30"));
  EXPECT_EQ(p->aprovados(), std::vector<std::string>{"192.168.0.5"});
  EXPECT_TRUE(p->ativo()) << "refusing an address never touches the current game";

  const std::string codigo = p->codigo();
  p->esquecer_aparelhos();
  EXPECT_TRUE(p->aprovados().empty());
  EXPECT_NE(p->codigo(), codigo);
  EXPECT_EQ(p->codigo().size(), 4u);
  entrar("192.168.0.50", "/" + codigo);
  EXPECT_TRUE(linha("Bedrock quer conectar de 192.168.0.50 (esperando você permitir no painel)"));
}

TEST_F(CenarioPonte, NoMaximo16EsperandoOPainel) {
  abrir();
  std::vector<std::shared_ptr<tp::JogoFalso>> jogos;
  for (int i = 1; i <= 17; ++i) jogos.push_back(entrar("192.168.1." + std::to_string(i)));
  const json pendentes = p->estado()["pendentes"];
  ASSERT_EQ(pendentes.size(), 16u);
  EXPECT_EQ(pendentes.front(), "192.168.1.2");
  EXPECT_EQ(pendentes.back(), "192.168.1.17");
  EXPECT_TRUE(jogos.front()->fechada()) << "the oldest waiting game makes room";
  EXPECT_FALSE(jogos.back()->fechada());
}

TEST_F(CenarioPonte, DezCodigosErradosFechamOEndereco) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  abrir("abcd");
  std::vector<std::shared_ptr<tp::JogoFalso>> jogos;
  for (int i = 0; i < 9; ++i) jogos.push_back(entrar("192.168.0.66", "/x" + std::to_string(i) + "yz"));
  EXPECT_EQ(p->estado()["pendentes"], json{"192.168.0.66"});
  auto decimo = entrar("192.168.0.66", "/zzzz");
  EXPECT_TRUE(decimo->fechada());
  EXPECT_TRUE(jogos.back()->fechada()) << "the one still waiting goes too";
  EXPECT_TRUE(ouvidos.tem_linha("Bedrock: 10 códigos errados de 192.168.0.66 em 5 minutos; esse endereço fica de fora por 5 minutos"));
  EXPECT_TRUE(p->estado()["pendentes"].empty());
  auto com_codigo = entrar("192.168.0.66", "/abcd");
  EXPECT_TRUE(com_codigo->fechada()) << "the right code does not open a shut address";
  auto outro = entrar("192.168.0.67", "/abcd");
  EXPECT_FALSE(outro->fechada()) << "another address is not concerned";
  // Its set-up done before the next game's, so the next one is the last to become current.
  ASSERT_TRUE(tp::avisos().ate([&] {
    auto a = p->atual();
    return a && a->sess == outro;
  }));

  r->avancar(300.0);
  auto depois = entrar("192.168.0.66", "/abcd");
  EXPECT_FALSE(depois->fechada());
  EXPECT_TRUE(linha("Bedrock conectou (celular, 192.168.0.66)"));
}

TEST_F(CenarioPonte, DesconectarOJogoAtual) {
  abrir();
  p->desconectar();
  EXPECT_GE(ouvidos.mudancas_(), 1);
  auto j = pronto();
  j->calado = [](const std::string& l) { return l == "closewebsocket"; };
  p->desconectar();
  EXPECT_TRUE(j->fechada());
  EXPECT_EQ(j->quantas("closewebsocket"), 1u);
  EXPECT_FALSE(p->ativo());
  EXPECT_TRUE(linha("Bedrock desconectou (desconectado pelo programa)"));
}

// --- set-up --------------------------------------------------------------------------------------

TEST_F(CenarioPonte, PreparoDoJogo) {
  abrir();
  auto j = pronto();
  const auto cmds = j->comandos();
  ASSERT_GE(cmds.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 4),
            (std::vector<std::string>{"enableencryption", "gamerule sendcommandfeedback false",
                                      "gamerule commandblockoutput false", "assinar PlayerMessage"}));
  EXPECT_TRUE(std::any_of(cmds.begin(), cmds.end(), [](const std::string& l) {
    return l.rfind("scriptevent vantiro:ping {\"i\":\"b", 0) == 0 && l.size() == 41 && l.back() == '}';
  }));
  EXPECT_TRUE(ouvidos.tem_linha("Bedrock: cifra ligada (motor biblioteca)"));
  EXPECT_TRUE(linha("Bedrock: pacote Vantiro versão 0.4.0"));
  EXPECT_EQ(ouvidos.notas_(), (std::vector<json>{json{{"tipo", "entrou"}}}));
  EXPECT_TRUE(p->ativo());

  const json e = p->estado();
  EXPECT_EQ(e.size(), 15u);
  EXPECT_EQ(e["conectado"], true);
  EXPECT_EQ(e["sem_resposta_s"], 0);
  EXPECT_EQ(e["origem"], "pc");
  EXPECT_EQ(e["ip"], "127.0.0.1");
  EXPECT_EQ(e["cifra"], "sim");
  EXPECT_EQ(e["addon"], "0.4.0");
  EXPECT_EQ(e["addon_ok"], true);
  EXPECT_EQ(e["addon_velho"], false);
  EXPECT_GT(e["desde"].get<double>(), 1e9);
  EXPECT_EQ(p->info_v1(), R"({"name": "Vantiro", "vantiro": "bedrock-0.4.0", "version": "bedrock", "edicao": "bedrock"})");
  EXPECT_TRUE(tp::avisos().ate([&] { return j->tags().empty(); })) << "reply tags are taken off the player";

  j->sair("o jogo fechou a conexão");
  EXPECT_TRUE(linha("Bedrock desconectou (o jogo fechou a conexão)"));
  EXPECT_FALSE(p->ativo());
  const json fora = p->estado();
  EXPECT_EQ(fora["conectado"], false);
  EXPECT_EQ(fora["origem"], "");
  EXPECT_EQ(fora["desde"], 0);
}

TEST_F(CenarioPonte, VersoesDoPacote) {
  abrir();
  const std::pair<std::string, bool> casos[] = {{"0_3_0", true}, {"0_5_0", true}};
  for (const auto& caso : casos) {
    const std::string v = caso.first;
    auto j = pronto(v);
    EXPECT_TRUE(tp::avisos().ate([&] { return p->estado()["addon"] == "0." + v.substr(2, 1) + ".0"; }));
    EXPECT_EQ(p->estado()["addon_velho"], caso.second);
    j->fechar();
    EXPECT_TRUE(tp::avisos().ate([&] { return !p->ativo(); }));
    std::lock_guard g(ouvidos.m);
    ouvidos.notas.clear();
  }
}

TEST_F(CenarioPonte, JogoQueFechaNaCifra) {
  abrir();
  auto j = std::make_shared<tp::JogoFalso>();
  j->fechar_na_cifra = true;
  rede.conectar(j);
  EXPECT_TRUE(linha(std::string("Bedrock: ") + pb::FECHOU_NA_CIFRA));
  EXPECT_EQ(p->erro(), pb::FECHOU_NA_CIFRA);
  EXPECT_FALSE(p->ativo());
  EXPECT_TRUE(ouvidos.notas_().empty());
  EXPECT_EQ(j->comandos(), std::vector<std::string>{"enableencryption"});
  EXPECT_EQ(p->estado()["erro"], pb::FECHOU_NA_CIFRA);
}

TEST_F(CenarioPonte, QuemNaoEhOJogoFechaSemADicaDaCifra) {
  abrir();
  // A port scanner: an upgrade without the game's sub-protocol, gone at once.
  auto j = std::make_shared<tp::JogoFalso>();
  j->fechar_na_cifra = true;
  j->protocolo_cifra = false;
  rede.conectar(j);
  EXPECT_TRUE(linha("Bedrock: a conexão de 127.0.0.1 fechou antes da cifra (não parece ser o Minecraft)"));
  EXPECT_FALSE(ouvidos.tem_linha(std::string("Bedrock: ") + pb::FECHOU_NA_CIFRA));
  EXPECT_EQ(p->erro(), "");
  EXPECT_FALSE(p->ativo());
}

TEST_F(CenarioPonte, PacoteQueNaoResponde) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  abrir();
  // The refusal is set before the game connects: the bridge asks for the cipher at once.
  auto j = std::make_shared<tp::JogoFalso>();
  j->cifra = {false, "o jogo não respondeu ao pedido de cifra"};
  rede.conectar(j);
  EXPECT_TRUE(ate_com_relogio(*r, [&] { return ouvidos.tem_linha("Bedrock: pacote Vantiro NÃO respondeu (está ativo no mundo?)"); }));
  EXPECT_TRUE(ouvidos.tem_linha("Bedrock: o jogo não respondeu ao pedido de cifra"));
  EXPECT_TRUE(tp::avisos().ate([&] { return ouvidos.notas_().size() == 1; }));
  EXPECT_EQ(p->info_v1(), R"({"name": "Vantiro", "vantiro": "bedrock-?", "version": "bedrock", "edicao": "bedrock"})");
  const json e = p->estado();
  EXPECT_EQ(e["cifra"], "nao");
  EXPECT_EQ(e["addon"], "");
  EXPECT_EQ(e["addon_ok"], false);
  EXPECT_EQ(e["addon_velho"], false);
}

// A game that leaves while its add-on is being checked never announces its entry: the program
// would take a game gone for one that answers.
TEST_F(CenarioPonte, JogoQueSaiNaConferenciaDoPacoteNaoEntra) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  abrir();
  auto j = std::make_shared<tp::JogoFalso>();
  std::weak_ptr<tp::JogoFalso> fraco = j;
  j->ao_ordem = [fraco](const std::string& op, const json&) {
    if (auto jogo = fraco.lock(); jogo && op == "ping") jogo->sair("saiu do mundo");
  };
  rede.conectar(j);
  EXPECT_TRUE(ate_com_relogio(*r, [&] { return ouvidos.tem_linha("Bedrock: o jogo saiu antes de o pacote Vantiro responder"); }));
  EXPECT_FALSE(ouvidos.tem_linha("Bedrock: pacote Vantiro NÃO respondeu (está ativo no mundo?)"));
  EXPECT_TRUE(j->fechada());
  EXPECT_FALSE(p->ativo());
  // A game that stays, set up after it (its waits on the test's clock, moved along): its entry is
  // the one notice.
  auto fica = std::make_shared<tp::JogoFalso>();
  tp::addon_que_responde(*fica);
  rede.conectar(fica);
  EXPECT_TRUE(ate_com_relogio(*r, [&] { return !ouvidos.notas_().empty(); }));
  EXPECT_EQ(ouvidos.notas_(), (std::vector<json>{json{{"tipo", "entrou"}}}));
  EXPECT_TRUE(p->ativo());
}

TEST_F(CenarioPonte, SegundoJogoTomaOLugar) {
  abrir();
  auto primeiro = pronto();
  auto segundo = pronto();
  EXPECT_TRUE(primeiro->fechada());
  EXPECT_EQ(p->atual()->sess, segundo);
  // The program closed it, not the game.
  EXPECT_TRUE(linha("Bedrock desconectou (outro jogo entrou no lugar)"));
  EXPECT_FALSE(ouvidos.tem_linha("Bedrock desconectou (o jogo fechou a conexão)"));
  EXPECT_TRUE(p->ativo());
}

TEST_F(CenarioPonte, QuemNaoRespondeNadaNaoTomaOLugar) {
  abrir();
  auto jogo = pronto();
  auto mudo = std::make_shared<tp::JogoFalso>();
  mudo->cifra = {false, "o jogo não respondeu ao pedido de cifra"};
  mudo->calado = [](const std::string&) { return true; };
  rede.conectar(mudo);
  EXPECT_TRUE(linha("Bedrock: a conexão de 127.0.0.1 não respondeu a nenhum comando; fechei"));
  EXPECT_TRUE(mudo->fechada());
  EXPECT_FALSE(jogo->fechada());
  EXPECT_EQ(p->atual()->sess, jogo);
  EXPECT_TRUE(p->ativo());
}

TEST_F(CenarioPonte, PreparosAoMesmoTempoTemLimite) {
  abrir();
  // Games whose set-up hangs on the first rule until their link is closed.
  std::vector<std::shared_ptr<tp::JogoFalso>> lentos;
  for (std::size_t i = 0; i < pb::MAX_PREPAROS; ++i) {
    auto j = std::make_shared<tp::JogoFalso>();
    tp::JogoFalso* cru = j.get();
    j->resposta = [cru](const std::string& l) -> std::optional<json> {
      if (l.rfind("gamerule ", 0) == 0) cru->esperar_fechar(30);
      return std::nullopt;
    };
    rede.conectar(j);
    ASSERT_TRUE(tp::avisos().ate([&] { return j->quantas("gamerule sendcommandfeedback false") == 1; }));
    lentos.push_back(j);
  }
  // One more closes the oldest set-up: the game that joins last always gets its turn.
  auto jogo = pronto();
  EXPECT_TRUE(lentos[0]->fechada());
  for (std::size_t i = 1; i < lentos.size(); ++i) EXPECT_FALSE(lentos[i]->fechada()) << i;
  EXPECT_EQ(p->atual()->sess, jogo);
  for (auto& l : lentos) l->fechar();
  // The closed ones never take its place.
  EXPECT_TRUE(tp::avisos().ate([&] { return p->estado()["conectado"] == true; }));
  EXPECT_EQ(p->atual()->sess, jogo);
}

// --- replies -------------------------------------------------------------------------------------

TEST_F(CenarioPonte, RespostasCedoTardeEPelosDoisCanais) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  // A reply before its wait: stored, no signal; the wait runs its whole limit and finds it.
  p->_chegou("c1", "ok", "v=0_4_0");
  auto s1 = p->_esperar("c1");
  std::thread t1([&] { avancar_quando_esperar(*r, 6.0); });
  auto r1 = p->_resultado("c1", s1, 6.0);
  t1.join();
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->extra, "v=0_4_0");

  // A reply after the wait gave up is stored, and nobody is woken.
  auto s2 = p->_esperar("c2");
  std::thread t2([&] { avancar_quando_esperar(*r, 1.0); });
  EXPECT_FALSE(p->_resultado("c2", s2, 1.0).has_value());
  t2.join();
  p->_chegou("c2", "ok", "");
  EXPECT_TRUE(p->resposta_guardada("c2").has_value());
  EXPECT_EQ(p->esperas_abertas(), 0u);

  // Both channels: the first wakes the sender, the second replaces the stored reply.
  auto s3 = p->_esperar("c3");
  p->_chegou("c3", "progresso", "", false);
  EXPECT_TRUE(s3->definido());
  p->_chegou("c3", "ok", "n=1", true);
  EXPECT_EQ(p->_resultado("c3", s3, 1.0)->estado, "ok");

  // A chat line counts only for an awaited id.
  p->_chegou("c4", "ok", "", false);
  EXPECT_FALSE(p->resposta_guardada("c4").has_value());
}

TEST_F(CenarioPonte, MortesSoPelaTagEUmaVezEm15s) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  p->_chegou("morte", "evento", "causa=lava,x=1");
  p->_chegou("morte", "evento", "causa=lava,x=1");  // the same tag read again
  r->avancar(10.0);
  p->_chegou("morte", "evento", "causa=queda");     // within 15 s of the last sighting
  p->_chegou("morte", "evento", "x=1", false);      // anyone can type it in the chat
  r->avancar(16.0);
  p->_chegou("morte", "evento", "x=1");
  p->_chegou("morte", "outro", "causa=y");
  EXPECT_EQ(ouvidos.notas_(), (std::vector<json>{json{{"tipo", "morreu"}, {"causa", "lava"}},
                                                  json{{"tipo", "morreu"}, {"causa", ""}}}));
  // The 15 s follow time as it passes, whatever the computer's clock is set to meanwhile: an hour
  // forward does not announce a resent death, an hour back does not hide the next one.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    const auto antes = ouvidos.notas_().size();
    r->avancar(16.0);
    p->_chegou("morte", "evento", "causa=a");
    r->acertar_parede(passo);
    r->avancar(5.0);
    p->_chegou("morte", "evento", "causa=b");
    r->acertar_parede(passo);
    r->avancar(16.0);
    p->_chegou("morte", "evento", "causa=c");
    const auto notas = ouvidos.notas_();
    EXPECT_EQ(notas.size(), antes + 2);
    EXPECT_EQ(notas.back(), (json{{"tipo", "morreu"}, {"causa", "c"}}));
  }
}

TEST_F(CenarioPonte, GuardaDeRespostasTemLimite) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  for (int i = 0; i < 500; ++i) {
    p->_chegou("r" + std::to_string(i), "ok", "");
    r->avancar(0.001);
  }
  p->_chegou("r0", "ok", "de novo");  // refreshed: now the newest
  EXPECT_EQ(p->respostas_guardadas(), 500u);
  p->_chegou("r500", "ok", "");
  EXPECT_EQ(p->respostas_guardadas(), 251u);
  EXPECT_TRUE(p->resposta_guardada("r0").has_value());
  EXPECT_FALSE(p->resposta_guardada("r1").has_value());
  EXPECT_FALSE(p->resposta_guardada("r250").has_value());
  EXPECT_TRUE(p->resposta_guardada("r251").has_value());
}

TEST_F(CenarioPonte, LeitoresDeTagEDeChat) {
  abrir();
  auto j = pronto();
  const std::string id = p->novo_id();
  auto s = p->_esperar(id);
  j->chat("<Ana> §8VZO " + id + " ok blocos=3");
  EXPECT_TRUE(s->esperar(60.0));
  EXPECT_EQ(p->resposta_guardada(id)->extra, "blocos=3");

  j->por_tag("vzo.morte.evento.causa=fall");
  EXPECT_TRUE(tp::avisos().ate([&] { return ouvidos.notas_().size() == 2; }));
  EXPECT_EQ(ouvidos.notas_().back(), (json{{"tipo", "morreu"}, {"causa", "fall"}}));
  EXPECT_TRUE(tp::avisos().ate([&] { return j->quantas("tag @s remove \"vzo.morte.evento.causa=fall\"") == 1; }));
  j->evento(json::parse(R"({"body":{"properties":{"Message":"VZO morte evento causa=x"}}})"));
  j->por_tag("vip");
  const auto polls = j->quantas("tag @s list");
  EXPECT_TRUE(tp::avisos().ate([&] { return j->quantas("tag @s list") >= polls + 2; }));
  EXPECT_EQ(ouvidos.notas_().size(), 2u);
  EXPECT_EQ(j->tags(), std::set<std::string>{"vip"}) << "other tags stay";
}

// --- Java command lines --------------------------------------------------------------------------

// A translator that knows a few lines, as the real one would translate them.
pb::PassoPonte tradutor_de_teste(const std::string& linha, const std::string& nick, const std::function<std::string()>& novo_id) {
  if (linha.empty()) return {"ignorar", "", std::nullopt, "linha vazia"};
  if (linha == "bossbar add x") return {"ignorar", "", std::nullopt, "bossbar"};
  if (linha == "attribute @s x") return {"nao", "", std::nullopt, "atributos não existe no Bedrock"};
  if (linha == "data get entity @s Health") return {"especial", "", std::nullopt, "", "vida"};
  if (linha == "data get entity @s Pos") return {"especial", "", std::nullopt, "", "pos"};
  if (linha == "quem") return {"cmd", "say " + nick};
  if (linha.rfind("summon tnt", 0) == 0) {
    const std::string id = novo_id();
    return {"addon", "scriptevent vantiro:tnt {\"i\":\"" + id + "\",\"f\":200}", id};
  }
  return {"cmd", linha};
}

TEST_F(CenarioPonte, LinhasJavaNoBedrock) {
  pb::traduzir_bedrock.ligar(tradutor_de_teste);
  abrir();
  auto j = pronto();
  j->resposta = [](const std::string& l) -> std::optional<json> {
    if (l == "kill @e[type=zombie]") return json{{"statusCode", -2147483648LL}, {"statusMessage", "No targets matched selector"}};
    if (l.rfind("errado", 0) == 0)
      return json{{"statusCode", 1}, {"statusMessage", "§cUnknown command: " + std::string(300, 'x')}};
    return std::nullopt;
  };
  j->calado = [](const std::string& l) { return l == "say devagar"; };
  const json cfg = {{"jogador", "Ana"}};
  struct Caso {
    std::string linha, resposta;
    long long enviados, falhas;  // growth
  };
  const Caso casos[] = {
      {"give @s diamond 1", "OK 1", 1, 0},
      {"kill @e[type=zombie]", "OK 0", 1, 0},
      {"errado", "ERRO Unknown command: " + std::string(183, 'x'), 1, 1},
      {"say devagar", "TEMPO", 0, 0},
      {"", "OK 1", 0, 0},
      {"bossbar add x", "OK 1", 0, 0},
      {"attribute @s x", "ERRO atributos não existe no Bedrock", 0, 1},
      {"data get entity @s Health", "Ana has the following entity data: 20.0f", 0, 0},
      {"data get entity @s Pos", "Ana has the following entity data: [10.5d, 64.0d, -3.25d]", 0, 0},
      {"summon tnt ~ ~ ~", "OK 1", 1, 0},
      {"quem", "OK 1", 1, 0},
  };
  // Whole, and in the two halves the game loop uses: with a link that takes the line at once (it
  // is in the game when the first half returns) and with one that cannot (the second half sends).
  enum class Via { inteiro, metades, metades_ja };
  for (const Via via : {Via::inteiro, Via::metades, Via::metades_ja})
    for (const auto& c : casos) {
      SCOPED_TRACE(static_cast<int>(via));
      j->envia_ja = via == Via::metades_ja;
      const long long e0 = p->enviados(), f0 = p->falhas();
      const auto n0 = j->comandos().size();
      std::string r;
      if (via == Via::inteiro) {
        r = p->exec(cfg, c.linha);
      } else {
        auto resto = p->exec_comecado(cfg, c.linha);
        // The lines that go to the game as they are: "say devagar" too, whose answer never comes.
        const bool direto = c.enviados > 0 || c.linha == "say devagar";
        EXPECT_EQ(j->comandos().size(), n0 + (via == Via::metades_ja && direto ? 1 : 0)) << c.linha;
        r = resto();
      }
      EXPECT_EQ(r, c.resposta) << c.linha;
      EXPECT_EQ(p->enviados() - e0, c.enviados) << c.linha;
      EXPECT_EQ(p->falhas() - f0, c.falhas) << c.linha;
      if (c.linha.empty() || c.linha == "bossbar add x" || c.linha == "attribute @s x") {
        EXPECT_EQ(j->comandos().size(), n0) << "nothing sent for " << c.linha;
      }
    }
  j->envia_ja = false;
  EXPECT_EQ(j->quantas("say Ana"), 3u);
  EXPECT_TRUE(ouvidos.tem_linha("Bedrock recusou: errado -> Unknown command: " + std::string(143, 'x')));
  EXPECT_EQ(p->exec(json(), "quem"), "OK 1");
  EXPECT_EQ(j->quantas("say "), 1u) << "no settings: no player name";
  EXPECT_EQ(p->estado()["enviados"], p->enviados());

  // The link fails while sending: the game channel's own transport error.
  j->resposta = nullptr;
  j->calado = nullptr;
  j->fechar();
  EXPECT_TRUE(tp::avisos().ate([&] { return !p->ativo(); }));
  std::atomic<int> traduzidas{0};
  pb::traduzir_bedrock.ligar([&](const std::string& l, const std::string& n, const std::function<std::string()>& f) {
    ++traduzidas;
    return tradutor_de_teste(l, n, f);
  });
  for (const bool metades : {false, true})
    try {
      if (metades) (void)p->exec_comecado(cfg, "say oi");
      else p->exec(cfg, "say oi");
      ADD_FAILURE() << "sem jogo, exec não falhou";
    } catch (const plataforma::ErroHttp& e) {
      EXPECT_STREQ(e.what(), "Minecraft Bedrock desconectado");
    }
  EXPECT_EQ(traduzidas.load(), 0);
}

// A world whose add-on came before the program's: the block changes that only the new add-on keeps
// off bedrock and the End portal are not sent, and the reason says which add-on to import; other
// orders go on. The add-on of this program, or a newer one, gets them.
TEST_F(CenarioPonte, PacoteAnteriorNaoRecebeTrocaDeBlocos) {
  pb::traduzir_bedrock.ligar([](const std::string& linha, const std::string& n, const std::function<std::string()>& novo_id) {
    for (const char* op : {"fill", "fillc"})
      if (linha.rfind(std::string(op) + " ", 0) == 0) {
        const std::string id = novo_id();
        return pb::PassoPonte{"addon", "scriptevent vantiro:" + std::string(op) + " {\"i\":\"" + id + "\"}", id};
      }
    return tradutor_de_teste(linha, n, novo_id);
  });
  abrir();
  const json cfg = {{"jogador", "Ana"}};
  const std::pair<std::string, bool> casos[] = {{"0_3_0", true}, {"0_4_0", false}, {"0_10_0", false}};
  for (const auto& [v, recusa] : casos) {
    SCOPED_TRACE(v);
    auto j = pronto(v);
    std::string versao = v;
    std::replace(versao.begin(), versao.end(), '_', '.');
    ASSERT_TRUE(tp::avisos().ate([&] { return p->estado()["addon"] == versao; }));
    for (const char* linha : {"fill a", "fillc a"}) {
      const auto n0 = j->comandos().size();
      const std::string r = p->exec(cfg, linha);
      if (recusa) {
        EXPECT_EQ(r, "ERRO o pacote Vantiro do mundo é o 0.3.0, que não guarda a bedrock e o portal do End ao trocar "
                     "blocos; importe o " + std::string(pb::VERSAO_ADDON) + " (o Vantiro-Bedrock.mcaddon do painel)");
        EXPECT_EQ(j->comandos().size(), n0) << "nothing sent for " << linha;
      } else {
        EXPECT_EQ(r, "OK 1");
        EXPECT_EQ(j->comandos().size(), n0 + 1);
      }
    }
    EXPECT_EQ(p->exec(cfg, "summon tnt ~ ~ ~"), "OK 1");
    j->fechar();
    EXPECT_TRUE(tp::avisos().ate([&] { return !p->ativo(); }));
  }
}

// A world whose add-on did not answer the check: no order goes to it (the game would accept the
// script event and nothing would happen), each road says why at once, a swap already waiting stops,
// plain commands go on; once the add-on's version comes, its orders go out again.
TEST_F(CenarioPonte, SemPacoteNenhumaOrdemContadaComoFeita) {
  pb::traduzir_bedrock.ligar([](const std::string& linha, const std::string& n, const std::function<std::string()>& novo_id) {
    for (const char* op : {"fill", "fillc", "tpal", "cmd"})
      if (linha.rfind(std::string(op) + " ", 0) == 0) {
        const std::string id = novo_id();
        return pb::PassoPonte{"addon", "scriptevent vantiro:" + std::string(op) + " {\"i\":\"" + id + "\"}", id};
      }
    return tradutor_de_teste(linha, n, novo_id);
  });
  // The bridge's waits run on the test's clock, moved along only below: the swap is ordered while
  // the check still waits.
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  abrir();
  auto j = std::make_shared<tp::JogoFalso>();
  rede.conectar(j);
  // A swap ordered while the check runs stops waiting once the check finds no add-on.
  ASSERT_TRUE(tp::avisos().ate([&] { return p->ativo(); }));
  auto durante = p->cliente();
  const json id = durante->acao(json{{"tipo", "trocar_chunk"}, {"bloco", "stone"}})["id"];
  auto fim = std::async(std::launch::async, [&] { return durante->esperar_acao(id, 30.0); });
  ASSERT_TRUE(ate_com_relogio(*relogio, [&] { return ouvidos.tem_linha("Bedrock: pacote Vantiro NÃO respondeu (está ativo no mundo?)"); }));
  // Past the check the clock goes on: a wait that was not ended runs to its own limit instead.
  ASSERT_TRUE(ate_com_relogio(*relogio, [&] { return fim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const std::optional<json> r = fim.get();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)["estado"], "erro");
  EXPECT_EQ((*r)["motivo"], programa::minecraft::SEM_PACOTE_BEDROCK);
  const std::size_t ordens_antes = [&] {
    std::size_t n = 0;
    for (const auto& c : j->comandos()) n += c.rfind("scriptevent vantiro:chunk", 0) == 0;
    return n;
  }();
  EXPECT_EQ(ordens_antes, 1u);
  const auto ordens = [&] {
    std::size_t n = 0;
    for (const auto& c : j->comandos()) n += c.rfind("scriptevent vantiro:", 0) == 0 && c.find(":ping ") == std::string::npos;
    return n - ordens_antes;
  };
  const json cfg = {{"jogador", "Ana"}};
  const long long f0 = p->estado()["falhas"].get<long long>();
  for (const char* l : {"fill a", "fillc a", "tpal a", "cmd a", "summon tnt ~ ~ ~"}) {
    SCOPED_TRACE(l);
    EXPECT_EQ(p->exec(cfg, l), "ERRO " + std::string(programa::minecraft::SEM_PACOTE_BEDROCK));
  }
  EXPECT_EQ(p->estado()["falhas"].get<long long>(), f0 + 5);
  EXPECT_EQ(p->exec(cfg, "say oi"), "OK 1");
  EXPECT_NE(std::find(j->comandos().begin(), j->comandos().end(), "say oi"), j->comandos().end());
  EXPECT_EQ(p->jaula(5, "Bia", "Rosa"), "ERRO o pacote Vantiro não respondeu");

  auto cli = p->cliente();
  for (const json& pedido : {json{{"tipo", "trocar_chunk"}, {"bloco", "minecraft:stone"}},
                             json{{"tipo", "drops"}, {"item", "minecraft:diamond"}}}) {
    SCOPED_TRACE(pedido.dump());
    try {
      cli->acao(pedido);
      ADD_FAILURE() << "a ordem foi aceita sem o pacote";
    } catch (const programa::mod_vantiro::ErroMod& e) {
      EXPECT_EQ(e.what(), programa::minecraft::SEM_PACOTE_BEDROCK);
      EXPECT_FALSE(e.cortada());
    }
  }
  EXPECT_EQ(cli->acao(json{{"tipo", "proteger"}}), json({{"id", "ok"}}));
  EXPECT_EQ(ordens(), 0u);

  // The add-on's answer to the check, come late (a world slow to load its scripts): the same link
  // takes its orders again. Testar, whose ping the add-on answers, does the same.
  j->por_tag("vzo.tardio.ok.v=0_4_0");
  ASSERT_TRUE(ate_com_relogio(*relogio, [&] { return ouvidos.tem_linha("Bedrock: pacote Vantiro versão 0.4.0 (respondeu depois da conferência)"); }));
  EXPECT_EQ(p->estado()["addon"], "0.4.0");
  EXPECT_EQ(p->exec(cfg, "fill a"), "OK 1");
  EXPECT_TRUE(cli->acao(json{{"tipo", "trocar_chunk"}, {"bloco", "stone"}})["id"].is_string());
  EXPECT_EQ(ordens(), 2u);
}

TEST_F(CenarioPonte, LigacaoQueCaiDuranteOComando) {
  pb::traduzir_bedrock.ligar(tradutor_de_teste);
  abrir();
  auto j = pronto();
  j->resposta = [&](const std::string& l) -> std::optional<json> {
    if (l == "say cai") throw pb::FalhaLigacao("falhou ao enviar: Broken pipe");
    return std::nullopt;
  };
  const long long e0 = p->enviados();
  try {
    p->exec(json::object(), "say cai");
    ADD_FAILURE() << "a queda não chegou a quem chamou";
  } catch (const plataforma::ErroHttp& e) {
    EXPECT_STREQ(e.what(), "falhou ao enviar: Broken pipe");
  }
  EXPECT_EQ(p->enviados(), e0);
}

// A link lost after the command went out and before its answer: the game took the command, so the
// caller gets the cut reply's code, not the link's failure nor a time-out.
TEST_F(CenarioPonte, LigacaoQueCaiDepoisDeEnviar) {
  pb::traduzir_bedrock.ligar(tradutor_de_teste);
  abrir();
  auto j = pronto();
  std::atomic<int> vezes{0};
  j->resposta = [&](const std::string& l) -> std::optional<json> {
    if (l == "say cai") {
      ++vezes;
      throw pb::RespostaPerdida("a conexão caiu antes da resposta: say cai");
    }
    return std::nullopt;
  };
  const std::string r = p->exec(json::object(), "say cai");
  EXPECT_TRUE(r.starts_with("CORTADA ")) << r;
  EXPECT_EQ(programa::minecraft::recusa_do_jogo(r)->texto, "a resposta do jogo veio cortada (o comando pode ter rodado)");
  EXPECT_EQ(vezes.load(), 1);
}

// Add-on orders whose link ends after they went out, before the game's answer or while the
// add-on's result is awaited: the caller is told the cut reply's words, and the order went once.
TEST_F(CenarioPonte, OrdemQueCaiDepoisDeEnviar) {
  RelogioAndando relogio;
  abrir();
  // What the caller shows: a cut reply's words, or what came instead.
  const auto pela_jaula = [&] {
    const std::string r = p->jaula(5, "Bia", "Rosa");
    return r.starts_with("CORTADA ") ? programa::minecraft::recusa_do_jogo(r)->texto : "veio: " + r;
  };
  const auto pelo_cliente = [&](json pedido, bool esperar) -> std::string {
    auto cli = p->cliente();
    try {
      const json id = cli->acao(pedido)["id"];
      if (!esperar) return "a ação saiu sem corte";
      const auto fim = cli->esperar_acao(id, 10.0);
      return fim ? "veio: " + fim->dump() : "sem resposta";
    } catch (const programa::mod_vantiro::ErroMod& e) {
      return e.cortada() ? e.motivo() : "recusa: " + e.motivo();
    } catch (const std::exception& e) {
      return std::string("outra falha: ") + e.what();
    }
  };
  const json troca = {{"tipo", "trocar_chunk"}, {"bloco", "stone"}};
  const json drops = {{"tipo", "drops"}, {"item", "diamond"}, {"quantidade", 2}};
  struct Caso {
    std::string nome, op;
    bool antes_da_resposta;  // false: the game answered the order, then the link ended
    std::function<std::string()> chamar;
  };
  const Caso casos[] = {
      {"jaula antes da resposta", "jaula", true, pela_jaula},
      {"jaula esperando o pacote", "jaula", false, pela_jaula},
      {"troca antes da resposta", "chunk", true, [&] { return pelo_cliente(troca, false); }},
      {"drops antes da resposta", "drops", true, [&] { return pelo_cliente(drops, false); }},
      {"troca esperando o pacote", "chunk", false, [&] { return pelo_cliente(troca, true); }},
      {"drops esperando o pacote", "drops", false, [&] { return pelo_cliente(drops, true); }},
  };
  for (const auto& c : casos) {
    auto j = pronto();
    const std::string prefixo = "scriptevent vantiro:" + c.op + " ";
    auto* jogo = j.get();
    if (c.antes_da_resposta)
      j->resposta = [prefixo](const std::string& l) -> std::optional<json> {
        if (l.starts_with(prefixo)) throw pb::RespostaPerdida("a conexão caiu antes da resposta: " + l);
        return std::nullopt;
      };
    else
      j->ao_ordem = [jogo, op = c.op](const std::string& o, const json&) {
        if (o == op) jogo->sair("o jogo fechou a conexão");
      };
    EXPECT_EQ(c.chamar(), programa::minecraft::TEXTO_CORTADA) << c.nome;
    std::size_t enviadas = 0;
    for (const auto& l : j->comandos()) enviadas += l.starts_with(prefixo);
    EXPECT_EQ(enviadas, 1u) << c.nome;
    j->fechar();
    EXPECT_TRUE(tp::avisos().ate([&] { return !p->ativo(); })) << c.nome;
  }
}

TEST_F(CenarioPonte, TradutorDesligadoDizPorQue) {
  abrir();
  pronto();
  EXPECT_EQ(p->exec(json::object(), "say oi"), "ERRO o tradutor de comandos para o Bedrock ainda não faz parte deste programa");
}

TEST_F(CenarioPonte, ContadoresCom32Threads) {
  pb::traduzir_bedrock.ligar(tradutor_de_teste);
  abrir();
  auto j = pronto();
  j->resposta = [](const std::string& l) -> std::optional<json> {
    if (l == "errado") return json{{"statusCode", 1}, {"statusMessage", "Syntax error: x"}};
    return std::nullopt;
  };
  const long long e0 = p->enviados(), f0 = p->falhas();
  std::vector<std::thread> ths;
  std::atomic<int> ok{0};
  for (int t = 0; t < 32; ++t)
    ths.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) ok += p->exec(json::object(), t % 2 ? "say oi" : "errado").rfind("OK 1", 0) == 0;
    });
  for (auto& t : ths) t.join();
  EXPECT_EQ(ok.load(), 800);
  EXPECT_EQ(p->enviados() - e0, 1600);
  EXPECT_EQ(p->falhas() - f0, 800);
}

TEST_F(CenarioPonte, PerguntasQueAPonteResponde) {
  abrir();
  auto j = pronto();
  j->alvo = json::parse(R"([{"dimension":0,"position":{"x":64,"y":-3.25,"z":0.1}}])");
  EXPECT_EQ(p->_especial(*j, "pos", ""), "Jogador has the following entity data: [64.0d, -3.25d, 0.1d]");
  j->vida = 0;
  EXPECT_EQ(p->_especial(*j, "vida", "Ana"), "Ana has the following entity data: 0.0f");
  EXPECT_EQ(p->_especial(*j, "qual", "Ana"), "ERRO pergunta desconhecida");

  struct Guarda {
    std::string qual, linha, resposta;
    bool enviou;
  };
  const Guarda guardas[] = {
      {"guarda:nether", "say x", "OK 0", false},
      {"guarda:!nether", "say x", "OK 1", true},
      {"guarda:overworld,!the_end", "say x", "OK 1", true},
      {"guarda:,,overworld,", "", "OK 1", false},
      {"guarda:!!overworld", "say x", "OK 0", false},
  };
  for (const auto& g : guardas) {
    const auto n0 = j->quantas(g.linha);
    EXPECT_EQ(p->_especial(*j, g.qual, "Ana", g.linha), g.resposta) << g.qual;
    EXPECT_EQ(j->quantas(g.linha) - n0, g.enviou ? 1u : 0u) << g.qual;
  }
  // An unread dimension lets every condition pass; a silent guarded line is a time-out.
  j->calado = [](const std::string& l) { return l == "querytarget @s" || l == "say lento"; };
  EXPECT_EQ(p->_especial(*j, "guarda:nether", "Ana", "say x"), "OK 1");
  EXPECT_EQ(p->_especial(*j, "guarda:nether", "Ana", "say lento"), "TEMPO");
  EXPECT_EQ(p->_especial(*j, "pos", "Ana"), "ERRO sem posição");
  j->calado = [](const std::string& l) { return l.rfind("scoreboard", 0) == 0; };
  EXPECT_EQ(p->_especial(*j, "vida", "Ana"), "TEMPO");
  j->calado = nullptr;
  j->alvo = json::parse(R"([{"dimension":1,"position":{"x":1,"z":2}}])");
  EXPECT_EQ(p->_especial(*j, "pos", "Ana"), "ERRO sem posição");
  EXPECT_EQ(p->_especial(*j, "guarda:nether", "Ana", "say x"), "OK 1");
}

// --- orders, cage, test --------------------------------------------------------------------------

TEST_F(CenarioPonte, OrdensDiretas) {
  RelogioAndando relogio;
  EXPECT_THROW(p->ordem("parar", json::object()), plataforma::ErroHttp);
  abrir();
  auto j = pronto();

  const auto [id, resposta] = p->ordem("parar", json::object());
  EXPECT_EQ(j->comandos().back(), "scriptevent vantiro:parar {\"i\":\"" + id + "\"}");
  EXPECT_FALSE(resposta.has_value());
  const auto ping = p->ordem("ping", json::object(), 5.0);
  ASSERT_TRUE(ping.second.has_value());
  EXPECT_EQ(ping.second->extra, "v=0_4_0");

  // An order that never went out leaves no wait behind.
  j->calado = [](const std::string& l) { return l.rfind("scriptevent", 0) == 0; };
  EXPECT_THROW(p->ordem("ping", json::object(), 5.0), pb::SemResposta);
  EXPECT_EQ(p->esperas_abertas(), 0u);
  EXPECT_EQ(p->jaula(10, "Bia", "Rosa").rfind("ERRO sem resposta em 10 s", 0), 0u);
  // The substitute client's orders reach the request's worker as the Java road's time-out: the
  // game's silence, not a fault of the program.
  for (const json& pedido : {json{{"tipo", "trocar_chunk"}, {"bloco", "stone"}},
                             json{{"tipo", "drops"}, {"item", "diamond"}, {"quantidade", 2}}}) {
    try {
      p->cliente()->acao(pedido);
      ADD_FAILURE() << pedido.dump();
    } catch (const plataforma::ErroHttp& e) {
      EXPECT_EQ(e.tipo(), plataforma::ErroHttp::Tipo::tempo) << pedido.dump();
      EXPECT_EQ(std::string(e.what()).rfind("sem resposta em 10 s: scriptevent vantiro:", 0), 0u) << e.what();
    }
  }
  j->calado = nullptr;

  EXPECT_EQ(p->jaula(3.5, "Bia", "Rosa"), "OK 1");
  std::string linha_jaula;
  for (const auto& l : j->comandos())
    if (l.rfind("scriptevent vantiro:jaula ", 0) == 0) linha_jaula = l;
  EXPECT_NE(linha_jaula.find(",\"s\":4,\"q\":\"Bia\",\"p\":\"Rosa\"}"), std::string::npos) << linha_jaula;
  j->ao_ordem = [&](const std::string& op, const json& o) {
    if (op == "jaula") j->por_tag("vzo." + o.value("i", "") + ".erro.nao_montou");
  };
  EXPECT_EQ(p->jaula(5), "ERRO nao_montou");
  j->ao_ordem = [&](const std::string& op, const json& o) {
    if (op == "jaula") j->por_tag("vzo." + o.value("i", "") + ".recusada");
  };
  EXPECT_EQ(p->jaula(5), "ERRO recusada");
  j->ao_ordem = nullptr;
  EXPECT_EQ(p->jaula(5), "ERRO o pacote Vantiro não respondeu");
  EXPECT_EQ(p->jaula(std::nan(""), "", ""), "ERRO o tempo da jaula não é um número");

  j->fechar();
  EXPECT_TRUE(tp::avisos().ate([&] { return !p->ativo(); }));
  EXPECT_EQ(p->jaula(5), "ERRO Minecraft Bedrock desconectado");
}

TEST_F(CenarioPonte, TesteDoPainel) {
  RelogioAndando relogio;
  EXPECT_THROW(p->testar(), plataforma::ErroHttp);
  abrir();
  auto j = std::make_shared<tp::JogoFalso>();
  rede.conectar(j);
  ASSERT_TRUE(tp::avisos().ate([&] { return !ouvidos.notas_().empty(); }));
  EXPECT_EQ(p->estado()["addon"], "");

  tp::addon_que_responde(*j, "0_3_1");
  EXPECT_TRUE(p->testar());
  EXPECT_EQ(p->estado()["addon"], "0.3.1");
  const auto cmds = j->comandos();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(),
                      "titleraw @s actionbar {\"rawtext\":[{\"text\":\"§d§lVantiro§r§f conectado!\"}]}"),
            cmds.end());
  EXPECT_EQ(j->quantas("playsound random.levelup @s"), 1u);

  j->ao_ordem = nullptr;
  EXPECT_FALSE(p->testar());
  EXPECT_EQ(p->estado()["addon"], "0.3.1");
}

// --- the substitute mod client ------------------------------------------------------------------

TEST_F(CenarioPonte, ClienteNoLugarDoMod) {
  pb::traduzir_bedrock.ligar(tradutor_de_teste);
  auto sem_jogo = p->cliente();
  EXPECT_EQ(sem_jogo->chave(), "bedrock-x");
  EXPECT_EQ(sem_jogo->info(), (json{{"minecraft", "bedrock"}, {"vantiro", ""}}));
  EXPECT_EQ(sem_jogo->parar(), 0);
  EXPECT_EQ(sem_jogo->executar({"say oi"}), (json{{{"comando", "say oi"}, {"resposta", "ERRO Minecraft Bedrock desconectado"}}}));
  abrir();
  auto j = pronto();
  auto cli = p->cliente();
  EXPECT_EQ(cli->chave(), "bedrock-" + std::to_string(p->atual()->numero));
  EXPECT_NE(cli->chave(), sem_jogo->chave());
  EXPECT_EQ(cli->info(), (json{{"minecraft", "bedrock"}, {"vantiro", "0.4.0"}}));
  EXPECT_EQ(cli->estado(), (json{{"jogadores", json::array()}, {"tps", nullptr}}));
  EXPECT_EQ(cli->acoes(), json::array());
  EXPECT_EQ(cli->executar({"say oi", "attribute @s x"}),
            (json{{{"comando", "say oi"}, {"resposta", "OK 1"}},
                  {{"comando", "attribute @s x"}, {"resposta", "ERRO atributos não existe no Bedrock"}}}));

  const auto ultima_ordem = [&](const std::string& op) {
    std::string l;
    for (const auto& c : j->comandos())
      if (c.rfind("scriptevent vantiro:" + op + " ", 0) == 0) l = c;
    return json::parse(l.substr(l.find('{')));
  };
  struct Troca {
    json pedido, chaves;
  };
  const Troca trocas[] = {
      {{{"tipo", "trocar_chunk"}, {"bloco", "minecraft:stone"}, {"filtros", {"#minecraft:logs", "minecraft:water"}},
        {"area", "chunk"}, {"abaixo", 5000}, {"acima", 4}, {"extra", 1}},
       {{"b", "stone"}, {"f", {"water"}}, {"ac", 4}, {"ab", 1000}}},
      {{{"tipo", "trocar_chunk"}, {"bloco", "dirt"}, {"area", "centro"}, {"incluir_ar", true}},
       {{"b", "dirt"}, {"f", json::array()}, {"ar", "x"}, {"ia", 1}}},
  };
  for (const auto& t : trocas) {
    const json r = cli->acao(t.pedido);
    json esperado = {{"i", r["id"]}};
    for (auto& [k, v] : t.chaves.items()) esperado[k] = v;
    EXPECT_EQ(ultima_ordem("chunk"), esperado) << t.pedido.dump();
  }
  const json d = cli->acao({{"tipo", "drops"}, {"item", "minecraft:diamond"}, {"quantidade", 3}});
  EXPECT_EQ(ultima_ordem("drops"), (json{{"i", d["id"]}, {"it", "diamond"}, {"q", 3}, {"s", 10}}));
  EXPECT_EQ(cli->acao({{"tipo", "proteger"}}), (json{{"id", "ok"}}));
  EXPECT_EQ(cli->acao({{"tipo", "desproteger"}}), (json{{"id", "ok"}}));
  try {
    cli->acao({{"tipo", "voar"}});
    ADD_FAILURE() << "uma ação sem Bedrock passou";
  } catch (const programa::mod_vantiro::ErroMod& e) {
    EXPECT_STREQ(e.what(), "ação 'voar' não existe no Bedrock");
  }
  EXPECT_THROW(cli->acao({{"tipo", "drops"}, {"item", "x"}, {"quantidade", "muitos"}}), std::invalid_argument);

  // The summaries, as the mod's callers read them.
  struct Fim {
    std::string estado, extra;
    json resumo;
  };
  const Fim fins[] = {
      {"ok", "blocos=40,vistos=256,ms=9,ticks=3", {{"estado", "feita"}, {"trocados", 40}, {"motivo", ""}}},
      {"erro", "ocupado", {{"estado", "erro"}, {"trocados", 0}, {"motivo", "ocupado"}}},
      {"erro", "blocos=12,vistos=40,ms=3,ticks=2",
       {{"estado", "erro"}, {"trocados", 12}, {"motivo", "blocos=12,vistos=40,ms=3,ticks=2"}}},
      {"ok", "", {{"estado", "feita"}, {"trocados", 0}, {"motivo", ""}}},
  };
  for (const auto& f : fins) {
    const json id = cli->acao({{"tipo", "trocar_chunk"}, {"bloco", "stone"}})["id"];
    std::thread resposta([&] { p->_chegou(id.get<std::string>(), f.estado, f.extra); });
    auto r = cli->esperar_acao(id, 10.0);
    resposta.join();
    ASSERT_TRUE(r.has_value()) << f.extra;
    json esperado = {{"id", id}};
    for (auto& [k, v] : f.resumo.items()) esperado[k] = v;
    EXPECT_EQ(*r, esperado);
  }
  // A reply that came before the wait is found at once.
  const json cedo = cli->acao({{"tipo", "drops"}, {"item", "stone"}})["id"];
  p->_chegou(cedo.get<std::string>(), "ok", "");
  EXPECT_EQ((*cli->esperar_acao(cedo, 10.0))["estado"], "feita");
  EXPECT_EQ(cli->parar(), 1);
  EXPECT_EQ(ultima_ordem("parar").size(), 1u);

  // The listener ends with the game.
  programa::mod_vantiro::SinalParada parada;
  bool conectou = false;
  std::thread fim([&] { j->sair("o jogo fechou a conexão"); });
  cli->ouvir([](const json&) { ADD_FAILURE() << "os avisos vêm pela ponte"; }, parada, [&] { conectou = true; });
  fim.join();
  EXPECT_TRUE(conectou);
  EXPECT_FALSE(p->ativo());
}

// --- the end of the bridge -----------------------------------------------------------------------

TEST_F(CenarioPonte, NenhumaLinhaSobraDepoisDaPonte) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  abrir();
  // A game in the middle of its set-up (its ping waits on the manual clock), one waiting for the
  // panel, and the readers of the set-up game running.
  auto preparando = entrar();
  auto esperando = entrar("192.168.0.5");
  ASSERT_TRUE(tp::avisos().ate([&] { return preparando->quantas("tag @s list") > 0; }));
  ASSERT_TRUE(tp::avisos().ate([&] {
    const auto c = preparando->comandos();
    return std::any_of(c.begin(), c.end(), [](const std::string& l) { return l.rfind("scriptevent vantiro:ping", 0) == 0; });
  }));
  std::atomic<int> chamadas{0};
  p->definir_registro([&](const std::string&) { ++chamadas; });
  p.reset();  // joins every thread of the bridge
  EXPECT_TRUE(preparando->fechada());
  EXPECT_TRUE(esperando->fechada());
  const int no_fim = chamadas.load();
  // Nothing of the bridge runs now: the games' calls would be counted.
  const auto linhas = preparando->linhas().size();
  r->avancar(30.0);
  EXPECT_EQ(chamadas.load(), no_fim);
  EXPECT_EQ(preparando->linhas().size(), linhas);
}

TEST_F(CenarioPonte, TrocarUmGanchoEsperaAsChamadasEmCurso) {
  std::atomic<bool> dentro{false}, soltar{false}, acabou{false};
  p->definir_ao_mudar([&] {
    dentro = true;
    while (!soltar) std::this_thread::yield();
    acabou = true;
  });
  std::thread t([&] { p->desconectar(); });  // calls the change hook
  EXPECT_TRUE(apoio::ate_que([&] { return dentro.load(); }, std::chrono::milliseconds(1)));
  // Released a little after the hook is unset: an unset that did not wait returns first.
  std::thread solta([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    soltar = true;
  });
  p->definir_ao_mudar(nullptr);
  EXPECT_TRUE(acabou.load()) << "the hook's owner may go once it has unset it";
  t.join();
  solta.join();
}

}  // namespace
