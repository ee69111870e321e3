// Listing, saving and removing one action of the actions file.
#include "principal/acoes_editor/editor_acoes.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/copias_acoes.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/dados_live/listas_painel.hpp"
#include "principal/comum/texto_de_valor.hpp"

namespace principal {

using Json = nlohmann::ordered_json;

const std::string LINHA_REGUA = "# " + std::string(76, '-');

namespace {

constexpr std::size_t DESCRICAO_MAX = 140;

// Every character the gift reader breaks a line at becomes a blank: one name or body line must
// stay one line of the file, or it would become a header or a command for that reader.
// Line breaks and the other control characters (a NUL among them) become blanks: a line of the file
// holds printable text only.
std::string sem_quebras(std::string_view t) {
  std::u32string u = nucleo::decodificar(t);
  for (char32_t& c : u)
    if (nucleo::eh_quebra_linha(c) || c < U' ' || c == U'\x7f') c = U' ';
  return nucleo::codificar(u);
}

// A list field of the request: absent, null or empty give none; anything but a list is refused.
std::vector<std::string> lista_do_pedido(const Json& d, const char* campo) {
  std::vector<std::string> r;
  auto it = d.find(campo);
  if (it == d.end() || it->is_null() || !nucleo::verdadeiro(*it)) return r;
  if (!it->is_array()) throw std::invalid_argument(std::string(campo) + " não é uma lista");
  for (const auto& e : *it) r.push_back(texto_python(e));
  return r;
}

void exigir_objeto(const Json& d) {
  if (!d.is_object()) throw std::invalid_argument("o corpo do pedido não é um objeto JSON");
}

std::int64_t moedas_do_pedido(const Json& d) {
  auto it = d.find("moedas");
  if (it == d.end() || !nucleo::verdadeiro(*it)) return 0;
  auto v = nucleo::para_inteiro(*it);
  if (!v) throw std::invalid_argument("valor de moedas inválido: " + nucleo::cortar(texto_python(*it), 40));
  if (*v < 0) throw std::invalid_argument("moedas negativas");
  return *v;
}

// A real as the "@segurar_fila" line writes it: whole values without a fraction, others with a
// decimal point and never in exponent form (the reader takes digits and one point only).
std::string texto_segurar(double v) {
  if (v == std::floor(v)) return nucleo::fixo(v, 0);
  std::string r = nucleo::repr_real(v);
  std::size_t e = r.find('e');
  if (e == std::string::npos) return r;
  // Only tiny values print with an exponent here ("1.5e-07"): move the point by hand so the
  // shortest digits stay.
  std::string mant = r.substr(0, e);
  long long exp = std::stoll(r.substr(e + 1));
  std::size_t ponto = mant.find('.');
  long long inteiros = static_cast<long long>(ponto == std::string::npos ? mant.size() : ponto);
  if (ponto != std::string::npos) mant.erase(ponto, 1);
  long long pos = inteiros + exp;
  if (pos > 0) return r;  // not reached: values this large are whole
  return "0." + std::string(static_cast<std::size_t>(-pos), '0') + mant;
}

std::optional<double> segurar_do_pedido(const Json& d) {
  auto it = d.find("segurar");
  if (it == d.end() || !nucleo::verdadeiro(*it)) return std::nullopt;
  std::optional<double> v;
  if (it->is_string()) {
    // A decimal number with a point: "2,5" is refused although the file accepts it.
    std::string t = nucleo::strip(it->get<std::string>());
    static const nucleo::Regex DECIMAL("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$");
    if (DECIMAL.match(t)) v = nucleo::ler_real(t);
  } else {
    v = nucleo::para_real(*it);
  }
  if (!v || !std::isfinite(*v)) throw std::invalid_argument("valor de segurar inválido: " + nucleo::cortar(texto_python(*it), 40));
  return v;
}

std::vector<std::string> linhas_limpas(const std::vector<std::string>& brutas) {
  std::vector<std::string> r;
  for (const auto& b : brutas) {
    std::string l = nucleo::strip(sem_quebras(b));
    if (!l.empty()) r.push_back(std::move(l));
  }
  return r;
}

std::vector<std::string> nomes_limpos(const std::vector<std::string>& brutos) {
  std::vector<std::string> r;
  for (const auto& b : brutos) {
    std::string n = nucleo::strip(sem_quebras(b));
    n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return c == '[' || c == ']'; }), n.end());
    std::replace(n.begin(), n.end(), '|', '/');
    if (!n.empty()) r.push_back(std::move(n));
  }
  return r;
}

