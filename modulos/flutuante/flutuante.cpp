/*
 * Opens, closes and tracks the one floating chat window, and keeps its last known state for the
 * panel routes and the keeper thread. Opening goes through a service looked up at that moment, and
 * on Windows it then starts the keeper; closing resets the flags and signals the keeper to stop.
 * Whether the window is open comes from a test flag, from a remembered flag off Windows, or from a
 * briefly cached window search. One mutex serialises opening, a second guards the small shared
 * fields, and the remaining flags are atomics. Settings are read from the configuration snapshot
 * and completed on every read.
 */
#include "modulos/flutuante/flutuante.hpp"

#include "plataforma/motivo.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/ambiente.hpp"
#include "programa/chat/flutuante_cfg.hpp"

namespace modulos::flutuante {

namespace CFL = programa::flutuante_cfg;

Info INFO() {
  return {"flutuante", "Chat flutuante", "3.00",
          "O chat numa janelinha por cima do jogo, com as estatísticas da live (você liga quando quiser, pelo botão "
          "do chat).",
          false};
}

Definicao definicao() {
  return {"flutuante", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            std::shared_ptr<JanelaControle> jw;
            try {
              jw = janela_do_flutuante();
            } catch (...) {
              jw.reset();  // no window control: the module works as off Windows
            }
            auto m = std::make_unique<Modulo>(ctx, std::move(jw));
            // Registered here and not in the constructor, so a module built directly gets no exit
            // hook.
            nucleo::ao_sair(m->ao_sair());
            return m;
          }};
}

namespace {

// An unset variable and one set to empty text both count as off.
bool variavel_cheia(const char* nome) { return !plataforma::ler_variavel(nome).value_or(std::string()).empty(); }

std::string cortado(std::string_view t) { return nucleo::cortar(t, 200); }

}  // namespace

Ritmo Ritmo::padrao() {
  Ritmo r;
  r.monotonico = [] { return nucleo::relogio().monotonico(); };
  r.parede = [] { return nucleo::relogio().parede(); };
  r.dormir = [](nucleo::Sinal& s, double seg) { s.esperar(seg); };
  r.teste = [] { return variavel_cheia("TF_EVENTS") || variavel_cheia("LUMASTREX_SEM_NAVEGADOR"); };
  return r;
}

Modulo::Modulo(Contexto& ctx, std::shared_ptr<JanelaControle> janela, Ritmo ritmo)
    : ctx_(ctx), jw_(std::move(janela)), ritmo_(std::move(ritmo)) {}

std::function<void()> Modulo::ao_sair() {
  // The window still open at a normal end is asked to close; a module already gone is left alone.
  std::weak_ptr<std::atomic<bool>> vivo = vivo_do_modulo_;
  // The raw pointer is used only after the weak pointer locks and the flag still reads true; the
  // destructor clears that flag before anything else.
  return [this, vivo] {
    if (auto v = vivo.lock(); v && v->load()) matar();
  };
}

Modulo::~Modulo() {
  vivo_do_modulo_->store(false);
  {
    std::lock_guard lk(campos_);
    parar_->definir();
  }
  esperar_vigias();
}

// The list is swapped out under the lock and joined outside it: a keeper takes campos_ itself
// while it finishes, so joining with the lock held would leave both waiting forever.
void Modulo::esperar_vigias() {
  std::vector<Vigia> todos;
  {
    std::lock_guard lk(campos_);
    todos.swap(vigias_);
  }
  for (auto& v : todos)
    if (v.fio.joinable()) v.fio.join();
}

json Modulo::cfg() const { return cfg_de(ctx_.cfg()); }

// A missing snapshot, one that is not an object, or one without the section passes null on to
// limpar_config, so callers can index the result without checking for keys.
json Modulo::cfg_de(const Foto& f) {
  json guardado;
  if (f && f->is_object())
    if (auto it = f->find("flutuante"); it != f->end()) guardado = *it;
  return CFL::limpar_config(guardado);
}

// Replaces the whole "flutuante" section, so the caller must pass complete settings and not just
// the changed keys.
void Modulo::_guardar(const json& nova) {
  ctx_.gravar_config([&nova](json& c) { c["flutuante"] = nova; });
}

bool Modulo::_teste() const { return ritmo_.teste && ritmo_.teste(); }

bool Modulo::_windows() const { return jw_ && jw_->e_windows(); }

std::pair<double, bool> Modulo::existe() const {
  std::lock_guard lk(campos_);
  return existe_;
}
void Modulo::existe(std::pair<double, bool> v) {
  std::lock_guard lk(campos_);
  existe_ = v;
}

std::string Modulo::ultima_falha() const {
  std::lock_guard lk(campos_);
  return ultima_falha_;
}

bool Modulo::rodando() {
  if (_teste()) return teste_aberto_.load();
  if (!_windows()) {
    // The browser (or glass window) this program started: closed by the streamer, it is gone.
    if (aberto_fora_windows_.load() && _servico<bool()>("janela_flutuante_aberta") == std::optional<bool>(false))
      aberto_fora_windows_ = false;
    return aberto_fora_windows_.load();
  }
  const double agora = ritmo_.monotonico();
  auto e = existe();
  // A search result serves for 0.8 s: one made at 10.0 is reused at 10.5 and repeated at 10.9.
  // Storing a time of 0.0 therefore discards the cached answer.
  if (agora - e.first > 0.8) {
    bool achou = false;
    try {
      achou = jw_->janela_existe(ALVO).value_or(false);
    } catch (...) {
      achou = false;
    }
    e = {agora, achou};
    existe(e);
  }
  // While the window is still being created the search finds nothing, so the opening deadline
  // counts as open too.
  return e.second || agora < abrindo_ate_.load();
}

