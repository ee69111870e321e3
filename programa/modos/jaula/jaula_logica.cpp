#include "programa/modos/jaula/jaula_logica.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"

namespace programa::jaula_logica {

namespace {

const std::string CAIXA = "~-2 ~ ~-2 ~2 ~4 ~2";

struct Teto {
  const char* id;
  int limite;
};
// Overworld, Nether, End: the highest layer the cage floor may take.
const Teto TETOS[] = {{"minecraft:overworld", 314}, {"minecraft:the_nether", 116}, {"minecraft:the_end", 250}};

const nucleo::Regex& re_linha() {
  static const nucleo::Regex re("(?i)^@jaula\\s+(\\d+(?:[.,]\\d+)?)(?:\\s+([a-z]+))?\\s*$");
  return re;
}

std::string estrofe(const std::string& quem, const std::string& presente, bool alguem_quando_vazio) {
  if (!presente.empty())
    return _txt({{quem, "gold", true}, {" mandou ", "yellow", false}, {presente, "aqua", true}});
  std::string q = (alguem_quando_vazio && quem.empty()) ? "Alguém" : quem;
  return _txt({{q, "gold", true}, {" te prendeu", "yellow", false}});
}

}  // namespace

std::optional<std::pair<double, std::string>> ler_linha(std::string_view linha) {
  auto m = re_linha().search(nucleo::strip(linha));
  if (!m) return std::nullopt;
  std::string n = m->grupo(1);
  std::replace(n.begin(), n.end(), ',', '.');
  double seg = nucleo::ler_real(n).value_or(SEG_MIN);
  seg = std::min(SEG_MAX, std::max(SEG_MIN, seg));
  return std::make_pair(seg, std::string(ESTILO_PADRAO));
}

bool ehjaula(std::string_view linha) { return re_linha().encontra(nucleo::strip(linha)); }

std::string _sel(const std::string& tag, const std::string& papel) {
  return "@e[type=minecraft:marker,tag=" + tag + papel + ",limit=1]";
}

std::string _em(const std::string& tag, const std::string& cmd) { return "execute at " + _sel(tag, "c") + " run " + cmd; }

std::string _txt(const std::vector<Parte>& partes) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  a.push_back({{"text", ""}});
  for (const auto& [t, cor, negrito] : partes) a.push_back({{"text", t}, {"color", cor}, {"bold", negrito}});
  return nucleo::dumps(a, {.ascii = false});
}

std::vector<std::string> comandos_preparar(const std::string& tag, const std::string& jogador) {
  std::vector<std::string> v{
      "execute at " + jogador + " run summon minecraft:marker ~ ~ ~ {Tags:[\"qzv_jaula\",\"" + tag + "v\"]}",
      "execute at " + jogador + " align xyz positioned ~0.5 ~" + std::to_string(ACIMA_DO_JOGADOR) +
          " ~0.5 run summon minecraft:marker ~ ~ ~ {Tags:[\"qzv_jaula\",\"" + tag + "c\"]}"};
  for (const auto& t : TETOS) {
    v.push_back(std::string("execute in ") + t.id + " as @e[type=minecraft:marker,tag=" + tag +
                "c,limit=1,distance=0..] at @s if entity @s[y=" + std::to_string(t.limite + 1) +
                ",dy=4096] run tp @s ~ " + std::to_string(t.limite) + " ~");
  }
  return v;
}

std::vector<std::string> comandos_construir(const std::string& tag, const std::string&) {
  return {_em(tag, "fill " + CAIXA + " minecraft:iron_bars hollow"),
          _em(tag, "fill ~-2 ~ ~-2 ~2 ~ ~2 minecraft:bedrock replace minecraft:iron_bars"),
          _em(tag, "fill ~-2 ~4 ~-2 ~2 ~4 ~2 minecraft:bedrock replace minecraft:iron_bars")};
}

std::string comando_entrar(const std::string& tag, const std::string& jogador) {
  return _em(tag, "tp " + jogador + " ~ ~1 ~");
}

std::vector<std::string> comandos_manter(const std::string& tag, const std::string& jogador) {
  std::vector<std::string> v;
  for (const char* e : {"minecraft:tnt", "minecraft:tnt_minecart", "minecraft:creeper"})
    v.push_back(_em(tag, std::string("kill @e[type=") + e + ",distance=..9]"));
  for (const char* caixa : {"~-2 ~1 ~-2 ~2 ~3 ~-2", "~-2 ~1 ~2 ~2 ~3 ~2", "~-2 ~1 ~-2 ~-2 ~3 ~2", "~2 ~1 ~-2 ~2 ~3 ~2"})
    v.push_back(_em(tag, std::string("fill ") + caixa + " minecraft:iron_bars replace minecraft:air"));
  v.push_back(_em(tag, "execute positioned ~-1.5 ~1 ~-1.5 unless entity @a[name=" + jogador +
                           ",dx=2,dy=2,dz=2] positioned ~1.5 ~ ~1.5 run tp " + jogador + " ~ ~ ~"));
  return v;
}

std::vector<std::string> comandos_voltar(const std::string& tag, const std::string& jogador) {
  return {"execute at " + _sel(tag, "v") + " run tp " + jogador + " ~ ~ ~",
          "effect give " + jogador + " minecraft:slow_falling 6 0 true"};
}

std::vector<std::string> comandos_desfazer(const std::string& tag) {
  return {_em(tag, "fill " + CAIXA + " minecraft:air replace minecraft:bedrock"),
          _em(tag, "fill " + CAIXA + " minecraft:air replace minecraft:iron_bars")};
}

std::vector<std::string> comandos_limpar(const std::string& tag) {
  return {"kill @e[type=minecraft:marker,tag=" + tag + "c]", "kill @e[type=minecraft:marker,tag=" + tag + "v]"};
}

std::vector<std::string> comandos_aviso_preso(const std::string& jogador, const std::string& quem,
                                              const std::string& presente, double seg) {
  return {"title " + jogador + " times 5 50 10", "title " + jogador + " subtitle " + estrofe(quem, presente, false),
          "title " + jogador + " title " + _txt({{"VOCÊ FOI PRESO!", "red", true}}),
          "tellraw @a " + _txt({{quem, "gold", true},
                                {" prendeu " + jogador + " na jaula por " + std::to_string(nucleo::arredondar(seg)) + "s!",
                                 "yellow", false}})};
}

std::vector<std::string> comandos_contagem(const std::string& jogador, double restam, const std::string& quem,
                                           const std::string& presente) {
  const long long n = static_cast<long long>(std::trunc(restam));
  std::vector<std::string> v{"title " + jogador + " times 0 30 5",
                             "title " + jogador + " subtitle " + estrofe(quem, presente, true),
                             "title " + jogador + " title " +
                                 _txt({{"PRESO: ", "red", true}, {std::to_string(n) + "s", n <= 10 ? "red" : "white", true}})};
  if (n <= 10)
    v.push_back("execute at " + jogador + " run playsound minecraft:block.note_block.pling master " + jogador +
                " ~ ~ ~ 1 " + (n <= 3 ? "2.0" : "1.5"));
  return v;
}

std::vector<std::string> comandos_aviso_livre(const std::string& jogador) {
  return {"title " + jogador + " actionbar " + _txt({{"Livre!", "green", true}})};
}

}  // namespace programa::jaula_logica
