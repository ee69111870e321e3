#include "principal/livepix/painel_livepix.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <random>
#include <stdexcept>

#include "nucleo/configuracao.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/console/palavras_celular.hpp"
#include "principal/diario/diario.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/regras_livepix.hpp"
#include "principal/rodada/state.hpp"

namespace principal::livepix {

bool lp_link_voz_ok(std::string_view link) {
  const std::string prefixo = "https://" + std::string(LP_HOST_WIDGET) + "/";
  if (link.substr(0, prefixo.size()) != prefixo) return false;
  std::string_view resto = link.substr(prefixo.size());
  if (resto.empty()) return false;
  return std::all_of(resto.begin(), resto.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
           c == '-' || c == '.' || c == '?' || c == '=' || c == '&' || c == '%';
  });
}

std::string livepix_voz_link() {
  try {
    JsonLP cofre = lp_cofre_ler();
    if (!cofre.is_object()) return {};
    auto it = cofre.find("lp_voz");
    if (it == cofre.end() || !it->is_string()) return {};
    // Only a link the save would store: it becomes a frame of the overlay page.
    return lp_link_voz_ok(it->get<std::string>()) ? it->get<std::string>() : std::string();
  } catch (...) {
    return {};
  }
}

JsonLP livepix_snapshot(const JsonLP& cfg) {
  const JsonLP lp = livepix_cfg(cfg);
  const DadosLivePix d = LP().d.copia();
  std::string modo;
  try {
    modo = lp_cofre_modo();
  } catch (...) {
    modo = "windows";
  }
  JsonLP r = JsonLP::object();
  r["ligado"] = lp_verdadeiro(lp["ligado"]);
  r["configurado"] = lp_verdadeiro(lp["client_id"]) && lp_verdadeiro(lp["client_secret"]);
  r["client_id"] = lp_texto(lp["client_id"]);
  r["tem_segredo"] = lp_verdadeiro(lp["client_secret"]);
  r["cofre"] = modo;
  r["scope"] = lp["scope"];
  r["intervalo_s"] = lp["intervalo_s"];
  r["regras"] = lp["regras"];
  r["acao_padrao"] = std::string(LP_ACAO);
  r["estado"] = d.estado;
  // The paired phone reads this record too: its texts get the diary's mask, as the console does.
  r["msg"] = _ocultar(nucleo::sem_marcas_de_fora(d.msg));
  JsonLP logs = JsonLP::array();
  for (auto it = d.logs.rbegin(); it != d.logs.rend() && logs.size() < 40; ++it) {
    JsonLP e = *it;
    if (auto m = e.find("m"); m != e.end() && m->is_string()) *m = _ocultar(m->get<std::string>());
    logs.push_back(std::move(e));
  }
  r["logs"] = std::move(logs);
  r["voz"] = !livepix_voz_link().empty();
  return r;
}

