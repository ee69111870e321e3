// Block rules per dimension ("bloco"), the languages of block names and of the panel ("idiomas"),
// and the options of the next new world ("mundo opcao").
#include <algorithm>
#include <array>
#include <utility>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "principal/console/comandos_chamada.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/rodada/state.hpp"

namespace principal {
namespace {

struct PalavraAcao {
  // An empty valor means "padrao", going back to the default, and is not the same as having no
  // action word, which acao_bloco reports with a null pointer.
  std::string_view palavra;
  std::optional<bool> valor;
};
// Accented and plain spellings are separate entries because words are compared byte by byte; a new
// spelling needs its own row and a larger array size.
constexpr std::array<PalavraAcao, 6> ACOES_BLOCO = {{{"bloquear", false},
                                                     {"bloqueie", false},
                                                     {"liberar", true},
                                                     {"libere", true},
                                                     {"padrao", std::nullopt},
                                                     {"padrão", std::nullopt}}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> _DIM_PALAVRAS = {{
    {"overworld", "overworld"},
    {"superficie", "overworld"},
    {"mundo", "overworld"},
    {"normal", "overworld"},
    {"nether", "nether"},
    {"inferno", "nether"},
    {"end", "end"},
    {"fim", "end"},
    {"ender", "end"},
}};

// The pointer leads into the constant table, so it stays valid for the whole program and the
// caller never frees it.
const PalavraAcao* acao_bloco(std::string_view w) {
  for (const auto& a : ACOES_BLOCO)
    if (a.palavra == w) return &a;
  return nullptr;
}

// Several everyday words map to one dimension name, for example "inferno" to "nether". The
// returned view points at a literal, so it may outlive w.
std::optional<std::string_view> dim_da_palavra(std::string_view w) {
  for (const auto& [p, d] : _DIM_PALAVRAS)
    if (p == w) return d;
  return std::nullopt;
}

std::vector<std::string> todas_dims() { return {DIMS.begin(), DIMS.end()}; }

void linha_da_regra(Chamada& c, const std::string& bid) {
  auto cfg = c.cfg();
  VeredictoDims v = bloco_dims(*cfg, bid);
  // This array is walked with the same index as DIMS, so its order must match that of DIMS, and a
  // new dimension needs an entry here too.
  const bool vale[3] = {v.overworld, v.nether, v.end};
  std::string linha = c.st.nome_bloco(bid) + " (" + bid + ") → ";
  for (std::size_t i = 0; i < DIMS.size(); ++i) {
    if (i) linha += ", ";
    linha += std::string(DIM_NOME(DIMS[i])) + ": " + (vale[i] ? "liberado" : "BLOQUEADO");
  }
  // The order of these tests matters: operator[] on a const JSON object requires the key to exist,
  // so contains has to come first, and is_object guards against a setting of another type.
  bool regra_sua = cfg->contains("blocos_regras") && (*cfg)["blocos_regras"].is_object() &&
                   (*cfg)["blocos_regras"].contains(bid);
  linha += regra_sua ? "  [regra sua]" : "  [padrão]";
  c.log(linha);
}

constexpr std::array<std::string_view, 6> SIM_MUNDO = {"sim", "s", "on", "true", "1", "ligado"};
constexpr std::array<std::string_view, 4> TIPOS_MUNDO = {"vasto", "normal", "plano", "amplificado"};

}  // namespace

// Works in steps: find the action word, join what precedes it into the name, resolve the block,
// apply the rule if there was an action, then show the result. "bloco tnt liberar overworld" gives
// the name "tnt", the value true and the list {overworld}; plain "bloco tnt" skips the edit and
// shows the current rule.
void cmd_bloco(Chamada& c) {
  // 1. The action word splits the name from the dimension words.
  std::size_t i_acao = c.args.size();
  const PalavraAcao* acao = nullptr;
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    // The assignment inside the condition is intended. The first action word wins, and acao ends
    // up null when none matches, which later means "just show".
    if ((acao = acao_bloco(nucleo::minusculas(c.args[i])))) {
      i_acao = i;
      break;
    }
  }
  std::string nome;
  for (std::size_t i = 0; i < i_acao; ++i) nome += (i ? " " : "") + c.args[i];
  nome = nucleo::strip(nome);
  // 2.
  if (nome.empty())
    return c.recusar_uso(
        "Use: bloco <nome> [bloquear|liberar|padrao] [overworld] [nether] [end]   (sem dimensão = "
        "todas)\nEx.: bloco tnt liberar overworld     |   bloco bedrock bloquear nether end   |   "
        "bloco tnt");
  // 3. Read as the chat would read it.
  std::optional<std::string> bid = c.m.resolver_bloco(nome);
  if (!bid) return c.recusar("Não achei o bloco '" + nome + "'.");
  // 4.
  if (acao) {
    std::vector<std::string> dims;
    // Every word after the action must be a dimension. One unknown word returns before mudar, so a
    // half-understood line changes nothing.
    for (std::size_t i = i_acao + 1; i < c.args.size(); ++i) {
      std::string w = nucleo::minusculas(c.args[i]);
      if (w == "todos" || w == "todas" || w == "tudo") {
        // Replaces what was gathered so far, whereas a single dimension is appended without a
        // check for repeats, so "nether inferno" lists nether twice.
        dims = todas_dims();
      } else if (auto d = dim_da_palavra(w)) {
        dims.emplace_back(*d);
      } else {
        return c.imprimir("Dimensão '" + w + "' não existe. Use overworld, nether, end ou todos.");
      }
    }
    // No dimension named means the rule applies to the full set.
    if (dims.empty()) dims = todas_dims();
    // Tested before the edit and whatever the action is, so no rule gets written for such a block.
    if (nunca_bloco(*bid))
      return c.recusar(c.st.nome_bloco(*bid) + " nunca pode ser liberado (quebraria o jogo).");
    std::optional<bool> valor = acao->valor;
    c.mudar([&](JsonCmd& cfg) { bloco_definir(cfg, *bid, dims, valor); });
  }
  // 5.
  linha_da_regra(c, *bid);
}

void cmd_idiomas(Chamada& c) {
  std::string primeira = c.arg(0);
  if (primeira == "painel" || primeira == "site") {
    // Cutting to two characters lets full names work: "english" becomes "en". The result must
    // still be one of the three codes.
    std::string codigo = nucleo::cortar(c.arg(1), 2);
    if (codigo != "pt" && codigo != "en" && codigo != "es")
      return c.recusar_uso("Use: idiomas painel pt|en|es");
    c.mudar([&](JsonCmd& cfg) { cfg["idioma_painel"] = codigo; });
    return c.log("Idioma do painel: " + codigo);
  }
  if (primeira == "blocos" || primeira == "bloco") {
    // Flags in a fixed order remove repeats and the typed order: "es pt es" is stored as
    // ["pt","es"]. Unknown words are skipped as long as at least one code was recognised.
    bool tem[3] = {false, false, false};
    const std::array<std::string, 3> ordem = {"pt", "en", "es"};
    bool algum = false;
    for (std::size_t i = 1; i < c.args.size(); ++i) {
      std::string codigo = nucleo::cortar(nucleo::minusculas(c.args[i]), 2);
      for (std::size_t k = 0; k < ordem.size(); ++k)
        if (codigo == ordem[k]) tem[k] = algum = true;
    }
    if (!algum) return c.recusar_uso("Use: idiomas blocos pt en es   (escolha um ou mais)");
    JsonCmd lista = JsonCmd::array();
    for (std::size_t k = 0; k < ordem.size(); ++k)
      if (tem[k]) lista.push_back(ordem[k]);
    c.mudar([&](JsonCmd& cfg) { cfg["idiomas_blocos"] = lista; });
    // Must follow the edit: the settings are read afresh here, so the reload receives the new
    // list.
    c.m.recarregar_dicionario(*c.cfg());
    return;
  }
  // The chat always understands the three languages, whatever the list holds.
  c.log("Idiomas dos blocos (o que o chat pode escrever): pt, en, es | idioma do painel: " +
        cfg_texto(*c.cfg(), "idioma_painel", "pt"));
  c.imprimir("Mudar: idiomas blocos pt en es   |   idiomas painel en");
}

void cmd_mundo_opcao(Chamada& c) {
  if (c.args.size() < 2)
    return c.imprimir(
        "Use: mundo opcao tipo vasto|normal|plano   |   mundo opcao cheats sim|nao   |   mundo "
        "opcao inventario sim|nao   |   mundo opcao modelo sim|nao   |   mundo opcao entrar sim|nao");
  std::string opcao = c.arg(0);
  std::string valor = c.arg(1);
  // For the yes/no options any word outside the table counts as no, so "cheats talvez" stores
  // false. This differs from sim_ou_nao, which reports such a word as unreadable.
  bool sim = std::find(SIM_MUNDO.begin(), SIM_MUNDO.end(), valor) != SIM_MUNDO.end();
  const char* chave = nullptr;
  // Stays null unless the "tipo" branch fills it; the null then tells the code below to store the
  // yes/no value.
  JsonCmd novo;
  // An unknown type fails this test and matches no later branch either, so chave stays null and
  // the line is answered as not understood.
  if (opcao == "tipo" && std::find(TIPOS_MUNDO.begin(), TIPOS_MUNDO.end(), valor) != TIPOS_MUNDO.end()) {
    chave = "mundo_novo_tipo";
    novo = valor;
  } else if (opcao == "cheats") {
    chave = "mundo_novo_cheats";
  } else if (opcao == "inventario" || opcao == "inventário") {
    chave = "mundo_novo_manter_inventario";
  } else if (opcao == "modelo") {
    chave = "mundo_usar_modelo";
  } else if (opcao == "entrar" || opcao == "entrar-sozinho" || opcao == "automatico" ||
             opcao == "automático") {
    chave = "mundo_entrar_automatico";
  }
  if (!chave) return c.imprimir("Opção não entendida. Digite 'mundo opcao' para ver as opções.");
  if (novo.is_null()) novo = sim;
  c.mudar([&](JsonCmd& cfg) { cfg[chave] = novo; });
  // Comes after the edit, so whatever is read again from here on can see the new option.
  c.m.mundo_esquecer_cache();
  auto cfg = c.cfg();
  // The fallback is used only for a key absent from the settings. The summary lists all five
  // options, not just the one changed.
  auto sn = [&](const char* k, bool padrao) {
    return std::string(cfg_verdade(*cfg, k, padrao) ? "sim" : "não");
  };
  c.log("Opções do mundo novo: tipo=" + cfg_texto(*cfg, "mundo_novo_tipo", "vasto") +
        " | cheats=" + sn("mundo_novo_cheats", true) +
        " | mantém inventário=" + sn("mundo_novo_manter_inventario", false) +
        " | usa o 'modelo'=" + sn("mundo_usar_modelo", true) +
        " | entra no mundo sozinho=" + sn("mundo_entrar_automatico", true));
}

}  // namespace principal
