#include "principal/anuncio.hpp"

#include <algorithm>

#include "principal/canal_jogo.hpp"
#include "principal/provisorio_regras.hpp"

namespace principal {

namespace {

std::string componente(const json& j) { return provisorio::json_ascii(j); }

}  // namespace

std::string clean_nick(std::string_view s) {
  std::string out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto n = static_cast<utf8proc_ssize_t>(s.size());
  int contados = 0;
  for (utf8proc_ssize_t i = 0; i < n && contados < 24;) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t k = utf8proc_iterate(p + i, n - i, &cp);
    if (k <= 0) {  // a byte that is not UTF-8 is not a character to show
      ++i;
      continue;
    }
    if (provisorio::imprimivel(cp)) {
      out.append(s.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(k)));
      ++contados;
    }
    i += k;
  }
  return out.empty() ? "alguém" : out;
}

std::string times_titulo(const json& cfg) {
  auto it = cfg.find("segundos_titulo_bloco");
  const double segundos = it == cfg.end() ? 5.0 : provisorio::real(*it);
  const long long total = std::max(30LL, provisorio::arredondar_par(segundos * 20));
  return "5 " + std::to_string(total - 20) + " 15";
}

Anuncio build_announce_commands(const json& cfg, std::string_view nick, std::string_view block_name) {
  const std::string p = jogador_cmd(cfg);
  const std::string quem = clean_nick(nick);
  const std::string bloco(block_name);
  Anuncio a;
  if (provisorio::ligado(cfg, "avisar_na_tela")) {
    auto tipo = cfg.find("tipo_aviso");
    if (tipo != cfg.end() && tipo->is_string() && tipo->get<std::string>() == "barra") {
      a.stages.push_back(
          {"title " + p + " actionbar " + componente({{"text", quem + " pediu: " + bloco}})});
    } else {
      const std::string sub =
          componente({{"text", "pedido por " + quem}, {"color", "yellow"}});
      const std::string tit = componente({{"text", bloco}, {"color", "aqua"}, {"bold", true}});
      a.stages.push_back(
          {"title " + p + " times " + times_titulo(cfg), "title " + p + " subtitle " + sub});
      a.stages.push_back({"title " + p + " title " + tit});
      a.stages.push_back({"title " + p + " subtitle " + sub});
      if (provisorio::ligado(cfg, "descricao_tambem_na_barra"))
        a.rest.push_back("title " + p + " actionbar " +
                         componente({{"text", bloco + " - pedido por " + quem}, {"color", "yellow"}}));
    }
  }
  if (provisorio::ligado(cfg, "aviso_no_chat")) {
    json linha = json::array({
        json{{"text", bloco}, {"color", "aqua"}, {"bold", true}},
        json{{"text", " que "}, {"color", "gray"}},
        json{{"text", quem}, {"color", "yellow"}},
        json{{"text", " pediu"}, {"color", "gray"}},
    });
    a.rest.push_back("tellraw " + p + " " + componente(linha));
  }
  // The sound id as text, blanks around dropped; empty (or null) means no sound.
  std::string som;
  if (auto it = cfg.find("som"); it != cfg.end() && !it->is_null()) som = provisorio::aparar(provisorio::texto(*it));
  if (!som.empty()) a.rest.push_back("playsound " + som + " master " + p + " ~ ~ ~ 1 1");
  return a;
}

}  // namespace principal
