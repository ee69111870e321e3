// Summons: Bedrock's summon takes no NBT, so a few keys are read and become an add-on order (a
// dropped item, a TNT with its own fuse, a creeper that explodes at once) or the spawn event and
// name tag of a Bedrock summon. Every other NBT key is dropped.
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"

namespace programa::bedrock::tradutor {

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
std::string trocar_todos(std::string s, std::string_view de, std::string_view para) {
  for (auto p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
  return s;
}

// The offsets of the position (0 0 0 without one), or nothing when a word is not relative. Every
// word is read first, so a malformed one fails the line.
std::optional<json> deslocamentos(const Args& pos) {
  if (pos.empty()) return json::array({0, 0, 0});
  std::vector<std::optional<Deslocamento>> lidos;
  for (const auto& p : pos) lidos.push_back(_relativo(p));
  json r = json::array();
  for (const auto& d : lidos) {
    if (!d) return std::nullopt;
    r.push_back(d->para_json());
  }
  return r;
}

}  // namespace

Resultado _summon(const Args& a, Ctx& ctx) {
  // The count is read only when it comes right after the id:
  // Item:{id:"minecraft:diamond",Count:3b} gives diamond and 3.
  static const nucleo::Regex ITEM(
      R"re(Item:\s*\{\s*id:\s*"?(?:minecraft:)?([a-z0-9_]+)"?\s*(?:,\s*[Cc]ount:\s*(\d+))?)re");
  // Requires lvl right after the id, which keeps the item's own id, followed by its count, from
  // being taken for an enchantment.
  static const nucleo::Regex ENCANTO(R"re(id:\s*"?(?:minecraft:)?([a-z_]+)"?\s*,\s*lvl:\s*(\d+))re");
  static const nucleo::Regex PAVIO(R"(Fuse:\s*(\d+))");
  static const nucleo::Regex ACESO(R"(Fuse:\s*0\b|ignited:\s*1b)");
  static const nucleo::Regex RAIO(R"(ExplosionRadius:\s*(\d+))");
  static const nucleo::Regex CARREGADO(R"(powered:\s*1b|powered:\s*true)");
  static const nucleo::Regex NOME_SIMPLES(R"(CustomName:\s*'(.+?)')");
  static const nucleo::Regex NOME_DUPLO(R"re(CustomName:\s*"((?:[^"\\]|\\.)*)")re");

  if (a.empty()) throw NaoTraduz("summon vazio");
  const std::string ent = sem_ns(a[0]);
  if (ent == "marker") throw Ignorar("marcador");
  std::string ent_b = ent;
  if (const auto* e = linha_de(ENTIDADE_JAVA, ent)) {
    // A row without a Bedrock value refuses the entity, except "item", which the add-on drops
    // further down. An id with no row passes unchanged.
    if (!e->second && ent != "item") throw NaoTraduz("a entidade '" + ent + "'");
    if (e->second) ent_b = std::string(*e->second);
  }
  // A position counts only with all three coordinates; the NBT is then whatever follows, joined
  // again because its blanks split it into words.
  const Args pos = a.size() >= 4 ? fatia(a, 1, 4) : Args{};
  std::string nbt;
  if (a.size() > 4) nbt = juntar(a, 4);
  else if (a.size() == 2 && !a[1].empty() && a[1][0] == '{') nbt = a[1];

  if (ent == "item") {
    const auto m = ITEM.search(nbt);
    if (!m) throw NaoTraduz("item solto sem item");
    const auto dr = deslocamentos(pos);
    if (!dr) throw NaoTraduz("item solto em coordenada absoluta");
    json dados = json::object();
    dados["it"] = m->grupo(1);
    // An absent count leaves group 2 out of the match, and the quantity becomes 1.
    dados["q"] = m->participou(2) ? inteiro_de_digitos(m->grupo(2)) : 1;
    dados["dr"] = *dr;
    json en = json::object();
    for (const auto& e : ENCANTO.finditer(nbt)) en[e.grupo(1)] = inteiro_de_digitos(e.grupo(2));
    if (!en.empty()) dados["en"] = en;
    auto [ordem, id] = ctx.addon("item", dados);
    return Passo{"addon", ordem, id};
  }

  const bool aceso = ent == "creeper" && ACESO.encontra(nbt);
  const bool carregado = ent == "creeper" && CARREGADO.encontra(nbt);
  if (ent == "tnt") {
    const auto f = PAVIO.search(nbt);
    const std::int64_t pavio = f ? inteiro_de_digitos(f->grupo(1)) : 80;
    // Read before the fuse is compared, so a malformed coordinate fails the line even with the
    // default fuse. The add-on is used only for another fuse at a relative position.
    const auto o = deslocamentos(pos);
    if (pavio != 80 && o) {
      auto [ordem, id] = ctx.addon("tnt", json{{"o", *o}, {"f", pavio}});
      return Passo{"addon", ordem, id};
    }
    return "summon tnt " + (pos.empty() ? std::string("~ ~ ~") : juntar(pos));
  }
  if (aceso) {
    // With an absolute coordinate there are no offsets to send, and the creeper goes on to the
    // summon below with its explosion event.
    if (const auto o = deslocamentos(pos)) {
      const auto r = RAIO.search(nbt);
      std::int64_t raio = r ? inteiro_de_digitos(r->grupo(1)) : 3;
      // A charged creeper doubles the radius, 3 becoming 6; the multiplication saturates because
      // the written number may be huge.
      if (carregado) raio = nucleo::multiplicar_saturado(raio, 2);
      auto [ordem, id] = ctx.addon("explodir", json{{"o", *o}, {"r", raio}});
      return Passo{"addon", ordem, id};
    }
  }

  std::string evento;
  if (carregado) evento = "minecraft:become_charged";
  // The summon takes a single event, so for a creeper both charged and lit the explosion replaces
  // the charge.
  if (aceso) evento = "minecraft:start_exploding_forced";
  std::string nome;
  auto m = NOME_SIMPLES.search(nbt);
  if (!m) m = NOME_DUPLO.search(nbt);
  if (m) nome = texto_json(trocar_todos(m->grupo(1), "\\\"", "\""));
  std::string linha = "summon " + ent_b + " " + (pos.empty() ? std::string("~ ~ ~") : juntar(pos));
  if (!evento.empty() || !nome.empty()) {
    // The name tag comes after the rotation and the event, so both must be filled in even for a
    // name alone: summon pig ~ ~ ~ ~ ~ minecraft:entity_spawned "Bob".
    linha += " ~ ~ " + (evento.empty() ? std::string("minecraft:entity_spawned") : evento);
    // A double quote inside the name would end the tag early, so it becomes a single one.
    if (!nome.empty()) linha += " \"" + trocar_todos(nome, "\"", "'") + "\"";
  }
  return linha;
}

}  // namespace programa::bedrock::tradutor
