#include "modulos/atualizacao/atualizacao.hpp"

#include <algorithm>
#include <cmath>

#include "nucleo/cripto.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/sistema.hpp"

namespace modulos::atualizacao {

namespace {

constexpr const char* TAG_ATUALIZACAO = "ATUALIZACAO";

double agora_atualizacao() { return nucleo::relogio().parede(); }
// The countdown's and the postponement's clock (aplicar.cpp).
double mono_atualizacao() { return nucleo::relogio().monotonico(); }

// A setting as text: missing or "nothing" (null, false, 0, empty) gives the empty text.
std::string texto_da_config(const json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return {};
  return nucleo::str_python(*it);
}

bool so_digitos(std::string_view s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional ":" and 2 to 5 digits at the start of `resto`; what follows it.
bool porta_opcional(std::string_view& resto) {
  if (!resto.starts_with(':')) return true;
  std::size_t n = 1;
  while (n < resto.size() && resto[n] >= '0' && resto[n] <= '9') ++n;
  if (!so_digitos(resto.substr(1, n - 1), 2, 5)) return false;
  resto.remove_prefix(n);
  return true;
}

// https:// + host of letters, digits, "." and "-", an optional port, an optional path of letters,
// digits and "._~-/": no user, query or fragment.
bool endereco_https_aceito(std::string_view u) {
  if (!u.starts_with("https://")) return false;
  std::string_view resto = u.substr(8);
  std::size_t n = 0;
  while (n < resto.size() && (std::isalnum(static_cast<unsigned char>(resto[n])) || resto[n] == '.' || resto[n] == '-')) ++n;
  if (n == 0) return false;
  resto.remove_prefix(n);
  if (!porta_opcional(resto)) return false;
  if (resto.empty()) return true;
  if (resto[0] != '/') return false;
  return std::all_of(resto.begin(), resto.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '~' || c == '-' || c == '/';
  });
}

// http://127.0.0.1 or http://localhost with an optional port and no path.
bool endereco_local_aceito(std::string_view u) {
  for (std::string_view base : {"http://127.0.0.1", "http://localhost"}) {
    if (!u.starts_with(base)) continue;
    std::string_view resto = u.substr(base.size());
    if (porta_opcional(resto) && resto.empty()) return true;
  }
  return false;
}

const char* const AJUDA_ATUALIZACAO[] = {
    "  atualizar [verificar]           instala AGORA a atualização obrigatória (verificar = só procura)",
    "  desfazer atualizacao            volta para a versão de antes da última atualização",
    "  versao                          mostra a versão do programa",
    "  novidades                       mostra o que mudou nas últimas versões"};

std::int64_t redondo(double x) { return nucleo::arredondar(x); }

}  // namespace

Info INFO() {
  return {"atualizacao", "Atualizações", "1.00",
          "Versão do programa, novidades e atualização pela internet (obrigatória, sem baixar nada à mão).", true};
}

Dependencias dependencias_do_programa() {
  Dependencias d;
  d.motor = [] { return pa::motor_atualizacao(); };
  d.chave = [] { return pa::chave_do_fabricante(); };
  d.identificador_pc = [] { return plataforma::identificador_do_computador(); };
  return d;
}

Definicao definicao() {
  return {"atualizacao", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx, dependencias_do_programa());
          }};
}

std::shared_ptr<pa::Motor> Modulo::motor() const {
  auto m = d_.motor ? d_.motor() : nullptr;
  return m ? m : pa::motor_ausente();
}

std::string Modulo::chave() const { return d_.chave ? d_.chave() : std::string(); }

