/*
 * Hands out one item kit per chat mode and lets the panel and the console read, edit and switch
 * those kits. A background loop compares two counters, deaths and world entries, with the values
 * it last saw; a rise opens a delivery window, in which the loop clears the kit tag, probes the
 * player's health and sends the give lines. A give on demand takes its own path through the same
 * kit builder and command sender, and leaves its outcome in a record that the panel and the
 * console read back. That record, the delivery count and the last error sit behind one mutex,
 * while the window's fields have no lock and must stay on the loop.
 */
#include "modulos/kits/kits.hpp"

#include <algorithm>

#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "programa/modos/kits/kits_logica.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace modulos::kits {

namespace dl = programa::drops_logica;
namespace kl = programa::kits_logica;

const std::string SEM_RESPOSTA = "o jogo não respondeu (abra o Minecraft num mundo)";

Info INFO() {
  return {"kits", "Kit inicial", "1.00",
          "Você nasce e renasce com o kit do modo ligado. Monte o kit de cada modo no painel: armaduras, "
          "ferramentas, arcos, comida, minérios e mais.",
          true};
}

Definicao definicao() {
  return {"kits", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx);
          }};
}

namespace {

// The match is exact, so callers lower-case the name first. Settings and panel posts both pass
// through here, which keeps unlisted names from becoming keys under "kits".
bool eh_modo(std::string_view m) { return std::find(kl::MODOS.begin(), kl::MODOS.end(), m) != kl::MODOS.end(); }

// get<std::string>() throws on a value that is not a string, so a number or a bool left in the
// settings goes through str_python instead.
std::string texto(const json& v) { return v.is_string() ? v.get<std::string>() : nucleo::str_python(v); }

// The first value of a query parameter, or `padrao`.
std::string da_consulta(const Consulta& c, const std::string& nome, std::string padrao = "") {
  // A missing name and a name with no values both give the default; a name given with an empty
  // value gives the empty string.
  auto it = c.find(nome);
  return it == c.end() || it->second.empty() ? padrao : it->second.front();
}

// Callers pass the word already in lower case. A word in neither list is no error: `kit` then
// gives the kit now, as it does with no word.
bool palavra_sim(const std::string& w) { return w == "sim" || w == "s" || w == "on" || w == "ligar"; }
bool palavra_nao(const std::string& w) {
  return w == "nao" || w == "não" || w == "n" || w == "off" || w == "desligar";
}

// A command that reached no game (the mod's connection failed or timed out): the card's words;
// the failure's own text (a type name, the library's words) goes to the diary. A cancellation or an
// exit request goes on.
std::string falha_ao_mandar(const Contexto& ctx) {
  // This reads the exception in flight, so the function must be called from inside a catch block.
  const auto e = std::current_exception();
  // A stop leaves through the caller's handler and is not counted as a failed command.
  if (nucleo::falha_de_parada(e)) std::rethrow_exception(e);
  ctx.diario_falha("KIT", "o comando do kit não chegou ao jogo: ", falha_do_modulo());
  return SEM_RESPOSTA;
}

}  // namespace

// A reply ending in "20.0f" gives group 1 = "20.0", so alive; one ending in "0.0f" gives dead. An
// empty result means the reply settled nothing, and _passo treats that differently from dead.
std::optional<bool> ler_vida(const std::optional<std::string>& resposta) {
  static const nucleo::Regex NUMERO(R"((-?\d+(?:\.\d+)?)f?\s*$)");
  static const nucleo::Regex MORTO("No entity|Nenhuma entidade|SEM_JOGADOR|SEM_MUNDO|rror");
  if (!resposta) return std::nullopt;
  // The number is tried before the words, so a reply that ends in a number is read as health
  // whatever text comes before it. A number that cannot be parsed counts as not alive.
  if (auto m = NUMERO.search(nucleo::strip(*resposta))) {
    const auto n = nucleo::ler_real(m->grupo(1));
    return n && *n > 0;
  }
  if (MORTO.encontra(*resposta)) return false;
  return std::nullopt;
}

