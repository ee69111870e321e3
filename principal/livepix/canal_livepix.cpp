#include "principal/livepix/canal_livepix.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "nucleo/json.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/cliente_livepix.hpp"
#include "principal/livepix/painel_livepix.hpp"
#include "principal/livepix/widget_livepix.hpp"
#include "principal/rodada/state.hpp"

namespace principal::livepix {

std::string lp_envelope(std::string_view ev, const JsonLP& pl, double agora) {
  JsonLP m = JsonLP::object();
  m["type"] = 1;
  m["event"] = std::string(ev);
  m["payload"] = pl;
  m["time"] = static_cast<long long>(std::floor(agora));
  return nucleo::dumps(JsonLP{{"message", std::move(m)}}, nucleo::ESTILO_COMPACTO);
}

namespace {

const nucleo::LimitesJson LIMITES_CANAL{LP_QUADRO_MAXIMO, 32, 10000};

// A member that counts as set (true, a non-zero number, a non-empty text, list or object).
const JsonLP* membro_definido(const JsonLP& j, const char* k) {
  auto it = j.find(k);
  if (it == j.end() || !lp_verdadeiro(*it)) return nullptr;
  return &*it;
}

}  // namespace

void TratadorCanalLivePix::tratar(std::string_view bytes, double agora, double mono, std::vector<std::string>& enviar,
                                  std::vector<JsonLP>& alertas, double replay_desde) {
  if (!nucleo::utf8_valido(bytes)) return;
  JsonLP j;
  try {
    j = nucleo::ler_json_limitado(bytes, LIMITES_CANAL);
  } catch (const nucleo::ErroJson&) {
    return;
  }
  if (!j.is_object()) throw std::invalid_argument("o canal do LivePix mandou uma mensagem que não é um objeto");
  JsonLP msg = JsonLP::object();
  if (const JsonLP* m = membro_definido(j, "message")) {
    if (!m->is_object()) throw std::invalid_argument("o canal do LivePix mandou um \"message\" que não é um objeto");
    msg = *m;
  }
  auto evento = msg.find("event");
  const bool e_texto = evento != msg.end() && evento->is_string();
  if (e_texto && evento->get<std::string>() == "ping") {
    auto pl = msg.find("payload");
    enviar.push_back(lp_envelope("pong", pl == msg.end() ? JsonLP() : *pl, agora));
    return;
  }
  auto tipo = msg.find("type");
  if (tipo == msg.end() || !tipo->is_number() || tipo->get<double>() != 2.0) return;
  auto id = j.find("id");
  const std::string entrega = id != j.end() && id->is_string() ? id->get<std::string>() : std::string();
  if (!entrega.empty()) {
    enviar.push_back(lp_envelope("confirmation", entrega, agora));
    if (vistos_.count(entrega)) return;
    vistos_[entrega] = {mono, ordem_++};
    if (vistos_.size() > 500) {
      std::vector<std::pair<Visto, std::string>> ordem;
      ordem.reserve(vistos_.size());
      for (const auto& [k, v] : vistos_) ordem.emplace_back(v, k);
      std::sort(ordem.begin(), ordem.end(), [](const auto& a, const auto& b) {
        return a.first.t != b.first.t ? a.first.t < b.first.t : a.first.ordem < b.first.ordem;
      });
      for (std::size_t i = 0; i < 250; ++i) vistos_.erase(ordem[i].second);
    }
  }
  if (!e_texto || evento->get<std::string>() != "notification:show") return;
  JsonLP alerta = JsonLP::object();
  if (const JsonLP* p = membro_definido(msg, "payload")) {
    if (!p->is_object()) throw std::invalid_argument("o canal do LivePix mandou um alerta que não é um objeto");
    alerta = *p;
  }
  const JsonLP* aid = membro_definido(alerta, "alertId");
  const std::string alerta_id = aid ? lp_texto(*aid) : std::string();
  for (auto it = alertas_.begin(); it != alertas_.end();) {
    if (mono - it->second > 120.0)
      it = alertas_.erase(it);
    else
      ++it;
  }
  if (!alerta_id.empty()) {
    auto visto = alertas_.find(alerta_id);
    const bool repetido = visto != alertas_.end() && replay_desde > 0 && visto->second < replay_desde;
    if (visto != alertas_.end() && !repetido) return;
    alertas_[alerta_id] = mono;
  }
  alertas.push_back(std::move(alerta));
}

bool lp_id_valido(std::string_view id) {
  if (id.size() < 8 || id.size() > 80) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string lp_widget_do_link(std::string_view link) {
  const std::string prefixo = "https://" + std::string(LP_HOST_WIDGET) + "/embed/";
  if (link.substr(0, prefixo.size()) != prefixo) return {};
  std::string_view resto = link.substr(prefixo.size());
  std::size_t n = 0;
  while (n < resto.size() && n < 80) {
    char c = resto[n];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) break;
    ++n;
  }
  if (n < 8) return {};
  return std::string(resto.substr(0, n));
}

std::string _lp_canal_widget() { return lp_widget_do_link(livepix_voz_link()); }

namespace {

// A GET to the widget's web service, as the widget's own page makes it; the JSON object it answers.
JsonLP pedir_ao_widget(const std::string& caminho) {
  plataforma::PedidoHttp p;
  p.url = "https://" + std::string(LP_HOST_WEBSERVICE) + caminho;
  p.cabecalhos = {{"User-Agent", "Mozilla/5.0"}, {"Origin", "https://" + std::string(LP_HOST_WIDGET)}};
  p.tempo_conexao = std::chrono::milliseconds(15000);
  p.tempo_sem_dados = std::chrono::milliseconds(15000);
  plataforma::RespostaHttp r = lp_enviar(std::move(p));
  if (!r.sucesso()) throw LivePixErro("o serviço do widget do LivePix respondeu HTTP " + std::to_string(r.status));
  JsonLP j = lp_ler_json(r.texto());
  if (!j.is_object()) throw LivePixErro("o serviço do widget do LivePix não respondeu um objeto");
  return j;
}

}  // namespace

std::string _lp_canal_token(const std::string& wid) {
  JsonLP j = pedir_ao_widget("/pubsub/widget/" + wid);
  const JsonLP* t = membro_definido(j, "token");
  return t ? lp_texto(*t) : std::string();
}

std::string _lp_canal_dono(const std::string& wid) {
  try {
    JsonLP j = pedir_ao_widget("/widgets/" + wid);
    const JsonLP* u = membro_definido(j, "userId");
    std::string id = u ? lp_texto(*u) : std::string();
    return lp_id_valido(id) ? id : std::string();
  } catch (const std::exception& e) {
    lp_log_file("LivePix (dono do widget): " + nome_do_tipo(e));
    return {};
  }
}

namespace {

nucleo::awaitable<std::unique_ptr<ConexaoCanal>> abrir_com(const CanalOpcoes& o, std::string host, std::string caminho,
                                                          std::string origem, double prazo) {
  if (o.abrir) return o.abrir(std::move(host), std::move(caminho), std::move(origem), prazo);
  return abrir_canal_wss(std::move(host), std::move(caminho), std::move(origem), prazo, FONTES_LP().rede);
}

void iniciar_alerta(State& state, JsonLP alerta) {
  lp_spawn(state, _lp_canal_alerta(state, std::move(alerta)), "livepix_alerta");
}

std::string estado_do_link() { return LP().d.copia().estado; }

}  // namespace

nucleo::awaitable<void> vigia_livepix_canal(State& state, CanalOpcoes opcoes) {
  TratadorCanalLivePix tratador;
  const std::string origem = "https://" + std::string(LP_HOST_WIDGET);
  for (;;) {
    const std::string wid = estado_do_link() == "ok" ? _lp_canal_widget() : std::string();
    if (wid.empty()) {
      LP_CANAL().ligado = false;
      co_await nucleo::dormir(5.0);
      continue;
    }
    std::unique_ptr<ConexaoCanal> con;
    std::exception_ptr falha;
    try {
      auto pedir_token = nucleo::in_pool(_lp_canal_token, wid);
      const std::string token = co_await std::move(pedir_token);
      auto pedir_dono = nucleo::in_pool(_lp_canal_dono, wid);
      const std::string dono = co_await std::move(pedir_dono);
      auto abrir = abrir_com(opcoes, std::string(LP_HOST_PUBSUB), "/ws", origem, 15.0);
      con = co_await std::move(abrir);
      std::vector<std::string> primeiros = {
          lp_envelope("auth", token, nucleo::relogio().parede()),
          lp_envelope("subscribe", "widget:" + wid, nucleo::relogio().parede())};
      if (!dono.empty())
        primeiros.push_back(lp_envelope("subscribe", "user:widgets:notification:" + dono, nucleo::relogio().parede()));
      for (auto& m : primeiros) {
        auto enviar = con->enviar(std::move(m));
        co_await std::move(enviar);
      }
      LP_CANAL().ligado = true;
      LP_CANAL().erro.mudar([](std::string& e) { e.clear(); });
      const double prazo = nucleo::relogio().monotonico() + 900.0;
      while (nucleo::relogio().monotonico() < prazo && _lp_canal_widget() == wid) {
        auto receber = con->receber(5.0);
        std::optional<std::string> m = co_await std::move(receber);
        if (!m) continue;
        std::vector<std::string> respostas;
        std::vector<JsonLP> alertas;
        const double mono = nucleo::relogio().monotonico();
        tratador.tratar(*m, nucleo::relogio().parede(), mono, respostas, alertas, LP_CANAL().replay_aberto_em(mono));
        for (auto& r : respostas) {
          auto enviar = con->enviar(std::move(r));
          co_await std::move(enviar);
        }
        for (auto& a : alertas) iniciar_alerta(state, std::move(a));
      }
    } catch (...) {
      falha = std::current_exception();
    }
    if (con) {
      auto fechar = con->fechar();
      co_await std::move(fechar);
    }
    if (falha && nucleo::tarefa_cancelada()) {
      if (nucleo::e_cancelamento(falha)) std::rethrow_exception(falha);
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
    if (!falha) continue;
    std::string tipo = "erro", texto;
    try {
      std::rethrow_exception(falha);
    } catch (const std::exception& e) {
      tipo = nome_do_tipo(e);
      texto = e.what();
    } catch (...) {
    }
    LP_CANAL().ligado = false;
    LP_CANAL().erro.mudar([&](std::string& e) { e = nucleo::cortar(tipo, 60); });
    lp_log_file("LivePix (canal do widget): " + tipo + ": " + nucleo::cortar(texto, 120));
    co_await nucleo::dormir(30.0);
  }
}

}  // namespace principal::livepix
