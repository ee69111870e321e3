// A new actions file, the LivePix action and the merge of the per-mode lists.
#include "principal/acoes_editor/migracao_acoes.hpp"

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "nucleo/arquivos.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes_editor/blocos_acoes.hpp"
#include "principal/acoes_editor/copias_acoes.hpp"
#include "principal/acoes_editor/edicao_acoes.hpp"
#include "principal/acoes_editor/editor_acoes.hpp"
#include "principal/acoes_editor/ganchos_acoes_editor.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/dados_live/listas_painel.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace fs = std::filesystem;

const std::string ACOES_MODELO =
    "# AÇÕES POR PRESENTE\n"
    "# Formato: o nome do presente entre colchetes, e embaixo os comandos (um por linha).\n"
    "# Escreva SEM a barra. Linha começando com # é comentário.\n"
    "# Troque o nome do jogador por {jogador} e o nome de quem mandou por {nickname}.\n"
    "# Veja o LEIA-ME.md (seção 'Ações por presente') para o resto.\n"
    "\n"
    "# [Rose]\n"
    "# tellraw @a [{\"text\":\"{nickname}\",\"color\":\"gold\"},{\"text\":\" mandou uma rosa!\",\"color\":\"yellow\"}]\n";

const std::vector<std::string> LP_ACAO_TEXTO = {
    LINHA_REGUA,
    "# LIVEPIX  (doação no LivePix)",
    "# Esta ação roda quando chega uma doação que bate com uma regra da janela LivePix do painel",
    "# (a regra escolhe qual ação rodar). Aqui ela faz o mesmo que a Bola de futebol: limpa o",
    "# inventário. Mude as linhas como quiser. {nickname} = o nome de quem doou.",
    LINHA_REGUA,
    "[LivePix]",
    "tellraw @a [{\"text\":\"\",\"color\":\"yellow\"},{\"text\":\"{nickname}\",\"bold\":true,\"color\":\"gold\"},"
    "{\"text\":\" limpou o seu inventário!\",\"color\":\"yellow\"}]",
    "execute as {jogador} at {jogador} run clear @s",
};

namespace {

const std::string LP_ACAO = "LivePix";

const std::vector<std::string> PRIORIDADE_MODOS = {"comandos", "", "chunks", "drops", "aleatorio"};

std::size_t posto_do_modo(const std::string& modo) {
  auto it = std::find(PRIORIDADE_MODOS.begin(), PRIORIDADE_MODOS.end(), modo);
  return static_cast<std::size_t>(it - PRIORIDADE_MODOS.begin());  // 5 when not listed
}

using Par = std::pair<std::string, std::int64_t>;

bool mesmo_presente(const Par& a, const Par& b) {
  return a.first == b.first && (a.second == b.second || a.second == 0 || b.second == 0);
}

}  // namespace

std::string acoes_modelo_novo() {
  std::string padrao;
  try {
    padrao = acoes_padrao();
  } catch (...) {
    padrao.clear();
  }
  return ACOES_MODELO + padrao;
}

bool criar_acoes_se_faltar() {
  std::error_code ec;
  if (fs::exists(ACOES_PATH, ec)) return false;
  try {
    // CR LF on every system: the file is the streamer's to copy to a Windows PC and edit there, and
    // the editor keeps the line ends a file already has.
    std::string texto;
    for (char c : acoes_modelo_novo()) {
      if (c == '\n' && (texto.empty() || texto.back() != '\r')) texto += '\r';
      texto += c;
    }
    nucleo::OpcoesEscrita op;
    op.modo_texto = false;
    nucleo::escrever_atomico(ACOES_PATH, texto, op);
  } catch (...) {
  }
  return true;
}

bool garantir_acao_livepix() {
  try {
    {
      std::lock_guard<std::mutex> trava(ACOES_LOCK());
      LeituraAcoes l = _acoes_ler_arquivo();
      if (l.linhas.empty()) return false;
      const std::string alvo = norm(LP_ACAO);
      for (const auto& linha : l.linhas) {
        auto dentro = _cab_re(nucleo::strip(linha));
        if (!dentro) continue;
        if (norm(dentro->substr(0, dentro->find('|'))) == alvo) return false;
      }
      _acoes_backup();
      while (!l.linhas.empty() && nucleo::strip(l.linhas.back()).empty()) l.linhas.pop_back();
      l.linhas.push_back("");
      l.linhas.push_back("");
      l.linhas.insert(l.linhas.end(), LP_ACAO_TEXTO.begin(), LP_ACAO_TEXTO.end());
      _acoes_gravar(l.linhas, l.quebra, l.bom);
    }
    log("Criei a ação [LivePix] no acoes_presentes.txt (é a que as doações do LivePix rodam; edite no painel).");
    return true;
  } catch (...) {
    diario_excecao("criar a ação LivePix");
    return false;
  }
}

