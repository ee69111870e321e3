// The alert widget's live channel: the widget id from the streamer's stored alert link, the channel
// token and the widget owner from the widget's web service, one WebSocket to the pub-sub server
// with its subscriptions, pings answered, deliveries confirmed, repeats dropped, and every new
// alert handed to the alert handler. Money is never counted from here: real donations come
// through the polling task.
//
//   tarefas.push_back({"vigia_livepix_canal", [&s] { return principal::vigia_livepix_canal(s); }, true});
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/tarefas.hpp"
#include "principal/livepix/estado_livepix.hpp"
#include "principal/livepix/wss_livepix.hpp"

namespace principal::livepix {

// `env`: the outgoing envelope {"message": {type 1, event, payload, time}} as bytes.
std::string lp_envelope(std::string_view ev, const JsonLP& pl, double agora);

// What the channel does with the messages it receives; its two tables outlive every connection.
class TratadorCanalLivePix {
 public:
  // One received message: the envelopes to send back (pong, confirmation) in `enviar`, the alerts
  // to start in `alertas`. A message that is not UTF-8 or not JSON is skipped; one that is not a
  // JSON object, or whose `message` or notification `payload` is not an object, raises.
  // `agora` (wall clock) stamps the envelopes; `mono` (monotonic) times the tables, so that a change
  // of the computer's time neither forgets nor holds an alert id.
  // `replay_desde`: when a replay asked of LivePix opened its window, monotonic (0: none open). LivePix
  // sends the replayed alert with its old alert id: one first seen before then is shown again, once.
  void tratar(std::string_view bytes, double agora, double mono, std::vector<std::string>& enviar,
              std::vector<JsonLP>& alertas, double replay_desde = 0.0);

  std::size_t vistos() const { return vistos_.size(); }
  std::size_t alertas() const { return alertas_.size(); }
  bool visto(const std::string& id) const { return vistos_.count(id) > 0; }

 private:
  struct Visto {
    double t;
    std::uint64_t ordem;
  };
  std::map<std::string, Visto> vistos_;   // delivery id -> first seen (monotonic)
  std::map<std::string, double> alertas_;  // alert id -> first seen (monotonic)
  std::uint64_t ordem_ = 0;
};

// `_lp_canal_widget`: the widget id of the stored alert link, or empty.
std::string _lp_canal_widget();
// The same rule for a given link.
std::string lp_widget_do_link(std::string_view link);

// `_lp_canal_token` (raises on any failure) and `_lp_canal_dono` (never fails); blocking.
std::string _lp_canal_token(const std::string& wid);
std::string _lp_canal_dono(const std::string& wid);

// Whether a text is a LivePix id (8 to 80 of A-Z, a-z, 0-9 and "-").
bool lp_id_valido(std::string_view id);

// How the channel task opens its connection (empty: abrir_canal_wss over FONTES_LP().rede).
struct CanalOpcoes {
  AbrirCanal abrir;
};

// `vigia_livepix_canal`: the task; never returns by itself.
nucleo::awaitable<void> vigia_livepix_canal(State& state, CanalOpcoes opcoes = {});

}  // namespace principal::livepix
