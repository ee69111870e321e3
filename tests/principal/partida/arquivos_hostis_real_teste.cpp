// The real program started on a hostile data folder: a settings file nested 50,000 deep (with a
// good copy beside it), a credits file of 300,001 keys, links to a file and a folder outside in
// place of the followers list, the accepted-blocks list, the settings' temporary and the archives'
// folder, and an actions file with a bad byte. Each fault ends with a clear line, the program
// stays up, and nothing outside the data folder changes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::map<std::string, std::string> conteudo_de(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(pasta))
    r[e.path().lexically_relative(pasta).generic_string()] = e.is_regular_file() ? apoio::ler_arquivo(e.path()) : "";
  return r;
}

void gravar_em(const fs::path& p, const std::string& texto) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << texto;
}

}  // namespace

TEST(ArquivosHostisReal, CadaFalhaDizOQueEEForaFicaIntacto) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria fora_tmp;
  const fs::path fora = fora_tmp.caminho();
  gravar_em(fora / "alheio.txt", "de fora\n");
  fs::create_directories(fora / "registros");
  for (int i = 1; i <= 14; ++i)
    gravar_em(fora / "registros" / ("registro-2023-01-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "_00-00-00.txt"), "alheio");
  const auto antes = conteudo_de(fora);

  teste::OpcoesProgramaReal op;
  op.acoes = "[Rosa]\nsay caf\xE9\n";
  op.antes_de_abrir = [&](const fs::path& d) {
    fs::rename(d / "config.json", d / "config.json.bak");
    gravar_em(d / "config.json", std::string(50000, '[') + std::string(50000, ']'));
    std::string creditos = "{";
    for (int i = 0; i <= 200000; ++i) creditos += (i ? ",\"u" : "\"u") + std::to_string(i) + "\":1";
    gravar_em(d / "creditos.json", creditos + "}");
    for (const char* nome : {"seguidores.txt", "blocos_aceitos.txt", "config.json.tmp"})
      fs::create_symlink(fora / "alheio.txt", d / nome);
    fs::create_directory_symlink(fora / "registros", d / "registros");
    gravar_em(d / "registro.txt", "diário anterior\n");
  };
  teste::ProgramaReal v(op);
  for (const char* linha : {"Aviso: o config.json estava quebrado (JSON com aninhamento fundo demais",
                            "Aviso: creditos.json com defeito (objeto JSON com chaves demais",
                            "tem texto que não é UTF-8 na linha 2",
                            "RODANDO. Pode ir ao vivo."})
    ASSERT_TRUE(v.p->esperar_saida(linha, 60s)) << linha << v.contexto();
  // A follower arrives: the list is written as a real file of the data folder.
  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("follow", {{"uniqueId", "bia_nova"}, {"nickname", "Bia"}}));
  ASSERT_TRUE(v.p->esperar_saida("Bia", 60s)) << v.contexto();
  const fs::path seguidores = v.dados.caminho() / "seguidores.txt";
  // The list may be created empty before its line is written: wait for the line itself.
  EXPECT_TRUE(teste::esperar_que([&] { return apoio::ler_arquivo(seguidores).find("bia_nova") != std::string::npos; }, 60s))
      << v.contexto();
  EXPECT_TRUE(nucleo::arquivo_real(seguidores));
  EXPECT_TRUE(nucleo::arquivo_real(v.dados.caminho() / "blocos_aceitos.txt"));
  EXPECT_NE(apoio::ler_arquivo(v.dados.caminho() / "registro.txt").find("Aviso: o registro anterior ficou onde estava"),
            std::string::npos);

  EXPECT_FALSE(v.p->esperar(0ms).has_value()) << v.contexto();
  EXPECT_EQ(conteudo_de(fora), antes);
  v.p->sinal(SIGINT);
  EXPECT_TRUE(v.p->esperar(60s).has_value());
  EXPECT_EQ(conteudo_de(fora), antes);
}

// The settings' backup and the followers list as hard links to files outside (the same file under
// a second name): a console save and a follow leave the outside files as they were; the data
// folder's names become files of its own, the list keeping what it held.
TEST(ArquivosHostisReal, LinksFisicosNaoSaoGravadosPorDentro) {
  apoio::PastaTemporaria fora_tmp;
  const fs::path fora = fora_tmp.caminho();
  gravar_em(fora / "copia.txt", "de fora: não é uma cópia dos ajustes\n");
  gravar_em(fora / "lista.txt", "ana_antiga\n");
  const auto antes = conteudo_de(fora);
  teste::OpcoesProgramaReal op;
  op.antes_de_abrir = [&](const fs::path& d) {
    fs::create_hard_link(fora / "copia.txt", d / "config.json.bak");
    fs::create_hard_link(fora / "lista.txt", d / "seguidores.txt");
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  const fs::path dados = v.dados.caminho();

  v.p->escrever("nick Steve02\n");
  ASSERT_TRUE(v.p->esperar_saida("Nick do Minecraft salvo: Steve02", 60s)) << v.contexto();
  EXPECT_NE(apoio::ler_arquivo(dados / "config.json").find("Steve02"), std::string::npos);
  EXPECT_EQ(fs::hard_link_count(dados / "config.json.bak"), 1u);
  EXPECT_NE(apoio::ler_arquivo(dados / "config.json.bak").find("Streamer01"), std::string::npos);

  ASSERT_TRUE(v.tf.esperar_conexao(1, 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("follow", {{"uniqueId", "bia_nova"}, {"nickname", "Bia"}}));
  const fs::path seguidores = dados / "seguidores.txt";
  ASSERT_TRUE(teste::esperar_que([&] { return apoio::ler_arquivo(seguidores).find("bia_nova") != std::string::npos; }, 60s))
      << v.contexto();
  EXPECT_EQ(fs::hard_link_count(seguidores), 1u);
  EXPECT_EQ(apoio::ler_texto(seguidores), "ana_antiga\nbia_nova\n");
  EXPECT_EQ(conteudo_de(fora), antes);
}
