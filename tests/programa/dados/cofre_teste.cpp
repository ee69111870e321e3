// The vault: round trip, tampering, the system-protection branch through a fake, failed writes,
// and an independent Python reader and writer of the key-file form.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/privado.hpp"
#include "apoio/processo.hpp"
#include "nucleo/cripto.hpp"
#include "programa/dados/cofre.hpp"
#include "programa/auxiliar.hpp"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using teste::escrever;
using teste::ler;
using programa::Cofre;

namespace {

const ordered_json SEGREDOS = {{"client_secret", "sêgrêdo ção 🙂"},
                               {"lp_voz", "https://exemplo.invalid/voz?x=1"},
                               {"streamerbot_senha", "abc"}};

// A system without protected storage, as Linux is and as a Windows whose protection refuses: the
// key-file form, on every system the tests run on (Windows's own protection would take the vault).
class SemProtecao final : public plataforma::ProtecaoDados {
 public:
  std::string proteger(std::string_view, std::string_view) override { throw plataforma::ErroProtecao(TEXTO); }
  std::string desproteger(std::string_view, std::string_view) override { throw plataforma::ErroProtecao(TEXTO); }
  static constexpr const char* TEXTO = "proteção de dados do Windows indisponível neste sistema";
};

std::shared_ptr<plataforma::ProtecaoDados> sem_protecao() { return std::make_shared<SemProtecao>(); }

// The vault in the key-file form.
Cofre cofre_de_chave(const fs::path& pasta) { return Cofre(pasta, sem_protecao()); }

// A vault opened fresh from disk, as the next start of the program would.
struct Leitura {
  ordered_json dados;
  std::vector<std::string> avisos;
};
Leitura abrir_de_novo(const fs::path& pasta,
                      std::shared_ptr<plataforma::ProtecaoDados> protecao = sem_protecao()) {
  Cofre c(pasta, std::move(protecao));
  Leitura l;
  c.definir_aviso([&](const std::string& m) { l.avisos.push_back(m); });
  l.dados = c.ler();
  return l;
}

std::string aviso_com(const std::string& motivo) {
  return "não consegui abrir o cofre do LivePix (" + motivo + "). Informe o Client Secret de novo.";
}

// Stands in for the system's protected storage: reversible, tied to the entropy it was given.
class ProtecaoFalsa : public plataforma::ProtecaoDados {
 public:
  bool recusar = false;
  std::string proteger(std::string_view dados, std::string_view entropia) override {
    if (recusar) throw plataforma::ErroProtecao("recusado pelo sistema");
    return "PROT" + std::string(entropia) + std::string(dados);
  }
  std::string desproteger(std::string_view blob, std::string_view entropia) override {
    const std::string prefixo = "PROT" + std::string(entropia);
    if (recusar || blob.substr(0, prefixo.size()) != prefixo)
      throw plataforma::ErroProtecao("o Windows não conseguiu (des)criptografar o cofre do LivePix");
    return std::string(blob.substr(prefixo.size()));
  }
};

}  // namespace

TEST(Cofre, IdaEVoltaNaFormaDeArquivoDeChave) {
  apoio::PastaTemporaria tmp;
  Cofre c = cofre_de_chave(tmp.caminho());
  EXPECT_EQ(c.modo(), "windows");  // no vault yet
  c.gravar(SEGREDOS);
  EXPECT_EQ(c.ler(), SEGREDOS);
  EXPECT_EQ(c.modo(), "arquivo");

  const std::string texto1 = ler(c.caminho());
  EXPECT_EQ(texto1.rfind("hmac1:", 0), 0u);
  EXPECT_EQ(texto1.find('\n'), std::string::npos);
  EXPECT_EQ(ler(c.caminho_chave()).size(), 32u);
  EXPECT_TRUE(apoio::so_o_dono_acessa(c.caminho()));
  EXPECT_TRUE(apoio::so_o_dono_acessa(c.caminho_chave()));
  EXPECT_FALSE(fs::exists(c.caminho().string() + ".tmp"));

  auto l = abrir_de_novo(tmp.caminho());
  EXPECT_EQ(l.dados, SEGREDOS);
  EXPECT_EQ(l.dados.begin().key(), "client_secret");
  EXPECT_TRUE(l.avisos.empty());

  // Same content, fresh nonce: another text that opens to the same thing, under the same key.
  const std::string chave = ler(c.caminho_chave());
  c.gravar(SEGREDOS);
  EXPECT_NE(ler(c.caminho()), texto1);
  EXPECT_EQ(ler(c.caminho_chave()), chave);
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, SEGREDOS);

  // White space and a line end around the text do not matter to reading, only to the mode.
  escrever(c.caminho(), "  \r\n" + ler(c.caminho()) + "\r\n");
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, SEGREDOS);
  EXPECT_EQ(cofre_de_chave(tmp.caminho()).modo(), "windows");
}

