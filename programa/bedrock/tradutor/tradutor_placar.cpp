// scoreboard: every form Bedrock can run is kept. Bedrock knows only the "dummy" criterion, and a
// score query becomes a test over the whole range, whose answer carries the score.
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

namespace {

std::string trocar_aspas(std::string s) {
  for (char& c : s)
    if (c == '"') c = '\'';
  return s;
}

}  // namespace

std::string dono_do_placar(const std::string& t, const Ctx& ctx, bool todos) {
  if (!t.empty() && t[0] == '#') return "\"" + t + "\"";
  if (todos && t == "*") return t;
  return _alvo(t, ctx);
}

Resultado _scoreboard(const Args& a, Ctx& ctx) {
  if (a.size() >= 3 && a[0] == "objectives" && a[1] == "add") {
    std::string linha = "scoreboard objectives add " + a[2] + " dummy";
    if (a.size() >= 5) linha += " \"" + trocar_aspas(texto_json(juntar(a, 4))) + "\"";
    return linha;
  }
  if (a.size() >= 2 && a[0] == "objectives") {
    if (a[1] == "modify") throw Ignorar("scoreboard modify");
    return "scoreboard " + juntar(a);
  }
  if (a.size() >= 3 && a[0] == "players") {
    const std::string& sub = a[1];
    const std::string holder = dono_do_placar(a[2], ctx, true);
    Args args = fatia(a, 3);
    if (sub == "operation" && args.size() >= 4) args[2] = dono_do_placar(args[2], ctx);
    if (sub == "get") return "scoreboard players test " + holder + " " + arg(args, 0) + " * *";
    return "scoreboard players " + sub + " " + holder + (args.empty() ? "" : " " + juntar(args));
  }
  throw NaoTraduz("scoreboard");
}

}  // namespace programa::bedrock::tradutor