namespace {

const char* const LP_CHAVES_ANTIGAS[] = {"modo_teste", "permitir_qualquer_mundo", "atraso_s", "pausa_s", "client_secret"};

JsonLP regras_limpas(const JsonLP& lista, std::size_t maximo) {
  JsonLP r = JsonLP::array();
  std::size_t n = 0;
  for (const auto& e : lista) {
    if (n++ >= maximo) break;
    if (auto l = _lp_regra_limpa(e)) r.push_back(std::move(*l));
  }
  return r;
}

std::optional<std::string> texto_do_corpo(const JsonLP& corpo, const char* k) {
  auto it = corpo.find(k);
  if (it == corpo.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

JsonLP livepix_salvar(const JsonLP& corpo) {
  if (!corpo.is_object()) throw std::invalid_argument("o pedido precisa ser um objeto JSON");
  nucleo::Configuracao& config = lp_config();
  const JsonLP antigo = livepix_cfg(*config.ler());
  // The voice link is checked before anything changes: a refused one changes nothing.
  std::optional<std::string> voz = texto_do_corpo(corpo, "voz_link");
  if (voz) {
    *voz = nucleo::cortar(nucleo::strip(*voz), 400);
    if (!voz->empty() && !lp_link_voz_ok(*voz)) return JsonLP{{"ok", false}, {"erro", "link_voz_invalido"}};
  }
  JsonLP sec = JsonLP::object();
  {
    auto c = config.ler();
    auto it = c->find("livepix");
    if (it != c->end() && it->is_object()) sec = *it;
  }
  for (const char* k : LP_CHAVES_ANTIGAS) sec.erase(k);
  bool credenciais = false;
  if (sec.contains("regras") && sec["regras"].is_array()) sec["regras"] = regras_limpas(sec["regras"], SIZE_MAX);

  if (lp_verdadeiro(corpo.value("esquecer", JsonLP()))) {
    sec["client_id"] = "";
    sec["ligado"] = false;
    JsonLP cofre = lp_cofre_ler();
    if (!cofre.is_object()) cofre = JsonLP::object();
    cofre.erase("client_secret");
    lp_cofre_gravar(cofre);
    credenciais = true;
    LP().d.mudar([](DadosLivePix& d) {
      d.token.reset();
      d.primeira = true;
    });
    _lp_log("Credenciais apagadas.", "info");
  }
  if (auto v = texto_do_corpo(corpo, "client_id")) sec["client_id"] = nucleo::cortar(nucleo::strip(*v), 120);
  if (auto v = texto_do_corpo(corpo, "scope")) sec["scope"] = nucleo::cortar(nucleo::strip(*v), 120);
  if (auto v = texto_do_corpo(corpo, "client_secret"); v && !nucleo::strip(*v).empty()) {
    const std::string novo = nucleo::cortar(nucleo::strip(*v), 200);
    JsonLP cofre = lp_cofre_ler();
    if (!cofre.is_object()) cofre = JsonLP::object();
    cofre["client_secret"] = novo;
    lp_cofre_gravar(cofre);
    if (!credenciais && novo != lp_texto(antigo["client_secret"])) credenciais = true;
  }
  if (voz) {
    JsonLP cofre = lp_cofre_ler();
    if (!cofre.is_object()) cofre = JsonLP::object();
    if (voz->empty())
      cofre.erase("lp_voz");
    else
      cofre["lp_voz"] = *voz;
    lp_cofre_gravar(cofre);
    _lp_log(std::string("Voz do LivePix ") + (voz->empty() ? "desligada." : "ligada no overlay."), "info");
  }
  if (corpo.contains("ligado")) sec["ligado"] = lp_verdadeiro(corpo["ligado"]);
  if (auto it = corpo.find("intervalo_s"); it != corpo.end()) {
    std::optional<double> v;
    if (it->is_number())
      v = it->get<double>();
    else if (it->is_string())
      v = nucleo::ler_real(it->get<std::string>());
    if (v && std::isfinite(*v)) {
      const double s = std::clamp(*v, 3.0, 120.0);
      if (s == std::floor(s))
        sec["intervalo_s"] = static_cast<long long>(s);
      else
        sec["intervalo_s"] = s;
    }
  }
  if (auto it = corpo.find("regras"); it != corpo.end() && it->is_array()) sec["regras"] = regras_limpas(*it, 20);

  config.alterar([&](JsonLP& c) { c["livepix"] = sec; });
  lp_salvar_config(*config.ler());

  const std::string id_novo = sec.contains("client_id") ? lp_texto(sec["client_id"]) : lp_texto(antigo["client_id"]);
  const bool era_erro = LP().d.copia().estado == "erro";
  const bool religar = corpo.contains("ligado") && corpo["ligado"].is_boolean() && corpo["ligado"].get<bool>();
  const bool mudou_ligado = sec.contains("ligado") && lp_verdadeiro(sec["ligado"]) != lp_verdadeiro(antigo["ligado"]);
  LP().d.mudar([&](DadosLivePix& d) {
    if (id_novo != lp_texto(antigo["client_id"]) || credenciais) {
      d.token.reset();
      d.primeira = true;
    }
    if (religar) {
      d.bloqueio.reset();
      if (era_erro) d.primeira = true;
    }
    if (mudou_ligado) {
      d.primeira = true;
      d.bloqueio.reset();
    }
    // A save is the streamer acting: the replay may ask LivePix for its token again.
    d.ctrl_recusado = false;
  });
  if (religar) {
    LP().acordar = true;
    if (era_erro) _lp_log("Tentando conectar de novo (você clicou no botão).", "info");
  }
  if (mudou_ligado) {
    LP().acordar = true;
    _lp_log(std::string("LivePix ") + (lp_verdadeiro(sec["ligado"]) ? "ligado." : "desligado."), "info");
  }
  return JsonLP(true);
}

namespace {

bool palavra_entre(const std::string& w, std::size_t de, std::size_t ate) {
  for (std::size_t i = de; i < ate; ++i)
    if (w == LIVEPIX_PALAVRAS_AJUSTE[i]) return true;
  return false;
}

std::string id_de_teste() {
  static std::mt19937_64 gerador{std::random_device{}()};
  std::uniform_int_distribution<long long> d(1, 1000000000);
  return "t:" + std::to_string(d(gerador));
}

}  // namespace

void cmd_livepix(State& state, const std::vector<std::string>& args) {
  const std::string w = args.empty() ? std::string() : nucleo::minusculas(args[0]);
  if (palavra_entre(w, 0, 3)) {
    livepix_salvar(JsonLP{{"ligado", true}});
    return;
  }
  if (palavra_entre(w, 3, 7)) {
    livepix_salvar(JsonLP{{"ligado", false}});
    return;
  }
  if (w == "id" && args.size() > 1) {
    livepix_salvar(JsonLP{{"client_id", args[1]}});
    lp_log_console("LivePix: Client ID salvo.");
    return;
  }
  if (palavra_entre(w, 8, 10) && args.size() > 1) {
    livepix_salvar(JsonLP{{"client_secret", args[1]}});
    lp_log_console("LivePix: Client Secret salvo.");
    return;
  }
  if (w == "teste") {
    double valor = 2.0;
    if (args.size() > 1) {
      std::string t = args[1];
      std::replace(t.begin(), t.end(), ',', '.');
      auto v = nucleo::ler_real(t);
      // An amount that is not a finite number would reach the panel's records as NaN.
      if (!v || !std::isfinite(*v)) {
        lp_imprimir("Use: livepix teste <valor em reais> [nome]");
        return;
      }
      valor = *v;
    }
    std::string nome;
    for (std::size_t i = 2; i < args.size(); ++i) nome += (nome.empty() ? "" : " ") + args[i];
    JsonLP d = JsonLP::object();
    d["id"] = id_de_teste();
    d["fonte"] = "t";
    d["valor"] = valor;
    d["nome"] = nome.empty() ? "Teste" : nome;
    d["msg"] = "(simulação)";
    d["criado"] = "";
    d["moeda"] = "BRL";
    lp_spawn(state, livepix_doacao(state, std::move(d), true), "livepix_teste");
    return;
  }
  const JsonLP lp = livepix_cfg(*state.cfg());
  const DadosLivePix d = LP().d.copia();
  const std::size_t n = lp["regras"].is_array() ? lp["regras"].size() : 0;
  lp_log_console("LivePix: " + std::string(lp_verdadeiro(lp["ligado"]) ? "LIGADO" : "desligado") + " | " + d.estado +
                 " " + d.msg + " | " + std::to_string(n) + " regra(s)");
  lp_imprimir("Comandos: livepix ligar | desligar | id <client_id> | segredo <client_secret> | teste <valor> [nome]");
}

}  // namespace principal::livepix
