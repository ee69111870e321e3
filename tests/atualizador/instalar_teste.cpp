#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/atualizador.hpp"
#include "atualizador/troca.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/atualizacao/integridade.hpp"
#include "pares/servico_atualizacao.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/trava_arquivo.hpp"

namespace teste_instalar_atualizador {

namespace fs = std::filesystem;
using atualizador::json;
using apoio_pacote::Programa;

// What a program folder holds, file by file, to show it never changed.
std::map<std::string, std::string> retrato(const fs::path& p) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(p))
    if (e.is_regular_file()) r[fs::relative(e.path(), p).generic_string()] = apoio::ler_arquivo(e.path());
  return r;
}

class AtualizadorInstalar : public ::testing::Test {
 protected:
  apoio::PastaTemporaria t;
  fs::path base = t.caminho() / "Vantiro", dados = t.caminho() / "dados", at = dados / "_atualizacao";
  apoio_pacote::Chaves k = apoio_pacote::chaves_novas();
  void SetUp() override {
    plataforma::definir_variavel("QZV_PASTA_DADOS", dados.string());
    apoio_pacote::montar_programa(base, {.versao = "1.50.2"}, k.segredo);
  }
  void TearDown() override { plataforma::remover_variavel("QZV_PASTA_DADOS"); }
  std::string pacote(const Programa& p, const std::string& topo = "Vantiro-9") {
    const fs::path pasta = t.caminho() / ("fonte-" + std::to_string(contador_++));
    apoio_pacote::montar_programa(pasta, p, k.segredo);
    return apoio_pacote::zip_da_pasta(pasta, topo);
  }
  int contador_ = 0;
};

TEST_F(AtualizadorInstalar, SucessoPreparaATrocaSemTocarNoPrograma) {
  const auto antes = retrato(base);
  // A stale staged folder of an interrupted attempt goes first.
  fs::create_directories(at / "nova");
  std::ofstream(at / "nova" / "velho.txt") << "x";
  const auto r = atualizador::instalar_exe(pacote({}), base, "1.50.2", "9.0.0", k.publica, true);
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.de, "1.50.2");
  EXPECT_EQ(r.para, "9.0.0");
  EXPECT_EQ(r.arquivos, 5);  // the program, the swapper, the two cues and the signed list
  EXPECT_EQ(r.backup, (at / "anterior").string());
  EXPECT_EQ(r.erro, "");
  EXPECT_EQ(r.codigo, "");
  ASSERT_TRUE(r.trocar);
  EXPECT_EQ(*r.trocar, (std::vector<std::string>{(at / "trocador-em-uso" / atualizador::EXE_TROCADOR).string(),
                                                  (at / "servico.json").string(),
                                                  "--sha256=" + nucleo::hex(nucleo::sha256(apoio::ler_arquivo(at / "servico.json")))}));
  EXPECT_EQ(retrato(base), antes);
  EXPECT_FALSE(fs::exists(at / "_baixado"));
  EXPECT_FALSE(fs::exists(at / "nova" / "velho.txt"));
  EXPECT_TRUE(fs::is_regular_file(at / "nova" / atualizador::EXE_PRINCIPAL));
  const json rec = nucleo::ler_json(apoio::ler_arquivo(at / "historico" / "ultima.json"));
  std::vector<std::string> chaves;
  for (auto it = rec.begin(); it != rec.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"de", "para", "quando", "modo", "anterior", "desfeita"}));
  EXPECT_EQ(rec["para"], "9.0.0");
  EXPECT_EQ(rec["desfeita"], false);
  EXPECT_EQ(rec["modo"], "exe");
  EXPECT_EQ(atualizador::ultima_atualizacao(base), rec);
  EXPECT_EQ(apoio::ler_arquivo(at / "confirmar.json"), R"({"versao": "9.0.0"})");
}

