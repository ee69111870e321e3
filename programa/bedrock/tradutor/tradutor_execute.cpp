// Execute chains: everything Bedrock understands stays in one "execute ... run " prefix, the tests
// only the add-on can make go into the line's conditions, and a chain that runs at the chunk-corner
// marker builds relative to the chunk that holds the player ("fillc").
#include <iterator>

#include "nucleo/regex.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

namespace {

// Each nested execute command is read by its own call, with a copy of the words left: the chains
// of the actions file nest two or three, and a line nesting more than this is refused.
constexpr int EXECUCOES_MAXIMAS = 64;

void somar_dimensao(Ctx& ctx, std::string_view nome, bool negado) {
  if (!ctx.cond.contains("d")) ctx.cond["d"] = json::array();
  ctx.cond["d"].push_back((negado ? "!" : "") + std::string(nome));
}

std::string_view dimensao(const std::string& java) {
  const auto* d = linha_de(DIMENSAO, java);
  if (!d) throw NaoTraduz("dimensão");
  return d->second;
}

void copiar(std::vector<std::string>& out, const Args& a, std::size_t de, std::size_t n) {
  for (auto& t : fatia(a, de, de + n)) out.push_back(std::move(t));
}

void teste_de_entidade(const std::string& t0, const Seletor& sel, Ctx& ctx, std::vector<std::string>& out) {
  const bool se = t0 == "if";
  const bool sem_itens = !sel.sem_itens.empty();
  const bool slot = !sel.slot_vazio.empty();
  if (se && sel.vivo) ctx.cond["v"] = 1;
  if (!se && slot) ctx.cond["sv"] = sel.slot_vazio;
  if (!se && sem_itens) {
    if (!ctx.cond.contains("si")) ctx.cond["si"] = json::array();
    for (const auto& i : sel.sem_itens) ctx.cond["si"].push_back(i);
  }
  if ((se && (slot || sem_itens)) || (!se && sel.vivo)) throw NaoTraduz("condição de NBT");
  // The test on the connected player moves wholly into the add-on's conditions.
  if (!(sel.vivo || slot || sem_itens) || sel.texto != "@s") {
    out.push_back(t0);
    out.push_back("entity");
    out.push_back(sel.texto);
  }
}

}  // namespace

Passo _execute(Args a, Ctx& ctx, std::string_view prefixo) {
  static const nucleo::Regex SEMPRE_AQUI(R"(@a\[distance=0(?:\.0)?\.\.\])");
  if (++ctx.execucoes > EXECUCOES_MAXIMAS) throw LinhaMalEscrita("execute dentro de execute demais");
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < a.size()) {
    const std::string& t0 = a[i];
    if (t0 == "run") {
      Args resto(std::make_move_iterator(a.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                 std::make_move_iterator(a.end()));
      std::string pre(prefixo);
      if (!out.empty()) {
        pre += "execute ";
        for (std::size_t k = 0; k < out.size(); ++k) pre += (k ? " " : "") + out[k];
        pre += " run ";
      }
      if (ctx.na_chunk) return _na_chunk(std::move(resto), ctx, pre);
      return _cmd(std::move(resto), ctx, pre);
    }
    if (t0 == "as" || t0 == "at") {
      const Seletor sel = seletor(arg(a, i + 1), ctx);
      if (sel.marcador) {
        if (t0 == "as") throw Ignorar("marcador");
        ctx.na_chunk = true;
      } else {
        out.push_back(t0);
        out.push_back(sel.texto);  // its add-on conditions are not used
        // Only `as` changes who runs what follows; naming the streamer makes it the player again.
        if (t0 == "as") ctx.outro_executa = !sel.eu;
        if (!sel.eu) ctx.lugar_outro = true;
      }
      i += 2;
    } else if (t0 == "positioned") {
      if (arg(a, i + 1) == "as") {
        const Seletor sel = seletor(arg(a, i + 2), ctx);
        if (sel.marcador) {
          ctx.na_chunk = true;
        } else {
          out.insert(out.end(), {"positioned", "as", sel.texto});
          ctx.lugar_outro = true;
        }
        i += 3;
      } else {
        copiar(out, a, i, 4);
        ctx.lugar_outro = true;
        i += 4;
      }
    } else if (t0 == "in") {
      const std::string_view nome = dimensao(arg(a, i + 1));
      if (i + 4 < a.size() && (a[i + 2] == "if" || a[i + 2] == "unless") && a[i + 3] == "entity" &&
          SEMPRE_AQUI.fullmatch(a[i + 4])) {
        somar_dimensao(ctx, nome, a[i + 2] == "unless");
        i += 5;
      } else {
        out.push_back("in");
        out.push_back(std::string(nome));
        ctx.dim = nome;
        ctx.lugar_outro = true;
        i += 2;
      }
    } else if (t0 == "if" || t0 == "unless") {
      const std::string& t1 = arg(a, i + 1);
      if (t1 == "entity") {
        const Seletor sel = seletor(arg(a, i + 2), ctx);
        if (sel.marcador) throw Ignorar("marcador");
        teste_de_entidade(t0, sel, ctx, out);
        i += 3;
      } else if (t1 == "score") {
        if (i + 3 < a.size() && (a[i + 3] == "tfsh" || a[i + 3] == "tfy")) {
          // Guard objectives the Java channel fills; Bedrock never does, so the test is dropped.
          i += arg(a, i + 4) == "matches" ? 6 : 7;
        } else if (arg(a, i + 4) == "matches") {
          out.insert(out.end(), {t0, "score", dono_do_placar(arg(a, i + 2), ctx), arg(a, i + 3), "matches",
                                 arg(a, i + 5)});
          i += 6;
        } else {
          out.insert(out.end(), {t0, "score", dono_do_placar(arg(a, i + 2), ctx), arg(a, i + 3), arg(a, i + 4),
                                 dono_do_placar(arg(a, i + 5), ctx), arg(a, i + 6)});
          i += 7;
        }
      } else if (t1 == "block") {
        if (ctx.na_chunk) throw Ignorar("conferência na chunk");
        out.insert(out.end(), {t0, "block", arg(a, i + 2), arg(a, i + 3), arg(a, i + 4), _bloco(arg(a, i + 5))});
        i += 6;
      } else if (t1 == "dimension") {
        somar_dimensao(ctx, dimensao(arg(a, i + 2)), t0 == "unless");
        i += 3;
      } else if (t1 == "blocks") {
        copiar(out, a, i, 12);
        i += 12;
      } else {
        throw NaoTraduz("execute " + t0 + " " + t1);
      }
    } else if (t0 == "facing" && i + 1 < a.size() && a[i + 1] == "entity") {
      out.insert(out.end(), {"facing", "entity", _alvo(arg(a, i + 2), ctx), arg(a, i + 3)});
      i += 4;
    } else if (t0 == "rotated" && i + 1 < a.size() && a[i + 1] == "as") {
      out.insert(out.end(), {"rotated", "as", _alvo(arg(a, i + 2), ctx)});
      i += 3;
    } else if (const auto* simples = linha_de(EXEC_SIMPLES, t0)) {
      const auto n = static_cast<std::size_t>(simples->second);
      // Turning (anchored, rotated, facing) moves only "^" coordinates; aligning moves the place.
      if (t0 == "align") ctx.lugar_outro = true;
      copiar(out, a, i, 1 + n);
      i += 1 + n;
    } else if (t0 == "store") {
      throw Ignorar("execute store");
    } else if (t0 == "summon") {
      throw NaoTraduz("execute summon");
    } else {
      throw NaoTraduz("execute " + t0);
    }
  }
  throw NaoTraduz("execute sem 'run'");
}

