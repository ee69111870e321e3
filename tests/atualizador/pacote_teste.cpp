#include <gtest/gtest.h>

#include <set>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/pacote.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"

namespace teste_pacote_atualizador {

namespace fs = std::filesystem;
using atualizador::json;

std::set<std::string> arquivos_em(const fs::path& raiz) {
  std::set<std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(raiz))
    if (!e.is_directory()) r.insert(fs::relative(e.path(), raiz).generic_string());
  return r;
}

TEST(AtualizadorPacote, ExtracaoComoATabelaDoPython) {
  const json casos =
      nucleo::ler_json(apoio::ler_arquivo(fs::path(VANTIRO_TESTES_FIXTURES) / "pacotes/casos.json"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c["nome"].get<std::string>());
    apoio::PastaTemporaria t;
    const fs::path destino = t.caminho() / "alvo" / "_baixado";
    const std::string zip = nucleo::base64_decodificar(c["zip"].get<std::string>());
    std::string erro, raiz;
    bool outra_falha = false;
    try {
      raiz = fs::relative(atualizador::extrair_seguro(zip, destino, "vantiro", 6000, 734003200), destino)
                 .generic_string();
    } catch (const atualizador::ErroAtualizacao& e) {
      erro = e.what();
      EXPECT_EQ(e.codigo, "outro");
    } catch (const std::exception&) {
      outra_falha = true;
    }
    std::set<std::string> esperado;
    if (c.contains("escritos"))
      for (const auto& n : c["escritos"]) esperado.insert(n.get<std::string>());
#ifdef _WIN32
    // A name Windows cannot hold is refused there, before anything is written.
    if (c.contains("erro_windows")) {
      EXPECT_EQ(erro, c["erro_windows"].get<std::string>());
      EXPECT_EQ(fs::exists(destino) ? arquivos_em(destino) : std::set<std::string>{}, std::set<std::string>{});
      continue;
    }
#endif
    if (c.contains("erro")) { EXPECT_EQ(erro, c["erro"].get<std::string>()); }
    if (c.contains("raiz")) { EXPECT_EQ(raiz == "." ? "" : raiz, c["raiz"].get<std::string>()); }
    if (c.contains("falha")) { EXPECT_TRUE(outra_falha); }
    if (c.contains("escritos")) {
      EXPECT_EQ(fs::exists(destino) ? arquivos_em(destino) : std::set<std::string>{}, esperado);
    }
    if (c.contains("no_maximo"))
      for (const auto& e : fs::recursive_directory_iterator(destino))
        if (e.is_regular_file()) { EXPECT_LE(e.file_size(), c["no_maximo"].get<std::uintmax_t>()); }
    // Nothing ever lands beside the target folder.
    if (fs::exists(t.caminho() / "alvo")) {
      EXPECT_EQ(arquivos_em(t.caminho() / "alvo").size(), fs::exists(destino) ? arquivos_em(destino).size() : 0u);
    }
  }
}

TEST(AtualizadorPacote, LimitesDoDiretorioAntesDeEscrever) {
  const std::string zip = apoio_pacote::montar_zip(
      {{"vantiro", std::string(1000, 'a'), 0100755}, {"b", std::string(500, 'b')}, {"c", "c"}, {"d/", ""}});
  struct Caso {
    std::int64_t arquivos, bytes;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {3, 1501, ""},
      {2, 1501, "o ZIP da atualização está vazio ou tem arquivos demais"},
      {3, 1500, "o ZIP da atualização é grande demais depois de aberto"},
  };
  for (const auto& c : casos) {
    apoio::PastaTemporaria t;
    std::string erro;
    try {
      atualizador::extrair_seguro(zip, t.caminho() / "x", "vantiro", c.arquivos, c.bytes);
    } catch (const atualizador::ErroAtualizacao& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, c.erro);
    // A refusal of the limits writes nothing at all.
    if (!erro.empty()) { EXPECT_FALSE(fs::exists(t.caminho() / "x" / "vantiro")); }
  }
#ifndef _WIN32
  // The executables keep the mark that lets them run; other files do not get one (Windows has no
  // such mark: its programs run by their name).
  apoio::PastaTemporaria t;
  atualizador::extrair_seguro(zip, t.caminho(), "vantiro", 10, 1 << 20);
  EXPECT_NE(fs::status(t.caminho() / "vantiro").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(t.caminho() / "b").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
}

// With the hashes the directory proved, each member is hashed as it is read, before anything of
// the package is written: one that differs (first, last, or named by no hash) stops the unpacking
// by its name with nothing on disk; members outside the program root are not written.
TEST(AtualizadorPacote, CadaMembroConferidoAntesDeEscrever) {
  const std::string exe = "programa", b = std::string(500, 'b'), c = "c";
  auto h = [](const std::string& d) { return nucleo::hex(nucleo::sha256(d)); };
  const std::string zip = apoio_pacote::montar_zip({{"V/vantiro", exe, 0100755}, {"V/b", b}, {"V/sub/c", c},
                                                    {"fora.txt", "de fora"}});
  struct Caso {
    const char* nome;
    atualizador::HashesEsperados hashes;
    std::string diferente;  // empty: unpacked
  };
  const std::vector<Caso> casos = {
      {"todos conferem", {{"vantiro", h(exe)}, {"b", h(b)}, {"sub/c", h(c)}}, ""},
      {"o primeiro difere", {{"vantiro", h("outro")}, {"b", h(b)}, {"sub/c", h(c)}}, "vantiro"},
      {"o último difere", {{"vantiro", h(exe)}, {"b", h(b)}, {"sub/c", h("x")}}, "sub/c"},
      {"um sem hash", {{"vantiro", h(exe)}, {"sub/c", h(c)}}, "b"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    apoio::PastaTemporaria t;
    const fs::path destino = t.caminho() / "x";
    std::string diferente = "(nenhum)";
    try {
      atualizador::extrair_seguro(zip, destino, "vantiro", 10, 1 << 20,
                                  [&](const atualizador::DiretorioDoPacote&) { return k.hashes; });
      diferente.clear();
    } catch (const atualizador::MembroDiferente& m) {
      diferente = m.nome;
    }
    EXPECT_EQ(diferente, k.diferente);
    if (!k.diferente.empty()) {
      EXPECT_EQ(fs::exists(destino) ? arquivos_em(destino) : std::set<std::string>{}, std::set<std::string>{});
      continue;
    }
    EXPECT_EQ(arquivos_em(destino), (std::set<std::string>{"V/vantiro", "V/b", "V/sub/c"}));
  }
}

}  // namespace teste_pacote_atualizador
