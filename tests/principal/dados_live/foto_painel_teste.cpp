// The panel's snapshot: the whole document for a scripted run against a committed golden file, the
// queue's estimates, the failing build, the builds made when asked and the bytes over real HTTP.
#include <gtest/gtest.h>
#include "plataforma/ambiente.hpp"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <thread>
#include <atomic>

#include "modulos/contrato.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/dados_live/foto_painel.hpp"
#include "principal/dados_live/listas_painel.hpp"
#include "principal/dados_live/quadro_erros.hpp"
#include "principal/diario/pedidos.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/partida_painel.hpp"
#include "principal/rodada/regras_chat.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/config_padrao.hpp"
#include "tests/nucleo/apoio_laco.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"

namespace {

using json = nlohmann::ordered_json;
using namespace principal;

class Foto : public teste::PainelTeste {
 protected:
  void SetUp() override {
    PainelTeste::SetUp();
    plataforma::remover_variavel("TF_EVENTS");
    plataforma::remover_variavel("LUMASTREX_SEM_NAVEGADOR");
    config = programa::DEFAULT_CONFIG();
    config["jogador"] = "Steve";
    {
      std::lock_guard lk(PN.PN_LOCK);
      PN.eventos = json::array();
      PN.blocos_ev = json::array();
      PN.por_ev = json::object();
      PN.erros = json::array();
      PN.seq = 0;
    }
    PN.n_presentes = PN.n_seguidores = PN.n_blocos = PN.n_livepix = 0;
    PN.espectadores = PN.curtidas = PainelEstado::SEM_NUMERO;
    PN.reset_ref = mono;  // the periodic reset counts on the monotonic clock
    LIVE.definir_t(std::nullopt);
    LIVE.definir_inicio(std::nullopt);
    LIVE.definir_base({0, 0});
    MCV().zerar();
    ped_limpar();
    SETUP.definir_nick(false);
  }
  void TearDown() override {
    ped_limpar();
    MCV().zerar();
    PainelTeste::TearDown();
  }
  std::unique_ptr<State> estado() {
    GanchosState g;
    g.log = [](std::string_view) {};
    g.log_file = [](std::string_view) {};
    g.painel_evento = [](std::string_view, const Json&) {};
    g.marcar_reset = [](double) {};
    g.relogio_mono = [this] { return mono; };
    g.relogio_parede = [this] { return agora; };
    g.nome_presente.ligar([](const std::string& g) { return g == "Rose" ? std::string("Rosa") : std::string(); });
    auto c = std::make_shared<const json>(config);
    fonte = c;
    return std::make_unique<State>([this] { return fonte; }, teste_state::dicionario(teste_state::nomes_padrao()),
                                   CaminhosRegistros::na_pasta(dados), std::move(g));
  }
  void mudar(const std::function<void(json&)>& f) {
    json c = *fonte;
    f(c);
    fonte = std::make_shared<const json>(std::move(c));
  }
  static std::vector<std::string> chaves(const json& j) {
    std::vector<std::string> r;
    for (auto it = j.begin(); it != j.end(); ++it) r.push_back(it.key());
    return r;
  }
  json config;
  std::shared_ptr<const json> fonte;
};

const std::vector<std::string> CHAVES = {
    "t",         "jogador",         "programa_ha",      "precisa_nick", "nick_sugerido", "demo",    "atalhos",
    "live",      "janela",          "primeiros",        "status",       "regras",        "fila",    "reset",
    "idiomas",   "presentes_fila",  "seguidores_fila",  "seguidores_total", "acoes",     "stronghold", "mundo",
    "contadores", "sistema",        "livepix",          "versao",       "modulos",       "uso",     "inicio",
    "celular",   "programas_pc",    "eventos",          "blocos_feitos", "erros",        "erros_total", "console"};

TEST_F(Foto, DocumentoInteiroDeUmaRodadaRoteirizada) {
  auto s = estado();
  const auto acoes = dados / "acoes.txt";
  teste::escrever(acoes, "[Chuva de TNT | chuva | tnt]\n@moedas 5\n/say a\n/say b\n");
  s->queue.put_nowait(PedidoBloco{"ana", "Ana", "stone", false, mono - 12.34});
  s->queue.put_nowait(PedidoBloco{"bia", "Bia", "desconhecido", false, mono - 2});
  s->ult_inicio = mono - 3;
  s->ws_ok = true;
  s->followers = {"ana", "caio"};
  s->agora_com["presente"] = json{{"nick", "Caio"}, {"gift", "Rosa"}, {"x", 3}, {"m0", mono - 1.26}};
  s->comemoracoes.put_nowait(Aviso{"presente", {}, json::array({"Dani", "Rose", 5}), nullptr, mono});
  s->seguidores_q.put_nowait(Aviso{"seguir", {}, json::array({std::string(50, 'z')}), nullptr, mono});
  auto ped = ped_ini("BLOCO", "Pedra", "stone", "Ana");
  MCV().mudar([&](DadosMCV& d) {
    d.ja_respondeu = true;
    d.log = "/mc/logs/latest.log";
    d.mundo = "Mundo Novo";
  });
  painel_evento("presente", 5, json{{"nick", "Caio"}, {"gift", "Rosa"}, {"x", 3}});
  painel_evento("bloco", std::nullopt, json{{"nick", "Ana"}, {"bloco", "Pedra"}, {"ok", true}});
  painel_erro("CMD", "falhou com ação ção 🎉", nullptr);
  PN.console.push({agora - 5, "olá"});
  mudar([](json& c) { c["limpar_fila_a_cada_minutos"] = 10; });
  agora += 60;
  mono += 60;
  FontesFoto fx;
  fx.arquivo_acoes = [acoes] { return acoes; };
  std::vector<std::pair<bool, double>> bandeja;
  fx.bandeja_atualizar = [&](bool a, double sgs) { bandeja.emplace_back(a, sgs); };
  json f = painel_montar(*s, fx);
  EXPECT_EQ(chaves(f), CHAVES);
  ASSERT_EQ(bandeja.size(), 1u);
  // The version changes with every build of the program: masked.
  f["versao"] = "(versão)";
  const std::string bytes = painel_foto_bytes(f);
  const auto golden = std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "painel" / "foto_painel.json";
  if (std::getenv("VANTIRO_REGRAVAR")) teste::escrever(golden, bytes + "\n");
  EXPECT_EQ(bytes + "\n", teste::ler(golden));
  EXPECT_NE(bytes.find("ção 🎉"), std::string::npos);  // raw UTF-8
  // The loop's own build writes the lists straight from the panel state: the same bytes.
  EXPECT_EQ(painel_montar_bytes(*s, fx), painel_foto_bytes(painel_montar(*s, fx)));
  EXPECT_EQ(s->comemoracoes.tamanho(), 1u);  // listed, not taken out
  ped_fim(ped, true);
}

// The waiting celebrations go into the loop's text as they are read: in order, each kind with its
// own members; a gift whose count is not a number fails the build and every notice stays queued.
TEST_F(Foto, ComemoracoesEsperandoEmOrdemEContagemRuimNaoPerdeNenhuma) {
  auto s = estado();
  s->comemoracoes.put_nowait(Aviso{"presente", {}, json::array({"Dani", "Rose", 5}), nullptr, mono});
  s->comemoracoes.put_nowait(Aviso{"presente", {}, json::array({"Eva", "Coisa", "2"}), nullptr, mono});
  s->seguidores_q.put_nowait(Aviso{"seguir", {}, json::array({"Fabi"}), nullptr, mono});
  s->seguidores_q.put_nowait(Aviso{"seguir", {}, json::array(), nullptr, mono});
  FontesFoto fx;
  const json f = nucleo::ler_json(painel_montar_bytes(*s, fx));
  EXPECT_EQ(f["presentes_fila"], json::parse(R"([{"nick": "Dani", "gift": "Rosa", "x": 5},
                                                  {"nick": "Eva", "gift": "Coisa", "x": 2}])"));
  EXPECT_EQ(f["seguidores_fila"], json::parse(R"([{"nick": "Fabi"}, {"nick": ""}])"));
  s->comemoracoes.put_nowait(Aviso{"presente", {}, json::array({"Gil", "Rose", "muitos"}), nullptr, mono});
  EXPECT_THROW(painel_montar_bytes(*s, fx), std::runtime_error);
  std::vector<std::string> nicks;
  while (!s->comemoracoes.vazia()) nicks.push_back(s->comemoracoes.get_nowait().args[0].get<std::string>());
  EXPECT_EQ(nicks, (std::vector<std::string>{"Dani", "Eva", "Gil"}));
  EXPECT_EQ(s->seguidores_q.tamanho(), 2u);
}

// A celebration already promised to the woken worker still waits: it is listed with the others,
// and listing moves nothing, so the worker still gets the oldest and the rest keep their order.
TEST_F(Foto, ComemoracaoPrometidaAoTrabalhadorSeguePrimeira) {
  auto s = estado();
  teste::LacoManual l;
  std::vector<std::string> mostradas;
  l.iniciar([&]() -> nucleo::awaitable<void> {
    mostradas.push_back((co_await s->comemoracoes.get()).args[0].get<std::string>());
  });
  json f;
  l.no_laco([&] {
    for (const char* nick : {"Ana", "Bia", "Caio"})
      s->comemoracoes.put_nowait(Aviso{"presente", {}, json::array({nick, "Rose", 1}), nullptr, mono});
    f = nucleo::ler_json(painel_montar_bytes(*s, FontesFoto{}));
  });
  std::vector<std::string> listadas;
  for (const json& c : f["presentes_fila"]) listadas.push_back(c["nick"]);
  EXPECT_EQ(listadas, (std::vector<std::string>{"Ana", "Bia", "Caio"}));
  EXPECT_EQ(mostradas, (std::vector<std::string>{"Ana"}));
  std::vector<std::string> resto;
  while (!s->comemoracoes.vazia()) resto.push_back(s->comemoracoes.get_nowait().args[0].get<std::string>());
  EXPECT_EQ(resto, (std::vector<std::string>{"Bia", "Caio"}));
}

TEST_F(Foto, EstimativaDaFilaEmTabela) {
  struct Caso {
    double entre, longa, intervalo;
    int itens;
    std::optional<double> iniciou_ha;
    std::vector<double> em;
  };
  const Caso casos[] = {
      {8, 0, 4, 3, std::nullopt, {0.0, 8.0, 16.0}},
      {8, 0, 4, 2, 3.0, {5.0, 13.0}},
      {8, 0, 4, 2, 10.0, {0.0, 8.0}},
      {8, 6, 4, 6, 3.0, {1.0, 5.0, 9.0, 13.0, 17.0, 21.0}},
      {8, 6, 4, 5, 3.0, {5.0, 13.0, 21.0, 29.0, 37.0}},
  };
  for (const auto& c : casos) {
    config["segundos_entre_pedidos"] = c.entre;
    config["fila_longa_a_partir_de"] = c.longa;
    config["intervalo_fila_longa"] = c.intervalo;
    auto s = estado();
    for (int i = 0; i < c.itens; ++i) s->queue.put_nowait(PedidoBloco{"u", "U", "stone", false, mono});
    if (c.iniciou_ha) s->ult_inicio = mono - *c.iniciou_ha;
    json itens = painel_montar(*s, {})["fila"]["itens"];
    std::vector<double> em;
    for (const auto& i : itens) em.push_back(i["em"].get<double>());
    EXPECT_EQ(em, c.em) << c.itens << " itens, longa " << c.longa;
  }
  // An interval that is no number: no estimate, the rest complete.
  config["segundos_entre_pedidos"] = "rápido";
  auto s = estado();
  s->queue.put_nowait(PedidoBloco{"u", "U", "stone", false, mono});
  json f = painel_montar(*s, {});
  EXPECT_FALSE(f["fila"]["itens"][0].contains("em"));
  EXPECT_EQ(f.size(), 35u);
}

TEST_F(Foto, AgoraRodandoEstadoDoJogoERecontagem) {
  config["segundos_titulo_bloco"] = 5;
  auto s = estado();
  json f = painel_montar(*s, {});
  EXPECT_EQ(f["fila"]["itens"], json::array());
  EXPECT_EQ(f["fila"]["rodando"], json::array());
  EXPECT_TRUE(f["fila"]["agora"].is_null());
  EXPECT_EQ(f["status"]["minecraft"], "aguardando");
  EXPECT_TRUE(f["reset"]["proximo_em"].is_null());
  // A block that ended well 2 s ago still counts; a failed one does not.
  auto a = ped_ini("BLOCO", "Pedra", "stone", "Ana");
  ped_fim(a, true);
  auto b = ped_ini("BLOCO", "Ouro", "gold_block", "Bia");
  ped_fim(b, false);
  auto acao = ped_ini("ACAO", "Chuva", "", "Caio");
  s->agora_com["presente"] = json{{"nick", "Caio"}, {"gift", "Rosa"}, {"x", 3}, {"m0", mono - 1}};
  s->inicio_t = agora - 30;  // started half a minute ago
  s->inicio_mono = mono - 30;
  // 2 s pass, and the computer's clock is set back ten minutes: the seconds count what passed.
  mono += 2;
  agora += 2 - 600;
  MCV().mudar([&](DadosMCV& d) {
    d.ja_respondeu = true;
    d.fora_desde = mono - 42;  // the watch keeps it on the monotonic clock
  });
  mudar([](json& c) { c["limpar_fila_a_cada_minutos"] = 10; });
  PN.reset_ref = mono - 7 * 60;
  f = painel_montar(*s, {});
  EXPECT_EQ(f["fila"]["agora"], json::parse(R"({"nick": "Ana", "bloco": "Pedra", "seg": 2.0})"));
  ASSERT_EQ(f["fila"]["rodando"].size(), 3u);
  EXPECT_EQ(f["fila"]["rodando"][1]["tipo"], "presente");
  EXPECT_EQ(f["fila"]["rodando"][1]["seg"], 3.0);
  EXPECT_EQ(f["inicio"]["ha"], 32);
  EXPECT_EQ(f["fila"]["acoes_rodando"][0]["nome"], "Chuva");
  EXPECT_EQ(f["status"]["minecraft"], "fora");
  EXPECT_EQ(f["status"]["minecraft_fora_s"], 42);
  EXPECT_TRUE(f["mundo"]["aberto"].is_null());
  EXPECT_DOUBLE_EQ(f["reset"]["proximo_em"].get<double>(), 180.0);
  PN.reset_ref = mono - 11 * 60;
  EXPECT_EQ(painel_montar(*s, {})["reset"]["proximo_em"], 0.0);
  ped_fim(acao, true);
  // A queue limit of the wrong type once emptied the whole snapshot for the run: it shows what
  // the queue itself uses (50 then, and the queue's range otherwise).
  for (const auto& caso : {std::pair{json("muitos"), 50}, {json(1e12), 100000}, {json(0), 1}}) {
    const json& valor = caso.first;
    const int max = caso.second;
    mudar([&](json& c) { c["fila_maxima"] = valor; });
    const json f2 = painel_montar(*s, {});
    EXPECT_EQ(f2["fila"]["max"], max) << valor;
    EXPECT_EQ(f2["fila"]["max"], RegrasChat::ler(*s->cfg(), nullptr).fila_maxima) << valor;
    EXPECT_TRUE(f2.contains("status")) << valor;
  }
}

TEST_F(Foto, QuadroDe95ConsoleDe120) {
  for (int i = 0; i < 95; ++i) painel_erro("T" + std::to_string(i), "x", nullptr);
  for (int i = 0; i < 120; ++i) PN.console.push({agora, "linha " + std::to_string(i)});
  auto s = estado();
  json f = painel_montar(*s, {});
  EXPECT_EQ(f["erros"].size(), 80u);
  EXPECT_EQ(f["erros"][0]["tag"], "T94");
  EXPECT_EQ(f["erros_total"], 95);
  ASSERT_EQ(f["console"].size(), 40u);
  EXPECT_EQ(f["console"][0]["m"], "linha 80");
  EXPECT_EQ(f["console"][39]["m"], "linha 119");
  // Past the bounds of every list, with texts that need escaping: the loop's bytes are the map's.
  for (int i = 0; i < 300; ++i) {
    painel_evento("presente", i, json{{"nick", "Viewer \"ção\" \x01" + std::to_string(i)}, {"gift", "Rosa"}, {"x", 1}});
    painel_evento("bloco", std::nullopt, json{{"nick", "Ana\\"}, {"bloco", "Pedra"}, {"ok", i % 2 == 0}});
  }
  const std::string bytes = painel_montar_bytes(*s, {});
  EXPECT_EQ(bytes, painel_foto_bytes(painel_montar(*s, {})));
  EXPECT_EQ(json::parse(bytes)["eventos"].size(), 150u);
  EXPECT_EQ(json::parse(bytes)["blocos_feitos"].size(), 200u);
  plataforma::definir_variavel("TF_EVENTS", "1");
  EXPECT_EQ(painel_montar(*s, {})["primeiros"]["programas"], false);
  plataforma::remover_variavel("TF_EVENTS");
}

// The lists' bytes are kept between builds while the lists stand still: each kind of change to
// them shows in the next build's bytes, which are the map's own.
TEST_F(Foto, ListasGuardadasSeguemCadaMudanca) {
  auto s = estado();
  for (int i = 0; i < 3; ++i) painel_evento("presente", i + 1, json{{"nick", "Ana"}, {"gift", "Rosa"}, {"x", 1}});
  painel_evento("bloco", std::nullopt, json{{"nick", "Bia"}, {"bloco", "Pedra"}, {"ok", true}});
  painel_erro("CMD", "falhou um comando no Minecraft", nullptr);
  const long long primeiro = [] {
    std::lock_guard lk(PN.PN_LOCK);
    return PN.eventos[0]["id"].get<long long>();
  }();
  const std::vector<std::pair<const char*, std::function<void()>>> mudancas = {
      {"um presente novo", [] { painel_evento("presente", 9, json{{"nick", "Caio"}, {"gift", "Leão"}, {"x", 2}}); }},
      {"um bloco novo", [] { painel_evento("bloco", std::nullopt, json{{"nick", "Davi"}, {"bloco", "Terra"}}); }},
      {"um registro mudado no lugar", [primeiro] { painel_evento_mudar(primeiro, json{{"acao_ok", false}}); }},
      {"o mesmo problema de novo, juntado à linha", [] { painel_erro("CMD", "falhou um comando no Minecraft", nullptr); }},
      {"um problema novo", [] { painel_erro("MC", "o jogo não responde", nullptr); }},
  };
  std::string antes = painel_montar_bytes(*s, {});
  EXPECT_EQ(antes, painel_foto_bytes(painel_montar(*s, {})));
  for (const auto& [nome, mudar] : mudancas) {
    mudar();
    const std::string depois = painel_montar_bytes(*s, {});
    EXPECT_NE(depois, antes) << nome;
    EXPECT_EQ(depois, painel_foto_bytes(painel_montar(*s, {}))) << nome;
    antes = depois;
  }
}

// The modules' part is written again only where it changed: each change below (those that compare
// equal as JSON but are written apart among them) shows in the bytes, equal to a full rebuild.
TEST_F(Foto, ModulosGuardadosSeguemCadaMudanca) {
  auto s = estado();
  json mods = {{"lista", json::array({json{{"id", "a"}, {"ativo", true}}, json{{"id", "b"}, {"ativo", true}}})},
               {"dados", {{"a", {{"n", 1}, {"s", "x"}}}, {"b", {{"v", 0.0}, {"l", json::array({1, 2})}}}}}};
  FontesFoto fx;
  fx.modulos = [&mods](const modulos::EstadosGuardados*) { return mods; };
  const std::vector<std::pair<const char*, std::function<void()>>> mudancas = {
      {"um inteiro vira real", [&] { mods["dados"]["a"]["n"] = 1.0; }},
      {"zero vira zero negativo", [&] { mods["dados"]["b"]["v"] = -0.0; }},
      {"um texto muda", [&] { mods["dados"]["a"]["s"] = "ção"; }},
      {"uma lista dentro do estado cresce", [&] { mods["dados"]["b"]["l"].push_back(3); }},
      {"um módulo novo", [&] { mods["dados"]["c"] = json{{"ok", true}}; }},
      {"um módulo sai", [&] { mods["dados"].erase("b"); }},
      {"a lista muda", [&] { mods["lista"][0]["ativo"] = false; }},
      {"os estados mudam de ordem", [&] {
         json d = json::object();
         d["c"] = mods["dados"]["c"];
         d["a"] = mods["dados"]["a"];
         mods["dados"] = d;
       }},
      {"o que volta sai da forma de sempre", [&] { mods = {{"dados", mods["dados"]}, {"lista", mods["lista"]}}; }},
      {"e volta a ela", [&] { mods = {{"lista", mods["lista"]}, {"dados", mods["dados"]}}; }},
      {"um módulo sem estados", [&] { mods["dados"] = json::object(); }},
  };
  std::string antes = painel_montar_bytes(*s, fx);
  EXPECT_EQ(antes, painel_foto_bytes(painel_montar(*s, fx)));
  EXPECT_EQ(painel_montar_bytes(*s, fx), antes);  // nothing changed: the same bytes again
  for (const auto& [nome, mudar] : mudancas) {
    mudar();
    const std::string depois = painel_montar_bytes(*s, fx);
    EXPECT_NE(depois, antes) << nome;
    EXPECT_EQ(depois, painel_foto_bytes(painel_montar(*s, fx))) << nome;
    EXPECT_EQ(painel_montar_bytes(*s, fx), depois) << nome;
    antes = depois;
  }
}

// A module that tells its state's version is not asked for it again while the snapshot holds its
// text at that version (the source, as the registry does, leaves a discarded value in its place);
// a new version, a change elsewhere, a module that leaves and comes back at its old version, the
// list kept the same way under the id "", a source that fails after telling its versions: each
// shows in the next bytes, equal to a full rebuild.
TEST_F(Foto, ModuloNaMesmaVersaoNaoEPedidoDeNovo) {
  auto s = estado();
  int pedidos = 0;  // asks for "a"'s state by the loop's build
  std::uint64_t versao = 1, versao_lista = 1;
  bool com_a = true, falhar = false;
  json estado_a = {{"n", 1}}, estado_b = {{"s", "x"}};
  json lista = json::array({json{{"id", "a"}}, json{{"id", "b"}}});
  FontesFoto fx;
  fx.modulos = [&](const modulos::EstadosGuardados* g) {
    // The list goes by the id "", as the registry tells it.
    json l = lista;
    if (g && g->versao("") == versao_lista)
      l = json(json::value_t::discarded);
    else if (g)
      g->anotar("", versao_lista);
    if (falhar) throw std::runtime_error("falhou depois de dizer a versão");
    json d = json::object();
    if (com_a) {
      if (g && g->versao("a") == versao) {
        d["a"] = json(json::value_t::discarded);
      } else {
        if (g) {
          g->anotar("a", versao);
          ++pedidos;
        }
        d["a"] = estado_a;
      }
    }
    d["b"] = estado_b;
    return json{{"lista", std::move(l)}, {"dados", std::move(d)}};
  };
  struct Caso {
    const char* nome;
    std::function<void()> mudar;
    bool pedido;  // whether "a" is asked for its state
    bool muda;    // whether the bytes change
  };
  const std::vector<Caso> casos = {
      {"nada muda", [] {}, false, false},
      {"uma versão nova com outro estado", [&] { estado_a = {{"n", 2}}; ++versao; }, true, true},
      {"só o outro módulo muda", [&] { estado_b = {{"s", "y"}}; }, false, true},
      {"o módulo sai", [&] { com_a = false; }, false, true},
      {"e volta na versão de antes", [&] { com_a = true; estado_a = {{"n", 3}}; }, true, true},
      {"e segue na mesma", [] {}, false, false},
      {"a lista numa versão nova", [&] { lista.push_back(json{{"id", "c"}}); ++versao_lista; }, false, true},
      {"e a lista segue nela", [] {}, false, false},
      {"a fonte falha depois de dizer as versões", [&] { falhar = true; }, false, true},
      {"e volta: nada do que falhou fica guardado", [&] { falhar = false; }, true, true},
  };
  std::string antes = painel_montar_bytes(*s, fx);
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(antes, painel_foto_bytes(painel_montar(*s, fx)));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string velho = antes;
    c.mudar();
    const int pedidos_antes = pedidos;
    antes = painel_montar_bytes(*s, fx);
    EXPECT_EQ(pedidos, pedidos_antes + (c.pedido ? 1 : 0));
    EXPECT_EQ(antes, painel_foto_bytes(painel_montar(*s, fx)));
    EXPECT_EQ(antes != velho, c.muda);
  }
}

