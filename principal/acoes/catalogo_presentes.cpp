// The gift catalog: cache file, translation table, download and merge, learning, snapshot.
#include "principal/acoes/catalogo_presentes.hpp"

#include <algorithm>
#include <cmath>

#include "principal/diario/diario.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/blocos/normalizar.hpp"

namespace principal {

using J = nlohmann::ordered_json;

namespace {

const char* const ARQUIVO = "catalogo_presentes.json";
// The cache file: one compact line, non-ASCII written as itself.
const nucleo::EstiloJson ESTILO_CACHE{-1, ",", ":", false, false, true};
const char* const CAMINHO_LISTA = "/webcast/gift/list/";
const char* const CHAVE_HOST = "presentes_tiktok_host";

// The same headers for every language, as a browser on Windows sends them.
const std::vector<std::pair<std::string, std::string>> CABECALHOS = {
    {"User-Agent",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/130.0 Safari/537.36"},
    {"Accept", "application/json, text/plain, */*"},
    {"Accept-Language", "pt-BR,pt;q=0.9,en;q=0.8"},
};

// A name field as text: missing or null is empty.
std::string texto_de_valor_ou_vazio(const J& v) { return v.is_null() ? std::string() : texto_de_valor(v); }

std::string chave_de(const J& id) {
  if (id.is_number_integer()) return id.dump();
  return texto_de_valor(id);
}

void falha_diario(const std::string& texto_linha) { diario("PRESENTES", texto_linha, true, false); }

// Coins for ordering: a number, or 0 for a missing or empty value.
double moedas_para_ordem(const J& m) {
  if (m.is_number()) return m.get<double>();
  if (!nucleo::verdadeiro(m)) return 0.0;
  throw std::runtime_error("moedas que n\xC3\xA3o d\xC3\xA1 para comparar: " + m.dump());
}

// A record with its two sort keys: coins, then a name.
struct LinhaOrdenada {
  double moedas;
  std::string nome;
  const ItemPresente* r;
};

J entradas_ordenadas(std::vector<LinhaOrdenada> linhas);

J entrada_de(const ItemPresente& r) {
  return J::array({r.id, r.pt, r.en, r.es, r.m, r.i});
}

// The file's and the panel's entries: by coins, then by name; equal keys keep the table's order.
J entradas_ordenadas(std::vector<LinhaOrdenada> linhas) {
  std::stable_sort(linhas.begin(), linhas.end(), [](const LinhaOrdenada& a, const LinhaOrdenada& b) {
    if (a.moedas != b.moedas) return a.moedas < b.moedas;
    return a.nome < b.nome;  // UTF-8 byte order is code-point order
  });
  J r = J::array();
  for (const auto& l : linhas) r.push_back(entrada_de(*l.r));
  return r;
}

std::shared_ptr<const Traducao> montar_traducao(const TabelaPresentes& itens) {
  auto t = std::make_shared<Traducao>();
  for (const auto& [_, r] : itens) {
    std::string pt = texto_de_valor_ou_vazio(r.pt);
    if (pt.empty()) continue;
    for (const J* nome : {&r.en, &r.es, &r.pt}) {
      std::string n = principal::norm(texto_de_valor_ou_vazio(*nome));
      if (!n.empty()) t->emplace(n, pt);
    }
  }
  return t;
}

}  // namespace

// ---- the table ----

const ItemPresente* TabelaPresentes::achar(const std::string& chave) const {
  auto it = indice_.find(chave);
  return it == indice_.end() ? nullptr : &itens_[it->second].second;
}

ItemPresente* TabelaPresentes::achar(const std::string& chave) {
  auto it = indice_.find(chave);
  return it == indice_.end() ? nullptr : &itens_[it->second].second;
}

void TabelaPresentes::definir(const std::string& chave, ItemPresente item) {
  if (auto* r = achar(chave)) {
    *r = std::move(item);
    return;
  }
  indice_.emplace(chave, itens_.size());
  itens_.emplace_back(chave, std::move(item));
}

// ---- constants ----

std::string CAT_URL(const J& cfg) {
  std::string host = HOST_PADRAO_LISTA;
  if (cfg.is_object() && cfg.contains(CHAVE_HOST) && cfg[CHAVE_HOST].is_string() &&
      !nucleo::strip(cfg[CHAVE_HOST].get<std::string>()).empty())
    host = nucleo::strip(cfg[CHAVE_HOST].get<std::string>());
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + CAMINHO_LISTA;
}

const std::vector<std::pair<std::string, std::string>>& CAT_IDIOMAS() {
  static const std::vector<std::pair<std::string, std::string>> idiomas = {
      {"pt", "webcast_language=pt-BR&app_language=pt-BR&language=pt"},
      {"en", "webcast_language=en&app_language=en&language=en"},
      {"es", "webcast_language=es&app_language=es&language=es"},
  };
  return idiomas;
}

// ---- the catalog ----

Catalogo::Catalogo(std::filesystem::path pasta_dados, Relogio agora)
    : foto_(std::make_shared<FotoCatalogo>()), pasta_(std::move(pasta_dados)), agora_(std::move(agora)) {}

void Catalogo::usar_pasta_dados(const std::filesystem::path& pasta) {
  std::lock_guard<std::mutex> g(escrita_);
  pasta_ = pasta;
}

std::filesystem::path Catalogo::caminho() const { return pasta_ / ARQUIVO; }

std::shared_ptr<const FotoCatalogo> Catalogo::foto() const {
  std::lock_guard<std::mutex> g(leitura_);
  return foto_;
}

double Catalogo::agora() const {
  if (agora_) return agora_();
  return nucleo::relogio().parede();
}

void Catalogo::publicar(const std::function<void(FotoCatalogo&)>& mudar) {
  std::lock_guard<std::mutex> g(escrita_);
  auto nova = std::make_shared<FotoCatalogo>(*foto());
  mudar(*nova);
  std::lock_guard<std::mutex> l(leitura_);
  foto_ = std::move(nova);
}

void Catalogo::definir_estado(const std::string& estado, std::optional<std::string> msg) {
  publicar([&](FotoCatalogo& f) {
    f.estado = estado;
    if (msg) f.msg = *msg;
  });
}

void Catalogo::tentativa_acabou(bool ok) {
  publicar([&](FotoCatalogo& f) {
    ++f.tentativas;
    f.ultima_ok = ok;
  });
}

void Catalogo::catalogo_reconstruir() {
  publicar([](FotoCatalogo& f) { f.trad = montar_traducao(*f.itens); });
}

void Catalogo::catalogo_carregar() {
  auto arquivo = caminho();
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec) && !ec) return;
  try {
    std::string bruto = nucleo::ler_bytes(arquivo);
    if (bruto.rfind("\xEF\xBB\xBF", 0) == 0) throw std::runtime_error("come\xC3\xA7" "a com BOM");
    if (!nucleo::utf8_valido(bruto)) throw std::runtime_error("o texto n\xC3\xA3o \xC3\xA9 UTF-8");
    J doc = nucleo::ler_json_limitado(bruto);
    if (!doc.is_object()) throw std::runtime_error("o arquivo n\xC3\xA3o \xC3\xA9 um objeto JSON");
    double t = 0.0;
    if (doc.contains("t") && nucleo::verdadeiro(doc["t"])) {
      if (!doc["t"].is_number()) throw std::runtime_error("t n\xC3\xA3o \xC3\xA9 um n\xC3\xBAmero");
      t = doc["t"].get<double>();
    }
    auto itens = std::make_shared<TabelaPresentes>();
    if (doc.contains("itens") && doc["itens"].is_array()) {
      for (const auto& e : doc["itens"]) {
        if (!e.is_array() || e.size() < 6) continue;
        itens->definir(chave_de(e[0]), ItemPresente{e[0], e[1], e[2], e[3], e[4], e[5]});
      }
    }
    publicar([&](FotoCatalogo& foto) {
      // Gifts learned live and not yet in the file would be lost by a reload; keep them.
      if (foto.sujo) {
        for (const auto& [chave, r] : *foto.itens)
          if (!itens->achar(chave)) itens->definir(chave, r);
      }
      foto.estado = itens->vazia() ? "vazio" : "ok";
      foto.t = t;
      foto.itens = itens;
      foto.versao_itens++;
      foto.trad = montar_traducao(*itens);
    });
  } catch (const std::exception& e) {
    falha_diario(std::string("cat\xC3\xA1logo de presentes: n\xC3\xA3o consegui ler o arquivo (") +
                 e.what() + ")");
  }
}

