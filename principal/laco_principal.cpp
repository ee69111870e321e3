#include "principal/laco_principal.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "plataforma/processos.hpp"
#include "plataforma/sinais.hpp"
#include "principal/compartilhado.hpp"
#include "principal/config.hpp"
#include "principal/despacho.hpp"
#include "principal/diario.hpp"
#include "principal/diario_resumo.hpp"
#include "principal/nick.hpp"
#include "principal/partida.hpp"

namespace principal {

namespace asio = boost::asio;

namespace {
std::atomic<bool> registrado{false};

void ao_evento_console(int evento) {
  const char* motivo = evento == plataforma::EVENTO_JANELA_FECHADA ? "a janela foi fechada (X)"
                       : evento == plataforma::EVENTO_LOGOFF       ? "logoff do Windows"
                                                                   : "o Windows foi desligado";
  _FIM.definir(motivo);
  diario_final();
  std::fflush(nullptr);
  std::_Exit(0);
}
}  // namespace

bool fim_registrado() { return registrado.load(); }

void registrar_fim() {
  plataforma::ao_evento_de_console(ao_evento_console);
  registrado = true;
}

asio::awaitable<void> main_programa() {
  registrar_fim();
  nlohmann::ordered_json cfg;
  bool criado = false;
  try {
    std::tie(cfg, criado) = load_config();
  } catch (const std::exception& e) {
    std::cout << "O config.json está com erro de formato (" << e.what()
              << ").\nApague o config.json e rode de novo: ele será recriado." << std::endl;
    co_return;
  }
  if (nick_faltando(cfg, criado)) {
    std::string modo = cfg.value("painel_modo", std::string());
    for (auto& c : modo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool perguntou = false;
    if (modo == "desligado" && plataforma::entrada_interativa())
      perguntou = ask_player_name(cfg, std::cin, std::cout, save_config);
    if (!perguntou) {
      SETUP.definir_nick(true);
      std::string sugestao;
      try {
        if (sugestao_do_jogo) sugestao = sugestao_do_jogo(cfg);
      } catch (...) {
      }
      SETUP.definir_sugestao(sugestao);
      cfg["jogador"] = "SEU_NICK_AQUI";
      diario("PRIMEIRA-CONFIG", "nick do jogador ainda não informado: o painel vai perguntar");
      log("Primeira vez: informe seu nick do Minecraft no painel.");
    }
  }
  log("PARADO. Abra o painel e clique em INICIAR (ou digite: iniciar). Nada é conectado antes disso.");
  asio::steady_timer espera(co_await asio::this_coro::executor);
  for (;;) {
    espera.expires_after(std::chrono::hours(24));
    co_await espera.async_wait(asio::use_awaitable);
  }
}

int rodar_main_no_laco() {
  asio::io_context io;
  asio::cancellation_signal cancelar;
  bool interrompido = false;
  std::exception_ptr falha;
  asio::signal_set sinais(io, SIGINT);
  sinais.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    interrompido = true;
    cancelar.emit(asio::cancellation_type::terminal);
  });
  asio::co_spawn(io, main_programa(),
                 asio::bind_cancellation_slot(cancelar.slot(), [&](std::exception_ptr e) {
                   falha = e;
                   sinais.cancel();
                 }));
  io.run();
  if (interrompido) throw Interrompido{};
  if (falha) std::rethrow_exception(falha);
  return 0;
}

}  // namespace principal
