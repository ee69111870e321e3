// The Streamer.bot module's sends: one line (route, fallback, spacing, history), the lines of one
// message, the automatic clock, manual and test sends, and the connection test with port search.
#include <exception>

#include "modulos/streamerbot/streamerbot.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace modulos::streamerbot {

namespace {

// Streamer.bot requests block for up to their time-out: a pool of their own keeps them from
// holding up the game's commands on MC_POOL.
nucleo::PoolTrabalho& POOL_SB() {
  // Created on first use and never deleted, so no destructor runs at program exit while a request
  // may still be blocked in it.
  static auto* p = new nucleo::PoolTrabalho(8, "sb");
  return *p;
}

// Spacing and waits use this clock, which changes to the system time do not move. parede() gives
// the time stamps kept in records.
double mono() { return nucleo::relogio().monotonico(); }
double parede() { return nucleo::relogio().parede(); }

// Tells the failures that end the whole message from those that end only one platform's share of
// it.
bool e_global(const std::string& codigo) {
  for (auto g : GLOBAIS)
    if (codigo == g) return true;
  return false;
}

bool em_diretas(const std::string& p) {
  for (auto d : sb::DIRETAS)
    if (p == d) return true;
  return false;
}

}  // namespace

// With rede_no_laco set, `f` runs at once in the calling coroutine. Otherwise it runs on the pool
// while the coroutine waits, so `f` must own what it uses and leave the module's fields alone.
template <class F>
auto Modulo::no_pool(F f) -> nucleo::awaitable<std::invoke_result_t<F&>> {
  if (rede_no_laco) co_return f();
  auto espera = nucleo::in_pool_em(POOL_SB(), std::move(f));
  co_return co_await std::move(espera);
}

// --- one line ------------------------------------------------------------------------------------

nucleo::Trava& Modulo::_trava_envio() {
  // One lock for scheduled messages and test sends: whoever holds it finishes before the next
  // begins. Sends from enviar_manual use the per-platform locks instead.
  if (!_trava) _trava = std::make_unique<nucleo::Trava>();
  return *_trava;
}

nucleo::Trava& Modulo::_trava_manual(const std::string& plat) {
  // The lock sits behind a pointer, so the reference returned stays good when other platforms are
  // added to the map.
  auto& t = _travas_manual[plat];
  if (!t) t = std::make_unique<nucleo::Trava>();
  return *t;
}

// The direct chat route is tried first where the platform allows it, and the action is the
// fallback. The second value names the route of the last attempt. The parameters are taken by
// value because the coroutine goes on using them after its first suspension.
nucleo::awaitable<std::pair<sb::Resultado, std::string>> Modulo::_mandar(std::string host, int porta,
                                                                         std::string senha, std::string acao,
                                                                         bool bot, std::string plat,
                                                                         std::string texto) {
  const json args = {{"message", texto}, {"plataforma", plat}, {"usarBot", bot}};
  // Captures copies, not `this`, because it runs on a pool thread while the settings may change.
  auto pela_acao = [f = rede.acao, host, porta, senha, acao, args] { return f(host, porta, senha, acao, args); };
  bool direto = em_diretas(plat);
  if (direto) {
    auto it = _pular_direto_ate.find(plat);
    // A platform with no entry compares with 0.0, so its direct route is open.
    direto = mono() >= (it == _pular_direto_ate.end() ? 0.0 : it->second);
  }
  if (direto) direto = !_so_acao();
  if (!direto) {
    sb::Resultado r = co_await no_pool(pela_acao);
    co_return std::make_pair(r, std::string("ação"));
  }
  auto pelo_chat = [f = rede.chat, host, porta, senha, plat, texto, bot] { return f(host, porta, senha, plat, texto, bot); };
  sb::Resultado r = co_await no_pool(pelo_chat);
  // Only these two codes lead to the action. Another failure is returned as it is, without a
  // second attempt at the same line.
  if (r.ok || (r.codigo != "acao" && r.codigo != "sem_senha_ws")) co_return std::make_pair(r, std::string("direto"));
  sb::Resultado r2 = co_await no_pool(pela_acao);
  if (r2.ok) {
    // The direct route is put aside for a while only once the action has worked. If both fail, the
    // next send tries the direct route again.
    _pular_direto_ate[plat] = mono() + PULAR_DIRETO_S;
  } else {
    // Both reasons are kept in one text, since the caller sees a single result.
    r2.erro = nucleo::cortar("direto: " + r.erro + "; pela ação: " + r2.erro, 300);
  }
  co_return std::make_pair(r2, std::string("ação"));
}

