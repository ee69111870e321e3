// A run whose panel lists are all at their bound (150 events, 200 block events, 80 errors, 40
// console lines, a long queue and both celebration queues): what a watching panel's snapshot is
// built from on a busy live.
#pragma once
#include <memory>
#include <string>

#include "apoio/processo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/dados_live/foto_painel.hpp"
#include "principal/dados_live/quadro_erros.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/config_padrao.hpp"

namespace bench {

struct RodadaCheia {
  apoio::PastaTemporaria pasta;
  std::unique_ptr<principal::State> s;

  RodadaCheia() {
    using json = nlohmann::ordered_json;
    // The program's own folder, so that the catalogues load as in the program (a missing one is
    // tried again at every build); the data in a folder of this run.
    principal::definir_pastas(VANTIRO_BENCH_PASTA_PROGRAMA, pasta.caminho());
    auto cfg = std::make_shared<const json>(programa::DEFAULT_CONFIG());
    principal::GanchosState g;
    g.log = [](std::string_view) {};
    g.log_file = [](std::string_view) {};
    g.painel_evento = [](std::string_view, const json&) {};
    g.marcar_reset = [](double) {};
    g.nome_presente.ligar([](const std::string&) { return std::string(); });
    s = std::make_unique<principal::State>([cfg] { return cfg; }, std::make_shared<principal::leitura_chat::Dicionario>(),
                                           principal::CaminhosRegistros::na_pasta(pasta.caminho()), std::move(g));
    for (int i = 0; i < 50; ++i)
      s->queue.put_nowait(principal::PedidoBloco{"u" + std::to_string(i), "Viewer " + std::to_string(i), "stone"});
    for (int i = 0; i < 30; ++i) {
      s->comemoracoes.put_nowait(principal::Aviso{"presente", {}, json::array({"Ana", "Rosa", 3}), nullptr, 0.0});
      s->seguidores_q.put_nowait(principal::Aviso{"seguir", {}, json::array({"Bia"}), nullptr, 0.0});
    }
    for (int i = 0; i < 400; ++i) {
      principal::painel_evento("presente", i, json{{"nick", "Viewer ção " + std::to_string(i)}, {"gift", "Rosa"}, {"x", 1}});
      principal::painel_evento("bloco", std::nullopt, json{{"nick", "Viewer"}, {"bloco", "Pedra"}, {"ok", true}});
    }
    for (int i = 0; i < 150; ++i) principal::painel_erro("T" + std::to_string(i), "falhou um comando no Minecraft", nullptr);
    for (int i = 0; i < 120; ++i) principal::PN.console.push({1700000000.0, "uma linha do console " + std::to_string(i)});
  }
  // The queues as at rest once a live's requests and celebrations are done.
  void esvaziar_filas() {
    while (!s->queue.empty()) s->queue.get_nowait();
    while (!s->comemoracoes.vazia()) s->comemoracoes.get_nowait();
    while (!s->seguidores_q.vazia()) s->seguidores_q.get_nowait();
  }
};

}  // namespace bench