std::string texto_cab(const Json& d) {
  auto it = d.find("cab_original");
  if (it == d.end() || it->is_null()) return {};
  return texto_python(*it);
}

const nucleo::Regex& re_modo() {
  static const nucleo::Regex r("^@modo\\s+(\\w+)", nucleo::Regex::IGNORAR_CAIXA);
  return r;
}

std::string descricao(const std::vector<std::string>& banner) {
  for (const auto& l : banner) {
    std::string t = nucleo::strip(l);
    t.erase(0, t.find_first_not_of('#') == std::string::npos ? t.size() : t.find_first_not_of('#'));
    t = nucleo::strip(t);
    std::u32string u = nucleo::decodificar(t);
    bool tem = std::any_of(u.begin(), u.end(),
                           [](char32_t c) { return !nucleo::eh_espaco(c) && c != U'_' && c != U'=' && c != U'-'; });
    if (tem) return nucleo::cortar(t, DESCRICAO_MAX);
  }
  return {};
}

}  // namespace

std::vector<std::string> _acao_texto(const Json& d) {
  exigir_objeto(d);
  std::vector<std::string> nomes = nomes_limpos(lista_do_pedido(d, "nomes"));
  if (nomes.empty()) throw std::invalid_argument("a ação precisa de pelo menos um nome");
  std::string cab = "[";
  for (std::size_t i = 0; i < nomes.size(); ++i) cab += (i ? " | " : "") + nomes[i];
  cab += "]";
  std::vector<std::string> r{cab};
  std::int64_t moedas = moedas_do_pedido(d);
  if (moedas != 0) r.push_back("@moedas " + std::to_string(moedas));
  auto segurar = segurar_do_pedido(d);
  if (segurar && *segurar > 0) r.push_back("@segurar_fila " + texto_segurar(*segurar));
  if (d.contains("repetir") && nucleo::verdadeiro(d["repetir"])) r.push_back("@repetir");
  for (auto& l : linhas_limpas(lista_do_pedido(d, "linhas"))) {
    if (_cab_re(l)) throw std::invalid_argument("uma linha não pode começar com [ ]: " + nucleo::cortar(l, 40));
    r.push_back(std::move(l));
  }
  return r;
}

std::string _acao_modo(const std::vector<std::string>& corpo) {
  for (const auto& l : corpo)
    if (auto m = re_modo().match(nucleo::strip(l))) return nucleo::minusculas(m->grupo(1));
  return {};
}

const BlocoAcao* _acao_achar(const std::vector<BlocoAcao>& blocos, const std::string& cab, const Json& ordem) {
  std::vector<const BlocoAcao*> cands;
  for (const auto& b : blocos)
    if (b.cab == cab) cands.push_back(&b);
  if (!ordem.is_null()) {
    if (auto n = nucleo::para_inteiro(ordem))
      for (const BlocoAcao* b : cands)
        if (static_cast<std::int64_t>(b->ini) == *n) return b;
    return cands.size() == 1 ? cands.front() : nullptr;
  }
  return cands.empty() ? nullptr : cands.front();
}

Json acoes_editor_listagem() {
  std::vector<BlocoAcao> blocos;
  {
    std::lock_guard<std::mutex> trava(ACOES_LOCK());
    blocos = acoes_blocos(_acoes_ler_arquivo().linhas);
  }
  Json lista = Json::array();
  for (std::size_t i = 0; i < blocos.size(); ++i) {
    const BlocoAcao& b = blocos[i];
    lista.push_back(Json{{"id", i},
                         {"cab", b.cab},
                         {"nomes", b.nomes},
                         {"moedas", b.moedas},
                         {"segurar", b.segurar},
                         {"repetir", b.repetir},
                         {"linhas", b.linhas},
                         {"descricao", descricao(b.banner)},
                         {"ordem", b.ini}});
  }
  return lista;
}

