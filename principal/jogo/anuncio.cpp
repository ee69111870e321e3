#include "principal/jogo/anuncio.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "principal/jogo/canal_jogo.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

namespace {

// One text component as the message style prints it ({"text": ...[, "color": ...][, "bold": true]}),
// written straight from its parts at the end of `c`: this runs before a request's first commands
// go out, and the same bytes built as JSON values first cost several allocations each.
void anexar_componente(std::string& c, std::string_view texto, std::string_view cor = {}, bool negrito = false) {
  c += "{\"text\": ";
  nucleo::anexar_string_json(c, texto);
  if (!cor.empty()) {
    c += ", \"color\": ";
    nucleo::anexar_string_json(c, cor);
  }
  if (negrito) c += ", \"bold\": true";
  c += '}';
}

std::string componente(std::string_view texto, std::string_view cor = {}, bool negrito = false) {
  std::string c;
  c.reserve(texto.size() + 48);
  anexar_componente(c, texto, cor, negrito);
  return c;
}

}  // namespace

std::string sem_abertura(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size() && (texto[i] == ' ' || texto[i] == '{' || texto[i] == '[')) ++i;
  return std::string(texto.substr(i));
}

std::string clean_nick(std::string_view s) {
  std::u32string limpo = nucleo::decodificar(sem_abertura(nucleo::nome_limpo(s)));
  if (limpo.size() > 24) limpo.resize(24);
  return limpo.empty() ? "alguém" : nucleo::codificar(limpo);
}

std::string times_titulo(const json& cfg) {
  auto it = cfg.find(std::string_view("segundos_titulo_bloco"));
  std::optional<double> segundos = it == cfg.end() ? 5.0 : nucleo::para_real(*it);
  if (!segundos) throw std::invalid_argument("segundos_titulo_bloco não é um número: " + it->dump());
  const long long total = std::max<long long>(30, nucleo::arredondar(*segundos * 20));
  return "5 " + std::to_string(total - 20) + " 15";
}

Anuncio build_announce_commands(const json& cfg, std::string_view nick, std::string_view block_name) {
  const std::string p = jogador_cmd(cfg);
  const std::string quem = clean_nick(nick);
  const std::string_view bloco = block_name;
  Anuncio a;
  if (ligado(cfg, "avisar_na_tela")) {
    auto tipo = cfg.find(std::string_view("tipo_aviso"));
    if (tipo != cfg.end() && tipo->is_string() && tipo->get_ref<const std::string&>() == "barra") {
      a.stages.push_back({nucleo::juntar({"title ", p, " actionbar ", componente(nucleo::juntar({quem, " pediu: ", bloco}))})});
    } else {
      const std::string sub = componente(nucleo::juntar({"pedido por ", quem}), "yellow");
      const std::string tit = componente(bloco, "aqua", true);
      a.stages.push_back({nucleo::juntar({"title ", p, " times ", times_titulo(cfg)}), nucleo::juntar({"title ", p, " subtitle ", sub})});
      a.stages.push_back({nucleo::juntar({"title ", p, " title ", tit})});
      a.stages.push_back({nucleo::juntar({"title ", p, " subtitle ", sub})});
      if (ligado(cfg, "descricao_tambem_na_barra"))
        a.rest.push_back(
            nucleo::juntar({"title ", p, " actionbar ", componente(nucleo::juntar({bloco, " - pedido por ", quem}), "yellow")}));
    }
  }
  if (ligado(cfg, "aviso_no_chat")) {
    std::string t = nucleo::juntar({"tellraw ", p, " ["});
    t.reserve(t.size() + bloco.size() + quem.size() + 160);
    anexar_componente(t, bloco, "aqua", true);
    t += ", ";
    anexar_componente(t, " que ", "gray");
    t += ", ";
    anexar_componente(t, quem, "yellow");
    t += ", ";
    anexar_componente(t, " pediu", "gray");
    t += ']';
    a.rest.push_back(std::move(t));
  }
  // The sound id as text, blanks around dropped; empty (or null) means no sound.
  std::string som;
  if (auto it = cfg.find(std::string_view("som")); it != cfg.end() && !it->is_null()) som = nucleo::strip(texto_valor(*it));
  if (!som.empty()) a.rest.push_back(nucleo::juntar({"playsound ", som, " master ", p, " ~ ~ ~ 1 1"}));
  return a;
}

}  // namespace principal
