// The finder's pieces: the two programs' tests, the version readers, tasklist's lines (also through
// the real runner and a fake tasklist), the registry walk on a fake registry, and the bounded
// folder scan on small temporary trees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "programa/auxiliar.hpp"
#include "programa/pc/programas_pc.hpp"
#include "programa/pc/apoio_pc.hpp"
#include "apoio/wine.hpp"

namespace programas_pc_teste {

namespace fs = std::filesystem;
namespace pp = programa::programas_pc;

const pp::Programa& sb() { return pp::PROGRAMAS()[0]; }
const pp::Programa& tf() { return pp::PROGRAMAS()[1]; }

void tocar(const fs::path& p) { teste::escrever(p, "MZ"); }

TEST(ProgramasConhecidos, TabelaNomesEPastas) {
  ASSERT_EQ(pp::PROGRAMAS().size(), 2u);
  EXPECT_EQ(sb().id, "sb");
  EXPECT_EQ(tf().id, "tf");
  struct Caso {
    const char* nome;
    bool e_sb, e_tf;
  };
  const Caso nomes[] = {
      {"streamer.bot.exe", true, false},
      {"Streamer.bot.exe", false, false},  // callers lower-case
      {"streamerbot.exe", false, false},
      {"streamer.bot (2).exe", false, false},
      {"tikfinity.exe", false, true},
      {"tikfinity setup 1.4.0.exe", false, true},
      {"tikfinity uninstaller.exe", false, false},
      {"tikfinity-update.exe", false, false},
      {"tikfinityupdater.exe", false, false},
      {"uninstall tikfinity.exe", false, false},
      {"tikfinity.exe.bak", false, false},
  };
  for (const auto& c : nomes) {
    EXPECT_EQ(sb().exe(c.nome), c.e_sb) << c.nome;
    EXPECT_EQ(tf().exe(c.nome), c.e_tf) << c.nome;
  }
  for (const char* p :
       {"Streamer.bot", "streamer bot", "Streamer_Bot", "streamer-bot", "StreamerBot", "My-StreamerBot-Copy"})
    EXPECT_TRUE(sb().pasta.encontra(p)) << p;
  for (const char* p : {"TikFinity", "tik finity", "Tik_Finity", "tik-finity", "TIKFINITY"})
    EXPECT_TRUE(tf().pasta.encontra(p)) << p;
  EXPECT_FALSE(tf().pasta.encontra("Tik Tok Finity"));
  EXPECT_EQ(pp::programa_de("tf"), &tf());
  EXPECT_EQ(pp::programa_de("xx"), nullptr);
  for (const char* n : {"windows", "node_modules", "$recycle.bin", "code cache", "system volume information"})
    EXPECT_TRUE(pp::PULAR(n)) << n;
  for (const char* n : {"windowsx", "my windows", "Windows"}) EXPECT_FALSE(pp::PULAR(n)) << n;
}

TEST(ProgramasConhecidos, VersoesDeTextoNomeEBloco) {
  const std::pair<const char*, const char*> limpar[] = {
      {"0.2.5.0", "0.2.5"},
      {"1.0.0.0", "1.0.0"},
      {"1.2.3.00", "1.2.3.00"},
      {"1.0", "1.0"},
      {"versão 1.2.3.4.5 (x64)", "1.2.3.4"},
      {"Streamer.bot-0.2.5", "0.2.5"},
      {"2024", ""},
      {"sem número", ""},
      {"", ""},
      {"65535.65535.65535.65535", "65535.65535.65535.65"},
      {"v\u0661.\u0662\u0663", "\u0661.\u0662\u0663"},  // Arabic-Indic digits are digits
  };
  for (const auto& [v, esperado] : limpar) EXPECT_EQ(pp::_limpar_versao(v), esperado) << v;

  const std::pair<const char*, const char*> nomes[] = {
      {"C:\\Users\\usuario\\Downloads\\Streamer.bot-0.2.5\\Streamer.bot.exe", "0.2.5"},
      {"C:/Users/usuario/Downloads/TikFinity Setup 1.4.0.exe", "1.4.0"},
      {"TikFinity Setup 1.4.0", "1.4.0"},
      {"D:\\Apps\\Pacote 2.1\\Streamer.bot\\Streamer.bot.exe", ""},
      {"C:\\Jogos\\Streamer.bot 0.3.1\\a\\b\\c\\Streamer.bot.exe", ""},  // five components up
      {"C:/Jogos/Streamer.bot 0.3.1/", "0.3.1"},
      {"C:\\TikTok Tools 3.2\\tikfinity.exe", "3.2"},
      {"/home/x/Downloads/Streamer.bot-0.2.5/Streamer.bot.EXE", "0.2.5"},
      {"", ""},
  };
  for (const auto& [c, esperado] : nomes) EXPECT_EQ(pp::versao_do_nome(c), esperado) << c;

  auto bloco = [](std::uint32_t ms, std::uint32_t ls) {
    std::vector<std::uint32_t> b(13, 0);
    b[0] = 0xFEEF04BD;
    b[2] = 0x00090009;  // the file version, which is not read
    b[4] = ms;
    b[5] = ls;
    return b;
  };
  EXPECT_EQ(pp::versao_do_bloco(bloco(0x00000002, 0x00050000)), "0.2.5");
  EXPECT_EQ(pp::versao_do_bloco(bloco(0x00010004, 0x00000000)), "1.4.0");
  EXPECT_EQ(pp::versao_do_bloco(bloco(0x00020001, 0x00030007)), "2.1.3.7");
  EXPECT_EQ(pp::versao_do_bloco(bloco(0, 0)), "0.0.0");
  EXPECT_EQ(pp::versao_do_bloco(bloco(0xFFFFFFFF, 0xFFFFFFFF)), "65535.65535.65535.65");
  EXPECT_EQ(pp::versao_do_bloco(std::vector<std::uint32_t>(12, 1)), "");  // shorter than its 52 bytes

  // This system has no version resources; a missing or empty path is no version anywhere.
  apoio::PastaTemporaria pasta;
  tocar(pasta.caminho() / "Streamer.bot.exe");
  EXPECT_EQ(pp::versao_do_exe((pasta.caminho() / "Streamer.bot.exe").string()), "");
  EXPECT_EQ(pp::versao_do_exe(""), "");
  EXPECT_EQ(pp::versao_do_exe((pasta.caminho() / "nada.exe").string()), "");
}

// ---- tasklist

TEST(ProcessosAbertos, LinhasDoTasklist) {
  std::vector<std::int64_t> perguntados;
  auto caminho = [&](std::int64_t pid) {
    perguntados.push_back(pid);
    return "C:\\P\\" + std::to_string(pid) + ".exe";
  };
  const std::string lf =
      "\"System Idle Process\",\"0\",\"Services\",\"0\",\"8 K\"\n"
      "\"Streamer.Bot.exe\",\"4100\",\"Console\",\"1\",\"120.000 K\"\n"
      "\n"
      "INFO: Nenhuma tarefa em execução.\n"
      "\"TikFinity.exe\",\"5200\",\"Console\",\"1\",\"90.000 K\"\n"
      "\"TikFinity.exe\",\"5201\",\"Console\",\"1\",\"90.000 K\"\n"
      "\"tikfinity.exe\",\"x5202\",\"Console\",\"1\",\"90.000 K\"\n"
      "\"tikfinity\xff.exe\",\"5203\",\"Console\",\"1\",\"1 K\"\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<pp::EntradaAberta> esperado = {
      {"streamer.bot.exe", "C:\\P\\4100.exe"},
      {"tikfinity.exe", "C:\\P\\5200.exe"},
      {"tikfinity.exe", "C:\\P\\5201.exe"},
      {"tikfinity.exe", ""},  // a pid that is no number
      {"tikfinity\xef\xbf\xbd.exe", "C:\\P\\5203.exe"},
  };
  EXPECT_EQ(pp::ler_tasklist(lf, caminho), esperado);
  EXPECT_EQ(perguntados, (std::vector<std::int64_t>{4100, 5200, 5201, 5203}));  // only accepted names
  EXPECT_EQ(pp::ler_tasklist(crlf, caminho), esperado);
  EXPECT_TRUE(pp::ler_tasklist("", caminho).empty());
  EXPECT_EQ(pp::_caminho_do_processo(-1), "");
  EXPECT_EQ(pp::_caminho_do_processo(1LL << 40), "");
}

