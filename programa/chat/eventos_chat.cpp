#include "programa/chat/eventos_chat.hpp"

#include <algorithm>
#include <cmath>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/chat/chat_fontes.hpp"

namespace programa::eventos_chat {

using chat_fontes::chave;
using chat_fontes::definido;
using chat_fontes::e_verdadeiro;
using chat_fontes::exato;
using chat_fontes::mapa_ou_vazio;
using chat_fontes::texto_minusculo;
using chat_fontes::g;
using chat_fontes::MAX_NOME;
using chat_fontes::txt;
using chat_fontes::url;

namespace {

// "A or B": A unless it is unset.
const json* ou(const json* a, const json* b) { return definido(a) ? a : b; }

// A value numerically equal to `n` (true counts as 1, as in the frames' loose typing); texts never.
bool igual_numero(const json* v, double n) {
  if (!v) return false;
  if (v->is_boolean()) return (v->get<bool>() ? 1.0 : 0.0) == n;
  if (v->is_number()) return v->get<double>() == n;
  return false;
}

constexpr const char* CHAVES[] = {"p",   "tipo",  "n",   "av",    "qtd",  "moedas", "valor", "item",
                                  "img", "x",     "sub", "meses", "tier", "para",   "k",     "teste"};

}  // namespace

json MOSTRAR_PADRAO() {
  json m = json::object();
  for (auto t : TIPOS) m[std::string(t)] = !(t == "curtida" || t == "entrou");
  return m;
}

std::int64_t limite(const json* v) {
  const auto n = chat_fontes::inteiro(v);
  if (!n || *n < 0) return 0;
  return std::min(*n, MAX_QTD);
}

json novo(std::string_view p, std::string_view tipo, const json& campos) {
  json e = json::object();
  e["p"] = std::string(p);
  e["tipo"] = std::string(tipo);
  for (const char* k : {"n", "av"}) e[k] = "";
  e["qtd"] = 0;
  e["moedas"] = 0;
  for (const char* k : {"valor", "item", "img", "x", "sub"}) e[k] = "";
  e["meses"] = 0;
  for (const char* k : {"tier", "para", "k"}) e[k] = "";
  e["teste"] = false;
  if (campos.is_object())
    for (const char* k : CHAVES) {
      if (std::string_view(k) == "p" || std::string_view(k) == "tipo") continue;
      if (const auto it = campos.find(k); it != campos.end()) e[k] = *it;
    }
  e["n"] = txt(e["n"], MAX_NOME);
  e["para"] = txt(e["para"], MAX_NOME);
  e["item"] = txt(e["item"], 60);
  e["valor"] = txt(e["valor"], 32);
  e["tier"] = txt(e["tier"], 24);
  e["x"] = txt(e["x"], MAX_MSG);
  e["k"] = txt(e["k"], 120);
  e["av"] = url(e["av"]);
  e["img"] = url(e["img"]);
  for (const char* k : {"qtd", "moedas", "meses"}) e[k] = limite(&e[k]);
  e["teste"] = e_verdadeiro(&e["teste"]);
  return e;
}

bool valido(const json& e) {
  if (!e.is_object()) return false;
  const json* tipo = exato(e, "tipo");
  const json* p = exato(e, "p");
  if (!tipo || !tipo->is_string() || !p || !p->is_string()) return false;
  const auto& t = tipo->get_ref<const std::string&>();
  return std::find(TIPOS.begin(), TIPOS.end(), t) != TIPOS.end() &&
         chat_fontes::plataforma_valida(p->get_ref<const std::string&>());
}

std::vector<json> exemplos() {
  struct Ex {
    const char* p;
    const char* tipo;
    json campos;
  };
  const std::vector<Ex> lista = {
      {"tiktok", "presente", {{"n", "Ana"}, {"item", "Rosa"}, {"qtd", 5}, {"moedas", 5}}},
      {"tiktok", "seguir", {{"n", "Bruno"}, {"sub", "novo"}}},
      {"tiktok", "compartilhou", {{"n", "Carla"}}},
      {"tiktok", "curtida", {{"n", "Davi"}, {"qtd", 25}}},
      {"tiktok", "entrou", {{"n", "Elisa"}}},
      {"tiktok", "sub", {{"n", "Fábio"}, {"sub", "novo"}, {"meses", 1}}},
      {"youtube", "superchat", {{"n", "Gabi"}, {"valor", "R$ 10,00"}, {"x", "Que mundo lindo!"}}},
      {"youtube", "sub", {{"n", "Heitor"}, {"sub", "novo"}, {"tier", "Membro"}}},
      {"youtube", "seguir", {{"n", "Iara"}, {"sub", "novo"}}},
      {"twitch", "sub", {{"n", "João"}, {"sub", "renovou"}, {"meses", 6}, {"tier", "Tier 1"}}},
      {"twitch", "bits", {{"n", "Lara"}, {"qtd", 100}, {"valor", "100 bits"}, {"x", "Bora chunk de diamante"}}},
      {"twitch", "raid", {{"n", "CanalDoMiguel"}, {"qtd", 42}}},
      {"kick", "sub", {{"n", "Nina"}, {"sub", "presenteou"}, {"qtd", 10}}},
      {"kick", "gorjeta", {{"n", "Otávio"}, {"qtd", 50}, {"valor", "50 Kicks"}}},
  };
  std::vector<json> r;
  for (const auto& ex : lista) {
    json c = ex.campos;
    c["teste"] = true;
    r.push_back(novo(ex.p, ex.tipo, c));
  }
  return r;
}

// --- TikFinity -----------------------------------------------------------------------------------

UsuarioTT usuario_tt(const json& d) {
  const json& u = mapa_ou_vazio(chave(d, "user"));
  UsuarioTT r;
  r.login = txt(ou(g(d, {"uniqueId", "username"}), g(u, {"uniqueId", "username"})), 60);
  r.login.erase(0, std::min(r.login.find_first_not_of('@'), r.login.size()));
  const json login_j = r.login;
  r.nome = nucleo::nome_limpo(txt(ou(ou(g(d, {"nickname"}), g(u, {"nickname"})), &login_j), MAX_NOME));
  if (const json* f = g(d, {"profilePictureUrl", "profilePicture", "avatarUrl"}); f && f->is_string())
    r.foto = url(f);
  if (r.foto.empty()) r.foto = url(g(u, {"profilePictureUrl", "avatarUrl"}));
  if (r.foto.empty()) {
    const json* pic = ou(g(u, {"profilePicture"}), g(d, {"profilePicture"}));
    if (pic && pic->is_object()) {
      const json* lista = g(*pic, {"url", "urls", "urlList"});
      if (lista && lista->is_array() && !lista->empty()) r.foto = url(&(*lista)[0]);
    }
  }
  return r;
}

std::optional<json> de_tikfinity(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const std::string ev = texto_minusculo(exato(j, "event"));
  const json* dp = exato(j, "data");
  if (!dp || !dp->is_object()) return std::nullopt;
  const json& d = *dp;
  static constexpr std::string_view EVENTOS[] = {"gift", "follow", "share", "member", "like", "subscribe"};
  if (std::find(std::begin(EVENTOS), std::end(EVENTOS), ev) == std::end(EVENTOS)) return std::nullopt;
  const UsuarioTT us = usuario_tt(d);
  if (us.login.empty() && us.nome.empty()) return std::nullopt;
  json c = json::object();
  c["n"] = us.nome.empty() ? us.login : us.nome;
  c["av"] = us.foto;
  if (ev == "gift") {
    const json* fim = chave(d, "repeatEnd");
    const bool rodando = !fim || fim->is_null() || igual_numero(fim, 0) || (fim->is_string() && *fim == "0");
    if (igual_numero(chave(d, "giftType"), 1) && rodando) return std::nullopt;
    std::int64_t qtd = limite(g(d, {"repeatCount"}));
    qtd = std::max<std::int64_t>(1, qtd ? qtd : 1);
    const std::int64_t moedas = limite(g(d, {"diamondCount", "coins"}));
    const json& presente = mapa_ou_vazio(g(d, {"gift"}));
    const json* item = ou(g(d, {"giftName", "gift_name"}), g(presente, {"name"}));
    const json* img = g(d, {"giftPictureUrl", "gift_picture_url"});
    c["qtd"] = qtd;
    c["moedas"] = moedas * qtd;
    c["item"] = definido(item) ? *item : json("");
    c["img"] = definido(img) ? *img : json("");
    return novo("tiktok", "presente", c);
  }
  if (ev == "follow") {
    c["sub"] = "novo";
    return novo("tiktok", "seguir", c);
  }
  if (ev == "share") return novo("tiktok", "compartilhou", c);
  if (ev == "member") return novo("tiktok", "entrou", c);
  if (ev == "like") {
    const std::int64_t q = limite(g(d, {"likeCount", "like_count", "count"}));
    c["qtd"] = std::max<std::int64_t>(1, q ? q : 1);
    c["k"] = "tt-curtida-" + (us.login.empty() ? us.nome : us.login);
    return novo("tiktok", "curtida", c);
  }
  c["sub"] = "novo";
  c["meses"] = limite(g(d, {"subMonth", "months"}));
  return novo("tiktok", "sub", c);
}

// --- Streamer.bot --------------------------------------------------------------------------------

std::string nome_sb(const json* u) {
  if (!u) return "";
  if (u->is_string()) return txt(u, MAX_NOME);
  if (!u->is_object()) return "";
  return txt(ou(g(*u, {"name", "displayName", "display_name", "userName", "user_name"}),
                g(*u, {"login", "userLogin", "user_login"})),
             MAX_NOME);
}

std::string foto_sb(const json* u) {
  if (!u || !u->is_object()) return "";
  return url(g(*u, {"profilePicture", "profileImageUrl", "profile_image_url", "avatar"}));
}

std::string mensagem(const json& d) {
  const json* m = chave(d, "message");
  if (m && m->is_object()) m = g(*m, {"message", "text"});
  const json* texto = m && m->is_string() ? m : g(d, {"text", "comment"});
  return txt(texto, MAX_MSG);
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& ASSINATURAS_EXTRA() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> a = {
      {"Twitch", {"Cheer", "Raid"}}, {"YouTube", {"SuperChat", "SuperSticker"}}, {"Kick", {"KicksGifted"}}};
  return a;
}

std::optional<json> de_streamerbot_extra(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const json* ev = exato(j, "event");
  const json* dp = exato(j, "data");
  if (!ev || !ev->is_object() || !dp || !dp->is_object()) return std::nullopt;
  const json& d = *dp;
  struct Extra {
    const char* fonte;
    const char* tipo;
    const char* p;
    const char* t;
  };
  static constexpr Extra EXTRA[] = {{"twitch", "cheer", "twitch", "bits"},
                                    {"twitch", "raid", "twitch", "raid"},
                                    {"youtube", "superchat", "youtube", "superchat"},
                                    {"youtube", "supersticker", "youtube", "superchat"},
                                    {"kick", "kicksgifted", "kick", "gorjeta"}};
  const std::string fonte = texto_minusculo(exato(*ev, "source"));
  const std::string tipo_ev = texto_minusculo(exato(*ev, "type"));
  const Extra* linha = nullptr;
  for (const auto& x : EXTRA)
    if (fonte == x.fonte && tipo_ev == x.tipo) linha = &x;
  if (!linha) return std::nullopt;

  const json* m_v = chave(d, "message");
  const json& m = mapa_ou_vazio(m_v);
  const json* u_v = chave(d, "user");
  if (!u_v || !u_v->is_object()) u_v = chave(d, "sender");
  const json& u = mapa_ou_vazio(u_v);
  const bool anonimo = e_verdadeiro(chave(d, "isAnonymous"));
  std::string nome;
  if (!anonimo) {
    nome = nome_sb(&u);
    if (nome.empty())
      nome = txt(ou(g(d, {"displayName", "userName", "user_name", "username"}), g(m, {"displayName", "username"})),
                 MAX_NOME);
  }
  json c = json::object();
  c["n"] = nome;
  c["av"] = foto_sb(&u);
  c["teste"] = e_verdadeiro(chave(d, "isTest"));
  c["x"] = mensagem(d);
  const std::string_view t = linha->t;
  if (t == "bits") {
    const std::int64_t q = limite(ou(g(d, {"bits", "amount"}), g(m, {"bits"})));
    c["qtd"] = q;
    c["valor"] = q ? std::to_string(q) + " bits" : "";
    return novo(linha->p, "bits", c);
  }
  if (t == "raid") {
    std::string raider = nome_sb(g(d, {"from", "fromBroadcaster", "from_broadcaster"}));
    if (raider.empty())
      raider = txt(g(d, {"from_broadcaster_user_name", "fromBroadcasterUserName", "from_broadcaster_user_login",
                         "displayName", "userName"}),
                   MAX_NOME);
    c["n"] = raider.empty() ? nome : raider;
    c["x"] = "";
    c["qtd"] = limite(g(d, {"viewers", "viewerCount", "viewer_count"}));
    return novo(linha->p, "raid", c);
  }
  if (t == "superchat") {
    const json* valor = g(d, {"amount", "amountDisplay", "displayAmount"});
    c["valor"] = definido(valor) ? *valor : json("");
    c["item"] = tipo_ev == "supersticker" ? "sticker" : "";
    return novo(linha->p, "superchat", c);
  }
  const json& presente = mapa_ou_vazio(chave(d, "gift"));
  const std::int64_t q = limite(ou(g(d, {"amount", "kicks", "quantity", "count"}), g(presente, {"amount", "kicks"})));
  c["qtd"] = q;
  c["valor"] = q ? std::to_string(q) + " Kicks" : "";
  const json* item = g(presente, {"name"});
  c["item"] = definido(item) ? *item : json("");
  return novo(linha->p, "gorjeta", c);
}

std::optional<json> de_plataforma(const json& item) {
  if (!item.is_object()) return std::nullopt;
  const json* tipo = exato(item, "tipo");
  const json* p = exato(item, "p");
  if (!tipo || !tipo->is_string() || !p || !p->is_string()) return std::nullopt;
  const std::string& t = tipo->get_ref<const std::string&>();
  const std::string& pl = p->get_ref<const std::string&>();
  if ((t != "seguir" && t != "sub") || (pl != "youtube" && pl != "twitch" && pl != "kick")) return std::nullopt;
  auto valor = [&](const char* k, json padrao) {
    const json* v = exato(item, k);
    return definido(v) ? *v : padrao;
  };
  json c = json::object();
  c["n"] = definido(exato(item, "anon")) ? json("") : valor("n", "");
  c["sub"] = valor("sub", "novo");
  c["qtd"] = valor("qtd", 0);
  c["meses"] = valor("meses", 0);
  c["tier"] = valor("tier", "");
  c["para"] = valor("para", "");
  const json* id = exato(item, "id");
  c["k"] = definido(id) ? "ep-" + (id->is_string() ? id->get<std::string>() : nucleo::str_python(*id)) : "";
  c["teste"] = e_verdadeiro(exato(item, "teste"));
  return novo(pl, t, c);
}

}  // namespace programa::eventos_chat
