#include "principal/dados_live/foto_painel.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "modulos/contrato.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "principal/ao_vivo/deteccao_live.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/blocos/nomes_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/dados_live/listas_painel.hpp"
#include "principal/dados_live/numeros_live.hpp"
#include "principal/rodada/regras_chat.hpp"
#include "principal/diario/pedidos.hpp"
#include "principal/jogo/zonas.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

const json& valor_da_chave(const json& cfg, const char* chave) {
  static const json nada;
  auto it = cfg.find(chave);
  return it == cfg.end() ? nada : *it;
}
bool booleano(const json& cfg, const char* chave) { return nucleo::verdadeiro(valor_da_chave(cfg, chave)); }

// A setting as a number; a value that counts as false gives `ou`; anything else not a number
// fails the build.
double numero_ou(const json& cfg, const char* chave, double ou) {
  const json& v = valor_da_chave(cfg, chave);
  if (!nucleo::verdadeiro(v)) return ou;
  auto n = nucleo::para_real(v);
  if (!n) throw std::invalid_argument(std::string("configuração '") + chave + "' não é um número: " + v.dump());
  return *n;
}
double numero_da_chave(const json& cfg, const char* chave) {
  auto n = nucleo::para_real(valor_da_chave(cfg, chave));
  if (!n) throw std::invalid_argument(std::string("configuração '") + chave + "' não é um número");
  return *n;
}
long long inteiro_ou(const json& cfg, const char* chave, long long ou) {
  const json& v = valor_da_chave(cfg, chave);
  if (!nucleo::verdadeiro(v)) return ou;
  auto n = nucleo::para_inteiro(v);
  if (!n) throw std::invalid_argument(std::string("configuração '") + chave + "' não é um número inteiro");
  return *n;
}
// A number where the panel shows the setting: whole values as integers.
json como_numero(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<long long>(v);
  return v;
}


double d1(double x) { return nucleo::arredondar(x, 1); }

bool env_cheio(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v;
}

// (the newest selected block record, the running actions) from the request timeline.
struct Pedidos {
  PedidoPtr bloco;
  std::vector<PedidoPtr> acoes;
};
Pedidos pedidos_agora(double agora, double tit) {
  Pedidos r;
  for (const PedidoPtr& p : PED()) {
    if (!p) continue;
    if (p->tipo == "BLOCO") {
      const bool ok_true = p->ok && std::holds_alternative<bool>(*p->ok) && std::get<bool>(*p->ok);
      if (!p->t1 || (ok_true && agora - *p->t1 < tit)) r.bloco = p;
    } else if (p->tipo == "ACAO" && !p->t1) {
      r.acoes.push_back(p);
    }
  }
  return r;
}

// What every build does beside reading: the new world's "opened" mark while the game answers, the
// live check (which ends a silent live) and the tray tooltip; and what it learnt on the way.
struct Manutencao {
  DadosMCV mcv;
  std::string jogo;
  std::pair<bool, double> live;
};
Manutencao manter(State& s, const FontesFoto& fx) {
  Manutencao m{MCV().copia(), "", {}};
  m.jogo = !m.mcv.ja_respondeu ? "aguardando" : (m.mcv.fora_desde ? "fora" : "ok");
  if (m.jogo == "ok" && fx.mundo_aberto) fx.mundo_aberto();
  m.live = live_atual(&s);
  if (fx.bandeja_atualizar) {
    try {
      fx.bandeja_atualizar(m.live.first, m.live.second);
    } catch (...) {
    }
  }
  return m;
}

json ultimos_invertidos(const json& lista, std::size_t n) {
  json r = json::array();
  if (!lista.is_array()) return r;
  for (auto it = lista.rbegin(); it != lista.rend() && r.size() < n; ++it) r.push_back(*it);
  return r;
}

}  // namespace

void painel_manter(State& s, const FontesFoto& fx) { manter(s, fx); }

