// The program search over fake sources (which source decides, what each ficha holds, when the scan
// runs), and the background search on a scripted search and a manual wall clock: one search at a
// time, the least age, failures, the day rule of the memory file and its bytes against Python's.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "programa/auxiliar.hpp"
#include "programa/pc/programas_pc.hpp"
#include "programa/pc/apoio_pc.hpp"

namespace busca_programas_teste {

namespace fs = std::filesystem;
namespace pp = programa::programas_pc;
using json = nlohmann::ordered_json;

const pp::Ficha NAO_ACHADO{};
const pp::Ficha ABERTO_SEM_CAMINHO{true, "", "", true, "aberto"};

pp::Ficha ficha(const pp::Resultado& r, const char* id) {
  const pp::Ficha* f = pp::ficha_de(r, id);
  if (!f) throw std::runtime_error(std::string("sem ficha ") + id);
  return *f;
}

pp::OpcoesProcura fontes(std::vector<pp::EntradaAberta> abertos, std::vector<pp::Instalado> instalados) {
  pp::OpcoesProcura op;
  op.abertos = [abertos] { return abertos; };
  op.registro = [instalados] { return instalados; };
  op.raizes = std::vector<pp::Raiz>{};
  op.ler_versao = [](const std::string&) { return std::string(); };
  return op;
}

TEST(ProcuraProgramas, ProcessosAbertosDecidemPrimeiro) {
  auto r = pp::procurar(fontes({}, {}));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].first, "sb");
  EXPECT_EQ(r[1].first, "tf");
  EXPECT_EQ(r[0].second, NAO_ACHADO);
  EXPECT_EQ(r[1].second, NAO_ACHADO);

  // Running without a path: the running form, though the list would give a folder and a version.
  // Running with a path: its folder, and the version from the executable, else from the names.
  auto op = fontes({{"STREAMER.BOT.EXE", ""},
                    {"tikfinity.exe", "C:\\TF\\TikFinity 1.4.0\\tikfinity.exe"},
                    {"tikfinity.exe", "C:\\Outra\\tikfinity.exe"}},
                   {{"Streamer.bot", "0.2.5", "C:\\SB"}});
  r = pp::procurar(op);
  EXPECT_EQ(ficha(r, "sb"), ABERTO_SEM_CAMINHO);
  EXPECT_EQ(ficha(r, "tf"), (pp::Ficha{true, "1.4.0", "C:\\TF\\TikFinity 1.4.0", true, "aberto"}));
  op.ler_versao = [](const std::string& c) { return c.find("TikFinity 1.4.0") != std::string::npos ? "2.0.1" : ""; };
  EXPECT_EQ(ficha(pp::procurar(op), "tf").versao, "2.0.1");
}

TEST(ProcuraProgramas, ListaDeInstalados) {
  apoio::PastaTemporaria t;
  const fs::path vazia = t.caminho() / "Vazia", com = t.caminho() / "Streamer.bot 0.1.9";
  fs::create_directories(vazia);
  teste::escrever(com / "Streamer.bot.exe", "MZ");
  struct Caso {
    std::vector<pp::Instalado> lista;
    pp::Ficha sb, tf;
  };
  const Caso casos[] = {
      // No folder: the list's version, cleaned.
      {{{"Meu STREAMER.BOT Portátil", "v1.2.3 beta", ""}}, {true, "1.2.3", "", false, "instalado"}, NAO_ACHADO},
      {{{"Streamer.bot", "abc", ""}}, {true, "", "", false, "instalado"}, NAO_ACHADO},
      // A folder without the executable: the folder exactly as the list gives it.
      {{{"Streamer.bot", "0.2", vazia.string() + "/"}},
       {true, "0.2", vazia.string() + "/", false, "instalado"},
       NAO_ACHADO},
      {{{"Streamer.bot", "", "C:\\Nao\\Existe"}}, {true, "", "C:\\Nao\\Existe", false, "instalado"}, NAO_ACHADO},
      // The executable in the folder: its folder, the version from its names before the list's.
      {{{"Streamer.bot", "9.9", com.string()}}, {true, "0.1.9", com.string(), false, "instalado"}, NAO_ACHADO},
      // "Streamer bot" is not the word; the first matching entry decides; one entry for both.
      {{{"Streamer bot", "1.0", ""}, {"TikFinity Desktop", "1.4.0.0", ""}, {"TikFinity", "2.0", ""}},
       NAO_ACHADO,
       {true, "1.4.0", "", false, "instalado"}},
      {{{"Pacote Streamer.bot + TikFinity", "3.1", ""}},
       {true, "3.1", "", false, "instalado"},
       {true, "3.1", "", false, "instalado"}},
  };
  for (const auto& c : casos) {
    const auto r = pp::procurar(fontes({}, c.lista));
    EXPECT_EQ(ficha(r, "sb"), c.sb) << c.lista[0].nome;
    EXPECT_EQ(ficha(r, "tf"), c.tf) << c.lista[0].nome;
  }
}