TEST(ProcessosAbertos, TasklistFalsoPeloExecutorDeVerdade) {
  apoio::PastaTemporaria pasta;
  pp::OpcoesTasklist op;
  op.caminho = [](std::int64_t pid) { return "C:\\SB\\" + std::to_string(pid); };
#ifdef _WIN32
  // Windows runs no shell script: the tests' small program says tasklist's line and a warning,
  // the line's quotes and commas passed through its command line.
  op.comando = {apoio::CAMINHO_FILHO, "falar", "\"Streamer.bot.exe\",\"77\",\"Console\",\"1\",\"1 K\"\r\n", "aviso", "0"};
#else
  const auto roteiro = pasta.caminho() / "tasklist";
  teste::escrever(roteiro,
                  "#!/bin/sh\n"
                  "[ \"$1 $2 $3\" = \"/FO CSV /NH\" ] || exit 9\n"
                  "printf '\"Streamer.bot.exe\",\"77\",\"Console\",\"1\",\"1 K\"\\r\\n'\n"
                  "printf 'aviso' >&2\n");
  ::chmod(roteiro.string().c_str(), 0755);
  op.comando = {roteiro.string(), "/FO", "CSV", "/NH"};
#endif
  EXPECT_EQ(pp::processos_abertos(op), (std::vector<pp::EntradaAberta>{{"streamer.bot.exe", "C:\\SB\\77"}}));

  // One that never ends is ended at its time limit: nothing listed.
#ifdef _WIN32
  op.comando = {apoio::CAMINHO_FILHO, "falar", "\"Streamer.bot.exe\",\"77\",\"C\",\"1\",\"1 K\"\n", "", "0", "30"};
#else
  const auto lento = pasta.caminho() / "lento";
  teste::escrever(lento, "#!/bin/sh\nprintf '\"Streamer.bot.exe\",\"77\",\"C\",\"1\",\"1 K\"\\n'\nexec sleep 30\n");
  ::chmod(lento.string().c_str(), 0755);
  op.comando = {lento.string()};
#endif
  op.limite_s = 0.3;
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(pp::processos_abertos(op).empty());
  // Well within the 30 s the program would run if the limit did not end it.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));
  // This system's own list: Windows runs its own tasklist, and none of the list's programs runs
  // here. Linux has none: one that cannot be run lists nothing, whatever a tasklist on the path of
  // whoever runs the tests would say.
#ifdef _WIN32
  EXPECT_TRUE(pp::processos_abertos().empty());
#else
  EXPECT_TRUE(pp::processos_abertos({.comando = {(pasta.caminho() / "tasklist").string() + "-ausente"}, .caminho = {}}).empty());
#endif
}

