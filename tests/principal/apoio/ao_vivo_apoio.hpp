// The live link over a real State (temporary data folder) on a hand-driven loop, with every
// outside service faked and recorded.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "nucleo/de_fora.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/rodada/state.hpp"
#include "tests/nucleo/apoio_laco.hpp"
#include "tests/principal/apoio/apoio_state.hpp"

namespace teste {

// A numbered event that also keeps the detail it was opened with.
struct EvFalso : principal::Evento {
  std::string detail;
};

struct Execucao {
  std::string nome, nick, gift;
  long long repeat, coins;
  std::optional<long long> ev;
  double inicio, fim = -1;
};

// An action record from a small JSON description: nome, linhas, opcoes (each with linhas),
// segurar_fila, rotulo.
inline principal::AcaoRef acao_de(const std::string& chave, const principal::JsonAV& j) {
  auto a = std::make_shared<principal::Acao>();
  a->nome = j.value("nome", chave);
  for (const auto& l : j.value("linhas", principal::JsonAV::array())) a->linhas.push_back(l.get<std::string>());
  for (const auto& o : j.value("opcoes", principal::JsonAV::array())) {
    principal::Opcao op;
    for (const auto& l : o.value("linhas", principal::JsonAV::array())) op.linhas.push_back(l.get<std::string>());
    a->opcoes.push_back(std::move(op));
  }
  a->segurar_fila = j.value("segurar_fila", 0.0);
  if (j.contains("rotulo")) a->rotulo = j["rotulo"].get<std::string>();
  return a;
}

struct AoVivoFalso {
  LacoManual lm;
  teste_state::Ambiente amb;
  std::shared_ptr<principal::JsonAV> cfg = std::make_shared<principal::JsonAV>(principal::JsonAV::object());
  std::unique_ptr<principal::State> st;
  std::vector<std::string> logs;
  std::vector<std::string> diarios;  // "TAG|texto"
  std::vector<std::string> excecoes;
  std::vector<std::string> live;
  std::vector<std::string> celebracoes;
  std::vector<std::tuple<std::string, std::string, std::string, std::optional<bool>>> chats;
  std::vector<std::pair<std::string, principal::JsonAV>> painel;
  std::map<long long, principal::JsonAV> por_ev;
  std::vector<principal::JsonAV> ao_vivo_lista;
  std::map<std::string, principal::AcaoRef> acoes;
  std::vector<std::shared_ptr<EvFalso>> eventos;
  std::vector<Execucao> execucoes;
  std::vector<principal::JsonAV> fins;  // ped_fim outcomes
  // The engine an exclusive action takes.
  nucleo::Trava motor;
  nucleo::Evento portao;
  long long prio = 0;
  double demora = 0;  // seconds each action body takes
  std::map<std::string, double> demora_por_gift;
  principal::JsonAV resultado = true;
  bool falhar = false;
  std::unique_ptr<principal::AoVivo> av;

  double mono() const { return lm.relogio->monotonico(); }

