// The actions file: small files in, parsed actions out.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/busca_acao.hpp"
#include "principal/config/config.hpp"
#include "apoio/captura.hpp"

using principal::Acao;
using principal::MapaAcoes;

namespace {

// Writes the bytes exactly as given: binary mode keeps Windows from turning "\n" into "\r\n",
// which the cases on line ends and stray bytes rely on. A file already there is truncated and
// rewritten in place, so calling this again with the same name is how the tests edit a file.
std::filesystem::path escrever(const apoio::PastaTemporaria& pasta, const std::string& conteudo,
                               const std::string& nome = "acoes_presentes.txt") {
  auto caminho = pasta.caminho() / nome;
  // The stream is a temporary, so it is flushed and closed when this statement ends. Callers can
  // read the file or set its write time right after.
  std::ofstream(caminho, std::ios::binary) << conteudo;
  return caminho;
}

// Follows the map's own iteration order, so comparing the result checks the order of the keys as
// well as which keys exist. An alias adds a key of its own.
std::vector<std::string> chaves(const MapaAcoes& m) {
  std::vector<std::string> r;
  for (const auto& [k, _] : m) r.push_back(k);
  return r;
}

// The folder object ends with this call, so this suits tests that read a text once. Tests that
// edit a file and read it again keep their own folder.
MapaAcoes ler_texto(const std::string& conteudo) {
  apoio::PastaTemporaria pasta;
  return principal::load_actions(escrever(pasta, conteudo));
}

// A file's bytes through a shared memory map, as a program that saves through one writes them.
class MapaDeArquivo {
 public:
  // A file that cannot be opened or mapped leaves bytes_ null instead of throwing, so callers must
  // check bytes() first. The length is taken once, here: writes through the map must stay within
  // it and cannot make the file longer.
  explicit MapaDeArquivo(const std::filesystem::path& caminho) {
    tamanho_ = static_cast<std::size_t>(std::filesystem::file_size(caminho));
#ifdef _WIN32
    // The share flags let the file be opened again for reading while this handle stays open, which
    // the test does between its writes.
    arquivo_ = ::CreateFileW(caminho.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo_ == INVALID_HANDLE_VALUE) return;
    // Two zero sizes make the mapping as long as the file is now.
    mapeamento_ = ::CreateFileMappingW(arquivo_, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!mapeamento_) return;
    bytes_ = static_cast<char*>(::MapViewOfFile(mapeamento_, FILE_MAP_WRITE, 0, 0, tamanho_));
#else
    fd_ = ::open(caminho.c_str(), O_RDWR);
    if (fd_ < 0) return;
    // MAP_SHARED makes the stores visible to whoever reads the file. With a private mapping they
    // would stay in this process's own copy and the test would keep reading the old text.
    void* m = ::mmap(nullptr, tamanho_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    // mmap reports failure with MAP_FAILED, which is not null, so it is turned into the null that
    // bytes() callers test for.
    if (m != MAP_FAILED) bytes_ = static_cast<char*>(m);
#endif
  }
  // The constructor may have stopped after any step, so each resource is released only if it was
  // obtained, in the reverse order of being taken.
  ~MapaDeArquivo() {
#ifdef _WIN32
    if (bytes_) ::UnmapViewOfFile(bytes_);
    if (mapeamento_) ::CloseHandle(mapeamento_);
    if (arquivo_ != INVALID_HANDLE_VALUE) ::CloseHandle(arquivo_);
#else
    if (bytes_) ::munmap(bytes_, tamanho_);
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  // A copy would unmap the same bytes and close the same handles a second time.
  MapaDeArquivo(const MapaDeArquivo&) = delete;
  MapaDeArquivo& operator=(const MapaDeArquivo&) = delete;
  char* bytes() const { return bytes_; }

 private:
  std::size_t tamanho_ = 0;
  char* bytes_ = nullptr;
#ifdef _WIN32
  // The two handles start from different empty values because the calls fail differently:
  // CreateFileW gives INVALID_HANDLE_VALUE and CreateFileMappingW gives null.
  HANDLE arquivo_ = INVALID_HANDLE_VALUE;
  HANDLE mapeamento_ = nullptr;
#else
  // Zero is a valid descriptor, so -1 marks "not open".
  int fd_ = -1;
#endif
};

using V = std::vector<std::string>;

}  // namespace

// One fixture file per row: its exact bytes and the keys, names and lines it must give.
TEST(ArquivoDeAcoes, ArquivosPequenosDaoAsAcoesEsperadas) {
  struct Caso {
    const char* nome;
    std::string conteudo;
    V chaves;
    V linhas_da_primeira;  // lines of the record under the first key
  };
  // Some rows need care. A blank name between bars is dropped, but a header holding just a bar
  // still gives one action, under the empty key. "[Rosa] tellraw" is a command since text follows
  // the bracket. Leading slashes go, and the space after them stays: "/ say oi" gives " say oi". A
  // '#' inside a line is ordinary text. A lone CR, a vertical tab and U+2028 each end a line, so
  // that row gives five commands.
  const std::vector<Caso> casos = {
      {"vazio", "", {}, {}},
      {"so comentarios", "# um\n\n   \n#[Rosa]\n", {}, {}},
      {"antes do primeiro cabecalho", "say solto\n@moedas 5\n[Rosa]\nsay oi\n", {"rosa"}, {"say oi"}},
      {"apelidos", "[ Rosa | | Rose ]\nsay oi\n", {"rosa", "rose"}, {"say oi"}},
      {"barra sozinha", "[ | ]\nsay\n", {""}, {"say"}},
      {"colchetes vazios nao abrem bloco", "[Rosa]\n[]\n[Rosa] tellraw\n", {"rosa"},
       {"[]", "[Rosa] tellraw"}},
      {"barras e cerquilha", "[A]\n//say oi\n/ say oi\nsay #1\n", {"a"}, {"say oi", " say oi", "say #1"}},
      {"BOM", "\xEF\xBB\xBF[Rosa]\nsay oi\n", {"rosa"}, {"say oi"}},
      {"CRLF e CR", "[Rosa]\r\nsay 1\r\nsay 2\rsay 3\x0bsay 4\xE2\x80\xA8say 5", {"rosa"},
       {"say 1", "say 2", "say 3", "say 4", "say 5"}},
      {"acentos e pontuacao na chave", "[ROS\xC3\x89!]\nsay\n", {"rose"}, {"say"}},
      {"bloco sem linhas", "[Vazio]\n[Outro]\nsay\n", {"vazio", "outro"}, {}},
      {"espacos unicode nas pontas", "\xE2\x80\x83[Rosa]\xC2\xA0\n\tsay oi \xE3\x80\x80\n", {"rosa"},
       {"say oi"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto m = ler_texto(c.conteudo);
    EXPECT_EQ(chaves(m), c.chaves);
    // A row that expects no keys has no first key to look up, and front() on an empty list is
    // undefined.
    if (!c.chaves.empty()) {
      EXPECT_EQ(m.achar(c.chaves.front())->linhas, c.linhas_da_primeira);
    }
  }
}

TEST(ArquivoDeAcoes, ApelidosLevamAoMesmoRegistro) {
  auto m = ler_texto("[Rosa | Rose]\nsay oi\n");
  // The size counts keys, not records: one block with two names gives 2.
  ASSERT_EQ(m.tamanho(), 2u);
  EXPECT_EQ(m.achar("rosa").get(), m.achar("rose").get());
  // Changing the record through one name shows through the other, because both keys point at the
  // same object.
  m.achar("rose")->linhas.push_back("say tchau");
  EXPECT_EQ(m.achar("rosa")->linhas, (V{"say oi", "say tchau"}));
  EXPECT_EQ(m.achar("rosa")->nome, "Rosa");
  EXPECT_EQ(m.achar("rosa")->apelidos, V{"Rose"});
  EXPECT_EQ(m.achar("rosa")->_nomes, (V{"Rosa", "Rose"}));
}

// "Rosa" and "rosa!" reduce to the same key, "rosa". The later block replaces the earlier record
// whole, so "say 1" is gone rather than joined with "say 2", yet the key keeps its place before
// "leao".
TEST(ArquivoDeAcoes, NomesRepetidosFicamComOUltimoNaPosicaoDoPrimeiro) {
  auto m = ler_texto("[Rosa]\nsay 1\n[Leao]\nsay L\n[rosa!]\nsay 2\n");
  EXPECT_EQ(chaves(m), (V{"rosa", "leao"}));
  EXPECT_EQ(m.achar("rosa")->linhas, V{"say 2"});
  EXPECT_EQ(m.achar("rosa")->nome, "rosa!");
}

// A header counts as a coin amount when it is the word, an optional colon or spaces, then the
// number, and nothing else. The other order, a coin form used as an alias, and a number too large
// for 64 bits all give an ordinary named action with no amount.
TEST(ArquivoDeAcoes, CabecalhoDeMoedas) {
  struct Caso {
    std::string cabecalho;
    std::optional<std::int64_t> moedas;
    bool so_moedas;
  };
  for (const auto& c : std::vector<Caso>{{"[moedas 100]", 100, true},
                                         {"[Moedas: 100]", 100, true},
                                         {"[MOEDAS100]", 100, true},
                                         {"[moedas :  7]", 7, true},
                                         {"[100 moedas]", std::nullopt, false},
                                         {"[Rosa | moedas 5]", std::nullopt, false},
                                         {"[moedas 99999999999999999999999]", std::nullopt, false}}) {
    SCOPED_TRACE(c.cabecalho);
    auto m = ler_texto(c.cabecalho + "\nsay\n");
    ASSERT_FALSE(m.vazio());
    // The key differs from row to row, so the only record is taken by position.
    const Acao& a = *m.begin()->second;
    EXPECT_EQ(a.moedas, c.moedas);
    // A missing flag and a false one both pass here.
    EXPECT_EQ(a.so_moedas.value_or(false), c.so_moedas);
  }
}

TEST(ArquivoDeAcoes, Diretivas) {
  // Ten characters over the 60 that the label keeps, so the check below shows the cut.
  std::string setenta(70, 'x');
  auto m = ler_texto(
      "[Rosa]\n"
      "@moedas 10\n"
      "@NOME   " + setenta + "\n"
      "@modo Drops\n"
      "@segurar_fila 2,5\n"
      "@REPETIR SIM\n"
      "say oi\n");
  // An action with a mode is stored under its name, a NUL and the mode, so "rosa" alone would not
  // find it. The NUL is added as a char because a C string literal would end at it.
  auto a = m.achar(std::string("rosa") + '\0' + "drops");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->moedas, 10);
  // The directive sets the amount but leaves this flag unset, unlike a header such as "[moedas
  // 100]", which sets both.
  EXPECT_FALSE(a->so_moedas.has_value());
  EXPECT_EQ(a->rotulo, std::string(60, 'x'));
  EXPECT_EQ(a->modo, "drops");
  // The decimal comma is accepted: "2,5" is read as 2.5.
  EXPECT_DOUBLE_EQ(a->segurar_fila, 2.5);
  EXPECT_TRUE(a->repetir);
  EXPECT_EQ(a->linhas, V{"say oi"});
}

// A line that does not match a directive's exact form is kept as a command, unchanged and in
// order, and the fields stay at their defaults. The forms are strict: "@repetir  sim" fails for
// its second space, "@segurar_fila 2." for the missing decimals. "@esperar", "@jaula" and
// "@programa" are not block directives, so they stay among the lines in their place.
TEST(ArquivoDeAcoes, DiretivaMalEscritaViraLinhaDeComando) {
  const V malfeitas = {"@moedas dez",     "@modo aleat\xC3\xB3rio", "@repetir nao",
                       "@repetir  sim",   "@nome",                  "@segurar_fila 2.",
                       "@moedas 5 x",     "@modo",                  "@segurar_fila",
                       "@esperar 2",      "@jaula 30 grade",        "@programa embaralhar"};
  std::string texto = "[A]\n";
  for (const auto& l : malfeitas) texto += l + "\n";
  // The map is a temporary that is gone after this statement, so the pointer from achar must keep
  // the record alive by itself.
  auto a = ler_texto(texto).achar("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linhas, malfeitas);
  EXPECT_FALSE(a->moedas.has_value());
  EXPECT_FALSE(a->repetir);
  EXPECT_FALSE(a->modo.has_value());
  EXPECT_FALSE(a->rotulo.has_value());
  EXPECT_DOUBLE_EQ(a->segurar_fila, 0.0);
}

TEST(ArquivoDeAcoes, DiretivaRepetidaValeAUltima) {
  auto a = ler_texto("[A]\n@moedas 1\n@moedas 2\n@segurar_fila 1\n@segurar_fila 3.25\n").achar("a");
  EXPECT_EQ(a->moedas, 2);
  EXPECT_DOUBLE_EQ(a->segurar_fila, 3.25);
}

// Lines before the first "@opcao" belong to the action, later ones to the option last opened,
// while "@nome" still names the whole action even inside an option.
TEST(ArquivoDeAcoes, Opcoes) {
  auto a = ler_texto(
               "[Sorteio]\n"
               "say antes\n"
               "@opcao\n"
               "say um\n"
               "@opcao 3 Fogo\n"
               "say fogo\n"
               "@nome Roleta\n"
               "@opcao 2,5Gelo\n"
               "@opcao Fogo\n"
               "@opcao 0\n"
               "@opcaoX\n"
               "say ultimo\n"
               "@op\xC3\xA7\xC3\xA3o 2 Cedilha\n")
               .achar("sorteio");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linhas, V{"say antes"});
  EXPECT_EQ(a->rotulo, "Roleta");
  struct Esperada {
    double peso;
    std::string nome;
    V linhas;
  };
  // Without a number the weight is 1, and a written 0 is kept as 0. A name counts only after a
  // weight, with or without a space between them: "2,5Gelo" gives 2.5 and "Gelo", but "@opcao
  // Fogo" gets the default name. That name uses the option's position among all options, counted
  // from 1, hence "4" for the fourth. The accented spelling does not open an option and stays a
  // command of the sixth.
  const std::vector<Esperada> esperadas = {
      {1.0, "op\xC3\xA7\xC3\xA3o 1", {"say um"}},
      {3.0, "Fogo", {"say fogo"}},
      {2.5, "Gelo", {}},
      {1.0, "op\xC3\xA7\xC3\xA3o 4", {}},
      {0.0, "op\xC3\xA7\xC3\xA3o 5", {}},
      {1.0, "op\xC3\xA7\xC3\xA3o 6", {"say ultimo", "@op\xC3\xA7\xC3\xA3o 2 Cedilha"}},
  };
  // The loop indexes both lists, so a size mismatch has to stop the test here.
  ASSERT_EQ(a->opcoes.size(), esperadas.size());
  for (std::size_t i = 0; i < esperadas.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(a->opcoes[i].peso, esperadas[i].peso);
    EXPECT_EQ(a->opcoes[i].nome, esperadas[i].nome);
    EXPECT_EQ(a->opcoes[i].linhas, esperadas[i].linhas);
  }
}

TEST(ArquivoDeAcoes, ModoDoBlocoEModoDoChat) {
  auto todas = ler_texto(
      "[Rosa]\nsay plano\n"
      "[Leao]\nsay leao\n"
      "[Rosa]\n@modo drops\nsay drops\n"
      "[Cisne]\n@modo drops\nsay cisne\n"
      "[Rosa]\n@modo comandos\nsay comandos\n");
  // Blocks with the same name but different modes do not replace each other: three for Rosa, one
  // for Leao and one for Cisne.
  ASSERT_EQ(todas.tamanho(), 5u);

  nlohmann::ordered_json cfg = {{"modo_chat", "Drops"}};
  EXPECT_EQ(principal::modo_do_chat(cfg), "drops");
  // A missing mode and a null one both fall back to "chunks".
  EXPECT_EQ(principal::modo_do_chat(nlohmann::ordered_json::object()), "chunks");
  EXPECT_EQ(principal::modo_do_chat({{"modo_chat", nullptr}}), "chunks");

  // The block written for the chosen mode takes the plain one's key and position, so "rosa" stays
  // first but runs "say drops". Leao has no version for this mode and keeps its plain block, Cisne
  // exists just here and comes in, and the block for "comandos" is left out.
  auto drops = principal::acoes_do_modo(cfg, todas);
  EXPECT_EQ(chaves(drops), (V{"rosa", "leao", "cisne"}));
  EXPECT_EQ(drops.achar("rosa")->linhas, V{"say drops"});

  // With no block written for "chunks", the plain ones serve and those tied to another mode drop
  // out.
  auto chunks = principal::acoes_do_modo(nlohmann::ordered_json::object(), todas);
  EXPECT_EQ(chaves(chunks), (V{"rosa", "leao"}));
  EXPECT_EQ(chunks.achar("rosa")->linhas, V{"say plano"});

  auto sem_modo = ler_texto("[Rosa]\nsay\n[Leao]\nsay\n");
  auto igual = principal::acoes_do_modo(cfg, sem_modo);
  EXPECT_EQ(chaves(igual), chaves(sem_modo));
  // When no block has a mode, the same records come back, not copies.
  EXPECT_EQ(igual.achar("rosa").get(), sem_modo.achar("rosa").get());
}

// Read at start, every line that will never run is named once, with its action, also in an option
// and behind an alias; lines that may run say nothing.
TEST(ArquivoDeAcoes, AvisoDasLinhasQueNuncaRodam) {
  // In the three refused lines a placeholder stands where the command's name belongs: at the
  // start, after "execute run" or after "!". Where it is merely an argument, as in "kill
  // {nickname}", there is no warning.
  const MapaAcoes m = ler_texto(
      "[Rosa | Rose]\nsay obrigado {nickname}\n{nickname} {username}\n"
      "@opcao 1 x\nexecute run {presente} y\n"
      "[Leão]\nkill {nickname}\ntellraw @a \"{nickname}\"\n"
      "[Galáxia]\n!{rnd:,}{username} z\n");
  const std::vector<std::string> avisos = principal::avisos_linhas_recusadas(m);
  ASSERT_EQ(avisos.size(), 3u);
  const std::pair<std::string, std::string> esperados[] = {
      {"Rosa", "{nickname} {username}"}, {"Rosa", "execute run {presente} y"}, {"Galáxia", "!{rnd:,}{username} z"}};
  for (std::size_t i = 0; i < avisos.size(); ++i) {
    // Just the beginning is compared, so the explanation after the quoted line can change without
    // breaking this test.
    EXPECT_TRUE(avisos[i].starts_with("AVISO: a ação '" + esperados[i].first + "' tem uma linha que nunca vai rodar: a linha \"" +
                                      esperados[i].second + "\""))
        << avisos[i];
  }
  EXPECT_TRUE(principal::avisos_linhas_recusadas(ler_texto("[Rosa]\nsay {nickname}\n")).empty());
}

// The label wins over the name unless it is empty, and whichever is used loses its outer spaces.
TEST(ArquivoDeAcoes, NomeDaAcao) {
  Acao a;
  a.nome = "  Rosa ";
  EXPECT_EQ(principal::nome_da_acao(a), "Rosa");
  a.rotulo = "";
  EXPECT_EQ(principal::nome_da_acao(a), "Rosa");
  a.rotulo = " Chuva de TNT ";
  EXPECT_EQ(principal::nome_da_acao(a), "Chuva de TNT");
}

TEST(ArquivoDeAcoes, ArquivoAusenteOuInvalido) {
  apoio::PastaTemporaria pasta;
  apoio::capturar_saida();
  // A missing file is an ordinary case: an empty map and nothing on the console.
  EXPECT_TRUE(principal::load_actions(pasta.caminho() / "nao_existe.txt").vazio());
  EXPECT_EQ(apoio::saida_capturada(), "");

  // A byte that is not UTF-8 spoils only its own line: it becomes U+FFFD and the other actions
  // stay (it once emptied the whole file); the warning names the line.
  auto caminho = escrever(pasta, "[Rosa]\nsay \xFF oi\n[Leão]\nsay ok\n");
  apoio::capturar_saida();
  auto acoes = principal::load_actions(caminho);
  // This second read falls inside the same capture, so a warning repeated for unchanged bytes
  // would show up in the check below.
  EXPECT_EQ(principal::load_actions(caminho).tamanho(), 2u);
  std::string saida = apoio::saida_capturada();
  ASSERT_EQ(acoes.tamanho(), 2u);
  EXPECT_EQ(acoes.achar("rosa")->linhas, std::vector<std::string>{"say \xEF\xBF\xBD oi"});
  EXPECT_EQ(acoes.entradas()[1].second->linhas, std::vector<std::string>{"say ok"});
  const std::string aviso =
      "Aviso: acoes_presentes.txt tem texto que n\xC3\xA3o \xC3\xA9 UTF-8 na linha 2 (salve o "
      "arquivo como UTF-8); o resto do arquivo vale normalmente";
  // Once per version of the file, not once per gift (console lines begin with the time).
  auto primeiro = saida.find(aviso);
  ASSERT_NE(primeiro, std::string::npos) << saida;
  EXPECT_EQ(saida.find("Aviso:", primeiro + 1), std::string::npos) << saida;

  // Different bad bytes under the same path must warn again. Lines are counted from 1 with the
  // header included, so the bad ones are 2 and 3, and the message turns to the plural.
  escrever(pasta, "[Rosa]\nsay \xFF tchau\nsay \xFE\n");
  apoio::capturar_saida();
  EXPECT_EQ(principal::load_actions(caminho).tamanho(), 1u);
  EXPECT_NE(apoio::saida_capturada().find("UTF-8 nas linhas 2, 3 ("), std::string::npos);

  // The same name is used for the Bedrock file.
  auto bedrock = escrever(pasta, "\xC3(", "acoes_presentes_bedrock.txt");
  apoio::capturar_saida();
  EXPECT_TRUE(principal::load_actions(bedrock).vazio());
  EXPECT_NE(apoio::saida_capturada().find("Aviso: acoes_presentes.txt tem texto"), std::string::npos);
}

// Every read reads the file again: an edit counts at the next read whatever its size or time, and
// the records handed out are the caller's own, even when the bytes are those of the last read.
TEST(ArquivoDeAcoes, CadaLeituraLeOArquivoEDaRegistrosProprios) {
  apoio::PastaTemporaria pasta;
  const auto caminho = escrever(pasta, "[Rosa|Rose]\nsay um\n[Leão]\nsay ok\n");
  auto primeira = principal::load_actions(caminho);
  ASSERT_EQ(primeira.tamanho(), 3u);
  EXPECT_EQ(primeira.achar("rosa"), primeira.achar("rose"));
  // The first result is spoiled twice, in a shared record and in the map itself. The second read
  // must show neither change.
  primeira.achar("rosa")->linhas.push_back("say estragado");
  primeira.definir("outra", primeira.achar("leao"));

  auto segunda = principal::load_actions(caminho);
  ASSERT_EQ(segunda.tamanho(), 3u);
  EXPECT_EQ(segunda.achar("rosa")->linhas, V{"say um"});
  EXPECT_EQ(segunda.achar("rosa"), segunda.achar("rose"));
  // Both maps are still alive, so different addresses really mean different records and not reused
  // memory.
  EXPECT_NE(segunda.achar("rosa"), primeira.achar("rosa"));
  EXPECT_EQ(segunda.achar("outra"), nullptr);

  // A gift's lookup looks at the shared read and hands out a copy of the record it found.
  const nlohmann::ordered_json cfg = nlohmann::ordered_json::object();
  auto achada = principal::find_action(cfg, caminho, principal::Traducao{}, "Rose");
  ASSERT_NE(achada, nullptr);
  EXPECT_EQ(achada->linhas, V{"say um"});
  // Emptying the returned record must not reach the shared read: the next lookup and a full load
  // still find "say um".
  achada->linhas.clear();
  EXPECT_EQ(principal::find_action(cfg, caminho, principal::Traducao{}, "Rosa")->linhas, V{"say um"});
  EXPECT_EQ(principal::load_actions(caminho).achar("rose")->linhas, V{"say um"});

  // The same size, written again at once: the new bytes count.
  const auto tempo = std::filesystem::last_write_time(caminho);
  // "say do" is as long as "say um", and the old time is put back after the write, so neither size
  // nor time gives the edit away.
  escrever(pasta, "[Rosa|Rose]\nsay do\n[Leão]\nsay ok\n");
  std::filesystem::last_write_time(caminho, tempo);
  EXPECT_EQ(principal::load_actions(caminho).achar("rose")->linhas, V{"say do"});

  // Many other files read in between, then an edit of the first one.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(principal::load_actions(escrever(pasta, "[X" + std::to_string(i) + "]\nsay x\n", "a" + std::to_string(i))).tamanho(), 1u);
  escrever(pasta, "[Rosa]\nsay tres\n");
  const auto depois = principal::load_actions(caminho);
  EXPECT_EQ(chaves(depois), V{"rosa"});
  EXPECT_EQ(depois.achar("rosa")->linhas, V{"say tres"});
  // Once the file is gone the result is empty, not what was last read from it.
  std::filesystem::remove(caminho);
  EXPECT_TRUE(principal::load_actions(caminho).vazio());
}

// Every edit counts at the next read, however it was made: the same size with the write time put
// back, another file moved over it with the same size and time, removed and made again the same,
// and written through a memory map once the file has been left alone, where the system does not
// even note a change (a page already written through the map takes later writes silently).
TEST(ArquivoDeAcoes, QualquerEdicaoValeNaLeituraSeguinte) {
  apoio::PastaTemporaria pasta;
  const auto caminho = pasta.caminho() / "acoes_presentes.txt";
  const std::string um = "[Rosa]\nsay um\n", dois = "[Rosa]\nsay do\n";
  // The equal length matters twice: the edits must not show in the file's size, and the copies
  // through the memory map must fit the mapped length.
  ASSERT_EQ(um.size(), dois.size());
  // A missing action gives an empty list, so a bad read fails the comparison instead of
  // dereferencing null.
  const auto linhas = [&] {
    const auto m = principal::load_actions(caminho);
    return m.achar("rosa") ? m.achar("rosa")->linhas : V{};
  };
  const auto mesma_hora = [&](const std::string& texto) {
    const auto tempo = std::filesystem::last_write_time(caminho);
    escrever(pasta, texto);
    std::filesystem::last_write_time(caminho, tempo);
  };
  // The time is set on the new file before the rename, so the path goes straight from the old file
  // to a different one with the same size and time.
  const auto outro_por_cima = [&](const std::string& texto) {
    const auto tempo = std::filesystem::last_write_time(caminho);
    const auto outro = escrever(pasta, texto, "novo.txt");
    std::filesystem::last_write_time(outro, tempo);
    std::filesystem::rename(outro, caminho);
  };
  const auto refeito = [&](const std::string& texto) {
    const auto tempo = std::filesystem::last_write_time(caminho);
    std::filesystem::remove(caminho);
    escrever(pasta, texto);
    std::filesystem::last_write_time(caminho, tempo);
  };
  struct Caso {
    const char* nome;
    std::function<void(const std::string&)> editar;
  };
  const Caso casos[] = {{"mesmo tamanho, a hora de volta", mesma_hora},
                        {"outro arquivo por cima, mesmo tamanho e hora", outro_por_cima},
                        {"removido e feito de novo igual", refeito}};
  escrever(pasta, um);
  // Holds the text that should now be on disk. It is flipped just before each edit, and esperado
  // works out the expected line from it at the moment of the call.
  std::string atual = um;
  const auto esperado = [&] { return V{atual == um ? "say um" : "say do"}; };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Two reads of the unchanged file come before each edit, so the edit is tried against content
    // that has already been read repeatedly.
    ASSERT_EQ(linhas(), esperado());
    ASSERT_EQ(linhas(), esperado());
    atual = atual == um ? dois : um;
    c.editar(atual);
    EXPECT_EQ(linhas(), esperado());
  }

  {
    SCOPED_TRACE("pela memória");
    // One mapping stays open for both writes; the second must go to a page already written through
    // it, which is the silent case.
    MapaDeArquivo mapa(caminho);
    ASSERT_TRUE(mapa.bytes()) << "o arquivo não foi mapeado";
    atual = atual == um ? dois : um;
    std::memcpy(mapa.bytes(), atual.data(), atual.size());
    EXPECT_EQ(linhas(), esperado());
    // Left alone a while after the first write through the map, then read as a gift reads it.
    const auto escrito = std::filesystem::last_write_time(caminho);
    // The age is measured from the file's own write time, so the wait covers 3.3 seconds since the
    // first write through the map.
    ASSERT_TRUE(apoio::ate_que(
        [&] { return std::filesystem::file_time_type::clock::now() - escrito > std::chrono::milliseconds(3300); },
        std::chrono::milliseconds(50)));
    ASSERT_EQ(linhas(), esperado());
    atual = atual == um ? dois : um;
    std::memcpy(mapa.bytes(), atual.data(), atual.size());
    EXPECT_EQ(linhas(), esperado());
  }

  // The mapping ended with the block above. Windows refuses to delete a file that is still mapped.
  std::filesystem::remove(caminho);
  EXPECT_TRUE(principal::load_actions(caminho).vazio());
}

TEST(ArquivoDeAcoes, ListaDaEdicaoEmUso) {
  apoio::PastaTemporaria pasta;
  const auto java = escrever(pasta, "[Rosa]\nsay java\n");
  const auto bedrock = pasta.caminho() / "acoes_presentes_bedrock.txt";
  using J = nlohmann::ordered_json;
  struct Caso {
    J edicao;  // null: missing
    std::string esperado;
  };
  // Letter case is ignored but spaces are not trimmed, so "BedRock" is accepted and " bedrock"
  // falls back to Java. A value that is not a string also gives Java instead of an error.
  for (const Caso& c : std::vector<Caso>{{nullptr, "java"}, {"java", "java"}, {"BedRock", "bedrock"},
                                         {" bedrock", "java"}, {false, "java"}, {1, "java"}}) {
    J cfg = J::object();
    if (!c.edicao.is_null()) cfg["minecraft_edicao"] = c.edicao;
    EXPECT_EQ(principal::edicao_minecraft(cfg), c.esperado) << c.edicao.dump();
  }
  const J cfg_bedrock{{"minecraft_edicao", "bedrock"}};
  EXPECT_EQ(principal::acoes_arquivo(J::object(), java, bedrock), java);
  // No Bedrock list yet: the actions editor makes it from the Java one; until it exists, the Java
  // list serves.
  std::vector<std::string> pedidos;
  // This first callback just notes the request and makes no file, so the call below still has to
  // return the Java path.
  principal::acoes_bedrock_criar.ligar([&](const std::filesystem::path& j, const std::filesystem::path& b) {
    pedidos.push_back(j.filename().string() + " -> " + b.filename().string());
  });
  EXPECT_EQ(principal::acoes_arquivo(cfg_bedrock, java, bedrock), java);
  EXPECT_EQ(pedidos, std::vector<std::string>{"acoes_presentes.txt -> acoes_presentes_bedrock.txt"});
  principal::acoes_bedrock_criar.ligar([&](const std::filesystem::path&, const std::filesystem::path& b) {
    escrever(pasta, "[Rosa]\nsay bedrock\n", b.filename().string());
  });
  // The callback runs inside this call, before the path is chosen, so the file it has just made is
  // already the one returned.
  EXPECT_EQ(principal::acoes_arquivo(cfg_bedrock, java, bedrock), bedrock);
  EXPECT_EQ(principal::load_actions(principal::acoes_arquivo(cfg_bedrock, java, bedrock)).begin()->second->linhas,
            std::vector<std::string>{"say bedrock"});
  // The hook outlives this test while its callbacks hold references to locals, so it must be
  // disconnected before they go. The checks since it was connected are EXPECTs, which do not leave
  // the test early, so a failed one still reaches this line.
  principal::acoes_bedrock_criar.desligar();
}
