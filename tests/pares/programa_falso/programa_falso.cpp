// A stand-in for an installed version of the program, for the update's tests. It reads, beside
// itself, `versao.txt` (its version) and `roteiro.txt`: the first line says how it behaves, the
// second names the life-signal file, the third a file where it notes each start as
// "<version> <pid>". Cues: confirmar (writes its version), outra (another version), caixa (its
// version in other letter case), brancos (its version padded with blanks and a line end), nunca
// (never confirms and stays up), cair (ends with code 3 at once).
//
// Started with "--autoteste" it plays a self-test instead, as `autoteste.txt` beside it says (its
// first line; "ok" when there is none): ok (the passing line in QZV_AUTOTESTE_SAIDA and on its
// output), so_saida (the passing line only on its output), falhou (a failing line, exit 1), codigo1
// (the passing line but exit 1), travar (never ends), inundar (megabytes on both pipes, then passes),
// calado (exit 0, says nothing), ambiente (passes and writes its environment to ambiente.txt beside
// itself).
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

// The folder this executable is in: its files lie beside it.
static fs::path pasta_do_executavel() {
#ifdef _WIN32
  std::wstring b(32768, L'\0');
  b.resize(GetModuleFileNameW(nullptr, b.data(), static_cast<DWORD>(b.size())));
  return fs::path(b).parent_path();
#else
  return fs::canonical("/proc/self/exe").parent_path();
#endif
}

static std::string linha(std::istream& e) {
  std::string l;
  std::getline(e, l);
  if (!l.empty() && l.back() == '\r') l.pop_back();
  return l;
}

extern char** environ;

static int autoteste(const fs::path& pasta, const std::string& versao) {
  std::ifstream a(pasta / "autoteste.txt");
  std::string modo = linha(a);
  if (modo.empty()) modo = "ok";
  const std::string ok = "AUTOTESTE-OK " + versao;
  const char* saida = std::getenv("QZV_AUTOTESTE_SAIDA");
  auto arquivo = [&](const std::string& texto) {
    if (saida && *saida) std::ofstream(saida, std::ios::binary) << texto << "\n";
  };
  if (modo == "travar")
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  if (modo == "inundar") {
    const std::string bloco(65536, 'x');
    for (int i = 0; i < 64; ++i) {
      std::fwrite(bloco.data(), 1, bloco.size(), stdout);
      std::fwrite(bloco.data(), 1, bloco.size(), stderr);
    }
    arquivo(ok);
    return 0;
  }
  if (modo == "falhou") {
    std::printf("carregando\nAUTOTESTE-FALHOU: painel.html não encontrado | módulo x: quebrou\n");
    arquivo("AUTOTESTE-FALHOU: painel.html não encontrado | módulo x: quebrou");
    return 1;
  }
  if (modo == "calado") return 0;
  if (modo == "ambiente") {
    std::ofstream e(pasta / "ambiente.txt");
    for (char** v = environ; *v; ++v) e << *v << "\n";
  }
  std::printf("%s\n", ok.c_str());
  if (modo != "so_saida") arquivo(ok);
  return modo == "codigo1" ? 1 : 0;
}

int main(int argc, char** argv) {
  const fs::path pasta = pasta_do_executavel();
  std::ifstream v(pasta / "versao.txt");
  std::string versao = linha(v);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--autoteste") return autoteste(pasta, versao);
  std::ifstream r(pasta / "roteiro.txt");
  std::string modo = linha(r), sinal = linha(r), registro = linha(r);
  if (!registro.empty()) std::ofstream(registro, std::ios::app) << versao << " " << ::getpid() << "\n";
  if (modo == "cair") return 3;
  std::string texto;
  if (modo == "confirmar") texto = versao;
  else if (modo == "outra") texto = versao + ".1";
  else if (modo == "caixa") for (char c : versao) texto += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  else if (modo == "brancos") texto = "  " + versao + " \r\n";
  if (!texto.empty() && !sinal.empty()) {
    // Written under another name and renamed, as the program writes its signal.
    std::string temporario = sinal + ".tmp";
    std::ofstream(temporario, std::ios::binary) << texto;
    fs::rename(temporario, sinal);
  }
  // Stays up like a program that started; a cap so that a test that forgets it leaves nothing.
  for (int i = 0; i < 600 && modo != "sair"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