void Modulo::_registrar(const json& m, const std::string& texto, const sb::Resultado& r, const std::string& plat,
                        const std::string& via) {
  // The oldest entry leaves before the new one enters, so the history stays within MAX_ENVIOS.
  if (envios.size() >= MAX_ENVIOS) envios.pop_front();
  envios.push_back(json{{"t", nucleo::arredondar(parede())},
                        {"nome", m.value("nome", "")},
                        {"texto", texto},
                        {"plataforma", plat},
                        {"via", via},
                        {"ok", r.ok},
                        {"erro", r.ok ? std::string() : nucleo::cortar(r.erro, 300)}});
}

nucleo::awaitable<void> Modulo::_esperar_espaco(std::string plat) {
  auto it = _ultimo_mono.find(plat);
  const double ultimo = it == _ultimo_mono.end() ? -1e9 : it->second;
  // With a spacing of 2 s and a last send 0.5 s ago, this sleeps 1.5 s. A platform never used
  // counts from -1e9, which makes the wait negative. The caller holds _trava_envio and stamps
  // _ultimo_mono after sending; without that, two senders would measure from the same stamp.
  const double espera = espaco_minimo(plat) - (mono() - ultimo);
  if (espera > 0) co_await nucleo::dormir(espera);
}

// --- the lines of one message --------------------------------------------------------------------

nucleo::awaitable<bool> Modulo::_enviar_linhas(std::string mid, std::string origem) {
  // Runs under the lock taken in _disparar. Returns true only when no pair was left unsent.
  json* vivo = _achar(mid);
  if (!vivo) co_return false;
  const bool manual = origem == "manual";
  std::vector<msgs::Envio> pares;
  {
    // The reference is kept inside this block, which has no wait: the timer's entry can disappear
    // once the task suspends.
    msgs::Temporizador& rt = agenda.de(*vivo);
    // An automatic turn that owes pairs from a failed one sends just those and chooses no new
    // lines. A manual turn ignores the debt, sends a fresh choice and leaves the debt in place.
    if (!manual && !rt.retomar.empty()) {
      pares = std::move(rt.retomar);
      // The debt is taken out before sending and stored again only for what fails, so a pair that
      // arrives is not repeated.
      rt.retomar.clear();
    } else {
      auto [linhas, idx] = msgs::escolher_linhas(*vivo, rt.ultima_linha, rng);
      const std::string modo = vivo->value("modo", "todas");
      // The position for "ordem" is part of the saved record and is written before the send, so it
      // survives a restart. The last random line is kept only in the timer.
      if (modo == "ordem") {
        (*vivo)["proxima_linha"] = idx;
        _salvar();
      } else if (modo == "aleatorio") {
        rt.ultima_linha = idx;
      }
      std::vector<std::string> plats;
      for (const auto& p : (*vivo)["plataformas"]) plats.push_back(p.get<std::string>());
      pares = msgs::montar_pares(linhas, plats);
    }
  }
  // The live record may move while this task waits (the panel edits the list): keep a copy.
  const json m = *vivo;
  // Read once, so the lines of one message go out with the same values and settings even if the
  // panel changes them halfway.
  const auto valores = _variaveis();
  const std::string h = host(), senha = _senha(), nome_acao = acao();
  const int p = porta();
  const bool bot = usar_bot();
  const double entre = static_cast<double>(m.value("entre_linhas_s", msgs::ENTRE_LINHAS_PADRAO));

  std::set<std::string> falhou;
  std::vector<msgs::Envio> faltou;
  std::optional<sb::Resultado> ultimo_erro;
  bool parar = false, enviou_na_linha = false;
  for (std::size_t k = 0; k < pares.size(); ++k) {
    const msgs::Envio par = pares[k];
    if (parar || falhou.count(par.plataforma)) {
      faltou.push_back(par);
    } else {
      const std::string texto = msgs::expandir(par.linha, valores, msgs::limite_plataforma(par.plataforma).value_or(msgs::LIMITE_LINHA));
      // A line that expands to nothing is skipped. It is neither sent nor owed, so it cannot make
      // the message fail.
      if (!texto.empty()) {
        co_await _esperar_espaco(par.plataforma);
        auto [r, via] = co_await _mandar(h, p, senha, nome_acao, bot, par.plataforma, texto);
        // Stamped after the reply and on failure too, so the spacing counts from the end of the
        // last attempt.
        _ultimo_mono[par.plataforma] = mono();
        _registrar(m, texto, r, par.plataforma, via);
        if (r.ok) {
          enviou_na_linha = true;
          ctx.diario("STREAMERBOT", "enviou '" + m.value("nome", "") + "' [" + par.plataforma + ", " + via +
                                        "]: " + nucleo::cortar(texto, 80));
        } else {
          falhou.insert(par.plataforma);
          faltou.push_back(par);
          // A global code sends the remaining pairs straight to the debt, without further
          // requests. Other codes stop only this platform.
          parar = e_global(r.codigo);
          ultimo_erro = r;
        }
      }
    }
    if (par.ultima) {
      // The pause between lines is taken only if this line reached some platform, more pairs
      // follow and sending has not been stopped.
      if (enviou_na_linha && k + 1 < pares.size() && !parar) co_await nucleo::dormir(entre);
      enviou_na_linha = false;
    }
  }
  if (!faltou.empty()) {
    if (!manual) {
      // The message may have been deleted meanwhile: its record is gone then, and so is the debt.
      if (auto it = agenda.rt.find(mid); it != agenda.rt.end()) it->second.retomar = faltou;
    }
    _falhou(m, ultimo_erro.value_or(sb::Resultado{false, "", ""}));
    co_return false;
  }
  // One complete message ends the run of failures, which lets _falhou report again from the first.
  falhas_seguidas = 0;
  co_return true;
}

