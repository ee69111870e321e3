// The maker's release tool, run as the maker runs it: a key pair it makes, the packages it signs
// from a Windows ZIP and a Linux program folder, and the Linux package installed by the engine
// through a local update service, as a program built with that public key installs it.
#ifdef VANTIRO_LANCAR
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/atualizador.hpp"
#include "atualizador/pacote.hpp"
#include "atualizador/transporte.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "pares/servico_atualizacao.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/comando.hpp"
#include "programa/atualizacao/chave.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/integridade.hpp"
#include "programa/atualizacao/presenca.hpp"

namespace teste_lancamento {

namespace fs = std::filesystem;
using atualizador::json;

const std::string VERSAO(nucleo::VERSAO_PROGRAMA);

plataforma::SaidaComando lancar(const std::vector<std::string>& args) {
  plataforma::PedidoComando p;
  p.args = {VANTIRO_LANCAR};
  p.args.insert(p.args.end(), args.begin(), args.end());
  p.limite_s = 120;
  return plataforma::rodar_comando(p);
}

std::string novidades_de(const std::string& versao) {
  return json::array({{{"versao", versao}, {"data", "2026-12-27"}, {"titulo", "Novo"}, {"itens", {"um", "dois"}}}})
      .dump();
}

class AtualizadorLancamento : public ::testing::Test {
 protected:
  apoio::PastaTemporaria t;
  fs::path chave = t.caminho() / "maker" / "chave.txt", saida = t.caminho() / "saida";
  fs::path linux_ = t.caminho() / "linux";
  std::string zip_windows;
  void SetUp() override {
    apoio_pacote::montar_programa(linux_, {.versao = VERSAO, .extras = {{"novidades.json", novidades_de(VERSAO)}},
                                           .assinar = false},
                                  "");
    zip_windows = apoio_pacote::montar_zip({{"Vantiro/Vantiro.exe", "MZ", 0100755},
                                            {"Vantiro/trocador/trocador.exe", "MZ", 0100755},
                                            {"Vantiro/novidades.json", novidades_de(VERSAO)},
                                            {"Vantiro/web/painel.html", "<html>"}});
    nucleo::escrever_atomico(t.caminho() / "win.zip", zip_windows, {.modo_texto = false});
  }
  std::string segredo() { return programa::atualizacao::chave_de_hex(apoio::ler_arquivo(chave)); }
};

TEST_F(AtualizadorLancamento, ChaveNovaSoDoDonoEPacotesQueOProgramaInstala) {
  const auto g = lancar({"gerar-chave", chave.string()});
  ASSERT_EQ(g.codigo, 0) << g.erros;
  struct stat st {};
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string publica = programa::ed25519::chave_publica(segredo());
  EXPECT_NE(g.saida.find(nucleo::hex(publica)), std::string::npos) << g.saida;
  EXPECT_EQ(g.saida.find(nucleo::hex(segredo())), std::string::npos);
  // A second key never replaces the first.
  const std::string antes = apoio::ler_arquivo(chave);
  EXPECT_EQ(lancar({"gerar-chave", chave.string()}).codigo, 1);
  EXPECT_EQ(apoio::ler_arquivo(chave), antes);

  const auto r = lancar({"--chave", chave.string(), "--windows", (t.caminho() / "win.zip").string(), "--linux",
                         linux_.string(), "--saida", saida.string()});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_EQ((r.saida + r.erros).find(nucleo::hex(segredo())), std::string::npos);
  EXPECT_FALSE(fs::exists(saida / ".trabalho"));
  // What the maker built stays as it was.
  EXPECT_FALSE(fs::exists(linux_ / programa::integridade::INTEGRIDADE_EXE_ARQ));

  for (const std::string so : {"windows", "linux"}) {
    SCOPED_TRACE(so);
    const std::string zip = apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-" + so + ".zip"));
    const json resposta = nucleo::ler_json(apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-" + so + ".json")));
    const auto lido = programa::presenca::ler_resposta(resposta);
    ASSERT_TRUE(lido.manifesto) << resposta.dump();
    const json& man = *lido.manifesto;
    EXPECT_EQ(man["versao"], VERSAO);
    EXPECT_EQ(man["bytes"], zip.size());
    EXPECT_EQ(man["titulo"], "Novo");
    EXPECT_EQ(man["novidades"], json::array({"um", "dois"}));
    EXPECT_TRUE(programa::presenca::conferir_manifesto(publica, man["versao"], man["sha256"], man["bytes"],
                                                       man["assinatura"]));
    const fs::path aberto = atualizador::extrair_seguro(zip, t.caminho() / ("aberto-" + so),
                                                        so == "windows" ? "Vantiro.exe" : "vantiro", 100, 1 << 30);
    EXPECT_EQ(aberto.filename(), "Vantiro");
    const auto v = programa::integridade::verificar_integridade_exe(aberto, publica);
    EXPECT_TRUE(v.ok) << (v.problemas.empty() ? "" : v.problemas[0]);
    EXPECT_EQ(v.versao, VERSAO);
  }

  // The Linux package through the service into a program of an older version with that key.
  apoio::PastaTemporaria d;
  plataforma::definir_variavel("QZV_PASTA_DADOS", d.caminho().string());
  const fs::path base = t.caminho() / "instalado";
  apoio_pacote::montar_programa(base, {.versao = "1.0"}, segredo());
  pares::ServicoAtualizacao s;
  s.roteiro("/v1/checar", pares::Deixa::de_corpo(apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-linux.json"))));
  s.roteiro("/v1/zip/" + VERSAO,
            pares::Deixa::de_corpo(apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-linux.zip"))));
  const json cfg = {{"atualizacao_permitir_local", true}};
  const auto oferta = atualizador::checar_servidor(s.base(), cfg, json{{"versao", "1.0"}});
  ASSERT_TRUE(oferta.manifesto);
  const auto inst = atualizador::baixar_e_aplicar(cfg, base, "1.0", *oferta.manifesto, publica, true);
  EXPECT_TRUE(inst.ok) << inst.erro;
  EXPECT_EQ(inst.para, VERSAO);
  // A program built with another key refuses the same offer before downloading it.
  const auto outra = atualizador::baixar_e_aplicar(cfg, base, "1.0", *oferta.manifesto,
                                                   apoio_pacote::chaves_novas().publica, true);
  EXPECT_EQ(outra.codigo, "assinatura");
  plataforma::remover_variavel("QZV_PASTA_DADOS");
}

TEST_F(AtualizadorLancamento, RecusasSemTocarEmNada) {
  ASSERT_EQ(lancar({"gerar-chave", chave.string()}).codigo, 0);
  fs::create_directories(t.caminho() / "cheia");
  std::ofstream(t.caminho() / "cheia" / "x") << "x";
  const std::string lixo = "segredo-que-nao-pode-aparecer";
  std::ofstream(t.caminho() / "ruim.txt") << lixo;
  struct Caso {
    const char* nome;
    std::vector<std::string> args;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {"chave no repositório", {"gerar-chave", (fs::path(VANTIRO_FONTES) / "chave-teste.txt").string()},
       "não pode ficar dentro do repositório"},
      {"chave que não é chave",
       {"--chave", (t.caminho() / "ruim.txt").string(), "--linux", linux_.string(), "--saida", saida.string()},
       "não tem 64 dígitos hexadecimais"},
      {"saída com arquivos",
       {"--chave", chave.string(), "--linux", linux_.string(), "--saida", (t.caminho() / "cheia").string()},
       "já existe e não está vazia"},
      {"sem pacote", {"--chave", chave.string(), "--saida", saida.string()}, "use: vantiro_lancar"},
      {"pasta sem o programa",
       {"--chave", chave.string(), "--linux", (t.caminho() / "cheia").string(), "--saida", saida.string()},
       "não tem o vantiro e o trocador/trocador"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = lancar(c.args);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.erros.find(c.erro), std::string::npos) << r.erros;
    EXPECT_EQ(r.erros.find(lixo), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(fs::path(VANTIRO_FONTES) / "chave-teste.txt"));
  EXPECT_FALSE(fs::exists(saida / ("Vantiro-" + VERSAO + "-linux.zip")));
}

}  // namespace teste_lancamento

#endif  // VANTIRO_LANCAR