TEST_F(AtualizadorInstalar, RecusasUmaPorPasso) {
  struct Caso {
    std::string nome;
    std::string zip;
    std::optional<std::string> anunciada;
    std::string publica;
    std::string erro, codigo, para;
  };
  const std::string chave = k.publica;
  auto assinatura = [](const std::string& detalhe) {
    return "a assinatura do pacote de atualização não confere (não foi feito pelo dono do programa ou está "
           "incompleto); atualização recusada" + detalhe;
  };
  // A signed folder with one file added after signing.
  const fs::path mexida = t.caminho() / "mexida";
  apoio_pacote::montar_programa(mexida, {}, k.segredo);
  std::ofstream(mexida / "intruso.dll") << "x";
  std::ofstream(mexida / "outro.dll") << "y";
  std::ofstream(mexida / "mais.dll") << "z";
  const std::string sem_exe = apoio_pacote::montar_zip({{"leia.txt", "x"}});
  const std::vector<Caso> casos = {
      {"nao zip", "nada", "9.0.0", chave, "o arquivo baixado não é um ZIP válido", "outro", "9.0.0"},
      {"sem programa", sem_exe, std::nullopt, chave,
       "o ZIP não tem o " + std::string(atualizador::EXE_PRINCIPAL) + ": não é o programa", "outro", ""},
      {"chave de 31", pacote({}), "9.0.0", chave.substr(0, 31),
       "este programa não tem a chave para conferir a assinatura; atualização recusada", "assinatura", "9.0.0"},
      {"sem chave", pacote({}), "9.0.0", "",
       "este programa não tem a chave para conferir a assinatura; atualização recusada", "assinatura", "9.0.0"},
      // Without a key nothing is even unpacked: not a ZIP is never looked at.
      {"sem chave nem ZIP", "nada", "9.0.0", "",
       "este programa não tem a chave para conferir a assinatura; atualização recusada", "assinatura", "9.0.0"},
      {"outra chave", pacote({}), "9.0.0", apoio_pacote::chaves_novas().publica,
       assinatura(": lista de arquivos com assinatura inválida"), "assinatura", "9.0.0"},
      {"lista com lacunas", apoio_pacote::zip_da_pasta(mexida), "9.0.0", chave,
       assinatura(": arquivo a mais: intruso.dll; arquivo a mais: mais.dll"), "assinatura", "9.0.0"},
      {"1.05 e 1.5", pacote({.versao = "1.5"}), "1.05", chave,
       "a versão assinada no pacote é diferente da versão anunciada; atualização recusada", "assinatura", "1.05"},
      {"sem trocador", pacote({.trocador = false}), "9.0.0", chave,
       "o pacote não tem o trocador (trocador/" + std::string(atualizador::EXE_TROCADOR) + "); atualização recusada",
       "outro", "9.0.0"},
      {".PY", pacote({.extras = {{"programa/Sub.PY", "print()"}}}), "9.0.0", chave,
       "o pacote tem código aberto (.py): não é um pacote do .exe; atualização recusada", "outro", "9.0.0"},
      {"autoteste falhou", pacote({.autoteste = "falhou"}), "9.0.0", chave,
       "o autoteste do programa novo FALHOU; atualização recusada (nada foi mudado): AUTOTESTE-FALHOU: painel.html "
       "não encontrado | módulo x: quebrou",
       "autoteste", "9.0.0"},
      {"outra versao no programa", pacote({.versao = "9.0.0", .extras = {}}), std::nullopt, chave, "", "", ""},
      {"nao mais nova", pacote({.versao = "1.50.2"}), std::nullopt, chave,
       "essa versão (1.50.2) não é mais nova que a atual (1.50.2)", "outro", "1.50.2"},
      // An older signed version is refused before its self-test runs (which would fail here).
      {"mais velha nem roda", pacote({.versao = "1.40", .autoteste = "falhou"}), std::nullopt, chave,
       "essa versão (1.40) não é mais nova que a atual (1.50.2)", "outro", "1.40"},
      {"quatro numeros", pacote({.versao = "1.5.0.1"}), std::nullopt, chave,
       "erro inesperado na atualização (invalid_argument: versão inválida: '1.5.0.1' (use o formato 1.00))", "outro",
       "1.5.0.1"},
  };
  for (const auto& c : casos) {
    if (c.erro.empty()) continue;  // (the success of a package without announcement is the next test's)
    SCOPED_TRACE(c.nome);
    const auto antes = retrato(base);
    fs::create_directories(at / "historico");
    nucleo::escrever_atomico(at / "historico" / "ultima.json", R"({"de": "1.4", "para": "1.50.2", "desfeita": false})");
    const auto r = atualizador::instalar_exe(c.zip, base, "1.50.2", c.anunciada, c.publica, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erro, c.erro);
    EXPECT_EQ(r.codigo, c.codigo);
    EXPECT_EQ(r.de, "1.50.2");
    EXPECT_EQ(r.para, c.para);
    EXPECT_EQ(r.arquivos, 0);
    EXPECT_FALSE(r.backup);
    EXPECT_FALSE(r.trocar);
    EXPECT_EQ(retrato(base), antes);
    EXPECT_FALSE(fs::exists(at / "nova"));
    EXPECT_FALSE(fs::exists(at / "_baixado"));
    EXPECT_FALSE(fs::exists(at / "_autoteste"));
    EXPECT_EQ(apoio::ler_arquivo(at / "historico" / "ultima.json"), R"({"de": "1.4", "para": "1.50.2", "desfeita": false})");
  }
}

