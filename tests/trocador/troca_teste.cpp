// The update swapper: its service file, waits, folder swap across one or two drives, relaunch,
// life signal and rollback, its exit codes through the real executable, and a crash at every step.
// The whole run, in this process and through the executable, is the same on Linux and Windows;
// the cases that drive the swapper with Linux processes, signals, locks and a second file system
// (fork, kill, flock, /dev/shm) are Linux's, and the Windows side has its own
// (troca_windows_teste.cpp).
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "apoio/wine.hpp"
#include "trocador/troca.hpp"

namespace {

namespace fs = std::filesystem;
using trocador::Falha;
using trocador::Servico;
using trocador::Tempos;

const Tempos TEMPOS_TESTE{/*espera_total=*/90, /*pausa=*/0.5, /*espera_fechar=*/120,
                          /*espera_confirmacao=*/240, /*folga_apos_fechar=*/2.0, /*espera_fim_nova=*/30};

void escrever(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

// The stand-in's name in a program folder, as the system names programs.
#ifdef _WIN32
const char* const PROGRAMA = "programa.exe";
#else
const char* const PROGRAMA = "programa";
#endif

// A version of the program as the update installs it: the stand-in executable, its version and
// cue, and a data file deeper down.
// `executavel` false: a small script in place of the stand-in, for the tests that never start it
// (the crash test rebuilds the folders hundreds of times).
void fazer_versao(const fs::path& pasta, const std::string& versao, const std::string& modo = "nunca",
                  const fs::path& sinal = {}, const fs::path& registro = {}, bool executavel = true) {
  fs::create_directories(pasta / "dados");
  if (executavel) {
    fs::copy_file(PROGRAMA_FALSO, pasta / PROGRAMA);
  } else {
    escrever(pasta / "programa", "#!/bin/sh\necho " + versao + "\n");
    fs::permissions(pasta / "programa", fs::perms::owner_all);
  }
  escrever(pasta / "versao.txt", versao + "\n");
  escrever(pasta / "roteiro.txt", modo + "\n" + sinal.string() + "\n" + registro.string() + "\n");
  escrever(pasta / "dados" / "arquivo.bin", std::string(3000, 'v') + versao);
}

#ifndef _WIN32
// Every file of a tree, by relative path, with its contents (for the Linux runs below).
std::map<std::string, std::string> conteudo(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  if (!fs::is_directory(pasta)) return r;
  for (auto& e : fs::recursive_directory_iterator(pasta))
    if (e.is_regular_file()) r[fs::relative(e.path(), pasta).string()] = apoio::ler_arquivo(e.path());
  return r;
}
#endif

// The texts of the log's lines, each checked for its "HH:MM:SS " start and CR LF end.
std::vector<std::string> linhas(const fs::path& log) {
  std::vector<std::string> r;
  std::string tudo = apoio::ler_arquivo(log);
  static const std::regex forma(R"(^\d\d:\d\d:\d\d (.*)\r$)");
  std::size_t i = 0;
  while (i < tudo.size()) {
    std::size_t f = tudo.find('\n', i);
    EXPECT_NE(f, std::string::npos) << "linha sem fim: " << tudo.substr(i);
    if (f == std::string::npos) break;
    std::string l = tudo.substr(i, f - i);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, forma)) << l;
    r.push_back(m.size() > 1 ? m[1].str() : l);
    i = f + 1;
  }
  return r;
}

bool tem_linha(const std::vector<std::string>& ls, const std::string& comeco) {
  for (auto& l : ls)
    if (l.rfind(comeco, 0) == 0) return true;
  return false;
}

// Ends every process whose executable lies under the folder: the copies the runs started from
// the test's folders.
void encerrar_de(const fs::path& raiz) { apoio::encerrar_programas_em(raiz); }

#ifndef _WIN32
// A folder on another file system than the test's temporary folder, when the machine has one.
class PastaOutroDisco {
 public:
  PastaOutroDisco() {
    char modelo[] = "/dev/shm/vantiro-troca-XXXXXX";
    if (::mkdtemp(modelo)) caminho_ = modelo;
  }
  ~PastaOutroDisco() {
    std::error_code ec;
    if (!caminho_.empty()) fs::remove_all(caminho_, ec);
  }
  const fs::path& caminho() const { return caminho_; }
  bool outro_que(const fs::path& p) const {
    struct stat a {}, b {};
    return !caminho_.empty() && ::stat(caminho_.c_str(), &a) == 0 && ::stat(p.c_str(), &b) == 0 && a.st_dev != b.st_dev;
  }

 private:
  fs::path caminho_;
};
#endif

// The real system with a clock the test moves: sleeps advance it at once. With `pronto`, sleeps
// wait in real time until it holds (a started program has run), then the clock jumps again.
class SistemaTeste : public trocador::SistemaRepassa {
 public:
  SistemaTeste() : SistemaRepassa(trocador::sistema_real()) {}
  double agora() override { return tempo; }
  void dormir(double s) override {
    if (pronto && !pronto()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (++esperas_reais < 3000) return;  // 30 s at most for a program to start
    }
    tempo += s;
    dormidas.push_back(s);
  }
  bool processo_vivo(long long pid) override { return vivo ? vivo(pid) : base_.processo_vivo(pid); }
  std::optional<Falha> renomear(const std::string& o, const std::string& d) override {
    if (falhar)
      if (auto f = falhar("renomear", o, d)) return f;
    return base_.renomear(o, d);
  }
  std::optional<Falha> permutar(const std::string& a, const std::string& b) override {
    if (falhar)
      if (auto f = falhar("permutar", a, b)) return f;
    return base_.permutar(a, b);
  }
  std::optional<Falha> copiar_arvore(const std::string& o, const std::string& d) override {
    if (falhar)
      if (auto f = falhar("copiar", o, d)) return f;
    return base_.copiar_arvore(o, d);
  }
  std::optional<trocador::Processo> abrir(const std::string& e, Falha* f) override {
    if (falhar)
      if (auto fa = falhar("abrir", e, "")) {
        if (f) *f = *fa;
        return std::nullopt;
      }
    return base_.abrir(e, f);
  }

