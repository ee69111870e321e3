#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/autoteste_exe.hpp"
#include "atualizador/guardada.hpp"
#include "atualizador/troca.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/trava_arquivo.hpp"

namespace teste_troca_atualizador {

namespace fs = std::filesystem;
using atualizador::json;

class AtualizadorTroca : public ::testing::Test {
 protected:
  apoio::PastaTemporaria t;
  fs::path dados = t.caminho() / "dados", at = dados / "_atualizacao";
  void SetUp() override {
    fs::create_directories(at);
    plataforma::definir_variavel("QZV_PASTA_DADOS", dados.string());
  }
  void TearDown() override { plataforma::remover_variavel("QZV_PASTA_DADOS"); }
  std::string ler(const fs::path& p) { return apoio::ler_arquivo(p); }
};

TEST_F(AtualizadorTroca, ServicoDoTrocadorComESemConfirmacao) {
  const fs::path alvo = t.caminho() / "Programa ção", nova = at / "nova";
  apoio_pacote::montar_programa(alvo, {.versao = "1.50.2"}, std::string(32, 's'));
  apoio_pacote::montar_programa(nova, {.versao = "9.0.0", .trocador = false}, std::string(32, 's'));
  std::ofstream(at / "confirmado.txt") << "velho";
  const auto cmd = atualizador::_servico_troca(alvo, nova, at / "anterior", at, "9.0.0");
  ASSERT_EQ(cmd.size(), 3u);
  EXPECT_EQ(cmd[0], (at / "trocador-em-uso" / atualizador::EXE_TROCADOR).string());
  EXPECT_EQ(cmd[1], (at / "servico.json").string());
  EXPECT_EQ(cmd[2], "--sha256=" + nucleo::hex(nucleo::sha256(ler(at / "servico.json"))));
  // The copy came from the program in place (the new one has no swapper) and can run.
  EXPECT_EQ(ler(fs::path(cmd[0])), ler(alvo / "trocador" / atualizador::EXE_TROCADOR));
  EXPECT_NE(fs::status(cmd[0]).permissions() & fs::perms::owner_exec, fs::perms::none);
  const std::string pid = std::to_string(plataforma::id_do_processo());
  // Paths as JSON strings (a Windows path's backslashes are escaped).
  const auto q = [](const fs::path& p) { return json(p.string()).dump(); };
  const std::string esperado = "{\r\n \"alvo\": " + q(alvo) + ",\r\n \"nova\": " + q(nova) + ",\r\n \"anterior\": " +
                               q(at / "anterior") + ",\r\n \"relancar\": " + q(alvo / atualizador::EXE_PRINCIPAL) +
                               ",\r\n \"marcador\": \"\",\r\n \"log\": " + q(at / "trocador.log") +
                               ",\r\n \"esperar_pid\": " + pid + ",\r\n \"confirmacao\": " + q(at / "confirmado.txt") +
                               ",\r\n \"confirmar_versao\": \"9.0.0\"\r\n}";
  EXPECT_EQ(ler(at / "servico.json"), esperado);
  EXPECT_EQ(ler(at / "confirmar.json"), R"({"versao": "9.0.0"})");
  EXPECT_FALSE(fs::exists(at / "confirmado.txt"));

  // Without a version to confirm: seven members, no request left.
  atualizador::_servico_troca(alvo, nova, at / "desfeita", at);
  const json s = nucleo::ler_json(ler(at / "servico.json"));
  EXPECT_EQ(s.size(), 7u);
  EXPECT_FALSE(s.contains("confirmacao"));
  EXPECT_FALSE(fs::exists(at / "confirmar.json"));
}

// The last look before the swapper starts: the service file bound by its hash, the swapper's copy
// equal to what the signed list of the folder it came from names. Anything changed in the data
// folder during the wait, or no key to check with, and it does not start.
TEST_F(AtualizadorTroca, ConferenciaAntesDeAbrirOTrocador) {
  const auto chaves = apoio_pacote::chaves_novas();
  const fs::path alvo = t.caminho() / "Vantiro", nova = at / "nova";
  struct Caso {
    const char* nome;
    bool trocador_na_nova;  // else the copy comes from the program in place
    std::function<void(std::vector<std::string>& cmd)> mexer;
    std::string chave;      // empty: the maker's
    std::string motivo;     // empty: passes
  };
  const fs::path em_uso = at / "trocador-em-uso";
  const std::vector<Caso> casos = {
      {"da nova", true, [](auto&) {}, "", ""},
      {"do programa", false, [](auto&) {}, "", ""},
      {"trocador trocado", true, [&](auto&) { std::ofstream(em_uso / atualizador::EXE_TROCADOR) << "outro"; }, "",
       "alterado: " + std::string(atualizador::EXE_TROCADOR)},
      {"arquivo a mais", true, [&](auto&) { std::ofstream(em_uso / "libx.so") << "x"; }, "", "arquivo a mais: libx.so"},
      {"servico mudado", true,
       [&](auto&) { std::ofstream(at / "servico.json", std::ios::app) << " "; }, "", "servico.json mudou depois de escrito"},
      {"servico sumiu", true, [&](auto&) { fs::remove(at / "servico.json"); }, "", "servico.json sumiu ou virou um link"},
      {"outro trocador no comando", true, [&](auto& c) { c[0] = (alvo / "trocador" / atualizador::EXE_TROCADOR).string(); },
       "", "o trocador não está na pasta da troca"},
      {"sem hash", true, [](auto& c) { c.pop_back(); }, "", "comando de troca incompleto"},
      {"sem chave", true, [](auto&) {}, "-", "este programa não tem a chave para conferir o trocador"},
      {"outra chave", true, [](auto&) {}, std::string(32, 'k'), "lista de arquivos com assinatura inválida"},
      // The staged version itself, changed after it was checked and self-tested.
      {"programa da nova mudado", true, [&](auto&) { std::ofstream(nova / atualizador::EXE_PRINCIPAL, std::ios::app) << "x"; },
       "", "a versão nova: alterado: " + std::string(atualizador::EXE_PRINCIPAL)},
      {"biblioteca posta na nova", false, [&](auto&) { std::ofstream(nova / "libx.so") << "x"; }, "",
       "a versão nova: arquivo a mais: libx.so"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(alvo);
    fs::remove_all(at);
    fs::create_directories(at);
    apoio_pacote::montar_programa(alvo, {.versao = "1.50.2"}, chaves.segredo);
    apoio_pacote::montar_programa(nova, {.versao = "9.0.0", .trocador = c.trocador_na_nova}, chaves.segredo);
    auto cmd = atualizador::_servico_troca(alvo, nova, at / "anterior", at, "9.0.0");
    c.mexer(cmd);
    const std::string chave = c.chave.empty() ? chaves.publica : c.chave == "-" ? std::string() : c.chave;
    try {
      atualizador::conferir_troca(cmd, chave);
      EXPECT_TRUE(c.motivo.empty());
    } catch (const atualizador::ErroAtualizacao& e) {
      EXPECT_EQ(std::string(e.what()), "o trocador ou suas instruções não conferem (" + c.motivo + "); troca cancelada");
      EXPECT_EQ(e.codigo, "troca");
    }
  }
}

TEST_F(AtualizadorTroca, SemTrocadorNadaMuda) {
  const fs::path alvo = t.caminho() / "p", nova = at / "nova";
  apoio_pacote::montar_programa(alvo, {.trocador = false}, std::string(32, 's'));
  apoio_pacote::montar_programa(nova, {.trocador = false}, std::string(32, 's'));
  std::ofstream(at / "confirmar.json") << "pedido";
  try {
    atualizador::_servico_troca(alvo, nova, at / "anterior", at, "9.0.0");
    ADD_FAILURE();
  } catch (const atualizador::ErroAtualizacao& e) {
    EXPECT_EQ(std::string(e.what()),
              "falta o trocador (" + std::string(atualizador::EXE_TROCADOR) + ") no programa; atualização recusada");
    EXPECT_EQ(e.codigo, "troca");
  }
  EXPECT_EQ(ler(at / "confirmar.json"), "pedido");
  EXPECT_FALSE(fs::exists(at / "servico.json"));
}

TEST_F(AtualizadorTroca, SinalDeVida) {
  struct Caso {
    std::string pedido;
    bool respondido;
  };
  const std::vector<Caso> casos = {
      {R"({"versao": "2.5"})", true},
      {R"({"versao": 2.5})", true},
      {R"({"versao": "2.6"})", false},
      {R"({"outra": "2.5"})", false},
      {"\xEF\xBB\xBF{\"versao\": \"2.5\"}", false},
      {R"(["2.5"])", false},
      {"{quebrado", false},
  };
  for (const auto& c : casos) {
    fs::remove(at / "confirmado.txt");
    nucleo::escrever_atomico(at / "confirmar.json", c.pedido, {.modo_texto = false});
    EXPECT_EQ(atualizador::confirmar_atualizacao("2.5"), c.respondido) << c.pedido;
    EXPECT_EQ(fs::exists(at / "confirmado.txt"), c.respondido) << c.pedido;
    EXPECT_EQ(fs::exists(at / "confirmar.json"), !c.respondido) << c.pedido;
    if (c.respondido) { EXPECT_EQ(ler(at / "confirmado.txt"), "2.5"); }
  }
  fs::remove(at / "confirmar.json");
  EXPECT_FALSE(atualizador::confirmar_atualizacao("2.5"));
}

// The swapper died during its wait for this version's sign of life: the request is older than
// the wait and nobody holds the work folder's lock. It is never answered; the version the last
// update replaced is handed back to a new swapper, once, after the restart's own last look. A kept
// folder that is not that version, or a copy that does not check out, is said instead, and the
// request goes all the same. A swapper still running (its lock) or a fresh request: the ordinary
// answer.
TEST_F(AtualizadorTroca, SemTrocadorNaEsperaVoltaAAnterior) {
  const auto k = apoio_pacote::chaves_novas();
  const fs::path base = t.caminho() / "Vantiro";
  struct Caso {
    const char* nome;
    double idade;      // seconds since the request was written
    bool trocador;     // a swapper runs (holds the lock)
    std::string guardada;  // the kept version; empty: none kept
    bool assinada;     // the kept folder has its signed list
    bool identidade;   // the install recorded the kept folder
    std::string erro;  // empty with `volta`: handed back
    bool volta;
    bool outra_chave = false;  // the kept folder was signed by someone else
    bool mudada = false;       // a kept file changed after the install recorded it
  };
  const std::string trocado =
      "a versão guardada não confere com a sua lista assinada (lista de arquivos com assinatura inválida); não dá "
      "para desfazer";
  const std::vector<Caso> casos = {
      {"trocador morreu", 300, false, "2.4", true, false, "", true},
      {"primeira instalação, sem lista mas registrada", 300, false, "2.4", false, true, "", true},
      {"primeira instalação sem registro", 300, false, "2.4", false, false,
       "a versão guardada (sem lista assinada) não é a 2.4 de antes da última atualização; não dá para desfazer", false},
      {"guardada assinada por outra chave", 300, false, "2.4", true, false, trocado, false, true},
      // Recorded, then changed: the record decides alone, whatever list the folder holds now.
      {"registrada e depois mudada", 300, false, "2.4", true, true,
       "a versão guardada não é a 2.4 que saiu do lugar na última atualização (alterado: versao.txt); não dá para "
       "desfazer",
       false, false, true},
      {"guardada é outra versão", 300, false, "2.3", true, false,
       "a versão guardada (2.3) não é a 2.4 de antes da última atualização; não dá para desfazer", false},
      {"nada guardado", 300, false, "", true, false, "a versão anterior não está mais guardada", false},
      {"pedido recente", 60, false, "2.4", true, false, "", false},
      {"trocador ainda espera", 300, true, "2.4", true, false, "", false},
  };
  const json ultima = {{"de", "2.4"}, {"para", "2.5"}, {"quando", "q"}, {"modo", "exe"}, {"desfeita", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(at);
    fs::remove_all(base);
    fs::create_directories(at / "historico");
    apoio_pacote::montar_programa(base, {.versao = "2.5"}, k.segredo);
    if (!c.guardada.empty()) {
      apoio_pacote::montar_programa(at / "anterior", {.versao = c.guardada, .assinar = c.assinada},
                                    c.outra_chave ? apoio_pacote::chaves_novas().segredo : k.segredo);
      // What the install records of the folder that runs before the swapper moves it aside.
      if (c.identidade) atualizador::gravar_guardada(at / "historico", at / "anterior", ultima);
      if (c.mudada) std::ofstream(at / "anterior" / "versao.txt") << "2.4 \n";
    }
    nucleo::escrever_atomico(at / "historico" / "ultima.json", ultima.dump());
    nucleo::escrever_atomico(at / "confirmar.json", R"({"versao": "2.5"})", {.modo_texto = false});
    fs::last_write_time(at / "confirmar.json",
                        fs::file_time_type::clock::now() -
                            std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(c.idade)));
    std::optional<plataforma::TravaArquivo> trava;
    if (c.trocador) trava = plataforma::tentar_travar(at / ".trava");
    const auto v = atualizador::voltar_sem_sinal(base, "2.5", k.publica);
    EXPECT_EQ(v.trocar.has_value(), c.volta);
    EXPECT_EQ(v.erro, c.erro);
    if (c.volta) {
      const json s = nucleo::ler_json(ler(at / "servico.json"));
      EXPECT_EQ(s["alvo"], fs::absolute(base).string());
      EXPECT_EQ(s["nova"], (at / "anterior").string());
      EXPECT_EQ(s["anterior"], (at / "anterior-falhou").string());
      EXPECT_FALSE(s.contains("confirmacao"));
      EXPECT_FALSE(fs::exists(at / "confirmar.json"));
      EXPECT_FALSE(atualizador::confirmar_atualizacao("2.5"));
      const auto de_novo = atualizador::voltar_sem_sinal(base, "2.5", k.publica);  // once
      EXPECT_FALSE(de_novo.trocar);
      EXPECT_EQ(de_novo.erro, "");
      continue;
    }
    EXPECT_FALSE(fs::exists(at / "servico.json"));
    // Said once: the request nobody waits for is gone, handed back or not.
    if (!c.erro.empty()) {
      EXPECT_FALSE(fs::exists(at / "confirmar.json"));
      EXPECT_EQ(atualizador::voltar_sem_sinal(base, "2.5", k.publica).erro, "");
      continue;
    }
    const bool sem_ninguem = c.idade > atualizador::ESPERA_SINAL_S && !c.trocador;
    EXPECT_EQ(atualizador::confirmar_atualizacao("2.5"), !sem_ninguem);
  }
}

TEST_F(AtualizadorTroca, AutotesteDoProgramaNovo) {
  struct Caso {
    std::string deixa;
    std::string resultado;  // the version, or the refusal
  };
  const std::string falhou = "o autoteste do programa novo FALHOU; atualização recusada (nada foi mudado)";
  const std::vector<Caso> casos = {
      {"ok", "1.23"},
      {"so_saida", "1.23"},
      {"inundar", "1.23"},
      {"ambiente", "1.23"},
      {"falhou", falhou + ": AUTOTESTE-FALHOU: painel.html não encontrado | módulo x: quebrou"},
      {"codigo1", falhou + ": AUTOTESTE-OK 1.23"},
      {"calado", falhou},
      {"travar", "o autoteste do programa novo demorou demais; atualização recusada (nada foi mudado)"},
  };
  plataforma::definir_variavel("LUMASTREX_RETOMAR", "1");
  for (const auto& c : casos) {
    const fs::path raiz = t.caminho() / ("nova_" + c.deixa);
    apoio_pacote::montar_programa(raiz, {.versao = "1.23", .autoteste = c.deixa}, std::string(32, 's'));
    // A leftover of an earlier run goes first.
    fs::create_directories(at / "_autoteste");
    std::ofstream(at / "_autoteste" / "resultado.txt") << "AUTOTESTE-OK 0.1";
    std::string r;
    try {
      r = atualizador::autoteste_exe(raiz, c.deixa == "travar" ? 1.0 : 0);
    } catch (const atualizador::ErroAtualizacao& e) {
      r = e.what();
      EXPECT_EQ(e.codigo, "autoteste");
    }
    EXPECT_EQ(r, c.resultado) << c.deixa;
    EXPECT_FALSE(fs::exists(at / "_autoteste")) << c.deixa;
  }
  plataforma::remover_variavel("LUMASTREX_RETOMAR");
  // The test run's environment: its own data folder, the result file, no resumed run.
  const std::string amb = apoio::ler_texto(t.caminho() / "nova_ambiente" / "ambiente.txt");
  EXPECT_NE(amb.find("QZV_PASTA_DADOS=" + (at / "_autoteste" / "dados").string() + "\n"), std::string::npos);
  EXPECT_NE(amb.find("QZV_AUTOTESTE_SAIDA=" + (at / "_autoteste" / "resultado.txt").string() + "\n"), std::string::npos);
  EXPECT_NE(amb.find("LUMASTREX_SEM_NAVEGADOR=1\n"), std::string::npos);
  EXPECT_EQ(amb.find("LUMASTREX_RETOMAR"), std::string::npos);
  // No program to start: the system's reason, and nothing left behind.
  try {
    atualizador::autoteste_exe(t.caminho() / "nao_ha");
    ADD_FAILURE();
  } catch (const atualizador::ErroAtualizacao& e) {
    // Windows checks the folder the program is started in first.
#ifdef _WIN32
    const std::string motivo = "ERROR_DIRECTORY";
#else
    const std::string motivo = "ENOENT";
#endif
    EXPECT_EQ(std::string(e.what()), "não consegui abrir o programa novo para o autoteste (" + motivo + "); atualização recusada");
  }
  EXPECT_FALSE(fs::exists(at / "_autoteste"));
}

}  // namespace teste_troca_atualizador
