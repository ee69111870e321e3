// The interpreter of the Commands mode: one chat request read, stage by stage, into a command key
// with its parameter record and display text, or a refusal; and the builders that check a found
// mob, item or effect against the switches, limits and game version.
#include <cmath>

#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"
#include "programa/modos/comandos/comandos_logica_interno.hpp"

namespace programa::comandos_logica {

namespace DL = drops_logica;
namespace AL = aleatorio_logica;

namespace {

// --- word tables of the interpreter ----------------------------------------------------------------

struct Frase {
  std::string_view frase, cid, valor;  // valor empty: none
};
constexpr std::array<Frase, 85> _FRASES = {{
    {"limpar itens", "limpar_itens", ""},
    {"despawnar itens", "limpar_itens", ""},
    {"apagar itens", "limpar_itens", ""},
    {"remover itens", "limpar_itens", ""},
    {"sumir itens", "limpar_itens", ""},
    {"limpar chao", "limpar_itens", ""},
    {"clear items", "limpar_itens", ""},
    {"despawn items", "limpar_itens", ""},
    {"limpiar items", "limpar_itens", ""},
    {"limpar mobs", "limpar_mobs", ""},
    {"despawnar mobs", "limpar_mobs", ""},
    {"remover mobs", "limpar_mobs", ""},
    {"apagar mobs", "limpar_mobs", ""},
    {"matar mobs", "limpar_mobs", ""},
    {"limpar monstros", "limpar_mobs", ""},
    {"clear mobs", "limpar_mobs", ""},
    {"despawn mobs", "limpar_mobs", ""},
    {"limpiar mobs", "limpar_mobs", ""},
    {"dia", "tempo", "day"},
    {"day", "tempo", "day"},
    {"amanhecer", "tempo", "day"},
    {"noite", "tempo", "night"},
    {"night", "tempo", "night"},
    {"noche", "tempo", "night"},
    {"anoitecer", "tempo", "night"},
    {"meio dia", "tempo", "noon"},
    {"meiodia", "tempo", "noon"},
    {"noon", "tempo", "noon"},
    {"meia noite", "tempo", "midnight"},
    {"madrugada", "tempo", "midnight"},
    {"midnight", "tempo", "midnight"},
    {"sol", "clima", "clear"},
    {"ensolarado", "clima", "clear"},
    {"clear", "clima", "clear"},
    {"sunny", "clima", "clear"},
    {"clima limpo", "clima", "clear"},
    {"tempo limpo", "clima", "clear"},
    {"chuva", "clima", "rain"},
    {"rain", "clima", "rain"},
    {"lluvia", "clima", "rain"},
    {"tempestade", "clima", "thunder"},
    {"trovoada", "clima", "thunder"},
    {"storm", "clima", "thunder"},
    {"thunder", "clima", "thunder"},
    {"tormenta", "clima", "thunder"},
    {"curar", "curar", ""},
    {"cura", "curar", ""},
    {"heal", "curar", ""},
    {"curame", "curar", ""},
    {"vida", "curar", ""},
    {"comida", "comida", ""},
    {"alimentar", "comida", ""},
    {"feed", "comida", ""},
    {"matar a fome", "comida", ""},
    {"saciar", "comida", ""},
    {"raio", "raio", ""},
    {"lightning", "raio", ""},
    {"rayo", "raio", ""},
    {"trovao", "raio", ""},
    {"fogo", "fogo", ""},
    {"fire", "fogo", ""},
    {"fuego", "fogo", ""},
    {"incendiar", "fogo", ""},
    {"pegar fogo", "fogo", ""},
    {"limpar inventario", "limpar_inventario", ""},
    {"clear inventory", "limpar_inventario", ""},
    {"zerar inventario", "limpar_inventario", ""},
    {"limpiar inventario", "limpar_inventario", ""},
    {"apagar inventario", "limpar_inventario", ""},
    {"void", "void", ""},
    {"cair no void", "void", ""},
    {"vazio", "void", ""},
    {"apagar chao", "void", ""},
    {"buraco", "void", ""},
    {"matar", "matar", ""},
    {"kill", "matar", ""},
    {"morrer", "matar", ""},
    {"suicidio", "matar", ""},
    {"morir", "matar", ""},
    {"explodir", "explodir", ""},
    {"explosao", "explodir", ""},
    {"explode", "explodir", ""},
    {"boom", "explodir", ""},
    {"explotar", "explodir", ""},
    {"bomba", "explodir", ""},
}};

struct Par {
  std::string_view de, para;
};
constexpr std::array<Par, 7> NOMES_VALOR = {{{"day", "Dia"},
                                             {"night", "Noite"},
                                             {"noon", "Meio-dia"},
                                             {"midnight", "Meia-noite"},
                                             {"clear", "Sol"},
                                             {"rain", "Chuva"},
                                             {"thunder", "Tempestade"}}};
constexpr std::array<Par, 13> GAMEMODES = {{{"0", "survival"},
                                            {"1", "creative"},
                                            {"2", "adventure"},
                                            {"3", "spectator"},
                                            {"criativo", "creative"},
                                            {"creative", "creative"},
                                            {"sobrevivencia", "survival"},
                                            {"survival", "survival"},
                                            {"supervivencia", "survival"},
                                            {"aventura", "adventure"},
                                            {"adventure", "adventure"},
                                            {"espectador", "spectator"},
                                            {"spectator", "spectator"}}};
constexpr std::array<Par, 3> NOMES_DIM = {{{"nether", "Ir para o Nether"},
                                           {"end", "Ir para o End"},
                                           {"overworld", "Voltar para o mundo normal"}}};
constexpr std::array<Par, 14> _DIM = {{{"nether", "nether"},
                                       {"inferno", "nether"},
                                       {"inframundo", "nether"},
                                       {"el nether", "nether"},
                                       {"o nether", "nether"},
                                       {"el end", "end"},
                                       {"o end", "end"},
                                       {"end", "end"},
                                       {"fim", "end"},
                                       {"the end", "end"},
                                       {"overworld", "overworld"},
                                       {"mundo normal", "overworld"},
                                       {"superficie", "overworld"},
                                       {"mundo", "overworld"}}};

constexpr auto _XP = palavras({"exp", "experiencia", "level", "levels", "niveis", "nivel", "niveles", "xp"});
constexpr auto _BLOCOS = palavras({"block", "blocks", "bloco", "blocos", "bloque", "bloques", "m", "metros"});
constexpr auto _EFEITO_PALAVRA =
    palavras({"efecto", "efectos", "efeito", "efeitos", "effect", "effects", "pocao", "pocion", "potion"});
constexpr auto _TIRAR = palavras({"apaga",   "apagar", "borra",  "borrar", "cancelar", "clear",   "delete",
                                  "elimina", "eliminar", "exclui", "excluir", "limpa",  "limpar",  "qubra",
                                  "quebra",  "quebrar", "quita",  "quitar", "remove",   "remover", "retira",
                                  "retirar", "saca",   "sacar",  "sem",    "tira",     "tirar"});
constexpr auto _TUDO_EF = palavras({"all effects", "efectos", "efeito", "efeitos todos", "efeitos", "effect",
                                    "effects", "los efectos", "os efeitos", "the effects", "todos efeitos",
                                    "todos los efectos", "todos os efeitos", "tudo efeito"});
constexpr auto _TUDO_INV = palavras({"all items", "everything", "inventario completo", "inventario", "inventory",
                                     "itens", "o inventario", "os itens", "todo", "todos itens", "todos los items",
                                     "todos os itens", "tudo"});
constexpr auto _VERBO_MOB = palavras({"aparecer", "chama", "chamar", "coloca", "colocar", "convocar", "crear",
                                      "cria", "criar", "faz", "fazer", "genera", "generar", "invoca", "invocar",
                                      "invoque", "lanza", "manda", "mandame", "mandar", "mande", "por", "spaw",
                                      "spawn", "spawna", "spawnar", "spawnear", "summon", "surgir"});
constexpr auto _MOB_ALEATORIO = palavras({"bicho", "bichos", "mob", "mobs", "mob aleatorio", "mobs aleatorios",
                                          "monstro", "monstros", "monstro aleatorio"});
constexpr auto _ITEM_ALEATORIO = palavras(
    {"item", "itens", "item aleatorio", "itens aleatorios", "coisa aleatoria", "objeto aleatorio"});
constexpr auto PACOTES = palavras({"pack", "pacote", "stack", "packs", "pacotes", "stacks"});
constexpr auto CONECTORES = palavras({"pro", "pra", "pelo", "ao", "al", "to", "the", "el", "go", "ir", "me", "nos"});
constexpr auto IR = palavras({"ir", "vai", "va", "leva", "levar", "manda", "mandar", "go", "llevar", "lleva", "send"});
constexpr auto LUGARES = palavras(
    {"coordenada", "coordenadas", "frente", "random", "aleatorio", "aleatoria", "qualquer", "lugar"});
constexpr auto MODO_GUIA = palavras({"gamemode", "gm", "modo"});
constexpr auto MODO_VERBO = palavras({"modo", "ficar", "virar"});
constexpr auto ARTIGOS = palavras({"o", "a", "os", "as", "meu", "minha", "meus", "minhas", "seu", "sua", "do", "da", "de"});
constexpr auto OVOS = palavras({"ovo", "ovos"});
constexpr auto OVO_LIGA = palavras({"de", "do", "da"});
constexpr auto FLECHAS = palavras({"flecha", "flechas", "arrow", "arrows"});

template <std::size_t N>
const Par* em(const std::array<Par, N>& t, std::string_view w) {
  return interno::linha_de(t, &Par::de, w);
}

using interno::juntar;
using interno::so_digitos;

using interno::titulo;
std::string nome_efeito(std::string_view eid) { return std::string(efeito(eid)->nomes[0]); }

Resultado ruido() { return recusar(std::string(NAO_E_COMANDO)); }
Resultado desligado(std::string_view cid) { return recusar("comando desligado (" + titulo(cid) + ")"); }

// --- the steps bound to one request ---------------------------------------------------------------------

struct Pedido {
  const Estado& est;
  const Catalogo& cat_itens;
  const CatalogoMobs& cat_mobs;
  std::string frase;
  std::int64_t qtd = 1;
  // The item lookups of this request: the same text often comes back at a later stage (a comment
  // without numbers or fillers is its own item phrase), and a miss costs a close-match search.
  mutable std::vector<std::pair<std::string, std::optional<std::string>>> achados;

