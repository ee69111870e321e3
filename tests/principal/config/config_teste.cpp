// Settings: the adjustment steps over fixture files, the first and second start, the atomic save
// with its backup copy, and the recovery of a broken file.
#include <gtest/gtest.h>

#include <thread>

#include "apoio/processo.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/config/config.hpp"
#include "programa/dados/config_padrao.hpp"
#include "apoio/wine.hpp"
#include "apoio/captura.hpp"

using namespace principal;
namespace fs = std::filesystem;

namespace {

const fs::path FIXTURES = fs::path(VANTIRO_TESTES_FIXTURES) / "config";

Json ler_json(const fs::path& p) { return Json::parse(teste::ler(p)); }

struct Padroes {
  Json tudo = ler_json(FIXTURES / "padrao_mini.json");
  PadroesConfig p{tudo["padrao"], tudo["nao100_blocos"], tudo["nao100_padroes"]};
};

}  // namespace

TEST(Migracoes, TabelaDeArquivos) {
  Padroes padroes;
  int casos = 0;
  for (const auto& e : fs::directory_iterator(FIXTURES / "migracoes")) {
    SCOPED_TRACE(e.path().filename().string());
    Json caso = ler_json(e.path());
    apoio::PastaTemporaria pasta;
    fs::path arq = pasta.caminho() / "config.json";
    teste::escrever(arq, caso["entrada"].dump());
    std::vector<std::string> linhas;
    int salvamentos = 0;
    auto [cfg, criado] = carregar_config(
        arq, padroes.p,
        [&](const Json&) { ++salvamentos; },
        [&](std::string_view l) { linhas.emplace_back(l); });
    EXPECT_FALSE(criado);
    EXPECT_EQ(salvamentos, caso["salvamentos"].get<int>());
    if (caso.contains("linhas")) {
      EXPECT_EQ(Json(linhas), caso["linhas"]);
    }
    if (caso.contains("n_linhas")) {
      EXPECT_EQ(linhas.size(), caso["n_linhas"].get<std::size_t>());
    }
    if (caso.contains("primeiras_linhas"))
      for (std::size_t i = 0; i < caso["primeiras_linhas"].size(); ++i) {
        ASSERT_LT(i, linhas.size());
        EXPECT_EQ(linhas[i], caso["primeiras_linhas"][i].get<std::string>());
      }
    for (auto it = caso["esperado"].begin(); it != caso["esperado"].end(); ++it)
      EXPECT_EQ(cfg[it.key()], it.value()) << it.key();
    // Integers stay integers and reals stay reals, as they are written back to the file.
    if (caso["esperado"].contains("intervalo_fila_longa")) {
      EXPECT_TRUE(cfg["intervalo_fila_longa"].is_number_float());
    }
    // Keys of the defaults come first, in their order; the file's extra keys after them.
    auto chave = padroes.p.padrao.begin();
    auto it = cfg.begin();
    for (; chave != padroes.p.padrao.end(); ++chave, ++it) EXPECT_EQ(it.key(), chave.key());
    ++casos;
  }
  EXPECT_EQ(casos, 15);
}

TEST(Migracoes, SalvamentoQueFalhaParaOsPassos) {
  Padroes padroes;
  for (int k : {3, 17, 19}) {
    SCOPED_TRACE(k);
    Json cfg = padroes.p.padrao;
    std::vector<std::string> linhas;
    int n = 0;
    migrar_config(
        cfg, padroes.p,
        [&](const Json& c) {
          if (c["versao_config"] == k) throw std::runtime_error("disco cheio");
          ++n;
        },
        [&](std::string_view l) { linhas.emplace_back(l); });
    EXPECT_EQ(n, k - 3);
    EXPECT_EQ(cfg["versao_config"], k);  // kept in memory, not on disk
    EXPECT_EQ(linhas.back(), "Aviso: não consegui atualizar o config.json (disco cheio)");
    // The warning comes right after step k's message (steps 19 and 20 have none).
    EXPECT_EQ(linhas.size(), static_cast<std::size_t>(std::min(k, 18) - 3 + 1 + 1));
  }
}

