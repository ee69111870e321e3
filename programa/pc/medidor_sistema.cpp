#include "programa/pc/medidor_sistema.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "nucleo/arquivos.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/processo_atual.hpp"

namespace programa::medidor_sistema {

namespace {

constexpr std::size_t MAX_ARVORE = 200;
constexpr std::size_t MAX_PROCESSOS = 300;
// The kernel's files are small; a bound keeps a strange one from filling memory.
constexpr std::uintmax_t MAX_ARQUIVO_KERNEL = 1u << 20;

std::int64_t diferenca(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) throw std::overflow_error("contador fora do alcance");
  return r;
}

std::int64_t porcento_limitado(double x) { return nucleo::arredondar(std::clamp(x, 0.0, 100.0)); }

// The lines of a text read with universal line ends (\n, \r\n, \r).
std::vector<std::string_view> linhas_universais(std::string_view t) {
  std::vector<std::string_view> r;
  std::size_t i = 0;
  while (i < t.size()) {
    // A plain scan: a search for either of two bytes looks each byte up in the pair.
    std::size_t j = i;
    while (j < t.size() && t[j] != '\n' && t[j] != '\r') ++j;
    if (j == t.size()) {
      r.push_back(t.substr(i));
      break;
    }
    r.push_back(t.substr(i, j - i));
    i = j + ((t[j] == '\r' && j + 1 < t.size() && t[j + 1] == '\n') ? 2 : 1);
  }
  return r;
}

std::int64_t inteiro_do_kernel(const std::string& palavra, std::string_view onde) {
  auto n = nucleo::ler_inteiro(palavra);
  if (!n) throw ErroLeituraKernel(std::string(onde) + ": '" + palavra + "' não é um número inteiro");
  return *n;
}

std::string primeira_linha_do_arquivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw ErroLeituraKernel("não consegui abrir " + nucleo::texto_do_caminho(p));
  std::string linha;
  char c;
  while (linha.size() < MAX_ARQUIVO_KERNEL && f.get(c)) {
    if (c == '\n' || c == '\r') break;
    linha.push_back(c);
  }
  if (f.bad()) throw ErroLeituraKernel("não consegui ler " + nucleo::texto_do_caminho(p));
  return linha;
}

}  // namespace

nlohmann::ordered_json para_json(const Leitura& l) {
  auto v = [](const std::optional<std::int64_t>& x) {
    return x ? nlohmann::ordered_json(*x) : nlohmann::ordered_json();
  };
  return {{"cpu", v(l.cpu)},
          {"cpu_app", v(l.cpu_app)},
          {"ram_pct", v(l.ram_pct)},
          {"ram_usada_mb", v(l.ram_usada_mb)},
          {"ram_total_mb", v(l.ram_total_mb)},
          {"ram_app_mb", v(l.ram_app_mb)}};
}

std::int64_t _mb(std::int64_t n) { return nucleo::arredondar(static_cast<double>(n) / 1048576.0); }

unsigned _contar_processadores(unsigned do_sistema) { return std::max(1u, do_sistema); }

// ---- the meter

Medidor::Medidor(Leitor memoria, Leitor cpu_tempos, Leitor processo, Relogio relogio,
                 std::optional<unsigned> processadores)
    : _memoria(std::move(memoria)),
      _cpu(std::move(cpu_tempos)),
      _proc(std::move(processo)),
      _rel(std::move(relogio)),
      _n_cpu(_contar_processadores(processadores.value_or(std::thread::hardware_concurrency()))) {
  if (!_memoria) {
    const bool windows = plataforma::medidas_do_windows();
    _memoria = windows ? Leitor(_win_memoria) : Leitor([] { return _lin_memoria(); });
    if (!_cpu) _cpu = windows ? Leitor(_win_cpu_tempos) : Leitor([] { return _lin_cpu_tempos(); });
    if (!_proc) _proc = windows ? Leitor(_win_processo) : Leitor([] { return _lin_processo(); });
  }
  if (!_rel) _rel = [] { return nucleo::relogio().monotonico(); };
}