  double tempo = 1000;
  std::vector<double> dormidas;
  int esperas_reais = 0;
  std::function<bool()> pronto;
  std::function<bool(long long)> vivo;
  std::function<std::optional<Falha>(const std::string&, const std::string&, const std::string&)> falhar;
};

#ifndef _WIN32
Falha falha_errno(int e) {
  Falha f;
  f.erro_c = e;
  f.tipo = strerrorname_np(e);
  f.mensagem = std::strerror(e);
  return f;
}
#endif

std::string json_texto(const fs::path& p) { return nlohmann::json(p.string()).dump(); }

// ---- The service file

TEST(TrocadorServico, LeituraDosCampos) {
  struct Caso {
    std::string texto;
    bool ok;
    long long pid;
    std::string versao;
  };
  const std::vector<Caso> casos = {
      {"\xEF\xBB\xBF{\"alvo\":\"/a\",\"nova\":\"/n\",\"anterior\":\"/p\",\"esperar_pid\":42}", true, 42, ""},
      {R"({"esperar_pid":" 17 "})", true, 17, ""},
      {R"({"esperar_pid":42.9})", true, 42, ""},
      {R"({"esperar_pid":-3})", true, -3, ""},
      {R"({"esperar_pid":"12x"})", true, 0, ""},
      {R"({"esperar_pid":true})", true, 0, ""},
      {R"({"esperar_pid":1e300})", true, 0, ""},
      {R"({"confirmar_versao":9})", true, 0, "9"},
      {R"({"confirmar_versao":"9.0.0","relancar":null,"marcador":false,"log":0,"confirmacao":""})", true, 0, "9.0.0"},
      {R"([1,2])", false, 0, ""},
      {R"({"alvo":7})", false, 0, ""},
      {R"({"relancar":["x"]})", false, 0, ""},
      {R"({"log":true})", false, 0, ""},
      {R"({"alvo":"/a",)", false, 0, ""},
      {"", false, 0, ""},
      {"{\"alvo\":\"\xff\"}", false, 0, ""},
      {std::string(200, '[') + std::string(200, ']'), false, 0, ""},
  };
  for (const auto& c : casos) {
    auto r = trocador::ler_servico(c.texto);
    ASSERT_EQ(r.servico.has_value(), c.ok) << c.texto.substr(0, 60) << " -> " << r.erro;
    if (!c.ok) {
      EXPECT_FALSE(r.tipo_erro.empty());
      continue;
    }
    EXPECT_EQ(r.servico->esperar_pid, c.pid) << c.texto;
    EXPECT_EQ(r.servico->confirmar_versao, c.versao) << c.texto;
  }
  auto r = trocador::ler_servico(casos[0].texto);
  EXPECT_EQ(r.servico->alvo.value_or(""), "/a");
  EXPECT_FALSE(trocador::ler_servico("{}").servico->alvo.has_value());
}

TEST(TrocadorLog, LinhasAnexadasComHoraECrLf) {
  apoio::PastaTemporaria t;
  const std::string log = (t.caminho() / "trocador.log").string();
  auto& s = trocador::sistema_real();
  trocador::registrar(s, log, "primeira");
  trocador::registrar(s, log, "");
  trocador::registrar(s, log, "pôr");
  EXPECT_EQ(linhas(log), (std::vector<std::string>{"primeira", "", "pôr"}));
  // A log in a folder that does not exist: nothing is written anywhere, and no failure leaves.
  trocador::registrar(s, (t.caminho() / "falta" / "trocador.log").string(), "perdida");
  EXPECT_FALSE(fs::exists(t.caminho() / "falta"));
#ifndef _WIN32
  // Never through a link planted in the data folder (Windows' side: troca_windows_teste.cpp).
  escrever(t.caminho() / "alheio.txt", "intacto");
  fs::create_symlink(t.caminho() / "alheio.txt", t.caminho() / "ligado.log");
  trocador::registrar(s, t.caminho() / "ligado.log", "x");
  EXPECT_EQ(apoio::ler_arquivo(t.caminho() / "alheio.txt"), "intacto");
#endif
}

// ---- Waiting for the old process

