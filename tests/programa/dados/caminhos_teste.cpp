// The data folder chosen from the environment, and the one-time move of the earlier folder name.
#include <gtest/gtest.h>
#include "plataforma/ambiente.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "apoio/processo.hpp"
#include "plataforma/processo_atual.hpp"
#include "programa/auxiliar.hpp"
#include "programa/dados/caminhos.hpp"

namespace fs = std::filesystem;
using programa::pasta_dados;
using teste::escrever;
using teste::ler;

namespace {

// Sets variables for one test and puts the previous values back afterwards.
class AmbienteCaminhos {
 public:
  // Only the first call for a name saves the old value, so a test may set the same variable twice
  // and still get back what was there before it began. A nullopt removes the variable, while an
  // empty string is passed on as a value; the table below has a case for each.
  void por(const std::string& nome, const std::optional<std::string>& valor) {
    if (!antes_.count(nome)) {
      // The text is copied into a string before the variable changes, because the pointer from
      // getenv may not survive a later change to the environment.
      const char* v = std::getenv(nome.c_str());
      antes_[nome] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    if (valor) plataforma::definir_variavel(nome.c_str(), valor->c_str());
    else plataforma::remover_variavel(nome.c_str());
  }
  // A variable that was absent is removed again rather than left empty, so later tests in the same
  // process see the environment they would have seen without this one.
  ~AmbienteCaminhos() {
    for (auto& [nome, valor] : antes_) {
      if (valor) plataforma::definir_variavel(nome.c_str(), valor->c_str());
      else plataforma::remover_variavel(nome.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> antes_;
};

// Where the system's per-user data folders are: the variable the program reads.
#ifdef _WIN32
constexpr const char* VARIAVEL_DADOS_LOCAIS = "LOCALAPPDATA";
#else
constexpr const char* VARIAVEL_DADOS_LOCAIS = "XDG_DATA_HOME";
#endif

// Restores the working folder changed by a test.
struct PastaDeTrabalho {
  // Member initialisers run before the constructor's body, so this holds the old folder by the
  // time the body switches to the new one.
  fs::path antes = fs::current_path();
  explicit PastaDeTrabalho(const fs::path& nova) { fs::current_path(nova); }
  ~PastaDeTrabalho() { fs::current_path(antes); }
};

}  // namespace

TEST(Caminhos, TabelaDoAmbiente) {
  apoio::PastaTemporaria tmp;
  // Path comparison is by text, not by file. A temporary folder reached through a symbolic link
  // would differ from the working folder the system reports, and the relative cases would fail,
  // hence the canonical form.
  const fs::path raiz = fs::canonical(tmp.caminho());
  const fs::path home = raiz / "casa";
  const fs::path xdg = raiz / "xdg";
  fs::create_directories(home);
  // Relative values are resolved against this folder: "x/../y/" must become raiz / "y", with no x
  // on disk and without the final slash. Declared after tmp, it is destroyed first, so the process
  // has left the folder before tmp goes.
  PastaDeTrabalho cwd(raiz);

  struct Caso {
    const char* nome;
    std::optional<std::string> qzv, xdg_data_home;
    fs::path esperado;
    bool so_linux = false;  // the XDG rules; Windows takes LOCALAPPDATA as it is
  };
  // A value of only white space counts as not set, while the spaces around a real path are dropped
  // and the one inside "d 1" stays.
  const Caso casos[] = {
      {"qzv com brancos em volta", "  " + (raiz / "d 1").string() + " \t", std::nullopt, raiz / "d 1"},
      {"qzv relativo", "dados_rel", std::nullopt, raiz / "dados_rel"},
      {"qzv com ..", "x/../y/", std::nullopt, raiz / "y"},
      {"qzv só brancos", "  \t ", xdg.string(), xdg / "Vantiro"},
      {"qzv vazio", "", xdg.string(), xdg / "Vantiro"},
      {"sem qzv, xdg", std::nullopt, xdg.string(), xdg / "Vantiro"},
      {"xdg vazio", std::nullopt, "", home / ".local" / "share" / "Vantiro", true},
      {"xdg relativo é ignorado", std::nullopt, "rel/xdg", home / ".local" / "share" / "Vantiro", true},
      {"sem nenhum", std::nullopt, std::nullopt, home / ".local" / "share" / "Vantiro", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
#ifdef _WIN32
    if (c.so_linux) continue;
#endif
    // Made anew in each round, so one case's variables are put back before the next case sets its
    // own.
    AmbienteCaminhos amb;
    amb.por("HOME", home.string());
    amb.por("QZV_PASTA_DADOS", c.qzv);
    amb.por(VARIAVEL_DADOS_LOCAIS, c.xdg_data_home);
    EXPECT_EQ(pasta_dados(), c.esperado);
    EXPECT_FALSE(fs::exists(c.esperado)) << "pasta_dados não cria nada";
  }
}

TEST(Caminhos, PastaAntigaEMovidaUmaVez) {
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  escrever(base / "Quelvarinda" / "config.json", "{\"jogador\": \"x\"}");
  escrever(base / "Quelvarinda" / "sons_meus" / "a.mp3", "som");
  AmbienteCaminhos amb;
  // The variable must be absent here: when it names a folder, that folder is used and the old one
  // is not moved.
  amb.por("QZV_PASTA_DADOS", std::nullopt);
  amb.por(VARIAVEL_DADOS_LOCAIS, base.string());

  EXPECT_EQ(programa::garantir_pasta_dados(), base / "Vantiro");
  EXPECT_FALSE(fs::exists(base / "Quelvarinda"));
  EXPECT_EQ(ler(base / "Vantiro" / "config.json"), "{\"jogador\": \"x\"}");
  EXPECT_EQ(ler(base / "Vantiro" / "sons_meus" / "a.mp3"), "som");

  // A new old folder appearing later is never merged into the current one.
  escrever(base / "Quelvarinda" / "outro.txt", "x");
  EXPECT_EQ(pasta_dados(), base / "Vantiro");
  EXPECT_TRUE(fs::exists(base / "Quelvarinda" / "outro.txt"));
  EXPECT_FALSE(fs::exists(base / "Vantiro" / "outro.txt"));
}

TEST(Caminhos, AsDuasPastasExistemANovaVence) {
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  escrever(base / "Quelvarinda" / "velho.txt", "v");
  escrever(base / "Vantiro" / "novo.txt", "n");
  // Called directly with the base folder, so no environment variable has to be set.
  EXPECT_EQ(programa::_com_mudanca_de_nome(base), base / "Vantiro");
  EXPECT_EQ(ler(base / "Quelvarinda" / "velho.txt"), "v");
  EXPECT_FALSE(fs::exists(base / "Vantiro" / "velho.txt"));
}

TEST(Caminhos, MudancaRecusadaUsaAPastaAntiga) {
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  escrever(base / "Quelvarinda" / "config.json", "{}");
  escrever(base / "Vantiro", "um arquivo no caminho");  // a file, not a folder

  EXPECT_EQ(programa::_com_mudanca_de_nome(base), base / "Quelvarinda");
  EXPECT_EQ(ler(base / "Quelvarinda" / "config.json"), "{}");
  // Remembered while the folder exists.
  EXPECT_EQ(programa::_com_mudanca_de_nome(base), base / "Quelvarinda");

  // The same run keeps using it even when the obstacle goes: no move half-way through a run.
  fs::remove(base / "Vantiro");
  // With the obstacle gone the move could now succeed, so getting the old path shows that the
  // first answer was reused and not worked out again.
  EXPECT_EQ(programa::_com_mudanca_de_nome(base), base / "Quelvarinda");
}

TEST(Caminhos, ComQzvNadaEMovidoECriarFalhaSobreArquivo) {
  apoio::PastaTemporaria tmp;
  const fs::path base = tmp.caminho();
  escrever(base / "Quelvarinda" / "a.txt", "a");
  AmbienteCaminhos amb;
  // Makes base the place where the old folder would be looked for; without this, finding
  // Quelvarinda untouched would prove nothing.
  amb.por(VARIAVEL_DADOS_LOCAIS, base.string());
  amb.por("QZV_PASTA_DADOS", (base / "teste").string());
  EXPECT_EQ(programa::garantir_pasta_dados(), base / "teste");
  EXPECT_TRUE(fs::is_directory(base / "teste"));
  EXPECT_TRUE(fs::exists(base / "Quelvarinda" / "a.txt"));
  EXPECT_FALSE(fs::exists(base / "Vantiro"));

  // A file standing where the data folder should be: the caller must hear of it.
  escrever(base / "arquivo", "x");
  amb.por("QZV_PASTA_DADOS", (base / "arquivo").string());
  EXPECT_THROW(programa::garantir_pasta_dados(), fs::filesystem_error);
}

TEST(Caminhos, ProgramaEExecutavel) {
  EXPECT_TRUE(programa::compilado());
  const fs::path exe = programa::exe_do_programa();
  EXPECT_TRUE(fs::is_regular_file(exe));
  // Compares the files themselves, so two spellings of one path still agree.
  EXPECT_TRUE(fs::equivalent(exe, plataforma::executavel_atual()));
  EXPECT_TRUE(programa::pasta_programa().is_absolute());
  EXPECT_TRUE(fs::equivalent(programa::pasta_programa(), exe.parent_path()));
}
