/*
 * Looks for a fixed table of programs and reports for each whether it was found, its version, its
 * folder, whether it runs and which source told so. procurar asks three sources in turn (running
 * processes, installed entries, a bounded folder walk), and a later source only fills what the
 * earlier ones left unfound. Busca runs this on a detached thread: iniciar claims the run under
 * the lock, rodar works without the lock, then publishes its outcome under it and wakes esperar.
 * Between runs a memory file supplies the folders found before and decides whether the walk may
 * run at all. Results are matched to the table by index or by id, so the table's order and ids tie
 * the parts together.
 */
#include "programa/pc/programas_pc.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/processos_em_pasta.hpp"
#include "plataforma/motivo.hpp"

namespace programa::programas_pc {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Paths travel through this code as UTF-8 strings. Building a path directly from such a string
// would, on Windows, read it in the local code page and spoil names such as "Área de Trabalho".
fs::path caminho_de(const std::string& utf8) { return fs::u8path(utf8); }

// The size test must come first: with a shorter `t` the unsigned subtraction would wrap and substr
// would throw.
bool termina_com(std::string_view t, std::string_view fim) {
  return t.size() >= fim.size() && t.substr(t.size() - fim.size()) == fim;
}

bool eh_separador(char c) { return c == '\\' || c == '/'; }

// Wall time goes into what is stored or shown as a date; monotonic time measures durations and
// deadlines, so setting the clock does not stretch or cut a search.
double agora_parede() { return nucleo::relogio().parede(); }
double agora_monotonico() { return nucleo::relogio().monotonico(); }

// ---- the table

bool exe_streamerbot(std::string_view n) { return n == "streamer.bot.exe"; }

// Expects a lower-case name. "tikfinity-1.2.exe" passes, while names that also contain "uninst" or
// "update" are refused, so an uninstaller beside the program is not taken for it.
bool exe_tikfinity(std::string_view n) {
  return n.rfind("tikfinity", 0) == 0 && termina_com(n, ".exe") && n.find("uninst") == std::string_view::npos &&
         n.find("update") == std::string_view::npos;
}

// Each row is id, test of the file name, text sought in installed entries, and pattern for folder
// names. procurar uses one index for this table and for its result, so the order of rows is also
// the order of every result.
const std::vector<Programa>& tabela_de_programas() {
  // Never destroyed: the search thread may still read it while the program exits.
  static const auto* t = new std::vector<Programa>{
      {"sb", exe_streamerbot, "streamer.bot", nucleo::Regex("streamer[ ._-]?bot", nucleo::Regex::IGNORAR_CAIXA)},
      {"tf", exe_tikfinity, "tikfinity", nucleo::Regex("tik[ ._-]?finity", nucleo::Regex::IGNORAR_CAIXA)},
  };
  return *t;
}

// Looser than the folder patterns of the table: it only decides whether a path component may be
// trusted to carry a program's version.
const nucleo::Regex& nomes_dos_programas() {
  static const auto* r = new nucleo::Regex("(streamer|tik)", nucleo::Regex::IGNORAR_CAIXA);
  return *r;
}

// Entries must be lower-case, since PULAR compares whole names exactly with a lower-cased one. The
// list applies to subfolders met by the walk, not to its roots: "appdata" is skipped under the
// home folder, yet the folders in APPDATA and LOCALAPPDATA are still walked as roots. Keep the
// array's size equal to the number of names, or empty entries appear.
constexpr std::array<std::string_view, 30> NOMES_PULAR = {
    "$recycle.bin", ".git",       "__pycache__", "appdata",       "assets",      "cache",
    "caches",       "code cache", "config.msi",  "crash-reports", "drivers",     "gpucache",
    "libraries",    "logs",       "microsoft",   "minecraft",     "mods",        "node_modules",
    "packages",     "perflogs",   "recovery",    "saves",         "steamapps",   "system volume information",
    "temp",         "tmp",        "versions",    "windows",       "windowsapps", "winsxs"};

// ---- the scan's folder keys

std::string dobrar_caminho(std::string t) {
  // Where case matters in paths, two spellings are two folders, so the text itself is the key.
  // Elsewhere case and slash direction are evened out, and "C:/Apps" and "C:\apps" share one key.
  if (!plataforma::caminhos_sem_caixa()) return t;
  t = nucleo::minusculas(t);
  std::replace(t.begin(), t.end(), '/', '\\');
  return t;
}

// Two roots can spell one folder differently, for instance with ".." or through a link higher up.
// Resolving them gives both the same key, so _varrer lists the folder once. When resolving fails
// the key falls back to the absolute path, then to the path as given.
std::string chave_da_raiz(const std::string& pasta) {
  std::error_code ec;
  fs::path p = caminho_de(pasta);
  fs::path real = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) real = fs::absolute(p, ec);
  if (ec) real = p;
  return dobrar_caminho(nucleo::texto_do_caminho(real));
}

std::string juntar_no_sistema(const std::string& pasta, const std::string& nome) {
  return nucleo::texto_do_caminho(caminho_de(pasta) / caminho_de(nome));
}

// A folder the admission step takes: existing, and not itself a link (the scan never follows one).
bool pasta_admitida(const std::string& p) { return !p.empty() && nucleo::pasta_real(caminho_de(p)); }

}  // namespace

// ===================================================================== the known programs

const std::vector<Programa>& PROGRAMAS() { return tabela_de_programas(); }

