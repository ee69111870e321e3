#include "principal/dados_live/card.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/trechos.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* PLATS[] = {"tiktok", "twitch", "youtube", "kick"};
constexpr std::pair<const char*, const char*> IMAGENS[] = {{"banner", "meu_card_banner.jpg"},
                                                           {"foto", "meu_card_foto.jpg"}};
constexpr const char* ESTILOS[] = {"aurora", "oceano", "brasa", "grafite"};
constexpr const char* BANNERS[] = {"padrao", "pixel", "ceu", "grade", "galaxia", "ondas", "blocos", "nether", "proprio"};

std::mutex& trava_opcoes() {
  static std::mutex m;
  return m;
}
OpcoesCard& opcoes_mut() {
  static OpcoesCard o;
  return o;
}
OpcoesCard opcoes() {
  std::lock_guard g(trava_opcoes());
  return opcoes_mut();
}

std::string texto_verdadeiro_ou_vazio(const json& v) {
  if (!nucleo::verdadeiro(v)) return "";
  return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
}
json mapa(const json& cfg, const char* k) {
  auto it = cfg.find(k);
  return it != cfg.end() && it->is_object() ? *it : json::object();
}
template <std::size_t N>
bool entre_os_nomes(const char* const (&lista)[N], const std::string& v) {
  for (const char* x : lista)
    if (v == x) return true;
  return false;
}

std::string nick_reserva(const json& cfg) {
  auto bv = cfg.find("boas_vindas");
  std::string n;
  if (bv != cfg.end() && bv->is_object() && bv->contains("nick")) n = nucleo::strip(texto_verdadeiro_ou_vazio((*bv)["nick"]));
  if (n.empty() && cfg.contains("jogador")) n = nucleo::strip(texto_verdadeiro_ou_vazio(cfg["jogador"]));
  return n;
}

std::string link_mostrado(const json& mc) {
  const bool ligado = !mc.contains("link_ligado") || nucleo::verdadeiro(mc["link_ligado"]);
  return ligado && mc.contains("link") ? nucleo::cortar(texto_verdadeiro_ou_vazio(mc["link"]), 200) : std::string();
}

// Every picture kind's writes take turns, so two uploads of one kind never share the temporary.
std::mutex& trava_imagem() {
  static std::mutex m;
  return m;
}

// ---- community
// When the last fetch ended, on the monotonic clock (a change of the computer's time must not hold
// the next one off); never fetched: minus infinity, so the first look fetches however soon after boot.
constexpr double NUNCA_BUSCOU = -std::numeric_limits<double>::infinity();
struct Comunidade {
  std::atomic<double> t{NUNCA_BUSCOU};
  std::atomic<long long> online{0}, membros{0};
  std::atomic<bool> buscando{false};
  std::atomic<bool> falhou{false};  // the last fetch brought no counts
};
Comunidade& COMUNIDADE() {
  static Comunidade c;
  return c;
}

void comunidade_buscar(OpcoesCard o) {
  Comunidade& c = COMUNIDADE();
  bool falhou = true;
  try {
    plataforma::PedidoHttp p;
    p.url = o.discord_base + "/api/v10/invites/" + o.convite + "?with_counts=true";
    p.cabecalhos = {{"User-Agent", "Vantiro"}};
    p.tempo_conexao = p.tempo_sem_dados = std::chrono::milliseconds(8000);
    p.tempo_total = std::chrono::milliseconds(8000);
    p.limite_corpo = 20000;
    auto r = plataforma::http_executar(p);
    if (!r.sucesso()) throw std::runtime_error("status " + std::to_string(r.status));
    json d = nucleo::ler_json_limitado(r.texto());
    for (auto [chave, alvo] : {std::pair{"approximate_presence_count", &c.online},
                               std::pair{"approximate_member_count", &c.membros}}) {
      auto it = d.find(chave);
      long long n = 0;
      if (it != d.end() && nucleo::verdadeiro(*it)) {
        auto v = nucleo::para_inteiro(*it);
        if (!v || it->is_boolean()) throw std::runtime_error("contagem inválida");
        n = *v;
      }
      alvo->store(n);
    }
    falhou = false;
  } catch (...) {
    // No diary line: the panel keeps the last good counts and says the last try failed; the next
    // try comes 900 s later.
  }
  c.falhou.store(falhou);
  c.t.store(nucleo::relogio().monotonico());
  c.buscando.store(false);
}

}  // namespace