// The snapshot is built when a page asks for it, once per half second however many ask, on the
// loop; while nobody asks, the loop only does what every build also does, every 3 s.
class FotoPedida : public Foto {
 protected:
  void SetUp() override {
    Foto::SetUp();
    relogio = std::make_shared<nucleo::RelogioManual>(agora, mono);
    // The fixture's clock goes first: swapping in place would let its destructor put the system
    // clock back over this one.
    troca_.reset();
    troca_ = std::make_unique<nucleo::TrocaRelogio>(relogio);
    montar_foto_painel.ligar([this] {
      ++tentativas;
      if (falhar) throw std::runtime_error("quebrou");
      return "{\"n\": " + std::to_string(++montagens) + "}";
    });
    manter_foto_painel.ligar([this] { ++manutencoes; });
    nucleo::registrar_laco(&laco);
    laco.postar([this] { tarefa = nucleo::spawn(painel_loop([] { return std::string("{\"minima\": true}"); })); });
    laco.rodar_pendentes();
  }
  void TearDown() override {
    tarefa.cancelar();
    laco.rodar_pendentes();
    nucleo::registrar_laco(nullptr);
    montar_foto_painel.desligar();
    manter_foto_painel.desligar();
    Foto::TearDown();
  }
  // Time passes in quarter steps with the loop run between them, as it passes in the program.
  void passar(double segundos) {
    for (double feito = 0; feito < segundos - 1e-9; feito += 0.25) {
      relogio->avancar(0.25);
      laco.rodar_pendentes();
    }
  }
  // `n` request threads ask at once; the loop runs until all have their bytes.
  std::vector<std::string> pedir(int n) {
    std::vector<std::string> r(static_cast<std::size_t>(n));
    std::atomic<int> prontos{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < n; ++i)
      ts.emplace_back([&, i] {
        r[static_cast<std::size_t>(i)] = *foto_pedida();
        ++prontos;
      });
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (prontos < n && std::chrono::steady_clock::now() < fim) {
      laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : ts) t.join();
    return r;
  }
  std::shared_ptr<nucleo::RelogioManual> relogio;
  nucleo::Laco laco;
  nucleo::Tarefa tarefa;
  int tentativas = 0, montagens = 0, manutencoes = 0;
  bool falhar = false;
};