class Arquivo : public teste::AmbienteDiario {
 protected:
  fs::path cfgp() const { return CONFIG_PATH; }
  fs::path bak() const { return fs::path(CONFIG_PATH.string() + ".bak"); }
  std::vector<fs::path> quebrados() const {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(pasta.caminho()))
      if (e.path().filename().string().rfind("config.json.quebrado-", 0) == 0) r.push_back(e.path());
    return r;
  }
};

TEST_F(Arquivo, PrimeiraPartidaMudancaSegundaPartida) {
  Padroes padroes;
  std::vector<std::string> linhas;
  auto imprimir = [&](std::string_view l) { linhas.emplace_back(l); };
  auto [cfg, criado] = carregar_config(cfgp(), padroes.p, save_config, imprimir);
  EXPECT_TRUE(criado);
  EXPECT_EQ(cfg["versao_config"], VERSAO_CONFIG_ATUAL);
  EXPECT_EQ(ler_json(cfgp()), cfg);
  EXPECT_FALSE(fs::exists(fs::path(cfgp().string() + ".tmp")));
  // The streamer changes settings during the first run.
  cfg["chunk_inteira"] = false;
  cfg["blocos_proibidos"] = Json::array({"tnt"});
  save_config(cfg);
  auto [cfg2, criado2] = carregar_config(cfgp(), padroes.p, save_config, imprimir);
  EXPECT_FALSE(criado2);
  EXPECT_EQ(cfg2, cfg);
  EXPECT_TRUE(linhas.empty());
  EXPECT_EQ(ler_json(bak())["versao_config"], VERSAO_CONFIG_ATUAL);
}

TEST_F(Arquivo, LeiauteIgualAoDoPython) {
  Json entrada = Json::parse(teste::ler(FIXTURES / "layout_entrada.json"));
  save_config(entrada);
  EXPECT_EQ(apoio::ler_texto(cfgp()), teste::ler(FIXTURES / "layout_esperado.json"));
}

TEST_F(Arquivo, CopiaDeSegurancaSoDeArquivoValido) {
  save_config(Json{{"a", 1}});  // no file yet: no backup
  EXPECT_FALSE(fs::exists(bak()));
  save_config(Json{{"a", 2}});
  EXPECT_EQ(ler_json(bak()), (Json{{"a", 1}}));
  teste::escrever(cfgp(), "{quebrado");
  save_config(Json{{"a", 3}});
  EXPECT_EQ(ler_json(bak()), (Json{{"a", 1}}));  // a broken file never overwrites a good backup
  EXPECT_EQ(ler_json(cfgp()), (Json{{"a", 3}}));
  teste::escrever(cfgp(), "\xEF\xBB\xBF[1, 2]");
  save_config(Json{{"a", 4}});
  EXPECT_EQ(teste::ler(bak()), "\xEF\xBB\xBF[1, 2]");  // any JSON value counts, BOM accepted
  // A temporary file left by a failed save is overwritten whole.
  teste::escrever(fs::path(cfgp().string() + ".tmp"), std::string(5000, 'x'));
  save_config(Json{{"b", "ação"}});
  EXPECT_EQ(apoio::ler_texto(cfgp()), "{\n  \"b\": \"ação\"\n}");
}

TEST_F(Arquivo, SalvarFalhaSemTocarNosArquivos) {
  save_config(Json{{"a", 1}});
  save_config(Json{{"a", 2}});
  fs::create_directories(fs::path(cfgp().string() + ".tmp") / "ocupado");
  EXPECT_THROW(save_config(Json{{"a", 3}}), std::exception);
  EXPECT_EQ(ler_json(cfgp()), (Json{{"a", 2}}));
  EXPECT_EQ(ler_json(bak()), (Json{{"a", 1}}));
  // What stood in the temporary's place was not the save's own: it stays.
  EXPECT_TRUE(fs::is_directory(fs::path(cfgp().string() + ".tmp") / "ocupado"));
}