void Modulo::_falhou(const json& m, const sb::Resultado& r) {
  ++falhas_seguidas;
  // The equality tests report once each per run of failures: the first goes to the log, the third
  // to the diary, and the fourth onwards stay quiet until a success resets the count.
  if (falhas_seguidas == 1)
    ctx.log("Streamer.bot: não consegui enviar '" + m.value("nome", "") + "': " + r.erro);
  if (falhas_seguidas == 3)
    ctx.diario("STREAMERBOT",
               "o Streamer.bot não está respondendo (3 falhas seguidas; último erro: " + r.erro +
                   "). As mensagens automáticas continuam tentando no intervalo normal.",
               true);
}

// --- the clock -----------------------------------------------------------------------------------

nucleo::awaitable<void> Modulo::_disparar(std::string mid, std::string origem) {
  json* m = _achar(mid);
  if (!m) co_return;
  const std::string nome = m->value("nome", "");
  bool ok = false;
  std::exception_ptr falha;
  try {
    auto posse = co_await _trava_envio().trancar();
    // Looked up again because the message may have been deleted while this task waited for the
    // lock.
    if (_achar(mid)) ok = co_await _enviar_linhas(mid, origem);
  } catch (...) {
    falha = std::current_exception();
  }
  // An ordinary failure is reported and ends here as an unsuccessful send. A stop is kept and
  // thrown again at the end, after the timer has been settled.
  if (falha && !nucleo::falha_de_parada(falha)) {
    ctx.diario_falha("STREAMERBOT", "erro ao enviar '" + nome + "': ", falha_do_modulo(falha));
    falha = nullptr;
    ok = false;
  }
  // Every mark of a dispatch is balanced here, cancellation included, so the message's countdown
  // never stays frozen.
  if (json* fim = _achar(mid)) {
    agenda.terminou(*fim, ok, parede(), origem != "manual");
    if (origem != "manual") {
      auto& rt = agenda.de(*fim);
      // After three failures the pairs owed are dropped, so the next turn chooses lines afresh
      // instead of insisting on old ones.
      if (rt.falhas >= 3) rt.retomar.clear();
    }
  }
  if (falha) std::rethrow_exception(falha);
}

void Modulo::_passo_relogio(double dt) {
  const bool ativo = ligado() && _iniciado();
  const auto ids = agenda.tick(dt, dados["mensagens"], ativo, ctx.ao_vivo());
  for (const auto& id : ids) {
    json* m = _achar(id);
    if (!m) continue;
    // Marked before the task is spawned, so the timer already knows of the send at the next tick.
    // _disparar balances the mark through agenda.terminou.
    agenda.marcar_envio(*m);
    ctx.spawn(_disparar(id, "automatico"));
  }
}

