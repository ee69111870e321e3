#include "principal/partida/ferramentas_programa.hpp"

#include <memory>
#include <mutex>
#include <set>

#include "nucleo/laco.hpp"
#include "nucleo/threads.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/ganchos_acoes_editor.hpp"
#include "principal/atalhos/atalhos.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/listas_painel.hpp"
#include "principal/diario/diario.hpp"
#include "modulos/flutuante/flutuante.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/rodada/state.hpp"
#include "programa/atalhos/atalhos.hpp"
#include "programa/atalhos/registrador.hpp"
#include "programa/dados/acoes_padrao.hpp"
#include "programa/janelas/janela_win.hpp"
#include "programa/modos/comandos/assistente_acoes.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

// `ATALHOS`: made once at start-up with the press callback, never destroyed (its worker may still
// be inside a press while the process ends).
struct RegistradorDaPartida {
  std::mutex m;
  programa::atalhos::Registrador* r = nullptr;
};
RegistradorDaPartida& ATALHOS() {
  static auto* a = new RegistradorDaPartida;
  return *a;
}
programa::atalhos::Registrador* registrador() {
  std::lock_guard lk(ATALHOS().m);
  return ATALHOS().r;
}

// The floating chat's window control is the program's Windows integration (off Windows it
// answers that there is no window system, and the chat takes its browser road).
class JanelaDoFlutuante final : public modulos::flutuante::JanelaControle {
 public:
  bool e_windows() const override { return w().e_windows(); }
  std::optional<bool> janela_existe(std::string_view alvo) override { return w().janela_existe(alvo); }
  std::pair<bool, std::string> fechar_janela(std::string_view alvo) override { return par(w().fechar_janela(alvo)); }
  std::pair<bool, std::string> posicionar(int x, int y, int l, int a, std::string_view alvo) override {
    // The chat's settings hold the page's pixels, as the glass window itself reads them.
    return par(w().posicionar(x, y, l, a, alvo, true));
  }
  std::pair<bool, std::string> fixar_painel(bool sim, std::string_view alvo) override {
    return par(w().fixar_painel(sim, alvo));
  }
  std::pair<bool, std::string> definir_opacidade(int pct, std::string_view alvo) override {
    return par(w().definir_opacidade(pct, alvo));
  }
  std::pair<bool, std::string> atravessar(bool sim, std::string_view alvo) override {
    return par(w().atravessar(sim, alvo));
  }
  bool atalho_ctrl_alt_c() override { return w().atalho_ctrl_alt_c(); }

 private:
  static programa::janela_win::JanelaWin& w() { return programa::janela_win::do_sistema(); }
  static std::pair<bool, std::string> par(const programa::janela_win::ResultadoJanela& r) { return {r.ok, r.erro}; }
};

// What a hotkey press and the panel's hotkey save use of the run.
DependenciasAtalhos dependencias_atalhos() {
  DependenciasAtalhos d;
  // `paused` belongs to the loop: a press on the registrar's thread asks it there.
  d.pausado = []() -> std::optional<bool> {
    State* s = estado_da_partida();
    if (!s) return std::nullopt;
    try {
      return nucleo::no_loop([s] { return s->paused; }, 8.0);
    } catch (...) {
      return std::nullopt;
    }
  };
  d.executar = [](std::string cmd) {
    // A hotkey only starts the line: its thread must be free for the next key.
    ResultadoComando r = painel_executar(std::move(cmd), false);
    return std::pair<bool, std::string>{r.ok, r.erro};
  };
  d.diario = [](std::string_view tag, std::string_view t) { diario(tag, t); };
  d.acoes = [] { return _painel_acoes(acoes_arquivo(*CFG().ler(), ACOES_PATH, ACOES_BEDROCK_PATH)); };
  d.guardar = [](const json& lista) {
    CFG().alterar([&lista](json& c) { c["atalhos"] = lista; });
    save_config(*CFG().ler());
  };
  return d;
}

}  // namespace

void ligar_ferramentas() {
  modulos::flutuante::janela_do_flutuante.ligar(
      []() -> std::shared_ptr<modulos::flutuante::JanelaControle> { return std::make_shared<JanelaDoFlutuante>(); });
  atalho_comando.ligar([](const json& a, bool pausado) { return programa::atalhos::comando(a, pausado); });
  atalhos_limpar_lista.ligar([](const json& lista, const std::optional<std::vector<std::string>>& nomes) {
    std::optional<std::set<std::string>> conjunto;
    if (nomes) conjunto.emplace(nomes->begin(), nomes->end());
    return programa::atalhos::limpar_lista(lista, conjunto);
  });
  atalhos_iniciar.ligar([](std::function<void(const json&)> ao_apertar) {
    std::lock_guard lk(ATALHOS().m);
    if (!ATALHOS().r) ATALHOS().r = new programa::atalhos::Registrador(std::move(ao_apertar));
  });
  atalhos_trocar.ligar([](const json& lista) {
    if (auto* r = registrador()) r->trocar(lista);
  });
  // The panel's hotkey save.
  painel_atalhos_salvar.ligar([](const JsonGancho& lista) -> RespostaOpcional {
    return atalhos_salvar(lista, dependencias_atalhos());
  });
  acoes_padrao.ligar([] { return std::string(programa::acoes_padrao::ACOES_PADRAO()); });
  assistente_montar.ligar([](const std::string& texto, bool avisar) -> RespostaOpcional {
    return programa::assistente_acoes::montar(texto, avisar);
  });
}

void iniciar_atalhos() {
  atalhos_iniciar([](const json& a) { _atalho_apertado(a, dependencias_atalhos()); });
}

void entregar_atalhos_guardados(const json& cfg) {
  try {
    json guardado = cfg.is_object() && cfg.contains("atalhos") ? cfg["atalhos"] : json::array();
    json lista = programa::atalhos::limpar_lista(guardado);
    nucleo::iniciar_thread("atalhos-partida", [lista = std::move(lista)] {
      if (auto* r = registrador()) r->trocar(lista);
    }).detach();
  } catch (...) {
    diario_excecao("atalhos");
  }
}

json atalhos_estado_atual() {
  auto* r = registrador();
  return r ? r->estado() : json::object();
}

}  // namespace principal