TEST_F(Arquivo, DuasThreadsSalvamJuntas) {
  save_config(Json{{"inicio", true}});
  for (int rodada = 0; rodada < 20; ++rodada) {
    Json a{{"quem", "a"}, {"lista", Json::array()}}, b{{"quem", "b"}, {"lista", Json::array()}};
    for (int i = 0; i < 2000; ++i) {
      a["lista"].push_back(i);
      b["lista"].push_back(-i);
    }
    std::thread ta([&] { save_config(a); });
    std::thread tb([&] { save_config(b); });
    ta.join();
    tb.join();
    Json final = ler_json(cfgp()), copia = ler_json(bak());
    // Both saves completed whole, one after the other.
    EXPECT_TRUE((final == a && copia == b) || (final == b && copia == a)) << rodada;
  }
}

TEST_F(Arquivo, RecuperacaoDoArquivoQuebrado) {
  Padroes padroes;
  std::vector<std::string> linhas;
  auto imprimir = [&](std::string_view l) { linhas.emplace_back(l); };
  auto salvar = [](const Json&) {};
  // Invalid file and no backup: the very error leaves the loader; nothing kept aside.
  teste::escrever(cfgp(), "{oops");
  EXPECT_THROW(carregar_config(cfgp(), padroes.p, salvar, imprimir), std::exception);
  EXPECT_TRUE(quebrados().empty());
  // A list with a backup that is not an object: the not-an-object error.
  teste::escrever(cfgp(), "[1]");
  teste::escrever(bak(), "[2]");
  try {
    carregar_config(cfgp(), padroes.p, salvar, imprimir);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "o config.json precisa ser um objeto { ... }");
  }
  EXPECT_TRUE(quebrados().empty());
  EXPECT_TRUE(linhas.empty());
  // A good backup with a byte-order mark: restored, broken file kept aside, one notice.
  teste::escrever(cfgp(), "{\"jogador\": ");
  teste::escrever(bak(), "\xEF\xBB\xBF{\"jogador\": \"Ana\", \"versao_config\": 20}");
  auto [cfg, criado] = carregar_config(cfgp(), padroes.p, salvar, imprimir);
  EXPECT_FALSE(criado);
  EXPECT_EQ(cfg["jogador"], "Ana");
  auto q = quebrados();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].filename(), "config.json.quebrado-20231114-221320");
  EXPECT_EQ(teste::ler(q[0]), "{\"jogador\": ");
  EXPECT_EQ(teste::ler(cfgp()), teste::ler(bak()));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].rfind("Aviso: o config.json estava quebrado (", 0), 0u);
  EXPECT_NE(linhas[0].find("). Voltei para a última cópia boa (config.json.bak). O arquivo quebrado "
                           "ficou em " + q[0].string() + "."),
            std::string::npos);
  // A file that begins with a byte-order mark loads like the same file without it.
  teste::escrever(cfgp(), "\xEF\xBB\xBF{\"jogador\": \"Bia\", \"versao_config\": 20}");
  EXPECT_EQ(carregar_config(cfgp(), padroes.p, salvar, imprimir).first["jogador"], "Bia");
}

TEST_F(Arquivo, RecuperacaoSemLugarParaOQuebrado) {
  Padroes padroes;
  std::vector<std::string> linhas;
  teste::escrever(cfgp(), "nada");
  teste::escrever(bak(), "{\"versao_config\": 20}");
  // The name the broken copy would take is a folder with something in it: the copy cannot be made.
  fs::create_directories(pasta.caminho() / "config.json.quebrado-20231114-221320" / "x");
  auto [cfg, criado] = carregar_config(
      cfgp(), padroes.p, [](const Json&) {}, [&](std::string_view l) { linhas.emplace_back(l); });
  EXPECT_EQ(cfg["versao_config"], 20);
  ASSERT_EQ(linhas.size(), 1u);
  const std::string fim = "O arquivo quebrado ficou em (não consegui guardar o arquivo quebrado).";
  EXPECT_EQ(linhas[0].substr(linhas[0].size() - fim.size()), fim);
  EXPECT_EQ(teste::ler(cfgp()), "{\"versao_config\": 20}");
}