void Catalogo::catalogo_salvar() {
  auto foto_salva = foto();
  try {
    std::vector<LinhaOrdenada> linhas;
    for (const auto& [_, r] : *foto_salva->itens) {
      if (r.id.is_null()) throw std::runtime_error("registro sem id");
      std::string en = texto_de_valor_ou_vazio(r.en);
      linhas.push_back({moedas_para_ordem(r.m), en.empty() ? texto_de_valor_ou_vazio(r.pt) : en, &r});
    }
    J doc = J::object();
    doc["t"] = foto_salva->t;
    doc["itens"] = entradas_ordenadas(std::move(linhas));
    nucleo::escrever_atomico(caminho(), nucleo::dumps(doc, ESTILO_CACHE), {.modo_texto = false});
  } catch (const std::exception& e) {
    falha_diario(std::string("cat\xC3\xA1logo de presentes: n\xC3\xA3o consegui gravar (") + e.what() + ")");
    return;
  }
  // A gift learned while the file was written is not in it: it stays dirty.
  publicar([&](FotoCatalogo& f) {
    if (f.versao_itens == foto_salva->versao_itens) f.sujo = false;
  });
}

std::vector<J> Catalogo::_cat_baixar_idioma(const J& cfg, const std::string& consulta,
                                            const OpcoesDownload& op) const {
  PedidoLista pedido{CAT_URL(cfg) + "?aid=1988&device_platform=web_pc&" + consulta, CABECALHOS,
                     op.limite, op.max_bytes};
  if (!op.buscar) throw FalhaDownload("sem conex\xC3\xA3o", "nenhum cliente HTTP");
  std::string corpo = op.buscar(pedido);
  if (corpo.size() > op.max_bytes) throw FalhaDownload("resposta grande demais", "corpo acima do limite");
  J doc;
  try {
    nucleo::LimitesJson limites;
    limites.bytes = op.max_bytes;
    doc = nucleo::ler_json_limitado(nucleo::utf8_substituir(corpo), limites);
  } catch (const std::exception& e) {
    throw FalhaDownload("resposta n\xC3\xA3o \xC3\xA9 JSON", e.what());
  }
  J data = doc.is_object() && doc.contains("data") && nucleo::verdadeiro(doc["data"]) ? doc["data"] : J::object();
  J gifts = data.is_object() && data.contains("gifts") && nucleo::verdadeiro(data["gifts"]) ? data["gifts"] : J::array();
  if (!gifts.is_array()) throw FalhaDownload("resposta n\xC3\xA3o \xC3\xA9 JSON", "gifts n\xC3\xA3o \xC3\xA9 uma lista");
  if (gifts.empty()) throw FalhaDownload("lista vazia", "lista vazia");
  return std::vector<J>(gifts.begin(), gifts.end());
}