  std::optional<std::string> achar_item(const std::string& texto) const {
    for (const auto& [t, r] : achados)
      if (t == texto) return r;
    auto r = cat_itens.achar(texto);
    achados.emplace_back(texto, r);
    return r;
  }

  Resultado ligado_ou_motivo(std::string_view cid, json params, std::string nome) const {
    if (est.comando_ligado(cid)) return aceitar(std::string(cid), std::move(params), std::move(nome));
    return desligado(cid);
  }

  static std::optional<std::string> dim_de(const std::vector<std::string>& palavras, std::size_t desde) {
    std::vector<std::string> ws;
    for (std::size_t i = desde; i < palavras.size(); ++i)
      if (!_FILLER.contem(palavras[i]) && !CONECTORES.contem(palavras[i])) ws.push_back(palavras[i]);
    if (ws.empty()) return std::nullopt;
    if (const Par* d = em(_DIM, juntar(ws))) return std::string(d->para);
    return std::nullopt;
  }

  std::optional<std::string> acha_mob() const {
    if (_MOB_ALEATORIO.contem(frase)) return "aleatorio";
    if (auto id = AL::entender(frase, cat_mobs)) return id;
    std::vector<std::string> ws = nucleo::split(frase);
    bool trocou = false;
    for (auto& w : ws) {
      const std::string_view certo = typo_mob(w);
      if (certo != w) {
        w = std::string(certo);
        trocou = true;
      }
    }
    // The same words ask the same question: only a correction is worth a second lookup.
    return trocou ? AL::entender(juntar(ws), cat_mobs) : std::nullopt;
  }