nucleo::awaitable<void> Modulo::vigia() {
  mono_anterior_ = mono();
  for (;;) {
    co_await nucleo::dormir(1.0);
    const double agora = mono();
    // The real time elapsed is used, not the nominal second: if the sleep took 1.3 s, the
    // countdowns advance by 1.3.
    const double dt = agora - mono_anterior_;
    mono_anterior_ = agora;
    // A failing step must not end the clock. The sleep stays outside the try, so a stop arriving
    // there does end the loop.
    try {
      _passo_relogio(dt);
    } catch (...) {
      const FalhaModulo f = falha_do_modulo();
      // insert reports whether the text is new, so an error repeated every second reaches the
      // diary once.
      if (erros_relogio_.insert(f.completa).second)
        ctx.diario_falha("STREAMERBOT", "erro no relógio das mensagens: ", f);
    }
  }
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(vigia());
  return r;
}

// --- manual and test sends -----------------------------------------------------------------------

nucleo::awaitable<json> Modulo::enviar_manual(std::vector<std::string> plataformas, std::string texto,
                                              bool como_bot) {
  const std::string limpo = msgs::limpar_linha(texto);
  const std::string h = host(), senha = _senha(), nome_acao = acao();
  const int p = porta();
  // Shared by the tasks, each of which writes under its own platform's name. The pointer in each
  // task's frame keeps the object alive until the last one ends.
  auto resultado = std::make_shared<json>(json::object());
  // One task per platform, side by side: one platform never waits for another.
  std::vector<nucleo::awaitable<void>> uma_por_plat;
  for (const auto& plat : plataformas) {
    // The lambda captures nothing and receives its data as parameters. Parameters are copied into
    // the coroutine's frame, while captures would vanish with the lambda object at the end of this
    // iteration.
    auto uma = [](Modulo* self, std::shared_ptr<json> res, std::string plat, std::string limpo, std::string h,
                  int p, std::string senha, std::string nome_acao, bool bot) -> nucleo::awaitable<void> {
      json entrada;
      std::exception_ptr falha;
      try {
        // These refusals come before the lock, so a text that cannot be sent neither waits nor
        // uses up the platform's spacing.
        const auto lim = msgs::limite_plataforma(plat);
        const auto tam = nucleo::tamanho(limpo);
        if (!lim) {
          entrada = {{"ok", false}, {"erro", "plataforma desconhecida"}, {"via", ""}};
        } else if (limpo.empty()) {
          entrada = {{"ok", false}, {"erro", "mensagem vazia"}, {"via", ""}};
        } else if (tam > static_cast<std::size_t>(*lim)) {
          entrada = {{"ok", false},
                     {"erro", "passa do limite do " + std::string(*msgs::nome_plataforma(plat)) + " (" +
                                  std::to_string(tam) + " de " + std::to_string(*lim) + " letras)"},
                     {"via", ""}};
        } else {
          // Held from the wait to the stamp: the next send to this platform counts from this one.
          auto posse = co_await self->_trava_manual(plat).trancar();
          auto it = self->_ultimo_mono.find(plat);
          const double ultimo = it == self->_ultimo_mono.end() ? -1e9 : it->second;
          // The gap is the manual one, but the stamp is shared with automatic and test sends, so a
          // manual send also counts from those. Since _trava_envio is not taken here, a long
          // automatic message does not hold this one back.
          const double espera = espaco_manual(plat) - (mono() - ultimo);
          if (espera > 0) co_await nucleo::dormir(espera);
          auto [r, via] = co_await self->_mandar(h, p, senha, nome_acao, bot, plat, limpo);
          self->_ultimo_mono[plat] = mono();
          self->_registrar(json{{"nome", "Chat"}}, limpo, r, plat, via);
          entrada = {{"ok", r.ok},
                     {"erro", r.ok ? std::string() : nucleo::cortar(r.erro, 300)},
                     {"via", via},
                     {"codigo", r.ok ? std::string() : r.codigo}};
        }
      } catch (...) {
        falha = std::current_exception();
      }
      if (falha) {
        // Only a stop leaves the task. Another failure becomes this platform's entry in the
        // result, and the other platforms carry on.
        if (nucleo::falha_de_parada(falha)) std::rethrow_exception(falha);
        const FalhaModulo f = falha_do_modulo(falha);
        self->ctx.diario("STREAMERBOT", "erro ao enviar ao chat [" + plat + "]: " + f.completa, false);
        entrada = {{"ok", false}, {"erro", nucleo::cortar_no_meio(f.motivo, 200)}, {"via", ""}};
      }
      (*res)[plat] = std::move(entrada);
    };
    uma_por_plat.push_back(uma(this, resultado, plat, limpo, h, p, senha, nome_acao, como_bot));
  }
  // The map lists platforms in the order they finished, as the chat's diary line reads them.
  co_await nucleo::reunir(std::move(uma_por_plat));
  // Moved out only after reunir has returned, when no task is still writing to it.
  co_return std::move(*resultado);
}