// The program's own vault takes the system's protection where there is one (Windows), the key file
// where there is none; a protected text the system refuses is said so.
TEST(Cofre, ComAProtecaoDoProprioSistema) {
#ifdef _WIN32
  const std::string tipo = "dpapi1:", modo = "windows", recusa = "o Windows não abriu os dados protegidos: ";
  const bool com_chave = false;
#else
  const std::string tipo = "hmac1:", modo = "arquivo", recusa = SemProtecao::TEXTO;
  const bool com_chave = true;
#endif
  apoio::PastaTemporaria tmp;
  Cofre c(tmp.caminho());
  c.gravar(SEGREDOS);
  EXPECT_EQ(ler(c.caminho()).rfind(tipo, 0), 0u) << ler(c.caminho());
  EXPECT_EQ(c.modo(), modo);
  EXPECT_EQ(fs::exists(c.caminho_chave()), com_chave);
  EXPECT_TRUE(apoio::so_o_dono_acessa(c.caminho()));
  EXPECT_EQ(abrir_de_novo(tmp.caminho(), plataforma::protecao_do_sistema()).dados, SEGREDOS);

  escrever(c.caminho(), "dpapi1:QUJD");
  const auto l = abrir_de_novo(tmp.caminho(), plataforma::protecao_do_sistema());
  EXPECT_EQ(l.dados, ordered_json::object());
  ASSERT_EQ(l.avisos.size(), 1u);
  EXPECT_EQ(l.avisos[0].rfind("não consegui abrir o cofre do LivePix (" + recusa, 0), 0u) << l.avisos[0];
}

TEST(Cofre, UmByteTrocadoDaVazioEOAvisoExato) {
  apoio::PastaTemporaria tmp;
  cofre_de_chave(tmp.caminho()).gravar(SEGREDOS);
  const fs::path caminho = tmp.caminho() / "livepix.seguro";
  const std::string original = ler(caminho);
  const std::string corpo = nucleo::base64_decodificar(original.substr(6));
  const std::size_t posicoes[] = {0, 15, 16, corpo.size() - 33, corpo.size() - 32,
                                  corpo.size() - 1};
  for (std::size_t pos : posicoes) {
    SCOPED_TRACE(pos);
    std::string mexido = corpo;
    mexido[pos] ^= 0x01;
    escrever(caminho, "hmac1:" + nucleo::base64_codificar(mexido));
    auto l = abrir_de_novo(tmp.caminho());
    EXPECT_EQ(l.dados, ordered_json::object());
    EXPECT_EQ(l.avisos, std::vector<std::string>{aviso_com("cofre do LivePix adulterado ou chave trocada")});
  }
  // Too short to hold a nonce and a tag.
  escrever(caminho, "hmac1:" + nucleo::base64_codificar(corpo.substr(0, 47)));
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).avisos,
            std::vector<std::string>{aviso_com("cofre do LivePix adulterado ou chave trocada")});
  escrever(caminho, original);
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, SEGREDOS);
}