#ifndef _WIN32
TEST(TrocadorEspera, ProcessoVivoSemSinalAoProcesso) {
  auto& s = trocador::sistema_real();
  EXPECT_FALSE(s.processo_vivo(0));
  EXPECT_FALSE(s.processo_vivo(-5));
  EXPECT_FALSE(s.processo_vivo(1LL << 40));
  pid_t rodando = ::fork();
  if (rodando == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(s.processo_vivo(rodando));
  pid_t acabou = ::fork();
  if (acabou == 0) ::_exit(0);
  // Ended but not reaped: a zombie counts as ended.
  for (int i = 0; i < 500; ++i) {
    std::string stat = apoio::ler_arquivo("/proc/" + std::to_string(acabou) + "/stat");
    if (stat.find(") Z") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(s.processo_vivo(acabou));
  ::waitpid(acabou, nullptr, 0);
  EXPECT_FALSE(s.processo_vivo(acabou));
  ::kill(rodando, SIGKILL);
  ::waitpid(rodando, nullptr, 0);
  EXPECT_FALSE(s.processo_vivo(rodando));
}

#endif

TEST(TrocadorEspera, CasosDaEspera) {
  struct Caso {
    const char* nome;
    long long pid;
    int vivo_por;  // looks that find it running; -1: always
    std::optional<double> limite;
    bool resultado;
    std::vector<std::string> linhas;
    double folga;  // the 2 s pause at the end (0: none)
  };
  const std::vector<Caso> casos = {
      {"sem pid", 0, 0, {}, true, {}, 0},
      {"pid negativo", -4, 0, {}, true, {}, 2.0},
      {"ja tinha fechado", 77, 0, {}, true, {}, 2.0},
      {"fecha depois", 77, 5, {}, true, {"esperando o programa (pid 77) fechar", "programa fechou"}, 2.0},
      {"nunca fecha", 77, -1, {}, false, {"esperando o programa (pid 77) fechar"}, 0},
      {"nunca fecha, limite 30", 77, -1, 30.0, false, {"esperando o programa (pid 77) fechar"}, 0},
      {"limite 0", 77, -1, 0.0, false, {"esperando o programa (pid 77) fechar"}, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria t;
    SistemaTeste s;
    int olhadas = 0;
    s.vivo = [&](long long pid) {
      EXPECT_EQ(pid, c.pid);
      return c.vivo_por < 0 || olhadas++ < c.vivo_por;
    };
    const double inicio = s.tempo;
    const std::string log = (t.caminho() / "t.log").string();
    EXPECT_EQ(trocador::esperar_fechar(s, TEMPOS_TESTE, c.pid, log, c.limite), c.resultado);
    EXPECT_EQ(linhas(log), c.linhas);
    if (c.resultado) {
      EXPECT_EQ(s.dormidas.empty() ? 0 : s.dormidas.back(), c.folga);
    } else {
      double limite = c.limite.value_or(TEMPOS_TESTE.espera_fechar);
      EXPECT_GE(s.tempo - inicio, limite);
      EXPECT_LE(s.tempo - inicio, limite + TEMPOS_TESTE.pausa);
    }
  }
}

// ---- The folder swap

struct Pastas {
  fs::path alvo, nova, anterior, log;
  Servico servico() const {
    Servico s;
    s.alvo = alvo.string();
    s.nova = nova.string();
    s.anterior = anterior.string();
    return s;
  }
};

#ifndef _WIN32
Pastas preparar(const fs::path& programa, const fs::path& trabalho) {
  Pastas p{programa / "Vantiro", trabalho / "nova", trabalho / "anterior", trabalho / "trocador.log"};
  fazer_versao(p.alvo, "1.50.2", "nunca", {}, {}, false);
  fazer_versao(p.nova, "9.0.0", "nunca", {}, {}, false);
  fazer_versao(p.anterior, "1.40.0", "nunca", {}, {}, false);  // the previous version of the update before
  return p;
}

TEST(TrocadorTroca, NumDiscoEEntreDiscos) {
  apoio::PastaTemporaria t;
  PastaOutroDisco outro;
  struct Caso {
    const char* nome;
    fs::path trabalho;
    int copias;
  };
  std::vector<Caso> casos = {{"um disco", t.caminho() / "dados", 0}};
  if (outro.outro_que(t.caminho())) casos.push_back({"dois discos", outro.caminho(), 2});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Pastas p = preparar(t.caminho() / c.nome, c.trabalho);
    auto velha = conteudo(p.alvo), nova = conteudo(p.nova);
    SistemaTeste s;
    EXPECT_EQ(trocador::trocar(s, TEMPOS_TESTE, p.servico(), p.log), 0);
    EXPECT_EQ(conteudo(p.alvo), nova);
    EXPECT_EQ(conteudo(p.anterior), velha);
    EXPECT_FALSE(fs::exists(p.nova));
    EXPECT_FALSE(fs::exists(p.alvo.string() + ".copiando"));
    EXPECT_FALSE(fs::exists(p.anterior.string() + ".copiando"));
    std::vector<std::string> esperado(c.copias, "pasta copiada entre discos");
    esperado.push_back("pasta atual guardada como anterior");
    esperado.push_back("pasta nova posta no lugar");
    EXPECT_EQ(linhas(p.log), esperado);
    // The copy keeps the program runnable: its mode and its times.
    EXPECT_EQ(::access((p.alvo / "programa").c_str(), X_OK), 0);
    fs::remove_all(c.trabalho);
  }
}

TEST(TrocadorTroca, CodigosEPastasAoFalhar) {
  apoio::PastaTemporaria t;
  const Falha acesso = falha_errno(EACCES);
  struct Caso {
    const char* nome;
    std::function<void(Pastas&)> preparo;
    std::function<std::optional<Falha>(const std::string&, const std::string&, const std::string&, int&)> falha;
    int codigo;
    std::vector<std::string> comecos;  // lines the log must have
    const char* alvo_fica;              // which version `alvo` holds afterwards
  };
  const std::vector<Caso> casos = {
      {"sem pasta nova", [](Pastas& p) { fs::remove_all(p.nova); }, nullptr, 2,
       {"a pasta nova não existe; nada a fazer"}, "1.50.2"},
      {"sem pasta do programa", [](Pastas& p) { fs::remove_all(p.alvo); }, nullptr, 0,
       {"pasta nova posta no lugar"}, "9.0.0"},
      {"negada 3 vezes, depois cede", nullptr,
       [&](const std::string& op, const std::string&, const std::string&, int& n) -> std::optional<Falha> {
         if (op == "permutar" && n++ < 3) return acesso;
         return std::nullopt;
       },
       0, {"pasta atual guardada como anterior"}, "9.0.0"},
      {"negada para sempre", nullptr,
       [&](const std::string& op, const std::string&, const std::string&, int&) -> std::optional<Falha> {
         if (op == "permutar") return acesso;
         return std::nullopt;
       },
       3, {"nao consegui mover "}, "1.50.2"},
      {"sistema sem troca de uma vez", nullptr,
       [&](const std::string& op, const std::string&, const std::string&, int&) -> std::optional<Falha> {
         if (op == "permutar") return falha_errno(EINVAL);
         return std::nullopt;
       },
       0, {"o sistema de arquivos nao troca", "pasta atual guardada como anterior", "pasta nova posta no lugar"}, "9.0.0"},
      {"duas etapas, a nova nao entra e a atual volta", nullptr,
       [&](const std::string& op, const std::string& o, const std::string&, int&) -> std::optional<Falha> {
         if (op == "permutar") return falha_errno(EINVAL);
         if (op == "renomear" && o.ends_with("/nova")) return acesso;
         return std::nullopt;
       },
       4, {"nao consegui mover ", "falhou pôr a nova; voltei a anterior para o lugar"}, "1.50.2"},
      {"a anterior nao aceita a atual", nullptr,
       [&](const std::string& op, const std::string&, const std::string& d, int&) -> std::optional<Falha> {
         if (op == "renomear" && d.ends_with("/anterior")) return acesso;
         return std::nullopt;
       },
       3, {"nao consegui mover "}, "1.50.2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Pastas p = preparar(t.caminho() / c.nome / "programa", t.caminho() / c.nome / "dados");
    if (c.preparo) c.preparo(p);
    auto nova_antes = conteudo(p.nova);
    SistemaTeste s;
    int n = 0;
    if (c.falha) s.falhar = [&](const std::string& op, const std::string& a, const std::string& b) { return c.falha(op, a, b, n); };
    EXPECT_EQ(trocador::trocar(s, TEMPOS_TESTE, p.servico(), p.log), c.codigo);
    auto ls = linhas(p.log);
    for (auto& l : c.comecos) EXPECT_TRUE(tem_linha(ls, l)) << l;
    EXPECT_EQ(apoio::ler_arquivo(p.alvo / "versao.txt"), std::string(c.alvo_fica) + "\n");
    if (c.codigo != 0) {
      EXPECT_EQ(conteudo(p.nova), nova_antes) << "a pasta nova fica intacta";
    }
  }
}

TEST(TrocadorTroca, CopiaEntreDiscosQueFalhaDeixaTudo) {
  apoio::PastaTemporaria t;
  PastaOutroDisco outro;
  if (!outro.outro_que(t.caminho())) GTEST_SKIP() << "sem um segundo sistema de arquivos";
  Pastas p = preparar(t.caminho(), outro.caminho());
  auto velha = conteudo(p.alvo), nova = conteudo(p.nova);
  SistemaTeste s;
  s.falhar = [](const std::string& op, const std::string&, const std::string&) -> std::optional<Falha> {
    if (op == "copiar") return falha_errno(ENOSPC);
    return std::nullopt;
  };
  EXPECT_EQ(trocador::trocar(s, TEMPOS_TESTE, p.servico(), p.log), 3);
  EXPECT_EQ(conteudo(p.alvo), velha);
  EXPECT_EQ(conteudo(p.nova), nova);
  EXPECT_FALSE(fs::exists(p.alvo.string() + ".copiando"));
  EXPECT_TRUE(tem_linha(linhas(p.log), "nao consegui copiar "));
  EXPECT_TRUE(s.dormidas.empty()) << "a copia que falha nao espera o prazo";
}

// Program and work folders on two drives with no one-step swap (Windows): the new version is
// copied beside the program folder first, so that while the program folder is missing only two
// renames on its drive happen; the version taken out moves on across the drives afterwards.
TEST(TrocadorTroca, DuasEtapasEntreDiscosSoRenomeiaNoDiscoDoPrograma) {
  apoio::PastaTemporaria t;
  class DoisDiscos : public SistemaTeste {
   public:
    bool mesmo_disco(const std::string&, const std::string&) override { return false; }
  };
  for (const bool volta : {false, true}) {
    SCOPED_TRACE(volta ? "volta" : "troca");
    Pastas p = preparar(t.caminho() / (volta ? "v" : "t") / "programa", t.caminho() / (volta ? "v" : "t") / "dados");
    const std::string alvo = p.alvo.string();
    const std::string fonte = volta ? p.anterior.string() : p.nova.string();
    const std::string guardar = volta ? p.anterior.string() + "-falhou" : p.anterior.string();
    auto vem = conteudo(fonte), sai = conteudo(p.alvo);
    DoisDiscos s;
    std::vector<std::string> ops;
    s.falhar = [&](const std::string& op, const std::string& a, const std::string& b) -> std::optional<Falha> {
      if (op == "permutar") return falha_errno(EINVAL);
      ops.push_back(op + " " + a + " -> " + b + (fs::exists(alvo) ? "" : " (sem programa)"));
      return std::nullopt;
    };
    std::optional<trocador::Processo> nenhum;
    const int codigo = volta ? trocador::voltar_anterior(s, TEMPOS_TESTE, p.servico(), nenhum, p.log)
                             : trocador::trocar(s, TEMPOS_TESTE, p.servico(), p.log);
    EXPECT_EQ(codigo, volta ? 6 : 0);
    EXPECT_EQ(ops, (std::vector<std::string>{
                       "copiar " + fonte + " -> " + alvo + ".copiando",
                       "renomear " + alvo + " -> " + alvo + ".atual",
                       "renomear " + alvo + ".copiando -> " + alvo + " (sem programa)",
                       "renomear " + alvo + ".atual -> " + guardar,
                   }));
    EXPECT_EQ(conteudo(p.alvo), vem);
    EXPECT_EQ(conteudo(guardar), sai);
    EXPECT_FALSE(fs::exists(fonte));
    EXPECT_FALSE(fs::exists(alvo + ".copiando"));
    EXPECT_FALSE(fs::exists(alvo + ".atual"));
    EXPECT_TRUE(tem_linha(linhas(p.log), "pasta copiada para o disco do programa"));
  }
}

// ---- A crash at every step: whatever call the process dies at, the program folder holds one
// whole version, the old or the new, never a mixture or nothing.

class SistemaQueCai : public SistemaTeste {
 public:
  explicit SistemaQueCai(int n) : resta_(n) {}
  bool anexar(const std::string& a, const std::string& b) override { return passo(), SistemaTeste::anexar(a, b); }
  bool e_pasta(const std::string& c) override { return passo(), SistemaTeste::e_pasta(c); }
  bool e_arquivo(const std::string& c) override { return passo(), SistemaTeste::e_arquivo(c); }
  bool existe(const std::string& c) override { return passo(), SistemaTeste::existe(c); }
  std::optional<Falha> remover_arvore(const std::string& c) override { return passo(), SistemaTeste::remover_arvore(c); }
  void remover_arquivo(const std::string& c) override { passo(), SistemaTeste::remover_arquivo(c); }
  std::optional<Falha> renomear(const std::string& o, const std::string& d) override { return passo(), SistemaTeste::renomear(o, d); }
  std::optional<Falha> permutar(const std::string& a, const std::string& b) override { return passo(), SistemaTeste::permutar(a, b); }
  std::optional<Falha> copiar_arvore(const std::string& o, const std::string& d) override { return passo(), SistemaTeste::copiar_arvore(o, d); }

 private:
  void passo() {
    if (--resta_ == 0) ::_exit(42);
  }
  int resta_;
};

TEST(TrocadorQueda, TrocaEVoltaCaindoEmCadaPasso) {
  apoio::PastaTemporaria t;
  PastaOutroDisco outro;
  std::vector<std::pair<std::string, fs::path>> lugares = {{"um disco", t.caminho() / "dados"}};
  if (outro.outro_que(t.caminho())) lugares.push_back({"dois discos", outro.caminho() / "dados"});
  for (const auto& [nome, trabalho] : lugares) {
    for (bool volta : {false, true}) {
      SCOPED_TRACE(nome + (volta ? ", volta" : ", troca"));
      bool terminou = false;
      int passos = 0;
      for (int n = 1; !terminou && n < 200; ++n) {
        fs::remove_all(t.caminho() / "programa");
        fs::remove_all(trabalho);
        Pastas p = preparar(t.caminho() / "programa", trabalho);
        if (volta) {
          // After a swap: the new version in the program folder, the one it replaced as previous.
          fs::remove_all(p.anterior);
          fs::remove_all(p.alvo);
          fs::remove_all(p.nova);
          fazer_versao(p.alvo, "9.0.0", "nunca", {}, {}, false);
          fazer_versao(p.anterior, "1.50.2", "nunca", {}, {}, false);
        }
        const auto antiga = conteudo(volta ? p.anterior : p.alvo);
        const auto nova = conteudo(volta ? p.alvo : p.nova);
        pid_t filho = ::fork();
        if (filho == 0) {
          SistemaQueCai s(n);
          Servico servico = p.servico();
          std::optional<trocador::Processo> nenhum;
          int codigo = volta ? trocador::voltar_anterior(s, TEMPOS_TESTE, servico, nenhum, p.log)
                             : trocador::trocar(s, TEMPOS_TESTE, servico, p.log);
          ::_exit(codigo);
        }
        int status = 0;
        ::waitpid(filho, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        terminou = WEXITSTATUS(status) != 42;
        if (terminou) {
          EXPECT_EQ(WEXITSTATUS(status), volta ? 6 : 0);
        }
        auto agora = conteudo(p.alvo);
        EXPECT_TRUE(agora == antiga || agora == nova) << "passo " << n << ": a pasta do programa ficou pela metade";
        EXPECT_EQ(::access((p.alvo / "programa").c_str(), X_OK), 0) << "passo " << n;
        passos = n;
      }
      EXPECT_TRUE(terminou);
      EXPECT_GT(passos, 3);
    }
  }
}

#endif

// ---- The whole run, in this process with the clock moved by the test

struct Cenario {
  apoio::PastaTemporaria t;
  std::string versao_nova;
  Pastas p;
  fs::path servico, sinal, registro, marcador;
  Cenario(const std::string& modo_nova, bool com_anterior = true, std::string versao = "9.0.0")
      : versao_nova(std::move(versao)),
        p{t.caminho() / "programa" / "Vantiro", t.caminho() / "_atualizacao" / "nova",
          t.caminho() / "_atualizacao" / "anterior", t.caminho() / "_atualizacao" / "trocador.log"},
        servico(t.caminho() / "_atualizacao" / "servico.json"),
        sinal(t.caminho() / "_atualizacao" / "confirmado.txt"),
        registro(t.caminho() / "registro.txt"),
        marcador(t.caminho() / "_atualizacao" / "marcador") {
    fazer_versao(p.alvo, "1.50.2", "nunca", sinal, registro);
    fazer_versao(p.nova, versao_nova, modo_nova, sinal, registro);
    if (com_anterior) fazer_versao(p.anterior, "1.40.0");
    escrever(marcador, "x");
    escrever(sinal, versao_nova);  // an old answer: deleted before the swap, so it never counts
  }
  ~Cenario() { encerrar_de(t.caminho()); }
  void escrever_servico(const std::string& extra = "", bool com_relancar = true) {
    escrever(servico, "{\"alvo\":" + json_texto(p.alvo) + ",\"nova\":" + json_texto(p.nova) +
                          ",\"anterior\":" + json_texto(p.anterior) +
                          ",\"relancar\":" + (com_relancar ? json_texto(p.alvo / PROGRAMA) : "\"\"") +
                          ",\"marcador\":" + json_texto(marcador) +
                          ",\"confirmacao\":" + json_texto(sinal) + ",\"confirmar_versao\":\"" + versao_nova + "\"" + extra + "}");
  }
  // The versions started so far, in order.
  std::vector<std::string> iniciadas() const {
    std::vector<std::string> r;
    std::istringstream e(apoio::ler_arquivo(registro));
    for (std::string v, pid; e >> v >> pid;) r.push_back(v);
    return r;
  }
  // The versions started, once `n` have noted their start (a started program runs on its own).
  std::vector<std::string> iniciadas(std::size_t n) const {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (iniciadas().size() < n && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return iniciadas();
  }
};

TEST(TrocadorVolta, SemSinalDeVidaAAnteriorVolta) {
  for (std::string modo : {"nunca", "outra", "caixa", "cair"}) {
    SCOPED_TRACE(modo);
    Cenario c(modo, true, "9.0.0-beta");
    c.escrever_servico();
    SistemaTeste s;
    s.pronto = [&] { return !c.iniciadas().empty(); };
    EXPECT_EQ(trocador::principal(s, TEMPOS_TESTE, {c.servico.string()}), 6);
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "1.50.2\n");
    EXPECT_EQ(apoio::ler_arquivo(fs::path(c.p.anterior.string() + "-falhou") / "versao.txt"), "9.0.0-beta\n");
    EXPECT_FALSE(fs::exists(c.p.anterior));
    EXPECT_TRUE(fs::exists(c.marcador));
    // The new one ran and was closed; the previous one runs again.
    EXPECT_EQ(c.iniciadas(2), (std::vector<std::string>{"9.0.0-beta", "1.50.2"}));
    auto ls = linhas(c.p.log);
    EXPECT_TRUE(tem_linha(ls, "a versao nova NAO deu sinal de vida em 240 s; voltando a anterior"));
    EXPECT_TRUE(tem_linha(ls, "versao anterior de volta no lugar"));
    EXPECT_EQ(ls.back(), "== trocador fim (codigo 6) ==");
  }
}

// A new version the system will not start, or whose program is not there, is rolled back like one
// that never signs: the run must not end with 0 and leave the streamer with no program running and a
// version that cannot open.
TEST(TrocadorVolta, VersaoNovaQueNaoAbreVoltaAAnterior) {
  struct Caso {
    const char* nome;
    int recusas;          // starts the system refuses, from the first
    const char* sem_exe;  // "" (the program is there), "falta" or "pasta" (a folder in its place)
    const char* linha;
  };
  const Caso casos[] = {
      {"a nova recusa abrir", 1, "", "a versao nova nao abriu; voltando a anterior"},
      {"a anterior tambem recusa", 2, "", "a versao nova nao abriu; voltando a anterior"},
      {"a nova sem o programa", 0, "falta", "a versao nova nao tem o programa ("},
      {"uma pasta no lugar do programa", 0, "pasta", "a versao nova nao tem o programa ("},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    Cenario c("confirmar", true);
    if (*k.sem_exe) fs::remove(c.p.nova / PROGRAMA);
    if (std::string(k.sem_exe) == "pasta") fs::create_directories(c.p.nova / PROGRAMA);
    c.escrever_servico();
    SistemaTeste s;
    int tentativas = 0;
    s.falhar = [&](const std::string& op, const std::string&, const std::string&) -> std::optional<Falha> {
      if (op != "abrir") return std::nullopt;
      if (++tentativas > k.recusas) return std::nullopt;
      Falha f;
      f.tipo = "OSError";
      f.mensagem = "Internal error";
      return f;
    };
    s.pronto = [&] { return k.recusas == 2 || !c.iniciadas().empty(); };
    EXPECT_EQ(trocador::principal(s, TEMPOS_TESTE, {c.servico.string()}), 6);
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "1.50.2\n");
    EXPECT_EQ(apoio::ler_arquivo(fs::path(c.p.anterior.string() + "-falhou") / "versao.txt"), "9.0.0\n");
    EXPECT_TRUE(fs::exists(c.marcador));
    // One try at the new version when its program is there, then the previous one's.
    EXPECT_EQ(tentativas, *k.sem_exe ? 1 : 2);
    auto ls = linhas(c.p.log);
    EXPECT_EQ(tem_linha(ls, "nao consegui reabrir o programa (Internal error)"), k.recusas > 0);
    EXPECT_TRUE(tem_linha(ls, k.linha));
    EXPECT_FALSE(tem_linha(ls, "esperando a versao nova dar sinal de vida"));
    EXPECT_TRUE(tem_linha(ls, "versao anterior de volta no lugar"));
    EXPECT_EQ(ls.back(), "== trocador fim (codigo 6) ==");
    if (k.recusas < 2) {
      EXPECT_EQ(c.iniciadas(1), std::vector<std::string>{"1.50.2"});
    }
  }
}

TEST(TrocadorVolta, SemPastaAnteriorNadaMaisRoda) {
  Cenario c("nunca", false);
  fs::remove_all(c.p.alvo);  // a first install: nothing to keep as previous
  c.escrever_servico();
  SistemaTeste s;
  s.pronto = [&] { return !c.iniciadas().empty(); };
  EXPECT_EQ(trocador::principal(s, TEMPOS_TESTE, {c.servico.string()}), 6);
  EXPECT_TRUE(tem_linha(linhas(c.p.log), "nao ha pasta anterior para voltar"));
  EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "9.0.0\n");
  EXPECT_EQ(c.iniciadas(), std::vector<std::string>{"9.0.0"});
}

TEST(TrocadorExecucao, SegundaTrocaSimultaneaERegistroQueNaoEscreve) {
  {
    Cenario c("confirmar");
    c.escrever_servico();
    // Another swapper's hold of the work folder's lock, as that system's swapper takes it.
#ifdef _WIN32
    HANDLE fd = ::CreateFileW((c.servico.parent_path() / ".trava").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(fd, INVALID_HANDLE_VALUE);
#else
    int fd = ::open((c.servico.parent_path() / ".trava").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
#endif
    SistemaTeste s;
    EXPECT_EQ(trocador::principal(s, TEMPOS_TESTE, {c.servico.string()}), 1);
    EXPECT_TRUE(tem_linha(linhas(c.p.log), "outra troca de versao esta em andamento"));
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "1.50.2\n");
    EXPECT_TRUE(c.iniciadas().empty());
#ifdef _WIN32
    ::CloseHandle(fd);
#else
    ::close(fd);
#endif
  }
  {
    Cenario c("confirmar");
    c.escrever_servico(",\"log\":" + json_texto(c.t.caminho() / "falta" / "trocador.log"));
    SistemaTeste s;
    s.pronto = [&] { return !c.iniciadas().empty(); };
    EXPECT_EQ(trocador::principal(s, TEMPOS_TESTE, {c.servico.string()}), 0);
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "9.0.0\n");
    EXPECT_FALSE(fs::exists(c.marcador));
    EXPECT_FALSE(fs::exists(c.p.log));
  }
}

// ---- The real executable (short waits): command line, exit codes and the log

struct Execucao {
  int codigo;
  std::vector<std::string> log;
};

int rodar(const std::vector<std::string>& argumentos, const fs::path& pasta = {}) {
  apoio::Processo::Opcoes o;
  o.argumentos = argumentos;
  o.pasta = pasta;
  apoio::Processo p(TROCADOR_RAPIDO, o);
  auto r = p.esperar(std::chrono::seconds(60));
  return r.value_or(-1);
}

TEST(TrocadorExecutavel, ArquivoDeServicoRuim) {
  apoio::PastaTemporaria t;
  EXPECT_EQ(rodar({}, t.caminho()), 1);
  EXPECT_EQ(linhas(t.caminho() / "trocador.log"), std::vector<std::string>{"arquivo de servico nao encontrado: []"});

  fs::create_directories(t.caminho() / "sub" / "uma pasta");
  EXPECT_EQ(rodar({(t.caminho() / "sub" / "uma pasta").string()}), 1);
  // The path in list form: each backslash written twice.
  std::string em_lista;
  for (char ch : (t.caminho() / "sub" / "uma pasta").string()) em_lista += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  EXPECT_EQ(linhas(t.caminho() / "sub" / "trocador.log"),
            std::vector<std::string>{"arquivo de servico nao encontrado: ['" + em_lista + "']"});

  for (const std::string& ruim : std::vector<std::string>{"", "{\"alvo\":", "[]", std::string(5 << 20, ' ')}) {
    escrever(t.caminho() / "r" / "servico.json", ruim);
    EXPECT_EQ(rodar({(t.caminho() / "r" / "servico.json").string()}), 1);
    auto ls = linhas(t.caminho() / "r" / "trocador.log");
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0].rfind("arquivo de servico ilegivel (", 0), 0u) << ls[0];
    fs::remove(t.caminho() / "r" / "trocador.log");
  }
}

TEST(TrocadorExecutavel, TrocaConfirmadaEAsLinhasDoLog) {
  for (std::string modo : {"confirmar", "brancos"}) {
    SCOPED_TRACE(modo);
    Cenario c(modo);
    c.escrever_servico();
    // The file begins with a byte-order mark, as some editors write it.
    escrever(c.servico, "\xEF\xBB\xBF" + apoio::ler_arquivo(c.servico));
    EXPECT_EQ(rodar({c.servico.string(), "ignorado"}), 0);
    EXPECT_EQ(linhas(c.p.log), (std::vector<std::string>{
                                   "== trocador iniciado ==", "pasta atual guardada como anterior",
                                   "pasta nova posta no lugar", "programa reaberto",
                                   "esperando a versao nova dar sinal de vida",
                                   "versao nova confirmou que abriu direito", "== trocador fim (codigo 0) =="}));
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "9.0.0\n");
    EXPECT_EQ(apoio::ler_arquivo(c.p.anterior / "versao.txt"), "1.50.2\n");
    EXPECT_FALSE(fs::exists(c.marcador));
    EXPECT_EQ(c.iniciadas(), std::vector<std::string>{"9.0.0"});
    // A second run of the same file: the new folder is gone (code 2); its lines follow the first's.
    encerrar_de(c.t.caminho());
    EXPECT_EQ(rodar({c.servico.string()}), 2);
    auto ls = linhas(c.p.log);
    ASSERT_EQ(ls.size(), 11u);
    EXPECT_EQ(ls[8], "a pasta nova não existe; nada a fazer");
    EXPECT_EQ(ls[10], "== trocador fim (codigo 2) ==");
    // After code 2 the program at `relancar` (here the new version, in place) is started again.
    EXPECT_EQ(c.iniciadas(2), (std::vector<std::string>{"9.0.0", "9.0.0"}));
  }
}

