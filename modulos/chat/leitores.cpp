// The two source readers (Streamer.bot and TikFinity), each a blocking loop on a thread of its
// own, kept alive by the watcher task; what each reader is given; and how their states and
// Streamer.bot's linked accounts are kept and told.
#include <algorithm>
#include <thread>

#include "modulos/chat/chat.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/threads.hpp"

namespace modulos::chat {

namespace cf = programa::chat_fontes;

namespace {

std::string juntar(const std::vector<std::string>& v, const char* sep) {
  std::string r;
  for (const auto& s : v) {
    if (!r.empty()) r += sep;
    r += s;
  }
  return r;
}

}  // namespace

// The watcher is the module's one task here; the readers themselves run on plain threads that it
// starts.
std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(_vigia());
  return r;
}

// Checks before the first sleep, so the readers start at once rather than VIGIA_S later.
CorpoTarefa Modulo::_vigia() {
  for (;;) {
    _vigiar();
    co_await nucleo::dormir(VIGIA_S);
  }
}

// A reader counts as alive while its flag in `threads` is true. On the first pass the map is empty
// and both are started; later, one whose flag has gone false gets a new thread and a new flag.
void Modulo::_vigiar() {
  for (const char* fonte : {"streamerbot", "tiktok"}) {
    auto it = threads.find(fonte);
    if (it != threads.end() && it->second->load()) continue;
    try {
      _iniciar_leitor(fonte);
    } catch (const std::exception& e) {
      ctx_.diario("CHAT", "erro ao ligar a leitura do chat: " + nucleo::nome_do_tipo(e) + ": " + e.what(), true);
      return;
    }
  }
}

void Modulo::_iniciar_leitor(const std::string& fonte) {
  // Shared by the map and the thread, so the thread can still clear it after the map entry is
  // replaced. It starts true, so the watcher sees a live reader even before the thread runs.
  auto vivo = std::make_shared<std::atomic<bool>>(true);
  auto vida = vida_;
  // Every call into this object from the reader goes through the object's life guard.
  auto guardado = [vida](auto f) {
    // The shared lock is held for the whole call, not just the check: whoever takes the mutex
    // exclusively to clear `viva` waits for calls under way. The wrapper owns `vida` itself, so
    // the check needs nothing from the module.
    return [vida, f](auto&&... a) {
      std::shared_lock g(vida->m);
      if (vida->viva) f(std::forward<decltype(a)>(a)...);
    };
  };
  // Answers false once the module is gone, without touching `this`.
  auto ativo = [this, vida, fonte] {
    std::shared_lock g(vida->m);
    return vida->viva && _ativo(fonte);
  };
  auto ao_estado = guardado(_estado_fonte(fonte));
  std::function<void()> corpo;
  if (fonte == "streamerbot") {
    auto conexao = [this, vida]() -> cf::Conexao {
      std::shared_lock g(vida->m);
      // With the module gone its settings can't be read, so the reader gets a fixed local address
      // instead.
      if (!vida->viva) return {"127.0.0.1", 8080, ""};
      return _conexao_streamerbot();
    };
    cf::OpcoesStreamerbot op;
    op.tempos = leitores.tempos;
    op.ao_contas = guardado([this](const std::optional<std::vector<std::string>>& c) { _ao_contas(c); });
    // Everything is captured by value, the reader function included: the thread must not read the
    // module's members except through the guarded callbacks.
    corpo = [ler = leitores.streamerbot, conexao, ativo, ao_json = guardado([this](const json& j) { _ao_streamerbot(j); }),
             ao_estado, p = parar, op] { ler(conexao, ativo, ao_json, ao_estado, p, op); };
  } else {
    // Read once, when the reader starts: a changed address reaches only a reader started later.
    // Streamer.bot's connection is a callable instead, which looks the settings up at each call.
    std::string url;
    if (Foto f = ctx_.cfg(); f && f->contains("tikfinity_ws") && (*f)["tikfinity_ws"].is_string())
      url = (*f)["tikfinity_ws"].get<std::string>();
    if (url.empty()) url = TIKFINITY_PADRAO;
    corpo = [ler = leitores.tiktok, url, ativo, ao_json = guardado([this](const json& j) { _ao_tikfinity(j); }),
             ao_estado, p = parar, t = leitores.tempos] { ler(url, ativo, ao_json, ao_estado, p, t); };
  }
  threads[fonte] = vivo;
  // Detached: the readers run for the life of the process and the exit never waits for them.
  nucleo::iniciar_thread("chat-" + fonte, [corpo = std::move(corpo), vivo] {
    // The destructor clears the flag when `corpo` returns or an exception unwinds past it; that is
    // what lets `_vigiar` start a replacement.
    struct Fim {
      std::shared_ptr<std::atomic<bool>> v;
      ~Fim() { v->store(false); }
    } fim{vivo};
    corpo();
  }).detach();
}

