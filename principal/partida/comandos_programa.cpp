// The dispatcher's table as the program fills it: the live router's test words, the block
// dictionary's rebuild; what is not in the program yet stays empty (its words are not offered).
#include <utility>

#include "principal/acoes/acoes.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/console/comandos.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/blocos/recarga_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/livepix/painel_livepix.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/servidor_celular.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

std::shared_ptr<MesaComandos> mesa_do_programa(State& state, nucleo::Configuracao& config,
                                               AoVivo* ao_vivo) {
  auto m = std::make_shared<MesaComandos>(state, config);
  State* st = &state;
  m->recarregar_dicionario = [st](const nlohmann::ordered_json& cfg) {
    recarregar_dicionario(cfg, [st](std::shared_ptr<const Dicionario> d) {
      st->trocar_dicionario(dicionario_de_leitura(*d));
    });
  };
  if (ao_vivo) {
    m->simular_seguidor = [ao_vivo](std::string nome) { ao_vivo->simular_seguidor(std::move(nome)); };
    m->handle_message = [ao_vivo](const std::string& raw) { ao_vivo->handle_message(raw); };
    m->refazer_evento = [ao_vivo](long long pid) { ao_vivo->refazer_evento(pid); };
    m->run_action = [ao_vivo](std::shared_ptr<const Acao> acao, std::string nick, std::string user,
                              std::string gift) {
      return ao_vivo->run_action(std::move(acao), std::move(nick), std::move(user),
                                 std::move(gift));
    };
  }
  m->cmd_livepix = [st](const std::vector<std::string>& args) { livepix::cmd_livepix(*st, args); };
  // The console word "painel": the PC panel's address, and the window opener.
  m->painel_url = [] { return *PN.url.load(); };
  m->painel_abrir = [](std::string modo) { painel_abrir(modo); };
  m->cmd_celular = [](const std::vector<std::string>& args) { cmd_celular(args); };
  return m;
}

}  // namespace principal
