// The settings backup: a round trip through a temporary data folder, crafted archives made with
// Python's zipfile, and our archives checked by an outside tool.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "programa/dados/zip_memoria.hpp"
#include "programa/auxiliar.hpp"
#include "apoio/wine.hpp"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using teste::escrever;
using teste::ler;
namespace copia = programa::copia_seguranca;

namespace {



// Every file below `pasta`, by relative path, with its content.
std::map<std::string, std::string> conteudo(const fs::path& pasta) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(pasta))
    if (e.is_regular_file()) out[fs::relative(e.path(), pasta).generic_string()] = ler(e.path());
  return out;
}

const ordered_json CONFIG = {{"jogador", "Zé Ninguém"},       {"painel_porta", 47299},
                             {"minecraft_api_key", "segredo"}, {"fila_maxima", 70},
                             {"pasta_minecraft", "/jogo"},     {"intervalo_fila_longa", 8.0}};

void montar_pasta(const fs::path& base) {
  escrever(base / "config.json", CONFIG.dump(2));
  escrever(base / "acoes_presentes.txt", "[Rosa]\nsay oi\n");
  escrever(base / "creditos.json", "{\"ana\": 3}");
  escrever(base / "livepix.seguro", "hmac1:xxxx");
  escrever(base / "livepix.chave", std::string(32, 'k'));
  escrever(base / "registro.txt", "diário");
  escrever(base / "sons_meus" / "b.mp3", "som b");
  escrever(base / "sons_meus" / "Ação (1).OGG", "som ação");
  escrever(base / "sons_meus" / "a.txt", "não é som");
  escrever(base / "sons_meus" / "sub" / "c.mp3", "em subpasta");
}

// The crafted archives, one file per case, made by Python's zipfile.
void fazer_casos(const fs::path& pasta) {
  auto r = teste::rodar(teste::python() + " " +
                        teste::aspas(teste::fixture("copia/fazer_arquivos.py")) + " " +
                        teste::aspas(pasta.string()));
  ASSERT_EQ(r.status, 0) << r.saida;
}

}  // namespace

