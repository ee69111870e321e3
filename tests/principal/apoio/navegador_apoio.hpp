// Runs a script of tests/navegador (headless Chromium driven by playwright-core) and hands back
// its output. The npm package is installed here the first time, under a lock, so the browser
// tests pass on a fresh clone; Debian's Chromium comes from scripts/dependencias.sh.
// VANTIRO_NAVEGADOR=0 skips them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

#include "apoio/processo.hpp"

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

// What node and the browser it drives get: only the environment a started program gets
// (apoio::Processo) and the test machine's home: an OPENSSL_CONF, a proxy or a display of whoever
// runs the tests never reaches them.
inline apoio::Processo::Opcoes opcoes_do_roteiro() {
  apoio::Processo::Opcoes o;
  o.ambiente["HOME"] = apoio::maquina_do_teste().casa().string();
  // What the browser leaves behind (its profile copies, the sound library's runtime folder) goes
  // to a folder of this test process, removed when it ends, not to the machine's /tmp. The sound
  // library takes a runtime folder only when it is the user's alone.
  static const apoio::PastaTemporaria restos;
  static const bool so_do_usuario = [] {
    std::error_code ec;
    std::filesystem::permissions(restos.caminho(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    return !ec;
  }();
  (void)so_do_usuario;
  o.ambiente["XDG_RUNTIME_DIR"] = restos.caminho().string();
  // The browser puts its lock socket in the temporary folder, and a socket's path holds 107 bytes:
  // under one too deep for "<pasta>/org.chromium.Chromium.XXXXXX/SingletonSocket" it gets the
  // system's own.
  o.ambiente["TMPDIR"] = restos.caminho().string().size() > 60 ? std::string("/tmp") : restos.caminho().string();
  return o;
}

// The lines of a script's output that tell a failed check, ahead of the whole output in a test's
// message: a long walk's log may be read cut.
inline std::string falhas_do_roteiro(const std::string& saida) {
  std::string falhas;
  for (std::size_t i = 0; i < saida.size();) {
    const std::size_t fim = std::min(saida.find('\n', i), saida.size());
    if (saida.compare(i, 5, "FALHA") == 0) falhas.append(saida, i, fim - i).push_back('\n');
    i = fim + 1;
  }
  return falhas.empty() ? falhas : "-- as conferências que falharam:\n" + falhas + "-- a saída inteira:\n";
}

// `node <args>` in tests/navegador: (exit status, everything it printed).
inline std::pair<int, std::string> rodar_roteiro(const std::string& args) {
  apoio::Processo::Opcoes o = opcoes_do_roteiro();
  o.argumentos = {"-c", "cd '" + pasta_roteiros().string() + "' && exec '" + apoio::node_da_maquina() + "' " + args + " 2>&1"};
  apoio::Processo p("/bin/sh", std::move(o));
  p.fechar_entrada();
  // Far beyond what a script takes on a loaded machine; a script stuck for good is ended here
  // rather than left behind the test.
  const auto rc = p.esperar(std::chrono::minutes(10));
  return {rc ? *rc : -1, p.saida() + (rc ? "" : "\n(o roteiro não terminou em 10 minutos)")};
}

}  // namespace teste