Modulo::Modulo(Contexto& ctx, Dependencias d) : ctx_(ctx), d_(std::move(d)) {
  comandos = {"atualizar", "desfazer", "versao", "novidades"};
  so_pc = {"atualizar", "desfazer"};
  ajuda.assign(std::begin(AJUDA_ATUALIZACAO), std::end(AJUDA_ATUALIZACAO));
  const auto m = motor();
  // A fresh update by the engine's record: this very version, not undone, within the hour.
  try {
    const auto rec = m->ultima_atualizacao(ctx_.base);
    if (rec && rec->is_object() && !rec->empty() && !nucleo::verdadeiro(rec->value("desfeita", json(false))) &&
        rec->value("para", json()) == ctx_.versao) {
      const auto quando = nucleo::ler_hora_local(rec->at("quando").get<std::string>(), "%Y-%m-%d %H:%M:%S");
      if (quando && agora_atualizacao() - *quando < 3600) {
        const json de = rec->value("de", json(""));
        recem = Recem{de.is_string() ? de.get<std::string>() : nucleo::str_python(de), ctx_.versao};
      }
    }
  } catch (const std::exception&) {
    recem.reset();
  }
  _ler_pode_desfazer();
  _ult_de_troca_falha(m);
  _desfazer_que_voltou(m);
  const std::string vistas = nucleo::strip(texto_da_config(*ctx_.cfg(), "novidades_vistas"));
  if (recem && vistas == ctx_.versao) recem.reset();
  // A fresh update by the seen mark: the running version is higher than the one whose news were
  // seen. A mark that is no version (or an engine that cannot compare) only means no fresh update.
  if (!recem && !vistas.empty()) {
    try {
      if (m->versao_maior(ctx_.versao, vistas)) recem = Recem{vistas, ctx_.versao};
    } catch (const std::exception&) {
    }
  }
  const bool configurado = !_servidor().empty() || !_url_antiga().empty();
  if (recem)
    ctx_.log("ATUALIZADO: o programa foi atualizado da versão " + recem->de + " para a " + recem->para +
             ". Veja as novidades no botão do topo do painel.");
  ctx_.log("Versão do programa: " + ctx_.versao + " (atualizações: " +
           (configurado ? "servidor configurado" : "servidor ainda não configurado") + ")");
}

// "ok" is recorded before the restart that hands over to the new version; when another version
// runs now, the swap failed or was rolled back, and the service must hear of a failed swap (once:
// the record then says "erro").
void Modulo::_ult_de_troca_falha(const std::shared_ptr<pa::Motor>& m) {
  const json ult = ctx_.cfg()->value("atualizacao_ult", json());
  if (!ult.is_object() || ult.value("estado", json()) != "ok") return;
  const json versao = ult.value("versao", json());
  if (!versao.is_string() || versao.get<std::string>().empty() || versao == ctx_.versao) return;
  std::optional<json> rec;
  try {
    rec = m->ultima_atualizacao(ctx_.base);
  } catch (const std::exception&) {
    rec.reset();
  }
  // The engine's record speaks of another update, or says this one was undone: not a failed swap.
  if (rec && rec->is_object() && !rec->empty() &&
      (rec->value("para", json()) != versao || nucleo::verdadeiro(rec->value("desfeita", json(false)))))
    return;
  _guardar_ult("erro", versao.get<std::string>(), "troca");
}

// "desfeita" is recorded before the restart that hands the previous version back; when the undone
// version runs now and the engine's record says it was undone, the version put back never gave its
// sign of life (or the swap never ran) and the swapper brought this one back: say so, once.
void Modulo::_desfazer_que_voltou(const std::shared_ptr<pa::Motor>& m) {
  const json ult = ctx_.cfg()->value("atualizacao_ult", json());
  if (!ult.is_object() || ult.value("estado", json()) != "desfeita" || ult.value("versao", json()) != ctx_.versao) return;
  std::optional<json> rec;
  try {
    rec = m->ultima_atualizacao(ctx_.base);
  } catch (const std::exception&) {
    rec.reset();
  }
  if (!rec || !rec->is_object() || rec->value("para", json()) != ctx_.versao ||
      !nucleo::verdadeiro(rec->value("desfeita", json(false))))
    return;
  const json de = rec->value("de", json(""));
  const std::string anterior = de.is_string() ? de.get<std::string>() : nucleo::str_python(de);
  st.estado = "erro";
  st.erro = "o desfazer não se completou: a versão " + anterior +
            " não deu sinal de vida a tempo (ou a troca não aconteceu), e a versão " + ctx_.versao +
            " voltou para o lugar";
  ctx_.log("ATUALIZAÇÃO: " + st.erro + ".");
  ctx_.diario("ATUALIZACAO", st.erro, true);
  _guardar_ult("ok", ctx_.versao);
}