// The pointer stays valid for the life of the process, because the table is neither changed nor
// destroyed.
const Programa* programa_de(std::string_view id) {
  for (const auto& p : PROGRAMAS())
    if (p.id == id) return &p;
  return nullptr;
}

bool PULAR(std::string_view nome_minusculo) {
  return std::find(NOMES_PULAR.begin(), NOMES_PULAR.end(), nome_minusculo) != NOMES_PULAR.end();
}

// A lone number does not count as a version: "tik 2" gives none, "tik 2.1" gives "2.1".
const nucleo::Regex& _VERSAO_NOME() {
  static const auto* r = new nucleo::Regex("(\\d+(?:\\.\\d+){1,3})");
  return *r;
}

// Takes the number out of surrounding text, so "v0.2.4-beta" becomes "0.2.4". It serves file
// names, version resources and registry text alike, which makes their results comparable.
std::string _limpar_versao(std::string_view v) {
  if (v.empty()) return std::string();
  const auto m = _VERSAO_NOME().search(v);
  if (!m) return std::string();
  std::vector<std::string> partes = nucleo::split(m->grupo(1), ".");
  if (partes.size() > 3 && partes.back() == "0") partes.pop_back();
  std::string r;
  for (std::size_t i = 0; i < partes.size(); ++i) r += (i ? "." : "") + partes[i];
  return nucleo::cortar(r, 20);
}

// Walks from the file name towards the root. In "C:\Apps\tik-1.4\bin\x.exe" the components "x" and
// "bin" name no program, and "tik-1.4" gives "1.4".
std::string versao_do_nome(std::string_view caminho) {
  std::string t(caminho);
  std::replace(t.begin(), t.end(), '/', '\\');
  while (!t.empty() && t.back() == '\\') t.pop_back();
  if (t.empty()) return std::string();
  std::vector<std::string> partes = nucleo::split(t, "\\");
  const std::size_t de = partes.size() > 4 ? partes.size() - 4 : 0;
  // The index is unsigned, so it is compared before it is decremented: the body sees the last
  // component down to `de`, and a `de` of 0 ends the loop correctly.
  for (std::size_t i = partes.size(); i-- > de;) {
    std::string c = partes[i];
    if (c.size() >= 4 && nucleo::igual_ascii_sem_caixa(std::string_view(c).substr(c.size() - 4), ".exe"))
      c.resize(c.size() - 4);
    // Without this test a number in an unrelated folder, such as "python 3.11", would pass for the
    // program's version. A component that names a program but holds no number lets the walk go on
    // upwards.
    if (!nomes_dos_programas().encontra(c)) continue;
    if (std::string v = _limpar_versao(c); !v.empty()) return v;
  }
  return std::string();
}

std::string versao_do_bloco(const std::vector<std::uint32_t>& palavras) {
  if (palavras.size() < 13) return std::string();
  const std::uint32_t ms = palavras[4], ls = palavras[5];
  return _limpar_versao(std::to_string(ms >> 16) + "." + std::to_string(ms & 65535) + "." + std::to_string(ls >> 16) +
                        "." + std::to_string(ls & 65535));
}

// No failure leaves this function; an empty answer makes _ficha try the path's text and then the
// registry's version.
std::string versao_do_exe(const std::string& caminho) {
  if (caminho.empty()) return std::string();
  try {
    const auto bloco = plataforma::bloco_de_versao(caminho);
    return bloco ? versao_do_bloco(*bloco) : std::string();
  } catch (...) {
    return std::string();
  }
}

// ===================================================================== processes and installed programs

std::vector<EntradaAberta> ler_tasklist(std::string_view saida,
                                        const std::function<std::string(std::int64_t)>& caminho) {
  std::vector<EntradaAberta> r;
  for (const std::string& linha : nucleo::splitlines(nucleo::utf8_substituir(saida))) {
    // Splits at the quote-comma-quote sequence and not at bare commas, because a quoted column may
    // hold a comma of its own. The first and last pieces keep one outer quote, which the strip
    // below removes.
    std::vector<std::string> pecas = nucleo::split(nucleo::strip(linha), "\",\"");
    // Lines with fewer than two columns, such as a plain message, have no process id and are
    // dropped.
    if (pecas.size() < 2) continue;
    for (auto& p : pecas) p = nucleo::strip(p, "\"");
    std::string nome = nucleo::minusculas(pecas[0]);
    bool aceito = false;
    for (const auto& prog : PROGRAMAS())
      if (prog.exe(nome)) {
        aceito = true;
        break;
      }
    // Names are filtered before the path is asked for, so `caminho` is called for matching
    // processes only.
    if (!aceito) continue;
    // An unreadable id still yields an entry, with an empty path: the program is known to run even
    // if its place is not.
    const auto pid = nucleo::ler_inteiro(pecas[1]);
    r.emplace_back(std::move(nome), pid ? caminho(*pid) : std::string());
  }
  return r;
}

// Bounded both in time and in output (4 << 20 bytes, 4 MiB). An exception from the command gives
// an empty list, and the search goes on with its other sources.
std::vector<EntradaAberta> processos_abertos(const OpcoesTasklist& op) {
  plataforma::SaidaComando s;
  try {
    plataforma::PedidoComando p;
    p.args = op.comando;
    p.limite_s = op.limite_s;
    p.limite_bytes = std::size_t{4} << 20;
    p.sem_janela = true;
    s = plataforma::rodar_comando(p);
  } catch (...) {
    return {};
  }
  const auto caminho = op.caminho ? op.caminho : _caminho_do_processo;
  return ler_tasklist(s.saida, caminho);
}

