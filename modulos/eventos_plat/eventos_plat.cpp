// The platform-events module: the reader thread and its watch, the source state, the event list
// with its gift merges, the hand-over to the other modules and the floating chat, viewer counts.
#include "modulos/eventos_plat/eventos_plat.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "programa/chat/eventos_chat.hpp"
#include "programa/chat/eventos_fontes.hpp"

namespace modulos::eventos_plat {

namespace cf = programa::chat_fontes;

Info INFO() {
  return {"eventos_plat", "Eventos das plataformas", "1.00",
          "Mostra no Ao vivo os seguidores e subs da Twitch, YouTube e Kick.", false};
}

Definicao definicao() {
  return {"eventos_plat", INFO,
          [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> { return std::make_unique<Modulo>(ctx); }};
}

// Starts from the event table and folds the chat extras into it. A source in both tables keeps its
// place and gains just the names it lacked; a source found in the extras alone goes at the end.
cf::Assinaturas _assinaturas() {
  cf::Assinaturas t = programa::eventos_fontes::ASSINATURAS_EVENTOS();
  for (const auto& extra : programa::eventos_chat::ASSINATURAS_EXTRA()) {
    const std::string& fonte = extra.first;
    auto it = std::find_if(t.begin(), t.end(), [&fonte](const auto& p) { return p.first == fonte; });
    if (it == t.end()) {
      t.emplace_back(fonte, std::vector<std::string>{});
      // Adding to the vector may move its storage, so the iterator is taken again from the new
      // last element before it is used below.
      it = std::prev(t.end());
    }
    for (const auto& e : extra.second)
      if (std::find(it->second.begin(), it->second.end(), e) == it->second.end()) it->second.push_back(e);
  }
  return t;
}

namespace {

double parede() { return nucleo::relogio().parede(); }
// The gift window and the viewer counts' validity are durations: a change of the computer's time
// neither merges an hour of gifts into one line nor keeps (or drops) a viewer count.
double monotonico() { return nucleo::relogio().monotonico(); }

bool tem(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A missing key or a value that is not text gives "", so callers can compare the result without a
// type check of their own.
std::string texto_de(const json& j, const char* k) {
  auto it = j.find(k);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Modulo::Modulo(Contexto& ctx)
    : ctx_(ctx),
      contagem_(json{{"seguir", 0}, {"sub", 0}}),
      fonte_(std::make_shared<const json>(json{{"estado", "desligado"}, {"msg", ""}, {"desde", 0.0}})),
      parar_(cf::novo_parar()),
      ponte_(std::make_shared<Ponte>()) {
  ponte_->dono = this;
  ctx_.servicos.por<ServicoEspectadores>("espectadores_plat", [this] { return espectadores(); });
  ctx_.log(std::string("Eventos das plataformas: ") +
           (ativo() ? "LIGADO" : "parado (ligue Twitch, YouTube ou Kick na engrenagem do Chat)"));
}

Modulo::~Modulo() {
  // The order matters: raise the stop flag first, then clear the owner under the bridge's mutex.
  // Taking that mutex waits for a call back already running, so none is inside the object once the
  // block ends.
  parar_->definir();
  {
    std::lock_guard g(ponte_->m);
    ponte_->dono = nullptr;
  }
  if (!thread_.joinable()) return;
  // Waits up to 100 x 10 ms, about one second, for the reader to end. One still busy is detached,
  // not joined, so closing does not hang; it holds its own shared copies of the bridge, the stop
  // flag and its alive flag.
  for (int i = 0; i < 100 && vivo_ && vivo_->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (vivo_ && vivo_->load()) thread_.detach();
  else thread_.join();
}

// --- platforms, connection, source state ---------------------------------------------------------

std::vector<std::string> Modulo::_plataformas() const {
  // The service's answer wins when there is one, even an empty list, and keeps the service's
  // order. The configuration below is read when the service is absent or fails.
  if (const auto* f = ctx_.servicos.achar<ServicoChatPlataformas>("chat_plataformas"); f && *f) {
    try {
      std::vector<std::string> r;
      for (const auto& p : (*f)())
        if (std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), p) != PLATAFORMAS.end()) r.push_back(p);
      return r;
    } catch (...) {
      if (nucleo::falha_de_parada(std::current_exception())) throw;
    }
  }
  Foto cfg = ctx_.cfg();
  json chat = json::object();
  if (cfg && cfg->is_object())
    if (auto it = cfg->find("chat"); it != cfg->end() && it->is_object()) chat = *it;
  auto lig = chat.find("ligado");
  if (lig == chat.end() || !nucleo::verdadeiro(*lig)) return {};
  // Names are trimmed and lower-cased into a set, so " Kick " and "kick" count once. The result
  // follows the order of PLATAFORMAS, and names outside it are dropped.
  std::set<std::string> escolhidas;
  if (auto it = chat.find("plataformas"); it != chat.end() && it->is_array())
    for (const auto& p : *it) escolhidas.insert(nucleo::minusculas(nucleo::strip(nucleo::str_python(p))));
  std::vector<std::string> r;
  for (auto p : PLATAFORMAS)
    if (escolhidas.count(std::string(p))) r.emplace_back(p);
  return r;
}

cf::Conexao Modulo::_conexao_streamerbot() const {
  if (const auto* f = ctx_.servicos.achar<cf::Conexao()>("streamerbot_conexao"); f && *f) {
    try {
      return (*f)();
    } catch (...) {
      if (nucleo::falha_de_parada(std::current_exception())) throw;
    }
  }
  int porta = 8080;
  Foto cfg = ctx_.cfg();
  if (cfg && cfg->is_object())
    if (auto it = cfg->find("streamerbot"); it != cfg->end() && it->is_object())
      if (auto p = it->find("porta"); p != it->end() && nucleo::verdadeiro(*p)) {
        // The port may be a number or text. Whatever does not read as 1 to 65535 leaves the
        // default: "9000" gives 9000, while 70000 stays at 8080.
        std::optional<std::int64_t> n;
        if (p->is_number() && !p->is_boolean()) n = nucleo::para_inteiro(*p);
        else if (p->is_string()) n = nucleo::ler_inteiro(p->get_ref<const std::string&>());
        if (n && *n >= 1 && *n <= 65535) porta = static_cast<int>(*n);
      }
  return {"127.0.0.1", porta, ""};
}

json Modulo::fonte() const {
  std::lock_guard g(lock_);
  return *fonte_;
}

void Modulo::_estado_fonte(const std::string& estado, const std::string& msg, const json& extra) {
  {
    std::lock_guard g(lock_);
    // A repeat of the same state and message changes nothing, so `desde` keeps the moment that
    // pair began and the panel's version does not move. A difference in `extra` alone is not
    // recorded.
    if (fonte_->value("estado", "") == estado && fonte_->value("msg", "") == msg) return;
  }
  json novo = {{"estado", estado}, {"msg", msg}, {"desde", parede()}};
  // Copied last, so a key of `extra` named like one of the three above replaces it.
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it) novo[it.key()] = it.value();
  {
    // Replaced whole: a reader on another thread copies either the old record or the new one.
    auto pronto = std::make_shared<const json>(novo);
    std::lock_guard g(lock_);
    fonte_ = std::move(pronto);
    ++mudancas_;
  }
  if (estado == "ok") {
    std::string rotulos;
    if (auto it = novo.find("inscritos"); it != novo.end() && it->is_array())
      for (const auto& r : *it) {
        if (!rotulos.empty()) rotulos += ", ";
        rotulos += nucleo::str_python(r);
      }
    ctx_.log("Eventos das plataformas: lendo do Streamer.bot (" + rotulos + ")");
  }
  if (problema_.dizer(estado, msg)) {
    ctx_.diario("EVENTOS", "streamerbot: " + msg, true);
  }
}

// --- the reader and its watch --------------------------------------------------------------------

bool Modulo::_vigiar_uma_vez() {
  // The alive flag tells a running reader from an ended one; the thread object cannot, as it stays
  // joinable after its body returns.
  if (vivo_ && vivo_->load()) return false;
  if (thread_.joinable()) thread_.join();  // an ended reader: its body has returned
  auto vivo = std::make_shared<std::atomic<bool>>(true);
  cf::OpcoesStreamerbot op;
  op.assinaturas = _assinaturas();
  op.uma_por_vez = true;
  op.tempos = tempos;
  auto parar = parar_;
  auto ponte = ponte_;
  // The thread captures shared copies and not `this`, which is what lets it outlive the module
  // after a detach.
  thread_ = nucleo::iniciar_thread("eventos-plat", [ponte, vivo, parar, op] {
    // Clears the flag on a normal return and on an exception alike, so the watch can start another
    // reader.
    struct Fim {
      std::shared_ptr<std::atomic<bool>> v;
      ~Fim() { v->store(false); }
    } fim{vivo};
    // Every call back goes through the bridge: once the object is gone the reader sees "off"
    // and leaves at its next check of the stop flag.
    auto conexao = [ponte] {
      std::lock_guard g(ponte->m);
      // A connection has no "off" value to return, so a missing owner is reported by throwing; the
      // other three call backs answer false or do nothing.
      if (!ponte->dono) throw std::runtime_error("módulo encerrado");
      return ponte->dono->_conexao_streamerbot();
    };
    auto ativo = [ponte] {
      std::lock_guard g(ponte->m);
      return ponte->dono && ponte->dono->ativo();
    };
    auto ao_json = [ponte](const json& j) {
      std::lock_guard g(ponte->m);
      if (ponte->dono) ponte->dono->_ao_streamerbot(j);
    };
    auto ao_estado = [ponte](const std::string& e, const std::string& m, const json& x) {
      std::lock_guard g(ponte->m);
      if (ponte->dono) ponte->dono->_estado_fonte(e, m, x);
    };
    cf::rodar_streamerbot(conexao, ativo, ao_json, ao_estado, parar, op);
  });
  // Set after the thread has started: if starting it throws, the old flag stays and the next round
  // of the watch tries again.
  vivo_ = vivo;
  return true;
}

nucleo::awaitable<void> Modulo::_vigia() {
  for (;;) {
    try {
      _vigiar_uma_vez();
    } catch (...) {
      ctx_.diario_falha("EVENTOS", "erro ao ligar a leitura dos eventos: ", falha_do_modulo());
    }
    // Outside the try, so an exception from the sleep ends the task instead of being logged and
    // looped over. A reader that ended is replaced at the next round, about 10 s later at most.
    co_await nucleo::dormir(10.0);
  }
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(_vigia());
  return r;
}

// --- events --------------------------------------------------------------------------------------

void Modulo::_ao_streamerbot(const json& j) {
  // The three readings are tried in order and the first that fits consumes the message; one that
  // fits none is ignored.
  if (auto ev = programa::eventos_fontes::normalizar_evento(j)) {
    adicionar(*ev);
    return;
  }
  if (auto extra = programa::eventos_chat::de_streamerbot_extra(j)) {
    // Test messages pass even when their platform is off.
    if (!tem(_plataformas(), texto_de(*extra, "p")) && extra->value("teste", false) != true) return;
    if (const auto* f = ctx_.servicos.achar<ServicoChatEvento>("chat_evento"); f && *f) {
      try {
        (*f)(*extra);
      } catch (...) {
        if (nucleo::falha_de_parada(std::current_exception())) throw;
      }
    }
    return;
  }
  if (auto esp = programa::eventos_fontes::normalizar_espectadores(j)) {
    if (!tem(_plataformas(), esp->first)) return;
    const double agora = monotonico();
    std::lock_guard g(lock_);
    // `mudancas_` is left alone because estado() does not carry the viewer counts.
    espectadores_[esp->first] = {esp->second, agora};
  }
}

std::optional<json> Modulo::adicionar(const json& ev) {
  auto r = _adicionar(ev);
  // Merged gifts reach the chat too, as the same `id` with a higher `v`; an event that was dropped
  // does not.
  if (r) _para_o_chat(*r);
  return r;
}

std::optional<json> Modulo::_adicionar(const json& ev) {
  const bool teste = ev.value("teste", false) == true;
  if (!teste && !tem(_plataformas(), texto_de(ev, "p"))) return std::nullopt;
  const double agora = parede();
  const double mono = monotonico();
  json novo_copia;
  {
    std::lock_guard g(lock_);
    const bool presente = texto_de(ev, "sub") == "presenteou";
    std::pair<std::string, std::string> chave;
    if (presente) {
      const std::string n = texto_de(ev, "n");
      // Gifts are grouped by platform and giver; those without a name share the "?" key of their
      // platform.
      chave = {texto_de(ev, "p"), n.empty() ? "?" : n};
      // Each merge renews `quando`, so the window runs from the latest merged gift, not the first.
      // A gift exactly JANELA_PRESENTE after it still merges.
      for (auto it = presentes_.begin(); it != presentes_.end();)
        it = mono - it->second.quando > JANELA_PRESENTE ? presentes_.erase(it) : std::next(it);
      if (auto it = presentes_.find(chave); it != presentes_.end()) {
        // The same object sits in `buffer_`, so editing it here updates the listed line in place.
        json& item = *it->second.item;
        const bool total = ev.value("resumo", false) == true;
        const bool ja_total = item.value("resumo", false) == true;
        if (!total) {
          if (ja_total) return std::nullopt;  // the total already counts this one
          // Single gifts add one: a line starting at `qtd` 1 goes to 2, then 3, with `v` 0, 1, 2.
          // This path returns early, so `seq_`, `contagem_` and the "evento_plataforma" signal are
          // untouched.
          item["qtd"] = nucleo::inteiro_ou(item["qtd"], 0) + 1;
          item["para"] = "";
          item["v"] = nucleo::inteiro_ou(item["v"], 0) + 1;
          it->second.quando = mono;
          ++mudancas_;
          return item;
        }
        if (!ja_total) {
          // The total replaces the running count and is not added to it: after 3 singles, a total
          // of 5 leaves 5. Singles arriving later in the window are then dropped above.
          item["qtd"] = ev.value("qtd", 0);
          item["resumo"] = true;
          item["para"] = "";
          item["v"] = nucleo::inteiro_ou(item["v"], 0) + 1;
          it->second.quando = mono;
          ++mudancas_;
          return item;
        }
        // A second total of the same gifter: an entry of its own.
      }
    }
    // Raised before use, so the first id is "p1". It is not lowered when old entries leave the
    // buffer, so the total in estado() can exceed the list.
    ++seq_;
    auto item = std::make_shared<json>(ev);
    (*item)["id"] = "p" + std::to_string(seq_);
    (*item)["t"] = static_cast<std::int64_t>(agora);
    (*item)["v"] = 0;
    if (buffer_.size() >= MAX_BUFFER) buffer_.pop_front();
    buffer_.push_back(item);
    const std::string tipo = texto_de(ev, "tipo");
    contagem_[tipo] = nucleo::inteiro_ou(contagem_.value(tipo, json(0)), 0) + 1;
    // After a second total this points the key at the newer entry.
    if (presente) presentes_[chave] = {item, mono};
    ++mudancas_;
    // Copied while locked, since another call may merge into the shared item as soon as the lock
    // is released.
    novo_copia = *item;
  }
  try {
    // Sent outside `lock_`, so a listener may read the module's state. A failing listener does not
    // undo the entry.
    ctx_.emitir("evento_plataforma", json{{"evento", novo_copia}});
  } catch (...) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
  }
  return novo_copia;
}

void Modulo::_para_o_chat(const json& item) {
  const auto* f = ctx_.servicos.achar<ServicoChatEvento>("chat_evento");
  if (!f || !*f) return;
  try {
    if (auto e = programa::eventos_chat::de_plataforma(item)) (*f)(*e);
  } catch (...) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
  }
}

json Modulo::espectadores(double validade) const {
  const double agora = monotonico();
  // Read before taking `lock_`, because it may call another module's service.
  const auto ligadas = _plataformas();
  json r = json::object();
  std::lock_guard g(lock_);
  // Old counts and those of platforms now off are skipped, not erased; a platform switched back on
  // within `validade` shows its count again.
  for (const auto& [p, par] : espectadores_)
    if (tem(ligadas, p) && agora - par.second <= validade) r[p] = par.first;
  return r;
}

std::optional<json> Modulo::estado() {
  json eventos = json::array(), contagem;
  std::int64_t total = 0;
  std::uint64_t n;
  {
    std::lock_guard g(lock_);
    for (auto it = buffer_.rbegin(); it != buffer_.rend() && eventos.size() < ENVIAR_AO_PAINEL; ++it)
      eventos.push_back(**it);
    contagem = contagem_;
    total = seq_;
    // Read under the same lock as the list, so the number matches the events copied. A source
    // change after this point moves the counter, and the next version read differs.
    n = mudancas_;
  }
  const auto plats = _plataformas();
  // The inputs of the state built go through the version too: platforms that changed after the
  // version was read, and back before the next read, still move it past the text kept of these.
  versao_.de({n, plats});
  // fonte() takes `lock_` itself, so it is called after the block above has released it.
  return json{{"ativo", !plats.empty()}, {"plataformas", plats}, {"fonte", fonte()},
              {"total", total},          {"contagem", contagem}, {"eventos", eventos}};
}

std::optional<std::uint64_t> Modulo::versao_estado() {
  std::uint64_t n;
  {
    std::lock_guard g(lock_);
    n = mudancas_;
  }
  return versao_.de({n, _plataformas()});
}

}  // namespace modulos::eventos_plat