// The service's answer wins. When it is missing, empty or throws, the port comes from the
// settings, and one outside 1 to 65535, such as 70000, leaves 8080.
cf::Conexao Modulo::_conexao_streamerbot() const {
  if (const auto* f = ctx_.servicos.achar<ServicoStreamerbotConexao>("streamerbot_conexao"); f && *f) {
    try {
      return (*f)();
    } catch (...) {
    }
  }
  int porta = 8080;
  if (Foto c = ctx_.cfg(); c && c->contains("streamerbot") && (*c)["streamerbot"].is_object()) {
    const json& sb = (*c)["streamerbot"];
    if (auto it = sb.find("porta"); it != sb.end()) {
      auto n = cf::inteiro(*it);
      if (n && *n >= 1 && *n <= 65535) porta = static_cast<int>(*n);
    }
  }
  return {"127.0.0.1", porta, ""};
}

// The callback holds a bare `this`, so it has to be called through the life guard, as
// `_iniciar_leitor` does. It takes `campos_` in short separate blocks, so the log and the diary
// are written with the lock released.
cf::AoEstado Modulo::_estado_fonte(const std::string& fonte) {
  return [this, fonte](const std::string& estado, const std::string& msg, const json& extra) {
    {
      std::lock_guard g(campos_);
      auto it = fontes_.find(fonte);
      // Repeated reports (a reader idle says "desligado" every 2 s) stop here, before anything.
      if (it != fontes_.end() && it->value("estado", "") == estado && it->value("msg", "") == msg) return;
    }
    // Since equal reports returned above, "desde" keeps the moment the state or its message last
    // changed.
    json novo = {{"estado", estado}, {"msg", msg}, {"desde", nucleo::relogio().parede()}};
    if (extra.is_object())
      for (const auto& [k, v] : extra.items()) novo[k] = v;
    {
      std::lock_guard g(campos_);
      fontes_[fonte] = novo;
      // The account list holds only while connected; any other state makes it unknown again, which
      // the panel state shows as null.
      if (fonte == "streamerbot" && estado != "ok") contas_sb_.reset();
    }
    if (estado == "ok") {
      std::string linha;
      if (fonte == "streamerbot") {
        std::vector<std::string> inscritos;
        if (auto it = novo.find("inscritos"); it != novo.end() && it->is_array())
          for (const auto& i : *it)
            if (i.is_string()) inscritos.push_back(i.get<std::string>());
        linha = "Chat: lendo o chat do Streamer.bot (" + juntar(inscritos, ", ") + ")";
      } else {
        linha = "Chat: lendo o chat do TikFinity";
      }
      // A reconnection that would repeat the same line stays quiet; a different list of
      // subscriptions makes a different line and is told.
      bool dizer;
      {
        std::lock_guard g(campos_);
        std::string& dito = lendo_dito_[fonte];
        dizer = dito != linha;
        dito = linha;
      }
      if (dizer) ctx_.log(linha);
    }
    auto& problema = fonte == "streamerbot" ? problema_sb_ : problema_tt_;
    if (problema.dizer(estado, msg)) {
      {
        std::lock_guard g(campos_);
        // Once a problem was told, the recovery must be told too, even if the line and the
        // accounts are the same as before.
        lendo_dito_.erase(fonte);
        if (fonte == "streamerbot") contas_ditas_.reset();
      }
      ctx_.diario("CHAT", fonte + ": " + msg, true);
    }
  };
}

void Modulo::_ao_contas(const std::optional<std::vector<std::string>>& contas) {
  std::optional<std::vector<std::string>> novo;
  if (contas) {
    novo = *contas;
    // Sorted so that the same accounts in another order compare equal and are not logged again.
    std::sort(novo->begin(), novo->end());
  }
  {
    std::lock_guard g(campos_);
    // No value means unknown, while an empty list is a real answer, logged as "nenhuma".
    if (novo == contas_sb_) return;
    contas_sb_ = novo;
    // Told again after a reconnection only when they changed, or when the link's problem was told.
    if (!novo || novo == contas_ditas_) return;
    contas_ditas_ = novo;
  }
  std::vector<std::string> nomes;
  for (const auto& p : *novo) {
    // A platform without a display name is shown by its raw identifier.
    auto n = cf::nome_plataforma(p);
    nomes.emplace_back(n.empty() ? std::string_view(p) : n);
  }
  ctx_.log("Chat: contas ligadas no Streamer.bot: " + (nomes.empty() ? std::string("nenhuma") : juntar(nomes, ", ")));
}

}  // namespace modulos::chat
