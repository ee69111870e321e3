// The automatic messages: the record's rules and refusals, the file (broken copies, the ".bak",
// Python's own layout), the expansion of lines, the choice of lines and the schedule.
#include "apoio/processo.hpp"
#include "programa/streamerbot/streamerbot_msgs.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "programa/auxiliar.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"

namespace msgs = programa::streamerbot_msgs;
namespace fs = std::filesystem;
using nucleo::json;

namespace {

std::string recusa(const json& d) {
  try {
    msgs::normalizar(d);
  } catch (const msgs::ErroValidacao& e) {
    return e.what();
  }
  return "aceita";
}

json base(json extra = json::object()) {
  json d = {{"linhas", json::array({"oi"})}};
  for (const auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

struct PastaTempMsgs {
  fs::path p;
  PastaTempMsgs() {
    p = fs::temp_directory_path() / ("sb_msgs_" + std::to_string(::getpid()) + "_" +
                                     std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::remove_all(p);
    fs::create_directories(p);
  }
  ~PastaTempMsgs() { fs::remove_all(p); }
};

}  // namespace

TEST(MensagensSB, LimparLinha) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"  a \t b\n\nc  ", "a b c"},
      {"x\u00a0\u2003y\u3000z", "x y z"},
      {"zero\u200bwidth\ufeff", "zero\u200bwidth\ufeff"},
      {"a\x01\x7f" "b", "a b"},
      {"", ""},
  };
  for (const auto& [entrada, esperado] : casos) EXPECT_EQ(msgs::limpar_linha(entrada), esperado);
  EXPECT_EQ(msgs::limpar_linha_de(json(nullptr)), "");
  EXPECT_EQ(msgs::limpar_linha_de(json(12)), "12");
}