std::string Modulo::_servidor() const {
  std::string fixo = motor()->servidor_fixo();
  if (!fixo.empty()) return fixo;
  const auto cfg = ctx_.cfg();
  std::string s = nucleo::strip(texto_da_config(*cfg, "atualizacao_servidor"));
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (endereco_https_aceito(s)) return s;
  if (nucleo::verdadeiro(cfg->value("atualizacao_permitir_local", json(false))) && endereco_local_aceito(s)) return s;
  return {};
}

std::string Modulo::_url_antiga() const { return nucleo::strip(texto_da_config(*ctx_.cfg(), "atualizacao_url")); }

void Modulo::_guardar_ult(const std::string& estado, const std::string& versao, const std::string& erro) {
  const auto limpo = programa::presenca::ult_limpo(json{{"estado", estado}, {"versao", versao}, {"erro", erro}});
  if (!limpo || limpo->empty()) return;
  const auto cfg = ctx_.cfg();
  const json atual = cfg->value("atualizacao_ult", json());
  bool igual = atual.is_object() && atual.size() == limpo->size();
  for (auto it = limpo->begin(); igual && it != limpo->end(); ++it) igual = atual.contains(it.key()) && atual[it.key()] == it.value();
  if (igual) return;
  try {
    ctx_.gravar_config([&](json& c) { c["atualizacao_ult"] = *limpo; });
  } catch (const std::exception&) {
    // The value stays in the live settings and goes with the next check all the same.
  }
}

void Modulo::_aviso_windows(const std::string& texto) const {
  const auto* aviso = ctx_.servicos.achar<void(std::string)>("aviso_windows");
  if (!aviso || !*aviso) return;
  try {
    (*aviso)(texto);
  } catch (const std::exception&) {
  }
}

// ---- commands, panel state and routes

bool Modulo::comando(const std::string& cmd, const std::vector<std::string>& args) {
  if (cmd == "versao") {
    ctx_.log("Versão do programa: " + ctx_.versao);
    return true;
  }
  if (cmd == "novidades") {
    const json lista = motor()->novidades_locais(ctx_.base, 3);
    if (!lista.is_array() || lista.empty()) {
      ctx_.log("Ainda não há novidades registradas (novidades.json).");
      return true;
    }
    auto texto = [](const json& e, const char* k) {
      const json v = e.value(k, json(""));
      return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
    };
    for (const auto& e : lista) {
      if (!e.is_object()) continue;
      std::string linha = "Versão " + texto(e, "versao");
      if (const std::string d = texto(e, "data"); !d.empty()) linha += " (" + d + ")";
      if (const std::string t = texto(e, "titulo"); !t.empty()) linha += " - " + t;
      ctx_.log(linha);
      if (auto it = e.find("itens"); it != e.end() && it->is_array())
        for (const auto& item : *it) ctx_.log("   - " + (item.is_string() ? item.get<std::string>() : nucleo::str_python(item)));
    }
    return true;
  }
  if (cmd == "atualizar") {
    static const char* const SO_PROCURAR[] = {"verificar", "checar", "ver", "procurar"};
    const std::string a = args.empty() ? std::string() : nucleo::minusculas(args[0]);
    const bool procurar = !args.empty() && std::find(std::begin(SO_PROCURAR), std::end(SO_PROCURAR), a) != std::end(SO_PROCURAR);
    ctx_.spawn(procurar ? verificar(true) : aplicar("manual"));
    return true;
  }
  if (cmd == "desfazer") {
    if (args.empty() || !nucleo::minusculas(args[0]).starts_with("atualiza")) return false;
    ctx_.spawn(desfazer());
    return true;
  }
  return false;
}

