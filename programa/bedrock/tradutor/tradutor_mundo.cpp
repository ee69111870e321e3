// World settings, chat, sounds, block editing and spreadplayers. Values are not tested here: a
// line the game itself rejects fails when the bridge sends it.
//
// Block editing keeps bedrock and the End portal blocks, as the Java channel does with its
// protection: Bedrock has no block tags and no "every block but these", so a filter naming a
// protected block becomes one never found in the ground (nothing changes), a setblock runs only
// where none stands, a fill that would replace everything in its box becomes the add-on's order
// "fill", which changes the box block by block and leaves them, and a clone, which copies over
// whatever stands, is refused.
#include <cmath>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"
#include "programa/minecraft/blocos_protegidos.hpp"

namespace programa::bedrock::tradutor {

namespace {

using programa::minecraft::PROTEGIDOS;

// The filter of a fill, or "structure_void" in place of a protected block. The game reads the id
// and its namespace in any case ("Minecraft:BEDROCK" is bedrock); a namespace left without an id
// is no block the protection can tell.
std::string filtro_seguro(const std::string& escrito) {
  const std::string filtro = _bloco(escrito);
  const std::string id = nucleo::minusculas(filtro);
  if (id.empty() || id.back() == ':')
    throw Desprotege("o filtro do fill \"" + nucleo::strip(escrito) + "\" não diz qual bloco troca: a proteção da "
                     "bedrock e do portal do End não sabe lê-lo (escreva o bloco inteiro, como minecraft:stone)");
  return programa::minecraft::protegido(sem_ns(id)) ? std::string("structure_void") : filtro;
}

// A fill over everything in its box, as the add-on's order: each corner's numbers as written,
// flagged 1 where they count from the player ("~"). The add-on knows only the player's place.
Passo fill_pelo_addon(const Args& a, const std::string& bloco, const std::string& modo, Ctx& ctx) {
  if (ctx.lugar_outro)
    throw Desprotege("fill sem filtro num lugar mudado pelo execute: no Bedrock ele trocaria a bedrock e o portal "
                     "do End (use replace com o bloco a trocar)");
  json caixa = json::array(), relativo = json::array();
  for (std::size_t k = 0; k < 6; ++k) {
    const std::string& c = a[k];
    if (!c.empty() && c[0] == '^')
      throw Desprotege("fill sem filtro com coordenada local (^): no Bedrock ele trocaria a bedrock e o portal do "
                       "End (use ~ ou replace com o bloco a trocar)");
    if (const auto d = _relativo(c)) {
      caixa.push_back(d->para_json());
      relativo.push_back(1);
      continue;
    }
    const auto v = nucleo::ler_real(c);
    if (!v || !std::isfinite(*v)) throw LinhaMalEscrita("coordenada do fill");
    if (std::trunc(*v) == *v && std::fabs(*v) < 9.0e15) caixa.push_back(static_cast<std::int64_t>(*v));
    else caixa.push_back(*v);
    relativo.push_back(0);
  }
  json dados = json::object();
  dados["a"] = std::move(caixa);
  dados["r"] = std::move(relativo);
  dados["b"] = bloco;
  if (modo == "hollow" || modo == "outline") dados["m"] = modo;
  auto [ordem, id] = ctx.addon("fill", dados);
  return Passo{"addon", std::move(ordem), std::move(id)};
}

}  // namespace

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
Resultado _clone(const Args&, Ctx&) {
  throw Desprotege("o clone troca os blocos do destino sem filtro (bedrock e portal do End incluídos); ele não é "
                   "enviado");
}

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

Resultado _fill(const Args& a, Ctx& ctx) {
  if (a.size() < 7) throw NaoTraduz("fill incompleto");
  const std::string bloco = _bloco(a[6]);
  const std::string linha = "fill " + juntar(a, 0, 6) + " " + bloco;
  const std::string modo = a.size() > 7 ? a[7] : std::string();
  if (modo == "keep") return linha + " keep";  // only air is replaced
  if (modo == "replace" && a.size() > 8) return linha + " replace " + filtro_seguro(a[8]);
  if (!modo.empty() && modo != "replace" && modo != "hollow" && modo != "outline" && modo != "destroy" &&
      modo != "strict")
    throw NaoTraduz("fill " + modo);
  return fill_pelo_addon(a, bloco, modo, ctx);
}

Resultado _setblock(const Args& a, Ctx&) {
  if (a.size() < 4) throw NaoTraduz("setblock");
  const std::string pos = juntar(a, 0, 3);
  std::string linha = "execute";
  for (std::string_view b : PROTEGIDOS) linha.append(" unless block ").append(pos).append(" ").append(b);
  linha += " run setblock " + pos + " " + _bloco(a[3]);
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