TEST(CopiaSeguranca, CriarConferirRestaurar) {
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  montar_pasta(base);

  auto [bytes, nomes] = copia::criar(base, "1.2.3");
  EXPECT_EQ(nomes, (std::vector<std::string>{"config.json", "acoes_presentes.txt", "creditos.json",
                                             "sons_meus/Ação (1).OGG", "sons_meus/b.mp3"}));
  auto [ok, det] = copia::conferir(bytes);
  ASSERT_TRUE(ok) << det.dump();
  EXPECT_EQ(det["programa"], "1.2.3");
  EXPECT_TRUE(std::regex_match(det["data"].get<std::string>(),
                               std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d)")));
  EXPECT_EQ(det["itens"], ordered_json(nomes));
  EXPECT_EQ(std::vector<std::string>({det.begin().key(), std::next(det.begin()).key()}),
            (std::vector<std::string>{"programa", "data"}));

  // This computer changes after the backup.
  const auto antes = conteudo(base);
  ordered_json agora = CONFIG;
  agora["painel_porta"] = 51000;
  agora.erase("minecraft_api_key");
  agora["pasta_saves"] = "/mundos";
  agora["fila_maxima"] = 10;
  escrever(base / "config.json", agora.dump());
  fs::remove(base / "acoes_presentes.txt");
  escrever(base / "sons_meus" / "novo.wav", "fica");
  escrever(base / "creditos.json", "{}");
  // A restore writes through name + ".restaurando"; one left by an earlier broken restore is reused.
  escrever(base / "creditos.json.restaurando", "sobra");
  escrever(base / "creditos.json.tmp", "de outro escritor");
  const auto antes_de_restaurar = conteudo(base);

  const double momento = 1765827207;  // stamps the safety folder in local time
  auto [ok2, det2] = copia::restaurar(base, bytes, momento);
  ASSERT_TRUE(ok2) << det2.dump();
  EXPECT_TRUE(copia::restauracao_feita());
  const fs::path guarda = det2["guardado_em"].get<std::string>();
  EXPECT_EQ(guarda.parent_path(), base / "backups_copia");
  EXPECT_TRUE(std::regex_match(guarda.filename().string(),
                               std::regex(R"(antes_de_restaurar_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")));

  const ordered_json restaurada = ordered_json::parse(ler(base / "config.json"));
  // Shared settings come from the backup; this computer's own keep their current values, and
  // one the current file lacks is not brought back.
  EXPECT_EQ(restaurada["jogador"], "Zé Ninguém");
  EXPECT_EQ(restaurada["fila_maxima"], 70);
  EXPECT_EQ(restaurada["painel_porta"], 51000);
  EXPECT_EQ(restaurada["pasta_saves"], "/mundos");
  EXPECT_EQ(restaurada["pasta_minecraft"], "/jogo");
  EXPECT_FALSE(restaurada.contains("minecraft_api_key"));
  EXPECT_TRUE(restaurada["intervalo_fila_longa"].is_number_float());
  EXPECT_EQ(ler(base / "acoes_presentes.txt"), "[Rosa]\nsay oi\n");
  EXPECT_EQ(ler(base / "creditos.json"), "{\"ana\": 3}");
  EXPECT_EQ(ler(base / "sons_meus" / "novo.wav"), "fica");
  EXPECT_EQ(ler(base / "livepix.seguro"), "hmac1:xxxx");
  EXPECT_EQ(ler(base / "registro.txt"), "diário");
  EXPECT_FALSE(fs::exists(base / "config.json.restaurando"));
  EXPECT_FALSE(fs::exists(base / "creditos.json.restaurando"));
  EXPECT_EQ(ler(base / "creditos.json.tmp"), "de outro escritor");

  // The safety folder holds the listed files and the whole sound folder as they were.
  const auto guardado = conteudo(guarda);
  EXPECT_EQ(guardado.at("config.json"), antes_de_restaurar.at("config.json"));
  EXPECT_EQ(guardado.at("creditos.json"), "{}");
  EXPECT_EQ(guardado.at("sons_meus/sub/c.mp3"), "em subpasta");
  EXPECT_EQ(guardado.at("sons_meus/a.txt"), "não é som");
  EXPECT_FALSE(guardado.count("livepix.seguro"));
  EXPECT_FALSE(guardado.count("acoes_presentes.txt"));
  EXPECT_EQ(fs::last_write_time(guarda / "creditos.json"),
            fs::last_write_time(base / "backups_copia" / guarda.filename() / "creditos.json"));

  // A second restore in the same second keeps the first one's copies apart.
  escrever(base / "creditos.json", "{\"bia\": 1}");
  auto [ok3, det3] = copia::restaurar(base, bytes, momento);
  ASSERT_TRUE(ok3);
  EXPECT_NE(det3["guardado_em"], det2["guardado_em"]);
  EXPECT_EQ(ler(guarda / "creditos.json"), "{}");
  EXPECT_EQ(ler(fs::path(det3["guardado_em"].get<std::string>()) / "creditos.json"), "{\"bia\": 1}");
  (void)antes;
}

TEST(CopiaSeguranca, ConfigDaCopiaSemSegredosEDeixadaDeForaQuandoRuim) {
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  auto [vazia, nomes_vazia] = copia::criar(base);
  EXPECT_TRUE(nomes_vazia.empty());
  EXPECT_EQ(copia::conferir(vazia).second["itens"], ordered_json::array());

  montar_pasta(base);
  auto limpa = copia::_config_sem_segredos(CONFIG.dump());
  ASSERT_TRUE(limpa);
  EXPECT_EQ(*limpa,
            "{\n  \"jogador\": \"Zé Ninguém\",\n  \"fila_maxima\": 70,\n"
            "  \"intervalo_fila_longa\": 8.0\n}");
  for (const char* ruim : {"[1]", "{\"a\":", "\"texto\""}) {
    EXPECT_FALSE(copia::_config_sem_segredos(ruim)) << ruim;
    escrever(base / "config.json", ruim);
    auto [bytes, nomes] = copia::criar(base);
    EXPECT_EQ(nomes.front(), "acoes_presentes.txt") << ruim;
  }
  // A byte-order mark left by an editor does not cost the user the settings.
  escrever(base / "config.json", "\xEF\xBB\xBF" + CONFIG.dump());
  EXPECT_EQ(copia::criar(base).second.front(), "config.json");
}

TEST(CopiaSeguranca, RestauraSemConfigAtualLegivel) {
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  montar_pasta(base);
  // An archive made elsewhere may carry a port; with no current file it is dropped...
  ASSERT_NO_FATAL_FAILURE(fazer_casos(base / "casos"));
  const std::string arquivo = ler(base / "casos" / "config_com_bom.zip");
  fs::remove(base / "config.json");
  ASSERT_TRUE(copia::restaurar(base, arquivo, 1).first);
  EXPECT_FALSE(ordered_json::parse(ler(base / "config.json")).contains("painel_porta"));
  // ...while a current file that exists but cannot be read leaves the archive's value.
  escrever(base / "config.json", "{quebrado");
  ASSERT_TRUE(copia::restaurar(base, arquivo, 2).first);
  EXPECT_EQ(ordered_json::parse(ler(base / "config.json"))["painel_porta"], 50000);
  EXPECT_EQ(ordered_json::parse(ler(base / "config.json"))["jogador"], "Ana");
}

TEST(CopiaSeguranca, ArquivosForjados) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  apoio::PastaTemporaria tmp;
  const fs::path pasta = tmp.caminho() / "casos";
  ASSERT_NO_FATAL_FAILURE(fazer_casos(pasta));

  struct Caso {
    const char* nome;
    const char* erro;  // nullptr: accepted
    std::optional<std::string> nome_erro = std::nullopt;
  };
  const Caso casos[] = {
      {"nao_zip", "nao_e_copia"},
      {"vazio", "nao_e_copia"},
      {"sem_manifesto", "nao_e_copia"},
      {"manifesto_quebrado", "nao_e_copia"},
      {"manifesto_bom", "nao_e_copia"},
      {"manifesto_utf8_ruim", "nao_e_copia"},
      {"manifesto_lista", "formato_novo"},
      {"formato_2", "formato_novo"},
      {"formato_texto_2", "formato_novo"},
      {"formato_texto_1", nullptr},
      {"formato_1_9", nullptr},
      {"formato_true", nullptr},
      {"formato_ausente", nullptr},
      {"formato_lista_vazia", nullptr},
      {"config_lista", "config_ruim"},
      {"config_quebrada", "config_ruim"},
      {"config_com_bom", nullptr},
      {"config_duas_vezes", "arquivo_estranho", "config.json"},
      {"manifesto_duas_vezes", "arquivo_estranho", "copia.json"},
      {"config_aninhada", "config_ruim"},
      {"pai", "arquivo_estranho", "../x"},
      {"barra_invertida", "arquivo_estranho", "sons_meus\\a.mp3"},
      {"absoluto", "arquivo_estranho", "/config.json"},
      {"cofre", "arquivo_estranho", "livepix.seguro"},
      {"maiusculas", "arquivo_estranho", "Config.json"},
      {"som_em_subpasta", "arquivo_estranho", "sons_meus/sub/a.mp3"},
      {"som_em_outra_pasta", "arquivo_estranho", "sons/a.mp3"},
      {"som_extensao_ruim", "arquivo_estranho", "sons_meus/a.exe"},
      {"som_121", "arquivo_estranho", "sons_meus/" + std::string(70, 'a')},
      {"som_120_e_acentos", nullptr},
      {"nome_longo", "arquivo_estranho", std::string(80, 'x')},
      {"estranho_e_grande", "arquivo_estranho", "outro.txt"},
      {"grande_e_estranho", "grande_demais", "sons_meus/a.mp3"},
      {"arquivo_no_limite", nullptr},
      {"arquivo_acima", "grande_demais", "sons_meus/a.mp3"},
      {"total_no_limite", nullptr},
      {"total_acima", "grande_demais"},
      {"som_crc_ruim", nullptr},
      {"som_mente_tamanho", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string dados = ler(pasta / (std::string(c.nome) + ".zip"));
    auto [ok, det] = copia::conferir(dados);
    if (!c.erro) {
      EXPECT_TRUE(ok) << det.dump();
      continue;
    }
    EXPECT_FALSE(ok);
    ordered_json esperado = {{"erro", c.erro}};
    if (c.nome_erro) esperado["nome"] = *c.nome_erro;
    EXPECT_EQ(det, esperado);
    // A refused archive changes nothing on disk.
    apoio::PastaTemporaria base;
    EXPECT_EQ(copia::restaurar(base.caminho(), dados), std::make_pair(false, esperado));
    EXPECT_TRUE(fs::is_empty(base.caminho()));
  }

  auto itens = copia::conferir(ler(pasta / "som_120_e_acentos.zip")).second["itens"];
  EXPECT_EQ(itens, (ordered_json{"sons_meus/" + std::string(120, 'a') + ".mp3",
                                 "sons_meus/Ação (ao vivo) - ÿ_1.MP3"}))
      << "the folder entry is not an item";
  auto prog = copia::conferir(ler(pasta / "programa_nao_texto.zip"));
  EXPECT_TRUE(prog.first);
  EXPECT_EQ(prog.second["programa"], "3");
  EXPECT_EQ(prog.second["data"], "");

  // Damaged manifest or settings, or a format that is no number: an error, not a code.
  for (const char* nome : {"manifesto_crc_ruim", "config_crc_ruim", "manifesto_mente_tamanho",
                           "formato_texto_ruim", "formato_lista"}) {
    SCOPED_TRACE(nome);
    EXPECT_THROW(copia::conferir(ler(pasta / (std::string(nome) + ".zip"))), copia::ErroCopia);
  }
}

TEST(CopiaSeguranca, EntradaDanificadaParaARestauracaoNela) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  apoio::PastaTemporaria tmp;
  const fs::path pasta = tmp.caminho() / "casos";
  ASSERT_NO_FATAL_FAILURE(fazer_casos(pasta));
  for (const char* nome : {"som_crc_ruim", "som_mente_tamanho"}) {
    SCOPED_TRACE(nome);
    apoio::PastaTemporaria dados;
    const fs::path base = dados.caminho();
    escrever(base / "sons_meus" / "a.mp3", "velho");
    escrever(base / "sons.json", "velho");
    EXPECT_THROW(copia::restaurar(base, ler(pasta / (std::string(nome) + ".zip"))), copia::ErroCopia);
    EXPECT_EQ(ler(base / "seguidores.txt"), "ana\n") << "entries before it stay restored";
    EXPECT_EQ(ler(base / "sons_meus" / "a.mp3"), "velho");
    EXPECT_EQ(ler(base / "sons.json"), "velho") << "entries after it are not written";
    EXPECT_LT(fs::file_size(base / "sons_meus" / "a.mp3"), 100u);
  }
}

