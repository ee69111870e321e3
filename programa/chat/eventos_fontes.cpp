#include "programa/chat/eventos_fontes.hpp"

#include <algorithm>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/chat/chat_fontes.hpp"

namespace programa::eventos_fontes {

using chat_fontes::chave;
using chat_fontes::definido;
using chat_fontes::e_verdadeiro;
using chat_fontes::exato;
using chat_fontes::mapa_ou_vazio;
using chat_fontes::texto_minusculo;
using chat_fontes::g;
using chat_fontes::txt;

namespace {

struct Linha {
  const char* fonte;
  const char* tipo_ev;
  const char* p;
  const char* tipo;
  const char* sub;
};
constexpr Linha MAPA[] = {
    {"twitch", "follow", "twitch", "seguir", "novo"},
    {"twitch", "sub", "twitch", "sub", "novo"},
    {"twitch", "resub", "twitch", "sub", "renovou"},
    {"twitch", "giftsub", "twitch", "sub", "presenteou"},
    {"twitch", "giftbomb", "twitch", "sub", "presenteou"},
    {"youtube", "newsubscriber", "youtube", "seguir", "novo"},
    {"youtube", "newsponsor", "youtube", "sub", "novo"},
    {"youtube", "membermilestone", "youtube", "sub", "renovou"},
    {"youtube", "membershipgift", "youtube", "sub", "presenteou"},
    {"kick", "follow", "kick", "seguir", "novo"},
    {"kick", "subscription", "kick", "sub", "novo"},
    {"kick", "resubscription", "kick", "sub", "renovou"},
    {"kick", "giftsubscription", "kick", "sub", "presenteou"},
    {"kick", "massgiftsubscription", "kick", "sub", "presenteou"},
};

struct LinhaEspectadores {
  const char* fonte;
  const char* tipo_ev;
  const char* p;
  const char* membro;
};
constexpr LinhaEspectadores ESPECTADORES[] = {
    {"twitch", "viewercountupdate", "twitch", "viewerCount"},
    {"kick", "viewercountupdate", "kick", "viewerCount"},
    {"youtube", "statisticsupdated", "youtube", "concurrentViewers"},
};

// The event frame's (source, type) in lower case, with its data map; nothing when the frame is
// not an event frame.
struct Quadro {
  std::string fonte, tipo;
  const json* d;
};
std::optional<Quadro> quadro(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const json* ev = exato(j, "event");
  const json* d = exato(j, "data");
  if (!ev || !ev->is_object() || !d || !d->is_object()) return std::nullopt;
  return Quadro{texto_minusculo(exato(*ev, "source")), texto_minusculo(exato(*ev, "type")), d};
}

}  // namespace

const std::vector<std::pair<std::string, std::vector<std::string>>>& ASSINATURAS_EVENTOS() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> a = {
      {"Twitch", {"Follow", "Sub", "ReSub", "GiftSub", "GiftBomb", "ViewerCountUpdate"}},
      {"YouTube", {"NewSubscriber", "NewSponsor", "MemberMileStone", "MembershipGift", "StatisticsUpdated"}},
      {"Kick", {"Follow", "Subscription", "Resubscription", "GiftSubscription", "MassGiftSubscription",
                "ViewerCountUpdate"}},
  };
  return a;
}

std::string nome(const json* u) {
  if (!u) return "";
  if (u->is_string()) return txt(u, MAX_NOME);
  if (!u->is_object()) return "";
  const json* v = g(*u, {"name", "displayName", "display_name", "userName", "user_name"});
  if (!v) v = g(*u, {"login", "userLogin", "user_login"});
  return txt(v, MAX_NOME);
}

std::string quem(const json& d, std::initializer_list<std::string_view> campos) {
  for (auto c : campos)
    if (std::string n = nome(chave(d, c)); !n.empty()) return n;
  for (const char* c : {"user_name", "userName", "username", "displayName", "user_login", "userLogin"})
    if (std::string n = txt(chave(d, c), MAX_NOME); !n.empty()) return n;
  return "";
}