namespace {

const nucleo::EstiloJson ESTILO_FOTO{-1, ", ", ": ", false, false, true};

// Whether two values write the same bytes: the same types all the way down (1 and 1.0, or 0.0
// and -0.0, compare equal as JSON and are written apart), members in the same order.
bool mesmos_bytes(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i.key() != j.key() || !mesmos_bytes(*i, *j)) return false;
      return true;
    }
    case json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!mesmos_bytes(a[i], b[i])) return false;
      return true;
    }
    case json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    default:
      return a == b;
  }
}

// A part of the snapshot as last written: a watching page asks every second, and most parts (the
// modules' states above all) come out the same each time; comparing costs less than writing.
struct Escrita {
  json valor;
  std::string bytes;
  bool feita = false;
};
void anexar_reusando(std::string& t, Escrita& e, json valor) {
  if (!e.feita || !mesmos_bytes(e.valor, valor)) {
    e.feita = false;  // a write cut short is never taken for the saved one
    e.bytes.clear();
    nucleo::anexar_dumps(e.bytes, valor, ESTILO_FOTO);
    e.valor = std::move(valor);
    e.feita = true;
  }
  t += e.bytes;
}

// The modules tab as the sources give it; {lista: [], dados: {}} when they fail or give no map.
json modulos_de(const FontesFoto& fx, const modulos::EstadosGuardados* guardados) {
  json mods;
  try {
    mods = fx.modulos ? fx.modulos(guardados) : json();
  } catch (...) {
    mods = json();
  }
  if (!mods.is_object()) mods = {{"lista", json::array()}, {"dados", json::object()}};
  return mods;
}

// The modules tab {lista, dados}: the list and each module's state reused apart, since one state
// that changes (a clock in it) must not cost the others their saved text. A module that tells its
// state's version is not even asked for it while the saved text is of that version.
void anexar_modulos(std::string& t, const FontesFoto& fx) {
  struct Salva {
    Escrita e;
    std::optional<std::uint64_t> versao;
  };
  struct Salvas {
    std::mutex m;
    Escrita lista, inteiro;
    std::map<std::string, Salva, std::less<>> dados;
  };
  static Salvas salvas;
  std::lock_guard g(salvas.m);
  std::map<std::string, std::uint64_t, std::less<>> versoes;
  const modulos::EstadosGuardados guardados{
      [](const std::string& id) -> std::optional<std::uint64_t> {
        auto it = salvas.dados.find(id);
        return it != salvas.dados.end() && it->second.e.feita ? it->second.versao : std::nullopt;
      },
      [&versoes](const std::string& id, std::uint64_t v) { versoes[id] = v; }};
  json mods = modulos_de(fx, &guardados);
  const auto lista = mods.find("lista"), dados = mods.find("dados");
  if (mods.size() != 2 || lista == mods.end() || dados == mods.end() || lista != mods.begin() ||
      !dados->is_object())
    return anexar_reusando(t, salvas.inteiro, std::move(mods));
  t += "{\"lista\": ";
  anexar_reusando(t, salvas.lista, std::move(*lista));
  t += ", \"dados\": {";
  bool primeiro = true;
  for (auto it = dados->begin(); it != dados->end(); ++it) {
    if (!primeiro) t += ", ";
    primeiro = false;
    nucleo::anexar_dumps(t, json(it.key()), ESTILO_FOTO);
    t += ": ";
    Salva& salva = salvas.dados.try_emplace(it.key()).first->second;
    // Left out by the source: still the version whose text is saved.
    if (it->is_discarded() && salva.e.feita) {
      t += salva.e.bytes;
      continue;
    }
    anexar_reusando(t, salva.e, std::move(it.value()));
    const auto v = versoes.find(it.key());
    salva.versao = v == versoes.end() ? std::nullopt : std::optional<std::uint64_t>(v->second);
  }
  t += "}}";
  // A module gone takes its saved text with it.
  if (salvas.dados.size() > dados->size())
    std::erase_if(salvas.dados, [&](const auto& par) { return !dados->contains(par.first); });
}