TEST(CopiaSeguranca, TamanhoNoLimiteAoCriarEPassaNoUnzip) {
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  escrever(base / "sons_meus" / "no_limite.mp3", std::string(copia::MAX_ARQUIVO, 'a'));
  escrever(base / "sons_meus" / "acima.mp3", std::string(copia::MAX_ARQUIVO + 1, 'b'));
  escrever(base / "lives.json", "[]");
  auto [bytes, nomes] = copia::criar(base, "v");
  EXPECT_EQ(nomes, (std::vector<std::string>{"lives.json", "sons_meus/no_limite.mp3"}));
  EXPECT_TRUE(copia::conferir(bytes).first);
  EXPECT_LT(bytes.size(), 1u << 20) << "entries are compressed";

  escrever(tmp.caminho() / "copia.zip", bytes);
  auto r = teste::rodar("unzip -t " + teste::aspas((tmp.caminho() / "copia.zip").string()));
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_NE(r.saida.find("No errors detected"), std::string::npos) << r.saida;
  r = teste::rodar("unzip -p " + teste::aspas((tmp.caminho() / "copia.zip").string()) + " copia.json");
  const auto m = ordered_json::parse(r.saida);
  EXPECT_EQ(m.begin().key(), "formato");
  EXPECT_EQ(m["formato"], 1);
  EXPECT_EQ(m["arquivos"], ordered_json(nomes));
}