  std::optional<std::string> acha_item() const {
    if (_ITEM_ALEATORIO.contem(frase)) return "aleatorio";
    std::vector<std::string> ws;
    for (auto& w : nucleo::split(frase))
      if (!PACOTES.contem(w)) ws.push_back(w);
    const std::string f2 = corrigir_digitacao(ws.empty() ? frase : juntar(ws));
    if (const auto alias = alias_item(f2); !alias.empty()) return std::string(alias);
    if (auto id = achar_item(frase)) return id;
    if (cat_itens.tem(f2)) return f2;
    if (f2 != frase)
      if (auto id = achar_item(f2)) return id;
    const auto partes = nucleo::split(f2);
    if (partes.size() == 2) return achar_item(partes[0] + " de " + partes[1]);
    return std::nullopt;
  }

  Resultado monta_mob(const std::string& mid) const {
    const bool aleatorio = mid == "aleatorio";
    if (!aleatorio && (cat_mobs.proibido(mid) || mob_fixo_proibido(mid)))
      return recusar("mob proibido (" + cat_mobs.nome(mid) + ")");
    if (!est.comando_ligado("mob")) return desligado("mob");
    if (!aleatorio && !est.mob_ligado(mid)) return recusar("mob desligado (" + cat_mobs.nome(mid) + ")");
    const std::int64_t n = _limitar(qtd, 1, est.num("comandos_max_mobs", 1, 200));
    const std::string nome = aleatorio ? "mob aleatório" : cat_mobs.nome(mid);
    return aceitar("mob", json{{"mob", mid}, {"qtd", n}}, n > 1 ? std::to_string(n) + " " + nome : nome);
  }