void definir_opcoes_card(OpcoesCard o) {
  std::lock_guard g(trava_opcoes());
  opcoes_mut() = std::move(o);
}

json card_imagens() {
  const fs::path dados = opcoes().dados;
  json r = json::object();
  for (const auto& [tipo, arquivo] : IMAGENS) {
    std::error_code ec;
    auto t = fs::last_write_time(dados / arquivo, ec);
    long long v = 0;
    if (!ec) {
      auto s = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::file_clock::to_sys(t).time_since_epoch());
      v = s.count();
    }
    r[tipo] = v;
  }
  return r;
}

json card_dados_cfg(const json& cfg) {
  const json mc = mapa(cfg, "meu_card");
  const OpcoesCard o = opcoes();
  json totais;
  try {
    totais = resumo_totais(o.dados / "historico_lives.json", o.dados / "lives.json");
  } catch (...) {
    totais = json();
  }
  if (!totais.is_object()) totais = {{"lives", 0}, {"desde", 0}};
  std::string nick = nucleo::strip(mc.contains("nick") ? texto_verdadeiro_ou_vazio(mc["nick"]) : "");
  if (nick.empty()) nick = nick_reserva(cfg);
  json ats = json::object();
  const json guardados = mc.contains("ats") && mc["ats"].is_object() ? mc["ats"] : json::object();
  for (const char* p : PLATS) ats[p] = nucleo::cortar(guardados.contains(p) ? texto_verdadeiro_ou_vazio(guardados[p]) : "", 30);
  const bool feito = campo_verdadeiro(mc, "configurado");
  std::string estilo = mc.contains("estilo") ? texto_verdadeiro_ou_vazio(mc["estilo"]) : "";
  std::string banner = mc.contains("banner") ? texto_verdadeiro_ou_vazio(mc["banner"]) : "";
  json r = json::object();
  r["ok"] = true;
  r["totais"] = std::move(totais);
  r["imagens"] = card_imagens();
  r["link"] = link_mostrado(mc);
  r["configurado"] = feito;
  r["card"] = {{"nick", nucleo::cortar(nick, 24)},
               {"ats", std::move(ats)},
               {"mostrar", mapa(mc, "mostrar")},
               {"estilo", nucleo::cortar(estilo.empty() ? "aurora" : estilo, 16)},
               {"banner", nucleo::cortar(banner.empty() ? "padrao" : banner, 16)},
               {"cor", mapa(mc, "cor")}};
  return r;
}

