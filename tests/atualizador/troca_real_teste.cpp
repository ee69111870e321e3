// The whole road of an update on this computer, with the swapper for real: the engine stages a
// signed 9.0.0 over a running 1.50.2, the swapper puts it in place and waits for its sign of life,
// and the undo hands 1.50.2 back the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/atualizador.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"

namespace teste_troca_real_atualizador {

namespace fs = std::filesystem;
using atualizador::json;

// Runs the swapper command; the process it would wait for (this one) stands in as already gone.
int rodar_troca(const std::vector<std::string>& cmd) {
  json s = nucleo::ler_json(apoio::ler_arquivo(cmd.at(1)));
  s["esperar_pid"] = 0;
  const std::string texto = nucleo::dumps(s, nucleo::ESTILO_ARQUIVO);
  nucleo::escrever_atomico(cmd.at(1), texto);
  // The file changed here: the command binds the new bytes, as the program binds its own.
  // Started as the restart starts it, apart from the test: what it starts must outlive it (the
  // command runner would end the programs it started with it).
  apoio::Processo troca(cmd.at(0), {{cmd.at(1), "--sha256=" + nucleo::hex(nucleo::sha256(apoio::ler_arquivo(cmd.at(1))))}, {}, {}, {}});
  return troca.esperar(std::chrono::seconds(60)).value_or(-1);
}


// The undo is handed over like the install: the version put back confirms its start and stays, or
// it never does and the swapper puts the undone version back (the swap's rollback, exit code 6).
TEST(AtualizadorTrocaReal, InstalaConfirmaEDesfaz) {
  for (const bool anterior_confirma : {true, false}) {
    SCOPED_TRACE(anterior_confirma ? "a anterior confirma" : "a anterior nunca confirma");
    apoio::PastaTemporaria t;
    const fs::path base = t.caminho() / "Vantiro", dados = t.caminho() / "dados", at = dados / "_atualizacao";
    const fs::path registro = t.caminho() / "iniciados.txt";
    plataforma::definir_variavel("QZV_PASTA_DADOS", dados.string());
    const auto k = apoio_pacote::chaves_novas();
    const std::string confirmar = "confirmar\n" + (at / "confirmado.txt").string() + "\n" + registro.string() + "\n";
    apoio_pacote::montar_programa(
        base,
        {.versao = "1.50.2",
         .extras = {{"roteiro.txt", anterior_confirma ? confirmar : "sair\n\n" + registro.string() + "\n"}}},
        k.segredo);
    const fs::path fonte = t.caminho() / "fonte";
    apoio_pacote::montar_programa(fonte, {.versao = "9.0.0", .extras = {{"roteiro.txt", confirmar}}}, k.segredo);
    const auto r = atualizador::aplicar_arquivo(base, "1.50.2", apoio_pacote::zip_da_pasta(fonte, "Vantiro-9.0.0"),
                                                k.publica, true);
    ASSERT_TRUE(r.ok) << r.erro;
    ASSERT_EQ(rodar_troca(*r.trocar), 0) << apoio::ler_arquivo(at / "trocador.log");
    apoio::encerrar_programas_em(t.caminho());  // what the swapper started
    EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(base / "versao.txt")), "9.0.0");
    EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(at / "anterior" / "versao.txt")), "1.50.2");
    EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "9.0.0");

    const auto d = atualizador::desfazer(base, "9.0.0", k.publica);
    ASSERT_TRUE(d.ok) << d.erro;
    EXPECT_EQ(d.de, "9.0.0");
    EXPECT_EQ(d.para, "1.50.2");
    fs::remove(registro);
    // The swapper returns once the version put back confirmed, or once it rolled back.
    ASSERT_EQ(rodar_troca(*d.trocar), anterior_confirma ? 0 : 6) << apoio::ler_arquivo(at / "trocador.log");
    apoio::encerrar_programas_em(t.caminho());  // what the swapper started
    if (anterior_confirma) {
      EXPECT_NE(apoio::ler_arquivo(at / "trocador.log").find("versao nova confirmou que abriu direito"),
                std::string::npos);
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(base / "versao.txt")), "1.50.2");
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(at / "desfeita" / "versao.txt")), "9.0.0");
      EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "1.50.2");
      EXPECT_EQ(atualizador::desfazer(base, "1.50.2", k.publica).erro, "a última atualização já foi desfeita");
    } else {
      EXPECT_NE(apoio::ler_arquivo(at / "trocador.log").find("versao anterior de volta no lugar"), std::string::npos);
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(base / "versao.txt")), "9.0.0");
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(at / "desfeita-falhou" / "versao.txt")), "1.50.2");
      // 9.0.0 runs again, its record marked undone: the engine says so, and offers no undo of a
      // kept folder that is gone.
      EXPECT_EQ(atualizador::recusa_de_desfazer(base, "9.0.0", k.publica),
                "a versão anterior não está mais guardada; não dá para desfazer");
    }
    plataforma::remover_variavel("QZV_PASTA_DADOS");
  }
}

}  // namespace teste_troca_real_atualizador