std::vector<EntradaAberta> processos_no_wine(const std::filesystem::path& kernel) {
  std::vector<EntradaAberta> r;
  for (const std::string& caminho : plataforma::programas_no_wine(kernel)) {
    const std::string texto = nucleo::utf8_substituir(caminho);
    // The file name is cut by hand because these are Windows paths read on another system, where
    // the standard path class does not treat a backslash as a separator.
    const std::size_t barra = texto.find_last_of("\\/");
    std::string nome = nucleo::minusculas(barra == std::string::npos ? texto : texto.substr(barra + 1));
    // The break after a match is needed: `nome` has been moved into the result and must not be
    // tested against the next program.
    for (const auto& prog : PROGRAMAS())
      if (prog.exe(nome)) {
        r.emplace_back(std::move(nome), texto);
        break;
      }
  }
  return r;
}

std::vector<EntradaAberta> processos_do_sistema() {
  // The kernel's folder on Linux, or a test's machine on either system.
  const std::filesystem::path pasta = plataforma::pasta_dos_processos();
  // An empty folder means there are no process files to read, and tasklist is run instead.
  return pasta.empty() ? processos_abertos() : processos_no_wine(pasta);
}

std::string _caminho_do_processo(std::int64_t pid) {
  // The range is checked before the narrowing cast; otherwise 4294967297 would turn into 1 and the
  // path of another process would be returned.
  if (pid < 0 || pid > 0xFFFFFFFFLL) return std::string();
  try {
    return plataforma::caminho_do_processo(static_cast<std::uint32_t>(pid));
  } catch (...) {
    return std::string();
  }
}

std::string texto_do_valor(const plataforma::ValorDoRegistro& v) {
  switch (v.tipo) {
    case plataforma::ValorDoRegistro::Tipo::texto:
    case plataforma::ValorDoRegistro::Tipo::outro:
      return v.texto;
    case plataforma::ValorDoRegistro::Tipo::numero:
      // Zero becomes empty text so that callers, who test with empty(), treat it like a value that
      // is absent.
      return v.numero == 0 ? std::string() : std::to_string(v.numero);
    case plataforma::ValorDoRegistro::Tipo::nenhum:
      break;
  }
  return std::string();
}

// Works on the text alone, so Windows paths split the same way on each system. "C:\Apps\x.exe"
// gives "C:\Apps", "C:\x.exe" gives "C:\", and "\\srv\share\dir\x.exe" gives "\\srv\share\dir".
std::string pasta_windows(std::string_view c) {
  // The drive: "X:" or the "\\server\share" of a network path.
  std::size_t drive = 0;
  if (c.size() >= 2 && c[1] == ':') {
    drive = 2;
  } else if (c.size() > 2 && eh_separador(c[0]) && eh_separador(c[1]) && !eh_separador(c[2])) {
    std::size_t i = 2;
    while (i < c.size() && !eh_separador(c[i])) ++i;
    // A network path counts as a drive only if something follows the server name; the second loop
    // then runs to the end of the share. For "\\srv" alone the drive stays empty.
    if (i < c.size()) {
      ++i;
      while (i < c.size() && !eh_separador(c[i])) ++i;
      drive = i;
    }
  }
  const std::string_view d = c.substr(0, drive), resto = c.substr(drive);
  std::size_t i = resto.size();
  while (i > 0 && !eh_separador(resto[i - 1])) --i;
  std::string_view cabeca = resto.substr(0, i);
  std::size_t j = cabeca.size();
  while (j > 0 && eh_separador(cabeca[j - 1])) --j;
  // When the head consists of separators only, j is 0 and the head is left whole, which keeps the
  // root's separator in "C:\".
  if (j > 0) cabeca = cabeca.substr(0, j);
  return std::string(d) + std::string(cabeca);
}

// For "C:\Apps\x.exe",0 with its quotes, the text is cut at the comma, the quotes are stripped and
// "C:\Apps" remains. Without a comma the whole text is used.
std::string pasta_do_icone(std::string_view icone) {
  std::string arquivo(icone.substr(0, icone.find(',')));
  return pasta_windows(nucleo::strip(arquivo, "\""));
}