// Linux starts no tasklist (one on the path could say anything): the programs running under Wine
// are read from the kernel's process folder, by the Windows path Wine puts first in their command
// line; anything else there is not a program of the list.
TEST(ProcessosAbertos, NoLinuxOsProgramasDoWineSemTasklist) {
#ifdef _WIN32
  GTEST_SKIP() << "o Windows lista os programas pelo tasklist";
#else
  using namespace std::string_literals;
  apoio::PastaTemporaria pasta;
  const auto kernel = pasta.caminho() / "proc";
  auto processo = [&](const std::string& pid, const std::string& linha) {
    fs::create_directories(kernel / pid);
    teste::escrever(kernel / pid / "cmdline", linha);
  };
  processo("100", "C:\\Program Files\\Streamer.bot\\Streamer.Bot.exe\0--minimizado\0"s);
  processo("101", "/usr/bin/tikfinity.exe.sh\0"s);
  processo("102", "Z:\\home\\ana\\TikFinity.EXE\0"s);
  processo("103", "C:\\windows\\system32\\services.exe\0"s);
  processo("self", "C:\\x\\Streamer.Bot.exe\0"s);
  processo("104", "");
  teste::escrever(kernel / "105", "não é pasta");
  auto abertos = pp::processos_no_wine(kernel);
  std::sort(abertos.begin(), abertos.end());
  EXPECT_EQ(abertos, (std::vector<pp::EntradaAberta>{{"streamer.bot.exe", "C:\\Program Files\\Streamer.bot\\Streamer.Bot.exe"},
                                                     {"tikfinity.exe", "Z:\\home\\ana\\TikFinity.EXE"}}));
  // A tasklist on the path is never run: the search of the system asks only the kernel's folder.
  const auto falso = pasta.caminho() / "bin" / "tasklist";
  teste::escrever(falso, "#!/bin/sh\ntouch \"$0.rodou\"\nprintf '\"Streamer.bot.exe\",\"77\",\"C\",\"1\",\"1 K\"\\n'\n");
  ::chmod(falso.string().c_str(), 0755);
  const std::string path_antes = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (falso.parent_path().string() + ":" + path_antes).c_str(), 1);
  const auto do_sistema = pp::processos_do_sistema();
  ::setenv("PATH", path_antes.c_str(), 1);
  EXPECT_FALSE(fs::exists(falso.string() + ".rodou"));
  for (const auto& [nome, caminho] : do_sistema) EXPECT_NE(caminho.find(".exe"), std::string::npos) << nome;
