#include "principal/diagnostico/relatorio.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diagnostico/ambiente_mc.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/diario_resumo.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

struct EstadoRelatorio {
  std::mutex m;  // building and writing, one call at a time
  std::mutex m_cfg;
  CfgDoRelatorio cfg;
};

EstadoRelatorio& ESTADO_RELATORIO() {
  static EstadoRelatorio e;
  return e;
}

std::string valor_ou(const std::shared_ptr<const json>& cfg, const char* chave, const json& padrao) {
  if (cfg && cfg->is_object()) {
    auto it = cfg->find(chave);
    if (it != cfg->end()) return nucleo::str_python(*it);
  }
  return nucleo::str_python(padrao);
}

std::string sim_nao(bool b) { return b ? "True" : "False"; }

// The shape of a problem text: digit runs as "N", at most 70 characters.
std::string forma_do_texto(const std::string& t) {
  static const nucleo::Regex digitos("\\d+");
  return nucleo::cortar(digitos.sub(t, "N"), 70);
}

}  // namespace

void definir_cfg_do_relatorio(CfgDoRelatorio cfg) {
  auto& e = ESTADO_RELATORIO();
  std::lock_guard lk(e.m_cfg);
  e.cfg = std::move(cfg);
}

std::string texto_do_relatorio(bool final) {
  auto& e = ESTADO_RELATORIO();
  std::shared_ptr<const json> cfg;
  {
    std::lock_guard lk(e.m_cfg);
    if (e.cfg) cfg = e.cfg();
  }
  const double agora = nucleo::relogio().parede();
  std::vector<std::string> l;
  l.push_back("# Relatório da live (" + nucleo::formatar_hora(instante(agora), "%d/%m/%Y %H:%M:%S") +
              (final ? ", sessão encerrada" : ", em andamento") + ")");
  l.push_back("");
  l.push_back("Depois da live, mande este arquivo junto com o registro.txt para quem te ajuda com os problemas: "
              "aqui está o resumo do que aconteceu e do que deu errado.");
  l.push_back("");
  l.push_back("## Sessão");
  l.push_back("- programa: " + PROGRAMA_VERSAO);
  l.push_back("- tempo aberto: " + std::to_string(nucleo::arredondar((nucleo::relogio().monotonico() - LIVE_T0) / 60.0)) +
              " min | live no ar: " + (LIVE.ativo.load() ? "sim" : "não"));
  l.push_back("- jogador: " + valor_ou(cfg, "jogador", "?") + " | só seguidores pedem: " +
              valor_ou(cfg, "exigir_seguir", true) + " | cachorros acompanham: " + valor_ou(cfg, "caes_seguem", true));
  const DadosAmbiente amb = AMB().copia();
  l.push_back("- mod do TikFinity: " + amb.mod + " (" + (amb.mod_arq.empty() ? std::string("não achado") : amb.mod_arq) +
              ") | jogo pausa ao trocar de janela: " + (amb.pausa ? sim_nao(*amb.pausa) : std::string("None")));
  const DadosMCV mcv = MCV().copia();
  l.push_back("- Minecraft: " + mcv.estado + " | mundo: " +
              (mcv.mundo && !mcv.mundo->empty() ? *mcv.mundo : std::string("?")) +
              " | mortes na sessão: " + std::to_string(mcv.morte_n));
  l.push_back("");
  l.push_back("## Números");
  for (const auto& r : diario_resumo(false, false)) l.push_back("- " + r);
  l.push_back("");
  const std::vector<Falha> falhas = FALHAS.primeiras(ListaFalhas::MAXIMO);
  if (falhas.empty()) {
    l.push_back("## Problemas");
    l.push_back("- nenhum marcado até agora.");
  } else {
    struct Grupo {
      long long n = 0;
      std::size_t ordem = 0;
      Falha primeira;
    };
    std::map<std::pair<std::string, std::string>, Grupo> grupos;
    for (const auto& f : falhas) {
      auto [it, novo] = grupos.try_emplace({f.tag, forma_do_texto(f.texto)});
      if (novo) {
        it->second.ordem = grupos.size();
        it->second.primeira = f;
      }
      ++it->second.n;
    }
    std::vector<const Grupo*> ordem;
    for (const auto& [k, g] : grupos) ordem.push_back(&g);
    std::sort(ordem.begin(), ordem.end(), [](const Grupo* a, const Grupo* b) {
      return a->n != b->n ? a->n > b->n : a->ordem < b->ordem;
    });
    l.push_back("## Problemas (agrupados; o número do evento #N aparece no registro.txt)");
    for (std::size_t i = 0; i < ordem.size() && i < 20; ++i) {
      const Falha& f = ordem[i]->primeira;
      l.push_back("- " + std::to_string(ordem[i]->n) + "x **" + f.tag + "** — primeiro no evento #" +
                  std::to_string(f.ev) + " (" + f.quem + "): " + _ocultar(f.texto));
    }
  }
  l.push_back("");
  const auto lentos = LENTOS_TOP.copia();
  if (!lentos.empty()) {
    l.push_back("## Comandos mais lentos");
    for (const auto& x : lentos)
      l.push_back("- " + nucleo::repr_real(x.segundos) + "s às " + x.hora + ": `" + _ocultar(x.comando) + "`");
    l.push_back("");
  }
  const auto crashes = problemas_crash();
  if (!crashes.empty()) {
    l.push_back("## Crashes do Minecraft");
    for (std::size_t i = 0; i < crashes.size() && i < 5; ++i) l.push_back("- " + nucleo::cortar(crashes[i], 300));
    l.push_back("");
  }
  l.push_back("## Linha do tempo (problemas e acontecimentos importantes)");
  const auto tl = TIMELINE.ultimos(120);
  if (tl.empty()) l.push_back("- (nada ainda)");
  for (const auto& x : tl) l.push_back("- " + _ocultar(x));
  l.push_back("");
  l.push_back("## Últimas 30 linhas do registro");
  l.push_back("```");
  for (const auto& x : ring_ultimos(30)) l.push_back(nucleo::rstrip(x));
  l.push_back("```");
  l.push_back("");
  std::string texto;
  for (std::size_t i = 0; i < l.size(); ++i) texto += (i ? "\n" : "") + l[i];
  return texto;
}

void escrever_relatorio(bool final) {
  auto& e = ESTADO_RELATORIO();
  try {
    std::lock_guard lk(e.m);
    const std::string texto = texto_do_relatorio(final);
    nucleo::OpcoesEscrita o;
    o.fsync = final;  // the periodic copy is rewritten two minutes later anyway
    nucleo::escrever_atomico(RELATORIO_PATH, texto, o);
  } catch (...) {
    // The previous report stays; the next call tries again.
  }
}

}  // namespace principal