// Sounds that together pass what a restore accepts: the ones that no longer fit are left out and
// named, smaller ones after them still go in, and the archive made is one the restore takes.
TEST(CopiaSeguranca, SonsAlemDoTotalFicamDeForaEACopiaEAceita) {
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  escrever(base / "lives.json", "[]");
  const std::uint64_t grande = copia::MAX_TOTAL / 3 + 1;
  for (const char* nome : {"a.mp3", "b.mp3", "c.mp3"}) escrever(base / "sons_meus" / nome, std::string(grande, 'x'));
  escrever(base / "sons_meus" / "d.mp3", "som pequeno");
  std::vector<std::string> fora;
  auto [bytes, nomes] = copia::criar(base, "v", &fora);
  EXPECT_EQ(fora, (std::vector<std::string>{"sons_meus/c.mp3"}));
  EXPECT_EQ(nomes, (std::vector<std::string>{"lives.json", "sons_meus/a.mp3", "sons_meus/b.mp3", "sons_meus/d.mp3"}));
  const auto [ok, detalhe] = copia::conferir(bytes);
  EXPECT_TRUE(ok) << detalhe.dump();
}

TEST(CopiaSeguranca, RegraDosNomes) {
  for (const char* bom : {"config.json", "creditos.json", "copia.json", "sons_meus/a.mp3",
                          "sons_meus/a.b.WAV", "sons_meus/ÀÿÇ ().m4a", "sons_meus/..mp3"})
    EXPECT_TRUE(copia::_nome_ok(bom)) << bom;
  for (const char* ruim : {"", "config.json/", "./config.json", "sons_meus/", "sons_meus/.mp3",
                           "sons_meus/a.mp3/", "sons_meus/ā.mp3", "sons_meus/a\xff.mp3",
                           "sons_meus/a:b.mp3", "sons_meus/a.mp4", "sons_meus//a.mp3",
                           "SONS_MEUS/a.mp3", "registro.txt", "livepix.chave"})
    EXPECT_FALSE(copia::_nome_ok(ruim)) << ruim;
}

