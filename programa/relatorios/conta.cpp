#include "programa/relatorios/conta.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/http_cliente.hpp"
#include "programa/relatorios/valores.hpp"

namespace programa::conta {

namespace {

using relatorios::inteiro_de;
using relatorios::texto_de;
using relatorios::texto_ou_vazio;
using relatorios::vazio;

constexpr std::size_t RESPOSTA_MAXIMA = 1u << 20;

bool endereco_seguro(const std::string& base) { return nucleo::igual_ascii_sem_caixa(base.substr(0, 8), "https://"); }

bool id_de_uso_valido(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string erro_da_resposta(const Json& corpo) {
  const Json e = corpo.is_object() ? corpo.value("erro", Json()) : Json();
  return vazio(e) ? std::string("central_fora") : nucleo::cortar(texto_de(e), 40);
}

bool aceito(const RespostaCentral& r) { return r.status == 200 && nucleo::verdadeiro(r.corpo.value("ok", Json(false))); }

Json falha(const std::string& erro) { return Json{{"ok", false}, {"erro", erro}}; }

}  // namespace

RespostaCentral pedido_central(const OpcoesConta& o, const std::string& rota, const Json& corpo, double tempo_s) {
  RespostaCentral r;
  if (!endereco_seguro(o.central)) {
    r.corpo = Json{{"erro", "sem_central"}};
    return r;
  }
  std::string base = o.central;
  while (!base.empty() && base.back() == '/') base.pop_back();
  plataforma::PedidoHttp p = plataforma::pedido_json(base + rota, nucleo::dumps(corpo));
  p.cabecalhos.emplace_back("User-Agent", "Vantiro");
  const auto prazo = std::chrono::milliseconds(static_cast<long long>(tempo_s * 1000));
  p.tempo_conexao = prazo;
  p.tempo_sem_dados = prazo;
  p.tempo_total = prazo;
  p.limite_corpo = RESPOSTA_MAXIMA;
  p.arquivo_ca = o.arquivo_ca;
  plataforma::RespostaHttp h;
  try {
    h = plataforma::http_executar(p);
  } catch (const plataforma::ErroHttp& e) {
    using T = plataforma::ErroHttp::Tipo;
    r.corpo = Json{{"erro", e.tipo() == T::tls ? "tls_recusado" : e.tipo() == T::tempo ? "tempo_esgotado" : "central_fora"}};
    return r;
  } catch (...) {
    r.corpo = Json{{"erro", "central_fora"}};
    return r;
  }
  r.status = h.status;
  try {
    Json j = nucleo::ler_json_limitado(h.corpo, nucleo::LimitesJson{RESPOSTA_MAXIMA, 16, 1000});
    if (j.is_object()) {
      r.corpo = std::move(j);
      return r;
    }
  } catch (...) {
  }
  r.corpo = Json{{"erro", "resposta_invalida"}};
  return r;
}

Conta::Conta(OpcoesConta o) : o_(std::move(o)) {}

Json Conta::relatar_anonimo(const Json& uso_id, const Json& relatos, const Json& so, const Json& versao) {
  if (o_.central.empty()) return falha("sem_central");
  const std::string id = texto_ou_vazio(uso_id);
  if (!id_de_uso_valido(id)) return falha("sem_central");
  Json lote = Json::array();
  if (relatos.is_array())
    for (const auto& r : relatos) {
      if (lote.size() == 8) break;
      lote.push_back(r);
    }
  const Json corpo{{"id", id},
                   {"relatos", std::move(lote)},
                   {"so", nucleo::cortar(texto_ou_vazio(so), 40)},
                   {"versao", nucleo::cortar(texto_ou_vazio(versao), 20)}};
  const RespostaCentral r = pedido_central(o_, "/relato/anonimo", corpo, 30);
  if (!aceito(r)) return falha(erro_da_resposta(r.corpo));
  const Json n = r.corpo.value("n", Json());
  std::int64_t quantos = 0;
  if (!vazio(n)) {
    auto v = inteiro_de(n);
    if (!v) throw std::invalid_argument("a central respondeu um n que não é número");
    quantos = *v;
  }
  return Json{{"ok", true}, {"n", quantos}};
}

// Publishing the card and marking a notice as read speak for one user at the service; the program
// has no such identity, so neither call is made (and the installation's usage id never stands in).
Json Conta::card_link(const Json&, const Json&, const Json&, const Json&, bool) {
  if (!endereco_seguro(o_.central)) return falha("sem_central");
  return falha("sem_conta");
}

std::vector<Json> Conta::avisos() const {
  std::lock_guard g(m_);
  return std::vector<Json>(avisos_.begin(), avisos_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, avisos_.size())));
}

void Conta::_guardar_avisos(const Json& lista) {
  std::vector<Json> novos;
  if (lista.is_array()) {
    std::size_t vistos = 0;
    for (const auto& e : lista) {
      if (vistos++ == 3) break;
      if (!e.is_object()) continue;
      const Json& jid = e.contains("id") ? e["id"] : Json();
      if (jid.is_null()) continue;
      const auto id = inteiro_de(jid);
      if (!id) continue;
      const std::string titulo = nucleo::strip(nucleo::cortar(texto_ou_vazio(e.value("titulo", Json())), 80));
      const std::string texto = nucleo::strip(nucleo::cortar(texto_ou_vazio(e.value("texto", Json())), 600));
      if (*id <= 0 || titulo.empty() || texto.empty()) continue;
      novos.push_back(Json{{"id", *id}, {"tipo", "aviso"}, {"titulo", titulo}, {"texto", texto}});
    }
  }
  std::lock_guard g(m_);
  avisos_ = std::move(novos);
}

Json Conta::aviso_lido(const Json& ident) {
  const auto id = inteiro_de(ident);
  if (!id || ident.is_null()) return falha("aviso_invalido");
  {
    std::lock_guard g(m_);
    avisos_.erase(std::remove_if(avisos_.begin(), avisos_.end(), [&](const Json& a) { return a.value("id", Json()) == *id; }),
                  avisos_.end());
  }
  return falha("sem_conta");
}

}  // namespace programa::conta