bool acoes_editor_salvar(const Json& d) {
  std::vector<std::string> texto = _acao_texto(d);
  {
    std::lock_guard<std::mutex> trava(ACOES_LOCK());
    LeituraAcoes l = _acoes_ler_arquivo();
    std::vector<BlocoAcao> blocos = acoes_blocos(l.linhas);
    const std::string cab_original = texto_cab(d);
    const Json ordem = d.contains("ordem") ? d["ordem"] : Json();
    const std::vector<std::string> pedidas = lista_do_pedido(d, "linhas");
    const std::string modo = _acao_modo(pedidas);
    const std::int64_t moedas = moedas_do_pedido(d);
    std::vector<std::string> chaves;
    for (const auto& n : nucleo::split(texto.front().substr(1, texto.front().size() - 2), "|")) chaves.push_back(norm(n));
    for (const auto& b : blocos) {
      if (!cab_original.empty() && b.cab == cab_original) {
        if (ordem.is_null()) continue;
        auto n = nucleo::para_inteiro(ordem);
        if (!n) throw std::invalid_argument("posição inválida: " + nucleo::cortar(texto_python(ordem), 40));
        if (static_cast<std::int64_t>(b.ini) == *n) continue;
      }
      bool mesmo_nome = std::any_of(b.nomes.begin(), b.nomes.end(), [&](const std::string& n) {
        return std::find(chaves.begin(), chaves.end(), norm(n)) != chaves.end();
      });
      if (mesmo_nome && b.moedas == moedas && _acao_modo(b.linhas) == modo)
        throw std::invalid_argument("já existe uma ação para " + b.nomes.front() + " com esse valor" +
                                    (modo.empty() ? "" : " no modo " + modo) + "; abra ela na lista");
    }
    _acoes_desfazer_registro(_acoes_chave_desfazer()) = _acoes_backup();
    std::vector<std::string> novas;
    if (cab_original.empty()) {
      novas = l.linhas;
      const std::string rotulo = "# " + nomes_limpos(lista_do_pedido(d, "nomes")).front() + "  (criada pelo painel)";
      novas.insert(novas.end(), {"", "", LINHA_REGUA, rotulo, LINHA_REGUA});
      novas.insert(novas.end(), texto.begin(), texto.end());
    } else {
      const BlocoAcao* b = _acao_achar(blocos, cab_original, ordem);
      if (!b) throw std::runtime_error("essa ação mudou no arquivo; feche e abra o editor de novo");
      std::vector<std::string> troca;
      if (linhas_limpas(pedidas) == b->linhas) {
        // Only names or directives changed: the rest of the block stays as written.
        static const nucleo::Regex DIRETIVA("^\\s*@(moedas|segurar_fila|repetir)\\b", nucleo::Regex::IGNORAR_CAIXA);
        std::size_t n_diretivas = texto.size() - b->linhas.size();
        troca.assign(texto.begin(), texto.begin() + static_cast<std::ptrdiff_t>(n_diretivas));
        for (std::size_t i = b->ini + 1; i < b->fim; ++i)
          if (!DIRETIVA.match(l.linhas[i])) troca.push_back(l.linhas[i]);
      } else {
        troca = texto;
      }
      novas.assign(l.linhas.begin(), l.linhas.begin() + static_cast<std::ptrdiff_t>(b->ini));
      novas.insert(novas.end(), troca.begin(), troca.end());
      novas.insert(novas.end(), l.linhas.begin() + static_cast<std::ptrdiff_t>(b->fim), l.linhas.end());
    }
    _acoes_gravar(novas, l.quebra, l.bom);
  }
  painel_acoes_esquecer();
  return true;
}

bool acoes_editor_remover(const std::string& cab_original, const Json& ordem) {
  {
    std::lock_guard<std::mutex> trava(ACOES_LOCK());
    LeituraAcoes l = _acoes_ler_arquivo();
    std::vector<BlocoAcao> blocos = acoes_blocos(l.linhas);
    const BlocoAcao* b = _acao_achar(blocos, cab_original, ordem);
    if (!b) throw std::runtime_error("não achei essa ação no arquivo");
    _acoes_desfazer_registro(_acoes_chave_desfazer()) = _acoes_backup();
    std::vector<std::string> novas(l.linhas.begin(), l.linhas.begin() + static_cast<std::ptrdiff_t>(b->pre_ini));
    novas.insert(novas.end(), l.linhas.begin() + static_cast<std::ptrdiff_t>(b->fim), l.linhas.end());
    _acoes_gravar(novas, l.quebra, l.bom);
  }
  painel_acoes_esquecer();
  return true;
}

}  // namespace principal