  Resultado monta_item(const std::string& iid, std::string_view como) const {
    const std::string cid = como == "soltar" ? "soltar" : "dar";
    const bool aleatorio = iid == "aleatorio";
    if (!aleatorio && cat_itens.proibido(iid)) return recusar("item proibido (" + cat_itens.nome(iid) + ")");
    if (!est.comando_ligado(cid)) return desligado(cid);
    if (!aleatorio && !est.item_ligado(iid)) return recusar("item desligado (" + cat_itens.nome(iid) + ")");
    if (!aleatorio && !item_na_versao(iid))
      return recusar("item não existe no Minecraft " + VERSAO().ler() + " (" + cat_itens.nome(iid) + ")");
    const std::int64_t n = _limitar(qtd, 1, est.num("comandos_max_itens", 1, 2304));
    const std::string nome = aleatorio ? "item aleatório" : cat_itens.nome(iid);
    return aceitar(cid, json{{"item", iid}, {"qtd", n}},
                   std::string(cid == "soltar" ? "Soltar" : "Dar") + " " + std::to_string(n) + " " + nome);
  }

  // The same checks as a typed effect, version included: an effect the connected game lacks would
  // be refused by the game and still count as done.
  Resultado monta_efeito(const PedidoEfeito& e) const { return _monta_efeito(e.eid, e.seg, e.niv, e.sempre, est); }
};

}  // namespace

// --- effect, variant and armour-set builders -------------------------------------------------------------

Resultado _monta_efeito(std::string_view eid, std::optional<std::int64_t> seg, std::optional<std::int64_t> niv,
                        bool sempre, const Estado& est) {
  if (!est.comando_ligado("efeito")) return desligado("efeito");
  if (!est.efeito_ligado(eid)) return recusar("efeito desligado (" + nome_efeito(eid) + ")");
  if (na_lista(EFEITOS_SO_26, eid) && !versao_nova())
    return recusar("efeito não existe no Minecraft " + VERSAO().ler() + " (" + nome_efeito(eid) + ")");
  const std::int64_t mx = est.num("comandos_max_efeito_s", 1, 3600);
  std::int64_t s = sempre ? mx : _limitar(seg.value_or(30), 1, mx);
  const std::int64_t n = _limitar(niv.value_or(1), 1, est.num("comandos_max_nivel", 1, 255));
  if (na_lista(EFEITOS_INSTANTANEOS, eid)) s = 1;
  return aceitar("efeito", json{{"efeito", eid}, {"segundos", s}, {"nivel", n}},
                 nome_efeito(eid) + " " + std::to_string(s) + "s nível " + std::to_string(n));
}

Resultado _monta_mob_var(std::string_view mid, std::optional<std::int64_t> qtd, Variante var, const Estado& est,
                         const CatalogoMobs& cat_mobs) {
  if (cat_mobs.proibido(mid) || mob_fixo_proibido(mid)) return recusar("mob proibido (" + cat_mobs.nome(mid) + ")");
  if (!est.comando_ligado("mob")) return desligado("mob");
  if (!est.mob_ligado(mid)) return recusar("mob desligado (" + cat_mobs.nome(mid) + ")");
  const std::int64_t n =
      _limitar(qtd && *qtd != 0 ? *qtd : 1, 1, est.num("comandos_max_mobs", 1, 200));
  const std::string nome = cat_mobs.nome(mid) + (var.bebe ? " bebê" : var.carregado ? " carregado" : "");
  return aceitar("mob", json{{"mob", mid}, {"qtd", n}, {"bebe", var.bebe}, {"carregado", var.carregado}},
                 n > 1 ? std::to_string(n) + " " + nome : nome);
}

Resultado _monta_conjunto(const std::vector<std::string>& ids, const Estado& est, const Catalogo& cat_itens) {
  if (!est.comando_ligado("dar")) return desligado("dar");
  for (const auto& id : ids)
    if (!cat_itens.tem(id) || cat_itens.proibido(id) || !est.item_ligado(id) || !item_na_versao(id))
      return recusar("item desligado (" + cat_itens.nome(id) + ")");
  const std::string& primeiro = ids.front();
  const std::string nome = nucleo::strip(
      "Dar armadura completa " + std::string(mat_nome(primeiro.substr(0, primeiro.find('_')))));
  return aceitar("dar",
                 json{{"item", primeiro}, {"itens", ids}, {"qtd", 1}, {"enc", json::object()}, {"livro", false}},
                 nome);
}

// --- the recognition chain --------------------------------------------------------------------------------

namespace {

std::string numeros_em_texto(const std::vector<std::int64_t>& nums) {
  std::string r;
  for (auto n : nums) r += (r.empty() ? "" : " ") + std::to_string(n);
  return r;
}

Resultado xp_de(const Pedido& p, const std::vector<std::int64_t>& nums) {
  const std::int64_t n = _limitar(nums.empty() ? 1 : nums.front(), 1, p.est.num("comandos_max_xp", 1, 1000));
  return p.ligado_ou_motivo("xp", json{{"niveis", n}}, std::to_string(n) + " níveis de XP");
}

// Stage 3: a typed game command, as a finished result or a rebuilt request text.
std::optional<Resultado> etapa_literal(const Literal& lit, std::string& texto, const Pedido& p) {
  switch (lit.tipo) {
    case Literal::Tipo::resultado:
      return lit.resultado;
    case Literal::Tipo::frase:
      texto = lit.texto;
      return std::nullopt;
    case Literal::Tipo::item:
      texto = "dar " + std::to_string(lit.qtd) + " " + lit.texto;
      return std::nullopt;
    case Literal::Tipo::mob:
      if (lit.var) return _monta_mob_var(lit.texto, lit.qtd, lit.var, p.est, p.cat_mobs);
      texto = "spawnar " + lit.texto;
      std::replace(texto.begin(), texto.end(), '_', ' ');
      return std::nullopt;
    case Literal::Tipo::efeito:
      return _monta_efeito(lit.texto, lit.seg, lit.niv, lit.sempre, p.est);
    case Literal::Tipo::tirar_efeito:
      if (!p.est.comando_ligado("tirar_efeito")) return desligado("tirar_efeito");
      if (!lit.texto.empty())
        return aceitar("tirar_efeito", json{{"efeito", lit.texto}}, "Tirar " + nome_efeito(lit.texto));
      return aceitar("tirar_efeito", json{{"efeito", nullptr}}, "Tirar todos os efeitos");
    case Literal::Tipo::tirar_item:
      if (!p.est.comando_ligado("tirar_item")) return desligado("tirar_item");
      return aceitar("tirar_item", json{{"item", lit.texto}}, "Tirar " + p.cat_itens.nome(lit.texto));
    case Literal::Tipo::xp:
      texto = "xp " + std::to_string(lit.qtd);
      return std::nullopt;
  }
  return std::nullopt;
}

// Stage 4: armour sets and enchanted items.
std::optional<Resultado> etapa_encantados(const std::string& texto, const Pedido& p) {
  static const nucleo::Regex numero_nas_pontas("^\\d+\\s+|\\s+\\d+$");
  const std::string baixo = nucleo::minusculas(texto);
  if (baixo.starts_with("tp ") || baixo.starts_with("efeito") || baixo.starts_with("effect")) return std::nullopt;
  const std::string frase_toda = DL::norm(corrigir_digitacao(DL::norm(texto)));
  const std::string so_nome = numero_nas_pontas.sub(frase_toda, "");
  const std::vector<std::string> ws = nucleo::split(frase_toda);
  std::vector<std::string> sem_enc, com_enc;
  bool tem_encantado = false;
  for (const auto& w : ws) {
    tem_encantado = tem_encantado || _PALAVRA_ENCANTADO.contem(w);
    if (so_digitos(w) || _VERBO_DAR.contem(w)) continue;
    com_enc.push_back(w);
    if (!_PALAVRA_ENCANTADO.contem(w)) sem_enc.push_back(w);
  }
  const auto conj0 = _conjunto_armadura(sem_enc);
  const bool com_encantamento = !_achar_encantamentos(ws).enc.empty();
  if (conj0 && !tem_encantado && !com_encantamento) return _monta_conjunto(*conj0, p.est, p.cat_itens);
  // The enchantment is read before the item: the catalogue's close match would take "espada de
  // diamante filo" for a plain sword and lose the short name of the enchantment.
  if (conj0 || com_encantamento || !p.achar_item(so_nome)) {
    const auto lido = ler_encantado(texto, p.cat_itens, p.est.num("comandos_max_encantamento", 1, 255));
    if (auto enc = _monta_encantado(lido, p.est, p.cat_itens)) return enc;
    if (auto conj = _conjunto_armadura(com_enc)) return _monta_conjunto(*conj, p.est, p.cat_itens);
  }
  return std::nullopt;
}

// Stage 6: teleports and dimension travel (taken when the first word asks for it).
std::optional<Resultado> etapa_tp(const std::vector<std::string>& pal, const std::vector<std::int64_t>& nums,
                                  const Pedido& p) {
  const bool tp = _TP.contem(pal.front());
  if (!tp && !(IR.contem(pal.front()) && pal.size() > 1 && Pedido::dim_de(pal, 1))) return std::nullopt;
  if (const auto d = Pedido::dim_de(pal, 1))
    return p.ligado_ou_motivo("dimensao", json{{"dim", *d}}, std::string(em(NOMES_DIM, *d)->para));
  for (std::size_t i = 1; i < pal.size(); ++i)
    if (!_BLOCOS.contem(pal[i]) && !_FILLER.contem(pal[i]) && !LUGARES.contem(pal[i])) return ruido();
  if (!tp) return ruido();
  const std::int64_t mx = p.est.num("comandos_tp_max", 100, 29999999);
  if (nums.size() == 2 || nums.size() == 3) {
    std::vector<std::int64_t> xs;
    for (auto n : nums) xs.push_back(_limitar(n, -mx, mx));
    if (nums.size() == 3) {
      const std::int64_t y = _limitar(nums[1], -64, 318);
      return p.ligado_ou_motivo("tp", json{{"modo", "xyz"}, {"x", xs[0]}, {"y", y}, {"z", xs[2]}},
                                "Teleportar para " + std::to_string(xs[0]) + " " + std::to_string(y) + " " +
                                    std::to_string(xs[2]));
    }
    return p.ligado_ou_motivo("tp", json{{"modo", "xz"}, {"x", xs[0]}, {"z", xs[1]}},
                              "Teleportar para " + std::to_string(xs[0]) + " " + std::to_string(xs[1]));
  }
  if (nums.size() == 1) {
    const std::int64_t N = p.est.num("comandos_tp_blocos_max", 1, 5000);
    const std::int64_t n = _limitar(nums[0], -N, N);
    return p.ligado_ou_motivo("tp", json{{"modo", "frente"}, {"n", n}}, "Teleportar " + std::to_string(n) + " blocos");
  }
  if (nums.size() >= 4) return recusar("tp: use 2 ou 3 coordenadas");
  return p.ligado_ou_motivo("tp", json{{"modo", "aleatorio"}}, "Teleportar para um lugar aleatório");
}

// Stage 7: the game mode.
std::optional<Resultado> etapa_modo(const std::vector<std::string>& pal, const std::string& frase, const Pedido& p) {
  const std::string& ultima = pal.back();
  const bool guia = MODO_GUIA.contem(pal.front()) && pal.size() >= 2 && em(GAMEMODES, ultima);
  const bool verbo = pal.size() == 2 && MODO_VERBO.contem(pal.front()) && em(GAMEMODES, pal[1]);
  if (!guia && !em(GAMEMODES, frase) && !verbo) return std::nullopt;
  return p.ligado_ou_motivo("gamemode", json{{"modo", em(GAMEMODES, ultima)->para}}, "Modo de jogo: " + ultima);
}

// Stage 11: clearing (a clearing verb never falls through).
Resultado etapa_tirar(const std::vector<std::string>& pal, const Pedido& p) {
  std::vector<std::string> resto_t;
  for (std::size_t i = 1; i < pal.size(); ++i)
    if (!ARTIGOS.contem(pal[i])) resto_t.push_back(pal[i]);
  const std::string rt = juntar(resto_t);
  if (_TUDO_EF.contem(rt)) return p.ligado_ou_motivo("tirar_efeito", json{{"efeito", nullptr}}, "Tirar todos os efeitos");
  if (_TUDO_INV.contem(rt)) return p.ligado_ou_motivo("limpar_inventario", json::object(), titulo("limpar_inventario"));
  const std::string rt_ef = rt.starts_with("efeito ") ? rt.substr(7) : rt;
  if (const auto eid = _efeito_por_nome(rt_ef))
    return p.ligado_ou_motivo("tirar_efeito", json{{"efeito", *eid}}, "Tirar " + nome_efeito(*eid));
  if (!rt.empty())
    if (const auto iid = p.achar_item(rt))
      return p.ligado_ou_motivo("tirar_item", json{{"item", *iid}}, "Tirar " + p.cat_itens.nome(*iid));
  return ruido();
}

}  // namespace

Resultado _entender(std::string_view entrada, const Estado& est, const Catalogo* cat_itens,
                    const CatalogoMobs* cat_mobs) {
  // Stage 1: the shared catalogues when none is given.
  std::shared_ptr<const Catalogo> itens_compartilhados;
  std::shared_ptr<const CatalogoMobs> mobs_compartilhados;
  if (!cat_itens) cat_itens = (itens_compartilhados = DL::carregar_catalogo()).get();
  if (!cat_mobs) cat_mobs = (mobs_compartilhados = AL::carregar_mobs()).get();
  Pedido p{est, *cat_itens, *cat_mobs, {}, 1, {}};

  // Stage 2: the raw text.
  const std::string bruto = nucleo::strip(entrada);
  if (bruto.starts_with('@')) return ruido();
  std::string_view sem_barra = bruto;
  while (!sem_barra.empty() && (sem_barra.front() == '/' || sem_barra.front() == '!')) sem_barra.remove_prefix(1);
  std::string texto = nucleo::strip(sem_barra);

  // Stage 3: typed game commands.
  if (const auto lit = comando_literal(bruto, est, *cat_itens, *cat_mobs))
    if (auto r = etapa_literal(*lit, texto, p)) return std::move(*r);

  // Stage 4: armour sets and enchanted items.
  if (auto r = etapa_encantados(texto, p)) return std::move(*r);

  // Stage 5: numbers and words.
  const Separados sep = _separar_numeros(texto);
  const std::vector<std::int64_t>& nums = sep.nums;
  std::vector<std::string> pal = _tirar_enfeites(nucleo::split(sep.resto));
  if (pal.empty()) return ruido();
  p.frase = juntar(pal);

  // Stage 6: teleport and dimension travel.
  if (auto r = etapa_tp(pal, nums, p)) return std::move(*r);
  // Stage 7: game mode.
  if (auto r = etapa_modo(pal, p.frase, p)) return std::move(*r);
  // Stage 8: experience by word.
  if (_XP.contem(pal.front()) && pal.size() == 1) return xp_de(p, nums);

  // Stage 9: effect word.
  const bool efeito_explicito = _EFEITO_PALAVRA.contem(pal.front());
  if (efeito_explicito) {
    pal.erase(pal.begin());
    p.frase = juntar(pal);
  }

  // Stage 10: fixed phrases.
  if (!efeito_explicito)
    for (const auto& f : _FRASES)
      if (f.frase == p.frase) {
        std::string nome = titulo(f.cid);
        if (!f.valor.empty()) {
          const Par* v = em(NOMES_VALOR, f.valor);
          nome += ": " + std::string(v ? v->para : f.valor);
        }
        return p.ligado_ou_motivo(f.cid, f.valor.empty() ? json::object() : json{{"valor", f.valor}}, nome);
      }

  // Stage 11: clearing.
  if (!efeito_explicito && !pal.empty() && _TIRAR.contem(pal.front()) && pal.size() > 1) return etapa_tirar(pal, p);

  // Stage 12: the verb.
  std::string verbo;
  if (!pal.empty() && pal.size() > 1 &&
      (_VERBO_DAR.contem(pal.front()) || _VERBO_SOLTAR.contem(pal.front()) || _VERBO_MOB.contem(pal.front()))) {
    verbo = _VERBO_DAR.contem(pal.front()) ? "dar" : _VERBO_SOLTAR.contem(pal.front()) ? "soltar" : "mob";
    pal = _tirar_enfeites(std::vector<std::string>(pal.begin() + 1, pal.end()));
    while (!pal.empty() && (_VERBO_DAR.contem(pal.front()) || _FILLER.contem(pal.front())) && pal.size() > 1)
      pal.erase(pal.begin());
    p.frase = juntar(pal);
  }

  // Stage 13: noise check and quantity.
  if (pal.empty()) return ruido();
  p.qtd = nums.empty() ? 1 : nums.front();

  // Stage 14: experience by phrase.
  if (_XP.contem(p.frase)) return xp_de(p, nums);

  // Stage 15: mob variants.
  if (verbo.empty() || verbo == "mob" || verbo == "dar")
    if (const auto var = ler_mob_variante(p.frase, *cat_mobs))
      return _monta_mob_var(var->first, p.qtd, var->second, est, *cat_mobs);

  // Stage 16: explicit effect.
  if (efeito_explicito) {
    auto lido = ler_efeito(nums.empty() ? p.frase : p.frase + " " + numeros_em_texto(nums));
    if (auto todo = ler_efeito(texto)) lido = std::move(todo);
    if (lido) return p.monta_efeito(*lido);
    return recusar("efeito desconhecido");
  }

  // Stage 17: spawn eggs.
  if (pal.size() >= 3 && OVOS.contem(pal[0]) && OVO_LIGA.contem(pal[1]))
    if (const auto mid = AL::entender(juntar(pal, 2), *cat_mobs)) return p.monta_mob(*mid);

  // Stage 18: tipped arrows.
  if (FLECHAS.contem(pal.front()) && pal.size() > 1) {
    const auto lido = ler_efeito(juntar(pal, 1));
    if (lido && !pocao_de(lido->eid).empty()) {
      if (!est.comando_ligado("dar")) return desligado("dar");
      // The arrow is an item and carries an effect: both switches hold, as for a plain item or effect.
      if (cat_itens->proibido("tipped_arrow") || !est.item_ligado("tipped_arrow"))
        return recusar("item desligado (" + cat_itens->nome("tipped_arrow") + ")");
      if (!est.efeito_ligado(lido->eid)) return recusar("efeito desligado (" + nome_efeito(lido->eid) + ")");
      const std::int64_t n = _limitar(p.qtd, 1, est.num("comandos_max_itens", 1, 2304));
      return aceitar("dar", json{{"item", "tipped_arrow"}, {"qtd", n}, {"pocao", pocao_de(lido->eid)}},
                     "Dar " + std::to_string(n) + " Flecha de " + nome_efeito(lido->eid));
    }
  }

  // Stage 19: the named thing, by verb.
  if (verbo == "dar") {
    if (const auto iid = p.acha_item()) return p.monta_item(*iid, "dar");
    if (const auto mid = p.acha_mob()) return p.monta_mob(*mid);
    if (const auto lido = ler_efeito(p.frase)) {
      const auto todo = ler_efeito(texto);
      PedidoEfeito e = todo ? *todo : *lido;
      e.eid = lido->eid;
      return p.monta_efeito(e);
    }
    return ruido();
  }
  if (verbo == "soltar") {
    if (const auto iid = p.acha_item()) return p.monta_item(*iid, "soltar");
    return ruido();
  }
  if (verbo == "mob") {
    if (const auto mid = p.acha_mob()) return p.monta_mob(*mid);
    if (const auto iid = p.acha_item()) return p.monta_item(*iid, "soltar");
    return ruido();
  }
  if (const auto mid = p.acha_mob()) return p.monta_mob(*mid);
  if (const auto iid = p.acha_item()) return p.monta_item(*iid, "dar");
  if (const auto lido = ler_efeito(texto)) return p.monta_efeito(*lido);
  return ruido();
}

Resultado entender(std::string_view texto, const Estado& est, const Catalogo* cat_itens, const CatalogoMobs* cat_mobs) {
  Resultado r = _entender(texto, est, cat_itens, cat_mobs);
  if (!r.cmd) return r;
  const std::vector<std::string> ligados = est.tipos_ligados();
  for (const auto& t : TIPOS)
    if (na_lista(t.comandos, *r.cmd) && !na_lista(ligados, t.chave)) return recusar(std::string(t.nome) + " desligados");
  return r;
}

}  // namespace programa::comandos_logica