bool Modulo::navegador_ok() const {
  auto r = _servico<bool()>("navegador_ok");
  return r.value_or(false);
}

// The lock covers the whole opening, so a second request waits, then finds the window counted as
// open and gets "ja" instead of opening another.
json Modulo::abrir() {
  std::lock_guard lk(lock_);
  if (rodando()) return json{{"ok", true}, {"ja", true}};
  if (_teste()) {
    teste_aberto_ = true;
    return json{{"ok", true}, {"teste", true}};
  }
  using Abridor = json(int, int, int, int);
  // Looked up directly and not through _servico, which would swallow the exception whose text the
  // diary needs.
  const auto* abridor = ctx_.servicos.achar<Abridor>("janela_flutuante_abrir");
  if (!abridor || !*abridor || !navegador_ok()) {
    std::lock_guard l(campos_);
    ultima_falha_ = "sem_navegador";
    return json{{"ok", false}, {"erro", "sem_navegador"}};
  }
  json c = cfg();
  // A locked window lets clicks pass through, so it is unlocked, and the change saved, before it
  // opens.
  if (c["travado"].is_boolean() && c["travado"].get<bool>()) {
    c = CFL::limpar_config(json{{"travado", false}}, c);
    _guardar(c);
  }
  json r;
  std::string completo;  // the failure's type and own text, for the diary only
  try {
    r = (*abridor)(c["x"].get<int>(), c["y"].get<int>(), c["w"].get<int>(), c["h"].get<int>());
  } catch (const std::exception& e) {
    completo = cortado(nucleo::nome_do_tipo(e) + ": " + e.what());
    r = json{{"ok", false}, {"erro", cortado(plataforma::motivo_atual())}};
  } catch (...) {
    r = json{{"ok", false}, {"erro", "falha desconhecida"}};
  }
  // A reply that is not an object, or has no true "ok", is a failure. The detail goes to
  // ultima_falha_ and the diary, while the caller gets just "nao_abriu".
  if (!r.is_object() || !r.contains("ok") || !nucleo::verdadeiro(r["ok"])) {
    std::string falha = r.is_object() && r.contains("erro") && nucleo::verdadeiro(r["erro"])
                            ? cortado(nucleo::str_python(r["erro"]))
                            : std::string("nao_abriu");
    {
      std::lock_guard l(campos_);
      ultima_falha_ = falha;
    }
    ctx_.diario("FLUTUANTE", "não consegui abrir o chat flutuante: " + (completo.empty() ? falha : completo), true);
    return json{{"ok", false}, {"erro", "nao_abriu"}};
  }
  {
    std::lock_guard l(campos_);
    ultima_falha_.clear();
  }
  vidro_ = r.contains("vidro") && nucleo::verdadeiro(r["vidro"]);
  const double agora = ritmo_.monotonico();
  // A window that was already there is recorded as found now; otherwise the old search result is
  // dropped so that the next question looks again.
  if (_windows() && r.contains("ja_aberta") && nucleo::verdadeiro(r["ja_aberta"]))
    existe({agora, true});
  else
    existe({0.0, false});
  // Opened at 100.0, the window counts as open until 112.0 even if no search finds it; the keeper
  // zeroes this as soon as it sees the window.
  abrindo_ate_ = agora + 12.0;
  aberto_fora_windows_ = true;
  ctx_.log("Chat flutuante: aberto.");
  if (_windows()) _iniciar_vigia();
  return json{{"ok", true}};
}

json Modulo::fechar() {
  // Read before the flags below are cleared, since rodando answers from them and the log line
  // depends on it.
  const bool era = rodando();
  vidro_ = false;
  teste_aberto_ = false;
  aberto_fora_windows_ = false;
  {
    std::lock_guard l(campos_);
    // The keeper is only signalled, not waited for; its thread is joined by a later opening or by
    // the destructor.
    parar_->definir();
  }
  // Without this, rodando could go on answering true for the rest of the 12 seconds.
  abrindo_ate_ = 0.0;
  if (_windows() && !_teste()) {
    try {
      jw_->fechar_janela(ALVO);
    } catch (...) {
      // Nothing to close, or the system refused: the reply is the same.
    }
    existe({0.0, false});
  } else if (!_teste()) {
    // Away from Windows no window is found by its title: the window process this program
    // started is ended, so that "Fechar" closes it and the next "Abrir" makes only one.
    (void)_servico<bool()>("janela_flutuante_fechar");
  }
  if (era) ctx_.log("Chat flutuante: fechado.");
  return json{{"ok", true}};
}

void Modulo::matar() { fechar(); }

// The service's current answer wins; the value remembered from the last opening serves only when
// there is none.
bool Modulo::_em_vidro() const {
  auto r = _servico<bool()>("janela_flutuante_vidro");
  return r ? *r : vidro_.load();
}

// The target the keeper compares, key by key, with what it has already applied. The opacity
// depends on whether the window is glass, so both come from the same reading of it.
json Modulo::_desejado() const {
  const json c = cfg();
  const bool v = _em_vidro();
  return json{{"fixado", c["fixado"].is_boolean() && c["fixado"].get<bool>()},
              {"pct", CFL::porcento_da_janela(c, v)},
              {"travado", c["travado"].is_boolean() && c["travado"].get<bool>()},
              {"vidro", v}};
}

}  // namespace modulos::flutuante