// Where the snapshot's members go: into the map (painel_montar) or straight into its text, in
// the order they come, so the loop's build never holds the whole map nor searches its keys.
class Membros {
 public:
  explicit Membros(json& mapa) : mapa_(&mapa) {}
  explicit Membros(std::string& texto) : texto_(&texto) {}

  void por(const char* chave, json valor) {
    if (mapa_) {
      (*mapa_)[chave] = std::move(valor);
      return;
    }
    abrir(chave);
    nucleo::anexar_dumps(*texto_, valor, ESTILO_FOTO);
  }
  void por_modulos(const FontesFoto& fx) {
    if (mapa_) return por("modulos", modulos_de(fx, nullptr));
    abrir("modulos");
    anexar_modulos(*texto_, fx);
  }

  struct Membro {
    Membros& m;
    const char* chave;
    void operator=(json valor) { m.por(chave, std::move(valor)); }
  };
  Membro operator[](const char* chave) { return {*this, chave}; }

 private:
  // The keys are plain ASCII names: written as the writer would write them.
  void abrir(const char* chave) {
    *texto_ += primeiro_ ? "{\"" : ", \"";
    primeiro_ = false;
    *texto_ += chave;
    *texto_ += "\": ";
  }
  json* mapa_ = nullptr;
  std::string* texto_ = nullptr;
  bool primeiro_ = true;
};

