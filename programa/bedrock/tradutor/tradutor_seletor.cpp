// Java Edition targets as Bedrock selectors. What a Bedrock selector cannot say but the add-on can
// check (the player alive, an armour slot empty, an item missing: the nbt= tests the kit and
// supply lines write) is set apart; the streamer's own player becomes @s, unless the command runs as
// someone else.
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/minecraft/nome_jogador.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

namespace {

// Both length bounds are inclusive, and the test goes byte by byte, so an accented letter or a
// blank makes it false.
bool so_nome_de_jogador(std::string_view t, std::size_t minimo, std::size_t maximo) {
  if (t.size() < minimo || t.size() > maximo) return false;
  for (const char c : t)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The size test keeps a lone quote from counting as an opening and a closing one, which would make
// the caller's substr(1, size - 2) wrap around.
bool entre_aspas(std::string_view t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }

std::string sem_aspas_duplas(std::string_view v) {
  while (!v.empty() && v.front() == '"') v.remove_prefix(1);
  while (!v.empty() && v.back() == '"') v.remove_suffix(1);
  return std::string(v);
}

std::string sem_exclamacoes(std::string_view v) {
  while (!v.empty() && v.front() == '!') v.remove_prefix(1);
  return std::string(v);
}

}  // namespace

// Returns the trimmed nick, or an empty string when it is not a valid name or is still the
// placeholder. An empty result switches off each comparison with the streamer in seletor, so no
// target is then matched by name.
std::string _nick_ok(std::string_view nick) {
  std::string t = nucleo::strip(nick);
  if (!programa::minecraft::nome_valido(t) || t == "SEU_NICK_AQUI") return {};
  return t;
}

// Gives an object with a single key (vivo, morto, slot or item) that seletor merges and later
// moves into the fields of its result. Blanks are dropped first, so "{Health: 0.0f}" is recognised
// too. The text must match as a whole: one extra NBT key makes the line refused.
json _nbt_condicao(std::string_view nbt, bool negado) {
  std::string t;
  for (const char c : nbt)
    if (c != ' ') t.push_back(c);
  if (t == "{Health:0.0f}") return negado ? json{{"vivo", true}} : json{{"morto", true}};
  // Negated inventory tests skip this block and reach the throw. A slot number needs a row in
  // SLOT_NUMERO: 103 gives "cabeca", while 5 fits the pattern, finds no row and is refused as
  // well.
  if (!negado) {
    static const nucleo::Regex SLOT(R"(\{Inventory:\[\{Slot:(-?\d+)b\}\]\})");
    static const nucleo::Regex ID(R"re(\{Inventory:\[\{id:"(?:minecraft:)?([a-z0-9_]+)"\}\]\})re");
    // The kit lines test one of the two at every line: the pattern that cannot match is skipped.
    const std::string_view v = t;
    if (v.starts_with("{Inventory:[{Slot:"))
      if (const auto m = SLOT.fullmatch(t))
        if (const auto* s = linha_de(SLOT_NUMERO, m->grupo(1))) return json{{"slot", s->second}};
    if (v.starts_with("{Inventory:[{id:"))
      if (const auto m = ID.fullmatch(t)) return json{{"item", m->grupo(1)}};
  }
  throw NaoTraduz("condição de NBT");
}

Seletor seletor(std::string_view texto, std::string_view nick, bool nick_executa) {
  const std::string t = nucleo::strip(texto);
  const std::string eu = _nick_ok(nick);
  // A gamertag with blanks is one word between double quotes, in Java's line and in Bedrock's.
  const std::string nome = entre_aspas(t) ? t.substr(1, t.size() - 2) : t;
  // The comparison is case-sensitive and made with the outer quotes off. When someone else
  // executes, @s would point at that entity, so the name itself is written; the last field marks
  // the streamer in both cases.
  if (!eu.empty() && nome == eu) {
    if (!nick_executa) return Seletor{programa::minecraft::nome_no_comando(eu), false, {}, {}, false, true};
    return Seletor{"@s", false, {}, {}, false, true};
  }
  // Without "@" the target has to be a name: a plain one of 1 to 16 characters, or a valid one
  // inside quotes. A name with blanks and no quotes is refused.
  if (t.empty() || t[0] != '@') {
    if (so_nome_de_jogador(t, 1, 16)) return Seletor{t};
    if (nome != t && programa::minecraft::nome_valido(nome)) return Seletor{programa::minecraft::nome_no_comando(nome)};
    throw NaoTraduz("alvo '" + nucleo::cortar(t, 20) + "'");
  }

  std::string cabeca = nucleo::cortar(t, 2);
  std::string_view argumentos;
  if (t.size() > cabeca.size()) {
    if (t[cabeca.size()] != '[' || t.back() != ']') throw NaoTraduz("seletor '" + nucleo::cortar(t, 30) + "'");
    // For "@a[tag=x]" this takes 5 characters from index 3, "tag=x". The view points into t, which
    // must outlive the loop below.
    argumentos = std::string_view(t).substr(cabeca.size() + 1, t.size() - cabeca.size() - 2);
  }
  static constexpr std::array<std::string_view, 6> CABECAS{"@s", "@p", "@a", "@e", "@r", "@n"};
  if (!contem(CABECAS, cabeca)) throw NaoTraduz("seletor '" + cabeca + "'");
  if (cabeca == "@n") cabeca = "@e";

  std::vector<std::string> saida;
  json condicoes = json::object();
  // Under an `as` of someone else @s is that entity and @p the nearest player: both stay.
  bool streamer = nick_executa && (cabeca == "@s" || cabeca == "@p");
  bool pelo_nome = false;  // names the streamer by name, kept as written
  bool marcador = false;
  // The limit waits here until the whole list is read, because a later name filter may still turn
  // the selector into @s.
  std::optional<std::string> conta;
  // Writes each bound that exists under its own Bedrock key: bounds 5 and 10 on level become lm=5
  // and l=10.
  const auto intervalo = [&saida](std::string_view valor, const char* chave_baixo, const char* chave_alto) {
    const auto [baixo, alto] = _intervalo(valor);
    if (baixo) saida.push_back(std::string(chave_baixo) + "=" + *baixo);
    if (alto) saida.push_back(std::string(chave_alto) + "=" + *alto);
  };

  for (const std::string& item : _virgulas(argumentos)) {
    const auto igual = item.find('=');
    // An item without "=" becomes a key with an empty value, since substr up to npos takes it
    // whole.
    const std::string chave = nucleo::strip(std::string_view(item).substr(0, igual));
    const std::string valor =
        igual == std::string::npos ? std::string() : nucleo::strip(std::string_view(item).substr(igual + 1));
    static constexpr std::array<std::string_view, 4> CABECAS_NOME{"@a", "@p", "@e", "@r"};
    static constexpr std::array<std::string_view, 14> PASSAM{"x", "y", "z", "dx", "dy", "dz", "tag",
                                                             "name", "scores", "family", "rx", "rxm", "ry", "rym"};
    // A filter naming the streamer is dropped when he executes, as @s already says it. The value
    // keeps its "!", so name=!Nick does not match here and goes through below as an ordinary
    // negated filter.
    if (chave == "name" && !eu.empty() && sem_aspas_duplas(valor) == eu && contem(CABECAS_NOME, cabeca)) {
      if (nick_executa) {
        streamer = true;
      } else {
        pelo_nome = true;
        saida.push_back(chave + "=" + valor);
      }
    } else if (chave == "limit") {
      conta = valor;
    } else if (chave == "sort" || chave == "team") {
    } else if (chave == "distance") {
      const auto [baixo, alto] = _intervalo(valor);
      // A lower bound of 0 beside an upper one adds nothing and is left out: bounds 0 and 10 give
      // only r=10. Alone it stays as rm=0, otherwise the filter would vanish.
      if (baixo && ((*baixo != "0" && *baixo != "0.0") || !alto)) saida.push_back("rm=" + *baixo);
      if (alto) saida.push_back("r=" + *alto);
    } else if (chave == "level") {
      intervalo(valor, "lm", "l");
    } else if (chave == "gamemode") {
      saida.push_back("m=" + valor);
    } else if (chave == "type") {
      const bool negado = !valor.empty() && valor[0] == '!';
      // The "!" comes off for the table lookup and is put back when writing:
      // type=!minecraft:evoker becomes type=!evocation_illager. A name without a Bedrock value in
      // the table keeps its Java id.
      std::string id = sem_ns(sem_exclamacoes(valor));
      if (id == "marker" && !negado) marcador = true;
      if (const auto* e = linha_de(ENTIDADE_JAVA, id); e && e->second) id = std::string(*e->second);
      saida.push_back("type=" + std::string(negado ? "!" : "") + id);
    } else if (chave == "nbt") {
      const bool negado = !valor.empty() && valor[0] == '!';
      const json c = _nbt_condicao(sem_exclamacoes(valor), negado);
      // Several nbt filters add up in one object; if two give the same key, the later one wins.
      for (const auto& [k, v] : c.items()) condicoes[k] = v;
    } else if (contem(PASSAM, chave)) {
      saida.push_back(chave + "=" + valor);
    } else if (chave == "x_rotation") {
      intervalo(valor, "rxm", "rx");
    } else if (chave == "y_rotation") {
      intervalo(valor, "rym", "ry");
    } else {
      throw NaoTraduz("filtro '" + chave + "' do seletor");
    }
  }

  // @s is a single entity, so the limit is dropped with it: @a[name=Nick,limit=1] run by Nick
  // becomes plain "@s".
  if (streamer) cabeca = "@s";
  else if (conta) saida.push_back("c=" + *conta);
  // The result has a field for "alive" but none for "dead", so the test is refused; dropping it
  // would widen the target.
  if (condicoes.contains("morto")) throw NaoTraduz("condição 'morto'");

  Seletor s{cabeca};
  if (!saida.empty()) {
    s.texto += "[";
    for (std::size_t i = 0; i < saida.size(); ++i) s.texto += (i ? "," : "") + saida[i];
    s.texto += "]";
  }
  // These conditions are not in the text. A caller that uses only the text loses them, which is
  // why _alvo refuses a selector that carries one.
  s.vivo = condicoes.contains("vivo") && condicoes["vivo"].get<bool>();
  if (condicoes.contains("slot")) s.slot_vazio = condicoes["slot"].get<std::string>();
  if (condicoes.contains("item") && !condicoes["item"].get<std::string>().empty())
    s.sem_itens.push_back(condicoes["item"].get<std::string>());
  s.marcador = marcador;
  // When the streamer executes, @s is him. Otherwise @s is someone else, and only a name filter
  // with his nick identifies him.
  s.eu = nick_executa ? cabeca == "@s" : pelo_nome;
  return s;
}

Seletor seletor(std::string_view texto, const Ctx& ctx) { return seletor(texto, ctx.nick, !ctx.outro_executa); }

std::string _alvo(std::string_view texto, const Ctx& ctx) { return _alvo(texto, ctx.nick, !ctx.outro_executa); }

// For commands that can carry nothing but the selector text. Conditions are checked before the
// marker, so a marker target with a condition is refused, not skipped.
std::string _alvo(std::string_view texto, std::string_view nick, bool nick_executa) {
  Seletor s = seletor(texto, nick, nick_executa);
  if (s.vivo || !s.slot_vazio.empty() || !s.sem_itens.empty()) throw NaoTraduz("condição no alvo");
  if (s.marcador) throw Ignorar("marcador");
  return std::move(s.texto);
}

}  // namespace programa::bedrock::tradutor