TEST_F(AtualizadorInstalar, VersaoRelatadaPeloProgramaNovo) {
  // The signed list says 9.0.0, the program itself another: refused after its self-test.
  const fs::path pasta = t.caminho() / "mente";
  apoio_pacote::montar_programa(pasta, {.versao = "9.0.0"}, k.segredo);
  std::ofstream(pasta / "versao.txt") << "9.0.1\n";  // (the list is signed over the lie below)
  programa::integridade::gravar_integridade_exe(pasta, k.segredo, "9.0.0");
  auto r = atualizador::instalar_exe(apoio_pacote::zip_da_pasta(pasta), base, "1.50.2", std::nullopt, k.publica, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.erro, "o programa do pacote diz ser a versão 9.0.1, e não a 9.0.0; atualização recusada");
  EXPECT_EQ(r.codigo, "autoteste");
  EXPECT_EQ(r.para, "9.0.0");
  EXPECT_FALSE(fs::exists(at / "nova"));
  // A package at the top of the archive, chosen by the streamer: its signed version settles it.
  r = atualizador::aplicar_arquivo(base, "1.50.2", pacote({.versao = "9.1"}, ""), k.publica, true);
  EXPECT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.para, "9.1");
}

TEST_F(AtualizadorInstalar, TrocaEmAndamentoNaoEMexida) {
  fs::create_directories(at / "nova");
  std::ofstream(at / "nova" / "do_trocador.txt") << "x";
  auto trava = plataforma::tentar_travar(at / ".trava");
  ASSERT_EQ(trava.estado, plataforma::EstadoTrava::tomada);
  const auto r = atualizador::instalar_exe(pacote({}), base, "1.50.2", "9.0.0", k.publica, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.codigo, "troca");
  EXPECT_TRUE(fs::exists(at / "nova" / "do_trocador.txt"));
  const auto d = atualizador::desfazer(base, "1.50.2", k.publica);
  EXPECT_FALSE(d.ok);
}

TEST_F(AtualizadorInstalar, DesfazerPelaTrocaReversa) {
  const auto semtrocador = [&] { return atualizador::desfazer(base, "9.0.0", k.publica); };
  // The panel's offer, kept between reads while nothing it depends on changes, follows each step
  // as the undo itself does, with no kept folder too.
  const auto oferta = [&] { return atualizador::recusa_de_desfazer(base, "9.0.0", k.publica); };
  EXPECT_EQ(semtrocador().erro, "não há atualização anterior para desfazer");
  EXPECT_EQ(oferta(), "não há atualização anterior para desfazer");
  fs::create_directories(at / "historico");
  for (const std::string& ruim : {std::string("\xEF\xBB\xBF{}"), std::string("{"), std::string("[1]"),
                                  std::string("\xFF")}) {
    nucleo::escrever_atomico(at / "historico" / "ultima.json", ruim, {.modo_texto = false});
    EXPECT_EQ(semtrocador().erro, "não há atualização anterior para desfazer") << ruim;
    EXPECT_EQ(oferta(), "não há atualização anterior para desfazer") << ruim;
    EXPECT_FALSE(atualizador::ultima_atualizacao(base)) << ruim;
  }
  nucleo::escrever_atomico(at / "historico" / "ultima.json",
                           R"({"de": "1.50.2", "para": "9.0.0", "quando": "q", "modo": "exe", "extra": "ção"})");
  EXPECT_EQ(semtrocador().erro, "a versão anterior não está mais guardada; não dá para desfazer");
  EXPECT_EQ(oferta(), "a versão anterior não está mais guardada; não dá para desfazer");
  EXPECT_EQ(oferta(), "a versão anterior não está mais guardada; não dá para desfazer");
  // The previous folder without its own swapper: the program's copy serves.
  apoio_pacote::montar_programa(at / "anterior", {.versao = "1.50.2", .trocador = false}, k.segredo);
  EXPECT_EQ(oferta(), "");
  const auto r = semtrocador();
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.de, "9.0.0");
  EXPECT_EQ(r.para, "1.50.2");
  EXPECT_EQ(r.arquivos, 4);
  EXPECT_FALSE(r.backup);
  ASSERT_TRUE(r.trocar);
  const json s = nucleo::ler_json(apoio::ler_arquivo(at / "servico.json"));
  EXPECT_EQ(s["nova"], (at / "anterior").string());
  EXPECT_EQ(s["anterior"], (at / "desfeita").string());
  // Handed over like an update: the version put back must give its sign of life.
  EXPECT_EQ(s["confirmacao"], (at / "confirmado.txt").string());
  EXPECT_EQ(s["confirmar_versao"], "1.50.2");
  EXPECT_EQ(nucleo::ler_json(apoio::ler_arquivo(at / "confirmar.json")), json({{"versao", "1.50.2"}}));
  EXPECT_EQ(apoio::ler_arquivo(at / "historico" / "ultima.json"),
            "{\n \"de\": \"1.50.2\",\n \"para\": \"9.0.0\",\n \"quando\": \"q\",\n \"modo\": \"exe\",\n \"extra\": "
            "\"ção\",\n \"desfeita\": true\n}");
  // Undone and swapped: a second undo is refused and writes no new service file.
  fs::remove(at / "servico.json");
  EXPECT_EQ(atualizador::desfazer(base, "1.50.2", k.publica).erro, "a última atualização já foi desfeita");
  EXPECT_FALSE(fs::exists(at / "servico.json"));
  // Undone but never swapped (9.0.0 still runs): handed over again.
  EXPECT_TRUE(atualizador::desfazer(base, "9.0.0", k.publica).ok);
}