TEST(ProcuraProgramas, VarreduraSoParaOQueFalta) {
  apoio::PastaTemporaria t;
  const fs::path raiz = fs::canonical(t.caminho());
  teste::escrever(raiz / "Downloads" / "Streamer.bot-0.2.5" / "Streamer.bot.exe", "MZ");
  teste::escrever(raiz / "Downloads" / "TikFinity" / "tikfinity.exe", "MZ");

  // Both found by the first two sources: no scan (the clock is read once, for the deadline).
  int leituras = 0;
  auto op = fontes({{"streamer.bot.exe", ""}}, {{"TikFinity", "1.0", ""}});
  op.raizes.reset();
  op.relogio = [&] { return ++leituras, 0.0; };
  pp::procurar(op);
  EXPECT_EQ(leituras, 1);

  // The processes source fails: the list and the scan still run; the scan looks only for tf.
  op = fontes({}, {{"Streamer.bot", "0.3", ""}});
  op.abertos = []() -> std::vector<pp::EntradaAberta> { throw std::runtime_error("sem tasklist"); };
  op.raizes = std::vector<pp::Raiz>{{(raiz / "Downloads").string(), 2}};
  auto r = pp::procurar(op);
  EXPECT_EQ(ficha(r, "sb"), (pp::Ficha{true, "0.3", "", false, "instalado"}));
  EXPECT_EQ(ficha(r, "tf"), (pp::Ficha{true, "", (raiz / "Downloads" / "TikFinity").string(), false, "pasta"}));

  op = fontes({}, {});
  op.raizes = std::vector<pp::Raiz>{{(raiz / "Downloads").string(), 2}};
  r = pp::procurar(op);
  EXPECT_EQ(ficha(r, "sb"),
            (pp::Ficha{true, "0.2.5", (raiz / "Downloads" / "Streamer.bot-0.2.5").string(), false, "pasta"}));

  // One deadline for the whole search: a slow process list leaves the scan no time.
  double agora = 0.0;
  op.relogio = [&] { return agora; };
  op.abertos = [&] {
    agora += 20.0;
    return std::vector<pp::EntradaAberta>{};
  };
  r = pp::procurar(op);
  EXPECT_EQ(ficha(r, "sb"), NAO_ACHADO);
  EXPECT_EQ(ficha(r, "tf"), NAO_ACHADO);
}

// ---- the background search

// A search the test scripts: it records how it was called, may wait for a go, may move the wall
// clock, and answers `resposta` or throws `falha`.
struct Roteiro {
  std::mutex m;
  std::condition_variable cv;
  bool liberado = true;
  std::vector<std::optional<std::vector<pp::Raiz>>> chamadas;
  pp::Resultado resposta;
  std::optional<std::string> falha;
  double demora = 0.0;
  double passo = 0.0;  // the computer's clock set this far during the search
  std::shared_ptr<nucleo::RelogioManual> relogio;

  pp::FuncaoBusca funcao() {
    return [this](const std::optional<std::vector<pp::Raiz>>& raizes) {
      std::unique_lock g(m);
      chamadas.push_back(raizes);
      cv.wait(g, [this] { return liberado; });
      if (demora > 0) relogio->avancar(demora);
      if (passo != 0) relogio->acertar_parede(passo);
      if (falha) throw std::runtime_error(*falha);
      return resposta;
    };
  }
  void liberar() {
    {
      std::lock_guard g(m);
      liberado = true;
    }
    cv.notify_all();
  }
};

constexpr double T0 = 1'700'000'000.0;

struct CenarioBusca : ::testing::Test {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>(T0);
  nucleo::TrocaRelogio troca{relogio};
  Roteiro roteiro;
  apoio::PastaTemporaria t;
  CenarioBusca() { roteiro.relogio = relogio; }
};

