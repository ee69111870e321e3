// Reading a game crash file and registering it: the crash moment as the Python strptime of the
// "Time:" line gives it, the description and block rules, the bound on what is read, and the entry
// with its suspect, counter, report and problems file.
#include "principal/diagnostico/crash_mc.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "pares/jogo_pasta.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/diario/pedidos.hpp"
#include "principal/mc/pedidos.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/apoio_diario.hpp"

namespace {

using namespace principal;
using json = nlohmann::ordered_json;

// Checks how a game crash goes from a file on disk to an entry in the diary, in three stages.
// _mc_data_crash is compared with a table of expected moments; _mc_resumo_crash reads files
// written into a fake game folder; _mc_registrar_crash gets a hand-made summary plus requests
// placed at chosen distances from the crash, and is judged by the diary text, the counter, the
// report hook and the problems file. The last stage shares MCV, the request list and the diary
// between cases, so these are reset before each one. The vocabulary built here uses each id as its
// own name.
std::shared_ptr<const Dicionario> com_blocos(std::initializer_list<const char*> ids) {
  auto d = std::make_shared<Dicionario>();
  for (const char* id : ids) d->names.inserir(id, id);
  return d;
}

// A case whose expected moment is null is a text the parser must refuse: it then has to return the
// fallback it was given, here -1.0. The comparison is exact, with no tolerance.
TEST(DataDoCrash, IgualAoStrptimeDoPythonEmTresFusos) {
#ifdef _WIN32
  GTEST_SKIP() << "os fusos do oráculo são nomes do banco de fusos (TZ), que o Windows não lê";
#else
  std::ifstream f(std::string(VANTIRO_TESTES_FIXTURES) + "/crash_mc/datas.json");
  const json casos = json::parse(f);
  // Keeps a nearly empty table from letting the loop pass without testing much.
  ASSERT_GT(casos.size(), 100u);
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
  // pointer only tells whether TZ was set at all.
  const char* antes = std::getenv("TZ");
  const std::string tz_antes = antes ? antes : "";
  for (const auto& c : casos) {
    setenv("TZ", c["tz"].get<std::string>().c_str(), 1);
    // The C library takes up a changed TZ here; without it a conversion could still use the
    // previous case's zone.
    tzset();
    const std::string texto = c["texto"];
    const double esperado = c["momento"].is_null() ? -1.0 : c["momento"].get<double>();
    EXPECT_EQ(_mc_data_crash(texto, -1.0), esperado) << c["tz"] << " " << nlohmann::json(texto).dump();
  }
  // An unset TZ is removed again rather than set to an empty text: unset means the system's zone,
  // while empty usually means UTC. Later tests in the same process depend on this.
  if (antes)
    setenv("TZ", tz_antes.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
#endif
}

// Writes the text as a crash file in the fake game folder, with a fixed file time of 1710000000,
// and reads it back. That time only shows in the result when the text has no usable "Time:" line.
struct LeituraDoCrash : teste::AmbienteDiario {
  pares::JogoPasta jogo;
  LeituraCrash ler(const std::string& nome, const std::string& texto,
                   std::shared_ptr<const Dicionario> d = com_blocos({"hopper", "chest", "stone", "redstone_wire"})) {
    auto p = jogo.crash(nome, texto, 1710000000.0);
    return _mc_resumo_crash(std::move(d), p.string());
  }
};

// One report carries the cases for both block lists. blocos needs an id in the vocabulary,
// anywhere in the text; foco needs "Block" close before the id on the same line and ignores the
// vocabulary. So zombie is only in foco, while stone and chest are only in blocos.
TEST_F(LeituraDoCrash, DescricaoBlocosEMomento) {
  const std::string texto =
      "---- Minecraft Crash Report ----\n"
      "Time: 2024-03-09 21:03:05\n"
      "Description: Ticking block entity\n"
      "\n"
      "java.lang.NullPointerException: x\n"
      "\tat minecraft:stone minecraft:stone minecraft:zombie minecraft:\n"
      "-- Block entity being ticked --\n"
      "\tBlock: Block{minecraft:redstone_wire}[power=0]\n"
      "\tBlock entity: minecraft:hopper minecraft:hopper\n"
      "Block" + std::string(81, 'x') + "minecraft:chest\n"
      "Block and then\nminecraft:chest\n"
      "Block near minecraft:zombie\n";
  LeituraCrash l = ler("crash-2024-03-09_21.03.05-server.txt", texto);
  // Stops here when the read failed, since the lines below dereference info.
  ASSERT_TRUE(l.info) << l.falha;
  EXPECT_EQ(l.falha, "");
  // "Time:" has whole seconds, so the moment is set to the end of that second: 21:03:05 UTC is
  // 1710018185, plus 0.999.
  EXPECT_DOUBLE_EQ(l.quando, 1710018185.0 + 0.999);  // UTC
  EXPECT_EQ(l.info->desc, "Ticking block entity | java.lang.NullPointerException: x");
  // Known ids once each, in text order; "minecraft:" with nothing after it is no id.
  EXPECT_EQ(l.info->blocos, (std::vector<std::string>{"stone", "redstone_wire", "hopper", "chest"}));
  // Shortly after "Block" on the same line, known or not; 81 characters away is too far.
  EXPECT_EQ(l.info->foco, (std::vector<std::string>{"redstone_wire", "hopper", "zombie"}));
  // The final line break does not add an empty fourteenth line.
  EXPECT_EQ(l.info->linhas.size(), 13u);
  EXPECT_EQ(l.info->linhas[1], "Time: 2024-03-09 21:03:05");
  EXPECT_EQ(l.info->path, (jogo.raiz() / "crash-reports" / "crash-2024-03-09_21.03.05-server.txt").string());
  // Without the vocabulary no block is known; the rest is the same.
  LeituraCrash sem = ler("b.txt", texto, nullptr);
  ASSERT_TRUE(sem.info);
  EXPECT_TRUE(sem.info->blocos.empty());
  EXPECT_EQ(sem.info->foco.size(), 3u);
}

// The description is the text after the first colon, trimmed, then " | " and the next line that is
// not blank. The search ahead is short: after five blank lines "longe" is not reached, and the
// separator stays with nothing behind it. "Description:" must open its line and lie within the
// first 60; with 60 empty lines before it, it is the 61st and is not found.
TEST_F(LeituraDoCrash, RegrasDaDescricao) {
  // For a name like hs_err_pid1234.log the description is a whole line holding a known fatal mark,
  // or "queda da JVM" when there is none. The same mark in crash.txt is ignored, because the
  // file's name chooses the rule.
  struct Caso {
    const char* nome;
    std::string arquivo, texto, desc;
  } casos[] = {
      {"cinco linhas em branco", "a.txt", "Description: Falhou\n\n \n\t\n\n\nlonge\n", "Falhou | "},
      {"sem linha seguinte", "a.txt", "Description:   x  ", "x | "},
      {"só na linha 60", "a.txt", std::string(60, '\n') + "Description: tarde\nmais\n", ""},
      {"não no começo da linha", "a.txt", " Description: x\nDescription: y\nz\n", "y | z"},
      {"dois pontos só o primeiro", "a.txt", "Description: a: b\nc\n", "a: b | c"},
      {"fatal da JVM", "hs_err_pid1234.log", "#\n#  EXCEPTION_ACCESS_VIOLATION at pc=0x0, pid=1234\n# SIGSEGV\n",
       "#  EXCEPTION_ACCESS_VIOLATION at pc=0x0, pid=1234"},
      {"fatal da JVM sem marca", "hs_err_pid1.log", "# nada\n", "queda da JVM"},
      {"regra da JVM só no nome", "crash.txt", "# SIGSEGV\n", ""},
  };
  for (const auto& c : casos) {
    LeituraCrash l = ler(c.arquivo, c.texto);
    ASSERT_TRUE(l.info) << c.nome;
    EXPECT_EQ(l.info->desc, c.desc) << c.nome;
  }
}

TEST_F(LeituraDoCrash, SoOInicioDoArquivoEFalhaDeLeitura) {
  // A multi-byte character cut by the bound becomes one replacement character at the end.
  std::string grande = "Description: d\nx\n" + std::string(MAX_CRASH_LIDO - 18, 'a') + "\xc3\xa7" + "\nfim\n";
  // The first two lines take 17 bytes and the letters MAX_CRASH_LIDO - 18, so the first byte of
  // "ç" is the last one read and its second falls outside. "fim" is never reached, which leaves
  // three lines.
  LeituraCrash l = ler("grande.txt", grande);
  ASSERT_TRUE(l.info);
  EXPECT_EQ(l.info->linhas.size(), 3u);
  // The last four bytes are one "a" and the three bytes of U+FFFD.
  EXPECT_EQ(l.info->linhas.back().substr(l.info->linhas.back().size() - 4), "a\xef\xbf\xbd");
  // No "Time:": the file's time plus 0.999.
  EXPECT_DOUBLE_EQ(l.quando, 1710000000.999);
  // For a file that cannot be read there is no info, falha names the path, and the moment falls
  // back to the current time.
  const std::string falta = (jogo.raiz() / "crash-reports" / "nao-existe.txt").string();
  LeituraCrash f = _mc_resumo_crash(nullptr, falta);
  EXPECT_FALSE(f.info);
  EXPECT_EQ(f.falha.rfind("não consegui ler " + falta + ": ", 0), 0u) << f.falha;
  EXPECT_EQ(f.quando, agora);
#ifndef _WIN32
  // A pipe named like a report is never opened (it would never end); Windows has none in folders.
  const std::string cano = (jogo.raiz() / "crash-reports" / "cano.txt").string();
  ASSERT_EQ(mkfifo(cano.c_str(), 0600), 0);
  LeituraCrash c = _mc_resumo_crash(nullptr, cano);
  EXPECT_FALSE(c.info);
  EXPECT_EQ(c.falha.rfind("não consegui ler " + cano + ": ", 0), 0u) << c.falha;
#endif
}

// Plugs in a report hook that keeps the description, the number of lines and the flag for a crash
// of an earlier run. The hook captures this, so TearDown unplugs it before the fixture is gone.
struct RegistroDoCrash : teste::AmbienteDiario {
  std::vector<std::tuple<std::string, std::size_t, bool>> relatos;
  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    MCV().zerar();
    ped_limpar();
    relatos_crash_minecraft.ligar([this](const std::string& d, const std::vector<std::string>& l, bool a) {
      relatos.emplace_back(d, l.size(), a);
      return true;
    });
  }
  void TearDown() override {
    relatos_crash_minecraft.desligar();
    MCV().zerar();
    ped_limpar();
    teste::AmbienteDiario::TearDown();
  }
  // A request of `tipo` that started `antes` s before `t` and, when given, ended `fim` s before it.
  PedidoPtr pedido(const char* tipo, const char* nome, const char* bid, double t, double antes,
                   std::optional<double> fim = {}, std::optional<long long> ev = 7) {
    // ped_ini opens a real request; its start is then moved into the past on both clocks, with m0
    // derived from t0 so that the two agree.
    auto p = ped_ini(tipo, nome, bid, "viewer1");
    p->t0 = t - antes;
    p->m0 = nucleo::no_monotonico(p->t0);
    if (fim) {
      // The request is closed the normal way first and its end moved afterwards, so the chosen end
      // is the one that stays.
      ped_fim(p, true);
      p->t1 = t - *fim;
      p->m1 = nucleo::no_monotonico(*p->t1);
    }
    p->ev = ev;
    return p;
  }
  // The path uses Windows separators on every system, and the entry must still show just the file
  // name. Each line is over 250 characters long, to go past the 200 the diary keeps.
  ResumoCrash resumo(std::size_t n_linhas = 3) {
    ResumoCrash r;
    r.desc = "Ticking block entity | java.lang.NullPointerException: x";
    r.foco = {"hopper"};
    r.blocos = {"hopper", "chest"};
    r.path = "C:\\jogo\\crash-reports\\crash-2024-03-09_21.03.05-server.txt";
    for (std::size_t i = 0; i < n_linhas; ++i) r.linhas.push_back("linha " + std::to_string(i) + " " + std::string(250, 'r'));
    return r;
  }
  // Held in an optional so that novo() can end one capture and start another in the middle of a
  // test.
  std::optional<apoio::CapturaDiario> cap{std::in_place};
  // The diary entries since the last novo().
  std::string entrada() { return cap->texto(); }
  // The reset also takes the counters back to zero, so EST counts from the last novo(), while
  // relatos, which belongs to the fixture, keeps growing.
  void novo() {
    limpar();
    cap.emplace();
  }
};

// The suspect is sought around a reference moment: the crash, or the moment the mod stopped
// answering if that is near enough. 30 s before the crash is used, 95 s is not. With the reference
// at t - 30, a request begun at t - 31 reads "1.0s antes".
TEST_F(RegistroDoCrash, SuspeitoPeloInstanteDeReferencia) {
  struct Caso {
    const char* nome;
    std::optional<double> fora;  // relative to the crash moment
    // Receives the crash moment, so that each case places its requests by their distance from it.
    std::function<void(RegistroDoCrash&, double t)> montar;
    std::vector<std::string> tem, nao_tem;
    const char* linha = nullptr;  // the checks only inside the entry's line that begins so
  } casos[] = {
      {"rodando no instante", {}, [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Funil", "hopper", t, 2.4); },
       {"SUSPEITO PRINCIPAL: bloco 'Funil' [hopper] pedido por viewer1 (#7): começou 2.4s antes e estava RODANDO "
        "nesse instante. Se o crash se repetir com esse bloco, bloqueie-o (blocos_proibidos no config.json) ou me "
        "mande este arquivo."},
       {"parou de responder"}},
      {"o mod parou 30 s antes: a referência é essa",
       -30.0,
       [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Funil", "hopper", t - 30, 1.0); },
       {"o mod do TikFinity parou de responder às ", "(usei esse instante para achar o suspeito)",
        "começou 1.0s antes e estava RODANDO"},
       {}},
      {"95 s longe: a referência é o crash", -95.0,
       [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Funil", "hopper", t, 3.0); },
       {"começou 3.0s antes e estava RODANDO"}, {"parou de responder"}},
      {"começou 0.8 s depois", {}, [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Pedra", "stone", t, -0.8); },
       {"bloco 'Pedra' [stone] pedido por viewer1 (#7): começou -0.8s antes e estava RODANDO"}, {}},
      {"terminou 0.4 s antes conta como rodando", {},
       [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Pedra", "stone", t, 2.0, 0.4); },
       {"começou 2.0s antes e estava RODANDO nesse instante"}, {}},
      {"terminou 5 s antes", {}, [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Pedra", "stone", t, 9.0, 5.0); },
       {"começou 9.0s antes e tinha terminado 5.0s antes."}, {}},
      {"dois rodando: o mais novo", {},
       [](RegistroDoCrash& r, double t) {
         // Pedra began 5 s before the crash and Terra 6 s, yet Terra is expected: among running
         // requests the last one registered wins, not the one with the latest start.
         r.pedido("BLOCO", "Pedra", "stone", t, 5.0);
         r.pedido("BLOCO", "Terra", "dirt", t, 6.0);
       },
       {"bloco 'Terra' [dirt]"}, {"SUSPEITO PRINCIPAL: bloco 'Pedra'"}},
      {"181 s antes e sem fim não é candidato", {},
       [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Pedra", "stone", t, 181.0); },
       {"nenhum pedido de bloco nos 3 minutos antes do crash: provavelmente não foi culpa de um bloco pedido."},
       {"SUSPEITO"}},
      {"fora de um evento", {},
       [](RegistroDoCrash& r, double t) { r.pedido("BLOCO", "Pedra", "stone", t, 1.0, {}, std::nullopt); },
       {"pedido por viewer1: começou 1.0s antes"}, {"(#"}},
      {"ações: 91 s fora, só as três últimas", {},
       [](RegistroDoCrash& r, double t) {
         // Velha is left out by its age of 91 s. The other five have equal times, so only the
         // order of registration decides that A3, A4 and A5 are the three shown.
         r.pedido("ACAO", "Velha", "", t, 91.0, 80.0);
         for (const char* n : {"A1", "A2", "A3", "A4", "A5"}) r.pedido("ACAO", n, "", t, 10.0, 5.0);
       },
       {"ação por presente rodando/recente: ACAO 'A3'", "; ACAO 'A4'", "; ACAO 'A5'"},
       {"ACAO 'A2'", "ACAO 'Velha'"},
       "      ação por presente rodando/recente: "},
  };
  for (const auto& c : casos) {
    // Without these resets a request or an mod-stopped moment of the previous case could supply
    // this one's suspect.
    MCV().zerar();
    ped_limpar();
    novo();
    const double t = agora - 10;
    // Turns a wall-clock moment into a monotonic one: t is agora - 10, so with fora at -30 the
    // value is mono - 40.
    if (c.fora) MCV().por(&DadosMCV::fora_desde, std::optional<double>(t - agora + mono + *c.fora));  // watch's clock
    c.montar(*this, t);
    _mc_registrar_crash(resumo(), t);
    std::string e = entrada();
    EXPECT_NE(e.find("!! CRASH-MC    O MINECRAFT CRASHOU às " + _hh(t) +
                     " | arquivo: crash-2024-03-09_21.03.05-server.txt\n      descrição: Ticking block entity"),
              std::string::npos)
        << c.nome << "\n" << e;
    // Names of actions may also appear elsewhere in the entry, so the absence of 'A2' can only be
    // checked inside this one line. The 6 is the width of its indent.
    if (c.linha) {
      const auto i = e.find(c.linha);
      ASSERT_NE(i, std::string::npos) << c.nome << "\n" << e;
      e = e.substr(i + 6, e.find('\n', i) - i - 6);
    }
    for (const auto& s : c.tem) EXPECT_NE(e.find(s), std::string::npos) << c.nome << ": " << s << "\n" << e;
    for (const auto& s : c.nao_tem) EXPECT_EQ(e.find(s), std::string::npos) << c.nome << ": " << s << "\n" << e;
  }
}

TEST_F(RegistroDoCrash, EntradaRelatoContadorEProblemas) {
  // 25 log lines, numbered 0 to 24, with seconds from 10 to 34.
  MCV().mudar([](DadosMCV& d) {
    for (int i = 0; i < 25; ++i) d.ultimas.push_back("[10:00:" + std::to_string(10 + i) + "] linha " + std::to_string(i));
  });
  const double t = agora - 1;
  _mc_registrar_crash(resumo(300), t);
  const std::string e = entrada();
  EXPECT_NE(e.find("      blocos/entidades de bloco citados no ponto do erro: hopper\n"
                   "      blocos que aparecem no relatório: hopper, chest\n"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("      últimas linhas do latest.log antes do crash:\n         [10:00:15] linha 5\n"), std::string::npos);
  // The line break in the search matters: the report has its own "linha 4", but that one goes on
  // with a space and letters.
  EXPECT_EQ(e.find("linha 4\n"), std::string::npos);
  // The report's first 90 lines, each cut to 200 characters.
  EXPECT_NE(e.find("--- início do relatório (crash-2024-03-09_21.03.05-server.txt) ---"), std::string::npos);
  // "linha 89 " has 9 characters, so 191 letters fill the 200. Counting from 0, it is the 90th
  // line.
  EXPECT_NE(e.find("   linha 89 " + std::string(191, 'r') + "\n"), std::string::npos);
  EXPECT_EQ(e.find("linha 90 "), std::string::npos);
  EXPECT_EQ(EST.ler("mc_crash"), 1);
  ASSERT_EQ(relatos.size(), 1u);
  EXPECT_EQ(std::get<0>(relatos[0]), "Ticking block entity | java.lang.NullPointerException: x");
  // The hook gets all 300 lines; the bound of 90 holds for the diary only.
  EXPECT_EQ(std::get<1>(relatos[0]), 300u);
  EXPECT_FALSE(std::get<2>(relatos[0]));
  // The problems file at once: the lines before the report head, the head and 40 report lines.
  const std::string p = apoio::ler_texto(PROBLEMAS_PATH);
  EXPECT_NE(p.find("== CRASHES DO MINECRAFT =="), std::string::npos) << p;
  // In the problems file the heading loses its "!!" and the time comes first.
  EXPECT_NE(p.find(_hh(t) + " CRASH-MC\nO MINECRAFT CRASHOU"), std::string::npos) << p;
  ASSERT_EQ(problemas_crash().size(), 1u);
  const std::string bloco = problemas_crash()[0];
  EXPECT_EQ(bloco.rfind(_hh(t) + " CRASH-MC\nO MINECRAFT CRASHOU", 0), 0u) << bloco;
  EXPECT_NE(bloco.find("--- início do relatório"), std::string::npos);
  EXPECT_EQ(bloco.substr(bloco.rfind('\n') + 1), "   linha 39 " + std::string(191, 'r'));
  // A failing report queue changes nothing else.
  relatos_crash_minecraft.ligar([](const std::string&, const std::vector<std::string>&, bool) -> bool {
    // The exception must stay inside the registration: the counter and the problems list still go
    // from 1 to 2.
    throw std::runtime_error("fila quebrada");
  });
  _mc_registrar_crash(resumo(), t);
  EXPECT_EQ(EST.ler("mc_crash"), 2);
  EXPECT_EQ(problemas_crash().size(), 2u);
}

// With the third argument true the crash belongs to an earlier run, so this run's requests say
// nothing about it. Evidence can only come from prev_pedidos, and when that is missing the entry
// says that the old diary shows no request.
TEST_F(RegistroDoCrash, CrashDeUmaVezAnterior) {
  const double t = agora - 3600;
  pedido("BLOCO", "Pedra", "stone", agora, 1.0);  // of this run: never in such an entry
  ResumoCrash r = resumo();
  _mc_registrar_crash(r, t, true);
  std::string e = entrada();
  EXPECT_NE(e.find("!! CRASH-ANTERIOR CRASH DO MINECRAFT de uma vez anterior às " + _hh(t)), std::string::npos) << e;
  EXPECT_NE(e.find("(este crash é de antes de eu abrir; o registro daquela vez está em: não existe)\n"
                   "      o registro daquela vez não mostra nenhum pedido de bloco/ação nos 4 minutos antes do crash.\n"
                   "      --- início do relatório"),
            std::string::npos)
      << e;
  EXPECT_EQ(e.find("Pedra"), std::string::npos);
  EXPECT_EQ(e.find("pedidos de bloco / ações nos"), std::string::npos);
  novo();
  // The lines are in time order, and the entry points at the last one, here tnt, as the suspect.
  r.prev_pedidos = std::vector<std::string>{"20:00:01.000    EXECUTANDO: stone", "20:00:02.000    EXECUTANDO: tnt"};
  _mc_registrar_crash(r, t, true);
  e = entrada();
  EXPECT_NE(e.find("o que o registro DAQUELA vez mostra pouco antes do crash (último = mais provável):\n"
                   "         20:00:01.000    EXECUTANDO: stone\n         20:00:02.000    EXECUTANDO: tnt\n"
                   "      SUSPEITO: o último 'EXECUTANDO' acima."),
            std::string::npos)
      << e;
  EXPECT_EQ(EST.ler("mc_crash"), 1);  // counted again after the diary's reset
  // Both crashes reached the hook with the flag set, although the counter above was reset between
  // them.
  ASSERT_EQ(relatos.size(), 2u);
  EXPECT_TRUE(std::get<2>(relatos[0]));
  EXPECT_TRUE(std::get<2>(relatos[1]));
}

}  // namespace
