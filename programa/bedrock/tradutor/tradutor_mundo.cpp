// World settings, chat, sounds, block editing and spreadplayers. Values are not tested here: a
// line the game itself rejects fails when the bridge sends it.
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

Resultado _gamerule(const Args& a, Ctx&) {
  if (a.empty()) throw Ignorar("gamerule");
  const std::string regra = nucleo::minusculas(a[0]);
  // A rule Bedrock lacks counts as done and never fails the action.
  if (!contem(REGRAS_BEDROCK, regra)) throw Ignorar("regra " + a[0]);
  return "gamerule " + regra + (a.size() > 1 ? " " + juntar(a, 1) : "");
}

Resultado _time(const Args& a, Ctx&) { return "time " + juntar(a); }
Resultado _weather(const Args& a, Ctx&) { return "weather " + juntar(a); }
Resultado _difficulty(const Args& a, Ctx&) { return "difficulty " + juntar(a); }
Resultado _say(const Args& a, Ctx&) { return "say " + juntar(a); }
Resultado _me(const Args& a, Ctx&) { return "me " + juntar(a); }
Resultado _clone(const Args& a, Ctx&) { return "clone " + juntar(a); }

Resultado _setworldspawn(const Args& a, Ctx&) {
  if (a.empty()) return std::string("setworldspawn");
  return "setworldspawn " + juntar(a, 0, 3);
}

Resultado _locate(const Args& a, Ctx&) {
  if (a.size() >= 2 && a[0] == "biome") return "locate biome " + sem_ns(a[1]);
  if (a.size() >= 2 && a[0] == "structure") {
    // Bedrock names its structures otherwise (one "village" for every kind): mapped, or refused.
    const std::string java = sem_ns(a[1].rfind('#', 0) == 0 ? a[1].substr(1) : a[1]);
    const auto* e = linha_de(ESTRUTURA_JAVA, java);
    if (!e) throw NaoTraduz("estrutura " + java);
    return "locate structure " + std::string(e->second);
  }
  throw NaoTraduz("locate");
}

Resultado _tell(const Args& a, Ctx& ctx) {
  if (a.size() < 2) throw NaoTraduz("tell");
  return "tell " + _alvo(a[0], ctx) + " " + juntar(a, 1);
}

Resultado _playsound(const Args& a, Ctx& ctx) {
  if (a.size() < 3) throw Ignorar("som");
  const std::string nome = sem_ns(a[0]);
  const auto* som = linha_de(SONS, nome);
  if (!som) throw Ignorar("som " + nome);
  // The source category goes; position, volume, pitch and minimum volume stay, in Bedrock's order.
  const std::string alvo = _alvo(a[2], ctx);
  return "playsound " + std::string(som->second) + " " + alvo + (a.size() > 3 ? " " + juntar(a, 3, 9) : "");
}

Resultado _fill(const Args& a, Ctx&) {
  if (a.size() < 7) throw NaoTraduz("fill incompleto");
  std::string linha = "fill " + juntar(a, 0, 6) + " " + _bloco(a[6]);
  if (a.size() == 7) return linha;
  const std::string& modo = a[7];
  if (modo == "replace") {
    linha += " replace";
    if (a.size() > 8) linha += " " + _bloco(a[8]);
  } else if (modo == "keep" || modo == "hollow" || modo == "outline" || modo == "destroy") {
    linha += " " + modo;
  } else if (modo != "strict") {
    throw NaoTraduz("fill " + modo);
  }
  return linha;
}

Resultado _setblock(const Args& a, Ctx&) {
  if (a.size() < 4) throw NaoTraduz("setblock");
  std::string linha = "setblock " + juntar(a, 0, 3) + " " + _bloco(a[3]);
  if (a.size() > 4 && (a[4] == "keep" || a[4] == "destroy" || a[4] == "replace")) linha += " " + a[4];
  return linha;
}

Resultado _spreadplayers(const Args& a, Ctx& ctx) {
  if (a.size() < 6) throw NaoTraduz("spreadplayers");
  Args resto = fatia(a, 4);
  std::optional<std::string> altura;
  if (resto[0] == "under") {
    if (resto.size() > 1) altura = resto[1];
    resto = fatia(resto, 2);
  }
  if (!resto.empty() && (resto[0] == "true" || resto[0] == "false")) resto = fatia(resto, 1);
  if (resto.empty()) throw NaoTraduz("spreadplayers");
  const std::string alvo = _alvo(resto[0], ctx);
  if (alvo != "@s") return "spreadplayers " + juntar(a, 0, 4) + " " + alvo;

  // The connected player goes through the add-on, which lands him on a safe spot.
  const auto numero = [](const std::string& t) {
    const auto v = real_truncado(t);
    if (!v) throw NaoTraduz("spreadplayers com número estranho");
    return *v;
  };
  json dados = json::object();
  dados["x"] = numero(a[0]);
  dados["z"] = numero(a[1]);
  dados["r"] = numero(a[3]);
  if (altura) dados["u"] = numero(*altura);
  if (!ctx.dim.empty()) dados["dm"] = ctx.dim;
  auto [ordem, id] = ctx.addon("tpal", dados);
  return Passo{"addon", ordem, id};
}

}  // namespace programa::bedrock::tradutor
