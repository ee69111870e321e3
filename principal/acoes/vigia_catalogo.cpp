// Refresh and upkeep of the gift catalog, on the loop; downloads and saves on the worker pool.
#include "principal/acoes/vigia_catalogo.hpp"

#include <exception>

#include "nucleo/pool.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

constexpr double TIQUE_S = 30.0;
constexpr double ESPERA_LONGA_S = 3600.0;
constexpr double ESPERA_CURTA_S = 600.0;

nucleo::awaitable<void> salvar_se_sujo(Catalogo& cat) {
  if (!cat.foto()->sujo) co_return;
  auto salvar = [&cat] { cat.catalogo_salvar(); };
  co_await nucleo::in_pool(std::move(salvar));
}

void registrar_falha(Catalogo& cat, const std::string& texto) {
  cat.definir_estado(cat.foto()->itens->vazia() ? "erro" : "ok", texto);
}

}  // namespace

nucleo::awaitable<bool> catalogo_atualizar(Catalogo& cat, nucleo::Configuracao::Foto cfg,
                                           bool forcar, OpcoesDownload op) {
  auto foto = cat.foto();
  if (!forcar && !foto->itens->vazia() && cat.agora() - foto->t < CAT_VALIDADE_S) co_return true;
  if (foto->itens->vazia()) cat.definir_estado("baixando");

  auto baixar = [&cat, cfg, op] { return cat.catalogo_baixar(*cfg, op); };
  std::pair<bool, std::string> r;
  std::exception_ptr falha;
  try {
    r = co_await nucleo::in_pool(std::move(baixar));
  } catch (...) {
    falha = std::current_exception();
  }
  if (falha) {
    // A download that broke must not leave the panel showing "baixando" for ever.
    if (!nucleo::e_cancelamento(falha)) {
      try {
        std::rethrow_exception(falha);
      } catch (const std::exception& e) {
        diario("PRESENTES", std::string("catálogo de presentes: a atualização falhou (") + e.what() + ")");
        registrar_falha(cat, motivo_da_falha(falha));
      } catch (...) {
        registrar_falha(cat, "erro desconhecido");
      }
    } else if (cat.foto()->estado == "baixando") {
      registrar_falha(cat, "");
    }
    cat.tentativa_acabou(false);
    std::rethrow_exception(falha);
  }

  if (r.first) {
    log("Cat\xC3\xA1logo de presentes: " + r.second +
        " (nome em portugu\xC3\xAAs, ingl\xC3\xAAs e espanhol, moedas e \xC3\xAD" "cone).");
  } else {
    registrar_falha(cat, r.second);
    diario("PRESENTES", "cat\xC3\xA1logo de presentes: " + r.second, true, false);
  }
  cat.tentativa_acabou(r.first);
  co_return r.first;
}

nucleo::awaitable<void> vigia_catalogo(Catalogo& cat, const nucleo::Configuracao& cfg,
                                       OpcoesDownload op) {
  cat.catalogo_carregar();
  while (true) {
    bool ok = false;
    try {
      ok = co_await catalogo_atualizar(cat, cfg.ler(), false, op);
      co_await salvar_se_sujo(cat);
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      diario_excecao("cat\xC3\xA1logo de presentes");
      ok = false;
    }
    double espera = (ok || !cat.foto()->itens->vazia()) ? ESPERA_LONGA_S : ESPERA_CURTA_S;
    for (int k = 0; k < static_cast<int>(espera / TIQUE_S); ++k) {
      co_await nucleo::dormir(TIQUE_S);
      co_await salvar_se_sujo(cat);
    }
  }
}

}  // namespace principal