  AoVivoFalso() {
    portao.definir();
    st = std::make_unique<principal::State>(
        [this] { return std::make_shared<const principal::JsonAV>(*cfg); },
        teste_state::dicionario(teste_state::nomes_padrao()),
        principal::CaminhosRegistros::na_pasta(amb.pasta.caminho()), amb.ganchos());
    principal::GanchosAoVivo g;
    g.log = [this](std::string_view t) { logs.push_back(nucleo::sem_marcas_de_fora(t)); };
    // The console line as it shows; its diary copy under "LOG".
    g.log_detalhe = [this](std::string_view tela, std::string_view no_diario) {
      logs.push_back(nucleo::sem_marcas_de_fora(tela));
      diarios.push_back("LOG|" + nucleo::sem_marcas_de_fora(no_diario));
    };
    g.diario = [this](std::string_view tag, std::string_view t, bool, std::optional<bool>) {
      diarios.push_back(std::string(tag) + "|" + nucleo::sem_marcas_de_fora(t));
    };
    g.diario_excecao = [this](std::string_view onde) { excecoes.emplace_back(onde); };
    g.contar = [](std::string_view) {};
    g.ev_new = [this](std::string_view k, std::string_view w, std::string_view d) -> principal::EventoPtr {
      auto e = std::make_shared<EvFalso>();
      e->id = static_cast<long long>(eventos.size() + 1);
      e->kind = std::string(k);
      e->who = std::string(w);
      e->detail = nucleo::sem_marcas_de_fora(d);
      eventos.push_back(e);
      return e;
    };
    g.live_evento = [this](std::string_view n) { live.emplace_back(n); };
    g.on_chat = [this](const std::string& u, const std::string& n, const std::string& t, std::optional<bool> f) {
      if (t == "explode") throw std::runtime_error("falha de teste");
      chats.emplace_back(u, n, t, f);
    };
    g.find_action = [this](const std::string& chave, std::optional<double>) -> principal::AcaoRef {
      auto it = acoes.find(chave);
      return it == acoes.end() ? nullptr : it->second;
    };
    g.celebrar_seguir = [this](const std::string& m, const std::string&) { celebracoes.push_back(nucleo::sem_marcas_de_fora(m)); };
    g.celebrar_presente = [this](const std::string& m, const std::string&, const std::string&, long long) {
      celebracoes.push_back(nucleo::sem_marcas_de_fora(m));
    };
    g.painel_evento = [this](std::string_view tipo, std::optional<long long> ev, const principal::JsonAV& c) {
      painel.emplace_back(std::string(tipo), c);
      if (ev) por_ev[*ev] = c;
    };
    g.marcar_por_ev = [this](long long id, const std::string& acao, const principal::JsonAV& ok) {
      auto it = por_ev.find(id);
      if (it == por_ev.end()) return false;
      it->second["acao"] = acao;
      it->second["acao_ok"] = ok;
      return true;
    };
    g.evento_painel = [this](long long pid) {
      for (auto it = ao_vivo_lista.rbegin(); it != ao_vivo_lista.rend(); ++it)
        if ((*it)["id"] == pid) return *it;
      return principal::JsonAV();
    };
    g.reabrir_evento_painel = [this](long long ev, long long pid, const std::string& acao) {
      for (auto& e : ao_vivo_lista)
        if (e["id"] == pid) {
          e["acao"] = acao;
          e["acao_ok"] = nullptr;
          por_ev[ev] = e;
        }
    };
    g.porta_motor = [this] { return principal::PortaMotor{&motor, &portao, &prio}; };
    g.ped_fim = [this](const std::shared_ptr<void>&, const principal::JsonAV& ok) { fins.push_back(ok); };
    g.corpo_acao = [this](const principal::AcaoRef& a, const std::string& nick, const std::string&,
                          const std::string& gift, long long repeat,
                          long long coins, std::shared_ptr<principal::Relatorio>) -> nucleo::awaitable<principal::JsonAV> {
      std::optional<long long> id;
      if (auto ev = principal::evento_atual()) id = ev->id;
      std::size_t i = execucoes.size();
      execucoes.push_back(Execucao{a->nome, nick, gift, repeat, coins, id, mono()});
      bool vai_falhar = falhar;
      double d = demora;
      if (auto it = demora_por_gift.find(gift); it != demora_por_gift.end()) d = it->second;
      if (d > 0) co_await nucleo::dormir(d);
      execucoes[i].fim = mono();
      if (vai_falhar) throw std::runtime_error("linha quebrou");
      co_return resultado;
    };
    av = std::make_unique<principal::AoVivo>(*st, std::move(g));
  }

  void acao(const std::string& chave, const principal::JsonAV& a) { acoes[chave] = acao_de(chave, a); }

  bool tem_log(const std::string& pedaco) const {
    for (const auto& l : logs)
      if (l.find(pedaco) != std::string::npos) return true;
    return false;
  }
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
