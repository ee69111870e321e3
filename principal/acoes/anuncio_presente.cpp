// Texts and commands of the gift announcement.
#include "principal/acoes/anuncio_presente.hpp"

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/config/jogador.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/blocos/normalizar.hpp"

namespace principal {


namespace {

const char* const SOM_PADRAO = "minecraft:entity.experience_orb.pickup";
const char* const JOGADOR_PADRAO = "SEU_NICK_AQUI";
constexpr std::int64_t FOGUETES_PADRAO = 1;

std::string texto_ou(const nlohmann::ordered_json& cfg, const char* chave, const char* padrao) {
  if (!cfg.is_object() || !cfg.contains(chave)) return padrao;
  return texto_de_valor(cfg[chave]);
}

}  // namespace

AnuncioPresente montar_anuncio_presente(const nlohmann::ordered_json& cfg, std::string_view nick,
                                        std::string_view nome_presente, std::int64_t repeat) {
  using J = nlohmann::ordered_json;
  AnuncioPresente a;
  std::string jogador = nick_para_comando(texto_ou(cfg, "jogador", JOGADOR_PADRAO));
  a.nome = clean_nick(nick);
  std::string quantos = repeat > 1 ? " x" + std::to_string(repeat) : "";
  std::string presente = clean_nick(nome_presente);

  J titulo = {{"text", a.nome}, {"color", "gold"}, {"bold", true}};
  a.texto = presente + quantos + " - obrigado por enviar!";
  a.titulo = nucleo::dumps(titulo);
  a.subtitulo = nucleo::dumps(J{{"text", a.texto}, {"color", "yellow"}});
  J chat = J::array({titulo, J{{"text", " enviou " + presente + quantos}, {"color", "yellow"}}});

  a.comandos.push_back("tellraw " + jogador + " " + nucleo::dumps(chat));
  const bool sem_som = cfg.is_object() && cfg.contains("som") && cfg["som"].is_null();
  std::string som = sem_som ? std::string() : nucleo::strip(texto_ou(cfg, "som", SOM_PADRAO));
  if (!som.empty()) a.comandos.push_back("playsound " + som + " master " + jogador + " ~ ~ ~ 1 1");
  a.foguetes = cfg.is_object() && cfg.contains("foguetes_presente")
                   ? nucleo::inteiro_ou(cfg["foguetes_presente"], FOGUETES_PADRAO)
                   : FOGUETES_PADRAO;
  return a;
}

nucleo::awaitable<void> announce_gift(const nlohmann::ordered_json& cfg, std::string nick,
                                      std::string nome_presente, std::int64_t repeat,
                                      ServicosAnuncio servicos) {
  AnuncioPresente a = montar_anuncio_presente(cfg, nick, nome_presente, repeat);
  double segundos = servicos.segundos_do_aviso ? servicos.segundos_do_aviso() : 4.0;
  std::vector<nucleo::awaitable<void>> juntos;
  juntos.push_back(servicos.mostrar_aviso(a, segundos));
  for (const auto& c : a.comandos) {
    // A failed or unanswered command changes nothing for the rest of the announcement.
    juntos.push_back([](ServicosAnuncio* s, std::string c) -> nucleo::awaitable<void> {
      try {
        co_await s->run_cmd(std::move(c));
      } catch (...) {
        if (nucleo::e_cancelamento(std::current_exception())) throw;
      }
    }(&servicos, c));
  }
  juntos.push_back(servicos.lancar_foguetes(a.foguetes));
  co_await nucleo::reunir(std::move(juntos));
}

}  // namespace principal
