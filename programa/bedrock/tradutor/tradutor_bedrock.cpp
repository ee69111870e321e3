// The translator's entry: one line, its context and the dispatch of its command to the command's
// translator; refusals become steps here and only here.
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock {

namespace tradutor {

std::pair<std::string, std::string> Ctx::addon(std::string_view op, const json& dados) const {
  std::string i = novo_id();
  json ordem = json::object();
  ordem["i"] = i;
  for (const auto& [k, v] : dados.items()) ordem[k] = v;
  if (!cond.empty()) ordem["w"] = cond;
  return {"scriptevent vantiro:" + std::string(op) + " " + json_compacto(ordem), std::move(i)};
}

Passo _final(const std::string& linha_bedrock, Ctx& ctx, std::string_view prefixo) {
  const std::string linha = std::string(prefixo) + linha_bedrock;
  if (ctx.cond.size() == 1 && ctx.cond.contains("d") && linha_bedrock == "testfor @s") {
    // A bare dimension check: the bridge answers it from the player's dimension.
    std::string guarda = "guarda:";
    bool primeiro = true;
    for (const auto& d : ctx.cond["d"]) {
      if (!primeiro) guarda += ",";
      primeiro = false;
      guarda += d.get<std::string>();
    }
    return Passo{"especial", linha, std::nullopt, {}, guarda};
  }
  if (ctx.cond.empty()) return Passo{"cmd", linha};
  // The add-on checks the conditions and then runs the bare line as the player.
  auto [ordem, id] = ctx.addon("cmd", json{{"c", linha_bedrock}});
  return Passo{"addon", std::string(prefixo) + ordem, std::move(id)};
}

Resultado _seed(const Args&, Ctx&) { return std::string("testfor @s"); }
Resultado _list(const Args&, Ctx&) { return std::string("list"); }

Passo _cmd(std::string_view texto, Ctx& ctx, std::string_view prefixo) { return _cmd(partes(texto), ctx, prefixo); }

Passo _cmd(Args a, Ctx& ctx, std::string_view prefixo) {
  if (a.empty()) throw Ignorar("vazio");
  const std::string nome = nucleo::minusculas(a[0]);
  a.erase(a.begin());
  const auto* tradutor = linha_de(TRADUTORES, nome);
  if (nome == "execute") return _execute(std::move(a), ctx, prefixo);
  if (contem(IGNORAR_CMD, nome)) throw Ignorar(nome);
  if (const auto* nao = linha_de(NAO_CMD, nome)) {
    if (nome == "data" && a.size() >= 4 && a[0] == "get" && a[1] == "entity") return _data_get(a, ctx);
    if (nome == "item" && !a.empty() && a[0] == "replace") return _item_replace(a, ctx, prefixo);
    throw NaoTraduz(std::string(nao->second));
  }
  if (!tradutor) throw NaoTraduz("o comando '" + nome + "'");
  Resultado r = tradutor->second(a, ctx);
  if (auto* passo = std::get_if<Passo>(&r)) {
    if ((passo->tipo == "addon" || passo->tipo == "cmd") && !prefixo.empty()) passo->linha.insert(0, prefixo);
    return std::move(*passo);
  }
  return _final(std::get<std::string>(r), ctx, prefixo);
}

}  // namespace tradutor

std::string texto_passo(const Passo& p) {
  const std::string& o = !p.linha.empty() ? p.linha : !p.motivo.empty() ? p.motivo : p.especial;
  return "Passo(" + nucleo::repr_texto(p.tipo) + ", " + nucleo::repr_texto(o) + ")";
}

std::vector<Passo> traduzir(std::string_view linha, std::string_view nick, const NovoId& novo_id) {
  using namespace tradutor;
  long long contagem = 0;
  Ctx ctx;
  ctx.nick = nucleo::utf8_substituir(nick);
  ctx.novo_id = novo_id ? novo_id : NovoId([&contagem] { return "t" + std::to_string(++contagem); });

  std::string t = nucleo::strip(nucleo::utf8_substituir(linha));
  t.erase(0, t.find_first_not_of('/'));
  if (t.empty()) return {Passo{"ignorar", {}, std::nullopt, "linha vazia"}};
  try {
    return {_cmd(t, ctx)};
  } catch (const Ignorar& e) {
    const std::string motivo = e.what();
    return {Passo{"ignorar", {}, std::nullopt, motivo.empty() ? "enfeite" : motivo}};
  } catch (const NaoTraduz& e) {
    return {Passo{"nao", {}, std::nullopt, std::string(e.what()) + " não existe no Bedrock"}};
  } catch (const Desprotege& e) {
    return {Passo{"nao", {}, std::nullopt, e.what()}};
  } catch (const LinhaMalEscrita&) {
    return {Passo{"nao", {}, std::nullopt, "linha incompleta ou mal escrita"}};
  }
}

}  // namespace programa::bedrock