// The snapshot map but for the five members it ends with, the shared lists and the console
// (eventos, blocos_feitos, erros, erros_total, console), which the callers add their own way.
void montar_sem_listas(State& s, const FontesFoto& fx, Membros& f) {
  // 1. One reading of the clocks and the settings.
  const double agora = nucleo::relogio().parede();
  const double mono = nucleo::relogio().monotonico();
  const std::shared_ptr<const json> cfg_p = s.cfg();
  const json& cfg = *cfg_p;

  // 2-3. The queue, with the estimated start of each request.
  json itens = json::array();
  const auto& fila = s.queue.itens();
  for (const PedidoBloco& p : fila) {
    json e = json::object();
    e["nick"] = nucleo::cortar(p.nick, 40);
    std::string nome = s.nome_bloco(p.bid);
    e["bloco"] = nome.empty() ? p.bid : nome;
    e["espera"] = d1(mono - p.t_enq);
    itens.push_back(std::move(e));
  }
  try {
    double gap = numero_da_chave(cfg, "segundos_entre_pedidos");
    const long long longa = inteiro_ou(cfg, "fila_longa_a_partir_de", 0);
    if (longa > 0 && static_cast<long long>(fila.size()) >= longa)
      gap = std::min(gap, numero_da_chave(cfg, "intervalo_fila_longa"));
    const double primeiro = s.ult_inicio ? std::max(0.0, gap - (mono - *s.ult_inicio)) : 0.0;
    json com_em = itens;
    for (std::size_t i = 0; i < com_em.size(); ++i) com_em[i]["em"] = d1(primeiro + static_cast<double>(i) * gap);
    itens = std::move(com_em);
  } catch (const std::exception&) {
    // Without a usable interval the items go without an estimate.
  }

  // 4-5. What runs now.
  const double tit = numero_ou(cfg, "segundos_titulo_bloco", 0.0);
  Pedidos ped = pedidos_agora(agora, tit);

  // 6-7. The game, the live check and the tray tooltip.
  const Manutencao man = manter(s, fx);
  const DadosMCV& mcv = man.mcv;
  const std::string& jogo = man.jogo;
  const std::pair<bool, double>& live = man.live;

  // 8. The reset countdown.
  const double cada = numero_ou(cfg, "limpar_fila_a_cada_minutos", 0.0);
  json proximo_em = nullptr;
  if (cada > 0) proximo_em = std::max(0.0, PN.reset_ref.load() + cada * 60.0 - agora);

  // 9. `rodando`.
  json rodando = json::array();
  json agora_bloco = nullptr;
  if (ped.bloco) {
    const double seg = d1(agora - ped.bloco->t0);
    rodando.push_back({{"tipo", "bloco"}, {"nick", ped.bloco->quem}, {"txt", ped.bloco->nome}, {"seg", seg}});
    agora_bloco = {{"nick", ped.bloco->quem}, {"bloco", ped.bloco->nome}, {"seg", seg}};
  }
  for (const char* tipo : {"seguidor", "presente"}) {
    auto it = s.agora_com.find(tipo);
    if (it == s.agora_com.end() || !it->is_object()) continue;
    const json& c = *it;
    json x = c.contains("x") && !c["x"].is_null() ? c["x"] : json(1);
    const double t0 = nucleo::real_ou(valor_da_chave(c, "t0"), agora);
    rodando.push_back({{"tipo", tipo},
                       {"nick", texto_ou_vazio(valor_da_chave(c, "nick"))},
                       {"txt", texto_ou_vazio(valor_da_chave(c, "gift"))},
                       {"x", x},
                       {"seg", d1(agora - t0)}});
  }
  json acoes_rodando = json::array();
  for (const PedidoPtr& p : ped.acoes) {
    const double seg = d1(agora - p->t0);
    rodando.push_back({{"tipo", "acao"}, {"nick", p->quem}, {"txt", p->nome}, {"seg", seg}});
    acoes_rodando.push_back({{"nome", p->nome}, {"nick", p->quem}, {"seg", seg}});
  }

  // 10. The counters (the shared lists come last, under the panel lock and nothing else).
  long long n_presentes, n_seguidores, n_blocos, n_livepix;
  {
    std::lock_guard lk(PN.PN_LOCK);
    n_presentes = PN.n_presentes.load();
    n_seguidores = PN.n_seguidores.load();
    n_blocos = PN.n_blocos.load();
    n_livepix = PN.n_livepix.load();
  }

  // 11. The map, in the order the pages read it.
  f["t"] = agora;
  f["jogador"] = texto_ou_vazio(valor_da_chave(cfg, "jogador"));
  f["programa_ha"] = nucleo::arredondar(agora - LIVE_T0);
  const bool precisa = SETUP.nick();
  f["precisa_nick"] = precisa;
  f["nick_sugerido"] = precisa ? SETUP.sugestao() : std::string();
  f["demo"] = fx.demo_ativo ? fx.demo_ativo() : false;
  {
    const json& lista = valor_da_chave(cfg, "atalhos");
    f["atalhos"] = {{"lista", nucleo::verdadeiro(lista) ? lista : json::array()},
                    {"estado", fx.atalhos_estado ? fx.atalhos_estado() : json::object()}};
  }
  f["live"] = _live_painel(live);
  f["janela"] = fx.janela ? fx.janela(cfg) : json::object();
  f["primeiros"] = {{"programas", !booleano(cfg, "programas_vistos") && !env_cheio("LUMASTREX_SEM_NAVEGADOR") &&
                                      !env_cheio("TF_EVENTS")}};
  f["status"] = {{"tikfinity", s.ws_ok},
                 {"minecraft", jogo},
                 {"minecraft_fora_s",
                  mcv.fora_desde ? static_cast<long long>(std::floor(agora - *mcv.fora_desde)) : 0LL},
                 {"mc_log", mcv.log.has_value()},
                 {"pausado", s.paused}};
  f["regras"] = {{"exigir_seguir", booleano(cfg, "exigir_seguir")},
                 {"prioridade_seguidor", s.prioridade_ligada()},
                 {"foguetes_compartilhar", booleano(cfg, "foguetes_compartilhar_ligado") &&
                                               inteiro_ou(cfg, "foguetes_compartilhar", 0) > 0},
                 {"caes", booleano(cfg, "caes_seguem")},
                 {"combo", booleano(cfg, "combo_repetir")},
                 {"end_liberado", !booleano(cfg, "bloquear_end")}};
  {
    // The queue's own reading of the limit (a wrong type falls back as the queue does), so a bad
    // value never empties the whole snapshot.
    f["fila"] = {{"itens", std::move(itens)},
                 {"max", RegrasChat::fila_maxima_de(cfg)},
                 {"rodando", std::move(rodando)},
                 {"agora", std::move(agora_bloco)},
                 {"acoes_rodando", std::move(acoes_rodando)}};
  }
  f["reset"] = {{"ao_morrer", booleano(cfg, "limpar_fila_ao_morrer")},
                {"cada_min", como_numero(cada)},
                {"proximo_em", proximo_em},
                {"padrao_min", como_numero(numero_ou(cfg, "reinicio_minutos_padrao", 10.0))}};
  {
    auto nomes = nomes_idiomas();
    bool es_ok = false;
    if (nomes)
      if (auto it = nomes->find("es"); it != nomes->end()) es_ok = it->second.size() > 0;
    const json& regras = valor_da_chave(cfg, "blocos_regras");
    f["idiomas"] = {{"blocos", idiomas_ativos(cfg)},
                    {"painel", texto_ou_vazio(valor_da_chave(cfg, "idioma_painel"))},
                    {"es_ok", es_ok},
                    {"regras", nucleo::verdadeiro(regras) && (regras.is_object() || regras.is_array()) ? regras.size() : 0}};
  }
  f["presentes_fila"] = _painel_comemoracoes(s, s.comemoracoes);
  f["seguidores_fila"] = _painel_comemoracoes(s, s.seguidores_q);
  f["seguidores_total"] = s.followers.size();
  f["acoes"] = fx.arquivo_acoes ? *_painel_acoes(fx.arquivo_acoes()) : json::array();
  {
    json sh = fx.stronghold ? fx.stronghold()
                            : json{{"estado", "esperando"}, {"msg", "Esperando o mundo abrir no Minecraft"},
                                   {"buscando", false}};
    f["stronghold"] = {{"estado", valor_da_chave(sh, "estado")},
                       {"msg", valor_da_chave(sh, "msg")},
                       {"buscando", valor_da_chave(sh, "buscando")},
                       {"zonas", valid_zones(cfg).size()}};
  }
  {
    json m = fx.mundo_info ? fx.mundo_info(cfg) : json::object();
    if (!m.is_object()) m = json::object();
    json st = fx.mundo_estado ? fx.mundo_estado()
                              : json{{"ultimo", nullptr}, {"quando", 0.0}, {"msg", ""}, {"ok", nullptr},
                                     {"aguardando", false}};
    for (const char* k : {"ultimo", "msg", "ok", "quando"}) m[k] = valor_da_chave(st, k);
    m["aberto"] = jogo == "ok" && mcv.mundo ? json(*mcv.mundo) : json(nullptr);
    m["aguardando"] = nucleo::verdadeiro(valor_da_chave(st, "aguardando")) && jogo != "ok";
    f["mundo"] = std::move(m);
  }
  f["contadores"] = {{"presentes", n_presentes}, {"seguidores", n_seguidores}, {"blocos", n_blocos},
                     {"livepix", n_livepix}};
  f["sistema"] = fx.sistema ? fx.sistema() : json::object();
  f["livepix"] = fx.livepix ? fx.livepix(cfg) : json::object();
  f["versao"] = std::string(nucleo::VERSAO_PROGRAMA);
  f.por_modulos(fx);
  f["uso"] = {{"ligado", booleano(cfg, "uso_ligado")},
              {"chat", booleano(cfg, "uso_chat")},
              {"relatorios", booleano(cfg, "relatorios_erro")}};
  f["inicio"] = {{"iniciado", s.iniciado.load()},
                 {"iniciando", s.iniciando.load()},
                 {"ha", s.iniciado && s.inicio_t > 0 ? static_cast<long long>(std::floor(agora - s.inicio_t)) : 0LL},
                 {"auto", booleano(cfg, "iniciar_ao_abrir")}};
  f["celular"] = fx.celular ? fx.celular(cfg) : json::object();
  f["programas_pc"] = fx.programas_pc ? fx.programas_pc()
                                      : json{{"pronto", true}, {"buscando", false}, {"erro", "indisponivel"}};
}