TEST_F(FotoPedida, UmaMontagemPorMeioSegundoDivididaPorQuemPede) {
  // Nobody asks: no build, and what builds also do comes at once and then every 3 s.
  EXPECT_EQ(manutencoes, 1);
  passar(2.75);
  EXPECT_EQ(manutencoes, 1);
  passar(0.25);
  EXPECT_EQ(manutencoes, 2);
  EXPECT_EQ(montagens, 0);
  EXPECT_EQ(*PN.snap.load(), "{}");
  // Four pages ask at once: one build, the same bytes for all.
  EXPECT_EQ(pedir(4), std::vector<std::string>(4, "{\"n\": 1}"));
  EXPECT_EQ(montagens, 1);
  // Within the half second, the bytes as they are; after it, a new build.
  passar(0.25);
  EXPECT_EQ(pedir(2), std::vector<std::string>(2, "{\"n\": 1}"));
  passar(0.25);
  EXPECT_EQ(pedir(1)[0], "{\"n\": 2}");
  EXPECT_EQ(montagens, 2);
  // A build stands for the loop's own turn: 2.5 s after the last turn, a build; 0.5 s later the turn
  // finds it fresh.
  passar(2.0);
  const int antes = manutencoes;
  pedir(1);
  passar(0.5);
  EXPECT_EQ(manutencoes, antes);
  passar(3.0);
  EXPECT_EQ(manutencoes, antes + 1);
  // Without the full snapshot plugged, the minimal one.
  montar_foto_painel.ligar([] { return std::string(); });
  passar(0.5);
  EXPECT_EQ(pedir(1)[0], "{\"minima\": true}");
}