std::string sha256_de(const std::string& texto) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(texto.data(), texto.size(), d, &n, EVP_sha256(), nullptr);
  char h[3];
  std::string r;
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(h, sizeof h, "%02x", d[i]);
    r += h;
  }
  return r;
}

// The service file bound by its hash on the command line: the same bytes swap; a file changed
// after the program wrote it, or an empty hash, changes nothing and starts nothing.
TEST(TrocadorExecutavel, ArquivoDeServicoPresoAoSeuHash) {
  struct Caso {
    const char* nome;
    std::function<std::string(const std::string& texto)> argumento;
    int codigo;
  };
  const std::vector<Caso> casos = {
      {"o mesmo", [](const std::string& t) { return "--sha256=" + sha256_de(t); }, 0},
      {"mudado", [](const std::string& t) { return "--sha256=" + sha256_de(t + " "); }, 1},
      {"vazio", [](const std::string&) { return std::string("--sha256="); }, 1},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    Cenario c("confirmar");
    c.escrever_servico();
    EXPECT_EQ(rodar({c.servico.string(), k.argumento(apoio::ler_arquivo(c.servico))}), k.codigo);
    if (k.codigo == 0) {
      EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "9.0.0\n");
      EXPECT_EQ(c.iniciadas(1), std::vector<std::string>{"9.0.0"});
      continue;
    }
    EXPECT_EQ(linhas(c.servico.parent_path() / "trocador.log"),
              std::vector<std::string>{"arquivo de servico diferente do que o programa escreveu; troca cancelada, nada mudou"});
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "1.50.2\n");
    EXPECT_TRUE(fs::exists(c.sinal));
    EXPECT_TRUE(c.iniciadas().empty());
  }
}