json card_imagem_salvar_corpo(const json& corpo) {
  const json c = corpo.is_object() ? corpo : json::object();
  const std::string tipo = c.contains("tipo") && c["tipo"].is_string() ? c["tipo"].get<std::string>() : "";
  const char* arquivo = nullptr;
  for (const auto& [t, a] : IMAGENS)
    if (tipo == t) arquivo = a;
  if (!arquivo) return {{"ok", false}, {"erro", "tipo"}};
  const fs::path alvo = opcoes().dados / arquivo;
  const std::string dados = c.contains("dados") ? texto_verdadeiro_ou_vazio(c["dados"]) : "";
  std::lock_guard g(trava_imagem());
  if (dados.empty()) {
    std::error_code ec;
    fs::remove(alvo, ec);
    return {{"ok", true}, {"imagens", card_imagens()}};
  }
  const auto virgula = dados.find(',');
  const std::string_view b64 = virgula == std::string::npos ? std::string_view(dados) : std::string_view(dados).substr(virgula + 1);
  std::string limpo;
  limpo.reserve(b64.size());
  for (char ch : b64)
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '/' || ch == '=') limpo += ch;
  std::string bytes;
  try {
    bytes = nucleo::base64_decodificar(limpo);
  } catch (...) {
    return {{"ok", false}, {"erro", "imagem"}};
  }
  if (bytes.size() < CARD_IMAGEM_MIN || bytes.size() > CARD_IMAGEM_MAX || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8 || static_cast<unsigned char>(bytes[2]) != 0xFF)
    return {{"ok", false}, {"erro", "imagem"}};
  nucleo::escrever_atomico(alvo, bytes, {.modo_texto = false});  // image bytes, not text
  return {{"ok", true}, {"imagens", card_imagens()}};
}

json card_limpar(const json& atual, const json& corpo) {
  json mc = atual.is_object() ? atual : json::object();
  if (!corpo.is_object()) return mc;
  if (corpo.contains("nick")) mc["nick"] = nucleo::cortar(nucleo::espacos_simples(texto_verdadeiro_ou_vazio(corpo["nick"])), 24);
  if (corpo.contains("ats") && corpo["ats"].is_object()) {
    static const nucleo::Regex fora("[^\\w.\\-]");
    json ats = json::object();
    for (const char* p : PLATS) {
      std::string h = nucleo::strip(corpo["ats"].contains(p) ? texto_verdadeiro_ou_vazio(corpo["ats"][p]) : "");
      h.erase(0, h.find_first_not_of('@') == std::string::npos ? h.size() : h.find_first_not_of('@'));
      ats[p] = nucleo::cortar(fora.sub(h, ""), 30);
    }
    mc["ats"] = std::move(ats);
  }
  if (corpo.contains("mostrar") && corpo["mostrar"].is_object()) {
    json m = json::object();
    std::size_t n = 0;
    for (auto it = corpo["mostrar"].begin(); it != corpo["mostrar"].end() && n < 20; ++it, ++n)
      m[nucleo::cortar(it.key(), 20)] = nucleo::verdadeiro(it.value());
    mc["mostrar"] = std::move(m);
  }
  if (corpo.contains("estilo") && corpo["estilo"].is_string() && entre_os_nomes(ESTILOS, corpo["estilo"].get<std::string>()))
    mc["estilo"] = corpo["estilo"];
  if (corpo.contains("banner") && corpo["banner"].is_string() && entre_os_nomes(BANNERS, corpo["banner"].get<std::string>()))
    mc["banner"] = corpo["banner"];
  if (corpo.contains("cor") && corpo["cor"].is_object()) {
    static const nucleo::Regex hex("#[0-9a-fA-F]{6}");
    const json& c = corpo["cor"];
    json cor = {{"ativo", campo_verdadeiro(c, "ativo")}};
    for (const char* parte : {"anel", "cartao", "fundo"}) {
      if (!c.contains(parte) || !c[parte].is_object()) continue;
      const json& pc = c[parte];
      json nova = {{"modo", pc.contains("modo") && pc["modo"] == "solida" ? "solida" : "degrade"}};
      for (const char* k : {"a", "b"})
        if (pc.contains(k)) {
          std::string v = pc[k].is_string() ? pc[k].get<std::string>() : nucleo::str_python(pc[k]);
          if (hex.fullmatch(v)) nova[k] = v;
        }
      cor[parte] = std::move(nova);
    }
    mc["cor"] = std::move(cor);
  }
  if (corpo.contains("configurado") && corpo["configurado"].is_boolean() && corpo["configurado"].get<bool>())
    mc["configurado"] = true;
  return mc;
}

