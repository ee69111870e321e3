/*
 * Feeds the diary from two sources: lines printed on the standard streams and failures that
 * reached no other handler. instalar_ganchos puts a CopiaDeLinhas in front of each stream and
 * plugs the failure hooks, which end in the exception writers at the bottom. Those writers
 * describe the exception being handled, so they must run while it is still current.
 */
#include "principal/diario/ganchos.hpp"

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "nucleo/guarda.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/threads.hpp"
#include "nucleo/gancho.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/partes_prontas.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/segundos.hpp"
#include "principal/comum/relato_falha.hpp"

namespace principal {

namespace {

std::atomic<bool> instalados{false};

}  // namespace

int CopiaDeLinhas::overflow(int c) {
  // An end-of-file value carries no character to write, and not_eof reports that as success. Other
  // characters take the xsputn route, so the line copying exists in one place.
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  char ch = static_cast<char>(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CopiaDeLinhas::xsputn(const char* s, std::streamsize n) {
  // The wrapped stream is served first, and its count is the answer, whatever happens to the copy.
  std::streamsize r = destino_->sputn(s, n);
  // One flag per thread serves both wrapped streams, so a diary write started by standard output
  // may print to standard error without being copied again.
  thread_local bool dentro = false;  // a diary line that prints must not come back here
  if (tl_off() || dentro) return r;
  std::vector<std::string> linhas;
  {
    std::lock_guard lk(m_);
    buf_.append(s, static_cast<std::size_t>(n));
    // Text after the last line break waits for a later write: "ab\ncd" yields "ab" now and keeps
    // "cd".
    for (auto p = buf_.find('\n'); p != std::string::npos; p = buf_.find('\n')) {
      std::string linha = buf_.substr(0, p);
      buf_.erase(0, p + 1);
      while (!linha.empty() && linha.back() == '\r') linha.pop_back();
      if (linha.find_first_not_of(" \t\f\v\r") != std::string::npos) linhas.push_back(std::move(linha));
    }
  }
  // The lines are delivered after the lock is released, so slow diary work does not hold up other
  // threads that print. Each line has its own try, so a failure skips that line's remaining steps
  // and the flag is still cleared.
  dentro = true;
  for (auto& l : linhas) {
    try {
      PN.console.push({segundos::agora(), l});
      CapturaConsole::linha(l);
      diario(tag_, l, flag_);
    } catch (...) {
    }
  }
  dentro = false;
  return r;
}

int CopiaDeLinhas::sync() { return destino_->pubsync(); }

bool ganchos_instalados() { return instalados.load(); }

void instalar_ganchos() {
  if (instalados.exchange(true)) return;
  try {
    // Never destroyed: the standard streams flush through them until the process is gone.
    auto* saida = new CopiaDeLinhas(std::cout.rdbuf(), "CONSOLE", false);
    auto* erros = new CopiaDeLinhas(std::cerr.rdbuf(), "STDERR", true);
    std::cout.rdbuf(saida);
    std::cerr.rdbuf(erros);
  } catch (...) {
  }
  ligar_relatos_de_falha();
}

void ligar_relatos_de_falha() {
  nucleo::relato_thread.ligar([](std::string_view) {
    const std::string& nome = nucleo::nome_da_thread();
    excecao_de_thread(nome.empty() ? std::string_view("?") : std::string_view(nome));
  });
  nucleo::relato_tarefa.ligar([](std::string_view onde) {
    excecao_do_loop("Task exception was never retrieved (" + std::string(onde) + ")");
  });
  nucleo::relato_guarda.ligar([](std::string_view onde) { diario_excecao(onde); });
}

void aviso_de_gancho(std::string_view nome, std::string_view parte) {
  const std::string qual = std::string(nome) + " (" + std::string(parte) + ")";
  if (parte_pronta(parte))
    diario("GANCHO", "gancho não ligado: " + qual + ". Essa parte do programa ficou desconectada.", true);
  else
    diario("GANCHO", "gancho não ligado: " + qual + ": essa parte ainda não existe nesta versão.");
}

void registrar_queda_do_programa() {
  auto e = std::current_exception();
  // An exit request is an intended end, so the reason already held in _FIM is kept.
  if (nucleo::e_pedido_saida(e)) return;
  _FIM.definir("ERRO FATAL DO PROGRAMA (ele parou sozinho)");
  if (!instalados.load()) return;
  try {
    diario("CRASH-PROGRAMA", "o PROGRAMA parou por um erro:\n" + relato_da_falha(), true, std::nullopt, 20000);
  } catch (...) {
  }
}

void excecao_do_loop(std::string_view mensagem) {
  diario("EXCECAO", "erro interno: " + std::string(mensagem) + " " + representacao_da_falha() + "\n" + relato_da_falha(),
         true, std::nullopt, 20000);
}

void excecao_de_thread(std::string_view nome) {
  diario("EXCECAO", "erro numa thread (" + std::string(nome) + "):\n" + relato_da_falha(), true, std::nullopt, 20000);
}

}  // namespace principal