#endif
}

// ---- the registry

using plataforma::ValorDoRegistro;
using Tipo = ValorDoRegistro::Tipo;

ValorDoRegistro texto(const std::string& t) { return {Tipo::texto, t, 0}; }
ValorDoRegistro numero(std::uint64_t n) { return {Tipo::numero, "", n}; }

struct SubFalsa {
  std::string nome;
  std::map<std::string, ValorDoRegistro> valores;
  bool recusa = false;  // opening it fails
};

class ChaveFalsa : public plataforma::ChaveDoRegistro {
 public:
  explicit ChaveFalsa(std::vector<SubFalsa> subs, std::size_t sem_nome = SIZE_MAX)
      : subs_(std::move(subs)), sem_nome_(sem_nome) {}
  explicit ChaveFalsa(std::map<std::string, ValorDoRegistro> v) : valores_(std::move(v)) {}
  std::size_t subchaves() override { return subs_.size(); }
  std::string nome_da_subchave(std::size_t i) override {
    if (i == sem_nome_ || i >= subs_.size()) throw plataforma::ErroRegistro("sumiu");
    return subs_[i].nome;
  }
  std::unique_ptr<plataforma::ChaveDoRegistro> abrir(const std::string& nome) override {
    for (const auto& s : subs_)
      if (s.nome == nome) {
        if (s.recusa) throw plataforma::ErroRegistro("acesso negado");
        return std::make_unique<ChaveFalsa>(s.valores);
      }
    throw plataforma::ErroRegistro("não existe");
  }
  ValorDoRegistro valor(const std::string& nome) override {
    auto it = valores_.find(nome);
    return it == valores_.end() ? ValorDoRegistro{} : it->second;
  }

 private:
  std::vector<SubFalsa> subs_;
  std::map<std::string, ValorDoRegistro> valores_;
  std::size_t sem_nome_ = SIZE_MAX;
};

