// The real program and its updates: the whole road through a local HTTPS service, the undo that
// brings the previous version back, and what an interrupted or rolled-back update leaves in the
// data folder (the service hears of a failed swap, an undo that would bring back the wrong
// version is refused, a swapper that died during its wait still gets its rollback done).
// Linux only: the real program's helpers are this system's.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "apoio_pacote.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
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
  // The swapper's copy is checked against the kept version's signed list with this key.
  op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}};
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
  EXPECT_TRUE(teste::esperar_que([&] { return nucleo::split(apoio::ler_arquivo(registro)).size() >= 2; }, 60s));
  EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "1.40.0");
  EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(copia / "versao.txt")), "1.40.0");
  EXPECT_TRUE(fs::is_regular_file(v.pasta_dados / "_atualizacao" / "anterior-falhou" / "vantiro"));
  EXPECT_FALSE(fs::exists(v.pasta_dados / "_atualizacao" / "confirmar.json"));
  // The stand-in ends by itself ("sair"): nothing of the test goes on running.
}

// The undo on the real program: it runs as the version an update brought (the record says it came
// from 1.40.0, kept signed in `anterior`); `desfazer atualizacao` hands the kept version to the
// swapper, which checks out against its signed list, and 1.40.0 is back in the program folder and
// started, the real program set aside as the undone one.
TEST(AtualizacaoReal, DesfazerTrazAVersaoAnteriorDeVolta) {
  apoio::PastaTemporaria programa;
  const fs::path copia = copia_do_programa(programa);
  const fs::path registro = programa.caminho() / "iniciados.txt";
  const auto chaves = apoio_pacote::chaves_novas();
  const json antes = {{"de", "1.40.0"}, {"para", RODANDO}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"},
                      {"desfeita", false}};
  teste::OpcoesProgramaReal op;
  op.binario = (copia / "vantiro").string();
  op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}};
  op.antes_de_abrir = [&](const fs::path& dados) {
    gravar_registro(dados, antes);
    apoio_pacote::montar_programa(dados / "_atualizacao" / "anterior",
                                  {.versao = "1.40.0", .extras = {{"roteiro.txt", "sair\n\n" + registro.string() + "\n"}}},
                                  chaves.segredo);
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
  v.p->escrever("desfazer atualizacao\n");
  ASSERT_TRUE(v.p->esperar_saida("ATUALIZAÇÃO DESFEITA: voltou da versão " + RODANDO + " para a 1.40.0", 30s))
      << v.contexto();
  const fs::path at = v.pasta_dados / "_atualizacao";
  ASSERT_TRUE(teste::esperar_que([&] { return fs::exists(registro); }, 60s))
      << v.contexto() << apoio::ler_arquivo(at / "trocador.log");
  EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "1.40.0");
  EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(copia / "versao.txt")), "1.40.0");
  // The real program, set aside whole.
  EXPECT_TRUE(fs::is_regular_file(at / "desfeita" / "vantiro"));
  EXPECT_FALSE(fs::exists(at / "desfeita" / "versao.txt"));
  json depois = antes;
  depois["desfeita"] = true;
  EXPECT_EQ(nucleo::ler_json(apoio::ler_arquivo(at / "historico" / "ultima.json")), depois);
  EXPECT_TRUE(teste::esperar_que([&] { return apoio::ler_arquivo(at / "trocador.log").find("== trocador fim (codigo 0) ==") !=
                                              std::string::npos; }, 30s))
      << apoio::ler_arquivo(at / "trocador.log");
  // The stand-in ends by itself ("sair").
}

