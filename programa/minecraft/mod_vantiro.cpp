/*
 * Finds the Minecraft mod behind an HTTP address, sends it orders and follows its notices. Control
 * starts at Ponte::cliente, which probes the address, reads the link key from the game folder and
 * hands out a shared client, or null when the common commands must do the work. The client's
 * orders and questions go through _pedido, which turns transport failures, error statuses and
 * unreadable replies into ErroMod; a readable reply of the wrong shape raises runtime_error
 * instead. ouvir keeps its own long connection, with LeitorAvisos remembering where to resume. The
 * swap order is built from the settings alone, with no network access, and Ponte's mutex guards
 * the decision shared between threads.
 */
#include "programa/minecraft/mod_vantiro.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/http_laco.hpp"
#include "programa/minecraft/blocos_protegidos.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "plataforma/motivo.hpp"

namespace programa::mod_vantiro {

namespace {

using std::chrono::milliseconds;

constexpr double TEMPO_INFO = 5.0;
// A floor, not a fixed value: executar takes the larger of this and the client's own time, so a
// client made with 10 s still waits 35 s for a batch of commands.
constexpr double TEMPO_EXEC_MIN = 35.0;
constexpr double TEMPO_SONDA = 4.0;
// Seconds for connecting to the notice stream and for its silence; when they run out the attempt
// ends and ouvir connects again.
constexpr double TEMPO_FLUXO = 40.0;
constexpr double PAUSA_MAX = 10.0;
// The mod's answers and notices are small; a bigger one is refused before it becomes values.
const nucleo::LimitesJson LIMITES{4u << 20, 64, 10000};
constexpr std::size_t MAX_LINHA = 1u << 20;

milliseconds ms(double s) { return milliseconds(static_cast<long long>(s * 1000.0)); }

std::string texto_de(const json& v) { return v.is_string() ? v.get<std::string>() : nucleo::str_python(v); }

bool comeca(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string sem_barras_finais(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string corpo_json(const json& v) {
  nucleo::EstiloJson e;
  e.ascii = false;
  return nucleo::dumps(v, e);
}

const nucleo::Regex& RE_FILTRO() {
  // Built once, on the first call. The slash is accepted only after the colon, and a second colon
  // or a block state fails: "#minecraft:logs" passes, "minecraft:oak_log[axis=y]" does not.
  static const nucleo::Regex re(R"(#?[a-z0-9_.\-]+:[a-z0-9_./\-]+)");
  return re;
}

std::string sem_minecraft(std::string s) {
  // Removes the prefix wherever it stands, not just at the start, so a tag keeps its mark:
  // "#minecraft:logs" becomes "#logs". The 10 is the length of "minecraft:", and the search
  // restarts from the beginning until none is left.
  for (std::size_t p; (p = s.find("minecraft:")) != std::string::npos;) s.erase(p, 10);
  return s;
}

// A setting as the swap order reads it: absent gives the fallback.
const json* ajuste(const json& cfg, const char* chave) {
  // Settings that are not an object count as having no keys. The pointer returned leads into cfg,
  // so it is good only while cfg lives unchanged. A key present with null is not absent: its value
  // reaches the caller, and the fallback is not used.
  if (!cfg.is_object()) return nullptr;
  auto it = cfg.find(chave);
  return it == cfg.end() ? nullptr : &*it;
}

std::string texto_minusculo(const json& cfg, const char* chave, const char* padrao) {
  const json* v = ajuste(cfg, chave);
  return nucleo::minusculas(v ? texto_de(*v) : std::string(padrao));
}

long long inteiro_ajuste(const json& cfg, const char* chave, long long padrao) {
  const json* v = ajuste(cfg, chave);
  if (!v) return padrao;
  auto n = nucleo::para_inteiro(*v);
  // A value that is present but not a whole number stops the order with an error naming the
  // setting, rather than quietly using the fallback.
  if (!n) throw std::invalid_argument(std::string("o ajuste ") + chave + " não é um número inteiro: " + texto_de(*v));
  return *n;
}

bool verdade_ajuste(const json& cfg, const char* chave, bool padrao) {
  const json* v = ajuste(cfg, chave);
  return v ? nucleo::verdadeiro(*v) : padrao;
}

std::vector<std::string> lista_ajuste(const json& cfg, const char* chave) {
  std::vector<std::string> out;
  const json* v = ajuste(cfg, chave);
  // A single text is not taken as a list of one: whatever is not an array gives an empty list.
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v) out.push_back(texto_de(e));
  return out;
}

// Stripping before prefixing makes both spellings equal: "stone" and "minecraft:stone" each give
// "minecraft:stone".
std::string bloco_proprio(std::string_view bid) { return "minecraft:" + sem_minecraft(std::string(bid)); }

}  // namespace

// ---- stop flag

bool SinalParada::definida() const {
  std::lock_guard lk(m_);
  return definida_;
}

void SinalParada::definir() {
  {
    // The flag changes under the mutex so that a thread in esperar cannot test it, miss the
    // notification and then sleep its full time.
    std::lock_guard lk(m_);
    definida_ = true;
  }
  cv_.notify_all();
}

void SinalParada::esperar(double segundos) {
  std::unique_lock lk(m_);
  // The predicate makes a flag set beforehand return at once and keeps a spurious wake-up from
  // ending the wait early. A negative time counts as zero.
  cv_.wait_for(lk, std::chrono::duration<double>(std::max(0.0, segundos)), [&] { return definida_; });
}

// ---- the client

std::optional<json> ClienteMod::esperar_acao(const json& id_, double limite, double passo) {
  // On the monotonic clock: a change of the computer's time neither stretches the wait nor ends it.
  const double prazo = nucleo::relogio().monotonico() + limite;
  // The deadline is tested only before each poll, so the call may end late by one request plus one
  // pause. With limite 1.0, passo 0.4 and instant replies, it polls at 0, 0.4 and 0.8 and gives up
  // at 1.2. A limit of zero or less asks nothing, and an error from acoes ends the wait by passing
  // to the caller.
  while (nucleo::relogio().monotonico() < prazo) {
    json lista = acoes();
    for (const auto& a : lista) {
      if (!a.is_object()) throw std::runtime_error("o mod mandou um resumo de ação que não é um objeto");
      auto id = a.find("id");
      auto est = a.find("estado");
      // A summary without the id, or without a text state, is skipped rather than treated as an
      // error, since other actions share the list.
      if (id == a.end() || *id != id_ || est == a.end() || !est->is_string()) continue;
      const std::string& e = est->get_ref<const std::string&>();
      // All three final states end the wait, failure and cancellation included; the caller must
      // read "estado" in the returned summary to tell them apart.
      if (e == "feita" || e == "cancelada" || e == "erro") return a;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(passo));
  }
  return std::nullopt;
}

Cliente::Cliente(std::string base, std::string chave, double tempo)
    : base_(sem_barras_finais(std::move(base))), chave_(std::move(chave)), tempo_(tempo) {}

json Cliente::_pedido(std::string_view metodo, std::string_view caminho, const std::optional<json>& corpo,
                      double tempo) const {
  plataforma::PedidoHttp p;
  p.metodo = std::string(metodo);
  p.url = base_ + std::string(caminho);
  p.cabecalhos.emplace_back("X-Vantiro-Chave", chave_);
  if (corpo) {
    p.corpo = corpo_json(*corpo);
    p.cabecalhos.emplace_back("Content-Type", "application/json");
  }
  // Zero means "use the client's own time"; the same value then bounds both the connection and the
  // silence between data.
  const double t = tempo != 0 ? tempo : tempo_;
  p.tempo_conexao = p.tempo_sem_dados = ms(t);
  p.limite_corpo = LIMITES.bytes;
  plataforma::RespostaHttp r;
  try {
    r = plataforma::http_executar_com_vaga(p);
  } catch (const plataforma::ErroHttp& e) {
    // An order the mod took may have run: said as such; a question cut halfway keeps its words. A
    // reply past the bound was cut by this side, its rest never read: the same.
    const bool cortada = e.cortada() || (metodo == "POST" && e.tipo() == plataforma::ErroHttp::Tipo::limite);
    ErroMod erro(metodo == "POST" && cortada ? std::string(minecraft::TEXTO_CORTADA) : plataforma::motivo_atual(),
                 nucleo::tipo_e_texto_atual());
    // The mark is set for a cut GET as well, though only a POST gets the special text. Callers can
    // use it to tell an order that may have run from one that failed outright, which matters
    // before repeating it.
    if (cortada) erro.marcar_cortada();
    throw erro;
  } catch (...) {
    throw ErroMod(plataforma::motivo_atual(), nucleo::tipo_e_texto_atual());
  }
  if (!r.sucesso()) {
    std::string motivo;
    try {
      json j = nucleo::ler_json_limitado(r.texto(), LIMITES);
      // The mod's own words are preferred when the error body is readable JSON with a text "erro";
      // a body that cannot be read falls through to the message with the HTTP status.
      if (j.is_object() && j.contains("erro") && j["erro"].is_string()) motivo = j["erro"].get<std::string>();
    } catch (...) {
    }
    throw ErroMod(motivo.empty() ? "o mod respondeu com erro (HTTP " + std::to_string(r.status) + ")" : motivo);
  }
  std::string texto = r.texto();
  // A success without a body is a valid answer and becomes an empty object, so callers that look
  // up keys need no separate case.
  if (texto.empty()) return json::object();
  try {
    return nucleo::ler_json_limitado(texto, LIMITES);
  } catch (...) {
    throw ErroMod("o mod mandou uma resposta ilegível", nucleo::tipo_e_texto_atual());
  }
}

json Cliente::info() { return _pedido("GET", "/vantiro/v1/info", std::nullopt, TEMPO_INFO); }

json Cliente::estado() { return _pedido("GET", "/vantiro/v1/estado"); }

json Cliente::executar(const std::vector<std::string>& comandos, bool exigir_jogador) {
  json corpo = {{"comandos", comandos}, {"exigir_jogador", exigir_jogador}};
  json r = _pedido("POST", "/vantiro/v1/exec", corpo, std::max(tempo_, TEMPO_EXEC_MIN));
  // A missing list is not taken as "no results": the commands may have run, so the caller gets an
  // error instead of an empty answer.
  if (!r.is_object() || !r.contains("resultados")) throw std::runtime_error("a resposta do mod não tem 'resultados'");
  return r["resultados"];
}

json Cliente::acao(const json& pedido) {
  json r = _pedido("POST", "/vantiro/v1/acao", pedido);
  // A success status carrying ok false is still the mod saying no: the caller falls back.
  if (r.is_object() && r.contains("ok") && r["ok"] == false) {
    std::string motivo = r.contains("erro") && nucleo::verdadeiro(r["erro"]) ? texto_de(r["erro"]) : "";
    throw ErroMod(motivo.empty() ? std::string("o mod recusou a ação") : motivo);
  }
  return r;
}

json Cliente::acoes() {
  json r = _pedido("GET", "/vantiro/v1/acoes");
  if (!r.is_object()) throw std::runtime_error("a resposta do mod não é um objeto");
  auto it = r.find("acoes");
  // An absent, null or empty list all become an empty array, which lets esperar_acao go on polling
  // while the mod has nothing to report.
  if (it == r.end() || !nucleo::verdadeiro(*it)) return json::array();
  return *it;
}

long long Cliente::parar() {
  json r = _pedido("POST", "/vantiro/v1/parar", json::object());
  if (!r.is_object()) throw std::runtime_error("a resposta do mod não é um objeto");
  auto it = r.find("canceladas");
  // An answer without the count, or with null, means zero cancelled; a count present but
  // unreadable is an error.
  if (it == r.end() || it->is_null()) return 0;
  auto n = nucleo::para_inteiro(*it);
  if (!n) throw std::runtime_error("'canceladas' não é um número");
  return *n;
}

// ---- the stream

std::optional<json> LeitorAvisos::linha(std::string_view bytes) {
  std::string t = nucleo::strip(nucleo::utf8_substituir(bytes));
  // Other lines of the event stream, such as blank separators and comments, carry no notice and
  // are passed over.
  if (!comeca(t, "data:")) return std::nullopt;
  json v;
  try {
    v = nucleo::ler_json_limitado(nucleo::strip(std::string_view(t).substr(5)), LIMITES);
  } catch (...) {
    // Unreadable JSON loses this line only, whereas readable JSON that is not an object throws
    // below and makes ouvir reconnect.
    return std::nullopt;
  }
  if (!v.is_object()) throw std::runtime_error("um aviso do mod que não é um objeto");
  auto id = v.find("id");
  // This test must precede the integer one, because the JSON library counts unsigned numbers as
  // integers too, and reading a huge one as long long would wrap it to a wrong id.
  if (id != v.end() && id->is_number_unsigned()) {
    // An id past what a long long holds could not be asked for again: the last id stays.
    auto u = id->get<unsigned long long>();
    if (u <= static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      ultimo = std::max(ultimo, static_cast<long long>(u));
  } else if (id != v.end() && id->is_number_integer()) {
    ultimo = std::max(ultimo, id->get<long long>());
  }
  return v;
}

std::string LeitorAvisos::caminho() const {
  std::string c = "/vantiro/v1/eventos";
  // While no id of zero or more is held, the stream is requested without a starting point.
  if (ultimo >= 0) c += "?desde=" + std::to_string(ultimo);
  return c;
}

void Cliente::ouvir(const std::function<void(const json&)>& aviso, Parada& parar,
                    const std::function<void()>& ao_conectar) {
  // Lives outside the loop so that the last id survives each reconnection.
  LeitorAvisos leitor;
  double pausa = 1.0;
  while (!parar.definida()) {
    bool fim = false;
    try {
      plataforma::PedidoHttp p;
      p.url = base_ + leitor.caminho();
      p.cabecalhos.emplace_back("X-Vantiro-Chave", chave_);
      p.tempo_conexao = p.tempo_sem_dados = ms(TEMPO_FLUXO);
      p.limite_corpo = MAX_LINHA;
      plataforma::FluxoHttp f;
      f.ao_abrir = [&](const plataforma::RespostaHttp& cabeca) {
        if (!cabeca.sucesso()) return false;
        // Only an accepted connection resets the pause. Repeated failures wait 1, 2, 4, 8 and then
        // 10 seconds each time, while a stream that opened and later dropped is retried after 1.
        pausa = 1.0;
        if (ao_conectar) ao_conectar();
        return true;
      };
      f.ao_linha = [&](std::string_view bytes) {
        if (parar.definida()) {
          fim = true;
          return false;
        }
        // The id is recorded here, before the handler runs, so a notice whose handler fails is not
        // asked for again.
        std::optional<json> v = leitor.linha(bytes);
        if (!v) return true;
        try {
          aviso(*v);
        } catch (...) {
          // A failing notice handler loses that notice only; the stream goes on.
        }
        return true;
      };
      // Lets the stream be stopped between lines too, when the mod is silent and ao_linha is not
      // being called.
      f.parar = [&] { return parar.definida(); };
      plataforma::http_fluxo(p, f);
    } catch (...) {
      // Network trouble, an error status, a bad line: pause and ask again from the same id.
    }
    if (fim || parar.definida()) return;
    // Waits on the stop flag instead of sleeping, so a stop request ends the pause at once.
    parar.esperar(pausa);
    pausa = std::min(PAUSA_MAX, pausa * 2);
  }
}

// ---- link settings and identification

std::optional<ConfigLigacao> ler_config(const std::optional<std::filesystem::path>& raiz) {
  if (!raiz || raiz->empty()) return std::nullopt;
  try {
    json j = nucleo::ler_json_limitado(nucleo::ler_texto(*raiz / ARQ_CONFIG), LIMITES);
    if (!j.is_object()) return std::nullopt;
    ConfigLigacao c;
    if (j.contains("chave") && nucleo::verdadeiro(j["chave"])) c.chave = texto_de(j["chave"]);
    // An absent, null or zero port keeps the default of ConfigLigacao; one that is not a number
    // rejects the whole configuration.
    if (j.contains("porta") && nucleo::verdadeiro(j["porta"])) {
      auto n = nucleo::para_inteiro(j["porta"]);
      if (!n) return std::nullopt;
      c.porta = *n;
    }
    // A missing key leaves the text empty and is refused here along with one that is too short, so
    // a configuration returned always has a key of the minimum length.
    if (nucleo::tamanho(c.chave) < CHAVE_MINIMA) return std::nullopt;
    return c;
  } catch (...) {
    return std::nullopt;
  }
}

bool eh_vantiro(std::string_view resposta) {
  try {
    json j = nucleo::ler_json_limitado(resposta, LIMITES);
    return j.is_object() && j.contains("name") && j["name"] == "Vantiro";
  } catch (...) {
    return false;
  }
}

std::string versao_do_mod(std::string_view resposta) {
  try {
    json j = nucleo::ler_json_limitado(resposta, LIMITES);
    if (!j.is_object() || !j.contains("vantiro") || !nucleo::verdadeiro(j["vantiro"])) return "";
    return texto_de(j["vantiro"]);
  } catch (...) {
    return "";
  }
}

// ---- the chunk swap order

std::vector<std::string> filtros_relevo(const json& cfg, std::string_view bid, const std::vector<std::string>& extras,
                                        bool proteger_lava) {
  // The block being placed is normalised the same way as the filters, so that the comparison below
  // can leave it out of its own replacement list.
  const std::string proprio = bloco_proprio(bid);
  std::vector<std::string> brutos = lista_ajuste(cfg, "filtros_relevo");
  for (auto& e : lista_ajuste(cfg, "filtros_relevo_extra")) brutos.push_back(std::move(e));
  // The extras must come as bare names: one already holding "minecraft:" would get a second colon
  // and be dropped by the pattern.
  for (const auto& e : extras) brutos.push_back("minecraft:" + e);
  std::vector<std::string> out;
  std::set<std::string> vistos;
  for (const auto& bruto : brutos) {
    std::string e = nucleo::minusculas(nucleo::strip(bruto));
    if (e.empty()) continue;
    // Completes short names so duplicates meet in one spelling: "Stone " has become "stone" and
    // turns into "minecraft:stone", while "#logs" turns into "#minecraft:logs". The empty test
    // above is what makes reading the first character valid.
    if (e.find(':') == std::string::npos) e = e[0] == '#' ? "#minecraft:" + e.substr(1) : "minecraft:" + e;
    if (!RE_FILTRO().fullmatch(e)) continue;
    if (e == proprio || vistos.count(e)) continue;
    // The protection check receives the name without "minecraft:", but with the tag mark or
    // another mod's namespace still on it.
    const std::string nu = sem_minecraft(e);
    if (programa::minecraft::protegido(nu)) continue;
    if (proteger_lava && e == "minecraft:lava") continue;
    vistos.insert(e);
    out.push_back(std::move(e));
  }
  return out;
}

json pedido_troca(const json& cfg, std::string_view bid, const std::vector<std::string>& extras, bool centro,
                  bool proteger_lava) {
  json p = json::object();
  p["tipo"] = "trocar_chunk";
  p["bloco"] = bloco_proprio(bid);
  const json* jogador = ajuste(cfg, "jogador");
  p["jogador"] = jogador && nucleo::verdadeiro(*jogador) ? texto_de(*jogador) : "";
  p["fisica"] = verdade_ajuste(cfg, "fisica_na_troca", false);
  // Every value other than "centro" means the whole chunk, and the caller's centro flag overrides
  // the setting.
  const bool area_chunk = texto_minusculo(cfg, "modo_area", "chunk") != "centro" && !centro;
  p["area"] = area_chunk ? "chunk" : "centro";
  const bool relevo = texto_minusculo(cfg, "modo_blocos", "relevo") != "coluna";
  // Read before the modes split, so a depth that is not a number fails the order even in the mode
  // that sends no depth. Values below 1 become 1.
  const long long profundidade = std::max(1LL, inteiro_ajuste(cfg, "profundidade_abaixo", 24));
  if (!relevo) {
    p["filtros"] = json::array();
    p["incluir_ar"] = true;
    p["abaixo"] = profundidade;
    // One less than the setting: the default 3 sends 2, and 0 or a negative value sends -1.
    p["acima"] = std::max(0LL, inteiro_ajuste(cfg, "altura_acima", 3)) - 1;
    return p;
  }
  p["filtros"] = filtros_relevo(cfg, bid, extras, proteger_lava);
  // The whole-chunk order carries no "acima" or "abaixo" at all; the limits below are added only
  // when the height is bounded.
  if (area_chunk && verdade_ajuste(cfg, "chunk_inteira", true)) return p;
  p["acima"] = std::max(0LL, inteiro_ajuste(cfg, "altura_relevo_acima", 15));
  p["abaixo"] = area_chunk && verdade_ajuste(cfg, "ate_a_bedrock", true) ? 100000LL : profundidade;
  return p;
}

// ---- the detector

bool endereco_local(std::string_view base) {
  std::string b = nucleo::minusculas(nucleo::strip(base));
  std::size_t p = b.find("://");
  if (p == std::string::npos) return false;
  const std::string esquema = b.substr(0, p);
  if (esquema != "http" && esquema != "https") return false;
  std::string resto = b.substr(p + 3);
  resto = resto.substr(0, resto.find_first_of("/?#"));
  if (resto.find('@') != std::string::npos) return false;  // user info: not a plain local address
  std::string host;
  if (!resto.empty() && resto[0] == '[') {
    std::size_t f = resto.find(']');
    if (f == std::string::npos) return false;
    host = resto.substr(1, f - 1);
  } else {
    host = resto.substr(0, resto.find(':'));
  }
  // The host is judged by its text with no name lookup, so another name that happens to resolve to
  // this computer is refused.
  if (host == "localhost" || host == "::1") return true;
  // 127.a.b.c with plain decimal parts.
  auto partes = nucleo::split(host, ".");
  if (partes.size() != 4 || partes[0] != "127") return false;
  for (const auto& x : partes) {
    // The length test comes before stoi, which therefore sees at most three digits and cannot
    // overflow or throw.
    if (x.empty() || x.size() > 3 || !std::all_of(x.begin(), x.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(x) > 255)
      return false;
  }
  return true;
}

Ponte::Ponte(Sonda sonda) : sonda_(std::move(sonda)) {
  if (!sonda_) {
    sonda_ = [](const std::string& url) -> std::string {
      try {
        plataforma::PedidoHttp p;
        p.url = url;
        p.tempo_conexao = p.tempo_sem_dados = ms(TEMPO_SONDA);
        p.limite_corpo = LIMITES.bytes;
        auto r = plataforma::http_executar_com_vaga(p);
        // An error status and a network failure both become an empty text, which cliente reads as
        // "not the mod" without handling exceptions.
        return r.sucesso() ? r.texto() : std::string();
      } catch (...) {
        return "";
      }
    };
  }
}

std::shared_ptr<ClienteMod> Ponte::cliente(const std::string& base, const std::optional<std::filesystem::path>& raiz,
                                           const std::optional<std::string>& info_v1, double validade) {
  // An answer passed in by the caller skips both the cache and the probe, and its outcome replaces
  // the cached one. A cache hit does not compare base or raiz with those the decision was made
  // for; esquecer makes the next call decide afresh.
  if (!info_v1)
    if (auto c = em_cache(validade)) return *c;
  const std::string sem_barras = sem_barras_finais(base);
  std::string resposta = info_v1 ? *info_v1 : sonda_(sem_barras + "/v1/server");
  std::shared_ptr<ClienteMod> cli;
  std::string versao;
  std::string aviso;
  if (eh_vantiro(resposta)) {
    if (auto cfg = ler_config(raiz)) {
      if (endereco_local(sem_barras)) {
        cli = std::make_shared<Cliente>(sem_barras, cfg->chave);
        versao = versao_do_mod(resposta);
      } else {
        aviso = sem_barras;
      }
    }
  }
  bool avisar = false;
  {
    // The probe and the file reading are done before taking the lock, so ativo and versao never
    // wait for the network. A null client is stored too, which spares a new probe until validade
    // passes.
    std::lock_guard lk(m_);
    cache_ = {nucleo::relogio().monotonico(), cli, versao};
    ativo_ = cli != nullptr;
    versao_ = versao;
    // Warns once per refused address: the same one stays silent on later calls until a different
    // address has been refused in between.
    if (!aviso.empty() && aviso != avisado_) {
      avisado_ = aviso;
      avisar = true;
    }
  }
  // The key opens the mod's own routes; it never travels to another computer.
  if (avisar)
    AVISO_MOD("o minecraft_api (" + aviso +
              ") não é deste PC: por segurança a chave do mod Vantiro não vai para lá, e a troca de "
              "blocos usa os comandos comuns. Use http://127.0.0.1 com a porta do jogo.");
  return cli;
}

std::optional<std::shared_ptr<ClienteMod>> Ponte::em_cache(double validade) const {
  std::lock_guard lk(m_);
  // The outer optional says whether a decision is still fresh and the pointer inside says what it
  // was, so a cached "no mod" differs from having no answer. The comparison is strict: a validade
  // of 0 always misses.
  if (nucleo::relogio().monotonico() - std::get<0>(cache_) < validade) return std::get<1>(cache_);
  return std::nullopt;
}

void Ponte::esquecer() {
  std::lock_guard lk(m_);
  // Clients already handed out stay usable through their shared pointers. The address last warned
  // about is kept, so deciding again does not repeat the same warning.
  cache_ = {SEM_DECISAO, nullptr, ""};
  ativo_ = false;
}

bool Ponte::ativo() const {
  std::lock_guard lk(m_);
  return ativo_;
}

std::string Ponte::versao() const {
  std::lock_guard lk(m_);
  return versao_;
}

}  // namespace programa::mod_vantiro
