// Installing the version on offer, undoing the last update, installing a chosen package file, the
// restart into the result, and the automatic install policy with its notices.
#include "modulos/atualizacao/atualizacao.hpp"
#include "plataforma/motivo.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"

namespace modulos::atualizacao {

namespace {

// The retry after a failure, the countdown, the postponement and the reminder are durations: on
// the monotonic clock, a change of the computer's time neither holds the update off an hour more
// nor ends a postponement early.
double agora_instalacao() { return nucleo::relogio().monotonico(); }

// Holds `_ocupado` for as long as the engine works, whatever way the wait ends.
struct OcupadoDurante {
  bool& flag;
  explicit OcupadoDurante(bool& f) : flag(f) { flag = true; }
  ~OcupadoDurante() { flag = false; }
  OcupadoDurante(const OcupadoDurante&) = delete;
  OcupadoDurante& operator=(const OcupadoDurante&) = delete;
};

std::string versao_do(const json& man) {
  const json v = man.value("versao", json(""));
  return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
}

}  // namespace

nucleo::awaitable<void> Modulo::aplicar(std::string origem) {
  if (_ocupado) co_return;
  if (st.estado != "disponivel" || !st.manifesto) {
    auto v = verificar(origem == "manual");
    co_await std::move(v);
    if (st.estado != "disponivel" || !st.manifesto || _ocupado) co_return;
  }
  const json man = *st.manifesto;
  const std::string versao = versao_do(man);
  _contagem = 0.0;
  st.estado = "aplicando";
  ctx_.log("ATUALIZAÇÃO: instalando a versão " + versao + " (" + origem + ")...");
  pa::ResultadoInstalacao r;
  {
    OcupadoDurante ocupado(_ocupado);
    auto trabalho = [m = motor(), cfg = ctx_.cfg(), base = ctx_.base, atual = ctx_.versao, man,
                     chave = chave()] {
      return m->baixar_e_aplicar(*cfg, base, atual, man, chave, true);
    };
    auto espera = bloqueante(std::move(trabalho));
    r = co_await std::move(espera);
  }
  if (!r.ok) {
    st.estado = "erro";
    st.erro = r.erro;
    const std::string codigo = r.codigo.empty() ? "outro" : r.codigo;
    _guardar_ult("erro", versao, codigo);
    _falhas[versao] = {agora_instalacao(), codigo};
    ctx_.log("ATUALIZAÇÃO NÃO FEITA (nada foi mudado): " + r.erro);
    ctx_.diario("ATUALIZACAO", "não atualizou para " + versao + ": " + (r.detalhe.empty() ? r.erro : r.detalhe), true);
    co_return;
  }
  ctx_.log("ATUALIZAÇÃO: " + r.de + " -> " + r.para + " instalada (" + std::to_string(r.arquivos) +
           " arquivos). Versão anterior guardada para o Desfazer. Reiniciando...");
  ctx_.diario("ATUALIZACAO", "atualizado de " + r.de + " para " + r.para + " (" + std::to_string(r.arquivos) +
                                 " arquivos, origem: " + origem + ")");
  _guardar_ult("ok", r.para);
  st.estado = "reiniciando";
  auto reinicio = _reiniciar_ou_avisar("atualização " + r.de + " -> " + r.para, r);
  co_await std::move(reinicio);
}

nucleo::awaitable<void> Modulo::desfazer() {
  if (_ocupado) co_return;
  pa::ResultadoInstalacao r;
  {
    // The undo works on the same folders as an install: nothing else may start meanwhile.
    OcupadoDurante ocupado(_ocupado);
    auto trabalho = [m = motor(), base = ctx_.base, atual = ctx_.versao, chave = chave()] {
      return m->desfazer(base, atual, chave);
    };
    auto espera = bloqueante(std::move(trabalho));
    r = co_await std::move(espera);
  }
  if (!r.ok) {
    ctx_.log("Não foi possível desfazer: " + r.erro);
    // Marked, so that the one who asked (the panel's button) learns it failed.
    ctx_.diario("ATUALIZACAO", "não desfez: " + r.erro, true);
    co_return;
  }
  _guardar_ult("desfeita", r.de);
  ctx_.log("ATUALIZAÇÃO DESFEITA: voltou da versão " + r.de + " para a " + r.para + ". Reiniciando...");
  ctx_.diario("ATUALIZACAO", "desfeita: " + r.de + " -> " + r.para);
  st.estado = "reiniciando";
  auto reinicio = _reiniciar_ou_avisar("atualização desfeita (" + r.de + " -> " + r.para + ")", r);
  co_await std::move(reinicio);
}

json Modulo::_arquivo(const json& corpo) {
  std::string dados;
  try {
    // The file's text is tens of megabytes: read where it lies, never copied.
    static const json nada;
    const auto it = corpo.find("dados");
    const json& v = it != corpo.end() ? *it : nada;
    if (!nucleo::verdadeiro(v)) dados.clear();
    else if (v.is_string()) dados = nucleo::base64_decodificar_tolerante(v.get_ref<const std::string&>());
    else dados = nucleo::base64_decodificar_tolerante(nucleo::str_python(v));
  } catch (const nucleo::ErroCripto&) {
    return {{"ok", false}, {"erro", "Não consegui ler o arquivo."}};
  }
  if (_ocupado) return {{"ok", false}, {"erro", "Já tem uma atualização em andamento."}};
  if (ctx_.ao_vivo() && !nucleo::verdadeiro(corpo.value("forcar", json(false))))
    return {{"ok", false}, {"ao_vivo", true}, {"erro", "Você está ao vivo: o programa reinicia depois de atualizar."}};
  // The install runs on a worker (the engine self-tests the new version, far longer than the
  // panel waits); the panel follows its end in the state.
  _ocupado = true;
  st.estado = "aplicando";
  ctx_.log("ATUALIZAÇÃO: instalando pelo arquivo escolhido...");
  try {
    ctx_.spawn(_instalar_arquivo(std::move(dados)));
  } catch (...) {
    _ocupado = false;
    st.estado = "ocioso";
    throw;
  }
  return {{"ok", true}, {"pendente", true}};
}

nucleo::awaitable<void> Modulo::_instalar_arquivo(std::string dados) {
  pa::ResultadoInstalacao r;
  {
    // `_arquivo` already set the flag; this wait owns it from here on.
    OcupadoDurante ocupado(_ocupado);
    auto trabalho = [m = motor(), base = ctx_.base, atual = ctx_.versao, dados = std::move(dados),
                     chave = chave()] {
      return m->aplicar_arquivo(base, atual, dados, chave, true);
    };
    auto espera = bloqueante(std::move(trabalho));
    r = co_await std::move(espera);
  }
  if (!r.ok) {
    // The state goes back to idle and keeps the engine's reason for the panel to show.
    st.estado = "ocioso";
    st.erro = r.erro;
    ctx_.log("ATUALIZAÇÃO NÃO FEITA (nada foi mudado): " + r.erro);
    ctx_.diario("ATUALIZACAO", "não atualizou pelo arquivo: " + (r.detalhe.empty() ? r.erro : r.detalhe), true);
    co_return;
  }
  ctx_.log("ATUALIZAÇÃO: " + r.de + " -> " + r.para + " instalada pelo arquivo (" + std::to_string(r.arquivos) +
           " arquivos). Versão anterior guardada para o Desfazer. Reiniciando...");
  ctx_.diario("ATUALIZACAO", "atualizado de " + r.de + " para " + r.para + " pelo arquivo (" +
                                 std::to_string(r.arquivos) + " arquivos)");
  st.estado = "reiniciando";
  st.erro.clear();
  auto reinicio = _reiniciar_ou_avisar("atualização " + r.de + " -> " + r.para, r);
  co_await std::move(reinicio);
}

CorpoTarefa Modulo::_reiniciar(std::string motivo, const pa::ResultadoInstalacao& r) {
  if (r.trocar && !r.trocar->empty()) return ctx_.reiniciar(std::move(motivo), *r.trocar);
  return ctx_.reiniciar(std::move(motivo));
}

// A restart that could not even begin leaves the new version waiting on disk: say so, and leave
// "reiniciando" (which promises the process is ending) for the error it is.
nucleo::awaitable<void> Modulo::_reiniciar_ou_avisar(std::string motivo, pa::ResultadoInstalacao r) {
  std::string falha;
  try {
    auto reinicio = _reiniciar(std::move(motivo), r);
    co_await std::move(reinicio);
  } catch (const std::exception& e) {
    if (nucleo::falha_de_parada(std::current_exception())) throw;
    ctx_.diario("ATUALIZACAO", std::string("o reinício não começou: ") + e.what(), false);
    falha = plataforma::motivo_atual();
  }
  if (falha.empty()) co_return;
  st.estado = "erro";
  st.erro = "não consegui reiniciar o programa (" + falha + "); feche e abra o programa para usar a versão " + r.para;
  ctx_.log("ATUALIZAÇÃO: " + st.erro + ".");
  ctx_.diario("ATUALIZACAO", st.erro, true);
}

// ---- the automatic install policy

bool Modulo::_auto_pausada() {
  std::optional<json> rec;
  try {
    rec = motor()->ultima_atualizacao(ctx_.base);
  } catch (const std::exception&) {
    rec.reset();
  }
  const std::string& n = st.nova;
  if (rec && rec->is_object() && !rec->empty() && rec->value("para", json()) == n) {
    if (nucleo::verdadeiro(rec->value("desfeita", json(false)))) {
      st.pausa = "Você desfez a versão " + n + "; ela só volta se você mandar (atualizar) ou sair uma versão mais nova.";
      return true;
    }
    if (rec->value("para", json()) != ctx_.versao) {
      st.pausa = "A versão " + n + " foi instalada mas o programa abriu na " + ctx_.versao +
                 "; parei a atualização automática (use: atualizar).";
      return true;
    }
  }
  st.pausa.clear();
  return false;
}

bool Modulo::_pode_auto() {
  if (st.estado != "disponivel" || _ocupado) return false;
  if (auto f = _falhas.find(st.nova); f != _falhas.end() && agora_instalacao() - f->second.first < REPETIR_FALHA_S)
    return false;
  return !_auto_pausada();
}

nucleo::awaitable<void> Modulo::_passo_auto() {
  const double agora = agora_instalacao();
  if (!_pode_auto() || ctx_.ao_vivo()) {
    _contagem = 0.0;
    co_return;
  }
  if (_adiado_ate > agora) co_return;
  if (_contagem == 0.0) {
    _contagem = agora + CONTAGEM_S;
    const std::string s = std::to_string(static_cast<int>(CONTAGEM_S));
    _aviso_windows("Atualização pronta. O programa vai reiniciar em " + s + " segundos.");
    ctx_.log("ATUALIZAÇÃO: a versão " + st.nova + " entra em " + s + " segundos (no painel dá para adiar).");
    co_return;
  }
  if (agora >= _contagem) {
    _contagem = 0.0;
    auto a = aplicar("automática, fora da live");
    co_await std::move(a);
  }
}

json Modulo::_depois() {
  const std::string n = st.nova;
  const int usados = _adiamentos.count(n) ? _adiamentos[n] : 0;
  if (n.empty() || usados >= ADIAR_MAX) return {{"ok", false}, {"limite", true}};
  _adiamentos[n] = usados + 1;
  _adiado_ate = agora_instalacao() + ADIAR_S;
  _contagem = 0.0;
  ctx_.log("ATUALIZAÇÃO: adiada por " + std::to_string(static_cast<int>(ADIAR_S / 60)) + " minutos (" +
           std::to_string(usados + 1) + " de " + std::to_string(ADIAR_MAX) + ").");
  return {{"ok", true}, {"restam", ADIAR_MAX - usados - 1}};
}

void Modulo::_aviso_pos() {
  if (!recem || ctx_.ao_vivo()) return;
  const std::string v = recem->para;
  if (v.empty() || ctx_.cfg()->value("aviso_versao", json()) == v) return;
  try {
    ctx_.gravar_config([&](json& c) { c["aviso_versao"] = v; });
  } catch (const std::exception&) {
    // Set in memory: not shown again in this run.
  }
  _aviso_windows("Vantiro foi atualizado para a versão " + v + ". Abra o painel para ver as novidades.");
}

void Modulo::_lembrar() {
  if (st.estado != "disponivel" || _contagem != 0.0 || _ocupado) return;
  try {
    if (ctx_.ao_vivo()) return;
  } catch (const std::exception&) {
    return;
  }
  const double agora = agora_instalacao();
  if (agora - _lembrete_t < LEMBRETE_S) return;
  _lembrete_t = agora;
  _aviso_windows("Tem uma versão nova do Vantiro (" + st.nova + "). Abra o painel e clique em Atualizar agora.");
}

}  // namespace modulos::atualizacao