TEST(MensagensSB, Recusas) {
  const std::string linha151(151, 'x');
  const std::vector<std::pair<json, std::string>> casos = {
      {json::array(), "mensagem inválida"},
      {json::object(), "Escreva pelo menos uma linha de mensagem."},
      {{{"linhas", 5}}, "Escreva pelo menos uma linha de mensagem."},
      {{{"linhas", " \n \t "}}, "Escreva pelo menos uma linha de mensagem."},
      {{{"linhas", json::array({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"})}},
       "No máximo 10 linhas por mensagem."},
      {base({{"plataformas", json::array()}}), "Escolha pelo menos uma plataforma."},
      {base({{"plataformas", 3}}), "Escolha pelo menos uma plataforma."},
      {base({{"plataformas", json::object()}}), "Escolha pelo menos uma plataforma."},
      {base({{"plataformas", json::array({"x", "tiktok", "facebook", "x"})}}),
       "Plataforma desconhecida: facebook, x."},
      {{{"linhas", json::array({"ok", linha151})}, {"plataformas", json::array({" TikTok ", "kick", "tiktok"})}},
       "A linha 2 tem 151 letras; o chat do TikTok aceita até 150."},
      {{{"linhas", json::array({std::string(201, 'y')})}, {"plataformas", json::array({"twitch", "youtube"})}},
       "A linha 1 tem 201 letras; o chat do YouTube aceita até 200."},
      {base({{"primeiro_min", 1441}}), "Primeira mensagem: precisa ficar entre 0 e 1440 minutos."},
      {base({{"intervalo_min", 0}}), "Intervalo: precisa ficar entre 1 e 1440 minutos."},
      {base({{"intervalo_min", 1441}}), "Intervalo: precisa ficar entre 1 e 1440 minutos."},
      {base({{"intervalo_min", "0,5"}}), "Intervalo: precisa ficar entre 1 e 1440 minutos."},
      {base({{"intervalo_min", "1e300"}}), "Intervalo: precisa ficar entre 1 e 1440 minutos."},
      {base({{"intervalo_min", "abc"}}), "Intervalo: coloque um número (de 1 a 1440 minutos)."},
      {base({{"intervalo_min", nullptr}}), "Intervalo: coloque um número (de 1 a 1440 minutos)."},
      {base({{"intervalo_min", true}}), "Intervalo: coloque um número (de 1 a 1440 minutos)."},
      {base({{"intervalo_min", "inf"}}), "Intervalo: coloque um número (de 1 a 1440 minutos)."},
      {base({{"entre_linhas_s", 61}}), "Tempo entre as linhas: precisa ficar entre 1 e 60 segundos."},
      // The first refusal wins: lines before platforms, platforms before numbers.
      {{{"linhas", 1}, {"plataformas", 2}, {"intervalo_min", 0}}, "Escreva pelo menos uma linha de mensagem."},
      {base({{"plataformas", 2}, {"intervalo_min", 0}}), "Escolha pelo menos uma plataforma."},
  };
  for (const auto& [d, esperado] : casos) EXPECT_EQ(recusa(d), esperado) << d.dump();
}

TEST(MensagensSB, Normalizacao) {
  // Lines given as one text; platforms merged into the fixed order; a line with a BMP-outside
  // letter counts it once.
  json m = msgs::normalizar({{"linhas", "a\nb\n\n  c  \r"},
                             {"plataformas", json::array({"kick", " TikTok "})},
                             {"intervalo_min", "2,5"},
                             {"modo", "ORDEM"},
                             {"proxima_linha", 7},
                             {"extra", 1}});
  EXPECT_EQ(m["linhas"], json::array({"a", "b", "c"}));
  EXPECT_EQ(m["plataformas"], json::array({"tiktok", "kick"}));
  EXPECT_EQ(m["intervalo_min"], 2);
  EXPECT_EQ(m["modo"], "ordem");
  EXPECT_EQ(m["proxima_linha"], 1);
  EXPECT_EQ(m["nome"], "a");
  EXPECT_TRUE(m["primeiro_min"].is_null());
  EXPECT_EQ(m["entre_linhas_s"], 4);
  EXPECT_EQ(m["ligado"], true);
  EXPECT_EQ(m["so_ao_vivo"], true);
  std::vector<std::string> chaves;
  for (const auto& [k, v] : m.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"id", "nome", "ligado", "intervalo_min", "primeiro_min",
                                               "linhas", "plataformas", "modo", "entre_linhas_s",
                                               "so_ao_vivo", "proxima_linha"}));

  struct Caso {
    json extra;
    std::string campo;
    json esperado;
  };
  const std::vector<Caso> casos = {
      {{{"intervalo_min", "3,5"}}, "intervalo_min", 4},
      {{{"intervalo_min", " 12 "}}, "intervalo_min", 12},
      {{{"primeiro_min", ""}}, "primeiro_min", nullptr},
      {{{"primeiro_min", 0}}, "primeiro_min", 0},
      {{{"modo", "qualquer"}}, "modo", "todas"},
      {{{"modo", " ordem"}}, "modo", "todas"},
      {{{"modo", 0}}, "modo", "todas"},
      {{{"ligado", "false"}}, "ligado", true},
      {{{"ligado", 0}}, "ligado", false},
      {{{"ligado", nullptr}}, "ligado", false},
      {{{"so_ao_vivo", json::array()}}, "so_ao_vivo", false},
      {{{"proxima_linha", -2}}, "proxima_linha", 0},
      {{{"proxima_linha", "x"}}, "proxima_linha", 0},
      {{{"proxima_linha", 2.9}, {"linhas", json::array({"1", "2", "3", "4", "5"})}}, "proxima_linha", 2},
      {{{"proxima_linha", " 3 "}, {"linhas", json::array({"1", "2", "3", "4", "5"})}}, "proxima_linha", 3},
      {{{"proxima_linha", true}, {"linhas", json::array({"1", "2"})}}, "proxima_linha", 1},
      {{{"nome", std::string(50, 'n')}}, "nome", std::string(40, 'n')},
      {{{"nome", " \t "}, {"linhas", json::array({std::string(45, 'L')})}}, "nome", std::string(30, 'L')},
      {{{"nome", "😀" + std::string(45, 'e')}}, "nome", "😀" + std::string(39, 'e')},
      {{{"id", "m0a1b2c"}}, "id", "m0a1b2c"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(msgs::normalizar(base(c.extra))[c.campo], c.esperado) << c.extra.dump();
  }

  // Ids: kept only in their exact form; a valid existing id wins.
  for (const json& id : {json("M0A1B2C"), json("m0a1b2"), json(123), json("m0a1b2cd")}) {
    const std::string novo = msgs::normalizar(base({{"id", id}}))["id"];
    EXPECT_NE(json(novo), id);
    EXPECT_EQ(novo.size(), 7u);
    EXPECT_EQ(novo.find_first_not_of("0123456789abcdef", 1), std::string::npos) << novo;
  }
  EXPECT_EQ(msgs::normalizar(base({{"id", "m111111"}}), std::string("m222222"))["id"], "m222222");
  // Drawn each time, not fixed: two draws of six digits meet once in 16.7 million, three all alike
  // never in practice.
  {
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.insert(msgs::normalizar(base({{"id", ""}}))["id"].get<std::string>());
    EXPECT_GE(ids.size(), 2u);
  }
  // A missing platform list is TikTok only, with its limit of 150.
  EXPECT_EQ(msgs::normalizar(base())["plataformas"], json::array({"tiktok"}));
  EXPECT_EQ(msgs::limite_linha({"youtube", "twitch"}), 200);
}

// A new message never takes the id of one in the list: a draw that meets one is drawn again.
TEST(MensagensSB, IdNovoNuncaRepeteUmDaLista) {
  const json lista = json::array({{{"id", "m000001"}}, {{"id", "m000002"}}, 7});
  std::vector<std::string> sorteios = {"m000002", "m000001", "m000003"};
  std::size_t i = 0;
  auto sortear = [&] { return sorteios.at(i++); };
  json nova = {{"id", "m000001"}};
  msgs::id_unico(nova, lista, sortear);
  EXPECT_EQ(nova["id"], "m000003");
  EXPECT_EQ(i, 3u);
  json livre = {{"id", "m000004"}};
  msgs::id_unico(livre, lista, sortear);
  EXPECT_EQ(livre["id"], "m000004");
  EXPECT_EQ(i, 3u);
}

TEST(MensagensSB, SalvarIgualAoPython) {
  PastaTempMsgs t;
  const fs::path arq = t.p / "streamerbot_mensagens.json";
  const json casos = nucleo::ler_json(teste::ler(teste::fixture("streamerbot/mensagens_salvar.json")));
  ASSERT_EQ(casos.size(), 3u);
  // The first save makes no ".bak"; each later one leaves the previous content there.
  std::string anterior;
  for (const auto& c : casos) {
    msgs::salvar(arq, c["dados"]);
    EXPECT_EQ(apoio::ler_texto(arq), c["esperado"].get<std::string>());
    if (anterior.empty())
      EXPECT_FALSE(fs::exists(t.p / "streamerbot_mensagens.json.bak"));
    else
      EXPECT_EQ(teste::ler(t.p / "streamerbot_mensagens.json.bak"), anterior);
    anterior = teste::ler(arq);
  }
  EXPECT_FALSE(fs::exists(t.p / "streamerbot_mensagens.json.tmp"));
  // Read back, the records come out as they went in.
  const auto [lido, aviso] = msgs::carregar(arq);
  EXPECT_EQ(aviso, "");
  EXPECT_EQ(lido, casos[2]["dados"]);
}

TEST(MensagensSB, SalvarNuncaTrocaOBakBomPorUmArquivoEstragado) {
  PastaTempMsgs t;
  const fs::path arq = t.p / "m.json";
  msgs::salvar(arq, {{"mensagens", json::array()}});
  msgs::salvar(arq, {{"mensagens", json::array({msgs::normalizar(base())})}});
  const std::string bak_bom = teste::ler(t.p / "m.json.bak");
  teste::escrever(arq, "{estragado");
  msgs::salvar(arq, msgs::vazio());
  EXPECT_EQ(teste::ler(t.p / "m.json.bak"), bak_bom);
}

TEST(MensagensSB, Carregar) {
  auto relogio = std::make_shared<nucleo::RelogioManual>(1700000000.0);
  nucleo::TrocaRelogio troca(relogio);
  PastaTempMsgs t;
  const fs::path arq = t.p / "streamerbot_mensagens.json";
  const fs::path bak = t.p / "streamerbot_mensagens.json.bak";

  // Nothing at all: a first start, in silence.
  auto [d0, a0] = msgs::carregar(arq);
  EXPECT_EQ(d0, msgs::vazio());
  EXPECT_EQ(a0, "");

  const json boa = msgs::normalizar(base({{"id", "m000001"}, {"nome", "Boa"}}));
  teste::escrever(bak, json{{"versao", 1}, {"mensagens", json::array({boa})}}.dump());
  // Main missing, copy there: the copy, with its warning.
  auto [d1, a1] = msgs::carregar(arq);
  EXPECT_EQ(d1["mensagens"][0]["nome"], "Boa");
  EXPECT_EQ(a1, "O arquivo das mensagens estava estragado; voltei para a cópia de segurança (.bak).");

  // Main broken (not JSON, or no list): moved aside with the date, the copy used and left alone.
  for (const std::string estragado : {"{não é json", R"({"mensagens": {}})"}) {
    teste::escrever(arq, estragado);
    auto [d, a] = msgs::carregar(arq);
    EXPECT_EQ(d["mensagens"].size(), 1u);
    EXPECT_EQ(a, "O arquivo das mensagens estava estragado; voltei para a cópia de segurança (.bak).");
    EXPECT_FALSE(fs::exists(arq));
    bool achou = false;
    for (const auto& e : fs::directory_iterator(t.p))
      if (e.path().filename().string().rfind("streamerbot_mensagens.json.corrompido-2023", 0) == 0) {
        achou = true;
        EXPECT_EQ(teste::ler(e.path()), estragado);
      }
    EXPECT_TRUE(achou);
    EXPECT_TRUE(fs::exists(bak));
  }

  // Both broken: empty, with the other warning.
  teste::escrever(arq, "[]");
  teste::escrever(bak, "nada");
  auto [d2, a2] = msgs::carregar(arq);
  EXPECT_EQ(d2, msgs::vazio());
  EXPECT_EQ(a2, "O arquivo das mensagens estava estragado e não havia cópia boa; recomecei vazio (o "
                "estragado ficou guardado ao lado).");
  fs::remove(bak);

  // 60 valid messages: the first 50, no warning. A BOM is read through.
  json muitas = json::array();
  for (int i = 0; i < 60; ++i) muitas.push_back(base({{"nome", "n" + std::to_string(i)}}));
  teste::escrever(arq, "\xEF\xBB\xBF" + json{{"mensagens", muitas}}.dump());
  auto [d3, a3] = msgs::carregar(arq);
  EXPECT_EQ(d3["mensagens"].size(), 50u);
  EXPECT_EQ(d3["mensagens"][49]["nome"], "n49");
  EXPECT_EQ(a3, "");

  // Equal ids become different (the first keeps its own); invalid ones are dropped and counted.
  const json lista = json::array({base({{"id", "m0000aa"}, {"nome", "um"}}),
                                  base({{"id", "m0000aa"}, {"nome", "dois"}}),
                                  {{"linhas", json::array({std::string(151, 'x')})}},
                                  "texto"});
  teste::escrever(arq, json{{"versao", 7}, {"mensagens", lista}}.dump());
  auto [d4, a4] = msgs::carregar(arq);
  ASSERT_EQ(d4["mensagens"].size(), 2u);
  EXPECT_EQ(d4["mensagens"][0]["id"], "m0000aa");
  EXPECT_NE(d4["mensagens"][1]["id"], "m0000aa");
  EXPECT_EQ(d4["versao"], 1);
  EXPECT_EQ(a4, "2 mensagem(ns) do arquivo estavam inválidas e foram ignoradas.");
}

TEST(MensagensSB, ExpandirETempo) {
  const std::map<std::string, std::string> v = {
      {"jogador", "Steve"}, {"hora", "14:05"}, {"tempo_live", "2h05min"}, {"quebra", "a\r\nb"},
      {"vazio", ""}, {"ação", "ok"}};
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"{jogador}", "Steve"},
      {"{JOGADOR}", "{JOGADOR}"},
      {"{{hora}}", "{14:05}"},
      {"{desconhecido} {} { jogador} {", "{desconhecido} {} { jogador} {"},
      {"{" + std::string(21, 'a') + "}", "{" + std::string(21, 'a') + "}"},
      {"x{quebra}y", "xa by"},
      {"  {vazio}  ", ""},
      {"{ação}", "ok"},
      {"{jogador}{jogador}", "SteveSteve"},
  };
  for (const auto& [txt, esperado] : casos) EXPECT_EQ(msgs::expandir(txt, v), esperado) << txt;
  // Cut at the limit, a blank at the cut kept; an inserted value is not expanded again.
  const std::string l160 = std::string(149, 'a') + " " + std::string(10, 'b');
  EXPECT_EQ(msgs::expandir(l160, v), std::string(149, 'a') + " ");
  EXPECT_EQ(msgs::expandir("{x}", {{"x", "{jogador}"}}), "{jogador}");
  EXPECT_EQ(msgs::expandir(std::string(300, 'z'), v, 500).size(), 300u);

  const std::vector<std::pair<std::optional<double>, std::string>> tempos = {
      {std::nullopt, "0min"}, {59, "0min"}, {60, "1min"}, {3599, "59min"},
      {3600, "1h00min"}, {7500.9, "2h05min"}, {-5, "0min"}, {360000, "100h00min"}};
  for (const auto& [s, esperado] : tempos) EXPECT_EQ(msgs::formatar_tempo(s), esperado);
}

TEST(MensagensSB, ParesEEscolhaDeLinhas) {
  using E = msgs::Envio;
  EXPECT_EQ(msgs::montar_pares({"A", "B"}, {"tiktok", "twitch"}),
            (std::vector<E>{{"A", "tiktok", false}, {"A", "twitch", true},
                            {"B", "tiktok", false}, {"B", "twitch", true}}));
  EXPECT_EQ(msgs::montar_pares({"A", "B"}, {"kick"}),
            (std::vector<E>{{"A", "kick", true}, {"B", "kick", true}}));

  std::mt19937_64 rng(42);
  const json tres = {{"linhas", json::array({"um", "dois", "tres"})}, {"modo", "ordem"}};
  auto com = [&](json m, json prox) {
    m["proxima_linha"] = prox;
    return m;
  };
  EXPECT_EQ(msgs::escolher_linhas(com(tres, 2), -1, rng),
            std::make_pair(std::vector<std::string>{"tres"}, 0));
  EXPECT_EQ(msgs::escolher_linhas(com(tres, 7), -1, rng),
            std::make_pair(std::vector<std::string>{"dois"}, 2));
  json sem = tres;
  EXPECT_EQ(msgs::escolher_linhas(sem, -1, rng), std::make_pair(std::vector<std::string>{"um"}, 1));

  const json uma = {{"linhas", json::array({"so"})}, {"modo", "aleatorio"}};
  for (int ultima : {-1, 0, 5})
    EXPECT_EQ(msgs::escolher_linhas(uma, ultima, rng), std::make_pair(std::vector<std::string>{"so"}, 0));
  const json duas = {{"linhas", json::array({"a", "b"})}, {"modo", "aleatorio"}};
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(msgs::escolher_linhas(duas, 1, rng).second, 0);
  // Never the same line twice in a row, and every line comes up.
  const json cinco = {{"linhas", json::array({"0", "1", "2", "3", "4"})}, {"modo", "aleatorio"}};
  int ultima = -1;
  std::set<int> vistas;
  for (int i = 0; i < 200; ++i) {
    const auto [l, idx] = msgs::escolher_linhas(cinco, ultima, rng);
    ASSERT_NE(idx, ultima);
    EXPECT_EQ(l, std::vector<std::string>{std::to_string(idx)});
    vistas.insert(idx);
    ultima = idx;
  }
  EXPECT_EQ(vistas.size(), 5u);
  // Any other mode: every line, a copy, index 0.
  json todas = {{"linhas", json::array({"a", "b"})}, {"modo", "xyz"}};
  auto [l, i] = msgs::escolher_linhas(todas, 1, rng);
  EXPECT_EQ(l, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(i, 0);
}

TEST(AgendaSB, Contagem) {
  msgs::Agenda ag;
  const json m10 = msgs::normalizar(base({{"id", "m00000a"}, {"intervalo_min", 10}}));
  json m0 = msgs::normalizar(base({{"id", "m00000b"}, {"primeiro_min", 0}}));
  // Fresh timer.
  const auto& t = ag.de(m10);
  EXPECT_EQ(t.falta, 600);
  EXPECT_EQ(t.enviando, 0);
  EXPECT_EQ(t.falhas, 0);
  EXPECT_EQ(t.ultimo, 0.0);
  EXPECT_EQ(t.ultima_linha, -1);
  EXPECT_TRUE(t.retomar.empty());

  // primeiro_min 0: due at the first running tick, even with dt 0.
  EXPECT_EQ(ag.tick(0, json::array({m0}), true, true), std::vector<std::string>{"m00000b"});
  // dt 30 counts 5; a negative dt counts 0; NaN counts 0.
  ag.tick(30, json::array({m10}), true, true);
  EXPECT_EQ(ag.de(m10).falta, 595);
  ag.tick(-3, json::array({m10}), true, true);
  ag.tick(std::nan(""), json::array({m10}), true, true);
  EXPECT_EQ(ag.de(m10).falta, 595);
  // 600 s of ticks in all: due.
  for (int i = 0; i < 118; ++i) EXPECT_TRUE(ag.tick(5, json::array({m10}), true, true).empty());
  EXPECT_EQ(ag.tick(5, json::array({m10}), true, true), std::vector<std::string>{"m00000a"});
}

TEST(AgendaSB, PausasEOrdem) {
  msgs::Agenda ag;
  json vivo = msgs::normalizar(base({{"id", "m0000c1"}, {"primeiro_min", 1}}));
  json desligada = msgs::normalizar(base({{"id", "m0000c2"}, {"primeiro_min", 1}, {"ligado", false}}));
  json livre = msgs::normalizar(base({{"id", "m0000c3"}, {"primeiro_min", 1}, {"so_ao_vivo", false}}));
  const json todas = json::array({vivo, desligada, livre});
  for (int i = 0; i < 10; ++i) ag.tick(5, todas, true, false);  // outside a live
  EXPECT_EQ(ag.de(vivo).falta, 60);
  EXPECT_EQ(ag.de(desligada).falta, 60);
  EXPECT_EQ(ag.de(livre).falta, 10);
  for (int i = 0; i < 10; ++i) ag.tick(5, todas, false, true);  // module off
  EXPECT_EQ(ag.de(livre).falta, 10);
  ag.tick(5, todas, true, true);  // the live begins: resumes from where it stood
  EXPECT_EQ(ag.de(vivo).falta, 55);

  // Most overdue first, equal times by id.
  msgs::Agenda b;
  json x = base({{"id", "m0000a2"}, {"primeiro_min", 0}, {"so_ao_vivo", false}});
  json y = base({{"id", "m0000a1"}, {"primeiro_min", 0}, {"so_ao_vivo", false}});
  json z = base({{"id", "m0000a3"}, {"primeiro_min", 0}, {"so_ao_vivo", false}});
  b.de(msgs::normalizar(x)).falta = -1.0;
  b.de(msgs::normalizar(y)).falta = -1.0;
  b.de(msgs::normalizar(z)).falta = -3.0;
  const json lista = json::array({msgs::normalizar(x), msgs::normalizar(y), msgs::normalizar(z)});
  EXPECT_EQ(b.tick(0, lista, true, true), (std::vector<std::string>{"m0000a3", "m0000a1", "m0000a2"}));
  // A due message stays due, and stands still while it is being sent.
  b.marcar_envio(lista[2]);
  EXPECT_EQ(b.tick(5, lista, true, true), (std::vector<std::string>{"m0000a1", "m0000a2"}));
  EXPECT_EQ(b.de(lista[2]).falta, -3.0);
}

TEST(AgendaSB, ResultadosDosEnvios) {
  msgs::Agenda ag;
  const json m = msgs::normalizar(base({{"id", "m0000d1"}, {"intervalo_min", 15}}));
  // fail x4 then ok: 60, 60, the interval, the interval, the interval; failures 1, 2, 3, 4, 0.
  const std::vector<std::pair<bool, std::pair<double, int>>> passos = {
      {false, {60, 1}}, {false, {60, 2}}, {false, {900, 3}}, {false, {900, 4}}, {true, {900, 0}}};
  for (const auto& [ok, esperado] : passos) {
    ag.marcar_envio(m);
    ag.terminou(m, ok, 1234.5);
    EXPECT_EQ(ag.de(m).falta, esperado.first);
    EXPECT_EQ(ag.de(m).falhas, esperado.second);
    EXPECT_EQ(ag.de(m).enviando, 0);
  }
  EXPECT_EQ(ag.de(m).ultimo, 1234.5);
  // A manual send: a failure changes nothing; a success only the time of the last send.
  ag.de(m).falta = 42;
  ag.terminou(m, false, 2000, false);
  EXPECT_EQ(ag.de(m).falta, 42);
  EXPECT_EQ(ag.de(m).falhas, 0);
  ag.terminou(m, true, 3000, false);
  EXPECT_EQ(ag.de(m).falta, 42);
  EXPECT_EQ(ag.de(m).ultimo, 3000);
  EXPECT_EQ(ag.de(m).enviando, 0);  // never below zero

  // Interval of one minute: a third failure and a success both give 60.
  const json um = msgs::normalizar(base({{"id", "m0000d2"}, {"intervalo_min", 1}}));
  for (int i = 0; i < 3; ++i) ag.terminou(um, false, 0);
  EXPECT_EQ(ag.de(um).falta, 60);
  ag.terminou(um, true, 0);
  EXPECT_EQ(ag.de(um).falta, 60);

  // proxima_em cuts toward zero and never goes below zero.
  ag.de(m).falta = 59.7;
  EXPECT_EQ(ag.proxima_em(m), 59);
  ag.de(m).falta = -3.2;
  EXPECT_EQ(ag.proxima_em(m), 0);
  // reiniciar: first delay and no failures, primeiro_min when set.
  json com_primeiro = m;
  com_primeiro["primeiro_min"] = 2;
  ag.de(m).falhas = 3;
  ag.reiniciar(com_primeiro);
  EXPECT_EQ(ag.de(m).falta, 120);
  EXPECT_EQ(ag.de(m).falhas, 0);
  ag.esquecer("m0000d1");
  ag.esquecer("nenhum");
  EXPECT_EQ(ag.rt.count("m0000d1"), 0u);
  ag.limpar(json::array({um}));
  EXPECT_EQ(ag.rt.size(), 1u);
}
