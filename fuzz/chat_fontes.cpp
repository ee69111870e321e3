// Any JSON value into every chat normaliser, event converter and the floating-chat settings: no
// throw, and whatever comes out has exactly its keys, in order, within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/chat/chat_fontes.hpp"
#include "programa/chat/eventos_chat.hpp"
#include "programa/chat/eventos_fontes.hpp"
#include "programa/chat/flutuante_cfg.hpp"

namespace cf = programa::chat_fontes;
namespace ec = programa::eventos_chat;
namespace ef = programa::eventos_fontes;
namespace fc = programa::flutuante_cfg;
using nucleo::json;

namespace {

void exigir(bool ok) {
  if (!ok) std::abort();
}

void chaves(const json& j, std::initializer_list<const char*> esperadas) {
  exigir(j.is_object() && j.size() == esperadas.size());
  auto it = j.begin();
  for (const char* k : esperadas) exigir((it++).key() == k);
}

std::size_t tam(const json& v) { return nucleo::tamanho(v.get<std::string>()); }

bool url_ok(const json& v) {
  const std::string s = v.get<std::string>();
  return s.empty() || (s.rfind("https://", 0) == 0 && nucleo::tamanho(s) <= 1208);
}

void conferir_mensagem(const std::optional<json>& m) {
  if (!m) return;
  chaves(*m, {"p", "u", "n", "x", "c", "av", "b", "ps", "teste", "prim"});
  exigir(cf::plataforma_valida((*m)["p"].get<std::string>()));
  exigir(tam((*m)["u"]) <= 60 && tam((*m)["n"]) >= 1 && tam((*m)["n"]) <= 60);
  exigir(tam((*m)["x"]) <= cf::MAX_TEXTO && url_ok((*m)["av"]));
  const std::string c = (*m)["c"];
  exigir(c.empty() || c.size() == 7);
  exigir((*m)["ps"].size() <= cf::MAX_PARTES);
  exigir(!(*m)["x"].get<std::string>().empty() || !(*m)["ps"].empty());
  for (const auto& p : (*m)["ps"]) {
    if (p["t"] == "e") {
      chaves(p, {"t", "v", "u"});
      exigir(!p["u"].get<std::string>().empty() && url_ok(p["u"]));
    } else {
      chaves(p, {"t", "v"});
      exigir(tam(p["v"]) <= cf::MAX_TEXTO);
    }
  }
}

void conferir_evento(const std::optional<json>& e) {
  if (!e) return;
  chaves(*e, {"p", "tipo", "n", "av", "qtd", "moedas", "valor", "item", "img", "x", "sub", "meses", "tier",
              "para", "k", "teste"});
  exigir(ec::valido(*e));
  for (const char* k : {"qtd", "moedas", "meses"})
    exigir((*e)[k].get<std::int64_t>() >= 0 && (*e)[k].get<std::int64_t>() <= ec::MAX_QTD);
  exigir(tam((*e)["n"]) <= 40 && tam((*e)["x"]) <= ec::MAX_MSG && tam((*e)["k"]) <= 120);
  exigir(url_ok((*e)["av"]) && url_ok((*e)["img"]));
}

void conferir_plataforma(const std::optional<json>& e) {
  if (!e) return;
  chaves(*e, {"p", "tipo", "sub", "n", "anon", "tier", "meses", "qtd", "para", "resumo", "teste"});
  exigir(tam((*e)["n"]) <= 40 && tam((*e)["tier"]) <= 24 && tam((*e)["para"]) <= 40);
  exigir((*e)["qtd"].get<std::int64_t>() <= ef::MAX_QTD && (*e)["meses"].get<std::int64_t>() <= ef::MAX_QTD);
  conferir_evento(ec::de_plataforma(*e));
}

void tudo(const json& q) {
  conferir_mensagem(cf::normalizar_streamerbot(q));
  conferir_mensagem(cf::normalizar_tikfinity(q));
  conferir_evento(ec::de_tikfinity(q));
  conferir_evento(ec::de_streamerbot_extra(q));
  conferir_evento(ec::de_plataforma(q));
  conferir_plataforma(ef::normalizar_evento(q));
  if (const auto v = ef::normalizar_espectadores(q))
    exigir(v->second >= 0 && v->second <= ef::MAX_ESPECTADORES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  json v;
  try {
    v = nucleo::ler_json_limitado(std::string_view(reinterpret_cast<const char*>(dados), n));
  } catch (const nucleo::ErroJson&) {
    return 0;
  }
  tudo(v);
  // The same value as the data of every event the readers know, so the deep paths are reached.
  static const std::vector<std::pair<std::string, std::string>> fontes = [] {
    std::vector<std::pair<std::string, std::string>> r = {
        {"Twitch", "ChatMessage"}, {"YouTube", "Message"}, {"Kick", "ChatMessage"}};
    for (const auto& [f, tipos] : ef::ASSINATURAS_EVENTOS())
      for (const auto& t : tipos) r.emplace_back(f, t);
    for (const auto& [f, tipos] : ec::ASSINATURAS_EXTRA())
      for (const auto& t : tipos) r.emplace_back(f, t);
    return r;
  }();
  for (const auto& [f, t] : fontes) tudo(json{{"event", {{"source", f}, {"type", t}}}, {"data", v}});
  for (const char* e : {"chat", "gift", "follow", "share", "member", "like", "subscribe"})
    tudo(json{{"event", e}, {"data", v}});

  const json padrao = fc::PADRAO();
  for (const json& cfg : {fc::limpar_config(v), fc::limpar_config(v, v), fc::limpar_config(v, padrao)}) {
    exigir(cfg.size() == padrao.size());
    auto a = cfg.begin();
    for (auto b = padrao.begin(); b != padrao.end(); ++a, ++b) exigir(a.key() == b.key());
    exigir(cfg["tema"].size() == 12 && cfg["mostrar"].size() == 10);
    const int p = fc::porcento_da_janela(cfg);
    exigir(p >= 30 && p <= 100);
  }
  return 0;
}