TEST(RegistroInstalados, ChavesSubchavesEValores) {
  using plataforma::RaizRegistro;
  const std::vector<SubFalsa> usuario = {
      {"a",
       {{"DisplayName", texto("TikFinity Desktop")},
        {"DisplayVersion", texto("1.4.0")},
        {"DisplayIcon", texto("\"C:\\Program Files\\TikFinity\\TikFinity.exe\",0")}}},
      {"quebrada", {{"DisplayName", texto("Não lida")}}, true},
      {"sem_nome", {{"DisplayVersion", texto("9")}}},
      {"vazio", {{"DisplayName", texto("")}}},
      {"b",
       {{"DisplayName", texto("Streamer.bot")},
        {"DisplayVersion", numero(0)},
        {"InstallLocation", texto("\"D:\\SB\" ")}}},
      {"c",
       {{"DisplayName", texto("Outro")},
        {"DisplayVersion", numero(5)},
        {"DisplayIcon", texto("%ProgramFiles%\\X\\x.exe")}}},
      {"d", {{"DisplayName", texto("Raiz")}, {"DisplayIcon", texto("C:\\x.exe")}}},
  };
  std::vector<SubFalsa> muitas;
  for (int i = 0; i < 3500; ++i)
    muitas.push_back({"m" + std::to_string(i), {{"DisplayName", texto("M" + std::to_string(i))}}});
  std::vector<std::string> abertas;
  auto abrir = [&](RaizRegistro raiz, const std::string& caminho) -> std::unique_ptr<plataforma::ChaveDoRegistro> {
    abertas.push_back((raiz == RaizRegistro::usuario_atual ? "HKCU\\" : "HKLM\\") + caminho);
    if (raiz == RaizRegistro::usuario_atual) return std::make_unique<ChaveFalsa>(usuario, 2);
    if (caminho.find("WOW6432Node") != std::string::npos) throw plataforma::ErroRegistro("não existe");
    return std::make_unique<ChaveFalsa>(muitas);
  };
  const auto r = pp::instalados_no_registro(abrir, true);
  EXPECT_EQ(abertas,
            (std::vector<std::string>{"HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                      "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                      "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}));
  ASSERT_EQ(r.size(), 4u + 3000u);
  EXPECT_EQ(r[0], (pp::Instalado{"TikFinity Desktop", "1.4.0", "C:\\Program Files\\TikFinity"}));
  EXPECT_EQ(r[1], (pp::Instalado{"Streamer.bot", "", "\"D:\\SB\" "}));  // as stored, not trimmed
  EXPECT_EQ(r[2], (pp::Instalado{"Outro", "5", "%ProgramFiles%\\X"}));
  EXPECT_EQ(r[3], (pp::Instalado{"Raiz", "", "C:\\"}));
  EXPECT_EQ(r[4].nome, "M0");
  EXPECT_EQ(r.back().nome, "M2999");

  EXPECT_TRUE(pp::instalados_no_registro(abrir, false).empty());
  EXPECT_TRUE(pp::instalados_no_registro().empty());  // this system has no registry
}

TEST(RegistroInstalados, PastaDoCaminhoNoWindows) {
  const std::pair<const char*, const char*> casos[] = {
      {"C:\\a\\b.exe", "C:\\a"},
      {"C:\\b.exe", "C:\\"},
      {"b.exe", ""},
      {"C:/a/b/", "C:/a/b"},
      {"C:x.exe", "C:"},
      {"\\\\srv\\share\\a.exe", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\d\\a.exe", "\\\\srv\\share\\d"},
      {"/tmp/x/S/Streamer.bot.exe", "/tmp/x/S"},
      {"/x.exe", "/"},
      {"C:\\a\\\\b.exe", "C:\\a"},
      {"", ""},
  };
  for (const auto& [c, esperado] : casos) EXPECT_EQ(pp::pasta_windows(c), esperado) << c;
  EXPECT_EQ(pp::pasta_do_icone("\"C:\\P\\x.exe\",2"), "C:\\P");
  EXPECT_EQ(pp::pasta_do_icone("C:\\P,Q\\x.exe"), "C:\\");  // only what stands before the first comma
  EXPECT_EQ(pp::texto_do_valor(ValorDoRegistro{}), "");
  EXPECT_EQ(pp::texto_do_valor(numero(0)), "");
  EXPECT_EQ(pp::texto_do_valor(numero(1234)), "1234");
}

// ---- drives and roots

TEST(VarreduraPastas, DiscosFixosERaizes) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  auto tipos = [](const std::string& r) { return r == "D:\\" ? 5 : 3; };  // D is an optical drive
  EXPECT_EQ(pp::_discos_fixos([] { return (1u << 2) | (1u << 3) | (1u << 4); }, tipos),
            (std::vector<std::string>{"C:\\", "E:\\"}));
  EXPECT_TRUE(pp::_discos_fixos([] { return 0u; }, tipos).empty());
  EXPECT_TRUE(
      pp::_discos_fixos([] { return 4u; }, [](const std::string&) -> int { throw std::runtime_error("x"); }).empty());
  EXPECT_TRUE(pp::_discos_fixos().empty());  // no drive letters here

  apoio::PastaTemporaria t;
  const fs::path casa = t.caminho() / "casa";
  for (const char* p :
       {"Downloads", "Área de Trabalho", "Documentos", "OneDrive - Pessoal/Desktop", "OneDrive", "onedriveZ"})
    fs::create_directories(casa / fs::u8path(p));
  tocar(casa / "OneDrive.txt");  // a file: it falls out
  fs::create_directories(t.caminho() / "fora");
  fs::create_directory_symlink(t.caminho() / "fora", casa / "Desktop");  // a link is not followed
  fs::create_directories(t.caminho() / "appdata");
  fs::create_directories(t.caminho() / "local" / "Programs");
  std::map<std::string, std::string> env = {{"APPDATA", (t.caminho() / "appdata").string()},
                                            {"ProgramFiles", (t.caminho() / "nao-existe").string()},
                                            {"ProgramData", (t.caminho() / "appdata").string()}};
  pp::OrigemPastas o;
  o.casa = casa.string();
  o.variavel = [&env](const std::string& n) { return env.count(n) ? env[n] : std::string(); };
  o.discos = [&] { return std::vector<std::string>{t.caminho().string()}; };
  const std::string c = casa.string() + "/";
  // Each OneDrive folder in code-point order of the names ("OneDrive" < "OneDrive - Pessoal" <
  // "onedriveZ"), its five folders before itself; ProgramData repeats APPDATA's pair.
  const std::vector<pp::Raiz> esperado = {
      {c + "Downloads", 4},
      {c + "Área de Trabalho", 4},
      {c + "Documentos", 4},
      {c + "OneDrive", 2},
      {c + "OneDrive - Pessoal/Desktop", 4},
      {c + "OneDrive - Pessoal", 2},
      {c + "onedriveZ", 2},
      {(t.caminho() / "appdata").string(), 2},
      {casa.string(), 2},
      {t.caminho().string(), 3},
  };
  EXPECT_EQ(pp::pastas_para_olhar(o), esperado);
  // LOCALAPPDATA set: its Programs folder (depth 3) and itself (depth 2).
  env["LOCALAPPDATA"] = (t.caminho() / "local").string();
  const auto com_local = pp::pastas_para_olhar(o);
  EXPECT_NE(std::find(com_local.begin(), com_local.end(), pp::Raiz{(t.caminho() / "local" / "Programs").string(), 3}),
            com_local.end());
  EXPECT_NE(std::find(com_local.begin(), com_local.end(), pp::Raiz{(t.caminho() / "local").string(), 2}),
            com_local.end());
}

// ---- the scan

struct Arvore {
  apoio::PastaTemporaria t;
  fs::path raiz() const { return fs::canonical(t.caminho()); }
  std::string p(const std::string& rel) const { return (raiz() / fs::u8path(rel)).make_preferred().string(); }
  void exe(const std::string& rel) const { tocar(raiz() / fs::u8path(rel)); }
};

pp::Achados varrer(const std::vector<pp::Raiz>& raizes, const std::vector<std::string>& faltam,
                   std::int64_t limite = 60000, double agora = 0.0, double parar_em = 100.0) {
  return pp::_varrer(
      raizes, faltam, [agora] { return agora; }, parar_em, limite);
}

const std::vector<std::string>& de(const pp::Achados& a, const std::string& id) {
  for (const auto& [i, l] : a)
    if (i == id) return l;
  throw std::runtime_error("sem " + id);
}

TEST(VarreduraPastas, ProfundidadePularELinks) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  Arvore a;
  a.exe("raso/nivel1/nivel2/streamer.bot.exe");      // at the greatest depth 2: found
  a.exe("fundo/n1/n2/n3/tikfinity.exe");             // one level deeper: not
  a.exe("raso/WINDOWS/tikfinity.exe");               // a skipped name in any case
  a.exe("raso/windowsx/TikFinity Setup 1.4.0.exe");  // only whole names are skipped
  a.exe("raso/windowsx/tikfinity.exe");              // both candidates of one folder
  a.exe("alvo/Streamer.bot.exe");
  fs::create_directories(a.raiz() / "links");
  fs::create_symlink(a.raiz() / "alvo" / "Streamer.bot.exe", a.raiz() / "links" / "streamer.bot.exe");
  fs::create_directory_symlink(a.raiz() / "fundo", a.raiz() / "links" / "pasta");
  a.exe("Temp/streamer.bot.exe");  // a root whose own name is skipped is still read

  auto r = varrer({{a.p("raso"), 2}, {a.p("fundo"), 2}}, {"sb", "tf"});
  EXPECT_EQ(de(r, "sb"), (std::vector<std::string>{a.p("raso/nivel1/nivel2/streamer.bot.exe")}));
  auto tfs = de(r, "tf");
  std::sort(tfs.begin(), tfs.end());
  EXPECT_EQ(tfs, (std::vector<std::string>{a.p("raso/windowsx/TikFinity Setup 1.4.0.exe"),
                                           a.p("raso/windowsx/tikfinity.exe")}));

  r = varrer({{a.p("links"), 3}}, {"sb", "tf"});
  EXPECT_TRUE(de(r, "sb").empty());
  EXPECT_TRUE(de(r, "tf").empty());
  r = varrer({{a.p("Temp"), 0}}, {"sb"});
  EXPECT_EQ(de(r, "sb"), (std::vector<std::string>{a.p("Temp/streamer.bot.exe")}));
}

TEST(VarreduraPastas, CadaPastaUmaVezEOrdem) {
  Arvore a;
  a.exe("casa/a/sub/streamer.bot.exe");
  a.exe("outra/streamer.bot.exe");
  // "casa/a" read as a root first (depth 0): met again below "casa", it is skipped with its tree.
  auto r = varrer({{a.p("casa/a"), 0}, {a.p("casa"), 3}}, {"sb"});
  EXPECT_TRUE(de(r, "sb").empty());
  // The same root twice, spelled two ways, counts once against the folder limit.
  r = varrer({{a.p("casa/a"), 0}, {a.p("casa/./a"), 0}, {a.p("outra"), 0}}, {"sb"}, 2);
  EXPECT_EQ(de(r, "sb"), (std::vector<std::string>{a.p("outra/streamer.bot.exe")}));
  // A folder that cannot be listed still counts.
  r = varrer({{a.p("casa/a/sub/streamer.bot.exe"), 0}, {a.p("outra"), 0}}, {"sb"}, 1);
  EXPECT_TRUE(de(r, "sb").empty());

  // Folders that look like a missing program's are walked first, and the walk ends once every
  // missing program has a candidate.
  Arvore b;
  b.exe("d/aaa/streamer.bot.exe");
  b.exe("d/zzz/streamer.bot.exe");
  b.exe("d/Streamer.bot-0.2.5/Streamer.bot.exe");
  r = varrer({{b.p("d"), 1}}, {"sb"});
  EXPECT_EQ(de(r, "sb"), (std::vector<std::string>{b.p("d/Streamer.bot-0.2.5/Streamer.bot.exe")}));
}

TEST(VarreduraPastas, LimitesPrazoEListasVazias) {
  Arvore a;
  a.exe("x/streamer.bot.exe");
  const std::vector<pp::Raiz> raizes{{a.p("x"), 1}};
  EXPECT_TRUE(varrer(raizes, {}).empty());  // nothing missing: nothing read
  EXPECT_TRUE(de(varrer({}, {"sb", "tf"}), "tf").empty());
  EXPECT_EQ(varrer({}, {"sb", "tf"}).size(), 2u);
  EXPECT_TRUE(de(varrer(raizes, {"sb"}, 0), "sb").empty());  // folder limit 0
  // A clock equal to the deadline goes on; only a later one stops.
  EXPECT_EQ(de(varrer(raizes, {"sb"}, 60000, 5.0, 5.0), "sb").size(), 1u);
  EXPECT_TRUE(de(varrer(raizes, {"sb"}, 60000, 5.0, 4.999), "sb").empty());
}

TEST(VarreduraPastas, EscolherEExeNaPasta) {
  Arvore a;
  a.exe("velho/Streamer.bot.exe");
  a.exe("novo/Streamer.bot.exe");
  a.exe("igual/Streamer.bot.exe");
  const auto agora = fs::file_time_type::clock::now();
  fs::last_write_time(a.raiz() / "velho/Streamer.bot.exe", agora - std::chrono::hours(48));
  fs::last_write_time(a.raiz() / "novo/Streamer.bot.exe", agora);
  fs::last_write_time(a.raiz() / "igual/Streamer.bot.exe", agora);
  const std::string velho = a.p("velho/Streamer.bot.exe"), novo = a.p("novo/Streamer.bot.exe"),
                    igual = a.p("igual/Streamer.bot.exe");
  EXPECT_EQ(pp::_escolher({velho, novo}), novo);
  EXPECT_EQ(pp::_escolher({novo, igual}), novo);  // a tie: the first
  EXPECT_EQ(pp::_escolher({igual, novo}), igual);
  EXPECT_EQ(pp::_escolher({a.p("sumiu.exe"), velho}), velho);
  EXPECT_EQ(pp::_escolher({}), "");

  EXPECT_EQ(pp::_exe_na_pasta("sb", a.p("novo")), novo);  // the name as listed
  EXPECT_EQ(fs::path(pp::_exe_na_pasta("sb", a.p("novo") + "/")).lexically_normal(), fs::path(novo));
  EXPECT_EQ(pp::_exe_na_pasta("tf", a.p("novo")), "");
  EXPECT_EQ(pp::_exe_na_pasta("sb", a.p("nada")), "");
  EXPECT_EQ(pp::_exe_na_pasta("sb", novo), "");  // a file
  EXPECT_EQ(pp::_exe_na_pasta("xx", a.p("novo")), "");
}

}  // namespace programas_pc_teste