// The whole road on the real program, through a local HTTPS update service with the test's own
// certificate authority and a key pair the test makes: the check finds 9.50.2, the package is
// downloaded, its seal, digest and signed list checked, its self-test run, the swapper puts it in
// place and starts it. A version that confirms stays; one that never does is rolled back, the
// old real program runs again and tells the service the swap failed.
TEST(AtualizacaoReal, EstradaInteiraPeloServicoHttps) {
  struct Caso {
    const char* nome;
    bool confirma;
  };
  for (const Caso c : {Caso{"confirma", true}, Caso{"nunca confirma", false}}) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria t;
    const auto [cert, chave_tls] = apoio_pacote::certificado_localhost(t.caminho());
    const fs::path checar = t.caminho() / "checar.json", zip = t.caminho() / "pacote.zip";
    std::ofstream(t.caminho() / "rotas.json")
        << json{{"/v1/checar", checar.string()}, {"/v1/zip/9.50.2", zip.string()}}.dump();
    apoio::Processo::Opcoes so;
    so.argumentos = {std::string(VANTIRO_FONTES) + "/tests/pares/servico_https/servidor.py", cert.string(),
                     chave_tls.string(), "--rotas", (t.caminho() / "rotas.json").string()};
    apoio::Processo servico("/usr/bin/python3", so);
    ASSERT_TRUE(servico.esperar_saida("\n", 20s)) << servico.erros();
    const std::string porta = nucleo::split(servico.saida()).at(1);

    const auto chaves = apoio_pacote::chaves_novas();
    const fs::path copia = copia_do_programa(t);
    const fs::path registro = t.caminho() / "iniciados.txt";
    teste::OpcoesProgramaReal op;
    op.binario = (copia / "vantiro").string();
    op.extra = {{"atualizacao_servidor", "https://localhost:" + porta}, {"atualizacao_auto", false}};
    op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}, {"QZV_ATUALIZACAO_CA", cert.string()}};
    op.antes_de_abrir = [&](const fs::path& dados) {
      const fs::path fonte = t.caminho() / "fonte";
      const std::string roteiro = c.confirma ? "confirmar\n" + (dados / "_atualizacao" / "confirmado.txt").string() +
                                                   "\n" + registro.string() + "\n"
                                             : "sair\n\n" + registro.string() + "\n";
      apoio_pacote::montar_programa(fonte, {.versao = "9.50.2", .extras = {{"roteiro.txt", roteiro}}},
                                    chaves.segredo);
      const std::string pacote = apoio_pacote::zip_da_pasta(fonte, "Vantiro");
      nucleo::escrever_atomico(zip, pacote, {.modo_texto = false});
      json man = apoio_pacote::manifesto(pacote, "9.50.2", "/v1/zip/9.50.2", chaves.segredo, false);
      const json assinatura = man["assinatura"];
      man.erase("assinatura");
      nucleo::escrever_atomico(checar, json{{"proximo", 900}, {"manifesto", man}, {"assinatura", assinatura}}.dump(),
                               {.modo_texto = false});
    };
    teste::ProgramaReal v(op);
    ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
    v.p->escrever("atualizar\n");
    ASSERT_TRUE(v.p->esperar_saida("ATUALIZAÇÃO: " + RODANDO + " -> 9.50.2 instalada", 120s))
        << v.contexto() << servico.erros();
    const fs::path at = v.pasta_dados / "_atualizacao";
    ASSERT_TRUE(teste::esperar_que([&] { return nucleo::split(apoio::ler_arquivo(registro)).size() >= 2; }, 60s))
        << apoio::ler_arquivo(at / "trocador.log");
    EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "9.50.2");
    // The first request told the service this version and that nothing was tried before.
    EXPECT_NE(servico.erros().find("POST /v1/checar"), std::string::npos) << servico.erros();
    if (c.confirma) {
      EXPECT_TRUE(teste::esperar_que([&] { return apoio::ler_arquivo(at / "trocador.log").find("== trocador fim (codigo 0) ==") !=
                                                      std::string::npos; }, 30s))
          << apoio::ler_arquivo(at / "trocador.log");
      EXPECT_NE(apoio::ler_arquivo(at / "trocador.log").find("versao nova confirmou que abriu direito"), std::string::npos);
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(copia / "versao.txt")), "9.50.2");
      EXPECT_TRUE(fs::is_regular_file(at / "anterior" / "vantiro"));
      EXPECT_FALSE(fs::exists(at / "anterior" / "versao.txt"));  // the real program, kept for the undo
      EXPECT_EQ(apoio::ler_arquivo(at / "confirmado.txt"), "9.50.2");
      for (const auto& l : nucleo::splitlines(apoio::ler_arquivo(registro))) {
        const auto partes = nucleo::split(l);
        if (partes.size() == 2) ::kill(std::stoi(partes[1]), SIGKILL);
      }
    } else {
      // Rolled back: the real program runs again from its folder and reports the failed swap.
      ASSERT_TRUE(teste::esperar_que([&] { return apoio::ler_arquivo(at / "trocador.log").find("== trocador fim") !=
                                                      std::string::npos; }, 60s))
          << apoio::ler_arquivo(at / "trocador.log");
      EXPECT_NE(apoio::ler_arquivo(at / "trocador.log").find("versao anterior de volta no lugar"), std::string::npos)
          << apoio::ler_arquivo(at / "trocador.log");
      EXPECT_FALSE(fs::exists(copia / "versao.txt"));
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(at / "anterior-falhou" / "versao.txt")), "9.50.2");
      const json erro_troca = {{"estado", "erro"}, {"versao", "9.50.2"}, {"erro", "troca"}};
      EXPECT_TRUE(teste::esperar_que(
          [&] {
            try {
              return nucleo::ler_json(apoio::ler_arquivo(v.pasta_dados / "config.json"))["atualizacao_ult"] ==
                     erro_troca;
            } catch (const std::exception&) {
              return false;
            }
          },
          30s))
          << apoio::ler_arquivo(v.pasta_dados / "config.json");
    }
  }
}

}  // namespace teste_atualizacao_real

#endif  // _WIN32