std::string tier(const json& d) {
  if (e_verdadeiro(chave(d, "isPrime"))) return "Prime";
  const std::string bruto = txt(g(d, {"subTier", "tier", "levelName", "level"}), 24);
  std::string chave_nivel;
  for (char32_t c : nucleo::decodificar(nucleo::minusculas(bruto)))
    if (!nucleo::eh_espaco(c)) nucleo::anexar_utf8(chave_nivel, c);
  static constexpr std::pair<std::string_view, std::string_view> NIVEIS[] = {
      {"1000", "Tier 1"}, {"2000", "Tier 2"}, {"3000", "Tier 3"},
      {"tier1", "Tier 1"}, {"tier2", "Tier 2"}, {"tier3", "Tier 3"}};
  for (const auto& [k, v] : NIVEIS)
    if (chave_nivel == k) return std::string(v);
  return bruto;
}

std::int64_t limite(const json* v, std::int64_t padrao) {
  const auto n = chat_fontes::inteiro(v);
  if (!n || *n < 0) return padrao;
  return std::min(*n, MAX_QTD);
}

std::optional<json> normalizar_evento(const json& j) {
  const auto q = quadro(j);
  if (!q) return std::nullopt;
  const Linha* linha = nullptr;
  for (const auto& l : MAPA)
    if (q->fonte == l.fonte && q->tipo == l.tipo_ev) linha = &l;
  if (!linha) return std::nullopt;
  const json& d = *q->d;
  const std::string_view tipo = linha->tipo, sub = linha->sub;
  const bool teste = e_verdadeiro(chave(d, "isTest"));
  std::string n = tipo == "seguir" ? quem(d, {"user", "targetUser", "follower"}) : quem(d, {"user"});
  const bool anonimo = e_verdadeiro(chave(d, "isAnonymous")) || e_verdadeiro(chave(d, "gifterIsAnonymous"));
  if (anonimo) n.clear();
  std::int64_t meses = 0, qtd = 0;
  std::string para;
  bool resumo = false;
  if (sub == "renovou") meses = limite(g(d, {"cumulativeMonths", "months", "duration", "durationMonths"}), 0);
  if (sub == "presenteou") {
    if (q->tipo == "giftbomb") {
      qtd = limite(g(d, {"total", "count"}), 1);
      resumo = true;
    } else if (q->tipo == "membershipgift") {
      qtd = limite(g(d, {"count"}), 1);
      resumo = true;
    } else if (q->tipo == "massgiftsubscription") {
      const json* r = chave(d, "recipients");
      qtd = r && r->is_array() ? static_cast<std::int64_t>(r->size()) : 1;
      resumo = true;
    } else {
      if (e_verdadeiro(chave(d, "fromCommunitySubGift"))) return std::nullopt;
      qtd = 1;
      para = nome(chave(d, "recipient"));
    }
    qtd = std::clamp<std::int64_t>(qtd, 1, MAX_QTD);
  }
  if (tipo == "seguir" && n.empty() && !anonimo) return std::nullopt;
  json e = json::object();
  e["p"] = linha->p;
  e["tipo"] = linha->tipo;
  e["sub"] = linha->sub;
  e["n"] = n;
  e["anon"] = anonimo || n.empty();
  e["tier"] = tipo == "sub" ? tier(d) : "";
  e["meses"] = meses;
  e["qtd"] = qtd;
  e["para"] = para;
  e["resumo"] = resumo;
  e["teste"] = teste;
  return e;
}

std::optional<std::pair<std::string, std::int64_t>> normalizar_espectadores(const json& j) {
  const auto q = quadro(j);
  if (!q) return std::nullopt;
  for (const auto& l : ESPECTADORES) {
    if (q->fonte != l.fonte || q->tipo != l.tipo_ev) continue;
    if (e_verdadeiro(chave(*q->d, "isTest"))) return std::nullopt;
    const auto n = chat_fontes::inteiro(chave(*q->d, l.membro));
    if (!n || *n < 0) return std::nullopt;
    return std::make_pair(std::string(l.p), std::min(*n, MAX_ESPECTADORES));
  }
  return std::nullopt;
}

}  // namespace programa::eventos_fontes