std::vector<Instalado> instalados_no_registro(const AbrirChave& abrir, bool ha_registro) {
  using plataforma::RaizRegistro;
  std::vector<Instalado> r;
  if (!ha_registro) return r;
  // The order matters: procurar takes the first entry that matches a program, so an entry of the
  // user wins over one of the machine. The third key is where 64-bit Windows keeps the entries of
  // 32-bit programs.
  static const std::array<std::pair<RaizRegistro, const char*>, 3> CHAVES = {{
      {RaizRegistro::usuario_atual, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {RaizRegistro::maquina_local, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {RaizRegistro::maquina_local, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
  }};
  for (const auto& [raiz, caminho] : CHAVES) {
    std::unique_ptr<plataforma::ChaveDoRegistro> chave;
    std::size_t n = 0;
    try {
      chave = abrir(raiz, caminho);
      if (!chave) continue;
      n = std::min<std::size_t>(chave->subchaves(), 3000);
    } catch (const plataforma::ErroRegistro&) {
      // A key that cannot be opened or counted costs only its own entries; the remaining keys are
      // still read. The same holds for a single subkey below.
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::unique_ptr<plataforma::ChaveDoRegistro> sub;
      try {
        sub = chave->abrir(chave->nome_da_subchave(i));
      } catch (const plataforma::ErroRegistro&) {
        continue;
      }
      if (!sub) continue;
      auto val = [&sub](const char* nome) { return texto_do_valor(sub->valor(nome)); };
      Instalado e;
      e.nome = val("DisplayName");
      if (e.nome.empty()) continue;
      e.versao = val("DisplayVersion");
      e.pasta = val("InstallLocation");
      // Many entries leave out the install folder, so the icon's file serves as a hint of where
      // the program lives.
      if (e.pasta.empty()) e.pasta = pasta_do_icone(val("DisplayIcon"));
      r.push_back(std::move(e));
    }
  }
  return r;
}

// ===================================================================== the folder scan

std::vector<std::string> _discos_fixos(const std::function<std::uint32_t()>& mascara,
                                       const std::function<int(const std::string&)>& tipo) {
  // Bit 0 stands for A, so a mask of 12 (bits 2 and 3) asks about "C:\" and "D:\". Only type 3,
  // the fixed drives, is kept. An exception discards the letters gathered so far as well.
  std::vector<std::string> r;
  try {
    const std::uint32_t m = mascara();
    for (int i = 0; i < 26; ++i) {
      if (!(m & (1u << i))) continue;
      std::string raiz = std::string(1, static_cast<char>('A' + i)) + ":\\";
      if (tipo(raiz) == 3) r.push_back(std::move(raiz));
    }
  } catch (...) {
    return {};
  }
  return r;
}

// Order is part of the result: _varrer shares one time and folder budget among the roots and lists
// a folder only for the first root that reaches it. Narrow, deep roots therefore come before wide,
// shallow ones. "Downloads" with depth 4 has to precede the home folder with depth 2, or it would
// be cut off early.
std::vector<Raiz> pastas_para_olhar(const OrigemPastas& origem) {
  const std::string casa = !origem.casa.empty() ? origem.casa : nucleo::texto_do_caminho(plataforma::pasta_pessoal());
  const auto variavel = origem.variavel ? origem.variavel : [](const std::string& n) {
    return plataforma::ler_variavel(n).value_or(std::string());
  };
  std::vector<Raiz> r;
  // Folders that are empty names, missing or links are dropped here, so callers pass values
  // unchecked. Only an equal folder with an equal depth is a duplicate here; the same folder with
  // another depth is sorted out by the walk.
  auto add = [&r](const std::string& p, int n) {
    if (!pasta_admitida(p)) return;
    Raiz x{p, n};
    if (std::find(r.begin(), r.end(), x) == r.end()) r.push_back(std::move(x));
  };
  static const std::array<const char*, 5> PERTO = {"Downloads", "Desktop", "Área de Trabalho", "Documents",
                                                   "Documentos"};
  if (!casa.empty())
    for (const char* nome : PERTO) add(juntar_no_sistema(casa, nome), 4);
  // OneDrive folders (one per account) keep the same five folders inside.
  try {
    std::vector<std::string> nomes;
    if (!casa.empty())
      for (const auto& e : fs::directory_iterator(caminho_de(casa))) {
        std::string nome = nucleo::texto_do_caminho(e.path().filename());
        if (nucleo::minusculas(nome).rfind("onedrive", 0) == 0) nomes.push_back(std::move(nome));
        if (nomes.size() >= LIMITE_ENTRADAS) break;
      }
    // Directory listings come in no defined order; sorting makes the order of the roots
    // repeatable.
    std::sort(nomes.begin(), nomes.end());
    for (const auto& nome : nomes) {
      const std::string od = juntar_no_sistema(casa, nome);
      for (const char* sub : PERTO) add(juntar_no_sistema(od, sub), 4);
      // The account's folder itself follows its five subfolders, so that these are walked to depth
      // 4 before the shallower walk meets them.
      add(od, 2);
    }
  } catch (const fs::filesystem_error&) {
  }
  const std::string local = variavel("LOCALAPPDATA");
  // Joining "Programs" to an empty variable would give a relative path, resolved against the
  // current folder, hence the explicit empty text.
  add(local.empty() ? std::string() : juntar_no_sistema(local, "Programs"), 3);
  add(variavel("APPDATA"), 2);
  add(local, 2);
  add(variavel("ProgramFiles"), 3);
  add(variavel("ProgramFiles(x86)"), 3);
  add(variavel("ProgramData"), 2);
  add(casa, 2);
  for (const auto& d : origem.discos ? origem.discos() : _discos_fixos()) add(d, 3);
  return r;
}

// A depth-first walk with its own stack. Whatever stops it, time, folder count or a candidate for
// every id, the candidates found so far are returned.
Achados _varrer(const std::vector<Raiz>& raizes, const std::vector<std::string>& faltam,
                const std::function<double()>& relogio, double parar_em, std::int64_t limite_pastas) {
  Achados achados;
  std::vector<const Programa*> progs;
  for (const auto& id : faltam) {
    achados.emplace_back(id, std::vector<std::string>());
    // achados and progs run in parallel, one slot per id. An unknown id gets a null pointer here,
    // which is why the loops below test it, and its list stays empty.
    progs.push_back(programa_de(id));
  }
  std::int64_t visitadas = 0;
  std::unordered_set<std::string> vistos;
  // Asked before each folder, never inside one: a listing once begun is examined to its end, so
  // the time limit can be passed by the length of one folder. For the same reason several
  // candidates from one folder are all collected.
  auto parar = [&] {
    if (relogio() > parar_em) return true;
    if (visitadas >= limite_pastas) return true;
    return std::all_of(achados.begin(), achados.end(), [](const auto& a) { return !a.second.empty(); });
  };
  for (const Raiz& raiz : raizes) {
    // The root is level 0, and a subfolder is pushed only while its parent's level is below
    // `prof`. With prof 2 the root, its children and its grandchildren are listed, and nothing
    // deeper.
    std::vector<std::pair<std::string, int>> pilha{{raiz.pasta, 0}};
    while (!pilha.empty()) {
      if (parar()) return achados;
      // Moved out before the pop, since both the pop and the later pushes would invalidate a
      // reference into the stack.
      auto [pasta, nivel] = std::move(pilha.back());
      pilha.pop_back();
      // Only roots are resolved on disk. Below them links are not followed, so the folded text of
      // the joined path is enough and saves disk access for each folder.
      const std::string chave = nivel == 0 ? chave_da_raiz(pasta) : dobrar_caminho(pasta);
      if (!vistos.insert(chave).second) continue;
      // Counted before the listing, so folders that cannot be read also use up the budget, while
      // repeated ones do not.
      ++visitadas;
      // The listing is read whole (up to its bound) and closed before its entries are examined.
      std::vector<fs::directory_entry> entradas;
      try {
        for (const auto& e : fs::directory_iterator(caminho_de(pasta))) {
          entradas.push_back(e);
          if (entradas.size() >= LIMITE_ENTRADAS) break;
        }
      } catch (const fs::filesystem_error&) {
        continue;
      }
      std::vector<std::string> subs_outros, subs_parecidos;
      for (const auto& e : entradas) {
        std::error_code ec;
        // Looks at the entry itself and not at a link's target, so a link to a folder is not
        // entered and cannot lead the walk in circles.
        const fs::file_status st = e.symlink_status(ec);
        if (ec) continue;
        const std::string nome_real = nucleo::texto_do_caminho(e.path().filename());
        const std::string nome = nucleo::minusculas(nome_real);
        const std::string completo = juntar_no_sistema(pasta, nome_real);
        if (fs::is_regular_file(st)) {
          // The link test touches the disk, so it runs only for an accepted name and at most once
          // per file, however many programs accept it.
          bool e_link = false, testado = false;
          for (std::size_t k = 0; k < progs.size(); ++k) {
            if (!progs[k] || !progs[k]->exe(nome)) continue;
            // A link to an executable is no candidate (Windows links may look like files here).
            if (!testado) e_link = nucleo::eh_link(e.path()), testado = true;
            if (!e_link) achados[k].second.push_back(completo);
          }
        } else if (fs::is_directory(st) && nivel < raiz.prof && !PULAR(nome) && !nucleo::eh_link(e.path())) {
          bool parecido = false;
          for (const Programa* p : progs)
            if (p && p->pasta.encontra(nome_real)) parecido = true;
          (parecido ? subs_parecidos : subs_outros).push_back(completo);
        }
      }
      // Pushed last, popped first: folders that look like a missing program's come first.
      for (auto& s : subs_outros) pilha.emplace_back(std::move(s), nivel + 1);
      for (auto& s : subs_parecidos) pilha.emplace_back(std::move(s), nivel + 1);
    }
  }
  return achados;
}

// Compares modification times with a strict "greater", so the earlier candidate wins a tie.
std::string _escolher(const std::vector<std::string>& caminhos) {
  std::string melhor;
  double maior = 0;
  // The flag, not the value of `maior`, admits the first candidate. Otherwise a lone file with an
  // unreadable time, which counts as 0, would never be chosen.
  bool primeiro = true;
  for (const auto& c : caminhos) {
    double quando = 0;
    std::error_code ec;
    const auto t = fs::last_write_time(caminho_de(c), ec);
    if (!ec) {
      // The file clock's epoch depends on the library. Converted to system time, 0 means 1970, and
      // a file whose time could not be read loses to one with a later date.
      const auto s = std::chrono::file_clock::to_sys(t);
      quando = std::chrono::duration<double>(s.time_since_epoch()).count();
    }
    if (primeiro || quando > maior) {
      melhor = c;
      maior = quando;
      primeiro = false;
    }
  }
  return melhor;
}

// ===================================================================== the search

const Ficha* ficha_de(const Resultado& r, std::string_view id) {
  for (const auto& [i, f] : r)
    if (i == id) return &f;
  return nullptr;
}

// The pointer leads into the vector and is valid only until an element is added or removed.
Ficha* ficha_de(Resultado& r, std::string_view id) {
  for (auto& [i, f] : r)
    if (i == id) return &f;
  return nullptr;
}

// Calling this asserts that the program was found, even with an empty path. The version comes from
// the first source that has one: the executable, then the names in its path, then the registry's
// text.
Ficha _ficha(const std::string& caminho, const std::string& versao_reg, bool rodando, const std::string& como,
             const LerVersao& ler_versao) {
  Ficha f;
  std::string v;
  if (!caminho.empty()) v = ler_versao ? ler_versao(caminho) : versao_do_exe(caminho);
  if (v.empty()) v = versao_do_nome(caminho);
  if (v.empty()) v = _limpar_versao(versao_reg);
  f.achado = true;
  f.versao = std::move(v);
  f.pasta = caminho.empty() ? std::string() : pasta_windows(caminho);
  f.rodando = rodando;
  f.como = como;
  return f;
}

std::string _exe_na_pasta(std::string_view i, const std::string& pasta) {
  const Programa* prog = programa_de(i);
  if (!prog || pasta.empty()) return std::string();
  try {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(caminho_de(pasta))) {
      const std::string nome = nucleo::texto_do_caminho(e.path().filename());
      if (prog->exe(nucleo::minusculas(nome))) {
        const char sep = static_cast<char>(fs::path::preferred_separator);
        // A drive's root such as "C:\" already ends in a separator, and a second one must not be
        // added.
        return eh_separador(pasta.back()) ? pasta + nome : pasta + sep + nome;
      }
      if (++n >= LIMITE_ENTRADAS) break;
    }
  } catch (const fs::filesystem_error&) {
  }
  return std::string();
}

Resultado procurar(const OpcoesProcura& op) {
  const auto relogio = op.relogio ? op.relogio : agora_monotonico;
  // The deadline is set before any source is asked, so the walk gets what is left: if processes
  // and registry took 5 of 12 seconds, 7 remain.
  const double fim = relogio() + op.limite_s;
  Resultado r;
  // One empty ficha per program in table order; index k below means the same program in `r` and in
  // PROGRAMAS().
  for (const auto& p : PROGRAMAS()) r.emplace_back(p.id, Ficha{});
  auto achado = [&r](std::size_t k) { return r[k].second.achado; };

  std::vector<EntradaAberta> abertos;
  try {
    abertos = op.abertos ? op.abertos() : processos_do_sistema();
  } catch (...) {
    // A source that fails counts as empty, so the following ones still get their turn.
    abertos.clear();
  }
  for (const auto& [nome, caminho] : abertos) {
    const std::string n = nucleo::minusculas(nome);
    for (std::size_t k = 0; k < PROGRAMAS().size(); ++k) {
      // The first matching process wins. Later processes of the same program leave its ficha
      // alone.
      if (achado(k) || !PROGRAMAS()[k].exe(n)) continue;
      if (!caminho.empty()) {
        r[k].second = _ficha(caminho, "", true, "aberto", op.ler_versao);
      } else {
        // Running, but without a known path: the version and folder stay blank, and as the program
        // now counts as found, neither the installed list nor the walk fills them in.
        r[k].second = Ficha{true, "", "", true, "aberto"};
      }
    }
  }

  std::vector<Instalado> instalados;
  try {
    instalados = op.registro ? op.registro() : instalados_no_registro();
  } catch (...) {
    instalados.clear();
  }
  for (const Instalado& e : instalados) {
    const std::string nome = nucleo::minusculas(e.nome);
    for (std::size_t k = 0; k < PROGRAMAS().size(); ++k) {
      const Programa& prog = PROGRAMAS()[k];
      if (achado(k) || nome.find(prog.reg) == std::string::npos) continue;
      std::string exe;
      std::error_code ec;
      if (!e.pasta.empty() && fs::is_directory(caminho_de(e.pasta), ec)) exe = _exe_na_pasta(prog.id, e.pasta);
      r[k].second = _ficha(exe, e.versao, false, "instalado", op.ler_versao);
      // With no executable in the folder, _ficha had no path to take one from, so the registry's
      // folder is kept as written, even if it is empty or gone.
      if (exe.empty()) r[k].second.pasta = e.pasta;
    }
  }

  std::vector<std::string> faltam;
  for (std::size_t k = 0; k < r.size(); ++k)
    if (!achado(k)) faltam.push_back(r[k].first);
  // Leaving here avoids more than the walk: collecting the roots already reads the disk.
  if (faltam.empty()) return r;
  // An absent value and an empty list differ: absent takes the usual roots, while an empty list
  // makes _varrer return at once with no candidates. Busca relies on the latter to search without
  // a walk.
  const std::vector<Raiz> raizes = op.raizes ? *op.raizes : pastas_para_olhar();
  const Achados achados = _varrer(raizes, faltam, relogio, fim, op.limite_pastas);
  for (const auto& [id, caminhos] : achados)
    if (!caminhos.empty())
      if (Ficha* f = ficha_de(r, id)) *f = _ficha(_escolher(caminhos), "", false, "pasta", op.ler_versao);
  return r;
}

// ===================================================================== the background search

json para_json(const Ficha& f) {
  return {{"achado", f.achado}, {"versao", f.versao}, {"pasta", f.pasta}, {"rodando", f.rodando}, {"como", f.como}};
}

json para_json(const EstadoBusca& e) {
  json j{{"pronto", e.pronto}, {"buscando", e.buscando}, {"ts", e.ts}, {"dur", e.dur}, {"erro", e.erro}};
  // The fichas sit beside the state's own keys, so a program id must not equal one of them, such
  // as "ts" or "erro", or it would overwrite it.
  for (const auto& [id, f] : e.fichas) j[id] = para_json(f);
  return j;
}

// `lock` guards memoria, completo and estado. `f` and `padrao` are set in the constructor, before
// a thread exists, and only read afterwards, so they are used without it.
struct Busca::Interno {
  FuncaoBusca f;
  bool padrao = false;
  mutable std::mutex lock;
  mutable std::condition_variable fim;
  std::string memoria;
  bool completo = false;
  EstadoBusca estado;

  void rodar();
  Resultado procurar_lembrando(bool completo_);
};

// Every failure ends as an empty object, so the functions that read the memory may call find
// without checking its type.
json _ler_memoria(const std::string& caminho) {
  if (caminho.empty()) return json::object();
  try {
    nucleo::LimitesJson limites;
    limites.bytes = 1u << 20;
    json m = nucleo::ler_json_arquivo(caminho_de(caminho), limites);
    return m.is_object() ? m : json::object();
  } catch (...) {
    return json::object();
  }
}

void _gravar_memoria(const std::string& caminho, const json& m) {
  try {
    nucleo::OpcoesEscrita op;
    op.modo_texto = false;
    op.sufixo_temporario = ".tmp";
    nucleo::escrever_atomico(caminho_de(caminho), nucleo::dumps(m, nucleo::ESTILO_MENSAGEM), op);
  } catch (...) {
    // The previous memory file stays as it was.
  }
}

// A folder whose name is not UTF-8 (Linux names are bytes) cannot be a JSON text: it is kept as the
// hex of its bytes in a table of its own, so that one such folder never loses the whole memory.
std::string pasta_lembrada(const json& mem, const std::string& id) {
  // The types are checked at each step because the file may hold anything: asking for a string
  // from another type would throw. Damaged hex counts as no folder.
  const auto pastas = mem.find("pastas");
  if (pastas != mem.end() && pastas->is_object())
    if (const auto it = pastas->find(id); it != pastas->end() && it->is_string()) return it->get<std::string>();
  const auto brutas = mem.find("pastas_bytes");
  if (brutas != mem.end() && brutas->is_object())
    if (const auto it = brutas->find(id); it != brutas->end() && it->is_string()) try {
        return nucleo::de_hex(it->get<std::string>());
      } catch (const nucleo::ErroCripto&) {
      }
  return {};
}

// The bytes 61 80, which are not valid UTF-8, are kept as "6180". The second table comes into
// being on its first use.
void lembrar_pasta(json& mem, const std::string& id, const std::string& pasta) {
  if (nucleo::utf8_valido(pasta))
    mem["pastas"][id] = pasta;
  else
    mem["pastas_bytes"][id] = nucleo::hex(pasta);
}

// The disk is checked again each time, so a folder that was removed, or that no longer holds the
// executable, is not reported from memory.
std::vector<std::pair<std::string, std::string>> _lembrados(const json& mem) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& prog : PROGRAMAS()) {
    const std::string p = pasta_lembrada(mem, prog.id);
    std::error_code ec;
    if (p.empty() || !fs::is_directory(caminho_de(p), ec)) continue;
    if (std::string exe = _exe_na_pasta(prog.id, p); !exe.empty()) r.emplace_back(prog.id, std::move(exe));
  }
  return r;
}