TEST_F(Arquivo, TabelaPadraoDoPrograma) {
  // First start: created at the latest step; a change survives the second start.
  auto [cfg, criado] = load_config();
  EXPECT_TRUE(criado);
  Json esperado = programa::DEFAULT_CONFIG();
  esperado["versao_config"] = VERSAO_CONFIG_ATUAL;
  EXPECT_EQ(cfg, esperado);
  cfg["jogador"] = "Ana";
  save_config(cfg);
  auto [cfg2, criado2] = load_config();
  EXPECT_FALSE(criado2);
  EXPECT_EQ(cfg2["jogador"], "Ana");
  EXPECT_EQ(cfg2, cfg);

  // A file an older version wrote from the defaults (no version): every step, "lava" moves last.
  Json antigo = programa::DEFAULT_CONFIG();
  save_config(antigo);
  apoio::capturar_saida();
  auto [cfg3, criado3] = load_config();
  auto saida = apoio::saida_capturada();
  EXPECT_FALSE(criado3);
  EXPECT_EQ(std::count(saida.begin(), saida.end(), '\n'), 16) << saida;
  EXPECT_EQ(saida.find("foguetes por presente"), std::string::npos);
  Json quase = programa::DEFAULT_CONFIG();
  Json bloqueados = Json::array();
  for (auto& b : quase["blocos_proibidos"])
    if (b != "lava") bloqueados.push_back(b);
  bloqueados.push_back("lava");
  quase["blocos_proibidos"] = bloqueados;
  quase["versao_config"] = 20;
  EXPECT_EQ(cfg3, quase);
  EXPECT_EQ(ler_json(cfgp()), quase);
}

// Hostile settings files: each breach of the limits of outside input is a damaged file (kept
// aside, the good copy restored, one notice that says why), never a crash, a stall or gigabytes.
TEST_F(Arquivo, ArquivosHostisSaoArquivosQuebrados) {
  Padroes padroes;
  std::string chaves = "{";
  for (int i = 0; i < 300000; ++i) chaves += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  chaves += "}";
  const struct {
    const char* nome;
    std::string bytes;
    const char* motivo;
  } casos[] = {
      {"fundo", std::string(50000, '[') + std::string(50000, ']'), "aninhamento fundo demais"},
      {"chaves demais", chaves, "chaves demais"},
      {"grande", "{\"x\": \"" + std::string(9u << 20, 'x') + "\"}", "grande demais"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const auto& q : quebrados()) fs::remove(q);
    std::vector<std::string> linhas;
    teste::escrever(cfgp(), c.bytes);
    teste::escrever(bak(), "{\"jogador\": \"Ana\", \"versao_config\": 20}");
    auto [cfg, criado] = carregar_config(
        cfgp(), padroes.p, [](const Json&) {}, [&](std::string_view l) { linhas.emplace_back(l); });
    EXPECT_EQ(cfg["jogador"], "Ana");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].rfind("Aviso: o config.json estava quebrado (", 0), 0u) << linhas[0];
    EXPECT_NE(linhas[0].find(c.motivo), std::string::npos) << linhas[0].substr(0, 200);
    const auto q = quebrados();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(fs::file_size(q[0]), c.bytes.size());
  }
}

// Saving with links planted at the settings' own names: the file outside is never written, and
// real files take the links' places.
TEST_F(Arquivo, SalvarNuncaEscreveAtravesDeLink) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria fora;
  const fs::path alheio = fora.caminho() / "alheio.txt";
  teste::escrever(alheio, "de fora");
  for (const fs::path& nome : {cfgp(), bak(), fs::path(cfgp().string() + ".tmp")}) {
    SCOPED_TRACE(nome.filename().string());
    save_config(Json{{"a", 1}});
    fs::remove(nome);
    fs::create_symlink(alheio, nome);
    save_config(Json{{"a", 2}});
    save_config(Json{{"a", 3}});
    EXPECT_EQ(teste::ler(alheio), "de fora");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(cfgp())));
    EXPECT_EQ(ler_json(cfgp()), (Json{{"a", 3}}));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(bak())));
    EXPECT_EQ(ler_json(bak()), (Json{{"a", 2}}));
  }
}