TEST_F(FotoPedida, FalhaGuardaAFotoBoaEPausaCincoSegundos) {
  EXPECT_EQ(pedir(1)[0], "{\"n\": 1}");
  falhar = true;
  passar(0.5);
  EXPECT_EQ(pedir(3), std::vector<std::string>(3, "{\"n\": 1}"));
  EXPECT_EQ(tentativas, 2);
  // No new try for 5 s after the failure; then one, which fails again and is not reported twice.
  for (int i = 0; i < 9; ++i) {
    passar(0.5);
    EXPECT_EQ(pedir(1)[0], "{\"n\": 1}");
  }
  EXPECT_EQ(tentativas, 2);
  passar(0.5);
  EXPECT_EQ(pedir(1)[0], "{\"n\": 1}");
  EXPECT_EQ(tentativas, 3);
  falhar = false;
  passar(5.0);
  EXPECT_EQ(pedir(1)[0], "{\"n\": 2}");
  std::string d = corpo();
  std::size_t linhas = 0;
  for (auto p = d.find("painel (foto do estado)"); p != std::string::npos; p = d.find("painel (foto do estado)", p + 1))
    ++linhas;
  EXPECT_EQ(linhas, 1u) << d;
}

TEST_F(FotoPedida, LacoQueNaoRespondeEntregaAUltimaFotoBoa) {
  EXPECT_EQ(pedir(1)[0], "{\"n\": 1}");
  passar(0.5);
  // The loop does not run: the request takes the latest good bytes once its second has passed on the
  // program's clock; the build it asked for still comes when the loop runs.
  std::string r;
  std::thread t([&] { r = *foto_pedida(); });
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (relogio->pendentes() < 2 && std::chrono::steady_clock::now() < fim)  // the loop's turn and the wait
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  relogio->avancar(PAINEL_ESPERA_FOTO_S);
  t.join();
  EXPECT_EQ(r, "{\"n\": 1}");
  EXPECT_EQ(montagens, 1);
  laco.rodar_pendentes();
  EXPECT_EQ(montagens, 2);
  EXPECT_EQ(*PN.snap.load(), "{\"n\": 2}");
}

