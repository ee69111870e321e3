// Commands on a player: effects, chat texts and titles, teleports, kill, experience, game mode,
// damage, enchanting, spawn point, tags, presence tests and the two data get questions (health
// and position) that the bridge answers itself.
#include "nucleo/regex.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

Resultado _effect(const Args& a, Ctx& ctx) {
  if (a.empty()) throw NaoTraduz("effect");
  if (a[0] == "clear") {
    const std::string alvo = a.size() >= 2 ? _alvo(a[1], ctx) : "@s";
    return "effect " + alvo + " clear" + (a.size() > 2 ? " " + sem_ns(a[2]) : "");
  }
  const Args r = a[0] == "give" ? fatia(a, 1) : a;
  if (r.size() < 2) throw NaoTraduz("effect incompleto");
  const std::string alvo = _alvo(r[0], ctx);
  const std::string efeito = sem_ns(r[1]);
  if (contem(EFEITOS_SEM_BEDROCK, efeito)) throw NaoTraduz("o efeito '" + efeito + "'");
  // Duration, amplifier and hiding flag pass as written ("infinite", true, false); more is dropped.
  const std::string resto = juntar(r, 2, 5);
  return "effect " + alvo + " " + efeito + (resto.empty() ? "" : " " + resto);
}

Resultado _tellraw(const Args& a, Ctx& ctx) {
  if (a.size() < 2) throw NaoTraduz("tellraw");
  return "tellraw " + _alvo(a[0], ctx) + " " + rawtext(texto_json(juntar(a, 1)));
}

Resultado _title(const Args& a, Ctx& ctx) {
  if (a.size() < 2) throw NaoTraduz("title");
  const std::string alvo = _alvo(a[0], ctx);
  const std::string& sub = a[1];
  if (sub == "title" || sub == "subtitle" || sub == "actionbar")
    return "titleraw " + alvo + " " + sub + " " + rawtext(texto_json(juntar(a, 2)));
  if (sub == "times") return "title " + alvo + " times " + juntar(a, 2, 5);
  if (sub == "clear" || sub == "reset") return "title " + alvo + " " + sub;
  throw NaoTraduz("title");
}

Resultado _tp(const Args& a, Ctx& ctx) {
  static const nucleo::Regex COORDENADA(R"([~^]?-?\d*\.?\d*)");
  if (a.empty()) throw NaoTraduz("tp");
  if (a.size() == 3 && COORDENADA.fullmatch(a[0]) && COORDENADA.fullmatch(a[1]) && COORDENADA.fullmatch(a[2]))
    return "tp @s " + juntar(a);
  const std::string alvo = _alvo(a[0], ctx);
  const Args resto = fatia(a, 1);
  // A destination is a target like any other (the one rule kill uses too): a name the selector
  // rule refuses is refused with that name, never as if tp were missing.
  if (resto.size() == 1) return "tp " + alvo + " " + _alvo(resto[0], ctx);
  if (resto.size() < 3) throw NaoTraduz("tp");
  Args extra = fatia(resto, 3);
  if (extra.size() >= 2 && extra[0] == "facing" && extra[1] == "entity")
    extra = {"facing", _alvo(arg(extra, 2), ctx)};  // the anchor and what follows are dropped
  return "tp " + alvo + " " + juntar(resto, 0, 3) + (extra.empty() ? "" : " " + juntar(extra));
}

Resultado _kill(const Args& a, Ctx& ctx) { return "kill " + (a.empty() ? "@s" : _alvo(a[0], ctx)); }

Resultado _xp(const Args& a, Ctx& ctx) {
  if (a.empty()) throw NaoTraduz("xp");
  Args r = a;
  if (a[0] == "add" || a[0] == "give") r = fatia(a, 1);
  else if (a[0] == "set" || a[0] == "query") throw NaoTraduz("xp " + a[0]);
  if (r.size() < 2) throw NaoTraduz("xp");
  const std::string alvo = _alvo(r[0], ctx);
  if (r.size() > 2 && r[2] == "levels") return "xp " + r[1] + "L " + alvo;
  return "xp " + r[1] + " " + alvo;
}

Resultado _gamemode(const Args& a, Ctx& ctx) {
  if (a.empty()) throw NaoTraduz("gamemode");
  return "gamemode " + a[0] + " " + (a.size() > 1 ? _alvo(a[1], ctx) : "@s");
}

Resultado _damage(const Args& a, Ctx& ctx) {
  if (a.size() < 2) throw NaoTraduz("damage");
  return "damage " + _alvo(a[0], ctx) + " " + a[1];  // type, source and place are dropped
}

Resultado _enchant(const Args& a, Ctx& ctx) {
  if (a.size() < 2) throw NaoTraduz("enchant");
  std::string nome = sem_ns(a[1]);
  if (const auto* e = linha_de(ENCANTO_JAVA, nome)) {
    if (!e->second) throw NaoTraduz("encanto");
    nome = std::string(*e->second);
  }
  return "enchant " + _alvo(a[0], ctx) + " " + nome + (a.size() > 2 ? " " + a[2] : "");
}

Resultado _spawnpoint(const Args& a, Ctx& ctx) {
  if (a.empty()) return std::string("spawnpoint @s");
  return "spawnpoint " + _alvo(a[0], ctx) + (a.size() > 1 ? " " + juntar(a, 1, 4) : "");
}

Resultado _tag(const Args& a, Ctx& ctx) {
  if (a.size() < 2) throw NaoTraduz("tag");
  return "tag " + _alvo(a[0], ctx) + " " + juntar(a, 1);
}

Resultado _testfor(const Args& a, Ctx& ctx) { return "testfor " + (a.empty() ? "@s" : _alvo(a[0], ctx)); }

Passo _data_get(const Args& a, Ctx& ctx) {
  // The question is always about the connected player: the target only decides the marker case.
  if (seletor(arg(a, 2), ctx).marcador) throw Ignorar("marcador");
  const std::string& caminho = arg(a, 3);
  if (caminho == "Health") return Passo{"especial", {}, std::nullopt, {}, "vida"};
  if (caminho == "Pos") return Passo{"especial", {}, std::nullopt, {}, "pos"};
  throw NaoTraduz("data get");
}

}  // namespace programa::bedrock::tradutor
