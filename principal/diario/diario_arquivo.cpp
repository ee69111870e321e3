// The diary file: one handle kept open for the run, the previous run's diary archived at the first
// entry, the archives pruned to the newest 12, and a size cap past which only problems are written.
#include "principal/diario/diario_arquivo.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/segundos.hpp"

namespace principal {

namespace fs = std::filesystem;
namespace pv = segundos;

namespace {

constexpr std::size_t RING_MAX = 160;
constexpr std::size_t SLOT_FOLGA = 1024;

// This thread's entries wait in the file's buffer (_reg_adiar).
thread_local bool adiando = false;

// Only the normal run that holds the single-instance lock archives (set before its first entry).
std::atomic<bool> ARQUIVA{false};
constexpr const char* AVISO_CHEIO =
    "-- registro passou de 40 MB: daqui para frente só anoto problemas (!!) --\n";

struct EstadoRegistro {
  std::mutex DLOCK;  // plain: nothing under it writes a diary entry
  bool ini = false;
  std::size_t bytes = 0;
  bool cheio = false;
  bool fechado = false;
  std::atomic<bool> sujo{false};
  std::FILE* fh = nullptr;
  fs::path fh_path;
  bool por_descarregar = false;  // entries held in fh's buffer (_reg_adiar)
  // The thread whose next entry is the session's last: the file takes nothing after it, whatever
  // other threads still write in the same moment.
  std::optional<std::thread::id> ultima_de;
  AnelFixo<std::string> ring{RING_MAX};  // the entries' slots are reused: no allocation per entry
  std::uint64_t ring_total = 0;  // entries ever pushed, so a reader can tell which are new
  std::atomic<std::uint64_t> perdidas{0};  // entries the file did not take
  Anterior prev;
};

EstadoRegistro& REG() {
  static EstadoRegistro r;
  return r;
}

double mtime_segundos(const fs::path& p) {
  auto ft = fs::last_write_time(p);
  auto sys = std::chrono::file_clock::to_sys(ft);
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

// The start of the previous run from its header line, read as local time.
std::optional<double> inicio_do_cabecalho(const std::string& cabeca) {
  static const nucleo::Regex re(R"(SESSÃO INICIADA (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d))");
  auto m = re.search(cabeca);
  if (!m) return std::nullopt;
  // "AAAA-MM-DD hh:mm:ss", in ASCII digits only (the pattern's \d takes any script's digits).
  const std::string data = m->grupo(1);
  if (data.size() != 19) return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
    if (data[i] < '0' || data[i] > '9') return std::nullopt;
  auto numero = [&](std::size_t de, std::size_t n) {
    int v = 0;
    for (std::size_t i = de; i < de + n; ++i) v = v * 10 + (data[i] - '0');
    return v;
  };
  std::tm tm{};
  tm.tm_year = numero(0, 4) - 1900;
  tm.tm_mon = numero(5, 2) - 1;
  tm.tm_mday = numero(8, 2);
  tm.tm_hour = numero(11, 2);
  tm.tm_min = numero(14, 2);
  tm.tm_sec = numero(17, 2);
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 61)
    return std::nullopt;
  std::tm pedido = tm;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // An impossible date (31 February) comes back normalised: refuse it.
  if (t == -1 || tm.tm_mday != pedido.tm_mday || tm.tm_mon != pedido.tm_mon ||
      tm.tm_year != pedido.tm_year)
    return std::nullopt;
  return static_cast<double>(t);
}

// The diary is the system's text: each "\n" of an entry reaches the file as its line end (CR LF on
// Windows), written piece by piece so that no entry is copied on its way.
bool gravar_texto(std::FILE* f, std::string_view t) {
  if constexpr (nucleo::FIM_DE_LINHA == "\n") return std::fwrite(t.data(), 1, t.size(), f) == t.size();
  for (;;) {
    const std::size_t q = t.find('\n');
    const std::string_view pedaco = t.substr(0, q);
    if (std::fwrite(pedaco.data(), 1, pedaco.size(), f) != pedaco.size()) return false;
    if (q == std::string_view::npos) return true;
    if (std::fwrite(nucleo::FIM_DE_LINHA.data(), 1, nucleo::FIM_DE_LINHA.size(), f) != nucleo::FIM_DE_LINHA.size())
      return false;
    t.remove_prefix(q + 1);
  }
}

std::string ultimas_linhas(const std::string& s, std::size_t n) {
  auto linhas = nucleo::splitlines(s);
  std::size_t k = linhas.size() > n ? linhas.size() - n : 0;
  std::string r;
  for (std::size_t i = k; i < linhas.size(); ++i) {
    if (i > k) r += '\n';
    r += linhas[i];
  }
  return r;
}

void reg_fechar(EstadoRegistro& R) {
  if (R.fh) std::fclose(R.fh);
  R.fh = nullptr;
  R.fh_path.clear();
}

std::FILE* reg_arquivo(EstadoRegistro& R) {
  // The paths' texts: comparing paths splits both into components, on every entry.
  if (R.fh && R.fh_path.native() == LOG_PATH.native()) return R.fh;
  reg_fechar(R);
  std::FILE* f = nucleo::abrir_para_anexar(LOG_PATH);
  R.fh = f;
  R.fh_path = LOG_PATH;
  return f;
}

void arquivar_anterior(EstadoRegistro& R) {
  std::error_code ec;
  // A link in the diary's place is no diary of ours: it is dropped, never archived or followed.
  if (nucleo::eh_link(LOG_PATH)) {
    nucleo::remover_entrada(LOG_PATH);
    return;
  }
  if (!fs::is_regular_file(LOG_PATH, ec) || fs::file_size(LOG_PATH, ec) == 0 || ec) return;
  std::uintmax_t tamanho = fs::file_size(LOG_PATH);
  double mtime = mtime_segundos(LOG_PATH);
  std::string cabeca = nucleo::utf8_substituir(nucleo::ler_trecho(LOG_PATH, 0, 1500));
  std::uintmax_t de = tamanho > 4000 ? tamanho - 4000 : 0;
  std::string cauda = nucleo::utf8_substituir(nucleo::ler_trecho(LOG_PATH, de, 4000));
  double inicio = inicio_do_cabecalho(cabeca).value_or(mtime - 21600.0);
  // Archives are moved and old ones removed there: never inside a folder a link points to.
  nucleo::criar_pastas(DADOS_DIR, REGISTROS_DIR);
  fs::path destino = nome_arquivo_registro(REGISTROS_DIR, mtime);
  fs::rename(LOG_PATH, destino);
  R.prev.havia = true;
  R.prev.limpo = cauda.find("FIM DA SESSÃO") != std::string::npos;
  R.prev.arquivo = destino.string();
  R.prev.inicio = inicio;
  R.prev.cauda = ultimas_linhas(cauda, 25);
  podar_arquivos_registro(REGISTROS_DIR, 12);
}

void reg_iniciar(EstadoRegistro& R) {
  if (R.ini) return;
  R.ini = true;
  reg_fechar(R);
  std::string recusa;
  try {
    if (!ARQUIVA.load()) throw std::logic_error("este processo não arquiva");
    arquivar_anterior(R);
  } catch (const nucleo::ErroLink& e) {
    recusa = std::string("Aviso: o registro anterior ficou onde estava (") + e.what() + ").\n";
    std::error_code ec;
    auto n = fs::file_size(LOG_PATH, ec);
    if (!ec) R.bytes = static_cast<std::size_t>(n);
  } catch (...) {
    // The diary stays in place: this run's size cap counts what it already holds.
    std::error_code ec;
    auto n = fs::file_size(LOG_PATH, ec);
    if (!ec) R.bytes = static_cast<std::size_t>(n);
  }
  double t = pv::agora();
  std::string cab = nucleo::formatar_hora(instante(t), "%H:%M:%S") + std::string(15, ' ') + " == SESSÃO INICIADA " +
                    nucleo::formatar_hora(instante(t), "%Y-%m-%d %H:%M:%S") + " == (programa: " + PROGRAMA_VERSAO +
                    ")\n";
  cab += recusa;
  try {
    std::FILE* f = nucleo::abrir_para_anexar(LOG_PATH);
    gravar_texto(f, cab);
    std::fclose(f);
  } catch (const nucleo::ErroArquivo&) {
  }
}

}  // namespace

const Anterior& PREV() { return REG().prev; }

std::uint64_t entradas_perdidas() { return REG().perdidas.load(); }

void definir_diario_arquiva(bool sim) { ARQUIVA.store(sim); }

void fechar_diario_arquivo() {
  auto& R = REG();
  std::lock_guard g(R.DLOCK);
  if (R.por_descarregar && R.fh) std::fflush(R.fh);
  R.por_descarregar = false;
  R.fechado = true;
}

fs::path nome_arquivo_registro(const fs::path& pasta, double mtime) {
  std::string base = nucleo::formatar_hora(instante(mtime), "registro-%Y-%m-%d_%H-%M-%S");
  fs::path p = pasta / (base + ".txt");
  std::error_code ec;
  // A third diary of the same second gets "_c", then "_d"...: no archive is ever overwritten.
  for (char sufixo = 'b'; fs::exists(p, ec) && sufixo <= 'z'; ++sufixo)
    p = pasta / (base + "_" + sufixo + ".txt");
  for (int n = 2; fs::exists(p, ec); ++n) p = pasta / (base + "_z" + std::to_string(n) + ".txt");
  return p;
}

void podar_arquivos_registro(const fs::path& pasta, std::size_t manter) {
  std::vector<std::pair<double, fs::path>> lista;
  for (const auto& e : fs::directory_iterator(pasta)) {
    std::string nome = e.path().filename().string();
    if (nome.size() < 13 || nome.rfind("registro-", 0) != 0 ||
        nome.compare(nome.size() - 4, 4, ".txt") != 0)
      continue;
    std::error_code ec;
    auto ft = fs::last_write_time(e.path(), ec);
    if (ec) continue;
    lista.emplace_back(
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(ft).time_since_epoch()).count(),
        e.path());
  }
  if (lista.size() <= manter) return;
  std::stable_sort(lista.begin(), lista.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i + manter < lista.size(); ++i) {
    std::error_code ec;
    fs::remove(lista[i].second, ec);
  }
}