TEST_F(CenarioBusca, UmaBuscaPorVezEIdadeMinima) {
  roteiro.liberado = false;
  roteiro.resposta = {{"sb", {true, "0.2.5", "C:\\SB", false, "pasta"}}};
  pp::Busca b(roteiro.funcao());
  EXPECT_EQ(pp::estado_para_painel(&b)["erro"], "nao_iniciou");
  EXPECT_TRUE(b.iniciar(3.0, true));  // before any search ended the least age plays no part
  EXPECT_FALSE(b.iniciar());
  EXPECT_TRUE(b.copia().buscando);
  EXPECT_EQ(pp::estado_para_painel(&b)["erro"], "");
  roteiro.liberar();
  ASSERT_TRUE(b.esperar(30));
  pp::EstadoBusca e = b.copia();
  EXPECT_TRUE(e.pronto);
  EXPECT_FALSE(e.buscando);
  EXPECT_EQ(e.ts, T0);
  EXPECT_EQ(e.erro, "");
  EXPECT_EQ(ficha(e.fichas, "sb"), (pp::Ficha{true, "0.2.5", "C:\\SB", false, "pasta"}));
  EXPECT_EQ(ficha(e.fichas, "tf"), NAO_ACHADO);  // a result without tf keeps tf's ficha

  // The panel's view: no folder anywhere.
  const json painel = pp::estado_para_painel(&b);
  EXPECT_EQ(painel.dump(), R"({"pronto":true,"buscando":false,"ts":1700000000.0,"dur":0.0,"erro":"",)"
                           R"("sb":{"achado":true,"versao":"0.2.5","rodando":false,"como":"pasta"},)"
                           R"("tf":{"achado":false,"versao":"","rodando":false,"como":""}})");
  EXPECT_EQ(pp::estado_para_painel(nullptr), (json{{"pronto", true}, {"buscando", false}, {"erro", "indisponivel"}}));

  relogio->avancar(2.0);
  EXPECT_FALSE(b.iniciar(3.0, true));
  relogio->avancar(1.0);  // exactly 3 s: accepted
  EXPECT_TRUE(b.iniciar(3.0, true));
  ASSERT_TRUE(b.esperar(30));
  // A replacement search without a memory file is called bare.
  ASSERT_EQ(roteiro.chamadas.size(), 2u);
  EXPECT_FALSE(roteiro.chamadas[0].has_value());
  EXPECT_FALSE(roteiro.chamadas[1].has_value());
  // The least age follows time as it passes, whatever the computer's clock is set to meanwhile.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    relogio->acertar_parede(passo);
    relogio->avancar(1.0);
    EXPECT_FALSE(b.iniciar(3.0, true));
    relogio->avancar(2.0);
    EXPECT_TRUE(b.iniciar(3.0, true));
    ASSERT_TRUE(b.esperar(30));
  }
}

TEST_F(CenarioBusca, FalhaGuardaAsFichasEDuracao) {
  roteiro.resposta = {{"sb", {true, "1.0", "C:\\SB", true, "aberto"}}, {"tf", NAO_ACHADO}};
  roteiro.demora = 12.34;
  pp::Busca b(roteiro.funcao());
  ASSERT_TRUE(b.iniciar());
  ASSERT_TRUE(b.esperar(30));
  EXPECT_EQ(b.copia().dur, 12.3);
  EXPECT_EQ(b.copia().ts, T0 + 12.34);
  // The computer's clock set during a search changes no duration shown; the end is still named by it.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    roteiro.passo = passo;
    const double fim = relogio->parede() + 12.34 + passo;
    ASSERT_TRUE(b.iniciar());
    ASSERT_TRUE(b.esperar(30));
    EXPECT_EQ(b.copia().dur, 12.3);
    EXPECT_EQ(b.copia().ts, fim);
  }
  roteiro.passo = 0;

  roteiro.falha = std::string(300, 'x') + "ção";
  roteiro.demora = 0.5;
  ASSERT_TRUE(b.iniciar());
  ASSERT_TRUE(b.esperar(30));
  const pp::EstadoBusca e = b.copia();
  EXPECT_EQ(e.erro, std::string(120, 'x'));  // the reason alone on screen, no type name
  EXPECT_TRUE(e.pronto);
  EXPECT_FALSE(e.buscando);
  EXPECT_EQ(e.dur, 0.5);
  EXPECT_EQ(ficha(e.fichas, "sb"), (pp::Ficha{true, "1.0", "C:\\SB", true, "aberto"}));
}

// ---- the memory file

struct Memoria {
  fs::path arquivo;
  fs::path sb, tf, vazia;
  explicit Memoria(const fs::path& raiz)
      : arquivo(raiz / "programas_pc.json"), sb(raiz / "SB"), tf(raiz / "TF"), vazia(raiz / "Vazia") {
    teste::escrever(sb / "Streamer.bot.exe", "MZ");
    teste::escrever(tf / "TikFinity.exe", "MZ");
    fs::create_directories(vazia);
  }
  json ler() const { return nucleo::ler_json(teste::ler(arquivo)); }
};

