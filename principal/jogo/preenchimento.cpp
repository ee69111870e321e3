#include "principal/jogo/preenchimento.hpp"

#include <algorithm>

#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/marcador.hpp"
#include "nucleo/texto.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/minecraft/blocos_protegidos.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

namespace {

// Air is what a column fill exists to replace; the filters below never name it.
const std::vector<std::string> CAUDAS_AR = {" replace minecraft:air", " replace minecraft:cave_air"};

const std::string& seletor(const std::optional<std::string>& marker) {
  return marker && !marker->empty() ? *marker : MARCADOR;
}

constexpr std::string_view NS = "minecraft:";

std::string sem_minecraft(std::string s) {
  for (std::size_t p; (p = s.find(NS)) != std::string::npos;) s.erase(p, NS.size());
  return s;
}

// Whether the filter names a protected block once every "minecraft:" is dropped from it; the usual
// filter, with the namespace at its start only, is read where it stands.
bool filtro_protegido(const std::string& c) {
  std::string_view v = c;
  if (v.starts_with(NS)) v.remove_prefix(NS.size());
  if (v.find(NS) == std::string_view::npos) return programa::minecraft::protegido(v);
  return programa::minecraft::protegido(sem_minecraft(c));
}

// The texts of a settings list, each element in its text form, appended to `out`.
void anexar_textos_da_chave(const json& cfg, const char* chave, std::vector<std::string>& out) {
  auto it = cfg.find(std::string_view(chave));
  if (it == cfg.end() || !it->is_array()) return;
  for (const json& e : *it) out.push_back(texto_valor(e));
}

long long inteiro_de(const json& cfg, const char* chave) { return inteiro_exigido(cfg.at(chave), chave); }

std::string modo(const json& cfg, const char* chave, const char* padrao) {
  auto it = cfg.find(std::string_view(chave));
  if (it == cfg.end()) return padrao;
  return nucleo::minusculas(texto_valor(*it));
}

// The candidate filters of a request, in order: the two relief lists of `fonte`, then the extra
// floors.
std::vector<std::string> candidatos(const json& fonte, const std::vector<std::string>& extras) {
  std::vector<std::string> c;
  c.reserve(16 + extras.size());
  anexar_textos_da_chave(fonte, "filtros_relevo", c);
  anexar_textos_da_chave(fonte, "filtros_relevo_extra", c);
  for (const std::string& e : extras) c.push_back(std::string(NS) + e);
  return c;
}

constexpr std::string_view REPLACE = " replace ";

// The filters that survive, in order, each as " replace " + filter. Each candidate is trimmed where
// it stands; a filter seen already is found among the tails made so far.
std::vector<std::string> filtrar(std::vector<std::string> candidatos, const std::string& block,
                                 bool proteger_lava) {
  std::vector<std::string> tails;
  tails.reserve(candidatos.size());
  for (std::string& c : candidatos) {
    nucleo::strip_no_lugar(c);
    if (c.empty() || c == block) continue;
    if (std::any_of(tails.begin(), tails.end(),
                    [&](const std::string& t) { return std::string_view(t).substr(REPLACE.size()) == c; }))
      continue;
    if (proteger_lava && c == "minecraft:lava") continue;
    if (filtro_protegido(c)) continue;
    std::string t;
    t.reserve(REPLACE.size() + c.size());
    t.append(REPLACE).append(c);
    tails.push_back(std::move(t));
  }
  return tails;
}

// The relief filter suffixes of a request (the configured filters, the extra floors, and the
// protection pack's tag in their place when `etiqueta`: the tag matches them).
std::vector<std::string> caudas_relevo(const json& cfg, const std::string& block,
                                       const std::vector<std::string>& extras, bool proteger_lava,
                                       bool etiqueta) {
  std::vector<std::string> c = candidatos(cfg, extras);
  // The configured filters the pack's tag stands for, taken from the same read of the lists
  // before they are trimmed.
  std::vector<std::string> configurados;
  if (etiqueta)
    for (std::size_t i = 0; i + extras.size() < c.size(); ++i) {
      std::string t = nucleo::strip(c[i]);
      if (!t.empty() && t.front() == '#') continue;
      configurados.push_back(std::string(NS) + sem_minecraft(nucleo::minusculas(t)));
    }
  std::vector<std::string> tails = filtrar(std::move(c), block, proteger_lava);
  if (tails.empty()) {
    // An unfiltered fill would replace air, bedrock and portals: fall back to the default
    // filters instead. The pack's tag follows the (empty) settings then, so it is not used.
    return filtrar(candidatos(programa::DEFAULT_CONFIG(), extras), block, proteger_lava);
  }
  if (!etiqueta) return tails;
  std::vector<std::string> novo = {" replace #qzv:relevo"};
  for (const std::string& t : tails) {
    if (t.rfind(" replace minecraft:", 0) != 0) continue;
    if (std::find(configurados.begin(), configurados.end(), t.substr(9)) != configurados.end())
      continue;
    novo.push_back(t);
  }
  return novo;
}

// A layer and its commands, one per filter, in the filters' order.
void camada_com_caudas(PlanoFills& p, std::string camada) {
  const auto c = static_cast<std::uint32_t>(p.camadas.size());
  p.camadas.push_back(std::move(camada));
  const auto n = static_cast<std::uint32_t>(p.caudas->size());
  for (std::uint32_t t = 0; t < n; ++t) p.ordem.emplace_back(c, t);
}

void plano_fundo(PlanoFills& p, std::string_view block, const std::optional<std::string>& marker,
                 std::string_view guard, long long below) {
  const std::string& m = seletor(marker);
  const std::string b = seletor_na_dimensao(m);
  const std::string c = std::string(guard) + "execute in minecraft:overworld if entity " + b +
                        " if score " + b + " tfy matches ";
  const long long pre = below + 1;
  const std::string antes = " at " + m + " run fill ~ ";
  const auto n = static_cast<std::uint32_t>(p.caudas->size());
  for (long long lo = FUNDO_OVERWORLD; lo <= TOPO_OVERWORLD && lo + pre <= Y_MAX_JOGADOR;) {
    const long long hi = std::min(lo + 127, TOPO_OVERWORLD);
    const auto a = static_cast<std::uint32_t>(p.camadas.size());
    p.camadas.push_back(nucleo::juntar({c, std::to_string(lo + pre), "..", std::to_string(hi + pre - 1), antes,
                                        std::to_string(lo), " ~ ~15 ", _rel(-pre), " ~15 ", block}));
    const bool acima = hi + pre <= Y_MAX_JOGADOR;
    if (acima)
      p.camadas.push_back(nucleo::juntar({c, std::to_string(hi + pre), "..", antes, std::to_string(lo), " ~ ~15 ",
                                          std::to_string(hi), " ~15 ", block}));
    for (std::uint32_t t = 0; t < n; ++t) {
      p.ordem.emplace_back(a, t);
      if (acima) p.ordem.emplace_back(a + 1, t);
    }
    lo = hi + 1;
  }
}

void plano_chunk_inteira(PlanoFills& p, std::string_view block, const std::optional<std::string>& marker,
                         std::string_view guard) {
  const std::string b = seletor_na_dimensao(seletor(marker));
  std::size_t bandas = 0;
  for (const AlturaMundo& a : ALTURA_MUNDO) bandas += static_cast<std::size_t>((a.topo - a.fundo) / 128 + 1);
  p.camadas.reserve(p.camadas.size() + bandas);
  p.ordem.reserve(p.ordem.size() + bandas * p.caudas->size());
  for (const AlturaMundo& a : ALTURA_MUNDO) {
    for (long long y = a.fundo; y <= a.topo;) {
      const long long hi = std::min(a.topo, y + 127);
      camada_com_caudas(p, nucleo::juntar({guard, "execute in ", a.dimensao, " at ", b, " run fill ~ ", std::to_string(y),
                                           " ~ ~15 ", std::to_string(hi), " ~15 ", block}));
      y = hi + 1;
    }
  }
}

PlanoFills plano_de_caudas(const std::vector<std::string>& tails) {
  PlanoFills p;
  p.caudas = std::make_shared<const std::vector<std::string>>(tails);
  return p;
}

}  // namespace