nucleo::awaitable<void> Modulo::_teste_envio(std::string plat) {
  std::exception_ptr falha;
  try {
    auto posse = co_await _trava_envio().trancar();
    co_await _esperar_espaco(plat);
    // The settings are read after the wait for the lock and the spacing, so the test uses the ones
    // in force when it sends.
    auto [r, via] = co_await _mandar(host(), porta(), _senha(), acao(), usar_bot(), plat, TEXTO_TESTE);
    _ultimo_mono[plat] = mono();
    _registrar(json{{"nome", "Teste"}}, TEXTO_TESTE, r, plat, via);
    envio_teste[plat] = json{{"ok", r.ok},
                             {"via", via},
                             {"t", nucleo::arredondar(parede())},
                             {"erro", r.ok ? std::string() : nucleo::cortar(r.erro, 300)}};
    ctx.diario("STREAMERBOT",
               "teste de envio [" + plat + ", " + via + "]: " + (r.ok ? std::string("ok") : nucleo::cortar(r.erro, 120)),
               !r.ok);
  } catch (...) {
    falha = std::current_exception();
  }
  // Runs after success, failure and stop alike, and before the rethrow. Otherwise the platform
  // would stay marked as being tested.
  _testando_envio.erase(plat);
  if (falha) {
    if (nucleo::falha_de_parada(falha)) std::rethrow_exception(falha);
    const FalhaModulo f = falha_do_modulo(falha);
    ctx.diario("STREAMERBOT", "teste de envio [" + plat + "]: " + f.completa, false);
    envio_teste[plat] = json{{"ok", false},
                             {"via", ""},
                             {"t", nucleo::arredondar(parede())},
                             {"erro", nucleo::cortar_no_meio(f.motivo, 200)}};
  }
}

// --- connection test -----------------------------------------------------------------------------

nucleo::awaitable<void> Modulo::_testar(bool silencioso, bool procurar) {
  // A second request during a test returns at once, without a result of its own. No wait lies
  // between the check and the mark, so two tasks cannot both get through.
  if (_testando_conexao) co_return;
  _testando_conexao = true;
  std::exception_ptr falha;
  try {
    co_await _testar_agora(silencioso, procurar);
  } catch (...) {
    falha = std::current_exception();
  }
  // Cleared before the stop is passed on, because a flag left set would make later tests return
  // without testing.
  _testando_conexao = false;
  if (!falha) co_return;
  if (nucleo::falha_de_parada(falha)) std::rethrow_exception(falha);
  const FalhaModulo f = falha_do_modulo(falha);
  // Replaces the "testando" that _testar_agora may have left, so the panel does not show a test
  // that never ends.
  teste = json{{"estado", "erro"},         {"texto", nucleo::cortar_no_meio(f.motivo, 200)}, {"codigo", "protocolo"},
               {"quando", parede()},       {"acoes", json::array()},             {"acao_existe", nullptr},
               {"servidor", ""},           {"porta", porta()},                   {"porta_achada", nullptr}};
  ctx.diario_falha("STREAMERBOT", "erro ao verificar a conexão: ", f);
}