TEST(Cofre, ConteudosRuinsNaLeitura) {
  struct Caso {
    const char* nome;
    std::string texto;
    std::string motivo;  // empty: a size refusal
  };
  const Caso casos[] = {
      {"arquivo vazio", "", "formato de cofre desconhecido"},
      {"tipo desconhecido", "xyz1:QUJD", "formato de cofre desconhecido"},
      {"sem dois pontos", "xyz", "formato de cofre desconhecido"},
      {"só o tipo, sem corpo", "hmac1", "cofre do LivePix adulterado ou chave trocada"},
      {"base64 ruim vem antes do tipo", "xyz1:@@@@", "base64 inválido: caractere fora do alfabeto"},
      {"fora do ASCII", "hmac1:é", "o cofre tem caracteres fora do ASCII"},
      {"sistema recusa", "dpapi1:QUJD", "proteção de dados do Windows indisponível neste sistema"},
      // A few secrets, never megabytes: refused before it is read whole.
      {"grande demais", "hmac1:" + std::string(2u << 20, 'A'), ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria tmp;
    escrever(tmp.caminho() / "livepix.seguro", c.texto);
    auto l = abrir_de_novo(tmp.caminho());
    EXPECT_EQ(l.dados, ordered_json::object());
    if (c.motivo.empty()) {
      ASSERT_EQ(l.avisos.size(), 1u);
      EXPECT_NE(l.avisos[0].find("grande demais"), std::string::npos) << l.avisos[0];
    } else {
      EXPECT_EQ(l.avisos, std::vector<std::string>{aviso_com(c.motivo)});
    }
  }

  apoio::PastaTemporaria tmp;
  auto l = abrir_de_novo(tmp.caminho());  // no file at all
  EXPECT_EQ(l.dados, ordered_json::object());
  EXPECT_TRUE(l.avisos.empty());

  // Valid vault whose JSON is not an object: empty, silently.
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
  cofre_de_chave(tmp.caminho()).gravar(SEGREDOS);
  ASSERT_EQ(teste::rodar(teste::python() + " " + teste::aspas(teste::fixture("cofre/cofre_independente.py")) +
                         " gravar " + teste::aspas(tmp.caminho().string()) + " '[1, 2]'")
                .status,
            0);
  l = abrir_de_novo(tmp.caminho());
  EXPECT_EQ(l.dados, ordered_json::object());
  EXPECT_TRUE(l.avisos.empty());
}

TEST(Cofre, AbrirNuncaCriaNemTrocaAChave) {
  apoio::PastaTemporaria tmp;
  cofre_de_chave(tmp.caminho()).gravar(SEGREDOS);
  const fs::path chave = tmp.caminho() / "livepix.chave";

  fs::remove(chave);
  auto l = abrir_de_novo(tmp.caminho());
  EXPECT_EQ(l.dados, ordered_json::object());
  EXPECT_EQ(l.avisos, std::vector<std::string>{aviso_com("cofre do LivePix adulterado ou chave trocada")});
  EXPECT_FALSE(fs::exists(chave));

  escrever(chave, std::string(31, 'k'));
  l = abrir_de_novo(tmp.caminho());
  EXPECT_EQ(l.avisos.size(), 1u);
  EXPECT_EQ(ler(chave), std::string(31, 'k'));

  // A short key is replaced when writing, and the new vault opens under it.
  Cofre c = cofre_de_chave(tmp.caminho());
  c.gravar(SEGREDOS);
  EXPECT_EQ(ler(chave).size(), 32u);
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, SEGREDOS);
}

TEST(Cofre, CacheLidoUmaVezEVazioApagaOsDois) {
  apoio::PastaTemporaria tmp;
  Cofre c = cofre_de_chave(tmp.caminho());
  c.gravar(SEGREDOS);
  Cofre outro = cofre_de_chave(tmp.caminho());
  EXPECT_EQ(outro.ler(), SEGREDOS);
  fs::remove(outro.caminho());
  EXPECT_EQ(outro.ler(), SEGREDOS) << "answered from memory";

  c.gravar(ordered_json::object());
  EXPECT_FALSE(fs::exists(c.caminho()));
  EXPECT_FALSE(fs::exists(c.caminho_chave()));
  EXPECT_EQ(c.ler(), ordered_json::object());
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, ordered_json::object());
  c.gravar(ordered_json::object());  // nothing to remove: no failure
  EXPECT_THROW(c.gravar(ordered_json::array({1})), std::invalid_argument);
}

TEST(Cofre, GravacaoQueFalhaDeixaOCofreAnterior) {
  apoio::PastaTemporaria tmp;
  Cofre c = cofre_de_chave(tmp.caminho());
  c.gravar(SEGREDOS);
  const std::string antes = ler(c.caminho());

  // The temporary file's place is taken by a folder: the write cannot even start.
  const fs::path tmp_cofre = c.caminho().string() + ".tmp";
  fs::create_directory(tmp_cofre);
  EXPECT_ANY_THROW(c.gravar({{"client_secret", "novo"}}));
  EXPECT_EQ(ler(c.caminho()), antes);
  EXPECT_EQ(c.ler(), SEGREDOS);
  fs::remove(tmp_cofre);

  // A left-over temporary file with wide permissions is reused and narrowed.
  escrever(tmp_cofre, "resto de uma gravação interrompida");
  fs::permissions(tmp_cofre, fs::perms::all);
  c.gravar({{"client_secret", "novo"}});
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, (ordered_json{{"client_secret", "novo"}}));
  EXPECT_TRUE(apoio::so_o_dono_acessa(c.caminho()));

  // A key file that exists but cannot be read is never replaced by a fresh key.
  fs::remove(c.caminho_chave());
  fs::create_directory(c.caminho_chave());
  EXPECT_ANY_THROW(c.gravar(SEGREDOS));
  EXPECT_TRUE(fs::is_directory(c.caminho_chave()));
}