Leitura Medidor::ler(bool forcar) {
  const double agora = _rel();
  std::lock_guard trava(_trava);
  if (!forcar && _ult && agora - _t < _INTERVALO) return *_ult;
  Leitura r;
  // Each block stands alone: a reader that fails (absent, or an error) leaves only its own
  // numbers out, and its baseline as it was.
  try {
    const std::optional<Par> p = _memoria ? _memoria() : std::nullopt;
    if (p) {
      const auto [usada, total] = *p;
      if (total == 0) throw std::domain_error("memória total 0");
      r.ram_pct = nucleo::arredondar(static_cast<double>(usada) * 100.0 / static_cast<double>(total));
      r.ram_usada_mb = _mb(usada);
      r.ram_total_mb = _mb(total);
    }
  } catch (...) {
  }
  try {
    const std::optional<Par> p = _cpu ? _cpu() : std::nullopt;
    if (p) {
      const auto [oc, tt] = *p;
      std::optional<std::int64_t> cpu;
      if (_ant_cpu) {
        const std::int64_t d_tt = diferenca(tt, _ant_cpu->second);
        const std::int64_t d_oc = diferenca(oc, _ant_cpu->first);
        if (d_tt > 0) cpu = porcento_limitado((1.0 - static_cast<double>(d_oc) / static_cast<double>(d_tt)) * 100.0);
      }
      _ant_cpu = *p;
      r.cpu = cpu;
    }
  } catch (...) {
  }
  try {
    const std::optional<Par> p = _proc ? _proc() : std::nullopt;
    if (p) {
      const auto [ram, cpu_proc] = *p;
      r.ram_app_mb = _mb(ram);
      std::optional<std::int64_t> cpu_app;
      if (_ant_proc) {
        const double dt = agora - _ant_proc->second;
        if (dt > 0) {
          const double uso = static_cast<double>(diferenca(cpu_proc, _ant_proc->first)) / 10000000.0 / dt /
                             static_cast<double>(_n_cpu) * 100.0;
          cpu_app = porcento_limitado(uso);
        }
      }
      _ant_proc = std::pair{cpu_proc, agora};
      r.cpu_app = cpu_app;
    }
  } catch (...) {
  }
  _ult = r;
  _t = agora;
  return r;
}

Medidor& MEDIDOR() {
  // Never destroyed: the snapshot may still ask while the program exits.
  static Medidor* m = new Medidor();
  return *m;
}

Leitura ler() { return MEDIDOR().ler(false); }

// ---- the program's processes

std::vector<std::uint32_t> arvore(std::uint32_t raiz, const Filhos& filhos) {
  std::vector<std::uint32_t> vistos;
  std::unordered_set<std::uint32_t> ja;
  std::vector<std::uint32_t> fila{raiz};
  for (std::size_t i = 0; i < fila.size() && vistos.size() < MAX_ARVORE; ++i) {
    const std::uint32_t p = fila[i];
    if (!ja.insert(p).second) continue;
    vistos.push_back(p);
    if (auto it = filhos.find(p); it != filhos.end()) fila.insert(fila.end(), it->second.begin(), it->second.end());
  }
  return vistos;
}

std::vector<std::uint32_t> arvores(const std::vector<std::uint32_t>& raizes, const Filhos& filhos) {
  std::vector<std::uint32_t> todos;
  std::unordered_set<std::uint32_t> ja;
  for (std::uint32_t r : raizes)
    for (std::uint32_t p : arvore(r, filhos))
      if (ja.insert(p).second) todos.push_back(p);
  if (todos.size() > MAX_PROCESSOS) todos.resize(MAX_PROCESSOS);
  return todos;
}

