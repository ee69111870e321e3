// The overlay settings: the defaults, the settings check and its cleaning rules.
#include <algorithm>
#include <cmath>

#include "modulos/overlays/overlays.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/chat/imagem_presente.hpp"

namespace modulos::overlays {

namespace {

struct PadraoTipo {
  std::string_view tipo, nome, texto;
  int duracao;
  std::string_view cor, cor_antiga;  // the colour of earlier versions ("" when none)
};
constexpr PadraoTipo PADRAO_TIPOS[] = {
    {"seguir", "Novo seguidor", "{nome} {acao}!", 6, "#b98bff", "#4fc3f7"},
    {"sub", "Novo sub / membro", "{nome} virou sub!", 7, "#b98bff", "#b388ff"},
    {"renovou", "Renovação de sub", "{nome} renovou o sub ({meses} meses)!", 7, "#ff9a5a", "#ffb74d"},
    {"presente", "Subs presenteados", "{nome} presenteou {qtd} subs!", 8, "#ff7aa8", "#f06292"},
    {"tiktok_presente", "Presente do TikTok", "{nome} mandou {qtd}x {presente}!", 6, "#ff7aa8", "#ff4081"},
    {"livepix", "Doação (LivePix)", "{nome} mandou {valor}!", 8, "#ff7aa8", ""},
};
constexpr std::string_view TEXTO_SEGUIR_ANTIGO[] = {"{nome} começou a te seguir!", "{nome} começou a te seguir"};

template <class C>
bool contem_em(const C& c, std::string_view v) {
  return std::find(std::begin(c), std::end(c), v) != std::end(c);
}

// "#" and six hexadecimal digits, the whole text.
bool cor_valida(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::string cor_minuscula(const json& v) {
  std::string s = v.get<std::string>();
  for (char& c : s)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The ids of PLATAFORMAS, in their order, that an element of `lista` equals exactly.
json plataformas_de(const json& lista, bool com_tiktok) {
  json r = json::array();
  for (std::string_view p : PLATAFORMAS) {
    if (p == "tiktok" && !com_tiktok) continue;
    for (const auto& e : lista)
      if (e.is_string() && e.get_ref<const std::string&>() == p) {
        r.push_back(std::string(p));
        break;
      }
  }
  return r;
}

const json* campo(const json& o, const char* k) {
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

json alerta_padrao(const PadraoTipo& t) {
  json a{{"ativo", true}, {"texto", t.texto}, {"duracao", t.duracao}, {"cor", t.cor}};
  if (contem_em(POR_PLATAFORMA, t.tipo))
    a["plataformas"] = plataformas_de(json(std::vector<std::string>(PLATAFORMAS.begin(), PLATAFORMAS.end())),
                                      t.tipo == "seguir");
  if (t.tipo == "tiktok_presente") a["min_moedas"] = 1;
  if (t.tipo == "livepix") {
    a["min_valor"] = 0;
    a["mostrar_msg"] = true;
  }
  return a;
}

void limpar_alerta(const PadraoTipo& t, const json& x, json& p) {
  if (const json* v = campo(x, "ativo"); v && v->is_boolean()) p["ativo"] = *v;
  if (const json* v = campo(x, "texto")) {
    std::string s = _texto(v, MAX_TEXTO);
    if (!s.empty()) p["texto"] = s;
  }
  if (t.tipo == "seguir" && contem_em(TEXTO_SEGUIR_ANTIGO, p["texto"].get_ref<const std::string&>()))
    p["texto"] = PADRAO_TIPOS[0].texto;
  p["duracao"] = _inteiro(campo(x, "duracao"), 2, 20, t.duracao);
  if (const json* v = campo(x, "cor"); v && cor_valida(*v) && cor_minuscula(*v) != t.cor_antiga)
    p["cor"] = cor_minuscula(*v);
  if (contem_em(POR_PLATAFORMA, t.tipo))
    if (const json* v = campo(x, "plataformas"); v && v->is_array()) p["plataformas"] = plataformas_de(*v, t.tipo == "seguir");
  if (t.tipo == "tiktok_presente") p["min_moedas"] = _inteiro(campo(x, "min_moedas"), 0, 1'000'000, 1);
  if (t.tipo == "livepix") {
    p["min_valor"] = _inteiro(campo(x, "min_valor"), 0, 1'000'000, 0);
    if (const json* v = campo(x, "mostrar_msg"); v && v->is_boolean()) p["mostrar_msg"] = *v;
  }
}

void limpar_contador(const json& c, json& r) {
  if (const json* v = campo(c, "rotulo")) r["rotulo"] = _texto(v, 30);
  if (const json* v = campo(c, "plataformas"); v && v->is_array()) r["plataformas"] = plataformas_de(*v, true);
  if (const json* v = campo(c, "detalhe"); v && v->is_boolean()) r["detalhe"] = *v;
  if (const json* v = campo(c, "cor"); v && cor_valida(*v)) r["cor"] = cor_minuscula(*v);
  auto escolha = [&](const char* k, const auto& opcoes) {
    if (const json* v = campo(c, k); v && v->is_string() && contem_em(opcoes, v->get_ref<const std::string&>()))
      r[k] = *v;
  };
  escolha("modo", MODOS_CONTADOR);
  escolha("plataforma", PLATAFORMAS);
  escolha("estilo", ESTILOS_CONTADOR);
}

}  // namespace

std::string nome_plat(std::string_view p) {
  if (p == "tiktok") return "TikTok";
  if (p == "twitch") return "Twitch";
  if (p == "youtube") return "YouTube";
  if (p == "kick") return "Kick";
  if (p == "livepix") return "Live Pix";
  return std::string(p);
}

std::string nome_tipo(std::string_view t) {
  for (const auto& p : PADRAO_TIPOS)
    if (p.tipo == t) return std::string(p.nome);
  return std::string(t);
}

json PADRAO() {
  json alertas = json::object();
  for (const auto& t : PADRAO_TIPOS) alertas[std::string(t.tipo)] = alerta_padrao(t);
  return json{{"versao", 1},
              {"alertas", std::move(alertas)},
              {"geral", {{"estilo", "cartao"}}},
              {"contador",
               {{"rotulo", "Espectadores"},
                {"plataformas", {"tiktok", "twitch", "youtube", "kick"}},
                {"detalhe", true},
                {"cor", "#ffffff"},
                {"modo", "juntos"},
                {"plataforma", "tiktok"},
                {"estilo", "transparente"}}}};
}

json limpar_cfg(const json* c) {
  json r = PADRAO();
  if (!c || !c->is_object()) return r;
  const json* alertas = campo(*c, "alertas");
  if (alertas && alertas->is_object()) {
    for (const auto& t : PADRAO_TIPOS) {
      const json* x = campo(*alertas, std::string(t.tipo).c_str());
      if (x && x->is_object()) limpar_alerta(t, *x, r["alertas"][std::string(t.tipo)]);
    }
  }
  if (const json* g = campo(*c, "geral"); g && g->is_object())
    if (const json* e = campo(*g, "estilo"); e && e->is_string() && contem_em(ESTILOS, e->get_ref<const std::string&>()))
      r["geral"]["estilo"] = *e;
  if (const json* k = campo(*c, "contador"); k && k->is_object()) limpar_contador(*k, r["contador"]);
  return r;
}

std::string _texto(const json* v, std::size_t n) {
  if (!v || v->is_null()) return {};
  std::string s = v->is_string() ? v->get<std::string>() : nucleo::str_python(*v);
  return nucleo::cortar(nucleo::espacos_simples(nucleo::controles_em_espaco(nucleo::utf8_substituir(s))), n);
}

long long _inteiro(const json* v, long long minimo, long long maximo, long long padrao) {
  if (!v) return padrao;
  std::optional<double> x;
  if (v->is_boolean()) return std::clamp<long long>(v->get<bool>() ? 1 : 0, minimo, maximo);
  if (v->is_number_integer()) {
    if (v->is_number_unsigned()) {
      const auto u = v->get<unsigned long long>();
      return u > static_cast<unsigned long long>(maximo) ? maximo : std::clamp(static_cast<long long>(u), minimo, maximo);
    }
    return std::clamp(v->get<long long>(), minimo, maximo);
  }
  if (v->is_number_float()) x = v->get<double>();
  else if (v->is_string()) x = nucleo::ler_real(v->get_ref<const std::string&>());
  if (!x || !std::isfinite(*x)) return padrao;
  const double t = std::trunc(*x);
  if (t <= static_cast<double>(minimo)) return minimo;
  if (t >= static_cast<double>(maximo)) return maximo;
  return static_cast<long long>(t);
}

bool _img_cdn(std::string_view endereco) { return programa::imagem_presente::IMG_CDN(endereco); }

std::optional<double> _valor_livepix(const json* v) {
  if (!v || !nucleo::verdadeiro(*v)) return 0.0;
  std::optional<double> x = nucleo::para_real(*v);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return nucleo::arredondar(*x, 2);
}

}  // namespace modulos::overlays
