// The queue of cleaned error reports in the data folder: one entry per signature, the context of
// the moment taken only the first time, repeats counted, batches handed to the central service.
#include <algorithm>
#include <stdexcept>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/relatorios/relatos.hpp"
#include "programa/relatorios/valores.hpp"

namespace programa::relatos {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t N_MAXIMO = 99999;
constexpr double SEGUNDOS_ENTRE_GRAVACOES = 5.0;
constexpr std::size_t CAIXA_MAXIMA = 20000;
// Longer texts are cut before they are cleaned (their cleaned form is cut far shorter anyway), so
// no single report makes the patterns walk megabytes.
constexpr std::size_t ANTES_DE_LIMPAR = 200000;
constexpr std::size_t RELATO_MAXIMO = 2000;
constexpr std::uintmax_t LIMITE_ARQUIVO_FILA = 32u << 20;

bool assinatura_valida(const std::string& s) {
  return s.size() == 16 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool na_lista(const std::vector<std::string>& l, std::string_view v) { return std::find(l.begin(), l.end(), v) != l.end(); }

const Json& campo_do_item(const Json& o, const char* k) {
  static const Json nada;
  auto it = o.find(k);
  return it == o.end() ? nada : *it;
}

}  // namespace

// The queue's lock, held by this thread: a call that comes back on it (from the context function)
// is told apart instead of waiting on itself.
class Relatos::Dentro {
 public:
  explicit Dentro(const Relatos& r) : r_(r), g_(r.trava_) { r_.dono_.store(std::this_thread::get_id()); }
  ~Dentro() { r_.dono_.store(std::thread::id()); }
  Dentro(const Dentro&) = delete;
  Dentro& operator=(const Dentro&) = delete;

