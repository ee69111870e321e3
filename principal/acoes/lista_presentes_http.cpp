// The gift list fetched through the program's HTTP client, failures named for the panel.
#include <algorithm>
#include <string>

#include "plataforma/http_cliente.hpp"
#include "principal/acoes/catalogo_presentes.hpp"

namespace principal {

BuscarLista buscar_lista_http() {
  return [](const PedidoLista& p) -> std::string {
    plataforma::PedidoHttp h;
    h.url = p.url;
    h.cabecalhos = p.cabecalhos;
    h.tempo_conexao = std::min<std::chrono::milliseconds>(p.limite, std::chrono::seconds(15));
    h.tempo_sem_dados = p.limite;
    h.tempo_total = p.limite;
    h.limite_corpo = p.max_bytes;
    plataforma::RespostaHttp r;
    try {
      r = plataforma::http_executar(h);
    } catch (const plataforma::ErroHttp& e) {
      switch (e.tipo()) {
        case plataforma::ErroHttp::Tipo::tempo:
          throw FalhaDownload("tempo esgotado", e.what());
        case plataforma::ErroHttp::Tipo::limite:
          throw FalhaDownload("resposta grande demais", e.what());
        default:
          throw FalhaDownload("sem conex\xC3\xA3o", e.what());
      }
    }
    if (!r.sucesso())
      throw FalhaDownload("status HTTP " + std::to_string(r.status), "status " + std::to_string(r.status));
    return r.corpo;
  };
}

}  // namespace principal