std::string PlanoFills::comando(std::size_t i) const {
  const auto [c, t] = ordem[i];
  const std::string& a = camadas[c];
  const std::string& b = (*caudas)[t];
  std::string s;
  s.reserve(a.size() + b.size());
  s.append(a).append(b);
  return s;
}

std::vector<std::string> PlanoFills::comandos() const {
  std::vector<std::string> out;
  out.reserve(ordem.size());
  for (std::size_t i = 0; i < ordem.size(); ++i) out.push_back(comando(i));
  return out;
}

std::vector<std::string> build_deep_fill_commands(const json&, std::string_view block,
                                                  const std::vector<std::string>& tails,
                                                  const std::optional<std::string>& marker,
                                                  std::string_view guard, long long below) {
  PlanoFills p = plano_de_caudas(tails);
  plano_fundo(p, block, marker, guard, below);
  return p.comandos();
}

std::vector<std::string> build_whole_chunk_commands(std::string_view block,
                                                    const std::vector<std::string>& tails,
                                                    const std::optional<std::string>& marker,
                                                    std::string_view guard) {
  PlanoFills p = plano_de_caudas(tails);
  plano_chunk_inteira(p, block, marker, guard);
  return p.comandos();
}

bool _relevo_numa_etiqueta(const json& cfg) {
  try {
    const auto s = servicos_protecao();
    return s && s->protecao_relevo_ok && s->protecao_relevo_ok(cfg);
  } catch (...) {
    return false;  // no pack to ask: the configured filters stay
  }
}