// Links in the data folder: the backup carries no outside contents (a linked settings file, a
// linked sound, a linked sound folder), and a restore writes nothing through a link: a linked
// sound folder refuses the restore before any file changes.
TEST(CopiaSeguranca, LinksNaoEntramNemRecebem) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria tmp, fora_tmp;
  const fs::path base = tmp.caminho(), fora = fora_tmp.caminho();
  escrever(fora / "segredo.txt", "de fora");
  escrever(fora / "sons" / "fora.mp3", "som de fora");
  escrever(base / "config.json", CONFIG.dump(2));
  escrever(base / "sons_meus" / "meu.mp3", "meu som");
  fs::create_symlink(fora / "segredo.txt", base / "seguidores.txt");
  fs::create_symlink(fora / "segredo.txt", base / "sons_meus" / "ligado.mp3");
  auto [bytes, nomes] = copia::criar(base);
  EXPECT_EQ(nomes, (std::vector<std::string>{"config.json", "sons_meus/meu.mp3"}));
  EXPECT_EQ(bytes.find("de fora"), std::string::npos);

  fs::remove_all(base / "sons_meus");
  fs::create_directory_symlink(fora / "sons", base / "sons_meus");
  EXPECT_EQ(copia::criar(base).second, (std::vector<std::string>{"config.json"}));

  // The archive made above holds sons_meus/meu.mp3: restoring it into the linked folder is refused.
  const auto antes = conteudo(fora);
  const auto config_antes = ler(base / "config.json");
  EXPECT_THROW(copia::restaurar(base, bytes), nucleo::ErroLink);
  EXPECT_EQ(conteudo(fora), antes);
  EXPECT_EQ(ler(base / "config.json"), config_antes);

  // The safety folder itself planted as a link.
  fs::remove(base / "sons_meus");
  fs::create_directory_symlink(fora, base / "backups_copia");
  EXPECT_THROW(copia::restaurar(base, bytes), nucleo::ErroLink);
  EXPECT_EQ(conteudo(fora), antes);
}

namespace {

// Each entry's name and content, in archive order.
std::vector<std::pair<std::string, std::string>> entradas(std::string_view zip) {
  programa::ZipLido z;
  EXPECT_TRUE(z.abrir(zip));
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& e : z.entradas()) r.emplace_back(e.nome, z.ler(e));
  return r;
}

}  // namespace

