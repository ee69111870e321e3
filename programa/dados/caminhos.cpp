#include "programa/dados/caminhos.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>
#include <cctype>

#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/processo_atual.hpp"

namespace programa {

namespace fs = std::filesystem;

namespace {

// The last answer of _com_mudanca_de_nome, so later calls skip the file-system checks.
struct Mudanca {
  std::mutex trava;
  fs::path base;
  fs::path pasta;
};

Mudanca& mudanca() {
  static Mudanca m;
  return m;
}

// Absolute and without "." / ".." parts or a trailing separator.
fs::path absoluto(const fs::path& p) {
  fs::path a = fs::absolute(p).lexically_normal();
  if (a.filename().empty() && a.has_parent_path() && a != a.root_path()) a = a.parent_path();
  return a;
}

bool e_pasta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool serve_de_executavel(const fs::path& p) {
#ifdef _WIN32
  std::string ext = p.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".exe") return false;
#endif
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

bool compilado() { return true; }

fs::path pasta_programa() { return absoluto(plataforma::executavel_atual().parent_path()); }

fs::path exe_do_programa() {
  const fs::path relatado = plataforma::executavel_atual();
  std::vector<fs::path> candidatos;
  try {
    if (auto primeira = plataforma::primeira_palavra_da_linha_de_comando())
      candidatos.push_back(fs::absolute(*primeira));
  } catch (const std::exception&) {
    // An unreadable command line only leaves this candidate out.
  }
  candidatos.push_back(relatado.parent_path() / NOME_EXE);
  candidatos.push_back(relatado);
  for (const auto& c : candidatos)
    if (serve_de_executavel(c)) return c;
  return candidatos.back();
}

fs::path pasta_dados() {
  if (std::string escolhida = nucleo::strip(plataforma::ler_variavel("QZV_PASTA_DADOS").value_or(""));
      !escolhida.empty())
    return absoluto(escolhida);
  return _com_mudanca_de_nome(plataforma::pasta_dados_locais());
}

fs::path _com_mudanca_de_nome(const fs::path& base) {
  auto& m = mudanca();
  std::lock_guard trava(m.trava);
  if (m.base == base && !m.pasta.empty() && e_pasta(m.pasta)) return m.pasta;

  const fs::path nova = base / NOME_PASTA_DADOS;
  const fs::path antiga = base / NOME_PASTA_ANTIGA;
  fs::path escolha = nova;
  if (!e_pasta(nova) && e_pasta(antiga)) {
    // One rename moves everything at once; when the system refuses (a file in use, a file under
    // the new name) the old folder serves this run unchanged and the next start tries again.
    std::error_code ec;
    fs::rename(antiga, nova, ec);
    if (ec) escolha = antiga;
  }
  m.base = base;
  m.pasta = escolha;
  return escolha;
}

fs::path garantir_pasta_dados() {
  fs::path p = pasta_dados();
  fs::create_directories(p);
  return p;
}

}  // namespace programa