// Numbers in the file are held to the range the console word for each accepts: 1e30 seconds
// between requests once stopped the worker for good, and -1e308 was shown with 309 digits.
TEST(Migracoes, NumerosDoArquivoNaFaixaDaPalavra) {
  Padroes padroes;
  const struct {
    const char* chave;
    Json escrito, lido;
    bool avisa;  // outside the range: the streamer is told
  } casos[] = {
      {"segundos_entre_pedidos", 1e30, 600.0, true},
      {"segundos_entre_pedidos", -1e308, 0.0, true},
      {"segundos_entre_pedidos", 8, 8, false},       // in range: exactly as written
      {"segundos_entre_pedidos", 2.5, 2.5, false},
      {"segundos_entre_pedidos", 5000, 600, true},  // a whole number stays one
      {"cooldown_por_pessoa_segundos", 1e300, 604800.0, true},
      {"blocos_repetidos_apos", -7, 0, true},
      {"blocos_repetidos_apos", 1e18, 100000, true},
      {"foguetes_compartilhar", 99, 20, true},
      {"profundidade_abaixo", 1e9, PROFUNDIDADE_MAX, true},
      {"profundidade_abaixo", 16.7, 16, false},  // only rounded
      {"altura_relevo_acima", -1, 0, true},
      {"limpar_fila_a_cada_minutos", 1e12, MINUTOS_MAX, true},
      {"reinicio_minutos_padrao", -3.5, 0.0, true},
      {"segundos_entre_pedidos", "8", "8", false},  // not a number: left for its reader
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.chave) + " = " + c.escrito.dump());
    apoio::PastaTemporaria pasta;
    const fs::path arq = pasta.caminho() / "config.json";
    teste::escrever(arq, Json{{"versao_config", VERSAO_CONFIG_ATUAL}, {c.chave, c.escrito}}.dump());
    std::vector<std::string> ditas;
    auto [cfg, criado] = carregar_config(arq, padroes.p, [](const Json&) {},
                                         [&](std::string_view t) { ditas.emplace_back(t); });
    EXPECT_EQ(cfg[c.chave], c.lido);
    EXPECT_EQ(cfg[c.chave].is_number_integer(), c.lido.is_number_integer());
    ASSERT_EQ(ditas.size(), c.avisa ? 1u : 0u);
    if (c.avisa) {
      EXPECT_EQ(ditas[0].rfind("Aviso: no config.json, " + std::string(c.chave) + " = " + c.escrito.dump() +
                                   " está fora da faixa (",
                               0),
                0u)
          << ditas[0];
    }
  }
  {
    apoio::PastaTemporaria pasta;
    teste::escrever(pasta.caminho() / "config.json",
                    Json{{"versao_config", VERSAO_CONFIG_ATUAL}, {"segundos_entre_pedidos", 1e30}}.dump());
    std::vector<std::string> ditas;
    carregar_config(pasta.caminho() / "config.json", padroes.p, [](const Json&) {},
                    [&](std::string_view t) { ditas.emplace_back(t); });
    EXPECT_EQ(ditas, (std::vector<std::string>{
                         "Aviso: no config.json, segundos_entre_pedidos = 1e+30 está fora da faixa (0 a 600): usando 600."}));
  }
  // NaN (the bare word the reader accepts) becomes the default.
  apoio::PastaTemporaria pasta;
  teste::escrever(pasta.caminho() / "config.json", "{\"versao_config\": 20, \"segundos_entre_pedidos\": NaN}");
  auto [cfg, criado] = carregar_config(pasta.caminho() / "config.json", padroes.p, [](const Json&) {},
                                       [](std::string_view) {});
  EXPECT_EQ(cfg["segundos_entre_pedidos"], 8.0);
}