// An undo hands over only the version the record says came before the one that runs: after a
// hand-over that never ran, `anterior` holds the version before the previous one.
TEST_F(AtualizadorInstalar, DesfazerSoQuandoORegistroEAGuardadaConferem) {
  struct Caso {
    const char* nome;
    std::string rodando, guardada;
    bool assinada;
    std::string erro;  // empty: handed over
    std::function<void(const fs::path& anterior)> mexer = [](const fs::path&) {};
  };
  const auto outra = apoio_pacote::chaves_novas();
  const std::vector<Caso> casos = {
      {"troca que não aconteceu", "1.50.2", "1.40.0", true,
       "a última atualização registrada (para a versão 9.50.2) não é a versão que está rodando (1.50.2); não dá para "
       "desfazer"},
      {"guardada é outra versão", "9.50.2", "1.40.0", true,
       "a versão guardada (1.40.0) não é a 1.50.2 de antes da última atualização; não dá para desfazer"},
      {"guardada sem lista assinada", "9.50.2", "1.50.2", false,
       "a versão guardada (sem lista assinada) não é a 1.50.2 de antes da última atualização; não dá para desfazer"},
      {"tudo confere", "9.50.2", "1.50.2", true, ""},
      // The list must hold under the maker's key for every file, not only name the version.
      {"lista plantada só com a versão", "9.50.2", "1.50.2", false,
       "a versão guardada não confere com a sua lista assinada (sem lista de arquivos (falta um membro)); não dá "
       "para desfazer",
       [](const fs::path& a) {
         std::ofstream(a / programa::integridade::INTEGRIDADE_EXE_ARQ) << R"({"v":"1.50.2"})";
         std::ofstream(a / atualizador::EXE_PRINCIPAL, std::ios::app) << "x";
       }},
      {"um arquivo mudou depois de assinado", "9.50.2", "1.50.2", true,
       "a versão guardada não confere com a sua lista assinada (alterado: " + std::string(atualizador::EXE_PRINCIPAL) +
           "); não dá para desfazer",
       [](const fs::path& a) { std::ofstream(a / atualizador::EXE_PRINCIPAL, std::ios::app) << "x"; }},
      {"um arquivo a mais", "9.50.2", "1.50.2", true,
       "a versão guardada não confere com a sua lista assinada (arquivo a mais: intrusa.dll); não dá para desfazer",
       [](const fs::path& a) { std::ofstream(a / "intrusa.dll") << "x"; }},
      {"assinada por outra chave", "9.50.2", "1.50.2", true,
       "a versão guardada não confere com a sua lista assinada (lista de arquivos com assinatura inválida); não dá "
       "para desfazer",
       [&](const fs::path& a) { programa::integridade::gravar_integridade_exe(a, outra.segredo, "1.50.2"); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(at);
    fs::create_directories(at / "historico");
    nucleo::escrever_atomico(at / "historico" / "ultima.json",
                             R"({"de": "1.50.2", "para": "9.50.2", "quando": "q", "modo": "exe", "desfeita": false})");
    apoio_pacote::montar_programa(at / "anterior", {.versao = c.guardada, .assinar = c.assinada}, k.segredo);
    c.mexer(at / "anterior");
    EXPECT_EQ(atualizador::recusa_de_desfazer(base, c.rodando, k.publica), c.erro);
    const auto r = atualizador::desfazer(base, c.rodando, k.publica);
    EXPECT_EQ(r.ok, c.erro.empty());
    EXPECT_EQ(r.erro, c.erro);
    EXPECT_EQ(fs::exists(at / "servico.json"), c.erro.empty());
    EXPECT_EQ(nucleo::ler_json(apoio::ler_arquivo(at / "historico" / "ultima.json"))["desfeita"], c.erro.empty());
  }
}

// The streamer's first install came from a folder without a signed list (the run command's
// folder, the ZIP): the install records that folder, file by file, before the swapper moves it
// aside, and the undo, the swapper's last look and the panel's offer trust that record. A kept
// folder changed since (a file altered, a library planted) is refused, with what differs.
TEST_F(AtualizadorInstalar, PrimeiraInstalacaoSemListaPodeSerDesfeita) {
  struct Caso {
    const char* nome;
    std::function<void(const fs::path& anterior)> mexer;
    std::string erro;  // empty: undone
  };
  const std::vector<Caso> casos = {
      {"como saiu", [](const fs::path&) {}, ""},
      {"um arquivo mudou", [](const fs::path& a) { std::ofstream(a / "versao.txt") << "1.50.3\n"; },
       "a versão guardada não é a 1.50.2 que saiu do lugar na última atualização (alterado: versao.txt); não dá "
       "para desfazer"},
      {"uma biblioteca a mais", [](const fs::path& a) { std::ofstream(a / "trocador" / "intrusa.dll") << "x"; },
       "a versão guardada não é a 1.50.2 que saiu do lugar na última atualização (arquivo a mais: "
       "trocador/intrusa.dll); não dá para desfazer"},
      // A list planted beside a changed program names the version but proves nothing: the record decides.
      {"lista plantada e o programa mudado",
       [](const fs::path& a) {
         std::ofstream(a / programa::integridade::INTEGRIDADE_EXE_ARQ) << R"({"v":"1.50.2"})";
         std::ofstream(a / atualizador::EXE_PRINCIPAL, std::ios::app) << "x";
       },
       "a versão guardada não é a 1.50.2 que saiu do lugar na última atualização (alterado: " +
           std::string(atualizador::EXE_PRINCIPAL) + "); não dá para desfazer"},
      {"programa cortado (disco com defeito)",
       [](const fs::path& a) { fs::resize_file(a / atualizador::EXE_PRINCIPAL, 4096); },
       "a versão guardada não é a 1.50.2 que saiu do lugar na última atualização (alterado: " +
           std::string(atualizador::EXE_PRINCIPAL) + "); não dá para desfazer"},
      // Even a build the maker signed is not the folder that was moved aside.
      {"outra pasta assinada pelo dono",
       [&](const fs::path& a) {
         std::ofstream(a / "versao.txt") << "1.50.2 \n";
         programa::integridade::gravar_integridade_exe(a, k.segredo, "1.50.2");
       },
       "a versão guardada não é a 1.50.2 que saiu do lugar na última atualização (alterado: versao.txt); não dá "
       "para desfazer"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(at);
    fs::remove_all(base);
    apoio_pacote::montar_programa(base, {.versao = "1.50.2", .assinar = false}, "");
    const auto antes = retrato(base);
    const auto r = atualizador::instalar_exe(pacote({}), base, "1.50.2", "9.0.0", k.publica, true);
    ASSERT_TRUE(r.ok) << r.erro;
    const json guardada = nucleo::ler_json(apoio::ler_arquivo(at / "historico" / "guardada.json"));
    EXPECT_EQ(guardada["de"], "1.50.2");
    EXPECT_EQ(guardada["para"], "9.0.0");
    EXPECT_EQ(guardada["quando"], nucleo::ler_json(apoio::ler_arquivo(at / "historico" / "ultima.json"))["quando"]);
    nlohmann::json esperado = nlohmann::json::object();
    for (const auto& [rel, conteudo] : antes) esperado[rel] = nucleo::hex(nucleo::sha256(conteudo));
    EXPECT_EQ(nlohmann::json::parse(guardada["a"].dump()), esperado);
    // The swapper's move, as it makes it.
    fs::rename(base, at / "anterior");
    fs::rename(at / "nova", base);
    c.mexer(at / "anterior");
    EXPECT_EQ(atualizador::recusa_de_desfazer(base, "9.0.0", k.publica), c.erro);
    const auto d = atualizador::desfazer(base, "9.0.0", k.publica);
    EXPECT_EQ(d.erro, c.erro);
    ASSERT_EQ(d.ok, c.erro.empty());
    if (!d.ok) continue;
    EXPECT_EQ(d.para, "1.50.2");
    // The swapper's copy comes from the kept folder: its record answers for it, and only as it was.
    EXPECT_NO_THROW(atualizador::conferir_troca(*d.trocar, k.publica));
    // The kept folder is looked at again at that last look: changed after the undo's check, the
    // swap is called off.
    const std::string versao_txt = apoio::ler_arquivo(at / "anterior" / "versao.txt");
    std::ofstream(at / "anterior" / "versao.txt") << "1.50.3\n";
    try {
      atualizador::conferir_troca(*d.trocar, k.publica);
      ADD_FAILURE() << "uma pasta guardada mexida depois do desfazer passou";
    } catch (const atualizador::ErroAtualizacao& e) {
      EXPECT_EQ(std::string(e.what()),
                "o trocador ou suas instruções não conferem (a versão guardada não é a 1.50.2 que saiu do lugar na "
                "última atualização (alterado: versao.txt); não dá para desfazer); troca cancelada");
    }
    nucleo::escrever_atomico(at / "anterior" / "versao.txt", versao_txt, {.modo_texto = false});
    EXPECT_NO_THROW(atualizador::conferir_troca(*d.trocar, k.publica));
    std::ofstream(at / "trocador-em-uso" / atualizador::EXE_TROCADOR, std::ios::app) << "x";
    try {
      atualizador::conferir_troca(*d.trocar, k.publica);
      ADD_FAILURE() << "uma cópia mexida do trocador passou";
    } catch (const atualizador::ErroAtualizacao& e) {
      EXPECT_EQ(std::string(e.what()), "o trocador ou suas instruções não conferem (alterado: " +
                                           std::string(atualizador::EXE_TROCADOR) + "); troca cancelada");
    }
  }
}

// A package that could never pass is refused from the archive's directory: without a signed
// list, with a list of another key, or one that names other files than the package holds. Its
// members are never read: each package here has a member whose data is damaged, which any attempt
// to write it would meet (and a large one that would take the disk first).
TEST_F(AtualizadorInstalar, PacoteSemListaRecusadoAntesDeEscrever) {
  const std::string grande(24u << 20, '\0');
  const std::string ruido = [] {
    std::string r;
    for (int i = 0; i < 20000; ++i) r += std::to_string(i * 7919 % 10007) + ",";
    return r;
  }();
  auto montar = [&](const std::string& nome, bool assinar, const std::string& segredo,
                    const std::function<void(const fs::path&)>& depois) {
    const fs::path pasta = t.caminho() / nome;
    apoio_pacote::montar_programa(pasta, {.extras = {{"dados/ruido.txt", ruido}, {"dados/grande.bin", grande}},
                                          .assinar = assinar},
                                  segredo);
    if (depois) depois(pasta);
    return apoio_pacote::estragar_membro(apoio_pacote::zip_da_pasta(pasta, "Vantiro"), "Vantiro/dados/ruido.txt");
  };
  const std::string recusa =
      "a assinatura do pacote de atualização não confere (não foi feito pelo dono do programa ou está incompleto); "
      "atualização recusada: ";
  struct Caso {
    const char* nome;
    std::string zip, erro;
  };
  const std::vector<Caso> casos = {
      {"sem lista", montar("sem", false, "", nullptr), recusa + "sem lista de arquivos (não está no pacote)"},
      {"lista de outra chave", montar("outra", true, apoio_pacote::chaves_novas().segredo, nullptr),
       recusa + "lista de arquivos com assinatura inválida"},
      {"arquivo que a lista não nomeia",
       montar("a_mais", true, k.segredo, [](const fs::path& p) { std::ofstream(p / "dados" / "z.dll") << "z"; }),
       recusa + "arquivo a mais: dados/z.dll"},
      {"arquivo que a lista nomeia e falta",
       montar("falta", true, k.segredo, [](const fs::path& p) { fs::remove(p / "autoteste.txt"); }),
       recusa + "faltando: autoteste.txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
#ifndef _WIN32
    // What this process wrote meanwhile: a member of 24 MB written would show here.
    auto escrito = [] {
      std::ifstream io("/proc/self/io");
      for (std::string k, v; io >> k >> v;)
        if (k == "wchar:") return std::stoull(v);
      return 0ull;
    };
    const auto antes = escrito();
#endif
    const auto r = atualizador::aplicar_arquivo(base, "1.50.2", c.zip, k.publica, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erro, c.erro);
    EXPECT_EQ(r.codigo, "assinatura");
#ifndef _WIN32
    EXPECT_LT(escrito() - antes, 8ull << 20);
#endif
    EXPECT_FALSE(fs::exists(at / "_baixado"));
    EXPECT_FALSE(fs::exists(at / "nova"));
  }
}

TEST_F(AtualizadorInstalar, BaixarEAplicarPeloServico) {
  pares::ServicoAtualizacao s;
  const json cfg = {{"atualizacao_permitir_local", true}};
  const std::string zip = pacote({});
  const std::string url = s.base() + "/v1/zip/9.0.0";
  s.roteiro("/v1/zip/9.0.0", pares::Deixa::de_corpo(zip));
  auto man = apoio_pacote::manifesto(zip, "9.0.0", url, k.segredo);
  struct Caso {
    std::string nome;
    json man;
    std::string erro, codigo;
    bool baixa;
  };
  auto com = [&](const char* chave, json v) {
    json m = man;
    if (v.is_null()) m.erase(chave);
    else m[chave] = std::move(v);
    return m;
  };
  std::string maior = zip + "x";
  const std::vector<Caso> casos = {
      {"nao mais nova", com("versao", "1.50.2"), "essa versão não é mais nova que a atual", "outro", false},
      {"lacre errado", com("assinatura", std::string(128, 'a')),
       "o lacre (assinatura) da versão no servidor não confere; atualização recusada", "assinatura", false},
      {"sem lacre", com("assinatura", nullptr),
       "o lacre (assinatura) da versão no servidor não confere; atualização recusada", "assinatura", false},
      {"sha maiusculo", com("sha256", nucleo::maiusculas(man["sha256"].get<std::string>())),
       "o lacre (assinatura) da versão no servidor não confere; atualização recusada", "assinatura", false},
      {"sem versao", com("versao", nullptr),
       "erro inesperado na atualização (invalid_argument: o manifesto não diz a versão)", "outro", false},
  };
  for (const auto& c : casos) {
    const auto antes = s.pedidos_de("/v1/zip/9.0.0");
    const auto r = atualizador::baixar_e_aplicar(cfg, base, "1.50.2", c.man, k.publica, true);
    EXPECT_FALSE(r.ok) << c.nome;
    EXPECT_EQ(r.erro, c.erro) << c.nome;
    EXPECT_EQ(r.codigo, c.codigo) << c.nome;
    EXPECT_EQ(s.pedidos_de("/v1/zip/9.0.0"), antes) << c.nome;
    EXPECT_FALSE(fs::exists(at)) << c.nome;
  }
  // One byte more or less than announced (each sealed as it is): the size check.
  for (const std::string& outro : {zip.substr(0, zip.size() - 1), maior}) {
    s.roteiro("/v1/zip/9.0.0", pares::Deixa::de_corpo(outro));
    const auto r = atualizador::baixar_e_aplicar(cfg, base, "1.50.2", man, k.publica, true);
    EXPECT_EQ(r.erro, "o ZIP baixado tem tamanho diferente do manifesto; atualização recusada");
    EXPECT_EQ(r.codigo, "sha256");
  }
  std::string trocado = zip;
  trocado[trocado.size() / 2] ^= 1;
  s.roteiro("/v1/zip/9.0.0", pares::Deixa::de_corpo(trocado));
  EXPECT_EQ(atualizador::baixar_e_aplicar(cfg, base, "1.50.2", man, k.publica, true).erro,
            "o ZIP baixado não confere com o SHA-256 do manifesto; atualização recusada");
  // The service's package with a redirect: refused (its redirects are never followed).
  s.roteiro("/v1/zip/9.0.0", pares::Deixa::redirecionar("/outro"));
  EXPECT_EQ(atualizador::baixar_e_aplicar(cfg, base, "1.50.2", man, k.publica, true).codigo, "download");
  s.roteiro("/v1/zip/9.0.0", pares::Deixa::de_corpo(zip));
  const auto r = atualizador::baixar_e_aplicar(cfg, base, "1.50.2", man, k.publica, true);
  EXPECT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.para, "9.0.0");
  // A file chosen by the streamer: empty or over the cap refused before anything.
  EXPECT_EQ(atualizador::aplicar_arquivo(base, "1.50.2", "", k.publica, true).erro,
            "o arquivo de atualização está vazio ou é grande demais");
}

TEST_F(AtualizadorInstalar, ManifestoAntigo) {
  pares::ServicoAtualizacao s;
  json cfg = {{"atualizacao_permitir_local", true}, {"atualizacao_url", "  "}};
  EXPECT_EQ(atualizador::verificar(cfg, "1.50.2").estado, "sem_servidor");
  EXPECT_TRUE(s.pedidos().empty());
  cfg["atualizacao_url"] = s.base() + "/m/manifest.json";
  const std::string sha(64, 'A');
  json novidades = json::array({"", "\x01\x02"});
  for (int i = 0; i < 30; ++i) novidades.push_back("n" + std::to_string(i));
  const json m = {{"versao", " 9.0 "}, {"zip", "pacote.zip"}, {"sha256", sha}, {"bytes", "123"},
                  {"novidades", novidades}, {"data", "2026-01-01T10"}};
  s.roteiro("/m/manifest.json", pares::Deixa::de_corpo("\xEF\xBB\xBF" + m.dump()));
  auto v = atualizador::verificar(cfg, "1.50.2");
  EXPECT_EQ(v.estado, "disponivel") << v.erro;
  EXPECT_EQ(v.nova, "9.0");
  ASSERT_TRUE(v.manifesto);
  EXPECT_EQ((*v.manifesto)["zip"], s.base() + "/m/pacote.zip");
  EXPECT_EQ((*v.manifesto)["sha256"], std::string(64, 'a'));
  EXPECT_EQ((*v.manifesto)["bytes"], 123);
  EXPECT_EQ(v.novidades.size(), 25u);
  EXPECT_EQ(v.novidades.front(), "n0");
  EXPECT_EQ((*v.manifesto)["data"], "2026-01-01T10");
  EXPECT_EQ(atualizador::verificar(cfg, "9.0.0").estado, "em_dia");
  // The legacy record carries no seal: never installed.
  const auto r = atualizador::baixar_e_aplicar(cfg, base, "1.50.2", *v.manifesto, k.publica, true);
  EXPECT_EQ(r.codigo, "assinatura");
  struct Caso {
    json corpo;
    std::string erro;
  };
  auto com = [&](const char* chave, json valor) {
    json x = m;
    x[chave] = std::move(valor);
    return x.dump();
  };
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"[]", "o manifesto de atualização está quebrado (não é um objeto)"},
      {com("versao", "1.2.3.4"), "manifesto: versão inválida: '1.2.3.4' (use o formato 1.00)"},
      {com("zip", "https://fora.example/x.zip"),
       "o endereço fora.example não está na lista de servidores permitidos (atualizacao_hosts)"},
      {com("sha256", std::string(63, 'a')), "manifesto sem SHA-256 válido (a atualização não é aceita sem ele)"},
      {com("bytes", -1), "manifesto com tamanho de ZIP inválido"},
      {com("bytes", 209715201), "manifesto com tamanho de ZIP inválido"},
  };
  for (const auto& [corpo, erro] : casos) {
    s.roteiro("/m/manifest.json", pares::Deixa::de_corpo(corpo));
    v = atualizador::verificar(cfg, "1.50.2");
    EXPECT_EQ(v.estado, "erro") << corpo;
    EXPECT_EQ(v.erro, erro) << corpo;
  }
  s.roteiro("/m/manifest.json", pares::Deixa::de_corpo(com("bytes", 209715200)));
  EXPECT_EQ(atualizador::verificar(cfg, "1.50.2").estado, "disponivel");
}

}  // namespace teste_instalar_atualizador
