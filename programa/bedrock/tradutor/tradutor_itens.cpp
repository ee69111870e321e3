// give, item replace and clear. Bedrock's own commands cannot put enchantments or a name on an
// item nor test the line's conditions: those items go to the add-on as the order "item", which
// gives them to the connected player only.
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

namespace {

constexpr std::size_t NOME_MAXIMO = 60;

bool tem_extras(const Item& item) { return !item.encantos.empty() || !item.nome.empty(); }

// Bedrock tells potions apart by their data value alone: the Java potion's, or a refusal (a
// water bottle in its place would be another item). The add-on's order carries no data value.
std::string dado_da_pocao(const Item& item, const Ctx& ctx) {
  if (item.pocao.empty() || !contem(ITENS_POCAO, item.id)) return {};
  const auto* p = linha_de(POCAO_JAVA, item.pocao);
  if (!p) throw NaoTraduz("poção " + item.pocao);
  if (tem_extras(item) || !ctx.cond.empty()) throw NaoTraduz("poção com nome, encanto ou condição");
  return " " + std::to_string(p->second);
}

void por_extras(json& dados, const Item& item) {
  if (!item.encantos.empty()) {
    json en = json::object();
    for (const auto& [n, nivel] : item.encantos) en[n] = nivel;
    dados["en"] = en;
  }
  if (!item.nome.empty()) dados["nm"] = nucleo::cortar(item.nome, NOME_MAXIMO);
}

}  // namespace

Resultado _give(const Args& a, Ctx& ctx) {
  if (a.size() < 2) throw NaoTraduz("give incompleto");
  const std::string alvo = _alvo(a[0], ctx);
  const Item item = ler_item(a[1]);
  const std::string qtd = a.size() > 2 ? a[2] : "1";
  if (const std::string dado = dado_da_pocao(item, ctx); !dado.empty()) return "give " + alvo + " " + item.id + " " + qtd + dado;
  if (tem_extras(item)) {
    json dados = json::object();
    dados["it"] = item.id;
    dados["q"] = inteiro(qtd);
    por_extras(dados, item);
    if (alvo != "@s") throw NaoTraduz("item encantado para outra pessoa");
    auto [ordem, id] = ctx.addon("item", dados);
    return Passo{"addon", ordem, id};
  }
  if (!ctx.cond.empty()) {
    // The add-on gives the item to the connected player, whatever target the line names.
    auto [ordem, id] = ctx.addon("item", json{{"it", item.id}, {"q", inteiro(qtd)}});
    return Passo{"addon", ordem, id};
  }
  return "give " + alvo + " " + item.id + " " + qtd;
}

Passo _item_replace(const Args& a, Ctx& ctx, std::string_view prefixo) {
  static const nucleo::Regex NUMERADO(R"((hotbar|inventory)\.(\d+))");
  if (a.size() < 6 || a[1] != "entity" || a[4] != "with") throw NaoTraduz("item replace");
  const std::string alvo = _alvo(a[2], ctx);
  const std::string& espaco = a[3];
  const Item item = ler_item(a[5]);
  const std::string qtd = a.size() > 6 ? a[6] : "1";
  const std::string dado = dado_da_pocao(item, ctx);
  const auto* nome = linha_de(ESPACO_JAVA, espaco);
  if (nome && (tem_extras(item) || !ctx.cond.empty())) {
    if (alvo != "@s") throw NaoTraduz("item encantado para outra pessoa");
    json dados = json::object();
    dados["it"] = item.id;
    dados["sl"] = nome->second;
    dados["q"] = inteiro(qtd);
    por_extras(dados, item);
    auto [ordem, id] = ctx.addon("item", dados);
    return Passo{"addon", std::string(prefixo) + ordem, id};
  }
  if (nome) {
    const auto* bedrock = linha_de(ESPACO_BEDROCK, nome->second);
    return _final("replaceitem entity " + alvo + " " + std::string(bedrock->second) + " 0 " + item.id + " " + qtd + dado,
                  ctx, prefixo);
  }
  if (const auto m = NUMERADO.fullmatch(espaco)) {
    // Enchantments and the name are dropped here; conditions still reach the add-on.
    return _final("replaceitem entity " + alvo + " slot." + m->grupo(1) + " " + m->grupo(2) + " " + item.id + " " +
                      qtd + dado,
                  ctx, prefixo);
  }
  throw NaoTraduz("espaço '" + espaco + "'");
}

Resultado _clear(const Args& a, Ctx& ctx) {
  if (a.empty()) return std::string("clear @s");
  const std::string alvo = _alvo(a[0], ctx);
  if (a.size() == 1) return "clear " + alvo;
  const std::string item = sem_ns(sem_dados(a[1]));
  if (!item.empty() && item[0] == '*') return "clear " + alvo;
  if (a.size() > 2) return "clear " + alvo + " " + item + " -1 " + a[2];
  return "clear " + alvo + " " + item;
}

}  // namespace programa::bedrock::tradutor