// How many of the newest records of each shared list the snapshot carries.
constexpr std::size_t N_EVENTOS = 150, N_BLOCOS = 200, N_ERROS = 80, N_CONSOLE = 40;

json console_painel() {
  json console = json::array();
  for (const auto& linha : PN.console.ultimos(N_CONSOLE)) console.push_back({{"t", linha.first}, {"m", linha.second}});
  return console;
}

// The newest `n` records of `lista`, newest first, written straight from the list.
void anexar_invertidos(std::string& t, const json& lista, std::size_t n) {
  t += '[';
  std::size_t k = 0;
  if (lista.is_array())
    for (auto it = lista.rbegin(); it != lista.rend() && k < n; ++it, ++k) {
      if (k) t += ", ";
      nucleo::anexar_dumps(t, *it, ESTILO_FOTO);
    }
  t += ']';
}

// The three shared lists as the snapshot writes them, kept for the change count and the lists'
// lengths they were written at: a watching page asks every second, and the lists (the bulk of
// the bytes) change far less often. PN_LOCK held.
void anexar_listas(std::string& t) {
  struct Escritas {
    std::mutex m;
    std::optional<std::tuple<std::uint64_t, long long, std::size_t, std::size_t, std::size_t>> chave;
    std::string bytes;
  };
  static Escritas e;
  const auto tamanho = [](const json& l) { return l.is_array() ? l.size() : std::size_t{0}; };
  const auto chave = std::make_tuple(PN.listas_mudaram, PN.seq, tamanho(PN.eventos), tamanho(PN.blocos_ev),
                                     tamanho(PN.erros));
  std::lock_guard g(e.m);
  if (e.chave != chave) {
    e.bytes.clear();
    e.bytes += ", \"eventos\": ";
    anexar_invertidos(e.bytes, PN.eventos, N_EVENTOS);
    e.bytes += ", \"blocos_feitos\": ";
    anexar_invertidos(e.bytes, PN.blocos_ev, N_BLOCOS);
    e.bytes += ", \"erros\": ";
    anexar_invertidos(e.bytes, PN.erros, N_ERROS);
    e.bytes += ", \"erros_total\": ";
    e.bytes += std::to_string(tamanho(PN.erros));
    e.chave = chave;
  }
  t += e.bytes;
}

}  // namespace