TEST(TrocadorExecutavel, ProgramaQueNaoFechaECopiaRodandoDaPasta) {
  {
    Cenario c("confirmar");
    apoio::Processo velho(apoio::CAMINHO_FILHO, {{"dormir", "30"}, {}, {}, {}});
    c.escrever_servico(",\"esperar_pid\":" + std::to_string(velho.pid()));
    EXPECT_EQ(rodar({c.servico.string()}), 5);
    auto ls = linhas(c.p.log);
    EXPECT_EQ(ls, (std::vector<std::string>{"== trocador iniciado ==",
                                            "esperando o programa (pid " + std::to_string(velho.pid()) + ") fechar",
                                            "o programa nao fechou em 20 s; troca cancelada, nada mudou",
                                            "== trocador fim (codigo 5) =="}));
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "1.50.2\n");
    EXPECT_TRUE(fs::exists(c.sinal)) << "nada foi apagado";
    EXPECT_TRUE(c.iniciadas().empty()) << "nada foi aberto";
  }
  {
    // Nothing to start: the swap still ends with 0 and the marker goes.
    Cenario c("confirmar");
    c.escrever_servico("", false);
    EXPECT_EQ(rodar({c.servico.string()}), 0);
    EXPECT_FALSE(fs::exists(c.marcador));
    EXPECT_TRUE(c.iniciadas().empty());
  }
}

