// A stand-in for an installed version of the program, for the update's tests. It reads, beside
// itself, `versao.txt` (its version) and `roteiro.txt`: the first line says how it behaves, the
// second names the life-signal file, the third a file where it notes each start as
// "<version> <pid>". Cues: confirmar (writes its version), outra (another version), caixa (its
// version in other letter case), brancos (its version padded with blanks and a line end), nunca
// (never confirms and stays up), cair (ends with code 3 at once).
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

static std::string linha(std::istream& e) {
  std::string l;
  std::getline(e, l);
  if (!l.empty() && l.back() == '\r') l.pop_back();
  return l;
}

int main(int, char** argv) {
  fs::path pasta = fs::canonical("/proc/self/exe").parent_path();
  (void)argv;
  std::ifstream v(pasta / "versao.txt");
  std::string versao = linha(v);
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