namespace {
// The entry's way to the file, under the diary lock: within the size cap, flushed at once.
void gravar_entrada(EstadoRegistro& R, std::string_view linha, bool flag) {
  if (R.fechado) return;
  std::string_view texto = linha;
  bool quebra = linha.empty() || linha.back() != '\n';  // the line's own end, when it has none
  if (R.bytes > REG_MAX && !flag) {
    if (R.cheio) return;
    R.cheio = true;
    texto = AVISO_CHEIO;
    quebra = false;
  }
  try {
    std::FILE* f = reg_arquivo(R);
    if (!gravar_texto(f, texto) || (quebra && !gravar_texto(f, "\n")))
      throw std::runtime_error("falha ao gravar");
    if (adiando) {
      R.por_descarregar = true;
    } else {
      // Every entry before it goes too, held ones of another thread among them.
      R.por_descarregar = false;
      if (std::fflush(f) != 0) throw std::runtime_error("falha ao gravar");
    }
    R.bytes += nucleo::tamanho(texto) + (quebra ? 1 : 0);
  } catch (...) {
    R.por_descarregar = false;
    R.perdidas.fetch_add(1);
    reg_fechar(R);
  }
}

std::size_t sem_quebras_finais(std::string_view linha) {
  const std::size_t fim = linha.find_last_not_of('\n');
  return fim == std::string_view::npos ? 0 : fim + 1;
}

// The ring keeps the entry without its line breaks at the end, in the slot it takes.
void guardar_no_anel(EstadoRegistro& R, std::string_view linha) {
  const std::string_view sem_quebras = linha.substr(0, sem_quebras_finais(linha));
  try {
    R.ring.push_com([&](std::string& slot) {
      // A slot that once held a long entry (a traceback) does not keep that room for short ones.
      if (slot.capacity() > SLOT_FOLGA && sem_quebras.size() <= SLOT_FOLGA)
        std::string(sem_quebras).swap(slot);
      else
        slot.assign(sem_quebras);
    });
    ++R.ring_total;
  } catch (...) {
    // Out of memory: the file has the entry; the ring does without it.
  }
}
}  // namespace

