#include "principal/livepix/doacoes_livepix.hpp"

#include <algorithm>
#include <cmath>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/cliente_livepix.hpp"

namespace principal::livepix {

std::string _lp_texto_seguro(std::string_view x, std::size_t n) {
  std::string t = nucleo::utf8_substituir(x);
  std::replace(t.begin(), t.end(), '\n', ' ');
  // The one cleaner of names on every road: a colour code goes with its letter, and what is not
  // printable goes; this text is then cut to its own length below.
  t = nucleo::nome_limpo(t, std::string::npos);
  std::string limpo;
  limpo.reserve(t.size());
  bool espaco = false;
  for (char32_t c : nucleo::decodificar(t)) {
    if (c == U'\\' || c == U'"' || c == U'`') continue;
    if (c == U' ') {
      espaco = true;
      continue;
    }
    if (espaco && !limpo.empty()) limpo.push_back(' ');
    espaco = false;
    nucleo::anexar_utf8(limpo, c);
  }
  return nucleo::cortar(limpo, n);
}

std::string _lp_texto_seguro(const JsonLP& x, std::size_t n) { return _lp_texto_seguro(lp_texto(x), n); }

std::pair<std::string, std::string> _lp_doador(const JsonLP& d) {
  if (d.is_object() && lp_verdadeiro(d.value("sinalizada", JsonLP()))) return {"Alguém", ""};
  // The name opens the announcement's text: like every viewer's name, it opens no data there.
  std::string nome = d.is_object() ? sem_abertura(_lp_texto_seguro(d.value("nome", JsonLP("")), 24)) : std::string();
  std::string msg = d.is_object() ? _lp_texto_seguro(d.value("msg", JsonLP("")), 200) : std::string();
  if (nome.empty()) nome = "Alguém";
  return {nome, msg};
}

double _lp_valor(const JsonLP& x) {
  std::optional<double> v;
  if (x.is_number() || x.is_boolean())
    v = nucleo::para_real(x);
  else if (x.is_string())
    v = nucleo::ler_real(x.get<std::string>());
  // An amount that is not a finite number cannot be shown or compared: it counts as unreadable.
  if (!v || !std::isfinite(*v)) return 0.0;
  return nucleo::arredondar(*v / 100.0, 2);
}

namespace {

// The first of the keys whose value is true, as text ("" when none).
std::string primeiro_texto(const JsonLP& item, std::initializer_list<const char*> chaves) {
  for (const char* k : chaves) {
    auto it = item.find(k);
    if (it != item.end() && lp_verdadeiro(*it)) return lp_texto(*it);
  }
  return {};
}

}  // namespace

JsonLP livepix_itens(const JsonLP& j, const std::string& fonte) {
  const JsonLP* base = &j;
  static const JsonLP nulo;
  if (j.is_object()) {
    auto it = j.find("data");
    base = it == j.end() ? &nulo : &*it;
  }
  JsonLP lista = JsonLP::array();
  const JsonLP* itens = base;
  if (base->is_object()) {
    auto a = base->find("items");
    auto b = base->find("results");
    if (a != base->end() && lp_verdadeiro(*a))
      itens = &*a;
    else if (b != base->end() && lp_verdadeiro(*b))
      itens = &*b;
    else
      itens = nullptr;
  }
  JsonLP so_um;
  if (!itens) {
    so_um = JsonLP::array({*base});
    itens = &so_um;
  }
  if (!itens->is_array()) return lista;
  for (const auto& item : *itens) {
    if (!item.is_object()) continue;
    std::string id = primeiro_texto(item, {"id", "reference", "proof"});
    if (id.empty()) continue;
    JsonLP d = JsonLP::object();
    d["id"] = fonte + ":" + id;
    d["fonte"] = fonte;
    d["valor"] = _lp_valor(item.value("amount", JsonLP()));
    d["nome"] = _lp_texto_seguro(primeiro_texto(item, {"username", "name", "nickname"}), 24);
    d["msg"] = _lp_texto_seguro(primeiro_texto(item, {"message"}), 200);
    d["criado"] = primeiro_texto(item, {"createdAt"});
    std::string moeda = primeiro_texto(item, {"currency"});
    d["moeda"] = moeda.empty() ? "BRL" : moeda;
    d["sinalizada"] = lp_verdadeiro(item.value("flagged", JsonLP()));
    lista.push_back(std::move(d));
  }
  return lista;
}

JsonLP livepix_buscar(const JsonLP& lp) {
  const std::string token = livepix_token(lp);
  std::string base = lp_texto(lp.value("url_api", JsonLP()));
  while (!base.empty() && base.back() == '/') base.pop_back();
  JsonLP todos = JsonLP::array();
  std::vector<std::string> notas;
  for (const auto& [fonte, caminho] : {std::pair<std::string, std::string>{"m", "/v2/messages"}, {"p", "/v2/payments"}}) {
    auto [status, j] = _lp_http("GET", base + caminho + "?page=1&limit=20", token);
    if (status == 401) {
      LP().d.mudar([](DadosLivePix& d) { d.token.reset(); });
      throw LivePixErro("o LivePix recusou o token (vai tentar entrar de novo)");
    }
    if (status == 429) throw LivePixErro("o LivePix pediu para ir mais devagar (429); vou esperar um pouco");
    if (status == 200) {
      for (auto& d : livepix_itens(j, fonte)) todos.push_back(std::move(d));
    } else {
      notas.push_back(caminho + ": HTTP " + std::to_string(status));
    }
  }
  if (todos.empty() && notas.size() == 2) {
    const bool permissao = std::all_of(notas.begin(), notas.end(),
                                       [](const std::string& n) { return n.find(": HTTP 403") != std::string::npos; });
    if (permissao)
      throw LivePixErro(
          "o LivePix não deixou ler as doações (falta permissão). No site do LivePix, na sua aplicação "
          "(Configurações > API), marque as permissões de ler mensagens e pagamentos e conecte de novo.");
    throw LivePixErro("não consegui ler as doações (" + notas[0] + "; " + notas[1] + ")");
  }
  return todos;
}

namespace {

std::string criado_de(const JsonLP& d) { return lp_texto(d.value("criado", JsonLP(""))); }
double valor_de(const JsonLP& d) { return nucleo::real_ou(d.value("valor", JsonLP(0.0)), 0.0); }
std::string fonte_de(const JsonLP& d) { return lp_texto(d.value("fonte", JsonLP(""))); }

}  // namespace

JsonLP _lp_parear(const JsonLP& novos) {
  // On the monotonic clock: a change of the computer's time neither drops a new donation as the
  // pair of an old one nor lets one donation's message and payment through twice.
  const double agora = nucleo::relogio().monotonico();
  auto& recentes = LP().recentes;
  recentes.erase(std::remove_if(recentes.begin(), recentes.end(),
                                [agora](const RecenteLivePix& r) { return agora - r.t >= 180.0; }),
                 recentes.end());
  std::vector<JsonLP> ordem;
  if (novos.is_array())
    for (const auto& d : novos)
      if (d.is_object()) ordem.push_back(d);
  std::stable_sort(ordem.begin(), ordem.end(), [](const JsonLP& a, const JsonLP& b) {
    const bool ma = fonte_de(a) == "m", mb = fonte_de(b) == "m";
    if (ma != mb) return ma;
    return criado_de(a) < criado_de(b);
  });
  std::vector<JsonLP> mantidos;
  for (auto& d : ordem) {
    const double v = valor_de(d);
    const std::string f = fonte_de(d);
    auto par = std::find_if(recentes.begin(), recentes.end(), [&](const RecenteLivePix& r) {
      return !r.par && r.fonte != f && std::fabs(r.valor - v) < 0.005;
    });
    if (par != recentes.end()) {
      par->par = true;
      lp_log_file("LivePix: " + nucleo::de_fora(lp_texto(d.value("id", JsonLP("")))) + " de " + _brl(v) +
                  " é a mesma doação já tratada (mensagem + pagamento)");
      continue;
    }
    recentes.push_back({v, agora, f, false});
    mantidos.push_back(std::move(d));
  }
  std::stable_sort(mantidos.begin(), mantidos.end(),
                   [](const JsonLP& a, const JsonLP& b) { return criado_de(a) < criado_de(b); });
  JsonLP r = JsonLP::array();
  for (auto& d : mantidos) r.push_back(std::move(d));
  return r;
}

}  // namespace principal::livepix
