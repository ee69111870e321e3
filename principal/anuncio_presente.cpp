// Texts and commands of the gift announcement.
#include "principal/anuncio_presente.hpp"

#include <cmath>

#include "principal/texto_provisorio.hpp"

namespace principal {

namespace pv = provisorio;

namespace {

const char* const SOM_PADRAO = "minecraft:entity.experience_orb.pickup";
const char* const JOGADOR_PADRAO = "SEU_NICK_AQUI";
constexpr std::int64_t FOGUETES_PADRAO = 1;

std::string texto_ou(const nlohmann::ordered_json& cfg, const char* chave, const char* padrao) {
  if (!cfg.is_object() || !cfg.contains(chave)) return padrao;
  return pv::texto_de_valor(cfg[chave]);
}

std::int64_t inteiro_ou(const nlohmann::ordered_json& cfg, const char* chave, std::int64_t padrao) {
  if (!cfg.is_object() || !cfg.contains(chave)) return padrao;
  const auto& v = cfg[chave];
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float() && std::isfinite(v.get<double>())) return static_cast<std::int64_t>(v.get<double>());
  if (v.is_string()) {
    try {
      std::size_t fim = 0;
      std::string t = pv::aparar(v.get<std::string>());
      auto n = std::stoll(t, &fim);
      if (fim == t.size()) return n;
    } catch (...) {
    }
  }
  return padrao;
}

}  // namespace

AnuncioPresente montar_anuncio_presente(const nlohmann::ordered_json& cfg, std::string_view nick,
                                        std::string_view nome_presente, std::int64_t repeat) {
  using J = nlohmann::ordered_json;
  AnuncioPresente a;
  std::string jogador = texto_ou(cfg, "jogador", JOGADOR_PADRAO);
  a.nome = pv::clean_nick(nick);
  std::string quantos = repeat > 1 ? " x" + std::to_string(repeat) : "";
  std::string presente = pv::clean_nick(nome_presente);

  J titulo = {{"text", a.nome}, {"color", "gold"}, {"bold", true}};
  a.texto = presente + quantos + " - obrigado por enviar!";
  a.titulo = pv::json_ascii(titulo);
  a.subtitulo = pv::json_ascii(J{{"text", a.texto}, {"color", "yellow"}});
  J chat = J::array({titulo, J{{"text", " enviou " + presente + quantos}, {"color", "yellow"}}});

  a.comandos.push_back("tellraw " + jogador + " " + pv::json_ascii(chat));
  std::string som = pv::aparar(texto_ou(cfg, "som", SOM_PADRAO));
  if (!som.empty()) a.comandos.push_back("playsound " + som + " master " + jogador + " ~ ~ ~ 1 1");
  a.foguetes = inteiro_ou(cfg, "foguetes_presente", FOGUETES_PADRAO);
  return a;
}

}  // namespace principal