namespace {

// Merges one entry of a language's list into the copy; an entry that fails a step stops there.
void juntar_entrada(TabelaPresentes& tabela, const std::string& idioma, const J& e) {
  if (!e.is_object() || !e.contains("id")) return;
  auto id = nucleo::para_inteiro(e["id"]);
  if (!id) return;
  std::string nome = e.contains("name") ? nucleo::strip(texto_de_valor_ou_vazio(e["name"])) : std::string();
  if (nome.empty()) return;
  std::string chave = std::to_string(*id);
  ItemPresente* r = tabela.achar(chave);
  if (!r) {
    tabela.definir(chave, ItemPresente{*id, "", "", "", 0, ""});
    r = tabela.achar(chave);
  }
  (idioma == "pt" ? r->pt : idioma == "en" ? r->en : r->es) = nome;
  J dc = e.contains("diamond_count") ? e["diamond_count"] : J();
  if (nucleo::verdadeiro(dc)) {
    auto m = nucleo::para_inteiro(dc);
    if (!m) return;
    r->m = *m;
  } else if (!nucleo::verdadeiro(r->m)) {
    r->m = 0;
  }
  J icon = e.contains("icon") ? e["icon"] : J();
  if (!nucleo::verdadeiro(icon)) return;
  if (!icon.is_object())
    throw std::runtime_error("icon que n\xC3\xA3o \xC3\xA9 objeto no presente " + chave);
  J lista = icon.contains("url_list") ? icon["url_list"] : J();
  if (!lista.is_array() || lista.empty()) return;
  std::string candidato = texto_de_valor_ou_vazio(lista[0]);
  if (!candidato.empty() && !nucleo::verdadeiro(r->i)) r->i = candidato;
}

}  // namespace