 private:
  const Relatos& r_;
  std::lock_guard<std::mutex> g_;
};

Json para_json(const Registro& r) {
  return Json{{"ass", r.ass}, {"cat", r.cat}, {"tag", r.tag}, {"resumo", r.resumo},
              {"detalhe", r.detalhe}, {"n", r.n}, {"g", r.g}};
}

Relatos::Relatos(const fs::path& pasta, Ligado ligado, Contexto contexto)
    : pasta_(pasta),
      arq_(pasta.empty() ? fs::path() : pasta / ARQUIVO_PENDENTES),
      ligado_(ligado ? std::move(ligado) : Ligado([] { return true; })),
      contexto_(std::move(contexto)) {
  carregar();
}

bool Relatos::reentrando() const { return dono_.load() == std::this_thread::get_id(); }

void Relatos::usar_contexto(Contexto contexto) {
  if (reentrando()) return;
  Dentro d(*this);
  contexto_ = std::move(contexto);
}

bool Relatos::ligado() const {
  try {
    return ligado_();
  } catch (...) {
    return false;
  }
}

Json Relatos::ctx() {
  if (!contexto_) return Json::object();
  try {
    Json r = contexto_();
    return r.is_object() ? r : Json::object();
  } catch (...) {
    return Json::object();
  }
}

bool Relatos::guardar(const std::string& cat, const std::string& ass, std::string_view tag, std::string_view resumo,
                      std::string_view detalhe) {
  if (!ligado() || reentrando()) return false;
  Dentro d(*this);
  const double agora = nucleo::relogio().monotonico();
  auto it = std::find_if(p_.begin(), p_.end(), [&](const Registro& r) { return r.ass == ass; });
  if (it != p_.end()) {
    it->n = std::min(N_MAXIMO, it->n + 1);
    if (agora - t_grav_ < SEGUNDOS_ENTRE_GRAVACOES) return true;
    gravar();
    return true;
  }
  if (p_.size() >= MAX_PENDENTES) return false;
  const Json c = ctx();
  if (na_lista(SO_NA_LIVE, tag) && !nucleo::verdadeiro(c.value("ao_vivo", Json(false)))) return false;
  Registro r;
  r.ass = ass;
  r.cat = cat;
  r.tag = nucleo::cortar(tag, 24);
  r.resumo = nucleo::cortar(resumo, 200);
  r.detalhe = nucleo::cortar(std::string(detalhe) + _ctx_em_texto(c), MAX_DETALHE);
  r.n = 1;
  r.g = gravidade(tag, cat, c);
  p_.push_back(std::move(r));
  gravar();
  return true;
}

bool Relatos::registrar(std::string_view tag, std::string_view texto) {
  if (!na_lista(PERMITIDAS, tag)) return false;
  try {
    const Resumido r = resumir(tag, texto);
    return guardar(r.cat, r.assinatura, tag, r.resumo, r.detalhe);
  } catch (...) {
    return false;
  }
}

bool Relatos::registrar_crash_minecraft(const std::optional<std::string>& desc, const std::vector<std::string>& linhas,
                                        bool anterior) {
  try {
    const Resumido r = resumir_crash_minecraft(desc, linhas, anterior);
    return guardar(r.cat, r.assinatura, "CRASH-MC", r.resumo, r.detalhe);
  } catch (...) {
    return false;
  }
}

bool Relatos::registrar_queda_anterior(std::string_view caixa_preta) {
  try {
    std::string detalhe =
        "A execução anterior não terminou normalmente. Pode ter sido queda de energia, janela fechada à força ou "
        "travamento.";
    if (!caixa_preta.empty())
      detalhe += "\n\n== Caixa-preta da vez anterior (últimos minutos) ==\n" +
                 nucleo::cortar(limpar_texto(nucleo::cortar(caixa_preta, ANTES_DE_LIMPAR)), CAIXA_MAXIMA);
    return guardar("queda", _hash({"queda-anterior"}), "FECHOU", "O programa fechou sem terminar direito (vez anterior)",
                   detalhe);
  } catch (...) {
    return false;
  }
}

std::string Relatos::registrar_relato_pessoa(std::string_view texto) {
  try {
    const std::string t =
        nucleo::cortar(limpar_texto(nucleo::strip(nucleo::cortar(texto, ANTES_DE_LIMPAR))), RELATO_MAXIMO);
    const std::string ass = _hash({"pessoa", nucleo::repr_real(nucleo::relogio().parede()), t});
    const std::string codigo = "VZT-" + nucleo::maiusculas(ass.substr(0, 6));
    const std::string resumo =
        nucleo::cortar("Relato: " + (t.empty() ? std::string("sem texto") : t.substr(0, t.find('\n'))), 180);
    const std::string detalhe =
        "Código: " + codigo + "\nO que a pessoa escreveu:\n" + (t.empty() ? std::string("(nada)") : t);
    return guardar("app", ass, "RELATO-PESSOA", resumo, detalhe) ? codigo : std::string();
  } catch (...) {
    return std::string();
  }
}

std::vector<Registro> Relatos::pendentes(std::size_t n) const {
  if (reentrando()) throw std::logic_error("a fila de relatos foi chamada de dentro do seu próprio contexto");
  Dentro d(*this);
  return std::vector<Registro>(p_.begin(), p_.begin() + static_cast<std::ptrdiff_t>(std::min(n, p_.size())));
}

std::size_t Relatos::quantos() const {
  if (reentrando()) throw std::logic_error("a fila de relatos foi chamada de dentro do seu próprio contexto");
  Dentro d(*this);
  return p_.size();
}

void Relatos::confirmar(const std::vector<std::string>& asses) {
  if (reentrando()) throw std::logic_error("a fila de relatos foi chamada de dentro do seu próprio contexto");
  Dentro d(*this);
  p_.erase(std::remove_if(p_.begin(), p_.end(), [&](const Registro& r) { return na_lista(asses, r.ass); }), p_.end());
  gravar();
}

void Relatos::limpar() {
  if (reentrando()) throw std::logic_error("a fila de relatos foi chamada de dentro do seu próprio contexto");
  Dentro d(*this);
  p_.clear();
  gravar();
}

bool Relatos::urgente() const {
  if (reentrando()) throw std::logic_error("a fila de relatos foi chamada de dentro do seu próprio contexto");
  Dentro d(*this);
  return std::any_of(p_.begin(), p_.end(), [](const Registro& r) { return (r.g == 0 ? 3 : r.g) == 1; });
}

std::size_t Relatos::enviar(const std::string& versao, const Anonimo& anonimo) {
  try {
    if (!ligado()) {
      if (quantos()) limpar();
      return 0;
    }
    if (quantos() == 0) return 0;
    const std::vector<Registro> lote = pendentes(LOTE);
    Json lista = Json::array();
    for (const auto& r : lote) {
      Json j = para_json(r);
      if (r.g == 0) j["g"] = 3;
      lista.push_back(std::move(j));
    }
    if (!anonimo) return 0;
    const Json resp = anonimo(lista, sistema(), versao);
    if (!resp.is_object()) return 0;
    auto ok = resp.find("ok");
    if (ok == resp.end() || !nucleo::verdadeiro(*ok)) return 0;
    std::vector<std::string> asses;
    for (const auto& r : lote) asses.push_back(r.ass);
    confirmar(asses);
    return lote.size();
  } catch (...) {
    return 0;
  }
}

void Relatos::carregar() {
  if (arq_.empty()) return;
  Json doc;
  try {
    doc = nucleo::ler_json_arquivo(arq_, nucleo::LimitesJson{LIMITE_ARQUIVO_FILA, 16, 10000});
  } catch (...) {
    return;
  }
  if (!doc.is_object()) return;
  const Json& lista = campo_do_item(doc, "pendentes");
  if (!lista.is_array()) return;
  std::size_t vistos = 0;
  for (const auto& item : lista) {
    if (vistos++ == MAX_PENDENTES) break;
    if (!item.is_object()) break;
    const std::string ass = relatorios::texto_de(campo_do_item(item, "ass"));
    const Json& cat = campo_do_item(item, "cat");
    if (!assinatura_valida(ass) || !cat.is_string() || !na_lista(CATEGORIAS, cat.get<std::string>()) ||
        relatorios::vazio(campo_do_item(item, "resumo")))
      continue;
    const Json& jn = campo_do_item(item, "n");
    const Json& jg = campo_do_item(item, "g");
    const auto n = relatorios::vazio(jn) ? std::optional<std::int64_t>(1) : relatorios::inteiro_de(jn);
    const auto g = relatorios::vazio(jg) ? std::optional<std::int64_t>(3) : relatorios::inteiro_de(jg);
    if (!n || !g) break;
    Registro r;
    r.ass = ass;
    r.cat = cat.get<std::string>();
    r.tag = nucleo::cortar(relatorios::texto_ou_vazio(campo_do_item(item, "tag")), 24);
    r.resumo = nucleo::cortar(relatorios::texto_de(campo_do_item(item, "resumo")), 200);
    r.detalhe = nucleo::cortar(relatorios::texto_ou_vazio(campo_do_item(item, "detalhe")), MAX_DETALHE);
    r.n = std::clamp<std::int64_t>(*n, 1, N_MAXIMO);
    r.g = std::clamp<std::int64_t>(*g, 1, 4);
    auto it = std::find_if(p_.begin(), p_.end(), [&](const Registro& x) { return x.ass == ass; });
    if (it != p_.end())
      *it = std::move(r);
    else
      p_.push_back(std::move(r));
  }
}

void Relatos::gravar() {
  t_grav_ = nucleo::relogio().monotonico();
  if (arq_.empty()) return;
  try {
    std::error_code ec;
    if (!fs::exists(pasta_, ec)) fs::create_directories(pasta_);
    Json lista = Json::array();
    for (const auto& r : p_) lista.push_back(para_json(r));
    Json doc = Json::object();
    doc["pendentes"] = std::move(lista);
    nucleo::escrever_atomico(arq_, nucleo::dumps(doc, nucleo::ESTILO_MENSAGEM), {.raiz = pasta_});
  } catch (...) {
    // The queue in memory stays as it is; the next change writes again.
  }
}

}  // namespace programa::relatos
