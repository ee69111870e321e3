// Outside text the PC probes read: a memory file of any bytes, tasklist's output, the kernel's
// meminfo/stat/statm, and names, registry texts and version blocks for the version readers. Each
// reader answers its value or its own clean refusal; versions are never past 20 characters.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/pc/medidor_sistema.hpp"
#include "programa/pc/programas_pc.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = programa::programas_pc;
namespace ms = programa::medidor_sistema;

const fs::path& pasta() {
  static const fs::path p = [] {
    fs::path d = fs::temp_directory_path() / ("vantiro-fuzz-pc-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return p;
}

void versao_curta(const std::string& v) {
  if (nucleo::tamanho(v) > 20 || !nucleo::utf8_valido(v)) std::abort();
}

void memoria(std::string_view bytes) {
  const fs::path arq = pasta() / "programas_pc.json";
  std::ofstream(arq, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const nlohmann::ordered_json m = pp::_ler_memoria(arq.string());
  if (!m.is_object()) std::abort();
  // Remembered folders are only looked at; the scan time is a number or a clean "none".
  for (const auto& [id, exe] : pp::_lembrados(m))
    if (!pp::programa_de(id) || exe.empty()) std::abort();
  (void)pp::_ts_varredura(m);
  // What a search writes back reads back the same.
  nlohmann::ordered_json novo{{"pastas", nlohmann::ordered_json::object()}, {"ts_varredura", 0}};
  if (auto p = m.find("pastas"); p != m.end() && p->is_object())
    for (const auto& prog : pp::PROGRAMAS())
      if (auto it = p->find(prog.id); it != p->end() && it->is_string())
        novo["pastas"][prog.id] = nucleo::utf8_substituir(it->get<std::string>());
  if (auto t = pp::_ts_varredura(m); t && std::isfinite(*t)) novo["ts_varredura"] = *t;
  pp::_gravar_memoria(arq.string(), novo);
  if (pp::_ler_memoria(arq.string()) != novo) std::abort();
}

void tasklist(std::string_view bytes) {
  for (const auto& [nome, caminho] : pp::ler_tasklist(bytes, [](std::int64_t pid) { return std::to_string(pid); })) {
    bool aceito = false;
    for (const auto& prog : pp::PROGRAMAS()) aceito = aceito || prog.exe(nome);
    if (!aceito || !nucleo::utf8_valido(nome)) std::abort();
    (void)caminho;
  }
}

void kernel(std::string_view bytes) {
  try {
    (void)ms::ler_meminfo(bytes);
  } catch (const ms::ErroLeituraKernel&) {
  }
  try {
    (void)ms::ler_stat(bytes.substr(0, bytes.find('\n')));
  } catch (const ms::ErroLeituraKernel&) {
  }
  try {
    (void)ms::ler_statm(bytes);
  } catch (const ms::ErroLeituraKernel&) {
  }
}

void versoes(std::string_view bytes) {
  versao_curta(pp::_limpar_versao(bytes));
  versao_curta(pp::versao_do_nome(bytes));
  (void)pp::pasta_do_icone(bytes);
  std::vector<std::uint32_t> palavras(bytes.size() / 4);
  if (!palavras.empty()) std::memcpy(palavras.data(), bytes.data(), palavras.size() * 4);
  versao_curta(pp::versao_do_bloco(palavras));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(dados) + 1, n - 1);
  switch (dados[0] % 4) {
    case 0:
      memoria(bytes);
      break;
    case 1:
      tasklist(bytes);
      break;
    case 2:
      kernel(bytes);
      break;
    default:
      versoes(bytes);
  }
  return 0;
}
