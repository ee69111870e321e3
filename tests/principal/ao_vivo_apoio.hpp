// Fakes around the live link: every hook records what it was given.
#pragma once
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/contexto.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/ao_vivo.hpp"
#include "tests/nucleo/apoio_laco.hpp"

namespace teste {

// Stands behind the opaque EvRef that the hooks pass around. `abertos` starts at 1 for the
// creation itself; ev_open adds one and ev_done takes one away, so an event opened once more needs
// two ev_done calls to reach 0.
struct EvFalso {
  long long id;
  std::string kind, who, detail;
  int abertos = 1;
};

// The current event of the running context: definir_ev sets it, and corpo_acao reads it to note
// which event an execution belongs to.
inline const nucleo::VarContexto<principal::EvRef> EV_FALSO{"ev_falso"};

struct Execucao {
  std::string nome, nick, gift;
  long long repeat, coins;
  std::optional<long long> ev;
  // `fim` stays at -1 until the body gets past its delay, which tells a run still in progress from
  // a finished one.
  double inicio, fim = -1;
};

// The constructor ties the hooks to these fields: a test steers the link through cfg, pausado,
// falhar or demora, then reads what was recorded. The hooks capture `this`, so the object must
// stay at its address.
struct AoVivoFalso {
  LacoManual lm;
  std::shared_ptr<principal::JsonAV> cfg = std::make_shared<principal::JsonAV>(principal::JsonAV::object());
  std::vector<std::string> logs;
  std::vector<std::string> diarios;  // "TAG|texto"
  std::vector<std::string> excecoes;
  std::vector<std::string> live;
  std::vector<std::string> celebracoes;
  std::vector<std::tuple<std::string, std::string, std::string, std::optional<bool>>> chats;
  std::vector<std::pair<std::string, principal::JsonAV>> painel;
  std::map<long long, principal::JsonAV> por_ev;
  std::vector<principal::JsonAV> ao_vivo_lista;
  std::set<std::string> seguidores;
  std::map<std::string, principal::AcaoRef> acoes;
  std::vector<std::shared_ptr<EvFalso>> eventos;
  std::vector<Execucao> execucoes;
  std::vector<std::pair<bool, double>> exclusivo;  // (ativo, entered at) ... and exits
  std::vector<std::pair<bool, double>> saidas;
  std::vector<principal::JsonAV> fins;  // ped_fim outcomes
  double demora = 0;                     // seconds each action body takes
  std::map<std::string, double> demora_por_gift;
  principal::JsonAV resultado = true;
  bool falhar = false;
  bool pausado = false;
  // Declared last so that it is destroyed first, while the loop and the records its hooks point
  // into still exist.
  std::unique_ptr<principal::AoVivo> av;

  double mono() const { return lm.relogio->monotonico(); }