// The archive made on disk is the one made in memory: the same entries with the same contents in
// the same order, taken by the restore; it lies in the program's own folder, removed when its last
// holder lets it go, and each archive has a name of its own.
TEST(CopiaSeguranca, CopiaEmArquivoIgualAEmMemoriaESaiQuandoSolta) {
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  montar_pasta(base);
  const std::string som(3'000'000, 's');
  escrever(base / "sons_meus" / "grande.mp3", som);
  escrever(base / "lives.json", "[1, 2]");
  std::vector<std::string> fora_mem, fora_disco;
  const auto [bytes, nomes] = copia::criar(base, "1.2.3", &fora_mem);
  auto feita = copia::criar_em_arquivo(base, "1.2.3", &fora_disco);
  auto outra = copia::criar_em_arquivo(base, "1.2.3");
  const fs::path caminho = feita.arquivo->caminho();
  EXPECT_EQ(caminho.parent_path(), base / std::string(copia::PASTA_TEMPORARIA));
  EXPECT_NE(outra.arquivo->caminho(), caminho);
  EXPECT_EQ(feita.itens, nomes);
  EXPECT_EQ(fora_disco, fora_mem);
  const std::string do_disco = ler(caminho);
  EXPECT_EQ(feita.tamanho, do_disco.size());
  auto em_memoria = entradas(bytes), em_disco = entradas(do_disco);
  // The manifest's date is to the minute: the two may fall on either side of one.
  ASSERT_EQ(em_disco.size(), em_memoria.size());
  em_disco.back().second = em_memoria.back().second = "";
  EXPECT_EQ(em_disco, em_memoria);
  EXPECT_TRUE(copia::conferir(do_disco).first);
  feita.arquivo.reset();
  EXPECT_FALSE(fs::exists(caminho));
  EXPECT_TRUE(fs::exists(outra.arquivo->caminho()));
}

// A file that changes between being weighed and being read fails the archive rather than putting in
// it what was not weighed: a file that grew, shrank or became a link. Nothing is left behind.
TEST(CopiaSeguranca, ArquivoMudadoAoMontarFalhaSemSobras) {
  apoio::PastaTemporaria tmp, fora_tmp;
  const fs::path pasta = tmp.caminho();
  escrever(fora_tmp.caminho() / "segredo.txt", "de fora, cinco");
  struct Caso {
    const char* nome;
    std::function<void(const fs::path&)> mudar;
  };
  std::vector<Caso> casos = {
      {"cresceu", [](const fs::path& p) { escrever(p, "cinco e mais"); }},
      {"encolheu", [](const fs::path& p) { escrever(p, "cin"); }},
  };
  if (!apoio::sob_wine())  // Wine makes no links
    casos.push_back({"virou link", [&](const fs::path& p) {
                       fs::remove(p);
                       fs::create_symlink(fora_tmp.caminho() / "segredo.txt", p);
                     }});
  for (const auto& c : casos) {
    const fs::path som = pasta / "som.mp3", destino = pasta / "saida" / "copia.zip";
    fs::create_directories(destino.parent_path());
    escrever(som, "cinco");
    {
      programa::ZipNovo z({}, destino);
      z.adicionar_do_disco("som.mp3", som, 5);
      c.mudar(som);
      EXPECT_THROW(z.fechar_no_arquivo(), programa::ErroZip) << c.nome;
    }
    EXPECT_TRUE(fs::is_empty(destino.parent_path())) << c.nome;
    fs::remove(som);
  }
}

// What a run left in the program's folder goes at the next start: files and links (the link only,
// never what it points to); a folder there and anything outside stay.
TEST(CopiaSeguranca, SobrasDeOutraExecucaoSaem) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria tmp, fora_tmp;
  const fs::path base = tmp.caminho(), pasta = base / std::string(copia::PASTA_TEMPORARIA);
  escrever(pasta / "copia-1-1.zip", "PK");
  escrever(pasta / "copia-1-2.zip.aB3xYz", "meio feito");
  escrever(fora_tmp.caminho() / "fica.txt", "fica");
  fs::create_symlink(fora_tmp.caminho() / "fica.txt", pasta / "ligado.zip");
  fs::create_directory(pasta / "pasta");
  escrever(base / "config.json", "{}");
  copia::limpar_temporarios(base);
  std::vector<std::string> resta;
  for (const auto& e : fs::directory_iterator(pasta)) resta.push_back(e.path().filename().string());
  EXPECT_EQ(resta, (std::vector<std::string>{"pasta"}));
  EXPECT_EQ(ler(fora_tmp.caminho() / "fica.txt"), "fica");
  EXPECT_EQ(ler(base / "config.json"), "{}");
  copia::limpar_temporarios(tmp.caminho() / "nao_existe");  // no folder: nothing to do
}
