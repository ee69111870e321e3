// The self-test of the composition: the wiring built as the normal run builds it, nothing started,
// in a throw-away data folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "modulos/registro.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/versao.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/acoes/corpo_acao.hpp"
#include "principal/blocos/nomes_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/partes_prontas.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/console/comandos.hpp"
#include "principal/partida/autoteste.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "principal/partida/ligacoes_jogo.hpp"
#include "principal/partida/partida.hpp"
#include "principal/partida/mesa_programa.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/ponte_modulos.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/caixa_preta.hpp"

namespace principal {

std::vector<nucleo::EstadoGancho> ganchos_do_programa_desligados(const json& cfg) {
  // The services as the normal run makes them at its steps, alive while the list is taken.
  CFG().trocar(cfg);
  USO.definir_cfg(CFG().ler());
  PassosPartida passos = passos_do_programa();
  EstradaAoVivo& estrada = estrada_do_programa();
  auto mesa = mesa_da_partida();
  PartesModulos partes;
  partes.estado = &estrada.state();
  partes.ao_vivo = &estrada.ao_vivo();
  partes.palco = [] { return estrada_do_programa().palco(); };
  partes.avisos = &avisos_do_programa();
  auto contexto = contexto_modulos(partes);
  DependenciasInicio inicio = dependencias_inicio();
  std::vector<TarefaLonga> tarefas = passos.tarefas();
  (void)SERVICOS_ACAO();
  return nucleo::ganchos_desligados(PARTES_PRONTAS);
}

int autoteste_do_programa() {
  // A throw-away data folder: the self-test never touches the user's files.
  std::error_code ec;
  auto pasta = std::filesystem::temp_directory_path(ec);
  if (ec) pasta = DADOS_DIR;
  pasta /= "vantiro-autoteste-" + std::to_string(std::random_device{}()) +
            std::to_string(static_cast<long long>(nucleo::relogio().monotonico() * 1e6));
  std::filesystem::create_directories(pasta, ec);
  // Every piece that writes into the data folder follows it: the folders, the block lists'
  // folders (blocos_aceitos.txt) and the black box.
  definir_pastas(BASE_DIR, pasta);
  definir_pastas_blocos({BASE_DIR, pasta});
  criar_caixa_preta();
  ligar_jogo_java();
  PecasAutoteste pecas = pecas_autoteste();
  pecas.pedra = [](const json& cfg) -> std::optional<std::string> {
    std::shared_ptr<const leitura_chat::Dicionario> tabelas;
    dicionario_da_partida(cfg, &tabelas);
    auto foto = std::make_shared<const json>(cfg);
    State s([foto] { return foto; }, tabelas, CaminhosRegistros::na_pasta(DADOS_DIR), ganchos_do_estado());
    return s.resolver_bloco("pedra");
  };
  pecas.ganchos = [](const json& cfg) {
    std::vector<std::string> nomes;
    for (const auto& g : ganchos_do_programa_desligados(cfg))
      nomes.push_back(g.nome + " (" + g.parte + ")");
    return nomes;
  };
  // The modules on a context of their own that reaches nothing of the program: no network port
  // (the Bedrock port stays closed), no diary, settings kept in memory.
  auto registro = std::make_shared<std::shared_ptr<modulos::Registro>>();
  pecas.modulos = [registro](const json& cfg, const std::filesystem::path& base, const std::filesystem::path& dados) {
    auto store = std::make_shared<nucleo::Configuracao>(cfg);
    store->alterar([](json& c) { c["bedrock_ligado"] = false; });
    modulos::Contexto::Ligacoes l;
    l.cfg = [store] { return store->ler(); };
    l.alterar_cfg = [store](const std::function<void(json&)>& e) { store->alterar(e); };
    l.salvar_config = [] {};
    l.base = base;
    l.dados = dados;
    l.versao = nucleo::versao_programa();
    l.log = [](std::string_view) {};
    l.diario = [](std::string_view, std::string_view, bool) {};
    l.ao_vivo = [] { return false; };
    l.reiniciar = [](std::string, std::optional<std::vector<std::string>>) -> modulos::CorpoTarefa { co_return; };
    l.spawn = [](modulos::CorpoTarefa) {};
    *registro = std::make_shared<modulos::Registro>(std::make_shared<modulos::Contexto>(std::move(l)));
    (*registro)->carregar();
    std::vector<ItemModulo> itens;
    for (const auto& e : (*registro)->itens()) itens.push_back({e.info.id, e.ativo, e.erro});
    return itens;
  };
  pecas.estado_painel = [registro] {
    if (*registro) (*registro)->estado_painel();
  };
  int r = autoteste(BASE_DIR, pasta, pecas);
  std::filesystem::remove_all(pasta, ec);
  return r;
}

}  // namespace principal