TEST(Cofre, ProtecaoDoSistemaPorUmFalso) {
  apoio::PastaTemporaria tmp;
  auto falsa = std::make_shared<ProtecaoFalsa>();
  Cofre c(tmp.caminho(), falsa);
  c.gravar(SEGREDOS);
  EXPECT_EQ(ler(c.caminho()).rfind("dpapi1:", 0), 0u);
  EXPECT_EQ(c.modo(), "windows");
  EXPECT_FALSE(fs::exists(c.caminho_chave())) << "no key needed";
  EXPECT_EQ(abrir_de_novo(tmp.caminho(), falsa).dados, SEGREDOS);

  // Another user or computer: the system refuses.
  auto outra = std::make_shared<ProtecaoFalsa>();
  outra->recusar = true;
  auto l = abrir_de_novo(tmp.caminho(), outra);
  EXPECT_EQ(l.dados, ordered_json::object());
  EXPECT_EQ(l.avisos, std::vector<std::string>{aviso_com(
                          "o Windows não conseguiu (des)criptografar o cofre do LivePix")});

  // A refusal while writing falls back to the key file; a later success goes back.
  falsa->recusar = true;
  c.gravar(SEGREDOS);
  EXPECT_EQ(c.modo(), "arquivo");
  EXPECT_EQ(abrir_de_novo(tmp.caminho(), falsa).dados, SEGREDOS);
  falsa->recusar = false;
  c.gravar(SEGREDOS);
  EXPECT_EQ(c.modo(), "windows");
  EXPECT_TRUE(fs::exists(c.caminho_chave())) << "left until an empty vault is written";
}

TEST(Cofre, LeitorEGravadorIndependentesEmPython) {
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
  apoio::PastaTemporaria tmp;
  const std::string script = teste::aspas(teste::fixture("cofre/cofre_independente.py"));
  const std::string pasta = teste::aspas(tmp.caminho().string());
  cofre_de_chave(tmp.caminho()).gravar(SEGREDOS);

  auto r = teste::rodar(teste::python() + " " + script + " abrir " + pasta);
  ASSERT_EQ(r.status, 0) << r.saida;
  EXPECT_EQ(ordered_json::parse(r.saida), SEGREDOS);

  // A vault the script writes under our key opens here.
  const ordered_json deles = {{"client_secret", "do python ÿ"}, {"n", 3}};
  r = teste::rodar(teste::python() + " " + script + " gravar " + pasta + " " + teste::aspas(deles.dump()));
  ASSERT_EQ(r.status, 0) << r.saida;
  EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, deles);

  // And the script rejects a vault changed in one byte, as we do.
  std::string texto = ler(tmp.caminho() / "livepix.seguro");
  texto[10] = texto[10] == 'A' ? 'B' : 'A';
  escrever(tmp.caminho() / "livepix.seguro", texto);
  EXPECT_EQ(teste::rodar(teste::python() + " " + script + " abrir " + pasta).status, 1);
}

namespace {

std::vector<std::string> quebrados(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.path().filename().string().find(".quebrado-") != std::string::npos) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

// A vault that did not open in this run (another user's key, a moment of trouble) still holds
// secrets: writing, or erasing one secret from the empty map it answered, must not destroy them.
TEST(Cofre, CofreQueNaoAbriuVaiParaOLadoAntesDeGravar) {
  for (const bool vazio : {false, true}) {
    apoio::PastaTemporaria tmp;
    cofre_de_chave(tmp.caminho()).gravar(SEGREDOS);
    const std::string cofre_antes = ler(tmp.caminho() / "livepix.seguro");
    const std::string chave_antes = ler(tmp.caminho() / "livepix.chave");
    escrever(tmp.caminho() / "livepix.chave", std::string(32, 'z'));  // the key no longer fits

    Cofre c = cofre_de_chave(tmp.caminho());
    EXPECT_EQ(c.ler(), ordered_json::object());
    c.gravar(vazio ? ordered_json::object() : ordered_json{{"streamerbot_senha", "nova"}});
    const auto lado = quebrados(tmp.caminho());
    ASSERT_EQ(lado.size(), 2u) << vazio;
    EXPECT_EQ(lado[0].rfind("livepix.chave.quebrado-", 0), 0u);
    EXPECT_EQ(lado[1].rfind("livepix.seguro.quebrado-", 0), 0u);
    EXPECT_EQ(ler(tmp.caminho() / lado[1]), cofre_antes);
    EXPECT_EQ(ler(tmp.caminho() / lado[0]), std::string(32, 'z'));
    if (vazio) {
      EXPECT_FALSE(fs::exists(c.caminho()));
    } else {
      EXPECT_EQ(abrir_de_novo(tmp.caminho()).dados, (ordered_json{{"streamerbot_senha", "nova"}}));
    }
    // The old key restored beside the moved vault opens it again: nothing was lost.
    escrever(tmp.caminho() / "outra" / "livepix.chave", chave_antes);
    fs::copy_file(tmp.caminho() / lado[1], tmp.caminho() / "outra" / "livepix.seguro");
    EXPECT_EQ(abrir_de_novo(tmp.caminho() / "outra").dados, SEGREDOS);
    // A vault that opened is written over as before, with nothing moved aside.
    c.gravar({{"a", "b"}});
    EXPECT_EQ(quebrados(tmp.caminho()).size(), 2u);
  }
}