// 0.0 means no scan is recorded, and an empty result means the value is unusable.
// procurar_lembrando treats neither as recent.
std::optional<double> _ts_varredura(const json& mem) {
  const auto it = mem.find("ts_varredura");
  if (it == mem.end() || !nucleo::verdadeiro(*it)) return 0.0;
  if (it->is_string()) return nucleo::ler_real(it->get<std::string>());
  if (it->is_number() || it->is_boolean()) return nucleo::para_real(*it);
  return std::nullopt;
}

Resultado Busca::Interno::procurar_lembrando(bool completo_) {
  std::string caminho;
  {
    // Only the path is copied under the lock. Holding it through the file reads and the search
    // would block copia and the panel for seconds.
    std::lock_guard g(lock);
    caminho = memoria;
  }
  const json mem = _ler_memoria(caminho);
  const std::vector<std::pair<std::string, std::string>> lembrados = _lembrados(mem);
  const std::optional<double> ts_lido = _ts_varredura(mem);
  const bool recente = ts_lido && agora_parede() - *ts_lido < VARREDURA_A_CADA_S;
  // A walk is allowed when asked for, when there is no memory file, or when some program is not
  // remembered and the last scan is not recent. With one program missing, a scan 90000 s old
  // permits a new one and a scan 3600 s old does not; with every program remembered, age does not
  // matter.
  const bool varrer = completo_ || caminho.empty() || (!recente && lembrados.size() < PROGRAMAS().size());
  Resultado res = varrer ? f(std::nullopt) : f(std::vector<Raiz>{});
  // Memory only fills gaps: what the search has just found is fresher and stays. A search function
  // may also leave an id out, and then its ficha is appended.
  for (const auto& [id, exe] : lembrados) {
    Ficha* ficha = ficha_de(res, id);
    if (ficha && ficha->achado) continue;
    Ficha nova = _ficha(exe, "", false, "pasta");
    if (ficha)
      *ficha = std::move(nova);
    else
      res.emplace_back(id, std::move(nova));
  }
  if (!caminho.empty()) {
    // The file is built anew from this result and not merged with the old one, so a program that
    // was not found now is forgotten.
    json novo{{"pastas", json::object()}, {"ts_varredura", 0}};
    for (const auto& prog : PROGRAMAS())
      if (const Ficha* ficha = ficha_de(res, prog.id); ficha && ficha->achado && !ficha->pasta.empty())
        lembrar_pasta(novo, prog.id, ficha->pasta);
    // The time moves only when a walk was allowed. Stamping each search would keep the last scan
    // looking recent and put off the next one without end. A carried-over time that was stored as
    // text is written back as a number.
    if (varrer)
      novo["ts_varredura"] = agora_parede();
    else if (ts_lido && mem.contains("ts_varredura"))
      novo["ts_varredura"] = mem["ts_varredura"].is_number() ? mem["ts_varredura"] : json(*ts_lido);
    _gravar_memoria(caminho, novo);
  }
  return res;
}