namespace {

// The filters of one request as read from the settings.
std::shared_ptr<const std::vector<std::string>> ler_caudas(const json& cfg, const std::string& block,
                                                           const std::vector<std::string>& extras,
                                                           bool proteger_lava, bool relevo, bool etiqueta) {
  std::vector<std::string> tails;
  if (relevo) {
    tails = caudas_relevo(cfg, block, extras, proteger_lava, etiqueta);
  } else {
    // A column fills the air too, but never what no request may replace: air first, then the
    // same filters as the relief.
    tails = CAUDAS_AR;
    for (std::string& t : caudas_relevo(cfg, block, extras, proteger_lava, etiqueta))
      tails.push_back(std::move(t));
  }
  return std::make_shared<const std::vector<std::string>>(std::move(tails));
}

// The filters for a settings snapshot, kept on this thread: a snapshot never changes, so the same
// snapshot, block, extra floors, lava hold and pack tag give the same filters.
std::shared_ptr<const std::vector<std::string>> caudas_da_foto(const std::shared_ptr<const json>& cfg,
                                                               const std::string& block,
                                                               const std::vector<std::string>& extras,
                                                               bool proteger_lava, bool relevo, bool etiqueta) {
  struct Memo {
    std::shared_ptr<const json> cfg;
    std::string block;
    std::vector<std::string> extras;
    bool proteger_lava = false, etiqueta = false;
    std::shared_ptr<const std::vector<std::string>> caudas;
  };
  thread_local Memo memo;
  if (memo.caudas && memo.cfg == cfg && memo.block == block && memo.extras == extras &&
      memo.proteger_lava == proteger_lava && memo.etiqueta == etiqueta)
    return memo.caudas;
  auto caudas = ler_caudas(*cfg, block, extras, proteger_lava, relevo, etiqueta);  // a failure keeps nothing
  memo = Memo{cfg, block, extras, proteger_lava, etiqueta, caudas};
  return caudas;
}

PlanoFills plano_com_guarda(const json& cfg, const std::shared_ptr<const json>& foto, const std::string& guard,
                            std::string_view bid, const std::vector<std::string>& extras, bool centro,
                            const std::optional<std::string>& marker, bool proteger_lava) {
  const long long below = std::max(1LL, inteiro_de(cfg, "profundidade_abaixo"));
  const std::string block = "minecraft:" + std::string(bid);
  const bool relevo = modo(cfg, "modo_blocos", "relevo") != "coluna";

  long long top = 0;
  if (relevo) {
    auto it = cfg.find(std::string_view("altura_relevo_acima"));
    top = std::max<long long>(0, it == cfg.end() ? 15 : inteiro_exigido(*it, "altura_relevo_acima"));
  } else {
    top = std::max(0LL, inteiro_de(cfg, "altura_acima")) - 1;
  }
  const bool etiqueta = !proteger_lava && _relevo_numa_etiqueta(cfg);
  PlanoFills p;
  p.caudas = foto ? caudas_da_foto(foto, block, extras, proteger_lava, relevo, etiqueta)
                  : ler_caudas(cfg, block, extras, proteger_lava, relevo, etiqueta);
  const bool chunk = modo(cfg, "modo_area", "chunk") != "centro" && !centro;

  if (relevo && chunk && ligado(cfg, "chunk_inteira")) {
    plano_chunk_inteira(p, block, marker, guard);
    return p;
  }

  p.ordem.reserve(p.caudas->size() * static_cast<std::size_t>((top + below) / 128 + 1));
  for (long long y = -below; y <= top;) {
    const long long y2 = std::min(top, y + 127);
    // A layer's commands differ only by their filter: the rest is written once per layer.
    const std::string de = _rel(y), ate = _rel(y2);
    camada_com_caudas(p, chunk ? nucleo::juntar({guard, "execute at ", seletor(marker), " run fill ~ ", de, " ~ ~15 ",
                                                 ate, " ~15 ", block})
                               : nucleo::juntar({guard, "fill ~-8 ", de, " ~-8 ~7 ", ate, " ~7 ", block}));
    y = y2 + 1;
  }
  if (relevo && chunk && ligado(cfg, "ate_a_bedrock")) plano_fundo(p, block, marker, guard, below);
  return p;
}

}  // namespace

std::vector<std::string> build_fill_commands(const json& cfg, std::string_view bid,
                                             const std::vector<std::string>& extras, bool centro,
                                             const std::optional<std::string>& marker,
                                             bool proteger_lava) {
  return plano_com_guarda(cfg, nullptr, guard_prefix(cfg), bid, extras, centro, marker, proteger_lava).comandos();
}

std::vector<std::string> build_fill_commands(const std::shared_ptr<const json>& cfg, std::string_view bid,
                                             const std::vector<std::string>& extras, bool centro,
                                             const std::optional<std::string>& marker,
                                             bool proteger_lava) {
  return plano_fills(cfg, bid, extras, centro, marker, proteger_lava).comandos();
}

PlanoFills plano_fills(const std::shared_ptr<const json>& cfg, std::string_view bid,
                       const std::vector<std::string>& extras, bool centro,
                       const std::optional<std::string>& marker, bool proteger_lava) {
  return plano_com_guarda(*cfg, cfg, guard_prefix(cfg), bid, extras, centro, marker, proteger_lava);
}

}  // namespace principal
