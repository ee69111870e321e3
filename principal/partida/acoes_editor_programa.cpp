#include "principal/partida/acoes_editor_programa.hpp"

#include "nucleo/laco.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/catalogo_acoes.hpp"
#include "principal/acoes_editor/copias_acoes.hpp"
#include "principal/acoes_editor/edicao_acoes.hpp"
#include "principal/acoes_editor/editor_acoes.hpp"
#include "principal/acoes_editor/ganchos_acoes_editor.hpp"
#include "principal/acoes_editor/migracao_acoes.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/partida/sequencia_partida.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"

namespace principal {

namespace {

// The panel's change of one list, on the loop, with the editor pointed at the asked edition.
bool mudar_acoes(const std::string& operacao, const std::string& ed, const JsonGancho& corpo) {
  return _na_edicao(ed, [&] {
    if (operacao == "desfazer") return acoes_desfazer();
    if (operacao == "salvar") return acoes_editor_salvar(corpo);
    if (operacao == "remover") {
      const JsonGancho vazio;
      const JsonGancho& cab = corpo.is_object() && corpo.contains("cab_original") ? corpo["cab_original"] : vazio;
      const JsonGancho& ordem = corpo.is_object() && corpo.contains("ordem") ? corpo["ordem"] : vazio;
      return acoes_editor_remover(cab.is_string() ? cab.get<std::string>() : std::string(), ordem);
    }
    throw std::invalid_argument("operação desconhecida do editor de ações: " + operacao);
  });
}

}  // namespace

void ligar_acoes_editor() {
  acoes_bedrock_criar.ligar(acoes_bedrock_criar_lista);
  acoes_editor_listar.ligar([](const std::string& ed) -> RespostaOpcional {
    // A named edition is listed on the loop, the only thread where the editor can be pointed at
    // it; otherwise the request thread lists the list in use.
    if (ed == "java" || ed == "bedrock")
      return nucleo::no_loop([ed] { return _na_edicao(ed, [] { return acoes_editor_listagem(); }); }, 8.0);
    return acoes_editor_listagem();
  });
  catalogo_acoes.ligar([]() -> RespostaOpcional { return *catalogo_acoes_montado(); });
  acoes_editor_mudar.ligar(mudar_acoes);
  // The first Bedrock list asks the translator about each Java line; nothing is sent, so the
  // orders keep the translator's own ids.
  traduzir.ligar([](const std::string& linha, const std::string& nick) {
    std::vector<PassoBedrock> r;
    for (auto& p : programa::bedrock::traduzir(linha, nick))
      r.push_back({std::move(p.tipo), std::move(p.linha), std::move(p.id), std::move(p.motivo),
                   p.especial.empty() ? std::nullopt : std::optional<std::string>(std::move(p.especial))});
    return r;
  });
}

void passos_acoes_editor(PassosPartida& p) {
  p.criar_acoes_se_faltar = criar_acoes_se_faltar;
  p.migrar_acoes = [](json& cfg) {
    garantir_acao_livepix();
    acoes_migrar_todos_modos(cfg);
  };
}

}  // namespace principal
