#include "principal/diagnostico/vigia_crash.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <system_error>
#include <set>
#include <unordered_set>

#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/hora.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

namespace fs = std::filesystem;

// A diary line longer than this is read in pieces (its start is what counts).
constexpr std::size_t MAX_LINHA_DIARIO = 1 << 16;

bool casa_no_nome(const std::string& nome, std::string_view prefixo, std::string_view sufixo) {
  return nome.size() >= prefixo.size() + sufixo.size() && nome.compare(0, prefixo.size(), prefixo) == 0 &&
         nome.compare(nome.size() - sufixo.size(), sufixo.size(), sufixo) == 0;
}

void listar_em(const fs::path& pasta, std::string_view prefixo, std::string_view sufixo, std::vector<std::string>& r) {
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    if (nome.empty() || nome[0] == '.' || !casa_no_nome(nome, prefixo, sufixo)) continue;
    // Only an entry that is a regular file itself: a link there may point at any private file,
    // whose text would reach the diary and the reports.
    std::error_code e2;
    if (!fs::is_regular_file(it->symlink_status(e2)) || e2) continue;
    r.push_back(it->path().string());
  }
}

// The last listing of a game folder. A folder's modification time moves whenever an entry comes,
// goes or is renamed; a time that had settled (older than the clock's coarsest step on the usual
// file systems) before the listing was made cannot hide an entry made in the same instant.
struct ListagemDeCrashes {
  std::mutex m;
  fs::path raiz;
  std::optional<fs::file_time_type> t_crash, t_raiz;
  bool guardada = false;
};

ListagemDeCrashes& listagem_de_crashes() {
  static ListagemDeCrashes l;
  return l;
}

// The crash files already seen in this run. A path enters once its time was read; it leaves only
// when a listing no longer holds it (the file is gone, or another game folder is watched), so the
// set never outgrows the folder.
struct CrashesVistos {
  std::mutex m;
  std::unordered_set<std::string> caminhos;
};
CrashesVistos& crashes_vistos() {
  static CrashesVistos v;
  return v;
}

std::optional<fs::file_time_type> hora_da_pasta(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

}  // namespace

std::vector<std::string> _mc_listar_crash(const std::optional<fs::path>& raiz) {
  std::vector<std::string> r;
  if (!raiz || raiz->empty()) return r;
  listar_em(*raiz / "crash-reports", "", ".txt", r);
  listar_em(*raiz, "hs_err_pid", ".log", r);
  return r;
}

std::optional<std::vector<std::string>> _mc_listar_crash_se_mudou(const std::optional<fs::path>& raiz) {
  if (!raiz || raiz->empty()) return std::vector<std::string>();
  ListagemDeCrashes& l = listagem_de_crashes();
  std::lock_guard g(l.m);
  const auto t_crash = hora_da_pasta(*raiz / "crash-reports");
  const auto t_raiz = hora_da_pasta(*raiz);
  if (l.guardada && l.raiz == *raiz && l.t_crash == t_crash && l.t_raiz == t_raiz) return std::nullopt;
  std::vector<std::string> r = _mc_listar_crash(raiz);
  const auto agora = fs::file_time_type::clock::now();
  auto assentada = [&](const std::optional<fs::file_time_type>& t) { return !t || agora - *t > std::chrono::seconds(2); };
  l.raiz = *raiz;
  l.t_crash = t_crash;
  l.t_raiz = t_raiz;
  l.guardada = assentada(t_crash) && assentada(t_raiz);
  return r;
}

std::vector<std::string> _prev_pedidos(double quando, double antes, const Anterior& prev) {
  std::vector<std::string> r;
  std::error_code ec;
  if (prev.arquivo.empty() || !fs::is_regular_file(prev.arquivo, ec)) return r;
  try {
    double base = nucleo::meia_noite_local(prev.inicio != 0.0 ? prev.inicio : _mc_mtime(prev.arquivo));
    long long ultimo = -1;
    static const nucleo::Regex re("^([0-9]{2}):([0-9]{2}):([0-9]{2})\\.?([0-9]*)\\s");
    std::ifstream f(prev.arquivo, std::ios::binary);
    std::string bruta;
    while (std::getline(f, bruta)) {
      if (bruta.size() > MAX_LINHA_DIARIO) bruta.resize(MAX_LINHA_DIARIO);
      const std::string linha = nucleo::utf8_substituir(bruta);
      auto m = re.match(linha);
      if (!m) continue;
      const long long t = std::stoll(m->grupo(1)) * 3600 + std::stoll(m->grupo(2)) * 60 + std::stoll(m->grupo(3));
      if (t < ultimo - 600) {
        base += 86400;
        ultimo = t;
      } else {
        ultimo = std::max(ultimo, t);
      }
      const double momento = base + static_cast<double>(t);
      if (quando - antes <= momento && momento <= quando + 3 &&
          (linha.find("EXECUTANDO:") != std::string::npos || linha.find("AÇÃO") != std::string::npos ||
           linha.find("ACAO ") != std::string::npos))
        r.push_back(nucleo::cortar(nucleo::strip(linha), 200));
    }
  } catch (...) {
    // What was taken until the failure stands.
  }
  if (r.size() > 8) r.erase(r.begin(), r.end() - 8);
  return r;
}