json card_salvar_corpo(const json& corpo) {
  auto foto = CFG().alterar([&](json& c) { c["meu_card"] = card_limpar(mapa(c, "meu_card"), corpo); });
  save_config(*foto);
  return card_dados_cfg(*foto);
}

json card_link_corpo(const json& corpo_in) {
  const json corpo = corpo_in.is_object() ? corpo_in : json::object();
  const json mc0 = mapa(*CFG().ler(), "meu_card");
  json resposta;
  bool desligou = false, publicou = false;
  std::string url;
  if (campo_verdadeiro(corpo, "desligar")) {
    resposta = card_publicar(json{{"desligar", true}});
    desligou = resposta.is_object() && campo_verdadeiro(resposta, "ok");
  } else {
    std::string nick = campo_verdadeiro(corpo, "nick") ? texto_verdadeiro_ou_vazio(corpo["nick"]) : (campo_verdadeiro(mc0, "nick") ? texto_verdadeiro_ou_vazio(mc0["nick"]) : "");
    resposta = card_publicar(json{{"card", corpo.contains("card") ? corpo["card"] : json("")},
                                  {"previa", corpo.contains("previa") ? corpo["previa"] : json("")},
                                  {"nick", nick},
                                  {"destaque", campo_verdadeiro(corpo, "destaque") ? texto_verdadeiro_ou_vazio(corpo["destaque"]) : ""}});
    publicou = resposta.is_object() && campo_verdadeiro(resposta, "ok") && campo_verdadeiro(resposta, "url");
    if (publicou) url = texto_verdadeiro_ou_vazio(resposta["url"]);
  }
  if (!resposta.is_object()) resposta = {{"ok", false}, {"erro", "central_fora"}};
  auto foto = CFG().alterar([&](json& c) {
    json mc = mapa(c, "meu_card");
    if (desligou) mc["link_ligado"] = false;
    if (publicou) {
      mc["link"] = url;
      mc["link_ligado"] = true;
    }
    c["meu_card"] = std::move(mc);
  });
  save_config(*foto);
  if (publicou) diario("CARD", "link do Meu card atualizado");
  resposta["link"] = link_mostrado(mapa(*foto, "meu_card"));
  return resposta;
}

json comunidade_dados_cfg(const json& cfg) {
  Comunidade& c = COMUNIDADE();
  const bool disponivel = !opcoes().convite.empty();
  // The counts as they stand before a fetch this call may start: the reply never depends on how
  // fast that fetch is.
  const long long online = c.online.load(), membros = c.membros.load();
  const bool falhou = disponivel && c.t.load() != NUNCA_BUSCOU && c.falhou.load();
  bool esperado = false;
  if (disponivel && nucleo::relogio().monotonico() - c.t.load() > COMUNIDADE_INTERVALO_S &&
      c.buscando.compare_exchange_strong(esperado, true)) {
    try {
      nucleo::iniciar_thread("comunidade", [o = opcoes()] { comunidade_buscar(o); }).detach();
    } catch (...) {
      c.buscando.store(false);
    }
  }
  bool ao_vivo = false;
  try {
    ao_vivo = GANCHOS.resumo_ativo();
  } catch (...) {
  }
  const json com = mapa(cfg, "comunidade");
  double balao = 0.0;
  if (campo_verdadeiro(com, "balao_ate")) balao = nucleo::real_ou(com["balao_ate"], 0.0);
  return {{"ok", true},
          {"online", online},
          {"membros", membros},
          {"ao_vivo", ao_vivo},
          {"balao_ate", balao},
          {"clicou", campo_verdadeiro(com, "clicou")},
          // This copy knows the community at all, and whether the last try brought nothing.
          {"disponivel", disponivel},
          {"falhou", falhou}};
}

void comunidade_zerar() {
  Comunidade& c = COMUNIDADE();
  while (c.buscando.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  c.t.store(NUNCA_BUSCOU);
  c.online.store(0);
  c.membros.store(0);
  c.falhou.store(false);
}

}  // namespace principal