void _reg_write(std::string_view linha, bool flag) {
  // The caller keeps its text: the ring copies it into the slot it takes.
  auto& R = REG();
  std::lock_guard g(R.DLOCK);
  try {
    reg_iniciar(R);
  } catch (...) {
  }
  gravar_entrada(R, linha, flag);
  if (R.ultima_de == std::this_thread::get_id()) {
    if (R.fh) std::fflush(R.fh);
    R.por_descarregar = false;
    R.fechado = true;
    R.ultima_de.reset();
  }
  guardar_no_anel(R, linha);
}

void fechar_diario_apos_a_proxima() {
  auto& R = REG();
  std::lock_guard g(R.DLOCK);
  R.ultima_de = std::this_thread::get_id();
}

void _reg_adiar(bool sim) { adiando = sim; }

bool _reg_adiando() { return adiando; }

void _reg_descarregar() {
  auto& R = REG();
  std::lock_guard g(R.DLOCK);
  if (!R.por_descarregar) return;
  R.por_descarregar = false;
  if (R.fh && std::fflush(R.fh) != 0) reg_fechar(R);
}

std::vector<std::string> ring_ultimos(std::size_t n) {
  auto& R = REG();
  std::lock_guard g(R.DLOCK);
  return R.ring.ultimos(n);
}

std::uint64_t ring_total() {
  auto& R = REG();
  std::lock_guard g(R.DLOCK);
  return R.ring_total;
}

bool reg_sujo() { return REG().sujo.load(); }

void marcar_sujo(bool v) { REG().sujo.store(v); }

void reiniciar_diario_arquivo_estado() {
  auto& R = REG();
  std::lock_guard g(R.DLOCK);
  reg_fechar(R);
  R.ini = false;
  R.bytes = 0;
  R.cheio = false;
  R.fechado = false;
  R.ultima_de.reset();
  R.sujo = false;
  R.ring.limpar();
  R.prev = Anterior{};
}

}  // namespace principal
