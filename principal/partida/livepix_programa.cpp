#include "principal/partida/livepix_programa.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "modulos/registro.hpp"
#include "nucleo/json.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/canal_livepix.hpp"
#include "principal/livepix/estado_livepix.hpp"
#include "principal/livepix/painel_livepix.hpp"
#include "principal/livepix/vigia_livepix.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

#ifdef VANTIRO_REDE_TESTE
// A test build's fakes: {"ca": "<PEM file>", "portas": {"<host on LivePix's domain>": <port>}}; the
// hosts are reached on 127.0.0.1 only, and anything else in the text is ignored.
livepix::RedeLivePix rede_de_teste() {
  livepix::RedeLivePix r;
  const char* v = std::getenv("QZV_LIVEPIX_REDE");
  if (!v || !*v) return r;
  try {
    nlohmann::ordered_json j = nucleo::ler_json_limitado(v, nucleo::LimitesJson{65536, 4, 64});
    if (!j.is_object()) return r;
    if (auto ca = j.find("ca"); ca != j.end() && ca->is_string()) r.arquivo_ca = ca->get<std::string>();
    if (auto p = j.find("portas"); p != j.end() && p->is_object())
      for (auto it = p->begin(); it != p->end(); ++it)
        if (it->is_number_integer() && it->get<long long>() > 0 && it->get<long long>() < 65536 &&
            !livepix::lp_host("https://" + it.key() + "/").empty())
          r.portas[it.key()] = static_cast<unsigned short>(it->get<long long>());
  } catch (const std::exception&) {
  }
  return r;
}
#endif

}  // namespace

void ligar_livepix() {
  livepix::FontesLivePix& f = livepix::FONTES_LP();
#ifdef VANTIRO_REDE_TESTE
  f.rede = rede_de_teste();
#endif
  f.find_action.ligar([](const std::string& nome) -> livepix::AcaoLP {
    return estrada_do_programa().ao_vivo().ganchos().find_action(nome, std::nullopt);
  });
  f.run_action.ligar([](livepix::AcaoLP acao, std::string nick, std::string user, std::string gift) {
    return estrada_do_programa().ao_vivo().run_action(std::move(acao), std::move(nick), std::move(user),
                                                       std::move(gift));
  });
  f.emitir.ligar([](const std::string& evento, const livepix::JsonLP& dados) {
    modulos::Registro* r = MODS();
    if (!r) return false;
    r->ctx().emitir(evento, dados);
    return true;
  });
  f.state_do_painel.ligar([] { return PN.state.load(); });
  // The panel's routes: the save runs on the loop (the route hands it over), the voice link on
  // the request thread.
  livepix_salvar.ligar([](const JsonGancho& corpo) -> RespostaOpcional { return livepix::livepix_salvar(corpo); });
  livepix_voz_link.ligar([] { return livepix::livepix_voz_link(); });
}

void tarefas_livepix(std::vector<TarefaLonga>& t) {
  t.push_back({"vigia_livepix", [] { return livepix::vigia_livepix(estrada_do_programa().state()); }, true});
  t.push_back({"vigia_livepix_canal", [] { return livepix::vigia_livepix_canal(estrada_do_programa().state()); }, true});
}

}  // namespace principal
