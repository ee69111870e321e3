#include "modulos/apoio_overlays.hpp"

#include "nucleo/falha.hpp"
#include "nucleo/sinal.hpp"
#include "nucleo/threads.hpp"

namespace modulos {

std::string endereco_overlay(const Contexto& ctx, std::string_view pagina) {
  const auto* f = ctx.servicos.achar<std::optional<int>()>("painel_porta");
  if (!f || !*f) return {};
  try {
    const std::optional<int> p = (*f)();
    if (p && *p != 0) return "http://127.0.0.1:" + std::to_string(*p) + "/overlay/" + std::string(pagina);
  } catch (...) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
  }
  return {};
}

std::optional<long long> mortes_do_programa(const Contexto& ctx) {
  const auto* f = ctx.servicos.achar<long long()>("mc_mortes");
  if (!f || !*f) return std::nullopt;
  try {
    const long long n = (*f)();
    if (n >= 0) return n;
  } catch (...) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
  }
  return std::nullopt;
}

FioPeriodico::FioPeriodico(std::string nome, double periodo, std::function<void()> passo, std::function<void()> falhou)
    : parar_(std::make_shared<nucleo::Sinal>()) {
  fio_ = nucleo::iniciar_thread(std::move(nome), [parar = parar_, periodo, passo = std::move(passo),
                                                  falhou = std::move(falhou)] {
    while (!parar->esperar(periodo)) {
      try {
        passo();
      } catch (...) {
        if (nucleo::falha_de_parada(std::current_exception())) throw;
        falhou();
      }
    }
  });
}

FioPeriodico::~FioPeriodico() {
  parar();
  if (fio_.joinable()) fio_.join();
}

void FioPeriodico::parar() { parar_->definir(); }

}  // namespace modulos