  AoVivoFalso() {
    principal::GanchosAoVivo g;
    g.log = [this](std::string_view t) { logs.emplace_back(t); };
    g.diario = [this](std::string_view tag, std::string_view t, bool, std::optional<bool>) {
      diarios.push_back(std::string(tag) + "|" + std::string(t));
    };
    g.diario_excecao = [this](std::string_view onde) { excecoes.emplace_back(onde); };
    g.ev_new = [this](std::string_view k, std::string_view w, std::string_view d) -> principal::EvRef {
      // Ids start at 1 and follow creation order, so event `id` sits at eventos[id - 1].
      auto e = std::make_shared<EvFalso>(EvFalso{static_cast<long long>(eventos.size() + 1), std::string(k),
                                                 std::string(w), std::string(d)});
      eventos.push_back(e);
      return e;
    };
    g.ev_open = [](const principal::EvRef& e) {
      if (e) ++std::static_pointer_cast<EvFalso>(e)->abertos;
    };
    g.ev_done = [](const principal::EvRef& e) {
      if (e) --std::static_pointer_cast<EvFalso>(e)->abertos;
    };
    g.ev_atual = [] { return EV_FALSO.get(); };
    g.definir_ev = [](principal::EvRef e) {
      // Read before the set, so the caller gets the previous event back and not the new one.
      auto antes = EV_FALSO.get();
      (void)EV_FALSO.set(std::move(e));
      return antes;
    };
    g.id_ev = [](const principal::EvRef& e) -> std::optional<long long> {
      if (!e) return std::nullopt;
      return std::static_pointer_cast<EvFalso>(e)->id;
    };
    // Each call hands out a fresh copy: a test's later change to cfg shows at the next call, never
    // in a snapshot already taken.
    g.cfg = [this] { return std::make_shared<const principal::JsonAV>(*cfg); };
    g.live_evento = [this](std::string_view n) { live.emplace_back(n); };
    // True only the first time a user is added; a repeat gives false.
    g.add_follower = [this](const std::string& u) { return seguidores.insert(u).second; };
    // A missing or non-numeric followRole gives nullopt, which keeps "unknown" apart from "does
    // not follow" (0 gives false, 1 and 2 give true).
    g.follower_flag = [](const principal::JsonAV& d) -> std::optional<bool> {
      auto it = d.find("followRole");
      if (it != d.end() && it->is_number()) return it->get<int>() >= 1;
      return std::nullopt;
    };
    g.on_chat = [this](const std::string& u, const std::string& n, const std::string& t, std::optional<bool> f) {
      // Throws before recording, so this text never shows up in `chats`; it lets a test exercise a
      // failing intake.
      if (t == "explode") throw std::runtime_error("falha de teste");
      chats.emplace_back(u, n, t, f);
    };
    g.pausado = [this] { return pausado; };
    g.find_action = [this](const std::string& chave, std::optional<long long>) -> principal::AcaoRef {
      auto it = acoes.find(chave);
      return it == acoes.end() ? nullptr : it->second;
    };
    g.celebrar_seguir = [this](const std::string& m, const std::string&) { celebracoes.push_back(m); };
    g.celebrar_presente = [this](const std::string& m, const std::string&, const std::string&, long long) {
      celebracoes.push_back(m);
    };
    g.painel_evento = [this](std::string_view tipo, std::optional<long long> ev, const principal::JsonAV& c) {
      painel.emplace_back(std::string(tipo), c);
      // Without an event id the entry goes to `painel` alone, and marcar_por_ev cannot find it
      // later. A second entry for the same id replaces the first.
      if (ev) por_ev[*ev] = c;
    };
    g.marcar_por_ev = [this](long long id, const std::string& acao, const principal::JsonAV& ok) {
      auto it = por_ev.find(id);
      if (it == por_ev.end()) return false;
      // Changes the por_ev copy only; the entry in `painel` keeps what it was first given.
      it->second["acao"] = acao;
      it->second["acao_ok"] = ok;
      return true;
    };
    g.evento_painel = [this](long long pid) {
      // Searches from the back, so the newest entry wins when an id repeats; no match gives a null
      // JSON.
      for (auto it = ao_vivo_lista.rbegin(); it != ao_vivo_lista.rend(); ++it)
        if ((*it)["id"] == pid) return *it;
      return principal::JsonAV();
    };
    g.reabrir_evento_painel = [this](long long ev, long long pid, const std::string& acao) {
      for (auto& e : ao_vivo_lista)
        if (e["id"] == pid) {
          e["acao"] = acao;
          e["acao_ok"] = nullptr;
          // Stored after the outcome is reset, so por_ev[ev] starts with a null acao_ok and a
          // later marcar_por_ev for `ev` has an entry to fill. It is a copy: that later mark does
          // not reach ao_vivo_lista.
          por_ev[ev] = e;
        }
    };
    g.entrar_exclusivo = [this](bool ativo, const std::string&, const std::string&) -> nucleo::awaitable<void> {
      exclusivo.emplace_back(ativo, mono());
      co_return;
    };
    g.sair_exclusivo = [this](bool ativo) { saidas.emplace_back(ativo, mono()); };
    g.ped_fim = [this](const std::shared_ptr<void>&, const principal::JsonAV& ok) { fins.push_back(ok); };
    // The trailing space is part of the prefix: "@jaula x" matches, a bare "@jaula" does not.
    g.ehjaula = [](std::string_view l) { return l.rfind("@jaula ", 0) == 0; };
    g.corpo_acao = [this](const principal::AcaoRef& a, const std::string& nick, const std::string&,
                          const std::string& gift, long long repeat, long long coins) -> nucleo::awaitable<principal::JsonAV> {
      auto ev = EV_FALSO.get();
      std::optional<long long> id;
      if (ev) id = std::static_pointer_cast<EvFalso>(ev)->id;
      // An index, not a reference: other bodies may start during the sleep below, and their
      // push_back can move the vector's elements.
      std::size_t i = execucoes.size();
      execucoes.push_back(Execucao{(*a)["nome"].get<std::string>(), nick, gift, repeat, coins, id, mono()});
      // Failure and delay are taken at the start, so changing them while this body sleeps affects
      // later runs only; `resultado` is read at the end.
      bool vai_falhar = falhar;
      double d = demora;
      // A delay set for the gift replaces the general one, even when it is 0: with demora 2 and an
      // entry of 0, the body runs through without suspending.
      if (auto it = demora_por_gift.find(gift); it != demora_por_gift.end()) d = it->second;
      if (d > 0) co_await nucleo::dormir(d);
      // Set ahead of the throw, so a failed run has an end time too.
      execucoes[i].fim = mono();
      if (vai_falhar) throw std::runtime_error("linha quebrou");
      co_return resultado;
    };
    av = std::make_unique<principal::AoVivo>(std::move(g));
  }

  void acao(const std::string& chave, principal::JsonAV a) {
    // corpo_acao reads "nome" as a string from every action, so the key fills in when the test
    // gives none.
    if (!a.contains("nome")) a["nome"] = chave;
    acoes[chave] = std::make_shared<const principal::JsonAV>(std::move(a));
  }

  bool tem_log(const std::string& pedaco) const {
    for (const auto& l : logs)
      if (l.find(pedaco) != std::string::npos) return true;
    return false;
  }
  // Counts lines, not occurrences. The stored text is "TAG|texto", so `pedaco` can include the tag
  // to narrow the match.
  int conta_diario(const std::string& pedaco) const {
    int n = 0;
    for (const auto& l : diarios)
      if (l.find(pedaco) != std::string::npos) ++n;
    return n;
  }
  int conta_log(const std::string& pedaco) const {
    int n = 0;
    for (const auto& l : logs)
      if (l.find(pedaco) != std::string::npos) ++n;
    return n;
  }

  // Routes one record on the loop, then lets started tasks run.
  void rotear(const std::string& raw) {
    lm.no_laco([&] { av->handle_message(raw); });
  }
};

inline std::string registro(const std::string& evento, const principal::JsonAV& dados) {
  return principal::JsonAV{{"event", evento}, {"data", dados}}.dump();
}

}  // namespace teste