std::set<std::string> _crashes_relatados(const Anterior& prev) {
  std::set<std::string> r;
  std::error_code ec;
  if (prev.arquivo.empty() || !fs::is_regular_file(prev.arquivo, ec)) return r;
  try {
    static const std::string ARQUIVO = " | arquivo: ";
    std::ifstream f(prev.arquivo, std::ios::binary);
    std::string bruta;
    while (std::getline(f, bruta)) {
      if (bruta.size() > MAX_LINHA_DIARIO) bruta.resize(MAX_LINHA_DIARIO);
      const bool crash = bruta.find("O MINECRAFT CRASHOU") != std::string::npos ||
                         bruta.find("CRASH DO MINECRAFT de uma vez anterior") != std::string::npos;
      const auto p = bruta.find(ARQUIVO);
      if (!crash || p == std::string::npos) continue;
      std::string nome = nucleo::strip(nucleo::utf8_substituir(bruta.substr(p + ARQUIVO.size())));
      if (!nome.empty()) r.insert(std::move(nome));
    }
  } catch (...) {
    // What was read until then stands.
  }
  return r;
}

std::size_t _crashes_vistos() {
  CrashesVistos& v = crashes_vistos();
  std::lock_guard g(v.m);
  return v.caminhos.size();
}

void _crashes_esquecer() {
  {
    CrashesVistos& v = crashes_vistos();
    std::lock_guard g(v.m);
    v.caminhos.clear();
  }
  ListagemDeCrashes& l = listagem_de_crashes();
  std::lock_guard g(l.m);
  l.guardada = false;
}

nucleo::awaitable<void> _mc_ver_crashes(std::shared_ptr<const Dicionario> nomes, bool anterior, double desde) {
  const std::optional<fs::path> raiz = MCV().ler(&DadosMCV::raiz);
  auto listar = [raiz] { return _mc_listar_crash_se_mudou(raiz); };
  const std::optional<std::vector<std::string>> mudou = co_await nucleo::in_pool(std::move(listar));
  // Nothing came or went: every entry was already looked at.
  if (!mudou) co_return;
  const std::vector<std::string>& lista = *mudou;
  // A crash the previous run already told (it ran while the crash happened, then fell itself) is
  // not told again as one from before this run.
  std::set<std::string> relatados;
  if (anterior) {
    auto ler = [] { return _crashes_relatados(PREV()); };
    relatados = co_await nucleo::in_pool(std::move(ler));
  }
  std::vector<std::string> novos;
  {
    // One step on the loop, no wait inside: two looks never take the same file. What the listing
    // no longer holds is forgotten.
    CrashesVistos& v = crashes_vistos();
    std::lock_guard g(v.m);
    std::unordered_set<std::string> ficam;
    ficam.reserve(lista.size());
    for (const auto& p : lista) {
      if (auto no = v.caminhos.extract(p)) {
        ficam.insert(std::move(no));
        continue;
      }
      double mt = 0.0;
      try {
        mt = _mc_mtime(p);
      } catch (const fs::filesystem_error&) {
        continue;  // unseen still: the next look tries again
      }
      ficam.insert(p);
      if (anterior && (mt < desde || relatados.count(p.substr(p.find_last_of("\\/") + 1)))) continue;
      novos.push_back(p);
    }
    v.caminhos.swap(ficam);
  }
  // The three newest, oldest first. A file gone before its time is read again is skipped.
  std::vector<std::pair<double, std::string>> datados;
  for (auto& p : novos) {
    try {
      datados.emplace_back(_mc_mtime(p), std::move(p));
    } catch (const fs::filesystem_error&) {
    }
  }
  std::stable_sort(datados.begin(), datados.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (datados.size() > 3) datados.erase(datados.begin(), datados.end() - 3);
  for (const auto& [mt, p] : datados) {
    auto ler = [nomes, p = p, anterior] { return _mc_resumo_crash(nomes, p, anterior); };
    LeituraCrash l = co_await nucleo::in_pool(std::move(ler));
    if (!l.info) {
      diario("CRASH-MC", l.falha, true);
      continue;
    }
    if (anterior) {
      auto prev = [quando = l.quando] { return _prev_pedidos(quando); };
      l.info->prev_pedidos = co_await nucleo::in_pool(std::move(prev));
    }
    _mc_registrar_crash(*l.info, l.quando, anterior);
  }
}

}  // namespace principal