std::pair<std::vector<std::string>, std::size_t> acoes_unificar_modos(const std::vector<std::string>& linhas) {
  std::vector<BlocoAcao> blocos = acoes_blocos(linhas);
  std::vector<std::string> modos;
  for (const auto& b : blocos) modos.push_back(_acao_modo(b.linhas));
  if (std::all_of(modos.begin(), modos.end(), [](const std::string& m) { return m.empty(); })) return {linhas, 0};
  std::vector<std::size_t> ordem(blocos.size());
  std::iota(ordem.begin(), ordem.end(), 0);
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](std::size_t a, std::size_t b) { return posto_do_modo(modos[a]) < posto_do_modo(modos[b]); });
  std::vector<Par> guardados;
  std::vector<bool> fica(blocos.size(), false);
  for (std::size_t i : ordem) {
    std::vector<Par> pares;
    for (const auto& n : blocos[i].nomes) pares.emplace_back(norm(n), blocos[i].moedas);
    bool repetido = std::any_of(pares.begin(), pares.end(), [&](const Par& p) {
      return std::any_of(guardados.begin(), guardados.end(), [&](const Par& g) { return mesmo_presente(p, g); });
    });
    if (repetido) continue;
    fica[i] = true;
    guardados.insert(guardados.end(), pares.begin(), pares.end());
  }
  static const nucleo::Regex LINHA_MODO("^\\s*@modo\\b", nucleo::Regex::IGNORAR_CAIXA);
  std::vector<std::string> novas;
  std::size_t mudancas = 0, pos = 0;
  for (std::size_t i = 0; i < blocos.size(); ++i) {
    const BlocoAcao& b = blocos[i];
    if (!fica[i]) {
      novas.insert(novas.end(), linhas.begin() + pos, linhas.begin() + b.pre_ini);
      pos = b.fim;
      ++mudancas;
      continue;
    }
    novas.insert(novas.end(), linhas.begin() + pos, linhas.begin() + b.ini + 1);
    bool tirou = false;
    for (std::size_t k = b.ini + 1; k < b.fim; ++k) {
      if (LINHA_MODO.match(linhas[k])) tirou = true;
      else novas.push_back(linhas[k]);
    }
    if (tirou) ++mudancas;
    pos = b.fim;
  }
  novas.insert(novas.end(), linhas.begin() + pos, linhas.end());
  return {std::move(novas), mudancas};
}

bool acoes_migrar_todos_modos(nlohmann::ordered_json& cfg) {
  if (cfg.is_object() && cfg.contains("acoes_todos_modos") && nucleo::verdadeiro(cfg["acoes_todos_modos"]))
    return false;
  try {
    std::size_t total = 0;
    for (std::string_view ed : {"java", "bedrock"}) {
      std::error_code ec;
      if (ed == "bedrock" && !fs::exists(ACOES_BEDROCK_PATH, ec)) continue;
      std::lock_guard<std::mutex> trava(ACOES_LOCK());
      _na_edicao(std::string(ed), [&] {
        LeituraAcoes l = _acoes_ler_arquivo();
        if (l.linhas.empty()) return;
        auto [novas, n] = acoes_unificar_modos(l.linhas);
        if (n == 0) return;
        // The other modes' versions (and their comments) live only in this copy: it is kept.
        _acoes_backup(PREFIXO_ANTES_DE_JUNTAR);
        _acoes_gravar(novas, l.quebra, l.bom);
        total += n;
      });
    }
    if (total > 0)
      log("Ações: agora é uma lista só, que vale em todos os modos (" + std::to_string(total) +
          " mudança(s); quando um presente tinha uma ação em cada modo, ficou a do modo Comandos). "
          "Cópia de segurança em backups_acoes.");
    cfg["acoes_todos_modos"] = true;
    cfg["acoes_por_modo"] = true;
    save_config(cfg);
    painel_acoes_esquecer();
    return true;
  } catch (...) {
    diario_excecao("juntar as ações dos modos");
    return false;
  }
}

}  // namespace principal