void Busca::Interno::rodar() {
  // The duration and the least age follow time as it passes, whatever the computer's clock does.
  const double t0 = agora_monotonico();
  std::string erro;
  std::optional<Resultado> res;
  bool usar_memoria = false;
  bool completo_ = false;
  {
    std::lock_guard g(lock);
    // With the default search and no path, procurar_lembrando remembers nothing and permits the
    // walk, which equals calling `f` directly.
    usar_memoria = padrao || !memoria.empty();
    completo_ = completo;
  }
  try {
    res = usar_memoria ? procurar_lembrando(completo_) : f(std::nullopt);
  } catch (...) {
    // After a failure the fichas of the last good search stay in the state; only `erro` and the
    // times change.
    res.reset();
    erro = nucleo::cortar(plataforma::motivo_atual(), 120);
  }
  {
    // Fichas are copied one by one into the existing entries, so the state keeps exactly its own
    // ids and order whatever the search returned. Clearing `buscando` in the same locked block
    // means that a waiter who sees it false also sees the new results.
    std::lock_guard g(lock);
    if (res && !res->empty())
      for (const auto& prog : PROGRAMAS())
        if (const Ficha* nova = ficha_de(*res, prog.id))
          if (Ficha* velha = ficha_de(estado.fichas, prog.id)) *velha = *nova;
    const double agora = agora_monotonico();
    estado.pronto = true;
    estado.buscando = false;
    estado.ts = agora_parede();
    estado.ts_mono = agora;
    estado.dur = nucleo::arredondar(agora - t0, 1);
    estado.erro = erro;
  }
  fim.notify_all();
}