std::int64_t valor_ram(std::optional<std::int64_t> particular, std::optional<std::int64_t> conjunto) {
  if (particular.value_or(0) != 0) return *particular;
  return conjunto.value_or(0);
}

std::vector<std::uint32_t> pids_do_programa(
    std::uint32_t eu, std::string nome_eu,
    const std::optional<std::vector<plataforma::EntradaDeProcesso>>& instantaneo) {
  if (nome_eu.rfind("python", 0) == 0) nome_eu.clear();
  if (!instantaneo) return {eu};
  Filhos filhos;
  std::vector<std::uint32_t> raizes{eu};
  for (const auto& e : *instantaneo) {
    if (e.pid != e.pai) filhos[e.pai].push_back(e.pid);
    if (!nome_eu.empty() && e.pid != eu && nucleo::minusculas(e.exe) == nome_eu) raizes.push_back(e.pid);
  }
  return arvores(raizes, filhos);
}

std::vector<std::uint32_t> _win_pids_do_programa() {
  const std::string nome = nucleo::minusculas(nucleo::texto_do_caminho(plataforma::executavel_atual().filename()));
  return pids_do_programa(plataforma::id_deste_processo(), nome, plataforma::processos_do_computador());
}

std::optional<Par> somar_processos(const std::vector<std::uint32_t>& pids, const ContasDe& contas) {
  std::int64_t ram = 0, cpu = 0;
  bool algum = false;
  for (std::uint32_t pid : pids) {
    const std::optional<plataforma::ContasDeProcesso> c = contas(pid);
    if (!c) continue;
    if (c->memoria) {
      ram += valor_ram(static_cast<std::int64_t>(c->particular), static_cast<std::int64_t>(c->conjunto));
      algum = true;
    }
    if (c->tempo) cpu += static_cast<std::int64_t>(*c->tempo);
  }
  if (!algum) return std::nullopt;
  return Par{ram, cpu};
}

std::optional<Par> _win_memoria() {
  const auto m = plataforma::memoria_do_computador();
  if (!m) return std::nullopt;
  return Par{static_cast<std::int64_t>(m->total - m->disponivel), static_cast<std::int64_t>(m->total)};
}

std::optional<Par> _win_cpu_tempos() {
  const auto t = plataforma::tempos_do_computador();
  if (!t) return std::nullopt;
  // The kernel time already holds the idle time: the total is every processor's time once.
  return Par{static_cast<std::int64_t>(t->ocioso), static_cast<std::int64_t>(t->kernel + t->usuario)};
}

std::optional<Par> _win_processo() {
  std::vector<std::uint32_t> pids;
  try {
    pids = _win_pids_do_programa();
  } catch (...) {
    pids = {plataforma::id_deste_processo()};
  }
  return somar_processos(pids, plataforma::contas_do_processo);
}

// ---- the kernel's files

std::string ascii_substituido(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80)
      r.push_back(static_cast<char>(c));
    else
      r += "\xEF\xBF\xBD";
  }
  return r;
}