std::pair<bool, std::string> Catalogo::catalogo_baixar(const J& cfg, const OpcoesDownload& op) {
  std::vector<std::pair<std::string, std::vector<J>>> chegaram;
  std::vector<std::string> notas;
  for (const auto& [idioma, consulta] : CAT_IDIOMAS()) {
    try {
      chegaram.emplace_back(idioma, _cat_baixar_idioma(cfg, consulta, op));
    } catch (const FalhaDownload& f) {
      notas.push_back(idioma + ": " + f.tipo);
    }
  }
  if (chegaram.empty()) {
    std::string t = "sem conex\xC3\xA3o com o TikTok (";
    for (std::size_t k = 0; k < notas.size(); ++k) t += (k ? ", " : "") + notas[k];
    return {false, t + ")"};
  }

  auto base = foto();
  auto nova = std::make_shared<TabelaPresentes>(*base->itens);
  for (const auto& [idioma, lista] : chegaram)
    for (const auto& e : lista) juntar_entrada(*nova, idioma, e);
  for (const auto& [chave, _] : nova->itens()) {
    ItemPresente* r = nova->achar(chave);
    std::string reserva = texto_de_valor_ou_vazio(r->en);
    if (reserva.empty()) reserva = texto_de_valor_ou_vazio(r->pt);
    if (reserva.empty()) reserva = texto_de_valor_ou_vazio(r->es);
    for (J* nome : {&r->pt, &r->en, &r->es})
      if (texto_de_valor_ou_vazio(*nome).empty()) *nome = reserva;
  }

  double quando = agora();
  std::size_t total = 0;
  publicar([&](FotoCatalogo& f) {
    // Gifts learned while the lists were coming in are kept.
    if (f.versao_itens != base->versao_itens) {
      for (const auto& [chave, r] : *f.itens)
        if (!nova->achar(chave)) nova->definir(chave, r);
    }
    f.itens = nova;
    f.versao_itens++;
    f.t = quando;
    f.estado = "ok";
    f.msg.clear();
    f.trad = montar_traducao(*nova);
    total = nova->tamanho();
  });
  catalogo_salvar();
  return {true, std::to_string(total) + " presentes"};
}

void Catalogo::catalogo_aprender(const J& gid, const J& nome, const J& moedas, const J& icone) {
  auto id = nucleo::para_inteiro(gid);
  // An event without an id (a simulated gift, a peer that left it out) reads as 0: never a gift.
  if (!id || *id <= 0) return;
  std::string n = nucleo::strip(texto_de_valor_ou_vazio(nome));
  if (n.empty()) return;
  std::int64_t m = 0;
  if (nucleo::verdadeiro(moedas)) {
    auto lido = nucleo::para_inteiro(moedas);
    if (!lido) throw std::invalid_argument("moedas ileg\xC3\xADveis: " + moedas.dump());
    m = *lido;
  }
  std::string chave = std::to_string(*id);
  if (foto()->itens->achar(chave)) return;
  publicar([&](FotoCatalogo& f) {
    if (f.itens->achar(chave)) return;
    auto itens = std::make_shared<TabelaPresentes>(*f.itens);
    itens->definir(chave, ItemPresente{*id, n, n, n, m, texto_de_valor_ou_vazio(icone)});
    f.itens = itens;
    f.versao_itens++;
    f.sujo = true;
    f.trad = montar_traducao(*itens);
  });
}

J Catalogo::catalogo_snapshot() const {
  auto f = foto();
  std::vector<LinhaOrdenada> linhas;
  for (const auto& [_, r] : *f->itens) {
    double m = r.m.is_number() ? r.m.get<double>() : 0.0;
    std::string pt = texto_de_valor_ou_vazio(r.pt);
    linhas.push_back({m, principal::norm(pt.empty() ? texto_de_valor_ou_vazio(r.en) : pt), &r});
  }
  J itens = entradas_ordenadas(std::move(linhas));
  return J{{"estado", f->estado}, {"msg", f->msg}, {"t", f->t}, {"tentativas", f->tentativas},
           {"ultima_ok", f->ultima_ok}, {"n", f->itens->tamanho()}, {"itens", std::move(itens)}};
}

Catalogo& CAT() {
  // Never destroyed: a download still running on the worker pool when the process ends keeps
  // using it.
  static Catalogo* catalogo = new Catalogo;
  return *catalogo;
}

}  // namespace principal
