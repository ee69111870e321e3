#include "principal/diagnostico/leitura.hpp"

#include <chrono>
#include <fstream>
#include <system_error>

namespace principal {

namespace fs = std::filesystem;

namespace {

std::ifstream abrir_regular(const fs::path& arquivo) {
  const fs::file_status st = fs::status(arquivo);
  if (!fs::exists(st))
    throw fs::filesystem_error("arquivo não encontrado", arquivo, std::make_error_code(std::errc::no_such_file_or_directory));
  if (!fs::is_regular_file(st))
    throw fs::filesystem_error("não é um arquivo comum", arquivo, std::make_error_code(std::errc::invalid_argument));
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) throw fs::filesystem_error("não consegui abrir", arquivo, std::make_error_code(std::errc::permission_denied));
  return f;
}

std::string ler_ate(std::ifstream& f, const fs::path& arquivo, std::size_t n) {
  std::string b(n, '\0');
  f.read(b.data(), static_cast<std::streamsize>(n));
  if (f.bad()) throw fs::filesystem_error("não consegui ler", arquivo, std::make_error_code(std::errc::io_error));
  b.resize(static_cast<std::size_t>(f.gcount()));
  return b;
}

}  // namespace

std::string ler_inicio(const fs::path& arquivo, std::size_t n) {
  std::ifstream f = abrir_regular(arquivo);
  return ler_ate(f, arquivo, n);
}

std::string ler_fim(const fs::path& arquivo, std::size_t n) {
  std::ifstream f = abrir_regular(arquivo);
  f.seekg(0, std::ios::end);
  const auto tam = static_cast<std::uintmax_t>(f.tellg());
  const std::uintmax_t de = tam > n ? tam - n : 0;
  f.seekg(static_cast<std::streamoff>(de));
  return ler_ate(f, arquivo, static_cast<std::size_t>(tam - de));
}

double mtime_segundos(const fs::path& arquivo) {
  const auto t = fs::last_write_time(arquivo);
  return std::chrono::duration<double>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
}

}  // namespace principal