// Before the first good build there is nothing to hand out: a busy loop is awaited past the second.
TEST_F(FotoPedida, PrimeiraFotoEsperaOLacoOcupado) {
  std::string r;
  std::atomic<bool> pronto{false};
  std::thread t([&] {
    r = *foto_pedida();
    pronto = true;
  });
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (relogio->pendentes() < 2 && std::chrono::steady_clock::now() < fim)  // the loop's turn and the wait
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  relogio->avancar(PAINEL_ESPERA_FOTO_S);
  EXPECT_EQ(relogio->pendentes(), 2u);  // the wait still runs
  EXPECT_FALSE(pronto);
  laco.rodar_pendentes();
  t.join();
  EXPECT_EQ(r, "{\"n\": 1}");
}

// A caller that must not wait gets the bytes once: at once while they are fresh, else from the
// loop when its build ends, or the latest good ones from the clock when the wait runs out (and the
// build that comes later does not call it again).
TEST_F(FotoPedida, SemEsperaEntregaUmaVezPeloLacoOuPeloRelogio) {
  std::vector<std::string> recebidas;
  auto pedir_sem_espera = [&] {
    return foto_pedida_ou_depois([&](std::shared_ptr<const std::string> f) { recebidas.push_back(*f); });
  };
  EXPECT_FALSE(pedir_sem_espera());
  EXPECT_TRUE(recebidas.empty());
  laco.rodar_pendentes();
  EXPECT_EQ(recebidas, std::vector<std::string>{"{\"n\": 1}"});
  auto ja = pedir_sem_espera();
  ASSERT_TRUE(ja);
  EXPECT_EQ(**ja, "{\"n\": 1}");
  EXPECT_EQ(recebidas.size(), 1u);
  // Stale, and the loop does not run: the wait's second passes on the program's clock.
  passar(0.5);
  EXPECT_FALSE(pedir_sem_espera());
  relogio->avancar(PAINEL_ESPERA_FOTO_S - 0.25);
  EXPECT_EQ(recebidas.size(), 1u);
  relogio->avancar(0.25);
  EXPECT_EQ(recebidas, (std::vector<std::string>{"{\"n\": 1}", "{\"n\": 1}"}));
  laco.rodar_pendentes();
  EXPECT_EQ(montagens, 2);
  EXPECT_EQ(recebidas.size(), 2u);
}