Par ler_meminfo(std::string_view texto) {
  // Read in place, one line at a time: the file has some fifty lines and only three are wanted,
  // yet every one is checked as before. Bytes past 0x7F become U+FFFD first, which is no blank.
  std::string substituido;
  std::string_view t = texto;
  if (std::any_of(texto.begin(), texto.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    substituido = ascii_substituido(texto);
    t = substituido;
  }
  const auto branco = [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && nucleo::eh_espaco(static_cast<char32_t>(c));
  };
  std::optional<std::int64_t> total_b, disponivel_b, livre_b;
  for (std::string_view linha : linhas_universais(t)) {
    const std::size_t dois = linha.find(':');
    const std::string_view chave = linha.substr(0, dois);
    std::string_view resto = dois == std::string_view::npos ? std::string_view() : linha.substr(dois + 1);
    std::size_t i = 0;
    while (i < resto.size() && branco(resto[i])) ++i;
    std::size_t j = i;
    while (j < resto.size() && !branco(resto[j])) ++j;
    if (i == j) throw ErroLeituraKernel("meminfo: linha sem número: '" + std::string(linha) + "'");
    const std::string_view palavra = resto.substr(i, j - i);
    // Plain digits (every line the kernel writes) are read here; anything else as text is read.
    std::int64_t kib = 0;
    if (palavra.size() <= 18 && std::all_of(palavra.begin(), palavra.end(), [](char c) { return c >= '0' && c <= '9'; }))
      for (char c : palavra) kib = kib * 10 + (c - '0');
    else
      kib = inteiro_do_kernel(std::string(palavra), "meminfo");
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(kib, std::int64_t{1024}, &bytes))
      throw ErroLeituraKernel("meminfo: número grande demais");
    if (chave == "MemTotal")
      total_b = bytes;
    else if (chave == "MemAvailable")
      disponivel_b = bytes;
    else if (chave == "MemFree")
      livre_b = bytes;
  }
  if (!total_b) throw ErroLeituraKernel("meminfo: sem MemTotal");
  const std::int64_t disponivel = disponivel_b ? *disponivel_b : livre_b.value_or(0);
  return Par{diferenca(*total_b, disponivel), *total_b};
}

Par ler_stat(std::string_view primeira_linha) {
  const auto palavras = nucleo::split(ascii_substituido(primeira_linha));
  std::vector<std::int64_t> n;
  for (std::size_t i = 1; i < palavras.size(); ++i) n.push_back(inteiro_do_kernel(palavras[i], "stat"));
  if (n.size() < 4) throw ErroLeituraKernel("stat: a primeira linha tem menos de quatro números");
  const std::int64_t ocioso = n.size() > 4 ? nucleo::somar_saturado(n[3], n[4]) : n[3];
  std::int64_t total = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(8, n.size()); ++i) total = nucleo::somar_saturado(total, n[i]);
  return Par{ocioso, total};
}

std::int64_t ler_statm(std::string_view texto) {
  for (unsigned char c : texto)
    if (c >= 0x80) throw ErroLeituraKernel("statm: byte fora do ASCII");
  const auto palavras = nucleo::split(texto);
  if (palavras.size() < 2) throw ErroLeituraKernel("statm: menos de duas palavras");
  return inteiro_do_kernel(palavras[1], "statm");
}

std::int64_t tempo_em_unidades(double usuario, double kernel) {
  const double u = (usuario + kernel) * 10000000.0;
  if (!std::isfinite(u) || std::fabs(u) >= 9.2e18) throw ErroLeituraKernel("tempo de processador fora do alcance");
  return static_cast<std::int64_t>(u);
}

std::optional<Par> _lin_memoria(const std::filesystem::path& raiz) {
  return ler_meminfo(nucleo::ler_bytes(raiz / "meminfo", MAX_ARQUIVO_KERNEL));
}

std::optional<Par> _lin_cpu_tempos(const std::filesystem::path& raiz) {
  return ler_stat(primeira_linha_do_arquivo(raiz / "stat"));
}

std::optional<Par> _lin_processo(const std::filesystem::path& raiz) {
  const std::int64_t paginas = ler_statm(nucleo::ler_bytes(raiz / "self" / "statm", MAX_ARQUIVO_KERNEL));
  const auto pagina = plataforma::tamanho_da_pagina();
  if (!pagina) throw ErroLeituraKernel("o sistema não disse o tamanho da página");
  std::int64_t bytes = 0;
  if (__builtin_mul_overflow(paginas, *pagina, &bytes)) throw ErroLeituraKernel("statm: número grande demais");
  const auto tempos = plataforma::tempos_deste_processo();
  if (!tempos) throw ErroLeituraKernel("o sistema não disse os tempos do processo");
  return Par{bytes, tempo_em_unidades(tempos->first, tempos->second)};
}

}  // namespace programa::medidor_sistema