json painel_montar(State& s, const FontesFoto& fx) {
  json f = json::object();
  {
    Membros membros(f);
    montar_sem_listas(s, fx, membros);
  }
  {
    std::lock_guard lk(PN.PN_LOCK);
    f["eventos"] = ultimos_invertidos(PN.eventos, N_EVENTOS);
    f["blocos_feitos"] = ultimos_invertidos(PN.blocos_ev, N_BLOCOS);
    f["erros"] = ultimos_invertidos(PN.erros, N_ERROS);
    f["erros_total"] = PN.erros.is_array() ? PN.erros.size() : 0;
  }
  f["console"] = console_painel();
  return f;
}

std::string painel_foto_bytes(const json& foto) { return nucleo::dumps(foto, ESTILO_FOTO); }

std::string painel_montar_bytes(State& s, const FontesFoto& fx) {
  std::string t;
  t.reserve(96 * 1024);
  {
    Membros membros(t);
    montar_sem_listas(s, fx, membros);
  }
  // The lists are written from where they are kept instead of copied into the map first (several
  // hundred records, the bulk of the snapshot).
  {
    std::lock_guard lk(PN.PN_LOCK);
    anexar_listas(t);
  }
  t += ", \"console\": ";
  nucleo::anexar_dumps(t, console_painel(), ESTILO_FOTO);
  t += '}';
  return t;
}

}  // namespace principal
