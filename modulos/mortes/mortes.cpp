#include "modulos/mortes/mortes.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "modulos/arquivo_modulo.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"

namespace modulos::mortes {

namespace {

constexpr const char* TAG_MORTES = "MORTES";

double agora_parede() { return nucleo::relogio().parede(); }

bool estilo_valido(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return std::any_of(std::begin(ESTILOS), std::end(ESTILOS), [&](const char* e) { return s == e; });
}

// Inside a catch handler: rethrows what must pass (cancellation, exit) and answers nothing else.
void engolir_falha_servico() {
  if (nucleo::falha_de_parada(std::current_exception())) throw;
}

}  // namespace

Info INFO() {
  return {"mortes", "Contador de mortes", "1.00",
          "Conta suas mortes no Minecraft e mostra caveirinha + número no OBS. Zera ao fechar a live.", false};
}

Definicao definicao() {
  return {"mortes", INFO,
          [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> { return std::make_unique<Modulo>(ctx); }};
}

double _num(const json& v, double padrao) {
  std::optional<double> r = nucleo::para_real(v);
  if (!r || !std::isfinite(*r) || std::fabs(*r) >= 1e12) return padrao;
  return *r;
}

Modulo::Modulo(Contexto& ctx) : ctx_(ctx), caminho_((ctx.dados.empty() ? ctx.base : ctx.dados) / ARQUIVO) {
  _ler();
  tick();
  fio_ = std::make_unique<FioPeriodico>("mortes", PASSO_S, [this] { tick(); }, [this] {
    ctx_.diario_falha(TAG_MORTES, "erro no contador: ", falha_do_modulo());
  });
}

Modulo::~Modulo() { fio_.reset(); }

void Modulo::matar() {
  if (fio_) fio_->parar();
}

// ---- the file

void Modulo::_ler() {
  LeituraArquivo l = ler_arquivo_modulo(caminho_);
  if (l.como == LeituraArquivo::Como::falhou) {
    ctx_.diario(TAG_MORTES, std::string("não consegui ler ") + ARQUIVO + " (" + l.falha + "); começando do zero", true);
    return;
  }
  if (l.como != LeituraArquivo::Como::lido || !l.valor.is_object()) return;
  const json& d = l.valor;
  std::lock_guard g(lock_);
  if (auto it = d.find("estilo"); it != d.end() && estilo_valido(*it)) estilo_ = it->get<std::string>();
  if (auto it = d.find("n"); it != d.end() && it->is_number_integer()) {
    const bool sem_sinal = it->is_number_unsigned();
    const long long v = sem_sinal ? static_cast<long long>(std::min<unsigned long long>(it->get<unsigned long long>(), MAXIMO + 1))
                                  : it->get<long long>();
    if (v >= 0 && v <= MAXIMO) n_ = v;
  }
  live_t_ = _num(d.value("live_t", json()));
  visto_t_ = _num(d.value("visto_t", json()));
  if (live_t_ != 0.0 && agora_parede() - visto_t_ > RETOMA_S) {
    n_ = 0;
    live_t_ = 0.0;
    visto_t_ = 0.0;
  }
}

void Modulo::_gravar() {
  std::lock_guard g(lock_);
  const json doc{{"n", n_}, {"live_t", live_t_}, {"visto_t", visto_t_}, {"estilo", estilo_}};
  try {
    gravar_arquivo_modulo(caminho_, nucleo::dumps(doc), true, caminho_.parent_path());
    gravado_t_ = nucleo::relogio().monotonico();
  } catch (const std::exception&) {
    // A failed write is tried again by a later step: during a live at most GRAVA_VISTO_S later.
  }
}

// ---- what the program offers

double Modulo::_inicio_live() const {
  try {
    (void)ctx_.ao_vivo();  // ends a live gone silent, so the instant read next is current
  } catch (...) {
    engolir_falha_servico();
  }
  const auto* f = ctx_.servicos.achar<double()>("live_inicio_t");
  if (!f || !*f) return 0.0;
  try {
    return _num(json((*f)()));
  } catch (...) {
    engolir_falha_servico();
  }
  return 0.0;
}

// ---- the counting step

void Modulo::tick() {
  const double agora = agora_parede();
  // The live's absence and the writes' pace on the monotonic clock: a change of the computer's time
  // neither zeroes the count mid-live nor holds it for an hour after the live.
  const double mono = nucleo::relogio().monotonico();
  std::optional<long long> acabou_em;
  {
    std::lock_guard g(lock_);
    bool mudou = false;
    if (std::optional<long long> c = mortes_do_programa(ctx_)) {
      if (*c < ref_) {
        ref_ = *c;
      } else if (*c > ref_) {
        n_ = std::min(MAXIMO, n_ + std::min(MAXIMO, *c - ref_));
        ref_ = *c;
        mudou = true;
      }
    }
    const double ini = _inicio_live();
    if (ini != 0.0) {
      sem_live_desde_.reset();
      visto_t_ = agora;
      if (ini != live_t_) {
        if (live_t_ == 0.0) n_ = 0;  // a new live starts from zero
        live_t_ = ini;
        mudou = true;
      }
    } else if (live_t_ != 0.0) {
      if (!sem_live_desde_) {
        sem_live_desde_ = mono;
      } else if (mono - *sem_live_desde_ >= FIM_S) {
        acabou_em = n_;
        n_ = 0;
        live_t_ = visto_t_ = 0.0;
        sem_live_desde_.reset();
        mudou = true;
      }
    }
    if (mudou || (live_t_ != 0.0 && mono - gravado_t_ >= GRAVA_VISTO_S)) _gravar();
  }
  if (acabou_em)
    ctx_.diario(TAG_MORTES, "a live acabou: contador de mortes zerado (estava em " + std::to_string(*acabou_em) + ")");
}

// ---- the panel and the page

std::optional<json> Modulo::estado() {
  std::lock_guard g(lock_);
  return json{{"n", n_}, {"url", endereco_overlay(ctx_, "mortes.html")}, {"ao_vivo", live_t_ != 0.0}, {"estilo", estilo_}};
}

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho == "dados") {
    std::lock_guard g(lock_);
    return json{{"ok", true}, {"n", n_}, {"estilo", estilo_}};
  }
  if (caminho == "estado") {
    tick();
    json e = *estado();
    e["ok"] = true;
    return e;
  }
  return std::nullopt;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_bruto) {
  const json& corpo = corpo_bruto.is_object() ? corpo_bruto : corpo_vazio();
  if (caminho == "zerar") {
    {
      std::lock_guard g(lock_);
      tick();  // the deaths counted up to now go into `ref` first, so they are not added again
      n_ = 0;
      _gravar();
    }
    ctx_.diario(TAG_MORTES, "contador de mortes zerado pelo painel");
    return json{{"ok", true}, {"n", 0}};
  }
  if (caminho == "ajustar") {
    auto it = corpo.find("delta");
    int delta = 0;
    if (it != corpo.end() && it->is_number()) {
      const double d = it->get<double>();
      if (d == 1.0) delta = 1;
      if (d == -1.0) delta = -1;
    }
    if (delta == 0) return json{{"ok", false}, {"erro", "Use +1 ou \u22121."}};
    std::lock_guard g(lock_);
    tick();
    n_ = std::max(0LL, std::min(MAXIMO, n_ + delta));
    _gravar();
    return json{{"ok", true}, {"n", n_}};
  }
  if (caminho == "estilo") {
    auto it = corpo.find("estilo");
    if (it == corpo.end() || !estilo_valido(*it)) return json{{"ok", false}, {"erro", "Estilo inválido."}};
    std::lock_guard g(lock_);
    estilo_ = it->get<std::string>();
    _gravar();
    return json{{"ok", true}, {"estilo", estilo_}};
  }
  return std::nullopt;
}

long long Modulo::n() const {
  std::lock_guard g(lock_);
  return n_;
}
double Modulo::live_t() const {
  std::lock_guard g(lock_);
  return live_t_;
}
double Modulo::visto_t() const {
  std::lock_guard g(lock_);
  return visto_t_;
}

}  // namespace modulos::mortes