// A copy of the old version still running from the program folder holds it: nothing moves, and
// the old version, still in place, is started all the same.
TEST(TrocadorExecutavel, CopiaRodandoSeguraAPasta) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_PASTA_PRESA;
  {
    // A copy of the old version still running from the program folder holds it.
    Cenario c("confirmar");
    apoio::Processo copia((c.p.alvo / PROGRAMA).string(), {});
    apoio::ate_que([&] { return !c.iniciadas().empty(); });
    c.escrever_servico();
    EXPECT_EQ(rodar({c.servico.string()}), 3);
    auto ls = linhas(c.p.log);
    // Linux names the held folder as busy; Windows as refused, by the code its own call gave.
#ifdef _WIN32
    EXPECT_TRUE(tem_linha(ls, "nao consegui mover " + c.p.alvo.string() + " -> " + c.p.anterior.string() + " ("));
#else
    EXPECT_TRUE(tem_linha(ls, "nao consegui mover " + c.p.alvo.string() + " -> " + c.p.anterior.string() + " (EBUSY"));
#endif
    EXPECT_EQ(apoio::ler_arquivo(c.p.alvo / "versao.txt"), "1.50.2\n");
    EXPECT_EQ(apoio::ler_arquivo(c.p.nova / "versao.txt"), "9.0.0\n");
    EXPECT_TRUE(fs::exists(c.marcador));
    // The old version, still in place, is started all the same.
    EXPECT_EQ(c.iniciadas(2), (std::vector<std::string>{"1.50.2", "1.50.2"}));
  }
}

}  // namespace