Modulo::Entradas Modulo::entradas() const {
  const auto adiamentos = _adiamentos.find(st.nova);
  return {!_servidor().empty() || !_url_antiga().empty(),
          nucleo::verdadeiro(ctx_.cfg()->value("atualizacao_auto", json(true))), ctx_.ao_vivo(),
          adiamentos == _adiamentos.end() ? 0 : adiamentos->second};
}

std::uint64_t Modulo::versao_de(const Entradas& e) {
  const auto mostrado = std::tie(st.estado, st.nova, st.novidades, st.erro, st.t, e.servidor, e.automatico, e.ao_vivo,
                                 st.pausa, recem, pode_desfazer, e.adiamentos);
  if (!chave_ || !(*chave_ == mostrado)) {
    chave_ = mostrado;
    ++versao_;
  }
  return versao_;
}

// The undo is offered only when the engine would hand it over now (the record, this version, the
// kept folder it checks): asked again at every state read, since the kept folder may change.
void Modulo::_ler_pode_desfazer() {
  try {
    pode_desfazer = motor()->recusa_de_desfazer(ctx_.base, ctx_.versao, chave()).empty();
  } catch (const std::exception&) {
    pode_desfazer = false;
  }
}

std::optional<json> Modulo::estado() {
  const double agora = mono_atualizacao();
  _ler_pode_desfazer();
  const Entradas e = entradas();
  // What this state shows goes through the version too, so a setting that changes between the
  // version and this build, and back before the next version, still moves it.
  versao_de(e);
  json novidades = json::array();
  for (std::size_t i = 0; i < st.novidades.size() && i < 25; ++i) novidades.push_back(st.novidades[i]);
  json r = {{"estado", st.estado},
            {"nova", st.nova},
            {"novidades", std::move(novidades)},
            {"erro", nucleo::cortar(st.erro, 300)},
            {"t", redondo(st.t)},
            {"servidor", e.servidor},
            {"auto", e.automatico},
            {"ao_vivo", e.ao_vivo},
            {"pausa", st.pausa},
            {"recem", recem ? json{{"de", recem->de}, {"para", recem->para}} : json()},
            {"versao", ctx_.versao},
            {"contagem", _contagem != 0.0 ? std::max<std::int64_t>(0, redondo(_contagem - agora)) : 0},
            {"pode_desfazer", pode_desfazer},
            {"pode_adiar", e.adiamentos < ADIAR_MAX},
            {"adiado", _adiado_ate > agora ? redondo(_adiado_ate - agora) : 0}};
  return r;
}

std::optional<std::uint64_t> Modulo::versao_estado() {
  // A countdown or a postponement running shows the clock: asked at every build meanwhile.
  if (_contagem != 0.0 || _adiado_ate > mono_atualizacao()) return std::nullopt;
  _ler_pode_desfazer();
  return versao_de(entradas());
}

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho != "novidades") return std::nullopt;
  return json{{"versao", ctx_.versao}, {"lista", motor()->novidades_locais(ctx_.base, 20)}};
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo) {
  static const json nenhum = json::object();
  if (caminho == "arquivo") return _arquivo(corpo.is_object() ? corpo : nenhum);
  if (caminho == "depois") return _depois();
  if (caminho == "agora") {
    if (_ocupado || st.estado != "disponivel") return json{{"ok", false}};
    _contagem = 0.0;
    ctx_.spawn(aplicar("manual"));
    return json{{"ok", true}};
  }
  if (caminho == "vistas") {
    recem.reset();
    if (ctx_.cfg()->value("novidades_vistas", json()) != ctx_.versao)
      ctx_.gravar_config([&](json& c) { c["novidades_vistas"] = ctx_.versao; });
    return json{{"ok", true}};
  }
  return std::nullopt;
}

}  // namespace modulos::atualizacao
