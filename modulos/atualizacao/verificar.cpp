// The watcher and the check: when to ask, the exchange with the update service (the presence),
// the legacy manifest, and what the user is told about what was found.
#include <algorithm>

#include "modulos/atualizacao/atualizacao.hpp"
#include "plataforma/motivo.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/atualizacao/presenca.hpp"

namespace modulos::atualizacao {

namespace {

// The check's moment, shown on the panel.
double agora_vigia() { return nucleo::relogio().parede(); }
// The paces between checks and between the quiet service's lines are durations: a change of the
// computer's time neither stops the checks for an hour nor runs one at once.
double mono_vigia() { return nucleo::relogio().monotonico(); }

// Minutes between legacy checks: 30 when missing or "nothing", cut to a whole number, at least 5.
// A value that is no whole number fails the watcher's turn.
std::int64_t minutos_entre_checagens(const json& cfg) {
  const json v = cfg.value("atualizacao_checar_minutos", json(30));
  if (!nucleo::verdadeiro(v)) return 30;
  const auto n = nucleo::para_inteiro(v);
  if (!n) throw ValorInvalido("atualizacao_checar_minutos não é um número inteiro: " + nucleo::repr_python(v));
  return std::max<std::int64_t>(*n, 5);
}

pa::ResultadoVerificacao resultado_fixo(const char* estado, std::string erro = "") {
  return {estado, "", {}, std::nullopt, std::move(erro), ""};
}

// A manifest the maker did not seal is believed about nothing, neither a newer version nor being up
// to date: the check fails with the reason and nothing is offered.
std::optional<pa::ResultadoVerificacao> recusa_sem_lacre(const std::string& chave, const json& man) {
  const std::string falta = programa::presenca::sem_lacre(chave, man);
  if (falta.empty()) return std::nullopt;
  return resultado_fixo("erro", falta + "; a versão anunciada não foi aceita");
}

// The reason of the failure being handled, in the user's words (its full text is the detail);
// a cancellation or an exit request goes on.
std::string mensagem_da_falha_atual() {
  if (nucleo::falha_de_parada(std::current_exception())) throw;
  return plataforma::motivo_atual();
}

// The library's words of the failure being handled, for the diary; empty when it has none.
std::string detalhe_da_falha_atual() {
  try {
    throw;
  } catch (const pa::ErroAtualizacao& e) {
    return e.detalhe;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(vigia());
  return r;
}

nucleo::awaitable<void> Modulo::_voltar_se_sem_sinal() {
  auto trabalho = [m = motor(), base = ctx_.base, versao = ctx_.versao, chave = chave()] {
    return m->voltar_sem_sinal(base, versao, chave);
  };
  auto espera = bloqueante(std::move(trabalho));
  const pa::VoltaSemSinal volta = co_await std::move(espera);
  const bool voltar = volta.trocar && !volta.trocar->empty();
  if (!voltar && volta.erro.empty()) co_return;
  // This version never proved that it starts well: the service hears of a failed swap, whether
  // the previous version comes back or not.
  _guardar_ult("erro", ctx_.versao, "troca");
  const std::string texto = "a versão " + ctx_.versao +
                            " não deu sinal de vida a tempo depois da atualização (o trocador parou no meio); ";
  if (!voltar) {
    const std::string falha = texto + "não consegui voltar para a versão anterior (" + volta.erro + ")";
    ctx_.log("ATUALIZAÇÃO: " + falha + ".");
    ctx_.diario("ATUALIZACAO", falha, true);
    co_return;
  }
  ctx_.log("ATUALIZAÇÃO: " + texto + "voltando para a versão anterior. Reiniciando...");
  ctx_.diario("ATUALIZACAO", texto + "voltando para a versão anterior", true);
  st.estado = "reiniciando";
  pa::ResultadoInstalacao r;
  r.ok = true;
  r.de = ctx_.versao;
  r.para = "anterior";
  r.trocar = *volta.trocar;
  auto reinicio = _reiniciar_ou_avisar("versão " + ctx_.versao + " sem sinal de vida: volta à anterior", r);
  co_await std::move(reinicio);
}

nucleo::awaitable<void> Modulo::vigia() {
  {
    std::optional<FalhaModulo> falha;
    try {
      auto volta = _voltar_se_sem_sinal();
      co_await std::move(volta);
    } catch (...) {
      falha = falha_do_modulo();
    }
    if (falha) ctx_.diario_falha("ATUALIZACAO", "erro ao conferir a troca interrompida: ", *falha);
  }
  co_await nucleo::dormir(25);
  double ultima_antiga = -std::numeric_limits<double>::infinity();
  for (;;) {
    std::optional<FalhaModulo> falha;
    try {
      _aviso_pos();
      const auto cfg = ctx_.cfg();
      const std::string srv = _servidor();
      if (!srv.empty()) {
        if (!_ocupado && mono_vigia() >= _proximo_t) {
          auto v = verificar();
          co_await std::move(v);
        }
      } else if (!_url_antiga().empty() && !_ocupado) {
        const auto minutos = minutos_entre_checagens(*cfg);
        if (mono_vigia() - ultima_antiga >= static_cast<double>(minutos) * 60) {
          ultima_antiga = mono_vigia();
          auto v = verificar();
          co_await std::move(v);
        }
      }
      auto passo = _passo_auto();
      co_await std::move(passo);
      _lembrar();
    } catch (...) {
      falha = falha_do_modulo();
    }
    if (falha) ctx_.diario_falha("ATUALIZACAO", "erro no vigia de atualização: ", *falha);
    co_await nucleo::dormir(5);
  }
}

void Modulo::avisar_uma_vez(const std::string& chave, bool manual, const std::string& linha,
                            const std::string& detalhe) {
  const bool visto = std::find(_avisados.begin(), _avisados.end(), chave) != _avisados.end();
  if (!manual && visto) return;
  if (!visto) _avisados.push_back(chave);
  ctx_.log(linha);
  if (!detalhe.empty()) ctx_.diario("ATUALIZACAO", detalhe, false);
}

nucleo::awaitable<void> Modulo::verificar(bool manual) {
  if (_ocupado) co_return;
  if (manual) st.estado = "verificando";
  pa::ResultadoVerificacao r;
  const std::string srv = _servidor();
  if (!srv.empty()) {
    auto troca = _checar_servidor(srv, manual);
    auto o = co_await std::move(troca);
    if (!o) co_return;
    r = std::move(*o);
  } else if (_url_antiga().empty()) {
    r = resultado_fixo("sem_servidor");
  } else {
    auto trabalho = [m = motor(), cfg = ctx_.cfg(), versao = ctx_.versao] { return m->verificar(*cfg, versao); };
    auto espera = bloqueante(std::move(trabalho));
    r = co_await std::move(espera);
    if (r.manifesto)
      if (auto recusa = recusa_sem_lacre(chave(), *r.manifesto)) r = std::move(*recusa);
  }
  st.estado = r.estado;
  st.nova = r.nova;
  st.novidades = r.novidades;
  st.erro = r.erro;
  st.t = agora_vigia();
  st.manifesto = r.manifesto;
  if (r.estado == "disponivel") {
    avisar_uma_vez(r.nova, manual,
                   "ATUALIZAÇÃO: a versão " + r.nova + " está disponível (você está na " + ctx_.versao +
                       "). Ela é OBRIGATÓRIA: entra sozinha quando você não estiver ao vivo, ou clique em "
                       "'Atualizar agora' no botão de versão do painel.");
  } else if (r.estado == "em_dia") {
    st.pausa.clear();
    if (manual) ctx_.log("Você já está na versão mais nova (" + ctx_.versao + ").");
  } else if (r.estado == "sem_servidor") {
    if (manual) ctx_.log("Esta cópia do programa não tem serviço de atualização: as versões novas não chegam por aqui.");
  } else if (r.estado == "erro") {
    avisar_uma_vez("erro:" + r.erro, manual, "ATUALIZAÇÃO: não consegui procurar atualização (" + r.erro + ")",
                   r.detalhe);
    // The same outcome whatever answered (the update service or the legacy manifest).
    if (manual) ctx_.diario("ATUALIZACAO", "não consegui procurar atualização (" + nucleo::cortar(r.erro, 160) + ")", true);
  }
}

nucleo::awaitable<std::optional<pa::ResultadoVerificacao>> Modulo::_checar_servidor(std::string srv, bool manual) {
  namespace pr = programa::presenca;
  if (_id.empty()) {
    bool sem_id = false;
    try {
      auto obter = [f = d_.identificador_pc] {
        if (!f) throw std::runtime_error("sem identificador do PC");
        return f();
      };
      auto espera = bloqueante(std::move(obter));
      const std::string ident = co_await std::move(espera);
      _id = pr::id_anonimo(json(ident));
    } catch (...) {
      if (nucleo::falha_de_parada(std::current_exception())) throw;
      sem_id = true;
    }
    if (sem_id) {
      _id.clear();
      co_return resultado_fixo("erro", "sem identificador do PC");
    }
  }
  const auto cfg = ctx_.cfg();
  auto ult = cfg->find("atualizacao_ult");
  const json corpo = pr::corpo_checar(_id, ctx_.versao, ult == cfg->end() ? json() : *ult);
  pr::Resposta resposta;
  std::string falha, detalhe;
  bool falhou = false;
  try {
    auto troca = [m = motor(), srv, cfg, corpo] { return m->checar_servidor(srv, *cfg, corpo, 10.0); };
    auto espera = bloqueante(std::move(troca));
    resposta = co_await std::move(espera);
  } catch (...) {
    falha = mensagem_da_falha_atual();
    detalhe = detalhe_da_falha_atual();
    falhou = true;
  }
  const double agora = mono_vigia();
  if (falhou) {
    _proximo_t = agora + static_cast<double>(pr::PROXIMO_PADRAO);
    if (manual || agora - _silencio_t >= 3600) {
      _silencio_t = agora;
      // Asked by hand, the failure is the command's outcome: marked, so the one who asked learns it.
      ctx_.diario("ATUALIZACAO",
                  "servidor de atualizações não respondeu agora; tento de novo depois (" +
                      nucleo::cortar(detalhe.empty() ? falha : detalhe, 160) + ")",
                  manual);
    }
    // Whoever asked by hand waits for an answer on the console.
    if (manual) ctx_.log("ATUALIZAÇÃO: não consegui procurar atualização (" + nucleo::cortar(falha, 300) + ")");
    if (st.estado == "verificando") st.estado = "ocioso";
    co_return std::nullopt;
  }
  _proximo_t = agora + static_cast<double>(resposta.proximo);
  const bool repetida = agora - _checado_t < 90;
  _checado_t = agora;
  // A version announced without its seal in form is not "no newer version": the seal's reason.
  if (!resposta.manifesto && !resposta.recusa.empty())
    co_return resultado_fixo("erro", resposta.recusa + "; a versão anunciada não foi aceita");
  if (!resposta.manifesto && repetida && st.estado == "disponivel" && st.manifesto) co_return std::nullopt;
  if (resposta.manifesto) {
    const json& man = *resposta.manifesto;
    if (auto recusa = recusa_sem_lacre(chave(), man)) co_return std::move(*recusa);
    const std::string versao = man.value("versao", json("")).get<std::string>();
    if (motor()->versao_maior(versao, ctx_.versao)) {
      std::vector<std::string> novidades;
      if (auto it = man.find("novidades"); it != man.end() && it->is_array())
        for (const auto& n : *it)
          if (n.is_string()) novidades.push_back(n.get<std::string>());
      co_return pa::ResultadoVerificacao{"disponivel", versao, std::move(novidades), man, "", ""};
    }
  }
  co_return resultado_fixo("em_dia");
}

}  // namespace modulos::atualizacao