pp::Ficha na_pasta(const fs::path& p) { return {true, "", p.string(), false, "pasta"}; }

TEST_F(CenarioBusca, RegraDoDiaNaMemoria) {
  Memoria m(t.caminho());
  const double hora = 3600, dia = 86400;
  struct Caso {
    const char* nome;
    json memoria;  // null: no file
    bool completo;
    pp::Resultado resposta;
    bool varre;
    pp::Ficha sb, tf;
    json pastas;
    double ts;  // the scan time written
  };
  const json ambas = {{"sb", m.sb.string()}, {"tf", m.tf.string()}};
  const json so_sb = {{"sb", m.sb.string()}, {"tf", m.vazia.string()}};
  const pp::Resultado nada = {{"sb", NAO_ACHADO}, {"tf", NAO_ACHADO}};
  const pp::Ficha sb_aberto{true, "1.0", "C:\\Rodando", true, "aberto"};
  const Caso casos[] = {
      {"10 h, tf ausente: sem varrer",
       {{"pastas", so_sb}, {"ts_varredura", T0 - 10 * hora}},
       false,
       nada,
       false,
       na_pasta(m.sb),
       NAO_ACHADO,
       {{"sb", m.sb.string()}},
       T0 - 10 * hora},
      {"2 dias, os dois lembrados: sem varrer",
       {{"pastas", ambas}, {"ts_varredura", T0 - 2 * dia}},
       false,
       nada,
       false,
       na_pasta(m.sb),
       na_pasta(m.tf),
       {{"sb", m.sb.string()}, {"tf", m.tf.string()}},
       T0 - 2 * dia},
      {"2 dias, tf ausente: varre",
       {{"pastas", so_sb}, {"ts_varredura", T0 - 2 * dia}},
       false,
       nada,
       true,
       na_pasta(m.sb),
       NAO_ACHADO,
       {{"sb", m.sb.string()}},
       T0},
      {"completa com memória nova",
       {{"pastas", ambas}, {"ts_varredura", T0 - hora}},
       true,
       nada,
       true,
       na_pasta(m.sb),
       na_pasta(m.tf),
       {{"sb", m.sb.string()}, {"tf", m.tf.string()}},
       T0},
      {"relógio voltou: recente",
       {{"pastas", so_sb}, {"ts_varredura", T0 + hora}},
       false,
       nada,
       false,
       na_pasta(m.sb),
       NAO_ACHADO,
       {{"sb", m.sb.string()}},
       T0 + hora},
      {"hora em texto",
       {{"pastas", so_sb}, {"ts_varredura", "1699999000.5"}},
       false,
       nada,
       false,
       na_pasta(m.sb),
       NAO_ACHADO,
       {{"sb", m.sb.string()}},
       1699999000.5},
      {"hora que não é número: varre",
       {{"pastas", so_sb}, {"ts_varredura", json::array({1})}},
       false,
       nada,
       true,
       na_pasta(m.sb),
       NAO_ACHADO,
       {{"sb", m.sb.string()}},
       T0},
      {"pastas que não servem",
       {{"pastas", {{"sb", 5}, {"tf", ""}}}, {"ts_varredura", T0 - hora}, {"x", 1}},
       false,
       nada,
       false,
       NAO_ACHADO,
       NAO_ACHADO,
       json::object(),
       T0 - hora},
      {"pastas não é objeto, pasta apagada",
       {{"pastas", json::array({m.sb.string()})}},
       false,
       {{"sb", NAO_ACHADO}, {"tf", {true, "", (t.caminho() / "sumiu").string(), false, "pasta"}}},
       true,
       NAO_ACHADO,
       {true, "", (t.caminho() / "sumiu").string(), false, "pasta"},
       {{"tf", (t.caminho() / "sumiu").string()}},
       T0},
      {"achado rodando fica aberto",
       {{"pastas", ambas}, {"ts_varredura", T0 - hora}},
       false,
       {{"sb", sb_aberto}, {"tf", NAO_ACHADO}},
       false,
       sb_aberto,
       na_pasta(m.tf),
       {{"sb", "C:\\Rodando"}, {"tf", m.tf.string()}},
       T0 - hora},
      {"sem arquivo: varre", nullptr, false, nada, true, NAO_ACHADO, NAO_ACHADO, json::object(), T0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove(m.arquivo);
    if (!c.memoria.is_null()) teste::escrever(m.arquivo, c.memoria.dump());
    roteiro.chamadas.clear();
    roteiro.resposta = c.resposta;
    pp::Busca b(roteiro.funcao(), m.arquivo.string());
    ASSERT_TRUE(b.iniciar(0.0, c.completo));
    ASSERT_TRUE(b.esperar(30));
    ASSERT_EQ(roteiro.chamadas.size(), 1u);
    // Scanning: called bare; not scanning: with an empty list of roots.
    EXPECT_EQ(!roteiro.chamadas[0].has_value(), c.varre);
    if (roteiro.chamadas[0]) { EXPECT_TRUE(roteiro.chamadas[0]->empty()); }
    const auto e = b.copia();
    EXPECT_EQ(e.erro, "");
    EXPECT_EQ(ficha(e.fichas, "sb"), c.sb);
    EXPECT_EQ(ficha(e.fichas, "tf"), c.tf);
    const json escrito = m.ler();
    EXPECT_EQ(escrito["pastas"], c.pastas) << escrito.dump();
    EXPECT_EQ(escrito["ts_varredura"].get<double>(), c.ts) << escrito.dump();
    EXPECT_EQ(escrito.size(), 2u) << escrito.dump();  // other members are not written back
  }
}

TEST_F(CenarioBusca, ArquivoComoOPythonEscreve) {
  const fs::path arquivo = t.caminho() / "programas_pc.json";
  relogio = std::make_shared<nucleo::RelogioManual>(1700000000.25);
  nucleo::TrocaRelogio outro(relogio);
  roteiro.resposta = {{"sb", {true, "", "C:\\Usuários\\João\\Streamer.bot 😀", false, "pasta"}},
                      {"tf", {true, "1.0", "D:\\Programas\\TikFinity", true, "aberto"}}};
  pp::Busca b(roteiro.funcao());
  b.definir_memoria(arquivo.string());
  ASSERT_TRUE(b.iniciar(0.0, true));
  ASSERT_TRUE(b.esperar(30));
  const std::string bytes = teste::ler(arquivo);
  EXPECT_EQ(bytes, teste::ler(teste::fixture("programas_pc/memoria.json")));
  EXPECT_EQ(nucleo::ler_json(bytes)["pastas"]["sb"], "C:\\Usuários\\João\\Streamer.bot 😀");
  EXPECT_FALSE(fs::exists(arquivo.string() + ".tmp"));

  // A memory file that cannot be written (its name is a folder): silence, and the search still ends.
  const fs::path pasta = t.caminho() / "pasta.json";
  fs::create_directories(pasta / "dentro");
  pp::Busca c(roteiro.funcao(), pasta.string());
  ASSERT_TRUE(c.iniciar());
  ASSERT_TRUE(c.esperar(30));
  EXPECT_EQ(c.copia().erro, "");
  EXPECT_TRUE(fs::is_directory(pasta / "dentro"));
}

// A folder whose name is not UTF-8 (Linux names are bytes) stays in the memory beside the others,
// and the next search finds the program in it again.
TEST_F(CenarioBusca, PastaComNomeQueNaoEUtf8FicaNaMemoria) {
#ifdef _WIN32
  GTEST_SKIP() << "no Windows todo nome de pasta vira UTF-8";
#else
  const std::string pasta = (t.caminho() / "Stre\xE9mer").string();
  fs::create_directories(pasta);
  teste::escrever(fs::path(pasta) / "Streamer.bot.exe", "MZ");
  const fs::path arquivo = t.caminho() / "programas_pc.json";
  roteiro.resposta = {{"sb", {true, "", pasta, false, "pasta"}}, {"tf", {true, "1.0", "/opt/TikFinity", false, "pasta"}}};
  pp::Busca b(roteiro.funcao(), arquivo.string());
  ASSERT_TRUE(b.iniciar(0.0, true));
  ASSERT_TRUE(b.esperar(30));
  const json mem = pp::_ler_memoria(arquivo.string());
  EXPECT_EQ(mem["pastas"], json({{"tf", "/opt/TikFinity"}}));
  EXPECT_EQ(mem["pastas_bytes"]["sb"], nucleo::hex(pasta));
  const auto lembrados = pp::_lembrados(mem);
  ASSERT_EQ(lembrados.size(), 1u);
  EXPECT_EQ(lembrados[0].first, "sb");
  EXPECT_EQ(lembrados[0].second, pasta + "/Streamer.bot.exe");
#endif
}

}  // namespace busca_programas_teste