nucleo::awaitable<void> Modulo::_testar_agora(bool silencioso, bool procurar) {
  const std::string h = host(), senha = _senha(), nome_acao = acao();
  int p = porta();
  const std::string antes = teste.value("estado", "");
  // "aviso" counts as connected: the program answered, and only the action or an account is in
  // doubt.
  const bool estava_ok = antes == "ok" || antes == "aviso";
  if (!silencioso) {
    // A test asked for by hand reopens the direct route for the platforms that had it put aside.
    _pular_direto_ate.clear();
    json t = teste;
    t["estado"] = "testando";
    teste = std::move(t);
  }
  // Builds the request for a given port, since the test may be repeated on another one. The copies
  // let it run on the pool without touching the module.
  auto testar = [f = rede.testar, h, senha, nome_acao](int porta) {
    return [f, h, senha, nome_acao, porta] { return f(h, porta, senha, nome_acao); };
  };
  auto primeiro = testar(p);
  sb::ResultadoTeste r = co_await no_pool(primeiro);
  json achada = nullptr;
  // Only "offline" starts the search. If something answered on the configured port with another
  // error, the port is kept.
  if (!r.ok && r.codigo == "offline" && procurar) {
    auto busca = [f = rede.procurar, p, h] { return f(p, h); };
    const auto achados = co_await no_pool(busca);
    if (!achados.empty()) {
      p = achados.front().porta;
      achada = p;
      // The first port found is saved before it is tested, so it stays in the settings even if the
      // second test fails.
      _guardar_cfg({{"porta", p}});
      ctx.log("Streamer.bot: achei o Streamer.bot na porta " + std::to_string(p) + " e já ajustei.");
      auto segundo = testar(p);
      r = co_await no_pool(segundo);
    }
  }
  const double quando = parede();
  if (!r.ok) {
    teste = json{{"estado", "erro"}, {"texto", r.erro},   {"codigo", r.codigo},       {"quando", quando},
                 {"acoes", json::array()}, {"acao_existe", nullptr}, {"servidor", ""}, {"porta", p},
                 {"porta_achada", achada}};
    // A silent check logs only the change from working to failing. Repeated failures stay quiet.
    if (!silencioso || estava_ok) ctx.log("Streamer.bot: teste de conexão falhou: " + r.erro);
    co_return;
  }
  const std::string servidor = nucleo::strip(r.servidor + (r.versao.empty() ? "" : " " + r.versao));
  std::string msg;
  std::string est = "ok";
  // Three cases: the action exists, it does not, or the list could not be checked. An empty
  // optional equals neither true nor false, so it falls to the last branch.
  if (r.acao_existe == true) {
    msg = "Conectado ao " + servidor + ". A ação '" + nome_acao + "' existe: está tudo pronto.";
  } else if (r.acao_existe == false) {
    msg = "Conectado ao " + servidor + ", mas não achei a ação '" + nome_acao +
          "'. Crie a ação (o assistente da aba Conexão entrega o código para importar) ou corrija o nome.";
    est = "aviso";
  } else {
    msg = "Conectado ao " + servidor +
          ". (Não consegui conferir a lista de ações; use 'Enviar teste' para testar de verdade.)";
  }
  // No list and an empty list differ: without one nothing is said about accounts, while an empty
  // one is reported as "nenhuma".
  if (r.contas) {
    std::string nomes;
    for (const auto& c : *r.contas) {
      if (!nomes.empty()) nomes += ", ";
      nomes += std::string(msgs::nome_plataforma(c).value_or(c));
    }
    msg += " Contas ligadas no Streamer.bot: " + (r.contas->empty() ? std::string("nenhuma") : nomes) + ".";
    std::set<std::string> usadas;
    for (const auto& m : dados["mensagens"])
      if (m.value("ligado", false) == true && m.contains("plataformas"))
        for (const auto& x : m["plataformas"])
          if (x.is_string() && x != "tiktok") usadas.insert(x.get<std::string>());
    std::string faltam;
    // Walks the known platforms, so the names come out in a fixed order and an unknown name in a
    // message is ignored.
    for (auto pl : msgs::PLATAFORMAS) {
      const std::string s(pl);
      if (!usadas.count(s)) continue;
      bool tem = false;
      for (const auto& c : *r.contas) tem = tem || c == s;
      if (tem) continue;
      if (!faltam.empty()) faltam += ", ";
      faltam += std::string(*msgs::nome_plataforma(s));
    }
    if (!faltam.empty()) {
      msg += " Atenção: " + faltam +
             " está em mensagens suas, mas não vi essa conta ligada (Platforms, no Streamer.bot).";
      est = "aviso";
    }
  }
  if (r.acao_copias && *r.acao_copias > 1)
    msg += " Atenção: há " + std::to_string(*r.acao_copias) + " ações chamadas '" + nome_acao +
           "'; apague as repetidas no Streamer.bot.";
  json contas = nullptr;
  // The optionals become null in the record, which lets the panel tell "not known" from false or
  // from an empty list.
  if (r.contas) contas = *r.contas;
  teste = json{{"estado", est},
               {"texto", msg},
               {"codigo", ""},
               {"quando", quando},
               {"contas", contas},
               {"autenticacao", r.autenticacao},
               {"acoes", r.acoes},
               {"acao_existe", r.acao_existe ? json(*r.acao_existe) : json(nullptr)},
               {"acao_copias", r.acao_copias ? json(*r.acao_copias) : json(nullptr)},
               {"servidor", servidor},
               {"porta", p},
               {"porta_achada", achada}};
  // Reached on any successful connection, even one that ends in a warning.
  _marcar_configurado();
  // A silent check logs a success only when the previous state was not a working one.
  if (!silencioso || !estava_ok) ctx.log("Streamer.bot: " + msg);
}

}  // namespace modulos::streamerbot
