#include "pares/jogo_pasta.hpp"

#include <chrono>
#include <fstream>

namespace pares {

namespace fs = std::filesystem;

namespace {

void gravar(const fs::path& p, std::string_view texto, std::ios::openmode modo) {
  std::ofstream f(p, std::ios::binary | modo);
  f.write(texto.data(), static_cast<std::streamsize>(texto.size()));
}

}  // namespace

JogoPasta::JogoPasta() {
  fs::create_directories(raiz() / "logs");
  fs::create_directories(raiz() / "crash-reports");
  fs::create_directories(raiz() / "mods");
  gravar(log(), "", std::ios::trunc);
}

void JogoPasta::anexar(std::string_view bytes) { gravar(log(), bytes, std::ios::app); }

void JogoPasta::linhas(const std::vector<std::string>& ls, bool crlf) {
  std::string b;
  for (const auto& l : ls) b += l + (crlf ? "\r\n" : "\n");
  anexar(b);
}

void JogoPasta::truncar(std::string_view texto) {
  // Opened for writing without a new file: the same identity, a shorter content.
  gravar(log(), texto, std::ios::out | std::ios::trunc);
}

void JogoPasta::recriar(std::string_view texto) {
  const fs::path novo = log().string() + ".novo";
  gravar(novo, texto, std::ios::trunc);
  fs::rename(novo, log());
}

fs::path JogoPasta::crash(const std::string& nome, std::string_view texto, std::optional<double> mtime) {
  const fs::path p = raiz() / "crash-reports" / nome;
  gravar(p, texto, std::ios::trunc);
  if (mtime) datar(p, *mtime);
  return p;
}

fs::path JogoPasta::hs_err(long pid, std::string_view texto, std::optional<double> mtime) {
  const fs::path p = raiz() / ("hs_err_pid" + std::to_string(pid) + ".log");
  gravar(p, texto, std::ios::trunc);
  if (mtime) datar(p, *mtime);
  return p;
}

std::string JogoPasta::relatorio_crash(const std::string& quando, const std::string& descricao,
                                       const std::string& bloco) {
  return "---- Minecraft Crash Report ----\n"
         "// Why did you do that?\n"
         "\n"
         "Time: " + quando + "\n"
         "Description: " + descricao + "\n"
         "\n"
         "java.lang.NullPointerException: x\n"
         "\tat net.minecraft.class_2614.method_11015(class_2614.java:100)\n"
         "\n"
         "-- Block entity being ticked --\n"
         "Details:\n"
         "\tName: " + bloco + " // net.minecraft.class_2614\n"
         "\tBlock: Block{" + bloco + "}[enabled=true]\n";
}

void JogoPasta::opcoes(std::string_view texto) { gravar(raiz() / "options.txt", texto, std::ios::trunc); }

fs::path JogoPasta::mod(const std::string& nome, std::string_view bytes) {
  const fs::path p = raiz() / "mods" / nome;
  gravar(p, bytes, std::ios::trunc);
  return p;
}

void JogoPasta::datar(const fs::path& p, double mtime) {
  const auto sys = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(mtime)));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

}  // namespace pares