Passo _na_chunk(Args p, Ctx& ctx, std::string_view pre) {
  if (!p.empty() && (p[0] == "fill" || p[0] == "setblock")) {
    const std::size_t n = p[0] == "fill" ? 6 : 3;
    if (p.size() < n + 2) throw NaoTraduz("fill incompleto");
    Args coords = fatia(p, 1, n + 1);
    if (n == 3) coords.insert(coords.end(), p.begin() + 1, p.begin() + 4);  // the second corner is the first
    std::vector<std::optional<Deslocamento>> rel;
    for (const auto& c : coords) rel.push_back(_relativo(c));
    if (!rel[0] || !rel[2] || !rel[3] || !rel[5]) throw NaoTraduz("fill com coordenada absoluta na chunk");
    std::vector<std::int64_t> caixa(6);
    for (std::size_t k : {0, 2, 3, 5}) caixa[k] = rel[k]->truncado();
    bool altura_absoluta = false;
    if (!rel[1] || !rel[4]) {
      const auto y1 = real_truncado(coords[1]);
      const auto y2 = real_truncado(coords[4]);
      if (rel[1].has_value() != rel[4].has_value() || !y1 || !y2) throw NaoTraduz("fill com altura mista na chunk");
      caixa[1] = *y1;
      caixa[4] = *y2;
      altura_absoluta = true;
    } else {
      caixa[1] = rel[1]->truncado();
      caixa[4] = rel[4]->truncado();
    }
    json dados = json::object();
    dados["a"] = caixa;
    dados["b"] = _bloco(p[n + 1]);
    if (altura_absoluta) dados["ya"] = 1;
    const std::string modo = p.size() <= n + 2 ? "replace" : p[n + 2];
    static constexpr std::array<std::string_view, 4> MODOS{"keep", "hollow", "outline", "destroy"};
    if (modo == "replace" && p.size() > n + 3) dados["f"] = _bloco(p[n + 3]);
    else if (contem(MODOS, modo)) dados["m"] = modo;
    auto [ordem, id] = ctx.addon("fillc", dados);
    return Passo{"addon", std::string(pre) + ordem, std::move(id)};
  }
  // A nested chain keeps the marker mode; any other command runs where the rest of the chain puts it.
  if (p.empty() || p[0] != "execute") ctx.na_chunk = false;
  return _cmd(std::move(p), ctx, pre);
}

}  // namespace programa::bedrock::tradutor
