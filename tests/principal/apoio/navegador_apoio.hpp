// Runs a script of tests/navegador (headless Chromium driven by playwright-core) and hands back
// its output. The npm package is installed here the first time, under a lock, so the browser
// tests pass on a fresh clone; Debian's Chromium comes from scripts/dependencias.sh.
// VANTIRO_NAVEGADOR=0 skips them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace teste {

inline std::filesystem::path pasta_roteiros() { return std::filesystem::path(VANTIRO_FONTES) / "tests" / "navegador"; }

// Nothing when the browser is ready; otherwise why not (the caller skips or fails with it).
inline std::string preparar_navegador() {
  const char* pular = std::getenv("VANTIRO_NAVEGADOR");
  if (pular && std::string(pular) == "0") return "VANTIRO_NAVEGADOR=0";
  if (!std::filesystem::exists("/usr/bin/chromium")) return "falta o Chromium: rode scripts/dependencias.sh";
  const auto pasta = pasta_roteiros();
  if (!std::filesystem::exists(pasta / "node_modules" / "playwright-core")) {
    const std::string cmd = "cd '" + pasta.string() + "' && flock .instalando sh -c '[ -d node_modules/playwright-core ] || "
                            "npm ci --no-audit --no-fund --silent' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(pasta / "node_modules" / "playwright-core"))
      return "não consegui instalar o playwright-core (npm ci em tests/navegador)";
  }
  return "";
}

// `node <args>` in tests/navegador: (exit status, everything it printed).
inline std::pair<int, std::string> rodar_roteiro(const std::string& args) {
  std::string cmd = "cd '" + pasta_roteiros().string() + "' && node " + args + " 2>&1";
  std::string saida;
  int rc = -1;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) saida.append(b, n);
    rc = ::pclose(p);
  }
  return {rc, saida};
}

}  // namespace teste