// Polls waiting for a build hold no network thread: more of them than the server has threads,
// and another request is still answered meanwhile; the build then answers them all, a HEAD
// without its body.
TEST_F(FotoPedida, PedidosEsperandoAMontagemNaoSeguramOServidor) {
  const int porta = porta_pc();
  pedir(1);
  passar(0.5);
  constexpr int N = 9;
  std::vector<teste::Resposta> r(static_cast<std::size_t>(N));
  std::vector<std::thread> ts;
  for (int i = 0; i < N; ++i)
    ts.emplace_back([&, i] { r[static_cast<std::size_t>(i)] = teste::bruto(porta, teste::pedido(i == 0 ? "HEAD" : "GET", "/api/estado")); });
  // Every poll waits with its own time-out, beside the loop's turn.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (relogio->pendentes() < 1 + N && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(relogio->pendentes(), 1u + N);
  std::atomic<bool> atendido{false};
  teste::Resposta outra;
  std::thread t([&] {
    outra = teste::bruto(porta, teste::pedido("GET", "/manifest.webmanifest"));
    atendido = true;
  });
  while (!atendido && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(atendido);
  EXPECT_EQ(montagens, 1);
  laco.rodar_pendentes();
  if (!atendido) relogio->avancar(PAINEL_ESPERA_FOTO_S);  // a test gone wrong still ends
  t.join();
  for (auto& x : ts) x.join();
  EXPECT_EQ(outra.status, 200);
  EXPECT_EQ(montagens, 2);
  EXPECT_EQ(r[0].status, 200);
  EXPECT_EQ(r[0].corpo, "");
  EXPECT_EQ(r[0].cab("Content-Length"), "8");
  EXPECT_EQ(r[0].cab("Content-Security-Policy"), r[1].cab("Content-Security-Policy"));
  for (std::size_t i = 1; i < r.size(); ++i) {
    EXPECT_EQ(r[i].status, 200);
    EXPECT_EQ(r[i].corpo, "{\"n\": 2}");
  }
}

// Over the real panel server, a poll gets a build made for it.
TEST_F(FotoPedida, ApiEstadoPedeAMontagem) {
  teste::Resposta r;
  std::atomic<bool> pronto{false};
  std::thread t([&] {
    r = pc_get("/api/estado");
    pronto = true;
  });
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pronto && std::chrono::steady_clock::now() < fim) {
    laco.rodar_pendentes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.corpo, "{\"n\": 1}");
  EXPECT_EQ(montagens, 1);
}

// The real panel server hands out exactly the bytes of the latest build.
TEST_F(Foto, ApiEstadoEntregaAFotoPorHttp) {
  auto r0 = pc_get("/api/estado");
  EXPECT_EQ(r0.corpo, "{}");
  PN.n_presentes = 2;
  LIVE.ativo = true;
  LIVE.definir_inicio(agora - 90);
  LIVE.definir_t(agora - 1);
  auto s = estado();
  s->ws_ok = true;
  const std::string bytes = painel_foto_bytes(painel_montar(*s, {}));
  PN.snap.store(std::make_shared<const std::string>(bytes));
  auto r = pc_get("/api/estado");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.corpo, bytes);
  json f = json::parse(r.corpo);
  EXPECT_EQ(chaves(f), CHAVES);
  EXPECT_EQ(f["live"], json::parse(R"({"ativo": true, "ha": 90, "resumo": null, "espectadores": null,
                                       "presentes": 2, "seguidores": 0})"));
  EXPECT_EQ(f["contadores"]["presentes"], 2);
  LIVE.ativo = false;
}

}  // namespace
