// The real program over what an interrupted or rolled-back update leaves in its data folder: the
// service hears of a failed swap, and an undo that would bring back the wrong version is refused.
// Linux only: the real program's helpers are this system's.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "apoio_pacote.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "pares/servico_atualizacao.hpp"
#include "principal/apoio/programa_real_apoio.hpp"

namespace teste_atualizacao_real {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const std::string RODANDO(nucleo::VERSAO_PROGRAMA);

void gravar_registro(const fs::path& dados, const json& registro) {
  fs::create_directories(dados / "_atualizacao" / "historico");
  nucleo::escrever_atomico(dados / "_atualizacao" / "historico" / "ultima.json", registro.dump(1));
}

// The program folder copied, for a test whose program may be swapped.
fs::path copia_do_programa(const apoio::PastaTemporaria& t) {
  const fs::path copia = t.caminho() / "Vantiro";
  fs::copy(VANTIRO_PASTA_PROGRAMA, copia, fs::copy_options::recursive);
  return copia;
}

// "ok" went to the settings before the restart into 9.50.2, and the running version is the old
// one (the new version never confirmed and was rolled back): the next check says the swap failed.
TEST(AtualizacaoReal, VersaoQueVoltouNaoEContadaComoSucesso) {
  pares::ServicoAtualizacao s;
  s.roteiro("/v1/checar", pares::Deixa::de_corpo(R"({"proximo": 900})"));
  teste::OpcoesProgramaReal op;
  op.extra = {{"atualizacao_servidor", s.base()},
              {"atualizacao_permitir_local", true},
              {"atualizacao_ult", {{"estado", "ok"}, {"versao", "9.50.2"}, {"erro", ""}}}};
  op.antes_de_abrir = [](const fs::path& dados) {
    gravar_registro(dados, {{"de", RODANDO}, {"para", "9.50.2"}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"},
                            {"desfeita", false}});
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
  const json erro_troca = {{"estado", "erro"}, {"versao", "9.50.2"}, {"erro", "troca"}};
  EXPECT_TRUE(teste::esperar_que(
      [&] {
        try {
          return nucleo::ler_json(apoio::ler_arquivo(v.pasta_dados / "config.json"))["atualizacao_ult"] == erro_troca;
        } catch (const std::exception&) {
          return false;
        }
      },
      30s))
      << apoio::ler_arquivo(v.pasta_dados / "config.json");
  v.p->escrever("atualizar verificar\n");
  ASSERT_TRUE(teste::esperar_que([&] { return s.pedidos_de("/v1/checar") > 0; }, 30s)) << v.contexto();
  const json corpo = nucleo::ler_json(s.pedidos().front().corpo);
  EXPECT_EQ(corpo["versao"], RODANDO);
  EXPECT_EQ(corpo["ult"], erro_troca);
  ASSERT_TRUE(v.p->esperar_saida("Você já está na versão mais nova", 30s)) << v.contexto();
}

// The record does not match what runs (a hand-over that never ran), or the kept folder is not
// the record's previous version: the undo is refused, nothing is handed over, nothing restarts.
TEST(AtualizacaoReal, DesfazerQueTrariaOutraVersaoERecusado) {
  struct Caso {
    const char* nome;
    json registro;
    std::string guardada;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {"troca interrompida",
       {{"de", RODANDO}, {"para", "9.50.2"}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"}, {"desfeita", false}},
       "1.40.0",
       "a última atualização registrada (para a versão 9.50.2) não é a versão que está rodando (" + RODANDO +
           "); não dá para desfazer"},
      {"guardada é outra",
       {{"de", "1.40.0"}, {"para", RODANDO}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"}, {"desfeita", false}},
       "1.30.0",
       "a versão guardada (1.30.0) não é a 1.40.0 de antes da última atualização; não dá para desfazer"},
  };
  const auto chaves = apoio_pacote::chaves_novas();
  // The program runs from a copy of its folder: an undo that went through would swap that copy,
  // never the build's.
  apoio::PastaTemporaria programa;
  const fs::path copia = copia_do_programa(programa);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::OpcoesProgramaReal op;
    op.binario = (copia / "vantiro").string();
    op.antes_de_abrir = [&](const fs::path& dados) {
      gravar_registro(dados, c.registro);
      apoio_pacote::montar_programa(dados / "_atualizacao" / "anterior", {.versao = c.guardada}, chaves.segredo);
    };
    teste::ProgramaReal v(op);
    ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
    v.p->escrever("desfazer atualizacao\n");
    ASSERT_TRUE(v.p->esperar_saida("Não foi possível desfazer: " + c.erro, 30s)) << v.contexto();
    EXPECT_EQ(v.p->saida().find("ATUALIZAÇÃO DESFEITA"), std::string::npos);
    EXPECT_FALSE(fs::exists(v.pasta_dados / "_atualizacao" / "servico.json"));
    EXPECT_EQ(nucleo::ler_json(apoio::ler_arquivo(v.pasta_dados / "_atualizacao" / "historico" / "ultima.json")),
              c.registro);
  }
}

// The swapper died while it waited for this version's sign of life (the PC was switched off):
// the request is older than the wait and no swapper runs. The program hands the rollback to a new
// swapper, which puts the previous version back and starts it.
TEST(AtualizacaoReal, TrocadorQueMorreuNaEsperaAindaVoltaAAnterior) {
  apoio::PastaTemporaria programa;
  const fs::path copia = copia_do_programa(programa);
  const fs::path registro = programa.caminho() / "iniciados.txt";
  const auto chaves = apoio_pacote::chaves_novas();
  teste::OpcoesProgramaReal op;
  op.binario = (copia / "vantiro").string();
  op.antes_de_abrir = [&](const fs::path& dados) {
    const fs::path at = dados / "_atualizacao";
    apoio_pacote::montar_programa(at / "anterior",
                                  {.versao = "1.40.0", .extras = {{"roteiro.txt", "sair\n\n" + registro.string() + "\n"}}},
                                  chaves.segredo);
    nucleo::escrever_atomico(at / "confirmar.json", "{\"versao\": \"" + RODANDO + "\"}", {.modo_texto = false});
    fs::last_write_time(at / "confirmar.json", fs::file_time_type::clock::now() - std::chrono::minutes(10));
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("não deu sinal de vida a tempo", 60s)) << v.contexto();
  ASSERT_TRUE(teste::esperar_que([&] { return fs::exists(registro); }, 60s))
      << v.contexto() << apoio::ler_arquivo(v.pasta_dados / "_atualizacao" / "trocador.log");
  EXPECT_TRUE(teste::esperar_que([&] { return nucleo::split(apoio::ler_arquivo(registro)).size() >= 2; }, 10s));
  EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "1.40.0");
  EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(copia / "versao.txt")), "1.40.0");
  EXPECT_TRUE(fs::is_regular_file(v.pasta_dados / "_atualizacao" / "anterior-falhou" / "vantiro"));
  EXPECT_FALSE(fs::exists(v.pasta_dados / "_atualizacao" / "confirmar.json"));
  // The stand-in ends by itself ("sair"): nothing of the test goes on running.
}

}  // namespace teste_atualizacao_real

#endif  // _WIN32