Busca::Busca(FuncaoBusca funcao, std::string memoria) : _in(std::make_shared<Interno>()) {
  // Must be read before the next statement, which moves `funcao` away.
  _in->padrao = !funcao;
  _in->f = funcao ? std::move(funcao) : FuncaoBusca([](const std::optional<std::vector<Raiz>>& raizes) {
    OpcoesProcura op;
    op.raizes = raizes;
    return procurar(op);
  });
  _in->memoria = std::move(memoria);
  // The entries exist before any search runs: the panel can show each program at once, and rodar
  // updates only ids it finds here.
  for (const auto& p : PROGRAMAS()) _in->estado.fichas.emplace_back(p.id, Ficha{});
}

void Busca::definir_memoria(std::string caminho) {
  std::lock_guard g(_in->lock);
  _in->memoria = std::move(caminho);
}

std::string Busca::memoria() const {
  std::lock_guard g(_in->lock);
  return _in->memoria;
}

bool Busca::iniciar(double minimo_s, bool completo) {
  {
    std::lock_guard g(_in->lock);
    // Test and claim happen under one lock, so of two callers at the same time only one starts a
    // thread. The least age needs `pronto`, because ts_mono says nothing before a first search has
    // ended.
    if (_in->estado.buscando) return false;
    if (minimo_s != 0.0 && _in->estado.pronto && agora_monotonico() - _in->estado.ts_mono < minimo_s) return false;
    _in->estado.buscando = true;
    _in->completo = completo;
  }
  try {
    // The thread holds the state it works on, so it may outlive this object (at exit).
    nucleo::iniciar_thread("procurar-programas", [in = _in] { in->rodar(); }).detach();
  } catch (...) {
    {
      // If the thread cannot start, the claim is taken back and waiters are woken; otherwise each
      // later iniciar would be refused and esperar would run into its timeout.
      std::lock_guard g(_in->lock);
      _in->estado.buscando = false;
    }
    _in->fim.notify_all();
    return false;
  }
  return true;
}

EstadoBusca Busca::copia() const {
  std::lock_guard g(_in->lock);
  return _in->estado;
}

// Returns true at once when nothing runs, even if no search was ever started, and false when the
// time runs out. The predicate covers a search that ended before the wait and wake-ups without
// cause.
bool Busca::esperar(double segundos) const {
  std::unique_lock g(_in->lock);
  return _in->fim.wait_for(g, std::chrono::duration<double>(segundos), [this] { return !_in->estado.buscando; });
}

json estado_para_painel(const Busca* busca) {
  if (!busca) return json{{"pronto", true}, {"buscando", false}, {"erro", "indisponivel"}};
  json c = para_json(busca->copia());
  // `pronto` stays true during later searches, so the panel keeps showing the previous outcome
  // together with `buscando`. The message appears only before the first start, or if that start
  // failed.
  if (!c["pronto"].get<bool>() && !c["buscando"].get<bool>()) c["erro"] = "nao_iniciou";
  for (const auto& prog : PROGRAMAS())
    if (auto it = c.find(prog.id); it != c.end() && it->is_object()) it->erase("pasta");
  return c;
}

}  // namespace programa::programas_pc