// No reply counts as refused, but an empty reply counts as accepted, since the pattern needs one
// of its words to match.
bool liberacao_aceita(const std::optional<std::string>& resposta) {
  static const nucleo::Regex RECUSA(R"(\s*(ERRO|SEM_|TEMPO|HTTP))");
  return resposta && !RECUSA.match(*resposta);
}

Modulo::Modulo(Contexto& ctx, std::shared_ptr<const dl::Catalogo> catalogo) : ctx_(ctx), cat_(std::move(catalogo)) {
  comandos = {"kit"};
  ajuda = {
      "  kit | kit sim | kit nao         entrega agora o kit do modo de agora (só o que faltar); sim/nao liga/desliga "
      "o kit automático deste modo"};
  // Registers the give so that other code can await it by name. The callback holds `this`, so the
  // module has to outlive its use.
  ctx_.servicos.por<nucleo::awaitable<long long>()>("kit_dar", [this] { return dar_agora(); });
}

// The lock is held through the load, so two threads asking first do not load it twice. If the load
// throws, cat_ stays empty and the next call tries again.
std::shared_ptr<const dl::Catalogo> Modulo::cat() {
  std::lock_guard g(m_cat_);
  if (!cat_) cat_ = dl::carregar_catalogo();
  return cat_;
}

// A missing or unlisted mode falls back to "chunks", so callers can use the result as a kit key
// without checking it.
std::string Modulo::modo() const {
  // The local holds the settings snapshot while the iterator below points into it; a save in
  // between cannot pull it away.
  const auto cfg = ctx_.cfg();
  auto it = cfg->find("modo_chat");
  const std::string m = nucleo::minusculas(it == cfg->end() ? std::string("chunks") : texto(*it));
  return eh_modo(m) ? m : "chunks";
}

std::string Modulo::_jogador() const {
  const auto cfg = ctx_.cfg();
  auto it = cfg->find("jogador");
  if (it == cfg->end() || !nucleo::verdadeiro(*it)) return "";
  return texto(*it);
}

json Modulo::kit(const std::string& m) {
  const auto c = cat();
  return kl::kit_do_modo(*ctx_.cfg(), m, c.get());
}

