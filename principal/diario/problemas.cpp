// The problems file: a short extract of the diary for the user to send to support.
#include <fstream>
#include <mutex>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/hora.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/diario_resumo.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/segundos.hpp"

namespace principal {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_PROBLEMAS = 500;
constexpr std::size_t MAX_CRASH = 40;
constexpr const char* AVISO_MAIS = "... (mais problemas no registro.txt: procure as linhas com !!)";

// Lock order is `reescrita` before `m`. Code that holds `m` must not start a rewrite.
struct Problemas {
  std::mutex m;  // the two lists
  std::vector<std::string> lista;
  std::vector<std::string> crash;
  std::mutex reescrita;  // two rewrites never mix their temporary file
};

Problemas& problemas_registrados() {
  static Problemas p;
  return p;
}

// Entries are later joined with one line break each, so a break left at the end would show as an
// empty line. "erro \n" becomes "erro", and a text of blanks becomes empty.
std::string sem_espaco_final(std::string_view s) {
  std::size_t fim = s.find_last_not_of(" \t\r\n\v\f");
  return fim == std::string_view::npos ? std::string() : std::string(s.substr(0, fim + 1));
}

}  // namespace

void _problema(std::string_view linha_ou_bloco, bool crash) {
  auto& p = problemas_registrados();
  {
    std::lock_guard g(p.m);
    auto& lista = crash ? p.crash : p.lista;
    std::size_t limite = crash ? MAX_CRASH : MAX_PROBLEMAS;
    // The first 500 problems are kept. The 501st adds the notice in its place, which makes the
    // size 501, so later ones match neither branch and are dropped. Crash entries stop at 40 with
    // no notice.
    if (lista.size() < limite)
      lista.push_back(sem_espaco_final(linha_ou_bloco));
    else if (!crash && lista.size() == MAX_PROBLEMAS)
      lista.push_back(AVISO_MAIS);
  }
  // Marked even when the entry was dropped, and outside the lock on the lists.
  marcar_sujo(true);
}

std::vector<std::string> problemas_crash() {
  auto& p = problemas_registrados();
  std::lock_guard g(p.m);
  return p.crash;
}

void escrever_problemas(bool final) {
  auto& p = problemas_registrados();
  try {
    // Held for the whole rewrite, while the lists' own lock is taken just long enough to copy
    // them. New problems can therefore be recorded while the file is being written.
    std::lock_guard reescrita(p.reescrita);
    double t = segundos::agora();
    std::vector<std::string> linhas;
    linhas.push_back("REGISTRO DE PROBLEMAS  (gerado " + nucleo::formatar_hora(instante(t), "%Y-%m-%d %H:%M:%S") +
                     (final ? ", sessão ENCERRADA" : ", sessão em andamento") + ")");
    linhas.push_back("programa: " + PROGRAMA_VERSAO +
                     " | o registro completo é o registro.txt (mesma pasta)");
    linhas.emplace_back();
    linhas.push_back("== RESUMO ==");
    // The partial form is used even when `final` is true, since the problems have their own
    // section below. `final` changes only the heading.
    for (auto& l : diario_resumo(false, false)) linhas.push_back(std::move(l));
    linhas.emplace_back();
    std::vector<std::string> lista, crash;
    {
      std::lock_guard g(p.m);
      lista = p.lista;
      crash = p.crash;
    }
    // The crash section is left out when empty, unlike the problems section, which then says that
    // there are none.
    if (!crash.empty()) {
      linhas.push_back("== CRASHES DO MINECRAFT ==");
      for (auto& c : crash) linhas.push_back(std::move(c));
      linhas.emplace_back();
    }
    linhas.push_back("== PROBLEMAS (linhas com !!): " + std::to_string(lista.size()) + " ==");
    if (lista.empty()) linhas.push_back("(nenhum até agora)");
    for (auto& l : lista) linhas.push_back(std::move(l));
    linhas.emplace_back();
    linhas.push_back("== ÚLTIMAS 40 LINHAS DO REGISTRO ==");
    for (auto& l : ring_ultimos(40)) linhas.push_back(std::move(l));
    std::string texto;
    for (const auto& l : linhas) texto += l + "\n";
    // Text a streamer opens in Notepad: the system's line ends, as the diary's other files.
    nucleo::escrever_atomico(PROBLEMAS_PATH, texto, {.fsync = false});
    // Reached only if the write did not throw, so after a failure the mark is left as it was.
    marcar_sujo(false);
  } catch (...) {
  }
}

void reiniciar_diario_arquivo() {
  reiniciar_diario_arquivo_estado();
  auto& p = problemas_registrados();
  // This lock covers the two lists only; the diary file's own state was reset before it was taken.
  std::lock_guard g(p.m);
  p.lista.clear();
  p.crash.clear();
}

}  // namespace principal
