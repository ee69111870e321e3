#include "principal/partida/tarefas_guardadas.hpp"

#include <utility>

namespace principal {

nucleo::awaitable<void> _apos_iniciar(nucleo::Evento* inicio, FuncaoTarefa fn) {
  if (inicio) co_await inicio->esperar();
  co_await fn();
}

nucleo::awaitable<void> Envoltorios::_tarefa_apos_iniciar(std::string nome, FuncaoTarefa fn) const {
  nucleo::Evento* inicio = inicio_;
  std::function<nucleo::awaitable<void>()> fabrica = [inicio, fn] {
    return _apos_iniciar(inicio, fn);
  };
  return nucleo::_guardado(std::move(nome), std::move(fabrica));
}

nucleo::awaitable<void> Envoltorios::_tarefa_desde_abertura(std::string nome,
                                                            FuncaoTarefa fn) const {
  return nucleo::_guardado(std::move(nome), std::move(fn));
}

nucleo::awaitable<void> auto_iniciar(AlvoAutoInicio alvo) {
  while (!alvo.iniciado()) {
    if (!alvo.nick_pendente() && !alvo.iniciando()) {
      co_await alvo.iniciar();
      if (alvo.iniciado()) co_return;
    }
    co_await nucleo::dormir(1.0);
  }
}

}  // namespace principal