// An absent or throwing service reads as 0. That is not above an earlier count of 0 or more, so
// _passo opens no window because of it.
long long Modulo::_contador(const std::string& servico) const {
  try {
    const auto* f = ctx_.servicos.achar<long long()>(servico);
    return f && *f ? (*f)() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

json Modulo::_nomes(const std::vector<std::string>& ids) {
  const auto c = cat();
  json r = json::object();
  for (const auto& id : ids)
    r[id] = json{{"pt", kl::nome_item(c.get(), id, "pt")},
                 {"en", kl::nome_item(c.get(), id, "en")},
                 {"es", kl::nome_item(c.get(), id, "es")}};
  return r;
}

std::string Modulo::ultimo_erro() const {
  std::lock_guard g(m_);
  return ultimo_erro_;
}

long long Modulo::entregas() const {
  std::lock_guard g(m_);
  return entregas_;
}

json DarAgora::em_json() const {
  return json{{"n", n}, {"estado", estado}, {"enviados", enviados}, {"erro", erro}};
}

// Returns a copy taken under the lock, so the number, state and count belong to the same moment.
DarAgora Modulo::dar() const {
  std::lock_guard g(m_);
  return dar_;
}

void Modulo::erro(std::string e) {
  std::lock_guard g(m_);
  ultimo_erro_ = std::move(e);
}

json Modulo::kits_guardados() const {
  const auto cfg = ctx_.cfg();
  auto it = cfg->find("kits");
  return it != cfg->end() && it->is_object() ? *it : json::object();
}

// ---- panel and console

std::optional<json> Modulo::estado() {
  // Each mode's kit and the items' names follow from the settings and the catalogue alone: worked
  // out again only when one of them is new (the panel asks every second).
  const Foto f = ctx_.cfg();
  const auto c = cat();
  auto [ks, nomes] = kits_painel_.obter(f, c, [&] {
    json kits = json::object();
    std::vector<std::string> ids;
    for (auto m : kl::MODOS) {
      // Built from f and c, the pair the result is stored for. Calling kit() here would read the
      // settings again and could file a newer kit under the older snapshot.
      json k = kl::kit_do_modo(*f, std::string(m), c.get());
      // Modes share items, so an id is listed once before its names are looked up.
      for (const auto& i : k["itens"])
        if (std::find(ids.begin(), ids.end(), i["id"].get<std::string>()) == ids.end())
          ids.push_back(i["id"].get<std::string>());
      kits[std::string(m)] = std::move(k);
    }
    return std::pair(std::move(kits), _nomes(ids));
  });
  return json{{"modo", modo()}, {"kits", std::move(ks)}, {"nomes", std::move(nomes)}, {"erro", ultimo_erro()},
              {"entregas", entregas()}, {"dar", dar().em_json()}};
}

// The key holds the inputs that estado() draws on. A new field there that depends on something
// else must join this tuple too, or its changes will not alter the version.
std::optional<std::uint64_t> Modulo::versao_estado() {
  Foto f = ctx_.cfg();
  // Fetched before m_ is taken, so a first load of the catalogue does not keep other readers
  // waiting on that mutex.
  auto c = cat();
  std::lock_guard g(m_);
  return versao_.de({std::move(f), std::move(c), ultimo_erro_, entregas_, dar_});
}

std::optional<json> Modulo::api(const std::string& caminho, const Consulta& consulta) {
  if (caminho == "estado") {
    json r = *estado();
    r["ok"] = true;
    return r;
  }
  if (caminho == "catalogo") {
    const auto c = cat();
    json r = kl::catalogo_painel(c.get());
    std::vector<std::string> ids;
    // Preset items are checked before use: an entry without a string id is skipped, and a repeated
    // id is named once.
    if (auto p = r.find("presets"); p != r.end())
      for (const auto& pr : *p)
        if (auto it = pr.find("itens"); it != pr.end() && it->is_array())
          for (const auto& i : *it)
            if (i.contains("id") && i["id"].is_string() &&
                std::find(ids.begin(), ids.end(), i["id"].get<std::string>()) == ids.end())
              ids.push_back(i["id"].get<std::string>());
    r["nomes"] = _nomes(ids);
    r["ok"] = true;
    return r;
  }
  if (caminho == "itens") {
    const auto c = cat();
    const std::string q = dl::norm(nucleo::cortar(da_consulta(consulta, "q"), 60));
    // Text that is no number gives page 0. The clamp keeps the start index at 60000 or below, so
    // the multiplication further down cannot overflow.
    long long pagina = nucleo::ler_inteiro(da_consulta(consulta, "pagina", "0")).value_or(0);
    pagina = std::clamp<long long>(pagina, 0, 1000);
    std::vector<std::pair<std::string, std::string>> cands;  // (name in search form, id)
    for (const auto& [id, _] : c->itens()) {
      if (c->proibido(id)) continue;
      std::string nome = dl::norm(c->nome(id, "pt"));
      // Ids use underscores where people type spaces: "iron_sword" becomes "iron sword", so a
      // search may match either the Portuguese name or the id.
      std::string id_b = id;
      std::replace(id_b.begin(), id_b.end(), '_', ' ');
      if (!q.empty() && nome.find(q) == std::string::npos && id_b.find(q) == std::string::npos) continue;
      cands.emplace_back(std::move(nome), id);
    }
    // Sorting on the search form puts names in order without regard to how they are displayed;
    // equal names keep the catalogue's order.
    std::stable_sort(cands.begin(), cands.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json itens = json::array();
    // Page 2 starts at 120 and shows 120 to 179. A page past the end gives an empty list, while
    // "total" still counts all the matches.
    const std::size_t ini = static_cast<std::size_t>(pagina) * 60;
    for (std::size_t i = ini; i < cands.size() && i < ini + 60; ++i) {
      const std::string& id = cands[i].second;
      itens.push_back(json{{"id", id},
                           {"nome", c->nome(id, "pt")},
                           {"en", c->nome(id, "en")},
                           {"es", c->nome(id, "es")},
                           {"grupo", kl::grupo_do_item(id)},
                           {"max_qtd", kl::max_qtd_item(id)}});
    }
    return json{{"ok", true}, {"total", cands.size()}, {"itens", std::move(itens)}};
  }
  return std::nullopt;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_bruto) {
  // A body that is not an object becomes an empty one, because value() throws on other types. A
  // save then ends at the invalid mode reply.
  const json corpo = corpo_bruto.is_object() ? corpo_bruto : json::object();
  if (caminho == "dar") {
    // The reply comes at once; the card follows this give's outcome in the module's state.
    long long n;
    {
      std::lock_guard g(m_);
      // dar_agora raises the number by one when it starts: with dar_.n at 4 the reply says 5. It
      // is read before the spawn, since afterwards the count might already have gone up.
      n = dar_.n + 1;
    }
    // The lambda captures nothing and takes the module as a parameter. Parameters are kept in the
    // coroutine's frame, while captures would go with the temporary lambda at the end of this
    // statement.
    ctx_.spawn([](Modulo* m) -> CorpoTarefa { co_await m->dar_agora(); }(this));
    return json{{"ok", true}, {"dar", n}};
  }
  if (caminho != "salvar" && caminho != "padrao") return std::nullopt;
  const std::string m = nucleo::minusculas(texto(corpo.value("modo", json(""))));
  if (!eh_modo(m)) return json{{"ok", false}, {"erro", "Modo inválido."}};
  if (caminho == "salvar") {
    auto it = corpo.find("kit");
    const json bruto = it != corpo.end() && it->is_object() ? *it : json::object();
    const auto c = cat();
    const json limpo = kl::limpar_kit(bruto, c.get());  // before any change: a failure changes nothing
    ctx_.gravar_config([&](json& cfg) {
      // A "kits" value of another type, such as a list, would throw when indexed by name, so it is
      // replaced by an empty object first.
      if (!cfg.contains("kits") || !cfg["kits"].is_object()) cfg["kits"] = json::object();
      cfg["kits"][m] = limpo;
    });
    json r{{"ok", true}, {"kit", limpo}};
    // Compares what was sent with what was kept, so the panel can tell the user about the limits
    // applied.
    if (const auto avisos = kl::avisos_de_limite(bruto, limpo, c.get()); !avisos.empty()) r["avisos"] = avisos;
    return r;
  }
  // Going back to the default means removing the saved entry; erasing an absent one does nothing.
  // kit(m) then reads the settings anew and answers with what the kit logic gives for a mode with
  // nothing saved.
  ctx_.gravar_config([&](json& cfg) {
    if (!cfg.contains("kits") || !cfg["kits"].is_object()) cfg["kits"] = json::object();
    cfg["kits"].erase(m);
  });
  return json{{"ok", true}, {"kit", kit(m)}};
}

bool Modulo::comando(const std::string& cmd, const std::vector<std::string>& args) {
  if (cmd != "kit") return false;
  const std::string w = args.empty() ? "" : nucleo::minusculas(args.front());
  const std::string m = modo();
  if (palavra_sim(w) || palavra_nao(w)) {
    // The whole resolved kit is saved with the switch, not the switch alone, so the first `kit
    // sim` or `kit nao` of a mode also stores its items.
    json k = kit(m);
    k["ligado"] = palavra_sim(w);
    ctx_.gravar_config([&](json& cfg) {
      if (!cfg.contains("kits") || !cfg["kits"].is_object()) cfg["kits"] = json::object();
      cfg["kits"][m] = k;
    });
    ctx_.log("Kit do modo " + m + " ao renascer / entrar no mundo: " + (palavra_sim(w) ? "SIM" : "NÃO"));
    return true;
  }
  // The line tells the outcome, once the game has answered: a refused kit never reads as given.
  ctx_.spawn([](Modulo* mod, std::string m) -> CorpoTarefa {
    co_await mod->dar_agora();
    mod->ctx_.log(mod->frase_dar_agora(m));
  }(this, m));
  return true;
}

// ---- delivery

nucleo::awaitable<std::optional<std::string>> Modulo::mandar(std::string cmd) {
  // mc_exec answers with a plain string, so an empty result can come only from mc_cmd or from
  // neither service being there.
  if (const auto* exec = ctx_.servicos.achar<nucleo::awaitable<std::string>(std::string)>("mc_exec"); exec && *exec)
    co_return co_await (*exec)(std::move(cmd));
  if (const auto* mc = ctx_.servicos.achar<nucleo::awaitable<std::optional<std::string>>(std::string, int)>("mc_cmd");
      mc && *mc)
    co_return co_await (*mc)(std::move(cmd), 0);
  co_return std::nullopt;
}

// Works apart from the delivery window: it leaves t0_ and entregas_ alone and records its outcome
// in dar_. The value returned counts the lines that came back from the sender, refused ones
// included.
nucleo::awaitable<long long> Modulo::dar_agora() {
  {
    // The block ends before the first co_await, so the mutex is not held while the coroutine is
    // suspended and panel threads can read "rodando" meanwhile.
    std::lock_guard g(m_);
    dar_ = DarAgora{dar_.n + 1, "rodando", 0, ""};
  }
  const auto acabar = [this](std::string estado, long long enviados, std::string porque) {
    std::lock_guard g(m_);
    dar_.estado = std::move(estado);
    dar_.enviados = enviados;
    dar_.erro = std::move(porque);
  };
  json k = kit(modo());
  // Changes this local copy alone: a give asked for by hand works even when the mode's automatic
  // kit is off.
  k["ligado"] = true;
  const auto linhas = kl::comandos_kit(k, _jogador(), false);
  if (linhas.empty()) {
    acabar("vazio", 0, "");
    co_return 0;
  }
  long long n = 0, aceitas = 0;
  std::optional<programa::minecraft::Recusa> recusa;
  std::optional<std::string> talvez;  // why a line the game took may have given its item
  // Some lines taken and then a failure: part of the kit is in the inventory, and the card says
  // how many lines went. A line whose reply came cut or late was taken by the game and may have
  // given its item: the card never says that the kit did not go out.
  const auto falhou = [&](std::string porque) {
    // The uncertain case goes first because it rules out both "part of it" and "nothing". With
    // three lines accepted and the fourth throwing, the result is "em_parte" with 3; had an
    // earlier reply been cut, it is "cortada" with 3.
    if (talvez)
      acabar("cortada", aceitas, *talvez + (porque.empty() ? "" : "; outro comando do kit não saiu: " + porque));
    else if (aceitas) acabar("em_parte", aceitas, std::move(porque));
    else acabar("falhou", n, std::move(porque));
  };
  for (const auto& l : linhas) {
    std::optional<std::string> falha;
    std::optional<std::string> resposta;
    try {
      resposta = co_await mandar(l);
      // Counts lines that returned, whatever the answer, while aceitas leaves out refusals: six
      // lines with two refused end as n = 6 and aceitas = 4.
      ++n;
    } catch (...) {
      falha = falha_ao_mandar(ctx_);
    }
    // A send that throws ends the run, as the connection itself failed. A refusal does not: the
    // lines after it are still sent, and the first reason is the one reported.
    if (falha) {
      erro(*falha);
      falhou(*falha);
      co_return n;
    }
    // A refusal (no player, no world, the mod's error) is the game saying the item did not land.
    if (auto r = programa::minecraft::recusa_do_jogo(resposta, l)) {
      if (modo_fila::pode_ter_rodado(resposta, l)) {
        if (!talvez) talvez = r->texto;
      } else if (!recusa) {
        recusa = std::move(r);
      }
    } else {
      ++aceitas;
    }
  }
  // With no firm refusal the reason passed is empty, which makes falhou leave out the part about
  // another command.
  if (recusa || talvez)
    falhou(recusa ? recusa->frase() : std::string());
  else
    acabar("feito", n, "");
  co_return n;
}

// False keeps liberar_ set in _passo, so the tag removal is tried again before any give line goes
// out.
nucleo::awaitable<bool> Modulo::_mandar_liberar() {
  std::optional<std::string> r;
  try {
    r = co_await mandar(kl::comando_liberar_kit(_jogador()));
  } catch (...) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
    co_return false;
  }
  co_return liberacao_aceita(r);
}

nucleo::awaitable<std::optional<bool>> Modulo::_vivo() {
  // The probe asks about the same player the give lines target.
  std::optional<std::string> r;
  try {
    r = co_await mandar("data get entity " + kl::_selecao(_jogador()) + " Health");
  } catch (...) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
    // A probe that failed to send reads like a dead player, so _passo gives nothing in this round
    // and tries later.
    co_return false;
  }
  co_return ler_vida(r);
}

std::string Modulo::frase_dar_agora(const std::string& m) const {
  DarAgora d;
  {
    // State, count and reason are copied together, and the sentence is then built without the
    // lock.
    std::lock_guard g(m_);
    d = dar_;
  }
  const std::string kit = "Kit do modo " + m;
  const std::string n = std::to_string(d.enviados) + " comando(s)";
  if (d.estado == "feito")
    return kit + " entregue agora (só o que estava faltando). Para ligar/desligar o automático: kit sim | kit nao";
  if (d.estado == "vazio") return kit + ": nada para dar (o kit está vazio ou com tudo desligado).";
  if (d.estado == "em_parte")
    return kit + ": só parte saiu (o jogo aceitou " + n + ", e depois " + (d.erro.empty() ? "não aceitou o resto" : d.erro) + ").";
  if (d.estado == "cortada")
    return kit + ": " + (d.enviados ? "o jogo aceitou " + n + ", e o resto pode ter saído: " : "pode ter saído: ") +
           (d.erro.empty() ? std::string(programa::minecraft::TEXTO_CORTADA) : d.erro) + ".";
  return kit + " NÃO saiu: " + (d.erro.empty() ? "o jogo não aceitou" : d.erro) + ".";
}

// True means no line failed to send or was firmly refused. The first failure ends the round, and
// the next attempt starts again from the first line.
nucleo::awaitable<bool> Modulo::_entregar() {
  const json k = kit(modo());
  if (!nucleo::verdadeiro(k.value("ligado", json(false))) || k.value("itens", json::array()).empty()) co_return false;
  const auto linhas = kl::comandos_kit(k, _jogador(), true);
  for (const auto& l : linhas) {
    std::optional<std::string> falha;
    std::optional<std::string> resposta;
    try {
      resposta = co_await mandar(l);
    } catch (...) {
      falha = falha_ao_mandar(ctx_);
    }
    // A line the game refused gave nothing: the window stays open and tries again. A cut or late
    // reply may have given its item, and the tag keeps it from landing twice.
    if (!falha && resposta)
      if (auto r = programa::minecraft::recusa_do_jogo(resposta, l); r && !modo_fila::pode_ter_rodado(resposta, l))
        falha = r->frase();
    if (falha) {
      erro(*falha);
      co_return false;
    }
  }
  {
    std::lock_guard g(m_);
    // Counts full rounds, not windows: while the health stays unread, one window may hold several.
    ++entregas_;
  }
  co_return true;
}

nucleo::awaitable<void> Modulo::_passo() {
  const double agora = nucleo::relogio().monotonico();
  const long long morte = _contador("mc_mortes"), entrou = _contador("mc_entrou");
  const std::string m = modo();
  // The first step, or a change of mode, takes the counters as they stand as the starting point
  // and drops an open window, so earlier deaths bring no kit.
  if (!visto_morte_ || m != modo_ant_) {
    visto_morte_ = morte;
    visto_entrou_ = entrou;
    modo_ant_ = m;
    t0_.reset();
    co_return;
  }
  std::optional<std::string> motivo;
  // Compares with the last count seen, so two deaths between steps open one window.
  if (morte > *visto_morte_) {
    visto_morte_ = morte;
    motivo = "você morreu";
  }
  // When both counters rose, the entry wins as the reason, and the wait that follows a death does
  // not apply.
  if (entrou > visto_entrou_.value_or(0)) {
    visto_entrou_ = entrou;
    motivo = "você entrou no mundo";
  }
  // A new event restarts a window that is already open. The last attempt at minus infinity makes
  // the elapsed time infinite, so the first try is not held back.
  if (motivo) {
    t0_ = agora;
    ult_ = -std::numeric_limits<double>::infinity();
    por_morte_ = *motivo == "você morreu";
    viu_morto_ = false;
    liberar_ = true;
    ctx_.diario("KIT", *motivo + ": o kit do modo " + m + " sai assim que você estiver vivo (só o que estiver faltando)");
  }
  if (!t0_) co_return;
  const double dt = agora - *t0_;
  if (dt > JANELA_S) {
    t0_.reset();
    co_return;
  }
  // Attempts are 1.5 s apart in the first 30 s and 5 s apart after that: at dt = 40 with the last
  // try 3 s ago, this step does nothing.
  if (agora - ult_ < (dt < 30 ? 1.5 : 5.0)) co_return;
  // Set before the awaits, so an attempt that fails still counts for the spacing.
  ult_ = agora;
  const json k = kit(m);
  // An off or empty kit closes the window: switching it on afterwards waits for the next death or
  // entry.
  if (!nucleo::verdadeiro(k.value("ligado", json(false))) || k.value("itens", json::array()).empty()) {
    t0_.reset();
    co_return;
  }
  // Must come before the give lines, which rely on the tag to land once. The flag falls after an
  // accepted reply, so later attempts of this window do not clear the tag again.
  if (liberar_) {
    if (!co_await _mandar_liberar()) co_return;
    liberar_ = false;
  }
  const auto vivo = co_await _vivo();
  if (vivo && !*vivo) {
    viu_morto_ = true;
    co_return;
  }
  // Just after a death, an alive reading may still describe the player before it. At dt = 2 with
  // no dead reading yet the step waits; from 4 s on, or once a dead reading came, it goes ahead.
  if (vivo && *vivo && por_morte_ && !viu_morto_ && dt < 4.0) co_return;
  // An unread health still delivers but does not close the window, so the round is repeated until
  // the player is known to be alive or the time runs out.
  if (co_await _entregar() && vivo && *vivo) {
    t0_.reset();
    ctx_.diario("KIT", "kit entregue; a janela fechou (inventário vazio depois disso não traz o kit de volta)");
  }
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(_laco());
  return r;
}

CorpoTarefa Modulo::_laco() {
  for (;;) {
    // The sleep is outside the try, so an exception thrown there, such as a cancellation, ends the
    // loop.
    co_await nucleo::dormir(PASSO_S);
    std::optional<FalhaModulo> falha;
    try {
      co_await _passo();
    } catch (...) {
      // Taken inside the handler, where the exception is still current, and reported after it. The
      // window's state is kept, so the next step carries on from there.
      falha = falha_do_modulo();
    }
    if (falha) {
      ctx_.diario("KIT", "erro no passo dos kits: " + falha->completa, false);
      erro(falha->motivo);  // the card shows it
    }
  }
}

}  // namespace modulos::kits
