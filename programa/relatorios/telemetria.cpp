#include "programa/relatorios/telemetria.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/sistema.hpp"
#include "programa/relatorios/relatos.hpp"
#include "programa/relatorios/valores.hpp"

namespace programa::telemetria {

namespace {

using relatorios::inteiro_de;
using relatorios::texto_de;
using relatorios::texto_ou_vazio;
using relatorios::vazio;

// The package on the wire: no blanks, UTF-8 as it is.
const nucleo::EstiloJson ESTILO_USO{-1, ",", ":", false, false, false};

std::atomic<std::size_t> em_andamento{0};

struct PadroesChat {
  nucleo::Regex email{R"re([\w.+\-]{1,64}@[\w\-]{1,63}(?:\.[\w\-]{1,63})+)re"};
  nucleo::Regex link{
      R"re((?i)\b(?:https?://|www\.)\S+|\b[\w\-]+\.(?:com|net|org|br|gg|tv|io|me|ly|link)(?:/\S*)?\b)re"};
  nucleo::Regex mencao{R"re(@[\w.\-]{1,40})re"};
  nucleo::Regex numero{R"re(\d[\d\s().\-]{5,}\d)re"};
};

const PadroesChat& padroes_chat() {
  static const PadroesChat p;
  return p;
}

// The nicks to take out, each text once, longest first.
std::vector<std::string> nicks_em_ordem(std::vector<std::string> v) {
  std::vector<std::string> r;
  for (auto& n : v)
    if (nucleo::tamanho(n) >= 3 && std::find(r.begin(), r.end(), n) == r.end()) r.push_back(std::move(n));
  std::stable_sort(r.begin(), r.end(), [](const std::string& a, const std::string& b) { return nucleo::tamanho(a) > nucleo::tamanho(b); });
  return r;
}

std::string limpar_com_nicks(const std::string& bruto, const std::vector<std::string>& nicks) {
  std::string t;
  for (const auto& p : nucleo::split(bruto)) {
    if (!t.empty()) t += ' ';
    t += p;
  }
  t = nucleo::cortar(t, MAX_TEXTO);
  const PadroesChat& p = padroes_chat();
  t = p.email.sub(t, "[email]");
  t = p.link.sub(t, "[link]");
  t = p.mencao.sub(t, "[nome]");
  t = p.numero.sub(t, "[n\xC3\xBAmero]");
  for (const auto& n : nicks) t = nucleo::trocar_sem_caixa(t, n, "[nome]");
  return nucleo::strip(t);
}

std::int64_t feito_inteiro(const Json& v, const char* o_que) {
  if (vazio(v)) return 0;
  auto n = inteiro_de(v);
  if (!n) throw std::invalid_argument(std::string(o_que) + " não é um número inteiro");
  return *n;
}

const Json& chave(const Json& o, const char* k) {
  static const Json nada;
  if (!o.is_object()) return nada;
  auto it = o.find(k);
  return it == o.end() ? nada : *it;
}

std::string so_do_pacote() {
  auto s = plataforma::nome_do_sistema();
  if (!s) return std::string();
  return nucleo::cortar(s->nome + " " + s->lancamento, 40);
}

bool id_valido(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string limpar_mensagem(const Json& texto, const Json& nicks) {
  std::vector<std::string> v;
  if (nicks.is_array())
    for (const auto& n : nicks)
      if (!vazio(n)) v.push_back(texto_de(n));
  return limpar_com_nicks(texto_ou_vazio(texto), nicks_em_ordem(std::move(v)));
}

Json amostra_chat(const Json& mensagens, const Json& desde) {
  Json r = Json::array();
  if (!mensagens.is_array()) return r;
  const std::int64_t desde_ms = vazio(desde) ? 0 : inteiro_de(desde).value_or(0);
  std::vector<const Json*> ficam;
  std::vector<std::string> nicks;
  for (const auto& m : mensagens) {
    if (!m.is_object()) continue;
    if (nucleo::verdadeiro(chave(m, "teste"))) continue;
    if (const Json& p = chave(m, "p"); p.is_string() && p.get<std::string>() == "voce") continue;
    const Json& t = chave(m, "t");
    const auto quando = vazio(t) ? std::optional<std::int64_t>(0) : inteiro_de(t);
    if (!quando || *quando < desde_ms) continue;
    for (const char* k : {"u", "n"}) {
      const Json& nome = chave(m, k);
      if (vazio(nome)) continue;
      if (nome.is_array() || nome.is_object()) throw std::invalid_argument("nome de quem escreveu não é um texto");
      nicks.push_back(texto_de(nome));
    }
    ficam.push_back(&m);
  }
  // The streamer's own names, when a viewer writes them, leave as any viewer's do.
  for (auto& n : programa::relatos::nomes_da_pessoa()) nicks.push_back(std::move(n));
  const std::vector<std::string> ordem = nicks_em_ordem(std::move(nicks));
  const std::size_t primeiro = ficam.size() > MAX_MSGS ? ficam.size() - MAX_MSGS : 0;
  for (std::size_t i = primeiro; i < ficam.size(); ++i) {
    const Json& m = *ficam[i];
    std::string x = limpar_com_nicks(texto_ou_vazio(chave(m, "x")), ordem);
    std::string sem_nomes = x;
    for (std::size_t k; (k = sem_nomes.find("[nome]")) != std::string::npos;) sem_nomes.erase(k, 6);
    if (x.empty() || nucleo::strip(sem_nomes).empty()) continue;
    r.push_back(Json{{"p", nucleo::cortar(texto_ou_vazio(chave(m, "p")), 10)}, {"x", std::move(x)}});
  }
  return r;
}

std::string garantir_id(Json& cfg) {
  if (!cfg.is_object()) throw std::invalid_argument("os ajustes não são um mapa");
  const std::string atual = texto_ou_vazio(chave(cfg, "uso_id"));
  if (id_valido(atual)) return atual;
  std::string novo = nucleo::hex(nucleo::bytes_aleatorios(16));
  cfg["uso_id"] = novo;
  return novo;
}

Json montar(const Json& resumo, const Json& info, Json& cfg, const Json& chat) {
  const std::string id = garantir_id(cfg);
  if (!info.is_object()) throw std::invalid_argument("as informações do programa não são um mapa");
  Json p = Json::object();
  p["id"] = id;
  p["v"] = nucleo::cortar(texto_ou_vazio(chave(info, "versao")), 40);
  p["so"] = so_do_pacote();
  p["mc"] = nucleo::cortar(texto_ou_vazio(chave(info, "minecraft")), 20);
  p["mc_v"] = nucleo::cortar(texto_ou_vazio(chave(info, "mc_versao")), 20);
  p["modo"] = nucleo::cortar(texto_ou_vazio(chave(info, "modo")), 20);
  Json plats = Json::array();
  if (const Json& l = chave(info, "plataformas"); !vazio(l)) {
    if (!l.is_array()) throw std::invalid_argument("plataformas não é uma lista");
    for (const auto& x : l) {
      if (plats.size() == 6) break;
      plats.push_back(nucleo::cortar(texto_de(x), 10));
    }
  }
  p["plats"] = std::move(plats);
  Json live = Json::object();
  if (resumo.is_null()) {
    for (const char* k : {"duracao_min", "pico", "seguidores", "presentes", "moedas", "doacoes", "acoes"}) live[k] = 0;
  } else {
    if (!resumo.is_object()) throw std::invalid_argument("o resumo da live não é um mapa");
    live["duracao_min"] = nucleo::arredondar(static_cast<double>(feito_inteiro(chave(resumo, "duracao"), "duracao")) / 60.0);
    for (const char* k : {"pico", "seguidores", "presentes", "moedas", "doacoes"}) live[k] = feito_inteiro(chave(resumo, k), k);
    std::int64_t acoes = 0;
    if (const Json& l = chave(resumo, "acoes"); !vazio(l)) {
      if (!l.is_array()) throw std::invalid_argument("acoes não é uma lista");
      for (const auto& a : l)
        if (a.is_object()) acoes = nucleo::somar_saturado(acoes, feito_inteiro(chave(a, "vezes"), "vezes"));
    }
    live["acoes"] = acoes;
  }
  p["live"] = std::move(live);
  Json prob = Json::object();
  if (const Json& m = chave(info, "problemas"); !vazio(m)) {
    if (!m.is_object()) throw std::invalid_argument("problemas não é um mapa");
    std::size_t n = 0;
    for (auto it = m.begin(); it != m.end() && n < 30; ++it, ++n) {
      auto v = inteiro_de(it.value());
      if (!v) throw std::invalid_argument("a contagem de problemas não é um número inteiro");
      prob[nucleo::cortar(it.key(), 30)] = *v;
    }
  }
  p["problemas"] = std::move(prob);
  if (chat.is_array() && !chat.empty() && nucleo::verdadeiro(chave(cfg, "uso_chat"))) {
    Json c = Json::array();
    for (const auto& item : chat) {
      if (c.size() == MAX_MSGS) break;
      if (item.is_object()) c.push_back(Json{{"p", chave(item, "p")}, {"x", chave(item, "x")}});
    }
    p["chat"] = std::move(c);
  }
  return p;
}

std::string corpo_do_pacote(const Json& pacote) {
  std::string bytes = nucleo::dumps(pacote, ESTILO_USO);
  if (bytes.size() <= CORPO_MAXIMO) return bytes;
  Json menor = pacote;
  Json chat = Json::array();
  if (const Json& c = chave(pacote, "chat"); c.is_array())
    for (const auto& item : c) {
      if (chat.size() == CHAT_SE_GRANDE) break;
      chat.push_back(item);
    }
  menor["chat"] = std::move(chat);
  return nucleo::dumps(menor, ESTILO_USO);
}

bool enviar(const Destino& destino, Json pacote, std::function<void(std::string_view)> log) {
  if (!nucleo::igual_ascii_sem_caixa(destino.base.substr(0, 8), "https://")) return false;
  std::string base = destino.base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  ++em_andamento;
  try {
    nucleo::iniciar_thread("uso", [base, ca = destino.arquivo_ca, pacote = std::move(pacote), log = std::move(log)] {
      try {
        plataforma::PedidoHttp p = plataforma::pedido_json(base + "/uso", corpo_do_pacote(pacote));
        p.cabecalhos.emplace_back("User-Agent", "Vantiro");
        p.tempo_conexao = std::chrono::milliseconds(static_cast<long long>(TIMEOUT * 1000));
        p.tempo_sem_dados = p.tempo_conexao;
        p.arquivo_ca = ca;
        // The reply's body is of no use: the call ends as soon as its status is in.
        plataforma::FluxoHttp f;
        f.ao_abrir = [](const plataforma::RespostaHttp&) { return false; };
        const int status = plataforma::http_fluxo(p, f);
        if (status >= 200 && status < 300 && log) log("dados de uso da live enviados");
      } catch (...) {
        // A failed send stays silent: nothing is logged, retried or kept.
      }
      --em_andamento;
    }).detach();
  } catch (...) {
    --em_andamento;
    throw;
  }
  return true;
}

std::size_t envios_em_andamento() { return em_andamento.load(); }

}  // namespace programa::telemetria
