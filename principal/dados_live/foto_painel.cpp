#include "principal/dados_live/foto_painel.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <charconv>
#include <concepts>
#include <map>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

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

// A member of a map, or null when it has none.
const json& valor_da_chave(const json& mapa, const char* chave) {
  static const json nada;
  auto it = mapa.find(chave);
  return it == mapa.end() ? nada : *it;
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

// (the newest selected block record, the running actions) from the request timeline; `agora` on
// the monotonic clock, as the records' own times.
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
      if (!p->m1 || (ok_true && agora - *p->m1 < tit)) r.bloco = p;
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
json modulos_de(const FontesFoto& fx, const modulos::EstadosGuardados* guardados, bool* falhou = nullptr) {
  json mods;
  try {
    mods = fx.modulos ? fx.modulos(guardados) : json();
  } catch (...) {
    mods = json();
    if (falhou) *falhou = true;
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
    Salva lista;
    Escrita inteiro;
    std::map<std::string, Salva, std::less<>> dados;
  };
  static Salvas salvas;
  std::lock_guard g(salvas.m);
  std::map<std::string, std::uint64_t, std::less<>> versoes;
  // The list goes by the id "", which no module can have.
  const modulos::EstadosGuardados guardados{
      [](const std::string& id) -> std::optional<std::uint64_t> {
        if (id.empty()) return salvas.lista.e.feita ? salvas.lista.versao : std::nullopt;
        auto it = salvas.dados.find(id);
        return it != salvas.dados.end() && it->second.e.feita ? it->second.versao : std::nullopt;
      },
      [&versoes](const std::string& id, std::uint64_t v) { versoes[id] = v; }};
  bool falhou = false;
  json mods = modulos_de(fx, &guardados, &falhou);
  // The versions told before a failure are not those of what is written in its place.
  if (falhou) versoes.clear();
  const auto lista = mods.find("lista"), dados = mods.find("dados");
  if (mods.size() != 2 || lista == mods.end() || dados == mods.end() || lista != mods.begin() ||
      !dados->is_object())
    return anexar_reusando(t, salvas.inteiro, std::move(mods));
  t += "{\"lista\": ";
  if (lista->is_discarded() && salvas.lista.e.feita) {
    t += salvas.lista.e.bytes;
  } else {
    anexar_reusando(t, salvas.lista.e, std::move(*lista));
    const auto v = versoes.find("");
    salvas.lista.versao = v == versoes.end() ? std::nullopt : std::optional<std::uint64_t>(v->second);
  }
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

// The snapshot's text written as it is built, in the layout of ESTILO_FOTO: a value tree built
// only to be written would cost the build more than the text itself.
class Escritor {
 public:
  explicit Escritor(std::string& t) : t_(t) {}

  // The key of the object's next member; the keys are plain ASCII names, written as the general
  // writer would write them.
  Escritor& operator[](const char* chave) {
    item();
    t_ += '"';
    t_.append(chave, std::char_traits<char>::length(chave));
    t_.append("\": ", 3);
    depois_da_chave_ = true;
    return *this;
  }
  template <class F>
  void objeto(F&& membros) {
    conteiner('{', membros, '}');
  }
  template <class F>
  void lista(F&& itens) {
    conteiner('[', itens, ']');
  }
  void valor(const json& v) {
    item();
    nucleo::anexar_dumps(t_, v, ESTILO_FOTO);
  }
  void valor(std::string_view v) {
    item();
    nucleo::anexar_string_json(t_, v, false);
  }
  void valor(const std::string& v) { valor(std::string_view(v)); }
  void valor(const char* v) { valor(std::string_view(v)); }
  void valor(bool v) {
    item();
    t_ += v ? "true" : "false";
  }
  // A finite real straight to its text, as the general writer writes it; the others by it.
  void valor(double v) {
    if (!std::isfinite(v)) return valor(json(v));
    item();
    nucleo::anexar_repr_real(t_, v);
  }
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  void valor(I v) {
    item();
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    t_.append(b, r.ptr);
  }
  void valor(std::nullptr_t) {
    item();
    t_ += "null";
  }
  // The text itself, for a value that writes its own bytes.
  std::string& texto() {
    item();
    return t_;
  }

 private:
  void item() {
    if (depois_da_chave_) {
      depois_da_chave_ = false;
      return;
    }
    if (!primeiro_) t_ += ", ";
    primeiro_ = false;
  }
  // The container is an item of the one it is in; after it, that one's next item needs a ", ".
  template <class F>
  void conteiner(char abre, F& conteudo, char fecha) {
    item();
    t_ += abre;
    primeiro_ = true;
    conteudo();
    t_ += fecha;
    primeiro_ = false;
  }
  std::string& t_;
  bool primeiro_ = true;
  bool depois_da_chave_ = false;
};

// The settings' members by key: the build reads a score of them, and a lookup in the settings'
// ordered map walks its keys one by one. Kept per thread for the settings snapshot it was made
// of, held so that a new snapshot at the same address is never taken for it.
class ChavesCfg {
 public:
  explicit ChavesCfg(const std::shared_ptr<const json>& cfg) {
    thread_local Indice indice;
    if (indice.cfg != cfg) {
      indice.chaves.clear();
      indice.cfg = cfg;
      if (cfg->is_object())
        for (auto it = cfg->begin(); it != cfg->end(); ++it) indice.chaves.try_emplace(it.key(), &it.value());
    }
    chaves_ = &indice.chaves;
  }
  const json& operator[](std::string_view chave) const {
    static const json nada;
    auto it = chaves_->find(chave);
    return it == chaves_->end() ? nada : *it->second;
  }

 private:
  struct Indice {
    std::shared_ptr<const json> cfg;
    std::unordered_map<std::string_view, const json*> chaves;
  };
  const std::unordered_map<std::string_view, const json*>* chaves_;
};

// A setting as a number; a value that counts as false gives `ou`; anything else not a number
// fails the build.
double numero_ou(const ChavesCfg& cfg, const char* chave, double ou) {
  const json& v = cfg[chave];
  if (!nucleo::verdadeiro(v)) return ou;
  auto n = nucleo::para_real(v);
  if (!n) throw std::invalid_argument(std::string("configuração '") + chave + "' não é um número: " + v.dump());
  return *n;
}
double numero_da_chave(const ChavesCfg& cfg, const char* chave) {
  auto n = nucleo::para_real(cfg[chave]);
  if (!n) throw std::invalid_argument(std::string("configuração '") + chave + "' não é um número");
  return *n;
}
long long inteiro_ou(const ChavesCfg& cfg, const char* chave, long long ou) {
  const json& v = cfg[chave];
  if (!nucleo::verdadeiro(v)) return ou;
  auto n = nucleo::para_inteiro(v);
  if (!n) throw std::invalid_argument(std::string("configuração '") + chave + "' não é um número inteiro");
  return *n;
}
bool booleano(const ChavesCfg& cfg, const char* chave) { return nucleo::verdadeiro(cfg[chave]); }

// The snapshot but for the five members it ends with, the shared lists and the console
// (eventos, blocos_feitos, erros, erros_total, console), which the callers add their own way.
// `reusar`: the modules' states written from their saved texts where they still hold.
void montar_sem_listas(State& s, const FontesFoto& fx, Escritor& f, bool reusar) {
  // 1. One reading of the clocks and the settings.
  const double agora = nucleo::relogio().parede();
  const double mono = nucleo::relogio().monotonico();
  const std::shared_ptr<const json> cfg_p = s.cfg();
  const json& cfg = *cfg_p;
  const ChavesCfg chaves(cfg_p);

  // 2-3. The queue's interval, for the estimated start of each request; without a usable one the
  // items go without an estimate.
  const auto& fila = s.queue.itens();
  std::optional<double> primeiro, gap;
  try {
    double g = numero_da_chave(chaves, "segundos_entre_pedidos");
    const long long longa = inteiro_ou(chaves, "fila_longa_a_partir_de", 0);
    if (longa > 0 && static_cast<long long>(fila.size()) >= longa)
      g = std::min(g, numero_da_chave(chaves, "intervalo_fila_longa"));
    primeiro = s.ult_inicio ? std::max(0.0, g - (mono - *s.ult_inicio)) : 0.0;
    gap = g;
  } catch (const std::exception&) {
  }

  // 4-5. What runs now.
  const double tit = numero_ou(chaves, "segundos_titulo_bloco", 0.0);
  Pedidos ped = pedidos_agora(mono, tit);

  // 6-7. The game, the live check and the tray tooltip.
  const Manutencao man = manter(s, fx);
  const DadosMCV& mcv = man.mcv;
  const std::string& jogo = man.jogo;

  // 8. The reset countdown.
  const double cada = numero_ou(chaves, "limpar_fila_a_cada_minutos", 0.0);

  // 10. The counters (the shared lists come last, under the panel lock and nothing else).
  long long n_presentes, n_seguidores, n_blocos, n_livepix;
  {
    std::lock_guard lk(PN.PN_LOCK);
    n_presentes = PN.n_presentes.load();
    n_seguidores = PN.n_seguidores.load();
    n_blocos = PN.n_blocos.load();
    n_livepix = PN.n_livepix.load();
  }

  // 11. The members, in the order the pages read them.
  f["t"].valor(agora);
  f["jogador"].valor(texto_ou_vazio(chaves["jogador"]));
  f["programa_ha"].valor(nucleo::arredondar(mono - LIVE_T0));
  const bool precisa = SETUP.nick();
  f["precisa_nick"].valor(precisa);
  f["nick_sugerido"].valor(precisa ? SETUP.sugestao() : std::string());
  f["demo"].valor(fx.demo_ativo ? fx.demo_ativo() : false);
  f["atalhos"].objeto([&] {
    const json& lista = chaves["atalhos"];
    if (nucleo::verdadeiro(lista))
      f["lista"].valor(lista);
    else
      f["lista"].lista([] {});
    if (fx.atalhos_estado)
      f["estado"].valor(fx.atalhos_estado());
    else
      f["estado"].objeto([] {});
  });
  f["live"].valor(_live_painel(man.live));
  if (fx.janela)
    f["janela"].valor(fx.janela(cfg));
  else
    f["janela"].objeto([] {});
  f["primeiros"].objeto([&] {
    f["programas"].valor(!booleano(chaves, "programas_vistos") && !env_cheio("LUMASTREX_SEM_NAVEGADOR") &&
                         !env_cheio("TF_EVENTS"));
  });
  f["status"].objeto([&] {
    f["tikfinity"].valor(s.ws_ok);
    f["minecraft"].valor(jogo);
    f["minecraft_fora_s"].valor(
        mcv.fora_desde ? static_cast<long long>(std::floor(mono - *mcv.fora_desde)) : 0LL);
    f["mc_log"].valor(mcv.log.has_value());
    f["pausado"].valor(s.paused);
  });
  f["regras"].objeto([&] {
    f["exigir_seguir"].valor(booleano(chaves, "exigir_seguir"));
    f["prioridade_seguidor"].valor(s.prioridade_ligada());
    f["foguetes_compartilhar"].valor(booleano(chaves, "foguetes_compartilhar_ligado") &&
                                     inteiro_ou(chaves, "foguetes_compartilhar", 0) > 0);
    f["caes"].valor(booleano(chaves, "caes_seguem"));
    f["combo"].valor(booleano(chaves, "combo_repetir"));
    f["end_liberado"].valor(!booleano(chaves, "bloquear_end"));
  });
  f["fila"].objeto([&] {
    f["itens"].lista([&] {
      std::size_t i = 0;
      for (const PedidoBloco& p : fila) {
        f.objeto([&] {
          f["nick"].valor(nucleo::cortar(p.nick, 40));
          const std::string nome = s.nome_bloco(p.bid);
          f["bloco"].valor(nome.empty() ? p.bid : nome);
          f["espera"].valor(d1(mono - p.t_enq));
          if (gap) f["em"].valor(d1(*primeiro + static_cast<double>(i) * *gap));
        });
        ++i;
      }
    });
    // The queue's own reading of the limit (a wrong type falls back as the queue does), so a bad
    // value never empties the whole snapshot.
    f["max"].valor(RegrasChat::fila_maxima_de(cfg));
    const double seg_bloco = ped.bloco ? d1(mono - ped.bloco->m0) : 0.0;
    f["rodando"].lista([&] {
      if (ped.bloco)
        f.objeto([&] {
          f["tipo"].valor("bloco");
          f["nick"].valor(ped.bloco->quem);
          f["txt"].valor(ped.bloco->nome);
          f["seg"].valor(seg_bloco);
        });
      for (const char* tipo : {"seguidor", "presente"}) {
        auto it = s.agora_com.find(tipo);
        if (it == s.agora_com.end() || !it->is_object()) continue;
        const json& c = *it;
        const double m0 = nucleo::real_ou(valor_da_chave(c, "m0"), mono);
        f.objeto([&] {
          f["tipo"].valor(tipo);
          f["nick"].valor(texto_ou_vazio(valor_da_chave(c, "nick")));
          f["txt"].valor(texto_ou_vazio(valor_da_chave(c, "gift")));
          const auto x = c.find("x");
          if (x != c.end() && !x->is_null())
            f["x"].valor(*x);
          else
            f["x"].valor(1);
          f["seg"].valor(d1(mono - m0));
        });
      }
      for (const PedidoPtr& p : ped.acoes)
        f.objeto([&] {
          f["tipo"].valor("acao");
          f["nick"].valor(p->quem);
          f["txt"].valor(p->nome);
          f["seg"].valor(d1(mono - p->m0));
        });
    });
    if (ped.bloco)
      f["agora"].objeto([&] {
        f["nick"].valor(ped.bloco->quem);
        f["bloco"].valor(ped.bloco->nome);
        f["seg"].valor(seg_bloco);
      });
    else
      f["agora"].valor(nullptr);
    f["acoes_rodando"].lista([&] {
      for (const PedidoPtr& p : ped.acoes)
        f.objeto([&] {
          f["nome"].valor(p->nome);
          f["nick"].valor(p->quem);
          f["seg"].valor(d1(mono - p->m0));
        });
    });
  });
  f["reset"].objeto([&] {
    f["ao_morrer"].valor(booleano(chaves, "limpar_fila_ao_morrer"));
    f["cada_min"].valor(como_numero(cada));
    if (cada > 0)
      f["proximo_em"].valor(std::max(0.0, PN.reset_ref.load() + cada * 60.0 - mono));
    else
      f["proximo_em"].valor(nullptr);
    f["padrao_min"].valor(como_numero(numero_ou(chaves, "reinicio_minutos_padrao", 10.0)));
  });
  f["idiomas"].objeto([&] {
    auto nomes = nomes_idiomas();
    bool es_ok = false;
    if (nomes)
      if (auto it = nomes->find("es"); it != nomes->end()) es_ok = it->second.size() > 0;
    f["blocos"].lista([&] {
      for (const std::string& idioma : idiomas_ativos(cfg)) f.valor(idioma);
    });
    f["painel"].valor(texto_ou_vazio(chaves["idioma_painel"]));
    f["es_ok"].valor(es_ok);
    const json& regras = chaves["blocos_regras"];
    f["regras"].valor(nucleo::verdadeiro(regras) && (regras.is_object() || regras.is_array()) ? regras.size()
                                                                                               : std::size_t{0});
  });
  // Written as they are read: a gift queue can hold hundreds during a live.
  auto comemoracoes = [&](nucleo::Fila<Aviso>& fila) {
    f.lista([&] {
      _painel_comemoracoes_cada(s, fila, [&](const ComemoracaoPainel& c) {
        f.objeto([&] {
          f["nick"].valor(c.nick);
          if (c.gift) {
            f["gift"].valor(*c.gift);
            f["x"].valor(c.x);
          }
        });
      });
    });
  };
  f["presentes_fila"];
  comemoracoes(s.comemoracoes);
  f["seguidores_fila"];
  comemoracoes(s.seguidores_q);
  f["seguidores_total"].valor(s.followers.size());
  if (fx.arquivo_acoes)
    f["acoes"].valor(*_painel_acoes(fx.arquivo_acoes()));
  else
    f["acoes"].lista([] {});
  {
    const json sh = fx.stronghold ? fx.stronghold()
                                  : json{{"estado", "esperando"}, {"msg", "Esperando o mundo abrir no Minecraft"},
                                         {"buscando", false}};
    f["stronghold"].objeto([&] {
      f["estado"].valor(valor_da_chave(sh, "estado"));
      f["msg"].valor(valor_da_chave(sh, "msg"));
      f["buscando"].valor(valor_da_chave(sh, "buscando"));
      f["zonas"].valor(valid_zones(cfg).size());
    });
  }
  {
    // The card's own members come first, in its order, the state's replacing any of the same name.
    json m = fx.mundo_info ? fx.mundo_info(cfg) : json::object();
    if (!m.is_object()) m = json::object();
    json st = fx.mundo_estado ? fx.mundo_estado()
                              : json{{"ultimo", nullptr}, {"quando", 0.0}, {"msg", ""}, {"ok", nullptr},
                                     {"aguardando", false}};
    for (const char* k : {"ultimo", "msg", "ok", "quando"}) m[k] = valor_da_chave(st, k);
    m["aberto"] = jogo == "ok" && mcv.mundo ? json(*mcv.mundo) : json(nullptr);
    m["aguardando"] = nucleo::verdadeiro(valor_da_chave(st, "aguardando")) && jogo != "ok";
    f["mundo"].valor(m);
  }
  f["contadores"].objeto([&] {
    f["presentes"].valor(n_presentes);
    f["seguidores"].valor(n_seguidores);
    f["blocos"].valor(n_blocos);
    f["livepix"].valor(n_livepix);
  });
  const auto objeto_de = [&](const char* chave, const auto& fonte, auto&&... argumentos) {
    if (fonte)
      f[chave].valor(fonte(argumentos...));
    else
      f[chave].objeto([] {});
  };
  objeto_de("sistema", fx.sistema);
  objeto_de("livepix", fx.livepix, cfg);
  f["versao"].valor(std::string_view(nucleo::versao_programa()));
  if (reusar)
    anexar_modulos(f["modulos"].texto(), fx);
  else
    f["modulos"].valor(modulos_de(fx, nullptr));
  f["uso"].objeto([&] {
    f["ligado"].valor(booleano(chaves, "uso_ligado"));
    f["chat"].valor(booleano(chaves, "uso_chat"));
    f["relatorios"].valor(booleano(chaves, "relatorios_erro"));
    // Whether anything can leave at all: a copy without the maker's service sends nothing, and the
    // panel says so instead of showing the switches as working.
    const json destino = fx.relatos ? fx.relatos() : json::object();
    f["central"].valor(destino.value("central", false));
    f["arquivo"].valor(destino.value("arquivo", std::string()));
  });
  f["inicio"].objeto([&] {
    f["iniciado"].valor(s.iniciado.load());
    f["iniciando"].valor(s.iniciando.load());
    f["ha"].valor(s.iniciado && s.inicio_t > 0 ? static_cast<long long>(std::floor(mono - s.inicio_mono)) : 0LL);
    f["auto"].valor(booleano(chaves, "iniciar_ao_abrir"));
  });
  objeto_de("celular", fx.celular, cfg);
  if (fx.programas_pc)
    f["programas_pc"].valor(fx.programas_pc());
  else
    f["programas_pc"].objeto([&] {
      f["pronto"].valor(true);
      f["buscando"].valor(false);
      f["erro"].valor("indisponivel");
    });
}

// How many of the newest records of each shared list the snapshot carries.
constexpr std::size_t N_EVENTOS = 150, N_BLOCOS = 200, N_ERROS = 80, N_CONSOLE = 40;

// The newest console lines, oldest first, written straight from where they are kept.
void anexar_console(Escritor& f) {
  f.lista([&] {
    PN.console.ver_ultimos(N_CONSOLE, [&](const std::pair<double, std::string>& linha) {
      f.objeto([&] {
        f["t"].valor(linha.first);
        f["m"].valor(linha.second);
      });
    });
  });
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

std::size_t tamanho(const json& l) { return l.is_array() ? l.size() : std::size_t{0}; }

// The three shared lists and the errors' total, each member after a ", ". PN_LOCK held.
void escrever_listas(std::string& t) {
  t += ", \"eventos\": ";
  anexar_invertidos(t, PN.eventos, N_EVENTOS);
  t += ", \"blocos_feitos\": ";
  anexar_invertidos(t, PN.blocos_ev, N_BLOCOS);
  t += ", \"erros\": ";
  anexar_invertidos(t, PN.erros, N_ERROS);
  t += ", \"erros_total\": ";
  t += std::to_string(tamanho(PN.erros));
}

// The lists as escrever_listas writes them, kept for the change count and the lists' lengths they
// were written at: a watching page asks every second, and the lists (the bulk of the bytes)
// change far less often. PN_LOCK held.
void anexar_listas(std::string& t) {
  struct Escritas {
    std::mutex m;
    std::optional<std::tuple<std::uint64_t, long long, std::size_t, std::size_t, std::size_t>> chave;
    std::string bytes;
  };
  static Escritas e;
  const auto chave = std::make_tuple(PN.listas_mudaram, PN.seq, tamanho(PN.eventos), tamanho(PN.blocos_ev),
                                     tamanho(PN.erros));
  std::lock_guard g(e.m);
  if (e.chave != chave) {
    e.chave.reset();  // a write cut short is never taken for the saved one
    e.bytes.clear();
    escrever_listas(e.bytes);
    e.chave = chave;
  }
  t += e.bytes;
}

// The whole snapshot's text; `reusar`: the parts that came out the same as last time written
// from their saved text (the loop's build), else every part written anew.
std::string montar_texto(State& s, const FontesFoto& fx, bool reusar) {
  std::string t;
  t.reserve(96 * 1024);
  Escritor f(t);
  f.objeto([&] {
    montar_sem_listas(s, fx, f, reusar);
    // The lists are written from where they are kept instead of copied first (several hundred
    // records, the bulk of the snapshot).
    {
      std::lock_guard lk(PN.PN_LOCK);
      if (reusar)
        anexar_listas(t);
      else
        escrever_listas(t);
    }
    f["console"];
    anexar_console(f);
  });
  return t;
}

}  // namespace

json painel_montar(State& s, const FontesFoto& fx) { return nucleo::ler_json(montar_texto(s, fx, false)); }

std::string painel_foto_bytes(const json& foto) { return nucleo::dumps(foto, ESTILO_FOTO); }

std::string painel_montar_bytes(State& s, const FontesFoto& fx) { return montar_texto(s, fx, true); }

}  // namespace principal
